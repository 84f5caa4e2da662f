// Shared steps of the CPU filter bodies: the per-pixel loop over the work
// images, the premultiplied wrapping and the fixed-point colour helpers.
#pragma once
#include <cstdint>

#include "TvGraphFilter.h"

namespace Tovix {

constexpr int FILTER_LUMA_SHIFT = 12;

// Luma in 12-bit fixed point; the weights sum to 4094.
inline int FilterLuma12(int blue, int green, int red) { return 2404 * green + 1224 * red + 466 * blue; }

inline uint8_t* FilterRow(BASEIMAGE& image, int y) {
    return static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch;
}
inline const uint8_t* FilterRow(const BASEIMAGE& image, int y) {
    return static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch;
}

// Prepares the work images (destination fresh or read from the pass
// target), calls op(source pixel, destination pixel) for every pixel of the
// work size, and writes the result back. 0, or -1 when the images could not
// be made or written.
template <typename PixelOp>
int Filter_RunPixels(FILTER_INFO* info, int freshFlag, PixelOp op) {
    if (Filter_PrepareSoftImages(info, freshFlag, -1, -1, nullptr) != 0) return -1;
    const BASEIMAGE& source = info->SourceImage;
    BASEIMAGE& dest = info->DestImage;
    for (int y = 0; y < info->WorkHeight; ++y) {
        const uint8_t* s = FilterRow(source, y);
        uint8_t* d = FilterRow(dest, y);
        for (int x = 0; x < info->WorkWidth; ++x) op(s + 4 * x, d + 4 * x);
    }
    return Filter_FinishSoftImages(info);
}

// A colour operation op(b, g, r) on straight colour, alpha copied; with
// premultiplied images the colour is un-premultiplied first and the result
// premultiplied by the pixel's alpha.
template <bool Premultiplied, typename ColorOp>
inline void Filter_ColorPixel(const uint8_t* s, uint8_t* d, ColorOp& op) {
    const int alpha = s[3];
    int b = s[0], g = s[1], r = s[2];
    if (Premultiplied) {
        b = UnpremultiplyTable[b][alpha];
        g = UnpremultiplyTable[g][alpha];
        r = UnpremultiplyTable[r][alpha];
    }
    op(b, g, r);
    if (Premultiplied) {
        d[0] = PremultiplyTable[uint8_t(b)][alpha];
        d[1] = PremultiplyTable[uint8_t(g)][alpha];
        d[2] = PremultiplyTable[uint8_t(r)][alpha];
    } else {
        d[0] = uint8_t(b);
        d[1] = uint8_t(g);
        d[2] = uint8_t(r);
    }
    d[3] = uint8_t(alpha);
}

// Runs a colour operation over the work images, fresh destination.
template <typename ColorOp>
int Filter_RunColorOp(FILTER_INFO* info, int pm, ColorOp op) {
    if (pm) return Filter_RunPixels(info, 1, [&](const uint8_t* s, uint8_t* d) { Filter_ColorPixel<true>(s, d, op); });
    return Filter_RunPixels(info, 1, [&](const uint8_t* s, uint8_t* d) { Filter_ColorPixel<false>(s, d, op); });
}

// The colour bytes of a straight or premultiplied pixel, straight.
inline void Filter_StraightColor(const uint8_t* s, int pm, int* b, int* g, int* r) {
    if (pm) {
        *b = UnpremultiplyTable[s[0]][s[3]];
        *g = UnpremultiplyTable[s[1]][s[3]];
        *r = UnpremultiplyTable[s[2]][s[3]];
    } else {
        *b = s[0];
        *g = s[1];
        *r = s[2];
    }
}

}  // namespace Tovix
