// Direct3D 11 draw targets on the stand-in: the depth buffer that goes
// beside each draw screen, shadow maps (made here through a record of the
// test's own: nothing in the system creates them) as draw screens and in the
// 3D shaders' constants, further render-target slots, and views taken out
// of the pipeline before they are released.
#include <gtest/gtest.h>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvBaseImage.h"
#include "TvD3D11Target.h"
#include "TvHandle.h"

using namespace Tovix;

namespace {

class D3D11DrawTargetFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }

    static int MakeDrawable(int width, int height, int ownDepth) {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitGraphCreateParams(&params);
        params.Drawable = 1;
        params.DrawableDepth = ownDepth;
        return Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, 0, nullptr);
    }
    static const D3D11_GRAPH_TEXTURE* ObjectsOf(int graph) {
        return D3D11_PieceTexture(Graphics_GetGraphEntry(graph, nullptr)->DrawPieces[0].TexturePiece);
    }
    static const D3D11_SHADOWMAP_OBJECTS* ShadowObjects(int handle) {
        return Graphics_D3D11_ShadowMapObjects(Graphics_GetShadowMapEntry(handle, nullptr));
    }
    static float* Constants(D3D11_COMMON_BUFFER which) { return D3D11Shaders.Common[which]->Data; }
};

TEST_F(D3D11DrawTargetFakeTest, EachDrawScreenGetsTheDepthBufferThatFitsIt) {
    const int small = MakeDrawable(64, 32, 0);
    const int screenSized = MakeDrawable(160, 120, 0);
    const int ownDepth = MakeDrawable(64, 32, 1);
    ASSERT_GE(small, 0);
    ASSERT_GE(ownDepth, 0);
    ASSERT_NE(ObjectsOf(ownDepth)->DepthViews, nullptr);
    D3D11_DSV* const mainDepth = D3D11State.Main.DepthView;
    ASSERT_NE(mainDepth, nullptr);
    struct {
        int Screen;
        D3D11_DSV* Depth;
        const char* Why;
    } const cases[] = {
        {small, nullptr, "no depth buffer of its size"},
        {screenSized, mainDepth, "the main one fits"},
        {ownDepth, ObjectsOf(ownDepth)->DepthViews[0], "its own"},
        {GRAPHICS_SCREEN_BACK, mainDepth, "the screen again"},
    };
    for (const auto& c : cases) {
        const int binds = Fake11CallCount("OMSetRenderTargets");
        ASSERT_EQ(Graphics_SelectDrawScreen(c.Screen), 0) << c.Why;
        EXPECT_EQ(D3D11DeviceState.DepthView, c.Depth) << c.Why;
        EXPECT_GT(Fake11CallCount("OMSetRenderTargets"), binds) << c.Why << ": the targets reach the device";
        if (c.Screen >= 0) {
            EXPECT_EQ(D3D11DeviceState.Targets[0], ObjectsOf(c.Screen)->Texture) << c.Why;
        }
    }
    EXPECT_EQ(D3D11DeviceState.Targets[0], D3D11State.Main.SubTexture);
}

TEST_F(D3D11DrawTargetFakeTest, AShadowMapIsDrawnIntoWithItsOwnDepthAndGoesWithItsHandle) {
    const int live = Fake11.LiveObjects;
    const int shadow = MakeShadowMap(128, 64, 16);
    ASSERT_GE(shadow, 0);
    const D3D11_SHADOWMAP_OBJECTS* objects = ShadowObjects(shadow);
    ASSERT_NE(objects->Texture, nullptr);
    ASSERT_NE(objects->DepthView, nullptr);
    EXPECT_EQ(Fake11Desc(objects->Texture).Format, D3D11State.TextureFormats[42]) << "the 16-bit kind";
    EXPECT_EQ(Fake11Desc(objects->DepthTexture).Format, D3D11State.DepthFormats[0].Texture);
    EXPECT_EQ(Fake11Desc(objects->DepthTexture).Width, 128u);
    EXPECT_EQ(Fake11.LiveObjects, live + 5);

    // Drawn into as the draw screen: its colour and its depth are bound.
    GraphicsState.Draw.RenderTargets[0] = shadow;
    ASSERT_EQ(Graphics_D3D11_SetDrawScreen_PF(shadow, 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(D3D11DeviceState.TargetViews[0], objects->TargetView);
    EXPECT_EQ(D3D11DeviceState.DepthView, objects->DepthView);
    // Deleting it while it is bound leaves nothing of it in the pipeline.
    ASSERT_EQ(Handle_Delete(shadow), 0);
    EXPECT_EQ(D3D11DeviceState.Targets[0], nullptr);
    EXPECT_EQ(D3D11DeviceState.DepthView, nullptr);
    EXPECT_EQ(Fake11.LiveObjects, live);
    GraphicsState.Draw.RenderTargets[0] = GRAPHICS_SCREEN_BACK;
    ASSERT_EQ(Graphics_D3D11_BindDrawScreen(), 0);
    EXPECT_EQ(D3D11DeviceState.Targets[0], D3D11State.Main.SubTexture);

    // A kind without a format on this device makes nothing.
    const uint32_t kept = D3D11State.TextureFormats[44];
    D3D11State.TextureFormats[44] = 0;
    EXPECT_EQ(MakeShadowMap(32, 32, 32), -1);
    D3D11State.TextureFormats[44] = kept;
    Handle_DeleteAllOfType(HANDLE_TYPE_SHADOWMAP, nullptr);
    EXPECT_EQ(Fake11.LiveObjects, live);
}

TEST_F(D3D11DrawTargetFakeTest, ShadowConstantsFollowTheSlotsAndTheLightsThatCastIntoThem) {
    Graphics_Light_CreateDirectional({0.0f, -1.0f, 0.0f});
    Graphics_Light_CreateDirectional({1.0f, 0.0f, 0.0f});
    ASSERT_EQ(Graphics_Light_ApplyToDevice(), 0);
    const LIGHT_TABLE& lights = GraphicsState.Lights;
    ASSERT_GE(lights.DeviceLightCount, 2);
    lights.Slots[lights.EnabledOrder[1]]->ShadowMapExcluded[1] = 1;
    const int shadow = MakeShadowMap(64, 64, 32);
    ASSERT_GE(shadow, 0);
    SHADOWMAP_HANDLE* record = Graphics_GetShadowMapEntry(shadow, nullptr);
    record->Bias[0] = 0.25f;
    record->Bias[1] = 0.5f;
    for (int i = 0; i < 16; ++i) record->LightViewProjection.m[i / 4][i % 4] = float(i);
    GraphicsState.Draw.ShadowMaps[1] = shadow;
    GraphicsState.Draw.ShadowMapCount = 1;
    Graphics_Hw_UpdateShadowMapConstants();
    Graphics_Hw_UpdateShadowMapMatrices();

    const float* params = Constants(D3D11_CB_SHADOW);
    const float none[5] = {1.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(params[i], none[i]) << "slot 0 is empty, unit " << i;
        EXPECT_EQ(params[16 + i], none[i]) << "slot 2 is empty, unit " << i;
    }
    EXPECT_EQ(params[8], 0.25f);
    EXPECT_EQ(params[9], 0.5f);
    EXPECT_EQ(params[10], 1.0f) << "the first light casts into it";
    EXPECT_EQ(params[11], 0.0f) << "the second does not";
    const float* matrices = Constants(D3D11_CB_TEXCOORD);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(matrices[16 + row * 4 + column], float(column * 4 + row)) << "transposed";
            EXPECT_EQ(matrices[row * 4 + column], column == 3 ? -1.0f : 0.0f) << "no map: behind the light";
        }
    }
    EXPECT_EQ(D3D11Shaders.Common[D3D11_CB_SHADOW]->Changed, 1);
    // The next draw's shader choice binds the map where slot 1 is read,
    // clamped and filtered.
    const int graph = MakeFilledGraph(8, 8, 0xFFFFFFFFu);
    Graphics_Hw_RefreshShaderUse();
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 0), 0);
    EXPECT_EQ(D3D11DeviceState.Resources[9], ShadowObjects(shadow)->ShaderView);
    EXPECT_EQ(D3D11DeviceState.Samplers[9].Filter, uint32_t(D3D11_FILTER_LINEAR_));
    EXPECT_EQ(D3D11DeviceState.Samplers[9].AddressU, uint32_t(D3D11_ADDRESS_CLAMP_));

    // Deleting the map empties its slot and its constants with it.
    ASSERT_EQ(Handle_Delete(shadow), 0);
    EXPECT_EQ(GraphicsState.Draw.ShadowMaps[1], 0);
    EXPECT_EQ(GraphicsState.Draw.ShadowMapCount, 0);
    EXPECT_EQ(D3D11DeviceState.Resources[9], nullptr) << "released views are not left bound";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(params[8 + i], none[i]) << "unit " << i;
    EXPECT_EQ(matrices[16 + 3], -1.0f);
}

TEST_F(D3D11DrawTargetFakeTest, FurtherSlotsTakeDrawableGraphsOnly) {
    const int target = MakeDrawable(160, 120, 0);
    const int plain = MakeFilledGraph(16, 16, 0xFF00FF00u);
    ASSERT_GE(GraphicsState.RenderTargetCount, 2);
    ASSERT_EQ(Graphics_SetRenderTarget(1, target, 0, 0), 0);
    EXPECT_EQ(D3D11DeviceState.TargetViews[1], ObjectsOf(target)->RenderViews[0]);
    EXPECT_EQ(Graphics_SetRenderTarget(1, plain, 0, 0), -1) << "not a render target";
    ASSERT_EQ(Graphics_SetRenderTarget(1, -1, 0, 0), 0);
    EXPECT_EQ(D3D11DeviceState.TargetViews[1], nullptr);
    EXPECT_EQ(GraphicsState.Draw.RenderTargets[1], 0);
}

TEST_F(D3D11DrawTargetFakeTest, ADeletedGraphLeavesNoViewBoundForTheNextOneToPassFor) {
    const int graph = MakeFilledGraph(16, 16, 0xFFFF0000u);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    D3D11_SRV* const view = ObjectsOf(graph)->ShaderView;
    ASSERT_EQ(D3D11DeviceState.Resources[0], view);
    ASSERT_EQ(Graphics_DeleteGraphHandle(graph), 0);
    EXPECT_EQ(D3D11DeviceState.Resources[0], nullptr);
    EXPECT_EQ(D3D11DrawSetting.MainView, nullptr);
}

// A graph's textures released while it is drawn into (the draw screen, a
// further slot, its own depth): what was batched for it is drawn first, and
// none of its views stays bound to pass for a later view at its address.
TEST_F(D3D11DrawTargetFakeTest, ReleasedTexturesLeaveNoRenderOrDepthViewBound) {
    const int target = MakeDrawable(64, 32, 1);
    const int second = MakeDrawable(64, 32, 0);
    const int source = MakeFilledGraph(8, 8, 0xFF00FF00u);
    ASSERT_EQ(Graphics_SelectDrawScreen(target), 0);
    ASSERT_EQ(Graphics_SetRenderTarget(1, second, 0, 0), 0);
    const D3D11_GRAPH_TEXTURE* objects = ObjectsOf(target);
    ASSERT_EQ(D3D11DeviceState.TargetViews[0], objects->RenderViews[0]);
    ASSERT_EQ(D3D11DeviceState.DepthView, objects->DepthViews[0]);
    ASSERT_EQ(D3D11DeviceState.TargetViews[1], ObjectsOf(second)->RenderViews[0]);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, source, 0), 0);
    Fake11.Draws.clear();

    GRAPH_SHARED_IMAGE* shared = Graphics_GetGraphEntry(target, nullptr)->Shared;
    const int binds = Fake11CallCount("OMSetRenderTargets");
    ASSERT_EQ(Graphics_D3D11_GraphTexture_ReleaseViews(shared), 0);
    EXPECT_EQ(Fake11.Draws.size(), 1u) << "the batched draw reached its target before the target went";
    EXPECT_EQ(D3D11DeviceState.TargetViews[0], nullptr);
    EXPECT_EQ(D3D11DeviceState.Targets[0], nullptr);
    EXPECT_EQ(D3D11DeviceState.DepthView, nullptr);
    EXPECT_EQ(D3D11DeviceState.TargetViews[1], ObjectsOf(second)->RenderViews[0]) << "another graph's slot stays";
    EXPECT_GT(Fake11CallCount("OMSetRenderTargets"), binds) << "the device is told, not only the cache";

    // Released outside the pipeline too: only the cache is left to clear.
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    ASSERT_EQ(Graphics_D3D11_GraphTexture_Create(shared, nullptr), 0);
    ASSERT_EQ(Graphics_D3D11_GraphTexture_ReleaseViews(shared), 0);
    EXPECT_EQ(D3D11DeviceState.Targets[0], D3D11State.Main.SubTexture);
}

// Clearing a graph drawn with its own depth clears that depth, the one bound
// beside it: a stale depth would hide the next frame's 3D draws. A draw
// screen without a depth buffer clears no depth (there is no view to clear).
TEST_F(D3D11DrawTargetFakeTest, ClearingAGraphWithItsOwnDepthClearsThatDepth) {
    const int ownDepth = MakeDrawable(64, 32, 1);
    const int noDepth = MakeDrawable(64, 32, 0);
    ASSERT_GE(ownDepth, 0);
    ASSERT_GE(noDepth, 0);
    const int clears = Fake11CallCount("ClearDepthStencilView");
    Graphics_ClearDrawScreenWhole();
    EXPECT_EQ(Fake11CallCount("ClearDepthStencilView"), clears + 1) << "the screen: its main depth";
    ASSERT_EQ(Graphics_SelectDrawScreen(ownDepth), 0);
    Graphics_ClearDrawScreenWhole();
    EXPECT_EQ(Fake11CallCount("ClearDepthStencilView"), clears + 2) << "the graph's own depth";
    ASSERT_EQ(Graphics_SelectDrawScreen(noDepth), 0);
    ASSERT_EQ(D3D11DeviceState.DepthView, nullptr);
    const int colourClears = Fake11CallCount("ClearRenderTargetView");
    Graphics_ClearDrawScreenWhole();
    EXPECT_EQ(Fake11CallCount("ClearRenderTargetView"), colourClears + 1);
    EXPECT_EQ(Fake11CallCount("ClearDepthStencilView"), clears + 2) << "no depth beside it";
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
}

// A picture with see-through pixels, for the blend mode its draws get.
int D3D11TargetSeeThroughPicture() {
    BASEIMAGE image = {};
    EXPECT_EQ(BaseImage_CreateArgb8(8, 8, &image), 0);
    std::memset(image.Pixels, 0x80, size_t(image.Pitch) * 8);
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    BaseImage_Release(&image);
    return graph;
}

// Blend mode 0 into a graph with alpha copies the picture alpha included
// (blending it there would darken the colour and square the alpha); the
// word follows the draw screen and the further render targets.
TEST_F(D3D11DrawTargetFakeTest, BlendModeZeroCopiesWithAlphaWhileTheOnlyTargetIsAnAlphaGraph) {
    const int alphaGraph = Graphics_Image_CreateDrawableScreen(32, 32, 1);
    const int opaqueGraph = Graphics_Image_CreateDrawableScreen(32, 32, 0);
    const int picture = D3D11TargetSeeThroughPicture();
    ASSERT_GE(alphaGraph, 0);
    ASSERT_GE(opaqueGraph, 0);
    ASSERT_GE(picture, 0);
    struct {
        int Screen, Extra, Flag, DrawnAs;
        const char* Why;
    } const cases[] = {
        {alphaGraph, -1, 1, 14, "a graph with alpha"},
        {opaqueGraph, -1, 0, MEMIMG_BLEND_ALPHA, "a graph without alpha"},
        {alphaGraph, opaqueGraph, 0, MEMIMG_BLEND_ALPHA, "a further render target set"},
        {alphaGraph, -1, 1, 14, "the further target taken off again"},
        {GRAPHICS_SCREEN_BACK, -1, 0, MEMIMG_BLEND_ALPHA, "the screen"},
    };
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    for (const auto& c : cases) {
        ASSERT_EQ(Graphics_SelectDrawScreen(c.Screen), 0) << c.Why;
        ASSERT_EQ(Graphics_SetRenderTarget(1, c.Extra, 0, 0), 0) << c.Why;
        EXPECT_EQ(GraphicsState.Draw.AlphaTextureTarget, c.Flag) << c.Why;
        ASSERT_EQ(Graphics_DrawImage_At(0, 0, picture, 1), 0) << c.Why;
        ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
        EXPECT_EQ(D3D11DeviceState.BlendParams[0], c.DrawnAs) << c.Why;
    }
}

// The main depth buffer and the sub back buffer, made again, are bound
// through the state cache: it then names what is bound, even when a new view
// has the address of the one released before it.
TEST_F(D3D11DrawTargetFakeTest, ANewMainDepthBufferAndSubBackBufferAreBoundThroughTheCache) {
    D3D11_MAIN_SCREEN& main = D3D11State.Main;
    Fake11.Calls.clear();
    ASSERT_EQ(Graphics_D3D11_MainDepthBuffer_Setup(), 0);
    EXPECT_GE(Fake11CallCount("OMSetRenderTargets"), 1);
    EXPECT_EQ(Fake11.DepthTarget, main.DepthView);
    EXPECT_EQ(D3D11DeviceState.DepthView, main.DepthView);
    EXPECT_EQ(D3D11DeviceState.DepthDesc.Width, 160u);

    const int graph = MakeFilledGraph(8, 8, 0xFFFFFFFF);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_D3D11_SubBackBuffer_Release(), 0);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    Fake11.Calls.clear();
    ASSERT_EQ(Graphics_D3D11_SubBackBuffer_Setup(), 0);
    EXPECT_GE(Fake11CallCount("Draw"), 1);  // the quad went to the target it was drawn for
    EXPECT_EQ(Fake11.RenderTarget, main.SubRenderView);
    EXPECT_EQ(Fake11.DepthTarget, main.DepthView);
    EXPECT_EQ(D3D11DeviceState.TargetViews[0], main.SubRenderView);
    EXPECT_EQ(D3D11DeviceState.Targets[0], main.SubTexture);
}

}  // namespace
