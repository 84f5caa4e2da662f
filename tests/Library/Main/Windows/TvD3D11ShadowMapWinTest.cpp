// A shadow map drawn into on the real Direct3D 11 device (under Wine:
// llvmpipe) through the front end's set-up: selecting the map gives the
// light's view and projection and the depth-writing shaders; three quads at
// known distances from the light are drawn, the screen is chosen again, and
// the map is read back and held to the light-space depths the volume gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D11Pipeline.h"
#include "TvHandle.h"
#include "TvMath.h"

using namespace Tovix;

namespace {

constexpr int D11SM_SIZE = 64;
constexpr int D11SM_TYPE = 4;  // position, colour, texture coordinates
constexpr float D11SM_ALLOWED = 1.0f / 4096.0f;

struct D11SmVertex {
    float X, Y, Z;
    uint32_t Colour;
    float U, V;
};
static_assert(sizeof(D11SmVertex) == 24, "the standard 3D layout without normals");

// A quad facing the light (along +z) at depth z.
std::vector<D11SmVertex> D11SmQuad(float left, float bottom, float right, float top, float z) {
    const D11SmVertex tl = {left, top, z, 0xFFFFFFFFu, 0.01f, 0.01f}, tr = {right, top, z, 0xFFFFFFFFu, 0.01f, 0.01f};
    const D11SmVertex bl = {left, bottom, z, 0xFFFFFFFFu, 0.01f, 0.01f};
    const D11SmVertex br = {right, bottom, z, 0xFFFFFFFFu, 0.01f, 0.01f};
    return {tl, tr, bl, br, bl, tr};
}

class D3D11ShadowMapWin : public ::testing::Test {
protected:
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};
    void SetUp() override {
        backend.Table = Graphics_D3D11_MakeBackendTable();
        const SCREEN_SETTINGS& screen = GraphicsState.Screen;
        keptBackground_[0] = screen.BackgroundRed, keptBackground_[1] = screen.BackgroundGreen;
        keptBackground_[2] = screen.BackgroundBlue, keptBackground_[3] = screen.BackgroundAlpha;
    }
    void TearDown() override {
        GraphicsState.Draw.Depth.Test = GraphicsState.Draw.Depth.Write = 0;
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        screen.BackgroundRed = keptBackground_[0], screen.BackgroundGreen = keptBackground_[1];
        screen.BackgroundBlue = keptBackground_[2], screen.BackgroundAlpha = keptBackground_[3];
        DeviceScene_StopLibrary();
    }
    // The 32-bit kind, made on the device as the back end makes any.
    static int MakeShadowMap() {
        const int handle = Handle_Add(HANDLE_TYPE_SHADOWMAP, 0, -1);
        SHADOWMAP_HANDLE* record = Graphics_GetShadowMapEntry(handle, nullptr);
        if (record == nullptr) return -1;
        record->Width = record->Height = D11SM_SIZE;
        record->BitDepth = 32;
        // The volume the light sees: x -10..30, y 0..20, z 5..45.
        for (int i = 0; i < 8; ++i)
            record->VolumeCorners[0][i] = Vector3F{i & 1 ? 30.0f : -10.0f, i & 2 ? 20.0f : 0.0f, i & 4 ? 45.0f : 5.0f};
        return Graphics_D3D11_ShadowMap_Create_PF(record, nullptr) == 0 ? handle : -1;
    }
    int32_t keptBackground_[4] = {};
    // One list drawn in 3D with the matrices the front end holds (the set-up's).
    static void Draw3D(const std::vector<D11SmVertex>& vertices, const D3D11_GRAPH_TEXTURE* white) {
        const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
        ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
        ASSERT_EQ(Graphics_D3D11_DrawSetting_SetMainTexture(white->Texture, white->ShaderView), 0);
        ASSERT_EQ(Graphics_D3D11_PrepareDraw(DRAWPREP_TEXTURED), 0);
        ASSERT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetWorldTransform(&t.WorldF), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetViewTransform(&t.ViewF), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(t.ProjectionF), 0);
        ASSERT_EQ(Graphics_D3D11_SharedBuffer_Draw(D11SM_TYPE, D3D11_TOPOLOGY_TRIANGLE_LIST, vertices.data(),
                                                   int(vertices.size()), 0),
                  0);
    }
};

TEST_F(D3D11ShadowMapWin, QuadsDrawnIntoAShadowMapLeaveTheirLightSpaceDepths) {
    DeviceScene_StartD3D11();
    const int white = DeviceScene_MakeWhiteGraph();
    ASSERT_GE(white, 0);
    const D3D11_GRAPH_TEXTURE* whiteObjects = D3D11_PieceTexture(Graphics_GetGraphEntry(white, nullptr)->DrawPieces[0].TexturePiece);
    const int shadow = MakeShadowMap();
    ASSERT_GE(shadow, 0);
    ASSERT_EQ(Graphics_ShadowMap_SetLightDirection(shadow, 0.0f, 0.0f, 1.0f), 0);

    GraphicsState.Draw.Depth = {1, 1, int(D3D11_COMPARISON_LESS_EQUAL_), 0};
    GraphicsState.Screen.BackgroundRed = GraphicsState.Screen.BackgroundGreen = 255;
    GraphicsState.Screen.BackgroundBlue = GraphicsState.Screen.BackgroundAlpha = 255;
    ASSERT_EQ(Graphics_SelectDrawScreen(shadow), 0);
    ASSERT_EQ(GraphicsState.Draw.ShadowMapSetupActive, 1);
    ASSERT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    // The left half at z 15 (depth 0.25) over a quad behind it at z 25; the
    // right half's middle band at z 35 (depth 0.75); the rest stays clear (1).
    Draw3D(D11SmQuad(-10, 0, 10, 20, 15), whiteObjects);
    Draw3D(D11SmQuad(0, 0, 10, 20, 25), whiteObjects);
    Draw3D(D11SmQuad(10, 5, 30, 15, 35), whiteObjects);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(GraphicsState.Draw.ShadowMapSetupActive, 0);

    const D3D11_SHADOWMAP_OBJECTS* objects = Graphics_D3D11_ShadowMapObjects(Graphics_GetShadowMapEntry(shadow, nullptr));
    BASEIMAGE read{};
    ASSERT_EQ(Graphics_D3D11_MapTextureForRead(objects->Texture, 0, 0, nullptr, &read), 0);
    ASSERT_TRUE(read.Format.IsFloat);
    std::vector<float> depths;
    for (int y = 0; y < D11SM_SIZE; ++y) {
        for (int x = 0; x < D11SM_SIZE; ++x) {
            float depth = 0.0f;
            std::memcpy(&depth, static_cast<const uint8_t*>(read.Pixels) + ptrdiff_t(y) * read.Pitch +
                                    x * read.Format.BytesPerPixel, sizeof depth);
            depths.push_back(depth);
        }
    }
    Graphics_D3D11_UnlockDrawScreen_PF();

    // Each texel against the depth its light-space position gives; light y
    // points up, so the band z 35 covers rows 16 to 47.
    int wrong = 0;
    for (int y = 0; y < D11SM_SIZE; ++y) {
        for (int x = 0; x < D11SM_SIZE; ++x) {
            const float expected = x < 32 ? 0.25f : (y >= 16 && y < 48 ? 0.75f : 1.0f);
            const float seen = depths[size_t(y * D11SM_SIZE + x)];
            if (std::fabs(seen - expected) > D11SM_ALLOWED && ++wrong <= 5)
                ADD_FAILURE() << "texel " << x << "," << y << ": " << seen << " for " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);

    // The map as grey, four times its size, to look at.
    std::vector<uint32_t> frame(size_t(DEVICE_SCENE_WIDTH * DEVICE_SCENE_HEIGHT), 0);
    for (int y = 0; y < D11SM_SIZE * 4; ++y) {
        for (int x = 0; x < D11SM_SIZE * 4; ++x) {
            const auto grey = uint32_t(std::lround(std::fmin(1.0f, depths[size_t(y / 4 * D11SM_SIZE + x / 4)]) * 255.0f));
            frame[size_t(y * DEVICE_SCENE_WIDTH + x)] = grey * 0x010101u;
        }
    }
    DeviceScene_KeepFrame(frame, "/d3d11-shadow-map.bmp");
    Handle_Delete(shadow);
}

}  // namespace
