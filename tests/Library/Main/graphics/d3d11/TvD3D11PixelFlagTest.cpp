// Pixel flags of the Direct3D 11 back end on the recording stand-in: flag
// 15 of the standard 3D path, set for the draw the 3D shaders are chosen
// for, kept across a re-send of the draw settings; the front end's
// vertex-colour and keep-destination-alpha settings taken up by the 2D
// draw preparation.
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvD3D11Pipeline.h"
#include "TvGraphics.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

class D3D11PixelFlagFakeTest : public D3D11FakeGraphicsTest {
protected:
    static float Flag15() { return D3D11Shaders.Common[D3D11_CB_PIXEL]->Data[15]; }
};

// 1 only for a plain copy: neither blend flag of the last prepared draw and
// no depth test.
TEST_F(D3D11PixelFlagFakeTest, TheThreeDPathSetsFlag15ForPlainCopiesOnly) {
    StartD3D11(64, 64);
    Graphics_SetLightingEnable(0);
    const struct {
        int ByAlpha, CutOut, Depth;
        float Expected;
    } cases[] = {{0, 0, 0, 1.0f}, {1, 0, 0, 0.0f}, {0, 1, 0, 0.0f}, {0, 0, 1, 0.0f}, {0, 0, 0, 1.0f}};
    for (const auto& c : cases) {
        D3D11DrawSetting.BlendByTextureAlpha = c.ByAlpha;
        D3D11DrawSetting.AlphaTestTransparency = c.CutOut;
        ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(c.Depth), 0);
        D3D11DrawSetting.Changed = 0;
        ASSERT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
        EXPECT_EQ(Flag15(), c.Expected) << c.ByAlpha << c.CutOut << c.Depth;
        EXPECT_EQ(D3D11DrawSetting.PixelFlag15, c.Expected == 1.0f ? 1 : 0);
        // The 3D shaders replace the 2D one: the next 2D draw prepares again.
        EXPECT_EQ(D3D11DrawSetting.Changed, 1);
    }
    // Constants lost with a device come back from the cached flag.
    D3D11Shaders.Common[D3D11_CB_PIXEL]->Data[15] = 0.0f;
    ASSERT_EQ(Graphics_D3D11_DrawSetting_ResetAll(), 0);
    EXPECT_EQ(Flag15(), 1.0f);
}

// The front end's vertex-colour setting becomes pixel floats 12-14 and
// picks the other half of the textured shaders; its keep-destination-alpha
// setting keeps the target's alpha in the blend state. Both come back after
// the draw settings are sent again, and go when the front end clears them.
TEST_F(D3D11PixelFlagFakeTest, TheTwoDPreparationTakesUpTheVertexColourAndKeptAlphaSettings) {
    StartD3D11(64, 64);
    const int graph = MakeFilledGraph(8, 8, 0xFF808080u);
    ASSERT_GE(graph, 0);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 255);
    const auto draw = [graph] {
        ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
        ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    };
    const float* pixel = D3D11Shaders.Common[D3D11_CB_PIXEL]->Data;
    draw();
    D3D11_PIXEL_SHADER* const plain = D3D11DeviceState.PixelShader;
    EXPECT_EQ(pixel[12], 0.0f);
    EXPECT_EQ(D3D11DeviceState.BlendParams[8], 0);

    GraphicsState.Draw.VertexColorRequest = 1;
    GraphicsState.Draw.KeepDestAlpha = 1;
    GraphicsState.StateChanged = 1;  // as the front end's setters flag a change
    draw();
    for (int i = 12; i <= 14; ++i) EXPECT_EQ(pixel[i], 1.0f) << i;
    EXPECT_NE(D3D11DeviceState.PixelShader, plain) << "the vertex-colour half of the table";
    EXPECT_EQ(D3D11DeviceState.BlendParams[8], 1);
    EXPECT_EQ(Fake11.LastBlend.Targets[0].SrcBlendAlpha, uint32_t(D3D11_BLEND_ZERO_));
    EXPECT_EQ(Fake11.LastBlend.Targets[0].DestBlendAlpha, uint32_t(D3D11_BLEND_ONE_));

    std::memset(D3D11Shaders.Common[D3D11_CB_PIXEL]->Data + 12, 0, 3 * sizeof(float));
    ASSERT_EQ(Graphics_D3D11_DrawSetting_ResetAll(), 0);
    EXPECT_EQ(pixel[13], 1.0f) << "sent again from the cached flag";

    GraphicsState.Draw.VertexColorRequest = 0;
    GraphicsState.Draw.KeepDestAlpha = 0;
    GraphicsState.StateChanged = 1;
    draw();
    EXPECT_EQ(pixel[12], 0.0f);
    EXPECT_EQ(D3D11DeviceState.PixelShader, plain);
    EXPECT_EQ(D3D11DeviceState.BlendParams[8], 0);
}

// The model's alpha-multiply switch (pixel float 4) is set for every model:
// each call draws what waits first, even when the value stays, so nothing
// waiting is drawn under the next model's value.
TEST_F(D3D11PixelFlagFakeTest, TheAlphaMultiplySwitchDrawsWhatWaitsBeforeEveryWrite) {
    StartD3D11(64, 64);
    const int graph = MakeFilledGraph(8, 8, 0xFF808080u);
    ASSERT_GE(graph, 0);
    const float* pixel = D3D11Shaders.Common[D3D11_CB_PIXEL]->Data;
    for (int flag : {1, 1, 0}) {
        ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
        ASSERT_GT(D3D11DeviceState.Batch.Count, 0);
        const int draws = Fake11.DrawCount;
        ASSERT_EQ(Graphics_D3D11_StateCache_SetAlphaMultiplyFlag(flag), 0);
        EXPECT_EQ(Fake11.DrawCount, draws + 1) << flag;
        EXPECT_EQ(pixel[4], float(flag));
    }
}

}  // namespace
