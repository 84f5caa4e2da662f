/*
 * Wraps the C runtime's memory and maths calls, builds 128-bit products and quotients from 64-bit
 * pieces, and keeps a table of sines for one full turn. Math_MulDiv128 chains the multiplication
 * and the division, so a product may outgrow 64 bits before the divisor brings it back down. The
 * only shared state is SineTable, which holds zeros until Base_Initialize has filled it; the other
 * functions need no set-up.
 */
#include "TvBase.h"

#include <cmath>
#include <cstring>

namespace Tovix {

float SineTable[SINE_TABLE_SIZE];

void Base_MemCopy(void* destination, const void* source, size_t bytes) {
    // The test for 0 keeps memcpy from being called with a null pointer, which the C standard
    // forbids even for an empty block.
    if (bytes != 0) std::memcpy(destination, source, bytes);
}

void Base_MemMove(void* destination, const void* source, size_t bytes) {
    if (bytes != 0) std::memmove(destination, source, bytes);
}

void Base_MemFill(void* destination, uint8_t value, size_t bytes) {
    if (bytes != 0) std::memset(destination, value, bytes);
}

void Base_FillInt32(void* destination, uint32_t value, size_t count) {
    auto* bytes = static_cast<uint8_t*>(destination);
    // Copying each value as four bytes means the destination need not be aligned to 4.
    for (size_t i = 0; i < count; ++i) std::memcpy(bytes + i * 4, &value, 4);
}

int Base_MemCompare(const void* a, const void* b, size_t bytes) {
    const auto* pa = static_cast<const uint8_t*>(a);
    const auto* pb = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < bytes; ++i) {
        if (pa[i] != pb[i]) return pa[i] > pb[i] ? -1 : 1;
    }
    return 0;
}

namespace {

struct U128 {
    uint64_t Low, High;
};

U128 ToU128(const UINT128* v) {
    return {uint64_t(v->Word[0]) | uint64_t(v->Word[1]) << 32,
            uint64_t(v->Word[2]) | uint64_t(v->Word[3]) << 32};
}

bool LessOrEqual(U128 a, U128 b) {
    return a.High != b.High ? a.High < b.High : a.Low <= b.Low;
}

// Widens v to 128 bits while shifting; s must lie in 0 to 127. Zero is handled apart because v >>
// (64 - s) would then shift by 64, which C++ leaves undefined.
U128 ShiftLeft(uint64_t v, int s) {
    if (s == 0) return {v, 0};
    if (s >= 64) return {0, v << (s - 64)};
    return {v << s, v >> (64 - s)};
}

U128 Subtract(U128 a, U128 b) {
    // When a.Low is below b.Low the low half wraps, and the borrow is taken from the high half.
    return {a.Low - b.Low, a.High - b.High - (a.Low < b.Low ? 1 : 0)};
}

int BitLength(U128 v) {
    int n = 0;
    if (v.High != 0) {
        n = 64;
        for (uint64_t h = v.High; h != 0; h >>= 1) ++n;
        return n;
    }
    for (uint64_t l = v.Low; l != 0; l >>= 1) ++n;
    return n;
}

}  // namespace

// Schoolbook multiplication on 32-bit halves. middle adds three values below 2^32, so it cannot
// overflow, and its upper part is the carry into the high word. With a = b = 2^32 only hh is
// non-zero (1), which gives Word[2] = 1.
void Math_Mul128(uint64_t a, uint64_t b, UINT128* out) {
    const uint64_t aLow = uint32_t(a), aHigh = a >> 32;
    const uint64_t bLow = uint32_t(b), bHigh = b >> 32;
    const uint64_t ll = aLow * bLow, lh = aLow * bHigh;
    const uint64_t hl = aHigh * bLow, hh = aHigh * bHigh;
    const uint64_t middle = (ll >> 32) + uint32_t(lh) + uint32_t(hl);
    const uint64_t low = (middle << 32) | uint32_t(ll);
    const uint64_t high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
    out->Word[0] = uint32_t(low);
    out->Word[1] = uint32_t(low >> 32);
    out->Word[2] = uint32_t(high);
    out->Word[3] = uint32_t(high >> 32);
}

void Math_Div128(const UINT128* dividend, uint64_t divisor, uint64_t* out) {
    // Shift-and-subtract: quotient bits at 64 and above do not fit and are lost.
    U128 remainder = ToU128(dividend);
    uint64_t quotient = 0;
    int divisorBits = 0;
    for (uint64_t d = divisor; d != 0; d >>= 1) ++divisorBits;
    // A divisor of 0 must not enter the loop: subtracting 0 would never bring the remainder down.
    while (divisor != 0 && LessOrEqual({divisor, 0}, remainder)) {
        // Line up the top bits, then step back one place if the shifted divisor is too large. For
        // 100 / 7 the lengths 7 and 3 give shift 4, but 112 exceeds 100, so shift 3 takes off 56
        // and sets bit 8. The remainder 44 then loses 28 and 14, adding 4 and 2: quotient 14.
        int shift = BitLength(remainder) - divisorBits;
        if (!LessOrEqual(ShiftLeft(divisor, shift), remainder)) --shift;
        if (shift < 64) quotient |= uint64_t(1) << shift;
        remainder = Subtract(remainder, ShiftLeft(divisor, shift));
    }
    *out = quotient;
}

uint64_t Math_MulDiv128(uint64_t a, uint64_t b, uint64_t divisor) {
    UINT128 product;
    Math_Mul128(a, b, &product);
    uint64_t quotient = 0;
    Math_Div128(&product, divisor, &quotient);
    return quotient;
}

uint32_t Math_UMod64(const uint64_t* value, uint32_t divisor) {
    return uint32_t(*value % divisor);
}

float Math_SqrtF(float x) { return float(std::sqrt(double(x))); }
double Math_Sqrt(double x) { return std::sqrt(x); }
float Math_PowF(float base, float exponent) { return float(std::pow(double(base), double(exponent))); }
float Math_ExpF(float x) { return float(std::exp(double(x))); }
float Math_AcosF(float x) { return float(std::acos(double(x))); }
double Math_Atan2(double y, double x) { return std::atan2(y, x); }
double Math_Log10(double x) { return std::log10(x); }

void Math_SinCosF(float angle, float* sine, float* cosine) {
    *sine = float(std::sin(double(angle)));
    *cosine = float(std::cos(double(angle)));
}

void Math_SinCos(double angle, double* sine, double* cosine) {
    *sine = std::sin(angle);
    *cosine = std::cos(angle);
}

int Math_FloatClass(double x) {
    const bool negative = std::signbit(x);
    switch (std::fpclassify(x)) {
    case FP_NAN: {
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        // Bit 51 is the top bit of the fraction; it is set in a quiet NaN.
        const bool quiet = (bits >> 51) & 1;
        return quiet ? FLOAT_CLASS_QUIET_NAN : FLOAT_CLASS_SIGNALING_NAN;
    }
    case FP_INFINITE:
        return negative ? FLOAT_CLASS_NEGATIVE_INFINITY : FLOAT_CLASS_POSITIVE_INFINITY;
    case FP_ZERO:
        return negative ? FLOAT_CLASS_NEGATIVE_ZERO : FLOAT_CLASS_POSITIVE_ZERO;
    case FP_SUBNORMAL:
        return negative ? FLOAT_CLASS_NEGATIVE_DENORMAL : FLOAT_CLASS_POSITIVE_DENORMAL;
    default:
        return negative ? FLOAT_CLASS_NEGATIVE_NORMAL : FLOAT_CLASS_POSITIVE_NORMAL;
    }
}

int64_t Math_DoubleToInt64(double x) { return int64_t(x); }

int32_t Math_DoubleToIntTrunc(double x) {
    // Written as a negation so that NaN, which fails both comparisons, is caught too. The lower
    // bound lies one below INT32_MIN because -2147483648.5 still truncates into range.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return int32_t(x);
}

void Math_DoubleVec4ToInt(const double in[4], int out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = int(in[i]);
}

void Math_FloatVec4ToInt(const float in[4], int out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = int(in[i]);
}

int Base_Initialize() {
    // The angle is formed in single precision, step by step, as the drawing
    // code that indexes the table expects; the sine itself in double.
    const float step = 3.14159265358979323846f * 2.0f;
    const float scale = 1.0f / 65536.0f;
    for (int i = 0; i < SINE_TABLE_SIZE; ++i) {
        // volatile makes the compiler store each intermediate result as a float, so it cannot
        // merge the two multiplications or keep extra precision.
        volatile float angle = float(i) * step;
        angle = angle * scale;
        SineTable[i] = float(std::sin(double(angle)));
    }
    // Entry i stands for i / 65536 of a turn, so these are 90 and 270 degrees, pinned to exact
    // values.
    SineTable[16384] = 1.0f;
    SineTable[49152] = -1.0f;
    return 0;
}

}  // namespace Tovix
