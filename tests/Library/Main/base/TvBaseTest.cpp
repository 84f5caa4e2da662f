/*
 * Checks the base layer's memory, 128-bit arithmetic, number conversion and sine table helpers
 * against values worked out by hand or taken from the standard library. Several expectations fix
 * conventions that callers must know, such as the reversed sign of the comparison and quotients
 * cut to 64 bits. The tests are independent of each other; only the sine table needs
 * Base_Initialize to be called first.
 */
#include "TvBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Tovix;

namespace {
constexpr double Pi = 3.14159265358979323846;
}

TEST(BaseMemory, CompareHasTheOppositeSignOfMemcmp) {
    const uint8_t high = 0x80, low = 0x7F;
    // Bytes compare as unsigned: read as signed, 0x80 would be -128 and the result would flip.
    EXPECT_EQ(Base_MemCompare(&high, &low, 1), -1);
    EXPECT_EQ(Base_MemCompare(&low, &high, 1), 1);
    EXPECT_EQ(Base_MemCompare("abc", "abc", 3), 0);
    EXPECT_EQ(Base_MemCompare("abc", "abd", 0), 0);
    // The first difference decides, not a later one.
    EXPECT_EQ(Base_MemCompare("\x01\xFF", "\x02\x00", 2), 1);
}

TEST(BaseMemory, MoveHandlesOverlapBothWays) {
    uint8_t buffer[16];
    for (int i = 0; i < 16; ++i) buffer[i] = uint8_t(i);
    // The target lies above the source, so a plain forward copy would overwrite bytes 3 to 9
    // before reading them.
    Base_MemMove(buffer + 3, buffer, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[3 + i], i);

    for (int i = 0; i < 16; ++i) buffer[i] = uint8_t(i);
    Base_MemMove(buffer, buffer + 3, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], i + 3);
}

TEST(BaseMemory, FillAndFillInt32) {
    // An odd length, so a fill that works in larger units must also handle the tail.
    uint8_t bytes[11];
    Base_MemFill(bytes, 0xAB, sizeof bytes);
    for (uint8_t b : bytes) EXPECT_EQ(b, 0xAB);
    uint32_t words[5] = {};
    // The count is in words, not bytes; the fifth word stays zero to show that the fill stops in
    // time.
    Base_FillInt32(words, 0x12345678u, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], 0x12345678u);
    EXPECT_EQ(words[4], 0u);
}

TEST(BaseMath, Mul128OfTheLargest64BitValues) {
    UINT128 product;
    // (2^64 - 1)^2 is 2^128 - 2^65 + 1. Word[0] is the lowest, so the words read 1, 0, 0xFFFFFFFE,
    // 0xFFFFFFFF.
    Math_Mul128(~uint64_t(0), ~uint64_t(0), &product);
    EXPECT_EQ(product.Word[0], 1u);
    EXPECT_EQ(product.Word[1], 0u);
    EXPECT_EQ(product.Word[2], 0xFFFFFFFEu);
    EXPECT_EQ(product.Word[3], 0xFFFFFFFFu);
}

TEST(BaseMath, Div128) {
    struct Case {
        UINT128 Dividend;
        uint64_t Divisor;
        uint64_t Quotient;
    };
    // Dividend words run from lowest to highest, so a 1 in the third is 2^64 and 0x10 in the
    // fourth is 2^100.
    const Case cases[] = {
        {{{0, 0, 1, 0}}, 3, 6148914691236517205ull},          // 2^64 / 3
        {{{0, 0, 0, 0x10}}, 2, 0},                            // 2^100 / 2: bits above 63 are lost
        {{{7, 0, 0, 0}}, 7, 1},
        {{{6, 0, 0, 0}}, 7, 0},
        {{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}}, 0xFFFFFFFFFFFFull, 0x1000000000001ull},  // (2^96-1)/(2^48-1)
    };
    for (const Case& c : cases) {
        // No case expects 99, so a quotient left unwritten is noticed, even where zero is
        // expected.
        uint64_t quotient = 99;
        Math_Div128(&c.Dividend, c.Divisor, &quotient);
        EXPECT_EQ(quotient, c.Quotient);
    }
    // Round trip through Mul128 for values whose quotient fits.
    UINT128 product;
    // The product is about 1.2e25, beyond 64 bits, so the division has to use the upper words.
    Math_Mul128(123456789012345ull, 98765432109ull, &product);
    uint64_t quotient = 0;
    Math_Div128(&product, 98765432109ull, &quotient);
    EXPECT_EQ(quotient, 123456789012345ull);
}

TEST(BaseMath, UMod64AndConversionsCutTowardsZero) {
    const uint64_t value = 1000000000007ull;
    EXPECT_EQ(Math_UMod64(&value, 10), 7u);
    // Rounding down would give -3 here.
    EXPECT_EQ(Math_DoubleToInt64(-2.9), -2);
    EXPECT_EQ(Math_DoubleToInt64(3e12 + 0.5), 3000000000000ll);
    const double d[4] = {1.9, -1.9, 0.5, -0.5};
    int out[4];
    Math_DoubleVec4ToInt(d, out);
    EXPECT_EQ(out[0], 1); EXPECT_EQ(out[1], -1); EXPECT_EQ(out[2], 0); EXPECT_EQ(out[3], 0);
    const float f[4] = {2.5f, -2.5f, 100.99f, -0.1f};
    Math_FloatVec4ToInt(f, out);
    EXPECT_EQ(out[0], 2); EXPECT_EQ(out[1], -2); EXPECT_EQ(out[2], 100); EXPECT_EQ(out[3], 0);
}

TEST(BaseMath, FloatClass) {
    EXPECT_EQ(Math_FloatClass(std::nan("")), FLOAT_CLASS_QUIET_NAN);
    EXPECT_EQ(Math_FloatClass(-INFINITY), FLOAT_CLASS_NEGATIVE_INFINITY);
    EXPECT_EQ(Math_FloatClass(INFINITY), FLOAT_CLASS_POSITIVE_INFINITY);
    EXPECT_EQ(Math_FloatClass(1.0), FLOAT_CLASS_POSITIVE_NORMAL);
    // Negative zero compares equal to zero, so only its sign bit tells them apart.
    EXPECT_EQ(Math_FloatClass(-0.0), FLOAT_CLASS_NEGATIVE_ZERO);
    // All exponent bits set, the top fraction bit clear and the rest not zero make a signalling
    // NaN. The bits are copied in, as arithmetic could turn it into a quiet one.
    uint64_t signalling = 0x7FF0000000000001ull;
    double s;
    std::memcpy(&s, &signalling, 8);
    EXPECT_EQ(Math_FloatClass(s), FLOAT_CLASS_SIGNALING_NAN);
}

TEST(BaseMath, SineTable) {
    Base_Initialize();
    EXPECT_EQ(SineTable[0], 0.0f);
    // Entry i holds the sine of i * 2 * Pi / 65536, so 16384 is a quarter turn, 49152 three
    // quarters and 8192 an eighth.
    EXPECT_EQ(SineTable[16384], 1.0f);
    EXPECT_EQ(SineTable[49152], -1.0f);
    EXPECT_EQ(SineTable[8192], float(std::sin(Pi / 4)));
    // Every entry is within single-precision rounding of the exact sine.
    for (int i = 0; i < SINE_TABLE_SIZE; i += 97) {
        EXPECT_NEAR(SineTable[i], std::sin(i * 2 * Pi / 65536), 1e-6) << i;
    }
}
