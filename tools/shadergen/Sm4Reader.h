// A reader of our own for shader model 4 programs: decodes the SHDR tokens
// the encoder writes, checks that the program holds together (lengths,
// declarations before use, temporaries within dcl_temps, a closing ret),
// lists it as text and runs it on given inputs, so tests can check what each
// shader computes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TovixTools {

struct Sm4Operand {
    uint32_t Type = 0;
    int Components = 0;   // 0, 1 or 4
    int Mode = 0;         // 0 mask, 1 swizzle, 2 select one
    uint8_t Mask = 0xF;   // mode 0
    uint8_t Swizzle = 0xE4;  // modes 1 and 2 (select one: the lane repeated)
    bool Negate = false;
    std::vector<uint32_t> Indices;
    uint32_t Immediate[4] = {};
    // A constant-buffer position plus the integer in a temporary's lane.
    int RelativeTemp = -1;
    int RelativeLane = 0;
};

struct Sm4Instruction {
    uint32_t Opcode = 0;
    uint32_t Controls = 0;  // bits 11-23 of the opcode token
    std::vector<Sm4Operand> Operands;
    std::vector<uint32_t> Extra;  // declaration words that are no operand
};

struct Sm4Decoded {
    bool Pixel = false;
    std::vector<Sm4Instruction> Declarations;
    std::vector<Sm4Instruction> Code;  // up to and including ret
    int Temps = 0;
    std::vector<uint8_t> InputMasks;   // declared lanes per v#
    std::vector<uint8_t> OutputMasks;  // declared lanes per o#
    int CBufferVec4s = 0;              // the declared size of the last buffer declared
    std::vector<int> CBufferVec4sBySlot;  // the declared size of each cb#, 0 when undeclared
    int Textures = 0;
};

// The program of a SHDR chunk; false with the reason in *error.
bool Sm4_Decode(const std::vector<uint32_t>& tokens, Sm4Decoded* out, std::string* error);
std::string Sm4_List(const Sm4Decoded& program);

using Sm4Vec4 = std::array<float, 4>;

struct Sm4RunInput {
    std::vector<Sm4Vec4> Inputs;      // v#
    std::vector<Sm4Vec4> Constants;   // cb#[#] (raw lanes as floats; integer lanes by bits)
    // Buffers by slot, for programs that read more than one; a slot not
    // given here reads Constants.
    std::vector<std::vector<Sm4Vec4>> Slots;
    // texture unit, coordinates -> texel
    std::function<Sm4Vec4(int, float, float)> Sample;
};

struct Sm4RunResult {
    bool Discarded = false;
    std::vector<Sm4Vec4> Outputs;  // o#
};

// Runs a decoded program; false (with *error) for an operation the reader
// does not know.
bool Sm4_Run(const Sm4Decoded& program, const Sm4RunInput& input, Sm4RunResult* result, std::string* error);

}  // namespace TovixTools
