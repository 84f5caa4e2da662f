// The Direct3D 9 blend graph on a recording device: the wipe's ramp, the
// stages and textures of each mix, the two-texture vertices that place the
// blend graph, and the plain draw that follows once it is cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Library/Main/D3D9BackEndFixture.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9BlendGraph.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsHardware.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

constexpr uint32_t BGT_GREATEREQUAL = 7;
constexpr uint32_t BGT_SPECULAR = 4;
constexpr uint32_t BGT_MODULATE4X = 6;

class D3D9BlendGraphTest : public D3D9BackEndFixture {
protected:
    void SetUp() override {
        D3D9BackEndFixture::SetUp();
        ResetBlendGraph();
        GraphicsState.Draw.BlendMode = MEMIMG_BLEND_ALPHA;
        GraphicsState.Draw.BlendParam = 255;
        ASSERT_EQ(Start(), 0);
    }
    void TearDown() override {
        D3D9BackEndFixture::TearDown();
        ResetBlendGraph();
    }
    static void ResetBlendGraph() {
        D3D9BlendGraph = D3D9_BLEND_GRAPH_STATE{};
        GraphicsState.Draw.BlendGraphPositionMode = GraphicsState.Draw.BlendGraphX = GraphicsState.Draw.BlendGraphY = 0;
    }
    void Select(int kind, int first, int second) {
        const int params[2] = {first, second};
        ASSERT_EQ(Graphics_D3D9_SetBlendGraph(&blend_.Graph, kind, params), 0);
    }
    // Draws the graph at (10, 20) mixed with the blend graph and sends it.
    void DrawMixed(D3D9FakeGraph& graph, int transparent = 1) {
        ASSERT_EQ(Graphics_D3D9_DrawImage(10, 20, 10.0f, 20.0f, &graph.Graph, &blend_.Graph, transparent, 1), 0);
        Graphics_D3D9_FlushVertexBatch(0);
    }
    uint32_t Stage(int stage, uint32_t type) const { return D3D9State.StageStates[stage][type]; }
    uint32_t Render(uint32_t state) const { return D3D9State.RenderStates[state]; }
    // The alpha the sent stages make of one pixel, walked as the device
    // walks them up to the first disabled stage: each bound texture gives
    // its texel's alpha, the vertex its alpha, the specular colour 1.
    float StagesAlpha(const D3D9FakeGraph& graph, float graphAlpha, float blendAlpha, float vertexAlpha) const {
        const float factor = float(Render(D9RS_TEXTUREFACTOR) >> 24) / 255.0f;
        float current = vertexAlpha;
        for (int s = 0; s < 8 && Stage(s, D9TSS_COLOROP) != D9TOP_DISABLE; ++s) {
            const void* texture = D3D9State.Textures[s];
            const float texel = texture == D3D9_AsBaseTexture(graph.Objects.Texture)    ? graphAlpha
                                : texture == D3D9_AsBaseTexture(blend_.Objects.Texture) ? blendAlpha
                                                                                        : 1.0f;
            auto argument = [&](uint32_t which) {
                return which == D9TA_DIFFUSE ? vertexAlpha
                       : which == D9TA_CURRENT ? current
                       : which == D9TA_TEXTURE ? texel
                       : which == D9TA_TFACTOR ? factor
                                               : 1.0f;
            };
            const float a = argument(Stage(s, D9TSS_ALPHAARG1)), b = argument(Stage(s, D9TSS_ALPHAARG2));
            switch (Stage(s, D9TSS_ALPHAOP)) {
                case D9TOP_SELECTARG1: current = a; break;
                case D9TOP_SELECTARG2: current = b; break;
                case D9TOP_MODULATE: current = a * b; break;
                case D9TOP_MODULATE2X: current = std::min(1.0f, 2.0f * a * b); break;
                case BGT_MODULATE4X: current = std::min(1.0f, 4.0f * a * b); break;
                case D9TOP_ADD: current = std::min(1.0f, a + b); break;
                case D9TOP_SUBTRACT: current = std::max(0.0f, a - b); break;
                case D9TOP_BLENDFACTORALPHA: current = a * factor + b * (1.0f - factor); break;
                default: ADD_FAILURE() << "stage " << s << ": alpha operation " << Stage(s, D9TSS_ALPHAOP);
            }
        }
        return current;
    }

    D3D9FakeGraph graph_{fake_, 32, 16, false};
    D3D9FakeGraph blend_{fake_, 64, 32, false};
};

TEST(D3D9BorderRamp, TheFactorFollowsTheThresholdWithinTheRangesBand) {
    const struct {
        int Threshold, Range;
        uint32_t Alpha;
        int Subtract, Scale;
    } cases[] = {
        {0, 64, 64, 0, 4},  // all shows: the factor lifts every blend value
        {255, 64, 255, 1, 4},  // nothing shows
        {128, 100, 65, 1, 2},
        {200, 200, 145, 1, 1},
        {20, 255, 215, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Threshold) + "/" + std::to_string(c.Range));
        const D3D9_BORDER_RAMP ramp = Graphics_D3D9_BorderRamp(c.Threshold, c.Range);
        EXPECT_EQ(ramp.FactorAlpha, c.Alpha);
        EXPECT_EQ(ramp.Subtract, c.Subtract);
        EXPECT_EQ(ramp.Scale, c.Scale);
    }
}

TEST_F(D3D9BlendGraphTest, ASoftWipeTakesTheStagesAndTheTwoTextureVertices) {
    Select(HW_BLEND_MIX_BORDER, 128, 100);
    DrawMixed(graph_);
    ASSERT_EQ(fake_.LastBlendDraw.size(), 6u);
    EXPECT_EQ(D3D9State.Fvf, D9FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2);
    EXPECT_EQ(D3D9State.PixelShader, nullptr) << "no base shader mixes two textures";
    EXPECT_EQ(D3D9State.Textures[0], D3D9_AsBaseTexture(blend_.Objects.Texture));
    EXPECT_EQ(D3D9State.Textures[1], D3D9_AsBaseTexture(graph_.Objects.Texture));
    // Stage 0: the blend graph's alpha less the factor; stage 1 doubles it
    // and takes the graph's colour.
    EXPECT_EQ(Stage(0, D9TSS_ALPHAOP), D9TOP_SUBTRACT);
    EXPECT_EQ(Stage(0, D9TSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Stage(1, D9TSS_ALPHAOP), D9TOP_MODULATE2X);
    EXPECT_EQ(Stage(1, D9TSS_ALPHAARG1), BGT_SPECULAR);
    EXPECT_EQ(Stage(1, D9TSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(Stage(3, D9TSS_COLOROP), D9TOP_DISABLE);
    EXPECT_EQ(Render(D9RS_TEXTUREFACTOR), (65u << 24) | 0xFFFFFFu);
    EXPECT_EQ(Render(D9RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Render(D9RS_ALPHATESTENABLE), 0u);
    // Corners at the device's pixel centres; the blend graph lies on the
    // graph (64 wide: the graph's right edge is half of it).
    const D3D9_BLEND_VERTEX& topRight = fake_.LastBlendDraw[1];
    EXPECT_FLOAT_EQ(topRight.X, 41.5f);
    EXPECT_FLOAT_EQ(topRight.U, 1.0f);
    EXPECT_FLOAT_EQ(topRight.BlendU, 0.5f);
    EXPECT_FLOAT_EQ(fake_.LastBlendDraw[5].BlendV, 0.5f);
    EXPECT_EQ(topRight.Specular, 0xFFFFFFFFu);
    EXPECT_EQ(topRight.Diffuse, 0xFFFFFFFFu);
}

TEST_F(D3D9BlendGraphTest, AHardEdgeTestsAlphaWithoutBlendingAndAFullThresholdDrawsNothing) {
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_NONE;
    Select(HW_BLEND_MIX_BORDER, 90, 0);
    DrawMixed(graph_);
    EXPECT_EQ(fake_.LastBlendDraw.size(), 6u);
    EXPECT_EQ(Render(D9RS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(Render(D9RS_ALPHAFUNC), BGT_GREATEREQUAL);
    EXPECT_EQ(Render(D9RS_ALPHAREF), 90u);
    EXPECT_EQ(Render(D9RS_ALPHABLENDENABLE), 0u);
    const int draws = fake_.Draws;
    Select(HW_BLEND_MIX_BORDER, 255, 64);
    DrawMixed(graph_);
    EXPECT_EQ(fake_.Draws, draws) << "a border at 255 shows nothing";
}

TEST_F(D3D9BlendGraphTest, AGraphWithAlphaWeighsInAfterTheRamp) {
    D3D9FakeGraph withAlpha(fake_, 32, 16, true);
    Select(HW_BLEND_MIX_BORDER, 40, 200);
    DrawMixed(withAlpha);
    EXPECT_EQ(D3D9State.Textures[2], D3D9_AsBaseTexture(withAlpha.Objects.Texture))
        << "stage 1 scales, stage 2 samples";
    EXPECT_EQ(Stage(2, D9TSS_ALPHAOP), D9TOP_MODULATE);
    EXPECT_EQ(Stage(2, D9TSS_ALPHAARG1), D9TA_TEXTURE);
    EXPECT_EQ(Stage(3, D9TSS_ALPHAARG1), D9TA_DIFFUSE);
    EXPECT_EQ(Stage(4, D9TSS_COLOROP), D9TOP_DISABLE);
}

TEST_F(D3D9BlendGraphTest, RatioAndAlphaMixesPlaceTheirTexturesAndFactor) {
    Select(HW_BLEND_MIX_RATIO, 96, 0);
    DrawMixed(graph_);
    EXPECT_EQ(Render(D9RS_TEXTUREFACTOR), (96u << 24) | 0xFFFFFFu);
    EXPECT_EQ(Stage(1, D9TSS_COLOROP), D9TOP_BLENDFACTORALPHA);
    EXPECT_EQ(D3D9State.Textures[0], D3D9_AsBaseTexture(blend_.Objects.Texture));
    EXPECT_EQ(D3D9State.Textures[1], D3D9_AsBaseTexture(graph_.Objects.Texture));
    Select(HW_BLEND_MIX_ALPHA, 0, 0);
    DrawMixed(graph_);
    EXPECT_EQ(D3D9State.Textures[0], D3D9_AsBaseTexture(graph_.Objects.Texture));
    EXPECT_EQ(D3D9State.Textures[1], D3D9_AsBaseTexture(blend_.Objects.Texture));
    EXPECT_EQ(Stage(0, D9TSS_TEXCOORDINDEX), 1u) << "the graph's coordinates are the second set";
    EXPECT_EQ(Stage(1, D9TSS_ALPHAOP), D9TOP_MODULATE);
}

// The mixes weigh alpha as the other devices do: the textures' alphas take
// part only where the draw honours the graph's transparency; drawn opaque,
// the ratio mix takes the vertex alpha alone and the alpha mix the blend
// graph's times the vertex's.
TEST_F(D3D9BlendGraphTest, TheMixesWeighTheTexturesAlphaOnlyWhereTransparencyCounts) {
    GraphicsState.Draw.BlendParam = 204;
    D3D9FakeGraph withAlpha(fake_, 32, 16, true);
    D3D9FakeGraph keyed(fake_, 32, 16, false);
    keyed.Image.Format.TransColorAlpha = 1;
    const float vertex = 204.0f / 255.0f, ratio = 96.0f / 255.0f, blendAlpha = 0.25f;
    enum { OPAQUE_GRAPH, KEYED_GRAPH, ALPHA_GRAPH };
    const struct {
        int Mix, Transparent, Graph;
        float Expected;
    } cases[] = {
        // Without an alpha channel a texel reads as alpha 1 (a keyed one
        // away from the key colour too).
        {HW_BLEND_MIX_RATIO, 1, OPAQUE_GRAPH, vertex},
        {HW_BLEND_MIX_RATIO, 0, KEYED_GRAPH, vertex},
        {HW_BLEND_MIX_RATIO, 1, KEYED_GRAPH, (blendAlpha * ratio + 1.0f * (1.0f - ratio)) * vertex},
        {HW_BLEND_MIX_RATIO, 0, ALPHA_GRAPH, vertex},
        {HW_BLEND_MIX_RATIO, 1, ALPHA_GRAPH, (blendAlpha * ratio + 0.5f * (1.0f - ratio)) * vertex},
        {HW_BLEND_MIX_ALPHA, 1, OPAQUE_GRAPH, blendAlpha * vertex},
        {HW_BLEND_MIX_ALPHA, 0, ALPHA_GRAPH, blendAlpha * vertex},
        {HW_BLEND_MIX_ALPHA, 1, ALPHA_GRAPH, 0.5f * blendAlpha * vertex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mix " + std::to_string(c.Mix) + ", transparent " + std::to_string(c.Transparent) + ", graph " +
                     std::to_string(c.Graph));
        D3D9FakeGraph& graph = c.Graph == ALPHA_GRAPH ? withAlpha : c.Graph == KEYED_GRAPH ? keyed : graph_;
        Select(c.Mix, 96, 0);
        DrawMixed(graph, c.Transparent);
        const float graphAlpha = c.Graph == ALPHA_GRAPH ? 0.5f : 1.0f;
        EXPECT_NEAR(StagesAlpha(graph, graphAlpha, blendAlpha, vertex), c.Expected, 1e-5f);
    }
}

// A wipe over a colour-keyed graph drawn with its transparency: the key's
// texels (alpha 0) stay cut at every threshold, hard edge or soft, as on
// Direct3D 11; the others follow the rule. The graph sits on stage 1, its key
// scaled with the ramp.
TEST_F(D3D9BlendGraphTest, AWipeCutsAColourKeyedGraphsKeyTexels) {
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_NONE;
    D3D9FakeGraph keyed(fake_, 32, 16, false);
    keyed.Image.Format.TransColorAlpha = 1;
    for (const int range : {0, 200}) {
        SCOPED_TRACE("range " + std::to_string(range));
        Select(HW_BLEND_MIX_BORDER, 0, range);
        DrawMixed(keyed);
        EXPECT_EQ(D3D9State.Textures[1], D3D9_AsBaseTexture(keyed.Objects.Texture))
            << "a colour-keyed graph on stage 1: only an alpha channel takes stage 2";
        const float keyTexel = StagesAlpha(keyed, 0.0f, 1.0f, 1.0f);
        if (Render(D9RS_ALPHATESTENABLE)) {
            EXPECT_LT(keyTexel * 255.0f, float(Render(D9RS_ALPHAREF))) << "the test cuts it";
        } else {
            EXPECT_EQ(keyTexel, 0.0f) << "blended away";
        }
        EXPECT_GT(StagesAlpha(keyed, 1.0f, 1.0f, 1.0f), 0.0f) << "the rest shows";
    }
}

TEST_F(D3D9BlendGraphTest, OnTheScreenTheBlendGraphStaysWhereItIsPut) {
    GraphicsState.Draw.BlendGraphPositionMode = 1;
    GraphicsState.Draw.BlendGraphX = 5;
    Select(HW_BLEND_MIX_RATIO, 255, 0);
    DrawMixed(graph_);
    ASSERT_EQ(fake_.LastBlendDraw.size(), 6u);
    EXPECT_FLOAT_EQ(fake_.LastBlendDraw[0].BlendU, 5.0f / 64.0f) << "screen x 10 less the offset 5";
    EXPECT_FLOAT_EQ(fake_.LastBlendDraw[0].BlendV, 20.0f / 32.0f);
}

TEST_F(D3D9BlendGraphTest, ClearedTheDrawIsPlainAgain) {
    Select(HW_BLEND_MIX_BORDER, 128, 100);
    DrawMixed(graph_);
    ASSERT_EQ(Graphics_D3D9_SetBlendGraph(nullptr, 0, nullptr), 0);
    EXPECT_EQ(GraphicsState.Draw.BlendGraph, -1);
    ASSERT_EQ(Graphics_D3D9_DrawImage(10, 20, 10.0f, 20.0f, &graph_.Graph, nullptr, 1, 1), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.LastDraw.size(), 6u);
    // The one-set layout: its format code, or the library's 2D shader with
    // its declaration where a 2D transform is in force.
    EXPECT_TRUE(D3D9State.Fvf == D9FVF_XYZRHW_DIFFUSE_TEX1 || D3D9State.VertexDeclaration == D3D9Shaders.Declarations2D[2]);
    EXPECT_EQ(D3D9State.Textures[0], D3D9_AsBaseTexture(graph_.Objects.Texture));
    EXPECT_EQ(Stage(0, D9TSS_TEXCOORDINDEX), 0u);
    EXPECT_NE(D3D9State.PixelShader, nullptr) << "the base shader path again";
}

}  // namespace
