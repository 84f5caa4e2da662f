// A shape (morph) drawn by the model renderers on the real devices (under
// Wine): the toon cube stretched by a shape must come out as the same cube
// built stretched, and must differ from the cube without it. Direct3D 9
// draws it from processor work (shader and fixed-function paths), Direct3D
// 11 from the instance's own vertex buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DeviceSceneWin.h"
#include "Library/Main/ModelShapeSupport.h"
#include "TvGraphicsD3D9.h"
#include "TvModelBackend.h"
#include "TvModelD3D9.h"

using namespace Tovix;

namespace {

constexpr int MSW_SAVE_PNG = 2;  // the screen saver's PNG file kind
constexpr int MSW_BACKGROUND = 64;
// The cube's x stretched by half along its own axis: 40 + 20 in floats,
// exact, so the shaped and the built cube are the same vertices.
constexpr float MSW_STRETCH = 0.5f;
constexpr int MSW_CUBE_RIGHT = 190;  // the strip starts right of this column

class ModelShapeWin : public DeviceSceneTest {};

void MswStretchX(int, const float* position, const float*, float* positionOffset, float*) {
    positionOffset[0] = MSW_STRETCH * position[0];
}

// The scene, the strip bent; the cube stretched by a shape at `ratio`, or
// built stretched when `built` is set; the frame, kept as a picture. The
// scene is deleted after, and its texture with it: each has its own.
std::vector<uint32_t> MswDraw(float ratio, bool built, const std::string& picture) {
    const int checker = ModelScene::MakeCheckerGraph();
    EXPECT_GE(checker, 0);
    ModelScene::Scene scene = ModelScene::Build(checker);
    ModelScene::Bend(&scene, 0.5f);
    if (built) {
        MODEL_TRIANGLE_LIST& cube = scene.Built.Base->TriangleLists[0];
        auto* records = static_cast<float*>(cube.PositionData);
        for (int v = 0; v < cube.VertexCount; ++v) records[v * 8] *= 1.0f + MSW_STRETCH;
    } else {
        ModelShapeScene::Add(&scene, 0, MswStretchX)->Ratio = ratio;
    }
    // Direct3D 11 draws from the device buffers a loader builds (the
    // instance buffer of the shaped list among them).
    if (GraphicsState.Api == GRAPHICS_API_D3D11) {
        EXPECT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    }
    EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    EXPECT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    std::vector<uint32_t> pixels = DeviceScene_ReadBack();
    Graphics_SaveScreenRectNarrow(0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, picture.c_str(), MSW_SAVE_PNG, 0, 0, 6);
    Handle_Delete(scene.Built.Handle);
    Handle_Delete(scene.Built.BaseHandle);
    return pixels;
}

// The shaped, the built and the unshaped frames; the first two the same,
// the third plainly different.
void MswCompare(const std::string& name) {
    const std::vector<uint32_t> shaped = MswDraw(1.0f, false, name + ".png");
    const std::vector<uint32_t> built = MswDraw(0.0f, true, name + "-built.png");
    const std::vector<uint32_t> unshaped = MswDraw(0.0f, false, name + "-off.png");
    ASSERT_EQ(shaped.size(), built.size());
    const DEVICE_SCENE_DIFFERENCE same = DeviceScene_CompareWithin(shaped, built, 0);
    const DEVICE_SCENE_DIFFERENCE moved = DeviceScene_CompareWithin(shaped, unshaped, 0);
    std::printf("%s: shaped against built: largest %d, %d pixels differ; against no shape: %d pixels differ\n",
                name.c_str(), same.Largest, same.Differing, moved.Differing);
    EXPECT_EQ(same.Beyond, 0) << DeviceScene_Where(same);
    EXPECT_GT(moved.Differing, 1000) << "the stretch shows";
    // The cube (left of the strip) is lit and textured, not a black block.
    int coloured = 0;
    for (size_t i = 0; i < shaped.size(); ++i) {
        const uint32_t rgb = shaped[i] & 0xFFFFFF;
        coloured += int(i % DEVICE_SCENE_WIDTH) < MSW_CUBE_RIGHT && rgb != 0 && rgb != MSW_BACKGROUND * 0x010101u;
    }
    EXPECT_GT(coloured, 2000);
}

void MswStart(int api) {
    Graphics_SetBackgroundColor(MSW_BACKGROUND, MSW_BACKGROUND, MSW_BACKGROUND);
    EXPECT_EQ(GraphicsState.Api, api);
}

TEST_F(ModelShapeWin, Direct3D9DrawsTheShapeAsIfTheCubeWereBuiltSo) {
    StartLibrary(2);
    MswStart(GRAPHICS_API_D3D9);
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    MswCompare("model-shape-d3d9-shader");
    // The fixed-function path: the model archive withheld.
    D3D9_API withheld = *D3D9Api_Get();
    withheld.ModelShaderCode = nullptr;
    const D3D9_API* kept = D3D9Api_Install(&withheld);
    Graphics_D3D9_ModelShaderCode_Free();
    MswCompare("model-shape-d3d9-fixed");
    D3D9Api_Install(kept);
}

TEST_F(ModelShapeWin, Direct3D11DrawsTheShapeAsIfTheCubeWereBuiltSo) {
    StartLibrary(3);
    MswStart(GRAPHICS_API_D3D11);
    MswCompare("model-shape-d3d11");
}

}  // namespace
