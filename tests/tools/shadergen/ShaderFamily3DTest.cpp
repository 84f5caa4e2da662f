// The standard 3D set as the tool writes it: every entry whole in the built-in
// archive, vertex and pixel stages that link, and the shadow-map pixel shader
// writing the depth under the alpha test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DxbcContainer.h"
#include "ShaderArchiveBuild.h"
#include "ShaderFamilies3D.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
#include "TvShaderArchive3D.h"
#include "TvShaderCodeBuiltIn.inc"

using namespace TovixTools;
using namespace Tovix;

namespace {

// Checks the 3D shader set at three levels: the packed archive, the program descriptions and the
// behaviour of one encoded shader. Two index ranges decide which entries are vertex shaders, and
// both the archive's version words and the stages of the generated programs are held against them,
// so the table layout and this rule must change together. The last test encodes a program, decodes
// it again and runs it on the CPU with made-up inputs, constants and texture samples.
bool Sf3IsVertexEntry(int i) {
    return i < SHADER_3D_FIRST_PPL_PIXEL || (i >= SHADER_3D_FIRST_SHADOW_VERTEX && i < SHADER_3D_FIRST_SHADOW_PIXEL);
}

uint32_t Sf3Word(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Order counts: the same elements in another sequence do not match. The size check comes first
// because the loop indexes both lists by the length of a.
bool Sf3SameElements(const std::vector<ShaderSignatureElement>& a, const std::vector<ShaderSignatureElement>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Semantic != b[i].Semantic || a[i].SemanticIndex != b[i].SemanticIndex) return false;
    return true;
}

}  // namespace

TEST(ShaderFamily3D, TheNormal3DArchiveHoldsEveryEntryWhole) {
    const std::string image = ShaderArchive_UnpackText(ShaderCodeD3D11Normal3D);
    const std::vector<std::string> entries =
        ShaderArchive_Entries(image, SHADER_3D_ENTRY_COUNT, 2 * SHADER_3D_ENTRY_COUNT);
    ASSERT_EQ(int(entries.size()), SHADER_3D_ENTRY_COUNT);
    for (int i = 0; i < SHADER_3D_ENTRY_COUNT; ++i) {
        std::vector<DxbcChunk> chunks;
        ASSERT_TRUE(Dxbc_Parse(entries[size_t(i)], &chunks)) << i;
        ASSERT_EQ(chunks.size(), 4u) << i;
        EXPECT_EQ(Sf3Word(chunks[3].Data, 0), Sf3IsVertexEntry(i) ? SM4_VERSION_VS_40 : SM4_VERSION_PS_40) << i;
    }
}

TEST(ShaderFamily3D, EveryVertexStageFeedsEveryPixelStage) {
    const std::vector<ShaderProgram> all = ShaderFamily_D3D11Normal3D();
    ASSERT_EQ(int(all.size()), SHADER_3D_ENTRY_COUNT);
    // One vertex shader serves as the reference. If every vertex stage has its outputs and every
    // pixel stage takes them as inputs, any pair links, without trying each combination.
    const ShaderProgram& vertex = all[size_t(SHADER_3D_FIRST_PVL_VERTEX)];
    for (int i = 0; i < SHADER_3D_ENTRY_COUNT; ++i) {
        const ShaderProgram& p = all[size_t(i)];
        ASSERT_EQ(p.Stage == ShaderStage::Vertex, Sf3IsVertexEntry(i)) << p.Name;
        if (p.Stage == ShaderStage::Vertex) EXPECT_TRUE(Sf3SameElements(p.Outputs, vertex.Outputs)) << p.Name;
        else EXPECT_TRUE(Sf3SameElements(p.Inputs, vertex.Outputs)) << p.Name;
    }
    // Entries carry their selectors in their names, in table order.
    EXPECT_EQ(all[size_t(SHADER_3D_FIRST_PPL_PIXEL + Shader3D_PplPixel(83, 1, 6, 1))].Name, "normal3d_ppl_pixel_83_1_6_1");
    // The name does not follow the argument order here: the first argument, 19, comes last in it.
    EXPECT_EQ(all[size_t(SHADER_3D_FIRST_PVL_VERTEX + Shader3D_PvlVertex(19, 3, 1))].Name, "normal3d_pvl_vertex_3_1_19");
}

TEST(ShaderFamily3D, TheShadowMapPixelWritesItsDepthUnderTheAlphaTest) {
    Sm4Decoded decoded;
    std::string error;
    ASSERT_TRUE(Sm4_Decode(Sm4_Encode(ShaderFamily_3DShadowMapPixel(0)), &decoded, &error)) << error;
    Sm4RunInput input;
    // Position, diffuse, specular, coordinate, fog factor 1 (none), view
    // position and normal.
    input.Inputs = {{0, 0, 0.25f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.5f, 0.5f, 0, 0},
                    {1, 0, 0, 0},     {0, 0, 0, 0}, {0, 0, 0, 0}};
    input.Constants.assign(5, Sm4Vec4{0, 0, 0, 0});
    input.Constants[1][1] = 100.0f / 255.0f;  // reference 100
    // The sampler ignores its coordinates and returns a fixed texel. Its alpha of 200 lies above
    // the reference of 100, so the pixel must survive.
    input.Sample = [](int, float, float) { return Sm4Vec4{0.9f, 0.1f, 0.3f, 200.0f / 255.0f}; };
    Sm4RunResult result;
    ASSERT_TRUE(Sm4_Run(decoded, input, &result, &error)) << error;
    ASSERT_FALSE(result.Discarded);
    // The expected value is the z of the position input. The texel's colours all differ from 0.25,
    // so texture colour reaching the output would show.
    for (int lane = 0; lane < 3; ++lane) EXPECT_FLOAT_EQ(result.Outputs[0][size_t(lane)], 0.25f);
    EXPECT_NEAR(result.Outputs[0][3], 200.0f / 255.0f, 1e-6f);
    input.Sample = [](int, float, float) { return Sm4Vec4{0.9f, 0.1f, 0.3f, 50.0f / 255.0f}; };
    // Only the sampler has changed: alpha 50 is below 100. A discarded pixel is still a successful
    // run, so the return value and the Discarded flag are checked separately.
    ASSERT_TRUE(Sm4_Run(decoded, input, &result, &error)) << error;
    EXPECT_TRUE(result.Discarded);
}
