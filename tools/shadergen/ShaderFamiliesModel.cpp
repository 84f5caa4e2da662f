/*
 * Puts together the vertex and pixel programs for drawing models: rigid or bone-skinned, lit or
 * unlit, with toon ramps, sphere maps, a second texture layer, outlines and shadow maps. A vertex
 * program loads the local point and normal, places them in the world, goes on to view and
 * projection, then forms colours and varyings, each step reading temporaries the one before it
 * wrote. Pixel programs share one body that takes its inputs as a set of sources.
 * ShaderFamily_D3D11Model collects everything in archive order, asking for the per-pixel programs
 * through two calls in between.
 */
#include "ShaderFamiliesModel.h"

#include <stdexcept>
#include <string>

#include "ShaderBuilder.h"
#include "ShaderFamilies.h"
#include "ShaderFamiliesModelParts.h"
#include "ShaderLighting3D.h"
#include "TvShaderArchiveModel.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;
using K = ShaderConstant;

using namespace ModelShaderParts;

namespace {

// Serves twice in EmitBrightestLight: as the floor of a divisor and as the limit below which a sum
// counts as black or a spread as grey.
constexpr float GREY_EPSILON = 1e-5f;  // as the processor's brightest form
constexpr int P_COLOUR = SHADER_PIXEL_COLOUR_TEMP;
constexpr int P_SCRATCH = 3;

constexpr int BONES_PER_GROUP = 4;
constexpr float GRADATION_ROW = 0.5f;  // the ramps are one colour down each column
// LANES names one lane, for write masks and index registers; SPREAD repeats one lane over all
// four, for using it as a scalar operand.
const char* const LANES[4] = {"x", "y", "z", "w"};
const char* const SPREAD[4] = {"xxxx", "yyyy", "zzzz", "wwww"};

}  // namespace

namespace ModelShaderParts {

// Without selectors the table name stands alone: the outline pixel shader is model_outline_pixel,
// while skin 1, fog 0, lighting 2 gives model_pvl_vertex_1_0_2.
std::string EntryName(const char* table, std::initializer_list<int> selectors) {
    std::string name = std::string("model_") + table;
    for (int s : selectors) name += "_" + std::to_string(s);
    return name;
}

// Accepts 0 to count - 1. Builders call it before emitting, so a bad selector ends in an exception
// and not in a misnamed program.
void CheckRange(int value, int count, const char* what) {
    if (value < 0 || value >= count) throw std::invalid_argument(std::string("no such ") + what);
}

// One list serves both stages, so signatures agree and the varying numbers fit either side.
// Reordering it means renumbering the SHADER_MODEL_VARYING constants.
void AddVaryings(B& b, bool output) {
    auto add = [&](Sem semantic, int index, int components) {
        return output ? b.Output(semantic, index, components) : b.Input(semantic, index, components);
    };
    add(Sem::Position, 0, 4);
    add(Sem::Color, 0, 4);
    add(Sem::Color, 1, 4);
    add(Sem::TexCoord, 0, 4);
    add(Sem::TexCoord, 1, 4);
    add(Sem::TexCoord, 2, 2);
}

// A layout may carry more than its shader reads: only the per-pixel
// normal-map entries read the tangent frame.
ModelInputs AddModelInputs(B& b, int skin, bool tangentFrame) {
    ModelInputs in;
    in.Position = b.Input(Sem::Position, 0, 3);
    in.Normal = b.Input(Sem::Normal, 0, 3);
    in.Diffuse = b.Input(Sem::Color, 0, 4);
    in.Specular = b.Input(Sem::Color, 1, 4);
    in.Uv0 = b.Input(Sem::TexCoord, 0, 4);
    in.Uv1 = b.Input(Sem::TexCoord, 1, 4);
    // The skin kind is the number of bone groups: 0 reads none, and each group brings four indices
    // and four weights. The arrays in ModelInputs must have room for the largest kind.
    for (int g = 0; g < skin; ++g) {
        in.Bones[g] = b.Input(Sem::BlendIndices, g, 4);
        in.Weights[g] = b.Input(Sem::BlendWeight, g, 4);
    }
    // Last, so every entry of a skin kind reads the shared elements from the
    // same registers: one platform fixes them when the layout is made
    // against one shader, whichever shader later draws with it.
    if (tangentFrame) {
        in.Tangent = b.Input(Sem::Tangent, 0, 3);
        in.Binormal = b.Input(Sem::Binormal, 0, 3);
    }
    return in;
}

}  // namespace ModelShaderParts

namespace {

// Multiplies by three matrix rows: Dp4 for points, whose w must be 1 to take in the translation,
// Dp3 for directions. The source must be another temporary than dst, as dst.x is already
// overwritten when the second row reads the source. The w of dst is left alone.
void Rows(B& b, Op op, int dst, ShaderSrc from, int firstRow) {
    for (int i = 0; i < 3; ++i) b.Emit(op, B::ToR(dst, LANES[i]), {from, B::C(K(firstRow + i))});
}

// One bone group: each bone's matrix (three vec4s from its number x 3) times
// the point and the directions, added in by the bone's weight.
void EmitBoneGroup(B& b, const ModelInputs& in, int group, const std::vector<ModelDirection>& directions) {
    const ShaderSrc bones = B::In(in.Bones[group]);
    // Two integer adds multiply all four bone numbers by 3 at once. Bone 5 becomes 10, then 15, so
    // its matrix is in rows 15, 16 and 17.
    b.Emit(Op::IAdd, B::ToR(V_BONES), {bones, bones});
    b.Emit(Op::IAdd, B::ToR(V_BONES), {B::R(V_BONES), bones});
    for (int k = 0; k < BONES_PER_GROUP; ++k) {
        // Lane k of the weights belongs to lane k of the indices.
        const ShaderSrc weight = B::In(in.Weights[group], SPREAD[k]);
        for (int i = 0; i < 3; ++i)
            b.Emit(Op::Dp4, B::ToR(V_PRODUCT, LANES[i]), {B::R(V_POINT), B::CbAt(SHADER_MODEL_MATRIX_SLOT, i, V_BONES, LANES[k])});
        // Adds onto what earlier bones left, so EmitPlace must have cleared V_WORLD. Products of 4
        // and 8 with weights 0.75 and 0.25 give 3 + 2 = 5. The weights are used as they come,
        // without dividing by their sum.
        b.Emit(Op::Mad, B::ToR(V_WORLD, "xyz"), {B::R(V_PRODUCT), weight, B::R(V_WORLD)});
        // V_PRODUCT is used again for every direction, which works because the point's product has
        // been added in by now.
        for (const ModelDirection& d : directions) {
            for (int i = 0; i < 3; ++i)
                b.Emit(Op::Dp3, B::ToR(V_PRODUCT, LANES[i]),
                       {B::R(d.first), B::CbAt(SHADER_MODEL_MATRIX_SLOT, i, V_BONES, LANES[k])});
            b.Emit(Op::Mad, B::ToR(d.second, "xyz"), {B::R(V_PRODUCT), weight, B::R(d.second)});
        }
    }
}

}  // namespace

namespace ModelShaderParts {

// Takes V_POINT to V_WORLD and each direction from its first temporary to its second. A skinned
// vertex does not pass through the world rows at all, so the bone matrices have to lead into world
// space themselves.
void EmitPlace(B& b, const ModelInputs& in, int skin, const std::vector<ModelDirection>& directions) {
    if (skin == 0) {
        Rows(b, Op::Dp4, V_WORLD, B::R(V_POINT), int(K::WorldRow0));
        for (const ModelDirection& d : directions) Rows(b, Op::Dp3, d.second, B::R(d.first), int(K::WorldRow0));
    } else {
        // The bone groups accumulate, so the targets start from zero.
        b.Emit(Op::Mov, B::ToR(V_WORLD), {b.Lit(0.0f)});
        for (const ModelDirection& d : directions) b.Emit(Op::Mov, B::ToR(d.second), {b.Lit(0.0f)});
        for (int g = 0; g < skin; ++g) EmitBoneGroup(b, in, g, directions);
    }
    // Neither path leaves a 1 here: the rows write xyz and the skinned path cleared w. The view
    // transform needs it for its translation.
    b.Emit(Op::Mov, B::ToR(V_WORLD, "w"), {b.Lit(1.0f)});
}

void EmitLocal(B& b, const ModelInputs& in) {
    b.Emit(Op::Mov, B::ToR(V_POINT, "xyz"), {B::In(in.Position, "xyzz")});
    b.Emit(Op::Mov, B::ToR(V_POINT, "w"), {b.Lit(1.0f)});
    b.Emit(Op::Mov, B::ToR(V_NORMAL, "xyz"), {B::In(in.Normal, "xyzz")});
    b.Emit(Op::Mov, B::ToR(V_NORMAL, "w"), {b.Lit(0.0f)});
}

// For directions, so no translation. The two temporaries must differ, as Rows requires.
void EmitToView(B& b, int dst, int world) { Rows(b, Op::Dp3, dst, B::R(world), int(K::ViewRow0)); }

// Needs V_WORLD with w = 1 and V_NORMAL_WORLD, so the caller's EmitPlace must have included the
// normal among its directions.
void EmitViewAndProjection(B& b) {
    Rows(b, Op::Dp4, V_VIEW, B::R(V_WORLD), int(K::ViewRow0));
    b.Emit(Op::Mov, B::ToR(V_VIEW, "w"), {b.Lit(1.0f)});
    for (int i = 0; i < 4; ++i)
        b.Emit(Op::Dp4, B::ToOut(SHADER_MODEL_VARYING_POSITION, LANES[i]), {B::R(V_VIEW), B::C(K(int(K::ProjectionRow0) + i))});
    EmitToView(b, V_NORMAL_VIEW, V_NORMAL_WORLD);
    // Matrices with scale and blends of several bones change the normal's length, so it is brought
    // back to one. For (0, 0, 2) the square is 4, Rsq gives 0.5 and the result is (0, 0, 1).
    b.Emit(Op::Dp3, B::ToR(V_SCRATCH, "x"), {B::R(V_NORMAL_VIEW), B::R(V_NORMAL_VIEW)});
    // The floor keeps Rsq finite for a zero normal, which then stays zero instead of turning into
    // NaN.
    b.Emit(Op::Max, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx"), b.Lit(1e-20f)});
    b.Emit(Op::Rsq, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx")});
    b.Emit(Op::Mul, B::ToR(V_NORMAL_VIEW, "xyz"), {B::R(V_NORMAL_VIEW), B::R(V_SCRATCH, "xxxx")});
}

}  // namespace ModelShaderParts

namespace {

ShaderSrc Switch(int lane) { return B::Cb(SHADER_3D_TRANSFORM_SLOT, SHADER_3D_SWITCHES, SPREAD[lane]); }

// Lighting off: the material diffuse, or the vertex's with switch 1 on.
void EmitUnlitColours(B& b, const ModelInputs& in) {
    const ShaderSrc material = B::Cb(SHADER_3D_LIGHTING_SLOT, SHADER_3D_MATERIAL_DIFFUSE);
    // A blend without a branch: material + (vertex - material) x switch. With material 0.25 and
    // vertex 0.75, switch 0 gives 0.25 and switch 1 gives 0.5 + 0.25 = 0.75. Alpha follows the
    // same choice.
    b.Emit(Op::Add, B::ToR(V_DIFFUSE), {B::In(in.Diffuse), B::Neg(material)});
    b.Emit(Op::Mad, B::ToR(V_DIFFUSE), {B::R(V_DIFFUSE), Switch(1), material});
    b.Emit(Op::Mov, B::ToR(V_SPECULAR), {b.Lit(0.0f)});
}

// The brightest form of the diffuse light sum (white when it is black or
// grey) into r.Brightest.xyz; uses r.Scratch.
void EmitBrightestLight(B& b, const ToonRegs& r) {
    const int sums = r.Lighting + SHADER_LIGHTING_DIFFUSE_SUM, t = r.Scratch;
    const ShaderSrc sum = B::R(sums);
    // The scratch lanes hold x the largest channel, y the spread between largest and smallest, z
    // the channel sum and w the reciprocal of the largest.
    b.Emit(Op::Max, B::ToR(t, "x"), {B::R(sums, "xxxx"), B::R(sums, "yyyy")});
    b.Emit(Op::Max, B::ToR(t, "x"), {B::R(t, "xxxx"), B::R(sums, "zzzz")});
    b.Emit(Op::Min, B::ToR(t, "y"), {B::R(sums, "xxxx"), B::R(sums, "yyyy")});
    b.Emit(Op::Min, B::ToR(t, "y"), {B::R(t, "yyyy"), B::R(sums, "zzzz")});
    b.Emit(Op::Add, B::ToR(t, "y"), {B::R(t, "xxxx"), B::Neg(B::R(t, "yyyy"))});
    b.Emit(Op::Dp3, B::ToR(t, "z"), {sum, b.Lit(1.0f)});
    // Keeps the reciprocal finite when the light sum is black; the white picked further down
    // replaces that result.
    b.Emit(Op::Max, B::ToR(t, "w"), {B::R(t, "xxxx"), b.Lit(GREY_EPSILON)});
    b.Emit(Op::Rcp, B::ToR(t, "w"), {B::R(t, "wwww")});
    // Scales the largest channel up to 1 and keeps the hue: (0.2, 0.4, 0.1) becomes (0.5, 1,
    // 0.25).
    b.Emit(Op::Mul, B::ToR(r.Brightest, "xyz"), {sum, B::R(t, "wwww")});
    // Turns y and z from numbers into masks, so spread and sum cannot be read after this. A grey
    // such as (0.3, 0.3, 0.3) has spread 0 and ends as white.
    b.Emit(Op::Lt, B::ToR(t, "yz"), {B::R(t), b.Lit(GREY_EPSILON)});
    b.Emit(Op::Movc, B::ToR(r.Brightest, "xyz"), {B::R(t, "yyyy"), b.Lit(1.0f), B::R(r.Brightest)});
    b.Emit(Op::Movc, B::ToR(r.Brightest, "xyz"), {B::R(t, "zzzz"), b.Lit(1.0f), B::R(r.Brightest)});
}

}  // namespace

namespace ModelShaderParts {

// What the toon ramps and colours read beside the lit colour, as the
// processor lighting of toon materials forms them: the light alone (diffuse
// plus ambient sums, without the emissive and global ambient) into
// r.Gradation, and for a first-kind toon the lit colour replaced by the
// brightest form of the diffuse sum times the diffuse colour source.
void EmitToonTerms(B& b, const ToonRegs& r) {
    const ShaderSrc emissive = B::Cb(SHADER_3D_LIGHTING_SLOT, SHADER_3D_MATERIAL_EMISSIVE);
    const ShaderSrc global = B::Cb(SHADER_3D_LIGHTING_SLOT, SHADER_3D_GLOBAL_AMBIENT);
    // The ambient sum already contains the emissive and global ambient terms, so they are taken
    // out again before the diffuse sum goes on top. Needs the sums that ShaderLighting_Emit leaves
    // behind.
    b.Emit(Op::Add, B::ToR(r.Gradation, "xyz"), {B::R(r.Lighting + SHADER_LIGHTING_AMBIENT_SUM), B::Neg(emissive)});
    b.Emit(Op::Add, B::ToR(r.Gradation, "xyz"), {B::R(r.Gradation), B::Neg(global)});
    b.Emit(Op::Add, B::ToR(r.Gradation, "xyz"), {B::R(r.Gradation), B::R(r.Lighting + SHADER_LIGHTING_DIFFUSE_SUM)});
    EmitBrightestLight(b, r);
    const ShaderSrc word = B::Cb(SHADER_3D_LIGHTING_SLOT, SHADER_3D_MATERIAL_POWER, "yyyy");
    // The lane holds an integer, hence the integer compare. The resulting mask selects the vertex
    // diffuse on a match and the material diffuse otherwise.
    b.Emit(Op::IEq, B::ToR(r.Scratch, "x"), {word, b.LitInt(SHADER_3D_COLOUR_FROM_DIFFUSE)});
    b.Emit(Op::Movc, B::ToR(r.Product), {B::R(r.Scratch, "xxxx"), r.VertexDiffuse,
                                        B::Cb(SHADER_3D_LIGHTING_SLOT, SHADER_3D_MATERIAL_DIFFUSE)});
    b.Emit(Op::Mul, B::ToR(r.Product, "xyz", true), {B::R(r.Product), B::R(r.Brightest)});
    // Chosen at run time by the switch, so one program serves toon and other materials. The mask
    // leaves the lit alpha as the lighting made it.
    b.Emit(Op::Movc, B::ToR(r.LitDiffuse, "xyz"), {r.Toon1Switch, B::R(r.Product), B::R(r.LitDiffuse)});
}

// Writes the largest of x, y and z to dst and overwrites scratch.x on the way. Passing `from` as
// scratch would destroy its x lane.
void EmitLargest(B& b, int from, int scratch, ShaderDst dst) {
    b.Emit(Op::Max, B::ToR(scratch, "x"), {B::R(from, "xxxx"), B::R(from, "yyyy")});
    b.Emit(Op::Max, dst, {B::R(scratch, "xxxx"), B::R(from, "zzzz")});
}

}  // namespace ModelShaderParts

namespace {

// Lighting 0 is the unlit case and n > 0 uses light combination n - 1, so lighting 1 reads table
// entry 0. Either way V_DIFFUSE, V_SPECULAR and V_GRADATION are filled for EmitVaryings.
void EmitColours(B& b, const ModelInputs& in, int lighting) {
    if (lighting == 0) {
        EmitUnlitColours(b, in);
        b.Emit(Op::Mov, B::ToR(V_GRADATION), {B::R(V_DIFFUSE)});
        b.Emit(Op::Mov, B::ToR(V_GRADATION, "w"), {b.Lit(1.0f)});  // unlit: the ramp's full end
        return;
    }
    const ShaderLightingInputs li{B::R(V_VIEW), B::R(V_NORMAL_VIEW), B::In(in.Diffuse), B::In(in.Specular), Switch(2),
                                  true};
    ShaderLighting_Emit(b, Shader3D_LightComboTables().ThreeTypes[lighting - 1], SHADER_3D_VERTEX_LIGHTS, li,
                        V_LIGHTING, V_DIFFUSE, V_SPECULAR);
    // V_POINT and V_NORMAL are free once the vertex is placed and lit.
    const ShaderSrc toon1 = B::Cb(SHADER_3D_TRANSFORM_SLOT, SHADER_MODEL_SCALAR, SPREAD[SHADER_MODEL_TOON1_LANE]);
    EmitToonTerms(b, {V_LIGHTING, V_DIFFUSE, V_GRADATION, V_POINT, V_NORMAL, V_PRODUCT, B::In(in.Diffuse), toon1});
    b.Emit(Op::Mov, B::ToR(V_GRADATION, "w"), {B::R(V_LIGHTING + SHADER_LIGHTING_DIFFUSE_SUM, "wwww")});
}

// Colours, coordinates, the fog factor, the gradation and sphere coordinates.
void EmitVaryings(B& b, const ModelInputs& in, int fog) {
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_DIFFUSE), {B::R(V_DIFFUSE)});
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_SPECULAR), {B::R(V_SPECULAR)});
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_UV, "xy"), {B::In(in.Uv0, "xyxx")});
    // The mask picks the last two swizzle lanes, so "xxxy" puts the second set's x into z and its
    // y into w.
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_UV, "zw"), {B::In(in.Uv1, "xxxy")});
    ShaderLighting_EmitFogFactor(b, fog, B::R(V_VIEW, "zzzz"), B::ToOut(SHADER_MODEL_VARYING_FOG, "x"), V_SCRATCH);
    // The fog varying's free lanes carry ramp coordinates: y the largest gradation channel, z the
    // largest specular channel, w the gradation's fourth lane. The pixel sources read them back by
    // lane.
    EmitLargest(b, V_GRADATION, V_SCRATCH, B::ToOut(SHADER_MODEL_VARYING_FOG, "y", true));
    EmitLargest(b, V_SPECULAR, V_SCRATCH, B::ToOut(SHADER_MODEL_VARYING_FOG, "z", true));
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_FOG, "w", true), {B::R(V_GRADATION, "wwww")});
    // Maps the view normal from -1..1 to texture range with v turned over: normal (0, 1) gives
    // (0.5, 0), and one facing straight along the view axis gives the centre (0.5, 0.5).
    b.Emit(Op::Mad, B::ToOut(SHADER_MODEL_VARYING_SPHERE, "xy"),
           {B::R(V_NORMAL_VIEW, "xyxx"), b.Lit(0.5f, -0.5f, 0.0f, 0.0f), b.Lit(0.5f)});
}

// The unlit outputs of the outline and shadow-map entries.
void EmitFlatVaryings(B& b, const ModelInputs& in, int fog) {
    // EmitVaryings reads these three temporaries whatever the entry, so they are set here in place
    // of EmitColours.
    b.Emit(Op::Mov, B::ToR(V_DIFFUSE), {B::Cb(SHADER_3D_LIGHTING_SLOT, SHADER_3D_MATERIAL_DIFFUSE)});
    b.Emit(Op::Mov, B::ToR(V_SPECULAR), {b.Lit(0.0f)});
    b.Emit(Op::Mov, B::ToR(V_GRADATION), {B::R(V_DIFFUSE)});
    EmitVaryings(b, in, fog);
}

}  // namespace

ShaderProgram ShaderFamily_ModelVertex(int skin, int fog, int lighting) {
    CheckRange(skin, SHADER_MODEL_SKINS, "skin kind");
    CheckRange(fog, SHADER_3D_FOG_KINDS, "fog kind");
    CheckRange(lighting, SHADER_MODEL_VERTEX_LIGHTINGS, "light combination");
    B b(ShaderStage::Vertex, EntryName("pvl_vertex", {skin, fog, lighting}));
    const ModelInputs in = AddModelInputs(b, skin, false);
    AddVaryings(b, true);
    EmitLocal(b, in);
    // The normal goes along as a direction because EmitViewAndProjection reads it from
    // V_NORMAL_WORLD.
    EmitPlace(b, in, skin, {{V_NORMAL, V_NORMAL_WORLD}});
    EmitViewAndProjection(b);
    EmitColours(b, in, lighting);
    EmitVaryings(b, in, fog);
    return b.Take();
}

ShaderProgram ShaderFamily_ModelOutlineVertex(int skin, int fog) {
    CheckRange(skin, SHADER_MODEL_SKINS, "skin kind");
    CheckRange(fog, SHADER_3D_FOG_KINDS, "fog kind");
    B b(ShaderStage::Vertex, EntryName("outline_vertex", {skin, fog}));
    const ModelInputs in = AddModelInputs(b, skin, false);
    AddVaryings(b, true);
    EmitLocal(b, in);
    // Out along the model-space normal by the width the draw computed.
    b.Emit(Op::Mad, B::ToR(V_POINT, "xyz"),
           {B::R(V_NORMAL), B::Cb(SHADER_3D_TRANSFORM_SLOT, SHADER_MODEL_SCALAR, "xxxx"), B::R(V_POINT)});
    // Placed after the push, so the shifted point goes through the same world or bone matrices as
    // the surface and the outline follows its pose.
    EmitPlace(b, in, skin, {{V_NORMAL, V_NORMAL_WORLD}});
    EmitViewAndProjection(b);
    EmitFlatVaryings(b, in, fog);
    return b.Take();
}

// Fills the full varying list although the pixel side reads just position, coordinates and
// diffuse, so that both signatures match.
ShaderProgram ShaderFamily_ModelShadowVertex(int skin) {
    CheckRange(skin, SHADER_MODEL_SKINS, "skin kind");
    B b(ShaderStage::Vertex, EntryName("shadowmap_vertex", {skin}));
    const ModelInputs in = AddModelInputs(b, skin, false);
    AddVaryings(b, true);
    EmitLocal(b, in);
    EmitPlace(b, in, skin, {{V_NORMAL, V_NORMAL_WORLD}});
    EmitViewAndProjection(b);
    EmitFlatVaryings(b, in, SHADER_3D_FOG_NONE);
    return b.Take();
}

namespace {

void Sample(B& b, int dst, int unit, ShaderSrc at) { b.Emit(Op::Sample, B::ToR(dst), {at}, unit); }

// A gradation ramp looked up at a coordinate (one lane spread).
void SampleRamp(B& b, int unit, ShaderSrc at) {
    // Every lookup overwrites P_COORD and P_SAMPLE, so a ramp's colour must be applied before the
    // next one is sampled.
    b.Emit(Op::Mov, B::ToR(P_COORD, "x"), {at});
    b.Emit(Op::Mov, B::ToR(P_COORD, "y"), {b.Lit(GRADATION_ROW)});
    Sample(b, P_SAMPLE, unit, B::R(P_COORD, "xyxx"));
}

void EmitToon(B& b, const ModelPixelSources& s, int material) {
    if (material == SHADER_MODEL_MATERIAL_PLAIN) return;
    // Relies on the selector order plain, first kind, second kind. In the first kind, variants 2
    // and up add the diffuse ramp where the lower ones multiply, and odd variants also put
    // specular through its own ramp. Variant 3 therefore adds the one and multiplies by the other.
    if (material < SHADER_MODEL_MATERIAL_TOON2) {
        const int variant = material - SHADER_MODEL_MATERIAL_TOON1;
        SampleRamp(b, SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION, s.DiffuseRamp);
        const Op apply = variant >= 2 ? Op::Add : Op::Mul;
        b.Emit(apply, B::ToR(P_COLOUR, "xyz", true), {B::R(P_COLOUR), B::R(P_SAMPLE)});
        if (variant % 2 == 1) {
            SampleRamp(b, SHADER_MODEL_TEXTURE_SPECULAR_GRADATION, s.SpecularRamp);
            b.Emit(Op::Mul, B::ToR(P_SPECULAR, "xyz"), {B::R(P_SPECULAR), B::R(P_SAMPLE)});
        }
        return;
    }
    SampleRamp(b, SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION, s.IntensityRamp);
    b.Emit(Op::Mul, B::ToR(P_COLOUR, "xyz"), {B::R(P_COLOUR), B::R(P_SAMPLE)});
    // Counted from the second kind's start: 0 has no sphere map, 1 adds it and anything above
    // multiplies by it.
    const int sphere = material - SHADER_MODEL_MATERIAL_TOON2;
    if (sphere == 0) return;
    Sample(b, P_SAMPLE, SHADER_MODEL_TEXTURE_SPHERE, s.Sphere);
    b.Emit(sphere == 1 ? Op::Add : Op::Mul, B::ToR(P_COLOUR, "xyz", true), {B::R(P_COLOUR), B::R(P_SAMPLE)});
}

// The second diffuse layer over the colour, from coordinate set 1.
void EmitLayer(B& b, int layer) {
    if (layer == 0) return;
    Sample(b, P_SAMPLE, SHADER_MODEL_TEXTURE_SECOND_LAYER, B::In(SHADER_MODEL_VARYING_UV, "zwzz"));
    ShaderFamily_EmitLayerBlend(b, layer, P_COLOUR, P_SAMPLE);
}

}  // namespace

// Expects layer 1 or higher: 0 would land in the default branch, so EmitLayer returns first. The
// colour's alpha is kept in every mode, and the first mode also overwrites the sample's xyz.
void ShaderFamily_EmitLayerBlend(B& b, int layer, int colourTemp, int sampleTemp) {
    const ShaderSrc colour = B::R(colourTemp), over = B::R(sampleTemp);
    switch (layer - 1) {
    case 0:
        b.Emit(Op::Add, B::ToR(sampleTemp, "xyz"), {over, B::Neg(colour)});
        // The sample's w is still its alpha, as the line before masked it out. Colour 0.2 under
        // 0.6 with alpha 0.5 gives 0.2 + 0.4 x 0.5 = 0.4.
        b.Emit(Op::Mad, B::ToR(colourTemp, "xyz"), {B::R(sampleTemp), B::R(sampleTemp, "wwww"), colour});
        break;
    case 1: b.Emit(Op::Add, B::ToR(colourTemp, "xyz", true), {colour, over}); break;
    case 2: b.Emit(Op::Mul, B::ToR(colourTemp, "xyz"), {colour, over}); break;
    default:
        // Multiply, then double: 0.5 and 0.8 give 0.4, then 0.8, so a layer of 0.5 leaves the
        // colour unchanged.
        b.Emit(Op::Mul, B::ToR(colourTemp, "xyz"), {colour, over});
        b.Emit(Op::Add, B::ToR(colourTemp, "xyz", true), {colour, colour});
        break;
    }
}

// Both the diffuse texture and the specular map are sampled without a switch, so a material
// lacking one needs white bound there to keep its colours.
void ModelShaderParts::EmitPixelBody(B& b, const ModelPixelSources& s, int material, int layer, int alphaTest,
                                     int output) {
    const ShaderSrc uv0 = B::In(SHADER_MODEL_VARYING_UV, "xyxx");
    Sample(b, P_TEXEL, SHADER_MODEL_TEXTURE_DIFFUSE, uv0);
    b.Emit(Op::Mul, B::ToR(P_COLOUR), {B::R(P_TEXEL), s.Diffuse});
    Sample(b, P_SAMPLE, SHADER_MODEL_TEXTURE_SPECULAR_MAP, uv0);
    b.Emit(Op::Mul, B::ToR(P_SPECULAR), {B::R(P_SAMPLE), s.Specular});
    // Specular stays apart until the ramps are done, since one of them scales it alone. The layer
    // then covers the toon colour but not the highlights, which are added after it.
    EmitToon(b, s, material);
    EmitLayer(b, layer);
    b.Emit(Op::Add, B::ToR(P_COLOUR, "xyz", true), {B::R(P_COLOUR), B::R(P_SPECULAR)});
    // Follows the specular add, so the factor scales highlights as well, and with all four lanes
    // written it scales alpha too.
    b.Emit(Op::Mul, B::ToR(P_COLOUR), {B::R(P_COLOUR), B::C(K::FactorColor)});
    ShaderFamily_EmitAddColour(b);
    ShaderLighting_EmitFogBlend(b, P_COLOUR, s.Fog, P_SCRATCH);
    ShaderFamily_EmitGroupTestAndWrite(b, 0, alphaTest, ShaderTarget::D3D11, output);
}

ShaderProgram ShaderFamily_ModelPixel(int material, int layer, int alphaTest) {
    CheckRange(material, SHADER_MODEL_MATERIALS, "material selector");
    CheckRange(layer, SHADER_MODEL_LAYERS, "layer selector");
    CheckRange(alphaTest, SHADER_MODEL_ALPHA_TESTS, "alpha test");
    B b(ShaderStage::Pixel, EntryName("pvl_pixel", {material, layer, alphaTest}));
    AddVaryings(b, false);
    const int out = b.Output(Sem::Target, 0, 4);
    // The full texture count is declared for every variant, whichever units it samples, so units
    // keep their numbers across materials.
    b.Textures(SHADER_MODEL_TEXTURES);
    // Filled by position, so this list must follow the field order of ModelPixelSources.
    const ModelPixelSources sources{B::In(SHADER_MODEL_VARYING_DIFFUSE),        B::In(SHADER_MODEL_VARYING_SPECULAR),
                                    B::In(SHADER_MODEL_VARYING_FOG, "yyyy"),   B::In(SHADER_MODEL_VARYING_FOG, "zzzz"),
                                    B::In(SHADER_MODEL_VARYING_FOG, "wwww"),   B::In(SHADER_MODEL_VARYING_SPHERE, "xyxx"),
                                    B::In(SHADER_MODEL_VARYING_FOG, "xxxx")};
    EmitPixelBody(b, sources, material, layer, alphaTest, out);
    return b.Take();
}

// Takes the texture times the flat material colour, with no ramps, layer or specular, and with
// alpha test selector 0.
ShaderProgram ShaderFamily_ModelOutlinePixel() {
    B b(ShaderStage::Pixel, EntryName("outline_pixel", {}));
    AddVaryings(b, false);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(1);
    Sample(b, P_TEXEL, SHADER_MODEL_TEXTURE_DIFFUSE, B::In(SHADER_MODEL_VARYING_UV, "xyxx"));
    b.Emit(Op::Mul, B::ToR(P_COLOUR), {B::R(P_TEXEL), B::In(SHADER_MODEL_VARYING_DIFFUSE)});
    b.Emit(Op::Mul, B::ToR(P_COLOUR), {B::R(P_COLOUR), B::C(K::FactorColor)});
    ShaderFamily_EmitAddColour(b);
    ShaderLighting_EmitFogBlend(b, P_COLOUR, B::In(SHADER_MODEL_VARYING_FOG, "xxxx"), P_SCRATCH);
    ShaderFamily_EmitGroupTestAndWrite(b, 0, 0, ShaderTarget::D3D11, out);
    return b.Take();
}

// The depth into red; the texture's alpha still goes through the test.
ShaderProgram ShaderFamily_ModelShadowPixel(int alphaTest) {
    CheckRange(alphaTest, SHADER_MODEL_ALPHA_TESTS, "alpha test");
    B b(ShaderStage::Pixel, EntryName("shadowmap_pixel", {alphaTest}));
    AddVaryings(b, false);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(1);
    Sample(b, P_TEXEL, SHADER_MODEL_TEXTURE_DIFFUSE, B::In(SHADER_MODEL_VARYING_UV, "xyxx"));
    b.Emit(Op::Mul, B::ToR(P_COLOUR), {B::R(P_TEXEL), B::In(SHADER_MODEL_VARYING_DIFFUSE)});
    // Replaces the colour after the multiply, leaving texel alpha times diffuse alpha in w for the
    // test.
    b.Emit(Op::Mov, B::ToR(P_COLOUR, "xyz"), {B::In(SHADER_MODEL_VARYING_POSITION, "zzzz")});
    ShaderFamily_EmitGroupTestAndWrite(b, 0, alphaTest, ShaderTarget::D3D11, out);
    return b.Take();
}

namespace {

// An entry of the first block is at (skin x fogs + fog) x lightings + lighting. The per-pixel
// vertices sit between it and the outline block, so their count shifts all that follows.
void AddVertexFamilies(std::vector<ShaderProgram>& all) {
    for (int skin = 0; skin < SHADER_MODEL_SKINS; ++skin)
        for (int fog = 0; fog < SHADER_3D_FOG_KINDS; ++fog)
            for (int lighting = 0; lighting < SHADER_MODEL_VERTEX_LIGHTINGS; ++lighting)
                all.push_back(ShaderFamily_ModelVertex(skin, fog, lighting));
    ShaderFamily_AddModelPerPixelVertices(all);
    for (int skin = 0; skin < SHADER_MODEL_SKINS; ++skin)
        for (int fog = 0; fog < SHADER_3D_FOG_KINDS; ++fog) all.push_back(ShaderFamily_ModelOutlineVertex(skin, fog));
    for (int skin = 0; skin < SHADER_MODEL_SKINS; ++skin) all.push_back(ShaderFamily_ModelShadowVertex(skin));
}

// Here too the last selector runs fastest, and the outline and shadow programs close the list.
void AddPixelFamilies(std::vector<ShaderProgram>& all) {
    for (int material = 0; material < SHADER_MODEL_MATERIALS; ++material)
        for (int layer = 0; layer < SHADER_MODEL_LAYERS; ++layer)
            for (int test = 0; test < SHADER_MODEL_ALPHA_TESTS; ++test)
                all.push_back(ShaderFamily_ModelPixel(material, layer, test));
    ShaderFamily_AddModelPerPixelPixels(all);
    all.push_back(ShaderFamily_ModelOutlinePixel());
    for (int test = 0; test < SHADER_MODEL_ALPHA_TESTS; ++test) all.push_back(ShaderFamily_ModelShadowPixel(test));
}

}  // namespace

std::vector<ShaderProgram> ShaderFamily_D3D11Model() {
    std::vector<ShaderProgram> all;
    AddVertexFamilies(all);
    AddPixelFamilies(all);
    // Checked before the resize, which would otherwise hide a wrong number of programs.
    if (int(all.size()) != SHADER_MODEL_FAMILY_END) throw std::logic_error("model archive order");
    // When the archive has more entries than the families fill, the rest become default-made
    // programs, so the list has the archive's full length.
    all.resize(SHADER_MODEL_ENTRY_COUNT);
    return all;
}

}  // namespace TovixTools
