// Compressed (DXT) images on Direct3D 9: a device that offers the image's DXT
// format takes the compressed blocks as they are, every level of them; any
// other texture gets the image decoded by the front end first.
#include <cstring>

#include "TvBaseImage.h"
#include "TvD3D9.h"
#include "TvLog.h"

namespace Tovix {

namespace {

constexpr int BLOCK_EDGE = 4;  // texels a block spans each way
constexpr int DXT_KIND_FIRST = 1, DXT_KIND_LAST = 5;  // the image kinds DXT1 to DXT5
constexpr int COMPRESSED_KIND_LAST = 7;  // the further compressed kinds no texture takes

uint32_t DxtFormatOfKind(int kind) {
    constexpr uint32_t FORMATS[] = {D9FMT_DXT1, D9FMT_DXT2, D9FMT_DXT3, D9FMT_DXT4, D9FMT_DXT5};
    return kind >= DXT_KIND_FIRST && kind <= DXT_KIND_LAST ? FORMATS[kind - DXT_KIND_FIRST] : 0;
}

// The compressed kinds past DXT5 have no device format here: they are
// always decoded, as their blocks written into a colour texture would show
// as noise.
int NeedsDecode(const GRAPH_SHARED_IMAGE* image, int kind) {
    if (kind < DXT_KIND_FIRST || kind > COMPRESSED_KIND_LAST) return 0;
    if (image == nullptr || !image->Format.HardwareTexture || kind > DXT_KIND_LAST) return 1;
    return Graphics_D3D9_GraphTextureFormat(image) != DxtFormatOfKind(kind) ? 1 : 0;
}

int LevelEdge(int edge, int level) { return edge >> level > 0 ? edge >> level : 1; }

// The bytes of one level: its rows of blocks.
struct DXT_LEVEL {
    const uint8_t* Blocks;
    int Width, Height;
    int RowBytes, Rows;
};

// The level's bytes are the image's own count (rows of blocks); a row is
// their share of one row of blocks.
DXT_LEVEL LevelOf(const BASEIMAGE& image, int level, const uint8_t* blocks) {
    DXT_LEVEL l{blocks, LevelEdge(image.Width, level), LevelEdge(image.Height, level), 0, 0};
    l.Rows = (l.Height + BLOCK_EDGE - 1) / BLOCK_EDGE;
    const int64_t bytes = BaseImage_LevelBytes(&image, level);
    l.RowBytes = bytes > 0 ? int(bytes / l.Rows) : 0;
    return l;
}

void CopyBlockRows(const D3D9_LOCKED_RECT& locked, const DXT_LEVEL& l) {
    for (int row = 0; row < l.Rows; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.Bits) + ptrdiff_t(row) * locked.Pitch,
                    l.Blocks + size_t(row) * size_t(l.RowBytes), size_t(l.RowBytes));
}

// One level of a face locked and filled.
int WriteLevel(const D3D9_FACE& face, int level, const DXT_LEVEL& l) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_SURFACE* surface = nullptr;
    if (Graphics_D3D9_FaceLevelSurface(face, level, &surface) != 0) return -1;
    D3D9_LOCKED_RECT locked{};
    int result = 0;
    if (api->SurfLockRect(surface, &locked, nullptr, 0) < 0) {
        result = -1;
    } else {
        CopyBlockRows(locked, l);
        api->SurfUnlockRect(surface);
    }
    D3D9Api_ReleaseObject(&surface);
    return result;
}

// Every face's levels: the image holds the faces one after the other, each
// with all its levels.
int WriteLevels(const D3D9_FACE& into, int faces, int levels, const BASEIMAGE& blocks) {
    const size_t faceBytes = size_t(BaseImage_DataSize(&blocks));
    for (int f = 0; f < faces; ++f) {
        const D3D9_FACE face{into.Texture, into.Cube, f};
        const auto* next = static_cast<const uint8_t*>(blocks.Pixels) + size_t(f) * faceBytes;
        for (int level = 0; level < levels; ++level) {
            const DXT_LEVEL l = LevelOf(blocks, level, next);
            if (l.RowBytes <= 0 || WriteLevel(face, level, l) != 0) return -1;
            next += size_t(l.RowBytes) * size_t(l.Rows);
        }
    }
    return 0;
}

}  // namespace

int Graphics_D3D9_IsDxtConversionNeeded(GRAPH_SHARED_IMAGE* image, int kind, int* convert, int alphaKind,
                                        int* convertAlpha) {
    *convert = NeedsDecode(image, kind);
    *convertAlpha = alphaKind < 0 ? 0 : NeedsDecode(image, alphaKind);
    return 0;
}

bool Graphics_D3D9_IsDxtCopy(const GRAPH_SHARED_IMAGE* image, const BASEIMAGE* source) {
    return source->Format.Kind >= DXT_KIND_FIRST && DxtFormatOfKind(source->Format.Kind) == Graphics_D3D9_GraphTextureFormat(image);
}

// Only a whole texture of one piece takes the blocks: a part of one would
// need blocks cut at the part's edges, and a graph laid over several pieces
// would need its blocks split between them.
int Graphics_D3D9_UploadDxtBlocks(GRAPH_SHARED_IMAGE* image, const int32_t* source, int x, int y,
                                  const BASEIMAGE* blocks, bool managed) {
    const GRAPH_TEXTURE_PIECE& piece = image->Pieces[0];
    const int levels = image->MipLevels > 0 ? image->MipLevels : 1;
    const int imageLevels = blocks->MipLevels > 0 ? blocks->MipLevels : 1;
    const bool whole = image->PieceCount == 1 && x == 0 && y == 0 && source[0] == 0 && source[1] == 0 &&
                       source[2] >= piece.TextureWidth && source[3] >= piece.TextureHeight &&
                       blocks->Width == piece.TextureWidth && blocks->Height == piece.TextureHeight;
    if (!whole || imageLevels < levels) {
        Log_AddTextUTF16(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        return 0;
    }
    const D3D9_FACE texture = Graphics_D3D9_PieceFace(image, &image->Pieces[0], 0);
    if (texture.Texture == nullptr && texture.Cube == nullptr) return -1;
    const bool cube = texture.Cube != nullptr;
    const int faces = cube ? D3D9_CUBE_FACES : 1;
    const char16_t* lockFailure = levels < 2  ? u"テクスチャのロックに失敗しました\n"
                                  : cube      ? u"キューブマップミップマップテクスチャのロックに失敗しました\n"
                                              : u"ミップマップテクスチャのロックに失敗しました\n";
    if (managed) {
        if (WriteLevels(texture, faces, levels, *blocks) == 0) return 0;
        Log_AddTextUTF16(lockFailure);
        return -1;
    }
    // A default-pool texture is written whole through a pooled system-memory
    // texture of its shape: the device copies every level in one go, the
    // levels below a block's size included, which no staging surface takes.
    const uint32_t format = Graphics_D3D9_GraphTextureFormat(image);
    const int index =
        Graphics_D3D9_SysMemTexture_Wait(cube ? 1 : 0, piece.TextureWidth, piece.TextureHeight, levels, format);
    const D3D9_SYSMEM_ENTRY* entry = index >= 0 ? &D3D9TexturePool.Entries[index] : nullptr;
    if (entry == nullptr || entry->Texture == nullptr) {
        Log_AddTextUTF16(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
        return -1;
    }
    const D3D9_FACE staging = cube ? D3D9_FACE{nullptr, entry->CubeTexture, 0} : D3D9_FACE{entry->Texture, nullptr, 0};
    const int written = WriteLevels(staging, faces, levels, *blocks);
    const int copied = written == 0 ? Graphics_D3D9_CopyUploadTexture(staging, texture) : -1;
    Graphics_D3D9_SysMemTexture_Release(index);
    if (written != 0) Log_AddTextUTF16(lockFailure);
    return copied;
}

}  // namespace Tovix
