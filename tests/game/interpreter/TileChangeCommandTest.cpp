// The tile change command: the shape rule of autotiles, the rectangle
// written and clipped, the ring of autotiles reshaped around it, and the
// refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/BasicInfo.h"
#include "data/Database.h"
#include "interpreter/AutotileShape.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

namespace {

constexpr int32_t EMPTY_AUTOTILE = 100000;

// A map of width x height cells on three layers, with a tile-flag table
// of 64 indexes; chip numbers convert by adding 1000.
struct TileTestMap {
    static inline int32_t Width = 10, Height = 10;
    static inline std::vector<std::vector<std::vector<int32_t>>> Layers;
    static inline std::vector<int32_t> Chips;

    static void Fill(int32_t value) {
        Layers.assign(3, std::vector<std::vector<int32_t>>(size_t(Width), std::vector<int32_t>(size_t(Height), value)));
    }
    static int32_t& Cell(int32_t layer, int32_t x, int32_t y) { return Layers[size_t(layer)][size_t(x)][size_t(y)]; }
    static bool Inside(int32_t layer, int32_t x, int32_t y) {
        return layer >= 0 && layer < 3 && x >= 0 && x < Width && y >= 0 && y < Height;
    }
    static Game_InterpreterMap Record() {
        Game_InterpreterMap map = IdleInterpreterMap;
        map.MapSize = [](int32_t* width, int32_t* height) {
            *width = Width;
            *height = Height;
            return true;
        };
        map.TileFlagCount = [] { return 64; };
        map.ConvertChipNumber = [](int32_t chip) {
            Chips.push_back(chip);
            return chip + 1000;
        };
        map.MapCellValue = [](int32_t layer, int32_t x, int32_t y) { return Inside(layer, x, y) ? Cell(layer, x, y) : 0; };
        map.SetMapCellValue = [](int32_t layer, int32_t x, int32_t y, int32_t value) {
            if (Inside(layer, x, y)) Cell(layer, x, y) = value;
        };
        return map;
    }
};

class TileChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        TileTestMap::Width = TileTestMap::Height = 10;
        TileTestMap::Fill(EMPTY_AUTOTILE);
        TileTestMap::Chips.clear();
        InterpreterMap = TileTestMap::Record();
        SystemDatabase.tables.assign(16, Game_DatabaseTable());
        SystemDatabase.tables[14].entries.assign(4, Game_DatabaseData());
        SystemDatabase.types.assign(16, Game_DatabaseType());
        InitVariableStore();
        RegisterVariableCommandHandlers();
        savedBasicInfo_ = BasicInfo;
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 300;
    }
    void TearDown() override {
        InterpreterMap = IdleInterpreterMap;
        RuntimeState = Game_RuntimeState();
        SystemState.TileMode = 0;
        SystemDatabase = Game_Database();
        VariableStore = Game_VariableStore();
        BasicInfo = savedBasicInfo_;
    }
    // Layer (1-3), X, Y, width, height, tile (a variable from 2000000 on).
    void Change(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t tile) {
        command_.Arguments = {242, layer, x, y, width, height, tile};
        runner_.CurrentCommand = &command_;
        EXPECT_EQ(RunChangeTilesCommand(runner_), COMMAND_DONE);
    }
    // Autotile slot 3 (autotile 4) by a variable, which is not a chip
    // number.
    void ChangeToSlot(int32_t x, int32_t y, int32_t width, int32_t height, int32_t slot = 3) {
        WriteVariableInt(2000000, slot);
        Change(1, x, y, width, height, 2000000);
    }
    static int32_t Cell(int32_t x, int32_t y) { return TileTestMap::Cell(0, x, y); }

    Game_EventRunner runner_;
    Game_EventCommand command_;
    Game_BasicInfo savedBasicInfo_;
};

TEST(AutotileShape, QuarterDigitsFromTheirNeighbours) {
    struct Row {
        std::vector<uint8_t> Flags;
        int32_t Shape;
    };
    const Row rows[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 4444},
        {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
        {{0, 1, 0, 1, 0, 0, 0, 0, 0}, 3120},
        {{1, 1, 0, 1, 0, 0, 0, 0, 0}, 4120},  // the diagonal completes the corner
        {{1, 0, 1, 0, 0, 0, 1, 0, 1}, 0},     // diagonals alone count for nothing
        {{0, 0, 0, 0, 0, 1, 0, 1, 1}, 214},   // a top-left corner
        {{0, 0, 0, 1, 0, 1, 1, 1, 1}, 2244},  // the middle of a top edge
    };
    for (const Row& row : rows) {
        uint8_t flags[AUTOTILE_NEIGHBOUR_COUNT];
        std::copy(row.Flags.begin(), row.Flags.end(), flags);
        EXPECT_EQ(ComputeAutotileShape(flags), row.Shape);
    }
}

TEST_F(TileChangeTest, BlockOfAnAutotileJoinsItsEdges) {
    ChangeToSlot(2, 2, 3, 3);
    EXPECT_EQ(Cell(3, 3), 404444);
    EXPECT_EQ(Cell(2, 2), 400214);
    EXPECT_EQ(Cell(3, 2), 402244);
    EXPECT_EQ(Cell(4, 4), 404120);
    // The empty autotile around it is never reshaped.
    EXPECT_EQ(Cell(1, 1), EMPTY_AUTOTILE);
    EXPECT_EQ(Cell(5, 3), EMPTY_AUTOTILE);
}

TEST_F(TileChangeTest, RectanglePastTheEdgeIsClippedAndTheOutsideJoins) {
    ChangeToSlot(8, 8, 5, 5);
    EXPECT_EQ(Cell(9, 9), 404444);
    EXPECT_EQ(Cell(8, 8), 400214);
    EXPECT_EQ(Cell(9, 8), 402244);
    EXPECT_EQ(Cell(7, 7), EMPTY_AUTOTILE);
}

TEST_F(TileChangeTest, BaseTileCutsTheAutotilesAroundIt) {
    TileTestMap::Fill(404444);
    ChangeToSlot(5, 5, 1, 1, 40);
    EXPECT_EQ(Cell(5, 5), 8);
    EXPECT_EQ(Cell(4, 5), 404141);
    EXPECT_EQ(Cell(5, 4), 404422);
    EXPECT_EQ(Cell(4, 4), 404443);
    // Beyond the ring nothing is rewritten, whatever its stored shape.
    TileTestMap::Cell(0, 0, 0) = 401234;
    ChangeToSlot(5, 5, 1, 1, 41);
    EXPECT_EQ(Cell(0, 0), 401234);
}

TEST_F(TileChangeTest, OnlyTheBorderAndTheRingAreReshaped) {
    // Stale shapes: one in the ring around the rectangle is mended, one
    // beyond it is left.
    TileTestMap::Fill(404444);
    TileTestMap::Cell(0, 7, 7) = 400000;
    TileTestMap::Cell(0, 8, 8) = 400000;
    ChangeToSlot(1, 1, 6, 6);
    EXPECT_EQ(Cell(3, 3), 404444);
    EXPECT_EQ(Cell(7, 7), 404444);
    EXPECT_EQ(Cell(8, 8), 400000);
}

TEST_F(TileChangeTest, RefusalsChangeNothing) {
    const auto before = TileTestMap::Layers;
    ChangeToSlot(0, 0, 2, 2, 64);   // past the tile-flag table
    ChangeToSlot(0, 0, 2, 2, -1);   // below it
    ChangeToSlot(-1, 0, 2, 2);      // a negative X
    ChangeToSlot(0, 10, 2, 2);      // a Y past the map
    WriteVariableInt(2000000, 3);
    Change(4, 0, 0, 2, 2, 2000000);  // layer 4
    Change(0, 0, 0, 2, 2, 2000000);  // layer 0
    EXPECT_EQ(TileTestMap::Layers, before);
    // A rectangle of no width writes nothing, but its ring is reshaped.
    TileTestMap::Cell(0, 2, 2) = 404444;
    ChangeToSlot(3, 2, 0, 1);
    EXPECT_EQ(Cell(3, 2), EMPTY_AUTOTILE);
    EXPECT_EQ(Cell(2, 2), 400000);
}

TEST_F(TileChangeTest, LiteralTilesAreChipNumbersAndOldDataShiftsVariables) {
    Change(2, 0, 0, 1, 1, 7);  // chip 7 becomes 1007: past the table
    EXPECT_EQ(TileTestMap::Chips, std::vector<int32_t>{7});
    EXPECT_EQ(TileTestMap::Cell(1, 0, 0), EMPTY_AUTOTILE);
    TileTestMap::Chips.clear();
    WriteVariableInt(2000000, 20);
    Change(2, 0, 0, 1, 1, 2000000);
    EXPECT_TRUE(TileTestMap::Chips.empty());
    EXPECT_EQ(TileTestMap::Cell(1, 0, 0), 2104120);  // autotile 21, the map's corner joining
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 229;
    Change(2, 1, 0, 1, 1, 2000000);
    EXPECT_EQ(TileTestMap::Cell(1, 1, 0), 4);  // index 36: base tile 4
}

TEST_F(TileChangeTest, TileImageModeAsksForTheSkipChains) {
    RuntimeState.TileByte = 0;
    ChangeToSlot(0, 0, 1, 1);
    EXPECT_EQ(RuntimeState.TileByte, 0);
    SystemState.TileMode = 1;
    ChangeToSlot(0, 0, 1, 1);
    EXPECT_EQ(RuntimeState.TileByte, 1);
}

}  // namespace
