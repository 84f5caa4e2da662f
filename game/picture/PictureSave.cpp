// Pictures in save files: one record per live picture, after a 16-bit count.
// Numbers kept as doubles are stored as int32 (saturated); blocks brought in
// by later save formats are read only from those formats.
#include <algorithm>

#include "data/SaveBuffer.h"
#include "message/TextDrawer.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "picture/SaveFieldReader.h"

namespace {

// The values a filter entry carries: type and four parameters.
constexpr int32_t FILTER_ENTRY_VALUES = 5;
constexpr int32_t PICTURE_COUNT_BYTES = 2;

// The int32 blocks after the colours, each with the format that brought it
// in, in record order.
struct Block {
    int16_t format;
    std::vector<int32_t*> fields;
};

std::vector<Block> EffectBlocksA(Game_PictureSlot& s) {
    Game_PictureEffects& e = s.effects;
    return {
        {105, {&e.colorTarget, &e.colorStart, &e.colorRemaining, &e.colorDuration}},
        {105, {&e.offsetXTarget, &e.offsetYTarget, &e.offsetXStart, &e.offsetYStart, &e.offsetRemaining,
               &e.offsetDuration}},
        {105, {&e.pointXTarget, &e.pointXStart, &e.pointYTarget, &e.pointYStart, &e.pointRemaining, &e.pointDuration,
               &e.pointZoomTarget, &e.pointZoomStart}},
    };
}

std::vector<Block> EffectBlocksB(Game_PictureSlot& s) {
    Game_PictureEffects& e = s.effects;
    return {
        {115, {&e.pulseColor, &e.pulseFrames, &e.pulsePhase, &e.pulseMode}},
        {116, {&e.swingX, &e.swingY, &e.swingCountdown, &e.swingPeriod, &e.swingLimit}},
        {117, {&e.animationFrom, &e.animationTo, &e.animationCountdown, &e.animationInterval, &e.animationMode,
               &e.animationPattern}},
        {115, {&s.shownAt.eventId, &s.shownAt.commonId, &s.shownAt.line, &s.movedAt.eventId, &s.movedAt.commonId,
               &s.movedAt.line}},
        {118, {&s.shapeKind, &s.shapeParam, &s.shapeFilled}},
        {129, {&e.pivotXTarget, &e.pivotXStart, &e.pivotYTarget, &e.pivotYStart, &e.pivotDuration,
               &e.pivotRemaining}},
        {129, {&e.zoomXTarget, &e.zoomXStart, &e.zoomYTarget, &e.zoomYStart, &e.zoomDuration, &e.zoomRemaining}},
        {129, {&e.angleTarget, &e.angleStart, &e.angleDuration, &e.angleRemaining}},
        {129, {&s.nearestSampling}},
        {129, {&e.opacityTarget, &e.opacityStart, &e.opacityDuration, &e.opacityRemaining}},
        {135, {&s.moviePosition, &s.moviePlaying, &s.movieLoops, &s.movieVolume, &s.movieSpeed}},
    };
}

std::vector<int32_t*> BasicFields(Game_PictureSlot& s) {
    return {&s.splitCountX, &s.splitCountY, &s.pattern, &s.opacity, &s.blendMode, &s.transitionRemaining,
            &s.transitionDuration};
}

std::vector<int32_t*> CutFields(Game_PictureSlot& s) {
    return {&s.maskMode, &s.screenshotSource, &s.cutActive, &s.cutX, &s.cutWidth, &s.cutY, &s.cutHeight};
}

void WriteFields(Game_SaveBuffer& save, const std::vector<int32_t*>& fields) {
    for (const int32_t* field : fields) save.WriteInt32(*field);
}

void ReadFields(Game_SaveFieldReader& read, const std::vector<int32_t*>& fields) {
    for (int32_t* field : fields) read.Int32(*field);
}

// The image (or the text's size) of a read picture, loaded again.
void ReloadReadPicture(Game_PictureSlot& s) {
    if (s.isTextPicture == 1) {
        s.isHidden = 0;
        int32_t width = 0, height = 0;
        DrawTextPictureText(s.textDrawer, &width, &height);
        s.pieceWidth = s.previousPieceWidth = width;
        s.pieceHeight = s.previousPieceHeight = height;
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
bool ReadFilterList(Game_SaveFieldReader& read, Game_PictureSlot& s) {
    Game_SaveBuffer& save = read.Buffer();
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
    // Kept for the filter code, which applies them to a private copy.
    s.filterList = std::move(filters);
    return true;
}

}  // namespace

bool WritePictureToSave(Game_SaveBuffer& save, const Game_PictureSlot& slot) {
    // The field lists are the reader's: they name fields of a slot that may
    // change, so the writer fills them from a copy.
    Game_PictureSlot s = slot;
    save.WriteInt32(s.pictureId);
    save.WriteByte(s.eraseWhenDone);
    save.WriteByte(s.isErased);
    save.WriteInt16(s.anchor);
    save.WriteByte(s.isTextPicture);
    save.WriteByte(s.isWindowPicture);
    save.WriteShortText(s.isTextPicture == 1 ? s.textDrawer.sourceText : s.sourceName);
    save.WriteInt32Saturated(s.x);
    save.WriteInt32Saturated(s.y);
    WriteFields(save, BasicFields(s));
    save.WriteInt32Saturated(s.zoomX);
    save.WriteInt32Saturated(s.zoomY);
    save.WriteInt32(s.angle);
    WriteFields(save, {&s.colorR, &s.colorG, &s.colorB, &s.colorRFrom, &s.colorGFrom, &s.colorBFrom});
    for (const Block& block : EffectBlocksA(s)) WriteFields(save, block.fields);
    save.WriteByte(s.followsMapScroll);
    save.WriteByte(s.windowDrawVariant);
    save.WriteByte(s.hasFourCorners);
    for (double corner : s.cornerX) save.WriteInt32Saturated(corner);
    for (double corner : s.cornerY) save.WriteInt32Saturated(corner);
    for (const Block& block : EffectBlocksB(s)) WriteFields(save, block.fields);
    save.WriteInt32(int32_t(s.filterList.size()));
    for (const std::vector<int32_t>& filter : s.filterList) save.WriteInt32List(filter);
    WriteFields(save, CutFields(s));
    return true;
}

bool ReadPictureFromSave(Game_SaveBuffer& save, Game_PictureSlot& s, bool reload) {
    Game_SaveFieldReader read(save);
    read.Int32(s.pictureId);
    read.Byte(s.eraseWhenDone);
    read.Byte(s.isErased);
    read.Int16(s.anchor);
    read.Byte(s.isTextPicture);
    read.Byte(s.isWindowPicture);
    std::string text;
    read.ShortText(text, s.isTextPicture == 1);
    if (read.Failed()) return false;
    if (s.isTextPicture == 1) {
        s.textDrawer.sourceText = text;
    } else {
        s.sourceName = text;
        s.loadedImageName = text;
    }
    read.Double(s.x);
    read.Double(s.y);
    read.Int32(s.splitCountX);
    read.Int32(s.splitCountY);
    if (read.Failed()) return false;
    if (reload) ReloadReadPicture(s);
    const std::vector<int32_t*> basic = BasicFields(s);
    ReadFields(read, {basic.begin() + 2, basic.end()});
    read.Double(s.zoomX);
    read.Double(s.zoomY);
    read.Int32(s.angle);
    ReadFields(read, {&s.colorR, &s.colorG, &s.colorB, &s.colorRFrom, &s.colorGFrom, &s.colorBFrom});
    for (const Block& block : EffectBlocksA(s)) {
        if (read.From(block.format)) ReadFields(read, block.fields);
    }
    if (read.From(107)) read.Byte(s.followsMapScroll);
    if (read.From(114)) {
        read.Byte(s.windowDrawVariant);
        read.Byte(s.hasFourCorners);
        for (double& corner : s.cornerX) read.Double(corner);
        for (double& corner : s.cornerY) read.Double(corner);
    }
    for (const Block& block : EffectBlocksB(s)) {
        if (read.From(block.format)) ReadFields(read, block.fields);
    }
    if (read.From(135)) s.movieStateRestorePending = 1;
    if (read.From(137)) {
        if (!ReadFilterList(read, s)) return false;
        ReadFields(read, CutFields(s));
        if (!read.Failed() && s.cutActive != 0) {
            s.pieceWidth = s.previousPieceWidth = std::min(s.cutWidth, s.pieceWidth);
            s.pieceHeight = s.previousPieceHeight = std::min(s.cutHeight, s.pieceHeight);
        }
    }
    if (read.Failed()) return false;
    s.anchorFrom = s.anchor;
    // A screenshot cannot be taken again from a save: it comes back erased.
    if ((s.isTextPicture == 0 && s.sourceName.empty()) || s.screenshotSource >= 1) FinishPictureErase(s);
    return true;
}

void WritePictureListToSave(Game_SaveBuffer& save) {
    save.WriteInt16(int16_t(std::min<size_t>(PictureList.slots.size(), INT16_MAX)));
    size_t written = 0;
    for (const Game_PictureSlot& slot : PictureList.slots) {
        if (written++ == size_t(INT16_MAX)) break;
        WritePictureToSave(save, slot);
    }
}

bool ReadPictureListFromSave(Game_SaveBuffer& save, bool reload) {
    if (!save.CanHold(1, PICTURE_COUNT_BYTES)) return false;
    const int16_t count = save.ReadInt16();
    // Each record is at least its fixed fields long.
    if (count < 0 || !save.CanHold(count, 12)) {
        save.Overrun = true;
        return false;
    }
    std::vector<Game_PictureSlot> slots(static_cast<size_t>(count));
    for (Game_PictureSlot& slot : slots) {
        InitPictureSlot(slot);
        if (ReadPictureFromSave(save, slot, reload)) continue;
        // A short record keeps the old list; the images loaded for the new
        // one go at the next release pass unless a picture shows them.
        for (const Game_PictureSlot& loaded : slots) {
            if (!loaded.loadedImageName.empty()) HandInPictureImage(loaded.loadedImageName, -1);
        }
        return false;
    }
    for (Game_PictureSlot& slot : PictureList.slots) DestroyPictureSlot(slot);
    PictureList.slots.clear();
    for (Game_PictureSlot& slot : slots) {
        if (slot.isErased == 0) {
            PictureList.slots.push_back(std::move(slot));
        } else if (!slot.loadedImageName.empty()) {
            // An erased picture's image goes unless another picture shows it.
            HandInPictureImage(slot.loadedImageName, -1);
        }
    }
    // The lookups need the list in ID order with each ID once; a damaged
    // save may have neither.
    std::stable_sort(PictureList.slots.begin(), PictureList.slots.end(),
                     [](const Game_PictureSlot& a, const Game_PictureSlot& b) { return a.pictureId < b.pictureId; });
    PictureList.slots.erase(std::unique(PictureList.slots.begin(), PictureList.slots.end(),
                                        [](const Game_PictureSlot& a, const Game_PictureSlot& b) {
                                            return a.pictureId == b.pictureId;
                                        }),
                            PictureList.slots.end());
    RebuildPictureSamples();
    return true;
}
