// Rows of the commonest image draws several pixels at a time with SSE2:
// untinted plain and alpha sources without blend image, in modes 0, 1 and 2.
// Every step is the pixel rule of TvMemImgPixel.h in exact integer lanes
// (same floors, same packed add); Row returns how many leading pixels it drew
// and the caller draws the rest one by one. Without SSE2 it draws none;
// with AVX2 the 32-bit rows go eight pixels a step first, and with AVX-512
// sixteen, drawing the whole row and whole rectangles at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tovix::MemImgRow {

// The rows drawn: none (every pixel by the scalar rule), SSE2 steps, or
// AVX2 or AVX-512 steps first on 32-bit destinations. The level is the
// widest the machine has (CPUID, at start); tests lower it to check every
// level.
enum : int { ROWS_PLAIN = 0, ROWS_SSE2 = 1, ROWS_AVX2 = 2, ROWS_AVX512 = 3 };
int RowLevelBest();
extern int RowLevelInUse;
// Sets the level in use (at most the best) and returns it.
int SetRowLevel(int level);

// The 32-bit rows eight pixels a step (TvMemImgRowWide.cpp); returns how
// many leading pixels it drew.
template <int Mode, bool AlphaSource, bool Keyed>
int WideRow32(uint32_t p, uint32_t key, const uint8_t* src, uint8_t* dst, int count);

// The rows of a rectangle of 32-bit pixels.
struct RowRect {
    const uint8_t* Source;
    ptrdiff_t SourcePitch;
    uint8_t* Dest;
    ptrdiff_t DestPitch;
    int Width, Height;
};

// The 32-bit rows sixteen pixels a step, the last ones under a lane mask
// (TvMemImgRowWide512.cpp): a row drawn whole (returns count), or every row
// of a rectangle in one call.
template <int Mode, bool AlphaSource, bool Keyed>
int WideRow512(uint32_t p, uint32_t key, const uint8_t* src, uint8_t* dst, int count);
template <int Mode, bool AlphaSource, bool Keyed>
void WideRect512(uint32_t p, uint32_t key, const RowRect& rect);

#if defined(__SSE2__)

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// keep ? a : b, per bit.
inline __m128i Select(__m128i keep, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(keep, a), _mm_andnot_si128(keep, b));
}

// d + floor((v - d) * w / 65536) in 16-bit lanes, w unsigned: the signed high
// product, corrected where w has its top bit set. Equals the scalar
// (d * (256^N - w') + v * w') >> 8N with w = w' << (16 - 8N).
inline __m128i MixLanes(__m128i v, __m128i d, __m128i w) {
    const __m128i x = _mm_sub_epi16(v, d);
    const __m128i high = _mm_add_epi16(_mm_mulhi_epi16(x, w), _mm_and_si128(x, _mm_srai_epi16(w, 15)));
    return _mm_add_epi16(d, high);
}

// floor(x / 255) in 16-bit lanes for x up to 65025, as ScaleChannels does.
inline __m128i Div255(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// (d * (256 - w) + v * w) >> 8 in 16-bit lanes for w up to 256: the same
// mix for one 8-bit weight, where w = 256 gives v itself.
inline __m128i MixLanes8(__m128i v, __m128i d, __m128i w) {
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, keep), _mm_mullo_epi16(v, w)), 8);
}

// Each pixel's alpha (16-bit lane 3 of 4) in all four of its lanes.
inline __m128i BroadcastAlpha(__m128i pixels) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
}

// ---- XRGB8888 destination, four pixels a step ----

// Mode 0 and 1: the colour channels mixed towards the source, the
// destination's top byte kept. Alpha sources weigh by p * a (mode 1) or a
// (mode 0); keyed ones draw alpha 255 as the opaque form (weight p << 8, or
// a whole copy in mode 0: weight 256 in all four lanes) and leave alpha 0 as
// it is.
template <int Mode, bool AlphaSource, bool Keyed>
struct Mix32Step {
    static constexpr int SOURCE_BYTES = 4, DEST_BYTES = 4, PIXELS = 4;
    __m128i Factor, Colour, Key;
    Mix32Step(uint32_t p, uint32_t key)
        : Factor(_mm_set1_epi16(int16_t(AlphaSource ? p : p << 8))),
          Colour(_mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1)), Key(_mm_set1_epi32(int32_t(key))) {}

    __m128i Weight(__m128i sourceLanes) const {
        if constexpr (!AlphaSource) return _mm_and_si128(Factor, Colour);
        __m128i a = BroadcastAlpha(sourceLanes);
        if constexpr (!Keyed) return _mm_and_si128(Mode == 0 ? a : _mm_mullo_epi16(a, Factor), Colour);
        const __m128i opaque = _mm_cmpeq_epi16(a, _mm_set1_epi16(255));
        a = _mm_sub_epi16(a, opaque);  // 255 -> 256
        if constexpr (Mode == 0) return _mm_and_si128(a, _mm_or_si128(Colour, opaque));
        return _mm_and_si128(_mm_mullo_epi16(a, Factor), Colour);
    }
    void operator()(const uint8_t* src, uint8_t* dst) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i s = Load(src);
        if constexpr (AlphaSource && Keyed) {
            // Whole groups of alpha 0 stay, of alpha 255 in mode 0 are copied.
            const __m128i top = _mm_set1_epi32(int32_t(0xFF000000u)), alpha = _mm_and_si128(s, top);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) return;
            if (Mode == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, top)) == 0xFFFF) return Store(dst, s);
        }
        const __m128i d = Load(dst);
        const __m128i sLow = _mm_unpacklo_epi8(s, zero), sHigh = _mm_unpackhi_epi8(s, zero);
        const __m128i dLow = _mm_unpacklo_epi8(d, zero), dHigh = _mm_unpackhi_epi8(d, zero);
        __m128i out;
        if constexpr (Mode == 0) out = _mm_packus_epi16(MixLanes8(sLow, dLow, Weight(sLow)), MixLanes8(sHigh, dHigh, Weight(sHigh)));
        else out = _mm_packus_epi16(MixLanes(sLow, dLow, Weight(sLow)), MixLanes(sHigh, dHigh, Weight(sHigh)));
        if constexpr (!AlphaSource && Keyed) out = Select(_mm_cmpeq_epi32(s, Key), d, out);
        Store(dst, out);
    }
};

// Mode 2 from a plain source: the colour scaled by p / 255, then the packed
// saturating add of PackedAdd32.
template <bool Keyed>
struct Add32Step {
    static constexpr int SOURCE_BYTES = 4, DEST_BYTES = 4, PIXELS = 4;
    __m128i P, Key;
    bool Whole;
    Add32Step(uint32_t p, uint32_t key)
        : P(_mm_set1_epi16(int16_t(p))), Key(_mm_set1_epi32(int32_t(key))), Whole(p == 255) {}

    void operator()(const uint8_t* src, uint8_t* dst) const {
        const __m128i s = Load(src), d = Load(dst);
        __m128i t = s;
        if (!Whole) {  // at 255 the scale leaves every channel as it is
            const __m128i zero = _mm_setzero_si128();
            t = _mm_packus_epi16(Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), P)),
                                 Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), P)));
        }
        const __m128i low = _mm_set1_epi32(0xFEFEFF);
        const __m128i x = _mm_add_epi32(_mm_and_si128(t, low), _mm_and_si128(d, low));
        const __m128i c = _mm_and_si128(x, _mm_set1_epi32(0x1010100));
        __m128i out = _mm_or_si128(_mm_or_si128(_mm_sub_epi32(c, _mm_srli_epi32(c, 8)), x),
                                   _mm_and_si128(_mm_or_si128(t, d), _mm_set1_epi32(0x10100)));
        if constexpr (Keyed) out = Select(_mm_cmpeq_epi32(s, Key), d, out);
        Store(dst, out);
    }
};

// ---- RGB565 destination, eight pixels a step ----

struct Channels16 {
    __m128i Blue, Green, Red;
    explicit Channels16(__m128i v)
        : Blue(_mm_and_si128(v, _mm_set1_epi16(31))), Green(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63))),
          Red(_mm_srli_epi16(v, 11)) {}
};
inline __m128i Pack565(__m128i blue, __m128i green, __m128i red) {
    return _mm_or_si128(_mm_or_si128(blue, _mm_slli_epi16(green, 5)), _mm_slli_epi16(red, 11));
}

// Mode 1 from a plain source: each channel d + (p * (v - d) / 255 toward
// zero), the delta table's values.
struct Mix16Op {
    __m128i P;
    explicit Mix16Op(uint32_t p) : P(_mm_set1_epi16(int16_t(p))) {}
    __m128i Channel(__m128i v, __m128i d) const {
        const __m128i x = _mm_sub_epi16(v, d);
        const __m128i sign = _mm_srai_epi16(x, 15);
        const __m128i size = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
        const __m128i q = Div255(_mm_mullo_epi16(size, P));
        return _mm_add_epi16(d, _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
    }
    __m128i operator()(__m128i s, __m128i d) const {
        const Channels16 v(s), e(d);
        return Pack565(Channel(v.Blue, e.Blue), Channel(v.Green, e.Green), Channel(v.Red, e.Red));
    }
};

// Mode 2 from a plain source: each channel scaled by p / 255 (the parameter
// table's values), then PackedAdd16. The red carry out of bit 15 is taken
// from the top nibbles, which nothing below can carry into.
struct Add16Op {
    __m128i P;
    bool Whole;
    explicit Add16Op(uint32_t p) : P(_mm_set1_epi16(int16_t(p))), Whole(p == 255) {}
    __m128i operator()(__m128i s, __m128i d) const {
        __m128i t = s;
        if (!Whole) {
            const Channels16 v(s);
            t = Pack565(Div255(_mm_mullo_epi16(v.Blue, P)), Div255(_mm_mullo_epi16(v.Green, P)),
                        Div255(_mm_mullo_epi16(v.Red, P)));
        }
        const __m128i low = _mm_set1_epi16(int16_t(0xF7DF)), carries = _mm_set1_epi16(0x0820);
        const __m128i x = _mm_add_epi16(_mm_and_si128(t, low), _mm_and_si128(d, low));
        const __m128i c = _mm_and_si128(x, carries);
        const __m128i redSum = _mm_add_epi16(_mm_srli_epi16(t, 12), _mm_srli_epi16(d, 12));
        const __m128i redFull = _mm_and_si128(_mm_cmpgt_epi16(redSum, _mm_set1_epi16(15)), _mm_set1_epi16(int16_t(0xF800)));
        return _mm_or_si128(_mm_or_si128(_mm_sub_epi16(c, _mm_srli_epi16(c, 5)), x),
                            _mm_or_si128(redFull, _mm_and_si128(_mm_or_si128(d, t), carries)));
    }
};

// Alpha sources over RGB565 (the colour in the low word, the alpha in byte
// 2): mode 0 mixes each channel by a << 8, mode 1 by p * a; keyed ones draw
// alpha 255 in the opaque form (a copy, or mode 1's delta rule) and leave
// alpha 0 as it is.
template <int Mode, bool Keyed>
struct Alpha16Step {
    static constexpr int SOURCE_BYTES = 4, DEST_BYTES = 2, PIXELS = 8;
    Mix16Op Opaque;
    __m128i Factor;
    Alpha16Step(uint32_t p, uint32_t) : Opaque(p), Factor(_mm_set1_epi16(int16_t(Mode == 0 ? 256 : p))) {}

    static __m128i LowWords(__m128i low, __m128i high) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
    }
    void operator()(const uint8_t* src, uint8_t* dst) const {
        const __m128i low = Load(src), high = Load(src + 16), d = Load(dst);
        const __m128i s = LowWords(low, high);
        const __m128i a = _mm_and_si128(LowWords(_mm_srli_epi32(low, 16), _mm_srli_epi32(high, 16)), _mm_set1_epi16(255));
        const __m128i w = _mm_mullo_epi16(a, Factor);
        const Channels16 v(s), e(d);
        __m128i out = Pack565(MixLanes(v.Blue, e.Blue, w), MixLanes(v.Green, e.Green, w), MixLanes(v.Red, e.Red, w));
        if constexpr (Keyed) {
            const __m128i opaque = _mm_cmpeq_epi16(a, _mm_set1_epi16(255));
            if constexpr (Mode == 0) out = Select(opaque, s, out);
            else out = Select(opaque, Opaque(s, d), out);
        }
        Store(dst, out);
    }
};

// A plain 16-bit source through Op, keyed pixels left as they are.
template <class Op, bool Keyed>
struct Plain16Step {
    static constexpr int SOURCE_BYTES = 2, DEST_BYTES = 2, PIXELS = 8;
    Op Rule;
    __m128i Key;
    Plain16Step(uint32_t p, uint32_t key) : Rule(p), Key(_mm_set1_epi16(int16_t(key))) {}
    void operator()(const uint8_t* src, uint8_t* dst) const {
        const __m128i s = Load(src), d = Load(dst);
        __m128i out = Rule(s, d);
        if constexpr (Keyed) out = Select(_mm_cmpeq_epi16(s, Key), d, out);
        Store(dst, out);
    }
};

template <int Bits, int Mode, bool AlphaSource, bool Keyed>
struct StepOf {
    using Type = void;
};
// Mode 0 from plain sources and unkeyed alpha sources is a copy: no step.
template <int Mode, bool AlphaSource, bool Keyed>
    requires(Mode == 1 || (Mode == 0 && AlphaSource && Keyed))
struct StepOf<32, Mode, AlphaSource, Keyed> {
    using Type = Mix32Step<Mode, AlphaSource, Keyed>;
};
template <bool Keyed>
struct StepOf<32, 2, false, Keyed> {
    using Type = Add32Step<Keyed>;
};
template <int Mode, bool Keyed>
    requires(Mode == 1 || (Mode == 0 && Keyed))
struct StepOf<16, Mode, true, Keyed> {
    using Type = Alpha16Step<Mode, Keyed>;
};
template <bool Keyed>
struct StepOf<16, 1, false, Keyed> {
    using Type = Plain16Step<Mix16Op, Keyed>;
};
template <bool Keyed>
struct StepOf<16, 2, false, Keyed> {
    using Type = Plain16Step<Add16Op, Keyed>;
};

template <int Bits, int Mode, bool AlphaSource, bool Keyed>
constexpr bool HAS_ROW = !std::is_void_v<typename StepOf<Bits, Mode, AlphaSource, Keyed>::Type>;

template <int Bits, int Mode, bool AlphaSource, bool Keyed>
inline int Row(uint32_t p, uint32_t key, const uint8_t* src, uint8_t* dst, int count) {
    using Step = typename StepOf<Bits, Mode, AlphaSource, Keyed>::Type;
    // A 16-bit key above 0xFFFF matches no pixel; the scalar walk handles it.
    if (Keyed && !AlphaSource && Bits == 16 && key > 0xFFFF) return 0;
    const int level = RowLevelInUse;
    if (level == ROWS_PLAIN) return 0;
    int x = 0;
    if constexpr (Bits == 32) {
        if (level >= ROWS_AVX512) return WideRow512<Mode, AlphaSource, Keyed>(p, key, src, dst, count);
        if (level >= ROWS_AVX2) x = WideRow32<Mode, AlphaSource, Keyed>(p, key, src, dst, count);
    }
    const Step step(p, key);
    for (; x + Step::PIXELS <= count; x += Step::PIXELS)
        step(src + x * Step::SOURCE_BYTES, dst + x * Step::DEST_BYTES);
    return x;
}

// A whole rectangle of rows where a level draws rectangles at once (the
// 32-bit rows with AVX-512); false where the caller walks the rows itself.
template <int Bits, int Mode, bool AlphaSource, bool Keyed>
inline bool Rect(uint32_t p, uint32_t key, const RowRect& rect) {
    if constexpr (Bits == 32) {
        if (RowLevelInUse < ROWS_AVX512) return false;
        WideRect512<Mode, AlphaSource, Keyed>(p, key, rect);
        return true;
    }
    return false;
}

#else

template <int Bits, int Mode, bool AlphaSource, bool Keyed>
constexpr bool HAS_ROW = false;

template <int Bits, int Mode, bool AlphaSource, bool Keyed>
inline int Row(uint32_t, uint32_t, const uint8_t*, uint8_t*, int) {
    return 0;
}

template <int Bits, int Mode, bool AlphaSource, bool Keyed>
inline bool Rect(uint32_t, uint32_t, const RowRect&) {
    return false;
}

#endif

}  // namespace Tovix::MemImgRow
