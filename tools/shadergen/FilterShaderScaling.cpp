// The scaling filters' programs (bicubic on both devices, Lanczos-3 on
// Direct3D 11; Direct3D 9's Lanczos-3 runs along one axis at a time, in its
// own file) and the three occlusion passes (Direct3D 11 only). The
// scaling passes draw with tap vertices: eight texture-coordinate sets that
// place the taps of the footprint around the output pixel, sampled at the
// nearest texel; the programs reach the remaining columns by a fixed step.
#include "FilterShaderFamilies.h"

#include <cmath>
#include <string>

#include "FilterShaderCommon.h"
#include "ShaderBuilder.h"

namespace TovixTools {

using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;

namespace {

constexpr int TAP_SETS = 8;
constexpr int R_FRACTION = 5;
constexpr int R_WEIGHT_X = 6;
constexpr int R_WEIGHT_Y = 7;
constexpr int R_COORD = 8;
constexpr int R_TAP = 9;
constexpr int R_ROW = 10;
constexpr int R_RESULT = FILTER_R_RESULT;

const char* const LANE_READS[4] = {"xxxx", "yyyy", "zzzz", "wwww"};

struct TAP_INPUTS {
    int Sets[TAP_SETS];
    int Output;
};

// Position, then the eight coordinate sets (whole registers on Direct3D 9,
// whose pixel shaders read no "xyxy"), the colour output and texture 0.
TAP_INPUTS StartTaps(B& b, bool whole) {
    TAP_INPUTS in{};
    b.Input(Sem::Position, 0, 4);
    for (int i = 0; i < TAP_SETS; ++i) in.Sets[i] = b.Input(Sem::TexCoord, i, whole ? 4 : 2);
    in.Output = b.Output(Sem::Target, 0, 4);
    b.Textures(1);
    return in;
}

ShaderSrc SetRead(const TAP_INPUTS& in, int set, bool whole) { return B::In(in.Sets[set], whole ? "xyzw" : "xyxy"); }

void WriteSaturated(B& b, const TAP_INPUTS& in) {
    b.Emit(Op::Mov, B::ToR(R_RESULT, "xyzw", true), {B::R(R_RESULT)});
    b.Emit(Op::Mov, B::ToOut(in.Output), {B::R(R_RESULT)});
}

// row (+)= texel x weight lane: the first column starts the row.
void AddTap(B& b, int column, ShaderSrc coordinate, int weights) {
    b.Emit(Op::Sample, B::ToR(R_TAP), {coordinate}, 0);
    if (column == 0) b.Emit(Op::Mul, B::ToR(R_ROW), {B::R(R_TAP), B::R(weights, LANE_READS[column % 4])});
    else b.Emit(Op::Mad, B::ToR(R_ROW), {B::R(R_TAP), B::R(weights, LANE_READS[column % 4]), B::R(R_ROW)});
}

void AddRow(B& b, int row, ShaderSrc weight) {
    if (row == 0) b.Emit(Op::Mul, B::ToR(R_RESULT), {B::R(R_ROW), weight});
    else b.Emit(Op::Mad, B::ToR(R_RESULT), {B::R(R_ROW), weight, B::R(R_RESULT)});
}

// Bicubic (Catmull-Rom) over the 4 x 4 texels around the output pixel.
// Sets 0-3 are the first column at rows -1..+2, sets 4-7 the second; the
// third and fourth columns are two texels on. Constants: Direct3D 9 c0 (tw,
// th), c1 (2 / tw, 0, 0, 0); Direct3D 11 (tw, th, 2 / tw, 0).
ShaderProgram Bicubic(ShaderTarget target) {
    const bool whole = target == ShaderTarget::D3D9;
    B b(ShaderStage::Pixel, "Bicubic");
    b.FilterRegisters(whole ? 2 : 1);
    const TAP_INPUTS in = StartTaps(b, whole);
    const ShaderSrc step = whole ? B::F(1) : B::F(0, "zwzw");
    const char* const coordinates = whole ? "xyzw" : "xy";
    // The fraction of the sample point past the second tap, in x and y.
    b.Emit(Op::Mul, B::ToR(R_FRACTION, "x"), {B::In(in.Sets[4], "xxxx"), B::F(0, "xxxx")});
    b.Emit(Op::Mul, B::ToR(R_FRACTION, "y"), {B::In(in.Sets[1], "yyyy"), B::F(0, "yyyy")});
    b.Emit(Op::Frc, B::ToR(R_FRACTION, "xy"), {B::R(R_FRACTION)});
    // The four weights of a fraction f: ((A f + B) f + C) f + D per lane.
    const int weights[2] = {R_WEIGHT_X, R_WEIGHT_Y};
    for (int axis = 0; axis < 2; ++axis) {
        const ShaderSrc f = B::R(R_FRACTION, LANE_READS[axis]);
        b.Emit(Op::Mad, B::ToR(weights[axis]), {b.Lit(-0.5f, 1.5f, -1.5f, 0.5f), f, b.Lit(1.0f, -2.5f, 2.0f, -0.5f)});
        b.Emit(Op::Mad, B::ToR(weights[axis]), {B::R(weights[axis]), f, b.Lit(-0.5f, 0.0f, 0.5f, 0.0f)});
        b.Emit(Op::Mad, B::ToR(weights[axis]), {B::R(weights[axis]), f, b.Lit(0.0f, 1.0f, 0.0f, 0.0f)});
    }
    const char* const tap = whole ? "xyzw" : "xyxy";
    for (int row = 0; row < 4; ++row) {
        AddTap(b, 0, SetRead(in, row, whole), R_WEIGHT_X);
        AddTap(b, 1, SetRead(in, 4 + row, whole), R_WEIGHT_X);
        for (int column = 2; column < 4; ++column) {
            b.Emit(Op::Add, B::ToR(R_COORD, coordinates), {SetRead(in, (column - 2) * 4 + row, whole), step});
            AddTap(b, column, B::R(R_COORD, tap), R_WEIGHT_X);
        }
        AddRow(b, row, B::R(R_WEIGHT_Y, LANE_READS[row]));
    }
    WriteSaturated(b, in);
    return b.Take();
}

// Lanczos-3 over the 6 x 6 texels around the output pixel. Sets 0-5 are the
// column at offset 0 for rows -2..+3; columns -2..+3 are whole steps of
// 1 / tw from it. Constants (Direct3D 11): (tw, th, 1 / tw, 0).
//
// The weight of the tap at distance d = f - m (m = -2..3, f the fraction)
// is sinc(d) sinc(d / 3). sin(pi d) = (-1)^m sin(pi f) is common to the
// six taps and cancels in the normalisation, and sin(pi d / 3) = sin a cos(m
// pi / 3) - cos a sin(m pi / 3) with a = pi f / 3; so each weight is
// (-1)^m (sin a cos(m pi / 3) - cos a sin(m pi / 3)) / d^2, from one sine and
// cosine of a small angle, which short series give closely.
constexpr int R_ANGLE = 11;
constexpr int R_SERIES = 12;
constexpr int R_DISTANCE = 13;
constexpr int R_SUM = 14;
constexpr int LANCZOS_TAPS = 6;
constexpr float PI = 3.14159265358979f;
// Keeps every distance away from 0 (and the fraction's sine from 0).
constexpr float LANCZOS_EDGE = 1.0e-4f;

float SignOf(int m) { return (m % 2 == 0) ? 1.0f : -1.0f; }

// Weights of the taps m = first..first+3 into `reg` for the fraction lane
// `f` and the sine/cosine lanes of R_SERIES.
void LanczosWeights(B& b, int reg, int first, const char* f, const char* sine, const char* cosine) {
    float p[4], q[4], m[4];
    for (int i = 0; i < 4; ++i) {
        const int tap = first + i;
        const bool used = tap <= 3;
        p[i] = used ? SignOf(tap) * std::cos(float(tap) * PI / 3.0f) : 0.0f;
        q[i] = used ? -SignOf(tap) * std::sin(float(tap) * PI / 3.0f) : 0.0f;
        m[i] = float(tap);
    }
    b.Emit(Op::Mul, B::ToR(reg), {B::R(R_SERIES, sine), b.Lit(p[0], p[1], p[2], p[3])});
    b.Emit(Op::Mad, B::ToR(reg), {B::R(R_SERIES, cosine), b.Lit(q[0], q[1], q[2], q[3]), B::R(reg)});
    b.Emit(Op::Add, B::ToR(R_DISTANCE), {B::R(R_FRACTION, f), B::Neg(b.Lit(m[0], m[1], m[2], m[3]))});
    b.Emit(Op::Mul, B::ToR(R_DISTANCE), {B::R(R_DISTANCE), B::R(R_DISTANCE)});
    b.Emit(Op::Rcp, B::ToR(R_DISTANCE), {B::R(R_DISTANCE)});
    b.Emit(Op::Mul, B::ToR(reg), {B::R(reg), B::R(R_DISTANCE)});
}

// Both weight registers of an axis, scaled so that the six sum to 1.
void NormaliseWeights(B& b, int low, int high) {
    b.Emit(Op::Dp4, B::ToR(R_SUM, "x"), {B::R(low), b.Lit(1.0f)});
    b.Emit(Op::Dp4, B::ToR(R_SUM, "y"), {B::R(high), b.Lit(1.0f, 1.0f, 0.0f, 0.0f)});
    b.Emit(Op::Add, B::ToR(R_SUM, "x"), {B::R(R_SUM, "xxxx"), B::R(R_SUM, "yyyy")});
    b.Emit(Op::Rcp, B::ToR(R_SUM, "x"), {B::R(R_SUM, "xxxx")});
    b.Emit(Op::Mul, B::ToR(low), {B::R(low), B::R(R_SUM, "xxxx")});
    b.Emit(Op::Mul, B::ToR(high), {B::R(high), B::R(R_SUM, "xxxx")});
}

ShaderProgram Lanczos3() {
    B b(ShaderStage::Pixel, "Lanczos3");
    b.FilterRegisters(1);
    const TAP_INPUTS in = StartTaps(b, false);
    b.Emit(Op::Mul, B::ToR(R_FRACTION, "xy"), {B::In(in.Sets[2], "xyxy"), B::F(0, "xyxy")});
    b.Emit(Op::Frc, B::ToR(R_FRACTION, "xy"), {B::R(R_FRACTION, "xyxy")});
    b.Emit(Op::Max, B::ToR(R_FRACTION, "xy"), {B::R(R_FRACTION, "xyxy"), b.Lit(LANCZOS_EDGE)});
    b.Emit(Op::Min, B::ToR(R_FRACTION, "xy"), {B::R(R_FRACTION, "xyxy"), b.Lit(1.0f - LANCZOS_EDGE)});
    // a = pi f / 3 and a^2 in lanes (x, x, y, y); the series give (sin ax,
    // cos ax, sin ay, cos ay).
    b.Emit(Op::Mul, B::ToR(R_ANGLE), {B::R(R_FRACTION, "xxyy"), b.Lit(PI / 3.0f)});
    b.Emit(Op::Mul, B::ToR(R_SUM), {B::R(R_ANGLE), B::R(R_ANGLE)});
    const float sine[5] = {0.0f, -1.0f / 5040.0f, 1.0f / 120.0f, -1.0f / 6.0f, 1.0f};
    const float cosine[5] = {1.0f / 40320.0f, -1.0f / 720.0f, 1.0f / 24.0f, -0.5f, 1.0f};
    b.Emit(Op::Mov, B::ToR(R_SERIES), {b.Lit(sine[0], cosine[0], sine[0], cosine[0])});
    for (int k = 1; k < 5; ++k)
        b.Emit(Op::Mad, B::ToR(R_SERIES), {B::R(R_SERIES), B::R(R_SUM), b.Lit(sine[k], cosine[k], sine[k], cosine[k])});
    // The sine's series is in a^2: one more factor a.
    b.Emit(Op::Mul, B::ToR(R_SERIES, "xz"), {B::R(R_SERIES), B::R(R_ANGLE)});
    constexpr int R_WEIGHT_X_HIGH = 15, R_WEIGHT_Y_HIGH = 16;
    LanczosWeights(b, R_WEIGHT_X, -2, "xxxx", "xxxx", "yyyy");
    LanczosWeights(b, R_WEIGHT_X_HIGH, 2, "xxxx", "xxxx", "yyyy");
    LanczosWeights(b, R_WEIGHT_Y, -2, "yyyy", "zzzz", "wwww");
    LanczosWeights(b, R_WEIGHT_Y_HIGH, 2, "yyyy", "zzzz", "wwww");
    NormaliseWeights(b, R_WEIGHT_X, R_WEIGHT_X_HIGH);
    NormaliseWeights(b, R_WEIGHT_Y, R_WEIGHT_Y_HIGH);
    for (int row = 0; row < LANCZOS_TAPS; ++row) {
        for (int column = 0; column < LANCZOS_TAPS; ++column) {
            const int weights = column < 4 ? R_WEIGHT_X : R_WEIGHT_X_HIGH;
            const int offset = column - 2;
            if (offset == 0) {
                AddTap(b, column, SetRead(in, row, false), weights);
                continue;
            }
            b.Emit(Op::Mad, B::ToR(R_COORD, "xy"),
                   {B::F(0, "zwzw"), b.Lit(float(offset)), SetRead(in, row, false)});
            AddTap(b, column, B::R(R_COORD, "xyxy"), weights);
        }
        AddRow(b, row, B::R(row < 4 ? R_WEIGHT_Y : R_WEIGHT_Y_HIGH, LANE_READS[row % 4]));
    }
    WriteSaturated(b, in);
    return b.Take();
}

}  // namespace

std::vector<ShaderNamedProgram> FilterShader_ScalingArchive(ShaderTarget target) {
    std::vector<ShaderNamedProgram> programs;
    programs.push_back({"Bicubic.pso", Bicubic(target)});
    if (target == ShaderTarget::D3D9) programs.push_back({"Lanczos3.pso", FilterShader_Lanczos3Axis()});
    if (target == ShaderTarget::D3D11) {
        programs.push_back({"Lanczos3.pso", Lanczos3()});
        for (ShaderNamedProgram& named : FilterShader_OcclusionArchive()) programs.push_back(std::move(named));
    }
    return programs;
}

}  // namespace TovixTools
