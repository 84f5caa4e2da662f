// The FreeType glyph source over a fixed list of faces: the Japanese default
// face for an empty or unknown name, the metric formulas at the supersampled
// size, blanks without images, codes outside the face, and a line of Japanese
// and ASCII text drawn into the software screen, and that line kept as a
// regression golden of this machine's FreeType and IPA Gothic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "ImageWriter.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMath.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

const char* const FontHeadlessIpaFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const FontHeadlessProportionalFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

class FontHeadlessTest : public ::testing::Test {
protected:
    static constexpr int W = 320, H = 64;

    void SetUp() override {
        if (!std::filesystem::exists(FontHeadlessIpaFile)) GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
        Headless_SetFontFaces({{u"IPAGothic", FontHeadlessIpaFile, true},
                               {u"IPAPGothic", FontHeadlessProportionalFile, false}});
        GraphicsTest_StartSoftware(W, H, 32);
        MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0);
    }

    void TearDown() override {
        if (!started()) return;
        GraphicsTest_ShutDown();
        Headless_SetFontFaces({});
    }

    static bool started() { return GraphicsState.Started != 0; }

    // Screen pixels for which the test holds.
    template <typename Test>
    static int CountPixels(Test test) {
        const MEMIMG& screen = GraphicsState.Screen.MainScreen;
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t v;
                std::memcpy(&v, screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + ptrdiff_t(x) * 4, 4);
                n += test(v & 0xFFFFFF) ? 1 : 0;
            }
        return n;
    }
    static int Lit(uint32_t color) {
        return CountPixels([color](uint32_t v) { return v == color; });
    }
    // Pixels with blue but no red: the edge's own.
    static int BlueOnly() {
        return CountPixels([](uint32_t v) { return (v & 0xFF) != 0 && (v >> 16 & 0xFF) == 0; });
    }

    static int Create(const char16_t* name, int size, int type) {
        FONT_CREATE_SETTINGS settings;
        FontCreateParams_InitFromDefaults(&settings);
        return Font_Create(&settings, name, size, -1, type, 1, -1, 0, -1, 0);
    }
};

TEST_F(FontHeadlessTest, TheDefaultFontIsTheJapaneseFace) {
    EXPECT_EQ(Font_IsDefaultFallback(), 0);
    char16_t name[FONT_NAME_UNITS] = {};
    int size = 0;
    ASSERT_EQ(Font_GetInfo(name, &size, nullptr, FONT_DEFAULT_HANDLE, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(size, 16);
    const int gothic = Create(u"ＭＳ ゴシック", 16, 0);
    const int unknown = Create(u"No Such Face", 16, 0);
    const int proportional = Create(u"IPAPGothic", 16, 0);
    ASSERT_NE(gothic, -1);
    ASSERT_NE(unknown, -1);
    ASSERT_NE(proportional, -1);
    Font_GetInfo(name, nullptr, nullptr, unknown, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::u16string(name), u"IPAGothic");
    Font_GetInfo(name, nullptr, nullptr, proportional, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::u16string(name), u"IPAPGothic");
    // IPA Gothic is monospaced: a full-width character is the size, ASCII half.
    EXPECT_EQ(Font_GetStringWidthWide(u"日本語", 0, -1, gothic, 0), 48);
    EXPECT_EQ(Font_GetStringWidthWide(u"ab", 0, -1, gothic, 0), 16);
    EXPECT_EQ(FontName_EnumToBuffer(nullptr, 0, 0, 0, 0, u"IPAPGothic", 1), 1);
    EXPECT_EQ(FontName_EnumToBuffer(nullptr, 0, 0, 0, 0, u"No Such Face", 1), 0);
    char16_t names[4 * FONT_ENUM_NAME_UNITS] = {};
    EXPECT_EQ(FontName_EnumToBuffer(names, 4, 1, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(std::u16string(names), u"IPAGothic");
    // The narrow front end, with and without a limit on the names.
    EXPECT_EQ(FontName_Exists(nullptr, 0, 0, 0, 0, "IPAPGothic", 1), 1);
    EXPECT_EQ(FontName_Exists(nullptr, 0, 0, 0, 0, "No Such Face", 1), 0);
    char narrow[2 * FONT_NAME_NARROW_BYTES] = {};
    EXPECT_EQ(FontName_Exists(narrow, 1, 1, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(std::string(narrow), "IPAGothic");
    const int all = FontName_EnumToBuffer(nullptr, 0, 0, 0, 0, nullptr, 0);
    std::vector<char> every(size_t(std::max(all, 1)) * FONT_NAME_NARROW_BYTES);
    EXPECT_EQ(FontName_Exists(every.data(), 0, 0, 0, 0, nullptr, 0), all);
}

// A family the system lists more than once (once per character set on
// Windows, per file here) is one name: counted without a buffer it used to
// count every listing.
TEST_F(FontHeadlessTest, NamesCountedWithoutABufferAreDistinct) {
    Headless_SetFontFaces({{u"IPAGothic", FontHeadlessIpaFile, true},
                           {u"IPAGothic", FontHeadlessIpaFile, true},
                           {u"IPAPGothic", FontHeadlessProportionalFile, false}});
    EXPECT_EQ(FontName_EnumToBuffer(nullptr, 0, 0, 0, 0, nullptr, 0), 2);
    EXPECT_EQ(FontName_EnumToBuffer(nullptr, 0, 1, 0, 0, nullptr, 0), 1) << "the Japanese one";
    char16_t names[4 * FONT_ENUM_NAME_UNITS] = {};
    EXPECT_EQ(FontName_EnumToBuffer(names, 4, 0, 0, 0, nullptr, 0), 2);
}

TEST_F(FontHeadlessTest, SupersampledMetricsMatchThePlainOnes) {
    const int plain = Create(u"", 16, TV_FONTTYPE_ANTIALIASING);
    const int sampled = Create(u"", 16, TV_FONTTYPE_ANTIALIASING_16X16);
    ASSERT_NE(plain, -1);
    ASSERT_NE(sampled, -1);
    const FONT_HANDLE* a = Font_GetRecord(plain);
    const FONT_HANDLE* b = Font_GetRecord(sampled);
    EXPECT_NEAR(a->Metrics.Ascent, b->Metrics.Ascent, 1);
    EXPECT_NEAR(a->Metrics.Height, b->Metrics.Height, 1);
    EXPECT_NEAR(a->Metrics.TopAdjust, b->Metrics.TopAdjust, 1);
    EXPECT_GE(a->Metrics.Height, 16);
    EXPECT_EQ(Font_GetStringWidthWide(u"日本", 0, -1, plain, 0), Font_GetStringWidthWide(u"日本", 0, -1, sampled, 0));
}

TEST_F(FontHeadlessTest, BlanksHaveNoImageAndMissingCodesNoGlyph) {
    const int font = Create(u"", 16, 0);
    ASSERT_NE(font, -1);
    FONT_HANDLE* record = Font_GetRecord(font);
    EXPECT_EQ(Font_GetStringWidthWide(u" \u3000", 0, -1, font, 0), 8 + 16);
    const FONT_GLYPH* space = record->CodeTable[0x20].Glyph;
    const FONT_GLYPH* wide = record->CodeTable[0x3000].Glyph;
    ASSERT_NE(space, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(space->Width + space->Height + wide->Width + wide->Height, 0);
    Font_SetSpacing(3, font);
    // A private-use code the face lacks: nothing cached, the spacing only.
    EXPECT_EQ(Font_GetStringWidthWide(u"\uE123", 0, -1, font, 0), 3);
    EXPECT_EQ(record->CodeTable[0xE123].Used, 0);
}

TEST_F(FontHeadlessTest, JapaneseAndAsciiDrawForEveryType) {
    const int types[] = {0, 1, 2, 3, 18, 35, 51};
    for (int type : types) {
        MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0);
        const int font = Create(u"", 16, type);
        ASSERT_NE(font, -1) << type;
        ASSERT_EQ(Font_DrawStringWide(4, 4, u"日本語 text", -1, 0xFFFFFF, font, 0x0000FF, 0), 0);
        EXPECT_GT(Lit(0xFFFFFF), 20) << type;
        // The edge colours pixels around the body.
        if (type & FONT_TYPE_EDGE_BIT) {
            EXPECT_GT(BlueOnly(), 60) << type;
        }
        Font_DeleteHandle(font);
    }
}

// The screen's red, green and blue bytes, row by row, hashed with FNV-1a.
uint64_t FontHeadlessDigest(int width, int height) {
    const MEMIMG& screen = GraphicsState.Screen.MainScreen;
    uint64_t h = 0xCBF29CE484222325ull;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + ptrdiff_t(x) * 4;
            for (int k = 2; k >= 0; --k) h = (h ^ p[k]) * 0x100000001B3ull;
        }
    return h;
}

void FontHeadlessWritePng(const std::string& path, int width, int height) {
    const MEMIMG& screen = GraphicsState.Screen.MainScreen;
    std::vector<ImageWriter::Bytes> rows;
    for (int y = 0; y < height; ++y) {
        ImageWriter::Bytes row;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + ptrdiff_t(x) * 4;
            row.insert(row.end(), {p[2], p[1], p[0]});
        }
        rows.push_back(row);
    }
    ImageWriter::WriteFile(path, ImageWriter::PngSimple(uint32_t(width), uint32_t(height), 8, 2, rows,
                                                        std::vector<int>(size_t(height), 0)));
}

// A regression golden: the frames were looked at when the digests were
// taken; a change in the glyph source, the cache or the drawing shows here.
// TOVIX_FONT_GOLDEN_DIR keeps each frame as a PNG.
TEST_F(FontHeadlessTest, JapaneseAndAsciiLineKeepsItsPixels) {
    struct Case {
        int Type;
        uint64_t Digest;
    };
    const Case cases[] = {
        {0, 0x993a825209a6d40aull},  {1, 0x57692cdf35ea596cull},  {2, 0xf6e005a5eb44ca63ull},
        {3, 0x364fcccbd461efc8ull},  {18, 0x7ba5a718f8081ebeull}, {35, 0x5b07d39069f6780full},
        {51, 0x118ed4e7473f75d7ull},
    };
    const char* keep = std::getenv("TOVIX_FONT_GOLDEN_DIR");
    for (const Case& c : cases) {
        MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0x203040);
        const int font = Create(u"", 16, c.Type);
        ASSERT_NE(font, -1) << c.Type;
        ASSERT_EQ(Font_DrawStringWide(4, 4, u"日本語のテキスト and ASCII 0123", -1, 0xFFF0C0, font, 0x0040FF, 0), 0);
        ASSERT_EQ(Font_DrawStringWide(4, 30, u"漢字かなカナ, Kerning AV To.", -1, 0xC0FFC0, font, 0x800000, 0), 0);
        if (keep != nullptr)
            FontHeadlessWritePng(std::string(keep) + "/freetype-type" + std::to_string(c.Type) + ".png", W, H);
        EXPECT_EQ(FontHeadlessDigest(W, H), c.Digest) << "type " << c.Type << " digest 0x" << std::hex
                                                      << FontHeadlessDigest(W, H);
        Font_DeleteHandle(font);
    }
}

}  // namespace
