// Helpers that keep the family descriptions readable: registers and
// swizzles by name, literals pooled per program.
#pragma once
#include <initializer_list>

#include "ShaderProgram.h"

namespace TovixTools {

// "xyzw", "wwww", "xy" (the last lane repeats, as in the usual notation).
uint8_t ShaderSwizzle(const char* lanes);
// "xyzw" -> 0xF, "w" -> 0x8.
uint8_t ShaderMask(const char* lanes);

class ShaderBuilder {
public:
    ShaderBuilder(ShaderStage stage, std::string name);

    // Signature elements; each takes the next register.
    int Input(ShaderSemantic semantic, int index, int components);
    int Output(ShaderSemantic semantic, int index, int components);
    void Textures(int count) { Program.TextureCount = count; }

    static ShaderSrc In(int reg, const char* swizzle = "xyzw") { return Src(ShaderRegFile::Input, reg, swizzle); }
    static ShaderSrc R(int reg, const char* swizzle = "xyzw") { return Src(ShaderRegFile::Temp, reg, swizzle); }
    static ShaderSrc C(ShaderConstant c, const char* swizzle = "xyzw") {
        return Src(ShaderRegFile::Constant, int(c), swizzle);
    }
    static ShaderSrc Neg(ShaderSrc s) {
        s.Negate = !s.Negate;
        return s;
    }
    static ShaderDst ToR(int reg, const char* mask = "xyzw", bool saturate = false) {
        return Dst(ShaderRegFile::Temp, reg, mask, saturate);
    }
    static ShaderDst ToOut(int reg, const char* mask = "xyzw", bool saturate = false) {
        return Dst(ShaderRegFile::Output, reg, mask, saturate);
    }
    // Vec4 `vec4` of the common constant buffer bound at `slot`.
    static ShaderSrc Cb(int slot, int vec4, const char* swizzle = "xyzw") {
        return Src(ShaderRegFile::Buffer, slot * SHADER_BUFFER_SLOT_STRIDE + vec4, swizzle);
    }
    // Vec4 `vec4` + the integer in temporary `temp`'s lane `lane` ("x" to
    // "w") of the buffer at `slot`.
    static ShaderSrc CbAt(int slot, int vec4, int temp, const char* lane, const char* swizzle = "xyzw") {
        ShaderSrc s = Cb(slot, vec4, swizzle);
        s.RelativeTemp = temp;
        s.RelativeLane = uint8_t(ShaderSwizzle(lane) & 3);
        return s;
    }
    // Shader model 2: register `vec4` + lane `lane` of the address register,
    // of the registers a program keeps itself (the model sets).
    static ShaderSrc CbA0(int vec4, const char* lane, const char* swizzle = "xyzw") {
        ShaderSrc s = Cb(0, vec4, swizzle);
        s.AddressRelative = true;
        s.RelativeLane = uint8_t(ShaderSwizzle(lane) & 3);
        return s;
    }
    static ShaderDst ToA0(const char* mask = "x") { return Dst(ShaderRegFile::Address, 0, mask, false); }
    // Filter register `reg` (programs that set FilterRegisters).
    static ShaderSrc F(int reg, const char* swizzle = "xyzw") { return Src(ShaderRegFile::Constant, reg, swizzle); }
    void FilterRegisters(int count) { Program.FilterRegisters = count; }
    // A literal vec4 of floats; one value fills all four lanes.
    ShaderSrc Lit(float value) { return Lit(value, value, value, value); }
    ShaderSrc Lit(float x, float y, float z, float w);
    ShaderSrc LitInt(int32_t value);

    void Emit(ShaderOp op, ShaderDst dst, std::initializer_list<ShaderSrc> sources, int unit = 0);
    ShaderProgram Take() { return std::move(Program); }

private:
    static ShaderSrc Src(ShaderRegFile file, int reg, const char* swizzle);
    static ShaderDst Dst(ShaderRegFile file, int reg, const char* mask, bool saturate);
    ShaderSrc AddLiteral(const ShaderLiteral& literal);

    ShaderProgram Program;
};

}  // namespace TovixTools
