/*
 * Keeps the screen-wide colour effects of a Game_SystemState moving and draws them.
 * UpdateScreenTone advances the counters, while ApplyScreenTone and ApplyScreenFilter turn the
 * current values into brightness, rectangles and filter calls. The filter passes depend on order:
 * the target pass sends drawing to the work screen, the map pass filters what is there so far, and
 * the frame pass filters the whole and copies it to the back screen. Screenshot captures share the
 * same state and are limited to one refresh per source between updates.
 */
#include "picture/ScreenTone.h"

#include <algorithm>

#include "picture/GraphicsCalls.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// Blur strengths are hundredths of the stored blur values, so 1600 stands for 16 and 800 for 8.
constexpr int32_t BLUR_STRENGTH_CAP = 1600;
constexpr int32_t BLUR_WIDE_ABOVE = 800;
constexpr int32_t BLUR_PIXELS_NARROW = 8;
constexpr int32_t BLUR_PIXELS_WIDE = 16;

int32_t Saturate32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int16_t Saturate16(int64_t value) { return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX)); }

int32_t Channel(int32_t value) { return std::clamp(value, 0, 255); }

// end + (start - end) x left / ticks, as the filter changes run.
int64_t FilterStep(int64_t end, int64_t start, int64_t left, int32_t ticks) {
    // With end 100, start 0 and 15 of 60 ticks left this gives 100 - 25 = 75; at 0 left it is
    // exactly the end value. The lower bound of 1 prevents a division by zero.
    return end + (start - end) * left / std::max(ticks, 1);
}

void ApplyHsb(const Game_ScreenFilterGroup& group, Tovix::HANDLE_ID screen) {
    int64_t values[3];
    if (group.HsbTicksLeft != group.HsbTicks) {
        for (int32_t i = 0; i < 3; ++i) values[i] = FilterStep(group.HsbEnd[i], group.HsbStart[i], group.HsbTicksLeft, group.HsbTicks);
    } else {
        // Equal counts mean that no tick has been counted down. Outside mode 1 the end values are
        // then used only for a change without length, and only if one of them is not zero.
        const bool anyEnd = group.HsbEnd[0] != 0 || group.HsbEnd[1] != 0 || group.HsbEnd[2] != 0;
        if (group.HsbMode != 1 && !(group.HsbTicksLeft <= 0 && anyEnd)) return;
        for (int32_t i = 0; i < 3; ++i) values[i] = group.HsbEnd[i];
    }
    GraphicsCalls.FilterHsb(screen, group.HsbMode, WrapFilterHue(values[0], group.HsbMode), Saturate32(values[1]),
                            Saturate32(values[2]));
}

void ApplyBlur(const Game_ScreenFilterGroup& group, Tovix::HANDLE_ID screen) {
    int32_t strength = 0;
    if (group.BlurTicksLeft != group.BlurTicks) {
        // Scaling by 100 before the division keeps fractions: from 0 to 1 with 2 of 4 ticks left
        // the strength is 50, where unscaled integers would already give 1.
        const int64_t step = FilterStep(int64_t(group.BlurEnd) * 100, int64_t(group.BlurStart) * 100,
                                        group.BlurTicksLeft, group.BlurTicks);
        strength = Saturate32(std::min<int64_t>(step, BLUR_STRENGTH_CAP));
    } else if (group.BlurTicksLeft <= 0 && group.BlurEnd != 0) {
        strength = Saturate32(int64_t(group.BlurEnd) * 100);
    } else {
        return;
    }
    GraphicsCalls.FilterGauss(screen, strength > BLUR_WIDE_ABOVE ? BLUR_PIXELS_WIDE : BLUR_PIXELS_NARROW, strength);
}

void CountDown(int32_t& ticksLeft) { ticksLeft = std::max(ticksLeft - 1, 0); }

}  // namespace

// Rounds the excess up to whole turns. In mode 0 a hue of 500 is 320 too high, (320 + 359) / 360
// is 1 turn, and the result is 140. The range spans a full turn, so the first correction never
// triggers the second.
int32_t WrapFilterHue(int64_t hue, int32_t mode) {
    const int64_t low = mode == 1 ? 0 : -180, high = mode == 1 ? 360 : 180;
    if (hue > high) hue -= (hue - high + 359) / 360 * 360;
    if (hue < low) hue += (low - hue + 359) / 360 * 360;
    return int32_t(hue);
}

void ApplyScreenTone(Game_SystemState& state, bool additive, bool reset, int32_t* brightness) {
    const int16_t* tone = state.ToneCurrent;
    if (reset) {
        GraphicsCalls.SetBrightness(255, 255, 255);
        return;
    }
    if (!additive) {
        // With all channels above 0 neither the brightness nor the caller's array is written, so
        // the caller must have set its three values beforehand.
        if (tone[0] > 0 && tone[1] > 0 && tone[2] > 0) return;
        int32_t levels[3];
        // A tone of -55 gives level 200; a channel above 0 stays at 255 here and is left to the
        // additive pass.
        for (int32_t i = 0; i < 3; ++i) levels[i] = tone[i] <= 0 ? Channel(255 + tone[i]) : 255;
        GraphicsCalls.SetBrightness(levels[0], levels[1], levels[2]);
        if (brightness != nullptr) std::copy(levels, levels + 3, brightness);
        return;
    }
    // Blend mode and brightness are set before the early return, so they change even when no
    // rectangle is drawn.
    GraphicsCalls.SetBlendMode(GAME_BLEND_ADD, 255);
    GraphicsCalls.SetBrightness(255, 255, 255);
    if (tone[0] <= 0 && tone[1] <= 0 && tone[2] <= 0) return;
    GraphicsCalls.DrawRect(0, 0, ScreenWidth, ScreenHeight,
                           GraphicsCalls.ColorFromRgb(Channel(tone[0]), Channel(tone[1]), Channel(tone[2])), 1);
}

void UpdateScreenTone(Game_SystemState& state) {
    if (state.ToneFramesLeft >= 0) {
        if (state.ToneFrames <= 0) {
            // A change without a length takes its target at once.
            std::copy(state.ToneTarget, state.ToneTarget + 3, state.ToneCurrent);
            state.ToneFramesLeft = -1;
        } else {
            for (int32_t i = 0; i < 3; ++i) {
                const int64_t target = state.ToneTarget[i];
                state.ToneCurrent[i] =
                    Saturate16(target + int64_t(state.ToneFramesLeft) * (state.ToneStart[i] - target) / state.ToneFrames);
            }
            // The count stops at 0 before it becomes -1, even if FrameStep is larger than what is
            // left. That gives one more update with 0 left, in which the formula above lands
            // exactly on the target.
            state.ToneFramesLeft = state.ToneFramesLeft == 0 ? int16_t(-1)
                                                             : int16_t(std::max(state.ToneFramesLeft - FrameStep, 0));
        }
    }
    if (state.FlashFramesLeft > 0) state.FlashFramesLeft = Saturate16(int64_t(state.FlashFramesLeft) - FrameStep);
    if (state.ScreenFilter.Enabled != 0) {
        for (Game_ScreenFilterGroup* group : {&state.ScreenFilter.GroupA, &state.ScreenFilter.GroupB}) {
            CountDown(group->HsbTicksLeft);
            CountDown(group->BlurTicksLeft);
        }
    }
    for (int32_t& captured : state.ScreenshotCaptured) captured = 0;
}

void EnsureFilterScreen(Game_SystemState& state) {
    if (state.ScreenFilter.Screen == -1) {
        state.ScreenFilter.Screen = GraphicsCalls.CreateDrawableScreen(ScreenWidth, ScreenHeight, 0);
    }
}

void ApplyScreenFilter(Game_SystemState& state, int32_t pass) {
    Game_ScreenFilter& filter = state.ScreenFilter;
    // Without its work screen the filter cannot run: the frame goes to the
    // normal screen as with the filter off.
    const bool running = filter.Enabled != 0 && filter.Screen != -1;
    if (pass == SCREEN_FILTER_PASS_TARGET) {
        GraphicsCalls.SelectDrawScreen(running ? filter.Screen : GAME_DRAW_SCREEN_BACK);
        return;
    }
    if (filter.Enabled != 1 || !running) return;
    const Game_ScreenFilterGroup& group = pass == SCREEN_FILTER_PASS_MAP ? filter.GroupA : filter.GroupB;
    ApplyHsb(group, filter.Screen);
    ApplyBlur(group, filter.Screen);
    if (pass == SCREEN_FILTER_PASS_FRAME) {
        // The target must change first, or the work screen would be drawn onto itself.
        GraphicsCalls.SelectDrawScreen(GAME_DRAW_SCREEN_BACK);
        GraphicsCalls.DrawImageAt(0, 0, filter.Screen, 0);
    }
}

int32_t CaptureScreenshotSource(Game_SystemState& state, int32_t mode) {
    if (mode != SCREENSHOT_MODE_MAP && mode != SCREENSHOT_MODE_SCREEN) return 0;
    const int32_t source = mode - 1;
    Tovix::HANDLE_ID& graph = state.ScreenshotGraphs[source];
    // A refresh asked for after this frame's capture stays pending until UpdateScreenTone clears
    // the captured flag. A source without a graph is captured regardless of both flags.
    const bool refresh = state.ScreenshotRefresh[source] == 1 && state.ScreenshotCaptured[source] == 0;
    if (graph != -1 && !refresh) return 0;
    Tovix::HANDLE_ID& softImage = state.ScreenshotSoftImages[source];
    if (softImage == -1) softImage = GraphicsCalls.CreateSoftImage(ScreenWidth, ScreenHeight);
    GraphicsCalls.CopyDrawScreenToSoftImage(0, 0, ScreenWidth, ScreenHeight, softImage);
    if (graph != -1) GraphicsCalls.DeleteGraph(graph);
    graph = GraphicsCalls.GraphFromSoftImage(softImage);
    state.ScreenshotRefresh[source] = 0;
    state.ScreenshotCaptured[source] = 1;
    return 1;
}
