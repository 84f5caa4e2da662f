/*
 * These tests write and read the system variables, numbers from 9000000 and strings from 9900000,
 * through the ordinary variable functions and check both the value read back and the state behind
 * it. SetUp saves the globals it replaces, starts from fresh states with fixed tile size and
 * scale, and puts a static map view behind the map hooks. A table covers plain limits and
 * defaults; separate tests cover values that depend on the screen, the map, the clock or the
 * running event. TearDown restores the saved globals before the base class cleans up.
 */
#include "interpreter/SystemVariables.h"

#include <gtest/gtest.h>

#include <string>

#include "data/BasicInfo.h"
#include "game/interpreter/VariableTestWorld.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "common/GameRandom.h"

namespace {

class SystemVariablesTest : public VariableTestWorld {
protected:
    void SetUp() override {
        VariableTestWorld::SetUp();
        savedState_ = SystemState;
        savedRuntime_ = RuntimeState;
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        savedTile_ = TileSize;
        savedScale_ = ScreenMagnification;
        savedTestPlay_ = TestPlayFlag;
        // Expected numbers rest on 32-pixel tiles and a scale of 1; a test that needs another
        // scale sets it itself.
        TileSize = 32;
        ScreenMagnification = 1;
        TestPlayFlag = 1;
        view_ = Game_MapView();
        hasMap_ = true;
        // The view is copied out even when hasMap_ is false, so the return value alone tells
        // whether there is a map.
        SystemVariableHooks.GetMapView = [](Game_MapView* view) {
            *view = view_;
            return hasMap_;
        };
        SystemVariableHooks.SetMapScroll = [](int32_t x, int32_t y) {
            view_.ScrollX = x;
            view_.ScrollY = y;
        };
        fontCacheClears_ = 0;
        SystemVariableHooks.ClearFontCaches = [] { ++fontCacheClears_; };
    }
    void TearDown() override {
        SystemVariableHooks = IdleSystemVariableHooks;
        SystemState = savedState_;
        RuntimeState = savedRuntime_;
        TileSize = savedTile_;
        ScreenMagnification = savedScale_;
        TestPlayFlag = savedTestPlay_;
        // The clock globals are set to 0 directly because SetUp keeps no copy of them, while tests
        // change the clock through variables 75 and 83.
        ClockMode = 0;
        ClockOffsetSeconds = 0;
        VariableTestWorld::TearDown();
    }
    Game_SystemState savedState_;
    Game_RuntimeState savedRuntime_;
    int32_t savedTile_ = 0, savedScale_ = 0, savedTestPlay_ = 0;
    static inline Game_MapView view_;
    static inline bool hasMap_ = true;
    static inline int32_t fontCacheClears_ = 0;
};

// Writing v to system variable n reads back as r.
struct SystemVariableRow {
    int32_t Number;
    int32_t Written;
    int32_t ReadBack;
};

// A written -1 gives variables 1 to 4 their defaults. Some values wrap to their storage size:
// 70000 reads back as 4464 in 16 bits and 300 as 44 in 8 bits. Others are held in a range, as 22
// between 0 and 3 or 125 between 1 and 10. Numbers such as 12 and 13 still read 0 after a write,
// and 200 reads -1.
const SystemVariableRow SYSTEM_VARIABLE_ROWS[] = {
    {0, 7, 7}, {1, -1, 16}, {2, -1, 304}, {3, -1, 320}, {4, -1, 170}, {1, 5, 5},
    {5, 70000, 70000 - 65536}, {8, 22, 22}, {9, 1, 1}, {10, 2, 2}, {11, 3, 3},
    {14, 300, 300 - 256}, {15, 0, 1}, {16, -4, 1}, {22, 9, 3}, {22, -2, 0}, {23, -5, 0},
    {25, 4, 4}, {29, 100, 100}, {30, 5000, 1999}, {36, 9, 9}, {37, 3, 3}, {42, 7, 3},
    {49, 5, 0}, {50, 5, 0}, {59, 4, 4}, {61, 3, 3}, {65, 9, 9}, {66, 2, 2}, {68, 1, 1},
    {73, 1, 1}, {74, 5, 1}, {75, 1, 1}, {83, 60, 60}, {87, 4, 4}, {91, -2, -2},
    {100, -5, 0}, {102, -5, -5}, {110, 12345, 12345}, {120, 5, 2}, {122, 4, 1}, {123, -1, 0},
    {125, 20, 10}, {125, 0, 1}, {127, 3, 1}, {129, 20000, 10000}, {131, -200000, -99999},
    {134, 5, 1}, {135, -1, 0}, {12, 4, 0}, {13, 4, 0}, {24, 3, 0}, {31, 3, 0}, {32, 3, 0},
    {113, 5, 0}, {114, 5, 0}, {143, 5, 0}, {115, 1, 314}, {200, 5, -1}, {34, 5, -1},
};

TEST_F(SystemVariablesTest, WriteAndReadTable) {
    // The rows share one state and run in order, so a number listed twice, such as 1 or 22, is
    // simply overwritten by its later row.
    for (const SystemVariableRow& row : SYSTEM_VARIABLE_ROWS) {
        WriteVariableInt(9000000 + row.Number, row.Written);
        EXPECT_EQ(ReadVariableInt(9000000 + row.Number), row.ReadBack) << row.Number;
    }
    EXPECT_EQ(SystemState.InputTiming[0], 1);
    // This counts over the whole table; a new row that clears the font caches changes the expected
    // 2.
    EXPECT_EQ(fontCacheClears_, 2);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SystemVariablesTest, ScaledDefaultsAndScreen) {
    ScreenMagnification = 2;
    ScreenWidth = 640;
    ScreenHeight = 480;
    WriteVariableInt(9000004, -1);
    // The default of variable 4 is divided by the scale: 170 becomes 85 at a scale of 2.
    EXPECT_EQ(ReadVariableInt(9000004), 85);
    EXPECT_EQ(ReadVariableInt(9000116), 320);
    EXPECT_EQ(ReadVariableInt(9000117), 240);
    EXPECT_EQ(ReadVariableInt(9000119), 2);
    EXPECT_EQ(ReadVariableInt(9000112), 1);
}

// Mode 7 is limited to 2 and stored both in SystemState and in the separate global. The draw share
// follows the mode at once, 0.25 for mode 2 and 1.0 again for mode 0.
TEST_F(SystemVariablesTest, SkipModeSetsTheGlobalState) {
    WriteVariableInt(9000033, 7);
    EXPECT_EQ(SystemState.SkipMode, 2);
    EXPECT_EQ(SkipModeSetting, 2);
    EXPECT_FLOAT_EQ(SystemState.DrawShare, 0.25f);
    WriteVariableInt(9000033, 0);
    EXPECT_FLOAT_EQ(SystemState.DrawShare, 1.0f);
}

// The view holds its scroll in quarter pixels while the variables count whole pixels. A map 30
// cells wide has 30 * 32 = 960 pixels, and a write of 1000 stops at 320, stored as 1280.
// Vertically the limit is 161, one pixel more than five cells.
TEST_F(SystemVariablesTest, MapView) {
    view_ = {0, 0, 30, 20, false, false};
    WriteVariableInt(9000104, -100);
    EXPECT_EQ(view_.ScrollX, 0);
    WriteVariableInt(9000104, 1000);
    EXPECT_EQ(view_.ScrollX, 320 * 4);
    EXPECT_EQ(ReadVariableInt(9000104), 320);
    WriteVariableInt(9000105, 1000);
    EXPECT_EQ(view_.ScrollY, (5 * 32 + 1) * 4);
    // A map smaller than the screen clamps to its one position.
    view_ = {0, 0, 10, 8, false, false};
    WriteVariableInt(9000104, 500);
    EXPECT_EQ(view_.ScrollX, 0);
    WriteVariableInt(9000105, 500);
    EXPECT_EQ(view_.ScrollY, 0);
    // A looping map wraps its reading.
    view_ = {40 * 32 * 4 + 64, 0, 40, 20, true, true};
    // The stored value is 1296 pixels on a map of 1280, which leaves 16 after one turn.
    EXPECT_EQ(ReadVariableInt(9000104), 16);
    // Just before the seam, at 1264 pixels, the reading is -16 rather than 1264.
    view_ = {(40 * 32 - 16) * 4, 0, 40, 20, true, true};
    EXPECT_EQ(ReadVariableInt(9000104), -16);
    // A looping map lets the scroll go below 0, but not without limit: -1000 stops at 1 - 320 =
    // -319 pixels, stored as -1276.
    WriteVariableInt(9000104, -1000);
    EXPECT_EQ(view_.ScrollX, (1 - 10 * 32) * 4);
    // No cells: nothing to divide by.
    view_ = {100, 100, 0, 0, false, false};
    EXPECT_EQ(ReadVariableInt(9000104), 0);
    EXPECT_EQ(ReadVariableInt(9000105), 0);
    hasMap_ = false;
    EXPECT_EQ(ReadVariableInt(9000104), 0);
}

// The values depend on the time of the run, so only ranges are checked. A second of 60 is allowed
// for leap seconds.
TEST_F(SystemVariablesTest, ClockFollowsModeAndOffset) {
    const int32_t month = ReadVariableInt(9000078);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    WriteVariableInt(9000075, 1);
    const int32_t second = ReadVariableInt(9000082);
    EXPECT_GE(second, 0);
    EXPECT_LE(second, 60);
    // The offset is in seconds. 366 days reach into the next year from any starting day, also in a
    // leap year, and the product still fits in 32 bits.
    WriteVariableInt(9000083, 366 * 24 * 3600);
    EXPECT_GE(ReadVariableInt(9000077), 2001);
}

TEST_F(SystemVariablesTest, SeedAndStepCount) {
    WriteVariableInt(9000110, 77);
    EXPECT_EQ(GameRandom(GAME_RANDOM_CURRENT), 77);
    RuntimeState.FrameStepCount = 1234;
    EXPECT_EQ(ReadVariableInt(9000108), 1234);
    // Variable 13 reads 1 once the main runner has a command list; in the table, with a fresh
    // state, it reads 0.
    SystemState.MainRunner.List = Game_CommandListRef::Own();
    EXPECT_EQ(ReadVariableInt(9000013), 1);
}

// Most strings here are stored as written, and the panorama and fog names also raise a changed
// flag.
TEST_F(SystemVariablesTest, SystemStrings) {
    WriteVariableString(9900026, "s0");
    EXPECT_EQ(ReadVariableString(9900026), "s0");
    WriteVariableString(9900030, "pano.png");
    EXPECT_EQ(SystemState.PanoramaFile, "pano.png");
    EXPECT_EQ(RuntimeState.PanoramaTextChanged, 1);
    WriteVariableString(9900031, "fog.png");
    EXPECT_EQ(RuntimeState.FogTextChanged, 1);
    // A graphic name is cleaned as a path: the code \x01\x02\x01 and the two slashes after it come
    // out as a single slash.
    WriteVariableString(9900010, std::string("a\x01\x02\x01//b"));
    EXPECT_EQ(Party()[0].GraphicName, "a/b");
    EXPECT_EQ(ReadVariableString(9900010), "a/b");
    WriteVariableString(9900020, "proxy:8080");
    EXPECT_EQ(ReadVariableString(9900020), "proxy:8080");
    RuntimeState.ChoiceItemTexts[9] = "tenth";
    EXPECT_EQ(ReadVariableString(9900049), "tenth");
    RuntimeState.LastErrorText = "oops";
    EXPECT_EQ(ReadVariableString(9900054), "oops");
    EXPECT_EQ(ReadVariableString(9900007), "");
    // Writing 9900033 has no effect and reports no error, so the BGM name stays empty.
    WriteVariableString(9900033, "ignored");
    EXPECT_EQ(SystemState.BgmFileName, "");
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
