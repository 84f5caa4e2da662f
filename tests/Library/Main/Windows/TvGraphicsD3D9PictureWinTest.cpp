// The picture scene's pieces on the real Direct3D 9 device (wined3d under
// Wine) against the software renderer: a Theora movie on a graph, and the
// screen copied into a plain graph and drawn back over the screen at half
// strength, as a fade does.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D9.h"
#include "TvMovie.h"
#include "TvMovieTheora.h"

using namespace Tovix;

namespace {

bool D3D9PicWinHaveClip() { return std::ifstream("theora-clips/odd.ogv", std::ios::binary).good(); }

// The movie's first frame drawn plainly (scaled, the two renderers' own
// sampling rules would differ at its edges); on a device with
// shaders its planes go to the Y/UV graphs and the YUV filter draws it.
std::vector<uint32_t> D3D9PicWinDrawMovie() {
    const int graph = Graphics_Image_LoadFileWide(u"theora-clips/odd.ogv", 1, 0, 0);
    EXPECT_GE(graph, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_At(20, 20, graph, 0);
    return DeviceScene_ReadBack();
}

class GraphicsD3D9PictureWin : public DeviceSceneTest {
protected:
    GraphicsD3D9PictureWin() : DeviceSceneTest(GRAPHICS_API_D3D9) {}
};

// A screen drawn, copied into a plain graph (no render target), the screen
// cleared to another colour and the graph drawn over it at half strength:
// a fade's first frame.
std::vector<uint32_t> D3D9PicWinDrawFade() {
    const int gradient = DeviceScene_MakeGraph(true);
    Graphics_SetBackgroundColor(40, 90, 30);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(30, 40, 200, 160, ColorCode_FromRgb(200, 60, 120), 1);
    Graphics_DrawImage_At(220, 100, gradient, 1);
    const int captured = Graphics_Image_CreateEmptyGraph(DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, 1);
    EXPECT_EQ(Graphics_CopyDrawScreenRectToGraph(0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, captured), 0);
    Graphics_SetBackgroundColor(10, 20, 160);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Graphics_DrawImage_At(0, 0, captured, 0);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_SetBackgroundColor(0, 0, 0);
    return DeviceScene_ReadBack();
}

TEST_F(GraphicsD3D9PictureWin, AFadeStartsFromTheScreenAsItStood) {
    StartLibrary(0);
    const std::vector<uint32_t> software = D3D9PicWinDrawFade();
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> device = D3D9PicWinDrawFade();
    Graphics_FlipScreen();
    DeviceScene_KeepFrame(software, "/d3d9-fade-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d9-fade-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(software, device, DEVICE_SCENE_ALLOWED);
    std::printf("Direct3D 9 fade against software: %d pixels differ, largest %d\n", d.Differing, d.Largest);
    EXPECT_EQ(d.Beyond, 0) << DeviceScene_Describe(d, software, device);
}

// The planes stretched from video levels to the filter's full range: the
// card's conversion then lands within a few steps of the processor's.
constexpr int D3D9PIC_MOVIE_ALLOWED = 3;

TEST_F(GraphicsD3D9PictureWin, AMovieGraphShowsTheFrameTheSoftwareRendererShows) {
    if (!D3D9PicWinHaveClip()) GTEST_SKIP() << "no Theora clips (tools/theora-fixtures.sh)";
    StartLibrary(0);
    const std::vector<uint32_t> software = D3D9PicWinDrawMovie();
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    ASSERT_GE(Graphics_GetShaderModelLevel(), THEORA_YUV_GRAPH_SHADER_LEVEL) << "the card converts colour";
    const std::vector<uint32_t> device = D3D9PicWinDrawMovie();
    Graphics_FlipScreen();
    DeviceScene_KeepFrame(software, "/d3d9-movie-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d9-movie-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(software, device, D3D9PIC_MOVIE_ALLOWED);
    std::printf("Direct3D 9 movie against software: %d pixels differ, largest %d\n", d.Differing, d.Largest);
    EXPECT_EQ(d.Beyond, 0) << DeviceScene_Describe(d, software, device);
}

}  // namespace

