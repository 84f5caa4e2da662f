// Text on the Direct3D 9 device (wined3d under Wine): glyphs drawn from the
// fonts' cache textures, compared pixel by pixel with the software renderer
// drawing the same strings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DeviceSceneWin.h"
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

// Turned, vertical and scaled strings: each glyph goes to the device as a
// quadrangle of its own, where the software renderer turns or stretches the
// string rendered whole, about a centre it takes to whole pixels.
struct FontTurnedRegion {
    const char* Name;
    DEVICE_SCENE_BOX Box;
    bool WholePixelMove;  // the software's rounding moves it by whole pixels only
};
const FontTurnedRegion FontTurnedRegions[] = {
    {"turned by 0", {0, 0, 130, 40}, true},           {"quarter turn", {130, 0, 176, 110}, true},
    {"half turn", {200, 0, 310, 50}, true},           {"three quarters", {320, 0, 400, 110}, true},
    {"slanted", {0, 110, 140, 200}, false},           {"vertical, turned by 0", {150, 110, 260, 230}, false},
    {"edged, quarter turn", {260, 110, 400, 230}, true}, {"scaled twice", {0, 220, 260, 300}, true},
    {"smooth, half turn", {260, 230, 400, 300}, false},
};

std::vector<uint32_t> FontHwWinDrawTurned() {
    FontHwWinFonts fonts;
    FontHwWinMake(&fonts);
    EXPECT_NE(fonts.Plain, -1);
    const double quarter = 3.14159265358979 / 2.0;
    const unsigned white = ColorCode_FromRgb(255, 255, 255), red = ColorCode_FromRgb(200, 0, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    const struct {
        int x, y, font;
        double angle;
        int vertical;
    } turns[] = {
        {10, 10, fonts.Plain, 0.0, 0},          {160, 10, fonts.Plain, quarter, 0},
        {300, 40, fonts.Plain, 2 * quarter, 0}, {340, 100, fonts.Plain, 3 * quarter, 0},
        {20, 130, fonts.Plain, 0.4, 0},         {200, 120, fonts.Plain, 0.0, 1},
        {300, 130, fonts.Edged, quarter, 0},    {395, 290, fonts.Smooth, 2 * quarter, 0},
    };
    for (const auto& t : turns)
        Font_DrawStringRotatedCore(t.x, t.y, 1.0, 1.0, 0.0, 0.0, t.angle, white, t.font, red, t.vertical, u"ABCDEFGH",
                                   8);
    Font_DrawStringScaledCore(10.0f, 230.0f, 2.0, 2.0, u"ABCDEFGH", 8, white, fonts.Plain, 0, 0);
    std::vector<uint32_t> pixels = DeviceScene_ReadBack();
    Font_DeleteHandle(fonts.Plain);
    Font_DeleteHandle(fonts.Edged);
    Font_DeleteHandle(fonts.Smooth);
    return pixels;
}

// Pixels of a box that differ by more than 2 once the device's frame is moved
// by (dx, dy): the fewest over moves of at most one pixel each way.
int FontHwWinFewestAfterMove(const std::vector<uint32_t>& software, const std::vector<uint32_t>& device,
                             const DEVICE_SCENE_BOX& box) {
    int fewest = -1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int differing = 0;
            for (int y = box.Top; y < box.Bottom; ++y)
                for (int x = box.Left; x < box.Right; ++x) {
                    const int mx = x + dx, my = y + dy;
                    const bool inside = mx >= 0 && mx < DEVICE_SCENE_WIDTH && my >= 0 && my < DEVICE_SCENE_HEIGHT;
                    const uint32_t moved = inside ? device[size_t(my * DEVICE_SCENE_WIDTH + mx)] : 0;
                    differing += FontHwWinLargest(software[size_t(y * DEVICE_SCENE_WIDTH + x)], moved) > 2;
                }
            if (fewest < 0 || differing < fewest) fewest = differing;
        }
    return fewest;
}

class FontTurnedWin : public DeviceSceneTest {};

// Direct3D 9 puts a pixel's centre on the whole coordinate where Direct3D 11
// and the software renderer put it half a pixel in; its graph draws move every
// corner back by half a pixel, the glyphs' quadrangles included. With that,
// each Direct3D 9 device draws the text exactly as Direct3D 11 does, and
// upright text as the software renderer does. The turned and scaled forms
// differ from the software renderer by whole pixels only (measured: a move of
// one pixel in x, y or both leaves no pixel apart), on every device alike:
// the software turns the string about its centre taken to whole pixels.
TEST_F(FontTurnedWin, TurnedTextOnDirect3D9LandsWhereDirect3D11AndSoftwarePutIt) {
    StartLibrary(0);
    const std::vector<uint32_t> software = FontHwWinDrawTurned();
    StopLibrary();
    StartLibrary(3);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const std::vector<uint32_t> d3d11 = FontHwWinDrawTurned();
    StopLibrary();
    DeviceScene_KeepFrame(software, "text-software.bmp");
    DeviceScene_KeepFrame(d3d11, "text-d3d11.bmp");
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "device kind " << kind);
        StartLibrary(kind);
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
        const std::vector<uint32_t> device = FontHwWinDrawTurned();
        StopLibrary();
        ASSERT_EQ(device.size(), software.size());
        DeviceScene_KeepFrame(device, kind == 1 ? "text-d3d9.bmp" : "text-d3d9ex.bmp");
        const DEVICE_SCENE_DIFFERENCE same = DeviceScene_CompareWithin(d3d11, device, 0);
        EXPECT_EQ(same.Differing, 0) << "against Direct3D 11, " << DeviceScene_Describe(same, d3d11, device);
        for (const FontTurnedRegion& r : FontTurnedRegions) {
            const DEVICE_SCENE_DIFFERENCE d =
                DeviceScene_CompareWhere(software, device, 2, [&](int x, int y) { return r.Box.Holds(x, y); });
            const int moved = FontHwWinFewestAfterMove(software, device, r.Box);
            std::printf("text, device kind %d, %s: %d pixels differ by more than 2 from software, %d after a move\n",
                        kind, r.Name, d.Beyond, moved);
            if (r.WholePixelMove) {
                EXPECT_EQ(moved, 0) << r.Name;
            }
        }
        const DEVICE_SCENE_DIFFERENCE upright = DeviceScene_CompareWhere(
            software, device, 2, [](int x, int y) { return FontTurnedRegions[0].Box.Holds(x, y); });
        EXPECT_EQ(upright.Beyond, 0) << "turned by 0";
    }
}

}  // namespace
