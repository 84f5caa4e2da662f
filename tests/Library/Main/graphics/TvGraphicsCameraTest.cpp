#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvHandle.h"

using namespace Tovix;

// The transform block and light table on a software back screen of the
// given size, without starting the whole graphics system.
class GraphicsCameraTest : public ::testing::Test {
protected:
    // The lights start as a fresh process has them: an earlier suite's lights
    // moved the check ids on.
    void SetUp() override {
        ClearLights();
        UseBackScreen(640, 480);
    }

    void TearDown() override {
        ClearLights();
        GraphicsState.Screen.Width = 0;
        GraphicsState.Screen.Height = 0;
    }

    static void ClearLights() {
        LIGHT_TABLE& lights = GraphicsState.Lights;
        for (int slot = 0; slot < GRAPHICS_LIGHT_SLOTS; ++slot)
            if (lights.Slots[slot] != nullptr) Graphics_Light_Delete(lights.Slots[slot]->Handle);
        std::memset(&lights, 0, sizeof(lights));
    }

    static void UseBackScreen(int width, int height) {
        GraphicsState.HardwareInUse = 0;
        GraphicsState.Screen.Width = width;
        GraphicsState.Screen.Height = height;
        DRAW_SETTINGS& draw = GraphicsState.Draw;
        draw.RenderTargets[0] = GRAPHICS_SCREEN_BACK;
        draw.RenderTargetMips[0] = 0;
        draw.DrawWidth = width;
        draw.DrawHeight = height;
        draw.ViewportSizeFactor = 1.0f;
        draw.Transform.Aspect = 1.0;
        draw.Transform.OrthoSize = 1.0;
        Graphics_ResetAreaAndCameraForTarget(0);
    }

    static Vector3D ToScreen(double x, double y, double z) {
        Vector3D out;
        Graphics_Camera_WorldToScreenPosD(&out, Vector3D{x, y, z});
        return out;
    }
};

TEST_F(GraphicsCameraTest, DefaultCameraShowsThePlaneZeroPixelForPixel) {
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    EXPECT_EQ(t.ProjectionKind, GRAPHICS_PROJECTION_PERSPECTIVE);
    EXPECT_EQ(t.FieldOfView, 1.0471975803375244);
    EXPECT_NEAR(t.Near, 41.569, 1e-3);
    EXPECT_NEAR(t.Far, 20415.69, 1e-2);
    // The near and far distances are computed in float precision.
    EXPECT_EQ(t.Near, double(float(240.0f / 0.57735026f) * 0.1f));
    // The eye sits d = 240 / tan 30 degrees in front of the plane.
    EXPECT_NEAR(t.View.m[3][2], 415.69, 1e-2);

    const Vector3D p = ToScreen(100, 50, 0);
    // Within the float precision of the camera distance.
    EXPECT_NEAR(p.x, 100.0, 1e-4);
    EXPECT_NEAR(p.y, 430.0, 1e-4);
    EXPECT_NEAR(p.z, 0.9018, 1e-4);
    const Vector3D corner = ToScreen(0, 0, 0);
    EXPECT_NEAR(corner.x, 0.0, 1e-4);
    EXPECT_NEAR(corner.y, 480.0, 1e-4);
}

TEST_F(GraphicsCameraTest, OddHeightUsesHalfTheHeightRoundedDown) {
    UseBackScreen(640, 481);
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    EXPECT_EQ(t.Near, double(float(240.0f / 0.57735026f) * 0.1f));
    EXPECT_EQ(t.Viewport.m[3][1], 240.5);
}

TEST_F(GraphicsCameraTest, ScreenToWorldInvertsWorldToScreen) {
    const Vector3D screen = ToScreen(123.5, -40.25, 17.0);
    Vector3D world;
    Graphics_Camera_ScreenToWorldPosD(&world, screen);
    EXPECT_NEAR(world.x, 123.5, 1e-6);
    EXPECT_NEAR(world.y, -40.25, 1e-6);
    EXPECT_NEAR(world.z, 17.0, 1e-6);

    // The frustum corners are the draw area unprojected at depths 0 and 1:
    // the near top-left corner sees screen pixel (0, 0).
    const Vector3D nearTopLeft = GraphicsState.Draw.Transform.FrustumCorners[0];
    const Vector3D back = ToScreen(nearTopLeft.x, nearTopLeft.y, nearTopLeft.z);
    EXPECT_NEAR(back.x, 0.0, 1e-6);
    EXPECT_NEAR(back.y, 0.0, 1e-6);
    EXPECT_NEAR(back.z, 0.0, 1e-9);
    // A point in view is inside every plane.
    for (const Plane4D& plane : GraphicsState.Draw.Transform.FrustumPlanes)
        EXPECT_GT(plane.a * 320 + plane.b * 240 + plane.c * 0 + plane.d, 0.0);

    // A singular world-to-screen matrix has no inverse.
    Matrix4D flat;
    Math_IdentityMatrixD(&flat);
    flat.m[2][2] = 0.0;
    Graphics_SetWorldMatrixD(&flat);
    Graphics_Camera_ScreenToWorldPosD(&world, Vector3D{1, 2, 0.5});
    EXPECT_EQ(world.x, -1.0);
    EXPECT_EQ(world.y, -1.0);
    EXPECT_EQ(world.z, -1.0);
}

TEST_F(GraphicsCameraTest, SettersKeepBothPrecisionsAndTheCombinedMatrix) {
    Matrix4F world;
    Math_IdentityMatrixF(&world);
    world.m[3][0] = 10.0f;
    Graphics_SetWorldMatrixF(&world);
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    EXPECT_EQ(t.World.m[3][0], 10.0);
    EXPECT_EQ(t.CombinedValid, 1);
    EXPECT_NEAR(ToScreen(100, 50, 0).x, 110.0, 1e-4);
    Matrix4D view = t.View;
    view.m[3][1] += 5.0;
    Graphics_SetViewMatrixD(&view);
    EXPECT_EQ(t.ViewF.m[3][1], float(view.m[3][1]));
    EXPECT_NEAR(ToScreen(100, 50, 0).y, 425.0, 1e-4);
}

TEST_F(GraphicsCameraTest, UserProjectionLastsUntilTheNextDrawScreenReset) {
    Matrix4D user;
    Math_IdentityMatrixD(&user);
    user.m[0][0] = 0.5;
    Graphics_Camera_SetProjectionMatrixD(&user);
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    EXPECT_EQ(t.ProjectionKind, GRAPHICS_PROJECTION_USER);
    EXPECT_EQ(t.Projection.m[0][0], 0.5);
    Graphics_Camera_RebuildProjection();
    EXPECT_EQ(t.Projection.m[0][0], 0.5);
    Graphics_ResetAreaAndCameraForTarget(0);
    EXPECT_EQ(t.ProjectionKind, GRAPHICS_PROJECTION_PERSPECTIVE);
    EXPECT_NE(t.Projection.m[0][0], 0.5);
}

TEST_F(GraphicsCameraTest, RefusedOrthographicKeepsTheCameraProjection) {
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    const Matrix4D before = t.CameraProjection;
    t.ProjectionKind = GRAPHICS_PROJECTION_ORTHOGRAPHIC;
    t.OrthoSize = 0.0;
    Graphics_Camera_RebuildProjection();
    EXPECT_EQ(std::memcmp(&t.CameraProjection, &before, sizeof(before)), 0);
    t.OrthoSize = 480.0;
    Graphics_Camera_RebuildProjection();
    // aspect = (480 / 640) x 1: the visible width is 640.
    EXPECT_EQ(t.CameraProjection.m[0][0], 2.0 / 640.0);
}

TEST_F(GraphicsCameraTest, LightHandlesSlotsAndCheckIds) {
    const int first = Graphics_Light_Allocate();
    ASSERT_GE(first, 0);
    EXPECT_EQ(Handle_GetType(first), HANDLE_TYPE_LIGHT);
    EXPECT_EQ(Handle_GetIndex(first), 0);
    const LIGHT_RECORD* record = GraphicsState.Lights.Slots[0];
    EXPECT_EQ(record->Desc.Range, 2000.0f);
    EXPECT_EQ(record->Desc.Ambient[3], 0.33f);
    EXPECT_EQ(record->DeviceIndex, -1);
    EXPECT_EQ(record->Enabled, 1);
    EXPECT_EQ(GraphicsState.Lights.Changed, 1);

    // The 255th light in a row has check id 254, the 256th 0 again.
    int last = first;
    for (int i = 1; i < 255; ++i) last = Graphics_Light_Allocate();
    EXPECT_EQ(Handle_GetCheckValue(last), 254);
    const int wrapped = Graphics_Light_Allocate();
    EXPECT_EQ(Handle_GetCheckValue(wrapped), 0);
    EXPECT_EQ(Handle_GetIndex(wrapped), 255);

    // Deleting the highest slot lets the next light take it again.
    EXPECT_EQ(Graphics_Light_Delete(wrapped), 0);
    EXPECT_EQ(GraphicsState.Lights.UsedRange, 255);
    const int again = Graphics_Light_Allocate();
    EXPECT_EQ(Handle_GetIndex(again), 255);
    EXPECT_NE(again, wrapped);

    // Stale, deleted, foreign and out-of-range handles are refused.
    EXPECT_EQ(Graphics_Light_Delete(wrapped), -1);
    EXPECT_EQ(Graphics_Light_Delete(-1), -1);
    EXPECT_EQ(Graphics_Light_Delete(Handle_Compose(HANDLE_TYPE_GRAPH, 0, 0)), -1);
    EXPECT_EQ(Graphics_Light_Delete(Handle_Compose(HANDLE_TYPE_LIGHT, 0, 5000)), -1);
}

TEST_F(GraphicsCameraTest, DirectionalLightsAndDeleteAll) {
    const int light = Graphics_Light_CreateDirectional(Vector3F{0.0f, 3.0f, 4.0f});
    ASSERT_GE(light, 0);
    const LIGHT_RECORD* record = GraphicsState.Lights.Slots[Handle_GetIndex(light)];
    EXPECT_EQ(record->Desc.Type, 3);
    EXPECT_EQ(record->Desc.Direction[1], 0.6f);
    EXPECT_EQ(record->Desc.Direction[2], 0.8f);
    // A zero direction points nowhere: refused, no slot taken.
    const int count = GraphicsState.Lights.Count;
    EXPECT_EQ(Graphics_Light_CreateDirectional(Vector3F{0.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(GraphicsState.Lights.Count, count);

    GraphicsState.Lights.DefaultLight = light;
    Graphics_Light_Allocate();
    Graphics_Light_Allocate();
    EXPECT_EQ(Graphics_Light_DeleteAll(), 0);
    EXPECT_EQ(GraphicsState.Lights.Count, 1);
    EXPECT_EQ(GraphicsState.Lights.UsedRange, Handle_GetIndex(light) + 1);
    EXPECT_EQ(Graphics_Light_Delete(light), 0);
    EXPECT_EQ(GraphicsState.Lights.UsedRange, 0);
}

namespace {

Vector3F CameraTestCorners[8];

// The eight corners of the box from lo to hi.
const Vector3F* CameraTestBox(Vector3F lo, Vector3F hi) {
    for (int i = 0; i < 8; ++i)
        CameraTestCorners[i] = Vector3F{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    return CameraTestCorners;
}

// Device calls of the 3D begin and the light application, in order.
std::vector<std::string> CameraTestCalls;

}  // namespace

TEST_F(GraphicsCameraTest, BoxTestSkipsOnlyBoxesWhollyOutsideOnePlane) {
    // The default camera: the plane z = 0 fills the screen, far at 20415.69.
    EXPECT_EQ(Graphics_Camera_TestBoxInView(CameraTestBox({90, 40, -1}, {110, 60, 1})), 0) << "inside";
    EXPECT_EQ(Graphics_Camera_TestBoxInView(CameraTestBox({-50, 40, -1}, {10, 60, 1})), 0) << "across the left";
    EXPECT_EQ(Graphics_Camera_TestBoxInView(CameraTestBox({100, 100, 19900}, {120, 120, 20100})), 0)
        << "across the far plane";
    EXPECT_EQ(Graphics_Camera_TestBoxInView(CameraTestBox({100, 100, 30000}, {120, 120, 30010})), 1) << "behind far";
    EXPECT_EQ(Graphics_Camera_TestBoxInView(CameraTestBox({-900, 40, -1}, {-700, 60, 1})), 1) << "left of view";
    EXPECT_EQ(Graphics_Camera_TestBoxInView(CameraTestBox({100, 100, -1000}, {120, 120, -900})), 1)
        << "behind the eye";
    // Corners outside different planes, none outside all of one: kept.
    EXPECT_EQ(Graphics_Camera_TestBoxInView(CameraTestBox({-900, -900, 0}, {1500, 1500, 1})), 0);
}

TEST_F(GraphicsCameraTest, HardwareBeginSendsOnlyWhatTheDeviceLacks) {
    GraphicsTest_BackendTable d3d11(GRAPHICS_API_D3D11);
    GRAPHICS_BACKEND* table = &d3d11.Table;
    table->ApplyWorldMatrix = [](const Matrix4F*) { return CameraTestCalls.push_back("world"), 0; };
    table->ApplyViewMatrix = [](const Matrix4F*) { return CameraTestCalls.push_back("view"), 0; };
    table->SetProjectionMatrix = [](const Matrix4F*) { return CameraTestCalls.push_back("projection"), 0; };
    table->SetTextureTransform = [](int, const Matrix4F*, int stage) {
        return CameraTestCalls.push_back("texture " + std::to_string(stage)), 0;
    };
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    CameraTestCalls.clear();
    Graphics_BeginHardware3DDraw(0);
    EXPECT_TRUE(CameraTestCalls.empty()) << "software draws no 3D";

    GraphicsState.Api = GRAPHICS_API_D3D11;
    GraphicsState.HardwareInUse = 1;
    t.Applied3D = t.WorldApplied = t.ViewApplied = t.ProjectionApplied = t.TextureTransformApplied = 0;
    t.Applied2D = 1;
    Graphics_BeginHardware3DDraw(0);
    EXPECT_EQ(CameraTestCalls, (std::vector<std::string>{"world", "view", "projection", "texture -1"}));
    EXPECT_EQ(t.Applied3D, 1);
    EXPECT_EQ(t.Applied2D, 0);
    CameraTestCalls.clear();
    Graphics_BeginHardware3DDraw(0);
    EXPECT_TRUE(CameraTestCalls.empty()) << "3D applied already";
    // A raw world matrix stands until the next begin puts the own one back;
    // with the keep-world flag the raw one stays and 3D stays unapplied.
    Matrix4F raw{};
    Graphics_SetWorldMatrixRaw(&raw);
    EXPECT_EQ(t.Applied3D, 0);
    CameraTestCalls.clear();
    Graphics_BeginHardware3DDraw(1);
    EXPECT_TRUE(CameraTestCalls.empty()) << "the raw world matrix stays";
    EXPECT_EQ(t.Applied3D, 0);
    CameraTestCalls.clear();
    Graphics_BeginHardware3DDraw(0);
    EXPECT_EQ(CameraTestCalls, (std::vector<std::string>{"world"}));
    EXPECT_EQ(t.Applied3D, 1);

    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
    GraphicsState.HardwareInUse = 0;
}

TEST_F(GraphicsCameraTest, LightsGoToTheDeviceDirectionalFirstAndOnlyWhenChanged) {
    GraphicsTest_BackendTable d3d11(GRAPHICS_API_D3D11);
    GRAPHICS_BACKEND* table = &d3d11.Table;
    table->SetLightingEnable = [](int flag) { return CameraTestCalls.push_back("lighting " + std::to_string(flag)), 0; };
    table->SetLightParams = [](int index, const LIGHT_DESC* light) {
        return CameraTestCalls.push_back("params " + std::to_string(index) + " type " + std::to_string(light->Type)), 0;
    };
    table->SetLightEnable = [](int index, int flag) {
        return CameraTestCalls.push_back("enable " + std::to_string(index) + " " + std::to_string(flag)), 0;
    };
    GraphicsState.Api = GRAPHICS_API_D3D11;
    LIGHT_TABLE& lights = GraphicsState.Lights;
    lights.HighestDeviceLight = -1;
    const int point = Graphics_Light_Allocate();
    lights.Slots[point & HANDLE_INDEX_FIELD]->Desc.Type = 1;
    const int spot = Graphics_Light_Allocate();
    lights.Slots[spot & HANDLE_INDEX_FIELD]->Desc.Type = 2;
    const int directional = Graphics_Light_CreateDirectional(Vector3F{0, 0, 1});
    ASSERT_GE(directional, 0);

    CameraTestCalls.clear();
    ASSERT_EQ(Graphics_Light_ApplyToDevice(), 0);
    EXPECT_EQ(CameraTestCalls, (std::vector<std::string>{"lighting 1", "params 0 type 3", "enable 0 1", "params 1 type 2",
                                                         "enable 1 1", "params 2 type 1", "enable 2 1", "lighting 1"}));
    EXPECT_EQ(lights.DeviceLightCount, 3);
    EXPECT_EQ(lights.EnabledOrder[0], int(directional & HANDLE_INDEX_FIELD));
    EXPECT_EQ(lights.Changed, 0);

    CameraTestCalls.clear();
    Graphics_Light_ApplyToDevice();
    EXPECT_EQ(CameraTestCalls, (std::vector<std::string>{"lighting 1"})) << "nothing changed";

    // Deleting the spot moves the point light down one index and switches
    // the old last index off; the directional light is not sent again.
    Graphics_Light_Delete(spot);
    CameraTestCalls.clear();
    Graphics_Light_ApplyToDevice();
    EXPECT_EQ(CameraTestCalls,
              (std::vector<std::string>{"lighting 1", "params 1 type 1", "enable 1 1", "enable 2 0", "lighting 1"}));

    CameraTestCalls.clear();
    Graphics_SetLightingEnable(0);
    Graphics_Light_ApplyToDevice();
    EXPECT_EQ(CameraTestCalls.front(), "lighting 0");
    EXPECT_EQ(CameraTestCalls.back(), "lighting 0");
    Graphics_SetLightingEnable(1);

    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
}

// The end of the graphics (as System_Terminate ends them) forgets every
// light: a new start counts only its own default light, its device has none
// switched on until the lights are sent, and a handle of the last run is
// refused.
TEST(GraphicsLightRestart, ANewStartCountsOnlyItsDefaultLight) {
    BaseImageSystem_Initialize();
    Graphics_SetHardwareRenderingFlag(0);
    Graphics_SetScreenMode(64, 48, 32, 0);
    ASSERT_EQ(Graphics_StartUp(), 0);
    LibraryState.Initialised = 1;
    const LIGHT_TABLE& lights = GraphicsState.Lights;
    const int kept = Graphics_Light_CreateDirectional(Vector3F{0.0f, 0.0f, 1.0f});
    ASSERT_GE(kept, 0);
    ASSERT_EQ(Graphics_Light_ApplyToDevice(), 0);
    EXPECT_EQ(lights.DeviceLightCount, 2);
    GraphicsTest_ShutDown();
    EXPECT_EQ(lights.Count, 0);
    EXPECT_EQ(lights.UsedRange, 0);
    EXPECT_EQ(lights.DeviceLightCount, 0);
    EXPECT_EQ(lights.HighestDeviceLight, -1);
    EXPECT_EQ(lights.DefaultLight, -1);

    ASSERT_EQ(Graphics_StartUp(), 0);
    LibraryState.Initialised = 1;
    EXPECT_EQ(lights.Count, 1);
    EXPECT_NE(lights.DefaultLight, -1);
    EXPECT_EQ(lights.DeviceLightCount, 0) << "nothing is on the new device yet";
    EXPECT_EQ(Graphics_Light_Delete(kept), -1) << "a light of the last run";
    ASSERT_EQ(Graphics_Light_ApplyToDevice(), 0);
    EXPECT_EQ(lights.DeviceLightCount, 1);
    GraphicsTest_ShutDown();
}
