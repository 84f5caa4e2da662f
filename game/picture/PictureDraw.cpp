// Drawing one picture: every moving value between its start and its target,
// the running effects folded in, the picture placed by its anchor (the
// rectangle kept in the slot for the property queries), then the draw state
// and the library draws of an image piece, a window, a shape, a gradient or
// a text.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "map/ActiveMap.h"
#include "message/TextDrawer.h"
#include "picture/GraphicsCalls.h"
#include "picture/MaskScreen.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// Positions carry this bias while they are truncated, so truncation rounds
// down for every position on or near the screen.
constexpr double COORDINATE_BIAS = 10000.0;
// Angles are in tenths of a degree. The two factors differ in their last digits, so exchanging
// them could tip a truncated coordinate over to the next pixel.
constexpr double RADIANS_PER_TENTH_PLACING = 3.1415926535 / 1800.0;
constexpr double RADIANS_PER_TENTH_DRAWING = 0.0017453292519444446;
constexpr int32_t FULL_TURN = 3600;
constexpr int32_t NEUTRAL_PERCENT = 100;
// Turns a percentage step into brightness: 100 steps make 255.
constexpr double CHANNEL_STEP = 2.55;
// Pictures this far above the top still count as on screen.
constexpr double CULL_TOP_MARGIN = -10.0;
constexpr int32_t GRADIENT_DIGIT_STEP = 29;
constexpr int32_t ANCHOR_TOP_CENTRE = 5, ANCHOR_BOTTOM_CENTRE = 6;
// Triangle directions (down is 1).
constexpr int32_t TRIANGLE_LEFT = 2, TRIANGLE_RIGHT = 3, TRIANGLE_UP = 4;

// Picture blend number -> library blend mode.
constexpr int32_t BLEND_MODES[] = {GAME_BLEND_ALPHA, GAME_BLEND_ADD, GAME_BLEND_SUBTRACT, 11, 10};

int32_t LibraryBlendMode(int32_t blendNumber) {
    // An unknown number draws as the plain alpha blend.
    return blendNumber >= 0 && blendNumber < 5 ? BLEND_MODES[blendNumber] : BLEND_MODES[0];
}

// Rounds down without a floor call: -0.5 becomes 9999.5, is cut to 9999 and ends as -1, where
// plain truncation would give 0. The clamp comes before the cast because converting a double
// outside the int32 range is undefined.
int32_t Biased(double value) {
    const double biased = std::trunc(value + COORDINATE_BIAS) - COORDINATE_BIAS;
    return int32_t(std::clamp(biased, double(INT32_MIN), double(INT32_MAX)));
}

// Gives the share of the width and height that lies left of and above the anchor. Codes 0 to 6 are
// top-left, centre, bottom-left, top-right, bottom-right, top centre and bottom centre; any other
// code counts as top-left.
void AnchorFractions(int32_t anchor, double* fx, double* fy) {
    static const double xs[] = {0, 0.5, 0, 1, 1, 0.5, 0.5};
    static const double ys[] = {0, 0.5, 1, 0, 1, 0, 1};
    const int32_t code = anchor >= 0 && anchor <= 6 ? anchor : 0;
    *fx = xs[code];
    *fy = ys[code];
}

// value = target + (start - target) x remaining / duration.
struct Blend {
    double remaining, duration;
    // The target comes first in the call. With target 200, start 100 and 15 of 60 frames left, the
    // result is 175. The duration must not be 0, which DrawPicture ensures.
    double operator()(double target, double start) const { return target + (start - target) * remaining / duration; }
};

// What the running effects add this frame.
struct EffectShare {
    double color[3] = {};
    double offsetX = 0, offsetY = 0;
    // The pivot of an extra zoom, and its percentage; 100 leaves every coordinate where it is.
    double pointX = 0, pointY = 0, pointPercent = NEUTRAL_PERCENT;
};

// The values of both ends after the effects.
struct Ends {
    // Both ends are kept because anchors and sizes may differ between them: each end is placed on
    // its own, and only the resulting positions are blended.
    double x, xFrom, y, yFrom;
    double zoomX, zoomXFrom, zoomY, zoomYFrom;
    double angle, angleFrom;
    double opacity, opacityFrom;
    double cornerX[4], cornerXFrom[4], cornerY[4], cornerYFrom[4];
};

// The share of an effect still to run. A duration below 1 counts as 1, so an effect that was never
// set up cannot divide by zero.
double CounterShare(int32_t counter, int32_t duration) { return double(counter) / std::max(duration, 1); }

void UnpackColor(int32_t packed, int32_t channels[3]) {
    channels[0] = (packed >> 16) & 0xFF;
    channels[1] = (packed >> 8) & 0xFF;
    channels[2] = packed & 0xFF;
}

void AddColorShare(EffectShare& share, int32_t packed, double factor) {
    int32_t channels[3];
    UnpackColor(packed, channels);
    // A channel of 100 adds nothing; at factor 1, a channel of 200 adds 255 and a channel of 0
    // takes 255 away.
    for (int32_t c = 0; c < 3; ++c) share.color[c] += (channels[c] - NEUTRAL_PERCENT) * CHANNEL_STEP * factor;
}

// Does the work of Blend, but on an effect's own counter, since effects run independently of the
// picture's move. With target 50, start 10 and 5 of 20 frames left it gives 40; at counter 0 it
// gives the target.
double Stepped(int32_t target, int32_t start, int32_t counter, int32_t duration) {
    return target - (double(target) - start) * CounterShare(counter, duration);
}

void AddColorEffects(const Game_PictureEffects& e, EffectShare& share) {
    // The flash begins at double strength and fades evenly to nothing as its counter runs out.
    if (e.flashRemaining > 0) AddColorShare(share, e.flashColor, 2.0 * CounterShare(e.flashRemaining, e.flashDuration));
    if (e.waveCounter > 0) {
        const int64_t half = e.wavePeriod / 2;
        // A triangle wave. With a period of 40, counters 40, 30, 20 and 10 give strengths 0, 0.5,
        // 1 and 0.5. A period of 1 has a half of 0 and is skipped to avoid dividing by it.
        if (half > 0) AddColorShare(share, e.waveColor, double(half - std::llabs(e.waveCounter - half)) / double(half));
    }
    int32_t target[3], start[3];
    UnpackColor(e.colorTarget, target);
    UnpackColor(e.colorStart, start);
    for (int32_t c = 0; c < 3; ++c) {
        // This shift has no running check: once its counter reaches 0, it stays at the target
        // colour. The doubled factor means that a channel of 150 already adds 255.
        const double channel = Stepped(target[c], start[c], e.colorRemaining, e.colorDuration);
        share.color[c] += (channel - NEUTRAL_PERCENT) * CHANNEL_STEP * 2.0;
    }
    if (e.pulseFrames > 0) {
        const int64_t f = e.pulseFrames, n = e.pulsePhase;
        // Both modes start at double strength and reach zero when the phase equals the frame
        // count. Mode 0 then rises again, while the others keep to the straight line. At 15 of 30
        // frames either gives 1.
        const int64_t distance = e.pulseMode == 0 ? std::llabs(n - f) : f - n;
        AddColorShare(share, e.pulseColor, 2.0 * double(distance) / double(f));
    }
}

void AddMotionEffects(const Game_PictureEffects& e, EffectShare& share) {
    share.offsetX = Stepped(e.offsetXTarget, e.offsetXStart, e.offsetRemaining, e.offsetDuration);
    share.offsetY = Stepped(e.offsetYTarget, e.offsetYStart, e.offsetRemaining, e.offsetDuration);
    if (e.shakeCount > 0) {
        const int64_t half = std::max(e.shakeHalfPeriod, 1), n = e.shakeCountdown;
        // Odd and even counts swing to opposite sides, so the direction flips as the count changes
        // by one.
        const int64_t sign = e.shakeCount % 2 != 0 ? 1 : -1;
        const auto swing = [&](int64_t amplitude) {
            // Rises from 0 to the amplitude at the half period and falls back over the second
            // half. With half 10 and amplitude 8, countdowns 5 and 15 both give 4. The
            // whole-number division keeps the shake on whole pixels.
            return n < half ? n * amplitude / half * sign : (amplitude - amplitude * (n - half) / half) * sign;
        };
        share.offsetX += double(swing(e.shakeX));
        share.offsetY += double(swing(e.shakeY));
    }
    if (e.pointZoomTarget != NEUTRAL_PERCENT || e.pointZoomStart != NEUTRAL_PERCENT) {
        // A finished zoom takes its targets directly; in Stepped, a counter below 0 would run past
        // them.
        if (e.pointRemaining < 1) {
            share.pointX = e.pointXTarget, share.pointY = e.pointYTarget, share.pointPercent = e.pointZoomTarget;
        } else {
            share.pointX = Stepped(e.pointXTarget, e.pointXStart, e.pointRemaining, e.pointDuration);
            share.pointY = Stepped(e.pointYTarget, e.pointYStart, e.pointRemaining, e.pointDuration);
            share.pointPercent = Stepped(e.pointZoomTarget, e.pointZoomStart, e.pointRemaining, e.pointDuration);
        }
    }
}

// The zoom, angle, opacity and pivot effects applied to both ends.
void ApplyShapeEffects(const Game_PictureSlot& slot, const Blend& blend, Ends& v) {
    // The order of the steps matters: the pivot comes last because it turns and scales its offset
    // by the zoom and angle that the earlier effects have already changed.
    const Game_PictureEffects& e = slot.effects;
    if (slot.effect12Active != 0) {
        // This zoom multiplies the picture's own: 150 with an effect of 50 gives 75. The swing
        // that follows adds percentage points instead.
        const double zx = Stepped(e.zoomXTarget, e.zoomXStart, e.zoomRemaining, e.zoomDuration) / 100.0;
        const double zy = Stepped(e.zoomYTarget, e.zoomYStart, e.zoomRemaining, e.zoomDuration) / 100.0;
        v.zoomX *= zx, v.zoomXFrom *= zx, v.zoomY *= zy, v.zoomYFrom *= zy;
    }
    if (e.swingPeriod != 0 && e.swingCountdown >= 0) {
        const double period = e.swingPeriod;
        // Rises from 0 at twice the period to full at the period, then falls to 0. With period 20,
        // countdown 30 and a swing of 40, d is 10 and the zoom gains 20 points.
        const double d = period - std::fabs(double(e.swingCountdown) - period);
        v.zoomX += d * e.swingX / period, v.zoomXFrom += d * e.swingX / period;
        v.zoomY += d * e.swingY / period, v.zoomYFrom += d * e.swingY / period;
    }
    if (slot.effect13And14Active != 0) {
        const double angle = Stepped(e.angleTarget, e.angleStart, e.angleRemaining, e.angleDuration);
        const double opacity = Stepped(e.opacityTarget, e.opacityStart, e.opacityRemaining, e.opacityDuration);
        // Adding the same amount to both ends shifts the blended value by exactly that amount,
        // whatever stage the move has reached.
        v.angle += angle, v.angleFrom += angle, v.opacity += opacity, v.opacityFrom += opacity;
    }
    if (slot.effect11Active != 0) {
        const double theta = blend(v.angle, v.angleFrom) * RADIANS_PER_TENTH_PLACING;
        const double zx = blend(v.zoomX, v.zoomXFrom), zy = blend(v.zoomY, v.zoomYFrom);
        const double px = Stepped(e.pivotXTarget, e.pivotXStart, e.pivotRemaining, e.pivotDuration);
        const double py = Stepped(e.pivotYTarget, e.pivotYStart, e.pivotRemaining, e.pivotDuration);
        // The offset turns and grows with the picture: a pivot of (10, 0) at 90 degrees and zoom
        // 200 becomes (0, 20).
        const double ex = std::trunc((std::cos(theta) * px * zx - std::sin(theta) * py * zy) / 100.0);
        const double ey = std::trunc((std::sin(theta) * px * zx + std::cos(theta) * py * zy) / 100.0);
        v.x += ex, v.xFrom += ex, v.y += ey, v.yFrom += ey;
        for (int32_t i = 0; i < 4; ++i) {
            // The corners need the same shift, because a four-corner picture is placed from them
            // and not from x and y.
            v.cornerX[i] += ex, v.cornerXFrom[i] += ex, v.cornerY[i] += ey, v.cornerYFrom[i] += ey;
        }
    }
}

Ends ReadEnds(const Game_PictureSlot& slot) {
    // Ends has no default values, so a field added to it must be filled here too. It is a copy,
    // which lets the effects change it without touching the slot.
    Ends v;
    v.x = std::trunc(slot.x), v.xFrom = std::trunc(slot.xFrom), v.y = std::trunc(slot.y), v.yFrom = std::trunc(slot.yFrom);
    v.zoomX = slot.zoomX, v.zoomXFrom = slot.zoomXFrom, v.zoomY = slot.zoomY, v.zoomYFrom = slot.zoomYFrom;
    v.angle = slot.angle, v.angleFrom = slot.angleFrom;
    v.opacity = slot.opacity, v.opacityFrom = slot.opacityFrom;
    for (int32_t i = 0; i < 4; ++i) {
        v.cornerX[i] = slot.cornerX[i], v.cornerXFrom[i] = slot.cornerXFrom[i];
        v.cornerY[i] = slot.cornerY[i], v.cornerYFrom[i] = slot.cornerYFrom[i];
    }
    return v;
}

// Overwrites the starts with the targets, so a picture being erased stands still at its final
// place while it fades. The opacity start is left alone, since DrawPicture works out the fading
// opacity separately.
void StopAtTargets(Game_PictureSlot& slot) {
    slot.xFrom = slot.x, slot.yFrom = slot.y;
    slot.zoomXFrom = slot.zoomX, slot.zoomYFrom = slot.zoomY;
    slot.angleFrom = slot.angle;
    for (int32_t i = 0; i < 4; ++i) slot.cornerXFrom[i] = slot.cornerX[i], slot.cornerYFrom[i] = slot.cornerY[i];
}

// Where the picture lies this frame, in game pixels (a text picture's
// corner in device pixels), before the effect offsets and the map scroll.
struct Placement {
    // The kind tells the later steps which fields to use and which unit they are in. BOX is used
    // for windows and shapes, UPRIGHT and TURNED for image pieces.
    enum Kind { TEXT, UPRIGHT, TURNED, CORNERS, BOX } kind = UPRIGHT;
    double left = 0, top = 0, right = 0, bottom = 0;
    // Turned pictures: the point given to the draw call.
    double pointX = 0, pointY = 0;
    double cornerX[4] = {}, cornerY[4] = {};
};

bool IsUpright(const Ends& v) {
    // Both ends must share one angle of whole turns. A picture spinning from 0 to 3600 looks
    // upright at each end but is turned on the way, so it does not pass.
    return v.angle == v.angleFrom && std::fmod(v.angle, double(FULL_TURN)) == 0.0;
}

void PlaceText(const Game_PictureSlot& slot, const Blend& blend, const Ends& v, Placement& p) {
    const double theta = blend(v.angle, v.angleFrom) * RADIANS_PER_TENTH_PLACING;
    // Finds the top-left corner that keeps the anchor point at (x, y) after turning. Unturned,
    // with a centre anchor, width 100 and zoom 200, the corner lies 100 left of x.
    const auto corner = [&](int32_t anchor, double x, double y, double w, double h, double zx, double zy, double* cx,
                            double* cy) {
        double fx, fy;
        AnchorFractions(anchor, &fx, &fy);
        const double ox = fx * w * zx / 100.0, oy = fy * h * zy / 100.0;
        *cx = x - (std::cos(theta) * ox - std::sin(theta) * oy);
        *cy = y - (std::sin(theta) * ox + std::cos(theta) * oy);
    };
    double tx, ty, fx, fy;
    corner(slot.anchor, v.x, v.y, slot.pieceWidth, slot.pieceHeight, v.zoomX, v.zoomY, &tx, &ty);
    // The starting end uses its own anchor and the previous text's size, so a change of either
    // glides along with the move instead of jumping.
    corner(slot.anchorFrom, v.xFrom, v.yFrom, slot.previousPieceWidth, slot.previousPieceHeight, v.zoomXFrom,
           v.zoomYFrom, &fx, &fy);
    p.kind = Placement::TEXT;
    p.left = blend(tx, fx), p.top = blend(ty, fy);
    // The right and bottom edges follow from the zoomed size alone; the angle does not enter into
    // them.
    p.right = p.left + blend(v.zoomX, v.zoomXFrom) * slot.pieceWidth / 100.0;
    p.bottom = p.top + blend(v.zoomY, v.zoomYFrom) * slot.pieceHeight / 100.0;
}

// The anchored top-left corner (fraction 0) or centre (0.5) of one end.
double AnchoredEdge(double position, double fraction, double size, double zoom, double at) {
    // For position 300, a centre anchor, size 100 and zoom 200, the left edge is 300 - 100 = 200
    // and the centre is 300.
    return position + (at - fraction) * size * zoom / 100.0;
}

void PlaceImage(const Game_PictureSlot& slot, const Blend& blend, const Ends& v, double width, double height,
                double widthFrom, double heightFrom, Placement& p) {
    double fx, fy, ffx, ffy;
    AnchorFractions(slot.anchor, &fx, &fy);
    AnchorFractions(slot.anchorFrom, &ffx, &ffy);
    const double zx = blend(v.zoomX, v.zoomXFrom), zy = blend(v.zoomY, v.zoomYFrom);
    // Windows take this path at any angle, since their rectangle is not turned.
    if (slot.isWindowPicture != 0 || IsUpright(v)) {
        p.kind = slot.isWindowPicture != 0 ? Placement::BOX : Placement::UPRIGHT;
        p.left = blend(AnchoredEdge(v.x, fx, width, v.zoomX, 0), AnchoredEdge(v.xFrom, ffx, widthFrom, v.zoomXFrom, 0));
        p.top = blend(AnchoredEdge(v.y, fy, height, v.zoomY, 0), AnchoredEdge(v.yFrom, ffy, heightFrom, v.zoomYFrom, 0));
        p.right = p.left + zx * width / 100.0;
        p.bottom = p.top + zy * height / 100.0;
        return;
    }
    p.kind = Placement::TURNED;
    // Turned pictures are placed by their centre, the one point that turning about it does not
    // move. The edges set below are those of the unturned rectangle.
    const double cx =
        blend(AnchoredEdge(v.x, fx, width, v.zoomX, 0.5), AnchoredEdge(v.xFrom, ffx, widthFrom, v.zoomXFrom, 0.5));
    const double cy =
        blend(AnchoredEdge(v.y, fy, height, v.zoomY, 0.5), AnchoredEdge(v.yFrom, ffy, heightFrom, v.zoomYFrom, 0.5));
    p.left = cx - zx * width / 200.0, p.right = cx + zx * width / 200.0;
    p.top = cy - zy * height / 200.0, p.bottom = cy + zy * height / 200.0;
    p.pointX = cx, p.pointY = cy;
    if (slot.anchor == ANCHOR_TOP_CENTRE || slot.anchor == ANCHOR_BOTTOM_CENTRE) {
        // These anchors hand the draw call the top edge and a point half a
        // width right of the centre; the newer draw call moves it back.
        p.pointX = cx + width * zx / 200.0;
        p.pointY = blend(AnchoredEdge(v.y, fy, height, v.zoomY, 0), AnchoredEdge(v.yFrom, ffy, heightFrom, v.zoomYFrom, 0));
    }
}

void PlaceCorners(const Blend& blend, const Ends& v, Placement& p) {
    p.kind = Placement::CORNERS;
    double xs[4], ys[4];
    int64_t sumX = 0, sumY = 0;
    for (int32_t i = 0; i < 4; ++i) {
        xs[i] = std::trunc(blend(v.cornerX[i], v.cornerXFrom[i]));
        ys[i] = std::trunc(blend(v.cornerY[i], v.cornerYFrom[i]));
        sumX += int64_t(xs[i]), sumY += int64_t(ys[i]);
    }
    // The centre is the whole-number mean of the truncated corners, with any fraction dropped.
    const double cx = double(sumX / 4), cy = double(sumY / 4);
    const double theta = blend(v.angle, v.angleFrom) * RADIANS_PER_TENTH_PLACING;
    const double zx = blend(v.zoomX, v.zoomXFrom) / 100.0, zy = blend(v.zoomY, v.zoomYFrom) / 100.0;
    for (int32_t i = 0; i < 4; ++i) {
        const double dx = xs[i] - cx, dy = ys[i] - cy;
        // The zoom is applied after the turn, so it stretches along the screen's axes and not
        // along the picture's own sides.
        p.cornerX[i] = cx + (std::cos(theta) * dx - std::sin(theta) * dy) * zx;
        p.cornerY[i] = cy + (std::sin(theta) * dx + std::cos(theta) * dy) * zy;
    }
    // The enclosing rectangle, kept for the property queries; the quadrangle itself is drawn from
    // the corners.
    p.left = *std::min_element(p.cornerX, p.cornerX + 4), p.right = *std::max_element(p.cornerX, p.cornerX + 4);
    p.top = *std::min_element(p.cornerY, p.cornerY + 4), p.bottom = *std::max_element(p.cornerY, p.cornerY + 4);
}

// Moves every coordinate of an axis: zoom about the effect point, the
// effect offset and the given shift.
void ShiftAxis(Placement& p, bool xAxis, double point, double percent, double offset, double shift) {
    // With c = 150, a point at 100, 200 percent and an offset of 5, the result is 150 + 50 + 5 =
    // 205. Every coordinate of the axis moves, used or not, so the edges, the draw point and the
    // corners stay in step.
    const auto move = [&](double& c) { c = c + (c - point) * (percent - 100.0) / 100.0 + offset - shift; };
    if (xAxis) {
        move(p.left), move(p.right), move(p.pointX);
        for (double& c : p.cornerX) move(c);
    } else {
        move(p.top), move(p.bottom), move(p.pointY);
        for (double& c : p.cornerY) move(c);
    }
}

// At 100 percent the zoom term is zero, so just the amount is added.
void ShiftBy(Placement& p, bool xAxis, double amount) { ShiftAxis(p, xAxis, 0, 100.0, amount, 0); }

// A looping map wraps the picture back onto the screen.
void WrapOnLoopingMap(Game_PictureSlot& slot, Placement& p) {
    const double cell = TileSize;
    const auto wrap = [&](bool xAxis, double screen, double mapSize, int32_t& loopOffset) {
        // On a map smaller than the screen, the lower limit moves out by half the spare room: a
        // screen of 320 and a map of 160 give -80. Otherwise the limit is 0.
        const double spare = std::trunc((screen - mapSize * cell) / 2);
        const double low = spare < 0 ? 0 : -spare;
        // The second pass can undo the first. On a 320 screen with a 480 map, a left edge at -20
        // goes to 460, which is past the screen, and returns to -20, so a picture partly visible
        // on the left stays there. An edge at -200 goes to 280 and stays.
        for (int32_t pass = 0; pass < 2; ++pass) {
            const double edge = xAxis ? p.left : p.top;
            double move = 0;
            if (edge < low) move = mapSize * cell;
            else if (edge > screen) move = -mapSize * cell;
            ShiftBy(p, xAxis, move);
            // Adds up the moves of both passes; DrawPicture clears the offsets each frame, before
            // this runs.
            loopOffset += int32_t(move);
        }
    };
    const double screenWidth = double(ScreenWidth) / ScreenMagnification;
    const double screenHeight = double(ScreenHeight) / ScreenMagnification;
    if (ActiveMap.LoopX != 0) wrap(true, screenWidth, GetMapWidth(ActiveMap), slot.loopOffsetX);
    if (ActiveMap.LoopY != 0) wrap(false, screenHeight, GetMapHeight(ActiveMap), slot.loopOffsetY);
}

void StoreRectangle(Game_PictureSlot& slot, const Placement& p, double scale) {
    // Text is placed in device pixels, so it is divided back and the queries get game pixels for
    // every kind.
    const double unit = p.kind == Placement::TEXT ? scale : 1.0;
    slot.drawnLeft = p.left / unit, slot.drawnRight = p.right / unit;
    slot.drawnTop = p.top / unit, slot.drawnBottom = p.bottom / unit;
    if (p.kind != Placement::CORNERS) return;
    for (int32_t i = 0; i < 4; ++i) slot.drawnCornerX[i] = p.cornerX[i], slot.drawnCornerY[i] = p.cornerY[i];
}

// Everything one draw pass needs.
struct DrawJob {
    Game_PictureSlot* slot;
    Placement place;
    Blend blend;
    Ends ends;
    EffectShare share;
    double scale;
    // Stays -1 for texts and windows, which do not draw a single piece.
    Tovix::HANDLE_ID piece = -1;
};

double ZoomWithPoint(double zoom, const EffectShare& share) { return zoom * share.pointPercent / 100.0; }

void DrawImagePiece(const DrawJob& job, Tovix::HANDLE_ID handle) {
    const Placement& p = job.place;
    const double s = job.scale;
    const Game_PictureSlot& slot = *job.slot;
    const Ends& v = job.ends;
    if (p.kind == Placement::CORNERS) {
        // The library goes round the quadrangle: top-left, top-right,
        // bottom-right, bottom-left.
        GraphicsCalls.DrawQuad(float(p.cornerX[0] * s), float(p.cornerY[0] * s), float(p.cornerX[1] * s),
                               float(p.cornerY[1] * s), float(p.cornerX[3] * s), float(p.cornerY[3] * s),
                               float(p.cornerX[2] * s), float(p.cornerY[2] * s), handle, 1);
        return;
    }
    if (p.kind == Placement::UPRIGHT) {
        GraphicsCalls.DrawImageStretch(Biased(p.left * s), Biased(p.top * s), Biased(p.right * s), Biased(p.bottom * s),
                                  handle, 1);
        return;
    }
    const double angle = job.blend(v.angle, v.angleFrom) * RADIANS_PER_TENTH_DRAWING;
    // Older data draws with one zoom for both axes. At each end the horizontal zoom counts, unless
    // it is exactly 100, in which case the vertical one does.
    if (DataVersion() < DATA_VERSION_TURN_ABOUT_ANCHOR) {
        const double zoom = job.blend(v.zoomX == 100.0 ? v.zoomY : v.zoomX, v.zoomXFrom == 100.0 ? v.zoomYFrom : v.zoomXFrom);
        const double scale = ZoomWithPoint(zoom, job.share) * 0.01 * s;
        GraphicsCalls.DrawRotate(float(p.pointX * s), float(p.pointY * s), scale, angle, handle, 1);
        return;
    }
    // A cut picture is drawn from a smaller graph, so the turning point must be the middle of the
    // cut, not of the whole piece.
    const double width = slot.cutActive != 0 ? slot.cutWidth : slot.pieceWidth;
    const double height = slot.cutActive != 0 ? slot.cutHeight : slot.pieceHeight;
    // Combines all the scales into one factor: a zoom of 200, an effect of 50 percent and a
    // magnification of 2 give 2.
    const double zx = ZoomWithPoint(job.blend(v.zoomX, v.zoomXFrom), job.share) * 0.01 * s;
    const double zy = ZoomWithPoint(job.blend(v.zoomY, v.zoomYFrom), job.share) * 0.01 * s;
    double ox = 0, oy = 0;
    if (slot.anchor == ANCHOR_TOP_CENTRE || slot.anchor == ANCHOR_BOTTOM_CENTRE) {
        ox = std::trunc(-width * zx * 0.5), oy = std::trunc(height * zy * 0.5);
    }
    GraphicsCalls.DrawRotateAboutPoint(float(p.pointX * s + ox), float(p.pointY * s + oy), float(width / 2),
                                       float(height / 2), float(zx), float(zy), float(angle), handle, 1);
}

void DrawWindow(const DrawJob& job) {
    const Game_PictureSlot& slot = *job.slot;
    const std::vector<Tovix::HANDLE_ID>& pieces = slot.pieceHandles;
    // The pieces lie row by row, 0 to 2 on top, 3 to 5 in the middle and 6 to 8 below, so anything
    // short of nine cannot form a window.
    if (pieces.size() < 9) return;
    const double s = job.scale, w = slot.pieceWidth, h = slot.pieceHeight;
    // The edges are sorted here because a negative percentage in ShiftAxis mirrors them after
    // DrawPicture has put them in order.
    const double L = std::min(job.place.left, job.place.right), R = std::max(job.place.left, job.place.right);
    const double T = std::min(job.place.top, job.place.bottom), B = std::max(job.place.top, job.place.bottom);
    const auto stretch = [&](size_t piece, double x1, double y1, double x2, double y2) {
        GraphicsCalls.DrawImageStretchF(float(x1 * s), float(y1 * s), float(x2 * s), float(y2 * s), pieces[piece], 1);
    };
    // The four corner pieces keep their own size; the edges and the centre fill whatever lies
    // between them.
    stretch(0, L, T, L + w, T + h);
    stretch(2, R - w, T, R, T + h);
    stretch(6, L, B - h, L + w, B);
    stretch(8, R - w, B - h, R, B);
    struct Part {
        size_t piece;
        double x1, y1, x2, y2;
        bool tileX, tileY;
    };
    const Part parts[] = {
        {3, L, T + h, L + w, B - h, false, true}, {5, R - w, T + h, R, B - h, false, true},
        {1, L + w, T, R - w, T + h, true, false}, {4, L + w, T + h, R - w, B - h, true, true},
        {7, L + w, B - h, R - w, B, true, false},
    };
    const double angle = job.blend(job.ends.angle, job.ends.angleFrom) * RADIANS_PER_TENTH_DRAWING;
    for (const Part& part : parts) {
        // Variant 0 stretches the edges and the centre; any other value tiles them.
        if (slot.windowDrawVariant == 0) {
            stretch(part.piece, part.x1, part.y1, part.x2, part.y2);
            continue;
        }
        // Pieces of no size cannot tile.
        if (w <= 0 || h <= 0) continue;
        // The tile offset is half the remainder of the span over two piece widths: with pieces 32
        // wide and a span of 100, it is 36 / 2 = 18. An axis that is not tiled gets 0.
        const double u = part.tileX ? std::fmod(part.x2 - L, 2 * w) / 2 : 0;
        const double v = part.tileY ? std::fmod(part.y2 - T, 2 * h) / 2 : 0;
        const bool centre = part.piece == 4;
        // The angle goes to the centre piece alone, so the frame around it stays straight.
        GraphicsCalls.DrawRotateTiled(Biased(part.x1 * s), Biased(part.y1 * s), Biased(part.x2 * s),
                                      Biased(part.y2 * s), float(u), float(v), s, centre ? angle : 0.0,
                                      pieces[part.piece], 1);
    }
}

// Takes one decimal digit, counted from the right, as a channel: 5 gives 145, while 9 would give
// 261 and is held at 255. The absolute value lets a negative parameter work too.
int32_t GradientChannel(int32_t digits, int32_t place) {
    int32_t digit = digits;
    for (int32_t i = 0; i < place; ++i) digit /= 10;
    return std::min(255, std::abs(digit % 10) * GRADIENT_DIGIT_STEP);
}

void DrawGradient(const Game_PictureSlot& slot, bool horizontal, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  int32_t scale) {
    // The six digits are the start colour followed by the end colour, each as red, green and blue:
    // 900009 runs from full red to full blue.
    const int32_t start[3] = {GradientChannel(slot.shapeParam, 5), GradientChannel(slot.shapeParam, 4),
                              GradientChannel(slot.shapeParam, 3)};
    const int32_t end[3] = {GradientChannel(slot.shapeParam, 2), GradientChannel(slot.shapeParam, 1),
                            GradientChannel(slot.shapeParam, 0)};
    const int64_t length = horizontal ? std::llabs(int64_t(x2) - x1) : std::llabs(int64_t(y2) - y1);
    // One strip per game pixel, which is `scale` device pixels wide. The guard keeps a scale of 0
    // from dividing by zero.
    const int64_t strips = length / std::max(scale, 1);
    // Edges in reversed order make the strips run backwards, so the start colour stays at the
    // first edge.
    const int64_t direction = (horizontal ? x2 >= x1 : y2 >= y1) ? 1 : -1;
    const int64_t from = horizontal ? x1 : y1;
    const int64_t limit = horizontal ? ScreenWidth : ScreenHeight;
    int64_t at = from;
    for (int64_t i = 0; i < strips; ++i, at += direction * scale) {
        const int64_t next = at + direction * scale;
        // Strips off the screen are not drawn.
        if (std::max(at, next) < 0 || std::min(at, next) > limit) continue;
        int32_t c[3];
        // The division comes last to keep precision. Halfway from 255 to 0, at strip 5 of 10, the
        // channel is 255 - 127 = 128.
        for (int32_t k = 0; k < 3; ++k) c[k] = int32_t(start[k] - (int64_t(start[k]) - end[k]) * i / strips);
        const uint32_t color = GraphicsCalls.ColorFromRgb(c[0], c[1], c[2]);
        if (horizontal) {
            GraphicsCalls.DrawRect(int32_t(at), y1, int32_t(next), y2, color, 1);
        } else {
            GraphicsCalls.DrawRect(x1, int32_t(at), x2, int32_t(next), color, 1);
        }
    }
    // The strips can stop short of the far edge: a length of 101 at scale 2 makes 50 strips and
    // leaves one pixel, which this last rectangle fills with the end colour.
    const uint32_t endColor = GraphicsCalls.ColorFromRgb(end[0], end[1], end[2]);
    if (horizontal) {
        GraphicsCalls.DrawRect(int32_t(at), y1, x2, y2, endColor, 1);
    } else {
        GraphicsCalls.DrawRect(x1, int32_t(at), x2, y2, endColor, 1);
    }
}

void DrawShape(const DrawJob& job) {
    const Game_PictureSlot& slot = *job.slot;
    const double s = job.scale;
    const int32_t X1 = Biased(job.place.left * s), X2 = Biased(job.place.right * s);
    const int32_t Y1 = Biased(job.place.top * s), Y2 = Biased(job.place.bottom * s);
    // Shapes are drawn in white so that the brightness DrawPicture has set gives them their
    // colour.
    const uint32_t white = GraphicsCalls.ColorFromRgb(255, 255, 255);
    // The sums are made in 64 bits, since Biased can return values near the int32 limits.
    const int32_t midX = int32_t((int64_t(X1) + X2) / 2), midY = int32_t((int64_t(Y1) + Y2) / 2);
    switch (slot.shapeKind) {
    case SHAPE_SQUARE: GraphicsCalls.DrawRect(X1, Y1, X2, Y2, white, slot.shapeFilled); return;
    case SHAPE_LINE: GraphicsCalls.DrawLine(X1, Y1, X2, Y2, white, slot.shapeFilled); return;
    case SHAPE_CIRCLE:
        GraphicsCalls.DrawOval(midX, midY, int32_t(std::llabs(int64_t(X2) - X1) / 2),
                               int32_t(std::llabs(int64_t(Y2) - Y1) / 2), white, slot.shapeFilled, 1);
        return;
    case SHAPE_TRIANGLE:
        // The direction names the side of the tip; the base lies along the opposite edge. An
        // unknown direction points down.
        switch (slot.shapeParam) {
        case TRIANGLE_LEFT: GraphicsCalls.DrawTriangle(X2, Y1, X2, Y2, X1, midY, white, slot.shapeFilled); return;
        case TRIANGLE_RIGHT: GraphicsCalls.DrawTriangle(X1, Y1, X1, Y2, X2, midY, white, slot.shapeFilled); return;
        case TRIANGLE_UP: GraphicsCalls.DrawTriangle(X1, Y2, X2, Y2, midX, Y1, white, slot.shapeFilled); return;
        default: GraphicsCalls.DrawTriangle(X1, Y1, X2, Y1, midX, Y2, white, slot.shapeFilled); return;
        }
    case SHAPE_GRADIENT_X: DrawGradient(slot, true, X1, Y1, X2, Y2, int32_t(s)); return;
    case SHAPE_GRADIENT_Y: DrawGradient(slot, false, X1, Y1, X2, Y2, int32_t(s)); return;
    default: return;
    }
}

// Runs twice for a picture that needs the additive pass, so it must leave the job as it found it.
void DrawOnePass(DrawJob& job) {
    Game_PictureSlot& slot = *job.slot;
    if (job.place.kind == Placement::TEXT) {
        const double angle = job.blend(job.ends.angle, job.ends.angleFrom) * RADIANS_PER_TENTH_DRAWING;
        const double zx = job.blend(job.ends.zoomX, job.ends.zoomXFrom) / 100.0 * job.share.pointPercent / 100.0;
        const double zy = job.blend(job.ends.zoomY, job.ends.zoomYFrom) / 100.0 * job.share.pointPercent / 100.0;
        DrawMessageText(slot.textDrawer, 1, angle, zx, zy);
        return;
    }
    if (slot.isWindowPicture != 0) {
        if (slot.shapeKind == SHAPE_NONE) {
            DrawWindow(job);
        } else {
            DrawShape(job);
        }
        return;
    }
    if (slot.cutActive == 0) {
        DrawImagePiece(job, job.piece);
        return;
    }
    int32_t width = 0, height = 0;
    GraphicsCalls.QueryGraphSize(job.piece, &width, &height);
    // This pass owns the derived graph and deletes it after drawing; otherwise every pass would
    // leave a handle behind. A handle of -1 is not deleted.
    const Tovix::HANDLE_ID cut = GraphicsCalls.DeriveGraph(slot.cutX, slot.cutY, slot.cutWidth, slot.cutHeight, job.piece);
    DrawImagePiece(job, cut);
    if (cut != -1) GraphicsCalls.DeleteGraph(cut);
}

// The pattern to draw (1-based), or 0 for none.
int32_t PatternToDraw(const Game_PictureSlot& slot) {
    int32_t pattern = slot.pattern;
    const int32_t count = int32_t(std::min<size_t>(slot.pieceHandles.size(), INT32_MAX));
    // A running animation replaces the pattern and is held at the last piece. With four pieces, an
    // animation at 6 draws piece 4, while a fixed pattern of 6 draws nothing.
    if (slot.effects.animationInterval > 0) pattern = std::min(slot.effects.animationPattern, count);
    // A pattern beyond the pieces draws nothing.
    return pattern >= 1 && pattern <= count ? pattern : 0;
}

bool IsOffScreen(const Placement& p, double scale) {
    // Just upright pictures are tested, because the stored edges of a turned one ignore its angle
    // and could drop a picture that is still partly visible.
    if (p.kind != Placement::UPRIGHT) return false;
    return std::min(p.left, p.right) > ScreenWidth / scale || std::min(p.top, p.bottom) > ScreenHeight / scale ||
           std::max(p.left, p.right) < 0 || std::max(p.top, p.bottom) < CULL_TOP_MARGIN;
}

void ApplyEffectOffsets(const Game_PictureSlot& slot, const EffectShare& share, double scale, Placement& p) {
    // Effect offsets and scroll are in game pixels, so they are scaled up for a text, whose
    // placement is already in device pixels.
    const double unit = p.kind == Placement::TEXT ? scale : 1.0;
    double shiftX = 0, shiftY = 0;
    if (slot.followsMapScroll != 0) {
        shiftX = double(ActiveMap.ScrollX / 4) * unit;
        shiftY = double(ActiveMap.ScrollY / 4) * unit;
    }
    ShiftAxis(p, true, share.pointX * unit, share.pointPercent, share.offsetX * unit, shiftX);
    ShiftAxis(p, false, share.pointY * unit, share.pointPercent, share.offsetY * unit, shiftY);
}

}  // namespace

void DrawPicture(Game_PictureSlot& slot, bool draw) {
    // Leaving here keeps the rectangle that was stored when the picture was last placed.
    if (slot.isErased != 0 || slot.isHidden != 0) return;
    // Both Blend and the erase fade below divide by this duration.
    if (slot.transitionDuration < 1) slot.transitionDuration = 1;
    const Blend blend{double(std::max(slot.transitionRemaining, 0)), double(slot.transitionDuration)};
    // Must come before ReadEnds, which copies the starts that this overwrites.
    if (slot.eraseWhenDone != 0) StopAtTargets(slot);
    if (slot.followsMapScroll != 0) slot.loopOffsetX = slot.loopOffsetY = 0;

    DrawJob job{&slot, Placement(), blend, ReadEnds(slot), EffectShare(), double(ScreenMagnification)};
    // The colour effects only tint the draw.
    if (draw) AddColorEffects(slot.effects, job.share);
    AddMotionEffects(slot.effects, job.share);
    ApplyShapeEffects(slot, blend, job.ends);
    const Ends& v = job.ends;
    const double scale = job.scale;

    if (slot.isTextPicture != 0 && slot.isWindowPicture == 0) {
        PlaceText(slot, blend, v, job.place);
        // From here on, the text is in device pixels, the unit that its drawer's origin and
        // ApplyEffectOffsets expect for it.
        job.place.left *= scale, job.place.top *= scale, job.place.right *= scale, job.place.bottom *= scale;
    } else if (slot.isWindowPicture != 0) {
        // For a window or shape, the split counts are used as its width and height, and both ends
        // use the same size.
        PlaceImage(slot, blend, v, slot.splitCountX, slot.splitCountY, slot.splitCountX, slot.splitCountY, job.place);
        // Shapes keep reversed edges, because these decide which way a line slants and in which
        // direction a gradient runs.
        if (slot.shapeKind == SHAPE_NONE) {
            if (job.place.left > job.place.right) std::swap(job.place.left, job.place.right);
            if (job.place.top > job.place.bottom) std::swap(job.place.top, job.place.bottom);
        }
    } else if (slot.hasFourCorners != 0) {
        PlaceCorners(blend, v, job.place);
    } else {
        PlaceImage(slot, blend, v, slot.pieceWidth, slot.pieceHeight, slot.previousPieceWidth,
                   slot.previousPieceHeight, job.place);
    }
    ApplyEffectOffsets(slot, job.share, scale, job.place);
    if (slot.followsMapScroll != 0 && job.place.kind != Placement::TEXT) WrapOnLoopingMap(slot, job.place);
    // Stored after the offsets and the wrap but before the exits for pattern, opacity and screen,
    // so the queries get a current rectangle even when nothing is drawn.
    StoreRectangle(slot, job.place, scale);
    if (job.place.kind == Placement::TEXT) {
        slot.textDrawer.originX = float(job.place.left);
        slot.textDrawer.originY = float(job.place.top);
    }

    int32_t pattern = 0;
    if (slot.isTextPicture == 0 && slot.isWindowPicture == 0) {
        pattern = PatternToDraw(slot);
        if (pattern < 1) return;
        job.piece = slot.pieceHandles[size_t(pattern - 1)];
    }
    const double opacity = blend(v.opacity, v.opacityFrom);
    if (opacity < 1) return;
    if (IsOffScreen(job.place, scale)) return;
    if (!draw) return;

    // Mask mode 0 or -1 turns masking off for this picture and 1 turns it on; any other value
    // leaves the setting as it stands.
    if (MaskScreenState.maskingState == 1) {
        if (slot.maskMode == 0 || slot.maskMode == -1) GraphicsCalls.EnableMasking(0);
        if (slot.maskMode == 1) GraphicsCalls.EnableMasking(1);
    }
    if (slot.nearestSampling == 1) GraphicsCalls.SetSamplingMode(0);
    const int32_t mode = LibraryBlendMode(slot.blendMode);
    int32_t shownOpacity = int32_t(std::clamp(std::trunc(opacity), -1e9, 1e9));
    if (slot.eraseWhenDone != 0) {
        // An erased picture fades from its target opacity: 200 with 10 of 40 frames left shows 50.
        // The product is made in 64 bits so that large values cannot overflow.
        shownOpacity = int32_t(int64_t(std::max(slot.transitionRemaining, 0)) * slot.opacity / slot.transitionDuration);
    }
    GraphicsCalls.SetBlendMode(mode, shownOpacity);
    slot.drawnOpacity = shownOpacity;

    const int32_t channels[3] = {slot.colorR, slot.colorG, slot.colorB};
    const int32_t channelsFrom[3] = {slot.colorRFrom, slot.colorGFrom, slot.colorBFrom};
    int64_t offset[3], bright[3], cap[3];
    bool addPass = false;
    for (int32_t c = 0; c < 3; ++c) {
        offset[c] = int64_t(std::trunc(blend(channels[c], channelsFrom[c]) + job.share.color[c]));
        // Brightness cannot go above 255, so this pass can only darken: an offset of -100 gives
        // 155, while +60 stays at 255 and leaves the rest to the additive pass.
        bright[c] = std::min<int64_t>(offset[c] + 255, 255);
        cap[c] = 255;
        const int32_t tone = SystemState.ToneCurrent[c];
        // For pictures with negative IDs, a darkening tone lowers the ceiling: a tone of -55 makes
        // it 200, which turns a brightness of 155 into 155 * 200 / 255 = 121.
        if (slot.pictureId < 0 && DataVersion() >= DATA_VERSION_TONE_DARKENS_NEGATIVE_PICTURES && tone < 1) cap[c] = 255 + tone;
        // One channel that brightens at either end is enough, so a colour change gets its second
        // pass for the whole transition.
        if (channels[c] + job.share.color[c] >= 1 || channelsFrom[c] + job.share.color[c] >= 1) addPass = true;
    }
    GraphicsCalls.SetBrightness(int32_t(bright[0] * cap[0] / 255), int32_t(bright[1] * cap[1] / 255),
                                int32_t(bright[2] * cap[2] / 255));
    DrawOnePass(job);
    if (addPass) {
        // The second pass adds the picture onto itself with the positive offsets as brightness.
        // Negative channels become 0 and add nothing, as the first pass has already darkened them.
        GraphicsCalls.SetBrightness(int32_t(std::clamp<int64_t>(offset[0], 0, INT32_MAX)),
                                    int32_t(std::clamp<int64_t>(offset[1], 0, INT32_MAX)),
                                    int32_t(std::clamp<int64_t>(offset[2], 0, INT32_MAX)));
        GraphicsCalls.SetBlendMode(GAME_BLEND_ADD, shownOpacity);
        DrawOnePass(job);
    }
    // Blend mode, brightness and sampling are library-wide state, so they are put back for
    // whatever is drawn next.
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
    GraphicsCalls.SetBrightness(255, 255, 255);
    if (slot.nearestSampling == 1) GraphicsCalls.SetSamplingMode(NormalSamplingMode);
}
