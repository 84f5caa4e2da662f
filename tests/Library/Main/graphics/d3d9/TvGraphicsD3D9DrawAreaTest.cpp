// The draw area on the recording Direct3D 9 device, which clips as a real
// one does: binding render target 0 sets the viewport and the scissor
// rectangle to the whole new target. Whatever binds another target for a
// while (a filter's passes, the mask's composite) leaves the draws after it
// clipped to the draw area again.
#include <gtest/gtest.h>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphFilter.h"
#include "TvGraphicsD3D9Target.h"

using namespace Tovix;

namespace {

class D3D9DrawArea : public D3D9FilterFrontEnd {
protected:
    static constexpr int32_t AREA[4] = {10, 20, 110, 120};

    void SetUp() override {
        StartFilters();
        ASSERT_EQ(Graphics_SetClipArea(AREA[0], AREA[1], AREA[2], AREA[3]), 0);
    }
    // A rectangle over the whole screen, drawn now; the rectangle the
    // device clipped it to.
    D3D9_RECT DrawAcross() {
        EXPECT_EQ(Graphics_DrawShape_Rect(0, 0, 320, 240, ColorCode_FromRgb(200, 40, 40), 1), 0);
        Graphics_FlushDrawBatch();
        return fake_.DrawClip;
    }
    static void ExpectArea(const D3D9_RECT& clip) {
        EXPECT_EQ(clip.Left, AREA[0]);
        EXPECT_EQ(clip.Top, AREA[1]);
        EXPECT_EQ(clip.Right, AREA[2]);
        EXPECT_EQ(clip.Bottom, AREA[3]);
    }
    static int MakeDrawable() {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
        return Graphics_Image_CreateBlankGraph(&params, 64, 64, 1, 0, 0, 0, nullptr);
    }
};

// The pass drew into its work texture with the scissor test off; the
// draws after it went out over the whole screen (the device's scissor
// was the whole target again, the test still off) and, on the shader path,
// through a viewport of the area's size under a projection of the screen's.
TEST_F(D3D9DrawArea, DrawsAfterAFilterAreClippedToTheArea) {
    ExpectArea(DrawAcross());
    const int graph = MakeDrawable();
    ASSERT_GE(graph, 0);
    const int drawsBefore = fake_.Draws;
    ASSERT_EQ(Filter_Apply(graph, FILTER_INVERT), 0);
    ASSERT_GT(fake_.Draws, drawsBefore) << "the pass drew on the device";
    ExpectArea(DrawAcross());
    EXPECT_EQ(fake_.Viewport.X, 0u);
    EXPECT_EQ(fake_.Viewport.Width, 320u) << "the viewport is the whole draw screen, as the projection reads it";
    EXPECT_EQ(fake_.RenderTarget0, Graphics_D3D9_OwnDrawScreenSurface());
}

// The composite binds the real target for one draw and the layer again:
// each binding reset the device's scissor, which the cache still took for
// the area, so the masked draws after the first went unclipped.
TEST_F(D3D9DrawArea, MaskedDrawsAfterACompositeAreClippedToTheArea) {
    ASSERT_EQ(Mask_CreateScreen(), 0);
    ASSERT_EQ(Graphics_SetClipArea(AREA[0], AREA[1], AREA[2], AREA[3]), 0);
    ExpectArea(DrawAcross());
    ExpectArea(DrawAcross());
    EXPECT_EQ(fake_.RenderTarget0, MaskScreen_D3D9_DrawSurface()) << "the composite's last: back into the layer";
    ASSERT_EQ(Mask_DeleteScreen(), 0);
    EXPECT_EQ(fake_.RenderTarget0, Graphics_D3D9_OwnDrawScreenSurface());
    ExpectArea(DrawAcross());
}

// A window's first present makes the sub back buffer and binds it: the
// draws of the next frame went out over the whole of it.
TEST_F(D3D9DrawArea, DrawsAfterTheFirstPresentAreClippedToTheArea) {
    ASSERT_EQ(D3D9Objects.SubBackBuffer, nullptr);
    ExpectArea(DrawAcross());
    ASSERT_EQ(Graphics_D3D9_PresentScreen(), 0);
    ASSERT_NE(D3D9Objects.SubBackBuffer, nullptr);
    EXPECT_EQ(fake_.RenderTarget0, D3D9Objects.SubBackBuffer);
    ExpectArea(DrawAcross());
}

}  // namespace
