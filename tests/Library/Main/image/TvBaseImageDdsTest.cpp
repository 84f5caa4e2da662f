/*
 * Builds DDS files in memory from a DdsLayout, loads them with BaseImage_LoadDds and checks the
 * format, sizes and decoded pixels. Compressed images arrive as blocks with pitch 0, so
 * BaseImage_DecodeToPlain has to run before DdsPixel can read them. Further tests cover mip
 * levels, cube faces, refused headers and damaged copies. The last one goes the other way, saving
 * images with BaseImage_SaveDds and reading the files back.
 */
#include <gtest/gtest.h>

#include <string>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"

using namespace Tovix;
using namespace BaseImageTest;
using ImageWriter::DdsLayout;
using ImageWriter::FourCC;

namespace {

// Sets up a file whose format is given by a four-character code, which is what pixel format flag
// 0x4 announces. The data is taken as it is, so the caller must supply the blocks of each level
// and face.
DdsLayout DdsTestBlocks(const char* fourCC, uint32_t width, uint32_t height, const Bytes& data) {
    DdsLayout layout;
    layout.pfFlags = 0x4;
    layout.fourCC = FourCC(fourCC);
    layout.width = width, layout.height = height;
    layout.data = data;
    return layout;
}

uint32_t DdsPixel(const LoadedImage& image, int x, int y) {
    uint32_t v;
    // Assumes 32-bit pixels, which holds only once the image has been decoded to plain form.
    std::memcpy(&v, image.Row(y) + 4 * x, 4);
    return v;
}

TEST(BaseImageDds, BlocksDecodeToTheirValues) {
    // DXT1 with colour 0 <= colour 1: index 3 is the average with alpha 0.
    const Bytes dxt1 = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE4};  // black, white; indices 3 then 0,1,2,3
    LoadedImage image;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(DdsTestBlocks("DXT1", 4, 4, dxt1)), &image);
    ASSERT_EQ(image.result, 0);
    EXPECT_EQ(image.image.Format.Kind, 1);
    EXPECT_EQ(image.image.Pitch, 0);
    // Decoding replaces the blocks in the same image: the pitch goes from 0 to 4 pixels * 4 bytes.
    ASSERT_EQ(BaseImage_DecodeToPlain(&image.image, 1), 0);
    EXPECT_EQ(image.image.Pitch, 16);
    EXPECT_EQ(image.image.MipLevels, 1);
    EXPECT_EQ(DdsPixel(image, 0, 0), 0x007F7F7Fu);
    // The last index byte 0xE4 holds 0, 1, 2, 3 from its low bits upward, so row 3 starts with
    // black and then white.
    EXPECT_EQ(DdsPixel(image, 0, 3), 0xFF000000u);
    EXPECT_EQ(DdsPixel(image, 1, 3), 0xFFFFFFFFu);

    // DXT5 alpha 0 = 255, alpha 1 = 0: entry 2 = 218, entry 7 = 36.
    Bytes dxt5 = {255, 0, 0x02, 0, 0, 0, 0, 0xE0};  // pixel 0 index 2, pixel 15 index 7
    // The colour half of the block: both end colours white and indices 0, so only alpha varies.
    dxt5.insert(dxt5.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    LoadedImage five;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(DdsTestBlocks("DXT5", 4, 4, dxt5)), &five);
    ASSERT_EQ(BaseImage_DecodeToPlain(&five.image, 1), 0);
    // Entry 2 is 6 * 255 / 7 = 218.6 and entry 7 is 255 / 7 = 36.4, both cut to whole numbers.
    EXPECT_EQ(DdsPixel(five, 0, 0) >> 24, 218u);
    EXPECT_EQ(DdsPixel(five, 3, 3) >> 24, 36u);

    // DXT2: premultiplied colour back to straight, clamped at 255.
    Bytes dxt2(8, 0x88);  // alpha 8 x 17 = 136 everywhere
    dxt2.insert(dxt2.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    LoadedImage two;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(DdsTestBlocks("DXT2", 4, 4, dxt2)), &two);
    ASSERT_EQ(BaseImage_DecodeToPlain(&two.image, 1), 0);
    // White over alpha 136 would be 255 * 255 / 136 = 478, hence the clamp. Alpha itself is
    // unchanged.
    EXPECT_EQ(DdsPixel(two, 2, 2), 0x88FFFFFFu);

    // 6 x 5 DXT1: 8 rows of pitch 32.
    LoadedImage odd;
    // Sides are rounded up to whole blocks: 2 x 2 blocks of 8 bytes need 32 bytes of data. The
    // decoded pitch is then 8 pixels * 4 bytes, wider than the 6 visible pixels.
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(DdsTestBlocks("DXT1", 6, 5, Bytes(32, 0x11))), &odd);
    ASSERT_EQ(odd.result, 0);
    ASSERT_EQ(BaseImage_DecodeToPlain(&odd.image, 1), 0);
    EXPECT_EQ(odd.image.Pitch, 32);
    // BC7 stays as it is.
    DdsLayout bc7 = DdsTestBlocks("DX10", 4, 4, Bytes(16, 0));
    bc7.dxgiFormat = 98;
    LoadedImage seven;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(bc7), &seven);
    ASSERT_EQ(seven.result, 0);
    EXPECT_EQ(seven.image.Format.Kind, 6);
    // Kind 6 loads but has no decoder here, so the call fails.
    EXPECT_EQ(BaseImage_DecodeToPlain(&seven.image, 1), -1);
}

TEST(BaseImageDds, LevelsFacesAndChannelFormats) {
    // A cube of six faces with mips; a cube short of faces loads face 0.
    DdsLayout cube = DdsTestBlocks("DXT5", 8, 8, Bytes(6 * (64 + 16 + 16), 0x42));
    // Each face has levels 8, 4 and 2. They take 4, 1 and 1 blocks of 16 bytes, 96 in all, because
    // a 2 x 2 level still needs a whole block. The second capability word holds the cube bit 0x200
    // and six face bits.
    cube.flags |= 0x20000, cube.mipCount = 3, cube.caps = 0x401008, cube.caps2 = 0xFE00;
    LoadedImage six;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(cube), &six);
    ASSERT_EQ(six.result, 0);
    EXPECT_EQ(six.image.FaceCount, 6);
    EXPECT_EQ(six.image.MipLevels, 3);
    EXPECT_EQ(BaseImage_WholeDataSize(&six.image), 6 * 96);
    // The cube bit with a single face bit. The image still loads, but as a flat one with face
    // count 0.
    cube.caps2 = 0x200 | 0x400;
    LoadedImage one;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(cube), &one);
    ASSERT_EQ(one.result, 0);
    EXPECT_EQ(one.image.FaceCount, 0);

    DdsLayout half;
    // Here the code field holds a plain number instead of letters: 113 stands for four half
    // floats, 8 bytes a pixel.
    half.pfFlags = 0x4, half.fourCC = 113, half.width = 1, half.height = 1, half.data = Bytes(8, 0);
    LoadedImage halves;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(half), &halves);
    ASSERT_EQ(halves.result, 0);
    EXPECT_EQ(halves.image.Format.ChannelCount, 4);
    EXPECT_EQ(halves.image.Format.BytesPerPixel, 8);
    EXPECT_EQ(halves.image.Format.IsFloat, 1);

    DdsLayout levels;
    levels.width = 2, levels.height = 1, levels.flags |= 0x20000, levels.mipCount = 2, levels.caps = 0x401008;
    // Level 2 x 1 takes 8 bytes and level 1 x 1 takes 4, stored without a gap.
    levels.data = Bytes(12, 7);
    LoadedImage twoLevels;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(levels), &twoLevels);
    ASSERT_EQ(twoLevels.result, 0);
    EXPECT_EQ(twoLevels.image.Pitch, 8);
    EXPECT_EQ(BaseImage_DataSize(&twoLevels.image), 12);
}

TEST(BaseImageDds, RefusalsAndDamage) {
    // Each case makes one change to a layout that is otherwise valid, so a refusal points to that
    // change.
    struct Case {
        const char* what;
        void (*change)(DdsLayout*);
    } cases[] = {
        {"header of 120", [](DdsLayout* s) { s->headerBytes = 120; }},
        {"pitch below a row", [](DdsLayout* s) { s->flags |= 0x8, s->pitch = 15; }},
        {"levels past the sides", [](DdsLayout* s) { s->flags |= 0x20000, s->mipCount = 4, s->caps = 0x401008; }},
        {"data short", [](DdsLayout* s) { s->data.resize(63); }},
        {"no format", [](DdsLayout* s) { s->pfFlags = 0; }},
        {"size past INT32_MAX", [](DdsLayout* s) { s->width = s->height = 0x10000; }},
    };
    for (const Case& c : cases) {
        DdsLayout layout;
        // 64 bytes are exactly 4 x 4 pixels of 4 bytes, which is why 63 is too short and a pitch
        // of 15 is below a row of 16.
        layout.data = Bytes(64, 1);
        c.change(&layout);
        LoadedImage image;
        RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(layout), &image);
        EXPECT_EQ(image.result, -1) << c.what;
    }
    DdsLayout longer;
    // A header longer than the usual 124 bytes is accepted, while the shorter one above is
    // refused.
    longer.headerBytes = 140;
    longer.data = Bytes(64, 1);
    LoadedImage skipped;
    RunLoader(BaseImage_LoadDds, ImageWriter::DdsFile(longer), &skipped);
    EXPECT_EQ(skipped.result, 0);
    DdsLayout mipped = DdsTestBlocks("DXT3", 8, 4, Bytes(32 + 16 + 16, 0x5A));
    mipped.flags |= 0x20000, mipped.mipCount = 4, mipped.caps = 0x401008;
    ForEachDamagedCopy(ImageWriter::DdsFile(mipped), 128, [](const Bytes& damaged) {
        LoadedImage image;
        RunLoader(BaseImage_LoadDds, damaged, &image);
        // A damaged copy may load or be refused, and neither is checked. Those that still load as
        // one of the decodable kinds 1 to 5 are also run through the decoder and a flip, since
        // their sizes come from damaged fields.
        if (image.result == 0 && image.image.Format.Kind >= 1 && image.image.Format.Kind <= 5) {
            BaseImage_DecodeToPlain(&image.image, 1);
            BaseImage_FlipHorizontal(&image.image);
        }
    });
}

std::u16string DdsTestPath(const char* name) {
    const std::string native = testing::TempDir() + name;
    // Widens byte by byte, which is right only for plain ASCII paths.
    return std::u16string(native.begin(), native.end());
}

TEST(BaseImageDds, SavedCubesLoadBackFaceByFace) {
    // Six faces of 4 x 2 with levels 2 x 1 and 1 x 1 (below 8 bytes: no padding).
    std::vector<BASEIMAGE> images;
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 3; ++level) {
            BASEIMAGE image{};
            // The order is face first, then level, so image face * 3 + level belongs to that pair.
            // Without the lower limit of 1 the last height would be 2 >> 2 = 0.
            ASSERT_EQ(BaseImage_CreateArgb8(std::max(1, 4 >> level), std::max(1, 2 >> level), &image), 0);
            BaseImage_Fill(&image, face, level, 9, 255);
            images.push_back(image);
        }
    ASSERT_EQ(BaseImage_SaveDds(DdsTestPath("cube.dds").c_str(), images.data(), 1, 3), 0);
    LoadedImage back;
    RunLoader(BaseImage_LoadDds, ImageWriter::ReadFile(testing::TempDir() + "cube.dds"), &back);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.image.FaceCount, 6);
    const auto* data = static_cast<const uint8_t*>(back.image.Pixels);
    // BaseImage_DataSize covers one face with its levels, so it is also the step from one face to
    // the next.
    const int64_t face = BaseImage_DataSize(&back.image);
    EXPECT_EQ(face, 32 + 8 + 4);
    EXPECT_EQ(data[5 * face + 2], 5);       // face 5, level 0: red = face
    EXPECT_EQ(data[5 * face + 32 + 1], 1);  // its level 1: green = level
    for (BASEIMAGE& image : images) BaseImage_Release(&image);

    BASEIMAGE floats{};
    ASSERT_EQ(BaseImage_CreateArgbF32(2, 2, &floats), 0);
    ASSERT_EQ(BaseImage_SaveDds(DdsTestPath("floats.dds").c_str(), &floats, 0, 0), 0);
    const Bytes file = ImageWriter::ReadFile(testing::TempDir() + "floats.dds");
    // Byte 84 is where the pixel format's code starts: 4 bytes of signature and 80 into the
    // header. The value 116 stands for four 32-bit floats.
    EXPECT_EQ(file[84], 116);
    // Three float channels have no form the writer accepts, so saving must fail.
    floats.Format.ChannelCount = 3;
    EXPECT_EQ(BaseImage_SaveDds(DdsTestPath("floats3.dds").c_str(), &floats, 0, 0), -1);
    BaseImage_Release(&floats);
}

}  // namespace
