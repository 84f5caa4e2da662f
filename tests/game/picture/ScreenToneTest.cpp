/*
 * Checks the screen tone, the flash and filter counters, the screen filter passes and the
 * screenshot sources through the graphics calls they make. UpdateScreenTone is the step per frame:
 * it moves the tone, lowers the counters and clears the capture flags. ApplyScreenTone and
 * ApplyScreenFilter then turn the state into calls without advancing it. The record belongs to the
 * fixture, while FrameStep is global and is reset after a test.
 */
#include "picture/ScreenTone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/picture/FakeGraphics.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

class ScreenToneTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (int32_t source = 0; source < SCREENSHOT_SOURCE_COUNT; ++source) {
            // A handle of -1 means that nothing was created. The graphs and soft images are freed
            // first, so the counts below show only leaks.
            if (state_.ScreenshotGraphs[source] != -1) GraphicsCalls.DeleteGraph(state_.ScreenshotGraphs[source]);
            if (state_.ScreenshotSoftImages[source] != -1) GraphicsCalls.DeleteSoftImage(state_.ScreenshotSoftImages[source]);
        }
        if (state_.ScreenFilter.Screen != -1) GraphicsCalls.DeleteGraph(state_.ScreenFilter.Screen);
        EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
        EXPECT_EQ(FakeGraphics::LiveSoftImages(), 0);
        EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
        FrameStep = 1;
    }
    void SetTone(int16_t red, int16_t green, int16_t blue) {
        state_.ToneCurrent[0] = red;
        state_.ToneCurrent[1] = green;
        state_.ToneCurrent[2] = blue;
    }
    // The parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
    // That is why they take the state as an argument and screen_ appears only in the expected
    // values.
    std::vector<std::string> Calls(void (*draw)(Game_SystemState&)) {
        FakeGraphics::Calls().clear();
        draw(state_);
        return FakeGraphics::Calls();
    }
    // A tone change as the screen colour command stores it.
    void StartToneChange(int16_t from, int16_t to, int16_t ticks) {
        for (int32_t i = 0; i < 3; ++i) {
            state_.ToneStart[i] = state_.ToneCurrent[i] = from;
            state_.ToneTarget[i] = to;
        }
        // Both counters start at the full length. The colour command stores one more than its
        // argument, so 31 here stands for a length of 30.
        state_.ToneFramesLeft = state_.ToneFrames = ticks;
    }
    void EnableFilter() {
        state_.ScreenFilter.Enabled = 1;
        EnsureFilterScreen(state_);
        // The handle exists only after EnsureFilterScreen, so the text used in the expected calls
        // is made last.
        screen_ = std::to_string(state_.ScreenFilter.Screen);
    }

    FakeGraphics graphics_;
    Game_SystemState state_;
    std::string screen_;
};

TEST_F(ScreenToneTest, ToneDarkensAndAdds) {
    struct Case {
        int16_t Red, Green, Blue;
        std::vector<std::string> Darkening;
        std::vector<int32_t> Brightness;
        std::vector<std::string> Additive;
    };
    const std::vector<std::string> additiveStart = {"SetBlendMode(2,255)", "SetBrightness(255,255,255)"};
    // A negative channel lowers the brightness, so -50 gives 205; a positive one is added by a
    // rectangle. The colour packs red, green and blue: 100 in each gives 6579300, and green 50
    // alone gives 50 x 256 = 12800. When all three channels are positive the darkening pass makes
    // no call and leaves the caller's array at -1.
    const Case cases[] = {
        {-255, 0, 0, {"SetBrightness(0,255,255)"}, {0, 255, 255}, additiveStart},
        {100, 100, 100, {}, {-1, -1, -1},
         {"SetBlendMode(2,255)", "SetBrightness(255,255,255)", "DrawRect(0,0,640,480,6579300,1)"}},
        {-50, 50, 0, {"SetBrightness(205,255,255)"}, {205, 255, 255},
         {"SetBlendMode(2,255)", "SetBrightness(255,255,255)", "DrawRect(0,0,640,480,12800,1)"}},
        {0, 0, 0, {"SetBrightness(255,255,255)"}, {255, 255, 255}, additiveStart},
    };
    for (const Case& c : cases) {
        SetTone(c.Red, c.Green, c.Blue);
        int32_t brightness[3] = {-1, -1, -1};
        FakeGraphics::Calls().clear();
        ApplyScreenTone(state_, false, false, brightness);
        EXPECT_EQ(FakeGraphics::Calls(), c.Darkening) << c.Red;
        EXPECT_EQ(std::vector<int32_t>(brightness, brightness + 3), c.Brightness) << c.Red;
        FakeGraphics::Calls().clear();
        // The additive pass accepts a null brightness array. Its blend mode is set even when no
        // rectangle follows.
        ApplyScreenTone(state_, true, false, nullptr);
        EXPECT_EQ(FakeGraphics::Calls(), c.Additive) << c.Red;
    }
    FakeGraphics::Calls().clear();
    // With the last flag set, only the brightness reset is left and the blend mode is not touched.
    ApplyScreenTone(state_, true, true, nullptr);
    EXPECT_EQ(FakeGraphics::Calls(), std::vector<std::string>{"SetBrightness(255,255,255)"});
}

TEST_F(ScreenToneTest, AToneChangeFrameByFrame) {
    struct Case {
        int32_t Step;
        int32_t Update;  // counted from 1
        int16_t Red;
        int16_t FramesLeft;
    };
    // The tone is worked out from the frames left before they are lowered: target + (start -
    // target) x left / 31. Update 1 still has 31 left and gives 0; update 2 has 30 left, 255 x 30
    // / 31 is cut to 246, and the tone is -9. The count stops at 0 even when a step of 2 would
    // pass it, the next update sets the exact target, and -1 then means no change is running.
    const Case cases[] = {
        {1, 1, 0, 30},   {1, 2, -9, 29},  {1, 31, -247, 0}, {1, 32, -255, -1}, {1, 40, -255, -1},
        {2, 1, 0, 29},   {2, 16, -247, 0}, {2, 17, -255, -1},
    };
    for (const Case& c : cases) {
        FrameStep = c.Step;
        StartToneChange(0, -255, 31);
        for (int32_t update = 0; update < c.Update; ++update) UpdateScreenTone(state_);
        EXPECT_EQ(state_.ToneCurrent[0], c.Red) << c.Step << " " << c.Update;
        EXPECT_EQ(state_.ToneCurrent[2], c.Red) << c.Step << " " << c.Update;
        EXPECT_EQ(state_.ToneFramesLeft, c.FramesLeft) << c.Step << " " << c.Update;
    }
    // A change without a length takes its target at once.
    StartToneChange(40, -60, 0);
    UpdateScreenTone(state_);
    EXPECT_EQ(state_.ToneCurrent[1], -60);
    EXPECT_EQ(state_.ToneFramesLeft, -1);
    StartToneChange(40, -60, -5);
    // Frames are left but the total is negative, so the target is taken directly and no share of
    // the length is worked out.
    state_.ToneFramesLeft = 3;
    UpdateScreenTone(state_);
    EXPECT_EQ(state_.ToneCurrent[1], -60);
    EXPECT_EQ(state_.ToneFramesLeft, -1);
}

TEST_F(ScreenToneTest, FlashAndFilterCountersAndCaptureFlags) {
    FrameStep = 2;
    state_.FlashFramesLeft = 3;
    // With a frame step of 2 the filter counters still fall by one an update: over the two updates
    // with the filter on, 5 goes to 4 and then 3, and 1 stops at 0. The flash does follow the
    // frame step, from 3 to 1 to -1.
    state_.ScreenFilter.GroupA.HsbTicksLeft = 1;
    state_.ScreenFilter.GroupB.BlurTicksLeft = 5;
    state_.ScreenshotCaptured[1] = 1;
    UpdateScreenTone(state_);
    EXPECT_EQ(state_.FlashFramesLeft, 1);
    // The filter counts only while it is on.
    EXPECT_EQ(state_.ScreenFilter.GroupB.BlurTicksLeft, 5);
    EXPECT_EQ(state_.ScreenshotCaptured[1], 0);
    state_.ScreenFilter.Enabled = 1;
    UpdateScreenTone(state_);
    UpdateScreenTone(state_);
    EXPECT_EQ(state_.FlashFramesLeft, -1);  // no lower clamp; no longer drawn
    EXPECT_EQ(state_.ScreenFilter.GroupA.HsbTicksLeft, 0);
    EXPECT_EQ(state_.ScreenFilter.GroupB.BlurTicksLeft, 3);
    UpdateScreenTone(state_);
    EXPECT_EQ(state_.FlashFramesLeft, -1);
}

TEST_F(ScreenToneTest, HueWraps) {
    struct Case {
        int64_t Hue;
        int32_t Mode, Wrapped;
    };
    // Mode 0 wraps into -180 to 180 and mode 1 into 0 to 360, with both ends kept: 540 becomes 180
    // and 720 becomes 360. The hue has 64 bits because 3000000000 does not fit in 32; its
    // remainder by 360 is 120.
    const Case cases[] = {
        {540, 0, 180}, {-181, 0, 179}, {180, 0, 180}, {-180, 0, -180}, {181, 0, -179}, {3000000000, 0, 120},
        {-1, 1, 359},  {720, 1, 360},  {360, 1, 360}, {0, 1, 0},       {-360, 1, 0},   {-3000000000, 1, 240},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapFilterHue(c.Hue, c.Mode), c.Wrapped) << c.Hue << " " << c.Mode;
}

TEST_F(ScreenToneTest, FilterPasses) {
    // Off: the normal screen, nothing filtered or copied.
    EXPECT_EQ(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_TARGET); }),
              std::vector<std::string>{"SelectDrawScreen(-2)"});
    EXPECT_TRUE(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_FRAME); }).empty());

    EnableFilter();
    EXPECT_EQ(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_TARGET); }),
              std::vector<std::string>{"SelectDrawScreen(" + screen_ + ")"});
    // Mode 0 with all end values 0 and no change running: no HSB filter.
    EXPECT_TRUE(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_MAP); }).empty());
    // Mode 1 is applied even when its three values are 0, unlike mode 0, which is skipped then.
    state_.ScreenFilter.GroupA.HsbMode = 1;
    EXPECT_EQ(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_MAP); }),
              std::vector<std::string>{"FilterHsb(" + screen_ + ",1,0,0,0)"});
    // Group B: a blur end value of 9 with no change running, then the copy.
    state_.ScreenFilter.GroupB.BlurEnd = 9;
    state_.ScreenFilter.GroupB.HsbEnd[0] = 540;
    // The order matters: the filters work on the filter screen, then drawing goes back to the
    // normal screen, and only then is the result copied there. The hue 540 is wrapped to 180, and
    // the blur end value 9 becomes the strength 900.
    EXPECT_EQ(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_FRAME); }),
              (std::vector<std::string>{"FilterHsb(" + screen_ + ",0,180,0,0)", "FilterGauss(" + screen_ + ",16,900)",
                                        "SelectDrawScreen(-2)", "DrawImageAt(0,0," + screen_ + ",0)"}));
}

TEST_F(ScreenToneTest, FilterChangesRunFromStartToEnd) {
    EnableFilter();
    Game_ScreenFilterGroup& a = state_.ScreenFilter.GroupA;
    a.HsbStart[1] = 100;
    a.HsbEnd[1] = -100;
    a.HsbTicks = 4;
    a.HsbTicksLeft = 3;
    a.BlurStart = 40;
    a.BlurEnd = 0;
    a.BlurTicks = 10;
    a.BlurTicksLeft = 9;
    // Saturation -100 + 200 x 3 / 4; the blur strength 40 x 100 x 9 / 10
    // capped at 1600.
    EXPECT_EQ(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_MAP); }),
              (std::vector<std::string>{"FilterHsb(" + screen_ + ",0,0,50,0)", "FilterGauss(" + screen_ + ",16,1600)"}));
    // With 1 of 10 ticks left the strength is 40 x 100 x 1 / 10 = 400, which also takes the
    // smaller filter width of 8 instead of 16.
    a.BlurTicksLeft = 1;
    EXPECT_EQ(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_MAP); })[1],
              "FilterGauss(" + screen_ + ",8,400)");
    // Zero ticks divide by one.
    a.HsbTicks = 0;
    // The result is -100 + 200 x 2 / 1 = 300, so the saturation is not held between its start and
    // end values.
    a.HsbTicksLeft = 2;
    EXPECT_EQ(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_MAP); })[0],
              "FilterHsb(" + screen_ + ",0,0,300,0)");
    // A filter left on without its screen draws to the normal screen.
    GraphicsCalls.DeleteGraph(state_.ScreenFilter.Screen);
    // The handle is set to -1 along with the deletion, or TearDown would delete the same graph
    // again.
    state_.ScreenFilter.Screen = -1;
    EXPECT_EQ(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_TARGET); }),
              std::vector<std::string>{"SelectDrawScreen(-2)"});
    EXPECT_TRUE(Calls([](Game_SystemState& s) { ApplyScreenFilter(s, SCREEN_FILTER_PASS_FRAME); }).empty());
}

TEST_F(ScreenToneTest, ScreenshotSourcesCaptureOncePerFrame) {
    // The map source is captured when missing and then kept.
    EXPECT_EQ(CaptureScreenshotSource(state_, SCREENSHOT_MODE_MAP), 1);
    const Tovix::HANDLE_ID map = state_.ScreenshotGraphs[SCREENSHOT_SOURCE_MAP];
    EXPECT_EQ(FakeGraphics::Size(map).Width, 640);
    // Clears the captured flags, yet the map source is not taken again, because its graph is still
    // there.
    UpdateScreenTone(state_);
    EXPECT_EQ(CaptureScreenshotSource(state_, SCREENSHOT_MODE_MAP), 0);
    EXPECT_EQ(state_.ScreenshotGraphs[SCREENSHOT_SOURCE_MAP], map);

    // Two shows in one frame capture once; the next frame captures again,
    // replacing the graph and keeping the soft image.
    for (int show = 0; show < 2; ++show) {
        state_.ScreenshotRefresh[SCREENSHOT_SOURCE_SCREEN] = 1;
        // The refresh request is set before both shows, so it is the captured flag of this frame
        // that stops the second one.
        EXPECT_EQ(CaptureScreenshotSource(state_, SCREENSHOT_MODE_SCREEN), show == 0 ? 1 : 0);
    }
    const Tovix::HANDLE_ID first = state_.ScreenshotGraphs[SCREENSHOT_SOURCE_SCREEN];
    const Tovix::HANDLE_ID soft = state_.ScreenshotSoftImages[SCREENSHOT_SOURCE_SCREEN];
    UpdateScreenTone(state_);
    EXPECT_EQ(CaptureScreenshotSource(state_, SCREENSHOT_MODE_SCREEN), 1);
    EXPECT_FALSE(FakeGraphics::IsLive(first));
    EXPECT_EQ(state_.ScreenshotSoftImages[SCREENSHOT_SOURCE_SCREEN], soft);
    // One graph for the map source and one for the screen source: the replaced graph is gone.
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 2);
    EXPECT_EQ(CaptureScreenshotSource(state_, 3), 0);
}

}  // namespace
