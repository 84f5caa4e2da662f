#include "data/DataFileScramble.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "data/DataFile.h"

namespace {

// The state after `draws` more draws: Multiplier * state + Increment.
struct ScrambleJump {
    uint32_t Multiplier = 1, Increment = 0;
};
constexpr ScrambleJump JumpOf(int32_t draws) {
    ScrambleJump jump;
    for (int32_t i = 0; i < draws; ++i) {
        jump.Multiplier *= Game_ScrambleGenerator::MULTIPLIER;
        jump.Increment = jump.Increment * Game_ScrambleGenerator::MULTIPLIER + Game_ScrambleGenerator::INCREMENT;
    }
    return jump;
}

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
        }
        const ScrambleJump jump = JumpOf(count);
        JumpMultiplier = jump.Multiplier;
        JumpIncrement = jump.Increment;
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

// The 256-bit way: all three passes' values for 32 bytes are drawn and laid
// in registers, and the bytes are loaded, XORed, stored and summed once. A
// lane may start at any value of its pass as long as every lane of its
// register jumps alike, so each value is drawn in the lane that already sits
// in its byte's 16-byte half: one in-half byte shuffle then takes a
// register's top bytes (bits 24-31) to their bytes.
#define TOVIX_WIDE256 __attribute__((target("avx2"), always_inline)) inline

// A run of 160 bytes, five blocks of 32, holds whole groups of every pass's
// values and starts on every pass's byte: the first pass draws a block's 32
// values in four registers, the second a block's 16 in two, the third a
// run's 32 in four.
constexpr int64_t RUN256_BYTES = 160;
constexpr int32_t RUN256_BLOCKS = 5;
constexpr int32_t RUN256_LANES[3] = {32, 16, 32};
constexpr int8_t NO_BYTE = -128;  // a shuffle place that yields 0

// Which value of its pass each lane draws, and where the shuffles put the
// lanes' top bytes. First pass: lane j of register r draws value 4j + r into
// byte 4j + r; second: value 2j + r into byte 4j + 2r. The third pass's
// values of a run are dealt out in order, each to the next free lane of its
// byte's half; a block then takes them from one register or two adjoining.
struct Wide256Plan {
    int8_t First[4][32], Other[2][32];
    uint8_t FifthValue[4][8];       // the value of the run each lane of the third pass draws
    int32_t FifthRegister[RUN256_BLOCKS];  // the first register a block takes from
    bool FifthTakesTwo[RUN256_BLOCKS];     // and whether it takes from the next one too
    int8_t Fifth[RUN256_BLOCKS][2][32];
    // For a pass past the seeds: shuffles that take nothing.
    int8_t None[32];
    int8_t NoFifth[RUN256_BLOCKS][2][32];
    // Each pass's jump in every lane, and the XOR values' bits in every byte.
    uint32_t Multiplier[3][8], Increment[3][8];
    uint8_t ValueBits[32];
};

constexpr Wide256Plan MakeWide256Plan() {
    Wide256Plan plan{};
    for (int32_t i = 0; i < 32; ++i) {
        for (auto& places : plan.First) places[i] = NO_BYTE;
        for (auto& places : plan.Other) places[i] = NO_BYTE;
        for (auto& block : plan.Fifth) block[0][i] = block[1][i] = NO_BYTE;
        for (auto& block : plan.NoFifth) block[0][i] = block[1][i] = NO_BYTE;
        plan.None[i] = NO_BYTE;
        plan.ValueBits[i] = 7;
    }
    for (int32_t pass = 0; pass < 3; ++pass) {
        const ScrambleJump jump = JumpOf(RUN256_LANES[pass]);
        for (int32_t j = 0; j < 8; ++j) plan.Multiplier[pass][j] = jump.Multiplier, plan.Increment[pass][j] = jump.Increment;
    }
    for (int32_t j = 0; j < 8; ++j) {
        const int32_t top = 4 * (j % 4) + 3;  // the lane's top byte within its half
        for (int32_t r = 0; r < 4; ++r) plan.First[r][4 * j + r] = int8_t(top);
        for (int32_t r = 0; r < 2; ++r) plan.Other[r][4 * j + 2 * r] = int8_t(top);
    }
    int32_t taken[2] = {};  // lanes dealt in each half, over the registers in order
    for (int32_t block = 0; block < RUN256_BLOCKS; ++block) {
        int32_t first = 4, last = 0;
        for (int32_t pass = 0; pass < 2; ++pass) {  // once to find the first register, once to place
            int32_t dealt[2] = {taken[0], taken[1]};
            for (int32_t place = 0; place < 32; ++place) {
                const int32_t at = 32 * block + place;
                if (at % 5 != 0) continue;
                const int32_t half = place / 16;
                const int32_t lane = dealt[half]++;
                const int32_t reg = lane / 4, j = 4 * half + lane % 4;
                if (pass == 0) {
                    first = reg < first ? reg : first;
                    last = reg > last ? reg : last;
                } else {
                    plan.FifthValue[reg][j] = uint8_t(at / 5);
                    plan.Fifth[block][reg - first][place] = int8_t(4 * (j % 4) + 3);
                }
            }
            if (pass == 1) taken[0] = dealt[0], taken[1] = dealt[1];
        }
        plan.FifthRegister[block] = first;
        plan.FifthTakesTwo[block] = last > first;
    }
    return plan;
}
constexpr Wide256Plan WIDE256_PLAN = MakeWide256Plan();

struct Wide256States {
    __m256i First[4], Other[2];
    // The third pass's states stay in memory, read and written unaligned:
    // all ten registers of states would not leave enough of the sixteen.
    uint32_t (*Fifth)[8];
    const int8_t* OtherPlaces[2];        // the second pass's shuffles, or none
    const int8_t (*FifthPlaces)[2][32];  // the third pass's, by block, or none
};

TOVIX_WIDE256 __m256i Load256(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }

TOVIX_WIDE256 __m256i Shuffle256(__m256i states, const int8_t* places) { return _mm256_shuffle_epi8(states, Load256(places)); }

TOVIX_WIDE256 __m256i NextStates256(__m256i states, const Wide256Plan* plan, int32_t pass) {
    return _mm256_add_epi32(_mm256_mullo_epi32(states, Load256(plan->Multiplier[pass])), Load256(plan->Increment[pass]));
}

// One block: the passes' top bytes at their places, shifted down to the XOR
// values (bits 28-30) while they are laid over the bytes. Returns the
// block's byte sum in four 64-bit lanes.
TOVIX_WIDE256 __m256i XorBlock256(uint8_t* bytes, Wide256States& s, int32_t block) {
    // The plan's address hidden from the compiler, so that it reads the
    // constants where they are used instead of holding them in registers:
    // of sixteen, the states need most.
    const Wide256Plan* plan = &WIDE256_PLAN;
    __asm__("" : "+r"(plan));
    __m256i tops = _mm256_xor_si256(Shuffle256(s.First[0], plan->First[0]), Shuffle256(s.First[1], plan->First[1]));
    tops = _mm256_xor_si256(tops, _mm256_xor_si256(Shuffle256(s.First[2], plan->First[2]),
                                                   Shuffle256(s.First[3], plan->First[3])));
    tops = _mm256_xor_si256(tops, _mm256_xor_si256(Shuffle256(s.Other[0], s.OtherPlaces[0]),
                                                   Shuffle256(s.Other[1], s.OtherPlaces[1])));
    const int32_t fifth = WIDE256_PLAN.FifthRegister[block];
    tops = _mm256_xor_si256(tops, Shuffle256(Load256(s.Fifth[fifth]), s.FifthPlaces[block][0]));
    if (WIDE256_PLAN.FifthTakesTwo[block]) {
        tops = _mm256_xor_si256(tops, Shuffle256(Load256(s.Fifth[fifth + 1]), s.FifthPlaces[block][1]));
    }
    // A 16-bit shift brings the next byte's low bits into each byte's bits 4-7; the mask drops them.
    const __m256i values = _mm256_and_si256(_mm256_srli_epi16(tops, 4), Load256(plan->ValueBits));
    __m256i* at = reinterpret_cast<__m256i*>(bytes);
    const __m256i data = _mm256_xor_si256(_mm256_loadu_si256(at), values);
    _mm256_storeu_si256(at, data);
    for (__m256i& states : s.First) states = NextStates256(states, plan, 0);
    for (__m256i& states : s.Other) states = NextStates256(states, plan, 1);
    return _mm256_sad_epu8(data, _mm256_setzero_si256());
}

TOVIX_WIDE256 __m256i XorRun256(uint8_t* bytes, Wide256States& s) {
    // Written out so that each block's entries of the plan are constants.
    __m256i sum = XorBlock256(bytes, s, 0);
    sum = _mm256_add_epi64(sum, XorBlock256(bytes + 32, s, 1));
    sum = _mm256_add_epi64(sum, XorBlock256(bytes + 64, s, 2));
    sum = _mm256_add_epi64(sum, XorBlock256(bytes + 96, s, 3));
    sum = _mm256_add_epi64(sum, XorBlock256(bytes + 128, s, 4));
    const Wide256Plan* plan = &WIDE256_PLAN;
    __asm__("" : "+r"(plan));
    for (int32_t r = 0; r < 4; ++r) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.Fifth[r]), NextStates256(Load256(s.Fifth[r]), plan, 2));
    }
    return sum;
}

// The bytes from start to end and their wrapping sum once laid; the last
// part of a run goes through a copy as long as a run. Every load and store
// written here is unaligned: Windows x64 stacks are not 32-byte aligned.
__attribute__((target("avx2"))) uint32_t ScrambleWide256(uint8_t* buffer, int32_t start, int32_t end, int32_t passes,
                                                        const uint8_t* seeds) {
    const ScrambleLanes first(seeds[0], RUN256_LANES[0]), other(passes >= 2 ? seeds[1] : 0, RUN256_LANES[1]),
        fifth(passes >= 3 ? seeds[2] : 0, RUN256_LANES[2]);
    Wide256States s;
    uint32_t fifthStates[4][8];
    s.Fifth = fifthStates;
    for (int32_t r = 0; r < 4; ++r) {
        const uint32_t* f = first.States;
        s.First[r] = _mm256_setr_epi32(int32_t(f[r]), int32_t(f[4 + r]), int32_t(f[8 + r]), int32_t(f[12 + r]),
                                       int32_t(f[16 + r]), int32_t(f[20 + r]), int32_t(f[24 + r]), int32_t(f[28 + r]));
        for (int32_t j = 0; j < 8; ++j) fifthStates[r][j] = fifth.States[WIDE256_PLAN.FifthValue[r][j]];
    }
    for (int32_t r = 0; r < 2; ++r) {
        const uint32_t* o = other.States;
        s.Other[r] = _mm256_setr_epi32(int32_t(o[r]), int32_t(o[2 + r]), int32_t(o[4 + r]), int32_t(o[6 + r]), int32_t(o[8 + r]),
                                       int32_t(o[10 + r]), int32_t(o[12 + r]), int32_t(o[14 + r]));
        s.OtherPlaces[r] = passes >= 2 ? WIDE256_PLAN.Other[r] : WIDE256_PLAN.None;
    }
    s.FifthPlaces = passes >= 3 ? WIDE256_PLAN.Fifth : WIDE256_PLAN.NoFifth;
    const int64_t bytes = int64_t(end) - start;
    const int64_t runs = bytes / RUN256_BYTES;
    uint8_t* at = buffer + start;
    __m256i sums = _mm256_setzero_si256();
    for (int64_t run = 0; run < runs; ++run, at += RUN256_BYTES) sums = _mm256_add_epi64(sums, XorRun256(at, s));
    // Stored rather than moved to registers: a 32-bit build has no 64-bit ones.
    uint64_t parts[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(parts), sums);
    uint32_t sum = uint32_t(parts[0]) + uint32_t(parts[1]) + uint32_t(parts[2]) + uint32_t(parts[3]);
    const int64_t left = bytes - runs * RUN256_BYTES;
    if (left > 0) {
        uint8_t last[RUN256_BYTES] = {};
        std::memcpy(last, at, size_t(left));
        XorRun256(last, s);
        std::memcpy(at, last, size_t(left));
        sum += ByteSum32(last, left);
    }
    return sum;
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
    case Game_ScramblePath::Wide256: {
        const uint32_t sum = ScrambleWide256(buffer, start, end, passes, seeds);
        if (sumAfter != nullptr) *sumAfter = sum;
        return;
    }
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
