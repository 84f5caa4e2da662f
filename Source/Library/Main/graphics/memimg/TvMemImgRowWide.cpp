// The 32-bit rows eight pixels a step with AVX2, for machines that have it.
// Every step is the SSE2 step of TvMemImgRow.h on twice the lanes: the
// unpacks and packs work within each 128-bit half, so each pixel goes
// through the same lane arithmetic. Only these functions are built for
// AVX2 (by their target attribute); the level is chosen at run time.
#include "TvMemImgRow.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TOVIX_WIDE_ROWS 1
#define WIDE __attribute__((target("avx2")))
#endif

namespace Tovix::MemImgRow {

namespace {

int DetectRowLevel() {
#if defined(TOVIX_WIDE_ROWS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return ROWS_AVX512;
    if (__builtin_cpu_supports("avx2")) return ROWS_AVX2;
#endif
#if defined(__SSE2__)
    return ROWS_SSE2;
#else
    return ROWS_PLAIN;
#endif
}

}  // namespace

int RowLevelBest() {
    static const int best = DetectRowLevel();
    return best;
}

int RowLevelInUse = RowLevelBest();

#if defined(TOVIX_WIDE_ROWS)

namespace {

WIDE inline __m256i Load8(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
WIDE inline void Store8(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

WIDE inline __m256i Select8(__m256i keep, __m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_and_si256(keep, a), _mm256_andnot_si256(keep, b));
}

// MixLanes, MixLanes8, Div255 and BroadcastAlpha of TvMemImgRow.h.
WIDE inline __m256i MixWide(__m256i v, __m256i d, __m256i w) {
    const __m256i x = _mm256_sub_epi16(v, d);
    const __m256i high = _mm256_add_epi16(_mm256_mulhi_epi16(x, w), _mm256_and_si256(x, _mm256_srai_epi16(w, 15)));
    return _mm256_add_epi16(d, high);
}

WIDE inline __m256i Mix8Wide(__m256i v, __m256i d, __m256i w) {
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d, keep), _mm256_mullo_epi16(v, w)), 8);
}

WIDE inline __m256i Div255Wide(__m256i x) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}

WIDE inline __m256i BroadcastAlphaWide(__m256i pixels) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pixels, 0xFF), 0xFF);
}

// Mix32Step's weight of two pixels' 16-bit lanes in mode 1.
template <bool AlphaSource, bool Keyed>
WIDE inline __m256i WeightWide(__m256i sourceLanes, __m256i factor, __m256i colour) {
    if constexpr (!AlphaSource) return _mm256_and_si256(factor, colour);
    __m256i a = BroadcastAlphaWide(sourceLanes);
    if constexpr (Keyed) a = _mm256_sub_epi16(a, _mm256_cmpeq_epi16(a, _mm256_set1_epi16(255)));  // 255 -> 256
    return _mm256_and_si256(_mm256_mullo_epi16(a, factor), colour);
}

// Mix32Step eight pixels a step in mode 1.
template <bool AlphaSource, bool Keyed>
WIDE int Mix32Wide(uint32_t p, uint32_t key, const uint8_t* src, uint8_t* dst, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factor = _mm256_set1_epi16(int16_t(AlphaSource ? p : p << 8));
    const __m256i colour = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
    const __m256i keyLanes = _mm256_set1_epi32(int32_t(key));
    const __m256i top = _mm256_set1_epi32(int32_t(0xFF000000u));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const uint8_t* source = src + x * 4;
        uint8_t* dest = dst + x * 4;
        const __m256i s = Load8(source);
        if constexpr (AlphaSource && Keyed) {
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, top), zero)) == -1) continue;
        }
        const __m256i d = Load8(dest);
        const __m256i sLow = _mm256_unpacklo_epi8(s, zero), sHigh = _mm256_unpackhi_epi8(s, zero);
        const __m256i dLow = _mm256_unpacklo_epi8(d, zero), dHigh = _mm256_unpackhi_epi8(d, zero);
        const __m256i wLow = WeightWide<AlphaSource, Keyed>(sLow, factor, colour);
        const __m256i wHigh = WeightWide<AlphaSource, Keyed>(sHigh, factor, colour);
        __m256i out = _mm256_packus_epi16(MixWide(sLow, dLow, wLow), MixWide(sHigh, dHigh, wHigh));
        if constexpr (!AlphaSource && Keyed) out = Select8(_mm256_cmpeq_epi32(s, keyLanes), d, out);
        Store8(dest, out);
    }
    return x;
}

// Mix32Step<0, true, true> eight pixels a step, the sprites' copy: alpha 0
// leaves the destination, 255 copies the pixel whole, others mix the colour
// by alpha and keep the destination's top byte. The weights are the alpha
// bytes spread over the colour bytes once for the eight pixels (alpha 0
// weighs 0 and so leaves the destination), and a group of clear and opaque
// pixels only is a select with no mix.
WIDE int AlphaCopyWide(const uint8_t* src, uint8_t* dst, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i spread = _mm256_set_epi64x(int64_t(0x800F0F0F800B0B0Bull), int64_t(0x8007070780030303ull),
                                             int64_t(0x800F0F0F800B0B0Bull), int64_t(0x8007070780030303ull));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i s = Load8(src + x * 4);
        const __m256i alpha = _mm256_and_si256(s, top);
        const __m256i opaque = _mm256_cmpeq_epi32(alpha, top);
        const int clearBits = _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)), opaqueBits = _mm256_movemask_epi8(opaque);
        if (clearBits == -1) continue;
        if (opaqueBits == -1) {
            Store8(dst + x * 4, s);
            continue;
        }
        const __m256i d = Load8(dst + x * 4);
        if ((clearBits | opaqueBits) == -1) {
            Store8(dst + x * 4, _mm256_blendv_epi8(d, s, opaque));
            continue;
        }
        const __m256i w = _mm256_shuffle_epi8(s, spread);
        const __m256i low = Mix8Wide(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(w, zero));
        const __m256i high = Mix8Wide(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(w, zero));
        Store8(dst + x * 4, _mm256_blendv_epi8(_mm256_packus_epi16(low, high), s, opaque));
    }
    return x;
}

// Add32Step eight pixels a step.
template <bool Keyed>
WIDE int Add32Wide(uint32_t p, uint32_t key, const uint8_t* src, uint8_t* dst, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i scale = _mm256_set1_epi16(int16_t(p));
    const __m256i keyLanes = _mm256_set1_epi32(int32_t(key));
    const __m256i low = _mm256_set1_epi32(0xFEFEFF), carry = _mm256_set1_epi32(0x1010100);
    const __m256i kept = _mm256_set1_epi32(0x10100);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i s = Load8(src + x * 4), d = Load8(dst + x * 4);
        __m256i t = s;
        if (p != 255) {  // at 255 the scale leaves every channel as it is
            t = _mm256_packus_epi16(Div255Wide(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), scale)),
                                    Div255Wide(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), scale)));
        }
        const __m256i sum = _mm256_add_epi32(_mm256_and_si256(t, low), _mm256_and_si256(d, low));
        const __m256i c = _mm256_and_si256(sum, carry);
        __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_sub_epi32(c, _mm256_srli_epi32(c, 8)), sum),
                                      _mm256_and_si256(_mm256_or_si256(t, d), kept));
        if constexpr (Keyed) out = Select8(_mm256_cmpeq_epi32(s, keyLanes), d, out);
        Store8(dst + x * 4, out);
    }
    return x;
}

}  // namespace

template <int Mode, bool AlphaSource, bool Keyed>
int WideRow32(uint32_t p, uint32_t key, const uint8_t* src, uint8_t* dst, int count) {
    if constexpr (Mode == 2) return Add32Wide<Keyed>(p, key, src, dst, count);
    else if constexpr (Mode == 0) return AlphaCopyWide(src, dst, count);  // keyed alpha sources only
    else return Mix32Wide<AlphaSource, Keyed>(p, key, src, dst, count);
}

#else

template <int Mode, bool AlphaSource, bool Keyed>
int WideRow32(uint32_t, uint32_t, const uint8_t*, uint8_t*, int) {
    return 0;
}

#endif

// The 32-bit rows of TvMemImgRow.h.
template int WideRow32<0, true, true>(uint32_t, uint32_t, const uint8_t*, uint8_t*, int);
template int WideRow32<1, false, false>(uint32_t, uint32_t, const uint8_t*, uint8_t*, int);
template int WideRow32<1, false, true>(uint32_t, uint32_t, const uint8_t*, uint8_t*, int);
template int WideRow32<1, true, false>(uint32_t, uint32_t, const uint8_t*, uint8_t*, int);
template int WideRow32<1, true, true>(uint32_t, uint32_t, const uint8_t*, uint8_t*, int);
template int WideRow32<2, false, false>(uint32_t, uint32_t, const uint8_t*, uint8_t*, int);
template int WideRow32<2, false, true>(uint32_t, uint32_t, const uint8_t*, uint8_t*, int);

int SetRowLevel(int level) {
    RowLevelInUse = level < ROWS_PLAIN ? ROWS_PLAIN : level > RowLevelBest() ? RowLevelBest() : level;
    return RowLevelInUse;
}

}  // namespace Tovix::MemImgRow
