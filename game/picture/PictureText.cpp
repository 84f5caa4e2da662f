// Text pictures: a text laid out and drawn by the picture's own text drawer.
#include <algorithm>

#include "picture/PictureList.h"
#include "picture/PictureTransition.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// The middle text display value: characters per 30 ticks of text pictures.
constexpr int32_t TEXT_PICTURE_SPEED = 1;

}  // namespace

// The size comes from running the drawer itself, with the laid-out text cleared beforehand. It
// goes into the current and the previous piece size alike, so the anchor offset of start and
// target is based on one size. The start position and source text must be set before the call.
void MeasureTextPicture(Game_PictureSlot& slot) {
    Game_TextDrawer& drawer = slot.textDrawer;
    drawer.showAll = 0;
    drawer.laidOutText.clear();
    drawer.nearestSampling = slot.nearestSampling;
    drawer.originX = float(slot.xFrom);
    drawer.originY = float(slot.yFrom);
    drawer.speed = SystemState.TextDisplayValues[TEXT_PICTURE_SPEED];
    int32_t width = 0, height = 0;
    DrawTextPictureText(drawer, &width, &height);
    slot.pieceWidth = slot.previousPieceWidth = width;
    slot.pieceHeight = slot.previousPieceHeight = height;
}

void ShowTextPicture(Game_PictureSlot& slot, const Game_PictureTextArgs& a, std::string text) {
    if (a.delay >= 1) {
        // The layout differs from a queued picture show: there are no split counts, so the
        // position follows directly after the command kind.
        slot.delayedCommandArgs.push_back({a.delay, DELAYED_SHOW_TEXT, a.x, a.y, a.pattern, a.opacity, a.blendFlags,
                                           a.frames, a.zoomX, a.zoomY, a.angle, a.anchor, a.colorWord,
                                           a.relative ? 1 : 0});
        slot.delayedCommandTexts.push_back(QueuedPictureTexts(slot, text, PICTURE_WATCH_NEW));
        return;
    }
    slot.isErased = 0;
    slot.isHidden = 0;
    slot.eraseWhenDone = 0;
    slot.isTextPicture = 1;
    slot.isWindowPicture = 0;
    slot.shapeKind = SHAPE_NONE;
    slot.shapeFilled = 1;
    ReleaseFilteredPictureImage(slot);
    slot.screenshotSource = -1;
    slot.cutActive = 0;
    slot.nearestSampling = SystemState.PictureShowValue;

    double positionX = a.x, positionY = a.y;
    ApplyScrollFlag(slot, a.blendFlags, a.relative, &positionX, &positionY, 1);
    const int32_t blend = a.blendFlags & 15;

    slot.textDrawer.sourceText = text;

    // The image goes back to the cache as a candidate only.
    if (!slot.loadedImageName.empty()) HandInPictureImage(slot.loadedImageName, -1);
    // Cleared only after the hand-in, which needs the name. The empty source name makes a later
    // show of a named file count as a change.
    slot.loadedImageName.clear();
    slot.sourceName.clear();
    // A later picture show copies this 0 as its previous image and so fades in instead of moving
    // over from the text.
    slot.imageHandle = 0;
    slot.previousImageHandle = 0;

    slot.transitionRemaining = std::max(-1, slot.transitionRemaining - FrameStep);
    // The start values taken here matter for a relative position and for a kept colour; most
    // others are overwritten below.
    if (slot.transitionRemaining > 0 && slot.transitionDuration > 0) {
        TakeCurrentAsStart(slot, START_POSITION);
    } else {
        TakeTargetsAsStart(slot, START_POSITION);
    }
    // Has to be worked out before the start position is replaced below, because a relative target
    // is measured from the picture's present place.
    slot.x = positionX + (a.relative ? slot.xFrom : 0);
    slot.y = positionY + (a.relative ? slot.yFrom : 0);
    SetNewValues(slot, a.pattern, a.opacity, blend, a.zoomX, a.zoomY, a.angle, a.colorWord, false);
    slot.anchor = int16_t(a.anchor);

    // Every text show is a fresh one: it fades in at its new place.
    slot.xFrom = positionX;
    slot.yFrom = positionY;
    slot.patternFrom = slot.pattern;
    slot.blendModeFrom = slot.blendMode;
    slot.angleFrom = slot.angle;
    slot.zoomXFrom = slot.zoomX;
    slot.zoomYFrom = slot.zoomY;
    slot.opacityFrom = 0;
    slot.anchorFrom = slot.anchor;
    // With the keep bit set, the start colour stays the one taken above, so a running colour
    // change continues from where it was.
    if (!(a.colorWord & PICTURE_KEEP_COLOR)) {
        slot.colorRFrom = slot.colorR;
        slot.colorGFrom = slot.colorG;
        slot.colorBFrom = slot.colorB;
    }
    slot.transitionRemaining = slot.transitionDuration = a.frames;

    // Runs after the start position is final, since the drawer takes its origin from it.
    MeasureTextPicture(slot);
    slot.loopOffsetX = slot.loopOffsetY = 0;
}
