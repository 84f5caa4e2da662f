// The model shader families (the Direct3D 11 model archive): one program
// per entry of TvShaderArchiveModel.h, named by its selectors.
#pragma once
#include <vector>

#include "ShaderBuilder.h"
#include "ShaderProgram.h"

namespace TovixTools {

ShaderProgram ShaderFamily_ModelVertex(int skin, int fog, int lighting);
ShaderProgram ShaderFamily_ModelOutlineVertex(int skin, int fog);
ShaderProgram ShaderFamily_ModelShadowVertex(int skin);
ShaderProgram ShaderFamily_ModelPixel(int material, int layer, int alphaTest);
ShaderProgram ShaderFamily_ModelOutlinePixel();
// The per-pixel entries (ShaderFamiliesModelPerPixel.cpp) and their tables
// appended in archive order.
ShaderProgram ShaderFamily_ModelPerPixelVertex(int skin, int normalMap, int fog);
ShaderProgram ShaderFamily_ModelPerPixelPixel(int classCombo, int normalMap, int material, int layer, int alphaTest);
void ShaderFamily_AddModelPerPixelVertices(std::vector<ShaderProgram>& all);
void ShaderFamily_AddModelPerPixelPixels(std::vector<ShaderProgram>& all);
ShaderProgram ShaderFamily_ModelShadowPixel(int alphaTest);
// The second diffuse layer (the layer selector, 1 + its mode) sampled into
// sampleTemp, over the colour in colourTemp.
void ShaderFamily_EmitLayerBlend(ShaderBuilder& b, int layer, int colourTemp, int sampleTemp);

// The 2,476 entries in order; an empty program (no code) stands for an
// entry the archive leaves empty.
std::vector<ShaderProgram> ShaderFamily_D3D11Model();

}  // namespace TovixTools
