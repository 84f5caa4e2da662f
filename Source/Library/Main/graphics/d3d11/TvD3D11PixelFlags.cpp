// The Direct3D 11 back end's pixel flag 15: a switch in the pixel constants
// that the standard 3D path sets for the draw it prepares, 1 when the draw
// is a plain copy (no blending by the texture, no cut-out, no depth test).
#include "TvD3D11Pipeline.h"

namespace Tovix {

namespace {

constexpr int PIXEL_FLAG_15_FLOAT = 15;

bool NoContext() { return D3D11Objects.Context == nullptr; }

void WriteFlag15(int flag) {
    float* pixel = Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL);
    if (pixel != nullptr) pixel[PIXEL_FLAG_15_FLOAT] = flag != 0 ? 1.0f : 0.0f;
}

}  // namespace

// A constant the shaders read, no part of the shader choice: it neither
// raises the settings' changed flag nor asks for a new choice.
int Graphics_D3D11_DrawSetting_SetPSConstFlag15(int flag) {
    if (NoContext()) return -1;
    D3D11_DRAW_SETTING& d = D3D11DrawSetting;
    const int value = flag != 0 ? 1 : 0;
    if (d.PixelFlag15 == value && !d.Force) return 0;
    if (!d.Force) Graphics_D3D11_FlushBatch(-1, 0);
    d.PixelFlag15 = value;
    WriteFlag15(value);
    return 0;
}

int Graphics_D3D11_Apply3DPixelFlag15() {
    const D3D11_DRAW_SETTING& d = D3D11DrawSetting;
    const bool plainCopy =
        !d.BlendByTextureAlpha && !d.AlphaTestTransparency && D3D11DeviceState.DepthStencil.DepthEnable == 0;
    return Graphics_D3D11_DrawSetting_SetPSConstFlag15(plainCopy ? 1 : 0);
}

// After a device set-up or restore the constants start from zero: the
// cached flag goes back.
int Graphics_D3D11_ResendPixelFlags() {
    if (NoContext()) return -1;
    WriteFlag15(D3D11DrawSetting.PixelFlag15);
    return 0;
}

}  // namespace Tovix
