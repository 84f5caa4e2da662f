/*
 * Decodes shader model 4 tokens back into instructions, checks them, lists them as assembler text
 * and runs them on the CPU. Decoding comes first: it records declarations as it meets them and
 * tests each operand of the code against them, and the listing and the run both take its result.
 * The run keeps registers as raw 32-bit lanes, since floats, integers and compare masks share
 * them. Only a limited set of opcodes and operand forms is accepted; anything else yields false
 * and a message.
 */
#include "Sm4Reader.h"

#include <cmath>
#include <cstring>
#include <set>

#include "Sm4Encoder.h"

namespace TovixTools {

namespace {

// An opcode token holds the opcode in bits 0 to 10, controls in bits 11 to 23 and the length in
// bits 24 to 30. 0x05002036 splits into opcode 0x36 (mov), control 0x2000 (saturate) and length 5.
constexpr uint32_t OPCODE_MASK = 0x7FF;
constexpr int LENGTH_SHIFT = 24;
constexpr uint32_t LENGTH_MASK = 0x7F;
constexpr uint32_t CONTROL_MASK = 0x00FFF800;
// The low six bits of an extended operand word give its type, the next eight the modifier, so
// SM4_EXTENDED_NEGATE = 0x41 is type 1 with modifier 1.
constexpr uint32_t EXTENDED_MODIFIER = 1;
constexpr uint32_t MODIFIER_NEGATE = 1;

// Relies on the declarations lying together in the opcode numbering, 0x58 to 0x6A, with no code
// opcode of this reader in between.
bool IsDeclaration(uint32_t op) { return op >= SM4_OP_DCL_RESOURCE && op <= SM4_OP_DCL_GLOBAL_FLAGS; }

// The code opcodes the decoder lets through. A new one also needs a case in Machine::Step, or a
// run stops with an error, and one in OpcodeName, or it is listed as "?".
const std::set<uint32_t>& CodeOpcodes() {
    static const std::set<uint32_t> ops = {SM4_OP_ADD, SM4_OP_AND, SM4_OP_DISCARD, SM4_OP_DIV, SM4_OP_DP4,
                                           SM4_OP_DP3, SM4_OP_RSQ, SM4_OP_EXP, SM4_OP_FRC, SM4_OP_LOG, SM4_OP_IEQ,
                                           SM4_OP_EQ,  SM4_OP_GE,  SM4_OP_IADD,    SM4_OP_LT,  SM4_OP_MAD,
                                           SM4_OP_MIN, SM4_OP_MAX, SM4_OP_MOV,     SM4_OP_MOVC, SM4_OP_MUL,
                                           SM4_OP_RET, SM4_OP_ROUND_NE, SM4_OP_SAMPLE};
    return ops;
}

// Extra words after the one operand of each declaration.
int DeclarationExtraWords(uint32_t op) {
    // The extra word is a resource's return type, an output's system value or the number of
    // temporaries. A constant buffer needs none, because its size is the second index of its
    // operand.
    switch (op) {
    case SM4_OP_DCL_RESOURCE:
    case SM4_OP_DCL_OUTPUT_SIV: return 1;
    case SM4_OP_DCL_TEMPS: return 1;
    default: return 0;
    }
}

bool HasOperand(uint32_t op) { return op != SM4_OP_DCL_TEMPS && op != SM4_OP_DCL_GLOBAL_FLAGS; }

// Walks the tokens with a position that each method moves forward past what it has read. The first
// failure stores its message and returns false up through all callers. Tokens and message are held
// by reference and must outlive the decoder.
class Decoder {
public:
    Decoder(const std::vector<uint32_t>& tokens, std::string* error) : T(tokens), Error(error) {}

    // The register of a computed position: one lane of a temporary.
    bool Relative(size_t* at, size_t end, Sm4Operand* op) {
        // The position is written as a complete operand, so Operand reads it too. The two call
        // each other, and every call consumes at least one word or fails, so the nesting ends with
        // the instruction.
        Sm4Operand position;
        if (!Operand(at, end, &position)) return false;
        if (position.Type != SM4_REG_TEMP || position.Mode != 2 || position.Indices.size() != 1)
            return Fail("a computed position other than one lane of a temporary");
        op->RelativeTemp = int(position.Indices[0]);
        op->RelativeLane = position.Swizzle & 3;
        return true;
    }

    // Reads in the order the encoder writes: token, modifier, indices, each followed by its
    // register if it has one, then immediate values. Each read is first checked against the
    // instruction's end, so a wrong token cannot pull in words of the next instruction.
    bool Operand(size_t* at, size_t end, Sm4Operand* op) {
        if (*at >= end) return Fail("operand past the instruction");
        const uint32_t t = T[(*at)++];
        const uint32_t components = t & 3;
        // Code 2 stands for four lanes. Codes 0 and 1 mean that many.
        op->Components = components == 2 ? 4 : int(components);
        op->Mode = int(t >> 2 & 3);
        const uint32_t select = t >> 4 & 0xFF;
        op->Type = t >> 12 & 0xFF;
        const int dims = int(t >> 20 & 3);
        if (op->Components == 4 && op->Mode == 0) op->Mask = uint8_t(select & 0xF);
        if (op->Components == 4 && op->Mode == 1) op->Swizzle = uint8_t(select);
        // Multiplying by 0x55 repeats the two-bit lane in all four places: lane 2 gives 0xAA,
        // zzzz. A selected lane can then be read like any swizzle.
        if (op->Components == 4 && op->Mode == 2) op->Swizzle = uint8_t((select & 3) * 0x55);
        if (t & SM4_EXTENDED) {
            if (*at >= end) return Fail("extended operand past the instruction");
            const uint32_t ext = T[(*at)++];
            if ((ext & 0x3F) != EXTENDED_MODIFIER || (ext >> 6 & 0xFF) != MODIFIER_NEGATE)
                return Fail("an operand modifier other than negation");
            op->Negate = true;
        }
        for (int d = 0; d < dims; ++d) {
            // Each index has its own three-bit form, at bits 22, 25 and 28. The 64-bit and
            // register-only forms are refused.
            const uint32_t form = t >> (SM4_FIRST_INDEX_FORM_SHIFT + 3 * d) & SM4_INDEX_FORM_MASK;
            if (form != SM4_INDEX_IMM32 && form != SM4_INDEX_IMM32_PLUS_RELATIVE) return Fail("index form");
            if (*at >= end) return Fail("index past the instruction");
            op->Indices.push_back(T[(*at)++]);
            // The register follows its own index word directly, before the next index.
            if (form == SM4_INDEX_IMM32_PLUS_RELATIVE && !Relative(at, end, op)) return false;
        }
        if (op->Type == SM4_REG_IMMEDIATE32) {
            // A one-lane immediate takes one word, which is repeated in all four lanes so that
            // later code need not tell the two apart.
            const int n = op->Components == 4 ? 4 : 1;
            if (*at + size_t(n) > end) return Fail("immediate past the instruction");
            for (int i = 0; i < 4; ++i) op->Immediate[i] = T[*at + size_t(i < n ? i : 0)];
            *at += size_t(n);
        }
        return true;
    }

    bool Instruction(size_t* at, Sm4Instruction* in) {
        const uint32_t token = T[*at];
        const size_t length = token >> LENGTH_SHIFT & LENGTH_MASK;
        // The top bit of an opcode token announces a further token, just as it does for operands.
        // The encoder writes none.
        if (token & SM4_EXTENDED) return Fail("extended opcode");
        // A zero length would leave the position where it is and the loop in Sm4_Decode would
        // never end. A length past the stream would read beyond the tokens.
        if (length == 0 || *at + length > T.size()) return Fail("instruction length");
        in->Opcode = token & OPCODE_MASK;
        in->Controls = token & CONTROL_MASK;
        const size_t end = *at + length;
        size_t p = *at + 1;
        if (IsDeclaration(in->Opcode)) {
            if (HasOperand(in->Opcode)) {
                in->Operands.emplace_back();
                if (!Operand(&p, end, &in->Operands.back())) return false;
            }
            for (int i = 0; i < DeclarationExtraWords(in->Opcode) && p < end; ++i) in->Extra.push_back(T[p++]);
        } else {
            if (CodeOpcodes().count(in->Opcode) == 0) return Fail("unknown opcode " + std::to_string(in->Opcode));
            // Code has no words besides its operands, so their number follows from the length
            // alone.
            while (p < end) {
                in->Operands.emplace_back();
                if (!Operand(&p, end, &in->Operands.back())) return false;
            }
        }
        // The length and the operands must agree exactly. Leftover words mean that one of them was
        // misread.
        if (p != end) return Fail("words left in an instruction");
        *at = end;
        return true;
    }

    // Returns false so that callers can store the message and leave in one statement.
    bool Fail(const std::string& why) {
        *Error = why;
        return false;
    }

private:
    const std::vector<uint32_t>& T;
    std::string* Error;
};

// A swizzle counts all four of its lanes, whatever the destination writes: xyyy gives 0x3. One
// selected lane gives a single bit.
uint8_t LanesOf(const Sm4Operand& op) {
    if (op.Mode == 0) return op.Mask;
    uint8_t lanes = 0;
    for (int i = 0; i < 4; ++i) lanes |= uint8_t(1 << (op.Swizzle >> (2 * i) & 3));
    return op.Mode == 2 ? uint8_t(1 << (op.Swizzle & 3)) : lanes;
}

void Declare(Sm4Decoded* out, const Sm4Instruction& in) {
    const uint32_t index = in.Operands.empty() || in.Operands[0].Indices.empty() ? 0 : in.Operands[0].Indices[0];
    // The lists are indexed by register number, with 0 for the gaps. If v2 is the first input
    // declared, the list becomes 0, 0 and its mask, so a lane read of v0 or v1 still fails the
    // check.
    auto grow = [](std::vector<uint8_t>& masks, uint32_t i, uint8_t lanes) {
        if (masks.size() <= i) masks.resize(i + 1, 0);
        masks[i] |= lanes;
    };
    switch (in.Opcode) {
    case SM4_OP_DCL_TEMPS: out->Temps = int(in.Extra.at(0)); break;
    case SM4_OP_DCL_INPUT:
    case SM4_OP_DCL_INPUT_PS: grow(out->InputMasks, index, in.Operands[0].Mask); break;
    case SM4_OP_DCL_OUTPUT:
    case SM4_OP_DCL_OUTPUT_SIV: grow(out->OutputMasks, index, in.Operands[0].Mask); break;
    case SM4_OP_DCL_CONSTANT_BUFFER:
        // The second index of the declaration is the size in vec4s. The per-slot list is what
        // CheckOperand uses; the single value keeps the last buffer declared.
        out->CBufferVec4s = int(in.Operands[0].Indices.at(1));
        if (out->CBufferVec4sBySlot.size() <= index) out->CBufferVec4sBySlot.resize(index + 1, 0);
        out->CBufferVec4sBySlot[index] = out->CBufferVec4s;
        break;
    // Holds the highest unit plus one, not the number of declarations.
    case SM4_OP_DCL_RESOURCE: out->Textures = std::max(out->Textures, int(index) + 1); break;
    default: break;
    }
}

// Every register a code instruction names is declared, and within bounds.
bool CheckOperand(const Sm4Decoded& p, const Sm4Operand& op, bool destination, std::string* error) {
    const uint32_t i = op.Indices.empty() ? 0 : op.Indices[0];
    const uint8_t lanes = LanesOf(op);
    // The register has to be in the list, and none of its lanes may lie outside the declared mask.
    auto within = [&](const std::vector<uint8_t>& masks) { return i < masks.size() && (lanes & ~masks[i]) == 0; };
    bool ok = true;
    switch (op.Type) {
    case SM4_REG_TEMP: ok = int(i) < p.Temps; break;
    // Inputs can only be read and outputs only be written.
    case SM4_REG_INPUT: ok = !destination && within(p.InputMasks); break;
    case SM4_REG_OUTPUT: ok = destination && within(p.OutputMasks); break;
    case SM4_REG_CONSTANT_BUFFER:
        // A read without a computed position has a negative RelativeTemp and passes the last test.
        // With one, only the fixed vec4 is checked here, and Machine::Read checks the sum when it
        // runs.
        ok = op.Indices.size() == 2 && i < p.CBufferVec4sBySlot.size() && int(op.Indices[1]) < p.CBufferVec4sBySlot[i] &&
             op.RelativeTemp < p.Temps;
        break;
    case SM4_REG_RESOURCE:
    // Samplers are measured by the texture count, as both share unit numbers and only textures are
    // counted in Declare.
    case SM4_REG_SAMPLER: ok = int(i) < p.Textures; break;
    case SM4_REG_IMMEDIATE32: ok = !destination; break;
    default: ok = false;
    }
    if (!ok) *error = "undeclared or out-of-range register of type " + std::to_string(op.Type);
    return ok;
}

}  // namespace

bool Sm4_Decode(const std::vector<uint32_t>& tokens, Sm4Decoded* out, std::string* error) {
    *out = {};
    // The comma stores the message first and then returns false. The length word counts the whole
    // stream, itself and the version included.
    if (tokens.size() < 2 || tokens[1] != tokens.size()) return *error = "length word", false;
    if (tokens[0] != SM4_VERSION_PS_40 && tokens[0] != SM4_VERSION_VS_40) return *error = "version", false;
    out->Pixel = tokens[0] == SM4_VERSION_PS_40;
    Decoder decoder(tokens, error);
    // Instructions start after the version and length words.
    size_t at = 2;
    while (at < tokens.size()) {
        Sm4Instruction in;
        if (!decoder.Instruction(&at, &in)) return false;
        if (IsDeclaration(in.Opcode)) {
            // Operands are checked as soon as their instruction is decoded, which works only if
            // every declaration has been seen by then.
            if (!out->Code.empty()) return *error = "declaration after code", false;
            Declare(out, in);
            out->Declarations.push_back(in);
            continue;
        }
        // The ret must be the last instruction, so Step can treat it as doing nothing and the run
        // still ends there.
        if (!out->Code.empty() && out->Code.back().Opcode == SM4_OP_RET) return *error = "code after ret", false;
        // The first operand is the destination, except for discard, whose only operand is the
        // condition it reads.
        for (size_t o = 0; o < in.Operands.size(); ++o)
            if (!CheckOperand(*out, in.Operands[o], o == 0 && in.Opcode != SM4_OP_DISCARD, error)) return false;
        out->Code.push_back(in);
    }
    if (out->Code.empty() || out->Code.back().Opcode != SM4_OP_RET) return *error = "no closing ret", false;
    return true;
}

namespace {

// Discard is a single opcode, and its control bit decides between the two names.
const char* OpcodeName(uint32_t op, uint32_t controls) {
    switch (op) {
    case SM4_OP_ADD: return "add";
    case SM4_OP_AND: return "and";
    case SM4_OP_DISCARD: return controls & SM4_TEST_NONZERO ? "discard_nz" : "discard_z";
    case SM4_OP_DIV: return "div";
    case SM4_OP_DP4: return "dp4";
    case SM4_OP_DP3: return "dp3";
    case SM4_OP_RSQ: return "rsq";
    case SM4_OP_EXP: return "exp";
    case SM4_OP_FRC: return "frc";
    case SM4_OP_LOG: return "log";
    case SM4_OP_IEQ: return "ieq";
    case SM4_OP_EQ: return "eq";
    case SM4_OP_GE: return "ge";
    case SM4_OP_IADD: return "iadd";
    case SM4_OP_LT: return "lt";
    case SM4_OP_MAD: return "mad";
    case SM4_OP_MIN: return "min";
    case SM4_OP_MAX: return "max";
    case SM4_OP_MOV: return "mov";
    case SM4_OP_MOVC: return "movc";
    case SM4_OP_MUL: return "mul";
    case SM4_OP_RET: return "ret";
    case SM4_OP_ROUND_NE: return "round_ne";
    case SM4_OP_SAMPLE: return "sample";
    }
    return "?";
}

std::string OperandText(const Sm4Operand& op) {
    static const char lanes[] = "xyzw";
    std::string s = op.Negate ? "-" : "";
    // Immediates are shown as floats whatever the instruction does with them, so an integer 1
    // appears as 1.4013e-45.
    if (op.Type == SM4_REG_IMMEDIATE32) {
        s += "l(";
        for (int i = 0; i < 4; ++i) {
            float f;
            std::memcpy(&f, &op.Immediate[i], 4);
            char text[32];
            std::snprintf(text, sizeof text, "%s%g", i ? ", " : "", double(f));
            s += text;
        }
        return s + ")";
    }
    // Indexed by register type number: 0 is r, 4 is l, 8 is cb. The empty entry fills a number
    // that SM4_REGISTER_TYPE does not define.
    static const char* const names[] = {"r", "v", "o", "x", "l", "", "s", "t", "cb"};
    s += op.Type < 9 ? names[op.Type] : "?";
    // Gives cb1[4] for a fixed position and cb3[10 + r1.x] for a computed one.
    if (op.Type == SM4_REG_CONSTANT_BUFFER && op.Indices.size() == 2)
        s += std::to_string(op.Indices[0]) + "[" + std::to_string(op.Indices[1]) +
             (op.RelativeTemp >= 0 ? " + r" + std::to_string(op.RelativeTemp) + "." + lanes[op.RelativeLane] : "") + "]";
    else if (!op.Indices.empty()) s += std::to_string(op.Indices[0]);
    // Operands without four lanes, such as samplers, end after the number, as in s0.
    if (op.Components != 4) return s;
    s += ".";
    if (op.Mode == 0) {
        for (int i = 0; i < 4; ++i)
            if (op.Mask & (1 << i)) s += lanes[i];
    } else if (op.Mode == 2) {
        s += lanes[op.Swizzle & 3];
    } else {
        for (int i = 0; i < 4; ++i) s += lanes[op.Swizzle >> (2 * i) & 3];
    }
    return s;
}

}  // namespace

// Lists only the code, one instruction per line and without declarations, for example "add_sat
// r0.xyz, r1.xyzw, v0.xyzw".
std::string Sm4_List(const Sm4Decoded& program) {
    std::string out;
    for (const Sm4Instruction& in : program.Code) {
        out += OpcodeName(in.Opcode, in.Controls);
        if (in.Controls & SM4_SATURATE) out += "_sat";
        for (size_t i = 0; i < in.Operands.size(); ++i) out += (i ? ", " : " ") + OperandText(in.Operands[i]);
        out += "\n";
    }
    return out;
}

namespace {

using Lanes = std::array<uint32_t, 4>;

// Reinterprets the bits without converting the value. Copying with memcpy is the defined way to do
// that, where a pointer cast would break the aliasing rules.
float F(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t B(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Carries out the instructions one at a time. Temporaries start at zero and are sized by the
// declaration, outputs are added as they are written. Program and input are held by reference and
// must outlive the machine.
class Machine {
public:
    Machine(const Sm4Decoded& p, const Sm4RunInput& in) : P(p), In(in), R(size_t(p.Temps), Lanes{}) {}

    // Returns the source as the instruction sees it, swizzled and negated. Textures and samplers
    // have no register content here and come back as zeros.
    Lanes Read(const Sm4Operand& op) const {
        Lanes raw{};
        const uint32_t i = op.Indices.empty() ? 0 : op.Indices[0];
        auto fromVec = [](const Sm4Vec4& v) { return Lanes{B(v[0]), B(v[1]), B(v[2]), B(v[3])}; };
        switch (op.Type) {
        case SM4_REG_TEMP: raw = R.at(i); break;
        case SM4_REG_INPUT: raw = fromVec(In.Inputs.at(i)); break;
        case SM4_REG_CONSTANT_BUFFER: {
            const uint32_t slot = op.Indices.at(0);
            // A slot with its own values uses those. A slot that is missing or empty falls back to
            // the shared constants.
            const bool own = slot < In.Slots.size() && !In.Slots[slot].empty();
            uint32_t vec4 = op.Indices.at(1);
            // The lane is added as an integer, not as a float: base 10 plus a register holding
            // integer 4 reads vec4 14. The at() below throws std::out_of_range if the sum lies
            // outside the buffer.
            if (op.RelativeTemp >= 0) vec4 += R.at(size_t(op.RelativeTemp))[size_t(op.RelativeLane)];
            raw = fromVec((own ? In.Slots[slot] : In.Constants).at(vec4));
            break;
        }
        // Returns before the swizzle, because an immediate's lanes are already in their final
        // order.
        case SM4_REG_IMMEDIATE32: return Negated(Lanes{op.Immediate[0], op.Immediate[1], op.Immediate[2], op.Immediate[3]}, op.Negate);
        }
        Lanes out{};
        // Two bits per lane, lowest first: 0x1B gives 3, 2, 1, 0, so the value comes out as wzyx.
        for (int lane = 0; lane < 4; ++lane) out[size_t(lane)] = raw[size_t(op.Swizzle >> (2 * lane) & 3)];
        return Negated(out, op.Negate);
    }

    // Flips the sign bit, which is float negation. Integer lanes are not negated by this: 1
    // becomes 0x80000001.
    static Lanes Negated(Lanes l, bool negate) {
        if (negate)
            for (uint32_t& v : l) v ^= 0x80000000u;
        return l;
    }

    void Write(const Sm4Instruction& in, const Lanes& value) {
        const Sm4Operand& d = in.Operands[0];
        const uint32_t i = d.Indices.at(0);
        Lanes* target = d.Type == SM4_REG_TEMP ? &R.at(i) : &Out(i);
        for (int lane = 0; lane < 4; ++lane) {
            // Lanes outside the mask keep their old value, so several instructions can fill one
            // register.
            if (!(d.Mask & (1 << lane))) continue;
            uint32_t v = value[size_t(lane)];
            if (in.Controls & SM4_SATURATE) {
                const float f = F(v);
                // Clamps to 0..1: 1.5 gives 1 and -0.2 gives 0. A NaN fails the first comparison
                // and also becomes 0.
                v = B(f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f);
            }
            (*target)[size_t(lane)] = v;
        }
    }

    // Grows the list up to the register asked for, with zeros in the gaps. The reference holds
    // only until the next growth.
    Lanes& Out(uint32_t i) {
        if (O.size() <= i) O.resize(i + 1, Lanes{});
        return O[i];
    }

    bool Step(const Sm4Instruction& in, bool* discarded, std::string* error) {
        const auto& ops = in.Operands;
        Lanes a{}, b{}, c{}, r{};
        // Operand 0 is the destination, so sources start at 1. All are read before Write runs,
        // which lets an instruction such as add r0, r0, r1 use the old r0. Missing sources stay
        // zero.
        if (ops.size() > 1) a = Read(ops[1]);
        if (ops.size() > 2) b = Read(ops[2]);
        if (ops.size() > 3) c = Read(ops[3]);
        // Computes all four lanes, even those the destination does not want. Write drops them by
        // its mask.
        auto each = [&](auto f) {
            for (size_t l = 0; l < 4; ++l) r[l] = f(a[l], b[l], c[l]);
        };
        switch (in.Opcode) {
        case SM4_OP_MOV: r = a; break;
        case SM4_OP_ADD: each([](uint32_t x, uint32_t y, uint32_t) { return B(F(x) + F(y)); }); break;
        case SM4_OP_MUL: each([](uint32_t x, uint32_t y, uint32_t) { return B(F(x) * F(y)); }); break;
        case SM4_OP_DIV: each([](uint32_t x, uint32_t y, uint32_t) { return B(F(x) / F(y)); }); break;
        case SM4_OP_MAD: each([](uint32_t x, uint32_t y, uint32_t z) { return B(F(x) * F(y) + F(z)); }); break;
        case SM4_OP_MIN: each([](uint32_t x, uint32_t y, uint32_t) { return B(std::fmin(F(x), F(y))); }); break;
        case SM4_OP_MAX: each([](uint32_t x, uint32_t y, uint32_t) { return B(std::fmax(F(x), F(y))); }); break;
        // nearbyint follows the current rounding mode, by default to nearest with ties to even:
        // 2.5 gives 2 and 3.5 gives 4.
        case SM4_OP_ROUND_NE: each([](uint32_t x, uint32_t, uint32_t) { return B(std::nearbyint(F(x))); }); break;
        // Comparisons give all ones or zero per lane, the form that and, movc and discard work
        // with.
        case SM4_OP_LT: each([](uint32_t x, uint32_t y, uint32_t) { return F(x) < F(y) ? ~0u : 0u; }); break;
        case SM4_OP_GE: each([](uint32_t x, uint32_t y, uint32_t) { return F(x) >= F(y) ? ~0u : 0u; }); break;
        case SM4_OP_EQ: each([](uint32_t x, uint32_t y, uint32_t) { return F(x) == F(y) ? ~0u : 0u; }); break;
        case SM4_OP_IADD: each([](uint32_t x, uint32_t y, uint32_t) { return x + y; }); break;
        case SM4_OP_IEQ: each([](uint32_t x, uint32_t y, uint32_t) { return x == y ? ~0u : 0u; }); break;
        case SM4_OP_RSQ: each([](uint32_t x, uint32_t, uint32_t) { return B(1.0f / std::sqrt(F(x))); }); break;
        case SM4_OP_EXP: each([](uint32_t x, uint32_t, uint32_t) { return B(std::exp2(F(x))); }); break;
        // Subtracting the floor keeps the result from going negative: -0.25 gives 0.75.
        case SM4_OP_FRC: each([](uint32_t x, uint32_t, uint32_t) { return B(F(x) - std::floor(F(x))); }); break;
        case SM4_OP_LOG: each([](uint32_t x, uint32_t, uint32_t) { return B(std::log2(F(x))); }); break;
        case SM4_OP_AND: each([](uint32_t x, uint32_t y, uint32_t) { return x & y; }); break;
        // Tests bits, not the float value, so -0.0 (0x80000000) counts as true.
        case SM4_OP_MOVC: each([](uint32_t x, uint32_t y, uint32_t z) { return x != 0 ? y : z; }); break;
        case SM4_OP_DP4: {
            // The one sum goes to all four lanes, so any destination mask receives it.
            const float sum = F(a[0]) * F(b[0]) + F(a[1]) * F(b[1]) + F(a[2]) * F(b[2]) + F(a[3]) * F(b[3]);
            r = {B(sum), B(sum), B(sum), B(sum)};
            break;
        }
        case SM4_OP_DP3: {
            const float sum = F(a[0]) * F(b[0]) + F(a[1]) * F(b[1]) + F(a[2]) * F(b[2]);
            r = {B(sum), B(sum), B(sum), B(sum)};
            break;
        }
        case SM4_OP_SAMPLE: {
            // The unit comes from the texture operand's index, not from its value, which Read
            // leaves at zero. Only the first two coordinate lanes are used.
            const Sm4Vec4 t = In.Sample(int(ops.at(2).Indices.at(0)), F(a[0]), F(a[1]));
            r = {B(t[0]), B(t[1]), B(t[2]), B(t[3])};
            break;
        }
        case SM4_OP_DISCARD: {
            // Lane 0 is the selected lane, as the decoder repeats it in all four. Discarding needs
            // the test and the control bit to agree: nonzero with the bit set, or zero with it
            // clear. It returns early because there is no destination to write.
            const bool nonZero = Read(ops[0])[0] != 0;
            if (nonZero == ((in.Controls & SM4_TEST_NONZERO) != 0)) *discarded = true;
            return true;
        }
        case SM4_OP_RET: return true;
        default: *error = "cannot run opcode " + std::to_string(in.Opcode); return false;
        }
        Write(in, r);
        return true;
    }

    const Sm4Decoded& P;
    const Sm4RunInput& In;
    std::vector<Lanes> R, O;
};

}  // namespace

// Returns true for a discarded pixel too, so callers have to look at Discarded before they use the
// outputs.
bool Sm4_Run(const Sm4Decoded& program, const Sm4RunInput& input, Sm4RunResult* result, std::string* error) {
    Machine m(program, input);
    *result = {};
    for (const Sm4Instruction& in : program.Code) {
        if (!m.Step(in, &result->Discarded, error)) return false;
        // A discard ends the run at once and leaves Outputs empty, even if some were already
        // written.
        if (result->Discarded) return true;
    }
    // Outputs reach up to the highest register written. Lower ones that were never written come
    // out as zeros.
    for (const Lanes& l : m.O) result->Outputs.push_back({F(l[0]), F(l[1]), F(l[2]), F(l[3])});
    return true;
}

}  // namespace TovixTools
