// The Direct3D 11 back end's circles, ellipses and rings. The device has no
// curve that lands on the same pixels as the software renderer, so they are
// walked on the CPU (TvGraphicsShapeWalk.h) into points and one-row line
// segments, collected 2000 vertices at a time in the front end's work
// buffer and drawn through the shared vertex buffer.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvGraphicsShapeWalk.h"
#include "TvLog.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

constexpr int UNTEXTURED_TYPE = 0;
constexpr int UNTEXTURED_STRIDE = 20;
constexpr int CHUNK_VERTICES = 2000;
constexpr unsigned VERTEX_WORK_BUFFER = 0;
constexpr unsigned ROW_WORK_BUFFER = 1;
constexpr int MIN_RING_THICKNESS = 2;
// Where a pixel's point or segment sits inside the pixel: clear of its
// edges, so the rasteriser's rounding cannot move it to a neighbour. Runs
// of filled shapes sit lower than ring runs and points.
constexpr float POINT_INSET = 0.1f;
constexpr float FILL_RUN_INSET_Y = 0.2f;
constexpr float RING_RUN_INSET_Y = 0.1f;

bool NoContext() { return D3D11Objects.Context == nullptr; }

// The draw area the curve is clipped to: left, top, right, bottom (the
// last two exclusive).
struct CURVE_AREA {
    int Left, Top, Right, Bottom;
};

CURVE_AREA DrawArea() {
    const int32_t* a = GraphicsState.Draw.DrawArea;
    return CURVE_AREA{a[0], a[1], a[2], a[3]};
}

// Rows from 0 to the draw area's bottom, for the row map and the ring spans.
unsigned RowCount() {
    const int bottom = GraphicsState.Draw.DrawArea[3];
    return unsigned(bottom > 0 ? bottom : 1);
}

// Collects points or runs as untextured vertices and draws them in chunks.
class CurveCollector final : public ShapeWalkSink {
public:
    CurveCollector(uint32_t topology, uint32_t colour, uint8_t* rowMap, float runInsetY)
        : topology_(topology),
          colour_(colour),
          area_(DrawArea()),
          rowMap_(rowMap),
          runInsetY_(runInsetY),
          vertices_(static_cast<uint8_t*>(GraphicsState.Screen.WorkBuffers[VERTEX_WORK_BUFFER])) {}

    void Point(int x, int y) override {
        if (x < area_.Left || x >= area_.Right || y < area_.Top || y >= area_.Bottom) return;
        Add(float(x) + POINT_INSET, float(y) + POINT_INSET);
    }
    // Clamped to the area; with a row map a row is sent once (its first run
    // is its widest).
    void Run(int row, int left, int right) override {
        if (right < area_.Left || left >= area_.Right || row < area_.Top || row < 0 || row >= area_.Bottom) return;
        if (rowMap_ != nullptr && rowMap_[row] != 0) return;
        if (left < area_.Left) left = area_.Left;
        if (right > area_.Right - 1) right = area_.Right - 1;
        if (left > right) return;
        if (rowMap_ != nullptr) rowMap_[row] = 1;
        const float y = float(row) + runInsetY_;
        Add(float(left) + POINT_INSET, y);
        Add(float(right + 1) + POINT_INSET, y);
    }
    int Send() {
        const int count = count_;
        count_ = 0;
        if (count == 0) return 0;
        const int result = Graphics_D3D11_SharedBuffer_Draw(UNTEXTURED_TYPE, topology_, vertices_, count, 1);
        if (result != 0) failed_ = true;
        return result;
    }
    int Result() const { return failed_ ? -1 : 0; }

private:
    // The chunk is even, so the two ends of a run always go out together.
    void Add(float x, float y) {
        Graphics_D3D11_WritePlainVertex(vertices_ + size_t(count_) * UNTEXTURED_STRIDE, x, y, colour_);
        if (++count_ == CHUNK_VERTICES) Send();
    }

    uint32_t topology_;
    uint32_t colour_;
    CURVE_AREA area_;
    uint8_t* rowMap_;
    float runInsetY_;
    uint8_t* vertices_;
    int count_ = 0;
    bool failed_ = false;
};

// The common start of every curve: untextured state, the batch drawn (the
// curve goes to the device at once, after what was asked for before), a
// waiting model drawn, and room for a chunk of vertices.
bool StartCurve() {
    Graphics_D3D11_StartShapeDraw();
    Graphics_Hw_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
    return Graphics_EnsureWorkBuffer(VERTEX_WORK_BUFFER, unsigned(CHUNK_VERTICES * UNTEXTURED_STRIDE)) == 0;
}

// A cleared work buffer of `bytesPerRow` per row; null when it cannot be had.
uint8_t* ClearedRows(unsigned bytesPerRow) {
    const unsigned bytes = RowCount() * bytesPerRow;
    if (Graphics_EnsureWorkBuffer(ROW_WORK_BUFFER, bytes) != 0) return nullptr;
    auto* rows = static_cast<uint8_t*>(GraphicsState.Screen.WorkBuffers[ROW_WORK_BUFFER]);
    std::memset(rows, 0, bytes);
    return rows;
}

uint8_t* RowMap() {
    uint8_t* rows = ClearedRows(1);
    if (rows == nullptr) Log_AddTextUTF16(u"メモリの確保に失敗しました in G_D3D_DrawCircle\n");
    return rows;
}

// Walks a curve into a collector: points for an outline, runs once per row
// for a filled shape.
template <typename Outline, typename Fill>
int DrawCurve(uint32_t colour, int fill, Outline outline, Fill filled) {
    if (NoContext()) return -1;
    if (!StartCurve()) return -1;
    const uint32_t c = Graphics_D3D11_ShapeColour(colour);
    if (!fill) {
        CurveCollector points(D3D11_TOPOLOGY_POINT_LIST, c, nullptr, 0.0f);
        if (outline(points) != 0) return -1;
        points.Send();
        return points.Result();
    }
    uint8_t* rows = RowMap();
    if (rows == nullptr) return -1;
    CurveCollector runs(D3D11_TOPOLOGY_LINE_LIST, c, rows, FILL_RUN_INSET_Y);
    if (filled(runs) != 0) return -1;
    runs.Send();
    return runs.Result();
}

// Each row of a ring's span table as one run, or two around its hole.
int DrawRingSpans(const RING_SPAN* spans, uint32_t colour) {
    CurveCollector runs(D3D11_TOPOLOGY_LINE_LIST, colour, nullptr, RING_RUN_INSET_Y);
    const CURVE_AREA a = DrawArea();
    for (int row = a.Top < 0 ? 0 : a.Top; row < a.Bottom; ++row) {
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
    runs.Send();
    return runs.Result();
}

// The span table a builder fills, then its runs.
template <typename Builder>
int DrawRing(uint32_t colour, int thickness, Builder build) {
    if (NoContext() || thickness < MIN_RING_THICKNESS) return -1;
    if (!StartCurve()) return -1;
    auto* spans = reinterpret_cast<RING_SPAN*>(ClearedRows(unsigned(sizeof(RING_SPAN))));
    if (spans == nullptr) return -1;
    if (build(spans) < 0) return -1;
    return DrawRingSpans(spans, Graphics_D3D11_ShapeColour(colour));
}

}  // namespace

int Graphics_D3D11_DrawCircle(int cx, int cy, int radius, uint32_t colour, int fill, int, int) {
    return DrawCurve(
        colour, fill,
        [&](ShapeWalkSink& sink) {
            ShapeWalk_CircleOutline(cx, cy, radius, sink);
            return 0;
        },
        [&](ShapeWalkSink& sink) {
            ShapeWalk_CircleFill(cx, cy, radius, sink);
            return 0;
        });
}

int Graphics_D3D11_DrawOval(int cx, int cy, int radiusX, int radiusY, uint32_t colour, int fill, int, int) {
    if (radiusX == 0 || radiusY == 0) return -1;
    return DrawCurve(
        colour, fill, [&](ShapeWalkSink& sink) { return ShapeWalk_OvalOutline(cx, cy, radiusX, radiusY, sink); },
        [&](ShapeWalkSink& sink) { return ShapeWalk_OvalFill(cx, cy, radiusX, radiusY, sink); });
}

// The circle's span builder has no failure to report.
int Graphics_D3D11_DrawCircleThick(int cx, int cy, int radius, uint32_t colour, int thickness) {
    return DrawRing(colour, thickness, [&](RING_SPAN* spans) {
        Graphics_Draw_CircleThicknessSpans(cx, cy, radius, thickness, spans);
        return 0;
    });
}

int Graphics_D3D11_DrawOvalThick(int cx, int cy, int radiusX, int radiusY, uint32_t colour, int thickness) {
    return DrawRing(colour, thickness, [&](RING_SPAN* spans) {
        return Graphics_Draw_OvalThicknessSpans(cx, cy, radiusX, radiusY, thickness, spans);
    });
}

}  // namespace Tovix
