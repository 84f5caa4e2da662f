// The Direct3D 11 model renderer's per-pixel choice on the recording
// device: lit meshes take the per-pixel pair on a level 10 device and the
// per-vertex pair below it; the second toon kind binds its ramps and sphere
// map and picks its sphere variant; a normal map is bound on slot 1 and
// selects the normal-map entries only when its texture is there.
#include <gtest/gtest.h>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelSceneSupport.h"
#include "TvD3D11.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11ShadersModel.h"
#include "TvModelD3D11.h"

using namespace Tovix;

namespace {

constexpr int MD11PP_CHECKER_TEXTURE = 0;
// A device below level 10 (per-vertex lighting only).
constexpr uint32_t MD11PP_LEVEL_9_3 = 0x9300;

class ModelD3D11PerPixelTest : public ::testing::Test {
protected:
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};
    ModelScene::Scene scene;

    void SetUp() override {
        backend.Table = Graphics_D3D11_MakeBackendTable();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(320, 240, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        SystemState.Initialised = 1;
        MDL_RegisterHandleTypes();
        scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
        scene.Built.Base->Frames[0].CullingOff = 1;
        scene.Built.Model->NoOutlineBuiltIn = 1;  // the mesh's own pair stays bound
        Graphics_SetLightingEnable(1);
    }
    void TearDown() override {
        MDL_ShutdownModelSystem();
        GraphicsTest_ShutDown();
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
    MODEL_BASE_MATERIAL& Cube() { return scene.Built.Base->Materials[0]; }
    // Draws the cube alone; the pixel shader and textures it left bound.
    void DrawCube() {
        ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);  // attributes and lights
        ASSERT_EQ(MDL_D3D11_SetDrawStates(scene.Built.Model), 0);
        MDL_D3D11_DrawMesh(&scene.Built.Model->Meshes[0], -1);
    }
    // The entries of the cube under the default (directional) light.
    static int PerPixelPixel(int normalMap, int material) {
        const int32_t types[3] = {3, 0, 0};
        const int classes = Shader3D_ClassCombo(Shader3D_LightComboTables(), types);
        return SHADER_MODEL_FIRST_PPL_PIXEL + ShaderModel_PplPixel(classes, normalMap, material, 0, 0);
    }
    static D3D11_SRV* View(int graph) { return MDL_D3D11_GetGraphView(graph); }
};


// Sphere mode 0, 1 (added) and 2 (multiplied), on both kinds of device.
TEST_F(ModelD3D11PerPixelTest, TheSecondToonKindBindsItsRampsAndSphereMap) {
    Cube().Kind = MODEL_MATERIAL_TOON2;
    Cube().DiffuseGradTexture = -1;
    Cube().SpecularGradTexture = -2;
    Cube().SphereMapTexture = MD11PP_CHECKER_TEXTURE;
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const uint32_t level = D3D11State.FeatureLevel;
    for (int sphere = 0; sphere < 3; ++sphere) {
        Cube().SphereMapMode = sphere;
        for (uint32_t deviceLevel : {level, MD11PP_LEVEL_9_3}) {
            SCOPED_TRACE(testing::Message() << "sphere " << sphere << " level " << std::hex << deviceLevel);
            D3D11State.FeatureLevel = deviceLevel;
            DrawCube();
            const int material = SHADER_MODEL_MATERIAL_TOON2 + sphere;
            const int expected = deviceLevel == level ? PerPixelPixel(0, material)
                                                      : SHADER_MODEL_FIRST_PVL_PIXEL + ShaderModel_PvlPixel(material, 0, 0);
            ASSERT_NE(Graphics_D3D11_ModelPixelShader(expected), nullptr);
            EXPECT_EQ(D3D11DeviceState.PixelShader, Graphics_D3D11_ModelPixelShader(expected));
            const D3D11_SRV* const* bound = D3D11DeviceState.Resources;
            EXPECT_EQ(bound[SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION], View(MDL_GetBuiltInToonRamp(-1)));
            EXPECT_EQ(bound[SHADER_MODEL_TEXTURE_SPECULAR_GRADATION], View(MDL_GetBuiltInToonRamp(-2)));
            EXPECT_EQ(bound[SHADER_MODEL_TEXTURE_SPHERE], sphere != 0 ? View(scene.Built.Base->Textures[0].Graph) : nullptr);
            const float* transform = D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data;
            EXPECT_EQ(transform[4 * SHADER_MODEL_SCALAR + SHADER_MODEL_TOON1_LANE], 0.0f) << "not the first kind";
            EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
        }
    }
    D3D11State.FeatureLevel = level;
}

// The strip's buffers carry the tangent frame once its material has a
// normal map; the map's texture on slot 1 selects the normal-map entry, a
// texture index with nothing behind it the plain one (a blank would tilt
// every normal).
TEST_F(ModelD3D11PerPixelTest, ANormalMapIsBoundAndSelectedOnlyWhenItsTextureIsThere) {
    Cube().NormalMap = 1;
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    EXPECT_EQ(scene.Built.Base->TriangleLists[0].VertexBuffer->VertexBytes, 88) << "rigid with the tangent frame";
    struct Case {
        int Texture;
        bool Mapped;
    };
    for (const Case c : {Case{MD11PP_CHECKER_TEXTURE, true}, Case{5, false}}) {
        Cube().NormalMapTexture = c.Texture;
        DrawCube();
        const int expected = PerPixelPixel(c.Mapped ? 1 : 0, SHADER_MODEL_MATERIAL_TOON1);
        EXPECT_EQ(D3D11DeviceState.PixelShader, Graphics_D3D11_ModelPixelShader(expected)) << c.Texture;
        EXPECT_EQ(D3D11DeviceState.Resources[SHADER_MODEL_TEXTURE_NORMAL_MAP],
                  c.Mapped ? View(scene.Built.Base->Textures[0].Graph) : nullptr)
            << c.Texture;
        EXPECT_EQ(D3D11DeviceState.InputLayout, Graphics_D3D11_InputLayout_Model(1, 0)) << "the buffers' layout either way";
        EXPECT_EQ(MDL_PF_EndModelDraw(), 0);
    }
}

}  // namespace
