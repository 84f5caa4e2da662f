#include "FilterShaderFamilies.h"

#include <stdexcept>

#include "FilterShaderCommon.h"
#include "TvGraphFilter.h"
#include "TvShaderArchive.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;

namespace {

constexpr int R_SOURCE = FILTER_R_SOURCE;
constexpr int R_RESULT = FILTER_R_RESULT;
constexpr int R_SCRATCH = FILTER_R_SCRATCH;
constexpr float SMALLEST_ALPHA = FILTER_SMALLEST_ALPHA;
constexpr float TRUNCATE_STEP = FILTER_TRUNCATE_STEP;

constexpr int RGBA_MIX_CHANNELS = 4;
constexpr float PREMULTIPLY_SCALE = 255.0f / 256.0f;

FILTER_PROGRAM_START StartFilter(B& b, int coordinateLanes = 2) { return FilterShader_Start(b, coordinateLanes); }
void Finish(B& b, const FILTER_PROGRAM_START& start) { FilterShader_Finish(b, start); }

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

// c0 the luminance weights, c1 the chroma offsets per channel: luminance
// plus offset, alpha kept.
ShaderProgram Mono() {
    B b(ShaderStage::Pixel, "Mono");
    b.FilterRegisters(2);
    const FILTER_PROGRAM_START start = StartFilter(b);
    b.Emit(Op::Dp4, B::ToR(R_SCRATCH, "x"), {B::R(R_SOURCE), B::F(0)});
    b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(R_SOURCE)});
    b.Emit(Op::Add, B::ToR(R_RESULT, "xyz", true), {B::R(R_SCRATCH, "xxxx"), B::F(1)});
    Finish(b, start);
    return b.Take();
}

// Gaussian blur along the pass's direction: weight 0 at the pixel, weight k
// on the two bilinear taps at +-offset k, each the mean of the pixel pair
// the CPU body weighs with it. Where the weights and offsets sit differs:
// Direct3D 9 c0 the texture size, c1-c4 the weights, c5-c20 one offset a
// register; Direct3D 11 floats 0-15 the weights, then the offsets in pairs.
constexpr int R_UV = 5;
constexpr int R_TAP = 6;
constexpr int R_OTHER_TAP = 7;
constexpr int GAUSS_WEIGHT_COUNT = 16;

struct GAUSS_LAYOUT {
    int FirstWeight;
    int FirstOffset;
    int OffsetsPerRegister;
    int Registers;
};

GAUSS_LAYOUT GaussLayout(ShaderTarget target) {
    if (target == ShaderTarget::D3D9) return {1, 5, 1, 21};
    return {0, 4, 2, 12};
}

ShaderSrc GaussWeight(const GAUSS_LAYOUT& layout, int k) {
    return B::F(layout.FirstWeight + k / 4, LANE_READS[k % 4]);
}

ShaderSrc GaussOffset(const GAUSS_LAYOUT& layout, int k) {
    if (layout.OffsetsPerRegister == 1) return B::F(layout.FirstOffset + k);
    return B::F(layout.FirstOffset + k / 2, k % 2 == 1 ? "zwzw" : "xyxy");
}

ShaderProgram Gauss(int tapWidth, ShaderTarget target) {
    B b(ShaderStage::Pixel, "Gauss_" + std::to_string(tapWidth));
    const GAUSS_LAYOUT layout = GaussLayout(target);
    b.FilterRegisters(layout.Registers);
    const bool whole = target == ShaderTarget::D3D9;
    const FILTER_PROGRAM_START start = StartFilter(b, whole ? 4 : 2);
    const ShaderSrc uv = B::In(1, whole ? "xyzw" : "xyxy");
    const char* const tap = whole ? "xyzw" : "xyxy";
    const char* const coordinates = whole ? "xyzw" : "xy";
    b.Emit(Op::Mul, B::ToR(R_RESULT), {B::R(R_SOURCE), GaussWeight(layout, 0)});
    for (int k = 1; k < tapWidth / 2 && k < GAUSS_WEIGHT_COUNT; ++k) {
        b.Emit(Op::Add, B::ToR(R_UV, coordinates), {uv, GaussOffset(layout, k)});
        b.Emit(Op::Sample, B::ToR(R_TAP), {B::R(R_UV, tap)}, 0);
        b.Emit(Op::Add, B::ToR(R_UV, coordinates), {uv, B::Neg(GaussOffset(layout, k))});
        b.Emit(Op::Sample, B::ToR(R_OTHER_TAP), {B::R(R_UV, tap)}, 0);
        b.Emit(Op::Add, B::ToR(R_TAP), {B::R(R_TAP), B::R(R_OTHER_TAP)});
        b.Emit(Op::Mad, B::ToR(R_RESULT), {B::R(R_TAP), GaussWeight(layout, k), B::R(R_RESULT)});
    }
    Finish(b, start);
    return b.Take();
}

// Down-scale by 2, 4 or 8: the mean of the divisor x divisor block under
// the output pixel, each bilinear tap at an offset averaging a 2 x 2 part of
// it, truncated as the CPU body's shift does. The offsets arrive in
// texture units: Direct3D 9 one register each (x, y, 0, 0), Direct3D 11
// packed in pairs.
ShaderSrc DownScaleOffset(ShaderTarget target, int k) {
    if (target == ShaderTarget::D3D9) return B::F(k);
    return B::F(k / 2, k % 2 == 1 ? "zwzw" : "xyxy");
}

ShaderProgram DownScale(int divisor, ShaderTarget target) {
    const int taps = divisor == 2 ? 1 : divisor == 4 ? 4 : 16;
    B b(ShaderStage::Pixel, "DownScaleX" + std::to_string(divisor));
    const bool d3d9 = target == ShaderTarget::D3D9;
    b.FilterRegisters(d3d9 ? taps : (taps + 1) / 2);
    const bool whole = d3d9;
    const FILTER_PROGRAM_START start = StartFilter(b, whole ? 4 : 2);
    const ShaderSrc uv = B::In(1, whole ? "xyzw" : "xyxy");
    const char* const tap = whole ? "xyzw" : "xyxy";
    const char* const coordinates = whole ? "xyzw" : "xy";
    for (int k = 0; k < taps; ++k) {
        b.Emit(Op::Add, B::ToR(R_UV, coordinates), {uv, DownScaleOffset(target, k)});
        b.Emit(Op::Sample, B::ToR(k == 0 ? R_RESULT : R_TAP), {B::R(R_UV, tap)}, 0);
        if (k > 0) b.Emit(Op::Add, B::ToR(R_RESULT), {B::R(R_RESULT), B::R(R_TAP)});
    }
    b.Emit(Op::Mad, B::ToR(R_RESULT, "xyzw", true), {B::R(R_RESULT), b.Lit(1.0f / float(taps)), b.Lit(-TRUNCATE_STEP)});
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

std::vector<ShaderNamedProgram> FilterShader_Archive(ShaderTarget target) {
    std::vector<ShaderNamedProgram> programs = {
        {"Gauss_08Pixel_PS.pso", Gauss(8, target)},
        {"Gauss_16Pixel_PS.pso", Gauss(16, target)},
        {"Gauss_32Pixel_PS.pso", Gauss(32, target)},
        {"DownScaleX2.pso", DownScale(2, target)},
        {"DownScaleX4.pso", DownScale(4, target)},
        {"DownScaleX8.pso", DownScale(8, target)},
        {"Invert.pso", Invert(false)},
        {"Invert_PMA.pso", Invert(true)},
        {"PremultipliedAlpha.pso", Premultiply()},
        {"InterpolatedAlpha.pso", InterpolateAlpha()},
        {"Mono.pso", Mono()},
    };
    for (ShaderNamedProgram& named : FilterShader_ColorArchive(target)) programs.push_back(std::move(named));
    for (ShaderNamedProgram& named : FilterShader_BlendArchive(target)) programs.push_back(std::move(named));
    for (ShaderNamedProgram& named : FilterShader_ScalingArchive(target)) programs.push_back(std::move(named));
    return programs;
}

}  // namespace TovixTools
