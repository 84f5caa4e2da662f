// The blend graph on the Direct3D 11 stand-in: two-texture vertices with
// the blend coordinates of either position mode, the mix mode's shader and
// constants, the wipe that shows nothing, and clearing it again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvShaderArchive.h"

using namespace Tovix;

namespace {

struct BlendGraphVertex {
    float X, Y, Z, Rhw;
    uint32_t Colour, Unused;
    float BlendU, BlendV, U, V;
};
static_assert(sizeof(BlendGraphVertex) == 40);

BlendGraphVertex BlendGraphVertexAt(const FAKE11_DRAW& draw, int index) {
    BlendGraphVertex v;
    std::memcpy(&v, draw.Vertices.data() + size_t(index) * sizeof v, sizeof v);
    return v;
}

const float* BlendGraphFactor() { return D3D11Shaders.Common[D3D11_CB_PIXEL]->Data; }

class D3D11BlendGraphFakeTest : public D3D11FakeGraphicsTest {
protected:
    int graph = -1, blend = -1;
    void SetUp() override {
        StartD3D11(320, 240);
        graph = MakeFilledGraph(32, 16, 0xFF808080u);
        blend = MakeFilledGraph(64, 64, 0x80FFFFFFu);
        ASSERT_NE(graph, -1);
        ASSERT_NE(blend, -1);
    }
    int PixelShaderEntry() const {
        for (int i = 0; i < SHADER_D3D11_BASE_COUNT; ++i)
            if (D3D11Shaders.Pixel[i] != nullptr && D3D11Shaders.Pixel[i] == D3D11DeviceState.PixelShader) return i;
        return -1;
    }
};

TEST_F(D3D11BlendGraphFakeTest, ARatioMixDrawsTwoTextureVerticesWithTheBlendGraphOnTheGraph) {
    ASSERT_EQ(Graphics_SelectBlendGraphWithParams(blend, 0, 128), 0);
    GraphicsState.Draw.BlendGraphX = 4;
    GraphicsState.Draw.BlendGraphY = 8;
    const auto draws = DrawsOf([&] { return Graphics_DrawImage_At(10, 20, graph, 1); });
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].Stride, 40u);
    ASSERT_EQ(draws[0].Vertices.size(), 6u * 40u);
    // Graph mode: the blend graph lies on the graph at its offset, in its
    // own 64-texel texture; the draw position does not move it.
    const BlendGraphVertex topLeft = BlendGraphVertexAt(draws[0], 0), bottomRight = BlendGraphVertexAt(draws[0], 3);
    EXPECT_EQ(topLeft.X, 10.0f);
    EXPECT_EQ(bottomRight.Y, 36.0f);
    EXPECT_FLOAT_EQ(topLeft.BlendU, 4.0f / 64.0f);
    EXPECT_FLOAT_EQ(topLeft.BlendV, 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(bottomRight.BlendU, 36.0f / 64.0f);
    EXPECT_FLOAT_EQ(bottomRight.BlendV, 24.0f / 64.0f);
    EXPECT_EQ(topLeft.Unused, 0u);
    EXPECT_FLOAT_EQ(BlendGraphFactor()[3], 128.0f / 255.0f);
    const int entry = PixelShaderEntry();
    ASSERT_GE(entry, 0);
    bool ratio = false;
    for (int group = 0; group < 7 && !ratio; ++group)
        for (int bits = 0; bits < 8; ++bits)
            ratio = ratio || entry == ShaderD3D11_TexturedEntry(SHADER_TEXTURED_RATIO, group, bits >> 2 & 1,
                                                                 bits >> 1 & 1, bits & 1);
    EXPECT_TRUE(ratio) << entry;
    // Screen mode: the blend graph stays on the screen at its offset.
    GraphicsState.Draw.BlendGraphPositionMode = 1;
    const auto screen = DrawsOf([&] { return Graphics_DrawImage_At(10, 20, graph, 1); });
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_FLOAT_EQ(BlendGraphVertexAt(screen[0], 0).BlendU, 6.0f / 64.0f);
    EXPECT_FLOAT_EQ(BlendGraphVertexAt(screen[0], 0).BlendV, 12.0f / 64.0f);
    GraphicsState.Draw.BlendGraphPositionMode = 0;
}

// With a blend graph a four-corner draw lands on whole pixels: its corners
// are the points truncated, the blend graph stays on the graph, and a
// rectangle draws as the stretched draw does.
TEST_F(D3D11BlendGraphFakeTest, AFourCornerDrawWithABlendGraphTakesWholePixels) {
    ASSERT_EQ(Graphics_SelectBlendGraphWithParams(blend, 0, 128), 0);
    // Clockwise from the top-left: (10.7, 20.2), (60.9, 22.5), (58.1, 50.8),
    // (12.3, 48.6).
    const auto draws = DrawsOf(
        [&] { return Graphics_DrawImage_Quad(10.7f, 20.2f, 60.9f, 22.5f, 58.1f, 50.8f, 12.3f, 48.6f, graph, 1); });
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].Vertices.size(), 6u * 40u);
    const float expected[4][4] = {{10, 20, 0, 0}, {60, 22, 32, 0}, {12, 48, 0, 16}, {58, 50, 32, 16}};
    for (int k = 0; k < 4; ++k) {
        const BlendGraphVertex v = BlendGraphVertexAt(draws[0], k);
        EXPECT_EQ(v.X, expected[k][0]) << "corner " << k;
        EXPECT_EQ(v.Y, expected[k][1]) << "corner " << k;
        EXPECT_FLOAT_EQ(v.BlendU, expected[k][2] / 64.0f) << "corner " << k;
        EXPECT_FLOAT_EQ(v.BlendV, expected[k][3] / 64.0f) << "corner " << k;
    }
    EXPECT_EQ(BlendGraphVertexAt(draws[0], 4).X, 12.0f) << "then bottom-left and top-right again";
    EXPECT_EQ(BlendGraphVertexAt(draws[0], 5).X, 60.0f);
    // Points on a rectangle: the stretched draw's vertices.
    const auto quad = DrawsOf([&] { return Graphics_DrawImage_Quad(5.5f, 6.0f, 70.0f, 6.0f, 70.0f, 40.0f, 5.0f, 40.0f, graph, 1); });
    const auto stretched = DrawsOf([&] { return Graphics_DrawImage_Stretch(5, 6, 70, 40, graph, 1); });
    ASSERT_EQ(quad.size(), 1u);
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_EQ(quad[0].Vertices, stretched[0].Vertices);
}

TEST_F(D3D11BlendGraphFakeTest, AWipeTestsOrRampsByItsRangeAndAtTheEndShowsNothing) {
    // A hard edge: no blending, the blend alpha tested against the border.
    ASSERT_EQ(Graphics_SelectBlendGraph(blend, 100, 1), 0);
    ASSERT_EQ(DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 0); }).size(), 1u);
    EXPECT_EQ(D3D11DeviceState.AlphaTestFunc, int(D3D11_COMPARISON_GREATER_EQUAL_));
    EXPECT_EQ(D3D11DeviceState.AlphaTestRef, 100);
    EXPECT_EQ(D3D11DeviceState.BlendParams[0], 0) << "blending off";
    // A soft edge of range 32 at 128: t = 1280 - 642 = 638, below the knee.
    ASSERT_EQ(Graphics_SelectBlendGraph(blend, 128, 32), 0);
    ASSERT_EQ(DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 0); }).size(), 1u);
    EXPECT_EQ(D3D11DeviceState.AlphaTestInUse, 0);
    EXPECT_FLOAT_EQ(BlendGraphFactor()[2], 4.0f);
    EXPECT_FLOAT_EQ(BlendGraphFactor()[3], float(255 - 638 * 255 / 1024) / -255.0f);
    // Range 200 at 10: t = 512 - 20 = 492, above the knee of 256.
    ASSERT_EQ(Graphics_SelectBlendGraph(blend, 10, 200), 0);
    ASSERT_EQ(DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 0); }).size(), 1u);
    EXPECT_FLOAT_EQ(BlendGraphFactor()[2], 1.0f);
    EXPECT_FLOAT_EQ(BlendGraphFactor()[3], float((492 - 256) * 255 / 256) / 255.0f);
    // Fully wiped: what the batch collected is dropped.
    ASSERT_EQ(Graphics_SelectBlendGraph(blend, 255, 64), 0);
    EXPECT_TRUE(DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 0); }).empty());
}

TEST_F(D3D11BlendGraphFakeTest, ClearingTheBlendGraphAndUnknownMixModes) {
    // A mix mode outside the three known ones has no shader: it draws with
    // none, not as another mix.
    ASSERT_EQ(Graphics_D3D11_SetBlendGraph(Graphics_GetGraphEntry(blend, nullptr), 9, nullptr), 0);
    EXPECT_EQ(D3D11DrawSetting.BlendMixMode, 9);
    ASSERT_EQ(DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 0); })[0].Stride, 40u);
    EXPECT_EQ(D3D11DeviceState.PixelShader, nullptr);
    EXPECT_EQ(Fake11.PixelShader, nullptr);
    EXPECT_EQ(D3D11DeviceState.AlphaTestInUse, 0);
    // A known mix takes its shader again.
    ASSERT_EQ(Graphics_SelectBlendGraphWithParams(blend, 0, 128), 0);
    ASSERT_EQ(DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 0); }).size(), 1u);
    EXPECT_NE(Fake11.PixelShader, nullptr);
    ASSERT_EQ(Graphics_SelectBlendGraphWithParams(-1, 0, 0), 0);
    EXPECT_EQ(D3D11DrawSetting.BlendTexture, nullptr);
    EXPECT_EQ(GraphicsState.Draw.BlendGraph, -1);
    const auto plain = DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 0); });
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].Stride, sizeof(VERTEX_2D));
}

// A rule image is opaque grey: its grey is the blend value, which the
// blend-graph shaders read as the texture's alpha. An ordinary graph of the
// same pixels keeps its own alpha.
TEST_F(D3D11BlendGraphFakeTest, ABlendImageUploadsItsGreyAsItsAlpha) {
    const uint8_t greys[4] = {0, 64, 128, 255};
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateArgb8(4, 1, &image), 0);
    auto* row = static_cast<uint32_t*>(image.Pixels);
    for (int x = 0; x < 4; ++x) row[x] = 0xFF000000u | greys[x] * 0x010101u;
    int graphs[2] = {};
    for (int blendImage = 0; blendImage < 2; ++blendImage) {
        GraphicsState.Screen.CreateBlendImage = blendImage;
        graphs[blendImage] = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
        ASSERT_GE(graphs[blendImage], 0);
    }
    GraphicsState.Screen.CreateBlendImage = 0;
    BaseImage_Release(&image);
    for (int blendImage = 0; blendImage < 2; ++blendImage) {
        const GRAPH_HANDLE* record = Graphics_GetGraphEntry(graphs[blendImage], nullptr);
        D3D11_TEXTURE2D* texture = D3D11_PieceTexture(record->DrawPieces[0].TexturePiece)->Texture;
        const std::vector<uint8_t>& texels = Fake11Pixels(texture);
        ASSERT_GE(texels.size(), 16u);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(texels[size_t(x) * 4 + 3], blendImage ? greys[x] : 255) << "blend image " << blendImage << ", x " << x;
            EXPECT_EQ(texels[size_t(x) * 4 + 1], greys[x]) << "the colour stays";
        }
    }
}

}  // namespace
