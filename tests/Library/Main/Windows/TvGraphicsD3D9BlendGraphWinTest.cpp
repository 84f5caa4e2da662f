// Screen transitions through a blend graph on the real devices (wined3d
// under Wine): the same wipes drawn by Direct3D 9, by the software renderer
// and by Direct3D 11, and the ratio and alpha mixes by both devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceSceneWin.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvD3D9.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int BGW_RATIO = 0, BGW_ALPHA = 2;

// The old screen: bands of colour, opaque.
int BgwMakeOldScreen() {
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(160, 120, &image) != 0) return -1;
    for (int y = 0; y < 120; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < 160; ++x) row[x] = 0xFF000000u | uint32_t(200 - y) << 16 | uint32_t(x) << 8 | 90;
    }
    const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    return graph;
}

// The transition's rule: a diagonal ramp of grey, read as the blend value.
// An opaque rule is what a rule file gives; the other carries its grey in
// its alpha too.
int BgwMakeRule(bool greyInAlpha) {
    BASEIMAGE image{};
    if (BaseImage_CreateArgb8(160, 120, &image) != 0) return -1;
    for (int y = 0; y < 120; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < 160; ++x) {
            const uint32_t grey = uint32_t((x + y) * 255 / 278);
            row[x] = (greyInAlpha ? grey << 24 : 0xFF000000u) | grey * 0x010101u;
        }
    }
    GraphicsState.Screen.CreateBlendImage = 1;
    const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    GraphicsState.Screen.CreateBlendImage = 0;
    BaseImage_Release(&image);
    return graph;
}

// A transition frame per cell: the new screen (a flat colour), the old one
// wiped over it at a threshold and range; a hard edge; nothing at 255.
std::vector<uint32_t> BgwDrawWipesBy(bool greyInAlpha) {
    const int old = BgwMakeOldScreen(), rule = BgwMakeRule(greyInAlpha);
    EXPECT_GE(old, 0);
    EXPECT_GE(rule, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, ColorCode_FromRgb(30, 60, 120), 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 255);
    Graphics_DrawImage_WithBlendImage(10, 10, old, 0, rule, 128, 64);
    Graphics_DrawImage_WithBlendImage(220, 10, old, 0, rule, 60, 200);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_WithBlendImage(10, 160, old, 0, rule, 100, 0);
    Graphics_DrawImage_WithBlendImage(220, 160, old, 0, rule, 255, 64);
    return DeviceScene_ReadBack();
}

std::vector<uint32_t> BgwDrawWipes() { return BgwDrawWipesBy(false); }
std::vector<uint32_t> BgwDrawWipesByAlpha() { return BgwDrawWipesBy(true); }

// The two mixes only the devices draw: by a ratio, and by the rule's alpha;
// the opaque old screen, then a graph with alpha drawn opaque and drawn
// with its transparency (its alpha takes part only then).
std::vector<uint32_t> BgwDrawMixes() {
    const int old = BgwMakeOldScreen(), rule = BgwMakeRule(true), gradient = DeviceScene_MakeGraph(true);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, ColorCode_FromRgb(30, 60, 120), 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 255);
    Graphics_SelectBlendGraphWithParams(rule, BGW_RATIO, 96);
    Graphics_DrawImage_At(10, 10, old, 0);
    Graphics_DrawImage_At(220, 160, gradient, 0);
    Graphics_DrawImage_At(300, 160, gradient, 1);
    Graphics_SelectBlendGraphWithParams(rule, BGW_ALPHA);
    Graphics_DrawImage_At(220, 10, old, 0);
    Graphics_DrawImage_At(220, 220, gradient, 0);
    Graphics_DrawImage_At(300, 220, gradient, 1);
    Graphics_SelectBlendGraphWithParams(-1, BGW_RATIO, 0);
    Graphics_DrawImage_At(10, 160, old, 0);
    return DeviceScene_ReadBack();
}

// Each frame drawn on a device of its own start, one after the other.
class D3D9BlendGraphWin : public DeviceSceneTest {
protected:
    // kind: 0 software, 2 Direct3D 9 (extended), 3 Direct3D 11.
    template <typename DRAW>
    std::vector<uint32_t> DrawOn(int kind, int api, DRAW draw, const char* frame) {
        StartLibrary(kind);
        EXPECT_EQ(GraphicsState.Api, api);
        std::vector<uint32_t> pixels = draw();
        Graphics_FlipScreen();
        StopLibrary();
        DeviceScene_KeepFrame(pixels, frame);
        return pixels;
    }
};

void BgwReport(const char* what, const DEVICE_SCENE_DIFFERENCE& d) {
    std::printf("%s: largest difference %d, %d pixels beyond the tolerance, %s\n", what, d.Largest, d.Beyond,
                DeviceScene_Where(d).c_str());
}

// The rule as a rule file gives it (opaque grey) on each device against
// software, and the rule with its grey also in its alpha: both devices take
// a blend image's grey as the blend value, whatever its alpha.
TEST_F(D3D9BlendGraphWin, WipesDrawAsInSoftwareAndOnDirect3D11) {
    const std::vector<uint32_t> software = DrawOn(0, GRAPHICS_API_SOFTWARE, BgwDrawWipes, "wipe-software.bmp");
    const std::vector<uint32_t> d3d9 = DrawOn(2, GRAPHICS_API_D3D9, BgwDrawWipes, "wipe-d3d9.bmp");
    const std::vector<uint32_t> d3d9Alpha = DrawOn(2, GRAPHICS_API_D3D9, BgwDrawWipesByAlpha, "wipe-d3d9-alpha.bmp");
    const std::vector<uint32_t> d3d11 = DrawOn(3, GRAPHICS_API_D3D11, BgwDrawWipes, "wipe-d3d11.bmp");
    ASSERT_EQ(d3d9.size(), software.size());
    ASSERT_EQ(d3d11.size(), software.size());
    const DEVICE_SCENE_DIFFERENCE bySoftware = DeviceScene_CompareWithin(d3d9, software, 2);
    const DEVICE_SCENE_DIFFERENCE byAlpha = DeviceScene_CompareWithin(d3d9, d3d9Alpha, 0);
    const DEVICE_SCENE_DIFFERENCE byD3D11 = DeviceScene_CompareWithin(d3d9, d3d11, 2);
    BgwReport("Direct3D 9 against software", bySoftware);
    BgwReport("Direct3D 9, an opaque rule against one with its grey in alpha", byAlpha);
    BgwReport("Direct3D 9 against Direct3D 11", byD3D11);
    // The devices' soft edge is the stages' ramp of whole factor steps, the
    // software one its own table: inside the soft edges they part by up to
    // 67 (measured); hard edges and whole areas agree.
    EXPECT_LE(bySoftware.Largest, 80);
    EXPECT_EQ(byAlpha.Beyond, 0) << "the rule's grey is the blend value, whatever its alpha";
    EXPECT_EQ(byD3D11.Beyond, 0);
}

TEST_F(D3D9BlendGraphWin, RatioAndAlphaMixesDrawAsOnDirect3D11) {
    const std::vector<uint32_t> d3d9 = DrawOn(2, GRAPHICS_API_D3D9, BgwDrawMixes, "mix-d3d9.bmp");
    const std::vector<uint32_t> d3d11 = DrawOn(3, GRAPHICS_API_D3D11, BgwDrawMixes, "mix-d3d11.bmp");
    ASSERT_EQ(d3d9.size(), d3d11.size());
    // Both weigh alike (the textures' alphas only where the draw honours
    // transparency) and both devices round the same products: measured
    // equal to the last bit, so no tolerance.
    const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(d3d9, d3d11, 0);
    BgwReport("Direct3D 9 against Direct3D 11 (ratio and alpha)", d);
    EXPECT_EQ(d.Beyond, 0);
}

}  // namespace
