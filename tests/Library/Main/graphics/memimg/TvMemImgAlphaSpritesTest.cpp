// Alpha sprites, the game's commonest draw, at every row level: each level
// draws the pixels the one-by-one rule draws, whatever the sprite's width
// against the vector step, its edges, clipping or run table; and the widest
// level is the widest the processor runs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "MemImgTestSupport.h"
#include "Support/ProcessorWidths.h"
#include "TvMemImg.h"
#include "TvMemImgRow.h"

using namespace Tovix;
using MemImgTest::Image;

namespace AlphaSpritesTest {

// How a sprite's alpha is laid out.
enum AlphaPattern {
    ALL_OPAQUE,
    ALL_CLEAR,
    ALL_PARTIAL,
    BORDERED,   // a clear border 3 wide round opaque pixels, every fifth diagonal half through
    STRIPES,    // runs of 11 clear, opaque and partial pixels, across the steps' edges
    SCATTERED,  // each pixel one of the edge values 0, 1, 127, 128, 254, 255
};

struct SpriteShape {
    int width, height;
    AlphaPattern pattern;
};

uint32_t AlphaAt(const SpriteShape& shape, int x, int y, std::mt19937& rng) {
    static constexpr uint32_t EDGE_VALUES[6] = {0, 1, 127, 128, 254, 255};
    switch (shape.pattern) {
        case ALL_OPAQUE: return 255;
        case ALL_CLEAR: return 0;
        case ALL_PARTIAL: return 1 + rng() % 254;
        case BORDERED: {
            const bool edge = x < 3 || y < 3 || x >= shape.width - 3 || y >= shape.height - 3;
            return edge ? 0 : (x + y) % 5 == 0 ? 128 : 255;
        }
        case STRIPES: return std::array<uint32_t, 3>{0, 255, 77}[size_t((x + 5 * y) / 11 % 3)];
        case SCATTERED: return EDGE_VALUES[rng() % 6];
    }
    return 0;
}

// A sprite of random colours in the shape's alpha, in the kind's alpha
// layout (the top byte of 32-bit pixels, byte 2 beside a 16-bit colour).
void Paint(Image& sprite, const SpriteShape& shape, int kind, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) {
            const uint32_t colour = rng(), alpha = AlphaAt(shape, x, y, rng);
            sprite.Set(x, y, kind == 1 ? (colour & 0xFFFFFF) | alpha << 24 : (colour & 0xFFFF) | alpha << 16);
        }
}

struct BlendCase {
    int mode, param;
};
constexpr BlendCase BLENDS[] = {{0, 255}, {1, 255}, {1, 128}, {1, 37}};

// A screen of random pixels (random top bytes too) wider and taller than
// the sprites.
constexpr int SCREEN_W = 170, SCREEN_H = 24;
void FillScreen(Image& screen, int kind) {
    static const std::array<std::vector<uint8_t>, 2> bytes = [] {
        std::array<std::vector<uint8_t>, 2> both;
        for (int k : {0, 1}) {
            Image painted(SCREEN_W, SCREEN_H, k);
            std::mt19937 fill(5);
            for (int y = 0; y < SCREEN_H; ++y)
                for (int x = 0; x < SCREEN_W; ++x) painted.Set(x, y, k == 1 ? fill() : fill() & 0xFFFF);
            both[size_t(k)] = painted.Bytes_();
        }
        return both;
    }();
    std::memcpy(screen.m.Store->Pixels, bytes[size_t(kind)].data(), bytes[size_t(kind)].size());
}

class MemImgAlphaSprites : public ::testing::Test {
protected:
    void SetUp() override { MemImgTest::ResetDrawState(); }
    void TearDown() override {
        MemImgRow::SetRowLevel(MemImgRow::RowLevelBest());
        MemImgTest::ResetDrawState();
    }

    // The screen after draw() at every level, against the plain level's.
    template <class Draw>
    static void ExpectEveryLevelDrawsThePlainLevels(int kind, const Draw& draw) {
        std::vector<uint8_t> plain;
        for (int level = MemImgRow::ROWS_PLAIN; level <= MemImgRow::RowLevelBest(); ++level) {
            MemImgRow::SetRowLevel(level);
            Image screen(SCREEN_W, SCREEN_H, kind);
            FillScreen(screen, kind);
            draw(screen);
            if (level == MemImgRow::ROWS_PLAIN) plain = screen.Bytes_();
            else EXPECT_EQ(screen.Bytes_(), plain) << "row level " << level;
        }
        MemImgRow::SetRowLevel(MemImgRow::RowLevelBest());
    }
};

// Widths below, at and past the 4, 8 and 16 pixel steps, every alpha layout,
// keyed and not, in the copy and the alpha mode, on both screen kinds.
TEST_F(MemImgAlphaSprites, EveryLevelDrawsThePlainLevelsPixels) {
    const int widths[] = {1, 3, 7, 8, 15, 16, 17, 31, 33, 48, 63, 64, 65, 129};
    for (int kind : {1, 0})
        for (int width : widths)
            for (int pattern = ALL_OPAQUE; pattern <= SCATTERED; ++pattern) {
                const SpriteShape shape{width, 9, AlphaPattern(pattern)};
                Image sprite(width, shape.height, kind, 0, 1);
                Paint(sprite, shape, kind, uint32_t(width * 8 + pattern));
                for (const BlendCase& blend : BLENDS)
                    for (int keyed : {1, 0}) {
                        SCOPED_TRACE(testing::Message() << "kind " << kind << " width " << width << " pattern "
                                                        << pattern << " mode " << blend.mode << " p " << blend.param
                                                        << " keyed " << keyed);
                        MemImg_SetBlendMode(blend.mode, blend.param);
                        ExpectEveryLevelDrawsThePlainLevels(kind, [&](Image& screen) {
                            MemImg_DrawImage(&screen.m, &sprite.m, 13, 5, keyed, nullptr);
                        });
                        if (HasFailure()) return;
                    }
            }
}

// Sprites cut by each screen edge and by clip rectangles, so rows start and
// end at every offset into a step.
TEST_F(MemImgAlphaSprites, ClippedSpritesMatchThePlainLevel) {
    struct Placement {
        int x, y;
        int32_t clip[4];
    } const placements[] = {
        {-5, -2, {0, 0, SCREEN_W, SCREEN_H}},         {SCREEN_W - 37, SCREEN_H - 4, {0, 0, SCREEN_W, SCREEN_H}},
        {-60, 3, {0, 0, SCREEN_W, SCREEN_H}},         {10, 2, {17, 4, 50, 9}},
        {4, 1, {5, 0, 6, SCREEN_H}},                  {30, 0, {31, 0, 94, SCREEN_H}},
    };
    for (int kind : {1, 0})
        for (int pattern : {BORDERED, SCATTERED, STRIPES}) {
            const SpriteShape shape{75, 20, AlphaPattern(pattern)};
            Image sprite(shape.width, shape.height, kind, 0, 1);
            Paint(sprite, shape, kind, uint32_t(pattern));
            for (const Placement& at : placements)
                for (const BlendCase& blend : BLENDS) {
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " pattern " << pattern << " at " << at.x
                                                    << "," << at.y << " clip " << at.clip[0] << "," << at.clip[1]
                                                    << " mode " << blend.mode << " p " << blend.param);
                    MemImg_SetBlendMode(blend.mode, blend.param);
                    MemImg_SetClipRect(at.clip);
                    ExpectEveryLevelDrawsThePlainLevels(kind, [&](Image& screen) {
                        MemImg_DrawImage(&screen.m, &sprite.m, at.x, at.y, 1, nullptr);
                    });
                    if (HasFailure()) return;
                }
        }
}

// Sprites with the run table of an upload (the game's sprites) draw at every
// level what the plain level draws from the pixels alone, including runs
// longer than a table code holds.
TEST_F(MemImgAlphaSprites, RunTableDrawsMatchThePlainLevelWithoutTable) {
    for (int kind : {1, 0})
        for (int width : {5, 16, 48, 70, 150})
            for (int pattern = ALL_OPAQUE; pattern <= SCATTERED; ++pattern) {
                const SpriteShape shape{width, 7, AlphaPattern(pattern)};
                Image bare(width, shape.height, kind, 0, 1), tabled(width, shape.height, kind, 0, 1);
                Paint(bare, shape, kind, uint32_t(width + pattern));
                Paint(tabled, shape, kind, uint32_t(width + pattern));
                tabled.BuildRunTable();
                ASSERT_EQ(tabled.m.Store->RunTableValid, 1);
                for (const BlendCase& blend : BLENDS) {
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " width " << width << " pattern "
                                                    << pattern << " mode " << blend.mode << " p " << blend.param);
                    MemImg_SetBlendMode(blend.mode, blend.param);
                    MemImgRow::SetRowLevel(MemImgRow::ROWS_PLAIN);
                    Image expected(SCREEN_W, SCREEN_H, kind);
                    FillScreen(expected, kind);
                    MemImg_DrawImage(&expected.m, &bare.m, 9, 8, 1, nullptr);
                    for (int level = MemImgRow::ROWS_PLAIN; level <= MemImgRow::RowLevelBest(); ++level) {
                        MemImgRow::SetRowLevel(level);
                        Image screen(SCREEN_W, SCREEN_H, kind);
                        FillScreen(screen, kind);
                        MemImg_DrawImage(&screen.m, &tabled.m, 9, 8, 1, nullptr);
                        EXPECT_EQ(screen.Bytes_(), expected.Bytes_()) << "row level " << level;
                    }
                    if (HasFailure()) return;
                }
            }
}

// Several sprites over each other in one scene, as a frame draws them: what
// one level leaves under a sprite is what the next one mixes with.
TEST_F(MemImgAlphaSprites, OverlappingSpritesMatchThePlainLevel) {
    for (int kind : {1, 0}) {
        const SpriteShape shape{48, 16, BORDERED};
        Image sprite(shape.width, shape.height, kind, 0, 1);
        Paint(sprite, shape, kind, 11);
        sprite.BuildRunTable();
        ExpectEveryLevelDrawsThePlainLevels(kind, [&](Image& screen) {
            std::mt19937 rng(9);
            for (int i = 0; i < 40; ++i) {
                const BlendCase& blend = BLENDS[rng() % 4];
                MemImg_SetBlendMode(blend.mode, blend.param);
                MemImg_DrawImage(&screen.m, &sprite.m, int(rng() % 160) - 20, int(rng() % 30) - 10, 1, nullptr);
            }
        });
    }
}

// The level drawn is the widest the processor and its system run: a build
// (Windows among them) whose probe fell back to a narrower level would pass
// every other test while slower.
TEST_F(MemImgAlphaSprites, TheWidestLevelIsTheProcessorsWidest) {
    int expected = MemImgRow::ROWS_PLAIN;
#if defined(__SSE2__)
    const TestSupport::ProcessorWidths widths = TestSupport::ReadProcessorWidths();
    expected = widths.Wide512Words ? MemImgRow::ROWS_AVX512 : widths.Wide256 ? MemImgRow::ROWS_AVX2 : MemImgRow::ROWS_SSE2;
#endif
    EXPECT_EQ(MemImgRow::RowLevelBest(), expected);
    EXPECT_EQ(MemImgRow::RowLevelInUse, expected);
    RecordProperty("WidestRowLevel", MemImgRow::RowLevelBest());
}

}  // namespace AlphaSpritesTest
