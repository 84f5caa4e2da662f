// Our PNG, BMP and TGA loaders against stb_image, a decoder written
// independently of ours: the same bytes, made at test time, must give the
// same 32-bit ARGB pixels. Where the two decoders differ by design the case
// says so and is skipped rather than bent to fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"

// stb_image is a Debian package of the build machine (tests only); the
// cross builds have no copy and skip these tests.
#if __has_include(<stb/stb_image.h>)
#define TOVIX_HAVE_STB_IMAGE 1
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#else
#define TOVIX_HAVE_STB_IMAGE 0
#endif

using namespace Tovix;
using namespace BaseImageTest;
using ImageWriter::BmpLayout;
using ImageWriter::PngChunk;
using ImageWriter::TgaLayout;

namespace {

#if TOVIX_HAVE_STB_IMAGE

// stb's decode as ARGB values row by row; empty when stb refuses the file.
// Sixteen-bit samples are taken from stb's 16-bit output by their high byte,
// which is what our decoders keep (stb's own 8-bit output scales them its
// own way).
std::vector<uint32_t> StbDecodeArgb(const Bytes& file, bool sixteenBit, int* width, int* height) {
    int channels = 0;
    std::vector<uint32_t> out;
    if (sixteenBit) {
        stbi_us* pixels = stbi_load_16_from_memory(file.data(), int(file.size()), width, height, &channels, 4);
        if (pixels == nullptr) return out;
        for (size_t i = 0; i < size_t(*width) * size_t(*height); ++i) {
            const stbi_us* p = pixels + 4 * i;
            out.push_back(uint32_t(p[3] >> 8) << 24 | uint32_t(p[0] >> 8) << 16 | uint32_t(p[1] >> 8) << 8 |
                          uint32_t(p[2] >> 8));
        }
        stbi_image_free(pixels);
        return out;
    }
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), width, height, &channels, 4);
    if (pixels == nullptr) return out;
    for (size_t i = 0; i < size_t(*width) * size_t(*height); ++i) {
        const stbi_uc* p = pixels + 4 * i;
        out.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]));
    }
    stbi_image_free(pixels);
    return out;
}

std::string StbHex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Equal pixel lists; else the first difference, in hexadecimal ARGB.
testing::AssertionResult StbSamePixels(const std::vector<uint32_t>& own, const std::vector<uint32_t>& reference) {
    if (own.size() != reference.size())
        return testing::AssertionFailure() << own.size() << " pixels, stb " << reference.size();
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i] != reference[i])
            return testing::AssertionFailure() << "pixel " << i << ": " << StbHex(own[i]) << ", stb " << StbHex(reference[i]);
    return testing::AssertionSuccess();
}

// The loader (and the whole load entry) against stb, pixel for pixel.
// `storedBits` keeps the bits of each ARGB value that the file stores: with
// 5- and 6-bit fields both decoders keep the field in the top bits of the
// byte but fill the bits below by different rules (we shift, stb scales), so
// only the stored bits are compared.
void StbExpectSame(IMAGE_LOADER loader, const Bytes& file, const std::string& what, bool sixteenBit = false,
                   uint32_t storedBits = 0xFFFFFFFFu) {
    int width = 0, height = 0;
    std::vector<uint32_t> reference = StbDecodeArgb(file, sixteenBit, &width, &height);
    for (uint32_t& v : reference) v &= storedBits;
    auto ownArgb = [storedBits](LoadedImage* image) {
        std::vector<uint32_t> argb = AsArgb(&image->image);
        for (uint32_t& v : argb) v &= storedBits;
        return argb;
    };
    ASSERT_FALSE(reference.empty()) << what << ": stb refused it (" << stbi_failure_reason() << ")";
    LoadedImage own, chained;
    RunLoader(loader, file, &own);
    ASSERT_EQ(own.result, 0) << what;
    EXPECT_EQ(own.image.Width, width) << what;
    EXPECT_EQ(own.image.Height, height) << what;
    EXPECT_TRUE(StbSamePixels(ownArgb(&own), reference)) << what;
    LoadBytes(file, &chained);
    ASSERT_EQ(chained.result, 0) << what;
    EXPECT_TRUE(StbSamePixels(ownArgb(&chained), reference)) << what << " through the load entry";
}

int StbPngChannels(int colorType) {
    return colorType == 0 || colorType == 3 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
}

// Random rows of a colour type and depth; palette indices stay inside the
// palette.
std::vector<Bytes> StbPngRows(std::mt19937& random, uint32_t width, uint32_t height, int depth, int colorType,
                              int paletteEntries) {
    const size_t rowBytes = (size_t(width) * StbPngChannels(colorType) * depth + 7) / 8;
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < height; ++y) {
        Bytes row = RandomImageBytes(random, rowBytes);
        if (colorType == 3 && depth == 8)
            for (uint8_t& b : row) b = uint8_t(b % paletteEntries);
        rows.push_back(row);
    }
    return rows;
}

constexpr uint32_t STB_BITS_555 = 0xFFF8F8F8u, STB_BITS_565 = 0xFFF8FCF8u;
const uint32_t STB_MASKS_XRGB[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
const uint32_t STB_MASKS_RGBX[3] = {0xFF000000, 0x00FF0000, 0x0000FF00};

struct StbPngKind {
    int colorType, depth;
};
const StbPngKind STB_PNG_KINDS[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                    {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

std::string StbPngName(const StbPngKind& k, uint32_t width, const char* form) {
    return std::string(form) + " type " + std::to_string(k.colorType) + " depth " + std::to_string(k.depth) +
           " width " + std::to_string(width);
}

TEST(BaseImageStb, PngOfEveryColourTypeAndDepth) {
    std::mt19937 random(41);
    for (const StbPngKind& k : STB_PNG_KINDS)
        for (uint32_t width : {1u, 5u, 16u}) {
            const uint32_t height = 7;
            const int entries = k.colorType == 3 ? 1 << std::min(k.depth, 8) : 0;
            const Bytes palette = RandomImageBytes(random, size_t(entries) * 3);
            std::vector<PngChunk> extra;
            if (entries > 0) extra.push_back({"PLTE", palette});
            const auto rows = StbPngRows(random, width, height, k.depth, k.colorType, std::max(entries, 1));
            const bool sixteen = k.depth == 16;
            const Bytes plain = ImageWriter::PngSimple(width, height, k.depth, k.colorType, rows, {1, 2, 3, 4, 0}, extra, 2);
            StbExpectSame(BaseImage_LoadPngDirect, plain, StbPngName(k, width, "plain"), sixteen);
            StbExpectSame(BaseImage_LoadPngLib, plain, StbPngName(k, width, "plain, libpng"), sixteen);
            // Our own decoder refuses interlaced files; libpng decodes them.
            const Bytes adam7 = PngWriteInterlaced(width, height, k.depth, k.colorType, rows, palette);
            StbExpectSame(BaseImage_LoadPngLib, adam7, StbPngName(k, width, "interlaced"), sixteen);
        }
}

TEST(BaseImageStb, PngTransparency) {
    std::mt19937 random(43);
    // A palette with alpha for its first entries only.
    for (int depth : {2, 8}) {
        const int entries = 1 << depth;
        const Bytes palette = RandomImageBytes(random, size_t(entries) * 3);
        const Bytes alphas = RandomImageBytes(random, size_t(entries / 2));
        const auto rows = StbPngRows(random, 9, 5, depth, 3, entries);
        const std::string what = "palette alpha depth " + std::to_string(depth);
        StbExpectSame(BaseImage_LoadPngDirect,
                      ImageWriter::PngSimple(9, 5, depth, 3, rows, {0}, {{"PLTE", palette}, {"tRNS", alphas}}), what);
        StbExpectSame(BaseImage_LoadPngLib, PngWriteInterlaced(9, 5, depth, 3, rows, palette, alphas), what + " interlaced");
    }
    // Colour keys taken from a pixel, so some pixels match; at depth 16 the
    // next pixel differs from the key in the low byte of its last sample
    // only and must stay opaque (the whole sample is compared).
    const StbPngKind keyed[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}};
    for (const StbPngKind& k : keyed) {
        const int colorType = k.colorType, depth = k.depth;
        auto rows = StbPngRows(random, 6, 4, depth, colorType, 1);
        if (depth == 16) {
            const size_t pixelBytes = colorType == 0 ? 2 : 6;
            std::copy_n(rows[2].begin(), pixelBytes, rows[2].begin() + std::ptrdiff_t(pixelBytes));
            rows[2][2 * pixelBytes - 1] ^= 1;
        }
        Bytes key;
        if (depth < 8) {
            key = {0, uint8_t(rows[2][0] >> (8 - depth))};
        } else {
            const int step = depth / 8;
            for (int c = 0; c < (colorType == 0 ? 1 : 3); ++c)
                key.insert(key.end(), {depth == 16 ? rows[2][c * step] : uint8_t(0), rows[2][c * step + step - 1]});
        }
        const std::string what = "key type " + std::to_string(colorType) + " depth " + std::to_string(depth);
        const Bytes file = ImageWriter::PngSimple(6, 4, depth, colorType, rows, {0}, {{"tRNS", key}});
        StbExpectSame(BaseImage_LoadPngDirect, file, what, depth == 16);
        StbExpectSame(BaseImage_LoadPngLib, PngWriteInterlaced(6, 4, depth, colorType, rows, {}, key),
                      what + " interlaced", depth == 16);
    }
}

// Rows of `bytesPerPixel`-byte pixels drawn from a few values, so that
// runs occur.
std::vector<Bytes> StbFewValueRows(std::mt19937& random, int width, int height, int bytesPerPixel) {
    std::vector<Bytes> values;
    for (int i = 0; i < 5; ++i) values.push_back(RandomImageBytes(random, size_t(bytesPerPixel)));
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            const Bytes& v = values[random() % 3 == 0 ? random() % values.size() : (x / 3) % values.size()];
            row.insert(row.end(), v.begin(), v.end());
        }
        rows.push_back(row);
    }
    return rows;
}

Bytes StbPackBits(const Bytes& indices, int bits) {
    Bytes out((indices.size() * size_t(bits) + 7) / 8, 0);
    for (size_t i = 0; i < indices.size(); ++i)
        out[i * bits / 8] |= uint8_t((indices[i] & ((1 << bits) - 1)) << (8 - bits - int(i * bits % 8)));
    return out;
}

TEST(BaseImageStb, BmpHeadersDepthsAndMasks) {
    std::mt19937 random(47);
    const int width = 7, height = 5;
    for (uint32_t header : {40u, 108u, 124u})
        for (bool topDown : {false, true}) {
            auto name = [&](const std::string& kind) {
                return kind + " header " + std::to_string(header) + (topDown ? " top-down" : " bottom-up");
            };
            auto layoutFor = [&](int bits, uint32_t compression, const std::vector<Bytes>& rows) {
                BmpLayout layout;
                layout.width = width;
                layout.height = topDown ? -height : height;
                layout.bitCount = bits;
                layout.compression = compression;
                layout.headerBytes = header;
                layout.pixelData = ImageWriter::BmpRows(rows, topDown);
                return layout;
            };
            for (int bits : {1, 4, 8}) {
                std::vector<Bytes> rows;
                for (int y = 0; y < height; ++y) {
                    Bytes indices = RandomImageBytes(random, width);
                    for (uint8_t& i : indices) i = uint8_t(i % (1 << bits));
                    rows.push_back(bits == 8 ? indices : StbPackBits(indices, bits));
                }
                BmpLayout layout = layoutFor(bits, 0, rows);
                for (int i = 0; i < 1 << bits; ++i) layout.palette.push_back(random() & 0xFFFFFF);
                StbExpectSame(BaseImage_LoadBmp, ImageWriter::BmpFile(layout), name("palette " + std::to_string(bits)));
            }
            std::vector<Bytes> rows24;
            for (int y = 0; y < height; ++y) rows24.push_back(RandomImageBytes(random, width * 3));
            StbExpectSame(BaseImage_LoadBmp, ImageWriter::BmpFile(layoutFor(24, 0, rows24)), name("24-bit"));
            // Sixteen-bit pixels, 5-5-5 plain and 5-6-5 with masks; 32-bit
            // pixels plain and with masks in both orders our loader reads.
            std::vector<Bytes> rows16, rows32;
            for (int y = 0; y < height; ++y) {
                rows16.push_back(RandomImageBytes(random, width * 2));
                rows32.push_back(RandomImageBytes(random, width * 4));
            }
            StbExpectSame(BaseImage_LoadBmp, ImageWriter::BmpFile(layoutFor(16, 0, rows16)), name("16-bit 555"), false,
                          STB_BITS_555);
            BmpLayout masked16 = layoutFor(16, 3, rows16);
            masked16.masks[0] = 0xF800, masked16.masks[1] = 0x07E0, masked16.masks[2] = 0x001F;
            StbExpectSame(BaseImage_LoadBmp, ImageWriter::BmpFile(masked16), name("16-bit 565"), false, STB_BITS_565);
            StbExpectSame(BaseImage_LoadBmp, ImageWriter::BmpFile(layoutFor(32, 0, rows32)), name("32-bit"));
            for (const uint32_t* masks : {STB_MASKS_XRGB, STB_MASKS_RGBX}) {
                BmpLayout masked32 = layoutFor(32, 3, rows32);
                std::copy(masks, masks + 3, masked32.masks);
                StbExpectSame(BaseImage_LoadBmp, ImageWriter::BmpFile(masked32), name("32-bit masks"));
            }
            // Masks in any other order are left to the platform's conversion,
            // which the headless build has not: nothing of ours to compare.
        }
}

TEST(BaseImageStb, BmpRunLengthIsOursAlone) {
    // stb_image does not decode run-length BMPs: nothing to compare with, so
    // only its refusal is checked (our loader is tested on worked values).
    BmpLayout rle;
    rle.width = 4, rle.height = 2, rle.bitCount = 8, rle.compression = 1;
    rle.palette.assign(256, 0x123456);
    rle.pixelData = {4, 1, 0, 0, 4, 2, 0, 1};
    int width = 0, height = 0;
    EXPECT_TRUE(StbDecodeArgb(ImageWriter::BmpFile(rle), false, &width, &height).empty());
    LoadedImage own;
    RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(rle), &own);
    EXPECT_EQ(own.result, 0);
}

// TGA run-length packets: runs of equal pixels as one repeated pixel, the
// rest as raw packets, at most 128 pixels each and none across a row's end.
Bytes StbTgaRle(const std::vector<Bytes>& rows, int bytesPerPixel) {
    Bytes out;
    for (const Bytes& row : rows) {
        const size_t count = row.size() / size_t(bytesPerPixel);
        auto same = [&](size_t a, size_t b) {
            return std::equal(row.begin() + a * bytesPerPixel, row.begin() + (a + 1) * bytesPerPixel,
                              row.begin() + b * bytesPerPixel);
        };
        size_t x = 0;
        while (x < count) {
            size_t run = 1;
            while (x + run < count && run < 128 && same(x, x + run)) ++run;
            if (run > 1) {
                out.push_back(uint8_t(0x80 | (run - 1)));
                out.insert(out.end(), row.begin() + x * bytesPerPixel, row.begin() + (x + 1) * bytesPerPixel);
                x += run;
                continue;
            }
            size_t raw = 1;
            while (x + raw < count && raw < 128 && !(x + raw + 1 < count && same(x + raw, x + raw + 1))) ++raw;
            out.push_back(uint8_t(raw - 1));
            out.insert(out.end(), row.begin() + x * bytesPerPixel, row.begin() + (x + raw) * bytesPerPixel);
            x += raw;
        }
    }
    return out;
}

Bytes StbTgaRows(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

TEST(BaseImageStb, TgaTrueColourAndColourMaps) {
    std::mt19937 random(53);
    const int width = 9, height = 4;
    for (bool rle : {false, true})
        for (bool topDown : {false, true}) {
            const std::string form = std::string(rle ? "run-length" : "plain") + (topDown ? " top-down" : " bottom-up");
            // Rows given top row first, stored in the file's order.
            auto layoutFor = [&](int type, int depth, const std::vector<Bytes>& rows, int bytesPerPixel) {
                TgaLayout layout;
                layout.type = rle ? type + 8 : type;
                layout.width = width, layout.height = height, layout.depth = depth;
                layout.descriptor = (topDown ? 0x20 : 0) | (depth == 32 ? 8 : 0);
                const std::vector<Bytes> stored = topDown ? rows : std::vector<Bytes>(rows.rbegin(), rows.rend());
                layout.pixelData = rle ? StbTgaRle(stored, bytesPerPixel) : StbTgaRows(stored);
                layout.footer = rle;
                return layout;
            };
            auto trueColour = [&](int depth) {
                const int bytesPerPixel = depth / 8;
                return layoutFor(2, depth, StbFewValueRows(random, width, height, bytesPerPixel), bytesPerPixel);
            };
            StbExpectSame(BaseImage_LoadTga, ImageWriter::TgaFile(trueColour(24)), form + " 24-bit");
            StbExpectSame(BaseImage_LoadTga, ImageWriter::TgaFile(trueColour(32)), form + " 32-bit");
            // Grey TGA files are refused by our TGA loader (the chain goes on
            // to the next loader): not compared.
            // A colour map of five 24- or 32-bit entries.
            for (int entryBits : {24, 32}) {
                std::vector<Bytes> indices = StbFewValueRows(random, width, height, 1);
                for (Bytes& row : indices)
                    for (uint8_t& index : row) index = uint8_t(index % 5);
                TgaLayout mapped = layoutFor(1, 8, indices, 1);
                mapped.colorMapType = 1, mapped.mapFirst = 0, mapped.mapLength = 5, mapped.mapEntryBits = entryBits;
                mapped.colorMap = RandomImageBytes(random, size_t(5 * entryBits / 8));
                if (entryBits == 32) mapped.descriptor |= 8;
                StbExpectSame(BaseImage_LoadTga, ImageWriter::TgaFile(mapped),
                              form + " colour map " + std::to_string(entryBits));
            }
            StbExpectSame(BaseImage_LoadTga, ImageWriter::TgaFile(trueColour(16)), form + " 16-bit", false,
                          STB_BITS_555);
        }
}

#else

TEST(BaseImageStb, NeedsStbImage) { GTEST_SKIP() << "stb_image is not installed for this build"; }

#endif

}  // namespace
