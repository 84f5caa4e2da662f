// The Direct3D 9 model renderer on the recording device: the cube and strip
// scene drawn through the fixed-function path (draw calls, vertex counts,
// processor skinning and toon colours, the outline), the states a model sets
// and gives back, the material's blend and selector digits, the shared
// buffers, and the front end's 3D transforms and lights on the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Library/Main/ModelD3D9TestSupport.h"
#include "TvArchive.h"
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsHardware.h"
#include "TvMemory.h"
#include "TvGraphicsD3D9Fog.h"
#include "TvModelD3D9.h"
#include "TvModelMath.h"
#include "TvModelVertexLayout.h"
#include "TvShaderArchiveModelD3D9.h"

using namespace Tovix;

namespace {

float Md9Float(const std::vector<uint8_t>& bytes, size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Where a column-vector matrix takes a point.
void Md9Apply(const Matrix4x3F& m, const float* p, float* out) {
    for (int r = 0; r < 3; ++r) out[r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3];
}

TEST_F(ModelD3D9Test, TheSceneDrawsItsListsAndTheOutlineFromProcessorWork) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    // One set is kept as two, then the gradation and sphere sets: 96 bytes.
    const int stride = MDL_LitWorkBytes(2);
    EXPECT_EQ(fake_.Count("DrawIndexedPrimitiveUP 4 24 12 " + std::to_string(stride)), 1) << "the cube";
    EXPECT_EQ(fake_.Count("DrawIndexedPrimitiveUP 4 24 12 16"), 1) << "the cube's outline";
    EXPECT_EQ(fake_.Count("DrawIndexedPrimitiveUP 4 10 8 " + std::to_string(stride)), 1) << "the strip";
    EXPECT_EQ(fake3D_.IndexedDraws, 3);
    EXPECT_TRUE(fake_.Called("SetFVF " + std::to_string(MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[4])));
    EXPECT_TRUE(fake_.Called("SetFVF " + std::to_string(D9FVF_XYZ_DIFFUSE)));
    EXPECT_EQ(fake3D_.LastIndices.size(), size_t(ModelScene::STRIP_INDICES));

    // The strip is drawn last: its vertices are skinned into world space.
    auto position = [&](int v, int axis) { return Md9Float(fake3D_.LastVertices, size_t(v) * stride + 4 * axis); };
    EXPECT_FLOAT_EQ(position(4, 0), 300.0f);
    EXPECT_FLOAT_EQ(position(4, 1), 100.0f);
    ModelScene::Bend(&scene, ModelScene::PI / 2);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_NEAR(position(4, 0), 250.0f, 1e-3f) << "bone 1 turns the far end about the middle";
    EXPECT_NEAR(position(4, 1), 150.0f, 1e-3f);
    EXPECT_NEAR(position(7, 0), 235.0f, 1e-3f) << "the middle column takes both bones by halves";
    EXPECT_NEAR(position(7, 1), 115.0f, 1e-3f);
    EXPECT_NEAR(Md9Float(fake3D_.LastVertices, 7 * size_t(stride) + 20), -1.0f, 1e-5f)
        << "a turn about the view axis keeps the normal";
}

TEST_F(ModelD3D9Test, ToonColoursAndTheOutlineFollowTheLightAndTheScreenWidth) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    MODEL_TRIANGLE_LIST* cube = &scene.Built.Base->TriangleLists[0];
    ASSERT_EQ(Render(scene.Built.Model), 0);
    const uint8_t* work = MDL_D3D9_LitWork(cube);
    ASSERT_NE(work, nullptr);
    const int stride = cube->WorkVertexBytes;
    // A slow reference: the default light's direction against each face's
    // turned normal, plus the light's ambient 0.33 times the material's; the
    // brightest channel.
    const LIGHT_RECORD* light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF];
    ASSERT_NE(light, nullptr);
    const Matrix4x3F world = scene.Built.Model->Frames[0].World.F;
    for (int face = 0; face < 6; ++face) {
        const int v = face * 4;
        const auto* record = static_cast<const float*>(cube->PositionData) + v * 8;
        const float zero[3] = {0, 0, 0};
        float n[3], origin[3];
        Md9Apply(world, record + 4, n);
        Md9Apply(world, zero, origin);
        for (int i = 0; i < 3; ++i) n[i] -= origin[i];
        const float* d = light->Desc.Direction;
        const float intensity = std::fmax(0.0f, -(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]));
        float gradation;
        std::memcpy(&gradation, work + size_t(v) * stride + MODEL_LIT_WORK_SETS + 2 * MODEL_LIT_WORK_SET_BYTES, 4);
        EXPECT_NEAR(gradation, intensity + light->Desc.Ambient[0] * ModelScene::TOON_AMBIENT, 1e-4f) << "face " << face;
        EXPECT_EQ(work[size_t(v) * stride + MODEL_LIT_WORK_DIFFUSE + 2], 254) << "full red, white light: the byte ceiling";
    }
    // The outline: each corner pushed out along its normal by the width the
    // screen asks for, in the outline colour.
    const float width = MDL_ScreenOutlineWidth(&scene.Built.Model->Frames[0], 2.0f, 0.0f);
    const auto* outline = static_cast<const uint8_t*>(cube->BackendData[1]);
    ASSERT_NE(outline, nullptr);
    const auto* record = static_cast<const float*>(cube->PositionData);
    for (int axis = 0; axis < 3; ++axis) {
        float value;
        std::memcpy(&value, outline + 4 * axis, 4);
        EXPECT_FLOAT_EQ(value, record[axis] + record[4 + axis] * width);
    }
    uint32_t colour;
    std::memcpy(&colour, outline + 12, 4);
    EXPECT_EQ(colour, 0xFF000000u);
}

// Toon kind 2 without shaders adds the global ambient term the
// fixed-function lighting would: the device's ambient colour times the
// material ambient, plus the emissive. It was left at zero.
TEST_F(ModelD3D9Test, ToonKind2ColoursTakeTheGlobalAmbientTerm) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    MODEL_TRIANGLE_LIST* strip = &scene.Built.Base->TriangleLists[1];
    MODEL_BASE_MATERIAL& material = scene.Built.Base->Materials[1];  // ambient 0.4
    material.Kind = MODEL_MATERIAL_TOON2;
    material.DiffuseGradTexture = -1;
    auto bytes = [&] {
        EXPECT_EQ(Render(scene.Built.Model), 0);
        const uint8_t* diffuse = MDL_D3D9_LitWork(strip) + MODEL_LIT_WORK_DIFFUSE;
        return std::vector<int>{diffuse[2], diffuse[1], diffuse[0]};  // red, green, blue
    };
    const std::vector<int> without = bytes();
    material.Emissive[0] = 0.1f;
    Graphics_D3D9_StateCache_SetRenderState(D9RS_AMBIENT, 0x00404040);
    const std::vector<int> with = bytes();
    const float ambient = 0x40 / 255.0f * 0.4f;
    EXPECT_NEAR(with[0] - without[0], (ambient + 0.1f) * 255.0f, 1.0f);
    EXPECT_NEAR(with[1] - without[1], ambient * 255.0f, 1.0f);
    float term[4];
    MDL_D3D9_GlobalAmbientTerm(D3D9_MATERIAL{{}, {0.4f, 0.4f, 0.4f, 1.0f}, {}, {0.1f, 0, 0, 0}, 0.0f}, term);
    EXPECT_NEAR(term[0], ambient + 0.1f, 1e-6f);
    EXPECT_NEAR(term[3], 0.0f, 1e-6f) << "the colour's alpha byte is 0";
}

// The device's states as the recorded calls left them: each setter's target
// (a render state, a stage's or sampler's state, the bound shaders, the
// vertex format) with its last value.
using Md9DeviceStates = std::map<std::string, std::string>;

void Md9Replay(const std::string& call, Md9DeviceStates* states) {
    std::istringstream words(call);
    std::string name;
    words >> name;
    std::string rest;
    std::getline(words, rest);
    if (name == "SetRenderState" || name == "SetSamplerState" || name == "SetTextureStageState") {
        const size_t value = rest.rfind(' ');
        (*states)[name + rest.substr(0, value)] = rest.substr(value + 1);
    } else if (name == "SetVertexShader" || name == "SetPixelShader") {
        (*states)[name] = rest;
    } else if (name == "SetFVF" || name == "SetVertexDeclaration") {
        (*states)["vertex format"] = call;  // each replaces the other
    }
}

// A device starts with no shader bound.
Md9DeviceStates Md9FreshDevice() { return {{"SetVertexShader", " none"}, {"SetPixelShader", " none"}}; }

Md9DeviceStates Md9StatesAfter(const std::vector<std::string>& calls) {
    Md9DeviceStates states = Md9FreshDevice();
    for (const std::string& call : calls) Md9Replay(call, &states);
    return states;
}

// A 2D draw, a model, the same 2D draw: the model's fixed-function draws run
// with no shader bound (the 2D draw's pixel shader would colour the model),
// and the second 2D draw finds the device as the first left it (the 2D path
// sets only the states its own draws vary).
TEST_F(ModelD3D9Test, TheModelAndThe2DShaderPathLeaveEachOthersStatesAlone) {
    ASSERT_EQ(GraphicsState.ShadersUsable, 1) << "the 2D draws take the shader path";
    ModelScene::Scene scene = ModelScene::Build(checker_);
    D3D9FakeGraph graph(fake_, 32, 32, true);
    GraphicsState.Draw.Brightness = 0xFFFFFF;
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_MUL;
    auto draw2D = [&] {
        Graphics_D3D9_DrawImage(10, 10, 10.0f, 10.0f, &graph.Graph, nullptr, 1, 1);
        Graphics_D3D9_FlushVertexBatch(0);
    };
    Enter();
    draw2D();
    const Md9DeviceStates first = Md9StatesAfter(fake_.Calls);
    ASSERT_NE(first.at("SetPixelShader"), " none");
    ASSERT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    Md9DeviceStates states = Md9FreshDevice();
    int modelDraws = 0;
    for (const std::string& call : fake_.Calls) {
        Md9Replay(call, &states);
        if (call.rfind("DrawIndexedPrimitiveUP", 0) != 0) continue;
        ++modelDraws;
        EXPECT_EQ(states["SetPixelShader"], " none") << "model draw " << modelDraws;
        EXPECT_EQ(states["SetVertexShader"], " none") << "model draw " << modelDraws;
    }
    EXPECT_EQ(modelDraws, 3);
    draw2D();
    Leave();
    const Md9DeviceStates second = Md9StatesAfter(fake_.Calls);
    for (const auto& [state, value] : first) EXPECT_EQ(second.at(state), value) << state;
    // The cache still tells the device's truth: a third draw sends nothing
    // new before its draw call.
    fake_.Calls.clear();
    Enter();
    draw2D();
    Leave();
    EXPECT_EQ(fake_.Calls, std::vector<std::string>{"DrawPrimitiveUP 4 2 28"});
}

TEST_F(ModelD3D9Test, AModelSetsItsStatesAndGivesThe2DOnesBack) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_TRUE(fake_.Called("SetRenderState 7 1")) << "depth test on for the model";
    EXPECT_TRUE(fake_.Called("SetRenderState 22 3")) << "the cube culls counter-clockwise faces";
    EXPECT_TRUE(fake_.Called("SetRenderState 22 2")) << "the outline culls the front";
    EXPECT_TRUE(fake_.Called("SetRenderState 137 1")) << "the plain strip is lit by the device";
    EXPECT_TRUE(fake_.Called("SetLight 0 type 3"));
    EXPECT_TRUE(fake_.Called("LightEnable 0 1"));
    EXPECT_TRUE(fake_.Called("SetTransform " + std::to_string(D9TS_PROJECTION)));
    EXPECT_TRUE(fake_.Called("SetTextureStageState 1 11 2")) << "the toon ramp reads the gradation set";
    EXPECT_TRUE(fake_.Called("SetTextureStageState 1 1 4")) << "and multiplies the colour";
    EXPECT_FLOAT_EQ(fake3D_.Material.Diffuse[2], 1.0f) << "the strip's material came last";
    // Given back to the 2D draws.
    EXPECT_EQ(D3D9State.RenderStates[D9RS_CULLMODE], D9CULL_NONE);
    EXPECT_EQ(D3D9State.RenderStates[D9RS_ZENABLE], 0u);
    EXPECT_EQ(D3D9State.RenderStates[D9RS_LIGHTING], 0u);
    EXPECT_EQ(D3D9State.SamplerStates[0][D9SAMP_ADDRESSU], uint32_t(GraphicsState.Draw.AddressU[0]));
    EXPECT_EQ(GraphicsState.Draw.Transform.Applied3D, 0);
}

// While the mask is on the model opens one masked draw over the draw area
// (a second model joins it), which the next change of the area puts through
// the mask; with the mask off nothing is opened.
TEST_F(ModelD3D9Test, AModelDrawnUnderTheMaskOpensTheMaskedDrawTheAreaChangeCloses) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    MASK_STATE& mask = GraphicsState.Mask;
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_EQ(mask.Depth, 0);
    EXPECT_EQ(mask.Open3DDraw, 0);
    mask.On = 1;
    ASSERT_EQ(Render(scene.Built.Model), 0);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_EQ(mask.Depth, 1);
    EXPECT_EQ(mask.Open3DDraw, 1);
    Enter();
    Graphics_SetClipArea(0, 0, MD9_WIDTH, MD9_HEIGHT);
    Leave();
    EXPECT_EQ(mask.Depth, 0);
    EXPECT_EQ(mask.Open3DDraw, 0);
    mask.On = 0;
}

// The meshes' materials went to the device past the front end: the next lit
// draw sends the front end's material again instead of lighting with the
// strip's.
TEST_F(ModelD3D9Test, ALitDrawAfterTheModelTakesTheFrontEndsMaterialAgain) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    Graphics_SetLightingEnable(1);
    Enter();
    Graphics_D3D9_PrepareDrawState(DRAWPREP_LIGHTING);
    Leave();
    ASSERT_EQ(Render(scene.Built.Model), 0);
    ASSERT_FLOAT_EQ(fake3D_.Material.Diffuse[2], 1.0f) << "the strip's material came last";
    Enter();
    Graphics_D3D9_PrepareDrawState(DRAWPREP_LIGHTING);
    Leave();
    const MATERIAL_PARAMS& frontEnd = GraphicsState.Draw.Transform.Material;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(fake3D_.Material.Diffuse[c], frontEnd.Diffuse[c]) << c;
}

TEST_F(ModelD3D9Test, BlendModesBecomeFactorsAndAnInvisibleMeshIsSkipped) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    MODEL_MESH* mesh = &scene.Built.Model->Meshes[1];
    MDL_RefreshDrawAttributes(&scene.Built.Model->Frames[1], nullptr);
    const struct {
        int Mode, Multiply;
        uint32_t Enable, Source, Dest, Op;
    } cases[] = {
        {0, 0, 0, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD},
        {1, 0, 1, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD},
        {1, 1, 1, D9BLEND_ONE, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD},
        {2, 0, 1, D9BLEND_SRCALPHA, D9BLEND_ONE, D9BLENDOP_ADD},
        {3, 0, 1, D9BLEND_SRCALPHA, D9BLEND_ONE, D9BLENDOP_REVSUBTRACT},
        {4, 0, 1, D9BLEND_ZERO, D9BLEND_SRCCOLOR, D9BLENDOP_ADD},
        {10, 1, 1, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD},
        {14, 0, 1, D9BLEND_ONE, D9BLEND_ZERO, D9BLENDOP_ADD},
    };
    Enter();
    for (const auto& c : cases) {
        mesh->BlendModeOverride = c.Mode;
        scene.Built.Model->MultiplyAlpha = uint8_t(c.Multiply);
        MODEL_D3D9_MESH_SETUP setup{};
        ASSERT_EQ(MDL_D3D9_SetupMeshMaterial(&setup, mesh), 1);
        EXPECT_EQ(setup.Blend.BlendEnable, c.Enable) << c.Mode;
        EXPECT_EQ(setup.Blend.SourceBlend, c.Source) << c.Mode;
        EXPECT_EQ(setup.Blend.DestBlend, c.Dest) << c.Mode;
        EXPECT_EQ(setup.Blend.BlendOp, c.Op) << c.Mode;
    }
    mesh->BlendParamOverride = 128;
    mesh->Effective.Opacity = 0.5f;
    MODEL_D3D9_MESH_SETUP setup{};
    ASSERT_EQ(MDL_D3D9_SetupMeshMaterial(&setup, mesh), 1);
    EXPECT_EQ(setup.Blend.TextureFactor, 64u << 24 | 0xFFFFFFu) << "parameter times opacity";
    mesh->Effective.ColorScaleSet = 1;
    for (float& f : mesh->Effective.ColorScale) f = 1.0f;
    mesh->Effective.ColorScale[MODEL_COLOR_SCALE_DIFFUSE_ALPHA] = 1e-7f;
    EXPECT_EQ(MDL_D3D9_SetupMeshMaterial(&setup, mesh), 0) << "alpha scaled to nothing";
    Leave();
}

TEST(ModelD3D9Selectors, AMaterialAddsItsDigits) {
    const struct {
        int Kind, GradMode, SpecularGradMode, SphereMode, Layers, LayerMode, NormalMap, Specular;
        int32_t Expected[4];
    } cases[] = {
        {0, 0, 0, 0, 1, 0, 0, 0, {0, 0, 0, 0}},
        {0, 0, 0, 0, 1, 0, 0, 1, {1, 1, 0, 1}},
        {1, 0, 0, 0, 1, 0, 0, 0, {0, 1920, 0, 161280}},
        {1, 2, 1, 0, 1, 0, 0, 1, {1, 1920 + 160 + 80 + 1, 0, 161280 + 1344 + 672 + 1}},
        {2, 0, 0, 2, 1, 0, 0, 0, {0, 2880 + 320, 0, 169344 + 2688}},
        {2, 0, 0, 1, 1, 0, 0, 0, {0, 2880 + 640, 0, 169344 + 5376}},
        {0, 0, 0, 0, 2, 1, 1, 0, {160, 2 * 3840 + 20, 4, 2 * 16128 + 168}},
        {5, 0, 0, 0, 1, 0, 0, 0, {0, 5 * 230400, 0, 0}},
    };
    for (const auto& c : cases) {
        MODEL_BASE_MATERIAL material{};
        material.Kind = c.Kind;
        material.DiffuseGradMode = c.GradMode;
        material.SpecularGradMode = c.SpecularGradMode;
        material.SphereMapMode = c.SphereMode;
        material.DiffuseLayerCount = c.Layers;
        material.SecondLayerMode = c.LayerMode;
        material.NormalMap = uint8_t(c.NormalMap);
        int32_t selectors[4] = {};
        MDL_D3D9_MaterialSelectorDigits(material, c.Specular, 0, selectors);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(selectors[i], c.Expected[i]) << "kind " << c.Kind << " selector " << i;
    }
}

TEST_F(ModelD3D9Test, SharedBuffersHoldTheFixedFunctionSlotAndAFailureKeepsNothing) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    const int32_t shaders = GraphicsState.ShadersUsable;
    GraphicsState.ShadersUsable = 0;  // the fixed-function path alone
    Enter();
    const int live = fake_.LiveObjects();
    fake3D_.BufferFailures = 1;
    EXPECT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), -1);
    EXPECT_EQ(scene.Built.Base->VertexBufferCount, 0);
    EXPECT_EQ(fake_.LiveObjects(), live);
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const MODEL_TRIANGLE_LIST* lists = scene.Built.Base->TriangleLists;
    ASSERT_NE(lists[0].VertexBuffer, nullptr) << "the rigid list's slot draws without shaders";
    EXPECT_EQ(lists[1].VertexBuffer, nullptr) << "a skinned list needs the shaders";
    const uint32_t fvf = MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[2];
    EXPECT_TRUE(fake_.Called("CreateVertexBuffer " + std::to_string(24 * (32 + 16 * 2)) + " usage 8 code " +
                             std::to_string(fvf)));
    EXPECT_TRUE(fake_.Called("CreateIndexBuffer " + std::to_string(2 * 72) + " usage 8 code 101"));
    EXPECT_EQ(fake_.Count("Unlock VertexBuffer"), 1);
    EXPECT_EQ(MDL_PF_ReleaseModelBaseVertexBuffers(scene.Built.BaseHandle), 0);
    EXPECT_EQ(fake_.LiveObjects(), live);
    Leave();
    GraphicsState.ShadersUsable = shaders;
}

// A lost device takes the models' buffers with it: they are released before
// the old device goes and built again on the new one, and the model draws.
TEST_F(ModelD3D9Test, ARestoredDeviceBuildsTheModelsBuffersAgainAndTheModelDraws) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    Enter();
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const MODEL_TRIANGLE_LIST* lists = scene.Built.Base->TriangleLists;
    ASSERT_NE(lists[0].VertexBuffer, nullptr);
    D3D9FakeObject* const oldVertices = D3D9FakeOf(static_cast<D3D9_VERTEX_BUFFER*>(lists[0].VertexBuffer->DeviceVertices));
    ASSERT_NE(oldVertices, nullptr);
    D3D9_DEVICE* const oldDevice = D3D9Objects.Device;
    fake_.Lost = true;
    ASSERT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    fake_.Lost = false;
    ASSERT_NE(D3D9Objects.Device, oldDevice);
    EXPECT_TRUE(oldVertices->Released);
    lists = scene.Built.Base->TriangleLists;
    ASSERT_NE(lists[0].VertexBuffer, nullptr) << "built again";
    D3D9FakeObject* const newVertices = D3D9FakeOf(static_cast<D3D9_VERTEX_BUFFER*>(lists[0].VertexBuffer->DeviceVertices));
    ASSERT_NE(newVertices, nullptr);
    EXPECT_NE(newVertices, oldVertices);
    EXPECT_FALSE(newVertices->Released);
    Leave();
    fake_.Calls.clear();
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_EQ(fake_.Count("DrawIndexedPrimitive"), 3) << "the cube, its outline and the strip";
}

TEST_F(ModelD3D9Test, TheDeviceProjectionPutsAWorldPointOnTheFrontEndsPixel) {
    Enter();
    Graphics_BeginHardware3DDraw(0);
    const Matrix4F& view = fake3D_.Transforms[D9TS_VIEW];
    const Matrix4F& projection = fake3D_.Transforms[D9TS_PROJECTION];
    for (const Vector3D world : {Vector3D{100, 50, 0}, Vector3D{10, 200, 80}, Vector3D{300, 20, -40}}) {
        Vector3D screen;
        Graphics_Camera_WorldToScreenPosD(&screen, world);
        const Vector3F p{float(world.x), float(world.y), float(world.z)};
        Vector3F eye;
        Math_TransformVectorF(&eye, &p, &view);
        float clip[4];
        for (int c = 0; c < 4; ++c) {
            clip[c] = eye.x * projection.m[0][c] + eye.y * projection.m[1][c] + eye.z * projection.m[2][c] +
                      projection.m[3][c];
        }
        const float x = (clip[0] / clip[3] + 1.0f) * 0.5f * MD9_WIDTH;
        const float y = (1.0f - clip[1] / clip[3]) * 0.5f * MD9_HEIGHT;
        // This device's pixel centres lie half a pixel before the library's.
        EXPECT_NEAR(x, screen.x - 0.5, 1e-2) << world.x;
        EXPECT_NEAR(y, screen.y - 0.5, 1e-2) << world.y;
    }
    Leave();
}

TEST_F(ModelD3D9Test, ASkinnedToonOutlineFollowsTheSkinnedVertices) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    MODEL_TRIANGLE_LIST* strip = &scene.Built.Base->TriangleLists[1];
    MODEL_BASE_MATERIAL& material = scene.Built.Base->Materials[1];
    material.Kind = MODEL_MATERIAL_TOON1;
    material.DiffuseGradTexture = -1;
    material.OutlineWidth = 3.0f;
    strip->OutlineIndexCount = strip->IndexCount;
    strip->OutlineIndices = strip->Indices;
    ModelScene::Bend(&scene, ModelScene::PI / 2);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    ASSERT_EQ(fake3D_.LastStride, 16u) << "the strip's outline is drawn last";
    const float width = MDL_ScreenOutlineWidth(&scene.Built.Model->Frames[1], 3.0f, 0.0f);
    const float expected[3] = {250.0f, 150.0f, -width};  // the bent far end, pushed along its normal
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(Md9Float(fake3D_.LastVertices, 4 * 16 + 4 * axis), expected[axis], 1e-3f);
}

TEST_F(ModelD3D9Test, AMeshWithMoreSetsThanTheFormatHoldsIsNotDrawn) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    scene.Built.Base->Meshes[0].UvSetCount = 7;  // seven and the two the processor fills: past eight
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_EQ(fake3D_.IndexedDraws, 1) << "only the strip";
    EXPECT_EQ(scene.Built.Base->TriangleLists[0].BackendData[0], nullptr) << "no work made for the cube";
}

}  // namespace

// ---------------------------------------------------------------------------
// The shader path: the same scene with the model shader archive offered.

namespace {

TEST_F(ModelD3D9ShaderTest, TheSceneDrawsThroughShadersMadeOnFirstUseOnly) {
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    ModelScene::Scene scene = ModelScene::Build(checker_);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    // The toon cube and its outline, the plain strip skinned on the device:
    // one light each.
    EXPECT_EQ(Graphics_D3D9_ModelShaders_Count(), 6);
    const int stride = MDL_LitWorkBytes(2);
    EXPECT_EQ(fake_.Count("DrawIndexedPrimitiveUP 4 24 12 " + std::to_string(stride)), 2)
        << "the cube and its outline, pushed out by the vertex shader from the same records";
    const int skinStride = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 4).Bytes;
    EXPECT_EQ(fake_.Count("DrawIndexedPrimitiveUP 4 10 8 " + std::to_string(skinStride)), 1)
        << "the strip, from its own 4-bone records";
    EXPECT_FALSE(fake_.Called("SetFVF " + std::to_string(MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[4])));
    EXPECT_TRUE(fake_.Called("SetVertexDeclaration"));
    const int made = fake_.Count("Create");
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_EQ(fake_.Count("Create"), made) << "the second frame makes nothing";
    EXPECT_EQ(Graphics_D3D9_ModelShaders_Count(), 6);
    Graphics_D3D9_BaseShaders_Release();
    EXPECT_EQ(Graphics_D3D9_ModelShaders_Count(), 0) << "they go with the base shaders";
}

// With the base's shared buffers built, the shader path draws the cube (its
// outline too) and the device-skinned strip from them: each list at its
// first vertex and first index, the stride its slot's.
TEST_F(ModelD3D9ShaderTest, ListsWithSharedBuffersDrawFromThem) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    Enter();
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    Leave();
    const MODEL_TRIANGLE_LIST* lists = scene.Built.Base->TriangleLists;
    ASSERT_NE(lists[0].VertexBuffer, nullptr);
    ASSERT_NE(lists[1].VertexBuffer, nullptr) << "the shaders draw the skinned list's slot";
    fake_.Calls.clear();
    ASSERT_EQ(Render(scene.Built.Model), 0);
    const std::string cube = "DrawIndexedPrimitive 4 " + std::to_string(lists[0].FirstVertex) + " 24 ";
    EXPECT_TRUE(fake_.Called(cube + std::to_string(lists[0].FirstIndex) + " 12"));
    EXPECT_TRUE(fake_.Called(cube + std::to_string(lists[0].FirstOutlineIndex) + " 12")) << "the outline";
    EXPECT_TRUE(fake_.Called("DrawIndexedPrimitive 4 " + std::to_string(lists[1].FirstVertex) + " 10 " +
                             std::to_string(lists[1].FirstIndex) + " 8"));
    EXPECT_TRUE(fake_.Called("SetStreamSource 0 " + std::to_string(lists[0].VertexBuffer->VertexBytes)));
    EXPECT_TRUE(fake_.Called("SetStreamSource 0 " + std::to_string(lists[1].VertexBuffer->VertexBytes)));
    EXPECT_EQ(fake_.Count("SetIndices"), 3);
    EXPECT_FALSE(fake_.Called("DrawIndexedPrimitiveUP")) << "nothing from memory";
    // Without them the same scene draws from its memory records again.
    Enter();
    ASSERT_EQ(MDL_PF_ReleaseModelBaseVertexBuffers(scene.Built.BaseHandle), 0);
    Leave();
    fake_.Calls.clear();
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_FALSE(fake_.Called("DrawIndexedPrimitive "));
    EXPECT_EQ(fake_.Count("DrawIndexedPrimitiveUP"), 3);
}

TEST_F(ModelD3D9ShaderTest, TheRegistersHoldTheWorldTheViewAndTheViewSpaceLight) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    // The skinned strip came last: its two bones from register 94 on.
    for (int bone = 0; bone < 2; ++bone)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(VertexRegister(94 + 3 * bone + r, c), scene.Bones[2 * bone].m[r][c]);
    const Matrix4F& view = GraphicsState.Draw.Transform.ViewF;
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(VertexRegister(6, c), view.m[c][0]) << "view column 0 as a row";
    const LIGHT_RECORD* light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF];
    const Vector3F direction{light->Desc.Direction[0], light->Desc.Direction[1], light->Desc.Direction[2]};
    Vector3F inView;
    Math_TransformVectorRotScaleF(&inView, &direction, &view);
    EXPECT_NEAR(VertexRegister(15, 0), inView.x, 1e-6f);
    EXPECT_NEAR(VertexRegister(15, 2), inView.z, 1e-6f);
    EXPECT_FLOAT_EQ(VertexRegister(16, 0), light->Desc.Diffuse[0]);
}

// What the set has no entry for, and a device that refuses the code, draw
// through the fixed-function path.
TEST_F(ModelD3D9ShaderTest, WhatTheSetCannotDrawTakesTheFixedFunctionPath) {
    LIGHT_RECORD* light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF];
    struct Case {
        const char* Name;
        void (*Apply)(LIGHT_RECORD*, D3D9FakeDevice*);
    };
    const Case cases[] = {
        {"a light of no known type", [](LIGHT_RECORD* l, D3D9FakeDevice*) { l->Desc.Type = 0; }},
        {"user shaders", [](LIGHT_RECORD*, D3D9FakeDevice*) { ModelSystem.UserShaderMode = 1; }},
        {"a refused vertex shader", [](LIGHT_RECORD*, D3D9FakeDevice* f) { f->RefusedShaders.insert("vs"); }},
    };
    const LIGHT_DESC keptLight = light->Desc;
    const uint32_t fixedFormat = MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[4];
    ModelScene::Scene scene = ModelScene::Build(checker_);
    for (const Case& c : cases) {
        c.Apply(light, &fake_);
        fake_.Calls.clear();
        ASSERT_EQ(Render(scene.Built.Model), 0) << c.Name;
        EXPECT_EQ(Graphics_D3D9_ModelShaders_Count(), 0) << c.Name;
        EXPECT_TRUE(fake_.Called("SetFVF " + std::to_string(fixedFormat))) << c.Name;
        EXPECT_EQ(fake_.Count("DrawIndexedPrimitiveUP 4 24 12 16"), 1) << c.Name << ": the processor's outline";
        light->Desc = keptLight;
        ModelSystem.UserShaderMode = 0;
        fake_.RefusedShaders.clear();
    }
}

// The fake names a shader object by its token count: the count of an entry
// of the generated set.
std::string Md9VertexShaderCall(int entry) {
    size_t bytes = 0;
    uint8_t* image = Archive_UnpackBuiltInText(TestShaderCode_D3D9Model(), &bytes);
    const int tokens = (image[2 * entry] | image[2 * entry + 1] << 8) / 4;
    Memory_Free(image);
    return "SetVertexShader vs " + std::to_string(tokens);
}

bool Md9CalledExactly(const D3D9FakeDevice& fake, const std::string& call) {
    return std::find(fake.Calls.begin(), fake.Calls.end(), call) != fake.Calls.end();
}

// Fog keeps the shader path: each mode draws through its own entries (their
// factor goes to the device's fog stage, as the fixed path's vertex fog
// does), and the fog register holds the front end's range; a mode the
// entries do not know is left to the fixed-function path.
TEST_F(ModelD3D9ShaderTest, FogDrawsThroughTheEntriesOfItsModeWithTheRangeInItsRegister) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    const DRAW_SETTINGS kept = draw;
    draw.FogEnable = 1;
    draw.FogStart = 100.0f;
    draw.FogEnd = 500.0f;
    // The front end's range setter sends the range to the device's own fog
    // register too; the model's copy must agree with it.
    Graphics_D3D9_StateCache_SetFogRange(draw.FogStart, draw.FogEnd);
    const std::string fixed = "SetFVF " + std::to_string(MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[4]);
    constexpr int DIRECTIONAL_ONLY = 1;
    for (const int mode : {SHADER_D9MODEL_FOG_EXP, SHADER_D9MODEL_FOG_EXP2, SHADER_D9MODEL_FOG_LINEAR}) {
        draw.FogMode = mode;
        fake_.Calls.clear();
        ASSERT_EQ(Render(scene.Built.Model), 0) << mode;
        EXPECT_FALSE(fake_.Called(fixed)) << mode;
        EXPECT_TRUE(Md9CalledExactly(fake_, Md9VertexShaderCall(ShaderD9Model_OutlineVertex(MODEL_SKIN_RIGID, mode))))
            << mode << ": the cube's outline";
        const int strip = ShaderD9Model_Vertex(MODEL_SKIN_4, mode, DIRECTIONAL_ONLY, SHADER_D9MODEL_TOON_PLAIN);
        EXPECT_TRUE(Md9CalledExactly(fake_, Md9VertexShaderCall(strip))) << mode << ": the strip";
        EXPECT_FLOAT_EQ(VertexRegister(SHADER_D9MODEL_V_FOG, 0), 500.0f / 400.0f);
        EXPECT_FLOAT_EQ(VertexRegister(SHADER_D9MODEL_V_FOG, 1), -1.0f / 400.0f);
        EXPECT_FLOAT_EQ(VertexRegister(SHADER_D9MODEL_V_FOG, 2), 1.0f) << "the device's density";
        EXPECT_FLOAT_EQ(VertexRegister(SHADER_D9MODEL_V_FOG, 3), 2.7182817f);
    }
    draw.FogEnd = draw.FogStart;
    Graphics_D3D9_StateCache_SetFogRange(draw.FogStart, draw.FogEnd);
    fake_.Calls.clear();
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_TRUE(std::isfinite(VertexRegister(SHADER_D9MODEL_V_FOG, 1))) << "a fog that starts where it ends";
    draw.FogMode = SHADER_D9MODEL_FOGS;
    fake_.Calls.clear();
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_TRUE(fake_.Called(fixed)) << "a fog mode without entries";
    draw = kept;
}

// The vertex shader's sum over a vertex's bones (its bytes name the bone's
// first register), done here from the registers and the drawn records,
// against the processor's skinning of the same list.
TEST_F(ModelD3D9ShaderTest, TheStripIsSkinnedOnTheDeviceAsTheProcessorSkinsIt) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    MODEL_TRIANGLE_LIST* strip = &scene.Built.Base->TriangleLists[1];
    ModelScene::Bend(&scene, ModelScene::PI / 2);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    const MODEL_VERTEX_LAYOUT layout = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 4);
    ASSERT_EQ(fake3D_.LastStride, uint32_t(layout.Bytes)) << "the strip is drawn last";
    constexpr int CPU_STRIDE = 24;
    std::vector<uint8_t> processor(size_t(strip->VertexCount) * CPU_STRIDE);
    MDL_SkinDeviceListOnCpu(strip, &scene.Built.Model->Frames[1], nullptr, processor.data(), CPU_STRIDE, 0);
    for (int v = 0; v < strip->VertexCount; ++v) {
        const size_t record = size_t(v) * size_t(layout.Bytes);
        float p[4] = {0, 0, 0, 1}, device[3] = {0, 0, 0};
        for (int axis = 0; axis < 3; ++axis) p[axis] = Md9Float(fake3D_.LastVertices, record + 4 * axis);
        for (int i = 0; i < 4; ++i) {
            const int first = 94 + fake3D_.LastVertices[record + size_t(layout.Bones) + size_t(i)];
            const float weight = Md9Float(fake3D_.LastVertices, record + size_t(layout.Weights) + 4 * size_t(i));
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) device[r] += weight * VertexRegister(first + r, c) * p[c];
        }
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(device[axis], Md9Float(processor, size_t(v) * CPU_STRIDE + 4 * axis), 1e-3f) << v;
    }
}

// vs_2_0's registers hold 48 bones above the model's own; a list with more
// is skinned on the processor and drawn through the rigid entry.
TEST_F(ModelD3D9ShaderTest, ABoneListLongerThanTheRegistersIsSkinnedOnTheProcessor) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    MODEL_TRIANGLE_LIST* strip = &scene.Built.Base->TriangleLists[1];
    int32_t* keptBones = strip->Bones;
    std::vector<int32_t> bones(SHADER_D9MODEL_MAX_BONES + 1, 0);
    bones[1] = 1;
    strip->Bones = bones.data();
    const int skinStride = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 4).Bytes;
    const int workStride = MDL_LitWorkBytes(2);
    for (const int count : {SHADER_D9MODEL_MAX_BONES, SHADER_D9MODEL_MAX_BONES + 1}) {
        strip->BoneCount = count;
        fake_.Calls.clear();
        ASSERT_EQ(Render(scene.Built.Model), 0) << count;
        const bool device = count <= SHADER_D9MODEL_MAX_BONES;
        EXPECT_EQ(fake3D_.LastStride, uint32_t(device ? skinStride : workStride)) << count;
        // Bone 0 moves the strip by 200; processor records take the identity.
        EXPECT_FLOAT_EQ(VertexRegister(94, 3), device ? 200.0f : 0.0f) << count;
    }
    EXPECT_NEAR(Md9Float(fake3D_.LastVertices, 4 * size_t(workStride)), 300.0f, 1e-3f) << "the far end, in world space";
    strip->Bones = keptBones;
    strip->BoneCount = 2;
    // A device without the 4-bone declaration (its bone bytes): the processor too.
    D3D9_VERTEX_DECLARATION*& declaration = D3D9Shaders.ModelDeclarations[0][MODEL_SKIN_4][4];
    D3D9_VERTEX_DECLARATION* keptDeclaration = declaration;
    declaration = nullptr;
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_EQ(fake3D_.LastStride, uint32_t(workStride));
    declaration = keptDeclaration;
}

// A spot (and a point) light is drawn by the shaders, its block holding the
// view-space position, the unit direction, the attenuation with the range
// squared and the cone with the falloff; a fourth light goes to the
// fixed-function path.
TEST_F(ModelD3D9ShaderTest, PointAndSpotLightsFillTheirBlocksAndAFourthLightIsLeftToTheFixedPath) {
    LIGHT_RECORD* light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF];
    const LIGHT_DESC kept = light->Desc;
    light->Desc.Type = 2;
    const float position[3] = {160.0f, 120.0f, -300.0f}, direction[3] = {0.0f, 0.0f, 2.0f};
    std::memcpy(light->Desc.Position, position, sizeof position);
    std::memcpy(light->Desc.Direction, direction, sizeof direction);
    light->Desc.Attenuation0 = 0.5f;
    light->Desc.Attenuation1 = 0.01f;
    light->Desc.Phi = 1.0f;
    light->Desc.Theta = 0.5f;
    light->Desc.Range = 700.0f;
    light->Desc.Falloff = 2.5f;
    ModelScene::Scene scene = ModelScene::Build(checker_);
    ASSERT_EQ(Render(scene.Built.Model), 0);
    const uint32_t fixedFormat = MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[4];
    EXPECT_FALSE(fake_.Called("SetFVF " + std::to_string(fixedFormat))) << "a spot is the shaders' to draw";
    Vector3F inView;
    Math_TransformVectorF(&inView, reinterpret_cast<const Vector3F*>(position), &GraphicsState.Draw.Transform.ViewF);
    EXPECT_NEAR(VertexRegister(14, 0), inView.x, 1e-3f);
    EXPECT_NEAR(VertexRegister(14, 2), inView.z, 1e-3f);
    float length = 0.0f;
    for (int c = 0; c < 3; ++c) length += VertexRegister(15, c) * VertexRegister(15, c);
    EXPECT_NEAR(length, 1.0f, 1e-5f) << "the direction is sent as a unit vector";
    EXPECT_FLOAT_EQ(VertexRegister(19, 0), 0.5f);
    EXPECT_FLOAT_EQ(VertexRegister(19, 1), 0.01f);
    EXPECT_NEAR(VertexRegister(20, 0), std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(VertexRegister(20, 1), 1.0f / (std::cos(0.25f) - std::cos(0.5f)), 1e-2f);
    EXPECT_FLOAT_EQ(VertexRegister(19, 3), 700.0f * 700.0f) << "the range squared";
    EXPECT_FLOAT_EQ(VertexRegister(20, 2), 2.5f) << "the falloff";

    const int extra[3] = {Graphics_Light_CreateDirectional({0, 0, 1}), Graphics_Light_CreateDirectional({1, 0, 1}),
                          Graphics_Light_CreateDirectional({0, 1, 1})};
    fake_.Calls.clear();
    ASSERT_EQ(Render(scene.Built.Model), 0);
    EXPECT_TRUE(fake_.Called("SetFVF " + std::to_string(fixedFormat))) << "four lights";
    for (int handle : extra) Graphics_Light_Delete(handle);
    light->Desc = kept;
}

// Frames far from the origin in double precision: the view is folded into
// the rigid world and the bones in double, the entries read an identity
// view, and what reaches the registers is small again.
TEST_F(ModelD3D9ShaderTest, DoubleFramesFoldTheViewIntoTheirRegistersInDoublePrecision) {
    ModelScene::Scene scene = ModelScene::Build(checker_);
    MODEL_HANDLE* model = scene.Built.Model;
    ASSERT_EQ(ModelScene::PlaceFarFromOrigin(&scene), 0);
    ASSERT_EQ(Render(model), 0);
    // The strip came last: its bones with the view in them, and no view.
    EXPECT_EQ(VertexRegister(94, 3), 0.0f);
    EXPECT_EQ(VertexRegister(97, 3), 1.0f);
    EXPECT_EQ(VertexRegister(99, 3), 100.0f);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(VertexRegister(6, c), c == 0 ? 1.0f : 0.0f) << "identity view";
    // Without the strip's draw the cube's folded world stays in place.
    MODEL_TRIANGLE_LIST* strip = &scene.Built.Base->TriangleLists[1];
    const uint16_t keptCount = strip->IndexCount;
    strip->IndexCount = 0;
    ASSERT_EQ(Render(model), 0);
    EXPECT_EQ(VertexRegister(94, 3), 0.25f);
    EXPECT_EQ(VertexRegister(96, 3), 100.0f);
    strip->IndexCount = keptCount;
    GraphicsState.Draw.DoubleMatrices = 0;
}

}  // namespace
