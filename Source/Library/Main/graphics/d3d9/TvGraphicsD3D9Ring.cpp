// Direct3D 9 thick circles and ellipses: the front end's span builders give
// each row's run, or two runs around the hole, and each run is drawn as a
// one-row rectangle of the batch.
#include <vector>

#include "TvD3D9.h"

namespace Tovix {

namespace {

constexpr int MIN_THICKNESS = 2;
constexpr int16_t HOLE_FLAGS = RING_SPAN_INNER_LEFT | RING_SPAN_INNER_RIGHT;

// The span table, one entry a row down to the draw area's bottom, cleared.
std::vector<RING_SPAN>& ClearedSpans() {
    static std::vector<RING_SPAN> spans;
    const int rows = GraphicsState.Draw.DrawArea[3] > 0 ? GraphicsState.Draw.DrawArea[3] : 0;
    spans.assign(size_t(rows), RING_SPAN{});
    return spans;
}

// A run clipped to the area; a run wholly outside it is left out.
void DrawRun(int row, int start, int end, uint32_t color) {
    const int32_t* area = GraphicsState.Draw.DrawArea;
    if (start < area[0]) start = area[0];
    if (end > area[2] - 1) end = area[2] - 1;
    if (end < start) return;
    Graphics_D3D9_DrawFilledRect(start, row, end + 1, row + 1, color);
}

void DrawSpanRows(const std::vector<RING_SPAN>& spans, uint32_t color) {
    const int32_t* area = GraphicsState.Draw.DrawArea;
    for (int row = area[1] > 0 ? area[1] : 0; row < area[3] && row < int(spans.size()); ++row) {
        const RING_SPAN& s = spans[size_t(row)];
        if (s.Flags == 0) continue;
        // A hole needs both inner ends: with one, the other is the cleared
        // 0 and would cut a false gap from the left edge.
        if ((s.Flags & HOLE_FLAGS) == HOLE_FLAGS && s.InnerRight > s.InnerLeft) {
            DrawRun(row, s.OuterLeft, s.InnerLeft, color);
            DrawRun(row, s.InnerRight, s.OuterRight, color);
        } else {
            DrawRun(row, s.OuterLeft, s.OuterRight, color);
        }
    }
}

}  // namespace

int Graphics_D3D9_DrawShape_CircleThick(int x, int y, int radius, uint32_t color, int thickness) {
    if (D3D9Objects.Device == nullptr || thickness < MIN_THICKNESS) return -1;
    std::vector<RING_SPAN>& spans = ClearedSpans();
    if (spans.empty()) return 0;
    Graphics_Draw_CircleThicknessSpans(x, y, radius, thickness, spans.data());
    DrawSpanRows(spans, color);
    return 0;
}

int Graphics_D3D9_DrawShape_OvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
    if (D3D9Objects.Device == nullptr || thickness < MIN_THICKNESS) return -1;
    std::vector<RING_SPAN>& spans = ClearedSpans();
    if (spans.empty()) return 0;
    if (Graphics_Draw_OvalThicknessSpans(x, y, radiusX, radiusY, thickness, spans.data()) < 0) return -1;
    DrawSpanRows(spans, color);
    return 0;
}

}  // namespace Tovix
