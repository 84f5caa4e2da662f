/*
 * Builds raw BGRA and DBIM files in memory with ImageWriter, runs one loader on each through
 * RunLoader and checks the result code, 0 for success and -1 for refusal, and the decoded image.
 * Good files come first, and the DBIM cases then reuse those same images with one property
 * changed, so a refusal can be traced to that change.
 */
#include <gtest/gtest.h>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"

using namespace Tovix;
using namespace BaseImageTest;

namespace {

TEST(BaseImageRaw, BgraFilesOfBothDepths) {
    LoadedImage eight, sixteen;
    RunLoader(BaseImage_LoadRawBgra, ImageWriter::BgraFile(0x08080808, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}), &eight);
    ASSERT_EQ(eight.result, 0);
    EXPECT_EQ(eight.image.Pitch, 8);
    EXPECT_EQ(eight.Row(0)[7], 8);
    EXPECT_EQ(eight.image.Format.AlphaMask, 0xFF000000u);
    // Samples are little-endian and keep their high byte: 0x34, 0x12 is 0x1234 and becomes 0x12.
    RunLoader(BaseImage_LoadRawBgra,
              ImageWriter::BgraFile(0x10101010, 1, 1, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}), &sixteen);
    ASSERT_EQ(sixteen.result, 0);
    const uint8_t want[4] = {0x12, 0x56, 0x9A, 0xDE};
    EXPECT_EQ(std::memcmp(sixteen.Row(0), want, 4), 0);
    // In order: 15 bytes where 2 x 2 x 4 needs 16, a size of 2^34 bytes that would wrap to 0 in 32
    // bits, a wrong depth word, and a negative width.
    for (const Bytes& bad : {ImageWriter::BgraFile(0x08080808, 2, 2, Bytes(15, 0)),
                             ImageWriter::BgraFile(0x08080808, 0x10000, 0x10000, Bytes(16, 0)),
                             ImageWriter::BgraFile(0x08080807, 1, 1, Bytes(4, 0)),
                             ImageWriter::BgraFile(0x08080808, -1, 1, Bytes(4, 0))}) {
        LoadedImage image;
        RunLoader(BaseImage_LoadRawBgra, bad, &image);
        EXPECT_EQ(image.result, -1);
    }
}

TEST(BaseImageRaw, DbimKeepsAnyImageAsItWas) {
    // A palette image: the format rest, the maximum index and 256 entries.
    BASEIMAGE pal{};
    ASSERT_EQ(BaseImage_CreatePal8(3, 2, &pal, 1), 0);
    std::memset(pal.Pixels, 5, size_t(pal.Pitch) * 2);
    LoadedImage back;
    RunLoader(BaseImage_LoadDbim, ImageWriter::DbimFile(pal, BaseImage_DataSize(&pal)), &back);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(std::memcmp(&back.image.Format, &pal.Format, sizeof pal.Format), 0);
    EXPECT_EQ(back.Row(1)[2], 5);
    // A DXT5 image carries the format head only.
    BASEIMAGE dxt{};
    dxt.Format.Kind = 5;
    dxt.Width = dxt.Height = 8;
    dxt.MipLevels = 2;
    // The size follows from the kind, sides and levels, so these must be set first. The vector
    // owns the blocks, so dxt is never released.
    Bytes blocks(BaseImage_DataSize(&dxt), 0x33);
    dxt.Pixels = blocks.data();
    LoadedImage blocky;
    RunLoader(BaseImage_LoadDbim, ImageWriter::DbimFile(dxt, int64_t(blocks.size())), &blocky);
    ASSERT_EQ(blocky.result, 0);
    EXPECT_EQ(blocky.image.Format.Kind, 5);
    EXPECT_EQ(blocky.image.Format.ColorBits, 0);
    EXPECT_EQ(blocky.image.MipLevels, 2);

    // Records that disagree with their data are refused.
    struct Case {
        const char* what;
        void (*change)(BASEIMAGE*);
        // Added to the true block size passed to DbimFile; -1 makes the two disagree by one byte.
        int64_t dataDelta;
    } cases[] = {
        {"data short of the record", [](BASEIMAGE*) {}, -1},
        {"kind 8", [](BASEIMAGE* i) { i->Format.Kind = 8; }, 0},
        {"faces 5", [](BASEIMAGE* i) { i->FaceCount = 5; }, 0},
        {"levels past the sides", [](BASEIMAGE* i) { i->MipLevels = 9; }, 0},
        {"zero width", [](BASEIMAGE* i) { i->Width = 0; }, 0},
    };
    for (const Case& c : cases) {
        // A shallow copy: the pixels stay shared, and each case starts from the valid record.
        BASEIMAGE changed = dxt;
        c.change(&changed);
        LoadedImage image;
        RunLoader(BaseImage_LoadDbim, ImageWriter::DbimFile(changed, int64_t(blocks.size()) + c.dataDelta), &image);
        EXPECT_EQ(image.result, -1) << c.what;
    }
    BASEIMAGE skew = pal;
    skew.Format.RedWidth = 9;  // widths that disagree with the masks
    LoadedImage skewed;
    RunLoader(BaseImage_LoadDbim, ImageWriter::DbimFile(skew, BaseImage_DataSize(&pal)), &skewed);
    EXPECT_EQ(skewed.result, -1);
    // No result is expected here, since some damage may still leave a loadable file; the loader
    // only has to return.
    ForEachDamagedCopy(ImageWriter::DbimFile(pal, BaseImage_DataSize(&pal)), 80, [](const Bytes& damaged) {
        LoadedImage image;
        RunLoader(BaseImage_LoadDbim, damaged, &image);
    });
    BaseImage_Release(&pal);
}

}  // namespace
