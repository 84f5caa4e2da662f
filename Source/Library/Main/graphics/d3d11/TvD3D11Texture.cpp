// The Direct3D 11 back end's graph textures: creating and releasing the
// objects of every texture piece, and uploading images into them.
#include <cstring>

#include "TvASyncLoad.h"
#include "TvD3D11.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvHandle.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

using D3D11Shared::CUBE_FACES;
constexpr int BLOCK_SIZE = 4;  // block-compressed data comes in 4 x 4 blocks

int FaceCount(const GRAPH_SHARED_IMAGE* image) { return image->Format.CubeMap ? CUBE_FACES : 1; }
int MipLevels(const GRAPH_SHARED_IMAGE* image) { return image->MipLevels > 0 ? image->MipLevels : 1; }
int RenderViewCount(const GRAPH_SHARED_IMAGE* image) { return MipLevels(image) * FaceCount(image); }

uint32_t TextureFormatOf(const GRAPH_SHARED_IMAGE* image) {
    const int row = image->TextureFormatIndex;
    return row >= 0 && row < D3D11_TEXTURE_FORMAT_ROWS ? D3D11State.TextureFormats[row] : 0;
}

D3D11_TEX2D_DESC PieceDesc(const GRAPH_SHARED_IMAGE* image, const GRAPH_TEXTURE_PIECE& piece, uint32_t format,
                           uint32_t samples, uint32_t quality) {
    const bool target = image->Format.Drawable != 0;
    D3D11_TEX2D_DESC desc = {uint32_t(piece.TextureWidth), uint32_t(piece.TextureHeight), uint32_t(MipLevels(image)),
                             uint32_t(FaceCount(image)), format, samples, quality, D3D11_USAGE_DEFAULT_,
                             target ? D3D11_BIND_RENDER_TARGET_ | D3D11_BIND_SHADER_RESOURCE_
                                    : D3D11_BIND_SHADER_RESOURCE_,
                             0, image->Format.CubeMap ? D3D11_RESOURCE_MISC_TEXTURECUBE_ : 0u};
    return desc;
}

int LogSizedFailure(const char16_t* format, uint32_t textureFormat, const GRAPH_TEXTURE_PIECE& piece) {
    Log_AddFormatUTF16(format, int(textureFormat), piece.TextureWidth, piece.TextureHeight);
    return -1;
}

int CreateRenderViews(const GRAPH_SHARED_IMAGE* image, D3D11_GRAPH_TEXTURE* objects, uint32_t format,
                      uint32_t samples, const GRAPH_TEXTURE_PIECE& piece) {
    const int count = RenderViewCount(image);
    if (objects->RenderViews == nullptr) {
        objects->RenderViews =
            static_cast<D3D11_RTV**>(Memory_AllocZeroed(size_t(count) * sizeof(D3D11_RTV*), __FILE__, __LINE__));
        if (objects->RenderViews == nullptr) {
            Log_AddTextUTF16(u"レンダーターゲットビューのアドレスを保存するためのメモリの確保に失敗しました\n");
            return -1;
        }
    }
    D3D11_TEXTURE2D* target = objects->MultiSampleTexture != nullptr ? objects->MultiSampleTexture : objects->Texture;
    const int mips = MipLevels(image);
    for (int i = 0; i < count; ++i) {
        if (objects->RenderViews[i] != nullptr) continue;
        const uint32_t face = uint32_t(i / mips), mip = uint32_t(i % mips);
        D3D11_VIEW_DESC_ desc = {format, D3D11_VIEW_TEXTURE2D, mip, 0, 0, 0};
        if (image->Format.CubeMap) desc = {format, D3D11_VIEW_TEXTURE2DARRAY, mip, 0, face, 1};
        else if (samples > 1) desc = {format, D3D11_VIEW_TEXTURE2DMS, 0, 0, 0, 0};
        if (D3D11Api_DevCreateRenderTargetView(D3D11_AsResource(target), &desc, &objects->RenderViews[i]) != 0) {
            objects->RenderViews[i] = nullptr;
            return LogSizedFailure(
                u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ", format,
                piece);
        }
    }
    return 0;
}

void ReleaseDepth(const GRAPH_SHARED_IMAGE* image, D3D11_GRAPH_TEXTURE* objects) {
    if (objects->DepthViews != nullptr) {
        for (int i = 0; i < MipLevels(image); ++i) {
            // A depth view still bound would outlive its release on the context.
            Graphics_D3D11_UnbindDepthView(objects->DepthViews[i]);
            D3D11Api_ReleaseDepthStencilView(objects->DepthViews[i]);
        }
        Memory_Free(objects->DepthViews);
        objects->DepthViews = nullptr;
    }
    Graphics_D3D11_StateCache_UnbindAndReleaseView(objects->DepthShaderView);
    D3D11Api_ReleaseTexture2D(objects->DepthTexture);
    objects->DepthShaderView = nullptr;
    objects->DepthTexture = nullptr;
}

int CreateDepth(const GRAPH_SHARED_IMAGE* image, D3D11_GRAPH_TEXTURE* objects, uint32_t samples, uint32_t quality,
                const GRAPH_TEXTURE_PIECE& piece) {
    ReleaseDepth(image, objects);
    const int kind = image->DepthBufferKind >= 0 && image->DepthBufferKind < D3D11_DEPTH_KINDS ? image->DepthBufferKind : 0;
    const D3D11_DEPTH_FORMAT& triple = D3D11State.DepthFormats[kind];
    const bool plain16 = triple.Texture == DXGI_FMT_D16_UNORM;
    D3D11_TEX2D_DESC desc = {uint32_t(piece.TextureWidth), uint32_t(piece.TextureHeight), uint32_t(MipLevels(image)),
                             1, triple.Texture, samples, quality, D3D11_USAGE_DEFAULT_,
                             plain16 ? D3D11_BIND_DEPTH_STENCIL_ : D3D11_BIND_DEPTH_STENCIL_ | D3D11_BIND_SHADER_RESOURCE_,
                             0, 0};
    if (D3D11Api_DevCreateTexture2D(&desc, nullptr, &objects->DepthTexture) != 0) {
        desc.BindFlags = D3D11_BIND_DEPTH_STENCIL_;
        if (D3D11Api_DevCreateTexture2D(&desc, nullptr, &objects->DepthTexture) != 0) {
            objects->DepthTexture = nullptr;
            Log_AddTextUTF16(u"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました\n");
            return -1;
        }
    }
    const int mips = MipLevels(image);
    objects->DepthViews = static_cast<D3D11_DSV**>(Memory_AllocZeroed(size_t(mips) * sizeof(D3D11_DSV*), __FILE__, __LINE__));
    if (objects->DepthViews == nullptr) {
        Log_AddTextUTF16(u"深度バッファ用深度ステンシルビューのアドレスを保存するためのメモリの確保に失敗しました\n");
        return -1;
    }
    for (int mip = 0; mip < mips; ++mip) {
        const D3D11_VIEW_DESC_ view = {triple.DepthView, samples > 1 ? D3D11_DSV_VIEW_TEXTURE2DMS : D3D11_DSV_VIEW_TEXTURE2D,
                                       samples > 1 ? 0u : uint32_t(mip), 0, 0, 0};
        if (D3D11Api_DevCreateDepthStencilView(D3D11_AsResource(objects->DepthTexture), &view,
                                               &objects->DepthViews[mip]) != 0) {
            objects->DepthViews[mip] = nullptr;
            Log_AddTextUTF16(u"深度バッファ用深度ステンシルビューの作成に失敗しました\n");
            return -1;
        }
    }
    if (!plain16 && (desc.BindFlags & D3D11_BIND_SHADER_RESOURCE_) != 0) {
        const D3D11_VIEW_DESC_ shader = {triple.ShaderView, D3D11_VIEW_TEXTURE2D, 0, uint32_t(mips), 0, 0};
        if (D3D11Api_DevCreateShaderResourceView(D3D11_AsResource(objects->DepthTexture), &shader,
                                                 &objects->DepthShaderView) != 0) {
            objects->DepthShaderView = nullptr;
        }
    }
    return 0;
}

void ClearTargetViews(const GRAPH_SHARED_IMAGE* image, D3D11_GRAPH_TEXTURE* objects) {
    const float clear[4] = {0, 0, 0, 0};
    for (int i = 0; i < RenderViewCount(image); ++i) D3D11Api_CtxClearRenderTargetView(objects->RenderViews[i], clear);
    if (objects->DepthViews == nullptr) return;
    for (int mip = 0; mip < MipLevels(image); ++mip) {
        D3D11Api_CtxClearDepthStencilView(objects->DepthViews[mip], D3D11_CLEAR_DEPTH_, 1.0f, 0);
    }
}

int CreatePiece(const GRAPH_SHARED_IMAGE* image, GRAPH_TEXTURE_PIECE& piece, uint32_t format, uint32_t samples,
                uint32_t quality) {
    D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(&piece);
    if (image->ExternalTexture != 0) objects->Texture = reinterpret_cast<D3D11_TEXTURE2D*>(image->ExternalTexture);
    if (image->ExternalTexture == 0 && samples > 1 && objects->MultiSampleTexture == nullptr) {
        const D3D11_TEX2D_DESC desc = PieceDesc(image, piece, format, samples, quality);
        if (D3D11Api_DevCreateTexture2D(&desc, nullptr, &objects->MultiSampleTexture) != 0) {
            objects->MultiSampleTexture = nullptr;
            Log_AddTextUTF16(u"マルチサンプルテクスチャの作成に失敗しました\n");
            return -1;
        }
    }
    if (objects->Texture == nullptr) {
        const D3D11_TEX2D_DESC desc = PieceDesc(image, piece, format, 1, 0);
        if (D3D11Api_DevCreateTexture2D(&desc, nullptr, &objects->Texture) != 0) {
            objects->Texture = nullptr;
            Log_AddTextUTF16(u"テクスチャの作成に失敗しました\n");
            return -1;
        }
    }
    const bool target = image->Format.Drawable != 0;
    if (target && CreateRenderViews(image, objects, format, samples, piece) != 0) return -1;
    if (target && (uint32_t(D3D11State.SampleCount) < samples || image->DepthBuffer)) {
        if (CreateDepth(image, objects, samples, quality, piece) != 0) return -1;
    } else {
        ReleaseDepth(image, objects);
    }
    if (objects->ShaderView == nullptr) {
        D3D11_VIEW_DESC_ desc = {format, D3D11_VIEW_TEXTURE2D, 0, uint32_t(MipLevels(image)), 0, 0};
        if (image->Format.CubeMap) desc.Dimension = D3D11_SRV_VIEW_TEXTURECUBE;
        if (D3D11Api_DevCreateShaderResourceView(D3D11_AsResource(objects->Texture), &desc, &objects->ShaderView) != 0) {
            objects->ShaderView = nullptr;
            return LogSizedFailure(
                u"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ", format,
                piece);
        }
    }
    if (target) ClearTargetViews(image, objects);
    return 0;
}

// The device is single-threaded: a loader thread hands the whole creation or
// upload to the main thread and waits for its result there.
using D3D11Shared::OnLoaderThread;

struct CREATE_REQUEST {
    ASYNC_MAIN_REQUEST Header;
    GRAPH_SHARED_IMAGE* Image;
};

int CreatePosted(ASYNC_MAIN_REQUEST* request) {
    return Graphics_D3D11_GraphTexture_Create(reinterpret_cast<CREATE_REQUEST*>(request)->Image, nullptr);
}

}  // namespace

int Graphics_D3D11_GraphTexture_Create(GRAPH_SHARED_IMAGE* image, void* asyncData) {
    if (OnLoaderThread(asyncData)) {
        CREATE_REQUEST request = {{CreatePosted, 0, 0}, image};
        return ASyncLoad_RequestMainThread(&request.Header);
    }
    if (!D3D11Api_DeviceExists()) return -1;
    if (!image->Format.HardwareTexture) return 0;
    const uint32_t format = TextureFormatOf(image);
    if (image->ExternalTexture == 0 && format == 0) {
        Log_AddTextUTF16(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    uint32_t samples = 1, quality = 0;
    if (image->Format.MultiSampleCount > 1 && !image->Format.CubeMap && image->ExternalTexture == 0 &&
        D3D11State.FeatureLevel >= D3D_FEATURE_LEVEL_10_0_) {
        samples = image->Format.MultiSampleCount;
        quality = image->Format.MultiSampleQuality;
        D3D11Api_DevFitMultiSample(format, &samples, &quality, 0);
    }
    for (int i = 0; i < image->PieceCount; ++i) {
        if (CreatePiece(image, image->Pieces[i], format, samples, quality) != 0) return -1;
    }
    return 0;
}

int Graphics_D3D11_GraphTexture_ReleaseViews(GRAPH_SHARED_IMAGE* image) {
    if (!image->Format.HardwareTexture || image->Pieces == nullptr) return 0;
    for (int i = 0; i < image->PieceCount; ++i) {
        D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(&image->Pieces[i]);
        if (objects->RenderViews != nullptr) {
            for (int v = 0; v < RenderViewCount(image); ++v) {
                // A graph deleted while it is drawn into is still bound.
                Graphics_D3D11_UnbindRenderView(objects->RenderViews[v]);
                D3D11Api_ReleaseRenderTargetView(objects->RenderViews[v]);
            }
            Memory_Free(objects->RenderViews);
            objects->RenderViews = nullptr;
        }
        // Out of the pipeline first: a view made later at the same address
        // must not pass for a bound one.
        Graphics_D3D11_StateCache_UnbindAndReleaseView(objects->ShaderView);
        objects->ShaderView = nullptr;
        D3D11Api_ReleaseTexture2D(objects->MultiSampleTexture);
        objects->MultiSampleTexture = nullptr;
        // A texture made elsewhere belongs to its maker: it is only forgotten.
        if (image->ExternalTexture == 0) D3D11Api_ReleaseTexture2D(objects->Texture);
        objects->Texture = nullptr;
        ReleaseDepth(image, objects);
    }
    return 0;
}

int Graphics_D3D11_IsFormatConverted(GRAPH_SHARED_IMAGE* image, int kind, int* convert, int alphaKind,
                                     int* convertAlpha) {
    const uint32_t format = TextureFormatOf(image);
    const auto needs = [&](int imageKind) -> int {
        if (imageKind < 1 || imageKind > 7) return 0;
        if (!image->Format.HardwareTexture) return 1;
        switch (imageKind) {
            case 1: return format != DXGI_FMT_BC1_UNORM;
            case 3: return format != DXGI_FMT_BC2_UNORM;
            case 5: return format != DXGI_FMT_BC3_UNORM;
            case 6: return format != DXGI_FMT_BC7_UNORM;
            case 7: return format != DXGI_FMT_BC7_UNORM_SRGB;
            default: return 1;  // DXT2 and DXT4 have no texture format
        }
    };
    if (convert != nullptr) *convert = needs(kind);
    if (convertAlpha != nullptr) *convertAlpha = alphaKind >= 0 ? needs(alphaKind) : 0;
    return 0;
}

int Graphics_D3D11_Texture_ResolveMultisample(D3D11_GRAPH_TEXTURE* tile, uint32_t subresource, uint32_t format) {
    if (tile->MultiSampleTexture == nullptr || tile->Texture == nullptr) return 0;
    D3D11Api_CtxResolveSubresource(D3D11_AsResource(tile->Texture), subresource,
                                   D3D11_AsResource(tile->MultiSampleTexture), subresource, format);
    return 0;
}

// ---------------------------------------------------------------------------
// Upload.

namespace {

void* UploadBuffer = nullptr;
size_t UploadBytes = 0;

}  // namespace

// The buffer only grows; the old block goes before the new one is taken,
// so a failure leaves no buffer at all.
int Graphics_D3D11_Texture_SetupCommonBuffer(size_t bytes) {
    if (bytes <= UploadBytes) return 0;
    Memory_Free(UploadBuffer);
    UploadBytes = 0;
    UploadBuffer = Memory_Alloc(bytes, __FILE__, __LINE__);
    if (UploadBuffer == nullptr) {
        Log_AddTextUTF16(
            u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_Texture_SetupCommonBuffer]\n");
        return -1;
    }
    UploadBytes = bytes;
    return 0;
}

namespace {

// The common buffer, at least `bytes` long, or null (logged).
void* EnsureUploadBuffer(size_t bytes) {
    return Graphics_D3D11_Texture_SetupCommonBuffer(bytes) == 0 ? UploadBuffer : nullptr;
}

bool IsBlockKind(int kind) { return kind >= 1 && kind <= 7; }

bool CoversTile(const GRAPH_TEXTURE_PIECE& piece, const int32_t* textureRect) {
    return textureRect[0] == 0 && textureRect[1] == 0 && textureRect[2] == piece.TextureWidth &&
           textureRect[3] == piece.TextureHeight;
}

int ImageLevels(const BASEIMAGE* image) { return image->MipLevels > 1 ? image->MipLevels : 1; }

// One level of one face of an image that carries its faces one after the
// other, each with its levels back to back (level 0 at the image's pitch,
// the smaller ones packed).
BASEIMAGE LevelOf(const BASEIMAGE* image, int face, int level) {
    BASEIMAGE part = *image;
    size_t offset = size_t(face) * size_t(BaseImage_DataSize(image));
    for (int i = 0; i < level; ++i) offset += size_t(BaseImage_LevelBytes(image, i));
    part.Pixels = static_cast<uint8_t*>(image->Pixels) + offset;
    part.Width = image->Width >> level > 1 ? image->Width >> level : 1;
    part.Height = image->Height >> level > 1 ? image->Height >> level : 1;
    if (IsBlockKind(image->Format.Kind)) {
        // One row of 4 x 4 blocks: a block holds 16 pixels of `ColorBits`.
        part.Pitch = (part.Width + BLOCK_SIZE - 1) / BLOCK_SIZE * image->Format.ColorBits * 2;
    } else if (level > 0) {
        part.Pitch = part.Width * image->Format.BytesPerPixel;
    }
    part.MipLevels = 1;
    part.FaceCount = 0;
    return part;
}

// Block data goes up as it is, and only as the whole tile from (0, 0): every
// level of every face at its subresource, face x levels + level. A texture
// with levels takes them from the image, which must carry as many; block
// data cannot be halved here. The whole level goes without a box: a level
// smaller than a block is one block, which a box of its texels would cut.
int UploadBlocks(D3D11_TEXTURE2D* texture, const GRAPH_TEXTURE_PIECE& piece, const BASEIMAGE* image,
                 const int32_t* textureRect, int faces, int mips) {
    if (!CoversTile(piece, textureRect) || (mips > 1 && ImageLevels(image) < mips)) {
        Log_AddTextUTF16(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        return 0;
    }
    for (int face = 0; face < faces; ++face) {
        for (int level = 0; level < mips; ++level) {
            const BASEIMAGE part = LevelOf(image, face, level);
            D3D11Api_CtxUpdateSubresource(D3D11_AsResource(texture), uint32_t(face * mips + level), nullptr,
                                          part.Pixels, uint32_t(part.Pitch), 0);
        }
    }
    return 0;
}

// What an upload converts: the image, its separate alpha image or null, and
// how its alpha is made.
struct UPLOAD_SOURCE {
    const BASEIMAGE* Image;
    const BASEIMAGE* Alpha;
    int Transparency;
    // A blend image's grey (its red channel) is the alpha the blend-graph
    // shaders read; its own alpha says nothing about the blend.
    int BlendImage;
};

// The source rectangle of one face (and level) converted into the texture's
// format, rows of `pitch` bytes.
int ConvertFace(void* buffer, int pitch, const PIXEL_FORMAT* format, const GRAPH_SHARED_IMAGE* shared,
                const UPLOAD_SOURCE& from, const BASEIMAGE& image, const BASEIMAGE* alpha, const int32_t* sourceRect) {
    CONVERT_BLIT_OPTIONS options;
    options.RedIsAlpha = from.BlendImage != 0;
    if (alpha != nullptr) {
        options.AlphaPixels = alpha->Pixels;
        options.AlphaPitch = alpha->Pitch;
        options.AlphaFormat = &alpha->Format;
    } else if (from.Transparency && image.Format.AlphaWidth == 0 && format->AlphaWidth != 0) {
        options.UseTransparentColor = true;
        options.TransparentColor = shared->TransparentColor;
    }
    return BaseImage_ConvertBlit(buffer, pitch, format, image.Pixels, image.Pitch, &image.Format, 0, 0, sourceRect,
                                 &options);
}

// An image that carries the texture's levels (and its alpha image too) and
// covers the whole tile: each level is its own, converted, not one made
// again by halving level 0.
bool UsesOwnLevels(const GRAPH_TEXTURE_PIECE& piece, const UPLOAD_SOURCE& from, const int32_t* textureRect,
                   int mips) {
    return mips > 1 && CoversTile(piece, textureRect) && ImageLevels(from.Image) >= mips &&
           (from.Alpha == nullptr || ImageLevels(from.Alpha) >= mips);
}

int UploadOwnLevels(D3D11_TEXTURE2D* texture, const GRAPH_SHARED_IMAGE* shared, const PIXEL_FORMAT* format,
                    const UPLOAD_SOURCE& from, int mips) {
    for (int face = 0; face < FaceCount(shared); ++face) {
        for (int level = 0; level < mips; ++level) {
            const BASEIMAGE part = LevelOf(from.Image, face, level);
            const BASEIMAGE alpha = from.Alpha != nullptr ? LevelOf(from.Alpha, face, level) : BASEIMAGE{};
            const int pitch = part.Width * format->BytesPerPixel;
            void* buffer = EnsureUploadBuffer(size_t(pitch) * size_t(part.Height));
            const int32_t whole[4] = {0, 0, part.Width, part.Height};
            if (buffer == nullptr ||
                ConvertFace(buffer, pitch, format, shared, from, part, from.Alpha != nullptr ? &alpha : nullptr,
                            whole) != 0) {
                return -1;
            }
            const D3D11_BOX_ box = {0, 0, 0, uint32_t(part.Width), uint32_t(part.Height), 1};
            D3D11Api_CtxUpdateSubresource(D3D11_AsResource(texture), uint32_t(face * mips + level), &box, buffer,
                                          uint32_t(pitch), 0);
        }
    }
    return 0;
}

bool IsBlockTextureFormat(uint32_t format) {
    return format == DXGI_FMT_BC1_UNORM || format == DXGI_FMT_BC2_UNORM || format == DXGI_FMT_BC3_UNORM ||
           format == DXGI_FMT_BC7_UNORM || format == DXGI_FMT_BC7_UNORM_SRGB;
}

int PowerOfTwoAtLeast(int size) {
    int power = 1;
    while (power < size) power *= 2;
    return power;
}

// Fills the staging block beyond the converted rectangle with copies of its
// last column and row, so that halving an odd size averages the edge with
// itself rather than with whatever an earlier upload left there.
void RepeatEdges(uint8_t* buffer, int pitch, int bytesPerPixel, int width, int height, int fullWidth,
                 int fullHeight) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = buffer + ptrdiff_t(y) * pitch;
        for (int x = width; x < fullWidth; ++x)
            std::memcpy(row + x * bytesPerPixel, row + (width - 1) * bytesPerPixel, size_t(bytesPerPixel));
    }
    for (int y = height; y < fullHeight; ++y)
        std::memcpy(buffer + ptrdiff_t(y) * pitch, buffer + ptrdiff_t(height - 1) * pitch, size_t(pitch));
}

// Level `level`'s part of the texture rectangle: its edges shifted down by
// the level, a side that comes out empty widened to one texel.
D3D11_BOX_ LevelBox(const int32_t* textureRect, int level) {
    const uint32_t left = uint32_t(textureRect[0] >> level), top = uint32_t(textureRect[1] >> level);
    uint32_t right = uint32_t(textureRect[2] >> level), bottom = uint32_t(textureRect[3] >> level);
    if (right <= left) right = left + 1;
    if (bottom <= top) bottom = top + 1;
    return D3D11_BOX_{left, top, 0, right, bottom, 1};
}

// Converts the source rectangle of each face into the texture's format and
// sends it to the texture rectangle of its level 0. Further levels are
// halved from it: the staging block is the rectangle rounded up to powers of
// two, so every halving is of an even size (or 1), and every level of the
// covered area is sent, however small it has become.
int UploadPlain(D3D11_TEXTURE2D* texture, const GRAPH_SHARED_IMAGE* shared, const GRAPH_TEXTURE_PIECE& piece,
                const UPLOAD_SOURCE& from, const int32_t* textureRect, const int32_t* sourceRect) {
    const uint32_t textureFormat = TextureFormatOf(shared);
    if (IsBlockTextureFormat(textureFormat)) {
        // The graph keeps its content: this texture only takes block data.
        Log_AddTextUTF16(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        return 0;
    }
    const PIXEL_FORMAT* format = Graphics_D3D11_GetDXGIFormatPixelFormat(textureFormat);
    if (format == nullptr) return -1;
    const int mips = MipLevels(shared);
    if (UsesOwnLevels(piece, from, textureRect, mips)) return UploadOwnLevels(texture, shared, format, from, mips);
    const int width = textureRect[2] - textureRect[0], height = textureRect[3] - textureRect[1];
    const int stagingWidth = mips > 1 ? PowerOfTwoAtLeast(width) : width;
    const int stagingHeight = mips > 1 ? PowerOfTwoAtLeast(height) : height;
    const int pitch = stagingWidth * format->BytesPerPixel;
    void* buffer = EnsureUploadBuffer(size_t(pitch) * size_t(stagingHeight));
    if (buffer == nullptr) return -1;
    for (int face = 0; face < FaceCount(shared); ++face) {
        const BASEIMAGE image = LevelOf(from.Image, face, 0);
        const BASEIMAGE alpha = from.Alpha != nullptr ? LevelOf(from.Alpha, face, 0) : BASEIMAGE{};
        if (ConvertFace(buffer, pitch, format, shared, from, image, from.Alpha != nullptr ? &alpha : nullptr,
                        sourceRect) != 0) {
            return -1;
        }
        RepeatEdges(static_cast<uint8_t*>(buffer), pitch, format->BytesPerPixel, width, height, stagingWidth,
                    stagingHeight);
        int levelWidth = stagingWidth, levelHeight = stagingHeight;
        for (int level = 0; level < mips; ++level) {
            const D3D11_BOX_ box = LevelBox(textureRect, level);
            D3D11Api_CtxUpdateSubresource(D3D11_AsResource(texture), uint32_t(face * mips + level), &box, buffer,
                                          uint32_t(pitch), 0);
            if (level + 1 == mips) break;
            // The box filter halves in place: each output texel is written
            // after the texels it reads, row by row from the top-left.
            if (BaseImage_HalfScale(format, buffer, pitch, buffer, pitch, 0, 0, 0, 0, levelWidth, levelHeight) != 0)
                return -1;
            levelWidth = levelWidth > 1 ? levelWidth / 2 : 1;
            levelHeight = levelHeight > 1 ? levelHeight / 2 : 1;
        }
    }
    return 0;
}

struct UPLOAD_REQUEST {
    ASYNC_MAIN_REQUEST Header;
    const int32_t* Source;
    int X, Y, Graph;
    const BASEIMAGE* Image;
    const BASEIMAGE* Alpha;
    int BlendImage, Transparency, WholeImage;
    void* AsyncData;
};

// The upload on the main thread. `asyncData` is the loader's when it posted
// the upload: the graph's own pending load is then the caller, not waited for.
int UploadNow(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image, const BASEIMAGE* alpha,
              int blendImage, int transparency, int wholeImage, void* asyncData) {
    if (!D3D11Api_DeviceExists()) return -1;
    // Quads already batched (or a model waiting to be drawn) may read this
    // graph: they must be drawn with the content they were given.
    Graphics_D3D11_FlushBatch(-1, 0);
    MDL_FlushPendingModelDraw();
    const int width = source[2] - source[0], height = source[3] - source[1];
    if (width <= 0 || height <= 0) return 0;
    GRAPH_HANDLE* handle = Graphics_GetGraphEntry(graph, asyncData);
    if (handle == nullptr || handle->Shared == nullptr) return -1;
    GRAPH_SHARED_IMAGE* shared = handle->Shared;
    const bool block = IsBlockKind(image->Format.Kind);
    const int faces = FaceCount(shared), mips = MipLevels(shared);
    const UPLOAD_SOURCE from = {image, alpha, transparency, blendImage};
    int32_t textureRect[4], sourceRect[4];
    if (wholeImage) {
        for (int i = 0; i < shared->PieceCount; ++i) {
            GRAPH_TEXTURE_PIECE& piece = shared->Pieces[i];
            if (Graphics_Image_ClipRectToTexturePiece(&piece, source, width, height, x, y, textureRect, sourceRect,
                                                      block) != 0) {
                continue;
            }
            D3D11_TEXTURE2D* texture = D3D11_PieceTexture(&piece)->Texture;
            const int result = block ? UploadBlocks(texture, piece, image, textureRect, faces, mips)
                                     : UploadPlain(texture, shared, piece, from, textureRect, sourceRect);
            if (result != 0) return -1;
        }
        return 0;
    }
    for (int i = 0; i < handle->DrawPieceCount; ++i) {
        GRAPH_DRAW_PIECE& piece = handle->DrawPieces[i];
        if (Graphics_Image_ClipRectToDrawPiece(&piece, source, width, height, x, y, textureRect, sourceRect, block) !=
            0) {
            continue;
        }
        D3D11_TEXTURE2D* texture = D3D11_PieceTexture(piece.TexturePiece)->Texture;
        const int result = block ? UploadBlocks(texture, *piece.TexturePiece, image, textureRect, faces, mips)
                                 : UploadPlain(texture, shared, *piece.TexturePiece, from, textureRect, sourceRect);
        if (result != 0) return -1;
    }
    return 0;
}

int UploadPosted(ASYNC_MAIN_REQUEST* request) {
    const auto* r = reinterpret_cast<UPLOAD_REQUEST*>(request);
    return UploadNow(r->Source, r->X, r->Y, r->Graph, r->Image, r->Alpha, r->BlendImage, r->Transparency,
                     r->WholeImage, r->AsyncData);
}

}  // namespace

int Graphics_D3D11_BltImageToTexture_PF(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image,
                                        const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                        void* asyncData) {
    if (!OnLoaderThread(asyncData)) {
        return UploadNow(source, x, y, graph, image, alpha, blendImage, transparency, wholeImage, asyncData);
    }
    UPLOAD_REQUEST request = {{UploadPosted, 0, 0}, source,     x,     y, graph, image, alpha, blendImage,
                              transparency,          wholeImage, asyncData};
    return ASyncLoad_RequestMainThread(&request.Header);
}

int Graphics_D3D11_Texture_ReleaseCommonBuffer() {
    Memory_Free(UploadBuffer);
    UploadBuffer = nullptr;
    UploadBytes = 0;
    return 0;
}

}  // namespace Tovix
