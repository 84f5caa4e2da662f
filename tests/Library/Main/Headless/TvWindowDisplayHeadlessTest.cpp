/*
 * Checks how the library picks a monitor, sizes and places its window, answers paint requests and
 * reacts to a change of colour depth, all against two simulated monitors. The fixture installs the
 * monitors and puts shared state back afterwards, because the tests set and read the globals
 * GraphicsState, WindowState and LibraryState directly. Monitor and mode settings come before
 * System_Initialize, which turns them into a window and its rectangle; a test that needs a second
 * start ends the first with System_Terminate. Several tests also search the log, so the Japanese
 * messages are part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "Support/TestLog.h"
#include "TvGraphics.h"
#include "TvFont.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvSystem.h"
#include "TvThread.h"
#include "TvTimer.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

// The primary 1920 x 1080 monitor at 96 DPI and a 1280 x 1024 one at 144 DPI
// left of it, reaching 200 pixels higher.
std::vector<HEADLESS_MONITOR> TwoMonitors() {
    // The two zeros stand where the other monitor gives its physical size; the desktop state then
    // reports the rectangle's own 1920 x 1080 as the physical size.
    HEADLESS_MONITOR primary{1, {0, 0, 1920, 1080}, 0, 0, 32, 60, 96, 96, u"\\\\.\\DISPLAY1",
                             {{640, 480, 32, 60}, {1920, 1080, 32, 60}}};
    // The physical size is twice the rectangle's 1280 x 1024, so a test can tell which of the two
    // a result was taken from. Of the five modes three remain in the table: 640 x 480 and 1280 x
    // 960 at 16 bits, and 1280 x 1024 at 32.
    HEADLESS_MONITOR secondary{0, {-1280, -200, 0, 824}, 2560, 2048, 32, 75, 144, 144, u"\\\\.\\DISPLAY2",
                               {{640, 480, 8, 60},
                                {640, 480, 16, 75},
                                {640, 480, 16, 75},
                                {1280, 960, 16, 75},
                                {1280, 1024, 32, 75}}};
    // The secondary goes first, so index 0 is the secondary and index 1 the primary. The index
    // checks below rest on this order, which also shows that the default monitor is found by its
    // primary flag and not by its place.
    return {secondary, primary};
}

class WindowDisplayTest : public ::testing::Test {
protected:
    // Each test starts from no monitor chosen and no window size set, as a
    // fresh process does: an earlier suite's game set both.
    void SetUp() override {
        Headless_SetMonitors(TwoMonitors());  // no table until first need
        // Copied whole, since the tests change the chosen monitor, the screen mode and the
        // full-screen kind, all of which would otherwise reach the next suite.
        savedScreen_ = GraphicsState.Screen;
        GraphicsState.Screen.DisplayChosen = GraphicsState.Screen.ChosenDisplayIndex = 0;
        ResetWindowSettings();
    }
    // The library is ended first, while the test's monitors and settings still stand; the saved
    // screen settings go back only after the monitors have been replaced. It also runs after tests
    // that never started the library.
    void TearDown() override {
        System_Terminate();
        Headless_SetDisplayTableFails(false);
        Headless_SetMonitors({});
        GraphicsState.Screen = savedScreen_;
        GraphicsState.NoHardwareRequest = 0;
        GraphicsState.RestoreFunction = nullptr;
        ResetWindowSettings();
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
    }
    // Used before and after each test. The rates must be unset for the DPI test, which expects the
    // window's size to come from the monitor's DPI alone.
    static void ResetWindowSettings() {
        WindowState.Kept.WindowModeFlag = 1;
        WindowState.Kept.ExtendRateX = WindowState.Kept.ExtendRateY = 0.0;
        WindowState.Kept.RatesSet = 0;
    }
    SCREEN_SETTINGS savedScreen_;
};

TEST_F(WindowDisplayTest, TableListsTheMonitorsAndTheirDistinctModes) {
    // Asking for the count builds the table, so this has to come before the direct read of
    // DisplayTable on the next line.
    ASSERT_EQ(Graphics_GetDisplayCount(), 2);
    const DISPLAY_INFO& secondary = GraphicsState.Screen.DisplayTable[0];
    EXPECT_EQ(GraphicsState.Screen.DefaultDisplayIndex, 1);
    EXPECT_EQ(std::u16string(secondary.DeviceName), u"\\\\.\\DISPLAY2");
    EXPECT_EQ(secondary.DesktopWidth, 2560);
    ASSERT_EQ(Graphics_GetDisplayModeCount(0), 3);  // the 8-bit mode and the repeat dropped
    DISPLAY_MODE mode;
    // Arguments are the mode's index, then the monitor's. Modes count from 0, so 2 is the last of
    // the three.
    Graphics_GetDisplayModeEntry(&mode, 2, 0);
    EXPECT_EQ(mode.Width, 1280);
    EXPECT_EQ(mode.Height, 1024);
    Graphics_GetDisplayModeEntry(&mode, 3, 0);  // the mode count itself
    EXPECT_EQ(mode.Width, -1);
    EXPECT_EQ(mode.RefreshRate, -1);
    // A monitor that does not exist gives the same -1 fields as a mode that does not exist. The
    // result is read through the returned pointer here.
    EXPECT_EQ(Graphics_GetDisplayModeEntry(&mode, 0, 2)->Height, -1);
    EXPECT_EQ(Graphics_GetDisplayModeCount(2), -1);
    EXPECT_EQ(Graphics_GetDisplayModeCount(-1), -1);
}

// An index past the end is refused and leaves the choice alone; -1 means the monitor under the
// cursor. The secondary spans x -1280 to 0 and y -200 to 824, so (-5, 700) lies on it, while (-5,
// 900) lies on neither monitor and the earlier choice of 1 stays.
TEST_F(WindowDisplayTest, SelectingAMonitorByIndexOrByTheCursor) {
    EXPECT_EQ(Graphics_SelectDisplay(5), -1);
    EXPECT_EQ(Graphics_SelectDisplay(2), -1);
    EXPECT_EQ(GraphicsState.Screen.DisplayChosen, 0);
    Headless_SetCursorPos(-5, 700);
    EXPECT_EQ(Graphics_SelectDisplay(-1), 0);
    EXPECT_EQ(GraphicsState.Screen.ChosenDisplayIndex, 0);
    Headless_SetCursorPos(100, 100);
    EXPECT_EQ(Graphics_SelectDisplay(-1), 0);
    EXPECT_EQ(GraphicsState.Screen.ChosenDisplayIndex, 1);
    Headless_SetCursorPos(-5, 900);  // below the secondary, left of the primary
    EXPECT_EQ(Graphics_SelectDisplay(-1), -1);
    EXPECT_EQ(GraphicsState.Screen.ChosenDisplayIndex, 1);
}

TEST_F(WindowDisplayTest, DesktopStateAndDpiOfTheChosenMonitor) {
    int values[10];
    // Nothing is chosen yet, so the default monitor, the primary, answers. The order is width,
    // height, colour bits, refresh rate, left, top, physical width and height, then both DPI
    // values.
    Window_GetDesktopState(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                           &values[7], &values[8], &values[9]);
    EXPECT_EQ(std::vector<int>(values, values + 10), (std::vector<int>{1920, 1080, 32, 60, 0, 0, 1920, 1080, 96, 96}));
    ASSERT_EQ(Graphics_SelectDisplay(0), 0);
    Window_GetDesktopState(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                           &values[7], &values[8], &values[9]);
    EXPECT_EQ(std::vector<int>(values, values + 10),
              (std::vector<int>{1280, 1024, 32, 75, -1280, -200, 2560, 2048, 144, 144}));
    // Every output is optional: the call only has to return with nothing to write to.
    Window_GetDesktopState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    int dpiX = 0, dpiY = 0;
    // Here -1 means the chosen monitor, index 0 at 144 DPI, not the one under the cursor as in
    // Graphics_SelectDisplay.
    EXPECT_EQ(Window_GetMonitorDpi(&dpiX, &dpiY, -1), 0);
    EXPECT_EQ(dpiX, 144);
    EXPECT_EQ(Window_GetMonitorDpi(&dpiX, &dpiY, 1), 0);
    EXPECT_EQ(dpiY, 96);
    EXPECT_EQ(Window_GetMonitorDpi(&dpiX, &dpiY, 2), -1);
}

TEST_F(WindowDisplayTest, WithoutATableTheDesktopMetricsAnswer) {
    TestLog log("display-table-fails");
    // Has to be set before the first call that needs the table, since the table is built on
    // demand.
    Headless_SetDisplayTableFails(true);
    EXPECT_EQ(Graphics_GetDisplayCount(), -1);
    EXPECT_EQ(Graphics_SelectDisplay(0), -1);
    // left starts at -1 so that the 0 expected below proves it was written.
    int width = 0, height = 0, left = -1, physicalWidth = 0;
    Window_GetDesktopState(&width, &height, nullptr, nullptr, &left, nullptr, &physicalWidth, nullptr, nullptr,
                           nullptr);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(physicalWidth, 1920);
    int dpiX = 0, dpiY = 0;
    // Without a table index 0 still answers, with 96 DPI, and index 1 fails although two monitors
    // are installed.
    EXPECT_EQ(Window_GetMonitorDpi(&dpiX, &dpiY, 0), 0);
    EXPECT_EQ(dpiX, 96);
    EXPECT_EQ(Window_GetMonitorDpi(&dpiX, &dpiY, 1), -1);
    // Full screen at the desktop's mode still knows its size; the other kinds do not.
    Graphics_SetFullScreenResolutionKind(0);
    Graphics_SelectFullScreenDisplayMode();
    EXPECT_EQ(GraphicsState.Screen.ChosenMode.Width, 1920);
    Graphics_SetFullScreenResolutionKind(2);
    Graphics_SelectFullScreenDisplayMode();
    EXPECT_EQ(GraphicsState.Screen.ChosenMode.Width, -1);
    EXPECT_NE(log.Text().find("[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました"), std::string::npos);
}

TEST_F(WindowDisplayTest, WindowOpensCentredOnTheChosenMonitorAndScaledByItsDpi) {
    ASSERT_EQ(Graphics_SelectDisplay(0), 0);
    ASSERT_EQ(System_Initialize(), 0);
    const WINDOW_RECT client = WindowState.ClientRect;
    // The scale is 144 / 96 = 1.5, so 640 x 480 becomes 960 x 720. Centring uses the monitor's
    // 1280 x 1024 rectangle and not its physical size: left is -1280 + 160 = -1120 and top is -200
    // + 152 = -48.
    EXPECT_EQ(client.Width(), 960);  // 640 x 480 at 144 DPI
    EXPECT_EQ(client.Height(), 720);
    EXPECT_EQ(client.Left, -1280 + (1280 - 960) / 2);
    EXPECT_EQ(client.Top, -200 + (1024 - 720) / 2);
}

TEST_F(WindowDisplayTest, FullScreenCoversTheChosenMonitor) {
    ASSERT_EQ(Graphics_SelectDisplay(0), 0);
    WindowState.Kept.WindowModeFlag = 0;
    Graphics_SetFullScreenResolutionKind(0);
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(WindowState.ClientRect.Left, -1280);
    EXPECT_EQ(WindowState.ClientRect.Top, -200);
    EXPECT_EQ(WindowState.ClientRect.Width(), 2560);  // the physical desktop size
    int width, height;
    // The output size is that of the desktop mode, 1280 x 1024, although the client rectangle
    // above is 2560 wide.
    Window_GetOutputSize(&width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    System_Terminate();

    // Kind 2 on that monitor: 640 x 480 at 16 bits is offered at 75 Hz only.
    Graphics_SetFullScreenResolutionKind(2);
    Graphics_SetScreenMode(640, 480, 16, 75);
    // The monitor is not selected again: the choice outlasts System_Terminate, as the left edge at
    // -1280 shows. The window now has the mode's size, so its right edge is at -640 and its bottom
    // at 280.
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(Graphics_GetFullScreenResolutionMode(), 2);
    EXPECT_EQ(WindowState.ClientRect.Left, -1280);
    EXPECT_EQ(WindowState.ClientRect.Right, -1280 + 640);
    EXPECT_EQ(WindowState.ClientRect.Bottom, -200 + 480);
}

TEST_F(WindowDisplayTest, WindowCreationLogsItsModeAndItsFailureCode) {
    // line must appear in the case's log and absent must not, so a start that logged both window
    // kinds, or both success and failure, would not pass.
    struct Case {
        const char* what;
        int windowMode;
        bool fails;
        const char* line;
        const char* absent;
    } cases[] = {
        {"window", 1, false, "ウインドウモード起動用のウインドウを作成します", "フルスクリーンモード用"},
        {"full screen", 0, false, "フルスクリーンモード用のウインドウを作成します", "ウインドウモード起動用"},
        {"failing", 1, true, "ウインドウの作成に失敗しました", "ウインドウの作成に成功しました"},
    };
    for (const Case& c : cases) {
        // One log for each case: the second case forbids the very message the first one writes.
        TestLog log(std::string("window-creation-") + c.what);
        WindowState.Kept.WindowModeFlag = c.windowMode;
        Headless_SetWindowCreationFails(c.fails);
        // Cleared so that the code checked below comes from this start and not from an earlier
        // case.
        LibraryState.LastErrorCode = 0;
        EXPECT_EQ(System_Initialize(), c.fails ? -1 : 0) << c.what;
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.line), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(text.find(c.absent), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(LibraryState.LastErrorCode, c.fails ? SYSTEM_ERROR_WINDOW_CREATION : 0) << c.what;
        // The failure switch, the quit flag and the end request are all reset here, or the next
        // case would start with this one's state.
        Headless_SetWindowCreationFails(false);
        System_Terminate();
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
    }
}

// No monitor is chosen, so the primary counts, and it offers 640 x 480 at 32 bits only. The 16-bit
// request therefore misses once in both cases; software drawing moves to 32 bits, while hardware
// keeps 16 as the screen's depth.
TEST_F(WindowDisplayTest, StartChecksTheFullScreenModeAndFallsBackToThirtyTwoBits) {
    WindowState.Kept.WindowModeFlag = 0;
    Graphics_SetFullScreenResolutionKind(2);
    struct Case {
        const char* what;
        int noHardware;
        int expectedBits;
        int misses;
    } cases[] = {
        // Software drawing asks again at 32 bits, which the primary offers.
        {"software", 1, 32, 1},
        // Hardware accepts 32-bit modes for the 16-bit request.
        {"hardware", 0, 16, 1},
    };
    for (const Case& c : cases) {
        TestLog log(std::string("full-screen-check-") + c.what);
        GraphicsState.NoHardwareRequest = c.noHardware;
        // Set again for each case, because the software case leaves the depth at 32.
        Graphics_SetScreenMode(640, 480, 16, 0);
        ASSERT_EQ(System_Initialize(), 0) << c.what;
        EXPECT_EQ(Graphics_QueryColorBits(), c.expectedBits) << c.what;
        const std::string text = log.Text();
        size_t misses = 0;
        // Counts the "no matching screen mode" messages; each search begins one byte after the
        // last hit, so that hit is not found again.
        for (size_t at = text.find("対応している画面モードなし"); at != std::string::npos;
             at = text.find("対応している画面モードなし", at + 1)) {
            ++misses;
        }
        EXPECT_EQ(misses, size_t(c.misses)) << c.what << "\n" << text;
        EXPECT_NE(text.find("設定されている画面設定 640x480 16bit color"), std::string::npos) << c.what;
        System_Terminate();
    }
    // Nothing at 640 x 480 at all: hardware gives up after the 32-bit try.
    Headless_SetMonitors({HEADLESS_MONITOR{1, {0, 0, 800, 600}, 0, 0, 32, 60, 96, 96, u"D", {{800, 600, 32, 60}}}});
    TestLog log("full-screen-check-nothing");
    GraphicsState.NoHardwareRequest = 0;
    Graphics_SetScreenMode(640, 480, 16, 0);
    // A start without any fitting mode still succeeds and keeps the requested 16 bits.
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(Graphics_QueryColorBits(), 16);
}

TEST_F(WindowDisplayTest, PaintFillsBeforeTheStartAndPresentsTheBackScreenAfterIt) {
    Graphics_SetBackgroundColor(10, 20, 30);
    // The paint and flip counters run on across tests, so the checks compare with a value taken
    // beforehand.
    const int fills = Headless_GetPaintFill().Count;
    Window_ProcessPaint(nullptr, {0, 0, 64, 32}, 0);
    EXPECT_EQ(Headless_GetPaintFill().Count, fills + 1);
    EXPECT_EQ(Headless_GetPaintFill().ColorSet, 1);
    EXPECT_EQ(Headless_GetPaintFill().Blue, 30);
    EXPECT_EQ(Headless_GetPaintFill().Rect.Right, 64);
    EXPECT_EQ(GraphicsState.WindowPainted, 1);

    ASSERT_EQ(System_Initialize(), 0);
    Graphics_SelectDrawScreen(-2);
    // Switched on so that the later check can show that a present from a paint leaves the setting
    // as it was.
    Graphics_SetVBlankWait(1);
    const int flips = Graphics_GetFlipFromSystemCount();
    Window_ProcessPaint(nullptr, {0, 0, 640, 480}, 0);  // the whole client area
    EXPECT_EQ(Graphics_GetFlipFromSystemCount(), flips + 1);
    EXPECT_EQ(Headless_GetPaintFill().Count, fills + 1);  // no fill while running
    Window_ProcessPaint(nullptr, {0, 0, 10, 10}, 0);      // a part: only requested
    EXPECT_EQ(WindowState.RepaintRequested, 1);
    Window_ProcessPaint(nullptr, {0, 0, 10, 10}, 0);  // again at once: still waits
    EXPECT_EQ(Graphics_GetFlipFromSystemCount(), flips + 1);
    // Long enough for the wait between two partial repaints to pass; the same 10 x 10 paint that
    // was held back now presents.
    Thread_Sleep(80);
    Window_ProcessPaint(nullptr, {0, 0, 10, 10}, 0);
    EXPECT_EQ(Graphics_GetFlipFromSystemCount(), flips + 2);
    EXPECT_EQ(Graphics_QueryVBlankWait(), 1);  // put back after the present
    Window_ProcessPaint(nullptr, {0, 0, 10, 10}, 1);  // forced: filled too
    EXPECT_EQ(Headless_GetPaintFill().Count, fills + 2);

    // With -4 selected even a paint of the whole client area presents nothing. The count of flips
    // + 2 also shows that the forced paint before it did not present.
    Graphics_SelectDrawScreen(-4);
    Window_ProcessPaint(nullptr, {0, 0, 640, 480}, 0);
    EXPECT_EQ(Graphics_GetFlipFromSystemCount(), flips + 2);
}

// A device's present may expose the window again (a virtual X display does):
// with a device a paint only asks for a repaint, whole or not, and never
// presents, so paint and present cannot feed each other for ever.
TEST_F(WindowDisplayTest, PaintWithADeviceOnlyAsksForARepaint) {
    ASSERT_EQ(System_Initialize(), 0);
    Graphics_SelectDrawScreen(-2);
    const int flips = Graphics_GetFlipFromSystemCount();
    // Raised by hand after the start and dropped before TearDown ends the library, so only the
    // three paints see it.
    GraphicsState.HardwareInUse = 1;
    WindowState.RepaintRequested = 0;
    Window_ProcessPaint(nullptr, {0, 0, 640, 480}, 0);
    EXPECT_EQ(WindowState.RepaintRequested, 1);
    // The same pause lets a partial paint present in the test above; here the flip count must stay
    // unchanged.
    Thread_Sleep(80);
    Window_ProcessPaint(nullptr, {0, 0, 640, 480}, 0);
    Window_ProcessPaint(nullptr, {0, 0, 10, 10}, 0);
    GraphicsState.HardwareInUse = 0;
    EXPECT_EQ(Graphics_GetFlipFromSystemCount(), flips);
}

// A window in the background shows its last frame again when uncovered.
// The flip draws the on-screen log, whose drawing waits while the window is
// inactive; inside the flip it must not: the wait would process messages,
// serve the same repaint request again and never come back.
TEST_F(WindowDisplayTest, ARepaintWhileInactiveDrawsTheScreenLogWithoutWaitingInside) {
    Font_SetPlatformFontsDisabled(1);
    ASSERT_EQ(System_Initialize(), 0);
    Graphics_SelectDrawScreen(-2);
    Log_SetScreenDrawFlag(1);
    Log_AddTextUTF16(u"shown while inactive\n");
    Graphics_SetBlendMode(1, 128);  // the log draws unblended, so it sets the mode
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 0);
    ASSERT_EQ(System_PumpMessages(), 0);
    ASSERT_EQ(Window_GetActiveFlag(), 0);
    const int flips = Graphics_GetFlipFromSystemCount();
    WindowState.RepaintRequested = 1;
    // Puts the last repaint a full second back, so the request is due at once. Unsigned arithmetic
    // keeps this right just after the timer's zero: at 400 ms the value wraps to 4294966696, and
    // the difference is still 1000.
    WindowState.LastRepaintTime = uint32_t(Timer_GetMilliseconds()) - 1000;
    // Posted before the pump because this fixture does not set the always-run flag: the message
    // that ends the inactive state must already be waiting. Exactly one flip then shows that the
    // request was served once and not again from inside itself.
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 1);
    EXPECT_EQ(System_PumpMessages(), 0);
    EXPECT_EQ(Window_GetActiveFlag(), 1);
    EXPECT_EQ(Graphics_GetFlipFromSystemCount(), flips + 1);
    EXPECT_EQ(WindowState.RepaintRequested, 0);
    // TearDown does not reset these two settings, so the test does.
    Log_SetScreenDrawFlag(0);
    Font_SetPlatformFontsDisabled(0);
}

TEST_F(WindowDisplayTest, FullScreenPointsMapOntoTheStretchedScreen) {
    // Kind 0 on the primary 1920 x 1080: a 640 x 480 screen fills (240, 0)-(1680, 1080).
    Graphics_SetScreenMode(640, 480, 32, 60);
    Graphics_SetFullScreenResolutionKind(0);
    // The mapping works from the selected mode without a started library, but this call must be
    // repeated after each change of monitor or kind. The scale is the smaller of 1920 / 640 = 3
    // and 1080 / 480 = 2.25, which leaves 240 pixels free on each side: (960 - 240) / 2.25 = 320.
    Graphics_SelectFullScreenDisplayMode();
    int x = 0, y = 0;
    EXPECT_EQ(Graphics_ClientPosToScreenPos(960, 540, &x, &y), 0);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    EXPECT_EQ(Graphics_ScreenPosToClientPos(320, 240, &x, &y), 0);
    EXPECT_EQ(x, 960);
    EXPECT_EQ(y, 540);
    // Window_ConvertScreenPoint is checked with the window mode off; the two direct conversions
    // above ran with it on.
    WindowState.Kept.WindowModeFlag = 0;
    Window_ConvertScreenPoint(240, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // On the secondary monitor, left of and above the primary.
    ASSERT_EQ(Graphics_SelectDisplay(0), 0);
    Graphics_SelectFullScreenDisplayMode();
    // Points are in desktop coordinates. The scale here is 1280 / 640 = 2, with 32 rows free above
    // and below, so (512 - 32) / 2 = 240.
    EXPECT_EQ(Graphics_ClientPosToScreenPos(-1280 + 640, -200 + 512, &x, &y), 0);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    // Kind 2 draws one to one at the monitor's corner.
    Graphics_SetFullScreenResolutionKind(2);
    Graphics_SelectFullScreenDisplayMode();
    EXPECT_EQ(Graphics_ClientPosToScreenPos(-1270, -190, &x, &y), 0);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
}

// Only its being registered matters to the test below.
int RestoreGraphs() { return 0; }

// A restore function is set throughout: with it a change to 16 bits is survived, while 24 bits
// closes the window all the same. The change to 8 bits that follows must not log or close a second
// time.
TEST_F(WindowDisplayTest, DepthChangeClosesTheWindowOnceWithoutARestoreFunction) {
    TestLog log("display-change");
    Graphics_SetScreenMode(640, 480, 32, 60);
    ASSERT_EQ(System_Initialize(), 0);
    Graphics_SetGraphRestoreFunction(RestoreGraphs);
    Window_OnDisplayChange(16);  // restorable
    Window_OnDisplayChange(32);  // the screen's own depth
    EXPECT_EQ(WindowState.ClosePosted, 0);
    Window_OnDisplayChange(24);  // never usable
    Window_OnDisplayChange(8);
    EXPECT_EQ(WindowState.ClosePosted, 1);
    int result = 0;
    // The close arrives through the message queue, so the pump may need several rounds; the limit
    // of ten keeps a lost message from hanging the test.
    for (int i = 0; i < 10 && result == 0; ++i) result = System_PumpMessages();
    EXPECT_EQ(result, -1);
    const std::string text = log.Text();
    const char* line = "画面が24ビットカラー、又は8ビットカラーに変更されたため終了します";
    EXPECT_NE(text.find(line), std::string::npos);
    // The first and last find agree only if the message was logged once.
    EXPECT_EQ(text.find(line), text.rfind(line));
}

}  // namespace
