// The window's activation in full screen, through the library's own start
// and message processing on software drawing: a game that loses the window
// gives the display back and leaves the screen, and takes its mode again on
// return; a full-screen start brings the window to the front.
#include <gtest/gtest.h>

#include "Headless/TvHeadless.h"
#include "Support/TestLog.h"
#include "TvGraphics.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

class WindowActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Headless_ResetGraphics();
        Headless_ClearWindowActions();
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(640, 480, 32, 0);
        // A game that runs in the background: the message processing then
        // returns while the window is inactive.
        Window_SetAlwaysRunFlag(1);
    }
    void TearDown() override {
        System_Terminate();
        Window_SetAlwaysRunFlag(0);
        Headless_ResetGraphics();
        Headless_ClearWindowActions();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetMainScreenSize(0, 0);
        GraphicsState.Screen.ColorBits = 0;
        Graphics_SetFullScreenResolutionKind(0);
        GraphicsState.Screen.CurrentFullScreenKind = 0;
        WindowState.Kept.WindowModeFlag = 1;
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
    }
    static void StartFullScreen(int kind) {
        WindowState.Kept.WindowModeFlag = 0;
        Graphics_SetFullScreenResolutionKind(kind);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(Graphics_GetFullScreenResolutionMode(), kind);
    }
    static void Activate(int active) {
        Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, uint32_t(active));
        ASSERT_EQ(System_PumpMessages(), 0);
        ASSERT_EQ(Window_GetActiveFlag(), active);
    }
    static bool IsDesktopMode(const DISPLAY_MODE& mode) { return mode.Width == -1 && mode.Height == -1; }
};

// It also says that the pointer is hidden; a window says nothing of it.
TEST_F(WindowActivationTest, AFullScreenStartComesToTheFrontAndAWindowedOneDoesNot) {
    {
        TestLog log("activation-full-screen-start");
        StartFullScreen(1);
        EXPECT_EQ(Headless_GetWindowActions().ForegroundTopmost, 1);
        EXPECT_EQ(log.Count("カーソルを不可視にしました"), 1u);
        System_Terminate();
    }
    TestLog log("activation-window-start");
    WindowState.Kept.WindowModeFlag = 1;
    Headless_ClearWindowActions();
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(Headless_GetWindowActions().Foreground, 0);
    EXPECT_EQ(log.Count("カーソルを不可視にしました"), 0u);
}

TEST_F(WindowActivationTest, SoftwareFullScreenGivesTheDisplayBackWhileInactive) {
    StartFullScreen(1);
    const DISPLAY_MODE game = Headless_GetDisplayMode();
    ASSERT_FALSE(IsDesktopMode(game)) << "the start set the game's mode";

    Activate(0);
    EXPECT_TRUE(IsDesktopMode(Headless_GetDisplayMode()));
    EXPECT_EQ(Headless_GetWindowActions().Minimised, 1);

    Activate(1);
    const DISPLAY_MODE back = Headless_GetDisplayMode();
    EXPECT_EQ(back.Width, game.Width);
    EXPECT_EQ(back.Height, game.Height);
    EXPECT_EQ(back.ColorBits, game.ColorBits);
    EXPECT_EQ(Headless_GetWindowActions().Minimised, 1);
    EXPECT_EQ(Graphics_FlipScreen(), 0);
}

// Full screen at the desktop's own mode changes no mode: it only leaves the
// topmost band while inactive.
TEST_F(WindowActivationTest, DesktopModeFullScreenOnlyLeavesTheTopmostBand) {
    StartFullScreen(0);
    Activate(0);
    EXPECT_EQ(Headless_GetWindowActions().Topmost, 0);
    EXPECT_EQ(Headless_GetWindowActions().Minimised, 0);
    EXPECT_TRUE(IsDesktopMode(Headless_GetDisplayMode()));
    Activate(1);
    EXPECT_EQ(Headless_GetWindowActions().Topmost, 1);
}

}  // namespace
