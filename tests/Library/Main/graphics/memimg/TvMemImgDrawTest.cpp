// Image drawing: the worked values of the pixel rule, the short cuts, keying,
// clipping, the run-table path and the scaled mapping.
#include <gtest/gtest.h>

#include "MemImgTestSupport.h"
#include "TvMemImg.h"

using namespace Tovix;
using MemImgTest::Image;

namespace {

// Draws small hand-made images through the MemImg calls and compares the resulting pixels with
// worked values or with a second draw. Blend mode, tint and clip rectangle are shared drawing
// state rather than draw arguments, so a test sets them first and then draws, and the fixture
// resets them around each test. One group sends single pixels through DrawOne to pin down the
// arithmetic of each mode. The others use larger images for keying, clipping, refused inputs, run
// tables and scaling, usually by prefilling a destination with a known pattern and checking which
// pixels changed.
class MemImgDraw : public ::testing::Test {
protected:
    // Reset both before and after, so that a mode, tint or clip left by an earlier test cannot
    // alter these results, nor these tests alter later ones.
    void SetUp() override { MemImgTest::ResetDrawState(); }
    void TearDown() override { MemImgTest::ResetDrawState(); }
};

// Picks how the source image is built: pixels that are colours, pixels that carry alpha, or pixels
// that index a palette.
enum SourceKind { PLAIN, ALPHA, PALETTE };

// One row of a table of worked values: the drawing state, the two pixels that meet and the result.
// In these tables kind 1 has 32-bit pixels and kind 0 has 16-bit colours.
struct OnePixel {
    const char* name;
    int kind;
    SourceKind source;
    // The mode and its parameter, passed on unchanged. Modes 0 and 4 get the same result whatever
    // p is, so their rows may hold 0 or 128 there.
    int mode, p;
    uint32_t bright;
    int blendWeight;  // -1: no blend image
    int flag;         // transparency flag
    // For a PALETTE source, sourcePixel is the colour of the palette entry, not the index. For an
    // ALPHA source it includes the alpha: the top byte in kind 1, byte 2 in kind 0.
    uint32_t sourcePixel, destPixel, expected;
};

// Draws a 1x1 source onto a 1x1 destination through the unscaled draw.
uint32_t DrawOne(const OnePixel& c) {
    // The last argument is the colour key. An alpha source is keyed by its alpha and not by this
    // value: the row "alpha 255 keyed is copied whole" has a pixel equal to the key and still
    // expects it drawn.
    Image source(1, 1, c.kind, c.source == PALETTE, c.source == ALPHA, 0xFFFFFFFF);
    Image dest(1, 1, c.kind);
    Image blend(1, 1, MEMIMG_KIND_GREY8);
    if (c.source == PALETTE) {
        // The index itself does not matter, but the entry and the pixel must use the same one for
        // the lookup to find the colour.
        source.SetPaletteEntry(7, c.sourcePixel);
        source.Set(0, 0, 7);
    } else {
        source.Set(0, 0, c.sourcePixel);
    }
    dest.Set(0, 0, c.destPixel);
    blend.Set(0, 0, uint32_t(c.blendWeight < 0 ? 0 : c.blendWeight));  // the ramp is the identity
    // Mode and tint are set for every row, because the values of the row before would otherwise
    // still apply.
    MemImg_SetBlendMode(c.mode, c.p);
    MemImg_SetBrightColor(c.bright);
    // A weight of -1 passes no blend image at all, which differs from weight 255: with an image
    // the weight enters the product and costs a rounding step.
    MemImg_DrawImage(&dest.m, &source.m, 0, 0, c.flag, c.blendWeight < 0 ? nullptr : &blend.m);
    return dest.Get(0, 0);
}

constexpr uint32_t W = 0xFFFFFF;  // untinted

// The mixing rows fit destination + ((source - destination) * F >> 8), where F is the product of
// the weights listed in the name, cut to 8 bits after each step. For F = (p, g, a): 128 * 255 >> 8
// = 127, then 127 * 64 >> 8 = 31, and 100 + (100 * 31 >> 8) = 112 = 0x70. Mode 4 multiplies
// instead: 200 * 100 >> 8 = 78 = 0x4E.
TEST_F(MemImgDraw, WorkedValuesOf32BitDestinations) {
    // Blue 200 over blue 100 (all channels alike), p = 128, g = 255, a = 64.
    const uint32_t s = 0x00C8C8C8, d = 0x55646464, sa = 0x40C8C8C8;
    // Keyed, alpha 255 counts as opaque and drops out of the weight: 255 * 200 >> 8 = 199 = 0xC7.
    // Unkeyed it stays in: 200 * 255 >> 8 = 199, then 255 * 199 >> 8 = 198 = 0xC6. In mode 2 a sum
    // above 255 saturates and its carry stays in the next channel's low bit: blue 200 + 100 = 300
    // gives 0xFF plus 0x100, hence 0x1FF.
    const OnePixel cases[] = {
        {"mode 0, F = (g)", 1, PLAIN, 0, 128, W, 255, 0, s, d, 0x55C7C7C7},
        {"mode 0, F = (g, a)", 1, ALPHA, 0, 128, W, 255, 1, sa, d, 0x557C7C7C},
        {"mode 1, F = (p)", 1, PLAIN, 1, 128, W, -1, 0, s, d, 0x55969696},
        {"mode 1, F = (p, g)", 1, PLAIN, 1, 128, W, 255, 0, s, d, 0x55959595},
        {"mode 1, F = (p, g, a)", 1, ALPHA, 1, 128, W, 255, 1, sa, d, 0x55707070},
        {"mode 4, F = ()", 1, PLAIN, 4, 128, W, -1, 0, s, d, 0x554E4E4E},
        {"mode 4, F = (g)", 1, PLAIN, 4, 128, W, 255, 0, s, d, 0x554D4D4D},
        {"mode 4, F = (g, a)", 1, ALPHA, 4, 128, W, 255, 1, sa, d, 0x55131313},
        {"mode 10, F = (p)", 1, PLAIN, 10, 128, W, -1, 0, s, d, 0x554D4D4D},
        {"mode 11, F = (p)", 1, PLAIN, 11, 128, W, -1, 0, s, d, 0x55595959},
        {"mode 1, p = 254, 255 onto 0", 1, PLAIN, 1, 254, W, -1, 0, 0xFF, 0, 0xFD},
        {"mode 10, p = 255, source 0 onto 0", 1, PLAIN, 10, 255, W, -1, 0, 0, 0, 0xFEFEFE},
        {"mode 1, p = 128, 255 onto 0", 1, PLAIN, 1, 128, W, -1, 0, 0xFFFFFF, 0x12000000, 0x127F7F7F},
        {"mode 2 blue carry sets green's low bit", 1, PLAIN, 2, 255, W, -1, 0, 200, 100, 0x1FF},
        {"mode 2 red carry sets the fourth byte", 1, PLAIN, 2, 255, W, -1, 0, 200 << 16, 100 << 16, 0x01FF0000},
        {"mode 2 low bits or-ed", 1, PLAIN, 2, 255, W, -1, 0, 0x050300, 0x060400, 0x0B0700},
        {"mode 2 with a blend image: 255 weighs 253", 1, PLAIN, 2, 255, W, 255, 0, 0xFF, 0, 0xFD},
        {"mode 3 of nothing", 1, PLAIN, 3, 255, W, -1, 0, 0, 0x770A0A0A, 0x000B0B0A},
        {"mode 3 blue borrow", 1, PLAIN, 3, 255, W, -1, 0, 20, 0x0A0A0A, 0x0B0A00},
        {"mode 3 green underflow", 1, PLAIN, 3, 255, W, -1, 0, 0x400, 0x300, 0},
        {"mode 3, p = 0, palette source", 1, PALETTE, 3, 0, W, -1, 0, 0x123456, 0x12345678, 0x00355778},
        {"mode 4 white by white", 1, PLAIN, 4, 0, W, -1, 0, 0xFFFFFF, 0xFFFFFF, 0xFEFEFE},
        {"mode 11 truncates the product first", 1, PLAIN, 11, 255, W, -1, 0, 0xFF, 0xFF, 0xFE},
        {"tint: red 254 lowers 255 to 254", 1, PLAIN, 0, 0, 0xFEFFFF, -1, 0, 0xFFFFFF, 0x33000000, 0x33FEFFFF},
        {"tinted copy keeps the fourth byte", 1, PLAIN, 0, 0, 0xFF80FF, -1, 0, 0x99C8C8C8, 0x33000000, 0x33C864C8},
        {"untinted copy writes all four bytes", 1, PLAIN, 0, 0, W, -1, 0, 0x99C8C8C8, 0x33000000, 0x99C8C8C8},
        {"alpha 255 keyed is copied whole", 1, ALPHA, 0, 0, W, -1, 1, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {"alpha unkeyed copy ignores alpha", 1, ALPHA, 0, 0, W, -1, 0, 0x10FFFFFF, 0, 0x10FFFFFF},
        {"alpha unkeyed tinted blends by alpha", 1, ALPHA, 0, 0, 0xFFFFFE, -1, 0, 0x80FFFFFF, 0x22000000, 0x227F7F7F},
        {"mode 1 alpha 255 unkeyed", 1, ALPHA, 1, 200, W, -1, 0, 0xFF0000FF, 0, 0xC6},
        {"mode 1 alpha 255 keyed", 1, ALPHA, 1, 200, W, -1, 1, 0xFF0000FF, 0, 0xC7},
        {"mode 4 alpha 255 unkeyed", 1, ALPHA, 4, 0, W, -1, 0, 0xFF0000FF, 0xFF, 0xFD},
        {"mode 4 alpha 255 keyed", 1, ALPHA, 4, 0, W, -1, 1, 0xFF0000FF, 0xFF, 0xFE},
        {"mode 4 alpha 0 keyed is skipped", 1, ALPHA, 4, 0, W, -1, 1, 0x00FFFFFF, 0x445566, 0x445566},
        {"mode 4 alpha 0 unkeyed blackens", 1, ALPHA, 4, 0, W, -1, 0, 0x00FFFFFF, 0x11445566, 0x11000000},
        {"mode 10 alpha 0 keyed is unchanged", 1, ALPHA, 10, 99, W, -1, 1, 0x00FFFFFF, 0x445566, 0x445566},
    };
    for (const OnePixel& c : cases) EXPECT_EQ(DrawOne(c), c.expected) << c.name;
}

// The same rules on channels of 5, 6 and 5 bits, where truncation shows sooner. At p = 128, red 31
// onto 0 gives 31 * 128 >> 8 = 15, and red 0 onto 31 takes the same 15 away and leaves 16, so the
// two directions are not mirror images.
TEST_F(MemImgDraw, WorkedValuesOf16BitDestinations) {
    // In "mode 2 low bits or-ed" each channel is 1 in both pixels. Blue adds to 2, but the lowest
    // bits of green and red are or-ed and stay 1, so the result is 0x0822 and not 0x1042. With g =
    // 16, red 16 keeps 16 * 16 >> 8 = 1 when keyed; unkeyed, alpha 255 first lowers the weight to
    // 15 and red falls to 0.
    const OnePixel cases[] = {
        {"mode 1, p = 128, red 31 onto 0", 0, PLAIN, 1, 128, W, -1, 0, 0xF800, 0, 0x7800},
        {"mode 1, p = 128, red 0 onto 31", 0, PLAIN, 1, 128, W, -1, 0, 0, 0xF800, 0x8000},
        {"mode 0, g = 255, red 31 onto 0", 0, PLAIN, 0, 0, W, 255, 0, 0xF800, 0, 30 << 11},
        {"opaque form, g = 16, keyed", 0, ALPHA, 0, 0, W, 16, 1, 0xFF8000, 0, 1 << 11},
        {"alpha 255 in F, g = 16, unkeyed", 0, ALPHA, 0, 0, W, 16, 0, 0xFF8000, 0, 0},
        {"mode 4 white by white", 0, PLAIN, 4, 0, W, -1, 0, 0xFFFF, 0xFFFF, (30 << 11) | (62 << 5) | 30},
        {"mode 2 blue carries into green", 0, PLAIN, 2, 255, W, -1, 0, 0x0001, 0x001F, 0x003F},
        {"mode 2 low bits or-ed", 0, PLAIN, 2, 255, W, -1, 0, 0x0821, 0x0821, 0x0822},
        {"mode 2 white onto white", 0, PLAIN, 2, 255, W, -1, 0, 0xFFFF, 0xFFFF, 0xFFFF},
        {"mode 2 with a blend image: 31 weighs 30", 0, PLAIN, 2, 255, W, 255, 0, 0x1F, 0, 30},
        {"mode 3 of nothing sets red's low bit", 0, PLAIN, 3, 255, W, -1, 0, 0, 0, 0x0800},
        {"mode 3 blue", 0, PLAIN, 3, 255, W, -1, 0, 0x0001, 0x0010, 0x080F},
        {"mode 3 white minus white", 0, PLAIN, 3, 255, W, -1, 0, 0xFFFF, 0xFFFF, 0x0800},
        {"mode 3 from white", 0, PLAIN, 3, 255, W, -1, 0, 0, 0xFFFF, (31 << 11) | (62 << 5) | 31},
        {"mode 3, p = 0, palette source", 0, PALETTE, 3, 0, W, -1, 0, 0x1234, 0, 0x0800},
        {"mode 10, p = 255: the complement", 0, PLAIN, 10, 255, W, -1, 0, 0x1234, 0xFFFF, 0xEDCB},
        {"mode 11 green keeps fraction bits", 0, ALPHA, 11, 255, W, -1, 0, 0xFF0020, 44 << 5, 1 << 5},
        {"mode 11 tinted takes the table rule", 0, ALPHA, 11, 255, 0xFFFFFE, -1, 0, 0xFF0020, 44 << 5, 0},
        {"tint of blue 254", 0, PLAIN, 0, 0, 0xFFFFFE, -1, 0, 0xFFFF, 0, 0xFFFE},
        {"mode 4 alpha 0 keyed is skipped", 0, ALPHA, 4, 0, W, -1, 1, 0x00FFFF, 0x1234, 0x1234},
    };
    // The expected values are 16 bits wide, so only the low 16 bits of the pixel read back are
    // compared.
    for (const OnePixel& c : cases) EXPECT_EQ(DrawOne(c) & 0xFFFF, c.expected) << c.name;
}

// Some settings end in no draw or in a plain copy without going through the weights. That is
// visible in the result: mode 1 at p = 255 must equal mode 0 exactly, whereas a weight of 255
// would turn 255 onto 0 into 254.
TEST_F(MemImgDraw, ParameterShortCuts) {
    Image source(4, 3, 1), dest(4, 3, 1), copy(4, 3, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each pixel gets its own value, top byte included, so a shifted or partial copy would
            // not compare equal.
            source.Set(x, y, 0x01000000u * uint32_t(x) + 0x10305070u * uint32_t(y + 1));
            dest.Set(x, y, 0x22446688);
            copy.Set(x, y, 0x22446688);
        }
    const auto before = dest.Bytes_();
    for (int mode : {1, 2, 3, 5, 9, 12, -1}) {
        // Modes 1 to 3 draw nothing from this plain source at p = 0. The other modes in the list
        // get p = 200, so there it is the mode number and not a zero parameter that stops the
        // draw.
        MemImg_SetBlendMode(mode, mode >= 1 && mode <= 3 ? 0 : 200);
        MemImg_DrawImage(&dest.m, &source.m, 0, 0, 0, nullptr);
        EXPECT_EQ(dest.Bytes_(), before) << "mode " << mode;
    }
    MemImg_SetBlendMode(1, 255);
    MemImg_DrawImage(&dest.m, &source.m, 0, 0, 0, nullptr);
    // Mode 0 ignores its parameter: 17 must still give a full copy.
    MemImg_SetBlendMode(0, 17);
    MemImg_DrawImage(&copy.m, &source.m, 0, 0, 0, nullptr);
    EXPECT_EQ(dest.Bytes_(), copy.Bytes_());
    // The source holds 0x3390F150 here and the destination started with 0x22 in its top byte, so
    // equality also shows that the fourth byte was replaced.
    EXPECT_EQ(dest.Get(3, 2), source.Get(3, 2));
}

TEST_F(MemImgDraw, ColourKeysCompareWholeValues) {
    // Kind 1: the fourth byte takes part; palette: a key above 255 matches no index.
    Image plain(3, 1, 1, 0, 0, 0x00112233), dest(3, 1, 1);
    plain.Set(0, 0, 0x00112233);
    // Differs from the key only in the fourth byte, so it must be drawn.
    plain.Set(1, 0, 0x01112233);
    plain.Set(2, 0, 0x00112234);
    MemImg_DrawImage(&dest.m, &plain.m, 0, 0, 1, nullptr);
    EXPECT_EQ(dest.Get(0, 0), 0u);
    EXPECT_EQ(dest.Get(1, 0), 0x01112233u);
    EXPECT_EQ(dest.Get(2, 0), 0x00112234u);

    // The key 0x100 would become 0 if it were cut to a byte, and would then hide both pixels,
    // which have index 0.
    Image palette(2, 1, 0, 1, 0, 0x100), dest16(2, 1, 0);
    palette.SetPaletteEntry(0, 0x1111);
    palette.Set(0, 0, 0);
    palette.Set(1, 0, 0);
    MemImg_DrawImage(&dest16.m, &palette.m, 0, 0, 1, nullptr);
    EXPECT_EQ(dest16.Get(1, 0), 0x1111u);

    // A store that does not use transparency draws its key colour too.
    plain.m.Store->UseTransparency = 0;
    // A fresh destination is needed: pixel 0 must go from untouched to the key colour, and the
    // flag passed to the draw is still 1.
    Image dest2(3, 1, 1);
    MemImg_DrawImage(&dest2.m, &plain.m, 0, 0, 1, nullptr);
    EXPECT_EQ(dest2.Get(0, 0), 0x00112233u);
}

// Every destination gets a poisoned border: a parent image whose view is the
// destination. Nothing outside the clip may change, whatever is asked.
TEST_F(MemImgDraw, NothingOutsideTheClipChanges) {
    // Run for both pixel sizes, since a wrong row offset or pixel width may spill over in one of
    // them only.
    for (int kind = 0; kind < 2; ++kind) {
        Image parent(20, 16, kind);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) parent.Set(x, y, 0xA5A5A5A5u ^ uint32_t(x * 7 + y));
        MEMIMG view{};
        // The view covers columns 3 to 14 and rows 2 to 11 of the parent, so it has parent pixels
        // on all four sides that can reveal a stray write.
        MemImg_MakeSubImage(&view, &parent.m, 3, 2, 12, 10);
        ASSERT_TRUE(MemImg_IsValid(&view));
        Image source(9, 7, kind);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) source.Set(x, y, 0x00FFFFFFu - uint32_t(x + y));
        // In view coordinates: wider than the view, inside it but for the height's last row,
        // overlapping its last corner by one pixel, and empty because left equals right.
        const int32_t clips[][4] = {{-50, -50, 500, 500}, {2, 1, 7, 9}, {11, 9, 40, 40}, {5, 5, 5, 9}};
        for (const auto& clip : clips) {
            MemImg_SetClipRect(clip);
            // What may change is the clip cut to the 12 by 10 view: {11, 9, 40, 40} becomes {11,
            // 9, 12, 10}, a single pixel. For the empty clip every parent pixel counts as outside.
            const int32_t inner[4] = {std::max(clip[0], 0), std::max(clip[1], 0), std::min(clip[2], 12),
                                      std::min(clip[3], 10)};
            std::vector<uint32_t> outside;
            auto collect = [&] {
                std::vector<uint32_t> out;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 20; ++x) {
                        // Parent coordinates are turned into view coordinates, the system the clip
                        // is given in: parent (3, 2) is view (0, 0).
                        const int vx = x - 3, vy = y - 2;
                        if (vx >= inner[0] && vx < inner[2] && vy >= inner[1] && vy < inner[3]) continue;
                        out.push_back(parent.Get(x, y));
                    }
                return out;
            };
            // Taken before the draws of this clip. The pattern is not restored between clips, so
            // each one compares with the state the previous one left.
            outside = collect();
            for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
                MemImg_SetBlendMode(mode, 200);
                // The 9 by 7 source is cut by the left and bottom edges here, and by the right and
                // top edges in the next call.
                MemImg_DrawImage(&view, &source.m, -4, 6, 0, nullptr);
                MemImg_DrawImage(&view, &source.m, 8, -3, 0, nullptr);
                const int32_t stretch[4] = {-6, -3, 30, 25};
                MemImg_DrawStretch(&view, &source.m, stretch, 0, nullptr);
                const int32_t box[4] = {-100, -100, 100, 100};
                MemImg_DrawFilledBox(&view, box, 0x1234);
                // Both lines begin and end outside the view, one nearly flat and one nearly
                // upright, so each has to be cut at both ends along its long axis.
                MemImg_DrawLine(&view, -30, 4, 40, 6, 0x4321);
                MemImg_DrawLine(&view, 5, -30, 6, 40, 0x4321);
                MemImg_DrawCircle(&view, 6, 5, 9, 0x777, 1, 0, 0);
                MemImg_DrawCircle(&view, 6, 5, 7, 0x777, 0, 0, 0);
                MemImg_DrawOval(&view, 6, 5, 13, 4, 0x777, 1, 0, 0);
                MemImg_DrawOval(&view, 6, 5, 3, 11, 0x777, 0, 0, 0);
            }
            EXPECT_EQ(collect(), outside) << "kind " << kind << " clip " << clip[0] << "," << clip[1];
        }
        MemImg_Release(&view);
    }
}

TEST_F(MemImgDraw, FullyClippedDrawReadsNoSource) {
    // A source whose pixel pointer leads nowhere: any read would fault.
    Image real(4, 4, 1), dest(4, 4, 1);
    // A copy of the struct with the same size and store as the real image; only the pixel pointer
    // differs, so the draw has no other reason to stop.
    MEMIMG fake = real.m;
    fake.Pixels = nullptr;
    const int32_t clip[4] = {0, 0, 4, 4};
    MemImg_SetClipRect(clip);
    // Column 10 lies past the 4-wide destination. In the next call the 4 rows start at -4 and end
    // just above row 0, the nearest placement that is still wholly outside.
    MemImg_DrawImage(&dest.m, &fake, 10, 0, 0, nullptr);
    MemImg_DrawImage(&dest.m, &fake, 0, -4, 0, nullptr);
    const int32_t outside[4] = {5, 5, 9, 9};
    MemImg_DrawStretch(&dest.m, &fake, outside, 0, nullptr);
    // Reaching this line is the check: a read through the null pointer would have ended the test.
    SUCCEED();
}

// A refused draw must leave the destination byte for byte as it was. The cases are a different
// pixel size, a palette or alpha destination, a blend image smaller than the source and a stretch
// that is too large.
TEST_F(MemImgDraw, RefusesMismatchedAndUnsafeInputs) {
    Image source(4, 4, 1), dest16(4, 4, 0), destPalette(4, 4, 1, 1), destAlpha(4, 4, 1, 0, 1);
    Image smallBlend(3, 4, MEMIMG_KIND_GREY8), dest(4, 4, 1);
    // The source is all ones, so that a draw which went through would show in the bytes.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.Set(x, y, 0xFFFFFFFF);
    const auto before16 = dest16.Bytes_(), beforePal = destPalette.Bytes_(), beforeAlpha = destAlpha.Bytes_(),
               before = dest.Bytes_();
    MemImg_DrawImage(&dest16.m, &source.m, 0, 0, 0, nullptr);
    MemImg_DrawImage(&destPalette.m, &source.m, 0, 0, 0, nullptr);
    MemImg_DrawImage(&destAlpha.m, &source.m, 0, 0, 0, nullptr);
    MemImg_DrawImage(&dest.m, &source.m, 0, 0, 0, &smallBlend.m);  // blend image smaller than the source
    const int32_t rect[4] = {0, 0, 3, 3};
    MemImg_DrawStretch(&dest16.m, &source.m, rect, 0, nullptr);
    // The 3 by 4 blend image would cover this 3 by 3 target, yet the draw is refused: its size is
    // measured against the source, here 4 by 4.
    MemImg_DrawStretch(&dest.m, &source.m, rect, 0, &smallBlend.m);
    const int32_t huge[4] = {0, 0, 40000, 2};
    MemImg_DrawStretch(&dest.m, &source.m, huge, 0, nullptr);
    EXPECT_EQ(dest16.Bytes_(), before16);
    EXPECT_EQ(destPalette.Bytes_(), beforePal);
    EXPECT_EQ(destAlpha.Bytes_(), beforeAlpha);
    EXPECT_EQ(dest.Bytes_(), before);

    // An out-of-range parameter is clamped, not used as a table row.
    MemImg_SetBlendMode(1, 4000);
    // 4000 acts as 255, which in mode 1 is a whole copy, and -7 below acts as 0, which draws
    // nothing and leaves dest2 at 0.
    MemImg_DrawImage(&dest.m, &source.m, 0, 0, 0, nullptr);
    EXPECT_EQ(dest.Get(2, 2), 0xFFFFFFFFu);
    MemImg_SetBlendMode(1, -7);
    Image dest2(4, 4, 1);
    MemImg_DrawImage(&dest2.m, &source.m, 0, 0, 0, nullptr);
    EXPECT_EQ(dest2.Get(2, 2), 0u);
}

// The run-table path and the per-pixel path agree, alpha 0 in mode 4 included.
TEST_F(MemImgDraw, RunTablePathEqualsPerPixelPath) {
    for (int kind = 0; kind < 2; ++kind)
        for (int sourceKind : {PLAIN, ALPHA, PALETTE}) {
            Image source(70, 3, kind, sourceKind == PALETTE, sourceKind == ALPHA, 5);
            uint32_t seed = 7;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 70; ++x) {
                    // A fixed seed gives the same pixels on each run. The low byte is shifted away
                    // next because the low bits of such a generator repeat after a short period.
                    seed = seed * 1103515245u + 12345u;
                    const uint32_t r = seed >> 8;
                    uint32_t v = x < 66 && y == 1 ? 5u : r;  // a long keyed or transparent run
                    if (sourceKind == ALPHA) {
                        // Alpha changes in bands of five columns: 0 to 4 clear, 5 to 9 opaque, 10
                        // to 14 varied, then again, so each row has runs of every sort.
                        const uint32_t a = (x / 5) % 3 == 0 ? 0 : (x / 5) % 3 == 1 ? 255 : (r & 255);
                        v = kind == 1 ? (r & 0xFFFFFF) | a << 24 : (r & 0xFFFF) | a << 16;
                        // Clears only the alpha byte, which is byte 3 in kind 1 and byte 2 in kind
                        // 0; the colour stays, so a wrongly drawn clear pixel would show.
                        if (y == 1 && x < 66) v &= kind == 1 ? 0x00FFFFFF : 0xFF00FFFF;
                    } else if (sourceKind == PALETTE) {
                        v &= 255;
                        // Index 5 is the key, so every seventh column is a gap one pixel wide
                        // between drawn runs.
                        if (x % 7 == 0) v = 5;
                    } else if (kind == 0) {
                        v &= 0xFFFF;
                    }
                    source.Set(x, y, v);
                }
            if (sourceKind == PALETTE)
                for (int i = 0; i < 256; ++i) source.SetPaletteEntry(i, uint32_t(i) * 0x01030507u);
            // Built once the pixels are final, because the table describes the runs as they are at
            // this moment.
            source.BuildRunTable();
            // Without a valid table both draws below could take the per-pixel path, and their
            // agreement would prove nothing.
            ASSERT_EQ(source.m.Store->RunTableValid, 1);
            for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
                // Two larger than the 70 by 3 source in each direction. Drawn at (1, 1), it leaves
                // a border one pixel wide that the byte comparison covers too.
                Image byTable(72, 5, kind), byPixel(72, 5, kind);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 72; ++x) {
                        byTable.Set(x, y, 0x89ABCDEFu ^ uint32_t(x * 31 + y));
                        byPixel.Set(x, y, 0x89ABCDEFu ^ uint32_t(x * 31 + y));
                    }
                MemImg_SetBlendMode(mode, 150);
                MemImg_DrawImage(&byTable.m, &source.m, 1, 1, 1, nullptr);
                MemImg_DrawImage(&byPixel.m, &source.m, 1, 1, 2, nullptr);  // flag 2 walks every pixel
                EXPECT_EQ(byTable.Bytes_(), byPixel.Bytes_()) << "kind " << kind << " source " << sourceKind
                                                              << " mode " << mode;
            }
        }
}

// A view over part of a store must not follow a run table built for another
// view of the same size.
TEST_F(MemImgDraw, ViewDoesNotFollowAnotherViewsRunTable) {
    // Both views share this store and therefore its one run table. The key is 0.
    Image store(8, 2, 1, 0, 0, 0);
    MEMIMG left{}, right{};
    MemImg_MakeSubImage(&left, &store.m, 0, 0, 4, 2);
    MemImg_MakeSubImage(&right, &store.m, 4, 0, 4, 2);
    // The left view is uploaded whole with no key pixel: its table says "draw".
    uint32_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BASEIMAGE base{};
    PixelFormat_SetXrgb8(&base.Format);
    base.Width = 4;
    base.Height = 2;
    // Four pixels of 4 bytes each, so the rows follow one another without a gap.
    base.Pitch = 16;
    base.Pixels = colours;
    ASSERT_GE(MemImg_CopyFromBaseImage(&base, nullptr, &left, 0, 0, 4, 2, 0, 0, 1), 0);
    ASSERT_EQ(store.m.Store->RunTableValid, 1);
    // Written after the upload, so the table knows nothing of it. Columns 4 and 5 hold the key, 6
    // and 7 a colour.
    for (int y = 0; y < 2; ++y)
        for (int x = 4; x < 8; ++x) store.Set(x, y, x < 6 ? 0u : 0x00FF00FFu);
    Image dest(4, 2, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) dest.Set(x, y, 0x12345678);
    MemImg_DrawImage(&dest.m, &right, 0, 0, 1, nullptr);
    // The first two columns must keep the prefill. Following the left view's table would have
    // drawn their key pixels as 0.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.Get(x, 1), x < 2 ? 0x12345678u : 0x00FF00FFu) << x;
    MemImg_Release(&left);
    MemImg_Release(&right);
}

// A one-row source stretched into rect, given as left, top, right, bottom; a right edge smaller
// than the left one mirrors the image. Destination columns past the end of the list are not
// checked.
struct StretchCase {
    const char* name;
    int sourceWidth;
    int32_t rect[4];
    int clipLeft;
    std::vector<int> columns;  // source column shown at destination columns 0.., -1 untouched
};

// Column k shows the source column at k * sourceWidth / width, rounded down: 3 into 4 steps by
// 0.75 through 0, 0.75, 1.5, 2.25 and shows 0, 0, 1, 2. Mirroring walks down from the source's
// end, giving 2, 2, 1, 0, which is not the forward row reversed (2, 1, 0, 0). Clipping skips steps
// but does not restart them: from column 8 of 6 to 10 the positions are 1.5 and 2.25, so 1 and 2.
TEST_F(MemImgDraw, ScaledColumnsFollowTheFixedPointMapping) {
    const StretchCase cases[] = {
        {"3 into 4", 3, {0, 0, 4, 1}, 0, {0, 0, 1, 2}},
        {"2 into 5", 2, {0, 0, 5, 1}, 0, {0, 0, 0, 1, 1}},
        {"5 into 2", 5, {0, 0, 2, 1}, 0, {0, 2}},
        {"4 into 3", 4, {0, 0, 3, 1}, 0, {0, 1, 2}},
        {"mirrored", 3, {10, 0, 6, 1}, 0, {-1, -1, -1, -1, -1, -1, 2, 2, 1, 0}},
        {"clipped", 3, {6, 0, 10, 1}, 8, {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2}},
        {"mirrored at its own size", 3, {3, 0, 0, 1}, 0, {2, 1, 0}},
    };
    for (const StretchCase& c : cases) {
        Image source(c.sourceWidth, 1, 1), dest(12, 1, 1);
        // The value names its source column, and 0xDEAD below marks a destination column that was
        // not drawn.
        for (int x = 0; x < c.sourceWidth; ++x) source.Set(x, 0, 0x100u + uint32_t(x));
        for (int x = 0; x < 12; ++x) dest.Set(x, 0, 0xDEADu);
        const int32_t clip[4] = {c.clipLeft, 0, 12, 1};
        MemImg_SetClipRect(clip);
        MemImg_DrawStretch(&dest.m, &source.m, c.rect, 0, nullptr);
        for (size_t x = 0; x < c.columns.size(); ++x)
            EXPECT_EQ(dest.Get(int(x), 0), c.columns[x] < 0 ? 0xDEADu : 0x100u + uint32_t(c.columns[x]))
                << c.name << " column " << x;
    }
}

// The weight is read at the source column, not the destination column. Two columns into four show
// 0, 0, 1, 1, so the weights run 0, 0, 255, 255 and the right half becomes 255 * 255 >> 8 = 254.
// Mirrored, the bright half moves to the left along with its weights.
TEST_F(MemImgDraw, ScaledBlendImageFollowsTheSourceAndItsMirror) {
    Image source(2, 1, 1), dest(4, 1, 1), blend(2, 1, MEMIMG_KIND_GREY8);
    source.Set(0, 0, 0xFF);
    source.Set(1, 0, 0xFF);
    blend.Set(0, 0, 0);
    blend.Set(1, 0, 255);
    const int32_t forward[4] = {0, 0, 4, 1}, mirrored[4] = {4, 0, 0, 1};
    MemImg_DrawStretch(&dest.m, &source.m, forward, 0, &blend.m);
    EXPECT_EQ(dest.Get(0, 0), 0u);
    EXPECT_EQ(dest.Get(1, 0), 0u);
    EXPECT_EQ(dest.Get(2, 0), 0xFEu);
    EXPECT_EQ(dest.Get(3, 0), 0xFEu);
    Image dest2(4, 1, 1);
    MemImg_DrawStretch(&dest2.m, &source.m, mirrored, 0, &blend.m);
    EXPECT_EQ(dest2.Get(0, 0), 0xFEu);
    EXPECT_EQ(dest2.Get(3, 0), 0u);
}

TEST_F(MemImgDraw, ScaledAlphaSourceUnkeyedBlendsByItsAlpha) {
    // The scaled path has no whole-copy of unkeyed alpha sources.
    Image source(1, 1, 1, 0, 1), dest(1, 1, 1), keyedDest(1, 1, 1);
    source.Set(0, 0, 0xFFFFFFFF);
    // The reversed edges send a draw of the same size through the scaled path. Alpha 255 then acts
    // as a weight, 255 * 255 >> 8 = 254, and the destination keeps its fourth byte; keyed, the
    // opaque pixel is copied whole.
    const int32_t mirrored[4] = {1, 0, 0, 1};
    MemImg_DrawStretch(&dest.m, &source.m, mirrored, 0, nullptr);
    EXPECT_EQ(dest.Get(0, 0), 0x00FEFEFEu);
    MemImg_DrawStretch(&keyedDest.m, &source.m, mirrored, 1, nullptr);
    EXPECT_EQ(keyedDest.Get(0, 0), 0xFFFFFFFFu);
}

}  // namespace
