// Steps the front end's draw-state, drawing, mask and camera files share;
// not part of the library's public operations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvGraphics.h"

namespace Tovix {

// The default camera for the current draw screen's size: a point (x, y, 0)
// of the world lands on pixel (x, height - y).
void Graphics_ResetCameraForDrawScreen();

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

}  // namespace Tovix
