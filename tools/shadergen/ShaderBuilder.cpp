/*
 * Records a shader as data: signature elements, a pool of literals and a list of instructions, all
 * collected in one ShaderProgram that an encoder can read later. Declaring an input or output
 * returns its register number, which later operands use, so declarations come before the
 * instructions that name them. Take moves the program out, so it is the last call on a builder.
 */
#include "ShaderBuilder.h"

#include <cstring>
#include <stdexcept>

namespace TovixTools {

namespace {

int LaneOf(char c) {
    switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    }
    throw std::invalid_argument(std::string("not a lane: ") + c);
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace

uint8_t ShaderSwizzle(const char* lanes) {
    const size_t n = std::strlen(lanes);
    if (n == 0 || n > 4) throw std::invalid_argument("a swizzle has one to four lanes");
    uint8_t swizzle = 0;
    // Two bits per lane, lane x lowest. "xy" reads as x, y, y, y and gives 0 + 4 + 16 + 64 = 0x54.
    for (size_t i = 0; i < 4; ++i) swizzle |= uint8_t(LaneOf(lanes[i < n ? i : n - 1]) << (2 * i));
    return swizzle;
}

uint8_t ShaderMask(const char* lanes) {
    uint8_t mask = 0;
    for (const char* c = lanes; *c != '\0'; ++c) mask |= uint8_t(1 << LaneOf(*c));
    return mask;
}

// Emit checks its operand list against this count, so a new operation that does not take two
// sources needs a case here.
int ShaderProgram_OpSourceCount(ShaderOp op) {
    switch (op) {
    case ShaderOp::Mov:
    case ShaderOp::Rcp:
    case ShaderOp::Sample:
    case ShaderOp::Kill:
    case ShaderOp::Frc:
    case ShaderOp::RoundNe:
    case ShaderOp::Rsq:
    case ShaderOp::Exp:
    case ShaderOp::Log:
    case ShaderOp::Mova:
    case ShaderOp::DiscardZ:
    case ShaderOp::DiscardNz: return 1;
    case ShaderOp::Mad:
    case ShaderOp::Cmp:
    case ShaderOp::Movc: return 3;
    default: return 2;
    }
}

bool ShaderProgram_OpIsInteger(ShaderOp op) {
    return op == ShaderOp::IAdd || op == ShaderOp::And || op == ShaderOp::IEq;
}

ShaderBuilder::ShaderBuilder(ShaderStage stage, std::string name) {
    Program.Stage = stage;
    Program.Name = std::move(name);
}

int ShaderBuilder::Input(ShaderSemantic semantic, int index, int components) {
    Program.Inputs.push_back({semantic, index, components});
    // The register number is the position in the list, so the order of the calls fixes the layout
    // that the other shader stage has to match.
    return int(Program.Inputs.size()) - 1;
}

int ShaderBuilder::Output(ShaderSemantic semantic, int index, int components) {
    Program.Outputs.push_back({semantic, index, components});
    return int(Program.Outputs.size()) - 1;
}

ShaderSrc ShaderBuilder::Src(ShaderRegFile file, int reg, const char* swizzle) {
    ShaderSrc src;
    src.File = file;
    src.Index = reg;
    src.Swizzle = ShaderSwizzle(swizzle);
    return src;
}

ShaderDst ShaderBuilder::Dst(ShaderRegFile file, int reg, const char* mask, bool saturate) {
    ShaderDst dst;
    dst.File = file;
    dst.Index = reg;
    dst.Mask = ShaderMask(mask);
    dst.Saturate = saturate;
    return dst;
}

ShaderSrc ShaderBuilder::Lit(float x, float y, float z, float w) {
    return AddLiteral({{FloatBits(x), FloatBits(y), FloatBits(z), FloatBits(w)}});
}

ShaderSrc ShaderBuilder::LitInt(int32_t value) {
    const auto bits = uint32_t(value);
    return AddLiteral({{bits, bits, bits, bits}});
}

ShaderSrc ShaderBuilder::AddLiteral(const ShaderLiteral& literal) {
    // Compares bits, not values: 0.0f and -0.0f get separate entries, while Lit(0.0f) and
    // LitInt(0) share one. The pool stays short enough for a linear search.
    for (size_t i = 0; i < Program.Literals.size(); ++i)
        if (std::memcmp(Program.Literals[i].Lanes, literal.Lanes, sizeof literal.Lanes) == 0)
            return Src(ShaderRegFile::Literal, int(i), "xyzw");
    Program.Literals.push_back(literal);
    return Src(ShaderRegFile::Literal, int(Program.Literals.size()) - 1, "xyzw");
}

void ShaderBuilder::Emit(ShaderOp op, ShaderDst dst, std::initializer_list<ShaderSrc> sources, int unit) {
    // Catches a wrong operand list while the tool runs, and keeps i below from passing three
    // sources.
    if (int(sources.size()) != ShaderProgram_OpSourceCount(op))
        throw std::invalid_argument(Program.Name + ": wrong operand count");
    ShaderInstr instr{op, dst, {}, unit};
    int i = 0;
    for (const ShaderSrc& s : sources) instr.Src[i++] = s;
    Program.Code.push_back(instr);
}

}  // namespace TovixTools
