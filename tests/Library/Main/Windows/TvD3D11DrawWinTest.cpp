// The Direct3D 11 draw path on the real device (under Wine: wined3d on
// llvmpipe): a scene of plain, stretched, blended and brightened graphs and
// filled rectangles, read back and compared with the software renderer
// drawing the same scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D11Pipeline.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int D11DW_WIDTH = 400;
constexpr int D11DW_HEIGHT = 300;

std::vector<uint32_t> D11DwReadBack() {
    const int32_t rect[4] = {0, 0, D11DW_WIDTH, D11DW_HEIGHT};
    BASEIMAGE image{};
    if (Graphics_LockScreenImage(rect, &image, GRAPHICS_SCREEN_BACK, 0, 0, 1, 0) != 0) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < D11DW_HEIGHT; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch;
        for (int x = 0; x < D11DW_WIDTH; ++x) {
            uint32_t value = 0;
            std::memcpy(&value, row + x * image.Format.BytesPerPixel, size_t(image.Format.BytesPerPixel));
            int r = 0, g = 0, b = 0, a = 0;
            ColorCode_ToRgba(&image.Format, value, &r, &g, &b, &a);
            pixels.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
    }
    Graphics_UnlockScreenImage();
    return pixels;
}

// An alpha gradient, or opaque colours with a block of the transparent colour.
int D11DwMakeGraph(bool alpha) {
    BASEIMAGE image{};
    const int width = alpha ? 64 : 40, height = alpha ? 48 : 30;
    if ((alpha ? BaseImage_CreateArgb8(width, height, &image) : BaseImage_CreateXrgb8(width, height, &image)) != 0)
        return -1;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t a = alpha ? uint32_t((x + y) * 2 + 20) : 255;
            uint32_t rgb = uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 128;
            if (!alpha && x >= 10 && x < 20 && y >= 5 && y < 15) rgb = GraphicsState.Screen.TransparentColor & 0xFFFFFF;
            row[x] = a << 24 | rgb;
        }
    }
    const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    return graph;
}

// Each blend the 2D path draws with, stretched and brightened.
std::vector<uint32_t> D11DwDrawScene() {
    const int gradient = D11DwMakeGraph(true);
    const int keyed = D11DwMakeGraph(false);
    EXPECT_GE(gradient, 0);
    EXPECT_GE(keyed, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_At(10, 10, gradient, 1);
    Graphics_DrawImage_At(300, 10, keyed, 1);
    Graphics_DrawImage_At(300, 60, keyed, 0);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Graphics_DrawImage_At(100, 10, gradient, 1);
    Graphics_DrawShape_Rect(5, 200, 100, 230, ColorCode_FromRgb(40, 80, 160), 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_ADD, 200);
    Graphics_DrawImage_At(10, 100, gradient, 1);
    Graphics_DrawImage_At(20, 110, keyed, 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_SUB, 255);
    Graphics_DrawShape_Rect(200, 200, 260, 240, ColorCode_FromRgb(60, 30, 10), 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_Stretch(200, 100, 280, 160, keyed, 1);
    Graphics_SetBrightness(200, 100, 50);
    Graphics_DrawImage_At(300, 200, keyed, 1);
    Graphics_DrawShape_Rect(150, 250, 190, 290, ColorCode_FromRgb(255, 255, 255), 1);
    // Inverted, then tinted: the graph's complement in the tint's hue.
    Graphics_SetBlendMode(MEMIMG_BLEND_INVSRC, 255);
    Graphics_DrawImage_At(300, 110, keyed, 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_SetBrightness(255, 255, 255);
    // Turned by whole quarter turns, mirrored, and onto four corners.
    Graphics_DrawImage_Rotate(150.0f, 60.0f, 1.0, 0.0, keyed, 1, 1, 0);
    Graphics_DrawImage_Rotate(230.0f, 60.0f, 1.0, 3.14159265358979 / 2, keyed, 1, 0, 0);
    Graphics_DrawImage_Quad(100, 150, 164, 150, 100, 198, 164, 198, gradient, 1);
    // Partly outside the screen: the viewport clips.
    Graphics_DrawImage_At(380, 280, gradient, 1);
    return D11DwReadBack();
}

// Circles, ellipses and rings, outlined, filled and translucent, some
// across the screen's edges; then graphs mixed with a blend graph.
std::vector<uint32_t> D11DwDrawCurves() {
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    const uint32_t white = ColorCode_FromRgb(255, 255, 255), teal = ColorCode_FromRgb(40, 200, 160);
    Graphics_DrawShape_Circle(40, 40, 0, white, 0, 1);
    Graphics_DrawShape_Circle(60, 40, 1, white, 0, 1);
    Graphics_DrawShape_Circle(100, 50, 30, white, 0, 1);
    Graphics_DrawShape_Circle(170, 50, 30, teal, 1, 1);
    Graphics_DrawShape_Circle(250, 50, 28, white, 0, 6);
    Graphics_DrawShape_Circle(390, 20, 35, teal, 1, 1);
    Graphics_DrawShape_Oval(60, 130, 45, 20, white, 0, 1);
    Graphics_DrawShape_Oval(160, 130, 15, 40, white, 0, 1);
    Graphics_DrawShape_Oval(240, 130, 45, 20, teal, 1, 1);
    Graphics_DrawShape_Oval(330, 130, 12, 38, teal, 1, 1);
    Graphics_DrawShape_Oval(60, 210, 50, 25, white, 0, 5);
    Graphics_DrawShape_Oval(10, 290, 40, 30, white, 0, 3);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Graphics_DrawShape_Circle(150, 220, 40, teal, 1, 1);
    Graphics_DrawShape_Circle(180, 220, 40, white, 0, 4);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    return D11DwReadBack();
}

// A chequered mask of 16-pixel squares over a rectangle, a graph and a
// disc: each must show only on the open squares.
std::vector<uint32_t> D11DwDrawMasked() {
    const int gradient = D11DwMakeGraph(true);
    Graphics_ClearDrawScreenWhole();
    EXPECT_EQ(Mask_CreateScreen(), 0);
    EXPECT_EQ(Mask_FillScreen(0), 0);
    MASK_STATE& mask = GraphicsState.Mask;
    for (int y = 0; y < D11DW_HEIGHT; ++y)
        for (int x = 0; x < D11DW_WIDTH; ++x) mask.Buffer[y * mask.Pitch + x] = (x / 16 + y / 16) % 2 ? 0xFF : 0;
    const int32_t whole[4] = {0, 0, D11DW_WIDTH, D11DW_HEIGHT};
    if (GraphicsState.HardwareInUse) Mask_Hw_UpdateMaskTexture(whole);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(20, 20, 380, 140, ColorCode_FromRgb(40, 200, 160), 1);
    Graphics_DrawImage_At(50, 160, gradient, 1);
    Graphics_DrawShape_Circle(300, 220, 50, ColorCode_FromRgb(255, 255, 255), 1, 1);
    std::vector<uint32_t> pixels = D11DwReadBack();
    EXPECT_EQ(Mask_DeleteScreen(), 0);
    return pixels;
}

struct D11DW_BOX {
    int Left, Top, Right, Bottom;
};

bool D11DwInside(const D11DW_BOX& box, int x, int y) {
    return x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
}

// The smallest box around what is not black inside a box.
D11DW_BOX D11DwExtent(const std::vector<uint32_t>& pixels, const D11DW_BOX& box) {
    D11DW_BOX extent = {box.Right, box.Bottom, box.Left, box.Top};
    for (int y = box.Top; y < box.Bottom; ++y) {
        for (int x = box.Left; x < box.Right; ++x) {
            if (pixels[size_t(y * D11DW_WIDTH + x)] == 0) continue;
            extent = {std::min(extent.Left, x), std::min(extent.Top, y), std::max(extent.Right, x + 1),
                      std::max(extent.Bottom, y + 1)};
        }
    }
    return extent;
}

class D3D11DrawWin : public ::testing::Test {
protected:
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};
    void SetUp() override { backend.Table = Graphics_D3D11_MakeBackendTable(); }
    void TearDown() override { StopLibrary(); MemImg_SetDefaultKind(0); }
    void StartLibrary(bool hardware) {
        ASSERT_EQ(Graphics_SetDeviceKind(hardware ? 3 : 0), 0);
        ASSERT_EQ(Graphics_SetHardwareRenderingFlag(hardware ? 1 : 0), 0);
        ASSERT_EQ(Graphics_AllowDirect3D11(1), 0);
        ASSERT_EQ(Graphics_SetScreenMode(D11DW_WIDTH, D11DW_HEIGHT, 32, 60), 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }
    void StopLibrary() {
        System_Terminate();
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
        GraphicsState.NoHardwareRequest = 0;
    }
};

TEST_F(D3D11DrawWin, TheSceneMatchesTheSoftwareRenderer) {
    StartLibrary(false);
    ASSERT_EQ(GraphicsState.HardwareInUse, 0);
    const std::vector<uint32_t> software = D11DwDrawScene();
    StopLibrary();
    StartLibrary(true);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = D11DwDrawScene();
    EXPECT_EQ(Graphics_FlipScreen(), 0);
    DeviceScene_KeepFrame(software, "/d3d11-scene-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d11-scene-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    // An alpha-channel graph drawn with a blend parameter below 255: the
    // device rounds the product of the two alphas to 8 bits before it weights
    // the colour, the software renderer keeps it whole (up to 4 apart there).
    const struct {
        int Left, Top, Right, Bottom;
    } twoAlphas[] = {{100, 10, 164, 58}, {10, 100, 74, 148}};
    // The quarter-turned graph and the four-corner draw: the software
    // renderer places them one pixel further right (and the four-corner
    // draw's right edge one column wider) than the device's top-left rule;
    // inside them only their extent is compared.
    const D11DW_BOX placed[] = {{200, 30, 260, 90}, {95, 145, 170, 199}};
    int differing = 0, worst = 0, firstAt = -1, counted = 0;
    for (size_t i = 0; i < software.size(); ++i) {
        int largest = 0;
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int((software[i] >> shift) & 255) - int((device[i] >> shift) & 255));
            if (d > largest) largest = d;
        }
        const int x = int(i % D11DW_WIDTH), y = int(i / D11DW_WIDTH);
        bool inTwoAlphas = false, inPlaced = false;
        for (const auto& r : twoAlphas) inTwoAlphas |= x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        for (const auto& r : placed) inPlaced |= D11DwInside(r, x, y);
        counted += largest > 0 ? 1 : 0;
        if (inPlaced) continue;
        if (largest > (inTwoAlphas ? 4 : 2)) {
            if (firstAt < 0) firstAt = int(i);
            ++differing;
        }
        if (largest > worst) worst = largest;
    }
    std::printf("Direct3D 11 against software: %d pixels differ, largest difference %d, %d beyond what is explained\n",
                counted, worst, differing);
    EXPECT_EQ(differing, 0) << "first at (" << firstAt % D11DW_WIDTH << ", " << firstAt / D11DW_WIDTH
                            << "): software " << std::hex << software[size_t(firstAt < 0 ? 0 : firstAt)]
                            << " device " << device[size_t(firstAt < 0 ? 0 : firstAt)];
    for (const D11DW_BOX& box : placed) {
        const D11DW_BOX a = D11DwExtent(software, box), b = D11DwExtent(device, box);
        EXPECT_LE(std::abs(a.Left - b.Left), 1);
        EXPECT_LE(std::abs(a.Right - b.Right), 1);
        EXPECT_EQ(a.Top, b.Top);
        EXPECT_EQ(a.Bottom, b.Bottom);
    }
}

// Curves are walked on the processor into points and one-row runs, so the
// device lights the software renderer's pixels; only the translucent ones
// may differ by the device's blend rounding.
TEST_F(D3D11DrawWin, CurvesMatchTheSoftwareRenderer) {
    StartLibrary(false);
    const std::vector<uint32_t> software = D11DwDrawCurves();
    StopLibrary();
    StartLibrary(true);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = D11DwDrawCurves();
    DeviceScene_KeepFrame(software, "/d3d11-curves-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d11-curves-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    int differing = 0, worst = 0, firstAt = -1, lit = 0;
    for (size_t i = 0; i < software.size(); ++i) {
        int largest = 0;
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int((software[i] >> shift) & 255) - int((device[i] >> shift) & 255));
            largest = std::max(largest, d);
        }
        lit += software[i] != 0 ? 1 : 0;
        differing += largest > 0 ? 1 : 0;
        worst = std::max(worst, largest);
        if (largest > 2 && firstAt < 0) firstAt = int(i);
    }
    std::printf("Direct3D 11 curves against software: %d of %d lit pixels differ, largest difference %d\n",
                differing, lit, worst);
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(firstAt, -1) << "first at (" << firstAt % D11DW_WIDTH << ", " << firstAt / D11DW_WIDTH
                           << "): software " << std::hex << software[size_t(firstAt < 0 ? 0 : firstAt)]
                           << " device " << device[size_t(firstAt < 0 ? 0 : firstAt)];
}

// The mask screen on the device keeps exactly the pixels the software
// renderer keeps.
TEST_F(D3D11DrawWin, MaskedDrawingMatchesTheSoftwareRenderer) {
    StartLibrary(false);
    const std::vector<uint32_t> software = D11DwDrawMasked();
    StopLibrary();
    StartLibrary(true);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = D11DwDrawMasked();
    DeviceScene_KeepFrame(software, "/d3d11-mask-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d11-mask-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    int differing = 0, worst = 0, firstAt = -1;
    for (size_t i = 0; i < software.size(); ++i) {
        int largest = 0;
        for (int shift : {0, 8, 16}) {
            largest = std::max(largest, std::abs(int((software[i] >> shift) & 255) - int((device[i] >> shift) & 255)));
        }
        differing += largest > 0 ? 1 : 0;
        worst = std::max(worst, largest);
        if (largest > 2 && firstAt < 0) firstAt = int(i);
    }
    std::printf("Direct3D 11 masked drawing against software: %d pixels differ, largest difference %d\n", differing,
                worst);
    EXPECT_EQ(firstAt, -1) << "first at (" << firstAt % D11DW_WIDTH << ", " << firstAt / D11DW_WIDTH << ")";
}

}  // namespace
