// The message and choice commands and the windows as the game links them:
// the commands' texts and settings left in the run-time state, the waiting
// runner found again wherever it moved, never written once it is gone (the
// map it belonged to changed while its message waited), and the choice's
// indent checked against the runner's branch states.
#include "game/map/MapTestWorld.h"
#include "game/picture/FakeGraphics.h"
#include "message/MessageInbox.h"
#include "message/GameFonts.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "message/MessageWindow.h"
#include "message/WindowHooks.h"
#include "picture/RuntimeState.h"
#include "startup/GameLinks.h"
#include "startup/InputState.h"

namespace {

class MessageLinks : public MapTestWorld {
protected:
    void SetUp() override {
        InstallInterpreterLinks();
        InstallMessageLinks();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        GameInput = Game_InputState();
        SetUpFonts(TextResources);
    }
    void TearDown() override {
        TextResources = Game_TextResources();
        TextCodePage = 0;
        InstallIdleLinks();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        GameInput = Game_InputState();
        ActiveMap = Game_ActiveMap();
    }
    FakeGraphics fake_;
    static const char* MapWithOneEvent() { return "width 20\nheight 20\nevent 1\n  id 4\n  x 2\n  y 2\n  page 0\n"; }
};

TEST_F(MessageLinks, TheCommandsLeaveTheirTextsForTheWindows) {
    Game_InterpreterMessages& messages = InterpreterMessages;
    std::vector<Game_EventRunner> runners(1);
    EXPECT_FALSE(messages.WindowsBusy());
    messages.ShowMessage(runners[0], "Hello");
    const Game_RuntimeState& rt = RuntimeState;
    EXPECT_TRUE(messages.WindowsBusy());
    EXPECT_EQ(MessageInbox.PendingMessageText, "Hello");
    EXPECT_EQ(rt.MessageText, "Hello");
    EXPECT_EQ(MessageInbox.MessageWaiterKind, 1);
    Game_ChoiceSetup setup;
    setup.OptionCount = 2;
    setup.Options = {"a", "b"};
    setup.Text = "a\nb\n";
    setup.CancelValue = 1;
    setup.OptionFlags = 5;
    setup.Indent = 7;
    messages.ShowChoices(runners[0], setup);
    messages.SetChoiceAttach(0, 1);
    messages.SetMessageClosesByItself(true);
    messages.SetChoiceClosesByItself(true);
    EXPECT_EQ(MessageInbox.ChoiceText, "a\nb\n");
    EXPECT_EQ(rt.ChoiceItemTexts[1], "b");
    EXPECT_EQ(rt.ChoiceItemTexts[2], "");
    EXPECT_EQ(MessageInbox.ChoiceCount, 2);
    EXPECT_EQ(MessageInbox.ChoiceCancelItem, 1);
    EXPECT_EQ(MessageInbox.ChoiceFlags, 5);
    EXPECT_EQ(MessageInbox.ChoiceIndent, 7);
    EXPECT_TRUE(MessageInbox.MessageWithChoice);
    EXPECT_FALSE(MessageInbox.CloseMessageAfterChoice);
    EXPECT_TRUE(MessageInbox.CloseMessageRequest);
    EXPECT_TRUE(MessageInbox.CloseChoiceRequest);
    messages.ClearChoiceText();
    EXPECT_EQ(MessageInbox.ChoiceText, "");

    // The runner moves as its list grows: the reference follows it.
    runners[0].WaitMessage = 1;
    runners.resize(40);
    WindowHooks.ReleaseRunner(MessageInbox.ChoiceRunner, 7, 4);
    EXPECT_EQ(runners[0].BranchStates[7], 4);
    EXPECT_EQ(runners[0].WaitMessage, 0);
    // An indent outside the branch states answers nothing, and the runner
    // still goes on.
    runners[0].WaitMessage = 1;
    WindowHooks.ReleaseRunner(MessageInbox.ChoiceRunner, BRANCH_STATE_COUNT, 9);
    WindowHooks.ReleaseRunner(MessageInbox.ChoiceRunner, -2, 9);
    EXPECT_EQ(runners[0].WaitMessage, 0);
    // A copy is another runner; the one the copy replaced is gone.
    Game_EventRunner copy = runners[0];
    copy.WaitMessage = 1;
    runners[0] = Game_EventRunner();
    runners[0].WaitMessage = 1;
    WindowHooks.ReleaseRunner(MessageInbox.ChoiceRunner, 0, 5);
    EXPECT_EQ(copy.WaitMessage, 1);
    EXPECT_EQ(runners[0].WaitMessage, 1);
    EXPECT_EQ(runners[0].BranchStates[0], 0);
}

TEST_F(MessageLinks, TheMapChangesWhileAMessageWaits) {
    LoadMap(MapWithOneEvent());
    // The parallel runner of map event 4 shows a message and waits.
    Game_Event& event = EventById(4);
    event.Runners.resize(1);
    event.Runners[0].WaitMessage = 1;
    InterpreterMessages.ShowMessage(event.Runners[0], "Hi");
    Game_MessageWindow window;
    InitMessageWindow(window);
    UpdateMessageWindow(window);
    EXPECT_TRUE(window.active);

    // The player goes to another map: its event's runners are new ones, one
    // of them waiting on something else, maybe where the old one lay.
    LoadMap(MapWithOneEvent());
    Game_Event& next = EventById(4);
    next.Runners.resize(1);
    next.Runners[0].WaitMessage = 1;
    GameInput.ButtonPressed[BUTTON_CONFIRM] = 1;
    for (int32_t frame = 0; frame < 10 && window.active; ++frame) UpdateMessageWindow(window);
    EXPECT_FALSE(window.active);
    EXPECT_EQ(MessageInbox.PendingMessageText, "");
    EXPECT_EQ(next.Runners[0].WaitMessage, 1);
    DestroyMessageWindow(window);
}

}  // namespace
