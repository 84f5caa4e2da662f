// The Direct3D 11 device-state cache: every piece of pipeline state is
// written here first and reaches the context only when it changes, so that
// redundant calls cost one comparison. Description-type state becomes state
// objects at commit, from caches with one entry per possible key.
#include <cfloat>
#include <cstring>
#include <initializer_list>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvGraphFilter.h"
#include "TvGraphicsHardware.h"
#include "TvLog.h"

namespace Tovix {

D3D11_DEVICE_STATE D3D11DeviceState;

namespace {

D3D11_DEVICE_STATE& S = D3D11DeviceState;
constexpr uint8_t WRITE_ALL = 0xF;
constexpr uint32_t ANISOTROPY_MAX = 16;

using D3D11Shared::NoContext;
using D3D11Shared::Forcing;
using D3D11Shared::FlushFirst;

void SettingsChanged() { D3D11DrawSetting.Changed = 1; }

// The common constant buffers whose contents changed go to the device.
void UploadCommonConstants() {
    for (D3D11_CONSTANT_BUFFER* buffer : D3D11Shaders.Common) Graphics_D3D11_ConstantBuffer_Update(buffer);
}

// The library's blend factors and operations as the device's values.
constexpr uint32_t DEVICE_FACTORS[HW_FACTOR_COUNT] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11};
constexpr uint32_t DEVICE_OPERATIONS[HW_OP_COUNT] = {1, 2, 3, 4, 5};

D3D11_RT_BLEND_DESC DeviceTarget(const HARDWARE_BLEND& b) {
    return {b.Enable,
            DEVICE_FACTORS[b.Source],
            DEVICE_FACTORS[b.Target],
            DEVICE_OPERATIONS[b.Operation],
            DEVICE_FACTORS[b.SourceAlpha],
            DEVICE_FACTORS[b.TargetAlpha],
            DEVICE_OPERATIONS[b.OperationAlpha],
            WRITE_ALL};
}

D3D11_SAMPLER_DESC_ DefaultSampler() {
    return {D3D11_FILTER_POINT_, D3D11_ADDRESS_CLAMP_, D3D11_ADDRESS_CLAMP_, D3D11_ADDRESS_CLAMP_, 0.0f,
            ANISOTROPY_MAX, D3D11_COMPARISON_ALWAYS_, {0, 0, 0, 0}, -FLT_MAX, FLT_MAX};
}

// An address mode the front end never set (0) is clamp, which the samplers
// start with: the front end's settings say so too, so that what it reports
// and puts back is what the device does.
void UnsetAddressesClamp() {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    for (int32_t* modes : {draw.AddressU, draw.AddressV, draw.AddressW}) {
        for (int i = 0; i < GRAPHICS_SAMPLER_STAGES; ++i) {
            if (modes[i] == 0) modes[i] = int32_t(D3D11_ADDRESS_CLAMP_);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rasterizer, depth and blend descriptions.

// Only wireframe (2) and solid (3) exist; the rasterizer cache's key has
// room for no other.
int Graphics_D3D11_StateCache_SetFillMode(int fillMode) {
    if (NoContext() || fillMode < int(D3D11_FILL_WIREFRAME_) || fillMode > int(D3D11_FILL_SOLID_)) return -1;
    if (S.Rasterizer.FillMode == uint32_t(fillMode) && !Forcing()) return 0;
    FlushFirst();
    S.Rasterizer.FillMode = uint32_t(fillMode);
    S.RasterizerChanged = 1;
    SettingsChanged();
    return 0;
}

int Graphics_D3D11_StateCache_SetCulling(int mode) {
    if (NoContext()) return -1;
    const uint32_t cull = mode == 1 ? D3D11_CULL_BACK_ : mode == 2 ? D3D11_CULL_FRONT_ : D3D11_CULL_NONE_;
    if (S.Rasterizer.CullMode == cull && !Forcing()) return 0;
    FlushFirst();
    S.Rasterizer.CullMode = cull;
    S.RasterizerChanged = 1;
    SettingsChanged();
    return 0;
}

int Graphics_D3D11_StateCache_SetDepthEnable(int enable) {
    if (NoContext()) return -1;
    if (S.DepthStencil.DepthEnable == enable && !Forcing()) return 0;
    FlushFirst();
    S.DepthStencil.DepthEnable = enable;
    S.DepthStencilChanged = 1;
    SettingsChanged();
    return 0;
}

int Graphics_D3D11_StateCache_SetDepthWrite(int flag) {
    if (NoContext()) return -1;
    const uint32_t mask = flag != 0 ? 1 : 0;
    if (S.DepthStencil.DepthWriteMask == mask && !Forcing()) return 0;
    FlushFirst();
    S.DepthStencil.DepthWriteMask = mask;
    S.DepthStencilChanged = 1;
    SettingsChanged();
    return 0;
}

// Comparison functions run from never (1) to always (8); the depth-stencil
// cache's key has room for no other.
int Graphics_D3D11_StateCache_SetDepthFunc(int function) {
    if (NoContext() || function < int(D3D11_COMPARISON_NEVER_) || function > int(D3D11_COMPARISON_ALWAYS_)) return -1;
    if (S.DepthStencil.DepthFunc == uint32_t(function) && !Forcing()) return 0;
    FlushFirst();
    S.DepthStencil.DepthFunc = uint32_t(function);
    S.DepthStencilChanged = 1;
    SettingsChanged();
    return 0;
}

int Graphics_D3D11_StateCache_SetDepthBias(int bias) {
    if (NoContext()) return -1;
    if (S.Rasterizer.DepthBias == bias && !Forcing()) return 0;
    FlushFirst();
    S.Rasterizer.DepthBias = bias;
    S.RasterizerChanged = 1;
    SettingsChanged();
    return 0;
}

int Graphics_D3D11_StateCache_SetBlendDesc(int mode, const int32_t* custom, int keepDestinationAlpha) {
    if (NoContext()) return -1;
    int32_t params[D3D11_BLEND_PARAMS] = {mode};
    for (int i = 0; i < 7; ++i) params[1 + i] = custom != nullptr ? custom[i] : 0;
    params[8] = keepDestinationAlpha;
    if (std::memcmp(params, S.BlendParams, sizeof params) == 0 && !Forcing()) return 0;
    FlushFirst();
    std::memcpy(S.BlendParams, params, sizeof params);
    S.BlendChanged = 1;
    SettingsChanged();
    return 0;
}

// ---------------------------------------------------------------------------
// Samplers.

namespace {

// A sampler index above 15 is refused with -1 by every setter alike, so a
// caller cannot take a slot that does not exist for one that was set.
template <typename SAME, typename SET>
int ForSamplers(int index, SAME same, SET set) {
    if (NoContext() || index >= D3D11_SAMPLER_SLOTS) return -1;
    const int first = index < 0 ? 0 : index, last = index < 0 ? D3D11_SAMPLER_SLOTS - 1 : index;
    bool all = true;
    for (int i = first; i <= last; ++i) all = all && same(S.Samplers[i]);
    if (all && !Forcing()) return 0;
    FlushFirst();
    for (int i = first; i <= last; ++i) {
        if (same(S.Samplers[i]) && !Forcing()) continue;
        set(S.Samplers[i]);
        S.SamplerChanged[i] = 1;
    }
    S.AnySamplerChanged = 1;
    SettingsChanged();
    return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetSamplerFilter(uint32_t filter, int index) {
    const int result = ForSamplers(
        index, [&](const D3D11_SAMPLER_DESC_& d) { return d.Filter == filter; },
        [&](D3D11_SAMPLER_DESC_& d) { d.Filter = filter; });
    if (result == 0 && (index >= 0 || (filter != D3D11_FILTER_POINT_ && filter != D3D11_FILTER_LINEAR_ &&
                                       filter != D3D11_FILTER_ANISOTROPIC_))) {
        S.FilterMode = -1;
    }
    return result;
}

int Graphics_D3D11_StateCache_SetSamplerAddress(uint32_t mode, int index) {
    return ForSamplers(
        index, [&](const D3D11_SAMPLER_DESC_& d) { return d.AddressU == mode && d.AddressV == mode && d.AddressW == mode; },
        [&](D3D11_SAMPLER_DESC_& d) { d.AddressU = d.AddressV = d.AddressW = mode; });
}

// One coordinate's addressing of one sampler (or of all for a negative index).
int Graphics_D3D11_StateCache_SetSamplerAddressU(uint32_t mode, int index) {
    return ForSamplers(
        index, [&](const D3D11_SAMPLER_DESC_& d) { return d.AddressU == mode; },
        [&](D3D11_SAMPLER_DESC_& d) { d.AddressU = mode; });
}

int Graphics_D3D11_StateCache_SetSamplerAddressV(uint32_t mode, int index) {
    return ForSamplers(
        index, [&](const D3D11_SAMPLER_DESC_& d) { return d.AddressV == mode; },
        [&](D3D11_SAMPLER_DESC_& d) { d.AddressV = mode; });
}

int Graphics_D3D11_StateCache_SetSamplerAddressW(uint32_t mode, int index) {
    return ForSamplers(
        index, [&](const D3D11_SAMPLER_DESC_& d) { return d.AddressW == mode; },
        [&](D3D11_SAMPLER_DESC_& d) { d.AddressW = mode; });
}

int Graphics_D3D11_StateCache_SetSamplerAddressUVW(uint32_t u, uint32_t v, uint32_t w, int index) {
    if (Graphics_D3D11_StateCache_SetSamplerAddressU(u, index) != 0) return -1;
    if (Graphics_D3D11_StateCache_SetSamplerAddressV(v, index) != 0) return -1;
    return Graphics_D3D11_StateCache_SetSamplerAddressW(w, index);
}

int Graphics_D3D11_StateCache_SetAnisotropy(int anisotropy, int index) {
    const uint32_t value = anisotropy < 1 ? 1 : anisotropy > int(ANISOTROPY_MAX) ? ANISOTROPY_MAX : uint32_t(anisotropy);
    const int result = ForSamplers(
        index, [&](const D3D11_SAMPLER_DESC_& d) { return d.MaxAnisotropy == value; },
        [&](D3D11_SAMPLER_DESC_& d) { d.MaxAnisotropy = value; });
    if (result == 0) S.Anisotropy = index < 0 ? int32_t(value) : -1;
    return result;
}

int Graphics_D3D11_StateCache_SetFilterMode(int drawMode) {
    static constexpr uint32_t FILTERS[3] = {D3D11_FILTER_POINT_, D3D11_FILTER_LINEAR_, D3D11_FILTER_ANISOTROPIC_};
    if (NoContext() || drawMode < 0 || drawMode > 2) return -1;
    if (S.FilterMode == drawMode && !Forcing()) return 0;
    Graphics_D3D11_StateCache_SetSamplerFilter(FILTERS[drawMode], -1);
    S.FilterMode = drawMode;
    return 0;
}

// ---------------------------------------------------------------------------
// Bindings: these never flush (the flush itself uses them).

int Graphics_D3D11_StateCache_BindVertexShader(D3D11_VERTEX_SHADER* shader, int standard) {
    if (NoContext()) return -1;
    if (S.VertexShader != shader || Forcing()) D3D11Api_CtxVSSetShader(shader);
    S.VertexShader = shader;
    S.VertexShaderStandard = standard;
    if (!standard) SettingsChanged();
    return 0;
}

int Graphics_D3D11_StateCache_BindPixelShader(D3D11_PIXEL_SHADER* shader, int standard) {
    if (NoContext()) return -1;
    if (S.PixelShader != shader || Forcing()) D3D11Api_CtxPSSetShader(shader);
    S.PixelShader = shader;
    S.PixelShaderStandard = standard;
    if (!standard) SettingsChanged();
    return 0;
}

// Unbinds the vertex shader and the input layout made for it; a standard
// shader stays when the caller keeps those (the next draw rebinds anyway).
int Graphics_D3D11_StateCache_ClearVertexShader(int keepStandard) {
    if (NoContext()) return -1;
    if (!Forcing()) {
        if (S.VertexShader != nullptr && S.VertexShaderStandard && keepStandard) return 0;
        if (S.VertexShader == nullptr && S.InputLayout == nullptr) return 0;
    }
    if (S.VertexShader != nullptr || Forcing()) D3D11Api_CtxVSSetShader(nullptr);
    if (S.InputLayout != nullptr || Forcing()) D3D11Api_CtxIASetInputLayout(nullptr);
    S.VertexShader = nullptr;
    S.InputLayout = nullptr;
    S.VertexShaderStandard = 0;
    SettingsChanged();
    return 0;
}

// Only user shaders fill the geometry stage; every standard draw empties it.
int Graphics_D3D11_StateCache_SetGeometryShader(D3D11_GEOMETRY_SHADER* shader) {
    if (NoContext()) return -1;
    if (S.GeometryShader != shader || Forcing()) D3D11Api_CtxGSSetShader(shader);
    S.GeometryShader = shader;
    SettingsChanged();
    return 0;
}

int Graphics_D3D11_StateCache_ClearGeometryShader() {
    if (NoContext()) return -1;
    if (S.GeometryShader == nullptr && !Forcing()) return 0;
    return Graphics_D3D11_StateCache_SetGeometryShader(nullptr);
}

int Graphics_D3D11_StateCache_BindInputLayout(D3D11_INPUT_LAYOUT* layout) {
    if (NoContext()) return -1;
    if ((S.InputLayout != layout || Forcing()) && layout != nullptr) D3D11Api_CtxIASetInputLayout(layout);
    S.InputLayout = layout;
    return 0;
}

int Graphics_D3D11_StateCache_BindVertexBuffer(D3D11_BUFFER* buffer, uint32_t stride) {
    if (NoContext()) return -1;
    if ((S.VertexBuffer != buffer || S.VertexStride != stride || Forcing()) && buffer != nullptr) {
        D3D11Api_CtxIASetVertexBuffer(buffer, stride);
    }
    S.VertexBuffer = buffer;
    S.VertexStride = stride;
    return 0;
}

int Graphics_D3D11_StateCache_BindIndexBuffer(D3D11_BUFFER* buffer, uint32_t format) {
    if (NoContext()) return -1;
    if ((S.IndexBuffer != buffer || S.IndexFormat != format || Forcing()) && buffer != nullptr) {
        D3D11Api_CtxIASetIndexBuffer(buffer, format, 0);
    }
    S.IndexBuffer = buffer;
    S.IndexFormat = format;
    return 0;
}

int Graphics_D3D11_StateCache_SetTopology(uint32_t topology) {
    if (NoContext()) return -1;
    if (S.Topology != topology || Forcing()) D3D11Api_CtxIASetPrimitiveTopology(topology);
    S.Topology = topology;
    return 0;
}

namespace {

int BindConstants(D3D11_BUFFER** cache, int first, int count, D3D11_BUFFER* const* buffers,
                  void (*send)(uint32_t, uint32_t, D3D11_BUFFER* const*)) {
    if (NoContext() || first < 0 || count < 0 || first + count > D3D11_CONSTANT_SLOTS) return -1;
    bool differs = Forcing();
    for (int i = 0; i < count; ++i) differs = differs || cache[first + i] != buffers[i];
    if (!differs) return 0;
    for (int i = 0; i < count; ++i) cache[first + i] = buffers[i];
    send(uint32_t(first), uint32_t(count), buffers);
    return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_BindVSConstantBuffers(int first, int count, D3D11_BUFFER* const* buffers) {
    return BindConstants(S.VSConstants, first, count, buffers, D3D11Api_CtxVSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_BindPSConstantBuffers(int first, int count, D3D11_BUFFER* const* buffers) {
    return BindConstants(S.PSConstants, first, count, buffers, D3D11Api_CtxPSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_BindPSResources(int first, int count, D3D11_SRV* const* views) {
    if (NoContext() || first < 0 || count < 0 || first + count > D3D11_RESOURCE_SLOTS) return -1;
    // Only the run from the first to the last changed slot goes out.
    int low = -1, high = -1;
    for (int i = 0; i < count; ++i) {
        if (S.Resources[first + i] == views[i] && !Forcing()) continue;
        if (low < 0) low = i;
        high = i;
    }
    if (low < 0) return 0;
    for (int i = low; i <= high; ++i) S.Resources[first + i] = views[i];
    D3D11Api_CtxPSSetShaderResources(uint32_t(first + low), uint32_t(high - low + 1), views + low);
    return 0;
}

// ---------------------------------------------------------------------------
// Render targets and viewport.

int Graphics_D3D11_StateCache_FlushRenderTargets() {
    if (NoContext()) return -1;
    const D3D11_TEX2D_DESC* size = nullptr;
    for (int i = 0; i < D3D11_RENDER_TARGET_LIMIT; ++i) {
        if (S.Targets[i] == nullptr) continue;
        const D3D11_TEX2D_DESC& desc = S.TargetDescs[i];
        if (size == nullptr) size = &desc;
        // Targets of different sizes cannot be bound together: nothing is.
        if (desc.Width != size->Width || desc.Height != size->Height) return -1;
    }
    if (size != nullptr && S.DepthTexture != nullptr &&
        (S.DepthDesc.Width != size->Width || S.DepthDesc.Height != size->Height)) {
        return -1;
    }
    D3D11Api_CtxOMSetRenderTargets(D3D11_RENDER_TARGET_LIMIT, S.TargetViews, S.DepthView);
    return 0;
}

int Graphics_D3D11_StateCache_SetRenderTarget(D3D11_TEXTURE2D* texture, D3D11_RTV* view, int index) {
    if (NoContext() || index < 0 || index >= D3D11_RENDER_TARGET_LIMIT) return -1;
    if (S.Targets[index] == texture && S.TargetViews[index] == view && !Forcing()) return 0;
    FlushFirst();
    S.Targets[index] = texture;
    S.TargetViews[index] = view;
    S.TargetDescs[index] = {};
    if (texture != nullptr) D3D11Api_Texture2DGetDesc(texture, &S.TargetDescs[index]);
    return Graphics_D3D11_StateCache_FlushRenderTargets();
}

int Graphics_D3D11_StateCache_SetDepthTarget(D3D11_TEXTURE2D* texture, D3D11_DSV* view) {
    if (NoContext()) return -1;
    if (S.DepthTexture == texture && S.DepthView == view && !Forcing()) return 0;
    FlushFirst();
    S.DepthTexture = texture;
    S.DepthView = view;
    S.DepthDesc = {};
    if (texture != nullptr) D3D11Api_Texture2DGetDesc(texture, &S.DepthDesc);
    return Graphics_D3D11_StateCache_FlushRenderTargets();
}

int Graphics_D3D11_StateCache_ApplyViewport(const D3D11_VIEWPORT_& viewport) {
    if (NoContext()) return -1;
    const D3D11_VIEWPORT_& v = S.Viewport;
    if (v.X == viewport.X && v.Y == viewport.Y && v.Width == viewport.Width && v.Height == viewport.Height &&
        !Forcing()) {
        return 0;
    }
    FlushFirst();
    S.Viewport = viewport;
    D3D11Api_CtxRSSetViewport(&viewport);
    return 0;
}

int Graphics_D3D11_StateCache_SetViewportRect(float left, float top, float right, float bottom) {
    return Graphics_D3D11_StateCache_ApplyViewport({left, top, right - left, bottom - top, 0.0f, 1.0f});
}

// ---------------------------------------------------------------------------
// Constants.

namespace {

// Rows of the row-vector matrix go in as columns: constant row c holds
// m[0][c] .. m[3][c].
void WriteTransposed(float* at, const Matrix4F& matrix, int columns) {
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < 4; ++r) at[c * 4 + r] = matrix.m[r][c];
    }
}

constexpr int PROJECTION_FLOAT = 16;
constexpr int DRAW_AREA_FLOAT = 0;
constexpr int FACTOR_FLOAT = 0;
constexpr int ALPHA_REF_FLOAT = 5;
constexpr int ALPHA_FUNC_WORD = 8;

int WriteMatrix(int at, const Matrix4F& matrix) {
    if (NoContext()) return -1;
    float* transform = Graphics_D3D11_CommonConstants(D3D11_CB_TRANSFORM);
    if (transform == nullptr) return -1;
    WriteTransposed(transform + at, matrix, 4);
    return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetProjectionMatrix(const Matrix4F& matrix) {
    return WriteMatrix(PROJECTION_FLOAT, matrix);
}

int Graphics_D3D11_StateCache_SetDrawAreaMatrix(const Matrix4F& matrix) { return WriteMatrix(DRAW_AREA_FLOAT, matrix); }

int Graphics_D3D11_StateCache_SetAlphaTestFunc(int function) {
    if (NoContext() || D3D11Shaders.Common[D3D11_CB_PIXEL] == nullptr) return -1;
    int32_t* words = reinterpret_cast<int32_t*>(D3D11Shaders.Common[D3D11_CB_PIXEL]->Data);
    if (words[ALPHA_FUNC_WORD] == function && !Forcing()) return 0;
    FlushFirst();
    Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL);
    words[ALPHA_FUNC_WORD] = function;
    return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestRef(int reference) {
    if (NoContext() || D3D11Shaders.Common[D3D11_CB_PIXEL] == nullptr) return -1;
    const float value = float(reference) / 255.0f;
    float* pixel = D3D11Shaders.Common[D3D11_CB_PIXEL]->Data;
    if (pixel[ALPHA_REF_FLOAT] == value && !Forcing()) return 0;
    FlushFirst();
    Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL)[ALPHA_REF_FLOAT] = value;
    return 0;
}

int Graphics_D3D11_StateCache_SetPSFactorColor(float red, float green, float blue, float alpha) {
    if (NoContext() || D3D11Shaders.Common[D3D11_CB_PIXEL] == nullptr) return -1;
    const float factor[4] = {red, green, blue, alpha};
    float* pixel = D3D11Shaders.Common[D3D11_CB_PIXEL]->Data;
    if (std::memcmp(pixel + FACTOR_FLOAT, factor, sizeof factor) == 0 && !Forcing()) return 0;
    FlushFirst();
    std::memcpy(Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL) + FACTOR_FLOAT, factor, sizeof factor);
    return 0;
}

// ---------------------------------------------------------------------------
// Defaults and re-application.

int Graphics_D3D11_StateCache_InitDefaults() {
    if (NoContext()) return -1;
    // The filters look their shaders up again on this device.
    Filter_ClearShaderHandles();
    D3D11DrawSetting.Force = 1;
    S.Rasterizer = {D3D11_FILL_SOLID_, D3D11_CULL_NONE_, 0, 0, 0.0f, 0.0f, 1, 0, 1, 0};
    const D3D11_STENCIL_OP_DESC keep = {D3D11_STENCIL_OP_KEEP_, D3D11_STENCIL_OP_KEEP_, D3D11_STENCIL_OP_KEEP_,
                                        D3D11_COMPARISON_ALWAYS_};
    S.DepthStencil = {0, 0, D3D11_COMPARISON_LESS_EQUAL_, 0, 0xFF, 0xFF, keep, keep};
    S.FullBlend = {};
    for (D3D11_RT_BLEND_DESC& target : S.FullBlend.Targets) target = DeviceTarget(Hardware_BlendModeRow(0).Blend);
    for (D3D11_SAMPLER_DESC_& sampler : S.Samplers) sampler = DefaultSampler();
    UnsetAddressesClamp();
    for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) S.SamplerChanged[i] = 1;
    S.AnySamplerChanged = S.RasterizerChanged = S.DepthStencilChanged = S.BlendChanged = 1;
    std::memset(S.BlendParams, 0, sizeof S.BlendParams);
    S.FilterMode = 0;
    S.Anisotropy = int32_t(ANISOTROPY_MAX);
    Graphics_D3D11_StateCache_SetTopology(D3D11_TOPOLOGY_TRIANGLE_LIST);
    D3D11DrawSetting.Force = 0;
    return Graphics_D3D11_StateCache_ReapplyAll();
}

// The context takes every cached value again, straight from the cache: the
// descriptions go out as state objects, the constants (material, switches,
// fog, alpha test) as whole buffers, the bindings as they are recorded. The
// values that live only in the cache (fog enable, filter mode) have nothing
// to send, and the 2D shader choice is left to the next 2D draw, which the
// raised changed flag makes prepare itself: a choice here would replace a
// model's or user's shader the cache holds.
int Graphics_D3D11_StateCache_ReapplyAll() {
    if (NoContext()) return -1;
    D3D11DrawSetting.Force = 1;
    SettingsChanged();
    for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) S.SamplerChanged[i] = 1;
    S.AnySamplerChanged = S.RasterizerChanged = S.DepthStencilChanged = S.BlendChanged = 1;
    Graphics_D3D11_StateCache_ApplyViewport(S.Viewport);
    Graphics_D3D11_StateCache_ApplyPipelineStates();
    Graphics_D3D11_StateCache_SetTopology(S.Topology);
    Graphics_D3D11_StateCache_BindInputLayout(S.InputLayout);
    Graphics_D3D11_StateCache_BindVertexShader(S.VertexShader, S.VertexShaderStandard);
    Graphics_D3D11_StateCache_SetGeometryShader(S.GeometryShader);
    Graphics_D3D11_StateCache_BindPixelShader(S.PixelShader, S.PixelShaderStandard);
    Graphics_D3D11_StateCache_BindVertexBuffer(S.VertexBuffer, S.VertexStride);
    // The bound textures and index buffer too: a context cleared in between
    // would otherwise draw with none.
    D3D11_SRV* resources[D3D11_RESOURCE_SLOTS];
    std::memcpy(resources, S.Resources, sizeof resources);
    Graphics_D3D11_StateCache_BindPSResources(0, D3D11_RESOURCE_SLOTS, resources);
    if (S.IndexBuffer != nullptr) D3D11Api_CtxIASetIndexBuffer(S.IndexBuffer, S.IndexFormat, 0);
    Graphics_D3D11_StateCache_FlushRenderTargets();
    for (D3D11_CONSTANT_BUFFER* buffer : D3D11Shaders.Common) {
        if (buffer != nullptr) buffer->Changed = 1;
    }
    D3D11_BUFFER* vs[D3D11_CONSTANT_SLOTS];
    D3D11_BUFFER* ps[D3D11_CONSTANT_SLOTS];
    std::memcpy(vs, S.VSConstants, sizeof vs);
    std::memcpy(ps, S.PSConstants, sizeof ps);
    Graphics_D3D11_StateCache_BindVSConstantBuffers(0, D3D11_CONSTANT_SLOTS, vs);
    Graphics_D3D11_StateCache_BindPSConstantBuffers(0, D3D11_CONSTANT_SLOTS, ps);
    UploadCommonConstants();
    D3D11DrawSetting.Force = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Commit: the state objects.

namespace {

bool CacheableSampler(const D3D11_SAMPLER_DESC_& d) {
    return d.MipLodBias == 0.0f && d.ComparisonFunc == D3D11_COMPARISON_ALWAYS_ && d.BorderColor[0] == 0.0f &&
           d.BorderColor[1] == 0.0f && d.BorderColor[2] == 0.0f && d.BorderColor[3] == 0.0f &&
           d.MinLod == -FLT_MAX && d.MaxLod == FLT_MAX;
}

int SamplerIndex(const D3D11_SAMPLER_DESC_& d) {
    if (!CacheableSampler(d)) return -1;
    return Graphics_D3D11_SamplerCacheIndex(d.Filter, d.AddressU, d.AddressV, d.AddressW, d.MaxAnisotropy);
}

// One slot's object: a cache entry, else its own. Null on failure.
D3D11_SAMPLER_STATE* SamplerFor(int slot) {
    const D3D11_SAMPLER_DESC_& desc = S.Samplers[slot];
    const int index = SamplerIndex(desc);
    if (index < 0) {
        D3D11_SAMPLER_STATE* own = nullptr;
        if (D3D11Api_DevCreateSamplerState(&desc, &own) != 0) {
            Log_AddTextUTF16(u"ID3D11SamplerState の作成に失敗しました　箇所１\n");
            return nullptr;
        }
        S.SamplerOwned[slot] = 1;
        return own;
    }
    if (S.SamplerCache[index] == nullptr && D3D11Api_DevCreateSamplerState(&desc, &S.SamplerCache[index]) != 0) {
        Log_AddTextUTF16(u"ID3D11SamplerState の作成に失敗しました　箇所２\n");
        return nullptr;
    }
    return S.SamplerCache[index];
}

// Sends the slots from `runStart` up to `end` (exclusive), if any.
void SendSamplerRun(int runStart, int end) {
    if (runStart >= 0 && end > runStart) {
        D3D11Api_CtxPSSetSamplers(uint32_t(runStart), uint32_t(end - runStart), S.BoundSamplers + runStart);
    }
}

int BuildSamplers() {
    if (!S.AnySamplerChanged && !Forcing()) return 0;
    S.AnySamplerChanged = 0;
    int runStart = -1;
    for (int slot = 0; slot <= D3D11_SAMPLER_SLOTS; ++slot) {
        const bool changed = slot < D3D11_SAMPLER_SLOTS && (S.SamplerChanged[slot] || Forcing());
        if (!changed) {
            // A run of changed slots ends: one call sends it.
            SendSamplerRun(runStart, slot);
            runStart = -1;
            continue;
        }
        S.SamplerChanged[slot] = 0;
        if (S.SamplerOwned[slot]) D3D11Api_ReleaseSamplerState(S.BoundSamplers[slot]);
        S.SamplerOwned[slot] = 0;
        S.BoundSamplers[slot] = SamplerFor(slot);
        if (S.BoundSamplers[slot] == nullptr) {
            // The slots before the failing one are already recorded as
            // bound: the device must get them too, or the cache and the
            // context disagree until those slots change again.
            SendSamplerRun(runStart, slot);
            return -1;
        }
        if (runStart < 0) runStart = slot;
    }
    return 0;
}

bool CacheableRasterizer(const D3D11_RASTERIZER_DESC_& d) {
    return !d.FrontCounterClockwise && d.DepthBias == 0 && d.DepthBiasClamp == 0.0f &&
           d.SlopeScaledDepthBias == 0.0f && !d.Scissor && !d.AntialiasedLine;
}

int BuildRasterizer() {
    if (!S.RasterizerChanged && !Forcing()) return 0;
    S.RasterizerChanged = 0;
    if (S.RasterizerOwned) D3D11Api_ReleaseRasterizerState(S.BoundRasterizer);
    S.RasterizerOwned = 0;
    S.BoundRasterizer = nullptr;
    const D3D11_RASTERIZER_DESC_& d = S.Rasterizer;
    if (!CacheableRasterizer(d)) {
        if (D3D11Api_DevCreateRasterizerState(&d, &S.BoundRasterizer) != 0) {
            Log_AddTextUTF16(u"ID3D11RasterizerState の作成に失敗しました　箇所１\n");
            return -1;
        }
        S.RasterizerOwned = 1;
    } else {
        const int index = Graphics_D3D11_RasterizerCacheIndex(d.DepthClip != 0, int(d.CullMode), int(d.FillMode),
                                                               d.Multisample != 0);
        if (S.RasterizerCache[index] == nullptr &&
            D3D11Api_DevCreateRasterizerState(&d, &S.RasterizerCache[index]) != 0) {
            Log_AddTextUTF16(u"ID3D11RasterizerState の作成に失敗しました　箇所２\n");
            return -1;
        }
        S.BoundRasterizer = S.RasterizerCache[index];
    }
    D3D11Api_CtxRSSetState(S.BoundRasterizer);
    return 0;
}

bool CacheableDepthStencil(const D3D11_DEPTH_STENCIL_DESC_& d) {
    const auto keep = [](const D3D11_STENCIL_OP_DESC& op) {
        return op.Fail == D3D11_STENCIL_OP_KEEP_ && op.DepthFail == D3D11_STENCIL_OP_KEEP_ &&
               op.Pass == D3D11_STENCIL_OP_KEEP_ && op.Function == D3D11_COMPARISON_ALWAYS_;
    };
    return !d.StencilEnable && d.StencilReadMask == 0xFF && d.StencilWriteMask == 0xFF && keep(d.FrontFace) &&
           keep(d.BackFace) && d.DepthFunc >= 1 && d.DepthFunc <= 8;
}

int BuildDepthStencil() {
    if (!S.DepthStencilChanged && !Forcing()) return 0;
    S.DepthStencilChanged = 0;
    if (S.DepthStencilOwned) D3D11Api_ReleaseDepthStencilState(S.BoundDepthStencil);
    S.DepthStencilOwned = 0;
    S.BoundDepthStencil = nullptr;
    const D3D11_DEPTH_STENCIL_DESC_& d = S.DepthStencil;
    if (!CacheableDepthStencil(d)) {
        if (D3D11Api_DevCreateDepthStencilState(&d, &S.BoundDepthStencil) != 0) {
            Log_AddTextUTF16(u"ID3D11DepthStencilState の作成に失敗しました　箇所１\n");
            return -1;
        }
        S.DepthStencilOwned = 1;
    } else {
        const int index = Graphics_D3D11_DepthStencilCacheIndex(d.DepthEnable != 0, d.DepthWriteMask == 1,
                                                                int(d.DepthFunc));
        if (S.DepthStencilCache[index] == nullptr &&
            D3D11Api_DevCreateDepthStencilState(&d, &S.DepthStencilCache[index]) != 0) {
            Log_AddTextUTF16(u"ID3D11DepthStencilState の作成に失敗しました　箇所２\n");
            return -1;
        }
        S.BoundDepthStencil = S.DepthStencilCache[index];
    }
    D3D11Api_CtxOMSetDepthStencilState(S.BoundDepthStencil);
    return 0;
}

D3D11_BLEND_DESC_ CustomBlend() {
    const D3D11_RT_BLEND_DESC target = DeviceTarget(Hardware_CustomBlend(S.BlendParams + 1));
    D3D11_BLEND_DESC_ desc = {};
    for (D3D11_RT_BLEND_DESC& t : desc.Targets) t = target;
    return desc;
}

D3D11_BLEND_DESC_ TableBlend(int mode, int keepDestinationAlpha) {
    D3D11_BLEND_DESC_ desc = {};
    D3D11_RT_BLEND_DESC target = DeviceTarget(Hardware_BlendModeRow(mode).Blend);
    if (keepDestinationAlpha) {
        target.SrcBlendAlpha = D3D11_BLEND_ZERO_;
        target.DestBlendAlpha = D3D11_BLEND_ONE_;
        target.BlendOpAlpha = D3D11_BLEND_OP_ADD_;
    }
    for (D3D11_RT_BLEND_DESC& t : desc.Targets) t = target;
    return desc;
}

int OwnBlend(const D3D11_BLEND_DESC_& desc, const char16_t* failure) {
    if (D3D11Api_DevCreateBlendState(&desc, &S.BoundBlend) != 0) {
        Log_AddTextUTF16(failure);
        return -1;
    }
    S.BlendOwned = 1;
    return 0;
}

int BuildBlend() {
    if (!S.BlendChanged && !Forcing()) return 0;
    S.BlendChanged = 0;
    if (S.BlendOwned) D3D11Api_ReleaseBlendState(S.BoundBlend);
    S.BlendOwned = 0;
    S.BoundBlend = nullptr;
    const int mode = S.BlendParams[0];
    if (mode < 0 || mode > HW_BLEND_MODE_CUSTOM) {
        if (OwnBlend(S.FullBlend, u"ID3D11BlendState の作成に失敗しました　箇所１\n") != 0) return -1;
    } else if (mode == HW_BLEND_MODE_CUSTOM) {
        if (OwnBlend(CustomBlend(), u"ID3D11BlendState の作成に失敗しました　箇所３\n") != 0) return -1;
    } else {
        const int keep = S.BlendParams[8] != 0;
        const int index = Graphics_D3D11_BlendCacheIndex(mode, keep);
        const D3D11_BLEND_DESC_ desc = TableBlend(mode, keep);
        if (S.BlendCache[index] == nullptr && D3D11Api_DevCreateBlendState(&desc, &S.BlendCache[index]) != 0) {
            Log_AddTextUTF16(u"ID3D11BlendState の作成に失敗しました　箇所２\n");
            return -1;
        }
        S.BoundBlend = S.BlendCache[index];
    }
    D3D11Api_CtxOMSetBlendState(S.BoundBlend);
    return 0;
}

int BuildStateObjects() {
    int result = 0;
    if (BuildSamplers() != 0) result = -1;
    if (BuildRasterizer() != 0) result = -1;
    if (BuildDepthStencil() != 0) result = -1;
    if (BuildBlend() != 0) result = -1;
    return result;
}

}  // namespace

int Graphics_D3D11_StateCache_Commit() {
    if (NoContext()) return -1;
    const int result = BuildStateObjects();
    UploadCommonConstants();
    return result;
}

int Graphics_D3D11_StateCache_CommitExternal() {
    Graphics_D3D11_StateCache_Commit();
    return 0;
}

int Graphics_D3D11_StateCache_ApplyPipelineStates() {
    if (NoContext()) return -1;
    Graphics_D3D11_FlushBeforeChange();
    D3D11Api_CtxHSSetShader(nullptr);
    D3D11Api_CtxDSSetShader(nullptr);
    D3D11Api_CtxCSSetShader(nullptr);
    return BuildStateObjects();
}

}  // namespace Tovix
