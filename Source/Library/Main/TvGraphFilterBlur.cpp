// The CPU bodies of the Gaussian blur, the down-scale and the YUV filters,
// and the entries of the filters that exist only as device passes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "TvBase.h"
#include "TvGraphFilterPixel.h"

namespace Tovix {

namespace {

constexpr int GAUSS_MAX_WEIGHTS = 16;
constexpr float GAUSS_UNSET_STRENGTH = -10000000.0f;
constexpr float GAUSS_STRENGTH_TOLERANCE = 0.0002f;
constexpr float GAUSS_MIN_STRENGTH = 1e-7f;
constexpr float GAUSS_MIN_SIGMA = 1e-10f;
constexpr int GAUSS_FIXED_SHIFT = 16;

// The weights of the last build, kept while strength and tap width stay.
float GaussWeightTable[GAUSS_MAX_WEIGHTS];
float GaussCachedStrength = GAUSS_UNSET_STRENGTH;
int32_t GaussCachedTapWidth = 0;

int GaussTapWidth(int pixelWidth) {
    if (pixelWidth <= 8) return 8;
    if (pixelWidth <= 16) return 16;
    return 32;
}

void UpdateGaussWeights(int tapWidth, float strength) {
    const float difference = GaussCachedStrength - strength;
    if (difference <= GAUSS_STRENGTH_TOLERANCE && difference >= -GAUSS_STRENGTH_TOLERANCE &&
        tapWidth == GaussCachedTapWidth)
        return;
    GaussCachedStrength = strength;
    GaussCachedTapWidth = tapWidth;
    const float sigma = std::max(strength, GAUSS_MIN_SIGMA);
    const int count = tapWidth / 2;
    float sum = 0.0f;
    for (int j = 0; j < count; ++j) {
        GaussWeightTable[j] = Math_ExpF(float(j * j) * -0.5f / sigma);
        sum += GaussWeightTable[j];
        if (j > 0) sum += GaussWeightTable[j];
    }
    for (int j = 0; j < count; ++j) GaussWeightTable[j] /= sum;
}

// One blur direction over lines of bytes: `count` samples a line, the
// samples of a line `step` bytes apart in the source, every sample's four
// bytes alike. The weights serve pixel pairs: weight j the pixels at 2j - 1
// and 2j on each side, each with half the weight; pixels past either end
// repeat the end pixel.
struct GAUSS_KERNEL {
    int Count;  // weights in use
    int32_t Weights[GAUSS_MAX_WEIGHTS];
};

inline uint8_t GaussResult(int32_t centre, int32_t weight0, int32_t sides) {
    return uint8_t((weight0 * centre + (sides >> 1)) >> GAUSS_FIXED_SHIFT);
}

// Horizontal pass of one row of `width` ARGB pixels. `pairs` holds, for each
// pixel position i of the row extended by `pad` pixels each side, the sum of
// the pixels i and i - 1 (clamped), per byte.
void BlurRowHorizontal(const uint8_t* source, uint8_t* dest, int width, const GAUSS_KERNEL& k, uint16_t* pairs,
                       int32_t* sums, int pad) {
    const int lanes = width * 4;
    const auto pixelByte = [&](int i, int c) { return source[4 * std::min(std::max(i, 0), width - 1) + c]; };
    for (int i = -pad; i < width + pad; ++i) {
        uint16_t* pair = pairs + 4 * (i + pad);
        for (int c = 0; c < 4; ++c) pair[c] = uint16_t(pixelByte(i, c) + pixelByte(i - 1, c));
    }
    std::fill(sums, sums + lanes, 0);
    for (int j = 1; j < k.Count; ++j) {
        const int32_t weight = k.Weights[j];
        const uint16_t* left = pairs + 4 * (pad - 2 * j + 1);  // pixels x - 2j + 1 and x - 2j
        const uint16_t* right = pairs + 4 * (pad + 2 * j);  // pixels x + 2j - 1 and x + 2j
        for (int lane = 0; lane < lanes; ++lane) sums[lane] += weight * int32_t(left[lane] + right[lane]);
    }
    const int32_t weight0 = k.Weights[0];
    for (int lane = 0; lane < lanes; ++lane) dest[lane] = GaussResult(source[lane], weight0, sums[lane]);
}

// Vertical pass of row y of an image of `height` rows.
void BlurRowVertical(const BASEIMAGE& source, uint8_t* dest, int y, int width, int height, const GAUSS_KERNEL& k,
                     int32_t* sums) {
    const int lanes = width * 4;
    const auto row = [&](int i) { return FilterRow(source, std::min(std::max(i, 0), height - 1)); };
    std::fill(sums, sums + lanes, 0);
    for (int j = 1; j < k.Count; ++j) {
        const int32_t weight = k.Weights[j];
        const uint8_t* a = row(y - 2 * j + 1);
        const uint8_t* b = row(y - 2 * j);
        const uint8_t* c = row(y + 2 * j - 1);
        const uint8_t* d = row(y + 2 * j);
        for (int lane = 0; lane < lanes; ++lane)
            sums[lane] += weight * (int32_t(a[lane]) + b[lane] + c[lane] + d[lane]);
    }
    const uint8_t* centre = row(y);
    const int32_t weight0 = k.Weights[0];
    for (int lane = 0; lane < lanes; ++lane) dest[lane] = GaussResult(centre[lane], weight0, sums[lane]);
}

void CopyWorkImage(FILTER_INFO* info) {
    const size_t rowBytes = size_t(info->WorkWidth) * 4;
    for (int y = 0; y < info->WorkHeight; ++y)
        std::memcpy(FilterRow(info->DestImage, y), FilterRow(info->SourceImage, y), rowBytes);
}

bool BlurWorkImage(FILTER_INFO* info, const GAUSS_KERNEL& k) {
    const int width = info->WorkWidth, height = info->WorkHeight;
    BASEIMAGE across{};
    if (BaseImage_CreateArgb8(width, height, &across) != 0) return false;
    const int pad = 2 * k.Count;
    std::vector<uint16_t> pairs(size_t(width + 2 * pad) * 4);
    std::vector<int32_t> sums(size_t(width) * 4);
    for (int y = 0; y < height; ++y)
        BlurRowHorizontal(FilterRow(info->SourceImage, y), FilterRow(across, y), width, k, pairs.data(), sums.data(),
                          pad);
    for (int y = 0; y < height; ++y)
        BlurRowVertical(across, FilterRow(info->DestImage, y), y, width, height, k, sums.data());
    BaseImage_Release(&across);
    return true;
}

}  // namespace

const float* Filter_GaussWeights() { return GaussWeightTable; }

int Filter_GaussSoft(FILTER_INFO* info, int pixelWidth, float strength) {
    const int tapWidth = GaussTapWidth(pixelWidth);
    UpdateGaussWeights(tapWidth, strength);
    if (GraphicsState.ShadersUsable) return Filter_Gauss_HW(info, tapWidth, strength, GaussWeightTable);
    GAUSS_KERNEL kernel;
    kernel.Count = tapWidth / 2;
    for (int j = 0; j < kernel.Count; ++j)
        kernel.Weights[j] = int32_t(GaussWeightTable[j] * float(1 << GAUSS_FIXED_SHIFT));
    if (Filter_PrepareSoftImages(info, 1, -1, -1, nullptr) != 0) return -1;
    if (strength < GAUSS_MIN_STRENGTH) {
        CopyWorkImage(info);
    } else if (!BlurWorkImage(info, kernel)) {
        // Nothing computed may reach the graph.
        BaseImage_Release(&info->DestImage);
        Filter_FinishSoftImages(info);
        return -1;
    }
    return Filter_FinishSoftImages(info);
}

int Filter_DownScaleSoft(FILTER_INFO* info, int divisor) {
    if (GraphicsState.ShadersUsable) return Filter_DownScale_HW(info, divisor);
    const int shift = divisor == 2 ? 2 : divisor == 4 ? 4 : 6;
    const int width = (info->SourceX2 - info->SourceX1) / divisor;
    const int height = (info->SourceY2 - info->SourceY1) / divisor;
    // A rectangle smaller than one block leaves the destination alone.
    if (width < 1 || height < 1) return 0;
    if (Filter_PrepareSoftImages(info, 1, width, height, nullptr) != 0) return -1;
    std::vector<uint32_t> sums(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int row = 0; row < divisor; ++row) {
            const uint8_t* s = FilterRow(info->SourceImage, y * divisor + row);
            for (int x = 0; x < width; ++x) {
                for (int column = 0; column < divisor; ++column) {
                    const uint8_t* p = s + 4 * (x * divisor + column);
                    for (int c = 0; c < 4; ++c) sums[4 * x + c] += p[c];
                }
            }
        }
        uint8_t* d = FilterRow(info->DestImage, y);
        for (int lane = 0; lane < width * 4; ++lane) d[lane] = uint8_t(sums[lane] >> shift);
    }
    return Filter_FinishSoftImages(info);
}

namespace {

constexpr int YUV_FRACTION_BITS = 15;
constexpr int YUV_CLAMP_LIMIT = 255 * 32768 + 1;

inline uint8_t YuvClamp(int value) {
    if (value < 0) return 0;
    if (value >= YUV_CLAMP_LIMIT) return 255;
    return uint8_t(value >> YUV_FRACTION_BITS);
}

// The sampling steps of a UV image against the source graph; false for a
// size outside the five layouts.
bool ChooseUvLayout(int graphWidth, int graphHeight, int uvWidth, int uvHeight, int* stepX, int* stepY) {
    static const int layouts[5][2] = {{1, 1}, {2, 2}, {2, 1}, {1, 2}, {4, 1}};
    for (const auto& layout : layouts) {
        if (uvWidth == graphWidth / layout[0] && uvHeight == graphHeight / layout[1]) {
            *stepX = layout[0];
            *stepY = layout[1];
            return true;
        }
    }
    return false;
}

}  // namespace

int Filter_YuvToRgbSoft(FILTER_INFO* info, int uvGraph) {
    if (GraphicsState.ShadersUsable) return Filter_YuvToRgb_HW(info, uvGraph);
    const bool packed = info->Type == FILTER_YUV_TO_RGB_PACKED || info->Type == FILTER_YUV_TO_RGB_UV_PACKED;
    int graphWidth = 0, graphHeight = 0;
    if (Graphics_QueryGraphSize(info->PassSource, &graphWidth, &graphHeight) != 0) return -1;
    if (packed && (info->SourceX1 != 0 || info->SourceY1 != 0 || info->SourceX2 != graphWidth / 2 ||
                   info->SourceY2 != graphHeight))
        return -1;
    if (uvGraph == -1) return -1;
    BASEIMAGE uv{};
    if (Filter_ReadGraphImage(uvGraph, &uv, nullptr) != 0) return -1;
    int stepX = 0, stepY = 0;
    if (!ChooseUvLayout(graphWidth, graphHeight, uv.Width, uv.Height, &stepX, &stepY)) {
        BaseImage_Release(&uv);
        return -1;
    }
    // The destination is read first: the edge columns and rows a UV sample
    // does not cover keep what the target held.
    const int32_t whole[4] = {0, 0, graphWidth, graphHeight};
    const int prepared = packed ? Filter_PrepareSoftImages(info, 0, graphWidth / 2, graphHeight, whole)
                                : Filter_PrepareSoftImages(info, 0, -1, -1, nullptr);
    if (prepared != 0) {
        BaseImage_Release(&uv);
        return -1;
    }
    const int width = info->SourceX2 - info->SourceX1, height = info->SourceY2 - info->SourceY1;
    const int alphaOffset = graphWidth / 2, uvAlphaOffset = uv.Width / 2;
    // Samples the UV image holds: the alpha half of a packed one starts at
    // its middle.
    const int uvColumns = packed ? uv.Width - uvAlphaOffset : uv.Width;
    const int columns = std::min((width / stepX) * stepX, uvColumns * stepX);
    const int rows = std::min((height / stepY) * stepY, uv.Height * stepY);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = FilterRow(info->SourceImage, y);
        const uint8_t* u = FilterRow(uv, y / stepY);
        uint8_t* d = FilterRow(info->DestImage, y);
        for (int x = 0; x < columns; ++x) {
            const uint8_t* sample = u + 4 * (x / stepX);
            const int luma = s[4 * x] << YUV_FRACTION_BITS;
            const int cb = sample[0] - 128, cr = sample[1] - 128;
            uint8_t* p = d + 4 * x;
            p[0] = YuvClamp(luma + 58064 * cb);
            p[1] = YuvClamp(luma - 11272 * cb - 23396 * cr);
            p[2] = YuvClamp(luma + 45940 * cr);
            p[3] = 255;
            if (packed) {
                const int alphaLuma = s[4 * (x + alphaOffset)] << YUV_FRACTION_BITS;
                const int alphaCr = u[4 * (x / stepX + uvAlphaOffset) + 1] - 128;
                p[3] = YuvClamp(alphaLuma + 45940 * alphaCr);
            }
        }
    }
    BaseImage_Release(&uv);
    return Filter_FinishSoftImages(info);
}

// Scaling, SSAO and the float colour scale exist only as device passes: in
// software they report failure and leave the destination alone.
int Filter_Bicubic(FILTER_INFO* info, int width, int height) {
    return GraphicsState.ShadersUsable ? Filter_Bicubic_HW(info, width, height) : -1;
}

int Filter_Lanczos3(FILTER_INFO* info, int width, int height) {
    return GraphicsState.ShadersUsable ? Filter_Lanczos3_HW(info, width, height) : -1;
}

int Filter_Ssao(FILTER_INFO* info, int depthGraph, float v0, float v1, float v2, float v3, int color, float power,
                int colorGraph) {
    if (!GraphicsState.ShadersUsable) return -1;
    return Filter_Ssao_HW(info, depthGraph, v0, v1, v2, v3, color, power, colorGraph);
}

int Filter_FloatColorScale(FILTER_INFO* info, const float* scale, const float* offset) {
    return GraphicsState.ShadersUsable ? Filter_FloatColorScale_HW(info, scale, offset) : -1;
}

}  // namespace Tovix
