// A 3D scene on the real Direct3D 11 device (under Wine: llvmpipe), drawn
// through the draw preparation and the standard 3D shaders: a near and a
// far quad that overlap (depth), a quad facing each way (culling), and two
// white quads at different depths in linear fog. Each region is read back
// and held to the colour the fog formula gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D11Pipeline.h"
#include "TvMath.h"
#include "TvShaderArchive3D.h"

using namespace Tovix;

namespace {

constexpr float D11DF_FOG_START = 1.0f, D11DF_FOG_END = 21.0f;
constexpr uint32_t D11DF_FOG_COLOUR = 0x004080C0u;
constexpr uint32_t D11DF_RED = 0xFFFF0000u, D11DF_GREEN = 0xFF00FF00u, D11DF_WHITE = 0xFFFFFFFFu;
constexpr int D11DF_ALLOWED = 3;

struct D11DfVertex {
    float X, Y, Z;
    uint32_t Colour;
    float U, V;
};
static_assert(sizeof(D11DfVertex) == 24, "the standard 3D layout without normals");

// A quad at view depth z from (left, top) to (right, bottom) in view space,
// wound clockwise on the screen (facing the camera) or the other way.
std::vector<D11DfVertex> D11DfQuad(float left, float top, float right, float bottom, float z, uint32_t colour,
                                   bool facing) {
    const D11DfVertex tl = {left, top, z, colour, 0, 0}, tr = {right, top, z, colour, 1, 0};
    const D11DfVertex bl = {left, bottom, z, colour, 0, 1}, br = {right, bottom, z, colour, 1, 1};
    if (facing) return {tl, tr, bl, br, bl, tr};
    return {tl, bl, tr, br, tr, bl};
}

Matrix4F D11DfProjection() { return DeviceScene_Perspective(1.0f, 100.0f); }

// Where the screen shows a point of view space.
int D11DfScreenX(float x, float z) { return int(DEVICE_SCENE_WIDTH / 2 + DEVICE_SCENE_HEIGHT / 2 * x / z); }
int D11DfScreenY(float y, float z) { return int(DEVICE_SCENE_HEIGHT / 2 - DEVICE_SCENE_HEIGHT / 2 * y / z); }

// A colour at view depth z in the fog: itself where the fog starts, the
// fog's at its end.
uint32_t D11DfFogged(uint32_t colour, float z) {
    const float f = std::fmin(1.0f, std::fmax(0.0f, (D11DF_FOG_END - z) / (D11DF_FOG_END - D11DF_FOG_START)));
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const float c = float((colour >> shift) & 255), fog = float((D11DF_FOG_COLOUR >> shift) & 255);
        out |= uint32_t(std::lround(c * f + fog * (1.0f - f))) << shift;
    }
    return out;
}

class D3D11DepthFogWin : public ::testing::Test {
protected:
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};
    void SetUp() override { backend.Table = Graphics_D3D11_MakeBackendTable(); }
    void TearDown() override {
        DRAW_SETTINGS& draw = GraphicsState.Draw;
        draw.Depth.Test = draw.Depth.Write = 0;
        draw.CullMode = 0;
        draw.FogEnable = 0;
        DeviceScene_StopLibrary();
    }
    void Start() { DeviceScene_StartD3D11(); }
    // One list of triangles as a 3D draw: prepared with depth, culling and
    // fog, the standard 3D pair, the perspective.
    static void Draw3D(const std::vector<D11DfVertex>& vertices, D3D11_TEXTURE2D* texture, D3D11_SRV* view) {
        DeviceScene_Draw3D(vertices.data(), int(vertices.size()), texture, view,
                           DRAWPREP_FOG | DRAWPREP_CULLING | DRAWPREP_TEXTURED, D11DfProjection());
    }
};

TEST_F(D3D11DepthFogWin, DepthCullingAndFogShapeTheScene) {
    Start();
    const int white = DeviceScene_MakeWhiteGraph();
    ASSERT_GE(white, 0);
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(white, nullptr);
    ASSERT_NE(graph, nullptr);
    const D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(graph->DrawPieces[0].TexturePiece);
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    draw.Depth = {1, 1, int(D3D11_COMPARISON_LESS_EQUAL_), 0};
    draw.CullMode = 1;
    draw.FogEnable = 1;
    draw.FogMode = SHADER_3D_FOG_LINEAR;
    ASSERT_EQ(Graphics_D3D11_SetFogColor_PF(D11DF_FOG_COLOUR), 0);
    ASSERT_EQ(Graphics_D3D11_SetFogStartEnd_PF(D11DF_FOG_START, D11DF_FOG_END), 0);
    Graphics_ClearDrawScreenWhole();
    // The graph is white: the vertex colour is what shows.
    const auto solid = [](std::vector<D11DfVertex> quad) {
        for (D11DfVertex& v : quad) v.U = v.V = 0.01f;
        return quad;
    };
    // Depth: the near red quad first, then the far green one across it.
    Draw3D(solid(D11DfQuad(-3, 1, -1, -1, 5, D11DF_RED, true)), objects->Texture, objects->ShaderView);
    Draw3D(solid(D11DfQuad(-8, 2, -2, -2, 10, D11DF_GREEN, true)), objects->Texture, objects->ShaderView);
    // Culling: one quad facing the camera, one facing away.
    Draw3D(solid(D11DfQuad(1, 1, 3, -1, 5, D11DF_WHITE, true)), objects->Texture, objects->ShaderView);
    Draw3D(solid(D11DfQuad(3.5f, 1, 5, -1, 5, D11DF_WHITE, false)), objects->Texture, objects->ShaderView);
    // Fog: white near the camera and far from it.
    Draw3D(solid(D11DfQuad(-0.4f, -0.8f, 0.4f, -1.2f, 2, D11DF_WHITE, true)), objects->Texture, objects->ShaderView);
    Draw3D(solid(D11DfQuad(-4, 9, 4, 6, 18, D11DF_WHITE, true)), objects->Texture, objects->ShaderView);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    const std::vector<uint32_t> frame = DeviceScene_ReadBack();
    ASSERT_EQ(frame.size(), size_t(DEVICE_SCENE_WIDTH * DEVICE_SCENE_HEIGHT));
    DeviceScene_KeepFrame(frame, "/d3d11-depth-fog.bmp");
    // The middle of each region, by the projection.
    struct REGION {
        const char* Name;
        int X, Y;
        uint32_t Expected;
    };
    const uint32_t red = D11DfFogged(D11DF_RED & 0xFFFFFF, 5), green = D11DfFogged(D11DF_GREEN & 0xFFFFFF, 10);
    const REGION regions[] = {
        {"near red over far green", D11DfScreenX(-2, 5), D11DfScreenY(0, 5), red},
        {"far green beside it", D11DfScreenX(-7, 10), D11DfScreenY(0, 10), green},
        {"quad facing the camera", D11DfScreenX(2, 5), D11DfScreenY(0, 5), D11DfFogged(0xFFFFFF, 5)},
        {"quad facing away: culled", D11DfScreenX(4.25f, 5), D11DfScreenY(0, 5), 0},
        {"white in little fog", D11DfScreenX(0, 2), D11DfScreenY(-1, 2), D11DfFogged(0xFFFFFF, 2)},
        {"white in much fog", D11DfScreenX(0, 18), D11DfScreenY(7.5f, 18), D11DfFogged(0xFFFFFF, 18)},
    };
    for (const REGION& r : regions) {
        const uint32_t seen = frame[size_t(r.Y * DEVICE_SCENE_WIDTH + r.X)];
        EXPECT_LE(DeviceScene_ChannelDistance(seen, r.Expected), D11DF_ALLOWED)
            << r.Name << " at " << r.X << "," << r.Y << std::hex << ": 0x" << seen << " for 0x" << r.Expected;
    }
}

}  // namespace
