// The Direct3D 11 back end's table of the graphics dispatch: the portable
// back end (TvD3D11*.cpp) over the call layer of TvD3D11ApiWin.cpp. Start-up
// tries it first; when the device cannot be had it goes on to Direct3D 9,
// then software.
#include "TvD3D11.h"
#include "TvGraphicsBackendWin.h"

namespace Tovix {

int Graphics_D3D11_Startup_PF() { return Graphics_D3D11_Startup(); }

namespace {

constexpr GRAPHICS_BACKEND MakeD3D11Table() {
    GRAPHICS_BACKEND table = Graphics_D3D11_MakeBackendTable();
    table.Startup = Graphics_D3D11_Startup_PF;
    return table;
}

}  // namespace

constexpr GRAPHICS_BACKEND D3D11BackendTable = MakeD3D11Table();

}  // namespace Tovix
