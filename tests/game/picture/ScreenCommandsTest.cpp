/*
 * Runs the handlers of commands 151 (tone and flash) and 162 (transition) directly and checks what
 * they store in the global SystemState and RuntimeState. Run builds a command from a list of
 * arguments and hands it to the handler through the runner. The handlers only store targets and
 * counters or take a capture; no frames are advanced here. Because the states are global, TearDown
 * frees the graphs first and then resets both.
 */
#include "picture/ScreenCommands.h"

#include <gtest/gtest.h>

#include "game/picture/FakeGraphics.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

namespace {

class ScreenCommandsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The handles have to be freed before RuntimeState is replaced below, since the new record
        // no longer knows them.
        for (Tovix::HANDLE_ID graph : {RuntimeState.TransitionScreenA, RuntimeState.TransitionScreenB,
                                       RuntimeState.TransitionImage, RuntimeState.TransitionBlendImageRunning}) {
            if (FakeGraphics::IsLive(graph)) GraphicsCalls.DeleteGraph(graph);
        }
        EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
    }
    uint8_t Run(uint8_t (*handler)(Game_EventRunner&), std::vector<int32_t> arguments) {
        command_.Arguments = std::move(arguments);
        // The runner only points at the command, so it is kept as a member that lives as long as
        // the runner does.
        runner_.CurrentCommand = &command_;
        return handler(runner_);
    }
    FakeGraphics graphics_;
    Game_EventRunner runner_;
    Game_EventCommand command_;
};

TEST_F(ScreenCommandsTest, ToneAndFlashChannels) {
    struct Case {
        int32_t Percent;
        int16_t Step;
    };
    // The step is (percent - 100) x 255 / 100, cut toward zero: 99 gives -2, 150 gives 127. There
    // is no cap at 255, as 255 percent gives 395. A length of 30 is stored as 31.
    for (const Case& c : {Case{0, -255}, Case{99, -2}, Case{100, 0}, Case{150, 127}, Case{200, 255}, Case{255, 395}}) {
        // The start of a change is taken from the current tone, so this 17 has to turn up in
        // ToneStart.
        SystemState.ToneCurrent[1] = 17;
        EXPECT_EQ(Run(RunScreenColorCommand, {151, c.Percent | c.Percent << 8 | c.Percent << 16, 30}), COMMAND_DONE);
        EXPECT_EQ(SystemState.ToneTarget[0], c.Step) << c.Percent;
        EXPECT_EQ(SystemState.ToneTarget[2], c.Step) << c.Percent;
        EXPECT_EQ(SystemState.ToneStart[1], 17);
        EXPECT_EQ(SystemState.ToneFramesLeft, 31);
        EXPECT_EQ(SystemState.ToneFrames, 31);
    }
    // The flash, from the three argument form.
    Run(RunScreenColorCommand, {151, 1 << 24, 9, 100, 150, 0});
    EXPECT_EQ(SystemState.FlashColor[0], 255);
    EXPECT_EQ(SystemState.FlashColor[1], 382);
    EXPECT_EQ(SystemState.FlashColor[2], 0);
    EXPECT_EQ(SystemState.FlashFramesLeft, 10);
    // Lengths beyond the counters.
    Run(RunScreenColorCommand, {151, 0, -5});
    EXPECT_EQ(SystemState.ToneFrames, 0);
    // The counters have 16 bits: a negative length becomes 0 and a too long one stops at 32767
    // instead of wrapping round to a negative count.
    Run(RunScreenColorCommand, {151, 0, 100000});
    EXPECT_EQ(SystemState.ToneFrames, 32767);
}

TEST_F(ScreenCommandsTest, TheTransitionCapturesOnceAndWaitsWhileOneRuns) {
    RecreateTransitionScreens(RuntimeState);
    RuntimeState.TransitionTicks = 12;
    EXPECT_EQ(Run(RunTransitionCommand, {162}), COMMAND_DONE);
    EXPECT_TRUE(RuntimeState.TransitionRunning());
    EXPECT_EQ(RuntimeState.TransitionTicksTotal, 12);
    EXPECT_EQ(RuntimeState.TransitionKindRunning, TRANSITION_KIND_FADE);
    // A second one waits while the first runs, and captures once when it
    // may start.
    FakeGraphics::Calls().clear();
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Run(RunTransitionCommand, {162}), COMMAND_NOT_DONE);
    RuntimeState.SetTransitionRunning(false);
    EXPECT_EQ(Run(RunTransitionCommand, {162}), COMMAND_DONE);
    int32_t captures = 0;
    // Searching from position 0 makes this a test for the start of the name. The count covers the
    // three waiting calls as well as the one that starts.
    for (const std::string& call : FakeGraphics::Calls()) captures += call.rfind("CopyDrawScreen", 0) == 0 ? 1 : 0;
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(RuntimeState.CaptureHeld, 0);
    // While a message is busy nothing is captured.
    RuntimeState.SetTransitionRunning(false);
    RuntimeState.BusyFlag = 1;
    FakeGraphics::Calls().clear();
    EXPECT_EQ(Run(RunTransitionCommand, {162}), COMMAND_DONE);
    EXPECT_TRUE(FakeGraphics::Calls().empty());
}

TEST_F(ScreenCommandsTest, HandlersAreInTheTable) {
    // The command table outlasts this test, so the former handlers are kept and put back. The
    // checks between are non-fatal, so the restore runs even when one fails.
    const EventCommandHandler before[2] = {FindCommandRow(151)->Handler, FindCommandRow(162)->Handler};
    RegisterScreenCommandHandlers();
    EXPECT_EQ(FindCommandRow(151)->Handler, RunScreenColorCommand);
    EXPECT_EQ(FindCommandRow(162)->Handler, RunTransitionCommand);
    SetEventCommandHandler(151, before[0]);
    SetEventCommandHandler(162, before[1]);
}

}  // namespace
