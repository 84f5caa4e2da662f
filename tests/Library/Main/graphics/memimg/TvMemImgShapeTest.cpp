// Shapes in a flat colour: box, line, line list, circle and oval. Most cases
// draw in mode 2 with colour 1 onto black, so a pixel's blue value counts how
// often it was blended.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "MemImgTestSupport.h"
#include "TvMemImg.h"

using namespace Tovix;
using MemImgTest::Image;

namespace {

using Counts = std::map<std::pair<int, int>, int>;  // (x, y) -> times blended

// How often each pixel of the picture was blended.
Counts BlendedPixels(const Image& image) {
    // The map holds only pixels whose low byte is not zero, so comparing two maps checks the drawn
    // set and the untouched rest at once. A stray pixel fails the comparison as surely as a
    // missing one.
    Counts counts;
    for (int y = 0; y < image.m.Height; ++y)
        for (int x = 0; x < image.m.Width; ++x)
            if (image.Get(x, y) & 0xFF) counts[{x, y}] = int(image.Get(x, y) & 0xFF);
    return counts;
}

class MemImgShape : public ::testing::Test {
protected:
    void SetUp() override {
        // The draw state is shared by all images, so a clip, tint or mode set in one test would
        // leak into the next. It is reset both before and after each test, and the counting mode
        // is set only after the reset, which would otherwise undo it.
        MemImgTest::ResetDrawState();
        MemImg_SetBlendMode(2, 255);
    }
    void TearDown() override { MemImgTest::ResetDrawState(); }

    static Counts CountsOf(const Image& image) { return BlendedPixels(image); }
    // Assigns 1 instead of adding, so a point listed twice still expects a single blend, unlike in
    // Around.
    static Counts Once(std::initializer_list<std::pair<int, int>> points) {
        Counts counts;
        for (auto p : points) counts[p] = 1;
        return counts;
    }
    // Offsets from a centre, drawn once each.
    static Counts Around(int cx, int cy, const std::vector<std::pair<int, int>>& offsets) {
        // Adds up instead of assigning, so an offset listed twice would expect two blends. The
        // lists in these tests therefore have to name each point once.
        Counts counts;
        for (auto [x, y] : offsets) counts[{cx + x, cy + y}] += 1;
        return counts;
    }
    // Both ends are included: Span(5, 0, 9) is ten pixels. With x1 below x0 the result is empty.
    static Counts Span(int y, int x0, int x1) {
        Counts counts;
        for (int x = x0; x <= x1; ++x) counts[{x, y}] = 1;
        return counts;
    }
    // Rows by their half-widths: each row from -w to +w around the centre, once.
    static Counts Rows(int cx, int cy, int firstRow, const std::vector<int>& halfWidths) {
        // Entry i stands for row cy + firstRow + i. Rows(10, 10, -2, {1, 2, 2, 2, 1}) covers y 8
        // to 12, with x 9 to 11 on the first row and x 8 to 12 on the next.
        Counts counts;
        for (size_t i = 0; i < halfWidths.size(); ++i)
            for (int x = -halfWidths[i]; x <= halfWidths[i]; ++x) counts[{cx + x, cy + firstRow + int(i)}] = 1;
        return counts;
    }
};

TEST_F(MemImgShape, BoxCornersInAnyOrder) {
    Image image(16, 16, 1);
    // The lower right corner comes first. The box must be put in order and is half open, so
    // columns and rows 5 to 9 are filled and 10 is not.
    const int32_t box[4] = {10, 10, 5, 5};
    MemImg_DrawFilledBox(&image.m, box, 1);
    Counts expected;
    for (int y = 5; y < 10; ++y)
        for (int x = 5; x < 10; ++x) expected[{x, y}] = 1;
    EXPECT_EQ(CountsOf(image), expected);

    Image whole(6, 4, 0);
    // A null box means the whole picture, cut to the clip. The clip's right and bottom are
    // exclusive too, which leaves 4 columns by 2 rows, the 8 pixels expected below.
    const int32_t clip[4] = {1, 1, 5, 3};
    MemImg_SetClipRect(clip);
    MemImg_DrawFilledBox(&whole.m, nullptr, 1);
    EXPECT_EQ(CountsOf(whole).size(), 8u);
    EXPECT_EQ(whole.Get(0, 0), 0u);
}

TEST_F(MemImgShape, BoxAlphaShortCuts) {
    Image image(4, 4, 1);
    image.Set(1, 1, 0x11223344);
    // At strength 0 the destination must stay bit for bit, and at 255 the colour must arrive
    // whole, fourth byte included. Scaling by 255/256 would already turn 0xBB into 0xBA.
    MemImg_SetBlendMode(1, 0);
    MemImg_DrawFilledBox(&image.m, nullptr, 0xAABBCCDD);
    EXPECT_EQ(image.Get(1, 1), 0x11223344u);
    MemImg_SetBlendMode(1, 255);
    MemImg_DrawFilledBox(&image.m, nullptr, 0xAABBCCDD);
    EXPECT_EQ(image.Get(1, 1), 0xAABBCCDDu);
    // Shapes draw nothing into images with alpha or a palette.
    Image alpha(4, 4, 1, 0, 1), palette(4, 4, 1, 1);
    // Mode 1 at 255 is still set, which has just been shown to store the colour, so a zero here
    // can only mean that the draw was refused.
    MemImg_DrawFilledBox(&alpha.m, nullptr, 0xAABBCCDD);
    MemImg_DrawFilledBox(&palette.m, nullptr, 0xAABBCCDD);
    EXPECT_EQ(alpha.Get(0, 0), 0u);
    EXPECT_EQ(palette.Get(0, 0), 0u);
}

// Each case draws one pixel and compares the whole word, so bits that spill into a neighbouring
// channel count. Adding 255 to 200 gives 455: blue is held at 0xFF and bit 8 stays set, hence
// 0x1FF. In the mode 10 case blue 200 is tinted to 100, complemented to 155 and halved to 77, or
// 0x4D, while red and green go from 0 to 255 to 0x7F. The last case shows that a white tint leaves
// the colour alone instead of scaling it by 255/256.
TEST_F(MemImgShape, FlatColourRules) {
    struct Case {
        const char* name;
        int kind, mode, p;
        uint32_t bright, color, dest, expected;
    } cases[] = {
        {"32-bit alpha 128", 1, 1, 128, 0xFFFFFF, 0xFF, 0, 0x7F},
        {"32-bit add saturates, carrying into green", 1, 2, 255, 0xFFFFFF, 0xFF, 200, 0x1FF},
        {"32-bit subtract floors, red keeps its guard", 1, 3, 255, 0xFFFFFF, 0xFF, 200, 0x10000},
        {"32-bit multiply by white", 1, 4, 0, 0xFFFFFF, 0xFF, 0xFF, 0xFE},
        {"tint divides by 256", 1, 0, 0, 0xFEFFFF, 0xFFFFFF, 0, 0xFDFEFE},
        {"tint keeps the fourth byte", 1, 0, 0, 0x808080, 0x12345678, 0, 0x121A2B3C},
        {"tint with blue 254", 1, 0, 0, 0xFFFFFE, 0xFFFFFF, 0, 0xFEFEFD},
        {"mode 10 tints before it complements", 1, 10, 128, 0xFFFF80, 200, 0, 0x7F7F4D},
        {"16-bit add onto white", 0, 2, 255, 0xFFFFFF, 0x1234, 0xFFFF, 0xFFFF},
        {"16-bit tint halves", 0, 0, 0, 0x808080, 0xFFFF, 0, (15 << 11) | (31 << 5) | 15},
        {"16-bit colour above 16 bits is cut", 0, 0, 0, 0xFFFFFF, 0xABCD1234, 0, 0x1234},
    };
    for (const Case& c : cases) {
        Image image(1, 1, c.kind);
        image.Set(0, 0, c.dest);
        MemImg_SetBlendMode(c.mode, c.p);
        // Mode and tint are set anew for each case, because both persist between draws and would
        // carry over from the case before.
        MemImg_SetBrightColor(c.bright);
        MemImg_DrawFilledBox(&image.m, nullptr, c.color);
        EXPECT_EQ(image.Get(0, 0), c.expected) << c.name;
    }
}

// Leaving out the end point lets joined segments share a corner without blending it twice. It also
// means that a line of no length draws nothing. From (0,0) to (4,2) the exact heights at x 1 and 3
// are 0.5 and 1.5, and the expected points round them up to 1 and 2.
TEST_F(MemImgShape, LinesDrawTheirFirstPointNotTheirLast) {
    struct Case {
        int x1, y1, x2, y2;
        Counts expected;
    } cases[] = {
        {0, 0, 3, 0, Once({{0, 0}, {1, 0}, {2, 0}})},
        {0, 0, 0, 0, {}},
        {0, 0, 4, 2, Once({{0, 0}, {1, 1}, {2, 1}, {3, 2}})},
        {-10, 5, 20, 5, Span(5, 0, 9)},
    };
    const int32_t clip[4] = {0, 0, 10, 10};
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            // Only the line with both ends outside the clip gives the same pixels in both
            // directions. For the others, swapping the ends changes which end point is left out,
            // so the expected set would differ.
            if (reversed && c.x1 != -10) continue;
            Image image(12, 12, 1);
            MemImg_SetClipRect(clip);
            if (reversed) MemImg_DrawLine(&image.m, c.x2, c.y2, c.x1, c.y1, 1);
            else MemImg_DrawLine(&image.m, c.x1, c.y1, c.x2, c.y2, 1);
            EXPECT_EQ(CountsOf(image), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        }
    }
}

TEST_F(MemImgShape, ShallowLinesCrossingTheClipStayInside) {
    // The generator is seeded with a constant, so every run draws the same 2000 lines and a
    // failure can be repeated.
    std::mt19937 rng(5);
    const int32_t clip[4] = {4, 3, 17, 12};
    for (int i = 0; i < 2000; ++i) {
        // The picture is larger than the clip on all sides, so a pixel written just past the clip
        // lands in the picture, where the check can see it.
        Image image(24, 16, 0);
        MemImg_SetClipRect(clip);
        const int x1 = int(rng() % 60) - 20, y1 = int(rng() % 40) - 12, x2 = int(rng() % 60) - 20,
                  y2 = int(rng() % 40) - 12;
        MemImg_DrawLine(&image.m, x1, y1, x2, y2, 1);
        for (const auto& [point, count] : CountsOf(image)) {
            EXPECT_TRUE(point.first >= 4 && point.first < 17 && point.second >= 3 && point.second < 12)
                << x1 << "," << y1 << " " << x2 << "," << y2 << " wrote " << point.first << "," << point.second;
            // A line may visit a pixel only once, also after its start has been moved to the
            // clip's edge.
            EXPECT_EQ(count, 1);
        }
    }
}

TEST_F(MemImgShape, RectangleOutlineBlendsEachCornerOnce) {
    Image image(12, 12, 1);
    const int L = 2, T = 3, R = 9, B = 8;
    // Each segment takes six ints, the two end points first. The segments run round the rectangle,
    // each starting at the corner the previous one left out: 6 pixels on top, 4 on the right, 6 at
    // the bottom and 4 on the left make the 20 of the outline.
    const int32_t segments[] = {L,     T,     R - 1, T,     1, 0, R - 1, T, R - 1, B - 1, 1, 0,
                                R - 1, B - 1, L,     B - 1, 1, 0, L,     B - 1, L, T,     1, 0};
    MemImg_DrawLineList(&image.m, segments, 4);
    Counts expected;
    for (int x = L; x < R; ++x) expected[{x, T}] = expected[{x, B - 1}] = 1;
    for (int y = T; y < B; ++y) expected[{L, y}] = expected[{R - 1, y}] = 1;
    EXPECT_EQ(CountsOf(image), expected);
    // A count of 0 must not read the array's segments. Drawing even one of them again would raise
    // its pixels to 2.
    MemImg_DrawLineList(&image.m, segments, 0);
    EXPECT_EQ(CountsOf(image), expected);
}

TEST_F(MemImgShape, Circles) {
    // With radius 2 the walk starts at v = -1 and draws the middle row. At x = 1 it draws the rows
    // one off the centre with half-width 2, and since v is then 5, also the caps two off the
    // centre with half-width 1.
    Image filled(24, 24, 1);
    MemImg_DrawCircle(&filled.m, 10, 10, 2, 1, 1, 0, 0);
    EXPECT_EQ(CountsOf(filled), Rows(10, 10, -2, {1, 2, 2, 2, 1}));

    Image outline(24, 24, 1);
    MemImg_DrawCircle(&outline.m, 10, 10, 2, 1, 0, 0, 0);
    EXPECT_EQ(CountsOf(outline), Around(10, 10, {{-2, 0}, {2, 0}, {0, 2}, {0, -2}, {-2, 1}, {2, 1}, {-2, -1},
                                                 {2, -1}, {-1, 2}, {1, 2}, {-1, -2}, {1, -2}}));
    // With radius 0 the left, right, top and bottom points of an outline fall on the centre.
    // Circles do not merge them, so the pixel is blended 4 times.
    Image dot(4, 4, 1);
    MemImg_DrawCircle(&dot.m, 1, 1, 0, 1, 0, 0, 0);
    EXPECT_EQ(CountsOf(dot), (Counts{{{1, 1}, 4}}));

    // Touching the clip's last row and column still draws them.
    Image edge(10, 10, 1);
    const int32_t clip[4] = {0, 0, 6, 6};
    MemImg_SetClipRect(clip);
    // The clip ends at 6, so centre row and column 5 are the last ones inside it. The circle
    // reaches from 2 to 8, and (6, 5) would be set if the clip were ignored.
    MemImg_DrawCircle(&edge.m, 5, 5, 3, 1, 1, 0, 0);
    EXPECT_EQ(edge.Get(5, 5) & 0xFF, 1u);
    EXPECT_EQ(edge.Get(2, 5) & 0xFF, 1u);
    EXPECT_EQ(edge.Get(6, 5), 0u);
}

// What a reference walk draws on a w x hgt picture: every point it plots
// inside, and each row's first span, as the drawing keeps them.
struct ReferencePicture {
    int w, hgt;
    Counts counts;
    // Rows that already have their span. A filled shape names some rows more than once, and only
    // the first span that reaches the picture counts, so the walks must offer the widest span of a
    // row first.
    std::set<int64_t> rowsDrawn;
    auto Plotter() {
        // Repeated points add up here, so a walk that plots a pixel twice expects two blends. The
        // lambda holds a pointer to this picture, which must outlive it.
        return [this](int64_t x, int64_t y) {
            if (x >= 0 && x < w && y >= 0 && y < hgt) counts[{int(x), int(y)}] += 1;
        };
    }
    auto Spanner() {
        return [this](int64_t y, int64_t x0, int64_t x1) {
            // A span that misses the picture returns before its row is recorded, so it does not
            // block a later span in the same row. Both ends of a span are included.
            if (y < 0 || y >= hgt || x1 < 0 || x0 >= w || x0 > x1 || rowsDrawn.count(y)) return;
            rowsDrawn.insert(y);
            for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, w - 1); ++x) counts[{int(x), int(y)}] += 1;
        };
    }
};

// The circle walk as written, one column at a time over the whole eighth,
// plotting through plot(x, y) or span(y, x0, x1) as the oval's reference.
template <class Plot, class Span>
void ReferenceCircle(int64_t x0, int64_t y0, int64_t r, bool fill, int64_t f, int64_t g, Plot plot, Span span) {
    // v decides when y steps inwards. Its updates use the already changed y and x, so their order
    // matters. For radius 2, v goes from -1 to 5 at x = 1, and the next update lowers y to 1 and
    // ends the walk, as x = 2 has passed it.
    int64_t v = 3 - 2 * r, x = 0, y = r;
    auto update = [&] {
        if (v >= 0) --y, v -= 4 * y;
        ++x;
        v += 4 * x + 2;
    };
    if (fill) {
        // f moves the right half left and g moves the lower half up. With g = 1 the row at x = 1
        // lands on the centre row, so the middle row is not drawn separately.
        if (g == 0) span(y0, x0 - r, x0 + r - f);
        // At the start v is 3 - 2r, so this draws the one-pixel caps for radius 0 and 1 only.
        // Larger circles get their caps inside the loop.
        if (v >= 0) span(y0 + r - g, x0, x0 - f), span(y0 - r, x0, x0 - f);
        update();
        for (; y >= x; update()) {
            span(y0 + x - g, x0 - y, x0 + y - f), span(y0 - x, x0 - y, x0 + y - f);
            // A cap row is drawn only when v says that y drops next, since x is then the widest
            // for that row. Drawn earlier, the narrower span would be kept as the row's first one.
            if (v >= 0) span(y0 + y - g, x0 - x, x0 + x - f), span(y0 - y, x0 - x, x0 + x - f);
        }
        return;
    }
    if (g == 0) plot(x0 - r, y0), plot(x0 + r - f, y0);
    if (f == 0) plot(x0, y0 + r - g), plot(x0, y0 - r);
    update();
    // Each step mirrors one point of the eighth into eight. Where x equals y the two lines below
    // name the same four pixels, which then count 2: radius 3 ends at (2, 2) this way. The drawing
    // has to match that double blend.
    for (; y >= x; update()) {
        plot(x0 - y, y0 + x - g), plot(x0 + y - f, y0 + x - g), plot(x0 - y, y0 - x), plot(x0 + y - f, y0 - x);
        plot(x0 - x, y0 + y - g), plot(x0 + x - f, y0 + y - g), plot(x0 - x, y0 - y), plot(x0 + x - f, y0 - y);
    }
}

Counts ReferenceCircleCounts(int w, int hgt, int cx, int cy, int r, bool fill, int f, int g) {
    ReferencePicture picture{w, hgt};
    ReferenceCircle(cx, cy, r, fill, f, g, picture.Plotter(), picture.Spanner());
    return picture.counts;
}

Counts DrawnCircle(int w, int hgt, int cx, int cy, int r, bool fill, int f, int g) {
    // Colour 1 on black counts blends only in the mode the fixture sets, so this helper needs to
    // be called from a MemImgShape test.
    Image image(w, hgt, 1);
    MemImg_DrawCircle(&image.m, cx, cy, r, 1, fill ? 1 : 0, f, g);
    return BlendedPixels(image);
}

// Only the columns that can reach the clip are walked: the pixels are those
// of the whole walk, wherever the centre lies and whatever the radius.
TEST_F(MemImgShape, CircleMatchesTheWholeWalkWhereverItCrossesTheClip) {
    std::mt19937 rng(86);
    for (int i = 0; i < 800; ++i) {
        const int r = i % 4 == 0 ? int(rng() % 40) : int(rng() % 3000);
        // The centre near the picture, or off it by about the radius so
        // that an arc of the edge crosses it.
        const int spread = i % 2 == 0 ? 80 : r + 40;
        // The centre lies up to spread to either side of the picture's middle at (32, 24). With a
        // spread of r + 40 many large circles cross the picture with only a short arc.
        const int cx = 32 + int(rng() % (2 * spread + 1)) - spread;
        const int cy = 24 + int(rng() % (2 * spread + 1)) - spread;
        const bool fill = rng() % 2;
        const int f = rng() % 4 == 0 ? 1 : 0, g = rng() % 4 == 0 ? 1 : 0;
        EXPECT_EQ(DrawnCircle(64, 48, cx, cy, r, fill, f, g), ReferenceCircleCounts(64, 48, cx, cy, r, fill, f, g))
            << "centre " << cx << "," << cy << " radius " << r << " fill " << fill << " f " << f << " g " << g;
    }
}

// A radius of 2^30 took a walk of 760 million columns (43 s for an outline).
TEST_F(MemImgShape, AHugeCircleDrawsOnlyWhatReachesTheClip) {
    const auto start = std::chrono::steady_clock::now();
    for (const int r : {1 << 30, INT32_MAX}) {
        for (const bool fill : {false, true}) {
            Image image(64, 48, 1);
            // The edge through the middle of the picture, and the whole
            // picture inside.
            MemImg_DrawCircle(&image.m, 32 - r, 24, r, 1, fill ? 1 : 0, 0, 0);
            EXPECT_EQ(image.Get(32, 24) & 0xFF, 1u) << r << " fill " << fill;
            EXPECT_EQ(image.Get(33, 24) & 0xFF, 0u) << r << " fill " << fill;
            Image inside(64, 48, 1);
            // Centred on the picture, the edge is far outside on all sides: a filled circle covers
            // every pixel, and an outline leaves the picture black.
            MemImg_DrawCircle(&inside.m, 32, 24, r, 1, fill ? 1 : 0, 0, 0);
            EXPECT_EQ(inside.Get(40, 30) & 0xFF, fill ? 1u : 0u) << r;
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// ---- ovals ----

// The ellipse walk as written, one step at a time, plotting through plot(x, y)
// (outline, each mirrored group's distinct points) or span(y, x0, x1) (fill).
template <class Plot, class Span>
void ReferenceOval(int cx, int cy, int rx, int ry, bool fill, int h, int o, Plot plot, Span span) {
    // The signs of the radii are dropped. The shorter one must not be 0, since K divides by it.
    rx = std::abs(rx), ry = std::abs(ry);
    const bool horizontal = rx >= ry;
    // u runs down the longer axis from A while v climbs the shorter one. Each proposal adds B to
    // acc, and v moves only when acc reaches K, which is how the walk is squeezed into an ellipse.
    // For 8 by 5, K is 64 / 5 = 12, so v first moves on the third proposal (5, 10, 15) and acc
    // keeps 3. K is never below B, so one subtraction is enough.
    const int64_t A = horizontal ? rx : ry, B = horizontal ? ry : rx, K = A * A / B;
    int64_t u = A, v = 0, acc = 0, d1 = 3 - 2 * A, d2 = 3 - 4 * A;
    bool uMoved = false, vMoved = false;
    auto step = [&] {
        uMoved = vMoved = false;
        auto accumulate = [&] {
            acc += B;
            if (acc >= K) acc -= K, ++v, vMoved = true;
        };
        // Below zero only v is proposed. Otherwise u drops by one, alone if d2 has reached zero
        // and together with a proposal for v if not. The terms use the new u and v, so they must
        // follow the moves.
        if (d1 < 0) {
            accumulate();
            d1 += 4 * v + 2;
            d2 += 4 * v;
        } else {
            --u;
            uMoved = true;
            if (d2 >= 0) {
                d1 -= 4 * u;
                d2 += 2 - 4 * u;
            } else {
                accumulate();
                d1 += 4 * (v - u) + 2;
                d2 += 4 * (v - u) + 2;
            }
        }
    };
    auto group = [&](std::vector<std::pair<int64_t, int64_t>> points) {
        // Mirrored points fall together on an axis: in a 2 by 1 oval the step to u = 1 has v = 0,
        // and its four points are only two pixels. The set removes such repeats within one group,
        // not between groups.
        std::set<std::pair<int64_t, int64_t>> seen;
        for (auto p : points)
            if (seen.insert(p).second) plot(p.first, p.second);
    };
    if (!fill && horizontal) {
        if (o == 0) group({{cx - A, cy}, {cx + A - h, cy}});
        step();
        while (u > 0) {
            // A proposal that moved neither u nor v would repeat the previous group and blend it
            // again, so it is skipped.
            if (uMoved || vMoved) group({{cx - u, cy + v - o}, {cx + u - h, cy + v - o}, {cx - u, cy - v}, {cx + u - h, cy - v}});
            step();
        }
        // u falls by at most one a step, so the loop ends with u at 0, and the two points on the
        // short axis are drawn here once.
        if (h == 0) group({{cx, cy - v}, {cx, cy + v - o}});
    } else if (!fill) {
        if (h == 0) group({{cx, cy - A}, {cx, cy + A - o}});
        step();
        while (u > 0) {
            if (uMoved || vMoved) group({{cx + v - h, cy - u}, {cx + v - h, cy + u - o}, {cx - v, cy - u}, {cx - v, cy + u - o}});
            step();
        }
        if (o == 0) group({{cx - v, cy}, {cx + v - h, cy}});
    } else if (horizontal) {
        if (o == 0) span(cy, cx - A, cx + A - h);
        step();
        while (u >= 0) {
            // A new row begins when v moves, and u is then at its widest for that row.
            if (vMoved) span(cy + v - o, cx - u, cx + u - h), span(cy - v, cx - u, cx + u - h);
            step();
        }
    } else {
        step();
        while (u >= 0) {
            // Here u counts the rows. d1 at or above zero means that the next step leaves this
            // row, so v has reached its full width. The loop runs down to u = 0 to include the
            // middle row.
            if (d1 >= 0) span(cy - u, cx - v, cx + v - h), span(cy + u - o, cx - v, cx + v - h);
            step();
        }
    }
}

Counts ReferenceCounts(int w, int hgt, int cx, int cy, int rx, int ry, bool fill, int h, int o) {
    ReferencePicture picture{w, hgt};
    ReferenceOval(cx, cy, rx, ry, fill, h, o, picture.Plotter(), picture.Spanner());
    return picture.counts;
}

Counts DrawnOval(int w, int hgt, int cx, int cy, int rx, int ry, bool fill, int h, int o) {
    Image image(w, hgt, 1);
    MemImg_DrawOval(&image.m, cx, cy, rx, ry, 1, fill ? 1 : 0, h, o);
    return BlendedPixels(image);
}

TEST_F(MemImgShape, OvalWorkedShapes) {
    const int C = 12;
    EXPECT_EQ(DrawnOval(24, 24, C, C, 1, 1, false, 0, 0), Around(C, C, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}));
    EXPECT_EQ(DrawnOval(24, 24, C, C, 1, 1, true, 0, 0), Around(C, C, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {0, 0}}));
    // The extremes of the longer axis are blended once, not twice.
    EXPECT_EQ(DrawnOval(24, 24, C, C, 2, 1, false, 0, 0), Around(C, C, {{0, -1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {0, 1}}));
    EXPECT_EQ(DrawnOval(24, 24, C, C, 1, 3, false, 0, 0),
              Around(C, C, {{0, -3}, {0, 3}, {0, -2}, {0, -1}, {0, 1}, {0, 2}, {-1, 0}, {1, 0}}));
    Counts ring;
    // The outline of 8 by 5, built from its extents: 8 on rows 0 and 1, then 7 and 6, then columns
    // 4 and 5 on row 4 and the flat cap on row 5. Row 0 is set for both signs but assigned, so it
    // stays at 1.
    for (int sign : {-1, 1}) {
        for (int x = -3; x <= 3; ++x) ring[{C + x, C + 5 * sign}] = 1;
        for (int x : {-5, -4, 4, 5}) ring[{C + x, C + 4 * sign}] = 1;
        for (int row = 0; row <= 3; ++row) {
            const int extent = row == 3 ? 6 : row == 2 ? 7 : 8;
            ring[{C - extent, C + row * sign}] = ring[{C + extent, C + row * sign}] = 1;
        }
    }
    EXPECT_EQ(DrawnOval(24, 24, C, C, 8, 5, false, 0, 0), ring);
    EXPECT_EQ(DrawnOval(24, 24, C, C, 8, 5, true, 0, 0), Rows(C, C, -5, {3, 5, 6, 7, 8, 8, 8, 7, 6, 5, 3}));
    EXPECT_EQ(DrawnOval(24, 24, C, C, 5, 8, true, 0, 0),
              Rows(C, C, -8, {1, 2, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5, 4, 4, 3, 2, 1}));
    // With the lower half one row up, the seven rows of a 3 by 3 oval become six, and the middle
    // row is not blended twice.
    EXPECT_EQ(DrawnOval(24, 24, C, C, 3, 3, true, 0, 1), Rows(C, C, -3, {1, 2, 3, 3, 2, 1}));
    EXPECT_EQ(DrawnOval(24, 24, C, C, -8, 5, true, 0, 0), DrawnOval(24, 24, C, C, 8, -5, true, 0, 0));
    // A radius of 0 draws nothing. The reference cannot be asked here, as it would divide by zero.
    EXPECT_TRUE(DrawnOval(24, 24, C, C, 0, 5, true, 0, 0).empty());
}

TEST_F(MemImgShape, OvalOffsetsMoveTheRightAndLowerHalves) {
    const int C = 12;
    Counts expected;
    // The bottom moves from C + 3 to C + 2, while the top stays at C - 3. Rows -1 and 0 become the
    // widest pair, and no separate middle row is drawn.
    for (int x : {-1, 0, 1}) expected[{C + x, C - 3}] = expected[{C + x, C + 2}] = 1;
    for (int y : {-2, 1}) expected[{C - 1, C + y}] = expected[{C + 1, C + y}] = 1;
    for (int y : {-1, 0}) expected[{C - 2, C + y}] = expected[{C + 2, C + y}] = 1;
    EXPECT_EQ(DrawnOval(24, 24, C, C, 2, 3, false, 0, 1), expected);

    Counts right;
    for (int y : {-3, 3}) right[{C - 1, C + y}] = right[{C, C + y}] = 1;
    for (int y : {-2, 2}) right[{C - 2, C + y}] = right[{C + 1, C + y}] = 1;
    for (int y : {-1, 0, 1}) right[{C - 3, C + y}] = right[{C + 2, C + y}] = 1;
    EXPECT_EQ(DrawnOval(24, 24, C, C, 3, 3, false, 1, 0), right);
}

// The closed-form jumps over idle proposals give exactly the step-by-step walk.
TEST_F(MemImgShape, OvalMatchesTheStepByStepWalk) {
    std::mt19937 rng(77);
    for (int i = 0; i < 600; ++i) {
        const int rx = 1 + int(rng() % 40), ry = 1 + int(rng() % 40);
        const int a = std::max(rx, ry), b = std::min(rx, ry);
        // Every fifth oval is up to 120 wide and has a short radius of 1. K is then the square of
        // the long radius, so most proposals leave v alone and long idle stretches have to be
        // jumped correctly.
        const int thinX = i % 5 == 0 ? a * 3 : rx, thinY = i % 5 == 0 ? 1 : ry;
        (void)b;
        const bool fill = rng() % 2;
        const int h = rng() % 4 == 0 ? 1 : 0, o = rng() % 4 == 0 ? 1 : 0;
        const int cx = 20 + int(rng() % 30), cy = 20 + int(rng() % 30);
        EXPECT_EQ(DrawnOval(64, 64, cx, cy, thinX, thinY, fill, h, o), ReferenceCounts(64, 64, cx, cy, thinX, thinY, fill, h, o))
            << thinX << "x" << thinY << " fill " << fill << " h " << h << " o " << o;
    }
}

// Radii at the most negative integer did not end in 100 s: an ellipse too
// large for any texture is drawn over the clip alone.
TEST_F(MemImgShape, AHugeOvalDrawsOnlyWhatReachesTheClip) {
    const auto start = std::chrono::steady_clock::now();
    for (const bool fill : {false, true}) {
        Image image(64, 48, 1);
        // The magnitude of INT32_MIN does not fit an int, so the radii must be widened before
        // their sign is dropped.
        MemImg_DrawOval(&image.m, 32, 24, INT32_MIN, INT32_MIN, 1, fill ? 1 : 0, 0, 0);
        EXPECT_EQ(image.Get(10, 10) & 0xFF, fill ? 1u : 0u);
        // The edge of a huge one through the picture, drawn once.
        const int r = 1 << 22;
        Image edge(64, 48, 1);
        // As with the circle, the rightmost point is at column 32: 33 lies outside, and 31 lies
        // inside and is set only by the fill.
        MemImg_DrawOval(&edge.m, 32 - r, 24, r, r / 2, 1, fill ? 1 : 0, 0, 0);
        EXPECT_EQ(edge.Get(32, 24) & 0xFF, 1u);
        EXPECT_EQ(edge.Get(33, 24) & 0xFF, 0u);
        EXPECT_EQ(edge.Get(31, 24) & 0xFF, fill ? 1u : 0u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Shapes whose shifted halves reach the clip although their radius does not
// are drawn there; those wholly outside draw nothing.
TEST_F(MemImgShape, ShiftedHalvesCountInTheBoundingBox) {
    // The radius alone reaches column -3, but f = -8 moves the right half eight columns to the
    // right, so the middle row runs from -9 to 5 and six of its pixels are visible.
    EXPECT_EQ(DrawnCircle(16, 16, -6, 8, 3, true, -8, 0), ReferenceCircleCounts(16, 16, -6, 8, 3, true, -8, 0));
    // Without this, two empty maps would satisfy the comparison above.
    EXPECT_FALSE(ReferenceCircleCounts(16, 16, -6, 8, 3, true, -8, 0).empty());
    EXPECT_EQ(DrawnOval(16, 16, -6, 8, 3, 2, true, -8, 0), ReferenceCounts(16, 16, -6, 8, 3, 2, true, -8, 0));
    EXPECT_FALSE(ReferenceCounts(16, 16, -6, 8, 3, 2, true, -8, 0).empty());
    EXPECT_TRUE(DrawnOval(16, 16, -60, 8, 3, 2, true, 0, 0).empty());
}

TEST_F(MemImgShape, VeryThinOvalIsARow) {
    Image image(64, 8, 1);
    // K is 4,000,000,000,000 here and each proposal adds 1, so v moves only after that many of
    // them. The walk must jump there. Row 4 is filled across the picture, while row 3 has pixels
    // only near the centre column.
    MemImg_DrawOval(&image.m, 30, 4, 2000000, 1, 1, 1, 0, 0);
    for (int x = 0; x < 64; ++x) EXPECT_EQ(image.Get(x, 4) & 0xFF, 1u) << x;
    EXPECT_EQ(image.Get(30, 3) & 0xFF, 1u);
    EXPECT_EQ(image.Get(0, 3) & 0xFF, 0u);
}

TEST_F(MemImgShape, OvalColoursAndModes) {
    Image image(9, 9, 1);
    MemImg_SetBlendMode(0, 0);
    MemImg_SetBrightColor(0x808080);
    MemImg_DrawOval(&image.m, 4, 4, 2, 2, 0x12345678, 1, 0, 0);
    EXPECT_EQ(image.Get(4, 4), 0x121A2B3Cu);
    MemImgTest::ResetDrawState();
    // The picture already holds the tinted oval, so a subtraction that wrongly took effect would
    // change it. On black it would stop at 0 and go unnoticed.
    const auto before = image.Bytes_();
    for (int mode : {1, 2, 3}) {
        MemImg_SetBlendMode(mode, 0);
        MemImg_DrawOval(&image.m, 4, 4, 2, 2, 0xFFFFFF, 1, 0, 0);
    }
    // Mode 7 must leave an oval's pixels alone at strength 128 too, where the three modes above
    // are only tried at 0.
    MemImg_SetBlendMode(7, 128);
    MemImg_DrawOval(&image.m, 4, 4, 2, 2, 0xFFFFFF, 0, 0, 0);
    EXPECT_EQ(image.Bytes_(), before);
}

}  // namespace
