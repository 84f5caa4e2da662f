/*
 * Checks the TGA loader against files built in memory: a layout record describes header, colour
 * map and pixel data, the writer turns it into bytes, and the loader runs on those bytes. Pixel
 * values are chosen so that a single byte tells which stored pixel landed at a position. The tests
 * cover row and column order, colour maps, run-length packets, and files that must be refused or
 * merely survived.
 */
#include <gtest/gtest.h>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"

using namespace Tovix;
using namespace BaseImageTest;
using ImageWriter::TgaLayout;

namespace {

// 2 x 2 of 32-bit pixels stored in file order: p0 p1 / p2 p3.
TgaLayout TgaTestLayout(int descriptor) {
    TgaLayout layout;
    layout.type = 2;
    layout.width = layout.height = 2;
    layout.depth = 32;
    layout.descriptor = descriptor;
    // Pixel p is stored as p, p, p with 100 + p as its fourth byte, so its first byte identifies
    // it wherever the loader puts it.
    for (uint8_t p = 0; p < 4; ++p) layout.pixelData.insert(layout.pixelData.end(), {p, p, p, uint8_t(100 + p)});
    return layout;
}

uint8_t TgaFirstByteAt(const LoadedImage& image, int x, int y) { return image.Row(y)[4 * x]; }

// Bit 0x20 of the descriptor means rows run from the top and bit 0x10 means columns run from the
// right. With 0x08 neither is set, so the first stored row p0 p1 ends at the bottom and p2 p3 on
// top; with 0x30 only the columns are mirrored, giving p1 p0 on top.
TEST(BaseImageTga, OrientationsFollowTheDescriptor) {
    struct Case {
        int descriptor;
        uint8_t topLeft, topRight, bottomLeft;
    } cases[] = {{0x08, 2, 3, 0}, {0x28, 0, 1, 2}, {0x30, 1, 0, 3}, {0x10, 3, 2, 1}};
    for (const Case& c : cases) {
        for (bool footer : {false, true}) {
            TgaLayout layout = TgaTestLayout(c.descriptor);
            layout.footer = footer;
            LoadedImage image;
            RunLoader(BaseImage_LoadTga, ImageWriter::TgaFile(layout), &image);
            ASSERT_EQ(image.result, 0) << c.descriptor;
            EXPECT_EQ(image.image.Pitch, 8);
            // Alpha is 8 bits wide in each case, even for 0x30 and 0x10, whose low four bits
            // declare no alpha bits.
            EXPECT_EQ(image.image.Format.AlphaWidth, 8);
            EXPECT_EQ(TgaFirstByteAt(image, 0, 0), c.topLeft) << c.descriptor;
            EXPECT_EQ(TgaFirstByteAt(image, 1, 0), c.topRight) << c.descriptor;
            EXPECT_EQ(TgaFirstByteAt(image, 0, 1), c.bottomLeft) << c.descriptor;
        }
    }
}

TEST(BaseImageTga, ColourMapsAndRunLengths) {
    // Map entries 16 to 23; indexes outside them give zero pixels.
    TgaLayout mapped;
    mapped.type = 1;
    mapped.width = 2, mapped.height = 1;
    mapped.mapFirst = 16, mapped.mapLength = 8, mapped.mapEntryBits = 24, mapped.colorMapType = 1;
    mapped.descriptor = 0x20;
    for (uint8_t i = 0; i < 8; ++i) mapped.colorMap.insert(mapped.colorMap.end(), {i, uint8_t(i + 1), uint8_t(i + 2)});
    // Index 17 selects entry 17 - 16 = 1, stored as 1, 2, 3. Index 3 lies below the first entry 16
    // and has no colour to fetch.
    mapped.pixelData = {17, 3};
    LoadedImage image;
    RunLoader(BaseImage_LoadTga, ImageWriter::TgaFile(mapped), &image);
    ASSERT_EQ(image.result, 0);
    EXPECT_EQ(image.Row(0)[0], 1);
    EXPECT_EQ(image.Row(0)[2], 3);
    EXPECT_EQ(image.Row(0)[3], 0);

    // A repeat packet 0x83 of one 24-bit value gives 4 pixels; a raw packet
    // runs across the row end.
    TgaLayout rle;
    rle.type = 10;
    rle.width = 3, rle.height = 2, rle.depth = 24, rle.descriptor = 0x20;
    // The repeat packet fills pixels 0 to 3 and so passes the end of the 3-pixel row; the raw
    // packet 0x01 then carries pixels 4 and 5. Pixel 5 is the third of row 1 and begins at byte 6.
    rle.pixelData = {0x83, 9, 8, 7, 0x01, 1, 1, 1, 2, 2, 2};
    LoadedImage runs;
    RunLoader(BaseImage_LoadTga, ImageWriter::TgaFile(rle), &runs);
    ASSERT_EQ(runs.result, 0);
    EXPECT_EQ(runs.Row(1)[0], 9);  // pixel 3
    EXPECT_EQ(runs.Row(1)[6], 2);
    // A colour map in a true-colour file is skipped.
    TgaLayout skipped = TgaTestLayout(0x28);
    // The map is 2 entries of 16 bits, 4 bytes in front of the pixels. Were they read as pixel 0,
    // the pixel at column 1 would start with 0 instead of 1.
    skipped.colorMapType = 1, skipped.mapLength = 2, skipped.mapEntryBits = 16;
    skipped.colorMap = {1, 2, 3, 4};
    LoadedImage skip;
    RunLoader(BaseImage_LoadTga, ImageWriter::TgaFile(skipped), &skip);
    ASSERT_EQ(skip.result, 0);
    EXPECT_EQ(TgaFirstByteAt(skip, 1, 0), 1);
}

TEST(BaseImageTga, RefusalsAndDamage) {
    struct Case {
        const char* what;
        void (*change)(TgaLayout*);
    } cases[] = {
        {"grey", [](TgaLayout* s) { s->type = 3; }},
        {"x origin", [](TgaLayout* s) { s->xOrigin = 1; }},
        {"width 40000", [](TgaLayout* s) { s->width = 40000; }},
        {"depth 8 true colour", [](TgaLayout* s) { s->depth = 8; }},
        {"zero width", [](TgaLayout* s) { s->width = 0; }},
        {"short pixels", [](TgaLayout* s) { s->pixelData.resize(9); }},
        {"run-length data runs out", [](TgaLayout* s) { s->type = 10, s->pixelData = {0x81, 1, 2, 3, 4, 0x01, 1, 2, 3, 4}; }},
    };
    for (const Case& c : cases) {
        TgaLayout layout = TgaTestLayout(0x20);
        c.change(&layout);
        LoadedImage image;
        RunLoader(BaseImage_LoadTga, ImageWriter::TgaFile(layout), &image);
        EXPECT_EQ(image.result, -1) << c.what;
    }
    TgaLayout rle;
    rle.type = 9, rle.width = 4, rle.height = 3, rle.depth = 8, rle.mapFirst = 250, rle.mapLength = 10;
    rle.mapEntryBits = 16, rle.colorMapType = 1, rle.colorMap = Bytes(20, 5);
    // Both packets claim 128 pixels for a picture of 12, and the map's entries 250 to 259 run past
    // what an 8-bit index can reach. No result is checked for the damaged copies: the loader only
    // has to come back from each of them.
    rle.pixelData = {0xFF, 251, 0x7F, 1, 2, 3};
    ForEachDamagedCopy(ImageWriter::TgaFile(rle), 18, [](const Bytes& damaged) {
        LoadedImage image;
        RunLoader(BaseImage_LoadTga, damaged, &image);
    });
}

}  // namespace
