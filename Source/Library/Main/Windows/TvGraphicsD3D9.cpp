// The Direct3D 9 back end's table of the graphics dispatch. Filled: the start
// (it reports that Direct3D 9 is not available), the choice of Direct3D 9
// before library initialisation, and the refusal of shader constant buffers.
#include "../TvLog.h"
#include "TvGraphicsBackendWin.h"

namespace Tovix {

int Graphics_D3D9_Start() {
    Log_AddTextUTF16(u"Direct3D 9 は使用できません\n");
    return -1;
}

// Hardware requested, Direct3D 11 forbidden. The extended-device flag is the
// Direct3D 9 device's own and waits for it.
int Graphics_D3D9_SelectAsRenderer(int flag) {
    if (Graphics_SetHardwareAndD3D9(1) != 0) return -1;
    GraphicsState.D3D11Forbidden = 1;
    return 0;
}

namespace {

// Direct3D 9 has no shader constant buffers: releasing one is refused.
int D3D9_RefuseConstantBuffer(SHADER_CONSTANT_BUFFER_HANDLE*) { return -1; }

constexpr GRAPHICS_BACKEND MakeD3D9Table() {
    GRAPHICS_BACKEND table{};
    table.Startup = Graphics_D3D9_Start;
    table.SelectAsRenderer = Graphics_D3D9_SelectAsRenderer;
    table.ReleaseConstantBuffer = D3D9_RefuseConstantBuffer;
    return table;
}

}  // namespace

constexpr GRAPHICS_BACKEND D3D9BackendTable = MakeD3D9Table();

}  // namespace Tovix
