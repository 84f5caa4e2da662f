// Axis-aligned ellipses in a flat colour: the outline or the filled shape.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TvMemImg.h"
#include "TvMemImgPixel.h"
#include "TvMemory.h"

namespace Tovix {

using namespace MemImgPixel;

namespace {

// Integer walk along one quarter of the ellipse, from the end of the longer
// semi-axis A (u) towards the end of the shorter one B (v). v advances once
// per K / B proposals along the shorter axis.
struct OvalWalk {
    int64_t B, K, u, v, acc, d1, d2;

    OvalWalk(int64_t a, int64_t b) : B(b), K(a * a / b), u(a), v(0), acc(0), d1(3 - 2 * a), d2(3 - 4 * a) {}

    bool AccumulateShortAxis() {
        acc += B;
        if (acc < K) return false;
        acc -= K;
        ++v;
        return true;
    }

    void Step(bool* uMoved, bool* vMoved) {
        *uMoved = *vMoved = false;
        if (d1 < 0) {
            *vMoved = AccumulateShortAxis();
            d1 += 4 * v + 2;
            d2 += 4 * v;
            return;
        }
        --u;
        *uMoved = true;
        if (d2 >= 0) {
            d1 -= 4 * u;
            d2 += 2 - 4 * u;
        } else {
            *vMoved = AccumulateShortAxis();
            d1 += 4 * (v - u) + 2;
            d2 += 4 * (v - u) + 2;
        }
    }

    // Proposals that move neither u nor v leave nothing to draw; a thin
    // ellipse has about A * A / B of them, so they are taken in one jump.
    // Returns false when the next step is one that moves something.
    bool SkipIdleSteps() {
        if (d1 >= 0) return false;
        const int64_t rise = 4 * v + 2;
        const int64_t whileNegative = (-d1 + rise - 1) / rise;
        const int64_t belowThreshold = (K - acc + B - 1) / B - 1;
        const int64_t count = whileNegative < belowThreshold ? whileNegative : belowThreshold;
        if (count <= 0) return false;
        acc += count * B;
        d1 += count * rise;
        d2 += count * 4 * v;
        return true;
    }

    void Advance(bool* uMoved, bool* vMoved) {
        if (SkipIdleSteps()) {
            *uMoved = *vMoved = false;
            return;
        }
        Step(uMoved, vMoved);
    }
};

struct Point {
    int64_t x, y;
};

// Plots each distinct point of a mirrored group once.
template <int N>
void PlotGroup(const FlatDraw& draw, const Point (&points)[N]) {
    for (int i = 0; i < N; ++i) {
        bool repeated = false;
        for (int j = 0; j < i; ++j) repeated |= points[j].x == points[i].x && points[j].y == points[i].y;
        if (!repeated) PlotFlat(draw, points[i].x, points[i].y);
    }
}

void DrawOutline(const FlatDraw& draw, bool horizontal, int64_t cx, int64_t cy, int64_t a, int64_t b,
                 int64_t h, int64_t o) {
    OvalWalk walk(a, b);
    bool uMoved, vMoved;
    if (horizontal) {
        if (o == 0) PlotGroup(draw, {Point{cx - a, cy}, Point{cx + a - h, cy}});
        walk.Advance(&uMoved, &vMoved);
        while (walk.u > 0) {
            if (uMoved || vMoved) {
                const int64_t u = walk.u, v = walk.v;
                PlotGroup(draw, {Point{cx - u, cy + v - o}, Point{cx + u - h, cy + v - o}, Point{cx - u, cy - v},
                                 Point{cx + u - h, cy - v}});
            }
            walk.Advance(&uMoved, &vMoved);
        }
        if (h == 0) PlotGroup(draw, {Point{cx, cy - walk.v}, Point{cx, cy + walk.v - o}});
    } else {
        if (h == 0) PlotGroup(draw, {Point{cx, cy - a}, Point{cx, cy + a - o}});
        walk.Advance(&uMoved, &vMoved);
        while (walk.u > 0) {
            if (uMoved || vMoved) {
                const int64_t u = walk.u, v = walk.v;
                PlotGroup(draw, {Point{cx + v - h, cy - u}, Point{cx + v - h, cy + u - o}, Point{cx - v, cy - u},
                                 Point{cx - v, cy + u - o}});
            }
            walk.Advance(&uMoved, &vMoved);
        }
        if (o == 0) PlotGroup(draw, {Point{cx - walk.v, cy}, Point{cx + walk.v - h, cy}});
    }
}

// Each row takes only the first span that reaches it.
struct FillRows {
    const FlatDraw& Draw;
    uint8_t* RowMap;
    void Span(int64_t y, int64_t x0, int64_t x1) const {
        const int32_t* clip = Draw.Clip;
        if (y < clip[1] || y > clip[3] - 1 || x1 < clip[0] || x0 > clip[2] - 1 || x0 > x1 || RowMap[y] == 1) return;
        RowMap[y] = 1;
        DrawFlatSpan(Draw, int(y), int(x0 < clip[0] ? clip[0] : x0), int(x1 > clip[2] - 1 ? clip[2] - 1 : x1));
    }
};

void DrawFill(const FlatDraw& draw, uint8_t* rowMap, bool horizontal, int64_t cx, int64_t cy, int64_t a,
              int64_t b, int64_t h, int64_t o) {
    const FillRows rows{draw, rowMap};
    OvalWalk walk(a, b);
    bool uMoved, vMoved;
    if (horizontal) {
        if (o == 0) rows.Span(cy, cx - a, cx + a - h);
        walk.Advance(&uMoved, &vMoved);
        while (walk.u >= 0) {
            if (vMoved) {
                rows.Span(cy + walk.v - o, cx - walk.u, cx + walk.u - h);
                rows.Span(cy - walk.v, cx - walk.u, cx + walk.u - h);
            }
            walk.Advance(&uMoved, &vMoved);
        }
    } else {
        walk.Advance(&uMoved, &vMoved);
        while (walk.u >= 0) {
            if (walk.d1 >= 0) {
                rows.Span(cy - walk.u, cx - walk.v, cx + walk.v - h);
                rows.Span(cy + walk.u - o, cx - walk.v, cx + walk.v - h);
            }
            walk.Advance(&uMoved, &vMoved);
        }
    }
}

// Beyond this long radius the walk, one step per unit of radius, would
// take seconds and more (2^31, a script's most negative radius, did not end
// in 100 s) for a shape whose curve no texture can show: such an ellipse
// is drawn row by row over the clip alone, from its equation. A texture is
// at most 16384 pixels wide, so every ellipse that fits one keeps the walk's
// pixels.
constexpr int64_t OVAL_WALK_RADIUS_MAX = 1 << 20;

// The half-width of the ellipse (radii a across, b down) at row offset dy
// from its centre, or -1 beyond it.
int64_t HalfWidthAt(int64_t a, int64_t b, int64_t dy) {
    if (dy < 0 || dy > b) return -1;
    const long double t = static_cast<long double>(dy) / static_cast<long double>(b);
    return int64_t(static_cast<long double>(a) * std::sqrt(1.0L - t * t));
}

// One clipped span of the row, once.
void ClippedSpan(const FlatDraw& draw, int64_t y, int64_t x0, int64_t x1) {
    const int32_t* clip = draw.Clip;
    if (x0 < clip[0]) x0 = clip[0];
    if (x1 > clip[2] - 1) x1 = clip[2] - 1;
    if (x0 <= x1) DrawFlatSpan(draw, int(y), int(x0), int(x1));
}

// The huge ellipse, row by row over the clip. The lower half moves up by
// `o`, the right half left by `h`, as in the walk; an outline row holds the
// pixels from its own half-width in to the next row's.
void DrawHugeOval(const FlatDraw& draw, int64_t cx, int64_t cy, int64_t rx, int64_t ry, bool fill, int64_t h,
                  int64_t o) {
    const int32_t* clip = draw.Clip;
    for (int64_t y = clip[1]; y < clip[3]; ++y) {
        const int64_t dy = y <= cy ? cy - y : y - cy + o;
        const int64_t outer = HalfWidthAt(rx, ry, dy);
        if (outer < 0) continue;
        if (fill) {
            ClippedSpan(draw, y, cx - outer, cx + outer - h);
            continue;
        }
        const int64_t inner = HalfWidthAt(rx, ry, dy + 1);
        const int64_t near = inner + 1 < outer ? inner + 1 : outer;
        const int64_t leftEnd = cx - near, rightStart = cx + near - h;
        if (rightStart <= leftEnd + 1) {
            ClippedSpan(draw, y, cx - outer, cx + outer - h);
        } else {
            ClippedSpan(draw, y, cx - outer, leftEnd);
            ClippedSpan(draw, y, rightStart, cx + outer - h);
        }
    }
}

}  // namespace

void MemImg_DrawOval(MEMIMG* destination, int cx, int cy, int radiusX, int radiusY, uint32_t color, int fill,
                     int rightOffset, int lowerOffset) {
    if (radiusX == 0 || radiusY == 0) return;
    const int64_t rx = radiusX < 0 ? -int64_t(radiusX) : radiusX;
    const int64_t ry = radiusY < 0 ? -int64_t(radiusY) : radiusY;
    FlatDraw draw;
    if (!PrepareFlatDraw(destination, color, &draw)) return;
    // Nothing of an ellipse whose bounding box (the halves moved by the
    // offsets, either way) misses the clip can be drawn.
    const int32_t* clip = draw.Clip;
    const int64_t h = rightOffset, o = lowerOffset;
    const int64_t left = std::min<int64_t>(cx - rx, cx - h), right = std::max<int64_t>(cx + rx, cx + rx - h);
    const int64_t top = std::min<int64_t>(cy - ry, cy - o), bottom = std::max<int64_t>(cy + ry, cy + ry - o);
    if (right < clip[0] || left >= clip[2] || bottom < clip[1] || top >= clip[3]) return;
    if (rx > OVAL_WALK_RADIUS_MAX || ry > OVAL_WALK_RADIUS_MAX) {
        DrawHugeOval(draw, cx, cy, rx, ry, fill != 0, rightOffset, lowerOffset);
        return;
    }
    const bool horizontal = rx >= ry;
    const int64_t a = horizontal ? rx : ry, b = horizontal ? ry : rx;
    if (fill == 0) {
        DrawOutline(draw, horizontal, cx, cy, a, b, rightOffset, lowerOffset);
        return;
    }
    uint8_t* rowMap = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(draw.Clip[3]) + 1, __FILE__, __LINE__));
    if (rowMap == nullptr) return;
    DrawFill(draw, rowMap, horizontal, cx, cy, a, b, rightOffset, lowerOffset);
    Memory_Free(rowMap);
}

}  // namespace Tovix
