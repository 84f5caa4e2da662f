#include "FilterShaderFamilies.h"

#include <stdexcept>

#include "ShaderBuilder.h"
#include "TvShaderArchive.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;

namespace {

constexpr int R_SOURCE = 0;  // the pass source's texel
constexpr int R_RESULT = 1;  // the colour being built
constexpr int R_SCRATCH = 2;

// Below every 8-bit alpha step but 0: keeps 1 / alpha finite where a
// premultiplied colour is 0 anyway.
constexpr float SMALLEST_ALPHA = 0.5f / 255.0f;

constexpr int RGBA_MIX_CHANNELS = 4;
constexpr float PREMULTIPLY_SCALE = 255.0f / 256.0f;
// Subtracted before the output's round-to-nearest so that it truncates: a
// quotient's fraction is at most 255 / 256, and an exact whole value must
// not fall to the step below.
constexpr float TRUNCATE_STEP = 0.498f / 255.0f;

// The pass source's texel in R_SOURCE; returns the output register.
struct FILTER_PROGRAM_START {
    int Output;
};

FILTER_PROGRAM_START StartFilter(B& b) {
    b.Input(Sem::Position, 0, 4);
    const int uv = b.Input(Sem::TexCoord, 0, 2);
    b.Input(Sem::TexCoord, 1, 2);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(1);
    b.Emit(Op::Sample, B::ToR(R_SOURCE), {B::In(uv, "xy")}, 0);
    return {out};
}

// Shader model 2 writes its colour output whole: the result is built in a
// temporary and moved out at the end.
void Finish(B& b, const FILTER_PROGRAM_START& start) { b.Emit(Op::Mov, B::ToOut(start.Output), {B::R(R_RESULT)}); }

const char* const LANE_MASKS[RGBA_MIX_CHANNELS] = {"x", "y", "z", "w"};
const char* const LANE_READS[RGBA_MIX_CHANNELS] = {"xxxx", "yyyy", "zzzz", "wwww"};

// 1 - colour, or for premultiplied colour alpha - colour (the straight
// colour inverted and multiplied by alpha again).
ShaderProgram Invert(bool premultiplied) {
    B b(ShaderStage::Pixel, premultiplied ? "Invert_PMA" : "Invert");
    const FILTER_PROGRAM_START start = StartFilter(b);
    b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(R_SOURCE)});
    const ShaderSrc top = premultiplied ? B::R(R_SOURCE, "wwww") : b.Lit(1.0f);
    b.Emit(Op::Add, B::ToR(R_RESULT, "xyz"), {B::Neg(B::R(R_SOURCE)), top});
    Finish(b, start);
    return b.Take();
}

ShaderProgram Premultiply() {
    B b(ShaderStage::Pixel, "PremultipliedAlpha");
    const FILTER_PROGRAM_START start = StartFilter(b);
    // The CPU body keeps (c x a) >> 8: a scaled by 255 / 256, then truncated.
    b.Emit(Op::Mul, B::ToR(R_SCRATCH, "x"), {B::R(R_SOURCE, "wwww"), b.Lit(PREMULTIPLY_SCALE)});
    b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(R_SOURCE)});
    b.Emit(Op::Mad, B::ToR(R_RESULT, "xyz", true), {B::R(R_SOURCE), B::R(R_SCRATCH, "xxxx"), b.Lit(-TRUNCATE_STEP)});
    Finish(b, start);
    return b.Take();
}

ShaderProgram InterpolateAlpha() {
    B b(ShaderStage::Pixel, "InterpolatedAlpha");
    const FILTER_PROGRAM_START start = StartFilter(b);
    b.Emit(Op::Max, B::ToR(R_SCRATCH, "x"), {B::R(R_SOURCE, "wwww"), b.Lit(SMALLEST_ALPHA)});
    b.Emit(Op::Rcp, B::ToR(R_SCRATCH, "x"), {B::R(R_SCRATCH, "xxxx")});
    b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(R_SOURCE)});
    // The CPU body truncates c x 255 / a.
    b.Emit(Op::Mad, B::ToR(R_RESULT, "xyz", true), {B::R(R_SOURCE), B::R(R_SCRATCH, "xxxx"), b.Lit(-TRUNCATE_STEP)});
    Finish(b, start);
    return b.Take();
}

}  // namespace

ShaderProgram FilterShader_RgbaMixPrecompiled(int number) {
    if (number < 0 || number >= SHADER_MIX_ENTRY_COUNT) throw std::invalid_argument("no such precompiled select");
    B b(ShaderStage::Pixel, "RGBAMix_" + std::to_string(number));
    const FILTER_PROGRAM_START start = StartFilter(b);
    // number / 2 holds A in its lowest two bits, then B, G and R.
    int selectors = number / 2;
    for (int output = RGBA_MIX_CHANNELS - 1; output >= 0; --output) {
        const int channel = selectors % RGBA_MIX_CHANNELS;
        selectors /= RGBA_MIX_CHANNELS;
        b.Emit(Op::Mov, B::ToR(R_RESULT, LANE_MASKS[output]), {B::R(R_SOURCE, LANE_READS[channel])});
    }
    Finish(b, start);
    return b.Take();
}

std::vector<ShaderNamedProgram> FilterShader_Archive(ShaderTarget) {
    // Both shader models hold these programs alike.
    return {
        {"Invert.pso", Invert(false)},
        {"Invert_PMA.pso", Invert(true)},
        {"PremultipliedAlpha.pso", Premultiply()},
        {"InterpolatedAlpha.pso", InterpolateAlpha()},
    };
}

}  // namespace TovixTools
