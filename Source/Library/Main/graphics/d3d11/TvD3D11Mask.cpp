// The Direct3D 11 mask screen. While masking is on, drawing goes into a
// work layer instead of the draw screen; a masked draw starts by copying its
// rectangle of the real target into the layer and ends by copying the layer
// back through the mask, whose bytes live in a one-channel texture: only
// pixels whose mask byte is 0 reach the target.
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvD3D11Target.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

constexpr uint32_t LAYER_FORMAT = DXGI_FMT_R8G8B8A8_UNORM;  // the sub back buffer's
// The mask shader that keeps the layer's pixel where the mask's red channel
// (the one channel of its texture) is 0.
constexpr int MASK_PIXEL_SHADER = SHADER_D3D11_FIRST_MASK_CHANNEL + 1;

using D3D11_MASK_LAYER = D3D11_TARGET;

struct D3D11_MASK_SCREEN {
    int32_t Width, Height;
    D3D11_TEXTURE2D* Image;
    D3D11_SRV* ImageView;
    D3D11_MASK_LAYER Layer;
    D3D11_MASK_LAYER OldLayer;  // kept while the screen grows
    D3D11_MASK_LAYER Real;  // the target a masked draw started on
};
D3D11_MASK_SCREEN MaskScreen = {};

bool NoDeviceOrContext() { return !D3D11Api_DeviceExists() || D3D11Objects.Context == nullptr; }

void ReleaseLayer(D3D11_MASK_LAYER& layer) {
    D3D11Api_ReleaseRenderTargetView(layer.TargetView);
    D3D11Api_ReleaseShaderResourceView(layer.ShaderView);
    D3D11Api_ReleaseTexture2D(layer.Texture);
    layer = D3D11_MASK_LAYER{};
}

void ReleaseImage() {
    D3D11Api_ReleaseShaderResourceView(MaskScreen.ImageView);
    D3D11Api_ReleaseTexture2D(MaskScreen.Image);
    MaskScreen.ImageView = nullptr;
    MaskScreen.Image = nullptr;
}

using GraphicsShared::LogFailure;

// A texture and a shader view of all of it. A failed step logs its message
// and leaves its object null; what was made stays for the caller to release.
int CreateViewedTexture(const D3D11_TEX2D_DESC& desc, const D3D11_INIT_DATA* data, D3D11_TEXTURE2D** texture,
                        D3D11_SRV** view, const char16_t* textureFailed, const char16_t* viewFailed) {
    if (D3D11Api_DevCreateTexture2D(&desc, data, texture) != 0) {
        *texture = nullptr;
        return LogFailure(textureFailed);
    }
    const D3D11_VIEW_DESC_ shader = {desc.Format, D3D11_VIEW_TEXTURE2D, 0, 1, 0, 0};
    if (D3D11Api_DevCreateShaderResourceView(D3D11_AsResource(*texture), &shader, view) != 0) {
        *view = nullptr;
        return LogFailure(viewFailed);
    }
    return 0;
}

// The mask bytes as the image texture's first contents.
int CreateImage(int width, int height) {
    const MASK_STATE& mask = GraphicsState.Mask;
    const uint32_t format = D3D11State.TextureFormats[D3D11_ROW_MASK];
    const D3D11_TEX2D_DESC desc = {uint32_t(width), uint32_t(height), 1, 1, format, 1, 0, D3D11_USAGE_DEFAULT_,
                                   D3D11_BIND_SHADER_RESOURCE_, 0, 0};
    const D3D11_INIT_DATA data = {mask.Buffer, uint32_t(mask.Pitch), 0};
    return CreateViewedTexture(desc, mask.Buffer != nullptr ? &data : nullptr, &MaskScreen.Image,
                               &MaskScreen.ImageView, u"マスクイメージ用テクスチャの作成に失敗しました\n",
                               u"マスクイメージテクスチャ用シェーダーリソースビューの作成に失敗しました\n");
}

int CreateLayer(int width, int height) {
    D3D11_MASK_LAYER& layer = MaskScreen.Layer;
    const D3D11_TEX2D_DESC desc = {uint32_t(width), uint32_t(height), 1, 1, LAYER_FORMAT, 1, 0, D3D11_USAGE_DEFAULT_,
                                   D3D11_BIND_SHADER_RESOURCE_ | D3D11_BIND_RENDER_TARGET_, 0, 0};
    if (CreateViewedTexture(desc, nullptr, &layer.Texture, &layer.ShaderView,
                            u"マスク用スクリーンテクスチャの作成に失敗しました\n",
                            u"マスクスクリーンテクスチャ用シェーダーリソースビューの作成に失敗しました\n") != 0)
        return -1;
    const D3D11_VIEW_DESC_ target = {LAYER_FORMAT, D3D11_VIEW_TEXTURE2D, 0, 0, 0, 0};
    if (D3D11Api_DevCreateRenderTargetView(D3D11_AsResource(layer.Texture), &target, &layer.TargetView) != 0) {
        layer.TargetView = nullptr;
        return LogFailure(u"マスクスクリーンテクスチャ用レンダーターゲットビューの作成に失敗しました\n");
    }
    return 0;
}

// What the draw screen draws into when no mask is in the way.
D3D11_MASK_LAYER DrawScreenTarget() { return Graphics_D3D11_DrawScreenTarget(); }

bool MaskingOnDevice() { return GraphicsState.Mask.On && MaskScreen.Layer.TargetView != nullptr; }

using D3D11Shared::FlushDraws;

// The mask bytes of a rectangle (null: the whole screen) into the texture.
int UploadImage(const int32_t* rect) {
    const MASK_STATE& mask = GraphicsState.Mask;
    if (NoDeviceOrContext() || MaskScreen.Image == nullptr || mask.Buffer == nullptr) return -1;
    int32_t r[4] = {0, 0, MaskScreen.Width, MaskScreen.Height};
    if (rect != nullptr) {
        for (int i = 0; i < 4; ++i) r[i] = rect[i];
        r[0] = r[0] < 0 ? 0 : r[0];
        r[1] = r[1] < 0 ? 0 : r[1];
        r[2] = r[2] > MaskScreen.Width ? MaskScreen.Width : r[2];
        r[3] = r[3] > MaskScreen.Height ? MaskScreen.Height : r[3];
    }
    if (r[2] <= r[0] || r[3] <= r[1]) return 0;
    FlushDraws();
    const D3D11_BOX_ box = {uint32_t(r[0]), uint32_t(r[1]), 0, uint32_t(r[2]), uint32_t(r[3]), 1};
    const uint8_t* first = mask.Buffer + ptrdiff_t(r[1]) * mask.Pitch + r[0];
    D3D11Api_CtxUpdateSubresource(D3D11_AsResource(MaskScreen.Image), 0, &box, first, uint32_t(mask.Pitch), 0);
    return 0;
}

}  // namespace

bool MaskScreen_D3D11_DrawLayer(D3D11_TARGET* layer) {
    if (!MaskingOnDevice()) return false;
    if (layer != nullptr) *layer = MaskScreen.Layer;
    return true;
}

int MaskScreen_D3D11_DetachForResize() {
    ReleaseImage();
    ReleaseLayer(MaskScreen.OldLayer);
    MaskScreen.OldLayer = MaskScreen.Layer;
    MaskScreen.Layer = D3D11_MASK_LAYER{};
    return 0;
}

// Both formats the mask needs must be there; the image starts as the mask
// bytes, the layer empty.
int MaskScreen_D3D11_CreateBuffers(int width, int height) {
    if (NoDeviceOrContext()) return -1;
    if (D3D11State.TextureFormats[D3D11_ROW_MASK] == 0) {
        return LogFailure(u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした\n");
    }
    if (MaskScreen.Image != nullptr && MaskScreen.Width == width && MaskScreen.Height == height) return 0;
    ReleaseImage();
    ReleaseLayer(MaskScreen.Layer);
    MaskScreen.Width = width;
    MaskScreen.Height = height;
    if (CreateImage(width, height) != 0 || CreateLayer(width, height) != 0) {
        ReleaseImage();
        ReleaseLayer(MaskScreen.Layer);
        return -1;
    }
    return 0;
}

// The grown screen keeps what the old layer held; a target bound to the old
// layer moves to the new one.
int MaskScreen_D3D11_FinishCreate(int oldWidth, int oldHeight) {
    // The new image was made before the old bytes were moved over.
    const int32_t kept[4] = {0, 0, oldWidth, oldHeight};
    UploadImage(kept);
    D3D11_MASK_LAYER& old = MaskScreen.OldLayer;
    if (old.Texture != nullptr && MaskScreen.Layer.Texture != nullptr) {
        FlushDraws();
        Graphics_D3D11_CopyRect(MaskScreen.Layer.Texture, MaskScreen.Layer.TargetView, old.Texture, old.ShaderView,
                                kept, kept, 0);
        for (int slot = 0; slot < D3D11_RENDER_TARGET_LIMIT; ++slot) {
            if (D3D11DeviceState.TargetViews[slot] != old.TargetView) continue;
            Graphics_D3D11_StateCache_SetRenderTarget(MaskScreen.Layer.Texture, MaskScreen.Layer.TargetView, slot);
        }
        Graphics_D3D11_SetDepthScreen_PF();
    }
    ReleaseLayer(old);
    return 0;
}

int MaskScreen_D3D11_Fill(int) { return UploadImage(nullptr); }

int MaskScreen_D3D11_UpdateImageTexture(const int32_t* rect) { return UploadImage(rect); }

// Drawing goes into the layer while masking is on, else back to the draw
// screen's own target.
int MaskScreen_D3D11_ApplyUseFlag() {
    if (NoDeviceOrContext()) return -1;
    FlushDraws();
    const D3D11_MASK_LAYER target = MaskingOnDevice() ? MaskScreen.Layer : DrawScreenTarget();
    if (target.TargetView != nullptr) Graphics_D3D11_StateCache_SetRenderTarget(target.Texture, target.TargetView, 0);
    Graphics_D3D11_SetDepthScreen_PF();
    return Graphics_D3D11_ApplyDrawArea_PF();
}

int MaskScreen_D3D11_BeginDraw(const int32_t* rect) {
    if (NoDeviceOrContext() || !MaskingOnDevice()) return 0;
    MaskScreen.Real = DrawScreenTarget();
    if (MaskScreen.Real.Texture == nullptr || rect[2] <= rect[0] || rect[3] <= rect[1]) return 0;
    FlushDraws();
    return Graphics_D3D11_CopyRect(MaskScreen.Layer.Texture, MaskScreen.Layer.TargetView, MaskScreen.Real.Texture,
                                   MaskScreen.Real.ShaderView, rect, rect, 0) < 0
               ? -1
               : 0;
}

// The layer's rectangle onto the real target, kept only where the mask is 0.
int MaskScreen_D3D11_Composite(const int32_t* rect) {
    if (NoDeviceOrContext() || !MaskingOnDevice() || MaskScreen.Real.TargetView == nullptr) return 0;
    if (MaskScreen.ImageView == nullptr) return -1;
    FlushDraws();
    D3D11_STRETCH_COPY copy = {};
    copy.Source = MaskScreen.Layer.Texture;
    copy.SourceView = MaskScreen.Layer.ShaderView;
    copy.SourceRect = rect;
    copy.Destination = MaskScreen.Real.Texture;
    copy.DestinationView = MaskScreen.Real.TargetView;
    copy.DestinationRect = rect;
    copy.PixelShader = D3D11Shaders.Pixel[MASK_PIXEL_SHADER];
    copy.Extra = MaskScreen.Image;
    copy.ExtraView = MaskScreen.ImageView;
    copy.ExtraRect = rect;
    return Graphics_D3D11_StretchCopy(copy);
}

int MaskScreen_D3D11_Release() {
    // Drawing must not go on into a released layer.
    D3D11_RTV* bound = D3D11DeviceState.TargetViews[0];
    if (D3D11Objects.Context != nullptr && bound != nullptr &&
        (bound == MaskScreen.Layer.TargetView || bound == MaskScreen.OldLayer.TargetView)) {
        const D3D11_MASK_LAYER own = DrawScreenTarget();
        Graphics_D3D11_StateCache_SetRenderTarget(own.Texture, own.TargetView, 0);
        Graphics_D3D11_SetDepthScreen_PF();
    }
    ReleaseImage();
    ReleaseLayer(MaskScreen.Layer);
    ReleaseLayer(MaskScreen.OldLayer);
    MaskScreen = D3D11_MASK_SCREEN{};
    return 0;
}

}  // namespace Tovix
