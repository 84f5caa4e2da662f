// Direct3D 9 draw targets and the mask screen on the recording device, the
// graphics system started on it: drawing goes into the mask's work layer
// while masking is on, a masked draw ends in one textured strip through the
// mask onto the real target, the mask bytes land in the image's alpha, the
// screen grows keeping what it held, and render targets and depth surfaces
// follow the draw screen; the screen copied into a graph that is no render
// target arrives there through a read-back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "TvBaseImage.h"
#include "TvGraphFilter.h"
#include "TvGraphicsD3D9Target.h"

using namespace Tovix;

namespace {

constexpr int D9T_WIDTH = 320, D9T_HEIGHT = 240;

class D3D9TargetTest : public ::testing::Test {
protected:
    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{GRAPHICS_API_D3D11};

    void SetUp() override { D3D9FrontEnd_StartUp(backend_, noD3D11_, D9T_WIDTH, D9T_HEIGHT); }
    void TearDown() override { D3D9FrontEnd_ShutDown(); }
    static int MakeDrawable(int width, int height) {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitRenderTargetSetupParams(&params, 32, 0);
        return Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, 0, nullptr);
    }
    static void* SurfaceOf(int graph) {
        GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
        return record != nullptr ? Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])->Surfaces[0] : nullptr;
    }
    // The mask image's alpha byte at (x, y).
    static uint8_t ImageAlpha(const D3D9FakeObject* image, int x, int y) {
        return image->Pixels[size_t(y) * size_t(image->Pitch) + size_t(x) * 4 + 3];
    }
};

TEST_F(D3D9TargetTest, MaskedDrawsGoIntoTheLayerAndBackThroughTheMask) {
    const int liveBefore = fake_.LiveObjects();
    fake_.Calls.clear();
    ASSERT_EQ(Mask_CreateScreen(), 0);
    EXPECT_EQ(fake_.Count("CreateTexture 512x256 usage 512 format 21 pool 0"), 1) << "the image: dynamic A8R8G8B8";
    EXPECT_EQ(fake_.Count("CreateTexture 512x256 usage 1 format 22 pool 0"), 1) << "the layer: a render target";
    void* const layer = MaskScreen_D3D9_DrawSurface();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(D3D9State.RenderTargets[0], layer) << "drawing goes into the layer";
    D3D9FakeObject* image = fake_.Objects[fake_.Objects.size() - 4].get();  // made before the layer
    ASSERT_EQ(image->Kind, "Texture");
    D3D9FakeObject* imageSurface = image->Level0;

    // Hidden on the left 80 columns: the bytes reach the image's alpha only.
    MASK_STATE& mask = GraphicsState.Mask;
    for (int y = 0; y < D9T_HEIGHT; ++y) std::memset(mask.Buffer + y * mask.Pitch, 0xFF, 80);
    imageSurface->Pixels[size_t(10) * imageSurface->Pitch + 79 * 4] = 0x5A;
    const int32_t whole[4] = {0, 0, D9T_WIDTH, D9T_HEIGHT};
    ASSERT_EQ(Mask_Hw_UpdateMaskTexture(whole), 0);
    EXPECT_EQ(ImageAlpha(imageSurface, 79, 10), 0xFF);
    EXPECT_EQ(ImageAlpha(imageSurface, 80, 10), 0x00);
    EXPECT_EQ(imageSurface->Pixels[size_t(10) * imageSurface->Pitch + 79 * 4], 0x5A) << "colour bytes stay";

    // One masked rectangle: the real target's pixels are copied into the
    // layer, the rectangle drawn there, then one strip through the mask onto
    // the real target, and drawing goes on into the layer.
    void* const real = Graphics_D3D9_OwnDrawScreenSurface();
    fake_.Calls.clear();
    fake_.Draws = 0;
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    ASSERT_EQ(Graphics_DrawShape_Rect(40, 20, 160, 100, ColorCode_FromRgb(40, 200, 160), 1), 0);
    Graphics_FlushDrawBatch();
    EXPECT_EQ(fake_.Count("StretchRect"), 1) << "the target's rectangle into the layer";
    EXPECT_EQ(fake_.Draws, 2) << "the rectangle, then the composite";
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 5 2 28"), 1) << "the composite is one strip";
    EXPECT_TRUE(fake_.Called("SetRenderState 25 3")) << "the alpha test lets mask alpha 0 through";
    ASSERT_EQ(fake_.LastDraw.size(), 4u);
    EXPECT_FLOAT_EQ(fake_.LastDraw[0].X, 39.5f);
    EXPECT_FLOAT_EQ(fake_.LastDraw[0].U, 40.0f / 512);
    EXPECT_FLOAT_EQ(fake_.LastDraw[3].V, 100.0f / 256);
    EXPECT_EQ(D3D9State.RenderTargets[0], layer);
    EXPECT_EQ(D3D9State.Textures[0], nullptr) << "the layer is not bound while it is the target";

    ASSERT_EQ(Mask_EnableMasking(0), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], real) << "masking off: the draw screen again";
    ASSERT_EQ(Mask_EnableMasking(1), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], layer);
    ASSERT_EQ(Mask_DeleteScreen(), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], real);
    EXPECT_EQ(fake_.LiveObjects(), liveBefore) << "every mask object is given back";
}

TEST_F(D3D9TargetTest, AGrowingScreenKeepsItsBytesAndLayerAndAMissingFormatRefuses) {
    ASSERT_EQ(Mask_CreateScreen(), 0);
    GraphicsState.Mask.Buffer[5 * GraphicsState.Mask.Pitch + 7] = 0xFF;
    void* const oldLayer = MaskScreen_D3D9_DrawSurface();
    fake_.Calls.clear();
    ASSERT_EQ(Mask_CreateScreenBuffers(1, 600, 300), 0);
    EXPECT_EQ(fake_.Count("CreateTexture 1024x512"), 2);
    EXPECT_EQ(fake_.Count("StretchRect TextureSurface TextureSurface"), 1) << "the old layer into the new one";
    void* const newLayer = MaskScreen_D3D9_DrawSurface();
    EXPECT_NE(newLayer, oldLayer);
    EXPECT_EQ(D3D9State.RenderTargets[0], newLayer) << "the target follows the layer";
    D3D9FakeObject* image = fake_.Objects[fake_.Objects.size() - 4].get();
    ASSERT_EQ(image->Width, 1024u);
    EXPECT_EQ(ImageAlpha(image->Level0, 7, 5), 0xFF) << "the old bytes are in the new image";
    ASSERT_EQ(Mask_DeleteScreen(), 0);

    TestLog log("d3d9-mask-format");
    D3D9Objects.TextureFormats[50] = 0;
    EXPECT_EQ(Mask_CreateScreen(), -1);
    EXPECT_NE(log.Text().find("マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした"),
              std::string::npos);
    Mask_DeleteScreen();
}

TEST(D3D9MaskAlpha, SixteenBitAlphaHidesForAnyByteButZero) {
    const struct {
        uint8_t Mask;
        int BytesPerPixel;
        uint8_t Alpha;
    } cases[] = {{0, 4, 0}, {0x40, 4, 0x40}, {0xFF, 4, 0xFF}, {0, 2, 0}, {0x01, 2, 0xFF}, {0x7F, 2, 0xFF}};
    for (const auto& c : cases)
        EXPECT_EQ(MaskScreen_D3D9_AlphaByte(c.Mask, c.BytesPerPixel), c.Alpha) << int(c.Mask) << " " << c.BytesPerPixel;
}

TEST_F(D3D9TargetTest, DrawScreensAndRenderTargetsBindTheGraphsSurfaces) {
    const int drawable = MakeDrawable(64, 32);
    ASSERT_GE(drawable, 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(drawable), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], SurfaceOf(drawable));
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], Graphics_D3D9_OwnDrawScreenSurface());
    EXPECT_NE(D3D9State.RenderTargets[0], SurfaceOf(drawable));

    // Extra targets: the shader path only, a drawable graph only.
    GraphicsState.ShadersUsable = 1;
    EXPECT_EQ(Graphics_D3D9_SetRenderTargetN(1, drawable, 0, 0), 0);
    EXPECT_EQ(D3D9State.RenderTargets[1], SurfaceOf(drawable));
    GraphicsState.Draw.RenderTargets[2] = 12345;
    EXPECT_EQ(Graphics_D3D9_SetRenderTargetN(2, 12345, 0, 0), -1) << "no such graph";
    EXPECT_EQ(GraphicsState.Draw.RenderTargets[2], 0) << "the slot is emptied";
    EXPECT_EQ(Graphics_D3D9_SetRenderTargetN(1, 0, 0, 0), 0) << "emptying a slot";
    EXPECT_EQ(D3D9State.RenderTargets[1], nullptr);
    GraphicsState.ShadersUsable = 0;
    EXPECT_EQ(Graphics_D3D9_SetRenderTargetN(1, drawable, 0, 0), -1) << "no extra targets on the stage path";
    EXPECT_EQ(Graphics_D3D9_CanBeDrawScreen(0, nullptr), 0);
    EXPECT_EQ(Graphics_D3D9_CanBeDrawScreen(0, Graphics_GetGraphEntry(drawable, nullptr)), 0);
}

// A filter's passes draw without depth; afterwards the draw screen gets the
// depth that belongs to it again, which for a graph larger than the main
// depth surface is none (not the main surface).
TEST_F(D3D9TargetTest, AFilterPutsBackTheDrawScreensDepth) {
    const int large = MakeDrawable(1024, 64);
    ASSERT_GE(large, 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(large), 0);
    ASSERT_EQ(fake_.DepthStencil, nullptr);
    FILTER_INFO info{};
    FILTER_PARAMS params{};
    info.Type = FILTER_INVERT;
    ASSERT_EQ(Filter_BeginPass_HW(&info, &params), 0);
    ASSERT_EQ(Filter_EndPass_HW(), 0);
    EXPECT_EQ(fake_.DepthStencil, nullptr);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    ASSERT_NE(fake_.DepthStencil, nullptr);
    ASSERT_EQ(Filter_BeginPass_HW(&info, &params), 0);
    EXPECT_EQ(fake_.DepthStencil, nullptr) << "no depth during the passes";
    ASSERT_EQ(Filter_EndPass_HW(), 0);
    EXPECT_EQ(fake_.DepthStencil, D3D9Objects.DepthSurface);
}

// The matrices the device was last given through the table's entries.
Matrix4F D9tSentWorld, D9tSentView, D9tSentProjection;
int D9tRecordWorld(const Matrix4F* m) {
    D9tSentWorld = *m;
    return 0;
}
int D9tRecordView(const Matrix4F* m) {
    D9tSentView = *m;
    return 0;
}
int D9tRecordProjection(const Matrix4F* m) {
    D9tSentProjection = *m;
    return 0;
}

// After a lost device the mask is made again and drawing goes into its new
// layer; the front end's 3D transforms reach the new device.
TEST_F(D3D9TargetTest, ARestoreMakesTheMaskAgainAndSendsTheTransforms) {
    backend_.Table.SetWorldMatrix = D9tRecordWorld;
    backend_.Table.SetViewMatrix = D9tRecordView;
    backend_.Table.SetProjectionMatrix = D9tRecordProjection;
    ASSERT_EQ(Mask_CreateScreen(), 0);
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    t.WorldF.m[3][0] = 7.0f;
    t.ViewF.m[3][1] = 8.0f;
    t.ProjectionF.m[0][0] = 9.0f;
    D9tSentWorld = D9tSentView = D9tSentProjection = Matrix4F{};
    void* const oldLayer = MaskScreen_D3D9_DrawSurface();
    ASSERT_EQ(Graphics_D3D9_RestoreOrChangeGraphMode(0, -1, -1, -1, -1), 0);
    void* const newLayer = MaskScreen_D3D9_DrawSurface();
    ASSERT_NE(newLayer, nullptr);
    EXPECT_NE(newLayer, oldLayer);
    EXPECT_EQ(D3D9State.RenderTargets[0], newLayer);
    EXPECT_FLOAT_EQ(D9tSentWorld.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(D9tSentView.m[3][1], 8.0f);
    EXPECT_FLOAT_EQ(D9tSentProjection.m[0][0], 9.0f);
    ASSERT_EQ(Mask_DeleteScreen(), 0);
}

TEST(D3D9DrawScreenDepth, TheDepthSurfaceFitsTheTargetOrThereIsNone) {
    // Three distinct surfaces the choice only compares.
    int surfaces[3] = {};
    auto* const main = reinterpret_cast<D3D9_SURFACE*>(&surfaces[0]);
    auto* const own = reinterpret_cast<D3D9_SURFACE*>(&surfaces[1]);
    auto* const shared = reinterpret_cast<D3D9_SURFACE*>(&surfaces[2]);
    D3D9_DEPTH_CANDIDATES base{};
    base.MainDepth = main;
    base.MainWidth = 512;
    base.MainHeight = 256;
    base.ScreenWidth = 320;
    base.ScreenHeight = 240;
    const auto graph = [&](int width, int height, D3D9_SURFACE* depth) {
        D3D9_DEPTH_CANDIDATES c = base;
        c.DrawScreenGraph = 1;
        c.GraphWidth = width;
        c.GraphHeight = height;
        c.GraphDepth = depth;
        return c;
    };
    const auto withDepthGraph = [&](D3D9_DEPTH_CANDIDATES c, int width, int height) {
        c.DepthGraph = 1;
        c.DepthGraphWidth = width;
        c.DepthGraphHeight = height;
        c.DepthGraphDepth = shared;
        return c;
    };
    D3D9_DEPTH_CANDIDATES masked = base;
    masked.MaskDrawing = 1;
    masked.TargetWidth = 512;
    masked.TargetHeight = 256;
    D3D9_DEPTH_CANDIDATES bigMask = masked;
    bigMask.TargetWidth = 1024;
    const struct {
        const char* Name;
        D3D9_DEPTH_CANDIDATES Candidates;
        D3D9_SURFACE* Expected;
    } cases[] = {
        {"the screen", base, main},
        {"the screen, a large depth graph", withDepthGraph(base, 320, 240), shared},
        {"the screen, a small depth graph", withDepthGraph(base, 319, 240), main},
        {"a graph with its own depth", graph(64, 64, own), own},
        {"a graph without, the main buffer fits", graph(512, 256, nullptr), main},
        {"a graph larger than the main buffer, without its own", graph(1024, 64, nullptr), nullptr},
        {"a graph, a depth graph as large", withDepthGraph(graph(64, 64, own), 64, 64), shared},
        {"a graph, a smaller depth graph", withDepthGraph(graph(64, 64, own), 64, 32), own},
        {"drawing into the mask layer", masked, main},
        {"a mask layer the main buffer does not cover", bigMask, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(Graphics_D3D9_ChooseDrawScreenDepth(c.Candidates), c.Expected) << c.Name;
}

uint32_t D9tPixelAt(const D3D9FakeObject* o, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, &o->Pixels[size_t(y) * size_t(o->Pitch) + size_t(x) * 4], 4);
    return v;
}

// The device copies only between render targets: a plain graph used to be
// refused, so a fade started from a black graph and a movie frame the YUV
// filter drew never left its work texture. It now takes the rectangle read
// back and uploaded.
TEST_F(D3D9TargetTest, TheScreenCopiedIntoAPlainGraphArrivesThroughAReadBack) {
    backend_.Table.CopyScreenRectToGraph = Graphics_D3D9_CopyScreenRectToGraph;
    backend_.Table.LockScreen = Graphics_D3D9_LockDrawScreen;
    backend_.Table.UnlockScreen = Graphics_D3D9_UnlockDrawScreen;
    backend_.Table.BltImageToTexturePieces = Graphics_D3D9_BltImageToTexturePieces;
    const int graph = Graphics_Image_CreateEmptyGraph(D9T_WIDTH, D9T_HEIGHT, 1);
    ASSERT_GE(graph, 0);
    GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
    ASSERT_EQ(record->Shared->Format.Drawable, 0);
    auto* screen = D3D9FakeOf(Graphics_D3D9_OwnDrawScreenSurface());
    ASSERT_NE(screen, nullptr);
    const uint32_t first = 0xFF5A3C1Eu, last = 0xFF102030u;
    std::memcpy(&screen->Pixels[size_t(7) * size_t(screen->Pitch) + 12 * 4], &first, 4);
    std::memcpy(&screen->Pixels[size_t(D9T_HEIGHT - 1) * size_t(screen->Pitch) + (D9T_WIDTH - 1) * 4], &last, 4);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_CopyDrawScreenRectToGraph(0, 0, D9T_WIDTH, D9T_HEIGHT, graph), 0);
    EXPECT_TRUE(fake_.Called("GetRenderTargetData"));
    auto* texture = D3D9FakeOf(Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])->Texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(D9tPixelAt(texture->Level0, 12, 7) & 0xFFFFFFu, first & 0xFFFFFFu);
    EXPECT_EQ(D9tPixelAt(texture->Level0, D9T_WIDTH - 1, D9T_HEIGHT - 1) & 0xFFFFFFu, last & 0xFFFFFFu);
    for (const D3D9_SYSMEM_ENTRY& e : D3D9SurfacePool.Entries) EXPECT_EQ(e.InUse, 0) << "the staging goes back";
    Graphics_DeleteGraphHandle(graph);
}

// Out of memory, the staging surface of an upload or a read-back can never be
// made: the wait for it used to go round for ever inside the call. It now
// fails the call at once with its message.
TEST_F(D3D9TargetTest, AStagingSurfaceThatCannotBeMadeFailsTheUploadAndTheReadBack) {
    backend_.Table.CopyScreenRectToGraph = Graphics_D3D9_CopyScreenRectToGraph;
    backend_.Table.LockScreen = Graphics_D3D9_LockDrawScreen;
    backend_.Table.UnlockScreen = Graphics_D3D9_UnlockDrawScreen;
    backend_.Table.BltImageToTexturePieces = Graphics_D3D9_BltImageToTexturePieces;
    const int graph = Graphics_Image_CreateEmptyGraph(64, 64, 1);
    ASSERT_GE(graph, 0);
    BASEIMAGE image = {};
    ASSERT_EQ(BaseImage_CreateArgb8(64, 64, &image), 0);
    fake_.OffscreenFailures = 1 << 30;
    TestLog log("d3d9-staging-fails");
    // A part of the texture goes through a staging surface (the whole of it
    // through a system-memory texture).
    const int32_t whole[4] = {0, 0, 64, 64}, part[4] = {0, 0, 32, 32};
    EXPECT_EQ(Graphics_Image_TransferToGraph(part, 0, 0, graph, &image, nullptr, 0, 0, 1, nullptr), -1);
    EXPECT_NE(log.Text().find("画像転送用のシステムメモリテクスチャの作成に失敗しました"), std::string::npos);
    BASEIMAGE locked = {};
    EXPECT_EQ(Graphics_D3D9_LockDrawScreen(whole, &locked, -1, nullptr, 0, 0, 1, 0), -1);
    EXPECT_NE(log.Text().find("バックバッファロック用システムメモリサーフェスの作成に失敗しました"), std::string::npos);
    fake_.OffscreenFailures = 0;
    BaseImage_Release(&image);
    Graphics_DeleteGraphHandle(graph);
}

// A clear of the draw screen clears the depth buffer with it: the 3D draws of
// the next frame are tested against nothing of the last one.
TEST_F(D3D9TargetTest, ClearingTheDrawScreenClearsTheDepthBufferToo) {
    ASSERT_NE(D3D9Objects.DepthSurface, nullptr);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    EXPECT_EQ(fake_.Count("Clear " + std::to_string(D9CLEAR_TARGET)), 1);
    EXPECT_EQ(fake_.Count("Clear " + std::to_string(D9CLEAR_ZBUFFER)), 1);
}

// Blend mode 0 into a graph with alpha copies the picture alpha included
// (blending it there would darken the colour and square the alpha); the
// word follows the draw screen and the further render targets.
TEST_F(D3D9TargetTest, BlendModeZeroCopiesWithAlphaWhileTheOnlyTargetIsAnAlphaGraph) {
    const int alphaGraph = Graphics_Image_CreateDrawableScreen(32, 32, 1);
    const int opaqueGraph = Graphics_Image_CreateDrawableScreen(32, 32, 0);
    BASEIMAGE image = {};
    ASSERT_EQ(BaseImage_CreateArgb8(8, 8, &image), 0);
    std::memset(image.Pixels, 0x80, size_t(image.Pitch) * 8);
    const int picture = Graphics_Image_GraphFromBaseImageSimple(&image);
    BaseImage_Release(&image);
    ASSERT_GE(alphaGraph, 0);
    ASSERT_GE(opaqueGraph, 0);
    ASSERT_GE(picture, 0);
    // Copied: one and zero; blended: source alpha and its inverse.
    struct {
        int Screen, Extra, Flag;
        uint32_t Source, Destination;
        const char* Why;
    } const cases[] = {
        {alphaGraph, -1, 1, D9BLEND_ONE, D9BLEND_ZERO, "a graph with alpha"},
        {opaqueGraph, -1, 0, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, "a graph without alpha"},
        {alphaGraph, opaqueGraph, 0, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, "a further render target set"},
        {alphaGraph, -1, 1, D9BLEND_ONE, D9BLEND_ZERO, "the further target taken off again"},
        {GRAPHICS_SCREEN_BACK, -1, 0, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, "the screen"},
    };
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    for (const auto& c : cases) {
        ASSERT_EQ(Graphics_SelectDrawScreen(c.Screen), 0) << c.Why;
        Graphics_SetRenderTarget(1, c.Extra, 0, 0);  // refused without the shader path; the slot is kept
        EXPECT_EQ(GraphicsState.Draw.AlphaTextureTarget, c.Flag) << c.Why;
        // The stand-in's table draws no graphs: the back end's draw is called itself.
        ASSERT_EQ(Graphics_D3D9_DrawImage(0, 0, 0.0f, 0.0f, Graphics_GetGraphEntry(picture, nullptr), nullptr, 1, 1), 0)
            << c.Why;
        Graphics_D3D9_FlushVertexBatch(0);
        EXPECT_EQ(D3D9State.RenderStates[D9RS_ALPHABLENDENABLE], 1u) << c.Why;
        EXPECT_EQ(D3D9State.RenderStates[D9RS_SRCBLEND], c.Source) << c.Why;
        EXPECT_EQ(D3D9State.RenderStates[D9RS_DESTBLEND], c.Destination) << c.Why;
    }
}

}  // namespace
