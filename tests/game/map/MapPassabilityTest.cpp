#include "MapTestWorld.h"

namespace {

constexpr int32_t PASS_TEST_TILE = 40;
constexpr int32_t PASS_TEST_UPPER_TILE = 41;

class MapPassability : public MapTestWorld {
protected:
    // A 4 x 4 map whose cell (1, 1) (half cells 2-3 both ways) holds the test
    // tile on layer 0.
    static void TileAtCellOne(int32_t flags) {
        std::vector<int32_t> table(PASS_TEST_UPPER_TILE + 1, 0);
        table[PASS_TEST_TILE] = flags;
        LoadEmptyMap(4, 4, table);
        SetTile(0, 1, 1, PASS_TEST_TILE);
    }
};

// The edge and quarter rules of one tile against direction, step length and
// the half-cell parity of the mover's position.
TEST_F(MapPassability, TileFlagsAgainstDirectionStepAndParity) {
    struct Case {
        int32_t Flags, X, Y, Direction, Step;
        bool Passes;
    };
    const Case cases[] = {
        // Lower edge: crossing it from the lower half row is blocked; a
        // whole-cell step across the tile is blocked from either half.
        {0x1, 2, 1, 2, 1, true},
        {0x1, 2, 2, 2, 1, false},
        {0x1, 2, 1, 2, 2, false},
        {0x1, 2, 1, 8, 1, true},
        // Upper edge: blocked from the upper half row only.
        {0x8, 2, 1, 8, 1, false},
        {0x8, 2, 2, 8, 1, true},
        {0x8, 2, 2, 8, 2, false},
        // Right edge: the left column decides by its parity.
        {0x4, 1, 1, 6, 1, true},
        {0x4, 2, 1, 6, 1, false},
        {0x4, 3, 1, 6, 1, false},
        {0x4, 2, 1, 6, 2, false},
        // Left edge: an odd position with the tile under the right column,
        // an even one with it under the left.
        {0x2, 1, 1, 4, 1, false},
        {0x2, 2, 1, 4, 1, false},
        {0x2, 3, 1, 4, 1, true},
        // Impassable in every direction, the cell itself too.
        {0xF, 2, 1, 2, 1, false},
        {0xF, 2, 1, 0, 1, false},
        {0xF, 2, 1, 3, 1, false},
        // Diagonals and the cell itself test no edge bit.
        {0x1, 2, 2, 3, 1, true},
        {0x1, 2, 2, 0, 1, true},
        // Quarter mode (lower-right quarter blocked): only the quarter under
        // the feet counts with half steps; any quarter blocks whole steps.
        {0x21, 2, 1, 2, 1, true},
        {0x21, 2, 2, 2, 1, false},
        {0x21, 1, 1, 2, 1, true},
        {0x21, 2, 1, 2, 2, false},
        {0x28, 2, 1, 6, 1, false},
        {0x28, 2, 2, 6, 1, true},
        // 0x10 only matters to the cell query.
        {0x10, 2, 1, 2, 1, true},
    };
    for (const Case& c : cases) {
        TileAtCellOne(c.Flags);
        EXPECT_EQ(IsTileStepPassable(ActiveMap, c.X, c.Y, c.Direction, c.Step), c.Passes)
            << "flags " << c.Flags << " at (" << c.X << "," << c.Y << ") direction " << c.Direction << " step " << c.Step;
    }
}

TEST_F(MapPassability, UpperLayersDecideUnlessTheyPassTheDecisionDown) {
    TileAtCellOne(0xF);
    ActiveMap.TileFlags[PASS_TEST_UPPER_TILE] = 0;
    SetTile(1, 1, 1, PASS_TEST_UPPER_TILE);
    EXPECT_TRUE(IsTileStepPassable(ActiveMap, 2, 1, 2, 1));
    EXPECT_TRUE(IsCellPassable(ActiveMap, 2, 2));
    ActiveMap.TileFlags[PASS_TEST_UPPER_TILE] = 0x200;
    EXPECT_FALSE(IsTileStepPassable(ActiveMap, 2, 1, 2, 1));
    EXPECT_FALSE(IsCellPassable(ActiveMap, 2, 2));
    // 0x10 passes the cell query down, but not the step test.
    ActiveMap.TileFlags[PASS_TEST_UPPER_TILE] = 0x10;
    EXPECT_TRUE(IsTileStepPassable(ActiveMap, 2, 1, 2, 1));
    EXPECT_FALSE(IsCellPassable(ActiveMap, 2, 2));
    // An upper tile passing down to an empty lower layer: the empty tile decides.
    SetTile(0, 1, 1, 0);
    ActiveMap.TileFlags[PASS_TEST_UPPER_TILE] = 0x200;
    EXPECT_TRUE(IsTileStepPassable(ActiveMap, 2, 1, 2, 1));
    EXPECT_TRUE(IsCellPassable(ActiveMap, 2, 2));
    // A tile index beyond the flag table blocks.
    SetTile(2, 1, 1, PASS_TEST_UPPER_TILE + 5);
    EXPECT_FALSE(IsTileStepPassable(ActiveMap, 2, 1, 2, 1));
}

TEST_F(MapPassability, CellQueryQuarterRuleAndMapEdges) {
    TileAtCellOne(0x21);
    EXPECT_TRUE(IsCellPassable(ActiveMap, 2, 2));
    EXPECT_TRUE(IsCellPassable(ActiveMap, 3, 2));
    EXPECT_TRUE(IsCellPassable(ActiveMap, 2, 3));
    EXPECT_FALSE(IsCellPassable(ActiveMap, 3, 3));
    EXPECT_FALSE(IsCellPassable(ActiveMap, -1, 0));
    EXPECT_FALSE(IsCellPassable(ActiveMap, 8, 0));
    ActiveMap.LoopX = 1;
    EXPECT_TRUE(IsCellPassable(ActiveMap, -1, 0));
    EXPECT_FALSE(IsCellPassable(ActiveMap, 11, 3));  // wraps onto (3, 3)
}

TEST_F(MapPassability, MapEdgesAndLoopsInTheStepTest) {
    LoadEmptyMap(10, 8);
    Game_Character c;
    c.StepSize = 1;
    c.TwoRowBody = 0;
    EXPECT_FALSE(CanCharacterStep(c, 18, 0, 6));  // 19 would leave the last column pair
    EXPECT_TRUE(CanCharacterStep(c, 17, 0, 6));
    EXPECT_FALSE(CanCharacterStep(c, 0, 0, 4));
    EXPECT_FALSE(CanCharacterStep(c, 0, 14, 2));  // the feet would leave the last half row
    EXPECT_TRUE(CanCharacterStep(c, 0, 13, 2));
    c.StepSize = 2;
    EXPECT_FALSE(CanCharacterStep(c, 17, 0, 6));
    EXPECT_TRUE(CanCharacterStep(c, 16, 0, 6));
    ActiveMap.LoopX = ActiveMap.LoopY = 1;
    EXPECT_TRUE(CanCharacterStep(c, 18, 0, 6));
    EXPECT_TRUE(CanCharacterStep(c, 0, 0, 4));
    EXPECT_TRUE(CanCharacterStep(c, 0, 14, 2));
    // A two-row body must not put its upper half beyond the top.
    c.StepSize = 1;
    c.TwoRowBody = 1;
    ActiveMap.LoopY = 0;
    EXPECT_TRUE(CanCharacterStep(c, 4, 1, 8));
    EXPECT_FALSE(CanCharacterStep(c, 4, 15, 2));
}

TEST_F(MapPassability, TwoRowBodyTestsItsUpperHalfRow) {
    std::vector<int32_t> table(PASS_TEST_TILE + 1, 0);
    table[PASS_TEST_TILE] = 0xF;
    LoadEmptyMap(6, 6, table);
    SetTile(0, 2, 0, PASS_TEST_TILE);  // half rows 0-1, columns 4-5
    Game_Character c;
    c.StepSize = 1;
    c.TwoRowBody = 0;
    EXPECT_TRUE(CanCharacterStep(c, 2, 1, 6));
    c.TwoRowBody = 1;
    EXPECT_FALSE(CanCharacterStep(c, 2, 1, 6));
    c.PassThrough = 1;
    EXPECT_TRUE(CanCharacterStep(c, 2, 1, 6));
}

// Events and the player in the way: only what shows something stops the
// player's side; everything solid stops an event.
TEST_F(MapPassability, CharactersInTheWay) {
    LoadMap("width 10\nheight 10\nevent 2\n  id 1\n  x 3\n  y 2\n  page 1\n    graphic a.png\n    options 0 3 3 3 0 2\n"
            "  id 2\n  x 6\n  y 2\n  page 1\n    options 0 3 3 3 0 2\n");
    Game_Event& shown = EventById(1);
    Game_Event& bare = EventById(2);
    ASSERT_EQ(shown.PassThrough, 0);
    ASSERT_EQ(bare.PassThrough, 0);
    ASSERT_EQ(bare.GraphicName, "");
    PlaceAt(Player, 4, 4);
    // The player walking into them: the shown one stops it, the bare one not.
    EXPECT_FALSE(CanCharacterStep(Player, 4, 4, 6));   // column 5 touches event 1 at 6
    EXPECT_FALSE(CanCharacterStep(Player, 5, 4, 0));
    EXPECT_TRUE(CanCharacterStep(Player, 11, 4, 6));   // column 12 is the bare event's
    // Another event is stopped by the bare one too.
    PlaceAt(shown, 10, 4);
    EXPECT_FALSE(CanCharacterStep(shown, 10, 4, 6));
    // Pass-through events stop nobody.
    bare.PassThrough = 1;
    EXPECT_TRUE(CanCharacterStep(shown, 10, 4, 6));
    // The player stops an event with a graphic, not one without.
    PlaceAt(Player, 14, 4);
    PlaceAt(shown, 12, 4);
    EXPECT_FALSE(CanCharacterStep(shown, 12, 4, 6));
    bare.PassThrough = 0;
    PlaceAt(bare, 12, 8);
    PlaceAt(Player, 14, 8);
    EXPECT_TRUE(CanCharacterStep(bare, 12, 8, 6));
    PlaceAt(Player, 14, 4);
    Player.PassThrough = 1;
    EXPECT_TRUE(CanCharacterStep(shown, 12, 4, 6));
    // A party member (pass-through by default) is never stopped.
    EXPECT_TRUE(CanCharacterStep(Player.Party[0], 10, 4, 6));
}

TEST_F(MapPassability, FreeOfEventsTalkAcrossAndTags) {
    std::vector<int32_t> table(PASS_TEST_UPPER_TILE + 1, 0);
    table[PASS_TEST_TILE] = 0x80;
    LoadMap("width 6\nheight 6\nevent 1\n  id 3\n  x 2\n  y 2\n  page 1\n    graphic a.png\n    options 0 3 3 3 0 2\n", table);
    EXPECT_FALSE(IsCellFreeOfEvents(ActiveMap, 4, 4));
    EXPECT_FALSE(IsCellFreeOfEvents(ActiveMap, 5, 4));
    EXPECT_TRUE(IsCellFreeOfEvents(ActiveMap, 3, 4));
    EXPECT_TRUE(IsCellFreeOfEvents(ActiveMap, 4, 5));
    EventById(3).TwoRowBody = 1;
    EXPECT_FALSE(IsCellFreeOfEvents(ActiveMap, 4, 5));

    SetTile(1, 1, 1, PASS_TEST_TILE);  // half cells 2-3
    EXPECT_TRUE(CellHasFlag80(ActiveMap, 2, 2));
    EXPECT_TRUE(CellHasFlag80(ActiveMap, 4, 1));   // its left neighbour column 3, row 2
    EXPECT_FALSE(CellHasFlag80(ActiveMap, 5, 2));
    EXPECT_FALSE(CellHasFlag80(ActiveMap, 2, 4));
    BasicInfo.Bytes[BASIC_BYTE_FULL_CELL_STEPS] = 1;
    EXPECT_FALSE(CellHasFlag80(ActiveMap, 4, 1));
    EXPECT_TRUE(CellHasFlag80(ActiveMap, 3, 3));
    ActiveMap.MapId = MAP_NO_MAP;
    EXPECT_FALSE(CellHasFlag80(ActiveMap, 3, 3));
    ActiveMap.MapId = 1;

    ActiveMap.TileTags[PASS_TEST_TILE] = 5;
    ActiveMap.TileTags[PASS_TEST_UPPER_TILE] = 7;
    SetTile(0, 2, 1, PASS_TEST_UPPER_TILE);  // half columns 4-5
    // Layers from the top: the first that gives a tag decides.
    EXPECT_EQ(GetCellTagValue(ActiveMap, 3, 1), 5);  // layer 1 gives 5 before layer 0's 7
    EXPECT_EQ(GetCellTagValue(ActiveMap, 4, 1), 7);
    EXPECT_EQ(GetCellTagValue(ActiveMap, 0, 0), 0);
}

}  // namespace
