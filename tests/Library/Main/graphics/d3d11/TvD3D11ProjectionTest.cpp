// The Direct3D 11 projection on the stand-in: 2D draws map draw-screen
// pixels into the draw area by the same single-precision matrix whatever the
// camera holds, 3D draws put a world point on the pixel where the front end
// computes it, and the two hand the device over to each other.
#include <gtest/gtest.h>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvMath.h"

using namespace Tovix;

namespace {

struct PROJECTION_CASE_11 {
    int32_t Area[4];
    double CentreX, CentreY;  // the camera's viewport centre
};

// The whole screen, an area whose offset the front end's double inverse
// misses by a unit in the last place, and an offset area with the camera
// moved off its centre.
constexpr PROJECTION_CASE_11 PROJECTION_CASES_11[] = {
    {{0, 0, 64, 48}, 32.0, 24.0},
    {{1, 7, 4, 17}, 32.0, 24.0},
    {{10, 6, 50, 40}, 20.0, 18.0},
};

const Vector3D PROJECTION_POINTS_11[] = {{30.0, 20.0, 0.0}, {5.0, 40.0, 0.0}, {40.0, 10.0, 60.0}};

class D3D11ProjectionFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override {
        StartD3D11(64, 48);
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }
    static const float* Transform() { return D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data; }
    static void Enter(const PROJECTION_CASE_11& c) {
        ASSERT_EQ(Graphics_SetClipArea(c.Area[0], c.Area[1], c.Area[2], c.Area[3]), 0);
        ASSERT_EQ(Graphics_Camera_SetScreenCenterD(c.CentreX, c.CentreY), 0);
    }
    // Pixel x of the area's left edge to -1, its right edge to 1; top to 1.
    static void ExpectScreenProjection(const int32_t* area, int at) {
        const float w = float(area[2] - area[0]), h = float(area[3] - area[1]);
        const float columns[16] = {2.0f / w, 0.0f, 0.0f, -1.0f - 2.0f * float(area[0]) / w,
                                   0.0f, -2.0f / h, 0.0f, 1.0f + 2.0f * float(area[1]) / h,
                                   0.0f, 0.0f, 1.0f, 0.0f,
                                   0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 16; ++i) EXPECT_EQ(Transform()[at + i], columns[i]) << "float " << at + i;
    }
    static void ExpectCameraPlacement() {
        for (const Vector3D& world : PROJECTION_POINTS_11) {
            Vector3D expected{};
            Graphics_Camera_WorldToScreenPosD(&expected, world);
            const Vector3D device = D3D11Fake_DevicePixelOf(world);
            EXPECT_NEAR(device.x, expected.x, 1e-3) << world.x << "," << world.y << "," << world.z;
            EXPECT_NEAR(device.y, expected.y, 1e-3) << world.x << "," << world.y << "," << world.z;
            EXPECT_NEAR(device.z, expected.z, 1e-5);
        }
    }
};

constexpr int PROJECTION_FLOAT_11 = 16;
constexpr int DRAW_AREA_FLOAT_11 = 0;

TEST_F(D3D11ProjectionFakeTest, TwoDKeepsTheScreenMatrixAndThreeDPutsPointsWhereTheFrontEndDoes) {
    for (const PROJECTION_CASE_11& c : PROJECTION_CASES_11) {
        SCOPED_TRACE(c.Area[0] * 1000 + c.Area[1]);
        Enter(c);
        ExpectScreenProjection(c.Area, DRAW_AREA_FLOAT_11);
        Graphics_BeginHardware3DDraw(0);
        ExpectCameraPlacement();
        Graphics_BeginHardware2DDraw();
        ExpectScreenProjection(c.Area, PROJECTION_FLOAT_11);
        // Back to 3D: the camera's projection goes out again.
        Graphics_BeginHardware3DDraw(0);
        ExpectCameraPlacement();
    }
}

// The mask and the draw-target paths put the draw area back in the middle
// of 2D drawing: the device then holds the 2D projection, and the next 3D
// draw must still send its own.
TEST_F(D3D11ProjectionFakeTest, ADrawAreaPutBackUnder2DLeavesTheCamerasProjectionToBeSent) {
    const PROJECTION_CASE_11& c = PROJECTION_CASES_11[2];
    Enter(c);
    Graphics_BeginHardware2DDraw();
    ASSERT_EQ(Graphics_D3D11_ApplyDrawArea_PF(), 0);
    EXPECT_EQ(GraphicsState.Draw.Transform.ProjectionApplied, 0);
    ExpectScreenProjection(c.Area, PROJECTION_FLOAT_11);
    Graphics_BeginHardware3DDraw(0);
    ExpectCameraPlacement();
    // Put back outside 2D, the area takes the camera's projection with it.
    ASSERT_EQ(Graphics_SetClipArea(2, 3, 60, 44), 0);
    EXPECT_EQ(GraphicsState.Draw.Transform.ProjectionApplied, 1);
    ExpectCameraPlacement();
}

// A part draw narrows the draw area for a moment without setting it (its
// quads are clipped as they are built), even down to nothing: the device's
// viewport stays, and so must the projection fitted into it. Only setting an
// empty area is refused.
TEST_F(D3D11ProjectionFakeTest, AProjectionSentWhileAPartDrawNarrowsTheAreaFitsTheViewport) {
    const PROJECTION_CASE_11& c = PROJECTION_CASES_11[2];
    Enter(c);
    int32_t* area = GraphicsState.Draw.DrawArea;
    const int32_t narrowed[][4] = {{20, 10, 30, 12}, {5, 5, 5, 9}};
    for (const auto& part : narrowed) {
        for (int i = 0; i < 4; ++i) area[i] = part[i];
        GraphicsState.Draw.Transform.Applied2D = 0;
        Graphics_BeginHardware2DDraw();
        ExpectScreenProjection(c.Area, PROJECTION_FLOAT_11);
        Graphics_BeginHardware3DDraw(0);
        for (int i = 0; i < 4; ++i) area[i] = c.Area[i];
        ExpectCameraPlacement();
        for (int i = 0; i < 4; ++i) area[i] = part[i];
    }
    EXPECT_EQ(Graphics_D3D11_ApplyDrawArea_PF(), -1) << "an empty area set";
    ExpectCameraPlacement();
}

// A rectangle's viewport spans right - left by bottom - top, depth 0 to 1.
TEST_F(D3D11ProjectionFakeTest, AViewportRectangleSpansItsWidthAndHeight) {
    Enter(PROJECTION_CASES_11[2]);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportRect(3.0f, 4.0f, 43.0f, 34.0f), 0);
    const D3D11_VIEWPORT_& v = Fake11.Viewport;
    EXPECT_EQ(v.X, 3.0f);
    EXPECT_EQ(v.Y, 4.0f);
    EXPECT_EQ(v.Width, 40.0f);
    EXPECT_EQ(v.Height, 30.0f);
    EXPECT_EQ(v.MaxDepth, 1.0f);
}

}  // namespace
