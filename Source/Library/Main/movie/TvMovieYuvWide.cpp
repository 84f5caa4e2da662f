// The 4:2:0 conversion 32 x 2 pixels a step with AVX2, for machines that
// have it. Every step is the SSE2 step of TvMovieYuvFixed.cpp on twice the
// lanes: the shuffles and packs work within each 128-bit half, so each pixel
// goes through the same lane arithmetic and the pixels equal the scalar and
// SSE2 ones. Only these functions are built for AVX2 (by their target attribute);
// the level is chosen at run time.
#include "TvMemImgRow.h"
#include "TvMovieYuvFixed.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TOVIX_WIDE_YUV 1
#define WIDE __attribute__((target("avx2")))
#endif

namespace Tovix::MovieYuv {

// The library's one processor probe (CPUID at start) decides for both: its
// levels are the rows' first three, and the conversion has nothing wider
// than AVX2.
int StepLevelBest() {
    static_assert(int(YUV_STEPS_AVX2) == int(MemImgRow::ROWS_AVX2) && int(YUV_STEPS_SSE2) == int(MemImgRow::ROWS_SSE2));
    const int rows = MemImgRow::RowLevelBest();
    return rows < YUV_STEPS_AVX2 ? rows : YUV_STEPS_AVX2;
}

int StepLevelInUse = StepLevelBest();

int SetStepLevel(int level) {
    StepLevelInUse = level < YUV_STEPS_PLAIN ? YUV_STEPS_PLAIN : level > StepLevelBest() ? StepLevelBest() : level;
    return StepLevelInUse;
}

#if defined(TOVIX_WIDE_YUV)

namespace {

constexpr int WIDE_PIXELS = 32;

WIDE inline __m256i ScaleWide(__m256i value, FIXED_FACTOR f) {
    const __m256i whole = _mm256_mullo_epi16(value, _mm256_set1_epi16(f.whole));
    const __m256i high = _mm256_mulhi_epi16(_mm256_slli_epi16(value, FIXED_HIGH_SHIFT), _mm256_set1_epi16(f.rest));
    return _mm256_adds_epi16(whole, high);
}

// A term per pixel. Within each 128-bit half, `low` holds pixels 0-7 (16-23)
// and `high` pixels 8-15 (24-31): the order the luma bytes unpack in.
struct WIDE_TERMS {
    __m256i low, high;
};
WIDE inline WIDE_TERMS DoubledWide(__m256i terms) {
    return {_mm256_unpacklo_epi16(terms, terms), _mm256_unpackhi_epi16(terms, terms)};
}

struct WIDE_BLOCK {
    WIDE_TERMS blue, green, red;
};

// The terms of sixteen U/V pairs (32 bytes, U in each word's low byte).
WIDE inline WIDE_BLOCK BlockTermsWide(const uint8_t* chroma) {
    const __m256i uv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chroma));
    const __m256i offset = _mm256_set1_epi16(CHROMA_OFFSET);
    const __m256i u = _mm256_sub_epi16(_mm256_and_si256(uv, _mm256_set1_epi16(0xFF)), offset);
    const __m256i v = _mm256_sub_epi16(_mm256_srli_epi16(uv, 8), offset);
    return {DoubledWide(ScaleWide(u, U_TO_BLUE)),
            DoubledWide(_mm256_adds_epi16(ScaleWide(u, U_TO_GREEN), ScaleWide(v, V_TO_GREEN))),
            DoubledWide(ScaleWide(v, V_TO_RED))};
}

WIDE inline __m256i LumaWide(__m256i bytes) {
    const __m256i y = _mm256_sub_epi16(bytes, _mm256_set1_epi16(LUMA_OFFSET));
    return _mm256_adds_epi16(ScaleWide(y, LUMA_FACTOR), _mm256_set1_epi16(FIXED_ROUNDING));
}

// Packs back into pixel order: each half takes its low then high pixels.
WIDE inline __m256i PackWide(__m256i low, __m256i high) {
    return _mm256_packus_epi16(_mm256_srai_epi16(low, FIXED_FRACTION_BITS), _mm256_srai_epi16(high, FIXED_FRACTION_BITS));
}

// Thirty-two pixels of one row from their luma bytes and the block's terms.
WIDE void PutRow32(uint8_t* out, const uint8_t* luma, const WIDE_BLOCK& t) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i low = LumaWide(_mm256_unpacklo_epi8(bytes, _mm256_setzero_si256()));
    const __m256i high = LumaWide(_mm256_unpackhi_epi8(bytes, _mm256_setzero_si256()));
    const __m256i blue = PackWide(_mm256_adds_epi16(low, t.blue.low), _mm256_adds_epi16(high, t.blue.high));
    const __m256i green = PackWide(_mm256_subs_epi16(low, t.green.low), _mm256_subs_epi16(high, t.green.high));
    const __m256i red = PackWide(_mm256_adds_epi16(low, t.red.low), _mm256_adds_epi16(high, t.red.high));
    const __m256i alpha = _mm256_set1_epi8(char(0xFF));
    const __m256i blueGreenLow = _mm256_unpacklo_epi8(blue, green), blueGreenHigh = _mm256_unpackhi_epi8(blue, green);
    const __m256i redAlphaLow = _mm256_unpacklo_epi8(red, alpha), redAlphaHigh = _mm256_unpackhi_epi8(red, alpha);
    // Pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27 and 12-15 | 28-31.
    const __m256i p0 = _mm256_unpacklo_epi16(blueGreenLow, redAlphaLow);
    const __m256i p4 = _mm256_unpackhi_epi16(blueGreenLow, redAlphaLow);
    const __m256i p8 = _mm256_unpacklo_epi16(blueGreenHigh, redAlphaHigh);
    const __m256i p12 = _mm256_unpackhi_epi16(blueGreenHigh, redAlphaHigh);
    auto* to = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(to, _mm256_permute2x128_si256(p0, p4, 0x20));
    _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(p8, p12, 0x20));
    _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(p0, p4, 0x31));
    _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(p8, p12, 0x31));
}

WIDE int PutWidePairs(const ROW_PAIR& rows, const uint8_t* chroma, int count) {
    int x = 0;
    for (; x + WIDE_PIXELS <= count; x += WIDE_PIXELS) {
        const WIDE_BLOCK t = BlockTermsWide(chroma + x);
        PutRow32(rows.out0 + 4 * x, rows.luma0 + x, t);
        PutRow32(rows.out1 + 4 * x, rows.luma1 + x, t);
    }
    return x;
}

}  // namespace

int WidePairSteps(const ROW_PAIR& rows, const uint8_t* chroma, int count) {
    if (StepLevelInUse < YUV_STEPS_AVX2) return 0;
    return PutWidePairs(rows, chroma, count);
}

#else

int WidePairSteps(const ROW_PAIR&, const uint8_t*, int) { return 0; }

#endif

}  // namespace Tovix::MovieYuv
