// The glyph cache kept in a texture for hardware drawing: the cache image is
// white everywhere and carries each glyph as alpha, so the device colours it
// with the bright colour; edged fonts keep the edge layer in the right half.
// Cells are written into the image and sent to the cache graph in one
// rectangle per batch of glyphs.
#include <algorithm>
#include <cstring>

#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"

namespace Tovix {

namespace {

// The cache image is white with no alpha wherever no glyph is: a filtered
// sample at a glyph's border then mixes only alpha, never a dark colour.
constexpr uint32_t CLEAR_PIXEL = 0x00FFFFFF;
constexpr uint32_t WHITE_RGB = 0x00FFFFFF;
constexpr int ALPHA_SHIFT = 24;
constexpr int ALPHA_FULL = 255;
constexpr int CACHE_COLOR_BITS = 32;
// Full levels of the level ranges a glyph kind arrives in.
constexpr int LEVELS_TWO = 1;
constexpr int LEVELS_16 = 16;
constexpr int LEVELS_64 = 64;
constexpr int LEVELS_255 = 255;
constexpr int EDGE_PATTERN_CAPACITY = 1024;

uint32_t* CachePixel(FONT_HANDLE* font, int x, int y) {
    auto* row = static_cast<uint8_t*>(font->CacheImage.Pixels) + ptrdiff_t(y) * font->CacheImage.Pitch;
    return reinterpret_cast<uint32_t*>(row) + x;
}

int AlphaOf(const uint32_t* pixel) { return int(*pixel >> ALPHA_SHIFT); }
void SetAlpha(uint32_t* pixel, int alpha) { *pixel = uint32_t(alpha) << ALPHA_SHIFT | WHITE_RGB; }

// The full level of the levels a kind is reduced to in the texture cache.
int FullLevelOf(int kind) {
    switch (kind) {
    case FONT_GLYPH_KIND_BIT1:
    case FONT_GLYPH_KIND_BYTE_SET: return LEVELS_TWO;
    case FONT_GLYPH_KIND_LEVEL16: return LEVELS_16;
    case FONT_GLYPH_KIND_BIT1_X16:
    case FONT_GLYPH_KIND_LEVEL255: return LEVELS_255;
    default: return LEVELS_64;
    }
}

// The level of the reduced pixel (x, y) in the kind's texture range; rows
// past the bitmap read as empty.
int TextureLevel(int kind, const uint8_t* pixels, int width, int height, int pitch, int r, int x, int y) {
    const int w = FontCache_ReductionOf(kind);
    if (w > 1) {
        const int count = FontCache_CountBlockBits(pixels, width, height, pitch, w, r, x, y);
        return w == 4 ? count * 4 : w == 8 ? count : std::min(count, LEVELS_255);
    }
    if (y >= height) return 0;
    const uint8_t* row = pixels + ptrdiff_t(y) * pitch;
    switch (kind) {
    case FONT_GLYPH_KIND_BIT1: return row[x >> 3] >> (7 - (x & 7)) & 1;
    case FONT_GLYPH_KIND_NIBBLE: return LEVELS_64 * ((x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4)) / 15;
    case FONT_GLYPH_KIND_BYTE_SET: return row[x] != 0 ? 1 : 0;
    case FONT_GLYPH_KIND_LEVEL16: return std::min<int>(row[x], LEVELS_16);
    case FONT_GLYPH_KIND_LEVEL64: return std::min<int>(row[x], LEVELS_64);
    default: return row[x];
    }
}

// The alpha a level stands for: full coverage is opaque in every range.
int AlphaOfLevel(int level, int full) {
    if (level <= 0) return 0;
    switch (full) {
    case LEVELS_TWO: return ALPHA_FULL;
    case LEVELS_16: return 16 * level - 1;
    case LEVELS_64: return 4 * level - 1;
    default: return level;
    }
}

// Coverage e raised by a body pixel of level l under the edge pattern.
int RaiseEdge(int e, int l, int full) {
    if (full == LEVELS_255) return e + (LEVELS_255 - e) * l / 256;
    return e + l * (full - e) / full;
}

void ClearCell(FONT_HANDLE* font, const FONT_GLYPH* slot, int layers) {
    const int cell = font->Metrics.CellSize;
    for (int layer = 0; layer < layers; ++layer) {
        const int left = slot->CellX * cell + layer * font->CacheWidth;
        for (int y = 0; y < cell; ++y) {
            uint32_t* row = CachePixel(font, left, slot->CellY * cell + y);
            std::fill(row, row + cell, CLEAR_PIXEL);
        }
    }
}

void GrowDirtyRect(FONT_HANDLE* font, const FONT_GLYPH* slot) {
    const int cell = font->Metrics.CellSize;
    const int32_t rect[4] = {slot->CellX * cell, slot->CellY * cell, (slot->CellX + 1) * cell,
                             (slot->CellY + 1) * cell};
    if (!font->Dirty) {
        std::memcpy(font->DirtyRect, rect, sizeof rect);
        font->Dirty = 1;
        return;
    }
    font->DirtyRect[0] = std::min(font->DirtyRect[0], rect[0]);
    font->DirtyRect[1] = std::min(font->DirtyRect[1], rect[1]);
    font->DirtyRect[2] = std::max(font->DirtyRect[2], rect[2]);
    font->DirtyRect[3] = std::max(font->DirtyRect[3], rect[3]);
}

// Body levels go into the body layer's alpha, the edge pattern raises the
// edge layer's alpha as coverage levels; a last pass turns levels to alpha.
void WriteEdgedGlyph(FONT_HANDLE* font, const uint8_t* levels, int width, int height, int originX, int originY,
                     int full) {
    int16_t offsets[2 * EDGE_PATTERN_CAPACITY];
    const int count = FontCache_EdgePattern(font, offsets, EDGE_PATTERN_CAPACITY);
    const int e = font->EdgeSize;
    const int side = font->Metrics.CellSize - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int l = levels[y * width + x];
            if (l == 0) continue;
            SetAlpha(CachePixel(font, originX + e + x, originY + e + y), l);
            for (int p = 0; p < count; ++p) {
                const int ex = e + x + offsets[2 * p], ey = e + y + offsets[2 * p + 1];
                if (ex < 0 || ey < 0 || ex >= side || ey >= side) continue;
                uint32_t* edge = CachePixel(font, originX + font->CacheWidth + ex, originY + ey);
                SetAlpha(edge, RaiseEdge(AlphaOf(edge), l, full));
            }
        }
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint32_t* body = CachePixel(font, originX + x, originY + y);
            uint32_t* edge = CachePixel(font, originX + font->CacheWidth + x, originY + y);
            const int b = AlphaOf(body);
            SetAlpha(body, AlphaOfLevel(b, full));
            SetAlpha(edge, b == full ? 0 : AlphaOfLevel(AlphaOf(edge), full));
        }
    }
}

}  // namespace

int FontCache_WriteTextureGlyph(FONT_HANDLE* font, const FONT_GLYPH* slot, const FONT_GLYPH_PIXELS& glyph,
                                int updateFlag) {
    const bool edged = Font_IsEdged(font->Type);
    ClearCell(font, slot, edged ? 2 : 1);
    const int cell = font->Metrics.CellSize;
    // Glyphs start one pixel into their cell: the margin stays clear, so a
    // rectangle grown by one pixel never reads a neighbour's glyph.
    const int originX = slot->CellX * cell + 1, originY = slot->CellY * cell + 1;
    const int full = FullLevelOf(glyph.Kind);
    uint8_t* levels = font->WorkBuffer;
    for (int y = 0; y < glyph.BoxHeight; ++y)
        for (int x = 0; x < glyph.BoxWidth; ++x)
            levels[y * glyph.BoxWidth + x] = uint8_t(TextureLevel(glyph.Kind, glyph.Pixels, glyph.Width, glyph.Height,
                                                                  glyph.Pitch, glyph.Rows, x, y));
    if (edged) {
        WriteEdgedGlyph(font, levels, glyph.BoxWidth, glyph.BoxHeight, originX, originY, full);
    } else {
        for (int y = 0; y < glyph.BoxHeight; ++y)
            for (int x = 0; x < glyph.BoxWidth; ++x)
                SetAlpha(CachePixel(font, originX + x, originY + y), AlphaOfLevel(levels[y * glyph.BoxWidth + x], full));
    }
    if (updateFlag) GrowDirtyRect(font, slot);
    return 0;
}

void FontCache_ClearTextureCell(FONT_HANDLE* font, const FONT_GLYPH* slot, int updateFlag) {
    ClearCell(font, slot, Font_IsEdged(font->Type) ? 2 : 1);
    if (updateFlag) GrowDirtyRect(font, slot);
}

int FontCache_CreateTexture(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font) {
    const int cell = font->Metrics.CellSize;
    const bool edged = Font_IsEdged(font->Type);
    const int maxTexture = std::min(GraphicsState.MaxTextureWidth, GraphicsState.MaxTextureHeight);
    int width = 0, height = 0, slots = 0;
    FontCache_ChooseTextureSize(cell, settings != nullptr ? settings->SlotCount : 0, maxTexture, edged ? 1 : 0,
                                GraphicsState.Screen.Width, GraphicsState.Screen.Height, &width, &height, &slots);
    if (slots <= 0) {
        Log_AddTextUTF16(u"テクスチャ文字キャッシュの作成に失敗しました\n");
        return 1;
    }
    font->CacheWidth = width;
    font->CacheHeight = height;
    font->SlotCount = slots;
    font->CellsPerColumn = height / cell;
    font->CacheColorBits = CACHE_COLOR_BITS;
    if (BaseImage_CreateArgb8((edged ? 2 : 1) * width, height, &font->CacheImage) != 0) {
        Log_AddTextUTF16(u"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
        return -1;
    }
    for (int y = 0; y < height; ++y) {
        uint32_t* row = CachePixel(font, 0, y);
        std::fill(row, row + font->CacheImage.Width, CLEAR_PIXEL);
    }
    font->TextureCache = 1;
    font->TextureLost = 1;
    if (FontCache_RefreshTexture(font, nullptr) == 0) return 0;
    Log_AddTextUTF16(u"テクスチャ文字キャッシュの作成に失敗しました\n");
    font->TextureCache = 0;
    BaseImage_Release(&font->CacheImage);
    font->CacheImage = BASEIMAGE{};
    return 1;
}

namespace {

void DeleteCacheGraphs(FONT_HANDLE* font) {
    // The edge graph shares the cache graph's texture: it goes first.
    if (font->EdgeGraph != -1) Graphics_DeleteGraphHandle(font->EdgeGraph);
    if (font->CacheGraph != -1) {
        Graphics_SetGraphLostFlagPointer(font->CacheGraph, nullptr);
        Graphics_DeleteGraphHandle(font->CacheGraph);
    }
    font->CacheGraph = font->EdgeGraph = -1;
}

int MakeCacheGraphs(FONT_HANDLE* font, void* asyncData) {
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitGraphSetupParams(&params, CACHE_COLOR_BITS, 1, 0);
    // The cache graphs belong to the font: the game's delete-all leaves them.
    params.Keep = 1;
    const int wide = font->CacheImage.Width;
    font->CacheGraph = Graphics_Image_CreateBlankGraph(&params, wide, font->CacheHeight, 1, 0, 0, 0, asyncData);
    if (font->CacheGraph == -1) return -1;
    if (Font_IsEdged(font->Type)) {
        font->EdgeGraph = Graphics_DeriveGraph(font->CacheWidth, 0, font->CacheWidth, font->CacheHeight,
                                               font->CacheGraph);
        if (font->EdgeGraph == -1) return -1;
    }
    return 0;
}

}  // namespace

int FontCache_RefreshTexture(FONT_HANDLE* font, void* asyncData) {
    if (!font->TextureLost) return 0;
    font->TextureLost = 0;
    if (!font->TextureCache) return FontCache_Reset(font, asyncData);
    DeleteCacheGraphs(font);
    if (MakeCacheGraphs(font, asyncData) != 0) {
        DeleteCacheGraphs(font);
        font->TextureLost = 1;
        return -1;
    }
    Graphics_SetGraphLostFlagPointer(font->CacheGraph, &font->TextureLost);
    Graphics_GetGraphTextureSize(font->CacheGraph, &font->TextureWidth, &font->TextureHeight);
    font->TextureWidthInv = 1.0f / float(std::max(font->TextureWidth, 1));
    font->TextureHeightInv = 1.0f / float(std::max(font->TextureHeight, 1));
    // The new texture holds nothing yet: the whole (clear) image goes up, so
    // the margins a filtered draw reads are clear too.
    const int32_t whole[4] = {0, 0, font->CacheImage.Width, font->CacheImage.Height};
    Graphics_Image_TransferRectToGraph(&font->CacheImage, nullptr, whole, 0, 0, font->CacheGraph, 0, asyncData);
    font->Dirty = 0;
    return FontCache_Reset(font, asyncData);
}

int FontCache_UploadTexture(FONT_HANDLE* font) {
    if (!font->Dirty) return 0;
    font->Dirty = 0;
    if (!font->TextureCache || font->CacheGraph == -1) return 0;
    const int32_t* r = font->DirtyRect;
    Graphics_Image_TransferRectToGraph(&font->CacheImage, nullptr, r, r[0], r[1], font->CacheGraph, 0, nullptr);
    if (Font_IsEdged(font->Type)) {
        const int32_t moved[4] = {r[0] + font->CacheWidth, r[1], r[2] + font->CacheWidth, r[3]};
        Graphics_Image_TransferRectToGraph(&font->CacheImage, nullptr, moved, moved[0], moved[1], font->CacheGraph, 0,
                                           nullptr);
    }
    return 0;
}

}  // namespace Tovix
