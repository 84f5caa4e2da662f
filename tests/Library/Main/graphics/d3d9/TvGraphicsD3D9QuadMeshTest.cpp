// The Direct3D 9 four-corner draw on the recording device: a trapezoid goes
// as the 8 x 8 mesh of indexed strips after what the batch held, a
// parallelogram stays one batched quad, and the grid draw sends its strips
// in pieces of one index list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/D3D9FakeDevice3D.h"
#include "TvD3D9.h"

using namespace Tovix;

namespace {

class D3D9QuadMesh : public D3D9BackEndFixture {
protected:
    D3D9FakeDevice3D fake3d_;

    // Where the first call starting so was made; the call count when none.
    size_t CallAt(const std::string& prefix) const {
        for (size_t i = 0; i < fake_.Calls.size(); ++i)
            if (fake_.Calls[i].compare(0, prefix.size(), prefix) == 0) return i;
        return fake_.Calls.size();
    }
    static VERTEX_2D MeshVertex(int index) {
        VERTEX_2D v;
        std::memcpy(&v, D3D9Fake3D->LastVertices.data() + size_t(index) * sizeof v, sizeof v);
        return v;
    }
};

TEST_F(D3D9QuadMesh, ATrapezoidIsAMeshAfterTheBatchAndAParallelogramOneQuad) {
    ASSERT_EQ(Start(), 0);
    D3D9FakeGraph graph(fake_, 32, 32, false);
    // The piece shows the middle of a larger texture: u 0.25..0.75, v 0.5..0.75.
    GRAPH_DRAW_PIECE::CORNER* c = graph.Graph.DrawPieces[0].Corners;
    for (int k = 0; k < 4; ++k) {
        c[k].U = k % 2 == 0 ? 0.25f : 0.75f;
        c[k].V = k < 2 ? 0.5f : 0.75f;
    }
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawImage(0, 0, 0, 0, &graph.Graph, nullptr, 0, 1), 0);
    ASSERT_EQ(Graphics_D3D9_DrawImageQuad(100, 50, 170, 50, 65, 120, 205, 120, &graph.Graph, nullptr, 0, 0), 0);
    const size_t batch = CallAt("DrawPrimitiveUP 4 2 28"), mesh = CallAt("DrawIndexedPrimitiveUP");
    ASSERT_LT(mesh, fake_.Calls.size());
    EXPECT_LT(batch, mesh) << "the batch goes first";
    // Seven row pairs of 16 indices joined by two repeated ones: 124 indices,
    // 122 strip triangles over 64 vertices of 28 bytes.
    EXPECT_EQ(fake_.Calls[mesh], "DrawIndexedPrimitiveUP 5 64 122 28");
    EXPECT_EQ(D3D9Batch.Count, 0);
    ASSERT_EQ(D3D9Fake3D->LastIndices.size(), 124u);
    EXPECT_EQ(std::vector<uint16_t>(D3D9Fake3D->LastIndices.begin(), D3D9Fake3D->LastIndices.begin() + 4),
              (std::vector<uint16_t>{8, 0, 9, 1}));
    // Pulled in by 0.001 of a pixel's texel step: 0.5 of u over 32 pixels,
    // 0.25 of v over 32. Positions move by half a pixel, as every draw's on
    // this device.
    const float du = 0.5f / 32 * 0.001f, dv = 0.25f / 32 * 0.001f;
    const struct {
        int Index;
        float X, Y, U, V;
    } expected[] = {{0, 99.5f, 49.5f, 0.25f + du, 0.5f + dv},
                    {63, 204.5f, 119.5f, 0.75f - du, 0.75f - dv},
                    {4 * 8 + 2, 79.5f + 110.0f * 2 / 7, 89.5f, 0.25f + du + (0.5f - 2 * du) * 2 / 7,
                     0.5f + dv + (0.25f - 2 * dv) * 4 / 7}};
    for (const auto& e : expected) {
        const VERTEX_2D v = MeshVertex(e.Index);
        EXPECT_FLOAT_EQ(v.X, e.X) << e.Index;
        EXPECT_FLOAT_EQ(v.Y, e.Y) << e.Index;
        EXPECT_FLOAT_EQ(v.U, e.U) << e.Index;
        EXPECT_FLOAT_EQ(v.V, e.V) << e.Index;
        EXPECT_EQ(v.Rhw, 1.0f);
        EXPECT_EQ(v.Alpha, 255);
    }
    // Sheared but parallel: one quad into the batch, no indexed draw.
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawImageQuad(10, 10, 50, 20, 0, 40, 40, 50, &graph.Graph, nullptr, 0, 0), 0);
    EXPECT_EQ(D3D9Batch.Count, 6);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 4 2 28"), 1);
    EXPECT_FALSE(fake_.Called("DrawIndexedPrimitiveUP"));
}

TEST_F(D3D9QuadMesh, AGridGoesAsStripsOfAtMostOneIndexList) {
    EXPECT_EQ(Graphics_D3D9_DrawGridMesh(nullptr, 3, 3), 0) << "no device: nothing to do";
    ASSERT_EQ(Start(), 0);
    std::vector<VERTEX_2D> grid(size_t(100) * 40);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawGridMesh(grid.data(), 3, 3), 0);
    EXPECT_EQ(D3D9Fake3D->LastIndices, (std::vector<uint16_t>{3, 0, 4, 1, 5, 2, 2, 6, 6, 3, 7, 4, 8, 5}));
    EXPECT_TRUE(fake_.Called("DrawIndexedPrimitiveUP 5 9 12 28"));
    ASSERT_EQ(Graphics_D3D9_DrawGridMesh(grid.data(), 2, 2), 0);
    EXPECT_EQ(D3D9Fake3D->LastIndices, (std::vector<uint16_t>{2, 0, 3, 1}));
    // A grid taller than one list: several draws, none over 1000 indices,
    // every row pair drawn (a pair is 200 indices, a join 2 more).
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawGridMesh(grid.data(), 100, 40), 0);
    const std::string prefix = "DrawIndexedPrimitiveUP 5 4000 ";
    int draws = 0, pairs = 0;
    for (const std::string& call : fake_.Calls) {
        if (call.compare(0, prefix.size(), prefix) != 0) continue;
        const int indices = std::stoi(call.substr(prefix.size())) + 2;
        EXPECT_LE(indices, 1000) << call;
        pairs += (indices + 2) / 202;
        draws += 1;
    }
    EXPECT_GT(draws, 1);
    EXPECT_EQ(pairs, 39);
    // Too narrow, or a row pair wider than one list holds: refused.
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_DrawGridMesh(grid.data(), 1, 9), -1);
    EXPECT_EQ(Graphics_D3D9_DrawGridMesh(grid.data(), 500, 2), -1);
    EXPECT_FALSE(fake_.Called("DrawIndexedPrimitiveUP"));
}

}  // namespace
