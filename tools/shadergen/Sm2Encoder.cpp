/*
 * Turns a ShaderProgram into Direct3D 9 shader model 2 tokens and, in the same pass, into the
 * matching assembler text. The writer's constructor gives the literals their registers; Write then
 * emits the version, declarations, literal definitions, instructions and end token in that order.
 * Operands are first resolved to a register type, number and name, so that both outputs rest on
 * one decision; the literal places and the map of named constants feed this step. Operations and
 * registers that have no counterpart here end in an exception, so a caller gets a whole program or
 * none.
 */
#include "Sm2Encoder.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace TovixTools {

namespace {

// These numbers belong to the Direct3D 9 token format and sit in the low bits of an instruction
// token. From bit 24 up the same token holds how many tokens follow it, which lets a reader step
// over the instruction.
enum SM2_OPCODE : uint32_t {
    SM2_OP_MOV = 1,
    SM2_OP_ADD = 2,
    SM2_OP_MAD = 4,
    SM2_OP_MUL = 5,
    SM2_OP_RCP = 6,
    SM2_OP_RSQ = 7,
    SM2_OP_DP3 = 8,
    SM2_OP_DP4 = 9,
    SM2_OP_MIN = 10,
    SM2_OP_MAX = 11,
    SM2_OP_SLT = 12,
    SM2_OP_SGE = 13,
    SM2_OP_EXP = 14,
    SM2_OP_LOG = 15,
    SM2_OP_FRC = 19,
    SM2_OP_DCL = 31,
    SM2_OP_TEXKILL = 65,
    SM2_OP_TEXLD = 66,
    SM2_OP_MOVA = 46,
    SM2_OP_DEF = 81,
    SM2_OP_CMP = 88,
};
// Texture and address registers share number 3: in a pixel shader it means t#, in a vertex shader
// a0, so the stage decides. Types from 8 up need a fourth bit, which RegisterBits stores apart
// from the other three.
enum SM2_REGISTER : uint32_t {
    SM2_REG_TEMP = 0, SM2_REG_INPUT = 1, SM2_REG_CONST = 2, SM2_REG_TEXTURE = 3, SM2_REG_ADDRESS = 3, SM2_REG_RASTOUT = 4,
    SM2_REG_ATTROUT = 5, SM2_REG_TEXCRDOUT = 6, SM2_REG_COLOROUT = 8, SM2_REG_SAMPLER = 10,
};
constexpr int SM2_RASTOUT_FOG = 1;  // oFog: rasterizer output 1, after oPos
// The values also index the name table in Inputs, so a usage added here needs its name at the same
// position there.
enum SM2_USAGE : uint32_t {
    SM2_USAGE_POSITION = 0, SM2_USAGE_BLENDWEIGHT = 1, SM2_USAGE_BLENDINDICES = 2, SM2_USAGE_NORMAL = 3,
    SM2_USAGE_TEXCOORD = 5, SM2_USAGE_COLOR = 10,
};
// Bit 31 is set in parameter tokens and clear in instruction tokens. The raw literal lanes after a
// def are the exception: they carry whatever bits the value has.
constexpr uint32_t SM2_PARAMETER = 0x80000000u;
constexpr uint32_t SM2_SATURATE = 1u << 20;
constexpr uint32_t SM2_NEGATE = 1u << 24;
// A source read relative to the address register; a token naming the
// address register's lane follows it (vs_2_0 and later).
constexpr uint32_t SM2_RELATIVE = 1u << 13;
constexpr uint32_t SM2_SAMPLER_2D = 2u << 27;
// With 32 registers in all, this leaves c24 to c31, eight registers, for the literals of a pixel
// program.
constexpr int SM2_PS_FIRST_LITERAL = 24;   // above the library's pixel register map (0-22)
constexpr int SM2_PS_CONSTANT_REGISTERS = 32;  // c0-c31 in ps_2_0
constexpr int SM2_VS_CONSTANT_REGISTERS = 256;
constexpr uint8_t IDENTITY = SHADER_SWIZZLE_XYZW;
// What a ps_2_0 program may hold; a device refuses a longer one.
constexpr int SM2_PS_ARITHMETIC_SLOTS = 64;
constexpr int SM2_PS_TEXTURE_SLOTS = 32;

// The low three bits of the type go to bits 28 to 30, the rest to bit 11 and up. A sampler, type
// 10, splits into 2 and 1, so s0 gives 0x20000800.
uint32_t RegisterBits(uint32_t type, int index) { return (type & 7) << 28 | (type >> 3) << 11 | uint32_t(index); }

// Accepts the identity and the four replicated lanes, for instance 0x55 for .yyyy. Source applies
// this to pixel programs only; vertex programs may use any swizzle.
bool PixelSwizzleAllowed(uint8_t swizzle) {
    return swizzle == IDENTITY || swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF;
}

// Applies a swizzle to a value whose lanes are stored in another order: each lane the swizzle asks
// for is looked up in laneMap. With the map 0xC6 (z, y, x, w), a read of .xxxx (0x00) becomes
// 0xAA, .zzzz, and the identity becomes 0xC6 itself.
uint8_t Compose(uint8_t laneMap, uint8_t swizzle) {
    uint8_t out = 0;
    for (int i = 0; i < 4; ++i) out |= uint8_t(((laneMap >> (2 * ((swizzle >> (2 * i)) & 3))) & 3) << (2 * i));
    return out;
}

// The stage is not looked at here: cmp exists only in ps_2_0, slt and sge only in vs_2_0, so the
// program has to choose operations its stage has. An opcode added here needs its name in
// OpcodeText too.
uint32_t OpcodeOf(ShaderOp op) {
    switch (op) {
    case ShaderOp::Mov: return SM2_OP_MOV;
    case ShaderOp::Add: return SM2_OP_ADD;
    case ShaderOp::Mul: return SM2_OP_MUL;
    case ShaderOp::Mad: return SM2_OP_MAD;
    case ShaderOp::Dp4: return SM2_OP_DP4;
    case ShaderOp::Dp3: return SM2_OP_DP3;
    case ShaderOp::Cmp: return SM2_OP_CMP;
    case ShaderOp::Frc: return SM2_OP_FRC;
    case ShaderOp::Exp: return SM2_OP_EXP;
    case ShaderOp::Log: return SM2_OP_LOG;
    case ShaderOp::Min: return SM2_OP_MIN;
    case ShaderOp::Max: return SM2_OP_MAX;
    case ShaderOp::Rcp: return SM2_OP_RCP;
    case ShaderOp::Rsq: return SM2_OP_RSQ;
    case ShaderOp::Sample: return SM2_OP_TEXLD;
    case ShaderOp::Kill: return SM2_OP_TEXKILL;
    case ShaderOp::Mova: return SM2_OP_MOVA;
    case ShaderOp::Slt:
        return SM2_OP_SLT;
    case ShaderOp::Sge:
        return SM2_OP_SGE;
    default: throw std::invalid_argument("an operation shader model 2.0 does not have");
    }
}

// Covers the opcodes OpcodeOf can return. Declarations and def write their own text, so they do
// not come through here.
const char* OpcodeText(uint32_t op) {
    switch (op) {
    case SM2_OP_MOV: return "mov";
    case SM2_OP_ADD: return "add";
    case SM2_OP_MUL: return "mul";
    case SM2_OP_MAD: return "mad";
    case SM2_OP_DP4: return "dp4";
    case SM2_OP_DP3: return "dp3";
    case SM2_OP_CMP: return "cmp";
    case SM2_OP_FRC: return "frc";
    case SM2_OP_EXP: return "exp";
    case SM2_OP_LOG: return "log";
    case SM2_OP_MIN: return "min";
    case SM2_OP_MAX: return "max";
    case SM2_OP_RCP: return "rcp";
    case SM2_OP_RSQ: return "rsq";
    case SM2_OP_TEXLD: return "texld";
    case SM2_OP_TEXKILL: return "texkill";
    case SM2_OP_MOVA: return "mova";
    case SM2_OP_SLT:
        return "slt";
    case SM2_OP_SGE:
        return "sge";
    }
    return "?";
}

std::string LanesText(uint8_t swizzle) {
    static const char lanes[] = "xyzw";
    std::string s = ".";
    for (int i = 0; i < 4; ++i) s += lanes[(swizzle >> (2 * i)) & 3];
    return s;
}

// A full mask gives no suffix, as the assembler takes a missing mask to mean all lanes. Mask 0x3
// gives ".xy".
std::string MaskText(uint8_t mask) {
    if (mask == 0xF) return "";
    static const char lanes[] = "xyzw";
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) s += lanes[i];
    return s;
}

// One register in both forms.
struct Sm2Reg {
    uint32_t Type;
    int Index;
    std::string Name;
};

// Writes the tokens and the assembler text side by side.
class Sm2Writer {
public:
    // The places must be known before any instruction is written, since operands refer to literals
    // by their position in the program's list and not by register.
    explicit Sm2Writer(const ShaderProgram& program) : P(program), Pixel(program.Stage == ShaderStage::Pixel) {
        PlaceLiterals();
    }

    // Run once per writer: Text is started afresh, but the tokens are appended to T.
    void Write() {
        T.push_back(Pixel ? SM2_VERSION_PS_20 : SM2_VERSION_VS_20);
        Text = Pixel ? "ps_2_0\n" : "vs_2_0\n";
        // Declarations, then constants: the order the platform's assembler
        // writes, so that its tokens and ours can be compared whole.
        Inputs();
        for (int unit = 0; unit < P.TextureCount; ++unit)
            Declare(SM2_PARAMETER | SM2_SAMPLER_2D, {SM2_REG_SAMPLER, unit, "s" + std::to_string(unit)}, 0xF, "dcl_2d");
        Literals();
        CheckSlots();
        for (const ShaderInstr& in : P.Code) Instruction(in);
        T.push_back(SM2_END);
    }

    std::vector<uint32_t> T;
    std::string Text;

private:
    // Only the program's own operations count, not declarations or definitions. ps_2_0 has
    // separate budgets, and texkill is charged to the texture one like a sample; exactly 64
    // arithmetic operations still pass, 65 do not.
    void CheckSlots() const {
        if (!Pixel && int(P.Code.size()) > SM2_VS_INSTRUCTION_SLOTS)
            throw std::invalid_argument(P.Name + ": longer than vs_2_0 allows");
        if (!Pixel) return;
        int texture = 0;
        for (const ShaderInstr& in : P.Code) texture += in.Op == ShaderOp::Sample || in.Op == ShaderOp::Kill ? 1 : 0;
        const int arithmetic = int(P.Code.size()) - texture;
        if (arithmetic > SM2_PS_ARITHMETIC_SLOTS || texture > SM2_PS_TEXTURE_SLOTS)
            throw std::invalid_argument(P.Name + ": longer than ps_2_0 allows");
    }

    // Where each literal sits: one register each while they fit above the
    // register map; past that, the literals that hold one value in every
    // lane share registers four to one, read through a replicated lane.
    struct LITERAL_PLACE {
        int Register;
        int Lane;  // -1: the whole register
    };

    // Compares raw bits, not float values, so lanes of 0.0 and -0.0 count as different.
    static bool Splat(const ShaderLiteral& l) {
        return l.Lanes[0] == l.Lanes[1] && l.Lanes[0] == l.Lanes[2] && l.Lanes[0] == l.Lanes[3];
    }

    // Ten pixel literals would end at 34, above the limit of 32, so packing starts. If four of
    // them are splats, the other six take a register each and the four share one: seven registers,
    // with next ending at 31. The limit is exclusive, so next may equal it.
    void PlaceLiterals() {
        const int first = Pixel ? SM2_PS_FIRST_LITERAL : SM2_VS_FIRST_LITERAL;
        const int limit = Pixel ? SM2_PS_CONSTANT_REGISTERS : SM2_VS_CONSTANT_REGISTERS;
        const bool pack = first + int(P.Literals.size()) > limit;
        int next = first, sharedLane = 4, shared = -1;
        for (const ShaderLiteral& l : P.Literals) {
            if (!pack || !Splat(l)) {
                Places.push_back({next++, -1});
                Registers.push_back(l);
                continue;
            }
            // Starting at 4 makes the first splat open a register, and so does every fifth one
            // after four lanes are filled. Each increment of next is paired with one push to
            // Registers, which keeps the index shared - first valid. Lanes left unfilled stay
            // zero.
            if (sharedLane == 4) shared = next++, sharedLane = 0, Registers.push_back({});
            Registers[size_t(shared - first)].Lanes[sharedLane] = l.Lanes[0];
            Places.push_back({shared, sharedLane++});
        }
        if (next > limit) throw std::invalid_argument(P.Name + ": more literals than the constant registers hold");
    }

    // Indexed by the literal's number in the program, while Registers is indexed by register; once
    // literals are packed the two differ in length.
    std::vector<LITERAL_PLACE> Places;
    std::vector<ShaderLiteral> Registers;  // from the first literal register on

    void Literals() {
        const int first = Pixel ? SM2_PS_FIRST_LITERAL : SM2_VS_FIRST_LITERAL;
        for (size_t i = 0; i < Registers.size(); ++i) {
            const int reg = first + int(i);
            // The length 5 covers the destination and the four lane values.
            T.push_back(SM2_OP_DEF | 5u << 24);
            T.push_back(SM2_PARAMETER | 0xFu << 16 | RegisterBits(SM2_REG_CONST, reg));
            Text += "def c" + std::to_string(reg);
            for (uint32_t lane : Registers[i].Lanes) {
                T.push_back(lane);
                float f;
                std::memcpy(&f, &lane, 4);
                // Fixed notation: the platform's assembler reads no exponents.
                char number[64];
                // Without a precision, to_chars gives the shortest digits that read back as the
                // same float, so the text keeps the exact value. Even the smallest floats in fixed
                // notation stay under 64 characters.
                const std::to_chars_result end = std::to_chars(number, number + sizeof number, f, std::chars_format::fixed);
                Text += ", ";
                Text.append(number, end.ptr);
            }
            Text += "\n";
        }
    }

    void Inputs() {
        for (size_t i = 0; i < P.Inputs.size(); ++i) {
            const ShaderSignatureElement& e = P.Inputs[i];
            // Leaving it out shifts no other input, because pixel registers are numbered by
            // semantic index and not by list position. An instruction that reads it still throws
            // in InputReg.
            if (Pixel && e.Semantic == ShaderSemantic::Position) continue;  // ps_2_0 has no pixel position
            const Sm2Reg reg = InputReg(int(i));
            if (Pixel) {
                // A texture coordinate declares just the lanes it carries: two components give (1
                // << 2) - 1 = 3, which is .xy. Colours are declared whole.
                const uint8_t mask = e.Semantic == ShaderSemantic::TexCoord ? uint8_t((1 << e.Components) - 1) : 0xF;
                Declare(SM2_PARAMETER, reg, mask, "dcl");
                continue;
            }
            const uint32_t usage = VertexUsage(e.Semantic);
            static const char* const names[] = {"position", "blendweight", "blendindices", "normal", "", "texcoord",
                                                "", "", "", "", "color"};
            std::string text = std::string("dcl_") + names[usage];
            // The assembler reads a missing number as index 0, so only higher ones are written, as
            // in dcl_texcoord1.
            if (e.SemanticIndex != 0) text += std::to_string(e.SemanticIndex);
            Declare(SM2_PARAMETER | usage | uint32_t(e.SemanticIndex) << 16, reg, 0xF, text);
        }
    }

    uint32_t VertexUsage(ShaderSemantic semantic) const {
        switch (semantic) {
        case ShaderSemantic::Position: return SM2_USAGE_POSITION;
        case ShaderSemantic::Color: return SM2_USAGE_COLOR;
        case ShaderSemantic::Normal: return SM2_USAGE_NORMAL;
        case ShaderSemantic::TexCoord: return SM2_USAGE_TEXCOORD;
        case ShaderSemantic::BlendWeight: return SM2_USAGE_BLENDWEIGHT;
        case ShaderSemantic::BlendIndices: return SM2_USAGE_BLENDINDICES;
        default: throw std::invalid_argument(P.Name + ": a vertex input shader model 2.0 does not have");
        }
    }

    // A declaration is three tokens: the opcode with length 2, the usage or sampler kind, and the
    // register with its mask. Pixel inputs pass a bare parameter bit as usage, since ps_2_0 tells
    // them apart by register type.
    void Declare(uint32_t usage, const Sm2Reg& reg, uint8_t mask, const std::string& text) {
        T.insert(T.end(), {SM2_OP_DCL | 2u << 24, usage, SM2_PARAMETER | uint32_t(mask) << 16 | RegisterBits(reg.Type, reg.Index)});
        Text += text + " " + reg.Name + MaskText(mask) + "\n";
    }

    // Vertex inputs are numbered by their place in the list, and the declaration ties that
    // register to its semantic. Pixel inputs have fixed meanings instead, so the semantic index
    // picks v# or t#. An index outside the list throws from at().
    Sm2Reg InputReg(int i) const {
        const ShaderSignatureElement& e = P.Inputs.at(size_t(i));
        if (!Pixel) return {SM2_REG_INPUT, i, "v" + std::to_string(i)};
        if (e.Semantic == ShaderSemantic::Color) return {SM2_REG_INPUT, e.SemanticIndex, "v" + std::to_string(e.SemanticIndex)};
        if (e.Semantic == ShaderSemantic::TexCoord)
            return {SM2_REG_TEXTURE, e.SemanticIndex, "t" + std::to_string(e.SemanticIndex)};
        throw std::invalid_argument(P.Name + ": a pixel input shader model 2.0 does not have");
    }

    // The list position only finds the element; its semantic and index choose the register. An
    // output TexCoord 2 is therefore oT2 wherever it stands in the list.
    Sm2Reg OutputReg(int i) const {
        const ShaderSignatureElement& e = P.Outputs.at(size_t(i));
        const std::string n = std::to_string(e.SemanticIndex);
        switch (e.Semantic) {
        case ShaderSemantic::Target: return {SM2_REG_COLOROUT, e.SemanticIndex, "oC" + n};
        case ShaderSemantic::Position: return {SM2_REG_RASTOUT, 0, "oPos"};
        case ShaderSemantic::Fog: return {SM2_REG_RASTOUT, SM2_RASTOUT_FOG, "oFog"};
        case ShaderSemantic::Color: return {SM2_REG_ATTROUT, e.SemanticIndex, "oD" + n};
        case ShaderSemantic::TexCoord: return {SM2_REG_TEXCRDOUT, e.SemanticIndex, "oT" + n};
        default: throw std::invalid_argument(P.Name + ": an output shader model 2.0 does not have");
        }
    }

    // Resolves an operand and returns through swizzle the lanes to read from the real register,
    // which differ from the requested ones for packed literals and for constants stored in another
    // lane order.
    Sm2Reg SourceReg(const ShaderSrc& s, uint8_t* swizzle) const {
        *swizzle = s.Swizzle;
        switch (s.File) {
        case ShaderRegFile::Temp: return {SM2_REG_TEMP, s.Index, "r" + std::to_string(s.Index)};
        case ShaderRegFile::Input: return InputReg(s.Index);
        case ShaderRegFile::Literal: {
            const LITERAL_PLACE place = Places.at(size_t(s.Index));
            // Multiplying by 0x55 repeats a two-bit lane number four times: lane 2 gives 0xAA,
            // .zzzz. The requested swizzle can be dropped because a packed literal had the same
            // value in every lane.
            if (place.Lane >= 0) *swizzle = uint8_t(place.Lane * 0x55);
            const int reg = place.Register;
            return {SM2_REG_CONST, reg, "c" + std::to_string(reg)};
        }
        case ShaderRegFile::Constant: {
            // A filter program's registers are the pass's own c0, c1, ...
            if (P.FilterRegisters > 0 && s.Index >= SM2_PS_FIRST_LITERAL)
                throw std::invalid_argument(P.Name + ": filter register among the literals");
            // For a filter program the index is already a register number; for the others it is a
            // ShaderConstant and goes through the map.
            const Sm2ConstantPlace place = P.FilterRegisters > 0 ? Sm2ConstantPlace{s.Index, SHADER_SWIZZLE_XYZW}
                                                                 : Sm2_ConstantPlace(ShaderConstant(s.Index));
            *swizzle = Compose(place.LaneMap, s.Swizzle);
            return {SM2_REG_CONST, place.Register, "c" + std::to_string(place.Register)};
        }
        case ShaderRegFile::Buffer: {
            // Direct3D 9 has no buffers: a program that keeps its own
            // registers (the model sets) names register n as vec4 n of slot 0.
            const int first = Pixel ? SM2_PS_FIRST_LITERAL : SM2_VS_FIRST_LITERAL;
            // The index must stay below the first literal register, or the read would land on a
            // def value. Lanes of a temporary cannot index constants in this model, and only the
            // vertex stage has a0.
            if (s.RelativeTemp >= 0 || s.Index < 0 || s.Index >= first || (s.AddressRelative && Pixel))
                throw std::invalid_argument(P.Name + ": a register shader model 2.0 cannot read here");
            return {SM2_REG_CONST, s.Index, "c" + std::to_string(s.Index)};
        }
        default: throw std::invalid_argument(P.Name + ": source file");
        }
    }

    // The swizzle check comes after the lane mapping, so it judges what the device will see. A
    // pixel program reading FactorColor with the identity ends up with 0xC6 and is refused; it has
    // to read one replicated lane at a time.
    void Source(const ShaderSrc& s, bool forceIdentity) {
        uint8_t swizzle;
        const Sm2Reg reg = SourceReg(s, &swizzle);
        // Set for texld, whose ps_2_0 form takes no swizzle on the coordinate. The coordinate must
        // therefore already lie in the register's own x and y.
        if (forceIdentity) swizzle = IDENTITY;
        if (Pixel && !PixelSwizzleAllowed(swizzle))
            throw std::invalid_argument(P.Name + ": a swizzle ps_2_0 does not allow");
        const bool relative = s.File == ShaderRegFile::Buffer && s.AddressRelative;
        T.push_back(SM2_PARAMETER | uint32_t(swizzle) << 16 | (s.Negate ? SM2_NEGATE : 0) | (relative ? SM2_RELATIVE : 0) |
                    RegisterBits(reg.Type, reg.Index));
        std::string name = reg.Name;
        if (relative) {
            // The extra token names the a0 lane, replicated: lane 1 gives 0x55 and the text
            // c3[a0.y] for base index 3. It must directly follow the operand it belongs to.
            T.push_back(SM2_PARAMETER | uint32_t(s.RelativeLane * 0x55) << 16 | RegisterBits(SM2_REG_ADDRESS, 0));
            name += std::string("[a0.") + "xyzw"[s.RelativeLane] + "]";
        }
        Text += std::string(", ") + (s.Negate ? "-" : "") + name + (swizzle == IDENTITY ? "" : LanesText(swizzle));
    }

    // Must use the same test as Source does for its extra token. If the two disagreed, the
    // instruction length would be wrong and a reader would lose its place in the stream.
    static int RelativeTokens(const ShaderInstr& in) {
        int n = 0;
        for (int s = 0; s < ShaderProgram_OpSourceCount(in.Op); ++s)
            n += in.Src[s].File == ShaderRegFile::Buffer && in.Src[s].AddressRelative ? 1 : 0;
        return n;
    }

    Sm2Reg DestinationReg(const ShaderDst& d) const {
        if (d.File == ShaderRegFile::Temp) return {SM2_REG_TEMP, d.Index, "r" + std::to_string(d.Index)};
        if (d.File != ShaderRegFile::Address) return OutputReg(d.Index);
        if (Pixel || d.Index != 0) throw std::invalid_argument(P.Name + ": ps_2_0 has no address register");
        return {SM2_REG_ADDRESS, 0, "a0"};
    }

    // Tokens go out as opcode with length, destination, sources, then the sampler for texld. A mad
    // has length 4, or 5 when one of its sources is read relative to a0.
    void Instruction(const ShaderInstr& in) {
        const uint32_t op = OpcodeOf(in.Op);
        // texkill has a single operand and no separate destination, so it leaves before the common
        // layout is applied.
        if (op == SM2_OP_TEXKILL) return Kill(in);
        const int sources = ShaderProgram_OpSourceCount(in.Op) + (op == SM2_OP_TEXLD ? 1 : 0);
        // The comparison works both ways: mova must write a0, and no other operation may.
        if ((op == SM2_OP_MOVA) != (in.Dst.File == ShaderRegFile::Address))
            throw std::invalid_argument(P.Name + ": only mova writes the address register");
        T.push_back(op | uint32_t(1 + sources + RelativeTokens(in)) << 24);
        const Sm2Reg dst = DestinationReg(in.Dst);
        T.push_back(SM2_PARAMETER | uint32_t(in.Dst.Mask) << 16 | (in.Dst.Saturate ? SM2_SATURATE : 0) |
                    RegisterBits(dst.Type, dst.Index));
        Text += std::string(OpcodeText(op)) + (in.Dst.Saturate ? "_sat " : " ") + dst.Name + MaskText(in.Dst.Mask);
        for (int s = 0; s < ShaderProgram_OpSourceCount(in.Op); ++s) Source(in.Src[s], op == SM2_OP_TEXLD);
        if (op == SM2_OP_TEXLD) {
            // The sampler is a source operand of its own in ps_2_0, which is why sources was
            // raised by one for the length above.
            T.push_back(SM2_PARAMETER | uint32_t(IDENTITY) << 16 | RegisterBits(SM2_REG_SAMPLER, in.Unit));
            Text += ", s" + std::to_string(in.Unit);
        }
        Text += "\n";
    }

    // texkill kills when any of x, y, z is below zero: the families give it
    // a register whose lanes all hold the value.
    void Kill(const ShaderInstr& in) {
        if (in.Src[0].File != ShaderRegFile::Temp) throw std::invalid_argument(P.Name + ": texkill of a temporary");
        T.push_back(SM2_OP_TEXKILL | 1u << 24);
        // The operand is written in the form of a destination, with a mask where a source has its
        // swizzle. A swizzle or negation on Src[0] is not encoded, so the value must be stored in
        // the temporary as it is to be tested.
        T.push_back(SM2_PARAMETER | 0xFu << 16 | RegisterBits(SM2_REG_TEMP, in.Src[0].Index));
        Text += "texkill r" + std::to_string(in.Src[0].Index) + "\n";
    }

    // Held by reference, so the program must outlive the writer.
    const ShaderProgram& P;
    const bool Pixel;
};

}  // namespace

// Gives the register and lane order of a named constant. Vertex and pixel constants are separate
// sets in Direct3D 9, so c5 can be both the last projection row and the pixel stage's factor
// colour.
Sm2ConstantPlace Sm2_ConstantPlace(ShaderConstant constant) {
    constexpr uint8_t SAME = IDENTITY;
    constexpr uint8_t BGRA = 0xC6;  // the texture factor is kept as blue, green, red, alpha
    constexpr uint8_t YZWX = 0x39;  // the add colour follows the model's alpha switch
    switch (constant) {
    // The rows are placed by their distance from row 0, so they must stay consecutive in the enum:
    // ProjectionRow2 gives 2 + 2 = c4.
    case ShaderConstant::ProjectionRow0:
    case ShaderConstant::ProjectionRow1:
    case ShaderConstant::ProjectionRow2:
    case ShaderConstant::ProjectionRow3: return {2 + int(constant) - int(ShaderConstant::ProjectionRow0), SAME};
    case ShaderConstant::ViewRow0:
    case ShaderConstant::ViewRow1:
    case ShaderConstant::ViewRow2: return {6 + int(constant) - int(ShaderConstant::ViewRow0), SAME};
    case ShaderConstant::WorldRow0:
    case ShaderConstant::WorldRow1:
    case ShaderConstant::WorldRow2: return {94 + int(constant) - int(ShaderConstant::WorldRow0), SAME};
    case ShaderConstant::FactorColor: return {5, BGRA};
    // Reading .x yields the register's y, and .z its w; the register's own x is reached only
    // through .w.
    case ShaderConstant::AddColor: return {22, YZWX};
    default: throw std::invalid_argument("a constant the Direct3D 9 register map does not hold");
    }
}

std::vector<uint32_t> Sm2_Encode(const ShaderProgram& program) {
    Sm2Writer writer(program);
    writer.Write();
    return writer.T;
}

// The bytes are the tokens as they lie in memory, four each, and zero bytes occur among them, so
// use the string's size and do not treat it as ending at a null.
std::string Sm2_BuildBlob(const ShaderProgram& program) {
    const std::vector<uint32_t> tokens = Sm2_Encode(program);
    return std::string(reinterpret_cast<const char*>(tokens.data()), tokens.size() * 4);
}

// Runs the full encoding, so it throws for the same programs as Sm2_Encode, and its text describes
// the same instructions as those tokens.
std::string Sm2_Assembly(const ShaderProgram& program) {
    Sm2Writer writer(program);
    writer.Write();
    return writer.Text;
}

}  // namespace TovixTools
