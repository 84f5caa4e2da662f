// Graphics front end: the global graphics record and the rectangle clip that
// every draw path shares. Only what the software renderer and the colour
// codes read so far.
#pragma once
#include <cstdint>

namespace Tovix {

struct SCREEN_SETTINGS {
    int32_t ColorBits;  // 8, 16 or 32; 0 = not set, treated as 16
    int32_t Width, Height;  // requested graph-mode size; 0 = not set (640 x 480)
    int32_t RefreshRate;
    int32_t FullScreenResolutionKind;  // 0 = full screen at the desktop's own mode
};

struct GRAPHICS_STATE {
    int32_t HardwareInUse;  // 1 while Direct3D 9 or 11 draws
    SCREEN_SETTINGS Screen;
};
extern GRAPHICS_STATE GraphicsState;

// Clips rect (left, top, right, bottom; right and bottom exclusive) to bounds
// in place. A rectangle outside the bounds ends empty on the nearest edge.
int Graphics_ClipRect(int32_t* rect, const int32_t* bounds);

// The screen request, recorded before the graphics system starts.
int Graphics_SetScreenMode(int width, int height, int colorBits, int refreshRate);
int Graphics_QueryColorBits();
int Graphics_GetRequestedScreenSize(int* width, int* height);
int Graphics_SetFullScreenResolutionKind(int kind);
int Graphics_GetFullScreenResolutionMode();
// Re-applies the screen after a window-mode switch; nothing to redo while no
// graphics device exists.
int Graphics_ChangeScreenMode(int width, int height, int colorBits, int changeWindowMode, int refreshRate,
                              int reserved);

}  // namespace Tovix
