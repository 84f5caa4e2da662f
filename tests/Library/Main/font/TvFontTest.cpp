// Fonts over data images built at test time: the glyph cache's tables and
// reuse, layout (spacing, kerning, line feeds, vertical text), the data-image
// rules and the default font's fallback and rebuild rules. The platform's
// own fonts are switched off, so every platform sees the same glyphs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FontImageWriter.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvChar.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMath.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

// A solid glyph of the given box.
FontImageGlyph FontTestGlyph(uint32_t code, int width, int height, int advance, int offsetX = 0, int offsetY = 0,
                             uint8_t value = 1) {
    FontImageGlyph glyph;
    glyph.Code = code;
    glyph.Width = uint16_t(width);
    glyph.Height = uint16_t(height);
    glyph.Advance = int16_t(advance);
    glyph.OffsetX = int16_t(offsetX);
    glyph.OffsetY = int16_t(offsetY);
    glyph.Pixels.assign(size_t(width) * size_t(height), value);
    return glyph;
}

// A, B and C with advances 7, 9, 5 and the kerning pair (A, B) = -2.
FontImage FontTestLayoutImage() {
    FontImage image;
    image.Name = u"Layout";
    image.Size = 12;
    image.Height = 12;
    image.TopAdjust = 2;
    image.CellSize = 12;
    image.Glyphs = {FontTestGlyph('A', 5, 8, 7, 1, 2), FontTestGlyph('B', 7, 8, 9, 1, 2),
                    FontTestGlyph('C', 4, 8, 5, 0, 2)};
    image.Kerning = {{'A', 'B', -2}};
    return image;
}

class FontTest : public ::testing::Test {
protected:
    static constexpr int W = 160, H = 96;

    void SetUp() override {
        Font_SetPlatformFontsDisabled(1);
        GraphicsTest_StartSoftware(W, H, 32);
        Clear();
    }

    void TearDown() override {
        GraphicsTest_ShutDown();
        Font_SetPlatformFontsDisabled(0);
        Font_SetCreateOption(0);
    }

    static MEMIMG* Screen() { return &GraphicsState.Screen.MainScreen; }
    static void Clear() { MemImg_FillRaw(Screen(), nullptr, 0); }
    static uint32_t Pixel(int x, int y) {
        uint32_t v;
        std::memcpy(&v, Screen()->Pixels + ptrdiff_t(y) * Screen()->Store->Pitch + ptrdiff_t(x) * 4, 4);
        return v & 0xFFFFFF;
    }
    // The bounding box of the pixels of a colour, or {-1...} for none.
    static std::vector<int> Box(uint32_t color) {
        std::vector<int> box = {W, H, -1, -1};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (Pixel(x, y) == color) {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
        return box;
    }
    static int Count(uint32_t color) {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) n += Pixel(x, y) == color;
        return n;
    }

    int Make(const FontImage& image, int edge = 0) {
        bytes = FontImage_Build(image);
        FONT_CREATE_SETTINGS settings;
        FontCreateParams_InitFromDefaults(&settings);
        return Font_CreateFromDataImage(&settings, bytes.data(), bytes.size(), edge, -1, 0);
    }

    std::string bytes;
};

TEST_F(FontTest, CacheTablesGrowAsTheirRulesSay) {
    EXPECT_EQ(FontCache_SoftSlotCount(16, 0), 1280);
    EXPECT_EQ(FontCache_SoftSlotCount(200, 0), 20);
    EXPECT_EQ(FontCache_SoftSlotCount(8, 0), 2024);
    EXPECT_EQ(FontCache_SoftSlotCount(16, 5000), 2024);
    EXPECT_EQ(FontCache_SoftSlotCount(16, 33), 33);
    // Width first, then height while the width is the greater, until 85% of
    // the screen and 10 slots.
    struct Case {
        int Cell, Setting, Max, Edged, ScreenW, ScreenH, Width, Height, Slots;
    } cases[] = {
        {16, 0, 4096, 0, 64, 64, 64, 64, 16},
        // 32 x 16 covers the screen but holds 2 slots: it grows on to 10.
        {16, 0, 4096, 0, 32, 16, 64, 64, 16},
        {16, 0, 4096, 0, 640, 480, 512, 512, 1024},
        // Edged: the width stops at half the largest texture.
        {16, 0, 256, 1, 640, 480, 128, 256, 128},
        {32, 12, 4096, 0, 8, 8, 128, 128, 16},
        {8, 0, 8192, 0, 4096, 4096, 512, 256, 2024},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0, slots = 0;
        FontCache_ChooseTextureSize(c.Cell, c.Setting, c.Max, c.Edged, c.ScreenW, c.ScreenH, &width, &height, &slots);
        EXPECT_EQ(width, c.Width) << c.Cell << " " << c.ScreenW;
        EXPECT_EQ(height, c.Height) << c.Cell << " " << c.ScreenW;
        EXPECT_EQ(slots, c.Slots) << c.Cell << " " << c.ScreenW;
    }
}

TEST_F(FontTest, TheGlyphAfterTheLastSlotReusesTheOldest) {
    FontImage image;
    image.CellSize = 8;
    image.Height = 8;
    for (uint32_t i = 0; i < 2025; ++i) image.Glyphs.push_back(FontTestGlyph(0x4E00 + i, 1, 1, 2));
    const int font = Make(image);
    ASSERT_NE(font, -1);
    FONT_HANDLE* record = Font_GetRecord(font);
    ASSERT_EQ(record->SlotCount, 2024);
    std::u16string text;
    for (uint32_t i = 0; i < 2025; ++i) text.push_back(char16_t(0x4E00 + i));
    EXPECT_EQ(Font_GetStringWidthWide(text.c_str(), 0, -1, font, 0), 2 * 2025);
    EXPECT_EQ(record->CodeTable[0x4E00].Used, 0);
    EXPECT_EQ(record->CodeTable[0x4E00 + 2024].Glyph, &record->Slots[0]);
    EXPECT_EQ(record->CodeTable[0x4E01].Glyph, &record->Slots[1]);
    EXPECT_EQ(record->Slots[2024].SlotIndex, -1);
}

TEST_F(FontTest, TheListedGlyphAfterTheLastDropsTheOldest) {
    FontImage image;
    image.CellSize = 8;
    image.Height = 8;
    for (uint32_t i = 0; i < 1025; ++i) image.Glyphs.push_back(FontTestGlyph(0x20000 + i, 1, 1, 3));
    const int font = Make(image);
    ASSERT_NE(font, -1);
    FONT_HANDLE* record = Font_GetRecord(font);
    std::u16string text;
    for (uint32_t i = 0; i < 1025; ++i) {
        const uint32_t c = 0x20000 + i - 0x10000;
        text.push_back(char16_t(0xD800 | c >> 10));
        text.push_back(char16_t(0xDC00 | (c & 0x3FF)));
    }
    EXPECT_EQ(Font_GetStringWidthWide(text.c_str(), 0, -1, font, 0), 3 * 1025);
    ASSERT_EQ(record->ListCount, 1024);
    EXPECT_EQ(record->List[0]->Code, 0x20001u);
    EXPECT_EQ(record->List[1023]->Code, 0x20000u + 1024);
}

TEST_F(FontTest, ReducedLevelsAndEdgesFollowTheStorageTable) {
    FontImage image;
    image.Format = 1;  // an anti-aliased font of type 18
    image.CellSize = 16;
    image.Height = 16;
    const int font = Make(image);
    ASSERT_NE(font, -1);
    FONT_HANDLE* record = Font_GetRecord(font);
    EXPECT_EQ(record->Type, TV_FONTTYPE_ANTIALIASING_4X4);
    // Nine of the sixteen bits of one 4 x 4 block: level 9, stored as 8.
    const uint8_t rows[4] = {0xF0, 0xF0, 0x80, 0x00};
    ASSERT_EQ(FontCache_RenderGlyph(record, &record->Slots[0], 'x', 0, 0, FONT_GLYPH_KIND_BIT1_X4, rows, 4, 4, 1, 0, 0,
                                    16, 0),
              0);
    const uint8_t* cell = record->SoftCache;
    EXPECT_EQ(cell[0], 8);
    EXPECT_EQ(record->Slots[0].Advance, 4);
    // A two-level kind cannot feed an anti-aliased type.
    EXPECT_EQ(FontCache_RenderGlyph(record, &record->Slots[1], 'y', 0, 0, FONT_GLYPH_KIND_BIT1, rows, 4, 4, 1, 0, 0, 4,
                                    0),
              -1);
    // An offset of 2 of a 4x-kind glyph starts the reduction blocks two rows
    // above its bitmap; those rows read as empty.
    const uint8_t full[4] = {0xF0, 0xF0, 0xF0, 0xF0};
    ASSERT_EQ(FontCache_RenderGlyph(record, &record->Slots[2], 'z', 0, 0, FONT_GLYPH_KIND_BIT1_X4, full, 4, 4, 1, 0, 2,
                                    16, 0),
              0);
    const uint8_t* zCell = record->SoftCache + ptrdiff_t(record->Slots[2].CellY) * 16 * record->SoftCachePitch;
    EXPECT_EQ(record->Slots[2].Height, 2);
    EXPECT_EQ(zCell[0], 7);                          // 8 of 16 bits
    EXPECT_EQ(zCell[record->SoftCachePitch], 7);     // the other 8
}

TEST_F(FontTest, EdgedPlainGlyphsKeepTheBodyOverTheEdge) {
    FontImage image;
    image.CellSize = 8;
    image.Height = 8;
    image.Glyphs = {FontTestGlyph('I', 1, 3, 3)};
    const int font = Make(image, 1);
    ASSERT_NE(font, -1);
    FONT_HANDLE* record = Font_GetRecord(font);
    EXPECT_EQ(record->Type, TV_FONTTYPE_EDGE);
    EXPECT_EQ(Font_GetStringWidthWide(u"I", 0, -1, font, 0), 5);
    const FONT_GLYPH* glyph = record->CodeTable[u'I'].Glyph;
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->Width, 3);
    EXPECT_EQ(glyph->Height, 5);
    const uint8_t* cell = record->SoftCache + ptrdiff_t(glyph->CellY) * record->Metrics.CellSize * record->SoftCachePitch;
    const int pitch = record->SoftCachePitch;
    // The plus pattern around a 1 x 3 bar.
    const char* expected[5] = {".2.", "212", "212", "212", ".2."};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(cell[y * pitch + x], expected[y][x] == '.' ? 0 : expected[y][x] - '0') << x << "," << y;
}

TEST_F(FontTest, LayoutSpacingKerningAndLines) {
    const int font = Make(FontTestLayoutImage());
    ASSERT_NE(font, -1);
    ASSERT_EQ(Font_SetSpacing(2, font), 0);
    FONT_HANDLE* record = Font_GetRecord(font);
    const int lineHeight = record->Metrics.Height - record->Metrics.TopAdjust;
    struct Case {
        const char16_t* Text;
        int Vertical, Width, Height, Lines;
    } cases[] = {
        {u"AB", 0, 7 + 9 + 4 - 2, lineHeight, 1},
        {u"BA", 0, 9 + 7 + 4, lineHeight, 1},
        {u"A\nBC", 0, 9 + 5 + 4, 2 * lineHeight, 2},
        {u"AB\n", 0, 18, 2 * lineHeight, 2},
        {u"AZB", 0, 7 + 2 + 2 + 9 + 2, lineHeight, 1},  // Z is missing: spacing only, and no pair with B
        {u"A B", 0, 7 + 2 + 2 + 9 + 2, lineHeight, 1},  // the space has no glyph in this font either
        {u"AB", 1, lineHeight, 18, 1},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0, lines = 0;
        EXPECT_EQ(Font_GetStringSizeWide(c.Text, -1, font, c.Vertical, &width, &height, &lines),
                  c.Vertical ? c.Height : c.Width);
        EXPECT_EQ(width, c.Width) << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text)).size();
        EXPECT_EQ(height, c.Height);
        EXPECT_EQ(lines, c.Lines);
    }
    ASSERT_EQ(Font_SetLineSpacing(20, font), 0);
    int width = 0, height = 0;
    Font_GetStringSizeWide(u"A\n\nB", -1, font, 0, &width, &height, nullptr);
    EXPECT_EQ(height, lineHeight + 40);
    // More than the 1,024 characters of the static arrays.
    std::u16string longText(3000, u'C');
    EXPECT_EQ(Font_GetStringWidthWide(longText.c_str(), 0, -1, font, 0), 3000 * 7);
    EXPECT_EQ(Font_GetStringWidthWide(longText.c_str(), 0, 10, font, 0), 10 * 7);
}

TEST_F(FontTest, ALoneSurrogateIsOneReplacementCharacter) {
    int bytes = 0;
    const char16_t lone[] = {0xD800, u'A', 0};
    EXPECT_EQ(Font_DecodeCodePoint(lone, CHAR_CODE_UTF16LE, &bytes), 0xFFFDu);
    EXPECT_EQ(bytes, 2);
    const char16_t low[] = {0xDC00, 0};
    EXPECT_EQ(Font_DecodeCodePoint(low, CHAR_CODE_UTF16LE, &bytes), 0xFFFDu);
    const char16_t pair[] = {0xD840, 0xDC0B, 0};
    EXPECT_EQ(Font_DecodeCodePoint(pair, CHAR_CODE_UTF16LE, &bytes), 0x2000Bu);
    EXPECT_EQ(bytes, 4);
    const char16_t swapped[] = {0x4100, 0};
    EXPECT_EQ(Font_DecodeCodePoint(swapped, CHAR_CODE_UTF16BE, &bytes), 0x41u);
    const int font = Make(FontTestLayoutImage());
    EXPECT_EQ(Font_GetStringWidthWide(lone, 0, -1, font, 0), 7);  // the lone unit draws nothing, A follows
}

TEST_F(FontTest, DrawingPlacesGlyphsInTheirBoxes) {
    const int font = Make(FontTestLayoutImage());
    ASSERT_NE(font, -1);
    const uint32_t white = 0xFFFFFF;
    ASSERT_EQ(Font_DrawStringWide(10, 20, u"AB", -1, white, font, 0, 0), 0);
    // A at x 10 + 1, y 20 - top/2 + 2; B after A's advance and the pair's -2.
    EXPECT_EQ(Box(white), (std::vector<int>{11, 21, 10 + 7 - 2 + 1 + 6, 28}));
    EXPECT_EQ(Count(white), 5 * 8 + 7 * 8);
    Clear();
    // Vertical: turned a quarter clockwise, the pen runs down.
    ASSERT_EQ(Font_DrawStringWide(10, 20, u"C", -1, white, font, 0, 1), 0);
    EXPECT_EQ(Box(white), (std::vector<int>{10 - 1 + 12 - 2 - 8, 20, 10 - 1 + 12 - 2 - 1, 23}));
    Clear();
    // A string starting right of the draw area draws nothing.
    EXPECT_EQ(Font_DrawStringWide(W, 20, u"A", -1, white, font, 0, 0), 0);
    EXPECT_EQ(Count(white), 0);
}

// Anti-aliased text goes through a work image; its vertical lines after the
// first land where a plain font's do, not outside the image. (The image is
// the measured box: glyphs keep clear of the line's last rows here, which
// the box leaves out as it leaves out the top adjustment.)
TEST_F(FontTest, VerticalLinesThroughTheWorkImageKeepEveryLine) {
    FontImage plainImage = FontTestLayoutImage();
    for (FontImageGlyph& glyph : plainImage.Glyphs) {
        glyph.Height = 6;
        glyph.Pixels.resize(size_t(glyph.Width) * 6);
    }
    FontImage smoothImage = plainImage;
    smoothImage.Format = 2;
    for (FontImageGlyph& glyph : smoothImage.Glyphs) glyph.Pixels.assign(glyph.Pixels.size(), 255);
    const int plain = Make(plainImage);
    const int smooth = Make(smoothImage);
    ASSERT_NE(plain, -1);
    ASSERT_NE(smooth, -1);
    const uint32_t white = 0xFFFFFF;
    ASSERT_EQ(Font_DrawStringWide(60, 10, u"AB\nC", -1, white, plain, 0, 1), 0);
    const std::vector<int> plainBox = Box(white);
    const int plainCount = Count(white);
    Clear();
    ASSERT_EQ(Font_DrawStringWide(60, 10, u"AB\nC", -1, white, smooth, 0, 1), 0);
    EXPECT_EQ(Box(white), plainBox);
    EXPECT_EQ(Count(white), plainCount);
    EXPECT_LT(plainBox[0], 60 - 1);  // the second line lies left of x
}

TEST_F(FontTest, DataImageRules) {
    FontImage image = FontTestLayoutImage();
    image.Kerning.clear();
    image.Version = 0;
    const int v0 = Make(image);
    image.Version = 1;
    image.Compress = true;
    const int v1 = Make(image);
    ASSERT_NE(v0, -1);
    ASSERT_NE(v1, -1);
    EXPECT_EQ(Font_GetStringWidthWide(u"ABC", 0, -1, v0, 0), Font_GetStringWidthWide(u"ABC", 0, -1, v1, 0));
    EXPECT_EQ(Font_GetSize(v0), 12);
    const FONT_HANDLE* a = Font_GetRecord(v0);
    const FONT_HANDLE* b = Font_GetRecord(v1);
    EXPECT_EQ(std::memcmp(&a->Metrics, &b->Metrics, 20), 0);
    image.Format = 1;
    const int edged = Make(image, 2);
    ASSERT_NE(edged, -1);
    int type = -1;
    Font_GetInfo(nullptr, nullptr, nullptr, edged, &type, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, TV_FONTTYPE_ANTIALIASING_EDGE_4X4);
    std::string two = FontImage_Build(image);
    two[4] = 2;
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    EXPECT_EQ(Font_CreateFromDataImage(&settings, two.data(), two.size(), 0, -1, 0), -1);
}

TEST_F(FontTest, DamagedImagesAreRefusedAndDamagedGlyphsMissing) {
    FontImage image = FontTestLayoutImage();
    std::string good = FontImage_Build(image);
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    auto create = [&](const std::string& bytes) {
        return Font_CreateFromDataImage(&settings, bytes.data(), bytes.size(), 0, -1, 0);
    };
    std::string manyEntries = good;
    manyEntries[16] = char(0xFF);  // more entries than the header block holds
    EXPECT_EQ(create(manyEntries), -1);
    std::string pixelsOutside = good;
    pixelsOutside[8] = char(0xFF);
    pixelsOutside[9] = char(0xFF);  // the pixel data beyond the image
    EXPECT_EQ(create(pixelsOutside), -1);
    EXPECT_EQ(create(good.substr(0, 30)), -1);
    EXPECT_EQ(create(std::string()), -1);
    // The last glyph's rows cut off: that glyph alone is missing.
    const int cut = create(good.substr(0, good.size() - 1));
    ASSERT_NE(cut, -1);
    EXPECT_EQ(Font_GetStringWidthWide(u"AC", 0, -1, cut, 0), 7);
}

TEST_F(FontTest, TheFallbackDrawsTheBuiltInSheet) {
    ASSERT_EQ(Font_IsDefaultFallback(), 1);
    EXPECT_EQ(Font_GetStringWidthWide(u"ABC", 0, -1, FONT_DEFAULT_HANDLE, 0), 24);
    const uint32_t white = 0xFFFFFF;
    ASSERT_EQ(Font_DrawString(0, 0, "ABC", white, FONT_DEFAULT_HANDLE, 0, 0), 0);
    const std::vector<int> box = Box(white);
    EXPECT_GE(box[0], 0);
    EXPECT_LE(box[2], 23);
    EXPECT_GT(box[2], 16);  // C's pixels lie in the third cell
    EXPECT_LE(box[3], 15);
    EXPECT_EQ(Count(0xFF00FF), 0);  // the sheet's key colour never shows
    // The sheet's glyphs survive a device restore.
    ASSERT_EQ(Font_RecreateAll(), 0);
    Clear();
    ASSERT_EQ(Font_DrawFormattedString(0, 0, white, "%s%d", "AB", 7), 0);
    EXPECT_GT(Count(white), 0);
    EXPECT_EQ(Font_GetStringWidthDefault("AB7", -1, 0), 24);
}

TEST_F(FontTest, RecreationKeepsHandlesSpacingAndPitch) {
    const int font = Make(FontTestLayoutImage());
    ASSERT_NE(font, -1);
    Font_SetSpacing(3, font);
    Font_SetLineSpacing(30, font);
    int lost = 5;
    Font_SetLostFlag(font, &lost);
    EXPECT_EQ(lost, 0);
    ASSERT_EQ(Font_RecreateAll(), 0);
    EXPECT_EQ(Font_IsValidHandle(font), 1);
    EXPECT_EQ(Font_GetSpacing(font), 3);
    int height = 0;
    Font_GetStringSizeWide(u"A\nA", -1, font, 0, nullptr, &height, nullptr);
    EXPECT_EQ(height, 10 + 30);
    ASSERT_EQ(Font_DeleteHandle(font), 0);
    EXPECT_EQ(Font_IsValidHandle(font), 0);
    ASSERT_EQ(FontSystem_Initialize(), 0);
    EXPECT_EQ(Font_IsValidHandle(FONT_DEFAULT_HANDLE), 1);
}

TEST_F(FontTest, BadHandlesFailAndNamesTheirTypes) {
    EXPECT_EQ(Font_DrawStringWide(0, 0, u"A", -1, 0xFFFFFF, 12345, 0, 0), -1);
    EXPECT_EQ(Font_GetSize(-1), -1);
    EXPECT_EQ(Font_IsValidHandle(0), 0);
    EXPECT_EQ(Font_DrawStringWide(0, 0, u"", -1, 0xFFFFFF, 12345, 0, 0), 0);
    EXPECT_EQ(std::u16string(Font_TypeName(51)), u"TV_FONTTYPE_ANTIALIASING_EDGE_16X16");
    EXPECT_EQ(std::u16string(Font_TypeName(4)), u"Null");
}

}  // namespace

namespace {

// The same rules on a 16-bit screen: colours are 5-6-5 pixel values.
class FontTest16 : public ::testing::Test {
protected:
    static constexpr int W = 64, H = 32;
    void SetUp() override {
        Font_SetPlatformFontsDisabled(1);
        GraphicsTest_StartSoftware(W, H, 16);
        MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0);
    }
    void TearDown() override {
        GraphicsTest_ShutDown();
        Font_SetPlatformFontsDisabled(0);
    }
    static int Count(uint16_t color) {
        const MEMIMG& screen = GraphicsState.Screen.MainScreen;
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint16_t v;
                std::memcpy(&v, screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + ptrdiff_t(x) * 2, 2);
                n += v == color;
            }
        return n;
    }
    int Make(const FontImage& image, int edge) {
        bytes = FontImage_Build(image);
        FONT_CREATE_SETTINGS settings;
        FontCreateParams_InitFromDefaults(&settings);
        return Font_CreateFromDataImage(&settings, bytes.data(), bytes.size(), edge, -1, 0);
    }
    std::string bytes;
};

TEST_F(FontTest16, FullCoverageIsOpaqueAndPlainEdgesTakeTheEdgeColour) {
    FontImage image;
    image.Format = 2;  // 8-bit levels: 255 is full coverage
    image.CellSize = 8;
    image.Height = 8;
    image.Glyphs = {FontTestGlyph('I', 2, 4, 4, 0, 0, 255)};
    const int antialiased = Make(image, 0);
    ASSERT_NE(antialiased, -1);
    const uint16_t red = 0xF800, blue = 0x001F;
    ASSERT_EQ(Font_DrawStringWide(3, 3, u"I", -1, red, antialiased, blue, 0), 0);
    EXPECT_EQ(Count(red), 8);
    image.Format = 0;
    image.Glyphs = {FontTestGlyph('I', 2, 4, 4)};
    const int edged = Make(image, 1);
    ASSERT_NE(edged, -1);
    MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0);
    ASSERT_EQ(Font_DrawStringWide(3, 3, u"I", -1, red, edged, blue, 0), 0);
    EXPECT_EQ(Count(red), 8);
    EXPECT_EQ(Count(blue), 2 + 2 + 4 + 4);  // the plus pattern around a 2 x 4 bar: above, below, each side
    // A text colour equal to the work image's key moves the key past it.
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 255 - 1);
    MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0x07E0);
    ASSERT_EQ(Font_DrawStringWide(3, 3, u"I", -1, 0, edged, 1, 0), 0);
    EXPECT_EQ(GraphicsState.Screen.FontWork[0].Store->TransparentColor, 2u);
    EXPECT_LT(Count(0x07E0), W * H - 8);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
}

}  // namespace
