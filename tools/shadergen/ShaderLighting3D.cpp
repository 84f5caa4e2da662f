#include "ShaderLighting3D.h"

#include <stdexcept>

#include "TvShaderArchive3D.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Op = ShaderOp;

namespace {

constexpr int LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3;

ShaderSrc Lighting(int vec4, const char* swizzle = "xyzw") { return B::Cb(SHADER_3D_LIGHTING_SLOT, vec4, swizzle); }

ShaderSrc LightField(int light, int field, const char* swizzle = "xyzw") {
    return Lighting(light * SHADER_3D_LIGHT_BLOCK_VEC4S + field, swizzle);
}

// The temporaries of one lighting pass.
struct LightRegs {
    int Normal, Eye, Ambient, Diffuse, Specular, L, S, S2, S3;
};

LightRegs Allocate(int first) {
    static_assert(SHADER_LIGHTING_AMBIENT_SUM == 2 && SHADER_LIGHTING_DIFFUSE_SUM == 3, "the sums' places");
    return {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7, first + 8};
}

// dst.xyz = v / |v| (dst.w is used as scratch).
void Normalise(B& b, int dst, ShaderSrc v) {
    b.Emit(Op::Dp3, B::ToR(dst, "w"), {v, v});
    b.Emit(Op::Rsq, B::ToR(dst, "w"), {B::R(dst, "wwww")});
    b.Emit(Op::Mul, B::ToR(dst, "xyz"), {v, B::R(dst, "wwww")});
}

// dst.lane = max(0, base) ^ exponent; 0 ^ e is 0 for any e > 0 (log2 0 is
// -infinity, which the multiply keeps and exp2 turns into 0).
void Power(B& b, ShaderDst dst, ShaderSrc base, ShaderSrc exponent) {
    b.Emit(Op::Max, dst, {base, b.Lit(0.0f)});
    const ShaderSrc self = B::R(dst.Index, dst.Mask == 1 ? "xxxx" : dst.Mask == 2 ? "yyyy" : dst.Mask == 4 ? "zzzz" : "wwww");
    b.Emit(Op::Log, dst, {self});
    b.Emit(Op::Mul, dst, {self, exponent});
    b.Emit(Op::Exp, dst, {self});
}

// Direction to the light in r.L (unit length) and the light's weight
// (attenuation x spot cone) in r.S.w.
void EmitDirectionAndWeight(B& b, const LightRegs& r, int light, int type, ShaderSrc position) {
    if (type == LIGHT_DIRECTIONAL) {
        Normalise(b, r.L, B::Neg(LightField(light, SHADER_3D_LIGHT_DIRECTION)));
        b.Emit(Op::Mov, B::ToR(r.S, "w"), {b.Lit(1.0f)});
        return;
    }
    b.Emit(Op::Add, B::ToR(r.L, "xyz"), {LightField(light, SHADER_3D_LIGHT_POSITION), B::Neg(position)});
    b.Emit(Op::Dp3, B::ToR(r.S, "x"), {B::R(r.L), B::R(r.L)});          // d^2
    b.Emit(Op::Rsq, B::ToR(r.S, "y"), {B::R(r.S, "xxxx")});             // 1 / d
    b.Emit(Op::Mul, B::ToR(r.L, "xyz"), {B::R(r.L), B::R(r.S, "yyyy")});
    b.Emit(Op::Mov, B::ToR(r.S2, "x"), {b.Lit(1.0f)});
    b.Emit(Op::Mul, B::ToR(r.S2, "y"), {B::R(r.S, "xxxx"), B::R(r.S, "yyyy")});  // d
    b.Emit(Op::Mov, B::ToR(r.S2, "z"), {B::R(r.S, "xxxx")});
    b.Emit(Op::Dp3, B::ToR(r.S, "w"), {B::R(r.S2), LightField(light, SHADER_3D_LIGHT_ATTENUATION)});
    b.Emit(Op::Rcp, B::ToR(r.S, "w"), {B::R(r.S, "wwww")});
    // Beyond the range the light gives nothing.
    b.Emit(Op::Lt, B::ToR(r.S2, "w"), {LightField(light, SHADER_3D_LIGHT_POSITION, "wwww"), B::R(r.S, "xxxx")});
    b.Emit(Op::Movc, B::ToR(r.S, "w"), {B::R(r.S2, "wwww"), b.Lit(0.0f), B::R(r.S, "wwww")});
    if (type != LIGHT_SPOT && type != SHADER_LIGHT_POINT_OR_SPOT) return;
    Normalise(b, r.S2, LightField(light, SHADER_3D_LIGHT_DIRECTION));
    b.Emit(Op::Dp3, B::ToR(r.S3, "y"), {B::Neg(B::R(r.L)), B::R(r.S2)});  // rho
    b.Emit(Op::Add, B::ToR(r.S3, "y"), {B::R(r.S3, "yyyy"), B::Neg(LightField(light, SHADER_3D_LIGHT_DIFFUSE, "wwww"))});
    b.Emit(Op::Mul, B::ToR(r.S3, "y", true), {B::R(r.S3, "yyyy"), LightField(light, SHADER_3D_LIGHT_SPECULAR, "wwww")});
    Power(b, B::ToR(r.S3, "z"), B::R(r.S3, "yyyy"), LightField(light, SHADER_3D_LIGHT_DIRECTION, "wwww"));
    // Outside the cone the factor is 0 whatever the falloff (0 ^ 0 is no light).
    b.Emit(Op::Lt, B::ToR(r.S3, "w"), {b.Lit(0.0f), B::R(r.S3, "yyyy")});
    b.Emit(Op::Movc, B::ToR(r.S3, "z"), {B::R(r.S3, "wwww"), B::R(r.S3, "zzzz"), b.Lit(0.0f)});
    if (type == SHADER_LIGHT_POINT_OR_SPOT) {
        // A point light has no cone (what was worked out for it above is
        // left unread: a select does not carry it over).
        b.Emit(Op::IEq, B::ToR(r.S3, "w"), {LightField(light, SHADER_3D_LIGHT_TYPE, "xxxx"), b.LitInt(LIGHT_SPOT)});
        b.Emit(Op::Movc, B::ToR(r.S3, "z"), {B::R(r.S3, "wwww"), B::R(r.S3, "zzzz"), b.Lit(1.0f)});
    }
    b.Emit(Op::Mul, B::ToR(r.S, "w"), {B::R(r.S, "wwww"), B::R(r.S3, "zzzz")});
}

void EmitLight(B& b, const LightRegs& r, int light, int type, ShaderSrc position, bool intensitySum) {
    EmitDirectionAndWeight(b, r, light, type, position);
    const ShaderSrc weight = B::R(r.S, "wwww");
    b.Emit(Op::Mad, B::ToR(r.Ambient, "xyz"), {LightField(light, SHADER_3D_LIGHT_AMBIENT), weight, B::R(r.Ambient)});
    b.Emit(Op::Dp3, B::ToR(r.S2, "x"), {B::R(r.Normal), B::R(r.L)});
    b.Emit(Op::Max, B::ToR(r.S2, "x"), {B::R(r.S2, "xxxx"), b.Lit(0.0f)});
    b.Emit(Op::Mul, B::ToR(r.S3, "xyz"), {LightField(light, SHADER_3D_LIGHT_DIFFUSE), B::R(r.S2, "xxxx")});
    b.Emit(Op::Mad, B::ToR(r.Diffuse, "xyz"), {B::R(r.S3), weight, B::R(r.Diffuse)});
    if (intensitySum) b.Emit(Op::Mad, B::ToR(r.Diffuse, "w"), {B::R(r.S2, "xxxx"), weight, B::R(r.Diffuse, "wwww")});
    // Blinn's half vector between the light and the eye.
    b.Emit(Op::Add, B::ToR(r.S2, "xyz"), {B::R(r.L), B::R(r.Eye)});
    Normalise(b, r.S2, B::R(r.S2));
    b.Emit(Op::Dp3, B::ToR(r.S3, "x"), {B::R(r.Normal), B::R(r.S2)});
    Power(b, B::ToR(r.S3, "x"), B::R(r.S3, "xxxx"), Lighting(SHADER_3D_MATERIAL_POWER, "xxxx"));
    b.Emit(Op::Mul, B::ToR(r.S3, "x"), {B::R(r.S3, "xxxx"), weight});
    b.Emit(Op::Mad, B::ToR(r.Specular, "xyz"), {LightField(light, SHADER_3D_LIGHT_SPECULAR), B::R(r.S3, "xxxx"),
                                                B::R(r.Specular)});
}

// The colour the colour-source word in `word` (one lane of the material
// vec4) names: the material's, the vertex diffuse or the vertex specular.
void EmitColourSource(B& b, int dst, int scratch, const char* word, int material, const ShaderLightingInputs& in) {
    const ShaderSrc source = Lighting(SHADER_3D_MATERIAL_POWER, word);
    b.Emit(Op::IEq, B::ToR(scratch, "x"), {source, b.LitInt(SHADER_3D_COLOUR_FROM_DIFFUSE)});
    b.Emit(Op::IEq, B::ToR(scratch, "y"), {source, b.LitInt(SHADER_3D_COLOUR_FROM_SPECULAR)});
    b.Emit(Op::Movc, B::ToR(dst), {B::R(scratch, "yyyy"), in.VertexSpecular, Lighting(material)});
    b.Emit(Op::Movc, B::ToR(dst), {B::R(scratch, "xxxx"), in.VertexDiffuse, B::R(dst)});
}

}  // namespace

void ShaderLighting_Emit(B& b, const uint8_t* types, int count, const ShaderLightingInputs& in, int firstTemp,
                         int diffuse, int specular) {
    const LightRegs r = Allocate(firstTemp);
    Normalise(b, r.Normal, in.ViewNormal);
    Normalise(b, r.Eye, B::Neg(in.ViewPosition));
    b.Emit(Op::Add, B::ToR(r.Ambient, "xyz"),
           {Lighting(SHADER_3D_MATERIAL_EMISSIVE), Lighting(SHADER_3D_GLOBAL_AMBIENT)});
    b.Emit(Op::Mov, B::ToR(r.Diffuse, in.IntensitySum ? "xyzw" : "xyz"), {b.Lit(0.0f)});
    b.Emit(Op::Mov, B::ToR(r.Specular, "xyz"), {b.Lit(0.0f)});
    for (int light = 0; light < count; ++light) {
        if (types[light] > SHADER_LIGHT_POINT_OR_SPOT) throw std::invalid_argument("no such light type");
        if (types[light] != 0) EmitLight(b, r, light, types[light], in.ViewPosition, in.IntensitySum);
    }
    EmitColourSource(b, r.L, r.S, "yyyy", SHADER_3D_MATERIAL_DIFFUSE, in);
    b.Emit(Op::Mad, B::ToR(diffuse, "xyz", true), {B::R(r.L), B::R(r.Diffuse), B::R(r.Ambient)});
    b.Emit(Op::Mov, B::ToR(diffuse, "w"), {B::R(r.L, "wwww")});
    EmitColourSource(b, r.L, r.S, "zzzz", SHADER_3D_MATERIAL_SPECULAR, in);
    b.Emit(Op::Mul, B::ToR(r.Specular, "xyz", true), {B::R(r.L), B::R(r.Specular)});
    b.Emit(Op::Mul, B::ToR(specular, "xyz"), {B::R(r.Specular), in.SpecularSwitch});
    b.Emit(Op::Mov, B::ToR(specular, "w"), {b.Lit(0.0f)});
}

void ShaderLighting_EmitFogFactor(B& b, int fog, ShaderSrc depth, ShaderDst dst, int scratch) {
    const ShaderSrc z = B::R(scratch, "xxxx");
    switch (fog) {
    case SHADER_3D_FOG_NONE: b.Emit(Op::Mov, dst, {b.Lit(1.0f)}); return;
    case SHADER_3D_FOG_LINEAR:
        dst.Saturate = true;
        b.Emit(Op::Mad, dst, {depth, Lighting(SHADER_3D_FOG_PARAMETERS, "yyyy"), Lighting(SHADER_3D_FOG_PARAMETERS, "xxxx")});
        return;
    case SHADER_3D_FOG_EXP:
    case SHADER_3D_FOG_EXP2: break;
    default: throw std::invalid_argument("no such fog kind");
    }
    // e ^ -x as 2 ^ (-x log2 e), with e from the buffer.
    b.Emit(Op::Mul, B::ToR(scratch, "x"), {depth, Lighting(SHADER_3D_FOG_PARAMETERS, "zzzz")});
    if (fog == SHADER_3D_FOG_EXP2) b.Emit(Op::Mul, B::ToR(scratch, "x"), {z, z});
    b.Emit(Op::Log, B::ToR(scratch, "y"), {Lighting(SHADER_3D_FOG_PARAMETERS, "wwww")});
    b.Emit(Op::Mul, B::ToR(scratch, "x"), {z, B::Neg(B::R(scratch, "yyyy"))});
    b.Emit(Op::Exp, dst, {z});
}

void ShaderLighting_EmitFogBlend(B& b, int colour, ShaderSrc factor, int scratch) {
    const auto pixel = [](int unit) {
        static const char* const lanes[4] = {"xxxx", "yyyy", "zzzz", "wwww"};
        return B::Cb(SHADER_3D_PIXEL_SLOT, unit / 4, lanes[unit % 4]);
    };
    b.Emit(Op::Mov, B::ToR(scratch, "x"), {pixel(SHADER_3D_FOG_COLOUR_RED_FLOAT)});
    b.Emit(Op::Mov, B::ToR(scratch, "y"), {pixel(SHADER_3D_FOG_COLOUR_GREEN_FLOAT)});
    b.Emit(Op::Mov, B::ToR(scratch, "z"), {pixel(SHADER_3D_FOG_COLOUR_BLUE_FLOAT)});
    b.Emit(Op::Add, B::ToR(colour, "xyz"), {B::R(colour), B::Neg(B::R(scratch))});
    b.Emit(Op::Mad, B::ToR(colour, "xyz"), {B::R(colour), factor, B::R(scratch)});
}

}  // namespace TovixTools
