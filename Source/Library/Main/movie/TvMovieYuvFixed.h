// The 4:2:0 colour conversion's fixed-point BT.601 factors, shared by its
// scalar and SSE2 steps (TvMovieYuvFixed.cpp) and its AVX2 step
// (TvMovieYuvWide.cpp), which must all give the same pixels.
//
// The conversion works in 16-bit lanes with 6 fraction bits: each factor is
// a whole part times the value plus the high half of the value (shifted up
// 7) times the rest in 1/512 steps, so every product fits 16 bits and sums
// saturate where the colour clamps anyway.
//
// Two rows go together: a chroma pair's three colour terms (blue from U,
// green from U and V, red from V) are worked out once for the 2 x 2 block
// that shares it. Folding the rounding into the luma term and the two green
// products into one term gives the same bytes as adding each in turn: with
// luma in -1192..17804 and the green terms within +-9919, no sum but the
// last leaves 16 bits, and a last sum past 32767 clamps to 255 either way.
#pragma once
#include <cstdint>

namespace Tovix::MovieYuv {

constexpr int FIXED_FRACTION_BITS = 6;
constexpr int16_t FIXED_ROUNDING = 1 << (FIXED_FRACTION_BITS - 1);
constexpr int FIXED_HIGH_SHIFT = 7;
struct FIXED_FACTOR {
    int16_t whole, rest;  // whole + rest / 512, in 1/64 steps: the factor times 64
};
constexpr FIXED_FACTOR LUMA_FACTOR{64, 5374};  // 1.164
constexpr FIXED_FACTOR U_TO_BLUE{129, 78};     // 2.018
constexpr FIXED_FACTOR U_TO_GREEN{25, 12};     // 0.391 (subtracted)
constexpr FIXED_FACTOR V_TO_GREEN{52, 16};     // 0.813 (subtracted)
constexpr FIXED_FACTOR V_TO_RED{102, 74};      // 1.596
constexpr int16_t LUMA_OFFSET = 16, CHROMA_OFFSET = 128;

// The widest step the conversion takes: pixel pair by pixel pair, 16 pixels
// (SSE2) or 32 pixels (AVX2, chosen at run time by the processor's CPUID). Tests lower
// it to check that every level gives the same pixels.
enum : int { YUV_STEPS_PLAIN = 0, YUV_STEPS_SSE2 = 1, YUV_STEPS_AVX2 = 2 };
int StepLevelBest();
extern int StepLevelInUse;
// Sets the level in use (at most the best) and returns it.
int SetStepLevel(int level);

// Two picture rows sharing one chroma row: their luma bytes and XRGB
// output. A lone row names itself twice.
struct ROW_PAIR {
    const uint8_t* luma0;
    const uint8_t* luma1;
    uint8_t* out0;
    uint8_t* out1;
};

// Converts `width` pixels of both rows from luma column `firstX`; `chroma`
// is the interleaved U/V row they share.
void ConvertRowPair(const ROW_PAIR& rows, const uint8_t* chroma, int firstX, int width);

// 32 x 2 pixels a step from an even luma column (`rows` and `chroma` already
// at that column) into XRGB; returns how many leading pixels of `count` it
// wrote in each row (0 without AVX2).
int WidePairSteps(const ROW_PAIR& rows, const uint8_t* chroma, int count);

}  // namespace Tovix::MovieYuv
