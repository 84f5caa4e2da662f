// A multisampled drawable graph on the real Direct3D 9 device (wined3d under
// Wine): what is drawn into it, and what a filter pass writes into it, sits
// first in the graph's own multisampled surface; drawing the graph shows it
// only once it went into the texture that draws read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D9.h"
#include "TvGraphFilter.h"

using namespace Tovix;

namespace {

class GraphicsD3D9MultiSampleWin : public DeviceSceneTest {
protected:
    GraphicsD3D9MultiSampleWin() : DeviceSceneTest(GRAPHICS_API_D3D9) {}
};

int SolidGraph(uint32_t rgb) {
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(64, 64, &image) != 0) return -1;
    for (int i = 0; i < 64 * 64; ++i) static_cast<uint32_t*>(image.Pixels)[i] = 0xFF000000u | rgb;
    const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    return graph;
}

uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y * DEVICE_SCENE_WIDTH + x)]; }

// A 64 x 64 drawable graph of 4 samples with its own multisampled surface,
// the background black and blending off; -1 when the device made none.
int MultisampledGraph() {
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 0);
    params.MultiSampleCount = 4;
    const int graph = Graphics_Image_CreateBlankGraph(&params, 64, 64, 1, 0, 0, 0, nullptr);
    if (graph < 0 || Graphics_Image_HasTextureOption(graph) != 1 ||
        Graphics_D3D9_PieceObjects(&Graphics_GetGraphEntry(graph, nullptr)->Shared->Pieces[0])->MultiSample == nullptr)
        return -1;
    Graphics_SetBackgroundColor(0, 0, 0);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    return graph;
}

// The graph was made single-sampled. Made multisampled, a clear of it
// emptied the texture while the draws went to its own surface, and a pass
// into it left the texture as it was.
TEST_F(GraphicsD3D9MultiSampleWin, WhatIsDrawnAndFilteredIntoTheGraphShowsWhenItIsDrawn) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const int graph = MultisampledGraph();
    ASSERT_GE(graph, 0) << "the device takes 4 samples";
    ASSERT_EQ(Graphics_SelectDrawScreen(graph), 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_DrawShape_Rect(8, 8, 40, 40, ColorCode_FromRgb(255, 0, 0), 1);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_DrawImage_At(0, 0, graph, 0);
    std::vector<uint32_t> frame = DeviceScene_ReadBack();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(At(frame, 20, 20), 0xFF0000u) << "drawn into it";
    EXPECT_EQ(At(frame, 50, 50), 0x000000u);
    const int source = SolidGraph(0x204060);
    ASSERT_GE(source, 0);
    ASSERT_EQ(Filter_ApplyBlt(source, graph, FILTER_INVERT), 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_DrawImage_At(100, 0, graph, 0);
    frame = DeviceScene_ReadBack();
    DeviceScene_KeepFrame(frame, "/d3d9-multisample.bmp");
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(At(frame, 120, 20), 0xDFBF9Fu) << "filtered into it";
    Graphics_DeleteGraphHandle(source);
    Graphics_DeleteGraphHandle(graph);
}

// What a copy from the screen and an upload put into the graph are read back
// from it, and kept when more is drawn into it.
TEST_F(GraphicsD3D9MultiSampleWin, WhatIsCopiedAndUploadedIntoTheGraphIsReadAndKept) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const int graph = MultisampledGraph();
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(graph), 0);
    Graphics_ClearDrawScreenWhole();
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_DrawShape_Rect(0, 0, 64, 64, ColorCode_FromRgb(0, 0, 255), 1);
    BASEIMAGE green{};
    ASSERT_EQ(BaseImage_CreateXrgb8(16, 16, &green), 0);
    for (int i = 0; i < 16 * 16; ++i) static_cast<uint32_t*>(green.Pixels)[i] = 0xFF00FF00u;
    ASSERT_EQ(Graphics_Image_BlitBitmapOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &green, nullptr, 0, 0, graph),
              0);
    BaseImage_Release(&green);
    ASSERT_EQ(Graphics_CopyScreenRectToGraphCore(GRAPHICS_SCREEN_BACK, 0, 0, 0, 0, 16, 16, 16, 0, graph), 0);

    const int32_t rect[4] = {0, 0, 64, 64};
    BASEIMAGE locked{};
    ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, graph, 0, 0, 1, 0), 0);
    const auto pixel = [&](int x, int y) {
        return ColorCode_ReadOpaqueRgb(&locked.Format, static_cast<const uint8_t*>(locked.Pixels) + y * locked.Pitch +
                                                           x * locked.Format.BytesPerPixel) & 0xFFFFFFu;
    };
    EXPECT_EQ(pixel(4, 4), 0x00FF00u) << "uploaded";
    EXPECT_EQ(pixel(20, 4), 0x0000FFu) << "copied from the screen";
    Graphics_UnlockScreenImage();

    ASSERT_EQ(Graphics_SelectDrawScreen(graph), 0);
    Graphics_DrawShape_Rect(40, 40, 48, 48, ColorCode_FromRgb(255, 0, 0), 1);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_DrawImage_At(0, 0, graph, 0);
    const std::vector<uint32_t> frame = DeviceScene_ReadBack();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(At(frame, 4, 4), 0x00FF00u) << "the upload kept";
    EXPECT_EQ(At(frame, 20, 4), 0x0000FFu) << "the copy kept";
    EXPECT_EQ(At(frame, 44, 44), 0xFF0000u) << "drawn into it after";
    Graphics_DeleteGraphHandle(graph);
}

}  // namespace
