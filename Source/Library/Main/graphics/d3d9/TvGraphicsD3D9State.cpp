// The Direct3D 9 device-state cache: every state the back end sets goes
// through a setter that skips an unchanged value, draws the waiting batch
// before a change, and sends everything again while the force flag is set.
#include <cstring>

#include "TvD3D9.h"
#include "TvGraphFilter.h"
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsD3D9Fog.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvLog.h"

namespace Tovix {

D3D9_DEVICE_STATE D3D9State;

namespace {

constexpr int ADDRESS_CLAMP = 3;

// Before a change: the batch holds vertices of the old state.
bool Unchanged(bool equal) {
    if (!D3D9State.Force && equal) return true;
    if (!D3D9State.Force) Graphics_D3D9_FlushVertexBatch(0);
    return false;
}

}  // namespace

void Graphics_D3D9_BeginScene() {
    if (D3D9State.SceneOpen || D3D9_Device() == nullptr) return;
    D3D9Api_Get()->BeginScene(D3D9_Device());
    D3D9State.SceneOpen = 1;
    // A scene's first draw prepares its states whatever its flag word.
    D3D9DrawSetting.LastFlags = 0;
}

// The device's answer when a scene was ended; 0 without a device and 1
// when no scene was open (nothing to end is no failure).
int Graphics_D3D9_EndScene() {
    if (D3D9_Device() == nullptr) return 0;
    if (!D3D9State.SceneOpen) return 1;
    const int32_t result = D3D9Api_Get()->EndScene(D3D9_Device());
    D3D9State.SceneOpen = 0;
    return result;
}

int Graphics_D3D9_StateCache_SetRenderState(uint32_t state, uint32_t value) {
    if (D3D9_Device() == nullptr || state >= D3D9_RENDER_STATES) return -1;
    const bool known = D3D9State.RenderStateKnown[state] != 0;
    if (Unchanged(known && D3D9State.RenderStates[state] == value)) return 0;
    const int32_t result = D3D9Api_Get()->SetRenderState(D3D9_Device(), state, value);
    D3D9State.RenderStates[state] = value;
    D3D9State.RenderStateKnown[state] = 1;
    D3D9State.Changed = 1;
    return result < 0 ? -1 : 0;
}

int Graphics_D3D9_StateCache_SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    if (D3D9_Device() == nullptr || sampler >= D3D9_SAMPLERS || type >= D3D9_SAMPLER_STATES) return -1;
    const bool known = D3D9State.SamplerStateKnown[sampler][type] != 0;
    if (Unchanged(known && D3D9State.SamplerStates[sampler][type] == value)) return 0;
    D3D9Api_Get()->SetSamplerState(D3D9_Device(), sampler, type, value);
    D3D9State.SamplerStates[sampler][type] = value;
    D3D9State.SamplerStateKnown[sampler][type] = 1;
    D3D9State.Changed = 1;
    return 0;
}

int Graphics_D3D9_StateCache_SetStageState(uint32_t stage, uint32_t type, uint32_t value) {
    if (D3D9_Device() == nullptr || stage >= D3D9_TEXTURE_STAGES || type >= D3D9_STAGE_STATES) return -1;
    const bool known = D3D9State.StageStateKnown[stage][type] != 0;
    if (Unchanged(known && D3D9State.StageStates[stage][type] == value)) return 0;
    D3D9Api_Get()->SetTextureStageState(D3D9_Device(), stage, type, value);
    D3D9State.StageStates[stage][type] = value;
    D3D9State.StageStateKnown[stage][type] = 1;
    D3D9State.Changed = 1;
    return 0;
}

int Graphics_D3D9_StateCache_SetTexture(uint32_t stage, D3D9_BASE_TEXTURE* texture) {
    if (D3D9_Device() == nullptr || stage >= D3D9_SAMPLERS) return -1;
    if (Unchanged(D3D9State.Textures[stage] == texture)) return 0;
    D3D9Api_Get()->SetTexture(D3D9_Device(), stage, texture);
    // The first stages' textures are the vertex samplers' too, so that a
    // vertex shader reading sampler s sees what the draw put on stage s.
    if (stage < uint32_t(D3D9_VERTEX_SAMPLERS))
        D3D9Api_Get()->SetTexture(D3D9_Device(), D3D9_FIRST_VERTEX_SAMPLER + stage, texture);
    D3D9State.Textures[stage] = texture;
    return 0;
}

// Library cull modes: 0 none, 1 counter-clockwise faces, 2 clockwise faces;
// any other value draws as 0.
int Graphics_D3D9_StateCache_SetCullMode(int mode) {
    if (mode < 0 || mode > 2) mode = 0;
    static constexpr uint32_t DEVICE_CULL[] = {D9CULL_NONE, D9CULL_CCW, D9CULL_CW};
    D3D9State.CullMode = mode;
    return Graphics_D3D9_StateCache_SetRenderState(22, DEVICE_CULL[mode]);
}

// Mode 2 (anisotropic) filters minification anisotropically and magnifies
// linearly: anisotropic magnification is a capability many devices lack,
// and an unsupported filter state draws undefined texels.
void Graphics_D3D9_FilterModeFilters(int mode, uint32_t filters[3]) {
    static constexpr uint32_t TABLE[3][3] = {{D9TEXF_POINT, D9TEXF_POINT, D9TEXF_POINT},
                                             {D9TEXF_LINEAR, D9TEXF_LINEAR, D9TEXF_LINEAR},
                                             {D9TEXF_LINEAR, D9TEXF_ANISOTROPIC, D9TEXF_LINEAR}};
    std::memcpy(filters, TABLE[mode], sizeof TABLE[mode]);
}

int Graphics_D3D9_StateCache_SetFilterMode(int mode) {
    if (D3D9_Device() == nullptr || mode < 0 || mode > 2) return -1;
    if (Unchanged(D3D9State.FilterMode == mode)) return 0;
    uint32_t filters[3];
    Graphics_D3D9_FilterModeFilters(mode, filters);
    const int force = D3D9State.Force;
    D3D9State.Force = 1;  // flushed above: the per-sampler sends need no flush
    for (uint32_t s = 0; s < D3D9_SAMPLERS; ++s) {
        for (int f = 0; f < 3; ++f) {
            if (!force && D3D9State.SamplerStates[s][D9SAMP_MAGFILTER + f] == filters[f]) continue;
            Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_MAGFILTER + uint32_t(f), filters[f]);
        }
    }
    D3D9State.Force = force;
    D3D9State.FilterMode = mode;
    return 0;
}

int Graphics_D3D9_StateCache_SetRenderTarget(D3D9_SURFACE* surface, int index) {
    if (D3D9_Device() == nullptr || index < 0 || index >= D3D9_RENDER_TARGETS) return -1;
    if (Unchanged(D3D9State.RenderTargets[index] == surface)) return 0;
    D3D9Api_Get()->SetRenderTarget(D3D9_Device(), uint32_t(index), surface);
    D3D9State.RenderTargets[index] = surface;
    // The device sets the viewport and the scissor rectangle to the whole
    // new target: the cache forgets both so that the next request of each
    // is sent (no draw area is empty, so none matches the forgotten one).
    if (index == 0) {
        D3D9State.Viewport = D3D9_VIEWPORT{};
        D3D9State.Scissor = D3D9_RECT{};
    }
    return 0;
}

int Graphics_D3D9_StateCache_SetViewportRect(int left, int top, int right, int bottom) {
    if (D3D9_Device() == nullptr) return -1;
    const D3D9_VIEWPORT v{uint32_t(left), uint32_t(top), uint32_t(right - left), uint32_t(bottom - top), 0.0f, 1.0f};
    const D3D9_VIEWPORT& c = D3D9State.Viewport;
    if (Unchanged(c.X == v.X && c.Y == v.Y && c.Width == v.Width && c.Height == v.Height)) return 0;
    // A new area starts a new scene; every draw opens its scene again.
    Graphics_D3D9_EndScene();
    const int32_t result = D3D9Api_Get()->SetViewport(D3D9_Device(), &v);
    if (result < 0) {
        Log_AddFormatUTF16(u"ビューポートのセットに失敗しました ErrorCode %x", uint32_t(result));
        return -1;
    }
    D3D9State.Viewport = v;
    return 0;
}

int Graphics_D3D9_StateCache_SetScissorRect(const D3D9_RECT& rect) {
    if (D3D9_Device() == nullptr) return -1;
    const D3D9_RECT& c = D3D9State.Scissor;
    if (Unchanged(c.Left == rect.Left && c.Top == rect.Top && c.Right == rect.Right && c.Bottom == rect.Bottom))
        return 0;
    Graphics_D3D9_EndScene();
    D3D9Api_Get()->SetScissorRect(D3D9_Device(), &rect);
    D3D9State.Scissor = rect;
    return 0;
}

// A vertex format and a declaration replace each other on the device: the
// cache forgets the one that was replaced.
int Graphics_D3D9_StateCache_SetFvf(uint32_t fvf) {
    if (D3D9_Device() == nullptr) return -1;
    if (Unchanged(D3D9State.Fvf == fvf && D3D9State.VertexDeclaration == nullptr)) return 0;
    D3D9Api_Get()->SetFVF(D3D9_Device(), fvf);
    D3D9State.Fvf = fvf;
    D3D9State.Changed = 1;
    D3D9State.VertexDeclaration = nullptr;
    return 0;
}

int Graphics_D3D9_StateCache_SetVertexDeclaration(D3D9_VERTEX_DECLARATION* declaration) {
    if (D3D9_Device() == nullptr || declaration == nullptr) return -1;
    if (Unchanged(D3D9State.VertexDeclaration == declaration)) return 0;
    D3D9Api_Get()->SetVertexDeclaration(D3D9_Device(), declaration);
    D3D9State.VertexDeclaration = declaration;
    D3D9State.Changed = 1;
    D3D9State.Fvf = 0;
    return 0;
}

int Graphics_D3D9_StateCache_SetVertexShader(D3D9_VERTEX_SHADER* shader) {
    if (D3D9_Device() == nullptr) return -1;
    if (Unchanged(D3D9State.VertexShader == shader)) return 0;
    D3D9Api_Get()->SetVertexShader(D3D9_Device(), shader);
    D3D9State.VertexShader = shader;
    D3D9State.Changed = 1;
    return 0;
}

int Graphics_D3D9_StateCache_SetPixelShader(D3D9_PIXEL_SHADER* shader) {
    if (D3D9_Device() == nullptr) return -1;
    if (Unchanged(D3D9State.PixelShader == shader)) return 0;
    D3D9Api_Get()->SetPixelShader(D3D9_Device(), shader);
    D3D9State.PixelShader = shader;
    D3D9State.Changed = 1;
    return 0;
}

namespace {

// Sends a record's values through the setters: with the force flag set every
// one, else only those that differ from the cache. States the record never
// set are left to the device (its own default, or what was set since).
// Values of 0 are sent like any other: the vertex colour argument is 0.
void SendRecord(const D3D9_DEVICE_STATE& record) {
    for (uint32_t state = 0; state < D3D9_RENDER_STATES; ++state)
        if (record.RenderStateKnown[state]) Graphics_D3D9_StateCache_SetRenderState(state, record.RenderStates[state]);
    for (uint32_t s = 0; s < D3D9_SAMPLERS; ++s)
        for (uint32_t t = 1; t < D3D9_SAMPLER_STATES; ++t)
            if (record.SamplerStateKnown[s][t]) Graphics_D3D9_StateCache_SetSamplerState(s, t, record.SamplerStates[s][t]);
    for (uint32_t stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage)
        for (uint32_t t = 1; t < D3D9_STAGE_STATES; ++t)
            if (record.StageStateKnown[stage][t])
                Graphics_D3D9_StateCache_SetStageState(stage, t, record.StageStates[stage][t]);
    for (uint32_t s = 0; s < D3D9_SAMPLERS; ++s) Graphics_D3D9_StateCache_SetTexture(s, record.Textures[s]);
    if (record.VertexDeclaration != nullptr)
        Graphics_D3D9_StateCache_SetVertexDeclaration(record.VertexDeclaration);
    else
        Graphics_D3D9_StateCache_SetFvf(record.Fvf);
    Graphics_D3D9_StateCache_SetVertexShader(record.VertexShader);
    Graphics_D3D9_StateCache_SetPixelShader(record.PixelShader);
}

}  // namespace

// Sends every cached value again: after the device was created or reset its
// state is the device's default, not the cache's.
int Graphics_D3D9_StateCache_ReapplyAll() {
    if (D3D9_Device() == nullptr) return -1;
    D3D9State.Force = 1;
    D3D9State.Changed = 1;
    const D3D9_DEVICE_STATE record = D3D9State;
    SendRecord(record);
    // A new device holds no constants: give it the whole register file.
    Graphics_D3D9_ShaderConstants_ReapplyMirror(&D3D9Constants);
    D3D9State.Force = 0;
    return 0;
}

int Graphics_D3D9_StateCache_Restore(const D3D9_DEVICE_STATE& kept) {
    if (D3D9_Device() == nullptr) return -1;
    SendRecord(kept);
    // The targets, then what the device clips to: binding target 0 resets
    // the viewport and the scissor rectangle, so they come after it.
    for (int i = 0; i < D3D9_RENDER_TARGETS; ++i)
        if (i > 0 || kept.RenderTargets[i] != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(kept.RenderTargets[i], i);
    const D3D9_VIEWPORT& v = kept.Viewport;
    if (v.Width > 0 && v.Height > 0)
        Graphics_D3D9_StateCache_SetViewportRect(int(v.X), int(v.Y), int(v.X + v.Width), int(v.Y + v.Height));
    const D3D9_RECT& s = kept.Scissor;
    if (s.Right > s.Left && s.Bottom > s.Top) Graphics_D3D9_StateCache_SetScissorRect(s);
    // The samplers' filters are the kept ones again, and so is the mode
    // that names them.
    D3D9State.FilterMode = kept.FilterMode;
    D3D9State.CullMode = kept.CullMode;
    return 0;
}

namespace {

void DefaultStageStates() {
    for (uint32_t stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_COLOROP, D9TOP_DISABLE);
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_ALPHAOP, D9TOP_DISABLE);
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_COLORARG1, D9TA_TEXTURE);
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_COLORARG2, D9TA_DIFFUSE);
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_ALPHAARG1, D9TA_TEXTURE);
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_ALPHAARG2, D9TA_DIFFUSE);
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_TEXCOORDINDEX, stage);
    }
}

void DefaultSamplers() {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    for (uint32_t s = 0; s < D3D9_SAMPLERS; ++s) {
        // An unset address mode is clamp.
        if (draw.AddressU[s] == 0) draw.AddressU[s] = ADDRESS_CLAMP;
        if (draw.AddressV[s] == 0) draw.AddressV[s] = ADDRESS_CLAMP;
        if (draw.AddressW[s] == 0) draw.AddressW[s] = ADDRESS_CLAMP;
        Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_ADDRESSU, uint32_t(draw.AddressU[s]));
        Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_ADDRESSV, uint32_t(draw.AddressV[s]));
        Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_ADDRESSW, uint32_t(draw.AddressW[s]));
        Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_MAXANISOTROPY, 1);
    }
    D3D9State.FilterMode = D3D9_FILTER_MODE_PER_SAMPLER;  // the next request is always sent
    const int mode = draw.DrawMode >= 0 && draw.DrawMode <= 2 ? draw.DrawMode : 0;
    Graphics_D3D9_StateCache_SetFilterMode(mode);
}

// The vertex shaders' samplers see the first stages' textures (SetTexture):
// clamped and unfiltered, so that a lookup at an edge never wraps round to
// the far side. The cache keeps no record of them: sent at each start.
void DefaultVertexSamplers() {
    const struct {
        uint32_t Type, Value;
    } states[] = {{D9SAMP_ADDRESSU, ADDRESS_CLAMP}, {D9SAMP_ADDRESSV, ADDRESS_CLAMP}, {D9SAMP_ADDRESSW, ADDRESS_CLAMP},
                  {D9SAMP_MAGFILTER, D9TEXF_POINT},  {D9SAMP_MINFILTER, D9TEXF_POINT},  {D9SAMP_MIPFILTER, D9TEXF_NONE}};
    for (uint32_t v = 0; v < uint32_t(D3D9_VERTEX_SAMPLERS); ++v)
        for (const auto& state : states)
            D3D9Api_Get()->SetSamplerState(D3D9_Device(), D3D9_FIRST_VERTEX_SAMPLER + v, state.Type, state.Value);
}

// The cache starts from the device's own material, so that a request for
// what the device already holds costs nothing. A material the game set is
// kept through a restore and sent to the new device after it.
void ReadDeviceMaterial() {
    const D3D9_API_3D* api = D3D9Api3D_Get();
    if (D3D9State3D.MaterialKnown || api == nullptr || api->GetMaterial == nullptr) return;
    if (api->GetMaterial(D3D9_Device(), &D3D9State3D.Material) >= 0) D3D9State3D.MaterialKnown = 1;
}

}  // namespace

int Graphics_D3D9_InitDeviceState() {
    if (D3D9_Device() == nullptr) return 0;
    // The filters look their shaders and gamma graph up again on this
    // device: after a restore the kept gamma graph's contents are gone.
    Filter_ClearShaderHandles();
    std::memset(&D3D9State, 0, sizeof D3D9State);
    D3D9State.RenderTargets[0] = D3D9Objects.SubBackBuffer != nullptr ? D3D9Objects.SubBackBuffer : D3D9Objects.BackBuffer;
    D3D9State.Force = 1;
    // Lighting, specular and the depth test off, Gouraud shading: the 2D
    // draws and the grid mesh carry their colours in their vertices and have
    // no depth (lit or shaded flat they would lose their colours); a 3D draw
    // sets these for itself.
    const struct {
        uint32_t State, Value;
    } renderStates[] = {
        {22, D9CULL_NONE},       {D9RS_LIGHTING, 0},        {D9RS_SHADEMODE, 2},     {D9RS_DITHERENABLE, 0},
        {D9RS_SPECULARENABLE, 0}, {D9RS_ZENABLE, 0},        {D9RS_ZWRITEENABLE, 0},
        {D9RS_ZFUNC, D9CMP_LESSEQUAL}, {D9RS_FILLMODE, 3},  {D9RS_ALPHATESTENABLE, 0}, {D9RS_ALPHAREF, 0},
        {D9RS_ALPHAFUNC, D9CMP_GREATER}, {D9RS_ALPHABLENDENABLE, 0}, {D9RS_SRCBLEND, D9BLEND_ONE},
        {D9RS_DESTBLEND, D9BLEND_ZERO}, {D9RS_TEXTUREFACTOR, 0xFFFFFFFFu}, {D9RS_SCISSORTESTENABLE, 1},
        // Lit draws: the ambient light reflects by the material, and normals
        // stay unit length under a scaled world matrix.
        {D9RS_AMBIENTMATERIALSOURCE, D9MCS_MATERIAL}, {D9RS_NORMALIZENORMALS, 1},
    };
    for (const auto& r : renderStates) Graphics_D3D9_StateCache_SetRenderState(r.State, r.Value);
    if (D3D9Objects.BlendOperations) Graphics_D3D9_StateCache_SetRenderState(D9RS_BLENDOP, D9BLENDOP_ADD);
    D3D9State.CullMode = 0;
    Graphics_D3D9_SendFogDefaults();
    DefaultStageStates();
    DefaultSamplers();
    DefaultVertexSamplers();
    ReadDeviceMaterial();
    Graphics_D3D9_StateCache_SetFvf(D9FVF_XYZRHW_DIFFUSE_TEX1);
    D3D9State.Force = 0;
    Graphics_D3D9_DrawSetting_Reset();
    D3D9Batch.Count = 0;
    D3D9Batch.Kind = D3D9_BATCH_PLAIN;
    D3D9Batch.PrimitiveType = D9PT_TRIANGLELIST;
    D3D9Batch.Texture = nullptr;
    Graphics_D3D9_ApplyDrawArea();
    // The first frame draws into an open scene, on states prepared from the
    // front end's settings rather than the defaults above. No vertex is
    // left waiting: a point queued here would be drawn at the target's
    // top-left corner by the first flush, over the game's picture.
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_PrepareDrawState(0);
    return 0;
}

}  // namespace Tovix
