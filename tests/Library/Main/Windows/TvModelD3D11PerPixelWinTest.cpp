// The model scene lit per pixel on Wine's Direct3D 11 device: on flat faces
// it must match the per-vertex frame of the same scene (drawn as a device
// below level 10 would draw it), and the strip given a striped normal map
// must show its ridges per pixel and none per vertex.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Library/Main/ModelSceneSupport.h"
#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D11.h"
#include "TvD3D11ShadersModel.h"
#include "TvModelBackend.h"

using namespace Tovix;

namespace {

constexpr uint32_t MD11PPW_LEVEL_9_3 = 0x9300;  // a device without the per-pixel entries
constexpr int MD11PPW_BACKGROUND = 64;
constexpr int MD11PPW_SAVE_PNG = 2;
// Measured on Wine: 78 pixels of the two frames differ, by 1 at most (the
// lighting rounded in another stage); 2 leaves room for another driver.
constexpr int MD11PPW_FLAT_TOLERANCE = 2;
// The strip's ridges: a leaning stripe against a flat one in green. Measured
// on Wine: flat 122, leaning +x 52, leaning -x 158 (the default light comes
// in from the side a little).
constexpr int MD11PPW_RELIEF_AT_LEAST = 20;
constexpr int MD11PPW_NORMAL_MAP_TEXTURE = 1;
constexpr int MD11PPW_STRIP_ROW = DEVICE_SCENE_HEIGHT - 115;
// Centres of the normal map's four stripes across the strip: flat, tilted
// +x, flat, tilted -x.
constexpr int MD11PPW_STRIPE_X[4] = {212, 237, 262, 287};

// 32 x 32 texels in four columns of eight: flat, leaning +x, flat, leaning -x
// (a unit normal as colour, 0.5 + 0.5 n).
int Md11ppwNormalMapGraph() {
    BASEIMAGE image{};
    constexpr int SIZE = 32, STRIPE = 8;
    constexpr uint32_t STRIPES[4] = {0xFF8080FFu, 0xFFCC80E6u, 0xFF8080FFu, 0xFF3380E6u};
    if (BaseImage_CreateXrgb8(SIZE, SIZE, &image) != 0) return -1;
    for (int y = 0; y < SIZE; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < SIZE; ++x) row[x] = STRIPES[x / STRIPE];
    }
    const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    return graph;
}

// The strip's material takes the normal map as texture 1, its vertices a
// tangent along x and a binormal along y (the map's u and v).
void Md11ppwGiveTheStripANormalMap(ModelScene::Scene* scene, int graph) {
    MODEL_BASE_HANDLE* base = scene->Built.Base;
    MODEL_HANDLE* model = scene->Built.Model;
    auto* textures = ModelScene::Alloc<MODEL_BASE_TEXTURE>(base, 2);
    auto* instances = ModelScene::Alloc<MODEL_TEXTURE>(base, 2);
    textures[0] = base->Textures[0];
    textures[1] = textures[0];
    textures[1].Graph = graph;
    for (int t = 0; t < 2; ++t) {
        instances[t] = model->Textures[0];
        instances[t].Base = &textures[t];
    }
    base->Textures = textures;
    base->TextureCount = 2;
    model->Textures = instances;
    auto* normals = ModelScene::Alloc<MODEL_NORMAL_RECORD>(base, ModelScene::STRIP_VERTICES);
    for (int v = 0; v < ModelScene::STRIP_VERTICES; ++v) normals[v] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    base->Frames[1].Normals = normals;
    base->Materials[1].NormalMap = 1;
    base->Materials[1].NormalMapTexture = MD11PPW_NORMAL_MAP_TEXTURE;
}

int Md11ppwGreen(const std::vector<uint32_t>& pixels, int x, int y) {
    return int(pixels[size_t(y) * DEVICE_SCENE_WIDTH + size_t(x)] >> 8 & 255);
}

class ModelD3D11PerPixelWin : public DeviceSceneTest {
protected:
    ModelD3D11PerPixelWin() : DeviceSceneTest(GRAPHICS_API_D3D11) {}
    // The scene at a device level, the frame kept as a PNG to look at.
    static std::vector<uint32_t> Draw(const ModelScene::Scene& scene, uint32_t level, const char* png) {
        const uint32_t kept = D3D11State.FeatureLevel;
        D3D11State.FeatureLevel = level;
        EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
        EXPECT_EQ(MDL_RenderModel(scene.Built.Model), 0);
        D3D11State.FeatureLevel = kept;
        std::vector<uint32_t> pixels = DeviceScene_ReadBack();
        Graphics_SaveScreenRectNarrow(0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, png, MD11PPW_SAVE_PNG, 0, 0, 6);
        return pixels;
    }
};


TEST_F(ModelD3D11PerPixelWin, FlatFacesMatchPerVertexAndTheNormalMapShowsRelief) {
    StartLibrary(3);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    const uint32_t level = D3D11State.FeatureLevel;
    ASSERT_GE(level, uint32_t(D3D_FEATURE_LEVEL_10_0_));
    Graphics_SetBackgroundColor(MD11PPW_BACKGROUND, MD11PPW_BACKGROUND, MD11PPW_BACKGROUND);
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const std::vector<uint32_t> perVertex = Draw(scene, MD11PPW_LEVEL_9_3, "model-per-vertex.png");
    const std::vector<uint32_t> perPixel = Draw(scene, level, "model-per-pixel.png");
    ASSERT_EQ(perPixel.size(), size_t(DEVICE_SCENE_WIDTH * DEVICE_SCENE_HEIGHT));
    const DEVICE_SCENE_DIFFERENCE flat = DeviceScene_CompareWithin(perVertex, perPixel, MD11PPW_FLAT_TOLERANCE);
    std::printf("per pixel against per vertex: %d pixels differ, largest %d\n", flat.Differing, flat.Largest);
    EXPECT_EQ(flat.Beyond, 0) << DeviceScene_Where(flat);
    EXPECT_NE(Md11ppwGreen(perPixel, MD11PPW_STRIPE_X[0], MD11PPW_STRIP_ROW), MD11PPW_BACKGROUND) << "the strip is there";

    ASSERT_EQ(MDL_PF_ReleaseModelBaseVertexBuffers(scene.Built.BaseHandle), 0);
    Md11ppwGiveTheStripANormalMap(&scene, Md11ppwNormalMapGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const int draws = GraphicsState.DrawCallCounter;
    const std::vector<uint32_t> mapped = Draw(scene, level, "model-normal-map.png");
    EXPECT_EQ(GraphicsState.DrawCallCounter - draws, 3) << "cube, outline, strip";
    EXPECT_NE(Graphics_D3D11_InputLayout_Model(1, 1), nullptr) << "the strip's layout with the tangent frame";
    const std::vector<uint32_t> mappedPerVertex = Draw(scene, MD11PPW_LEVEL_9_3, "model-normal-map-per-vertex.png");
    const int y = MD11PPW_STRIP_ROW;
    int ridges[4];
    for (int s = 0; s < 4; ++s) ridges[s] = Md11ppwGreen(mapped, MD11PPW_STRIPE_X[s], y);
    std::printf("green across the mapped strip: %d %d %d %d\n", ridges[0], ridges[1], ridges[2], ridges[3]);
    EXPECT_NEAR(ridges[0], Md11ppwGreen(perPixel, MD11PPW_STRIPE_X[0], y), MD11PPW_FLAT_TOLERANCE) << "a flat stripe";
    EXPECT_NEAR(ridges[2], ridges[0], MD11PPW_FLAT_TOLERANCE);
    EXPECT_GE(std::abs(ridges[1] - ridges[0]), MD11PPW_RELIEF_AT_LEAST) << "a ridge";
    EXPECT_GE(std::abs(ridges[3] - ridges[0]), MD11PPW_RELIEF_AT_LEAST) << "the other ridge";
    for (int x : MD11PPW_STRIPE_X)
        EXPECT_NEAR(Md11ppwGreen(mappedPerVertex, x, y), Md11ppwGreen(perPixel, MD11PPW_STRIPE_X[0], y),
                    MD11PPW_FLAT_TOLERANCE)
            << "no relief per vertex, at " << x;
}

}  // namespace
