// The Direct3D 11 back end's copies, clears and read-back.
#include "TvASyncLoad.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvGraphicsHardware.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

constexpr int MAX_BYTE = 255;
constexpr float FULL = 1.0f;

bool SameSize(const int32_t* a, const int32_t* b) {
    return a[2] - a[0] == b[2] - b[0] && a[3] - a[1] == b[3] - b[1];
}

void WholeRect(D3D11_TEXTURE2D* texture, int32_t* rect) {
    D3D11_TEX2D_DESC desc = {};
    D3D11Api_Texture2DGetDesc(texture, &desc);
    rect[0] = rect[1] = 0;
    rect[2] = int32_t(desc.Width);
    rect[3] = int32_t(desc.Height);
}

// The colour bytes as the floats a clear takes.
void ByteColor(float* color, int red, int green, int blue, int alpha) {
    color[0] = float(red) / MAX_BYTE;
    color[1] = float(green) / MAX_BYTE;
    color[2] = float(blue) / MAX_BYTE;
    color[3] = float(alpha) / MAX_BYTE;
}

// The texture the draw screen shows: the sub back buffer, else window 0's
// back buffer.
D3D11_TEXTURE2D* ScreenTexture(D3D11_RTV** view) {
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    if (main.SubTexture != nullptr) {
        if (view != nullptr) *view = main.SubRenderView;
        return main.SubTexture;
    }
    const D3D11_OUTPUT_WINDOW& window = D3D11State.Windows[main.PresentWindow];
    if (view != nullptr) *view = window.BackBufferRenderView;
    return window.BackBuffer;
}

// The screen's fourth byte is whatever the draws left there (a clear
// leaves 0); the window shows the colour alone, so an image read from the
// screen carries no alpha, as the other device's screen has none, and a saved
// screenshot is not transparent.
void DropAlpha(PIXEL_FORMAT* format) {
    format->AlphaMask = 0;
    format->AlphaShift = format->AlphaWidth = 0;
    PixelFormat_ComputeAlwaysSetMask(format);
}

D3D11_SRV* ScreenShaderView() {
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    if (main.SubTexture != nullptr) return main.SubShaderView;
    return D3D11State.Windows[main.PresentWindow].BackBufferShaderView;
}

uint32_t TextureFormat(D3D11_TEXTURE2D* texture) {
    D3D11_TEX2D_DESC desc = {};
    D3D11Api_Texture2DGetDesc(texture, &desc);
    return desc.Format;
}

}  // namespace

int Graphics_D3D11_CopyRect(D3D11_TEXTURE2D* destination, D3D11_RTV* destinationView, D3D11_TEXTURE2D* source,
                            D3D11_SRV* sourceView, const int32_t* sourceRect, const int32_t* destinationRect,
                            int bilinear) {
    if (destination == nullptr || source == nullptr) return -1;
    int32_t from[4], to[4];
    if (sourceRect != nullptr) {
        for (int i = 0; i < 4; ++i) from[i] = sourceRect[i];
    } else {
        WholeRect(source, from);
    }
    if (destinationRect != nullptr) {
        for (int i = 0; i < 4; ++i) to[i] = destinationRect[i];
    } else {
        WholeRect(destination, to);
    }
    if (from[2] <= from[0] || from[3] <= from[1]) return 0;
    // An unscaled copy between textures of one format needs no drawing. A
    // scaled one is drawn, which needs both views; so is one between formats
    // (the screen's R8G8B8A8 into a B8G8R8X8 graph), which the device's
    // region copy refuses without a word and leaves the graph black.
    if (!SameSize(from, to) || TextureFormat(source) != TextureFormat(destination)) {
        if (destinationView == nullptr || sourceView == nullptr) return -1;
        D3D11_STRETCH_COPY copy = {};
        copy.Source = source;
        copy.SourceView = sourceView;
        copy.SourceRect = from;
        copy.Destination = destination;
        copy.DestinationView = destinationView;
        copy.DestinationRect = to;
        copy.Bilinear = bilinear;
        return Graphics_D3D11_StretchCopy(copy);
    }
    const D3D11_BOX_ box = {uint32_t(from[0]), uint32_t(from[1]), 0, uint32_t(from[2]), uint32_t(from[3]), 1};
    D3D11Api_CtxCopySubresourceRegion(D3D11_AsResource(destination), 0, uint32_t(to[0]), uint32_t(to[1]),
                                      D3D11_AsResource(source), 0, &box);
    return 0;
}

int Graphics_D3D11_ClearDrawScreens(const int32_t*) {
    if (!D3D11Api_DeviceExists()) return 0;
    Graphics_D3D11_FlushBatch(-1, 0);
    const SCREEN_SETTINGS& screen = GraphicsState.Screen;
    float color[4];
    ByteColor(color, screen.BackgroundRed, screen.BackgroundGreen, screen.BackgroundBlue, screen.BackgroundAlpha);
    // What is drawn into is cleared, not always the screen: the draw screen
    // itself (a shadow map, a graph at its face and mip, or the screen, even
    // while masking draws into the mask's layer) and the further targets.
    D3D11_RTV* view = Graphics_D3D11_DrawScreenTarget().TargetView;
    if (view != nullptr) D3D11Api_CtxClearRenderTargetView(view, color);
    for (int slot = 1; slot < GraphicsState.RenderTargetCount && slot < D3D11_RENDER_TARGET_LIMIT; ++slot) {
        if (D3D11DeviceState.TargetViews[slot] != nullptr)
            D3D11Api_CtxClearRenderTargetView(D3D11DeviceState.TargetViews[slot], color);
    }
    // The depth bound beside them (a shadow map's or a graph's own, or the
    // main one); a draw screen without a depth buffer has nothing to clear.
    if (D3D11DeviceState.DepthView != nullptr)
        D3D11Api_CtxClearDepthStencilView(D3D11DeviceState.DepthView, D3D11_CLEAR_DEPTH_, FULL, 0);
    return 0;
}

namespace {

struct CLEAR_REQUEST {
    ASYNC_MAIN_REQUEST Header;
    GRAPH_HANDLE* Graph;
    int Red, Green, Blue, Alpha;
};

int ClearPosted(ASYNC_MAIN_REQUEST* request) {
    const auto* clear = reinterpret_cast<CLEAR_REQUEST*>(request);
    return Graphics_D3D11_GraphTexture_Clear(clear->Graph, clear->Red, clear->Green, clear->Blue, clear->Alpha,
                                             nullptr);
}

}  // namespace

int Graphics_D3D11_GraphTexture_Clear(GRAPH_HANDLE* graph, int red, int green, int blue, int alpha,
                                      void* asyncData) {
    // The context is the main thread's alone: a loader thread (a movie
    // loaded as a graph) hands the clear, and the flush before it, over.
    if (D3D11Shared::OnLoaderThread(asyncData)) {
        CLEAR_REQUEST request = {{ClearPosted, 0, 0}, graph, red, green, blue, alpha};
        return ASyncLoad_RequestMainThread(&request.Header);
    }
    if (!D3D11Api_DeviceExists()) return -1;
    GRAPH_SHARED_IMAGE* image = graph->Shared;
    if (image == nullptr || !image->Format.Drawable) return 2;
    Graphics_D3D11_FlushBatch(-1, 0);
    float color[4];
    ByteColor(color, red, green, blue, alpha);
    for (int i = 0; i < image->PieceCount; ++i) {
        D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(&image->Pieces[i]);
        if (objects->RenderViews != nullptr) D3D11Api_CtxClearRenderTargetView(objects->RenderViews[0], color);
    }
    return 0;
}

namespace {

// The objects of a graph's first piece and where the graph starts in it.
D3D11_GRAPH_TEXTURE* GraphTexture(GRAPH_HANDLE* graph, int* x, int* y) {
    if (graph->DrawPieceCount < 1 || graph->DrawPieces[0].TexturePiece == nullptr) return nullptr;
    const GRAPH_DRAW_PIECE& piece = graph->DrawPieces[0];
    *x = piece.TextureX;
    *y = piece.TextureY;
    return D3D11_PieceTexture(piece.TexturePiece);
}

}  // namespace

int Graphics_D3D11_GraphTexture_CopyRect(GRAPH_HANDLE* destination, GRAPH_HANDLE* source, int screen, int surface,
                                         int mip, int, int, int left, int top, int right, int bottom, int x, int y) {
    if (!D3D11Api_DeviceExists()) return -1;
    Graphics_D3D11_FlushBatch(-1, 0);
    const int32_t rect[4] = {left, top, right, bottom};
    // A graph that is no render target gets the rectangle through the CPU.
    if (!destination->Shared->Format.Drawable)
        return Graphics_CopyScreenRectThroughImage(destination, screen, surface, mip, rect, x, y);
    int sourceX = 0, sourceY = 0, destX = 0, destY = 0;
    D3D11_TEXTURE2D* from = ScreenTexture(nullptr);
    D3D11_SRV* fromView = ScreenShaderView();
    if (source != nullptr) {
        const D3D11_GRAPH_TEXTURE* objects = GraphTexture(source, &sourceX, &sourceY);
        from = objects != nullptr ? objects->Texture : nullptr;
        fromView = objects != nullptr ? objects->ShaderView : nullptr;
    }
    const D3D11_GRAPH_TEXTURE* to = GraphTexture(destination, &destX, &destY);
    if (from == nullptr || to == nullptr || to->Texture == nullptr) return 0;
    const int32_t fromRect[4] = {left + sourceX, top + sourceY, right + sourceX, bottom + sourceY};
    const int32_t toRect[4] = {x + destX, y + destY, x + destX + right - left, y + destY + bottom - top};
    D3D11_RTV* toView = to->RenderViews != nullptr ? to->RenderViews[0] : nullptr;
    return Graphics_D3D11_CopyRect(to->Texture, toView, from, fromView, fromRect, toRect, 0);
}

// ---------------------------------------------------------------------------
// Read-back.

namespace {

void ReleaseReadBack() {
    D3D11_TEXTURE2D* staging = D3D11State.ReadBackTexture;
    if (staging == nullptr) return;
    // The mapping must end before its texture goes.
    D3D11Api_CtxUnmap(D3D11_AsResource(staging), 0);
    D3D11Api_ReleaseTexture2D(staging);
    D3D11State.ReadBackTexture = nullptr;
}

// A single-level, single-sample copy of one subresource: a resolve for a
// multisampled texture, a region copy for a mip level or array slice.
D3D11_TEXTURE2D* SingleLevelCopy(D3D11_TEXTURE2D* texture, const D3D11_TEX2D_DESC& desc, int slice, int mip,
                                 int width, int height) {
    const D3D11_TEX2D_DESC single = {uint32_t(width), uint32_t(height), 1, 1, desc.Format, 1, 0,
                                     D3D11_USAGE_DEFAULT_, 0, 0, 0};
    D3D11_TEXTURE2D* copy = nullptr;
    if (D3D11Api_DevCreateTexture2D(&single, nullptr, &copy) != 0) {
        Log_AddTextUTF16(u"ダウンサンプリング用テクスチャの作成に失敗しました\n");
        return nullptr;
    }
    const uint32_t subresource = uint32_t(mip) + uint32_t(slice) * desc.MipLevels;
    if (desc.SampleCount > 1) {
        D3D11Api_CtxResolveSubresource(D3D11_AsResource(copy), 0, D3D11_AsResource(texture), subresource,
                                       desc.Format);
    } else {
        D3D11Api_CtxCopySubresourceRegion(D3D11_AsResource(copy), 0, 0, 0, D3D11_AsResource(texture), subresource,
                                          nullptr);
    }
    return copy;
}

}  // namespace

int Graphics_D3D11_MapTextureForRead(D3D11_TEXTURE2D* texture, int slice, int mip, const int32_t* rect,
                                     BASEIMAGE* image) {
    // Pending draws belong in what is read.
    Graphics_D3D11_FlushBatch(-1, 0);
    D3D11_TEX2D_DESC desc = {};
    D3D11Api_Texture2DGetDesc(texture, &desc);
    const PIXEL_FORMAT* format = Graphics_D3D11_GetDXGIFormatPixelFormat(desc.Format);
    if (format == nullptr) return -1;
    int width = int(desc.Width), height = int(desc.Height);
    if (mip > 0) Graphics_Image_ComputeMipLevelSize(width, height, mip, &width, &height);
    const int32_t whole[4] = {0, 0, width, height};
    const int32_t* area = rect != nullptr ? rect : whole;
    ReleaseReadBack();
    D3D11_TEXTURE2D* single = nullptr;
    if (desc.SampleCount > 1 || desc.MipLevels > 1 || desc.ArraySize > 1) {
        single = SingleLevelCopy(texture, desc, slice, mip, width, height);
        if (single == nullptr) return -1;
    }
    const D3D11_TEX2D_DESC staging = {uint32_t(width), uint32_t(height), 1, 1, desc.Format, 1, 0, D3D11_USAGE_STAGING_,
                                      0, D3D11_CPU_ACCESS_READ_, 0};
    D3D11_TEXTURE2D* readBack = nullptr;
    if (D3D11Api_DevCreateTexture2D(&staging, nullptr, &readBack) != 0) {
        Log_AddTextUTF16(u"描画対象バッファ読み取り用のテクスチャの作成に失敗しました\n");
        D3D11Api_ReleaseTexture2D(single);
        return -1;
    }
    D3D11Api_CtxCopyResource(D3D11_AsResource(readBack), D3D11_AsResource(single != nullptr ? single : texture));
    D3D11_MAPPED mapped = {};
    if (D3D11Api_CtxMap(D3D11_AsResource(readBack), 0, D3D11_MAP_READ_, &mapped) != 0) {
        Log_AddTextUTF16(u"描画対象バッファ読み取り用のテクスチャのマッピングに失敗しました\n");
        D3D11Api_ReleaseTexture2D(readBack);
        D3D11Api_ReleaseTexture2D(single);
        return -1;
    }
    D3D11State.ReadBackTexture = readBack;
    D3D11Api_ReleaseTexture2D(single);
    image->Format = *format;
    image->Width = area[2] - area[0];
    image->Height = area[3] - area[1];
    image->Pitch = int32_t(mapped.RowPitch);
    image->Pixels = static_cast<uint8_t*>(mapped.Data) + size_t(area[1]) * mapped.RowPitch +
                    size_t(area[0]) * format->BytesPerPixel;
    image->MipLevels = 0;
    image->FaceCount = 0;
    return 0;
}

int Graphics_D3D11_LockDrawScreen_PF(const int32_t* rect, BASEIMAGE* image, int, GRAPH_HANDLE* graph, int slice,
                                     int mip, int, int) {
    D3D11_TEXTURE2D* texture = ScreenTexture(nullptr);
    int32_t area[4] = {rect[0], rect[1], rect[2], rect[3]};
    if (graph != nullptr) {
        // A graph is read from the texture of its first piece, where its
        // rectangle starts at the piece's texture position.
        const GRAPH_DRAW_PIECE* piece = graph->DrawPieceCount > 0 ? &graph->DrawPieces[0] : nullptr;
        texture = piece != nullptr ? D3D11_PieceTexture(piece->TexturePiece)->Texture : nullptr;
        if (piece != nullptr && mip == 0) {
            area[0] += piece->TextureX, area[2] += piece->TextureX;
            area[1] += piece->TextureY, area[3] += piece->TextureY;
        }
    }
    if (texture == nullptr || Graphics_D3D11_MapTextureForRead(texture, slice, mip, area, image) != 0) {
        Log_AddTextUTF16(u"描画対象バッファのロックに失敗しました\n");
        return -1;
    }
    if (graph == nullptr) DropAlpha(&image->Format);
    return 0;
}

int Graphics_D3D11_UnlockDrawScreen_PF() {
    ReleaseReadBack();
    return 0;
}

// The pixel comes from the current draw screen, a graph included, through
// the front end's lock (which also keeps its locked flag right); queued
// drawing goes out first so the pixel is what was drawn.
uint32_t Graphics_D3D11_ReadPixel_PF(int x, int y) {
    Graphics_D3D11_FlushBatch(-1, 0);
    const int32_t rect[4] = {x, y, x + 1, y + 1};
    BASEIMAGE image = {};
    if (Graphics_LockScreenImage(rect, &image, -1, 0, 0, 1, 0) != 0) return uint32_t(-1);
    const uint32_t colour = ColorCode_ReadOpaqueRgb(&image.Format, image.Pixels);
    Graphics_UnlockScreenImage();
    return colour;
}

// ---------------------------------------------------------------------------
// The full-brightness volume texture (its texels: Hardware_FillFullBrightVolume).

int Graphics_D3D11_FullBrightVolumeTexture_Create() {
    if (!D3D11Api_DeviceExists()) return -1;
    D3D11_MAIN_SCREEN& main = D3D11State.Main;
    const D3D11_TEX3D_DESC desc = {HW_FULL_BRIGHT_SIDE, HW_FULL_BRIGHT_SIDE, HW_FULL_BRIGHT_SIDE, 1,
                                   DXGI_FMT_R8G8B8A8_UNORM,
                                   D3D11_USAGE_DEFAULT_, D3D11_BIND_SHADER_RESOURCE_, 0, 0};
    if (D3D11Api_DevCreateTexture3D(&desc, nullptr, &main.VolumeTexture) != 0) {
        main.VolumeTexture = nullptr;
        Log_AddTextUTF16(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
        return -1;
    }
    const D3D11_VIEW_DESC_ view = {DXGI_FMT_R8G8B8A8_UNORM, D3D11_SRV_VIEW_TEXTURE3D, 0, 1, 0, 0};
    if (D3D11Api_DevCreateShaderResourceView(D3D11_AsResource(main.VolumeTexture), &view, &main.VolumeView) != 0) {
        main.VolumeView = nullptr;
        Log_AddTextUTF16(
            u"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソースビューの作成に失敗しました");
        Graphics_D3D11_FullBrightVolumeTexture_Release();
        return -1;
    }
    auto* data = static_cast<uint8_t*>(Memory_Alloc(HW_FULL_BRIGHT_BYTES, __FILE__, __LINE__));
    if (data == nullptr) {
        Log_AddTextUTF16(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用メモリの確保に失敗しました\n");
        Graphics_D3D11_FullBrightVolumeTexture_Release();
        return -1;
    }
    Hardware_FillFullBrightVolume(data);
    const D3D11_BOX_ box = {0, 0, 0, HW_FULL_BRIGHT_SIDE, HW_FULL_BRIGHT_SIDE, HW_FULL_BRIGHT_SIDE};
    D3D11Api_CtxUpdateSubresource(D3D11_AsResource(main.VolumeTexture), 0, &box, data, HW_FULL_BRIGHT_ROW_BYTES,
                                  HW_FULL_BRIGHT_SLICE_BYTES);
    Memory_Free(data);
    return 0;
}

int Graphics_D3D11_FullBrightVolumeTexture_Release() {
    D3D11_MAIN_SCREEN& main = D3D11State.Main;
    D3D11Api_ReleaseShaderResourceView(main.VolumeView);
    D3D11Api_ReleaseTexture3D(main.VolumeTexture);
    main.VolumeView = nullptr;
    main.VolumeTexture = nullptr;
    return 0;
}

}  // namespace Tovix
