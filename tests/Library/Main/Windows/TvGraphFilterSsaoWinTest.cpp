// The occlusion filter on the real Direct3D 11 device (under Wine:
// llvmpipe) against a real depth buffer: a small room drawn in 3D into a
// graph with its own depth texture (a back wall, and a box whose side
// meets the wall in a crease), then the filter run on the graph with that
// depth. The crease must darken; the flat faces that look at the camera
// must stay as drawn.
// The platform's DirectShow declarations have a FILTER_INFO of their own:
// they are read before the library's, whichever test file shares this
// file's compile unit and reads them later.
#include "Windows/TvUseCDirectShow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D11Pipeline.h"
#include "TvGraphFilter.h"
#include "TvMath.h"
#include "TvShaderArchive3D.h"

using namespace Tovix;

namespace {

constexpr float SSW_NEAR = 1.0f, SSW_FAR = 100.0f;
constexpr uint32_t SSW_WHITE = 0xFFFFFFFFu;
constexpr float SSW_WALL_Z = 12.0f, SSW_BOX_Z = 8.0f, SSW_BOX_RIGHT = -2.0f;
// Measured: the wall three pixels from the crease comes out at 222 of
// 255, the open faces at 255.
constexpr int SSW_DARKENED = 235;
constexpr int SSW_OPEN = 250;

struct SswVertex {
    float X, Y, Z;
    uint32_t Colour;
    float U, V;
};
static_assert(sizeof(SswVertex) == 24, "the standard 3D layout without normals");

struct SswPoint {
    float X, Y, Z;
};

// Two triangles over four corners (top-left, top-right, bottom-left,
// bottom-right), drawn without culling.
std::vector<SswVertex> SswQuad(const SswPoint (&c)[4]) {
    std::vector<SswVertex> out;
    for (int i : {0, 1, 2, 3, 2, 1}) out.push_back({c[i].X, c[i].Y, c[i].Z, SSW_WHITE, 0.01f, 0.01f});
    return out;
}

Matrix4F SswProjection() { return DeviceScene_Perspective(SSW_NEAR, SSW_FAR); }

int SswScreenX(float x, float z) { return int(DEVICE_SCENE_WIDTH / 2 + DEVICE_SCENE_HEIGHT / 2 * x / z); }
int SswScreenY(float y, float z) { return int(DEVICE_SCENE_HEIGHT / 2 - DEVICE_SCENE_HEIGHT / 2 * y / z); }

class D3D11SsaoWin : public DeviceSceneTest {
protected:
    D3D11SsaoWin() : DeviceSceneTest(GRAPHICS_API_D3D11) {}
    void TearDown() override {
        GraphicsState.Draw.Depth.Test = GraphicsState.Draw.Depth.Write = 0;
        GraphicsState.ShadersUsable = 0;
        DeviceSceneTest::TearDown();
    }
    static void Draw3D(const std::vector<SswVertex>& vertices, const D3D11_GRAPH_TEXTURE* white) {
        DeviceScene_Draw3D(vertices.data(), int(vertices.size()), white->Texture, white->ShaderView, DRAWPREP_TEXTURED,
                           SswProjection());
        ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    }
    static std::vector<uint32_t> Read(int graph) {
        BASEIMAGE image{};
        const int32_t rect[4] = {0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT};
        if (Filter_ReadGraphImage(graph, &image, rect) != 0) return {};
        std::vector<uint32_t> pixels;
        for (int y = 0; y < DEVICE_SCENE_HEIGHT; ++y)
            for (int x = 0; x < DEVICE_SCENE_WIDTH; ++x) {
                uint32_t p = 0;
                std::memcpy(&p, static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch + x * 4, 4);
                pixels.push_back(p & 0xFFFFFFu);
            }
        BaseImage_Release(&image);
        return pixels;
    }
};

TEST_F(D3D11SsaoWin, ACreaseDarkensAndOpenFacesStay) {
    StartLibrary(3);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXrgb8(4, 4, &image), 0);
    std::memset(image.Pixels, 0xFF, size_t(image.Pitch) * 4);
    const int white = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    ASSERT_GE(white, 0);
    const D3D11_GRAPH_TEXTURE* whiteObjects = D3D11_PieceTexture(Graphics_GetGraphEntry(white, nullptr)->DrawPieces[0].TexturePiece);
    // A drawable graph with a depth texture the filter can read (24 bits:
    // a 16-bit depth has no shader view).
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
    params.DrawableDepth = 1;
    params.DepthBits = 24;
    const int room = Graphics_Image_CreateBlankGraph(&params, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, 1, 0, 0, 0,
                                                     nullptr);
    ASSERT_GE(room, 0);
    ASSERT_NE(D3D11_PieceTexture(Graphics_GetGraphEntry(room, nullptr)->DrawPieces[0].TexturePiece)->DepthShaderView,
              nullptr);
    ASSERT_EQ(Graphics_SelectDrawScreen(room), 0);
    GraphicsState.Draw.Depth = {1, 1, int(D3D11_COMPARISON_LESS_EQUAL_), 0};
    // A first frame with a quad close to the camera over everything: the
    // clear before the room must clear the graph's own depth, or the room
    // would stay hidden behind it.
    Graphics_ClearDrawScreenWhole();
    Draw3D(SswQuad({{-20, 15, 2}, {20, 15, 2}, {-20, -15, 2}, {20, -15, 2}}), whiteObjects);
    Graphics_ClearDrawScreenWhole();
    const float w = SSW_WALL_Z, b = SSW_BOX_Z, r = SSW_BOX_RIGHT;
    Draw3D(SswQuad({{-20, 15, w}, {20, 15, w}, {-20, -15, w}, {20, -15, w}}), whiteObjects);  // the back wall
    Draw3D(SswQuad({{-10, 4, b}, {r, 4, b}, {-10, -4, b}, {r, -4, b}}), whiteObjects);        // the box's front
    Draw3D(SswQuad({{r, 4, b}, {r, 4, w}, {r, -4, b}, {r, -4, w}}), whiteObjects);            // its side
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    GraphicsState.Draw.Depth.Test = GraphicsState.Draw.Depth.Write = 0;
    const std::vector<uint32_t> drawn = Read(room);
    ASSERT_EQ(drawn.size(), size_t(DEVICE_SCENE_WIDTH * DEVICE_SCENE_HEIGHT));
    DeviceScene_KeepFrame(drawn, "/d3d11-ssao-room.bmp");
    // The filter reads the camera of the front end.
    GRAPHICS_TRANSFORM& camera = GraphicsState.Draw.Transform;
    const Matrix4F keptProjection = camera.ProjectionF;
    const double keptNear = camera.Near, keptFar = camera.Far;
    camera.ProjectionF = SswProjection();
    camera.Near = SSW_NEAR;
    camera.Far = SSW_FAR;
    // Radius 1, bias 0.02, as measured, range = the radius; black, power 2.
    GraphicsState.ShadersUsable = 1;
    // Into a second graph first, then in place: the last pass reads the
    // colour it would otherwise write over.
    const int separate = Graphics_Image_CreateBlankGraph(&params, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, 1, 0, 0, 0,
                                                         nullptr);
    ASSERT_GE(separate, 0);
    FILTER_CALL call{};
    call.Source = room;
    call.Dest = separate;
    call.BlendGraph = -1;
    call.Type = FILTER_SSAO;
    call.X2 = DEVICE_SCENE_WIDTH;
    call.Y2 = DEVICE_SCENE_HEIGHT;
    FILTER_PARAMS values{};
    values.SsaoDepthGraph = values.SsaoColorGraph = room;
    values.SsaoValues[0] = 1.0f;
    values.SsaoValues[1] = 0.02f;
    values.SsaoValues[2] = 1.0f;
    values.SsaoPower = 2.0f;
    const int separateResult = Filter_DispatchUnpacked(&call, &values);
    const int result = Filter_Apply(room, FILTER_SSAO, room, 1.0, 0.02, 1.0, 0.0, 0, 2.0);
    camera.ProjectionF = keptProjection;
    camera.Near = keptNear;
    camera.Far = keptFar;
    ASSERT_EQ(separateResult, 0);
    ASSERT_EQ(result, 0);
    const std::vector<uint32_t> filtered = Read(room);
    ASSERT_EQ(filtered.size(), drawn.size());
    DeviceScene_KeepFrame(filtered, "/d3d11-ssao-filtered.bmp");
    const DEVICE_SCENE_DIFFERENCE apart = DeviceScene_CompareWithin(Read(separate), filtered, 0);
    EXPECT_EQ(apart.Beyond, 0) << "in place as into a second graph; " << DeviceScene_Where(apart);
    struct SSW_SPOT {
        const char* Name;
        int X, Y;
        bool Occluded;
    };
    const SSW_SPOT spots[] = {
        {"the wall beside the crease", SswScreenX(r, w) + 3, SswScreenY(0, w), true},
        {"the wall's open middle right", SswScreenX(8, w), SswScreenY(0, w), false},
        {"the wall's open top", SswScreenX(0, w), SswScreenY(9, w), false},
        {"the box's front", SswScreenX(-6, b), SswScreenY(0, b), false},
    };
    for (const SSW_SPOT& spot : spots) {
        const uint32_t before = drawn[size_t(spot.Y * DEVICE_SCENE_WIDTH + spot.X)];
        const uint32_t after = filtered[size_t(spot.Y * DEVICE_SCENE_WIDTH + spot.X)];
        std::printf("[ssao %s at %d,%d] 0x%06X -> 0x%06X\n", spot.Name, spot.X, spot.Y, before, after);
        EXPECT_EQ(before, 0xFFFFFFu) << spot.Name << ": drawn";
        if (spot.Occluded) EXPECT_LE(int(after & 0xFF), SSW_DARKENED) << spot.Name;
        else EXPECT_GE(int(after & 0xFF), SSW_OPEN) << spot.Name;
    }
}

}  // namespace
