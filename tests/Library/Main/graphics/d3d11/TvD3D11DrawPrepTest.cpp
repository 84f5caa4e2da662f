// The Direct3D 11 draw preparation's device steps on the stand-in: depth,
// culling, fog, lighting, material, the switches, the texture-coordinate
// matrix and sampler addressing follow the front end as far as the flag
// word lets them, and a 2D draw puts them all back off.
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvMath.h"
#include "TvShaderArchive3D.h"

using namespace Tovix;

namespace {

constexpr uint32_t PREP3D_ALL = DRAWPREP_FOG | DRAWPREP_LIGHTING | DRAWPREP_SPECULAR | DRAWPREP_CULLING |
                                DRAWPREP_SAMPLER_ADDRESS | DRAWPREP_TEXTURED;

class D3D11DrawPrepFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(64, 48); }
    static const float* Floats(D3D11_COMMON_BUFFER which) { return D3D11Shaders.Common[which]->Data; }
    static const D3D11_DEVICE_STATE& State() { return D3D11DeviceState; }
};

TEST_F(D3D11DrawPrepFakeTest, A3DDrawTakesTheFrontEndsDepthCullingAndFogAndA2DDrawDropsAllButDepth) {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    draw.Depth = {1, 1, 2, 7};  // test, write, less, bias 7
    draw.AltDepth = {1, 0, 6, 0};  // test, no write, not equal
    draw.CullMode = 1;
    draw.FogEnable = 1;
    draw.FillMode = 2;
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(PREP3D_ALL), 0);
    EXPECT_EQ(State().DepthStencil.DepthEnable, 1);
    EXPECT_EQ(State().DepthStencil.DepthWriteMask, 1u);
    EXPECT_EQ(State().DepthStencil.DepthFunc, 2u);
    EXPECT_EQ(State().Rasterizer.DepthBias, 7);
    EXPECT_EQ(State().Rasterizer.CullMode, uint32_t(D3D11_CULL_BACK_));
    EXPECT_EQ(State().Rasterizer.FillMode, 2u);
    EXPECT_EQ(Graphics_D3D11_GetFogEnable_PF(), 1);
    EXPECT_EQ(Floats(D3D11_CB_TRANSFORM)[62], 1.0f) << "specular on";
    // The other depth set, front culling.
    draw.CullMode = 2;
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(PREP3D_ALL | DRAWPREP_DEPTH_SET2), 0);
    EXPECT_EQ(State().DepthStencil.DepthWriteMask, 0u);
    EXPECT_EQ(State().DepthStencil.DepthFunc, 6u);
    EXPECT_EQ(State().Rasterizer.CullMode, uint32_t(D3D11_CULL_FRONT_));
    const auto created = [] { return Fake11CallCount("CreateDepthStencilState") + Fake11CallCount("CreateRasterizerState"); };
    const int before = created();
    ASSERT_EQ(Graphics_D3D11_StateCache_Commit(), 0);
    EXPECT_EQ(created(), before + 2) << "one depth-stencil and one rasterizer state, both from their caches";
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(PREP3D_ALL), 0);
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(PREP3D_ALL | DRAWPREP_DEPTH_SET2), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_Commit(), 0);
    EXPECT_EQ(created(), before + 2) << "back to a description seen before: nothing new";
    // A 2D draw: no culling, fog or specular whatever the front end holds;
    // depth as the front end has it.
    draw.Depth.Test = 0;
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(DRAWPREP_TEXTURED), 0);
    EXPECT_EQ(State().DepthStencil.DepthEnable, 0);
    EXPECT_EQ(State().DepthStencil.DepthWriteMask, 0u);
    EXPECT_EQ(State().Rasterizer.CullMode, uint32_t(D3D11_CULL_NONE_));
    EXPECT_EQ(Graphics_D3D11_GetFogEnable_PF(), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_GetLighting(), 0);
    EXPECT_EQ(Floats(D3D11_CB_TRANSFORM)[62], 0.0f);
}

TEST_F(D3D11DrawPrepFakeTest, LightsAndMaterialGoOutWhenTheFrontEndChangedThem) {
    const int light = Graphics_Light_CreateDirectional({0.0f, 0.0f, 1.0f});
    ASSERT_GE(light, 0);
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    t.Material.Diffuse[0] = 0.25f;
    t.MaterialChanged = 1;
    t.UseVertexDiffuse = 1;
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(DRAWPREP_LIGHTING), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_GetLighting(), 1);
    EXPECT_EQ(GraphicsState.Lights.Changed, 0);
    int32_t type = 0;
    std::memcpy(&type, Floats(D3D11_CB_LIGHTING), sizeof type);
    EXPECT_EQ(type, 3) << "light 0's block: directional";
    EXPECT_EQ(Floats(D3D11_CB_LIGHTING)[168], 0.25f) << "material diffuse";
    EXPECT_EQ(t.MaterialChanged, 0);
    EXPECT_EQ(Floats(D3D11_CB_TRANSFORM)[60], 0.0f) << "the vertex's diffuse: switch 0 off";
    EXPECT_EQ(Floats(D3D11_CB_TRANSFORM)[61], 1.0f);
    // Lighting switched off by the front end stays off for a lit draw.
    Graphics_SetLightingEnable(0);
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(DRAWPREP_LIGHTING), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_GetLighting(), 0);
}

TEST_F(D3D11DrawPrepFakeTest, SamplersTakeTheFrontEndsAddressingOnlyWhenTheDrawAsks) {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    draw.AddressU[0] = draw.AddressV[0] = 1;  // wrap both: W follows
    draw.AddressU[1] = 1;  // wrap and mirror: W stays
    draw.AddressV[1] = 2;
    draw.AddressU[2] = draw.AddressV[2] = 0;  // no such mode: clamp
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(PREP3D_ALL), 0);
    const D3D11_SAMPLER_DESC_* s = State().Samplers;
    EXPECT_EQ(s[0].AddressU, 1u);
    EXPECT_EQ(s[0].AddressW, 1u);
    EXPECT_EQ(s[1].AddressU, 1u);
    EXPECT_EQ(s[1].AddressV, 2u);
    EXPECT_EQ(s[1].AddressW, 3u);
    EXPECT_EQ(s[2].AddressU, 3u);
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(DRAWPREP_TEXTURED), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i].AddressU + s[i].AddressV + s[i].AddressW, 9u) << "sampler " << i;
    // The front end's own call reaches the samplers at once.
    ASSERT_EQ(Graphics_SetUVAddressing(1, 4, 5), 0);
    EXPECT_EQ(s[5].AddressU, 1u);
    EXPECT_EQ(s[5].AddressV, 4u);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetSamplerAddressU(1, 16), -1);
}

TEST_F(D3D11DrawPrepFakeTest, TheTextureMatrixGoesOnceAndTheFogColourLeavesTheAmbientAlone) {
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    Math_IdentityMatrixF(&t.TextureTransformF);
    t.TextureTransformF.m[3][0] = 0.5f;
    t.TextureTransformUse = 1;
    t.TextureTransformApplied = 0;
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(DRAWPREP_TEXTURED), 0);
    EXPECT_EQ(t.TextureTransformApplied, 1);
    EXPECT_EQ(Floats(D3D11_CB_TEXCOORD)[51], 0.5f) << "column 0's fourth row";
    const float ambient = Floats(D3D11_CB_LIGHTING)[188];
    ASSERT_EQ(Graphics_D3D11_SetFogColor_PF(0x00FF8000u), 0);
    EXPECT_EQ(Floats(D3D11_CB_PIXEL)[SHADER_3D_FOG_COLOUR_RED_FLOAT], 1.0f);
    EXPECT_FLOAT_EQ(Floats(D3D11_CB_PIXEL)[SHADER_3D_FOG_COLOUR_GREEN_FLOAT], 128.0f / 255.0f);
    EXPECT_EQ(Floats(D3D11_CB_PIXEL)[SHADER_3D_FOG_COLOUR_BLUE_FLOAT], 0.0f);
    EXPECT_EQ(Floats(D3D11_CB_LIGHTING)[188], ambient);
}

// The screen draws with the main depth buffer; a draw screen graph with its
// own depth buffer (the default) draws with that one.
TEST_F(D3D11DrawPrepFakeTest, TheMainDepthBufferGoesWithDrawTargetsOfItsSize) {
    EXPECT_EQ(State().DepthView, D3D11State.Main.DepthView);
    ASSERT_NE(State().DepthView, nullptr);
    const int target = Graphics_Image_CreateDrawableScreen(32, 16, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(target), 0);
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(target, nullptr);
    EXPECT_EQ(State().DepthView, D3D11_PieceTexture(graph->DrawPieces[0].TexturePiece)->DepthViews[0]);
    EXPECT_EQ(Fake11Desc(State().Targets[0]).Width, 32u) << "the graph is bound";
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(State().DepthView, D3D11State.Main.DepthView);
}

// The keys of the state-object caches hold only the modes that exist.
TEST_F(D3D11DrawPrepFakeTest, ModesOutsideTheirRangesAreRefused) {
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDepthFunc(0), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDepthFunc(9), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetFillMode(1), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetFillMode(4), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetTransformSwitch(3, 1), -1);
    EXPECT_EQ(State().DepthStencil.DepthFunc, uint32_t(D3D11_COMPARISON_LESS_EQUAL_));
    EXPECT_EQ(State().Rasterizer.FillMode, uint32_t(D3D11_FILL_SOLID_));
}

// The preparation's own setters raise the settings' changed flag on their
// way; it ends cleared, so a second draw of the same graph under the same
// settings prepares nothing again.
TEST_F(D3D11DrawPrepFakeTest, TheSameGraphDrawnTwiceUnderTheSameSettingsIsPreparedOnce) {
    const int graph = MakeFilledGraph(8, 8, 0xFF808080u);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    EXPECT_EQ(D3D11DrawSetting.Changed, 0);
    // Changed behind the front end's back: only a preparation would take it.
    GraphicsState.Draw.FillMode = int(D3D11_FILL_WIREFRAME_);
    ASSERT_EQ(Graphics_DrawImage_At(10, 0, graph, 1), 0);
    EXPECT_EQ(State().Rasterizer.FillMode, uint32_t(D3D11_FILL_SOLID_)) << "prepared a second time";
    GraphicsState.Draw.FillMode = int(D3D11_FILL_SOLID_);
}

}  // namespace
