// Lanczos-3 along one axis, for Direct3D 9. Thirty-six taps in one pass do
// not fit ps_2_0 (32 texture reads, 64 arithmetic slots), but the kernel is
// a product of one kernel per axis, so the device runs it as two passes of
// six taps: across the rows into a work texture, then down the columns.
//
// Inputs: TEXCOORD0 (u, v) of the output pixel; TEXCOORD1.x its position
// along the axis in texels, less half a texel (so that its whole part is
// the texel left of or above the sample point and its fraction the
// distance past it). Registers: c0 one texel along the axis (1 / size in
// that lane, 0 in the other); c1 in x and y the largest coordinate a tap
// may read (the centre of the last row or column the pass may use), in z
// and w the range the colour is clamped to.
#include "FilterShaderFamilies.h"

#include <cmath>

#include "FilterShaderCommon.h"
#include "ShaderBuilder.h"

namespace TovixTools {

using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;

namespace {

constexpr int F_STEP = 0;
constexpr int F_LIMIT = 1;
constexpr int FILTER_REGISTERS = 2;

constexpr int R_TAP = 0;
constexpr int R_RESULT = FILTER_R_RESULT;
constexpr int R_SCALAR = 2;  // x fraction, y sine, z cosine
constexpr int R_ANGLE = 3;   // x angle, y its square, z 1 / the weights' sum
constexpr int R_WEIGHT_LOW = 4;   // taps -2, -1, 0, 1
constexpr int R_WEIGHT_HIGH = 5;  // taps 2, 3 in x, y
constexpr int R_DISTANCE_LOW = 6;
constexpr int R_BASE = 7;
constexpr int R_COORD = 8;
constexpr int R_DISTANCE_HIGH = 9;

constexpr int FIRST_TAP = -2;
constexpr int TAPS = 6;
constexpr float PI = 3.14159265358979f;
// Keeps every distance away from 0 (and the fraction's sine from 0).
constexpr float EDGE = 1.0e-4f;
// Taps 2 and 3 lie four texels past taps -2 and -1: their distances are
// those less this.
constexpr float HIGH_TAP_SHIFT = 4.0f;

const char* const LANES[4] = {"xxxx", "yyyy", "zzzz", "wwww"};
const char* const MASKS[4] = {"x", "y", "z", "w"};

// The weight of tap m at distance d = f - m is sinc(d) sinc(d / 3). With a
// = pi f / 3, sin(pi d) = (-1)^m sin(pi f) is common to all six and cancels
// in the normalisation, and sin(pi d / 3) = sin a cos(m pi / 3) - cos a
// sin(m pi / 3): each weight is n_m / d^2 with n_m = (-1)^m (sin a cos(m pi
// / 3) - cos a sin(m pi / 3)), and n_m = n_(m+3).
float Numerator(int m, bool cosine) {
    const float sign = (m % 2 == 0) ? 1.0f : -1.0f;
    return cosine ? -sign * std::sin(float(m) * PI / 3.0f) : sign * std::cos(float(m) * PI / 3.0f);
}

// sin a and cos a of a = pi f / 3 (at most pi / 3) from short series in a^2.
void SineAndCosine(B& b) {
    b.Emit(Op::Mul, B::ToR(R_ANGLE, "x"), {B::R(R_SCALAR, "xxxx"), b.Lit(PI / 3.0f)});
    b.Emit(Op::Mul, B::ToR(R_ANGLE, "y"), {B::R(R_ANGLE, "xxxx"), B::R(R_ANGLE, "xxxx")});
    const ShaderSrc square = B::R(R_ANGLE, "yyyy");
    b.Emit(Op::Mad, B::ToR(R_SCALAR, "y"), {square, b.Lit(-1.0f / 5040.0f), b.Lit(1.0f / 120.0f)});
    b.Emit(Op::Mad, B::ToR(R_SCALAR, "y"), {B::R(R_SCALAR, "yyyy"), square, b.Lit(-1.0f / 6.0f)});
    b.Emit(Op::Mad, B::ToR(R_SCALAR, "y"), {B::R(R_SCALAR, "yyyy"), square, b.Lit(1.0f)});
    b.Emit(Op::Mul, B::ToR(R_SCALAR, "y"), {B::R(R_SCALAR, "yyyy"), B::R(R_ANGLE, "xxxx")});
    b.Emit(Op::Mad, B::ToR(R_SCALAR, "z"), {square, b.Lit(1.0f / 40320.0f), b.Lit(-1.0f / 720.0f)});
    const float cosine[3] = {1.0f / 24.0f, -0.5f, 1.0f};
    for (float term : cosine) b.Emit(Op::Mad, B::ToR(R_SCALAR, "z"), {B::R(R_SCALAR, "zzzz"), square, b.Lit(term)});
}

// 1 / d^2 into each lane of the mask, one lane at a time (ps_2_0's rcp
// reads one lane).
void InverseSquares(B& b, int reg, int lanes) {
    b.Emit(Op::Mul, B::ToR(reg), {B::R(reg), B::R(reg)});
    for (int lane = 0; lane < lanes; ++lane)
        b.Emit(Op::Rcp, B::ToR(reg, MASKS[lane]), {B::R(reg, LANES[lane])});
}

// The six weights (not yet normalised) and 1 / their sum in R_ANGLE.z.
void Weights(B& b) {
    float p[4], q[4], shift[4];
    for (int i = 0; i < 4; ++i) {
        p[i] = Numerator(FIRST_TAP + i, false);
        q[i] = Numerator(FIRST_TAP + i, true);
        shift[i] = -float(FIRST_TAP + i);
    }
    b.Emit(Op::Mul, B::ToR(R_WEIGHT_LOW), {B::R(R_SCALAR, "yyyy"), b.Lit(p[0], p[1], p[2], p[3])});
    b.Emit(Op::Mad, B::ToR(R_WEIGHT_LOW), {B::R(R_SCALAR, "zzzz"), b.Lit(q[0], q[1], q[2], q[3]), B::R(R_WEIGHT_LOW)});
    b.Emit(Op::Mov, B::ToR(R_WEIGHT_HIGH, "x"), {B::R(R_WEIGHT_LOW, "yyyy")});
    b.Emit(Op::Mov, B::ToR(R_WEIGHT_HIGH, "y"), {B::R(R_WEIGHT_LOW, "zzzz")});
    b.Emit(Op::Add, B::ToR(R_DISTANCE_LOW), {B::R(R_SCALAR, "xxxx"), b.Lit(shift[0], shift[1], shift[2], shift[3])});
    b.Emit(Op::Add, B::ToR(R_DISTANCE_HIGH, "xy"), {B::R(R_DISTANCE_LOW), B::Neg(b.Lit(HIGH_TAP_SHIFT))});
    InverseSquares(b, R_DISTANCE_LOW, 4);
    InverseSquares(b, R_DISTANCE_HIGH, 2);
    b.Emit(Op::Mul, B::ToR(R_WEIGHT_LOW), {B::R(R_WEIGHT_LOW), B::R(R_DISTANCE_LOW)});
    b.Emit(Op::Mul, B::ToR(R_WEIGHT_HIGH, "xy"), {B::R(R_WEIGHT_HIGH), B::R(R_DISTANCE_HIGH)});
    b.Emit(Op::Dp4, B::ToR(R_ANGLE, "z"), {B::R(R_WEIGHT_LOW), b.Lit(1.0f)});
    b.Emit(Op::Add, B::ToR(R_ANGLE, "z"), {B::R(R_ANGLE, "zzzz"), B::R(R_WEIGHT_HIGH, "xxxx")});
    b.Emit(Op::Add, B::ToR(R_ANGLE, "z"), {B::R(R_ANGLE, "zzzz"), B::R(R_WEIGHT_HIGH, "yyyy")});
    b.Emit(Op::Rcp, B::ToR(R_ANGLE, "z"), {B::R(R_ANGLE, "zzzz")});
}

}  // namespace

ShaderProgram FilterShader_Lanczos3Axis() {
    B b(ShaderStage::Pixel, "Lanczos3");
    b.FilterRegisters(FILTER_REGISTERS);
    b.Input(Sem::Position, 0, 4);
    const int uv = b.Input(Sem::TexCoord, 0, 4);
    const int along = b.Input(Sem::TexCoord, 1, 4);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(1);
    b.Emit(Op::Frc, B::ToR(R_SCALAR, "x"), {B::In(along, "xxxx")});
    b.Emit(Op::Max, B::ToR(R_SCALAR, "x"), {B::R(R_SCALAR, "xxxx"), b.Lit(EDGE)});
    b.Emit(Op::Min, B::ToR(R_SCALAR, "x"), {B::R(R_SCALAR, "xxxx"), b.Lit(1.0f - EDGE)});
    SineAndCosine(b);
    Weights(b);
    // Each tap at its texel's centre: (whole part + m + 0.5) texels, that is
    // the output's coordinate moved by m - f texels; never past the limit.
    b.Emit(Op::Mad, B::ToR(R_BASE), {B::Neg(B::R(R_SCALAR, "xxxx")), B::F(F_STEP), B::In(uv)});
    b.Emit(Op::Mad, B::ToR(R_COORD), {B::F(F_STEP), b.Lit(float(FIRST_TAP)), B::R(R_BASE)});
    for (int i = 0; i < TAPS; ++i) {
        if (i > 0) b.Emit(Op::Add, B::ToR(R_COORD), {B::R(R_COORD), B::F(F_STEP)});
        b.Emit(Op::Min, B::ToR(R_BASE, "xy"), {B::R(R_COORD), B::F(F_LIMIT)});
        b.Emit(Op::Sample, B::ToR(R_TAP), {B::R(R_BASE)}, 0);
        const ShaderSrc weight = B::R(i < 4 ? R_WEIGHT_LOW : R_WEIGHT_HIGH, LANES[i % 4]);
        if (i == 0) b.Emit(Op::Mul, B::ToR(R_RESULT), {B::R(R_TAP), weight});
        else b.Emit(Op::Mad, B::ToR(R_RESULT), {B::R(R_TAP), weight, B::R(R_RESULT)});
    }
    // The first pass keeps the lobes' overshoot for the second; the second
    // clamps as one pass would.
    b.Emit(Op::Mul, B::ToR(R_RESULT), {B::R(R_RESULT), B::R(R_ANGLE, "zzzz")});
    b.Emit(Op::Max, B::ToR(R_RESULT), {B::R(R_RESULT), B::F(F_LIMIT, "zzzz")});
    b.Emit(Op::Min, B::ToR(R_RESULT), {B::R(R_RESULT), B::F(F_LIMIT, "wwww")});
    b.Emit(Op::Mov, B::ToOut(out), {B::R(R_RESULT)});
    return b.Take();
}

}  // namespace TovixTools
