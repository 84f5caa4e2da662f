// The Direct3D 9 turned and four-corner draws on a recording device: a scale
// of 0 refused, the nearest-sampling centre rules of the precise form, the
// half-pixel snap of a turned edge on a whole coordinate, and the sixteenth
// of a texel a four-corner parallelogram samples inside its piece.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Library/Main/D3D9BackEndFixture.h"
#include "TvD3D9.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

constexpr int NEAREST = 0, BILINEAR = 1;
constexpr double QUARTER_TURN = 1.5707963267948966;

class D3D9RotateTest : public D3D9BackEndFixture {
protected:
    void SetUp() override {
        D3D9BackEndFixture::SetUp();
        GraphicsState.Draw.BlendMode = MEMIMG_BLEND_NONE;
        GraphicsState.Draw.DrawMode = NEAREST;
        ASSERT_EQ(Start(), 0);
    }
    void TearDown() override {
        GraphicsState.Draw.DrawMode = NEAREST;
        D3D9BackEndFixture::TearDown();
    }
    // The drawn quad's top-left and bottom-right vertices (the batch's first
    // and sixth).
    void Drawn(float* left, float* top, float* right, float* bottom) {
        Graphics_D3D9_FlushVertexBatch(0);
        ASSERT_EQ(fake_.LastDraw.size(), 6u);
        *left = fake_.LastDraw[0].X;
        *top = fake_.LastDraw[0].Y;
        *right = fake_.LastDraw[5].X;
        *bottom = fake_.LastDraw[5].Y;
    }
};

TEST_F(D3D9RotateTest, AScaleOf0IsRefusedByBothForms) {
    D3D9FakeGraph graph(fake_, 8, 8, true);
    EXPECT_EQ(Graphics_D3D9_DrawImageRotate(10, 10, 10.0f, 10.0f, 0.0, 0.5, &graph.Graph, nullptr, 1, 0, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D9_DrawImageRotateFast(10, 10, 10.0f, 10.0f, 0.0f, 0.5f, &graph.Graph, nullptr, 1, 0, 0, 0),
              -1);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP"), 0) << "nothing queued";
}

// Device pixel centres lie on whole coordinates: a side covers the pixels
// whose centres lie between its edges. Unturned and unscaled at a whole
// position, each side covers what the plain draw at (x - w/2, y - h/2) covers.
TEST_F(D3D9RotateTest, NearestSamplingKeepsAnUnscaledGraphAtAWholePositionOnWholePixels) {
    struct {
        int Width, Height;
        float Left, Top, Right, Bottom;
    } const cases[] = {
        {5, 5, 7.5f, 7.5f, 12.5f, 12.5f},  // odd: centred on the pixel
        {4, 4, 7.5f, 7.5f, 11.5f, 11.5f},  // even: between two
        {5, 4, 7.5f, 7.5f, 12.5f, 11.5f},  // one of each
        {4, 5, 7.5f, 7.5f, 11.5f, 12.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
        D3D9FakeGraph graph(fake_, c.Width, c.Height, true);
        ASSERT_EQ(Graphics_D3D9_DrawImageRotate(10, 10, 10.0f, 10.0f, 1.0, 0.0, &graph.Graph, nullptr, 1, 0, 0, 0), 0);
        float left, top, right, bottom;
        Drawn(&left, &top, &right, &bottom);
        EXPECT_FLOAT_EQ(left, c.Left);
        EXPECT_FLOAT_EQ(top, c.Top);
        EXPECT_FLOAT_EQ(right, c.Right);
        EXPECT_FLOAT_EQ(bottom, c.Bottom);
    }
}

// Off a whole position under nearest sampling the centre is the truncated
// one and a quarter turn's edges, standing on whole coordinates, move half a
// pixel; bilinear sampling takes the position as it is and never snaps.
TEST_F(D3D9RotateTest, AQuarterTurnOffAWholePositionSnapsItsEdgesUnderNearestSamplingOnly) {
    D3D9FakeGraph graph(fake_, 4, 4, true);
    ASSERT_EQ(
        Graphics_D3D9_DrawImageRotate(10, 10, 10.3f, 10.3f, 1.0, QUARTER_TURN, &graph.Graph, nullptr, 1, 0, 0, 0), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    ASSERT_EQ(fake_.LastDraw.size(), 6u);
    EXPECT_NEAR(fake_.LastDraw[0].X, 11.5f, 1e-4f) << "the graph's top-left corner, turned to the right";
    EXPECT_NEAR(fake_.LastDraw[0].Y, 7.5f, 1e-4f);
    GraphicsState.Draw.DrawMode = BILINEAR;
    GraphicsState.StateChanged = 1;
    ASSERT_EQ(
        Graphics_D3D9_DrawImageRotate(10, 10, 10.3f, 10.3f, 1.0, QUARTER_TURN, &graph.Graph, nullptr, 1, 0, 0, 0), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_NEAR(fake_.LastDraw[0].X, 11.8f, 1e-4f);
    EXPECT_NEAR(fake_.LastDraw[0].Y, 7.8f, 1e-4f);
}

TEST_F(D3D9RotateTest, AFourCornerParallelogramSamplesASixteenthOfATexelInsideItsPiece) {
    D3D9FakeGraph graph(fake_, 16, 8, true);
    ASSERT_EQ(Graphics_D3D9_DrawImageQuad(10, 10, 42, 14, 6, 26, 38, 30, &graph.Graph, nullptr, 1, 0), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    ASSERT_EQ(fake_.LastDraw.size(), 6u);
    const float du = 0.0625f / 16.0f, dv = 0.0625f / 8.0f;
    EXPECT_FLOAT_EQ(fake_.LastDraw[0].U, du);
    EXPECT_FLOAT_EQ(fake_.LastDraw[0].V, dv);
    EXPECT_FLOAT_EQ(fake_.LastDraw[5].U, 1.0f - du);
    EXPECT_FLOAT_EQ(fake_.LastDraw[5].V, 1.0f - dv);
    // The upright draws sample the piece as it is.
    ASSERT_EQ(Graphics_D3D9_DrawImage(50, 50, 50.0f, 50.0f, &graph.Graph, nullptr, 1, 1), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_FLOAT_EQ(fake_.LastDraw[0].U, 0.0f);
}

}  // namespace
