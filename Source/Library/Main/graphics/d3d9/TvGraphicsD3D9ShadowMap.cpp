// Shadow maps on the Direct3D 9 device: the objects each map is drawn into
// and read from, and the constants of the three shadow-map slots that the
// 3D shaders read (each map's view-projection, its two depth parameters and
// which lights cast into it).
#include "TvGraphicsD3D9ShadowMap.h"

#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsD3D9Target.h"
#include "TvGraphicsShared.h"
#include "TvHandle.h"
#include "TvLog.h"

namespace Tovix {

static_assert(sizeof(D3D9_SHADOWMAP_SURFACE) <= sizeof(SHADOWMAP_HANDLE::BackendArea),
              "a shadow map's objects fit its back-end area");

namespace {

using GraphicsShared::LogFailure;

// The parameter block: per slot two depth parameters and the use by lights
// 0 to 2; the 16th float stays 0.
constexpr int PARAM_FLOATS = D3D9_SHADOW_PARAM_REGISTERS * 4;
constexpr int SLOT_PARAMS = 5;
constexpr int LIGHT_USE_FIRST = 2;
constexpr int SHADOW_LIGHTS = 3;

int CreateObjects(const SHADOWMAP_HANDLE* shadowMap, D3D9_SHADOWMAP_SURFACE* objects, uint32_t format) {
    const D3D9_API* api = D3D9Api_Get();
    const uint32_t width = uint32_t(shadowMap->Width), height = uint32_t(shadowMap->Height);
    if (objects->Depth == nullptr &&
        api->CreateDepthStencilSurface(D3D9_Device(), width, height, D3D9Objects.DepthFormats[shadowMap->DepthFormat], 0,
                                       0, 0, &objects->Depth) < 0) {
        objects->Depth = nullptr;
        return LogFailure(u"シャドウマップ用深度サーフェスの作成に失敗しました\n");
    }
    if (objects->Texture == nullptr && api->CreateTexture(D3D9_Device(), width, height, 1, D9USAGE_RENDERTARGET, format,
                                                          D9POOL_DEFAULT, &objects->Texture) < 0) {
        objects->Texture = nullptr;
        return LogFailure(u"シャドウマップ用テクスチャの作成に失敗しました\n");
    }
    if (objects->Surface == nullptr && api->TexGetSurfaceLevel(objects->Texture, 0, &objects->Surface) < 0) {
        objects->Surface = nullptr;
        return LogFailure(u"シャドウマップ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
    }
    return 0;
}

// Nothing may go on drawing into, or reading from, objects about to go:
// whatever drew is drawn first, the map leaves every input and further
// target; true when it was the draw screen's target.
bool TakeOutOfDevice(const D3D9_SHADOWMAP_SURFACE& objects) {
    if (D3D9_Device() == nullptr) return false;
    Graphics_D3D9_FlushVertexBatch(0);
    for (uint32_t s = 0; s < D3D9_SAMPLERS; ++s) {
        if (objects.Texture != nullptr && D3D9State.Textures[s] == D3D9_AsBaseTexture(objects.Texture))
            Graphics_D3D9_StateCache_SetTexture(s, nullptr);
    }
    for (int i = 1; i < D3D9_RENDER_TARGETS; ++i) {
        if (objects.Surface != nullptr && D3D9State.RenderTargets[i] == objects.Surface)
            Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
    }
    return objects.Surface != nullptr && D3D9State.RenderTargets[0] == objects.Surface;
}

const SHADOWMAP_HANDLE* SlotShadowMap(int slot) {
    const int handle = GraphicsState.Draw.ShadowMaps[slot];
    return handle > 0 ? Graphics_GetShadowMapEntry(handle, nullptr) : nullptr;
}

// An empty slot reads as all lit: depth parameters 1 and 0, every light
// casting.
void WriteSlotParams(float* block, const SHADOWMAP_HANDLE* shadowMap, int slot) {
    block[0] = shadowMap != nullptr ? shadowMap->Bias[0] : 1.0f;
    block[1] = shadowMap != nullptr ? shadowMap->Bias[1] : 0.0f;
    for (int j = 0; j < SHADOW_LIGHTS; ++j) block[LIGHT_USE_FIRST + j] = 1.0f;
    if (shadowMap == nullptr) return;
    const LIGHT_TABLE& lights = GraphicsState.Lights;
    const int count = lights.DeviceLightCount < SHADOW_LIGHTS ? lights.DeviceLightCount : SHADOW_LIGHTS;
    for (int j = 0; j < count; ++j) {
        const LIGHT_RECORD* light = lights.Slots[lights.EnabledOrder[j]];
        if (light != nullptr && light->ShadowMapExcluded[slot] != 0) block[LIGHT_USE_FIRST + j] = 0.0f;
    }
}

}  // namespace

D3D9_SHADOWMAP_SURFACE* Graphics_D3D9_ShadowMapObjects(const SHADOWMAP_HANDLE* shadowMap) {
    return shadowMap != nullptr ? static_cast<D3D9_SHADOWMAP_SURFACE*>(shadowMap->BackendData) : nullptr;
}

int Graphics_D3D9_ShadowMap_Create(SHADOWMAP_HANDLE* shadowMap, void* asyncData) {
    return Graphics_D3D9_RunOnMainThread(asyncData, [shadowMap]() {
        D3D9_SHADOWMAP_SURFACE* objects = Graphics_D3D9_ShadowMapObjects(shadowMap);
        if (D3D9_Device() == nullptr || objects == nullptr || shadowMap->Width <= 0 || shadowMap->Height <= 0) return -1;
        Graphics_ShadowMap_ChooseKinds(shadowMap);
        const uint32_t format = D3D9Objects.TextureFormats[shadowMap->TextureKind];
        if (format == 0)
            return LogFailure(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return CreateObjects(shadowMap, objects, format);
    });
}

int Graphics_D3D9_ShadowMap_Release(SHADOWMAP_HANDLE* shadowMap) {
    D3D9_SHADOWMAP_SURFACE* objects = Graphics_D3D9_ShadowMapObjects(shadowMap);
    if (objects == nullptr) return 0;
    const bool drawnInto = TakeOutOfDevice(*objects);
    D3D9Api_ReleaseObject(&objects->Depth);
    D3D9Api_ReleaseObject(&objects->Surface);
    D3D9Api_ReleaseObject(&objects->Texture);
    // The draw screen falls back to the screen until another is chosen.
    if (drawnInto) Graphics_D3D9_BindDrawScreenTarget();
    return 0;
}

void Graphics_D3D9_ShadowMap_SetParamConstants() {
    float block[PARAM_FLOATS] = {};
    for (int slot = 0; slot < GRAPHICS_SHADOWMAP_SLOTS; ++slot)
        WriteSlotParams(block + slot * SLOT_PARAMS, SlotShadowMap(slot), slot);
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_PIXEL_FLOAT, D3D9_CONST_AREA_LIBRARY,
                                      D3D9_SHADOW_PARAM_REGISTER, block, D3D9_SHADOW_PARAM_REGISTERS, 1);
}

void Graphics_D3D9_ShadowMap_SetMatrixConstants() {
    for (int slot = 0; slot < GRAPHICS_SHADOWMAP_SLOTS; ++slot) {
        const SHADOWMAP_HANDLE* shadowMap = SlotShadowMap(slot);
        float columns[D3D9_MATRIX_REGISTERS][4];
        for (int row = 0; row < D3D9_MATRIX_REGISTERS; ++row) {
            for (int column = 0; column < 4; ++column) {
                // Transposed: each register is one column of the matrix.
                // Without a map every point lands behind the light (w -1).
                columns[row][column] = shadowMap != nullptr ? shadowMap->LightViewProjection.m[column][row]
                                                            : (column == 3 ? -1.0f : 0.0f);
            }
        }
        Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_VERTEX_FLOAT, D3D9_CONST_AREA_LIBRARY,
                                          D3D9_SHADOW_MATRIX_REGISTER + slot * D3D9_MATRIX_REGISTERS, columns,
                                          D3D9_MATRIX_REGISTERS, 1);
    }
}

namespace {

// Depths are compared between texels, never repeated past the edge.
void ClampAndFilter(uint32_t sampler) {
    for (uint32_t address : {D9SAMP_ADDRESSU, D9SAMP_ADDRESSV, D9SAMP_ADDRESSW})
        Graphics_D3D9_StateCache_SetSamplerState(sampler, address, D9TADDRESS_CLAMP);
    for (uint32_t filter : {D9SAMP_MAGFILTER, D9SAMP_MINFILTER, D9SAMP_MIPFILTER})
        Graphics_D3D9_StateCache_SetSamplerState(sampler, filter, D9TEXF_LINEAR);
}

}  // namespace

void Graphics_D3D9_ShadowMap_BindInputs() {
    if (D3D9_Device() == nullptr || GraphicsState.Draw.ShadowMapCount <= 0) return;
    for (int slot = 0; slot < GRAPHICS_SHADOWMAP_SLOTS; ++slot) {
        const uint32_t sampler = uint32_t(D3D9_SHADOW_FIRST_SAMPLER + slot);
        const D3D9_SHADOWMAP_SURFACE* objects = Graphics_D3D9_ShadowMapObjects(SlotShadowMap(slot));
        // A map read while it is drawn into gives undefined depths.
        const bool drawnInto = objects != nullptr && objects->Surface != nullptr &&
                               D3D9State.RenderTargets[0] == objects->Surface;
        if (objects == nullptr || objects->Texture == nullptr || drawnInto) {
            Graphics_D3D9_StateCache_SetTexture(sampler, nullptr);
            continue;
        }
        Graphics_D3D9_StateCache_SetTexture(sampler, D3D9_AsBaseTexture(objects->Texture));
        ClampAndFilter(sampler);
    }
    // The samplers' filters no longer follow one mode: the next filter-mode
    // request is sent whole.
    D3D9State.FilterMode = D3D9_FILTER_MODE_PER_SAMPLER;
}

const D3D9_SHADOWMAP_SURFACE* Graphics_D3D9_DrawScreenShadowMap() {
    const int screen = GraphicsState.Draw.RenderTargets[0];
    if (screen < 0 || Handle_GetType(screen) != HANDLE_TYPE_SHADOWMAP) return nullptr;
    const D3D9_SHADOWMAP_SURFACE* objects = Graphics_D3D9_ShadowMapObjects(Graphics_GetShadowMapEntry(screen, nullptr));
    return objects != nullptr && objects->Surface != nullptr ? objects : nullptr;
}

}  // namespace Tovix
