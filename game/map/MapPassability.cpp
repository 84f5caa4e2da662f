// Whether tiles let a character leave or enter a half cell, and the other
// per-cell queries of the active map.
#include <algorithm>

#include "map/ActiveMap.h"
#include "map/MapArithmetic.h"
#include "map/MapSettings.h"

namespace {

constexpr int32_t TOP_LAYER = MAP_LAYER_COUNT - 1;

// The edge bit a straight direction tests in whole-tile mode.
int32_t EdgeBit(int32_t direction) {
    // A diagonal gives 0, which turns the edge tests off, so in whole-tile mode only a fully
    // blocked tile stops it.
    switch (direction) {
        case 2: return TILE_BLOCK_DOWN;
        case 4: return TILE_BLOCK_LEFT;
        case 6: return TILE_BLOCK_RIGHT;
        case 8: return TILE_BLOCK_UP;
        default: return 0;
    }
}

bool IsOdd(int32_t value) { return (value & 1) != 0; }

// Quarter mode: whether the quarter under the half cell (column, row) is
// blocked.
bool QuarterBlocked(int32_t flags, int32_t column, int32_t row) {
    // In this mode the four edge bits stand for quarters of the tile: up is the upper left, right
    // the upper right, left the lower left and down the lower right. Half cell (5, 8) is odd and
    // even, so it tests the right bit.
    if (!IsOdd(column)) return (flags & (IsOdd(row) ? TILE_BLOCK_LEFT : TILE_BLOCK_UP)) != 0;
    return (flags & (IsOdd(row) ? TILE_BLOCK_DOWN : TILE_BLOCK_RIGHT)) != 0;
}

// The first layer at or below `from` whose tile at the position is not
// empty, or -1 when all are empty (the empty tile 0 then counts).
int32_t FirstFilledLayer(const Game_ActiveMap& map, int32_t x, int32_t y, int32_t from, int32_t* tile) {
    for (int32_t layer = from; layer >= 0; --layer) {
        *tile = GetMapCell(map, x, y, layer);
        if (*tile != 0) return layer;
    }
    *tile = 0;
    return -1;
}

// One column of a step's tile test: false when the tile that decides it
// blocks (a tile index beyond the flag table blocks too).
bool ColumnPasses(const Game_ActiveMap& map, int32_t x, int32_t y, int32_t column, int32_t direction, int32_t step,
                  int32_t side) {
    // The body stands on the lower of its two half rows, so the row below y is tested.
    const int32_t row = y + 1;
    const int32_t bit = EdgeBit(direction);
    int32_t from = TOP_LAYER;
    for (;;) {
        // The topmost filled tile decides, unless its flag hands the decision to the layers below
        // it.
        int32_t tile = 0;
        const int32_t layer = FirstFilledLayer(map, column, row, from, &tile);
        bool inTable = true;
        const int32_t flags = GetTileFlags(map, tile, &inTable);
        if (!inTable) return false;
        if (flags & TILE_QUARTER_MODE) {
            // In step 2 one blocked quarter is enough to stop the character; otherwise only the
            // quarter under this half cell counts.
            if (step == 2 ? (flags & TILE_BLOCK_ALL) != 0 : QuarterBlocked(flags, column, row)) return false;
        } else {
            // With an odd x the body lies across two tiles: x 3 covers columns 3 and 4, in tiles 1
            // and 2. Moving right, the left tile's right edge is in the way; moving left, the
            // right tile's left edge is.
            if (direction == 6 && side == 0 && (flags & TILE_BLOCK_RIGHT) && IsOdd(x)) return false;
            if (direction == 4 && side == 1 && (flags & TILE_BLOCK_LEFT) && IsOdd(x)) return false;
            // In step 1 an edge counts only if the move crosses it. With y 4 the tested row is 5,
            // the lower half of its tile, so moving down leaves the tile; with y 5 it is row 6,
            // the upper half, and only moving up does.
            if (bit != 0 && (flags & bit) && step == 1) {
                if (direction == 6 && side == 0 && !IsOdd(x)) return false;
                if (direction == 4 && side == 0 && !IsOdd(x)) return false;
                if (direction == 2 && !IsOdd(y)) return false;
                if (direction == 8 && IsOdd(y)) return false;
            } else if (step == 2 && bit != 0 && (flags & bit)) {
                return false;
            }
            if ((flags & TILE_BLOCK_ALL) == TILE_BLOCK_ALL) return false;
        }
        // The bottom layer has nothing below it to ask, so the search ends there and the column
        // passes. This also ends the loop when all layers are empty.
        if (!(flags & TILE_BELOW_DECIDES) || layer <= 0) return true;
        from = layer - 1;
    }
}

// A looping axis has no outside. On the other, a map 20 cells wide has half columns 0 to 39.
bool OutsideWithoutLoop(const Game_ActiveMap& map, int32_t x, int32_t y) {
    const int32_t width = GetMapWidth(map);
    const int32_t height = GetMapHeight(map);
    if (!map.LoopX && (x < 0 || x >= 2 * width)) return true;
    return !map.LoopY && (y < 0 || y >= 2 * height);
}

bool TileHasFlag80(const Game_ActiveMap& map, int32_t x, int32_t y, int32_t layer) {
    bool inTable = true;
    return (GetTileFlags(map, GetMapCell(map, x, y, layer), &inTable) & TILE_TALK_ACROSS) != 0;
}

}  // namespace

uint8_t GetTileTag(const Game_ActiveMap& map, int32_t tile) {
    return tile >= 0 && tile < int32_t(map.TileTags.size()) ? map.TileTags[size_t(tile)] : 0;
}

// Beyond the table the flags are 0, the same as for a tile without flags; only inTable tells the
// two apart.
int32_t GetTileFlags(const Game_ActiveMap& map, int32_t tileIndex, bool* inTable) {
    *inTable = tileIndex >= 0 && tileIndex < int32_t(map.TileFlags.size());
    return *inTable ? map.TileFlags[size_t(tileIndex)] : 0;
}

bool IsTileStepPassable(const Game_ActiveMap& map, int32_t x, int32_t y, int32_t direction, int32_t step) {
    const int32_t width = GetMapWidth(map);
    const int32_t height = GetMapHeight(map);
    if (width < 1 || height < 1) return false;
    // The body covers x and x + 1, so on a map 20 cells wide the last x is 38. Only row y + 1 is
    // tested, so y may be -1.
    if (!map.LoopX && (x < 0 || x >= 2 * width - 1)) return false;
    if (!map.LoopY && (y + 1 < 0 || y + 1 >= 2 * height)) return false;
    for (int32_t side = 0; side < 2; ++side) {
        // On a looping map 20 cells wide, x 39 has its second column at 40, which wraps to 0.
        const int32_t column = WrapInto(int64_t(x) + side, 2 * int64_t(width));
        if (!ColumnPasses(map, x, y, column, direction, step, side)) return false;
    }
    return true;
}

// Tests one half cell in row y itself, without a direction, so single edge bits do not matter in
// whole-tile mode. A tile beyond the flag table counts as having no flags here and passes, unlike
// in a step.
bool IsCellPassable(const Game_ActiveMap& map, int32_t x, int32_t y) {
    if (GetMapWidth(map) < 1 || GetMapHeight(map) < 1 || OutsideWithoutLoop(map, x, y)) return false;
    int32_t from = TOP_LAYER;
    for (;;) {
        int32_t tile = 0;
        const int32_t layer = FirstFilledLayer(map, x, y, from, &tile);
        bool inTable = true;
        const int32_t flags = GetTileFlags(map, tile, &inTable);
        if ((flags & TILE_BLOCK_ALL) == TILE_BLOCK_ALL) return false;
        const bool belowDecides = (flags & TILE_BELOW_DECIDES) != 0;
        if (!belowDecides && !(flags & TILE_BELOW_DECIDES_CELL) && !(flags & TILE_QUARTER_MODE)) return true;
        // A quarter tile answers for its own quarter unless it hands the decision down; then the
        // next filled layer is asked.
        if ((flags & TILE_QUARTER_MODE) && !belowDecides) return !QuarterBlocked(flags, x, y);
        if (layer <= 0) return true;
        from = layer - 1;
    }
}

bool CellHasFlag80(const Game_ActiveMap& map, int32_t x, int32_t y) {
    if (map.MapId == MAP_NO_MAP || GetMapWidth(map) < 1 || GetMapHeight(map) < 1) return false;
    for (int32_t layer = TOP_LAYER; layer >= 0; --layer) {
        if (FullCellSteps()) {
            if (TileHasFlag80(map, x, y, layer)) return true;
            continue;
        }
        // With half-cell steps the neighbours count too: for (5, 8) these are columns 4 to 6 in
        // rows 8 and 9.
        for (int32_t dy = 0; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                if (TileHasFlag80(map, Saturate32(int64_t(x) + dx), Saturate32(int64_t(y) + dy), layer)) return true;
            }
        }
    }
    return false;
}

uint8_t GetCellTagValue(const Game_ActiveMap& map, int32_t x, int32_t y) {
    if (map.MapId == MAP_NO_MAP || GetMapWidth(map) < 1 || GetMapHeight(map) < 1) return 0;
    const int32_t row = Saturate32(int64_t(y) + 1);
    // The highest layer with a tag wins, even if a lower one has a larger tag. Within a layer the
    // larger of the two columns counts: 0 and 3 give 3.
    for (int32_t layer = TOP_LAYER; layer >= 0; --layer) {
        const uint8_t left = GetTileTag(map, GetMapCell(map, x, row, layer));
        const uint8_t right = GetTileTag(map, GetMapCell(map, Saturate32(int64_t(x) + 1), row, layer));
        const uint8_t larger = std::max(left, right);
        if (larger != 0) return larger;
    }
    return 0;
}

bool IsCellFreeOfEvents(const Game_ActiveMap& map, int32_t x, int32_t y) {
    const int64_t columns = 2 * int64_t(GetMapWidth(map));
    const int64_t rows = 2 * int64_t(GetMapHeight(map));
    for (const Game_Event& event : map.Events) {
        if (event.PassThrough || !CharacterShowsSomething(event)) continue;
        const int32_t column = WrapInto(event.CellX, columns);
        const int32_t row = WrapInto(event.CellY, rows);
        // An event covers two half columns, so one at column 4 blocks x 4 and 5. A two-row body
        // also blocks the row below its own. Both sides are wrapped, so that positions across a
        // loop's seam still match.
        const bool onColumn = column == WrapInto(int64_t(x) - 1, columns) || column == WrapInto(x, columns);
        const bool onRow = row == WrapInto(y, rows) || (event.TwoRowBody && row == WrapInto(int64_t(y) - 1, rows));
        if (onColumn && onRow) return false;
    }
    return true;
}
