// The Direct3D 9 mask screen. While masking is on, drawing goes into a work
// layer (a render-target texture) instead of the draw screen; a masked draw
// starts by copying its rectangle of the real target into the layer and ends
// by drawing the layer back onto the real target through the mask, whose
// bytes are the alpha of a second texture: the alpha test lets through only
// the pixels whose mask byte is 0. Texture stages do the composite, so it
// works the same with and without shaders.
#include <cstring>

#include "TvGraphicsD3D9Fog.h"
#include "TvGraphicsD3D9Target.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

using GraphicsShared::LogFailure;

// The format table's entries the mask needs: the drawable format at the
// screen's depth (the layer) and the alpha-test format at the screen's depth
// (the mask image: A8R8G8B8, A1R5G5B5 or A4R4G4B4).
constexpr int LAYER_FORMAT_ENTRY = 49;
constexpr int IMAGE_FORMAT_ENTRY = 50;
constexpr int ALPHA_BYTE_32 = 3, ALPHA_BYTE_16 = 1;
constexpr int32_t MASK_CLEAR_REFERENCE = 0;
constexpr int32_t COMPARE_EQUAL = 3;  // the device's equal comparison

struct D3D9_MASK_OBJECTS {
    D3D9_TEXTURE* Image;  // the mask bytes as alpha
    D3D9_SURFACE* ImageSurface;
    D3D9_TEXTURE* Layer;  // drawing goes here while masking is on
    D3D9_SURFACE* LayerSurface;
};

struct D3D9_MASK_SCREEN {
    int32_t TextureWidth, TextureHeight;  // both textures' size
    uint32_t ImageFormat, LayerFormat;
    D3D9_MASK_OBJECTS Now;
    D3D9_MASK_OBJECTS Old;  // kept while the screen grows
    D3D9_SURFACE* Real;     // the surface a masked draw started on
};
D3D9_MASK_SCREEN MaskScreen9 = {};

int PowerOfTwoAtLeast(int size) {
    int power = 1;
    while (power < size) power *= 2;
    return power;
}

void ForgetBound(D3D9_TEXTURE* texture) {
    if (texture == nullptr) return;
    for (D3D9_BASE_TEXTURE*& bound : D3D9State.Textures)
        if (bound == D3D9_AsBaseTexture(texture)) bound = nullptr;
}

void ReleaseObjects(D3D9_MASK_OBJECTS& objects) {
    ForgetBound(objects.Image);
    ForgetBound(objects.Layer);
    D3D9Api_ReleaseObject(&objects.LayerSurface);
    D3D9Api_ReleaseObject(&objects.Layer);
    D3D9Api_ReleaseObject(&objects.ImageSurface);
    D3D9Api_ReleaseObject(&objects.Image);
}

void FlushDraws() {
    Graphics_D3D9_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
}

// Surface copies run outside a scene, after the waiting vertices are drawn.
void SettleDrawingWithModels() {
    FlushDraws();
    Graphics_D3D9_EndScene();
}

int ClearImage() {
    D3D9_LOCKED_RECT locked{};
    if (D3D9Api_Get()->SurfLockRect(MaskScreen9.Now.ImageSurface, &locked, nullptr, 0) < 0) return -1;
    std::memset(locked.Bits, 0, size_t(locked.Pitch) * size_t(MaskScreen9.TextureHeight));
    D3D9Api_Get()->SurfUnlockRect(MaskScreen9.Now.ImageSurface);
    return 0;
}

int CreateImage() {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_MASK_OBJECTS& o = MaskScreen9.Now;
    if (api->CreateTexture(D3D9_Device(), uint32_t(MaskScreen9.TextureWidth), uint32_t(MaskScreen9.TextureHeight), 1,
                           D9USAGE_DYNAMIC, MaskScreen9.ImageFormat, D9POOL_DEFAULT, &o.Image) < 0 ||
        api->TexGetSurfaceLevel(o.Image, 0, &o.ImageSurface) < 0 || ClearImage() != 0) {
        return LogFailure(u"マスク用イメージテクスチャの作成に失敗しました\n");
    }
    return 0;
}

int CreateLayer() {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_MASK_OBJECTS& o = MaskScreen9.Now;
    if (api->CreateTexture(D3D9_Device(), uint32_t(MaskScreen9.TextureWidth), uint32_t(MaskScreen9.TextureHeight), 1,
                           D9USAGE_RENDERTARGET, MaskScreen9.LayerFormat, D9POOL_DEFAULT, &o.Layer) < 0 ||
        api->TexGetSurfaceLevel(o.Layer, 0, &o.LayerSurface) < 0) {
        return LogFailure(u"マスク用スクリーンテクスチャの作成に失敗しました\n");
    }
    return 0;
}

// The rectangle clipped to what both the mask buffer and the textures hold.
bool ClipToScreen(const int32_t* rect, int32_t* r) {
    const MASK_STATE& mask = GraphicsState.Mask;
    const int width = mask.Width < MaskScreen9.TextureWidth ? mask.Width : MaskScreen9.TextureWidth;
    const int height = mask.Height < MaskScreen9.TextureHeight ? mask.Height : MaskScreen9.TextureHeight;
    r[0] = rect[0] < 0 ? 0 : rect[0];
    r[1] = rect[1] < 0 ? 0 : rect[1];
    r[2] = rect[2] > width ? width : rect[2];
    r[3] = rect[3] > height ? height : rect[3];
    return r[2] > r[0] && r[3] > r[1];
}

// The mask bytes of a rectangle into the image's alpha; the rest of each
// texel is left alone.
int UploadImage(const int32_t* rect) {
    const MASK_STATE& mask = GraphicsState.Mask;
    D3D9_SURFACE* surface = MaskScreen9.Now.ImageSurface;
    int32_t r[4];
    if (D3D9_Device() == nullptr || surface == nullptr || mask.Buffer == nullptr) return -1;
    if (!ClipToScreen(rect, r)) return 0;
    FlushDraws();
    const int bytesPerPixel = MaskScreen9.ImageFormat == D9FMT_A8R8G8B8 ? 4 : 2;
    const int alphaByte = bytesPerPixel == 4 ? ALPHA_BYTE_32 : ALPHA_BYTE_16;
    D3D9_LOCKED_RECT locked{};
    if (D3D9Api_Get()->SurfLockRect(surface, &locked, nullptr, 0) < 0) return -1;
    for (int y = r[1]; y < r[3]; ++y) {
        const uint8_t* from = mask.Buffer + ptrdiff_t(y) * mask.Pitch;
        uint8_t* to = static_cast<uint8_t*>(locked.Bits) + ptrdiff_t(y) * locked.Pitch + alphaByte;
        for (int x = r[0]; x < r[2]; ++x) to[x * bytesPerPixel] = MaskScreen_D3D9_AlphaByte(from[x], bytesPerPixel);
    }
    D3D9Api_Get()->SurfUnlockRect(surface);
    return 0;
}

bool MaskingOnDevice() { return GraphicsState.Mask.On && MaskScreen9.Now.LayerSurface != nullptr; }

// The layer's texels of the rectangle drawn over the same rectangle of the
// real target: stage 0 takes the layer's colour, stage 1 the mask's alpha,
// and the alpha test keeps the pixels where it is 0.
D3D9_BLEND_INFO CompositeBlend() {
    D3D9_BLEND_INFO b{};
    b.AlphaTestEnable = 1;
    b.AlphaRef = MASK_CLEAR_REFERENCE;
    b.AlphaFunc = COMPARE_EQUAL;
    b.AlphaBlendEnable = 0;
    b.TextureFactor = D3D9_OPAQUE_WHITE;
    b.SourceBlend = b.DestBlend = b.BlendOp = -1;
    b.SourceBlendAlpha = b.DestBlendAlpha = b.BlendOpAlpha = -1;
    b.StageCount = 2;
    b.Stages[0] = {D3D9_AsBaseTexture(MaskScreen9.Now.Layer),
                   0,
                   0,
                   D9TA_TEXTURE,
                   D9TA_DIFFUSE,
                   D9TOP_SELECTARG1,
                   D9TA_TEXTURE,
                   D9TA_DIFFUSE,
                   D9TOP_SELECTARG1};
    b.Stages[1] = {D3D9_AsBaseTexture(MaskScreen9.Now.Image),
                   0,
                   0,
                   D9TA_TEXTURE,
                   D9TA_CURRENT,
                   D9TOP_SELECTARG1,
                   D9TA_CURRENT,
                   D9TA_TEXTURE,
                   D9TOP_SELECTARG1};
    return b;
}

void CompositeQuad(const int32_t* r, VERTEX_2D corners[4]) {
    const D3D9_RECT rect{r[0], r[1], r[2], r[3]};
    Graphics_D3D9_TexelQuadStrip(rect, rect, float(MaskScreen9.TextureWidth), float(MaskScreen9.TextureHeight),
                                 corners);
}

void DrawComposite(const int32_t* r) {
    const D3D9_BLEND_INFO blend = CompositeBlend();
    Graphics_D3D9_PrepareFog(0);
    Graphics_D3D9_ApplyBlendInfo(blend);
    Graphics_D3D9_StateCache_SetTexture(0, blend.Stages[0].Texture);
    Graphics_D3D9_StateCache_SetTexture(1, blend.Stages[1].Texture);
    // Texel for pixel: the layer and the mask are read unfiltered.
    Graphics_D3D9_StateCache_SetFilterMode(0);
    Graphics_D3D9_StateCache_SetFvf(D9FVF_XYZRHW_DIFFUSE_TEX1);
    VERTEX_2D corners[4];
    CompositeQuad(r, corners);
    const VERTEX_2D strip[4] = {corners[0], corners[1], corners[2], corners[3]};
    Graphics_D3D9_BeginScene();
    D3D9Api_Get()->DrawPrimitiveUP(D3D9_Device(), D9PT_TRIANGLESTRIP, 2, strip, sizeof(VERTEX_2D));
    GraphicsState.DrawCallCounter += 1;
    // Neither texture may stay bound while the layer is the target again.
    Graphics_D3D9_StateCache_SetTexture(0, nullptr);
    Graphics_D3D9_StateCache_SetTexture(1, nullptr);
    D3D9State.Changed = 1;
}

}  // namespace

uint8_t MaskScreen_D3D9_AlphaByte(uint8_t maskByte, int bytesPerPixel) {
    if (bytesPerPixel == 4) return maskByte;
    return maskByte != 0 ? D3D9_BYTE_ALL_SET : 0;
}

D3D9_SURFACE* MaskScreen_D3D9_DrawSurface(int32_t* width, int32_t* height) {
    if (!MaskingOnDevice()) return nullptr;
    if (width != nullptr) *width = MaskScreen9.TextureWidth;
    if (height != nullptr) *height = MaskScreen9.TextureHeight;
    return MaskScreen9.Now.LayerSurface;
}

int MaskScreen_D3D9_DetachForResize() {
    ReleaseObjects(MaskScreen9.Old);
    MaskScreen9.Old = MaskScreen9.Now;
    MaskScreen9.Now = D3D9_MASK_OBJECTS{};
    return 0;
}

// Both formats must be there; the textures are made once for a size and
// kept while the screen fits them.
int MaskScreen_D3D9_CreateBuffers(int width, int height) {
    if (D3D9_Device() == nullptr) return -1;
    const uint32_t layerFormat = D3D9Objects.TextureFormats[LAYER_FORMAT_ENTRY];
    const uint32_t imageFormat = D3D9Objects.TextureFormats[IMAGE_FORMAT_ENTRY];
    if (layerFormat == 0)
        return LogFailure(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした\n");
    if (imageFormat == 0)
        return LogFailure(u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした\n");
    const int textureWidth = PowerOfTwoAtLeast(width), textureHeight = PowerOfTwoAtLeast(height);
    D3D9_MASK_OBJECTS& now = MaskScreen9.Now;
    if (now.Image != nullptr && now.Layer != nullptr && MaskScreen9.TextureWidth == textureWidth &&
        MaskScreen9.TextureHeight == textureHeight)
        return 0;
    ReleaseObjects(now);
    MaskScreen9.TextureWidth = textureWidth;
    MaskScreen9.TextureHeight = textureHeight;
    MaskScreen9.ImageFormat = imageFormat;
    MaskScreen9.LayerFormat = layerFormat;
    if (CreateImage() != 0 || CreateLayer() != 0) {
        ReleaseObjects(now);
        return -1;
    }
    return 0;
}

// The grown screen keeps the old mask bytes and what the old layer held; a
// target bound to the old layer moves to the new one.
int MaskScreen_D3D9_FinishCreate(int oldWidth, int oldHeight) {
    const int32_t kept[4] = {0, 0, oldWidth, oldHeight};
    UploadImage(kept);
    D3D9_MASK_OBJECTS& old = MaskScreen9.Old;
    if (old.LayerSurface != nullptr && MaskScreen9.Now.LayerSurface != nullptr) {
        SettleDrawingWithModels();
        const D3D9_RECT rect{0, 0, oldWidth, oldHeight};
        D3D9Api_Get()->StretchRect(D3D9_Device(), old.LayerSurface, &rect, MaskScreen9.Now.LayerSurface, &rect,
                                   D9TEXF_NONE);
        for (int slot = 0; slot < D3D9_RENDER_TARGETS; ++slot)
            if (D3D9State.RenderTargets[slot] == old.LayerSurface)
                Graphics_D3D9_StateCache_SetRenderTarget(MaskScreen9.Now.LayerSurface, slot);
    }
    ReleaseObjects(old);
    return 0;
}

// The front end has filled the buffer already: the whole of it goes up.
int MaskScreen_D3D9_Fill(int) {
    const int32_t whole[4] = {0, 0, GraphicsState.Mask.Width, GraphicsState.Mask.Height};
    return UploadImage(whole);
}

int MaskScreen_D3D9_UpdateImageTexture(const int32_t* rect) {
    const int32_t* area = GraphicsState.Draw.DrawArea;
    int32_t r[4] = {rect[0] > area[0] ? rect[0] : area[0], rect[1] > area[1] ? rect[1] : area[1],
                    rect[2] < area[2] ? rect[2] : area[2], rect[3] < area[3] ? rect[3] : area[3]};
    return UploadImage(r);
}

// Drawing goes into the layer while masking is on, else back to the draw
// screen's own target.
int MaskScreen_D3D9_ApplyUseFlag() {
    if (D3D9_Device() == nullptr) return -1;
    FlushDraws();
    Graphics_D3D9_BindDrawScreenTarget();
    return Graphics_D3D9_ApplyDrawArea();
}

int MaskScreen_D3D9_BeginDraw(const int32_t* rect) {
    if (D3D9_Device() == nullptr || !MaskingOnDevice()) return 0;
    MaskScreen9.Real = Graphics_D3D9_OwnDrawScreenSurface();
    int32_t r[4];
    if (MaskScreen9.Real == nullptr || !ClipToScreen(rect, r)) return 0;
    SettleDrawingWithModels();
    const D3D9_RECT area{r[0], r[1], r[2], r[3]};
    return D3D9Api_Get()->StretchRect(D3D9_Device(), MaskScreen9.Real, &area, MaskScreen9.Now.LayerSurface, &area,
                                      D9TEXF_NONE) < 0
               ? -1
               : 0;
}

// The layer's rectangle onto the real target, kept only where the mask is 0.
// Render target 0 is the real target for this one draw.
int MaskScreen_D3D9_Composite(const int32_t* rect) {
    if (D3D9_Device() == nullptr || !MaskingOnDevice() || MaskScreen9.Real == nullptr) return 0;
    if (MaskScreen9.Now.Image == nullptr) return -1;
    int32_t r[4];
    if (!ClipToScreen(rect, r)) return 0;
    FlushDraws();
    Graphics_D3D9_StateCache_SetRenderTarget(MaskScreen9.Real, 0);
    Graphics_D3D9_ApplyDrawArea();
    DrawComposite(r);
    Graphics_D3D9_StateCache_SetRenderTarget(MaskScreen9.Now.LayerSurface, 0);
    Graphics_D3D9_ApplyDrawArea();
    return 0;
}

int MaskScreen_D3D9_Release() {
    // Drawing must not go on into a released layer.
    D3D9_SURFACE* bound = D3D9State.RenderTargets[0];
    if (D3D9_Device() != nullptr && bound != nullptr &&
        (bound == MaskScreen9.Now.LayerSurface || bound == MaskScreen9.Old.LayerSurface)) {
        FlushDraws();
        Graphics_D3D9_StateCache_SetRenderTarget(Graphics_D3D9_OwnDrawScreenSurface(), 0);
    }
    ReleaseObjects(MaskScreen9.Now);
    ReleaseObjects(MaskScreen9.Old);
    MaskScreen9 = D3D9_MASK_SCREEN{};
    return 0;
}

}  // namespace Tovix
