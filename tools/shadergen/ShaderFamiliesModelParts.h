// The pieces the per-vertex and per-pixel model entries share: the model
// inputs and placement of a vertex, the toon terms of the lighting and the
// pixel shaders' common body. Register numbers are the families' own.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ShaderBuilder.h"
#include "ShaderLighting3D.h"

namespace TovixTools::ModelShaderParts {

// Vertex-shader temporaries.
constexpr int V_POINT = 0, V_NORMAL = 1, V_WORLD = 2, V_NORMAL_WORLD = 3, V_VIEW = 4, V_NORMAL_VIEW = 5,
              V_DIFFUSE = 6, V_SPECULAR = 7, V_SCRATCH = 8, V_BONES = 9, V_PRODUCT = 10, V_LIGHTING = 11;
// The toon ramps' coordinate source, past the lighting's block.
constexpr int V_GRADATION = V_LIGHTING + SHADER_LIGHTING_TEMPS;
// Pixel-shader temporaries beside the common end's (2 to 5).
constexpr int P_TEXEL = 0, P_SAMPLE = 1, P_SPECULAR = 6, P_COORD = 7;

// "model_<table>_<selectors...>", the entry's name in listings and tests.
std::string EntryName(const char* table, std::initializer_list<int> selectors);
// Throws for a selector outside its table.
void CheckRange(int value, int count, const char* what);

struct ModelInputs {
    int Position, Normal, Diffuse, Specular, Uv0, Uv1;
    int Tangent = -1, Binormal = -1;
    int Bones[2] = {-1, -1}, Weights[2] = {-1, -1};
};

// A direction carried through the placement beside the normal: its model
// temporary and the temporary its world form goes to.
using ModelDirection = std::pair<int, int>;

// The varyings both kinds of entry share, in SHADER_MODEL_VARYING order.
void AddVaryings(ShaderBuilder& b, bool output);
// The model layout's elements; the tangent frame only when asked for.
ModelInputs AddModelInputs(ShaderBuilder& b, int skin, bool tangentFrame);
// V_POINT (w = 1) and V_NORMAL (w = 0) from the inputs.
void EmitLocal(ShaderBuilder& b, const ModelInputs& in);
// V_WORLD (w = 1) from V_POINT and each direction's world form (the normal's
// first): through the world rows, or blended bones.
void EmitPlace(ShaderBuilder& b, const ModelInputs& in, int skin, const std::vector<ModelDirection>& directions);
// View and projection; the unit view normal into V_NORMAL_VIEW.
void EmitViewAndProjection(ShaderBuilder& b);
// A world direction turned into view space (not normalised).
void EmitToView(ShaderBuilder& b, int dst, int world);

// Where the toon terms read and write. Lighting is the first temporary of
// ShaderLighting_Emit's block; LitDiffuse its lit diffuse (replaced for a
// first-kind toon); Gradation receives the light alone; Scratch, Brightest
// and Product are work registers.
struct ToonRegs {
    int Lighting, LitDiffuse, Gradation, Scratch, Brightest, Product;
    ShaderSrc VertexDiffuse;
    ShaderSrc Toon1Switch;  // one lane spread: 1 while a first-kind toon is drawn
};
void EmitToonTerms(ShaderBuilder& b, const ToonRegs& r);
// The largest of a temporary's red, green and blue into dst's lane.
void EmitLargest(ShaderBuilder& b, int from, int scratch, ShaderDst dst);

// What the pixel body reads: the lit colours, the ramp coordinates (single
// lanes spread; the second toon kind reads its ramp at the lights' intensity
// sum, as the processor toon lighting does), the sphere coordinates (.xy)
// and the fog factor (.x spread).
struct ModelPixelSources {
    ShaderSrc Diffuse, Specular, DiffuseRamp, SpecularRamp, IntensityRamp, Sphere, Fog;
};
// Texture x diffuse, the specular map, the toon ramps and sphere map, the
// second layer, the factor and add colours, the fog, the test and the write.
void EmitPixelBody(ShaderBuilder& b, const ModelPixelSources& s, int material, int layer, int alphaTest, int output);

}  // namespace TovixTools::ModelShaderParts
