/*
 * Compares the display table and desktop state the library gathers with what Win32 itself reports
 * for the same screen. The expected values are read at run time, so no screen size is fixed here.
 * The gathered information sits in the global GraphicsState, so the fixture releases it before and
 * after each test. The last test goes through the log and the kept window state instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/TestLog.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvSystem.h"
#include "TvWindow.h"
#include "Windows/TvWinAPI.h"

using namespace Tovix;

namespace {

class DisplayWinTest : public ::testing::Test {
protected:
    void SetUp() override { Graphics_ReleaseDisplayInfo(); }
    void TearDown() override { Graphics_ReleaseDisplayInfo(); }
};

// A null window gives the device context of the whole screen, which has to be released with the
// same null window.
int DesktopCaps(int index) {
    HDC dc = GetDC(nullptr);
    const int value = GetDeviceCaps(dc, index);
    ReleaseDC(nullptr, dc);
    return value;
}

TEST_F(DisplayWinTest, TableHoldsThePrimaryMonitorAsWin32SeesIt) {
    TestLog log("display-win");
    ASSERT_EQ(Graphics_EnsureDisplayInfo(), 0);
    const int count = Graphics_GetDisplayCount();
    ASSERT_GE(count, 1);
    // SM_CMONITORS counts only visible display monitors, so an invisible pseudo-monitor in the
    // table would break this.
    EXPECT_EQ(count, GetSystemMetrics(SM_CMONITORS));
    const DISPLAY_INFO& primary = GraphicsState.Screen.DisplayTable[GraphicsState.Screen.DefaultDisplayIndex];
    EXPECT_EQ(primary.Primary, 1);
    // Windows puts the primary monitor's upper left corner at the origin of the virtual desktop,
    // so Right and Bottom equal its width and height.
    EXPECT_EQ(primary.Left, 0);
    EXPECT_EQ(primary.Top, 0);
    EXPECT_EQ(primary.Right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(primary.Bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(primary.Width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(primary.Height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GE(primary.DesktopWidth, primary.Width);
    // BITSPIXEL is per plane, so 32 bits on 1 plane give 32.
    EXPECT_EQ(primary.ColorBits, DesktopCaps(BITSPIXEL) * DesktopCaps(PLANES));
    EXPECT_NE(primary.Monitor, nullptr);
    EXPECT_EQ(primary.Monitor, MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
    EXPECT_NE(primary.DeviceName[0], 0);
    if (primary.DpiX != 0) {
        EXPECT_EQ(primary.DpiX, DesktopCaps(LOGPIXELSX));
    }

    const int index = GraphicsState.Screen.DefaultDisplayIndex;
    const int modes = Graphics_GetDisplayModeCount(index);
    ASSERT_GE(modes, 1);
    for (int i = 0; i < modes; ++i) {
        DISPLAY_MODE mode;
        Graphics_GetDisplayModeEntry(&mode, i, index);
        EXPECT_GT(mode.ColorBits, 15) << i;
        EXPECT_GT(mode.Width, 0) << i;
        // Comparing with the earlier entries only covers each pair once. Modes differing just in
        // refresh rate, such as 60 and 75 Hz, count as different.
        for (int j = 0; j < i; ++j) {
            DISPLAY_MODE other;
            Graphics_GetDisplayModeEntry(&other, j, index);
            EXPECT_FALSE(other.Width == mode.Width && other.Height == mode.Height &&
                         other.ColorBits == mode.ColorBits && other.RefreshRate == mode.RefreshRate)
                << i << " repeats " << j;
        }
    }
    DISPLAY_MODE missing;
    // Valid entries end at modes - 1, so this is the first index past them, answered by a Width of
    // -1.
    EXPECT_EQ(Graphics_GetDisplayModeEntry(&missing, modes, index)->Width, -1);
    EXPECT_EQ(Graphics_SelectDisplay(count), -1);

    const std::string text = log.Text();
    EXPECT_NE(text.find("ディスプレイ情報のセットアップ開始"), std::string::npos) << text;
    EXPECT_NE(text.find("No.0  モニター名："), std::string::npos) << text;
    EXPECT_NE(text.find("ディスプレイ情報のセットアップ完了"), std::string::npos) << text;
}

TEST_F(DisplayWinTest, DesktopStateAgreesWithWin32) {
    int width, height, bits, refresh, left, top, physicalWidth, physicalHeight, dpiX, dpiY;
    ASSERT_EQ(Window_GetDesktopState(&width, &height, &bits, &refresh, &left, &top, &physicalWidth, &physicalHeight,
                                     &dpiX, &dpiY),
              0);
    EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(bits, DesktopCaps(BITSPIXEL) * DesktopCaps(PLANES));
    EXPECT_EQ(refresh, DesktopCaps(VREFRESH));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    // With display scaling the two widths can differ: a 1920 pixel screen at 150% may show a width
    // of 1280 but a DESKTOPHORZRES of 1920.
    EXPECT_EQ(physicalWidth, DesktopCaps(DESKTOPHORZRES) > 0 ? DesktopCaps(DESKTOPHORZRES) : width);
    EXPECT_EQ(physicalHeight, DesktopCaps(DESKTOPVERTRES) > 0 ? DesktopCaps(DESKTOPVERTRES) : height);
    int x = 0, y = 0;
    EXPECT_EQ(Window_GetMonitorDpi(&x, &y, -1), 0);
    EXPECT_EQ(x, dpiX);
    EXPECT_EQ(Window_GetMonitorDpi(&x, &y, Graphics_GetDisplayCount()), -1);

    // Full screen at the desktop's own mode shows the monitor's size.
    Graphics_SetFullScreenResolutionKind(0);
    Graphics_SelectFullScreenDisplayMode();
    EXPECT_EQ(GraphicsState.Screen.ChosenMode.Width, width);
    EXPECT_EQ(GraphicsState.Screen.ChosenMode.Height, height);
}

TEST_F(DisplayWinTest, SystemInformationNamesTheVersion) {
    TestLog log("display-win-version");
    // Starting from -1 makes the check on 260 prove that the call filled the code in.
    WindowState.Kept.SystemCode = -1;
    Window_LogSystemInfo();
    const std::string text = log.Text();
    const size_t at = text.find("ＯＳ  Windows");
    // Going on with npos would index outside the text below.
    ASSERT_NE(at, std::string::npos) << text;
    const char next = text[at + std::string("ＯＳ  Windows").size()];
    EXPECT_TRUE(next != ' ' && next != '\r' && next != '\n') << text;
    EXPECT_GE(WindowState.Kept.SystemCode, 260) << text;
}

}  // namespace
