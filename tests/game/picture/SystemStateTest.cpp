/*
 * Fills, resets, detaches and destroys Game_SystemState records and compares the fields with
 * expected values. The defaults depend on process-wide globals (screen size, tile size, skip
 * setting, data version), so a test sets these, makes the call and then reads the record. Graphics
 * handles are made through GraphicsCalls and counted by FakeGraphics, which lets the last test
 * tell which record releases them.
 */
#include "picture/SystemState.h"

#include <gtest/gtest.h>

#include "data/BasicInfo.h"
#include "game/picture/FakeGraphics.h"
#include "common/GameGlobals.h"

namespace {

// Puts back the start-up values the defaults read.
class SystemStateTest : public ::testing::Test {
protected:
    void TearDown() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenMagnification = 1;
        TileSize = 32;
        SkipModeSetting = 0;
        // Both records are replaced whole: the skip test fills the global SystemState and the
        // version test writes into BasicInfo.
        BasicInfo = Game_BasicInfo();
        SystemState = Game_SystemState();
    }
    FakeGraphics graphics_;
};

TEST_F(SystemStateTest, ConstructionGivesTheTableValues) {
    Game_SystemState state;
    InitSystemState(state);
    EXPECT_EQ(state.MainRunner.RunnerFlag, 1);
    EXPECT_EQ(state.CurrentBgmId, -1);
    EXPECT_EQ(state.MessageValues[MESSAGE_VALUE_SV0], 0);
    EXPECT_EQ(state.MessageValues[MESSAGE_VALUE_MESSAGE_X], -1);
    EXPECT_EQ(state.MessageValues[MESSAGE_VALUE_CHOICE_CURSOR], 0);
    EXPECT_EQ(state.ToneFramesLeft, -1);
    EXPECT_EQ(state.FlashFrames, -1);
    EXPECT_EQ(state.Fog[4], 255);
    EXPECT_EQ(state.Panorama[0], -1);
    EXPECT_EQ(state.InputTiming[0], 16);
    EXPECT_EQ(state.TextDisplayValues[1], 1000000);
    EXPECT_EQ(state.TransitionOptionValue, 20);
    EXPECT_EQ(state.PartyShadowNumbers, std::vector<int32_t>(5, -1));
    EXPECT_EQ(state.KeyCodes[2], 146);
    EXPECT_EQ(state.PadBits[0], 16);
    EXPECT_EQ(state.TextInputFontType, 1);
    EXPECT_EQ(state.InputFlags[1], 1);
    EXPECT_EQ(state.ScreenFilter.Screen, -1);
    EXPECT_EQ(state.ScreenshotGraphs[SCREENSHOT_SOURCE_SCREEN], -1);
    EXPECT_EQ(state.FontNames.size(), 5u);
    EXPECT_EQ(state.FontNameValues, std::vector<int32_t>(5, 0));
    EXPECT_EQ(state.LanguageOverride, -1);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
    DestroySystemState(state);
}

TEST_F(SystemStateTest, DefaultsFollowTheScreenAndTheTileSize) {
    struct Case {
        int32_t Width, Magnification, Tile;
        int32_t FontSize, LineSpacing;
        int16_t Window0, Window1, InputX, InputY;
    };
    // The font follows the width divided by the magnification: 640 / 2 = 320 and 639 get the small
    // one, 640 and 799 the middle one, 800 the large one. The positions follow the tile size with
    // fractions cut off: tile 40 gives 400 = 10 x 40, 172 = 4.3 x 40, 188 = 4.7 x 40 and 500 =
    // 12.5 x 40, while tile 16 gives 68 from 68.8.
    const Case cases[] = {
        {640, 2, 32, 12, 5, 320, 137, 150, 400},  // a 320-wide game shown doubled
        {640, 1, 32, 22, 10, 320, 137, 150, 400},
        {799, 1, 16, 22, 10, 160, 68, 75, 200},
        {800, 1, 48, 28, 10, 480, 206, 225, 600},
        {639, 1, 40, 12, 5, 400, 172, 188, 500},
    };
    for (const Case& c : cases) {
        ScreenWidth = c.Width;
        ScreenMagnification = c.Magnification;
        TileSize = c.Tile;
        Game_SystemState state;
        // Values unlike the defaults go in first, so the checks below show that the call
        // overwrites a record already in use.
        state.Volumes[1] = 7;
        state.ScreenFilter.GroupB.BlurTicks = 9;
        state.SaveNote = "note";
        SetSystemStateDefaults(state);
        EXPECT_EQ(state.FontSize, c.FontSize) << c.Width;
        EXPECT_EQ(state.LineSpacing, c.LineSpacing) << c.Width;
        EXPECT_EQ(state.MessageWindowValues[0], c.Window0) << c.Tile;
        EXPECT_EQ(state.MessageWindowValues[1], c.Window1) << c.Tile;
        EXPECT_EQ(state.TextInputPosition[0], c.InputX) << c.Tile;
        EXPECT_EQ(state.TextInputPosition[1], c.InputY) << c.Tile;
        EXPECT_EQ(state.Volumes[1], 100);
        EXPECT_EQ(state.ScreenFilter.GroupB.BlurTicks, 0);
        EXPECT_EQ(state.SaveNote, "");
    }
}

TEST_F(SystemStateTest, SkipModeIsClampedForTheGlobalRecordOnly) {
    struct Case {
        int32_t Setting, Clamped;
        float Share;
    };
    // The clamp range is 0 to 2, and the share halves with each level: 1.0, 0.5, 0.25. The
    // settings 5 and -3 lie outside it and land on 2 and 0.
    const Case cases[] = {{5, 2, 0.25f}, {1, 1, 0.5f}, {-3, 0, 1.0f}, {0, 0, 1.0f}};
    for (const Case& c : cases) {
        SkipModeSetting = c.Setting;
        Game_SystemState loaded;
        SetSystemStateDefaults(loaded);
        // A record built for a load or a snapshot keeps the setting as given.
        EXPECT_EQ(loaded.SkipMode, c.Setting);
        EXPECT_EQ(loaded.DrawShare, 1.0f);
        EXPECT_EQ(SkipModeSetting, c.Clamped);
        // The call above has already clamped the setting, so the raw value goes in again;
        // otherwise the global record would be tried with a number already in range.
        SkipModeSetting = c.Setting;
        SetSystemStateDefaults(SystemState);
        EXPECT_EQ(SystemState.SkipMode, c.Clamped);
        EXPECT_EQ(SystemState.DrawShare, c.Share);
        EXPECT_EQ(SkipModeSetting, c.Clamped);
    }
}

TEST_F(SystemStateTest, ChoiceOffsetsFollowTheDataVersion) {
    struct Case {
        int16_t Version;
        int32_t Magnification, Offset;
    };
    // From version 230 on the offset is 14 divided by the magnification, so 231 at 2 gives 7.
    // Version 229, one below the limit, gets -999.
    const Case cases[] = {{230, 1, 14}, {231, 2, 7}, {229, 1, -999}, {10000, 1, 14}};
    for (const Case& c : cases) {
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = c.Version;
        ScreenMagnification = c.Magnification;
        Game_SystemState state;
        SetSystemStateDefaults(state);
        EXPECT_EQ(state.ChoiceOffsets[0], c.Offset) << c.Version;
        EXPECT_EQ(state.ChoiceOffsets[1], c.Offset) << c.Version;
    }
}

TEST_F(SystemStateTest, DestroyDeletesTheCaptureImagesAndTheFilterScreen) {
    Game_SystemState state;
    InitSystemState(state);
    state.ScreenshotSoftImages[0] = GraphicsCalls.CreateSoftImage(64, 48);
    state.ScreenshotGraphs[0] = GraphicsCalls.GraphFromSoftImage(state.ScreenshotSoftImages[0]);
    state.ScreenFilter.Screen = GraphicsCalls.CreateDrawableScreen(64, 48, 0);
    // A snapshot copy forgets them without deleting.
    Game_SystemState copy = state;
    // The copy holds the same handle numbers as the original. Detaching clears them first, so
    // destroying the copy deletes nothing and both graphs stay alive; without it the original
    // would be left with dead handles.
    DetachSystemStateGraphics(copy);
    DestroySystemState(copy);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 2);
    DestroySystemState(state);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
    EXPECT_EQ(FakeGraphics::LiveSoftImages(), 0);
    EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
    EXPECT_EQ(state.ScreenFilter.Screen, -1);
}

}  // namespace
