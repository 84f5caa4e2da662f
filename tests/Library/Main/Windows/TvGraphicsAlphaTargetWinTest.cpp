// A see-through picture copied (blend mode 0) into a drawable graph with
// alpha on each real device, and that graph shown over the screen, against
// the software renderer showing the picture itself: the copy must keep the
// picture's colour and alpha as they are. Blended into the graph instead,
// the colour came out darkened by its alpha and the alpha squared (a dark
// halo wherever the picture is partly see-through).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"

using namespace Tovix;

namespace {

constexpr int ALPHA_TARGET_X = 120, ALPHA_TARGET_Y = 90;

void AlphaTargetWinBackground() {
    Graphics_SetBackgroundColor(40, 90, 30);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(100, 60, 260, 200, ColorCode_FromRgb(200, 60, 120), 1);
}

// The software frame: the picture drawn straight over the background.
std::vector<uint32_t> AlphaTargetWinDrawPicture() {
    const int picture = DeviceScene_MakeGraph(true);
    EXPECT_GE(picture, 0);
    AlphaTargetWinBackground();
    Graphics_DrawImage_At(ALPHA_TARGET_X, ALPHA_TARGET_Y, picture, 1);
    Graphics_SetBackgroundColor(0, 0, 0);
    return DeviceScene_ReadBack();
}

// The device frame: the picture copied into a graph with alpha first, the
// graph drawn where the picture would be.
std::vector<uint32_t> AlphaTargetWinDrawCopy() {
    const int picture = DeviceScene_MakeGraph(true);
    int width = 0, height = 0;
    EXPECT_EQ(Graphics_QueryGraphSize(picture, &width, &height), 0);
    const int copy = Graphics_Image_CreateDrawableScreen(width, height, 1);
    EXPECT_GE(copy, 0);
    EXPECT_EQ(Graphics_SelectDrawScreen(copy), 0);
    EXPECT_EQ(GraphicsState.Draw.AlphaTextureTarget, 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_At(0, 0, picture, 1);
    EXPECT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(GraphicsState.Draw.AlphaTextureTarget, 0);
    AlphaTargetWinBackground();
    Graphics_DrawImage_At(ALPHA_TARGET_X, ALPHA_TARGET_Y, copy, 1);
    Graphics_SetBackgroundColor(0, 0, 0);
    return DeviceScene_ReadBack();
}

struct ALPHA_TARGET_WIN_CASE {
    const char* Name;
    int DeviceKind;  // as Graphics_SetDeviceKind takes it
    int Api;
};

class GraphicsAlphaTargetWin : public DeviceSceneTest, public ::testing::WithParamInterface<ALPHA_TARGET_WIN_CASE> {
protected:
    GraphicsAlphaTargetWin() : DeviceSceneTest(GetParam().Api) {}
};

TEST_P(GraphicsAlphaTargetWin, APictureCopiedIntoAnAlphaGraphShowsAsThePictureItself) {
    const ALPHA_TARGET_WIN_CASE& c = GetParam();
    StartLibrary(0);
    const std::vector<uint32_t> software = AlphaTargetWinDrawPicture();
    StopLibrary();
    StartLibrary(c.DeviceKind);
    ASSERT_EQ(GraphicsState.Api, c.Api);
    const std::vector<uint32_t> device = AlphaTargetWinDrawCopy();
    Graphics_FlipScreen();
    DeviceScene_KeepFrame(software, "/alpha-target-software.bmp");
    DeviceScene_KeepFrame(device, (std::string("/alpha-target-") + c.Name + ".bmp").c_str());
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    // One blend of a copied texel against the software renderer's blend:
    // both round, so a step or two apart.
    const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(software, device, DEVICE_SCENE_ALLOWED);
    std::printf("%s: picture through an alpha graph against software: %d pixels differ, largest %d\n", c.Name,
                d.Differing, d.Largest);
    EXPECT_EQ(d.Beyond, 0) << DeviceScene_Describe(d, software, device);
}

INSTANTIATE_TEST_SUITE_P(Devices, GraphicsAlphaTargetWin,
                         ::testing::Values(ALPHA_TARGET_WIN_CASE{"D3D11", 3, GRAPHICS_API_D3D11},
                                           ALPHA_TARGET_WIN_CASE{"D3D9", 2, GRAPHICS_API_D3D9}),
                         [](const ::testing::TestParamInfo<ALPHA_TARGET_WIN_CASE>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
