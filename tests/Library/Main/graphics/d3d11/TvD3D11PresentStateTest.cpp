// The Direct3D 11 present on the stand-in, as far as the pipeline goes: the
// copy and the present go around the state cache, so the context is given
// the cached state again and the next draw prepares itself whole.
#include <gtest/gtest.h>

#include "Library/Main/D3D11FakeGraphics.h"

using namespace Tovix;

namespace {

class D3D11PresentStateFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }

    // What the context holds is what the cache says it holds.
    static void ExpectContextMatchesCache(const char* when) {
        const D3D11_DEVICE_STATE& s = D3D11DeviceState;
        EXPECT_EQ(Fake11.VertexShader, s.VertexShader) << when;
        EXPECT_EQ(Fake11.PixelShader, s.PixelShader) << when;
        EXPECT_EQ(Fake11.GeometryShader, s.GeometryShader) << when;
        EXPECT_EQ(Fake11.InputLayout, s.InputLayout) << when;
        EXPECT_EQ(Fake11.VertexBuffer, s.VertexBuffer) << when;
        EXPECT_EQ(Fake11.Topology, s.Topology) << when;
        EXPECT_EQ(Fake11.Viewport.Width, s.Viewport.Width) << when;
        EXPECT_EQ(Fake11.Viewport.Height, s.Viewport.Height) << when;
        for (int i = 0; i < FAKE11_SAMPLER_SLOTS; ++i) EXPECT_EQ(Fake11.Samplers[i], s.BoundSamplers[i]) << when << i;
    }
};

// A present that leaves the context's pipeline empty (the system may change
// it behind the cache's back) is followed by the whole cached state, and the
// same graph drawn again draws with its whole preparation.
TEST_F(D3D11PresentStateFakeTest, AfterAPresentTheContextHoldsTheCachedStateAndTheNextDrawPreparesWhole) {
    const int graph = MakeFilledGraph(8, 8, 0xFF808080u);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    ASSERT_NE(D3D11DrawSetting.LastFlags, 0u);
    Fake11.PresentClearsPipeline = true;
    ASSERT_EQ(Graphics_D3D11_PresentFrame(), 0);
    ASSERT_NE(D3D11DeviceState.VertexShader, nullptr);
    ExpectContextMatchesCache("after the present");
    EXPECT_EQ(D3D11DrawSetting.LastFlags, 0u) << "the preparation is left with no flags";
    Fake11.PresentClearsPipeline = false;
    const std::vector<FAKE11_DRAW> draws = DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 1); });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(D3D11DrawSetting.LastFlags, 0u) << "prepared with its own flags";
    EXPECT_EQ(D3D11DeviceState.PixelShaderStandard, 1);
    EXPECT_NE(D3D11DeviceState.Resources[0], nullptr) << "the graph's texture";
    ExpectContextMatchesCache("after the next draw");
}

}  // namespace
