// The frame every filter program shares: the pass source's texel read
// first, the colour built in a temporary and written out whole at the end,
// and the conversions between straight and premultiplied colour that the
// CPU bodies make with their byte tables.
#pragma once
#include "ShaderBuilder.h"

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

}  // namespace TovixTools
