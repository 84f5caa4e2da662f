// Part draws on the real devices (under Wine: wined3d on llvmpipe) against
// the software renderer: the middle frame of a strip of three, drawn under
// every blend mode, upright, mirrored and across the screen's edge, must
// show that frame alone on Direct3D 11 and Direct3D 9 as in software. The
// message window's pause cursor is such a strip; the devices once drew all
// three frames stacked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"

using namespace Tovix;

namespace {

constexpr int PDW_FRAME = 16, PDW_FRAMES = 3, PDW_STEP = 40;
constexpr int PDW_BLEND_MODES[] = {MEMIMG_BLEND_NONE, MEMIMG_BLEND_ALPHA, MEMIMG_BLEND_ADD,
                                   MEMIMG_BLEND_SUB,  MEMIMG_BLEND_MUL,   MEMIMG_BLEND_INVSRC};

// Three frames of their own colours, each with a lighter column on its left
// so that a mirrored draw shows.
int PdwMakeStrip() {
    BASEIMAGE image{};
    if (BaseImage_CreateArgb8(PDW_FRAME, PDW_FRAME * PDW_FRAMES, &image) != 0) return -1;
    const uint32_t colours[PDW_FRAMES] = {0xFFC03020u, 0xFF30C040u, 0xFF3050D0u};
    for (int y = 0; y < image.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < PDW_FRAME; ++x) row[x] = colours[y / PDW_FRAME] | (x < 3 ? 0x00303030u : 0u);
    }
    const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    return graph;
}

// A grey ground (the blends need something under them), then the middle
// frame under each blend: a row upright, a row mirrored, and one across the
// screen's right edge.
std::vector<uint32_t> PdwDraw() {
    const int strip = PdwMakeStrip();
    EXPECT_GE(strip, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, ColorCode_FromRgb(100, 110, 120), 1);
    int x = 20;
    for (int mode : PDW_BLEND_MODES) {
        Graphics_SetBlendMode(mode, 200);
        Graphics_DrawImage_Part(x, 60, 0, PDW_FRAME, PDW_FRAME, PDW_FRAME, strip, 1, 0, 0);
        Graphics_DrawImage_Part(x, 140, 0, PDW_FRAME, PDW_FRAME, PDW_FRAME, strip, 1, 1, 0);
        x += PDW_STEP;
    }
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_Part(DEVICE_SCENE_WIDTH - 8, 220, 0, PDW_FRAME, PDW_FRAME, PDW_FRAME, strip, 1, 0, 0);
    return DeviceScene_ReadBack();
}

class GraphicsPartDrawWin : public DeviceSceneTest {};

TEST_F(GraphicsPartDrawWin, EachDeviceDrawsThePartAsSoftwareDoes) {
    StartLibrary(0);
    ASSERT_EQ(GraphicsState.HardwareInUse, 0);
    const std::vector<uint32_t> software = PdwDraw();
    StopLibrary();
    DeviceScene_KeepFrame(software, "/part-draw-software.bmp");
    ASSERT_FALSE(software.empty());
    const struct {
        int Kind, Api;
        const char* Name;
    } devices[] = {{3, GRAPHICS_API_D3D11, "d3d11"}, {1, GRAPHICS_API_D3D9, "d3d9"}};
    for (const auto& d : devices) {
        StartLibrary(d.Kind);
        ASSERT_EQ(GraphicsState.Api, d.Api) << d.Name;
        const std::vector<uint32_t> device = PdwDraw();
        StopLibrary();
        DeviceScene_KeepFrame(device, (std::string("/part-draw-") + d.Name + ".bmp").c_str());
        ASSERT_EQ(device.size(), software.size()) << d.Name;
        const DEVICE_SCENE_DIFFERENCE difference = DeviceScene_CompareWithin(software, device, DEVICE_SCENE_ALLOWED);
        std::printf("part draws on %s against software: %d pixels differ, largest difference %d\n", d.Name,
                    difference.Differing, difference.Largest);
        EXPECT_EQ(difference.Beyond, 0) << d.Name << ": " << DeviceScene_Describe(difference, software, device);
    }
}

}  // namespace
