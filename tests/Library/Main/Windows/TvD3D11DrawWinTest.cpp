// The Direct3D 11 draw path on the real device (under Wine: wined3d on
// llvmpipe): the device scene (DeviceSceneWin.h), curves and masked drawing,
// each read back and compared with the software renderer drawing the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"

using namespace Tovix;

namespace {

// Circles, ellipses and rings, outlined, filled and translucent, some
// across the screen's edges.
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
    return DeviceScene_ReadBack();
}

class D3D11DrawWin : public DeviceSceneTest {
protected:
    D3D11DrawWin() : DeviceSceneTest(GRAPHICS_API_D3D11) {}
};

TEST_F(D3D11DrawWin, TheSceneMatchesTheSoftwareRenderer) {
    constexpr unsigned parts = DEVICE_SCENE_SUBTRACT | DEVICE_SCENE_INVERTED | DEVICE_SCENE_TURNS;
    StartLibrary(0);
    ASSERT_EQ(GraphicsState.HardwareInUse, 0);
    const std::vector<uint32_t> software = DeviceScene_Draw(parts);
    StopLibrary();
    StartLibrary(3);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = DeviceScene_Draw(parts);
    EXPECT_EQ(Graphics_FlipScreen(), 0);
    DeviceScene_KeepFrame(software, "/d3d11-scene-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d11-scene-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    // The quarter-turned graph and the four-corner draw: the software
    // renderer places them one pixel further right (and the four-corner
    // draw's right edge one column wider) than the device's top-left rule;
    // inside them only their extent is compared. The four corners cross (the
    // bottom ones are given swapped), so they are no parallelogram: the
    // device bends the graph evenly as a mesh whose rows narrow toward the
    // crossing, where the software renderer folds it into two triangles; at
    // the top and bottom rows the mesh ends one more column short.
    const std::vector<DEVICE_SCENE_BOX> placed = {{200, 30, 260, 90}, {95, 145, 170, 199}};
    const int horizontalSlack[] = {1, 2};
    const DEVICE_SCENE_DIFFERENCE difference = DeviceScene_Compare(software, device, placed);
    std::printf("Direct3D 11 against software: %d pixels differ, largest difference %d, %d beyond what is explained\n",
                difference.Differing, difference.Largest, difference.Beyond);
    EXPECT_EQ(difference.Beyond, 0) << DeviceScene_Describe(difference, software, device);
    for (size_t i = 0; i < placed.size(); ++i) {
        const DEVICE_SCENE_BOX a = DeviceScene_Extent(software, placed[i]), b = DeviceScene_Extent(device, placed[i]);
        EXPECT_LE(std::abs(a.Left - b.Left), horizontalSlack[i]) << "box " << i;
        EXPECT_LE(std::abs(a.Right - b.Right), horizontalSlack[i]) << "box " << i;
        EXPECT_EQ(a.Top, b.Top) << "box " << i;
        EXPECT_EQ(a.Bottom, b.Bottom) << "box " << i;
    }
}

// Curves are walked on the processor into points and one-row runs, so the
// device lights the software renderer's pixels; only the translucent ones
// may differ by the device's blend rounding.
TEST_F(D3D11DrawWin, CurvesMatchTheSoftwareRenderer) {
    StartLibrary(0);
    const std::vector<uint32_t> software = D11DwDrawCurves();
    StopLibrary();
    StartLibrary(3);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = D11DwDrawCurves();
    DeviceScene_KeepFrame(software, "/d3d11-curves-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d11-curves-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    const long lit = std::count_if(software.begin(), software.end(), [](uint32_t pixel) { return pixel != 0; });
    const DEVICE_SCENE_DIFFERENCE difference = DeviceScene_CompareWithin(software, device, DEVICE_SCENE_ALLOWED);
    std::printf("Direct3D 11 curves against software: %d of %ld lit pixels differ, largest difference %d\n",
                difference.Differing, lit, difference.Largest);
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(difference.Beyond, 0) << DeviceScene_Describe(difference, software, device);
}

// The mask screen on the device keeps exactly the pixels the software
// renderer keeps.
TEST_F(D3D11DrawWin, MaskedDrawingMatchesTheSoftwareRenderer) {
    StartLibrary(0);
    const std::vector<uint32_t> software = DeviceScene_DrawMasked(true);
    StopLibrary();
    StartLibrary(3);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = DeviceScene_DrawMasked(true);
    DeviceScene_KeepFrame(software, "/d3d11-mask-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d11-mask-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    const DEVICE_SCENE_DIFFERENCE difference = DeviceScene_CompareWithin(software, device, DEVICE_SCENE_ALLOWED);
    std::printf("Direct3D 11 masked drawing against software: %d pixels differ, largest difference %d\n",
                difference.Differing, difference.Largest);
    EXPECT_EQ(difference.Beyond, 0) << DeviceScene_Describe(difference, software, device);
}

}  // namespace
