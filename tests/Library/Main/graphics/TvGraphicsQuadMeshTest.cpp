// The mesh of a piece on four free corners that both device back ends draw:
// which quadrangles need it, where its vertices land, and how far its
// texture range is pulled in from the piece's inner edges.
#include <gtest/gtest.h>

#include "TvGraphicsQuadMesh.h"

using namespace Tovix;

namespace {

// A 40 x 20 piece showing texture coordinates u0..u1, v0..v1.
GRAPH_DRAW_PIECE QmPiece(float u0, float v0, float u1, float v1) {
    GRAPH_DRAW_PIECE piece{};
    piece.Corners[0] = {0, 0, u0, v0};
    piece.Corners[1] = {40, 0, u1, v0};
    piece.Corners[2] = {0, 20, u0, v1};
    piece.Corners[3] = {40, 20, u1, v1};
    return piece;
}

const VERTEX_2D& QmAt(const VERTEX_2D* mesh, int row, int column) { return mesh[row * QUAD_MESH_SIDE + column]; }

}  // namespace

TEST(QuadMesh, OnlyQuadranglesWithUnequalOppositeSidesNeedTheMesh) {
    const struct {
        const char* Name;
        QUAD_MESH_POINT Corners[4];
        bool Parallelogram;
    } cases[] = {
        {"rectangle", {{10, 10}, {50, 10}, {10, 30}, {50, 30}}, true},
        {"sheared", {{10, 10}, {50, 20}, {0, 40}, {40, 50}}, true},
        {"off by under a pixel", {{10, 10}, {50, 10}, {10, 30}, {50.9f, 30.9f}}, true},
        {"trapezoid", {{10, 10}, {50, 10}, {0, 30}, {60, 30}}, false},
        {"off by a pixel", {{10, 10}, {50, 10}, {10, 30}, {51, 30}}, false},
        {"kite", {{30, 0}, {60, 30}, {0, 30}, {30, 80}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Graphics_QuadMesh_IsParallelogram(c.Corners), c.Parallelogram) << c.Name;
}

// A trapezoid, wider at the bottom: rows follow the slanted sides, each
// row's vertices evenly spaced, the corners exact; depth, rhw and colour
// from the base vertex.
TEST(QuadMesh, TheMeshRowsRunBetweenTheSidesAndTheCornersAreExact) {
    const QUAD_MESH_POINT corners[4] = {{100, 50}, {170, 50}, {65, 120}, {205, 120}};
    VERTEX_2D base{};
    base.Z = 0.25f;
    base.Rhw = 1.0f;
    base.Red = 10;
    base.Green = 20;
    base.Blue = 30;
    base.Alpha = 128;
    VERTEX_2D mesh[QUAD_MESH_VERTICES];
    Graphics_QuadMesh_Fill(mesh, corners, QmPiece(0, 0, 1, 1), base);
    const int last = QUAD_MESH_SIDE - 1;
    const struct {
        int Row, Column;
        float X, Y;
    } points[] = {{0, 0, 100, 50}, {0, last, 170, 50}, {last, 0, 65, 120}, {last, last, 205, 120},
                  // Row 4 runs from (80, 90) to (190, 90); its column 2 lies 2/7 along.
                  {4, 2, 80 + 110.0f * 2 / 7, 90}};
    for (const auto& p : points) {
        const VERTEX_2D& v = QmAt(mesh, p.Row, p.Column);
        EXPECT_FLOAT_EQ(v.X, p.X) << p.Row << "," << p.Column;
        EXPECT_FLOAT_EQ(v.Y, p.Y) << p.Row << "," << p.Column;
    }
    EXPECT_EQ(QmAt(mesh, last, last).X, 205.0f) << "corners exact, so neighbouring pieces meet";
    for (const VERTEX_2D& v : mesh) {
        EXPECT_EQ(v.Z, 0.25f);
        EXPECT_EQ(v.Rhw, 1.0f);
        EXPECT_EQ(v.Red, 10);
        EXPECT_EQ(v.Blue, 30);
        EXPECT_EQ(v.Alpha, 128);
    }
}

// A piece cut from inside a texture is pulled in by 0.001 of one pixel's
// texel step on each side; a side on the texture's own edge keeps its
// coordinate.
TEST(QuadMesh, TheTextureRangeIsPulledInOnlyFromInnerEdges) {
    const QUAD_MESH_POINT corners[4] = {{0, 0}, {40, 0}, {-10, 20}, {50, 20}};
    const int last = QUAD_MESH_SIDE - 1;
    // 40 pixels cover 0.5 of u, 20 pixels 0.25 of v.
    const float du = 0.5f / 40 * 0.001f, dv = 0.25f / 20 * 0.001f;
    const struct {
        const char* Name;
        float U0, V0, U1, V1;
        float Left, Top, Right, Bottom;
    } cases[] = {
        {"inside", 0.25f, 0.5f, 0.75f, 0.75f, 0.25f + du, 0.5f + dv, 0.75f - du, 0.75f - dv},
        {"top-left edge", 0, 0, 0.5f, 0.25f, 0, 0, 0.5f - du, 0.25f - dv},
        {"bottom-right edge", 0.5f, 0.75f, 1, 1, 0.5f + du, 0.75f + dv, 1, 1},
    };
    for (const auto& c : cases) {
        VERTEX_2D mesh[QUAD_MESH_VERTICES];
        Graphics_QuadMesh_Fill(mesh, corners, QmPiece(c.U0, c.V0, c.U1, c.V1), VERTEX_2D{});
        EXPECT_FLOAT_EQ(QmAt(mesh, 0, 0).U, c.Left) << c.Name;
        EXPECT_FLOAT_EQ(QmAt(mesh, 0, 0).V, c.Top) << c.Name;
        EXPECT_FLOAT_EQ(QmAt(mesh, last, last).U, c.Right) << c.Name;
        EXPECT_FLOAT_EQ(QmAt(mesh, last, last).V, c.Bottom) << c.Name;
        // The steps between are even: column 3 of any row, row 5 of any column.
        EXPECT_FLOAT_EQ(QmAt(mesh, 6, 3).U, c.Left + (c.Right - c.Left) * 3 / 7) << c.Name;
        EXPECT_FLOAT_EQ(QmAt(mesh, 5, 1).V, c.Top + (c.Bottom - c.Top) * 5 / 7) << c.Name;
    }
}

TEST(QuadMesh, GridsTooSmallOrTooWideForOneIndexListAreRefused) {
    const struct {
        int Columns, Rows;
        bool Fits;
    } cases[] = {{2, 2, true}, {8, 8, true}, {1, 8, false}, {8, 1, false}, {499, 2, true}, {500, 2, false},
                 {256, 256, true}, {256, 257, false}};
    for (const auto& c : cases) EXPECT_EQ(Graphics_GridStrips_Fit(c.Columns, c.Rows), c.Fits) << c.Columns << "x" << c.Rows;
}
