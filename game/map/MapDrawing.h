// Small pieces the map drawing shares: the entry of a loaded graphic, the
// size of a graph, a rectangle of a graph stretched through a temporary
// derived graph, and integer zoom about a centre.
#pragma once
#include <cstdint>

#include "map/MapArithmetic.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"

// The graph of element `element` of loaded-graphics entry `index`; -1 when
// either lies outside the list.
inline Tovix::HANDLE_ID LoadedGraphicElement(int32_t index, int32_t element) {
    if (index < 0 || index >= int32_t(LoadedGraphics.Entries.size())) return -1;
    const auto& entry = LoadedGraphics.Entries[size_t(index)];
    if (element < 0 || element >= int32_t(entry.size())) return -1;
    return entry[size_t(element)];
}

inline int32_t LoadedGraphicElementCount(int32_t index) {
    if (index < 0 || index >= int32_t(LoadedGraphics.Entries.size())) return 0;
    return int32_t(LoadedGraphics.Entries[size_t(index)].size());
}

// The size of an entry's whole image (0 x 0 when there is none).
inline void LoadedGraphicSize(int32_t index, int32_t* width, int32_t* height) {
    *width = *height = 0;
    const Tovix::HANDLE_ID whole = LoadedGraphicElement(index, 0);
    if (whole == -1 || GraphicsCalls.QueryGraphSize(whole, width, height) != 0) *width = *height = 0;
}

// v moved away from the centre by (zoom - 100) per cent, in integers.
inline int32_t ZoomAbout(int64_t v, int64_t centre, int64_t zoom) {
    return Saturate32(v + (v - centre) * (zoom - 100) / 100);
}

inline int32_t ZoomSize(int64_t size, int64_t zoom) { return Saturate32(size * zoom / 100); }

// A rectangle of a graph stretched into (x1, y1)-(x2, y2): the rectangle
// becomes a derived graph for the one draw.
inline void DrawGraphPartStretched(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t sourceX, int32_t sourceY,
                                   int32_t width, int32_t height, Tovix::HANDLE_ID graph, int32_t transparent) {
    if (width <= 0 || height <= 0) return;
    const Tovix::HANDLE_ID part = GraphicsCalls.DeriveGraph(sourceX, sourceY, width, height, graph);
    if (part == -1) return;
    GraphicsCalls.DrawImageStretch(x1, y1, x2, y2, part, transparent);
    GraphicsCalls.DeleteGraph(part);
}
