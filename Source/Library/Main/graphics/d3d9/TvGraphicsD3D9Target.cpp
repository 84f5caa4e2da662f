// Direct3D 9 draw targets: the projection that the base vertex shader maps
// screen pixels with.
#include <cstring>

#include "TvD3D9.h"

namespace Tovix {

// Screen pixels to clip space over the viewport in force: its left edge goes
// to -1 and its top edge to 1, the same pixel centres as pre-transformed
// vertices. Sent transposed, one register per column.
int Graphics_D3D9_SetProjectionMatrix() {
    if (D3D9Objects.Device == nullptr) return -1;
    const D3D9_VIEWPORT& v = D3D9State.Viewport;
    if (v.Width == 0 || v.Height == 0) return -1;
    const float w = float(v.Width), h = float(v.Height);
    const float columns[D3D9_MATRIX_REGISTERS][4] = {{2.0f / w, 0.0f, 0.0f, -1.0f - 2.0f * float(v.X) / w},
                                                {0.0f, -2.0f / h, 0.0f, 1.0f + 2.0f * float(v.Y) / h},
                                                {0.0f, 0.0f, 1.0f, 0.0f},
                                                {0.0f, 0.0f, 0.0f, 1.0f}};
    const D3D9_SHADER_CONSTANT_AREA& area = D3D9Constants.Areas[D3D9_CONST_VERTEX_FLOAT][D3D9_CONST_AREA_LIBRARY];
    if (std::memcmp(area.Values + D3D9_PROJECTION_REGISTER * D3D9_FLOAT_REGISTER_BYTES, columns, sizeof columns) == 0 &&
        !D3D9State.Force)
        return 0;
    if (!D3D9State.Force) Graphics_D3D9_FlushVertexBatch(0);
    return Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_VERTEX_FLOAT, D3D9_CONST_AREA_LIBRARY,
                                             D3D9_PROJECTION_REGISTER, columns, D3D9_MATRIX_REGISTERS, 1);
}

}  // namespace Tovix
