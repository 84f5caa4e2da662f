// The Direct3D 11 back end on the real device (under Wine: wined3d on
// llvmpipe): start-up on the library's window, graphs uploaded and read back,
// render-target graphs filled, the screen cleared and presented, and a
// release that leaves no object alive.
#include <gtest/gtest.h>

#include <string>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "Support/TestLog.h"
#include "TvBaseImage.h"
#include "TvD3D11.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

class D3D11WinTest : public ::testing::Test {
protected:
    GraphicsTest_Device device{GRAPHICS_API_D3D11};
    // The background a test sets outlives the library's end; the suites
    // after this one share the process under Wine.
    const SCREEN_SETTINGS keptBackground_ = GraphicsState.Screen;

    void SetUp() override {
        ASSERT_EQ(Graphics_SetHardwareRenderingFlag(1), 0);
        ASSERT_EQ(Graphics_AllowDirect3D11(1), 0);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
        ASSERT_EQ(GraphicsState.HardwareInUse, 1);
    }
    void TearDown() override {
        System_Terminate();
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
        MemImg_SetDefaultKind(0);
        Math_SetProjectionScreenSize(0, 0);
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        screen.BackgroundColorSet = keptBackground_.BackgroundColorSet;
        screen.BackgroundRed = keptBackground_.BackgroundRed;
        screen.BackgroundGreen = keptBackground_.BackgroundGreen;
        screen.BackgroundBlue = keptBackground_.BackgroundBlue;
    }
};

TEST_F(D3D11WinTest, GraphsUploadFillAndReadBackOnTheDevice) {
    BASEIMAGE image = {};
    ASSERT_EQ(BaseImage_CreateArgb8(37, 21, &image), 0);
    for (int y = 0; y < image.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch);
        for (int x = 0; x < image.Width; ++x) row[x] = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 12) << 8 | 0x5Au;
    }
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    ASSERT_NE(graph, -1);
    const int32_t rect[4] = {3, 2, 37, 21};
    BASEIMAGE locked = {};
    ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, graph, 0, 0, 0, 0), 0);
    int wrong = 0;
    for (int y = 0; y < locked.Height; ++y) {
        for (int x = 0; x < locked.Width; ++x) {
            const uint32_t want = uint32_t((x + 3) * 6) << 16 | uint32_t((y + 2) * 12) << 8 | 0x5Au;
            wrong += DeviceScene_LockedRgb(locked, x, y) != want ? 1 : 0;
        }
    }
    Graphics_UnlockScreenImage();
    EXPECT_EQ(wrong, 0);
    BaseImage_Release(&image);

    const int target = Graphics_Image_CreateDrawableScreen(16, 16, 1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(Graphics_Image_FillGraph(target, 10, 200, 30, 255, nullptr), 0);
    const int32_t all[4] = {0, 0, 16, 16};
    ASSERT_EQ(Graphics_LockScreenImage(all, &locked, target, 0, 0, 0, 0), 0);
    EXPECT_EQ(DeviceScene_LockedRgb(locked, 0, 0), 0x0AC81Eu);
    EXPECT_EQ(DeviceScene_LockedRgb(locked, 15, 15), 0x0AC81Eu);
    Graphics_UnlockScreenImage();
}

TEST_F(D3D11WinTest, ScreenClearsToTheBackgroundPresentsAndReleasesEverything) {
    TestLog log("d3d11-win-present");
    ASSERT_EQ(Graphics_SetBackgroundColor(40, 80, 120), 0);
    ASSERT_EQ(Graphics_D3D11_ClearDrawScreens(nullptr), 0);
    ASSERT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_NE(D3D11State.Main.SubTexture, nullptr);
    EXPECT_EQ(Graphics_D3D11_ReadPixel_PF(320, 240), 0xFF285078u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    System_Terminate();
    const std::string text = log.Text();
    EXPECT_NE(text.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos) << text;
    EXPECT_EQ(D3D11Api_DeviceExists(), 0);
}

}  // namespace
