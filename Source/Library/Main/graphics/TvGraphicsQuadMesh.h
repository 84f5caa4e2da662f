// A graph piece on four free corners, for the device back ends. Two
// triangles place a piece correctly only on a parallelogram; on any other
// quadrangle they fold the image along the diagonal. Such a piece is drawn
// as a fine mesh instead, whose rows follow the quadrangle's sides, so the
// image bends evenly. Both devices fill the mesh alike and draw it as
// indexed triangle strips; what differs is only the call that sends it.
#pragma once
#include <cstdint>

#include "TvGraphics.h"

namespace Tovix {

// Vertices along each side of the mesh (7 x 7 cells), whatever its size on
// screen.
constexpr int QUAD_MESH_SIDE = 8;
constexpr int QUAD_MESH_VERTICES = QUAD_MESH_SIDE * QUAD_MESH_SIDE;

// A destination corner.
struct QUAD_MESH_POINT {
    float X, Y;
};

// Whether corners top-left, top-right, bottom-left, bottom-right form a
// parallelogram to within a pixel: opposite sides equal in both
// components.
bool Graphics_QuadMesh_IsParallelogram(const QUAD_MESH_POINT* corners);

// Fills the mesh (QUAD_MESH_VERTICES, row by row from the top) over the
// corners with the piece's texture range, corner 0's to corner 3's. Depth,
// rhw and colour come from base.
void Graphics_QuadMesh_Fill(VERTEX_2D* mesh, const QUAD_MESH_POINT* corners, const GRAPH_DRAW_PIECE& piece,
                            const VERTEX_2D& base);

// A corner (cx, cy) of a width x height graph placed on four whole-pixel
// corners (x[0..3], y[0..3]: top-left, top-right, bottom-left,
// bottom-right) through the triangle it lies in: the upper-left one follows
// corners 1, 2 and 3, the lower-right one corners 4, 3 and 2. A corner on
// the diagonal belongs to the upper-left triangle (upperLeft set). Each
// triangle maps the graph affinely, so a blend graph following the graph's
// pixels stays on them.
QUAD_MESH_POINT Graphics_QuadAffineCorner(const int* x, const int* y, float cx, float cy, bool upperLeft, float width,
                                          float height);

// A grid's indices are built in a list of this many 16-bit entries and sent
// in pieces; one pair of rows needs 2 x columns + 2 of them.
constexpr int GRID_STRIP_INDEX_LIST = 1000;

// Whether a grid of columns x rows vertices can be sent as strips: at least
// 2 each way, a row pair within one index list, every vertex within reach of
// a 16-bit index.
bool Graphics_GridStrips_Fit(int columns, int rows);

// Receives a list of strip indices; 0 when it was drawn.
using GRID_STRIP_SEND = int (*)(const uint16_t* indices, int count, void* context);

// Walks a grid that fits as triangle strips, one pair of rows after the
// other, each running lower row first; pairs are joined by repeating an
// index (empty triangles), and the list is sent whenever the next pair would
// not fit. -1 when a send failed (the rest is still sent), else 0.
int Graphics_GridStrips_Send(int columns, int rows, GRID_STRIP_SEND send, void* context);

}  // namespace Tovix
