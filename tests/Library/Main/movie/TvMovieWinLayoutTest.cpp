// The Windows movie back end's arithmetic and copies, on synthetic frames:
// the padded-layout guess, the plane copy, the stream-time sums and the renderer's
// format table with its row reversal and conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TvMovieWinLayout.h"

namespace Tovix {
namespace {

// Feeds small hand-built buffers to the movie layout and render helpers and compares the results
// with numbers worked out by hand. The size in bytes drives the planar half: from it the helpers
// guess pitches and row counts, and the copies then read with those pitches. The render half
// starts from a format code instead, which gives a layout that the splitter takes and a pixel
// format for the picture. Most buffers hold values that encode their own row and column, so a
// wrong stride or swapped plane shows up as a wrong number. The tests share no state and can run
// in any order.
struct LayoutGuessCase {
    int width, height;
    int64_t bytes;
    MOVIE_PLANAR_LAYOUT expected;
};

// The expected rows follow from luma pitch x rows + 2 x chroma pitch x rows. For 100 x 60, 100 x
// 60 + 2 x 52 x 30 = 9120 is an exact match, while 9500 matches nothing and falls back to the
// largest layout not above it, again 9120, because 112 x 64 would need 10752.
TEST(MovieWinLayout, GuessPrefersTheExactLayoutThenTheLargestThatFits) {
    const LayoutGuessCase cases[] = {
        // What the platform's decoder hands out for 100 x 60: strides aligned
        // to 4, rows unpadded (a first-fit guess would take pitch 50 here and
        // shear the chroma).
        {100, 60, 9120, {100, 60, 52, 30}},
        {100, 60, 9000, {100, 60, 50, 30}},
        {100, 60, 112 * 64 + 2 * 56 * 32, {112, 64, 56, 32}},
        {100, 60, 9500, {100, 60, 52, 30}},
        {64, 48, 64 * 48 * 3 / 2, {64, 48, 32, 24}},
        {96, 64, 200000, {96, 64, 48, 32}},  // larger than every layout: the largest
    };
    for (const LayoutGuessCase& c : cases) {
        MOVIE_PLANAR_LAYOUT got{};
        ASSERT_EQ(MovieWin_GuessPlanarLayout(c.width, c.height, c.bytes, &got), 0) << c.bytes;
        EXPECT_EQ(got.LumaPitch, c.expected.LumaPitch) << c.bytes;
        EXPECT_EQ(got.LumaRows, c.expected.LumaRows) << c.bytes;
        EXPECT_EQ(got.ChromaPitch, c.expected.ChromaPitch) << c.bytes;
        EXPECT_EQ(got.ChromaRows, c.expected.ChromaRows) << c.bytes;
    }
}

// 8999 is one byte under the tightest 100 x 60 layout, 6000 + 2 x 1500 = 9000. A zero width is
// refused however large the buffer is.
TEST(MovieWinLayout, BufferSmallerThanEveryLayoutGivesNoFrame) {
    MOVIE_PLANAR_LAYOUT got{};
    EXPECT_EQ(MovieWin_GuessPlanarLayout(100, 60, 8999, &got), -1);
    EXPECT_EQ(MovieWin_GuessPlanarLayout(0, 60, 100000, &got), -1);
}

// Pitches 8 and 4 are wider than the 6 and 3 samples in a row, and the 0xEE fill marks the
// padding, so a copy that ran on past the width would leave 0xEE in the output.
TEST(MovieWinLayout, PlanarCopyTakesLumaRowsAndInterleavesChroma) {
    const int width = 6, height = 4;
    const MOVIE_PLANAR_LAYOUT layout{8, 4, 4, 2};
    std::vector<uint8_t> buffer(size_t(MovieWin_PlanarLayoutBytes(&layout)), 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) buffer[size_t(y * 8 + x)] = uint8_t(10 * y + x);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The luma takes 8 x 4 = 32 bytes, so U starts at 32 and V at 32 + 4 x 2 = 40.
            buffer[size_t(32 + y * 4 + x)] = uint8_t(100 + 10 * y + x);  // U
            buffer[size_t(40 + y * 4 + x)] = uint8_t(200 + 10 * y + x);  // V
        }
    std::vector<uint8_t> luma(size_t(16 * height), 0), chroma(size_t(16 * 2), 0);
    ASSERT_EQ(MovieWin_CopyPlanarFrame(buffer.data(), int64_t(buffer.size()), &layout, width, height, luma.data(), 16,
                                       chroma.data(), 16),
              0);
    EXPECT_EQ(luma[16 * 3 + 5], 35);
    EXPECT_EQ(luma[6], 0);  // beyond the width: untouched
    EXPECT_EQ(chroma[0], 100);
    EXPECT_EQ(chroma[1], 200);
    // Row 1 of the output starts at 16, and the third U sample sits at 2 x 2 = 4 in it: 100 + 10 +
    // 2 = 112, with its V partner 212 right after.
    EXPECT_EQ(chroma[16 + 4], 112);
    EXPECT_EQ(chroma[16 + 5], 212);
    // One byte less than the layout needs must fail, since the last V row would otherwise be read
    // past the end.
    EXPECT_EQ(MovieWin_CopyPlanarFrame(buffer.data(), int64_t(buffer.size()) - 1, &layout, width, height, luma.data(),
                                       16, chroma.data(), 16),
              -1);
}

// No layout is passed here: the pitches have to come from the buffer's 48 bytes, which match 8 x 4
// + 2 x 4 x 2.
TEST(MovieWinLayout, PaddedThreePlaneFramesAreRepackedTight) {
    const int width = 6, height = 4;  // padded: pitches 8 and 4, as the decoders align them
    std::vector<uint8_t> padded(size_t(8 * 4 + 2 * 4 * 2), 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) padded[size_t(y * 8 + x)] = uint8_t(10 * y + x);
    for (int plane = 0; plane < 2; ++plane)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) padded[size_t(32 + plane * 8 + y * 4 + x)] = uint8_t(100 * (plane + 1) + 10 * y + x);
    // 6 x 4 luma bytes plus two chroma planes of 3 x 2 make 24 + 12 = 36.
    ASSERT_EQ(MovieWin_TightPlanarBytes(width, height), 36);
    std::vector<uint8_t> tight(36, 0);
    ASSERT_EQ(MovieWin_TightenPlanarFrame(padded.data(), int64_t(padded.size()), width, height, tight.data()), 0);
    EXPECT_EQ(tight[6], 10);    // second luma row follows the first directly
    EXPECT_EQ(tight[23], 35);
    EXPECT_EQ(tight[24], 100);  // first chroma plane, rows of 3
    EXPECT_EQ(tight[27], 110);
    EXPECT_EQ(tight[30], 200);  // second chroma plane
    EXPECT_EQ(tight[35], 212);
    EXPECT_EQ(MovieWin_TightenPlanarFrame(padded.data(), 10, width, height, tight.data()), -1);
}

// Times count 10,000,000 units to the second, so a frame at 30 per second lasts 333333, rounded
// down.
TEST(MovieWinLayout, StreamTimeSumsGuardZeroRatesAndKeep128BitProducts) {
    EXPECT_EQ(MovieWin_FrameTime(30, 1), 333333);
    EXPECT_EQ(MovieWin_FrameTime(0, 1), MOVIE_UNKNOWN_FRAME_TIME);
    EXPECT_EQ(MovieWin_FrameCountOf(20000000, 30, 1), 60);
    // Two seconds at 30000/1001 hold 59.94 frames, and only whole ones count.
    EXPECT_EQ(MovieWin_FrameCountOf(20000000, 30000, 1001), 59);
    EXPECT_EQ(MovieWin_FrameCountOf(20000000, 30, 0), 0);
    // 1666665 x 30 / 10000000 is 4.999995, so plain truncation would give frame 4; the frame
    // number has to be rounded.
    EXPECT_EQ(MovieWin_FrameOfSample(333333 * 5, 30, 1), 5);
    EXPECT_EQ(MovieWin_FrameOfSample(333333 * 5 - 50000, 30, 1), 5);  // a stamp a little early
    EXPECT_EQ(MovieWin_FrameOfSample(1000, 0, 1), 0);
    EXPECT_EQ(MovieWin_TimeOfFrame(30, 30, 1), 10000000);
    EXPECT_EQ(MovieWin_TimeOfFrame(30, 0, 1), 0);
    // A product beyond 64 bits still divides exactly.
    EXPECT_EQ(MovieWin_MulDiv(uint64_t(1) << 62, 1000, 1000), uint64_t(1) << 62);
    EXPECT_EQ(MovieWin_MulDiv(0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFull, 0x100000000ull), 0xFFFFFFFEFFFFFFFFull);
    // The product needs about 103 bits and the divisor is no power of two, so neither a 64-bit
    // product nor a simple shift gives this quotient.
    EXPECT_EQ(MovieWin_MulDiv((uint64_t(1) << 63) + 5, (uint64_t(1) << 40) + 3, (uint64_t(1) << 45) + 7),
              0x4000000000B2000ull);
    EXPECT_EQ(MovieWin_MulDiv(~uint64_t(0), ~uint64_t(0), ~uint64_t(0)), ~uint64_t(0));
    // A zero divisor yields 0 instead of a division fault.
    EXPECT_EQ(MovieWin_MulDiv(5, 5, 0), 0u);
}

struct RenderLayoutCase {
    int code;
    int yuv, pitch, lumaPitch, chromaWidth, chromaHeight, chromaPitch;
};

// RGB rows are padded to 4 bytes: 10 pixels take 12 bytes at 8 bits and 32 at 24 bits. YUV codes
// report a pitch of 40, four bytes per pixel, beside their plane sizes. The chroma pitch is twice
// the chroma width because U and V share a row, even for YV12; NV11 has 10 / 4 = 2 chroma samples,
// so 4 bytes.
TEST(MovieWinLayout, RendererFormatTableGivesPitchesAndPlanes) {
    const int width = 10, height = 6;
    const RenderLayoutCase cases[] = {
        {MOVIE_RENDER_RGB8, 0, 12, 0, 0, 0, 0},    {MOVIE_RENDER_RGB555, 0, 20, 0, 0, 0, 0},
        {MOVIE_RENDER_RGB565, 0, 20, 0, 0, 0, 0},  {MOVIE_RENDER_NV11, 1, 40, 10, 2, 6, 4},
        {MOVIE_RENDER_YVYU, 1, 40, 10, 5, 6, 10},  {MOVIE_RENDER_UYVY, 1, 40, 10, 5, 6, 10},
        {MOVIE_RENDER_YUY2, 1, 40, 10, 5, 6, 10},  {MOVIE_RENDER_NV12, 1, 40, 10, 5, 3, 10},
        {MOVIE_RENDER_YV12, 1, 40, 10, 5, 3, 10},  {MOVIE_RENDER_RGB32, 0, 40, 0, 0, 0, 0},
        {MOVIE_RENDER_RGB24, 0, 32, 0, 0, 0, 0},
    };
    for (const RenderLayoutCase& c : cases) {
        MOVIE_RENDER_LAYOUT l{};
        ASSERT_EQ(MovieRender_LayoutOf(c.code, width, height, &l), 0) << c.code;
        EXPECT_EQ(l.Yuv, c.yuv) << c.code;
        EXPECT_EQ(l.Pitch, c.pitch) << c.code;
        EXPECT_EQ(l.LumaPitch, c.lumaPitch) << c.code;
        EXPECT_EQ(l.ChromaWidth, c.chromaWidth) << c.code;
        EXPECT_EQ(l.ChromaHeight, c.chromaHeight) << c.code;
        EXPECT_EQ(l.ChromaPitch, c.chromaPitch) << c.code;
    }
    MOVIE_RENDER_LAYOUT l{};
    // An unknown code and an empty picture both fail.
    EXPECT_EQ(MovieRender_LayoutOf(11, width, height, &l), -1);
    EXPECT_EQ(MovieRender_LayoutOf(MOVIE_RENDER_RGB24, 0, height, &l), -1);
}

// Each row repeats its own number, so the first byte of a row tells which source row landed there.
// The fifth argument picks reversed (1) or straight (0) order.
TEST(MovieWinLayout, BottomUpRowsAreReversedAndShortSamplesRefused) {
    const uint8_t sample[] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    uint8_t picture[12] = {};
    ASSERT_EQ(MovieRender_CopyPicture(sample, sizeof sample, 4, 3, 1, picture), 0);
    EXPECT_EQ(picture[0], 3);
    EXPECT_EQ(picture[4], 2);
    EXPECT_EQ(picture[8], 1);
    ASSERT_EQ(MovieRender_CopyPicture(sample, sizeof sample, 4, 3, 0, picture), 0);
    EXPECT_EQ(picture[0], 1);
    EXPECT_EQ(picture[8], 3);
    // One byte short of 4 x 3 is refused, so the last row is not read past the sample.
    EXPECT_EQ(MovieRender_CopyPicture(sample, sizeof sample - 1, 4, 3, 1, picture), -1);
}

TEST(MovieWinLayout, YuvSamplesConvertAndSplitByTheirCode) {
    const int width = 4, height = 2;
    // NV12: grey luma 128 with neutral chroma gives mid grey.
    std::vector<uint8_t> nv12(size_t(width * height + width * height / 2), 128);
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXrgb8(width, height, &image), 0);
    ASSERT_EQ(MovieRender_ConvertSample(MOVIE_RENDER_NV12, nv12.data(), int64_t(nv12.size()), width, height, &image), 0);
    const auto* pixel = static_cast<const uint8_t*>(image.Pixels);
    // Stretching video levels gives (128 - 16) x 255 / 219, about 130; the tolerance of 2 leaves
    // room for rounding in the conversion.
    EXPECT_NEAR(pixel[0], 130, 2);
    EXPECT_EQ(pixel[0], pixel[1]);
    // RGB codes are not accepted by the YUV conversion, even with a valid buffer size.
    EXPECT_EQ(MovieRender_ConvertSample(MOVIE_RENDER_RGB24, nv12.data(), int64_t(nv12.size()), width, height, &image),
              -1);
    EXPECT_EQ(MovieRender_ConvertSample(MOVIE_RENDER_NV12, nv12.data(), 5, width, height, &image), -1);
    BaseImage_Release(&image);

    MOVIE_RENDER_LAYOUT l{};
    // The layout has to be filled first, because it sizes the plane buffer and is then handed to
    // the split.
    ASSERT_EQ(MovieRender_LayoutOf(MOVIE_RENDER_YV12, width, height, &l), 0);
    std::vector<uint8_t> yv12 = {1, 2, 3, 4, 5, 6, 7, 8, /*V*/ 90, 91, /*U*/ 50, 51};
    std::vector<uint8_t> planes(size_t(MovieRender_PlaneBytes(&l)), 0);
    ASSERT_EQ(MovieRender_SplitSample(MOVIE_RENDER_YV12, yv12.data(), int64_t(yv12.size()), width, height, &l,
                                      planes.data()),
              0);
    // The 4 x 2 luma fills bytes 0 to 7, so the interleaved chroma starts at 8 although the sample
    // stores V before U.
    EXPECT_EQ(planes[7], 8);
    EXPECT_EQ(planes[8], 50);  // U first
    EXPECT_EQ(planes[9], 90);
    EXPECT_EQ(planes[10], 51);
}

// The same format object is passed to each call, so values left by one code must not survive into
// the next.
TEST(MovieWinLayout, PictureFormatFollowsTheCodeAndCarriesThePalette) {
    uint8_t palette[256][4] = {};
    palette[7][0] = 10;
    palette[7][1] = 20;
    palette[7][2] = 30;
    PIXEL_FORMAT format{};
    MovieRender_PictureFormat(MOVIE_RENDER_RGB8, 0, palette, &format);
    EXPECT_EQ(format.ColorBits, 8);
    EXPECT_EQ(format.Palette[7][0], 10);
    EXPECT_EQ(format.Palette[7][2], 30);
    // The source entry's fourth byte is 0, yet the palette colour has to come out opaque.
    EXPECT_EQ(format.Palette[7][3], 255);
    MovieRender_PictureFormat(MOVIE_RENDER_RGB24, 0, palette, &format);
    EXPECT_EQ(format.ColorBits, 24);
    MovieRender_PictureFormat(MOVIE_RENDER_RGB32, 1, palette, &format);
    EXPECT_NE(format.AlphaMask, 0u);
    // This follows the call with alpha on purpose: the flag of 0 must clear the alpha width set
    // just before.
    MovieRender_PictureFormat(MOVIE_RENDER_RGB32, 0, palette, &format);
    EXPECT_EQ(format.AlphaWidth, 0);
    MovieRender_PictureFormat(MOVIE_RENDER_YUY2, 0, palette, &format);
    // A YUV code describes the converted picture, 32 bits per pixel, not the packed sample.
    EXPECT_EQ(format.ColorBits, 32);
    MovieRender_PictureFormat(MOVIE_RENDER_RGB565, 0, palette, &format);
    EXPECT_EQ(format.GreenWidth, 6);
}

}  // namespace
}  // namespace Tovix
