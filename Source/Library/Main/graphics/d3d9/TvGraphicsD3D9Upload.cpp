// Image uploads into Direct3D 9 graph textures: each piece of the graph that
// the rectangle touches gets the image converted into its texture's format,
// every face of a cube from the image's own face, with its edges repeated
// and its further levels made.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "TvASyncLoad.h"
#include "TvBaseImage.h"
#include "TvD3D9.h"
#include "TvD3D9WorkBuffer.h"
#include "TvLog.h"

namespace Tovix {

void Graphics_D3D9_ExtendEdges(uint8_t* bits, int pitch, int bytesPerPixel, const D3D9_RECT& written,
                               int usedWidth, int usedHeight, int textureWidth, int textureHeight) {
    const bool column = usedWidth < textureWidth && written.Right == usedWidth;
    const bool row = usedHeight < textureHeight && written.Bottom == usedHeight;
    if (column) {
        for (int y = written.Top; y < written.Bottom; ++y) {
            uint8_t* line = bits + size_t(y) * size_t(pitch);
            std::memcpy(line + size_t(written.Right) * size_t(bytesPerPixel),
                        line + size_t(written.Right - 1) * size_t(bytesPerPixel), size_t(bytesPerPixel));
        }
    }
    if (row) {
        const int right = column ? written.Right + 1 : written.Right;
        const size_t bytes = size_t(right - written.Left) * size_t(bytesPerPixel);
        const size_t offset = size_t(written.Left) * size_t(bytesPerPixel);
        std::memcpy(bits + size_t(written.Bottom) * size_t(pitch) + offset,
                    bits + size_t(written.Bottom - 1) * size_t(pitch) + offset, bytes);
    }
}

namespace {

struct PIECE_UPLOAD {
    int32_t Source[4];  // the image rectangle that lands in this piece
    int32_t DestX, DestY;  // where, in the piece's texture
};

// The part of the transfer that lands in one piece; false when none does.
bool ClipToPiece(const GRAPH_TEXTURE_PIECE& piece, const int32_t* source, int x, int y, PIECE_UPLOAD* out) {
    const int width = source[2] - source[0], height = source[3] - source[1];
    const int left = x > piece.X ? x : piece.X;
    const int top = y > piece.Y ? y : piece.Y;
    const int right = x + width < piece.X + piece.UsedWidth ? x + width : piece.X + piece.UsedWidth;
    const int bottom = y + height < piece.Y + piece.UsedHeight ? y + height : piece.Y + piece.UsedHeight;
    if (right <= left || bottom <= top) return false;
    out->Source[0] = source[0] + (left - x);
    out->Source[1] = source[1] + (top - y);
    out->Source[2] = out->Source[0] + (right - left);
    out->Source[3] = out->Source[1] + (bottom - top);
    out->DestX = left - piece.X;
    out->DestY = top - piece.Y;
    return true;
}

struct UPLOAD_SOURCE {
    const BASEIMAGE* Image;
    const BASEIMAGE* Alpha;
    bool Transparency;
    uint32_t TransparentColor;
    // A blend image keeps its grey (the red channel) as the alpha the blend
    // stages read; the image's own alpha says nothing about it.
    bool BlendImage;
};

// How the image's texels become the texture's: its alpha from the alpha
// image, else from the transparent colour where the texture keeps alpha.
CONVERT_BLIT_OPTIONS ConvertOptions(const PIXEL_FORMAT* format, const UPLOAD_SOURCE& source) {
    CONVERT_BLIT_OPTIONS options;
    options.RedIsAlpha = source.BlendImage;
    if (source.Alpha != nullptr) {
        options.AlphaPixels = source.Alpha->Pixels;
        options.AlphaPitch = source.Alpha->Pitch;
        options.AlphaFormat = &source.Alpha->Format;
    } else if (source.Transparency && format->AlphaWidth > 0) {
        options.UseTransparentColor = true;
        options.TransparentColor = source.TransparentColor & 0xFFFFFF;
    }
    return options;
}

// Converts the image part into locked texels at the piece's rectangle and
// repeats its edges; the rectangle written, widened where the edges were.
D3D9_RECT WriteTexels(const D3D9_LOCKED_RECT& locked, const PIXEL_FORMAT* format, const GRAPH_TEXTURE_PIECE& piece,
                      const PIECE_UPLOAD& part, const UPLOAD_SOURCE& source) {
    CONVERT_BLIT_OPTIONS options = ConvertOptions(format, source);
    BaseImage_ConvertBlit(locked.Bits, locked.Pitch, format, source.Image->Pixels, source.Image->Pitch,
                          &source.Image->Format, part.DestX, part.DestY, part.Source, &options);
    D3D9_RECT written{part.DestX, part.DestY, part.DestX + part.Source[2] - part.Source[0],
                      part.DestY + part.Source[3] - part.Source[1]};
    Graphics_D3D9_ExtendEdges(static_cast<uint8_t*>(locked.Bits), locked.Pitch, format->BytesPerPixel, written,
                              piece.UsedWidth, piece.UsedHeight, piece.TextureWidth, piece.TextureHeight);
    if (written.Right == piece.UsedWidth && piece.UsedWidth < piece.TextureWidth) written.Right += 1;
    if (written.Bottom == piece.UsedHeight && piece.UsedHeight < piece.TextureHeight) written.Bottom += 1;
    return written;
}

// One face of an image: the image holds its faces one after the other, each
// with all its levels.
BASEIMAGE FaceOf(const BASEIMAGE& image, int face) {
    BASEIMAGE view = image;
    if (face > 0) view.Pixels = static_cast<uint8_t*>(image.Pixels) + size_t(face) * size_t(BaseImage_DataSize(&image));
    view.FaceCount = 0;
    return view;
}

int ImageLevels(const BASEIMAGE* image) { return image->MipLevels > 1 ? image->MipLevels : 1; }

// One level of one face (FaceOf): level 0 at the image's pitch, the smaller
// levels packed after it.
BASEIMAGE LevelOf(const BASEIMAGE& face, int level) {
    BASEIMAGE part = face;
    size_t offset = 0;
    for (int i = 0; i < level; ++i) offset += size_t(BaseImage_LevelBytes(&face, i));
    part.Pixels = static_cast<uint8_t*>(face.Pixels) + offset;
    part.Width = face.Width >> level > 1 ? face.Width >> level : 1;
    part.Height = face.Height >> level > 1 ? face.Height >> level : 1;
    if (level > 0) part.Pitch = part.Width * face.Format.BytesPerPixel;
    part.MipLevels = 0;
    return part;
}

// Where a piece's level 0 goes: in place (a managed texture), into a pooled
// system-memory texture of the piece's shape that is then copied in whole
// (the upload covers the whole texture), or through a staging surface
// copied into the rectangle written.
enum class ROUTE { IN_PLACE, POOLED_TEXTURE, STAGING_SURFACE };

struct FACE_WRITE {
    const GRAPH_TEXTURE_PIECE* Piece;
    uint32_t Format;
    int Levels;
    ROUTE Route;
    D3D9_FACE Into;  // the face written: the piece's own, or the pooled texture's
    D3D9_SURFACE* PieceSurface;  // the piece's level 0 of that face
    // Without a staging surface, written through a texture of its own (a
    // drawable graph of one texture, the upload covering what it uses).
    bool OwnTextureFallback;
};

// An image that carries the texture's levels, its alpha image too: its own
// levels are what the texture gets (halving level 0 again would throw away
// levels made apart, e.g. by an artist), also where the texture is larger
// than the image or holds one piece of it: level n of the texture maps the
// image as level 0 does, halved n times.
bool UsesOwnLevels(const FACE_WRITE& w, const UPLOAD_SOURCE& source) {
    return w.Levels > 1 && ImageLevels(source.Image) >= w.Levels &&
           (source.Alpha == nullptr || ImageLevels(source.Alpha) >= w.Levels);
}

int LevelSide(int side, int level) { return side >> level > 1 ? side >> level : 1; }

// The upload's rectangle at one level: its edges halved `level` times, never
// empty, inside both the image's level and the texture's.
bool LevelPart(const PIECE_UPLOAD& part, const BASEIMAGE& image, const GRAPH_TEXTURE_PIECE& piece, int level,
               int32_t source[4], D3D9_RECT* dest) {
    const int imageWidth = LevelSide(image.Width, level), imageHeight = LevelSide(image.Height, level);
    const int textureWidth = LevelSide(piece.TextureWidth, level), textureHeight = LevelSide(piece.TextureHeight, level);
    source[0] = part.Source[0] >> level;
    source[1] = part.Source[1] >> level;
    source[2] = std::max(part.Source[2] >> level, source[0] + 1);
    source[3] = std::max(part.Source[3] >> level, source[1] + 1);
    dest->Left = part.DestX >> level;
    dest->Top = part.DestY >> level;
    const int width = std::min(source[2], imageWidth) - source[0];
    const int height = std::min(source[3], imageHeight) - source[1];
    dest->Right = std::min(dest->Left + width, textureWidth);
    dest->Bottom = std::min(dest->Top + height, textureHeight);
    source[2] = source[0] + (dest->Right - dest->Left);
    source[3] = source[1] + (dest->Bottom - dest->Top);
    return dest->Right > dest->Left && dest->Bottom > dest->Top;
}

// Levels 1 and on of one face, each converted from the image's own level.
int WriteOwnLevels(const FACE_WRITE& w, const PIECE_UPLOAD& part, const UPLOAD_SOURCE& source) {
    const PIXEL_FORMAT* format = Graphics_D3D9_ColorFormatOfD3DFormat(w.Format);
    D3D9_WORK_BUFFER texels;
    for (int level = 1; level < w.Levels; ++level) {
        const BASEIMAGE image = LevelOf(*source.Image, level);
        const BASEIMAGE alpha = source.Alpha != nullptr ? LevelOf(*source.Alpha, level) : BASEIMAGE{};
        UPLOAD_SOURCE from = source;
        from.Image = &image;
        from.Alpha = source.Alpha != nullptr ? &alpha : nullptr;
        int32_t rect[4];
        D3D9_RECT dest{};
        if (!LevelPart(part, *source.Image, *w.Piece, level, rect, &dest)) continue;
        const int pitch = (rect[2] - rect[0]) * format->BytesPerPixel;
        if (!texels.Allocate(size_t(pitch) * size_t(rect[3] - rect[1]))) return -1;
        CONVERT_BLIT_OPTIONS options = ConvertOptions(format, from);
        if (BaseImage_ConvertBlit(texels.data(), pitch, format, image.Pixels, image.Pitch, &image.Format, 0, 0, rect,
                                  &options) != 0 ||
            Graphics_D3D9_WriteMipLevel(w.Into, level, w.Route != ROUTE::STAGING_SURFACE, w.Format, texels.data(),
                                        dest, LevelSide(w.Piece->TextureWidth, level),
                                        LevelSide(w.Piece->TextureHeight, level)) != 0) {
            return -1;
        }
    }
    return 0;
}

// A drawable graph's one texture, when no system-memory surface can be had
// (the device may give a texture where a surface of that size fails): the
// image goes into a one-level system-memory texture copied in whole.
int WriteThroughOwnTexture(const FACE_WRITE& w, const PIECE_UPLOAD& part, const UPLOAD_SOURCE& source) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_TEXTURE* texture = nullptr;
    D3D9_SURFACE* level0 = nullptr;
    int result = -1;
    if (api->CreateTexture(D3D9Objects.Device, uint32_t(w.Piece->TextureWidth), uint32_t(w.Piece->TextureHeight), 1,
                           0, w.Format, D9POOL_SYSTEMMEM, &texture) >= 0 &&
        Graphics_D3D9_FaceLevelSurface(D3D9_FACE{texture, nullptr, 0}, 0, &level0) == 0) {
        D3D9_LOCKED_RECT locked{};
        if (api->SurfLockRect(level0, &locked, nullptr, 0) >= 0) {
            WriteTexels(locked, Graphics_D3D9_ColorFormatOfD3DFormat(w.Format), *w.Piece, part, source);
            api->SurfUnlockRect(level0);
            result = api->UpdateTexture(D3D9Objects.Device, D3D9_FaceBaseTexture(D3D9_FACE{texture, nullptr, 0}),
                                        D3D9_FaceBaseTexture(w.Into)) < 0
                         ? -1
                         : 0;
        }
    }
    if (result != 0) Log_AddTextUTF16(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
    D3D9Api_ReleaseObject(&level0);
    D3D9Api_ReleaseObject(&texture);
    return result;
}

// Writes level 0 of one face and its further levels: the image's own, or
// made from level 0.
int WriteFace(const FACE_WRITE& w, const PIECE_UPLOAD& part, const UPLOAD_SOURCE& source) {
    const D3D9_API* api = D3D9Api_Get();
    const PIXEL_FORMAT* format = Graphics_D3D9_ColorFormatOfD3DFormat(w.Format);
    int staging = -1;
    D3D9_SURFACE* target = w.PieceSurface;
    D3D9_SURFACE* pooledLevel = nullptr;
    if (w.Route == ROUTE::STAGING_SURFACE) {
        staging = Graphics_D3D9_SysMemSurface_Wait(w.Piece->TextureWidth, w.Piece->TextureHeight, w.Format);
        target = staging >= 0 ? D3D9SurfacePool.Entries[staging].Surface : nullptr;
    } else if (w.Route == ROUTE::POOLED_TEXTURE) {
        Graphics_D3D9_FaceLevelSurface(w.Into, 0, &pooledLevel);
        target = pooledLevel;
    }
    if (target == nullptr && w.OwnTextureFallback) {
        Graphics_D3D9_SysMemSurface_Release(staging);
        return WriteThroughOwnTexture(w, part, source);
    }
    if (target == nullptr) {
        Log_AddTextUTF16(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
        Graphics_D3D9_SysMemSurface_Release(staging);
        return -1;
    }
    D3D9_LOCKED_RECT locked{};
    if (api->SurfLockRect(target, &locked, nullptr, 0) < 0) {
        Log_AddTextUTF16(u"テクスチャのロックに失敗しました\n");
        Graphics_D3D9_SysMemSurface_Release(staging);
        D3D9Api_ReleaseObject(&pooledLevel);
        return -1;
    }
    const D3D9_RECT written = WriteTexels(locked, format, *w.Piece, part, source);
    // The further levels are made from the texels just written, before
    // the staging surface goes back to the pool.
    const int mips = UsesOwnLevels(w, source)
                         ? WriteOwnLevels(w, part, source)
                         : Graphics_D3D9_WriteMipLevels(w.Piece, w.Levels, w.Format, w.Into,
                                                        w.Route != ROUTE::STAGING_SURFACE,
                                                        static_cast<const uint8_t*>(locked.Bits), locked.Pitch, written);
    api->SurfUnlockRect(target);
    int result = mips;
    if (w.Route == ROUTE::STAGING_SURFACE) {
        // A refused copy leaves the texture as it was: the upload failed.
        if (api->UpdateSurface(D3D9Objects.Device, target, &written, w.PieceSurface, written.Left, written.Top) < 0) {
            Log_AddTextUTF16(u"描画可能テクスチャへの画像の転送に失敗しました\n");
            result = -1;
        }
        Graphics_D3D9_SysMemSurface_Release(staging);
    }
    D3D9Api_ReleaseObject(&pooledLevel);
    return result;
}

D3D9_FACE PooledFace(const D3D9_SYSMEM_ENTRY& entry, bool cube, int face) {
    return cube ? D3D9_FACE{nullptr, entry.CubeTexture, face} : D3D9_FACE{entry.Texture, nullptr, 0};
}

// The copy of a whole texture replaces every texel the piece uses: only an
// upload that covers them all may take it.
bool CoversUsedArea(const GRAPH_TEXTURE_PIECE& piece, const PIECE_UPLOAD& part) {
    return part.DestX == 0 && part.DestY == 0 && part.Source[2] - part.Source[0] >= piece.UsedWidth &&
           part.Source[3] - part.Source[1] >= piece.UsedHeight;
}

bool CoversTexture(const GRAPH_TEXTURE_PIECE& piece, const PIECE_UPLOAD& part) {
    return part.DestX == 0 && part.DestY == 0 && part.Source[2] - part.Source[0] >= piece.TextureWidth &&
           part.Source[3] - part.Source[1] >= piece.TextureHeight;
}

// Every face of one piece. A drawable texture is always written through
// staging surfaces: it cannot be locked, and its levels are drawn, not
// uploaded.
int UploadPiece(const GRAPH_SHARED_IMAGE* shared, GRAPH_TEXTURE_PIECE* piece, uint32_t textureFormat, bool managed,
                const PIECE_UPLOAD& part, const UPLOAD_SOURCE& source) {
    const D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(piece);
    if (Graphics_D3D9_ColorFormatOfD3DFormat(textureFormat) == nullptr || objects->Surfaces[0] == nullptr) return -1;
    const bool cube = shared->Format.CubeMap != 0;
    const int faces = cube ? D3D9_CUBE_FACES : 1;
    const int levels = shared->MipLevels > 0 ? shared->MipLevels : 1;
    ROUTE route = managed ? ROUTE::IN_PLACE : ROUTE::STAGING_SURFACE;
    int pooled = -1;
    if (!managed && !shared->Format.Drawable && CoversTexture(*piece, part)) {
        pooled = Graphics_D3D9_SysMemTexture_Wait(cube ? 1 : 0, piece->TextureWidth, piece->TextureHeight, levels,
                                                  textureFormat);
        if (pooled < 0) {
            Log_AddTextUTF16(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
            return -1;
        }
        route = ROUTE::POOLED_TEXTURE;
    }
    const D3D9_SYSMEM_ENTRY* entry = pooled >= 0 ? &D3D9TexturePool.Entries[pooled] : nullptr;
    int result = 0;
    for (int face = 0; face < faces && result == 0; ++face) {
        if (objects->Surfaces[face] == nullptr) {
            result = -1;
            break;
        }
        const D3D9_FACE into =
            entry == nullptr ? Graphics_D3D9_PieceFace(shared, piece, face) : PooledFace(*entry, cube, face);
        const BASEIMAGE image = FaceOf(*source.Image, face);
        const BASEIMAGE alpha = source.Alpha != nullptr ? FaceOf(*source.Alpha, face) : BASEIMAGE{};
        UPLOAD_SOURCE from = source;
        from.Image = &image;
        from.Alpha = source.Alpha != nullptr ? &alpha : nullptr;
        const bool fallback = shared->Format.Drawable && faces == 1 && levels == 1 && shared->PieceCount == 1 &&
                              entry == nullptr && CoversUsedArea(*piece, part);
        const FACE_WRITE write{piece, textureFormat, levels, route, into, objects->Surfaces[face], fallback};
        result = WriteFace(write, part, from);
    }
    // A multisampled graph draws from its own surface, which takes what
    // came into face 0 too.
    if (result == 0 && objects->MultiSample != nullptr) {
        const D3D9_RECT area{part.DestX, part.DestY, part.DestX + part.Source[2] - part.Source[0],
                             part.DestY + part.Source[3] - part.Source[1]};
        D3D9Api_Get()->StretchRect(D3D9Objects.Device, objects->Surfaces[0], &area, objects->MultiSample, &area,
                                   D9TEXF_NONE);
    }
    if (entry != nullptr) {
        if (result == 0)
            result = Graphics_D3D9_CopyUploadTexture(PooledFace(*entry, cube, 0), Graphics_D3D9_PieceFace(shared, piece, 0));
        Graphics_D3D9_SysMemTexture_Release(pooled);
    }
    return result;
}

bool IsBlockFormat(uint32_t format) { return format >= D9FMT_DXT1 && format <= D9FMT_DXT5; }

}  // namespace

int Graphics_D3D9_CopyUploadTexture(const D3D9_FACE& staging, const D3D9_FACE& texture) {
    if (D3D9Api_Get()->UpdateTexture(D3D9Objects.Device, D3D9_FaceBaseTexture(staging),
                                     D3D9_FaceBaseTexture(texture)) >= 0)
        return 0;
    Log_AddTextUTF16(u"テクスチャへの画像の転送に失敗しました\n");
    return -1;
}

int Graphics_D3D9_BltImageToTexturePieces(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image,
                                          const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                          void* asyncData) {
    if (asyncData != nullptr && !ASyncLoad_IsMainThread()) {
        // The graph is looked up here, where the loader may see it.
        GRAPH_HANDLE* handle = Graphics_GetGraphEntry(graph, asyncData);
        if (handle == nullptr) return -1;
        return Graphics_D3D9_RunOnMainThread(asyncData, [&] {
            return Graphics_D3D9_BltImageToTexturePieces(source, x, y, graph, image, alpha, blendImage, transparency,
                                                         wholeImage, nullptr);
        });
    }
    if (D3D9Objects.Device == nullptr) return -1;
    GRAPH_HANDLE* handle = Graphics_GetGraphEntry(graph, asyncData);
    if (handle == nullptr || handle->Shared == nullptr) return -1;
    GRAPH_SHARED_IMAGE* shared = handle->Shared;
    const uint32_t format = Graphics_D3D9_GraphTextureFormat(shared);
    if (!wholeImage) {
        x += handle->ImageX;
        y += handle->ImageY;
    }
    const bool managed = Graphics_D3D9_IsManagedGraph(shared);
    Graphics_D3D9_FlushVertexBatch(0);
    if (IsBlockFormat(format) && Graphics_D3D9_IsDxtCopy(shared, image))
        return Graphics_D3D9_UploadDxtBlocks(shared, source, x, y, image, managed);
    if (IsBlockFormat(format) || image->Format.Kind != 0) {
        // Any other compressed image was decoded by the front end before it
        // came here (IsDxtConversionNeeded); a plain one cannot be written
        // into blocks.
        Log_AddTextUTF16(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        return 0;
    }
    const UPLOAD_SOURCE from{image, alpha, transparency != 0, shared->TransparentColor, blendImage != 0};
    for (int i = 0; i < shared->PieceCount; ++i) {
        PIECE_UPLOAD part{};
        if (!ClipToPiece(shared->Pieces[i], source, x, y, &part)) continue;
        if (UploadPiece(shared, &shared->Pieces[i], format, managed, part, from) != 0) return -1;
    }
    return 0;
}

}  // namespace Tovix
