// The Direct3D 9 model archive as the tool writes it: every entry whole in
// its shader model 2.0 limits, one entry per selector value, and vertex
// instructions that read one constant register at most (vs_2_0's read port).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ShaderArchiveBuild.h"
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
    for (int lighting = 0; lighting < SHADER_D9MODEL_LIGHTINGS; ++lighting)
        for (int toon = 0; toon < SHADER_D9MODEL_TOONS; ++toon) {
            const int entry = ShaderD9Model_Vertex(lighting, toon);
            EXPECT_TRUE(ShaderD9Model_IsVertexEntry(entry));
            EXPECT_EQ(ShaderFamily_D3D9Model()[size_t(entry)].Name,
                      "d3d9model_vertex_" + std::to_string(lighting) + "_" + std::to_string(toon));
            seen.insert(entry);
        }
    for (int material = 0; material < SHADER_MODEL_MATERIALS; ++material)
        for (int layer = 0; layer < SHADER_MODEL_LAYERS; ++layer) {
            const int entry = ShaderD9Model_Pixel(material, layer);
            EXPECT_FALSE(ShaderD9Model_IsVertexEntry(entry));
            seen.insert(entry);
        }
    seen.insert(SHADER_D9MODEL_OUTLINE_VERTEX);
    seen.insert(SHADER_D9MODEL_OUTLINE_PIXEL);
    EXPECT_EQ(int(seen.size()), SHADER_D9MODEL_ENTRY_COUNT);
    EXPECT_EQ(*seen.rbegin(), SHADER_D9MODEL_ENTRY_COUNT - 1);
}

TEST(ShaderFamilyModelD3D9, VertexInstructionsReadOneConstantRegisterAndTheMapOnly) {
    for (const ShaderProgram& p : ShaderFamily_D3D9Model()) {
        for (const ShaderInstr& in : p.Code) {
            std::set<std::pair<int, int>> constants;
            for (int s = 0; s < ShaderProgram_OpSourceCount(in.Op); ++s) {
                const ShaderSrc& src = in.Src[s];
                if (!Sfd9IsConstant(src)) continue;
                constants.insert({int(src.File), src.Index});
                if (src.File == ShaderRegFile::Buffer && p.Stage == ShaderStage::Vertex)
                    EXPECT_LE(src.Index, SHADER_D9MODEL_V_REGISTER_END) << p.Name;
            }
            if (p.Stage == ShaderStage::Vertex) EXPECT_LE(constants.size(), 1u) << p.Name;
        }
    }
}

TEST(ShaderFamilyModelD3D9, TheListingNamesTheModelRegisters) {
    const std::string text = Sm2_Assembly(ShaderFamily_D3D9ModelVertex(1, 0));
    EXPECT_NE(text.find("dcl_normal v1"), std::string::npos) << text;
    EXPECT_NE(text.find("dp4 r2.x, r0, c94"), std::string::npos) << "the world's first row";
    EXPECT_NE(text.find("rsq"), std::string::npos);
    EXPECT_NE(text.find("c15"), std::string::npos) << "light 0's direction";
    EXPECT_THROW(ShaderFamily_D3D9ModelVertex(SHADER_D9MODEL_LIGHTINGS, 0), std::invalid_argument);
}
