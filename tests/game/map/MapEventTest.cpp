#include <map>

#include "MapTestWorld.h"
#include "data/DataHooks.h"
#include "map/MoveRoute.h"

namespace {

// Page conditions read these variables (identifiers 1500000 + n).
std::map<int32_t, int32_t>& MapEventVariables() {
    static std::map<int32_t, int32_t> values;
    return values;
}

int32_t MapEventReadVariable(int32_t identifier) {
    if (identifier < 1000000) return identifier;
    const auto found = MapEventVariables().find(identifier);
    return found == MapEventVariables().end() ? 0 : found->second;
}

// Event 4 with two pages: page 0 holds when variable A is 1, page 1 when
// variable B is 1.
const char* const MAP_EVENT_TWO_PAGES =
    "width 20\nheight 20\nevent 1\n  id 4\n  x 5\n  y 6\n  page 2\n"
    "    graphic zero.png\n    direction 4\n    trigger 0\n    conditions 33 0 0 0\n    left 1500001 0 0 0\n"
    "    right 1 0 0 0\n    options 0 2 2 2 0 2\n    move 1\n      code 8\n"
    "    graphic one.png\n    direction 6\n    trigger 1\n    conditions 33 0 0 0\n    left 1500002 0 0 0\n"
    "    right 1 0 0 0\n    options 2 4 5 1 8 0\n    move 2\n      code 2\n      code 3\n";

class MapEvent : public MapTestWorld {
protected:
    MapEvent() {
        MapEventVariables().clear();
        savedHook_ = DataHooks.ReadVariableInt;
        DataHooks.ReadVariableInt = MapEventReadVariable;
    }
    ~MapEvent() override { DataHooks.ReadVariableInt = savedHook_; }
    static void SetVariables(int32_t a, int32_t b) {
        MapEventVariables()[1500001] = a;
        MapEventVariables()[1500002] = b;
    }

private:
    int32_t (*savedHook_)(int32_t) = nullptr;
};

TEST_F(MapEvent, TheHighestPageWhoseConditionsHoldIsChosen) {
    struct Case {
        int32_t A, B, Page;
        const char* Graphic;
    };
    const Case cases[] = {{0, 0, -1, ""}, {1, 0, 0, "zero.png"}, {0, 1, 1, "one.png"}, {1, 1, 1, "one.png"}};
    for (const Case& c : cases) {
        SetVariables(c.A, c.B);
        LoadMap(MAP_EVENT_TWO_PAGES);
        const Game_Event& e = EventById(4);
        EXPECT_EQ(e.ActivePage, c.Page) << c.A << c.B;
        EXPECT_EQ(e.GraphicName, c.Graphic);
        if (c.Page == -1) {
            EXPECT_EQ(e.PassThrough, 1);
            EXPECT_EQ(e.TileGraphic, -1);
            EXPECT_FALSE(EventHasCommands(e));
        }
    }
    // Page 1's settings: move type, speeds, options, trigger, direction.
    const Game_Event& e = EventById(4);
    EXPECT_EQ(e.MoveType, 2);
    EXPECT_EQ(e.AnimationSpeed, 4);
    EXPECT_EQ(e.Speed, 5);
    EXPECT_EQ(e.Frequency, 1);
    EXPECT_EQ(e.PassThrough, 1);
    EXPECT_EQ(e.Trigger, EVENT_TRIGGER_AUTORUN);
    EXPECT_EQ(e.Direction, 6);
    EXPECT_EQ(e.CellX, 10);
    EXPECT_EQ(e.CellY, 12);
    EXPECT_EQ(e.Route.Commands.size(), 2u);
}

TEST_F(MapEvent, SamePageKeepsStartedAndAPageChangeWaitsForAForcedRoute) {
    SetVariables(1, 0);
    LoadMap(MAP_EVENT_TWO_PAGES);
    Game_Event& e = EventById(4);
    ASSERT_EQ(e.ActivePage, 0);
    e.Started = 1;
    e.SetUpPage();
    EXPECT_EQ(e.Started, 1);
    // A forced route runs; the new page's route waits in SavedRoute.
    StartForcedMoveRoute(e, Game_MoveRoute{{0, 3, 3, 3, 3, 0}, {{ROUTE_WAIT, {2}, ""}, {ROUTE_HEIGHT, {5}, ""}}});
    SetVariables(1, 1);
    RefreshMapEventPages(ActiveMap);
    EXPECT_EQ(e.ActivePage, 1);
    EXPECT_EQ(e.ForcedRouteActive, 1);
    EXPECT_EQ(e.Route.Commands.size(), 2u);
    EXPECT_EQ(e.Route.Commands[0].Code, ROUTE_WAIT);
    EXPECT_EQ(e.SavedRoute, e.PageCopy.Route);
    EXPECT_EQ(e.SavedRouteIndex, 0);
    EXPECT_EQ(e.Started, 1);  // the new autorun page asks to run at once
    for (int32_t frame = 0; frame < 3; ++frame) UpdateCharacterMovement(e);
    EXPECT_EQ(e.Height, 5);
    EXPECT_EQ(e.ForcedRouteActive, 0);
    EXPECT_EQ(e.Route, e.PageCopy.Route);
    EXPECT_EQ(e.RouteIndex, 0);
}

TEST_F(MapEvent, StartOffsetsFromTheChosenPage) {
    LoadMap("width 20\nheight 20\nevent 1\n  id 2\n  x 5\n  y 6\n  page 1\n    options 0 3 3 3 192 2\n");
    const Game_Event& e = EventById(2);
    EXPECT_EQ(e.CellX, 9);
    EXPECT_EQ(e.CellY, 11);
    EXPECT_EQ(e.FineY, 11 * 64);
}

TEST_F(MapEvent, AutorunNeedsCommandsAndEraseFadeRemovesThePage) {
    LoadMap("width 20\nheight 20\nevent 2\n  id 1\n  page 1\n    trigger 1\n    command 0\n"
            "  id 2\n  x 3\n  page 1\n    graphic g.png\n    trigger 1\n");
    EXPECT_EQ(EventById(1).Started, 0);
    Game_Event& e = EventById(2);
    EXPECT_EQ(e.Started, 1);
    e.Started = 0;
    e.EraseFadeDuration = 30;
    e.EraseFadeFrames = 30;
    e.EraseFadeOpacity = 255;
    UpdateMapEvent(e);
    EXPECT_EQ(e.Opacity, 246);
    EXPECT_EQ(e.Started, 0);  // no start while the fade runs
    for (int32_t frame = 1; frame < 30; ++frame) UpdateMapEvent(e);
    EXPECT_EQ(e.Opacity, 0);
    EXPECT_EQ(e.Erased, 0);
    UpdateMapEvent(e);
    EXPECT_EQ(e.Erased, 1);
    EXPECT_EQ(e.ActivePage, -1);
    EXPECT_EQ(e.GraphicName, "");
    e.SetUpPage();
    EXPECT_EQ(e.ActivePage, -1);
}

TEST_F(MapEvent, RandomMovesWaitForTheFrequency) {
    LoadMap("width 20\nheight 20\nevent 1\n  id 1\n  x 5\n  y 5\n  page 1\n    graphic g.png\n"
            "    options 2 3 6 3 0 2\n");
    Game_Event& e = EventById(1);
    for (int32_t frame = 1; frame <= 180; ++frame) UpdateMapEvent(e);
    EXPECT_EQ(e.CellY, 10);
    UpdateMapEvent(e);  // IdleFrames 181 > 3 x 3 x 20
    EXPECT_EQ(e.CellY, 11);
    // While the main runner has a job autonomous moves wait, unless the
    // lock override lets them go on.
    for (int32_t frame = 0; frame < 5; ++frame) UpdateMapEvent(e);
    MapFakes().MainRunnerJob = true;
    e.IdleFrames = 1000;
    UpdateMapEvent(e);
    EXPECT_EQ(e.CellY, 11);
    MapFakes().Values.LockOverride = 1;
    UpdateMapEvent(e);
    EXPECT_EQ(e.CellY, 12);
}

TEST_F(MapEvent, EventTouchByStandingOnItOrByWalkingIntoThePlayer) {
    LoadMap("width 20\nheight 20\nevent 2\n  id 1\n  x 3\n  y 3\n  page 1\n    trigger 4\n"
            "  id 2\n  x 8\n  y 3\n  page 1\n    graphic solid.png\n    trigger 4\n    options 0 3 3 3 0 2\n");
    Game_Event& walkable = EventById(1);
    Game_Event& solid = EventById(2);
    ASSERT_TRUE(IsEventWalkable(walkable));
    ASSERT_FALSE(IsEventWalkable(solid));
    PlaceAt(Player, 6, 6);
    UpdateMapEvent(walkable);
    EXPECT_EQ(walkable.Started, 1);
    // The solid one starts when it walks into the player, not by standing
    // beside it.
    PlaceAt(Player, 14, 6);
    UpdateMapEvent(solid);
    EXPECT_EQ(solid.Started, 0);
    EventStep(solid, 4, true);
    EXPECT_EQ(solid.Started, 1);
    EXPECT_EQ(solid.CellX, 16);  // the player stays in its way
    solid.Started = 0;
    MapFakes().MainRunnerJob = true;
    EventStep(solid, 4, true);
    EXPECT_EQ(solid.Started, 0);
}

// A page's range bytes: [0] the shadow, [1] and [2] widen the contact area
// only when the list holds all three; a page with none gives one byte 0.
TEST_F(MapEvent, PageExtraBytesGiveTheShadowAndTheContactArea) {
    struct Case {
        const char* Extra;
        int32_t Shadow, Width, Depth;
    };
    const Case cases[] = {{"", 0, 0, 0}, {" 7", 7, 0, 0}, {" 7 2", 7, 0, 0}, {" 7 2 3", 7, 2, 3}, {" 255 4 5 6 7", 255, 4, 5}};
    for (const Case& c : cases) {
        LoadMap(std::string("width 20\nheight 20\nevent 1\n  id 1\n  page 1\n    extra") + c.Extra + "\n");
        const Game_Event& e = EventById(1);
        ASSERT_FALSE(e.RangeBytes.empty()) << c.Extra;
        EXPECT_EQ(e.RangeBytes[0], c.Shadow) << c.Extra;
        EXPECT_EQ(EventRangeWidth(e), c.Width) << c.Extra;
        EXPECT_EQ(EventRangeDepth(e), c.Depth) << c.Extra;
    }
    // A long list, then no page (no contact area, whatever the bytes), then
    // a short list: nothing of the long one is left.
    SetVariables(0, 1);
    LoadMap("width 20\nheight 20\nevent 1\n  id 4\n  page 2\n"
            "    conditions 33 0 0 0\n    left 1500001 0 0 0\n    right 1 0 0 0\n    extra 3\n"
            "    conditions 33 0 0 0\n    left 1500002 0 0 0\n    right 1 0 0 0\n    extra 9 4 5\n");
    Game_Event& e = EventById(4);
    ASSERT_EQ(e.ActivePage, 1);
    EXPECT_EQ(EventRangeWidth(e), 4);
    SetVariables(0, 0);
    e.SetUpPage();
    ASSERT_EQ(e.ActivePage, -1);
    EXPECT_EQ(EventRangeWidth(e), 0);
    EXPECT_EQ(EventRangeDepth(e), 0);
    SetVariables(1, 0);
    e.SetUpPage();
    ASSERT_EQ(e.ActivePage, 0);
    EXPECT_EQ(e.RangeBytes[0], 3);
    EXPECT_EQ(e.RangeBytes.size(), 1u);
    EXPECT_EQ(EventRangeWidth(e), 0);
    EXPECT_EQ(EventRangeDepth(e), 0);
}

// A parallel page's runner outlives what its own frame does to the event.
TEST_F(MapEvent, ParallelRunnerSurvivesPageChangesAndRebuildsOfItsOwnFrame) {
    SetVariables(0, 0);
    LoadMap("width 20\nheight 20\nevent 2\n  id 1\n  page 2\n    trigger 2\n"
            "    trigger 2\n    conditions 33 0 0 0\n    left 1500002 0 0 0\n    right 1 0 0 0\n"
            "  id 2\n  x 4\n  page 1\n    trigger 1\n");
    Game_Event& e = EventById(1);
    ASSERT_EQ(e.Runners.size(), 1u);
    EXPECT_EQ(e.Runners[0].Parallel, 1);
    UpdateMapEvent(e);
    EXPECT_EQ(MapFakes().RunnerFrames, 1);
    EXPECT_EQ(e.Runners.size(), 1u);
    // Its frame moves the event to its other parallel page: a new runner.
    MapFakes().RunnerFrame = [](Game_EventRunner& runner) {
        runner.WaitCounter = 99;
        MapEventVariables()[1500002] = 1;
        RefreshMapEventPages(ActiveMap);
    };
    UpdateMapEvent(e);
    EXPECT_EQ(e.ActivePage, 1);
    ASSERT_EQ(e.Runners.size(), 1u);
    EXPECT_EQ(e.Runners[0].WaitCounter, 0);
    // Its frame rebuilds the events (as loading a game does): the map
    // update stops touching them.
    MapFakes().RunnerFrame = [](Game_EventRunner&) {
        Game_MapEventData record;
        record.Id = 1;
        ActiveMap.Events.clear();
        ActiveMap.Events.emplace_back(1, record);
        ++ActiveMap.EventsGeneration;
    };
    const int32_t counter = ActiveMap.FrameCounter;
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.Events.size(), 1u);
    EXPECT_EQ(ActiveMap.FrameCounter, counter + 1);
    // A stop after a load ends the map update at once.
    LoadMap("width 20\nheight 20\nevent 2\n  id 1\n  page 1\n    trigger 2\n  id 2\n  page 1\n    trigger 2\n");
    MapFakes().RunnerFrames = 0;
    MapFakes().RunnerFrame = [](Game_EventRunner&) { EventStopFlag = true; };
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(MapFakes().RunnerFrames, 1);
    EXPECT_EQ(ActiveMap.FrameCounter, counter + 1);
    // Under Wine the suites share one process: the stop must not reach them.
    EventStopFlag = false;
}

}  // namespace
