/*
 * Runs the direct PNG decoder on files built chunk by chunk and compares it with libpng, or with
 * known sample values. PngExpectSameAsLibpng converts both results to ARGB, so the two loaders may
 * choose different pixel formats. Other tests pin down formats and transparency keys, and the
 * cases that the direct decoder leaves to the next loader in the chain. The rest feed damaged or
 * oversized chunks, where a quick refusal matters as much as the result.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <tuple>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"

using namespace Tovix;
using namespace BaseImageTest;
using ImageWriter::PngChunk;

namespace {

// Rows of random samples for a colour type and depth.
std::vector<Bytes> PngTestRows(std::mt19937& random, uint32_t width, uint32_t height, int depth, int colorType,
                               int maxIndex = 255) {
    // Samples per pixel by colour type: grey and palette have 1, RGB 3, grey with alpha 2 and RGBA
    // 4.
    const int channels = colorType == 0 || colorType == 3 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    // Rows end on a whole byte, so 7 pixels of 1 bit take 1 byte and 7 of 2 bits take 2.
    const size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < height; ++y) {
        Bytes row = RandomImageBytes(random, rowBytes);
        // Keeps 8-bit indices up to maxIndex. Lower depths need no such limit when the palette has
        // 1 << depth entries.
        if (colorType == 3 && depth == 8)
            for (uint8_t& b : row) b = uint8_t(b % (maxIndex + 1));
        rows.push_back(row);
    }
    return rows;
}

PngChunk PngTestPalette(std::mt19937& random, int entries) { return {"PLTE", RandomImageBytes(random, size_t(entries) * 3)}; }

// The own decoder against libpng (through the codec loader), as ARGB.
void PngExpectSameAsLibpng(const Bytes& file, const char* what) {
    LoadedImage own, reference;
    RunLoader(BaseImage_LoadPngDirect, file, &own);
    RunLoader(BaseImage_LoadPngLib, file, &reference);
    // A failed ASSERT here leaves only this helper, so the calling test goes on with its next
    // file.
    ASSERT_EQ(own.result, 0) << what;
    ASSERT_EQ(reference.result, 0) << what;
    EXPECT_EQ(own.image.Width, reference.image.Width);
    EXPECT_EQ(AsArgb(&own.image), AsArgb(&reference.image)) << what;
}

TEST(BaseImagePng, EveryColourTypeDepthAndFilterMatchesLibpng) {
    std::mt19937 random(17);
    // These are the fifteen pairs of colour type and depth that PNG allows.
    struct Case {
        int colorType, depth;
    } cases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2},
                 {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    for (const Case& c : cases)
        for (uint32_t width : {1u, 7u, 16u}) {
            // Six rows for the six filter bytes below. Widths 1 and 7 leave the last byte partly
            // filled at low depths, while 16 fills it exactly.
            const uint32_t height = 6;
            std::vector<PngChunk> extra;
            // One entry for each index the depth can express, so random rows cannot point past the
            // palette.
            if (c.colorType == 3) extra.push_back(PngTestPalette(random, 1 << std::min(c.depth, 8)));
            const auto rows = PngTestRows(random, width, height, c.depth, c.colorType);
            // Every filter type, on the first row too; the data over three IDATs
            // with another chunk between them.
            const Bytes file = ImageWriter::PngSimple(width, height, c.depth, c.colorType, rows, {3, 0, 1, 2, 4, 4},
                                                      extra, 3);
            PngExpectSameAsLibpng(file, ("type " + std::to_string(c.colorType) + " depth " + std::to_string(c.depth) +
                                         " width " + std::to_string(width)).c_str());
        }
}

TEST(BaseImagePng, TransparencyKeysMatchLibpng) {
    // Keys taken from a pixel of the image, so some pixels match them.
    std::mt19937 random(23);
    for (int colorType : {0, 2})
        for (int depth : {1, 2, 4, 8, 16}) {
            // RGB exists only at depths 8 and 16.
            if (colorType == 2 && depth < 8) continue;
            auto rows = PngTestRows(random, 5, 4, depth, colorType);
            Bytes key;
            if (colorType == 0) {
                // Below 8 bits the first pixel sits in the top bits of the byte: at depth 2, 0xB4
                // >> 6 = 2.
                const int sample = depth < 8 ? rows[1][0] >> (8 - depth) : rows[1][0];
                // At depth 16 the key's lowest bit is flipped, so it misses that pixel by 1. A
                // decoder that compared only high bytes would make the pixel transparent.
                key = depth == 16 ? Bytes{rows[1][0], uint8_t(rows[1][1] ^ 1)} : Bytes{0, uint8_t(sample)};
            } else {
                const int step = depth / 8;
                for (int c = 0; c < 3; ++c)
                    key.insert(key.end(), {rows[2][c * step], uint8_t(depth == 16 ? rows[2][c * step + 1] ^ 1 : rows[2][c])});
                // The key holds two bytes per sample at every depth, so 8-bit samples need a zero
                // byte in front. This replaces what the loop built.
                if (depth == 8) key = {0, rows[2][0], 0, rows[2][1], 0, rows[2][2]};
            }
            const Bytes file = ImageWriter::PngSimple(5, 4, depth, colorType, rows, {4, 1}, {{"tRNS", key}});
            PngExpectSameAsLibpng(file, ("keyed type " + std::to_string(colorType) + " depth " + std::to_string(depth)).c_str());
            LoadedImage own;
            RunLoader(BaseImage_LoadPngDirect, file, &own);
            // A file with a key gets an alpha channel whether or not a pixel matches.
            EXPECT_EQ(own.image.Format.AlphaWidth, 8);
        }
}

TEST(BaseImagePng, FormatsPitchAndSampleValues) {
    // A 3-pixel RGB row: pitch 9, bytes blue, green, red.
    LoadedImage rgb;
    RunLoader(BaseImage_LoadPngDirect, ImageWriter::PngSimple(3, 1, 8, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9}}, {0}), &rgb);
    ASSERT_EQ(rgb.result, 0);
    // Rows are packed without padding to 4 bytes.
    EXPECT_EQ(rgb.image.Pitch, 9);
    EXPECT_EQ(rgb.image.Format.ColorBits, 24);
    EXPECT_EQ(rgb.Row(0)[0], 3);
    EXPECT_EQ(rgb.Row(0)[2], 1);

    // 1-bit grey: levels 0 and 255; with the key 1: white transparent.
    const std::vector<Bytes> bits = {{0x80}};  // pixels 1, 0
    LoadedImage grey, keyed;
    RunLoader(BaseImage_LoadPngDirect, ImageWriter::PngSimple(2, 1, 1, 0, bits, {0}), &grey);
    ASSERT_EQ(grey.result, 0);
    EXPECT_EQ(grey.Row(0)[0], 255);
    EXPECT_EQ(grey.Row(0)[1], 0);
    RunLoader(BaseImage_LoadPngDirect, ImageWriter::PngSimple(2, 1, 1, 0, bits, {0}, {{"tRNS", {0, 1}}}), &keyed);
    // The key turns the one-byte grey into four bytes per pixel, so alpha is at offset 3. The
    // matching pixel keeps its white colour.
    ASSERT_EQ(keyed.result, 0);
    EXPECT_EQ(keyed.Row(0)[0], 255);
    EXPECT_EQ(keyed.Row(0)[3], 0);
    EXPECT_EQ(keyed.Row(0)[4 + 3], 255);

    // 16-bit keys compare whole samples, in both decoders: the pixel that
    // differs from the key in a low byte only stays opaque.
    const Bytes greyKey = {0x10, 0x55}, rgbKey = {0x10, 0x55, 0x20, 0x66, 0x30, 0x77};
    // The second pixel of each row differs from the key only in its last byte, 0x54 against 0x55
    // or 0x76 against 0x77.
    const Bytes greyRow = {0x10, 0x55, 0x10, 0x54}, rgbRow = {0x10, 0x55, 0x20, 0x66, 0x30, 0x77,
                                                             0x10, 0x55, 0x20, 0x66, 0x30, 0x76};
    for (IMAGE_LOADER loader : {BaseImage_LoadPngDirect, BaseImage_LoadPngLib})
        for (const auto& [colorType, row, key] : {std::tuple{0, greyRow, greyKey}, std::tuple{2, rgbRow, rgbKey}}) {
            LoadedImage wide;
            RunLoader(loader, ImageWriter::PngSimple(2, 1, 16, colorType, {row}, {0}, {{"tRNS", key}}), &wide);
            ASSERT_EQ(wide.result, 0);
            EXPECT_EQ(wide.Row(0)[3], 0) << colorType;
            EXPECT_EQ(wide.Row(0)[4 + 3], 255) << colorType;
            // The stored red is the high byte of the 16-bit sample; the low byte only takes part
            // in the comparison.
            EXPECT_EQ(wide.Row(0)[4 + 2], 0x10) << colorType;
        }

    // A palette of 16 entries with 4 alphas; a longer tRNS is cut at 256.
    std::mt19937 random(3);
    LoadedImage palette;
    RunLoader(BaseImage_LoadPngDirect,
              ImageWriter::PngSimple(1, 1, 8, 3, {{2}}, {0}, {PngTestPalette(random, 16), {"tRNS", {10, 20, 30, 40}}}),
              &palette);
    ASSERT_EQ(palette.result, 0);
    EXPECT_EQ(palette.image.Format.MaxPaletteIndex, 15);
    EXPECT_EQ(palette.image.Format.Palette[3][3], 40);
    // Entries beyond the four given alphas are opaque.
    EXPECT_EQ(palette.image.Format.Palette[4][3], 255);
    EXPECT_EQ(palette.image.Format.AlphaWidth, 8);
    LoadedImage plainPalette;
    RunLoader(BaseImage_LoadPngDirect, ImageWriter::PngSimple(1, 1, 8, 3, {{2}}, {0}, {PngTestPalette(random, 16)}),
              &plainPalette);
    EXPECT_EQ(plainPalette.image.Format.AlphaWidth, 0);
    // Without tRNS the format has no alpha, and the fourth byte of an entry is 0 rather than 255.
    EXPECT_EQ(plainPalette.image.Format.Palette[2][3], 0);
    LoadedImage longKey;
    RunLoader(BaseImage_LoadPngDirect,
              ImageWriter::PngSimple(1, 1, 8, 3, {{2}}, {0}, {PngTestPalette(random, 16), {"tRNS", Bytes(300, 9)}}),
              &longKey);
    EXPECT_EQ(longKey.result, 0);
    // A short grey key is ignored.
    LoadedImage shortKey;
    RunLoader(BaseImage_LoadPngDirect, ImageWriter::PngSimple(1, 1, 8, 0, {{5}}, {0}, {{"tRNS", {0}}}), &shortKey);
    ASSERT_EQ(shortKey.result, 0);
    // One byte is less than the two a grey key needs. The image therefore stays at one byte per
    // pixel, with no alpha added.
    EXPECT_EQ(shortKey.image.Format.BytesPerPixel, 1);
}

TEST(BaseImagePng, FormatOnlyAndWhatIsLeftToTheNextLoader) {
    // Format only: the header suffices, even over corrupt data.
    std::vector<PngChunk> chunks = {ImageWriter::PngIhdr(4, 3, 8, 6), {"IDAT", {1, 2, 3}}, {"IEND", {}}};
    LoadedImage header;
    RunLoader(BaseImage_LoadPngDirect, ImageWriter::PngFile(chunks), &header, 1);
    EXPECT_EQ(header.result, 0);
    EXPECT_EQ(header.image.Pixels, nullptr);
    // The pitch of 4 pixels * 4 bytes is known from the header alone; the IDAT bytes are not valid
    // compressed data.
    EXPECT_EQ(header.image.Pitch, 16);

    // Interlaced: refused here, decoded by libpng through the chain.
    std::mt19937 random(5);
    const auto rows = PngTestRows(random, 9, 9, 8, 2);
    Bytes plain = ImageWriter::PngSimple(9, 9, 8, 2, rows, {0});
    LoadedImage interlaced, chained, reference;
    // libpng writes the interlaced form of the same pixels.
    RunLoader(BaseImage_LoadPngDirect, plain, &reference);
    ASSERT_EQ(reference.result, 0);
    // The same rows in the interlaced order, so the plain file decoded above serves as the
    // expected picture.
    const Bytes adam7 = PngWriteInterlaced(9, 9, 8, PNG_COLOR_TYPE_RGB, rows);
    RunLoader(BaseImage_LoadPngDirect, adam7, &interlaced);
    EXPECT_EQ(interlaced.result, -1);
    LoadBytes(adam7, &chained);
    ASSERT_EQ(chained.result, 0);
    EXPECT_EQ(AsArgb(&chained.image), AsArgb(&reference.image));

    // Not a memory stream: refused.
    MEM_STREAM* memory = MemStream_Open(plain.data(), uint32_t(plain.size()));
    STREAM_FUNCTIONS other = *File_GetMemStreamOps();
    // This reads exactly as the memory stream does, but through another function. The decoder must
    // refuse it because the function table no longer matches, even though the data behind it is
    // the same.
    other.Read = [](void* b, size_t s, size_t c, void* d) { return MemStream_Read(b, s, c, static_cast<MEM_STREAM*>(d)); };
    STREAM_DATA stream{other, memory};
    BASEIMAGE image{};
    EXPECT_EQ(BaseImage_LoadPngDirect(&stream, &image, 0), -1);
    MemStream_Close(memory);
}

TEST(BaseImagePng, DamagedFilesAreRefusedOrBounded) {
    const Bytes good = ImageWriter::PngSimple(2, 2, 8, 6, {Bytes(8, 1), Bytes(8, 2)}, {0});
    // Each file breaks a single rule of structure, size or palette. 771 bytes, for instance, are
    // 257 entries of 3 bytes, one more than an 8-bit index can reach.
    struct Case {
        const char* what;
        std::vector<PngChunk> chunks;
    } cases[] = {
        {"no IDAT", {ImageWriter::PngIhdr(2, 2, 8, 6), {"IEND", {}}}},
        {"IHDR of 12 bytes", {{"IHDR", Bytes(12, 1)}, {"IDAT", {0}}, {"IEND", {}}}},
        {"two IHDR", {ImageWriter::PngIhdr(1, 1, 8, 0), ImageWriter::PngIhdr(1, 1, 8, 0), {"IDAT", {0}}}},
        {"zero width", {ImageWriter::PngIhdr(0, 1, 8, 0), {"IDAT", {0}}}},
        {"sides past INT32_MAX", {ImageWriter::PngIhdr(0x80000000u, 1, 8, 0), {"IDAT", {0}}}},
        {"buffer past INT32_MAX", {ImageWriter::PngIhdr(0x7FFFFFFF, 0x7FFFFFFF, 8, 6), {"IDAT", {0}}}},
        {"palette depth 16", {ImageWriter::PngIhdr(1, 1, 16, 3), {"PLTE", Bytes(3, 0)}, {"IDAT", {0}}}},
        {"palette of 257 entries", {ImageWriter::PngIhdr(1, 1, 8, 3), {"PLTE", Bytes(771, 0)}, {"IDAT", {0}}}},
        {"palette image without PLTE", {ImageWriter::PngIhdr(1, 1, 8, 3), {"IDAT", {0}}}},
        {"colour type 5", {ImageWriter::PngIhdr(1, 1, 8, 5), {"IDAT", {0}}}},
    };
    for (const Case& c : cases) {
        LoadedImage image;
        RunLoader(BaseImage_LoadPngDirect, ImageWriter::PngFile(c.chunks), &image);
        EXPECT_EQ(image.result, -1) << c.what;
    }
    // A filter byte above 4 at depth 8 is refused.
    LoadedImage filter5;
    RunLoader(BaseImage_LoadPngDirect, ImageWriter::PngSimple(2, 1, 8, 0, {{1, 2}}, {5}), &filter5);
    EXPECT_EQ(filter5.result, -1);
    // A chunk whose length runs past the end.
    Bytes past = good;
    // Changes the lowest byte of the IHDR length from 13 to 255, more than the small file holds.
    past[8 + 3] = 0xFF;
    LoadedImage pastEnd;
    RunLoader(BaseImage_LoadPngDirect, past, &pastEnd);
    EXPECT_EQ(pastEnd.result, -1);
    // A wrong CRC decodes as if it were right.
    Bytes crc = good;
    // Skips the 8-byte signature, 8 bytes of length and type and 13 bytes of data to reach the
    // first byte of the IHDR checksum.
    crc[8 + 8 + 13] ^= 0xFF;
    LoadedImage wrongCrc;
    RunLoader(BaseImage_LoadPngDirect, crc, &wrongCrc);
    EXPECT_EQ(wrongCrc.result, 0);
    // The number 33 is the signature plus the whole IHDR chunk, 8 + 25. Copies may load or fail,
    // so no result is checked.
    ForEachDamagedCopy(good, 33, [](const Bytes& damaged) {
        LoadedImage image;
        RunLoader(BaseImage_LoadPngDirect, damaged, &image);
    });
}

// A 57-byte file whose chunk after IHDR declares almost 2 GiB: libpng used
// to spend a minute on the declared length before refusing it, and the
// chain handed it on to every later loader. It is refused at once.
TEST(BaseImagePng, AChunkDeclaringMoreThanTheFileIsRefusedAtOnce) {
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "IDAT"}) {
        Bytes file = ImageWriter::PngFile({ImageWriter::PngIhdr(1, 1, 8, 2)});
        // Keeps only the signature and IHDR, 12 bytes of chunk frame around 13 of data, so the
        // chunk added next follows directly.
        file.resize(8 + 12 + 13);
        // Chunk lengths are stored with the highest byte first.
        for (int shift : {24, 16, 8, 0}) file.push_back(uint8_t(0x7FFFFFF0u >> shift));
        file.insert(file.end(), type, type + 4);
        // Sixteen filler bytes stand where almost 2 GiB are declared, which brings the file to 33
        // + 4 + 4 + 16 = 57 bytes.
        file.insert(file.end(), 16, 'x');
        ASSERT_EQ(file.size(), 57u);
        // The time covers both the whole chain and the libpng loader alone, since each must refuse
        // on its own.
        const auto start = std::chrono::steady_clock::now();
        LoadedImage chained, library;
        LoadBytes(file, &chained);
        RunLoader(BaseImage_LoadPngLib, file, &library);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(chained.result, -1) << type;
        EXPECT_EQ(library.result, -1) << type;
        // The limit is far above what a refusal needs, so a slow machine does not fail the test.
        EXPECT_LT(took, std::chrono::seconds(2)) << type;
    }
    // A cut file, whose last chunk only runs past the end, is left to the
    // loaders as before.
    const Bytes good = ImageWriter::PngSimple(2, 2, 8, 6, {Bytes(8, 1), Bytes(8, 2)}, {0});
    // Twenty bytes are more than the closing 12-byte IEND, so the cut reaches into the image data
    // chunk.
    const Bytes cut(good.begin(), good.end() - 20);
    MEM_STREAM* memory = MemStream_Open(cut.data(), uint32_t(cut.size()));
    STREAM_DATA stream{*File_GetMemStreamOps(), memory};
    // The result 0 lets the loaders try the file: running a few bytes past the end is not taken
    // for an oversized chunk.
    EXPECT_EQ(BaseImage_PngDeclaresOversizedChunk(&stream), 0);
    MemStream_Close(memory);
}

}  // namespace
