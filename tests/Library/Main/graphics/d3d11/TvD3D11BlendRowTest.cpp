// The Direct3D 11 blend rows on the recording stand-in: which alpha test a
// textured draw gets under each blend, where the blend itself reads no alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvBaseImage.h"
#include "TvD3D11Pipeline.h"
#include "TvGraphics.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

class D3D11BlendRowFakeTest : public D3D11FakeGraphicsTest {
protected:
    // Opaque colours with a block of the transparent colour.
    static int MakeKeyedGraph() {
        BASEIMAGE image = {};
        EXPECT_EQ(BaseImage_CreateXrgb8(8, 8, &image), 0);
        for (int y = 0; y < 8; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + size_t(y) * image.Pitch);
            for (int x = 0; x < 8; ++x) row[x] = x < 4 ? GraphicsState.Screen.TransparentColor : 0xFF808080u;
        }
        const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
        BaseImage_Release(&image);
        return graph;
    }
    static float AlphaReference() {
        constexpr int ALPHA_REF_FLOAT = 5;
        return D3D11Shaders.Common[D3D11_CB_PIXEL]->Data[ALPHA_REF_FLOAT];
    }
};

// Multiply weighs the target by the texel's colour and reads no alpha, so a
// see-through texel (keyed, or of alpha 0) must be cut out, or its black
// would darken what the software renderer leaves alone. Drawn without
// transparency, the whole graph multiplies, as in software.
TEST_F(D3D11BlendRowFakeTest, MultiplyCutsOutSeeThroughTexels) {
    StartD3D11(64, 64);
    const int alpha = MakeFilledGraph(8, 8, 0x00000000u), keyed = MakeKeyedGraph();
    ASSERT_NE(alpha, -1);
    ASSERT_NE(keyed, -1);
    const struct {
        int Graph, Transparency, Blend;
        bool Cut;
    } cases[] = {
        {alpha, 1, MEMIMG_BLEND_MUL, true},   {keyed, 1, MEMIMG_BLEND_MUL, true},
        {alpha, 0, MEMIMG_BLEND_MUL, false},  {keyed, 0, MEMIMG_BLEND_MUL, false},
        {alpha, 1, MEMIMG_BLEND_ALPHA, true},
    };
    for (const auto& c : cases) {
        Graphics_SetBlendMode(c.Blend, 255);
        DrawsOf([&] { return Graphics_DrawImage_At(0, 0, c.Graph, c.Transparency); });
        const D3D11_DEVICE_STATE& s = D3D11DeviceState;
        EXPECT_EQ(s.AlphaTestInUse, c.Cut ? 1 : 0) << "blend " << c.Blend << ", transparency " << c.Transparency;
        EXPECT_EQ(s.AlphaTestRef, c.Cut ? 0 : -1) << "blend " << c.Blend << ", transparency " << c.Transparency;
        EXPECT_EQ(AlphaReference(), c.Cut ? 0.0f : -1.0f / 255.0f) << "blend " << c.Blend;
    }
}

}  // namespace
