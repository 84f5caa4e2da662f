// Fonts on a graphics device: the glyph cache kept in a texture (cells,
// alpha levels, the edge layer, uploads, reuse and a lost texture) and the
// string drawing that draws cache rectangles through the graphics front end.
// A recording Direct3D 9 table stands in for the device, so what reaches a
// back end can be read; the pixels themselves are compared on a real device
// under Wine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FontImageWriter.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvHandle.h"
#include "TvSystem.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

struct FontHwCall {
    std::string Kind;  // "image" or "quad"
    float X[4], Y[4];
    int32_t Area[4];
    uint32_t Bright;
};
std::vector<FontHwCall> FontHwCalls;
std::vector<std::vector<int32_t>> FontHwUploads;
int FontHwDeviceReady = 1;

FontHwCall FontHwNewCall(const char* kind) {
    FontHwCall call{};
    call.Kind = kind;
    std::memcpy(call.Area, GraphicsState.Draw.DrawArea, sizeof call.Area);
    call.Bright = GraphicsState.Draw.Brightness & 0xFFFFFF;
    return call;
}

int FontHwRecordImage(int x, int y, float, float, GRAPH_HANDLE*, GRAPH_HANDLE*, int, int) {
    FontHwCall call = FontHwNewCall("image");
    call.X[0] = float(x);
    call.Y[0] = float(y);
    FontHwCalls.push_back(call);
    return 0;
}

int FontHwRecordQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, GRAPH_HANDLE*,
                     GRAPH_HANDLE*, int, int) {
    // Top-left, top-right, bottom-left, bottom-right in; kept clockwise.
    FontHwCall call = FontHwNewCall("quad");
    const float xs[4] = {x1, x2, x4, x3}, ys[4] = {y1, y2, y4, y3};
    std::memcpy(call.X, xs, sizeof xs);
    std::memcpy(call.Y, ys, sizeof ys);
    FontHwCalls.push_back(call);
    return 0;
}

int FontHwRecordUpload(const int32_t* source, int, int, int, const BASEIMAGE*, const BASEIMAGE*, int, int, int,
                       void*) {
    FontHwUploads.push_back({source[0], source[1], source[2], source[3]});
    return 0;
}

int FontHwReady() { return FontHwDeviceReady; }

FontImageGlyph FontHwGlyph(uint32_t code, int width, int height, int advance, int offsetX, int offsetY) {
    FontImageGlyph glyph;
    glyph.Code = code;
    glyph.Width = uint16_t(width);
    glyph.Height = uint16_t(height);
    glyph.Advance = int16_t(advance);
    glyph.OffsetX = int16_t(offsetX);
    glyph.OffsetY = int16_t(offsetY);
    glyph.Pixels.assign(size_t(width) * size_t(height), 1);
    return glyph;
}

// A, B and C as solid boxes, cell 16, top adjustment 2.
FontImage FontHwImage() {
    FontImage image;
    image.Name = u"HwLayout";
    image.Size = 12;
    image.Height = 12;
    image.TopAdjust = 2;
    image.CellSize = 12;
    image.Glyphs = {FontHwGlyph('A', 5, 8, 7, 1, 2), FontHwGlyph('B', 7, 8, 9, 1, 2), FontHwGlyph('C', 4, 8, 5, 0, 2)};
    return image;
}

class FontHwTest : public ::testing::Test {
protected:
    static constexpr int W = 160, H = 96;

    void SetUp() override {
        Font_SetPlatformFontsDisabled(1);
        GraphicsTest_StartSoftware(W, H, 32);
        // Only what is recorded here reaches the stand-in: every other entry
        // gives its fixed result (a platform's own table would call a device).
        d3d9.Table = GRAPHICS_BACKEND{};
        GRAPHICS_BACKEND* table = &d3d9.Table;
        table->IsDeviceReady = FontHwReady;
        table->DrawImage = FontHwRecordImage;
        table->DrawImageQuad = FontHwRecordQuad;
        table->BltImageToTexturePieces = FontHwRecordUpload;
        GraphicsState.Api = GRAPHICS_API_D3D9;
        GraphicsState.HardwareInUse = 1;
        GraphicsState.SubtractBlend = 1;
        keptMax[0] = GraphicsState.MaxTextureWidth;
        keptMax[1] = GraphicsState.MaxTextureHeight;
        GraphicsState.MaxTextureWidth = GraphicsState.MaxTextureHeight = 2048;
        FontHwDeviceReady = 1;
        FontHwCalls.clear();
        FontHwUploads.clear();
    }

    void TearDown() override {
        for (int font : fonts) Font_DeleteHandle(font);
        GraphicsState.MaxTextureWidth = keptMax[0];
        GraphicsState.MaxTextureHeight = keptMax[1];
        GraphicsState.Api = GRAPHICS_API_SOFTWARE;
        GraphicsState.HardwareInUse = 0;
        GraphicsTest_ShutDown();
        Font_SetPlatformFontsDisabled(0);
        Font_SetCreateOption(0);
    }

    int Make(const FontImage& image, int edge = 0) {
        bytes.push_back(FontImage_Build(image));
        FONT_CREATE_SETTINGS settings;
        FontCreateParams_InitFromDefaults(&settings);
        const int font = Font_CreateFromDataImage(&settings, bytes.back().data(), bytes.back().size(), edge, -1, 0);
        if (font != -1) fonts.push_back(font);
        return font;
    }

    static uint32_t CachePixel(const FONT_HANDLE* f, int x, int y) {
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(f->CacheImage.Pixels) + ptrdiff_t(y) * f->CacheImage.Pitch + x * 4,
                    4);
        return v;
    }

    GraphicsTest_BackendTable d3d9{GRAPHICS_API_D3D9};
    std::vector<std::string> bytes;
    std::vector<int> fonts;
    int keptMax[2] = {};
};

TEST_F(FontHwTest, TheCacheIsATextureOfWhiteCellsWithTheGlyphAsAlpha) {
    const int handle = Make(FontHwImage());
    ASSERT_NE(handle, -1);
    const FONT_HANDLE* f = Font_GetRecord(handle);
    ASSERT_EQ(f->TextureCache, 1);
    EXPECT_EQ(Font_UsesTextureCache(handle), 1);
    EXPECT_NE(f->CacheGraph, -1);
    EXPECT_EQ(f->EdgeGraph, -1);
    EXPECT_EQ(f->SoftCache, nullptr);
    int width = 0, height = 0, slots = 0;
    FontCache_ChooseTextureSize(f->Metrics.CellSize, 0, 2048, 0, W, H, &width, &height, &slots);
    EXPECT_EQ(f->CacheWidth, width);
    EXPECT_EQ(f->CacheHeight, height);
    EXPECT_EQ(f->SlotCount, slots);
    EXPECT_EQ(f->CellsPerColumn, height / f->Metrics.CellSize);
    // Creation sends the whole clear image once.
    ASSERT_EQ(FontHwUploads.size(), 1u);
    EXPECT_EQ(FontHwUploads[0], (std::vector<int32_t>{0, 0, width, height}));

    // One string: both glyphs rendered in one batch and sent in one rectangle
    // covering their cells (slots 0 and 1 lie in the first column).
    FontHwUploads.clear();
    ASSERT_EQ(Font_DrawStringWide(10, 20, u"ABA", -1, 0xFFFFFF, handle, 0, 0), 0);
    const int cell = f->Metrics.CellSize;
    ASSERT_EQ(FontHwUploads.size(), 1u);
    EXPECT_EQ(FontHwUploads[0], (std::vector<int32_t>{0, 0, cell, 2 * cell}));
    // A's box starts one pixel into cell 0: opaque white inside, clear white
    // in the margin and beyond the box.
    EXPECT_EQ(CachePixel(f, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(CachePixel(f, 5, 8), 0xFFFFFFFFu);
    EXPECT_EQ(CachePixel(f, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(CachePixel(f, 6, 1), 0x00FFFFFFu);
    EXPECT_EQ(CachePixel(f, 1, 9), 0x00FFFFFFu);
    // B in cell 1, below A.
    EXPECT_EQ(CachePixel(f, 7, cell + 8), 0xFFFFFFFFu);
    // Drawing again renders nothing new and sends nothing.
    FontHwUploads.clear();
    ASSERT_EQ(Font_DrawStringWide(10, 20, u"BA", -1, 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_TRUE(FontHwUploads.empty());
}

TEST_F(FontHwTest, PlainStringsDrawEachGlyphWhereTheSoftwarePathPutsIt) {
    const int handle = Make(FontHwImage());
    ASSERT_NE(handle, -1);
    Graphics_SetBrightness(255, 128, 255);
    ASSERT_EQ(Font_DrawStringWide(10, 20, u"A B", -1, 0x00FF00, handle, 0, 0), 0);
    // The space advances and draws nothing. Each glyph draws a graph of its
    // cell's rectangle at its box, where the software path puts it (A at
    // 10 + 1, 20 - 2/2 + 2); the draw area is left alone.
    ASSERT_EQ(FontHwCalls.size(), 2u);
    // B after A's advance and the space's (the font has no space: spacing only).
    const int bLeft = 10 + Font_GetStringWidthWide(u"A ", 0, -1, handle, 0) + 1;
    const int boxes[2][2] = {{11, 21}, {bLeft, 21}};
    for (int i = 0; i < 2; ++i) {
        const FontHwCall& call = FontHwCalls[size_t(i)];
        EXPECT_EQ(call.Kind, "image");
        EXPECT_EQ(call.X[0], float(boxes[i][0])) << i;
        EXPECT_EQ(call.Y[0], float(boxes[i][1])) << i;
        EXPECT_EQ(std::vector<int32_t>(call.Area, call.Area + 4), (std::vector<int32_t>{0, 0, W, H})) << i;
        // The text colour times the bright.
        EXPECT_EQ(call.Bright, 0x008000u) << i;
    }
    // The bright, the draw area and the blend graph are as they were.
    EXPECT_EQ(GraphicsState.Draw.Brightness & 0xFFFFFF, 0xFF80FFu);
    EXPECT_EQ(GraphicsState.Draw.DrawArea[2], W);
    Graphics_SetBrightness(255, 255, 255);
}

TEST_F(FontHwTest, ScaledVerticalAndRotatedGlyphsFillTheirQuadrangles) {
    const int handle = Make(FontHwImage());
    ASSERT_NE(handle, -1);
    // Scaled twice across and three times down from (10.5, 20): A's grown
    // box (x offset 1 - 1, y offset 2 - 1 - half 1) scaled, on whole pixels.
    ASSERT_EQ(Font_DrawStringScaledCore(10.5f, 20.0f, 2.0, 3.0, u"A", -1, 0xFFFFFF, handle, 0, 0), 0);
    ASSERT_EQ(FontHwCalls.size(), 1u);
    {
        const FontHwCall& q = FontHwCalls[0];
        EXPECT_EQ(q.Kind, "quad");
        const float left = float(int(10.5 + 0 * 2)), right = float(int(10.5 + 7 * 2));
        const float top = float(int(20.0 + 0 * 3)), bottom = float(int(20.0 + 10 * 3));
        EXPECT_EQ(std::vector<float>(q.X, q.X + 4), (std::vector<float>{left, right, right, left}));
        EXPECT_EQ(std::vector<float>(q.Y, q.Y + 4), (std::vector<float>{top, top, bottom, bottom}));
    }
    // Vertical C at (10, 20): turned a quarter clockwise, its grown box's
    // top-left corner at the right: x 10 + 12 - (2 - 1) - 1, y 20 + 0 - 1.
    FontHwCalls.clear();
    ASSERT_EQ(Font_DrawStringScaledN(10, 20, 1.0, 1.0, u"C", -1, 0xFFFFFF, handle, 0, 1), 0);
    ASSERT_EQ(FontHwCalls.size(), 1u);
    {
        const FontHwCall& q = FontHwCalls[0];
        const float x0 = 20, y0 = 19, x1 = x0 - 10, y1 = y0 + 6;
        EXPECT_EQ(std::vector<float>(q.X, q.X + 4), (std::vector<float>{x0, x0, x1, x1}));
        EXPECT_EQ(std::vector<float>(q.Y, q.Y + 4), (std::vector<float>{y0, y1, y1, y0}));
    }
    // Rotated a quarter turn about the string's point (2, 3), which lands on
    // (50, 40): a layout point (u, v) goes to (50 - (v - 3), 40 + (u - 2)).
    FontHwCalls.clear();
    const double quarter = std::acos(0.0);
    ASSERT_EQ(Font_DrawStringRotatedCore(50, 40, 1.0, 1.0, 2.0, 3.0, quarter, 0xFFFFFF, handle, 0, 0, u"A", -1), 0);
    ASSERT_EQ(FontHwCalls.size(), 1u);
    {
        const FontHwCall& q = FontHwCalls[0];
        // A's grown box in layout units: u 0..7, v 0..10.
        const double us[4] = {0, 7, 7, 0}, vs[4] = {0, 0, 10, 10};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(q.X[i], 50 - (vs[i] - 3), 1e-4) << i;
            EXPECT_NEAR(q.Y[i], 40 + (us[i] - 2), 1e-4) << i;
        }
    }
    // A zero scale draws nothing and fails nothing.
    FontHwCalls.clear();
    EXPECT_EQ(Font_DrawStringScaledCore(0, 0, 0.0, 1.0, u"A", -1, 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_TRUE(FontHwCalls.empty());
}

TEST_F(FontHwTest, EdgedFontsDrawTheEdgeLayerFirstInTheEdgeColour) {
    const int handle = Make(FontHwImage(), 1);
    ASSERT_NE(handle, -1);
    const FONT_HANDLE* f = Font_GetRecord(handle);
    ASSERT_EQ(f->TextureCache, 1);
    ASSERT_NE(f->EdgeGraph, -1);
    EXPECT_EQ(f->CacheImage.Width, 2 * f->CacheWidth);
    ASSERT_EQ(Font_DrawStringWide(10, 20, u"C", -1, 0xFF0000, handle, 0x0000FF, 0), 0);
    ASSERT_EQ(FontHwCalls.size(), 2u);
    EXPECT_EQ(FontHwCalls[0].Bright, 0x0000FFu);
    EXPECT_EQ(FontHwCalls[1].Bright, 0xFF0000u);
    EXPECT_EQ(std::vector<int32_t>(FontHwCalls[0].Area, FontHwCalls[0].Area + 4),
              std::vector<int32_t>(FontHwCalls[1].Area, FontHwCalls[1].Area + 4));
    // The edge (a plus around every body pixel) lies in the right half, empty
    // under the body: C's body starts at (1 + 1, 1 + 1) of cell 0.
    const int e = f->CacheWidth;
    EXPECT_EQ(CachePixel(f, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(CachePixel(f, e + 2, 2), 0x00FFFFFFu);
    EXPECT_EQ(CachePixel(f, e + 1, 2), 0xFFFFFFFFu);
    EXPECT_EQ(CachePixel(f, e + 2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(CachePixel(f, e + 1, 1), 0x00FFFFFFu);
    EXPECT_EQ(CachePixel(f, 1, 2), 0x00FFFFFFu);
    // Both halves of the cell go up.
    ASSERT_GE(FontHwUploads.size(), 3u);
    const std::vector<int32_t>& body = FontHwUploads[FontHwUploads.size() - 2];
    const std::vector<int32_t>& edge = FontHwUploads.back();
    EXPECT_EQ(edge, (std::vector<int32_t>{body[0] + e, body[1], body[2] + e, body[3]}));
}

TEST_F(FontHwTest, CellsAreReusedOldestFirstAndALostTextureIsMadeAgain) {
    Font_SetCreateOption(2);
    const int handle = Make(FontHwImage());
    ASSERT_NE(handle, -1);
    FONT_HANDLE* f = Font_GetRecord(handle);
    ASSERT_EQ(f->SlotCount, 2);
    // Two slots: C takes slot 0 from A in the same string.
    ASSERT_EQ(Font_DrawStringWide(0, 0, u"ABC", -1, 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(FontHwCalls.size(), 3u);
    EXPECT_FALSE(f->CodeTable[u'A'].Used);
    EXPECT_EQ(f->CodeTable[u'C'].Glyph, &f->Slots[0]);
    // A comes back in the next cell in turn, and is drawn from it.
    FontHwCalls.clear();
    ASSERT_EQ(Font_DrawStringWide(0, 0, u"A", -1, 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(f->CodeTable[u'A'].Glyph, &f->Slots[1]);
    EXPECT_FALSE(f->CodeTable[u'B'].Used);
    ASSERT_EQ(FontHwCalls.size(), 1u);
    // Drawn at its box's corner (0 + 1, 0 - 1 + 2).
    EXPECT_EQ(FontHwCalls[0].X[0], 1.0f);
    EXPECT_EQ(FontHwCalls[0].Y[0], 1.0f);
    // The graphics system releases the cache graph: the flag is raised and
    // the next draw makes the texture again, forgets every glyph and renders
    // what it needs.
    const int old = f->CacheGraph;
    Graphics_DeleteGraphHandle(old);
    EXPECT_EQ(f->TextureLost, 1);
    FontHwCalls.clear();
    FontHwUploads.clear();
    ASSERT_EQ(Font_DrawStringWide(0, 0, u"B", -1, 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(f->TextureLost, 0);
    EXPECT_NE(f->CacheGraph, -1);
    EXPECT_EQ(f->CodeTable[u'B'].Glyph, &f->Slots[0]);
    EXPECT_FALSE(f->CodeTable[u'A'].Used);
    EXPECT_EQ(FontHwUploads.size(), 2u);  // the clear image, then B's cell
    EXPECT_EQ(FontHwCalls.size(), 1u);
}

TEST_F(FontHwTest, ADeviceThatIsNotReadyFailsTheDraw) {
    const int handle = Make(FontHwImage());
    ASSERT_NE(handle, -1);
    FontHwDeviceReady = 0;
    EXPECT_EQ(Font_DrawStringWide(0, 0, u"A", -1, 0xFFFFFF, handle, 0, 0), -1);
    EXPECT_TRUE(FontHwCalls.empty());
    // Measuring needs the glyphs in the texture too.
    EXPECT_EQ(Font_GetStringWidthWide(u"AB", 0, -1, handle, 0), -1);
    FontHwDeviceReady = 1;
    EXPECT_EQ(Font_GetStringWidthWide(u"AB", 0, -1, handle, 0), 7 + 9);
}

TEST_F(FontHwTest, SoftwareDrawingKeepsTheSoftwareCache) {
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
    GraphicsState.HardwareInUse = 0;
    // A game that asked for a device but got software start-up (the device
    // failed) makes its fonts while the library is still starting, when the
    // request is all the library's own query can report.
    const int keptRequest = GraphicsState.NoHardwareRequest;
    for (int request : {1, 0}) {
        GraphicsState.NoHardwareRequest = request;
        const int handle = Make(FontHwImage());
        ASSERT_NE(handle, -1);
        EXPECT_EQ(Font_UsesTextureCache(handle), 0) << request;
        EXPECT_NE(Font_GetRecord(handle)->SoftCache, nullptr);
        EXPECT_EQ(Font_DrawStringWide(0, 0, u"A", -1, 0xFFFFFF, handle, 0, 0), 0);
        EXPECT_TRUE(FontHwCalls.empty());
    }
    GraphicsState.NoHardwareRequest = keptRequest;
}

}  // namespace
