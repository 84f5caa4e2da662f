// The Direct3D 9 model shader archive (shader model 2.0): its entry order,
// the index of a draw's entries from its selectors, and the registers the
// entries read. The shader tool writes one entry per selector value from
// this description and the model back end picks and feeds the entries from
// it, so the two cannot drift.
//
// The rigid entries draw the processor work records of a triangle list
// (position, normal, diffuse, specular, then coordinate sets of four floats:
// the rigid model declarations), with the list's world matrix for rigid
// lists and the identity for lists skinned on the processor. The skinned
// entries draw records of the 4- and 8-bone model declarations and blend
// the list's bone matrices themselves; a packed base's copies are such
// records too (a rigid list's copy k on bone k, with one whole weight), each
// copy naming the registers after the copies before it. What a draw needs beyond these
// families (more than three lights) goes through the fixed-function path.
//
// Selectors:
// - skin (vertex entries): 0 rigid records, 1 up to 4 bones, 2 up to 8
//   bones a vertex, blended on the device from the bone registers;
// - lighting: 0 lighting off (material or vertex colours as they are), else
//   the kinds of 1 to 3 lights (directional, point or spot), device lights
//   0 to n-1: the first value of n lights plus kind i x 3^i. Point and spot
//   lights weigh their share by 1 / (att0 + att1 d + att2 d^2), spots by the
//   cone too. Plain materials light as the fixed-function lighting does:
//   nothing beyond the range, and the cone's position between the outer and
//   the inner cone raised to the falloff; toon materials as the processor
//   lighting does: no range, the cone linear between the two;
// - fog (vertex and outline vertex entries): the fog mode when fog is on, else
//   0. The entry writes the fog factor of the view-space depth to oFog and
//   the device's fog stage blends it with the fog colour after the pixel
//   entry, as it does for the fixed-function path's vertex fog, so the pixel
//   entries know no fog: linear (end - z) / (end - start), exponential
//   e^-(density z), squared e^-(density z)^2, clamped to 0..1;
// - toon: 0 plain, 1 toon kind 1, 2 toon kind 2 (the processor lighting's
//   sums, so that both paths give one picture);
// - material and layer: as the Direct3D 11 model archive
//   (TvShaderArchiveModel.h), without the alpha test, which the device's
//   fixed alpha test does on this back end.
//
// Vertex registers (model constant area; rows of a matrix are its columns as
// the back end keeps them, so that x' = dot(row 0, p)):
//   1 emissive + global ambient x material ambient; 2-5 projection; 6-8
//   view; 10 fog (end / (end - start), -1 / (end - start), density, e);
//   11 material diffuse; 12 material specular; 13 .x the power;
//   14 + 7i light i: +0 position, +1 unit direction (view space), +2
//   diffuse, +3 specular, +4 ambient x material ambient, +5 attenuation 0-2
//   and the range squared, +6 cos(outer / 2), 1 / (cos(inner / 2) -
//   cos(outer / 2)) and the falloff; 42 .x the outline width; 43 .x 1 when the
//   vertex diffuse is the diffuse source, .y the same for specular, .z 1 with
//   specular on; 88, 89 the u and v rows of the coordinate scale; 94-96
//   world; skinned entries: 94 + 3b to 96 + 3b bone b of the list (a vertex's
//   bone bytes hold 3b), up to the literals the encoder keeps from 240 on.
// Pixel registers: 5 the texture factor (blue, green, red, alpha); 6 the
//   outline colour; 22 the add colour (as the 2D shaders read it).
// Varyings: oFog the fog factor (vertex entries only), oD0 diffuse, oD1 specular, oT0 set 0, oT1 set 1, oT2 the
// diffuse gradation coordinates, oT3 the specular gradation coordinate,
// oT4 the sphere-map coordinates (0.5 + 0.5 n.x, 0.5 - 0.5 n.y of the unit
// view normal).
// Texture units of the pixel entries: as TvShaderArchiveModel.h (0 diffuse,
// 2 specular map or white, 3 and 4 the gradations, 5 sphere, 7 layer 1).
#pragma once
#include <cstdint>

#include "TvShaderArchiveModel.h"

namespace Tovix {

constexpr int SHADER_D9MODEL_SKINS = 3;  // rigid, 4 bones, 8 bones
constexpr int SHADER_D9MODEL_SKIN_RIGID = 0;
constexpr int SHADER_D9MODEL_MAX_LIGHTS = 3;
constexpr int SHADER_D9MODEL_LIGHT_KINDS = 3;
enum : int {
    SHADER_D9MODEL_LIGHT_DIRECTIONAL = 0,
    SHADER_D9MODEL_LIGHT_POINT = 1,
    SHADER_D9MODEL_LIGHT_SPOT = 2,
};
// Off, then 3 + 9 + 27 kind combinations of one to three lights.
constexpr int SHADER_D9MODEL_LIGHTINGS = 1 + 3 + 9 + 27;
// Fog modes: none, exponential, squared exponential, linear.
constexpr int SHADER_D9MODEL_FOGS = 4;
enum : int {
    SHADER_D9MODEL_FOG_NONE = 0,
    SHADER_D9MODEL_FOG_EXP = 1,
    SHADER_D9MODEL_FOG_EXP2 = 2,
    SHADER_D9MODEL_FOG_LINEAR = 3,
};
constexpr int SHADER_D9MODEL_TOONS = 3;
constexpr int SHADER_D9MODEL_TOON_PLAIN = 0;
constexpr int SHADER_D9MODEL_TOON1 = 1;
constexpr int SHADER_D9MODEL_TOON2 = 2;

// Vertex registers.
constexpr int SHADER_D9MODEL_V_AMBIENT = 1;
constexpr int SHADER_D9MODEL_V_PROJECTION = 2;
constexpr int SHADER_D9MODEL_V_VIEW = 6;
constexpr int SHADER_D9MODEL_V_FOG = 10;
constexpr int SHADER_D9MODEL_V_MATERIAL_DIFFUSE = 11;
constexpr int SHADER_D9MODEL_V_MATERIAL_SPECULAR = 12;
constexpr int SHADER_D9MODEL_V_POWER = 13;
constexpr int SHADER_D9MODEL_V_LIGHTS = 14;
constexpr int SHADER_D9MODEL_V_LIGHT_VEC4S = 7;
constexpr int SHADER_D9MODEL_V_LIGHT_POSITION = 0;
constexpr int SHADER_D9MODEL_V_LIGHT_DIRECTION = 1;
constexpr int SHADER_D9MODEL_V_LIGHT_DIFFUSE = 2;
constexpr int SHADER_D9MODEL_V_LIGHT_SPECULAR = 3;
constexpr int SHADER_D9MODEL_V_LIGHT_AMBIENT = 4;
constexpr int SHADER_D9MODEL_V_LIGHT_ATTENUATION = 5;
constexpr int SHADER_D9MODEL_V_LIGHT_CONE = 6;
constexpr int SHADER_D9MODEL_V_OUTLINE_WIDTH = 42;
constexpr int SHADER_D9MODEL_V_SOURCES = 43;
constexpr int SHADER_D9MODEL_V_COORD_ROWS = 88;
constexpr int SHADER_D9MODEL_V_WORLD = 94;
constexpr int SHADER_D9MODEL_V_REGISTER_END = 97;
constexpr int SHADER_D9MODEL_V_BONES = SHADER_D9MODEL_V_WORLD;
constexpr int SHADER_D9MODEL_V_BONE_REGISTERS = 3;
// vs_2_0 holds 256 registers; the shader tool's literals take 240 on. A
// list with more bones is skinned on the processor.
constexpr int SHADER_D9MODEL_V_FIRST_LITERAL = 240;
constexpr int SHADER_D9MODEL_MAX_BONES =
    (SHADER_D9MODEL_V_FIRST_LITERAL - SHADER_D9MODEL_V_BONES) / SHADER_D9MODEL_V_BONE_REGISTERS;
// Pixel registers.
constexpr int SHADER_D9MODEL_P_FACTOR = 5;
constexpr int SHADER_D9MODEL_P_OUTLINE_COLOUR = 6;

enum SHADER_D9MODEL_VARYING : int {
    SHADER_D9MODEL_VARYING_POSITION,
    SHADER_D9MODEL_VARYING_DIFFUSE,
    SHADER_D9MODEL_VARYING_SPECULAR,
    SHADER_D9MODEL_VARYING_SET0,
    SHADER_D9MODEL_VARYING_SET1,
    SHADER_D9MODEL_VARYING_GRADATION,
    SHADER_D9MODEL_VARYING_SPECULAR_GRADATION,
    SHADER_D9MODEL_VARYING_SPHERE,
    SHADER_D9MODEL_VARYING_COUNT
};

// Table sizes, in archive order.
constexpr int SHADER_D9MODEL_VERTEX_COUNT =
    SHADER_D9MODEL_SKINS * SHADER_D9MODEL_FOGS * SHADER_D9MODEL_LIGHTINGS * SHADER_D9MODEL_TOONS;
constexpr int SHADER_D9MODEL_OUTLINE_VERTEX_COUNT = SHADER_D9MODEL_SKINS * SHADER_D9MODEL_FOGS;
constexpr int SHADER_D9MODEL_PIXEL_COUNT = SHADER_MODEL_MATERIALS * SHADER_MODEL_LAYERS;
constexpr int SHADER_D9MODEL_OUTLINE_PIXEL_COUNT = 1;

constexpr int SHADER_D9MODEL_FIRST_VERTEX = 0;
constexpr int SHADER_D9MODEL_OUTLINE_VERTEX = SHADER_D9MODEL_FIRST_VERTEX + SHADER_D9MODEL_VERTEX_COUNT;
constexpr int SHADER_D9MODEL_FIRST_PIXEL = SHADER_D9MODEL_OUTLINE_VERTEX + SHADER_D9MODEL_OUTLINE_VERTEX_COUNT;
constexpr int SHADER_D9MODEL_OUTLINE_PIXEL = SHADER_D9MODEL_FIRST_PIXEL + SHADER_D9MODEL_PIXEL_COUNT;
constexpr int SHADER_D9MODEL_CODED_COUNT = SHADER_D9MODEL_OUTLINE_PIXEL + SHADER_D9MODEL_OUTLINE_PIXEL_COUNT;
// The size table is two bytes an entry: an even count keeps every entry's
// tokens on a four-byte boundary of the unpacked image, so an odd count ends
// with one empty entry.
constexpr int SHADER_D9MODEL_ENTRY_COUNT = SHADER_D9MODEL_CODED_COUNT + SHADER_D9MODEL_CODED_COUNT % 2;

// The first lighting value of `count` lights: (3^count - 1) / 2.
inline int ShaderD9Model_FirstLighting(int count) {
    int power = 1;
    for (int i = 0; i < count; ++i) power *= SHADER_D9MODEL_LIGHT_KINDS;
    return (power - 1) / 2;
}
inline int ShaderD9Model_Lighting(int count, const int* kinds) {
    int value = 0;
    for (int i = count - 1; i >= 0; --i) value = value * SHADER_D9MODEL_LIGHT_KINDS + kinds[i];
    return ShaderD9Model_FirstLighting(count) + value;
}
inline int ShaderD9Model_LightingCount(int lighting) {
    int count = 0;
    while (count < SHADER_D9MODEL_MAX_LIGHTS && lighting >= ShaderD9Model_FirstLighting(count + 1)) ++count;
    return count;
}
inline int ShaderD9Model_LightingKind(int lighting, int light) {
    int value = lighting - ShaderD9Model_FirstLighting(ShaderD9Model_LightingCount(lighting));
    for (int i = 0; i < light; ++i) value /= SHADER_D9MODEL_LIGHT_KINDS;
    return value % SHADER_D9MODEL_LIGHT_KINDS;
}

inline int ShaderD9Model_Vertex(int skin, int fog, int lighting, int toon) {
    return SHADER_D9MODEL_FIRST_VERTEX +
           ((skin * SHADER_D9MODEL_FOGS + fog) * SHADER_D9MODEL_LIGHTINGS + lighting) * SHADER_D9MODEL_TOONS + toon;
}
inline int ShaderD9Model_OutlineVertex(int skin, int fog) {
    return SHADER_D9MODEL_OUTLINE_VERTEX + skin * SHADER_D9MODEL_FOGS + fog;
}
inline int ShaderD9Model_Pixel(int material, int layer) {
    return SHADER_D9MODEL_FIRST_PIXEL + material * SHADER_MODEL_LAYERS + layer;
}
inline bool ShaderD9Model_IsVertexEntry(int entry) { return entry < SHADER_D9MODEL_FIRST_PIXEL; }

}  // namespace Tovix
