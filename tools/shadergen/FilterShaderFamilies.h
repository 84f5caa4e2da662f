// The graph filters' pixel shaders: the per-channel select's precompiled
// set of 512 and the named filter programs of the filter archives. Every
// program reads the pass source on texture 0 at TEXCOORD0 (and the blend
// graph on texture 1 at TEXCOORD1), as the filter passes of both back ends
// draw them.
#pragma once
#include <string>
#include <vector>

#include "ShaderFamilies.h"
#include "ShaderProgram.h"

namespace TovixTools {

// Precompiled per-channel select number n = P + 2 x (A + 4 x (B + 4 x (G +
// 4 x R))): each output channel copies the source channel its selector
// names (0 red, 1 green, 2 blue, 3 alpha). P changes nothing: the bytes are
// copied as they are, premultiplied or not.
ShaderProgram FilterShader_RgbaMixPrecompiled(int number);

// The named programs of one back end's filter archive (the file names of
// the hardware filter layer); a filter whose program is not here fails to
// load its shader and reports -1.
std::vector<ShaderNamedProgram> FilterShader_Archive(ShaderTarget target);
// The colour filters' and the YUV conversion's part of it.
std::vector<ShaderNamedProgram> FilterShader_ColorArchive(ShaderTarget target);
// The blends' and the per-channel selects' named part of it.
std::vector<ShaderNamedProgram> FilterShader_BlendArchive(ShaderTarget target);
// The scaling filters' part (bicubic and Lanczos-3 on both, the occlusion
// passes on Direct3D 11).
std::vector<ShaderNamedProgram> FilterShader_ScalingArchive(ShaderTarget target);
// Lanczos-3 along one axis (Direct3D 9 runs the filter as two such passes).
ShaderProgram FilterShader_Lanczos3Axis();
// The three occlusion passes (Direct3D 11).
std::vector<ShaderNamedProgram> FilterShader_OcclusionArchive();

}  // namespace TovixTools
