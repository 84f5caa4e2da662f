// ASCII runs of a text conversion, 16 units at a time with SSE2. Game text
// is Japanese or other prose between runs of ASCII markup, digits and
// names; the codes 1 to 0x7F are the same character in every format served
// here (code pages only when their table says so), so a run is copied by
// widening or narrowing its units. Without SSE2 no run is copied and the
// caller converts every character itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tovix::CharAscii {

// How the units of a format hold an ASCII code.
enum Shape { SHAPE_BYTE, SHAPE_UTF16LE, SHAPE_UTF16BE, SHAPE_UTF32LE, SHAPE_UTF32BE };

constexpr size_t UnitBytes(int shape) {
    return shape == SHAPE_BYTE ? 1 : shape == SHAPE_UTF16LE || shape == SHAPE_UTF16BE ? 2 : 4;
}

// Copies the ASCII units at the start of `in` (at most `most` of them) to
// `out` (null: counts only) and returns how many. It stops early where a
// block of 16 units would pass `end`, or for an open end (a terminated
// text) the page holding `in`; the caller goes on one character at a time.
using Copier = size_t (*)(const uint8_t* in, const uint8_t* end, uint8_t* out, size_t most);

#if defined(__SSE2__)

constexpr uintptr_t PAGE_BYTES = 4096;

inline bool BlockReadable(const uint8_t* p, const uint8_t* end, size_t bytes) {
    if (end != nullptr) return size_t(end - p) >= bytes;
    return (reinterpret_cast<uintptr_t>(p) & (PAGE_BYTES - 1)) <= PAGE_BYTES - bytes;
}

inline __m128i SwapBytes16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

// A 16-bit lane holds 1 to 0x7F.
inline __m128i AsciiLanes16(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i small = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF80))), zero);
    return _mm_andnot_si128(_mm_cmpeq_epi16(v, zero), small);
}

// The ASCII units leading the 16 at p (0 to 16), narrowed to bytes in *bytes.
// A terminated text may end inside the block: the units after its
// terminator are read but never used, and the page check keeps the read
// inside mapped memory, so the sanitizers are told to let it be.
template <int From>
__attribute__((no_sanitize("address", "thread"))) inline int LeadingAscii(const uint8_t* p, __m128i* bytes) {
    unsigned good;
    if constexpr (From == SHAPE_BYTE) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        good = ~unsigned(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        *bytes = v;
    } else {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        if constexpr (From == SHAPE_UTF16BE) {
            a = SwapBytes16(a);
            b = SwapBytes16(b);
        }
        good = unsigned(_mm_movemask_epi8(_mm_packs_epi16(AsciiLanes16(a), AsciiLanes16(b))));
        *bytes = _mm_packus_epi16(a, b);
    }
    const unsigned bad = ~good & 0xFFFF;
    return bad == 0 ? 16 : __builtin_ctz(bad);
}

// Whether the bytes at `p` hold ASCII for a whole block: a loop that takes
// short ASCII runs itself hands a text that runs on in ASCII to CopyRun.
inline bool ByteBlockIsAscii(const uint8_t* p, const uint8_t* end) {
    __m128i bytes;
    return BlockReadable(p, end, 16) && LeadingAscii<SHAPE_BYTE>(p, &bytes) == 16;
}

inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Writes the first n (1 to 16) of the 16 codes in `bytes` in the shape: a
// whole block with vector stores, a short run unit by unit, so nothing
// after the run is written.
template <int To>
inline void WriteAscii(uint8_t* out, __m128i bytes, size_t n) {
    if (n < 16) {
        alignas(16) uint8_t codes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(codes), bytes);
        constexpr size_t unit = UnitBytes(To);
        constexpr bool be = To == SHAPE_UTF16BE || To == SHAPE_UTF32BE;
        if constexpr (unit != 1) std::memset(out, 0, n * unit);
        for (size_t i = 0; i < n; ++i) out[i * unit + (be ? unit - 1 : 0)] = codes[i];
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    if constexpr (To == SHAPE_BYTE) {
        Store(out, bytes);
    } else if constexpr (To == SHAPE_UTF16LE || To == SHAPE_UTF16BE) {
        const bool be = To == SHAPE_UTF16BE;
        Store(out, be ? _mm_unpacklo_epi8(zero, bytes) : _mm_unpacklo_epi8(bytes, zero));
        Store(out + 16, be ? _mm_unpackhi_epi8(zero, bytes) : _mm_unpackhi_epi8(bytes, zero));
    } else {
        const bool be = To == SHAPE_UTF32BE;
        const __m128i halves[2] = {be ? _mm_unpacklo_epi8(zero, bytes) : _mm_unpacklo_epi8(bytes, zero),
                                   be ? _mm_unpackhi_epi8(zero, bytes) : _mm_unpackhi_epi8(bytes, zero)};
        for (int h = 0; h < 2; ++h) {
            Store(out + 32 * h, be ? _mm_unpacklo_epi16(zero, halves[h]) : _mm_unpacklo_epi16(halves[h], zero));
            Store(out + 32 * h + 16, be ? _mm_unpackhi_epi16(zero, halves[h]) : _mm_unpackhi_epi16(halves[h], zero));
        }
    }
}

template <int From, int To>
inline size_t CopyRun(const uint8_t* in, const uint8_t* end, uint8_t* out, size_t most) {
    constexpr size_t fromUnit = UnitBytes(From), toUnit = UnitBytes(To);
    size_t done = 0;
    while (done < most && BlockReadable(in + done * fromUnit, end, 16 * fromUnit)) {
        __m128i bytes;
        const size_t leading = size_t(LeadingAscii<From>(in + done * fromUnit, &bytes));
        const size_t n = leading < most - done ? leading : most - done;
        if (n == 0) break;
        if (out != nullptr) WriteAscii<To>(out + done * toUnit, bytes, n);
        done += n;
        if (leading < 16) break;
    }
    return done;
}

template <int From>
inline Copier CopierTo(int to) {
    switch (to) {
    case SHAPE_BYTE: return CopyRun<From, SHAPE_BYTE>;
    case SHAPE_UTF16LE: return CopyRun<From, SHAPE_UTF16LE>;
    case SHAPE_UTF16BE: return CopyRun<From, SHAPE_UTF16BE>;
    case SHAPE_UTF32LE: return CopyRun<From, SHAPE_UTF32LE>;
    case SHAPE_UTF32BE: return CopyRun<From, SHAPE_UTF32BE>;
    default: return nullptr;
    }
}

// The copier between two shapes; sources are bytes or UTF-16.
inline Copier FindCopier(int from, int to) {
    switch (from) {
    case SHAPE_BYTE: return CopierTo<SHAPE_BYTE>(to);
    case SHAPE_UTF16LE: return CopierTo<SHAPE_UTF16LE>(to);
    case SHAPE_UTF16BE: return CopierTo<SHAPE_UTF16BE>(to);
    default: return nullptr;
    }
}

#else

template <int From, int To>
inline size_t CopyRun(const uint8_t*, const uint8_t*, uint8_t*, size_t) {
    return 0;
}
inline Copier FindCopier(int, int) { return nullptr; }
inline bool ByteBlockIsAscii(const uint8_t*, const uint8_t*) { return false; }

#endif

}  // namespace Tovix::CharAscii
