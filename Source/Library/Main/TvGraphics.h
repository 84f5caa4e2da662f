// Graphics front end: the global graphics record and the rectangle clip that
// every draw path shares. Only what the software renderer and the colour
// codes read so far.
#pragma once
#include <cstdint>

namespace Tovix {

struct SCREEN_SETTINGS {
    int32_t ColorBits;  // 8, 16 or 32; 0 = not set, treated as 16
};

struct GRAPHICS_STATE {
    int32_t HardwareInUse;  // 1 while Direct3D 9 or 11 draws
    SCREEN_SETTINGS Screen;
};
extern GRAPHICS_STATE GraphicsState;

// Clips rect (left, top, right, bottom; right and bottom exclusive) to bounds
// in place. A rectangle outside the bounds ends empty on the nearest edge.
int Graphics_ClipRect(int32_t* rect, const int32_t* bounds);

}  // namespace Tovix
