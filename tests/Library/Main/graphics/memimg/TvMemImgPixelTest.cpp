// Every variant of the pixel kernel, through the unscaled, run-table and
// scaled walks, against the plain reference of the pixel rule.
#include <gtest/gtest.h>

#include <random>

#include "MemImgReference.h"
#include "MemImgTestSupport.h"
#include "TvMemImg.h"
#include "TvMemImgRow.h"

using namespace Tovix;
using MemImgTest::Image;

namespace {

// Crossed with the other settings in AllVariants. EffectiveMode gives 1, 2 and 3 special cases at
// the ends of p.
constexpr int MODES[7] = {0, 1, 2, 3, 4, 10, 11};

// One combination of settings. It is brace-initialised by position in AllVariants and in the
// parameter test, so the field order matters.
struct Variant {
    int kind;  // 0 RGB565, 1 XRGB8888
    int mode;
    MemImgReference::Source source;
    bool blend, tint, keyed;
};

std::string Describe(const Variant& v, uint32_t p, uint32_t bright) {
    char text[160];
    std::snprintf(text, sizeof text, "kind %d mode %d source %d blend %d tint %d keyed %d p %u bright %06X", v.kind,
                  v.mode, int(v.source), v.blend, v.tint, v.keyed, p, bright);
    return text;
}

// The mode a draw runs as, or -1 when the draw draws nothing.
int EffectiveMode(int mode, uint32_t p, bool palette) {
    // At p 255 mode 1 is expected to equal mode 0, so the reference applies mode 0's rule. Mode 2
    // at 255 stays mode 2.
    if (mode == 1 && p == 255) return 0;
    if ((mode == 1 || mode == 2) && p == 0) return -1;
    if (mode == 3 && p == 0 && !palette) return -1;
    return mode;
}

// Random images for one draw, with the reference that predicts its result. Callers construct it,
// call SetState, set the clip, copy DestPixels, apply the reference to the copy, draw and compare.
// The reference reads the clip and the ramp from MemImgDrawState, so it has to run after both are
// set.
struct Scene {
    // A reference, so that scenes built in a loop continue one random sequence instead of
    // repeating the same values.
    std::mt19937& rng;
    Variant v;
    uint32_t p, bright;
    int sw, sh;
    Image source;
    Image dest;
    // Two columns wider and one row taller than the source, so an index computed with the source's
    // width would read the wrong blend pixel.
    Image blend;

    Scene(std::mt19937& r, const Variant& variant, int sourceW, int sourceH, int destW, int destH)
        : rng(r), v(variant), sw(sourceW), sh(sourceH),
          source(sourceW, sourceH, variant.kind, variant.source == MemImgReference::PALETTE,
                 variant.source == MemImgReference::ALPHA),
          dest(destW, destH, variant.kind), blend(sourceW + 2, sourceH + 1, MEMIMG_KIND_GREY8) {
        // Favours the ends of the range, since 0 and 255 are where EffectiveMode changes the
        // outcome.
        const uint32_t ps[] = {0, 1, 128, 254, 255, uint32_t(rng() % 256)};
        p = ps[rng() % 6];
        const uint32_t brights[] = {0x000000, 0x808080, 0xFEFFFF, 0xFF10C0, uint32_t(rng() & 0xFFFFFF)};
        // Both untinted values are white in the low 24 bits; 0xABFFFFFF also checks that the top
        // byte does not count as a tint.
        bright = v.tint ? brights[rng() % 5] : (rng() % 2 ? 0xFFFFFF : 0xABFFFFFF);
        // The random entry can come out white, which would turn a tint variant into an untinted
        // one.
        if (v.tint && (bright & 0xFFFFFF) == 0xFFFFFF) bright = 0x7F7F7F;
        Fill();
    }

    uint32_t RandomPixel() {
        uint32_t value = rng();
        if (v.source == MemImgReference::PALETTE) return value & 255;
        if (v.source == MemImgReference::ALPHA) {
            const uint32_t alphas[] = {0, 255, 1, 254, value >> 24};
            const uint32_t a = alphas[rng() % 5];
            // Alpha sits in bits 24 to 31 for kind 1 and in bits 16 to 23, above the 565 colour,
            // for kind 0. ReferencePixel unpacks it from the same places.
            return v.kind == 1 ? (value & 0xFFFFFF) | a << 24 : (value & 0xFF00FFFF) | a << 16;
        }
        return v.kind == 1 ? value : value & 0xFFFF;
    }

    void Fill() {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) source.Set(x, y, RandomPixel());
        if (v.source == MemImgReference::PALETTE) {
            for (int i = 0; i < 256; ++i) source.SetPaletteEntry(i, v.kind == 1 ? rng() : rng() & 0xFFFF);
            // For a palette source the key is an index, not a colour. Taking it from pixel (0, 0)
            // guarantees that at least one pixel matches.
            source.m.Store->TransparentColor = source.Get(0, 0);
        } else if (v.source == MemImgReference::PLAIN) {
            source.m.Store->TransparentColor = source.Get(int(rng() % uint32_t(sw)), int(rng() % uint32_t(sh)));
            // Writes the key over up to a third of the pixels, as positions may repeat: a 9 by 6
            // source gets 18 writes. Below 3 pixels the count is 0, yet the pixel the key was read
            // from still matches.
            for (int i = 0; i < sw * sh / 3; ++i)
                source.Set(int(rng() % uint32_t(sw)), int(rng() % uint32_t(sh)), source.m.Store->TransparentColor);
        }
        for (int y = 0; y < dest.m.Height; ++y)
            for (int x = 0; x < dest.m.Width; ++x) dest.Set(x, y, v.kind == 1 ? rng() : rng() & 0xFFFF);
        for (int y = 0; y < blend.m.Height; ++y)
            for (int x = 0; x < blend.m.Width; ++x) blend.Set(x, y, rng() & 255);
    }

    void SetState() {
        MemImg_SetBlendMode(v.mode, int(p));
        MemImg_SetBrightColor(bright);
        MemImg_SetBlendImageRamp(int(rng() % 256), int(rng() % 256));
    }

    // The reference result of drawing source pixel (sx, sy) onto dest (dx, dy).
    void ReferencePixel(std::vector<uint32_t>& expected, int mode, int sx, int sy, int dx, int dy,
                        bool copyUnkeyedAlpha) {
        const uint32_t raw = source.Get(sx, sy);
        MemImgReference::Pixel px{};
        px.bits = v.kind == 1 ? 32 : 16;
        px.mode = mode;
        px.source = v.source;
        px.hasBlend = v.blend;
        px.g = v.blend ? MemImgDrawState.BlendImageRamp[blend.Get(sx, sy)] : 0;
        px.tinted = (bright & 0xFFFFFF) != 0xFFFFFF;
        px.bright = bright;
        px.p = p;
        px.keyed = v.keyed;
        // Callers pass true for unscaled draws and for stretches that keep the source's size,
        // false for other stretches and for rotated and four-corner draws.
        px.copyUnkeyedAlpha = copyUnkeyedAlpha;
        if (v.source == MemImgReference::PALETTE) {
            // Compares the index before the palette lookup, so another entry of the same colour is
            // still drawn.
            if (v.keyed && raw == source.m.Store->TransparentColor) return;
            px.s = source.PaletteEntry(int(raw));
        } else if (v.source == MemImgReference::PLAIN) {
            if (v.keyed && raw == source.m.Store->TransparentColor) return;
            px.s = raw;
        } else {
            px.s = v.kind == 1 ? raw : raw & 0xFFFF;
            px.a = v.kind == 1 ? raw >> 24 : (raw >> 16) & 255;
        }
        uint32_t& d = expected[size_t(dy) * dest.m.Width + dx];
        MemImgReference::Apply(px, d);
    }

    // The reference of the whole source placed unscaled at (x, y), inside
    // the clip.
    void ReferencePlacement(std::vector<uint32_t>& expected, int mode, int x, int y, bool copyUnkeyedAlpha) {
        const int32_t* clip = MemImgDrawState.ClipRect;
        for (int sy = 0; sy < sh; ++sy)
            for (int sx = 0; sx < sw; ++sx) {
                const int dx = x + sx, dy = y + sy;
                // Left and top belong to the clip, right and bottom do not: with a clip from 2 to
                // 12, column 2 is drawn and column 12 is not.
                if (dx < clip[0] || dx >= clip[2] || dy < clip[1] || dy >= clip[3]) continue;
                ReferencePixel(expected, mode, sx, sy, dx, dy, copyUnkeyedAlpha);
            }
    }

    // Copies the whole destination row by row, so a comparison also catches pixels written outside
    // the clip or the image's footprint.
    std::vector<uint32_t> DestPixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < dest.m.Height; ++y)
            for (int x = 0; x < dest.m.Width; ++x) out.push_back(dest.Get(x, y));
        return out;
    }
};

// 2 kinds, 7 modes, 3 sources and 8 flag sets give 336 variants. A flags value of 5 means blended
// and keyed but not tinted.
std::vector<Variant> AllVariants() {
    std::vector<Variant> all;
    for (int kind = 0; kind < 2; ++kind)
        for (int mode : MODES)
            for (int source = 0; source < 3; ++source)
                for (int flags = 0; flags < 8; ++flags)
                    all.push_back({kind, mode, MemImgReference::Source(source), (flags & 1) != 0, (flags & 2) != 0,
                                   (flags & 4) != 0});
    return all;
}

// Moves each edge in by 0 to 2 pixels, so the clip stays on the screen. At the height of 4 used by
// the parameter test, top and bottom can both be 2: an empty clip, under which nothing may change.
void RandomClip(std::mt19937& rng, int width, int height) {
    const int32_t left = int32_t(rng() % 3), top = int32_t(rng() % 3);
    const int32_t clip[4] = {left, top, width - int32_t(rng() % 3), height - int32_t(rng() % 3)};
    MemImg_SetClipRect(clip);
}

// The draw state is global, so it is reset on both sides to keep one test's mode, tint or clip out
// of the next.
class MemImgPixelKernel : public ::testing::Test {
protected:
    void SetUp() override { MemImgTest::ResetDrawState(); }
    void TearDown() override { MemImgTest::ResetDrawState(); }
};

// Random unscaled draws of one variant against the reference: sources up to
// maxWidth x maxHeight at random places and clips on a destWidth x destHeight
// screen, at parameter p or a random one when p < 0.
struct UnscaledRounds {
    int rounds, maxWidth, maxHeight, destWidth, destHeight;
};
void CheckUnscaledDraws(std::mt19937& rng, const Variant& v, const UnscaledRounds& r, int p = -1) {
    for (int round = 0; round < r.rounds; ++round) {
        Scene scene(rng, v, 1 + int(rng() % uint32_t(r.maxWidth)), 1 + int(rng() % uint32_t(r.maxHeight)), r.destWidth,
                    r.destHeight);
        // Has to come before SetState, which hands p to the draw; otherwise the draw and the
        // reference would use different parameters.
        if (p >= 0) scene.p = uint32_t(p);
        scene.SetState();
        RandomClip(rng, r.destWidth, r.destHeight);
        // x starts at -4 and y at -3, so sources can hang over any edge. On a screen 14 wide x
        // reaches 9, where a source 9 wide runs 4 pixels past the right edge.
        const int x = int(rng() % uint32_t(r.destWidth)) - 4, y = int(rng() % uint32_t(r.destHeight)) - 3;
        // Flags 1 and 2 must both give the keyed result, so rounds alternate between them.
        const int flag = v.keyed ? (round % 2 ? 2 : 1) : 0;
        // Rounds 0 and 3 differ in parity, so with four or more rounds a keyed variant has a run
        // table under both flags.
        if (round % 3 == 0) scene.source.BuildRunTable();

        std::vector<uint32_t> expected = scene.DestPixels();
        // At -1 the expected pixels stay the untouched copy, so the draw must change nothing.
        const int mode = EffectiveMode(v.mode, scene.p, v.source == MemImgReference::PALETTE);
        if (mode >= 0) scene.ReferencePlacement(expected, mode, x, y, true);
        MemImg_DrawImage(&scene.dest.m, &scene.source.m, x, y, flag, v.blend ? &scene.blend.m : nullptr);
        // A failed ASSERT leaves this function but not its caller, which is why callers test
        // HasFatalFailure.
        ASSERT_EQ(scene.DestPixels(), expected) << Describe(v, scene.p, scene.bright) << " round " << round;
    }
}

// Runs a check at every row level the machine has: scalar only, SSE2, AVX2.
template <class Check>
void AtEveryRowLevel(const Check& check) {
    for (int level = MemImgRow::ROWS_PLAIN; level <= MemImgRow::RowLevelBest(); ++level) {
        SCOPED_TRACE(testing::Message() << "row level " << level);
        MemImgRow::SetRowLevel(level);
        check();
        // Breaks rather than returns, so that the best level is set again below even after a
        // failure.
        if (::testing::Test::HasFatalFailure()) break;
    }
    MemImgRow::SetRowLevel(MemImgRow::RowLevelBest());
}

TEST_F(MemImgPixelKernel, UnscaledDrawMatchesTheReferenceInEveryVariant) {
    AtEveryRowLevel([] {
        // Seeded inside the lambda, so that each row level draws the same scenes.
        std::mt19937 rng(1234);
        for (const Variant& v : AllVariants()) {
            CheckUnscaledDraws(rng, v, {6, 9, 6, 14, 11});
            if (HasFatalFailure()) return;
        }
    });
}

// Rows long enough for the vector steps, at every alignment and with tails
// of every length.
TEST_F(MemImgPixelKernel, UnscaledLongRowsMatchTheReferenceInEveryVariant) {
    AtEveryRowLevel([] {
        std::mt19937 rng(4321);
        for (const Variant& v : AllVariants()) {
            CheckUnscaledDraws(rng, v, {8, 40, 3, 48, 5});
            if (HasFatalFailure()) return;
        }
    });
}

// Every parameter through the untinted plain and alpha rows of modes 0 to 2.
TEST_F(MemImgPixelKernel, UnscaledRowsMatchTheReferenceAtEveryParameter) {
    AtEveryRowLevel([] {
        std::mt19937 rng(77);
        for (int kind = 0; kind < 2; ++kind)
            for (int mode = 0; mode <= 2; ++mode)
                for (auto source : {MemImgReference::PLAIN, MemImgReference::ALPHA})
                    for (bool keyed : {false, true})
                        for (int p = 0; p < 256; ++p) {
                            // The single round is round 0, so each draw here has a run table, and
                            // keyed ones pass flag 1.
                            CheckUnscaledDraws(rng, {kind, mode, source, false, false, keyed}, {1, 64, 2, 64, 4}, p);
                            if (HasFatalFailure()) return;
                        }
    });
}

TEST_F(MemImgPixelKernel, ScaledDrawMatchesTheReferenceInEveryVariant) {
    std::mt19937 rng(99);
    for (const Variant& v : AllVariants()) {
        for (int round = 0; round < 4; ++round) {
            Scene scene(rng, v, 1 + int(rng() % 7), 1 + int(rng() % 5), 16, 12);
            scene.SetState();
            RandomClip(rng, 16, 12);
            int32_t rect[4] = {int32_t(rng() % 16) - 3, int32_t(rng() % 12) - 3, 0, 0};
            rect[2] = rect[0] + 1 + int32_t(rng() % 15);
            rect[3] = rect[1] + 1 + int32_t(rng() % 11);
            const bool mirrorX = rng() % 2, mirrorY = rng() % 2;
            // A mirrored stretch is requested by swapping the rect's edges; the min and abs below
            // recover its place and size.
            if (mirrorX) std::swap(rect[0], rect[2]);
            if (mirrorY) std::swap(rect[1], rect[3]);
            // An unmirrored rect of the source's own size is expected to behave as an unscaled
            // draw, so the reference then gets copyUnkeyedAlpha true.
            const bool handedOff = !mirrorX && !mirrorY && rect[2] - rect[0] == scene.sw && rect[3] - rect[1] == scene.sh;

            std::vector<uint32_t> expected = scene.DestPixels();
            const int mode = EffectiveMode(v.mode, scene.p, v.source == MemImgReference::PALETTE);
            const int left = std::min(rect[0], rect[2]), top = std::min(rect[1], rect[3]);
            const int width = std::abs(rect[2] - rect[0]), height = std::abs(rect[3] - rect[1]);
            // Scale in 16.16 fixed point, rounded down. Width 10 from 3 columns gives 655360 / 3 =
            // 218453, so offsets 0 to 3 show column 0, 4 to 6 column 1 and 7 to 9 column 2. The
            // rounding is too small at these sizes for an offset to reach column 3.
            const uint32_t hScale = uint32_t(width << 16) / uint32_t(scene.sw);
            const uint32_t vScale = uint32_t(height << 16) / uint32_t(scene.sh);
            const int32_t* clip = MemImgDrawState.ClipRect;
            if (mode >= 0)
                for (int j = 0; j < height; ++j)
                    for (int i = 0; i < width; ++i) {
                        const int dx = left + i, dy = top + j;
                        if (dx < clip[0] || dx >= clip[2] || dy < clip[1] || dy >= clip[3]) continue;
                        int sx = int((uint64_t(i) << 16) / hScale), sy = int((uint64_t(j) << 16) / vScale);
                        // Flips the source column after scaling, so uneven steps keep their place:
                        // in the 10 from 3 example, the first four pixels now show column 2.
                        if (mirrorX) sx = scene.sw - 1 - sx;
                        if (mirrorY) sy = scene.sh - 1 - sy;
                        scene.ReferencePixel(expected, mode, sx, sy, dx, dy, handedOff);
                    }
            MemImg_DrawStretch(&scene.dest.m, &scene.source.m, rect, v.keyed ? 1 : 0,
                               v.blend ? &scene.blend.m : nullptr);
            ASSERT_EQ(scene.DestPixels(), expected) << Describe(v, scene.p, scene.bright) << " round " << round;
        }
    }
}

}  // namespace

namespace {

// Source column for destination offset i from the centre at a power-of-two
// scale at angle 0, or -1 outside the source.
int RotatedColumn(int i, int size, float scale, bool mirror) {
    // Source position with 18 fraction bits, where offset 0 falls on column size >> 1. For size 5
    // at scale 2, offset -4 gives -2 + 2 = 0, column 0; offset -5 gives -0.5, outside; offset 5
    // gives 4.5, column 4; offset 6 gives 5, outside.
    const int64_t u = int64_t(double(int64_t(i) * 262144) / double(scale)) + (int64_t(size >> 1) << 18);
    if (u < 0 || u >= int64_t(size) << 18) return -1;
    const int column = int(u >> 18);
    return mirror ? size - 1 - column : column;
}

TEST_F(MemImgPixelKernel, RotatedDrawMatchesTheReferenceInEveryVariant) {
    std::mt19937 rng(555);
    // Powers of two divide exactly, so RotatedColumn brings in no rounding of its own.
    const float scales[] = {1.0f, 2.0f, 0.5f, -1.0f};
    for (const Variant& v : AllVariants()) {
        for (int round = 0; round < 4; ++round) {
            Scene scene(rng, v, 1 + int(rng() % 7), 1 + int(rng() % 5), 16, 12);
            scene.SetState();
            RandomClip(rng, 16, 12);
            const int cx = int(rng() % 16), cy = int(rng() % 12);
            const float scaleX = scales[rng() % 4], scaleY = scales[rng() % 4];
            const bool mirrorX = rng() % 2, mirrorY = rng() % 2;

            std::vector<uint32_t> expected = scene.DestPixels();
            const int mode = EffectiveMode(v.mode, scene.p, v.source == MemImgReference::PALETTE);
            const int32_t* clip = MemImgDrawState.ClipRect;
            if (mode >= 0)
                for (int dy = clip[1]; dy < clip[3]; ++dy)
                    for (int dx = clip[0]; dx < clip[2]; ++dx) {
                        const int sx = RotatedColumn(dx - cx, scene.sw, scaleX, mirrorX);
                        const int sy = RotatedColumn(dy - cy, scene.sh, scaleY, mirrorY);
                        if (sx >= 0 && sy >= 0) scene.ReferencePixel(expected, mode, sx, sy, dx, dy, false);
                    }
            MemImg_DrawRotated(&scene.dest.m, &scene.source.m, cx, cy, 0.0f, scaleX, scaleY, v.keyed ? 1 : 0,
                               mirrorX, mirrorY, v.blend ? &scene.blend.m : nullptr);
            ASSERT_EQ(scene.DestPixels(), expected) << Describe(v, scene.p, scene.bright) << " round " << round;
        }
    }
}

// A quad on the source's own grid: destination (x + i, y + j) shows texel
// (i, j), each pixel drawn once.
TEST_F(MemImgPixelKernel, FourCornerDrawMatchesTheReferenceInEveryVariant) {
    std::mt19937 rng(777);
    for (const Variant& v : AllVariants()) {
        for (int round = 0; round < 4; ++round) {
            Scene scene(rng, v, 1 + int(rng() % 7), 1 + int(rng() % 5), 16, 12);
            scene.SetState();
            RandomClip(rng, 16, 12);
            const int x = int(rng() % 14) - 3, y = int(rng() % 10) - 3;
            // Corners run top left, top right, bottom left, bottom right, with right and bottom
            // one past the last pixel.
            const int32_t corners[8] = {x, y, x + scene.sw, y, x, y + scene.sh, x + scene.sw, y + scene.sh};

            std::vector<uint32_t> expected = scene.DestPixels();
            const int mode = EffectiveMode(v.mode, scene.p, v.source == MemImgReference::PALETTE);
            if (mode >= 0) scene.ReferencePlacement(expected, mode, x, y, false);
            MemImg_DrawFourCorner(&scene.dest.m, &scene.source.m, corners, v.keyed ? 1 : 0,
                                  v.blend ? &scene.blend.m : nullptr);
            ASSERT_EQ(scene.DestPixels(), expected) << Describe(v, scene.p, scene.bright) << " round " << round;
        }
    }
}

}  // namespace
