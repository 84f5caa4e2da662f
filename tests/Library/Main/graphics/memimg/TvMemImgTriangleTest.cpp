// Triangles and four-corner transforms: spans and fill convention, negative
// coordinates, degenerate triangles, flat colours in every mode, textured
// quads, clipping and refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MemImgTestSupport.h"
#include "TvMemImg.h"

using namespace Tovix;
using MemImgTest::Image;

namespace {

// The blend mode, clip rectangle and bright colour are set by calls of their own and stay in force
// for later draws, so the state is reset on both sides of every test. Without that, a test that
// stops at a failed ASSERT could leave its mode to the next one.
class MemImgTriangle : public ::testing::Test {
protected:
    void SetUp() override { MemImgTest::ResetDrawState(); }
    void TearDown() override { MemImgTest::ResetDrawState(); }

    // How many times each pixel was drawn: additive blue 1 onto black.
    static std::vector<std::string> Coverage(const MEMIMG_VERTEX (&v)[3], int width, int height) {
        // The count relies on the fresh image being black: mode 2 with 255 adds the whole colour,
        // so a pixel drawn twice reads 2 instead of 1.
        Image dest(width, height, MEMIMG_KIND_XRGB8888);
        MemImg_SetBlendMode(2, 255);
        MemImg_DrawTriangle(&dest.m, nullptr, v, 0, nullptr, 1);
        // Mode 0 goes back in force here because callers run Coverage many times and may draw
        // afterwards.
        MemImg_SetBlendMode(0, 255);
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                // Only the blue byte counts; the mask drops the other channels and the X byte.
                const uint32_t count = dest.Get(x, y) & 255;
                row += count == 0 ? '.' : char('0' + count);
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// A span includes its right end, and the row of the lowest vertex is left out. In "lower left" the
// right edge is x = 4 - y, so row 0 covers 0 to 4, row 3 covers 0 and 1, and row 4 is empty. In
// "edges on pixel boundaries" row 1 runs from 1.5 to 2.5 and covers pixels 2 and 3, so both halves
// go up.
TEST_F(MemImgTriangle, SpansOfTheWorkedTriangles) {
    struct Case {
        const char* name;
        MEMIMG_VERTEX v[3];
        std::vector<std::string> rows;
    } cases[] = {
        {"lower left", {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}, {"11111.", "1111..", "111...", "11....", "......"}},
        {"upper right", {{4, 0, 0, 0}, {0, 4, 0, 0}, {4, 4, 0, 0}}, {"....1.", "...11.", "..111.", ".1111.", "......"}},
        {"one row", {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}, {"11....", "......", "......", "......", "......"}},
        {"edges on pixel boundaries", {{2, 0, 0, 0}, {0, 4, 0, 0}, {4, 4, 0, 0}},
         {"..1...", "..11..", ".111..", ".1111.", "......"}},
        // Floor for negative rows: the top row is -3, so row 0 is the fourth.
        {"negative rows", {{0, -3, 0, 0}, {4, -3, 0, 0}, {0, 1, 0, 0}}, {"11....", "......", "......", "......", "......"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Coverage(c.v, 6, 5), c.rows) << c.name;
}

TEST_F(MemImgTriangle, NegativeCoordinatesDrawTheTranslatedShape) {
    // Floor positions make a triangle's pixels move with its vertices: the
    // one drawn across negative coordinates equals the same one moved into
    // the image, and no row is drawn twice.
    std::mt19937 rng(3);
    // The fixed seed gives the same 300 triangles on each run, so a round number in a failure
    // message can be reproduced.
    for (int round = 0; round < 300; ++round) {
        MEMIMG_VERTEX moved[3], placed[3];
        for (int i = 0; i < 3; ++i) {
            // Vertices lie between -12 and 11, and adding 16 puts them between 4 and 27, fully
            // inside the 32 x 32 image.
            moved[i] = {int(rng() % 24) - 12, int(rng() % 24) - 12, 0, 0};
            placed[i] = {moved[i].X + 16, moved[i].Y + 16, 0, 0};
        }
        const std::vector<std::string> a = Coverage(moved, 16, 16), b = Coverage(placed, 32, 32);
        for (int y = 0; y < 16; ++y) {
            // Pixel (x, y) of the small image is pixel (x + 16, y + 16) of the large one, hence
            // the row offset and the substr.
            ASSERT_EQ(a[size_t(y)], b[size_t(y) + 16].substr(16)) << "round " << round << " row " << y;
            // Rows 0 to 15 of the large image stand for rows -16 to -1, which the small image
            // cannot show. A 2 here would be a row drawn twice.
            ASSERT_EQ(b[size_t(y)].find_first_not_of(".1"), std::string::npos) << "round " << round;
        }
    }
}

// The first five cases have no area: a point, a horizontal, a vertical and a diagonal line, and a
// repeated vertex. Since spans include their right end, the vertical line would show as a column
// of pixels if the area were not taken into account.
TEST_F(MemImgTriangle, DegenerateTrianglesDrawNothing) {
    const std::vector<std::string> empty(5, "......");
    const MEMIMG_VERTEX cases[][3] = {
        {{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}},
        {{0, 0, 0, 0}, {4, 0, 0, 0}, {2, 0, 0, 0}},
        {{3, 0, 0, 0}, {3, 4, 0, 0}, {3, 2, 0, 0}},
        {{0, 0, 0, 0}, {2, 2, 0, 0}, {4, 4, 0, 0}},
        {{0, 0, 0, 0}, {5, 4, 0, 0}, {5, 4, 0, 0}},
        // Beyond the coordinate range: refused at once instead of wrapping.
        {{0, 0, 0, 0}, {INT32_MAX, 0, 0, 0}, {0, INT32_MAX, 0, 0}},
        {{INT32_MIN, INT32_MIN, 0, 0}, {INT32_MAX, 0, 0, 0}, {0, INT32_MAX, 0, 0}},
    };
    for (const auto& v : cases) EXPECT_EQ(Coverage(v, 6, 5), empty);
}

// At p 128, red 200 on 80 gives 140 in mode 1 (halfway), 180 in mode 2 (80 + 100), 0 in mode 3 (80
// - 100, held at 0) and 62 in mode 4 (200 * 80 / 256). Mode 10 goes halfway to 255 - 200 = 55,
// giving 67; mode 11 goes halfway to the mode 4 product, giving 71. The X byte is replaced in mode
// 0, cleared in modes 2 and 3 and kept in the others.
TEST_F(MemImgTriangle, FlatColoursInEveryMode) {
    const MEMIMG_VERTEX v[3] = {{0, 0, 0, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}};
    struct Case {
        int mode, p;
        uint32_t want32;  // colour B 50 G 100 R 200 X 18 on B 120 G 100 R 80 X 119
        uint32_t want16;  // fields 31, 32, 16 on 10, 20, 30
    } cases[] = {
        {0, 128, 0x12C86432, 0xFC10}, {1, 128, 0x778C6455, (20u << 11) | (26u << 5) | 23},
        {2, 128, 0x00B49691, (25u << 11) | (37u << 5) | 31}, {3, 128, 0x0000335F, (0u << 11) | (4u << 5) | 22},
        {4, 128, 0x773E2717, (9u << 11) | (10u << 5) | 15}, {10, 128, 0x77437FA2, (5u << 11) | (25u << 5) | 23},
        {11, 128, 0x77474547, (10u << 11) | (15u << 5) | 23}, {2, 255, 0, (31u << 11) | (53u << 5) | 31},
        {3, 255, 0, (0u << 11) | (0u << 5) | 14},
    };
    for (const Case& c : cases) {
        MemImg_SetBlendMode(c.mode, c.p);
        // New images for each case keep one mode's result from becoming the next mode's
        // background. Only pixel (0, 0) gets a background and is checked.
        Image d32(4, 4, MEMIMG_KIND_XRGB8888), d16(4, 4, MEMIMG_KIND_RGB565);
        d32.Set(0, 0, 0x77506478);
        d16.Set(0, 0, (10u << 11) | (20u << 5) | 30);
        MemImg_DrawTriangle(&d32.m, nullptr, v, 0, nullptr, 0x12C86432);
        MemImg_DrawTriangle(&d16.m, nullptr, v, 0, nullptr, (31u << 11) | (32u << 5) | 16);
        // A want32 of 0 means that the 32-bit result is not checked, so a case that expects a true
        // 0 cannot be written in this table.
        if (c.want32 != 0) {
            EXPECT_EQ(d32.Get(0, 0), c.want32) << "mode " << c.mode;
        }
        EXPECT_EQ(d16.Get(0, 0), c.want16) << "mode " << c.mode << " p " << c.p;
    }
    // p = 0: mode 3 draws nothing; modes 10 and 11 keep every pixel.
    for (int mode : {1, 2, 3, 10, 11}) {
        // At p 128 modes 2 and 3 clear the X byte, yet here 0x77 must survive. With p 0 the pixel
        // has to be left alone, not rewritten with nothing added.
        MemImg_SetBlendMode(mode, 0);
        Image d32(4, 4, MEMIMG_KIND_XRGB8888);
        d32.Set(0, 0, 0x77506478);
        MemImg_DrawTriangle(&d32.m, nullptr, v, 0, nullptr, 0x12C86432);
        EXPECT_EQ(d32.Get(0, 0), 0x77506478u) << "mode " << mode;
    }
}

TEST_F(MemImgTriangle, FlatColourIsTintedOnceByTheBrightColour) {
    const MEMIMG_VERTEX v[3] = {{0, 0, 0, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}};
    Image d32(4, 4, MEMIMG_KIND_XRGB8888), d16(4, 4, MEMIMG_KIND_RGB565);
    // A bright colour of 0x80 halves each channel: 0xC8, 0x64, 0x32 become 0x64, 0x32, 0x19, and X
    // stays 0x12. Tinting twice would leave red at 0x32. In 16 bits the fields 31, 63, 31 become
    // 15, 31, 15.
    MemImg_SetBrightColor(0x808080);
    MemImg_DrawTriangle(&d32.m, nullptr, v, 0, nullptr, 0x12C86432);
    MemImg_DrawTriangle(&d16.m, nullptr, v, 0, nullptr, 0xFFFF);
    EXPECT_EQ(d32.Get(0, 0), 0x12643219u);
    EXPECT_EQ(d16.Get(0, 0), (15u << 11) | (31u << 5) | 15);
    MemImg_SetBrightColor(0x00FF00);
    MemImg_DrawTriangle(&d16.m, nullptr, v, 0, nullptr, 0xFFFF);
    EXPECT_EQ(d16.Get(0, 0), 63u << 5);
}

// Every source texel has its own non-zero value, so a drawn pixel tells which texel it came from
// and 0 can stand for untouched.
class MemImgFourCorner : public MemImgTriangle {
protected:
    // A 4 x 4 source whose texel (i, j) is 0x010000 * (j + 1) + i + 1.
    Image source{4, 4, MEMIMG_KIND_XRGB8888};
    // The destination is larger than the source, so pixels drawn too far right or down are seen.
    // GoogleTest builds the fixture anew for each test, which makes it black at the start.
    Image dest{8, 8, MEMIMG_KIND_XRGB8888};
    void SetUp() override {
        // This override hides the base version, so the draw state is reset only because it is
        // called here.
        MemImgTriangle::SetUp();
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) source.Set(i, j, 0x10000u * uint32_t(j + 1) + uint32_t(i + 1));
    }
    // Destination texel number (j + 1) * 16 + i + 1, or 0 for untouched.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < 5; ++y) {
            std::string row;
            for (int x = 0; x < 5; ++x) {
                const uint32_t v = dest.Get(x, y);
                // The row digit comes first: texel (2, 1) is 0x020003 and prints as 23. Two digits
                // are enough because both parts stay at 4 or below.
                row += v == 0 ? ".." : std::to_string((v >> 16) * 10 + (v & 255));
                row += ' ';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// The corners are x, y pairs for the source's top left, top right, bottom left and bottom right.
// In "left to right" the source column is 4 - x: x 4 shows column 0, x 1 shows column 3, and x 0
// would need column 4, which does not exist, so it stays empty.
TEST_F(MemImgFourCorner, PlacesTheWholeImageOnTheCorners) {
    struct Case {
        const char* name;
        int32_t corners[8];
        std::vector<std::string> picture;
    } cases[] = {
        {"own size", {0, 0, 4, 0, 0, 4, 4, 4}, {"11 12 13 14 .. ", "21 22 23 24 .. ", "31 32 33 34 .. ", "41 42 43 44 .. ", ".. .. .. .. .. "}},
        {"left to right", {4, 0, 0, 0, 4, 4, 0, 4}, {".. 14 13 12 11 ", ".. 24 23 22 21 ", ".. 34 33 32 31 ", ".. 44 43 42 41 ", ".. .. .. .. .. "}},
        // The bottom vertex's row is not drawn, so source row 0 stays out.
        {"top to bottom", {0, 4, 4, 4, 0, 0, 4, 0}, {".. .. .. .. .. ", "41 42 43 44 .. ", "31 32 33 34 .. ", "21 22 23 24 .. ", ".. .. .. .. .. "}},
        {"collinear", {0, 0, 1, 1, 2, 2, 3, 3}, {".. .. .. .. .. ", ".. .. .. .. .. ", ".. .. .. .. .. ", ".. .. .. .. .. ", ".. .. .. .. .. "}},
    };
    for (const Case& c : cases) {
        // All cases share one destination, so it is cleared first; pitch times the 8 rows covers
        // the whole pixel block.
        std::memset(dest.m.Store->Pixels, 0, size_t(dest.m.Store->Pitch) * 8);
        MemImg_DrawFourCorner(&dest.m, &source.m, c.corners, 0, nullptr);
        EXPECT_EQ(Picture(), c.picture) << c.name;
    }
}

TEST_F(MemImgFourCorner, SharedDiagonalIsBlendedOnce) {
    const int32_t corners[8] = {0, 0, 4, 0, 0, 4, 4, 4};
    // Additive drawing onto black equals the source only if each pixel is drawn once. A diagonal
    // drawn by both halves would come out doubled.
    MemImg_SetBlendMode(2, 255);
    MemImg_DrawFourCorner(&dest.m, &source.m, corners, 0, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.Get(x, y), source.Get(x, y)) << x << ", " << y;
    // A single triangle keeps its own coverage, boundary included.
    const MEMIMG_VERTEX upper[3] = {{4, 0, 4, 0}, {0, 4, 0, 4}, {4, 4, 4, 4}};
    MemImg_DrawTriangle(&dest.m, &source.m, upper, 0, nullptr, 0);
    // Pixel (2, 2) lies on the edge x + y = 4 and is added again, going from 0x030003 to 0x060006.
    // Pixel (1, 2) is just outside that edge and keeps its value.
    EXPECT_NE(dest.Get(2, 2), source.Get(2, 2));
    EXPECT_EQ(dest.Get(1, 2), source.Get(1, 2));
}

TEST_F(MemImgFourCorner, ClipsWithoutTouchingTheBorder) {
    Image big(32, 32, MEMIMG_KIND_XRGB8888);
    // Each texel has 0xFF as its top byte, so no copied pixel can equal the 0xDEADBEEF marker
    // filled in below.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) big.Set(x, y, 0xFF000000u | uint32_t(x * 8) << 8 | uint32_t(y * 8));
    const int32_t clip[4] = {2, 1, 6, 7};
    const int32_t corners[8] = {-20, -3, 30, -9, -15, 40, 25, 20};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) dest.Set(x, y, 0xDEADBEEF);
    MemImg_SetClipRect(clip);
    MemImg_DrawFourCorner(&dest.m, &big.m, corners, 0, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 7;
            // This checks both directions: each pixel inside the clip must be drawn, since the
            // shape covers all of it, and each pixel outside must keep the marker. The right and
            // bottom clip limits are exclusive.
            EXPECT_EQ(dest.Get(x, y) == 0xDEADBEEF, !inside) << x << ", " << y;
        }
}

TEST_F(MemImgFourCorner, RefusesAndSkips) {
    const int32_t outside[8] = {-10, 0, -4, 0, -10, 4, -4, 4};  // every x <= clip left - 4
    const int32_t below[8] = {0, 10, 4, 10, 0, 14, 4, 14};      // every y >= clip bottom + 2
    const int32_t placed[8] = {0, 0, 4, 0, 0, 4, 4, 4};
    const int32_t clip[4] = {0, 0, 8, 8};
    MemImg_SetClipRect(clip);
    // One image differs in format from the destination; the other is a blend image 3 wide,
    // narrower than the 4 wide source.
    Image source16(4, 4, MEMIMG_KIND_RGB565), smallBlend(3, 4, MEMIMG_KIND_GREY8);
    MemImg_DrawFourCorner(&dest.m, &source.m, outside, 0, nullptr);
    MemImg_DrawFourCorner(&dest.m, &source.m, below, 0, nullptr);
    MemImg_DrawFourCorner(&dest.m, nullptr, placed, 0, nullptr);
    MemImg_DrawFourCorner(&dest.m, &source.m, nullptr, 0, nullptr);
    MemImg_DrawFourCorner(&dest.m, &source16.m, placed, 0, nullptr);
    MemImg_DrawFourCorner(&dest.m, &source.m, placed, 0, &smallBlend.m);
    // These mode numbers are not among those that draw, so even well placed corners must give
    // nothing.
    for (int mode : {5, 9, 12, -1}) {
        MemImg_SetBlendMode(mode, 128);
        MemImg_DrawFourCorner(&dest.m, &source.m, placed, 0, nullptr);
    }
    // One check at the end serves all the calls, because no source texel is 0 and nothing clears
    // the destination in between.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(dest.Get(x, y), 0u) << x << ", " << y;
}

TEST_F(MemImgFourCorner, TexelsOutsideTheSourceAreSkipped) {
    // u and v run from -2 to 6 over a 4 x 4 source: only the middle shows.
    const MEMIMG_VERTEX a[3] = {{0, 0, -2, -2}, {8, 0, 6, -2}, {0, 8, -2, 6}};
    const MEMIMG_VERTEX b[3] = {{8, 0, 6, -2}, {0, 8, -2, 6}, {8, 8, 6, 6}};
    // Here u = x - 2, so x 2 to 5 reach columns 0 to 3, while x 1 gives -1 and x 6 gives 4, both
    // skipped. Pixels on the shared diagonal are drawn twice, which does no harm because both
    // draws copy the same texel.
    MemImg_DrawTriangle(&dest.m, &source.m, a, 0, nullptr, 0);
    MemImg_DrawTriangle(&dest.m, &source.m, b, 0, nullptr, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(dest.Get(x, y), inside ? source.Get(x - 2, y - 2) : 0u) << x << ", " << y;
        }
}

}  // namespace
