#include "ShaderFamiliesModelD3D9.h"

#include <stdexcept>
#include <string>

#include "ShaderBuilder.h"
#include "ShaderFamiliesModel.h"
#include "ShaderLighting3D.h"
#include "Sm2Encoder.h"
#include "TvShaderArchiveModelD3D9.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;
using K = ShaderConstant;

namespace {

static_assert(SHADER_D9MODEL_V_FIRST_LITERAL == SM2_VS_FIRST_LITERAL, "the bones end where the literals begin");

// Vertex temporaries (vs_2_0 has twelve).
constexpr int V_POINT = 0, V_EYE = 1, V_WORLD = 2, V_SCRATCH = 3, V_VIEW = 4, V_NORMAL = 5, V_CD = 6, V_CS = 7,
              V_DIFFUSE = 8, V_AMBIENT = 9, V_SPECULAR = 10, V_LIGHT = 11;
// The blended bone matrix's three rows, before the lighting sums need
// those temporaries.
constexpr int V_SKIN_ROW0 = V_DIFFUSE;
constexpr int BONE_GROUP = 4;
// Pixel temporaries.
constexpr int P_COLOUR = 0, P_SAMPLE = 1, P_SPECULAR = 2, P_ADD = 3;

// The fog factor goes out after the varyings the pixel entries read.
constexpr int FOG_OUTPUT = SHADER_D9MODEL_VARYING_COUNT;

// The processor lighting's floor for the largest channel of a colour turned
// to its full brightness.
constexpr float BRIGHTNESS_FLOOR = 1e-5f;
constexpr float NORMAL_FLOOR = 1e-20f;
constexpr float GRADATION_ROW = 0.5f;

const char* const LANES[4] = {"x", "y", "z", "w"};
const char* const SPREAD[4] = {"xxxx", "yyyy", "zzzz", "wwww"};

// Register `reg` of the model constant area (TvShaderArchiveModelD3D9.h).
ShaderSrc Reg(int reg, const char* swizzle = "xyzw") { return B::Cb(0, reg, swizzle); }
ShaderSrc LightReg(int light, int field, const char* swizzle = "xyzw") {
    return Reg(SHADER_D9MODEL_V_LIGHTS + SHADER_D9MODEL_V_LIGHT_VEC4S * light + field, swizzle);
}

std::string Named(const char* table, std::initializer_list<int> selectors) {
    std::string name = std::string("d3d9model_") + table;
    for (int s : selectors) name += "_" + std::to_string(s);
    return name;
}

void CheckRange(int value, int count, const char* what) {
    if (value < 0 || value >= count) throw std::invalid_argument(std::string("no such ") + what);
}

struct D9Inputs {
    int Position, Normal, Diffuse, Specular, Set0, Set1;
    int Bones[2], Weights[2];  // a group of four each; -1 where the skin has none
};

int BoneGroups(int skin) { return skin; }  // 4 bones a group

// The inputs in the order of the model declaration of the skin.
D9Inputs AddInputs(B& b, int skin) {
    D9Inputs in;
    in.Position = b.Input(Sem::Position, 0, 3);
    for (int g = 0; g < 2; ++g) in.Bones[g] = g < BoneGroups(skin) ? b.Input(Sem::BlendIndices, g, 4) : -1;
    for (int g = 0; g < 2; ++g) in.Weights[g] = g < BoneGroups(skin) ? b.Input(Sem::BlendWeight, g, 4) : -1;
    in.Normal = b.Input(Sem::Normal, 0, 3);
    in.Diffuse = b.Input(Sem::Color, 0, 4);
    in.Specular = b.Input(Sem::Color, 1, 4);
    in.Set0 = b.Input(Sem::TexCoord, 0, 4);
    in.Set1 = b.Input(Sem::TexCoord, 1, 4);
    return in;
}

// The varyings, in SHADER_D9MODEL_VARYING order.
void AddVaryings(B& b, bool output) {
    auto add = [&](Sem semantic, int index, int components) {
        return output ? b.Output(semantic, index, components) : b.Input(semantic, index, components);
    };
    add(Sem::Position, 0, 4);
    add(Sem::Color, 0, 4);
    add(Sem::Color, 1, 4);
    for (int set = 0; set < SHADER_D9MODEL_VARYING_COUNT - SHADER_D9MODEL_VARYING_SET0; ++set) add(Sem::TexCoord, set, 2);
}

// The three rows a point is placed by: the world registers, or the
// temporaries holding the blended bone matrix.
struct PlaceRows {
    ShaderSrc Row[3];
};

PlaceRows RegisterRows(int first) { return {{Reg(first), Reg(first + 1), Reg(first + 2)}}; }

PlaceRows SkinRows() { return {{B::R(V_SKIN_ROW0), B::R(V_SKIN_ROW0 + 1), B::R(V_SKIN_ROW0 + 2)}}; }

void Rows(B& b, Op op, ShaderDst dst, ShaderSrc from, const PlaceRows& rows) {
    for (int i = 0; i < 3; ++i) {
        dst.Mask = uint8_t(1 << i);
        b.Emit(op, dst, {from, rows.Row[i]});
    }
}

void Rows(B& b, Op op, ShaderDst dst, ShaderSrc from, int firstRow) { Rows(b, op, dst, from, RegisterRows(firstRow)); }

// The blended matrix: the sum over the vertex's bones of weight x the
// bone's rows, each bone picked through the address register by its byte
// (the bone's first register, relative to the first bone).
void EmitSkinRows(B& b, const D9Inputs& in, int skin) {
    static const char* const lane[BONE_GROUP] = {"xxxx", "yyyy", "zzzz", "wwww"};
    for (int bone = 0; bone < BONE_GROUP * BoneGroups(skin); ++bone) {
        const int group = bone / BONE_GROUP;
        b.Emit(Op::Mova, B::ToA0(), {B::In(in.Bones[group], lane[bone % BONE_GROUP])});
        const ShaderSrc weight = B::In(in.Weights[group], lane[bone % BONE_GROUP]);
        for (int row = 0; row < 3; ++row) {
            const ShaderSrc matrix = B::CbA0(SHADER_D9MODEL_V_BONES + row, "x");
            if (bone == 0) b.Emit(Op::Mul, B::ToR(V_SKIN_ROW0 + row), {matrix, weight});
            else b.Emit(Op::Mad, B::ToR(V_SKIN_ROW0 + row), {matrix, weight, B::R(V_SKIN_ROW0 + row)});
        }
    }
}

// dst.xyz = v / |v|.
void Normalise(B& b, int dst, ShaderSrc v) {
    b.Emit(Op::Dp3, B::ToR(V_SCRATCH, "w"), {v, v});
    b.Emit(Op::Max, B::ToR(V_SCRATCH, "w"), {B::R(V_SCRATCH, "wwww"), b.Lit(NORMAL_FLOOR)});
    b.Emit(Op::Rsq, B::ToR(V_SCRATCH, "w"), {B::R(V_SCRATCH, "wwww")});
    b.Emit(Op::Mul, B::ToR(dst, "xyz"), {v, B::R(V_SCRATCH, "wwww")});
}

// World (or the skin), view and projection; the unit view normal into
// V_NORMAL.
void EmitPlace(B& b, const D9Inputs& in, ShaderSrc point, const PlaceRows& world) {
    Rows(b, Op::Dp4, B::ToR(V_WORLD), point, world);
    b.Emit(Op::Mov, B::ToR(V_WORLD, "w"), {b.Lit(1.0f)});
    Rows(b, Op::Dp4, B::ToR(V_VIEW), B::R(V_WORLD), SHADER_D9MODEL_V_VIEW);
    b.Emit(Op::Mov, B::ToR(V_VIEW, "w"), {b.Lit(1.0f)});
    for (int i = 0; i < 4; ++i)
        b.Emit(Op::Dp4, B::ToOut(SHADER_D9MODEL_VARYING_POSITION, LANES[i]), {B::R(V_VIEW), Reg(SHADER_D9MODEL_V_PROJECTION + i)});
    Rows(b, Op::Dp3, B::ToR(V_SCRATCH), B::In(in.Normal, "xyzz"), world);
    Rows(b, Op::Dp3, B::ToR(V_NORMAL), B::R(V_SCRATCH), SHADER_D9MODEL_V_VIEW);
    Normalise(b, V_NORMAL, B::R(V_NORMAL));
}

// The fog factor of the view-space depth into oFog, as the fixed-function
// vertex fog makes it from the same registers (vs_2_0 has no saturate: the
// factor is clamped by hand); 1, no fog, for entries drawn without it. The
// scalar is written whole, as the platform's assembler writes oFog.
void EmitFog(B& b, int fog) {
    const ShaderDst out = B::ToOut(FOG_OUTPUT);
    const ShaderSrc z = B::R(V_VIEW, "zzzz"), f = B::R(V_SCRATCH, "xxxx");
    if (fog == SHADER_D9MODEL_FOG_NONE) {
        b.Emit(Op::Mov, out, {b.Lit(1.0f)});
        return;
    }
    if (fog == SHADER_D9MODEL_FOG_LINEAR) {
        b.Emit(Op::Mad, B::ToR(V_SCRATCH, "x"), {z, Reg(SHADER_D9MODEL_V_FOG, "yyyy"), Reg(SHADER_D9MODEL_V_FOG, "xxxx")});
    } else {
        // e ^ -x as 2 ^ (-x log2 e), with e from the register.
        b.Emit(Op::Mul, B::ToR(V_SCRATCH, "x"), {z, Reg(SHADER_D9MODEL_V_FOG, "zzzz")});
        if (fog == SHADER_D9MODEL_FOG_EXP2) b.Emit(Op::Mul, B::ToR(V_SCRATCH, "x"), {f, f});
        b.Emit(Op::Log, B::ToR(V_SCRATCH, "y"), {Reg(SHADER_D9MODEL_V_FOG, "wwww")});
        b.Emit(Op::Mul, B::ToR(V_SCRATCH, "x"), {f, B::Neg(B::R(V_SCRATCH, "yyyy"))});
        b.Emit(Op::Exp, B::ToR(V_SCRATCH, "x"), {f});
    }
    b.Emit(Op::Max, B::ToR(V_SCRATCH, "x"), {f, b.Lit(0.0f)});
    b.Emit(Op::Min, out, {f, b.Lit(1.0f)});
}

// The point with w = 1, and the rows that place it.
PlaceRows EmitPoint(B& b, const D9Inputs& in, int skin) {
    b.Emit(Op::Mov, B::ToR(V_POINT, "xyz"), {B::In(in.Position, "xyzz")});
    b.Emit(Op::Mov, B::ToR(V_POINT, "w"), {b.Lit(1.0f)});
    if (skin == SHADER_D9MODEL_SKIN_RIGID) return RegisterRows(SHADER_D9MODEL_V_WORLD);
    EmitSkinRows(b, in, skin);
    return SkinRows();
}

// dst = material + switch x (vertex - material). A vs_2_0 instruction reads
// one constant register at most: the switch goes through a temporary.
void EmitSource(B& b, int dst, ShaderSrc vertex, int material, const char* lane) {
    b.Emit(Op::Mov, B::ToR(V_SCRATCH), {Reg(SHADER_D9MODEL_V_SOURCES, lane)});
    b.Emit(Op::Add, B::ToR(dst), {vertex, B::Neg(Reg(material))});
    b.Emit(Op::Mad, B::ToR(dst), {B::R(dst), B::R(V_SCRATCH), Reg(material)});
}

// After the vertex is placed its point and world temporaries are free: the
// share of a point or spot light is worked out in them.
constexpr int V_SHARE = V_POINT;  // .w the light's share
constexpr int V_TERMS = V_WORLD;  // (1, d, d^2), then the cone

// Towards a point or spot light: the unit vector into V_LIGHT and its share
// into V_SHARE.w (ShaderLighting_EmitLightShare). Plain materials take the
// fixed-function lighting's share: nothing beyond the range, and the spot
// cone's falloff; the processor lighting of toon materials has no range and
// a linear cone (0 outside the outer one, 1 inside the inner one).
void EmitLocalLight(B& b, int light, int kind, int toon) {
    const bool plain = toon == SHADER_D9MODEL_TOON_PLAIN;
    ShaderLightShare share{};
    share.LitPoint = B::R(V_VIEW);
    share.Position = LightReg(light, SHADER_D9MODEL_V_LIGHT_POSITION);
    share.Direction = LightReg(light, SHADER_D9MODEL_V_LIGHT_DIRECTION);
    share.Attenuation = LightReg(light, SHADER_D9MODEL_V_LIGHT_ATTENUATION);
    share.RangeSquared = LightReg(light, SHADER_D9MODEL_V_LIGHT_ATTENUATION, "wwww");
    share.CosHalfPhi = LightReg(light, SHADER_D9MODEL_V_LIGHT_CONE, "xxxx");
    share.ConeScale = LightReg(light, SHADER_D9MODEL_V_LIGHT_CONE, "yyyy");
    share.Falloff = LightReg(light, SHADER_D9MODEL_V_LIGHT_CONE, "zzzz");
    share.Light = V_LIGHT;
    share.Share = V_SHARE;
    share.DistanceLanes[0] = "y";
    share.DistanceLanes[1] = "z";
    share.Terms = V_TERMS;
    share.Cone = V_TERMS;
    share.LinearLane = "x";
    share.ConeKind = kind != SHADER_D9MODEL_LIGHT_SPOT ? SHADER_CONE_NONE
                     : plain                           ? SHADER_CONE_FALLOFF
                                                       : SHADER_CONE_LINEAR;
    share.RangeCut = plain;
    share.NormaliseDirection = false;  // the constants hold it unit length
    share.ShaderModel2 = true;
    share.Floor = NORMAL_FLOOR;
    ShaderLighting_EmitLightShare(b, share);
}

// One light into the sums: diffuse colour x max(0, N.L), the ambient, the
// specular colour x max(0, N.H)^power, and N.L in the diffuse sum's w (the
// processor lighting's intensity); a point or spot light's share weighs the
// diffuse and specular terms, and for plain materials the ambient too, as
// the fixed-function lighting does (the processor lighting of toon
// materials adds its ambient whole).
void EmitLight(B& b, int light, int kind, int toon) {
    const bool local = kind != SHADER_D9MODEL_LIGHT_DIRECTIONAL;
    if (local) EmitLocalLight(b, light, kind, toon);
    else Normalise(b, V_LIGHT, B::Neg(LightReg(light, SHADER_D9MODEL_V_LIGHT_DIRECTION)));
    b.Emit(Op::Dp3, B::ToR(V_SCRATCH, "x"), {B::R(V_NORMAL), B::R(V_LIGHT)});
    b.Emit(Op::Max, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx"), b.Lit(0.0f)});
    if (local) b.Emit(Op::Mul, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx"), B::R(V_SHARE, "wwww")});
    b.Emit(Op::Mad, B::ToR(V_DIFFUSE, "xyz"), {LightReg(light, SHADER_D9MODEL_V_LIGHT_DIFFUSE), B::R(V_SCRATCH, "xxxx"),
                                               B::R(V_DIFFUSE)});
    b.Emit(Op::Add, B::ToR(V_DIFFUSE, "w"), {B::R(V_DIFFUSE, "wwww"), B::R(V_SCRATCH, "xxxx")});
    if (local && toon == SHADER_D9MODEL_TOON_PLAIN) {
        b.Emit(Op::Mad, B::ToR(V_AMBIENT, "xyz"), {LightReg(light, SHADER_D9MODEL_V_LIGHT_AMBIENT), B::R(V_SHARE, "wwww"),
                                                   B::R(V_AMBIENT)});
    } else {
        b.Emit(Op::Add, B::ToR(V_AMBIENT, "xyz"), {B::R(V_AMBIENT), LightReg(light, SHADER_D9MODEL_V_LIGHT_AMBIENT)});
    }
    // Blinn's half vector between the light and the eye.
    b.Emit(Op::Add, B::ToR(V_LIGHT, "xyz"), {B::R(V_LIGHT), B::R(V_EYE)});
    Normalise(b, V_LIGHT, B::R(V_LIGHT));
    b.Emit(Op::Dp3, B::ToR(V_SCRATCH, "x"), {B::R(V_NORMAL), B::R(V_LIGHT)});
    b.Emit(Op::Max, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx"), b.Lit(0.0f)});
    // 0 ^ power stays 0: log2 0 is -infinity, which exp2 turns back into 0.
    b.Emit(Op::Log, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx")});
    b.Emit(Op::Mul, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx"), Reg(SHADER_D9MODEL_V_POWER, "xxxx")});
    b.Emit(Op::Exp, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx")});
    if (local) b.Emit(Op::Mul, B::ToR(V_SCRATCH, "x"), {B::R(V_SCRATCH, "xxxx"), B::R(V_SHARE, "wwww")});
    b.Emit(Op::Mad, B::ToR(V_SPECULAR, "xyz"), {LightReg(light, SHADER_D9MODEL_V_LIGHT_SPECULAR),
                                                B::R(V_SCRATCH, "xxxx"), B::R(V_SPECULAR)});
}

// The largest of a temporary's red, green and blue into dst.
void EmitLargest(B& b, ShaderSrc from, ShaderDst dst) {
    from.Swizzle = ShaderSwizzle("xxxx");
    ShaderSrc y = from, z = from;
    y.Swizzle = ShaderSwizzle("yyyy");
    z.Swizzle = ShaderSwizzle("zzzz");
    b.Emit(Op::Max, B::ToR(V_SCRATCH, "x"), {from, y});
    b.Emit(Op::Max, dst, {B::R(V_SCRATCH, "xxxx"), z});
}

// A colour at its full brightness: each channel over the largest, white
// when the colour is (next to) black.
void EmitFullBrightness(B& b, int reg) {
    EmitLargest(b, B::R(reg), B::ToR(V_SCRATCH, "y"));
    b.Emit(Op::Max, B::ToR(V_SCRATCH, "z"), {B::R(V_SCRATCH, "yyyy"), b.Lit(BRIGHTNESS_FLOOR)});
    b.Emit(Op::Rcp, B::ToR(V_SCRATCH, "z"), {B::R(V_SCRATCH, "zzzz")});
    b.Emit(Op::Mad, B::ToR(V_SCRATCH, "w"), {B::R(V_SCRATCH, "yyyy"), B::Neg(B::R(V_SCRATCH, "zzzz")), b.Lit(1.0f)});
    b.Emit(Op::Mad, B::ToR(reg, "xyz"), {B::R(reg), B::R(V_SCRATCH, "zzzz"), B::R(V_SCRATCH, "wwww")});
}

void EmitUnlit(B& b) {
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_DIFFUSE), {B::R(V_CD)});
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_SPECULAR), {b.Lit(0.0f)});
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_GRADATION), {b.Lit(1.0f)});
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_SPECULAR_GRADATION), {b.Lit(0.0f, GRADATION_ROW, 0.0f, 0.0f)});
}

// The colours and gradation coordinates from the sums, as the fixed-function
// lighting (plain) or the processor lighting (toon kinds) makes them.
void EmitLitOutputs(B& b, int toon) {
    const ShaderDst diffuse = B::ToOut(SHADER_D9MODEL_VARYING_DIFFUSE, "xyz", true);
    const ShaderDst specular = B::ToOut(SHADER_D9MODEL_VARYING_SPECULAR, "xyz", true);
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_DIFFUSE, "w"), {B::R(V_CD, "wwww")});
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_SPECULAR, "w"), {B::R(V_CS, "wwww")});
    const ShaderDst gradation = B::ToOut(SHADER_D9MODEL_VARYING_GRADATION);
    const ShaderDst specularGradation = B::ToOut(SHADER_D9MODEL_VARYING_SPECULAR_GRADATION);
    b.Emit(Op::Mul, B::ToR(V_SPECULAR, "xyz"), {B::R(V_SPECULAR), Reg(SHADER_D9MODEL_V_SOURCES, "zzzz")});
    if (toon == SHADER_D9MODEL_TOON1) {
        b.Emit(Op::Add, B::ToR(V_AMBIENT, "xyz"), {B::R(V_AMBIENT), B::R(V_DIFFUSE)});
        b.Emit(Op::Mov, B::ToR(V_EYE), {b.Lit(GRADATION_ROW)});
        EmitLargest(b, B::R(V_AMBIENT), B::ToR(V_EYE, "x"));
        EmitLargest(b, B::R(V_AMBIENT), B::ToR(V_EYE, "y"));
        b.Emit(Op::Mov, gradation, {B::R(V_EYE)});
        EmitLargest(b, B::R(V_SPECULAR), B::ToR(V_EYE, "x"));
        b.Emit(Op::Mov, specularGradation, {B::R(V_EYE)});
        EmitFullBrightness(b, V_DIFFUSE);
        EmitFullBrightness(b, V_SPECULAR);
        b.Emit(Op::Mul, diffuse, {B::R(V_DIFFUSE), B::R(V_CD)});
        b.Emit(Op::Mul, specular, {B::R(V_SPECULAR), B::R(V_CS)});
        return;
    }
    b.Emit(Op::Add, B::ToR(V_AMBIENT, "xyz"), {B::R(V_AMBIENT), Reg(SHADER_D9MODEL_V_AMBIENT)});
    b.Emit(Op::Mad, diffuse, {B::R(V_CD), B::R(V_DIFFUSE), B::R(V_AMBIENT)});
    if (toon == SHADER_D9MODEL_TOON2) b.Emit(Op::Mov, B::ToR(V_SPECULAR, "xyz", true), {B::R(V_SPECULAR)});
    b.Emit(Op::Mul, specular, {B::R(V_SPECULAR), B::R(V_CS)});
    b.Emit(Op::Mov, gradation, {B::R(V_DIFFUSE, "wwww")});
    b.Emit(Op::Mov, specularGradation, {b.Lit(0.0f, GRADATION_ROW, 0.0f, 0.0f)});
}

void EmitLighting(B& b, int lighting, int toon) {
    if (lighting == 0) return EmitUnlit(b);
    Normalise(b, V_EYE, B::Neg(B::R(V_VIEW)));
    for (int reg : {V_DIFFUSE, V_AMBIENT, V_SPECULAR}) b.Emit(Op::Mov, B::ToR(reg), {b.Lit(0.0f)});
    for (int light = 0; light < ShaderD9Model_LightingCount(lighting); ++light)
        EmitLight(b, light, ShaderD9Model_LightingKind(lighting, light), toon);
    EmitLitOutputs(b, toon);
}

// The coordinate sets (set 0 scaled by the coordinate rows) and the sphere
// coordinates of the view normal.
void EmitSets(B& b, const D9Inputs& in) {
    for (int i = 0; i < 2; ++i)
        b.Emit(Op::Dp4, B::ToOut(SHADER_D9MODEL_VARYING_SET0, LANES[i]), {B::In(in.Set0), Reg(SHADER_D9MODEL_V_COORD_ROWS + i)});
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_SET1), {B::In(in.Set1)});
    b.Emit(Op::Mul, B::ToR(V_SCRATCH), {B::R(V_NORMAL), b.Lit(0.5f, -0.5f, 0.0f, 0.0f)});
    b.Emit(Op::Add, B::ToOut(SHADER_D9MODEL_VARYING_SPHERE), {B::R(V_SCRATCH), b.Lit(0.5f)});
}

}  // namespace

ShaderProgram ShaderFamily_D3D9ModelVertex(int skin, int fog, int lighting, int toon) {
    CheckRange(skin, SHADER_D9MODEL_SKINS, "skin kind");
    CheckRange(fog, SHADER_D9MODEL_FOGS, "fog mode");
    CheckRange(lighting, SHADER_D9MODEL_LIGHTINGS, "lighting");
    CheckRange(toon, SHADER_D9MODEL_TOONS, "toon kind");
    B b(ShaderStage::Vertex, Named("vertex", {skin, fog, lighting, toon}));
    const D9Inputs in = AddInputs(b, skin);
    AddVaryings(b, true);
    b.Output(Sem::Fog, 0, 1);
    EmitPlace(b, in, B::R(V_POINT), EmitPoint(b, in, skin));
    EmitFog(b, fog);
    EmitSource(b, V_CD, B::In(in.Diffuse), SHADER_D9MODEL_V_MATERIAL_DIFFUSE, "xxxx");
    EmitSource(b, V_CS, B::In(in.Specular), SHADER_D9MODEL_V_MATERIAL_SPECULAR, "yyyy");
    EmitLighting(b, lighting, toon);
    EmitSets(b, in);
    return b.Take();
}

// Out along the normal by the width the draw computed; the pixel entry
// colours it.
ShaderProgram ShaderFamily_D3D9ModelOutlineVertex(int skin, int fog) {
    CheckRange(skin, SHADER_D9MODEL_SKINS, "skin kind");
    CheckRange(fog, SHADER_D9MODEL_FOGS, "fog mode");
    B b(ShaderStage::Vertex, Named("outline_vertex", {skin, fog}));
    const D9Inputs in = AddInputs(b, skin);
    AddVaryings(b, true);
    b.Output(Sem::Fog, 0, 1);
    const PlaceRows rows = EmitPoint(b, in, skin);
    b.Emit(Op::Mad, B::ToR(V_POINT, "xyz"),
           {B::In(in.Normal, "xyzz"), Reg(SHADER_D9MODEL_V_OUTLINE_WIDTH, "xxxx"), B::R(V_POINT)});
    EmitPlace(b, in, B::R(V_POINT), rows);
    EmitFog(b, fog);
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_DIFFUSE), {b.Lit(1.0f)});
    b.Emit(Op::Mov, B::ToOut(SHADER_D9MODEL_VARYING_SPECULAR), {b.Lit(0.0f)});
    for (int v = SHADER_D9MODEL_VARYING_SET0; v < SHADER_D9MODEL_VARYING_COUNT; ++v)
        b.Emit(Op::Mov, B::ToOut(v), {b.Lit(0.0f)});
    return b.Take();
}

namespace {

void Sample(B& b, int dst, int unit, int varying) {
    b.Emit(Op::Sample, B::ToR(dst), {B::In(varying)}, unit);
}

void EmitToon(B& b, int material) {
    if (material == SHADER_MODEL_MATERIAL_PLAIN) return;
    Sample(b, P_SAMPLE, SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION, SHADER_D9MODEL_VARYING_GRADATION);
    if (material < SHADER_MODEL_MATERIAL_TOON2) {
        const int variant = material - SHADER_MODEL_MATERIAL_TOON1;
        b.Emit(variant >= 2 ? Op::Add : Op::Mul, B::ToR(P_COLOUR, "xyz", true), {B::R(P_COLOUR), B::R(P_SAMPLE)});
        if (variant % 2 == 0) return;
        Sample(b, P_SAMPLE, SHADER_MODEL_TEXTURE_SPECULAR_GRADATION, SHADER_D9MODEL_VARYING_SPECULAR_GRADATION);
        b.Emit(Op::Mul, B::ToR(P_SPECULAR, "xyz"), {B::R(P_SPECULAR), B::R(P_SAMPLE)});
        return;
    }
    b.Emit(Op::Mul, B::ToR(P_COLOUR, "xyz"), {B::R(P_COLOUR), B::R(P_SAMPLE)});
    const int sphere = material - SHADER_MODEL_MATERIAL_TOON2;
    if (sphere == 0) return;
    Sample(b, P_SAMPLE, SHADER_MODEL_TEXTURE_SPHERE, SHADER_D9MODEL_VARYING_SPHERE);
    b.Emit(sphere == 1 ? Op::Add : Op::Mul, B::ToR(P_COLOUR, "xyz", true), {B::R(P_COLOUR), B::R(P_SAMPLE)});
}

void EmitLayer(B& b, int layer) {
    if (layer == 0) return;
    Sample(b, P_SAMPLE, SHADER_MODEL_TEXTURE_SECOND_LAYER, SHADER_D9MODEL_VARYING_SET1);
    ShaderFamily_EmitLayerBlend(b, layer, P_COLOUR, P_SAMPLE);
}

// The factor's alpha (a model's factor colour is white), the add colour and
// the write.
void EmitFinish(B& b, int out) {
    b.Emit(Op::Mul, B::ToR(P_COLOUR, "w"), {B::R(P_COLOUR, "wwww"), Reg(SHADER_D9MODEL_P_FACTOR, "wwww")});
    for (int i = 0; i < 3; ++i) b.Emit(Op::Mov, B::ToR(P_ADD, LANES[i]), {B::C(K::AddColor, SPREAD[i])});
    b.Emit(Op::Add, B::ToR(P_COLOUR, "xyz", true), {B::R(P_COLOUR), B::R(P_ADD)});
    b.Emit(Op::Mov, B::ToOut(out), {B::R(P_COLOUR)});
}

}  // namespace

ShaderProgram ShaderFamily_D3D9ModelPixel(int material, int layer) {
    CheckRange(material, SHADER_MODEL_MATERIALS, "material selector");
    CheckRange(layer, SHADER_MODEL_LAYERS, "layer selector");
    B b(ShaderStage::Pixel, Named("pixel", {material, layer}));
    AddVaryings(b, false);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(SHADER_MODEL_TEXTURES);
    Sample(b, P_COLOUR, SHADER_MODEL_TEXTURE_DIFFUSE, SHADER_D9MODEL_VARYING_SET0);
    b.Emit(Op::Mul, B::ToR(P_COLOUR), {B::R(P_COLOUR), B::In(SHADER_D9MODEL_VARYING_DIFFUSE)});
    Sample(b, P_SPECULAR, SHADER_MODEL_TEXTURE_SPECULAR_MAP, SHADER_D9MODEL_VARYING_SET0);
    b.Emit(Op::Mul, B::ToR(P_SPECULAR), {B::R(P_SPECULAR), B::In(SHADER_D9MODEL_VARYING_SPECULAR)});
    EmitToon(b, material);
    EmitLayer(b, layer);
    b.Emit(Op::Add, B::ToR(P_COLOUR, "xyz", true), {B::R(P_COLOUR), B::R(P_SPECULAR)});
    EmitFinish(b, out);
    return b.Take();
}

ShaderProgram ShaderFamily_D3D9ModelOutlinePixel() {
    B b(ShaderStage::Pixel, Named("outline_pixel", {}));
    AddVaryings(b, false);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Emit(Op::Mov, B::ToR(P_COLOUR), {Reg(SHADER_D9MODEL_P_OUTLINE_COLOUR)});
    EmitFinish(b, out);
    return b.Take();
}

std::vector<ShaderProgram> ShaderFamily_D3D9Model() {
    std::vector<ShaderProgram> all;
    for (int skin = 0; skin < SHADER_D9MODEL_SKINS; ++skin)
        for (int fog = 0; fog < SHADER_D9MODEL_FOGS; ++fog)
            for (int lighting = 0; lighting < SHADER_D9MODEL_LIGHTINGS; ++lighting)
                for (int toon = 0; toon < SHADER_D9MODEL_TOONS; ++toon)
                    all.push_back(ShaderFamily_D3D9ModelVertex(skin, fog, lighting, toon));
    for (int skin = 0; skin < SHADER_D9MODEL_SKINS; ++skin)
        for (int fog = 0; fog < SHADER_D9MODEL_FOGS; ++fog) all.push_back(ShaderFamily_D3D9ModelOutlineVertex(skin, fog));
    for (int material = 0; material < SHADER_MODEL_MATERIALS; ++material)
        for (int layer = 0; layer < SHADER_MODEL_LAYERS; ++layer) all.push_back(ShaderFamily_D3D9ModelPixel(material, layer));
    all.push_back(ShaderFamily_D3D9ModelOutlinePixel());
    // The empty entry that keeps the count even has no code.
    if (SHADER_D9MODEL_ENTRY_COUNT != SHADER_D9MODEL_CODED_COUNT) all.push_back(ShaderProgram{});
    if (int(all.size()) != SHADER_D9MODEL_ENTRY_COUNT) throw std::logic_error("Direct3D 9 model archive order");
    return all;
}

}  // namespace TovixTools
