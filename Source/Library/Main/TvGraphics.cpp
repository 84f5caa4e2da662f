#include "TvGraphics.h"

namespace Tovix {

GRAPHICS_STATE GraphicsState;

namespace {
int32_t ClampInto(int32_t value, int32_t low, int32_t high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}
}  // namespace

int Graphics_ClipRect(int32_t* rect, const int32_t* bounds) {
    if (rect[2] < rect[0]) rect[2] = rect[0];
    if (rect[3] < rect[1]) rect[3] = rect[1];
    rect[3] = ClampInto(rect[3], bounds[1], bounds[3]);
    rect[1] = ClampInto(rect[1], bounds[1], bounds[3]);
    rect[2] = ClampInto(rect[2], bounds[0], bounds[2]);
    rect[0] = ClampInto(rect[0], bounds[0], bounds[2]);
    return 0;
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
    const bool set = GraphicsState.Screen.Width > 0 && GraphicsState.Screen.Height > 0;
    if (width != nullptr) *width = set ? GraphicsState.Screen.Width : 640;
    if (height != nullptr) *height = set ? GraphicsState.Screen.Height : 480;
    return 0;
}

int Graphics_SetFullScreenResolutionKind(int kind) {
    GraphicsState.Screen.FullScreenResolutionKind = kind;
    return 0;
}

int Graphics_GetFullScreenResolutionMode() { return GraphicsState.Screen.FullScreenResolutionKind; }

int Graphics_ChangeScreenMode(int, int, int, int, int, int) { return 0; }

}  // namespace Tovix
