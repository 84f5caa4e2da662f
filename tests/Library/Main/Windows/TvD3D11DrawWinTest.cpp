// The Direct3D 11 draw path on the real device (under Wine: wined3d on
// llvmpipe): the device scene (DeviceSceneWin.h) drawn on the device and by
// the software renderer, and compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D11.h"

using namespace Tovix;

namespace {

// With TOVIX_D3D11_SCENE_DIR set, the frame goes there as a bitmap to look at.
void D11DwKeepFrame(const std::vector<uint32_t>& pixels, const char* name) {
    const char* directory = std::getenv("TOVIX_D3D11_SCENE_DIR");
    if (directory == nullptr || pixels.empty()) return;
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, &image) != 0) return;
    for (int y = 0; y < DEVICE_SCENE_HEIGHT; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < DEVICE_SCENE_WIDTH; ++x) row[x] = 0xFF000000u | pixels[size_t(y * DEVICE_SCENE_WIDTH + x)];
    }
    std::u16string path;
    for (const char* p = directory; *p != 0; ++p) path += char16_t(*p);
    for (const char* p = name; *p != 0; ++p) path += char16_t(*p);
    BaseImage_SaveBmp(path.c_str(), &image);
    BaseImage_Release(&image);
}

class D3D11DrawWin : public DeviceSceneTest {
protected:
    D3D11DrawWin() : DeviceSceneTest(GRAPHICS_API_D3D11) {}
};

TEST_F(D3D11DrawWin, TheSceneMatchesTheSoftwareRenderer) {
    StartLibrary(0);
    ASSERT_EQ(GraphicsState.HardwareInUse, 0);
    const std::vector<uint32_t> software = DeviceScene_Draw(true);
    StopLibrary();
    StartLibrary(3);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = DeviceScene_Draw(true);
    EXPECT_EQ(Graphics_FlipScreen(), 0);
    D11DwKeepFrame(software, "/d3d11-scene-software.bmp");
    D11DwKeepFrame(device, "/d3d11-scene-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    // The quarter-turned graph and the four-corner draw: the software
    // renderer places them one pixel further right (and the four-corner
    // draw's right edge one column wider) than the device's top-left rule;
    // inside them only their extent is compared.
    const std::vector<DEVICE_SCENE_BOX> placed = {{200, 30, 260, 90}, {95, 145, 170, 199}};
    const DEVICE_SCENE_DIFFERENCE difference = DeviceScene_Compare(software, device, placed);
    std::printf("Direct3D 11 against software: %d pixels differ, largest difference %d, %d beyond what is explained\n",
                difference.Differing, difference.Largest, difference.Beyond);
    EXPECT_EQ(difference.Beyond, 0) << DeviceScene_Describe(difference, software, device);
    for (const DEVICE_SCENE_BOX& box : placed) {
        const DEVICE_SCENE_BOX a = DeviceScene_Extent(software, box), b = DeviceScene_Extent(device, box);
        EXPECT_LE(std::abs(a.Left - b.Left), 1);
        EXPECT_LE(std::abs(a.Right - b.Right), 1);
        EXPECT_EQ(a.Top, b.Top);
        EXPECT_EQ(a.Bottom, b.Bottom);
    }
}

}  // namespace
