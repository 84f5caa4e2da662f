// Shader model 2.0 encoder (vs_2_0, ps_2_0): a described program as the
// Direct3D 9 token stream, and the same program as assembler text, so that
// an assembler of the platform can check the tokens (a Windows test).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ShaderProgram.h"

namespace TovixTools {

// Where the Direct3D 9 back end keeps each named constant: its register and
// which lane of it holds each of the constant's lanes.
struct Sm2ConstantPlace {
    int Register;
    uint8_t LaneMap;  // a swizzle: logical lane i is physical lane (map >> 2i) & 3
};
Sm2ConstantPlace Sm2_ConstantPlace(ShaderConstant constant);

// Throw std::invalid_argument for a program shader model 2.0 cannot hold
// (integer lanes, reads of the pixel position, arbitrary pixel swizzles).
std::vector<uint32_t> Sm2_Encode(const ShaderProgram& program);
std::string Sm2_BuildBlob(const ShaderProgram& program);
std::string Sm2_Assembly(const ShaderProgram& program);

constexpr uint32_t SM2_VERSION_PS_20 = 0xFFFF0200;
constexpr uint32_t SM2_VERSION_VS_20 = 0xFFFE0200;
constexpr uint32_t SM2_END = 0x0000FFFF;
// Vertex literals go above the library's register map, from here on.
constexpr int SM2_VS_FIRST_LITERAL = 240;
// What a vs_2_0 program may hold.
constexpr int SM2_VS_INSTRUCTION_SLOTS = 256;

}  // namespace TovixTools
