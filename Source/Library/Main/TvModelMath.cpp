/*
 * Does the model arithmetic on the CPU: composing affine matrices, skinning vertices by weighted
 * bones and lighting a single vertex. Float and double matrices share the same templates, and
 * skinned results are written as floats in both cases. Skinning first blends the bone matrices
 * into one, then sends position and normal through it. Diffuse and specular light both start from
 * the same direction towards the light. The functions keep no state between calls.
 */
#include "TvModelMath.h"

#include <cmath>
#include <cstring>

namespace Tovix {

namespace {

constexpr float GREY_EPSILON = 1e-5f;
constexpr float CONE_SPAN_MIN = 1e-7f;
constexpr int32_t LIGHT_DIRECTIONAL = 3;
constexpr int32_t LIGHT_SPOT = 2;

// Applies a first, then b: the result is b times a, with column 3 as the translation. If a moves x
// by 1 and b doubles it, the new x translation is 2 * 1 + 0 = 2; the other order would give 1.
template <typename MATRIX>
void MultiplyAffine(MATRIX* out, const MATRIX* a, const MATRIX* b) {
    MATRIX product;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            auto sum = b->m[r][0] * a->m[0][c] + b->m[r][1] * a->m[1][c] + b->m[r][2] * a->m[2][c];
            // The missing fourth row counts as 0, 0, 0, 1, so b's translation enters column 3
            // only.
            product.m[r][c] = c == 3 ? sum + b->m[r][3] : sum;
        }
    }
    // Formed apart from the inputs, so a caller may pass one of them as out.
    *out = product;
}

template <typename VALUE>
struct BLEND {
    VALUE m[3][4];
};

// The weighted sum of the bones' matrices, or the first bone's matrix itself
// when it carries the whole weight.
template <typename VALUE, typename MATRIX>
void BlendBones(BLEND<VALUE>* out, const MODEL_SKIN_WEIGHT* weights, int count, const MATRIX* const* bones) {
    // This shortcut needs a weight of exactly 1 and ignores the entries after it.
    if (count > 0 && weights[0].Weight == 1.0f && weights[0].Bone >= 0) {
        const MATRIX* m = bones[weights[0].Bone];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) out->m[r][c] = VALUE(m->m[r][c]);
        }
        return;
    }
    std::memset(out, 0, sizeof *out);
    // A negative bone index ends the list early. Weights are not rescaled to a sum of 1: 0.75 and
    // 0.25 on x translations of 4 and 8 give 3 + 2 = 5, while an empty list leaves the zero matrix
    // and puts the vertex at the origin.
    for (int i = 0; i < count && weights[i].Bone >= 0; ++i) {
        const VALUE w = VALUE(weights[i].Weight);
        if (w == VALUE(0)) continue;
        const MATRIX* m = bones[weights[i].Bone];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) out->m[r][c] += VALUE(m->m[r][c]) * w;
        }
    }
}

// Normals take no translation and are not brought back to unit length. The outputs must not
// overlap the inputs, because each row is written before the next one reads position and normal
// again.
template <typename VALUE>
void TransformByBlend(float* outPosition, float* outNormal, const float* position, const float* normal,
                      const BLEND<VALUE>& m) {
    for (int r = 0; r < 3; ++r) {
        const VALUE p = m.m[r][0] * position[0] + m.m[r][1] * position[1] + m.m[r][2] * position[2] + m.m[r][3];
        const VALUE n = m.m[r][0] * normal[0] + m.m[r][1] * normal[1] + m.m[r][2] * normal[2];
        outPosition[r] = float(p);
        outNormal[r] = float(n);
    }
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalize3(float* v) {
    const float length = std::sqrt(Dot3(v, v));
    // A zero vector stays zero instead of being divided by its length.
    if (length <= 0.0f) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// The unit direction from the vertex towards the light, and the distance.
float TowardsLight(const LIGHT_DESC& light, const float* position, float* direction) {
    // A directional light has no position, so the vertex is not read and the distance of 0 is only
    // a filler.
    if (light.Type == LIGHT_DIRECTIONAL) {
        for (int i = 0; i < 3; ++i) direction[i] = -light.Direction[i];
        Normalize3(direction);
        return 0.0f;
    }
    for (int i = 0; i < 3; ++i) direction[i] = light.Position[i] - position[i];
    // Must be measured before Normalize3 overwrites the vector.
    const float distance = std::sqrt(Dot3(direction, direction));
    Normalize3(direction);
    return distance;
}

// 0 beyond the outer cone, 1 within the inner one, linear between.
float SpotFactor(const LIGHT_DESC& light, const float* towardsLight) {
    float axis[3] = {light.Direction[0], light.Direction[1], light.Direction[2]};
    Normalize3(axis);
    // The axis points away from the light and towardsLight points back to it, hence the minus
    // sign; a vertex on the axis gives 1.
    const float cosine = -Dot3(towardsLight, axis);
    // Phi and Theta are full cone angles in radians. A larger cosine means nearer the axis, so
    // with outer 0.5 and inner 1 a cosine of 0.75 gives a factor of 0.5.
    const float outer = std::cos(light.Phi * 0.5f);
    const float inner = std::cos(light.Theta * 0.5f);
    if (cosine <= outer) return 0.0f;
    if (cosine >= inner) return 1.0f;
    float span = inner - outer;
    if (span < CONE_SPAN_MIN) span = CONE_SPAN_MIN;
    return (cosine - outer) / span;
}

}  // namespace

void Matrix4x3D_Multiply(Matrix4x3D* out, const Matrix4x3D* a, const Matrix4x3D* b) { MultiplyAffine(out, a, b); }

void Matrix4x3F_Multiply(Matrix4x3F* out, const Matrix4x3F* a, const Matrix4x3F* b) { MultiplyAffine(out, a, b); }

void Color_RgbToMaxBrightness(float r, float g, float b, float* outR, float* outG, float* outB) {
    const float largest = std::fmax(r, std::fmax(g, b));
    const float smallest = std::fmin(r, std::fmin(g, b));
    // Near-black and near-grey colours become white, which also keeps a zero maximum out of the
    // divisions. Otherwise the largest channel becomes 1: 0.2, 0.4, 0.1 gives 0.5, 1, 0.25.
    if (r + g + b < GREY_EPSILON || largest - smallest < GREY_EPSILON) {
        *outR = *outG = *outB = 1.0f;
        return;
    }
    *outR = r / largest;
    *outG = g / largest;
    *outB = b / largest;
}

void MDL_SkinVertexF(float* outPosition, float* outNormal, const float* position, const float* normal,
                     const MODEL_SKIN_WEIGHT* weights, int count, const Matrix4x3F* const* bones) {
    BLEND<float> blend;
    BlendBones(&blend, weights, count, bones);
    TransformByBlend(outPosition, outNormal, position, normal, blend);
}

void MDL_SkinVertexD(float* outPosition, float* outNormal, const float* position, const float* normal,
                     const MODEL_SKIN_WEIGHT* weights, int count, const Matrix4x3D* const* bones) {
    BLEND<double> blend;
    BlendBones(&blend, weights, count, bones);
    TransformByBlend(outPosition, outNormal, position, normal, blend);
}

// Writes six floats per vertex, position then normal, and leaves the rest of each outStride bytes
// alone. doublePrecision must match the type of matrix the frame's bone pointers lead to, since
// they are cast without a check.
void MDL_SkinFreeBoneList(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, const float* shapeVertices,
                          uint8_t* out, int outStride, int doublePrecision) {
    // A local copy of the bone table keeps the lookups in one cache line run.
    void* local[MODEL_SKIN_LOCAL_BONES];
    void* const* bones = frame->BoneMatrices;
    const int boneCount = frame->Base->BoneCount;
    // Only the pointers are copied, not the matrices; a larger table is used in place.
    if (boneCount <= MODEL_SKIN_LOCAL_BONES) {
        std::memcpy(local, frame->BoneMatrices, sizeof(void*) * size_t(boneCount));
        bones = local;
    }
    const auto* record = static_cast<const uint8_t*>(list->PositionData);
    for (int v = 0; v < list->VertexCount; ++v, record += list->PositionRecordBytes, out += outStride) {
        const auto* position = reinterpret_cast<const float*>(record);
        const auto* normal = reinterpret_cast<const float*>(record + MODEL_FREE_BONE_NORMAL_OFFSET);
        if (shapeVertices != nullptr) {
            // Shape data is indexed by mesh vertex, not by list vertex: mesh vertex 2 starts at
            // float 12. The weights still come from the list's own record.
            const float* shaped = shapeVertices + 6 * size_t(list->MeshVertices[v]);
            position = shaped;
            normal = shaped + 3;
        }
        const auto* weights = reinterpret_cast<const MODEL_SKIN_WEIGHT*>(record + MODEL_FREE_BONE_WEIGHTS_OFFSET);
        auto* outPosition = reinterpret_cast<float*>(out);
        if (doublePrecision) {
            MDL_SkinVertexD(outPosition, outPosition + 3, position, normal, weights, list->MaxWeights,
                            reinterpret_cast<const Matrix4x3D* const*>(bones));
        } else {
            MDL_SkinVertexF(outPosition, outPosition + 3, position, normal, weights, list->MaxWeights,
                            reinterpret_cast<const Matrix4x3F* const*>(bones));
        }
    }
}

float MDL_LightIntensity(const LIGHT_DESC& light, const float* position, const float* normal) {
    float direction[3];
    const float distance = TowardsLight(light, position, direction);
    const float facing = std::fmax(0.0f, Dot3(normal, direction));
    if (light.Type == LIGHT_DIRECTIONAL) return facing;
    // With factors 1, 0 and 0.25 a distance of 2 gives 1 + 0 + 1 = 2, which halves the light. A
    // sum of 0 or below gives no light.
    const float attenuation =
        light.Attenuation0 + light.Attenuation1 * distance + light.Attenuation2 * distance * distance;
    float intensity = attenuation > 0.0f ? facing / attenuation : 0.0f;
    if (light.Type == LIGHT_SPOT) intensity *= SpotFactor(light, direction);
    return intensity;
}

float MDL_LightSpecular(const LIGHT_DESC& light, const float* position, const float* normal, float power) {
    float direction[3];
    TowardsLight(light, position, direction);
    // The negated position is the direction to the eye, so position must be in a space with the
    // eye at the origin. Both directions are unit length before they are added, which makes the
    // sum point halfway between them.
    float half[3] = {-position[0], -position[1], -position[2]};
    Normalize3(half);
    for (int i = 0; i < 3; ++i) half[i] += direction[i];
    Normalize3(half);
    const float facing = Dot3(normal, half);
    // The result carries neither attenuation nor the spot factor. Surfaces turned away give 0
    // without reaching pow.
    return facing > 0.0f ? std::pow(facing, power) : 0.0f;
}

}  // namespace Tovix
