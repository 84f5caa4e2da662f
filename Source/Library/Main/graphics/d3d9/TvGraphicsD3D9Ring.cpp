// Direct3D 9 thick circles and ellipses: the front end's span builders give
// each row's run, or two runs around the hole, and each run is drawn as a
// one-row rectangle of the batch.
#include "TvD3D9.h"
#include "TvGraphicsHardware.h"

namespace Tovix {

namespace {

constexpr int MIN_THICKNESS = 2;
constexpr int16_t HOLE_FLAGS = RING_SPAN_INNER_LEFT | RING_SPAN_INNER_RIGHT;

// The span table, one entry a row down to the draw area's bottom, cleared;
// null when the memory cannot be had.
RING_SPAN* ClearedSpans() {
    return reinterpret_cast<RING_SPAN*>(Hardware_ClearedRowBuffer(unsigned(sizeof(RING_SPAN))));
}

// A run clipped to the area; a run wholly outside it is left out.
void DrawRun(int row, int start, int end, uint32_t color) {
    const int32_t* area = GraphicsState.Draw.DrawArea;
    if (start < area[0]) start = area[0];
    if (end > area[2] - 1) end = area[2] - 1;
    if (end < start) return;
    Graphics_D3D9_DrawFilledRect(start, row, end + 1, row + 1, color);
}

void DrawSpanRows(const RING_SPAN* spans, uint32_t color) {
    const int32_t* area = GraphicsState.Draw.DrawArea;
    for (int row = area[1] > 0 ? area[1] : 0; row < area[3]; ++row) {
        const RING_SPAN& s = spans[row];
        if (s.Flags == 0) continue;
        // The builders mark both inner ends together; either mark with the
        // right part starting past the left part's end is a hole.
        if ((s.Flags & HOLE_FLAGS) != 0 && s.InnerRight > s.InnerLeft) {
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
    RING_SPAN* spans = ClearedSpans();
    if (spans == nullptr) return -1;
    Graphics_Draw_CircleThicknessSpans(x, y, radius, thickness, spans);
    DrawSpanRows(spans, color);
    return 0;
}

int Graphics_D3D9_DrawShape_OvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
    if (D3D9Objects.Device == nullptr || thickness < MIN_THICKNESS) return -1;
    RING_SPAN* spans = ClearedSpans();
    if (spans == nullptr) return -1;
    if (Graphics_Draw_OvalThicknessSpans(x, y, radiusX, radiusY, thickness, spans) < 0) return -1;
    DrawSpanRows(spans, color);
    return 0;
}

}  // namespace Tovix
