// The blends' programs: the blend graph's texel on texture 1 at TEXCOORD1,
// c0.x the ratio (0-1). The colour types mix a formula of the source and
// blend colours into the source by the blend alpha times the ratio; the
// alpha types composite; the per-channel selects copy channels. Each follows
// its CPU body, premultiplied twins working on the straight colours.
#include <string>

#include "FilterShaderCommon.h"
#include "FilterShaderFamilies.h"
#include "TvGraphFilter.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Op = ShaderOp;

namespace {

constexpr int R_SOURCE = FILTER_R_SOURCE;
constexpr int R_RESULT = FILTER_R_RESULT;
constexpr int R_SCRATCH = FILTER_R_SCRATCH;
constexpr int R_BLEND = 3;    // the blend graph's texel
constexpr int R_FORMULA = 4;  // the formula's value
constexpr int R_SOURCE_STRAIGHT = 5;
constexpr int R_BLEND_STRAIGHT = 6;
constexpr int R_T = 7, R_U = 8, R_W = 9;

// The CPU bodies' 8-bit steps: a product of two bytes is shifted by 8, so
// in 0-1 units it carries 255 / 256; the ratio is a 0-256 factor.
constexpr float BYTE_PRODUCT = 255.0f / 256.0f;
constexpr float HALF_WAY = 127.5f / FILTER_BYTE_STEPS;  // between the bytes 127 and 128
constexpr float TOP_STEP = 254.5f / FILTER_BYTE_STEPS;  // above every byte but 255
constexpr float ONE_STEP = 1.0f / FILTER_BYTE_STEPS;
constexpr float STEP_SCALE = 256.0f / FILTER_BYTE_STEPS;  // 256 x a byte, in 0-1 units
constexpr float SMALLEST = 0.5f / FILTER_BYTE_STEPS / 256.0f;

const char* const LANES[3] = {"x", "y", "z"};
const char* const LANE_READS[4] = {"xxxx", "yyyy", "zzzz", "wwww"};

// Shader model 2 has reciprocals, powers and logarithms of one lane only.
void PerLane(B& b, Op op, int dst, int src, bool saturate = false) {
    for (int lane = 0; lane < 3; ++lane)
        b.Emit(op, B::ToR(dst, LANES[lane], saturate), {B::R(src, LANE_READS[lane])});
}

// R_T.xyz = 2 s b in the CPU bodies' bytes.
void DoubleProduct(B& b, ShaderSrc s, ShaderSrc bl) {
    b.Emit(Op::Mul, B::ToR(R_T, "xyz"), {s, bl});
    b.Emit(Op::Mul, B::ToR(R_T, "xyz"), {B::R(R_T), b.Lit(2.0f * BYTE_PRODUCT)});
}

// Overlay and hard light: 2 s b below the middle of the chooser, the
// screen-like 2 s + 2 b - 1 - 2 s b from it on.
void Overlay(B& b, ShaderSrc s, ShaderSrc bl, ShaderSrc chooser, ShaderDst f) {
    DoubleProduct(b, s, bl);
    b.Emit(Op::Add, B::ToR(R_U, "xyz"), {s, bl});
    b.Emit(Op::Mad, B::ToR(R_U, "xyz"), {B::R(R_U), b.Lit(2.0f), b.Lit(-1.0f)});
    b.Emit(Op::Add, B::ToR(R_U, "xyz"), {B::R(R_U), B::Neg(B::R(R_T))});
    b.Emit(Op::Add, B::ToR(R_W, "xyz"), {chooser, b.Lit(-HALF_WAY)});
    b.Emit(Op::Cmp, f, {B::R(R_W), B::R(R_U), B::R(R_T)});
}

// Dodge: 256 s / (255 - b) in bytes, and 255 where b is 255.
void Dodge(B& b, ShaderSrc s, ShaderSrc bl, ShaderDst f) {
    b.Emit(Op::Add, B::ToR(R_T, "xyz"), {B::Neg(bl), b.Lit(1.0f)});
    b.Emit(Op::Max, B::ToR(R_T, "xyz"), {B::R(R_T), b.Lit(ONE_STEP)});
    PerLane(b, Op::Rcp, R_T, R_T);
    b.Emit(Op::Mul, B::ToR(R_T, "xyz"), {B::R(R_T), s});
    b.Emit(Op::Mul, B::ToR(R_T, "xyz"), {B::R(R_T), b.Lit(STEP_SCALE)});
    b.Emit(Op::Add, B::ToR(R_W, "xyz"), {bl, b.Lit(-TOP_STEP)});
    b.Emit(Op::Cmp, f, {B::R(R_W), b.Lit(1.0f), B::R(R_T)});
}

// Burn: 255 - 256 (255 - s) / (b + 1) in bytes, at least 0.
void Burn(B& b, ShaderSrc s, ShaderSrc bl, ShaderDst f) {
    b.Emit(Op::Add, B::ToR(R_T, "xyz"), {bl, b.Lit(ONE_STEP)});
    PerLane(b, Op::Rcp, R_T, R_T);
    b.Emit(Op::Add, B::ToR(R_U, "xyz"), {B::Neg(s), b.Lit(1.0f)});
    b.Emit(Op::Mul, B::ToR(R_U, "xyz"), {B::R(R_U), B::R(R_T)});
    b.Emit(Op::Mad, f, {B::R(R_U), b.Lit(-STEP_SCALE), b.Lit(1.0f)});
}

// Soft light: s to the power 2 (1 - b) below the middle of b, 0.5 / b from
// it on.
void SoftLight(B& b, ShaderSrc s, ShaderSrc bl, int formula) {
    b.Emit(Op::Mad, B::ToR(R_T, "xyz"), {bl, b.Lit(-2.0f), b.Lit(2.0f)});
    b.Emit(Op::Max, B::ToR(R_U, "xyz"), {bl, b.Lit(ONE_STEP)});
    PerLane(b, Op::Rcp, R_U, R_U);
    b.Emit(Op::Mul, B::ToR(R_U, "xyz"), {B::R(R_U), b.Lit(0.5f)});
    b.Emit(Op::Add, B::ToR(R_W, "xyz"), {bl, b.Lit(-HALF_WAY)});
    b.Emit(Op::Cmp, B::ToR(R_T, "xyz"), {B::R(R_W), B::R(R_U), B::R(R_T)});
    b.Emit(Op::Mov, B::ToR(R_W), {s});
    PerLane(b, Op::Log, R_U, R_W);
    b.Emit(Op::Mul, B::ToR(R_U, "xyz"), {B::R(R_U), B::R(R_T)});
    PerLane(b, Op::Exp, formula, R_U, true);
}

void EmitFormula(B& b, int type, int sourceReg, int blendReg) {
    const ShaderSrc s = B::R(sourceReg), bl = B::R(blendReg);
    const ShaderDst f = B::ToR(R_FORMULA, "xyz", true);
    switch (type) {
        case GRAPH_BLEND_NORMAL: b.Emit(Op::Mov, f, {bl}); break;
        case GRAPH_BLEND_MULTIPLE: b.Emit(Op::Mul, f, {s, bl}); break;
        case GRAPH_BLEND_DIFFERENCE: b.Emit(Op::Add, f, {s, B::Neg(bl)}); break;  // saturated: never below 0
        case GRAPH_BLEND_ADD: b.Emit(Op::Add, f, {s, bl}); break;
        case GRAPH_BLEND_SCREEN:  // s + b - s b
            b.Emit(Op::Mad, B::ToR(R_FORMULA, "xyz"), {B::Neg(s), bl, s});
            b.Emit(Op::Add, f, {B::R(R_FORMULA), bl});
            break;
        case GRAPH_BLEND_OVERLAY: Overlay(b, s, bl, s, f); break;
        case GRAPH_BLEND_HARD_LIGHT: Overlay(b, s, bl, bl, f); break;
        case GRAPH_BLEND_DODGE: Dodge(b, s, bl, f); break;
        case GRAPH_BLEND_BURN: Burn(b, s, bl, f); break;
        case GRAPH_BLEND_DARKEN: b.Emit(Op::Min, f, {s, bl}); break;
        case GRAPH_BLEND_LIGHTEN: b.Emit(Op::Max, f, {s, bl}); break;
        case GRAPH_BLEND_SOFT_LIGHT: SoftLight(b, s, bl, R_FORMULA); break;
        case GRAPH_BLEND_EXCLUSION:  // s + b - 2 s b
            DoubleProduct(b, s, bl);
            b.Emit(Op::Add, B::ToR(R_U, "xyz"), {s, bl});
            b.Emit(Op::Add, f, {B::R(R_U), B::Neg(B::R(R_T))});
            break;
    }
}

std::string BlendName(int type, bool pm) {
    return std::string("BasBF_") + GRAPH_BLEND_TYPE_NAMES[type] + (pm ? "_PMA" : "");
}

// The pass source and the blend graph's texel; their straight colours (the
// texels themselves unless premultiplied) in *source and *blend.
FILTER_PROGRAM_START StartBlend(B& b, bool pm, int* source, int* blend) {
    b.FilterRegisters(1);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    b.Textures(2);
    b.Emit(Op::Sample, B::ToR(R_BLEND), {B::In(2, "xy")}, 1);
    *source = R_SOURCE;
    *blend = R_BLEND;
    if (pm) {
        FilterShader_Unpremultiply(b, R_SOURCE, R_SOURCE_STRAIGHT, R_SCRATCH);
        FilterShader_Unpremultiply(b, R_BLEND, R_BLEND_STRAIGHT, R_SCRATCH);
        *source = R_SOURCE_STRAIGHT;
        *blend = R_BLEND_STRAIGHT;
    }
    return start;
}

// s + (F - s) x blend alpha x ratio, truncated as the CPU body's shift does;
// the source's alpha kept.
ShaderProgram MixColour(int type, bool pm) {
    B b(ShaderStage::Pixel, BlendName(type, pm));
    int s = 0, bl = 0;
    const FILTER_PROGRAM_START start = StartBlend(b, pm, &s, &bl);
    EmitFormula(b, type, s, bl);
    b.Emit(Op::Mul, B::ToR(R_SCRATCH, "x"), {B::R(R_BLEND, "wwww"), B::F(0, "xxxx")});
    b.Emit(Op::Mul, B::ToR(R_SCRATCH, "x"), {B::R(R_SCRATCH, "xxxx"), b.Lit(BYTE_PRODUCT)});
    b.Emit(Op::Add, B::ToR(R_FORMULA, "xyz"), {B::R(R_FORMULA), B::Neg(B::R(s))});
    b.Emit(Op::Mad, B::ToR(R_FORMULA, "xyz"), {B::R(R_FORMULA), B::R(R_SCRATCH, "xxxx"), B::R(s)});
    b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(R_SOURCE)});
    b.Emit(Op::Add, B::ToR(R_RESULT, "xyz", true), {B::R(R_FORMULA), b.Lit(-FILTER_TRUNCATE_STEP)});
    if (pm) FilterShader_Premultiply(b, R_RESULT);
    FilterShader_Finish(b, start);
    return b.Take();
}

// R_T.x = the blend alpha times the ratio (w) in the CPU body's whole
// steps (the ratio as a 0-256 factor, the product shifted by 8), R_T.y =
// 1 - w x 255 / 256, R_T.z = the source alpha times R_T.y, R_T.w = R_T.z +
// w (the alpha). The colour is divided by that alpha, so a step lost here
// shows many times over where the alpha is small.
void CompositeAlpha(B& b) {
    constexpr float RATIO_STEPS = 256.0f;
    b.Emit(Op::Mul, B::ToR(R_T, "x"), {B::F(0, "xxxx"), b.Lit(RATIO_STEPS)});
    b.Emit(Op::Frc, B::ToR(R_W, "x"), {B::R(R_T, "xxxx")});
    b.Emit(Op::Add, B::ToR(R_T, "x"), {B::R(R_T, "xxxx"), B::Neg(B::R(R_W, "xxxx"))});
    b.Emit(Op::Mul, B::ToR(R_T, "x"), {B::R(R_T, "xxxx"), B::R(R_BLEND, "wwww")});
    b.Emit(Op::Mul, B::ToR(R_T, "x"), {B::R(R_T, "xxxx"), b.Lit(1.0f / RATIO_STEPS)});
    FilterShader_TruncateToByte(b, R_T, "x", R_W);
    b.Emit(Op::Mad, B::ToR(R_T, "y"), {B::R(R_T, "xxxx"), b.Lit(-BYTE_PRODUCT), b.Lit(1.0f)});
    b.Emit(Op::Mul, B::ToR(R_T, "z"), {B::R(R_SOURCE, "wwww"), B::R(R_T, "yyyy")});
    b.Emit(Op::Add, B::ToR(R_T, "w"), {B::R(R_T, "zzzz"), B::R(R_T, "xxxx")});
}

// R_RESULT.xyz = R_U / R_T.w (0 where that alpha is 0), alpha R_T.w; then
// truncated to bytes and, for premultiplied images, premultiplied.
void DivideByAlphaAndFinish(B& b, bool pm, const FILTER_PROGRAM_START& start) {
    b.Emit(Op::Max, B::ToR(R_W, "x"), {B::R(R_T, "wwww"), b.Lit(SMALLEST)});
    b.Emit(Op::Rcp, B::ToR(R_W, "x"), {B::R(R_W, "xxxx")});
    b.Emit(Op::Mov, B::ToR(R_RESULT, "w"), {B::R(R_T, "wwww")});
    b.Emit(Op::Mul, B::ToR(R_RESULT, "xyz", true), {B::R(R_U), B::R(R_W, "xxxx")});
    if (pm) {
        FilterShader_TruncateToByte(b, R_RESULT, "xyzw", R_W);
        FilterShader_Premultiply(b, R_RESULT);
    } else {
        b.Emit(Op::Add, B::ToR(R_RESULT, "xyzw", true), {B::R(R_RESULT), b.Lit(-FILTER_TRUNCATE_STEP)});
    }
    FilterShader_Finish(b, start);
}

// The blend composited over the source: colour (s a_s (1 - w') + b w) / a.
ShaderProgram NormalAlphaCh(bool pm) {
    B b(ShaderStage::Pixel, BlendName(GRAPH_BLEND_NORMAL_ALPHA_CH, pm));
    int s = 0, bl = 0;
    const FILTER_PROGRAM_START start = StartBlend(b, pm, &s, &bl);
    CompositeAlpha(b);
    b.Emit(Op::Mul, B::ToR(R_U, "xyz"), {B::R(s), B::R(R_T, "zzzz")});
    b.Emit(Op::Mad, B::ToR(R_U, "xyz"), {B::R(bl), B::R(R_T, "xxxx"), B::R(R_U)});
    DivideByAlphaAndFinish(b, pm, start);
    return b.Take();
}

// The blend added onto the source: colour (b w + s a_s) / a, at most 1, the
// alpha truncated first.
ShaderProgram AddAlphaCh(bool pm) {
    B b(ShaderStage::Pixel, BlendName(GRAPH_BLEND_ADD_ALPHA_CH, pm));
    int s = 0, bl = 0;
    const FILTER_PROGRAM_START start = StartBlend(b, pm, &s, &bl);
    CompositeAlpha(b);
    FilterShader_TruncateToByte(b, R_T, "w", R_W);
    b.Emit(Op::Mul, B::ToR(R_U, "xyz"), {B::R(s), B::R(R_SOURCE, "wwww")});
    b.Emit(Op::Mad, B::ToR(R_U, "xyz"), {B::R(bl), B::R(R_T, "xxxx"), B::R(R_U)});
    DivideByAlphaAndFinish(b, pm, start);
    return b.Take();
}

// The blend alpha multiplies the source alpha, weighted by the ratio; the
// colour stays (premultiplied: by the new alpha).
ShaderProgram MultipleAOnly(bool pm) {
    B b(ShaderStage::Pixel, BlendName(GRAPH_BLEND_MULTIPLE_A_ONLY, pm));
    int s = 0, bl = 0;
    const FILTER_PROGRAM_START start = StartBlend(b, pm, &s, &bl);
    b.Emit(Op::Mul, B::ToR(R_T, "x"), {B::R(R_BLEND, "wwww"), B::R(R_SOURCE, "wwww")});
    b.Emit(Op::Mad, B::ToR(R_T, "x"), {B::R(R_T, "xxxx"), b.Lit(BYTE_PRODUCT), B::Neg(B::R(R_SOURCE, "wwww"))});
    b.Emit(Op::Mul, B::ToR(R_T, "y"), {B::F(0, "xxxx"), b.Lit(BYTE_PRODUCT)});
    b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(s)});
    b.Emit(Op::Mad, B::ToR(R_RESULT, "w", true), {B::R(R_T, "xxxx"), B::R(R_T, "yyyy"), B::R(R_SOURCE, "wwww")});
    FilterShader_TruncateToByte(b, R_RESULT, "w", R_W);
    if (pm) FilterShader_Premultiply(b, R_RESULT);
    FilterShader_Finish(b, start);
    return b.Take();
}

ShaderProgram BlendProgram(int type, bool pm) {
    switch (type) {
        case GRAPH_BLEND_NORMAL_ALPHA_CH: return NormalAlphaCh(pm);
        case GRAPH_BLEND_ADD_ALPHA_CH: return AddAlphaCh(pm);
        case GRAPH_BLEND_MULTIPLE_A_ONLY: return MultipleAOnly(pm);
        default: return MixColour(type, pm);
    }
}

// ---------------------------------------------------------------------------
// Per-channel selects. Each output channel copies one of eight: 0-3 the
// source's red, green, blue, alpha, 4-7 the blend graph's; the bytes are
// copied as they are, premultiplied or not, so both variants are one
// program.

constexpr int SELECT_CHANNELS = 8;
constexpr float SELECT_STEP_EDGE = 0.25f;  // below a selector's whole value (sent + 0.5)

// The selectors (+ 0.5 each, per output lane): Direct3D 9 c1 (c0 holds the
// ratio), Direct3D 11 the first four floats. A selector of 8 or more gives
// 0, as the CPU body's lookup does.
ShaderProgram RgbaMixGeneral(bool pm, ShaderTarget target) {
    B b(ShaderStage::Pixel, pm ? "RGBAMix_Base_PMA" : "RGBAMix_Base");
    const bool d3d9 = target == ShaderTarget::D3D9;
    b.FilterRegisters(d3d9 ? 2 : 1);
    const ShaderSrc selectors = B::F(d3d9 ? 1 : 0);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    b.Textures(2);
    b.Emit(Op::Sample, B::ToR(R_BLEND), {B::In(2, "xy")}, 1);
    b.Emit(Op::Mov, B::ToR(R_RESULT), {b.Lit(0.0f)});
    // Channel k wins in every lane whose selector is k or more; the last
    // such k is the selector itself.
    for (int k = 0; k <= SELECT_CHANNELS; ++k) {
        b.Emit(Op::Add, B::ToR(R_T), {selectors, b.Lit(-(float(k) + SELECT_STEP_EDGE))});
        const ShaderSrc channel = k == SELECT_CHANNELS ? b.Lit(0.0f)
                                                       : B::R(k < 4 ? R_SOURCE : R_BLEND, LANE_READS[k % 4]);
        b.Emit(Op::Cmp, B::ToR(R_RESULT), {B::R(R_T), channel, B::R(R_RESULT)});
    }
    FilterShader_Finish(b, start);
    return b.Take();
}

// Red, green and blue from the named source channels, alpha from the named
// blend channel.
ShaderProgram RgbaMixNamed(int red, int green, int blue, int alpha, bool pm) {
    static const char letters[] = "RGBA";
    std::string name = "RGBAMix_S";
    name += letters[red];
    name += "S";
    name += letters[green];
    name += "S";
    name += letters[blue];
    name += "B";
    name += letters[alpha];
    B b(ShaderStage::Pixel, name + (pm ? "_PMA" : ""));
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    b.Textures(2);
    b.Emit(Op::Sample, B::ToR(R_BLEND), {B::In(2, "xy")}, 1);
    const int colour[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) b.Emit(Op::Mov, B::ToR(R_RESULT, LANES[c]), {B::R(R_SOURCE, LANE_READS[colour[c]])});
    b.Emit(Op::Mov, B::ToR(R_RESULT, "w"), {B::R(R_BLEND, LANE_READS[alpha])});
    FilterShader_Finish(b, start);
    return b.Take();
}

}  // namespace

std::vector<ShaderNamedProgram> FilterShader_BlendArchive(ShaderTarget target) {
    std::vector<ShaderNamedProgram> programs;
    const auto add = [&](ShaderProgram program) { FilterShader_AddNamed(&programs, std::move(program)); };
    constexpr int RED = 0, GREEN = 1, BLUE = 2, CHANNELS = 4;
    for (bool pm : {false, true}) {
        for (int type = 0; type < GRAPH_BLEND_PREMULTIPLIED_OFFSET; ++type)
            if (type != GRAPH_BLEND_RGBA_MIX) add(BlendProgram(type, pm));
        add(RgbaMixGeneral(pm, target));
        for (int alpha = 0; alpha < CHANNELS; ++alpha) {
            add(RgbaMixNamed(RED, GREEN, BLUE, alpha, pm));
            for (int grey = RED; grey <= BLUE; ++grey) add(RgbaMixNamed(grey, grey, grey, alpha, pm));
        }
    }
    return programs;
}

}  // namespace TovixTools
