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

// The fog factor of fog kind `fog` from the view-space depth in depth.z,
// into dst (one lane); uses temporary `scratch`.
void ShaderLighting_EmitFogFactor(ShaderBuilder& b, int fog, ShaderSrc depth, ShaderDst dst, int scratch);

// colour.rgb = fog colour + fog factor x (colour.rgb - fog colour), with the
// factor in factor.x; uses temporary `scratch`.
void ShaderLighting_EmitFogBlend(ShaderBuilder& b, int colour, ShaderSrc factor, int scratch);

}  // namespace TovixTools
