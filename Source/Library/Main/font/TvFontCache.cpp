// The glyph cache of a font: a column of square cells with a table from code
// point to cell, glyphs reduced to coverage levels, edged when the font type
// asks for it, and cells reused oldest first once all are taken.
#include <algorithm>
#include <cstring>

#include "TvChar.h"
#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"

namespace Tovix {

namespace {

// Turns glyph bitmaps into cells of a font's cache and finds them again by code point and
// variation selector. FontCache_Create settles the cell size, picks a texture or the software
// column and ends in FontCache_Reset. Lookups then go through FontCache_FindOrAdd, or through
// FontCache_PrepareString for a whole string; misses reach FontCache_AddGlyphs, which gets a
// bitmap from the platform or the data image, and FontCache_RenderGlyph reduces it, writes the
// cell and registers the slot. Slots, code table, list and NextSlot live in the font record and
// must change together. The lookup tables and the queue of FontCache_PrepareString are shared
// between fonts.
constexpr int TEXTURE_START_SIZE = 8;
constexpr int TEXTURE_SIZE_LIMIT = 8192;
constexpr int TEXTURE_MIN_SLOTS = 10;
constexpr int PREPARE_STATIC_UNITS = 1024;
constexpr int LEVEL_FULL = 16;

// ReducedLevel reads Nibble16 and Level16Of255. Until FontCache_BuildTables has run they hold
// zeros, and nibble and 255-level glyphs would come out empty.
struct FONT_TABLES {
    uint8_t BitCount[256];
    uint8_t Level16Of255[256];
    uint8_t Level64Of255[256];
    uint8_t Nibble16[16];
    uint8_t Nibble64[16];
    uint8_t Level64Alpha[65];
    int Built;
};
FONT_TABLES Tables;

// Rows of the built-in edge patterns for edge sizes 1 to 4: the width of
// each row, centred.
const uint8_t EdgeRows1[] = {1, 3, 1};
const uint8_t EdgeRows2[] = {3, 5, 5, 5, 3};
const uint8_t EdgeRows3[] = {1, 5, 5, 7, 5, 5, 1};
const uint8_t EdgeRows4[] = {5, 7, 9, 9, 9, 9, 9, 7, 5};
const uint8_t* const EdgeRows[5] = {nullptr, EdgeRows1, EdgeRows2, EdgeRows3, EdgeRows4};

// Rounds towards minus infinity, where plain division would round towards zero: FloorDiv(-5, 4) is
// -((5 + 3) / 4) = -2. Glyph offsets can be negative and need this to stay on the pixel grid. b
// must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int CeilDiv(int a, int b) { return FloorDiv(a + b - 1, b); }


bool IsTwoLevel(int kind) { return kind == FONT_GLYPH_KIND_BIT1 || kind == FONT_GLYPH_KIND_BYTE_SET; }

}  // namespace

// The side of the square of source pixels that becomes one cell pixel. Kinds that already come at
// final size give 1, which turns the scaling arithmetic in FontCache_RenderGlyph into a no-op.
int FontCache_ReductionOf(int kind) {
    switch (kind) {
    case FONT_GLYPH_KIND_BIT1_X4: return 4;
    case FONT_GLYPH_KIND_BIT1_X8: return 8;
    case FONT_GLYPH_KIND_BIT1_X16: return 16;
    default: return 1;
    }
}

// Counts the set bits in the w x w block behind reduced pixel (x, y), so the result runs from 0 to
// w * w. The bitmap is taken as moved down by r rows: with w = 4, r = 3 and y = 0 the source rows
// are -3 to 0, and only row 0 counts. Pixels outside the bitmap add nothing.
int FontCache_CountBlockBits(const uint8_t* pixels, int width, int height, int pitch, int w, int r, int x, int y) {
    int count = 0;
    for (int dy = 0; dy < w; ++dy) {
        const int sy = y * w + dy - r;
        if (sy < 0 || sy >= height) continue;
        const uint8_t* row = pixels + ptrdiff_t(sy) * pitch;
        for (int dx = 0; dx < w; ++dx) {
            const int sx = x * w + dx;
            if (sx < width) count += row[sx >> 3] >> (7 - (sx & 7)) & 1;
        }
    }
    return count;
}

// Lists the pixels, as x, y pairs relative to a body pixel, that the edge covers around it. For
// size 1 the rows 1, 3, 1 give (0,-1), (-1,0), (0,0), (1,0), (0,1). The array must hold 2 *
// capacity values, and the return value counts pairs, 0 when there is no edge.
int FontCache_EdgePattern(const FONT_HANDLE* font, int16_t* offsets, int capacity) {
    const int e = font->EdgeSize;
    int count = 0;
    if (e <= 0) return 0;
    if (e <= 4) {
        for (int row = 0; row <= 2 * e; ++row) {
            const int width = EdgeRows[e][row];
            for (int column = 0; column < width && count < capacity; ++column) {
                offsets[2 * count] = int16_t(column - width / 2);
                offsets[2 * count + 1] = int16_t(row - e);
                ++count;
            }
        }
        return count;
    }
    // Sizes above 4 have no built-in pattern and take the non-zero pixels of the circle image.
    // Subtracting e puts the origin at pixel (e, e), so the image has to be centred there.
    const BASEIMAGE& circle = font->EdgeCircle;
    if (circle.Pixels == nullptr) return 0;
    for (int y = 0; y < circle.Height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(circle.Pixels) + ptrdiff_t(y) * circle.Pitch;
        for (int x = 0; x < circle.Width && count < capacity; ++x) {
            if (row[x] == 0) continue;
            offsets[2 * count] = int16_t(x - e);
            offsets[2 * count + 1] = int16_t(y - e);
            ++count;
        }
    }
    return count;
}

namespace {

// The level (0..16, two-level kinds 0 or 1) of the reduced pixel (x, y);
// source rows above or below the bitmap read as empty.
int ReducedLevel(int kind, const uint8_t* pixels, int width, int height, int pitch, int w, int r, int x, int y) {
    switch (kind) {
    case FONT_GLYPH_KIND_BIT1: {
        if (y >= height) return 0;
        return pixels[ptrdiff_t(y) * pitch + (x >> 3)] >> (7 - (x & 7)) & 1;
    }
    case FONT_GLYPH_KIND_BIT1_X4:
    case FONT_GLYPH_KIND_BIT1_X8:
    case FONT_GLYPH_KIND_BIT1_X16: {
        const int count = FontCache_CountBlockBits(pixels, width, height, pitch, w, r, x, y);
        // Each divisor brings the largest count to 16: 4 x 4 gives 16 as it is, 64 / 4 = 16 and
        // 256 / 16 = 16.
        return w == 4 ? count : w == 8 ? count / 4 : count / 16;
    }
    case FONT_GLYPH_KIND_NIBBLE: {
        if (y >= height) return 0;
        const uint8_t byte = pixels[ptrdiff_t(y) * pitch + (x >> 1)];
        return Tables.Nibble16[(x & 1) ? (byte & 15) : (byte >> 4)];
    }
    case FONT_GLYPH_KIND_BYTE_SET: return y < height && pixels[ptrdiff_t(y) * pitch + x] != 0 ? 1 : 0;
    case FONT_GLYPH_KIND_LEVEL16: return y < height ? std::min<int>(pixels[ptrdiff_t(y) * pitch + x], LEVEL_FULL) : 0;
    case FONT_GLYPH_KIND_LEVEL64: return y < height ? std::min<int>(pixels[ptrdiff_t(y) * pitch + x], 64) / 4 : 0;
    case FONT_GLYPH_KIND_LEVEL255: return y < height ? Tables.Level16Of255[pixels[ptrdiff_t(y) * pitch + x]] : 0;
    default: return 0;
    }
}

// Unlinks the slot from the code table or the list, whichever holds it, before its cell gets
// another glyph. Without this the old code would still lead to the slot and draw the new picture.
void FreeSlot(FONT_HANDLE* font, FONT_GLYPH* slot) {
    if (!slot->InUse) return;
    if (slot->CodeEntry != nullptr) {
        slot->CodeEntry->Used = 0;
        slot->CodeEntry->Glyph = nullptr;
        slot->CodeEntry = nullptr;
    } else {
        for (int i = 0; i < font->ListCount; ++i) {
            if (font->List[i] != slot) continue;
            // Closing the gap keeps the list in order of registration, which Register relies on
            // when it drops entry 0 as the oldest.
            std::memmove(&font->List[i], &font->List[i + 1], sizeof(FONT_GLYPH*) * size_t(font->ListCount - i - 1));
            --font->ListCount;
            break;
        }
    }
    slot->InUse = 0;
}

// Points the slot at the run of pairs whose First is its code, so slot->Code must be set before
// the call. The binary search needs font->Kerning sorted by First. The slot keeps a pointer into
// that array, not a copy, so the array has to outlive the cached glyphs.
void FindKerning(const FONT_HANDLE* font, FONT_GLYPH* slot) {
    slot->Kerning = nullptr;
    slot->KerningCount = 0;
    const uint32_t count = font->Metrics.KerningCount;
    if (count == 0 || font->Kerning == nullptr) return;
    const FONT_KERNING_PAIR* first = std::lower_bound(
        font->Kerning, font->Kerning + count, slot->Code,
        [](const FONT_KERNING_PAIR& pair, uint32_t code) { return pair.First < code; });
    const FONT_KERNING_PAIR* end = first;
    while (end < font->Kerning + count && end->First == slot->Code) ++end;
    if (end == first) return;
    slot->Kerning = first;
    slot->KerningCount = uint32_t(end - first);
}

// Makes the finished slot findable. Codes up to 0xFFFF without a variation go into the direct
// table; the others go into the list, which is searched linearly. FontCache_RenderGlyph calls it
// last, so a lookup doesn't meet a half-written cell.
void Register(FONT_HANDLE* font, FONT_GLYPH* slot) {
    if (slot->Code > 0xFFFF || slot->Variation != 0) {
        if (font->ListCount == FONT_LIST_MAX_GLYPHS) {
            // A full list gives up its oldest glyph. Its slot is marked free at once, so a later
            // FreeSlot returns early and doesn't search the list for an entry that has gone.
            font->List[0]->InUse = 0;
            std::memmove(&font->List[0], &font->List[1], sizeof(FONT_GLYPH*) * (FONT_LIST_MAX_GLYPHS - 1));
            --font->ListCount;
        }
        font->List[font->ListCount++] = slot;
        slot->CodeEntry = nullptr;
    } else {
        FONT_CODE_ENTRY* entry = &font->CodeTable[slot->Code];
        entry->Used = 1;
        entry->Glyph = slot;
        slot->CodeEntry = entry;
    }
    slot->InUse = 1;
    slot->ImageGlyph = 0;
}

// Writes the reduced levels (box of `width` x `height` at the work buffer)
// into the software cell of the slot.
int WriteSoftCell(FONT_HANDLE* font, const FONT_GLYPH* slot, const uint8_t* levels, int width, int height) {
    const int cell = font->Metrics.CellSize;
    const int e = font->EdgeSize;
    // Cells are stacked in one column, so only CellY matters: cell 3 of a 32-pixel font starts 96
    // rows down.
    uint8_t* origin = font->SoftCache + ptrdiff_t(slot->CellY) * cell * font->SoftCachePitch;
    const int pitch = font->SoftCachePitch;
    const int type = font->Type;
    // Plain fonts use one bit a pixel, and bits are only ever set here. The cell must have been
    // cleared first, or the previous glyph would show through.
    if (!Font_IsAntialiased(type) && !Font_IsEdged(type)) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (levels[y * width + x]) origin[ptrdiff_t(y) * pitch + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
        return 0;
    }
    int16_t offsets[2 * 1024];
    const int patternCount = Font_IsEdged(type) ? FontCache_EdgePattern(font, offsets, 1024) : 0;
    auto at = [&](int x, int y) -> uint8_t* {
        if (x < 0 || y < 0 || x >= cell || y >= cell) return nullptr;
        return origin + ptrdiff_t(y) * pitch + x;
    };
    // First pass: stamps the edge pattern around each body pixel. Without anti-aliasing an edge
    // pixel is 2. With it the high four bits hold the edge level, and the strongest of the
    // overlapping stamps wins.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int level = levels[y * width + x];
            if (level == 0) continue;
            // Levels 1 to 16 are stored as 0 to 15 to fit four bits, so full coverage becomes 15.
            const int stored = Font_IsAntialiased(type) ? std::max(level - 1, 0) : 0;
            for (int p = 0; p < patternCount; ++p) {
                uint8_t* target = at(e + x + offsets[2 * p], e + y + offsets[2 * p + 1]);
                if (target == nullptr) continue;
                if (!Font_IsAntialiased(type)) {
                    if (*target == 0) *target = 2;
                } else if ((*target >> 4) < stored) {
                    *target = uint8_t((*target & 15) | stored << 4);
                }
            }
        }
    }
    // Second pass: the body goes over the edge. Without anti-aliasing it replaces the 2 with 1, so
    // this pass has to come after the edge. With both, a pixel of edge 15 and body level 8 ends as
    // 0xF7.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int level = levels[y * width + x];
            uint8_t* target = at(e + x, e + y);
            if (target == nullptr || level == 0) continue;
            if (!Font_IsAntialiased(type)) {
                *target = 1;
            } else {
                const int stored = std::max(level - 1, 0);
                *target = Font_IsEdged(type) ? uint8_t((*target & 0xF0) | stored) : uint8_t(stored);
            }
        }
    }
    return 0;
}

}  // namespace

// Fills the shared tables once; later calls return at once. FontCache_Create calls it before a
// glyph can be rendered.
void FontCache_BuildTables() {
    if (Tables.Built) return;
    for (int v = 0; v < 256; ++v) {
        Tables.BitCount[v] = uint8_t(__builtin_popcount(unsigned(v)));
        Tables.Level16Of255[v] = uint8_t(16 * v / 255);
        Tables.Level64Of255[v] = uint8_t(64 * v / 255);
    }
    for (int n = 0; n < 16; ++n) {
        // Skips level 1 so that 15 lands on 16. WriteSoftCell takes one off again, so a nibble
        // comes back as it was: 5 becomes 6 and is stored as 5.
        Tables.Nibble16[n] = uint8_t(n == 0 ? 0 : n + 1);
        Tables.Nibble64[n] = uint8_t(64 * n / 15);
    }
    Tables.Level64Alpha[0] = 0;
    for (int l = 1; l <= 64; ++l) Tables.Level64Alpha[l] = uint8_t(4 * l - 1);
    Tables.Built = 1;
}

// Doubles width and height in turn, width first, until there are enough cells. With a slot setting
// that number decides; otherwise the texture must cover 85 percent of the screen area and hold at
// least 10 cells. Cell 32 on a 640 x 480 screen needs 261120 pixels: 512 x 256 is too small, 512 x
// 512 is enough and gives 16 * 16 = 256 slots. If the limits are met first, the count can stay
// below what was asked, even at 0.
void FontCache_ChooseTextureSize(int cell, int slotSetting, int maxTexture, int edged, int screenWidth,
                                 int screenHeight, int* widthOut, int* heightOut, int* slotsOut) {
    const int limit = std::min(maxTexture, TEXTURE_SIZE_LIMIT);
    const int widthLimit = edged ? limit / 2 : limit;
    const int heightLimit = limit;
    int width = TEXTURE_START_SIZE, height = TEXTURE_START_SIZE;
    auto slotsOf = [&] { return cell > 0 ? (width / cell) * (height / cell) : 0; };
    int slots = slotsOf();
    const int64_t screenArea = int64_t(screenWidth) * screenHeight;
    while (slots < FONT_CACHE_MAX_SLOTS) {
        const bool grow = slotSetting > 0 ? slots < slotSetting
                                          : int64_t(width) * height * 100 < screenArea * 85 || slots < TEXTURE_MIN_SLOTS;
        if (!grow) break;
        if (width >= widthLimit) {
            if (height >= heightLimit) break;
            height *= 2;
        } else if (height < heightLimit && width > height) {
            height *= 2;
        } else {
            width *= 2;
        }
        slots = slotsOf();
    }
    *widthOut = width;
    *heightOut = height;
    *slotsOut = std::min(slots, FONT_CACHE_MAX_SLOTS);
}

// Without a setting the slot count is a fixed area divided by the cell's area: cell 32 gives
// 327680 / 1024 = 320. Cell 200 would give 8 and is raised to 20. An explicit setting skips that
// minimum, but both are capped at 2024, which leaves one of the 2025 records for the end marker
// set in FontCache_Reset.
int FontCache_SoftSlotCount(int cell, int slotSetting) {
    int slots = slotSetting;
    if (slots <= 0) slots = std::max(FONT_SOFT_CACHE_AREA / std::max(cell * cell, 1), FONT_SOFT_CACHE_MIN_SLOTS);
    return std::min(slots, FONT_CACHE_MAX_SLOTS);
}

namespace {

// The work buffer and the platform's cache surface, for either cache.
int FinishCreateCache(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font, void* asyncData) {
    const int cell = font->Metrics.CellSize;
    // FontCache_RenderGlyph writes one byte per reduced pixel here. Its box is clipped to the
    // cell, so (cell + 4) squared is always enough.
    font->WorkBufferBytes = size_t(cell + 4) * size_t(cell + 4);
    font->WorkBuffer = static_cast<uint8_t*>(Memory_Alloc(font->WorkBufferBytes, __FILE__, __LINE__));
    if (font->WorkBuffer == nullptr) {
        Log_AddTextUTF16(u"フォントの作業用バッファの作成に失敗しました\n");
        return -1;
    }
    if (FontPlatform_CreateCacheDIB(settings, font, asyncData) != 0) return -1;
    // The reset comes last because it needs SlotCount and CellsPerColumn, which the chosen cache
    // has set by now.
    return FontCache_Reset(font, asyncData);
}

}  // namespace

// Expects the glyph's own cell size and height in Metrics and overwrites them with the grown
// sizes, so a second run on the same metrics would add the edge again. A 24-pixel cell with edge 2
// becomes 28 and rounds up to 32. Returns -1 on failure, with what was allocated so far still held
// by the font record.
int FontCache_Create(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font, void* asyncData) {
    FontCache_BuildTables();
    FONT_METRICS& m = font->Metrics;
    int cell = m.CellSize, height = m.Height;
    if (Font_IsEdged(font->Type)) {
        cell += 2 * font->EdgeSize;
        height += 2 * font->EdgeSize;
    }
    cell = (cell + 7) / 8 * 8;
    height = (height + 1) / 2 * 2;
    // Cells are square, so a taller line sets the side. The side need not be a multiple of 8 after
    // this: height 34 over cell 32 gives 34.
    if (cell < height) cell = height;
    if (cell <= 0) cell = 8;
    m.CellSize = uint16_t(cell);
    m.Height = uint16_t(height);
    font->TextureCache = 0;
    font->Dirty = 0;
    std::memset(font->DirtyRect, 0, sizeof font->DirtyRect);
    // A device draws glyphs from a texture; when none can be made the font
    // keeps to the software cache. The device actually in use decides, not
    // the request: fonts made during start-up would otherwise take textures
    // on a software fallback, which the string drawing never reads.
    const int texture = GraphicsState.HardwareInUse ? FontCache_CreateTexture(settings, font) : 1;
    // A negative result is an error and ends the creation, 0 means the texture is in place, and a
    // positive one falls through to the software cache.
    if (texture < 0) return -1;
    if (texture == 0) return FinishCreateCache(settings, font, asyncData);
    const int type = font->Type;
    font->SoftCacheBits = type == TV_FONTTYPE_NORMAL ? 1 : 8;
    font->SlotCount = FontCache_SoftSlotCount(cell, settings != nullptr ? settings->SlotCount : 0);
    font->CacheWidth = cell;
    font->CacheHeight = cell * font->SlotCount;
    font->CellsPerColumn = font->SlotCount;
    // Rounds up to whole bytes: a 34-pixel cell at one bit a pixel takes 5 bytes a row.
    font->SoftCachePitch = (cell * font->SoftCacheBits + 7) / 8;
    const size_t cacheBytes = size_t(font->SoftCachePitch) * size_t(font->CacheHeight);
    font->SoftCache = static_cast<uint8_t*>(Memory_AllocZeroed(cacheBytes, __FILE__, __LINE__));
    if (font->SoftCache == nullptr) {
        Log_AddTextUTF16(u"フォントのキャッシュ用メモリの確保に失敗しました in FontCache_Create");
        return -1;
    }
    return FinishCreateCache(settings, font, asyncData);
}


// Forgets the cached glyphs and gives each slot its fixed cell, counted down the columns: with 10
// cells a column, slot 23 is column 2, row 3. Cell pixels stay as they are, since
// FontCache_RenderGlyph clears a cell before use. Image glyphs added by Font_AddCharImageCore are
// kept.
int FontCache_Reset(FONT_HANDLE* font, void* asyncData) {
    std::memset(font->CodeTable, 0, sizeof font->CodeTable);
    std::memset(font->Slots, 0, sizeof font->Slots);
    font->ListCount = 0;
    const int perColumn = std::max(font->CellsPerColumn, 1);
    for (int k = 0; k < font->SlotCount; ++k) {
        font->Slots[k].SlotIndex = k;
        font->Slots[k].CellX = k / perColumn;
        font->Slots[k].CellY = k % perColumn;
    }
    // Marks the end behind the last usable slot, so SlotCount must stay below
    // FONT_CACHE_SLOT_RECORDS.
    font->Slots[font->SlotCount].SlotIndex = -1;
    font->NextSlot = 0;
    return 0;
}

// Puts one glyph into the slot: unlink the old one, clear the cell, reduce and write the bitmap,
// register. Sizes, offsets and advance come in source pixels, so for an X4 kind they are four
// times the final ones. On -1 the slot is left free and unregistered, and the glyph it held before
// is gone.
int FontCache_RenderGlyph(FONT_HANDLE* font, FONT_GLYPH* slot, uint32_t code, uint32_t variation, int noImage,
                          int kind, const void* pixelData, int width, int height, int pitch, int offsetX,
                          int offsetY, int advance, int updateFlag) {
    FreeSlot(font, slot);
    slot->Code = code;
    slot->Variation = variation;
    FindKerning(font, slot);
    const int w = FontCache_ReductionOf(kind);
    const int e = Font_IsEdged(font->Type) ? font->EdgeSize : 0;
    const int cell = font->Metrics.CellSize;
    const auto* pixels = static_cast<const uint8_t*>(pixelData);
    if (font->TextureCache)
        FontCache_ClearTextureCell(font, slot, updateFlag);
    else
        std::memset(font->SoftCache + ptrdiff_t(slot->CellY) * cell * font->SoftCachePitch, 0,
                    size_t(cell) * size_t(font->SoftCachePitch));
    // A glyph without a picture, such as a space, is still registered with its advance, so the
    // next lookup finds it and doesn't ask the source again.
    if (noImage || pixels == nullptr || width <= 0 || height <= 0) {
        slot->OffsetX = slot->OffsetY = 0;
        slot->Width = slot->Height = 0;
        // Adding w / 4 before the floor rounds up from three quarters of a pixel: at w = 4 an
        // advance of 43 gives 11 and 42 gives 10. The edge widens the advance on both sides.
        slot->Advance = int16_t(FloorDiv(advance + w / 4, w) + 2 * e);
        Register(font, slot);
        return 0;
    }
    const bool antialiased = Font_IsAntialiased(font->Type);
    // Anti-aliased fonts take only graded kinds and the others only two-level ones; a mismatch is
    // refused because the cell format could not hold the levels properly.
    if (antialiased == IsTwoLevel(kind)) {
        slot->InUse = 0;
        return -1;
    }
    // The rows by which the glyph starts below a whole reduced pixel, made non-negative. For
    // offsetY = -3 and w = 4, r is 1 and OffsetY is -1, and -1 * 4 + 1 is -3 again. The box height
    // counts these rows too, or the glyph's last rows could be cut off.
    const int r = ((offsetY % w) + w) % w;
    int boxWidth = CeilDiv(width, w);
    int boxHeight = CeilDiv(height + r, w);
    slot->OffsetX = int16_t(FloorDiv(offsetX + w / 4, w));
    slot->OffsetY = int16_t(FloorDiv(offsetY, w));
    slot->Advance = int16_t(FloorDiv(advance + w / 4, w));
    // The box is clipped to what its cell can hold with the edge around it
    // (and, in a texture, the clear margin on its left and top).
    const int room = std::max(cell - 2 * e - (font->TextureCache ? 1 : 0), 0);
    boxWidth = std::min(boxWidth, room);
    boxHeight = std::min(boxHeight, room);
    if (font->TextureCache) {
        const FONT_GLYPH_PIXELS glyph = {kind, pixels, width, height, pitch, r, boxWidth, boxHeight};
        FontCache_WriteTextureGlyph(font, slot, glyph, updateFlag);
    } else {
        uint8_t* levels = font->WorkBuffer;
        for (int y = 0; y < boxHeight; ++y)
            for (int x = 0; x < boxWidth; ++x)
                levels[y * boxWidth + x] = uint8_t(ReducedLevel(kind, pixels, width, height, pitch, w, r, x, y));
        WriteSoftCell(font, slot, levels, boxWidth, boxHeight);
    }
    slot->Width = uint16_t(boxWidth + 2 * e);
    slot->Height = uint16_t(boxHeight + 2 * e);
    slot->Advance = int16_t(slot->Advance + 2 * e);
    Register(font, slot);
    return 0;
}

// Renders the codes into consecutive slots, starting at NextSlot and wrapping round, which is what
// overwrites the oldest glyph first. A batch larger than SlotCount would overwrite its own first
// glyphs. Returns the slot of the last code, or null if that one failed, even when earlier ones
// succeeded.
FONT_GLYPH* FontCache_AddGlyphs(int count, const uint32_t* codes, const uint32_t* variations, FONT_HANDLE* font,
                                int updateFlag) {
    if (font->TextureCache && !Graphics_Hw_IsDeviceReady()) return nullptr;
    if (!font->DataImage && FontPlatform_BeginGlyphDraw(font) != 0) return nullptr;
    FONT_GLYPH* last = nullptr;
    for (int i = 0; i < count; ++i) {
        FONT_GLYPH* slot = &font->Slots[font->NextSlot];
        const uint32_t variation = variations != nullptr ? variations[i] : 0;
        int result = -1;
        if (!font->DataImage) {
            result = FontPlatform_GetGlyph(font, slot, codes[i], variation, updateFlag);
        } else if (variation == 0) {
            const FONT_DATA_ENTRY* entry = nullptr;
            int kind = 0;
            const uint8_t* pixels = Font_DataImageGlyph(font, codes[i], &entry, &kind);
            if (pixels != nullptr)
                result = FontCache_RenderGlyph(font, slot, codes[i], 0, 0, kind, pixels, entry->Width, entry->Height,
                                               int(entry->Pitch), entry->OffsetX, entry->OffsetY, entry->Advance,
                                               updateFlag);
        }
        if (result != 0) {
            last = nullptr;
            continue;
        }
        last = slot;
        // Only a success moves on; after a failure the next glyph takes the same slot.
        font->NextSlot = (font->NextSlot + 1) % font->SlotCount;
    }
    // One upload after the loop serves the whole batch.
    FontCache_UploadTexture(font);
    if (!font->DataImage && FontPlatform_EndGlyphDraw(font) != 0) return nullptr;
    return last;
}

namespace {

FONT_GLYPH* FindImageGlyph(FONT_HANDLE* font, uint32_t code, uint32_t variation) {
    for (int i = 0; i < font->ImageGlyphCount; ++i) {
        FONT_GLYPH* glyph = &font->ImageGlyphs[i];
        if (glyph->Code == code && glyph->Variation == variation) return glyph;
    }
    return nullptr;
}

FONT_GLYPH* FindCached(FONT_HANDLE* font, uint32_t code, uint32_t variation) {
    if (code <= 0xFFFF && variation == 0) {
        const FONT_CODE_ENTRY& entry = font->CodeTable[code];
        return entry.Used ? entry.Glyph : nullptr;
    }
    for (int i = 0; i < font->ListCount; ++i)
        if (font->List[i]->Code == code && font->List[i]->Variation == variation) return font->List[i];
    return nullptr;
}

// One bit per code up to 0xFFFF, set while that code waits in the queue of
// FontCache_PrepareString. It spares a search of the queue for each character and must be all
// clear again between calls.
uint32_t QueuedBits[FONT_CODE_TABLE_ENTRIES / 32];

}  // namespace

// Image glyphs, when asked for, come before cached ones and so replace the font's own picture for
// a character. A miss is rendered at once, and null means that failed. A cached slot stays valid
// only until its cell is reused, so the pointer should not be kept across further additions.
FONT_GLYPH* FontCache_FindOrAdd(FONT_HANDLE* font, uint32_t code, uint32_t variation, FONT_HANDLE** fontUsed,
                                int* shiftX, int* shiftY, int checkImageGlyphs, int logFlag) {
    if (fontUsed != nullptr) *fontUsed = font;
    if (shiftX != nullptr) *shiftX = 0;
    if (shiftY != nullptr) *shiftY = 0;
    if (checkImageGlyphs) {
        if (FONT_GLYPH* glyph = FindImageGlyph(font, code, variation)) return glyph;
    }
    if (FONT_GLYPH* glyph = FindCached(font, code, variation)) return glyph;
    return FontCache_AddGlyphs(1, &code, &variation, font, 1);
}

// Splits the string into codes and variations and renders the missing glyphs in one batch. The
// output arrays need room for up to length entries, and a negative length means the string is
// measured. Returns -1 only when the queue can't be allocated; glyphs that fail to render are not
// reported.
int FontCache_PrepareString(FONT_HANDLE* font, const char16_t* string, int length, uint32_t* codes,
                            uint32_t* variations, int* countOut) {
    if (length < 0) length = WideString_Length(string);
    static uint32_t StaticQueue[2 * PREPARE_STATIC_UNITS];
    uint32_t* queue = StaticQueue;
    if (length > PREPARE_STATIC_UNITS) {
        queue = static_cast<uint32_t*>(Memory_Alloc(sizeof(uint32_t) * 2 * size_t(length), __FILE__, __LINE__));
        if (queue == nullptr) return -1;
    }
    // One block holds both queues, codes in the first half and variations in the second.
    uint32_t* queueVariations = queue + (queue == StaticQueue ? PREPARE_STATIC_UNITS : length);
    int queued = 0, count = 0, used = 0;
    CharCode_SetDefaultFormats();
    while (used < length) {
        int bytes = 0;
        const uint32_t code = Font_DecodeCodePoint(string + used, DefaultWideFormat, &bytes);
        // A character cut off by the end of the string is dropped; steps are in 16-bit units,
        // hence bytes / 2.
        if (used + bytes / 2 > length) break;
        used += bytes / 2;
        uint32_t variation = 0;
        if (used < length) {
            int nextBytes = 0;
            const uint32_t next = Font_DecodeCodePoint(string + used, DefaultWideFormat, &nextBytes);
            // A variation selector belongs to the character before it and isn't counted by itself:
            // in UTF-16, one unit followed by the pair for 0xE0100 uses three units and makes one
            // entry.
            if (next >= FONT_VARIATION_FIRST && next <= FONT_VARIATION_LAST && used + nextBytes / 2 <= length) {
                variation = next;
                used += nextBytes / 2;
            }
        }
        if (codes != nullptr) codes[count] = code;
        if (variations != nullptr) variations[count] = variation;
        ++count;
        // Line feeds count as characters but need no glyph. Queueing stops at SlotCount, since
        // more would overwrite glyphs of the same batch.
        if (code == 10 || FindImageGlyph(font, code, variation) != nullptr || queued >= font->SlotCount) continue;
        if (code <= 0xFFFF && variation == 0) {
            if (font->CodeTable[code].Used || (QueuedBits[code >> 5] >> (code & 31) & 1)) continue;
            QueuedBits[code >> 5] |= 1u << (code & 31);
        } else {
            if (FindCached(font, code, variation) != nullptr) continue;
            bool repeat = false;
            // Codes with a variation or above 0xFFFF have no bit in QueuedBits, so repeats are
            // found by searching the queue.
            for (int i = 0; i < queued && !repeat; ++i) repeat = queue[i] == code && queueVariations[i] == variation;
            if (repeat) continue;
        }
        queue[queued] = code;
        queueVariations[queued] = variation;
        ++queued;
    }
    // Clears just the words touched by this call and not the whole table. A bit left set would
    // keep that character from being queued in later strings.
    for (int i = 0; i < queued; ++i)
        if (queue[i] <= 0xFFFF) QueuedBits[queue[i] >> 5] &= ~(1u << (queue[i] & 31));
    if (queued > 0) FontCache_AddGlyphs(queued, queue, queueVariations, font, 1);
    if (queue != StaticQueue) Memory_Free(queue);
    if (countOut != nullptr) *countOut = count;
    return 0;
}

// Makes a graph stand for one character. Image glyphs sit in their own array, outside the slots,
// so cell reuse doesn't drop them. Adding the same character again replaces its entry, which still
// works when the 256 entries are full; a new one then returns -1.
int Font_AddCharImageCore(FONT_HANDLE* font, const char16_t* character, int graph, int offsetX, int offsetY,
                          int advance) {
    int bytes = 0;
    CharCode_SetDefaultFormats();
    const uint32_t code = Font_DecodeCodePoint(character, DefaultWideFormat, &bytes);
    FONT_GLYPH* glyph = FindImageGlyph(font, code, 0);
    if (glyph == nullptr) {
        if (font->ImageGlyphCount >= FONT_IMAGE_GLYPH_MAX) return -1;
        glyph = &font->ImageGlyphs[font->ImageGlyphCount++];
    }
    int width = 0, height = 0;
    // The size is read once, now; only the graph's handle is stored besides, in SlotIndex.
    Graphics_QueryGraphSize(graph, &width, &height);
    *glyph = FONT_GLYPH{};
    glyph->Code = code;
    glyph->InUse = 1;
    glyph->ImageGlyph = 1;
    glyph->OffsetX = int16_t(offsetX);
    glyph->OffsetY = int16_t(offsetY);
    glyph->Advance = int16_t(advance);
    glyph->Width = uint16_t(width);
    glyph->Height = uint16_t(height);
    glyph->SlotIndex = graph;
    return 0;
}

// The narrow form: reads one character in the font's own code format and passes it on in the
// default wide format.
int Font_AddCharImage(int handle, const char* character, int graph, int offsetX, int offsetY, int advance) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr || character == nullptr) return -1;
    char16_t wide[16] = {};
    const int format = Font_GetCharCodeFormat(handle);
    int bytes = 0;
    const uint32_t code = CharCode_GetCode(character, format, &bytes);
    // The limit leaves the last unit of the zeroed buffer as the terminator.
    CharCode_Put(code, DefaultWideFormat, wide, sizeof wide - 2);
    return Font_AddCharImageCore(font, wide, graph, offsetX, offsetY, advance);
}

}  // namespace Tovix
