// The back-end tables: one GRAPHICS_BACKEND per back end, picked by the
// graphics back-end selector. The front end reaches them only through the
// Graphics_Hw_ and Mask_Hw_ dispatchers of TvGraphics.h.
#pragma once
#include "TvGraphics.h"

namespace Tovix {

// The table a selector value picks: 1 Direct3D 9, 2 Direct3D 11, any other
// the software table. Tables are writable so that a back end can be filled
// in, and so that tests can record what reaches a back end.
GRAPHICS_BACKEND* Graphics_GetBackendTable(int api);

// The software table's entries.
int Graphics_Sw_PresentFrame();
int Graphics_Sw_AfterSetDrawScreen(int screen);
int Graphics_Sw_ShutdownDevice();
int Graphics_Sw_RestoreOrChangeDevice(int modeChange, int width, int height, int colorBits, int refreshRate);

}  // namespace Tovix
