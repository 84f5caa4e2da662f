// A frame of message text drawn by the software renderer against the frame
// that tools/text_golden.py makes from the layout and drawing rules alone
// (standard-library Python, run by hand: it prints the digest kept here and
// can write the frame as a PNG file to look at). The fonts are font data
// images (platform fonts disabled), so every platform draws the same
// glyphs. Set TOVIX_TEXT_FRAME to a file name to keep the drawn frame's RGB
// bytes for `text_golden.py --compare`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FontImageWriter.h"
#include "Support/TestPlatform.h"
#include "TvBase.h"
#include "TvBaseImage.h"
#include "TvFont.h"
#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "message/MessageInbox.h"
#include "data/BasicInfo.h"
#include "data/Database.h"
#include "message/EscapeExpand.h"
#include "message/GameFonts.h"
#include "message/TextDrawer.h"
#include "picture/GraphicsCalls.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// Draws one fixed message on a 640 x 480 software screen and reduces the result to a 64-bit hash
// that must equal a stored constant. SetUp starts the library, then puts the game's globals, the
// colour table, four fonts and an icon in place for the drawer to find. The test paints a
// background, runs the layout pass and then the draw pass, and hashes the pixels read back. The
// glyph, icon and colour formulas shape the picture, so changing one that shows in it changes the
// digest too. TearDown deletes the fonts and graphs while the library is still running.
constexpr int TEXT_GOLDEN_W = 640, TEXT_GOLDEN_H = 480;
constexpr int TEXT_GOLDEN_ICON = 16;
constexpr int TEXT_GOLDEN_ICON_NUMBER = 3;
constexpr uint32_t TEXT_GOLDEN_WIDE_CODE = 0x3042;
constexpr uint64_t TEXT_GOLDEN_DIGEST = 0x009d0fc226b369bcull;

// The reference script's glyph of a code at a pixel size.
TovixTools::FontImageGlyph TextGoldenGlyph(uint32_t code, int size) {
    TovixTools::FontImageGlyph glyph;
    glyph.Code = code;
    const bool wide = code >= 0x3000;
    glyph.Advance = int16_t(wide ? size : size / 2);
    // A space has an advance and no pixels.
    if (code == ' ') return glyph;
    glyph.Width = uint16_t(glyph.Advance - 2);
    // At size 16, 'A' (65) advances by 8 and is 6 wide; 65 % 3 is 2, so it is 16 - 3 - 2 = 11
    // high. Being odd, it sits 2 rows down.
    glyph.Height = uint16_t(size - 3 - int(code % 3));
    glyph.OffsetX = 1;
    glyph.OffsetY = int16_t(1 + code % 2);
    // One byte a pixel, row by row, 1 where the remainder is below 3. The first row of 'A' begins
    // 65, 72, 79, with remainders 0, 2 and 4: set, set, clear.
    for (int y = 0; y < glyph.Height; ++y)
        for (int x = 0; x < glyph.Width; ++x) glyph.Pixels.push_back(uint8_t((x * 7 + y * 3 + int(code)) % 5 < 3));
    return glyph;
}

std::string TextGoldenFontImage(int size) {
    TovixTools::FontImage image;
    image.Name = u"Golden";
    image.Size = image.Height = image.CellSize = uint16_t(size);
    image.TopAdjust = 0;
    image.Ascent = int16_t(size - 2);
    image.CodePage = 65001;
    // Codes are added in rising order: the 95 printable ASCII characters, then the one wide
    // character the message uses.
    for (uint32_t code = ' '; code <= '~'; ++code) image.Glyphs.push_back(TextGoldenGlyph(code, size));
    image.Glyphs.push_back(TextGoldenGlyph(TEXT_GOLDEN_WIDE_CODE, size));
    return TovixTools::FontImage_Build(image);
}

// The icon: red and green ramps, some pixels clear, some half.
uint32_t TextGoldenIconPixel(int x, int y) {
    // The clear test comes first and wins: at (4, 6) the sum is 10 and the product 24 meets the
    // half rule too, yet the pixel is clear. (1, 3) is half. The ramps end at 15 x 15 = 225,
    // inside a byte.
    const uint32_t a = (x + y) % 5 == 0 ? 0 : (x * y) % 7 == 3 ? 128 : 255;
    return a << 24 | uint32_t(x * 15) << 16 | uint32_t(y * 15) << 8 | 200u;
}

// Colour i of the table: white for 0, then a ramp; 2 is red and 13 green.
void TextGoldenColours() {
    SystemDatabase = Game_Database();
    // Colours live in table 12, so 13 tables and types are needed to reach it.
    SystemDatabase.tables.assign(13, Game_DatabaseTable());
    SystemDatabase.types.assign(13, Game_DatabaseType());
    Game_DatabaseTable& colours = SystemDatabase.tables[12];
    colours.fieldCodes = {DATABASE_INT_CODE, DATABASE_INT_CODE + 1, DATABASE_INT_CODE + 2};
    colours.entries.assign(16, Game_DatabaseData());
    for (int32_t i = 0; i < 16; ++i) colours.entries[size_t(i)].ints = {255 - i * 10, 200, i * 15};
    // These entries replace ramp values and so must follow the loop. The message picks entry 2
    // with \c[2]; ruby readings are drawn in entry 13.
    colours.entries[0].ints = {255, 255, 255};
    colours.entries[2].ints = {255, 64, 64};
    colours.entries[13].ints = {128, 255, 128};
}

class TextDrawGoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The software request and the default font's type and thickness
        // the drawer sets: given back at the end.
        library_ = TestPlatform_SaveLibrarySettings();
        Tovix::Base_Initialize();
        Tovix::Font_SetPlatformFontsDisabled(1);
        Tovix::Graphics_SetHardwareRenderingFlag(0);
        Tovix::Graphics_SetScreenMode(TEXT_GOLDEN_W, TEXT_GOLDEN_H, 32, 0);
        Tovix::MemImg_SetDefaultKind(1);
        ASSERT_EQ(Tovix::Graphics_StartUp(), 0);
        Tovix::LibraryState.Initialised = 1;
        Tovix::Graphics_SelectDrawScreen(Tovix::GRAPHICS_SCREEN_BACK);
        // TearDown reads these back by index, so the order here and there must agree.
        saved_ = {SystemState.FontSize, SystemState.MessageValue, SystemState.LineSpacing, SoftModeFlag};
        BasicInfo = Game_BasicInfo();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        ScreenWidth = TEXT_GOLDEN_W, ScreenHeight = TEXT_GOLDEN_H, ScreenMagnification = 1, TileSize = 32;
        SystemState.FontSize = 16;
        SystemState.MessageValue = 0;
        // This value is the ruby size, which is why a size 12 font is made below.
        SystemState.LineSpacing = 12;
        SoftModeFlag = 1;
        TextGoldenColours();
        TextResources = Game_TextResources();
        // Each list gets its full length before Font stores handles in it by pixel size.
        for (std::vector<int32_t>& list : TextResources.fontCache) list.assign(FONT_CACHE_LIST_ENTRIES, 0);
        TextResources.antiAliasDefault = 0;
        // UTF-8, as in the font images; the last three bytes of the message are one character in
        // it.
        TextCodePage = 65001;
        TextScalePercent = 100;
        // One font for each look in the message: 16 for the body, 12 for the ruby, 20 for \f[20],
        // and 16 with an outline for \E.
        Font(16, 0), Font(12, 0), Font(20, 0), Font(16, 1);
        Icon();
    }
    void TearDown() override {
        for (int handle : fonts_) Tovix::Font_DeleteHandle(handle);
        // Entries without an icon hold 0 and are passed over.
        for (Tovix::HANDLE_ID graph : TextResources.iconHandles)
            if (graph > 0) Tovix::Graphics_DeleteGraphHandle(graph);
        // Drops the cached handles, which were deleted just above, so that no later test picks
        // them up.
        TextResources = Game_TextResources();
        TextCodePage = 0;
        SystemDatabase = Game_Database();
        BasicInfo = Game_BasicInfo();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        SystemState.FontSize = saved_[0], SystemState.MessageValue = saved_[1], SystemState.LineSpacing = saved_[2];
        SoftModeFlag = saved_[3];
        Tovix::Graphics_ShutDown();
        Tovix::LibraryState.Initialised = 0;
        Tovix::Font_SetPlatformFontsDisabled(0);
        TestPlatform_RestoreLibrarySettings(library_);
    }
    // A data-image font of the pixel size in slot 0's cache (plain
    // anti-aliasing choice), with or without an outline of 1.
    void Font(int size, int edge) {
        images_.push_back(TextGoldenFontImage(size));
        Tovix::FONT_CREATE_SETTINGS settings;
        Tovix::FontCreateParams_InitFromDefaults(&settings);
        const int handle =
            Tovix::Font_CreateFromDataImage(&settings, images_.back().data(), images_.back().size(), edge, -1, 0);
        ASSERT_GT(handle, 0);
        fonts_.push_back(handle);
        // The list is chosen by slot and outline, the entry by size: Font(16, 1) fills entry 16 of
        // the outlined list.
        TextResources.fontCache[FontCacheList(0, edge, 0)][size_t(size)] = handle;
    }
    void Icon() {
        Tovix::BASEIMAGE pixels{};
        Tovix::BaseImage_CreateArgb8(TEXT_GOLDEN_ICON, TEXT_GOLDEN_ICON, &pixels);
        for (int y = 0; y < TEXT_GOLDEN_ICON; ++y)
            for (int x = 0; x < TEXT_GOLDEN_ICON; ++x) {
                const uint32_t v = TextGoldenIconPixel(x, y);
                // Rows are stepped by the image's own pitch, which need not equal the width times
                // 4.
                std::memcpy(static_cast<uint8_t*>(pixels.Pixels) + ptrdiff_t(y) * pixels.Pitch + x * 4, &v, 4);
            }
        const Tovix::HANDLE_ID graph = Tovix::Graphics_Image_GraphFromBaseImage(&pixels, nullptr, 1, 0);
        Tovix::BaseImage_Release(&pixels);
        // The handle list ends at the icon's number, giving four entries, while the width and
        // height lists cover every number up to the limit.
        TextResources.iconHandles.assign(TEXT_GOLDEN_ICON_NUMBER + 1, 0);
        TextResources.iconHandles[TEXT_GOLDEN_ICON_NUMBER] = graph;
        TextResources.iconWidths.assign(ICON_NUMBER_LIMIT, 0);
        TextResources.iconHeights.assign(ICON_NUMBER_LIMIT, 0);
        TextResources.iconWidths[TEXT_GOLDEN_ICON_NUMBER] = TEXT_GOLDEN_ICON;
        TextResources.iconHeights[TEXT_GOLDEN_ICON_NUMBER] = TEXT_GOLDEN_ICON;
    }
    // FNV-1a 64 over the red, green and blue bytes of every pixel.
    static uint64_t FrameDigest() {
        const std::vector<uint32_t> screen = TestPlatform_ReadBackScreen(TEXT_GOLDEN_W, TEXT_GOLDEN_H);
        uint64_t hash = 0xCBF29CE484222325ull;
        std::string rgb;
        for (int y = 0; y < TEXT_GOLDEN_H; ++y) {
            for (int x = 0; x < TEXT_GOLDEN_W; ++x) {
                // A failed read-back is hashed as black, so it ends in a digest mismatch and not
                // in an access outside the vector.
                const uint32_t v = screen.empty() ? 0 : screen[size_t(y) * TEXT_GOLDEN_W + size_t(x)];
                // Shifts 16, 8 and 0 take red, green and blue in that order; the top byte is left
                // out of both the hash and the file.
                for (int shift : {16, 8, 0}) {
                    const uint8_t byte = uint8_t(v >> shift);
                    rgb.push_back(char(byte));
                    hash = (hash ^ byte) * 0x100000001B3ull;
                }
            }
        }
        // Written before the caller compares digests, so a mismatching frame can be kept too. The
        // file has no header: 640 x 480 x 3 = 921,600 bytes.
        if (const char* path = std::getenv("TOVIX_TEXT_FRAME")) std::ofstream(path, std::ios::binary) << rgb;
        return hash;
    }

    // The image bytes stay until the fixture is destroyed, which is after TearDown has deleted the
    // fonts made from them.
    std::vector<std::string> images_;
    std::vector<int> fonts_;
    std::vector<int32_t> saved_;
    TestPlatform_LibrarySettings library_{};
    TestPlatform_FileLayerScope fileLayer_;
};

TEST_F(TextDrawGoldenTest, AMessageWithColourIconOutlineRubySizeAlignmentAndShadow) {
    // The digest covers the whole screen, so the area around the text needs a fixed colour as
    // well.
    Tovix::Graphics_SetBlendMode(Tovix::MEMIMG_BLEND_NONE, 255);
    Tovix::Graphics_DrawShape_Rect(0, 0, TEXT_GOLDEN_W, TEXT_GOLDEN_H, Tovix::ColorCode_FromRgb(30, 40, 50), 1);
    Game_TextDrawer drawer;
    InitTextDrawer(drawer);
    drawer.sourceText = ExpandEscapeCodes(0, 0, 0, 0, false, nullptr, nullptr, false,
                                          "Hello \\c[2]world\\c[0]!\n"
                                          "\\i[3] icon \\Eedge\\N text\n"
                                          "\\r[ab,xy]z \\f[20]Big\\f[16]\n"
                                          "<R>\\sh+shadow \xE3\x81\x82");
    // Shows the whole text at once, so the reveal need not be advanced before drawing.
    drawer.showAll = true;
    // The automatic window place for this screen: 640 / 2 / 20 = 16 across and 480 x 9.5 / 15 =
    // 304 down.
    drawer.originX = 16.0f;
    drawer.originY = 304.0f;
    // The first call lays the text out and measures it; the second draws using those widths, so
    // the order matters.
    DrawMessageText(drawer, false, 0.0, 1.0, 1.0);
    DrawMessageText(drawer, true, 0.0, 1.0, 1.0);
    EXPECT_EQ(FrameDigest(), TEXT_GOLDEN_DIGEST);
    DestroyTextDrawer(drawer);
}

}  // namespace
