// The Direct3D 11 back end's table of the graphics dispatch. Only the start
// is filled: it reports that Direct3D 11 is not available.
#include "../TvLog.h"
#include "TvGraphicsBackendWin.h"

namespace Tovix {

int Graphics_D3D11_Startup_PF() {
    Log_AddTextUTF16(u"Direct3D 11 は使用できません\n");
    return -1;
}

namespace {

constexpr GRAPHICS_BACKEND MakeD3D11Table() {
    GRAPHICS_BACKEND table{};
    table.Startup = Graphics_D3D11_Startup_PF;
    return table;
}

}  // namespace

constexpr GRAPHICS_BACKEND D3D11BackendTable = MakeD3D11Table();

}  // namespace Tovix
