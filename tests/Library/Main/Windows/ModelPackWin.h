// Pack drawing on a real device (under Wine), held to the model itself:
// four instances of a base whose lists hold three copies, drawn packed in
// two batches, against the same model drawn once at each instance's place
// through its own matrices.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DeviceSceneWin.h"
#include "Library/Main/ModelPackSupport.h"
#include "Library/Main/ModelShapeSupport.h"

constexpr int MODEL_PACK_WIN_INSTANCES = 4, MODEL_PACK_WIN_COPIES = 3;
constexpr int MODEL_PACK_WIN_SAVE_PNG = 2;  // the screen saver's PNG file kind
constexpr int MODEL_PACK_WIN_BACKGROUND = 64;
// The cube's copies go through the 4-bone entry with one whole weight, the
// single draws through the rigid entry: measured 0 apart under Wine; one
// step is left for a device that rounds the two sums differently.
constexpr int MODEL_PACK_WIN_TOLERANCE = 1;
// Shaped: the cube stretched along its own x and the strip's rows moved
// apart, by half (exact in floats).
constexpr float MODEL_PACK_WIN_STRETCH = 0.5f;

inline std::vector<uint32_t> ModelPackWin_Frame(const std::string& picture) {
    std::vector<uint32_t> pixels = DeviceScene_ReadBack();
    Tovix::Graphics_SaveScreenRectNarrow(0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, picture.c_str(),
                                         MODEL_PACK_WIN_SAVE_PNG, 0, 0, 6);
    return pixels;
}

// The scene (built, not yet drawn) drawn packed and singly on the running
// device; the frames are kept as <name>.png and <name>-single.png. With
// `shaped` the cube and the strip carry a shape each, which every instance
// shows.
inline void ModelPackWin_Compare(ModelScene::Scene* scene, const std::string& name, bool shaped) {
    using namespace Tovix;
    ModelPack::Configure(scene, MODEL_PACK_WIN_COPIES);
    if (shaped) {
        ModelShapeScene::Add(scene, 0, [](int, const float* p, const float*, float* offset, float*) {
            offset[0] = MODEL_PACK_WIN_STRETCH * p[0];
        })->Ratio = 1.0f;
        ModelShapeScene::Add(scene, 1, [](int, const float* p, const float*, float* offset, float*) {
            offset[1] = MODEL_PACK_WIN_STRETCH * p[1];
        })->Ratio = 1.0f;
    }
    // Both devices draw from the device buffers a loader builds (the copies
    // among them, and the shaped lists' instance buffers).
    EXPECT_EQ(MDL_PF_SetupVertexBuffers(scene->Built.BaseHandle, 0, 0), 0);
    std::vector<Matrix4x3F> sets = ModelPack::Sets(*scene, MODEL_PACK_WIN_INSTANCES, {0.0f, -105.0f}, {0.0f, 70.0f});
    Graphics_SetBackgroundColor(MODEL_PACK_WIN_BACKGROUND, MODEL_PACK_WIN_BACKGROUND, MODEL_PACK_WIN_BACKGROUND);
    EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    ModelPack::Queue(scene, &sets);
    EXPECT_EQ(MDL_RenderModel(scene->Built.Model), 0);
    EXPECT_EQ(scene->Built.Model->PackQueued, 0);
    const std::vector<uint32_t> packed = ModelPackWin_Frame(name + ".png");

    EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    ModelPack::DrawEachSingly(scene, sets);
    const std::vector<uint32_t> single = ModelPackWin_Frame(name + "-single.png");
    const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(single, packed, MODEL_PACK_WIN_TOLERANCE);
    std::printf("%s: %d pixels differ, largest channel difference %d, %d pixels beyond %d (%s)\n", name.c_str(),
                d.Differing, d.Largest, d.Beyond, MODEL_PACK_WIN_TOLERANCE, DeviceScene_Where(d).c_str());
    EXPECT_EQ(d.Beyond, 0) << DeviceScene_Where(d);
    int drawn = 0;
    for (uint32_t pixel : packed) drawn += (pixel & 0xFFFFFF) != uint32_t(MODEL_PACK_WIN_BACKGROUND * 0x010101) ? 1 : 0;
    EXPECT_GT(drawn, 4 * 4000) << "four cubes and strips";
}
