/*
 * Checks pixel format conversion, half floats, drawing, flips, halving and size limits against
 * results worked out by hand. ConvertOne pushes a single pixel through BaseImage_ConvertBlit, and
 * the first and fourth conversion tests are built on it: one compares with literal values, the
 * other with ConvertReference, a plain recomputation from the masks. Some format pairs have direct
 * paths whose results differ from the general rule, so their values are written out and not taken
 * from the reference. The image tests create a BASEIMAGE, change it in steps that build on each
 * other, and release it at the end.
 */
#include <gtest/gtest.h>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"

using namespace Tovix;
using namespace BaseImageTest;

namespace {

// Describes a format by depth and channel masks alone. The three closing zeros are the channel
// count, channel width and float flag, which only channel formats such as those in
// ChannelFloatAndPackedFormats fill in.
PIXEL_FORMAT ConvertTestMasks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    PIXEL_FORMAT f;
    PixelFormat_Setup(&f, bits, r, g, b, a, 0, 0, 0);
    return f;
}

// One pixel from one format into another.
uint32_t ConvertOne(const PIXEL_FORMAT& from, uint32_t value, const PIXEL_FORMAT& to, CONVERT_BLIT_OPTIONS* options = nullptr) {
    // Sixteen zeroed bytes hold even a pixel of four 32-bit channels, and they leave zeros beyond
    // the bytes a narrow destination writes. The value goes in low byte first, so a 16-bit source
    // reads just its lower half.
    uint8_t source[16] = {}, dest[16] = {};
    std::memcpy(source, &value, 4);
    const int32_t rect[4] = {0, 0, 1, 1};
    EXPECT_EQ(BaseImage_ConvertBlit(dest, 16, &to, source, 16, &from, 0, 0, rect, options), 0);
    uint32_t out = 0;
    std::memcpy(&out, dest, 4);
    // Cuts the result to the destination's own size, so 16-bit and 24-bit expectations need no
    // upper bytes.
    return to.ColorBits == 16 ? out & 0xFFFF : to.ColorBits == 24 ? out & 0xFFFFFF : out;
}

// The literals fix what each format pair gives, bit for bit. A change to a direct path that only
// alters rounding or the low bits of a channel shows up here.
TEST(BaseImageConvert, WorkedValuesOfDirectPathsAndTheGeneralRule) {
    PIXEL_FORMAT argb, xrgb, abgr, rgb24, r565;
    PixelFormat_SetArgb8(&argb);
    PixelFormat_SetXrgb8(&xrgb);
    PixelFormat_SetAbgr8(&abgr);
    PixelFormat_SetRgb8(&rgb24);
    PixelFormat_SetR5G6B5(&r565);
    const PIXEL_FORMAT x555 = ConvertTestMasks(16, 0x7C00, 0x3E0, 0x1F, 0);
    const PIXEL_FORMAT a555 = ConvertTestMasks(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    const PIXEL_FORMAT a444 = ConvertTestMasks(16, 0xF00, 0xF0, 0xF, 0xF000);
    const PIXEL_FORMAT xrgbNoAlways = ConvertTestMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) ;
    (void)xrgbNoAlways;
    PIXEL_FORMAT xrgbMasksNoAlpha = xrgb;
    // With AlwaysSetMask cleared this format has the XRGB colour masks but no bits that are forced
    // on, so the top byte should stay 0 below.
    xrgbMasksNoAlpha.AlwaysSetMask = 0;
    // Five-bit 31 becomes 31 << 3 = 0xF8 with zero low bits, not 0xFF. The source has no alpha, so
    // the pixel is opaque.
    EXPECT_EQ(ConvertOne(x555, 0x7FFF, argb), 0xFFF8F8F8u);
    // Four-bit channels are repeated into both halves of the byte: 8 gives 0x88, 0xC gives 0xCC
    // and 4 gives 0x44.
    EXPECT_EQ(ConvertOne(a444, 0xF8C4, argb), 0xFF88CC44u);
    EXPECT_EQ(ConvertOne(r565, 0xFFFF, rgb24), 0xF8FCF8u);
    // The top byte passes through as 0x80 although XRGB has no alpha; it is not raised to 255.
    EXPECT_EQ(ConvertOne(argb, 0x80112233, xrgb), 0x80112233u);
    // Alpha 0x80 >> 7 = 1 sets bit 15, red 0x11 >> 3 = 2, green 0x22 >> 3 = 4 and blue 0x33 >> 3 =
    // 6, which pack to 0x8000 + 0x800 + 0x80 + 6.
    EXPECT_EQ(ConvertOne(argb, 0x80112233, a555), 0x8886u);
    EXPECT_EQ(ConvertOne(argb, 0x80112233, abgr), 0x80332211u);
    // The general rule would give green 2 here, since 1 * 1 / 31 adds nothing, and so 0x0041. This
    // direct path sets the extra low bit instead.
    EXPECT_EQ(ConvertOne(x555, 0x0021, r565), 0x0061u);  // green 1 becomes 3
    EXPECT_EQ(ConvertOne(r565, 0xFFFF, x555), 0x7FFFu);  // bit 15 written as 0
    EXPECT_EQ(ConvertOne(xrgb, 0x00FFFFFF, x555), 0x7FFFu);
    // Bit 15 is clear, so alpha is 0 while red is kept. In ABGR red is the lowest byte.
    EXPECT_EQ(ConvertOne(a555, 0x7C00, abgr), 0x000000F8u);
    EXPECT_EQ(ConvertOne(r565, 0xF800, xrgbMasksNoAlpha), 0x00F80000u);
    // A palette whose entries have fourth byte 0 gives opaque pixels.
    PIXEL_FORMAT pal;
    PixelFormat_SetPal8(&pal, 0);
    EXPECT_EQ(ConvertOne(pal, 7, argb) >> 24, 255u);

    // Keys: magenta becomes alpha 0, colour kept.
    CONVERT_BLIT_OPTIONS key;
    key.UseTransparentColor = true;
    key.TransparentColor = 0xFF00FF;
    // The key 0xFF00FF has no top byte, yet it matches 0xFFFF00FF: for XRGB only the colour bits
    // are compared.
    EXPECT_EQ(ConvertOne(xrgb, 0xFFFF00FF, argb, &key), 0x00FF00FFu);
    EXPECT_EQ(ConvertOne(xrgb, 0xFF123456, argb, &key), 0xFF123456u);
    EXPECT_EQ(ConvertOne(rgb24, 0xFF00FF, a555, &key), 0x7C1Fu);
    // 16-bit sources compare at their own precision and shift up with zero low bits.
    EXPECT_EQ(ConvertOne(r565, 0xF81F, argb, &key), 0x00F800F8u);
    // Blue 30 differs from the key's 0xFF >> 3 = 31, so the pixel stays opaque and becomes 30 << 3
    // = 0xF0.
    EXPECT_EQ(ConvertOne(r565, 0xF81E, argb, &key), 0xFFF800F0u);
    EXPECT_EQ(ConvertOne(x555, 0x7C1F, abgr, &key), 0x00F800F8u);
    EXPECT_EQ(ConvertOne(r565, 0xF81F, a555, &key), 0x7C1Fu);
    // Palette entries are compared as whole 32-bit values.
    pal.Palette[3][0] = 0xFF, pal.Palette[3][1] = 0, pal.Palette[3][2] = 0xFF, pal.Palette[3][3] = 0;
    // Entry 4 differs from entry 3 only in its fourth byte. That is enough to miss the key, and
    // the byte is not used as alpha either: the pixel comes out with 255.
    pal.Palette[4][0] = 0xFF, pal.Palette[4][1] = 0, pal.Palette[4][2] = 0xFF, pal.Palette[4][3] = 1;
    EXPECT_EQ(ConvertOne(pal, 3, argb, &key), 0x00FF00FFu);
    EXPECT_EQ(ConvertOne(pal, 4, argb, &key), 0xFFFF00FFu);

    // An empty rectangle writes nothing and fails.
    const int32_t empty[4] = {2, 0, 2, 1};
    uint32_t dest = 5, source = 6;
    EXPECT_EQ(BaseImage_ConvertBlit(&dest, 4, &argb, &source, 4, &argb, 0, 0, empty, nullptr), -1);
    EXPECT_EQ(dest, 5u);
}

TEST(BaseImageConvert, ChannelFloatAndPackedFormats) {
    PIXEL_FORMAT argb, f32, half, wide, one8, two8, nibbles;
    PixelFormat_SetArgb8(&argb);
    // Formats without masks: the last three arguments are channel count, bits per channel and
    // whether the channels are floats.
    PixelFormat_Setup(&f32, 0, 0, 0, 0, 0, 4, 32, 1);
    PixelFormat_Setup(&half, 0, 0, 0, 0, 0, 4, 16, 1);
    PixelFormat_Setup(&wide, 0, 0, 0, 0, 0, 2, 16, 0);
    PixelFormat_Setup(&one8, 0, 0, 0, 0, 0, 1, 8, 0);
    PixelFormat_Setup(&two8, 0, 0, 0, 0, 0, 2, 8, 0);
    // Only the depth is changed, so a destination byte now holds two pixels.
    nibbles = argb;
    nibbles.ColorBits = 4;
    const int32_t row[4] = {0, 0, 3, 1};
    const uint32_t colours[3] = {0xFF000000, 0x80FF4020, 0x01020304};
    float floats[12];
    uint32_t back[3];
    // Pitches are in bytes: three pixels of four floats take 48, three ARGB pixels take 12.
    ASSERT_EQ(BaseImage_ConvertBlit(floats, 48, &f32, colours, 12, &argb, 0, 0, row, nullptr), 0);
    EXPECT_FLOAT_EQ(floats[4], 1.0f);  // red of pixel 1
    ASSERT_EQ(BaseImage_ConvertBlit(back, 12, &argb, floats, 48, &f32, 0, 0, row, nullptr), 0);
    // The way to float and back must return the same bytes, including the partial alpha 0x80.
    EXPECT_EQ(back[1], 0x80FF4020u);
    uint16_t halves[12];
    ASSERT_EQ(BaseImage_ConvertBlit(halves, 24, &half, colours, 12, &argb, 0, 0, row, nullptr), 0);
    EXPECT_EQ(halves[4], 0x3C00);
    // 16-bit channels keep their high byte; missing channels are full.
    const uint16_t pairs[6] = {0x1234, 0xABCD, 0, 0, 0xFFFF, 0x8000};
    ASSERT_EQ(BaseImage_ConvertBlit(back, 12, &argb, pairs, 12, &wide, 0, 0, row, nullptr), 0);
    EXPECT_EQ(back[0], 0xFF12AB00u | 0xFF);
    // 8-bit channels: their direct paths.
    const uint8_t levels[3] = {7, 8, 9};
    ASSERT_EQ(BaseImage_ConvertBlit(back, 12, &argb, levels, 3, &one8, 0, 0, row, nullptr), 0);
    // A single 8-bit level is copied into all four bytes, alpha too, unlike the 16-bit case above
    // where missing channels become 255.
    EXPECT_EQ(back[2], 0x09090909u);
    uint8_t doubled[6];
    ASSERT_EQ(BaseImage_ConvertBlit(doubled, 6, &two8, levels, 3, &one8, 0, 0, row, nullptr), 0);
    // Index 3 is the second channel of pixel 1, which repeats the level 8 of its only source
    // channel.
    EXPECT_EQ(doubled[3], 8);
    // Packed 4-bit indices mask each index; an odd x is refused.
    PIXEL_FORMAT pal;
    PixelFormat_SetPal8(&pal, 0);
    const uint8_t indices[3] = {0x1F, 0x23, 0x05};
    uint8_t packed[2] = {};
    ASSERT_EQ(BaseImage_ConvertBlit(packed, 2, &nibbles, indices, 3, &pal, 0, 0, row, nullptr), 0);
    // The first pixel goes into the low half: 0x1F keeps 0xF, 0x23 keeps 3, together 0x3F. The
    // third index fills the low half of the next byte, whose high half stays 0.
    EXPECT_EQ(packed[0], 0x3F);
    EXPECT_EQ(packed[1], 0x05);
    EXPECT_EQ(BaseImage_ConvertBlit(packed, 2, &nibbles, indices, 3, &pal, 1, 0, row, nullptr), -1);
}

// Shows the ends of the range as well as ordinary values. 1e-6 is below 2^-15 and becomes 0. An
// exponent field of 0 is read like the others, with an implied leading one, so 0x0001 gives 2^-15
// * (1 + 1/1024).
TEST(BaseImageConvert, HalfFloats) {
    EXPECT_EQ(Float_ToHalf(1.0f), 0x3C00);
    EXPECT_EQ(Half_ToFloat(0x3C00), 1.0f);
    EXPECT_EQ(Float_ToHalf(1e-6f), 0);
    EXPECT_EQ(Float_ToHalf(-0.5f), 0xB800);
    EXPECT_EQ(Half_ToFloat(0x0001), 1.0f / 32768 * (1.0f + 1.0f / 1024));
}

TEST(BaseImageOps, FillCircleFlipsAndHalfScale) {
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateArgb8(4, 3, &image), 0);
    BaseImage_Fill(&image, 0, 0, 0, 0);
    // A rectangle that starts left of the image is clipped and still reaches pixel 3. One that
    // starts at column 4, just past the last, has nothing left to fill and fails.
    EXPECT_EQ(BaseImage_FillRect(&image, -5, 0, 10, 1, 1, 2, 3, 4), 0);
    EXPECT_EQ(BaseImage_FillRect(&image, 4, 0, 10, 1, 1, 2, 3, 4), -1);
    int r, g, b, a;
    ASSERT_EQ(BaseImage_GetPixelRgba(&image, 3, 0, &r, &g, &b, &a), 0);
    // The fill colour is 1, 2, 3, 4, so the sum 10 checks the four channels together.
    EXPECT_EQ(r + g + b + a, 10);
    EXPECT_EQ(BaseImage_GetPixelRgba(&image, 4, 0, &r, &g, &b, &a), -1);
    // Row 0 and row 2 exchanged, row 1 kept.
    BaseImage_SetPixelRgba(&image, 0, 2, 9, 9, 9, 9);
    ASSERT_EQ(BaseImage_FlipVertical(&image), 0);
    // Channels that are not wanted may be passed as null.
    ASSERT_EQ(BaseImage_GetPixelRgba(&image, 0, 0, &r, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(r, 9);
    ASSERT_EQ(BaseImage_FlipHorizontal(&image), 0);
    // The marked pixel went from (0, 2) to (0, 0) with the first flip and reaches (3, 0) with this
    // one.
    ASSERT_EQ(BaseImage_GetPixelRgba(&image, 3, 0, &r, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(r, 9);
    // This copy shares the pixel pointer with image, so only image is released. Kind 1 marks block
    // data, which cannot be mirrored pixel by pixel.
    BASEIMAGE blocks = image;
    blocks.Format.Kind = 1;
    EXPECT_EQ(BaseImage_FlipHorizontal(&blocks), -1);
    BaseImage_Release(&image);

    // A filled circle of radius 2 at (2, 2): spans 3, 5, 5, 5, 3.
    BASEIMAGE circle{};
    ASSERT_EQ(BaseImage_CreatePal8(5, 5, &circle, 0), 0);
    // Rows may be wider than 5 bytes, so the clearing covers whole pitches. The counts below rely
    // on untouched pixels being 0.
    std::memset(circle.Pixels, 0, size_t(circle.Pitch) * 5);
    ASSERT_EQ(BaseImage_DrawCircle(&circle, 2, 2, 2, 255, 255, 255, 255, 1), 0);
    const int spans[5] = {3, 5, 5, 5, 3};
    for (int y = 0; y < 5; ++y) {
        int count = 0;
        for (int x = 0; x < 5; ++x) count += static_cast<uint8_t*>(circle.Pixels)[y * circle.Pitch + x] != 0;
        EXPECT_EQ(count, spans[y]) << y;
    }
    BaseImage_Release(&circle);

    // 2 x 2 ARGB: three black pixels and a white one average to 63.
    PIXEL_FORMAT argb;
    PixelFormat_SetArgb8(&argb);
    const uint32_t block[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF};
    uint32_t half = 0;
    ASSERT_EQ(BaseImage_HalfScale(&argb, &half, 4, block, 8, 0, 0, 0, 0, 2, 2), 0);
    // 255 / 4 is cut to 63 = 0x3F in each colour, while four alphas of 255 average to 255. An odd
    // width such as 3 is refused.
    EXPECT_EQ(half, 0xFF3F3F3Fu);
    EXPECT_EQ(BaseImage_HalfScale(&argb, &half, 4, block, 8, 0, 0, 0, 0, 3, 2), -1);
}

TEST(BaseImageOps, SizesAreCheckedBeforeAllocating) {
    BASEIMAGE image{};
    // 65536 * 65536 pixels of 4 bytes are 2^34 bytes, too many for the 32-bit size, and the image
    // must be left without pixels.
    EXPECT_EQ(BaseImage_CreateArgb8(0x10000, 0x10000, &image), -1);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(BaseImage_CreateArgb8(0, 5, &image), -1);
    EXPECT_EQ(BaseImage_CheckedBytes(0x7FFFFFFF, 1), 0x7FFFFFFF);
    // The product is 2^31, one more than the largest size accepted above. A negative factor is
    // refused too.
    EXPECT_EQ(BaseImage_CheckedBytes(0x10000, 0x8000), -1);
    EXPECT_EQ(BaseImage_CheckedBytes(-1, 1), -1);
}

}  // namespace

namespace {

// The general rule written out pixel by pixel for mask formats, as a slow
// reference.
uint32_t ConvertReferenceChannel(uint32_t value, uint32_t mask, int shift, int width, int destWidth) {
    if (width == 0) return 0;
    // Kept in 64 bits so that neither the shift up nor the product below can overflow for wide
    // channels.
    uint64_t v = (value & mask) >> shift;
    if (destWidth < width) return uint32_t(v >> (width - destWidth));
    if (destWidth > width) {
        const int k = destWidth - width;
        // Adds a share of the new low bits in proportion to the value, so the largest input gives
        // the largest output. From 4 to 8 bits, 8 becomes 128 + 8 * 15 / 15 = 136 = 0x88; from 5
        // to 8 bits, 31 becomes 248 + 7 = 255.
        return uint32_t((v << k) + v * ((uint64_t(1) << k) - 1) / (mask >> shift));
    }
    return uint32_t(v);
}

uint32_t ConvertReference(const PIXEL_FORMAT& s, uint32_t v, const PIXEL_FORMAT& d) {
    const uint32_t r = ConvertReferenceChannel(v, s.RedMask, s.RedShift, s.RedWidth, d.RedWidth);
    const uint32_t g = ConvertReferenceChannel(v, s.GreenMask, s.GreenShift, s.GreenWidth, d.GreenWidth);
    const uint32_t b = ConvertReferenceChannel(v, s.BlueMask, s.BlueShift, s.BlueWidth, d.BlueWidth);
    // Alpha has three cases: none in the destination gives 0, one in the source is converted like
    // a colour, and a missing source alpha counts as full.
    uint32_t a = d.AlphaWidth == 0 ? 0
                 : s.AlphaWidth != 0 ? ConvertReferenceChannel(v, s.AlphaMask, s.AlphaShift, s.AlphaWidth, d.AlphaWidth)
                                     : d.AlphaMask >> d.AlphaShift;
    uint32_t out = a << d.AlphaShift | b << d.BlueShift | g << d.GreenShift | r << d.RedShift;
    // Forced bits apply to 16-bit and 32-bit destinations; a 24-bit pixel has no spare byte for
    // them.
    if (d.ColorBits == 16 || d.ColorBits == 32) out |= d.AlwaysSetMask;
    return d.ColorBits == 16 ? out & 0xFFFF : d.ColorBits == 24 ? out & 0xFFFFFF : out;
}

TEST(BaseImageConvert, PairsWithoutDirectPathsFollowTheGeneralRule) {
    const PIXEL_FORMAT formats[] = {
        ConvertTestMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),        ConvertTestMasks(16, 0xF00, 0xF0, 0xF, 0xF000),
        ConvertTestMasks(16, 0xF00, 0xF0, 0xF, 0),                       ConvertTestMasks(16, 0xE0, 0x1C, 0x3, 0xFF00),
        ConvertTestMasks(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000),    ConvertTestMasks(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000),
        ConvertTestMasks(24, 0xFF0000, 0xFF00, 0xFF, 0),                 ConvertTestMasks(16, 0x7C00, 0x3E0, 0x1F, 0x8000),
    };
    // The seed is fixed, so a failure repeats with the same values. Eight formats give 56 ordered
    // pairs of 64 values each.
    std::mt19937 random(31);
    for (const PIXEL_FORMAT& s : formats)
        for (const PIXEL_FORMAT& d : formats) {
            if (&s == &d) continue;  // identical formats are copied as they are
            for (int i = 0; i < 64; ++i) {
                // 32-bit sources are handled apart because 1u << 32 is undefined.
                const uint32_t v = uint32_t(random()) & (s.ColorBits == 32 ? 0xFFFFFFFF : (1u << s.ColorBits) - 1);
                EXPECT_EQ(ConvertOne(s, v, d), ConvertReference(s, v, d))
                    << std::hex << v << " " << s.RedMask << "/" << s.ColorBits << " to " << d.RedMask << "/" << d.ColorBits;
            }
        }
}

// One float pixel to red, green and blue bytes: half and single channels,
// the channels a format lacks as 1.0, clamping at both ends, and a channel
// width that is neither gives zeros and a refusal.
TEST(ColorCodeFloatPixelTest, HalfAndSingleChannelsClampAndMissingChannelsCountAsOne) {
    constexpr uint16_t HALF_ONE = 0x3C00, HALF_HALF = 0x3800, HALF_MINUS_ONE = 0xBC00, HALF_TWO = 0x4000;
    // Bits decides which of the two arrays is copied into the pixel. Results are cut, not rounded:
    // 0.5 * 255 = 127.5 gives 127 and 0.999 * 255 = 254.7 gives 254.
    const struct {
        const char* Name;
        int Count, Bits;
        float Singles[3];
        uint16_t Halves[3];
        int Result, R, G, B;
    } cases[] = {
        {"half", 3, 16, {}, {HALF_HALF, HALF_ONE, HALF_MINUS_ONE}, 0, 127, 255, 0},
        {"half clamps above one", 1, 16, {}, {HALF_TWO, 0, 0}, 0, 255, 255, 255},
        {"single", 3, 32, {0.25f, -0.5f, 1.5f}, {}, 0, 63, 0, 255},
        {"single red and green only", 2, 32, {0.0f, 0.999f, 0.0f}, {}, 0, 0, 254, 255},
        {"eight-bit channels", 4, 8, {}, {HALF_ONE, HALF_ONE, HALF_ONE}, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PIXEL_FORMAT format = {};
        format.IsFloat = 1;
        format.ChannelCount = uint8_t(c.Count);
        format.ChannelBits = uint8_t(c.Bits);
        uint8_t pixel[16] = {};
        if (c.Bits == 32) std::memcpy(pixel, c.Singles, sizeof(c.Singles));
        else std::memcpy(pixel, c.Halves, sizeof(c.Halves));
        // Starting at -1 shows that the outputs are written even when the call refuses the format.
        int r = -1, g = -1, b = -1;
        EXPECT_EQ(ColorCode_FloatPixelToRgb(&format, pixel, &r, &g, &b), c.Result);
        EXPECT_EQ(r, c.R);
        EXPECT_EQ(g, c.G);
        EXPECT_EQ(b, c.B);
    }
}

}  // namespace
