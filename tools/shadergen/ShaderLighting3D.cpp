/*
 * Appends to a ShaderBuilder the instructions that light a view-space point and fog its colour.
 * ShaderLighting_Emit starts the ambient, diffuse and specular sums in a block of temporaries,
 * adds the lights in turn, and then multiplies the sums by the material's or the vertex's colours.
 * A point or spot light's weight comes from ShaderLighting_EmitLightShare, which also serves
 * callers on its own and has a second form for shader model 2. Light, material and fog parameters
 * come from the lighting constant buffer, the fog colour from the pixel one. The fog factor and
 * the fog blend are separate, so the factor can be worked out in one stage and applied in another.
 */
#include "ShaderLighting3D.h"

#include <stdexcept>
#include <string>

#include "TvShaderArchive3D.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Op = ShaderOp;

namespace {

// Type 0 is no light and is skipped by ShaderLighting_Emit. Type 1, a point light, needs no name
// here: it is what remains in EmitDirectionAndWeight once the other types are ruled out, and it
// gets no cone.
constexpr int LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3;

ShaderSrc Lighting(int vec4, const char* swizzle = "xyzw") { return B::Cb(SHADER_3D_LIGHTING_SLOT, vec4, swizzle); }

// The light blocks lie one after another from the start of the buffer, so light 2's field f is
// vec4 2 x SHADER_3D_LIGHT_BLOCK_VEC4S + f.
ShaderSrc LightField(int light, int field, const char* swizzle = "xyzw") {
    return Lighting(light * SHADER_3D_LIGHT_BLOCK_VEC4S + field, swizzle);
}

// The temporaries of one lighting pass.
struct LightRegs {
    // Normal and Eye hold for the whole pass, and the three sums grow light by light, with
    // Diffuse.w as the intensity sum. L and S.w (direction and weight) belong to the current light
    // and must last until its specular is added; S2 and S3 are overwritten freely within it.
    int Normal, Eye, Ambient, Diffuse, Specular, L, S, S2, S3;
};

LightRegs Allocate(int first) {
    // Callers find the sums by offset from the first temporary after the pass, so their places are
    // fixed: a block starting at 17 has its ambient sum in 19 and its diffuse sum in 20.
    static_assert(SHADER_LIGHTING_AMBIENT_SUM == 2 && SHADER_LIGHTING_DIFFUSE_SUM == 3, "the sums' places");
    return {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7, first + 8};
}

// dst.xyz = v / |v| (dst.w is used as scratch).
void Normalise(B& b, int dst, ShaderSrc v) {
    // Only x, y and z of v are read, so v may be dst itself, and a light field whose w holds some
    // other value can be passed as it is.
    b.Emit(Op::Dp3, B::ToR(dst, "w"), {v, v});
    b.Emit(Op::Rsq, B::ToR(dst, "w"), {B::R(dst, "wwww")});
    b.Emit(Op::Mul, B::ToR(dst, "xyz"), {v, B::R(dst, "wwww")});
}

// dst.lane = max(0, base) ^ exponent; 0 ^ e is 0 for any e > 0 (log2 0 is
// -infinity, which the multiply keeps and exp2 turns into 0).
void Power(B& b, ShaderDst dst, ShaderSrc base, ShaderSrc exponent) {
    // dst must be a temporary with a single lane in its mask, because each step reads that lane
    // back through `self`. The exponent must not lie in that lane. For 0.5 ^ 2 the lane goes 0.5,
    // -1, -2, 0.25.
    b.Emit(Op::Max, dst, {base, b.Lit(0.0f)});
    const ShaderSrc self = B::R(dst.Index, dst.Mask == 1 ? "xxxx" : dst.Mask == 2 ? "yyyy" : dst.Mask == 4 ? "zzzz" : "wwww");
    b.Emit(Op::Log, dst, {self});
    b.Emit(Op::Mul, dst, {self, exponent});
    b.Emit(Op::Exp, dst, {self});
}

// Direction to the light in r.L (unit length) and the light's weight
// (attenuation x spot cone) in r.S.w.
void EmitDirectionAndWeight(B& b, const LightRegs& r, int light, int type, ShaderSrc position) {
    // A directional light stores the way its rays travel, so the direction to the light is the
    // negated one. It has no position, hence no attenuation, range or cone, and weighs 1.
    if (type == LIGHT_DIRECTIONAL) {
        Normalise(b, r.L, B::Neg(LightField(light, SHADER_3D_LIGHT_DIRECTION)));
        b.Emit(Op::Mov, B::ToR(r.S, "w"), {b.Lit(1.0f)});
        return;
    }
    ShaderLightShare share{};
    // The scalars of a light sit in the w lanes of its vectors: squared range beside the position,
    // falloff beside the direction, cone cosine beside the diffuse and cone scale beside the
    // specular colour. Colour steps therefore write only xyz.
    share.LitPoint = position;
    share.Position = LightField(light, SHADER_3D_LIGHT_POSITION);
    share.Direction = LightField(light, SHADER_3D_LIGHT_DIRECTION);
    share.Attenuation = LightField(light, SHADER_3D_LIGHT_ATTENUATION);
    share.RangeSquared = LightField(light, SHADER_3D_LIGHT_POSITION, "wwww");
    share.CosHalfPhi = LightField(light, SHADER_3D_LIGHT_DIFFUSE, "wwww");
    share.ConeScale = LightField(light, SHADER_3D_LIGHT_SPECULAR, "wwww");
    share.Falloff = LightField(light, SHADER_3D_LIGHT_DIRECTION, "wwww");
    share.TypeWord = LightField(light, SHADER_3D_LIGHT_TYPE, "xxxx");
    share.Light = r.L;
    share.Share = r.S;
    // S then holds the squared distance in x, its inverse root in y and the finished weight in w.
    share.DistanceLanes[0] = "x";
    share.DistanceLanes[1] = "y";
    share.Terms = r.S2;
    share.Cone = r.S3;
    // A known spot type gets its cone outright and a point type gets none, while the combined type
    // emits the cone and decides in the shader by TypeWord.
    share.ConeKind = type == LIGHT_SPOT                   ? SHADER_CONE_FALLOFF
                     : type == SHADER_LIGHT_POINT_OR_SPOT ? SHADER_CONE_BY_TYPE
                                                          : SHADER_CONE_NONE;
    share.RangeCut = true;
    share.NormaliseDirection = true;
    ShaderLighting_EmitLightShare(b, share);
}

void EmitLight(B& b, const LightRegs& r, int light, int type, ShaderSrc position, bool intensitySum) {
    EmitDirectionAndWeight(b, r, light, type, position);
    const ShaderSrc weight = B::R(r.S, "wwww");
    // Ambient light is weighted too, so a light beyond its range or outside its cone adds nothing
    // at all.
    b.Emit(Op::Mad, B::ToR(r.Ambient, "xyz"), {LightField(light, SHADER_3D_LIGHT_AMBIENT), weight, B::R(r.Ambient)});
    // S2.x holds the clamped cosine between normal and light, and the half vector below overwrites
    // it. The diffuse and intensity sums therefore have to be done first.
    b.Emit(Op::Dp3, B::ToR(r.S2, "x"), {B::R(r.Normal), B::R(r.L)});
    b.Emit(Op::Max, B::ToR(r.S2, "x"), {B::R(r.S2, "xxxx"), b.Lit(0.0f)});
    b.Emit(Op::Mul, B::ToR(r.S3, "xyz"), {LightField(light, SHADER_3D_LIGHT_DIFFUSE), B::R(r.S2, "xxxx")});
    b.Emit(Op::Mad, B::ToR(r.Diffuse, "xyz"), {B::R(r.S3), weight, B::R(r.Diffuse)});
    // The intensity sum leaves out the light's colour: a cosine of 0.5 at weight 0.8 adds 0.4
    // whether the light is red or white.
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
    // The source words share a vec4 with the specular power in x: y is the diffuse colour's, z the
    // specular colour's. They are integers and are compared as such. The material colour is the
    // fallback for any word that matches neither constant. scratch must differ from dst, since its
    // x lane is still read after dst is first written.
    const ShaderSrc source = Lighting(SHADER_3D_MATERIAL_POWER, word);
    b.Emit(Op::IEq, B::ToR(scratch, "x"), {source, b.LitInt(SHADER_3D_COLOUR_FROM_DIFFUSE)});
    b.Emit(Op::IEq, B::ToR(scratch, "y"), {source, b.LitInt(SHADER_3D_COLOUR_FROM_SPECULAR)});
    b.Emit(Op::Movc, B::ToR(dst), {B::R(scratch, "yyyy"), in.VertexSpecular, Lighting(material)});
    b.Emit(Op::Movc, B::ToR(dst), {B::R(scratch, "xxxx"), in.VertexDiffuse, B::R(dst)});
}

// ---------------------------------------------------------------------------
// One point or spot light's share.

std::string Spread(const char* lane) { return std::string(4, lane[0]); }

// Beyond the range the light gives nothing.
void EmitRangeCut(B& b, const ShaderLightShare& s, const std::string& d2) {
    // The shader model 2 form turns the comparison into a factor of 1 or 0 instead of selecting.
    // Both forms keep the light at exactly its range: with a squared range of 100, a squared
    // distance of 100 still counts and 121 gives 0.
    if (s.ShaderModel2) {
        b.Emit(Op::Sge, B::ToR(s.Terms, "w"), {s.RangeSquared, B::R(s.Share, d2.c_str())});
        b.Emit(Op::Mul, B::ToR(s.Share, "w"), {B::R(s.Share, "wwww"), B::R(s.Terms, "wwww")});
        return;
    }
    b.Emit(Op::Lt, B::ToR(s.Terms, "w"), {s.RangeSquared, B::R(s.Share, d2.c_str())});
    b.Emit(Op::Movc, B::ToR(s.Share, "w"), {B::R(s.Terms, "wwww"), b.Lit(0.0f), B::R(s.Share, "wwww")});
}

// (rho - cos(phi/2)) x scale in the cone's `lane`, saturated.
void EmitConePosition(B& b, const ShaderLightShare& s, const char* lane, ShaderSrc direction) {
    // rho is the cosine between the spot's axis and the ray from the light to the point, so both
    // vectors must have unit length. With CosHalfPhi 0.5 and ConeScale 2.5, rho 0.7 gives 0.5, rho
    // 0.9 gives 1, and rho 0.4 gives -0.25, which is cut to 0. `at` is the same lane read back, so
    // each step works on the last one's result.
    const std::string spread = Spread(lane);
    const ShaderSrc at = B::R(s.Cone, spread.c_str());
    b.Emit(Op::Dp3, B::ToR(s.Cone, lane), {B::Neg(B::R(s.Light)), direction});  // rho
    b.Emit(Op::Add, B::ToR(s.Cone, lane), {at, B::Neg(s.CosHalfPhi)});
    if (s.ShaderModel2) {
        // Shader model 2 vertex shaders have no saturate modifier, so the clamp is spelled out.
        b.Emit(Op::Mul, B::ToR(s.Cone, lane), {at, s.ConeScale});
        b.Emit(Op::Max, B::ToR(s.Cone, lane), {at, b.Lit(0.0f)});
        b.Emit(Op::Min, B::ToR(s.Cone, lane), {at, b.Lit(1.0f)});
    } else {
        b.Emit(Op::Mul, B::ToR(s.Cone, lane, true), {at, s.ConeScale});
    }
}

// The falloff cone into Cone.z: the position ^ falloff, 0 outside the outer
// cone whatever the falloff (0 ^ 0 is no light).
void EmitFalloffCone(B& b, const ShaderLightShare& s, ShaderSrc direction) {
    // The unraised position stays in Cone.y because the inside test below needs it after z has
    // gone through the power.
    EmitConePosition(b, s, "y", direction);
    const ShaderSrc position = B::R(s.Cone, "yyyy"), power = B::R(s.Cone, "zzzz"), inside = B::R(s.Cone, "wwww");
    // At position 0 and falloff 0, the logarithm's -infinity times 0 is not a number. The select
    // further down discards that, but the shader model 2 multiply would carry it on, so there the
    // position is raised to Floor first.
    b.Emit(Op::Max, B::ToR(s.Cone, "z"), {position, b.Lit(s.ShaderModel2 ? s.Floor : 0.0f)});
    b.Emit(Op::Log, B::ToR(s.Cone, "z"), {power});
    b.Emit(Op::Mul, B::ToR(s.Cone, "z"), {power, s.Falloff});
    b.Emit(Op::Exp, B::ToR(s.Cone, "z"), {power});
    if (s.ShaderModel2) {
        // The strict comparison gives 0 at the cone's edge. With falloff 0, a position of 0.5
        // yields 1 but a position of 0 yields 0.
        b.Emit(Op::Slt, B::ToR(s.Cone, "w"), {b.Lit(0.0f), position});
        b.Emit(Op::Mul, B::ToR(s.Cone, "z"), {power, inside});
        return;
    }
    b.Emit(Op::Lt, B::ToR(s.Cone, "w"), {b.Lit(0.0f), position});
    b.Emit(Op::Movc, B::ToR(s.Cone, "z"), {inside, power, b.Lit(0.0f)});
    if (s.ConeKind != SHADER_CONE_BY_TYPE) return;
    // A point light has no cone (what was worked out for it above is left
    // unread: a select does not carry it over).
    b.Emit(Op::IEq, B::ToR(s.Cone, "w"), {s.TypeWord, b.LitInt(LIGHT_SPOT)});
    b.Emit(Op::Movc, B::ToR(s.Cone, "z"), {inside, power, b.Lit(1.0f)});
}

}  // namespace

void ShaderLighting_EmitLightShare(B& b, const ShaderLightShare& s) {
    // The distance lanes must be two different ones and neither may be w, where the share itself
    // is built up.
    const std::string d2 = Spread(s.DistanceLanes[0]), inverse = Spread(s.DistanceLanes[1]);
    const ShaderSrc squared = B::R(s.Share, d2.c_str()), reciprocal = B::R(s.Share, inverse.c_str());
    b.Emit(Op::Add, B::ToR(s.Light, "xyz"), {s.Position, B::Neg(s.LitPoint)});
    b.Emit(Op::Dp3, B::ToR(s.Share, s.DistanceLanes[0]), {B::R(s.Light), B::R(s.Light)});  // d^2
    // The floor keeps the inverse root finite for a point lying on the light, as long as Floor is
    // above 0.
    if (s.ShaderModel2) b.Emit(Op::Max, B::ToR(s.Share, s.DistanceLanes[0]), {squared, b.Lit(s.Floor)});
    b.Emit(Op::Rsq, B::ToR(s.Share, s.DistanceLanes[1]), {squared});  // 1 / d
    b.Emit(Op::Mul, B::ToR(s.Light, "xyz"), {B::R(s.Light), reciprocal});
    b.Emit(Op::Mov, B::ToR(s.Terms, "x"), {b.Lit(1.0f)});
    // d^2 x 1/d gives d without a second root. With attenuation (1, 0.1, 0.01) and d = 10, the
    // product with (1, 10, 100) is 3 and the share 1/3.
    b.Emit(Op::Mul, B::ToR(s.Terms, "y"), {squared, reciprocal});  // d
    b.Emit(Op::Mov, B::ToR(s.Terms, "z"), {squared});
    b.Emit(Op::Dp3, B::ToR(s.Share, "w"), {B::R(s.Terms), s.Attenuation});
    b.Emit(Op::Rcp, B::ToR(s.Share, "w"), {B::R(s.Share, "wwww")});
    // Comes before the direction is normalised, because that step reuses Terms. The distance terms
    // have been consumed by then.
    if (s.RangeCut) EmitRangeCut(b, s, d2);
    if (s.ConeKind == SHADER_CONE_NONE) return;
    ShaderSrc direction = s.Direction;
    // Without this flag the direction is used as given, so the caller must supply one of unit
    // length.
    if (s.NormaliseDirection) {
        Normalise(b, s.Terms, s.Direction);
        direction = B::R(s.Terms);
    }
    // The linear cone uses the position itself as the factor, with no falloff power, and touches
    // only LinearLane of Cone. The caller can keep other values in the remaining lanes.
    if (s.ConeKind == SHADER_CONE_LINEAR) {
        EmitConePosition(b, s, s.LinearLane, direction);
        const std::string lane = Spread(s.LinearLane);
        b.Emit(Op::Mul, B::ToR(s.Share, "w"), {B::R(s.Share, "wwww"), B::R(s.Cone, lane.c_str())});
        return;
    }
    EmitFalloffCone(b, s, direction);
    b.Emit(Op::Mul, B::ToR(s.Share, "w"), {B::R(s.Share, "wwww"), B::R(s.Cone, "zzzz")});
}

void ShaderLighting_Emit(B& b, const uint8_t* types, int count, const ShaderLightingInputs& in, int firstTemp,
                         int diffuse, int specular) {
    // The view position and the vertex colours are read again after the block has been written, so
    // they must not lie inside it. The same goes for `diffuse`, which is written before the
    // specular colour source reads the vertex colours.
    const LightRegs r = Allocate(firstTemp);
    Normalise(b, r.Normal, in.ViewNormal);
    Normalise(b, r.Eye, B::Neg(in.ViewPosition));
    // The ambient sum starts from the emissive and global ambient colours and is later added as it
    // stands: the diffuse colour multiplies only the diffuse sum.
    b.Emit(Op::Add, B::ToR(r.Ambient, "xyz"),
           {Lighting(SHADER_3D_MATERIAL_EMISSIVE), Lighting(SHADER_3D_GLOBAL_AMBIENT)});
    b.Emit(Op::Mov, B::ToR(r.Diffuse, in.IntensitySum ? "xyzw" : "xyz"), {b.Lit(0.0f)});
    b.Emit(Op::Mov, B::ToR(r.Specular, "xyz"), {b.Lit(0.0f)});
    for (int light = 0; light < count; ++light) {
        // The combined type is the highest one accepted. A bad type throws while the shader is
        // being generated, not when it runs.
        if (types[light] > SHADER_LIGHT_POINT_OR_SPOT) throw std::invalid_argument("no such light type");
        if (types[light] != 0) EmitLight(b, r, light, types[light], in.ViewPosition, in.IntensitySum);
    }
    // With the lights done, L and S are free to hold the chosen colour and its comparison results.
    // The alpha of the lit diffuse is that colour's own alpha, untouched by the lights.
    EmitColourSource(b, r.L, r.S, "yyyy", SHADER_3D_MATERIAL_DIFFUSE, in);
    b.Emit(Op::Mad, B::ToR(diffuse, "xyz", true), {B::R(r.L), B::R(r.Diffuse), B::R(r.Ambient)});
    b.Emit(Op::Mov, B::ToR(diffuse, "w"), {B::R(r.L, "wwww")});
    EmitColourSource(b, r.L, r.S, "zzzz", SHADER_3D_MATERIAL_SPECULAR, in);
    b.Emit(Op::Mul, B::ToR(r.Specular, "xyz", true), {B::R(r.L), B::R(r.Specular)});
    // The switch is applied only to the output, so the block's specular register keeps the
    // saturated colour from before it. The sum itself is gone by now, overwritten by its product
    // with the specular colour.
    b.Emit(Op::Mul, B::ToR(specular, "xyz"), {B::R(r.Specular), in.SpecularSwitch});
    b.Emit(Op::Mov, B::ToR(specular, "w"), {b.Lit(0.0f)});
}

void ShaderLighting_EmitFogFactor(B& b, int fog, ShaderSrc depth, ShaderDst dst, int scratch) {
    // Only the exponential kinds use scratch, its x and y lanes. A factor of 1 means no fog, and 0
    // means fog colour alone.
    const ShaderSrc z = B::R(scratch, "xxxx");
    switch (fog) {
    case SHADER_3D_FOG_NONE: b.Emit(Op::Mov, dst, {b.Lit(1.0f)}); return;
    case SHADER_3D_FOG_LINEAR:
        // dst is a copy, so the caller's own is not changed. With x = 1.1 and y = -0.01, depth 60
        // gives 0.5, depth 5 gives 1.05, cut to 1, and depth 120 gives -0.1, cut to 0.
        dst.Saturate = true;
        b.Emit(Op::Mad, dst, {depth, Lighting(SHADER_3D_FOG_PARAMETERS, "yyyy"), Lighting(SHADER_3D_FOG_PARAMETERS, "xxxx")});
        return;
    case SHADER_3D_FOG_EXP:
    case SHADER_3D_FOG_EXP2: break;
    default: throw std::invalid_argument("no such fog kind");
    }
    // e ^ -x as 2 ^ (-x log2 e), with e from the buffer.
    b.Emit(Op::Mul, B::ToR(scratch, "x"), {depth, Lighting(SHADER_3D_FOG_PARAMETERS, "zzzz")});
    // Squares the product, so the density is squared along with the depth. At density 0.01 and
    // depth 200 the exponent is 2 for the plain kind, a factor of about 0.135, and 4 here, about
    // 0.018.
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
    // The fog colour is addressed by single floats, so its lanes may fall anywhere in the buffer
    // and are gathered one at a time: float 6 is lane z of vec4 1.
    b.Emit(Op::Mov, B::ToR(scratch, "x"), {pixel(SHADER_3D_FOG_COLOUR_RED_FLOAT)});
    b.Emit(Op::Mov, B::ToR(scratch, "y"), {pixel(SHADER_3D_FOG_COLOUR_GREEN_FLOAT)});
    b.Emit(Op::Mov, B::ToR(scratch, "z"), {pixel(SHADER_3D_FOG_COLOUR_BLUE_FLOAT)});
    // (colour - fog) x factor + fog. A colour of 1 over a fog of 0.2 at factor 0.5 gives 0.6. The
    // colour's alpha is left alone.
    b.Emit(Op::Add, B::ToR(colour, "xyz"), {B::R(colour), B::Neg(B::R(scratch))});
    b.Emit(Op::Mad, B::ToR(colour, "xyz"), {B::R(colour), factor, B::R(scratch)});
}

}  // namespace TovixTools
