// The icon list. Least body of the loader: no icon files are looked for yet.
#include "message/IconList.h"

#include "message/GameFonts.h"

void LoadIconList() {
    ClearFontCaches(TextResources);
    TextResources.iconHandles.clear();
    TextResources.iconWidths.assign(ICON_NUMBER_LIMIT, 0);
    TextResources.iconHeights.assign(ICON_NUMBER_LIMIT, 0);
}

bool FindIcon(const Game_TextResources& resources, int32_t number, Tovix::HANDLE_ID* graph, int32_t* width,
              int32_t* height) {
    if (number < 0 || number >= ICON_NUMBER_LIMIT || size_t(number) >= resources.iconHandles.size()) return false;
    if (resources.iconHandles[size_t(number)] <= 0) return false;
    *graph = resources.iconHandles[size_t(number)];
    *width = size_t(number) < resources.iconWidths.size() ? resources.iconWidths[size_t(number)] : 0;
    *height = size_t(number) < resources.iconHeights.size() ? resources.iconHeights[size_t(number)] : 0;
    return true;
}
