// An upright graph draw (at a point or stretched) cut to the draw area on
// the processor, for the device back ends. A part draw narrows the draw area
// for one draw without a flush and without touching the device's viewport
// or scissor, so a back end that left the clipping to the device would draw
// the whole graph: each piece's quad is cut to the area as it is built, its
// texture and graph coordinates following the cut edges.
#pragma once

#include "TvGraphics.h"

namespace Tovix {

// Where an upright rectangle (left <= right, top <= bottom) lies against the
// draw area.
enum GRAPH_AREA_OVERLAP : int {
    GRAPH_AREA_INSIDE,   // wholly inside: nothing to cut
    GRAPH_AREA_OUTSIDE,  // wholly outside: nothing to draw
    GRAPH_AREA_ACROSS,   // across an edge: each piece is cut
};
GRAPH_AREA_OVERLAP Graphics_DrawAreaOverlap(int left, int top, int right, int bottom);

// One piece of an upright draw: its edges on the draw screen (a mirrored
// draw has its left edge right of its right one), in the graph's own pixels
// and in the piece's texture.
struct GRAPH_PIECE_SPAN {
    float Left, Top, Right, Bottom;
    float GraphLeft, GraphTop, GraphRight, GraphBottom;
    float ULeft, VTop, URight, VBottom;
};

// The piece of a graph whose top-left lands at (x, y), one graph pixel
// being scaleX by scaleY screen pixels (negative ones mirror).
GRAPH_PIECE_SPAN Graphics_PieceSpan(const GRAPH_DRAW_PIECE& piece, float x, float y, float scaleX, float scaleY);

// Cuts the span to the float draw area; false when nothing of it is inside
// (the piece is then not drawn).
bool Graphics_ClipPieceSpan(GRAPH_PIECE_SPAN* span);

// Corner c (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) of a
// span.
struct GRAPH_SPAN_CORNER {
    float X, Y, GraphX, GraphY, U, V;
};
GRAPH_SPAN_CORNER Graphics_PieceSpanCorner(const GRAPH_PIECE_SPAN& span, int c);

}  // namespace Tovix
