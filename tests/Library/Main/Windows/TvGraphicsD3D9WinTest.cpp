// The Direct3D 9 back end on the real device (wined3d under Wine): start-up
// chosen by the device kind, uploads, draws and read-back: the device scene
// (DeviceSceneWin.h) compared with the software renderer drawing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "Support/TestLog.h"
#include "TvGraphicsD3D9.h"

using namespace Tovix;

namespace {

class GraphicsD3D9Win : public DeviceSceneTest {
protected:
    GraphicsD3D9Win() : DeviceSceneTest(GRAPHICS_API_D3D9) {}
};

TEST_F(GraphicsD3D9Win, BothDeviceKindsStartPresentAndEnd) {
    for (int kind : {1, 2}) {
        TestLog log("d3d9-win-start-" + std::to_string(kind));
        StartLibrary(kind);
        EXPECT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9) << kind;
        EXPECT_EQ(GraphicsState.HardwareInUse, 1) << kind;
        EXPECT_EQ(D3D9Objects.Direct3DEx != nullptr, kind == 2) << kind;
        EXPECT_EQ(Graphics_FlipScreen(), 0);
        EXPECT_EQ(Graphics_FlipScreen(), 0);
        StopLibrary();
        EXPECT_EQ(D3D9Objects.Device, nullptr);
        const std::string text = log.Text();
        EXPECT_NE(text.find("Direct3DDevice9 の解放 2"), std::string::npos) << text;
        D3D9Objects.NoEx = 0;
    }
}

TEST_F(GraphicsD3D9Win, TheSceneMatchesTheSoftwareRenderer) {
    StartLibrary(0);
    ASSERT_EQ(GraphicsState.HardwareInUse, 0);
    const std::vector<uint32_t> software = DeviceScene_Draw(false);
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> device = DeviceScene_Draw(false);
    Graphics_FlipScreen();
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    const DEVICE_SCENE_DIFFERENCE difference = DeviceScene_Compare(software, device, {});
    std::printf("Direct3D 9 against software: %d pixels differ, largest difference %d, %d beyond what is explained\n",
                difference.Differing, difference.Largest, difference.Beyond);
    EXPECT_EQ(difference.Beyond, 0) << DeviceScene_Describe(difference, software, device);
}

}  // namespace
