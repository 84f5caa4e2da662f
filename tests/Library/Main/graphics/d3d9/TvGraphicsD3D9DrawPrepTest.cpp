// The Direct3D 9 draw preparation on a recording device: the flag word's
// transparency rules, the settings' changed flags, a 2D draw putting back
// what a 3D draw left, a run of like draws sending nothing again, the batch
// formats with the library's 2D vertex shader, the turned and four-corner
// draws' placement, the user-shader draw, and the front end's entries that
// forward to the cache.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Library/Main/D3D9BackEndFixture.h"
#include "TvD3D9.h"
#include "TvFont.h"
#include "TvFontInternal.h"
#include "TvD3D9Table.h"
#include "TvGraphicsD3D9BlendGraph.h"
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsHardware.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

constexpr int NEAREST = 0, BILINEAR = 1;

class D3D9DrawPrepTest : public D3D9BackEndFixture {
protected:
    void SetUp() override {
        D3D9BackEndFixture::SetUp();
        GraphicsState.Draw.BlendMode = MEMIMG_BLEND_NONE;
        GraphicsState.Draw.DrawMode = NEAREST;
        GraphicsState.Draw.Transform.Applied2D = 1;
        ASSERT_EQ(Start(), 0);
    }
    void TearDown() override {
        GraphicsState.Draw.DrawMode = NEAREST;
        D3D9BackEndFixture::TearDown();
    }
    // The drawn quad's top-left and bottom-right vertices (the batch's first
    // and sixth).
    void DrawnCorners(float* left, float* top, float* right, float* bottom) {
        Graphics_D3D9_FlushVertexBatch(0);
        ASSERT_EQ(fake_.LastDraw.size(), 6u);
        *left = fake_.LastDraw[0].X;
        *top = fake_.LastDraw[0].Y;
        *right = fake_.LastDraw[5].X;
        *bottom = fake_.LastDraw[5].Y;
    }
    uint32_t Render(uint32_t state) const { return D3D9State.RenderStates[state]; }
};

TEST_F(D3D9DrawPrepTest, TheFlagWordDecidesTheTexturesTransparency) {
    constexpr uint32_t SEE_THROUGH = DRAWPREP_TEXTURED | DRAWPREP_TRANSPARENT;
    struct {
        const char* Name;
        int BlendMode, DrawMode;
        uint32_t Flags;
        int AlphaChannel, ColourKey;
    } const cases[] = {
        {"alpha channel, nearest", MEMIMG_BLEND_NONE, NEAREST,
         SEE_THROUGH | DRAWPREP_TEXTURE_ALPHA | DRAWPREP_ALPHA_TEST_OK, 1, 0},
        {"colour key, nearest", MEMIMG_BLEND_NONE, NEAREST,
         SEE_THROUGH | DRAWPREP_TEXTURE_ALPHA_TEST | DRAWPREP_ALPHA_TEST_OK, 0, 1},
        {"colour key, bilinear, whole pixels", MEMIMG_BLEND_NONE, BILINEAR,
         SEE_THROUGH | DRAWPREP_TEXTURE_ALPHA_TEST | DRAWPREP_ALPHA_TEST_OK, 0, 1},
        {"colour key, bilinear, between pixels", MEMIMG_BLEND_NONE, BILINEAR,
         SEE_THROUGH | DRAWPREP_TEXTURE_ALPHA_TEST, 1, 0},
        {"colour key, a blending mode", MEMIMG_BLEND_ALPHA, NEAREST,
         SEE_THROUGH | DRAWPREP_TEXTURE_ALPHA_TEST | DRAWPREP_ALPHA_TEST_OK, 1, 0},
        {"no transparency asked", MEMIMG_BLEND_NONE, NEAREST,
         DRAWPREP_TEXTURED | DRAWPREP_TEXTURE_ALPHA_TEST | DRAWPREP_ALPHA_TEST_OK, 0, 0},
    };
    D3D9FakeGraph graph(fake_, 16, 16, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        GraphicsState.Draw.BlendMode = c.BlendMode;
        GraphicsState.Draw.DrawMode = c.DrawMode;
        ASSERT_EQ(Graphics_D3D9_DrawState_SetTexture(D3D9_AsBaseTexture(graph.Objects.Texture)), 0);
        Graphics_D3D9_PrepareDrawState(c.Flags);
        EXPECT_EQ(D3D9DrawSetting.AlphaChannel, c.AlphaChannel);
        EXPECT_EQ(D3D9DrawSetting.ColourKey, c.ColourKey);
        EXPECT_EQ(Render(D9RS_ALPHABLENDENABLE), uint32_t(c.AlphaChannel)) << "blended exactly by the alpha";
        EXPECT_EQ(D3D9DrawSetting.LastFlags, c.Flags);
    }
}

// A string's glyphs take their colour from the vertices: while a string is
// drawn the texture is modulated even under a white brightness, and the
// next picture after it is not.
TEST_F(D3D9DrawPrepTest, AStringsGlyphsAreModulatedByTheirVertexColourEvenWhenWhite) {
    GraphicsState.ShadersUsable = 0;  // the stages show the modulation
    D3D9FakeGraph graph(fake_, 16, 16, false);
    GraphicsState.Draw.Brightness = 0xFFFFFF;
    const auto drawAndReadModulation = [&] {
        EXPECT_EQ(Graphics_D3D9_DrawImageStretch(0, 0, 16, 16, 0, 0, 16, 16, &graph.Graph, nullptr, 0, 1), 0);
        return D3D9DrawSetting.DiffuseModulation;
    };
    EXPECT_EQ(drawAndReadModulation(), 0) << "a white picture";
    EXPECT_EQ(D3D9State.StageStates[0][D9TSS_COLOROP], uint32_t(D9TOP_SELECTARG1));
    FONT_HANDLE font{};
    FONT_DRAW_REQUEST request{};
    request.Font = &font;
    request.Color = 0xFFFFFF;
    FONT_HW_DRAW string{};
    FontHw_BeginString(&string, &request);
    EXPECT_EQ(Font_IsDrawingString(), 1);
    EXPECT_EQ(drawAndReadModulation(), 1) << "a white glyph";
    EXPECT_EQ(D3D9State.StageStates[0][D9TSS_COLOROP], uint32_t(D9TOP_MODULATE));
    FontHw_EndString(string);
    EXPECT_EQ(Font_IsDrawingString(), 0);
    EXPECT_EQ(drawAndReadModulation(), 0) << "the picture after the string";
}

// A colour-keyed graph stretched between pixels under bilinear sampling is
// blended by its alpha (a cut-out edge would fray); at whole pixels under
// nearest sampling it stays a cut-out.
TEST_F(D3D9DrawPrepTest, AColourKeyedGraphStretchedBetweenPixelsUnderBilinearSamplingIsBlended) {
    D3D9FakeGraph graph(fake_, 16, 16, false);
    graph.Image.Format.TransColorAlpha = 1;
    ASSERT_EQ(Graphics_D3D9_DrawImageStretch(0, 0, 24, 24, 0, 0, 24, 24, &graph.Graph, nullptr, 1, 1), 0);
    EXPECT_EQ(Render(D9RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Render(D9RS_ALPHATESTENABLE), 1u);
    GraphicsState.Draw.DrawMode = BILINEAR;
    GraphicsState.StateChanged = 1;
    ASSERT_EQ(Graphics_D3D9_DrawImageStretch(0, 0, 24, 24, 0.3f, 0.3f, 24.3f, 24.3f, &graph.Graph, nullptr, 1, 0), 0);
    EXPECT_EQ(Render(D9RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Render(D9RS_SRCBLEND), D9BLEND_SRCALPHA);
}

TEST_F(D3D9DrawPrepTest, ATextureChangeReappliesTheStagesAndOnlyAppearingOrGoingChangesTheBlend) {
    D3D9FakeGraph first(fake_, 16, 16, true), second(fake_, 16, 16, true);
    struct {
        const char* Name;
        D3D9_BASE_TEXTURE* Texture;
        int TextureChanged, BlendChanged;
    } const steps[] = {
        {"none to one", D3D9_AsBaseTexture(first.Objects.Texture), 1, 1},
        {"one to another", D3D9_AsBaseTexture(second.Objects.Texture), 1, 0},
        {"the same again", D3D9_AsBaseTexture(second.Objects.Texture), 0, 0},
        {"one to none", nullptr, 1, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        D3D9DrawSetting.TextureChanged = D3D9DrawSetting.BlendChanged = 0;
        ASSERT_EQ(Graphics_D3D9_DrawState_SetTexture(s.Texture), 0);
        EXPECT_EQ(D3D9DrawSetting.TextureChanged, s.TextureChanged);
        EXPECT_EQ(D3D9DrawSetting.BlendChanged, s.BlendChanged);
    }
    const int kind2[1] = {0};
    D3D9DrawSetting.BlendChanged = 0;
    ASSERT_EQ(Graphics_D3D9_DrawState_SetBlendTextureParams(2, kind2), 0);
    EXPECT_EQ(D3D9DrawSetting.BlendChanged, 1);
    D3D9DrawSetting.BlendChanged = 0;
    const int other[2] = {77, 5};
    ASSERT_EQ(Graphics_D3D9_DrawState_SetBlendTextureParams(2, other), 0);
    EXPECT_EQ(D3D9DrawSetting.BlendChanged, 0) << "kind 2 compares on the kind alone";
    Graphics_D3D9_EndGraphics();
    EXPECT_EQ(Graphics_D3D9_DrawState_SetAlphaTest(5, 10), -1) << "no device";
}

// Selecting a blend graph hands its mix's kind and values to the draw
// settings; clearing it forgets the blend texture of the last mixed draw.
TEST_F(D3D9DrawPrepTest, TheBlendGraphsMixReachesTheDrawSettings) {
    D3D9FakeGraph graph(fake_, 16, 16, true), blend(fake_, 16, 16, true);
    const int border[2] = {128, 100};
    ASSERT_EQ(Graphics_D3D9_SetBlendGraph(&blend.Graph, HW_BLEND_MIX_BORDER, border), 0);
    EXPECT_EQ(D3D9DrawSetting.BlendTextureKind, HW_BLEND_MIX_BORDER);
    EXPECT_EQ(D3D9DrawSetting.BlendTextureParams[0], 128);
    EXPECT_EQ(D3D9DrawSetting.BlendTextureParams[1], 100);
    ASSERT_EQ(Graphics_D3D9_DrawImage(4, 4, 4.0f, 4.0f, &graph.Graph, &blend.Graph, 1, 1), 0);
    EXPECT_EQ(D3D9DrawSetting.BlendTexture, D3D9_AsBaseTexture(blend.Objects.Texture));
    EXPECT_FLOAT_EQ(D3D9DrawSetting.BlendTextureInvWidth, 1.0f / 16.0f);
    ASSERT_EQ(Graphics_D3D9_SetBlendGraph(nullptr, 0, nullptr), 0);
    EXPECT_EQ(D3D9DrawSetting.BlendTexture, nullptr);
    D3D9BlendGraph = D3D9_BLEND_GRAPH_STATE{};
}

// A 3D draw leaves depth, culling, lighting, Gouraud shading and wrapped
// sampling behind; the next 2D draw takes the front end's 2D settings again.
// A second like draw prepares nothing.
TEST_F(D3D9DrawPrepTest, A2DDrawPutsBackWhatA3DDrawLeftAndALikeDrawSendsNothingAgain) {
    D3D9FakeGraph graph(fake_, 16, 16, true);
    Graphics_D3D9_StateCache_SetZEnable(1);
    Graphics_D3D9_StateCache_SetZWriteEnable(1);
    Graphics_D3D9_StateCache_SetCullMode(2);
    Graphics_D3D9_StateCache_SetLighting(1);
    Graphics_D3D9_StateCache_SetShadeMode(2);
    Graphics_D3D9_StateCache_SetSamplerState(1, D9SAMP_ADDRESSU, D9TADDRESS_WRAP);
    ASSERT_EQ(Graphics_D3D9_DrawImage(4, 4, 4.0f, 4.0f, &graph.Graph, nullptr, 1, 1), 0);
    EXPECT_EQ(Render(D9RS_ZENABLE), 0u);
    EXPECT_EQ(Render(D9RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(Render(D9RS_CULLMODE), D9CULL_NONE);
    EXPECT_EQ(Render(D9RS_LIGHTING), 0u);
    EXPECT_EQ(Render(D9RS_SHADEMODE), 1u) << "the colour is on every corner: flat";
    EXPECT_EQ(D3D9State.SamplerStates[1][D9SAMP_ADDRESSU], D9TADDRESS_CLAMP);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawImage(40, 4, 40.0f, 4.0f, &graph.Graph, nullptr, 1, 1), 0);
    EXPECT_EQ(fake_.Count("SetRenderState"), 0);
    EXPECT_EQ(fake_.Count("SetSamplerState"), 0);
    EXPECT_EQ(fake_.Count("SetTextureStageState"), 0);
}

TEST_F(D3D9DrawPrepTest, TheOneSetFormatsDrawThroughTheLibrarys2DShaderTheOthersKeepTheirFormatCodes) {
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    struct {
        int Format;
        int Applied2D;
        bool Shader;
        uint32_t Fvf;
    } const cases[] = {
        {0, 1, true, 0},      {2, 1, true, 0},      {2, 0, false, 0x144}, {1, 1, false, 0x44},
        {3, 1, false, 0x2C4}, {4, 1, false, 0x2C4}, {5, 1, false, 0x42},  {6, 1, false, 0x142},
        {7, 1, false, 0x2D2}, {8, 1, false, 0x2D2}, {9, 1, false, 0x844},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.Format) + " 2D " + std::to_string(c.Applied2D));
        GraphicsState.Draw.Transform.Applied2D = c.Applied2D;
        ASSERT_EQ(Graphics_D3D9_SetBatchVertexFormat(c.Format), 0);
        if (c.Shader) {
            EXPECT_EQ(D3D9State.VertexShader, D3D9Shaders.Vertex2D);
            EXPECT_EQ(D3D9State.VertexDeclaration, D3D9Shaders.Declarations2D[c.Format]);
        } else {
            EXPECT_EQ(D3D9State.VertexShader, nullptr);
            EXPECT_EQ(D3D9State.Fvf, c.Fvf);
        }
    }
    EXPECT_EQ(Graphics_D3D9_SetBatchVertexFormat(10), -1);
    // A model's area over the projection registers: the 2D shader would
    // place the vertices with the model's matrix.
    GraphicsState.Draw.Transform.Applied2D = 1;
    const float other[4][4] = {};
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_VERTEX_FLOAT, D3D9_CONST_AREA_MODEL, 2, other, 4, 1);
    Graphics_D3D9_ShaderConstants_SetActiveAreas(&D3D9Constants, 1 << D3D9_CONST_AREA_LIBRARY | 1 << D3D9_CONST_AREA_MODEL);
    ASSERT_EQ(Graphics_D3D9_SetBatchVertexFormat(2), 0);
    EXPECT_EQ(D3D9State.Fvf, 0x144u);
    Graphics_D3D9_ShaderConstants_SetActiveAreas(&D3D9Constants, 1 << D3D9_CONST_AREA_LIBRARY);
}

// The batch sends a graph draw through the 2D shader; a blend-graph draw's
// two coordinate sets go by the fixed transform, with no shader left bound.
TEST_F(D3D9DrawPrepTest, TheFlushBindsTheLayoutOfTheBatchsKind) {
    D3D9FakeGraph graph(fake_, 16, 16, true);
    ASSERT_EQ(Graphics_D3D9_DrawImage(4, 4, 4.0f, 4.0f, &graph.Graph, nullptr, 1, 1), 0);
    fake_.Calls.clear();
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_TRUE(fake_.Called("SetVertexShader vs"));
    EXPECT_TRUE(fake_.Called("SetVertexDeclaration Declaration 3"));
    EXPECT_EQ(fake_.LastDraw.size(), 6u);
    Graphics_D3D9_SetBatchKind(D3D9_BATCH_BLEND);
    D3D9_BLEND_VERTEX corners[4] = {};
    Graphics_D3D9_BatchBlendQuad(corners);
    fake_.Calls.clear();
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_TRUE(fake_.Called("SetVertexShader none"));
    EXPECT_TRUE(fake_.Called("SetFVF " + std::to_string(0x2C4)));
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP"), 1);
}

// ---------------------------------------------------------------------------
// The turned and four-corner draws: a scale of 0 refused, the nearest-sampling
// centre rules of the precise form, the half-pixel snap of a turned edge on a
// whole coordinate, and the sixteenth of a texel a four-corner parallelogram
// samples inside its piece.

constexpr double QUARTER_TURN = 1.5707963267948966;

TEST_F(D3D9DrawPrepTest, AScaleOf0IsRefusedByBothForms) {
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
TEST_F(D3D9DrawPrepTest, NearestSamplingKeepsAnUnscaledGraphAtAWholePositionOnWholePixels) {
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
        DrawnCorners(&left, &top, &right, &bottom);
        EXPECT_FLOAT_EQ(left, c.Left);
        EXPECT_FLOAT_EQ(top, c.Top);
        EXPECT_FLOAT_EQ(right, c.Right);
        EXPECT_FLOAT_EQ(bottom, c.Bottom);
    }
}

// Off a whole position under nearest sampling the centre is the truncated
// one and a quarter turn's edges, standing on whole coordinates, move half a
// pixel; bilinear sampling takes the position as it is and never snaps.
TEST_F(D3D9DrawPrepTest, AQuarterTurnOffAWholePositionSnapsItsEdgesUnderNearestSamplingOnly) {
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

TEST_F(D3D9DrawPrepTest, AFourCornerParallelogramSamplesASixteenthOfATexelInsideItsPiece) {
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

// On the stage path an opaque graph drawn with the depth test on keeps its
// texture's alpha (texture times vertex alpha), and leaves it out again once
// the test is off; with the keep-target-alpha setting the target's alpha is
// weighted apart from the colour, by 0 for the source and 1 for itself.
TEST_F(D3D9DrawPrepTest, TheDepthTestKeepsTheTextureAlphaAndKeepTargetAlphaLeavesItsAlpha) {
    GraphicsState.ShadersUsable = 0;
    D3D9FakeGraph graph(fake_, 16, 16, false);
    const uint32_t* stage0 = D3D9State.StageStates[0];
    const uint32_t* rs = D3D9State.RenderStates;
    for (const int depth : {1, 0, 1}) {
        SCOPED_TRACE(depth);
        GraphicsState.Draw.Depth.Test = depth;
        GraphicsState.StateChanged = 1;
        ASSERT_EQ(Graphics_D3D9_DrawImage(4, 4, 4.0f, 4.0f, &graph.Graph, nullptr, 0, 1), 0);
        Graphics_D3D9_FlushVertexBatch(0);
        EXPECT_EQ(rs[D9RS_ZENABLE], uint32_t(depth));
        EXPECT_EQ(stage0[D9TSS_ALPHAOP], depth ? 4u : 3u) << "modulate, or the vertex alpha alone";
        if (depth) { EXPECT_EQ(stage0[D9TSS_ALPHAARG1], 2u) << "the texture"; }
    }
    GraphicsState.Draw.Depth.Test = 0;
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_ALPHA;
    GraphicsState.Draw.BlendParam = 128;
    for (const int keep : {1, 0}) {
        SCOPED_TRACE(keep);
        GraphicsState.Draw.KeepDestAlpha = keep;
        GraphicsState.StateChanged = 1;
        ASSERT_EQ(Graphics_D3D9_DrawFilledRect(0, 0, 4, 4, 0xFFFFFFFF), 0);
        Graphics_D3D9_FlushVertexBatch(0);
        EXPECT_EQ(rs[D9RS_ALPHABLENDENABLE], 1u);
        EXPECT_EQ(rs[D9RS_SEPARATEALPHABLENDENABLE], uint32_t(keep));
        if (keep) {
            EXPECT_EQ(rs[D9RS_SRCBLENDALPHA], D9BLEND_ZERO);
            EXPECT_EQ(rs[D9RS_DESTBLENDALPHA], D9BLEND_ONE);
            EXPECT_EQ(rs[D9RS_BLENDOPALPHA], D9BLENDOP_ADD);
        }
    }
    GraphicsState.Draw.KeepDestAlpha = 0;
}

// The user-shader draw through the whole front end: shader and graph
// handles made as a game makes them.
class D3D9UserShaderDrawTest : public ::testing::Test {
protected:
    void SetUp() override { D3D9FrontEnd_StartUp(backend_, noD3D11_, 320, 240); }
    void TearDown() override {
        GraphicsState.ShadersUsable = 0;
        D3D9FrontEnd_ShutDown();
    }
    static int MakeShader(int kind) {
        static const uint32_t code[2] = {0xFFFF0200u, 0x0000FFFFu};
        return Graphics_Shader_CreateHandleFromMemory(kind, code, sizeof code, 0, 0, nullptr);
    }
    static int MakeGraph() {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
        return Graphics_Image_CreateBlankGraph(&params, 32, 32, 1, 0, 0, 0, nullptr);
    }
    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{GRAPHICS_API_D3D11};
};

TEST_F(D3D9UserShaderDrawTest, TheUsersShadersTexturesAndConstantAreasAreBoundAndTheNextDrawPreparesAgain) {
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    const int pixel = MakeShader(GRAPHICS_SHADER_PIXEL), vertex = MakeShader(GRAPHICS_SHADER_VERTEX);
    const int graph = MakeGraph();
    ASSERT_GT(pixel, 0);
    ASSERT_GT(vertex, 0);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_Shader_SetPixelShader(pixel), 0);
    ASSERT_EQ(Graphics_Shader_SetVertexShader(vertex), 0);
    ASSERT_EQ(Graphics_Shader_SetTexture(2, graph), 0);
    D3D9_BASE_TEXTURE* texture = D3D9_AsBaseTexture(
        Graphics_D3D9_PieceObjects(Graphics_GetGraphEntry(graph, nullptr)->DrawPieces[0].TexturePiece)->Texture);
    ASSERT_EQ(Graphics_D3D9_PrepareUserShaderDraw(0, 0, 1, 0), 0);
    EXPECT_EQ(D3D9State.PixelShader, Graphics_D3D9_Shader_PixelObject(Graphics_GetShaderEntry(pixel, nullptr)));
    EXPECT_EQ(D3D9State.VertexShader, Graphics_D3D9_Shader_VertexObject(Graphics_GetShaderEntry(vertex, nullptr)));
    EXPECT_EQ(D3D9State.VertexDeclaration, D3D9Shaders.Declarations2D[10]);
    EXPECT_EQ(D3D9State.Textures[2], texture);
    EXPECT_EQ(D3D9State.Textures[0], nullptr);
    EXPECT_EQ(D3D9State.StageStates[2][D9TSS_TEXCOORDINDEX], 2u);
    EXPECT_EQ(D3D9Constants.ActiveMask, 1 << D3D9_CONST_AREA_LIBRARY | 1 << D3D9_CONST_AREA_USER);
    EXPECT_EQ(D3D9State.RenderStates[D9RS_ALPHATESTENABLE], 1u);
    EXPECT_EQ(D3D9State.RenderStates[D9RS_ALPHAFUNC], D9CMP_GREATER) << "no alpha test set: greater than 0";
    EXPECT_EQ(D3D9DrawSetting.BlendChanged, 1) << "the next ordinary draw applies its own blend";
    // A filter's pass: its constant area, the pre-transformed two-set layout.
    ASSERT_EQ(Graphics_D3D9_PrepareUserShaderDraw(0, -1, 1, 1), 0);
    EXPECT_EQ(D3D9Constants.ActiveMask, 1 << D3D9_CONST_AREA_LIBRARY | 1 << D3D9_CONST_AREA_FILTER);
    EXPECT_EQ(D3D9State.VertexShader, nullptr);
    EXPECT_EQ(D3D9State.Fvf, 0x2C4u);
    ASSERT_EQ(Graphics_D3D9_PrepareUserShaderDraw(0, -1, 0, 1), 0);
    EXPECT_EQ(D3D9State.Fvf, 0x2D2u);
    GraphicsState.UserShaders.PixelShader = vertex;
    EXPECT_EQ(Graphics_D3D9_PrepareUserShaderDraw(0, 0, 1, 0), -1) << "no pixel shader behind the handle";
}

}  // namespace

namespace {

// The front end's entries of the back end's table: the light, view,
// texture-transform and filter settings reach the cache and leave the
// game's call successful where the device has no place for them (a light
// slot past its eight, a filter it has not); a change of shader use (a
// shadow map leaving its slot) makes the next draw prepare itself again.
// The table used to have the cache setters' refusals in it and no entry for
// the change of shader use.
TEST_F(D3D9DrawPrepTest, TheFrontEndsEntriesForwardToTheCacheAndAChangeOfShaderUseMarksTheSettings) {
    constexpr GRAPHICS_BACKEND table = Graphics_D3D9_MakeBackendTable();
    LIGHT_DESC light{};
    light.Type = 3;
    EXPECT_EQ(table.SetLightEnable(D3D9_DEVICE_LIGHTS, 1), 0);
    EXPECT_EQ(table.SetLightParams(D3D9_DEVICE_LIGHTS, &light), 0);
    EXPECT_EQ(table.SetDrawMode(7), 0) << "a filter the device has not";
    EXPECT_EQ(table.SetDrawMode(BILINEAR), 0);
    EXPECT_EQ(D3D9State.FilterMode, BILINEAR);
    Matrix4F view{};
    for (int i = 0; i < 4; ++i) view.m[i][i] = 1.0f;
    EXPECT_EQ(table.SetViewMatrix(&view), 0);
    EXPECT_EQ(table.SetTextureTransform(1, &view, -1), 0);
    ASSERT_NE(table.RefreshShaderUse, nullptr);
    D3D9DrawSetting.BlendChanged = 0;
    D3D9State.Changed = 0;
    EXPECT_EQ(table.RefreshShaderUse(), 0);
    EXPECT_EQ(D3D9DrawSetting.BlendChanged, 1);
    EXPECT_EQ(D3D9State.Changed, 1);
}

}  // namespace
