// Base functions: memory blocks, wide integer arithmetic, maths wrappers and
// the sine table. Every library module uses these instead of the C runtime's.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Tovix {

// 128-bit unsigned value: four 32-bit words, least significant first.
struct UINT128 {
    uint32_t Word[4];
};

constexpr int SINE_TABLE_SIZE = 65536;
extern float SineTable[SINE_TABLE_SIZE];

void Base_MemCopy(void* destination, const void* source, size_t bytes);
void Base_MemMove(void* destination, const void* source, size_t bytes);
void Base_MemFill(void* destination, uint8_t value, size_t bytes);
void Base_FillInt32(void* destination, uint32_t value, size_t count);
// 0 when equal; at the first differing byte -1 when a's byte is the greater,
// 1 when it is the smaller (the opposite sign of memcmp; callers rely on it).
int Base_MemCompare(const void* a, const void* b, size_t bytes);

void Math_Mul128(uint64_t a, uint64_t b, UINT128* out);
// Quotient's low 64 bits; the divisor must not be 0.
void Math_Div128(const UINT128* dividend, uint64_t divisor, uint64_t* out);
// a x b / divisor through the 128-bit product: the quotient's low 64 bits.
uint64_t Math_MulDiv128(uint64_t a, uint64_t b, uint64_t divisor);
uint32_t Math_UMod64(const uint64_t* value, uint32_t divisor);

float Math_SqrtF(float x);
double Math_Sqrt(double x);
float Math_PowF(float base, float exponent);
float Math_ExpF(float x);
float Math_AcosF(float x);
double Math_Atan2(double y, double x);
double Math_Log10(double x);
void Math_SinCosF(float angle, float* sine, float* cosine);
void Math_SinCos(double angle, double* sine, double* cosine);

// Floating-point classes, as the C runtime reports them.
enum : int {
    FLOAT_CLASS_SIGNALING_NAN = 1,
    FLOAT_CLASS_QUIET_NAN = 2,
    FLOAT_CLASS_NEGATIVE_INFINITY = 4,
    FLOAT_CLASS_NEGATIVE_NORMAL = 8,
    FLOAT_CLASS_NEGATIVE_DENORMAL = 16,
    FLOAT_CLASS_NEGATIVE_ZERO = 32,
    FLOAT_CLASS_POSITIVE_ZERO = 64,
    FLOAT_CLASS_POSITIVE_DENORMAL = 128,
    FLOAT_CLASS_POSITIVE_NORMAL = 256,
    FLOAT_CLASS_POSITIVE_INFINITY = 512,
};
int Math_FloatClass(double x);

int64_t Math_DoubleToInt64(double x);
// Toward zero; values beyond the int32 range and NaN give INT32_MIN.
int32_t Math_DoubleToIntTrunc(double x);
void Math_DoubleVec4ToInt(const double in[4], int out[4]);
void Math_FloatVec4ToInt(const float in[4], int out[4]);

int Base_Initialize();

}  // namespace Tovix
