// Pictures stretched into four free corners: shown that way, or moved into
// them.
#include <algorithm>

#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "picture/PictureList.h"
#include "picture/PictureTransition.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {


// Puts the command off by packing its arguments into one flat record: delay and type first, then
// the rest in a fixed order. A show has 22 numbers; a move has 19, as it leaves out the two splits
// and the anchor, so a reader must check the type before it counts positions.
void QueueCorners(Game_PictureSlot& slot, const Game_PictureCornerArgs& a, int32_t type, const std::string& name) {
    std::vector<int32_t> record = {a.delay, type};
    if (type == DELAYED_SHOW_FOUR_CORNERS) record.insert(record.end(), {a.splitX, a.splitY});
    for (int32_t corner = 0; corner < 4; ++corner) record.insert(record.end(), {a.cornerX[corner], a.cornerY[corner]});
    record.insert(record.end(), {a.pattern, a.opacity, a.blendFlags, a.frames, a.zoomX, a.zoomY, a.angle});
    if (type == DELAYED_SHOW_FOUR_CORNERS) record.push_back(a.anchor);
    record.insert(record.end(), {a.colorWord, a.relative ? 1 : 0});
    slot.delayedCommandArgs.push_back(record);
    const int32_t kind = type == DELAYED_SHOW_FOUR_CORNERS ? PICTURE_WATCH_NEW : PICTURE_WATCH_MOVE;
    // One entry goes into each queue, so a record and its texts share the same index.
    slot.delayedCommandTexts.push_back(QueuedPictureTexts(slot, name, kind));
}

// The corners of the rectangle the picture was last drawn in, as targets
// and (so that a running transition does not start from nowhere) as start
// values.
void CornersFromRectangle(Game_PictureSlot& slot) {
    // Corner order is top-left, top-right, bottom-left, bottom-right, as in the slot's corner
    // arrays.
    const double xs[4] = {slot.drawnLeft, slot.drawnRight, slot.drawnLeft, slot.drawnRight};
    const double ys[4] = {slot.drawnTop, slot.drawnTop, slot.drawnBottom, slot.drawnBottom};
    for (int32_t corner = 0; corner < 4; ++corner) {
        slot.cornerX[corner] = slot.cornerXFrom[corner] = xs[corner];
        slot.cornerY[corner] = slot.cornerYFrom[corner] = ys[corner];
    }
}

// Fixes where the next transition starts. It must run before new corner targets are written,
// because relative corners are added to the start values it leaves behind.
void StartCornerTransition(Game_PictureSlot& slot) {
    slot.transitionRemaining = std::max(-1, slot.transitionRemaining - FrameStep);
    // The old transition counts as running only if frames remain after this step: with 1 left and
    // a step of 1, the result is 0 and the old targets become the start.
    if (slot.transitionRemaining > 0 && slot.transitionDuration > 0) {
        TakeCurrentAsStart(slot, START_CORNERS);
    } else {
        TakeTargetsAsStart(slot, START_CORNERS);
    }
    slot.anchorFrom = slot.anchor;
}

}  // namespace

// A delayed call only queues itself. Otherwise the picture becomes a four-corner one at the very
// end, once the split, image and pattern checks have all passed.
void ShowPictureFourCorners(Game_PictureSlot& slot, const Game_PictureCornerArgs& a, std::string name) {
    if (a.delay >= 1) {
        QueueCorners(slot, a, DELAYED_SHOW_FOUR_CORNERS, name);
        return;
    }
    slot.isErased = slot.isHidden = slot.eraseWhenDone = slot.isTextPicture = slot.isWindowPicture = 0;
    slot.shapeKind = SHAPE_NONE;
    slot.screenshotSource = -1;
    slot.cutActive = 0;
    slot.nearestSampling = SystemState.PictureShowValue;
    if (slot.hasFourCorners == 0) CornersFromRectangle(slot);

    int32_t across = a.splitX, down = a.splitY;
    if (!CheckPictureSplit(slot, across, down)) return;
    // The corners are prepared in local copies, so the slot's old targets are still there when the
    // transition start is taken.
    double xs[4], ys[4];
    for (int32_t corner = 0; corner < 4; ++corner) {
        xs[corner] = a.cornerX[corner];
        ys[corner] = a.cornerY[corner];
    }
    ApplyScrollFlag(slot, a.blendFlags, a.relative, xs, ys, 4);
    // Only the low four bits are the blend number: 258 is the scroll flag 256 plus blend 2.
    const int32_t blend = a.blendFlags & 15;
    // Read before the image changes; zero marks a fresh show further down.
    slot.previousImageHandle = slot.imageHandle;
    ReleaseFilteredPictureImage(slot);

    Game_PictureShowArgs image;
    image.kind = PICTURE_KIND_IMAGE;
    if (!TakePictureImage(slot, image, across, down, name)) return;

    if (name != slot.sourceName) {
        // The old name is handed in before the new one is taken into use, so if both are the same,
        // the name does not stay a release candidate.
        if (!slot.loadedImageName.empty()) HandInPictureImage(slot.loadedImageName, slot.pictureId);
        slot.sourceName = name;
        slot.loadedImageName = slot.sourceName;
        if (!slot.loadedImageName.empty()) TakePictureImageIntoUse(slot.loadedImageName);
    }

    const int16_t oldAnchor = slot.anchor;
    StartCornerTransition(slot);
    for (int32_t corner = 0; corner < 4; ++corner) {
        // With a start corner at 100, an argument of 20 gives 120 when relative and 20 when not.
        slot.cornerX[corner] = xs[corner] + (a.relative ? slot.cornerXFrom[corner] : 0);
        slot.cornerY[corner] = ys[corner] + (a.relative ? slot.cornerYFrom[corner] : 0);
    }
    if (slot.previousImageHandle != 0) ShiftStartForAnchorChange(slot, oldAnchor, a.anchor);

    // From this data version on, the zoom and angle arguments do not reach the new values; 100 per
    // cent and no turn are passed instead.
    const bool upright = DataVersion() >= DATA_VERSION_FOUR_CORNERS_UPRIGHT;
    SetNewValues(slot, a.pattern, a.opacity, blend, upright ? 100 : a.zoomX, upright ? 100 : a.zoomY,
                 upright ? 0 : a.angle, a.colorWord, false);
    slot.anchor = int16_t(a.anchor);
    // A fresh show has nothing to move from, so targets and starts both become the plain corners,
    // even for a relative call. Opacity alone starts at 0, which fades the picture in where it
    // stands.
    if (slot.previousImageHandle == 0) {
        for (int32_t corner = 0; corner < 4; ++corner) {
            slot.cornerX[corner] = slot.cornerXFrom[corner] = xs[corner];
            slot.cornerY[corner] = slot.cornerYFrom[corner] = ys[corner];
        }
        slot.patternFrom = slot.pattern;
        slot.blendModeFrom = slot.blendMode;
        slot.zoomXFrom = slot.zoomX;
        slot.zoomYFrom = slot.zoomY;
        slot.opacityFrom = 0;
        slot.angleFrom = a.angle == PICTURE_KEEP ? 0 : a.angle;
        if (!(a.colorWord & PICTURE_KEEP_COLOR)) {
            slot.colorRFrom = slot.colorR;
            slot.colorGFrom = slot.colorG;
            slot.colorBFrom = slot.colorB;
        }
    }
    // Replaces the old anchor that StartCornerTransition stored; the shift for the anchor change
    // has already been made.
    slot.anchorFrom = slot.anchor;
    slot.previousPieceWidth = slot.pieceWidth;
    slot.previousPieceHeight = slot.pieceHeight;
    if (!PicturePatternFits(slot)) return;
    slot.hasFourCorners = 1;
    slot.loopOffsetX = slot.loopOffsetY = 0;
    slot.transitionRemaining = slot.transitionDuration = a.frames;
}

void MovePictureFourCorners(Game_PictureSlot& slot, const Game_PictureCornerArgs& a) {
    if (a.delay >= 1) {
        QueueCorners(slot, a, DELAYED_MOVE_FOUR_CORNERS, std::string());
        return;
    }
    // Text and window pictures move by position, so the top-left corner serves as x and y and the
    // other three are ignored. The delay keeps its default of 0, as it has already run out here.
    if (slot.isTextPicture == 1 || slot.isWindowPicture == 1) {
        Game_PictureMoveArgs move;
        move.x = a.cornerX[0];
        move.y = a.cornerY[0];
        move.pattern = a.pattern;
        move.opacity = a.opacity;
        move.blend = a.blendFlags;
        move.frames = a.frames;
        move.zoomX = a.zoomX;
        move.zoomY = a.zoomY;
        move.angle = a.angle;
        move.colorWord = a.colorWord;
        move.relative = a.relative;
        MovePicture(slot, move);
        return;
    }
    // A picture without corners yet gets them from its rectangle, which is placed first because
    // the drawn edges are what gets copied.
    if (slot.hasFourCorners == 0) {
        PlacePictureRectangle(slot);
        CornersFromRectangle(slot);
    }
    StartCornerTransition(slot);
    for (int32_t corner = 0; corner < 4; ++corner) {
        slot.cornerX[corner] = a.cornerX[corner] + (a.relative ? slot.cornerXFrom[corner] : 0);
        slot.cornerY[corner] = a.cornerY[corner] + (a.relative ? slot.cornerYFrom[corner] : 0);
    }
    SetNewValues(slot, a.pattern, a.opacity, a.blendFlags, a.zoomX, a.zoomY, a.angle, a.colorWord, true);
    if (!PicturePatternFits(slot)) return;
    // Set last, since StartCornerTransition above still needed the old frame counts.
    slot.transitionRemaining = slot.transitionDuration = a.frames;
    slot.hasFourCorners = 1;
}
