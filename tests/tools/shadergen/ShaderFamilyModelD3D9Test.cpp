// The Direct3D 9 model archive as the tool writes it: every entry whole in
// its shader model 2.0 limits, one entry per selector value, and vertex
// instructions that read one constant register at most (vs_2_0's read port).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ShaderArchiveBuild.h"
#include "ShaderBuilder.h"
#include "ShaderFamiliesModelD3D9.h"
#include "Sm2Encoder.h"
#include "TvShaderArchiveModelD3D9.h"
#include "TvShaderCodeBuiltIn.inc"

using namespace TovixTools;
using namespace Tovix;

namespace {

bool Sfd9IsConstant(const ShaderSrc& s) {
    return s.File == ShaderRegFile::Buffer || s.File == ShaderRegFile::Constant || s.File == ShaderRegFile::Literal;
}

}  // namespace

TEST(ShaderFamilyModelD3D9, TheArchiveHoldsEveryEntryInItsOrder) {
    const std::string image = ShaderArchive_UnpackText(ShaderCodeD3D9Model);
    const std::vector<ShaderProgram> programs = ShaderFamily_D3D9Model();
    ASSERT_EQ(int(programs.size()), SHADER_D9MODEL_ENTRY_COUNT);
    size_t at = 2 * programs.size();
    for (int i = 0; i < SHADER_D9MODEL_ENTRY_COUNT; ++i) {
        const size_t bytes = uint8_t(image[2 * i]) | size_t(uint8_t(image[2 * i + 1])) << 8;
        if (i >= SHADER_D9MODEL_CODED_COUNT) {
            EXPECT_EQ(bytes, 0u) << "the entry that keeps the count even is empty";
            continue;
        }
        ASSERT_EQ(image.substr(at, bytes), Sm2_BuildBlob(programs[size_t(i)])) << programs[size_t(i)].Name;
        uint32_t version;
        std::memcpy(&version, image.data() + at, 4);
        EXPECT_EQ(version, ShaderD9Model_IsVertexEntry(i) ? SM2_VERSION_VS_20 : SM2_VERSION_PS_20) << i;
        at += bytes;
    }
    EXPECT_EQ(at, image.size());
}

TEST(ShaderFamilyModelD3D9, EachSelectorValueHasItsOwnEntry) {
    std::set<int> seen;
    const std::vector<ShaderProgram> all = ShaderFamily_D3D9Model();
    for (int skin = 0; skin < SHADER_D9MODEL_SKINS; ++skin)
        for (int fog = 0; fog < SHADER_D9MODEL_FOGS; ++fog) {
            const std::string prefix = std::to_string(skin) + "_" + std::to_string(fog);
            for (int lighting = 0; lighting < SHADER_D9MODEL_LIGHTINGS; ++lighting)
                for (int toon = 0; toon < SHADER_D9MODEL_TOONS; ++toon) {
                    const int entry = ShaderD9Model_Vertex(skin, fog, lighting, toon);
                    EXPECT_TRUE(ShaderD9Model_IsVertexEntry(entry));
                    EXPECT_EQ(all[size_t(entry)].Name, "d3d9model_vertex_" + prefix + "_" + std::to_string(lighting) +
                                                           "_" + std::to_string(toon));
                    seen.insert(entry);
                }
            const int outline = ShaderD9Model_OutlineVertex(skin, fog);
            EXPECT_EQ(all[size_t(outline)].Name, "d3d9model_outline_vertex_" + prefix);
            seen.insert(outline);
        }
    for (int material = 0; material < SHADER_MODEL_MATERIALS; ++material)
        for (int layer = 0; layer < SHADER_MODEL_LAYERS; ++layer) {
            const int entry = ShaderD9Model_Pixel(material, layer);
            EXPECT_FALSE(ShaderD9Model_IsVertexEntry(entry));
            seen.insert(entry);
        }
    seen.insert(SHADER_D9MODEL_OUTLINE_PIXEL);
    EXPECT_EQ(int(seen.size()), SHADER_D9MODEL_CODED_COUNT);
    EXPECT_EQ(*seen.rbegin(), SHADER_D9MODEL_CODED_COUNT - 1);
}

TEST(ShaderFamilyModelD3D9, VertexInstructionsReadOneConstantRegisterAndTheMapOnly) {
    for (const ShaderProgram& p : ShaderFamily_D3D9Model()) {
        for (const ShaderInstr& in : p.Code) {
            std::set<std::pair<int, int>> constants;
            for (int s = 0; s < ShaderProgram_OpSourceCount(in.Op); ++s) {
                const ShaderSrc& src = in.Src[s];
                if (!Sfd9IsConstant(src)) continue;
                constants.insert({int(src.File), src.Index});
                if (src.File == ShaderRegFile::Buffer && p.Stage == ShaderStage::Vertex) {
                    EXPECT_LE(src.Index, SHADER_D9MODEL_V_REGISTER_END) << p.Name;
                }
            }
            if (p.Stage == ShaderStage::Vertex) {
                EXPECT_LE(constants.size(), 1u) << p.Name;
            }
        }
    }
}

TEST(ShaderFamilyModelD3D9, TheListingNamesTheModelRegisters) {
    const std::string text = Sm2_Assembly(ShaderFamily_D3D9ModelVertex(SHADER_D9MODEL_SKIN_RIGID, 0, 1, 0));
    EXPECT_NE(text.find("dcl_normal v1"), std::string::npos) << text;
    EXPECT_NE(text.find("dp4 r2.x, r0, c94"), std::string::npos) << "the world's first row";
    EXPECT_NE(text.find("rsq"), std::string::npos);
    EXPECT_NE(text.find("c15"), std::string::npos) << "light 0's direction";
    EXPECT_THROW(ShaderFamily_D3D9ModelVertex(0, 0, SHADER_D9MODEL_LIGHTINGS, 0), std::invalid_argument);
    EXPECT_THROW(ShaderFamily_D3D9ModelVertex(SHADER_D9MODEL_SKINS, 0, 1, 0), std::invalid_argument);
    EXPECT_THROW(ShaderFamily_D3D9ModelVertex(0, SHADER_D9MODEL_FOGS, 1, 0), std::invalid_argument);
}

// A skinned entry picks each bone's rows through a0: mova from the bone
// byte, then c[a0.x + 94 + row] weighted. The tokens are those the
// platform's assembler writes for "mov r0, c0[a0.x]" (a0e42000 b0000000):
// the relative bit in the source and a token naming a0's lane after it,
// counted in the instruction's length.
TEST(ShaderFamilyModelD3D9, SkinnedEntriesPickTheirBonesThroughTheAddressRegister) {
    const ShaderProgram four = ShaderFamily_D3D9ModelVertex(1, 0, 1, 0);
    const std::string text = Sm2_Assembly(four);
    EXPECT_NE(text.find("dcl_blendindices v1"), std::string::npos) << text;
    EXPECT_NE(text.find("dcl_blendweight v2"), std::string::npos) << text;
    EXPECT_NE(text.find("mova a0.x, v1.xxxx\nmul r8, c94[a0.x], v2.xxxx\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mova a0.x, v1.wwww\nmad r8, c94[a0.x], v2.wwww, r8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mad r10, c96[a0.x], v2.wwww, r10\n"), std::string::npos) << text;
    const std::vector<uint32_t> tokens = Sm2_Encode(four);
    const std::vector<uint32_t> mova = {0x0200002E, 0xB0010000, 0x90000001};
    const std::vector<uint32_t> mul = {0x04000005, 0x800F0008, 0xA0E4205E, 0xB0000000, 0x90000002};
    EXPECT_NE(std::search(tokens.begin(), tokens.end(), mova.begin(), mova.end()), tokens.end());
    EXPECT_NE(std::search(tokens.begin(), tokens.end(), mul.begin(), mul.end()), tokens.end());
    // Eight bones: two groups of bytes and weights, eight picks.
    const std::string eight = Sm2_Assembly(ShaderFamily_D3D9ModelVertex(2, 0, 3, 1));
    EXPECT_NE(eight.find("dcl_blendindices1 v2"), std::string::npos) << eight;
    EXPECT_NE(eight.find("dcl_blendweight1 v4"), std::string::npos) << eight;
    size_t picks = 0;
    for (size_t at = eight.find("mova"); at != std::string::npos; at = eight.find("mova", at + 1)) ++picks;
    EXPECT_EQ(picks, 8u);
    // The last bone's rows end below the literals.
    EXPECT_LE(SHADER_D9MODEL_V_BONES + SHADER_D9MODEL_V_BONE_REGISTERS * SHADER_D9MODEL_MAX_BONES, SM2_VS_FIRST_LITERAL);
    EXPECT_EQ(SHADER_D9MODEL_MAX_BONES, 48);
}

// The address register exists in vertex programs only and only mova writes
// it; a relative read is of the program's own registers.
TEST(ShaderFamilyModelD3D9, TheEncoderRefusesWhatShaderModel2CannotAddress) {
    ShaderBuilder pixel(ShaderStage::Pixel, "relative_pixel");
    pixel.Output(ShaderSemantic::Target, 0, 4);
    pixel.Emit(ShaderOp::Mov, ShaderBuilder::ToOut(0), {ShaderBuilder::CbA0(3, "x")});
    EXPECT_THROW(Sm2_Encode(pixel.Take()), std::invalid_argument);
    ShaderBuilder vertex(ShaderStage::Vertex, "mov_to_a0");
    vertex.Input(ShaderSemantic::Position, 0, 4);
    vertex.Output(ShaderSemantic::Position, 0, 4);
    vertex.Emit(ShaderOp::Mov, ShaderBuilder::ToA0(), {ShaderBuilder::In(0, "xxxx")});
    EXPECT_THROW(Sm2_Encode(vertex.Take()), std::invalid_argument);
}

// The lighting value names the kinds of one to three lights; each value is
// one combination, and the entry of a point or spot light works out its
// share from the attenuation (and the cone) registers of its block.
TEST(ShaderFamilyModelD3D9, LightingValuesNameEachCombinationOfLightKinds) {
    std::set<int> seen{0};
    for (int count = 1; count <= SHADER_D9MODEL_MAX_LIGHTS; ++count) {
        for (int combination = 0; combination < ShaderD9Model_FirstLighting(count + 1) - ShaderD9Model_FirstLighting(count);
             ++combination) {
            int kinds[SHADER_D9MODEL_MAX_LIGHTS], rest = combination;
            for (int i = 0; i < count; ++i, rest /= SHADER_D9MODEL_LIGHT_KINDS) kinds[i] = rest % SHADER_D9MODEL_LIGHT_KINDS;
            const int lighting = ShaderD9Model_Lighting(count, kinds);
            EXPECT_EQ(ShaderD9Model_LightingCount(lighting), count) << lighting;
            for (int i = 0; i < count; ++i) EXPECT_EQ(ShaderD9Model_LightingKind(lighting, i), kinds[i]) << lighting;
            seen.insert(lighting);
        }
    }
    EXPECT_EQ(int(seen.size()), SHADER_D9MODEL_LIGHTINGS);
    EXPECT_EQ(*seen.rbegin(), SHADER_D9MODEL_LIGHTINGS - 1);
    // A directional light, then a spot: light 1's attenuation and cone.
    const int kinds[2] = {SHADER_D9MODEL_LIGHT_DIRECTIONAL, SHADER_D9MODEL_LIGHT_SPOT};
    const std::string text = Sm2_Assembly(ShaderFamily_D3D9ModelVertex(0, 0, ShaderD9Model_Lighting(2, kinds), 0));
    EXPECT_NE(text.find("add r11.xyz, c21, -r4"), std::string::npos) << "towards light 1 from the view point\n" << text;
    EXPECT_NE(text.find(", c26\n"), std::string::npos) << "its attenuation";
    EXPECT_NE(text.find("c27.yyyy"), std::string::npos) << "its cone's span";
    EXPECT_EQ(text.find("c19"), std::string::npos) << "light 0 is directional: no attenuation";
}

// A plain material's spot light takes the fixed-function lighting's share:
// the range cut made from a compare (vs_2_0 has no select) and the cone
// raised to the falloff; a toon material's keeps the processor lighting's
// linear cone and no range.
TEST(ShaderFamilyModelD3D9, PlainSpotsCutAtTheRangeAndRaiseTheConeToTheFalloffToonSpotsStayLinear) {
    const int spot[1] = {SHADER_D9MODEL_LIGHT_SPOT};
    const int lighting = ShaderD9Model_Lighting(1, spot);
    const std::string plain = Sm2_Assembly(ShaderFamily_D3D9ModelVertex(0, 0, lighting, SHADER_D9MODEL_TOON_PLAIN));
    EXPECT_NE(plain.find("sge r2.w, c19.wwww, r0.yyyy"), std::string::npos) << "inside the range\n" << plain;
    EXPECT_NE(plain.find("c20.zzzz"), std::string::npos) << "the falloff";
    EXPECT_NE(plain.find("slt r2.w"), std::string::npos) << "nothing outside the outer cone";
    for (int toon : {SHADER_D9MODEL_TOON1, SHADER_D9MODEL_TOON2}) {
        const std::string text = Sm2_Assembly(ShaderFamily_D3D9ModelVertex(0, 0, lighting, toon));
        EXPECT_EQ(text.find("sge"), std::string::npos) << toon;
        EXPECT_EQ(text.find("slt"), std::string::npos) << toon;
        EXPECT_EQ(text.find("c20.zzzz"), std::string::npos) << toon;
    }
}

// Each fog mode's factor of the view-space depth (r4.z) from the fog
// register, clamped by hand (vs_2_0 has no saturate) into oFog, whose
// token is the rasterizer output 1 written whole; the outline entries fog
// alike, and an entry without fog writes 1.
TEST(ShaderFamilyModelD3D9, FogEntriesWriteTheFactorOfTheViewDepthToTheFogOutput) {
    struct Case {
        int Fog;
        const char* Factor;
    };
    const Case cases[] = {
        {SHADER_D9MODEL_FOG_LINEAR, "mad r3.x, r4.zzzz, c10.yyyy, c10.xxxx\n"},
        {SHADER_D9MODEL_FOG_EXP, "mul r3.x, r4.zzzz, c10.zzzz\nlog r3.y, c10.wwww\n"},
        {SHADER_D9MODEL_FOG_EXP2, "mul r3.x, r4.zzzz, c10.zzzz\nmul r3.x, r3.xxxx, r3.xxxx\nlog"},
    };
    const std::vector<uint32_t> fogDestination = {0xC00F0001};
    for (const Case& c : cases) {
        for (const ShaderProgram& p : {ShaderFamily_D3D9ModelVertex(1, c.Fog, 1, 0), ShaderFamily_D3D9ModelOutlineVertex(0, c.Fog)}) {
            const std::string text = Sm2_Assembly(p);
            EXPECT_NE(text.find(c.Factor), std::string::npos) << p.Name << "\n" << text;
            EXPECT_NE(text.find("min oFog, r3.xxxx, c"), std::string::npos) << p.Name << "\n" << text;
            const std::vector<uint32_t> tokens = Sm2_Encode(p);
            EXPECT_NE(std::search(tokens.begin(), tokens.end(), fogDestination.begin(), fogDestination.end()), tokens.end())
                << p.Name;
        }
    }
    const std::string none = Sm2_Assembly(ShaderFamily_D3D9ModelVertex(0, SHADER_D9MODEL_FOG_NONE, 1, 0));
    EXPECT_NE(none.find("mov oFog, c"), std::string::npos) << none;
    EXPECT_EQ(none.find("c10"), std::string::npos) << "no fog register without fog";
}
