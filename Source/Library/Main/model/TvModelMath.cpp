/*
 * Multiplies affine matrices, moves vertices by blended bone matrices and works out their light on
 * the processor. Both skinning paths, for free-bone lists and for records in a device layout, end
 * in BlendBones followed by TransformByBlend, in float or double. Lighting first sums the
 * contribution of every light at a vertex, then one of two toon rules turns the sums into colour
 * bytes and texture coordinates; MDL_LightWorkVertices repeats this over an array of work records.
 * No state is kept between calls, and counts, strides and pointers are used as given, so the
 * caller must pass ones that match.
 */
#include "TvModelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "TvModelVertexLayout.h"

namespace Tovix {

namespace {

// Serves two tests in Color_RgbToMaxBrightness: a component sum below it counts as black, a spread
// below it as grey.
constexpr float GREY_EPSILON = 1e-5f;

// The missing fourth row is taken as 0 0 0 1, so only column 3 adds b's own translation. If a
// moves x by 1 and b doubles everything and moves x by 5, the result's x translation is 2 * 1 + 5
// = 7.
template <typename MATRIX>
void MultiplyAffine(MATRIX* out, const MATRIX* a, const MATRIX* b) {
    MATRIX product;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            auto sum = b->m[r][0] * a->m[0][c] + b->m[r][1] * a->m[1][c] + b->m[r][2] * a->m[2][c];
            product.m[r][c] = c == 3 ? sum + b->m[r][3] : sum;
        }
    }
    // Formed apart from the inputs, so a caller may pass one of them as out.
    *out = product;
}

// Holds the blended matrix in the precision of the sum, so double bone matrices are not narrowed
// before the vertex is transformed.
template <typename VALUE>
struct BLEND {
    VALUE m[3][4];
};

// The weighted sum of the bones' matrices, or the first bone's matrix itself
// when it carries the whole weight.
template <typename VALUE, typename MATRIX>
void BlendBones(BLEND<VALUE>* out, const MODEL_SKIN_WEIGHT* weights, int count, const MATRIX* const* bones) {
    // Any further weights are ignored once the first is exactly 1. The test on Bone keeps the end
    // mark -1 from being used as an index.
    if (count > 0 && weights[0].Weight == 1.0f && weights[0].Bone >= 0) {
        const MATRIX* m = bones[weights[0].Bone];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) out->m[r][c] = VALUE(m->m[r][c]);
        }
        return;
    }
    // The sum starts from zero and is never divided by the total weight. Weights of 0.5 and 0.25
    // give three quarters of a matrix, translation included, and an empty list gives the zero
    // matrix, which puts the vertex at the origin.
    std::memset(out, 0, sizeof *out);
    for (int i = 0; i < count && weights[i].Bone >= 0; ++i) {
        const VALUE w = VALUE(weights[i].Weight);
        // Skipped before the lookup, so the matrix pointer of a bone with zero weight is never
        // followed.
        if (w == VALUE(0)) continue;
        const MATRIX* m = bones[weights[i].Bone];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) out->m[r][c] += VALUE(m->m[r][c]) * w;
        }
    }
}

template <typename VALUE>
void TransformByBlend(float* outPosition, float* outNormal, const float* position, const float* normal,
                      const BLEND<VALUE>& m) {
    // Each row writes its outputs before the next row reads the inputs, so the outputs must not
    // overlap position or normal. The normal is not brought back to unit length here.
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
    // A zero vector stays zero instead of becoming NaN. Callers rely on this when a vertex lies
    // exactly at the light or at the eye.
    if (length <= 0.0f) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// The unit direction from the vertex towards the light, and the distance.
float TowardsLight(const LIGHT_DESC& light, const float* position, float* direction) {
    if (light.Type == MODEL_LIGHT_DIRECTIONAL) {
        // A directional light has no position: its direction is turned round to point at the
        // light, and the distance is reported as 0.
        for (int i = 0; i < 3; ++i) direction[i] = -light.Direction[i];
        Normalize3(direction);
        return 0.0f;
    }
    for (int i = 0; i < 3; ++i) direction[i] = light.Position[i] - position[i];
    const float distance = std::sqrt(Dot3(direction, direction));
    Normalize3(direction);
    return distance;
}

// 0 beyond the outer cone, 1 within the inner one, linear between.
float SpotFactor(const LIGHT_DESC& light, const float* towardsLight) {
    float axis[3] = {light.Direction[0], light.Direction[1], light.Direction[2]};
    Normalize3(axis);
    // The minus sign turns the vertex-to-light direction into the light-to-vertex one, to compare
    // it with the axis. A larger cosine means closer to the axis.
    const float cosine = -Dot3(towardsLight, axis);
    // Phi and Theta are full cone angles in radians, hence the halves. With Phi at 90 degrees and
    // Theta at 60, outer is about 0.707 and inner 0.866; a cosine of 0.8 gives 0.093 / 0.159,
    // about 0.58.
    const float outer = std::cos(light.Phi * 0.5f);
    const float inner = std::cos(light.Theta * 0.5f);
    // Tested before the inner cone, so when Theta is not smaller than Phi the result is a hard
    // edge: 0 outside, 1 inside, and the division is never reached.
    if (cosine <= outer) return 0.0f;
    if (cosine >= inner) return 1.0f;
    float span = inner - outer;
    // Keeps the division from running on a vanishing span when the two cones nearly coincide.
    if (span < MODEL_CONE_SPAN_MIN) span = MODEL_CONE_SPAN_MIN;
    return (cosine - outer) / span;
}

// The share of a light that reaches the position: 1 for a directional light,
// else one over the attenuation, times the cone for a spot.
float LightWeight(const LIGHT_DESC& light, const float* position) {
    if (light.Type == MODEL_LIGHT_DIRECTIONAL) return 1.0f;
    float direction[3];
    const float distance = TowardsLight(light, position, direction);
    const float attenuation =
        light.Attenuation0 + light.Attenuation1 * distance + light.Attenuation2 * distance * distance;
    // Attenuation factors that are all zero give weight 0, not a division by zero. Factors 1, 0.5
    // and 0 at distance 2 give 1 / (1 + 1) = 0.5.
    float weight = attenuation > 0.0f ? 1.0f / attenuation : 0.0f;
    if (light.Type == MODEL_LIGHT_SPOT) weight *= SpotFactor(light, direction);
    return weight;
}

}  // namespace

void Matrix4x3D_Multiply(Matrix4x3D* out, const Matrix4x3D* a, const Matrix4x3D* b) { MultiplyAffine(out, a, b); }

void Matrix4x3F_Multiply(Matrix4x3F* out, const Matrix4x3F* a, const Matrix4x3F* b) { MultiplyAffine(out, a, b); }

// Keeps the hue and drops the brightness: (0.5, 0.25, 0) becomes (1, 0.5, 0). Past the test the
// sum is positive, so the largest component is too and the divisions are sound.
void Color_RgbToMaxBrightness(float r, float g, float b, float* outR, float* outG, float* outB) {
    const float largest = std::fmax(r, std::fmax(g, b));
    const float smallest = std::fmin(r, std::fmin(g, b));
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

// Same steps as MDL_SkinVertexF, but sums and products run in double; only the finished position
// and normal are narrowed to float.
void MDL_SkinVertexD(float* outPosition, float* outNormal, const float* position, const float* normal,
                     const MODEL_SKIN_WEIGHT* weights, int count, const Matrix4x3D* const* bones) {
    BLEND<double> blend;
    BlendBones(&blend, weights, count, bones);
    TransformByBlend(outPosition, outNormal, position, normal, blend);
}

// The matrices are reached through untyped pointers, so doublePrecision must agree with how the
// frame's bone matrices are stored. Only the first 24 bytes of each output record are written.
void MDL_SkinFreeBoneList(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, const float* shapeVertices,
                          uint8_t* out, int outStride, int doublePrecision) {
    // A local copy of the bone table keeps the lookups in one cache line run.
    void* local[MODEL_SKIN_LOCAL_BONES];
    void* const* bones = frame->BoneMatrices;
    const int boneCount = frame->Base->BoneCount;
    if (boneCount <= MODEL_SKIN_LOCAL_BONES) {
        std::memcpy(local, frame->BoneMatrices, sizeof(void*) * size_t(boneCount));
        bones = local;
    }
    const auto* record = static_cast<const uint8_t*>(list->PositionData);
    for (int v = 0; v < list->VertexCount; ++v, record += list->PositionRecordBytes, out += outStride) {
        const auto* position = reinterpret_cast<const float*>(record);
        const auto* normal = reinterpret_cast<const float*>(record + MODEL_FREE_BONE_NORMAL_OFFSET);
        // Shape vertices replace position and normal together, while the weights still come from
        // the list's record. MeshVertices maps the list vertex to its mesh vertex: entry 10 starts
        // at float 60.
        if (shapeVertices != nullptr) {
            const float* shaped = shapeVertices + MODEL_SHAPE_VERTEX_FLOATS * size_t(list->MeshVertices[v]);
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

// Expects a unit normal, since its length would scale the result. A face turned away from the
// light gets 0, not a negative share that would darken other lights.
float MDL_LightIntensity(const LIGHT_DESC& light, const float* position, const float* normal) {
    float direction[3];
    TowardsLight(light, position, direction);
    return std::fmax(0.0f, Dot3(normal, direction)) * LightWeight(light, position);
}

// Returns the bare highlight without attenuation or cone; SumLights multiplies those in through
// LightWeight.
float MDL_LightSpecular(const LIGHT_DESC& light, const float* position, const float* normal, float power) {
    float direction[3];
    TowardsLight(light, position, direction);
    float half[3] = {-position[0], -position[1], -position[2]};
    Normalize3(half);
    // Adding two unit vectors and normalising gives the direction halfway between them. If they
    // are exactly opposite the sum is zero, facing is 0 and there is no highlight.
    for (int i = 0; i < 3; ++i) half[i] += direction[i];
    Normalize3(half);
    const float facing = Dot3(normal, half);
    return facing > 0.0f ? std::pow(facing, power) : 0.0f;
}

}  // namespace Tovix

namespace Tovix {

namespace {

constexpr float BYTE_CEILING = 254.9999f;  // the largest value that still truncates to a byte

// Totals over all lights, red first, starting from zero. They are not clamped, so several lights
// can push them above 1.
struct LIGHT_SUMS {
    float Diffuse[MODEL_RGB_CHANNELS] = {}, Ambient[MODEL_RGB_CHANNELS] = {}, Specular[MODEL_RGB_CHANNELS] = {};
    float Intensity = 0.0f;
};

LIGHT_SUMS SumLights(const MODEL_CPU_LIGHTING& lighting, const float* position, const float* normal) {
    LIGHT_SUMS sums;
    for (int l = 0; l < lighting.LightCount; ++l) {
        const LIGHT_DESC& light = lighting.Lights[l];
        const float intensity = MDL_LightIntensity(light, position, normal);
        // Specular only where the light reaches the face, weighted like the diffuse term.
        const float specular =
            intensity > 0.0f ? MDL_LightSpecular(light, position, normal, lighting.Power) * LightWeight(light, position)
                             : 0.0f;
        sums.Intensity += intensity;
        for (int c = 0; c < MODEL_RGB_CHANNELS; ++c) {
            sums.Diffuse[c] += light.Diffuse[c] * intensity;
            // Ambient is added for every light, even one whose intensity at this vertex is 0.
            sums.Ambient[c] += light.Ambient[c] * lighting.MaterialAmbient[c];
            sums.Specular[c] += light.Specular[c] * specular;
        }
    }
    return sums;
}

// Clamping comes first because converting an out-of-range float to a byte is undefined. The
// conversion truncates, so 163.75 is stored as 163.
uint8_t ToByte(float value) { return uint8_t(std::clamp(value, 0.0f, BYTE_CEILING)); }

float Saturate(float value) { return std::clamp(value, 0.0f, 1.0f); }

float Largest(const float* rgb) { return std::fmax(rgb[0], std::fmax(rgb[1], rgb[2])); }

// Colour bytes are blue, green, red: channel c of the sums (red first) is byte 2 - c.
int ByteOf(int channel) { return 2 - channel; }

void ToonKind2(const MODEL_CPU_LIGHTING& lighting, const LIGHT_SUMS& s, const uint8_t* diffuse,
               const uint8_t* specular, MODEL_LIT_VERTEX* out) {
    for (int c = 0; c < MODEL_RGB_CHANNELS; ++c) {
        const int b = ByteOf(c);
        out->Diffuse[b] =
            ToByte(diffuse[b] * s.Diffuse[c] + (lighting.GlobalAmbient[c] + s.Ambient[c]) * MODEL_BYTE_SCALE);
        out->Specular[b] = ToByte(specular[b] * Saturate(s.Specular[c]));
    }
    out->Gradation[0] = out->Gradation[1] = s.Intensity;
}

// Splits the light in two: its hue tints the bytes and its strength becomes the gradation
// coordinates. Diffuse sums (0.5, 0.25, 0) tint by (1, 0.5, 0), and with 0.125 ambient in each
// channel Gradation[0] is 0.625. With no light the tint is white, so the darkness shows only in
// the coordinates.
void ToonKind1(const LIGHT_SUMS& s, const uint8_t* diffuse, const uint8_t* specular, MODEL_LIT_VERTEX* out) {
    float d[MODEL_RGB_CHANNELS], sp[MODEL_RGB_CHANNELS], lit[MODEL_RGB_CHANNELS];
    Color_RgbToMaxBrightness(s.Diffuse[0], s.Diffuse[1], s.Diffuse[2], &d[0], &d[1], &d[2]);
    Color_RgbToMaxBrightness(s.Specular[0], s.Specular[1], s.Specular[2], &sp[0], &sp[1], &sp[2]);
    for (int c = 0; c < MODEL_RGB_CHANNELS; ++c) {
        const int b = ByteOf(c);
        out->Diffuse[b] = ToByte(d[c] * diffuse[b]);
        out->Specular[b] = ToByte(sp[c] * specular[b]);
        lit[c] = s.Diffuse[c] + s.Ambient[c];
    }
    out->Gradation[0] = Largest(lit);
    out->Gradation[1] = Largest(s.Specular);
}

// Works in place, so the results are gathered in locals first; writing a row at once would spoil
// the input of the next.
void TransformBySkin(const Matrix4x3F& m, float* position, float* normal) {
    float p[3], n[3];
    for (int r = 0; r < 3; ++r) {
        p[r] = m.m[r][0] * position[0] + m.m[r][1] * position[1] + m.m[r][2] * position[2] + m.m[r][3];
        n[r] = m.m[r][0] * normal[0] + m.m[r][1] * normal[1] + m.m[r][2] * normal[2];
    }
    std::memcpy(position, p, sizeof p);
    std::memcpy(normal, n, sizeof n);
}

}  // namespace

void MDL_LightToonVertex(const MODEL_CPU_LIGHTING& lighting, const float* position, const float* normal,
                         const uint8_t* diffuse, const uint8_t* specular, MODEL_LIT_VERTEX* out) {
    const LIGHT_SUMS sums = SumLights(lighting, position, normal);
    constexpr int ALPHA = 3;
    out->Diffuse[ALPHA] = diffuse[ALPHA];
    out->Specular[ALPHA] = specular[ALPHA];
    out->Sphere[0] = out->Sphere[1] = 0.0f;
    // Any other kind falls through to ToonKind1, where the sphere coordinates stay 0 whatever
    // SphereMap says.
    if (lighting.ToonKind == MODEL_MATERIAL_TOON2) {
        ToonKind2(lighting, sums, diffuse, specular, out);
        if (lighting.SphereMap) {
            // Maps the normal's x and y from -1..1 to 0..1 with y flipped: a normal pointing
            // straight up gives (0.5, 0).
            out->Sphere[0] = 0.5f + 0.5f * normal[0];
            out->Sphere[1] = 0.5f - 0.5f * normal[1];
        }
        return;
    }
    ToonKind1(sums, diffuse, specular, out);
}

// Position and normal are moved in local copies and never written back, so the same records can be
// lit again without the skin matrix being applied twice.
void MDL_LightWorkVertices(const MODEL_CPU_LIGHTING& lighting, uint8_t* work, int vertexCount, int setCount,
                           const uint8_t* colours, const uint8_t* materialDiffuse, const uint8_t* materialSpecular,
                           int normalize, const Matrix4x3F* skin) {
    constexpr int COLOUR_BYTES = 8;
    const int stride = MDL_LitWorkBytes(setCount);
    // The gradation and sphere sets follow the list's own sets. With one set the offset is 32 + 16
    // = 48 and the stride 32 + 16 * 3 = 80, so the 32 bytes written below end exactly at the
    // record's end.
    const int gradation = MODEL_LIT_WORK_SETS + MODEL_LIT_WORK_SET_BYTES * setCount;
    for (int v = 0; v < vertexCount; ++v, work += stride) {
        float position[3], normal[3];
        std::memcpy(position, work, sizeof position);
        std::memcpy(normal, work + MODEL_LIT_WORK_NORMAL, sizeof normal);
        if (skin != nullptr) TransformBySkin(*skin, position, normal);
        // A skin matrix may carry scale, so a moved normal is always brought back to unit length
        // before lighting.
        if (skin != nullptr || normalize) Normalize3(normal);
        const uint8_t* diffuse = colours != nullptr ? colours + COLOUR_BYTES * v : materialDiffuse;
        const uint8_t* specular = colours != nullptr ? colours + COLOUR_BYTES * v + 4 : materialSpecular;
        MODEL_LIT_VERTEX lit;
        MDL_LightToonVertex(lighting, position, normal, diffuse, specular, &lit);
        std::memcpy(work + MODEL_LIT_WORK_DIFFUSE, lit.Diffuse, 4);
        std::memcpy(work + MODEL_LIT_WORK_SPECULAR, lit.Specular, 4);
        const float sets[2][4] = {{lit.Gradation[0], lit.Gradation[1], 1.0f, 1.0f}, {lit.Sphere[0], lit.Sphere[1], 1.0f, 1.0f}};
        std::memcpy(work + gradation, sets, sizeof sets);
    }
}

void MDL_SkinListOnCpu(const MODEL_VERTEX_LAYOUT& from, const uint8_t* in, const MODEL_VERTEX_LAYOUT& to,
                       uint8_t* out, int vertexCount, const Matrix4x3F* const* bones, int boneCount) {
    constexpr int MAX_BONES = 8, GROUP = 4;
    // The shorter remainder of the two layouts, so the copy neither reads past a source record nor
    // writes past a target one.
    const int tail = std::min(from.Bytes - from.Diffuse, to.Bytes - to.Diffuse);
    for (int v = 0; v < vertexCount; ++v, in += from.Bytes, out += to.Bytes) {
        // Room for eight bones, so from.BoneCount must not exceed MAX_BONES.
        MODEL_SKIN_WEIGHT weights[MAX_BONES];
        int count = 0;
        for (int k = 0; k < from.BoneCount; ++k) {
            // Bones and weights lie in groups of four: k = 5 is group 1, lane 1. A stored byte of
            // 6 with a BoneScale of 3 means bone 2.
            const int group = k / GROUP, lane = k % GROUP;
            const int bone = in[from.Bones + group * from.BoneGroupStride + lane] / from.BoneScale;
            float weight;
            std::memcpy(&weight, in + from.Weights + group * from.WeightGroupStride + 4 * lane, 4);
            // A bone outside the list's table cannot be read: its share is left out.
            if (bone < boneCount) weights[count++] = {bone, weight};
        }
        float source[6];
        // Copied out rather than read through a float pointer, as the records are plain bytes at
        // offsets set by the layout.
        std::memcpy(source, in + from.Position, 12);
        std::memcpy(source + 3, in + from.Normal, 12);
        float result[6];
        MDL_SkinVertexF(result, result + 3, source, source + 3, weights, count, bones);
        std::memcpy(out + to.Position, result, 12);
        std::memcpy(out + to.Normal, result + 3, 12);
        // Colours and coordinate sets follow the normal in both layouts.
        std::memcpy(out + to.Diffuse, in + from.Diffuse, size_t(tail));
    }
}

}  // namespace Tovix
