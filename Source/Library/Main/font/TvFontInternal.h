// What the font files share among themselves: the font system's process-wide
// state and the helpers one font file offers the others.
#pragma once
#include <cstdint>

#include "TvFont.h"
#include "TvWindow.h"

namespace Tovix {

struct FONT_DEFAULT_SETTINGS {
    char16_t Name[FONT_NAME_UNITS];
    int32_t Size, Thickness, Type, CharSet, EdgeSize, Italic, Spacing;
    int32_t CharSetChanged;
    int32_t GivenName, GivenSize, GivenThickness, GivenType, GivenCharSet, GivenEdgeSize, GivenItalic,
        GivenSpacing;
};

struct FONT_SYSTEM_STATE {
    int32_t Started;
    FONT_CREATE_SETTINGS CreateSettings;
    FONT_DEFAULT_SETTINGS Default;
    int DefaultHandle;  // 0 before the first creation, -1 when it failed
    int32_t BuiltInFont;
    uint8_t* SheetImage;  // the decoded built-in glyph sheet
    int64_t SheetBytes;
    int SheetGraphs[128];
    int32_t SheetGraphsMade;
    int32_t PlatformFontsDisabled;
    char16_t FullWidthSpace;
};
extern FONT_SYSTEM_STATE FontSystem;

void Font_RegisterHandleType();
// Ends a creation run on a loader thread: its result goes to the handle, which
// is deleted when the creation failed.
int Font_FinishQueuedCreate(int handle, int result);

// Conversion tables of the glyph cache, filled at the font system's start.
void FontCache_BuildTables();

inline bool Font_IsEdged(int type) { return (type & FONT_TYPE_EDGE_BIT) != 0; }
inline bool Font_IsAntialiased(int type) { return (type & FONT_TYPE_ANTIALIAS_BIT) != 0; }
// The plain counterpart of an anti-aliased type (edge kept).
inline int Font_PlainType(int type) { return Font_IsAntialiased(type) ? (type & FONT_TYPE_EDGE_BIT) : type; }

// How many times a glyph kind is rendered larger than drawn (1, 4, 8, 16).
int FontCache_ReductionOf(int kind);
// The set bits of the w-by-w block of reduced pixel (x, y) in a one-bit
// bitmap read from r rows above its first; rows outside it count nothing.
int FontCache_CountBlockBits(const uint8_t* pixels, int width, int height, int pitch, int w, int r, int x, int y);
// The edge pattern of a font as (dx, dy) offsets from its centre; the count.
int FontCache_EdgePattern(const FONT_HANDLE* font, int16_t* offsets, int capacity);

// A glyph bitmap as handed to the cache, with the box it is reduced to.
struct FONT_GLYPH_PIXELS {
    int Kind;
    const uint8_t* Pixels;
    int Width, Height, Pitch;
    int Rows;  // source rows above the first, aligning reduction blocks
    int BoxWidth, BoxHeight;
};

// The texture cache: chooses its size and makes the image and the graphs.
// 0 made; 1 no texture could be made (the font takes the software cache);
// -1 the image could not be allocated.
int FontCache_CreateTexture(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font);
// Writes a glyph into its cell of the texture image and marks the cell for
// the next upload when the update flag is set.
int FontCache_WriteTextureGlyph(FONT_HANDLE* font, const FONT_GLYPH* slot, const FONT_GLYPH_PIXELS& glyph,
                                int updateFlag);
void FontCache_ClearTextureCell(FONT_HANDLE* font, const FONT_GLYPH* slot, int updateFlag);

// One string drawn on the device: the request, its colours with the bright
// applied, and the state the drawing changes and puts back.
struct FONT_HW_DRAW {
    const FONT_DRAW_REQUEST* Request;
    FONT_HANDLE* Font;
    uint32_t Text, Edge;  // 0x00RRGGBB
    uint32_t KeptBright;
    int32_t KeptBlendGraph;
    double Half;  // half the top adjustment, taken off the start
    double Sin, Cos;
};
void FontHw_BeginString(FONT_HW_DRAW* draw, const FONT_DRAW_REQUEST* request);
// A glyph at pen position `pen` on the line `lineOffset` down (both in drawn
// pixels, scales applied).
void FontHw_DrawGlyph(const FONT_HW_DRAW& draw, const FONT_GLYPH* glyph, double pen, double lineOffset);
void FontHw_EndString(const FONT_HW_DRAW& draw);

// Builds the edge circle image for edge sizes above 4; 0 or -1.
int Font_MakeEdgeCircle(FONT_HANDLE* font);
// Fills the narrow copy of the face name, cut at a character boundary.
void Font_StoreNarrowName(FONT_HANDLE* font);
// Frees the data-image block of a font.
void Font_ReleaseDataImage(FONT_HANDLE* font);
// The pixels of a data-image font's glyph (decoded when stored compressed)
// with its entry and glyph kind; null when the image has no usable glyph.
const uint8_t* Font_DataImageGlyph(FONT_HANDLE* font, uint32_t code, const FONT_DATA_ENTRY** entry, int* kind);
// The built-in fallback data image.
const uint8_t* Font_BuiltInImage(size_t* bytes);
// The built-in glyph sheet as packed text.
const char* Font_BuiltInSheetText();

// Font work that needs the window waits while it is inactive.
inline void Font_WaitForWindow() {
    if (!Window_GetActiveFlag()) Window_WaitWhileInactive();
}

}  // namespace Tovix
