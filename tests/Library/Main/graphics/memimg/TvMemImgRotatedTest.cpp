// Rotated drawing: placement at angle 0, the quarter turn, scales and mirrors,
// clipping and the draws it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "MemImgTestSupport.h"
#include "TvMemImg.h"
#include "TvMemImgRow.h"

using namespace Tovix;
using MemImgTest::Image;

namespace {

// Number gives its pixels the top byte 0x01, so this value cannot be mistaken for a drawn one.
constexpr uint32_t POISON = 0xDEADBEEF;

class MemImgRotated : public ::testing::Test {
protected:
    void SetUp() override { MemImgTest::ResetDrawState(); }
    void TearDown() override { MemImgTest::ResetDrawState(); }

    // A 32-bit source whose pixel (i, j) holds 0x01000000 + j * 256 + i.
    static void Number(Image& source) {
        // The value names its own source pixel: (3, 2) holds 0x01000203, so a failure shows which
        // pixel was read instead.
        for (int j = 0; j < source.m.Height; ++j)
            for (int i = 0; i < source.m.Width; ++i) source.Set(i, j, 0x01000000u + uint32_t(j * 256 + i));
    }
    static void Poison(Image& dest) {
        for (int y = 0; y < dest.m.Height; ++y)
            for (int x = 0; x < dest.m.Width; ++x) dest.Set(x, y, POISON);
    }
    // Expects pixel (x, y) to show source pixel at(x, y), or POISON where
    // at gives a negative column.
    template <class Map>
    static void ExpectPicture(const Image& dest, Map at) {
        for (int y = 0; y < dest.m.Height; ++y)
            for (int x = 0; x < dest.m.Width; ++x) {
                // Left unset, so the callback must write i for each pixel; j is read only when i
                // is not negative.
                int i, j;
                at(x, y, &i, &j);
                const uint32_t want = i < 0 ? POISON : 0x01000000u + uint32_t(j * 256 + i);
                ASSERT_EQ(dest.Get(x, y), want) << "at " << x << ", " << y;
            }
    }
};

TEST_F(MemImgRotated, AngleZeroPlacesTheSourceAroundTheCentre) {
    // An even and an odd width share the left edge, as 20 - (4 >> 1) and 20 - (5 >> 1) are both
    // 18.
    for (int width : {4, 5}) {
        Image source(width, 3, MEMIMG_KIND_XRGB8888), dest(40, 30, MEMIMG_KIND_XRGB8888);
        Number(source);
        Poison(dest);
        MemImg_DrawRotated(&dest.m, &source.m, 20, 10, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
        // Width 4 covers 18..21, width 5 covers 18..22; rows 9..11.
        ExpectPicture(dest, [&](int x, int y, int* i, int* j) {
            *i = x - 18;
            *j = y - 9;
            // Columns left of 18 already give a negative i, which ExpectPicture takes as undrawn;
            // the other outside pixels are folded into that case.
            if (*i >= width || *j < 0 || *j >= 3) *i = -1;
        });
    }
}

// The centre (100, 50) shows source pixel (4 >> 1, 2 >> 1) = (2, 1). Source rows run down the
// screen, the first one on the right at x 101.
TEST_F(MemImgRotated, QuarterTurnIsClockwise) {
    Image source(4, 2, MEMIMG_KIND_XRGB8888), dest(120, 60, MEMIMG_KIND_XRGB8888);
    Number(source);
    Poison(dest);
    MemImg_DrawRotated(&dest.m, &source.m, 100, 50, 1.5707964f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    // Source (i, j) lands on (101 - j, 48 + i).
    ExpectPicture(dest, [](int x, int y, int* i, int* j) {
        *j = 101 - x;
        *i = y - 48;
        if (*j < 0 || *j > 1 || *i < 0 || *i > 3) *i = -1;
    });
}

// A mirror keeps the footprint, so width 4 stays on columns 18 to 21. Scale -1 instead pivots on
// source column 2 at x 20, which moves the image to 19 to 22. With height 3, row 1 is the exact
// middle, so both ways of flipping y agree.
TEST_F(MemImgRotated, MirrorsFlipInPlaceAndNegativeScalesMirrorAboutTheCentrePixel) {
    struct Case {
        const char* name;
        float scaleX, scaleY;
        int mirrorX, mirrorY;
        int firstX, firstY;  // destination of source (0, 0)
        int stepX, stepY;
    } cases[] = {
        {"mirror x", 1, 1, 1, 0, 21, 9, -1, 1},
        {"mirror y keeps every row", 1, 1, 0, 1, 18, 11, 1, -1},
        {"both", 1, 1, 1, 1, 21, 11, -1, -1},
        // Scale -1 maps source column (w >> 1) onto the centre and walks back.
        {"scale x -1", -1, 1, 0, 0, 22, 9, -1, 1},
        {"scale y -1", 1, -1, 0, 0, 18, 11, 1, -1},
    };
    for (const Case& c : cases) {
        Image source(4, 3, MEMIMG_KIND_XRGB8888), dest(40, 30, MEMIMG_KIND_XRGB8888);
        Number(source);
        Poison(dest);
        MemImg_DrawRotated(&dest.m, &source.m, 20, 10, 0.0f, c.scaleX, c.scaleY, 0, c.mirrorX, c.mirrorY, nullptr);
        SCOPED_TRACE(c.name);
        // Inverts the placement: a step of 1 or -1 is its own reciprocal, so multiplying undoes
        // it. For scale x -1, x 20 gives (20 - 22) * -1 = 2.
        ExpectPicture(dest, [&](int x, int y, int* i, int* j) {
            *i = (x - c.firstX) * c.stepX;
            *j = (y - c.firstY) * c.stepY;
            if (*i < 0 || *i > 3 || *j < 0 || *j > 2) *i = -1;
        });
    }
}

TEST_F(MemImgRotated, MirroredDrawEqualsTheDrawOfTheFlippedSource) {
    Image source(9, 6, MEMIMG_KIND_XRGB8888), flipped(9, 6, MEMIMG_KIND_XRGB8888);
    Number(source);
    // Bit 0 mirrors x and bit 1 mirrors y; 0 is skipped because it would compare a draw with
    // itself.
    for (int mirror = 1; mirror < 4; ++mirror) {
        const bool mx = mirror & 1, my = mirror & 2;
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 9; ++i) flipped.Set(mx ? 8 - i : i, my ? 5 - j : j, source.Get(i, j));
        // Turned angles and fractional scales sample between grid points, so a mirror that shifted
        // the sampling by part of a pixel would change the bytes.
        for (float angle : {0.0f, 0.4f, 1.5707964f, -2.2f}) {
            Image a(40, 40, MEMIMG_KIND_XRGB8888), b(40, 40, MEMIMG_KIND_XRGB8888);
            Poison(a);
            Poison(b);
            MemImg_DrawRotated(&a.m, &source.m, 20, 19, angle, 1.3f, 2.1f, 0, mx, my, nullptr);
            MemImg_DrawRotated(&b.m, &flipped.m, 20, 19, angle, 1.3f, 2.1f, 0, 0, 0, nullptr);
            EXPECT_EQ(a.Bytes_(), b.Bytes_()) << "mirror " << mirror << " angle " << angle;
        }
    }
}

TEST_F(MemImgRotated, EveryAngleStaysInsideTheClipAndCoversTheCentre) {
    Image source(37, 23, MEMIMG_KIND_RGB565), dest(100, 80, MEMIMG_KIND_RGB565);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) source.Set(x, y, 0x1234);
    const int32_t clip[4] = {10, 8, 90, 72};
    // Goes past a full turn, about 6.28, in both directions, so negative and wrapped angles are
    // covered.
    for (float angle = -7.0f; angle < 7.0f; angle += 0.37f) {
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) dest.Set(x, y, 0xBEEF);
        MemImg_SetClipRect(clip);
        // The centre lies 20 pixels from the clip's left and 12 from its top, while the image is
        // about 63 by 18. The clip therefore cuts the image but still contains the centre pixel
        // checked below.
        MemImg_DrawRotated(&dest.m, &source.m, 30, 20, angle, 1.7f, 0.8f, 0, 0, 0, nullptr);
        int drawn = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool inside = x >= 10 && x < 90 && y >= 8 && y < 72;
                if (!inside) {
                    ASSERT_EQ(dest.Get(x, y), 0xBEEFu) << angle << " at " << x << ", " << y;
                }
                drawn += dest.Get(x, y) == 0x1234;
            }
        EXPECT_EQ(dest.Get(30, 20), 0x1234u) << angle;
        // The image has 37 * 1.7 * 23 * 0.8 = 1157 pixels of area, part of it clipped.
        EXPECT_GT(drawn, 600) << angle;
        // A little above the full area of 1157, which leaves room for rounding along the edges.
        EXPECT_LT(drawn, 1300) << angle;
    }
}

TEST_F(MemImgRotated, RefusesWhatItCannotPlace) {
    Image source(4, 4, MEMIMG_KIND_XRGB8888), dest(40, 30, MEMIMG_KIND_XRGB8888), dest16(40, 30, MEMIMG_KIND_RGB565);
    // The blend image is one row short of the source, and the tall source is one row over the
    // limit.
    Image smallBlend(4, 3, MEMIMG_KIND_GREY8), tall(2, MEMIMG_ROTATED_MAX_ROWS + 1, MEMIMG_KIND_XRGB8888);
    Number(source);
    Number(tall);
    Poison(dest);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Angle, scale x, scale y. The step through the source is the reciprocal of the scale, so 0
    // has none and 1e-30 gives one far too large to use.
    const float bad[][3] = {{0, 0, 1}, {0, 1, 0}, {nan, 1, 1}, {0, nan, 1}, {0, 1, inf}, {inf, 1, 1}, {0, 1e-30f, 1}};
    for (const auto& b : bad) MemImg_DrawRotated(&dest.m, &source.m, 20, 10, b[0], b[1], b[2], 0, 0, 0, nullptr);
    MemImg_DrawRotated(&dest16.m, &source.m, 20, 10, 0, 1, 1, 0, 0, 0, nullptr);
    MemImg_DrawRotated(&dest.m, &source.m, 20, 10, 0, 1, 1, 0, 0, 0, &smallBlend.m);
    MemImg_DrawRotated(&dest.m, &tall.m, 20, 10, 0, 1, 1, 0, 0, 0, nullptr);
    // From a centre at these limits, the distance to a screen pixel no longer fits in 32 bits; the
    // draw must still leave dest alone.
    MemImg_DrawRotated(&dest.m, &source.m, INT32_MAX, INT32_MIN, 0, 1, 1, 0, 0, 0, nullptr);
    ExpectPicture(dest, [](int, int, int* i, int*) { *i = -1; });
}

TEST_F(MemImgRotated, BlendImageIsReadAtTheSourcePixel) {
    // A blend image taller and wider than the source; the ramp is the identity.
    Image source(4, 2, MEMIMG_KIND_XRGB8888), dest(20, 20, MEMIMG_KIND_XRGB8888), blend(6, 9, MEMIMG_KIND_GREY8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) source.Set(x, y, 0xFFFFFF);
    // A single 255 among zeros shows exactly where the blend image was read. It is 6 wide, so
    // stepping through it by the source's 4 columns would go wrong from the second row.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 6; ++x) blend.Set(x, y, uint32_t(x == 1 && y == 0 ? 255 : 0));
    // Around (10, 10) the quarter turn sends source (i, j) to (11 - j, 8 + i). White over black at
    // 255/256 gives 255 * 255 / 256 = 254, or 0xFE. Source (0, 0) lands on (11, 8), where blend 0
    // keeps the destination's zero.
    MemImg_DrawRotated(&dest.m, &source.m, 10, 10, 1.5707964f, 1.0f, 1.0f, 0, 0, 0, &blend.m);
    // Source (1, 0) lands on (11, 9): mixed by 255/256 toward white.
    EXPECT_EQ(dest.Get(11, 9) & 0xFFFFFF, 0xFEFEFEu);
    EXPECT_EQ(dest.Get(11, 8) & 0xFFFFFF, 0u);
}

TEST_F(MemImgRotated, ExtremeScalesDrawOnlyInsideTheClip) {
    Image source(16, 16, MEMIMG_KIND_XRGB8888), dest(64, 48, MEMIMG_KIND_XRGB8888);
    Number(source);
    const int32_t clip[4] = {4, 4, 60, 44};
    // 1e6 has to stay last, because the check after the loop reads the picture it leaves.
    for (float scale : {1e-6f, 1e-3f, 40.0f, 1e6f}) {
        Poison(dest);
        MemImg_SetClipRect(clip);
        MemImg_DrawRotated(&dest.m, &source.m, 30, 20, 0.3f, scale, scale, 0, 0, 0, nullptr);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (x < 4 || x >= 60 || y < 4 || y >= 44) {
                    ASSERT_EQ(dest.Get(x, y), POISON) << scale;
                }
    }
    // Blown up, the clip is filled with the source's pixels.
    EXPECT_EQ(dest.Get(4, 4) >> 24, 1u);
}

// The textured spans gather pixels and draw them through the vector rows;
// every such draw must equal the plain per-pixel loop bit for bit, at the
// image's edges, under clips, for 1-pixel images, for spans longer than one
// gathered chunk and for alpha 0 and 255 in groups and alone.
struct AffineCase {
    const char* name;
    int width, height;
    int centreX, centreY;
    float angle, scaleX, scaleY;
    int mirrorX, mirrorY;
    // Right and bottom are exclusive: {81, 0, 82, 48} leaves column 81 alone.
    int32_t clip[4];
};

// Alpha patterns: whole groups of 0 and of 255, lone partial pixels, random.
uint32_t AffinePixel(std::mt19937& rng, int x, int y, int pattern) {
    const uint32_t colour = rng() & 0xFFFFFF;
    uint32_t alpha = 255;
    // In row 0, pattern 0 gives alpha 0 at x 0 to 3, 255 at 4 to 11 and 0 again at 12 to 15.
    // Pattern 1 has blocks of eight, 0 then 255, broken by a lone 128 at each fifth pixel: x 0, 5
    // and 10.
    if (pattern == 0) alpha = (x / 4 + y) % 3 == 0 ? 0 : 255;
    else if (pattern == 1) alpha = (x + y) % 5 == 0 ? 128 : (x / 8) % 2 ? 255 : 0;
    else alpha = rng() >> 24;
    return colour | alpha << 24;
}

TEST_F(MemImgRotated, GatheredSpansEqualThePlainLoop) {
    const AffineCase cases[] = {
        {"one pixel", 1, 1, 40, 20, 0.0f, 1.0f, 1.0f, 0, 0, {0, 0, 160, 48}},
        {"one pixel blown up and turned", 1, 1, 40, 20, 0.7f, 30.0f, 20.0f, 0, 0, {0, 0, 160, 48}},
        {"one row, long spans", 90, 1, 80, 24, 0.05f, 1.7f, 9.0f, 0, 0, {0, 0, 160, 48}},
        {"one column", 1, 40, 80, 24, 1.2f, 3.0f, 1.0f, 1, 0, {0, 0, 160, 48}},
        {"turned and scaled past the left and top", 37, 23, 5, 3, 0.7f, 1.5f, 1.5f, 0, 0, {0, 0, 160, 48}},
        {"past the right and bottom, mirrored", 37, 23, 150, 44, -0.3f, 2.5f, 1.25f, 1, 1, {0, 0, 160, 48}},
        {"a clip one column wide", 30, 30, 80, 24, 0.4f, 1.0f, 1.0f, 0, 0, {81, 0, 82, 48}},
        {"a clip cutting every span", 64, 16, 80, 24, 0.1f, 2.2f, 2.0f, 0, 1, {13, 5, 147, 40}},
        {"unscaled quarter turn", 20, 70, 80, 24, 1.5707964f, 1.0f, 1.0f, 0, 0, {0, 0, 160, 48}},
    };
    struct Draw {
        int kind, mode, param, alpha, keyed;
    };
    const Draw draws[] = {{1, 1, 128, 0, 0}, {1, 1, 128, 1, 1}, {1, 1, 77, 1, 0}, {1, 0, 255, 1, 1},
                          {1, 2, 200, 0, 0}, {1, 2, 255, 0, 1}, {0, 1, 128, 0, 0}, {0, 1, 128, 1, 1},
                          {0, 0, 255, 1, 1}, {0, 2, 99, 0, 1}};
    // 9 cases, 10 draws and 3 patterns make 270 combinations, each repeated at the available row
    // levels.
    for (const AffineCase& c : cases)
        for (const Draw& d : draws)
            for (int pattern = 0; pattern < 3; ++pattern) {
                SCOPED_TRACE(testing::Message() << c.name << ", kind " << d.kind << " mode " << d.mode << " p "
                                                << d.param << " alpha " << d.alpha << " keyed " << d.keyed
                                                << " pattern " << pattern);
                // The seed depends on the pattern and the width but not on the draw, so the draws
                // of a case share their random values.
                std::mt19937 rng(uint32_t(pattern + 7 * c.width));
                Image source(c.width, c.height, d.kind, 0, d.alpha);
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x) {
                        const uint32_t v = AffinePixel(rng, x, y, pattern);
                        // A 16-bit source without alpha holds just a 565 colour, so the upper bits
                        // are dropped.
                        source.Set(x, y, d.kind == 1 || d.alpha ? v : v & 0xFFFF);
                    }
                // Plain sources key out the colour of their first pixel.
                source.m.Store->TransparentColor = source.Get(0, 0);
                // Filled by the first pass, at ROWS_PLAIN, and compared with later ones, so the
                // loop below has to start at that level.
                std::vector<uint8_t> plain;
                for (int level = MemImgRow::ROWS_PLAIN; level <= MemImgRow::RowLevelBest(); ++level) {
                    MemImgRow::SetRowLevel(level);
                    Image dest(160, 48, d.kind);
                    // The same seed at each level gives the same background; otherwise blended
                    // results would differ for no fault of the rows.
                    std::mt19937 fill(3);
                    for (int y = 0; y < 48; ++y)
                        for (int x = 0; x < 160; ++x) dest.Set(x, y, d.kind == 1 ? fill() : fill() & 0xFFFF);
                    MemImg_SetBlendMode(d.mode, d.param);
                    MemImg_SetClipRect(c.clip);
                    MemImg_DrawRotated(&dest.m, &source.m, c.centreX, c.centreY, c.angle, c.scaleX, c.scaleY,
                                       d.keyed, c.mirrorX, c.mirrorY, nullptr);
                    // The same image as a four-corner quad over the top.
                    const int32_t quad[8] = {c.centreX - 30, c.centreY - 9, c.centreX + 25, c.centreY - 14,
                                             c.centreX - 20, c.centreY + 16, c.centreX + 31, c.centreY + 12};
                    // Drawn over the rotated result, so one comparison of the bytes covers both
                    // kinds of draw.
                    MemImg_DrawFourCorner(&dest.m, &source.m, quad, d.keyed, nullptr);
                    if (level == MemImgRow::ROWS_PLAIN) plain = dest.Bytes_();
                    else EXPECT_EQ(dest.Bytes_(), plain) << "row level " << level;
                }
                MemImgRow::SetRowLevel(MemImgRow::RowLevelBest());
                // EXPECT lets the remaining levels of this combination run and report; the return
                // then keeps the other combinations from repeating the failure.
                if (HasFailure()) return;
            }
}

}  // namespace
