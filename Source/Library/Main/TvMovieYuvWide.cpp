// The 4:2:0 conversion 16 pixels a step with AVX2, for machines that have
// it. Every step is the SSE2 step of TvMovieTheora.cpp on twice the lanes:
// the shuffles and packs work within each 128-bit half, so each pixel goes
// through the same lane arithmetic and the pixels equal the scalar and SSE2
// ones. Only these functions are built for AVX2 (by their target attribute);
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
// levels are the same three.
int StepLevelBest() {
    static_assert(int(YUV_STEPS_AVX2) == int(MemImgRow::ROWS_AVX2) && int(YUV_STEPS_SSE2) == int(MemImgRow::ROWS_SSE2));
    return MemImgRow::RowLevelBest();
}

int StepLevelInUse = StepLevelBest();

int SetStepLevel(int level) {
    StepLevelInUse = level < YUV_STEPS_PLAIN ? YUV_STEPS_PLAIN : level > StepLevelBest() ? StepLevelBest() : level;
    return StepLevelInUse;
}

#if defined(TOVIX_WIDE_YUV)

namespace {

constexpr int WIDE_PIXELS = 16;

WIDE inline __m256i ScaleWide(__m256i value, FIXED_FACTOR f) {
    const __m256i whole = _mm256_mullo_epi16(value, _mm256_set1_epi16(f.whole));
    const __m256i high = _mm256_mulhi_epi16(_mm256_slli_epi16(value, FIXED_HIGH_SHIFT), _mm256_set1_epi16(f.rest));
    return _mm256_adds_epi16(whole, high);
}

WIDE inline __m256i ToBytesWide(__m256i sum) {
    const __m256i v =
        _mm256_srai_epi16(_mm256_adds_epi16(sum, _mm256_set1_epi16(FIXED_ROUNDING)), FIXED_FRACTION_BITS);
    return _mm256_packus_epi16(v, v);
}

// Sixteen pixels: sixteen luma bytes and the eight U/V pairs they share.
WIDE void PutPixels16(uint8_t* out, const uint8_t* luma, const uint8_t* chroma) {
    const __m256i y = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma))), _mm256_set1_epi16(LUMA_OFFSET));
    const __m256i uv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma))),
                                        _mm256_set1_epi16(CHROMA_OFFSET));
    // Each half holds the pairs of its own eight pixels: u0 u0 u1 u1 ...
    const __m256i u = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, 0xA0), 0xA0);
    const __m256i v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, 0xF5), 0xF5);
    const __m256i l = ScaleWide(y, LUMA_FACTOR);
    const __m256i blue = ToBytesWide(_mm256_adds_epi16(l, ScaleWide(u, U_TO_BLUE)));
    const __m256i green =
        ToBytesWide(_mm256_subs_epi16(_mm256_subs_epi16(l, ScaleWide(u, U_TO_GREEN)), ScaleWide(v, V_TO_GREEN)));
    const __m256i red = ToBytesWide(_mm256_adds_epi16(l, ScaleWide(v, V_TO_RED)));
    const __m256i blueGreen = _mm256_unpacklo_epi8(blue, green);
    const __m256i redAlpha = _mm256_unpacklo_epi8(red, _mm256_set1_epi8(char(0xFF)));
    // Pixels 0-3 and 8-11, then 4-7 and 12-15: put back in order.
    const __m256i first = _mm256_unpacklo_epi16(blueGreen, redAlpha);
    const __m256i second = _mm256_unpackhi_epi16(blueGreen, redAlpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
}

WIDE int PutWideRun(const uint8_t* luma, const uint8_t* chroma, int count, uint8_t* out) {
    int x = 0;
    for (; x + WIDE_PIXELS <= count; x += WIDE_PIXELS) PutPixels16(out + 4 * x, luma + x, chroma + x);
    return x;
}

}  // namespace

int WideSteps(const uint8_t* luma, const uint8_t* chroma, int count, uint8_t* out) {
    if (StepLevelInUse < YUV_STEPS_AVX2) return 0;
    return PutWideRun(luma, chroma, count, out);
}

#else

int WideSteps(const uint8_t*, const uint8_t*, int, uint8_t*) { return 0; }

#endif

}  // namespace Tovix::MovieYuv
