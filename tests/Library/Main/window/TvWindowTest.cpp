/*
 * Checks the window's arithmetic and settings: scaling by DPI, keeping the aspect ratio while
 * sizing, centring, mapping points, filtering characters, queueing activations and naming system
 * versions. Most of the functions take all their input as arguments, so tables of cases with
 * worked results cover them without a window. The settings tests work on the global WindowState
 * instead, and their fixture puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "TvGraphics.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

TEST(WindowGeometry, DpiScalesNeverSetRates) {
    struct Case {
        int dpiX, dpiY;
        int width, height;
    } cases[] = {{96, 96, 640, 480}, {144, 144, 960, 720}, {120, 144, 800, 720}};
    for (const Case& c : cases) {
        double rateX = 1.0, rateY = 1.0;
        // The rates are multiplied by DPI / 96, each axis by itself: 120 gives 1.25 and a width of
        // 800, 144 gives 1.5 and a height of 720.
        Window_ScaleRatesByDpi(&rateX, &rateY, c.dpiX, c.dpiY);
        int width, height;
        Window_ClientSizeAtRates(640, 480, rateX, rateY, &width, &height);
        EXPECT_EQ(width, c.width) << c.dpiX;
        EXPECT_EQ(height, c.height) << c.dpiY;
    }
}

TEST(WindowGeometry, FitRateOfAMaximisedClientArea) {
    // The smaller ratio wins, and the results match sizes less one pixel: 1920 / 640 = 3 and 1080
    // / 480 = 2.25 here, 640 / 640 = 1 and 960 / 480 = 2 below.
    EXPECT_DOUBLE_EQ(Window_FitRate(1921, 1081, 640, 480), 2.25);
    EXPECT_DOUBLE_EQ(Window_FitRate(641, 961, 640, 480), 1.0);
}

// Frame of 16 x 39 around the client area, on a 1920 x 1080 monitor.
TEST(WindowGeometry, SizingKeepsTheAspectRatio) {
    const int fw = 16, fh = 39;
    // Rectangles include the frame, so the frame comes off before the ratio is taken and goes back
    // on after. In the top edge case the height of 900 leaves 861 for the client area, the width
    // becomes 861 * 640 / 480 = 1148, and the top edge stays at 1000 - 900 = 100.
    struct Case {
        int edge;
        WINDOW_RECT proposed;
        WINDOW_RECT expected;
        // The driving client side divided by the output's side. In the smallest case the width of
        // 16 * 640 / 480 is cut to 21 first, and the rate follows from that 21.
        double rate;
    } cases[] = {
        // Right edge dragged to a client width of 800: 800 x 600, left and top kept.
        {SIZING_RIGHT, {100, 50, 100 + 800 + fw, 50 + 480 + fh}, {100, 50, 100 + 816, 50 + 639}, 1.25},
        // Left edge: right and top kept.
        {SIZING_LEFT, {184, 50, 1000, 50 + 480 + fh}, {184, 50, 1000, 50 + 639}, 1.25},
        // Bottom edge to a client height of 720: height drives.
        {SIZING_BOTTOM, {0, 0, 656, 720 + fh}, {0, 0, 960 + fw, 720 + fh}, 1.5},
        // Top edge: left and bottom kept.
        {SIZING_TOP, {0, 100, 656, 1000}, {0, 1000 - (861 + fh), 1148 + fw, 1000}, 861.0 / 480},
        // Top-left corner, width ratio larger: right and bottom kept.
        {SIZING_TOP_LEFT, {0, 0, 1296 + fw, 500 + fh}, {0, 539 - (972 + fh), 1312, 539}, 1296.0 / 640},
        // Smaller than 16: the output's short side becomes 16.
        {SIZING_BOTTOM_RIGHT, {0, 0, 5 + fw, 5 + fh}, {0, 0, 21 + fw, 16 + fh}, 21.0 / 640},
        // Wider than the monitor: capped at the monitor minus the frame.
        {SIZING_RIGHT, {0, 0, 5000, 600}, {0, 0, 1920, 1904 * 480 / 640 + fh}, 1904.0 / 640},
    };
    for (const Case& c : cases) {
        // No case expects 0, so a rate left unwritten would fail.
        double rate = 0.0;
        const WINDOW_RECT r = Window_KeepAspectWhileSizing(c.edge, c.proposed, fw, fh, 1920, 1080, 640, 480, &rate);
        EXPECT_EQ(r.Left, c.expected.Left) << c.edge;
        EXPECT_EQ(r.Top, c.expected.Top) << c.edge;
        EXPECT_EQ(r.Right, c.expected.Right) << c.edge;
        EXPECT_EQ(r.Bottom, c.expected.Bottom) << c.edge;
        EXPECT_DOUBLE_EQ(rate, c.rate) << c.edge;
    }
}

TEST(WindowGeometry, CentringLeavesTheTaskBarFree) {
    const WINDOW_RECT monitor{0, 0, 1920, 1080};
    // The bar's strip is taken off the side it lies along and the window is centred in the rest.
    // At the bottom that gives (1040 - 960) / 2 = 40, at the top 40 + 40 = 80. The floating bar
    // touches no edge of the monitor and changes nothing.
    struct Case {
        const char* where;
        WINDOW_RECT bar;
        int x, y;
    } cases[] = {
        {"bottom", {0, 1040, 1920, 1080}, 320, 40},
        {"top", {0, 0, 1920, 40}, 320, 80},
        {"left", {0, 0, 100, 1080}, 100 + (1920 - 100 - 1280) / 2, 60},
        {"right", {1820, 0, 1920, 1080}, (1920 - 100 - 1280) / 2, 60},
        {"floating", {500, 500, 700, 540}, 320, 60},
    };
    for (const Case& c : cases) {
        int x, y;
        Window_CenterOnMonitor(monitor, &c.bar, 1280, 960, &x, &y);
        EXPECT_EQ(x, c.x) << c.where;
        EXPECT_EQ(y, c.y) << c.where;
    }
    int x, y;
    // Without a bar the whole monitor of 1280 x 1024 counts: (1024 - 961) / 2 = 31, added to the
    // monitor's own top of -200.
    Window_CenterOnMonitor({1920, -200, 3200, 824}, nullptr, 1281, 961, &x, &y);
    EXPECT_EQ(x, 1920 - 0);  // (1280 - 1281) / 2 truncates toward zero
    EXPECT_EQ(y, -200 + 31);
}

TEST(WindowGeometry, ClientPointToDrawPoint) {
    int x, y;
    // Not maximised, so there is no border to take off and the client size of 0 x 0 plays no part:
    // 300 / 1.5 = 200.
    Window_ClientToDrawPoint(300, 150, 1.5, 1.5, 0, 0, 0, 640, 480, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    // Maximised 1921 x 1081 at rate 2.25: the 1440 x 1080 drawing is centred.
    Window_ClientToDrawPoint(240 + 450, 0 + 225, 2.25, 2.25, 1, 1921, 1081, 640, 480, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    // Left of the drawing: truncated toward zero, not floored.
    Window_ClientToDrawPoint(239, 0, 2.25, 2.25, 1, 1921, 1081, 640, 480, &x, &y);
    EXPECT_EQ(x, 0);
}

TEST(WindowCharacterFilter, RepeatsAndControlCodes) {
    // The filter remembers the last character through these two, so the calls below depend on
    // their order.
    uint32_t lastTime = 0;
    int lastCode = 0;
    EXPECT_EQ(Window_FilterCharacter('a', 1000, 1, 0, &lastTime, &lastCode), 'a');
    EXPECT_EQ(Window_FilterCharacter('a', 1039, 1, 0, &lastTime, &lastCode), -1);
    // 40 ms after the one accepted at 1000 is enough. The repeat dropped at 1039 did not move the
    // remembered time, or this one would be dropped as well.
    EXPECT_EQ(Window_FilterCharacter('a', 1040, 1, 0, &lastTime, &lastCode), 'a');
    EXPECT_EQ(Window_FilterCharacter('a', 1041, 0, 0, &lastTime, &lastCode), 'a');  // older systems keep repeats
    EXPECT_EQ(Window_FilterCharacter('b', 1042, 1, 1, &lastTime, &lastCode), -1);   // composing
    EXPECT_EQ(Window_FilterCharacter(0x08, 1043, 1, 1, &lastTime, &lastCode), 0x08);
    EXPECT_EQ(Window_FilterCharacter(0x0A, 2000, 1, 0, &lastTime, &lastCode), 0x0D);
    EXPECT_EQ(Window_FilterCharacter(0x02, 3000, 1, 0, &lastTime, &lastCode), -1);
    for (int code : {0x01, 0x03, 0x08, 0x09, 0x0D, 0x10, 0x16, 0x18, 0x1B}) {
        // The codes differ from call to call and lie at least 100 ms apart, so the repeat rule
        // cannot be what decides here.
        EXPECT_EQ(Window_FilterCharacter(code, 4000 + uint32_t(code) * 100, 1, 0, &lastTime, &lastCode), code);
    }
}

// Keeps a copy of the whole global record, so a test may change any field of WindowState without
// passing it on to the next.
class WindowSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = WindowState; }
    void TearDown() override { WindowState = saved_; }
    WINDOW_STATE saved_;
};

TEST_F(WindowSettingsTest, ExtendRatesAndTheFitRateWhenMaximised) {
    WindowState.MainWindow = nullptr;
    WindowState.Kept.WindowModeFlag = 1;
    WindowState.Kept.RatesSet = 0;
    // A second rate of 0 takes over the first, which makes both 2.0. Further down, a first rate of
    // -1.0 falls back to 1.0.
    EXPECT_EQ(Window_SetExtendRate(2.0, 0), 0);
    double x, y;
    Window_GetExtendRate(&x, &y);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(WindowState.Kept.RatesSet, 1);
    EXPECT_EQ(Window_SetExtendRate(-1.0, 3.0), 0);
    Window_GetExtendRate(&x, &y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 3.0);
    WindowState.Maximised = 1;
    WindowState.Kept.FreeSize = 0;
    WindowState.MaximisedClient = {0, 0, 1921, 1081};
    // While maximised without free sizing, the fit rate is returned and replaces both set rates of
    // 1.0 and 3.0 in the outputs.
    EXPECT_EQ(Window_GetExtendRate(&x, &y), 2.25);
    EXPECT_EQ(y, 2.25);
}

TEST_F(WindowSettingsTest, StyleModeAboveElevenIsRefused) {
    EXPECT_EQ(Window_SetStyleMode(12), -1);
    EXPECT_EQ(Window_SetStyleMode(11), 0);
    EXPECT_EQ(WindowState.Kept.StyleMode, 11);
}

TEST_F(WindowSettingsTest, ActivationWordsQueueInsideProcessingAndOverflowAtOnce) {
    WindowState.MainWindow = nullptr;
    WindowState.BeingCreated = 0;
    WindowState.Active = 1;
    // Starting from an empty ring at position 0 makes slot i hold word i, which the slot checks
    // below rely on.
    WindowState.QueueCount = WindowState.QueueRead = WindowState.QueueWrite = 0;
    WindowState.InsideProcessing = 1;
    // Even words deactivate and odd ones activate. Words 0 to 511 fill the ring; word 599, the
    // last one applied directly, is odd.
    for (int i = 0; i < 600; ++i) Window_QueueActivation(i % 2 == 0 ? 0u : 1u);
    EXPECT_EQ(WindowState.QueueCount, WINDOW_ACTIVATION_QUEUE_SIZE);
    // The 88 past the ring were applied at once; the last of them activates.
    EXPECT_EQ(WindowState.Active, 1);
    EXPECT_EQ(WindowState.ActivationQueue[0], 0u);
    EXPECT_EQ(WindowState.ActivationQueue[511], 1u);
    WindowState.InsideProcessing = 0;
    // A minimised activation (high word set) counts as inactive.
    Window_QueueActivation(0x00010001u);
    EXPECT_EQ(WindowState.Active, 0);
}

}  // namespace

namespace {

TEST(WindowGeometry, CentringOnASecondaryMonitorLeftOfThePrimary) {
    // 1280 x 1024 to the left of the primary, its top 200 above it.
    const WINDOW_RECT monitor{-1280, -200, 0, 824};
    int x, y;
    // Offsets count from the monitor's own corner, which is negative here: (1280 - 646) / 2 = 317
    // and (1024 - 509) / 2 = 257, the half dropped.
    Window_CenterOnMonitor(monitor, nullptr, 646, 509, &x, &y);
    EXPECT_EQ(x, -1280 + 317);
    EXPECT_EQ(y, -200 + 257);
    // A task bar along that monitor's left or top edge.
    const WINDOW_RECT left{-1280, -200, -1220, 824};
    // The bar is 60 wide and narrows only the horizontal room; the height stays whole, so y is
    // (1024 - 480) / 2 = 272.
    Window_CenterOnMonitor(monitor, &left, 640, 480, &x, &y);
    EXPECT_EQ(x, -1280 + 60 + (1280 - 60 - 640) / 2);
    EXPECT_EQ(y, -200 + 272);
    const WINDOW_RECT top{-1280, -200, 0, -160};
    Window_CenterOnMonitor(monitor, &top, 640, 480, &x, &y);
    EXPECT_EQ(x, -1280 + 320);
    EXPECT_EQ(y, -200 + 40 + (1024 - 40 - 480) / 2);
    // The primary's task bar, along its bottom edge, touches a monitor below
    // the primary without covering any of it.
    const WINDOW_RECT primaryBar{0, 1040, 1920, 1080};
    // The bar ends at 1080, just where this monitor begins, so they share an edge but no area: y
    // is (1080 - 480) / 2 = 300.
    Window_CenterOnMonitor({0, 1080, 1920, 2160}, &primaryBar, 640, 480, &x, &y);
    EXPECT_EQ(y, 1080 + 300);
    Window_CenterOnMonitor(monitor, &primaryBar, 640, 480, &x, &y);
    EXPECT_EQ(y, -200 + 272);
}

TEST(WindowGeometry, FullScreenClientAreaByKind) {
    const WINDOW_RECT monitor{-1280, -200, 0, 824};
    for (int kind : {0, 1, 2, 3}) {
        // Kinds 0 and 1 cover the whole monitor. Kinds 2 and 3 take the output size from the
        // monitor's top left corner: -1280 + 640 = -640 and -200 + 480 = 280.
        const WINDOW_RECT r = Window_FullScreenClientRect(monitor, kind, 640, 480);
        EXPECT_EQ(r.Left, -1280) << kind;
        EXPECT_EQ(r.Top, -200) << kind;
        EXPECT_EQ(r.Right, kind >= 2 ? -640 : 0) << kind;
        EXPECT_EQ(r.Bottom, kind >= 2 ? 280 : 824) << kind;
    }
}

TEST(SystemVersionName, FromReportedNumbers) {
    // The service letter tells releases with equal numbers apart (95 and 95 OSR2), and the build
    // does so for 10 and 11, both reported as 10.0.
    struct Case {
        int platform, major, minor, build;
        char16_t service;
        std::u16string name;
        int code;
    } cases[] = {
        {0, 3, 10, 0, 0, u"3.1", 0},        {1, 4, 0, 950, u'C', u"95 OSR2", 1},
        {1, 4, 0, 950, u' ', u"95", 1},     {1, 4, 10, 2222, u'A', u"98 SE", 2},
        {1, 4, 90, 3000, 0, u"Me", 3},      {2, 3, 51, 1057, 0, u"NT 3.51", 260},
        {2, 4, 0, 1381, 0, u"4.0", 261},    {2, 5, 0, 2195, 0, u"2000", 262},
        {2, 5, 1, 2600, 0, u"XP", 263},     {2, 6, 0, 6002, 0, u"Vista", 264},
        {2, 6, 1, 7601, 0, u"7", 265},      {2, 6, 2, 9200, 0, u"8", 266},
        {2, 6, 3, 9600, 0, u"8.1", 267},    {2, 10, 0, 19045, 0, u"10", 268},
        {2, 10, 0, 22000, 0, u"11", 269},   {2, 5, 2, 3790, 0, u"", -7},
        {1, 4, 3, 0, 0, u"", -7},           {3, 10, 0, 0, 0, u"", -7},
    };
    for (const Case& c : cases) {
        // Seeded with a value no known version has, since unknown numbers must give an empty name
        // and leave the code as it was.
        int code = -7;
        EXPECT_EQ(std::u16string(Window_NameSystemVersion(c.platform, c.major, c.minor, c.build, c.service, &code)),
                  c.name)
            << c.platform << " " << c.major << "." << c.minor;
        EXPECT_EQ(code, c.code) << c.major << "." << c.minor;
    }
}

// AtLeast is passed as a plain function that receives only the version asked about, so the
// pretended system version has to be global.
int TrueMajor, TrueMinor;
// The minor number counts only when the majors are equal: 10.0 is at least 6.4, although 0 is less
// than 4.
int AtLeast(int major, int minor) { return TrueMajor > major || (TrueMajor == major && TrueMinor >= minor) ? 1 : 0; }

TEST(SystemVersionName, FromAtLeastTests) {
    // The name has to be found from yes or no answers alone. 6.4 and 10.0 both give 10, and
    // whatever lies above 10.0 gives 10 After.
    struct Case {
        int major, minor;
        std::u16string name;
    } cases[] = {{6, 2, u"8"}, {6, 3, u"8.1"}, {6, 4, u"10"}, {10, 0, u"10"}, {10, 1, u"10 After"}, {11, 0, u"10 After"}};
    for (const Case& c : cases) {
        TrueMajor = c.major;
        TrueMinor = c.minor;
        int code = 0;
        EXPECT_EQ(std::u16string(Window_NameVerifiedVersion(AtLeast, &code)), c.name) << c.major << "." << c.minor;
    }
}

}  // namespace
