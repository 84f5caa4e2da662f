// The shader families: one description each, the variants made from the
// selection bits of the draw preparation (group, blend table, vertex-colour,
// plain-copy, alpha test). What each computes is summed up in
// TvShaderArchive.h.
#pragma once
#include <string>
#include <vector>

#include "ShaderProgram.h"

namespace TovixTools {

// Shader model 2 has no integer lanes and no discard by comparison: the
// Direct3D 9 variants leave the alpha test to the device.
enum class ShaderTarget { D3D11, D3D9 };

class ShaderBuilder;

// The pixel shaders build their colour in this temporary; the common end
// below also uses the three after it.
constexpr int SHADER_PIXEL_COLOUR_TEMP = 2;
constexpr int SHADER_PIXEL_END_LAST_TEMP = 5;
// The common end of the pixel shaders in two halves: the add colour, then
// the blend group, the alpha test (Direct3D 11) and the write to `output`.
void ShaderFamily_EmitAddColour(ShaderBuilder& b);
void ShaderFamily_EmitGroupTestAndWrite(ShaderBuilder& b, int group, int alphaTest, ShaderTarget target, int output);

ShaderProgram ShaderFamily_StandardVertex(int layout);
ShaderProgram ShaderFamily_Untextured(int group, int alphaTest, ShaderTarget target);
ShaderProgram ShaderFamily_Textured(int table, int group, int vertexColour, int plainCopy, int alphaTest,
                                    ShaderTarget target);
// channel: -1 the single mask (alpha), 0..3 alpha, red, green, blue.
ShaderProgram ShaderFamily_Mask(int channel, bool inverted);
ShaderProgram ShaderFamily_CopyVertex(int coordinateCount);
ShaderProgram ShaderFamily_CopyPixel();

// The Direct3D 11 base archive's 258 programs in entry order.
std::vector<ShaderProgram> ShaderFamily_D3D11Base();

struct ShaderNamedProgram {
    std::string FileName;
    ShaderProgram Program;
};
// The Direct3D 9 base archive's files.
std::vector<ShaderNamedProgram> ShaderFamily_D3D9Base();

}  // namespace TovixTools
