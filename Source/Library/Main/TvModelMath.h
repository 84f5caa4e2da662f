// The arithmetic of model drawing that does not need a device: affine matrix
// products, processor skinning, the lighting terms of materials drawn without
// shaders, and the brightest form of a colour.
#pragma once
#include <cstdint>

#include "TvGraphics.h"
#include "TvMath.h"
#include "TvModel.h"

namespace Tovix {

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

}  // namespace Tovix
