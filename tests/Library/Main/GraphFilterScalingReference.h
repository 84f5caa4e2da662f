// A plain CPU resampler for the scaling filters' programs, which have no
// software filter to be compared with: bicubic (Catmull-Rom) and Lanczos-3,
// each output pixel's centre mapped into the source, the taps at the texels
// around it, edges clamped, weights normalised. Pixels are 0xAARRGGBB.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using ScPixels = std::vector<uint32_t>;

inline float ScChannel(uint32_t pixel, int lane) {
    static const int SHIFT[4] = {16, 8, 0, 24};  // red, green, blue, alpha
    return float((pixel >> SHIFT[lane]) & 0xFF) / 255.0f;
}

inline uint32_t ScPack(const float* c) {
    const auto byte = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return byte(c[2]) | byte(c[1]) << 8 | byte(c[0]) << 16 | byte(c[3]) << 24;
}

inline int ScLargestDifference(const ScPixels& a, const ScPixels& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return a.size() == b.size() ? largest : 256;
}

inline float ScCubic(float d) {  // Catmull-Rom
    d = std::fabs(d);
    if (d < 1) return 1.5f * d * d * d - 2.5f * d * d + 1;
    if (d < 2) return -0.5f * d * d * d + 2.5f * d * d - 4 * d + 2;
    return 0;
}

inline float ScLanczos(float d) {
    if (std::fabs(d) < 1e-6f) return 1;
    if (std::fabs(d) >= 3) return 0;
    const float pi = 3.14159265358979f;
    return 3 * std::sin(pi * d) * std::sin(pi * d / 3) / (pi * pi * d * d);
}

// The CPU resampler: each output pixel's centre mapped into the source,
// taps at the texels around it, edges clamped, weights normalised.
inline ScPixels ScResample(const ScPixels& image, int w, int h, int outW, int outH, bool lanczos) {
    const int first = lanczos ? -2 : -1, taps = lanczos ? 6 : 4;
    ScPixels out;
    for (int oy = 0; oy < outH; ++oy)
        for (int ox = 0; ox < outW; ++ox) {
            const float x = (float(ox) + 0.5f) * float(w) / float(outW) - 0.5f;
            const float y = (float(oy) + 0.5f) * float(h) / float(outH) - 0.5f;
            const int ix = int(std::floor(x)), iy = int(std::floor(y));
            float sum[4] = {0, 0, 0, 0}, total = 0;
            for (int j = first; j < first + taps; ++j)
                for (int i = first; i < first + taps; ++i) {
                    const float wx = lanczos ? ScLanczos(x - float(ix + i)) : ScCubic(x - float(ix + i));
                    const float wy = lanczos ? ScLanczos(y - float(iy + j)) : ScCubic(y - float(iy + j));
                    const uint32_t p = image[size_t(std::clamp(iy + j, 0, h - 1) * w + std::clamp(ix + i, 0, w - 1))];
                    for (int lane = 0; lane < 4; ++lane) sum[lane] += wx * wy * ScChannel(p, lane);
                    total += wx * wy;
                }
            for (float& lane : sum) lane /= total;
            out.push_back(ScPack(sum));
        }
    return out;
}

}  // namespace
