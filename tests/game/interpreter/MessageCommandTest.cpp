// Messages, choices, debug texts, text conditions, erasing events, the end
// of the game and the move-route command.
#include "game/interpreter/InterpreterTestGame.h"
#include "interpreter/VariableCommands.h"

namespace {

// Runs short command lists through an event runner for a counted number of frames and checks what
// reached the fakes for messages, map and host, the system state and the variables. A list often
// puts a MessageAdd line behind the command under test as a marker: its variable stays 0 while the
// runner is held and turns 1 once it gets past. Where a command waits, the test ends the wait
// itself, with Messages.Close or Map.AdvanceRoutes, and then runs another frame to see the runner
// go on.
class MessageCommandTest : public InterpreterTestGame {
protected:
    void SetUp() override {
        InterpreterTestGame::SetUp();
        RegisterVariableCommandHandlers();
    }
};

// The indent places the marker inside or outside a case: MessageAdd(1, 2) gives "1: 121 2000002 1
// 0 256", which runs only when the 402 branch above it is taken.
std::string MessageAdd(int32_t indent, int32_t variable) {
    return std::to_string(indent) + ": 121 " + std::to_string(2000000 + variable) + " 1 0 256";
}

TEST_F(MessageCommandTest, MessageWaitsUntilItsWindowCloses) {
    LoadGame({{{"0: 101 | ", "0: 101 | V=\\v[0]", MessageAdd(0, 1), "0: -1"}}});
    SetVar(0, 6);
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 2);
    EXPECT_EQ(Messages.MessageText, " ");  // an empty message shows a space
    EXPECT_EQ(runner.WaitMessage, 1);
    // Closing only releases the wait; the runner moves on in the next frame, and in that same
    // frame it already opens the second message.
    Messages.Close();
    RunFrames(runner, 1);
    EXPECT_EQ(Messages.MessageText, "V=6");
    EXPECT_EQ(Var(1), 0);
    Messages.Close();
    RunFrames(runner, 1);
    EXPECT_EQ(Var(1), 1);
}

TEST_F(MessageCommandTest, MessageWithChoicesOpensBothAndCasesPickTheAnswer) {
    LoadGame({{{"0: 101 | Which?", "0: 102 50 | Red | Blue", "0: 402 2", MessageAdd(1, 2), "0: 402 3",
                MessageAdd(1, 3), "0: 499", "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    // One frame opens both windows: a message followed directly by choices does not hold the
    // runner on its own.
    RunFrames(runner, 1);
    EXPECT_EQ(Messages.MessageText, "Which?");
    EXPECT_EQ(Messages.ChoicesShown, 1);
    EXPECT_EQ(Messages.LastChoices.Options, (std::vector<std::string>{"Red", "Blue"}));
    EXPECT_EQ(Messages.LastChoices.Text, "Red\nBlue\n");
    EXPECT_EQ(Messages.LastChoices.OptionCount, 2);
    EXPECT_EQ(Messages.LastChoices.CancelValue, 1);
    EXPECT_EQ(Messages.Attach[1], 1);
    // The answer is the option's index from zero, and cases are numbered from 2, so 1 + 2 = 3
    // picks the branch "402 3".
    Messages.Close(1);  // the second option
    RunFrames(runner, 1);
    EXPECT_EQ(Var(2), 0);
    EXPECT_EQ(Var(3), 1);
}

TEST_F(MessageCommandTest, ChoicesThatAreAllEmptyTakeTheCancelCaseAtOnce) {
    // Cancel value 3 - 2 = 1: the case answering 3 runs.
    LoadGame({{{"0: 102 50 | | ", "0: 402 3", MessageAdd(1, 0), "0: 499", "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    // No Close is needed: with no window opened, the choice, its case and the end of the list all
    // fit into this one frame.
    RunFrames(runner, 1);
    EXPECT_EQ(Messages.ChoicesShown, 0);
    EXPECT_TRUE(Messages.ChoiceClosesByItself);
    EXPECT_EQ(Var(0), 1);
    EXPECT_FALSE(runner.List.IsSet());
}

TEST_F(MessageCommandTest, ChoicesKeepTheFirstTenTexts) {
    std::string line = "0: 102 12";
    for (int32_t i = 0; i < 12; ++i) line += " | o" + std::to_string(i);
    LoadGame({{{line, "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    // Twelve options, o0 to o11, go in. Only the number kept is checked here, not which ones.
    EXPECT_EQ(Messages.LastChoices.Options.size(), 10u);
}

TEST_F(MessageCommandTest, TextConditions) {
    struct Row {
        const char* Name;
        int32_t Operator;
        const char* Left;
        const char* Right;
        int32_t Expected;
    };
    const Row rows[] = {
        {"equal", 0, "abc", "abc", 1},           {"equal fails", 0, "abc", "ab", 0},
        {"not equal", 1, "abc", "ab", 1},        {"contains", 2, "xabcx", "abc", 1},
        {"contains fails", 2, "xabx", "abc", 0}, {"starts with", 3, "abc", "ab", 1},
        {"starts with empty", 3, "abc", "", 1},  {"starts with fails", 3, "abc", "bc", 0},
        {"unknown operator", 4, "abc", "abc", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The operator takes the top four bits and the variable the rest: "contains" is 2 *
        // 268435456 + 3000000 = 539870912. Shifting as unsigned keeps an operator of 8 or more
        // from overflowing a signed value.
        const uint32_t packed = (uint32_t(row.Operator) << 28) | 3000000u;
        LoadGame({{{"0: 112 1 " + std::to_string(int32_t(packed)) + " | " + row.Right, "0: 402 1", MessageAdd(1, 0),
                    "0: 499", "0: -1"}}});
        // The left side comes from this string variable, the right side from the command's own
        // text. It is set after LoadGame, which starts variables over: "equal fails" expects V0 to
        // be 0 although the row before left 1 there.
        WriteVariableString(3000000, row.Left);
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        RunFrames(runner, 1);
        EXPECT_EQ(Var(0), row.Expected);
    }
}

TEST_F(MessageCommandTest, DebugTextLogsWatchesAndShowsMessageBoxes) {
    std::vector<std::string> boxes;
    // The hook lambda captures nothing, so it cannot reach the local vector directly; a static
    // pointer is visible to it without a capture. It is assigned separately because a static's
    // initialiser runs only once.
    static std::vector<std::string>* shown = nullptr;
    shown = &boxes;
    FailureHooks.ShowMessageBox = [](const char* text, const char* caption) {
        shown->push_back(std::string(caption) + ":" + text);
    };
    Host.LogOpen = true;
    LoadGame({{{"0: 106 | MessageBox:hello", "0: 106 | ValWatch:ON=1600012", "0: 121 1600012 5 0 0",
                "0: 106 | ValWatch:OFF=1600012", "0: 121 1600012 6 0 0", "0: 106 | PictureWatch:ON=7",
                "0: 106 | a\nb", "0: 107", "0: 106 | after", "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Message:hello"});
    EXPECT_TRUE(VariableWatchSet.empty());
    EXPECT_EQ(PictureWatchSet, std::set<int32_t>{7});
    // 107 emptied what came before; only the last text is pending.
    EXPECT_EQ(Host.DebugText, "after -->[Common0/Line8]\r\n");
}

TEST_F(MessageCommandTest, WatchedWriteIsLoggedWithItsLocation) {
    Host.LogOpen = true;
    LoadGame({{{"0: 106 | ValWatch:ON=1600012", "0: 121 1600012 5 0 0", "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_NE(Host.DebugText.find("15000012"), std::string::npos) << Host.DebugText;
    // The watch set holds the resolved identifier, not the one typed: 1600012 becomes 15000012 for
    // common event 0. The set also outlives the next LoadGame, which is why the refused command
    // below must leave this same entry.
    EXPECT_EQ(VariableWatchSet, std::set<int32_t>{15000012});
    // A this-event identifier in a runner without an event is refused.
    LoadGame({{{"0: 106 | ValWatch:ON=1100001", "0: -1"}}});
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(VariableWatchSet, std::set<int32_t>{15000012});
}

TEST_F(MessageCommandTest, EraseEventCommands) {
    LoadGame({{{"0: -1"}}});
    Map.Events[3].Pages = {Commands({"0: 173 -1 5", MessageAdd(0, 0), "0: -1"})};
    Map.Events[4].Pages = {Commands({"0: -1"})};
    Map.Events[3].Started = true;
    // Erasing this event ends its list at once.
    Game_EventRunner main;
    StartEventRunner(main, 1);
    RunFrames(main, 1);
    EXPECT_EQ(Map.Events[3].EraseFrames, 5);
    EXPECT_EQ(Var(0), 0);
    EXPECT_FALSE(main.List.IsSet());
    // Erasing another event costs the rest of the frame.
    const std::vector<Game_EventCommand> other = Commands({"0: 173 4 -3", MessageAdd(0, 1), "0: -1"});
    Game_EventRunner runner;
    // Runs as event 3 but erases event 4, so the target is not the runner's own event. The list is
    // passed by address and therefore kept in a local that lives through both frames.
    StartRunnerJob(runner, Game_CommandListRef::Of(&other), 3, -1);
    RunFrames(runner, 1);
    // The command asked for -3 frames; a negative duration ends up as 0.
    EXPECT_EQ(Map.Events[4].EraseFrames, 0);
    EXPECT_EQ(Var(1), 0);
    RunFrames(runner, 1);
    EXPECT_EQ(Var(1), 1);
    // A common event cannot erase itself: an error, then the next command.
    LoadGame({{{"0: 173 -1 0", MessageAdd(0, 2), "0: -1"}}});
    StartOnCommon(runner, 0);
    RunFrames(runner, 2);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Var(2), 1);
}

TEST_F(MessageCommandTest, EndGameAndReturnToTitle) {
    LoadGame({{{"0: 175", MessageAdd(0, 0), "0: -1"}}, {{"0: 174", MessageAdd(0, 1), "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(RuntimeState.SceneState, SCENE_STATE_QUIT);
    EXPECT_EQ(Host.Shutdowns, 1);
    EXPECT_EQ(Var(0), 0);
    // The quit above left its own scene state behind, so play is restored before the second
    // command is tried.
    RuntimeState.SceneState = SCENE_STATE_PLAY;
    StartOnCommon(runner, 1);
    RunFrames(runner, 1);
    EXPECT_EQ(RuntimeState.SceneState, SCENE_STATE_RELOAD);
    EXPECT_EQ(Host.ReloadReason, 2);
    EXPECT_EQ(Var(1), 0);
}

TEST_F(MessageCommandTest, MoveRouteWaitsForItsCharacterAndResolvesThisEventArguments) {
    LoadGame({{{"0: -1"}}});
    // A route of two moves with the wait option (bit 2 of option byte 5).
    std::vector<Game_EventCommand> list = Commands({"0: 201 -1", MessageAdd(0, 0), "0: -1"});
    list[0].Route.resize(1);
    list[0].Route[0].Options[5] = 0x04;
    list[0].Route[0].Commands = {{1, {1100002}, ""}, {28, {1100002, 1100002}, ""}};
    Map.Events[6].Pages = {Commands({"0: -1"})};
    // Event self variables are numbered 1000000 + event * 10 + index, so 1000062 is event 6, index
    // 2. The route's 1100002 names the same variable through the running event.
    WriteVariableInt(1000062, 1100003);  // event 6's self variable 2 names its self variable 3
    WriteVariableInt(1000063, 44);
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 230;
    Game_EventRunner runner;
    StartRunnerJob(runner, Game_CommandListRef::Of(&list), 6, -1);
    RunFrames(runner, 1);
    ASSERT_EQ(Map.Routes.size(), 1u);
    const Game_MoveRoute& given = Map.Routes[0].second;
    EXPECT_EQ(given.Commands[0].Arguments, std::vector<int32_t>{1100003});
    // Arguments are resolved to different depths. Command 1 reads once, 1100002 to 1100003; the
    // second argument of command 28 reads on from there to 44, while its first stays an
    // identifier.
    EXPECT_EQ(given.Commands[1].Arguments, (std::vector<int32_t>{1100002, 44}));
    EXPECT_EQ(Var(0), 0);
    // The route has two moves, so the first advance must leave the runner waiting and only the
    // second lets the marker run.
    Map.AdvanceRoutes();
    RunFrames(runner, 1);
    EXPECT_EQ(Var(0), 0);
    Map.AdvanceRoutes();
    RunFrames(runner, 1);
    EXPECT_EQ(Var(0), 1);
}

TEST_F(MessageCommandTest, ReserveAndScreenCommands) {
    // 500001 names common event 1, which is why a second, empty event is loaded; the plain 5 in
    // the last 211 is a map event. 65556 is 65536 + 20, and its low part arrives as the option
    // value 20.
    LoadGame({{{"0: 211 500001", "0: 230", "0: 160 -1 65556", "0: 280 289 10", "0: 211 5 0", "0: -1"}},
              {{"0: -1"}}});
    Map.Events[5].Pages = {Commands({"0: -1"})};
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(RuntimeState.ReservedCommonEvent, 1);
    EXPECT_EQ(SystemState.LockOverride, 1);
    EXPECT_EQ(SystemState.TransitionImageNumber, -1);
    EXPECT_EQ(SystemState.TransitionOptionValue, 20);
    EXPECT_EQ(SystemState.TransitionFlag, 1);
    EXPECT_TRUE(Map.Events[5].Started);
}

}  // namespace
