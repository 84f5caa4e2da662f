// The font system's start and end, the default font (handle -2) that follows
// the default settings and falls back to the built-in font, and the
// re-creation of every font after the graphics device was rebuilt.
#include <cstring>

#include "TvArchive.h"
#include "TvChar.h"
#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// The sheet is a grid of 16 columns by 8 rows, 128 cells of 8 by 16 pixels, so 128 by 128 pixels
// in all. The cell count has to agree with the length of FontSystem.SheetGraphs, which is filled
// and walked as a whole.
constexpr int SHEET_CELLS = 128;
constexpr int SHEET_COLUMNS = 16;
constexpr int SHEET_ROWS = 8;
constexpr int SHEET_CELL_WIDTH = 8;
constexpr int SHEET_CELL_HEIGHT = 16;
constexpr int SHEET_ADVANCE = 8;

// The made flag alone is not enough: a graph can be deleted behind the font system's back, which
// leaves -1 in its entry or a handle that no longer resolves. One missing graph fails the whole
// set, and MakeSheetGraphs then builds all of it anew.
bool SheetGraphsExist() {
    if (!FontSystem.SheetGraphsMade) return false;
    for (int graph : FontSystem.SheetGraphs)
        if (graph <= 0 || Graphics_GetGraphEntry(graph, nullptr) == nullptr) return false;
    return true;
}

// Entries at 0 or -1 own no graph and are only reset, so this also works on a partly lost set or
// before the graphs were ever made.
void DeleteSheetGraphs() {
    for (int& graph : FontSystem.SheetGraphs) {
        if (graph > 0) Graphics_DeleteGraphHandle(graph);
        graph = 0;
    }
    FontSystem.SheetGraphsMade = 0;
}

// Decodes the packed glyph sheet once per run.
int DecodeSheet() {
    // The decoded image stays until FontSystem_Terminate, so graphs lost later are rebuilt without
    // unpacking the text again.
    if (FontSystem.SheetImage != nullptr) return 0;
    const char* text = Font_BuiltInSheetText();
    // With no destination the call only reports the binary size, which is needed to allocate the
    // buffer before the real conversion.
    const int64_t packedBytes = Archive_TextToBinary(text, nullptr);
    if (packedBytes <= 0) return -1;
    auto* packed = static_cast<uint8_t*>(Memory_Alloc(size_t(packedBytes) + 4, __FILE__, __LINE__));
    if (packed == nullptr) return -1;
    // The text decodes in place; it lives in read-only data, so decode a copy.
    const size_t textBytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(Memory_Alloc(textBytes, __FILE__, __LINE__));
    if (copy == nullptr) {
        Memory_Free(packed);
        return -1;
    }
    std::memcpy(copy, text, textBytes);
    Archive_TextToBinary(copy, copy);
    std::memcpy(packed, copy, size_t(packedBytes));
    Memory_Free(copy);
    // Again a sizing pass first. A size of 0 or less leaves SheetImage null, and the function then
    // ends with -1.
    const int64_t bytes = Archive_LZDecode(packed, size_t(packedBytes), nullptr, 0);
    if (bytes > 0) FontSystem.SheetImage = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(bytes), __FILE__, __LINE__));
    // The image is kept only if the second pass yields exactly the size the first one announced.
    // Otherwise it is dropped and the pointer reset, since a non-null SheetImage is what later
    // calls take as decoded.
    if (FontSystem.SheetImage != nullptr &&
        Archive_LZDecode(packed, size_t(packedBytes), FontSystem.SheetImage, size_t(bytes)) == bytes) {
        FontSystem.SheetBytes = bytes;
    } else {
        Memory_Free(FontSystem.SheetImage);
        FontSystem.SheetImage = nullptr;
    }
    Memory_Free(packed);
    return FontSystem.SheetImage != nullptr ? 0 : -1;
}

int MakeSheetGraphs() {
    if (SheetGraphsExist()) return 0;
    DeleteSheetGraphs();
    // The creation flag and the transparent colour are global graphics settings. They are saved
    // here and put back before the result is looked at, so the failure path restores them too.
    const int keep = Graphics_GetImageCreateFlagD();
    int r, g, b;
    Graphics_GetTransparentColour(&r, &g, &b);
    Graphics_SetTransparentColor(255, 0, 255);
    Graphics_SetImageCreateFlagD(0);
    const int result = Graphics_Image_CreateDivGraphsFromMemory(
        FontSystem.SheetImage, int(FontSystem.SheetBytes), SHEET_CELLS, SHEET_COLUMNS, SHEET_ROWS, SHEET_CELL_WIDTH,
        SHEET_CELL_HEIGHT, FontSystem.SheetGraphs, 1, 0, nullptr, 0);
    Graphics_SetTransparentColor(r, g, b);
    Graphics_SetImageCreateFlagD(keep);
    if (result < 0) {
        // Zeroed so that a later DeleteSheetGraphs finds no leftover values to delete.
        for (int& graph : FontSystem.SheetGraphs) graph = 0;
        return -1;
    }
    FontSystem.SheetGraphsMade = 1;
    // Each entry is the lost flag of its own graph: when the graph is deleted elsewhere the entry
    // turns to -1, which SheetGraphsExist notices.
    for (int& graph : FontSystem.SheetGraphs) Handle_SetLostFlagPointer(graph, &graph);
    return 0;
}

// Last resort when the default settings give no font: a font from the built-in data image, with
// the sheet's cells added as image glyphs. BuiltInFont is raised only once the glyphs are in
// place.
int BuildFallback() {
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    size_t bytes = 0;
    const uint8_t* image = Font_BuiltInImage(&bytes);
    const int handle = Font_CreateFromDataImage(&settings, image, bytes, 0, -1, System_GetUseASyncLoadFlag());
    FontSystem.DefaultHandle = handle;
    if (handle == -1) return -1;
    if (DecodeSheet() != 0 || MakeSheetGraphs() != 0) return -1;
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) return -1;
    for (int k = 0; k < SHEET_CELLS; ++k) {
        // The cell number is the character code: cell 65 supplies 'A', for example. Each glyph
        // gets the same advance of 8 pixels, the cell width.
        const char16_t character[2] = {char16_t(k), 0};
        Font_AddCharImageCore(font, character, FontSystem.SheetGraphs[k], 0, 0, SHEET_ADVANCE);
    }
    FontSystem.BuiltInFont = 1;
    Handle_SetLostFlagPointer(handle, &FontSystem.DefaultHandle);
    return 0;
}

// Compares the font with the settings after negative values are replaced by their defaults: a Size
// of -1 counts as 16, so a font of size 16 still fits. An empty name accepts whatever face the
// font has, and the edge size matters only for edged types. A pending character set change always
// forces a new font.
bool DefaultFontStillFits(const FONT_HANDLE* font) {
    const FONT_DEFAULT_SETTINGS& d = FontSystem.Default;
    const int type = d.Type < 0 ? TV_FONTTYPE_NORMAL : d.Type;
    const int size = d.Size < 0 ? 16 : d.Size;
    const int thickness = d.Thickness < 0 ? 6 : d.Thickness;
    const int edge = d.EdgeSize < 0 ? 1 : d.EdgeSize;
    if (d.Name[0] != 0 && std::memcmp(d.Name, font->Name, sizeof d.Name) != 0) return false;
    return type == font->Type && size == font->Metrics.Size && thickness == font->Metrics.Thickness &&
           !d.CharSetChanged && (!Font_IsEdged(type) || edge == font->EdgeSize) && (d.Italic != 0) == (font->Metrics.Italic != 0);
}

}  // namespace

// Makes DefaultHandle refer to a usable font, creating one only when needed. The order is: keep
// the present font, else create one from the settings, else build the fallback. Returns 0, or -1
// when the system is not started or the fallback fails as well.
int DefaultFont_Refresh() {
    FONT_DEFAULT_SETTINGS& d = FontSystem.Default;
    const int existing = FontSystem.DefaultHandle;
    if (existing > 0) {
        auto* font = reinterpret_cast<FONT_HANDLE*>(Handle_GetInfo(existing));
        if (font != nullptr) {
            // The fallback is judged by its sheet graphs alone, not by the settings: while they
            // exist it stays, even if the settings have changed since.
            if (FontSystem.BuiltInFont ? SheetGraphsExist() : DefaultFontStillFits(font)) return 0;
            Handle_Delete(existing);
        }
    }
    if (!FontSystem.Started) return -1;
    Font_WaitForWindow();
    const int type = d.Type < 0 ? TV_FONTTYPE_NORMAL : d.Type;
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    int handle = Handle_Add(HANDLE_TYPE_FONT, 0, -1);
    // Font_CreateCore fills a handle that already exists, so on failure the handle has to be
    // deleted here.
    if (handle != -1 && Font_CreateCore(&settings, handle, d.Name, d.Size, d.Thickness, type, d.CharSet,
                                        Font_IsEdged(type) ? d.EdgeSize : -1, d.Italic, nullptr) != 0) {
        Handle_Delete(handle);
        handle = -1;
    }
    FontSystem.DefaultHandle = handle;
    // Cleared whatever the outcome. Left set, it would make DefaultFontStillFits refuse the new
    // font and every refresh would create another.
    d.CharSetChanged = 0;
    if (handle != -1) {
        FontSystem.BuiltInFont = 0;
        Font_SetSpacing(d.Spacing, handle);
        Handle_SetLostFlagPointer(handle, &FontSystem.DefaultHandle);
        return 0;
    }
    return BuildFallback();
}

// The refresh result is not passed on; a caller sees a failure only as a handle of 0 or -1.
int Font_GetDefaultHandle() {
    DefaultFont_Refresh();
    return FontSystem.DefaultHandle;
}

int Font_IsDefaultFallback() { return FontSystem.BuiltInFont; }

int FontSystem_RegisterType() {
    if (FontSystem.Started) return -1;
    // Raised before the rest because the first font is created further down, and
    // DefaultFont_Refresh refuses to create one while this is 0.
    FontSystem.Started = 1;
    Font_RegisterHandleType();
    CharCode_SetDefaultFormats();
    FontSystem.FullWidthSpace = u'\u3000';
    FONT_DEFAULT_SETTINGS& d = FontSystem.Default;
    // A setting whose Given flag is up keeps its value; the others take their defaults. The flags
    // are then cleared, so they count for this start only.
    if (!d.GivenName) std::memset(d.Name, 0, sizeof d.Name);
    if (!d.GivenType) d.Type = TV_FONTTYPE_NORMAL;
    if (!d.GivenSize) d.Size = 16;
    if (!d.GivenThickness) d.Thickness = 6;
    if (!d.GivenCharSet) {
        d.CharSet = CharCode_GetCharSetIndex();
        d.CharSetChanged = 1;
    }
    if (!d.GivenEdgeSize) d.EdgeSize = 1;
    if (!d.GivenItalic) d.Italic = 0;
    if (!d.GivenSpacing) d.Spacing = 0;
    d.GivenName = d.GivenSize = d.GivenThickness = d.GivenType = d.GivenCharSet = d.GivenEdgeSize =
        d.GivenItalic = d.GivenSpacing = 0;
    FontCache_BuildTables();
    return FontSystem_InitializeCore(0);
}

int FontSystem_Initialize() { return FontSystem_InitializeCore(0); }

// Deletes every font and, unless endFlag is set, creates the default font again. The return value
// is 0 even when no default font could be made; DefaultHandle tells.
int FontSystem_InitializeCore(int endFlag) {
    Log_AddTextUTF16(u"フォントの初期化を行います\n");
    Log_IndentIn();
    char16_t name[FONT_NAME_UNITS] = {};
    int size = -1, thickness = -1, type = -1, charSet = 0, edge = -1, italic = 0;
    // The properties must be read before the fonts are deleted below. The built-in fallback does
    // not count, so that the settings get another try.
    const bool hadDefault = FontSystem.DefaultHandle > 0 && !FontSystem.BuiltInFont &&
                            Font_GetInfo(name, &size, &thickness, FontSystem.DefaultHandle, &type, &charSet, &edge,
                                         &italic) == 0;
    Handle_DeleteAllOfType(HANDLE_TYPE_FONT, nullptr);
    FontSystem.DefaultHandle = 0;
    if (!endFlag) {
        FONT_CREATE_SETTINGS settings;
        FontCreateParams_InitFromDefaults(&settings);
        const FONT_DEFAULT_SETTINGS& d = FontSystem.Default;
        int handle = -1;
        if (hadDefault) {
            handle = Font_Create(&settings, name, size, thickness, type, charSet, edge, italic, -1, 0);
        } else {
            handle = Font_Create(&settings, d.Name, d.Size, d.Thickness, d.Type, d.CharSet,
                                 Font_IsEdged(d.Type) ? d.EdgeSize : -1, d.Italic, -1, 0);
        }
        if (handle != -1) {
            FontSystem.DefaultHandle = handle;
            FontSystem.BuiltInFont = 0;
            FontSystem.Default.CharSetChanged = 0;
            Font_SetSpacing(d.Spacing, handle);
            Handle_SetLostFlagPointer(handle, &FontSystem.DefaultHandle);
        } else {
            // DefaultHandle is 0 here, so the refresh goes straight to creating from the settings
            // and, failing that, to the fallback.
            DefaultFont_Refresh();
        }
    }
    Log_IndentOut();
    Log_AddTextUTF16(u"フォントの初期化は正常に終了しました\n");
    return 0;
}

int FontSystem_Terminate() {
    if (!FontSystem.Started) return -1;
    // Fonts go first, while their handle type still exists and before the sheet graphs that the
    // fallback's glyphs are drawn from.
    FontSystem_InitializeCore(1);
    Handle_TerminateType(HANDLE_TYPE_FONT);
    Memory_Free(FontSystem.SheetImage);
    FontSystem.SheetImage = nullptr;
    FontSystem.SheetBytes = 0;
    DeleteSheetGraphs();
    FontSystem.DefaultHandle = 0;
    FontSystem.BuiltInFont = 0;
    FontSystem.Started = 0;
    return 0;
}

namespace {

// Rebuilds a font under its old handle number, so that handles held by callers stay valid. The
// record dies with Handle_Delete, so whatever is to survive is copied to locals first.
void RecreateOne(FONT_HANDLE* font) {
    const int handle = font->Header.Handle;
    const int edge = font->EdgeSize, spacing = font->Spacing;
    const int pitchSet = font->LinePitchSet, pitch = font->LinePitch, format = font->OwnCharCodeFormat;
    // Image glyphs are drawn from graphs of their own, which outlive the
    // cache: they are carried over so that the fallback font keeps its
    // characters.
    const int imageGlyphCount = font->ImageGlyphCount;
    FONT_GLYPH imageGlyphs[FONT_IMAGE_GLYPH_MAX];
    std::memcpy(imageGlyphs, font->ImageGlyphs, sizeof(FONT_GLYPH) * size_t(imageGlyphCount));
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    int result;
    if (font->DataImage) {
        const size_t bytes = font->ImageBytes;
        void* copy = Memory_Alloc(bytes, __FILE__, __LINE__);
        // Nothing has been deleted yet, so on this failure the old font simply stays as it was.
        if (copy == nullptr) {
            Log_AddTextUTF16(u"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました\n");
            return;
        }
        std::memcpy(copy, font->ImageCopy, bytes);
        Handle_Delete(handle);
        Font_WaitForWindow();
        // Only the very same number will do; under another one the callers' handles would not
        // reach the font.
        result = Handle_Add(HANDLE_TYPE_FONT, 0, handle) == handle
                     ? Font_CreateFromDataImageCore(&settings, handle, copy, bytes, edge, nullptr)
                     : -1;
        Memory_Free(copy);
    } else {
        char16_t name[FONT_NAME_UNITS];
        std::memcpy(name, font->Name, sizeof name);
        const int size = font->Metrics.Size, thickness = font->Metrics.Thickness, type = font->Type;
        const int charSet = font->Metrics.CharSet, italic = font->Metrics.Italic;
        Handle_Delete(handle);
        Font_WaitForWindow();
        result = Handle_Add(HANDLE_TYPE_FONT, 0, handle) == handle
                     ? Font_CreateCore(&settings, handle, name, size, thickness, type, charSet, edge, italic, nullptr)
                     : -1;
    }
    if (result != 0) {
        // Creation may have failed with the handle already added, or may have removed it itself,
        // hence the check. The font is then gone.
        if (Handle_GetInfo(handle) != nullptr) Handle_Delete(handle);
        return;
    }
    auto* made = reinterpret_cast<FONT_HANDLE*>(Handle_GetInfo(handle));
    made->Spacing = spacing;
    // Carried over only if it had been set; otherwise the new font keeps the pitch its creation
    // gave it.
    if (pitchSet) {
        made->LinePitch = pitch;
        made->LinePitchSet = 1;
    }
    made->OwnCharCodeFormat = format;
    made->ImageGlyphCount = imageGlyphCount;
    std::memcpy(made->ImageGlyphs, imageGlyphs, sizeof(FONT_GLYPH) * size_t(imageGlyphCount));
}

}  // namespace

int Font_RecreateAll() {
    if (!FontSystem.Started) return -1;
    HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_FONT];
    if (!table.Initialised) return 0;
    const int defaultHandle = FontSystem.DefaultHandle;
    for (int i = table.LowestIndex; i <= table.HighestIndex; ++i) {
        HANDLE_HEADER* header = table.Slots[i];
        if (header == nullptr) continue;
        RecreateOne(reinterpret_cast<FONT_HANDLE*>(header));
    }
    // The default handle's variable is the lost flag of its font: deleting
    // the font in the walk wrote -1 into it.
    if (defaultHandle > 0 && Handle_GetInfo(defaultHandle) != nullptr) {
        // Skipped when the default font could not be re-created: the variable keeps its -1 and the
        // next DefaultFont_Refresh makes a new font.
        FontSystem.DefaultHandle = defaultHandle;
        Handle_SetLostFlagPointer(defaultHandle, &FontSystem.DefaultHandle);
    }
    return 0;
}

}  // namespace Tovix
