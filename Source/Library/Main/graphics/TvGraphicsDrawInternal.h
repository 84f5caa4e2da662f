// Steps the front end's draw-state, drawing, mask and camera files share;
// not part of the library's public operations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMemImg.h"

namespace Tovix {

// The source copied, alpha included: what blend mode 0 draws become while
// the only render target is a graph with alpha.
constexpr int GRAPHICS_BLEND_COPY_WITH_ALPHA = 14;
// 1 while the draw screen is a drawable graph with an alpha channel and no
// further render target is set: the back ends then copy blend mode 0 draws
// alpha included, so that a see-through picture stays see-through there.
int Graphics_DrawsOnlyIntoAlphaGraph();

// The default camera for the current draw screen's size: a point (x, y, 0)
// of the world lands on pixel (x, height - y).
void Graphics_ResetCameraForDrawScreen();

// Drawing into a shadow map. SaveState puts aside what the set-up's end puts
// back (render targets, masking, fog, camera) before the map is selected;
// StartSetup, once it is the draw screen, sets the set-up words and gives the
// light's view and projection; EndSetupOf puts everything back (and blurs the
// map when it has a blur strength and blur is true).
void Graphics_ShadowMap_SaveState(SHADOWMAP_HANDLE* shadowMap);
void Graphics_ShadowMap_StartSetup(int handle, SHADOWMAP_HANDLE* shadowMap);
int Graphics_ShadowMap_EndSetupOf(SHADOWMAP_HANDLE* shadowMap, bool blur);
// The light's basis from its direction; -1 for a direction without length.
int Graphics_ShadowMap_StoreLightDirection(SHADOWMAP_HANDLE* shadowMap, float x, float y, float z);
// The map's texture kind (a row of the back end's format table) and depth
// format from its bit depth and precision flag; both back ends make their
// objects from these before creating anything.
void Graphics_ShadowMap_ChooseKinds(SHADOWMAP_HANDLE* shadowMap);

// A live graph's record, its pending asynchronous load finished first; null
// for anything else.
GRAPH_HANDLE* Graphics_ResolveGraph(int graph);

// The draw screen's own software image: the graph's when the draw screen is
// a graph, else the main software screen. Never the mask's work layer.
MEMIMG* Graphics_DrawScreenImage();

// Clamps each edge of rect into the draw area.
void Graphics_ClipToDrawArea(int32_t* rect);

// Closes a masked draw the model drawing left open over the whole draw area.
void Mask_CloseOpen3DDraw();

// Paths up to this many units convert into a caller's fixed buffer.
constexpr int GRAPHICS_SHORT_PATH_UNITS = 512;

// A narrow path in the default code format as UTF-16: in the fixed buffer
// when it fits, else in a block from the allocator stored in *allocated (the
// caller frees it; null when none was needed). Null when memory runs out.
const char16_t* Graphics_NarrowPathToWide(const char* path, char16_t* fixed, size_t fixedBytes,
                                          char16_t** allocated);

// The end of every draw's prologue: the draw goes to the device or to the
// processor, wrapped in the subtract emulation (hardware without a subtract
// blend) and the mask bracket when needed. Shapes clip the bracket to the
// draw area. draw(onDevice) draws on the path given; the emulation draws on
// the device. Draws the front end composes of others (strings, tiles) come
// here; a draw that is one back-end entry comes through the table form below.
template <typename Rect, typename Draw>
int Graphics_RunBracketed(bool device, bool clipToDrawArea, Rect rectOf, Draw draw) {
    const bool emulate =
        GraphicsState.Draw.BlendMode == MEMIMG_BLEND_SUB && !GraphicsState.SubtractBlend && device;
    const bool masking = GraphicsState.Mask.On != 0;
    if (!emulate && !masking) return draw(device);
    int32_t rect[4];
    rectOf(rect);
    if (clipToDrawArea) Graphics_ClipToDrawArea(rect);
    if (masking) Mask_BeginMaskedDraw(rect[0], rect[1], rect[2], rect[3]);
    int result = 0;
    if (emulate) {
        Graphics_SubtractBlendEmulation_Before(rect);
        result = draw(true);
        Graphics_SubtractBlendEmulation_After(rect);
    } else {
        result = draw(device);
    }
    if (masking) Mask_EndMaskedDraw(rect[0], rect[1], rect[2], rect[3]);
    return result;
}

// A draw of one back-end entry, bracketed as above: the entry of the
// selector's table on the device, of the software table on the processor,
// each as the dispatchers call it (an empty entry draws nothing and gives 0).
template <typename Rect, typename Entry, typename... Args>
int Graphics_RunBracketedDraw(bool device, bool clipToDrawArea, Rect rectOf, Entry GRAPHICS_BACKEND::*entry,
                              Args... args) {
    return Graphics_RunBracketed(device, clipToDrawArea, rectOf, [&](bool onDevice) {
        const GRAPHICS_BACKEND* table =
            onDevice ? Graphics_GetBackend() : Graphics_GetBackendTable(GRAPHICS_API_SOFTWARE);
        return table->*entry != nullptr ? (table->*entry)(args...) : 0;
    });
}

}  // namespace Tovix
