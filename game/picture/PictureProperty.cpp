// The properties of a picture as read by scripts: current position, size,
// pattern, opacity, angle, zoom, mouse-over, shown and text-finished states,
// corners and movie time, interpolated as the drawing shows them.
#include <algorithm>
#include <cmath>

#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "map/ActiveMap.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureHooks.h"
#include "picture/PictureList.h"
#include "picture/PictureTransition.h"
#include "common/GameGlobals.h"

namespace {

constexpr double PI_APPROX = 3.1415926535;
// An angle sum above this (just under a full turn) puts the point inside.
constexpr double INSIDE_ANGLE_SUM = 6.233185307;
// A stopped movie this close to its end reads as at its end.
constexpr int64_t MOVIE_END_SLACK_MS = 24;

// Remaining counts down from Duration to 0, so the result is the start value when both are equal
// and exactly the target at 0. From 100 to 200 with 3 of 10 frames left: 200 + (100 - 200) * 3 /
// 10 = 170. Duration must not be 0; CurrentStep sees to that.
struct Interpolation {
    int32_t Remaining, Duration;
    double Of(double target, double start) const { return target + (start - target) * Remaining / Duration; }
    // The product is taken in 64 bits so that wide values don't overflow, and the division drops
    // its fraction: from 0 to 10 with 1 of 3 frames left gives 10 - 3 = 7, where Of gives 6.67.
    int32_t OfInt(int32_t target, int32_t start) const {
        return int32_t(std::clamp<int64_t>(target + (int64_t(start) - target) * Remaining / Duration, INT32_MIN, INT32_MAX));
    }
};

// The remaining count can stand at -1 after a transition, and a duration can be 0. Clamped here, a
// picture at rest reads as its target and nothing divides by 0.
Interpolation CurrentStep(const Game_PictureSlot& slot) {
    return {std::max(0, slot.transitionRemaining), std::max(1, slot.transitionDuration)};
}

// Drops the fraction towards zero (-2.7 gives -2). The clamp comes before the cast because casting
// a double outside the int32 range is undefined.
int32_t Truncated(double value) { return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX))); }

double ScrollShift(const Game_PictureSlot& slot, bool vertical) {
    if (slot.followsMapScroll != 1) return 0;
    return (vertical ? ActiveMap.ScrollY : ActiveMap.ScrollX) / 4;
}

// For a four-corner picture this is the mean of its corners, otherwise the interpolated x or y.
// The anchor plays no part in either.
int32_t Position(const Game_PictureSlot& slot, bool vertical) {
    const Interpolation now = CurrentStep(slot);
    const double shift = ScrollShift(slot, vertical);
    const int32_t loop = vertical ? slot.loopOffsetY : slot.loopOffsetX;
    if (slot.hasFourCorners == 1) {
        const double* target = vertical ? slot.cornerY : slot.cornerX;
        const double* start = vertical ? slot.cornerYFrom : slot.cornerXFrom;
        double sum = 0;
        // The running sum loses its fraction at each corner, which can change the result: 10.5,
        // 10.5, 11.5, 11.5 add up to 42 instead of 44, so the mean reads 10, not 11.
        for (int32_t corner = 0; corner < 4; ++corner) sum = std::trunc(sum + now.Of(target[corner], start[corner]));
        return Truncated(std::trunc(sum / 4) + loop - shift);
    }
    return Truncated((vertical ? now.Of(slot.y, slot.yFrom) : now.Of(slot.x, slot.xFrom)) - shift + loop);
}

// Unlike Position, this leaves the loop offset out. The -1 for a picture without four corners can
// also be a real coordinate.
int32_t Corner(const Game_PictureSlot& slot, int32_t corner, bool vertical) {
    if (slot.hasFourCorners != 1) return -1;
    const Interpolation now = CurrentStep(slot);
    const double value = vertical ? now.Of(slot.cornerY[corner], slot.cornerYFrom[corner])
                                  : now.Of(slot.cornerX[corner], slot.cornerXFrom[corner]);
    return Truncated(value - ScrollShift(slot, vertical));
}

// The angle sum of a polygon of vectors; a vector of length 0 (the point on
// a corner) counts as inside.
double AngleSum(const double (*vectors)[2], int32_t count) {
    double sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double* a = vectors[i];
        const double* b = vectors[(i + 1) % count];
        // Lengths are cut to whole pixels, so a point less than one pixel from a corner already
        // counts as on it. Shortened lengths can also push the quotient past 1, hence the clamp
        // before acos.
        const double lengths = std::trunc(std::hypot(a[0], a[1])) * std::trunc(std::hypot(b[0], b[1]));
        if (lengths == 0) return INSIDE_ANGLE_SUM + 1;
        sum += std::acos(std::clamp((a[0] * b[0] + a[1] * b[1]) / lengths, -1.0, 1.0));
    }
    return sum;
}

// The slot is not const because DrawPicture refreshes the drawn edges and corners that the tests
// below read; it has to run before them.
int32_t MouseOver(Game_PictureSlot& slot) {
    if (slot.isErased != 0) return 0;
    int32_t mouseX = 0, mouseY = 0;
    if (!PictureHooks.MousePosition(&mouseX, &mouseY)) return 0;
    // Placed as the drawing places it, without drawing: window skins and
    // shapes at their own size, the offset, shake and zoom effects included.
    DrawPicture(slot, false);
    const Interpolation now = CurrentStep(slot);
    const Game_PictureEffects& e = slot.effects;
    // Same countdown as Interpolation, written from the target back: from 0 to 900 with 5 of 20
    // frames left, 900 - 225 = 675.
    const int32_t extraAngle = e.angleTarget - int32_t(int64_t(e.angleTarget - e.angleStart) * e.angleRemaining /
                                                       std::max(1, e.angleDuration));
    // Angles are in tenths of a degree: 900 * PI_APPROX / 1800 is a quarter turn in radians.
    const double theta = now.OfInt(slot.angle, slot.angleFrom) * PI_APPROX / 1800 + extraAngle * PI_APPROX / 1800;
    const bool fourCorners = slot.hasFourCorners == 1;
    // Older data versions, window pictures and unturned rectangles use the plain bounding box at
    // the end.
    const bool exact = DataVersion() >= DATA_VERSION_EXACT_PICTURE_MOUSE_TEST &&
                       slot.isWindowPicture == 0 && (fourCorners || theta != 0);
    if (exact && fourCorners) {
        // The quad split along both diagonals, two triangles for each; being in one of them is
        // enough.
        const int32_t triangles[4][3] = {{0, 2, 3}, {0, 1, 2}, {1, 2, 3}, {3, 0, 1}};
        double largest = 0;
        for (const auto& triangle : triangles) {
            double vectors[3][2];
            for (int32_t i = 0; i < 3; ++i) {
                vectors[i][0] = slot.drawnCornerX[triangle[i]] - mouseX;
                vectors[i][1] = slot.drawnCornerY[triangle[i]] - mouseY;
            }
            largest = std::max(largest, AngleSum(vectors, 3));
            if (largest > INSIDE_ANGLE_SUM) return 1;
        }
        return 0;
    }
    if (exact) {
        const double centreX = std::trunc((slot.drawnLeft + slot.drawnRight) / 2);
        const double centreY = std::trunc((slot.drawnTop + slot.drawnBottom) / 2);
        // The corners must go round the edge in order, since AngleSum pairs each with the next.
        const double xs[4] = {slot.drawnLeft, slot.drawnRight, slot.drawnRight, slot.drawnLeft};
        const double ys[4] = {slot.drawnTop, slot.drawnTop, slot.drawnBottom, slot.drawnBottom};
        double vectors[4][2];
        for (int32_t i = 0; i < 4; ++i) {
            const double dx = xs[i] - centreX, dy = ys[i] - centreY;
            // Turns the corner about the truncated centre, then makes it relative to the mouse. At
            // a quarter turn, an offset of (10, 0) becomes (0, 10).
            vectors[i][0] = centreX + dx * std::cos(theta) - dy * std::sin(theta) - mouseX;
            vectors[i][1] = centreY + dx * std::sin(theta) + dy * std::cos(theta) - mouseY;
        }
        return AngleSum(vectors, 4) > INSIDE_ANGLE_SUM ? 1 : 0;
    }
    double left, right, top, bottom;
    if (fourCorners) {
        left = right = std::trunc(slot.drawnCornerX[0]);
        top = bottom = std::trunc(slot.drawnCornerY[0]);
        for (int32_t corner = 1; corner < 4; ++corner) {
            left = std::min(left, std::trunc(slot.drawnCornerX[corner]));
            right = std::max(right, std::trunc(slot.drawnCornerX[corner]));
            top = std::min(top, std::trunc(slot.drawnCornerY[corner]));
            bottom = std::max(bottom, std::trunc(slot.drawnCornerY[corner]));
        }
    } else {
        // Left may lie beyond right, and top beyond bottom, so the edges are sorted first. The
        // test below includes both edges.
        left = std::min(slot.drawnLeft, slot.drawnRight);
        right = std::max(slot.drawnLeft, slot.drawnRight);
        top = std::min(slot.drawnTop, slot.drawnBottom);
        bottom = std::max(slot.drawnTop, slot.drawnBottom);
    }
    return mouseX >= left && mouseX <= right && mouseY >= top && mouseY <= bottom ? 1 : 0;
}

int32_t TextFullyShown(const Game_PictureSlot& slot) {
    if (slot.isTextPicture != 1) return -1;
    const Game_TextDrawer& drawer = slot.textDrawer;
    // Counts in bytes of text, less the progress of one frame step, plus 1. With a FrameStep of 1,
    // speed 60 and no hidden bytes, a 12-byte text is done at progress 13: 13 - 2 + 1 = 12.
    const double shown = std::trunc(drawer.progress) + drawer.hiddenBytes - FrameStep * drawer.speed / 30 + 1;
    return shown >= double(drawer.text.size()) ? 1 : 0;
}

int64_t MovieLength(const Game_PictureSlot& slot) {
    // At least one frame is assumed. Frame times are in microseconds, the result in milliseconds:
    // 300 frames of 33333 give 9999.
    const int64_t frames = std::max<int64_t>(GraphicsCalls.MovieTotalFrames(slot.imageHandle), 1);
    return frames * GraphicsCalls.MovieFrameTime(slot.imageHandle) / 1000;
}

int32_t MovieTime(const Game_PictureSlot& slot) {
    const int64_t length = MovieLength(slot);
    const int64_t time = GraphicsCalls.MovieTell(slot.imageHandle);
    // With a length of 9999, a stopped movie at 9980 reads 9999; one still playing reads 9980.
    if (slot.moviePlaying == 0 && length > 0 && length - time <= MOVIE_END_SLACK_MS) {
        return int32_t(std::min<int64_t>(length, INT32_MAX));
    }
    return int32_t(time);
}

}  // namespace

int32_t GetPictureProperty(Game_PictureSlot& slot, int32_t property) {
    const Interpolation now = CurrentStep(slot);
    const bool sized = slot.isWindowPicture == 1 || slot.shapeKind != SHAPE_NONE;
    switch (property) {
    case 0: return Position(slot, false);
    case 1: return Position(slot, true);
    // Windows and shapes keep their size in the split counts. The zoom used is the target, not the
    // current step: 320 at zoom 50 gives 160. Other pictures give their piece size without zoom.
    case 2: return sized ? Truncated(slot.splitCountX * slot.zoomX / 100) : slot.pieceWidth;
    case 3: return sized ? Truncated(slot.splitCountY * slot.zoomY / 100) : slot.pieceHeight;
    case 4: return slot.pattern;
    case 5: return now.OfInt(slot.opacity, slot.opacityFrom);
    case 6: return now.OfInt(slot.angle, slot.angleFrom);
    case 7: {
        const double zoomX = now.Of(slot.zoomX, slot.zoomXFrom);
        // One number for both zooms: x, unless x is exactly 100, then y. So 100 by 150 reads 150.
        return Truncated(zoomX == 100.0 ? now.Of(slot.zoomY, slot.zoomYFrom) : zoomX);
    }
    case 8: return MouseOver(slot);
    // A picture fading out to its erase still counts as shown until its transition has run out.
    case 9: return slot.isErased != 0 || (slot.eraseWhenDone != 0 && slot.transitionRemaining <= 0) ? 0 : 1;
    case 10: return TextFullyShown(slot);
    case 11: return Truncated(now.Of(slot.zoomX, slot.zoomXFrom));
    case 12: return Truncated(now.Of(slot.zoomY, slot.zoomYFrom));
    case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
        // Pairs of x and y by corner: 16 gives corner (16 - 13) / 2 = 1 and, with remainder 1, its
        // y.
        return Corner(slot, (property - 13) / 2, (property - 13) % 2 == 1);
    case 21: return MovieTime(slot);
    case 22: return int32_t(std::clamp<int64_t>(MovieLength(slot), INT32_MIN, INT32_MAX));
    default: return -1;
    }
}
