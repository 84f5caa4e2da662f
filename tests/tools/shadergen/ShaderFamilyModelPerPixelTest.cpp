// The per-pixel model entries against the per-vertex ones: at a vertex the
// two kinds must give the same pixel (plain and toon materials, directional,
// point and spot lights, a spot read through the point-or-spot class), and a
// normal map bends the normal the pixel is lit by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ShaderFamiliesModel.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
#include "TvShaderArchive3D.h"
#include "TvShaderArchiveModel.h"

using namespace TovixTools;
using namespace Tovix;

namespace {

constexpr int SFPP_DIRECTIONAL = 3, SFPP_SPOT = 2, SFPP_POINT = 1;

float SfppIntBits(int32_t value) {
    float f;
    std::memcpy(&f, &value, 4);
    return f;
}

struct SfppLight {
    int Type;
    Sm4Vec4 Position, Direction;
};

// Lights in falling type order (as the device gets them), a material with
// specular and emission, identity transforms with the specular switch on.
std::vector<std::vector<Sm4Vec4>> SfppBuffers(const std::vector<SfppLight>& lights, float toon1) {
    std::vector<Sm4Vec4> lighting(48, Sm4Vec4{0, 0, 0, 0});
    for (size_t i = 0; i < lights.size(); ++i) {
        Sm4Vec4* block = &lighting[i * SHADER_3D_LIGHT_BLOCK_VEC4S];
        block[SHADER_3D_LIGHT_TYPE] = {SfppIntBits(lights[i].Type), 0, 0, 0};
        block[SHADER_3D_LIGHT_POSITION] = lights[i].Position;
        block[SHADER_3D_LIGHT_DIRECTION] = lights[i].Direction;
        block[SHADER_3D_LIGHT_DIFFUSE] = {0.5f, 0.4f + 0.1f * float(i), 0.3f, 0.9f};  // .w cos(phi / 2)
        block[SHADER_3D_LIGHT_SPECULAR] = {0.3f, 0.3f, 0.3f, 5.0f};                // .w the spot factor
        block[SHADER_3D_LIGHT_AMBIENT] = {0.05f, 0.05f, 0.1f, 0};
        block[SHADER_3D_LIGHT_ATTENUATION] = {1.0f, 0.1f, 0.0f, 0};
    }
    lighting[SHADER_3D_MATERIAL_DIFFUSE] = {0.9f, 0.8f, 0.7f, 1};
    lighting[SHADER_3D_MATERIAL_SPECULAR] = {0.6f, 0.6f, 0.6f, 0};
    lighting[SHADER_3D_MATERIAL_EMISSIVE] = {0.02f, 0.02f, 0.02f, 0};
    lighting[SHADER_3D_MATERIAL_POWER] = {8.0f, 0, 0, 0};
    lighting[SHADER_3D_GLOBAL_AMBIENT] = {0.05f, 0.05f, 0.05f, 1};
    std::vector<Sm4Vec4> transform(16, Sm4Vec4{0, 0, 0, 0});
    for (int first : {4, 8, 11})
        for (int i = 0; i < (first == 4 ? 4 : 3); ++i) transform[size_t(first + i)][size_t(i)] = 1.0f;
    transform[SHADER_3D_SWITCHES] = {0, 0, 1, 0};
    transform[SHADER_MODEL_SCALAR][SHADER_MODEL_TOON1_LANE] = toon1;
    return {lighting, transform, {}, {}};
}

// Ramps return their coordinate, so a moved gradation shows in the colour.
Sm4Vec4 SfppSample(int unit, float u, float v, Sm4Vec4 normalTexel) {
    if (unit == SHADER_MODEL_TEXTURE_NORMAL_MAP) return normalTexel;
    if (unit == SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION || unit == SHADER_MODEL_TEXTURE_SPECULAR_GRADATION)
        return {u, u, u, 1};
    if (unit == SHADER_MODEL_TEXTURE_SPHERE) return {u, v, 0.5f, 1};
    return {1, 1, 1, 1};
}

Sm4Vec4 SfppRunPair(const ShaderProgram& vertex, const ShaderProgram& pixel, std::vector<Sm4Vec4> inputs,
                    const std::vector<std::vector<Sm4Vec4>>& buffers, Sm4Vec4 normalTexel = {0.5f, 0.5f, 1.0f, 1}) {
    Sm4Decoded vs, ps;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(vertex), &vs, &error)) << error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(pixel), &ps, &error)) << error;
    Sm4RunInput in;
    in.Inputs = std::move(inputs);
    in.Slots = buffers;
    Sm4RunResult varyings;
    EXPECT_TRUE(Sm4_Run(vs, in, &varyings, &error)) << vertex.Name << ": " << error;
    Sm4RunInput second;
    second.Inputs = varyings.Outputs;
    // The pixel buffer: a white factor colour, everything else off.
    second.Slots = {buffers[0], std::vector<Sm4Vec4>(5, Sm4Vec4{0, 0, 0, 0})};
    second.Slots[1][0] = {1, 1, 1, 1};
    second.Sample = [normalTexel](int unit, float u, float v) { return SfppSample(unit, u, v, normalTexel); };
    Sm4RunResult colour;
    EXPECT_TRUE(Sm4_Run(ps, second, &colour, &error)) << pixel.Name << ": " << error;
    return colour.Outputs.empty() ? Sm4Vec4{-1, -1, -1, -1} : colour.Outputs[0];
}

// A vertex in view space facing the lights; tangent and binormal when asked.
std::vector<Sm4Vec4> SfppVertex(Sm4Vec4 normal, bool tangentFrame) {
    std::vector<Sm4Vec4> v = {{0.2f, 0.1f, 2.0f, 1}, normal, {1, 1, 1, 1}, {1, 1, 1, 1}, {0.25f, 0.75f, 1, 1}, {0, 0, 1, 1}};
    if (tangentFrame) {
        v.push_back({1, 0, 0, 0});
        v.push_back({0, 1, 0, 0});
    }
    return v;
}

std::vector<int32_t> SfppTypes(const std::vector<SfppLight>& lights) {
    std::vector<int32_t> types(SHADER_3D_VERTEX_LIGHTS, 0);
    for (size_t i = 0; i < lights.size(); ++i) types[i] = lights[i].Type;
    return types;
}

}  // namespace

TEST(ShaderFamilyModelPerPixel, AtAVertexBothKindsGiveTheSamePixel) {
    const SfppLight sun{SFPP_DIRECTIONAL, {0, 0, 0, 0}, {0.2f, -0.3f, 1.0f, 0}};
    const SfppLight lamp{SFPP_POINT, {0.5f, 0.5f, 0.5f, 100.0f}, {0, 0, 0, 0}};
    const SfppLight spot{SFPP_SPOT, {0.3f, 0.2f, 0.5f, 100.0f}, {-0.05f, -0.05f, 1.0f, 1.0f}};
    struct Case {
        std::vector<SfppLight> Lights;
        int Material;
        float Toon1;
    };
    const Case cases[] = {{{sun}, SHADER_MODEL_MATERIAL_PLAIN, 0},
                          {{sun, lamp}, SHADER_MODEL_MATERIAL_PLAIN, 0},
                          {{spot}, SHADER_MODEL_MATERIAL_PLAIN, 0},
                          {{sun, spot, lamp}, SHADER_MODEL_MATERIAL_TOON1 + 1, 1},
                          {{sun, lamp}, SHADER_MODEL_MATERIAL_TOON1 + 2, 1},
                          {{lamp}, SHADER_MODEL_MATERIAL_TOON2 + 2, 0}};
    for (const Case& c : cases) {
        const std::vector<int32_t> types = SfppTypes(c.Lights);
        const int combo = Shader3D_ThreeLightCombo(Shader3D_LightComboTables(), types.data());
        const int classes = Shader3D_ClassCombo(Shader3D_LightComboTables(), types.data());
        ASSERT_GE(combo, 0);
        ASSERT_GE(classes, 0);
        const auto buffers = SfppBuffers(c.Lights, c.Toon1);
        const Sm4Vec4 normal{0.3f, 0.2f, -1.0f, 0};
        const Sm4Vec4 perVertex = SfppRunPair(ShaderFamily_ModelVertex(0, 0, 1 + combo),
                                              ShaderFamily_ModelPixel(c.Material, 0, 0), SfppVertex(normal, false), buffers);
        const Sm4Vec4 perPixel =
            SfppRunPair(ShaderFamily_ModelPerPixelVertex(0, 0, 0), ShaderFamily_ModelPerPixelPixel(classes, 0, c.Material, 0, 0),
                        SfppVertex(normal, false), buffers);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(perPixel[size_t(k)], perVertex[size_t(k)], 1e-4f)
                << "lights " << c.Lights.size() << " material " << c.Material << " lane " << k;
        EXPECT_GT(perVertex[0], 0.05f) << "lit at all";
    }
}

// A flat texel (0.5, 0.5, 1) keeps the normal; a texel along the tangent
// lights the pixel as a normal of +x would.
TEST(ShaderFamilyModelPerPixel, TheNormalMapBendsTheNormal) {
    const std::vector<SfppLight> lights = {{SFPP_DIRECTIONAL, {0, 0, 0, 0}, {0.6f, 0.0f, 0.8f, 0}}};
    const int32_t types[3] = {SFPP_DIRECTIONAL, 0, 0};
    const int classes = Shader3D_ClassCombo(Shader3D_LightComboTables(), types);
    const auto buffers = SfppBuffers(lights, 0);
    const ShaderProgram plainVertex = ShaderFamily_ModelPerPixelVertex(0, 0, 0);
    const ShaderProgram plainPixel = ShaderFamily_ModelPerPixelPixel(classes, 0, SHADER_MODEL_MATERIAL_PLAIN, 0, 0);
    const ShaderProgram mappedVertex = ShaderFamily_ModelPerPixelVertex(0, 1, 0);
    const ShaderProgram mappedPixel = ShaderFamily_ModelPerPixelPixel(classes, 1, SHADER_MODEL_MATERIAL_PLAIN, 0, 0);
    const Sm4Vec4 towardsViewer{0, 0, -1, 0};
    const Sm4Vec4 flat = SfppRunPair(plainVertex, plainPixel, SfppVertex(towardsViewer, false), buffers);
    const Sm4Vec4 flatMapped = SfppRunPair(mappedVertex, mappedPixel, SfppVertex(towardsViewer, true), buffers);
    const Sm4Vec4 sideways = SfppRunPair(plainVertex, plainPixel, SfppVertex({1, 0, 0, 0}, false), buffers);
    const Sm4Vec4 sidewaysMapped =
        SfppRunPair(mappedVertex, mappedPixel, SfppVertex(towardsViewer, true), buffers, {1.0f, 0.5f, 0.5f, 1});
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(flatMapped[size_t(k)], flat[size_t(k)], 1e-5f) << k;
        EXPECT_NEAR(sidewaysMapped[size_t(k)], sideways[size_t(k)], 1e-5f) << k;
    }
    EXPECT_GT(flat[0] - sideways[0], 0.1f) << "the light falls on the face, and past the bent normal";
}

// Every per-pixel pair encodes, and its normal-map pixel entries read
// texture 1 while the others do not.
TEST(ShaderFamilyModelPerPixel, OnlyNormalMapEntriesReadTheNormalMap) {
    for (int normalMap = 0; normalMap < SHADER_MODEL_NORMAL_MAPS; ++normalMap) {
        const ShaderProgram p = ShaderFamily_ModelPerPixelPixel(9, normalMap, SHADER_MODEL_MATERIAL_TOON2 + 1, 4, 1);
        int reads = 0;
        for (const ShaderInstr& i : p.Code) reads += i.Op == ShaderOp::Sample && i.Unit == SHADER_MODEL_TEXTURE_NORMAL_MAP;
        EXPECT_EQ(reads, normalMap) << p.Name;
        Sm4Decoded decoded;
        std::string error;
        EXPECT_TRUE(Sm4_Decode(Sm4_Encode(p), &decoded, &error)) << error;
    }
}

// One platform ties a layout's elements to the registers of the shader it
// was made against: every vertex entry of a skin kind reads the elements it
// shares with the others from the same registers, the tangent frame last.
TEST(ShaderFamilyModelPerPixel, VertexEntriesReadSharedElementsFromTheSameRegisters) {
    const std::vector<ShaderProgram> all = ShaderFamily_D3D11Model();
    for (int skin = 0; skin < SHADER_MODEL_SKINS; ++skin) {
        const ShaderProgram& mapped = all[size_t(SHADER_MODEL_FIRST_PPL_VERTEX + ShaderModel_PplVertex(skin, 1, 0))];
        const std::vector<int> entries = {SHADER_MODEL_FIRST_PVL_VERTEX + ShaderModel_PvlVertex(skin, 2, 7),
                                          SHADER_MODEL_FIRST_PPL_VERTEX + ShaderModel_PplVertex(skin, 0, 3),
                                          SHADER_MODEL_FIRST_OUTLINE_VERTEX + ShaderModel_OutlineVertex(skin, 1)};
        for (int entry : entries) {
            const ShaderProgram& p = all[size_t(entry)];
            ASSERT_EQ(mapped.Inputs.size(), p.Inputs.size() + 2) << p.Name;
            for (size_t i = 0; i < p.Inputs.size(); ++i) {
                EXPECT_EQ(p.Inputs[i].Semantic, mapped.Inputs[i].Semantic) << p.Name << " " << i;
                EXPECT_EQ(p.Inputs[i].SemanticIndex, mapped.Inputs[i].SemanticIndex) << p.Name << " " << i;
            }
        }
        EXPECT_EQ(mapped.Inputs.back().Semantic, ShaderSemantic::Binormal);
    }
}
