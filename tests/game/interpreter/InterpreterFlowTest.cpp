// The run loop and the dispatcher on small common events: branches, loops,
// label jumps, waits and lists that are not closed, each run through the
// ordinary handlers and again pre-compiled, with the same results.
#include "interpreter/VariableCommands.h"
#include "game/interpreter/InterpreterTestGame.h"

namespace {

class InterpFlowTest : public InterpreterTestGame {
protected:
    void SetUp() override {
        InterpreterTestGame::SetUp();
        RegisterVariableCommandHandlers();
    }
};

struct InterpFlowCase {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<int32_t> Variables;  // normal variables 0.. after the run
    int32_t Frames = 1;
    bool EndsIdle = true;
    // Lists outside the data model run differently once pre-compiled.
    bool OrdinaryOnly = false;
};

// V[n] += k.
std::string InterpAdd(int32_t indent, int32_t variable, int32_t amount) {
    return std::to_string(indent) + ": 121 " + std::to_string(2000000 + variable) + " " + std::to_string(amount) +
           " 0 256";
}

const std::vector<InterpFlowCase>& InterpFlowCases() {
    static const std::vector<InterpFlowCase> cases = {
        {"CountedLoopZeroSkipsItsBody", {"0: 179 0", InterpAdd(1, 0, 1), "0: 498", InterpAdd(0, 1, 1), "0: -1"}, {0, 1}},
        {"CountedLoopOnceRunsOnce", {"0: 179 1", InterpAdd(1, 0, 1), "0: 498", "0: -1"}, {1}},
        {"CountedLoopOfVariableCount",
         {"0: 121 2000002 4 0 0", "0: 179 2000002", InterpAdd(1, 0, 1), "0: 498", "0: -1"},
         {4, 0, 4}},
        {"NestedLoopsMultiply",
         {"0: 179 3", "1: 179 5", InterpAdd(2, 0, 1), "1: 498", InterpAdd(1, 1, 1), "0: 498", "0: -1"},
         {15, 3}},
        {"BreakLeavesTheEndlessLoop",
         {"0: 170", InterpAdd(1, 0, 1), "1: 111 1 2000000 7 18", "1: 401 1", "2: 171", "1: 499", "0: 498", "0: -1"},
         {7}},
        {"BackToLoopStartSkipsTheRest",
         {"0: 179 4", InterpAdd(1, 0, 1), "1: 176", InterpAdd(1, 1, 1), "0: 498", "0: -1"},
         {4, 0}},
        {"BackToLoopStartWithEmptyStackDoesNothing", {"0: 176", InterpAdd(0, 0, 1), "0: -1"}, {1}},
        {"SecondComparisonPicksSecondCase",
         {"0: 121 2000000 5 0 0", "0: 111 2 2000000 9 18 2000000 5 18", "0: 401 1", InterpAdd(1, 1, 1), "0: 401 2",
          InterpAdd(1, 2, 1), "0: 420 0", InterpAdd(1, 3, 1), "0: 499", "0: -1"},
         {5, 0, 1, 0}},
        {"NoComparisonPicksTheElseCase",
         {"0: 111 1 2000000 9 18", "0: 401 1", InterpAdd(1, 1, 1), "0: 420 0", InterpAdd(1, 2, 1), "0: 499", "0: -1"},
         {0, 0, 1}},
        {"AndComparisonAndVariableRight",
         {"0: 121 2000000 6 0 0", "0: 121 2000001 4 0 0", "0: 111 1 2000000 2000001 6", "0: 401 1",
          InterpAdd(1, 2, 1), "0: 499", "0: -1"},
         {6, 4, 1}},
        {"FiveCasesCompileAndRun",
         {"0: 121 2000000 4 0 0", "0: 111 4 2000000 1 18 2000000 2 18 2000000 3 18 2000000 4 18", "0: 401 1",
          InterpAdd(1, 1, 1), "0: 401 2", InterpAdd(1, 1, 2), "0: 401 3", InterpAdd(1, 1, 3), "0: 401 4",
          InterpAdd(1, 1, 4), "0: 420 0", InterpAdd(1, 1, 5), "0: 499", "0: -1"},
         {4, 4}},
        {"JumpBackOutOfTwoLoopsPopsBoth",
         {"0: 212 | top", InterpAdd(0, 2, 1), "0: 111 1 2000002 3 18", "0: 401 1", "1: -1", "0: 499", "0: 170",
          "1: 179 5", InterpAdd(2, 0, 1), "2: 213 | top", "1: 498", "0: 498", "0: -1"},
         {2, 0, 3}},
        {"JumpForwardIntoCountedLoopEndsAtItsEnd",
         {"0: 213 | inside", "0: 179 5", InterpAdd(1, 1, 1), "1: 212 | inside", InterpAdd(1, 0, 1), "0: 498",
          "0: -1"},
         {1, 0}},
        {"JumpToMissingLabelGoesOn", {"0: 213 | nowhere", InterpAdd(0, 0, 1), "0: -1"}, {1}},
        {"CaseWithoutBranchEndEndsTheList", {"0: 111 1 2000000 9 18", "0: 401 1", InterpAdd(1, 0, 1)}, {0}},
        {"LoopEndWithoutStartAtItsIndentEndsTheList",
         {"0: 179 3", InterpAdd(1, 0, 1), "2: 498", InterpAdd(0, 1, 1), "0: -1"},
         {1, 0},
         1,
         true,
         true},
        {"LoopEndWithEmptyLoopStackGoesOn", {InterpAdd(1, 0, 1), "1: 498", InterpAdd(0, 1, 1), "0: -1"}, {1, 1}},
        {"RunOfCommentsIsSkipped",
         {"0: 103 | a", "0: 103 | b", "0: 103 | c", InterpAdd(0, 0, 1), "0: 103 | d", "0: -1"},
         {1}},
        {"WaitEndsAfterItsTicks", {"0: 180 3", InterpAdd(0, 0, 1), "0: -1"}, {0}, 3, false},
        {"WaitResumesOnItsLastTick", {"0: 180 3", InterpAdd(0, 0, 1), "0: -1"}, {1}, 4},
        {"YieldReturnsToTheRunLoopWhichGoesOn", {InterpAdd(0, 0, 1), "0: 1002", InterpAdd(0, 0, 1), "0: -1"}, {2}},
        {"DivisionByEqualLiteralsStaysOrdinary", {"0: 121 2000000 9 0 0", "0: 121 2000000 3 3 5120", "0: -1"}, {9}},
        // Into a cell and out of one, each with a divisor of 0 (counted as 1).
        {"DatabaseModuloByZeroGivesZero",
         {"0: 250 0 1 0 80 0", "0: 250 0 1 0 4096 2000000", "0: 121 2000001 7 0 0", "0: 250 0 0 0 0 0",
          "0: 250 0 0 0 4176 2000001", "0: -1"},
         {0, 0}},
        // Each pass reads a cell it wrote the pass before, reads another
        // through an entry variable that changes, and lengthens the type
        // (which moves every entry; a read through a cell kept from before
        // would be a use after free).
        {"DatabaseWritesAreSeenByTheNextRead",
         {"0: 121 2000002 4 0 0", "0: 179 3", "1: 250 0 1 1 4096 2000000", "1: 121 2000001 2000001 2000000 0",
          "1: 250 0 1 1 16 5", "1: 250 0 2000002 0 0 7", InterpAdd(1, 2, 4), "1: 250 0 2000005 0 4112 2000003",
          "1: 121 2000005 1 2000005 4096", "0: 498", "0: -1"},
         {14, 27, 16, 5, 0, 1}},
    };
    return cases;
}

TEST_F(InterpFlowTest, ScriptsGiveTheSameVariablesOrdinaryAndPrecompiled) {
    for (const InterpFlowCase& row : InterpFlowCases()) {
        for (bool precompiled : {false, true}) {
            if (precompiled && row.OrdinaryOnly) continue;
            SCOPED_TRACE(std::string(row.Name) + (precompiled ? " (pre-compiled)" : ""));
            LoadGame({{row.Lines}});
            if (precompiled) PrecompileCommonEvents();
            Game_EventRunner runner;
            StartOnCommon(runner, 0);
            RunFrames(runner, row.Frames);
            for (size_t v = 0; v < row.Variables.size(); ++v) EXPECT_EQ(Var(int32_t(v)), row.Variables[v]) << "V" << v;
            EXPECT_EQ(!runner.List.IsSet(), row.EndsIdle);
            EXPECT_TRUE(Errors().empty());
        }
    }
}

TEST_F(InterpFlowTest, TableHoldsEveryCodeAndLaterCodesRunAsUnknown) {
    const int32_t codes[] = {-1,  101, 102, 103, 104, 105, 106, 107, 111, 112, 121, 122,  123,  124,  125,  126,  130,
                             140, 141, 150, 151, 160, 161, 162, 170, 171, 172, 173, 174,  175,  176,  177,  178,  179,
                             180, 201, 202, 210, 211, 212, 213, 220, 221, 222, 230, 231,  240,  241,  242,  250,  251,
                             252, 260, 270, 280, 281, 290, 300, 401, 402, 420, 421, 498,  499,  1000, 1001, 1002, 10001,
                             103000, 111000, 111006, 171000, 176000, 179000, 210000, 210041, 250100, 250101, 420000,
                             498000, 498001};
    for (int32_t code : codes) EXPECT_NE(FindCommandRow(code), nullptr) << code;
    EXPECT_EQ(FindCommandRow(999), nullptr);
    // The lookup finds each row itself, and nothing for codes between and
    // around them, whatever slot their hash falls on.
    size_t rowCount = 0;
    const Game_CommandRow* rows = CommandTableRows(&rowCount);
    for (size_t i = 0; i < rowCount; ++i) EXPECT_EQ(FindCommandRow(rows[i].Code), &rows[i]) << rows[i].Code;
    for (int32_t code : {INT32_MIN, -2, 0, 100, 108, 497, 500, 1003, 10000, 102999, 210003, 498002, 499000, INT32_MAX}) {
        bool listed = false;
        for (size_t i = 0; i < rowCount; ++i) listed = listed || rows[i].Code == code;
        EXPECT_EQ(FindCommandRow(code) != nullptr, listed) << code;
    }
    EXPECT_FALSE(SetEventCommandHandler(999, RunEndCommand));
    // Codes of later work and unknown codes go on to the next command.
    LoadGame({{{"0: 130 1 2 3", "0: 220 0", "0: 300 0", "0: 10001 0", "0: 999 5", InterpAdd(0, 0, 1), "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(Var(0), 1);
    EXPECT_FALSE(runner.List.IsSet());
}

TEST_F(InterpFlowTest, MissingArgumentsReadAsZeroAndMissingTextsAsEmpty) {
    Game_EventCommand command;
    command.Arguments = {111, 3};
    EXPECT_EQ(CommandArgument(command, 1), 3);
    EXPECT_EQ(CommandArgument(command, 2), 0);
    EXPECT_EQ(CommandArgument(command, 1000), 0);
    EXPECT_EQ(CommandText(command, 0), "");
    EXPECT_EQ(CommandText(command, 1), "");
    command.Texts = {"a"};
    EXPECT_EQ(CommandText(command, 1), "a");
    EXPECT_EQ(CommandJumpSlot(command, 5), 0);
    // A wait, a loop and a condition with no arguments at all.
    LoadGame({{{"0: 180", "0: 179", "1: 498", "0: 111", "0: 401", "0: 499", InterpAdd(0, 0, 1), "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(Var(0), 1);
}

TEST_F(InterpFlowTest, RunningOffEitherEndOfAListEndsIt) {
    // The readers end every stored list with an end command; lists made in
    // memory need not have one.
    LoadGame({{{"0: -1"}}});
    std::vector<Game_EventCommand> list(1);
    list[0].Arguments = {121, 2000000, 1, 0, 256};
    Game_EventRunner runner;
    InitEventRunner(runner);
    StartRunnerJob(runner, Game_CommandListRef::Of(&list), -1, -1);
    RunFrames(runner, 1);
    EXPECT_EQ(Var(0), 1);
    EXPECT_FALSE(runner.List.IsSet());
    EXPECT_EQ(runner.Line, 0);  // -1 after the end, then stepped
    // A jump slot before the first line.
    list[0].Arguments = {103000};
    list[0].JumpTargets = {-50};
    StartRunnerJob(runner, Game_CommandListRef::Of(&list), -1, -1);
    RunFrames(runner, 1);
    EXPECT_FALSE(runner.List.IsSet());
    // An empty list.
    list.clear();
    StartRunnerJob(runner, Game_CommandListRef::Of(&list), -1, -1);
    RunFrames(runner, 1);
    EXPECT_FALSE(runner.List.IsSet());
}

// A command keeps what it worked out on its first run (its row, its cells);
// nothing kept may outlive a change of the command or of the storage.
TEST_F(InterpFlowTest, CommandsChangedInPlaceOrMovedStorageRunAsWritten) {
    LoadGame({{{"0: -1"}}});
    std::vector<Game_EventCommand> list = Commands({"0: 121 2000000 1 0 256", "0: -1"});
    Game_EventRunner runner;
    InitEventRunner(runner);
    auto runOnce = [&] {
        StartRunnerJob(runner, Game_CommandListRef::Of(&list), 3, -1);
        RunFrames(runner, 1);
    };
    runOnce();
    EXPECT_EQ(Var(0), 1);
    // Another target, and then the bank's storage moved (a use of the old
    // cell would be a use after free).
    list[0].Arguments[1] = 2000001;
    runOnce();
    EXPECT_EQ(Var(1), 1);
    VariableStore.VariableBanks[0] = std::vector<int32_t>(VariableStore.VariableBanks[0]);
    runOnce();
    EXPECT_EQ(Var(1), 2);
    EXPECT_EQ(Var(0), 1);
    // Another code at the same place.
    list[0].Arguments = {103};
    runOnce();
    EXPECT_EQ(Var(1), 2);
}

// The forms a loop is made of run in place when no tracer is installed:
// they count their steps and stop at the step limit exactly as the handlers
// a tracer sees do, pre-compiled or not, frame after frame.
TEST_F(InterpFlowTest, FormsRunInPlaceStopAtTheStepLimitAsTracedStepsDo) {
    const std::vector<std::string> lines = {"0: 179 30", InterpAdd(1, 0, 1), "1: 250 0 1 1 4112 2000002", "0: 498",
                                            "0: 170", InterpAdd(1, 1, 1), "1: 111 1 2000001 40 18", "1: 401 1",
                                            "2: 171", "1: 499", "0: 498", "0: -1"};
    auto run = [&](bool precompiled, bool traced, int32_t limit) {
        Errors().clear();
        LoadGame({{lines}});
        if (precompiled) PrecompileCommonEvents();
        const std::vector<Game_EventCommand> page = Commands(lines);
        if (traced) RecordSteps();
        // Each frame stops at the limit, and the frame after shows the
        // step-limit window and waits.
        FrameStepLimit = limit;
        Game_EventRunner runner;
        InitEventRunner(runner);
        if (precompiled)
            StartRunnerJob(runner, Game_CommandListRef::Common(0), -1, 0);
        else
            StartRunnerJob(runner, Game_CommandListRef::Of(&page), 3, -1);
        std::vector<std::string> frames;
        for (int32_t frame = 0; frame < 400; ++frame) {
            RunFrames(runner, 1);
            frames.push_back(std::to_string(runner.Line) + " " + std::to_string(RuntimeState.FrameStepCount) + " " +
                             std::to_string(runner.LoopStack.size()) + " " + std::to_string(Var(0)) + " " +
                             std::to_string(Var(1)) + " " + std::to_string(Var(2)) + " " +
                             std::to_string(Errors().size()) + " at " + std::to_string(CurrentLine));
        }
        FrameStepLimit = FRAME_STEP_LIMIT;
        InterpreterHost.StepTrace = IdleInterpreterHost.StepTrace;
        EXPECT_FALSE(runner.List.IsSet());
        return frames;
    };
    // Limits that stop a frame at different places of a run of in-place steps.
    for (int32_t limit : {7, 20, 23})
        for (bool precompiled : {false, true}) {
            SCOPED_TRACE(std::string(precompiled ? "pre-compiled" : "ordinary") + ", limit " + std::to_string(limit));
            EXPECT_EQ(run(precompiled, false, limit), run(precompiled, true, limit));
            EXPECT_EQ(Var(0), 30);
            EXPECT_EQ(Var(2), 30 * 4);
        }
}

// Commands that run on what they kept (in place, without their handlers)
// still log a watched target on every pass: an addition and a text append.
TEST_F(InterpFlowTest, WatchedTargetsOfKeptCommandsAreLoggedEveryPass) {
    struct Case {
        std::string Watch, Body, Entry;
    };
    const Case cases[] = {
        {"2000000", InterpAdd(1, 0, 1), "2000000=2"},
        {"3000000", "1: 122 3000000 256 0 | ab", "3000000=abab"},
    };
    Host.LogOpen = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        Host.DebugText.clear();
        LoadGame({{{"0: 106 | ValWatch:ON=" + c.Watch, "0: 179 2", c.Body, "0: 498", "0: -1"}}});
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        RunFrames(runner, 1);
        EXPECT_NE(Host.DebugText.find(c.Entry), std::string::npos) << Host.DebugText;
    }
}

// A read that runs on the cells it kept still logs a watched target.
TEST_F(InterpFlowTest, WatchedDatabaseReadsAreLoggedEveryPass) {
    Host.LogOpen = true;
    LoadGame({{{"0: 106 | ValWatch:ON=2000000", "0: 179 2", "1: 250 0 1 1 4096 2000000", "0: 498", "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(Var(0), 4);
    size_t entries = 0;
    const std::string entry = "2000000=4";
    for (size_t at = Host.DebugText.find(entry); at != std::string::npos; at = Host.DebugText.find(entry, at + 1)) ++entries;
    EXPECT_EQ(entries, 2u) << Host.DebugText;
}

TEST_F(InterpFlowTest, EndlessLoopInAMapEventEndsAfterItsPasses) {
    // Counting 2,000,000,000 passes is too slow to run; the pass count is
    // checked on the loop stack instead.
    LoadGame({{{"0: -1"}}});
    const std::vector<Game_EventCommand> list = Commands({"0: 170", InterpAdd(1, 0, 1), "1: 180 1", "0: 498", "0: -1"});
    Game_EventRunner runner;
    InitEventRunner(runner);
    StartRunnerJob(runner, Game_CommandListRef::Of(&list), 3, -1);
    RunFrames(runner, 2);
    ASSERT_EQ(runner.LoopStack.size(), 1u);
    EXPECT_EQ(runner.LoopStack[0].Remaining, 2000000000 - 1);
    runner.LoopStack[0].Remaining = 0;
    RunFrames(runner, 2);
    EXPECT_FALSE(runner.List.IsSet());
}

}  // namespace

namespace {

TEST_F(InterpFlowTest, DatabaseCellsNoIdentifierReachesAreRefusedOnBothPaths) {
    std::vector<size_t> errors;
    for (bool precompiled : {false, true}) {
        Errors().clear();
        // Entry 10000 of type 0, and type 100 (made like type 0): neither
        // has a cell identifier, so neither is read.
        LoadGame({{{"0: 121 2000000 5 0 0", "0: 250 0 10000 0 4096 2000000", "0: 250 100 0 0 4096 2000000", "0: -1"}}});
        ChangeableDatabase.tables.resize(101, ChangeableDatabase.tables[0]);
        ChangeableDatabase.types.resize(101, ChangeableDatabase.types[0]);
        if (precompiled) {
            PrecompileCommonEvents();
            EXPECT_EQ(CommandCode(CommonEventList[0].Commands[1]), 250101);
            EXPECT_EQ(CommandCode(CommonEventList[0].Commands[2]), 250);
        }
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        RunFrames(runner, 1);
        EXPECT_EQ(Var(0), 5);
        errors.push_back(Errors().size());
    }
    EXPECT_GT(errors[0], 0u);
    EXPECT_EQ(errors[0], errors[1]);
}

}  // namespace
