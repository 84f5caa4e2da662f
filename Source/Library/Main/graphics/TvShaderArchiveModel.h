// The Direct3D 11 model shader archive: its entry order, each table's index
// from the mesh draw's selectors, and what the entries compute. The shader
// tool writes one entry per selector value from this description and the
// model back end picks the entry of a draw from it, so the two cannot drift.
//
// Selectors:
// - skin: 0 rigid (also lists skinned on the processor, drawn with the
//   identity world), 1 up to four bones, 2 up to eight bones per vertex;
// - fog: the fog kind as in TvShaderArchive3D.h;
// - lighting (per-vertex entries): 0 lighting off, else 1 + the three-light
//   combination of device lights 0-2;
// - material: 0 plain (kind 0, and kinds 3 to 8, whose own shading no
//   description gives), 1-4 toon kind 1 (diffuse gradation mode 1 or 2, each
//   without and with the specular gradation), 5-7 toon kind 2 (no sphere
//   map, sphere map added, sphere map multiplied);
// - layer: 0 one diffuse layer, else 1 + the second layer's mode (0 over by
//   its alpha, 1 added, 2 multiplied, 3 multiplied twice);
// - alpha test: the shader alpha test off or on.
//
// Vertex input: the model layouts (POSITION, NORMAL, COLOR0/1, TEXCOORD0/1
// of four floats, then TANGENT/BINORMAL and BLENDINDICES/BLENDWEIGHT groups).
// Rigid entries place the vertex with the world rows of the transform buffer;
// skinned ones blend the bone matrices of the model-matrix buffer (slot 3,
// three vec4 rows per matrix, the rows of a MODEL 4x3 matrix: world.x =
// dot(position, row 0)), picked by the vertex's bone numbers, weighted by its
// weights. Then view and projection as the standard 3D set.
// Varyings: SV_Position; COLOR0 the lit (or unlit) diffuse; COLOR1 the
// specular; TEXCOORD0 set 0 (xy) and set 1 (zw); TEXCOORD1 .x the fog factor,
// .y and .z the diffuse and specular gradation coordinates (the largest lit
// channel), .w the lights' intensity sum (facing x weight; 1 unlit), where
// the second toon kind reads its ramp as the processor toon lighting does; TEXCOORD2 the sphere-map coordinates (0.5 + 0.5 n.x,
// 0.5 - 0.5 n.y of the unit view normal).
// Unlit entries take the material diffuse (lighting buffer vec4 42), or the
// vertex diffuse when transform switch 1 is on. Lit entries light as the
// standard 3D set's per-vertex entries.
// Pixel: texture 0 x diffuse x factor colour; the toon gradation (texture 3
// at the diffuse coordinate: multiplied in mode 1, added in mode 2), the
// specular gradation (texture 4) multiplied into the specular, the sphere map
// (texture 5); the second layer (texture 7, set 1); + specular x specular
// map (texture 2, white when the material has none); the add colour; the
// fog; the alpha test. Outline entries push the vertex out along its normal
// by the transform buffer's model scalar (.x) and draw the material diffuse
// (the outline colour). Shadow-map entries write the depth into red.
// Per-pixel entries (lit draws only): the vertex shader hands on the vertex
// colours, its view-space position, normal and (normal-map entries) tangent
// and binormal (SHADER_MODEL_PPL_VARYING), with the specular and first-kind
// toon switches in TEXCOORD1 .y and .z; the pixel shader takes the unit
// normal, bent by the normal map (texture 1, its colour read as -1 .. 1
// along tangent, binormal and normal) when the entry has one, lights the
// pixel over lights 0-2 as the per-vertex entries light a vertex (a light of
// the point-or-spot class reads its type word for the cone), forms the toon
// terms and sphere coordinates from it and ends as the per-vertex pixel
// entries do. The choice takes the per-vertex entry whenever a per-pixel one
// is empty. The tail of the table after the last family is empty.
#pragma once
#include <cstdint>

#include "TvShaderArchive3D.h"

namespace Tovix {

constexpr int SHADER_MODEL_SKINS = 3;
constexpr int SHADER_MODEL_VERTEX_LIGHTINGS = 1 + SHADER_3D_THREE_LIGHT_COMBOS;
constexpr int SHADER_MODEL_NORMAL_MAPS = 2;
constexpr int SHADER_MODEL_MATERIALS = 8;
constexpr int SHADER_MODEL_LAYERS = 5;
constexpr int SHADER_MODEL_ALPHA_TESTS = 2;

// Material selector values.
constexpr int SHADER_MODEL_MATERIAL_PLAIN = 0;
constexpr int SHADER_MODEL_MATERIAL_TOON1 = 1;  // + 2 for gradation mode 2, + 1 with the specular gradation
constexpr int SHADER_MODEL_MATERIAL_TOON2 = 5;  // + 1 sphere added, + 2 sphere multiplied

// Texture slots the pixel entries read.
constexpr int SHADER_MODEL_TEXTURE_DIFFUSE = 0;
constexpr int SHADER_MODEL_TEXTURE_NORMAL_MAP = 1;
constexpr int SHADER_MODEL_TEXTURE_SPECULAR_MAP = 2;
constexpr int SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION = 3;
constexpr int SHADER_MODEL_TEXTURE_SPECULAR_GRADATION = 4;
constexpr int SHADER_MODEL_TEXTURE_SPHERE = 5;
constexpr int SHADER_MODEL_TEXTURE_SECOND_LAYER = 7;
constexpr int SHADER_MODEL_TEXTURES = 8;

// The model-matrix buffer (vertex slot 3): 54 matrices of three vec4s.
constexpr int SHADER_MODEL_MATRIX_SLOT = 3;
constexpr int SHADER_MODEL_MATRIX_VEC4S = 3;
constexpr int SHADER_MODEL_MATRICES = 54;
// The outline width: transform buffer vec4 14 (the model scalar), .x; .y is
// 1 while a first-kind toon material is drawn (its lit colour is the
// brightest form of the light alone times the diffuse colour), else 0.
constexpr int SHADER_MODEL_SCALAR = 14;
constexpr int SHADER_MODEL_TOON1_LANE = 1;

enum SHADER_MODEL_VARYING : int {
    SHADER_MODEL_VARYING_POSITION,
    SHADER_MODEL_VARYING_DIFFUSE,
    SHADER_MODEL_VARYING_SPECULAR,
    SHADER_MODEL_VARYING_UV,
    SHADER_MODEL_VARYING_FOG,
    SHADER_MODEL_VARYING_SPHERE,
    SHADER_MODEL_VARYING_COUNT
};

// The per-pixel entries' varyings: the shared ones, then four TEXCOORDs from
// index 3.
enum SHADER_MODEL_PPL_VARYING : int {
    SHADER_MODEL_PPL_VARYING_VIEW_POSITION = SHADER_MODEL_VARYING_COUNT,
    SHADER_MODEL_PPL_VARYING_VIEW_NORMAL,
    SHADER_MODEL_PPL_VARYING_VIEW_TANGENT,
    SHADER_MODEL_PPL_VARYING_VIEW_BINORMAL,
    SHADER_MODEL_PPL_VARYING_COUNT
};
constexpr int SHADER_MODEL_PPL_FIRST_VIEW_TEXCOORD = 3;

// Table sizes, in archive order.
constexpr int SHADER_MODEL_PVL_VERTEX_COUNT = SHADER_MODEL_SKINS * SHADER_3D_FOG_KINDS * SHADER_MODEL_VERTEX_LIGHTINGS;
constexpr int SHADER_MODEL_PPL_VERTEX_COUNT = SHADER_MODEL_SKINS * SHADER_MODEL_NORMAL_MAPS * SHADER_3D_FOG_KINDS;
constexpr int SHADER_MODEL_OUTLINE_VERTEX_COUNT = SHADER_MODEL_SKINS * SHADER_3D_FOG_KINDS;
constexpr int SHADER_MODEL_SHADOW_VERTEX_COUNT = SHADER_MODEL_SKINS;
constexpr int SHADER_MODEL_PVL_PIXEL_COUNT = SHADER_MODEL_MATERIALS * SHADER_MODEL_LAYERS * SHADER_MODEL_ALPHA_TESTS;
constexpr int SHADER_MODEL_PPL_PIXEL_COUNT =
    SHADER_3D_CLASS_COMBOS * SHADER_MODEL_NORMAL_MAPS * SHADER_MODEL_PVL_PIXEL_COUNT;
constexpr int SHADER_MODEL_OUTLINE_PIXEL_COUNT = 1;  // the outline samples the white blank: no alpha to test
constexpr int SHADER_MODEL_SHADOW_PIXEL_COUNT = SHADER_MODEL_ALPHA_TESTS;

constexpr int SHADER_MODEL_FIRST_PVL_VERTEX = 0;
constexpr int SHADER_MODEL_FIRST_PPL_VERTEX = SHADER_MODEL_FIRST_PVL_VERTEX + SHADER_MODEL_PVL_VERTEX_COUNT;
constexpr int SHADER_MODEL_FIRST_OUTLINE_VERTEX = SHADER_MODEL_FIRST_PPL_VERTEX + SHADER_MODEL_PPL_VERTEX_COUNT;
constexpr int SHADER_MODEL_FIRST_SHADOW_VERTEX = SHADER_MODEL_FIRST_OUTLINE_VERTEX + SHADER_MODEL_OUTLINE_VERTEX_COUNT;
constexpr int SHADER_MODEL_FIRST_PVL_PIXEL = SHADER_MODEL_FIRST_SHADOW_VERTEX + SHADER_MODEL_SHADOW_VERTEX_COUNT;
constexpr int SHADER_MODEL_FIRST_PPL_PIXEL = SHADER_MODEL_FIRST_PVL_PIXEL + SHADER_MODEL_PVL_PIXEL_COUNT;
constexpr int SHADER_MODEL_FIRST_OUTLINE_PIXEL = SHADER_MODEL_FIRST_PPL_PIXEL + SHADER_MODEL_PPL_PIXEL_COUNT;
constexpr int SHADER_MODEL_FIRST_SHADOW_PIXEL = SHADER_MODEL_FIRST_OUTLINE_PIXEL + SHADER_MODEL_OUTLINE_PIXEL_COUNT;
constexpr int SHADER_MODEL_FAMILY_END = SHADER_MODEL_FIRST_SHADOW_PIXEL + SHADER_MODEL_SHADOW_PIXEL_COUNT;
constexpr int SHADER_MODEL_ENTRY_COUNT = 2476;
static_assert(SHADER_MODEL_FAMILY_END <= SHADER_MODEL_ENTRY_COUNT);

// Indices inside each table.
inline int ShaderModel_PvlVertex(int skin, int fog, int lighting) {
    return (skin * SHADER_3D_FOG_KINDS + fog) * SHADER_MODEL_VERTEX_LIGHTINGS + lighting;
}
inline int ShaderModel_PplVertex(int skin, int normalMap, int fog) {
    return (skin * SHADER_MODEL_NORMAL_MAPS + normalMap) * SHADER_3D_FOG_KINDS + fog;
}
inline int ShaderModel_OutlineVertex(int skin, int fog) { return skin * SHADER_3D_FOG_KINDS + fog; }
inline int ShaderModel_PvlPixel(int material, int layer, int alphaTest) {
    return (material * SHADER_MODEL_LAYERS + layer) * SHADER_MODEL_ALPHA_TESTS + alphaTest;
}
inline int ShaderModel_PplPixel(int classCombo, int normalMap, int material, int layer, int alphaTest) {
    return (classCombo * SHADER_MODEL_NORMAL_MAPS + normalMap) * SHADER_MODEL_PVL_PIXEL_COUNT +
           ShaderModel_PvlPixel(material, layer, alphaTest);
}

// Whether an entry is a vertex shader.
inline bool ShaderModel_IsVertexEntry(int entry) { return entry < SHADER_MODEL_FIRST_PVL_PIXEL; }

}  // namespace Tovix
