/*
 * Checks how BMP files are loaded, saved and turned into bitmap headers and back. For loading, a
 * test describes a file in a BmpLayout, ImageWriter::BmpFile makes the bytes, and RunLoader passes
 * them to BaseImage_LoadBmp and leaves the return code and pixels in a LoadedImage. The layout can
 * be changed after it is built, which is how wrong sizes, offsets and run-length data get into a
 * file. Saving is checked through real files in the test temp directory, both byte by byte and by
 * loading them again. Images that a test creates itself are released by hand at its end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"
#include "TvChar.h"
#include "TvMemory.h"

using namespace Tovix;
using namespace BaseImageTest;
using ImageWriter::BmpLayout;

namespace {

// Fills in the fields that the tests share; palette, masks, header size and data offset are set by
// the caller afterwards. Rows are given top first for either sign of height, and a negative height
// marks a file stored top-down. Run-length tests pass no rows and put their codes into pixelData.
BmpLayout BmpTestLayout(int width, int height, int bits, uint32_t compression, const std::vector<Bytes>& rowsTopFirst) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = bits;
    layout.compression = compression;
    layout.pixelData = ImageWriter::BmpRows(rowsTopFirst, height < 0);
    return layout;
}

TEST(BaseImageBmp, VariantsGiveTheirFormatsAndTopDownRows) {
    // 24-bit bottom-up and top-down: the same image, pitch = file stride.
    const std::vector<Bytes> rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    for (int height : {2, -2}) {
        LoadedImage image;
        RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(BmpTestLayout(2, height, 24, 0, rows)), &image);
        ASSERT_EQ(image.result, 0);
        // Two 3-byte pixels take 6 bytes, rounded up to a multiple of 4.
        EXPECT_EQ(image.image.Pitch, 8);
        EXPECT_EQ(image.Row(0)[0], 1);
        EXPECT_EQ(image.Row(1)[5], 12);
    }
    // 1-bit, 10 wide: bytes 0 and 1, pitch 12.
    BmpLayout oneBit = BmpTestLayout(10, 1, 1, 0, {{0xA0, 0x40}});
    oneBit.palette = {0x000000, 0xFFFFFF};
    LoadedImage bits;
    RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(oneBit), &bits);
    ASSERT_EQ(bits.result, 0);
    EXPECT_EQ(bits.image.Pitch, 12);
    const uint8_t expected[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(bits.Row(0), expected, 10), 0);
    EXPECT_EQ(bits.image.Format.Palette[1][2], 255);
    EXPECT_EQ(bits.image.Format.MaxPaletteIndex, 15);

    // With compression 0 the masks come from the bit depth; with 3 they come from the file. File
    // masks leave their unused bits in AlwaysSetMask: 0x7C00, 0x3E0 and 0x1F leave 0x8000 of 16
    // bits. A 32-bit file without masks has its top byte taken as alpha instead.
    struct Case {
        int bits;
        uint32_t compression, r, g, b;
        uint32_t wantRed, wantAlways;
        int wantAlphaWidth;
    } cases[] = {
        {16, 0, 0, 0, 0, 0x7C00, 0x8000, 0},
        {16, 3, 0xF800, 0x7E0, 0x1F, 0xF800, 0, 0},
        {16, 3, 0x7C00, 0x3E0, 0x1F, 0x7C00, 0x8000, 0},
        {32, 0, 0, 0, 0, 0xFF0000, 0, 8},
        {32, 3, 0xFF0000, 0xFF00, 0xFF, 0xFF0000, 0xFF000000, 0},
        {32, 3, 0xFF000000, 0xFF0000, 0xFF00, 0xFF000000, 0xFF, 0},
    };
    for (const Case& c : cases) {
        // The pixel bytes are only filler, since this loop looks at the format alone.
        BmpLayout layout = BmpTestLayout(1, 1, c.bits, c.compression, {Bytes(size_t(c.bits / 8), 0x5A)});
        layout.masks[0] = c.r, layout.masks[1] = c.g, layout.masks[2] = c.b;
        LoadedImage image;
        RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(layout), &image);
        ASSERT_EQ(image.result, 0) << c.bits << " " << c.compression;
        EXPECT_EQ(image.image.Format.RedMask, c.wantRed);
        EXPECT_EQ(image.image.Format.AlwaysSetMask, c.wantAlways);
        EXPECT_EQ(image.image.Format.AlphaWidth, c.wantAlphaWidth);
    }
    // A 2-bit file is left to the platform, which draws no such bitmap either.
    LoadedImage twoBit;
    BmpLayout layout2 = BmpTestLayout(4, 1, 2, 0, {{0x1B}});
    // The palette is complete, so the bit depth is what the loader turns down.
    layout2.palette = {0, 1, 2, 3};
    RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(layout2), &twoBit);
    EXPECT_EQ(twoBit.result, -1);
}

TEST(BaseImageBmp, LaterHeadersAndShortPalettes) {
    // V4 and V5 headers: the palette follows the header with biClrUsed entries.
    for (uint32_t header : {108u, 124u}) {
        BmpLayout layout = BmpTestLayout(2, 1, 8, 0, {{0, 2}});
        layout.headerBytes = header;
        // Only three entries are stored and the pixels come right after them. Entry 3 must
        // therefore read as 0, and pixel 1 as 2.
        layout.colorsUsed = 3;
        layout.palette = {0x102030, 0x405060, 0x708090};
        LoadedImage image;
        RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(layout), &image);
        ASSERT_EQ(image.result, 0) << header;
        EXPECT_EQ(image.image.Format.Palette[2][2], 0x70);
        EXPECT_EQ(image.image.Format.Palette[3][2], 0);
        EXPECT_EQ(image.Row(0)[1], 2);
    }
}

TEST(BaseImageBmp, RunLengthCodesAreClippedToTheImage) {
    // RLE8, 4 x 3 bottom-up: a run, a delta, an absolute block, end of line,
    // a run past the right edge, end of bitmap.
    BmpLayout layout = BmpTestLayout(4, 3, 8, 1, {});
    // After the run x is 2; the delta 0, 2, 1, 1 makes it 3 on the next row up. The absolute block
    // 0, 3 holds 9, 8, 6 and one padding byte to reach an even length. 0, 0 ends the line, 9, 5
    // asks for nine pixels in a row of four, and 0, 1 ends the bitmap.
    layout.pixelData = {2, 7, 0, 2, 1, 1, 0, 3, 9, 8, 6, 0, 0, 0, 9, 5, 0, 1};
    layout.palette.assign(256, 0);
    LoadedImage image;
    RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(layout), &image);
    ASSERT_EQ(image.result, 0);
    // File row 0 is the bottom row: 7 7; the delta moves right 1 and up 1.
    EXPECT_EQ(image.Row(2)[0], 7);
    EXPECT_EQ(image.Row(2)[1], 7);
    // Pixels that the codes jump over are never written and must read as 0.
    EXPECT_EQ(image.Row(2)[2], 0);
    // Row 1 from x 3: 9 then 8 and 6 fall off the edge; the next line is row 0.
    EXPECT_EQ(image.Row(1)[3], 9);
    EXPECT_EQ(image.Row(1)[0], 0);
    const uint8_t top[4] = {5, 5, 5, 5};
    EXPECT_EQ(std::memcmp(image.Row(0), top, 4), 0);

    // RLE4: nibbles alternate, high first.
    BmpLayout four = BmpTestLayout(5, -1, 4, 2, {});
    // A run of five from 0x12 gives 1, 2, 1, 2, 1: an odd count ends on the high nibble.
    four.pixelData = {5, 0x12, 0, 1};
    four.palette.assign(16, 0);
    LoadedImage nibbles;
    RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(four), &nibbles);
    ASSERT_EQ(nibbles.result, 0);
    const uint8_t want[5] = {1, 2, 1, 2, 1};
    EXPECT_EQ(std::memcmp(nibbles.Row(0), want, 5), 0);
}

TEST(BaseImageBmp, DamagedFilesAreRefusedOrBounded) {
    struct Case {
        const char* what;
        int width, height;
    } sides[] = {{"width 0", 0, 1}, {"negative width", -4, 1}, {"height 0", 1, 0}, {"height INT_MIN", 1, INT_MIN},
                 {"rows past INT32_MAX", 0x40000000, 4}};
    for (const Case& c : sides) {
        BmpLayout layout = BmpTestLayout(1, 1, 24, 0, {{1, 2, 3}});
        // The size is changed after the layout is built, so the header alone is wrong. INT_MIN has
        // no positive counterpart in an int, so a loader cannot simply negate it to get the row
        // count.
        layout.width = c.width, layout.height = c.height;
        LoadedImage image;
        RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(layout), &image);
        EXPECT_EQ(image.result, -1) << c.what;
    }
    BmpLayout offset = BmpTestLayout(1, 1, 24, 0, {{1, 2, 3}});
    offset.dataOffset = 4000;
    const Bytes past = ImageWriter::BmpFile(offset);
    LoadedImage pastEnd, shortRows, header12;
    // The cut leaves the 54 header bytes and six more, while the header places the pixels at 4000.
    RunLoader(BaseImage_LoadBmp, Bytes(past.begin(), past.begin() + 60), &pastEnd);
    EXPECT_EQ(pastEnd.result, -1);
    // Four rows of 12 bytes are promised and one is supplied.
    RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(BmpTestLayout(4, 4, 24, 0, {Bytes(12, 1)})), &shortRows);
    EXPECT_EQ(shortRows.result, -1);
    BmpLayout core = BmpTestLayout(1, 1, 24, 0, {{1, 2, 3}});
    core.headerBytes = 12;
    RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(core), &header12);
    EXPECT_EQ(header12.result, -1);

    BmpLayout rle = BmpTestLayout(3, 2, 8, 1, {});
    rle.pixelData = {200, 1, 0, 2, 255, 255, 0, 200, 1, 2};  // runs and blocks past the image and the data
    rle.palette.assign(256, 0);
    // Nothing is expected of the result, because a damaged copy may still load. What counts is
    // that the loader returns from each one, and memory checkers see more here than the test
    // itself.
    ForEachDamagedCopy(ImageWriter::BmpFile(rle), 60, [](const Bytes& damaged) {
        LoadedImage image;
        RunLoader(BaseImage_LoadBmp, damaged, &image);
    });
    // Three 4-bit pixels take two bytes, with the last pixel in the high nibble of the second.
    BmpLayout palette = BmpTestLayout(3, 2, 4, 0, {{0x12, 0x30}, {0x45, 0x60}});
    palette.palette.assign(16, 0x123456);
    ForEachDamagedCopy(ImageWriter::BmpFile(palette), 60, [](const Bytes& damaged) {
        LoadedImage image;
        RunLoader(BaseImage_LoadBmp, damaged, &image);
    });
}

// Each byte becomes one UTF-16 unit, which is right only while the temp directory's name is plain
// ASCII.
std::u16string BmpTestPath(const char* name) {
    const std::string native = testing::TempDir() + name;
    return std::u16string(native.begin(), native.end());
}

TEST(BaseImageBmp, SavedFilesLoadBackAndAFailedSaveKeepsTheOldFile) {
    BASEIMAGE xrgb{};
    ASSERT_EQ(BaseImage_CreateXrgb8(3, 2, &xrgb), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) BaseImage_SetPixelRgba(&xrgb, x, y, 10 * x, 20 * y, 7, 255);
    const std::u16string path = BmpTestPath("saved.bmp");
    ASSERT_EQ(BaseImage_SaveBmp(path.c_str(), &xrgb), 0);
    const Bytes file = ImageWriter::ReadFile(testing::TempDir() + "saved.bmp");
    // Each row is 3 * 3 = 9 bytes padded to 12, after 14 + 40 header bytes. Byte 28 is the bit
    // count.
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    EXPECT_EQ(file[28], 24);
    // The first stored row is the last image row, padded with zeros.
    EXPECT_EQ(file[54 + 2], 0);   // red of (0, 1)
    EXPECT_EQ(file[54 + 1], 20);  // green of (0, 1)
    EXPECT_EQ(file[54 + 9], 0);
    LoadedImage back;
    RunLoader(BaseImage_LoadBmp, file, &back);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(AsArgb(&back.image), AsArgb(&xrgb));

    // White R5G6B5 is written as 248, 252, 248.
    BASEIMAGE r565{};
    PIXEL_FORMAT f;
    PixelFormat_SetR5G6B5(&f);
    ASSERT_EQ(BaseImage_CreateWithFormat(1, 1, &f, &r565), 0);
    // All 16 bits are set, so the fields are 31, 63, 31. They are widened by shifting alone: 31 *
    // 8 = 248 and 63 * 4 = 252.
    std::memset(r565.Pixels, 0xFF, 2);
    ASSERT_EQ(BaseImage_SaveBmp(path.c_str(), &r565), 0);
    const Bytes white = ImageWriter::ReadFile(testing::TempDir() + "saved.bmp");
    EXPECT_EQ(white[54], 248);
    EXPECT_EQ(white[55], 252);
    EXPECT_EQ(white[56], 248);

    // The temporary file cannot be made: the old file stays as it was.
    const std::string blocker = testing::TempDir() + "saved.bmp.tmp";
    // A directory left by an interrupted run would make create_directory return false, so it goes
    // first. With a directory under the temporary name no file can be opened there.
    std::filesystem::remove_all(blocker);
    ASSERT_TRUE(std::filesystem::create_directory(blocker));
    EXPECT_EQ(BaseImage_SaveBmp(path.c_str(), &xrgb), -1);
    // The file must still hold the white pixel saved before, not a part of the new image.
    EXPECT_EQ(ImageWriter::ReadFile(testing::TempDir() + "saved.bmp"), white);
    std::filesystem::remove_all(blocker);
    BaseImage_Release(&xrgb);
    BaseImage_Release(&r565);
}

TEST(BaseImageBmp, BitmapInfoBothWays) {
    BASEIMAGE pal{};
    ASSERT_EQ(BaseImage_CreatePal8(4, 2, &pal, 0), 0);
    pal.Format.ColorBits = 8;
    DIB_INFO info;
    void* bits = nullptr;
    // The return value tells who owns the bits: 0 means they are the image's own pixels, 1 means a
    // new buffer that the caller must free. The height of -2 marks rows stored top-down.
    EXPECT_EQ(BaseImage_ToBitmapInfo(&pal, &info, &bits, 0, 0), 0);
    EXPECT_EQ(bits, pal.Pixels);
    EXPECT_EQ(info.Header.BitCount, 8);
    EXPECT_EQ(info.Header.Height, -2);
    EXPECT_EQ(BaseImage_ToBitmapInfo(&pal, &info, &bits, 0, 1), 1);  // 24-bit asked: a new buffer
    EXPECT_EQ(info.Header.BitCount, 24);
    BASEIMAGE back{};
    EXPECT_EQ(BaseImage_FromBitmapInfo(&info, bits, &back, 0), 0);
    EXPECT_EQ(back.Pixels, bits);
    EXPECT_EQ(back.Format.ColorBits, 24);
    // With 0 as the last argument the image borrowed the bits, so it can be overwritten without a
    // release. With 1 it gets pixels of its own, which are released below apart from the bits.
    EXPECT_EQ(BaseImage_FromBitmapInfo(&info, bits, &back, 1), 1);
    BaseImage_Release(&back);
    Memory_Free(bits);
    BaseImage_Release(&pal);
}

}  // namespace
