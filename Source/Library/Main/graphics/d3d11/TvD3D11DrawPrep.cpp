// The Direct3D 11 draw preparation's device half: lighting, material, the
// transform switches, depth, fill, fog, culling, the texture-coordinate
// matrix and sampler addressing follow the front end's settings as far as
// the draw's flag word lets them. A 2D draw sets none of the 3D flags, so
// for it lighting, fog and culling go off and every sampler clamps. Each
// setter compares first: an unchanged setting costs one comparison.
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvD3D11Target.h"
#include "TvShaderArchive3D.h"

namespace Tovix {

namespace {

// The three switches are transform floats 60, 61 and 62 (0 uses the
// material's diffuse, 1 its specular, 2 turns specular light on).
constexpr int SWITCH_FLOAT = 60;
constexpr int SWITCHES = 3;
constexpr int FIRST_ADDRESS_MODE = 1, LAST_ADDRESS_MODE = 5;

using D3D11Shared::NoContext;
using D3D11Shared::Forcing;

// Writes one float of a common buffer when it differs (or in force mode);
// -1 without the buffer.
int WriteConstant(D3D11_COMMON_BUFFER which, int unit, float value, bool settingsChange) {
    D3D11_CONSTANT_BUFFER* buffer = NoContext() ? nullptr : D3D11Shaders.Common[which];
    if (buffer == nullptr) return -1;
    if (buffer->Data[unit] == value && !Forcing()) return 0;
    Graphics_D3D11_FlushBeforeChange();
    Graphics_D3D11_CommonConstants(which)[unit] = value;
    if (settingsChange) D3D11DrawSetting.Changed = 1;
    return 0;
}

uint32_t AddressMode(int32_t mode) {
    return mode >= FIRST_ADDRESS_MODE && mode <= LAST_ADDRESS_MODE ? uint32_t(mode) : D3D11_ADDRESS_CLAMP_;
}

}  // namespace

int Graphics_D3D11_StateCache_SetTransformSwitch(int which, int flag) {
    if (which < 0 || which >= SWITCHES) return -1;
    return WriteConstant(D3D11_CB_TRANSFORM, SWITCH_FLOAT + which, flag ? 1.0f : 0.0f, true);
}

// The front end's addressing of one stage (-1: all), U then V.
int Graphics_D3D11_SetSamplerAddressUV_PF(int u, int v, int index) {
    if (NoContext()) return -1;
    if (Graphics_D3D11_StateCache_SetSamplerAddressU(AddressMode(u), index) != 0) return -1;
    return Graphics_D3D11_StateCache_SetSamplerAddressV(AddressMode(v), index);
}

int Graphics_D3D11_SetMaxAnisotropy_PF(int maximum) {
    return Graphics_D3D11_StateCache_SetAnisotropy(maximum, -1);
}

// ---------------------------------------------------------------------------
// The preparation's steps.

namespace {

// The lights go to the device when the front end changed them; otherwise
// only lighting itself is switched.
void PrepareLighting(uint32_t flags) {
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (!(flags & DRAWPREP_LIGHTING) || t.LightingDisabled) {
        Graphics_D3D11_StateCache_SetLighting(0);
    } else if (GraphicsState.Lights.Changed) {
        Graphics_Light_ApplyToDevice();
    } else {
        Graphics_D3D11_StateCache_SetLighting(1);
    }
}

void PrepareMaterial(uint32_t flags) {
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (t.MaterialChanged) {
        t.MaterialChanged = 0;
        Graphics_D3D11_StateCache_SetMaterialParam(t.Material);
    }
    Graphics_D3D11_StateCache_SetTransformSwitch(0, t.UseVertexDiffuse == 0);
    Graphics_D3D11_StateCache_SetTransformSwitch(1, t.UseVertexSpecular == 0);
    Graphics_D3D11_StateCache_SetTransformSwitch(2, (flags & DRAWPREP_SPECULAR) != 0);
}

// Depth from the front end's first set, or its other one; with the test
// off nothing is written either.
void PrepareDepth(uint32_t flags) {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    const DEPTH_SETTINGS& depth = (flags & DRAWPREP_DEPTH_SET2) ? draw.AltDepth : draw.Depth;
    if (!depth.Test) {
        Graphics_D3D11_StateCache_SetDepthEnable(0);
        Graphics_D3D11_StateCache_SetDepthWrite(0);
        return;
    }
    Graphics_D3D11_StateCache_SetDepthEnable(1);
    Graphics_D3D11_StateCache_SetDepthWrite(depth.Write);
    Graphics_D3D11_StateCache_SetDepthFunc(depth.Compare);
    Graphics_D3D11_StateCache_SetDepthBias(depth.Bias);
}

// Each sampler takes the front end's U and V; without the flag every
// sampler clamps (2D graphs must not pull texels from the far edge).
void PrepareAddressing(uint32_t flags) {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
        const D3D11_SAMPLER_DESC_& sampler = D3D11DeviceState.Samplers[i];
        const bool own = (flags & DRAWPREP_SAMPLER_ADDRESS) != 0;
        const uint32_t u = own ? AddressMode(draw.AddressU[i]) : D3D11_ADDRESS_CLAMP_;
        const uint32_t v = own ? AddressMode(draw.AddressV[i]) : D3D11_ADDRESS_CLAMP_;
        if (sampler.AddressU == u && sampler.AddressV == v) continue;
        if (u == v) {
            Graphics_D3D11_StateCache_SetSamplerAddress(u, i);
        } else {
            Graphics_D3D11_StateCache_SetSamplerAddressU(u, i);
            Graphics_D3D11_StateCache_SetSamplerAddressV(v, i);
        }
    }
}

}  // namespace

void Graphics_D3D11_PrepareDrawDeviceState(uint32_t flags) {
    PrepareLighting(flags);
    PrepareMaterial(flags);
    PrepareDepth(flags);
    Graphics_D3D11_StateCache_SetFillMode(GraphicsState.Draw.FillMode);
    Graphics_D3D11_SetFogEnable_PF((flags & DRAWPREP_FOG) ? GraphicsState.Draw.FogEnable : 0);
}

void Graphics_D3D11_PrepareDrawSampling(uint32_t flags) {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    Graphics_D3D11_StateCache_SetCulling((flags & DRAWPREP_CULLING) ? draw.CullMode : 0);
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (!t.TextureTransformApplied) {
        Graphics_D3D11_SetTexCoordMatrix_PF(t.TextureTransformUse, &t.TextureTransformF, -1);
        t.TextureTransformApplied = 1;
        D3D11DrawSetting.Changed = 1;
    }
    PrepareAddressing(flags);
    // The filter mode and addressing above cover every sampler, the shadow
    // maps' too: theirs are put back for this draw.
    Graphics_D3D11_BindShadowMapInputs();
}

namespace {

// The samplers, anisotropy, topology and blend values from the cache; the
// caller has the force flag set, so every setter sends even what it holds.
void ResendSamplingAndBlend() {
    D3D11_DRAW_SETTING& d = D3D11DrawSetting;
    int32_t blend[D3D11_BLEND_VALUES];
    Graphics_D3D11_DrawSetting_BlendValues(blend);
    Graphics_D3D11_DrawSetting_SetBlendModeParams(blend);
    Graphics_D3D11_DrawSetting_SetPSConstFlag12(d.VertexColourFlag);
    Graphics_D3D11_DrawSetting_SetPSConstFlag15(d.PixelFlag15);
    Graphics_D3D11_DrawSetting_SetPSConstFlag9(d.PixelFlag9);
    Graphics_D3D11_DrawSetting_SetKeepDestAlpha(d.KeepDestAlpha);
    const D3D11_DEVICE_STATE& s = D3D11DeviceState;
    // -1: the samplers differ, and each keeps its own.
    if (s.Anisotropy > 0) Graphics_D3D11_StateCache_SetAnisotropy(s.Anisotropy, -1);
    for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
        const D3D11_SAMPLER_DESC_& sampler = s.Samplers[i];
        Graphics_D3D11_StateCache_SetSamplerAddressUVW(sampler.AddressU, sampler.AddressV, sampler.AddressW, i);
    }
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    Graphics_D3D11_SetTexCoordMatrix_PF(t.TextureTransformUse, &t.TextureTransformF, -1);
    Graphics_D3D11_StateCache_SetTopology(s.Topology);
}

// The camera goes to the device through the front end, which records it
// as sent.
void ResendCamera() {
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    const Matrix4D world = t.World, view = t.View, projection = t.Projection, viewport = t.Viewport;
    Graphics_SetWorldMatrixD(&world);
    Graphics_SetViewMatrixD(&view);
    Graphics_ApplyProjectionMatrixD(&projection);
    Graphics_SetViewportMatrixD(&viewport);
}

}  // namespace

// After a new device every draw setting and light goes to it again, forced,
// and the context then takes the whole cache. The main texture and the
// batched vertices belonged to the old device: they are dropped, not drawn.
// The back end's own copies start from the defaults after a restore, so
// what the front end holds (fog, add colour, material, lights) follows, at
// once or, marked as not sent, with the next draw.
int Graphics_D3D11_DrawSetting_ResetAll() {
    if (NoContext()) return -1;
    D3D11_DRAW_SETTING& d = D3D11DrawSetting;
    d.Force = 1;
    Graphics_D3D11_DrawSetting_SetMainTexture(nullptr, nullptr);
    d.Changed = 1;
    d.BlendByTextureAlpha = d.AlphaTestTransparency = 0;
    D3D11_VERTEX_BATCH& batch = D3D11DeviceState.Batch;
    batch.Count = 0;
    batch.Write = batch.Mapped;
    ResendSamplingAndBlend();
    Graphics_D3D11_Lighting_Resend();
    ResendCamera();
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    Graphics_D3D11_SetFogMode_PF(draw.FogMode);
    Graphics_D3D11_SetFogColor_PF(draw.FogColor);
    Graphics_D3D11_SetFogStartEnd_PF(draw.FogStart, draw.FogEnd);
    Graphics_D3D11_SetAddColor_PF(draw.AddColor[0], draw.AddColor[1], draw.AddColor[2]);
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    t.MaterialChanged = 1;
    t.TextureTransformApplied = 0;
    GraphicsState.Lights.Changed = 1;
    GraphicsState.Lights.ResendAll = 1;
    GraphicsState.StateChanged = 1;
    d.Force = 0;
    return Graphics_D3D11_StateCache_ReapplyAll();
}

}  // namespace Tovix
