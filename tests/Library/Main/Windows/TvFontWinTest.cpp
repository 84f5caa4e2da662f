// The GDI glyph source under the system's fonts: the default face (in test
// prefixes the Japanese face stands in for it) draws Japanese text with real
// glyphs, and the supersampled type reports the plain type's metrics.
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
