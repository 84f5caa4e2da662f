// The built-in shader code the build writes for the Windows library; one
// file includes it, so the packed text is in the program once.
#include "TvShaderCodeBuiltIn.inc"

#include "TvGraphics.h"
#include "TvPlatform.h"

namespace Tovix {

const char* ShaderCodeWin_D3D11Base() { return ShaderCodeD3D11Base; }
const char* ShaderCodeWin_D3D9Base() { return ShaderCodeD3D9Base; }
const char* ShaderCodeWin_D3D9Model() { return ShaderCodeD3D9Model; }
const char* ShaderCodeWin_D3D11Normal3D() { return ShaderCodeD3D11Normal3D; }
const char* ShaderCodeWin_D3D11Model() { return ShaderCodeD3D11Model; }

const char* GraphicsPlatform_FilterShaderCode(int api, int set) {
    const bool d3d9 = api == GRAPHICS_API_D3D9, d3d11 = api == GRAPHICS_API_D3D11;
    if (set == 0) return d3d9 ? ShaderCodeD3D9Filter : d3d11 ? ShaderCodeD3D11Filter : nullptr;
    if (set == 1) return d3d9 ? ShaderCodeD3D9Mix : d3d11 ? ShaderCodeD3D11Mix : nullptr;
    return nullptr;
}

}  // namespace Tovix
