#include "data/DataFileScramble.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "data/DataFile.h"

namespace {

// The generator's draws are one serial chain; running it as interleaved
// lanes, each jumping ahead by the lane count, lets the draws overlap while
// giving every byte the same XOR value as the plain sequence. Lane i starts
// at the state after i + 1 draws.
struct ScrambleLanes {
    static constexpr int32_t MAX_LANES = 64;
    uint32_t States[MAX_LANES];
    uint32_t JumpMultiplier = 1;  // state after `count` more draws:
    uint32_t JumpIncrement = 0;   // JumpMultiplier * state + JumpIncrement
    ScrambleLanes(uint8_t seed, int32_t count) {
        Game_ScrambleGenerator generator;
        generator.Seed(seed);
        for (int32_t i = 0; i < count; ++i) {
            generator.Draw();
            States[i] = generator.State;
            JumpMultiplier *= Game_ScrambleGenerator::MULTIPLIER;
            JumpIncrement = JumpIncrement * Game_ScrambleGenerator::MULTIPLIER + Game_ScrambleGenerator::INCREMENT;
        }
    }
};

// The distance between the bytes of seed 0's, 1's and 2's pass.
constexpr int32_t PassSteps[3] = {1, 2, 5};

// A draw's XOR value, (State >> 16 & 0x7FFF) >> 12, is bits 28-30.
uint8_t XorValue(uint32_t state) { return uint8_t(state >> 28 & 7); }

void XorPassLanes(uint8_t* buffer, int32_t start, int32_t end, uint8_t seed, int32_t step) {
    constexpr int32_t LANES = 8;
    ScrambleLanes lanes(seed, LANES);
    const int64_t count = (int64_t(end) - start + step - 1) / step;
    uint8_t* at = buffer + start;
    int64_t n = 0;
    for (; n + LANES <= count; n += LANES) {
        for (int32_t i = 0; i < LANES; ++i) {
            at[(n + i) * step] ^= XorValue(lanes.States[i]);
            lanes.States[i] = lanes.States[i] * lanes.JumpMultiplier + lanes.JumpIncrement;
        }
    }
    for (int32_t i = 0; n < count; ++n, ++i) at[n * step] ^= XorValue(lanes.States[i]);
}

// The wrapping sum of the bytes; its low byte is the files' byte sum. Wide,
// so that sums of adjoining spans add up, and so that the loop vectorises.
uint32_t ByteSum32(const uint8_t* bytes, int64_t count) {
    uint32_t sum = 0;
    for (int64_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TOVIX_WIDE_SCRAMBLE 1

// Eight registers of eight lanes: a draw's multiply takes several cycles
// before the next draw of its register may start, and eight independent
// registers keep the multiplier busy meanwhile.
constexpr int32_t WIDE_LANES = 64;
constexpr int64_t WIDE_CHUNK = 512;
// The spreading loads below read up to this many bytes past a chunk's values.
constexpr int64_t WIDE_VALUE_SLACK = 32;

// The XOR values (0-7) of four registers of lanes, in lane order.
__attribute__((target("avx2"))) __m256i XorBytesOf(const __m256i* s) {
    const __m256i low3 = _mm256_set1_epi8(7);
    // Packing works within 128-bit halves; this puts the lanes back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i words01 = _mm256_packs_epi32(_mm256_srli_epi32(s[0], 28), _mm256_srli_epi32(s[1], 28));
    const __m256i words23 = _mm256_packs_epi32(_mm256_srli_epi32(s[2], 28), _mm256_srli_epi32(s[3], 28));
    return _mm256_and_si256(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23), order), low3);
}

// The XOR values of the next groups x 64 draws. Unaligned loads and stores
// only: Windows x64 stacks are not 32-byte aligned.
__attribute__((target("avx2"))) void DrawXorValuesWide(uint8_t* values, int64_t groups, ScrambleLanes* lanes) {
    constexpr int32_t REGISTERS = WIDE_LANES / 8;
    const __m256i multiplier = _mm256_set1_epi32(int32_t(lanes->JumpMultiplier));
    const __m256i increment = _mm256_set1_epi32(int32_t(lanes->JumpIncrement));
    __m256i* stored = reinterpret_cast<__m256i*>(lanes->States);
    __m256i s[REGISTERS];
    for (int32_t r = 0; r < REGISTERS; ++r) s[r] = _mm256_loadu_si256(stored + r);
    for (int64_t g = 0; g < groups; ++g) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + g * WIDE_LANES), XorBytesOf(s));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + g * WIDE_LANES + 32), XorBytesOf(s + 4));
        for (int32_t r = 0; r < REGISTERS; ++r) s[r] = _mm256_add_epi32(_mm256_mullo_epi32(s[r], multiplier), increment);
    }
    for (int32_t r = 0; r < REGISTERS; ++r) _mm256_storeu_si256(stored + r, s[r]);
}

// Every byte (a step of 1): 32 values over 32 bytes at once. Returns the values laid.
__attribute__((target("avx2"))) int64_t XorEveryByteWide(uint8_t* bytes, const uint8_t* values, int64_t take) {
    int64_t i = 0;
    for (; i + 32 <= take; i += 32) {
        const __m256i drawn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        __m256i* at = reinterpret_cast<__m256i*>(bytes + i);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), drawn));
    }
    return i;
}

// Every other byte (a step of 2): sixteen values over 32 bytes at once, each widened to a
// little-endian pair whose second byte is 0. Returns the values laid.
__attribute__((target("avx2"))) int64_t XorEveryOtherWide(uint8_t* bytes, int64_t span, const uint8_t* values, int64_t take) {
    int64_t i = 0;
    for (; i + 16 <= take && 2 * (i + 16) <= span; i += 16) {
        const __m256i pairs = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)));
        __m256i* at = reinterpret_cast<__m256i*>(bytes + 2 * i);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), pairs));
    }
    return i;
}

// Every fifth byte (a step of 5): sixteen values over 80 bytes, as five 16-byte rows. Row k holds
// the values from ceil(16k / 5) on; each row's shuffle places them at the
// row's multiples of 5 and zeros elsewhere.
__attribute__((target("avx2"))) int64_t XorEveryFifthWide(uint8_t* bytes, int64_t span, const uint8_t* values, int64_t take) {
    static const int32_t FIRST[5] = {0, 4, 7, 10, 13};
    alignas(16) static const int8_t PLACE[5][16] = {
        {0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1, 3},
        {-1, -1, -1, -1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1},
        {-1, -1, -1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1},
        {-1, -1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, -1},
        {-1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1},
    };
    int64_t i = 0;
    for (; i + 16 <= take && 5 * (i + 16) <= span; i += 16) {
        for (int32_t row = 0; row < 5; ++row) {
            const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + FIRST[row]));
            const __m128i placed = _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i*>(PLACE[row])));
            __m128i* at = reinterpret_cast<__m128i*>(bytes + 5 * i + 16 * row);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), placed));
        }
    }
    return i;
}

// Lays the pass's next `count` XOR values over at[0], at[step], ...; `span`
// bytes from `at` belong to the body. The values are drawn a chunk at a
// time. Every count but the body's last is a whole number of groups, so no
// drawn value is left unused.
__attribute__((target("avx2"))) void XorRunWide(ScrambleLanes* lanes, uint8_t* at, int64_t count, int32_t step, int64_t span) {
    uint8_t values[WIDE_CHUNK + WIDE_VALUE_SLACK] = {};
    for (int64_t n = 0; n < count; n += WIDE_CHUNK) {
        const int64_t take = count - n < WIDE_CHUNK ? count - n : WIDE_CHUNK;
        DrawXorValuesWide(values, (take + WIDE_LANES - 1) / WIDE_LANES, lanes);
        uint8_t* bytes = at + n * step;
        const int64_t left = span - n * step;
        int64_t i = 0;
        if (step == 1) i = XorEveryByteWide(bytes, values, take);
        else if (step == 2) i = XorEveryOtherWide(bytes, left, values, take);
        else if (step == 5) i = XorEveryFifthWide(bytes, left, values, take);
        for (; i < take; ++i) bytes[i * step] ^= values[i];
    }
}

// The wrapping sum of the bytes as ByteSum32 takes it: 32 bytes at a time
// summed by the byte-difference instruction into four 64-bit lanes (their
// low 32 bits wrap as ByteSum32's sum does).
__attribute__((target("avx2"))) uint32_t ByteSum32Wide(const uint8_t* bytes, int64_t count) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lanes = zero;
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        lanes = _mm256_add_epi64(lanes, _mm256_sad_epu8(units, zero));
    }
    // Stored rather than moved to registers: a 32-bit build has no 64-bit ones.
    uint64_t parts[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(parts),
                     _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1)));
    return uint32_t(parts[0]) + uint32_t(parts[1]) + ByteSum32(bytes + i, count - i);
}

// All passes block by block, so that a large body is walked once while it
// is in the cache rather than once a pass. A block holds whole groups of
// values for steps 1, 2 and 5 and starts on every pass's byte.
constexpr int64_t WIDE_BLOCK = 5120;
static_assert(WIDE_BLOCK % (10 * WIDE_LANES) == 0 && WIDE_CHUNK % WIDE_LANES == 0);
static_assert(WIDE_LANES <= ScrambleLanes::MAX_LANES);

// With `sumAfter`, the bytes' sum once unscrambled is taken block by block
// too, while each block is still in the cache.
void ScrambleWide256(uint8_t* buffer, int32_t start, int32_t end, int32_t passes, const uint8_t* seeds, uint32_t* sumAfter) {
    ScrambleLanes lanes[3] = {ScrambleLanes(seeds[0], WIDE_LANES), ScrambleLanes(passes >= 2 ? seeds[1] : 0, WIDE_LANES),
                              ScrambleLanes(passes >= 3 ? seeds[2] : 0, WIDE_LANES)};
    uint32_t sum = 0;
    for (int64_t block = start; block < end; block += WIDE_BLOCK) {
        const int64_t bytes = end - block < WIDE_BLOCK ? end - block : WIDE_BLOCK;
        for (int32_t pass = 0; pass < passes; ++pass) {
            const int32_t step = PassSteps[pass];
            XorRunWide(&lanes[pass], buffer + block, (bytes + step - 1) / step, step, bytes);
        }
        if (sumAfter != nullptr) sum += ByteSum32Wide(buffer + block, bytes);
    }
    if (sumAfter != nullptr) *sumAfter = sum;
}

// The 512-bit way: all three passes' values for 64 bytes are drawn and laid
// in registers and the bytes are loaded, XORed, stored and summed once. Its
// byte permutes (a byte of any of 128 bytes to any place) need the processor's
// byte-permute extension besides the 512-bit registers.
#define TOVIX_WIDE512_TARGET "avx512f,avx512bw,avx512vbmi"

// A round of 320 bytes, five blocks of 64, holds whole groups of every
// pass's values and starts on every pass's byte: 320 values of the first
// pass (64 a block, in four registers), 160 of the second (32 a block, in
// two) and 64 of the third (in four, for the whole round).
constexpr int64_t ROUND_BYTES = 320;
constexpr int32_t ROUND_BLOCKS = 5;
constexpr int32_t BLOCK_LANES[3] = {64, 32, 64};
// A block's every-fifth bytes take the values of two adjoining registers of
// the third pass, from this one on.
constexpr int32_t FIFTH_PAIR[ROUND_BLOCKS] = {0, 0, 1, 2, 2};

// Where each byte of a block takes its value from: the byte of the two
// registers (128 bytes, four a lane) that holds the lane's bits 24-31.
struct Wide512Places {
    uint8_t First[64];  // byte i: lane i % 32 (the halves from two register pairs)
    uint8_t Other[64];  // even byte i: lane i / 2
    uint8_t Fifth[ROUND_BLOCKS][64];
    uint64_t FifthBytes[ROUND_BLOCKS];  // the block's bytes at multiples of 5
};

constexpr Wide512Places MakeWide512Places() {
    Wide512Places places{};
    for (int32_t i = 0; i < 64; ++i) {
        places.First[i] = uint8_t(4 * (i % 32) + 3);
        places.Other[i] = uint8_t(i % 2 == 0 ? 2 * i + 3 : 0);
    }
    for (int32_t block = 0; block < ROUND_BLOCKS; ++block) {
        for (int32_t i = 0; i < 64; ++i) {
            const int32_t at = 64 * block + i;
            if (at % 5 != 0) continue;
            places.Fifth[block][i] = uint8_t(4 * (at / 5 - 16 * FIFTH_PAIR[block]) + 3);
            places.FifthBytes[block] |= uint64_t(1) << i;
        }
    }
    return places;
}
alignas(64) constexpr Wide512Places WIDE512_PLACES = MakeWide512Places();

// Every state register of the three passes, and each pass's jump.
struct Wide512States {
    __m512i First[4], Other[2], Fifth[4];
    __m512i Multiplier[3], Increment[3];
};

#define TOVIX_WIDE512 __attribute__((target(TOVIX_WIDE512_TARGET), always_inline)) inline

TOVIX_WIDE512 __m512i NextStates512(__m512i states, const Wide512States& s, int32_t pass) {
    return _mm512_add_epi32(_mm512_mullo_epi32(states, s.Multiplier[pass]), s.Increment[pass]);
}

// One block: the three passes' top state bytes XORed at their places, then
// shifted down to the XOR values (bits 28-30) while they are laid over the
// bytes. Returns the block's byte sum in eight 64-bit lanes.
TOVIX_WIDE512 __m512i XorBlock512(uint8_t* bytes, Wide512States& s, int32_t block, __m512i fifthLow, __m512i fifthHigh,
                                  __mmask64 otherBytes, __mmask64 fifthBytes) {
    constexpr __mmask64 LOW_HALF = 0xFFFFFFFFull;
    const __m512i firstPlaces = _mm512_load_si512(WIDE512_PLACES.First);
    const __m512i low = _mm512_maskz_permutex2var_epi8(LOW_HALF, s.First[0], firstPlaces, s.First[1]);
    const __m512i high = _mm512_maskz_permutex2var_epi8(~LOW_HALF, s.First[2], firstPlaces, s.First[3]);
    const __m512i other =
        _mm512_maskz_permutex2var_epi8(otherBytes, s.Other[0], _mm512_load_si512(WIDE512_PLACES.Other), s.Other[1]);
    const __m512i fifth = _mm512_maskz_permutex2var_epi8(fifthBytes & WIDE512_PLACES.FifthBytes[block], fifthLow,
                                                         _mm512_load_si512(WIDE512_PLACES.Fifth[block]), fifthHigh);
    constexpr int XOR3 = 0x96;        // a ^ b ^ c
    constexpr int XOR_MASKED = 0x78;  // a ^ (b & c)
    const __m512i tops = _mm512_xor_si512(_mm512_ternarylogic_epi32(low, high, other, XOR3), fifth);
    // A 16-bit shift brings the next byte's low bits into each byte's bits 4-7; the mask drops them.
    const __m512i data =
        _mm512_ternarylogic_epi32(_mm512_loadu_si512(bytes), _mm512_srli_epi16(tops, 4), _mm512_set1_epi8(7), XOR_MASKED);
    _mm512_storeu_si512(bytes, data);
    for (__m512i& states : s.First) states = NextStates512(states, s, 0);
    for (__m512i& states : s.Other) states = NextStates512(states, s, 1);
    return _mm512_sad_epu8(data, _mm512_setzero_si512());
}

// Whole rounds from `bytes` on; the passes past `passes` lay nothing. Returns
// the wrapping sum of the bytes once laid. Every vector stays in a register
// or goes through unaligned loads and stores: Windows x64 stacks are not
// 64-byte aligned.
__attribute__((target(TOVIX_WIDE512_TARGET))) uint32_t XorRounds512(uint8_t* bytes, int64_t rounds, ScrambleLanes* lanes,
                                                                    int32_t passes) {
    Wide512States s;
    for (int32_t pass = 0; pass < 3; ++pass) {
        s.Multiplier[pass] = _mm512_set1_epi32(int32_t(lanes[pass].JumpMultiplier));
        s.Increment[pass] = _mm512_set1_epi32(int32_t(lanes[pass].JumpIncrement));
    }
    for (int32_t r = 0; r < 4; ++r) s.First[r] = _mm512_loadu_si512(lanes[0].States + 16 * r);
    for (int32_t r = 0; r < 2; ++r) s.Other[r] = _mm512_loadu_si512(lanes[1].States + 16 * r);
    for (int32_t r = 0; r < 4; ++r) s.Fifth[r] = _mm512_loadu_si512(lanes[2].States + 16 * r);
    constexpr __mmask64 EVEN_BYTES = 0x5555555555555555ull;
    const __mmask64 otherBytes = passes >= 2 ? EVEN_BYTES : 0;
    const __mmask64 fifthBytes = passes >= 3 ? ~__mmask64(0) : 0;
    __m512i sums = _mm512_setzero_si512();
    for (int64_t round = 0; round < rounds; ++round, bytes += ROUND_BYTES) {
        // Written out so that every register is named: an indexed one would live on the stack.
        __m512i sum = XorBlock512(bytes, s, 0, s.Fifth[0], s.Fifth[1], otherBytes, fifthBytes);
        sum = _mm512_add_epi64(sum, XorBlock512(bytes + 64, s, 1, s.Fifth[0], s.Fifth[1], otherBytes, fifthBytes));
        sum = _mm512_add_epi64(sum, XorBlock512(bytes + 128, s, 2, s.Fifth[1], s.Fifth[2], otherBytes, fifthBytes));
        sum = _mm512_add_epi64(sum, XorBlock512(bytes + 192, s, 3, s.Fifth[2], s.Fifth[3], otherBytes, fifthBytes));
        sum = _mm512_add_epi64(sum, XorBlock512(bytes + 256, s, 4, s.Fifth[2], s.Fifth[3], otherBytes, fifthBytes));
        sums = _mm512_add_epi64(sums, sum);
        for (__m512i& states : s.Fifth) states = NextStates512(states, s, 2);
    }
    for (int32_t r = 0; r < 4; ++r) _mm512_storeu_si512(lanes[0].States + 16 * r, s.First[r]);
    for (int32_t r = 0; r < 2; ++r) _mm512_storeu_si512(lanes[1].States + 16 * r, s.Other[r]);
    for (int32_t r = 0; r < 4; ++r) _mm512_storeu_si512(lanes[2].States + 16 * r, s.Fifth[r]);
    // Stored rather than reduced in registers: a 32-bit build has no 64-bit ones.
    uint64_t parts[8];
    _mm512_storeu_si512(parts, sums);
    uint32_t sum = 0;
    for (uint64_t part : parts) sum += uint32_t(part);
    return sum;
}

// The last part of a round is laid through a copy as long as a round, so
// that the rounds' code serves it too.
uint32_t ScrambleWide512(uint8_t* buffer, int32_t start, int32_t end, int32_t passes, const uint8_t* seeds) {
    ScrambleLanes lanes[3] = {ScrambleLanes(seeds[0], BLOCK_LANES[0]), ScrambleLanes(passes >= 2 ? seeds[1] : 0, BLOCK_LANES[1]),
                              ScrambleLanes(passes >= 3 ? seeds[2] : 0, BLOCK_LANES[2])};
    const int64_t bytes = int64_t(end) - start;
    const int64_t rounds = bytes / ROUND_BYTES;
    uint32_t sum = XorRounds512(buffer + start, rounds, lanes, passes);
    const int64_t left = bytes - rounds * ROUND_BYTES;
    if (left > 0) {
        uint8_t last[ROUND_BYTES] = {};
        uint8_t* at = buffer + start + rounds * ROUND_BYTES;
        std::memcpy(last, at, size_t(left));
        XorRounds512(last, 1, lanes, passes);
        std::memcpy(at, last, size_t(left));
        sum += ByteSum32(last, left);
    }
    return sum;
}
#endif

// The processor's widest way, once looked up.
Game_ScramblePath FindWidestScramblePath() {
#ifdef TOVIX_WIDE_SCRAMBLE
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
        return Game_ScramblePath::Wide512;
    }
    if (__builtin_cpu_supports("avx2")) return Game_ScramblePath::Wide256;
#endif
    return Game_ScramblePath::Plain;
}

// The way a pass takes now: the widest the processor has, within the limit.
Game_ScramblePath ScramblePathInUse() {
    const Game_ScramblePath widest = WidestScramblePath();
    return ScramblePathLimit < widest ? ScramblePathLimit : widest;
}

}  // namespace

Game_ScramblePath ScramblePathLimit = Game_ScramblePath::Wide512;

Game_ScramblePath WidestScramblePath() {
    static const Game_ScramblePath widest = FindWidestScramblePath();
    return widest;
}

void ScramblePasses(uint8_t* buffer, int32_t start, int32_t end, int32_t passes, const uint8_t* seeds, uint32_t* sumAfter) {
    if (sumAfter != nullptr) *sumAfter = 0;
    if (end <= start) return;
    switch (ScramblePathInUse()) {
#ifdef TOVIX_WIDE_SCRAMBLE
    case Game_ScramblePath::Wide512: {
        const uint32_t sum = ScrambleWide512(buffer, start, end, passes, seeds);
        if (sumAfter != nullptr) *sumAfter = sum;
        return;
    }
    case Game_ScramblePath::Wide256:
        ScrambleWide256(buffer, start, end, passes, seeds, sumAfter);
        return;
#endif
    default:
        break;
    }
    for (int32_t pass = 0; pass < passes; ++pass) XorPassLanes(buffer, start, end, seeds[pass], PassSteps[pass]);
    if (sumAfter != nullptr) *sumAfter = ByteSum32(buffer + start, int64_t(end) - start);
}

uint8_t DataFileByteSum(const uint8_t* buffer, int32_t start, int32_t end) {
    return uint8_t(DataFileByteSum32(buffer, start, end));
}

uint32_t DataFileByteSum32(const uint8_t* buffer, int32_t start, int32_t end) {
    if (end <= start) return 0;
#ifdef TOVIX_WIDE_SCRAMBLE
    if (ScramblePathInUse() != Game_ScramblePath::Plain) return ByteSum32Wide(buffer + start, int64_t(end) - start);
#endif
    return ByteSum32(buffer + start, int64_t(end) - start);
}
