// The hardware back ends of the Windows platform. Each fills its table in its
// own file; GraphicsPlatform_GetBackend (TvGraphicsWin.cpp) offers them by
// selector value.
#pragma once
#include "TvGraphicsBackend.h"

namespace Tovix {

extern const GRAPHICS_BACKEND D3D11BackendTable;  // TvGraphicsD3D11.cpp
extern const GRAPHICS_BACKEND D3D9BackendTable;  // TvGraphicsD3D9.cpp

// The starts, tried in this order, and the Direct3D 9 choice made before
// library initialisation. (_PF: a platform function, reached through this
// list or a back-end table rather than called by the front end by name.)
int Graphics_D3D11_Startup_PF();
int Graphics_D3D9_Startup_PF();
int Graphics_D3D9_Start();
int Graphics_D3D9_SelectAsRenderer(int flag);

}  // namespace Tovix
