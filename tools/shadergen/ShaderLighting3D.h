// The lighting and fog code of the standard 3D shaders, written once for
// both stages: the per-vertex entries run it in the vertex shader, the
// per-pixel entries in the pixel shader, on the same lighting buffer (slot 0
// of both stages). The formulas are summed up in TvShaderArchive3D.h.
#pragma once
#include <cstdint>

#include "ShaderBuilder.h"

namespace TovixTools {

// Temporaries the lighting uses, from its first one on.
constexpr int SHADER_LIGHTING_TEMPS = 9;

struct ShaderLightingInputs {
    ShaderSrc ViewPosition;   // .xyz
    ShaderSrc ViewNormal;     // .xyz, any length
    ShaderSrc VertexDiffuse;  // the colour sources 1 and 2
    ShaderSrc VertexSpecular;
    ShaderSrc SpecularSwitch;  // .x: 1 with the specular on, 0 without
    // Also sum the lights' intensities (facing x weight, no colour) into
    // the diffuse sum's .w, as the processor toon lighting reads them.
    bool IntensitySum = false;
};

// Where ShaderLighting_Emit leaves its sums over the lights, as offsets from
// its first temporary: the ambient terms (plus the emissive and global
// ambient colours) and the diffuse terms (light diffuse x facing x weight),
// both before any material colour.
constexpr int SHADER_LIGHTING_AMBIENT_SUM = 2, SHADER_LIGHTING_DIFFUSE_SUM = 3;

// A light type for entries numbered by light class, where one entry serves
// point and spot lights alike: the light's own type word picks the cone.
constexpr uint8_t SHADER_LIGHT_POINT_OR_SPOT = 4;

// Lights 0 .. count-1 of the given types (0 off, 1 point, 2 spot, 3
// directional, or SHADER_LIGHT_POINT_OR_SPOT): the lit diffuse (rgba) into temporary `diffuse` and the
// specular (rgb, alpha 0) into temporary `specular`; both may be below
// firstTemp or past its block.
void ShaderLighting_Emit(ShaderBuilder& b, const uint8_t* types, int count, const ShaderLightingInputs& in,
                         int firstTemp, int diffuse, int specular);

// One point or spot light's share, written once for both shader models:
// the unit vector towards the light, the attenuation 1 / (att0 + att1 d +
// att2 d^2), cut to 0 beyond the range, times the spot cone. The model
// shaders of Direct3D 9 (vs_2_0, which has no select) and the shaders of
// Direct3D 11 differ only in the registers and in how a choice is made.
enum ShaderLightCone : int {
    SHADER_CONE_NONE,     // a point light
    SHADER_CONE_FALLOFF,  // saturate((rho - cos(phi/2)) x scale) ^ falloff, 0 outside the outer cone
    SHADER_CONE_LINEAR,   // saturate((rho - cos(phi/2)) x scale), the processor toon lighting's cone
    SHADER_CONE_BY_TYPE,  // the falloff cone for a spot light, none for a point light (the type word says)
};

struct ShaderLightShare {
    ShaderSrc LitPoint;                                      // .xyz, the point lit
    ShaderSrc Position;                                      // .xyz
    ShaderSrc Direction;                                     // .xyz, normalised here when NormaliseDirection is set
    ShaderSrc Attenuation;                                   // (att0, att1, att2) in .xyz
    ShaderSrc RangeSquared, CosHalfPhi, ConeScale, Falloff;  // replicated scalars
    ShaderSrc TypeWord;                                      // SHADER_CONE_BY_TYPE: the light's type word (replicated)
    int Light;                                               // temporary: .xyz the unit vector towards the light
    int Share;                                               // temporary: .w the share; DistanceLanes d^2 and 1 / d
    const char* DistanceLanes[2];
    int Terms;               // temporary: (1, d, d^2) and a scratch .w
    int Cone;                // temporary whose .y, .z and .w the cone works in
    const char* LinearLane;  // SHADER_CONE_LINEAR: the lane of Cone it works in
    int ConeKind;
    bool RangeCut;
    bool NormaliseDirection;
    // Shader model 2 (vs_2_0): no select, no saturate; d^2 and the cone's
    // power base are kept above a floor (log2 0 x 0 would be no number).
    bool ShaderModel2;
    float Floor;
};
void ShaderLighting_EmitLightShare(ShaderBuilder& b, const ShaderLightShare& s);

// The fog factor of fog kind `fog` from the view-space depth in depth.z,
// into dst (one lane); uses temporary `scratch`.
void ShaderLighting_EmitFogFactor(ShaderBuilder& b, int fog, ShaderSrc depth, ShaderDst dst, int scratch);

// colour.rgb = fog colour + fog factor x (colour.rgb - fog colour), with the
// factor in factor.x; uses temporary `scratch`.
void ShaderLighting_EmitFogBlend(ShaderBuilder& b, int colour, ShaderSrc factor, int scratch);

}  // namespace TovixTools
