#include "MapTestWorld.h"
#include "map/MapArithmetic.h"
#include "map/MoveRoute.h"

namespace {

constexpr int32_t MOVE_TEST_WALL = 40;

class MapMovement : public MapTestWorld {
protected:
    void SetUp() override {
        std::vector<int32_t> table(MOVE_TEST_WALL + 1, 0);
        table[MOVE_TEST_WALL] = 0xF;
        LoadEmptyMap(20, 20, table);
    }
    // The patterns a standing character that keeps animating shows at its
    // next `count` pattern changes.
    static std::vector<int32_t> PatternChanges(Game_Character& c, int32_t count) {
        std::vector<int32_t> patterns;
        int16_t last = c.Pattern;
        int16_t step = c.AnimationStep;
        for (int32_t frame = 0; frame < 1000 && int32_t(patterns.size()) < count; ++frame) {
            UpdateCharacterMovement(c);
            if (c.AnimationStep != step || c.Pattern != last) patterns.push_back(c.Pattern);
            last = c.Pattern;
            step = c.AnimationStep;
        }
        return patterns;
    }
};

TEST_F(MapMovement, StraightStepGlidesAtTheSpeedOfTheTable) {
    Game_Character c;
    c.Id = 3;
    PlaceAt(c, 4, 4);
    StepRight(c, true);
    EXPECT_EQ(c.CellX, 5);
    EXPECT_EQ(c.Direction, 6);
    EXPECT_EQ(c.LastStepDirection, 6);
    EXPECT_EQ(GlideToRest(c), 8);  // 64 quarter pixels at 8 a frame (speed 3)
    SetCharacterSpeed(c, 6);
    StepDown(c, true);
    EXPECT_EQ(GlideToRest(c), 1);
    SetCharacterSpeed(c, 99);
    EXPECT_EQ(c.Speed, 6);
    // A blocked step left still turns first and drops the pixel offset.
    PlaceAt(c, 0, 4);
    c.PixelOffsetX = 3;
    StepLeft(c, true);
    EXPECT_EQ(c.CellX, 0);
    EXPECT_EQ(c.Direction, 4);
    EXPECT_EQ(c.PixelOffsetX, 0);
    c.DirectionFixed = 1;
    StepRight(c, true);
    EXPECT_EQ(c.CellX, 1);
    EXPECT_EQ(c.Direction, 4);
}

TEST_F(MapMovement, BlockedDiagonalFallsBackOnlyWithASlideFlag) {
    SetTile(0, 2, 3, MOVE_TEST_WALL);  // below (4, 4): rows 6-7, columns 4-5
    Game_Character c;
    c.Id = 3;
    PlaceAt(c, 4, 4);
    c.LastStepDirection = 2;
    StepDownLeft(c, true);
    EXPECT_EQ(c.CellX, 4);
    EXPECT_EQ(c.CellY, 4);
    EXPECT_EQ(c.Direction, 1);  // turned, not moved
    c.SlideOnDiagonal = 1;
    c.PixelOffsetY = 5;
    StepDownLeft(c, true);
    EXPECT_EQ(c.CellX, 3);
    EXPECT_EQ(c.CellY, 4);
    EXPECT_EQ(c.LastStepDirection, 4);
    EXPECT_EQ(c.PixelOffsetY, 0);  // the horizontal fall-back of a down-left step
    // With the horizontal part blocked and the last step not downward the
    // vertical part is taken, and the horizontal pixel offset is dropped.
    SetTile(0, 1, 2, MOVE_TEST_WALL);  // columns 2-3, rows 4-5
    PlaceAt(c, 4, 4);
    c.LastStepDirection = 6;
    c.PixelOffsetX = 3;
    c.FineX = CharacterTargetFineX(c);
    SetTile(0, 2, 3, 0);
    StepDownLeft(c, true);
    EXPECT_EQ(c.CellX, 4);
    EXPECT_EQ(c.CellY, 5);
    EXPECT_EQ(c.PixelOffsetX, 0);
    EXPECT_EQ(c.LastStepDirection, 2);
    // A free diagonal moves both ways at once.
    PlaceAt(c, 10, 10);
    StepDownRight(c, true);
    EXPECT_EQ(c.CellX, 11);
    EXPECT_EQ(c.CellY, 11);
    EXPECT_EQ(c.LastStepDirection, 3);
    // Without eight-direction graphics the diagonal faces one of its parts.
    c.EightDirections = 0;
    c.Direction = 4;
    StepUpRight(c, true);
    EXPECT_EQ(c.Direction, 8);
    c.Direction = 4;
    StepDownRight(c, false);
    EXPECT_EQ(c.Direction, 6);
}

TEST_F(MapMovement, JumpOfThreeByFourLastsTwentyTwoFrames) {
    Game_Character c;
    c.Id = 3;
    c.StepSize = 2;
    c.Pattern = 0;
    PlaceAt(c, 4, 4);
    JumpCharacter(c, 3, 4);
    EXPECT_EQ(c.CellX, 10);
    EXPECT_EQ(c.CellY, 12);
    EXPECT_EQ(c.JumpHalf, 11);
    EXPECT_EQ(c.JumpFrames, 22);
    EXPECT_EQ(c.Direction, 2);
    EXPECT_EQ(c.Pattern, c.StandPattern);
    for (int32_t frame = 0; frame < 11; ++frame) UpdateCharacterMovement(c);
    EXPECT_EQ(GetCharacterScreenY(c, false) - (CeilQuarter(c.FineY) + 32), (0 - 121) * 3 / 5);
    EXPECT_EQ(GlideToRest(c), 11);
    EXPECT_EQ(c.FineX, CharacterTargetFineX(c));
    // A jump onto a wall does not happen; a jump in place needs no test.
    SetTile(0, 7, 5, MOVE_TEST_WALL);  // columns 14-15, rows 10-11
    PlaceAt(c, 10, 10);
    JumpCharacter(c, 2, 0);
    EXPECT_EQ(c.CellX, 10);
    EXPECT_EQ(c.JumpFrames, 0);
    JumpCharacter(c, 0, 0);
    EXPECT_EQ(c.JumpHalf, (0 - 3 + 15) / 2);
}

TEST_F(MapMovement, PatternCyclesOfThreeAndFivePatterns) {
    Game_Character three;
    three.KeepAnimating = 1;
    EXPECT_EQ(three.PatternCentre, 1);
    EXPECT_EQ(PatternChanges(three, 5), (std::vector<int32_t>{2, 1, 0, 1, 2}));
    BasicInfo.Bytes[BASIC_BYTE_ANIMATION_LOOP] = 1;
    Game_Character looping;
    looping.KeepAnimating = 1;
    EXPECT_EQ(PatternChanges(looping, 5), (std::vector<int32_t>{2, 0, 1, 2, 0}));
    BasicInfo.Bytes[BASIC_BYTE_ANIMATION_LOOP] = 0;
    // A pattern count of 0 animates nothing (and divides by nothing).
    BasicInfo.Bytes[BASIC_BYTE_PATTERN_COUNT] = 0;
    Game_Character none;
    none.KeepAnimating = 1;
    EXPECT_TRUE(PatternChanges(none, 1).empty());
    BasicInfo.Bytes[BASIC_BYTE_PATTERN_COUNT] = 5;
    Game_Character five;
    five.KeepAnimating = 1;
    EXPECT_EQ(five.Pattern, 2);
    EXPECT_EQ(PatternChanges(five, 8), (std::vector<int32_t>{3, 4, 3, 2, 1, 0, 1, 2}));
    const int32_t adjusted[] = {0, 3, 5, 8, 12, 40, 63};
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(AnimationThreshold(i), adjusted[i]) << i;
}

TEST_F(MapMovement, StandingCharacterReturnsToItsStandPattern) {
    Game_Character c;
    c.Pattern = 0;
    c.IdleFrames = 5;
    for (int32_t frame = 0; frame < 10; ++frame) UpdateCharacterMovement(c);
    EXPECT_EQ(c.Pattern, 0);
    UpdateCharacterMovement(c);  // the timer passes threshold 10
    EXPECT_EQ(c.Pattern, c.StandPattern);
    EXPECT_EQ(c.AnimationStep, 0);
}

TEST_F(MapMovement, ShakeOfThreeHalfSwingsLastsTwentyFourFrames) {
    Game_Character c;
    c.ShakeCount = 3;
    c.ShakeHalfPeriod = 4;
    c.ShakePhase = 8;
    c.ShakeAmplitudeX = 10;
    c.ShakeAmplitudeY = -4;
    std::vector<int32_t> offsets;
    int32_t frames = 0;
    while (c.ShakeCount >= 1 && frames < 100) {
        UpdateCharacterMovement(c);
        offsets.push_back(c.ShakeOffsetX);
        ++frames;
    }
    EXPECT_EQ(frames, 24);
    EXPECT_EQ(std::vector<int32_t>(offsets.begin(), offsets.begin() + 9),
              (std::vector<int32_t>{0, 3, 5, 8, 10, 7, 5, 2, 0}));
    EXPECT_EQ(offsets[9], -3);  // the even count swings the other way
    UpdateCharacterMovement(c);
    EXPECT_EQ(c.ShakeOffsetX, 0);
    EXPECT_EQ(c.ShakeOffsetY, 0);
    // From 100000 on the count alternates for ever; a half period of 0
    // counts as 1.
    c.ShakeCount = CHARACTER_ENDLESS_SHAKE;
    c.ShakeHalfPeriod = 0;
    c.ShakePhase = 2;
    for (int32_t frame = 0; frame < 1001; ++frame) UpdateCharacterMovement(c);
    EXPECT_GE(c.ShakeCount, CHARACTER_ENDLESS_SHAKE);
}

TEST_F(MapMovement, PixelMovesCrossHalfCellsAndStopAtWalls) {
    Game_Character c;
    c.Id = 3;
    PlaceAt(c, 4, 4);
    MoveCharacterByPixels(c, 16, 0);
    EXPECT_EQ(c.CellX, 5);
    EXPECT_EQ(c.PixelOffsetX, 0);
    EXPECT_EQ(c.PixelCellCrossed, 1);
    EXPECT_EQ(c.PixelMoving, 1);
    EXPECT_EQ(c.PixelMovedX, 16);
    EXPECT_EQ(c.FineX, 5 * 64);
    EXPECT_EQ(c.StepSize, 1);
    MoveCharacterByPixels(c, 5, -3);
    EXPECT_EQ(c.PixelOffsetX, 5);
    EXPECT_EQ(c.CellY, 3);
    EXPECT_EQ(c.PixelOffsetY, 13);
    EXPECT_FALSE(IsCharacterBetweenCells(c));
    // Left within the half cell, then across it.
    MoveCharacterByPixels(c, -7, 0);
    EXPECT_EQ(c.CellX, 4);
    EXPECT_EQ(c.PixelOffsetX, 14);
    // A wall ahead (the body covers two half columns) stops the move at the
    // last free half cell and snaps the offset back.
    SetTile(0, 3, 1, MOVE_TEST_WALL);  // columns 6-7, rows 2-3
    c.PixelOffsetX = c.PixelOffsetY = 0;
    PlaceAt(c, 3, 2);
    MoveCharacterByPixels(c, 20, 0);
    EXPECT_EQ(c.CellX, 4);
    EXPECT_EQ(c.PixelOffsetX, 0);
    EXPECT_EQ(c.FineX, 4 * 64);
    // A huge request ends (and stays inside int32) instead of looping on.
    c.PassThrough = 1;
    MoveCharacterByPixels(c, INT32_MAX, INT32_MIN);
    EXPECT_EQ(c.PixelRequestX, INT32_MAX);
}

TEST_F(MapMovement, TurnsAndFacings) {
    Game_Character c;
    const int32_t clockwise8[] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
    c.Direction = 8;
    for (int32_t i = 1; i < 9; ++i) {
        TurnClockwise(c);
        EXPECT_EQ(c.Direction, clockwise8[i]);
    }
    for (int32_t i = 7; i >= 0; --i) {
        TurnCounterClockwise(c);
        EXPECT_EQ(c.Direction, clockwise8[i]);
    }
    c.EightDirections = 0;
    TurnClockwise(c);
    EXPECT_EQ(c.Direction, 6);
    c.Direction = 9;
    TurnClockwise(c);
    EXPECT_EQ(c.Direction, 9);  // not on the four-way ring
    c.EightDirections = 1;
    const std::tuple<int32_t, int32_t, int32_t> vectors[] = {{1, 0, 6}, {0, 1, 2}, {-1, -1, 7}, {1, -1, 9},
                                                             {-3, 1, 4}, {2, 3, 3}, {0, -5, 8}};
    for (const auto& [dx, dy, facing] : vectors) {
        FaceTowardVector(c, dx, dy);
        EXPECT_EQ(c.Direction, facing) << dx << "," << dy;
    }
    FaceTowardVector(c, 0, 0);
    EXPECT_EQ(c.Direction, 8);
    c.DirectionFixed = 1;
    TurnClockwise(c);
    FaceTowardVector(c, 1, 0);
    EXPECT_EQ(c.Direction, 8);
}

TEST_F(MapMovement, TurningTowardAndAwayFromThePlayer) {
    Game_Character c;
    PlaceAt(c, 10, 10);
    PlaceAt(Player, 14, 13);  // down-right, neither more than three times the other
    TurnTowardPlayer(c);
    EXPECT_EQ(c.Direction, 3);
    TurnAwayFromPlayer(c);
    EXPECT_EQ(c.Direction, 7);
    PlaceAt(Player, 20, 11);  // mostly right
    TurnTowardPlayer(c);
    EXPECT_EQ(c.Direction, 6);
    TurnAwayFromPlayer(c);
    EXPECT_EQ(c.Direction, 4);
    // A pixel offset of a quarter tile counts as the next half cell.
    PlaceAt(Player, 10, 9);
    Player.PixelOffsetY = 8;
    TurnTowardPlayer(c);
    EXPECT_EQ(c.Direction, 4);  // unchanged: the player counts as standing on it
}

TEST_F(MapMovement, RandomAndApproachMovesFollowTheDirectionCount) {
    Game_Character c;
    c.Id = 3;
    PlaceAt(c, 10, 10);
    PlaceAt(Player, 16, 14);
    MapFakes().RandomNumbers = {5};
    RouteStepRandom(c);
    EXPECT_EQ(c.CellX, 11);  // 5 of 8: down-right
    EXPECT_EQ(c.CellY, 11);
    RouteStepTowardPlayer(c);
    EXPECT_EQ(c.CellX, 12);
    EXPECT_EQ(c.CellY, 12);
    EXPECT_EQ(c.SlideTowardTarget, 1);
    BasicInfo.Bytes[BASIC_BYTE_MOVE_DIRECTIONS] = 4;
    PlaceAt(c, 10, 10);
    MapFakes().RandomNumbers = {5, 0};
    RouteStepRandom(c);
    EXPECT_EQ(c.CellX, 9);  // 5 of 4: left
    PlaceAt(c, 10, 10);
    RouteStepTowardPlayer(c);  // |dx| 6 > |dy| 4: right first, then still gliding
    EXPECT_EQ(c.CellX, 11);
    EXPECT_EQ(c.CellY, 10);
    BasicInfo.Bytes[BASIC_BYTE_MOVE_DIRECTIONS] = 6;
    PlaceAt(c, 10, 10);
    RouteStepRandom(c);
    RouteStepTowardPlayer(c);
    RouteStepAwayFromPlayer(c);
    EXPECT_EQ(c.CellX, 10);
    EXPECT_EQ(c.CellY, 10);
}

TEST_F(MapMovement, StepTowardACharacterNeedsEventsOnTheMap) {
    Game_Character c;
    c.Id = 3;
    PlaceAt(c, 10, 10);
    PlaceAt(Player, 16, 10);
    RouteStepTowardTarget(c, true, CHARACTER_ID_PLAYER, 0);
    EXPECT_EQ(c.CellX, 10);
    RouteStepTowardTarget(c, false, 2, 5);  // the cell (2, 5): half cells (4, 10)
    EXPECT_EQ(c.CellX, 9);
    LoadMap("width 20\nheight 20\nevent 1\n  id 0\n  x 1\n  y 1\n");
    PlaceAt(Player, 16, 10);
    PlaceAt(c, 10, 10);
    RouteStepTowardTarget(c, true, CHARACTER_ID_PLAYER, 0);
    EXPECT_EQ(c.CellX, 11);
    RouteStepTowardTarget(c, true, 77, 0);  // no such event
    EXPECT_EQ(c.CellX, 11);
    RouteStepTowardTarget(c, true, 0, 0);  // event 0 at half cells (2, 2)
    EXPECT_EQ(c.CellX, 10);
    EXPECT_EQ(c.CellY, 9);
}

}  // namespace
