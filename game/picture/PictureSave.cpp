// Pictures in save files: one record per live picture, after a 16-bit count,
// each the table of its saved fields. Numbers kept as doubles are stored as
// int32 (saturated); blocks brought in by later save formats are read only
// from those formats.
#include <algorithm>

#include "data/SaveFields.h"
#include "message/TextDrawer.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"

namespace {

// The values a filter entry carries: type and four parameters.
constexpr int32_t FILTER_ENTRY_VALUES = 5;
constexpr int32_t PICTURE_COUNT_BYTES = 2;

// The image (or the text's size) of a read picture, loaded again when the
// list's reader asks for it.
void ReloadReadPicture(Game_PictureSlot& s, bool reload) {
    if (!reload) return;
    if (s.isTextPicture == 1) {
        s.isHidden = 0;
        MeasureTextPicture(s);
        return;
    }
    if (s.sourceName.empty()) return;
    if (s.isWindowPicture == 0) {
        LoadPictureImage(s, s.splitCountX, s.splitCountY, s.sourceName);
        if (s.imageHandle == 0) return;
        s.isHidden = 0;
        int32_t width = 0, height = 0;
        GraphicsCalls.QueryGraphSize(s.imageHandle, &width, &height);
        s.previousPieceWidth = width / std::max(1, s.splitCountX);
        s.previousPieceHeight = height / std::max(1, s.splitCountY);
        return;
    }
    if (s.sourceName[0] == '<') {
        s.isHidden = 0;
        return;
    }
    const int32_t width = s.splitCountX, height = s.splitCountY;
    LoadPictureImage(s, 3, 3, s.sourceName);
    if (s.imageHandle != 0) s.isHidden = 0;
    s.splitCountX = width;
    s.splitCountY = height;
}

// Filter entries: each a count and its values (missing values read 0).
bool ReadFilterList(Game_SaveBuffer& save, Game_PictureSlot& s, bool reload) {
    const int32_t count = save.ReadInt32();
    if (save.Overrun || !save.CanHold(count, 4)) return false;
    std::vector<std::vector<int32_t>> filters;
    for (int32_t entry = 0; entry < count; ++entry) {
        const int32_t values = save.ReadInt32();
        if (save.Overrun || !save.CanHold(values, 4)) return false;
        std::vector<int32_t> filter(size_t(std::max(values, FILTER_ENTRY_VALUES)), 0);
        if (!save.ReadInt32Run(filter.data(), values)) return false;
        filters.push_back(std::move(filter));
    }
    // A picture whose image was loaded again shows its filters on a copy of
    // its own, as it did when it was saved.
    s.filterList = std::move(filters);
    if (reload) ReapplyPictureFilters(s);
    return true;
}

void WriteFilterList(Game_SaveBuffer& save, const Game_PictureSlot& s) {
    save.WriteInt32(int32_t(s.filterList.size()));
    for (const std::vector<int32_t>& filter : s.filterList) save.WriteInt32List(filter);
}

void DescribeFilterList(Game_SaveTextIo& io, Game_PictureSlot& s) {
    DescribeSaveList(io, "filterList", s.filterList, size_t(INT32_MAX),
                     [&](std::vector<int32_t>& filter) { DescribeSaveNumbers(io, "filter", filter); });
}

// A text picture stores its text, any other its file or shape name.
bool ReadPictureText(Game_SaveBuffer& save, Game_PictureSlot& s, bool) {
    std::string text;
    const uint8_t flags = s.isTextPicture == 1 ? SAVE_FIELD_UPGRADE_CODES : 0;
    ReadSaveValues(save, Game_SaveEncoding::ShortText, 1, flags, &text);
    if (save.Overrun) return false;
    if (s.isTextPicture == 1) {
        s.textDrawer.sourceText = text;
    } else {
        s.sourceName = text;
        s.loadedImageName = text;
    }
    return true;
}

void WritePictureText(Game_SaveBuffer& save, const Game_PictureSlot& s) {
    save.WriteShortText(s.isTextPicture == 1 ? s.textDrawer.sourceText : s.sourceName);
}

// The text a text picture shows, else the file or shape name (the image
// loaded under it is the same name).
void DescribePictureText(Game_SaveTextIo& io, Game_PictureSlot& s) {
    if (s.isTextPicture == 1) {
        io.Text("text", s.textDrawer.sourceText);
        return;
    }
    io.Text("text", s.sourceName);
    s.loadedImageName = s.sourceName;
}

// The movie state read is applied again by the movie code.
void RestoreMovieState(Game_PictureSlot& s, bool) { s.movieStateRestorePending = 1; }

void ApplyCut(Game_PictureSlot& s, bool) {
    if (s.cutActive == 0) return;
    s.pieceWidth = s.previousPieceWidth = std::min(s.cutWidth, s.pieceWidth);
    s.pieceHeight = s.previousPieceHeight = std::min(s.cutHeight, s.pieceHeight);
}

// A screenshot cannot be taken again from a save: it comes back erased. A
// picture read into a saved game (not the running one) holds no image, and
// hands nothing in to the running game's image cache.
void FinishReadPicture(Game_PictureSlot& s, bool reload) {
    s.anchorFrom = s.anchor;
    if ((s.isTextPicture == 0 && s.sourceName.empty()) || s.screenshotSource >= 1) {
        if (reload) {
            FinishPictureErase(s);
        } else {
            s.isErased = 1;
            s.isHidden = 1;
        }
    }
}

using P = Game_PictureSlot;
using E = Game_PictureEffects;
using O = Game_PictureOrigin;

template <auto Member>
constexpr Game_SaveField<P> Effect(const char* name, int16_t from) {
    return SaveField<&P::effects, Member>(name, from);
}

// Blocks after the colours carry the format that brought them in.
constexpr Game_SaveField<P> PICTURE_FIELDS[] = {
    SaveField<&P::pictureId>("pictureId"),
    SaveField<&P::eraseWhenDone>("eraseWhenDone"),
    SaveField<&P::isErased>("isErased"),
    SaveField<&P::anchor>("anchor"),
    SaveField<&P::isTextPicture>("isTextPicture"),
    SaveField<&P::isWindowPicture>("isWindowPicture"),
    SaveCustom<P>("text", ReadPictureText, WritePictureText, DescribePictureText),
    SaveField<&P::x>("x"),
    SaveField<&P::y>("y"),
    SaveField<&P::splitCountX>("splitCountX"),
    SaveField<&P::splitCountY>("splitCountY"),
    SaveStep<P>("reload", ReloadReadPicture),
    SaveField<&P::pattern>("pattern"),
    SaveField<&P::opacity>("opacity"),
    SaveField<&P::blendMode>("blendMode"),
    SaveField<&P::transitionRemaining>("transitionRemaining"),
    SaveField<&P::transitionDuration>("transitionDuration"),
    SaveField<&P::zoomX>("zoomX"),
    SaveField<&P::zoomY>("zoomY"),
    SaveField<&P::angle>("angle"),
    SaveField<&P::colorR>("colorR"),
    SaveField<&P::colorG>("colorG"),
    SaveField<&P::colorB>("colorB"),
    SaveField<&P::colorRFrom>("colorRFrom"),
    SaveField<&P::colorGFrom>("colorGFrom"),
    SaveField<&P::colorBFrom>("colorBFrom"),
    Effect<&E::colorTarget>("effects.colorTarget", 105),
    Effect<&E::colorStart>("effects.colorStart", 105),
    Effect<&E::colorRemaining>("effects.colorRemaining", 105),
    Effect<&E::colorDuration>("effects.colorDuration", 105),
    Effect<&E::offsetXTarget>("effects.offsetXTarget", 105),
    Effect<&E::offsetYTarget>("effects.offsetYTarget", 105),
    Effect<&E::offsetXStart>("effects.offsetXStart", 105),
    Effect<&E::offsetYStart>("effects.offsetYStart", 105),
    Effect<&E::offsetRemaining>("effects.offsetRemaining", 105),
    Effect<&E::offsetDuration>("effects.offsetDuration", 105),
    Effect<&E::pointXTarget>("effects.pointXTarget", 105),
    Effect<&E::pointXStart>("effects.pointXStart", 105),
    Effect<&E::pointYTarget>("effects.pointYTarget", 105),
    Effect<&E::pointYStart>("effects.pointYStart", 105),
    Effect<&E::pointRemaining>("effects.pointRemaining", 105),
    Effect<&E::pointDuration>("effects.pointDuration", 105),
    Effect<&E::pointZoomTarget>("effects.pointZoomTarget", 105),
    Effect<&E::pointZoomStart>("effects.pointZoomStart", 105),
    SaveField<&P::followsMapScroll>("followsMapScroll", 107),
    SaveField<&P::windowDrawVariant>("windowDrawVariant", 114),
    SaveField<&P::hasFourCorners>("hasFourCorners", 114),
    SaveField<&P::cornerX>("cornerX", 114),
    SaveField<&P::cornerY>("cornerY", 114),
    Effect<&E::pulseColor>("effects.pulseColor", 115),
    Effect<&E::pulseFrames>("effects.pulseFrames", 115),
    Effect<&E::pulsePhase>("effects.pulsePhase", 115),
    Effect<&E::pulseMode>("effects.pulseMode", 115),
    Effect<&E::swingX>("effects.swingX", 116),
    Effect<&E::swingY>("effects.swingY", 116),
    Effect<&E::swingCountdown>("effects.swingCountdown", 116),
    Effect<&E::swingPeriod>("effects.swingPeriod", 116),
    Effect<&E::swingLimit>("effects.swingLimit", 116),
    Effect<&E::animationFrom>("effects.animationFrom", 117),
    Effect<&E::animationTo>("effects.animationTo", 117),
    Effect<&E::animationCountdown>("effects.animationCountdown", 117),
    Effect<&E::animationInterval>("effects.animationInterval", 117),
    Effect<&E::animationMode>("effects.animationMode", 117),
    Effect<&E::animationPattern>("effects.animationPattern", 117),
    // Where the picture was shown and moved, without the map IDs.
    SaveField<&P::shownAt, &O::eventId>("shownAt.eventId", 115),
    SaveField<&P::shownAt, &O::commonId>("shownAt.commonId", 115),
    SaveField<&P::shownAt, &O::line>("shownAt.line", 115),
    SaveField<&P::movedAt, &O::eventId>("movedAt.eventId", 115),
    SaveField<&P::movedAt, &O::commonId>("movedAt.commonId", 115),
    SaveField<&P::movedAt, &O::line>("movedAt.line", 115),
    SaveField<&P::shapeKind>("shapeKind", 118),
    SaveField<&P::shapeParam>("shapeParam", 118),
    SaveField<&P::shapeFilled>("shapeFilled", 118),
    Effect<&E::pivotXTarget>("effects.pivotXTarget", 129),
    Effect<&E::pivotXStart>("effects.pivotXStart", 129),
    Effect<&E::pivotYTarget>("effects.pivotYTarget", 129),
    Effect<&E::pivotYStart>("effects.pivotYStart", 129),
    Effect<&E::pivotDuration>("effects.pivotDuration", 129),
    Effect<&E::pivotRemaining>("effects.pivotRemaining", 129),
    Effect<&E::zoomXTarget>("effects.zoomXTarget", 129),
    Effect<&E::zoomXStart>("effects.zoomXStart", 129),
    Effect<&E::zoomYTarget>("effects.zoomYTarget", 129),
    Effect<&E::zoomYStart>("effects.zoomYStart", 129),
    Effect<&E::zoomDuration>("effects.zoomDuration", 129),
    Effect<&E::zoomRemaining>("effects.zoomRemaining", 129),
    Effect<&E::angleTarget>("effects.angleTarget", 129),
    Effect<&E::angleStart>("effects.angleStart", 129),
    Effect<&E::angleDuration>("effects.angleDuration", 129),
    Effect<&E::angleRemaining>("effects.angleRemaining", 129),
    SaveField<&P::nearestSampling>("nearestSampling", 129),
    Effect<&E::opacityTarget>("effects.opacityTarget", 129),
    Effect<&E::opacityStart>("effects.opacityStart", 129),
    Effect<&E::opacityDuration>("effects.opacityDuration", 129),
    Effect<&E::opacityRemaining>("effects.opacityRemaining", 129),
    SaveField<&P::moviePosition>("moviePosition", 135),
    SaveField<&P::moviePlaying>("moviePlaying", 135),
    SaveField<&P::movieLoops>("movieLoops", 135),
    SaveField<&P::movieVolume>("movieVolume", 135),
    SaveField<&P::movieSpeed>("movieSpeed", 135),
    SaveStep<P>("movieStateRestorePending", RestoreMovieState, 135),
    SaveCustom<P>("filterList", ReadFilterList, WriteFilterList, DescribeFilterList, 137),
    SaveField<&P::maskMode>("maskMode", 137),
    SaveField<&P::screenshotSource>("screenshotSource", 137),
    SaveField<&P::cutActive>("cutActive", 137),
    SaveField<&P::cutX>("cutX", 137),
    SaveField<&P::cutWidth>("cutWidth", 137),
    SaveField<&P::cutY>("cutY", 137),
    SaveField<&P::cutHeight>("cutHeight", 137),
    SaveStep<P>("cut", ApplyCut, 137),
    SaveStep<P>("finish", FinishReadPicture),
};

}  // namespace

const Game_SaveFieldTable<Game_PictureSlot> PictureSaveFields = PICTURE_FIELDS;

bool WritePictureToSave(Game_SaveBuffer& save, const Game_PictureSlot& slot) {
    WriteSaveFields<Game_PictureSlot>(save, PictureSaveFields, slot);
    return true;
}

bool ReadPictureFromSave(Game_SaveBuffer& save, Game_PictureSlot& slot, bool reload) {
    return ReadSaveFields<Game_PictureSlot>(save, PictureSaveFields, slot, reload);
}

void WritePictureListToSave(Game_SaveBuffer& save, const Game_PictureList& list) {
    save.WriteInt16(int16_t(std::min<size_t>(list.slots.size(), SAVE_PICTURE_COUNT_MAX)));
    size_t written = 0;
    for (const Game_PictureSlot& slot : list.slots) {
        if (written++ == SAVE_PICTURE_COUNT_MAX) break;
        WritePictureToSave(save, slot);
    }
}

void WritePictureListToSave(Game_SaveBuffer& save) { WritePictureListToSave(save, PictureList); }

bool ReadPictureListFromSave(Game_SaveBuffer& save, Game_PictureList& list, bool reload) {
    if (!save.CanHold(1, PICTURE_COUNT_BYTES)) return false;
    const int16_t count = save.ReadInt16();
    // Each record is at least its fixed fields long.
    if (count < 0 || !save.CanHold(count, 12)) {
        save.Overrun = true;
        return false;
    }
    std::vector<Game_PictureSlot> slots(static_cast<size_t>(count));
    for (Game_PictureSlot& slot : slots) {
        InitNewPictureSlot(slot);
        if (ReadPictureFromSave(save, slot, reload)) continue;
        // A short record keeps the old list; the images loaded for the new
        // one go at the next release pass unless a picture shows them.
        for (Game_PictureSlot& loaded : slots) {
            // A filtered copy belongs to the slot alone: it goes with it.
            if (reload) ReleaseFilteredPictureImage(loaded);
            if (reload && !loaded.loadedImageName.empty()) HandInPictureImage(loaded.loadedImageName, -1);
        }
        return false;
    }
    for (Game_PictureSlot& slot : list.slots) DestroyPictureSlot(slot);
    // The pictures not erased, in file order, become the list: moved within
    // the read ones, which then take the old list's place.
    size_t kept = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        Game_PictureSlot& slot = slots[i];
        if (slot.isErased == 0) {
            if (kept != i) slots[kept] = std::move(slot);
            ++kept;
        } else if (reload && !slot.loadedImageName.empty()) {
            // An erased picture's image goes unless another picture shows it.
            HandInPictureImage(slot.loadedImageName, -1);
        }
    }
    slots.erase(slots.begin() + std::ptrdiff_t(kept), slots.end());
    list.slots = std::move(slots);
    // The lookups need the list in ID order with each ID once; a damaged
    // save may have neither.
    // A save holds them in ID order: the sort (which moves every slot) is
    // only for one that does not.
    const auto byId = [](const Game_PictureSlot& a, const Game_PictureSlot& b) { return a.pictureId < b.pictureId; };
    if (!std::is_sorted(list.slots.begin(), list.slots.end(), byId)) {
        std::stable_sort(list.slots.begin(), list.slots.end(), byId);
    }
    list.slots.erase(std::unique(list.slots.begin(), list.slots.end(),
                                 [](const Game_PictureSlot& a, const Game_PictureSlot& b) {
                                     return a.pictureId == b.pictureId;
                                 }),
                     list.slots.end());
    RebuildPictureSamples(list);
    return true;
}

bool ReadPictureListFromSave(Game_SaveBuffer& save, bool reload) { return ReadPictureListFromSave(save, PictureList, reload); }

void DescribePictureListText(Game_SaveTextIo& io, Game_PictureList& list) {
    DescribeSaveList(io, "pictures", list.slots, SAVE_PICTURE_COUNT_MAX, [&](Game_PictureSlot& slot) {
        DescribeSaveRecord<Game_PictureSlot>(io, "picture", PictureSaveFields, slot);
    });
}

void DetachPictureSlotGraphics(Game_PictureSlot& slot) {
    slot.imageHandle = 0;
    slot.previousImageHandle = 0;
    slot.pieceHandles.clear();
    slot.previousPieceHandles.clear();
    slot.filteredImageHandle = -1;
    slot.unfilteredImageHandle = -1;
    slot.unfilteredPieceHandles.clear();
}
