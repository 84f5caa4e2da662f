// Moving a picture: new position (or corners), pattern, opacity, blend,
// zoom, angle and colour over a number of frames, from where it stands.
#include <algorithm>

#include "message/TextDrawer.h"
#include "picture/PictureList.h"
#include "picture/PictureTransition.h"
#include "common/GameGlobals.h"

void MovePicture(Game_PictureSlot& slot, const Game_PictureMoveArgs& a) {
    if (a.delay >= 1) {
        slot.delayedCommandArgs.push_back({a.delay, DELAYED_MOVE, a.x, a.y, a.pattern, a.opacity, a.blend, a.frames,
                                           a.zoomX, a.zoomY, a.angle, a.colorWord, a.relative ? 1 : 0});
        slot.delayedCommandTexts.push_back(QueuedPictureTexts(slot, std::string(), PICTURE_WATCH_MOVE));
        return;
    }
    slot.transitionRemaining = std::max(-1, slot.transitionRemaining - FrameStep);
    const bool running = slot.transitionRemaining >= 1 && slot.transitionDuration > 0;
    if (slot.hasFourCorners == 1) {
        if (running) {
            TakeCurrentAsStart(slot, START_CORNERS);
        } else {
            TakeTargetsAsStart(slot, START_CORNERS);
        }
        slot.anchorFrom = slot.anchor;
        MoveCornerTargets(slot, a.x, a.y, a.relative);
    } else {
        if (running) {
            // A fade half-way goes on smoothly into the move.
            TakeCurrentAsStart(slot, START_POSITION, true);
        } else {
            TakeTargetsAsStart(slot, START_POSITION);
        }
        slot.anchorFrom = slot.anchor;
        slot.x = a.x + (a.relative ? slot.xFrom : 0);
        slot.y = a.y + (a.relative ? slot.yFrom : 0);
    }
    SetNewValues(slot, a.pattern, a.opacity, a.blend, a.zoomX, a.zoomY, a.angle, a.colorWord, true);
    if (slot.isTextPicture == 1) {
        DrawTextPictureText(slot.textDrawer, &slot.pieceWidth, &slot.pieceHeight);
    } else if (slot.isWindowPicture == 0 && !PicturePatternFits(slot)) {
        return;
    }
    // A running erase is not cancelled: its fade takes the move's length.
    slot.transitionRemaining = slot.transitionDuration = a.frames;
}
