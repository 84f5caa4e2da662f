// The game's message fonts and the cache of library font handles behind
// them, the icon list's storage, and the downloads as the frame loop and the
// reload reach them.
//
// Message text is drawn with four game fonts (slots 0-3; the text-input
// command uses a fifth). The drawer never creates a font itself: it asks
// CreateMessageFont for the combination it needs and reads the handle with
// MessageFontHandle.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TvHandle.h"

constexpr int32_t FONT_NAME_SLOTS = 5;
constexpr int32_t MESSAGE_FONT_SLOTS = 4;
constexpr int32_t FONT_CACHE_EDGE_WIDTHS = 10;
constexpr int32_t FONT_CACHE_ANTI_ALIAS_CHOICES = 2;
constexpr int32_t FONT_CACHE_LIST_COUNT = FONT_NAME_SLOTS * FONT_CACHE_EDGE_WIDTHS * FONT_CACHE_ANTI_ALIAS_CHOICES;
// Entries of every cache list after a clear.
constexpr int32_t FONT_CACHE_LIST_ENTRIES = 500;
// Sizes from here on name no font: no list grows that far.
constexpr int32_t FONT_CACHE_SIZE_LIMIT = 4096;
// Creations after which the next request clears the whole cache, so that
// no more fonts (each with its own glyph texture) live at once.
constexpr int32_t FONT_CREATIONS_BEFORE_CLEAR = 100;
// Glyph cells of the texture of every message font.
constexpr int32_t MESSAGE_FONT_GLYPH_CELLS = 170;
constexpr int32_t FONT_MAX_EDGE_WIDTH = FONT_CACHE_EDGE_WIDTHS - 1;
// Character set of the message fonts: UTF-8 strings.
constexpr int32_t FONT_CHARSET_UTF8 = 7;
constexpr int32_t ICON_NUMBER_LIMIT = 10000;

// The one record of the message-font cache, the game's font names and the
// icon list.
struct Game_TextResources {
    // One list per slot, edge width and anti-alias choice (FontCacheList),
    // indexed by font size: 0 not created since the last clear, a font
    // handle, or a negative value for a creation that failed (not retried
    // until the next clear).
    std::vector<int32_t> fontCache[FONT_CACHE_LIST_COUNT];
    // Library font types for the game's default anti-aliasing: edge width 0,
    // and edge widths 1-9.
    int32_t plainFontType = 0;
    int32_t edgeFontType = 0;
    int32_t fontsCreatedSinceClear = 0;
    int32_t fontCharSet[MESSAGE_FONT_SLOTS] = {};
    // 1 anti-aliased, 0 plain.
    int32_t antiAliasDefault = 0;
    // The installed font chosen for the game's language.
    std::string fallbackFontName;
    // Current names of slots 0-3.
    std::vector<std::string> fontNames;
    // The icon list: graph per icon number (0 none; as long as the highest
    // number loaded + 1) and the sizes (ICON_NUMBER_LIMIT entries each).
    std::vector<Tovix::HANDLE_ID> iconHandles;
    std::vector<int32_t> iconWidths;
    std::vector<int32_t> iconHeights;
};

extern Game_TextResources TextResources;
// 100, or 200 in font drawing mode 2 (plain fonts at double scale).
extern int32_t TextScalePercent;
inline constexpr int32_t TEXT_SCALE_NORMAL = 100;
inline constexpr int32_t TEXT_SCALE_DOUBLE = 200;
// The code page in which the drawer steps through characters; 65001 after
// the set-up, 0 before it.
extern int32_t TextCodePage;
inline constexpr int32_t UTF8_CODE_PAGE = 65001;

// The list number of a combination: (slot x 10 + edgeWidth) x 2 + antiAlias.
inline int32_t FontCacheList(int32_t slot, int32_t edgeWidth, int32_t antiAlias) {
    return (slot * FONT_CACHE_EDGE_WIDTHS + edgeWidth) * FONT_CACHE_ANTI_ALIAS_CHOICES + antiAlias;
}

// Sets the four slot names from the game's settings and the fallback name
// (the first installed font of the game language's candidates), the
// library's default font, the drawing-mode fields and the text code page,
// and clears the caches.
void SetUpFonts(Game_TextResources& resources);
// A save loaded into the running game: the fonts set up again, their caches
// emptied and the icon list read again.
void ResetFontsForLoadedSave(Game_TextResources& resources);
// The fallback font for a game language setting: the first installed name
// of its row, or the row's last name unchecked; `current` for settings
// whose row names none (8 and above).
std::string ChooseFallbackFont(int32_t gameLanguage, const std::string& current);
// Makes sure the font of the combination exists in the cache (slot 0-3,
// size 0 to FONT_CACHE_SIZE_LIMIT - 1, edge width 0-9; antiAlias 0 or 1,
// any other value takes the game's default). A font that cannot be made is
// tried again after a clear, then (after the error window) with the
// fallback name, which the slot keeps; a failure stays recorded until the
// next clear.
void CreateMessageFont(Game_TextResources& resources, int32_t slot, int32_t size, int32_t thickness,
                       int32_t edgeWidth, int32_t antiAlias);
// The cached handle of a combination after CreateMessageFont; 0 or less
// means no font. Arguments outside the cache read as no font.
int32_t MessageFontHandle(const Game_TextResources& resources, int32_t slot, int32_t size, int32_t edgeWidth,
                          int32_t antiAlias);
// Deletes every font handle of the library (the default font is made
// again) and empties the cache: every list holds FONT_CACHE_LIST_ENTRIES
// zeros.
void ClearFontCaches(Game_TextResources& resources);
// Requests a font name for a slot (0-4) as a save carries it: an installed
// name takes the slot, any other gives it back its game font (or the
// fallback); the request and its outcome go into the system state, and the
// cache is cleared. Slots outside 0-4 change nothing. True.
bool SetFontName(Game_TextResources& resources, int32_t slot, const std::string& name);
// The library's default font as the text-input line draws it: the font
// named for slot 4 when the game asked for one, else the fallback; the
// message font size on the screen's scale and the message thickness;
// anti-aliased unless the game draws its text plain.
void SetTextInputFont(const Game_TextResources& resources);
