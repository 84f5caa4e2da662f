// The runner's jobs and calls: the main runner's next job, parallel common
// events, calls with arguments and return values, the call-depth limit, the
// per-frame step guard, and the location and call-chain texts.
#include "data/DataHooks.h"
#include <memory>
#include <optional>
#include <tuple>

#include "game/interpreter/InterpreterTestGame.h"
#include "interpreter/VariableCommands.h"

namespace {

// Builds small scripted common events and map pages, runs them on runners and checks the
// variables, reported errors and runner fields they leave behind. Scripts are text lines handed to
// LoadGame, which comes before a runner is started on them; results are then read through Var,
// Self and Errors. The errors, the map and RuntimeState are shared with the code under test, so
// tests that run several passes clear the errors between them. Some tests call the job choice, the
// start check or the location texts directly on runners set up by hand. The last ones check the
// pointers a runner holds into itself when it is copied, moved or destroyed.
class RunnerTest : public InterpreterTestGame {
protected:
    void SetUp() override {
        InterpreterTestGame::SetUp();
        RegisterVariableCommandHandlers();
    }
    // Self variables lie 100 apart per common event, so Self(1, 3) reads identifier 15000103.
    static int32_t Self(int32_t common, int32_t slot) { return ReadVariableInt(15000000 + common * 100 + slot); }
};

// The trailing 256 makes command 121 add to its target instead of setting it: RunnerAdd(0,
// 2000002, 1) gives "0: 121 2000002 1 0 256", which is V2 += 1. Counting runs this way shows a job
// that ran twice as well as one that never ran.
std::string RunnerAdd(int32_t indent, int32_t identifier, int32_t amount) {
    return std::to_string(indent) + ": 121 " + std::to_string(identifier) + " " + std::to_string(amount) + " 0 256";
}

// Sets up one candidate of each kind at once and chooses jobs without running them. Clearing the
// list between the calls makes the runner idle again, as if the chosen job had ended, so each call
// shows which kind comes next.
TEST_F(RunnerTest, NextJobTakesReservedThenStartedEventsThenAutoStartCommons) {
    InterpCommon autoStart({RunnerAdd(0, 2000002, 1), "0: -1"});
    autoStart.Trigger = 0x21;  // auto start while V3 == 0
    autoStart.Variable = 2000003;
    LoadGame({{{RunnerAdd(0, 2000000, 1), "0: -1"}}, autoStart});
    Map.Events[4].Pages = {Commands({RunnerAdd(0, 2000001, 1), "0: -1"})};
    Map.Events[4].Started = true;
    Map.Events[9].Pages = {Commands({RunnerAdd(0, 2000004, 1), "0: -1"})};
    Map.Events[9].Started = true;
    Map.Events[9].Trigger = MAP_TRIGGER_AUTORUN;
    RuntimeState.ReservedCommonEvent = 0;
    Game_EventRunner main;
    StartEventRunner(main, 1);
    // A marker no candidate uses, so the check after the first choice can tell a kept event from
    // one that was set anew.
    main.EventId = 12;
    // StartEventRunner gathers the auto-start commons, so the game must be loaded first. Common 0
    // has no auto-start trigger and is left out.
    ASSERT_EQ(main.AutoStartCommons.size(), 1u);

    PickNextRunnerJob(main);
    EXPECT_EQ(main.CommonId, 0);
    EXPECT_EQ(main.EventId, 12);  // a reserved event keeps the runner's event
    // Choosing the reserved event also uses it up; otherwise the next choice would take common 0
    // again and never reach the started map events.
    EXPECT_EQ(RuntimeState.ReservedCommonEvent, -1);
    EXPECT_EQ(main.List, Game_CommandListRef::Own());

    main.List.Clear();
    PickNextRunnerJob(main);
    EXPECT_EQ(main.EventId, 4);
    // An ordinary started event loses its flag when it is chosen and is turned once for the run.
    // The autorun event 9 below keeps its flag and is not turned.
    EXPECT_FALSE(Map.Events[4].Started);
    EXPECT_EQ(Map.Events[4].TurnedForRun, 1);

    main.List.Clear();
    PickNextRunnerJob(main);
    EXPECT_EQ(main.EventId, 9);
    EXPECT_TRUE(Map.Events[9].Started);  // autorun stays started
    EXPECT_EQ(Map.Events[9].TurnedForRun, 0);

    // Event 9 would be chosen again for as long as it stays started, so the flag is dropped by
    // hand to let the choice fall through to the auto-start commons.
    Map.Events[9].Started = false;
    main.List.Clear();
    PickNextRunnerJob(main);
    EXPECT_EQ(main.EventId, -1);
    EXPECT_EQ(main.CommonId, 1);

    // V3 = 1 breaks the start condition of common 1, the last candidate left, so the choice finds
    // nothing and the list stays unset.
    SetVar(3, 1);
    main.List.Clear();
    PickNextRunnerJob(main);
    EXPECT_FALSE(main.List.IsSet());
}

TEST_F(RunnerTest, MainRunnerRunsJobsAndGivesTheEventItsDirectionBack) {
    LoadGame({{{"0: -1"}}});
    Map.Events[4].Pages = {Commands({RunnerAdd(0, 2000001, 1), "0: -1"})};
    Map.Events[4].Started = true;
    Game_EventRunner main;
    StartEventRunner(main, 1);
    // One frame is enough to choose event 4, run its page to the end, give the direction back once
    // and reset the runner's event to -1.
    RunFrames(main, 1);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Map.Events[4].Restored, 1);
    EXPECT_EQ(main.EventId, -1);
    // The page refresh asked for before the dispatch ran at the next job choice.
    EXPECT_GE(Map.Refreshes, 1);
}

// Tests the condition alone, with no runner. Each row puts Value on the left and Constant on the
// right: operator 0 holds for 5 against 4 but not for 4 against 4, while operator 1 also holds for
// 4 against 4. Operators 7 and 15 do not hold even for equal values.
TEST_F(RunnerTest, StartConditionOperators) {
    struct Row {
        int32_t Operator, Value, Constant;
        bool Holds;
    };
    const Row rows[] = {{0, 5, 4, true},   {0, 4, 4, false}, {1, 4, 4, true},  {2, 4, 4, true}, {3, 5, 4, false},
                        {4, 3, 4, true},   {5, 4, 4, false}, {6, 7, 5, true},   {6, 2, 5, false}, {7, 4, 4, false},
                        {15, 4, 4, false}};
    LoadGame({{{"0: -1"}}});
    for (const Row& row : rows) {
        Game_CommonEventRecord record;
        record.Id = 0;
        // The operator sits in the high four bits and the start kind in the low four: operator 6
        // with kind 2 gives 0x62. Operator 15 gives 0xF2, which still fits the byte.
        record.Trigger = uint8_t((row.Operator << 4) | 2);
        record.ConditionVariable = 1600012;  // this common's self variable 12
        record.ConditionValue = row.Constant;
        // The record's Id is 0, so its condition variable 1600012 resolves to 15000000 + 0 * 100 +
        // 12, the cell written here.
        WriteVariableInt(15000012, row.Value);
        EXPECT_EQ(TestCommonEventCondition(record), row.Holds) << row.Operator << " " << row.Value;
    }
}

// CheckCommonEventStart only adds or removes entries in the vector; starting the list is left to
// the caller. The three commons cover a condition that can fail, a trigger without a condition and
// a common that is not parallel at all.
TEST_F(RunnerTest, ParallelCommonStopsWhenItsConditionFailsAndRestartsFromTheTop) {
    InterpCommon parallel({RunnerAdd(0, 2000000, 1), "0: 180 1", RunnerAdd(0, 2000001, 1), "0: -1"});
    parallel.Trigger = 0x22;  // parallel while V5 == 0
    parallel.Variable = 2000005;
    InterpCommon always({"0: -1"});
    always.Trigger = 0x03;
    InterpCommon never({"0: -1"});
    LoadGame({parallel, always, never});
    std::vector<Game_EventRunner> runners;
    CheckCommonEventStart(runners, 0);
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0].Parallel, 1);
    // The frame loop restarts an idle entry on the common event's own list.
    StartRunnerJob(runners[0], Game_CommandListRef::Common(0), -1, 0);
    // The frame ends in the one-tick wait, so V0 is counted but V1 is not. The entry is therefore
    // in the middle of its list when the condition fails.
    RunFrames(runners[0], 1);
    EXPECT_EQ(Var(0), 1);
    SetVar(5, 1);
    CheckCommonEventStart(runners, 0);
    // The entry is removed although its list has not ended. When the condition holds again a new
    // entry is made with no list set, so nothing of the old position is kept.
    EXPECT_TRUE(runners.empty());
    SetVar(5, 0);
    CheckCommonEventStart(runners, 0);
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_FALSE(runners[0].List.IsSet());
    CheckCommonEventStart(runners, 0);  // left alone
    EXPECT_EQ(runners.size(), 1u);
    std::vector<Game_EventRunner> others;
    CheckCommonEventStart(others, 1);
    EXPECT_EQ(others.size(), 1u);
    CheckCommonEventStart(others, 2);
    EXPECT_TRUE(others.empty());
    // An index past the three loaded commons is ignored and adds no entry.
    CheckCommonEventStart(others, 99);
    EXPECT_TRUE(others.empty());
}

// Negative targets are relative: -1 is the runner's own event, -2 the player, and -3 the first
// party member, which exists only once the party has one. With a party of 1, -4 already finds
// nobody. Numbers from 0 up are map events and must exist, so 7 is found and 8 is not.
TEST_F(RunnerTest, CharactersByTargetNumber) {
    LoadGame({{{"0: -1"}}});
    Map.Events[7].Pages = {Commands({"0: -1"})};
    Game_EventRunner runner;
    runner.EventId = 7;
    Game_EventRunner noEvent;
    struct Row {
        const Game_EventRunner* Runner;
        int32_t Argument, PartySize, Expected;
    };
    const Row rows[] = {
        {&runner, -3, 0, CHARACTER_NONE}, {&runner, -3, 1, -3},   {&runner, -4, 1, CHARACTER_NONE},
        {&runner, -2, 0, CHARACTER_PLAYER}, {&runner, -1, 0, 7},   {&noEvent, -1, 0, CHARACTER_NONE},
        {&runner, 7, 0, 7},               {&runner, 8, 0, CHARACTER_NONE},
    };
    for (const Row& row : rows) {
        Map.PartySize = row.PartySize;
        EXPECT_EQ(FindCharacterById(*row.Runner, row.Argument), row.Expected) << row.Argument;
    }
    // A this-event identifier is resolved first.
    SetVar(0, 7);
    // Identifier 2000000 reads V0, which holds 7, and the search then goes on to map event 7. The
    // runner has no event of its own, so the answer cannot come from there.
    EXPECT_EQ(FindCharacterById(noEvent, 2000000), 7);
}

TEST_F(RunnerTest, CallPassesArgumentsAndReturnsBeforeTheNextCommand) {
    // Common 1 adds its self variables 0 and 1 into 2 and returns slot 2;
    // a text argument lands in self variable 5.
    InterpCommon callee({"0: 121 1600002 1600000 1600001 0", "0: -1"});
    // The callee leaves 20 + 22 = 42 in its slot 2, and this slot is what the caller receives.
    callee.ReturnSlot = 2;
    LoadGame({{{"0: 121 15000103 99 0 0",
                // two integers, one given text, return into V3
                "0: 210 500001 16781330 20 22 0 2000003 | - | hello",
                "0: 121 2000004 2000003 0 0", "0: -1"}},
              callee});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    // The call, the callee's commands and the return fit into a single frame. V4 copies V3 in the
    // command right after the call, so it holds 42 only if the return value was stored before the
    // caller went on.
    RunFrames(runner, 1);
    EXPECT_EQ(Self(1, 0), 20);
    EXPECT_EQ(Self(1, 1), 22);
    EXPECT_EQ(Self(1, 3), 99);  // not an argument: keeps its value
    EXPECT_EQ(ReadVariableString(15000105), "hello");
    EXPECT_EQ(Var(3), 42);
    EXPECT_EQ(Var(4), 42);
    EXPECT_FALSE(runner.List.IsSet());
    EXPECT_TRUE(runner.Children.empty());
}

// Text arguments fill self variables 5 to 9, so "e" is the last one passed. Slot 10 is set to 5
// beforehand and must keep that value; the surplus texts are dropped without an error.
TEST_F(RunnerTest, CallPassesAtMostFiveTextArguments) {
    // Seven text arguments, all given as texts: the sixth and seventh would
    // land in integer slots 10 and 11.
    LoadGame({{{"0: 121 15000110 5 0 0", "0: 210 500001 520304 | - | a | b | c | d | e | f | g", "0: -1"}}, {{"0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(ReadVariableString(15000109), "e");
    EXPECT_EQ(Self(1, 10), 5);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RunnerTest, RelativeCallsClampToTheCommonEvents) {
    std::vector<InterpCommon> commons;
    for (int32_t c = 0; c < 4; ++c) commons.push_back(InterpCommon({RunnerAdd(0, 2000000 + c, 1), "0: -1"}));
    // Replaces the lines of common 2 altogether, so it only makes calls and adds nothing itself.
    commons[2].Lines = {"0: 210 600001", "0: 210 600009", "0: 210 600000", "0: -1"};
    LoadGame(commons);
    Game_EventRunner runner;
    StartOnCommon(runner, 2);
    RunFrames(runner, 1);
    // +1 calls 3; +9 past the last calls 3 again; +0 calls itself, each
    // level calling 3 twice, until the level past the depth limit, whose
    // three calls are refused.
    EXPECT_EQ(Var(3), 2 * 501);
    EXPECT_EQ(Errors().size(), 3u);
    // From a runner of no common event, +0 leads below 0: common 0.
    Errors().clear();
    const std::vector<Game_EventCommand> list = Commands({"0: 210 600000", "0: -1"});
    // A new runner has CommonId -1, so +0 leads to -1 and is raised to common 0. That common has
    // not run before in this test, which is why V0 is exactly 1.
    Game_EventRunner mapRunner;
    StartRunnerJob(mapRunner, Game_CommandListRef::Of(&list), 3, -1);
    RunFrames(mapRunner, 1);
    EXPECT_EQ(Var(0), 1);
    EXPECT_TRUE(Errors().empty());
}

// Each level adds before it calls, so the count in V0 is the number of runners that got to run.
// The refused call reports one error, and then the callers finish one after another until the
// outermost list ends.
TEST_F(RunnerTest, SelfCallingCommonStopsAtTheDepthLimit) {
    LoadGame({{{RunnerAdd(0, 2000000, 1), "0: 210 500000", "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    // Runners at depths 0 to 501 each add once; the one at 501 is refused.
    EXPECT_EQ(Var(0), 502);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].Line2.find("0"), std::string::npos);
    EXPECT_FALSE(runner.List.IsSet());
}

// Common 7 and map event 33 do not exist. Both calls are passed over either way; test play only
// decides whether each of them is reported.
TEST_F(RunnerTest, MissingCallTargetsAreReportedOnlyInTestPlay) {
    LoadGame({{{"0: 210 500007", "0: 210 33 0", "0: -1"}}});
    for (int32_t testPlay : {0, 1}) {
        TestPlayFlag = testPlay;
        Errors().clear();
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        RunFrames(runner, 1);
        EXPECT_EQ(Errors().size(), testPlay ? 2u : 0u);
    }
}

TEST_F(RunnerTest, MapEventCallsRunAPageOrTheCurrentCommands) {
    LoadGame({{{"0: 210 5 1", "0: 210 5 -1", "0: 210 -1 0", "0: -1"}}});
    Map.Events[5].Pages = {Commands({RunnerAdd(0, 2000000, 1), "0: -1"}), Commands({RunnerAdd(0, 2000001, 1), "0: -1"})};
    // Page 0 is the active one, so the call with page -1 counts in V0 while the explicit call of
    // page 1 counts in V1, and the two cannot be mistaken for each other.
    Map.Events[5].ActivePage = 0;
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(Var(1), 1);  // page 1
    EXPECT_EQ(Var(0), 1);  // the current commands; -1 without an event of its own calls nothing
    EXPECT_TRUE(Errors().empty());
}

// 1100003 is a self variable of the runner's map event. A runner started on a common event has no
// such event, so the return value has nowhere to go and one error names the identifier.
TEST_F(RunnerTest, ReturnIntoThisEventSelfWithoutAnEventIsRefused) {
    InterpCommon callee({"0: -1"});
    callee.ReturnSlot = 0;
    LoadGame({{{"0: 210 500001 16777216 1100003", "0: -1"}}, callee});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].Line1.find("1100003"), std::string::npos);
}

// The loops make 1000 * 3000 = 3000000 passes, more than one frame's steps allow. The first frame
// stops part way and shows the error, frames two and three only wait, and the fourth finishes the
// remaining passes without a second error.
TEST_F(RunnerTest, StepGuardShowsOnceWaitsThreeFramesAndGoesOn) {
    for (bool precompiled : {false, true}) {
        SCOPED_TRACE(precompiled ? "pre-compiled" : "ordinary");
        LoadGame({{{"0: 179 1000", "1: 179 3000", RunnerAdd(2, 2000000, 1), "1: 498", "0: 498", RunnerAdd(0, 2000001, 1),
                    "0: -1"}}});
        Errors().clear();
        if (precompiled) PrecompileCommonEvents();
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        RunFrames(runner, 1);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_NE(Errors()[0].Line3.find("Common"), std::string::npos);
        // Two ticks are left after the frame that showed the error, which is why V0 stands still
        // for the next two frames.
        EXPECT_EQ(runner.WaitCounter, 2);
        const int32_t counted = Var(0);
        EXPECT_LT(counted, 3000000);
        RunFrames(runner, 2);
        EXPECT_EQ(Var(0), counted);
        RunFrames(runner, 1);
        EXPECT_EQ(Var(0), 3000000);
        EXPECT_EQ(Var(1), 1);
        EXPECT_EQ(Errors().size(), 1u);
    }
}

// Each runner's loops make 1000 * 2000 = 2000000 passes. That fits into a frame alone, but not on
// top of what the other runner has already counted.
TEST_F(RunnerTest, StepCountSpansTheFramesRunnersAndAClosedErrorWindowStopsThemAll) {
    LoadGame({{{"0: 179 1000", "1: 179 2000", RunnerAdd(2, 2000000, 1), "1: 498", "0: 498", "0: -1"}},
              {{"0: 179 1000", "1: 179 2000", RunnerAdd(2, 2000001, 1), "1: 498", "0: 498", "0: -1"}}});
    PrecompileCommonEvents();
    // The window is closed: the game ends.
    FailureHooks.ShowErrorWindow = [](const char* a, const char* b, const char* c) {
        Errors().push_back({a, b, c});
        RuntimeState.SceneState = SCENE_STATE_QUIT;
        // Leaving the count at the limit, together with the quit state, keeps later runner calls
        // in the same frame from taking another step.
        RuntimeState.FrameStepCount = FRAME_STEP_LIMIT;
    };
    Game_EventRunner first, second;
    StartOnCommon(first, 0);
    StartOnCommon(second, 1);
    // The count is zeroed once, and RunEventRunnerFrame is called directly, so the steps of the
    // first runner still count when the second one starts.
    RuntimeState.FrameStepCount = 0;
    RunEventRunnerFrame(first);
    EXPECT_EQ(Var(0), 2000000);
    EXPECT_TRUE(Errors().empty());
    RunEventRunnerFrame(second);
    EXPECT_EQ(Errors().size(), 1u);
    const int32_t stoppedAt = Var(1);
    EXPECT_LT(stoppedAt, 2000000);
    RunEventRunnerFrame(second);
    RunEventRunnerFrame(first);
    EXPECT_EQ(Var(1), stoppedAt);
}

TEST_F(RunnerTest, DatabaseRangeErrorIsReportedAfterTheCommand) {
    LoadGame({{{"0: 121 2000000 1000099900 0 0", "0: 1002", "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    // The failed read reports first and the command's location follows as the last error. The flag
    // is back at 0 afterwards, so the next command is not blamed for the same failure.
    ASSERT_GE(Errors().size(), 2u);
    EXPECT_NE(Errors().back().Line1.find("Ev-1 Common0 Line1 "), std::string::npos);
    EXPECT_EQ(DatabaseErrorFlag, 0);
}

TEST_F(RunnerTest, LocationTextNamesTheRunnerAndItsCallChain) {
    Game_EventRunner runner;
    runner.EventId = 5;
    runner.CommonId = -1;
    runner.Line = 3;
    // A missing event or common part is left out but its space stays, hence the two spaces before
    // "line3".
    EXPECT_EQ(GetEventCallStackText(&runner, true), "Ev5  line3");
    EXPECT_EQ(GetEventCallStackText(nullptr, true), "");
    Game_EventRunner common;
    common.CommonId = 12;
    common.Line = 7;
    EXPECT_EQ(GetEventCallStackText(&common, true), "Common12 line7");
    runner.Line = 12;
    runner.Children.emplace_back();
    Game_EventRunner& child = runner.Children.back();
    child.Parent = &runner;
    child.EventId = 5;
    child.CommonId = 12;
    child.Line = 7;
    // With true the text runs from the innermost runner outwards, with false from the outermost
    // inwards. A caller's line is shown one lower than its Line field: 12 becomes "line11", while
    // the innermost runner keeps its 7.
    EXPECT_EQ(GetEventCallStackText(&child, true), "Ev5 Common12 line7 <- \r\nEv5  line11");
    EXPECT_EQ(GetEventCallStackText(&child, false), "Ev5  line11 -> \r\nEv5 Common12 line7");

    RuntimeState.CurrentRunner = &child;
    EXPECT_EQ(FormatEventLocation(), "Location: [MapEv 5 CommonEv 12 Line 7 ]       <=[ Ev5  line11 ]");
    Game_EventRunner neither;
    neither.Line = 4;
    RuntimeState.CurrentRunner = &neither;
    EXPECT_EQ(FormatEventLocation(), "Location: [Line 4 ]");
    RuntimeState.CurrentRunner = nullptr;
    // Without a current runner the text falls back to these three globals, and an event of -1 is
    // left out of it.
    CurrentEventId = -1;
    CurrentCommonId = 8;
    CurrentLine = 2;
    EXPECT_EQ(FormatEventLocation(), "Location: [CommonEv 8 Line 2 ]");
    EXPECT_EQ(DataHooks.EventLocation(), FormatEventLocation());
}

TEST_F(RunnerTest, RunnerListSurvivesTheCommonEventListGrowing) {
    LoadGame({{{RunnerAdd(0, 2000000, 1), "0: 180 1", RunnerAdd(0, 2000000, 1), "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    // Inserting common events moves every record and its list.
    CommonEventList.resize(5000);
    // Self variables are kept per common event, so the store has to grow along with the list.
    ResizeVariableStore();
    SetVar(0, 10);
    RunFrames(runner, 2);
    // The runner goes on after its wait and adds once more, 10 + 1 = 11. This works because
    // Common(0) names the list by its index; a pointer to the old commands would dangle after the
    // resize.
    EXPECT_EQ(Var(0), 11);
    EXPECT_FALSE(runner.List.IsSet());
}

TEST_F(RunnerTest, CopiesAndMovesKeepChildrenPointingAtTheirParent) {
    std::vector<Game_EventRunner> runners(1);
    runners[0].Children.emplace_back();
    runners[0].Children[0].Parent = &runners[0];
    runners[0].OwnList = {EndListCommand(), EndListCommand()};
    runners[0].CurrentCommand = &runners[0].OwnList[1];
    RuntimeState.CurrentRunner = &runners[0];
    // A growing std::vector moves its elements only if their move constructor is noexcept, and
    // otherwise copies them. A copy would not take the published current runner along, so the
    // check on CurrentRunner depends on the move.
    runners.resize(50);  // moves the first runner
    EXPECT_EQ(runners[0].Children[0].Parent, &runners[0]);
    EXPECT_EQ(RuntimeState.CurrentRunner, &runners[0]);
    const Game_EventRunner copy = runners[0];
    EXPECT_EQ(copy.Children[0].Parent, &copy);
    EXPECT_EQ(copy.CurrentCommand, &copy.OwnList[1]);
    runners.clear();
    // Destroying the published runner clears CurrentRunner, so no dangling pointer is left behind.
    EXPECT_EQ(RuntimeState.CurrentRunner, nullptr);
}

// A runner with its own list, a child with a child of its own, a text input
// and fields away from their defaults.
std::unique_ptr<Game_EventRunner> TakenOverRunner() {
    auto runner = std::make_unique<Game_EventRunner>();
    runner->Line = 7;
    runner->EventId = 3;
    runner->WaitScroll = 1;
    runner->BranchStates[60] = 9;
    runner->LoopStack = {{1, 2}};
    runner->TextInputText = "typed";
    runner->TextInputHandle = 42;
    runner->List = Game_CommandListRef::Own();
    runner->OwnList = {EndListCommand(), EndListCommand(), EndListCommand()};
    // Set after the list is filled, since assigning OwnList may give it new storage.
    runner->CurrentCommand = &runner->OwnList[2];
    runner->Children.emplace_back();
    runner->Children[0].Children.emplace_back();
    runner->Children[0].Parent = runner.get();
    runner->Children[0].Children[0].Parent = &runner->Children[0];
    return runner;
}

// Every way of taking a runner over carries its fields; the current command
// is the same line of the new runner's own list; children and grandchildren
// name their new parents. A move also hands over the text input, the list
// and the published dispatching runner; a copy leaves its source as it was.
TEST_F(RunnerTest, CopiesAndMovesCarryTheFieldsAndFixUpThePointers) {
    using Take = void (*)(Game_EventRunner& source, std::optional<Game_EventRunner>& taken);
    // The flag tells which outcome to expect for the source: true for the two moves, false for the
    // two copies. The assignment forms first build an empty runner in the optional and then assign
    // over it.
    const std::tuple<const char*, bool, Take> ways[] = {
        {"copy", false, [](Game_EventRunner& source, std::optional<Game_EventRunner>& taken) { taken.emplace(source); }},
        {"copy assignment", false,
         [](Game_EventRunner& source, std::optional<Game_EventRunner>& taken) { taken.emplace() = source; }},
        {"move", true,
         [](Game_EventRunner& source, std::optional<Game_EventRunner>& taken) { taken.emplace(std::move(source)); }},
        {"move assignment", true,
         [](Game_EventRunner& source, std::optional<Game_EventRunner>& taken) { taken.emplace() = std::move(source); }},
    };
    for (const auto& [name, move, take] : ways) {
        std::unique_ptr<Game_EventRunner> source = TakenOverRunner();
        RuntimeState.CurrentRunner = source.get();
        std::optional<Game_EventRunner> taken;
        take(*source, taken);
        EXPECT_EQ(taken->Line, 7) << name;
        EXPECT_EQ(taken->EventId, 3) << name;
        EXPECT_EQ(taken->WaitScroll, 1) << name;
        EXPECT_EQ(taken->BranchStates[60], 9) << name;
        EXPECT_EQ(taken->LoopStack, (std::vector<Game_LoopEntry>{{1, 2}})) << name;
        EXPECT_EQ(taken->TextInputText, "typed") << name;
        EXPECT_EQ(taken->TextInputHandle, 42) << name;
        EXPECT_EQ(taken->List, Game_CommandListRef::Own()) << name;
        ASSERT_EQ(taken->OwnList.size(), 3u) << name;
        EXPECT_EQ(taken->CurrentCommand, &taken->OwnList[2]) << name;
        ASSERT_EQ(taken->Children.size(), 1u) << name;
        EXPECT_EQ(taken->Children[0].Parent, &*taken) << name;
        ASSERT_EQ(taken->Children[0].Children.size(), 1u) << name;
        EXPECT_EQ(taken->Children[0].Children[0].Parent, &taken->Children[0]) << name;
        if (move) {
            // After a move the source has no list, no current command and no text input, so handle
            // 42 is held by one runner and not by two.
            EXPECT_FALSE(source->List.IsSet()) << name;
            EXPECT_EQ(source->CurrentCommand, nullptr) << name;
            EXPECT_EQ(source->TextInputHandle, 0) << name;
            EXPECT_EQ(RuntimeState.CurrentRunner, &*taken) << name;
        } else {
            EXPECT_EQ(source->CurrentCommand, &source->OwnList[2]) << name;
            EXPECT_EQ(source->Children[0].Parent, source.get()) << name;
            EXPECT_EQ(source->TextInputHandle, 42) << name;
            EXPECT_EQ(RuntimeState.CurrentRunner, source.get()) << name;
        }
        RuntimeState.CurrentRunner = nullptr;
    }
    // A command of another list stays the command it was.
    Game_EventCommand outside = EndListCommand();
    Game_EventRunner runner;
    // The runner has a list of its own, yet its current command lies outside it, so the pointer
    // must be kept as it is and not turned into a position in the copy's list.
    runner.OwnList = {EndListCommand()};
    runner.CurrentCommand = &outside;
    const Game_EventRunner copy = runner;
    EXPECT_EQ(copy.CurrentCommand, &outside);
}

}  // namespace
