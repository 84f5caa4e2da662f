/*
 * Sets up the start and target values a picture moves between and works out the rectangle it
 * covers meanwhile. An intermediate value is target + (start - target) x remaining / duration,
 * which is the start when all frames remain and the target when none do. A new transition first
 * freezes the present state into the start fields, which reads the old targets, and only then may
 * SetNewValues and MoveCornerTargets write new ones. The state lives in the slot, and the caller
 * sets the frame counts.
 */
#include "picture/PictureTransition.h"

#include <algorithm>
#include <cmath>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "picture/PictureList.h"

namespace {

// target + (start - target) x r / d in integers, truncated toward zero.
int32_t IntegerStep(int32_t target, int32_t start, int32_t remaining, int32_t duration) {
    // The 64-bit product avoids overflow. The quotient is truncated before the target is added:
    // from 0 to 100 with 1 of 3 frames left, -100 / 3 gives -33 and the result is 67, where
    // TruncatedStep gives 66.
    const int64_t step = target + (int64_t(start) - target) * remaining / duration;
    return int32_t(std::clamp<int64_t>(step, INT32_MIN, INT32_MAX));
}

double ZoomStep(double target, double start, int32_t remaining, int32_t duration) {
    // Keeps the fraction, so a zoom interrupted midway does not jump to a whole percent.
    return target + (start - target) * remaining / duration;
}

}  // namespace

double TruncatedStep(double target, double start, int32_t remaining, int32_t duration) {
    return std::trunc(target + (start - target) * remaining / duration);
}

// The start fields are both read and overwritten, while the frame counts stay. A second call with
// the same counts would advance again: from 0 to 100 at half time, first 50, then 75. The duration
// must not be 0.
void TakeCurrentAsStart(Game_PictureSlot& slot, Game_PictureStartKind kind, bool opacity) {
    const int32_t r = slot.transitionRemaining, d = slot.transitionDuration;
    if (kind == START_CORNERS) {
        for (int32_t corner = 0; corner < 4; ++corner) {
            slot.cornerXFrom[corner] = TruncatedStep(slot.cornerX[corner], slot.cornerXFrom[corner], r, d);
            slot.cornerYFrom[corner] = TruncatedStep(slot.cornerY[corner], slot.cornerYFrom[corner], r, d);
        }
    } else {
        slot.xFrom = TruncatedStep(slot.x, slot.xFrom, r, d);
        slot.yFrom = TruncatedStep(slot.y, slot.yFrom, r, d);
    }
    slot.zoomXFrom = ZoomStep(slot.zoomX, slot.zoomXFrom, r, d);
    slot.zoomYFrom = ZoomStep(slot.zoomY, slot.zoomYFrom, r, d);
    slot.angleFrom = IntegerStep(slot.angle, slot.angleFrom, r, d);
    if (opacity) slot.opacityFrom = IntegerStep(slot.opacity, slot.opacityFrom, r, d);
    slot.colorRFrom = IntegerStep(slot.colorR, slot.colorRFrom, r, d);
    slot.colorGFrom = IntegerStep(slot.colorG, slot.colorGFrom, r, d);
    slot.colorBFrom = IntegerStep(slot.colorB, slot.colorBFrom, r, d);
}

void TakeTargetsAsStart(Game_PictureSlot& slot, Game_PictureStartKind kind) {
    if (kind == START_CORNERS) {
        for (int32_t corner = 0; corner < 4; ++corner) {
            slot.cornerXFrom[corner] = slot.cornerX[corner];
            slot.cornerYFrom[corner] = slot.cornerY[corner];
        }
    } else {
        slot.xFrom = slot.x;
        slot.yFrom = slot.y;
    }
    // Pattern and blend mode are taken over here, unlike in TakeCurrentAsStart, because the
    // finished transition has fully reached them.
    slot.patternFrom = slot.pattern;
    slot.opacityFrom = slot.opacity;
    slot.blendModeFrom = slot.blendMode;
    slot.zoomXFrom = slot.zoomX;
    slot.zoomYFrom = slot.zoomY;
    slot.angleFrom = slot.angle;
    slot.colorRFrom = slot.colorR;
    slot.colorGFrom = slot.colorG;
    slot.colorBFrom = slot.colorB;
}

void MoveCornerTargets(Game_PictureSlot& slot, double x, double y, bool relative) {
    double shiftX = x, shiftY = y;
    if (!relative) {
        double sumX = 0, sumY = 0;
        for (int32_t corner = 0; corner < 4; ++corner) {
            sumX += slot.cornerXFrom[corner];
            sumY += slot.cornerYFrom[corner];
        }
        // All corners get one common shift, so the shape is kept. Corners at x = 0, 100, 100, 0
        // have the mean 50; a target of 80 shifts each by 30 to 30, 130, 130, 30.
        shiftX = x - std::trunc(sumX / 4);
        shiftY = y - std::trunc(sumY / 4);
    }
    for (int32_t corner = 0; corner < 4; ++corner) {
        slot.cornerX[corner] = slot.cornerXFrom[corner] + shiftX;
        slot.cornerY[corner] = slot.cornerYFrom[corner] + shiftY;
    }
}

void SetNewValues(Game_PictureSlot& slot, int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX,
                  int32_t zoomY, int32_t angle, int32_t colorWord, bool zoomTogether) {
    // A kept value leaves the old target standing, so a change still under way goes on towards it.
    if (pattern != PICTURE_KEEP) slot.pattern = pattern;
    if (opacity != PICTURE_KEEP) slot.opacity = opacity;
    if (blend != PICTURE_KEEP_BLEND) slot.blendMode = blend;
    if (zoomTogether) {
        // One kept zoom blocks both, so the proportions cannot change by half a command.
        if (zoomX != PICTURE_KEEP && zoomY != PICTURE_KEEP) {
            slot.zoomX = zoomX;
            slot.zoomY = zoomY;
        }
    } else {
        if (zoomX != PICTURE_KEEP) slot.zoomX = zoomX;
        if (zoomY != PICTURE_KEEP) slot.zoomY = zoomY;
    }
    if (angle != PICTURE_KEEP) slot.angle = angle;
    if (!(colorWord & PICTURE_KEEP_COLOR)) DecodePictureColor(colorWord, &slot.colorR, &slot.colorG, &slot.colorB);
}

bool PicturePatternFits(Game_PictureSlot& slot) {
    const int64_t pieces = int64_t(slot.pieceHandles.size());
    // A picture without piece handles passes. With 4 pieces, pattern 4 fits and 5 is refused.
    if (pieces < 1 || pieces >= slot.pattern) return true;
    ShowErrorWindow(FillMessage(LookupMessageText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"),
                                {MessageNumber(slot.pictureId), MessageNumber(slot.pattern), MessageNumber(int32_t(pieces))})
                        .c_str(),
                    LookupMessageText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"),
                    DataHooks.EventLocation().c_str());
    return false;
}

namespace {

// The fraction of the drawn width and height at which an anchor lies.
void AnchorFractions(int32_t anchor, double* fx, double* fy) {
    // Indexed by the same anchor codes as AnchorOffset, so the two must agree; here halves are
    // exact rather than integer.
    static const double fractions[7][2] = {{0, 0}, {0.5, 0.5}, {0, 1}, {1, 0}, {1, 1}, {0.5, 0}, {0.5, 1}};
    const int32_t code = anchor >= 0 && anchor <= 6 ? anchor : 0;
    *fx = fractions[code][0];
    *fy = fractions[code][1];
}

double Between(double target, double start, int32_t remaining, int32_t duration) {
    // Without a running transition the target is returned, which also avoids dividing by 0.
    return remaining > 0 && duration > 0 ? target + (start - target) * remaining / duration : target;
}

}  // namespace

void PlacePictureRectangle(Game_PictureSlot& slot) {
    const int32_t r = slot.transitionRemaining, d = slot.transitionDuration;
    double fx, fy, fromFx, fromFy;
    AnchorFractions(slot.anchor, &fx, &fy);
    AnchorFractions(slot.anchorFrom, &fromFx, &fromFy);
    // The left edge is interpolated, not the anchor point, so a change of anchor or size also runs
    // smoothly. A piece 100 wide, centred, going from x = 100 to 200 has edges 50 and 150, and
    // stands at 100 halfway.
    const double left = Between(slot.x - fx * slot.pieceWidth * slot.zoomX / 100,
                                slot.xFrom - fromFx * slot.previousPieceWidth * slot.zoomXFrom / 100, r, d);
    const double top = Between(slot.y - fy * slot.pieceHeight * slot.zoomY / 100,
                               slot.yFrom - fromFy * slot.previousPieceHeight * slot.zoomYFrom / 100, r, d);
    // Takes off the scroll that ApplyScrollFlag added to the stored position, using its present
    // value, so the picture moves with the map.
    const double scrollX = slot.followsMapScroll ? ActiveMap.ScrollX / 4 : 0;
    const double scrollY = slot.followsMapScroll ? ActiveMap.ScrollY / 4 : 0;
    slot.drawnLeft = left - scrollX;
    slot.drawnTop = top - scrollY;
    // The width uses the current piece size with the interpolated zoom: 200 pixels halfway from 50
    // to 100 percent are 150 wide.
    slot.drawnRight = slot.drawnLeft + Between(slot.zoomX, slot.zoomXFrom, r, d) * slot.pieceWidth / 100;
    slot.drawnBottom = slot.drawnTop + Between(slot.zoomY, slot.zoomYFrom, r, d) * slot.pieceHeight / 100;
}
