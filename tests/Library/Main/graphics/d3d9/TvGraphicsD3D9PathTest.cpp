// The Direct3D 9 shader path on a recording device: shaders made from the
// built-in archive by name, the declarations, the failures that leave the
// stage path drawing, the blend derivation of both paths, the projection and
// the add colour in the constant registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "Library/Main/D3D9BackEndFixture.h"
#include "Support/TestLog.h"
#include "TvD3D9.h"
#include "TvMemImg.h"
#include "TvMemory.h"
#include "TvShaderArchive.h"

using namespace Tovix;

namespace {

class D3D9PathBackEnd : public D3D9BackEndFixture {};

TEST(D3D9ShaderNames, DigitsAreWrittenIntoTheTemplates) {
    char name[64];
    Graphics_D3D9_UntexturedShaderName(3, 1, name);
    EXPECT_STREQ(name, "ps_nonetex_type3_ach1.pso");
    Graphics_D3D9_TexturedShaderName(2, 5, 1, 0, 1, name);
    EXPECT_STREQ(name, "ps_blend2_type5_igcolor1_igtalpha0_ach1.pso");
    Graphics_D3D9_MaskShaderName(2, 0, name);
    EXPECT_STREQ(name, "ps_mask_blend_use_grhandle_chg.pso");
    Graphics_D3D9_MaskShaderName(3, 1, name);
    EXPECT_STREQ(name, "ps_mask_blend_use_grhandle_chb_reverse.pso");
}

TEST_F(D3D9PathBackEnd, StartUpMakesEveryBaseShaderAndDeclarationAndTheDefaultConstants) {
    TestLog log("d3d9-shaders");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(GraphicsState.ShadersUsable, 1);
    EXPECT_NE(log.Text().find("プログラマブルシェーダーを使用します"), std::string::npos);
    int vertex = 0, pixel = 0, declarations = 0;
    for (const auto& object : fake_.Objects) {
        vertex += object->Kind.rfind("vs ", 0) == 0;
        pixel += object->Kind.rfind("ps ", 0) == 0;
        declarations += object->Kind.rfind("Declaration ", 0) == 0;
    }
    EXPECT_EQ(vertex, 1);
    EXPECT_EQ(pixel, 14 + 224 + 9);
    EXPECT_EQ(declarations, 54 + 12);
    for (void* shader : D3D9Shaders.Untextured[0]) EXPECT_NE(shader, nullptr);
    EXPECT_NE(D3D9Shaders.Textured[3][6][1][1][1], nullptr);
    EXPECT_NE(D3D9Shaders.MaskChannel[3][1], nullptr);
    EXPECT_EQ(DeviceFloats(D3D9_CONST_PIXEL_FLOAT, 0), (std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f}));
    EXPECT_EQ(DeviceFloats(D3D9_CONST_VERTEX_FLOAT, 0), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}));
    // The projection of the 640 x 480 screen, one column a register.
    EXPECT_EQ(DeviceFloats(D3D9_CONST_VERTEX_FLOAT, 2), (std::vector<float>{2.0f / 640, 0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(DeviceFloats(D3D9_CONST_VERTEX_FLOAT, 3), (std::vector<float>{0.0f, -2.0f / 480, 0.0f, 1.0f}));
    Graphics_D3D9_EndGraphics();
    EXPECT_EQ(fake_.LiveObjects(), 0) << "the end releases shaders and declarations";
    EXPECT_EQ(GraphicsState.ShadersUsable, 0) << "a renderer started later finds no shader path";
}

// Whatever keeps a shader from being made, start-up goes on with the stage
// path: no draw binds a shader that is not there.
TEST_F(D3D9PathBackEnd, AMissingArchiveARefusedShaderOrAnOldDeviceLeaveTheStagePath) {
    struct {
        const char* Name;
        bool Archive;
        const char* Refused;
        uint32_t PixelVersion;
        const char* Line;
    } const cases[] = {
        {"no archive", false, "", 0xFFFF0300, "シェーダーコードを展開するメモリ領域の確保に失敗しました"},
        {"vertex refused", true, "vs", 0xFFFF0300, "２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました"},
        {"pixel refused", true, "ps", 0xFFFF0300, "基本シェーダーオブジェクトの作成に失敗しました"},
        {"pixel shader 1.4", true, "", 0xFFFF0104, "プログラマブルシェーダーを使用しません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TestLog log(std::string("d3d9-no-shaders-") + c.Name);
        fake_.ShaderCode = c.Archive;
        fake_.RefusedShaders.clear();
        if (*c.Refused) fake_.RefusedShaders.insert(c.Refused);
        fake_.Caps.PixelShaderVersion = c.PixelVersion;
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(GraphicsState.ShadersUsable, 0);
        EXPECT_NE(log.Text().find(c.Line), std::string::npos) << log.Text();
        fake_.Calls.clear();
        GraphicsState.Draw.BlendMode = MEMIMG_BLEND_ALPHA;
        Graphics_D3D9_DrawFilledRect(0, 0, 10, 10, 0xFF808080);
        Graphics_D3D9_FlushVertexBatch(0);
        EXPECT_FALSE(fake_.Called("SetPixelShader ps")) << "no shader bound";
        EXPECT_EQ(fake_.Count("DrawPrimitiveUP"), 1);
        Graphics_D3D9_EndGraphics();
        ResetRecords();
    }
}

// An archive that holds the vertex shader and no pixel shader: the set is
// not whole, so the stage path draws, but nothing was refused by the device
// and no refusal is logged (the log said the device failed to make it).
TEST_F(D3D9PathBackEnd, AFileTheArchiveDoesNotHoldLeavesTheStagePathWithoutARefusalLine) {
    const uint32_t tokens[] = {0xFFFE0300u, 0x0000FFFFu};
    TovixTools::ArchiveWriterOptions options;
    options.Scramble = false;
    const std::string image = TovixTools::ArchiveWriter_Build(
        {{SHADER_D3D9_VERTEX_FILE, std::string(reinterpret_cast<const char*>(tokens), sizeof tokens), false}},
        options);
    ASSERT_FALSE(image.empty());
    fake_.ShaderCodeText = TovixTools::ArchiveWriter_BinaryToText(TovixTools::ArchiveWriter_LZEncode(image));
    TestLog log("d3d9-archive-lacks-a-file");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(GraphicsState.ShadersUsable, 0);
    EXPECT_NE(D3D9Shaders.Vertex2D, nullptr) << "the file it holds was made";
    EXPECT_EQ(D3D9Shaders.Untextured[0][0], nullptr);
    EXPECT_EQ(log.Text().find("基本シェーダーオブジェクトの作成に失敗しました"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("プログラマブルシェーダーを使用しません"), std::string::npos);
}

TEST(D3D9Declarations, TwoDAndModelLayoutsFollowTheirTables) {
    D3D9_VERTEX_ELEMENT e[D3D9_DECLARATION_ELEMENTS];
    ASSERT_EQ(Graphics_D3D9_Declaration2DElements(0, e), 4);
    EXPECT_EQ(e[1].Offset, 16);
    EXPECT_EQ(e[2].Offset, 20);
    EXPECT_EQ(e[3].Stream, 0xFF) << "the end element";
    ASSERT_EQ(Graphics_D3D9_Declaration2DElements(9, e), 11) << "position, colour, eight coordinate sets";
    EXPECT_EQ(e[9].Offset, 20 + 8 * 7);
    EXPECT_EQ(e[9].UsageIndex, 7);
    EXPECT_EQ(Graphics_D3D9_Declaration2DElements(12, e), -1);
    // Tangent space, eight bones, three coordinate sets: the sets follow the
    // 96 bytes of the base layout, 16 bytes each.
    ASSERT_EQ(Graphics_D3D9_ModelDeclarationElements(1, 2, 3, e), 10 + 3 + 1);
    EXPECT_EQ(e[9].Offset, 92) << "specular colour";
    EXPECT_EQ(e[10].Offset, 96);
    EXPECT_EQ(e[12].Offset, 128);
    EXPECT_EQ(e[12].UsageIndex, 2);
    EXPECT_EQ(Graphics_D3D9_ModelDeclarationElements(0, 3, 0, e), -1);
}

// The same request on both paths: the shader path takes the row's factors
// and the kind's shader and sends no stage operations.
TEST_F(D3D9PathBackEnd, BothPathsTakeTheSameRowAndTheShaderPathChoosesByKind) {
    ASSERT_EQ(Start(), 0);
    struct {
        int Mode, Textured, AlphaChannel, ColourKey;
        int32_t Source, Dest, Op, AlphaTest, AlphaRef;
        int Kind;
    } const cases[] = {
        {MEMIMG_BLEND_NONE, 1, 1, 0, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD, 1, 0, 0},
        // A cut-out: no blending (its factors are the plain copy's), the
        // alpha test at 16.
        {MEMIMG_BLEND_NONE, 1, 0, 1, D9BLEND_ONE, D9BLEND_ZERO, D9BLENDOP_ADD, 1, 16, 0},
        {MEMIMG_BLEND_SUB, 0, 0, 0, D9BLEND_SRCALPHA, D9BLEND_ONE, D9BLENDOP_REVSUBTRACT, 0, -1, 0},
        {MEMIMG_BLEND_INVSRC, 1, 1, 0, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD, 1, 0, 2},
        {MEMIMG_BLEND_MULA, 0, 0, 0, D9BLEND_ZERO, D9BLEND_SRCCOLOR, D9BLENDOP_ADD, 0, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.Mode));
        D3D9_BLEND_REQUEST r{c.Mode, c.Textured, c.AlphaChannel, c.ColourKey, 0, 0, 1, 0, 0, 0};
        GraphicsState.ShadersUsable = 0;
        const D3D9_BLEND_INFO stages = Graphics_D3D9_DeriveBlend(r);
        GraphicsState.ShadersUsable = 1;
        const D3D9_BLEND_INFO shader = Graphics_D3D9_DeriveBlend(r);
        for (const D3D9_BLEND_INFO* b : {&stages, &shader}) {
            EXPECT_EQ(b->SourceBlend, c.Source);
            EXPECT_EQ(b->DestBlend, c.Dest);
            EXPECT_EQ(b->BlendOp, c.Op);
            EXPECT_EQ(b->AlphaTestEnable, c.AlphaTest);
            EXPECT_EQ(b->AlphaRef, c.AlphaRef);
        }
        EXPECT_EQ(stages.PixelShader, nullptr);
        void* expected = c.Textured ? D3D9Shaders.Textured[0][c.Kind][0][c.AlphaChannel || c.ColourKey ? 0 : 1][0]
                                    : D3D9Shaders.Untextured[c.Kind][0];
        EXPECT_EQ(shader.PixelShader, expected);
        fake_.Calls.clear();
        Graphics_D3D9_ApplyBlendInfo(shader);
        EXPECT_FALSE(fake_.Called("SetTextureStageState")) << "the shader replaces the stages";
        Graphics_D3D9_ApplyBlendInfo(stages);
        EXPECT_TRUE(fake_.Called("SetPixelShader none"));
    }
    // Shaders allowed but asked off (a caller's stage set): no shader.
    D3D9_BLEND_REQUEST off{MEMIMG_BLEND_ALPHA, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Graphics_D3D9_DeriveBlend(off).PixelShader, nullptr);
}

// The stage sets written after the shaders' formulas.
TEST(D3D9StageSets, KindsCombineTextureVertexColourAndAlphaAsTheShadersDo) {
    TestPlatform_KeptGraphics kept;
    GraphicsState.ShadersUsable = 0;
    GraphicsState.Draw.AlphaTestMode = -1;
    // Multiply by alpha (kind 1): the colour fades to white where alpha is
    // low: a second stage blends the current colour with the white factor.
    D3D9_BLEND_INFO b = Graphics_D3D9_DeriveBlend({MEMIMG_BLEND_MULA, 1, 1, 0, 1, 0, 1, 0, 0, 0});
    ASSERT_EQ(b.StageCount, 2);
    EXPECT_EQ(b.Stages[0].ColorOp, int16_t(D9TOP_MODULATE)) << "texture times vertex colour";
    EXPECT_EQ(b.Stages[0].AlphaOp, int16_t(D9TOP_MODULATE));
    EXPECT_EQ(b.Stages[1].ColorOp, 16) << "blended by the current alpha";
    EXPECT_EQ(b.Stages[1].ColorArg2, int16_t(D9TA_TFACTOR));
    EXPECT_EQ(b.TextureFactor, 0xFFFFFFFFu);
    // Inverted source (kind 2): the complemented texture.
    b = Graphics_D3D9_DeriveBlend({MEMIMG_BLEND_INVSRC, 1, 0, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(b.StageCount, 1);
    EXPECT_EQ(b.Stages[0].ColorArg1, int16_t(0x10 | D9TA_TEXTURE));
    EXPECT_EQ(b.Stages[0].AlphaOp, int16_t(D9TOP_SELECTARG2)) << "no texture alpha: the vertex alpha";
    // Untextured inverted source: the complemented vertex colour.
    b = Graphics_D3D9_DeriveBlend({MEMIMG_BLEND_INVSRC, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(b.Stages[0].ColorArg1, int16_t(0x10 | D9TA_DIFFUSE));
    // The graph's colour left out: the white factor stands for the texture.
    b = Graphics_D3D9_DeriveBlend({MEMIMG_BLEND_NONE, 1, 0, 0, 1, 1, 1, 0, 0, 0});
    EXPECT_EQ(b.Stages[0].ColorArg1, int16_t(D9TA_TFACTOR));
    // A set alpha test wins over the cut-out's.
    GraphicsState.Draw.AlphaTestMode = D9CMP_LESSEQUAL;
    GraphicsState.Draw.AlphaTestRef = 99;
    b = Graphics_D3D9_DeriveBlend({MEMIMG_BLEND_NONE, 1, 0, 1, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(b.AlphaFunc, int32_t(D9CMP_LESSEQUAL));
    EXPECT_EQ(b.AlphaRef, 99);
}

TEST_F(D3D9PathBackEnd, AShaderDrawSendsTheShaderOnceAndTheAddColourOnChange) {
    ASSERT_EQ(Start(), 0);
    // The start's own preparation may have bound the shader already.
    Graphics_D3D9_StateCache_SetPixelShader(nullptr);
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_ALPHA;
    fake_.Calls.clear();
    for (int i = 0; i < 3; ++i) Graphics_D3D9_DrawFilledRect(i, 0, i + 1, 10, 0xFF808080);
    EXPECT_EQ(fake_.Count("SetPixelShader ps"), 1);
    EXPECT_EQ(D3D9State.PixelShader, D3D9Shaders.Untextured[0][0]);
    GraphicsState.Draw.AddColorF[0] = 0.25f;
    GraphicsState.Draw.AddColorF[2] = 1.0f;
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_SetAddColor(64, 0, 255), 0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP"), 1) << "the rectangles drawn before the change";
    EXPECT_EQ(DeviceFloats(D3D9_CONST_PIXEL_FLOAT, 22), (std::vector<float>{0.0f, 0.25f, 0.0f, 1.0f}));
    fake_.Calls.clear();
    Graphics_D3D9_SetAddColor(64, 0, 255);
    EXPECT_TRUE(fake_.Calls.empty()) << "unchanged: no call";
}

TEST_F(D3D9PathBackEnd, AnEmptyDrawAreaIsRefusedAndTheLastOneStays) {
    ASSERT_EQ(Start(), 0);
    GraphicsState.Draw.DrawArea[2] = GraphicsState.Draw.DrawArea[0];
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_ApplyDrawArea(), -1);
    EXPECT_TRUE(fake_.Calls.empty());
    EXPECT_EQ(D3D9State.Scissor.Right, 640);
}

// A lost device is made again on activation with its shaders, and the new
// device gets the constants the old one had.
TEST_F(D3D9PathBackEnd, ALostDeviceComesBackWithItsShadersAndConstants) {
    TestLog log("d3d9-restore");
    ASSERT_EQ(Start(), 0);
    GraphicsState.Draw.AddColorF[1] = 0.5f;
    Graphics_D3D9_SetAddColor(0, 128, 0);
    void* const first = D3D9Objects.Device;
    EXPECT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    EXPECT_EQ(D3D9Objects.Device, first) << "not lost: nothing happens";
    fake_.Lost = true;
    for (std::vector<uint8_t>& file : fake_.Constants) std::fill(file.begin(), file.end(), uint8_t(0));
    // The new device's start prepares the states itself: its shader is
    // looked for from here on.
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    fake_.Lost = false;
    EXPECT_NE(D3D9Objects.Device, first);
    EXPECT_EQ(GraphicsState.ShadersUsable, 1);
    EXPECT_EQ(DeviceFloats(D3D9_CONST_PIXEL_FLOAT, 22), (std::vector<float>{0.0f, 0.0f, 0.5f, 0.0f}));
    EXPECT_EQ(DeviceFloats(D3D9_CONST_PIXEL_FLOAT, 0), (std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f}));
    EXPECT_EQ(DeviceFloats(D3D9_CONST_VERTEX_FLOAT, 2), (std::vector<float>{2.0f / 640, 0.0f, 0.0f, -1.0f}));
    int livePixelShaders = 0;
    for (const auto& object : fake_.Objects) livePixelShaders += !object->Released && object->Kind.rfind("ps ", 0) == 0;
    EXPECT_EQ(livePixelShaders, 14 + 224 + 9) << "the old device's shaders were released";
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_ALPHA;
    Graphics_D3D9_DrawFilledRect(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_TRUE(fake_.Called("SetPixelShader ps")) << "the cache forgot the old device's shader";
}

TEST_F(D3D9PathBackEnd, ARestoreWhoseDeviceCannotBeMadeStopsThere) {
    TestLog log("d3d9-restore-fails");
    ASSERT_EQ(Start(), 0);
    fake_.HasEx = false;
    fake_.PlainFailures = 1000;
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_RestoreOrChangeGraphMode(0, -1, -1, -1, -1), -1);
    EXPECT_NE(log.Text().find("Direct3D 9 の再起動に失敗しました"), std::string::npos);
    EXPECT_EQ(D3D9Objects.Device, nullptr);
    EXPECT_FALSE(fake_.Called("CreateTexture")) << "nothing is made on a null device";
    EXPECT_EQ(fake_.LiveObjects(), 0);
}

TEST_F(D3D9PathBackEnd, AUserShaderKeepsACopyOfItsCodeAndFindsItsConstantTable) {
    TestLog log("d3d9-user-shader");
    ASSERT_EQ(Start(), 0);
    // Version, the table marks at bytes 4 and 8, a table word at byte 24,
    // the table from byte 40, the end token.
    const uint32_t code[] = {0xFFFF0200, 0xFFFFFFFE, 0xFFFFFFFF, 0, 0, 0, 7, 0, 0, 0, 0x11, 0x0000FFFF};
    auto* given = static_cast<uint32_t*>(Memory_Alloc(sizeof code, __FILE__, __LINE__));
    std::memcpy(given, code, sizeof code);
    SHADER_HANDLE shader{};
    ASSERT_EQ(Graphics_D3D9_Shader_Create(&shader, 1, given, int(sizeof code), 1, nullptr), 0);
    ASSERT_NE(shader.ByteCode, nullptr);
    EXPECT_EQ(std::memcmp(shader.ByteCode, code, sizeof code), 0);
    EXPECT_EQ(shader.BackendArea[1], static_cast<uint8_t*>(shader.ByteCode) + 40);
    EXPECT_EQ(shader.BackendArea[2], reinterpret_cast<void*>(intptr_t(7)));
    Graphics_D3D9_StateCache_SetPixelShader(static_cast<D3D9_PIXEL_SHADER*>(shader.BackendArea[0]));
    EXPECT_EQ(Graphics_D3D9_Shader_Release(&shader), 0);
    EXPECT_EQ(D3D9State.PixelShader, nullptr) << "a released shader does not stay bound";
    EXPECT_EQ(shader.BackendArea[0], nullptr);
    Memory_Free(shader.ByteCode);

    SHADER_HANDLE other{};
    EXPECT_EQ(Graphics_D3D9_Shader_Create(&other, 2, code, int(sizeof code), 0, nullptr), -1);
    fake_.RefusedShaders.insert("vs");
    EXPECT_EQ(Graphics_D3D9_Shader_Create(&other, 0, code, int(sizeof code), 0, nullptr), -1);
    EXPECT_EQ(other.ByteCode, nullptr);
    const std::string text = log.Text();
    EXPECT_NE(text.find("対応していないタイプのシェーダーを作成しようとしました"), std::string::npos);
    EXPECT_NE(text.find("頂点シェーダーの作成に失敗しました"), std::string::npos);
}

// Draw calls follow the changes of texture and state only: one call per run
// of draws that share them, and one for the last run.
TEST_F(D3D9PathBackEnd, DrawCallsAreTheTextureAndStateChangesPlusOne) {
    ASSERT_EQ(Start(), 0);
    D3D9FakeGraph first(fake_, 32, 32, true), second(fake_, 16, 16, false);
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_ALPHA;
    GraphicsState.Draw.BlendParam = 200;
    fake_.Draws = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 50; ++i) Graphics_D3D9_DrawImage(i, i, 0, 0, &first.Graph, nullptr, 1, 1);
        for (int i = 0; i < 50; ++i) Graphics_D3D9_DrawImage(i, 2 * i, 0, 0, &second.Graph, nullptr, 1, 1);
        for (int i = 0; i < 10; ++i) Graphics_D3D9_DrawFilledRect(i, 0, i + 5, 5, 0xFF204060);
    }
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.Draws, 6) << "five changes between six runs";
}

}  // namespace
