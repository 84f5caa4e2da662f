// The Direct3D 9 draw preparation: the draw-flag word and the front end's
// settings mapped onto the device-state cache, the 2D draw settings with
// their setters, and the batch formats' vertex layouts.
#include "TvGraphicsD3D9DrawPrep.h"

#include <cstring>

#include "TvFont.h"
#include "TvGraphicsD3D9BlendGraph.h"
#include "TvGraphicsD3D9Fog.h"
#include "TvGraphicsD3D9ShadowMap.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvMemImg.h"
#include "TvModelBackend.h"

namespace Tovix {

D3D9_DRAW_SETTING D3D9DrawSetting;

namespace {

constexpr int BLEND_MODE_NO_DIFFUSE = 8;  // the second mode that blends nothing
constexpr uint32_t SHADE_FLAT = 1, SHADE_GOURAUD = 2;
constexpr int FILL_POINT = 1;
constexpr int FRONT_END_SAMPLERS = 8;  // the samplers the front end's address modes name
constexpr int CLAMPED_SAMPLERS = 4;  // the samplers a 2D draw clamps
constexpr int FIRST_ADDRESS_MODE = 1, LAST_ADDRESS_MODE = 5;

bool NoDevice() { return D3D9Objects.Device == nullptr; }
bool Forced() { return D3D9State.Force != 0; }

// A setting about to change: what the batch and the pending model draw hold
// was asked for under the old value.
void BeforeChange() {
    if (Forced()) return;
    Graphics_D3D9_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
}

void MarkChanged(bool blend) {
    D3D9State.Changed = 1;
    if (blend) D3D9DrawSetting.BlendChanged = 1;
}

// Stores an int setting through the common rule; 0, or -1 without a device.
int SetFlag(int32_t* field, int value) {
    if (NoDevice()) return -1;
    if (*field == value && !Forced()) return 0;
    BeforeChange();
    *field = value;
    MarkChanged(true);
    return 0;
}

}  // namespace

void Graphics_D3D9_DrawSetting_Reset() {
    D3D9DrawSetting = D3D9_DRAW_SETTING{};
    D3D9DrawSetting.AlphaTestMode = D3D9_NO_ALPHA_TEST;
    D3D9DrawSetting.BlendChanged = D3D9DrawSetting.TextureChanged = 1;
    D3D9State.Changed = 1;
}

int Graphics_D3D9_RecomputeShaderChoiceAndMarkDirty() {
    // The model shaders are chosen at each model draw from the lights, the
    // fog and the shadow-map slots as they are then; what a change of shader
    // use (a shadow map leaving its slot) leaves to do is that the next 2D
    // draw prepares itself again and derives its blend anew, dropping a
    // pixel shader chosen for what was in use before.
    D3D9DrawSetting.BlendChanged = 1;
    D3D9State.Changed = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The setters.

int Graphics_D3D9_DrawState_SetBlendMode(int mode, int blendOn, int source, int destination, int operation,
                                         int sourceAlpha, int destinationAlpha, int alphaOperation, int colourKey,
                                         int alphaChannel) {
    if (NoDevice()) return -1;
    D3D9_DRAW_SETTING& s = D3D9DrawSetting;
    const int32_t custom[D3D9_CUSTOM_BLEND_VALUES] = {blendOn,    source,           destination,   operation,
                                                      sourceAlpha, destinationAlpha, alphaOperation};
    if (!Forced() && s.BlendMode == mode && std::memcmp(s.Custom, custom, sizeof custom) == 0 &&
        s.ColourKey == colourKey && s.AlphaChannel == alphaChannel)
        return 0;
    BeforeChange();
    s.BlendMode = mode;
    std::memcpy(s.Custom, custom, sizeof custom);
    s.ColourKey = colourKey;
    s.AlphaChannel = alphaChannel;
    MarkChanged(true);
    return 0;
}

namespace {

// A texture setting: a new texture re-applies the stages; only a texture
// appearing or going changes the blend. False when nothing changed.
bool SetTextureField(D3D9_BASE_TEXTURE** field, D3D9_BASE_TEXTURE* texture) {
    if (*field == texture && !Forced()) return false;
    BeforeChange();
    const bool appearsOrGoes = (*field == nullptr) != (texture == nullptr);
    *field = texture;
    D3D9DrawSetting.TextureChanged = 1;
    MarkChanged(appearsOrGoes);
    return true;
}

}  // namespace

int Graphics_D3D9_DrawState_SetTexture(D3D9_BASE_TEXTURE* texture) {
    if (NoDevice()) return -1;
    SetTextureField(&D3D9DrawSetting.MainTexture, texture);
    return 0;
}

int Graphics_D3D9_DrawState_SetBlendTexture(D3D9_BASE_TEXTURE* texture, int width, int height) {
    if (NoDevice()) return -1;
    D3D9_DRAW_SETTING& s = D3D9DrawSetting;
    if (!SetTextureField(&s.BlendTexture, texture) || texture == nullptr || width <= 0 || height <= 0) return 0;
    s.BlendTextureWidth = float(width);
    s.BlendTextureHeight = float(height);
    s.BlendTextureInvWidth = 1.0f / float(width);
    s.BlendTextureInvHeight = 1.0f / float(height);
    return 0;
}

// Kind 0 carries one value, kind 1 two; kind 2 none, so it compares on the
// kind alone. Values compare only within the same kind.
int Graphics_D3D9_DrawState_SetBlendTextureParams(int kind, const int* values) {
    if (NoDevice()) return -1;
    D3D9_DRAW_SETTING& s = D3D9DrawSetting;
    const int count = kind == 0 ? 1 : kind == 1 ? 2 : 0;
    bool same = s.BlendTextureKind == kind;
    for (int i = 0; i < count && same; ++i) same = values != nullptr && s.BlendTextureParams[i] == values[i];
    if (same && !Forced()) return 0;
    BeforeChange();
    s.BlendTextureKind = kind;
    for (int i = 0; i < count; ++i) s.BlendTextureParams[i] = values != nullptr ? values[i] : 0;
    MarkChanged(true);
    return 0;
}

int Graphics_D3D9_DrawState_SetAlphaTest(int mode, int reference) {
    if (NoDevice()) return -1;
    D3D9_DRAW_SETTING& s = D3D9DrawSetting;
    if (s.AlphaTestMode == mode && s.AlphaTestRef == reference && !Forced()) return 0;
    BeforeChange();
    s.AlphaTestMode = mode;
    s.AlphaTestRef = reference;
    MarkChanged(true);
    return 0;
}

int Graphics_D3D9_DrawState_SetKeepDestAlpha(int flag) { return SetFlag(&D3D9DrawSetting.KeepDestAlpha, flag); }
int Graphics_D3D9_DrawState_SetIgnoreGraphColor(int flag) { return SetFlag(&D3D9DrawSetting.IgnoreGraphColour, flag); }
int Graphics_D3D9_DrawState_SetDiffuseModulation(int flag) { return SetFlag(&D3D9DrawSetting.DiffuseModulation, flag); }
int Graphics_D3D9_DrawState_SetAlphaUse(int flag) { return SetFlag(&D3D9DrawSetting.AlphaUse, flag); }

// ---------------------------------------------------------------------------
// The batch formats.

namespace {

constexpr int BATCH_FORMATS = 10;
constexpr uint32_t BATCH_FVF[BATCH_FORMATS] = {0x144, 0x44, 0x144, 0x2C4, 0x2C4, 0x42, 0x142, 0x2D2, 0x2D2, 0x844};

// The library's one 2D vertex shader hands on the diffuse colour and one
// coordinate set: it draws the one-set layouts (formats 0 and 2) whole. The
// untextured, two-set and eight-set layouts and the 3D ones (5-8) keep the
// fixed-function transform, which hands on every field.
bool Base2DShaderDraws(int index) {
    if (index != 0 && index != 2) return false;
    if (!GraphicsState.ShadersUsable || D3D9Shaders.Vertex2D == nullptr) return false;
    if (D3D9Shaders.Declarations2D[index] == nullptr || !GraphicsState.Draw.Transform.Applied2D) return false;
    // The 2D projection is in force while the library's area owns its
    // registers: a model or user area above it may have put its own there.
    return D3D9Constants.Owner[D3D9_CONST_VERTEX_FLOAT][D3D9_PROJECTION_REGISTER] == D3D9_CONST_AREA_LIBRARY;
}

}  // namespace

uint32_t Graphics_D3D9_BatchFormatFvf(int index) {
    return index >= 0 && index < BATCH_FORMATS ? BATCH_FVF[index] : 0;
}

int Graphics_D3D9_SetBatchVertexFormat(int index) {
    if (index < 0 || index >= BATCH_FORMATS) return -1;
    if (Base2DShaderDraws(index)) {
        Graphics_D3D9_StateCache_SetVertexShader(D3D9Shaders.Vertex2D);
        return Graphics_D3D9_StateCache_SetVertexDeclaration(D3D9Shaders.Declarations2D[index]);
    }
    // A format code does not unbind a vertex shader: the library's would
    // still transform the layout it cannot carry.
    if (D3D9State.VertexShader == D3D9Shaders.Vertex2D) Graphics_D3D9_StateCache_SetVertexShader(nullptr);
    return Graphics_D3D9_StateCache_SetFvf(BATCH_FVF[index]);
}

// ---------------------------------------------------------------------------
// The preparation's steps.

namespace {

// A shader someone else left bound goes; the library's own 2D shader and
// the blend derivation's pixel shader stay (forced: every pixel shader).
void ClearForeignShaders() {
    if (D3D9State.VertexShader != nullptr && D3D9State.VertexShader != D3D9Shaders.Vertex2D)
        Graphics_D3D9_StateCache_SetVertexShader(nullptr);
    if (D3D9State.PixelShader != nullptr && (Forced() || D3D9State.PixelShader != D3D9DrawSetting.BlendPixelShader))
        Graphics_D3D9_StateCache_SetPixelShader(nullptr);
}

void PrepareLighting(uint32_t flags) {
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (!(flags & DRAWPREP_LIGHTING) || t.LightingDisabled) {
        Graphics_D3D9_StateCache_SetLighting(0);
        return;
    }
    if (GraphicsState.Lights.Changed)
        Graphics_Light_ApplyToDevice();
    else
        Graphics_D3D9_StateCache_SetLighting(1);
    if (t.MaterialChanged) {
        t.MaterialChanged = 0;
        Graphics_D3D9_StateCache_SetMaterial(t.Material);
    }
    Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(t.UseVertexDiffuse != 0);
    Graphics_D3D9_StateCache_SetUseVertexSpecularColor(t.UseVertexSpecular != 0);
}

// The 2D draws take the front end's first depth settings, a 3D draw its
// other ones; with the test off a 2D draw writes no depth either.
void PrepareDepth(uint32_t flags) {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    const bool threeD = (flags & DRAWPREP_DEPTH_SET2) != 0;
    const DEPTH_SETTINGS& depth = threeD ? d.AltDepth : d.Depth;
    if (!depth.Test) {
        Graphics_D3D9_StateCache_SetZEnable(0);
        if (!threeD) Graphics_D3D9_StateCache_SetZWriteEnable(0);
        return;
    }
    Graphics_D3D9_StateCache_SetZEnable(1);
    Graphics_D3D9_StateCache_SetZWriteEnable(depth.Write);
    Graphics_D3D9_StateCache_SetZFunc(depth.Compare);
    Graphics_D3D9_StateCache_SetDepthBias(depth.Bias);
}

// Lit 3D draws with specular take the stages (the base pixel shaders have
// no specular term); every other draw may take a base shader.
bool ShadersAllowed(uint32_t flags) {
    return !(flags & DRAWPREP_DEPTH_SET2) || !(flags & DRAWPREP_SPECULAR);
}

void DeriveAndApplyBlend(bool shadersAllowed) {
    const D3D9_DRAW_SETTING& s = D3D9DrawSetting;
    D3D9_BLEND_REQUEST r{};
    r.BlendMode = s.BlendMode;
    r.Textured = s.MainTexture != nullptr;
    r.AlphaChannel = r.Textured && s.AlphaChannel;
    r.ColourKey = r.Textured && s.ColourKey;
    r.DiffuseModulation = s.DiffuseModulation;
    r.IgnoreColour = s.IgnoreGraphColour;
    r.ShadersAllowed = shadersAllowed;
    r.BlendGraph = r.Textured && s.BlendTexture != nullptr;
    r.DepthTest = s.DepthTest;
    r.KeepDestAlpha = s.KeepDestAlpha;
    const D3D9_BLEND_INFO info = Graphics_D3D9_DeriveBlend(r);
    Graphics_D3D9_ApplyBlendInfo(info);
    D3D9DrawSetting.BlendPixelShader = info.PixelShader;
    D3D9DrawSetting.BlendChanged = D3D9DrawSetting.TextureChanged = 0;
}

// The texture's transparency: blended outside the plain modes and where a
// cut-out edge would fray under bilinear sampling, else as the graph has it.
void AlphaFlags(uint32_t flags, int* alphaChannel, int* colourKey) {
    *alphaChannel = *colourKey = 0;
    if (!(flags & DRAWPREP_TEXTURED) || !(flags & DRAWPREP_TRANSPARENT) ||
        !(flags & (DRAWPREP_TEXTURE_ALPHA | DRAWPREP_TEXTURE_ALPHA_TEST)))
        return;
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    if ((d.BlendMode != MEMIMG_BLEND_NONE && d.BlendMode != BLEND_MODE_NO_DIFFUSE) ||
        (!(flags & DRAWPREP_ALPHA_TEST_OK) && d.DrawMode == D3D9_SAMPLING_BILINEAR)) {
        *alphaChannel = 1;
        return;
    }
    *colourKey = (flags & DRAWPREP_TEXTURE_ALPHA_TEST) ? 1 : 0;
    *alphaChannel = (flags & DRAWPREP_TEXTURE_ALPHA) ? 1 : 0;
    // An image with an alpha channel is blended by it: its colour key is in
    // that alpha already.
    if (*alphaChannel) *colourKey = 0;
}

// Whether the pixel shader in force is the one the settings would choose.
bool BlendShaderFits(uint32_t flags) {
    if (!GraphicsState.ShadersUsable) return true;
    const bool inForce = D3D9DrawSetting.BlendPixelShader != nullptr &&
                         D3D9State.PixelShader == D3D9DrawSetting.BlendPixelShader;
    return inForce == ShadersAllowed(flags);
}

void PrepareBlend(uint32_t flags) {
    if (flags & DRAWPREP_NO_BLEND_SETTING) {
        if (!BlendShaderFits(flags)) DeriveAndApplyBlend(ShadersAllowed(flags));
        return;
    }
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    int alphaChannel = 0, colourKey = 0;
    AlphaFlags(flags, &alphaChannel, &colourKey);
    // A string's glyphs take their colour from the vertices, white or not.
    Graphics_D3D9_DrawState_SetDiffuseModulation(
        (flags & DRAWPREP_VERTEX_COLOUR) || (d.Brightness & D3D9_WHITE_RGB) != D3D9_WHITE_RGB || Font_IsDrawingString()
            ? 1
            : 0);
    Graphics_D3D9_DrawState_SetAlphaUse((flags & DRAWPREP_VERTEX_ALPHA) || d.BlendMode != MEMIMG_BLEND_NONE ? 1 : 0);
    Graphics_D3D9_DrawState_SetIgnoreGraphColor(d.VertexColorRequest != 0 ? 1 : 0);
    Graphics_D3D9_DrawState_SetKeepDestAlpha(d.KeepDestAlpha);
    // Set by PrepareDepth before: a texture drawn with the depth test keeps
    // its alpha in the stages.
    SetFlag(&D3D9DrawSetting.DepthTest, D3D9State.RenderStates[D9RS_ZENABLE] != 0 ? 1 : 0);
    const int32_t* u = d.UserBlendFactors;
    Graphics_D3D9_DrawState_SetBlendMode(d.BlendMode, u[0], u[1], u[2], u[3], u[4], u[5], u[6], colourKey,
                                         alphaChannel);
    Graphics_D3D9_DrawState_SetAlphaTest(d.AlphaTestMode, d.AlphaTestRef);
    const D3D9_DRAW_SETTING& s = D3D9DrawSetting;
    if (s.BlendChanged || s.TextureChanged || !BlendShaderFits(flags)) DeriveAndApplyBlend(ShadersAllowed(flags));
}

uint32_t AddressMode(int32_t mode) {
    return mode >= FIRST_ADDRESS_MODE && mode <= LAST_ADDRESS_MODE ? uint32_t(mode) : D9TADDRESS_CLAMP;
}

// The front end's modes where the draw takes them; a 2D draw clamps its
// samplers, so that an edge texel never mixes with the far edge.
void PrepareAddressing(uint32_t flags) {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    if (flags & DRAWPREP_SAMPLER_ADDRESS) {
        for (uint32_t s = 0; s < uint32_t(FRONT_END_SAMPLERS); ++s) {
            Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_ADDRESSU, AddressMode(d.AddressU[s]));
            Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_ADDRESSV, AddressMode(d.AddressV[s]));
        }
        return;
    }
    for (uint32_t s = 0; s < uint32_t(CLAMPED_SAMPLERS); ++s) {
        const uint32_t* states = D3D9State.SamplerStates[s];
        if (states[D9SAMP_ADDRESSU] == D9TADDRESS_CLAMP && states[D9SAMP_ADDRESSV] == D9TADDRESS_CLAMP && !Forced())
            continue;
        for (uint32_t type : {D9SAMP_ADDRESSU, D9SAMP_ADDRESSV, D9SAMP_ADDRESSW})
            Graphics_D3D9_StateCache_SetSamplerState(s, type, D9TADDRESS_CLAMP);
    }
}

void PrepareSampling(uint32_t flags) {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    Graphics_D3D9_StateCache_SetShadeMode((flags & DRAWPREP_SMOOTH_SHADE) ? SHADE_GOURAUD : SHADE_FLAT);
    Graphics_D3D9_StateCache_SetFilterMode(d.DrawMode >= 0 && d.DrawMode <= 2 ? d.DrawMode : 0);
    Graphics_D3D9_SetMaxAnisotropy(d.MaxAnisotropy);
    if (flags & DRAWPREP_CULLING)
        Graphics_D3D9_StateCache_SetCullMode(d.CullMode);
    else if (D3D9State.CullMode != 0)
        Graphics_D3D9_StateCache_SetCullMode(0);
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (!t.TextureTransformApplied) {
        Graphics_D3D9_StateCache_SetTextureTransform(t.TextureTransformUse, &t.TextureTransformF, -1);
        t.TextureTransformApplied = 1;
    }
    PrepareAddressing(flags);
    // The filter and address modes above cover every sampler, the shadow
    // maps' too: theirs are put back for this draw.
    Graphics_D3D9_ShadowMap_BindInputs();
}

}  // namespace

void Graphics_D3D9_PrepareDrawState(uint32_t flags) {
    if (NoDevice()) return;
    // The masks, filters and models set stages and shaders of their own
    // through the cache: after them the blend is applied whole again.
    if (D3D9State.Changed) D3D9DrawSetting.BlendChanged = 1;
    D3D9State.Changed = 0;
    GraphicsState.StateChanged = 0;
    if (!(flags & DRAWPREP_KEEP_SHADERS)) ClearForeignShaders();
    PrepareLighting(flags);
    Graphics_D3D9_StateCache_SetSpecularEnable((flags & DRAWPREP_SPECULAR) ? 1 : 0);
    PrepareDepth(flags);
    const int fill = GraphicsState.Draw.FillMode;
    Graphics_D3D9_StateCache_SetFillMode(fill >= FILL_POINT && fill <= int(D9FILL_SOLID) ? fill : int(D9FILL_SOLID));
    Graphics_D3D9_PrepareFog((flags & DRAWPREP_FOG) ? 1 : 0);
    PrepareBlend(flags);
    PrepareSampling(flags);
    D3D9DrawSetting.LastFlags = flags;
    // The setters above marked their own changes: the states now stand.
    D3D9State.Changed = 0;
}

namespace {

// What the blend derivation reads of the front end outside its
// state-changed flag (the brightness, the colour request, the alpha target,
// the custom factors, the shadow maps, a string being drawn): a change of
// any of it prepares the next draw again, blend included.
struct D3D9_FRONT_END_SEEN {
    uint32_t Brightness;
    int32_t VertexColorRequest, AlphaTextureTarget, KeepDestAlpha;
    int32_t UserBlendFactors[7];
    int32_t ShadowMaps[GRAPHICS_SHADOWMAP_SLOTS], ShadowMapCount;
    int32_t DrawingString;
};
D3D9_FRONT_END_SEEN LastSeen;

void NoteFrontEnd() {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    D3D9_FRONT_END_SEEN seen{};
    seen.Brightness = d.Brightness;
    seen.VertexColorRequest = d.VertexColorRequest;
    seen.AlphaTextureTarget = d.AlphaTextureTarget;
    seen.KeepDestAlpha = d.KeepDestAlpha;
    std::memcpy(seen.UserBlendFactors, d.UserBlendFactors, sizeof seen.UserBlendFactors);
    std::memcpy(seen.ShadowMaps, d.ShadowMaps, sizeof seen.ShadowMaps);
    seen.ShadowMapCount = d.ShadowMapCount;
    seen.DrawingString = Font_IsDrawingString();
    if (std::memcmp(&seen, &LastSeen, sizeof seen) == 0) return;
    LastSeen = seen;
    D3D9State.Changed = 1;
}

}  // namespace

void Graphics_D3D9_PrepareIfNeeded(uint32_t flags) {
    NoteFrontEnd();
    if (GraphicsState.StateChanged || D3D9State.Changed || D3D9DrawSetting.LastFlags != flags)
        Graphics_D3D9_PrepareDrawState(flags);
}

// An untextured shape: its colour is in its vertices.
void Graphics_D3D9_PrepareShapeDraw(uint32_t flags) {
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_DrawState_SetTexture(nullptr);
    Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
    Graphics_D3D9_StateCache_SetTexture(0, nullptr);
    Graphics_D3D9_PrepareIfNeeded(flags);
}

}  // namespace Tovix
