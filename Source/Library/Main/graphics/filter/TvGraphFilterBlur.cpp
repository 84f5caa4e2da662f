// The CPU bodies of the Gaussian blur, the down-scale and the YUV filters,
// and the entries of the filters that exist only as device passes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "TvBase.h"
#include "TvGraphFilterPixel.h"
#include "TvGraphicsBackend.h"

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

// The blur kernel in fixed point. Weight j (j >= 1) serves the pixel pairs
// at distances 2j - 1 and 2j on each side, each pixel with half the weight;
// pixels past an edge repeat the edge pixel. Weights past the first are
// below 32768 (the weights sum to at most 65536 with the first the largest)
// and a pair sum is at most 510, so both sides fit 16 bits and their
// products widen to 32.
struct GAUSS_KERNEL {
    int Count;  // weights in use: 4, 8 or 16
    int32_t Weights[GAUSS_MAX_WEIGHTS];
};

using PairSum = int16_t;

[[gnu::always_inline]] inline uint8_t GaussResult(int32_t centre, int32_t weight0, int32_t sides) {
    return uint8_t((weight0 * centre + (sides >> 1)) >> GAUSS_FIXED_SHIFT);
}

// sums[lane] (+)= weight x (left[lane] + right[lane]) over `lanes` lanes.
[[gnu::always_inline]] inline void AccumulatePairs(int32_t* __restrict sums, const PairSum* __restrict left,
                            const PairSum* __restrict right, int32_t weight, int lanes, bool first) {
    const auto w = int16_t(weight);
    if (first) {
        for (int lane = 0; lane < lanes; ++lane) sums[lane] = int32_t(w) * int32_t(int16_t(left[lane] + right[lane]));
    } else {
        for (int lane = 0; lane < lanes; ++lane) sums[lane] += int32_t(w) * int32_t(int16_t(left[lane] + right[lane]));
    }
}

[[gnu::always_inline]] inline void FinishLanes(uint8_t* __restrict dest, const uint8_t* __restrict centre, const int32_t* __restrict sums,
                        const GAUSS_KERNEL& k, int lanes) {
    const int32_t weight0 = k.Weights[0];
    for (int lane = 0; lane < lanes; ++lane) dest[lane] = GaussResult(centre[lane], weight0, sums[lane]);
}

// Horizontal pass of one row of `width` ARGB pixels. `pairs` gets, for each
// pixel position i of the row extended by `pad` pixels each side, the sum of
// the pixels i and i - 1 (each clamped into the row), per byte.
[[gnu::always_inline]] inline void BlurRowHorizontal(const uint8_t* source, uint8_t* dest, int width, const GAUSS_KERNEL& k, PairSum* pairs,
                       int32_t* sums, int pad) {
    const int lanes = width * 4;
    PairSum* row = pairs + 4 * pad;  // position 0
    for (int i = -pad; i <= 0; ++i)
        for (int c = 0; c < 4; ++c) row[4 * i + c] = PairSum(2 * source[c]);
    for (int lane = 4; lane < lanes; ++lane) row[lane] = PairSum(source[lane] + source[lane - 4]);
    const uint8_t* last = source + 4 * (width - 1);
    for (int i = width; i < width + pad; ++i)
        for (int c = 0; c < 4; ++c) row[4 * i + c] = PairSum(2 * last[c]);
    for (int j = 1; j < k.Count; ++j)
        AccumulatePairs(sums, row - 4 * (2 * j - 1), row + 4 * (2 * j), k.Weights[j], lanes, j == 1);
    FinishLanes(dest, source, sums, k, lanes);
}

// Vertical pass: the pair sums of rows i and i - 1 (clamped) are made once
// each into a ring of rows and shared by the output rows that use them.
class VerticalBlur {
public:
    VerticalBlur(const BASEIMAGE& source, int width, int height, const GAUSS_KERNEL& k)
        : Source(source), Height(height), Lanes(width * 4), Kernel(k), Span(4 * k.Count),
          Ring(size_t(Span) * size_t(Lanes)), Sums(size_t(Lanes)) {}

    [[gnu::always_inline]] void Row(int y, uint8_t* dest) {
        const int reach = 2 * (Kernel.Count - 1);  // pairs from y - reach + 1 to y + reach
        if (y == 0) {
            for (int i = -reach + 1; i <= reach; ++i) MakePair(i);
        } else {
            MakePair(y + reach);
        }
        for (int j = 1; j < Kernel.Count; ++j)
            AccumulatePairs(Sums.data(), Pair(y - 2 * j + 1), Pair(y + 2 * j), Kernel.Weights[j], Lanes, j == 1);
        FinishLanes(dest, SourceRow(y), Sums.data(), Kernel, Lanes);
    }

private:
    [[gnu::always_inline]] const uint8_t* SourceRow(int i) const { return FilterRow(Source, std::min(std::max(i, 0), Height - 1)); }
    [[gnu::always_inline]] PairSum* Pair(int i) { return Ring.data() + size_t(((i % Span) + Span) % Span) * size_t(Lanes); }
    [[gnu::always_inline]] void MakePair(int i) {
        const uint8_t* a = SourceRow(i);
        const uint8_t* b = SourceRow(i - 1);
        PairSum* out = Pair(i);
        for (int lane = 0; lane < Lanes; ++lane) out[lane] = PairSum(a[lane] + b[lane]);
    }

    const BASEIMAGE& Source;
    const int Height, Lanes;
    const GAUSS_KERNEL& Kernel;
    const int Span;  // ring rows: more than the 4 (Count - 1) pairs an output row reads
    std::vector<PairSum> Ring;
    std::vector<int32_t> Sums;
};

void CopyWorkImage(FILTER_INFO* info) {
    const size_t rowBytes = size_t(info->WorkWidth) * 4;
    for (int y = 0; y < info->WorkHeight; ++y)
        std::memcpy(FilterRow(info->DestImage, y), FilterRow(info->SourceImage, y), rowBytes);
}

[[gnu::always_inline]] inline bool BlurWorkImageWith(FILTER_INFO* info, const GAUSS_KERNEL& k) {
    const int width = info->WorkWidth, height = info->WorkHeight;
    BASEIMAGE across{};
    if (BaseImage_CreateArgb8(width, height, &across) != 0) return false;
    const int pad = 2 * k.Count;
    std::vector<PairSum> pairs(size_t(width + 2 * pad) * 4);
    std::vector<int32_t> sums(size_t(width) * 4);
    for (int y = 0; y < height; ++y)
        BlurRowHorizontal(FilterRow(info->SourceImage, y), FilterRow(across, y), width, k, pairs.data(), sums.data(),
                          pad);
    VerticalBlur vertical(across, width, height, k);
    for (int y = 0; y < height; ++y) vertical.Row(y, FilterRow(info->DestImage, y));
    BaseImage_Release(&across);
    return true;
}

// The same blur compiled for the wider vector registers of processors that
// have them; the integer results are the same bit for bit.
[[gnu::target("avx2")]] bool BlurWorkImageAvx2(FILTER_INFO* info, const GAUSS_KERNEL& k) {
    return BlurWorkImageWith(info, k);
}

bool BlurWorkImagePlain(FILTER_INFO* info, const GAUSS_KERNEL& k) { return BlurWorkImageWith(info, k); }

bool BlurWorkImage(FILTER_INFO* info, const GAUSS_KERNEL& k) {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide ? BlurWorkImageAvx2(info, k) : BlurWorkImagePlain(info, k);
}

}  // namespace

const float* Filter_GaussWeights() { return GaussWeightTable; }

int Filter_GaussSoft(FILTER_INFO* info, int pixelWidth, float strength) {
    const int tapWidth = GaussTapWidth(pixelWidth);
    UpdateGaussWeights(tapWidth, strength);
    if (GraphicsState.ShadersUsable) return Filter_Gauss_HW(info, tapWidth, strength, GaussWeightTable);
    // The frame plans two passes as the device runs them; the CPU body blurs
    // both directions in the first, and a second blur would double it.
    if (info->PassIndex > 0) return 0;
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
