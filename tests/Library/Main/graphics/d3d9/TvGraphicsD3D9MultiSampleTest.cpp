// Multisampled drawable graphs on the recording Direct3D 9 device: the graph
// gets a surface of its own with the samples the device takes (and a depth
// surface with the same), and a filter that draws into it, or reads it while
// it is the draw screen, has what was drawn there go into its texture; what
// a copy or a fill writes into its texture goes into that surface too.
#include <gtest/gtest.h>

#include <string>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphFilterHwPass.h"

using namespace Tovix;

namespace {

class D3D9MultiSample : public D3D9FilterFrontEnd {
protected:
    void SetUp() override { StartFilters(); }
    static int MakeDrawable(int samples) {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
        params.MultiSampleCount = samples;
        params.MultiSampleQuality = 9;
        return Graphics_Image_CreateBlankGraph(&params, 64, 64, 1, 0, 0, 0, nullptr);
    }
    static D3D9_PIECE_OBJECTS* ObjectsOf(int graph) {
        return Graphics_D3D9_PieceObjects(&Graphics_GetGraphEntry(graph, nullptr)->Shared->Pieces[0]);
    }
    // The index of the first call that starts with `prefix` at or after
    // `from`; -1 when there is none.
    int Find(const std::string& prefix, int from = 0) const {
        for (int i = from; i < int(fake_.Calls.size()); ++i)
            if (fake_.Calls[size_t(i)].compare(0, prefix.size(), prefix) == 0) return i;
        return -1;
    }
};

// The graph used to be made single-sampled whatever it asked for. The device
// takes 4 samples at most: 8 is fitted down to 4 (quality below the 4
// levels it reports), and the record says what was made.
TEST_F(D3D9MultiSample, ADrawableGraphGetsItsOwnSurfaceWithTheSamplesTheDeviceTakes) {
    fake_.Calls.clear();
    const int graph = MakeDrawable(8);
    ASSERT_GE(graph, 0);
    const GRAPH_FORMAT_DESC& format = Graphics_GetGraphEntry(graph, nullptr)->Shared->Format;
    EXPECT_EQ(format.MultiSampleCount, 4);
    EXPECT_EQ(format.MultiSampleQuality, 3);
    EXPECT_NE(ObjectsOf(graph)->MultiSample, nullptr);
    EXPECT_TRUE(fake_.Called("CreateRenderTarget 64x64 samples 4"));
    EXPECT_TRUE(fake_.Called("CreateDepthStencilSurface 64x64 format " + std::to_string(D3D9Objects.DepthFormats[0]) +
                             " samples 4"));
    EXPECT_EQ(Graphics_Image_HasTextureOption(graph), 1);
    const int single = MakeDrawable(0);
    ASSERT_GE(single, 0);
    EXPECT_EQ(ObjectsOf(single)->MultiSample, nullptr);
    EXPECT_EQ(Graphics_Image_HasTextureOption(single), 0);
}

// The clear emptied the texture's surface, bound it, and the draws after it
// went there too; leaving the graph then put the untouched multisampled
// surface over them.
TEST_F(D3D9MultiSample, AClearOfTheGraphEmptiesTheSurfaceItIsDrawnInto) {
    const int graph = MakeDrawable(4);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(graph), 0);
    ASSERT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], ObjectsOf(graph)->MultiSample);
    Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
}

// A pass into the graph drew into its own surface and left its texture as
// it was: the texture now gets it right after the draw.
TEST_F(D3D9MultiSample, APassIntoAMultisampledGraphIsResolvedIntoItsTexture) {
    const int source = MakeDrawable(0), dest = MakeDrawable(4);
    ASSERT_GE(source, 0);
    ASSERT_GE(dest, 0);
    fake_.Calls.clear();
    ASSERT_EQ(Filter_ApplyBlt(source, dest, FILTER_INVERT), 0);
    const int draw = Find("DrawPrimitiveUP");
    ASSERT_GE(draw, 0);
    EXPECT_GT(Find("StretchRect RenderTarget TextureSurface", draw), draw);
}

// The gradient map reading the draw screen read its texture, which did not
// hold what had been drawn into the multisampled surface yet.
TEST_F(D3D9MultiSample, TheGradientMapResolvesTheDrawScreenItReads) {
    const int source = MakeDrawable(0), dest = MakeDrawable(0), screen = MakeDrawable(4);
    ASSERT_GE(screen, 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(screen), 0);
    fake_.Calls.clear();
    ASSERT_EQ(Filter_ApplyBlt(source, dest, FILTER_GRADIENT_MAP, screen, 0), 0);
    const int draw = Find("DrawPrimitiveUP");
    ASSERT_GE(draw, 0);
    const int resolve = Find("StretchRect RenderTarget TextureSurface");
    EXPECT_GE(resolve, 0);
    EXPECT_LT(resolve, draw);
    Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
}

// A copy from the screen and a fill wrote the texture alone; the graph is
// read from its own surface, and the next resolve put that surface, without
// them, over the texture (the copy measured lost on the real device too).
TEST_F(D3D9MultiSample, ACopyAndAFillReachTheSurfaceTheGraphIsReadFrom) {
    backend_.Table.CopyScreenRectToGraph = Graphics_D3D9_CopyScreenRectToGraph;
    const int graph = MakeDrawable(4);
    ASSERT_GE(graph, 0);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_CopyScreenRectToGraphCore(GRAPHICS_SCREEN_BACK, 0, 0, 0, 0, 16, 16, 16, 0, graph), 0);
    const int copy = Find("StretchRect");
    ASSERT_GE(copy, 0);
    EXPECT_GT(Find("StretchRect TextureSurface RenderTarget", copy + 1), copy);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_Image_FillGraph(graph, 10, 20, 30, 255, nullptr), 0);
    EXPECT_TRUE(fake_.Called("ColorFill TextureSurface"));
    EXPECT_TRUE(fake_.Called("ColorFill RenderTarget"));
}

}  // namespace
