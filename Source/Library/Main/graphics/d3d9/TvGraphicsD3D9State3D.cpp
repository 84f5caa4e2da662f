// The 3D setters of the Direct3D 9 state cache and the front end's matrix and
// light entries of the back-end table (see TvGraphicsD3D9State3D.h).
#include "TvGraphicsD3D9State3D.h"

#include <cstring>

namespace Tovix {

// Sends the 3D state to a Direct3D 9 device and keeps a copy of much of it, so that a new device
// can be given it again. A typical setter draws the pending batch, records the value in
// D3D9State3D, refreshes the shader constants built from that record and then calls the device
// through the installed table; plain render, stage and sampler states go through the shared state
// cache instead. RestoreAfterModeChange replays the record through the same setters with
// D3D9State.Force raised, which turns off both the batch drawing and the material comparison.
D3D9_STATE_3D D3D9State3D;

namespace {

const D3D9_API_3D* InstalledApi3D = nullptr;
// A flag of its own, because the platform's table can be null when headless: a null InstalledApi3D
// may be a choice already made.
bool Api3DInstalled = false;

constexpr int TEXTURE_TRANSFORM_GROUP = 4;  // stage -1 sets stages 0-3

bool Ready() { return D3D9_Device() != nullptr && D3D9Api3D_Get() != nullptr; }

// Before a change the batch is drawn: it holds vertices of the old state.
void FlushUnlessForced() {
    // While a restore has Force at 1, states are replayed without drawing the batch.
    if (!D3D9State.Force) Graphics_D3D9_FlushVertexBatch(0);
}

int SetTransform(uint32_t state, const Matrix4F* matrix) {
    // -1 stands both for a missing device or table and for a negative device result; callers can't
    // tell them apart.
    if (!Ready()) return -1;
    FlushUnlessForced();
    return D3D9Api3D_Get()->SetTransform(D3D9_Device(), state, matrix) < 0 ? -1 : 0;
}

int TextureTransformOne(int use, const Matrix4F* matrix, int stage) {
    if (stage < 0 || stage >= D3D9_TEXTURE_TRANSFORM_STAGES) return -1;
    int& kept = D3D9State3D.TextureTransformUse[stage];
    // A stage that is off and stays off costs no flush and no device call. With kept 1 and use 0
    // the code goes on to disable the stage; with use 1 it goes on even for an unchanged matrix. A
    // use other than 1 counts as off.
    if (kept != 1 && use != 1) return 0;
    FlushUnlessForced();
    if (use != 1) {
        Graphics_D3D9_StateCache_SetStageState(uint32_t(stage), D9TSS_TEXTURETRANSFORMFLAGS, D9TTFF_DISABLE);
    } else {
        Graphics_D3D9_StateCache_SetStageState(uint32_t(stage), D9TSS_TEXTURETRANSFORMFLAGS, D9TTFF_COUNT2);
        D3D9Api3D_Get()->SetTransform(D3D9_Device(), D9TS_TEXTURE0 + uint32_t(stage), matrix);
        // Kept for the restore, which passes this very slot as the matrix, so the copy is then
        // onto itself. The matrix must not be null when use is 1.
        D3D9State3D.TextureTransforms[stage] = *matrix;
    }
    kept = use == 1 ? 1 : 0;
    return 0;
}

// Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs only one more send.
bool SameMaterial(const D3D9_MATERIAL& a, const D3D9_MATERIAL& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int RenderState(uint32_t state, uint32_t value) { return Graphics_D3D9_StateCache_SetRenderState(state, value); }

constexpr int ALPHA_SHIFT = 24, RED_SHIFT = 16, GREEN_SHIFT = 8;

// Expects a channel from 0 to 1, as SetAmbientColor stores it; the fraction is cut off.
uint32_t ColourByte(float channel) { return uint32_t(channel * D3D9_BYTE_SCALE) & 0xFF; }

}  // namespace

const D3D9_API_3D* D3D9Api3D_Install(const D3D9_API_3D* api) {
    // Read before the overwrite, so the caller gets the table that was in force and can install it
    // again later.
    const D3D9_API_3D* old = D3D9Api3D_Get();
    InstalledApi3D = api != nullptr ? api : D3D9Api3D_GetPlatformTable();
    Api3DInstalled = true;
    return old;
}

const D3D9_API_3D* D3D9Api3D_Get() { return Api3DInstalled ? InstalledApi3D : D3D9Api3D_GetPlatformTable(); }

void Graphics_D3D9_State3D_Reset() {
    D3D9State3D = D3D9_STATE_3D{};
    // Zero would mean that the material's colour was asked for, so these two need a mark of their
    // own. For the other fields zero already means unset or off. The device isn't touched here.
    D3D9State3D.UseVertexDiffuse = D3D9State3D.UseVertexSpecular = D3D9_COLOUR_SOURCE_UNSET;
}

int Graphics_D3D9_StateCache_SetWorldMatrix(const Matrix4F* matrix) {
    const int result = SetTransform(D9TS_WORLD, matrix);
    // Must follow SetTransform, which draws the batch: vertices already queued still need the old
    // world constants. The constants change even when the device refuses the matrix; the result
    // reports only the device call.
    if (Ready()) Graphics_D3D9_SetWorldConstants(*matrix);
    return result;
}
int Graphics_D3D9_StateCache_SetViewMatrix(const Matrix4F* matrix) {
    const int result = SetTransform(D9TS_VIEW, matrix);
    if (Ready()) Graphics_D3D9_SetViewConstants(*matrix);
    return result;
}
int Graphics_D3D9_StateCache_SetProjectionMatrix(const Matrix4F* matrix) {
    return SetTransform(D9TS_PROJECTION, matrix);
}

int Graphics_D3D9_StateCache_SetTextureTransform(int use, const Matrix4F* matrix, int stage) {
    if (!Ready()) return 0;
    // A negative stage means the group 0-3, while a stage of 8 or more gives -1 from
    // TextureTransformOne.
    if (stage >= 0) return TextureTransformOne(use, matrix, stage);
    for (int s = 0; s < TEXTURE_TRANSFORM_GROUP; ++s) TextureTransformOne(use, matrix, s);
    return 0;
}

int Graphics_D3D9_StateCache_SetLighting(int on) { return RenderState(D9RS_LIGHTING, on ? 1 : 0); }

int Graphics_D3D9_StateCache_SetLight(int index, const LIGHT_DESC* light) {
    if (!Ready() || index < 0 || index >= D3D9_DEVICE_LIGHTS) return -1;
    FlushUnlessForced();
    // Stored before the constants are refreshed, since they are computed from the cached lights
    // and the first call is given only the index.
    D3D9State3D.Lights[index] = *light;
    Graphics_D3D9_SetLightConstants(index);
    Graphics_D3D9_UpdateLightConstants();
    return D3D9Api3D_Get()->SetLight(D3D9_Device(), uint32_t(index), light) < 0 ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetLightEnable(int index, int on) {
    if (!Ready() || index < 0 || index >= D3D9_DEVICE_LIGHTS) return -1;
    FlushUnlessForced();
    D3D9State3D.LightEnabled[index] = on ? 1 : 0;
    // An upper bound for the enabled lights, not proof that one is on: it is 0 both when only
    // light 0 is on and when none is. With 0, 2 and 5 on, switching 5 off steps over 4 and 3 to 2,
    // while switching 2 off leaves 5. LightEnabled must be written first, as the walk reads it.
    int& highest = D3D9State3D.HighestEnabledLight;
    if (on && index > highest) highest = index;
    // Switching the highest off walks down to the next one that is on,
    // stopping at 0.
    if (!on && index == highest) {
        while (highest > 0 && !D3D9State3D.LightEnabled[highest]) --highest;
    }
    Graphics_D3D9_SetLightEnableConstant(index);
    Graphics_D3D9_UpdateLightConstants();
    return D3D9Api3D_Get()->LightEnable(D3D9_Device(), uint32_t(index), on ? 1 : 0) < 0 ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetMaterial(const D3D9_MATERIAL& material) {
    if (!Ready()) return 0;
    // Force has to bypass the comparison: the restore passes the cached record itself, which would
    // compare equal and never reach the new device.
    if (!D3D9State.Force && D3D9State3D.MaterialKnown && SameMaterial(D3D9State3D.Material, material)) return 0;
    FlushUnlessForced();
    D3D9State3D.Material = material;
    D3D9State3D.MaterialKnown = 1;
    Graphics_D3D9_SetMaterialConstants();
    Graphics_D3D9_UpdateLightConstants();
    return D3D9Api3D_Get()->SetMaterial(D3D9_Device(), &material) < 0 ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetAmbientColor(uint32_t argb) {
    if (D3D9_Device() == nullptr) return 0;
    FlushUnlessForced();
    // Calls the device directly rather than through RenderState, so the shared cache's value and
    // known flag are written by hand below; otherwise the cache would hold an older ambient value.
    const int32_t result = D3D9Api_Get()->SetRenderState(D3D9_Device(), D9RS_AMBIENT, argb);
    D3D9State.RenderStates[D9RS_AMBIENT] = argb;
    D3D9State.RenderStateKnown[D9RS_AMBIENT] = 1;
    D3D9State.Changed = 1;
    // The shifts leave higher bytes in place and the loop masks them off. For 0xFF804020, red is
    // 0x80 (128 / 255, about 0.50), green 0x40 (0.25), blue 0x20 (0.13) and alpha 1.0.
    const uint32_t channels[4] = {argb >> RED_SHIFT, argb >> GREEN_SHIFT, argb, argb >> ALPHA_SHIFT};
    for (int c = 0; c < 4; ++c) D3D9State3D.AmbientColor[c] = float(channels[c] & 0xFF) / D3D9_BYTE_SCALE;
    Graphics_D3D9_UpdateLightConstants();
    return result < 0 ? -1 : 0;
}

int Graphics_D3D9_StateCache_ResetTexCoordIndex() {
    if (D3D9_Device() == nullptr) return -1;
    const uint32_t deviceStages = D3D9Objects.Caps.MaxTextureBlendStages;
    // Stops at the smaller of the device's stage count and the cache's, so neither is exceeded.
    const uint32_t stages = deviceStages < D3D9_TEXTURE_STAGES ? deviceStages : D3D9_TEXTURE_STAGES;
    for (uint32_t stage = 0; stage < stages; ++stage)
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_TEXCOORDINDEX, stage);
    return 0;
}

// Only exactly 1 switches depth testing on; a 2 gives 0 here but 1 in SetZWriteEnable.
int Graphics_D3D9_StateCache_SetZEnable(int on) { return RenderState(D9RS_ZENABLE, on == 1 ? 1 : 0); }
int Graphics_D3D9_StateCache_SetZWriteEnable(int on) { return RenderState(D9RS_ZWRITEENABLE, on ? 1 : 0); }
int Graphics_D3D9_StateCache_SetZFunc(int function) { return RenderState(D9RS_ZFUNC, uint32_t(function)); }
int Graphics_D3D9_StateCache_SetDepthBias(int bias) { return RenderState(D9RS_DEPTHBIAS, uint32_t(bias)); }
int Graphics_D3D9_StateCache_SetFillMode(int mode) { return RenderState(D9RS_FILLMODE, uint32_t(mode)); }
int Graphics_D3D9_StateCache_SetShadeMode(int mode) { return RenderState(D9RS_SHADEMODE, uint32_t(mode)); }
int Graphics_D3D9_StateCache_SetSpecularEnable(int on) { return RenderState(D9RS_SPECULARENABLE, on ? 1 : 0); }
int Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(int on) {
    if (D3D9_Device() == nullptr) return 0;
    // Stored as 0 or 1, so that 255 keeps meaning "never asked for" and the restore can leave the
    // device's default alone.
    D3D9State3D.UseVertexDiffuse = on ? 1 : 0;
    Graphics_D3D9_SetColourSourceConstants();
    return RenderState(D9RS_DIFFUSEMATERIALSOURCE, on ? D9MCS_COLOR1 : D9MCS_MATERIAL);
}
int Graphics_D3D9_StateCache_SetUseVertexSpecularColor(int on) {
    if (D3D9_Device() == nullptr) return 0;
    D3D9State3D.UseVertexSpecular = on ? 1 : 0;
    Graphics_D3D9_SetColourSourceConstants();
    return RenderState(D9RS_SPECULARMATERIALSOURCE, on ? D9MCS_COLOR2 : D9MCS_MATERIAL);
}

namespace {

// What the device can filter with: at least 1, at most its maximum (a
// larger value is undefined on the device).
uint32_t DeviceAnisotropy(int value) {
    // A reported maximum of 0 is taken as 1, so the result is never 0. With a maximum of 16, a
    // value of 0 gives 1, 8 stays 8 and 32 gives 16.
    const int deviceMaximum = D3D9Objects.Caps.MaxAnisotropy > 0 ? int(D3D9Objects.Caps.MaxAnisotropy) : 1;
    return uint32_t(value < 1 ? 1 : value > deviceMaximum ? deviceMaximum : value);
}

}  // namespace

// One sampler (0-15), or every sampler for -1; each sampler's own cache
// decides whether its value is sent.
int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler) {
    // Only -1 means every sampler; -2 is refused, unlike a negative stage in SetTextureTransform.
    if (sampler < -1 || sampler >= D3D9_SAMPLERS) return -1;
    if (D3D9_Device() == nullptr) return -1;
    const uint32_t clamped = DeviceAnisotropy(value);
    const int first = sampler < 0 ? 0 : sampler, last = sampler < 0 ? D3D9_SAMPLERS - 1 : sampler;
    for (int s = first; s <= last; ++s)
        Graphics_D3D9_StateCache_SetSamplerState(uint32_t(s), D9SAMP_MAXANISOTROPY, clamped);
    return 0;
}

// The front end's maximum for every sampler.
int Graphics_D3D9_SetMaxAnisotropy(int maximum) { return Graphics_D3D9_StateCache_SetMaxAnisotropy(maximum, -1); }

// The front end's address modes (the device's values) of one sampler, or of
// every sampler for -1. One mode for both takes the third coordinate (a
// volume's or a cube's) along, so that it does not keep an older mode.
int Graphics_D3D9_SetTextureAddressUV(int u, int v, int sampler) {
    if (D3D9_Device() == nullptr || sampler < -1 || sampler >= D3D9_SAMPLERS) return -1;
    const int first = sampler < 0 ? 0 : sampler, last = sampler < 0 ? D3D9_SAMPLERS - 1 : sampler;
    for (int s = first; s <= last; ++s) {
        Graphics_D3D9_StateCache_SetSamplerState(uint32_t(s), D9SAMP_ADDRESSU, uint32_t(u));
        Graphics_D3D9_StateCache_SetSamplerState(uint32_t(s), D9SAMP_ADDRESSV, uint32_t(v));
        // When the two modes differ, the third coordinate keeps the mode it had.
        if (u == v) Graphics_D3D9_StateCache_SetSamplerState(uint32_t(s), D9SAMP_ADDRESSW, uint32_t(u));
    }
    return 0;
}

// The front end's entries for lights, the view, texture transforms and the
// filter: the front end keeps each setting whatever the device does with
// it, so a device without that light slot (or no device yet) leaves the
// game's call successful; the cache sends what it can.
int Graphics_D3D9_SetLightEnable(int index, int flag) {
    Graphics_D3D9_StateCache_SetLightEnable(index, flag);
    return 0;
}

int Graphics_D3D9_SetLight(int index, const LIGHT_DESC* light) {
    Graphics_D3D9_StateCache_SetLight(index, light);
    return 0;
}

int Graphics_D3D9_SetViewMatrix(const Matrix4F* matrix) {
    Graphics_D3D9_StateCache_SetViewMatrix(matrix);
    return 0;
}

int Graphics_D3D9_SetTextureTransform(int use, const Matrix4F* matrix, int stage) {
    Graphics_D3D9_StateCache_SetTextureTransform(use, matrix, stage);
    return 0;
}

int Graphics_D3D9_SetDrawMode(int mode) {
    Graphics_D3D9_StateCache_SetFilterMode(mode);
    return 0;
}

// Takes clip space to draw-screen pixels, shifts by the pixel centre, then goes back to clip space
// through the inverse of the device's viewport. The translation sits in the fourth row, so the
// factors apply from left to right and their order matters. If both viewports agree, only the
// shift remains: at a width of 640, half a pixel is 0.5 / 320, about 0.0016 in clip units. Width
// and height must not be zero, or the viewport matrix has no inverse.
Matrix4F Graphics_D3D9_DeviceProjection3D(const GRAPHICS_TRANSFORM& t, int viewportWidth, int viewportHeight) {
    Matrix4D centre, deviceViewport, inverse, placed, shifted, out;
    Math_IdentityMatrixD(&centre);
    // This device puts pixel centres on whole coordinates, the library half a
    // pixel further on.
    centre.m[3][0] = centre.m[3][1] = -D3D9_PIXEL_CENTRE;
    Math_ViewportMatrixD(&deviceViewport, viewportWidth * 0.5, viewportHeight * 0.5, viewportWidth, viewportHeight);
    Math_InverseMatrixD(&inverse, &deviceViewport);
    Math_MultiplyMatrixD(&placed, &t.Projection, &t.Viewport);
    Math_MultiplyMatrixD(&shifted, &placed, &centre);
    Math_MultiplyMatrixD(&out, &shifted, &inverse);
    Matrix4F result;
    // The whole product is formed in doubles and rounded to float once, at the end.
    Math_MatrixDoubleToFloat(&result, &out);
    return result;
}

int Graphics_D3D9_StateCache_RestoreAfterModeChange() {
    if (!Ready()) return -1;
    // There must be no return between here and the line that clears Force, or later setters would
    // change state without first drawing the batch.
    D3D9State.Force = 1;
    // The matrices go through the front end's entries, as the front end
    // itself sends them.
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    Graphics_Hw_SetWorldMatrix(&t.WorldF);
    Graphics_Hw_SetViewMatrix(&t.ViewF);
    Graphics_Hw_SetProjectionMatrix(&t.ProjectionF);
    for (int stage = 0; stage < D3D9_TEXTURE_TRANSFORM_STAGES; ++stage) {
        // Stages that are off are not sent, relying on the new device starting with texture
        // transforms disabled.
        if (D3D9State3D.TextureTransformUse[stage] == 1)
            TextureTransformOne(1, &D3D9State3D.TextureTransforms[stage], stage);
    }
    if (D3D9State3D.MaterialKnown) Graphics_D3D9_StateCache_SetMaterial(D3D9State3D.Material);
    if (D3D9State3D.UseVertexDiffuse != D3D9_COLOUR_SOURCE_UNSET)
        Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(D3D9State3D.UseVertexDiffuse);
    if (D3D9State3D.UseVertexSpecular != D3D9_COLOUR_SOURCE_UNSET)
        Graphics_D3D9_StateCache_SetUseVertexSpecularColor(D3D9State3D.UseVertexSpecular);
    const float* a = D3D9State3D.AmbientColor;
    // Packs the channels back into 0xAARRGGBB. If no ambient colour was ever set this sends 0,
    // which is also the device's default.
    Graphics_D3D9_StateCache_SetAmbientColor(ColourByte(a[3]) << ALPHA_SHIFT | ColourByte(a[0]) << RED_SHIFT |
                                             ColourByte(a[1]) << GREEN_SHIFT | ColourByte(a[2]));
    for (int index = 0; index < D3D9_DEVICE_LIGHTS; ++index) {
        // Skips the enable flag along with the light. For the others the light goes first, because
        // Direct3D gives a default light to a slot enabled before it is set.
        if (D3D9State3D.Lights[index].Type == 0) continue;
        Graphics_D3D9_StateCache_SetLight(index, &D3D9State3D.Lights[index]);
        Graphics_D3D9_StateCache_SetLightEnable(index, D3D9State3D.LightEnabled[index]);
    }
    Graphics_D3D9_StateCache_ResetTexCoordIndex();
    D3D9State.Force = 0;
    return 0;
}

// The argument is ignored: the matrix is built afresh from the front end's double-precision
// projection and viewport, which must therefore be current before the call. While the 2D transform
// is applied, the device keeps its last 3D projection.
int Graphics_D3D9_SetProjectionMatrix3D(const Matrix4F*) {
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (t.Applied2D) return 0;
    // The back end's viewport is the whole draw screen (SetDrawArea).
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    const Matrix4F device = Graphics_D3D9_DeviceProjection3D(t, draw.DrawWidth, draw.DrawHeight);
    return Graphics_D3D9_StateCache_SetProjectionMatrix(&device);
}

}  // namespace Tovix
