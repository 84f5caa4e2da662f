// Fonts made from a font data image ("FNTF"): pre-rendered glyphs with their
// metrics and kerning pairs. The image is untrusted: every count, offset and
// size is checked against the image and the decoded header block before it
// is used; a bad image is refused, a bad glyph is missing.
#include <cstring>

#include "TvArchive.h"
#include "TvASyncLoad.h"
#include "TvFontInternal.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

#include "TvFontBuiltIn.inc"

// All FNTF offsets count from the start of the image, and the decoded header block keeps the same
// numbering because its first 24 bytes are copied in front of the decoded ones.
constexpr size_t FNTF_FIXED_BYTES = 24;
constexpr size_t FNTF_NAME_OFFSET = 24;
constexpr size_t FNTF_METRICS_OFFSET = 280;
constexpr size_t FNTF_FORMAT_OFFSET = 344;
constexpr size_t FNTF_ENTRIES_OFFSET = 412;
// A version 0 header lacks the 44 bytes that start at offset 300. 300 + 44 = 344, so once the gap
// is opened the format byte lands on FNTF_FORMAT_OFFSET and the entries on FNTF_ENTRIES_OFFSET, as
// in version 1.
constexpr size_t FNTF_V0_SHIFT_OFFSET = 300;
constexpr size_t FNTF_V0_MISSING_BYTES = 44;
constexpr uint16_t FNTF_MAX_VERSION = 1;
// Limits that keep a hostile image from asking for absurd allocations.
constexpr uint64_t FNTF_MAX_HEADER_BYTES = 64u << 20;
constexpr uint64_t FNTF_MAX_GLYPH_BYTES = 16u << 20;
constexpr uint32_t FNTF_MAX_ENTRIES = 1u << 20;

// Copies the bytes instead of casting the pointer, so p may have any alignment.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Builds the value low byte first: the bytes 0x34, 0x12 give 0x1234.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct FNTF_FIXED {
    uint16_t Version;
    uint32_t PixelOffset;
    uint32_t DecodeBytes;
    uint32_t EntryCount;
    uint32_t HighCount;
};

// Reads the uncompressed start of the image and bounds each count before anything is computed from
// it. Later code relies on PixelOffset <= bytes, so that bytes - PixelOffset can't wrap; an offset
// equal to bytes passes and leaves an empty pixel area.
bool ReadFixed(const uint8_t* image, size_t bytes, FNTF_FIXED* fixed) {
    if (image == nullptr || bytes < FNTF_FIXED_BYTES + 9 || std::memcmp(image, "FNTF", 4) != 0) return false;
    fixed->Version = Read16(image + 4);
    fixed->PixelOffset = Read32(image + 8);
    fixed->DecodeBytes = Read32(image + 12);
    fixed->EntryCount = Read32(image + 16);
    fixed->HighCount = Read32(image + 20);
    return fixed->Version <= FNTF_MAX_VERSION && fixed->PixelOffset <= bytes && fixed->EntryCount <= FNTF_MAX_ENTRIES &&
           fixed->HighCount <= fixed->EntryCount && fixed->DecodeBytes <= FNTF_MAX_GLYPH_BYTES;
}

// Sizes of the one block a data-image font owns; false when they do not add
// up within the limits.
struct FNTF_LAYOUT {
    uint64_t DecodedBytes;  // as stored
    uint64_t HeaderBytes;   // with the first 24 bytes and a version 0 insert
    uint64_t TotalBytes;
};

// Calls the decoder without an output buffer to learn the header's decoded size, then derives the
// sizes from it in 64 bits. With no entries the header block must reach 412 bytes: a version 1
// image needs 388 decoded bytes (24 + 388), a version 0 image 344 (24 + 344 + 44).
bool MeasureLayout(const uint8_t* image, size_t bytes, const FNTF_FIXED& fixed, FNTF_LAYOUT* layout) {
    const int64_t decoded = Archive_LZDecode(image + FNTF_FIXED_BYTES, bytes - FNTF_FIXED_BYTES, nullptr, 0);
    if (decoded < 0 || uint64_t(decoded) > FNTF_MAX_HEADER_BYTES) return false;
    layout->DecodedBytes = uint64_t(decoded);
    layout->HeaderBytes = FNTF_FIXED_BYTES + layout->DecodedBytes + (fixed.Version == 0 ? FNTF_V0_MISSING_BYTES : 0);
    const uint64_t needed = FNTF_ENTRIES_OFFSET + uint64_t(fixed.EntryCount) * sizeof(FONT_DATA_ENTRY);
    if (layout->HeaderBytes < needed) return false;
    if (fixed.Version == 0 && FNTF_FIXED_BYTES + layout->DecodedBytes < FNTF_V0_SHIFT_OFFSET) return false;
    // In block order: image copy, header block, code table, high list, decode buffer. The spare 32
    // bytes cover the two roundings up to 8, which take at most 7 bytes each. A part added to the
    // block in Font_CreateFromDataImageCore must be added here too.
    layout->TotalBytes = uint64_t(bytes) + layout->HeaderBytes + uint64_t(FONT_CODE_TABLE_ENTRIES) * sizeof(void*) +
                         uint64_t(fixed.HighCount) * sizeof(void*) + fixed.DecodeBytes + 32;
    return true;
}

// Undoes a half-made font and returns -1 so that callers can return the result directly. A null
// message adds no log text. The handle itself stays; deleting it is left to the caller.
int FailImage(FONT_HANDLE* font, const char16_t* message) {
    if (message != nullptr) Log_AddTextUTF16(message);
    if (font != nullptr) {
        FontPlatform_Terminate(font);
        Font_ReleaseDataImage(font);
    }
    return -1;
}

// Unpacks in exactly the order in which Font_CreateFromDataImage packs; a change to one must be
// made in the other.
void Font_CreateFromDataImageAsyncStep(ASYNC_LOAD_DATA* data) {
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    FONT_CREATE_SETTINGS settings{};
    int bytes = 0;
    std::memcpy(&settings, ASyncLoad_UnpackStruct(buffer, &offset, &bytes), sizeof settings);
    const int handle = ASyncLoad_UnpackInt(buffer, &offset);
    const void* image = reinterpret_cast<const void*>(intptr_t(ASyncLoad_UnpackInt64(buffer, &offset)));
    const size_t size = size_t(ASyncLoad_UnpackInt64(buffer, &offset));
    const int edge = ASyncLoad_UnpackInt(buffer, &offset);
    Font_FinishQueuedCreate(handle, Font_CreateFromDataImageCore(&settings, handle, image, size, edge, data));
}

}  // namespace

const uint8_t* Font_BuiltInImage(size_t* bytes) {
    *bytes = sizeof FontBuiltInImage;
    return FontBuiltInImage;
}

const char* Font_BuiltInSheetText() { return FontBuiltInSheet; }

// The header, entries, tables and decode buffer all lie inside ImageCopy, so one free ends them
// all and the pointers into it are cleared. Kerning points into the block only for a data-image
// font; otherwise it is left alone.
void Font_ReleaseDataImage(FONT_HANDLE* font) {
    Memory_Free(font->ImageCopy);
    font->ImageCopy = nullptr;
    font->ImageHeader = nullptr;
    font->ImageEntries = nullptr;
    font->ImageCodeTable = nullptr;
    font->ImageHighEntries = nullptr;
    font->ImageDecodeBuffer = nullptr;
    if (font->DataImage) font->Kerning = nullptr;
}

int Font_CreateFromDataImage(const FONT_CREATE_SETTINGS* settings, const void* image, size_t bytes, int edgeSize,
                             int reuseHandle, int asyncFlag) {
    if (!Window_GetActiveFlag()) Window_WaitWhileInactive();
    const int handle = Handle_Add(HANDLE_TYPE_FONT, 0, reuseHandle);
    if (handle == -1) return -1;
    if (asyncFlag) {
        // Only the address of the image is packed, not its bytes, so the caller must keep the
        // image in memory until the queued step has run. The settings are packed by value.
        auto pack = [&](void* buffer, int* offset) {
            ASyncLoad_PackStruct(buffer, offset, settings, int(sizeof *settings));
            ASyncLoad_PackInt(buffer, offset, handle);
            ASyncLoad_PackInt64(buffer, offset, int64_t(intptr_t(image)));
            ASyncLoad_PackInt64(buffer, offset, int64_t(bytes));
            ASyncLoad_PackInt(buffer, offset, edgeSize);
        };
        // The first run, with no buffer, only adds up the size; the second writes the same fields
        // into the allocated data.
        int size = 0;
        pack(nullptr, &size);
        ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(size);
        if (data != nullptr) {
            int offset = 0;
            pack(ASyncLoad_GetDataBuffer(data), &offset);
            data->Callback = Font_CreateFromDataImageAsyncStep;
            // The handle goes back to the caller before the font is made; the queued step reports
            // the result through Font_FinishQueuedCreate.
            if (Handle_QueueASyncLoad(handle, data) == 0) return handle;
        }
        Handle_Delete(handle);
        return -1;
    }
    if (Font_CreateFromDataImageCore(settings, handle, image, bytes, edgeSize, nullptr) != 0) {
        Handle_Delete(handle);
        return -1;
    }
    return handle;
}

int Font_CreateFromDataImageCore(const FONT_CREATE_SETTINGS* settings, int handle, const void* imageData,
                                 size_t bytes, int edgeSize, void* asyncData) {
    auto* font = reinterpret_cast<FONT_HANDLE*>(Handle_GetInfo(handle));
    if (font == nullptr) return -1;
    if (edgeSize < 0) edgeSize = 0;
    const auto* image = static_cast<const uint8_t*>(imageData);
    FNTF_FIXED fixed{};
    if (!ReadFixed(image, bytes, &fixed)) return FailImage(font, u"フォントデータイメージが不正です\n");
    // Set before the first allocation, so that a later failure also clears a Kerning pointer into
    // the freed block.
    font->DataImage = 1;
    FNTF_LAYOUT layout{};
    if (!MeasureLayout(image, bytes, fixed, &layout)) return FailImage(font, u"フォントデータイメージが不正です\n");
    // The zero fill matters: a code table slot that no entry claims stays null, which
    // Font_DataImageGlyph takes as a missing glyph.
    uint8_t* block = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(layout.TotalBytes), __FILE__, __LINE__));
    if (block == nullptr) return FailImage(font, u"フォントデータイメージ用のメモリの確保に失敗しました\n");
    font->ImageCopy = block;
    font->ImageBytes = bytes;
    std::memcpy(block, image, bytes);
    // The header block starts aligned: its entries and pairs are read as records.
    uint8_t* header = block + ((bytes + 7) & ~size_t(7));
    std::memcpy(header, image, FNTF_FIXED_BYTES);
    // The decoder must yield the measured length again, or the offsets computed from it would not
    // hold.
    if (Archive_LZDecode(image + FNTF_FIXED_BYTES, bytes - FNTF_FIXED_BYTES, header + FNTF_FIXED_BYTES,
                         size_t(layout.DecodedBytes)) != int64_t(layout.DecodedBytes))
        return FailImage(font, u"フォントデータイメージが不正です\n");
    if (fixed.Version == 0) {
        // With 344 decoded bytes the tail is 24 + 344 - 300 = 68 bytes, moved from 300..367 to
        // 344..411. The ranges overlap, hence memmove; the opened gap is zeroed, so the fields a
        // version 0 image lacks read as 0.
        const size_t tail = size_t(FNTF_FIXED_BYTES + layout.DecodedBytes - FNTF_V0_SHIFT_OFFSET);
        std::memmove(header + FNTF_V0_SHIFT_OFFSET + FNTF_V0_MISSING_BYTES, header + FNTF_V0_SHIFT_OFFSET, tail);
        std::memset(header + FNTF_V0_SHIFT_OFFSET, 0, FNTF_V0_MISSING_BYTES);
    }
    font->ImageHeader = header;
    font->ImageHeaderBytes = size_t(layout.HeaderBytes);
    std::memcpy(&font->Metrics, header + FNTF_METRICS_OFFSET, sizeof font->Metrics);
    // The kerning pairs follow the last entry directly. Their count comes from the metrics just
    // copied, so it is checked here and not in MeasureLayout.
    const uint64_t pairsOffset = FNTF_ENTRIES_OFFSET + uint64_t(fixed.EntryCount) * sizeof(FONT_DATA_ENTRY);
    if (font->Metrics.KerningCount > 0 &&
        pairsOffset + uint64_t(font->Metrics.KerningCount) * sizeof(FONT_KERNING_PAIR) > layout.HeaderBytes)
        return FailImage(font, u"フォントデータイメージが不正です\n");
    font->ImageEntries = reinterpret_cast<const FONT_DATA_ENTRY*>(header + FNTF_ENTRIES_OFFSET);
    font->ImageEntryCount = fixed.EntryCount;
    font->Kerning = font->Metrics.KerningCount > 0
                        ? reinterpret_cast<FONT_KERNING_PAIR*>(header + size_t(pairsOffset))
                        : nullptr;
    font->ImagePixels = block + fixed.PixelOffset;
    font->ImagePixelBytes = bytes - fixed.PixelOffset;
    const uint8_t format = header[FNTF_FORMAT_OFFSET];
    // Format 1 gives the 4x4 type with 4 bits per pixel, format 2 the 8x8 type with 8. Format 0
    // and unknown formats give the normal type; their 0 bits stand for one bit per pixel.
    static const int TypeOfFormat[3] = {TV_FONTTYPE_NORMAL, TV_FONTTYPE_ANTIALIASING_4X4,
                                        TV_FONTTYPE_ANTIALIASING_8X8};
    static const int BitsOfFormat[3] = {0, 4, 8};
    font->Type = format < 3 ? TypeOfFormat[format] : TV_FONTTYPE_NORMAL;
    font->ImagePixelBits = format < 3 ? BitsOfFormat[format] : 0;
    if (edgeSize > 0) font->Type |= FONT_TYPE_EDGE_BIT;
    // The code table, the high list and the decompression buffer follow the
    // header block, pointer-aligned.
    uintptr_t next = (reinterpret_cast<uintptr_t>(header) + size_t(layout.HeaderBytes) + 7) & ~uintptr_t(7);
    font->ImageCodeTable = reinterpret_cast<const FONT_DATA_ENTRY**>(next);
    next += FONT_CODE_TABLE_ENTRIES * sizeof(void*);
    font->ImageHighEntries = reinterpret_cast<const FONT_DATA_ENTRY**>(next);
    next += fixed.HighCount * sizeof(void*);
    font->ImageDecodeBuffer = reinterpret_cast<uint8_t*>(next);
    font->ImageDecodeBytes = fixed.DecodeBytes;
    font->ImageHighCount = 0;
    // When a code occurs twice, the last entry wins in the code table, but the first wins in the
    // high list, which is searched from its start. High entries beyond HighCount are dropped, as
    // the list has no room for them.
    for (uint32_t i = 0; i < fixed.EntryCount; ++i) {
        const FONT_DATA_ENTRY* entry = &font->ImageEntries[i];
        if (entry->Code < FONT_CODE_TABLE_ENTRIES) {
            font->ImageCodeTable[entry->Code] = entry;
        } else if (font->ImageHighCount < fixed.HighCount) {
            font->ImageHighEntries[font->ImageHighCount++] = entry;
        }
    }
    font->EdgeSize = edgeSize;
    font->Spacing = 0;
    font->LinePitch = font->LinePitchSet = 0;
    font->OwnCharCodeFormat = -1;
    font->UserLostFlag = nullptr;
    std::memset(font->Name, 0, sizeof font->Name);
    // Stops one unit short of the array, so the zeroed last unit always ends the name.
    for (int i = 0; i < FONT_NAME_UNITS - 1; ++i) {
        const char16_t unit = char16_t(Read16(header + FNTF_NAME_OFFSET + 2 * i));
        if (unit == 0) break;
        font->Name[i] = unit;
    }
    Font_StoreNarrowName(font);
    // The type, metrics and edge size must be set by now, since the edge pattern and the cache are
    // built from them.
    if (Font_MakeEdgeCircle(font) != 0) return FailImage(font, nullptr);
    if (FontPlatform_Create(settings, font, 0) != 0 || FontCache_Create(settings, font, asyncData) != 0)
        return FailImage(font, nullptr);
    return 0;
}

// The glyph of a data-image font for a code point: its pixels (decoded when
// stored compressed) and the kind they are; null when the image has no
// usable glyph for it.
const uint8_t* Font_DataImageGlyph(FONT_HANDLE* font, uint32_t code, const FONT_DATA_ENTRY** entryOut, int* kind) {
    const FONT_DATA_ENTRY* entry = nullptr;
    if (code < FONT_CODE_TABLE_ENTRIES) {
        entry = font->ImageCodeTable[code];
    } else {
        // High codes have no direct table, so this is a linear search in image order.
        for (uint32_t i = 0; i < font->ImageHighCount && entry == nullptr; ++i)
            if (font->ImageHighEntries[i]->Code == code) entry = font->ImageHighEntries[i];
    }
    if (entry == nullptr) return nullptr;
    static const int KindOfBits[9] = {FONT_GLYPH_KIND_BIT1, 0, 0, 0, FONT_GLYPH_KIND_NIBBLE, 0, 0, 0,
                                      FONT_GLYPH_KIND_LEVEL255};
    const int bits = font->ImagePixelBits;
    *kind = KindOfBits[bits];
    // Each row must hold its pixels, and the rows must lie in the image or
    // decode to exactly their size.
    const uint64_t rowBits = uint64_t(entry->Width) * uint64_t(bits == 0 ? 1 : bits);
    // A row 10 pixels wide needs 40 bits at 4 bits per pixel, so a pitch of at least 5; at one bit
    // per pixel a pitch of 2 is enough.
    if (uint64_t(entry->Pitch) * 8 < rowBits) return nullptr;
    const uint64_t glyphBytes = uint64_t(entry->Pitch) * entry->Height;
    *entryOut = entry;
    // Compared before the subtraction below, which would wrap for an offset past the end.
    if (entry->PixelOffset > font->ImagePixelBytes) return nullptr;
    const uint8_t* source = font->ImagePixels + entry->PixelOffset;
    const size_t available = font->ImagePixelBytes - entry->PixelOffset;
    // An uncompressed glyph is returned in place, as a pointer into the font's image copy, valid
    // until Font_ReleaseDataImage.
    if (!entry->Compressed) return glyphBytes <= available ? source : nullptr;
    if (glyphBytes > font->ImageDecodeBytes) return nullptr;
    // Measures first, so that a stream of the wrong length is refused before anything is written
    // to the decode buffer.
    if (Archive_LZDecode(source, available, nullptr, 0) != int64_t(glyphBytes)) return nullptr;
    if (Archive_LZDecode(source, available, font->ImageDecodeBuffer, size_t(glyphBytes)) != int64_t(glyphBytes))
        return nullptr;
    // The font has one decode buffer: the next compressed glyph overwrites this one, so the caller
    // must use the pixels before asking again.
    return font->ImageDecodeBuffer;
}

}  // namespace Tovix
