// Operations on the whole picture list: shows, effects and copies over an
// ID range, the per-frame update of every picture, drawing one ID band, and
// reloading every picture image after a graphics reset.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "interpreter/EventRunner.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "picture/GraphicsCalls.h"
#include "picture/MaskScreen.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"

namespace {

// Ranges this wide are reported (and still shown).
constexpr int64_t RANGE_WARNING_WIDTH = 10000;
// Above this many IDs a range is reported and not shown: each ID takes a
// slot, and a range over the whole ID space would exhaust memory.
constexpr int64_t RANGE_REFUSAL_COUNT = 100000;

constexpr int32_t EFFECT_COPY = 15;
constexpr int32_t EFFECT_MOVE_COPY = 16;
constexpr int32_t EFFECT_MASK_ON = 1001;
constexpr int32_t EFFECT_MASK_OFF = 1002;

constexpr int32_t BAND_BELOW_MAP = -2, BAND_UNDER_TILES = -1, BAND_MAIN = 0, BAND_TOP = 1;
constexpr int32_t BAND_SPLIT_LOW = -100000, BAND_SPLIT_HIGH = 100000;

Game_PictureOrigin CurrentOrigin() {
    return Game_PictureOrigin{ActiveMap.MapId, CurrentEventId, CurrentCommonId, CurrentLine};
}

// Reports a wide range; false when it is too wide to show at all.
bool CheckRangeWidth(int32_t from, int32_t to) {
    const int64_t width = std::llabs(int64_t(to) - from);
    if (width < RANGE_WARNING_WIDTH) return true;
    const std::string range = std::to_string(from) + " - " + std::to_string(to);
    ShowErrorWindow(LookupMessageText(u"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                    range.c_str(), DataHooks.EventLocation().c_str());
    return width < RANGE_REFUSAL_COUNT;
}

// Gives every ID from `from` to `last` (from <= last, a checked width) a
// place in the sorted list in one pass from the back: the slots keep their
// order, and an ID without a slot gets a blank one that holds only the ID.
// Inserting the IDs one by one would move every later slot each time, for
// every ID of the range. Marks the blank places of the range in `blank`
// and gives the place of `from`.
size_t OpenRange(int32_t from, int32_t last, std::vector<uint8_t>* blank) {
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    const size_t begin = size_t(FindPictureIndex(from));
    size_t end = begin;
    while (end < slots.size() && slots[end].pictureId <= last) ++end;
    const size_t count = size_t(int64_t(last) - from + 1);
    const size_t added = count - (end - begin);
    blank->assign(count, 0);
    if (added == 0) return begin;
    const size_t kept = slots.size();
    slots.resize(kept + added);
    std::move_backward(slots.begin() + std::ptrdiff_t(end), slots.begin() + std::ptrdiff_t(kept), slots.end());
    // The range's own slots, from its last: each moves up to its ID's
    // place, never over one not yet moved.
    size_t unplaced = end;
    for (size_t k = count; k-- > 0;) {
        Game_PictureSlot& place = slots[begin + k];
        const int32_t id = int32_t(from + int64_t(k));
        if (unplaced > begin && slots[unplaced - 1].pictureId == id) {
            if (--unplaced != begin + k) place = std::move(slots[unplaced]);
            continue;
        }
        place = Game_PictureSlot();
        place.pictureId = id;
        (*blank)[k] = 1;
    }
    return begin;
}

// Runs `show` on the slot of every ID from `from` to `to`, making the slots
// that are missing.
template <typename Show>
void ShowOverRange(int32_t from, int32_t to, Show show) {
    if (!CheckRangeWidth(from, to)) return;
    if (from <= to) {
        std::vector<uint8_t> blank;
        const size_t begin = OpenRange(from, to, &blank);
        std::vector<Game_PictureSlot>& slots = PictureList.slots;
        for (size_t k = 0; k < blank.size(); ++k) {
            const size_t at = begin + k;
            if (blank[k] != 0) {
                InitPictureSlot(slots[at]);
                slots[at].pictureId = int32_t(from + int64_t(k));
            }
            show(slots[at]);
            slots[at].shownAt = CurrentOrigin();
        }
    }
    RebuildPictureSamples();
}

bool InBand(int32_t id, int32_t band) {
    switch (band) {
    case BAND_BELOW_MAP: return id <= BAND_SPLIT_LOW;
    case BAND_UNDER_TILES: return id > BAND_SPLIT_LOW && id < 0;
    case BAND_MAIN: return id >= 0 && id < BAND_SPLIT_HIGH;
    case BAND_TOP: return id >= BAND_SPLIT_HIGH;
    default: return false;
    }
}

}  // namespace

void ShowPicturesFromFile(int32_t from, int32_t to, const std::string& name, const Game_PictureShowArgs& args) {
    ShowOverRange(from, to, [&](Game_PictureSlot& slot) { ShowPictureFromFile(slot, args, name); });
}

void ShowPicturesFourCorners(int32_t from, int32_t to, const std::string& name, const Game_PictureCornerArgs& args) {
    ShowOverRange(from, to, [&](Game_PictureSlot& slot) { ShowPictureFourCorners(slot, args, name); });
}

void ShowTextPictures(int32_t from, int32_t to, const std::string& text, const Game_PictureTextArgs& args) {
    ShowOverRange(from, to, [&](Game_PictureSlot& slot) { ShowTextPicture(slot, args, text); });
}

void RunPictureEffectRange(int32_t from, int32_t to, int32_t type, int32_t p1, int32_t p2, int32_t p3,
                           int32_t frames) {
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    switch (type) {
    case EFFECT_COPY:
    case EFFECT_MOVE_COPY:
        CopyPictureToRange(from, to, p1, type == EFFECT_MOVE_COPY);
        return;
    case EFFECT_MASK_ON:
    case EFFECT_MASK_OFF:
        for (Game_PictureSlot& slot : slots) {
            if (slot.pictureId >= from && slot.pictureId <= to) slot.maskMode = type == EFFECT_MASK_ON ? 1 : 0;
        }
        return;
    default:
        for (size_t at = size_t(FindPictureIndex(from)); at < slots.size() && slots[at].pictureId <= to; ++at) {
            ApplyPictureEffect(slots[at], type, p1, p2, p3, frames);
        }
        return;
    }
}

void CopyPictureToRange(int32_t from, int32_t to, int32_t source, bool move) {
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    const size_t sourceAt = size_t(FindPictureIndex(source));
    if (sourceAt >= slots.size() || slots[sourceAt].pictureId != source) return;
    if (!CheckRangeWidth(from, to)) return;
    // The copy shows the source's plain image: each destination filters an
    // image of its own, and the source's filtered copy may go with a move.
    Game_PictureSlot copy = slots[sourceAt];
    if (copy.filteredImageHandle != -1) {
        copy.imageHandle = copy.unfilteredImageHandle;
        copy.pieceHandles = copy.unfilteredPieceHandles;
        copy.filteredImageHandle = copy.unfilteredImageHandle = -1;
        copy.unfilteredPieceHandles.clear();
    }
    if (move) ErasePicture(slots[sourceAt], 0, 0, PICTURE_KEEP_COLOR);
    // |to - from| + 1 destinations, from `from` upwards.
    const int32_t last = int32_t(std::min<int64_t>(int64_t(from) + std::llabs(int64_t(to) - from), INT32_MAX));
    std::vector<uint8_t> blank;
    const size_t begin = OpenRange(from, last, &blank);
    for (size_t k = 0; k < blank.size(); ++k) {
        Game_PictureSlot& made = slots[begin + k];
        if (blank[k] == 0) {
            ErasePicture(made, 0, 0, PICTURE_KEEP_COLOR);
            if (!made.sourceName.empty()) HandInPictureImage(made.sourceName, -1);
            DestroyPictureSlot(made);
        }
        made = copy;
        made.pictureId = int32_t(from + int64_t(k));
        ReapplyPictureFilters(made);
        made.shownAt = CurrentOrigin();
    }
    DestroyPictureSlot(copy);
    RebuildPictureSamples();
}

void UpdateAllPictures() {
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    for (Game_PictureSlot& slot : slots) UpdatePicture(slot);
    // Erased pictures with nothing queued leave; order is kept.
    size_t kept = 0;
    for (size_t at = 0; at < slots.size(); ++at) {
        Game_PictureSlot& slot = slots[at];
        if (slot.isErased != 0 && slot.delayedCommandArgs.empty()) {
            // A picture erased at once hands its image in here.
            if (!slot.sourceName.empty()) HandInPictureImage(slot.sourceName, -1);
            DestroyPictureSlot(slot);
            continue;
        }
        if (kept != at) slots[kept] = std::move(slot);
        ++kept;
    }
    slots.resize(kept);
    RebuildPictureSamples();
    ReleaseUnusedPictureImages();
}

void DrawPictureBand(int32_t band) {
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    for (size_t at = 0; at < slots.size(); ++at) {
        if (InBand(slots[at].pictureId, band)) DrawPicture(slots[at], true);
    }
    if (MaskScreenState.maskingState == 1) GraphicsCalls.EnableMasking(0);
}

void ReloadAllPictureImages(int32_t mode) {
    // The screenshot captures first: the cache entries of their names take
    // the new graphs.
    Game_SystemState& state = SystemState;
    for (int32_t source = 0; source < SCREENSHOT_SOURCE_COUNT; ++source) {
        if (state.ScreenshotSoftImages[source] == -1) continue;
        if (state.ScreenshotGraphs[source] != -1) GraphicsCalls.DeleteGraph(state.ScreenshotGraphs[source]);
        state.ScreenshotGraphs[source] = GraphicsCalls.GraphFromSoftImage(state.ScreenshotSoftImages[source]);
    }
    ReloadPictureCacheImages(mode);
    for (Game_PictureSlot& slot : PictureList.slots) {
        if (slot.isMovie != 0 && slot.moviePosition >= 0) slot.movieStateRestorePending = 1;
        if (slot.isErased != 0) continue;
        const std::vector<std::vector<int32_t>> filters = slot.filterList;
        ReleaseFilteredPictureImage(slot);
        const bool screenshot = IsScreenshotName(slot.sourceName);
        const bool special = slot.sourceName.empty() || slot.sourceName[0] == '<';
        if ((mode == 1 && !special) || screenshot) {
            const int32_t splitX = slot.splitCountX, splitY = slot.splitCountY;
            if (slot.isWindowPicture != 0) {
                // A window picture keeps its size in the split counts.
                LoadPictureImage(slot, 3, 3, slot.sourceName);
                slot.splitCountX = splitX;
                slot.splitCountY = splitY;
            } else {
                LoadPictureImage(slot, splitX, splitY, slot.sourceName);
            }
        }
        slot.filterList = filters;
        ReapplyPictureFilters(slot);
    }
    if (MaskScreenState.maskingState == 1) RestoreMaskScreens();
}
