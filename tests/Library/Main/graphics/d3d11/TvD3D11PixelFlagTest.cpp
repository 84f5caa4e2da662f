// Pixel flag 15 of the Direct3D 11 standard 3D path on the recording
// stand-in: set for the draw the 3D shaders are chosen for, kept across a
// re-send of the draw settings.
#include <gtest/gtest.h>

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

}  // namespace
