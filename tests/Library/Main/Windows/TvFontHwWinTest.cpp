// Text on the Direct3D 9 device (wined3d under Wine): glyphs drawn from the
// fonts' cache textures, compared pixel by pixel with the software renderer
// drawing the same strings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FontImageWriter.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvD3D9.h"
#include "TvD3D9Table.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

constexpr int FONTHW_WIDTH = 320;
constexpr int FONTHW_HEIGHT = 240;

std::vector<uint32_t> FontHwWinReadBack() {
    const int32_t rect[4] = {0, 0, FONTHW_WIDTH, FONTHW_HEIGHT};
    BASEIMAGE image{};
    if (Graphics_LockScreenImage(rect, &image, GRAPHICS_SCREEN_BACK, 0, 0, 1, 0) != 0) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < FONTHW_HEIGHT; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(image.Pixels) +
                                                            ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < FONTHW_WIDTH; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
    Graphics_UnlockScreenImage();
    return pixels;
}

// Glyphs with holes and diagonals, so misplaced rows or columns show.
FontImageGlyph FontHwWinGlyph(uint32_t code, int width, int height, int advance, int offsetX, int offsetY) {
    FontImageGlyph glyph;
    glyph.Code = code;
    glyph.Width = uint16_t(width);
    glyph.Height = uint16_t(height);
    glyph.Advance = int16_t(advance);
    glyph.OffsetX = int16_t(offsetX);
    glyph.OffsetY = int16_t(offsetY);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            glyph.Pixels.push_back(uint8_t((x + y * int(code)) % 3 != 0 || x == y ? 1 : 0));
    return glyph;
}

FontImage FontHwWinImage() {
    FontImage image;
    image.Name = u"HwWin";
    image.Size = 14;
    image.Height = 14;
    image.TopAdjust = 2;
    image.CellSize = 14;
    for (uint32_t code = 'A'; code <= 'H'; ++code)
        image.Glyphs.push_back(FontHwWinGlyph(code, 6 + int(code % 4), 10, 10 + int(code % 3), int(code % 2), 2));
    image.Kerning = {{'A', 'B', -2}};
    return image;
}

struct FontHwWinFonts {
    std::string Bytes;
    int Plain = -1, Edged = -1, Smooth = -1;
};

void FontHwWinMake(FontHwWinFonts* fonts) {
    fonts->Bytes = FontImage_Build(FontHwWinImage());
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    fonts->Plain = Font_CreateFromDataImage(&settings, fonts->Bytes.data(), fonts->Bytes.size(), 0, -1, 0);
    fonts->Edged = Font_CreateFromDataImage(&settings, fonts->Bytes.data(), fonts->Bytes.size(), 2, -1, 0);
    fonts->Smooth = Font_Create(&settings, nullptr, 16, -1, TV_FONTTYPE_ANTIALIASING_4X4, 1, -1, 0, -1, 0);
}

// Region of the screen a part of the scene lands in.
struct FontHwWinRegion {
    const char* Name;
    int Left, Top, Right, Bottom;
};

const FontHwWinRegion FontHwWinRegions[] = {
    {"plain", 0, 0, 320, 30},    {"edged", 0, 30, 320, 60},      {"vertical", 0, 60, 60, 150},
    {"smooth", 60, 60, 320, 100}, {"alpha blend", 60, 100, 320, 140}, {"lines", 0, 150, 320, 240},
};

std::vector<uint32_t> FontHwWinDrawScene(bool expectTexture) {
    FontHwWinFonts fonts;
    FontHwWinMake(&fonts);
    EXPECT_NE(fonts.Plain, -1);
    EXPECT_NE(fonts.Edged, -1);
    EXPECT_NE(fonts.Smooth, -1);
    EXPECT_EQ(Font_UsesTextureCache(fonts.Plain), expectTexture ? 1 : 0);
    EXPECT_EQ(Font_UsesTextureCache(fonts.Smooth), expectTexture ? 1 : 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(0, 0, FONTHW_WIDTH, FONTHW_HEIGHT, ColorCode_FromRgb(40, 60, 90), 1);
    Font_DrawStringWide(4, 4, u"ABCDEFGH", -1, ColorCode_FromRgb(255, 255, 255), fonts.Plain, 0, 0);
    Font_DrawStringWide(150, 8, u"HGFEDCBA", -1, ColorCode_FromRgb(255, 200, 0), fonts.Plain, 0, 0);
    Font_DrawStringWide(4, 34, u"ABCDEFGH", -1, ColorCode_FromRgb(255, 255, 0), fonts.Edged,
                        ColorCode_FromRgb(200, 0, 0), 0);
    Font_DrawStringWide(10, 64, u"ABCDEF", -1, ColorCode_FromRgb(0, 255, 128), fonts.Plain, 0, 1);
    Font_DrawStringWide(64, 64, u"Tovix text 12", -1, ColorCode_FromRgb(255, 255, 255), fonts.Smooth, 0, 0);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 160);
    Font_DrawStringWide(64, 104, u"ABCDEFGH", -1, ColorCode_FromRgb(255, 255, 255), fonts.Plain, 0, 0);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    // A bright colour tints the text; line feeds start new lines.
    Graphics_SetBrightness(255, 128, 64);
    Font_DrawStringWide(4, 154, u"ABC\nDEFGH\nAB", -1, ColorCode_FromRgb(255, 255, 255), fonts.Plain, 0, 0);
    Graphics_SetBrightness(255, 255, 255);
    std::vector<uint32_t> pixels = FontHwWinReadBack();
    Font_DeleteHandle(fonts.Plain);
    Font_DeleteHandle(fonts.Edged);
    Font_DeleteHandle(fonts.Smooth);
    return pixels;
}

class FontHwWin : public ::testing::Test {
protected:
    // The back end's own table, whatever the test program offers.
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D9};
    void SetUp() override { backend.Table = Graphics_D3D9_MakeBackendTable(); }
    void TearDown() override {
        StopLibrary();
        D3D9Objects.NoEx = 0;
        GraphicsState.D3D11Forbidden = 0;
        GraphicsState.NoHardwareRequest = 0;
        MemImg_SetDefaultKind(0);
        // The scene's 320x240 mode would otherwise be the mode every later
        // suite in the process starts in when it sets none of its own.
        TestPlatform_ForgetScreenMode();
    }
    // kind: 0 software, 2 Direct3D 9 with the extended object.
    void StartLibrary(int kind) {
        ASSERT_EQ(Graphics_SetDeviceKind(kind), 0);
        ASSERT_EQ(Graphics_SetScreenMode(FONTHW_WIDTH, FONTHW_HEIGHT, 32, 60), 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }
    void StopLibrary() {
        System_Terminate();
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
    }
};

int FontHwWinLargest(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift : {0, 8, 16}) {
        const int d = std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
        if (d > largest) largest = d;
    }
    return largest;
}

TEST_F(FontHwWin, TextOnTheDeviceMatchesTheSoftwareRenderer) {
    StartLibrary(0);
    ASSERT_EQ(GraphicsState.HardwareInUse, 0);
    const std::vector<uint32_t> software = FontHwWinDrawScene(false);
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> device = FontHwWinDrawScene(true);
    Graphics_FlipScreen();
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    for (const FontHwWinRegion& r : FontHwWinRegions) {
        int differing = 0, worst = 0, lit = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const size_t i = size_t(y) * FONTHW_WIDTH + size_t(x);
                const int d = FontHwWinLargest(software[i], device[i]);
                differing += d > 2;
                worst = std::max(worst, d);
                lit += software[i] != 0x283C5A;
            }
        std::printf("text on Direct3D 9, %s: %d pixels drawn, %d differ by more than 2, largest %d\n", r.Name, lit,
                    differing, worst);
        EXPECT_GT(lit, 0) << r.Name;
        // Two-level glyphs match exactly (measured: 0, and 1 under the alpha
        // blend). Anti-aliased glyphs keep 64 coverage levels in the texture
        // where the software cache keeps 16: their edge pixels differ by up
        // to a sixteenth of the colour step (measured: 14 at most).
        const bool smooth = std::string(r.Name) == "smooth";
        EXPECT_LE(worst, smooth ? 16 : 2) << r.Name;
    }
}

}  // namespace
