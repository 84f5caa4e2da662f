// The Direct3D 11 draw settings sent again after a new device, on the
// recording stand-in: what waits in the batch is dropped with the main
// texture, the camera and lights reach the constants at once, and the
// context ends holding the cache.
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvGraphics.h"
#include "TvMath.h"

using namespace Tovix;

namespace {

class D3D11ResetFakeTest : public D3D11FakeGraphicsTest {};

constexpr int WORLD_FLOAT_11 = 44;
constexpr int LIGHT_FLOATS_11 = 28;
constexpr int LIGHT_DIFFUSE_11 = 12;

TEST_F(D3D11ResetFakeTest, ADeviceResetDropsWhatWaitsAndSendsTheCameraLightsAndCacheAtOnce) {
    StartD3D11(64, 64);
    const int graph = MakeFilledGraph(8, 8, 0xFF808080u);
    ASSERT_GE(graph, 0);
    Matrix4D world;
    Math_IdentityMatrixD(&world);
    world.m[3][0] = 5.0;
    world.m[3][1] = 6.0;
    ASSERT_EQ(Graphics_SetWorldMatrixD(&world), 0);
    LIGHT_DESC light = {};
    light.Type = 3;
    light.Diffuse[0] = 0.25f;
    light.Direction[2] = 1.0f;
    ASSERT_EQ(Graphics_D3D11_SetLightParam_PF(2, &light), 0);
    ASSERT_EQ(Graphics_D3D11_EnableLight_PF(2, 1), 0);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_GT(D3D11DeviceState.Batch.Count, 0) << "a quad waits";
    ASSERT_NE(D3D11DrawSetting.MainTexture, nullptr);
    D3D11DrawSetting.BlendByTextureAlpha = 1;
    // The new device's constants and context hold nothing of it.
    std::memset(D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data, 0, 64 * sizeof(float));
    std::memset(D3D11Shaders.Common[D3D11_CB_LIGHTING]->Data, 0, 192 * sizeof(float));
    Fake11.PixelShader = nullptr;
    Fake11.VertexShader = nullptr;
    const int draws = Fake11.DrawCount;

    ASSERT_EQ(Graphics_D3D11_DrawSetting_ResetAll(), 0);
    EXPECT_EQ(Fake11.DrawCount, draws) << "the old device's quad is not drawn";
    EXPECT_EQ(D3D11DeviceState.Batch.Count, 0);
    EXPECT_EQ(D3D11DrawSetting.MainTexture, nullptr);
    EXPECT_EQ(D3D11DrawSetting.TextureChanged, 1);
    EXPECT_EQ(D3D11DrawSetting.BlendByTextureAlpha, 0);
    const float* transform = D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data;
    EXPECT_EQ(transform[WORLD_FLOAT_11 + 3], 5.0f) << "the world's translation, column 0";
    EXPECT_EQ(transform[WORLD_FLOAT_11 + 7], 6.0f);
    const float* lighting = D3D11Shaders.Common[D3D11_CB_LIGHTING]->Data;
    int32_t type = 0;
    std::memcpy(&type, lighting + 2 * LIGHT_FLOATS_11, sizeof type);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(lighting[2 * LIGHT_FLOATS_11 + LIGHT_DIFFUSE_11], 0.25f);
    EXPECT_EQ(Fake11.PixelShader, D3D11DeviceState.PixelShader);
    EXPECT_EQ(Fake11.VertexShader, D3D11DeviceState.VertexShader);
    EXPECT_EQ(D3D11DrawSetting.Force, 0);

    // The next draw prepares itself whole and draws with its texture.
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    EXPECT_EQ(Fake11.DrawCount, draws + 1);
    EXPECT_NE(D3D11DeviceState.Resources[0], nullptr);
}

}  // namespace
