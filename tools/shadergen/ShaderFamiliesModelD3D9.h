// The Direct3D 9 model shader families (shader model 2.0): one program per
// entry of TvShaderArchiveModelD3D9.h, named by its selectors.
#pragma once
#include <vector>

#include "ShaderProgram.h"

namespace TovixTools {

ShaderProgram ShaderFamily_D3D9ModelVertex(int skin, int fog, int lighting, int toon);
ShaderProgram ShaderFamily_D3D9ModelOutlineVertex(int skin, int fog);
ShaderProgram ShaderFamily_D3D9ModelPixel(int material, int layer);
ShaderProgram ShaderFamily_D3D9ModelOutlinePixel();

// The entries in archive order (an empty one last when the count is odd).
std::vector<ShaderProgram> ShaderFamily_D3D9Model();

}  // namespace TovixTools
