// Code 242: one tile written into a rectangle of cells of a layer of the
// current map, then the autotiles on and around the rectangle's border
// reshaped so that their edges join their neighbours.
#include <algorithm>

#include "interpreter/AutotileShape.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

namespace {

constexpr int32_t LAYER_COUNT = 3;
// Cells from this value on are autotiles: the number above it, the shape in
// its last four digits.
constexpr int32_t AUTOTILE_CELL_BASE = 100000;
constexpr int32_t AUTOTILE_SLOT_COUNT = 32;
constexpr int32_t FULL_SHAPE = 4444;
// Autotile 1 is the empty one, never reshaped.
constexpr int64_t FIRST_RESHAPED_AUTOTILE = 2;
constexpr int32_t TILE_MODE_IMAGES = 1;

// One quarter's digit from its vertical, horizontal and diagonal
// neighbours.
int32_t QuarterDigit(uint8_t vertical, uint8_t horizontal, uint8_t diagonal) {
    if (!vertical) return horizontal ? 2 : 0;
    if (!horizontal) return 1;
    return diagonal ? 4 : 3;
}

struct TileRectangle {
    int32_t Layer, X, Y, Width, Height, MapWidth, MapHeight;
    // Strictly inside: not on the rectangle's border.
    bool Inside(int64_t x, int64_t y) const {
        return x > X && x < int64_t(X) + Width - 1 && y > Y && y < int64_t(Y) + Height - 1;
    }
};

// The cell of a tile index: an autotile slot's autotile in its full shape,
// or a base tile.
int32_t TileCellValue(int64_t tile) {
    if (tile < AUTOTILE_SLOT_COUNT) return int32_t((tile + 1) * AUTOTILE_CELL_BASE + FULL_SHAPE);
    return int32_t(tile - AUTOTILE_SLOT_COUNT);
}

// The cell takes the shape its neighbours give its autotile; the map's
// outside counts as the same autotile (no wrap-around, looping or not).
void ReshapeCell(const TileRectangle& r, int32_t x, int32_t y) {
    const int64_t autotile = InterpreterMap.MapCellValue(r.Layer, x, y) / AUTOTILE_CELL_BASE;
    if (autotile < FIRST_RESHAPED_AUTOTILE) return;
    uint8_t flags[AUTOTILE_NEIGHBOUR_COUNT] = {};
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
            const bool outside = nx < 0 || ny < 0 || nx >= r.MapWidth || ny >= r.MapHeight;
            const int64_t value = outside ? 0 : InterpreterMap.MapCellValue(r.Layer, int32_t(nx), int32_t(ny));
            const bool same = value >= autotile * AUTOTILE_CELL_BASE && value < (autotile + 1) * AUTOTILE_CELL_BASE;
            flags[(dy + 1) * 3 + dx + 1] = outside || same;
        }
    }
    InterpreterMap.SetMapCellValue(r.Layer, x, y, int32_t(autotile * AUTOTILE_CELL_BASE + ComputeAutotileShape(flags)));
}

// The rectangle's border and the ring around it, column by column; the
// cells strictly inside keep their full shape.
void ReshapeBorder(const TileRectangle& r) {
    const int64_t right = std::min<int64_t>(r.MapWidth, int64_t(r.X) + r.Width + 1);
    const int64_t bottom = std::min<int64_t>(r.MapHeight, int64_t(r.Y) + r.Height + 1);
    for (int64_t x = std::max(r.X - 1, 0); x < right; ++x) {
        for (int64_t y = std::max(r.Y - 1, 0); y < bottom; ++y) {
            if (r.Inside(x, y)) {
                y = int64_t(r.Y) + r.Height - 2;
                continue;
            }
            ReshapeCell(r, int32_t(x), int32_t(y));
        }
    }
}

}  // namespace

int32_t ComputeAutotileShape(const uint8_t (&flags)[AUTOTILE_NEIGHBOUR_COUNT]) {
    const uint8_t upLeft = flags[0] != 0, up = flags[1] != 0, upRight = flags[2] != 0, left = flags[3] != 0;
    const uint8_t right = flags[5] != 0, downLeft = flags[6] != 0, down = flags[7] != 0, downRight = flags[8] != 0;
    return 1000 * QuarterDigit(up, left, upLeft) + 100 * QuarterDigit(up, right, upRight) +
           10 * QuarterDigit(down, left, downLeft) + QuarterDigit(down, right, downRight);
}

uint8_t RunChangeTilesCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const auto resolved = [&](size_t index) { return ResolveIntArgument(runner, CommandArgument(command, index)); };
    TileRectangle r{int32_t(int64_t(resolved(1)) - 1), resolved(2), resolved(3), resolved(4), resolved(5), 0, 0};
    const int64_t tile = TileIndexArgument(runner, CommandArgument(command, 6));
    if (!InterpreterMap.MapSize(&r.MapWidth, &r.MapHeight)) return COMMAND_DONE;
    if (r.Layer < 0 || r.Layer >= LAYER_COUNT || tile < 0 || tile >= InterpreterMap.TileFlagCount() || r.X < 0 ||
        r.X >= r.MapWidth || r.Y < 0 || r.Y >= r.MapHeight)
        return COMMAND_DONE;
    r.Width = std::min(r.Width, r.MapWidth - r.X);
    r.Height = std::min(r.Height, r.MapHeight - r.Y);
    const int32_t value = TileCellValue(tile);
    for (int32_t x = r.X; x < r.X + r.Width; ++x) {
        for (int32_t y = r.Y; y < r.Y + r.Height; ++y) InterpreterMap.SetMapCellValue(r.Layer, x, y, value);
    }
    ReshapeBorder(r);
    // The tile-image renderer links the cells it skips; they changed.
    if (SystemState.TileMode == TILE_MODE_IMAGES) RuntimeState.TileByte = 1;
    return COMMAND_DONE;
}
