// The draw area after a filter on the recording Direct3D 9 device: drawing
// goes on where it stopped, as setting the area made it.
#include <gtest/gtest.h>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphFilter.h"

using namespace Tovix;

namespace {

class FilterD3D9DrawAreaTest : public D3D9FilterFrontEnd {
protected:
    static int MakeFilterGraph() {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
        return Graphics_Image_CreateBlankGraph(&params, 32, 32, 1, 0, 0, 0, nullptr);
    }
};

// The back end keeps the viewport on the whole draw screen (the projection
// of 3D draws covers it) and clips to the area with the scissor. The passes
// turn the scissor test off; the end of a filter left it off and set the
// viewport to the area, so a later 3D draw was squeezed into the area.
TEST_F(FilterD3D9DrawAreaTest, AFilterLeavesTheViewportAndScissorAsSettingTheAreaDoes) {
    StartFilters();
    const int source = MakeFilterGraph(), dest = MakeFilterGraph();
    ASSERT_GE(source, 0);
    ASSERT_GE(dest, 0);
    ASSERT_EQ(Graphics_SetClipArea(10, 20, 110, 70), 0);
    const D3D9_VIEWPORT viewport = D3D9State.Viewport;
    ASSERT_EQ(viewport.Width, 320u);
    ASSERT_EQ(D3D9State.RenderStates[D9RS_SCISSORTESTENABLE], 1u);

    ASSERT_EQ(Filter_ApplyBlt(source, dest, FILTER_INVERT), 0);
    EXPECT_EQ(D3D9State.Viewport.X, viewport.X);
    EXPECT_EQ(D3D9State.Viewport.Y, viewport.Y);
    EXPECT_EQ(D3D9State.Viewport.Width, viewport.Width);
    EXPECT_EQ(D3D9State.Viewport.Height, viewport.Height);
    EXPECT_EQ(D3D9State.RenderStates[D9RS_SCISSORTESTENABLE], 1u);
    EXPECT_EQ(D3D9State.Scissor.Left, 10);
    EXPECT_EQ(D3D9State.Scissor.Top, 20);
    EXPECT_EQ(D3D9State.Scissor.Right, 110);
    EXPECT_EQ(D3D9State.Scissor.Bottom, 70);
}

}  // namespace
