// The model scene (a toon cube with its outline and a strip skinned by two
// bones on the device) drawn by the Direct3D 11 model renderer on the real
// device, checked against a slow reference of the lighting at chosen pixels
// and against the Direct3D 9 renderer's frame of the same scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelSceneSupport.h"
#include "TvD3D11.h"
#include "TvD3D11ShadersModel.h"
#include "TvD3D9.h"
#include "TvD3D9Table.h"
#include "TvModelBackend.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int MD11W_WIDTH = 320, MD11W_HEIGHT = 240;
constexpr int MD11W_BACKGROUND = 64;
constexpr int MD11W_SAVE_PNG = 2;
// Measured on Wine: the lit strip against the reference within 1, and the
// whole frame against the other device's within 1 (rounding of the lit
// colours); 2 leaves room for another driver's rounding.
constexpr int MD11W_STRIP_TOLERANCE = 2;
constexpr int MD11W_FRAME_TOLERANCE = 2;

uint32_t Md11wPixel(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[size_t(y) * MD11W_WIDTH + x] & 0xFFFFFF;
}

int Md11wChannel(uint32_t pixel, int shift) { return int(pixel >> shift & 255); }

struct Md11wDifference {
    int Beyond = 0;  // pixels differing by more than the frame tolerance
    int Largest = 0;
};

// Two frames of the same size, channel by channel.
Md11wDifference Md11wCompare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    Md11wDifference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int worst = 0;
        for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(Md11wChannel(a[i], shift) - Md11wChannel(b[i], shift)));
        d.Beyond += worst > MD11W_FRAME_TOLERANCE ? 1 : 0;
        d.Largest = std::max(d.Largest, worst);
    }
    return d;
}

class ModelD3D11Win : public ::testing::Test {
protected:
    GraphicsTest_BackendTable d3d11_{GRAPHICS_API_D3D11};
    GraphicsTest_BackendTable d3d9_{GRAPHICS_API_D3D9};
    void SetUp() override {
        d3d11_.Table = Graphics_D3D11_MakeBackendTable();
        d3d9_.Table = Graphics_D3D9_MakeBackendTable();
    }
    void TearDown() override { Stop(); }
    void Start(int api) {
        ASSERT_EQ(Graphics_SetDeviceKind(api == GRAPHICS_API_D3D11 ? 3 : 2), 0);
        ASSERT_EQ(Graphics_SetHardwareRenderingFlag(1), 0);
        ASSERT_EQ(Graphics_AllowDirect3D11(api == GRAPHICS_API_D3D11 ? 1 : 0), 0);
        ASSERT_EQ(Graphics_SetScreenMode(MD11W_WIDTH, MD11W_HEIGHT, 32, 60), 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(GraphicsState.Api, api);
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }
    void Stop() {
        System_Terminate();
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
        GraphicsState.D3D11Forbidden = 0;
        GraphicsState.NoHardwareRequest = 0;
        MemImg_SetDefaultKind(0);
        TestPlatform_ForgetScreenMode();
    }
    // The scene with the strip bent, a 2D rectangle after it; the frame.
    // cubeToon2: the cube's material as the second toon kind with the
    // checker added as its sphere map; adjust: any other change to the scene.
    static std::vector<uint32_t> Draw(const char* png, bool buildBuffers, bool cubeToon2 = false,
                                      void (*adjust)(ModelScene::Scene*) = nullptr) {
        Graphics_SetBackgroundColor(MD11W_BACKGROUND, MD11W_BACKGROUND, MD11W_BACKGROUND);
        const int checker = ModelScene::MakeCheckerGraph();
        EXPECT_GE(checker, 0);
        ModelScene::Scene scene = ModelScene::Build(checker);
        if (cubeToon2) {
            MODEL_BASE_MATERIAL& cube = scene.Built.Base->Materials[0];
            cube.Kind = MODEL_MATERIAL_TOON2;
            cube.SphereMapMode = 1;
            cube.SphereMapTexture = 0;
        }
        if (adjust != nullptr) adjust(&scene);
        ModelScene::Bend(&scene, 0.5f);
        // The Direct3D 11 renderer draws from the shared device buffers (a
        // loader builds them); the Direct3D 9 one from processor work here.
        if (buildBuffers) {
            EXPECT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
        }
        EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
        EXPECT_EQ(MDL_RenderModel(scene.Built.Model), 0);
        Graphics_DrawShape_Rect(4, 4, 24, 24, ColorCode_FromRgb(250, 20, 120), 1);
        std::vector<uint32_t> pixels = TestPlatform_ReadBackScreen(MD11W_WIDTH, MD11W_HEIGHT);
        Graphics_SaveScreenRectNarrow(0, 0, MD11W_WIDTH, MD11W_HEIGHT, png, MD11W_SAVE_PNG, 0, 0, 6);
        return pixels;
    }
};

TEST_F(ModelD3D11Win, TheSceneMatchesTheReferenceAndTheDirect3D9Frame) {
    Start(GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = Draw("model-d3d11.png", true);
    ASSERT_EQ(device.size(), size_t(MD11W_WIDTH * MD11W_HEIGHT));
    EXPECT_EQ(Graphics_D3D11_ShadersModel_Count(), 8) << "three pairs and the two layouts' first vertex shaders";
    EXPECT_EQ(Md11wPixel(device, 10, 10), 0xFA1478u) << "the 2D rectangle after the model";
    EXPECT_EQ(Md11wPixel(device, 300, 230), uint32_t(MD11W_BACKGROUND * 0x010101)) << "background";
    // The strip's first half, lit by the vertex shader: the light's ambient
    // times the material's, plus its diffuse times the material's by the angle.
    const LIGHT_DESC& light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF]->Desc;
    const float facing = std::fmax(0.0f, light.Direction[2]);
    const float ambient[3] = {0.4f, 0.4f, 0.4f}, diffuse[3] = {0.3f, 0.6f, 1.0f};
    const uint32_t strip = Md11wPixel(device, 212, MD11W_HEIGHT - 112);
    for (int c = 0; c < 3; ++c) {
        const float expected = 255.0f * std::fmin(1.0f, light.Ambient[c] * ambient[c] + diffuse[c] * facing);
        EXPECT_NEAR(Md11wChannel(strip, 16 - 8 * c), int(std::lround(expected)), MD11W_STRIP_TOLERANCE) << "strip " << c;
    }
    int black = 0;
    for (uint32_t pixel : device) black += (pixel & 0xFFFFFF) == 0 ? 1 : 0;
    EXPECT_GT(black, 200) << "the outline ring";
    Stop();

    Start(GRAPHICS_API_D3D9);
    const std::vector<uint32_t> d3d9 = Draw("model-d3d9-beside-d3d11.png", false);
    ASSERT_EQ(d3d9.size(), device.size());
    const Md11wDifference d = Md11wCompare(device, d3d9);
    std::printf("Direct3D 11 against Direct3D 9: %d pixels differ by more than %d, largest %d\n", d.Beyond,
                MD11W_FRAME_TOLERANCE, d.Largest);
    EXPECT_EQ(d.Beyond, 0) << "the toon cube, its outline, the bent strip and the square on both devices";
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Md11wChannel(Md11wPixel(d3d9, 212, MD11W_HEIGHT - 112), 16 - 8 * c), Md11wChannel(strip, 16 - 8 * c),
                    MD11W_FRAME_TOLERANCE)
            << "the lit strip on both devices";
}

// The second toon kind (the light's sum read through the built-in ramp, the
// sphere map added) lit per pixel on Direct3D 11 against the Direct3D 9
// renderer's frame of the same scene.
TEST_F(ModelD3D11Win, TheSecondToonKindMatchesTheDirect3D9Frame) {
    Start(GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = Draw("model-toon2-d3d11.png", true, true);
    Stop();
    Start(GRAPHICS_API_D3D9);
    const std::vector<uint32_t> d3d9 = Draw("model-toon2-d3d9.png", false, true);
    ASSERT_EQ(d3d9.size(), device.size());
    ASSERT_EQ(device.size(), size_t(MD11W_WIDTH * MD11W_HEIGHT));
    const Md11wDifference d = Md11wCompare(device, d3d9);
    std::printf("second toon kind, Direct3D 11 against Direct3D 9: %d pixels differ by more than %d, largest %d\n",
                d.Beyond, MD11W_FRAME_TOLERANCE, d.Largest);
    EXPECT_EQ(d.Beyond, 0);
}

// Materials without an alpha test (function 0) that still hold a reference
// above every alpha: Direct3D 9 turns its test off and draws them, and the
// Direct3D 11 frame must be the same, not the background alone.
TEST_F(ModelD3D11Win, MaterialsWithoutAnAlphaTestCutNothingOnEitherDevice) {
    const auto unusedReference = [](ModelScene::Scene* scene) {
        for (int i = 0; i < scene->Built.Base->MaterialCount; ++i) {
            scene->Built.Base->Materials[i].AlphaTestFunction = 0;
            scene->Built.Base->Materials[i].AlphaTestRef = 255;
        }
    };
    Start(GRAPHICS_API_D3D11);
    const std::vector<uint32_t> device = Draw("model-no-alpha-test-d3d11.png", true, false, unusedReference);
    Stop();
    Start(GRAPHICS_API_D3D9);
    const std::vector<uint32_t> d3d9 = Draw("model-no-alpha-test-d3d9.png", false, false, unusedReference);
    ASSERT_EQ(device.size(), size_t(MD11W_WIDTH * MD11W_HEIGHT));
    ASSERT_EQ(d3d9.size(), device.size());
    int drawn = 0;
    for (uint32_t pixel : d3d9) drawn += (pixel & 0xFFFFFF) != uint32_t(MD11W_BACKGROUND * 0x010101) ? 1 : 0;
    EXPECT_GT(drawn, 1000) << "Direct3D 9 draws the scene";
    EXPECT_EQ(Md11wCompare(device, d3d9).Beyond, 0);
}

}  // namespace
