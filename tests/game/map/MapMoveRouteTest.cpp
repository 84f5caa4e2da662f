/*
 * Checks how characters carry out move routes, both forced ones and those an event follows by
 * itself. The tests build short command lists, start them on one event or the player, then advance
 * frames and compare position, facing, wait and the position in the list. Starting a forced route
 * already runs commands inside that call, so many expectations are checked before a frame has
 * passed. Faked variable reads and writes, sounds and errors show what the commands asked of the
 * rest of the game.
 */
#include "MapTestWorld.h"
#include "map/MoveRoute.h"

namespace {

// Only the flags byte of the options is set here; the other options keep whatever a new
// Game_MoveRoute holds.
Game_MoveRoute RouteOf(std::vector<Game_MoveCommand> commands, uint8_t routeFlags = 0) {
    Game_MoveRoute route;
    route.Options[ROUTE_OPTION_ROUTE_FLAGS] = routeFlags;
    route.Commands = std::move(commands);
    return route;
}

// One frame's state of a route: next command, half-cell column, facing, wait.
struct RouteTraceRow {
    int32_t RouteIndex, CellX, Direction, WaitFrames;
    // Lets whole traces be compared as vectors in one EXPECT_EQ.
    bool operator==(const RouteTraceRow&) const = default;
};

// GoogleTest uses this to print a row as {index,column,facing,wait} when a comparison fails,
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const RouteTraceRow& row) {
    return out << "{" << row.RouteIndex << "," << row.CellX << "," << row.Direction << "," << row.WaitFrames << "}";
}

RouteTraceRow RouteRow(const Game_Character& c) { return {c.RouteIndex, c.CellX, c.Direction, c.WaitFrames}; }

// Gives each test a freshly loaded event 7, so changes to its route or speed don't carry over
// through the event. It starts at cell 5, which is half-cell column 10 in the traces.
class MapMoveRoute : public MapTestWorld {
protected:
    void SetUp() override {
        LoadMap("width 20\nheight 20\nevent 1\n  id 7\n  x 5\n  y 5\n  page 1\n    graphic e.png\n"
                "    options 1 3 3 0 0 2\n");
    }
    Game_Event& Event() { return EventById(7); }
    // Frames of character movement, one trace row after each.
    static std::vector<RouteTraceRow> Frames(Game_Character& c, int32_t count) {
        // The state before the first update is not recorded: row 0 is the state after one frame.
        std::vector<RouteTraceRow> rows;
        for (int32_t i = 0; i < count; ++i) {
            UpdateCharacterMovement(c);
            rows.push_back(RouteRow(c));
        }
        return rows;
    }
};

TEST_F(MapMoveRoute, ForcedRouteTurnsInTheFirstFrameAndStepsInTheNext) {
    Game_Event& e = Event();
    e.Direction = 2;
    // A copy, because starting the forced route replaces e.Route.
    const Game_MoveRoute page = e.Route;
    StartForcedMoveRoute(e, RouteOf({{ROUTE_SET_SPEED, {5}, ""}, {ROUTE_WAIT, {0}, ""}, {11, {}, ""}, {2, {}, ""}}));
    EXPECT_EQ(e.Speed, 5);
    // Speed, a wait of 0 and the turn all ran within the start call; the turn ended it, leaving
    // index 3, the step, for the next frame.
    EXPECT_EQ(RouteRow(e), (RouteTraceRow{3, 10, 8, 0}));
    EXPECT_EQ(e.ForcedRouteActive, 1);
    EXPECT_EQ(e.SavedRoute, page);
    // Speed 5 glides 32 quarter pixels a frame: two frames for a half cell.
    EXPECT_EQ(Frames(e, 3), (std::vector<RouteTraceRow>{{4, 11, 6, 0}, {4, 11, 6, 0}, {0, 11, 6, 0}}));
    EXPECT_EQ(e.ForcedRouteActive, 0);
    EXPECT_EQ(e.Route, page);
    EXPECT_TRUE(e.SavedRoute.Commands.empty());
}

TEST_F(MapMoveRoute, PageRouteNeedsOneIdlePausePerMoveOrTurn) {
    Game_Event& e = Event();
    // Written straight into the event, so no forced route is active and the idle pause applies.
    e.Route = RouteOf({{ROUTE_SET_SPEED, {5}, ""}, {ROUTE_WAIT, {0}, ""}, {11, {}, ""}, {2, {}, ""}}, ROUTE_FLAG_REPEAT);
    e.MoveType = MOVE_TYPE_CUSTOM;
    e.Frequency = 1;  // moves after more than 20 idle frames
    std::vector<int32_t> changes;
    RouteTraceRow last = RouteRow(e);
    // Each action takes 21 frames, at 21 and 42, so 60 frames end before a third could come at 63.
    for (int32_t frame = 1; frame <= 60; ++frame) {
        UpdateMapEvent(e);
        if (!(RouteRow(e) == last)) changes.push_back(frame);
        last = RouteRow(e);
    }
    // Frame 21: speed and turn; frame 42: the step (and its two-frame glide).
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[0], 21);
    EXPECT_EQ(changes[1], 42);
    EXPECT_EQ(e.Speed, 5);
    EXPECT_EQ(e.CellX, 11);
    EXPECT_EQ(e.Direction, 6);
}

TEST_F(MapMoveRoute, BlockedStepRepeatsUnlessSkipped) {
    Game_Event& e = Event();
    PlaceAt(e, 0, 10);
    StartForcedMoveRoute(e, RouteOf({{1, {}, ""}, {ROUTE_OPACITY, {100}, ""}}));
    // The step left from column 0 turns the event to 4 but leaves the index at 0, so the opacity
    // command is never reached.
    EXPECT_EQ(Frames(e, 3), (std::vector<RouteTraceRow>{{0, 0, 4, 0}, {0, 0, 4, 0}, {0, 0, 4, 0}}));
    EXPECT_EQ(e.ForcedRouteActive, 1);
    StartForcedMoveRoute(e, RouteOf({{1, {}, ""}, {ROUTE_OPACITY, {100}, ""}}, ROUTE_FLAG_SKIP_BLOCKED));
    // With the skip flag the blocked step is passed over within the start call; the next frame
    // sets the opacity and ends the route.
    EXPECT_EQ(e.RouteIndex, 1);
    UpdateCharacterMovement(e);
    EXPECT_EQ(e.Opacity, 100);
    EXPECT_EQ(e.ForcedRouteActive, 0);
}

TEST_F(MapMoveRoute, RepeatingWaitOfThirtyFrames) {
    Game_Event& e = Event();
    StartForcedMoveRoute(e, RouteOf({{ROUTE_WAIT, {30}, ""}}, ROUTE_FLAG_REPEAT));
    EXPECT_EQ(RouteRow(e), (RouteTraceRow{1, 10, 2, 30}));
    // One cycle takes 32 frames: 30 count the wait down to 0, one returns to index 0 and one runs
    // the wait command again.
    const std::vector<RouteTraceRow> rows = Frames(e, 32);
    EXPECT_EQ(rows[0], (RouteTraceRow{1, 10, 2, 29}));
    EXPECT_EQ(rows[29], (RouteTraceRow{1, 10, 2, 0}));
    EXPECT_EQ(rows[30], (RouteTraceRow{0, 10, 2, 0}));   // restarts at index 0
    EXPECT_EQ(rows[31], (RouteTraceRow{1, 10, 2, 30}));  // and waits again
    // The wait now drops by 2 a frame, so the 30 left by row 31 reach 0 after 15 frames.
    FrameStep = 2;
    const std::vector<RouteTraceRow> halved = Frames(e, 15);
    EXPECT_EQ(halved[14].WaitFrames, 0);
}

TEST_F(MapMoveRoute, SelfVariablesAreRefusedForThePlayerSideAndCommonSelfEverywhere) {
    MapFakes().VariableValue = 77;
    StartForcedMoveRoute(Player, RouteOf({{ROUTE_OPACITY, {1100003}, ""}}));
    EXPECT_EQ(Player.Opacity, 0);  // the argument became 0
    ASSERT_EQ(MapFakes().Errors.size(), 1u);
    EXPECT_NE(MapFakes().Errors[0].find("|location|"), std::string::npos);
    // Cleared so that the next count covers the event's route alone: one error, for 1600005.
    MapFakes().Errors.clear();
    Game_Event& e = Event();
    StartForcedMoveRoute(e, RouteOf({{ROUTE_OPACITY, {1600005}, ""}, {ROUTE_HEIGHT, {1100003}, ""}}));
    EXPECT_EQ(MapFakes().Errors.size(), 1u);
    EXPECT_EQ(e.Opacity, 0);
    EXPECT_EQ(e.Height, 77);  // self variable 3 of event 7 is readable
    // Code 28 writes event 7's self variable 2 and re-chooses pages next update.
    StartForcedMoveRoute(e, RouteOf({{ROUTE_VARIABLE_SET, {1100002, 9}, ""}, {ROUTE_VARIABLE_ADD, {1100002, 4}, ""}}));
    ASSERT_EQ(MapFakes().VariableWrites.size(), 2u);
    // 1100002 became 1000072: event 7 in the tens place, variable 2 in the ones.
    EXPECT_EQ(MapFakes().VariableWrites[0], (std::pair<int32_t, int32_t>{1000072, 9}));
    // The fake always reads 77 and does not store the 9 just written, hence 81 and not 13.
    EXPECT_EQ(MapFakes().VariableWrites[1], (std::pair<int32_t, int32_t>{1000072, 77 + 4}));
    EXPECT_EQ(ActiveMap.PageRefreshRequested, 1);
}

TEST_F(MapMoveRoute, SettingCommandsAndTheirBounds) {
    Game_Event& e = Event();
    // Must be set before the route starts, since the start call runs the stand pattern command
    // that depends on it.
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 305;
    StartForcedMoveRoute(e, RouteOf({{ROUTE_OPACITY, {300}, ""},
                                     {ROUTE_SET_ANIMATION_SPEED, {-2}, ""},
                                     {ROUTE_SET_SPEED, {9}, ""},
                                     {ROUTE_STAND_PATTERN_4, {}, ""},
                                     {ROUTE_WHOLE_CELL_STEPS, {}, ""},
                                     {ROUTE_PASS_THROUGH_OFF, {}, ""},
                                     {ROUTE_SOUND_EFFECT, {}, ""},
                                     {99, {}, ""},
                                     {ROUTE_WAIT, {5}, ""}}));
    EXPECT_EQ(e.Opacity, 255);
    EXPECT_EQ(e.AnimationSpeed, 0);
    EXPECT_EQ(e.Speed, 6);
    EXPECT_EQ(e.StandPattern, 4);
    EXPECT_NE(e.Pattern, 4);  // data before version 306 leaves the pattern
    EXPECT_EQ(e.StepSize, 2);
    EXPECT_EQ(e.PassThrough, 0);
    ASSERT_EQ(MapFakes().Sounds.size(), 1u);  // a missing argument reads 0
    EXPECT_EQ(MapFakes().Sounds[0], (std::vector<int32_t>{2, 0, 1, 0, -1}));
    EXPECT_EQ(e.WaitFrames, 5);
    // All nine commands ran in the start call; the unknown code 99 was passed over without
    // stopping the wait behind it.
    EXPECT_EQ(e.RouteIndex, 9);
    StartForcedMoveRoute(e, RouteOf({{ROUTE_OPACITY, {-5}, ""}}));
    // The new route runs at once although the previous one still had 5 wait frames left.
    EXPECT_EQ(e.Opacity, 0);
}

TEST_F(MapMoveRoute, APageRouteRemapsThisEventsInformationOnlyForTargets) {
    Game_Event& e = Event();
    // Records every identifier read, so VariableWrites holds reads in this test, in the order the
    // arguments are evaluated.
    MapHooks.ReadVariable = [](int32_t identifier) {
        MapFakes().VariableWrites.push_back({identifier, 0});
        return 0;
    };
    e.Route = RouteOf({{ROUTE_HEIGHT, {9190001}, ""}, {ROUTE_JUMP, {9190001, 0}, ""}});
    e.IdleFrames = 1000;
    RunEventAutoMoveRoute(e);
    ASSERT_EQ(MapFakes().VariableWrites.size(), 3u);
    EXPECT_EQ(MapFakes().VariableWrites[0].first, 9190001);
    // As the jump's first argument 9190001 turns into 9100071, with event 7 in the tens place; the
    // height command above read it unchanged.
    EXPECT_EQ(MapFakes().VariableWrites[1].first, 9100071);
    EXPECT_EQ(MapFakes().VariableWrites[2].first, 0);
}

}  // namespace
