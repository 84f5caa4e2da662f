// Fonts: font handles over a platform glyph source or a font data image
// ("FNTF"), the glyph cache every font keeps, string drawing and measuring,
// the default font (handle -2) and the font system's start and end with the
// graphics system.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "TvBaseImage.h"
#include "TvHandle.h"

namespace Tovix {

struct MEMIMG;

// The default font wherever a font handle is taken.
constexpr int FONT_DEFAULT_HANDLE = -2;
constexpr int FONT_MAX_HANDLES = 256;

// Font types: bit 0 edged, bit 1 anti-aliased, bits 4-5 the supersampling.
enum : int32_t {
    TV_FONTTYPE_NORMAL = 0,
    TV_FONTTYPE_EDGE = 1,
    TV_FONTTYPE_ANTIALIASING = 2,
    TV_FONTTYPE_ANTIALIASING_EDGE = 3,
    TV_FONTTYPE_ANTIALIASING_4X4 = 18,
    TV_FONTTYPE_ANTIALIASING_EDGE_4X4 = 19,
    TV_FONTTYPE_ANTIALIASING_8X8 = 34,
    TV_FONTTYPE_ANTIALIASING_EDGE_8X8 = 35,
    TV_FONTTYPE_ANTIALIASING_16X16 = 50,
    TV_FONTTYPE_ANTIALIASING_EDGE_16X16 = 51,
};
constexpr int32_t FONT_TYPE_EDGE_BIT = 1;
constexpr int32_t FONT_TYPE_ANTIALIAS_BIT = 2;
constexpr int32_t FONT_TYPE_QUALITY_MASK = 0x30;
constexpr int32_t FONT_TYPE_QUALITY_SHIFT = 4;

// Glyph image kinds handed to FontCache_RenderGlyph.
enum : int32_t {
    FONT_GLYPH_KIND_BIT1 = 0,     // one bit a pixel, most significant first
    FONT_GLYPH_KIND_BIT1_X4 = 1,  // the same at 4, 8, 16 times the size
    FONT_GLYPH_KIND_BIT1_X8 = 2,
    FONT_GLYPH_KIND_BIT1_X16 = 3,
    FONT_GLYPH_KIND_NIBBLE = 4,   // four bits a pixel, levels 0-15
    FONT_GLYPH_KIND_BYTE_SET = 5, // a byte a pixel, non-zero = set
    FONT_GLYPH_KIND_LEVEL16 = 6,  // a byte a pixel, levels 0-16
    FONT_GLYPH_KIND_LEVEL64 = 7,  // levels 0-64
    FONT_GLYPH_KIND_LEVEL255 = 8, // levels 0-255
};

constexpr int FONT_CACHE_SLOT_RECORDS = 2025;
constexpr int FONT_CACHE_MAX_SLOTS = 2024;
constexpr int FONT_CODE_TABLE_ENTRIES = 65536;
constexpr int FONT_LIST_MAX_GLYPHS = 1024;
constexpr int FONT_IMAGE_GLYPH_MAX = 256;
constexpr int FONT_NAME_UNITS = 256;
constexpr int FONT_NAME_BYTES = 256;
constexpr int FONT_ENUM_NAME_UNITS = 64;
constexpr int FONT_NAME_NARROW_BYTES = 64;
constexpr int FONT_SOFT_CACHE_AREA = 0x50000;
constexpr int FONT_SOFT_CACHE_MIN_SLOTS = 20;
constexpr uint32_t FONT_VARIATION_FIRST = 0xE0100;
constexpr uint32_t FONT_VARIATION_LAST = 0xE01EF;
constexpr uint16_t FONT_NO_CODE_PAGE = 0xFFFF;

struct FONT_KERNING_PAIR {
    uint32_t First;
    uint32_t Second;
    int32_t Amount;
    int32_t Reserved;
};
static_assert(sizeof(FONT_KERNING_PAIR) == 16, "kerning pairs are stored 16 bytes each");

struct FONT_CODE_ENTRY;

struct FONT_GLYPH {
    uint32_t Code;
    uint32_t Variation;
    uint8_t InUse;
    uint8_t ImageGlyph;
    int16_t OffsetX;
    int16_t OffsetY;
    int16_t Advance;
    uint16_t Width, Height;
    int32_t SlotIndex;  // the graph handle for an image glyph
    int32_t CellX, CellY;
    const FONT_KERNING_PAIR* Kerning;
    uint32_t KerningCount;
    FONT_CODE_ENTRY* CodeEntry;  // null for a listed glyph
};

struct FONT_CODE_ENTRY {
    int32_t Used;
    FONT_GLYPH* Glyph;
};

// The metrics block, laid out as a font data image stores it (64 bytes).
#pragma pack(push, 1)
struct FONT_METRICS {
    uint16_t Thickness;
    uint16_t Size;
    uint16_t Height;
    uint16_t TopAdjust;
    uint8_t Italic;
    uint8_t Reserved0;
    uint16_t CellSize;
    uint16_t CharSet;
    uint16_t CodePage;
    int16_t Ascent;
    uint16_t Reserved1;
    uint32_t KerningCount;
    uint8_t Reserved2[40];
};
#pragma pack(pop)
static_assert(sizeof(FONT_METRICS) == 64, "the metrics block is 64 bytes in a data image");

// One glyph entry of a font data image (32 bytes).
#pragma pack(push, 1)
struct FONT_DATA_ENTRY {
    uint32_t Code;
    uint8_t Compressed;
    uint8_t Reserved0;
    int16_t OffsetX;
    int16_t OffsetY;
    int16_t Advance;
    uint16_t Width;
    uint16_t Height;
    uint32_t PixelOffset;
    uint32_t Pitch;
    uint8_t Reserved1[8];
};
#pragma pack(pop)
static_assert(sizeof(FONT_DATA_ENTRY) == 32, "glyph entries are 32 bytes in a data image");

// The platform glyph source's part of a font record.
struct FONT_PLATFORM_DATA {
    int32_t NoOutlines;  // glyphs drawn as text into the cache surface
    void* CacheSurface;
    uint8_t* CachePixels;
    int32_t CachePitch;
    void* SystemFont;
    void* UnicodeRanges;
    uint8_t* GlyphBuffer;
    int32_t GlyphBufferBytes;
    int32_t FaceIndex;
};

struct FONT_HANDLE {
    HANDLE_HEADER Header;
    FONT_PLATFORM_DATA* Platform;
    int* UserLostFlag;
    int32_t DataImage;
    // Data-image fields (one allocation, owned by the font).
    uint8_t* ImageCopy;
    size_t ImageBytes;
    const uint8_t* ImageHeader;  // decoded header block with the first 24 bytes in front
    size_t ImageHeaderBytes;
    const FONT_DATA_ENTRY* ImageEntries;
    uint32_t ImageEntryCount;
    const uint8_t* ImagePixels;
    size_t ImagePixelBytes;
    int32_t ImagePixelBits;  // 0, 4 or 8 (0 = one bit)
    const FONT_DATA_ENTRY** ImageCodeTable;  // 65,536 entries
    const FONT_DATA_ENTRY** ImageHighEntries;
    uint32_t ImageHighCount;
    uint8_t* ImageDecodeBuffer;
    size_t ImageDecodeBytes;
    // Glyph cache.
    FONT_GLYPH Slots[FONT_CACHE_SLOT_RECORDS];
    FONT_CODE_ENTRY CodeTable[FONT_CODE_TABLE_ENTRIES];
    int32_t ListCount;
    FONT_GLYPH* List[FONT_LIST_MAX_GLYPHS];
    int32_t NextSlot;
    int32_t SlotCount;
    uint8_t* SoftCache;
    int32_t SoftCachePitch;
    int32_t SoftCacheBits;
    FONT_KERNING_PAIR* Kerning;
    int32_t ImageGlyphCount;
    FONT_GLYPH ImageGlyphs[FONT_IMAGE_GLYPH_MAX];
    char NameNarrow[FONT_NAME_BYTES];
    char16_t Name[FONT_NAME_UNITS];
    FONT_METRICS Metrics;
    int32_t OwnCharCodeFormat;
    int32_t Spacing;
    int32_t LinePitchSet;
    int32_t LinePitch;
    int32_t Type;
    int32_t EdgeSize;
    BASEIMAGE EdgeCircle;
    int32_t RangeCheck;
    int32_t CacheWidth, CacheHeight;
    int32_t CellsPerColumn;
    uint8_t* WorkBuffer;
    size_t WorkBufferBytes;
    int32_t CacheGraph;
    int32_t EdgeGraph;
    int TextureLost;
    BASEIMAGE CacheImage;
    int32_t CacheColorBits;
    int32_t TextureWidth, TextureHeight;
    float TextureWidthInv, TextureHeightInv;
    int32_t Dirty;
    int32_t DirtyRect[4];
    int32_t TextureCache;
    FONT_PLATFORM_DATA PlatformArea;
};

// The process-wide creation settings.
struct FONT_CREATE_SETTINGS {
    int32_t SlotCount;  // 0 = chosen from the cell size
};

// The name enumeration request handed to the platform.
struct FONT_ENUM_REQUEST {
    char16_t* Names;  // FONT_ENUM_NAME_UNITS each, or null
    int32_t Count;
    int32_t Max;  // 0 = no limit
    int32_t JapaneseOnly;
    int32_t Found;
    const char16_t* Filter;  // face name or null
};

// ---- Handles and creation ---------------------------------------------------

// 1 while a string's glyphs are being drawn on the device: a back end whose
// stages leave the vertex colour out for white draws must keep it for text.
int Font_IsDrawingString();

FONT_HANDLE* Font_GetRecord(int handle);
int Font_IsValidHandle(int handle);
int Font_CreateChar(const char* name, int size, int thickness, int type, int charSet, int edgeSize, int italic,
                    int reuseHandle);
int Font_Create(const FONT_CREATE_SETTINGS* settings, const char16_t* name, int size, int thickness, int type,
                int charSet, int edgeSize, int italic, int reuseHandle, int asyncFlag);
int Font_CreateCore(const FONT_CREATE_SETTINGS* settings, int handle, const char16_t* name, int size,
                    int thickness, int type, int charSet, int edgeSize, int italic, void* asyncData);
int Font_DeleteHandle(int handle);
int Font_GetSize(int handle);
int Font_GetSpacing(int handle);
int Font_GetInfo(char16_t* name, int* size, int* thickness, int handle, int* type, int* charSet, int* edgeSize,
                 int* italic);
int Font_UsesTextureCache(int handle);
int Font_GetCharCodeFormat(int handle);
int Font_SetSpacing(int spacing, int handle);
int Font_SetLineSpacing(int pitch, int handle);
int Font_SetCharCodeFormat(int format, int handle);
int Font_SetLostFlag(int handle, int* flag);
int Font_SetCreateOption(int slotCount);
int FontCreateParams_InitFromDefaults(FONT_CREATE_SETTINGS* settings);
// The type as the dump writes it ("Null" for none of the ten).
const char16_t* Font_TypeName(int type);

// ---- Default-font settings --------------------------------------------------

int Font_SetDefaultName(const char16_t* name, int charSet);
int Font_SetDefaultNameChar(const char* name, int charSet);
int Font_SetDefaultType(int type);
int Font_SetDefaultSize(int size);
int Font_SetDefaultThickness(int thickness);
int Font_SetDefaultSpacing(int spacing);
int Font_SetDefaultState(const char16_t* name, int size, int thickness, int type, int charSet, int edgeSize,
                         int italic);
int Font_GetDefaultHandle();
int DefaultFont_Refresh();

// ---- Font names -------------------------------------------------------------

int FontName_ExistsChar(const char* name, int charSet);
// The narrow form of FontName_EnumToBuffer: the face name and the names
// given back (FONT_NAME_NARROW_BYTES each) are in the default narrow format.
int FontName_Exists(char* names, int max, int japaneseOnly, int perCharSet, int charSet, const char* face,
                    int checkOnly);
int FontName_EnumToBuffer(char16_t* names, int max, int japaneseOnly, int perCharSet, int charSet,
                          const char16_t* face, int checkOnly);
int FontName_EnumForHandle(char16_t* names, int max, const char16_t* face, int charSet);

// ---- Data images and the font system ----------------------------------------

int Font_CreateFromDataImage(const FONT_CREATE_SETTINGS* settings, const void* image, size_t bytes, int edgeSize,
                             int reuseHandle, int asyncFlag);
int Font_CreateFromDataImageCore(const FONT_CREATE_SETTINGS* settings, int handle, const void* image, size_t bytes,
                                 int edgeSize, void* asyncData);
int FontSystem_RegisterType();
int FontSystem_Initialize();
int FontSystem_InitializeCore(int endFlag);
int FontSystem_Terminate();
// Makes every font again in place after the graphics device was rebuilt.
int Font_RecreateAll();
// Test switch: platform fonts fail to create, so the default font is the
// built-in fallback on every platform.
void Font_SetPlatformFontsDisabled(int disabled);
int Font_GetPlatformFontsDisabled();
int Font_IsDefaultFallback();

// ---- Glyph cache ------------------------------------------------------------

int FontCache_Create(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font, void* asyncData);
int FontCache_RefreshTexture(FONT_HANDLE* font, void* asyncData);
int FontCache_Reset(FONT_HANDLE* font, void* asyncData);
int FontCache_UploadTexture(FONT_HANDLE* font);
int FontCache_PrepareString(FONT_HANDLE* font, const char16_t* string, int length, uint32_t* codes,
                            uint32_t* variations, int* count);
FONT_GLYPH* FontCache_FindOrAdd(FONT_HANDLE* font, uint32_t code, uint32_t variation, FONT_HANDLE** fontUsed,
                                int* shiftX, int* shiftY, int checkImageGlyphs, int logFlag);
FONT_GLYPH* FontCache_AddGlyphs(int count, const uint32_t* codes, const uint32_t* variations, FONT_HANDLE* font,
                                int updateFlag);
int FontCache_RenderGlyph(FONT_HANDLE* font, FONT_GLYPH* slot, uint32_t code, uint32_t variation, int noImage,
                          int kind, const void* pixels, int width, int height, int pitch, int offsetX, int offsetY,
                          int advance, int updateFlag);
int Font_AddCharImage(int handle, const char* character, int graph, int offsetX, int offsetY, int advance);
int Font_AddCharImageCore(FONT_HANDLE* font, const char16_t* character, int graph, int offsetX, int offsetY,
                          int advance);
// The texture cache's size for a cell: grows from 8 x 8 (see the glyph cache).
void FontCache_ChooseTextureSize(int cell, int slotSetting, int maxTexture, int edged, int screenWidth,
                                 int screenHeight, int* width, int* height, int* slots);
int FontCache_SoftSlotCount(int cell, int slotSetting);

// ---- String drawing ---------------------------------------------------------

uint32_t Font_DecodeCodePoint(const char16_t* units, int format, int* bytesUsed);
int Font_DrawString(int x, int y, const char* string, unsigned color, int handle, unsigned edgeColor, int vertical);
int Font_DrawStringWide(int x, int y, const char16_t* string, int length, unsigned color, int handle,
                        unsigned edgeColor, int vertical);
int Font_DrawStringDefault(int x, int y, const char* string, unsigned color, unsigned edgeColor);
int Font_DrawFormattedString(int x, int y, unsigned color, const char* format, ...);
int Font_DrawStringScaled(float x, float y, double scaleX, double scaleY, const char* string, unsigned color,
                          int handle, unsigned edgeColor, int vertical);
int Font_DrawStringScaledCore(float x, float y, double scaleX, double scaleY, const char16_t* string, int length,
                              unsigned color, int handle, unsigned edgeColor, int vertical);
int Font_DrawStringScaledN(int x, int y, double scaleX, double scaleY, const char16_t* string, int length,
                           unsigned color, int handle, unsigned edgeColor, int vertical);
int Font_DrawStringRotated(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                           double angle, unsigned color, int handle, unsigned edgeColor, int vertical,
                           const char* string);
int Font_DrawStringRotatedCore(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                               double angle, unsigned color, int handle, unsigned edgeColor, int vertical,
                               const char16_t* string, int length);
int Font_GetStringWidth(const char* string, int count, int handle, int vertical);
int Font_GetStringWidthDefault(const char* string, int count, int vertical);
int Font_GetStringWidthWide(const char16_t* string, int reserved, int length, int handle, int vertical);
int Font_GetStringWidthScaled(double scaleX, const char16_t* string, int reserved, int length, int handle,
                              int vertical);
// Measures a string: width and height (height, width for vertical text) and
// the line count; returns the width or -1 for a bad handle.
int Font_GetStringSizeWide(const char16_t* string, int length, int handle, int vertical, int* width, int* height,
                           int* lines);

struct FONT_DRAW_REQUEST {
    int32_t Draw;  // 1 draw, 0 measure only
    int32_t X, Y;
    float XF, YF;
    int32_t IntegerPosition;
    int32_t Scaled;
    double ScaleX, ScaleY;
    int32_t Rotated;
    double CenterX, CenterY;
    double Angle;
    const char16_t* String;
    unsigned Color;
    MEMIMG* Destination;
    int32_t Clip[4];
    int32_t Transparency;
    FONT_HANDLE* Font;
    unsigned EdgeColor;
    int32_t Length;
    int32_t Vertical;
    int32_t* SizeOut;
    int32_t* LineCountOut;
    int32_t Part;  // 0 both, 1 body only, 2 edge only
    // 1: the glyphs' pixels are blended onto the destination as the
    // anti-aliased work image's would be (horizontal, 32-bit, no image glyphs).
    int32_t BlendOnto;
};
int Font_DrawStringCore(const FONT_DRAW_REQUEST* request);

// The hardware halves: glyphs from the font's cache texture through the
// graphics front end. The scaled half takes float positions unless the
// integer flag is set.
int Font_DrawString_HW(int x, int y, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                       unsigned edgeColor, int vertical);
int Font_DrawStringScaled_HW(float x, float y, int integerPosition, double scaleX, double scaleY,
                             const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                             unsigned edgeColor, int vertical);
int Font_DrawStringRotated_HW(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                              double angle, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                              unsigned edgeColor, int vertical);

int Font_DrawString_Soft(int x, int y, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                         unsigned edgeColor, int vertical);
int Font_DrawStringScaled_Soft(int x, int y, double scaleX, double scaleY, const char16_t* string, int length,
                               unsigned color, FONT_HANDLE* font, unsigned edgeColor, int vertical);
int Font_DrawStringRotated_Soft(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                                double angle, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                                unsigned edgeColor, int vertical);

}  // namespace Tovix
