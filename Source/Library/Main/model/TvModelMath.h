// The arithmetic of model drawing that does not need a device: affine matrix
// products, processor skinning, the lighting terms of materials drawn without
// shaders, and the brightest form of a colour.
#pragma once
#include <cstdint>

#include "TvGraphics.h"
#include "TvMath.h"
#include "TvModel.h"

namespace Tovix {

// Values the processor lighting and the device renderers share.
inline constexpr float MODEL_BYTE_SCALE = 255.0f;  // a colour byte's full value
inline constexpr int MODEL_RGB_CHANNELS = 3;  // red, green and blue, without alpha
// The light types.
inline constexpr int MODEL_LIGHT_POINT = 1, MODEL_LIGHT_SPOT = 2, MODEL_LIGHT_DIRECTIONAL = 3;
// The lighting's floor for a spot light cone's span.
inline constexpr float MODEL_CONE_SPAN_MIN = 1e-7f;

// out = b after a (a applied first) for affine matrices of three rows of four
// doubles (column vectors, the fourth column the translation). out may be a
// or b: the product is formed in a local first.
void Matrix4x3D_Multiply(Matrix4x3D* out, const Matrix4x3D* a, const Matrix4x3D* b);
void Matrix4x3F_Multiply(Matrix4x3F* out, const Matrix4x3F* a, const Matrix4x3F* b);
// Scales every component so that the largest is 1; white when the colour is
// black or grey.
void Color_RgbToMaxBrightness(float r, float g, float b, float* outR, float* outG, float* outB);

// One bone's share of a vertex.
struct MODEL_SKIN_WEIGHT {
    int32_t Bone;  // -1 ends the list
    float Weight;
};

// The free-bone vertex record of a kind-3 list: position, the normal 16
// bytes after it, then (bone, weight) pairs.
constexpr int MODEL_FREE_BONE_NORMAL_OFFSET = 16;
constexpr int MODEL_FREE_BONE_WEIGHTS_OFFSET = 32;
// Bone matrix pointers copied to a local table before a kind-3 list is
// skinned; a frame with more bones is read in place.
constexpr int MODEL_SKIN_LOCAL_BONES = 53;

// Blends the bone matrices by their weights (a first weight of exactly 1
// takes that bone as it is; zero weights are skipped; bone -1 ends the list)
// and transforms a position with translation and a normal without.
void MDL_SkinVertexF(float* outPosition, float* outNormal, const float* position, const float* normal,
                     const MODEL_SKIN_WEIGHT* weights, int count, const Matrix4x3F* const* bones);
void MDL_SkinVertexD(float* outPosition, float* outNormal, const float* position, const float* normal,
                     const MODEL_SKIN_WEIGHT* weights, int count, const Matrix4x3D* const* bones);
// Skins every vertex of a kind-3 list of the frame into position and normal
// at the start of each output record (stride in bytes). The positions come
// from the mesh's shape vertices when given (six floats per mesh vertex).
void MDL_SkinFreeBoneList(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, const float* shapeVertices,
                          uint8_t* out, int outStride, int doublePrecision);

// The diffuse intensity a light gives a vertex: directional max(0, -L.n);
// point and spot max(0, n.(to light)) over the attenuation, spots also by
// their cone.
float MDL_LightIntensity(const LIGHT_DESC& light, const float* position, const float* normal);
// The specular term max(0, (n.h)^power), h between the light direction and
// the direction to the eye at the origin of view space.
float MDL_LightSpecular(const LIGHT_DESC& light, const float* position, const float* normal, float power);

// What the per-vertex toon colour step reads besides the vertex: the lights
// (view space, in slot order), the material's ambient (each light's ambient
// counts times it, as the device lighting's light blocks hold it), the
// global ambient term (0..1) and the material's power.
struct MODEL_CPU_LIGHTING {
    int32_t ToonKind;  // MODEL_MATERIAL_TOON1 or MODEL_MATERIAL_TOON2
    const LIGHT_DESC* Lights;
    int32_t LightCount;
    float MaterialAmbient[3];
    float GlobalAmbient[3];
    float Power;
    int32_t SphereMap;  // kind 2: fill the sphere coordinates too
};

// The colours (blue, green, red, alpha bytes) and the coordinates the toon
// textures are looked up with.
struct MODEL_LIT_VERTEX {
    uint8_t Diffuse[4];
    uint8_t Specular[4];
    float Gradation[2];
    float Sphere[2];
};

// Lights one vertex (view-space position and unit normal) for a toon
// material drawn without shaders; diffuse and specular are the vertex's or
// the material's colour bytes.
void MDL_LightToonVertex(const MODEL_CPU_LIGHTING& lighting, const float* position, const float* normal,
                         const uint8_t* diffuse, const uint8_t* specular, MODEL_LIT_VERTEX* out);

// The work record of a list lit on the processor: position, normal, diffuse,
// specular, the list's coordinate sets (four floats each), then the
// gradation set and the sphere set the lighting fills.
constexpr int MODEL_LIT_WORK_NORMAL = 12;
constexpr int MODEL_LIT_WORK_DIFFUSE = 24;
constexpr int MODEL_LIT_WORK_SPECULAR = 28;
constexpr int MODEL_LIT_WORK_SETS = 32;
constexpr int MODEL_LIT_WORK_SET_BYTES = 16;
constexpr int MODEL_LIT_WORK_EXTRA_SETS = 2;
inline int MDL_LitWorkBytes(int setCount) {
    return MODEL_LIT_WORK_SETS + MODEL_LIT_WORK_SET_BYTES * (setCount + MODEL_LIT_WORK_EXTRA_SETS);
}

// Lights every record of a work array. The colours come from `colours`
// (eight bytes a vertex: diffuse, specular) or, when null, from the
// material's bytes: never from the records, which hold the last result. A
// skin matrix moves position and normal first; the normal is normalised
// after it, or always when `normalize` is set.
void MDL_LightWorkVertices(const MODEL_CPU_LIGHTING& lighting, uint8_t* work, int vertexCount, int setCount,
                           const uint8_t* colours, const uint8_t* materialDiffuse, const uint8_t* materialSpecular,
                           int normalize, const Matrix4x3F* skin);

// Skins the vertices of a device-skinned list (4 or 8 bones) on the
// processor, for a device without vertex shaders: positions and normals of
// `from` records blended by their bones (list-local numbers, each byte the
// number times from.BoneScale) through `bones` (the list's bone matrices),
// written into the `to` records with their colours and coordinate sets.
struct MODEL_VERTEX_LAYOUT;
void MDL_SkinListOnCpu(const MODEL_VERTEX_LAYOUT& from, const uint8_t* in, const MODEL_VERTEX_LAYOUT& to,
                       uint8_t* out, int vertexCount, const Matrix4x3F* const* bones, int boneCount);

}  // namespace Tovix
