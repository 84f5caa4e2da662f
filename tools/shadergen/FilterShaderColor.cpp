// The colour filters' programs and the YUV conversion: each reproduces the
// CPU body of its filter type, including where that body truncates, so the
// device and the software agree within a step. The luminance is the CPU
// bodies' own 12-bit weighting, not the rounder weights the passes send: a
// pixel on a threshold must fall on the same side in both.
#include <string>

#include "FilterShaderCommon.h"
#include "FilterShaderFamilies.h"

namespace TovixTools {

using B = ShaderBuilder;
using Op = ShaderOp;

namespace {

constexpr int R_SOURCE = FILTER_R_SOURCE;
constexpr int R_RESULT = FILTER_R_RESULT;
constexpr int R_TEST = FILTER_R_SCRATCH;  // a test value in every lane
constexpr int R_STRAIGHT = 3;             // the straight colour, alpha in w
constexpr int R_OTHER = 4;
constexpr int R_COORD = 5;
constexpr int R_WORK = 6;
constexpr int R_LIGHT = 7;

constexpr float BYTE_STEPS = FILTER_BYTE_STEPS;
constexpr float FLOOR_NUDGE = FILTER_FLOOR_NUDGE;
// The CPU bodies' 12-bit luma weights (red, green, blue), which sum to
// 4094 / 4096.
constexpr float LUMA_RED = 1224.0f / 4096.0f, LUMA_GREEN = 2404.0f / 4096.0f, LUMA_BLUE = 466.0f / 4096.0f;
constexpr float LUMA_FLOOR_NUDGE = 1.0f / 16384.0f;

std::string Suffixed(const char* name, bool pm) { return std::string(name) + (pm ? "_PMA" : ""); }

ShaderSrc Luma(B& b) { return b.Lit(LUMA_RED, LUMA_GREEN, LUMA_BLUE, 0.0f); }

void TruncateToByte(B& b, int reg, const char* mask) { FilterShader_TruncateToByte(b, reg, mask, R_WORK); }

// The straight colour the CPU bodies work on.
int Straight(B& b, bool pm) {
    if (!pm) return R_SOURCE;
    FilterShader_Unpremultiply(b, R_SOURCE, R_STRAIGHT, R_WORK);
    return R_STRAIGHT;
}

void Premultiply(B& b, int reg) { FilterShader_Premultiply(b, reg); }

// Every lane of R_TEST = the luma of the colour in `reg`.
void LumaTest(B& b, int reg) { b.Emit(Op::Dp3, B::ToR(R_TEST), {B::R(reg), Luma(b)}); }

// ---------------------------------------------------------------------------
// YUV to RGB. Y is the source texel's blue byte; the chroma U and V are the
// blue and green bytes of the UV graph's texel (with a UV graph, c0.xy maps
// the source coordinates onto it), or the green and red bytes of the source
// texel itself (without one). The packed-alpha forms read a second picture
// c0.z (source) and c0.w (UV graph) to the right and make its red the alpha.
// On Direct3D 11 a graph of one or two channels (the movies' Y and UV
// planes) keeps its first byte in red, not blue, so there the lanes come as
// selectors the pass sends: c1 picks Y, c2 U and c3 V out of their texels.

// The CPU body's 15-bit factors.
constexpr float YUV_CR_TO_RED = 45940.0f / 32768.0f, YUV_CR_TO_GREEN = -23396.0f / 32768.0f;
constexpr float YUV_CB_TO_GREEN = -11272.0f / 32768.0f, YUV_CB_TO_BLUE = 58064.0f / 32768.0f;
constexpr float YUV_CHROMA_ZERO = 128.0f / BYTE_STEPS;

struct YUV_LANES {
    int LumaReg;
    const char* Luma;
    int ChromaReg;
    const char* Cb;
    const char* Cr;
};

// dst.xyz = luma + the chroma terms, truncated and clamped.
void YuvToRgb(B& b, int dst, const char* mask, const YUV_LANES& l, bool alphaOnly) {
    const float redCr = YUV_CR_TO_RED, greenCr = alphaOnly ? 0.0f : YUV_CR_TO_GREEN;
    const float greenCb = alphaOnly ? 0.0f : YUV_CB_TO_GREEN, blueCb = alphaOnly ? 0.0f : YUV_CB_TO_BLUE;
    const ShaderSrc crFactors = b.Lit(redCr, greenCr, 0.0f, redCr);
    const ShaderSrc cbFactors = b.Lit(0.0f, greenCb, blueCb, 0.0f);
    b.Emit(Op::Add, B::ToR(R_WORK), {B::R(l.ChromaReg), b.Lit(-YUV_CHROMA_ZERO)});
    b.Emit(Op::Mad, B::ToR(R_LIGHT, mask), {B::R(R_WORK, l.Cr), crFactors, B::R(l.LumaReg, l.Luma)});
    b.Emit(Op::Mad, B::ToR(R_LIGHT, mask), {B::R(R_WORK, l.Cb), cbFactors, B::R(R_LIGHT)});
    b.Emit(Op::Add, B::ToR(dst, mask, true), {B::R(R_LIGHT), b.Lit(-FILTER_TRUNCATE_STEP)});
}

// R_COORD.xy = TEXCOORD0 x c0.xy (+ c0.zw's x shift for the right picture).
void UvCoordinates(B& b, const char* shift) {
    b.Emit(Op::Mov, B::ToR(R_COORD), {b.Lit(0.0f)});
    b.Emit(Op::Mul, B::ToR(R_COORD, "x"), {B::In(1, "xxxx"), B::F(0, "xxxx")});
    b.Emit(Op::Mul, B::ToR(R_COORD, "y"), {B::In(1, "yyyy"), B::F(0, "yyyy")});
    if (shift != nullptr) b.Emit(Op::Add, B::ToR(R_COORD, "x"), {B::R(R_COORD, "xxxx"), B::F(0, shift)});
}

constexpr int F_YUV_LUMA_LANE = 1, F_YUV_CB_LANE = 2, F_YUV_CR_LANE = 3;

// The lanes as the pass's selectors pick them, into R_TEST (x luma, y Cb,
// z Cr), for the Direct3D 11 form.
YUV_LANES SelectedLanes(B& b, const YUV_LANES& l) {
    b.Emit(Op::Dp4, B::ToR(R_TEST, "x"), {B::R(l.LumaReg), B::F(F_YUV_LUMA_LANE)});
    b.Emit(Op::Dp4, B::ToR(R_TEST, "y"), {B::R(l.ChromaReg), B::F(F_YUV_CB_LANE)});
    b.Emit(Op::Dp4, B::ToR(R_TEST, "z"), {B::R(l.ChromaReg), B::F(F_YUV_CR_LANE)});
    return YUV_LANES{R_TEST, "xxxx", R_TEST, "yyyy", "zzzz"};
}

ShaderProgram Yuv(bool uvGraph, bool packedAlpha, ShaderTarget target) {
    const std::string name = std::string(uvGraph ? "Y2uv1ToRgb" : "Y2uv2ToRgb") + (packedAlpha ? "_RRA" : "");
    B b(ShaderStage::Pixel, name);
    const bool selected = target == ShaderTarget::D3D11;
    if (selected) b.FilterRegisters(F_YUV_CR_LANE + 1);
    else if (uvGraph || packedAlpha) b.FilterRegisters(1);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    if (uvGraph) {
        b.Textures(2);
        UvCoordinates(b, nullptr);
        b.Emit(Op::Sample, B::ToR(R_OTHER), {B::R(R_COORD)}, 1);
    }
    const YUV_LANES lanes = uvGraph ? YUV_LANES{R_SOURCE, "zzzz", R_OTHER, "zzzz", "yyyy"}
                                    : YUV_LANES{R_SOURCE, "zzzz", R_SOURCE, "yyyy", "xxxx"};
    b.Emit(Op::Mov, B::ToR(R_RESULT), {b.Lit(1.0f)});
    YuvToRgb(b, R_RESULT, "xyz", selected ? SelectedLanes(b, lanes) : lanes, false);
    if (packedAlpha) {
        // The right picture: the source at x + c0.z, the UV graph at its own
        // coordinates + c0.w.
        b.Emit(Op::Mov, B::ToR(R_COORD), {b.Lit(0.0f)});
        b.Emit(Op::Add, B::ToR(R_COORD, "x"), {B::In(1, "xxxx"), B::F(0, "zzzz")});
        b.Emit(Op::Mov, B::ToR(R_COORD, "y"), {B::In(1, "yyyy")});
        b.Emit(Op::Sample, B::ToR(R_STRAIGHT), {B::R(R_COORD)}, 0);
        YUV_LANES right{R_STRAIGHT, "zzzz", R_STRAIGHT, "yyyy", "xxxx"};
        if (uvGraph) {
            UvCoordinates(b, "wwww");
            b.Emit(Op::Sample, B::ToR(R_OTHER), {B::R(R_COORD)}, 1);
            right.ChromaReg = R_OTHER;
            right.Cr = "yyyy";
            right.Cb = "zzzz";
        }
        YuvToRgb(b, R_RESULT, "w", selected ? SelectedLanes(b, right) : right, true);
    }
    FilterShader_Finish(b, start);
    return b.Take();
}

// ---------------------------------------------------------------------------
// Bright clip: c0 the threshold (0-1) in every lane, c2 the fill colour
// (straight). A clipped pixel takes the fill colour. Without one the CPU
// body leaves a clipped pixel as the target held it; the player filters in
// place, where that is the source pixel, and the pass may draw into a work
// texture that holds nothing of the target: so the program writes the
// source pixel there (every pixel then keeps its colour).
ShaderProgram BrightClip(bool greater, bool fill, bool pm) {
    const std::string name =
        Suffixed((std::string("BrightClip") + (fill ? "Fill" : "") + (greater ? "Greater" : "Less")).c_str(), pm);
    B b(ShaderStage::Pixel, name);
    b.FilterRegisters(fill ? 3 : 1);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    if (!fill) {
        b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(R_SOURCE)});
        FilterShader_Finish(b, start);
        return b.Take();
    }
    LumaTest(b, Straight(b, pm));
    // Kept where the test is 0 or more: luma >= threshold for "less",
    // luma <= threshold for "greater".
    if (greater) b.Emit(Op::Add, B::ToR(R_TEST), {B::F(0), B::Neg(B::R(R_TEST))});
    else b.Emit(Op::Add, B::ToR(R_TEST), {B::R(R_TEST), B::Neg(B::F(0))});
    b.Emit(Op::Mov, B::ToR(R_OTHER), {B::F(2)});
    if (pm) Premultiply(b, R_OTHER);
    b.Emit(Op::Cmp, B::ToR(R_RESULT), {B::R(R_TEST), B::R(R_SOURCE), B::R(R_OTHER)});
    FilterShader_Finish(b, start);
    return b.Take();
}

// Two colour: c0.w the threshold (0-1), c1 the low and c2 the high colour
// (straight); luma below the threshold takes the low one.
ShaderProgram TwoColor(bool pm) {
    B b(ShaderStage::Pixel, Suffixed("TwoColor", pm));
    b.FilterRegisters(3);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    LumaTest(b, Straight(b, pm));
    b.Emit(Op::Add, B::ToR(R_TEST), {B::R(R_TEST), B::Neg(B::F(0, "wwww"))});
    b.Emit(Op::Cmp, B::ToR(R_RESULT), {B::R(R_TEST), B::F(2), B::F(1)});
    if (pm) Premultiply(b, R_RESULT);
    FilterShader_Finish(b, start);
    return b.Take();
}

// Gradient map: the luma byte picks the gradient graph's texel on texture 1
// (its first row, 256 steps across its texture), from the right when
// reversed.
ShaderProgram GradientMap(bool reverse, bool pm) {
    B b(ShaderStage::Pixel, Suffixed(reverse ? "GradientMapRev" : "GradientMap", pm));
    b.FilterRegisters(1);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    b.Textures(2);
    LumaTest(b, Straight(b, pm));
    // The luma comes in 4096ths of a byte: a nudge below one of those.
    FilterShader_TruncateToByte(b, R_TEST, "x", R_WORK, LUMA_FLOOR_NUDGE);
    constexpr float STEPS = 256.0f;
    // u = (byte + 0.5) / 256 of the byte, or of 255 - byte.
    const float scale = (reverse ? -BYTE_STEPS : BYTE_STEPS) / STEPS;
    const float base = (reverse ? BYTE_STEPS + 0.5f : 0.5f) / STEPS;
    b.Emit(Op::Mov, B::ToR(R_COORD), {b.Lit(0.0f)});
    b.Emit(Op::Mad, B::ToR(R_COORD, "x"), {B::R(R_TEST, "xxxx"), b.Lit(scale), b.Lit(base)});
    b.Emit(Op::Sample, B::ToR(R_RESULT), {B::R(R_COORD)}, 1);
    if (pm) Premultiply(b, R_RESULT);
    FilterShader_Finish(b, start);
    return b.Take();
}

// Colour replacement: c0 the colour matched (straight colour and alpha), c1
// the colour put in its place.
ShaderProgram Replacement(bool pm) {
    B b(ShaderStage::Pixel, Suffixed("Replacement", pm));
    b.FilterRegisters(2);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    const int straight = Straight(b, pm);
    // The largest lane distance, against half a byte step.
    b.Emit(Op::Add, B::ToR(R_WORK), {B::R(straight), B::Neg(B::F(0))});
    b.Emit(Op::Max, B::ToR(R_WORK), {B::R(R_WORK), B::Neg(B::R(R_WORK))});
    b.Emit(Op::Max, B::ToR(R_WORK, "x"), {B::R(R_WORK, "xxxx"), B::R(R_WORK, "yyyy")});
    b.Emit(Op::Max, B::ToR(R_WORK, "x"), {B::R(R_WORK, "xxxx"), B::R(R_WORK, "zzzz")});
    b.Emit(Op::Max, B::ToR(R_WORK, "x"), {B::R(R_WORK, "xxxx"), B::R(R_WORK, "wwww")});
    b.Emit(Op::Add, B::ToR(R_TEST), {B::Neg(B::R(R_WORK, "xxxx")), b.Lit(0.5f / BYTE_STEPS)});
    b.Emit(Op::Mov, B::ToR(R_OTHER), {B::F(1)});
    if (pm) Premultiply(b, R_OTHER);
    b.Emit(Op::Cmp, B::ToR(R_RESULT), {B::R(R_TEST), B::R(R_OTHER), B::R(R_SOURCE)});
    FilterShader_Finish(b, start);
    return b.Take();
}

// The lightness of the colour in `reg` (the mean of its largest and
// smallest channel) into every lane of R_LIGHT.
void Lightness(B& b, int reg) {
    b.Emit(Op::Max, B::ToR(R_WORK, "x"), {B::R(reg, "xxxx"), B::R(reg, "yyyy")});
    b.Emit(Op::Max, B::ToR(R_WORK, "x"), {B::R(R_WORK, "xxxx"), B::R(reg, "zzzz")});
    b.Emit(Op::Min, B::ToR(R_WORK, "y"), {B::R(reg, "xxxx"), B::R(reg, "yyyy")});
    b.Emit(Op::Min, B::ToR(R_WORK, "y"), {B::R(R_WORK, "yyyy"), B::R(reg, "zzzz")});
    b.Emit(Op::Add, B::ToR(R_LIGHT, "x"), {B::R(R_WORK, "xxxx"), B::R(R_WORK, "yyyy")});
    b.Emit(Op::Mul, B::ToR(R_LIGHT), {B::R(R_LIGHT, "xxxx"), b.Lit(0.5f)});
}

// R_OTHER.xyz = the colour of lightness 0.5 with the hue and saturation of
// the colour in `reg` whose lightness is in R_LIGHT: c / 2L below the
// middle, 1 - (1 - c) / (2 - 2L) above it.
void MidLightColour(B& b, int reg) {
    b.Emit(Op::Add, B::ToR(R_WORK), {B::R(R_LIGHT), B::R(R_LIGHT)});
    b.Emit(Op::Max, B::ToR(R_WORK, "x"), {B::R(R_WORK, "xxxx"), b.Lit(FILTER_SMALLEST_ALPHA)});
    b.Emit(Op::Rcp, B::ToR(R_WORK, "x"), {B::R(R_WORK, "xxxx")});
    b.Emit(Op::Add, B::ToR(R_WORK, "y"), {B::Neg(B::R(R_WORK, "yyyy")), b.Lit(2.0f)});
    b.Emit(Op::Max, B::ToR(R_WORK, "y"), {B::R(R_WORK, "yyyy"), b.Lit(FILTER_SMALLEST_ALPHA)});
    b.Emit(Op::Rcp, B::ToR(R_WORK, "y"), {B::R(R_WORK, "yyyy")});
    b.Emit(Op::Mul, B::ToR(R_OTHER, "xyz"), {B::R(reg), B::R(R_WORK, "xxxx")});
    b.Emit(Op::Add, B::ToR(R_COORD, "xyz"), {B::Neg(B::R(reg)), b.Lit(1.0f)});
    b.Emit(Op::Mad, B::ToR(R_COORD, "xyz"), {B::Neg(B::R(R_COORD)), B::R(R_WORK, "yyyy"), b.Lit(1.0f)});
    b.Emit(Op::Add, B::ToR(R_WORK), {B::Neg(B::R(R_LIGHT)), b.Lit(0.5f)});
    b.Emit(Op::Cmp, B::ToR(R_OTHER, "xyz"), {B::R(R_WORK), B::R(R_OTHER), B::R(R_COORD)});
}

// R_RESULT.xyz = the mid-lightness colour in R_OTHER at the lightness in
// R_LIGHT: 2 L x below the middle, x + (1 - x)(2 L - 1) above it.
void ApplyLightness(B& b) {
    b.Emit(Op::Add, B::ToR(R_WORK), {B::R(R_LIGHT), B::R(R_LIGHT)});
    b.Emit(Op::Mul, B::ToR(R_COORD, "xyz"), {B::R(R_OTHER), B::R(R_WORK)});
    b.Emit(Op::Add, B::ToR(R_WORK), {B::R(R_WORK), b.Lit(-1.0f)});
    b.Emit(Op::Add, B::ToR(R_TEST, "xyz"), {B::Neg(B::R(R_OTHER)), b.Lit(1.0f)});
    b.Emit(Op::Mad, B::ToR(R_TEST, "xyz"), {B::R(R_TEST), B::R(R_WORK), B::R(R_OTHER)});
    b.Emit(Op::Add, B::ToR(R_WORK), {B::Neg(B::R(R_LIGHT)), b.Lit(0.5f)});
    b.Emit(Op::Cmp, B::ToR(R_RESULT, "xyz", true), {B::R(R_WORK), B::R(R_COORD), B::R(R_TEST)});
}

// Brightness scale: c0.x the low end and c0.y 1 / (high - low); the
// lightness is stretched from that range to the whole, hue and saturation
// kept.
ShaderProgram BrightnessScale(bool pm) {
    B b(ShaderStage::Pixel, Suffixed("BrightnessScale", pm));
    b.FilterRegisters(1);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    const int straight = Straight(b, pm);
    Lightness(b, straight);
    MidLightColour(b, straight);
    b.Emit(Op::Add, B::ToR(R_LIGHT), {B::R(R_LIGHT), B::Neg(B::F(0, "xxxx"))});
    b.Emit(Op::Mul, B::ToR(R_LIGHT, "xyzw", true), {B::R(R_LIGHT), B::F(0, "yyyy")});
    b.Emit(Op::Mov, B::ToR(R_RESULT, "w"), {B::R(R_SOURCE, "wwww")});
    ApplyLightness(b);
    b.Emit(Op::Add, B::ToR(R_RESULT, "xyz", true), {B::R(R_RESULT), b.Lit(-FILTER_TRUNCATE_STEP)});
    if (pm) Premultiply(b, R_RESULT);
    FilterShader_Finish(b, start);
    return b.Take();
}

// Level: c0 (low, 1 / (high - low), output low, output high). Each channel's
// step ((c - low) / (high - low) in 256ths) picks its value from the gamma
// curve on texture 1 (256 x 1), which is spread over the output range as the
// CPU body's 8-bit shift does.
ShaderProgram Level(bool pm) {
    B b(ShaderStage::Pixel, Suffixed("Level", pm));
    b.FilterRegisters(1);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    b.Textures(2);
    const int straight = Straight(b, pm);
    constexpr float STEPS = 256.0f;
    b.Emit(Op::Add, B::ToR(R_OTHER, "xyz"), {B::R(straight), B::Neg(B::F(0, "xxxx"))});
    b.Emit(Op::Mul, B::ToR(R_OTHER, "xyz"), {B::R(R_OTHER), B::F(0, "yyyy")});
    // The CPU body divides toward zero and clamps to 0-255: whole steps.
    b.Emit(Op::Mul, B::ToR(R_OTHER, "xyz"), {B::R(R_OTHER), b.Lit(STEPS)});
    b.Emit(Op::Max, B::ToR(R_OTHER, "xyz"), {B::R(R_OTHER), b.Lit(0.0f)});
    b.Emit(Op::Min, B::ToR(R_OTHER, "xyz"), {B::R(R_OTHER), b.Lit(BYTE_STEPS)});
    b.Emit(Op::Add, B::ToR(R_OTHER, "xyz"), {B::R(R_OTHER), b.Lit(FLOOR_NUDGE)});
    b.Emit(Op::Frc, B::ToR(R_WORK, "xyz"), {B::R(R_OTHER)});
    b.Emit(Op::Add, B::ToR(R_OTHER, "xyz"), {B::R(R_OTHER), B::Neg(B::R(R_WORK))});
    b.Emit(Op::Mad, B::ToR(R_OTHER, "xyz"), {B::R(R_OTHER), b.Lit(1.0f / STEPS), b.Lit(0.5f / STEPS)});
    b.Emit(Op::Mov, B::ToR(R_COORD), {b.Lit(0.5f)});
    b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(R_SOURCE)});
    const char* const lanes[3] = {"x", "y", "z"};
    const char* const reads[3] = {"xxxx", "yyyy", "zzzz"};
    for (int c = 0; c < 3; ++c) {
        b.Emit(Op::Mov, B::ToR(R_COORD, "x"), {B::R(R_OTHER, reads[c])});
        b.Emit(Op::Sample, B::ToR(R_LIGHT), {B::R(R_COORD)}, 1);
        b.Emit(Op::Mov, B::ToR(R_RESULT, lanes[c]), {B::R(R_LIGHT, "xxxx")});
    }
    // out = t x (out high - out low) x 255 / 256 + out low, truncated.
    b.Emit(Op::Add, B::ToR(R_WORK, "x"), {B::F(0, "wwww"), B::Neg(B::F(0, "zzzz"))});
    b.Emit(Op::Mul, B::ToR(R_WORK, "x"), {B::R(R_WORK, "xxxx"), b.Lit(BYTE_STEPS / STEPS)});
    b.Emit(Op::Mad, B::ToR(R_RESULT, "xyz"), {B::R(R_RESULT), B::R(R_WORK, "xxxx"), B::F(0, "zzzz")});
    b.Emit(Op::Add, B::ToR(R_RESULT, "xyz", true), {B::R(R_RESULT), b.Lit(-FILTER_TRUNCATE_STEP)});
    if (pm) Premultiply(b, R_RESULT);
    FilterShader_Finish(b, start);
    return b.Take();
}

// ---------------------------------------------------------------------------
// Hue, saturation and brightness: c0 (hue in sixths of a turn, saturation
// factor - 1, brightness lift -1..1, -). Each channel is lifted first; the
// lifted colour's hue is turned by c0.x (or set to it: the hue lock), its
// saturation scaled, its lightness kept. On Direct3D 9 the work is split in
// two passes that fit shader model 2: the first leaves the lifted straight
// colour in the work image, the second does the rest.
constexpr int R_HSB = 8;    // x hue (sixths), y saturation
constexpr int R_HUE = 9;
constexpr int R_PURE = 10;
constexpr float HUE_SIXTHS = 6.0f;
constexpr float MID_GREY = 128.0f / BYTE_STEPS;  // the CPU body's grey of no saturation
constexpr float HSL_SUM_LIMIT = 512.0f / BYTE_STEPS;
constexpr float HSL_MIDDLE = 128.5f / BYTE_STEPS;  // the largest lightness of the lower formula

// dst.xyz = reg x (1 - |lift|) + max(lift, 0), truncated to bytes.
void Lift(B& b, int reg, int dst) {
    b.Emit(Op::Max, B::ToR(R_HUE, "x"), {B::F(0, "zzzz"), B::Neg(B::F(0, "zzzz"))});
    b.Emit(Op::Max, B::ToR(R_HUE, "y"), {B::F(0, "zzzz"), b.Lit(0.0f)});
    b.Emit(Op::Add, B::ToR(R_HUE, "x"), {B::Neg(B::R(R_HUE, "xxxx")), b.Lit(1.0f)});
    b.Emit(Op::Mov, B::ToR(dst), {B::R(reg)});
    b.Emit(Op::Mad, B::ToR(dst, "xyz", true), {B::R(reg), B::R(R_HUE, "xxxx"), B::R(R_HUE, "yyyy")});
    TruncateToByte(b, dst, "xyz");
}

// R_HSB.y = the saturation of `reg` scaled by 1 + c0.y, at most 1; R_WORK
// keeps the largest (x) and smallest (y) channel and R_LIGHT the lightness.
void Saturation(B& b, int reg) {
    Lightness(b, reg);
    b.Emit(Op::Add, B::ToR(R_HUE, "x"), {B::R(R_WORK, "xxxx"), B::Neg(B::R(R_WORK, "yyyy"))});
    // The divisor, in the CPU body's bytes: max + min while their sum is
    // at most 257, else 512 - max - min.
    b.Emit(Op::Add, B::ToR(R_HUE, "y"), {B::R(R_WORK, "xxxx"), B::R(R_WORK, "yyyy")});
    b.Emit(Op::Add, B::ToR(R_HUE, "z"), {B::Neg(B::R(R_HUE, "yyyy")), b.Lit(HSL_SUM_LIMIT)});
    b.Emit(Op::Add, B::ToR(R_HUE, "w"), {B::Neg(B::R(R_LIGHT, "xxxx")), b.Lit(HSL_MIDDLE)});
    b.Emit(Op::Cmp, B::ToR(R_HUE, "y"), {B::R(R_HUE, "wwww"), B::R(R_HUE, "yyyy"), B::R(R_HUE, "zzzz")});
    b.Emit(Op::Max, B::ToR(R_HUE, "y"), {B::R(R_HUE, "yyyy"), b.Lit(FILTER_SMALLEST_ALPHA)});
    b.Emit(Op::Rcp, B::ToR(R_HUE, "y"), {B::R(R_HUE, "yyyy")});
    b.Emit(Op::Mul, B::ToR(R_HSB, "y"), {B::R(R_HUE, "xxxx"), B::R(R_HUE, "yyyy")});
    b.Emit(Op::Add, B::ToR(R_HUE, "z"), {B::F(0, "yyyy"), b.Lit(1.0f)});
    b.Emit(Op::Mul, B::ToR(R_HSB, "y"), {B::R(R_HSB, "yyyy"), B::R(R_HUE, "zzzz")});
    b.Emit(Op::Min, B::ToR(R_HSB, "y"), {B::R(R_HSB, "yyyy"), b.Lit(1.0f)});
}

// R_HSB.x = the hue of `reg` in sixths (0 for a grey), from the largest and
// smallest channel in R_WORK; red wins a tie, then green.
void Hue(B& b, int reg) {
    b.Emit(Op::Add, B::ToR(R_PURE, "x"), {B::R(reg, "yyyy"), B::Neg(B::R(reg, "zzzz"))});
    b.Emit(Op::Add, B::ToR(R_PURE, "y"), {B::R(reg, "zzzz"), B::Neg(B::R(reg, "xxxx"))});
    b.Emit(Op::Add, B::ToR(R_PURE, "z"), {B::R(reg, "xxxx"), B::Neg(B::R(reg, "yyyy"))});
    b.Emit(Op::Add, B::ToR(R_HUE, "x"), {B::R(R_WORK, "xxxx"), B::Neg(B::R(R_WORK, "yyyy"))});
    b.Emit(Op::Max, B::ToR(R_HUE, "x"), {B::R(R_HUE, "xxxx"), b.Lit(FILTER_SMALLEST_ALPHA)});
    b.Emit(Op::Rcp, B::ToR(R_HUE, "x"), {B::R(R_HUE, "xxxx")});
    b.Emit(Op::Mad, B::ToR(R_PURE, "xyz"), {B::R(R_PURE), B::R(R_HUE, "xxxx"), b.Lit(0.0f, 2.0f, 4.0f, 0.0f)});
    // Channel - largest is 0 or more only for the largest channel.
    b.Emit(Op::Add, B::ToR(R_HUE, "xyz"), {B::R(reg), B::Neg(B::R(R_WORK, "xxxx"))});
    b.Emit(Op::Cmp, B::ToR(R_HSB, "x"), {B::R(R_HUE, "yyyy"), B::R(R_PURE, "yyyy"), B::R(R_PURE, "zzzz")});
    b.Emit(Op::Cmp, B::ToR(R_HSB, "x"), {B::R(R_HUE, "xxxx"), B::R(R_PURE, "xxxx"), B::R(R_HSB, "xxxx")});
}

// R_OTHER.xyz = the colour of hue R_HSB.x (wrapped into 0-6) and
// saturation R_HSB.y at the middle lightness.
void MidColourOfHue(B& b) {
    b.Emit(Op::Mul, B::ToR(R_HSB, "x"), {B::R(R_HSB, "xxxx"), b.Lit(1.0f / HUE_SIXTHS)});
    b.Emit(Op::Frc, B::ToR(R_HSB, "x"), {B::R(R_HSB, "xxxx")});
    b.Emit(Op::Mul, B::ToR(R_HSB, "x"), {B::R(R_HSB, "xxxx"), b.Lit(HUE_SIXTHS)});
    // red |h - 3| - 1, green 2 - |h - 2|, blue 2 - |h - 4|, each 0-1.
    b.Emit(Op::Add, B::ToR(R_PURE, "xyz"), {B::R(R_HSB, "xxxx"), b.Lit(-3.0f, -2.0f, -4.0f, 0.0f)});
    b.Emit(Op::Max, B::ToR(R_PURE, "xyz"), {B::R(R_PURE), B::Neg(B::R(R_PURE))});
    b.Emit(Op::Mad, B::ToR(R_PURE, "xyz", true), {B::R(R_PURE), b.Lit(1.0f, -1.0f, -1.0f, 0.0f),
                                                 b.Lit(-1.0f, 2.0f, 2.0f, 0.0f)});
    b.Emit(Op::Add, B::ToR(R_PURE, "xyz"), {B::R(R_PURE), b.Lit(-MID_GREY)});
    b.Emit(Op::Mad, B::ToR(R_OTHER, "xyz"), {B::R(R_PURE), B::R(R_HSB, "yyyy"), b.Lit(MID_GREY)});
}

struct HSB_STEPS {
    bool Lift;     // lift the source's channels
    bool Convert;  // turn the hue, scale the saturation
    bool HueLock;  // the hue is c0.x itself
    bool PmIn, PmOut;
};

ShaderProgram HsbProgram(const std::string& name, const HSB_STEPS& steps) {
    B b(ShaderStage::Pixel, name);
    b.FilterRegisters(1);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    int colour = Straight(b, steps.PmIn);
    if (steps.Lift) {
        Lift(b, colour, R_STRAIGHT);
        colour = R_STRAIGHT;
    }
    b.Emit(Op::Mov, B::ToR(R_RESULT), {B::R(colour)});
    if (steps.Convert) {
        Saturation(b, colour);
        if (steps.HueLock) {
            b.Emit(Op::Mov, B::ToR(R_HSB, "x"), {B::F(0, "xxxx")});
        } else {
            Hue(b, colour);
            b.Emit(Op::Add, B::ToR(R_HSB, "x"), {B::R(R_HSB, "xxxx"), B::F(0, "xxxx")});
        }
        MidColourOfHue(b);
        ApplyLightness(b);
        b.Emit(Op::Add, B::ToR(R_RESULT, "xyz", true), {B::R(R_RESULT), b.Lit(-FILTER_TRUNCATE_STEP)});
    }
    if (steps.PmOut) Premultiply(b, R_RESULT);
    FilterShader_Finish(b, start);
    return b.Take();
}

void AddHsb(ShaderTarget target, std::vector<ShaderNamedProgram>* programs) {
    for (bool pm : {false, true}) {
        const auto add = [&](const char* name, const HSB_STEPS& steps) {
            const std::string base = Suffixed(name, pm);
            programs->push_back({base + ".pso", HsbProgram(base, steps)});
        };
        add("Hsb_HSB_HLOCK", {true, true, true, pm, pm});
        if (target == ShaderTarget::D3D11) {
            add("Hsb_HSB_BASE", {true, true, false, pm, pm});
        } else {
            add("Hsb_RGB_TO_HSB", {true, false, false, pm, false});
            add("Hsb_HSB_TO_RGB", {false, true, false, false, pm});
        }
    }
}

// Float colour scale: floats 0-3 scale and 4-7 offset each channel.
ShaderProgram FloatColorScale() {
    B b(ShaderStage::Pixel, "FloatColorScale");
    b.FilterRegisters(2);
    const FILTER_PROGRAM_START start = FilterShader_Start(b);
    b.Emit(Op::Mad, B::ToR(R_RESULT), {B::R(R_SOURCE), B::F(0), B::F(1)});
    FilterShader_Finish(b, start);
    return b.Take();
}

}  // namespace

std::vector<ShaderNamedProgram> FilterShader_ColorArchive(ShaderTarget target) {
    std::vector<ShaderNamedProgram> programs;
    const auto add = [&](ShaderProgram program) { FilterShader_AddNamed(&programs, std::move(program)); };
    for (bool packed : {false, true})
        for (bool uv : {false, true}) add(Yuv(uv, packed, target));
    for (bool greater : {false, true})
        for (bool fill : {false, true})
            for (bool pm : {false, true}) add(BrightClip(greater, fill, pm));
    for (bool pm : {false, true}) {
        add(TwoColor(pm));
        add(GradientMap(false, pm));
        add(GradientMap(true, pm));
        add(Replacement(pm));
        add(BrightnessScale(pm));
        add(Level(pm));
    }
    AddHsb(target, &programs);
    if (target == ShaderTarget::D3D11) add(FloatColorScale());
    return programs;
}

}  // namespace TovixTools
