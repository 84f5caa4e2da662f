// The Direct3D 11 back end's circles, ellipses and rings: walked on the CPU
// and collected (TvGraphicsHardware.h) into points and one-row line
// segments, a chunk at a time in the front end's work buffer, and drawn
// through the shared vertex buffer.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvLog.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

constexpr int UNTEXTURED_TYPE = 0;
using D3D11Shared::UNTEXTURED_STRIDE;
constexpr unsigned VERTEX_WORK_BUFFER = 0;
constexpr int MIN_RING_THICKNESS = 2;
// Where a pixel's point or segment sits inside the pixel: clear of its
// edges, so the rasteriser's rounding cannot move it to a neighbour. Runs
// of filled shapes sit lower than ring runs and points.
constexpr float POINT_INSET = 0.1f;
constexpr float FILL_RUN_INSET_Y = 0.2f;
constexpr float RING_RUN_INSET_Y = 0.1f;

using D3D11Shared::NoContext;

constexpr HARDWARE_CURVE_PLACEMENT POINTS = {POINT_INSET, POINT_INSET, 0.0f, 0.0f, 0.0f};
constexpr HARDWARE_CURVE_PLACEMENT FILL_RUNS = {0.0f, 0.0f, POINT_INSET, POINT_INSET, FILL_RUN_INSET_Y};
constexpr HARDWARE_CURVE_PLACEMENT RING_RUNS = {0.0f, 0.0f, POINT_INSET, POINT_INSET, RING_RUN_INSET_Y};

// The collected positions as untextured vertices in the front end's work
// buffer, drawn through the shared vertex buffer.
class CurveCollector final : public HardwareCurveCollector {
public:
    CurveCollector(uint32_t topology, uint32_t colour, const HARDWARE_CURVE_PLACEMENT& placement, uint8_t* rowMap)
        : HardwareCurveCollector(placement, rowMap),
          topology_(topology),
          colour_(colour),
          vertices_(static_cast<uint8_t*>(GraphicsState.Screen.WorkBuffers[VERTEX_WORK_BUFFER])) {}

private:
    void Put(int index, float x, float y) override {
        Graphics_D3D11_WritePlainVertex(vertices_ + size_t(index) * UNTEXTURED_STRIDE, x, y, colour_);
    }
    int Draw(int count) override {
        return Graphics_D3D11_SharedBuffer_Draw(UNTEXTURED_TYPE, topology_, vertices_, count, 1);
    }

    uint32_t topology_;
    uint32_t colour_;
    uint8_t* vertices_;
};

// The common start of every curve: untextured state, the batch drawn (the
// curve goes to the device at once, after what was asked for before), a
// waiting model drawn, and room for a chunk of vertices.
bool StartCurve() {
    Graphics_D3D11_StartShapeDraw();
    Graphics_Hw_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
    return Graphics_EnsureWorkBuffer(VERTEX_WORK_BUFFER, unsigned(HardwareCurveCollector::CHUNK_VERTICES * UNTEXTURED_STRIDE)) == 0;
}

uint8_t* RowMap() {
    uint8_t* rows = Hardware_ClearedRowBuffer(1);
    if (rows == nullptr) Log_AddTextUTF16(u"メモリの確保に失敗しました in G_D3D_DrawCircle\n");
    return rows;
}

// Walks a curve into a collector: points for an outline, runs once per row
// for a filled shape.
template <typename Walk>
int DrawCurve(uint32_t colour, int fill, Walk walk) {
    if (NoContext()) return -1;
    if (!StartCurve()) return -1;
    const uint32_t c = Graphics_D3D11_ShapeColour(colour);
    uint8_t* rows = fill ? RowMap() : nullptr;
    if (fill && rows == nullptr) return -1;
    CurveCollector collector(fill ? D3D11_TOPOLOGY_LINE_LIST : D3D11_TOPOLOGY_POINT_LIST, c,
                             fill ? FILL_RUNS : POINTS, rows);
    if (walk(collector) != 0) return -1;
    return collector.Finish();
}

// Each row of a ring's span table as one run, or two around its hole.
int DrawRingSpans(const RING_SPAN* spans, uint32_t colour) {
    CurveCollector runs(D3D11_TOPOLOGY_LINE_LIST, colour, RING_RUNS, nullptr);
    const int32_t* area = GraphicsState.Draw.DrawArea;
    for (int row = area[1] < 0 ? 0 : area[1]; row < area[3]; ++row) {
        const RING_SPAN& span = spans[row];
        if (span.Flags == 0) continue;
        const bool hole = (span.Flags & (RING_SPAN_INNER_LEFT | RING_SPAN_INNER_RIGHT)) != 0 &&
                          span.InnerLeft < span.InnerRight;
        if (hole) {
            runs.Run(row, span.OuterLeft, span.InnerLeft);
            runs.Run(row, span.InnerRight, span.OuterRight);
        } else {
            runs.Run(row, span.OuterLeft, span.OuterRight);
        }
    }
    return runs.Finish();
}

// The span table a builder fills, then its runs.
template <typename Builder>
int DrawRing(uint32_t colour, int thickness, Builder build) {
    if (NoContext() || thickness < MIN_RING_THICKNESS) return -1;
    if (!StartCurve()) return -1;
    auto* spans = reinterpret_cast<RING_SPAN*>(Hardware_ClearedRowBuffer(unsigned(sizeof(RING_SPAN))));
    if (spans == nullptr) return -1;
    if (build(spans) < 0) return -1;
    return DrawRingSpans(spans, Graphics_D3D11_ShapeColour(colour));
}

}  // namespace

int Graphics_D3D11_Draw2D_Circle(int cx, int cy, int radius, uint32_t colour, int fill, int, int) {
    return DrawCurve(colour, fill,
                     [&](ShapeWalkSink& sink) { return Hardware_WalkCircle(cx, cy, radius, fill, sink); });
}

int Graphics_D3D11_Draw2D_Oval(int cx, int cy, int radiusX, int radiusY, uint32_t colour, int fill, int, int) {
    if (radiusX == 0 || radiusY == 0) return -1;
    return DrawCurve(colour, fill,
                     [&](ShapeWalkSink& sink) { return Hardware_WalkOval(cx, cy, radiusX, radiusY, fill, sink); });
}

// The circle's span builder has no failure to report.
int Graphics_D3D11_Draw2D_ThickCircle(int cx, int cy, int radius, uint32_t colour, int thickness) {
    return DrawRing(colour, thickness, [&](RING_SPAN* spans) {
        Graphics_Draw_CircleThicknessSpans(cx, cy, radius, thickness, spans);
        return 0;
    });
}

int Graphics_D3D11_Draw2D_ThickOval(int cx, int cy, int radiusX, int radiusY, uint32_t colour, int thickness) {
    return DrawRing(colour, thickness, [&](RING_SPAN* spans) {
        return Graphics_Draw_OvalThicknessSpans(cx, cy, radiusX, radiusY, thickness, spans);
    });
}

}  // namespace Tovix
