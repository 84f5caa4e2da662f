// The built-in shader archives: what each entry is and where it sits.
//
// The build writes them (tools/shadergen) into <build>/generated/shaders/
// TvShaderCodeBuiltIn.inc as packed text (Archive_TextToBinary, then
// Archive_LZDecode). That file defines, each `static const char[]`:
//   ShaderCodeD3D11Base     table of 258 uint16 sizes, then the blobs (DXBC, shader model 4.0)
//   ShaderCodeD3D11Mix      table of 512 uint16 sizes, then the per-channel select blobs
//   ShaderCodeD3D11Filter   an in-memory archive of the library's format: the named filter shaders
//   ShaderCodeD3D9Base      an in-memory archive of the library's format, files named below (SM 2.0)
//   ShaderCodeD3D9Mix       512 uint16 sizes, padded to byte 1024, then the per-channel select blobs
//   ShaderCodeD3D9Filter    an in-memory archive: the named filter shaders
//   ShaderCodeD3D11Normal3D table of 2,822 uint16 sizes, then the blobs (TvShaderArchive3D.h)
//   ShaderCodeD3D11Model    table of 2,476 uint16 sizes, then the blobs (TvShaderArchiveModel.h)
//
// What the shaders read (Direct3D 11 slots; Direct3D 9 in brackets):
// - 2D vertex shaders 0-2: POSITION (x, y, z, rhw) times the projection of
//   the transform buffer (floats 16-31) [c2-c5], divided by rhw; COLOR0 and
//   the texture coordinates passed on. 3D vertex shaders 3-6: POSITION (x, y,
//   z) through world (44-55), view (32-43) and projection (16-31).
//   Vertex shaders 0 and 3 output SV_Position, COLOR0; 1, 4, 5, 6 add
//   TEXCOORD0; 2 adds TEXCOORD0 (blend graph) and TEXCOORD1 (graph): the
//   outputs match the inputs of the pixel shaders they serve.
// - 2D pixel shaders: texture 0 = the graph (TEXCOORD0, or TEXCOORD1 with a
//   blend graph), texture 1 = the blend graph (TEXCOORD0). Pixel buffer:
//   factor colour (floats 0-3) [c5], alpha-test reference / 255 (float 5),
//   alpha-test function (word 8), add colour (16-18) [c22.yzw].
//   colour = texture x vertex colour; with the vertex-colour bit the texture's
//   colour is left out (its alpha still counts); with the plain-copy bit the
//   texture's alpha is left out. Ratio mix: texture = lerp(graph, blend graph,
//   factor.w). Border wipe: alpha x= saturate((blend.a + factor.w) x
//   factor.z). No mixing: alpha x= blend.a. Then the add colour (saturated),
//   then the group: 0 as is, 1 rgb x a + (1 - a), 2 1 - rgb, 3 4 x rgb
//   (saturated), 4 rgb x a, 5 (1 - rgb) x a, 6 (4 x rgb saturated) x a.
//   Textured groups 2 and 5 invert the texture's colour before the vertex
//   colour tints it, as the software renderer does: colour = (1 - texture)
//   x vertex colour (0 with the vertex-colour bit, a white texture), then
//   the add colour, then group 0 or 4.
//   Shader alpha test 0: the pixel is kept when round(a x 255) > round(ref x
//   255); 1: compared by the function (a D3D11_COMPARISON_FUNC, 1..8).
//   Direct3D 9 shaders do no alpha test (the device's alpha test does).
// - Mask pixel shaders (the copy vertex shader's outputs): texture 0 = the
//   work layer (TEXCOORD0), texture 1 = the mask (TEXCOORD1); the work layer's
//   pixel is written where the mask byte is 0 (inverted: where it is not 0),
//   else discarded. The single mask shader reads the byte from alpha; the
//   four others from alpha, red, green, blue.
// - Copy vertex shaders: POSITION (clip x, y) and TEXCOORD0..1 (or 0..7)
//   passed on; the copy pixel shader samples texture 0 at TEXCOORD0.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Tovix {

// ---- Direct3D 11 base archive ----------------------------------------------

constexpr int SHADER_D3D11_VERTEX_COUNT = 7;     // one per standard input layout
constexpr int SHADER_D3D11_UNTEXTURED_COUNT = 14;  // 7 groups x shader alpha test
constexpr int SHADER_D3D11_TEXTURED_TABLE_COUNT = 4;
constexpr int SHADER_D3D11_TEXTURED_TABLE_SIZE = 56;  // 7 groups x 2 x 2 x 2
constexpr int SHADER_D3D11_TEXTURED_COUNT = SHADER_D3D11_TEXTURED_TABLE_COUNT * SHADER_D3D11_TEXTURED_TABLE_SIZE;
constexpr int SHADER_MASK_CHANNEL_COUNT = 4;  // alpha, red, green, blue
constexpr int SHADER_BLEND_GROUP_COUNT = 7;

// Entry numbers, in the order start-up creates the objects.
constexpr int SHADER_D3D11_FIRST_VERTEX = 0;
constexpr int SHADER_D3D11_FIRST_UNTEXTURED = SHADER_D3D11_FIRST_VERTEX + SHADER_D3D11_VERTEX_COUNT;
constexpr int SHADER_D3D11_FIRST_TEXTURED = SHADER_D3D11_FIRST_UNTEXTURED + SHADER_D3D11_UNTEXTURED_COUNT;
constexpr int SHADER_D3D11_MASK = SHADER_D3D11_FIRST_TEXTURED + SHADER_D3D11_TEXTURED_COUNT;
constexpr int SHADER_D3D11_INVERTED_MASK = SHADER_D3D11_MASK + 1;
constexpr int SHADER_D3D11_FIRST_MASK_CHANNEL = SHADER_D3D11_INVERTED_MASK + 1;
constexpr int SHADER_D3D11_FIRST_INVERTED_MASK_CHANNEL = SHADER_D3D11_FIRST_MASK_CHANNEL + SHADER_MASK_CHANNEL_COUNT;
constexpr int SHADER_D3D11_COPY_VERTEX = SHADER_D3D11_FIRST_INVERTED_MASK_CHANNEL + SHADER_MASK_CHANNEL_COUNT;
constexpr int SHADER_D3D11_COPY8_VERTEX = SHADER_D3D11_COPY_VERTEX + 1;
constexpr int SHADER_D3D11_COPY_PIXEL = SHADER_D3D11_COPY8_VERTEX + 1;
constexpr int SHADER_D3D11_BASE_COUNT = SHADER_D3D11_COPY_PIXEL + 1;
static_assert(SHADER_D3D11_BASE_COUNT == 258);

constexpr int SHADER_MIX_ENTRY_COUNT = 512;
// The Direct3D 9 mix block keeps its size table in the first 1024 bytes.
constexpr int SHADER_D3D9_MIX_TABLE_BYTES = SHADER_MIX_ENTRY_COUNT * 2;

// The four textured tables.
enum SHADER_TEXTURED_TABLE {
    SHADER_TEXTURED_PLAIN = 0,    // no blend graph
    SHADER_TEXTURED_RATIO = 1,    // blend graph mixed by ratio
    SHADER_TEXTURED_BORDER = 2,   // blend graph as border wipe
    SHADER_TEXTURED_NO_MIX = 3,   // blend graph alpha only
};

// Untextured: group x 2 + shader alpha test.
inline int ShaderD3D11_UntexturedEntry(int group, int alphaTest) {
    return SHADER_D3D11_FIRST_UNTEXTURED + group * 2 + alphaTest;
}

// Index inside one textured table.
inline int ShaderD3D11_TexturedIndex(int group, int vertexColour, int plainCopy, int alphaTest) {
    return ((group * 2 + vertexColour) * 2 + plainCopy) * 2 + alphaTest;
}

inline int ShaderD3D11_TexturedEntry(int table, int group, int vertexColour, int plainCopy, int alphaTest) {
    return SHADER_D3D11_FIRST_TEXTURED + table * SHADER_D3D11_TEXTURED_TABLE_SIZE +
           ShaderD3D11_TexturedIndex(group, vertexColour, plainCopy, alphaTest);
}

// ---- Direct3D 9 base archive: file names ------------------------------------
// Fixed-length templates; single digits are overwritten in place.

constexpr char SHADER_D3D9_VERTEX_FILE[] = "Base2DVertexShader.vso";
constexpr char SHADER_D3D9_UNTEXTURED_TEMPLATE[] = "ps_nonetex_type0_ach0.pso";
constexpr int SHADER_D3D9_UNTEXTURED_TYPE_DIGIT = 15;
constexpr int SHADER_D3D9_UNTEXTURED_VARIANT_DIGIT = 20;
constexpr char SHADER_D3D9_TEXTURED_TEMPLATE[] = "ps_blend0_type0_igcolor0_igtalpha0_ach0.pso";
constexpr int SHADER_D3D9_TEXTURED_BLEND_DIGIT = 8;
constexpr int SHADER_D3D9_TEXTURED_TYPE_DIGIT = 14;
constexpr int SHADER_D3D9_TEXTURED_IGNORE_COLOUR_DIGIT = 23;
constexpr int SHADER_D3D9_TEXTURED_IGNORE_ALPHA_DIGIT = 33;
constexpr int SHADER_D3D9_TEXTURED_VARIANT_DIGIT = 38;
constexpr char SHADER_D3D9_MASK_FILE[] = "ps_mask_blend.pso";
// Channel files: the template with its channel letter (a, r, g, b) put in.
constexpr char SHADER_D3D9_MASK_CHANNEL_TEMPLATE[] = "ps_mask_blend_use_grhandle_cha.pso";
constexpr char SHADER_D3D9_INVERTED_MASK_CHANNEL_TEMPLATE[] = "ps_mask_blend_use_grhandle_cha_reverse.pso";
constexpr int SHADER_D3D9_MASK_CHANNEL_LETTER = 29;
constexpr char SHADER_MASK_CHANNEL_LETTERS[] = "argb";
constexpr int SHADER_D3D9_TEXTURED_BLEND_COUNT = 4;  // none, ratio, border, no mixing
constexpr int SHADER_D3D9_VARIANT_COUNT = 2;

}  // namespace Tovix
