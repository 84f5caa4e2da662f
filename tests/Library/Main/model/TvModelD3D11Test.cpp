// The Direct3D 11 model back end on the recording device: the scene's lists
// in device buffers filled from system copies, a failed creation that keeps
// nothing, the common work buffer's growth; the per-pixel choice on a level
// 10 device and the per-vertex one below it, the second toon kind's ramps
// and sphere map, a normal map bound and selected only when its texture is
// there; shaped lists in the instance's own buffer, and a packed base's
// queued instances drawn in batches of its copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/D3D11FakeGraphics.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelPackSupport.h"
#include "Library/Main/ModelSceneSupport.h"
#include "Library/Main/ModelShapeSupport.h"
#include "TvASyncLoad.h"
#include "TvD3D11.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11ShadersModel.h"
#include "TvModelD3D11.h"
#include "TvModelVertexLayout.h"
#include "TvThread.h"

using namespace Tovix;

namespace {

class ModelD3D11Test : public ::testing::Test {
protected:
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};

    void SetUp() override {
        backend.Table = Graphics_D3D11_MakeBackendTable();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(320, 240, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
        ASSERT_EQ(Graphics_GetBackend()->Models, &D3D11ModelTable) << "carried by the graphics table";
        MDL_RegisterHandleTypes();
    }
    void TearDown() override {
        MDL_ShutdownModelSystem();
        GraphicsTest_ShutDown();
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
};


TEST_F(ModelD3D11Test, EachLayoutGetsItsBuffersSentWholeAndAFailureKeepsNothing) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    const int live = Fake11.LiveObjects;
    Fake11.Failing.insert("CreateBuffer");
    EXPECT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), -1);
    EXPECT_EQ(Fake11.LiveObjects, live);
    EXPECT_EQ(scene.Built.Base->VertexBufferCount, 0);
    Fake11.Failing.clear();
    const int updates = Fake11CallCount("UpdateSubresource 0");
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const MODEL_TRIANGLE_LIST* lists = scene.Built.Base->TriangleLists;
    ASSERT_NE(lists[0].VertexBuffer, nullptr);
    ASSERT_NE(lists[1].VertexBuffer, nullptr);
    EXPECT_EQ(lists[0].VertexBuffer->VertexBytes, 64) << "rigid";
    EXPECT_EQ(lists[1].VertexBuffer->VertexBytes, 84) << "four bones";
    EXPECT_EQ(lists[0].VertexBuffer->Vertices, nullptr) << "the system copy is freed once sent";
    EXPECT_EQ(Fake11.LiveObjects, live + 4);
    EXPECT_EQ(Fake11CallCount("UpdateSubresource 0") - updates, 4);
    EXPECT_EQ(MDL_D3D11_GetVertexSize(1, MODEL_LIST_SKIN8), 128);
    EXPECT_EQ(MDL_D3D11_GetVertexSize(0, MODEL_LIST_SKIN_FREE), 64);
    EXPECT_EQ(MDL_PF_ReleaseModelBaseVertexBuffers(scene.Built.BaseHandle), 0);
    EXPECT_EQ(Fake11.LiveObjects, live);
}

// A build on a loader thread (the flag set) makes and fills every buffer on
// the main thread, which serves its requests as the frame loop does: the
// device is made for one thread.
std::atomic<int> LoaderBuildResult{1};

void BuildOnLoader(ASYNC_LOAD_DATA* data) {
    int offset = 0;
    const int base = ASyncLoad_UnpackInt(ASyncLoad_GetDataBuffer(data), &offset);
    LoaderBuildResult = MDL_PF_SetupVertexBuffers(base, 0, 1);
}

TEST_F(ModelD3D11Test, ABuildOnALoaderThreadMakesItsBuffersOnTheMainThread) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASyncLoad_SetThreadCount(0);
    ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(1), 0);
    Fake11.CallingThreads.clear();
    const int created = Fake11CallCount("CreateBuffer");
    int size = 0;
    ASyncLoad_PackInt(nullptr, &size, scene.Built.BaseHandle);
    ASYNC_LOAD_DATA* load = ASyncLoad_AllocData(size);
    int offset = 0;
    ASyncLoad_PackInt(ASyncLoad_GetDataBuffer(load), &offset, scene.Built.BaseHandle);
    load->Callback = BuildOnLoader;
    LoaderBuildResult = 1;
    ASSERT_EQ(ASyncLoad_AddData(load), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (LoaderBuildResult == 1 && std::chrono::steady_clock::now() < deadline) {
        ASyncLoad_ProcessMainThreadRequests();
        Thread_Sleep(1);
    }
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
    ASSERT_EQ(LoaderBuildResult, 0);
    EXPECT_EQ(Fake11CallCount("CreateBuffer") - created, 4);
    EXPECT_EQ(Fake11.CallingThreads, std::set<std::thread::id>{std::this_thread::get_id()});
    ASSERT_EQ(MDL_PF_ReleaseModelBaseVertexBuffers(scene.Built.BaseHandle), 0);
}

// The scene on the recording device: the cube, its outline and the strip
// each one indexed draw from the shared buffers, with three model shader
// pairs made for them (and made once); the strip's bones in the model-matrix buffer in its
// list's order; a mesh whose alpha is 0 draws nothing.
TEST_F(ModelD3D11Test, TheSceneDrawsEachListAndTheOutlineWithModelShaders) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    // What is drawn, not where the camera stands: no culling by the box.
    scene.Built.Base->Frames[0].CullingOff = 1;
    Graphics_SetLightingEnable(1);
    Fake11.RecordDraws = true;
    const int draws = Fake11CallCount("DrawIndexed");
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    EXPECT_EQ(Fake11CallCount("DrawIndexed") - draws, 3) << "cube, its outline, strip";
    EXPECT_EQ(Graphics_D3D11_ShadersModel_Count(), 8) << "three pairs, and the two layouts' first vertex shaders";
    ASSERT_EQ(Fake11.Draws.size(), 3u);
    EXPECT_EQ(Fake11.Draws[0].Stride, 64u);
    EXPECT_EQ(Fake11.Draws[2].Stride, 84u) << "four bones";
    const float* matrices = D3D11Shaders.Common[D3D11_CB_MODEL_MATRIX]->Data;
    EXPECT_EQ(std::memcmp(matrices, &scene.Bones[0], 48), 0);
    EXPECT_EQ(std::memcmp(matrices + 12, &scene.Bones[2], 48), 0);
    // Drawing again makes nothing new.
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    EXPECT_EQ(Graphics_D3D11_ShadersModel_Count(), 8);
    scene.Built.Model->Materials[1].Diffuse[3] = 0.0f;
    const int before = Fake11CallCount("DrawIndexed");
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    EXPECT_EQ(Fake11CallCount("DrawIndexed") - before, 2) << "the invisible strip is left out";
}

// A model binds its own index buffers; the shapes' shared index buffer
// drawn after it must be bound again, though it was the one bound before.
TEST_F(ModelD3D11Test, AnIndexedShapeAfterTheModelDrawsWithItsOwnIndices) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    scene.Built.Base->Frames[0].CullingOff = 1;
    const float vertices[3 * 4] = {0, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0};  // position and colour
    const uint16_t indices[3] = {2, 1, 0};
    const auto drawShape = [&] {
        return Graphics_D3D11_SharedBuffer_DrawIndexed(3, D3D11_TOPOLOGY_TRIANGLE_LIST, vertices, 3, indices, 3,
                                                       DXGI_FMT_R16_UINT, 1);
    };
    Fake11.RecordDraws = true;
    ASSERT_EQ(drawShape(), 0);
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    Fake11.Draws.clear();
    ASSERT_EQ(drawShape(), 0);
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    EXPECT_EQ(Fake11.Draws[0].Indices, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(Fake11.IndexBuffer, D3D11DeviceState.SharedIndexBuffer);
}

// The meshes send their materials and colour sources past the front end: a
// lit standard 3D draw after the model lights with the front end's material
// again, not the last mesh's, and with the material as its colour source.
TEST_F(ModelD3D11Test, ALitDrawAfterTheModelTakesTheFrontEndsMaterialAgain) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    scene.Built.Base->Frames[0].CullingOff = 1;
    for (int i = 0; i < scene.Built.Base->MeshCount; ++i) {
        scene.Built.Base->Meshes[i].VertexColor = 1;
        scene.Built.Base->Meshes[i].VertexSpecular = 1;
    }
    Graphics_SetLightingEnable(1);
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(DRAWPREP_LIGHTING), 0);
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(DRAWPREP_LIGHTING), 0);
    constexpr int MATERIAL_DIFFUSE_FLOAT = 168, COLOUR_SOURCE_WORD = 181;
    const float* lighting = D3D11Shaders.Common[D3D11_CB_LIGHTING]->Data;
    const MATERIAL_PARAMS& frontEnd = GraphicsState.Draw.Transform.Material;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(lighting[MATERIAL_DIFFUSE_FLOAT + c], frontEnd.Diffuse[c]) << c;
    int32_t sources[2] = {};
    std::memcpy(sources, lighting + COLOUR_SOURCE_WORD, sizeof sources);
    EXPECT_EQ(sources[0], SHADER_3D_COLOUR_FROM_MATERIAL);
    EXPECT_EQ(sources[1], SHADER_3D_COLOUR_FROM_MATERIAL);
}

// The cube's toon material: the lights' ambient reaches the shader times
// the material's own, as for every other material (it was forced to the
// light's own), and the first-kind toon switch is on; the strip's plain
// material has its own ambient and the switch off.
TEST_F(ModelD3D11Test, AToonMaterialScalesTheLightsAmbientByItsOwnAndSetsTheToonSwitch) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    Graphics_SetLightingEnable(1);
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);  // the lights reach the device
    const LIGHT_DESC& light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF]->Desc;
    ASSERT_GT(light.Ambient[0], 0.0f);
    const float* transform = D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data;
    const float* lighting = D3D11Shaders.Common[D3D11_CB_LIGHTING]->Data;
    const float& toon1 = transform[4 * SHADER_MODEL_SCALAR + SHADER_MODEL_TOON1_LANE];
    const float& ambient = lighting[4 * SHADER_3D_LIGHT_AMBIENT];
    ASSERT_EQ(MDL_D3D11_SetMeshMaterial(&scene.Built.Model->Meshes[0]), 1);
    EXPECT_EQ(toon1, 1.0f);
    EXPECT_FLOAT_EQ(ambient, light.Ambient[0] * ModelScene::TOON_AMBIENT);
    ASSERT_EQ(MDL_D3D11_SetMeshMaterial(&scene.Built.Model->Meshes[1]), 1);
    EXPECT_EQ(toon1, 0.0f);
    EXPECT_FLOAT_EQ(ambient, light.Ambient[0] * 0.4f);
    EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
}

// Far from the origin in double precision, the camera beside the model at
// x = 1e8: the shaders read an identity view, the cube's world carries the
// view with the quarter a single-precision sum would lose, the bones carry
// it too, and the end of the model gives the view back.
TEST_F(ModelD3D11Test, DoubleFramesFoldTheViewInDoublePrecision) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    MODEL_HANDLE* model = scene.Built.Model;
    ASSERT_EQ(ModelScene::PlaceFarFromOrigin(&scene), 0);
    ASSERT_EQ(MDL_RenderModel(model), 0);  // the meshes' attributes; then step by step
    const float* transform = D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data;
    constexpr int VIEW_X = 32 + 3, WORLD_X = 44 + 3;  // the translations' places in the rows
    EXPECT_EQ(transform[VIEW_X], float(-ModelScene::FAR_X));
    ASSERT_EQ(MDL_D3D11_SetDrawStates(model), 0);
    EXPECT_EQ(transform[VIEW_X], 0.0f) << "identity view";
    MDL_D3D11_DrawMesh(&model->Meshes[0], -1);
    EXPECT_EQ(transform[WORLD_X], 0.25f);
    MDL_D3D11_DrawMesh(&model->Meshes[1], -1);
    const float* bones = D3D11Shaders.Common[D3D11_CB_MODEL_MATRIX]->Data;
    EXPECT_EQ(bones[3], 0.0f);
    EXPECT_EQ(bones[12 + 3], 1.0f);
    EXPECT_EQ(bones[12 + 11], 100.0f);
    EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
    EXPECT_EQ(transform[VIEW_X], float(-ModelScene::FAR_X)) << "the view back";
    GraphicsState.Draw.DoubleMatrices = 0;
}

// One writer of the projection: in a draw area off the corner, with the
// camera's viewport moved, the model's points land where the front end puts
// them, and 2D drawing afterwards gets the screen's projection back.
TEST_F(ModelD3D11Test, TheModelIsDrawnThroughTheCameraFittedIntoTheDrawArea) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    ASSERT_EQ(Graphics_SetClipArea(40, 30, 280, 200), 0);
    ASSERT_EQ(Graphics_Camera_SetScreenCenterD(150.0, 100.0), 0);
    Graphics_BeginHardware2DDraw();  // a 2D draw came first
    ASSERT_EQ(MDL_D3D11_SetDrawStates(scene.Built.Model), 0);
    for (const Vector3D world : {Vector3D{150.0, 100.0, 0.0}, Vector3D{60.0, 190.0, 40.0}}) {
        Vector3D expected{};
        Graphics_Camera_WorldToScreenPosD(&expected, world);
        const Vector3D device = D3D11Fake_DevicePixelOf(world);
        EXPECT_NEAR(device.x, expected.x, 1e-3);
        EXPECT_NEAR(device.y, expected.y, 1e-3);
    }
    EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
    Graphics_BeginHardware2DDraw();
    const float* projection = D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data + 16;
    EXPECT_EQ(projection[0], 2.0f / 240.0f);
    EXPECT_EQ(projection[3], -1.0f - 2.0f * 40.0f / 240.0f);
}

// A shape drawn after textured drawing draws a model waiting for its pack
// draw first, so the shape covers the model it was asked for after.
TEST_F(ModelD3D11Test, AShapeAfterATexturedDrawDrawsTheWaitingModelFirst) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    scene.Built.Base->Frames[0].CullingOff = 1;
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, ModelScene::MakeCheckerGraph(), 1), 0);
    ModelSystem.PackDrawSlot = scene.Built.Model;
    Fake11.RecordDraws = true;
    Fake11.Draws.clear();
    ASSERT_EQ(Graphics_DrawShape_Rect(10, 10, 20, 20, 0xFFFFFF, 1), 0);
    EXPECT_EQ(ModelSystem.PackDrawSlot, nullptr);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    ASSERT_EQ(Fake11.Draws.size(), 5u) << "the graph, the model's three, the box";
    EXPECT_EQ(Fake11.Draws[0].Stride, sizeof(VERTEX_2D));
    EXPECT_EQ(Fake11.Draws[1].Stride, 64u);
    EXPECT_EQ(Fake11.Draws[4].Stride, 20u) << "the box last";
}

TEST_F(ModelD3D11Test, TheWorkBufferOnlyGrows) {
    ASSERT_EQ(MDL_D3D11_SetupWorkBuffer(100), 0);
    EXPECT_EQ(MDL_D3D11_WorkBufferBytes(), 16496) << "the request, 16 KB spare, 16-byte steps";
    void* first = MDL_D3D11_WorkBuffer();
    ASSERT_EQ(MDL_D3D11_SetupWorkBuffer(16000), 0);
    EXPECT_EQ(MDL_D3D11_WorkBuffer(), first);
    ASSERT_EQ(MDL_D3D11_SetupWorkBuffer(20000), 0);
    EXPECT_EQ(MDL_D3D11_WorkBufferBytes(), 36384);
    EXPECT_EQ(MDL_PF_Terminate(), 0);
    EXPECT_EQ(MDL_D3D11_WorkBufferBytes(), 0);
}

constexpr int MD11PP_CHECKER_TEXTURE = 0;
// A device below level 10 (per-vertex lighting only).
constexpr uint32_t MD11PP_LEVEL_9_3 = 0x9300;

// A user shader of a kind, from code the stand-in takes as it is.
int UserShader(int kind) {
    static const char code[] = "user shader code";
    return Graphics_Shader_CreateHandleFromMemory(kind, code, sizeof code, 0, 0, nullptr);
}

// The scene lit and its cube without the outline, so a cube drawn alone
// leaves its own pair bound.

ModelScene::Scene Md11ppScene() {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    scene.Built.Base->Frames[0].CullingOff = 1;
    scene.Built.Model->NoOutlineBuiltIn = 1;
    Graphics_SetLightingEnable(1);
    return scene;
}

void Md11ppDrawCube(const ModelScene::Scene& scene) {
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);  // attributes and lights
    ASSERT_EQ(MDL_D3D11_SetDrawStates(scene.Built.Model), 0);
    MDL_D3D11_DrawMesh(&scene.Built.Model->Meshes[0], -1);
}

// The cube's per-pixel entry under the default (directional) light.
int Md11ppPerPixelPixel(int normalMap, int material) {
    const int32_t types[3] = {3, 0, 0};
    const int classes = Shader3D_ClassCombo(Shader3D_LightComboTables(), types);
    return SHADER_MODEL_FIRST_PPL_PIXEL + ShaderModel_PplPixel(classes, normalMap, material, 0, 0);
}

// Sphere mode 0, 1 (added) and 2 (multiplied), on both kinds of device.
TEST_F(ModelD3D11Test, TheSecondToonKindBindsItsRampsAndSphereMap) {
    ModelScene::Scene scene = Md11ppScene();
    MODEL_BASE_MATERIAL& cube = scene.Built.Base->Materials[0];
    cube.Kind = MODEL_MATERIAL_TOON2;
    cube.DiffuseGradTexture = -1;
    cube.SpecularGradTexture = -2;
    cube.SphereMapTexture = MD11PP_CHECKER_TEXTURE;
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const uint32_t level = D3D11State.FeatureLevel;
    for (int sphere = 0; sphere < 3; ++sphere) {
        cube.SphereMapMode = sphere;
        for (uint32_t deviceLevel : {level, MD11PP_LEVEL_9_3}) {
            SCOPED_TRACE(testing::Message() << "sphere " << sphere << " level " << std::hex << deviceLevel);
            D3D11State.FeatureLevel = deviceLevel;
            Md11ppDrawCube(scene);
            const int material = SHADER_MODEL_MATERIAL_TOON2 + sphere;
            const int expected = deviceLevel == level ? Md11ppPerPixelPixel(0, material)
                                                      : SHADER_MODEL_FIRST_PVL_PIXEL + ShaderModel_PvlPixel(material, 0, 0);
            ASSERT_NE(Graphics_D3D11_ModelPixelShader(expected), nullptr);
            EXPECT_EQ(D3D11DeviceState.PixelShader, Graphics_D3D11_ModelPixelShader(expected));
            const D3D11_SRV* const* bound = D3D11DeviceState.Resources;
            EXPECT_EQ(bound[SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION], MDL_D3D11_GetGraphView(MDL_GetBuiltInToonRamp(-1)));
            EXPECT_EQ(bound[SHADER_MODEL_TEXTURE_SPECULAR_GRADATION], MDL_D3D11_GetGraphView(MDL_GetBuiltInToonRamp(-2)));
            const D3D11_SRV* sphereView = MDL_D3D11_GetGraphView(scene.Built.Base->Textures[0].Graph);
            EXPECT_EQ(bound[SHADER_MODEL_TEXTURE_SPHERE], sphere != 0 ? sphereView : nullptr);
            const float* transform = D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data;
            EXPECT_EQ(transform[4 * SHADER_MODEL_SCALAR + SHADER_MODEL_TOON1_LANE], 0.0f) << "not the first kind";
            EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
        }
    }
    D3D11State.FeatureLevel = level;
}

// The cube's buffers carry the tangent frame once its material has a
// normal map; the map's texture on slot 1 selects the normal-map entry, a
// texture index with nothing behind it the plain one (a blank would tilt
// every normal).
TEST_F(ModelD3D11Test, ANormalMapIsBoundAndSelectedOnlyWhenItsTextureIsThere) {
    ModelScene::Scene scene = Md11ppScene();
    MODEL_BASE_MATERIAL& cube = scene.Built.Base->Materials[0];
    cube.NormalMap = 1;
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    EXPECT_EQ(scene.Built.Base->TriangleLists[0].VertexBuffer->VertexBytes, 88) << "rigid with the tangent frame";
    struct Case {
        int Texture;
        bool Mapped;
    };
    for (const Case c : {Case{MD11PP_CHECKER_TEXTURE, true}, Case{5, false}}) {
        cube.NormalMapTexture = c.Texture;
        Md11ppDrawCube(scene);
        const int expected = Md11ppPerPixelPixel(c.Mapped ? 1 : 0, SHADER_MODEL_MATERIAL_TOON1);
        EXPECT_EQ(D3D11DeviceState.PixelShader, Graphics_D3D11_ModelPixelShader(expected)) << c.Texture;
        EXPECT_EQ(D3D11DeviceState.Resources[SHADER_MODEL_TEXTURE_NORMAL_MAP],
                  c.Mapped ? MDL_D3D11_GetGraphView(scene.Built.Base->Textures[0].Graph) : nullptr)
            << c.Texture;
        EXPECT_EQ(D3D11DeviceState.InputLayout, Graphics_D3D11_InputLayout_Model(1, 0)) << "the buffers' layout either way";
        EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
    }
}

// A material's alpha test picks the pixel shader's comparison variant only
// for a function the plain variant does not do already (it keeps what is
// greater than the reference). A material without a test sends the
// reference -1, whatever reference it holds, so the plain variant cuts
// nothing out (Direct3D 9 turns its test off there).
TEST_F(ModelD3D11Test, OnlyAnAlphaTestOtherThanGreaterTakesTheComparisonVariant) {
    ModelScene::Scene scene = Md11ppScene();
    MODEL_BASE_MATERIAL& cube = scene.Built.Base->Materials[0];
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const int32_t types[3] = {3, 0, 0};
    const int classes = Shader3D_ClassCombo(Shader3D_LightComboTables(), types);
    const struct {
        int Function, Variant, Reference;
    } cases[] = {{0, 0, -1}, {int(D3D11_COMPARISON_GREATER_), 0, 128}, {int(D3D11_COMPARISON_GREATER_EQUAL_), 1, 128}};
    constexpr int ALPHA_REF_FLOAT = 5;
    const float& reference = D3D11Shaders.Common[D3D11_CB_PIXEL]->Data[ALPHA_REF_FLOAT];
    for (const auto& c : cases) {
        cube.AlphaTestFunction = c.Function;
        cube.AlphaTestRef = 128;
        Md11ppDrawCube(scene);
        const int expected =
            SHADER_MODEL_FIRST_PPL_PIXEL + ShaderModel_PplPixel(classes, 0, SHADER_MODEL_MATERIAL_TOON1, 0, c.Variant);
        ASSERT_NE(Graphics_D3D11_ModelPixelShader(expected), nullptr) << c.Function;
        EXPECT_EQ(D3D11DeviceState.PixelShader, Graphics_D3D11_ModelPixelShader(expected)) << c.Function;
        EXPECT_FLOAT_EQ(reference, float(c.Reference) / 255.0f) << c.Function;
        EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
    }
}

// A rigid list with shapes gets the instance's own vertex buffer at the
// build; the draw's shape step sends the list into it with the shaped
// positions (the cube's first face pushed out by 10), the other vertices and
// their colours as the shared buffer has them. A packed base's instance
// buffer holds every copy, each on its own bone, and its packed draws read
// them from it.
TEST_F(ModelD3D11Test, AShapedListIsSentIntoItsInstanceBufferWithTheShapedVertices) {
    struct Case {
        const char* Name;
        int Copies;  // 0: not packed
        int Skin;
    } cases[] = {{"single", 0, MODEL_SKIN_RIGID}, {"packed", 3, MODEL_SKIN_4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
        if (c.Copies > 0) ModelPack::Configure(&scene, c.Copies);
        scene.Built.Base->Frames[0].CullingOff = 1;  // the cube drawn first whatever the camera
        ModelShapeScene::Add(&scene, 0, [](int vertex, const float*, const float*, float* position, float*) {
            if (vertex < 4) position[2] = 10.0f;
        })->Ratio = 1.0f;
        ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
        MODEL_HANDLE* model = scene.Built.Model;
        auto* own = static_cast<D3D11_TEXTURE2D*>(model->ListBuffers[0].Instance[0]);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(model->ListBuffers[1].Instance[0], nullptr) << "the strip has no shapes";
        std::vector<Matrix4x3F> sets = ModelPack::Sets(scene, c.Copies, {0.0f, 0.0f}, {100.0f, 0.0f});
        ModelPack::Queue(&scene, &sets);
        Fake11.Draws.clear();
        ASSERT_EQ(MDL_RenderModel(model), 0);
        const std::vector<uint8_t>& sent = Fake11Pixels(own);
        const MODEL_VERTEX_LAYOUT layout = MDL_VertexLayout(MODEL_FAMILY_D3D11, c.Skin, 0, 0);
        const int copies = std::max(c.Copies, 1);
        ASSERT_EQ(sent.size(), size_t(layout.Bytes) * ModelScene::CUBE_VERTICES * size_t(copies));
        const MODEL_TRIANGLE_LIST* cube = &scene.Built.Base->TriangleLists[0];
        std::vector<uint8_t> plain(sent.size());
        MDL_WritePackCopiesTo(layout, scene.Built.Base, cube, plain.data());
        for (int k = 0; k < copies; ++k) {
            for (int v : {0, 3, 4, 23}) {
                const size_t at = size_t(k * ModelScene::CUBE_VERTICES + v) * size_t(layout.Bytes);
                float z, baseZ;
                std::memcpy(&z, &sent[at + size_t(layout.Position) + 8], 4);
                std::memcpy(&baseZ, &plain[at + size_t(layout.Position) + 8], 4);
                EXPECT_FLOAT_EQ(z, baseZ + (v < 4 ? 10.0f : 0.0f)) << "copy " << k << " vertex " << v;
                EXPECT_EQ(std::memcmp(&sent[at + size_t(layout.Diffuse)], &plain[at + size_t(layout.Diffuse)],
                                      size_t(layout.Bytes - layout.Diffuse)),
                          0)
                    << "colours, coordinates and bones of copy " << k << " vertex " << v;
            }
        }
        ASSERT_FALSE(Fake11.Draws.empty());
        EXPECT_EQ(Fake11.Draws[0].Vertices, sent) << "the cube drawn from its own buffer, every copy";
    }
}

// The scene's base drawn packed, three copies a list: the queued instances
// go out in batches of three, each draw covering its copies' indices (the
// cube's copies in the four-bone layout too), the last batch's matrices in
// the model-matrix buffer, instance after instance; the queue is empty
// afterwards. With nothing queued the model draws once, from its own
// matrices.
TEST_F(ModelD3D11Test, QueuedInstancesDrawInBatchesOfTheCopiesWithTheirOwnMatrices) {
    constexpr int COPIES = 3;
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    ModelPack::Configure(&scene, COPIES);
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    MODEL_HANDLE* model = scene.Built.Model;
    struct Case {
        const char* Name;
        int Queued;
        std::vector<size_t> Indices;  // of each draw: cube, its outline, strip
    } cases[] = {
        {"nothing queued", 0, {36, 36, 24}},
        {"one batch", 3, {108, 108, 72}},
        {"a short last batch draws only its own copies", 4, {108, 36, 108, 36, 72, 24}},
    };
    const float* matrices = D3D11Shaders.Common[D3D11_CB_MODEL_MATRIX]->Data;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<Matrix4x3F> sets = ModelPack::Sets(scene, c.Queued, {0.0f, 0.0f}, {100.0f, 0.0f});
        ModelPack::Queue(&scene, &sets);
        Fake11.Draws.clear();
        ASSERT_EQ(MDL_RenderModel(model), 0);
        EXPECT_EQ(model->PackQueued, 0);
        ASSERT_EQ(Fake11.Draws.size(), c.Indices.size());
        for (size_t i = 0; i < c.Indices.size(); ++i) {
            EXPECT_EQ(Fake11.Draws[i].Indices.size(), c.Indices[i]) << "draw " << i;
            EXPECT_EQ(Fake11.Draws[i].Stride, 84u) << "the four-bone layout, draw " << i;
        }
        if (c.Queued == 0) continue;
        // The strip's last batch: each instance's two bones.
        const int first = (c.Queued - 1) / COPIES * COPIES;
        for (int j = 0; j < c.Queued - first; ++j)
            for (int b = 0; b < 2; ++b)
                EXPECT_EQ(std::memcmp(matrices + 12 * (2 * j + b), &sets[size_t(first + j) * ModelPack::SET + b], 48), 0)
                    << "instance " << first + j << " bone " << b;
    }
}

// In user-shader mode the user's own pair draws the cube in place of the
// built-in one, and a pixel handle that is no pixel shader leaves the draw
// to the built-in pair. The diffuse texture's sampler takes the texture's U
// and V modes each (it took U for both).
TEST_F(ModelD3D11Test, UserShadersReplaceTheBuiltInPairAndTheDiffuseSamplerTakesUAndV) {
    ModelScene::Scene scene = Md11ppScene();
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const char code[] = "user shader code";
    const int vertex = Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_VERTEX, code, sizeof code, 0, 0, nullptr);
    const int pixel = Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, code, sizeof code, 0, 0, nullptr);
    ASSERT_GT(vertex, 0);
    ASSERT_GT(pixel, 0);
    const auto object = [](int handle) { return *static_cast<void**>(Graphics_GetShaderEntry(handle, nullptr)->BackendData); };
    MODEL_BASE_TEXTURE& texture = scene.Built.Base->Textures[MD11PP_CHECKER_TEXTURE];
    texture.AddressU = D3D11_ADDRESS_WRAP_;
    texture.AddressV = D3D11_ADDRESS_CLAMP_;
    ASSERT_EQ(Graphics_Shader_SetVertexShader(vertex), 0);
    ASSERT_EQ(Graphics_Shader_SetPixelShader(pixel), 0);
    ModelSystem.UserShaderMode = 1;
    Md11ppDrawCube(scene);
    EXPECT_EQ(D3D11DeviceState.VertexShader, object(vertex));
    EXPECT_EQ(D3D11DeviceState.PixelShader, object(pixel));
    const D3D11_SAMPLER_DESC_& diffuse = D3D11DeviceState.Samplers[SHADER_MODEL_TEXTURE_DIFFUSE];
    EXPECT_EQ(diffuse.AddressU, uint32_t(D3D11_ADDRESS_WRAP_));
    EXPECT_EQ(diffuse.AddressV, uint32_t(D3D11_ADDRESS_CLAMP_));
    EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
    // A vertex shader where the pixel one belongs cannot be bound.
    GraphicsState.UserShaders.PixelShader = vertex;
    Md11ppDrawCube(scene);
    EXPECT_NE(D3D11DeviceState.PixelShader, object(pixel));
    EXPECT_NE(D3D11DeviceState.PixelShader, nullptr) << "the built-in pair";
    EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
    ModelSystem.UserShaderMode = 0;
    GraphicsState.UserShaders.VertexShader = GraphicsState.UserShaders.PixelShader = 0;
}

// The user's geometry shader (Shader handle kind 2) draws the cube between
// the user's pair; without one, and with the built-in pair, the geometry
// stage is empty again.
TEST_F(ModelD3D11Test, AUsersGeometryShaderDrawsBetweenTheUsersPairAndLeavesWithIt) {
    ModelScene::Scene scene = Md11ppScene();
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const int vertex = UserShader(GRAPHICS_SHADER_VERTEX), pixel = UserShader(GRAPHICS_SHADER_PIXEL);
    const int geometry = UserShader(GRAPHICS_SHADER_GEOMETRY);
    ASSERT_GT(vertex, 0);
    ASSERT_GT(pixel, 0);
    ASSERT_GT(geometry, 0);
    void* object = *static_cast<void**>(Graphics_GetShaderEntry(geometry, nullptr)->BackendData);
    ASSERT_EQ(Graphics_Shader_SetVertexShader(vertex), 0);
    ASSERT_EQ(Graphics_Shader_SetPixelShader(pixel), 0);
    GraphicsState.UserShaders.GeometryShader = geometry;  // no operation of the system sets it
    ModelSystem.UserShaderMode = 1;
    const auto cubeDrawsWith = [&](const void* stage) {
        Fake11.Draws.clear();
        Md11ppDrawCube(scene);
        EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
        int drawn = 0;
        for (const FAKE11_DRAW& draw : Fake11.Draws) drawn += !draw.Indices.empty() && draw.GeometryShader == stage;
        return drawn;
    };
    EXPECT_GT(cubeDrawsWith(object), 0) << "the user's geometry shader";
    GraphicsState.UserShaders.GeometryShader = 0;
    EXPECT_GT(cubeDrawsWith(nullptr), 0) << "none set";
    GraphicsState.UserShaders.GeometryShader = geometry;
    ASSERT_GT(cubeDrawsWith(object), 0);
    ModelSystem.UserShaderMode = 0;
    EXPECT_GT(cubeDrawsWith(nullptr), 0) << "the built-in pair";
    GraphicsState.UserShaders = USER_SHADER_SETTINGS{};
}

}  // namespace
