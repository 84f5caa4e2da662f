// The model archive as the tool writes it: 2,476 entries, the families whole
// and the numbered-but-empty ones empty; bones picked by the vertex's bone
// numbers and blended by its weights; the toon ramp and the second layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DxbcContainer.h"
#include "ShaderArchiveBuild.h"
#include "ShaderFamiliesModel.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
#include "TvShaderArchive3D.h"
#include "TvShaderArchiveModel.h"
#include "TvShaderCodeBuiltIn.inc"

using namespace TovixTools;
using namespace Tovix;

namespace {

bool SfmHasCode(int i) { return i < SHADER_MODEL_FAMILY_END; }

bool SfmIsPerPixel(int i) {
    return (i >= SHADER_MODEL_FIRST_PPL_VERTEX && i < SHADER_MODEL_FIRST_OUTLINE_VERTEX) ||
           (i >= SHADER_MODEL_FIRST_PPL_PIXEL && i < SHADER_MODEL_FIRST_OUTLINE_PIXEL);
}

uint32_t SfmWord(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

float SfmIntBits(int32_t value) {
    float f;
    std::memcpy(&f, &value, 4);
    return f;
}

Sm4Decoded SfmDecode(const ShaderProgram& program) {
    Sm4Decoded decoded;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(program), &decoded, &error)) << program.Name << ": " << error;
    return decoded;
}

// Transform rows (world, view, projection identity), vertex switches off.
std::vector<Sm4Vec4> SfmTransform() {
    std::vector<Sm4Vec4> t(16, Sm4Vec4{0, 0, 0, 0});
    for (int first : {4, 8, 11})
        for (int i = 0; i < (first == 4 ? 4 : 3); ++i) t[size_t(first + i)][size_t(i)] = 1.0f;
    return t;
}

}  // namespace

TEST(ShaderFamilyModel, TheModelArchiveHoldsItsEntriesWholeOrEmpty) {
    const std::string image = ShaderArchive_UnpackText(ShaderCodeD3D11Model);
    const std::vector<std::string> entries =
        ShaderArchive_Entries(image, SHADER_MODEL_ENTRY_COUNT, 2 * SHADER_MODEL_ENTRY_COUNT);
    ASSERT_EQ(int(entries.size()), 2476);
    for (int i = 0; i < SHADER_MODEL_ENTRY_COUNT; ++i) {
        const std::string& entry = entries[size_t(i)];
        ASSERT_EQ(!entry.empty(), SfmHasCode(i)) << i;
        if (entry.empty()) continue;
        std::vector<DxbcChunk> chunks;
        ASSERT_TRUE(Dxbc_Parse(entry, &chunks)) << i;
        const bool vertex = ShaderModel_IsVertexEntry(i);
        EXPECT_EQ(SfmWord(chunks[3].Data, 0), vertex ? SM4_VERSION_VS_40 : SM4_VERSION_PS_40) << i;
        std::vector<uint32_t> tokens(chunks[3].Data.size() / 4);
        std::memcpy(tokens.data(), chunks[3].Data.data(), chunks[3].Data.size());
        Sm4Decoded decoded;
        std::string error;
        ASSERT_TRUE(Sm4_Decode(tokens, &decoded, &error)) << i << ": " << error;
    }
}

TEST(ShaderFamilyModel, StagesLinkAndBoneNumbersArriveAsIntegers) {
    const std::vector<ShaderProgram> all = ShaderFamily_D3D11Model();
    for (size_t i = 0; i < all.size(); ++i) {
        const ShaderProgram& p = all[i];
        if (p.Code.empty()) continue;
        // Each kind links with its own first vertex shader.
        const ShaderProgram& first =
            all[size_t(SfmIsPerPixel(int(i)) ? SHADER_MODEL_FIRST_PPL_VERTEX : SHADER_MODEL_FIRST_PVL_VERTEX)];
        const auto& mine = p.Stage == ShaderStage::Vertex ? p.Outputs : p.Inputs;
        ASSERT_EQ(mine.size(), first.Outputs.size()) << p.Name;
        for (size_t e = 0; e < mine.size(); ++e) {
            EXPECT_EQ(mine[e].Semantic, first.Outputs[e].Semantic) << p.Name;
            EXPECT_EQ(mine[e].SemanticIndex, first.Outputs[e].SemanticIndex) << p.Name;
        }
    }
    EXPECT_EQ(all[size_t(SHADER_MODEL_FIRST_PPL_VERTEX)].Outputs.size(), size_t(SHADER_MODEL_PPL_VARYING_COUNT));
    EXPECT_EQ(all[size_t(SHADER_MODEL_FIRST_PVL_VERTEX + ShaderModel_PvlVertex(2, 3, 20))].Name, "model_pvl_vertex_2_3_20");
    EXPECT_EQ(all[size_t(SHADER_MODEL_FIRST_PVL_PIXEL + ShaderModel_PvlPixel(7, 4, 1))].Name, "model_pvl_pixel_7_4_1");
    std::vector<DxbcChunk> chunks;
    ASSERT_TRUE(Dxbc_Parse(Sm4_BuildBlob(ShaderFamily_ModelVertex(2, 0, 0)), &chunks));
    std::vector<DxbcSignatureElement> inputs;
    ASSERT_TRUE(Dxbc_ParseSignature(chunks[1].Data, &inputs));
    int boneGroups = 0;
    for (const DxbcSignatureElement& e : inputs) {
        if (e.Name != "BLENDINDICES") continue;
        ++boneGroups;
        EXPECT_EQ(SfmWord(chunks[1].Data, 8 + 24 * size_t(&e - inputs.data()) + 12), DXBC_COMPONENT_UINT32);
    }
    EXPECT_EQ(boneGroups, 2);
}

// Bones 1 and 2 move x by 10 and 20; weights 0.25 and 0.75 place the vertex
// at 17.5. An eight-bone vertex's second group adds bone 3 (y by 8) at 0.5,
// with its first group's weights halved.
TEST(ShaderFamilyModel, SkinnedVerticesBlendTheirBonesMatrices) {
    struct Case {
        int Skin;
        float Weights[8];
        float X, Y;
    };
    const Case cases[] = {{1, {0.25f, 0.75f, 0, 0}, 17.5f, 0.0f}, {2, {0.125f, 0.375f, 0, 0, 0.5f, 0, 0, 0}, 8.75f, 4.0f}};
    for (const Case& c : cases) {
        const Sm4Decoded decoded = SfmDecode(ShaderFamily_ModelVertex(c.Skin, 0, 0));
        Sm4RunInput in;
        in.Inputs = {{0, 0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.5f, 0.5f, 1, 1}, {0, 0, 1, 1},
                     {SfmIntBits(1), SfmIntBits(2), 0, 0},
                     {c.Weights[0], c.Weights[1], c.Weights[2], c.Weights[3]},
                     {SfmIntBits(3), 0, 0, 0},
                     {c.Weights[4], c.Weights[5], c.Weights[6], c.Weights[7]}};
        in.Inputs.resize(size_t(6 + 2 * c.Skin));
        std::vector<Sm4Vec4> bones(162, Sm4Vec4{0, 0, 0, 0});
        for (int m = 0; m < 4; ++m)
            for (int r = 0; r < 3; ++r) bones[size_t(3 * m + r)][size_t(r)] = 1.0f;
        bones[3][3] = 10.0f;
        bones[6][3] = 20.0f;
        bones[10][3] = 8.0f;
        in.Slots = {std::vector<Sm4Vec4>(48, Sm4Vec4{1, 1, 1, 1}), SfmTransform(), {}, bones};
        Sm4RunResult out;
        std::string error;
        ASSERT_TRUE(Sm4_Run(decoded, in, &out, &error)) << error;
        EXPECT_NEAR(out.Outputs[SHADER_MODEL_VARYING_POSITION][0], c.X, 1e-5f) << c.Skin;
        EXPECT_NEAR(out.Outputs[SHADER_MODEL_VARYING_POSITION][1], c.Y, 1e-5f) << c.Skin;
        // The normal is blended by the same matrices' rotations: still +z.
        EXPECT_NEAR(out.Outputs[SHADER_MODEL_VARYING_SPHERE][0], 0.5f, 1e-5f);
    }
}

// A directional light at half facing: diffuse sum (0.1, 0.2, 0.4), ambient
// sum 0.1. A first-kind toon takes the brightest form of the diffuse sum
// times the material diffuse, and every entry's ramp coordinate is the
// largest of the light alone (0.5), as the processor toon lighting has it;
// without the toon switch the lit colour is the usual one.
TEST(ShaderFamilyModel, ToonVerticesAreLitAsTheProcessorLightsThem) {
    std::vector<Sm4Vec4> lighting(48, Sm4Vec4{0, 0, 0, 0});
    lighting[SHADER_3D_LIGHT_TYPE] = {SfmIntBits(3), 0, 0, 0};
    lighting[SHADER_3D_LIGHT_DIRECTION] = {0, 0, 1, 0};
    lighting[SHADER_3D_LIGHT_DIFFUSE] = {0.2f, 0.4f, 0.8f, 0};
    lighting[SHADER_3D_LIGHT_AMBIENT] = {0.1f, 0.1f, 0.1f, 0};
    lighting[SHADER_3D_MATERIAL_DIFFUSE] = {0.8f, 0.8f, 0.8f, 1};
    lighting[SHADER_3D_MATERIAL_EMISSIVE] = {0.05f, 0.05f, 0.05f, 0};
    lighting[SHADER_3D_GLOBAL_AMBIENT] = {0.1f, 0.1f, 0.1f, 1};
    const int32_t types[3] = {3, 0, 0};
    const int combo = 1 + Shader3D_ThreeLightCombo(Shader3D_LightComboTables(), types);
    const Sm4Decoded decoded = SfmDecode(ShaderFamily_ModelVertex(0, 0, combo));
    const float facingHalf[3] = {0.0f, 0.8660254f, -0.5f};
    struct Case {
        float Toon1;
        float Diffuse[3];
    };
    const Case cases[] = {{1.0f, {0.2f, 0.4f, 0.8f}}, {0.0f, {0.33f, 0.41f, 0.57f}}};
    for (const Case& c : cases) {
        Sm4RunInput in;
        in.Inputs = {{0, 0, 0, 1}, {facingHalf[0], facingHalf[1], facingHalf[2], 0}, {1, 1, 1, 1}, {1, 1, 1, 1},
                     {0, 0, 1, 1}, {0, 0, 1, 1}};
        in.Slots = {lighting, SfmTransform()};
        in.Slots[1][SHADER_MODEL_SCALAR][SHADER_MODEL_TOON1_LANE] = c.Toon1;
        Sm4RunResult out;
        std::string error;
        ASSERT_TRUE(Sm4_Run(decoded, in, &out, &error)) << error;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out.Outputs[SHADER_MODEL_VARYING_DIFFUSE][size_t(k)], c.Diffuse[k], 1e-5f) << c.Toon1 << " " << k;
        EXPECT_NEAR(out.Outputs[SHADER_MODEL_VARYING_FOG][1], 0.5f, 1e-5f) << c.Toon1;
        EXPECT_NEAR(out.Outputs[SHADER_MODEL_VARYING_FOG][3], 0.5f, 1e-5f) << "the intensity sum, for the second kind";
    }
}

// The bone reads are cb3[r9.x + row]: the platform's compiler reads an
// index written as "immediate plus register" only under form 3 (form 2 is a
// register alone, and then the row word is taken for an operand token).
TEST(ShaderFamilyModel, BoneReadsAreWrittenAsAnImmediatePlusARegister) {
    constexpr uint32_t CONSTANT_BUFFER_TYPE = 8, TWO_DIMENSIONS = 2, BONE_SLOT = 3, PLUS_REGISTER = 3;
    const std::vector<uint32_t> tokens = Sm4_Encode(ShaderFamily_ModelVertex(1, 0, 0));
    int boneReads = 0;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const uint32_t t = tokens[i];
        if ((t >> 12 & 0xFF) != CONSTANT_BUFFER_TYPE || (t >> 20 & 3) != TWO_DIMENSIONS || tokens[i + 1] != BONE_SLOT)
            continue;
        if ((t >> 25 & 7) == 0) continue;  // the declaration's own operand
        EXPECT_EQ(t >> 25 & 7, PLUS_REGISTER) << "token " << i;
        ++boneReads;
    }
    EXPECT_EQ(boneReads, 4 * 6) << "four bones, three rows for the point and three for the normal";
}

// Pixel entries: texel x diffuse, the ramp at the gradation coordinate (the
// second toon kind's at the intensity sum), the second layer over it by its
// alpha.
TEST(ShaderFamilyModel, ToonRampAndSecondLayerShadeThePixel) {
    struct Case {
        int Material, Layer;
        float Red;
    };
    // Texel 0.8, diffuse 0.5, ramp 0.5 where sampled at 0.3, 0.25 at 0.6
    // (else 0), layer 1.0 at alpha 0.25.
    const Case cases[] = {{SHADER_MODEL_MATERIAL_PLAIN, 0, 0.4f},
                          {SHADER_MODEL_MATERIAL_TOON1, 0, 0.2f},
                          {SHADER_MODEL_MATERIAL_TOON1 + 2, 0, 0.9f},
                          {SHADER_MODEL_MATERIAL_TOON2, 0, 0.1f},
                          {SHADER_MODEL_MATERIAL_PLAIN, 1, 0.55f},
                          {SHADER_MODEL_MATERIAL_PLAIN, 3, 0.4f}};
    for (const Case& c : cases) {
        const Sm4Decoded decoded = SfmDecode(ShaderFamily_ModelPixel(c.Material, c.Layer, 0));
        Sm4RunInput in;
        in.Inputs = {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {0.1f, 0.1f, 0.7f, 0.7f}, {1, 0.3f, 0, 0.6f}, {0, 0}};
        std::vector<Sm4Vec4> pixel(5, Sm4Vec4{0, 0, 0, 0});
        pixel[0] = {1, 1, 1, 1};
        in.Slots = {std::vector<Sm4Vec4>(48, Sm4Vec4{0, 0, 0, 0}), pixel};
        in.Sample = [](int unit, float u, float v) -> Sm4Vec4 {
            if (unit == SHADER_MODEL_TEXTURE_DIFFUSE) return {0.8f, 0.8f, 0.8f, 1};
            if (unit == SHADER_MODEL_TEXTURE_SPECULAR_MAP) return {1, 1, 1, 1};
            if (unit == SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION)
                return std::fabs(u - 0.3f) < 1e-6f && v == 0.5f   ? Sm4Vec4{0.5f, 0.5f, 0.5f, 1}
                       : std::fabs(u - 0.6f) < 1e-6f && v == 0.5f ? Sm4Vec4{0.25f, 0.25f, 0.25f, 1}
                                                                  : Sm4Vec4{0, 0, 0, 1};
            if (unit == SHADER_MODEL_TEXTURE_SECOND_LAYER && u == 0.7f) return {1, 1, 1, 0.25f};
            return {0, 0, 0, 0};
        };
        Sm4RunResult out;
        std::string error;
        ASSERT_TRUE(Sm4_Run(decoded, in, &out, &error)) << error;
        EXPECT_NEAR(out.Outputs[0][0], c.Red, 1e-5f) << c.Material << " " << c.Layer;
    }
}
