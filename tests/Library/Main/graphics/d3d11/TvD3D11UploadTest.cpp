// Images that carry their own mip levels, uploaded on the Direct3D 11
// stand-in: every level of every face lands at its subresource (face x
// levels + level), block data as it is, plain levels converted but not made
// again by halving. New content sent into a graph waits for the quads
// already batched with its old content; a part sent into a mip-mapped graph
// reaches every level; a plain image sent into a block-compressed graph is
// refused and the graph kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "Library/Main/D3D11FakeGraphics.h"
#include "Library/Main/MipDdsFixture.h"
#include "Support/TestLog.h"

using namespace Tovix;

namespace {

class D3D11UploadFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }

    static D3D11_TEXTURE2D* TextureOf(int graph) {
        return D3D11_PieceTexture(Graphics_GetGraphEntry(graph, nullptr)->DrawPieces[0].TexturePiece)->Texture;
    }
    // Sends a width x height image of one colour (0xAARRGGBB) to (x, y) of the graph.
    static int SendFilled(int graph, int x, int y, int width, int height, uint32_t argb) {
        BASEIMAGE image = {};
        EXPECT_EQ(BaseImage_CreateArgb8(width, height, &image), 0);
        for (int row = 0; row < height; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + size_t(row) * image.Pitch);
            for (int column = 0; column < width; ++column) line[column] = argb;
        }
        const int32_t whole[4] = {0, 0, width, height};
        const int result = Graphics_Image_BlitBitmapOrBaseImageToGraphArea(nullptr, nullptr, nullptr, 0, &image,
                                                                           nullptr, whole, x, y, graph);
        BaseImage_Release(&image);
        return result;
    }
};

TEST_F(D3D11UploadFakeTest, BlockImagesSendEveryLevelOfEveryFaceToItsSubresource) {
    const struct {
        const char* FourCC;
        int Faces;
        uint32_t Format;
    } cases[] = {{"DXT1", 1, DXGI_FMT_BC1_UNORM}, {"DXT5", MipDds::CUBE_FACES, DXGI_FMT_BC3_UNORM}};
    for (const auto& c : cases) {
        const MipDds::LEVELLED_IMAGE image = MipDds::BlockImage(c.FourCC, c.Faces);
        const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0) << c.FourCC;
        D3D11_TEXTURE2D* texture = TextureOf(graph);
        ASSERT_EQ(Fake11Desc(texture).Format, c.Format) << c.FourCC;
        ASSERT_EQ(Fake11Desc(texture).MipLevels, 3u) << c.FourCC;
        ASSERT_EQ(Fake11Desc(texture).ArraySize, uint32_t(c.Faces)) << c.FourCC;
        for (int face = 0; face < c.Faces; ++face) {
            for (int level = 0; level < 3; ++level) {
                EXPECT_EQ(Fake11SubresourceBytes(texture, uint32_t(face * 3 + level)),
                          image.Levels[size_t(face)][size_t(level)])
                    << c.FourCC << " face " << face << " level " << level;
            }
        }
    }
}

TEST_F(D3D11UploadFakeTest, APlainImagesOwnLevelsAreUsedRatherThanHalvedAgainOnEachFace) {
    for (int faces : {1, MipDds::CUBE_FACES}) {
        const MipDds::LEVELLED_IMAGE image = MipDds::PlainImage(faces);
        const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0) << faces;
        D3D11_TEXTURE2D* texture = TextureOf(graph);
        ASSERT_EQ(Fake11Desc(texture).MipLevels, 4u);
        ASSERT_EQ(Fake11Desc(texture).Format, DXGI_FMT_R8G8B8A8_UNORM);
        for (int face = 0; face < faces; ++face) {
            for (int level = 0; level < 4; ++level) {
                const uint32_t subresource = uint32_t(face * 4 + level);
                const std::vector<uint8_t>& texels =
                    subresource == 0 ? Fake11Pixels(texture) : Fake11SubresourceBytes(texture, subresource);
                const int side = image.Side >> level;
                ASSERT_EQ(texels.size(), size_t(side * side * 4)) << "face " << face << " level " << level;
                const uint8_t grey = MipDds::PlainGrey(face, level);
                int wrong = 0;
                for (size_t i = 0; i < texels.size(); i += 4) {
                    wrong += texels[i] != grey || texels[i + 1] != grey || texels[i + 2] != grey || texels[i + 3] != 0xFF;
                }
                EXPECT_EQ(wrong, 0) << "face " << face << " level " << level;
            }
        }
    }
}

// An image's own levels are in the image's pixel format, which need not be
// the texture's: each level is converted as it goes up, so a blue-first
// image lands with its red where the texture keeps red.
TEST_F(D3D11UploadFakeTest, AnImagesOwnLevelsAreConvertedIntoTheTexturesFormat) {
    MipDds::LEVELLED_IMAGE image;
    const ImageWriter::DdsLayout layout = MipDds::MippedLayout(image.Side, 4, 1);
    image.Levels.resize(1);
    const auto red = [](int level) { return uint8_t(0xC0 - level * 0x10); };
    for (int level = 0; level < 4; ++level) {
        const int side = image.Side >> level;
        MipDds::Bytes bytes;
        for (int i = 0; i < side * side; ++i) bytes.insert(bytes.end(), {0x10, 0x20, red(level), 0xFF});  // B, G, R, A
        image.Levels[0].push_back(bytes);
    }
    image = MipDds::Finish(layout, image);
    const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
    ASSERT_GE(graph, 0);
    D3D11_TEXTURE2D* texture = TextureOf(graph);
    ASSERT_EQ(Fake11Desc(texture).Format, DXGI_FMT_R8G8B8A8_UNORM);
    ASSERT_EQ(Fake11Desc(texture).MipLevels, 4u);
    for (int level = 0; level < 4; ++level) {
        const std::vector<uint8_t>& texels =
            level == 0 ? Fake11Pixels(texture) : Fake11SubresourceBytes(texture, uint32_t(level));
        ASSERT_GE(texels.size(), 4u) << level;
        EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4),
                  (std::vector<uint8_t>{red(level), 0x20, 0x10, 0xFF}))
            << "level " << level;
    }
}
TEST_F(D3D11UploadFakeTest, QuadsBatchedBeforeAnUploadAreDrawnBeforeTheNewContentArrives) {
    const int graph = MakeFilledGraph(8, 8, 0xFFFF0000);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_DrawImage_At(10, 20, graph, 1), 0);
    Fake11.Calls.clear();
    BASEIMAGE image = {};
    ASSERT_EQ(BaseImage_CreateArgb8(8, 8, &image), 0);
    std::memset(image.Pixels, 0xFF, size_t(image.Pitch) * 8);
    ASSERT_EQ(Graphics_Image_BlitBitmapOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph),
              0);
    BaseImage_Release(&image);
    ASSERT_EQ(Graphics_Hw_FlushVertexBatch(0), 0);
    // The graph's content is the last thing sent (constant buffers are sent
    // before a draw): the quad must have been drawn before it.
    const auto last = [](const char* name) {
        const auto found = std::find_if(Fake11.Calls.rbegin(), Fake11.Calls.rend(),
                                        [name](const std::string& call) { return call.rfind(name, 0) == 0; });
        return found == Fake11.Calls.rend() ? -1 : int(Fake11.Calls.rend() - found);
    };
    ASSERT_GE(last("Draw"), 0);
    EXPECT_GT(last("UpdateSubresource"), last("Draw"));
}

TEST_F(D3D11UploadFakeTest, APartSentIntoAMipMappedGraphReachesEveryLevelOfTheAreaItCovers) {
    // Odd sizes and a single texel: each level's area is the part's edges
    // shifted down by the level, at least one texel wide.
    const struct {
        int X, Y, Side;
        int Boxes[4][4];  // per level: left, top, right, bottom
    } cases[] = {
        {1, 1, 3, {{1, 1, 4, 4}, {0, 0, 2, 2}, {0, 0, 1, 1}, {0, 0, 1, 1}}},
        {5, 5, 1, {{5, 5, 6, 6}, {2, 2, 3, 3}, {1, 1, 2, 2}, {0, 0, 1, 1}}},
    };
    const uint8_t sent[4] = {0x10, 0x20, 0x30, 0xFF};  // 0xFF102030 as the texture holds it
    for (const auto& c : cases) {
        const MipDds::LEVELLED_IMAGE image = MipDds::PlainImage(1);
        const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0);
        ASSERT_EQ(SendFilled(graph, c.X, c.Y, c.Side, c.Side, 0xFF102030), 0);
        D3D11_TEXTURE2D* texture = TextureOf(graph);
        for (int level = 0; level < 4; ++level) {
            const std::vector<uint8_t>& texels =
                level == 0 ? Fake11Pixels(texture) : Fake11SubresourceBytes(texture, uint32_t(level));
            const int side = image.Side >> level;
            ASSERT_EQ(texels.size(), size_t(side * side * 4)) << "level " << level;
            const int* box = c.Boxes[level];
            const uint8_t grey = MipDds::PlainGrey(0, level);
            const uint8_t kept[4] = {grey, grey, grey, 0xFF};
            int wrong = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const bool inside = x >= box[0] && x < box[2] && y >= box[1] && y < box[3];
                    wrong += std::memcmp(&texels[size_t(y * side + x) * 4], inside ? sent : kept, 4) != 0;
                }
            }
            EXPECT_EQ(wrong, 0) << "part at " << c.X << " level " << level;
        }
        Graphics_DeleteGraphHandle(graph);
    }
}

TEST_F(D3D11UploadFakeTest, APlainImageSentIntoABlockCompressedGraphIsRefusedAndTheGraphKept) {
    const MipDds::LEVELLED_IMAGE image = MipDds::BlockImage("DXT1", 1);
    const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
    ASSERT_GE(graph, 0);
    D3D11_TEXTURE2D* texture = TextureOf(graph);
    ASSERT_EQ(Fake11Desc(texture).Format, DXGI_FMT_BC1_UNORM);
    for (const int side : {image.Side, 4}) {
        TestLog log("D3D11PlainIntoBlocks");
        EXPECT_EQ(SendFilled(graph, 0, 0, side, side, 0xFF102030), 0) << side;
        EXPECT_EQ(log.Count("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"), 1u)
            << side << log.Text();
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(Fake11SubresourceBytes(texture, uint32_t(level)), image.Levels[0][size_t(level)]) << side;
    }
}

}  // namespace
