// The mip levels of an upload into a Direct3D 9 graph texture: every level
// after the first is made here by 2 x 2 box reduction of the one above it,
// over the part of the level that the written rectangle covers, and written
// the way level 0 was (in place, or through a pooled staging surface).
#include <cstring>

#include "TvBaseImage.h"
#include "TvD3D9.h"
#include "TvD3D9WorkBuffer.h"
#include "TvLog.h"

namespace Tovix {

namespace {

// A level's texels over a rectangle of that level.
struct LEVEL_TEXELS {
    D3D9_RECT Area;
    int Bytes;  // per texel
    D3D9_WORK_BUFFER Texels;
    int Pitch() const { return (Area.Right - Area.Left) * Bytes; }
    size_t Size() const { return size_t(Pitch()) * size_t(Area.Bottom - Area.Top); }
    const uint8_t* At(int x, int y) const {
        return Texels.data() + ptrdiff_t(y - Area.Top) * Pitch() + ptrdiff_t(x - Area.Left) * Bytes;
    }
};

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The rectangle of the next level: the edges halved outward, kept inside
// the level and never empty.
D3D9_RECT HalfArea(const D3D9_RECT& r, int levelWidth, int levelHeight) {
    D3D9_RECT half{r.Left >> 1, r.Top >> 1, (r.Right + 1) >> 1, (r.Bottom + 1) >> 1};
    half.Right = Clamp(half.Right, half.Left + 1, levelWidth);
    half.Bottom = Clamp(half.Bottom, half.Top + 1, levelHeight);
    return half;
}

// The next level over its rectangle: the texels of this level that it
// averages are gathered into an even-sized block first (a texel outside
// what was written repeats the nearest written one), then halved. False
// when a buffer cannot be had (logged) or the reduction fails.
bool Reduce(const PIXEL_FORMAT* format, const LEVEL_TEXELS& from, const D3D9_RECT& area, LEVEL_TEXELS* to) {
    const int width = area.Right - area.Left, height = area.Bottom - area.Top, bytes = from.Bytes;
    D3D9_WORK_BUFFER block;
    to->Area = area;
    to->Bytes = bytes;
    if (!block.Allocate(size_t(width) * 2 * size_t(height) * 2 * size_t(bytes)) || !to->Texels.Allocate(to->Size()))
        return false;
    const int blockPitch = width * 2 * bytes;
    for (int y = 0; y < height * 2; ++y) {
        const int sy = Clamp(area.Top * 2 + y, from.Area.Top, from.Area.Bottom - 1);
        for (int x = 0; x < width * 2; ++x) {
            const int sx = Clamp(area.Left * 2 + x, from.Area.Left, from.Area.Right - 1);
            std::memcpy(block.data() + size_t(y) * size_t(blockPitch) + size_t(x) * size_t(bytes), from.At(sx, sy),
                        size_t(bytes));
        }
    }
    return BaseImage_HalfScale(format, to->Texels.data(), to->Pitch(), block.data(), blockPitch, 0, 0, 0, 0,
                               width * 2, height * 2) == 0;
}

void CopyRows(uint8_t* bits, int pitch, const LEVEL_TEXELS& level, int left, int top) {
    const int rows = level.Area.Bottom - level.Area.Top;
    for (int y = 0; y < rows; ++y)
        std::memcpy(bits + ptrdiff_t(top + y) * pitch + ptrdiff_t(left) * level.Bytes,
                    level.Texels.data() + ptrdiff_t(y) * level.Pitch(), size_t(level.Pitch()));
}

// Writes one level: locked in place (a managed texture, or a system-memory
// one copied in whole later), else through a staging surface of the level's
// size copied in with UpdateSurface.
int WriteLevel(const D3D9_FACE& into, int level, bool inPlace, uint32_t format, int levelWidth, int levelHeight,
               const LEVEL_TEXELS& texels) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_SURFACE* surface = nullptr;
    if (Graphics_D3D9_FaceLevelSurface(into, level, &surface) != 0) return -1;
    const D3D9_RECT& r = texels.Area;
    D3D9_LOCKED_RECT locked{};
    int result = 0;
    if (inPlace) {
        if (api->SurfLockRect(surface, &locked, &r, 0) < 0) {
            result = -1;
        } else {
            CopyRows(static_cast<uint8_t*>(locked.Bits), locked.Pitch, texels, 0, 0);
            api->SurfUnlockRect(surface);
        }
    } else {
        const int staging = Graphics_D3D9_SysMemSurface_Wait(levelWidth, levelHeight, format);
        D3D9_SURFACE* stagingSurface = staging >= 0 ? D3D9SurfacePool.Entries[staging].Surface : nullptr;
        if (stagingSurface == nullptr) {
            Log_AddTextUTF16(u"ミップマップテクスチャ用のメモリサーフェスの取得に失敗しました\n");
            result = -1;
        } else if (api->SurfLockRect(stagingSurface, &locked, nullptr, 0) < 0) {
            result = -1;
        } else {
            CopyRows(static_cast<uint8_t*>(locked.Bits), locked.Pitch, texels, r.Left, r.Top);
            api->SurfUnlockRect(stagingSurface);
            if (api->UpdateSurface(D3D9Objects.Device, stagingSurface, &r, surface, r.Left, r.Top) < 0) {
                Log_AddTextUTF16(u"描画可能テクスチャへの画像の転送に失敗しました\n");
                result = -1;
            }
        }
        Graphics_D3D9_SysMemSurface_Release(staging);
    }
    if (result != 0 && inPlace)
        Log_AddTextUTF16(into.Cube != nullptr ? u"キューブマップミップマップテクスチャのロックに失敗しました\n"
                                              : u"ミップマップテクスチャのロックに失敗しました\n");
    D3D9Api_ReleaseObject(&surface);
    return result;
}

}  // namespace

int Graphics_D3D9_WriteMipLevel(const D3D9_FACE& into, int level, bool inPlace, uint32_t textureFormat,
                                const uint8_t* texels, const D3D9_RECT& area, int levelWidth, int levelHeight) {
    const PIXEL_FORMAT* format = Graphics_D3D9_ColorFormatOfD3DFormat(textureFormat);
    if (format == nullptr) return -1;
    LEVEL_TEXELS part{area, format->BytesPerPixel, {}};
    if (!part.Texels.Allocate(part.Size())) return -1;
    std::memcpy(part.Texels.data(), texels, part.Size());
    return WriteLevel(into, level, inPlace, textureFormat, levelWidth, levelHeight, part);
}

int Graphics_D3D9_WriteMipLevels(const GRAPH_TEXTURE_PIECE* piece, int levels, uint32_t textureFormat,
                                 const D3D9_FACE& into, bool inPlace, const uint8_t* level0, int level0Pitch,
                                 const D3D9_RECT& written) {
    const PIXEL_FORMAT* format = Graphics_D3D9_ColorFormatOfD3DFormat(textureFormat);
    if (levels < 2 || format == nullptr || (into.Texture == nullptr && into.Cube == nullptr)) return 0;
    if (written.Right <= written.Left || written.Bottom <= written.Top) return 0;
    // The box reduction knows 16- and 32-bit texels only.
    if (format->ColorBits != 16 && format->ColorBits != 32) return 0;
    LEVEL_TEXELS level{written, format->BytesPerPixel, {}};
    if (!level.Texels.Allocate(level.Size())) return -1;
    for (int y = written.Top; y < written.Bottom; ++y)
        std::memcpy(level.Texels.data() + ptrdiff_t(y - written.Top) * level.Pitch(),
                    level0 + ptrdiff_t(y) * level0Pitch + ptrdiff_t(written.Left) * level.Bytes,
                    size_t(level.Pitch()));
    int width = piece->TextureWidth, height = piece->TextureHeight;
    for (int n = 1; n < levels && (width > 1 || height > 1); ++n) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        LEVEL_TEXELS next;
        if (!Reduce(format, level, HalfArea(level.Area, width, height), &next)) return -1;
        if (WriteLevel(into, n, inPlace, textureFormat, width, height, next) != 0) return -1;
        level = std::move(next);
    }
    return 0;
}

}  // namespace Tovix
