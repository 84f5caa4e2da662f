// The shader model 2.0 encoder: token layout, length fields, and the text
// form an assembler reads back to the same tokens (checked under Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ShaderFamilies.h"
#include "Sm2Encoder.h"
#include "TvShaderArchive.h"

using namespace TovixTools;
using namespace Tovix;

namespace {

constexpr uint32_t S2_DEF = 81, S2_COMMENT = 0xFFFE;

// Walks the stream by its length fields; the count of instructions, or -1
// when the walk does not land on the end token.
int S2Walk(const std::vector<uint32_t>& tokens) {
    size_t at = 1;
    int count = 0;
    while (at < tokens.size() && tokens[at] != SM2_END) {
        const uint32_t t = tokens[at];
        if ((t & 0xFFFF) == S2_COMMENT) return -1;  // the encoder writes none
        if (t & 0x80000000u) return -1;            // a parameter where an instruction belongs
        at += 1 + (t >> 24 & 0xF);
        ++count;
    }
    return at == tokens.size() - 1 ? count : -1;
}

}  // namespace

TEST(Sm2Encoder, EveryDirect3D9ShaderHasWholeInstructions) {
    for (const ShaderNamedProgram& named : ShaderFamily_D3D9Base()) {
        const std::vector<uint32_t> tokens = Sm2_Encode(named.Program);
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[0], named.Program.Stage == ShaderStage::Pixel ? SM2_VERSION_PS_20 : SM2_VERSION_VS_20)
            << named.FileName;
        EXPECT_GT(S2Walk(tokens), 0) << named.FileName;
    }
}

TEST(Sm2Encoder, TheMaskShaderReadsAsExpected) {
    // dcl t0.xy; dcl t1.xy; texld both; kill where the mask byte is set;
    // the work layer written.
    const std::string text = Sm2_Assembly(ShaderFamily_Mask(-1, false));
    EXPECT_EQ(text,
              "ps_2_0\n"
              "dcl t0.xy\n"
              "dcl t1.xy\n"
              "dcl_2d s0\n"
              "dcl_2d s1\n"
              "def c24, 0.0019607844, 0.0019607844, 0.0019607844, 0.0019607844\n"
              "texld r0, t0, s0\n"
              "texld r1, t1, s1\n"
              "add r3, -r1.wwww, c24\n"
              "texkill r3\n"
              "mov oC0, r0\n");
    const std::vector<uint32_t> tokens = Sm2_Encode(ShaderFamily_Mask(-1, false));
    // texld r0, t0, s0 as the notes give it: 03000042 800F0000 B0E40000 A0E40800.
    const std::vector<uint32_t> texld = {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800};
    EXPECT_NE(std::search(tokens.begin(), tokens.end(), texld.begin(), texld.end()), tokens.end());
}

TEST(Sm2Encoder, ConstantsComeFromTheRegisterMap) {
    // The ratio mix reads the factor's alpha (c5 holds blue, green, red,
    // alpha: alpha stays in w); the add colour sits in c22.yzw.
    const std::string text =
        Sm2_Assembly(ShaderFamily_Textured(SHADER_TEXTURED_RATIO, 0, 0, 0, 0, ShaderTarget::D3D9));
    EXPECT_NE(text.find("c5.wwww"), std::string::npos) << text;
    EXPECT_NE(text.find("mov r4.x, c22.yyyy"), std::string::npos) << text;
    EXPECT_NE(text.find("mov r4.z, c22.wwww"), std::string::npos) << text;
    EXPECT_EQ(Sm2_ConstantPlace(ShaderConstant::ProjectionRow0).Register, 2);
    EXPECT_EQ(Sm2_ConstantPlace(ShaderConstant::WorldRow2).Register, 96);
}

TEST(Sm2Encoder, WhatShaderModel2CannotHoldIsRefused) {
    // The shader alpha test needs integer lanes.
    EXPECT_THROW(Sm2_Encode(ShaderFamily_Untextured(0, 1, ShaderTarget::D3D11)), std::invalid_argument);
    // The draw-area rows are not in the Direct3D 9 register map.
    EXPECT_THROW(Sm2_ConstantPlace(ShaderConstant::DrawAreaRow0), std::invalid_argument);
}
