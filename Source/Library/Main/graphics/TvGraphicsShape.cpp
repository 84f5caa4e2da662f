// Untextured shapes on the draw screen: rectangles, lines of any thickness,
// circles and ellipses (filled, one pixel wide or as rings), triangles and
// coloured vertex lists. Rings are turned into at most two horizontal runs
// per row from span lists traced with integer arithmetic; the hardware back
// ends draw the same lists.
#include <cstring>
#include <utility>

#include "TvBase.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsShared.h"
#include "TvMemory.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// The triangle's minimums start here and its maximums at 0, so its box reaches at least to 0 on
// the right and below: x values of -30, -20 and -10 give a box from -30 to 0.
constexpr int TRIANGLE_BOX_MIN_START = 0xFFFFFF;
using GraphicsShared::BRIGHTNESS_WHITE;
// Index into Screen.WorkBuffers. PrepareSpans clears this buffer for each ring, so a span list
// holds only until the next ring is prepared.
constexpr int SPAN_WORK_BUFFER = 1;
// As the graph of a primitive list this value means no texture: no handle is looked up and the
// record stays null.
constexpr int GRAPH_NONE_FOR_PRIMITIVES = -5;
// Two end points, the colour and the blend parameter, in the order SetSegment writes them.
constexpr int LINE_SEGMENT_INTS = 6;
// Ring boundaries beyond this radius would need more tracing steps than any
// screen has pixels and could not be held in the 16-bit span values.
constexpr int RING_MAX_RADIUS = 32767;

using GraphicsShared::Draw;

MEMIMG* Destination() { return GraphicsState.Screen.DrawDestination; }

using GraphicsShared::SetRect;

// The checks and preparations every shape shares (an empty draw area draws
// nothing; wait while the window is inactive; the device switches to 2D),
// the shape's own check of its values excepted: false when nothing is to be
// drawn.
bool BeginShape() {
    // Tested before the wait, so an empty draw area returns at once even while the window is
    // inactive.
    if (Draw().DrawAreaEmpty) return false;
    Window_WaitWhileInactive();
    if (GraphicsState.HardwareInUse && !Draw().Transform.Applied2D) Graphics_BeginHardware2DDraw();
    return true;
}

// After BeginShape: the entry of the device's table while hardware draws,
// else of the software table, with the subtract emulation and the mask
// bracket.
template <typename Rect, typename Entry, typename... Args>
int RunShape(Rect rectOf, Entry GRAPHICS_BACKEND::*entry, Args... args) {
    // The entry is a pointer to member, so one call names the same slot in either table. The
    // arguments are deduced and passed by value, so their types must suit the entry: integers for
    // circles, floats for the corners of a quad.
    return Graphics_RunBracketedDraw(GraphicsState.HardwareInUse != 0, true, rectOf, entry, args...);
}

// The blend parameter travels in each segment because the line list call takes only the segments
// and their number.
void SetSegment(int32_t* segment, int x1, int y1, int x2, int y2, uint32_t color) {
    segment[0] = x1;
    segment[1] = y1;
    segment[2] = x2;
    segment[3] = y2;
    segment[4] = int32_t(color);
    segment[5] = Draw().BlendParam;
}

// ---------------------------------------------------------------------------
// Ring span lists.

int16_t ToSpanValue(int64_t x) {
    // Held at the limits instead of cast directly: 40000 would wrap to -25536 and put a right edge
    // on the far left.
    if (x < INT16_MIN) return INT16_MIN;
    if (x > INT16_MAX) return INT16_MAX;
    return int16_t(x);
}

// Records one boundary point pair on a row: the outer boundary widens, the
// hole's boundary narrows. Rows outside the draw area are never written.
struct SpanRecorder {
    // Indexed by the absolute screen row, not by the distance from Top.
    RING_SPAN* Spans;
    int Top, Bottom;
    int Left, Right;
    bool Inner;

    void Record(int64_t row, int64_t left, int64_t right) const {
        // Bottom is also the length of the list PrepareSpans makes, so this test keeps a ring that
        // runs off the screen from writing past its end.
        if (row < Top || row >= Bottom) return;
        RING_SPAN& span = Spans[row];
        // Values beyond the draw area are held one pixel outside it.
        const int16_t l = ToSpanValue(left < Left - 1 ? Left - 1 : left > Right ? Right : left);
        // With an area from 0 to 640, a left of -50 becomes -1 and a right of 700 becomes 640,
        // both just outside. A hole wider than the area thus leaves only pixels -1 and 640 of the
        // ring on that row, and nothing of it shows.
        const int16_t r = ToSpanValue(right < Left - 1 ? Left - 1 : right > Right ? Right : right);
        if (!Inner) {
            // The flag is asked first because the list starts zeroed: without it the 0 of an
            // untouched entry would win as the smallest left edge.
            if (!(span.Flags & RING_SPAN_OUTER_LEFT) || l < span.OuterLeft) span.OuterLeft = l;
            if (!(span.Flags & RING_SPAN_OUTER_RIGHT) || r > span.OuterRight) span.OuterRight = r;
            span.Flags = int16_t(span.Flags | RING_SPAN_OUTER_LEFT | RING_SPAN_OUTER_RIGHT);
        } else {
            // The hole keeps the narrowest pair seen on the row. Pairs of 0, 1 and 2 pixels either
            // side of the centre leave a hole of no width, where the outer boundary would keep the
            // 2.
            if (!(span.Flags & RING_SPAN_INNER_LEFT) || l > span.InnerLeft) span.InnerLeft = l;
            if (!(span.Flags & RING_SPAN_INNER_RIGHT) || r < span.InnerRight) span.InnerRight = r;
            span.Flags = int16_t(span.Flags | RING_SPAN_INNER_LEFT | RING_SPAN_INNER_RIGHT);
        }
    }
};

SpanRecorder MakeRecorder(RING_SPAN* spans, bool inner) {
    // The draw area is stored as left, top, right, bottom, while the recorder takes the rows
    // first.
    const int32_t* area = Draw().DrawArea;
    return SpanRecorder{spans, area[1], area[3], area[0], area[2], inner};
}

// Integer circle tracing: one eighth is stepped and mirrored into the other seven. Radius 5 gives
// the offsets (0,5), (1,5), (2,5) and (3,4). The order of the records does not matter, since
// Record merges each pair into its row.
void TraceCircle(const SpanRecorder& out, int64_t cx, int64_t cy, int64_t radius) {
    out.Record(cy, cx - radius, cx + radius);
    out.Record(cy - radius, cx, cx);
    out.Record(cy + radius, cx, cx);
    // The sign of d tells whether y stays or drops by one as x advances. Both updates use x and y
    // as they were before the step, so d has to be changed first.
    int64_t x = 0, y = radius, d = 3 - 2 * radius;
    auto step = [&] {
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            y -= 1;
        }
        x += 1;
    };
    // The points for x = 0 are already recorded above, so the loop starts from the next one.
    step();
    while (y >= x) {
        out.Record(cy + x, cx - y, cx + y);
        out.Record(cy - x, cx - y, cx + y);
        out.Record(cy + y, cx - x, cx + x);
        out.Record(cy - y, cx - x, cx + x);
        step();
    }
}

// An ellipse traced as a circle of the larger radius along the major axis,
// its steps along the minor axis scaled by an accumulator.
void TraceEllipse(const SpanRecorder& out, int64_t cx, int64_t cy, int64_t a, int64_t b) {
    // Both radii must be at least 1, as the minor one is a divisor below. From here on v is the
    // distance along the major axis, falling from its full radius, and w the distance along the
    // minor axis, rising from 0.
    const int64_t major = a > b ? a : b, minor = a > b ? b : a;
    // The accumulator q gains the minor radius per step and w moves on once q reaches k. Radii 10
    // and 5 give k = 20, so every fourth gain moves w, and rows 1 to 5 from the centre get outer
    // half widths of 10, 9, 8, 6 and 2.
    const int64_t k = major * major / minor;
    int64_t v = major, w = 0, q = 0, d1 = 3 - 2 * major, d2 = 3 - 4 * major;
    bool movedW = false, majorStep = false;
    auto minorAdvance = [&] {
        q += minor;
        if (q >= k) {
            q -= k;
            w += 1;
            movedW = true;
        }
    };
    auto step = [&] {
        movedW = false;
        majorStep = false;
        // While d1 is negative only the minor side advances. Otherwise v drops by one, and d2
        // decides whether the minor side advances in the same step.
        if (d1 < 0) {
            minorAdvance();
            d1 += 4 * w + 2;
            d2 += 4 * w;
        } else {
            v -= 1;
            majorStep = true;
            if (d2 < 0) {
                minorAdvance();
                d1 += 4 * (w - v) + 2;
                d2 += 4 * (w - v) + 2;
            } else {
                d1 -= 4 * v;
                d2 += 2 - 4 * v;
            }
        }
    };
    // Taller than wide: v counts rows and w is the half width.
    if (a < b) {
        step();
        while (v >= 0) {
            // A d1 of 0 or more means the next step lowers v, so this is the last and widest point
            // of the row; recording it alone is enough.
            if (d1 >= 0) {
                out.Record(cy - v, cx - w, cx + w);
                out.Record(cy + v, cx - w, cx + w);
            }
            step();
        }
        return;
    }
    // Wider than tall, or round: w counts rows and v is the half width. The centre row gets the
    // full radius before the first step.
    out.Record(cy, cx - major, cx + major);
    step();
    bool due = movedW || majorStep;
    while (v > 0) {
        // v only falls, so the first point on a row is the widest and is all the outer boundary
        // needs. The hole needs the narrowest, so each of its points is recorded.
        if (out.Inner || due) {
            out.Record(cy + w, cx - v, cx + v);
            out.Record(cy - w, cx - v, cx + v);
            due = false;
        }
        step();
        if (movedW) due = true;
    }
    // v is 0 here, so both points lie in the centre column. They close the hole on its last rows,
    // where equal inner edges mean no hole, and mark a row that w reached only in the final step.
    out.Record(cy - w, cx + v, cx + v);
    out.Record(cy + w, cx - v, cx - v);
}

// The boundary radii of a ring t pixels wide about a radius.
void RingRadii(int radius, int thickness, int* outer, int* inner) {
    // Radius 100 with thickness 5 gives 102 and 98, with thickness 4 gives 102 and 99. Both
    // boundaries belong to the ring, so an even thickness takes its odd pixel from the inner side.
    const int half = thickness / 2;
    *outer = radius + half;
    *inner = thickness % 2 != 0 ? radius - half : radius - half + 1;
}

// The span list of the rows down to the draw area's bottom, zeroed.
RING_SPAN* PrepareSpans() {
    // Rows are indexed from the top of the screen, so the list covers those above the draw area
    // too, though they stay unused.
    const int bottom = Draw().DrawArea[3];
    // At least one entry is asked for, so a bottom of 0 or less never gives an empty or wrapped
    // size.
    const unsigned bytes = unsigned(bottom > 0 ? bottom : 1) * unsigned(sizeof(RING_SPAN));
    if (Graphics_EnsureWorkBuffer(SPAN_WORK_BUFFER, bytes) != 0) return nullptr;
    auto* spans = static_cast<RING_SPAN*>(GraphicsState.Screen.WorkBuffers[SPAN_WORK_BUFFER]);
    std::memset(spans, 0, bytes);
    return spans;
}

void DrawSpanRows(const RING_SPAN* spans, uint32_t color) {
    MEMIMG* destination = Destination();
    const int32_t* area = Draw().DrawArea;
    for (int row = area[1]; row < area[3]; ++row) {
        const RING_SPAN& span = spans[row];
        // Flags of 0 mean that no boundary touched the row since the list was cleared.
        if (span.Flags == 0) continue;
        // Both inner edges must be set and lie apart; otherwise the row is drawn as one run, as at
        // the top and bottom of a ring.
        const bool hole = (span.Flags & RING_SPAN_INNER_LEFT) && (span.Flags & RING_SPAN_INNER_RIGHT) &&
                          span.InnerLeft < span.InnerRight;
        if (hole) {
            // The inner edges are pixels of the ring, and the + 1 puts each end past the last
            // pixel. Outer edges 10 and 30 with inner edges 14 and 26 draw 10 to 14 and 26 to 30.
            MemImg_DrawLine(destination, span.OuterLeft, row, span.InnerLeft + 1, row, color);
            MemImg_DrawLine(destination, span.InnerRight, row, span.OuterRight + 1, row, color);
        } else {
            MemImg_DrawLine(destination, span.OuterLeft, row, span.OuterRight + 1, row, color);
        }
    }
}

bool RingTooLarge(int64_t outerX, int64_t outerY) { return outerX > RING_MAX_RADIUS || outerY > RING_MAX_RADIUS; }

}  // namespace

// ---------------------------------------------------------------------------
// Span lists.

int Graphics_Draw_CircleThicknessSpans(int x, int y, int radius, int thickness, RING_SPAN* spans) {
    int outer = 0, inner = 0;
    RingRadii(radius, thickness, &outer, &inner);
    // The cleared list is left untouched, so a ring this large draws nothing and still counts as
    // success.
    if (RingTooLarge(outer, outer)) return 0;
    TraceCircle(MakeRecorder(spans, false), x, y, outer);
    // A hole of no radius leaves a filled disc.
    if (inner > 0) TraceCircle(MakeRecorder(spans, true), x, y, inner);
    return 0;
}

int Graphics_Draw_OvalThicknessSpans(int x, int y, int radiusX, int radiusY, int thickness, RING_SPAN* spans) {
    int outerX = 0, innerX = 0, outerY = 0, innerY = 0;
    RingRadii(radiusX, thickness, &outerX, &innerX);
    RingRadii(radiusY, thickness, &outerY, &innerY);
    // Unlike the circle, an oval whose hole would vanish is refused: radii 20 and 3 with thickness
    // 7 give an inner height of 0. The test also keeps zero out of the division in TraceEllipse.
    if (outerX < 1 || innerX < 1 || outerY < 1 || innerY < 1) return -1;
    if (RingTooLarge(outerX, outerY)) return 0;
    TraceEllipse(MakeRecorder(spans, false), x, y, outerX, outerY);
    TraceEllipse(MakeRecorder(spans, true), x, y, innerX, innerY);
    return 0;
}

// ---------------------------------------------------------------------------
// Software paths.

int Graphics_Sw_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
    const int32_t rect[4] = {x1, y1, x2, y2};
    MemImg_DrawFilledBox(Destination(), rect, color);
    return 0;
}

// x2 and y2 lie just outside the outline: the box 10, 10, 20, 20 has its corners at 10 and 19. The
// four segments run round in one direction, each starting where the last one ended.
int Graphics_Sw_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color) {
    int32_t segments[4 * LINE_SEGMENT_INTS];
    SetSegment(segments + 0 * LINE_SEGMENT_INTS, x1, y1, x2 - 1, y1, color);
    SetSegment(segments + 1 * LINE_SEGMENT_INTS, x2 - 1, y1, x2 - 1, y2 - 1, color);
    SetSegment(segments + 2 * LINE_SEGMENT_INTS, x2 - 1, y2 - 1, x1, y2 - 1, color);
    SetSegment(segments + 3 * LINE_SEGMENT_INTS, x1, y2 - 1, x1, y1, color);
    MemImg_DrawLineList(Destination(), segments, 4);
    return 0;
}

int Graphics_Sw_DrawLine(int x1, int y1, int x2, int y2, uint32_t color) {
    MemImg_DrawLine(Destination(), x1, y1, x2, y2, color);
    return 0;
}

int Graphics_Sw_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int rightShift, int lowerShift) {
    MemImg_DrawCircle(Destination(), x, y, radius, color, fill, rightShift, lowerShift);
    return 0;
}

int Graphics_Sw_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int rightOffset,
                         int lowerOffset) {
    MemImg_DrawOval(Destination(), x, y, radiusX, radiusY, color, fill, rightOffset, lowerOffset);
    return 0;
}

int Graphics_Sw_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness) {
    RING_SPAN* spans = PrepareSpans();
    if (spans == nullptr) return -1;
    // The result is 0 on each path, so it is not tested; a ring that is too large simply leaves no
    // rows to draw.
    Graphics_Draw_CircleThicknessSpans(x, y, radius, thickness, spans);
    DrawSpanRows(spans, color);
    return 0;
}

int Graphics_Sw_DrawOvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
    RING_SPAN* spans = PrepareSpans();
    if (spans == nullptr) return -1;
    if (Graphics_Draw_OvalThicknessSpans(x, y, radiusX, radiusY, thickness, spans) != 0) return -1;
    DrawSpanRows(spans, color);
    return 0;
}

// The thick line's quadrangle P0 P1 P2 P3 (the software table's filled quad).
int Graphics_Sw_DrawFilledQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               uint32_t color, int) {
    // The conversion drops the fraction towards zero, so the software quad has whole pixel
    // corners.
    const int32_t corners[8] = {int32_t(x1), int32_t(y1), int32_t(x2), int32_t(y2),
                                int32_t(x3), int32_t(y3), int32_t(x4), int32_t(y4)};
    // Two flat triangles over the quadrangle P0 P1 P2 P3.
    const MEMIMG_VERTEX first[3] = {
        {corners[0], corners[1], 0, 0}, {corners[2], corners[3], 0, 0}, {corners[6], corners[7], 0, 0}};
    // Both triangles share the diagonal P1 P3, and taking P2, P3, P1 gives this one the same
    // turning direction as the first.
    const MEMIMG_VERTEX second[3] = {
        {corners[4], corners[5], 0, 0}, {corners[6], corners[7], 0, 0}, {corners[2], corners[3], 0, 0}};
    MemImg_DrawTriangle(Destination(), nullptr, first, 0, GraphicsState.Screen.BlendImage, color);
    MemImg_DrawTriangle(Destination(), nullptr, second, 0, GraphicsState.Screen.BlendImage, color);
    return 0;
}

int Graphics_Sw_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
    // Only exactly 1 fills; any other value gives the outline. Graphics_DrawShape_Rect, by
    // contrast, fills for any value but 0.
    if (fill == 1) {
        const MEMIMG_VERTEX vertices[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
        MemImg_DrawTriangle(Destination(), nullptr, vertices, 0, GraphicsState.Screen.BlendImage, color);
        return 0;
    }
    int32_t segments[3 * LINE_SEGMENT_INTS];
    SetSegment(segments + 0 * LINE_SEGMENT_INTS, x1, y1, x2, y2, color);
    SetSegment(segments + 1 * LINE_SEGMENT_INTS, x2, y2, x3, y3, color);
    SetSegment(segments + 2 * LINE_SEGMENT_INTS, x3, y3, x1, y1, color);
    MemImg_DrawLineList(Destination(), segments, 3);
    return 0;
}

// ---------------------------------------------------------------------------
// Shapes.

int Graphics_DrawShape_FilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
    if (!BeginShape()) return 0;
    return RunShape([&](int32_t* rect) { SetRect(rect, x1, y1, x2, y2); },
                    &GRAPHICS_BACKEND::DrawFilledRect, x1, y1, x2, y2, color);
}

int Graphics_DrawShape_RectOutline(int x1, int y1, int x2, int y2, uint32_t color) {
    if (!BeginShape()) return 0;
    return RunShape([&](int32_t* rect) { SetRect(rect, x1, y1, x2, y2); },
                    &GRAPHICS_BACKEND::DrawRectOutline, x1, y1, x2, y2, color);
}

int Graphics_DrawShape_Rect(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
    return fill ? Graphics_DrawShape_FilledRect(x1, y1, x2, y2, color)
                : Graphics_DrawShape_RectOutline(x1, y1, x2, y2, color);
}

int Graphics_DrawShape_Line(int x1, int y1, int x2, int y2, uint32_t color, int thickness) {
    // Thick lines go to the other function, which sends a thickness of 1 or less back as exactly
    // 1, so the two cannot call each other endlessly.
    if (thickness > 1) return Graphics_DrawShape_ThickLine(x1, y1, x2, y2, color, thickness);
    if (!BeginShape()) return 0;
    return RunShape(
        [&](int32_t* rect) {
            // The ends may come in either order, and the extra 1 makes the right and lower edges
            // exclusive. A line between x 30 and 10 with thickness 1 gives a box from 9 to 32.
            const int k = thickness;
            SetRect(rect, (x1 < x2 ? x1 : x2) - k, (y1 < y2 ? y1 : y2) - k, (x1 < x2 ? x2 : x1) + k + 1,
                    (y1 < y2 ? y2 : y1) + k + 1);
        },
        &GRAPHICS_BACKEND::DrawLine, x1, y1, x2, y2, color);
}

int Graphics_DrawShape_ThickLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness) {
    if (thickness <= 1) return Graphics_DrawShape_Line(x1, y1, x2, y2, color, 1);
    // An upright or level line of odd thickness is an exact rectangle: x 100 with thickness 5
    // covers 98 to 102. An even thickness has no middle pixel and goes through the quad below.
    const int half = thickness / 2;
    if (thickness % 2 != 0 && x1 == x2)
        return Graphics_DrawShape_FilledRect(x1 - half, y1, x1 + thickness - half, y2, color);
    if (thickness % 2 != 0 && y1 == y2)
        return Graphics_DrawShape_FilledRect(x1, y1 - half, x2, y1 + thickness - half, color);
    // Both ends on one point give the width no direction: nothing is drawn.
    if (x1 == x2 && y1 == y2) return 0;
    if (!BeginShape()) return 0;
    // (ox, oy) stands at right angles to the line and is half the thickness long. From (10,50) to
    // (110,50) with thickness 4, k is 0.02 and the offset is (0,-2), so the corners lie at y 48
    // and 52.
    const float dx = float(x1 - x2), dy = float(y2 - y1);
    const float k = (float(thickness) * 0.5f) / Math_SqrtF(dx * dx + dy * dy);
    const float ox = k * dy, oy = k * dx;
    // The corners go round the quad: start and end on one side, then end and start on the other.
    // The software quad splits it along P1 P3 and relies on this order.
    const float xs[4] = {float(x1) + ox, float(x2) + ox, float(x2) - ox, float(x1) - ox};
    const float ys[4] = {float(y1) + oy, float(y2) + oy, float(y2) - oy, float(y1) - oy};
    // The quad's result is not the line's: a line that was begun gives 0.
    RunShape(
        [&](int32_t* rect) {
            float minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
            for (int i = 1; i < 4; ++i) {
                minX = xs[i] < minX ? xs[i] : minX;
                maxX = xs[i] > maxX ? xs[i] : maxX;
                minY = ys[i] < minY ? ys[i] : minY;
                maxY = ys[i] > maxY ? ys[i] : maxY;
            }
            // The margin covers the conversion towards zero: a minimum of -0.5 becomes 0, and the
            // 1 taken off brings the box back over it.
            SetRect(rect, int(minX) - 1, int(minY) - 1, int(maxX) + 2, int(maxY) + 2);
        },
        &GRAPHICS_BACKEND::DrawFilledQuad, xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3], color, 1);
    return 0;
}

int Graphics_DrawShape_Circle(int x, int y, int radius, uint32_t color, int fill, int thickness) {
    // The steps of BeginShape are written out here so that the radius test can stand between the
    // wait and the switch to 2D: a negative radius still waits but leaves the device state alone.
    // A radius of 0 is let through.
    if (Draw().DrawAreaEmpty) return 0;
    Window_WaitWhileInactive();
    if (radius < 0) return 0;
    if (GraphicsState.HardwareInUse && !Draw().Transform.Applied2D) Graphics_BeginHardware2DDraw();
    const auto rectOf = [&](int32_t* rect) {
        SetRect(rect, x - radius - 1, y - radius - 1, x + radius + 1, y + radius + 1);
    };
    // Only a thickness of 1 looks at fill; any other value takes the ring path, which has no use
    // for it.
    if (thickness == 1)
        return RunShape(rectOf, &GRAPHICS_BACKEND::DrawCircle, x, y, radius, color, fill, 0, 0);
    return RunShape(rectOf, &GRAPHICS_BACKEND::DrawCircleThick, x, y, radius, color, thickness);
}

int Graphics_DrawShape_Oval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int thickness) {
    if (Draw().DrawAreaEmpty) return 0;
    Window_WaitWhileInactive();
    // Both radii must be above 0, where a circle may have a radius of 0. As there, the test comes
    // after the wait and before the switch to 2D.
    if (radiusX <= 0 || radiusY <= 0) return 0;
    if (GraphicsState.HardwareInUse && !Draw().Transform.Applied2D) Graphics_BeginHardware2DDraw();
    const auto rectOf = [&](int32_t* rect) {
        SetRect(rect, x - radiusX - 1, y - radiusY - 1, x + radiusX + 1, y + radiusY + 1);
    };
    if (thickness == 1)
        return RunShape(rectOf, &GRAPHICS_BACKEND::DrawOval, x, y, radiusX, radiusY, color, fill, 0, 0);
    return RunShape(rectOf, &GRAPHICS_BACKEND::DrawOvalThick, x, y, radiusX, radiusY, color, thickness);
}

int Graphics_DrawShape_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
    if (!BeginShape()) return 0;
    return RunShape(
        [&](int32_t* rect) {
            int minX = TRIANGLE_BOX_MIN_START, minY = TRIANGLE_BOX_MIN_START, maxX = 0, maxY = 0;
            for (const auto& p : {std::pair<int, int>{x1, y1}, {x2, y2}, {x3, y3}}) {
                minX = p.first < minX ? p.first : minX;
                maxX = p.first > maxX ? p.first : maxX;
                minY = p.second < minY ? p.second : minY;
                maxY = p.second > maxY ? p.second : maxY;
            }
            SetRect(rect, minX, minY, maxX, maxY);
        },
        &GRAPHICS_BACKEND::DrawTriangle, x1, y1, x2, y2, x3, y3, color, fill);
}

int Graphics_DrawShape_PrimitiveList(const VERTEX_2D* vertices, int count, int primitiveType, int graph,
                                     int transparency) {
    // The draw area is not tested for being empty here, so the wait comes first in any case.
    Window_WaitWhileInactive();
    GRAPH_HANDLE* record = nullptr;
    bool device = false;
    if (graph == GRAPH_NONE_FOR_PRIMITIVES) {
        device = GraphicsState.HardwareInUse != 0;
    } else {
        record = Graphics_ResolveGraph(graph);
        if (record == nullptr) return -1;
        // With a graph, its own storage decides and not the current renderer: one that is no
        // hardware texture is not drawn, and the call returns 0.
        device = record->Shared->Format.HardwareTexture != 0;
    }
    const DRAW_SETTINGS& draw = Draw();
    // A white brightness, with no blending or a blend parameter of 255, needs no recolouring, and
    // the caller's array then goes to the device as it is.
    const bool tinted = draw.Brightness != BRIGHTNESS_WHITE;
    const bool faded = draw.BlendMode != MEMIMG_BLEND_NONE && draw.BlendParam != 255;
    if ((tinted || faded) && count > 0) {
        // The caller's vertices are drawn from a recoloured copy.
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        const int bytes = count * int(sizeof(VERTEX_2D));
        // The copy buffer stays for later calls and only grows. Its old contents need not survive,
        // so it is freed before the larger one is taken.
        if (screen.VertexWorkBytes < bytes) {
            Memory_Free(screen.VertexWork);
            // Set to 0 before the allocation, so that after a failure the next call sees no usable
            // buffer and allocates again.
            screen.VertexWorkBytes = 0;
            screen.VertexWork = static_cast<VERTEX_2D*>(Memory_Alloc(size_t(bytes), __FILE__, __LINE__));
            if (screen.VertexWork == nullptr) return -1;
            screen.VertexWorkBytes = bytes;
        }
        // Brightness is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7;
        // each part picks the table row for its own channel.
        const int red = int((draw.Brightness >> 16) & 0xFF), green = int((draw.Brightness >> 8) & 0xFF),
                  blue = int(draw.Brightness & 0xFF);
        for (int i = 0; i < count; ++i) {
            VERTEX_2D v = vertices[i];
            v.Blue = uint8_t(MemImgParamTable[blue][v.Blue]);
            v.Green = uint8_t(MemImgParamTable[green][v.Green]);
            v.Red = uint8_t(MemImgParamTable[red][v.Red]);
            // Alpha is scaled only while a blend mode is on. A list copied only for its brightness
            // keeps its alpha when there is none.
            if (draw.BlendMode != MEMIMG_BLEND_NONE) v.Alpha = uint8_t(MemImgParamTable[draw.BlendParam][v.Alpha]);
            screen.VertexWork[i] = v;
        }
        vertices = screen.VertexWork;
    }
    if (GraphicsState.HardwareInUse && !draw.Transform.Applied2D) Graphics_BeginHardware2DDraw();
    // The software renderer draws no vertex lists.
    if (!device) return 0;
    // Emulation is needed only for subtract blending on a device that lacks it.
    const bool emulate = draw.BlendMode == MEMIMG_BLEND_SUB && !GraphicsState.SubtractBlend;
    const bool masking = GraphicsState.Mask.On != 0;
    const auto hardware = [&] {
        return Graphics_Hw_DrawPrimitive2D(vertices, count, primitiveType, record, transparency, 0, 0, 0, 0);
    };
    if (!emulate && !masking) return hardware();
    // No box is worked out from the vertices, so the mask and the emulation both work on the whole
    // draw area.
    const int32_t* rect = draw.DrawArea;
    // The mask encloses the emulation, so the two must be closed in reverse order. The result is
    // held until then, because returning early would leave the masked draw open.
    if (masking) Mask_BeginMaskedDraw(rect[0], rect[1], rect[2], rect[3]);
    int result = 0;
    if (emulate) {
        Graphics_SubtractBlendEmulation_Before(rect);
        result = hardware();
        Graphics_SubtractBlendEmulation_After(rect);
    } else {
        result = hardware();
    }
    if (masking) Mask_EndMaskedDraw(rect[0], rect[1], rect[2], rect[3]);
    return result;
}

}  // namespace Tovix
