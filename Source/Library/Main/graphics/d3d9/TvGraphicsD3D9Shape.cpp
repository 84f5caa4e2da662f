// Direct3D 9 untextured shapes: outlines, lines, triangles, and circles and
// ellipses rasterised into points and horizontal runs on the CPU.
#include <cstdlib>
#include <vector>

#include "TvD3D9.h"
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsHardware.h"
#include "TvLog.h"
#include "TvMemImg.h"

namespace Tovix {

namespace {

// Axis-parallel lines end a tenth of a pixel short, so that the last pixel
// (which the line rule leaves out anyway) is never reached by rounding.
constexpr float LINE_END_PULL = 0.1f;
constexpr int BATCH_FORMAT = 2;  // the batch's own layout: a shape's vertices are VERTEX_2D

// The shape's colour times the brightness, with the draws' vertex alpha.
VERTEX_2D ShapeVertex(uint32_t color) {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    int r = 0, g = 0, b = 0;
    ColorCode_ToRgb(color, &r, &g, &b);
    VERTEX_2D v{};
    v.Z = d.DrawZ;
    v.Rhw = 1.0f;
    v.Red = uint8_t(r * int((d.Brightness >> 16) & 255) / 255);
    v.Green = uint8_t(g * int((d.Brightness >> 8) & 255) / 255);
    v.Blue = uint8_t(b * int(d.Brightness & 255) / 255);
    v.Alpha = Graphics_D3D9_VertexAlpha();
    return v;
}

void PrepareShape() { Graphics_D3D9_PrepareShapeDraw(DRAWPREP_VERTEX_COLOUR); }

// Vertices drawn at once, apart from the batch (drawn first: it holds what
// was asked for before).
void DrawNow(uint32_t type, const VERTEX_2D* vertices, size_t count) {
    if (count == 0) return;
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_SetBatchVertexFormat(BATCH_FORMAT);
    D3D9Api_Get()->DrawPrimitiveUP(D3D9_Device(), type, Graphics_D3D9_PrimitiveCount(type, int(count)), vertices,
                                   sizeof(VERTEX_2D));
    GraphicsState.DrawCallCounter += 1;
}

// Vertices that wait in the batch with the draws before and after them of
// the same primitive type: a run of lines or triangles is one device call.
void Batch(uint32_t type, const VERTEX_2D* vertices, int count) {
    D3D9Batch.Texture = nullptr;
    Graphics_D3D9_BatchVertices(type, vertices, count);
}

}  // namespace

int Graphics_D3D9_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color) {
    if (D3D9_Device() == nullptr) return -1;
    const int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    const int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    const struct {
        int L, T, R, B;
    } bars[4] = {{left, top, right, top + 1},
                 {right - 1, top + 1, right, bottom},
                 {left, top + 1, left + 1, bottom},
                 {left + 1, bottom - 1, right - 1, bottom}};
    for (const auto& bar : bars) {
        if (bar.R <= bar.L || bar.B <= bar.T) continue;
        Graphics_D3D9_DrawFilledRect(bar.L, bar.T, bar.R, bar.B, color);
    }
    return 0;
}

int Graphics_D3D9_DrawLine(int x1, int y1, int x2, int y2, uint32_t color) {
    if (D3D9_Device() == nullptr) return -1;
    if (x1 == x2 && y1 == y2) return 0;
    PrepareShape();
    VERTEX_2D line[2] = {ShapeVertex(color), ShapeVertex(color)};
    line[0].X = float(x1);
    line[0].Y = float(y1);
    line[1].X = float(x2);
    line[1].Y = float(y2);
    if (x1 == x2) line[1].Y += y1 < y2 ? -LINE_END_PULL : LINE_END_PULL;
    if (y1 == y2) line[1].X += x2 > x1 ? -LINE_END_PULL : LINE_END_PULL;
    Batch(D9PT_LINELIST, line, 2);
    return 0;
}

int Graphics_D3D9_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
    if (D3D9_Device() == nullptr) return -1;
    PrepareShape();
    const int xs[3] = {x1, x2, x3}, ys[3] = {y1, y2, y3};
    VERTEX_2D v[6];
    if (!fill) {
        static constexpr int EDGES[6] = {0, 1, 1, 2, 2, 0};
        for (int i = 0; i < 6; ++i) {
            v[i] = ShapeVertex(color);
            v[i].X = float(xs[EDGES[i]]);
            v[i].Y = float(ys[EDGES[i]]);
        }
        Batch(D9PT_LINELIST, v, 6);
        return 0;
    }
    // The winding the front end's cull mode does not remove, so a triangle
    // shows whichever way round its corners were given. The corners lie on
    // the device's pixel centres, where the software renderer puts them too:
    // its edges then part from the software's by fewer pixels than half a
    // pixel further up and left.
    const bool swap = Hardware_TriangleSwapsLastTwo(x1, y1, x2, y2, x3, y3);
    const int order[3] = {0, swap ? 2 : 1, swap ? 1 : 2};
    for (int i = 0; i < 3; ++i) {
        v[i] = ShapeVertex(color);
        v[i].X = float(xs[order[i]]);
        v[i].Y = float(ys[order[i]]);
    }
    Batch(D9PT_TRIANGLELIST, v, 3);
    return 0;
}

// The quadrangle's corners run around its outline (the front end's thick
// line gives them so): the strip p1, p2, p4, p3 covers it with two triangles
// on the diagonal p2-p4, each once. Where p1, p2, p4 turn the other way
// (or lie on a line and p3's corner turns that way) p2 and p4 swap, so that
// both triangles keep one winding. The corners are used as given (a thick
// line's lie off whole pixels; the software renderer cuts them down to whole
// pixels before it fills, so the edges may part by a pixel).
int Graphics_D3D9_DrawFilledQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 uint32_t color, int fill) {
    if (D3D9_Device() == nullptr) return -1;
    PrepareShape();
    const float xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
    VERTEX_2D v[5];
    if (!fill) {
        static constexpr int OUTLINE[5] = {0, 1, 2, 3, 0};
        for (int i = 0; i < 5; ++i) {
            v[i] = ShapeVertex(color);
            v[i].X = xs[OUTLINE[i]];
            v[i].Y = ys[OUTLINE[i]];
        }
        DrawNow(D9PT_LINESTRIP, v, 5);
        return 0;
    }
    const float c1 = (x2 - x1) * (y4 - y1) - (y2 - y1) * (x4 - x1);
    const float c3 = (y2 - y3) * (x4 - x3) - (x2 - x3) * (y4 - y3);
    const bool swap = c1 < 0.0f || (c1 == 0.0f && c3 <= 0.0f);
    const int strip[4] = {0, swap ? 3 : 1, swap ? 1 : 3, 2};
    for (int i = 0; i < 4; ++i) {
        v[i] = ShapeVertex(color);
        v[i].X = xs[strip[i]];
        v[i].Y = ys[strip[i]];
    }
    DrawNow(D9PT_TRIANGLESTRIP, v, 4);
    return 0;
}

namespace {

// The collected positions as shape vertices, drawn at once a chunk at a time.
class CurveCollector final : public HardwareCurveCollector {
public:
    CurveCollector(uint32_t type, const VERTEX_2D& base, const HARDWARE_CURVE_PLACEMENT& placement, uint8_t* rowMap)
        : HardwareCurveCollector(placement, rowMap), type_(type), vertices_(size_t(CHUNK_VERTICES), base) {}

private:
    void Put(int index, float x, float y) override {
        vertices_[size_t(index)].X = x;
        vertices_[size_t(index)].Y = y;
    }
    int Draw(int count) override {
        DrawNow(type_, vertices_.data(), size_t(count));
        return 0;
    }

    uint32_t type_;
    std::vector<VERTEX_2D> vertices_;
};

// A curve walked on the CPU: an outline of points, or one run per row (the
// runs' ends at the calibrated offsets). The walk's result is the draw's.
template <typename WALK>
int DrawCurve(uint32_t color, int fill, WALK walk) {
    if (D3D9_Device() == nullptr) return -1;
    PrepareShape();
    uint8_t* rows = nullptr;
    if (fill && (rows = Hardware_ClearedRowBuffer(1)) == nullptr) {
        Log_AddTextUTF16(u"メモリの確保に失敗しました in G_D3D_DrawCircle\n");
        return -1;
    }
    const HARDWARE_CURVE_PLACEMENT placement = {0.0f, 0.0f, D3D9Objects.CircleOffsetX, D3D9Objects.CircleOffsetY,
                                                0.0f};
    CurveCollector collector(fill ? D9PT_LINELIST : D9PT_POINTLIST, ShapeVertex(color), placement, rows);
    const int result = walk(collector);
    collector.Finish();
    return result;
}

}  // namespace

// Each row's run of a ring, or its two parts around the hole, as lines of
// whole pixels (no calibrated offsets: the runs end on whole coordinates).
int Graphics_D3D9_DrawSpanRows(const RING_SPAN* spans, uint32_t color) {
    if (D3D9_Device() == nullptr) return -1;
    PrepareShape();
    constexpr int16_t HOLE_FLAGS = RING_SPAN_INNER_LEFT | RING_SPAN_INNER_RIGHT;
    const HARDWARE_CURVE_PLACEMENT whole = {};
    CurveCollector collector(D9PT_LINELIST, ShapeVertex(color), whole, nullptr);
    const int32_t* area = GraphicsState.Draw.DrawArea;
    for (int row = area[1] > 0 ? area[1] : 0; row < area[3]; ++row) {
        const RING_SPAN& s = spans[row];
        if (s.Flags == 0) continue;
        // The builders mark both inner ends together; either mark with the
        // right part starting past the left part's end is a hole.
        if ((s.Flags & HOLE_FLAGS) != 0 && s.InnerRight > s.InnerLeft) {
            collector.Run(row, s.OuterLeft, s.InnerLeft);
            collector.Run(row, s.InnerRight, s.OuterRight);
        } else {
            collector.Run(row, s.OuterLeft, s.OuterRight);
        }
    }
    collector.Finish();
    return 0;
}

// The midpoint circle.
int Graphics_D3D9_DrawCircle(int cx, int cy, int radius, uint32_t color, int fill, int, int) {
    return DrawCurve(color, fill,
                     [&](ShapeWalkSink& sink) { return Hardware_WalkCircle(cx, cy, radius, fill, sink); });
}

// The ellipse: a zero radius draws nothing and fails.
int Graphics_D3D9_DrawOval(int cx, int cy, int radiusX, int radiusY, uint32_t color, int fill, int, int) {
    if (D3D9_Device() == nullptr || radiusX == 0 || radiusY == 0) return -1;
    return DrawCurve(color, fill,
                     [&](ShapeWalkSink& sink) { return Hardware_WalkOval(cx, cy, radiusX, radiusY, fill, sink); });
}

// Puts the run offsets where a small filled circle drawn at the start shows
// them right: the left pixel of its middle row dark and the right one lit.
// The device gets the whole cache first: the front end's start-up may have
// cached states the device never received, and the test circle must be
// drawn as every later one will be.
int Graphics_D3D9_CalibrateDrawOffset() {
    if (D3D9_Device() == nullptr) return 0;
    Graphics_D3D9_StateCache_ReapplyAll();
    D3D9Objects.CircleOffsetX = -0.5f;
    D3D9Objects.CircleOffsetY = -0.5f;
    D3D9Objects.CircleOffsetFlag = 0;
    const uint32_t white = ColorCode_FromRgb(255, 255, 255);
    const SCREEN_SETTINGS& s = GraphicsState.Screen;
    const uint32_t background = ColorCode_FromRgb(s.BackgroundRed, s.BackgroundGreen, s.BackgroundBlue);
    const float offsets[] = {-0.1f, 0.0f};
    for (int attempt = 0; attempt <= 2; ++attempt) {
        Graphics_DrawShape_Circle(16, 16, 10, white, 1, 1);
        const uint32_t left = Graphics_GetPixelColor(5, 16) & 0xFFFFFF;
        const uint32_t right = Graphics_GetPixelColor(26, 16) & 0xFFFFFF;
        Graphics_DrawShape_Rect(5, 5, 28, 28, background, 1);
        if (left != (white & 0xFFFFFF) && right == (white & 0xFFFFFF)) return 0;
        if (attempt == 2) break;
        D3D9Objects.CircleOffsetX = offsets[attempt];
    }
    return 0;
}

}  // namespace Tovix
