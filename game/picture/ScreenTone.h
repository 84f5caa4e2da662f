// The screen tone, the flash, the screen filter and the two screenshot
// sources: the frame draw turns these fields of the system state into
// drawing, and the frame update advances them once per frame.
#pragma once
#include <cstdint>

struct Game_SystemState;

enum : int32_t {
    // ApplyScreenFilter passes: select the draw target; filter the map scene
    // (group A); filter the whole frame (group B) and show it.
    SCREEN_FILTER_PASS_TARGET = 0,
    SCREEN_FILTER_PASS_MAP = 1,
    SCREEN_FILTER_PASS_FRAME = 2,
};

enum : int32_t {
    // CaptureScreenshotSource modes.
    SCREENSHOT_MODE_MAP = 1,     // "<MAP_SCREENSHOT>"
    SCREENSHOT_MODE_SCREEN = 2,  // "<SCREENSHOT>"
};

// reset: brightness back to 255. Darkening pass (additive false): the map
// scene's brightness from the channels at or below 0, also given in
// `brightness` (three values) when not null. Additive pass: a screen-sized
// additive rectangle of the channels above 0; the blend mode is left
// additive.
void ApplyScreenTone(Game_SystemState& state, bool additive, bool reset, int32_t* brightness);
// Once per frame: the tone change, the flash count, the filter changes and
// the screenshot sources' captured-this-frame flags.
void UpdateScreenTone(Game_SystemState& state);
// Makes the filter work screen when there is none.
void EnsureFilterScreen(Game_SystemState& state);
void ApplyScreenFilter(Game_SystemState& state, int32_t pass);
// Captures the screen into the source when it has no graph yet or a
// refresh was asked for and it was not captured this frame; 1 when it
// captured, else 0.
int32_t CaptureScreenshotSource(Game_SystemState& state, int32_t mode);
// The hue of a filter wrapped by whole turns into -180..180 (mode 0) or
// 0..360 (mode 1); a hue already inside stays.
int32_t WrapFilterHue(int64_t hue, int32_t mode);
