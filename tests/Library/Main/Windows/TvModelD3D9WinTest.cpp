// The model scene (a toon cube with its outline and a strip skinned by two
// bones) drawn by the Direct3D 9 model renderer on the real device (wined3d
// under Wine), checked against a slow reference of the lighting at chosen
// pixels, with a 2D draw after it that must not see the model's states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelSceneSupport.h"
#include "TvGraphicsD3D9.h"
#include "TvModelBackend.h"
#include "TvModelD3D9.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int MD9W_WIDTH = 320, MD9W_HEIGHT = 240;
constexpr int MD9W_BACKGROUND = 64;
constexpr int MD9W_SAVE_PNG = 2;  // the screen saver's PNG file kind
// Measured: the device's colour sums and its 8-bit stage products stay within
// this of the reference.
constexpr int MD9W_TOLERANCE = 3;

// The screen's pixels carry the back buffer's unused top byte: colours only.
uint32_t Md9wPixel(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[size_t(y) * MD9W_WIDTH + x] & 0xFFFFFF;
}

int Md9wChannel(uint32_t pixel, int shift) { return int(pixel >> shift & 255); }

void Md9wExpectColour(uint32_t pixel, const float* rgb, const char* what) {
    for (int c = 0; c < 3; ++c) {
        const int expected = int(std::lround(rgb[c]));
        EXPECT_NEAR(Md9wChannel(pixel, 16 - 8 * c), expected, MD9W_TOLERANCE) << what << " channel " << c;
    }
}

class ModelD3D9Win : public ::testing::Test {
protected:
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D9};
    void SetUp() override { backend.Table = Graphics_D3D9_MakeBackendTable(); }
    void TearDown() override {
        System_Terminate();
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
        D3D9Objects.NoEx = 0;
        GraphicsState.D3D11Forbidden = 0;
        MemImg_SetDefaultKind(0);
        TestPlatform_ForgetScreenMode();
    }
    void Start() {
        ASSERT_EQ(Graphics_SetDeviceKind(2), 0);
        ASSERT_EQ(Graphics_SetScreenMode(MD9W_WIDTH, MD9W_HEIGHT, 32, 60), 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }
};

// Where a point of the cube (face f, at face coordinates s, t) lands, and
// the brightness its face takes from the default light: ambient plus the
// light's share, as the gradation coordinate of the toon ramp.
struct Md9wFacePoint {
    int X, Y;
    float Gradation;
    bool Visible;
};

Md9wFacePoint Md9wCubePoint(const MODEL_FRAME& frame, const float* normal, const float* u, const float* v, float s,
                            float t) {
    const Matrix4x3F& m = frame.World.F;
    float local[3], world[3], n[3];
    for (int i = 0; i < 3; ++i) local[i] = ModelScene::CUBE_HALF * (normal[i] + u[i] * s + v[i] * t);
    for (int r = 0; r < 3; ++r) {
        world[r] = m.m[r][0] * local[0] + m.m[r][1] * local[1] + m.m[r][2] * local[2] + m.m[r][3];
        n[r] = m.m[r][0] * normal[0] + m.m[r][1] * normal[1] + m.m[r][2] * normal[2];
    }
    Vector3D screen;
    Graphics_Camera_WorldToScreenPosD(&screen, Vector3D{world[0], world[1], world[2]});
    const LIGHT_RECORD* light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF];
    const float* d = light->Desc.Direction;
    const float intensity = std::fmax(0.0f, -(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]));
    // Facing the eye: the camera looks along +z from in front of the plane z = 0.
    return {int(screen.x), int(screen.y), intensity + light->Desc.Ambient[0], n[2] < -0.2f};
}

// The built-in ramp's grey at a coordinate: four steps of 64 texels,
// sampled between texel centres.
float Md9wRamp(float u) {
    static const float LEVELS[4] = {0.0f, 85.0f, 170.0f, 255.0f};
    const float texel = std::fmin(std::fmax(u * 256.0f - 0.5f, 0.0f), 255.0f);
    const int a = int(texel), b = a + 1 < 256 ? a + 1 : 255;
    const float f = texel - float(a);
    return LEVELS[a / 64] * (1.0f - f) + LEVELS[b / 64] * f;
}

TEST_F(ModelD3D9Win, TheCubeAndTheStripMatchTheLightingReference) {
    Start();
    Graphics_SetBackgroundColor(MD9W_BACKGROUND, MD9W_BACKGROUND, MD9W_BACKGROUND);
    const int checker = ModelScene::MakeCheckerGraph();
    ASSERT_GE(checker, 0);
    ModelScene::Scene scene = ModelScene::Build(checker);
    ModelScene::Bend(&scene, 0.5f);
    ASSERT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    // A 2D draw after the model: no depth test, culling or lighting of the
    // model may reach it.
    Graphics_DrawShape_Rect(4, 4, 24, 24, ColorCode_FromRgb(250, 20, 120), 1);
    const std::vector<uint32_t> pixels = TestPlatform_ReadBackScreen(MD9W_WIDTH, MD9W_HEIGHT);
    ASSERT_EQ(pixels.size(), size_t(MD9W_WIDTH * MD9W_HEIGHT));
    Graphics_SaveScreenRectNarrow(0, 0, MD9W_WIDTH, MD9W_HEIGHT, "model-d3d9.png", MD9W_SAVE_PNG, 0, 0, 6);

    EXPECT_EQ(Md9wPixel(pixels, 10, 10), 0xFA1478u) << "the 2D rectangle after the model";
    EXPECT_EQ(Md9wPixel(pixels, 300, 230), uint32_t(MD9W_BACKGROUND * 0x010101)) << "background";

    // The strip's first half, lit by the device: the light's ambient times
    // the material's, plus its diffuse times the material's by the angle.
    const float* d = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF]->Desc.Direction;
    const float facing = std::fmax(0.0f, d[2]);  // the strip's normal is (0, 0, -1)
    const MODEL_BASE_MATERIAL& plain = scene.Built.Base->Materials[1];
    float strip[3];
    for (int c = 0; c < 3; ++c) strip[c] = 255.0f * std::fmin(1.0f, 0.33f * plain.Ambient[c] + plain.Diffuse[c] * facing);
    Md9wExpectColour(Md9wPixel(pixels, 212, MD9W_HEIGHT - 112), strip, "strip");

    // Visible cube faces: checker texel times the toon colour times the ramp
    // step of the face's brightness.
    static const float AXES[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    const float texel[3] = {0x40, 0x60, 0xE0};  // the checker's cell at (0.375, 0.375)
    const float toon[3] = {254.0f, 216.0f, 178.0f};  // the material's bytes under a white light
    int faces = 0;
    for (const auto& axes : AXES) {
        const Md9wFacePoint p = Md9wCubePoint(scene.Built.Model->Frames[0], axes[0], axes[1], axes[2], -0.25f, -0.25f);
        if (!p.Visible) continue;
        ++faces;
        float expected[3];
        const float ramp = Md9wRamp(p.Gradation);
        for (int c = 0; c < 3; ++c) expected[c] = texel[c] * (toon[c] / 255.0f) * (ramp / 255.0f);
        Md9wExpectColour(Md9wPixel(pixels, p.X, p.Y), expected, "cube face");
        std::printf("face (%d, %d) gradation %.3f pixel %06X\n", p.X, p.Y, p.Gradation, Md9wPixel(pixels, p.X, p.Y));
    }
    EXPECT_EQ(faces, 3);
    // The outline: black pixels around the cube's silhouette.
    int black = 0;
    for (uint32_t pixel : pixels) black += (pixel & 0xFFFFFF) == 0 ? 1 : 0;
    EXPECT_GT(black, 200) << "the outline ring";
}

}  // namespace
