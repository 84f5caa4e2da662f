// Shader model 4.0 encoder: a described program as a DXBC blob (RDEF, ISGN,
// OSGN, SHDR) that Direct3D 11 creates at feature level 10.0 and up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ShaderProgram.h"

namespace TovixTools {

// Where the Direct3D 11 back end keeps each named constant: the constant
// buffer slot of the stage and the vec4 inside it.
struct Sm4ConstantPlace {
    int Slot;
    int Vec4;
};
Sm4ConstantPlace Sm4_ConstantPlace(ShaderConstant constant);
// The size in vec4s of the buffer a stage reads (transform 256 bytes, pixel 80).
int Sm4_ConstantBufferVec4s(ShaderStage stage);
// The size in vec4s of the common buffer bound at `slot` of a stage (vertex:
// lighting, transform, texture-coordinate, model-matrix; pixel: lighting,
// pixel, shadow, filter); 0 for a slot without one.
int Sm4_CommonBufferVec4s(ShaderStage stage, int slot);

// The SHDR tokens (version word first).
std::vector<uint32_t> Sm4_Encode(const ShaderProgram& program);
// The whole blob; throws std::invalid_argument for a program it cannot encode.
std::string Sm4_BuildBlob(const ShaderProgram& program);

// SM4 token fields the encoder writes and the reader checks.
enum SM4_OPCODE : uint32_t {
    SM4_OP_ADD = 0x00, SM4_OP_AND = 0x01, SM4_OP_DISCARD = 0x0D, SM4_OP_DIV = 0x0E, SM4_OP_DP3 = 0x10,
    SM4_OP_DP4 = 0x11, SM4_OP_EXP = 0x19, SM4_OP_FRC = 0x1A, SM4_OP_IEQ = 0x20, SM4_OP_LOG = 0x2F, SM4_OP_RSQ = 0x44,
    SM4_OP_EQ = 0x18, SM4_OP_GE = 0x1D, SM4_OP_IADD = 0x1E, SM4_OP_LT = 0x31, SM4_OP_MAD = 0x32,
    SM4_OP_MIN = 0x33, SM4_OP_MAX = 0x34, SM4_OP_MOV = 0x36, SM4_OP_MOVC = 0x37, SM4_OP_MUL = 0x38,
    SM4_OP_RET = 0x3E, SM4_OP_ROUND_NE = 0x40, SM4_OP_SAMPLE = 0x45,
    SM4_OP_DCL_RESOURCE = 0x58, SM4_OP_DCL_CONSTANT_BUFFER = 0x59, SM4_OP_DCL_SAMPLER = 0x5A,
    SM4_OP_DCL_INPUT = 0x5F, SM4_OP_DCL_INPUT_PS = 0x62, SM4_OP_DCL_OUTPUT = 0x65, SM4_OP_DCL_OUTPUT_SIV = 0x67,
    SM4_OP_DCL_TEMPS = 0x68, SM4_OP_DCL_GLOBAL_FLAGS = 0x6A,
};
enum SM4_REGISTER_TYPE : uint32_t {
    SM4_REG_TEMP = 0, SM4_REG_INPUT = 1, SM4_REG_OUTPUT = 2, SM4_REG_IMMEDIATE32 = 4, SM4_REG_SAMPLER = 6,
    SM4_REG_RESOURCE = 7, SM4_REG_CONSTANT_BUFFER = 8,
};
constexpr uint32_t SM4_VERSION_PS_40 = 0x00000040;
constexpr uint32_t SM4_VERSION_VS_40 = 0x00010040;
constexpr uint32_t SM4_SATURATE = 1u << 13;
constexpr uint32_t SM4_TEST_NONZERO = 1u << 18;
constexpr uint32_t SM4_EXTENDED = 1u << 31;
constexpr uint32_t SM4_EXTENDED_NEGATE = 0x41;  // modifier type 1, negate
// How an operand's index is given: 0 a 32-bit immediate, 1 a 64-bit one,
// 2 a register alone, 3 an immediate plus a register. Three bits per index
// dimension from bit 22; the vec4 of a buffer read is the second dimension.
constexpr uint32_t SM4_INDEX_IMM32 = 0, SM4_INDEX_IMM32_PLUS_RELATIVE = 3;
constexpr int SM4_FIRST_INDEX_FORM_SHIFT = 22, SM4_SECOND_INDEX_FORM_SHIFT = 25;
constexpr uint32_t SM4_INDEX_FORM_MASK = 7;

}  // namespace TovixTools
