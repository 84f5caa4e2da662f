// The frame every filter program shares: the pass source's texel read
// first, the colour built in a temporary and written out whole at the end,
// and the conversions between straight and premultiplied colour that the
// CPU bodies make with their byte tables.
#pragma once
#include <string>
#include <vector>

#include "ShaderBuilder.h"
#include "ShaderFamilies.h"

namespace TovixTools {

constexpr int FILTER_R_SOURCE = 0;  // the pass source's texel
constexpr int FILTER_R_RESULT = 1;  // the colour being built
constexpr int FILTER_R_SCRATCH = 2;

// Below every 8-bit alpha step but 0: keeps 1 / alpha finite where a
// premultiplied colour is 0 anyway.
constexpr float FILTER_SMALLEST_ALPHA = 0.5f / 255.0f;
// Subtracted before the output's round-to-nearest so that it truncates: a
// quotient's fraction is at most 255 / 256, and an exact whole value must
// not fall to the step below.
constexpr float FILTER_TRUNCATE_STEP = 0.498f / 255.0f;

struct FILTER_PROGRAM_START {
    int Output;
};

// Declares the inputs (position, TEXCOORD0 and TEXCOORD1), the colour
// output and texture 0, and samples the pass source into FILTER_R_SOURCE.
// Shader model 2 reads registers whole (no "xyxy"), so where a Direct3D 9
// program does arithmetic on whole coordinates they are declared whole.
inline FILTER_PROGRAM_START FilterShader_Start(ShaderBuilder& b, int coordinateLanes = 2) {
    b.Input(ShaderSemantic::Position, 0, 4);
    const int uv = b.Input(ShaderSemantic::TexCoord, 0, coordinateLanes);
    b.Input(ShaderSemantic::TexCoord, 1, coordinateLanes);
    const int out = b.Output(ShaderSemantic::Target, 0, 4);
    b.Textures(1);
    b.Emit(ShaderOp::Sample, ShaderBuilder::ToR(FILTER_R_SOURCE), {ShaderBuilder::In(uv, "xy")}, 0);
    return {out};
}

// Shader model 2 writes its colour output whole: the result is built in a
// temporary and moved out at the end.
inline void FilterShader_Finish(ShaderBuilder& b, const FILTER_PROGRAM_START& start) {
    b.Emit(ShaderOp::Mov, ShaderBuilder::ToOut(start.Output), {ShaderBuilder::R(FILTER_R_RESULT)});
}

// Adds the program under its file name: its own name + ".pso".
inline void FilterShader_AddNamed(std::vector<ShaderNamedProgram>* programs, ShaderProgram program) {
    std::string file = program.Name + ".pso";
    programs->push_back({std::move(file), std::move(program)});
}

constexpr float FILTER_BYTE_STEPS = 255.0f;
// Added before a floor so that a quotient meant to be whole is not taken
// for the step below it.
constexpr float FILTER_FLOOR_NUDGE = 1.0f / 512.0f;

// reg.mask = floor(reg x 255) / 255: the byte a CPU body's integer division
// keeps. `scratch` is overwritten in the same lanes.
inline void FilterShader_TruncateToByte(ShaderBuilder& b, int reg, const char* mask, int scratch,
                                        float nudge = FILTER_FLOOR_NUDGE) {
    using B = ShaderBuilder;
    b.Emit(ShaderOp::Mad, B::ToR(reg, mask), {B::R(reg), b.Lit(FILTER_BYTE_STEPS), b.Lit(nudge)});
    b.Emit(ShaderOp::Frc, B::ToR(scratch, mask), {B::R(reg)});
    b.Emit(ShaderOp::Add, B::ToR(reg, mask), {B::R(reg), B::Neg(B::R(scratch))});
    b.Emit(ShaderOp::Mul, B::ToR(reg, mask), {B::R(reg), b.Lit(1.0f / FILTER_BYTE_STEPS)});
}

// dst = the straight colour of the premultiplied texel in `src` (alpha
// kept), truncated as the CPU bodies' byte table does.
inline void FilterShader_Unpremultiply(ShaderBuilder& b, int src, int dst, int scratch) {
    using B = ShaderBuilder;
    b.Emit(ShaderOp::Max, B::ToR(scratch, "x"), {B::R(src, "wwww"), b.Lit(FILTER_SMALLEST_ALPHA)});
    b.Emit(ShaderOp::Rcp, B::ToR(scratch, "x"), {B::R(scratch, "xxxx")});
    if (dst != src) b.Emit(ShaderOp::Mov, B::ToR(dst), {B::R(src)});
    b.Emit(ShaderOp::Mul, B::ToR(dst, "xyz", true), {B::R(src), B::R(scratch, "xxxx")});
    FilterShader_TruncateToByte(b, dst, "xyz", scratch);
}

// reg.xyz x reg.w, truncated as the CPU bodies' premultiply table does.
inline void FilterShader_Premultiply(ShaderBuilder& b, int reg) {
    using B = ShaderBuilder;
    b.Emit(ShaderOp::Mad, B::ToR(reg, "xyz", true), {B::R(reg), B::R(reg, "wwww"), b.Lit(-FILTER_TRUNCATE_STEP)});
}

}  // namespace TovixTools
