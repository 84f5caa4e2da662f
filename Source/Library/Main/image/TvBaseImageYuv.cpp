// Decoded movie frames in six YUV layouts, to 32-bit XRGB pixels (full-range
// BT.601 in fixed point) or to a luma plane and an interleaved chroma plane.
// Every routine first checks that the frame holds its whole layout and the
// destination the whole picture.
#include "TvBaseImage.h"

namespace Tovix {

namespace {

// Fixed-point coefficients with 15 fraction bits.
constexpr int32_t U_TO_BLUE = 58064, U_TO_GREEN = 11272, V_TO_GREEN = 23396, V_TO_RED = 45940;
// This is 255 << 15, the largest channel value in the fixed-point scale.
constexpr int32_t CLAMP_TOP = 0x7F8000;

// The fraction is dropped, not rounded. Negative sums must be caught before the shift and the
// narrowing to a byte, which would wrap them.
uint8_t Clamp(int32_t s) { return s < 0 ? 0 : s > CLAMP_TOP ? 255 : uint8_t(s >> 15); }

// What a chroma pair adds to each colour, in the same 15-bit scale. It is worked out once and
// shared by the pixels of a group.
struct Chroma {
    int32_t blue, green, red;
};
// 128 is neutral chroma and adds nothing. With u = 128 and v = 228, red gains 45940 * 100 =
// 4594000 and green loses 2339600; at luma 100 (3276800 when scaled) the pixel becomes red 240,
// green 28, blue 100.
Chroma ChromaOf(int u, int v) {
    return {U_TO_BLUE * (u - 128), -U_TO_GREEN * (u - 128) - V_TO_GREEN * (v - 128), V_TO_RED * (v - 128)};
}
// Bytes go out as blue, green, red and a filler of 255. Luma is scaled up first so that it can be
// added to the chroma terms.
void PutPixel(uint8_t* out, int y, const Chroma& c) {
    const int32_t luma = y << 15;
    out[0] = Clamp(luma + c.blue);
    out[1] = Clamp(luma + c.green);
    out[2] = Clamp(luma + c.red);
    out[3] = 255;
}

// Callers work out the needed size before the dimensions are checked, so all three are tested: two
// negative sides would give a positive product. The sign test must precede the unsigned cast.
bool FrameFits(size_t sourceBytes, int width, int height, int64_t needed) {
    return width >= 1 && height >= 1 && needed >= 0 && uint64_t(needed) <= sourceBytes;
}
// The destination may be larger than the frame; the picture goes to its top left corner and the
// rest is left alone. The pixel format is not looked at, so the caller must supply 4-byte pixels.
bool DestFits(const BASEIMAGE* dest, int width, int height) {
    return dest != nullptr && dest->Pixels != nullptr && dest->Width >= width && dest->Height >= height &&
           int64_t(dest->Pitch) >= int64_t(width) * 4;
}
// Rows are found through the destination's own pitch, which may exceed width * 4; the 64-bit
// product keeps large images from overflowing.
uint8_t* DestRow(BASEIMAGE* dest, int y) { return static_cast<uint8_t*>(dest->Pixels) + int64_t(y) * dest->Pitch; }

// Byte positions of Y0, U, Y1, V in a packed 4-byte group.
struct Packed {
    int y0, u, y1, v;
};
// In UYVY the bytes run U, Y0, V, Y1, so y0 is 1, u is 0, y1 is 3 and v is 2. A new packed order
// needs only another entry here and its wrappers.
constexpr Packed YUY2 = {0, 1, 2, 3}, UYVY = {1, 0, 3, 2}, YVYU = {0, 3, 2, 1};

int64_t PackedBytes(int width, int height) { return int64_t(width) * 2 * height; }
int64_t PlanarBytes(int width, int height, int64_t chroma) { return int64_t(width) * height + chroma; }
// The chroma sizes of the three planar layouts. At 640 x 480 each comes to 153600 bytes, which
// makes a frame of 460800 with the luma. Halves round down, so an odd row or column has no chroma
// of its own.
int64_t Nv12Chroma(int width, int height) { return int64_t(height / 2) * width; }
int64_t Nv11Chroma(int width, int height) { return int64_t(height) * (width / 2); }
int64_t Yv12Chroma(int width, int height) { return 2 * int64_t(width / 2) * (height / 2); }

// Source rows are tightly packed at 2 bytes a pixel. Work goes by groups of two pixels, 4 bytes in
// and 8 out, with one chroma pair for both.
int PackedToXrgb(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest, Packed order) {
    if (!FrameFits(sourceBytes, width, height, PackedBytes(width, height)) || !DestFits(dest, width, height)) return -1;
    const auto* in = static_cast<const uint8_t*>(source);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = in + int64_t(y) * 2 * width;
        uint8_t* out = DestRow(dest, y);
        for (int g = 0; g < width / 2; ++g, row += 4, out += 8) {
            const Chroma c = ChromaOf(row[order.u], row[order.v]);
            PutPixel(out, row[order.y0], c);
            PutPixel(out + 4, row[order.y1], c);
        }
    }
    return 0;
}

int PackedToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma, size_t lumaBytes,
                   uint8_t* chroma, size_t chromaBytes, Packed order) {
    // Both planes need width * height bytes, because each two pixels of a row keep their own U and
    // V. The products are cast to unsigned only after FrameFits has shown both sides to be
    // positive.
    if (!FrameFits(sourceBytes, width, height, PackedBytes(width, height)) || luma == nullptr || chroma == nullptr ||
        uint64_t(width) * height > lumaBytes || uint64_t(width) * height > chromaBytes)
        return -1;
    const auto* in = static_cast<const uint8_t*>(source);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = in + int64_t(y) * 2 * width;
        uint8_t* l = luma + int64_t(y) * width;
        uint8_t* c = chroma + int64_t(y) * width;
        for (int g = 0; g < width / 2; ++g, row += 4) {
            l[2 * g] = row[order.y0], l[2 * g + 1] = row[order.y1];
            // The chroma plane holds U before V whatever the source order, so a YVYU group Y0, V,
            // Y1, U is swapped on the way.
            c[2 * g] = row[order.u], c[2 * g + 1] = row[order.v];
        }
    }
    return 0;
}

// NV12 and YV12: one chroma sample pair per 2 x 2 block, read through `at`.
template <typename ChromaAt>
void BlocksToXrgb(const uint8_t* lumaPlane, int width, int height, BASEIMAGE* dest, ChromaAt at) {
    // Block pair 3, g 5 covers rows 6 and 7 and columns 10 and 11, and writes from byte 40 of each
    // output row. All four pixels share the chroma fetched once through `at`.
    for (int pair = 0; pair < height / 2; ++pair)
        for (int g = 0; g < width / 2; ++g) {
            int u, v;
            at(pair, g, &u, &v);
            const Chroma c = ChromaOf(u, v);
            for (int row = 0; row < 2; ++row) {
                const uint8_t* l = lumaPlane + int64_t(2 * pair + row) * width + 2 * g;
                uint8_t* out = DestRow(dest, 2 * pair + row) + 8 * g;
                PutPixel(out, l[0], c);
                PutPixel(out + 4, l[1], c);
            }
        }
}

}  // namespace

// The three packed converters differ only in the byte order they pass on.
int Yuv_Yuy2ToXrgb32(const void* s, size_t n, int w, int h, BASEIMAGE* d) { return PackedToXrgb(s, n, w, h, d, YUY2); }
int Yuv_UyvyToXrgb32(const void* s, size_t n, int w, int h, BASEIMAGE* d) { return PackedToXrgb(s, n, w, h, d, UYVY); }
int Yuv_YvyuToXrgb32(const void* s, size_t n, int w, int h, BASEIMAGE* d) { return PackedToXrgb(s, n, w, h, d, YVYU); }

int Yuv_Nv12ToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest) {
    if (!FrameFits(sourceBytes, width, height, PlanarBytes(width, height, Nv12Chroma(width, height))) ||
        !DestFits(dest, width, height))
        return -1;
    const auto* luma = static_cast<const uint8_t*>(source);
    // The chroma plane follows the luma directly. Its rows are width bytes of U, V pairs, and each
    // serves two luma rows.
    const uint8_t* chroma = luma + int64_t(width) * height;
    BlocksToXrgb(luma, width, height, dest, [=](int pair, int g, int* u, int* v) {
        *u = chroma[int64_t(pair) * width + 2 * g];
        *v = chroma[int64_t(pair) * width + 2 * g + 1];
    });
    return 0;
}

int Yuv_Yv12ToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest) {
    if (!FrameFits(sourceBytes, width, height, PlanarBytes(width, height, Yv12Chroma(width, height))) ||
        !DestFits(dest, width, height))
        return -1;
    const auto* luma = static_cast<const uint8_t*>(source);
    // The V plane comes before the U plane: in a 4 x 4 frame the luma takes bytes 0 to 15, V 16 to
    // 19 and U 20 to 23.
    const uint8_t* vPlane = luma + int64_t(width) * height;
    const uint8_t* uPlane = vPlane + int64_t(width / 2) * (height / 2);
    BlocksToXrgb(luma, width, height, dest, [=](int pair, int g, int* u, int* v) {
        *u = uPlane[int64_t(pair) * (width / 2) + g];
        *v = vPlane[int64_t(pair) * (width / 2) + g];
    });
    return 0;
}

// Chroma here is a quarter of the width but full height, so BlocksToXrgb does not fit and each row
// is converted by itself.
int Yuv_Nv11ToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest) {
    if (!FrameFits(sourceBytes, width, height, PlanarBytes(width, height, Nv11Chroma(width, height))) ||
        !DestFits(dest, width, height))
        return -1;
    const auto* luma = static_cast<const uint8_t*>(source);
    const uint8_t* chroma = luma + int64_t(width) * height;
    for (int y = 0; y < height; ++y) {
        const uint8_t* l = luma + int64_t(y) * width;
        const uint8_t* c = chroma + int64_t(y) * (width / 2);
        uint8_t* out = DestRow(dest, y);
        // One pair colours four pixels: at width 8 a chroma row has 4 bytes, and pixel 5 (g = 1, i
        // = 1) uses bytes 2 and 3.
        for (int g = 0; g < width / 4; ++g) {
            const Chroma k = ChromaOf(c[2 * g], c[2 * g + 1]);
            for (int i = 0; i < 4; ++i) PutPixel(out + 4 * (4 * g + i), l[4 * g + i], k);
        }
    }
    return 0;
}

// The plane writers keep the source's chroma resolution. The packed forms fill a chroma plane as
// large as the luma, the planar ones half of that at even sizes, so the caller must size and read
// it by layout.
int Yuv_Yuy2ToPlanes(const void* s, size_t n, int w, int h, uint8_t* l, size_t lb, uint8_t* c, size_t cb) {
    return PackedToPlanes(s, n, w, h, l, lb, c, cb, YUY2);
}
int Yuv_UyvyToPlanes(const void* s, size_t n, int w, int h, uint8_t* l, size_t lb, uint8_t* c, size_t cb) {
    return PackedToPlanes(s, n, w, h, l, lb, c, cb, UYVY);
}
int Yuv_YvyuToPlanes(const void* s, size_t n, int w, int h, uint8_t* l, size_t lb, uint8_t* c, size_t cb) {
    return PackedToPlanes(s, n, w, h, l, lb, c, cb, YVYU);
}

// The source already has the wanted arrangement, so both planes are copied byte for byte, without
// row padding.
int Yuv_Nv12ToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma, size_t lumaBytes,
                     uint8_t* chroma, size_t chromaBytes) {
    const int64_t lumaSize = int64_t(width) * height, chromaSize = Nv12Chroma(width, height);
    if (!FrameFits(sourceBytes, width, height, lumaSize + chromaSize) || luma == nullptr || chroma == nullptr ||
        uint64_t(lumaSize) > lumaBytes || uint64_t(chromaSize) > chromaBytes)
        return -1;
    const auto* in = static_cast<const uint8_t*>(source);
    for (int64_t i = 0; i < lumaSize; ++i) luma[i] = in[i];
    for (int64_t i = 0; i < chromaSize; ++i) chroma[i] = in[lumaSize + i];
    return 0;
}

int Yuv_Nv11ToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma, size_t lumaBytes,
                     uint8_t* chroma, size_t chromaBytes) {
    const int64_t lumaSize = int64_t(width) * height, chromaSize = Nv11Chroma(width, height);
    if (!FrameFits(sourceBytes, width, height, lumaSize + chromaSize) || luma == nullptr || chroma == nullptr ||
        uint64_t(lumaSize) > lumaBytes || uint64_t(chromaSize) > chromaBytes)
        return -1;
    const auto* in = static_cast<const uint8_t*>(source);
    // Four lumas and one chroma pair per group of a row.
    for (int y = 0; y < height; ++y)
        for (int g = 0; g < width / 4; ++g) {
            for (int i = 0; i < 4; ++i) luma[int64_t(y) * width + 4 * g + i] = in[int64_t(y) * width + 4 * g + i];
            // c is the pair's place in the source, past the luma; the destination uses the same
            // offset without lumaSize, so its chroma rows are width / 2 bytes apart.
            const int64_t c = lumaSize + int64_t(y) * (width / 2) + 2 * g;
            chroma[int64_t(y) * (width / 2) + 2 * g] = in[c];
            chroma[int64_t(y) * (width / 2) + 2 * g + 1] = in[c + 1];
        }
    return 0;
}

// Gives the same chroma arrangement as Yuv_Nv12ToPlanes, by interleaving the two separate planes.
int Yuv_Yv12ToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma, size_t lumaBytes,
                     uint8_t* chroma, size_t chromaBytes) {
    const int64_t lumaSize = int64_t(width) * height;
    // This is the destination's size, with rows of width bytes, while the source is measured by
    // Yv12Chroma. They differ at odd widths: 5 x 4 needs 10 bytes here but holds 8 in the source.
    const int64_t chromaSize = int64_t(height / 2) * width;
    if (!FrameFits(sourceBytes, width, height, PlanarBytes(width, height, Yv12Chroma(width, height))) ||
        luma == nullptr || chroma == nullptr || uint64_t(lumaSize) > lumaBytes || uint64_t(chromaSize) > chromaBytes)
        return -1;
    const auto* in = static_cast<const uint8_t*>(source);
    const uint8_t* vPlane = in + lumaSize;
    const uint8_t* uPlane = vPlane + int64_t(width / 2) * (height / 2);
    for (int64_t i = 0; i < lumaSize; ++i) luma[i] = in[i];
    for (int pair = 0; pair < height / 2; ++pair)
        for (int g = 0; g < width / 2; ++g) {
            // In a 4 x 4 frame, pair 1 and g 0 put uPlane[2] into chroma[4] and vPlane[2] into
            // chroma[5].
            chroma[int64_t(pair) * width + 2 * g] = uPlane[int64_t(pair) * (width / 2) + g];
            chroma[int64_t(pair) * width + 2 * g + 1] = vPlane[int64_t(pair) * (width / 2) + g];
        }
    return 0;
}

}  // namespace Tovix
