// The mesh of a graph piece on four free corners, and the triangle strips
// that send a grid of vertices, shared by the device back ends.
#include "TvGraphicsQuadMesh.h"

#include <cmath>

namespace Tovix {

namespace {

constexpr int MESH_STEPS = QUAD_MESH_SIDE - 1;
constexpr float PARALLEL_SLACK = 1.0f;
// Texture coordinates move inward by this share of one pixel's texel step,
// so that the filter never reaches the neighbouring texels of a piece cut
// from a larger texture; a side on the texture's own edge keeps its
// coordinate.
constexpr float INSET_PIXELS = 0.001f;
constexpr float TEXTURE_START_EDGE = 0.000001f;
constexpr float TEXTURE_END_EDGE = 0.99999f;
constexpr int GRID_MAX_COLUMNS = (GRID_STRIP_INDEX_LIST - 2) / 2;
constexpr int64_t GRID_MAX_VERTICES = 65536;

// Step k of MESH_STEPS from a to b; the ends exactly a and b, so that
// neighbouring pieces meet without a seam.
float Step(float a, float b, int k) {
    if (k == MESH_STEPS) return b;
    return a + (b - a) * (float(k) / float(MESH_STEPS));
}

QUAD_MESH_POINT StepPoint(const QUAD_MESH_POINT& a, const QUAD_MESH_POINT& b, int k) {
    return {Step(a.X, b.X, k), Step(a.Y, b.Y, k)};
}

// One pixel's texel step along an axis, as the share INSET_PIXELS of it; 0
// for a piece without extent.
float InsetStep(float startCoordinate, float endCoordinate, float startPosition, float endPosition) {
    const float extent = endPosition - startPosition;
    if (extent == 0.0f) return 0.0f;
    return (endCoordinate - startCoordinate) / extent * INSET_PIXELS;
}

struct TEXTURE_RANGE {
    float Start, End;
};

TEXTURE_RANGE InsetRange(float startCoordinate, float endCoordinate, float startPosition, float endPosition) {
    const float step = InsetStep(startCoordinate, endCoordinate, startPosition, endPosition);
    return {startCoordinate + (startCoordinate < TEXTURE_START_EDGE ? 0.0f : step),
            endCoordinate - (endCoordinate > TEXTURE_END_EDGE ? 0.0f : step)};
}

}  // namespace

bool Graphics_QuadMesh_IsParallelogram(const QUAD_MESH_POINT* p) {
    const auto matches = [](float a, float b) { return std::fabs(a - b) < PARALLEL_SLACK; };
    return matches(p[1].X - p[0].X, p[3].X - p[2].X) && matches(p[1].Y - p[0].Y, p[3].Y - p[2].Y) &&
           matches(p[2].X - p[0].X, p[3].X - p[1].X) && matches(p[2].Y - p[0].Y, p[3].Y - p[1].Y);
}

void Graphics_QuadMesh_Fill(VERTEX_2D* mesh, const QUAD_MESH_POINT* corners, const GRAPH_DRAW_PIECE& piece,
                            const VERTEX_2D& base) {
    const auto& c = piece.Corners;
    const TEXTURE_RANGE u = InsetRange(c[0].U, c[3].U, c[0].X, c[3].X);
    const TEXTURE_RANGE v = InsetRange(c[0].V, c[3].V, c[0].Y, c[3].Y);
    for (int r = 0; r < QUAD_MESH_SIDE; ++r) {
        const QUAD_MESH_POINT left = StepPoint(corners[0], corners[2], r);
        const QUAD_MESH_POINT right = StepPoint(corners[1], corners[3], r);
        const float rowV = Step(v.Start, v.End, r);
        for (int k = 0; k < QUAD_MESH_SIDE; ++k) {
            VERTEX_2D& vertex = mesh[r * QUAD_MESH_SIDE + k];
            const QUAD_MESH_POINT at = StepPoint(left, right, k);
            vertex = base;
            vertex.X = at.X;
            vertex.Y = at.Y;
            vertex.U = Step(u.Start, u.End, k);
            vertex.V = rowV;
        }
    }
}

bool Graphics_GridStrips_Fit(int columns, int rows) {
    return columns >= 2 && rows >= 2 && columns <= GRID_MAX_COLUMNS && int64_t(columns) * rows <= GRID_MAX_VERTICES;
}

int Graphics_GridStrips_Send(int columns, int rows, GRID_STRIP_SEND send, void* context) {
    if (!Graphics_GridStrips_Fit(columns, rows)) return -1;
    uint16_t list[GRID_STRIP_INDEX_LIST];
    int count = 0, result = 0;
    const auto sendList = [&] {
        if (count == 0) return;
        if (send(list, count, context) != 0) result = -1;
        count = 0;
    };
    for (int r = 0; r <= rows - 2; ++r) {
        const int first = r * columns;
        if (count + 2 * columns + 2 > GRID_STRIP_INDEX_LIST) {
            sendList();
        } else if (count > 0) {
            list[count++] = uint16_t(first + columns);
        }
        for (int c = 0; c < columns; ++c) {
            list[count++] = uint16_t(first + columns + c);
            list[count++] = uint16_t(first + c);
        }
        if (r != rows - 2) {
            list[count] = list[count - 1];
            ++count;
        }
    }
    sendList();
    return result;
}

QUAD_MESH_POINT Graphics_QuadAffineCorner(const int* x, const int* y, float cx, float cy, bool upperLeft, float width,
                                          float height) {
    if (upperLeft) {
        return {float(x[0]) + cx * float(x[1] - x[0]) / width + cy * float(x[2] - x[0]) / height,
                float(y[0]) + cx * float(y[1] - y[0]) / width + cy * float(y[2] - y[0]) / height};
    }
    const float dx = cx - width, dy = cy - height;
    return {float(x[3]) + dx * float(x[3] - x[2]) / width + dy * float(x[3] - x[1]) / height,
            float(y[3]) + dx * float(y[3] - y[2]) / width + dy * float(y[3] - y[1]) / height};
}

}  // namespace Tovix
