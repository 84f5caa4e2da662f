// The 4:2:0 colour conversion in the 16-bit fixed point of TvMovieYuvFixed.h,
// two rows at a time: pixel pairs one by one, 16 x 2 pixels a step with
// SSE2, and 32 x 2 with AVX2 where the processor has it (TvMovieYuvWide.cpp).
// Every level gives the same bytes.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "TvMovieYuvFixed.h"

namespace Tovix::MovieYuv {

namespace {

// The whole-part product and the high half of the shifted value, as the
// vector steps' 16-bit multiplies make them; in range neither leaves 16 bits.
int Scale(int value, FIXED_FACTOR f) {
    const int32_t high = (int32_t(int16_t(value * (1 << FIXED_HIGH_SHIFT))) * f.rest) >> 16;
    return value * f.whole + high;
}

// One chroma pair's colour terms, shared by the pixels of its block.
struct PAIR_TERMS {
    int blue, green, red;
};

PAIR_TERMS TermsOf(const uint8_t* pair) {
    const int u = pair[0] - CHROMA_OFFSET, v = pair[1] - CHROMA_OFFSET;
    return {Scale(u, U_TO_BLUE), Scale(u, U_TO_GREEN) + Scale(v, V_TO_GREEN), Scale(v, V_TO_RED)};
}

uint8_t ToByte(int sum) {
    const int v = sum >> FIXED_FRACTION_BITS;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void PutFixedPixel(uint8_t* out, int luma, const PAIR_TERMS& t) {
    const int l = Scale(luma - LUMA_OFFSET, LUMA_FACTOR) + FIXED_ROUNDING;
    out[0] = ToByte(l + t.blue);
    out[1] = ToByte(l - t.green);
    out[2] = ToByte(l + t.red);
    out[3] = 255;
}

// `columns` (1 or 2) pixels of both rows at column `x`, sharing `pair`.
void PutFixedBlock(const ROW_PAIR& rows, int x, int columns, const uint8_t* pair) {
    const PAIR_TERMS t = TermsOf(pair);
    for (int i = x; i < x + columns; ++i) {
        PutFixedPixel(rows.out0 + 4 * i, rows.luma0[i], t);
        PutFixedPixel(rows.out1 + 4 * i, rows.luma1[i], t);
    }
}

#if defined(__SSE2__)

constexpr int SSE2_PIXELS = 16;

__m128i ScaleLanes(__m128i value, FIXED_FACTOR f) {
    const __m128i whole = _mm_mullo_epi16(value, _mm_set1_epi16(f.whole));
    const __m128i high = _mm_mulhi_epi16(_mm_slli_epi16(value, FIXED_HIGH_SHIFT), _mm_set1_epi16(f.rest));
    return _mm_adds_epi16(whole, high);
}

// A term per pixel: the low and high four pairs' terms, each twice.
struct LANE_TERMS {
    __m128i low, high;
};
LANE_TERMS Doubled(__m128i terms) { return {_mm_unpacklo_epi16(terms, terms), _mm_unpackhi_epi16(terms, terms)}; }

struct BLOCK_TERMS {
    LANE_TERMS blue, green, red;
};

// The terms of eight U/V pairs (16 bytes, U in each word's low byte).
BLOCK_TERMS BlockTerms(const uint8_t* chroma) {
    const __m128i uv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma));
    const __m128i u = _mm_sub_epi16(_mm_and_si128(uv, _mm_set1_epi16(0xFF)), _mm_set1_epi16(CHROMA_OFFSET));
    const __m128i v = _mm_sub_epi16(_mm_srli_epi16(uv, 8), _mm_set1_epi16(CHROMA_OFFSET));
    return {Doubled(ScaleLanes(u, U_TO_BLUE)),
            Doubled(_mm_adds_epi16(ScaleLanes(u, U_TO_GREEN), ScaleLanes(v, V_TO_GREEN))),
            Doubled(ScaleLanes(v, V_TO_RED))};
}

__m128i LumaLanes(__m128i bytes) {
    const __m128i y = _mm_sub_epi16(bytes, _mm_set1_epi16(LUMA_OFFSET));
    return _mm_adds_epi16(ScaleLanes(y, LUMA_FACTOR), _mm_set1_epi16(FIXED_ROUNDING));
}

__m128i PackSums(__m128i low, __m128i high) {
    return _mm_packus_epi16(_mm_srai_epi16(low, FIXED_FRACTION_BITS), _mm_srai_epi16(high, FIXED_FRACTION_BITS));
}

// Sixteen pixels of one row from their luma bytes and the block's terms.
void PutRow16(uint8_t* out, const uint8_t* luma, const BLOCK_TERMS& t) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i low = LumaLanes(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    const __m128i high = LumaLanes(_mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
    const __m128i blue = PackSums(_mm_adds_epi16(low, t.blue.low), _mm_adds_epi16(high, t.blue.high));
    const __m128i green = PackSums(_mm_subs_epi16(low, t.green.low), _mm_subs_epi16(high, t.green.high));
    const __m128i red = PackSums(_mm_adds_epi16(low, t.red.low), _mm_adds_epi16(high, t.red.high));
    const __m128i alpha = _mm_set1_epi8(char(0xFF));
    const __m128i blueGreenLow = _mm_unpacklo_epi8(blue, green), blueGreenHigh = _mm_unpackhi_epi8(blue, green);
    const __m128i redAlphaLow = _mm_unpacklo_epi8(red, alpha), redAlphaHigh = _mm_unpackhi_epi8(red, alpha);
    auto* to = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(blueGreenLow, redAlphaLow));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(blueGreenLow, redAlphaLow));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(blueGreenHigh, redAlphaHigh));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(blueGreenHigh, redAlphaHigh));
}

// 16 x 2 pixel steps from an even column `x`; the pixels done.
int Sse2PairSteps(const ROW_PAIR& rows, const uint8_t* chroma, int x, int width) {
    const int first = x;
    for (; StepLevelInUse >= YUV_STEPS_SSE2 && x + SSE2_PIXELS <= width; x += SSE2_PIXELS) {
        const BLOCK_TERMS t = BlockTerms(chroma + x);
        PutRow16(rows.out0 + 4 * x, rows.luma0 + x, t);
        PutRow16(rows.out1 + 4 * x, rows.luma1 + x, t);
    }
    return x - first;
}

#else

int Sse2PairSteps(const ROW_PAIR&, const uint8_t*, int, int) { return 0; }

#endif

ROW_PAIR Advanced(const ROW_PAIR& rows, int x) {
    return {rows.luma0 + x, rows.luma1 + x, rows.out0 + 4 * x, rows.out1 + 4 * x};
}

}  // namespace

void ConvertRowPair(const ROW_PAIR& rows, const uint8_t* chroma, int firstX, int width) {
    if (width <= 0) return;
    // Luma column `firstX` is output pixel 0; its pair begins at chroma byte
    // 2 * (column / 2), so an even column's pair sits at the column itself.
    const ROW_PAIR at{rows.luma0 + firstX, rows.luma1 + firstX, rows.out0, rows.out1};
    const uint8_t* pairs = chroma + firstX;
    int x = 0;
    // The steps start on a pixel that begins a chroma pair.
    if ((firstX & 1) != 0) {
        PutFixedBlock(at, 0, 1, pairs - 1);
        x = 1;
    }
    x += WidePairSteps(Advanced(at, x), pairs + x, width - x);
    x += Sse2PairSteps(at, pairs, x, width);
    for (; x + 2 <= width; x += 2) PutFixedBlock(at, x, 2, pairs + x);
    if (x < width) PutFixedBlock(at, x, 1, pairs + x);
}

}  // namespace Tovix::MovieYuv
