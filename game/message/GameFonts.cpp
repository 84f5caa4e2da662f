// The message-font cache and the game's font names.
#include "message/GameFonts.h"

#include <algorithm>
#include <span>

#include "TvFont.h"
#include "common/GameGlobals.h"
#include "data/BasicInfo.h"
#include "data/GameFailureHooks.h"
#include "message/IconList.h"
#include "picture/GraphicsCalls.h"
#include "picture/SystemState.h"

// The functions below take the resources as a parameter, yet they also write TextScalePercent,
// SystemState and the graphics library's defaults, so a second object of this type would not be
// independent of this one.
Game_TextResources TextResources;
int32_t TextScalePercent = 100;
// Stays 0 until SetUpFonts has run.
int32_t TextCodePage = 0;

namespace {

constexpr int32_t DEFAULT_FONT_SIZE = 10;
constexpr int32_t DEFAULT_FONT_THICKNESS = 5;
// Game.dat: the font drawing mode (0 anti-aliased, 1 plain, 2 plain at
// double scale) and the first of the four game font names.
constexpr size_t BASIC_BYTE_FONT_DRAW_MODE = 14;
// Slot 0 takes text 3, slot 1 text 4, and so on up to slot 3 with text 6.
constexpr size_t BASIC_TEXT_FIRST_FONT_NAME = 3;
constexpr int32_t FONT_DRAW_ANTI_ALIASED = 0;
constexpr int32_t FONT_DRAW_PLAIN = 1;
constexpr int32_t FONT_DRAW_DOUBLE = 2;
// The slot after the four message fonts. Its name is kept in SystemState.FontNameExtra, not in
// fontNames.
constexpr int32_t INPUT_FONT_SLOT = 4;
constexpr int32_t LANGUAGE_ROWS = 100;
constexpr const char* FONT_NOT_MADE = "This font was not generable.";

// Fonts tried in order for a game language, and the one taken unchecked when
// none is installed.
struct FallbackRow {
    // Both ends are included. They are compared with the game language modulo 100.
    int32_t FirstRemainder, LastRemainder;
    std::span<const char* const> Candidates;
    const char* Unchecked;
};
constexpr const char* JAPANESE_FONTS[] = {"Meiryo"};
constexpr const char* KOREAN_FONTS[] = {"Malgun Gothic", "Batang", "Gulim"};
constexpr const char* TRADITIONAL_CHINESE_FONTS[] = {"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體"};
constexpr const char* SIMPLIFIED_CHINESE_FONTS[] = {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体",
                                                    "SimSun", "宋体", "SimSun-ExtB", "中易宋体"};
constexpr const char* ENGLISH_FONTS[] = {"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System"};
constexpr const char* GERMAN_FONTS[] = {"Segoe UI", "Times New Roman", "MS Serif"};
// The first row starts below zero because a remainder keeps the sign of a negative language.
// Remainders from 8 up match no row.
constexpr FallbackRow FALLBACK_ROWS[] = {
    {-LANGUAGE_ROWS, 1, JAPANESE_FONTS, "MS UI Gothic"},
    {2, 2, KOREAN_FONTS, "Malgun Gothic"},
    {3, 3, TRADITIONAL_CHINESE_FONTS, "Microsoft JhengHei"},
    {4, 4, SIMPLIFIED_CHINESE_FONTS, "Microsoft YaHei"},
    {5, 5, ENGLISH_FONTS, "Arial"},
    {6, 7, GERMAN_FONTS, "Arial"},
};

// Guards the array indexing of the cache: a request outside these ranges has no place in it and
// must not reach FontCacheList.
bool InCache(int32_t slot, int32_t size, int32_t edgeWidth, int32_t antiAlias) {
    return slot >= 0 && slot < MESSAGE_FONT_SLOTS && size >= 0 && size < FONT_CACHE_SIZE_LIMIT && edgeWidth >= 0 &&
           edgeWidth <= FONT_MAX_EDGE_WIDTH && antiAlias >= 0 && antiAlias < FONT_CACHE_ANTI_ALIAS_CHOICES;
}

bool FontInstalled(const char* name, int32_t charSet) { return GraphicsCalls.FontNameExists(name, charSet) > 0; }

std::string GameFontName(int32_t slot) {
    const size_t index = BASIC_TEXT_FIRST_FONT_NAME + size_t(slot);
    // An absent entry gives an empty name, which the callers replace by the fallback font.
    return index < BasicInfo.Texts.size() ? BasicInfo.Texts[index] : std::string();
}

int32_t BasicByte(size_t index, int32_t fallback) {
    return index < BasicInfo.Bytes.size() ? BasicInfo.Bytes[index] : fallback;
}

// The plain and the edged library type of a request, and the half of the
// cache it lives in.
struct FontTypes {
    // Half is the anti-aliasing index of the cache, 0 or 1 for an explicit request.
    int32_t Plain, Edged, Half;
};

FontTypes TypesFor(const Game_TextResources& resources, int32_t antiAlias) {
    if (antiAlias == 0) return {Tovix::TV_FONTTYPE_NORMAL, Tovix::TV_FONTTYPE_EDGE, 0};
    if (antiAlias == 1) return {Tovix::TV_FONTTYPE_ANTIALIASING_8X8, Tovix::TV_FONTTYPE_ANTIALIASING_EDGE_8X8, 1};
    // Any other value means the game's draw mode. It resolves to the half that mode set, so such a
    // request shares its cached font with the explicit one. MessageFontHandle does not resolve it
    // and uses the value it is given.
    return {resources.plainFontType, resources.edgeFontType, resources.antiAliasDefault};
}

void ApplyDrawMode(Game_TextResources& resources, int32_t mode) {
    // Reset first, so that leaving the double-scale mode brings the normal scale back. A mode
    // outside 0 to 2 leaves the font types as they were.
    TextScalePercent = TEXT_SCALE_NORMAL;
    if (mode == FONT_DRAW_ANTI_ALIASED) {
        resources.plainFontType = Tovix::TV_FONTTYPE_ANTIALIASING_8X8;
        resources.edgeFontType = Tovix::TV_FONTTYPE_ANTIALIASING_EDGE_8X8;
        resources.antiAliasDefault = 1;
    } else if (mode == FONT_DRAW_PLAIN || mode == FONT_DRAW_DOUBLE) {
        if (mode == FONT_DRAW_DOUBLE) TextScalePercent = TEXT_SCALE_DOUBLE;
        resources.plainFontType = Tovix::TV_FONTTYPE_NORMAL;
        resources.edgeFontType = Tovix::TV_FONTTYPE_EDGE;
        resources.antiAliasDefault = 0;
    }
}

std::vector<int32_t>& GrownList(Game_TextResources& resources, int32_t list, int32_t size) {
    std::vector<int32_t>& entries = resources.fontCache[list];
    // The list is indexed by font size, so size 40 needs 41 entries. New entries are 0, which
    // means not made yet.
    if (int32_t(entries.size()) <= size) entries.resize(size_t(size) + 1, 0);
    return entries;
}

int32_t MakeFont(const std::string& name, int32_t size, int32_t thickness, int32_t type, int32_t charSet,
                 int32_t edgeWidth) {
    return GraphicsCalls.CreateFont(name.c_str(), size, thickness, type, charSet, edgeWidth, 0, -1);
}

}  // namespace

std::string ChooseFallbackFont(int32_t gameLanguage, const std::string& current) {
    // Language 104 leaves 4 and takes the simplified Chinese row; -3 stays -3 and takes the
    // Japanese one.
    const int32_t remainder = gameLanguage % LANGUAGE_ROWS;
    for (const FallbackRow& row : FALLBACK_ROWS) {
        if (remainder < row.FirstRemainder || remainder > row.LastRemainder) continue;
        for (const char* name : row.Candidates) {
            if (FontInstalled(name, -1)) return name;
        }
        // Reached when no candidate is installed; this name is returned without a test, so a
        // caller cannot take it as proof that the font exists.
        return row.Unchecked;
    }
    return current;
}

void ResetFontsForLoadedSave(Game_TextResources& resources) {
    SetUpFonts(resources);
    ClearFontCaches(resources);
    LoadIconList();
}

// Brings back the game's own font names, so names that SetFontName put into fontNames are lost.
// The fallback has to be chosen before the empty slots are filled with it, and the caches are
// cleared after the names change because a cached handle is not tied to a name.
void SetUpFonts(Game_TextResources& resources) {
    resources.fontNames.assign(MESSAGE_FONT_SLOTS, std::string());
    for (int32_t slot = 0; slot < MESSAGE_FONT_SLOTS; ++slot) resources.fontNames[size_t(slot)] = GameFontName(slot);
    GraphicsCalls.SetDefaultFontSize(DEFAULT_FONT_SIZE);
    GraphicsCalls.SetDefaultFontThickness(DEFAULT_FONT_THICKNESS);
    // Without a language byte, 1 stands in and selects the Japanese row. The present fallback is
    // passed in and kept for a language that has no row.
    resources.fallbackFontName = ChooseFallbackFont(BasicByte(BASIC_BYTE_CODE_PAGE, 1), resources.fallbackFontName);
    TextCodePage = UTF8_CODE_PAGE;
    SystemState.FontNameExtra = resources.fallbackFontName;
    GraphicsCalls.SetDefaultFontName(resources.fallbackFontName.c_str(), FONT_CHARSET_UTF8);
    for (int32_t slot = 0; slot < MESSAGE_FONT_SLOTS; ++slot) {
        if (resources.fontNames[size_t(slot)].empty()) resources.fontNames[size_t(slot)] = resources.fallbackFontName;
        resources.fontCharSet[slot] = FONT_CHARSET_UTF8;
    }
    ClearFontCaches(resources);
    ApplyDrawMode(resources, BasicByte(BASIC_BYTE_FONT_DRAW_MODE, FONT_DRAW_ANTI_ALIASED));
}

// Makes sure the cache has an entry for the request; the handle itself is fetched with
// MessageFontHandle. It may clear the whole cache on the way, so handles taken before the call
// must be fetched again.
void CreateMessageFont(Game_TextResources& resources, int32_t slot, int32_t size, int32_t thickness,
                       int32_t edgeWidth, int32_t antiAlias) {
    const FontTypes types = TypesFor(resources, antiAlias);
    if (!InCache(slot, size, edgeWidth, types.Half)) return;
    // Done before the lookup, so that an entry found there has not just been freed.
    if (resources.fontsCreatedSinceClear > FONT_CREATIONS_BEFORE_CLEAR) ClearFontCaches(resources);
    const int32_t list = FontCacheList(slot, edgeWidth, types.Half);
    // A failed font is also non-zero, so it is not tried again until the next clear. The thickness
    // is not part of the key: the first one asked for holds until then.
    if (GrownList(resources, list, size)[size_t(size)] != 0) return;
    if (resources.fontNames.size() < size_t(MESSAGE_FONT_SLOTS)) resources.fontNames.resize(MESSAGE_FONT_SLOTS);
    // A reference, so that a fallback taken below stays in the slot and later sizes start from it.
    std::string& name = resources.fontNames[size_t(slot)];
    const int32_t type = edgeWidth == 0 ? types.Plain : types.Edged;
    const int32_t charSet = resources.fontCharSet[slot];
    // Set when a font is made rather than on every request: the draw pass
    // asks for its fonts character by character.
    GraphicsCalls.SetFontCreateOption(MESSAGE_FONT_GLYPH_CELLS);
    int32_t font = MakeFont(name, size, thickness, type, charSet, edgeWidth);
    if (font <= 0) {
        // A clear frees every font; the next attempt may then fit.
        ClearFontCaches(resources);
        font = MakeFont(name, size, thickness, type, charSet, edgeWidth);
    }
    if (font <= 0) {
        // Both attempts with the slot's own name have failed. The clear between them removed the
        // slot's other sizes too, so no handle made under the old name remains when the name
        // changes.
        ShowErrorWindow(name.c_str(), FONT_NOT_MADE, "");
        name = resources.fallbackFontName;
        font = MakeFont(name, size, thickness, type, charSet, edgeWidth);
    }
    // A failure stays recorded (negative, never 0) so that it is not tried
    // again every frame.
    GrownList(resources, list, size)[size_t(size)] = font == 0 ? -1 : font;
    // Failures count as well. If the cache was cleared above, the count restarts and becomes 1
    // here.
    resources.fontsCreatedSinceClear += 1;
}

// A pure lookup that makes nothing: 0 means not made yet or out of range, a negative value means
// that making it failed, and a positive one can be drawn with.
int32_t MessageFontHandle(const Game_TextResources& resources, int32_t slot, int32_t size, int32_t edgeWidth,
                          int32_t antiAlias) {
    if (!InCache(slot, size, edgeWidth, antiAlias)) return 0;
    const std::vector<int32_t>& list = resources.fontCache[FontCacheList(slot, edgeWidth, antiAlias)];
    return size_t(size) < list.size() ? list[size_t(size)] : 0;
}

void ClearFontCaches(Game_TextResources& resources) {
    GraphicsCalls.ResetFonts();
    resources.fontsCreatedSinceClear = 0;
    // Zeroes the handles that the reset has just freed, and cuts lists grown for large sizes back
    // to their usual length.
    for (std::vector<int32_t>& list : resources.fontCache) list.assign(FONT_CACHE_LIST_ENTRIES, 0);
}

// Returns true in all cases, also for a slot out of range, which is ignored. FontNames keeps the
// name as asked for, while the name really used goes to fontNames or FontNameExtra.
bool SetFontName(Game_TextResources& resources, int32_t slot, const std::string& name) {
    if (slot < 0 || slot >= FONT_NAME_SLOTS) return true;
    Game_SystemState& state = SystemState;
    if (state.FontNames.size() < size_t(FONT_NAME_SLOTS)) state.FontNames.resize(FONT_NAME_SLOTS);
    if (state.FontNameValues.size() < size_t(FONT_NAME_SLOTS)) state.FontNameValues.resize(FONT_NAME_SLOTS, 0);
    if (resources.fontNames.size() < size_t(MESSAGE_FONT_SLOTS)) resources.fontNames.resize(MESSAGE_FONT_SLOTS);
    state.FontNames[size_t(slot)] = name;
    const bool found = !name.empty() && FontInstalled(name.c_str(), FONT_CHARSET_UTF8);
    std::string taken = name;
    if (!found) {
        // The input slot has no font of its own in the game data, so it goes straight to the
        // fallback. For a message slot the game's own name is taken without checking that it is
        // installed.
        const std::string own = slot == INPUT_FONT_SLOT ? std::string() : GameFontName(slot);
        taken = own.empty() ? resources.fallbackFontName : own;
    }
    if (slot == INPUT_FONT_SLOT) state.FontNameExtra = taken;
    else resources.fontNames[size_t(slot)] = taken;
    // 0 for an empty name, 1 for one that is installed, -1 for a missing one. SetTextInputFont
    // treats both 1 and -1 as a request.
    state.FontNameValues[size_t(slot)] = name.empty() ? 0 : found ? 1 : -1;
    // The cache is keyed by slot, size, edge and anti-aliasing, not by name, so the old font would
    // otherwise go on being drawn.
    ClearFontCaches(resources);
    return true;
}

void SetTextInputFont(const Game_TextResources& resources) {
    const Game_SystemState& state = SystemState;
    // A name the game asked for in slot 4 (found or not: a missing one left
    // the fallback there); otherwise the language's fallback.
    const bool requested = state.FontNameValues.size() > size_t(INPUT_FONT_SLOT) &&
                           state.FontNameValues[size_t(INPUT_FONT_SLOT)] != 0;
    const std::string& name =
        requested && !state.FontNameExtra.empty() ? state.FontNameExtra : resources.fallbackFontName;
    GraphicsCalls.SetDefaultFontName(name.c_str(), FONT_CHARSET_UTF8);
    // Scaled with the window: size 20 at magnification 2 gives 40. A magnification below 1 counts
    // as 1, so the size does not drop to zero because of it.
    GraphicsCalls.SetDefaultFontSize(state.FontSize * std::max(ScreenMagnification, 1));
    GraphicsCalls.SetDefaultFontThickness(state.TextValue);
    // A missing draw mode byte counts as anti-aliased; modes 1 and 2 both give the plain type.
    const bool antiAliased = BasicByte(BASIC_BYTE_FONT_DRAW_MODE, FONT_DRAW_ANTI_ALIASED) == FONT_DRAW_ANTI_ALIASED;
    GraphicsCalls.SetDefaultFontType(antiAliased ? Tovix::TV_FONTTYPE_ANTIALIASING : Tovix::TV_FONTTYPE_NORMAL);
}
