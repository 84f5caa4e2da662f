// The built-in shader code the build writes for the Windows library; one
// file includes it, so the packed text is in the program once.
#include "TvShaderCodeBuiltIn.inc"

namespace Tovix {

const char* ShaderCodeWin_D3D11Base() { return ShaderCodeD3D11Base; }
const char* ShaderCodeWin_D3D9Base() { return ShaderCodeD3D9Base; }
const char* ShaderCodeWin_D3D11Normal3D() { return ShaderCodeD3D11Normal3D; }

}  // namespace Tovix
