// The standard 3D shader families (the Direct3D 11 "Normal3D" archive): one
// program per entry of TvShaderArchive3D.h, named by its selectors.
#pragma once
#include <vector>

#include "ShaderProgram.h"

namespace TovixTools {

ShaderProgram ShaderFamily_3DVertex(const char* table, int fog, int shadow, int lights);
ShaderProgram ShaderFamily_3DPixel(const char* table, int lights, int shadow, int group, int alphaTest);
ShaderProgram ShaderFamily_3DShadowMapPixel(int alphaTest);

// The 2,822 programs in entry order.
std::vector<ShaderProgram> ShaderFamily_D3D11Normal3D();

}  // namespace TovixTools
