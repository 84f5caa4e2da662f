// A shape (morph) drawn by the model renderers on the real devices (under
// Wine): the toon cube, or the strip of two bones, stretched by a shape must
// come out as the same mesh built stretched, and must differ from the mesh
// without it. Direct3D 9 draws the cube from processor work (shader and
// fixed-function paths) and skins the strip's shaped records on the device
// (shader path); Direct3D 11 draws both from the instance's own vertex
// buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DeviceSceneWin.h"
#include "Library/Main/ModelShapeSupport.h"
#include "TvD3D9.h"
#include "TvModelBackend.h"
#include "TvModelD3D9.h"
#include "TvModelVertexLayout.h"

using namespace Tovix;

namespace {

constexpr int MSW_SAVE_PNG = 2;  // the screen saver's PNG file kind
constexpr int MSW_BACKGROUND = 64;
// A mesh stretched by half along one axis: 40 + 20 or 30 + 15 in floats,
// exact, so the shaped and the built mesh are the same vertices.
constexpr float MSW_STRETCH = 0.5f;
constexpr int MSW_CUBE_RIGHT = 190;  // the strip starts right of this column
// The stretched mesh: the cube along its own x, the strip along y (its
// rows moved apart, before its bones bend it).
constexpr int MSW_CUBE = 0, MSW_STRIP = 1;
// Where a position record keeps its position: rigid at 0, four bones at 16.
constexpr int MSW_RECORD_POSITION[2] = {0, 16};

class ModelShapeWin : public DeviceSceneTest {};

template <int AXIS>
void MswStretch(int, const float* position, const float*, float* positionOffset, float*) {
    positionOffset[AXIS] = MSW_STRETCH * position[AXIS];
}

// The scene, the strip bent; the mesh (MSW_CUBE or MSW_STRIP) stretched by a
// shape at `ratio`, or built stretched when `built` is set; the frame, kept
// as a picture. The scene is deleted after, and its texture with it: each
// has its own.
std::vector<uint32_t> MswDraw(int mesh, float ratio, bool built, const std::string& picture) {
    const int checker = ModelScene::MakeCheckerGraph();
    EXPECT_GE(checker, 0);
    ModelScene::Scene scene = ModelScene::Build(checker);
    ModelScene::Bend(&scene, 0.5f);
    const int axis = mesh == MSW_CUBE ? 0 : 1;
    if (built) {
        MODEL_TRIANGLE_LIST& list = scene.Built.Base->TriangleLists[mesh];
        auto* records = static_cast<uint8_t*>(list.PositionData);
        for (int v = 0; v < list.VertexCount; ++v) {
            float* position = reinterpret_cast<float*>(records + v * list.PositionRecordBytes + MSW_RECORD_POSITION[mesh]);
            position[axis] *= 1.0f + MSW_STRETCH;
        }
    } else {
        ModelShapeScene::Add(&scene, mesh, mesh == MSW_CUBE ? MswStretch<0> : MswStretch<1>)->Ratio = ratio;
    }
    // Both devices draw from the device buffers a loader builds (the
    // instance buffer of the shaped list among them); the Direct3D 9
    // fixed-function path draws its processor records all the same.
    EXPECT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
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
void MswCompare(const std::string& name, int mesh) {
    const std::vector<uint32_t> shaped = MswDraw(mesh, 1.0f, false, name + ".png");
    const std::vector<uint32_t> built = MswDraw(mesh, 0.0f, true, name + "-built.png");
    const std::vector<uint32_t> unshaped = MswDraw(mesh, 0.0f, false, name + "-off.png");
    ASSERT_EQ(shaped.size(), built.size());
    const DEVICE_SCENE_DIFFERENCE same = DeviceScene_CompareWithin(shaped, built, 0);
    const DEVICE_SCENE_DIFFERENCE moved = DeviceScene_CompareWithin(shaped, unshaped, 0);
    std::printf("%s: shaped against built: largest %d, %d pixels differ; against no shape: %d pixels differ\n",
                name.c_str(), same.Largest, same.Differing, moved.Differing);
    EXPECT_EQ(same.Beyond, 0) << DeviceScene_Where(same);
    EXPECT_GT(moved.Differing, 500) << "the stretch shows";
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
    MswCompare("model-shape-d3d9-shader", MSW_CUBE);
    // The fixed-function path: the model archive withheld.
    D3D9_API withheld = *D3D9Api_Get();
    withheld.ModelShaderCode = nullptr;
    const D3D9_API* kept = D3D9Api_Install(&withheld);
    Graphics_D3D9_ModelShaderCode_Free();
    MswCompare("model-shape-d3d9-fixed", MSW_CUBE);
    D3D9Api_Install(kept);
}

TEST_F(ModelShapeWin, Direct3D11DrawsTheShapeAsIfTheCubeWereBuiltSo) {
    StartLibrary(3);
    MswStart(GRAPHICS_API_D3D11);
    MswCompare("model-shape-d3d11", MSW_CUBE);
    MswCompare("model-shape-d3d11-strip", MSW_STRIP);
}

// The strip's shaped records skinned by the vertex shader from its bone
// registers (the device has the four-bone declaration of its records).
TEST_F(ModelShapeWin, Direct3D9SkinsTheShapedStripOnTheDeviceAsIfItWereBuiltSo) {
    StartLibrary(2);
    MswStart(GRAPHICS_API_D3D9);
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    MswCompare("model-shape-d3d9-strip", MSW_STRIP);
    constexpr int STRIP_RECORD_SETS = 4;  // its two sets and the two the processor lighting fills
    EXPECT_NE(D3D9Shaders.ModelDeclarations[0][MODEL_SKIN_4][STRIP_RECORD_SETS], nullptr);
}

}  // namespace
