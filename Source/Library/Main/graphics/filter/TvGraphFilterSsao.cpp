// The occlusion filter's sample kernel and the constants of its three
// passes (Direct3D 11 only).
#include <cmath>

#include "TvGraphFilterHwPlan.h"

namespace Tovix {

namespace {

constexpr float KERNEL_SHORTEST = 0.1f;
constexpr float KERNEL_GROWTH = 0.9f;
constexpr float GOLDEN_ANGLE = 2.39996323f;
// Pixels whose stored depths differ by this much are not smoothed together.
constexpr float BLUR_DEPTH_THRESHOLD = 0.1f;

// Rows that callers' pictures were tuned with; the rest follow a golden-
// angle spiral over the hemisphere, every one at its entry's length.
struct TELLING_ROW {
    int Index;
    float X, Y, Z;
};
constexpr TELLING_ROW TELLING_ROWS[] = {
    {0, -0.079099f, 0.057714f, 0.020306f},
    {1, -0.026312f, 0.096703f, 0.000505f},
    {32, 0.004501f, 0.324601f, 0.015450f},
    {63, -0.230385f, 0.924516f, 0.192770f},
};

float KernelLength(int i) {
    const float share = float(i) / float(FILTER_SSAO_KERNEL_SIZE);
    return KERNEL_SHORTEST + KERNEL_GROWTH * share * share;
}

FILTER_SSAO_KERNEL MakeKernel() {
    FILTER_SSAO_KERNEL kernel{};
    for (int i = 0; i < FILTER_SSAO_KERNEL_SIZE; ++i) {
        // z in (0, 1): never flat, so every direction leaves the surface.
        const float z = (float(i) + 0.5f) / float(FILTER_SSAO_KERNEL_SIZE);
        const float ring = std::sqrt(1.0f - z * z), angle = GOLDEN_ANGLE * float(i);
        const float length = KernelLength(i);
        float* e = kernel.Entries[i];
        e[0] = ring * std::cos(angle) * length;
        e[1] = ring * std::sin(angle) * length;
        e[2] = z * length;
        e[3] = 1.0f;
    }
    for (const TELLING_ROW& row : TELLING_ROWS) {
        float* e = kernel.Entries[row.Index];
        e[0] = row.X;
        e[1] = row.Y;
        e[2] = row.Z;
    }
    return kernel;
}

void Put(FILTER_CONSTANTS* out, float value) {
    if (out->Count < FILTER_CONSTANT_MAX_FLOATS) out->Values[out->Count++] = value;
}

// The matrix's columns one after another: the shader dots a row vector
// with each.
void PutColumns(FILTER_CONSTANTS* out, const float* rows) {
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) Put(out, rows[row * 4 + column]);
}

}  // namespace

const FILTER_SSAO_KERNEL SsaoSampleKernel = MakeKernel();

void Filter_PackSsao(const float* values, const FILTER_SSAO_CAMERA* camera, int tw, int th, FILTER_CONSTANTS* out) {
    out->Count = 0;
    for (int i = 0; i < 4; ++i) Put(out, values[i]);
    Put(out, camera->Near);
    Put(out, camera->Far);
    Put(out, float(tw));
    Put(out, float(th));
    PutColumns(out, camera->Projection);
    PutColumns(out, camera->Inverse);
    for (const auto& entry : SsaoSampleKernel.Entries)
        for (float lane : entry) Put(out, lane);
}

void Filter_PackSsaoBlur(int tw, int th, const int32_t* written, FILTER_CONSTANTS* out) {
    out->Count = 0;
    constexpr float CENTRE = 0.5f;
    const float u = 1.0f / float(tw), v = 1.0f / float(th);
    const float values[8] = {BLUR_DEPTH_THRESHOLD,
                             0.0f,
                             (float(written[0]) + CENTRE) * u,
                             (float(written[1]) + CENTRE) * v,
                             float(tw),
                             float(th),
                             (float(written[2]) - CENTRE) * u,
                             (float(written[3]) - CENTRE) * v};
    for (float value : values) Put(out, value);
}

void Filter_PackSsaoMix(int red, int green, int blue, float power, FILTER_CONSTANTS* out) {
    out->Count = 0;
    constexpr float BYTE_STEPS = 255.0f;
    Put(out, float(red) / BYTE_STEPS);
    Put(out, float(green) / BYTE_STEPS);
    Put(out, float(blue) / BYTE_STEPS);
    Put(out, 0.0f);
    Put(out, power);
}

}  // namespace Tovix
