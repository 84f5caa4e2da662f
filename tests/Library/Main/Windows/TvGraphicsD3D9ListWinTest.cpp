// The front end's quad and vertex lists on the real Direct3D 9 device
// (wined3d under Wine): their coordinates are the library's, so a graph
// laid on whole pixels under bilinear sampling shows each texel as it is,
// as the plain draw (held to software) does. Half a pixel off, every pixel
// would be a blend of two texels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "DeviceSceneWin.h"
#include "TvGraphics.h"

using namespace Tovix;

namespace {

constexpr int SIDE = 16;

bool CheckerWhite(int x, int y) { return (x + y) % 2 == 0; }

// Texels alternating black and white: any blur shows as grey.
int MakeCheckerGraph() {
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(SIDE, SIDE, &image) != 0) return -1;
    for (int y = 0; y < SIDE; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < SIDE; ++x) row[x] = CheckerWhite(x, y) ? 0xFFFFFFFFu : 0xFF000000u;
    }
    const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    return graph;
}

// Pixels of the SIDE x SIDE square at (left, top) that are not their texel.
int OffTexels(const std::vector<uint32_t>& pixels, int left, int top) {
    int off = 0;
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const uint32_t want = CheckerWhite(x, y) ? 0xFFFFFFu : 0u;
            const uint32_t got = pixels[size_t((top + y) * DEVICE_SCENE_WIDTH + left + x)];
            off += DeviceScene_ChannelDistance(got, want) > 8 ? 1 : 0;
        }
    }
    return off;
}

class D3D9ListWin : public DeviceSceneTest {};

TEST_F(D3D9ListWin, QuadAndVertexListsShowEachTexelWhereThePlainDrawDoes) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const int graph = MakeCheckerGraph();
    ASSERT_NE(graph, -1);
    ASSERT_EQ(Graphics_SetSamplingMode(1), 0);
    ASSERT_EQ(Graphics_DrawImage_At(20, 20, graph, 0), 0);
    const float s = float(SIDE);
    VERTEX_XYUV quad[4] = {{60, 20, 0, 0}, {60 + s, 20, 1, 0}, {60, 20 + s, 0, 1}, {60 + s, 20 + s, 1, 1}};
    GRAPH_QUAD_LIST list{1, quad, graph, 0};
    ASSERT_EQ(Graphics_DrawImage_Polygon(&list), 0);
    VERTEX_2D strip[4]{};
    for (int i = 0; i < 4; ++i) {
        strip[i].X = 100.0f + s * float(i & 1);
        strip[i].Y = 20.0f + s * float(i >> 1);
        strip[i].Rhw = 1.0f;
        strip[i].Red = strip[i].Green = strip[i].Blue = strip[i].Alpha = 255;
        strip[i].U = float(i & 1);
        strip[i].V = float(i >> 1);
    }
    ASSERT_EQ(Graphics_DrawShape_PrimitiveList(strip, 4, 5, graph, 0), 0);
    const std::vector<uint32_t> pixels = DeviceScene_ReadBack();
    ASSERT_EQ(pixels.size(), size_t(DEVICE_SCENE_WIDTH * DEVICE_SCENE_HEIGHT));
    DeviceScene_KeepFrame(pixels, "d3d9-lists.bmp");
    const int plain = OffTexels(pixels, 20, 20), quads = OffTexels(pixels, 60, 20);
    const int vertices = OffTexels(pixels, 100, 20);
    std::printf("pixels off their texel: plain %d, quad list %d, vertex list %d of %d\n", plain, quads, vertices,
                SIDE * SIDE);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(quads, 0);
    EXPECT_EQ(vertices, 0);
}

}  // namespace
