/*
 * Checks how a full-screen mode is chosen for a monitor, how a desktop point is matched to a
 * monitor, how a mode list is filled and searched, and how a screen is fitted into a target of
 * another shape. The functions under test get their input as plain records and numbers, so no
 * screen is started here. Monitor builds the display records, and Same compares the modes that
 * come back field by field. The mode choice answers through two out pointers, one for the mode and
 * one for the kind that results.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TvGraphics.h"

using namespace Tovix;

namespace {

// A monitor record over a list of modes (the list outlives the record).
DISPLAY_INFO Monitor(int width, int height, int bits, int rate, std::vector<DISPLAY_MODE>& modes) {
    // Left and Top stay 0, so the monitor sits at the desktop's origin and Right and Bottom equal
    // its size. A test that wants it elsewhere overwrites all four edges.
    DISPLAY_INFO d{};
    d.Right = d.Width = d.DesktopWidth = width;
    d.Bottom = d.Height = d.DesktopHeight = height;
    d.ColorBits = bits;
    d.RefreshRate = rate;
    d.Modes = modes.data();
    d.ModeCount = int(modes.size());
    return d;
}

bool Same(const DISPLAY_MODE& a, const DISPLAY_MODE& b) {
    return a.Width == b.Width && a.Height == b.Height && a.ColorBits == b.ColorBits && a.RefreshRate == b.RefreshRate;
}

TEST(FullScreenModeChoice, EveryKindOnItsMonitor) {
    // A refresh of 0 accepts any rate. In the doubled case 1280 / 640 and 960 / 480 are both 2, so
    // kind 2 turns into 3; with 1280 x 1440 the factors are 2 and 3, so the desktop's mode and
    // kind 1 come back.
    struct Case {
        const char* what;
        int kind, screenW, screenH, bits, refresh;
        std::vector<DISPLAY_MODE> modes;
        DISPLAY_MODE expected;
        int expectedKind;
    } cases[] = {
        {"kind 2, one-to-one mode offered", 2, 640, 480, 16, 0,
         {{1280, 960, 16, 60}, {640, 480, 16, 60}}, {640, 480, 16, 60}, 2},
        {"kind 2, only the doubled mode", 2, 640, 480, 16, 0, {{1280, 960, 16, 60}}, {1280, 960, 16, 60}, 3},
        {"kind 2, no mode at the asked refresh rate", 2, 640, 480, 16, 60,
         {{640, 480, 32, 75}, {640, 480, 16, 75}}, {640, 480, 16, 75}, 3},
        {"kind 2, other bits only", 2, 640, 480, 16, 0, {{1280, 960, 32, 60}, {640, 480, 32, 60}},
         {640, 480, 32, 60}, 3},
        {"kind 2, smallest factor, not first", 2, 640, 480, 16, 0,
         {{1920, 1440, 16, 60}, {1280, 960, 16, 60}, {2560, 1920, 16, 60}}, {1280, 960, 16, 60}, 3},
        {"kind 2, uneven factors do not count", 2, 640, 480, 16, 0, {{1280, 1440, 16, 60}, {1920, 1080, 16, 60}},
         {1920, 1080, 32, 60}, 1},
        {"kind 1 on a large monitor", 1, 640, 480, 16, 0, {{800, 600, 32, 60}}, {1920, 1080, 32, 60}, 1},
        {"kind 0 keeps the desktop's mode", 0, 640, 480, 16, 0, {}, {1920, 1080, 32, 60}, 0},
        {"kind 3, the screen's bits unless another is larger", 3, 640, 480, 16, 0,
         {{1920, 1080, 32, 60}, {1280, 1024, 16, 60}}, {1920, 1080, 32, 60}, 3},
        {"kind 3, equal areas keep the screen's bits", 3, 640, 480, 16, 0,
         {{1920, 1080, 32, 60}, {1920, 1080, 16, 60}}, {1920, 1080, 16, 60}, 3},
        {"kind 3 without modes", 3, 640, 480, 16, 0, {}, {-1, -1, -1, -1}, 3},
    };
    // Taken by non-const reference because Monitor asks for a mutable list and keeps a pointer
    // into it.
    for (Case& c : cases) {
        const DISPLAY_INFO monitor = Monitor(1920, 1080, 32, 60, c.modes);
        // Neither start value occurs among the expected results, so an output that is left
        // unwritten fails the case.
        DISPLAY_MODE chosen{};
        int kind = -1;
        Graphics_ChooseFullScreenMode(monitor, c.kind, c.screenW, c.screenH, c.bits, c.refresh, &chosen, &kind);
        EXPECT_TRUE(Same(chosen, c.expected)) << c.what << ": " << chosen.Width << "x" << chosen.Height << " "
                                              << chosen.ColorBits << " " << chosen.RefreshRate;
        EXPECT_EQ(kind, c.expectedKind) << c.what;
    }
}

// The asked 1280 x 960 does not fit on 1024 x 768, so kind 1 ends as kind 3 with the largest area:
// 1024 * 768 = 786432 against 800 * 600 = 480000.
TEST(FullScreenModeChoice, KindOneOnASmallMonitorTakesTheLargestMode) {
    std::vector<DISPLAY_MODE> modes{{800, 600, 32, 60}, {1024, 768, 16, 60}, {640, 480, 16, 60}};
    const DISPLAY_INFO monitor = Monitor(1024, 768, 16, 60, modes);
    DISPLAY_MODE chosen{};
    int kind = 0;
    Graphics_ChooseFullScreenMode(monitor, 1, 1280, 960, 16, 0, &chosen, &kind);
    EXPECT_EQ(kind, 3);
    EXPECT_TRUE(Same(chosen, {1024, 768, 16, 60}));
}

TEST(DisplayTable, MonitorUnderAPointOnAnyPartOfTheDesktop) {
    std::vector<DISPLAY_MODE> none;
    DISPLAY_INFO table[2] = {Monitor(1920, 1080, 32, 60, none), Monitor(1280, 1024, 32, 60, none)};
    // The second monitor lies to the left and starts higher, 1280 x 1024 in size. Right and Bottom
    // are exclusive: x = 0 belongs to the first monitor, and (-100, 900) lies below 824, on
    // neither.
    table[1].Left = -1280;
    table[1].Top = -200;
    table[1].Right = 0;
    table[1].Bottom = 824;
    EXPECT_EQ(Graphics_FindDisplayAtPoint(table, 2, 0, 0), 0);
    EXPECT_EQ(Graphics_FindDisplayAtPoint(table, 2, 1919, 1079), 0);
    EXPECT_EQ(Graphics_FindDisplayAtPoint(table, 2, -1, 0), 1);
    EXPECT_EQ(Graphics_FindDisplayAtPoint(table, 2, -1280, -200), 1);
    EXPECT_EQ(Graphics_FindDisplayAtPoint(table, 2, 1920, 0), -1);
    EXPECT_EQ(Graphics_FindDisplayAtPoint(table, 2, -100, 900), -1);
}

TEST(DisplayTable, ModeListKeepsEachDistinctModeOfMoreThanFifteenBits) {
    DISPLAY_MODE modes[4];
    int count = 0;
    const DISPLAY_MODE offered[] = {{640, 480, 8, 60},  {640, 480, 15, 60}, {640, 480, 16, 60}, {640, 480, 16, 60},
                                    {640, 480, 16, 75}, {800, 600, 32, 60}, {640, 480, 32, 60}, {1024, 768, 32, 60}};
    int appended = 0;
    // Four calls add nothing: the 8-bit and 15-bit modes, the repeated 16-bit mode, and the last
    // one, which comes when the array is full.
    for (const DISPLAY_MODE& m : offered) appended += Graphics_AddDisplayMode(modes, &count, 4, m);
    EXPECT_EQ(appended, 4);
    ASSERT_EQ(count, 4);  // the fifth distinct mode finds no room
    EXPECT_TRUE(Same(modes[0], {640, 480, 16, 60}));
    EXPECT_TRUE(Same(modes[1], {640, 480, 16, 75}));
    EXPECT_TRUE(Same(modes[3], {640, 480, 32, 60}));

    std::vector<DISPLAY_MODE> list(modes, modes + count);
    const DISPLAY_INFO monitor = Monitor(1920, 1080, 32, 60, list);
    // A last argument of 1 lets the colour bits differ: 800 x 600 is listed with 32 bits only, so
    // asking for 16 succeeds with 1 and fails with 0.
    EXPECT_EQ(Graphics_HasDisplayMode(monitor, 640, 480, 16, 0), 1);
    EXPECT_EQ(Graphics_HasDisplayMode(monitor, 800, 600, 16, 0), 0);
    EXPECT_EQ(Graphics_HasDisplayMode(monitor, 800, 600, 16, 1), 1);
    EXPECT_EQ(Graphics_HasDisplayMode(monitor, 1024, 768, 32, 1), 0);
}

}  // namespace

namespace {

// The smaller of the two scale factors decides. For 1920 x 1080 the width is 1080 * 640 / 480 =
// 1440, which leaves (1920 - 1440) / 2 = 240 on each side; for 1280 x 1024 the height is 960 and
// 32 rows stay free above and below.
TEST(FullScreenScaling, ScreenKeepsItsAspectCentredOnTheMonitor) {
    struct Case {
        int targetW, targetH, screenW, screenH;
        int32_t expected[4];
    } cases[] = {
        {1920, 1080, 640, 480, {240, 0, 1680, 1080}},
        {1280, 1024, 640, 480, {0, 32, 1280, 992}},
        {1280, 960, 640, 480, {0, 0, 1280, 960}},
        {1920, 1080, 0, 0, {240, 0, 1680, 1080}},  // an unset screen is 640 x 480
    };
    for (const Case& c : cases) {
        int32_t rect[4];
        Graphics_ComputeScaleRect(c.targetW, c.targetH, c.screenW, c.screenH, rect);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rect[i], c.expected[i]) << c.targetW << "x" << c.targetH << " " << i;
    }
}

}  // namespace
