// The GDI glyph source under the system's fonts: the default face (in test
// prefixes the Japanese face stands in for it) draws Japanese text with real
// glyphs, and the supersampled type reports the plain type's metrics and
// kerning pairs (sorted, amounts divided back) for a face that has pairs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Library/Main/GraphicsTestSupport.h"
#include "TvFont.h"

using namespace Tovix;

namespace {

class FontWinTest : public ::testing::Test {
protected:
    static constexpr int W = 160, H = 48;
    void SetUp() override { GraphicsTest_StartSoftware(W, H, 32); }
    void TearDown() override { GraphicsTest_ShutDown(); }

    static int Create(int type) {
        FONT_CREATE_SETTINGS settings;
        FontCreateParams_InitFromDefaults(&settings);
        return Font_Create(&settings, nullptr, 16, -1, type, 1, -1, 0, -1, 0);
    }
};

TEST_F(FontWinTest, TheDefaultFaceDrawsJapanese) {
    ASSERT_EQ(Font_IsDefaultFallback(), 0);
    MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0);
    ASSERT_EQ(Font_DrawStringWide(2, 2, u"日本語", -1, 0xFFFFFF, FONT_DEFAULT_HANDLE, 0, 0), 0);
    const MEMIMG& screen = GraphicsState.Screen.MainScreen;
    int lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t v;
            std::memcpy(&v, screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + ptrdiff_t(x) * 4, 4);
            lit += (v & 0xFFFFFF) == 0xFFFFFF;
        }
    // Boxes would light a few outlines; the three characters have many strokes.
    EXPECT_GT(lit, 80);
    EXPECT_GE(Font_GetStringWidthWide(u"日本語", 0, -1, FONT_DEFAULT_HANDLE, 0), 40);
}

TEST_F(FontWinTest, SupersampledMetricsAreDividedBack) {
    const int plain = Create(TV_FONTTYPE_ANTIALIASING);
    const int sampled = Create(TV_FONTTYPE_ANTIALIASING_16X16);
    ASSERT_NE(plain, -1);
    ASSERT_NE(sampled, -1);
    const FONT_HANDLE* a = Font_GetRecord(plain);
    const FONT_HANDLE* b = Font_GetRecord(sampled);
    EXPECT_NEAR(a->Metrics.Height, b->Metrics.Height, 1);
    EXPECT_NEAR(a->Metrics.Ascent, b->Metrics.Ascent, 1);
    for (uint32_t i = 1; i < b->Metrics.KerningCount; ++i) {
        const FONT_KERNING_PAIR& p = b->Kerning[i - 1];
        const FONT_KERNING_PAIR& q = b->Kerning[i];
        EXPECT_TRUE(p.First < q.First || (p.First == q.First && p.Second <= q.Second));
    }
}

// DejaVu Sans (fonts-dejavu-core) has a kerning table; GDI finds it among the
// host's fonts.
TEST_F(FontWinTest, SixteenTimesSampledFontKeepsMetricsAndSortedKerning) {
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    const int plain = Font_Create(&settings, u"DejaVu Sans", 16, -1, TV_FONTTYPE_ANTIALIASING, 0, -1, 0, -1, 0);
    const int sampled = Font_Create(&settings, u"DejaVu Sans", 16, -1, TV_FONTTYPE_ANTIALIASING_16X16, 0, -1, 0, -1, 0);
    ASSERT_NE(plain, -1);
    ASSERT_NE(sampled, -1);
    char16_t face[FONT_NAME_UNITS] = {};
    ASSERT_EQ(Font_GetInfo(face, nullptr, nullptr, sampled, nullptr, nullptr, nullptr, nullptr), 0);
    if (std::u16string(face) != u"DejaVu Sans") GTEST_SKIP() << "DejaVu Sans is not installed";
    const FONT_HANDLE* a = Font_GetRecord(plain);
    const FONT_HANDLE* b = Font_GetRecord(sampled);
    EXPECT_EQ(b->Type, TV_FONTTYPE_ANTIALIASING_16X16);
    EXPECT_NEAR(a->Metrics.Height, b->Metrics.Height, 1);
    EXPECT_NEAR(a->Metrics.Ascent, b->Metrics.Ascent, 1);
    EXPECT_NEAR(a->Metrics.TopAdjust, b->Metrics.TopAdjust, 1);
    EXPECT_NEAR(a->Metrics.CellSize, b->Metrics.CellSize, 1);
    // A 16-pixel face without its leading: the line is a little taller.
    EXPECT_GE(b->Metrics.Height, 16);
    EXPECT_LE(b->Metrics.Height, 24);
    ASSERT_GT(b->Metrics.KerningCount, 0u);
    ASSERT_EQ(a->Metrics.KerningCount, b->Metrics.KerningCount);
    int nonZero = 0;
    for (uint32_t i = 0; i < b->Metrics.KerningCount; ++i) {
        const FONT_KERNING_PAIR& q = b->Kerning[i];
        if (i > 0) {
            const FONT_KERNING_PAIR& p = b->Kerning[i - 1];
            EXPECT_TRUE(p.First < q.First || (p.First == q.First && p.Second <= q.Second)) << i;
        }
        // The same pair at the plain size, divided back from 16 times.
        EXPECT_EQ(a->Kerning[i].First, q.First);
        EXPECT_EQ(a->Kerning[i].Second, q.Second);
        EXPECT_LE(std::abs(a->Kerning[i].Amount - q.Amount), 1) << i;
        nonZero += q.Amount != 0;
    }
    EXPECT_GT(nonZero, 0);
    // A pair with an amount moves the second character by it.
    for (uint32_t i = 0; i < b->Metrics.KerningCount; ++i) {
        const FONT_KERNING_PAIR& q = b->Kerning[i];
        if (q.Amount == 0 || q.First > 0xFFFF || q.Second > 0xFFFF || q.First == q.Second) continue;
        const char16_t first[2] = {char16_t(q.First), 0}, second[2] = {char16_t(q.Second), 0};
        const char16_t both[3] = {char16_t(q.First), char16_t(q.Second), 0};
        const int apart = Font_GetStringWidthWide(first, 0, -1, sampled, 0) +
                          Font_GetStringWidthWide(second, 0, -1, sampled, 0);
        EXPECT_EQ(Font_GetStringWidthWide(both, 0, -1, sampled, 0), apart + q.Amount) << q.First << " " << q.Second;
        break;
    }
    Font_DeleteHandle(plain);
    Font_DeleteHandle(sampled);
}

}  // namespace
