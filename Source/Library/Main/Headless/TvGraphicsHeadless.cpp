// Headless graphics platform: the presented frame and its destination stay in
// memory for tests; the vertical blank, the refresh timer and the display
// mode are test-driven; no hardware back end is offered.
#include <cstring>

#include "TvGraphics.h"
#include "TvD3D9.h"
#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

enum : int { HEADLESS_VSYNC_NOT_OBTAINED = 1, HEADLESS_VSYNC_NOT_INITIALISED = 2 };

struct HEADLESS_GRAPHICS_STATE {
    HEADLESS_FRAME Frame;
    int VSyncMade = 0;
    int VSyncObject = 0;  // stands for the platform's object
    int VSyncWaits = 0;
    int TimerRunning = 0;
    int DisplayModeFails = 0;
    int VSyncFails = 0;  // 0, or which step of making the object fails
    // How the object was last tied to the window: 0 not tied, 1 tied while
    // no Direct3D 9 device existed, 2 tied with the device there.
    int VSyncTie = 0;
    DISPLAY_MODE DisplayMode{-1, -1, -1, -1};
    int RefreshRate = 60;
    int64_t BlankPeriod = 0;  // nanoseconds on the test's timeline; 0 = no wait
    int64_t BlankJitter = 0;
};
HEADLESS_GRAPHICS_STATE HeadlessGraphics;

int BytesPerPixel(int colorBits) { return colorBits == 16 ? 2 : 4; }

}  // namespace

int GraphicsPlatform_Present(const GRAPHICS_PRESENT& present) {
    if (WindowState.MainWindow == nullptr) return -1;
    HEADLESS_FRAME& frame = HeadlessGraphics.Frame;
    frame.PresentCount += 1;
    frame.Present = present;
    frame.Present.Pixels = nullptr;
    if (present.ClearBlack) frame.ClearCount += 1;
    const size_t rowBytes = size_t(present.Width) * BytesPerPixel(present.ColorBits);
    const size_t pitchBytes = size_t(present.PitchPixels) * BytesPerPixel(present.ColorBits);
    frame.Pixels.resize(rowBytes * size_t(present.Height));
    const auto* source = static_cast<const uint8_t*>(present.Pixels);
    for (int y = 0; y < present.Height; ++y) {
        std::memcpy(frame.Pixels.data() + rowBytes * size_t(y), source + pitchBytes * size_t(y), rowBytes);
    }
    return 0;
}

int GraphicsPlatform_CreateVSync() {
    if (HeadlessGraphics.VSyncFails) {
        HeadlessGraphics.VSyncObject = 0;
        return HeadlessGraphics.VSyncFails == HEADLESS_VSYNC_NOT_INITIALISED ? VSYNC_NOT_INITIALISED
                                                                            : VSYNC_NOT_OBTAINED;
    }
    HeadlessGraphics.VSyncMade += 1;
    HeadlessGraphics.VSyncObject = 1;
    HeadlessGraphics.VSyncTie = 0;
    return 1;
}

void GraphicsPlatform_TieVSyncToWindow() {
    if (HeadlessGraphics.VSyncObject) HeadlessGraphics.VSyncTie = D3D9Objects.Device != nullptr ? 2 : 1;
}

namespace {

int64_t BlankTime(int64_t index) {
    return index * HeadlessGraphics.BlankPeriod + (index % 2 != 0 ? HeadlessGraphics.BlankJitter : 0);
}

}  // namespace

// The timeline moves on to the first blank after now.
void GraphicsPlatform_WaitForVerticalBlank() {
    if (!HeadlessGraphics.VSyncObject) return;
    HeadlessGraphics.VSyncWaits += 1;
    uint64_t* timeline = Headless_GetTimeline();
    const int64_t period = HeadlessGraphics.BlankPeriod;
    if (timeline == nullptr || period <= 0) return;
    const auto now = int64_t(*timeline);
    int64_t index = now / period;
    while (BlankTime(index) <= now) ++index;
    *timeline = uint64_t(BlankTime(index));
}

void GraphicsPlatform_ReleaseVSync() { HeadlessGraphics.VSyncObject = 0; }

void* GraphicsPlatform_GetVSyncObject() { return HeadlessGraphics.VSyncObject ? &HeadlessGraphics.VSyncObject : nullptr; }

void GraphicsPlatform_SetRefreshTimer(int on) { HeadlessGraphics.TimerRunning = on; }

int GraphicsPlatform_ChangeDisplayMode(const DISPLAY_MODE& mode) {
    if (HeadlessGraphics.DisplayModeFails) return -1;
    HeadlessGraphics.DisplayMode = mode;
    return 0;
}

void GraphicsPlatform_RestoreDisplayMode() { HeadlessGraphics.DisplayMode = DISPLAY_MODE{-1, -1, -1, -1}; }

// The headless build carries no shader code (the shader tool links the
// library, so the library cannot wait for its output).
const char* GraphicsPlatform_FilterShaderCode(int, int) { return nullptr; }

int GraphicsPlatform_GetRefreshRate() { return WindowState.MainWindow != nullptr ? HeadlessGraphics.RefreshRate : -1; }

// Headless drawing is the software renderer's alone.
const GRAPHICS_BACKEND* GraphicsPlatform_GetBackend(int) { return nullptr; }

// No Direct3D 9 device here: tests install a recording one.
const D3D9_API* D3D9Api_GetPlatformTable() { return nullptr; }

const HEADLESS_FRAME& Headless_GetFrame() { return HeadlessGraphics.Frame; }

void Headless_ResetGraphics() { HeadlessGraphics = HEADLESS_GRAPHICS_STATE{}; }

int Headless_GetVSyncWaits() { return HeadlessGraphics.VSyncWaits; }

int Headless_GetVSyncTie() { return HeadlessGraphics.VSyncTie; }

int Headless_IsRefreshTimerRunning() { return HeadlessGraphics.TimerRunning; }

void Headless_FireRefreshTimer() {
    if (HeadlessGraphics.TimerRunning) Graphics_Win_RefreshTimerProc(WindowState.MainWindow, 0, 0, 0);
}

void Headless_SetDisplayModeFails(bool fails) { HeadlessGraphics.DisplayModeFails = fails ? 1 : 0; }

void Headless_SetVSyncFails(bool fails) { HeadlessGraphics.VSyncFails = fails ? HEADLESS_VSYNC_NOT_OBTAINED : 0; }
void Headless_SetVSyncInitialiseFails() { HeadlessGraphics.VSyncFails = HEADLESS_VSYNC_NOT_INITIALISED; }

DISPLAY_MODE Headless_GetDisplayMode() { return HeadlessGraphics.DisplayMode; }

void Headless_SetRefreshRate(int rate) { HeadlessGraphics.RefreshRate = rate; }

void Headless_SetVerticalBlanks(int64_t period, int64_t jitter) {
    HeadlessGraphics.BlankPeriod = period;
    HeadlessGraphics.BlankJitter = jitter;
}

}  // namespace Tovix
