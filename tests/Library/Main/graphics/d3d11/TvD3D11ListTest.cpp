// A caller's vertex list and a graph's quad list on the Direct3D 11
// stand-in: what the device gets, and which topologies are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"

using namespace Tovix;

namespace {

class D3D11ListFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(320, 240); }
};

// The colour is copied over the four bytes that start at Blue, so on a little-endian machine
// 0xFFFF0000 becomes opaque red. Rhw is 1 because the positions are already in screen space.
VERTEX_2D ListVertex(float x, float y, uint32_t bgra) {
    VERTEX_2D v{};
    v.X = x;
    v.Y = y;
    v.Rhw = 1.0f;
    std::memcpy(&v.Blue, &bgra, sizeof bgra);
    return v;
}

TEST_F(D3D11ListFakeTest, AVertexListGoesOutAsGivenAndAFanIsRefused) {
    const VERTEX_2D triangle[3] = {ListVertex(10, 10, 0xFFFF0000u), ListVertex(50, 10, 0xFF00FF00u),
                                   ListVertex(10, 50, 0xFF0000FFu)};
    const auto draws = DrawsOf([&] { return Graphics_Hw_DrawPrimitive2D(triangle, 3, 4, nullptr, 0, 0, 0, 0, 0); });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Topology, D3D11_TOPOLOGY_TRIANGLE_LIST);
    ASSERT_EQ(draws[0].Stride, sizeof(VERTEX_2D));
    // The size has to match before the memcmp below, which reads that many bytes from the recorded
    // draw.
    ASSERT_EQ(draws[0].Vertices.size(), sizeof triangle);
    EXPECT_EQ(std::memcmp(draws[0].Vertices.data(), triangle, sizeof triangle), 0);
    EXPECT_EQ(D3D11DrawSetting.MainTexture, nullptr);
    // A fan has no topology on this device; nothing is drawn.
    Fake11.Draws.clear();
    EXPECT_EQ(Graphics_Hw_DrawPrimitive2D(triangle, 3, 6, nullptr, 0, 0, 0, 0, 0), -1);
    EXPECT_TRUE(Fake11.Draws.empty());
}

TEST_F(D3D11ListFakeTest, AQuadListAppendsTwoTrianglesPerQuadToTheBatch) {
    const int graph = MakeFilledGraph(16, 16, 0xFFFFFFFFu);
    // Each quad's corners run top-left, top-right, bottom-left, bottom-right, row by row and not
    // around the edge.
    const VERTEX_XYUV corners[8] = {{0, 0, 0, 0},     {16, 0, 1, 0},     {0, 16, 0, 1},     {16, 16, 1, 1},
                                    {100, 100, 0, 0}, {116, 100, 1, 0}, {100, 116, 0, 1}, {116, 116, 1, 1}};
    GRAPH_QUAD_LIST list = {2, const_cast<VERTEX_XYUV*>(corners), graph, 1};
    GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
    const auto draws = DrawsOf([&] { return Graphics_Hw_DrawImageQuadList(&list, record, nullptr); });
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].Vertices.size(), 12 * sizeof(VERTEX_2D));
    // q0, q1, q2 then q3, q2, q1 for each quad.
    constexpr int order[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 12; ++i) {
        VERTEX_2D v;
        std::memcpy(&v, draws[0].Vertices.data() + size_t(i) * sizeof v, sizeof v);
        // i / 6 picks the quad and i % 6 the place in its two triangles: i = 8 gives quad 1,
        // order[2] = 2, so corner 6 at (100, 116).
        const VERTEX_XYUV& c = corners[(i / 6) * 4 + order[i % 6]];
        EXPECT_EQ(v.X, c.X) << i;
        EXPECT_EQ(v.Y, c.Y) << i;
        EXPECT_EQ(v.U, c.U) << i;
    }
}

TEST_F(D3D11ListFakeTest, GridsAreStripsJoinedByRepeatedIndices) {
    std::vector<VERTEX_2D> grid(9);
    for (int i = 0; i < 9; ++i) grid[size_t(i)] = ListVertex(float(i % 3) * 10.0f, float(i / 3) * 10.0f, 0xFFFFFFFFu);
    // Columns and Rows count vertices, not cells. A strip takes the lower row's vertex before the
    // upper one's: 2, 0, 3, 1. In the 3 x 3 case the second row pair is joined by repeating 2, the
    // last index, and 6, the next first one; the triangles across the join have no area, so
    // nothing shows between the pairs.
    const struct {
        int Columns, Rows;
        std::vector<uint32_t> Indices;
    } cases[] = {{2, 2, {2, 0, 3, 1}}, {3, 3, {3, 0, 4, 1, 5, 2, 2, 6, 6, 3, 7, 4, 8, 5}}};
    for (const auto& c : cases) {
        const auto draws = DrawsOf([&] { return Graphics_D3D11_DrawTexturedGrid(grid.data(), c.Columns, c.Rows); });
        ASSERT_EQ(draws.size(), 1u) << c.Columns;
        EXPECT_EQ(draws[0].Topology, D3D11_TOPOLOGY_TRIANGLE_STRIP);
        EXPECT_EQ(draws[0].Indices, c.Indices) << c.Columns;
        EXPECT_EQ(Fake11.IndexFormat, DXGI_FMT_R16_UINT);
    }
    // Too narrow, or a row wider than one index list holds: refused.
    EXPECT_EQ(Graphics_D3D11_DrawTexturedGrid(grid.data(), 1, 9), -1);
    std::vector<VERTEX_2D> wide(1000);
    // A single row pair of 500 columns already needs 1000 indices, and a pair is not split across
    // lists.
    EXPECT_EQ(Graphics_D3D11_DrawTexturedGrid(wide.data(), 500, 2), -1);
    // A grid taller than one index list: several strips, every row drawn.
    std::vector<VERTEX_2D> tall(size_t(100) * 40);
    const auto pieces = DrawsOf([&] { return Graphics_D3D11_DrawTexturedGrid(tall.data(), 100, 40); });
    ASSERT_GT(pieces.size(), 1u);
    size_t rowsDrawn = 0;
    // A row pair takes 2 * 100 = 200 indices and each join 2 more, so a strip of n pairs has 202 *
    // n - 2. Adding 2 and dividing by 202 gives n back. The 40 vertex rows form 39 pairs, however
    // they are shared out among the strips.
    for (const FAKE11_DRAW& d : pieces) rowsDrawn += (d.Indices.size() + 2) / 202;
    EXPECT_EQ(rowsDrawn, 39u);
}

// Copies the vertex out, since the recorded draw holds plain bytes. The index must lie inside the
// draw, so callers check the vertex count first.
VERTEX_2D GridVertexAt(const FAKE11_DRAW& draw, int index) {
    VERTEX_2D v;
    std::memcpy(&v, draw.Vertices.data() + size_t(index) * sizeof v, sizeof v);
    return v;
}

// A four-corner draw onto a trapezoid bends the graph evenly as an 8 x 8
// mesh of strips, after what the batch held; onto a parallelogram it stays
// one quad with its coordinates pulled in by 1/16 texel.
TEST_F(D3D11ListFakeTest, AFourCornerTrapezoidIsAMeshAfterTheBatchAndAParallelogramOneQuad) {
    const int graph = MakeFilledGraph(32, 32, 0xFFFFFFFFu);
    // Clockwise from the top-left: (100, 50), (170, 50), (205, 120), (65, 120).
    const auto draws = DrawsOf([&] {
        // Leaves one quad waiting in the batch, which has to reach the device before the mesh to
        // keep the drawing order.
        Graphics_DrawImage_At(0, 0, graph, 1);
        return Graphics_DrawImage_Quad(100, 50, 170, 50, 205, 120, 65, 120, graph, 1);
    });
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].Topology, D3D11_TOPOLOGY_TRIANGLE_LIST) << "the batch first";
    EXPECT_EQ(draws[0].Vertices.size(), 6 * sizeof(VERTEX_2D));
    const FAKE11_DRAW& mesh = draws[1];
    EXPECT_EQ(mesh.Topology, D3D11_TOPOLOGY_TRIANGLE_STRIP);
    ASSERT_EQ(mesh.Vertices.size(), 64 * sizeof(VERTEX_2D));
    // Seven row pairs of 16 indices, joined by two repeated ones each.
    ASSERT_EQ(mesh.Indices.size(), 7u * 16 + 6 * 2);
    EXPECT_EQ(std::vector<uint32_t>(mesh.Indices.begin(), mesh.Indices.begin() + 4), (std::vector<uint32_t>{8, 0, 9, 1}));
    // The last entry is row 4, column 2 of the mesh. At 4/7 of the way down, the left edge is at
    // 100 - 35 * 4/7 = 80 and the right one at 170 + 35 * 4/7 = 190, so x is 80 + 110 * 2/7 and y
    // is 50 + 70 * 4/7 = 90.
    const struct {
        int Index;
        float X, Y, U, V;
    } expected[] = {{0, 100, 50, 0, 0}, {7, 170, 50, 1, 0}, {56, 65, 120, 0, 1}, {63, 205, 120, 1, 1},
                    {4 * 8 + 2, 80 + 110.0f * 2 / 7, 90, 2.0f / 7, 4.0f / 7}};
    for (const auto& e : expected) {
        const VERTEX_2D v = GridVertexAt(mesh, e.Index);
        EXPECT_FLOAT_EQ(v.X, e.X) << e.Index;
        EXPECT_FLOAT_EQ(v.Y, e.Y) << e.Index;
        EXPECT_FLOAT_EQ(v.U, e.U) << e.Index << ": a whole texture is not pulled in";
        EXPECT_FLOAT_EQ(v.V, e.V) << e.Index;
        EXPECT_EQ(v.Rhw, 1.0f);
        EXPECT_EQ(v.Alpha, 255);
    }
    // Sheared but parallel: one quad of the batch.
    const auto quad = DrawsOf([&] { return Graphics_DrawImage_Quad(10, 10, 50, 20, 40, 50, 0, 40, graph, 1); });
    ASSERT_EQ(quad.size(), 1u);
    EXPECT_EQ(quad[0].Topology, D3D11_TOPOLOGY_TRIANGLE_LIST);
    ASSERT_EQ(quad[0].Vertices.size(), 6 * sizeof(VERTEX_2D));
    EXPECT_EQ(GridVertexAt(quad[0], 0).X, 10.0f);
    EXPECT_FLOAT_EQ(GridVertexAt(quad[0], 0).U, 0.0625f / 32);
    EXPECT_FLOAT_EQ(GridVertexAt(quad[0], 1).U, 1 - 0.0625f / 32);
}

TEST_F(D3D11ListFakeTest, TheSharedBuffersGrowWithSlackAndRefuseUnknownIndexFormats) {
    const int made = Fake11CallCount("CreateBuffer");
    ASSERT_EQ(Graphics_D3D11_SharedBuffer_GrowVertex(100), 0);
    const int grown = D3D11DeviceState.SharedVertexBytes;
    // The 100 bytes asked for plus 16384 of slack.
    EXPECT_GE(grown, 16484);
    // Asking for exactly the present size must not make a new buffer.
    ASSERT_EQ(Graphics_D3D11_SharedBuffer_GrowVertex(grown), 0);
    EXPECT_EQ(D3D11DeviceState.SharedVertexBytes, grown);
    // An upper bound only, as the buffer may have been large enough before the first call.
    EXPECT_LE(Fake11CallCount("CreateBuffer"), made + 1);
    const VERTEX_2D points[2] = {ListVertex(1, 1, 0), ListVertex(2, 2, 0)};
    const uint16_t indices[2] = {0, 1};
    Fake11.Draws.clear();
    // Direct3D 11 takes only 16-bit and 32-bit unsigned integers as index formats. The indices 0
    // and 1 fit the two points, so the format is what gets the call refused.
    EXPECT_EQ(Graphics_D3D11_SharedBuffer_DrawIndexed(1, 1, points, 2, indices, 2, DXGI_FMT_R8_UNORM, 1), -1);
    EXPECT_TRUE(Fake11.Draws.empty());
}

}  // namespace
