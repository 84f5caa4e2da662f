// The Direct3D 11 model shader set on the recording stand-in: nothing made
// before a model draw asks, each pair and layout made once, the per-vertex
// pair while the per-pixel entries are empty, failures reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "ShaderArchiveBuild.h"
#include "Support/TestLog.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11ShadersModel.h"
#include "TvShaderCodeBuiltIn.inc"
#include "TvSystem.h"

using namespace Tovix;

namespace {

// Covers the way from a draw state to device objects. ShaderModel_Choose turns a
// SHADER_MODEL_DRAW_STATE into entry numbers and needs no device, so its test runs without the
// fixture. The fixture tests hand the chosen numbers to Graphics_D3D11_ModelShader_Bind, then read
// the result from the shader count, the call record and the log. Each of them gets its own
// start-up and shut-down of the graphics system.
class D3D11ModelShaderFakeTest : public ::testing::Test {
protected:
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};

    void SetUp() override {
        // The table and screen settings go in before Graphics_StartUp; a failed start ends SetUp
        // at the assertion, before Initialised is set.
        backend.Table = Graphics_D3D11_MakeBackendTable();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
    }
    void TearDown() override {
        GraphicsTest_ShutDown();
        // Counted after the shut-down, so a shader or layout left unreleased shows as a remainder.
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
};

const std::vector<std::string>& DsmEntries() {
    // Unpacked on the first call and then kept, in the numbering SHADER_MODEL_CHOICE uses, so a
    // chosen number indexes it directly.
    static const std::vector<std::string> entries = TovixTools::ShaderArchive_Entries(
        TovixTools::ShaderArchive_UnpackText(ShaderCodeD3D11Model), SHADER_MODEL_ENTRY_COUNT,
        2 * SHADER_MODEL_ENTRY_COUNT);
    return entries;
}

// A toon cube under one directional light, as the model scene draws it.
SHADER_MODEL_DRAW_STATE DsmToonCube() {
    SHADER_MODEL_DRAW_STATE s{};
    s.Lighting = 1;
    s.LightTypes[0] = 3;
    s.Material = SHADER_MODEL_MATERIAL_TOON1;
    s.PerPixelAllowed = 1;
    return s;
}

TEST(D3D11ModelShaderChoice, SelectorsPickTheirTablesEntries) {
    const SHADER_LIGHT_COMBO_TABLES& tables = Shader3D_LightComboTables();
    SHADER_MODEL_CHOICE c;
    // One state is altered step by step, so later choices still carry skin 2, fog 3 and layer 2.
    SHADER_MODEL_DRAW_STATE s = DsmToonCube();
    s.Skin = 2;
    s.FogKind = 3;
    s.Layer = 2;
    s.AlphaTest = 1;
    ASSERT_EQ(ShaderModel_Choose(s, &c), 0);
    // Only light slot 0 is set, to type 3, giving key 3 * 16 = 48; the unlit choice below passes
    // plain 0 instead.
    EXPECT_EQ(c.Vertex, SHADER_MODEL_FIRST_PVL_VERTEX + ShaderModel_PvlVertex(2, 3, 1 + tables.ThreeByKey[3 * 16]));
    EXPECT_EQ(c.Pixel, SHADER_MODEL_FIRST_PVL_PIXEL + ShaderModel_PvlPixel(SHADER_MODEL_MATERIAL_TOON1, 2, 1));
    EXPECT_EQ(c.PerPixelPixel, SHADER_MODEL_FIRST_PPL_PIXEL +
                                   ShaderModel_PplPixel(tables.ClassByKey[2 * 9], 0, SHADER_MODEL_MATERIAL_TOON1, 2, 1));
    s.Lighting = 0;
    ASSERT_EQ(ShaderModel_Choose(s, &c), 0);
    EXPECT_EQ(c.Vertex, SHADER_MODEL_FIRST_PVL_VERTEX + ShaderModel_PvlVertex(2, 3, 0));
    // PerPixelAllowed is still 1 here: turning lighting off is enough to leave no per-pixel entry,
    // marked by -1.
    EXPECT_EQ(c.PerPixelVertex, -1);
    s.Outline = 1;
    ASSERT_EQ(ShaderModel_Choose(s, &c), 0);
    EXPECT_EQ(c.Vertex, SHADER_MODEL_FIRST_OUTLINE_VERTEX + ShaderModel_OutlineVertex(2, 3));
    EXPECT_EQ(c.Pixel, SHADER_MODEL_FIRST_OUTLINE_PIXEL);
    // Outline stays set, so this also shows that shadow-map drawing takes precedence for the pixel
    // entry.
    s.ShadowMapDrawing = 1;
    ASSERT_EQ(ShaderModel_Choose(s, &c), 0);
    EXPECT_EQ(c.Pixel, SHADER_MODEL_FIRST_SHADOW_PIXEL + 1);
    s.Skin = 3;
    EXPECT_EQ(ShaderModel_Choose(s, &c), -1);
}

TEST_F(D3D11ModelShaderFakeTest, PairsAndLayoutsAreMadeOnFirstUseOnly) {
    EXPECT_EQ(Graphics_D3D11_ShadersModel_Count(), 0) << "nothing before a model draw";
    SHADER_MODEL_CHOICE c;
    ASSERT_EQ(ShaderModel_Choose(DsmToonCube(), &c), 0);
    ASSERT_EQ(Graphics_D3D11_ModelShader_Bind(c), 1);
    EXPECT_EQ(Graphics_D3D11_ShadersModel_Count(), 2);
    EXPECT_EQ(Fake11.LastShaderCode, DsmEntries()[size_t(c.PerPixelPixel)]) << "the per-pixel pair, its entries having code";
    ASSERT_EQ(Graphics_D3D11_ModelShader_Bind(c), 1);
    EXPECT_EQ(Graphics_D3D11_ShadersModel_Count(), 2);
    // Start-up may have made layouts already, so the two identical requests are measured against
    // this baseline.
    const int layouts = Fake11CallCount("CreateInputLayout");
    EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(0, 1), 0);
    EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(0, 1), 0);
    EXPECT_EQ(Fake11CallCount("CreateInputLayout"), layouts + 1);
    EXPECT_NE(Graphics_D3D11_InputLayout_Model(0, 1), nullptr);
    // Looking up a layout does not create it; a pair never requested gives null.
    EXPECT_EQ(Graphics_D3D11_InputLayout_Model(1, 1), nullptr);
    EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(2, 0), -1);
}

TEST_F(D3D11ModelShaderFakeTest, AFailedCreationIsReportedByItsVariant) {
    TestLog log("D3D11ModelShaders");
    SHADER_MODEL_CHOICE c;
    ASSERT_EQ(ShaderModel_Choose(DsmToonCube(), &c), 0);
    Fake11.Failing.insert("CreatePixelShader");
    EXPECT_EQ(Graphics_D3D11_ModelShader_Bind(c), 0);
    EXPECT_NE(log.Text().find("MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１"), std::string::npos);
    SHADER_MODEL_CHOICE perVertex = c;  // as on a device without the per-pixel entries
    // With -1 in both fields the bind falls to the per-vertex pair, whose message ends in a
    // different number.
    perVertex.PerPixelVertex = perVertex.PerPixelPixel = -1;
    EXPECT_EQ(Graphics_D3D11_ModelShader_Bind(perVertex), 0);
    EXPECT_NE(log.Text().find("MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２"), std::string::npos);
    // Layout creation makes a vertex shader too, so it fails there.
    Fake11.Failing.insert("CreateVertexShader");
    EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(1, 2), -1);
    EXPECT_NE(log.Text().find("Graphics_D3D11_InputLayout_Model_Create で頂点シェーダーの作成に失敗しました"),
              std::string::npos);
    Fake11.Failing.clear();
    // The same choice now binds, so an earlier failure is not remembered.
    EXPECT_EQ(Graphics_D3D11_ModelShader_Bind(c), 1);
}

}  // namespace
