// Circles in a flat colour: the outline or the filled shape, walked one
// column of an eighth at a time. Only the columns that can reach the clip
// are walked: a script's radius of 2^30 took a column walk of 760 million
// steps for a screen's worth of pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TvMemImg.h"
#include "TvMemImgPixel.h"
#include "TvMemory.h"

namespace Tovix {

using namespace MemImgPixel;

namespace {

// One span of a filled shape: each row takes only its first span.
struct RowMapSpans {
    const FlatDraw& Draw;
    uint8_t* RowMap;
    void Span(int64_t row, int64_t xa, int64_t xb) const {
        if (row < Draw.Clip[1] || row >= Draw.Clip[3] || xb < Draw.Clip[0] || xa >= Draw.Clip[2] || xa > xb ||
            RowMap[row] != 0)
            return;
        RowMap[row] = 1;
        DrawFlatSpan(Draw, int(row), int(xa < Draw.Clip[0] ? Draw.Clip[0] : xa),
                     int(xb >= Draw.Clip[2] ? Draw.Clip[2] - 1 : xb));
    }
};

int64_t IntegerSquareRoot(int64_t n) {
    int64_t s = int64_t(std::sqrt(double(n)));
    while (s > 0 && s * s > n) --s;
    while ((s + 1) * (s + 1) <= n) ++s;
    return s;
}

// The column walk of one eighth of a circle of radius R (x from 0 up, y from
// R down, a decision value V), which the step-by-step update below leaves
// at column x >= 1 in a state it can reach at once: y is the largest whose
// y (y - 1) is at most R^2 - x^2 - 1, and V is 2 (x^2 + y^2 - R^2) + 4x -
// 2y + 3. The walk can thus start at any column.
struct CircleWalk {
    int64_t R, x, y, v;

    explicit CircleWalk(int64_t radius) : R(radius), x(0), y(radius), v(3 - 2 * radius) {}

    static int64_t RowAt(int64_t radius, int64_t column) {
        const int64_t c = radius * radius - column * column - 1;
        if (c < 0) return -1;
        const int64_t s = IntegerSquareRoot(c);
        return s * (s + 1) <= c ? s + 1 : s;
    }
    void JumpTo(int64_t column) {
        x = column;
        y = RowAt(R, column);
        v = 2 * ((x * x - R * R) + y * y) + 4 * x - 2 * y + 3;
    }
    void Update() {
        if (v >= 0) {
            --y;
            v -= 4 * y;
        }
        ++x;
        v += 4 * x + 2;
    }
    // The last column (>= 1) whose row is at least `row`; 0 when none.
    int64_t LastColumnReaching(int64_t row) const {
        int64_t low = 0, high = R;
        while (low < high) {
            const int64_t middle = low + (high - low + 1) / 2;
            if (RowAt(R, middle) >= row) low = middle;
            else high = middle - 1;
        }
        return low;
    }
};

struct ColumnRange {
    int64_t First, Last;
};

// Columns whose offset from the centre, added to `centre` (or taken from
// it), lands in [low, high).
void AddOffsetsLandingIn(std::vector<ColumnRange>* ranges, int64_t centre, int64_t shift, int64_t low,
                         int64_t high) {
    ranges->push_back({low - centre + shift, high - 1 - centre + shift});
    ranges->push_back({centre - high + 1, centre - low});
}

// The columns of the rows in [low, high), added to the centre row (less
// `shift`) or taken from it: the columns whose row y lands there.
void AddColumnsOfRowsIn(std::vector<ColumnRange>* ranges, const CircleWalk& walk, int64_t centre, int64_t shift,
                        int64_t low, int64_t high) {
    const ColumnRange rows[] = {{low - centre + shift, high - 1 - centre + shift}, {centre - high + 1, centre - low}};
    for (const ColumnRange& r : rows) {
        if (r.Last < 0 || r.First > walk.R) continue;
        ranges->push_back({walk.LastColumnReaching(r.Last + 1) + 1, walk.LastColumnReaching(r.First)});
    }
}

// Sorted, from column 1 on, overlaps joined.
std::vector<ColumnRange> Joined(std::vector<ColumnRange> ranges) {
    std::vector<ColumnRange> out;
    std::sort(ranges.begin(), ranges.end(), [](const ColumnRange& a, const ColumnRange& b) { return a.First < b.First; });
    for (ColumnRange r : ranges) {
        r.First = std::max<int64_t>(r.First, 1);
        if (r.First > r.Last) continue;
        if (!out.empty() && r.First <= out.back().Last + 1) {
            out.back().Last = std::max(out.back().Last, r.Last);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

// Runs `step` on every column of the ranges the walk still reaches, in
// order, each from the state the whole walk would have there.
template <typename STEP>
void WalkColumns(CircleWalk walk, const std::vector<ColumnRange>& ranges, STEP step) {
    for (const ColumnRange& range : ranges) {
        walk.JumpTo(range.First);
        while (walk.x <= range.Last && walk.y >= walk.x) {
            step(walk);
            walk.Update();
        }
        if (walk.y < walk.x) return;
    }
}

}  // namespace

void MemImg_DrawCircle(MEMIMG* destination, int cx, int cy, int radius, uint32_t color, int fill,
                       int rightShift, int lowerShift) {
    FlatDraw draw;
    if (radius < 0 || !PrepareFlatDraw(destination, color, &draw)) return;
    const int64_t f = rightShift, g = lowerShift, r = radius, x0 = cx, y0 = cy;
    const int32_t* clip = draw.Clip;
    // Nothing of a circle whose bounding box (the halves moved by the shifts,
    // either way) misses the clip can be drawn.
    const int64_t left = std::min(x0 - r, x0 - f), right = std::max(x0 + r, x0 + r - f);
    const int64_t top = std::min(y0 - r, y0 - g), bottom = std::max(y0 + r, y0 + r - g);
    if (right < clip[0] || left >= clip[2] || bottom < clip[1] || top >= clip[3]) return;
    CircleWalk start(r);
    start.Update();
    // Columns whose own offset lands on a row of the clip.
    std::vector<ColumnRange> ranges;
    AddOffsetsLandingIn(&ranges, y0, g, clip[1], clip[3]);
    if (fill) {
        uint8_t* rowMap = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(clip[3]) + 1, __FILE__, __LINE__));
        if (rowMap == nullptr) return;
        const RowMapSpans spans{draw, rowMap};
        if (g == 0) spans.Span(y0, x0 - r, x0 + r - f);
        if (start.y < r) {
            spans.Span(y0 + r - g, x0, x0 - f);
            spans.Span(y0 - r, x0, x0 - f);
        }
        // And the columns whose row y does.
        AddColumnsOfRowsIn(&ranges, start, y0, g, clip[1], clip[3]);
        WalkColumns(start, Joined(ranges), [&](const CircleWalk& w) {
            spans.Span(y0 + w.x - g, x0 - w.y, x0 + w.y - f);
            spans.Span(y0 - w.x, x0 - w.y, x0 + w.y - f);
            if (w.v >= 0) {
                spans.Span(y0 + w.y - g, x0 - w.x, x0 + w.x - f);
                spans.Span(y0 - w.y, x0 - w.x, x0 + w.x - f);
            }
        });
        Memory_Free(rowMap);
        return;
    }
    if (g == 0) {
        PlotFlat(draw, x0 - r, y0);
        PlotFlat(draw, x0 + r - f, y0);
    }
    if (f == 0) {
        PlotFlat(draw, x0, y0 + r - g);
        PlotFlat(draw, x0, y0 - r);
    }
    // And the columns whose own offset lands in a column of the clip.
    AddOffsetsLandingIn(&ranges, x0, f, clip[0], clip[2]);
    WalkColumns(start, Joined(ranges), [&](const CircleWalk& w) {
        PlotFlat(draw, x0 - w.y, y0 + w.x - g);
        PlotFlat(draw, x0 + w.y - f, y0 + w.x - g);
        PlotFlat(draw, x0 - w.y, y0 - w.x);
        PlotFlat(draw, x0 + w.y - f, y0 - w.x);
        PlotFlat(draw, x0 - w.x, y0 + w.y - g);
        PlotFlat(draw, x0 + w.x - f, y0 + w.y - g);
        PlotFlat(draw, x0 - w.x, y0 - w.y);
        PlotFlat(draw, x0 + w.x - f, y0 - w.y);
    });
}

}  // namespace Tovix
