/*
 * Holds the graphics record shared by the library and the small functions that fill and read it,
 * beside the rectangle clip and the packing of screen colours. The setters only store their values
 * and return 0, touching no device, and the size and colour-depth queries put defaults in place of
 * unset values. The colour functions look at HardwareInUse on each call, so a code packed before
 * that flag changes may not unpack to the same colour afterwards.
 */
#include "TvGraphics.h"

#include "TvBaseImage.h"
#include "TvMemImg.h"

namespace Tovix {

GRAPHICS_STATE GraphicsState;

namespace {
int32_t ClampInto(int32_t value, int32_t low, int32_t high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}
}  // namespace

// An inverted rectangle is first collapsed onto its left or top edge, because clamping alone would
// leave it inverted. Each edge is then clamped by itself: with bounds 0, 0, 640, 480, a rectangle
// from x 700 to 800 ends with both at 640, so its width is 0.
int Graphics_ClipRect(int32_t* rect, const int32_t* bounds) {
    if (rect[2] < rect[0]) rect[2] = rect[0];
    if (rect[3] < rect[1]) rect[3] = rect[1];
    rect[3] = ClampInto(rect[3], bounds[1], bounds[3]);
    rect[1] = ClampInto(rect[1], bounds[1], bounds[3]);
    rect[2] = ClampInto(rect[2], bounds[0], bounds[2]);
    rect[0] = ClampInto(rect[0], bounds[0], bounds[2]);
    return 0;
}

namespace {
// The software renderer draws 16-bit screens as R5G6B5 and every other
// screen as 32-bit XRGB.
const PIXEL_FORMAT* SoftwareScreenFormat() {
    return MemImg_GetKindColorData(GraphicsState.Screen.ColorBits == 16 ? MEMIMG_KIND_RGB565 : MEMIMG_KIND_XRGB8888,
                                   0, 0);
}
}  // namespace

uint32_t ColorCode_FromRgb(int r, int g, int b) {
    // Components must lie in 0 to 255, as nothing masks them before the shifts; 255, 128, 0 gives
    // 0xFFFF8000.
    if (GraphicsState.HardwareInUse) return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    // The screen formats have no alpha channel: the alpha given is not used.
    return ColorCode_FromRgbaForFormat(SoftwareScreenFormat(), r, g, b, 255);
}

int ColorCode_ToRgb(uint32_t code, int* r, int* g, int* b) {
    // This branch drops the alpha byte and writes through all three pointers, so none may be null.
    if (GraphicsState.HardwareInUse) {
        *r = int((code >> 16) & 255);
        *g = int((code >> 8) & 255);
        *b = int(code & 255);
        return 0;
    }
    return ColorCode_ToRgba(SoftwareScreenFormat(), code, r, g, b, nullptr);
}

int Graphics_SetScreenMode(int width, int height, int colorBits, int refreshRate) {
    GraphicsState.Screen.Width = width;
    GraphicsState.Screen.Height = height;
    GraphicsState.Screen.ColorBits = colorBits;
    GraphicsState.Screen.RefreshRate = refreshRate;
    return 0;
}

int Graphics_QueryColorBits() { return GraphicsState.Screen.ColorBits != 0 ? GraphicsState.Screen.ColorBits : 16; }

int Graphics_GetRequestedScreenSize(int* width, int* height) {
    // Both sides must be positive to count as set: a stored 800 x 0 reads as 640 x 480, not 800 x
    // 480.
    const bool set = GraphicsState.Screen.Width > 0 && GraphicsState.Screen.Height > 0;
    if (width != nullptr) *width = set ? GraphicsState.Screen.Width : 640;
    if (height != nullptr) *height = set ? GraphicsState.Screen.Height : 480;
    return 0;
}

int Graphics_SetFullScreenResolutionKind(int kind) {
    GraphicsState.Screen.FullScreenResolutionKind = kind;
    // A new request also resets the current kind, discarding any earlier display-mode choice.
    GraphicsState.Screen.CurrentFullScreenKind = kind;
    return 0;
}

int Graphics_GetFullScreenResolutionMode() { return GraphicsState.Screen.CurrentFullScreenKind; }

int Graphics_ChangeScreenMode(int, int, int, int, int, int) { return 0; }

int Graphics_QueryScreenState(int* width, int* height, int* colorBits) {
    Graphics_GetRequestedScreenSize(width, height);
    if (colorBits != nullptr) *colorBits = Graphics_QueryColorBits();
    return 0;
}

int Graphics_SetGraphRestoreFunction(GRAPHICS_RESTORE_FUNCTION function) {
    GraphicsState.RestoreFunction = function;
    return 0;
}

int Graphics_HasGraphRestoreCallback() { return GraphicsState.RestoreFunction != nullptr ? 1 : 0; }

int Graphics_SetBackgroundColor(int red, int green, int blue) {
    GraphicsState.Screen.BackgroundColorSet = 1;
    GraphicsState.Screen.BackgroundRed = red;
    GraphicsState.Screen.BackgroundGreen = green;
    GraphicsState.Screen.BackgroundBlue = blue;
    return 0;
}

int Graphics_SelectDrawScreen(int screen) {
    GraphicsState.Screen.DrawScreen = screen;
    return 0;
}

int Graphics_QueryDrawScreen() { return GraphicsState.Screen.DrawScreen; }

int Graphics_QueryVBlankWait() { return GraphicsState.Screen.NoVBlankWait ? 0 : 1; }

int Graphics_SetVBlankWait(int wait) {
    // Stored inverted, so the zero-initialised record means waiting is on.
    GraphicsState.Screen.NoVBlankWait = wait ? 0 : 1;
    return 0;
}

namespace {
int FlipFromSystemCount = 0;
int GdiCompatible = 0;
}  // namespace

int Graphics_FlipFromSystem() {
    FlipFromSystemCount += 1;
    return 0;
}

int Graphics_GetFlipFromSystemCount() { return FlipFromSystemCount; }

int Graphics_SetGdiCompatible(int flag) {
    GdiCompatible = flag;
    return 0;
}

int Graphics_Win_QueryGdiCompatible() { return GdiCompatible; }

int Movie_ResumeAll() { return 0; }

}  // namespace Tovix
