// Compressed (DXT) images on the recording device, through the front end: a
// device that offers the image's DXT format gets its blocks as they are,
// every level of them; a device that does not gets the decoded image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "TvBaseImage.h"

using namespace Tovix;

namespace {

// An 8 x 8 DXT1 image of four levels (8, 4, 2 and 1 texels wide): 2 x 2
// blocks, then one block a level; each block's bytes tell it apart.
constexpr int DXT_EDGE = 8, DXT_LEVELS = 4, DXT1_BLOCK = 8;
constexpr size_t LEVEL_BYTES[DXT_LEVELS] = {4 * DXT1_BLOCK, DXT1_BLOCK, DXT1_BLOCK, DXT1_BLOCK};

std::vector<uint8_t> DxtBlocks() {
    std::vector<uint8_t> blocks(LEVEL_BYTES[0] + LEVEL_BYTES[1] + LEVEL_BYTES[2] + LEVEL_BYTES[3]);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i * 7 + 3);
    return blocks;
}

BASEIMAGE DxtImage(std::vector<uint8_t>& blocks) {
    BASEIMAGE image{};
    image.Format.Kind = 1;
    image.Format.ColorBits = 4;
    image.Width = image.Height = DXT_EDGE;
    image.MipLevels = DXT_LEVELS;
    image.Pixels = blocks.data();
    return image;
}

class D3D9DxtUpload : public D3D9UploadFrontEnd {
protected:
    void Start(bool dxt) {
        if (dxt) fake_.TextureFormats.insert(D9FMT_DXT1);
        StartUploads();
    }
};

// The blocks used to be decoded and then refused by the DXT texture, which
// stayed blank: every level now holds the image's own blocks.
TEST_F(D3D9DxtUpload, ADeviceWithTheFormatTakesEveryLevelsBlocksAsTheyAre) {
    Start(true);
    std::vector<uint8_t> blocks = DxtBlocks();
    BASEIMAGE image = DxtImage(blocks);
    TestLog log("d3d9-dxt-upload");
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    ASSERT_GE(graph, 0);
    D3D9FakeObject* texture = TextureOf(graph);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->Format, D9FMT_DXT1);
    ASSERT_EQ(texture->Levels.size(), size_t(DXT_LEVELS - 1));
    size_t offset = 0;
    for (int level = 0; level < DXT_LEVELS; ++level) {
        const D3D9FakeObject* surface = level == 0 ? texture->Level0 : texture->Levels[size_t(level - 1)];
        ASSERT_EQ(surface->Pixels.size(), LEVEL_BYTES[level]) << level;
        EXPECT_EQ(std::memcmp(surface->Pixels.data(), blocks.data() + offset, LEVEL_BYTES[level]), 0) << level;
        offset += LEVEL_BYTES[level];
    }
    EXPECT_EQ(log.Text().find("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"),
              std::string::npos);
    Graphics_DeleteGraphHandle(graph);
}

// Without the format the graph's texture is a colour one, and the image
// arrives decoded.
TEST_F(D3D9DxtUpload, ADeviceWithoutTheFormatGetsTheDecodedImage) {
    Start(false);
    std::vector<uint8_t> blocks = DxtBlocks();
    BASEIMAGE image = DxtImage(blocks);
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    ASSERT_GE(graph, 0);
    D3D9FakeObject* texture = TextureOf(graph);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->Format, D9FMT_DXT1);
    size_t written = 0;
    for (uint8_t byte : texture->Level0->Pixels) written += byte != 0 ? 1 : 0;
    EXPECT_GT(written, 0u) << "the decoded texels";
    Graphics_DeleteGraphHandle(graph);
}

}  // namespace
