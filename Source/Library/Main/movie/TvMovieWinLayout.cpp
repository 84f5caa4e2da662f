// The Windows movie back end's layout guesses, clock sums and sample copies.
#include "TvMovieWinLayout.h"

#include <cstring>

namespace Tovix {

namespace {

constexpr int64_t HUNDRED_NS_PER_SECOND = 10000000;
// Frame rates are held as frames per second times 4096, so 30 frames a second becomes 122880.
constexpr uint64_t SAMPLE_RATE_ONE = 4096;  // the sample-stamp rule's fixed point
constexpr int BYTES_PER_XRGB = 4;

// Rounds up by whole division, so the alignment need not be a power of two and 1 leaves the value
// as it is: 1080 aligned to 32 gives 34 * 32 = 1088. It expects a value of 0 or more.
int64_t AlignUp(int64_t value, int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The decoder pads its planes to one of these; the aligned-to-4 strides with
// unpadded rows are what the platform's GStreamer decoders deliver.
struct LAYOUT_RULE {
    int32_t LumaPitchAlign, LumaRowAlign, ChromaPitchAlign, ChromaRowAlign;
};
// The order matters, because the guess takes the first rule that matches and different rules can
// give the same size. At 1920 x 1080 the first two both give 1088 luma rows and 544 chroma rows.
constexpr LAYOUT_RULE LAYOUT_RULES[] = {
    {16, 32, 8, 16}, {16, 16, 8, 8}, {8, 8, 4, 4}, {4, 1, 4, 1}, {4, 4, 2, 2}, {2, 2, 1, 1},
};

MOVIE_PLANAR_LAYOUT LayoutByRule(const LAYOUT_RULE& rule, int width, int height) {
    // Odd sizes round down here, and the copies below use the same halves, so the last column or
    // row of an odd picture has no chroma of its own.
    const int halfWidth = width / 2, halfHeight = height / 2;
    return {int32_t(AlignUp(width, rule.LumaPitchAlign)), int32_t(AlignUp(height, rule.LumaRowAlign)),
            int32_t(AlignUp(halfWidth, rule.ChromaPitchAlign)), int32_t(AlignUp(halfHeight, rule.ChromaRowAlign))};
}

// One way on every target (32-bit ones have no 128-bit type): a x b as a
// 128-bit pair, from 32-bit halves.
void Multiply128(uint64_t a, uint64_t b, uint64_t* high, uint64_t* low) {
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t ll = aLow * bLow, lh = aLow * bHigh, hl = aHigh * bLow, hh = aHigh * bHigh;
    // Three values below 2^32 are summed, so this cannot overflow 64 bits. What rises above its
    // low 32 bits is the carry that goes into the high half.
    const uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    *low = (middle << 32) | (ll & 0xFFFFFFFFu);
    *high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
}

// The low 64 bits of (high:low) / divisor, by shifting and subtracting.
uint64_t Divide128(uint64_t high, uint64_t low, uint64_t divisor) {
    uint64_t remainder = 0, quotient = 0;
    for (int bit = 127; bit >= 0; --bit) {
        // The shift below pushes this bit out of the 64-bit remainder. When it was set, the true
        // remainder is larger than any divisor, and the unsigned subtraction wraps round to the
        // right value.
        const uint64_t top = remainder >> 63;
        const uint64_t next = bit >= 64 ? (high >> (bit - 64)) & 1 : (low >> bit) & 1;
        remainder = (remainder << 1) | next;
        quotient <<= 1;
        if (top != 0 || remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
    }
    return quotient;
}

// The product is taken in 64 bits so that a large plane's offset does not overflow int.
const uint8_t* RowOf(const uint8_t* plane, int pitch, int row) { return plane + int64_t(pitch) * row; }

}  // namespace

// ---- Media Foundation frames ----------------------------------------------------

int64_t MovieWin_PlanarLayoutBytes(const MOVIE_PLANAR_LAYOUT* l) {
    return int64_t(l->LumaPitch) * l->LumaRows + 2 * int64_t(l->ChromaPitch) * l->ChromaRows;
}

// Only the byte count tells how the planes are padded. For 1920 x 1080, 3133440 bytes match the
// first rule (1088 rows), while 3110400 bytes match the third (1080 rows). On failure the layout
// still holds the last rule tried, so use it only after a 0.
int MovieWin_GuessPlanarLayout(int width, int height, int64_t bytes, MOVIE_PLANAR_LAYOUT* layout) {
    if (width < 2 || height < 2) return -1;
    for (const LAYOUT_RULE& rule : LAYOUT_RULES) {
        *layout = LayoutByRule(rule, width, height);
        if (MovieWin_PlanarLayoutBytes(layout) == bytes) return 0;
    }
    // No rule matched exactly: take the first whose planes fit in the buffer, leaving the bytes
    // after them unused.
    for (const LAYOUT_RULE& rule : LAYOUT_RULES) {
        *layout = LayoutByRule(rule, width, height);
        if (MovieWin_PlanarLayoutBytes(layout) <= bytes) return 0;
    }
    return -1;
}

int MovieWin_CopyPlanarFrame(const uint8_t* buffer, int64_t bytes, const MOVIE_PLANAR_LAYOUT* layout, int width,
                             int height, uint8_t* luma, int lumaPitch, uint8_t* chroma, int chromaPitch) {
    // The planes must lie inside the buffer and the picture inside the planes, else the row copies
    // would read past them. The sizes of the two destinations are not checked: the caller must
    // provide height luma rows and height / 2 chroma rows.
    if (MovieWin_PlanarLayoutBytes(layout) > bytes || layout->LumaPitch < width || layout->LumaRows < height ||
        layout->ChromaPitch < width / 2 || layout->ChromaRows < height / 2)
        return -1;
    for (int y = 0; y < height; ++y) std::memcpy(luma + int64_t(y) * lumaPitch, RowOf(buffer, layout->LumaPitch, y), width);
    // U starts after the padded luma rows, not after the visible ones, and V follows U in the same
    // way.
    const uint8_t* u = buffer + int64_t(layout->LumaPitch) * layout->LumaRows;
    const uint8_t* v = u + int64_t(layout->ChromaPitch) * layout->ChromaRows;
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* out = chroma + int64_t(y) * chromaPitch;
        const uint8_t* uRow = RowOf(u, layout->ChromaPitch, y);
        const uint8_t* vRow = RowOf(v, layout->ChromaPitch, y);
        for (int x = 0; x < width / 2; ++x) {
            // U goes first in each pair, the order the two-channel chroma graph expects.
            out[2 * x] = uRow[x];
            out[2 * x + 1] = vRow[x];
        }
    }
    return 0;
}

int64_t MovieWin_TightPlanarBytes(int width, int height) {
    return int64_t(width) * height + 2 * int64_t(width / 2) * (height / 2);
}

// Writes the three planes one after another without padding, so out must hold
// MovieWin_TightPlanarBytes for the same size.
int MovieWin_TightenPlanarFrame(const uint8_t* buffer, int64_t bytes, int width, int height, uint8_t* out) {
    MOVIE_PLANAR_LAYOUT layout{};
    if (MovieWin_GuessPlanarLayout(width, height, bytes, &layout) != 0) return -1;
    const int widths[3] = {width, width / 2, width / 2}, heights[3] = {height, height / 2, height / 2};
    const int pitches[3] = {layout.LumaPitch, layout.ChromaPitch, layout.ChromaPitch};
    const int rows[3] = {layout.LumaRows, layout.ChromaRows, layout.ChromaRows};
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < heights[plane]; ++y)
            std::memcpy(out + int64_t(y) * widths[plane], RowOf(buffer, pitches[plane], y), size_t(widths[plane]));
        // The source moves on by the padded plane and the output by the visible one: with 1088
        // rows for a 1920 x 1080 picture, 2088960 bytes against 2073600.
        buffer += int64_t(pitches[plane]) * rows[plane];
        out += int64_t(widths[plane]) * heights[plane];
    }
    return 0;
}

// ---- Stream times and frames ----------------------------------------------------------------------

uint64_t MovieWin_MulDiv(uint64_t a, uint64_t b, uint64_t c) {
    // The division loop has no check of its own, so a zero divisor is answered here. Other results
    // are rounded down from the full 128-bit product.
    if (c == 0) return 0;
    uint64_t high = 0, low = 0;
    Multiply128(a, b, &high, &low);
    return Divide128(high, low, c);
}

int64_t MovieWin_FrameTime(uint32_t numerator, uint32_t denominator) {
    if (numerator == 0) return MOVIE_UNKNOWN_FRAME_TIME;
    // In units of 100 ns, rounded down: 30000/1001 frames a second gives 333666.
    return int64_t(uint64_t(denominator) * HUNDRED_NS_PER_SECOND / numerator);
}

int32_t MovieWin_FrameCountOf(int64_t duration, uint32_t numerator, uint32_t denominator) {
    if (duration <= 0 || denominator == 0) return 0;
    // A last frame that is only partly covered is not counted: 10 seconds at 30000/1001 is 299.7
    // frames and gives 299.
    return int32_t(MovieWin_MulDiv(uint64_t(duration), numerator, uint64_t(denominator) * HUNDRED_NS_PER_SECOND));
}

int32_t MovieWin_FrameOfSample(int64_t timestamp, uint32_t numerator, uint32_t denominator) {
    if (denominator == 0 || numerator == 0) return 0;
    // A quarter of a frame is added because stamps are rounded down. At 30/1, frame 1 is stamped
    // 333333, which alone works out at 0.99999 and would give frame 0; with the slack of 83333 it
    // is 1.25 and gives 1.
    const int64_t slack = MovieWin_FrameTime(numerator, denominator) / 4;
    if (timestamp + slack <= 0) return 0;
    const uint64_t rate = uint64_t(numerator) * SAMPLE_RATE_ONE / denominator;
    return int32_t(MovieWin_MulDiv(uint64_t(timestamp + slack), rate, SAMPLE_RATE_ONE * HUNDRED_NS_PER_SECOND));
}

int64_t MovieWin_TimeOfFrame(int32_t frame, uint32_t numerator, uint32_t denominator) {
    if (numerator == 0 || frame <= 0) return 0;
    // Worked out from the whole ratio, not by adding up rounded frame times, so the error does not
    // grow: frame 300 at 30/1 is 100000000, where 300 * 333333 would give 99999900.
    return int64_t(MovieWin_MulDiv(uint64_t(frame), uint64_t(denominator) * HUNDRED_NS_PER_SECOND, numerator));
}

// ---- The renderer filter's formats ----------------------------------------------------

int MovieRender_LayoutOf(int code, int width, int height, MOVIE_RENDER_LAYOUT* l) {
    *l = MOVIE_RENDER_LAYOUT{};
    if (width < 1 || height < 1) return -1;
    switch (code) {
    // RGB rows are padded to a multiple of 4 bytes, so a width of 5 takes 8 bytes here, 12 at 16
    // bits and 16 at 24 bits. The plane fields stay zero for RGB codes.
    case MOVIE_RENDER_RGB8: l->Pitch = (width + 3) & ~3; return 0;
    case MOVIE_RENDER_RGB555:
    case MOVIE_RENDER_RGB565: l->Pitch = (width * 2 + 3) & ~3; return 0;
    case MOVIE_RENDER_RGB32: l->Pitch = width * 4; return 0;
    case MOVIE_RENDER_RGB24: l->Pitch = (width * 3 + 3) & ~3; return 0;
    // YUV codes have a picture pitch for the converted 32-bit pixels, not for the sample. Chroma
    // width is counted in U/V pairs and its pitch in bytes: at width 640 this format has 160 pairs
    // in 320 bytes, on every row.
    case MOVIE_RENDER_NV11: *l = {1, width * BYTES_PER_XRGB, width, height, width, width >> 2, height, 2 * (width >> 2)}; return 0;
    case MOVIE_RENDER_YVYU:
    case MOVIE_RENDER_UYVY:
    case MOVIE_RENDER_YUY2: *l = {1, width * BYTES_PER_XRGB, width, height, width, width >> 1, height, 2 * (width >> 1)}; return 0;
    case MOVIE_RENDER_NV12:
    // Chroma is halved both ways, and width & ~1 is two bytes for each pair: a width of 5 gives 2
    // pairs and 4 bytes.
    case MOVIE_RENDER_YV12: *l = {1, width * BYTES_PER_XRGB, width, height, width, width / 2, height / 2, width & ~1}; return 0;
    default: return -1;
    }
}

int64_t MovieRender_PictureBytes(const MOVIE_RENDER_LAYOUT* l, int height) { return int64_t(l->Pitch) * height; }

// The room MovieRender_SplitSample needs for its output, with the chroma plane straight after the
// luma.
int64_t MovieRender_PlaneBytes(const MOVIE_RENDER_LAYOUT* l) {
    return int64_t(l->LumaPitch) * l->LumaHeight + int64_t(l->ChromaPitch) * l->ChromaHeight;
}

int MovieRender_CopyPicture(const uint8_t* sample, int64_t bytes, int pitch, int height, int bottomUp,
                            uint8_t* picture) {
    if (sample == nullptr || picture == nullptr || int64_t(pitch) * height > bytes) return -1;
    if (!bottomUp) {
        std::memcpy(picture, sample, size_t(int64_t(pitch) * height));
        return 0;
    }
    // Bottom-up samples store the last row first, so with height 4 picture row 0 comes from sample
    // row 3. Padding is copied too, as both sides share one pitch.
    for (int y = 0; y < height; ++y)
        std::memcpy(picture + int64_t(y) * pitch, RowOf(sample, pitch, height - 1 - y), size_t(pitch));
    return 0;
}

int MovieRender_ConvertSample(int code, const uint8_t* sample, int64_t bytes, int width, int height, BASEIMAGE* dest) {
    const size_t n = size_t(bytes);
    switch (code) {
    case MOVIE_RENDER_YV12: return Yuv_Yv12ToXrgb32(sample, n, width, height, dest);
    case MOVIE_RENDER_NV12: return Yuv_Nv12ToXrgb32(sample, n, width, height, dest);
    case MOVIE_RENDER_YUY2: return Yuv_Yuy2ToXrgb32(sample, n, width, height, dest);
    case MOVIE_RENDER_UYVY: return Yuv_UyvyToXrgb32(sample, n, width, height, dest);
    case MOVIE_RENDER_YVYU: return Yuv_YvyuToXrgb32(sample, n, width, height, dest);
    case MOVIE_RENDER_NV11: return Yuv_Nv11ToXrgb32(sample, n, width, height, dest);
    // RGB codes end here as well: their samples are copied, not converted.
    default: return -1;
    }
}

// The layout must be the one MovieRender_LayoutOf gives for the same code and size, since it alone
// decides where the chroma starts and how much room each plane has.
int MovieRender_SplitSample(int code, const uint8_t* sample, int64_t bytes, int width, int height,
                            const MOVIE_RENDER_LAYOUT* l, uint8_t* planes) {
    const size_t n = size_t(bytes);
    const size_t lumaBytes = size_t(int64_t(l->LumaPitch) * l->LumaHeight);
    uint8_t* chroma = planes + lumaBytes;
    const size_t chromaBytes = size_t(int64_t(l->ChromaPitch) * l->ChromaHeight);
    switch (code) {
    case MOVIE_RENDER_YV12: return Yuv_Yv12ToPlanes(sample, n, width, height, planes, lumaBytes, chroma, chromaBytes);
    case MOVIE_RENDER_NV12: return Yuv_Nv12ToPlanes(sample, n, width, height, planes, lumaBytes, chroma, chromaBytes);
    case MOVIE_RENDER_YUY2: return Yuv_Yuy2ToPlanes(sample, n, width, height, planes, lumaBytes, chroma, chromaBytes);
    case MOVIE_RENDER_UYVY: return Yuv_UyvyToPlanes(sample, n, width, height, planes, lumaBytes, chroma, chromaBytes);
    case MOVIE_RENDER_YVYU: return Yuv_YvyuToPlanes(sample, n, width, height, planes, lumaBytes, chroma, chromaBytes);
    case MOVIE_RENDER_NV11: return Yuv_Nv11ToPlanes(sample, n, width, height, planes, lumaBytes, chroma, chromaBytes);
    default: return -1;
    }
}

void MovieRender_PictureFormat(int code, int keepAlpha, const uint8_t (*palette)[4], PIXEL_FORMAT* format) {
    switch (code) {
    case MOVIE_RENDER_RGB24: PixelFormat_SetRgb8(format); return;
    case MOVIE_RENDER_RGB32: keepAlpha ? PixelFormat_SetArgb8(format) : PixelFormat_SetXrgb8(format); return;
    case MOVIE_RENDER_RGB565: PixelFormat_SetR5G6B5(format); return;
    case MOVIE_RENDER_RGB555: PixelFormat_SetX1R5G5B5(format); return;
    case MOVIE_RENDER_RGB8:
        PixelFormat_SetPal8(format, 0);
        for (int i = 0; i < 256; ++i) {
            // Only three bytes of each entry are taken and the fourth is set to 255, whatever the
            // source held. The palette is read for this code alone.
            std::memcpy(format->Palette[i], palette[i], 3);
            format->Palette[i][3] = 255;
        }
        return;
    // YUV codes land here, as their samples are converted to XRGB.
    default: PixelFormat_SetXrgb8(format); return;
    }
}

}  // namespace Tovix
