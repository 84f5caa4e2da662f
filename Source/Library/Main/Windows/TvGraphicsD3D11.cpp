// The Direct3D 11 back end's table of the graphics dispatch: the portable
// back end (TvD3D11*.cpp) over the call layer of TvD3D11ApiWin.cpp. A game
// does not yet play on it as it does in software (its kept frames come out
// black, and circles, masks and filters are missing), so the platform's start
// keeps reporting Direct3D 11 as unavailable and start-up goes on to
// Direct3D 9 or software. Tests offer the real start (GraphicsTest_Device).
#include "../TvD3D11.h"
#include "../TvLog.h"
#include "TvGraphicsBackendWin.h"

namespace Tovix {

int Graphics_D3D11_Startup_PF() {
    Log_AddTextUTF16(u"Direct3D 11 は使用できません\n");
    return -1;
}

namespace {

constexpr GRAPHICS_BACKEND MakeD3D11Table() {
    GRAPHICS_BACKEND table = Graphics_D3D11_MakeBackendTable();
    table.Startup = Graphics_D3D11_Startup_PF;
    return table;
}

}  // namespace

constexpr GRAPHICS_BACKEND D3D11BackendTable = MakeD3D11Table();

}  // namespace Tovix
