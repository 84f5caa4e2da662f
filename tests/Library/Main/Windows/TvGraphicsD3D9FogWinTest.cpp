// Fog on the real Direct3D 9 device (under Wine) against Direct3D 11 with
// the same settings: quads facing the camera at four depths in linear fog,
// drawn through the fixed-function transform on the stage path and with the
// shader path's pixel shader, each read back and held to the Direct3D 11
// frame and to the fog formula inside every quad.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvGraphicsD3D9Fog.h"
#include "TvGraphicsD3D9State3D.h"

using namespace Tovix;

namespace {

constexpr float D9FW_FOG_START = 1.0f, D9FW_FOG_END = 21.0f;
constexpr uint32_t D9FW_FOG_COLOUR = 0xFF4080C0u;
// Both devices fog each quad by one factor (the quads face the camera) and
// round once to 8 bits: a step of rounding apart at most.
constexpr int D9FW_ALLOWED = 2;
// Rasterisation differs by half a pixel between the devices: edges are left
// out of the comparison.
constexpr int D9FW_EDGE = 3;

// A quad facing the camera at view depth Z, placed by the screen rectangle
// it covers; none overlaps another.
struct D9fwQuad {
    int Left, Top, Right, Bottom;
    float Z;
    uint32_t Colour;
};
constexpr D9fwQuad D9FW_QUADS[] = {
    {100, 100, 150, 200, 2.0f, 0xFFFFFFFFu},
    {160, 60, 200, 240, 6.0f, 0xFFFF2010u},
    {210, 100, 260, 200, 10.0f, 0xFFFFFFFFu},
    {270, 30, 380, 130, 18.0f, 0xFF20E040u},
};

// Where the screen's pixel (x, y) lies in view space at depth z.
float D9fwViewX(int x, float z) { return float(x - DEVICE_SCENE_WIDTH / 2) * z / float(DEVICE_SCENE_HEIGHT / 2); }
float D9fwViewY(int y, float z) { return float(DEVICE_SCENE_HEIGHT / 2 - y) * z / float(DEVICE_SCENE_HEIGHT / 2); }

DEVICE_SCENE_BOX D9fwInside(const D9fwQuad& q) {
    return {q.Left + D9FW_EDGE, q.Top + D9FW_EDGE, q.Right - D9FW_EDGE, q.Bottom - D9FW_EDGE};
}

// The six corners of a quad (two triangles facing the camera) in any vertex
// layout that starts with the position and the colour.
template <typename VERTEX>
void D9fwCorners(const D9fwQuad& q, VERTEX out[6]) {
    const float left = D9fwViewX(q.Left, q.Z), right = D9fwViewX(q.Right, q.Z);
    const float top = D9fwViewY(q.Top, q.Z), bottom = D9fwViewY(q.Bottom, q.Z);
    const float xs[6] = {left, right, left, right, left, right}, ys[6] = {top, top, bottom, bottom, bottom, top};
    for (int i = 0; i < 6; ++i) {
        out[i] = VERTEX{};
        out[i].X = xs[i];
        out[i].Y = ys[i];
        out[i].Z = q.Z;
        out[i].Colour = q.Colour;
    }
}

uint32_t D9fwFogged(uint32_t colour, float z) {
    const float f = std::fmin(1.0f, std::fmax(0.0f, (D9FW_FOG_END - z) / (D9FW_FOG_END - D9FW_FOG_START)));
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const float c = float((colour >> shift) & 255), fog = float((D9FW_FOG_COLOUR >> shift) & 255);
        out |= uint32_t(std::lround(c * f + fog * (1.0f - f))) << shift;
    }
    return out;
}

// The front end's fog, the same call for either device.
void D9fwSetFog() {
    GraphicsState.Draw.FogMode = D3D9_FOG_LINEAR;
    ASSERT_EQ(Graphics_Hw_SetFogMode(D3D9_FOG_LINEAR), 0);
    ASSERT_EQ(Graphics_Hw_SetFogColor(D9FW_FOG_COLOUR), 0);
    ASSERT_EQ(Graphics_Hw_SetFogStartEnd(D9FW_FOG_START, D9FW_FOG_END), 0);
    ASSERT_EQ(Graphics_EnableFog(1), 0);
}

struct D9fwVertex11 {
    float X, Y, Z;
    uint32_t Colour;
    float U, V;
};

std::vector<uint32_t> D9fwDrawD3D11() {
    const int white = DeviceScene_MakeWhiteGraph();
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(white, nullptr);
    if (graph == nullptr) return {};
    const D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(graph->DrawPieces[0].TexturePiece);
    Graphics_ClearDrawScreenWhole();
    for (const D9fwQuad& q : D9FW_QUADS) {
        D9fwVertex11 vertices[6];
        D9fwCorners(q, vertices);
        // The graph is white: the vertex colour is what shows.
        for (D9fwVertex11& v : vertices) v.U = v.V = 0.01f;
        DeviceScene_Draw3D(vertices, 6, objects->Texture, objects->ShaderView, DRAWPREP_FOG | DRAWPREP_TEXTURED,
                           DeviceScene_Perspective(1.0f, 100.0f));
    }
    Graphics_D3D11_FlushBatch(-1, 0);
    return DeviceScene_ReadBack();
}

struct D9fwVertex9 {
    float X, Y, Z;
    uint32_t Colour;
};

// The quads through the device's own transform: untextured, unlit, with the
// blend every untextured 2D draw of this path takes (a pixel shader on the
// shader path, texture stages on the stage path) and the front end's fog.
std::vector<uint32_t> D9fwDrawD3D9() {
    Graphics_ClearDrawScreenWhole();
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_ApplyBlendInfo(Graphics_D3D9_DeriveBlendInfo(MEMIMG_BLEND_NONE, 255, 0, 0, 0));
    Graphics_D3D9_StateCache_SetTexture(0, nullptr);
    Graphics_D3D9_StateCache_SetLighting(0);
    Graphics_D3D9_StateCache_SetVertexShader(nullptr);
    Graphics_D3D9_StateCache_SetFvf(D9FVF_XYZ_DIFFUSE);
    Matrix4F identity{};
    Math_IdentityMatrixF(&identity);
    Graphics_D3D9_StateCache_SetWorldMatrix(&identity);
    Graphics_D3D9_StateCache_SetViewMatrix(&identity);
    const Matrix4F projection = DeviceScene_Perspective(1.0f, 100.0f);
    Graphics_D3D9_StateCache_SetProjectionMatrix(&projection);
    EXPECT_EQ(Graphics_D3D9_PrepareFog(1), 0);
    EXPECT_EQ(Graphics_D3D9_GetFogEnable(), 1);
    for (const D9fwQuad& q : D9FW_QUADS) {
        D9fwVertex9 vertices[6];
        D9fwCorners(q, vertices);
        D3D9Api_Get()->DrawPrimitiveUP(D3D9Objects.Device, D9PT_TRIANGLELIST, 2, vertices, sizeof(D9fwVertex9));
    }
    // The next 2D draw takes fog off again before it draws.
    Graphics_D3D9_PrepareFog(0);
    return DeviceScene_ReadBack();
}

class D3D9FogWin : public DeviceSceneTest {
protected:
    void TearDown() override {
        GraphicsState.Draw.FogEnable = 0;
        GraphicsState.ShadersUsable = shadersUsable_;
        DeviceSceneTest::TearDown();
    }
    // Each quad's inside: the same on both devices, and as the formula says.
    void ExpectQuads(const std::vector<uint32_t>& device, const std::vector<uint32_t>& reference, const char* path) {
        ASSERT_EQ(device.size(), reference.size());
        for (const D9fwQuad& q : D9FW_QUADS) {
            const DEVICE_SCENE_BOX box = D9fwInside(q);
            const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWhere(
                device, reference, D9FW_ALLOWED, [&](int x, int y) { return box.Holds(x, y); });
            EXPECT_EQ(d.Beyond, 0) << path << ", quad at depth " << q.Z << ": largest " << d.Largest << ", "
                                   << DeviceScene_Describe(d, reference, device);
            const int x = (box.Left + box.Right) / 2, y = (box.Top + box.Bottom) / 2;
            const uint32_t expected = D9fwFogged(q.Colour & 0xFFFFFF, q.Z);
            EXPECT_LE(DeviceScene_ChannelDistance(device[size_t(y * DEVICE_SCENE_WIDTH + x)], expected), D9FW_ALLOWED)
                << path << ", quad at depth " << q.Z << std::hex << ": 0x" << device[size_t(y * DEVICE_SCENE_WIDTH + x)]
                << " for 0x" << expected;
        }
    }
    int32_t shadersUsable_ = 0;
};

TEST_F(D3D9FogWin, LinearFogMatchesDirect3D11OnBothPaths) {
    StartLibrary(3);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    D9fwSetFog();
    const std::vector<uint32_t> d3d11 = D9fwDrawD3D11();
    ASSERT_EQ(d3d11.size(), size_t(DEVICE_SCENE_WIDTH * DEVICE_SCENE_HEIGHT));
    DeviceScene_KeepFrame(d3d11, "/d3d9-fog-reference-d3d11.bmp");
    StopLibrary();

    StartLibrary(1);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    shadersUsable_ = GraphicsState.ShadersUsable;
    ASSERT_EQ(shadersUsable_, 1);
    D9fwSetFog();
    const std::vector<uint32_t> shaded = D9fwDrawD3D9();
    DeviceScene_KeepFrame(shaded, "/d3d9-fog-shader-path.bmp");
    ExpectQuads(shaded, d3d11, "shader path");
    GraphicsState.ShadersUsable = 0;
    const std::vector<uint32_t> staged = D9fwDrawD3D9();
    DeviceScene_KeepFrame(staged, "/d3d9-fog-stage-path.bmp");
    ExpectQuads(staged, d3d11, "stage path");
    EXPECT_EQ(D3D9State.PixelShader, nullptr) << "the stage path drew";
}

}  // namespace
