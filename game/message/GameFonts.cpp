// The message-font cache and the game's font names. Least bodies: fonts are
// made by name in the slot's font with the default anti-aliasing; the
// fallback choice by language and the creation retries follow with the
// game-font work.
#include "message/GameFonts.h"

#include "TvFont.h"
#include "picture/GraphicsCalls.h"

Game_TextResources TextResources;
int32_t TextScalePercent = 100;
int32_t TextCodePage = 0;

namespace {

constexpr int32_t UTF8_CODE_PAGE = 65001;
constexpr int32_t TEXT_SCALE_NORMAL = 100;

bool InCache(int32_t slot, int32_t size, int32_t edgeWidth, int32_t antiAlias) {
    return slot >= 0 && slot < MESSAGE_FONT_SLOTS && size >= 0 && edgeWidth >= 0 && edgeWidth <= FONT_MAX_EDGE_WIDTH &&
           antiAlias >= 0 && antiAlias < FONT_CACHE_ANTI_ALIAS_CHOICES;
}

}  // namespace

void SetUpFonts(Game_TextResources& resources) {
    resources.fontNames.assign(MESSAGE_FONT_SLOTS, std::string());
    for (int32_t& charSet : resources.fontCharSet) charSet = FONT_CHARSET_UTF8;
    TextCodePage = UTF8_CODE_PAGE;
    TextScalePercent = TEXT_SCALE_NORMAL;
    resources.plainFontType = Tovix::TV_FONTTYPE_ANTIALIASING_8X8;
    resources.edgeFontType = Tovix::TV_FONTTYPE_ANTIALIASING_EDGE_8X8;
    resources.antiAliasDefault = 1;
    ClearFontCaches(resources);
}

void CreateMessageFont(Game_TextResources& resources, int32_t slot, int32_t size, int32_t thickness,
                       int32_t edgeWidth, int32_t antiAlias) {
    const int32_t half = antiAlias == 0 || antiAlias == 1 ? antiAlias : resources.antiAliasDefault;
    if (!InCache(slot, size, edgeWidth, half)) return;
    std::vector<int32_t>& list = resources.fontCache[FontCacheList(slot, edgeWidth, half)];
    if (int32_t(list.size()) <= size) list.resize(size_t(size) + 1, 0);
    if (list[size_t(size)] != 0) return;
    const int32_t plain = half == 1 ? Tovix::TV_FONTTYPE_ANTIALIASING_8X8 : Tovix::TV_FONTTYPE_NORMAL;
    const int32_t edged = half == 1 ? Tovix::TV_FONTTYPE_ANTIALIASING_EDGE_8X8 : Tovix::TV_FONTTYPE_EDGE;
    const std::string name = size_t(slot) < resources.fontNames.size() ? resources.fontNames[size_t(slot)] : "";
    const int32_t handle = GraphicsCalls.CreateFont(name.c_str(), size, thickness, edgeWidth == 0 ? plain : edged,
                                                    FONT_CHARSET_UTF8, edgeWidth, 0, -1);
    list[size_t(size)] = handle == 0 ? -1 : handle;
    resources.fontsCreatedSinceClear += 1;
}

int32_t MessageFontHandle(const Game_TextResources& resources, int32_t slot, int32_t size, int32_t edgeWidth,
                          int32_t antiAlias) {
    if (!InCache(slot, size, edgeWidth, antiAlias)) return 0;
    const std::vector<int32_t>& list = resources.fontCache[FontCacheList(slot, edgeWidth, antiAlias)];
    return size_t(size) < list.size() ? list[size_t(size)] : 0;
}

void ClearFontCaches(Game_TextResources& resources) {
    GraphicsCalls.ResetFonts();
    resources.fontsCreatedSinceClear = 0;
    for (std::vector<int32_t>& list : resources.fontCache) list.assign(FONT_CACHE_LIST_ENTRIES, 0);
}

bool SetFontName(Game_TextResources& resources, int32_t slot, const std::string& name) {
    if (slot >= 0 && slot < MESSAGE_FONT_SLOTS && size_t(slot) < resources.fontNames.size() && !name.empty()) {
        resources.fontNames[size_t(slot)] = name;
    }
    ClearFontCaches(resources);
    return true;
}

void PollDownload() {}
void AbortDownload() {}
