// Drawing into a shadow map through the front end, on the Direct3D 11
// stand-in (the record is made by the test: nothing in the system creates
// shadow maps): the light's basis and matrices against hand values, the
// set-up that selecting the map starts, and everything its end puts back,
// whether another screen is chosen or the map is deleted.
#include <gtest/gtest.h>

#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvD3D11Target.h"
#include "TvGraphFilterHwPass.h"
#include "TvHandle.h"

using namespace Tovix;

namespace {

class GraphicsShadowMapTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }

    static SHADOWMAP_HANDLE* Record(int handle) { return Graphics_GetShadowMapEntry(handle, nullptr); }
    // The box x -10..30, y 0..20, z 5..45 as the chosen shadow volume.
    static void SetBoxVolume(SHADOWMAP_HANDLE* record) {
        for (int i = 0; i < 8; ++i)
            record->VolumeCorners[0][i] = Vector3F{i & 1 ? 30.0f : -10.0f, i & 2 ? 20.0f : 0.0f, i & 4 ? 45.0f : 5.0f};
    }
    static Vector3F Through(const Matrix4F& m, Vector3F p) {
        Vector3F out;
        Math_TransformVectorF(&out, &p, &m);
        return out;
    }
    static int MakeDrawable(int width, int height) {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitGraphCreateParams(&params);
        params.Drawable = 1;
        return Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, 0, nullptr);
    }
    static void ExpectMatrix(const Matrix4F& a, const Matrix4F& b, const char* what) {
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(a.m[i / 4][i % 4], b.m[i / 4][i % 4]) << what << " [" << i << "]";
    }
    static void ExpectMatrix(const Matrix4D& a, const Matrix4D& b, const char* what) {
        for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(a.m[i / 4][i % 4], b.m[i / 4][i % 4]) << what << " [" << i << "]";
    }
};

TEST_F(GraphicsShadowMapTest, TheLightsDirectionGivesItsBasisAndTheVolumeItsMatrices) {
    const int shadow = MakeShadowMap(128, 64, 32);
    ASSERT_GE(shadow, 0);
    SHADOWMAP_HANDLE* record = Record(shadow);
    // From the start the light points down: side (0, 0, -1), up (1, 0, 0),
    // direction (0, -1, 0), one per column.
    const float down[3][3] = {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(record->LightRotation.m[row][column], down[row][column]) << row << ", " << column;
    EXPECT_EQ(record->LightDirection[1], -1.0f);

    // Along +z the basis is the identity; the box then maps onto the unit
    // cube: x and y to -1..1, depth 0 at its near side and 1 at its far one.
    ASSERT_EQ(Graphics_ShadowMap_SetLightDirection(shadow, 0.0f, 0.0f, 2.0f), 0);
    SetBoxVolume(record);
    ASSERT_EQ(Graphics_ShadowMap_UpdateMatrices(record), 0);
    const Matrix4F& view = record->LightView;
    EXPECT_EQ(view.m[3][0], -10.0f);
    EXPECT_EQ(view.m[3][1], -10.0f);
    EXPECT_EQ(view.m[3][2], -5.0f);
    EXPECT_EQ(record->LightProjection.m[0][0], 0.05f);
    EXPECT_EQ(record->LightProjection.m[1][1], 0.1f);
    EXPECT_EQ(record->LightProjection.m[2][2], 0.025f);
    const Vector3F far = Through(record->LightViewProjection, {30.0f, 20.0f, 45.0f});
    const Vector3F near = Through(record->LightViewProjection, {-10.0f, 0.0f, 5.0f});
    EXPECT_FLOAT_EQ(far.x, 1.0f);
    EXPECT_FLOAT_EQ(far.y, 1.0f);
    EXPECT_FLOAT_EQ(far.z, 1.0f);
    EXPECT_FLOAT_EQ(near.x, -1.0f);
    EXPECT_FLOAT_EQ(near.y, -1.0f);
    EXPECT_FLOAT_EQ(near.z, 0.0f);

    // A light along +x sees x as depth and -z as its side: the same box
    // still fills the cube, and a point further along the light lies deeper.
    ASSERT_EQ(Graphics_ShadowMap_SetLightDirection(shadow, 3.0f, 0.0f, 0.0f), 0);
    ASSERT_EQ(Graphics_ShadowMap_UpdateMatrices(record), 0);
    EXPECT_FLOAT_EQ(record->LightProjection.m[2][2], 1.0f / 40.0f) << "x spans 40";
    EXPECT_FLOAT_EQ(record->LightProjection.m[0][0], 2.0f / 40.0f) << "z spans 40";
    const Vector3F shallow = Through(record->LightViewProjection, {-10.0f, 10.0f, 25.0f});
    const Vector3F deep = Through(record->LightViewProjection, {30.0f, 10.0f, 25.0f});
    EXPECT_FLOAT_EQ(shallow.z, 0.0f);
    EXPECT_FLOAT_EQ(deep.z, 1.0f);
    EXPECT_FLOAT_EQ(Through(record->LightViewProjection, {0.0f, 10.0f, 5.0f}).x, 1.0f) << "near z is +side";

    // Refused: a direction without length, a handle that is none; a flat
    // volume leaves the matrices as they were instead of dividing by 0.
    const Matrix4F kept = record->LightViewProjection;
    EXPECT_EQ(Graphics_ShadowMap_SetLightDirection(shadow, 0.0f, 0.0f, 0.0f), -1);
    EXPECT_EQ(record->LightDirection[0], 1.0f);
    EXPECT_EQ(Graphics_ShadowMap_SetLightDirection(-1, 0.0f, 1.0f, 0.0f), -1);
    for (Vector3F& corner : record->VolumeCorners[0]) corner.z = 5.0f;
    ASSERT_EQ(Graphics_ShadowMap_SetLightDirection(shadow, 0.0f, 0.0f, 1.0f), 0);
    EXPECT_EQ(Graphics_ShadowMap_UpdateMatrices(record), -1);
    ExpectMatrix(record->LightViewProjection, kept, "a flat volume");
    Handle_Delete(shadow);
}

// The set-up: the map becomes the draw screen with its own depth, masking,
// fog and the further targets are put aside, the light's matrices are the
// view and projection; choosing the screen it interrupted puts all back.
TEST_F(GraphicsShadowMapTest, SelectingAMapStartsItsSetUpAndTheInterruptedScreenEndsIt) {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    const GRAPHICS_TRANSFORM& t = draw.Transform;
    const int scene = MakeDrawable(64, 32), second = MakeDrawable(64, 32);
    const int shadow = MakeShadowMap(128, 64, 32);
    ASSERT_GE(scene, 0);
    ASSERT_GE(shadow, 0);
    ASSERT_EQ(Mask_CreateScreen(), 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(scene), 0);
    ASSERT_EQ(Graphics_SetRenderTarget(1, second, 0, 0), 0);
    ASSERT_EQ(Mask_EnableMasking(1), 0);
    ASSERT_EQ(Graphics_EnableFog(1), 0);
    ASSERT_EQ(Graphics_Camera_SetPosTargetUp({1.0f, 2.0f, -50.0f}, {3.0f, 4.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), 0);
    ASSERT_EQ(t.ProjectionKind, GRAPHICS_PROJECTION_PERSPECTIVE);
    const Matrix4D view = t.View, projection = t.Projection, viewport = t.Viewport;
    SetBoxVolume(Record(shadow));

    ASSERT_EQ(Graphics_SelectDrawScreen(shadow), 0);
    SHADOWMAP_HANDLE* record = Record(shadow);
    EXPECT_EQ(draw.RenderTargets[0], shadow);
    EXPECT_EQ(draw.ShadowMapSetupActive, 1);
    EXPECT_EQ(draw.ShadowMapSetupHandle, shadow);
    EXPECT_EQ(record->SavedState, 1);
    EXPECT_EQ(draw.DrawWidth, 128);
    EXPECT_EQ(draw.DrawArea[3], 64);
    EXPECT_EQ(GraphicsState.Mask.Wanted, 0);
    EXPECT_EQ(draw.FogEnable, 0);
    EXPECT_TRUE(draw.RenderTargets[1] == 0 || draw.RenderTargets[1] == -1) << draw.RenderTargets[1];
    const D3D11_SHADOWMAP_OBJECTS* objects = Graphics_D3D11_ShadowMapObjects(record);
    EXPECT_EQ(D3D11DeviceState.TargetViews[0], objects->TargetView);
    EXPECT_EQ(D3D11DeviceState.TargetViews[1], nullptr);
    EXPECT_EQ(D3D11DeviceState.DepthView, objects->DepthView);
    // A clear before drawing clears the map and its own depth.
    Fake11.ClearedViews.clear();
    ASSERT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    EXPECT_EQ(Fake11.ClearedViews, (std::vector<const void*>{objects->TargetView, objects->DepthView}));
    ExpectMatrix(t.ViewF, record->LightView, "the light's view");
    ExpectMatrix(t.ProjectionF, record->LightProjection, "the light's projection");
    EXPECT_EQ(t.ProjectionKind, GRAPHICS_PROJECTION_USER);

    // Choosing the map again changes nothing; a new direction while it is
    // drawn into moves the view at once.
    EXPECT_EQ(Graphics_SelectDrawScreen(shadow), 0);
    EXPECT_EQ(record->SavedState, 1);
    ASSERT_EQ(Graphics_ShadowMap_SetLightDirection(shadow, 1.0f, 0.0f, 0.0f), 0);
    ExpectMatrix(t.ViewF, record->LightView, "the turned light's view");
    EXPECT_EQ(t.ViewF.m[0][2], 1.0f) << "x is depth now";

    ASSERT_EQ(Graphics_SelectDrawScreen(scene), 0);
    EXPECT_EQ(draw.ShadowMapSetupActive, 0);
    EXPECT_EQ(draw.ShadowMapSetupHandle, 0);
    EXPECT_EQ(record->SavedState, 0);
    EXPECT_EQ(draw.RenderTargets[0], scene);
    EXPECT_EQ(draw.RenderTargets[1], second);
    const GRAPH_HANDLE* secondRecord = Graphics_GetGraphEntry(second, nullptr);
    EXPECT_EQ(D3D11DeviceState.TargetViews[1], D3D11_PieceTexture(secondRecord->DrawPieces[0].TexturePiece)->RenderViews[0]);
    EXPECT_EQ(draw.DrawWidth, 64);
    EXPECT_EQ(GraphicsState.Mask.Wanted, 1);
    EXPECT_EQ(draw.FogEnable, 1);
    EXPECT_EQ(t.ProjectionKind, GRAPHICS_PROJECTION_PERSPECTIVE);
    ExpectMatrix(t.View, view, "the scene's camera");
    ExpectMatrix(t.Projection, projection, "the scene's projection");
    ExpectMatrix(t.Viewport, viewport, "the scene's viewport");
    EXPECT_EQ(Graphics_ShadowMap_EndSetup(), -1) << "nothing is set up any more";
    Mask_EnableMasking(0);
    Mask_DeleteScreen();
}

// Another screen than the interrupted one: the set-up ends, and the new
// screen is chosen with a fresh camera of its own size.
TEST_F(GraphicsShadowMapTest, AnotherScreenEndsTheSetUpAndIsChosenAfterIt) {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    const int scene = MakeDrawable(64, 32);
    const int shadow = MakeShadowMap(128, 64, 16);
    ASSERT_GE(shadow, 0);
    SetBoxVolume(Record(shadow));
    ASSERT_EQ(Graphics_SelectDrawScreen(shadow), 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(scene), 0);
    EXPECT_EQ(draw.ShadowMapSetupActive, 0);
    EXPECT_EQ(draw.RenderTargets[0], scene);
    EXPECT_EQ(draw.DrawWidth, 64);
    EXPECT_EQ(draw.Transform.ProjectionKind, GRAPHICS_PROJECTION_PERSPECTIVE);
    // The graph is what a clear clears now, not the screen.
    Fake11.ClearedViews.clear();
    ASSERT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    const GRAPH_HANDLE* sceneRecord = Graphics_GetGraphEntry(scene, nullptr);
    ASSERT_FALSE(Fake11.ClearedViews.empty());
    EXPECT_EQ(Fake11.ClearedViews[0], D3D11_PieceTexture(sceneRecord->DrawPieces[0].TexturePiece)->RenderViews[0]);
    // Refused as draw screens: a map the device has not made, a deleted one.
    const int unmade = Handle_Add(HANDLE_TYPE_SHADOWMAP, 0, -1);
    EXPECT_EQ(Graphics_SelectDrawScreen(unmade), -1);
    ASSERT_EQ(Handle_Delete(shadow), 0);
    EXPECT_EQ(Graphics_SelectDrawScreen(shadow), -1);
    EXPECT_EQ(draw.RenderTargets[0], scene);
    Handle_Delete(unmade);
}

// Deleting the map being drawn into ends its set-up before its textures
// go; deleting a map whose set-up has already ended leaves another map's
// set-up alone.
TEST_F(GraphicsShadowMapTest, DeletingTheMapBeingDrawnIntoPutsTheScreenBackFirst) {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    const int live = Fake11.LiveObjects;
    const int first = MakeShadowMap(64, 64, 32), second = MakeShadowMap(64, 64, 32);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(first), 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(second), 0);
    ASSERT_EQ(Handle_Delete(first), 0);
    EXPECT_EQ(draw.ShadowMapSetupActive, 1);
    EXPECT_EQ(draw.RenderTargets[0], second);

    draw.ShadowMaps[0] = second;
    draw.ShadowMapCount = 1;
    Record(second)->BlurStrength = 4;  // not blurred: it is going
    ASSERT_EQ(Handle_Delete(second), 0);
    EXPECT_EQ(draw.ShadowMaps[0], 0);
    EXPECT_EQ(draw.ShadowMapCount, 0);
    EXPECT_EQ(draw.ShadowMapSetupActive, 0);
    EXPECT_EQ(draw.RenderTargets[0], GRAPHICS_SCREEN_BACK);
    EXPECT_EQ(D3D11DeviceState.Targets[0], D3D11State.Main.SubTexture);
    EXPECT_EQ(D3D11DeviceState.DepthView, D3D11State.Main.DepthView);
    EXPECT_EQ(Fake11.LiveObjects, live);
}

// A map with a blur strength is blurred when its set-up ends: the Gaussian
// filter's two passes draw on the device.
TEST_F(GraphicsShadowMapTest, AMapWithABlurStrengthIsBlurredWhenItsSetUpEnds) {
    const FILTER_SHADER_CODE_SOURCE keptSource = Filter_SetShaderCodeSource(Fake11FilterShaderCode);
    const int shadow = MakeShadowMap(64, 64, 32);
    ASSERT_GE(shadow, 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(shadow), 0);
    size_t before = Fake11.Draws.size();
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(Fake11.Draws.size(), before) << "no blur strength: no pass";
    Record(shadow)->BlurStrength = 100;
    ASSERT_EQ(Graphics_SelectDrawScreen(shadow), 0);
    before = Fake11.Draws.size();
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(Fake11.Draws.size() - before, 2u) << "two passes";
    Handle_Delete(shadow);
    Filter_SetShaderCodeSource(keptSource);
}

}  // namespace
