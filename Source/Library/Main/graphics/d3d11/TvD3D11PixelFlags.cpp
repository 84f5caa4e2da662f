// The Direct3D 11 back end's pixel flags: switches in the pixel constants.
// Flag 15 the standard 3D path sets for the draw it prepares, 1 when the
// draw is a plain copy (no blending by the texture, no cut-out, no depth
// test); flag 12 is the vertex-colour flag (floats 12-14), which also picks
// the half of the textured shader tables; flag 9 an integer word. Beside
// them the keep-destination-alpha flag of the blend state.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"

namespace Tovix {

namespace {

constexpr int PIXEL_FLAG_15_FLOAT = 15;
constexpr int VERTEX_COLOUR_FLOAT = 12, VERTEX_COLOUR_FLOATS = 3;
constexpr int PIXEL_FLAG_9_WORD = 9;
constexpr int ALPHA_MULTIPLY_FLOAT = 4;

using D3D11Shared::NoContext;

void WriteFlag15(int flag) {
    float* pixel = Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL);
    if (pixel != nullptr) pixel[PIXEL_FLAG_15_FLOAT] = flag != 0 ? 1.0f : 0.0f;
}

void WriteVertexColourFlag(int flag) {
    float* pixel = Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL);
    if (pixel == nullptr) return;
    for (int i = 0; i < VERTEX_COLOUR_FLOATS; ++i) pixel[VERTEX_COLOUR_FLOAT + i] = flag != 0 ? 1.0f : 0.0f;
}

void WriteFlag9(int flag) {
    float* pixel = Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL);
    const int32_t word = flag != 0 ? 1 : 0;
    if (pixel != nullptr) std::memcpy(&pixel[PIXEL_FLAG_9_WORD], &word, sizeof word);
}

// Sets a cached flag to 0 or 1: -1 without a device; 1 when the value
// changes (or is forced), after the batch drawn under the old value goes
// out, with the value written where the shaders read it; else 0.
int SetFlag(int32_t* cached, int flag, void (*write)(int)) {
    if (NoContext()) return -1;
    const int value = flag != 0 ? 1 : 0;
    if (*cached == value && !D3D11DrawSetting.Force) return 0;
    if (!D3D11DrawSetting.Force) Graphics_D3D11_FlushBatch(-1, 0);
    *cached = value;
    if (write != nullptr) write(value);
    return 1;
}

int Result(int change) { return change < 0 ? -1 : 0; }

}  // namespace

// A constant, but also the half of the textured shader tables: the next
// draw chooses its shader again (the settings' changed flag stays).
int Graphics_D3D11_DrawSetting_SetPSConstFlag12(int flag) {
    const int change = SetFlag(&D3D11DrawSetting.VertexColourFlag, flag, WriteVertexColourFlag);
    if (change > 0) D3D11DrawSetting.ShaderChoicePending = 1;
    return Result(change);
}

int Graphics_D3D11_DrawSetting_SetPSConstFlag9(int flag) {
    return Result(SetFlag(&D3D11DrawSetting.PixelFlag9, flag, WriteFlag9));
}

// The blend state is chosen with the shader: both are chosen again.
int Graphics_D3D11_DrawSetting_SetKeepDestAlpha(int flag) {
    const int change = SetFlag(&D3D11DrawSetting.KeepDestAlpha, flag, nullptr);
    if (change > 0) D3D11DrawSetting.ShaderChoicePending = D3D11DrawSetting.Changed = 1;
    return Result(change);
}

// A constant the shaders read, no part of the shader choice: it neither
// raises the settings' changed flag nor asks for a new choice.
int Graphics_D3D11_DrawSetting_SetPSConstFlag15(int flag) {
    return Result(SetFlag(&D3D11DrawSetting.PixelFlag15, flag, WriteFlag15));
}

// Unlike the flags above it flushes and writes on every call: the model
// back end sets it for each model, and what waits was drawn under the last.
int Graphics_D3D11_StateCache_SetAlphaMultiplyFlag(int flag) {
    if (NoContext()) return -1;
    Graphics_D3D11_FlushBeforeChange();
    float* pixel = Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL);
    if (pixel == nullptr) return -1;
    pixel[ALPHA_MULTIPLY_FLOAT] = flag != 0 ? 1.0f : 0.0f;
    return 0;
}

int Graphics_D3D11_Apply3DPixelFlag15() {
    const D3D11_DRAW_SETTING& d = D3D11DrawSetting;
    const bool plainCopy =
        !d.BlendByTextureAlpha && !d.AlphaTestTransparency && D3D11DeviceState.DepthStencil.DepthEnable == 0;
    return Graphics_D3D11_DrawSetting_SetPSConstFlag15(plainCopy ? 1 : 0);
}

}  // namespace Tovix
