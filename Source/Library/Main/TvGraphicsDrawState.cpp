// Least bodies of the draw state until its own code lands: the rectangle clip
// that every draw path shares, and the setters the start-up and the flip call.
#include "TvGraphics.h"

namespace Tovix {

namespace {
int32_t ClampInto(int32_t value, int32_t low, int32_t high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}
}  // namespace

int Graphics_ClipRect(int32_t* rect, const int32_t* bounds) {
    if (rect[2] < rect[0]) rect[2] = rect[0];
    if (rect[3] < rect[1]) rect[3] = rect[1];
    rect[3] = ClampInto(rect[3], bounds[1], bounds[3]);
    rect[1] = ClampInto(rect[1], bounds[1], bounds[3]);
    rect[2] = ClampInto(rect[2], bounds[0], bounds[2]);
    rect[0] = ClampInto(rect[0], bounds[0], bounds[2]);
    return 0;
}

int Graphics_SelectDrawScreen(int screen) {
    if (!GraphicsState.Started) return -1;
    GraphicsState.Draw.RenderTargets[0] = screen;
    return 0;
}

int Graphics_QueryDrawScreen() { return GraphicsState.Draw.RenderTargets[0]; }
int Graphics_SetClipArea(int, int, int, int) { return 0; }
int Graphics_ClearDrawScreenArea(const int32_t*) { return 0; }
int Graphics_FlushDrawBatch() { return 0; }
int Graphics_SetBlendMode(int, int) { return 0; }
int Graphics_SetBrightness(int, int, int) { return 0; }
int Graphics_SaveDrawState(DRAW_STATE_SNAPSHOT*) { return 0; }
int Graphics_RestoreDrawState(const DRAW_STATE_SNAPSHOT*) { return 0; }

}  // namespace Tovix
