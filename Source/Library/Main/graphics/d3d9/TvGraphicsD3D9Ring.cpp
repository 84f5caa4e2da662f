// Direct3D 9 thick circles and ellipses: the front end's span builders give
// each row's run, or two runs around the hole, drawn as collected lines.
#include "TvD3D9.h"
#include "TvGraphicsHardware.h"

namespace Tovix {

namespace {

constexpr int MIN_THICKNESS = 2;

// The span table, one entry a row down to the draw area's bottom, cleared;
// null when the memory cannot be had.
RING_SPAN* ClearedSpans() {
    return reinterpret_cast<RING_SPAN*>(Hardware_ClearedRowBuffer(unsigned(sizeof(RING_SPAN))));
}

}  // namespace

int Graphics_D3D9_DrawShape_CircleThick(int x, int y, int radius, uint32_t color, int thickness) {
    if (D3D9Objects.Device == nullptr || thickness < MIN_THICKNESS) return -1;
    RING_SPAN* spans = ClearedSpans();
    if (spans == nullptr) return -1;
    Graphics_Draw_CircleThicknessSpans(x, y, radius, thickness, spans);
    return Graphics_D3D9_DrawSpanRows(spans, color);
}

int Graphics_D3D9_DrawShape_OvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
    if (D3D9Objects.Device == nullptr || thickness < MIN_THICKNESS) return -1;
    RING_SPAN* spans = ClearedSpans();
    if (spans == nullptr) return -1;
    if (Graphics_Draw_OvalThicknessSpans(x, y, radiusX, radiusY, thickness, spans) < 0) return -1;
    return Graphics_D3D9_DrawSpanRows(spans, color);
}

}  // namespace Tovix
