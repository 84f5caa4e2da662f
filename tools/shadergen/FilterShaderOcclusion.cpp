// The three screen-space occlusion passes (Direct3D 11 only). Pass 0 looks
// around each pixel's view-space position for depth that hides it, pass 1
// smooths the result over the 4 x 4 noise tile without crossing depth
// edges, pass 2 darkens the colour graph towards the occlusion colour.
//
// What the four free values of the filter mean is ours to settle: p0 is the
// sampling radius and p1 the depth bias, both in view units; p2 scales the
// occlusion (1 = as measured); p3 is the largest depth gap in view units at
// which an occluder still counts (0 or less: the radius).
#include "FilterShaderFamilies.h"

#include "FilterShaderCommon.h"
#include "ShaderBuilder.h"

namespace TovixTools {

using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;

namespace {

// Pass 0's buffer, in vec4s: p0-p3; (near, far, tw, th); the projection's
// four columns; the inverse's four columns; the 64 kernel directions.
constexpr int F_VALUES = 0;
constexpr int F_CAMERA = 1;
constexpr int F_PROJECTION = 2;
constexpr int F_INVERSE = 6;
constexpr int F_KERNEL = 10;
constexpr int KERNEL_SIZE = 64;
constexpr int NOISE_SIDE = 4;
constexpr float SMALLEST_LENGTH = 1.0e-8f;

struct OCCLUSION_INPUTS {
    int Source, Extra, Output;
};

OCCLUSION_INPUTS StartOcclusion(B& b, int textures, int registers) {
    b.FilterRegisters(registers);
    b.Input(Sem::Position, 0, 4);
    OCCLUSION_INPUTS in{};
    in.Source = b.Input(Sem::TexCoord, 0, 2);
    in.Extra = b.Input(Sem::TexCoord, 1, 2);
    in.Output = b.Output(Sem::Target, 0, 4);
    b.Textures(textures);
    return in;
}

// dst.x = 1 when src.x >= 0, else 0.
void StepOf(B& b, int dst, ShaderSrc src) {
    b.Emit(Op::Cmp, B::ToR(dst, "x"), {src, b.Lit(1.0f), b.Lit(0.0f)});
}

// View-space depth of a stored depth d: near x far / (far - d (far - near)).
// `span` holds (far - near, near x far) in x and y.
void ViewDepth(B& b, int dst, ShaderSrc depth, int span) {
    b.Emit(Op::Mad, B::ToR(dst, "x"), {B::Neg(depth), B::R(span, "xxxx"), B::F(F_CAMERA, "yyyy")});
    b.Emit(Op::Rcp, B::ToR(dst, "x"), {B::R(dst, "xxxx")});
    b.Emit(Op::Mul, B::ToR(dst, "x"), {B::R(dst, "xxxx"), B::R(span, "yyyy")});
}

// Registers of pass 0.
constexpr int R_DEPTH = 3, R_NDC = 4, R_VIEW = 5, R_INV_W = 6, R_NOISE = 7, R_ROTATE = 8, R_LENGTH = 9;
constexpr int R_OCCLUDED = 10, R_SAMPLE = 11, R_CLIP = 12, R_SCENE = 13, R_TEST = 14, R_RANGE = 15;
constexpr int R_SPAN = 16, R_LIMIT = 17, R_PART = 18;

ShaderProgram Occlusion() {
    B b(ShaderStage::Pixel, "SSAO");
    const OCCLUSION_INPUTS in = StartOcclusion(b, 3, F_KERNEL + KERNEL_SIZE);
    b.Emit(Op::Sample, B::ToR(R_DEPTH), {B::In(in.Extra, "xy")}, 1);
    // The pixel's view-space position from its depth and place.
    b.Emit(Op::Mad, B::ToR(R_NDC, "xy"), {B::In(in.Extra, "xyxy"), b.Lit(2.0f, -2.0f, 0, 0), b.Lit(-1.0f, 1.0f, 0, 0)});
    b.Emit(Op::Mov, B::ToR(R_NDC, "z"), {B::R(R_DEPTH, "xxxx")});
    b.Emit(Op::Mov, B::ToR(R_NDC, "w"), {b.Lit(1.0f)});
    const char* const lanes[4] = {"x", "y", "z", "w"};
    for (int c = 0; c < 4; ++c) b.Emit(Op::Dp4, B::ToR(R_VIEW, lanes[c]), {B::R(R_NDC), B::F(F_INVERSE + c)});
    b.Emit(Op::Rcp, B::ToR(R_INV_W, "x"), {B::R(R_VIEW, "wwww")});
    b.Emit(Op::Mul, B::ToR(R_VIEW, "xyz"), {B::R(R_VIEW), B::R(R_INV_W, "xxxx")});
    // The noise tile turns the kernel about the view axis, a new turn for
    // each pixel of a 4 x 4 block.
    b.Emit(Op::Mul, B::ToR(R_NOISE, "xy"), {B::In(in.Source, "xyxy"), B::F(F_CAMERA, "zwzw")});
    b.Emit(Op::Mul, B::ToR(R_NOISE, "xy"), {B::R(R_NOISE, "xyxy"), b.Lit(1.0f / float(NOISE_SIDE))});
    b.Emit(Op::Sample, B::ToR(R_NOISE), {B::R(R_NOISE, "xyxy")}, 2);
    b.Emit(Op::Mad, B::ToR(R_ROTATE, "xy"), {B::R(R_NOISE, "xyxy"), b.Lit(2.0f), b.Lit(-1.0f)});
    b.Emit(Op::Mov, B::ToR(R_ROTATE, "z"), {b.Lit(0.0f)});
    b.Emit(Op::Dp3, B::ToR(R_LENGTH, "x"), {B::R(R_ROTATE), B::R(R_ROTATE)});
    b.Emit(Op::Max, B::ToR(R_LENGTH, "x"), {B::R(R_LENGTH, "xxxx"), b.Lit(SMALLEST_LENGTH)});
    b.Emit(Op::Rsq, B::ToR(R_LENGTH, "x"), {B::R(R_LENGTH, "xxxx")});
    b.Emit(Op::Mul, B::ToR(R_ROTATE, "xy"), {B::R(R_ROTATE, "xyxy"), B::R(R_LENGTH, "xxxx")});
    // (far - near, near x far) for the view depths; the range limit.
    b.Emit(Op::Add, B::ToR(R_SPAN, "x"), {B::F(F_CAMERA, "yyyy"), B::Neg(B::F(F_CAMERA, "xxxx"))});
    b.Emit(Op::Mul, B::ToR(R_SPAN, "y"), {B::F(F_CAMERA, "xxxx"), B::F(F_CAMERA, "yyyy")});
    b.Emit(Op::Cmp, B::ToR(R_LIMIT, "x"), {B::Neg(B::F(F_VALUES, "wwww")), B::F(F_VALUES, "xxxx"),
                                          B::F(F_VALUES, "wwww")});
    b.Emit(Op::Mov, B::ToR(R_OCCLUDED, "x"), {b.Lit(0.0f)});
    for (int i = 0; i < KERNEL_SIZE; ++i) {
        const int k = F_KERNEL + i;
        // The direction turned about z, facing the camera (-z).
        b.Emit(Op::Mul, B::ToR(R_SAMPLE, "xy"), {B::F(k, "xxxx"), B::R(R_ROTATE, "xyxy")});
        b.Emit(Op::Mul, B::ToR(R_PART, "xy"), {B::F(k, "yyyy"), B::R(R_ROTATE, "yxyx")});
        b.Emit(Op::Mad, B::ToR(R_SAMPLE, "xy"), {B::R(R_PART, "xyxy"), b.Lit(-1.0f, 1.0f, 0, 0), B::R(R_SAMPLE, "xyxy")});
        b.Emit(Op::Mov, B::ToR(R_SAMPLE, "z"), {B::Neg(B::F(k, "zzzz"))});
        b.Emit(Op::Mad, B::ToR(R_SAMPLE, "xyz"), {B::R(R_SAMPLE), B::F(F_VALUES, "xxxx"), B::R(R_VIEW)});
        b.Emit(Op::Mov, B::ToR(R_SAMPLE, "w"), {b.Lit(1.0f)});
        // Where the sample falls on the screen, and the depth drawn there.
        b.Emit(Op::Dp4, B::ToR(R_CLIP, "x"), {B::R(R_SAMPLE), B::F(F_PROJECTION)});
        b.Emit(Op::Dp4, B::ToR(R_CLIP, "y"), {B::R(R_SAMPLE), B::F(F_PROJECTION + 1)});
        b.Emit(Op::Dp4, B::ToR(R_CLIP, "w"), {B::R(R_SAMPLE), B::F(F_PROJECTION + 3)});
        b.Emit(Op::Rcp, B::ToR(R_CLIP, "z"), {B::R(R_CLIP, "wwww")});
        b.Emit(Op::Mul, B::ToR(R_CLIP, "xy"), {B::R(R_CLIP, "xyxy"), B::R(R_CLIP, "zzzz")});
        b.Emit(Op::Mad, B::ToR(R_CLIP, "xy"), {B::R(R_CLIP, "xyxy"), b.Lit(0.5f, -0.5f, 0, 0), b.Lit(0.5f)});
        b.Emit(Op::Sample, B::ToR(R_SCENE), {B::R(R_CLIP, "xyxy")}, 1);
        ViewDepth(b, R_SCENE, B::R(R_SCENE, "xxxx"), R_SPAN);
        // Hidden when the drawn surface lies nearer than the sample by the
        // bias; counted only when that surface is within the range.
        b.Emit(Op::Add, B::ToR(R_TEST, "x"), {B::R(R_SAMPLE, "zzzz"), B::Neg(B::F(F_VALUES, "yyyy"))});
        b.Emit(Op::Add, B::ToR(R_TEST, "x"), {B::R(R_TEST, "xxxx"), B::Neg(B::R(R_SCENE, "xxxx"))});
        StepOf(b, R_TEST, B::R(R_TEST, "xxxx"));
        b.Emit(Op::Add, B::ToR(R_RANGE, "x"), {B::R(R_VIEW, "zzzz"), B::Neg(B::R(R_SCENE, "xxxx"))});
        b.Emit(Op::Max, B::ToR(R_RANGE, "x"), {B::R(R_RANGE, "xxxx"), B::Neg(B::R(R_RANGE, "xxxx"))});
        b.Emit(Op::Add, B::ToR(R_RANGE, "x"), {B::R(R_LIMIT, "xxxx"), B::Neg(B::R(R_RANGE, "xxxx"))});
        StepOf(b, R_RANGE, B::R(R_RANGE, "xxxx"));
        b.Emit(Op::Mad, B::ToR(R_OCCLUDED, "x"), {B::R(R_TEST, "xxxx"), B::R(R_RANGE, "xxxx"), B::R(R_OCCLUDED, "xxxx")});
    }
    // Unoccluded share, scaled by p2; the far plane (nothing drawn) is open.
    b.Emit(Op::Mul, B::ToR(R_OCCLUDED, "x"), {B::R(R_OCCLUDED, "xxxx"), b.Lit(1.0f / float(KERNEL_SIZE))});
    b.Emit(Op::Mad, B::ToR(R_OCCLUDED, "x", true), {B::Neg(B::R(R_OCCLUDED, "xxxx")), B::F(F_VALUES, "zzzz"), b.Lit(1.0f)});
    b.Emit(Op::Add, B::ToR(R_TEST, "x"), {B::R(R_DEPTH, "xxxx"), b.Lit(-1.0f)});
    b.Emit(Op::Cmp, B::ToR(R_OCCLUDED, "x"), {B::R(R_TEST, "xxxx"), b.Lit(1.0f), B::R(R_OCCLUDED, "xxxx")});
    b.Emit(Op::Mov, B::ToR(FILTER_R_RESULT, "xyz"), {B::R(R_OCCLUDED, "xxxx")});
    b.Emit(Op::Mov, B::ToR(FILTER_R_RESULT, "w"), {b.Lit(1.0f)});
    b.Emit(Op::Mov, B::ToOut(in.Output), {B::R(FILTER_R_RESULT)});
    return b.Take();
}

// Pass 1: the mean of the 4 x 4 block (offsets -2..+1) of the occlusion
// image, leaving out pixels whose stored depth differs from this pixel's by
// the threshold or more, the occlusion read only within the rectangle pass
// 0 wrote. Buffer: (threshold, 0, its first texel centre u, v), (tw, th,
// its last texel centre u, v).
constexpr int R_STEP = 3, R_CENTRE = 4, R_AT = 5, R_TAKEN = 6, R_SUM = 7, R_COUNT = 8, R_GAP = 9, R_OTHER = 10;
constexpr int BLUR_FIRST = -2, BLUR_SIDE = 4;

ShaderProgram OcclusionBlur() {
    B b(ShaderStage::Pixel, "SSAO_Blur");
    const OCCLUSION_INPUTS in = StartOcclusion(b, 2, 2);
    b.Emit(Op::Rcp, B::ToR(R_STEP, "x"), {B::F(1, "xxxx")});
    b.Emit(Op::Rcp, B::ToR(R_STEP, "y"), {B::F(1, "yyyy")});
    b.Emit(Op::Sample, B::ToR(R_CENTRE), {B::In(in.Extra, "xy")}, 1);
    b.Emit(Op::Mov, B::ToR(R_SUM), {b.Lit(0.0f)});
    b.Emit(Op::Mov, B::ToR(R_COUNT, "x"), {b.Lit(0.0f)});
    for (int y = BLUR_FIRST; y < BLUR_FIRST + BLUR_SIDE; ++y)
        for (int x = BLUR_FIRST; x < BLUR_FIRST + BLUR_SIDE; ++x) {
            const ShaderSrc offset = b.Lit(float(x), float(y), 0, 0);
            b.Emit(Op::Mad, B::ToR(R_AT, "xy"), {B::R(R_STEP, "xyxy"), offset, B::In(in.Source, "xyxy")});
            b.Emit(Op::Max, B::ToR(R_AT, "xy"), {B::R(R_AT, "xyxy"), B::F(0, "zwzw")});
            b.Emit(Op::Min, B::ToR(R_AT, "xy"), {B::R(R_AT, "xyxy"), B::F(1, "zwzw")});
            b.Emit(Op::Sample, B::ToR(R_TAKEN), {B::R(R_AT, "xyxy")}, 0);
            b.Emit(Op::Mad, B::ToR(R_AT, "xy"), {B::R(R_STEP, "xyxy"), offset, B::In(in.Extra, "xyxy")});
            b.Emit(Op::Sample, B::ToR(R_OTHER), {B::R(R_AT, "xyxy")}, 1);
            b.Emit(Op::Add, B::ToR(R_GAP, "x"), {B::R(R_OTHER, "xxxx"), B::Neg(B::R(R_CENTRE, "xxxx"))});
            b.Emit(Op::Max, B::ToR(R_GAP, "x"), {B::R(R_GAP, "xxxx"), B::Neg(B::R(R_GAP, "xxxx"))});
            // Counted while the gap is below the threshold.
            b.Emit(Op::Add, B::ToR(R_GAP, "x"), {B::R(R_GAP, "xxxx"), B::Neg(B::F(0, "xxxx"))});
            b.Emit(Op::Cmp, B::ToR(R_GAP, "x"), {B::R(R_GAP, "xxxx"), b.Lit(0.0f), b.Lit(1.0f)});
            b.Emit(Op::Mad, B::ToR(R_SUM), {B::R(R_TAKEN), B::R(R_GAP, "xxxx"), B::R(R_SUM)});
            b.Emit(Op::Add, B::ToR(R_COUNT, "x"), {B::R(R_COUNT, "xxxx"), B::R(R_GAP, "xxxx")});
        }
    // The pixel itself always counts: the count is at least 1.
    b.Emit(Op::Max, B::ToR(R_COUNT, "x"), {B::R(R_COUNT, "xxxx"), b.Lit(1.0f)});
    b.Emit(Op::Rcp, B::ToR(R_COUNT, "x"), {B::R(R_COUNT, "xxxx")});
    b.Emit(Op::Mul, B::ToR(FILTER_R_RESULT), {B::R(R_SUM), B::R(R_COUNT, "xxxx")});
    b.Emit(Op::Mov, B::ToR(FILTER_R_RESULT, "w"), {b.Lit(1.0f)});
    b.Emit(Op::Mov, B::ToOut(in.Output), {B::R(FILTER_R_RESULT)});
    return b.Take();
}

// Pass 2: colour moved towards the occlusion colour by 1 - open^power
// (open: the blurred unoccluded share); alpha kept. Buffer: (r, g, b, 0)
// in 0-1, (power, ...).
constexpr float SMALLEST_OPEN = 1.0e-6f;

ShaderProgram OcclusionMix() {
    B b(ShaderStage::Pixel, "SSAO_MIX");
    const OCCLUSION_INPUTS in = StartOcclusion(b, 2, 2);
    constexpr int R_OPEN = 3, R_COLOUR = 4, R_TOWARDS = 5;
    b.Emit(Op::Sample, B::ToR(R_OPEN), {B::In(in.Source, "xy")}, 0);
    b.Emit(Op::Sample, B::ToR(R_COLOUR), {B::In(in.Extra, "xy")}, 1);
    b.Emit(Op::Max, B::ToR(R_OPEN, "x"), {B::R(R_OPEN, "xxxx"), b.Lit(SMALLEST_OPEN)});
    b.Emit(Op::Log, B::ToR(R_OPEN, "x"), {B::R(R_OPEN, "xxxx")});
    b.Emit(Op::Mul, B::ToR(R_OPEN, "x"), {B::R(R_OPEN, "xxxx"), B::F(1, "xxxx")});
    b.Emit(Op::Exp, B::ToR(R_OPEN, "x"), {B::R(R_OPEN, "xxxx")});
    b.Emit(Op::Add, B::ToR(R_OPEN, "x", true), {B::Neg(B::R(R_OPEN, "xxxx")), b.Lit(1.0f)});
    b.Emit(Op::Add, B::ToR(R_TOWARDS, "xyz"), {B::F(0), B::Neg(B::R(R_COLOUR))});
    b.Emit(Op::Mov, B::ToR(FILTER_R_RESULT), {B::R(R_COLOUR)});
    b.Emit(Op::Mad, B::ToR(FILTER_R_RESULT, "xyz", true), {B::R(R_TOWARDS), B::R(R_OPEN, "xxxx"), B::R(R_COLOUR)});
    b.Emit(Op::Mov, B::ToOut(in.Output), {B::R(FILTER_R_RESULT)});
    return b.Take();
}

}  // namespace

std::vector<ShaderNamedProgram> FilterShader_OcclusionArchive() {
    return {{"SSAO.pso", Occlusion()}, {"SSAO_Blur.pso", OcclusionBlur()}, {"SSAO_MIX.pso", OcclusionMix()}};
}

}  // namespace TovixTools
