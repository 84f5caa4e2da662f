// The 32-bit rows sixteen pixels a step with AVX-512 (the base and the
// byte/word instructions), for machines that have them. Each pixel goes
// through the lane arithmetic of TvMemImgRow.h's steps (the same floors, the
// same packed add), so the pixels equal the scalar ones; a row's last pixels
// take the same step under a lane mask, so these rows draw every pixel. Only
// these functions are built for AVX-512 (by their target attribute); the
// level is chosen at run time.
#include "TvMemImgRow.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TOVIX_WIDE512_ROWS 1
#define WIDE512_TARGET "avx512f,avx512bw"
#define WIDE512 __attribute__((target(WIDE512_TARGET)))
#define WIDE512_INLINE __attribute__((target(WIDE512_TARGET), always_inline)) inline
#endif

namespace Tovix::MemImgRow {

#if defined(TOVIX_WIDE512_ROWS)

namespace {

constexpr int PIXELS = 16;
constexpr __mmask16 ALL_LANES = 0xFFFF;

// The first count lanes of a step.
WIDE512_INLINE __mmask16 FirstLanes(int count) { return __mmask16((1u << count) - 1); }

// MixLanes, MixLanes8 and Div255 of TvMemImgRow.h.
WIDE512_INLINE __m512i Mix512(__m512i v, __m512i d, __m512i w) {
    const __m512i x = _mm512_sub_epi16(v, d);
    const __m512i high = _mm512_add_epi16(_mm512_mulhi_epi16(x, w), _mm512_and_si512(x, _mm512_srai_epi16(w, 15)));
    return _mm512_add_epi16(d, high);
}

WIDE512_INLINE __m512i Mix8_512(__m512i v, __m512i d, __m512i w) {
    const __m512i keep = _mm512_sub_epi16(_mm512_set1_epi16(256), w);
    return _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(d, keep), _mm512_mullo_epi16(v, w)), 8);
}

WIDE512_INLINE __m512i Div255_512(__m512i x) {
    return _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(x, _mm512_set1_epi16(1)), _mm512_srli_epi16(x, 8)), 8);
}

// Each pixel's alpha byte in its three colour bytes, zero in its top byte:
// the 8-bit weights of the colour channels, taken once for sixteen pixels.
WIDE512_INLINE __m512i AlphaInColourBytes(__m512i s) {
    const __m512i spread = _mm512_set4_epi32(0x800F0F0F, 0x800B0B0B, 0x80070707, 0x80030303);
    return _mm512_shuffle_epi8(s, spread);
}

// Mix32Step sixteen pixels a step. Mode 0 (keyed alpha sources only) mixes
// by alpha and copies alpha 255 whole; mode 1 mixes by p * alpha (a keyed
// 255 counting as 256) or, from plain sources, by p << 8. Alpha 0 weighs 0
// and so leaves the destination as it is.
template <int Mode, bool AlphaSource, bool Keyed>
struct MixStep512 {
    __m512i Factor, Key, Top;
    WIDE512_INLINE MixStep512(uint32_t p, uint32_t key)
        : Factor(_mm512_set1_epi16(int16_t(AlphaSource ? p : p << 8))), Key(_mm512_set1_epi32(int32_t(key))),
          Top(_mm512_set1_epi32(int32_t(0xFF000000u))) {}

    // The 16-bit weights of one unpacked half, from its alpha lanes.
    WIDE512_INLINE __m512i Weight(__m512i alphaLanes) const {
        if constexpr (!AlphaSource) {
            return _mm512_and_si512(Factor, _mm512_set1_epi64(0x0000FFFFFFFFFFFFll));
        } else if constexpr (Mode == 0) {
            return alphaLanes;
        } else if constexpr (Keyed) {  // 255 -> 256
            const __m512i whole = _mm512_srli_epi16(_mm512_add_epi16(alphaLanes, _mm512_set1_epi16(1)), 8);
            return _mm512_mullo_epi16(_mm512_add_epi16(alphaLanes, whole), Factor);
        } else {
            return _mm512_mullo_epi16(alphaLanes, Factor);
        }
    }
    WIDE512_INLINE __m512i Mixed(__m512i s, __m512i d) const {
        const __m512i zero = _mm512_setzero_si512();
        const __m512i alpha = AlphaSource ? AlphaInColourBytes(s) : zero;
        const __m512i wLow = Weight(_mm512_unpacklo_epi8(alpha, zero));
        const __m512i wHigh = Weight(_mm512_unpackhi_epi8(alpha, zero));
        const __m512i sLow = _mm512_unpacklo_epi8(s, zero), sHigh = _mm512_unpackhi_epi8(s, zero);
        const __m512i dLow = _mm512_unpacklo_epi8(d, zero), dHigh = _mm512_unpackhi_epi8(d, zero);
        if constexpr (Mode == 0) {
            const __m512i out = _mm512_packus_epi16(Mix8_512(sLow, dLow, wLow), Mix8_512(sHigh, dHigh, wHigh));
            return _mm512_mask_mov_epi32(out, _mm512_cmpeq_epi32_mask(_mm512_and_si512(s, Top), Top), s);
        }
        const __m512i out = _mm512_packus_epi16(Mix512(sLow, dLow, wLow), Mix512(sHigh, dHigh, wHigh));
        if constexpr (!AlphaSource && Keyed) return _mm512_mask_mov_epi32(out, _mm512_cmpeq_epi32_mask(s, Key), d);
        return out;
    }
    // Up to sixteen pixels, those of lanes; a whole step loads and stores
    // without a mask.
    template <bool Whole>
    WIDE512_INLINE void operator()(const uint8_t* src, uint8_t* dst, __mmask16 lanes) const {
        const __m512i s = Whole ? _mm512_loadu_si512(src) : _mm512_maskz_loadu_epi32(lanes, src);
        if constexpr (AlphaSource && Keyed) {
            // Groups all of alpha 0 stay, all of alpha 255 in mode 0 are copied.
            if ((_mm512_test_epi32_mask(s, Top) & lanes) == 0) return;
            if (Mode == 0 && (_mm512_cmpeq_epi32_mask(_mm512_and_si512(s, Top), Top) & lanes) == lanes) {
                if constexpr (Whole) _mm512_storeu_si512(dst, s);
                else _mm512_mask_storeu_epi32(dst, lanes, s);
                return;
            }
        }
        const __m512i d = Whole ? _mm512_loadu_si512(dst) : _mm512_maskz_loadu_epi32(lanes, dst);
        if constexpr (Whole) _mm512_storeu_si512(dst, Mixed(s, d));
        else _mm512_mask_storeu_epi32(dst, lanes, Mixed(s, d));
    }
};

// c >> 8 in 32-bit lanes. The unmasked form draws its unused merge value
// from an uninitialised variable, which this compiler warns of.
WIDE512_INLINE __m512i CarriesDown(__m512i c) { return _mm512_maskz_srli_epi32(ALL_LANES, c, 8); }

// Add32Step sixteen pixels a step.
template <bool Keyed>
struct AddStep512 {
    __m512i Scale, Key;
    bool WholeScale;
    WIDE512_INLINE AddStep512(uint32_t p, uint32_t key)
        : Scale(_mm512_set1_epi16(int16_t(p))), Key(_mm512_set1_epi32(int32_t(key))), WholeScale(p == 255) {}

    WIDE512_INLINE __m512i Added(__m512i s, __m512i d) const {
        __m512i t = s;
        if (!WholeScale) {  // at 255 the scale leaves every channel as it is
            const __m512i zero = _mm512_setzero_si512();
            t = _mm512_packus_epi16(Div255_512(_mm512_mullo_epi16(_mm512_unpacklo_epi8(s, zero), Scale)),
                                    Div255_512(_mm512_mullo_epi16(_mm512_unpackhi_epi8(s, zero), Scale)));
        }
        const __m512i low = _mm512_set1_epi32(0xFEFEFF);
        const __m512i sum = _mm512_add_epi32(_mm512_and_si512(t, low), _mm512_and_si512(d, low));
        const __m512i c = _mm512_and_si512(sum, _mm512_set1_epi32(0x1010100));
        const __m512i out = _mm512_or_si512(_mm512_or_si512(_mm512_sub_epi32(c, CarriesDown(c)), sum),
                                            _mm512_and_si512(_mm512_or_si512(t, d), _mm512_set1_epi32(0x10100)));
        if constexpr (Keyed) return _mm512_mask_mov_epi32(out, _mm512_cmpeq_epi32_mask(s, Key), d);
        return out;
    }
    template <bool Whole>
    WIDE512_INLINE void operator()(const uint8_t* src, uint8_t* dst, __mmask16 lanes) const {
        const __m512i s = Whole ? _mm512_loadu_si512(src) : _mm512_maskz_loadu_epi32(lanes, src);
        const __m512i d = Whole ? _mm512_loadu_si512(dst) : _mm512_maskz_loadu_epi32(lanes, dst);
        if constexpr (Whole) _mm512_storeu_si512(dst, Added(s, d));
        else _mm512_mask_storeu_epi32(dst, lanes, Added(s, d));
    }
};

template <int Mode, bool AlphaSource, bool Keyed>
using Step512 = std::conditional_t<Mode == 2, AddStep512<Keyed>, MixStep512<Mode, AlphaSource, Keyed>>;

template <class Step>
WIDE512_INLINE void DrawRow512(const Step& step, const uint8_t* src, uint8_t* dst, int count) {
    int x = 0;
    for (; x + PIXELS <= count; x += PIXELS) step.template operator()<true>(src + x * 4, dst + x * 4, ALL_LANES);
    if (x < count) step.template operator()<false>(src + x * 4, dst + x * 4, FirstLanes(count - x));
}

template <int Mode, bool AlphaSource, bool Keyed>
WIDE512 void Row512(uint32_t p, uint32_t key, const uint8_t* src, uint8_t* dst, int count) {
    DrawRow512(Step512<Mode, AlphaSource, Keyed>(p, key), src, dst, count);
}

template <int Mode, bool AlphaSource, bool Keyed>
WIDE512 void Rect512(uint32_t p, uint32_t key, const RowRect& rect) {
    const Step512<Mode, AlphaSource, Keyed> step(p, key);
    const uint8_t* src = rect.Source;
    uint8_t* dst = rect.Dest;
    for (int y = 0; y < rect.Height; ++y, src += rect.SourcePitch, dst += rect.DestPitch)
        DrawRow512(step, src, dst, rect.Width);
}

}  // namespace

template <int Mode, bool AlphaSource, bool Keyed>
int WideRow512(uint32_t p, uint32_t key, const uint8_t* src, uint8_t* dst, int count) {
    Row512<Mode, AlphaSource, Keyed>(p, key, src, dst, count);
    return count;
}

template <int Mode, bool AlphaSource, bool Keyed>
void WideRect512(uint32_t p, uint32_t key, const RowRect& rect) {
    Rect512<Mode, AlphaSource, Keyed>(p, key, rect);
}

#else

template <int Mode, bool AlphaSource, bool Keyed>
int WideRow512(uint32_t, uint32_t, const uint8_t*, uint8_t*, int) {
    return 0;
}

template <int Mode, bool AlphaSource, bool Keyed>
void WideRect512(uint32_t, uint32_t, const RowRect&) {}

#endif

// The 32-bit rows of TvMemImgRow.h.
#define TOVIX_WIDE512_ROW(Mode, AlphaSource, Keyed)                                                 \
    template int WideRow512<Mode, AlphaSource, Keyed>(uint32_t, uint32_t, const uint8_t*, uint8_t*, int); \
    template void WideRect512<Mode, AlphaSource, Keyed>(uint32_t, uint32_t, const RowRect&);
TOVIX_WIDE512_ROW(0, true, true)
TOVIX_WIDE512_ROW(1, false, false)
TOVIX_WIDE512_ROW(1, false, true)
TOVIX_WIDE512_ROW(1, true, false)
TOVIX_WIDE512_ROW(1, true, true)
TOVIX_WIDE512_ROW(2, false, false)
TOVIX_WIDE512_ROW(2, false, true)

}  // namespace Tovix::MemImgRow
