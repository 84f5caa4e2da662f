#include "picture/PictureList.h"

#include <utility>

#include "picture/GraphicsCalls.h"

Game_PictureList PictureList;

namespace {

// The slot number sample i stands for.
int32_t SampleIndex(int32_t count, int32_t sample) { return int32_t(int64_t(count) * (sample + 1) / 32); }

}  // namespace

void ResetPictureSlot(Game_PictureSlot& slot) {
    // Everything but the text drawer, the texts, the text queue, the piece
    // lists and the filter lists.
    Game_PictureSlot fresh;
    std::swap(fresh.textDrawer, slot.textDrawer);
    std::swap(fresh.pieceHandles, slot.pieceHandles);
    std::swap(fresh.previousPieceHandles, slot.previousPieceHandles);
    std::swap(fresh.loadedImageName, slot.loadedImageName);
    std::swap(fresh.sourceName, slot.sourceName);
    std::swap(fresh.delayedCommandTexts, slot.delayedCommandTexts);
    std::swap(fresh.filterList, slot.filterList);
    std::swap(fresh.unfilteredPieceHandles, slot.unfilteredPieceHandles);
    slot = std::move(fresh);
}

void InitPictureSlot(Game_PictureSlot& slot) {
    slot = Game_PictureSlot();
    InitNewPictureSlot(slot);
}

// The reset that follows the drawer keeps the drawer and the lists, all
// new, and puts every other member back to the value it already has.
void InitNewPictureSlot(Game_PictureSlot& slot) { InitTextDrawer(slot.textDrawer); }

void DestroyPictureSlot(Game_PictureSlot& slot) {
    // The filtered copy and its pieces are the slot's own (the plain image
    // is the cache's): a slot that goes takes them along, whatever its
    // state, an erased picture's or a failed show's included.
    ReleaseFilteredPictureImage(slot);
    DestroyTextDrawer(slot.textDrawer);
    slot = Game_PictureSlot();
}

void ClearPictureList(bool images) {
    for (Game_PictureSlot& slot : PictureList.slots) DestroyPictureSlot(slot);
    PictureList.slots.clear();
    PictureList.sampledCount = 0;
    for (int32_t& sample : PictureList.sampledIds) sample = 0;
    if (!images) return;
    Game_PictureImageCache& cache = PictureImageCache;
    for (size_t entry = 0; entry < cache.names.size(); ++entry) DeletePictureCacheGraphs(entry);
    const auto releaseCandidates = std::move(cache.releaseCandidates);
    const auto releasingPictures = std::move(cache.releasingPictures);
    cache = Game_PictureImageCache();
    cache.releaseCandidates = releaseCandidates;
    cache.releasingPictures = releasingPictures;
}

int32_t FindPictureIndex(int32_t id) {
    const Game_PictureList& list = PictureList;
    const int32_t count = int32_t(list.slots.size());
    int32_t index = 0;
    for (int32_t sample = 0; sample < PICTURE_SAMPLE_COUNT; ++sample) {
        if (list.sampledIds[sample] >= id) break;
        index = SampleIndex(list.sampledCount, sample);
    }
    // Samples may be stale (slots removed since the last rebuild): start no
    // further than a slot that is below the ID, so the result is always the
    // true lower bound.
    if (index > count) index = count;
    while (index > 0 && list.slots[size_t(index - 1)].pictureId >= id) --index;
    while (index < count && list.slots[size_t(index)].pictureId < id) ++index;
    return index;
}

void RebuildPictureSamples() { RebuildPictureSamples(PictureList); }

void RebuildPictureSamples(Game_PictureList& list) {
    list.sampledCount = int32_t(list.slots.size());
    if (list.sampledCount <= 0) return;
    for (int32_t sample = 0; sample < PICTURE_SAMPLE_COUNT; ++sample) {
        const int32_t index = SampleIndex(list.sampledCount, sample);
        // The last sample of a short list can point one past its end.
        list.sampledIds[sample] = index < list.sampledCount ? list.slots[size_t(index)].pictureId : INT32_MAX;
    }
}

bool ListedPictureProperty(int32_t picture, int32_t property, int32_t* value) {
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    const size_t at = size_t(FindPictureIndex(picture));
    if (at >= slots.size() || slots[at].pictureId != picture) return false;
    *value = GetPictureProperty(slots[at], property);
    return true;
}
