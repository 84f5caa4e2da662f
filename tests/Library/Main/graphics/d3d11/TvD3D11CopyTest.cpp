// Copies from the Direct3D 11 screen into drawable graphs on the stand-in.
// The screen is R8G8B8A8 while a drawable graph without alpha is B8G8R8X8:
// the device's region copy refuses two formats without a word (a player's
// screenshots came out black), so such a copy is drawn instead. Also the
// read-back of one level or slice, a single pixel's read, and block data
// that cannot go up in part.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "Support/TestLog.h"
#include "TvGraphicsDrawInternal.h"

namespace {

class D3D11ScreenCopyFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }

    // The texture of a graph's first piece.
    static Tovix::D3D11_TEXTURE2D* PieceTexture(int graph) {
        return Tovix::D3D11_PieceTexture(Tovix::Graphics_ResolveGraph(graph)->DrawPieces[0].TexturePiece)->Texture;
    }
    static int RegionCopies() { return Fake11CallCount("CopySubresourceRegion 0 0"); }
};

TEST_F(D3D11ScreenCopyFakeTest, ScreenCopiesAreDrawnBetweenFormatsAndCopiedWithinOne) {
    const struct {
        int Alpha;
        bool Drawn;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Alpha);
        const int graph = Tovix::Graphics_Image_CreateDrawableScreen(160, 120, c.Alpha);
        ASSERT_GE(graph, 0);
        const bool sameFormat = Fake11Desc(PieceTexture(graph)).Format == Fake11Desc(Tovix::D3D11State.Main.SubTexture).Format;
        EXPECT_EQ(sameFormat, !c.Drawn) << "the drawable formats the table chose";
        const int copies = RegionCopies();
        Fake11.Draws.clear();
        ASSERT_EQ(Tovix::Graphics_CopyDrawScreenRectToGraph(0, 0, 160, 120, graph), 0);
        EXPECT_EQ(Fake11.Draws.size(), c.Drawn ? 1u : 0u);
        EXPECT_EQ(RegionCopies(), copies + (c.Drawn ? 0 : 1));
        Tovix::Graphics_DeleteGraphHandle(graph);
    }
}

// Reading back one mip level or one array slice copies that region into a
// single-level texture; only a multisampled texture is resolved (a resolve
// of a single-sample texture is refused by the device).
TEST_F(D3D11ScreenCopyFakeTest, ALevelOrSliceIsReadThroughARegionCopyAndOnlySamplesAreResolved) {
    using namespace Tovix;
    const struct {
        uint32_t Mips, Slices, Samples;
        int Slice, Mip;
        const char* Copy;  // the copy into the single-level texture, if any
    } cases[] = {
        {3, 1, 1, 0, 1, "CopySubresourceRegion 0 1"},
        {1, 4, 1, 2, 0, "CopySubresourceRegion 0 2"},
        {2, 3, 1, 1, 1, "CopySubresourceRegion 0 3"},
        {1, 1, 4, 0, 0, "ResolveSubresource"},
        {1, 1, 1, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Copy != nullptr ? c.Copy : "plain");
        const D3D11_TEX2D_DESC desc = {16, 8, c.Mips, c.Slices, DXGI_FMT_R8G8B8A8_UNORM, c.Samples, 0,
                                       D3D11_USAGE_DEFAULT_, D3D11_BIND_SHADER_RESOURCE_, 0, 0};
        D3D11_TEXTURE2D* texture = nullptr;
        ASSERT_EQ(D3D11Api_DevCreateTexture2D(&desc, nullptr, &texture), 0);
        Fake11.Calls.clear();
        BASEIMAGE image = {};
        ASSERT_EQ(Graphics_D3D11_MapTextureForRead(texture, c.Slice, c.Mip, nullptr, &image), 0);
        EXPECT_EQ(image.Width, 16 >> c.Mip);
        EXPECT_EQ(image.Height, 8 >> c.Mip);
        EXPECT_EQ(Fake11CallCount("ResolveSubresource"), c.Samples > 1 ? 1 : 0);
        if (c.Copy != nullptr) {
            EXPECT_EQ(Fake11CallCount(c.Copy), 1);
        }
        Graphics_D3D11_UnlockDrawScreen_PF();
        D3D11Api_ReleaseTexture2D(texture);
    }
}

// Only a tile with a multisampled texture has anything to resolve into the
// texture shaders read (the device refuses a single-sample resolve).
TEST_F(D3D11ScreenCopyFakeTest, OnlyAMultisampledTileIsResolved) {
    using namespace Tovix;
    for (const uint32_t samples : {4u, 1u}) {
        D3D11_GRAPH_TEXTURE tile = {};
        D3D11_TEX2D_DESC desc = {16, 8, 1, 1, DXGI_FMT_R8G8B8A8_UNORM, 1, 0, D3D11_USAGE_DEFAULT_,
                                 D3D11_BIND_SHADER_RESOURCE_, 0, 0};
        ASSERT_EQ(D3D11Api_DevCreateTexture2D(&desc, nullptr, &tile.Texture), 0);
        desc.SampleCount = samples;
        if (samples > 1) { ASSERT_EQ(D3D11Api_DevCreateTexture2D(&desc, nullptr, &tile.MultiSampleTexture), 0); }
        Fake11.Calls.clear();
        EXPECT_EQ(Graphics_D3D11_Texture_ResolveMultisample(&tile, 0, DXGI_FMT_R8G8B8A8_UNORM), 0);
        EXPECT_EQ(Fake11CallCount("ResolveSubresource"), samples > 1 ? 1 : 0) << samples;
        D3D11Api_ReleaseTexture2D(tile.MultiSampleTexture);
        D3D11Api_ReleaseTexture2D(tile.Texture);
    }
}

// A white pixel reads as 0xFFFFFFFF, the same bits as the failure's -1: the
// result keeps the form callers know (alpha always full).
TEST_F(D3D11ScreenCopyFakeTest, AWhitePixelReadsAsAllBitsSetAsAFailureDoes) {
    using namespace Tovix;
    std::vector<uint8_t>& pixels = Fake11Pixels(D3D11State.Main.SubTexture);
    std::fill(pixels.begin(), pixels.end(), uint8_t(0xFF));
    const size_t grey = (size_t(2) * 160 + 5) * 4;  // (5, 2): red 0x40, green 0x80, blue 0xC0, alpha 0
    pixels[grey] = 0x40, pixels[grey + 1] = 0x80, pixels[grey + 2] = 0xC0, pixels[grey + 3] = 0;
    EXPECT_EQ(Graphics_D3D11_ReadPixel_PF(3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Graphics_D3D11_ReadPixel_PF(5, 2), 0xFF4080C0u);
}

// A pixel read while a graph is the draw target comes from that graph, not
// from the screen, and the lock it takes is ended again.
TEST_F(D3D11ScreenCopyFakeTest, APixelIsReadFromTheGraphBeingDrawnInto) {
    using namespace Tovix;
    std::vector<uint8_t>& screen = Fake11Pixels(D3D11State.Main.SubTexture);
    std::fill(screen.begin(), screen.end(), uint8_t(0xFF));
    const int graph = MakeFilledGraph(8, 8, 0xFF123456u);
    ASSERT_GE(graph, 0);
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    const int screenTarget = draw.RenderTargets[0];
    draw.RenderTargets[0] = graph;
    EXPECT_EQ(Graphics_D3D11_ReadPixel_PF(3, 4), 0xFF123456u);
    EXPECT_EQ(GraphicsState.Screen.ScreenLocked, 0);
    EXPECT_EQ(Graphics_D3D11_ReadPixel_PF(8, 0), 0xFFFFFFFFu) << "outside the graph is a failure";
    draw.RenderTargets[0] = screenTarget;
    EXPECT_EQ(Graphics_D3D11_ReadPixel_PF(3, 4), 0xFFFFFFFFu) << "the screen again";
    Graphics_DeleteGraphHandle(graph);
}

// Block-compressed data goes up only as a whole tile from (0, 0): any other
// rectangle is logged and skipped with 0, and the texture keeps its texels.
TEST_F(D3D11ScreenCopyFakeTest, APartialBlockCompressedUploadIsLoggedAndLeftOut) {
    using namespace Tovix;
    const int graph = MakeFilledGraph(16, 16, 0xFF102030u);
    ASSERT_GE(graph, 0);
    const std::vector<uint8_t> before = Fake11Pixels(PieceTexture(graph));
    std::vector<uint8_t> blocks(size_t(16) * 16 * 4, 0xAB);  // room for the stand-in's texel-sized rows
    BASEIMAGE image = {};
    image.Format.Kind = 1;  // DXT1: 4 bits a texel
    image.Format.ColorBits = 4;
    image.Width = image.Height = 16;
    image.Pixels = blocks.data();
    TestLog log("D3D11PartialBlocks");
    const int32_t part[4] = {0, 0, 8, 8};
    EXPECT_EQ(Graphics_D3D11_BltImageToTexture_PF(part, 4, 4, graph, &image, nullptr, 0, 0, 0, nullptr), 0);
    EXPECT_NE(log.Text().find("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"),
              std::string::npos);
    EXPECT_EQ(Fake11Pixels(PieceTexture(graph)), before);
    const int updates = Fake11CallCount("UpdateSubresource 0");
    const int32_t whole[4] = {0, 0, 16, 16};
    EXPECT_EQ(Graphics_D3D11_BltImageToTexture_PF(whole, 0, 0, graph, &image, nullptr, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(Fake11CallCount("UpdateSubresource 0"), updates + 1) << "the whole tile goes up as it is";
    Graphics_DeleteGraphHandle(graph);
}

}  // namespace
