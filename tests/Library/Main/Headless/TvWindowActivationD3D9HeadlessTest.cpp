// The window's activation handler over the recording Direct3D 9 device
// through the front end: a device lost while the window was away is made
// again when it comes back; exclusive full screen gives the device and the
// display back while inactive; full screen at the desktop's mode with no way
// to bring the graphs back ends the program.
#include <gtest/gtest.h>

#include "Headless/TvHeadless.h"
#include "Library/Main/D3D9BackEndFixture.h"
#include "Support/TestLog.h"
#include "TvD3D9Table.h"
#include "TvPlatform.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int SYSTEM_CODE_WINDOWS_10 = 268;  // as the start logs it on Windows 10

class D3D9Activation : public ::testing::Test {
protected:
    void SetUp() override {
        Headless_ClearWindowActions();
        kept_ = WindowState;
        // The back end's own table: the activation reaches its entries.
        backend_.Table = Graphics_D3D9_MakeBackendTable();
        noD3D11_.Table = GRAPHICS_BACKEND{};
        GraphicsTest_StartHardware(320, 240, GRAPHICS_API_D3D9);
        // A window for the window's actions to reach.
        WindowState.MainWindow = &window_;
        WindowState.Kept.SystemCode = SYSTEM_CODE_WINDOWS_10;
        WindowState.Active = 1;
        WindowState.BeingCreated = 0;
        Window_SetAlwaysRunFlag(1);
    }
    void TearDown() override {
        D3D9FrontEnd_ShutDown();
        GraphicsState.Screen.CurrentFullScreenKind = GraphicsState.Screen.FullScreenResolutionKind = 0;
        Graphics_SetGraphRestoreFunction(nullptr);
        WindowState = kept_;
        // The close the refusal posted would end a later suite's window.
        WindowPlatform_DestroyRemains();
        Headless_ClearWindowActions();
        Headless_ResetGraphics();
    }
    static void GoFullScreen(int kind) {
        WindowState.Kept.WindowModeFlag = 0;
        GraphicsState.Screen.CurrentFullScreenKind = GraphicsState.Screen.FullScreenResolutionKind = kind;
    }

    WINDOW_STATE kept_{};
    int window_ = 0;
    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{GRAPHICS_API_D3D11};
};

// A lock screen or an elevation prompt loses the device of a window; every
// present fails until the window's activation makes the device again.
TEST_F(D3D9Activation, AWindowsLostDeviceIsMadeAgainOnActivation) {
    D3D9_DEVICE* const lost = D3D9Objects.Device;
    fake_.Lost = true;
    fake_.PresentResult = int32_t(0x88760868u);
    EXPECT_EQ(Graphics_D3D9_PresentScreen(), -1);
    EXPECT_EQ(Window_ProcessActivation(0), 0);
    EXPECT_EQ(D3D9Objects.Device, lost) << "nothing is rebuilt while inactive";
    // Back at the desktop the device can be reset; it still says it is lost.
    fake_.PresentResult = 0;
    EXPECT_EQ(Window_ProcessActivation(1), 0);
    fake_.Lost = false;
    ASSERT_NE(D3D9Objects.Device, nullptr);
    EXPECT_NE(D3D9Objects.Device, lost);
    EXPECT_EQ(Graphics_D3D9_PresentScreen(), 0);
}

// The device may not be had yet when the window comes back (the desktop
// still switching): the restore fails and leaves no device. The next
// activation tries again, at the game's screen size; before, no later one
// did and every present failed.
TEST_F(D3D9Activation, ARestoreThatFailedIsTriedAgainOnTheNextActivation) {
    TestLog log("d3d9-activation-restore-retried");
    fake_.Lost = true;
    EXPECT_EQ(Window_ProcessActivation(0), 0);
    fake_.HasEx = false;
    fake_.PlainFailures = 1 << 20;  // every attempt and fall-back
    EXPECT_EQ(Window_ProcessActivation(1), 0);
    EXPECT_EQ(D3D9Objects.Device, nullptr);
    EXPECT_EQ(log.Count("Direct3D 9 の再起動に失敗しました"), 1u);
    // The creation's fall-back sizes tried on the way are not the game's.
    EXPECT_EQ(GraphicsState.Screen.Width, 320);
    EXPECT_EQ(GraphicsState.Screen.Height, 240);
    EXPECT_EQ(Graphics_D3D9_PresentScreen(), -1);
    fake_.Lost = false;
    fake_.PlainFailures = 0;
    EXPECT_EQ(Window_ProcessActivation(0), 0);
    EXPECT_EQ(Window_ProcessActivation(1), 0);
    ASSERT_NE(D3D9Objects.Device, nullptr);
    EXPECT_EQ(Graphics_D3D9_PresentScreen(), 0);
}

// An active window's device that is not lost is left alone.
TEST_F(D3D9Activation, AWorkingDeviceIsKept) {
    D3D9_DEVICE* const device = D3D9Objects.Device;
    EXPECT_EQ(Window_ProcessActivation(0), 0);
    EXPECT_EQ(Window_ProcessActivation(1), 0);
    EXPECT_EQ(D3D9Objects.Device, device);
}

TEST_F(D3D9Activation, ExclusiveFullScreenGivesTheDeviceAndTheDisplayBackWhileInactive) {
    GoFullScreen(1);
    EXPECT_EQ(Window_ProcessActivation(0), 0);
    EXPECT_EQ(D3D9Objects.Device, nullptr);
    const DISPLAY_MODE mode = Headless_GetDisplayMode();
    EXPECT_EQ(mode.Width, -1) << "the desktop's own mode";
    EXPECT_EQ(Headless_GetWindowActions().Minimised, 1);

    fake_.Calls.clear();
    EXPECT_EQ(Window_ProcessActivation(1), 0);
    ASSERT_NE(D3D9Objects.Device, nullptr);
    bool exclusive = false;
    for (const std::string& call : fake_.Calls)
        if (call.rfind("CreateDevice", 0) == 0 && call.find("windowed 0") != std::string::npos) exclusive = true;
    EXPECT_TRUE(exclusive) << "made again in the game's full-screen mode";
    EXPECT_EQ(Graphics_D3D9_PresentScreen(), 0);
}

// Without a restore function the graphs cannot come back: the program is
// told to close, once however often the window is left.
TEST_F(D3D9Activation, DesktopModeFullScreenWithoutARestoreFunctionClosesOnce) {
    TestLog log("d3d9-activation-no-restore");
    GoFullScreen(0);
    // As an exclusive start before it left them: composition switched off.
    WindowState.Kept.CompositionOff = 1;
    GraphicsState.RestoreFunction = nullptr;
    ASSERT_EQ(Graphics_HasGraphRestoreCallback(), 0);
    EXPECT_EQ(Window_ProcessActivation(0), -1);
    EXPECT_EQ(WindowState.ClosePosted, 1);
    EXPECT_EQ(WindowState.InActivation, 0);
    EXPECT_EQ(Headless_GetWindowActions().Composition, 1);
    WindowState.Active = 1;
    EXPECT_EQ(Window_ProcessActivation(0), -1);
    EXPECT_EQ(log.Count("復元関数が登録されていないため終了します"), 2u);
    EXPECT_EQ(WindowState.ClosePosted, 1);

    // With the default reloader registered the window only leaves the top.
    Graphics_SetGraphRestoreFunction(nullptr);
    WindowState.ClosePosted = 0;
    WindowState.Active = 1;
    EXPECT_EQ(Window_ProcessActivation(0), 0);
    EXPECT_EQ(WindowState.ClosePosted, 0);
    EXPECT_EQ(Headless_GetWindowActions().Topmost, 0);
}

}  // namespace
