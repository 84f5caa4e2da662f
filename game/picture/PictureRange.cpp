// Operations on the whole picture list: shows, effects and copies over an
// ID range, the per-frame update of every picture, drawing one ID band, and
// reloading every picture image after a graphics reset.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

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

// Runs `show` on the slot of every ID from `from` to `to`, making the slots
// that are missing.
template <typename Show>
void ShowOverRange(int32_t from, int32_t to, Show show) {
    if (!CheckRangeWidth(from, to)) return;
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    const size_t start = size_t(FindPictureIndex(from));
    for (int64_t k = 0; from + k <= to; ++k) {
        const int32_t id = int32_t(from + k);
        const size_t at = start + size_t(k);
        if (at >= slots.size() || slots[at].pictureId != id) {
            Game_PictureSlot fresh;
            InitPictureSlot(fresh);
            fresh.pictureId = id;
            slots.insert(slots.begin() + std::ptrdiff_t(at), std::move(fresh));
        }
        show(slots[at]);
        slots[at].shownAt = CurrentOrigin();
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

// Gives the copy its filters again on an image of its own.
void ReapplyFilters(Game_PictureSlot& slot) {
    const std::vector<std::vector<int32_t>> filters = slot.filterList;
    for (const std::vector<int32_t>& entry : filters) ApplyPictureFilters(slot, entry);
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
    int64_t left = std::llabs(int64_t(to) - from) + 1;
    int64_t done = 0;
    size_t at = size_t(std::max(0, FindPictureIndex(from) - 1));
    while (left > 0 && at <= slots.size()) {
        const int32_t id = int32_t(from + done);
        if (at < slots.size() && slots[at].pictureId == id) {
            ErasePicture(slots[at], 0, 0, PICTURE_KEEP_COLOR);
            if (!slots[at].sourceName.empty()) HandInPictureImage(slots[at].sourceName, -1);
            DestroyPictureSlot(slots[at]);
            slots[at] = copy;
        } else if (at == slots.size() || slots[at].pictureId > to || slots[at].pictureId >= from) {
            slots.insert(slots.begin() + std::ptrdiff_t(at), copy);
        } else {
            ++at;
            continue;
        }
        Game_PictureSlot& made = slots[at];
        made.pictureId = id;
        ReapplyFilters(made);
        made.shownAt = CurrentOrigin();
        ++done;
        --left;
        ++at;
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
        ReapplyFilters(slot);
    }
    if (MaskScreenState.maskingState == 1) RestoreMaskScreens();
}
