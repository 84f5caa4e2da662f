/*
 * Describes the base shaders for both devices as ShaderBuilder programs: vertex shaders,
 * untextured and textured pixel shaders, masks and plain copies. A 2D pixel shader first puts its
 * colour in R_COLOUR, then adds the add colour, applies the blend group, tests alpha on Direct3D
 * 11 and writes the output. The helpers pass values through fixed temporaries, so their order
 * matters and scratch registers do not survive from one to the next. The two archive functions at
 * the end list every combination, by position for Direct3D 11 and by file name for Direct3D 9.
 */
#include "ShaderFamilies.h"

#include <stdexcept>

#include "ShaderBuilder.h"
#include "TvShaderArchive.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;
using K = ShaderConstant;

namespace {

// Pixel-shader temporaries.
constexpr int R_GRAPH = 0;    // the graph's texel
constexpr int R_BLEND = 1;    // the blend graph's texel
// Carries the pixel from step to step. Callers of the two exported halves of the common end must
// have their colour and alpha here first.
constexpr int R_COLOUR = SHADER_PIXEL_COLOUR_TEMP;
// Overwritten by group 1, the border alpha and the alpha test, so nothing may be kept here across
// those steps.
constexpr int R_SCRATCH = 3;
constexpr int R_ADD = 4;      // the add colour
constexpr int R_KILL = 5;     // scratch of the discard

// A mask byte counts as set above half a step of 8 bits.
constexpr float MASK_THRESHOLD = 0.5f / 255.0f;
constexpr float UNORM8_STEPS = 255.0f;
// Groups 3 and 6 brighten four times.
constexpr float BRIGHT_FACTOR = 4.0f;

// Numbered("untextured", {3, 1}) gives "untextured_3_1".
std::string Numbered(const char* prefix, std::initializer_list<int> digits) {
    std::string name = prefix;
    for (int d : digits) name += "_" + std::to_string(d);
    return name;
}

// The blend-mode group's change of the colour in R_COLOUR (alpha unchanged).
void EmitGroup(B& b, int group) {
    const ShaderSrc colour = B::R(R_COLOUR), alpha = B::R(R_COLOUR, "wwww");
    switch (group) {
    case 0: break;
    case 1:  // multiply: where the source is transparent it leaves the target as it is
        // colour x alpha + (1 - alpha): colour 0.2 at alpha 0.25 gives 0.05 + 0.75 = 0.8, and
        // alpha 0 gives 1, which changes nothing in a multiply.
        b.Emit(Op::Add, B::ToR(R_SCRATCH), {B::Neg(alpha), b.Lit(1.0f)});
        b.Emit(Op::Mad, B::ToR(R_COLOUR, "xyz"), {colour, alpha, B::R(R_SCRATCH)});
        break;
    // ShaderFamily_Textured does not come here with groups 2 and 5. It inverts the graph itself
    // and passes 0 or 4 instead.
    case 2: b.Emit(Op::Add, B::ToR(R_COLOUR, "xyz"), {B::Neg(colour), b.Lit(1.0f)}); break;
    case 3: b.Emit(Op::Mul, B::ToR(R_COLOUR, "xyz", true), {colour, b.Lit(BRIGHT_FACTOR)}); break;
    case 4: b.Emit(Op::Mul, B::ToR(R_COLOUR, "xyz"), {colour, alpha}); break;
    case 5:
        b.Emit(Op::Add, B::ToR(R_COLOUR, "xyz"), {B::Neg(colour), b.Lit(1.0f)});
        b.Emit(Op::Mul, B::ToR(R_COLOUR, "xyz"), {colour, alpha});
        break;
    case 6:
        // The clamp has to come before the multiply by alpha. Colour 0.5 at alpha 0.5 becomes 2,
        // is cut to 1 and ends as 0.5; clamping last would give 1.
        b.Emit(Op::Mul, B::ToR(R_COLOUR, "xyz", true), {colour, b.Lit(BRIGHT_FACTOR)});
        b.Emit(Op::Mul, B::ToR(R_COLOUR, "xyz"), {colour, alpha});
        break;
    default: throw std::invalid_argument("no such blend group");
    }
}

// The add colour, lane by lane (shader model 2 reads it from other lanes of
// its register, and replicating reads are the ones it allows).
void EmitAddColour(B& b) {
    b.Emit(Op::Mov, B::ToR(R_ADD, "x"), {B::C(K::AddColor, "xxxx")});
    b.Emit(Op::Mov, B::ToR(R_ADD, "y"), {B::C(K::AddColor, "yyyy")});
    b.Emit(Op::Mov, B::ToR(R_ADD, "z"), {B::C(K::AddColor, "zzzz")});
    // Saturating here hands the group a colour within 0 to 1, so an inversion that follows cannot
    // go negative.
    b.Emit(Op::Add, B::ToR(R_COLOUR, "xyz", true), {B::R(R_COLOUR), B::R(R_ADD)});
}

// Alpha and reference compared as 8-bit steps, as the software renderer
// compares them: float noise at a step's edge cannot flip the result.
void EmitAlphaSteps(B& b) {
    // Alpha 0.502 becomes 128.01 and a reference of 128/255 becomes about 128. After rounding both
    // are 128 and compare as equal.
    b.Emit(Op::Mul, B::ToR(R_SCRATCH, "x"), {B::R(R_COLOUR, "wwww"), b.Lit(UNORM8_STEPS)});
    b.Emit(Op::Mul, B::ToR(R_SCRATCH, "y"), {B::C(K::AlphaTest, "yyyy"), b.Lit(UNORM8_STEPS)});
    b.Emit(Op::RoundNe, B::ToR(R_SCRATCH, "xy"), {B::R(R_SCRATCH)});
}

// Variant 0: the fixed "greater" test the defaults use (an unset test sends
// the reference -1, which every alpha passes). Variant 1: the comparison
// function of the pixel buffer. Its value f (1..8) less one is a mask of the
// outcomes that pass: 1 less, 2 equal, 4 greater.
void EmitAlphaTest(B& b, int alphaTest) {
    EmitAlphaSteps(b);
    if (alphaTest == 0) {
        // Computes the failing case, reference >= alpha, and discards on it, so an alpha equal to
        // the reference is dropped. A reference of -1 turns into -255, which lies below every
        // alpha step.
        b.Emit(Op::Ge, B::ToR(R_SCRATCH, "z"), {B::R(R_SCRATCH, "yyyy"), B::R(R_SCRATCH, "xxxx")});
        b.Emit(Op::DiscardNz, B::ToR(R_SCRATCH), {B::R(R_SCRATCH, "zzzz")});
        return;
    }
    b.Emit(Op::Lt, B::ToR(R_SCRATCH, "z"), {B::R(R_SCRATCH, "xxxx"), B::R(R_SCRATCH, "yyyy")});
    b.Emit(Op::Eq, B::ToR(R_SCRATCH, "w"), {B::R(R_SCRATCH, "xxxx"), B::R(R_SCRATCH, "yyyy")});
    // Picks 1 for less or 4 for not less, then the next line replaces it with 2 where the values
    // are equal. Equality has to come second, because an equal pair has already been given 4.
    b.Emit(Op::Movc, B::ToR(R_SCRATCH, "z"), {B::R(R_SCRATCH, "zzzz"), b.LitInt(1), b.LitInt(4)});
    b.Emit(Op::Movc, B::ToR(R_SCRATCH, "z"), {B::R(R_SCRATCH, "wwww"), b.LitInt(2), B::R(R_SCRATCH, "zzzz")});
    // Integer arithmetic, so the constant must hold the function as an integer and not as a float.
    // With f = 7 the mask is 6: equal gives 2 & 6 = 2 and passes, less gives 1 & 6 = 0 and is
    // discarded. f = 1 leaves no bit and rejects every pixel; f = 8 leaves 7 and accepts them all.
    b.Emit(Op::IAdd, B::ToR(R_SCRATCH, "w"), {B::C(K::AlphaFunction, "xxxx"), b.LitInt(-1)});
    b.Emit(Op::And, B::ToR(R_SCRATCH, "z"), {B::R(R_SCRATCH, "zzzz"), B::R(R_SCRATCH, "wwww")});
    b.Emit(Op::DiscardZ, B::ToR(R_SCRATCH), {B::R(R_SCRATCH, "zzzz")});
}

// Add colour, group, alpha test and the write: the common end of every 2D
// pixel shader.
void EmitPixelEnd(B& b, int group, int alphaTest, ShaderTarget target, int output) {
    EmitAddColour(b);
    ShaderFamily_EmitGroupTestAndWrite(b, group, alphaTest, target, output);
}

}  // namespace

// The common end in two halves, for pixel shaders that work between them
// (the 3D fog comes after the add colour and before the group).
void ShaderFamily_EmitAddColour(ShaderBuilder& b) { EmitAddColour(b); }

// Expects the finished colour in R_COLOUR, add colour included. The groups change only xyz, so the
// test sees the alpha the caller left there.
void ShaderFamily_EmitGroupTestAndWrite(ShaderBuilder& b, int group, int alphaTest, ShaderTarget target, int output) {
    EmitGroup(b, group);
    // Direct3D 9 has an alpha test of its own outside the pixel shader, so alphaTest has no effect
    // on that target.
    if (target == ShaderTarget::D3D11) EmitAlphaTest(b, alphaTest);
    b.Emit(Op::Mov, B::ToOut(output), {B::R(R_COLOUR)});
}

namespace {

void CheckBit(int value, const char* what) {
    if (value != 0 && value != 1) throw std::invalid_argument(std::string(what) + " is 0 or 1");
}

// The alpha the blend graph contributes, multiplied into R_COLOUR.w.
void EmitBlendAlpha(B& b, int table) {
    const ShaderSrc alpha = B::R(R_COLOUR, "wwww");
    // The border table makes a ramp from the blend graph's alpha: w shifts it and z sets how steep
    // it is. Alpha 0.75 with w = -0.5 and z = 2 gives 0.5, and the clamp keeps the result within 0
    // to 1. The no-mix table multiplies by the blend alpha directly. The ratio and plain tables
    // add nothing here; ratio has already mixed its alpha into the graph's texel.
    if (table == SHADER_TEXTURED_BORDER) {
        b.Emit(Op::Add, B::ToR(R_SCRATCH, "w"), {B::R(R_BLEND, "wwww"), B::C(K::FactorColor, "wwww")});
        b.Emit(Op::Mul, B::ToR(R_SCRATCH, "w", true), {B::R(R_SCRATCH, "wwww"), B::C(K::FactorColor, "zzzz")});
        b.Emit(Op::Mul, B::ToR(R_COLOUR, "w"), {alpha, B::R(R_SCRATCH, "wwww")});
    } else if (table == SHADER_TEXTURED_NO_MIX) {
        b.Emit(Op::Mul, B::ToR(R_COLOUR, "w"), {alpha, B::R(R_BLEND, "wwww")});
    }
}

bool InvertsSource(int group) { return group == 2 || group == 5; }

// A graph is inverted before the vertex colour tints it, as the software
// renderer and the texture stages do: a tinted inverted graph stays in the
// tint's hue. The group then only has its alpha step left to do (5 keeps
// the multiply by alpha of 4, 2 becomes plain).
int GroupAfterInvertedSource(int group) { return group == 5 ? 4 : InvertsSource(group) ? 0 : group; }

// The graph colour, inverted for the inverted-source groups, times the
// vertex colour into R_COLOUR.xyz. A draw that ignores the graph's colour
// stands for a white graph, which inverts to black.
void EmitTintedGraph(B& b, int group, int vertexColour, int colour) {
    // A set vertexColour means that the vertex colour stands alone and the graph's colour is
    // dropped.
    if (!InvertsSource(group)) {
        if (vertexColour) b.Emit(Op::Mov, B::ToR(R_COLOUR, "xyz"), {B::In(colour)});
        else b.Emit(Op::Mul, B::ToR(R_COLOUR, "xyz"), {B::R(R_GRAPH), B::In(colour)});
    } else if (vertexColour) {
        b.Emit(Op::Mov, B::ToR(R_COLOUR, "xyz"), {b.Lit(0.0f)});
    } else {
        // Only xyz is inverted, because ShaderFamily_Textured still reads the graph's alpha from w
        // afterwards. Graph 0.2 under tint 0.5 gives 0.8 x 0.5 = 0.4; inverting after the tint
        // would give 0.9.
        b.Emit(Op::Add, B::ToR(R_GRAPH, "xyz"), {B::Neg(B::R(R_GRAPH)), b.Lit(1.0f)});
        b.Emit(Op::Mul, B::ToR(R_COLOUR, "xyz"), {B::R(R_GRAPH), B::In(colour)});
    }
}

// Position is declared although the pixel shaders do not read it, so that colour and coordinates
// land in the same registers as the outputs of ShaderFamily_StandardVertex. With one texture, set
// 0 belongs to the graph; with two, set 0 is the blend graph's and set 1 the graph's.
void AddTexturedSignature(B& b, int table, int* colour, int* graphUv, int* blendUv) {
    b.Input(Sem::Position, 0, 4);
    *colour = b.Input(Sem::Color, 0, 4);
    *blendUv = b.Input(Sem::TexCoord, 0, 2);
    *graphUv = table == SHADER_TEXTURED_PLAIN ? *blendUv : b.Input(Sem::TexCoord, 1, 2);
    b.Textures(table == SHADER_TEXTURED_PLAIN ? 1 : 2);
}

}  // namespace

ShaderProgram ShaderFamily_Untextured(int group, int alphaTest, ShaderTarget target) {
    CheckBit(alphaTest, "alpha test");
    B b(ShaderStage::Pixel, Numbered("untextured", {group, alphaTest}));
    b.Input(Sem::Position, 0, 4);
    const int colour = b.Input(Sem::Color, 0, 4);
    const int out = b.Output(Sem::Target, 0, 4);
    // The vertex colour stands in for a texel, alpha included, and then goes through the same end
    // as a textured pixel.
    b.Emit(Op::Mov, B::ToR(R_COLOUR), {B::In(colour)});
    EmitPixelEnd(b, group, alphaTest, target, out);
    return b.Take();
}

ShaderProgram ShaderFamily_Textured(int table, int group, int vertexColour, int plainCopy, int alphaTest,
                                    ShaderTarget target) {
    CheckBit(vertexColour, "vertex colour");
    CheckBit(plainCopy, "plain copy");
    CheckBit(alphaTest, "alpha test");
    // The group has no check here; an unknown one passes through GroupAfterInvertedSource
    // unchanged and throws in EmitGroup.
    if (table < 0 || table >= SHADER_D3D11_TEXTURED_TABLE_COUNT) throw std::invalid_argument("no such table");
    B b(ShaderStage::Pixel, Numbered("textured", {table, group, vertexColour, plainCopy, alphaTest}));
    int colour, graphUv, blendUv;
    AddTexturedSignature(b, table, &colour, &graphUv, &blendUv);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Emit(Op::Sample, B::ToR(R_GRAPH), {B::In(graphUv, "xy")}, 0);
    if (table != SHADER_TEXTURED_PLAIN) b.Emit(Op::Sample, B::ToR(R_BLEND), {B::In(blendUv, "xy")}, 1);
    if (table == SHADER_TEXTURED_RATIO) {
        // graph + (blend - graph) x w on all four lanes: graph 0.2 and blend 0.8 at w = 0.25 give
        // 0.35. R_BLEND then holds the difference and no longer the texel, which is harmless
        // because EmitBlendAlpha does not read it for this table.
        b.Emit(Op::Add, B::ToR(R_BLEND), {B::R(R_BLEND), B::Neg(B::R(R_GRAPH))});
        b.Emit(Op::Mad, B::ToR(R_GRAPH), {B::R(R_BLEND), B::C(K::FactorColor, "wwww"), B::R(R_GRAPH)});
    }
    EmitTintedGraph(b, group, vertexColour, colour);
    // A plain copy takes the vertex alpha alone and ignores the graph's. Either way w has to be
    // set before EmitBlendAlpha, which multiplies into it.
    if (plainCopy) b.Emit(Op::Mov, B::ToR(R_COLOUR, "w"), {B::In(colour, "wwww")});
    else b.Emit(Op::Mul, B::ToR(R_COLOUR, "w"), {B::R(R_GRAPH, "wwww"), B::In(colour, "wwww")});
    EmitBlendAlpha(b, table);
    // The inversion has already been done on the graph, so passing the original group would invert
    // the colour a second time.
    EmitPixelEnd(b, GroupAfterInvertedSource(group), alphaTest, target, out);
    return b.Take();
}

ShaderProgram ShaderFamily_Mask(int channel, bool inverted) {
    static const char* const lanes[SHADER_MASK_CHANNEL_COUNT] = {"wwww", "xxxx", "yyyy", "zzzz"};
    if (channel < -1 || channel >= SHADER_MASK_CHANNEL_COUNT) throw std::invalid_argument("no such channel");
    B b(ShaderStage::Pixel, Numbered(inverted ? "inverted_mask" : "mask", {channel}));
    b.Input(Sem::Position, 0, 4);
    const int layerUv = b.Input(Sem::TexCoord, 0, 2);
    const int maskUv = b.Input(Sem::TexCoord, 1, 2);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(2);
    b.Emit(Op::Sample, B::ToR(R_GRAPH), {B::In(layerUv, "xy")}, 0);
    b.Emit(Op::Sample, B::ToR(R_BLEND), {B::In(maskUv, "xy")}, 1);
    // Channel -1 reads w just as channel 0 does; the two programs differ only in name. The lane is
    // repeated across the register so that all four lanes agree in the kill.
    const ShaderSrc mask = B::R(R_BLEND, lanes[channel < 0 ? 0 : channel]);
    // Negative where the pixel must stay as it is.
    if (inverted) b.Emit(Op::Add, B::ToR(R_SCRATCH), {mask, B::Neg(b.Lit(MASK_THRESHOLD))});
    else b.Emit(Op::Add, B::ToR(R_SCRATCH), {B::Neg(mask), b.Lit(MASK_THRESHOLD)});
    // The threshold is about 0.00196 and a mask byte of 1 is about 0.0039. The plain form
    // therefore goes negative from byte 1 upwards and draws only where the mask is 0, while the
    // inverted form goes negative at 0 and draws everywhere else.
    b.Emit(Op::Kill, B::ToR(R_KILL), {B::R(R_SCRATCH)});
    b.Emit(Op::Mov, B::ToOut(out), {B::R(R_GRAPH)});
    return b.Take();
}

ShaderProgram ShaderFamily_CopyVertex(int coordinateCount) {
    B b(ShaderStage::Vertex, Numbered("copy_vertex", {coordinateCount}));
    const int position = b.Input(Sem::Position, 0, 2);
    const int outPosition = b.Output(Sem::Position, 0, 4);
    // The position is passed on untransformed, so the vertices must already be in clip space. The
    // input has two components, so the swizzle stays within x and y; z = 0 and w = 1 come from the
    // literal below.
    b.Emit(Op::Mov, B::ToOut(outPosition, "xy"), {B::In(position, "xyxx")});
    b.Emit(Op::Mov, B::ToOut(outPosition, "zw"), {b.Lit(0.0f, 0.0f, 0.0f, 1.0f)});
    for (int i = 0; i < coordinateCount; ++i) {
        // Inputs and outputs are numbered separately, and position holds register 0 in both lists,
        // so set i sits in register i + 1 on either side.
        const int in = b.Input(Sem::TexCoord, i, 2);
        b.Emit(Op::Mov, B::ToOut(b.Output(Sem::TexCoord, i, 2), "xy"), {B::In(in, "xyxx")});
    }
    return b.Take();
}

ShaderProgram ShaderFamily_CopyPixel() {
    B b(ShaderStage::Pixel, "copy_pixel");
    b.Input(Sem::Position, 0, 4);
    const int uv = b.Input(Sem::TexCoord, 0, 2);
    // Declared but not read: it keeps the signature in step with the outputs of
    // ShaderFamily_CopyVertex(2).
    b.Input(Sem::TexCoord, 1, 2);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(1);
    b.Emit(Op::Sample, B::ToR(R_GRAPH), {B::In(uv, "xy")}, 0);
    b.Emit(Op::Mov, B::ToOut(out), {B::R(R_GRAPH)});
    return b.Take();
}

namespace {

constexpr int STANDARD_LAYOUT_COUNT = SHADER_D3D11_VERTEX_COUNT;
constexpr int FIRST_3D_LAYOUT = 3;

void EmitRowTimes(B& b, ShaderDst dst, ShaderSrc point, K row) { b.Emit(Op::Dp4, dst, {point, B::C(row)}); }

// 2D: screen position through the projection, then the perspective of rhw.
void EmitScreenPosition(B& b, int position, int outPosition) {
    b.Emit(Op::Mov, B::ToR(0, "xyz"), {B::In(position)});
    b.Emit(Op::Mov, B::ToR(0, "w"), {b.Lit(1.0f)});
    static const char* const lanes[4] = {"x", "y", "z", "w"};
    // One dot product per output lane. The results go to another register because each row still
    // needs the whole of R0, and the rows must be consecutive values of the enum.
    for (int i = 0; i < 4; ++i) EmitRowTimes(b, B::ToR(1, lanes[i]), B::R(0), K(int(K::ProjectionRow0) + i));
    // Input w is rhw, the reciprocal of w, and must not be 0. With rhw = 0.5 the whole position is
    // scaled by 2: the later division by w restores the same screen point, but colours and
    // coordinates are interpolated with perspective.
    b.Emit(Op::Rcp, B::ToR(2, "x"), {B::In(position, "wwww")});
    b.Emit(Op::Mul, B::ToOut(outPosition), {B::R(1), B::R(2, "xxxx")});
}

// 3D: world, view (three columns each), projection.
void EmitWorldPosition(B& b, int position, int outPosition) {
    static const char* const lanes[4] = {"x", "y", "z", "w"};
    b.Emit(Op::Mov, B::ToR(0, "xyz"), {B::In(position, "xyzz")});
    b.Emit(Op::Mov, B::ToR(0, "w"), {b.Lit(1.0f)});
    // Only three rows of world and view are read and w is set to 1 by hand, so both must be
    // affine; a perspective part in either would be lost. The projection alone supplies the output
    // w.
    for (int i = 0; i < 3; ++i) EmitRowTimes(b, B::ToR(1, lanes[i]), B::R(0), K(int(K::WorldRow0) + i));
    b.Emit(Op::Mov, B::ToR(1, "w"), {b.Lit(1.0f)});
    for (int i = 0; i < 3; ++i) EmitRowTimes(b, B::ToR(2, lanes[i]), B::R(1), K(int(K::ViewRow0) + i));
    b.Emit(Op::Mov, B::ToR(2, "w"), {b.Lit(1.0f)});
    for (int i = 0; i < 4; ++i)
        EmitRowTimes(b, B::ToOut(outPosition, lanes[i]), B::R(2), K(int(K::ProjectionRow0) + i));
}

}  // namespace

ShaderProgram ShaderFamily_StandardVertex(int layout) {
    if (layout < 0 || layout >= STANDARD_LAYOUT_COUNT) throw std::invalid_argument("no such layout");
    const bool threeD = layout >= FIRST_3D_LAYOUT;
    // Layouts 0 to 2 are 2D with no, one and two coordinate sets. Layout 3 is 3D with colour only,
    // and those above it are 3D with one set.
    const bool textured = layout != 0 && layout != FIRST_3D_LAYOUT;
    B b(ShaderStage::Vertex, Numbered("standard_vertex", {layout}));
    const int position = b.Input(Sem::Position, 0, threeD ? 3 : 4);
    const int colour = b.Input(Sem::Color, 0, 4);
    const int outPosition = b.Output(Sem::Position, 0, 4);
    b.Emit(Op::Mov, B::ToOut(b.Output(Sem::Color, 0, 4)), {B::In(colour)});
    const int coordinates = layout == 2 ? 2 : textured ? 1 : 0;
    for (int i = 0; i < coordinates; ++i) {
        const int in = b.Input(Sem::TexCoord, i, 2);
        b.Emit(Op::Mov, B::ToOut(b.Output(Sem::TexCoord, i, 2), "xy"), {B::In(in, "xyxx")});
    }
    if (threeD) EmitWorldPosition(b, position, outPosition);
    else EmitScreenPosition(b, position, outPosition);
    return b.Take();
}

std::vector<ShaderProgram> ShaderFamily_D3D11Base() {
    std::vector<ShaderProgram> all;
    // This order is the archive's numbering, because a size table keeps no names. A new program in
    // the middle would renumber all those after it.
    for (int layout = 0; layout < SHADER_D3D11_VERTEX_COUNT; ++layout) all.push_back(ShaderFamily_StandardVertex(layout));
    for (int group = 0; group < SHADER_BLEND_GROUP_COUNT; ++group)
        for (int test = 0; test < 2; ++test) all.push_back(ShaderFamily_Untextured(group, test, ShaderTarget::D3D11));
    // The innermost loop counts fastest. Within a table, group 3 with vc = 1, pc = 0 and test = 1
    // is entry 3 x 8 + 4 + 0 + 1 = 29, counted from 0.
    for (int table = 0; table < SHADER_D3D11_TEXTURED_TABLE_COUNT; ++table)
        for (int group = 0; group < SHADER_BLEND_GROUP_COUNT; ++group)
            for (int vc = 0; vc < 2; ++vc)
                for (int pc = 0; pc < 2; ++pc)
                    for (int test = 0; test < 2; ++test)
                        all.push_back(ShaderFamily_Textured(table, group, vc, pc, test, ShaderTarget::D3D11));
    all.push_back(ShaderFamily_Mask(-1, false));
    all.push_back(ShaderFamily_Mask(-1, true));
    for (int inverted = 0; inverted < 2; ++inverted)
        for (int channel = 0; channel < SHADER_MASK_CHANNEL_COUNT; ++channel)
            all.push_back(ShaderFamily_Mask(channel, inverted != 0));
    all.push_back(ShaderFamily_CopyVertex(2));
    // Position plus eight coordinate sets, the inputs that the scaling filters' tap programs
    // declare.
    all.push_back(ShaderFamily_CopyVertex(8));
    all.push_back(ShaderFamily_CopyPixel());
    // Stops the tool when a loop or a count constant changes without the other, before a shifted
    // archive can be written.
    if (int(all.size()) != SHADER_D3D11_BASE_COUNT) throw std::logic_error("base archive count");
    return all;
}

namespace {

std::string WithDigits(const char* pattern, std::initializer_list<std::pair<int, int>> digits) {
    std::string name = pattern;
    // Overwrites one character per digit, so each value must be 0 to 9 and the name keeps the
    // length of its template.
    for (auto [at, value] : digits) name[size_t(at)] = char('0' + value);
    return name;
}

std::string MaskChannelName(int channel, bool inverted) {
    std::string name = inverted ? SHADER_D3D9_INVERTED_MASK_CHANNEL_TEMPLATE : SHADER_D3D9_MASK_CHANNEL_TEMPLATE;
    // The channel indexes the letters directly, so -1 is not allowed here; that mask has a fixed
    // file name instead.
    name[SHADER_D3D9_MASK_CHANNEL_LETTER] = SHADER_MASK_CHANNEL_LETTERS[channel];
    return name;
}

}  // namespace

std::vector<ShaderNamedProgram> ShaderFamily_D3D9Base() {
    std::vector<ShaderNamedProgram> all;
    all.push_back({SHADER_D3D9_VERTEX_FILE, ShaderFamily_StandardVertex(1)});
    for (int type = 0; type < SHADER_BLEND_GROUP_COUNT; ++type)
        for (int variant = 0; variant < SHADER_D3D9_VARIANT_COUNT; ++variant)
            all.push_back({WithDigits(SHADER_D3D9_UNTEXTURED_TEMPLATE,
                                      {{SHADER_D3D9_UNTEXTURED_TYPE_DIGIT, type},
                                       {SHADER_D3D9_UNTEXTURED_VARIANT_DIGIT, variant}}),
                           ShaderFamily_Untextured(type, 0, ShaderTarget::D3D9)});
    // The variant goes only into the file name, so all variants of a combination hold the same
    // program. The ignore-colour and ignore-alpha digits become vertexColour and plainCopy, and
    // the alpha test is passed as 0 since this target emits none.
    for (int blend = 0; blend < SHADER_D3D9_TEXTURED_BLEND_COUNT; ++blend)
        for (int type = 0; type < SHADER_BLEND_GROUP_COUNT; ++type)
            for (int igColour = 0; igColour < 2; ++igColour)
                for (int igAlpha = 0; igAlpha < 2; ++igAlpha)
                    for (int variant = 0; variant < SHADER_D3D9_VARIANT_COUNT; ++variant)
                        all.push_back({WithDigits(SHADER_D3D9_TEXTURED_TEMPLATE,
                                                  {{SHADER_D3D9_TEXTURED_BLEND_DIGIT, blend},
                                                   {SHADER_D3D9_TEXTURED_TYPE_DIGIT, type},
                                                   {SHADER_D3D9_TEXTURED_IGNORE_COLOUR_DIGIT, igColour},
                                                   {SHADER_D3D9_TEXTURED_IGNORE_ALPHA_DIGIT, igAlpha},
                                                   {SHADER_D3D9_TEXTURED_VARIANT_DIGIT, variant}}),
                                       ShaderFamily_Textured(blend, type, igColour, igAlpha, 0, ShaderTarget::D3D9)});
    // The mask without a channel is stored only in its plain form here, whereas the Direct3D 11
    // set also holds the inverted one.
    all.push_back({SHADER_D3D9_MASK_FILE, ShaderFamily_Mask(-1, false)});
    for (int channel = 0; channel < SHADER_MASK_CHANNEL_COUNT; ++channel) {
        all.push_back({MaskChannelName(channel, false), ShaderFamily_Mask(channel, false)});
        all.push_back({MaskChannelName(channel, true), ShaderFamily_Mask(channel, true)});
    }
    return all;
}

}  // namespace TovixTools
