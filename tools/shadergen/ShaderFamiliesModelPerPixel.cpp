// The per-pixel model entries: the vertex shader places the vertex and hands
// on its view-space position, normal and tangent frame with the vertex
// colours; the pixel shader bends the normal by the normal map when the
// material has one and lights the pixel with the per-vertex entries' own
// lighting, toon terms and pixel body, so the two kinds agree on flat faces.
#include "ShaderBuilder.h"
#include "ShaderFamiliesModel.h"
#include "ShaderFamiliesModelParts.h"
#include "ShaderLighting3D.h"
#include "TvShaderArchiveModel.h"

namespace TovixTools {

using namespace Tovix;
using namespace ModelShaderParts;
using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;

namespace {

// Vertex temporaries past the placement's (the lighting block is unused here).
constexpr int V_TANGENT = V_LIGHTING, V_BINORMAL = V_LIGHTING + 1, V_TANGENT_WORLD = V_LIGHTING + 2,
              V_BINORMAL_WORLD = V_LIGHTING + 3, V_TANGENT_VIEW = V_LIGHTING + 4, V_BINORMAL_VIEW = V_LIGHTING + 5;
// Pixel temporaries past the body's (0 to 7).
constexpr int P_NORMAL = 8, P_LIT_DIFFUSE = 9, P_LIT_SPECULAR = 10, P_GRADATION = 11, P_RAMP = 12, P_SPHERE = 13,
              P_WORK = 14, P_LIGHTING = 17;
// The fog varying's lanes past the fog factor: the specular switch and the
// first-kind toon switch, which the pixel stage cannot read from the
// transform buffer (vertex slot only).
constexpr const char* SPECULAR_SWITCH_LANE = "y";
// EmitPixelLighting spells these two lanes out as "yyyy" and "zzzz" when it reads the fog varying,
// so moving a switch to another lane means changing those swizzles as well.
constexpr const char* TOON1_SWITCH_LANE = "z";

// The shared varyings, then the view-space position, normal, tangent and
// binormal (SHADER_MODEL_PPL_VARYING order).
void AddPerPixelVaryings(B& b, bool output) {
    // Both stages declare their list through this one function, the vertex shader as outputs and
    // the pixel shader as inputs, so the registers named by the SHADER_MODEL_PPL_VARYING constants
    // line up. The shared varyings have to come first, because the added ones are counted on from
    // them.
    AddVaryings(b, output);
    for (int i = 0; i < int(SHADER_MODEL_PPL_VARYING_COUNT) - int(SHADER_MODEL_VARYING_COUNT); ++i) {
        const int index = SHADER_MODEL_PPL_FIRST_VIEW_TEXCOORD + i;
        output ? b.Output(Sem::TexCoord, index, 4) : b.Input(Sem::TexCoord, index, 4);
    }
}

// Puts an input direction into a temporary with w = 0, as EmitLocal does for the normal, so that a
// four-lane product with a matrix row adds nothing of its translation.
void LoadDirection(B& b, int dst, int input) {
    b.Emit(Op::Mov, B::ToR(dst, "xyz"), {B::In(input, "xyzz")});
    b.Emit(Op::Mov, B::ToR(dst, "w"), {b.Lit(0.0f)});
}

// The varying is declared four lanes wide, so w gets a 0 rather than being left unwritten.
void OutDirection(B& b, int varying, int temp) {
    b.Emit(Op::Mov, B::ToOut(varying, "xyz"), {B::R(temp)});
    b.Emit(Op::Mov, B::ToOut(varying, "w"), {b.Lit(0.0f)});
}

// Runs after EmitPlace and EmitViewAndProjection, since it reads the view position, the view
// normal and, with a normal map, the world tangent and binormal they leave in temporaries.
void EmitPerPixelVaryings(B& b, const ModelInputs& in, int fog, bool normalMap) {
    const ShaderSrc switches = B::Cb(SHADER_3D_TRANSFORM_SLOT, SHADER_3D_SWITCHES, "zzzz");
    const ShaderSrc toon1 = B::Cb(SHADER_3D_TRANSFORM_SLOT, SHADER_MODEL_SCALAR, "yyyy");
    static_assert(SHADER_MODEL_TOON1_LANE == 1, "the toon switch is read from .y");
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_DIFFUSE), {B::In(in.Diffuse)});
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_SPECULAR), {B::In(in.Specular)});
    // One varying carries both texture coordinate pairs. A swizzle is read by destination lane, so
    // "xxxy" under the mask zw puts x into z and y into w: a second pair of (0.25, 0.75) arrives
    // as z = 0.25, w = 0.75.
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_UV, "xy"), {B::In(in.Uv0, "xyxx")});
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_UV, "zw"), {B::In(in.Uv1, "xxxy")});
    ShaderLighting_EmitFogFactor(b, fog, B::R(V_VIEW, "zzzz"), B::ToOut(SHADER_MODEL_VARYING_FOG, "x"), V_SCRATCH);
    // The switches are constants of the draw, so the three corners of a triangle carry the same
    // value and interpolation hands it to the pixel unchanged.
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_FOG, SPECULAR_SWITCH_LANE), {switches});
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_FOG, TOON1_SWITCH_LANE), {toon1});
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_FOG, "w"), {b.Lit(0.0f)});
    // The pixel stage takes its sphere coordinates from its own normal (P_SPHERE), so this varying
    // is filled only because the shared list declares it.
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_VARYING_SPHERE, "xy"), {b.Lit(0.0f)});
    b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_PPL_VARYING_VIEW_POSITION), {B::R(V_VIEW)});
    OutDirection(b, SHADER_MODEL_PPL_VARYING_VIEW_NORMAL, V_NORMAL_VIEW);
    // Without a normal map the tangent and binormal were never loaded or placed, so their
    // temporaries hold nothing to read. The varyings are still declared and get zeros.
    if (!normalMap) {
        b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_PPL_VARYING_VIEW_TANGENT), {b.Lit(0.0f)});
        b.Emit(Op::Mov, B::ToOut(SHADER_MODEL_PPL_VARYING_VIEW_BINORMAL), {b.Lit(0.0f)});
        return;
    }
    EmitToView(b, V_TANGENT_VIEW, V_TANGENT_WORLD);
    EmitToView(b, V_BINORMAL_VIEW, V_BINORMAL_WORLD);
    OutDirection(b, SHADER_MODEL_PPL_VARYING_VIEW_TANGENT, V_TANGENT_VIEW);
    OutDirection(b, SHADER_MODEL_PPL_VARYING_VIEW_BINORMAL, V_BINORMAL_VIEW);
}

// dst.xyz = v / |v|.
void Normalise(B& b, int dst, ShaderSrc v) {
    // The floor keeps a zero vector from becoming not-a-number: rsq(1e-20) is 1e10, and 1e10 x 0
    // is 0, where rsq(0) would give infinity x 0. Only x, y and z of v are read and w is the work
    // lane, so v may be dst itself.
    b.Emit(Op::Dp3, B::ToR(dst, "w"), {v, v});
    b.Emit(Op::Max, B::ToR(dst, "w"), {B::R(dst, "wwww"), b.Lit(1e-20f)});
    b.Emit(Op::Rsq, B::ToR(dst, "w"), {B::R(dst, "wwww")});
    b.Emit(Op::Mul, B::ToR(dst, "xyz"), {v, B::R(dst, "wwww")});
}

// The unit view normal of the pixel into P_NORMAL: the interpolated one, or
// the normal map's (its colour read as -1 .. 1 along the tangent, binormal
// and normal).
void EmitPixelNormal(B& b, bool normalMap) {
    const ShaderSrc normal = B::In(SHADER_MODEL_PPL_VARYING_VIEW_NORMAL, "xyzz");
    if (!normalMap) {
        Normalise(b, P_NORMAL, normal);
        return;
    }
    // The map is read at the first texture coordinate pair. A texel of (0.5, 0.5, 1) becomes (0,
    // 0, 1) and leaves the interpolated normal as it is; (1, 0.5, 0.5) becomes (1, 0, 0) and turns
    // it fully along the tangent. The three axes are not normalised one by one after
    // interpolation, only their weighted sum is.
    b.Emit(Op::Sample, B::ToR(P_WORK), {B::In(SHADER_MODEL_VARYING_UV, "xyxx")}, SHADER_MODEL_TEXTURE_NORMAL_MAP);
    b.Emit(Op::Mad, B::ToR(P_WORK, "xyz"), {B::R(P_WORK), b.Lit(2.0f), b.Lit(-1.0f)});
    b.Emit(Op::Mul, B::ToR(P_NORMAL, "xyz"), {B::In(SHADER_MODEL_PPL_VARYING_VIEW_TANGENT, "xyzz"), B::R(P_WORK, "xxxx")});
    b.Emit(Op::Mad, B::ToR(P_NORMAL, "xyz"),
           {B::In(SHADER_MODEL_PPL_VARYING_VIEW_BINORMAL, "xyzz"), B::R(P_WORK, "yyyy"), B::R(P_NORMAL)});
    b.Emit(Op::Mad, B::ToR(P_NORMAL, "xyz"), {normal, B::R(P_WORK, "zzzz"), B::R(P_NORMAL)});
    Normalise(b, P_NORMAL, B::R(P_NORMAL));
}

// The class combination's light types; a point-or-spot class reads its
// light's own type.
void ClassLightTypes(int classCombo, uint8_t* types) {
    // Class 1 stands for a point or a spot light, so it maps to the type whose cone is chosen in
    // the shader by the light's type word. The other classes pass through unchanged, 0 among them,
    // for which no light is emitted.
    const uint8_t* classes = Shader3D_LightComboTables().ClassTypes[classCombo];
    for (int i = 0; i < SHADER_3D_VERTEX_LIGHTS; ++i) types[i] = classes[i] == 1 ? SHADER_LIGHT_POINT_OR_SPOT : classes[i];
}

void EmitPixelLighting(B& b, int classCombo) {
    uint8_t types[SHADER_3D_VERTEX_LIGHTS];
    ClassLightTypes(classCombo, types);
    const ShaderSrc diffuse = B::In(SHADER_MODEL_VARYING_DIFFUSE);
    // The last value asks for the intensity sum in the w lane of the diffuse sum, which the
    // P_RAMP.w step below reads. The fog varying's y lane is the specular switch. P_NORMAL must
    // already be filled by EmitPixelNormal.
    const ShaderLightingInputs li{B::In(SHADER_MODEL_PPL_VARYING_VIEW_POSITION, "xyzz"), B::R(P_NORMAL), diffuse,
                                  B::In(SHADER_MODEL_VARYING_SPECULAR), B::In(SHADER_MODEL_VARYING_FOG, "yyyy"), true};
    ShaderLighting_Emit(b, types, SHADER_3D_VERTEX_LIGHTS, li, P_LIGHTING, P_LIT_DIFFUSE, P_LIT_SPECULAR);
    // Has to follow ShaderLighting_Emit, whose sums it reads and whose lit diffuse it may replace.
    // The three work registers are 14, 15 and 16, directly below the lighting block at 17, so a
    // fourth would run into that block.
    EmitToonTerms(b, {P_LIGHTING, P_LIT_DIFFUSE, P_GRADATION, P_WORK, P_WORK + 1, P_WORK + 2, diffuse,
                      B::In(SHADER_MODEL_VARYING_FOG, "zzzz")});
    // The ramp coordinates are saturated to stay within 0 to 1. P_WORK is free again here, as the
    // toon terms are finished with it.
    EmitLargest(b, P_GRADATION, P_WORK, B::ToR(P_RAMP, "y", true));
    EmitLargest(b, P_LIT_SPECULAR, P_WORK, B::ToR(P_RAMP, "z", true));
    // The sum runs over several lights and can pass 1: two lights of weight 1 that each meet the
    // normal at 0.8 give 1.6, which is cut to 1.
    b.Emit(Op::Mov, B::ToR(P_RAMP, "w", true), {B::R(P_LIGHTING + SHADER_LIGHTING_DIFFUSE_SUM, "wwww")});
    // Maps the normal's x and y from -1 .. 1 to 0 .. 1 with y turned over, since texture rows
    // count downwards. A normal facing straight along z gives the centre (0.5, 0.5), and one
    // pointing up, (0, 1, 0), gives (0.5, 0).
    b.Emit(Op::Mad, B::ToR(P_SPHERE, "xy"), {B::R(P_NORMAL, "xyxx"), b.Lit(0.5f, -0.5f, 0.0f, 0.0f), b.Lit(0.5f)});
}

}  // namespace

// Selectors are checked before anything is declared, so a bad one throws without a half-built
// program. The steps depend on each other: local vectors, then world, then view, then the varyings
// made from them.
ShaderProgram ShaderFamily_ModelPerPixelVertex(int skin, int normalMap, int fog) {
    CheckRange(skin, SHADER_MODEL_SKINS, "skin kind");
    CheckRange(normalMap, SHADER_MODEL_NORMAL_MAPS, "normal-map selector");
    CheckRange(fog, SHADER_3D_FOG_KINDS, "fog kind");
    B b(ShaderStage::Vertex, EntryName("ppl_vertex", {skin, normalMap, fog}));
    const ModelInputs in = AddModelInputs(b, skin, normalMap != 0);
    AddPerPixelVaryings(b, true);
    EmitLocal(b, in);
    std::vector<ModelDirection> directions{{V_NORMAL, V_NORMAL_WORLD}};
    if (normalMap) {
        // in.Tangent and in.Binormal are real inputs only because AddModelInputs was asked for the
        // frame under the same condition; otherwise they stay at -1.
        LoadDirection(b, V_TANGENT, in.Tangent);
        LoadDirection(b, V_BINORMAL, in.Binormal);
        directions.push_back({V_TANGENT, V_TANGENT_WORLD});
        directions.push_back({V_BINORMAL, V_BINORMAL_WORLD});
    }
    EmitPlace(b, in, skin, directions);
    EmitViewAndProjection(b);
    EmitPerPixelVaryings(b, in, fog, normalMap != 0);
    return b.Take();
}

ShaderProgram ShaderFamily_ModelPerPixelPixel(int classCombo, int normalMap, int material, int layer, int alphaTest) {
    CheckRange(classCombo, SHADER_3D_CLASS_COMBOS, "light class combination");
    CheckRange(normalMap, SHADER_MODEL_NORMAL_MAPS, "normal-map selector");
    CheckRange(material, SHADER_MODEL_MATERIALS, "material selector");
    CheckRange(layer, SHADER_MODEL_LAYERS, "layer selector");
    CheckRange(alphaTest, SHADER_MODEL_ALPHA_TESTS, "alpha test");
    B b(ShaderStage::Pixel, EntryName("ppl_pixel", {classCombo, normalMap, material, layer, alphaTest}));
    AddPerPixelVaryings(b, false);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(SHADER_MODEL_TEXTURES);
    EmitPixelNormal(b, normalMap != 0);
    EmitPixelLighting(b, classCombo);
    // P_RAMP's lanes are handed over in the order EmitPixelLighting filled them: y from the light
    // alone, z from the lit specular, w the intensity sum.
    const ModelPixelSources sources{B::R(P_LIT_DIFFUSE),  B::R(P_LIT_SPECULAR), B::R(P_RAMP, "yyyy"),
                                    B::R(P_RAMP, "zzzz"), B::R(P_RAMP, "wwww"),  B::R(P_SPHERE, "xyxx"),
                                    B::In(SHADER_MODEL_VARYING_FOG, "xxxx")};
    EmitPixelBody(b, sources, material, layer, alphaTest, out);
    return b.Take();
}

// Appends to the list with the last selector running fastest, so an entry lies at (skin x
// SHADER_MODEL_NORMAL_MAPS + normalMap) x SHADER_3D_FOG_KINDS + fog past the size the list had on
// entry. Changing the nesting moves the entries.
void ShaderFamily_AddModelPerPixelVertices(std::vector<ShaderProgram>& all) {
    for (int skin = 0; skin < SHADER_MODEL_SKINS; ++skin)
        for (int normalMap = 0; normalMap < SHADER_MODEL_NORMAL_MAPS; ++normalMap)
            for (int fog = 0; fog < SHADER_3D_FOG_KINDS; ++fog)
                all.push_back(ShaderFamily_ModelPerPixelVertex(skin, normalMap, fog));
}

// Appends in the same manner, the class combination slowest and the alpha test fastest. Two
// entries that differ only in the alpha test are neighbours, while a step in the class combination
// skips a whole set of the other four selectors.
void ShaderFamily_AddModelPerPixelPixels(std::vector<ShaderProgram>& all) {
    for (int classes = 0; classes < SHADER_3D_CLASS_COMBOS; ++classes)
        for (int normalMap = 0; normalMap < SHADER_MODEL_NORMAL_MAPS; ++normalMap)
            for (int material = 0; material < SHADER_MODEL_MATERIALS; ++material)
                for (int layer = 0; layer < SHADER_MODEL_LAYERS; ++layer)
                    for (int test = 0; test < SHADER_MODEL_ALPHA_TESTS; ++test)
                        all.push_back(ShaderFamily_ModelPerPixelPixel(classes, normalMap, material, layer, test));
}

}  // namespace TovixTools
