// The program around the interpreter as the game's installers fill it, run
// through the interpreter's own commands: the debug log (106, 107), the
// screen captures of the freeze and transition commands (177, 161), the
// reason of the title command (174), the frame time in the step guard's
// window, and the title, pump and wait of the pre-compiler.
#include <string>
#include <vector>

#include "TvChar.h"
#include "TvWindow.h"
#include "game/interpreter/InterpreterTestGame.h"
#include "picture/GraphicsCalls.h"
#include "startup/DebugLogWindow.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"

namespace {

// What the capture commands copied: the rectangle and the graph.
std::vector<std::vector<int32_t>> HostLinksCopies;
// The fake clock: reads stand still, waits are kept.
uint64_t HostLinksNowUs = 0;
std::vector<int32_t> HostLinksWaits;

class InterpreterHostLinks : public InterpreterTestGame {
protected:
    void SetUp() override {
        InterpreterTestGame::SetUp();
        InstallGameLinks();
        ClearDebugLogText();
        PendingDebugLogChanged = 0;
        HostLinksCopies.clear();
        HostLinksWaits.clear();
        GraphicsCalls.CopyDrawScreenRectToGraph = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                     Tovix::HANDLE_ID graph) {
            HostLinksCopies.push_back({x1, y1, x2, y2, graph});
            return 0;
        };
        GameClock = {[] { return int32_t(HostLinksNowUs / 1000); }, [] { return HostLinksNowUs; },
                     [](int32_t ms) { HostLinksWaits.push_back(ms); }};
    }
    void TearDown() override {
        GraphicsCalls = LibraryGraphicsCalls;
        GameClock = LibraryClock;
        DestroyDebugLogWindow();
        ClearDebugLogText();
        PendingDebugLogChanged = 0;
        FrameStampHistory[0] = 0;
        FrameStepLimit = FRAME_STEP_LIMIT;
        Tovix::WindowState.Kept.TitleSet = 0;
        Tovix::WindowState.Kept.Title[0] = 0;
        RuntimeState.TransitionScreenA = RuntimeState.TransitionScreenB = 0;
        ScreenWidth = screenWidth_;
        ScreenHeight = screenHeight_;
        InterpreterTestGame::TearDown();
    }
    const int32_t screenWidth_ = ScreenWidth, screenHeight_ = ScreenHeight;
    // One frame of a common event made of the lines.
    void RunCommon(const std::vector<std::string>& lines) {
        LoadGame({{lines}});
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        RunFrames(runner, 1);
        DestroyEventRunner(runner);
    }
};

TEST_F(InterpreterHostLinks, DebugTextGoesToTheOpenLogAndTheClearEmptiesIt) {
    // Closed: the text command logs nothing.
    RunCommon({"0: 106 | unseen", "0: -1"});
    EXPECT_EQ(PendingDebugLogText, "");
    CreateDebugLogWindow(nullptr);
    PendingDebugLogChanged = 0;
    RunCommon({"0: 106 | first", "0: 106 | second", "0: -1"});
    EXPECT_EQ(PendingDebugLogText, "first -->[Common0/Line0]\r\nsecond -->[Common0/Line1]\r\n");
    EXPECT_EQ(PendingDebugLogChanged, 1);
    PendingDebugLogChanged = 0;
    RunCommon({"0: 107", "0: 106 | after", "0: -1"});
    EXPECT_EQ(PendingDebugLogText, "after -->[Common0/Line1]\r\n");
    EXPECT_EQ(PendingDebugLogChanged, 1);
}

TEST_F(InterpreterHostLinks, FreezeAndTransitionCaptureTheWholeDrawScreen) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    RuntimeState.TransitionScreenA = 11;
    RuntimeState.TransitionScreenB = 12;
    RunCommon({"0: 177", "0: 161", "0: -1"});
    EXPECT_EQ(HostLinksCopies, (std::vector<std::vector<int32_t>>{{0, 0, 640, 480, 12}, {0, 0, 640, 480, 11}}));
    EXPECT_EQ(SystemState.FrameDrawFlag, 0);
    EXPECT_EQ(RuntimeState.CaptureHeld, 1);
    SystemState = Game_SystemState();
}

TEST_F(InterpreterHostLinks, TitleCommandKeepsItsReason) {
    RunCommon({"0: 174", "0: -1"});
    EXPECT_EQ(RuntimeState.SceneState, SCENE_STATE_RELOAD);
    EXPECT_EQ(RuntimeState.HotkeyValue, 2);
}

TEST_F(InterpreterHostLinks, StepLimitWindowNamesTheFrameTime) {
    FrameStepLimit = 1000;
    FrameStampHistory[0] = 5000000;
    HostLinksNowUs = 5000000 + 40000;  // 40 ms into the frame
    RunCommon({"0: 170", "1: 121 2000000 1 0 256", "0: 498", "0: -1"});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Line2,
              "One frame took 40 ms to process; please keep a frame's processing below 16 ms if possible");
}

TEST_F(InterpreterHostLinks, ValueWatchesRetitleTheWindowAndPauseThePrecompiler) {
    Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);  // as the game's start-up sets it
    TestPlayFlag = 1;
    LoadGame({{{"0: 106 | ValWatch:ON=2000000", "0: -1"}}});
    PrecompileCommonEvents();
    EXPECT_EQ(std::u16string(Tovix::WindowState.Kept.Title),
              u"* The ValWatch feature is used, so common event acceleration starts \"off\".");
    ASSERT_EQ(HostLinksWaits.size(), 1u);
    EXPECT_GT(HostLinksWaits[0], 0);
}

}  // namespace
