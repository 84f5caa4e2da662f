// The Direct3D 11 objects of shadow maps and the constants the 3D shaders
// read of the three shadow-map slots: each map's two depth parameters and
// which lights cast into it (shadow buffer), and its light view-projection
// (texture-coordinate buffer).
#include "TvASyncLoad.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvD3D11Target.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"

namespace Tovix {

namespace {

// The shadow buffer: one block of 8 floats per slot (two depth
// parameters, then the use by lights 0 to 2).
constexpr int SHADOW_BLOCK_FLOATS = 8;
// Inside a slot's block, floats 0 and 1 are the depth parameters and 2 to 4 the light uses; 5 to 7
// are never written here. Slot 1's use by light 2 is float 1 * 8 + 2 + 2 = 12.
constexpr int SHADOW_USE_FIRST = 2;
constexpr int SHADOW_LIGHTS = 3;
// The texture-coordinate buffer holds one matrix of 16 floats per slot.
constexpr int SHADOW_MATRIX_FLOATS = 16;
// Shadow maps are read through inputs and samplers 8 to 10.
constexpr int SHADOWMAP_FIRST_INPUT = 8;

using D3D11Shared::OnLoaderThread;
using GraphicsShared::LogFailure;

// Returns -1 so a caller can log and fail in one statement. The format text must take three %d, in
// the order format, width, height.
int FailSized(const char16_t* format, uint32_t textureFormat, const SHADOWMAP_HANDLE* shadowMap) {
    Log_AddFormatUTF16(format, int(textureFormat), shadowMap->Width, shadowMap->Height);
    return -1;
}

// One mip level, one array slice and one sample. The sizes are cast to unsigned, so they must
// already be known to be positive, which Graphics_D3D11_ShadowMap_Create_PF checks.
D3D11_TEX2D_DESC MapDesc(const SHADOWMAP_HANDLE* shadowMap, uint32_t format, uint32_t bind) {
    return {uint32_t(shadowMap->Width), uint32_t(shadowMap->Height), 1, 1, format, 1, 0, D3D11_USAGE_DEFAULT_, bind,
            0, 0};
}

// Makes only what is still missing: if the texture succeeded and the view failed, the next call
// keeps the texture and retries the view. A failure releases nothing; what was made stays in
// objects for the release function.
int CreateDepth(SHADOWMAP_HANDLE* shadowMap, D3D11_SHADOWMAP_OBJECTS* objects) {
    const D3D11_DEPTH_FORMAT& depth = D3D11State.DepthFormats[shadowMap->DepthFormat];
    if (objects->DepthTexture == nullptr) {
        const D3D11_TEX2D_DESC desc = MapDesc(shadowMap, depth.Texture, D3D11_BIND_DEPTH_STENCIL_);
        if (D3D11Api_DevCreateTexture2D(&desc, nullptr, &objects->DepthTexture) != 0) {
            // Null is the mark for "not made" that the next create and the release go by, so a
            // failed call must leave exactly that.
            objects->DepthTexture = nullptr;
            return LogFailure(u"シャドウマップ用深度バッファテクスチャの作成に失敗しました\n");
        }
    }
    if (objects->DepthView != nullptr) return 0;
    const D3D11_VIEW_DESC_ view = {depth.DepthView, D3D11_DSV_VIEW_TEXTURE2D, 0, 0, 0, 0};
    if (D3D11Api_DevCreateDepthStencilView(D3D11_AsResource(objects->DepthTexture), &view, &objects->DepthView) != 0) {
        objects->DepthView = nullptr;
        return LogFailure(u"シャドウマップ用深度ステンシルビューの作成に失敗しました\n");
    }
    return 0;
}

// The map is drawn into through one view and sampled through the other, hence both bind flags on
// one texture. The texture comes first because both views are made from it, with its own format.
int CreateColour(SHADOWMAP_HANDLE* shadowMap, D3D11_SHADOWMAP_OBJECTS* objects, uint32_t format) {
    if (objects->Texture == nullptr) {
        const D3D11_TEX2D_DESC desc =
            MapDesc(shadowMap, format, D3D11_BIND_RENDER_TARGET_ | D3D11_BIND_SHADER_RESOURCE_);
        if (D3D11Api_DevCreateTexture2D(&desc, nullptr, &objects->Texture) != 0) {
            objects->Texture = nullptr;
            return LogFailure(u"シャドウマップ用テクスチャの作成に失敗しました\n");
        }
    }
    if (objects->TargetView == nullptr) {
        const D3D11_VIEW_DESC_ view = {format, D3D11_VIEW_TEXTURE2D, 0, 0, 0, 0};
        if (D3D11Api_DevCreateRenderTargetView(D3D11_AsResource(objects->Texture), &view, &objects->TargetView) != 0) {
            objects->TargetView = nullptr;
            return FailSized(u"シャドウマップ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                             format, shadowMap);
        }
    }
    if (objects->ShaderView != nullptr) return 0;
    // Unlike the target view, a shader view also gives a mip count: 1, the single level MapDesc
    // asks for.
    const D3D11_VIEW_DESC_ view = {format, D3D11_VIEW_TEXTURE2D, 0, 1, 0, 0};
    if (D3D11Api_DevCreateShaderResourceView(D3D11_AsResource(objects->Texture), &view, &objects->ShaderView) != 0) {
        objects->ShaderView = nullptr;
        return FailSized(u"シャドウマップ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                         format, shadowMap);
    }
    return 0;
}

// Header has to stay the first member: the posted function gets a pointer to it and casts that
// back to the whole request.
struct CREATE_SHADOWMAP_REQUEST {
    ASYNC_MAIN_REQUEST Header;
    SHADOWMAP_HANDLE* ShadowMap;
};

// Passes null as asyncData, so OnLoaderThread is false and the create does the device work instead
// of posting itself again.
int CreateShadowMapPosted(ASYNC_MAIN_REQUEST* request) {
    return Graphics_D3D11_ShadowMap_Create_PF(reinterpret_cast<CREATE_SHADOWMAP_REQUEST*>(request)->ShadowMap,
                                              nullptr);
}

// A slot's shadow map when the slot names a live one.
const SHADOWMAP_HANDLE* SlotShadowMap(int slot) {
    const int handle = GraphicsState.Draw.ShadowMaps[slot];
    return handle > 0 ? Graphics_GetShadowMapEntry(handle, nullptr) : nullptr;
}

// Light flags are written only for lights that are on: with one device light, block[2] is set
// while block[3] and block[4] keep their earlier values.
void WriteSlotParams(float* block, const SHADOWMAP_HANDLE* shadowMap, int slot) {
    if (shadowMap == nullptr) {
        // No map: nothing is in shadow.
        const float none[SHADOW_USE_FIRST + SHADOW_LIGHTS] = {1.0f, 0.0f, 1.0f, 1.0f, 1.0f};
        for (int i = 0; i < SHADOW_USE_FIRST + SHADOW_LIGHTS; ++i) block[i] = none[i];
        return;
    }
    block[0] = shadowMap->Bias[0];
    block[1] = shadowMap->Bias[1];
    const LIGHT_TABLE& lights = GraphicsState.Lights;
    const int count = lights.DeviceLightCount < SHADOW_LIGHTS ? lights.DeviceLightCount : SHADOW_LIGHTS;
    for (int j = 0; j < count; ++j) {
        // j counts device lights, not light slots. If EnabledOrder[0] is 4, block[2] describes the
        // light in slot 4. A null record counts as not excluded.
        const LIGHT_RECORD* light = lights.Slots[lights.EnabledOrder[j]];
        const bool excluded = light != nullptr && light->ShadowMapExcluded[slot] != 0;
        block[SHADOW_USE_FIRST + j] = excluded ? 0.0f : 1.0f;
    }
}

}  // namespace

// Accepts null so that the result of SlotShadowMap can be passed straight in.
D3D11_SHADOWMAP_OBJECTS* Graphics_D3D11_ShadowMapObjects(const SHADOWMAP_HANDLE* shadowMap) {
    return shadowMap != nullptr ? static_cast<D3D11_SHADOWMAP_OBJECTS*>(shadowMap->BackendData) : nullptr;
}

int Graphics_D3D11_ShadowMap_Create_PF(SHADOWMAP_HANDLE* shadowMap, void* asyncData) {
    if (OnLoaderThread(asyncData)) {
        // The request lives in this stack frame, so it is valid only until this call returns.
        CREATE_SHADOWMAP_REQUEST request = {{CreateShadowMapPosted, 0, 0}, shadowMap};
        return ASyncLoad_RequestMainThread(&request.Header);
    }
    D3D11_SHADOWMAP_OBJECTS* objects = Graphics_D3D11_ShadowMapObjects(shadowMap);
    // objects is also null for a null shadowMap and is tested first, so the sizes are read only
    // from a real handle.
    if (!D3D11Api_DeviceExists() || objects == nullptr || shadowMap->Width <= 0 || shadowMap->Height <= 0) return -1;
    // Has to come before TextureKind is read below and DepthFormat in CreateDepth.
    Graphics_ShadowMap_ChooseKinds(shadowMap);
    const uint32_t format = D3D11State.TextureFormats[shadowMap->TextureKind];
    if (format == 0) {
        return LogFailure(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    }
    if (CreateDepth(shadowMap, objects) != 0) return -1;
    return CreateColour(shadowMap, objects, format);
}

// Frees the device objects but not the struct that holds them. Clearing it at the end lets a
// second release find only nulls and a later create start afresh.
int Graphics_D3D11_ShadowMap_Release_PF(SHADOWMAP_HANDLE* shadowMap) {
    D3D11_SHADOWMAP_OBJECTS* objects = Graphics_D3D11_ShadowMapObjects(shadowMap);
    if (objects == nullptr) return 0;
    // Nothing may go on drawing into, or reading from, released objects.
    if (objects->TargetView != nullptr || objects->DepthView != nullptr) Graphics_D3D11_ForgetTargetObjects(objects);
    // The shader view goes through the state cache, which may still have it bound as an input;
    // views go before the textures they look into.
    Graphics_D3D11_StateCache_UnbindAndReleaseView(objects->ShaderView);
    D3D11Api_ReleaseRenderTargetView(objects->TargetView);
    D3D11Api_ReleaseTexture2D(objects->Texture);
    D3D11Api_ReleaseDepthStencilView(objects->DepthView);
    D3D11Api_ReleaseTexture2D(objects->DepthTexture);
    *objects = D3D11_SHADOWMAP_OBJECTS{};
    return 0;
}

// Slot 2 lands on input and sampler 10. A slot without a map or shader view is skipped, leaving
// its input as it was.
void Graphics_D3D11_BindShadowMapInputs() {
    if (GraphicsState.Draw.ShadowMapCount <= 0) return;
    for (int slot = 0; slot < GRAPHICS_SHADOWMAP_SLOTS; ++slot) {
        const D3D11_SHADOWMAP_OBJECTS* objects = Graphics_D3D11_ShadowMapObjects(SlotShadowMap(slot));
        if (objects == nullptr || objects->ShaderView == nullptr) continue;
        const int input = SHADOWMAP_FIRST_INPUT + slot;
        Graphics_D3D11_StateCache_BindPSResources(input, 1, &objects->ShaderView);
        // Depths are compared between texels, never repeated past the edge.
        if (Graphics_D3D11_StateCache_SetSamplerAddress(D3D11_ADDRESS_CLAMP_, input) != 0) return;
        Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER_LINEAR_, input);
    }
}

// Writes all slots, empty ones included, so a map taken out of a slot stops casting shadows.
void Graphics_D3D11_ShadowMap_WriteParams() {
    float* shadow = Graphics_D3D11_CommonConstants(D3D11_CB_SHADOW);
    if (shadow == nullptr) return;
    for (int slot = 0; slot < GRAPHICS_SHADOWMAP_SLOTS; ++slot)
        WriteSlotParams(shadow + slot * SHADOW_BLOCK_FLOATS, SlotShadowMap(slot), slot);
}

void Graphics_D3D11_ShadowMap_WriteMatrices() {
    float* texCoord = Graphics_D3D11_CommonConstants(D3D11_CB_TEXCOORD);
    if (texCoord == nullptr) return;
    for (int slot = 0; slot < GRAPHICS_SHADOWMAP_SLOTS; ++slot) {
        // Slot 2's matrix starts at float 32.
        float* out = texCoord + slot * SHADOW_MATRIX_FLOATS;
        const SHADOWMAP_HANDLE* shadowMap = SlotShadowMap(slot);
        // Float 7 (row 1, column 3) takes m[3][1]. Without a map, floats 3, 7, 11 and 15 are -1
        // and the rest 0, so a point with w 1 gives -1 in each component wherever it lies.
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                // Transposed: each constant row is one column of the matrix.
                // Without a map every point lands behind the light (w -1).
                out[row * 4 + column] = shadowMap != nullptr ? shadowMap->LightViewProjection.m[column][row]
                                                             : (column == 3 ? -1.0f : 0.0f);
            }
        }
    }
}

}  // namespace Tovix
