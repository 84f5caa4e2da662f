// The Direct3D 9 back end's table of the graphics dispatch: the portable
// back end (TvD3D9Table.h) over the device of TvGraphicsD3D9Api.cpp.
// Start-up takes it when the game asks for Direct3D 9 or Direct3D 11 cannot
// be had.
#include "TvD3D9Table.h"
#include "TvGraphicsBackendWin.h"

namespace Tovix {

int Graphics_D3D9_Startup_PF() { return Graphics_D3D9_Start(); }

namespace {

constexpr GRAPHICS_BACKEND MakeD3D9Table() {
    GRAPHICS_BACKEND table = Graphics_D3D9_MakeBackendTable();
    table.Startup = Graphics_D3D9_Startup_PF;
    return table;
}

}  // namespace

constexpr GRAPHICS_BACKEND D3D9BackendTable = MakeD3D9Table();

}  // namespace Tovix
