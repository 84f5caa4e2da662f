/*
 * Turns a described shader program into shader model 4.0 tokens and wraps them, with resource and
 * signature chunks, as a DXBC blob. A first pass over the whole program checks register use and
 * gathers what the declarations need: temporaries, buffers read and input lanes read. The second
 * pass writes version, declarations, instructions and the closing ret, then fills in the length
 * word. The blob's other chunks draw on what the first pass gathered, so the program has to be
 * encoded before they are built. A program that does not fit ends in std::invalid_argument rather
 * than in a partial result.
 */
#include "Sm4Encoder.h"

#include <map>
#include <stdexcept>

#include "DxbcContainer.h"

namespace TovixTools {

namespace {

constexpr int SM4_CONSTANT_SLOT = 1;  // transform buffer (VS 1), pixel buffer (PS 1)
// Bytes over 16 per vec4, so 16 and 5. These must match the slot 1 entries of
// Sm4_CommonBufferVec4s: a named constant and a direct buffer read can both set the declared size
// of slot 1, and the later one wins.
constexpr int TRANSFORM_VEC4S = 256 / 16;
constexpr int PIXEL_VEC4S = 80 / 16;
constexpr int FILTER_CONSTANT_SLOT = 3;  // the filter passes bind their buffer here
// A complete one-word instruction: opcode 0x6A in the low bits, flag bit 11, and length 1 in the
// top byte.
constexpr uint32_t SM4_GLOBAL_FLAGS_REFACTORING = 0x0100086A;
constexpr uint32_t SM4_RETURN_FLOAT4 = 0x5555;
constexpr uint32_t SM4_DIMENSION_2D = 3;
constexpr uint32_t SM4_INTERPOLATION_LINEAR = 2;
constexpr uint32_t SM4_SYSTEM_VALUE_POSITION = 1;
constexpr uint32_t SM4_FOUR_COMPONENTS = 2;
constexpr uint32_t SM4_MODE_SWIZZLE = 1, SM4_MODE_SELECT = 2;
// Set in a buffer's declaration when some read of that buffer adds a temporary to its position.
constexpr uint32_t SM4_CB_DYNAMIC_INDEXED = 1u << 11;
constexpr uint32_t FLOAT_SIGN = 0x80000000u;

// The length counts the whole instruction in words, this token included. A plain mov has two words
// for its destination and two for its source, so its length is 5 and its token 0x05000036. The
// reader takes seven bits of length, so an instruction has to stay below 128 words.
uint32_t OpcodeToken(uint32_t opcode, size_t length, uint32_t controls = 0) {
    return opcode | controls | uint32_t(length) << 24;
}

// Components is a code, where 2 means four lanes. The meaning of select follows the mode: a write
// mask for 0, a swizzle for 1, one lane for 2. The index form bits stay 0, which means plain
// 32-bit indices. A temporary written in all lanes gives 2 | 0xF << 4 | 1 << 20 = 0x001000F2.
uint32_t OperandToken(uint32_t type, uint32_t components, uint32_t mode, uint32_t select, int indexDims) {
    return components | mode << 2 | select << 4 | type << 12 | uint32_t(indexDims) << 20;
}

int LaneCount(int components) { return components; }
// The lowest lanes, one bit each: 3 components give 0x7 and 4 give 0xF.
uint8_t MaskOf(int components) { return uint8_t((1 << components) - 1); }

// Covers only the files with a single index and a register type of their own. PutSrc deals with
// literals, constants and buffers before it asks here, so reaching the default means an operand of
// the wrong kind.
uint32_t RegisterType(ShaderRegFile file) {
    switch (file) {
    case ShaderRegFile::Temp: return SM4_REG_TEMP;
    case ShaderRegFile::Input: return SM4_REG_INPUT;
    case ShaderRegFile::Output: return SM4_REG_OUTPUT;
    default: throw std::invalid_argument("not a register file of this operand");
    }
}

// Which source lanes an instruction reads, as a mask of source lanes.
uint8_t LanesRead(const ShaderInstr& in, int source) {
    const uint8_t swizzle = in.Src[source].Swizzle;
    // A lane-by-lane instruction reads a source lane only for the destination lanes it writes. The
    // cases below read a fixed set of lanes instead, whatever the mask says.
    uint8_t destLanes = in.Dst.Mask;
    if (in.Op == ShaderOp::Dp4) destLanes = 0xF;
    if (in.Op == ShaderOp::Dp3) destLanes = 0x7;
    if (in.Op == ShaderOp::Sample) destLanes = 0x3;
    if (in.Op == ShaderOp::DiscardZ || in.Op == ShaderOp::DiscardNz || in.Op == ShaderOp::Kill) destLanes = 0x1;
    // The swizzle maps each needed lane to a source lane, and duplicates merge. With swizzle 0x55
    // (yyyy) and destination mask 0x3, both lanes map to y and the result is 0x2.
    uint8_t read = 0;
    for (int lane = 0; lane < 4; ++lane)
        if (destLanes & (1 << lane)) read |= uint8_t(1 << ((swizzle >> (2 * lane)) & 3));
    return read;
}

// Writes one program. Encode appends to the token list and the scan results without clearing them,
// so a writer serves a single call, and the public fields hold their final values only after it.
// The program is kept by reference and must outlive the writer.
class Sm4Writer {
public:
    explicit Sm4Writer(const ShaderProgram& program) : P(program) {}

    std::vector<uint32_t> Encode() {
        // Declarations precede the code in the stream but depend on what the code uses, so the
        // whole program is scanned before the first token is written.
        Scan();
        T.push_back(P.Stage == ShaderStage::Pixel ? SM4_VERSION_PS_40 : SM4_VERSION_VS_40);
        // Holds the place of the length word, which is known only once ret is written. It counts
        // all words, version and length included, and the reader refuses a stream where it differs
        // from the real size.
        T.push_back(0);
        Declarations();
        for (const ShaderInstr& in : P.Code) Instruction(in);
        T.push_back(OpcodeToken(SM4_OP_RET, 1));
        T[1] = uint32_t(T.size());
        return T;
    }

    std::vector<uint8_t> InputLanesRead;  // per input register
    bool UsesConstants = false;
    // Being ordered by slot, the map fixes the order of both the buffer declarations and the
    // resource definition's entries.
    std::map<int, int> BufferSlots;  // slot -> declared vec4s, of every buffer read
    // Only the presence of a slot matters: Declarations looks the key up and ignores the value.
    std::map<int, bool> DynamicSlots;  // buffers read at a computed position
    // The highest temporary index written plus one, and one more if the program holds a Cmp. It
    // grows during the scan, and the checks on temporary reads compare against its value at that
    // point.
    int TempCount = 0;

private:
    // Checks run in program order, since the temporary count they use depends on the instructions
    // seen so far.
    void Scan() {
        InputLanesRead.assign(P.Inputs.size(), 0);
        for (const ShaderInstr& in : P.Code) {
            Check(in.Dst.File == ShaderRegFile::Temp || in.Dst.File == ShaderRegFile::Output, "destination file");
            // Counted before the sources are checked, so the instruction's own destination is
            // already included when ScanSource looks at them.
            if (in.Dst.File == ShaderRegFile::Temp) TempCount = std::max(TempCount, in.Dst.Index + 1);
            else Check(in.Dst.Index < int(P.Outputs.size()), "output register");
            for (int s = 0; s < ShaderProgram_OpSourceCount(in.Op); ++s) ScanSource(in, s);
            if (in.Op == ShaderOp::Sample) Check(in.Unit < P.TextureCount, "texture unit");
        }
        // The compare-and-select has no one instruction here: its test
        // lands in a temporary of its own, above the program's.
        for (const ShaderInstr& in : P.Code)
            if (in.Op == ShaderOp::Cmp) CmpScratch = TempCount;
        // Reserved once after the loop, so all compares share the register. A program using r0 to
        // r2 has a count of 3, its compares test into r3, and 4 temporaries are declared.
        if (CmpScratch >= 0) ++TempCount;
    }

    // Stays -1 without a Cmp. One register is enough for every compare, because its value is
    // needed only between the ge and the movc that directly follows.
    int CmpScratch = -1;

    void ScanSource(const ShaderInstr& in, int s) {
        const ShaderSrc& src = in.Src[s];
        switch (src.File) {
        case ShaderRegFile::Temp: Check(src.Index < TempCount, "temporary read before it is written"); break;
        case ShaderRegFile::Input:
            Check(src.Index < int(P.Inputs.size()), "input register");
            // Lanes gather over all instructions. The sum becomes the mask of the input's
            // declaration and the read mask in the input signature, so both follow from real use.
            InputLanesRead[size_t(src.Index)] |= LanesRead(in, s);
            // An input of 2 components allows mask 0x3, so an instruction that needs its z lane
            // (0x4) is refused.
            Check((InputLanesRead[size_t(src.Index)] & ~MaskOf(P.Inputs[size_t(src.Index)].Components)) == 0,
                  "input lane outside its signature");
            break;
        case ShaderRegFile::Constant:
            // A filter program is measured against its own register count, any other against the
            // fixed size of its stage's buffer.
            Check(Place(src.Index).Vec4 < BufferVec4s(), "constant outside the stage's buffer");
            UsesConstants = true;
            BufferSlots[Place(src.Index).Slot] = BufferVec4s();
            break;
        case ShaderRegFile::Buffer: {
            const Sm4ConstantPlace place = BufferPlace(src.Index);
            const int vec4s = Sm4_CommonBufferVec4s(P.Stage, place.Slot);
            // Filter programs may not read common buffers directly. A slot outside 0 to 3 has size
            // 0, so a vec4 number of 0 or more fails there too.
            Check(P.FilterRegisters == 0 && place.Vec4 < vec4s, "vec4 outside its common buffer");
            BufferSlots[place.Slot] = vec4s;
            // Only the fixed part of a computed position can be checked here. What the temporary
            // adds is known when the shader runs.
            if (src.RelativeTemp >= 0) {
                Check(src.RelativeTemp < TempCount, "position temporary read before it is written");
                DynamicSlots[place.Slot] = true;
            }
            break;
        }
        case ShaderRegFile::Literal: Check(src.Index < int(P.Literals.size()), "literal"); break;
        default: Check(false, "source file");
        }
    }

    // Named constants sit in the stage's common buffer; a filter program's
    // registers in the filter buffer.
    Sm4ConstantPlace Place(int index) const {
        // Filter registers have no names, so the index is already the vec4 number within the
        // buffer.
        if (P.FilterRegisters > 0) return {FILTER_CONSTANT_SLOT, index};
        return Sm4_ConstantPlace(ShaderConstant(index));
    }

    // Undoes the packing slot * SHADER_BUFFER_SLOT_STRIDE + vec4, which lets a single register
    // index name both the buffer and the place in it.
    static Sm4ConstantPlace BufferPlace(int index) {
        return {index / SHADER_BUFFER_SLOT_STRIDE, index % SHADER_BUFFER_SLOT_STRIDE};
    }

    int BufferVec4s() const { return P.FilterRegisters > 0 ? P.FilterRegisters : Sm4_ConstantBufferVec4s(P.Stage); }

    void Check(bool ok, const char* what) const {
        if (!ok) throw std::invalid_argument(P.Name + ": " + what);
    }

    // Written wholly from the program's lists and the scan results. Whatever the code names must
    // appear here: the reader refuses registers that are not declared, and declarations that
    // follow code.
    void Declarations() {
        T.push_back(SM4_GLOBAL_FLAGS_REFACTORING);
        for (const auto& [slot, vec4s] : BufferSlots) {
            const uint32_t access = DynamicSlots.count(slot) ? SM4_CB_DYNAMIC_INDEXED : 0;
            T.insert(T.end(), {OpcodeToken(SM4_OP_DCL_CONSTANT_BUFFER, 4, access),
                               OperandToken(SM4_REG_CONSTANT_BUFFER, SM4_FOUR_COMPONENTS, SM4_MODE_SWIZZLE,
                                            SHADER_SWIZZLE_XYZW, 2),
                               uint32_t(slot), uint32_t(vec4s)});
        }
        // A texture and its sampler share the unit number, and Sample relies on that by using one
        // unit for both operands.
        for (int unit = 0; unit < P.TextureCount; ++unit)
            T.insert(T.end(), {OpcodeToken(SM4_OP_DCL_SAMPLER, 3), OperandToken(SM4_REG_SAMPLER, 0, 0, 0, 1),
                               uint32_t(unit)});
        for (int unit = 0; unit < P.TextureCount; ++unit)
            T.insert(T.end(), {OpcodeToken(SM4_OP_DCL_RESOURCE, 4, SM4_DIMENSION_2D << 11),
                               OperandToken(SM4_REG_RESOURCE, 0, 0, 0, 1), uint32_t(unit), SM4_RETURN_FLOAT4});
        for (size_t i = 0; i < P.Inputs.size(); ++i) {
            // An input that is never read gets no declaration, but the others keep their position
            // as register number. If only inputs 0 and 2 are read, v0 and v2 are declared, which
            // still agrees with the signature.
            if (InputLanesRead[i] == 0) continue;
            const uint32_t reg = OperandToken(SM4_REG_INPUT, SM4_FOUR_COMPONENTS, 0, InputLanesRead[i], 1);
            if (P.Stage == ShaderStage::Pixel)
                T.insert(T.end(), {OpcodeToken(SM4_OP_DCL_INPUT_PS, 3, SM4_INTERPOLATION_LINEAR << 11), reg,
                                   uint32_t(i)});
            else T.insert(T.end(), {OpcodeToken(SM4_OP_DCL_INPUT, 3), reg, uint32_t(i)});
        }
        for (size_t i = 0; i < P.Outputs.size(); ++i) {
            const ShaderSignatureElement& e = P.Outputs[i];
            const uint32_t reg = OperandToken(SM4_REG_OUTPUT, SM4_FOUR_COMPONENTS, 0, MaskOf(e.Components), 1);
            // The clip position carries a system value, which takes a fourth word. Any other
            // output is a plain three-word declaration.
            if (e.Semantic == ShaderSemantic::Position)
                T.insert(T.end(), {OpcodeToken(SM4_OP_DCL_OUTPUT_SIV, 4), reg, uint32_t(i), SM4_SYSTEM_VALUE_POSITION});
            else T.insert(T.end(), {OpcodeToken(SM4_OP_DCL_OUTPUT, 3), reg, uint32_t(i)});
        }
        // A program without temporaries gets no dcl_temps, and the reader then takes the count as
        // 0.
        if (TempCount > 0) T.insert(T.end(), {OpcodeToken(SM4_OP_DCL_TEMPS, 2), uint32_t(TempCount)});
    }

    void PutDst(std::vector<uint32_t>& out, const ShaderDst& d) {
        out.push_back(OperandToken(RegisterType(d.File), SM4_FOUR_COMPONENTS, 0, d.Mask, 1));
        out.push_back(uint32_t(d.Index));
    }

    // A literal is written as its four values, other sources as a token with indices. The word
    // order is fixed: operand token, modifier if negated, the indices, then the register of a
    // computed position. With selectOne the operand names a single lane, as discard needs.
    void PutSrc(std::vector<uint32_t>& out, const ShaderSrc& s, bool selectOne) {
        if (s.File == ShaderRegFile::Literal) {
            out.push_back(OperandToken(SM4_REG_IMMEDIATE32, SM4_FOUR_COMPONENTS, 0, 0, 0));
            const ShaderLiteral& lit = P.Literals[size_t(s.Index)];
            // An immediate has no swizzle field, so the lanes are rearranged here: (1, 2, 3, 4)
            // under yyyy is written as 2, 2, 2, 2. Negation flips the sign bit, 0x3F800000 to
            // 0xBF800000, which spares the modifier word.
            for (int lane = 0; lane < 4; ++lane)
                out.push_back(lit.Lanes[(s.Swizzle >> (2 * lane)) & 3] ^ (s.Negate ? FLOAT_SIGN : 0));
            return;
        }
        const uint32_t mode = selectOne ? SM4_MODE_SELECT : SM4_MODE_SWIZZLE;
        // Selecting one lane uses the lowest two bits of the swizzle, that is, the source lane
        // feeding x.
        const uint32_t select = selectOne ? uint32_t(s.Swizzle & 3) : s.Swizzle;
        const bool constant = s.File == ShaderRegFile::Constant || s.File == ShaderRegFile::Buffer;
        const uint32_t type = constant ? SM4_REG_CONSTANT_BUFFER : RegisterType(s.File);
        // Constants take two indices, buffer slot and vec4. The other registers take one.
        uint32_t token = OperandToken(type, SM4_FOUR_COMPONENTS, mode, select, constant ? 2 : 1);
        const bool relative = s.File == ShaderRegFile::Buffer && s.RelativeTemp >= 0;
        // Marks the second index as an immediate plus a register. The index words written below
        // must match this form, or a decoder would misread everything after them.
        if (relative) token |= SM4_INDEX_IMM32_PLUS_RELATIVE << SM4_SECOND_INDEX_FORM_SHIFT;
        // The bit announces the modifier word, which has to come directly after the token and
        // before any index.
        if (s.Negate) token |= SM4_EXTENDED;
        out.push_back(token);
        if (s.Negate) out.push_back(SM4_EXTENDED_NEGATE);
        if (constant) {
            const Sm4ConstantPlace place = s.File == ShaderRegFile::Buffer ? BufferPlace(s.Index) : Place(s.Index);
            out.push_back(uint32_t(place.Slot));
            out.push_back(uint32_t(place.Vec4));
            // The register to add is a complete operand of its own, one lane of a temporary,
            // placed right after the fixed vec4 number. A read like cb3[10 + r1.x] ends in 3, 10,
            // the token for r1.x, and 1.
            if (relative)
                out.insert(out.end(), {OperandToken(SM4_REG_TEMP, SM4_FOUR_COMPONENTS, SM4_MODE_SELECT, s.RelativeLane, 1),
                                       uint32_t(s.RelativeTemp)});
        } else {
            out.push_back(uint32_t(s.Index));
        }
    }

    // Operands are collected first because the opcode token in front of them holds their word
    // count plus one.
    void Put(uint32_t opcode, uint32_t controls, const std::vector<uint32_t>& operands) {
        T.push_back(OpcodeToken(opcode, operands.size() + 1, controls));
        T.insert(T.end(), operands.begin(), operands.end());
    }

    // Suits instructions whose described sources match the token order one for one. Saturation is
    // a control of the opcode token, not part of the destination operand.
    void Arithmetic(uint32_t opcode, const ShaderInstr& in) {
        std::vector<uint32_t> ops;
        PutDst(ops, in.Dst);
        for (int s = 0; s < ShaderProgram_OpSourceCount(in.Op); ++s) PutSrc(ops, in.Src[s], false);
        Put(opcode, in.Dst.Saturate ? SM4_SATURATE : 0, ops);
    }

    // Each described op becomes one instruction, except Cmp and Kill, which become two.
    void Instruction(const ShaderInstr& in) {
        switch (in.Op) {
        case ShaderOp::Mov: return Arithmetic(SM4_OP_MOV, in);
        case ShaderOp::Add: return Arithmetic(SM4_OP_ADD, in);
        case ShaderOp::Mul: return Arithmetic(SM4_OP_MUL, in);
        case ShaderOp::Mad: return Arithmetic(SM4_OP_MAD, in);
        case ShaderOp::Dp4: return Arithmetic(SM4_OP_DP4, in);
        case ShaderOp::Dp3: return Arithmetic(SM4_OP_DP3, in);
        case ShaderOp::Rsq: return Arithmetic(SM4_OP_RSQ, in);
        case ShaderOp::Exp: return Arithmetic(SM4_OP_EXP, in);
        case ShaderOp::Log: return Arithmetic(SM4_OP_LOG, in);
        case ShaderOp::IEq: return Arithmetic(SM4_OP_IEQ, in);
        case ShaderOp::Min: return Arithmetic(SM4_OP_MIN, in);
        case ShaderOp::Max: return Arithmetic(SM4_OP_MAX, in);
        case ShaderOp::RoundNe: return Arithmetic(SM4_OP_ROUND_NE, in);
        case ShaderOp::Lt: return Arithmetic(SM4_OP_LT, in);
        case ShaderOp::Ge: return Arithmetic(SM4_OP_GE, in);
        case ShaderOp::Eq: return Arithmetic(SM4_OP_EQ, in);
        case ShaderOp::IAdd: return Arithmetic(SM4_OP_IADD, in);
        case ShaderOp::And: return Arithmetic(SM4_OP_AND, in);
        case ShaderOp::Movc: return Arithmetic(SM4_OP_MOVC, in);
        case ShaderOp::Frc: return Arithmetic(SM4_OP_FRC, in);
        case ShaderOp::Cmp: return CompareSelect(in);
        case ShaderOp::Rcp: return Reciprocal(in);
        case ShaderOp::Sample: return Sample(in);
        case ShaderOp::DiscardZ: return Discard(in.Src[0], false);
        case ShaderOp::DiscardNz: return Discard(in.Src[0], true);
        case ShaderOp::Kill: return Kill(in);
        // Shader model 4 indexes its constant buffers by a temporary instead.
        case ShaderOp::Mova: throw std::invalid_argument(P.Name + ": mova is shader model 2's");
        // Shader model 4 compares into masks (Lt, Ge) and selects with them.
        case ShaderOp::Slt:
        case ShaderOp::Sge:
            throw std::invalid_argument(P.Name + ": slt and sge are shader model 2's");
        }
    }

    // Shader model 4.0 has no reciprocal: 1 / x.
    void Reciprocal(const ShaderInstr& in) {
        std::vector<uint32_t> ops;
        PutDst(ops, in.Dst);
        // Four times 1.0f as bits. The numerator comes before the source because div divides its
        // first source by its second.
        ops.insert(ops.end(), {OperandToken(SM4_REG_IMMEDIATE32, SM4_FOUR_COMPONENTS, 0, 0, 0), 0x3F800000u,
                               0x3F800000u, 0x3F800000u, 0x3F800000u});
        PutSrc(ops, in.Src[0], false);
        Put(SM4_OP_DIV, in.Dst.Saturate ? SM4_SATURATE : 0, ops);
    }

    // ge scratch, src0, l(0) / movc dst, scratch, src1, src2: the scratch
    // lanes line up with the destination's, so it is read unswizzled.
    void CompareSelect(const ShaderInstr& in) {
        // The test copies the destination's mask, so just the lanes to be selected are compared.
        // It goes to the scratch register because the destination may also be src1 or src2, which
        // movc still has to read.
        ShaderDst test = in.Dst;
        test.File = ShaderRegFile::Temp;
        test.Index = CmpScratch;
        test.Saturate = false;
        std::vector<uint32_t> ops;
        PutDst(ops, test);
        PutSrc(ops, in.Src[0], false);
        ops.insert(ops.end(), {OperandToken(SM4_REG_IMMEDIATE32, SM4_FOUR_COMPONENTS, 0, 0, 0), 0, 0, 0, 0});
        // No saturation here: the result is a bit mask, and clamping all ones, a NaN as a float,
        // would give 0. For src0 = (0.5, -1, 0, 2) the mask is set in x, z and w, so these take
        // src1 and y takes src2.
        Put(SM4_OP_GE, 0, ops);
        ops.clear();
        PutDst(ops, in.Dst);
        ShaderSrc flag;
        // Only the index is set. File, swizzle and sign rest on the defaults of ShaderSrc, so a
        // change of those defaults would reach this read.
        flag.Index = CmpScratch;
        PutSrc(ops, flag, false);
        PutSrc(ops, in.Src[1], false);
        PutSrc(ops, in.Src[2], false);
        Put(SM4_OP_MOVC, in.Dst.Saturate ? SM4_SATURATE : 0, ops);
    }

    // The operand order is destination, coordinates, texture, sampler. The sampler has no lanes,
    // hence its zero component code, while the texture passes its four lanes through in order.
    void Sample(const ShaderInstr& in) {
        std::vector<uint32_t> ops;
        PutDst(ops, in.Dst);
        PutSrc(ops, in.Src[0], false);
        ops.insert(ops.end(), {OperandToken(SM4_REG_RESOURCE, SM4_FOUR_COMPONENTS, SM4_MODE_SWIZZLE,
                                            SHADER_SWIZZLE_XYZW, 1),
                               uint32_t(in.Unit), OperandToken(SM4_REG_SAMPLER, 0, 0, 0, 1), uint32_t(in.Unit)});
        Put(SM4_OP_SAMPLE, 0, ops);
    }

    // Tests the raw bits of one lane. The control bit picks the sense: set discards on nonzero,
    // clear discards on zero.
    void Discard(const ShaderSrc& condition, bool nonZero) {
        std::vector<uint32_t> ops;
        PutSrc(ops, condition, true);
        Put(SM4_OP_DISCARD, nonZero ? SM4_TEST_NONZERO : 0, ops);
    }

    // lt scratch.x, value.x, 0 / discard_nz scratch.x
    void Kill(const ShaderInstr& in) {
        // The described destination serves as scratch register, so the x lane of that temporary is
        // overwritten.
        ShaderDst scratch = in.Dst;
        scratch.Mask = 1;
        scratch.Saturate = false;
        std::vector<uint32_t> ops;
        PutDst(ops, scratch);
        PutSrc(ops, in.Src[0], false);
        ops.insert(ops.end(), {OperandToken(SM4_REG_IMMEDIATE32, SM4_FOUR_COMPONENTS, 0, 0, 0), 0, 0, 0, 0});
        // The comparison is strict: -0.5 gives all ones and discards the pixel, while 0 gives 0
        // and keeps it.
        Put(SM4_OP_LT, 0, ops);
        ShaderSrc flag;
        flag.Index = scratch.Index;
        flag.Swizzle = 0;
        Discard(flag, true);
    }

    const ShaderProgram& P;
    std::vector<uint32_t> T;
};

const char* SemanticName(ShaderSemantic semantic, ShaderStage stage, bool output) {
    switch (semantic) {
    // A vertex shader's input position is ordinary vertex data. Its output, and what the pixel
    // stage receives, is the system value.
    case ShaderSemantic::Position: return (stage == ShaderStage::Vertex && !output) ? "POSITION" : "SV_Position";
    case ShaderSemantic::Color: return "COLOR";
    case ShaderSemantic::TexCoord: return "TEXCOORD";
    case ShaderSemantic::Normal: return "NORMAL";
    case ShaderSemantic::Target: return "SV_Target";
    case ShaderSemantic::Tangent: return "TANGENT";
    case ShaderSemantic::Binormal: return "BINORMAL";
    case ShaderSemantic::BlendIndices: return "BLENDINDICES";
    case ShaderSemantic::BlendWeight: return "BLENDWEIGHT";
    case ShaderSemantic::Fog: return "FOG";
    }
    return "";
}

// The read masks hold one entry per input and are looked up only for the input signature.
std::vector<DxbcSignatureElement> Signature(const ShaderProgram& p, bool output, const std::vector<uint8_t>& read) {
    const auto& list = output ? p.Outputs : p.Inputs;
    std::vector<DxbcSignatureElement> elements;
    for (size_t i = 0; i < list.size(); ++i) {
        const ShaderSignatureElement& e = list[i];
        const bool position = e.Semantic == ShaderSemantic::Position &&
                              (output || p.Stage == ShaderStage::Pixel);
        const bool target = e.Semantic == ShaderSemantic::Target;
        DxbcSignatureElement s;
        s.Name = SemanticName(e.Semantic, p.Stage, output);
        s.SemanticIndex = uint32_t(e.SemanticIndex);
        s.SystemValue = position ? DXBC_SV_POSITION : DXBC_SV_NONE;
        // Targets take their register from the semantic index, other elements from their place in
        // the list. The output declarations number by place, so targets have to be listed in index
        // order for the two to agree.
        s.Register = uint32_t(target ? e.SemanticIndex : int(i));
        s.Mask = MaskOf(LaneCount(e.Components));
        // Outputs are written whole; inputs list what the program reads.
        s.ReadWrite = output ? 0 : read[i];
        // Blend indices are integers in the vertex data. The other elements keep the default
        // component type.
        if (e.Semantic == ShaderSemantic::BlendIndices) s.ComponentType = DXBC_COMPONENT_UINT32;
        elements.push_back(s);
    }
    return elements;
}

// The common buffers' names, by stage and slot, as the back end's table
// lists them.
const char* CommonBufferName(ShaderStage stage, int slot) {
    // The slot indexes these tables without a range check. It comes from the slots the writer
    // recorded.
    static const char* const vertex[] = {"LightingConstants", "TransformConstants", "TexCoordConstants",
                                         "ModelMatrixConstants"};
    static const char* const pixel[] = {"LightingConstants", "PixelConstants", "ShadowConstants", "FilterConstants"};
    return stage == ShaderStage::Pixel ? pixel[slot] : vertex[slot];
}

// Lists samplers, then textures, then the buffers the program reads. Buffers it does not touch are
// left out, as they are in the declarations.
DxbcResourceDefinition Resources(const ShaderProgram& p, const std::map<int, int>& slots) {
    DxbcResourceDefinition def;
    def.PixelShader = p.Stage == ShaderStage::Pixel;
    for (int unit = 0; unit < p.TextureCount; ++unit)
        def.Bindings.push_back({"Sampler" + std::to_string(unit), DXBC_BIND_SAMPLER, uint32_t(unit)});
    for (int unit = 0; unit < p.TextureCount; ++unit)
        def.Bindings.push_back({"Texture" + std::to_string(unit), DXBC_BIND_TEXTURE, uint32_t(unit)});
    for (const auto& [slot, vec4s] : slots) {
        // The 9 below is the length of "Constants", so every name in the tables has to end in that
        // word.
        const std::string name = CommonBufferName(p.Stage, slot);
        def.Bindings.push_back({name, DXBC_BIND_CBUFFER, uint32_t(slot)});
        // "PixelConstants" holds "PixelValues", and so on.
        def.CBuffers.push_back({name.substr(0, name.size() - 9) + "Values", uint32_t(vec4s)});
    }
    return def;
}

// Copies the words as they lie in memory. DXBC is little-endian, so this holds on a little-endian
// host.
std::string TokensToBytes(const std::vector<uint32_t>& tokens) {
    return std::string(reinterpret_cast<const char*>(tokens.data()), tokens.size() * 4);
}

}  // namespace

Sm4ConstantPlace Sm4_ConstantPlace(ShaderConstant constant) {
    // Transform buffer: 0-15 draw area, 16-31 projection, 32-43 view,
    // 44-55 world (floats). Pixel buffer: 0-3 factor colour, 5 alpha-test
    // reference, 8 alpha-test function, 16-18 add colour.
    static const int vec4[int(ShaderConstant::Count)] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 4};
    // The table is indexed by ShaderConstant and must follow its order. The first 14 entries are
    // transform vec4s, the last four pixel vec4s, found as float index / 4: float 5 lies in vec4
    // 1, float 8 in vec4 2, floats 16 to 18 in vec4 4.
    return {SM4_CONSTANT_SLOT, vec4[int(constant)]};
}

int Sm4_ConstantBufferVec4s(ShaderStage stage) {
    return stage == ShaderStage::Pixel ? PIXEL_VEC4S : TRANSFORM_VEC4S;
}

int Sm4_CommonBufferVec4s(ShaderStage stage, int slot) {
    // Bytes / 16: lighting 768, transform 256, texture-coordinate 288,
    // model-matrix 2592; pixel 80, shadow 96, filter 1280.
    static const int vertex[] = {48, 16, 18, 162};
    static const int pixel[] = {48, 5, 6, 80};
    // Size 0 makes the bounds check in the scan fail, so callers need no separate test for an
    // unknown slot.
    if (slot < 0 || slot > 3) return 0;
    return stage == ShaderStage::Pixel ? pixel[slot] : vertex[slot];
}

std::vector<uint32_t> Sm4_Encode(const ShaderProgram& program) { return Sm4Writer(program).Encode(); }

std::string Sm4_BuildBlob(const ShaderProgram& program) {
    // The writer is kept after encoding because its buffer slots and input masks feed the resource
    // definition and the signatures.
    Sm4Writer writer(program);
    const std::vector<uint32_t> tokens = writer.Encode();
    std::vector<DxbcChunk> chunks;
    chunks.push_back({DXBC_CHUNK_RDEF, Dxbc_ResourceDefinition(Resources(program, writer.BufferSlots))});
    chunks.push_back({DXBC_CHUNK_ISGN, Dxbc_Signature(Signature(program, false, writer.InputLanesRead))});
    chunks.push_back({DXBC_CHUNK_OSGN, Dxbc_Signature(Signature(program, true, writer.InputLanesRead))});
    chunks.push_back({DXBC_CHUNK_SHDR, TokensToBytes(tokens)});
    return Dxbc_Build(chunks);
}

}  // namespace TovixTools
