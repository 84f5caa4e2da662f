// What the font files share among themselves: the font system's process-wide
// state and the helpers one font file offers the others.
#pragma once
#include <cstdint>

#include "TvFont.h"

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

}  // namespace Tovix
