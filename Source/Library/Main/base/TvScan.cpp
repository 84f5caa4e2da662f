// The library's formatted scan, in any character code format: the input and
// the format string are unpacked to codes and walked side by side.
#include <cmath>

#include "TvChar.h"
#include "TvCharUnit.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// Limits the digits taken for each part of a number. ComposeDecimal's buffer is twice this long
// because it joins integer and fraction digits.
constexpr int MAX_DIGITS = 255;

// An unsigned big integer in 32-bit limbs, least significant first, large
// enough for 510 decimal digits times the powers of ten a double can need.
class BigInteger {
public:
    // 160 limbs are 5120 bits. The largest need is a denominator near 10^840 (510 digits at
    // magnitude -330), about 2791 bits, plus the 66-bit shift in DecimalToDouble.
    static constexpr int LIMBS = 160;

    // Zero is held as no limbs at all, the form that Compare, BitLength and IsZero rely on.
    explicit BigInteger(uint32_t value = 0) {
        limbs_[0] = value;
        count_ = value != 0 ? 1 : 0;
    }

    // Works in place, carrying from limb to limb; a 32-bit product plus a 32-bit carry still fits
    // 64 bits. On a zero value the loop does not run and a non-zero addend becomes the first limb.
    // The factor must not be 0, since nothing is trimmed here.
    void MultiplyAdd(uint32_t factor, uint32_t addend) {
        uint64_t carry = addend;
        for (int i = 0; i < count_; ++i) {
            const uint64_t v = uint64_t(limbs_[i]) * factor + carry;
            limbs_[i] = uint32_t(v);
            carry = v >> 32;
        }
        if (carry != 0 && count_ < LIMBS) limbs_[count_++] = uint32_t(carry);
    }

    // 10^9 is the largest power of ten that fits a 32-bit factor, so a power of 20 takes two
    // rounds of 10^9 and a last factor of 100.
    void MultiplyByPowerOfTen(long long power) {
        for (; power >= 9; power -= 9) MultiplyAdd(1000000000u, 0);
        uint32_t factor = 1;
        while (power-- > 0) factor *= 10;
        MultiplyAdd(factor, 0);
    }

    // Adds the used bits of the top limb to the full limbs below it: limbs {0, 5} give 32 + 3 =
    // 35.
    int BitLength() const {
        if (count_ == 0) return 0;
        int bits = 32 * (count_ - 1);
        for (uint32_t top = limbs_[count_ - 1]; top != 0; top >>= 1) ++bits;
        return bits;
    }

    // Runs from the top limb down, because each new limb is built from limbs at the same or a
    // lower index, which must still hold their old values. A shift by 66 moves two limbs and two
    // bits.
    void ShiftLeft(int bits) {
        if (count_ == 0 || bits <= 0) return;
        const int limbShift = bits / 32, bitShift = bits % 32;
        int newCount = count_ + limbShift + 1;
        if (newCount > LIMBS) newCount = LIMBS;
        for (int i = newCount - 1; i >= 0; --i) {
            const int source = i - limbShift;
            uint64_t v = source >= 0 && source < count_ ? uint64_t(limbs_[source]) << bitShift : 0;
            // With a bitShift of 0 there is nothing to bring over from the limb below, and
            // shifting a 32-bit value by 32 would be undefined.
            if (bitShift != 0 && source - 1 >= 0 && source - 1 < count_) v |= limbs_[source - 1] >> (32 - bitShift);
            limbs_[i] = uint32_t(v);
        }
        count_ = newCount;
        Trim();
    }

    // Runs upwards, so limb i + 1 still has its old value when its lowest bit moves into limb i.
    // The lowest bit of the whole number is lost.
    void ShiftRightOne() {
        for (int i = 0; i < count_; ++i) limbs_[i] = limbs_[i] >> 1 | (i + 1 < count_ ? limbs_[i + 1] << 31 : 0);
        Trim();
    }

    // More limbs mean a larger number only because the top limb is never 0; equal counts are
    // decided by the highest limb that differs.
    int Compare(const BigInteger& other) const {
        if (count_ != other.count_) return count_ < other.count_ ? -1 : 1;
        for (int i = count_ - 1; i >= 0; --i)
            if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
        return 0;
    }

    // Subtracts a value that is not larger.
    void Subtract(const BigInteger& other) {
        int64_t borrow = 0;
        for (int i = 0; i < count_; ++i) {
            int64_t v = int64_t(limbs_[i]) - borrow - (i < other.count_ ? int64_t(other.limbs_[i]) : 0);
            // A negative difference borrows 2^32 from the next limb: 0 - 1 stores 0xFFFFFFFF and
            // passes on a borrow of 1.
            borrow = v < 0;
            limbs_[i] = uint32_t(v + (borrow << 32));
        }
        Trim();
    }

    bool IsZero() const { return count_ == 0; }

private:
    // Keeps the rule that the top limb is not 0; every operation that can shrink the value has to
    // end with this.
    void Trim() {
        while (count_ > 0 && limbs_[count_ - 1] == 0) --count_;
    }
    uint32_t limbs_[LIMBS] = {};
    int count_ = 0;
};

// The digits (no leading zero, at most 510) times 10^scale as the nearest
// double, ties to even.
double DecimalToDouble(const char* digits, int count, long long scale) {
    // 125 with scale -2 has magnitude 1, as 1.25 lies in [1, 10). This holds only because the
    // first digit is not 0.
    const long long magnitude = count + scale;  // the value lies in [10^(magnitude-1), 10^magnitude)
    // The largest double is about 1.8 x 10^308. Magnitudes 309 and 310 go through the full
    // calculation, and ldexp gives HUGE_VAL if they overflow.
    if (magnitude > 310) return HUGE_VAL;
    // Such a value is below half the smallest subnormal, about 2.5 x 10^-324, so it rounds to 0.
    if (magnitude < -330) return 0.0;
    BigInteger numerator, denominator(1);
    // The value is held as an exact fraction of two integers, so that rounding happens once, at
    // the end.
    for (int i = 0; i < count; ++i) numerator.MultiplyAdd(10, uint32_t(digits[i]));
    if (scale >= 0) numerator.MultiplyByPowerOfTen(scale);
    else denominator.MultiplyByPowerOfTen(-scale);
    // Scale so that the quotient has 65 or 66 bits.
    const int shift = denominator.BitLength() - numerator.BitLength() + 65;
    // Either side is only ever multiplied, so the scaling loses no bits.
    if (shift >= 0) numerator.ShiftLeft(shift);
    else denominator.ShiftLeft(-shift);
    // Binary long division for the quotient's bits.
    BigInteger divisor = denominator;
    // The divisor starts at denominator x 2^66 and is halved after each step. The first 66
    // halvings only take back the zero bits added here, so each comparison is exact.
    divisor.ShiftLeft(66);
    uint64_t quotientHigh = 0, quotient = 0;  // up to 67 bits
    for (int bit = 66; bit >= 0; --bit) {
        quotientHigh = quotientHigh << 1 | quotient >> 63;
        quotient <<= 1;
        if (numerator.Compare(divisor) >= 0) {
            numerator.Subtract(divisor);
            quotient |= 1;
        }
        divisor.ShiftRightOne();
    }
    // A remainder means that the true value lies slightly above the quotient's bits, which tells a
    // real tie from a value just over one.
    const bool sticky = !numerator.IsZero();
    // value = quotient x 2^-shift; keep 53 bits, fewer for a subnormal result.
    int length = 64;
    for (uint64_t h = quotientHigh; h != 0; h >>= 1) ++length;
    // This is the weight of the quotient's top bit. For the value 1, shift is 65, the quotient is
    // 2^65, length is 66 and the exponent is 0.
    const long long binaryExponent = (long long)length - 1 - shift;
    int kept = 53;
    // Below 2^-1022 a double loses one mantissa bit for each power of two. Exponent -1074 keeps
    // one bit; -1075 keeps none but can still round up to the smallest subnormal; anything lower
    // becomes 0.
    if (binaryExponent < -1022) kept = int(53 - (-1022 - binaryExponent));
    if (kept < 0) return 0.0;
    const int dropped = length - kept;  // at least 11
    auto bitAt = [&](int i) -> uint64_t { return i >= 64 ? (quotientHigh >> (i - 64)) & 1 : (quotient >> i) & 1; };
    uint64_t mantissa = 0;
    for (int i = length - 1; i >= dropped; --i) mantissa = mantissa << 1 | bitAt(i);
    const bool half = bitAt(dropped - 1) != 0;
    bool rest = sticky;
    for (int i = dropped - 2; i >= 0 && !rest; --i) rest = bitAt(i) != 0;
    // 9007199254740993 is 2^53 + 1, an exact tie with even kept bits, so it goes down to
    // 9007199254740992. 9007199254740995 has odd kept bits and goes up to 9007199254740996.
    if (half && (rest || (mantissa & 1) != 0)) ++mantissa;
    // The mantissa is already cut to what the result can hold, so ldexp does not round a second
    // time. A round-up to 2^53 is still exact as a double.
    return std::ldexp(double(mantissa), int(dropped - shift));
}

// A code array on the stack for short texts, from the library heap for long
// ones.
class CodeArray {
public:
    CodeArray(const void* text, int format) {
        // The call without a destination yields the size in bytes, compared below with the 4096
        // bytes of stack_; the second call fills the array.
        const int needed = CharCode_ToCodeArray(text, format, nullptr);
        codes_ = stack_;
        if (needed > int(sizeof stack_)) {
            heap_ = static_cast<uint32_t*>(Memory_Alloc(size_t(needed), CharSourcePath, __LINE__));
            codes_ = heap_;
        }
        // A failed allocation leaves codes_ null, which String_ScanV has to test before scanning.
        if (codes_ != nullptr) CharCode_ToCodeArray(text, format, codes_);
    }
    ~CodeArray() { Memory_Free(heap_); }
    // codes_ may point into the object's own stack_ and the destructor frees heap_, so a copy
    // would refer to another object's array or free the block twice.
    CodeArray(const CodeArray&) = delete;
    CodeArray& operator=(const CodeArray&) = delete;
    const uint32_t* Codes() const { return codes_; }

private:
    uint32_t stack_[1024];
    uint32_t* heap_ = nullptr;
    uint32_t* codes_ = nullptr;
};

// One parsed field of the format. Length 'l' selects double instead of float, but for integers it
// stores 32 bits just as no length does.
struct ScanSpec {
    bool Suppress = false;
    long long Width = -1;  // -1: none
    char Length = 0;       // 'h', 'l' or '6' (64-bit)
    uint32_t Conversion = 0;
};

// Walks the format once, with the input position, the argument list and the field count as shared
// state. Run finds each item, ReadSpec parses a field, and Convert passes it to a Scan method,
// which moves pos_, fetches its destination through Target and reports through Counted. A false
// result ends the walk; values stored before it remain.
class Scanner {
public:
    Scanner(const uint32_t* input, int format, int ownFormat, int otherFormat, va_list& args)
        : in_(input), format_(format), ownFormat_(ownFormat), otherFormat_(otherFormat), args_(args) {}

    // Returns the fields counted so far, with no special value for exhausted input. A text
    // mismatch does not end the walk: with "ab%d" on "x5", 'x' is used up, 'b' is passed over and
    // 5 is still stored.
    int Run(const uint32_t* f) {
        size_t i = 0;
        while (f[i] != 0) {
            if (CharCode_IsWhitespace(f[i])) {
                while (CharCode_IsWhitespace(f[i])) ++i;
                SkipWhitespace();
                if (AtEnd()) break;
            } else if (f[i] != '%') {
                i = MatchText(f, i);
            } else if (f[i + 1] == '%') {
                // "%%" is ordinary text of one '%': compared, and consumed
                // whether it matches or not.
                if (!AtEnd()) ++pos_;
                i += 2;
            } else {
                ScanSpec field;
                // i comes back on the conversion letter, so f + i points at the '[' of a set.
                i = ReadSpec(f, i + 1, field);
                if (field.Conversion == 0 || !Convert(field, f + i)) break;
                // An unknown letter is not stepped over, which is how the next round comes to
                // match it as text.
                if (IsKnownConversion(field.Conversion)) ++i;
                // Without this the set's members would be walked as ordinary text.
                if (field.Conversion == '[') i = SkipSet(f, i);
            }
        }
        return count_;
    }

private:
    bool AtEnd() const { return in_[pos_] == 0; }
    void SkipWhitespace() { pos_ += size_t(String_SkipWhitespace(in_ + pos_)); }

    // Compares a run of ordinary format text; a mismatch consumes the input
    // code and abandons the rest of the run.
    size_t MatchText(const uint32_t* f, size_t i) {
        bool matching = true;
        for (; f[i] != 0 && f[i] != '%' && !CharCode_IsWhitespace(f[i]); ++i) {
            if (!matching || AtEnd()) {
                matching = false;
                continue;
            }
            matching = in_[pos_++] == f[i];
        }
        return i;
    }

    // Has to name the same letters as the cases in Convert; one missing here would be converted
    // and then matched again as text.
    static bool IsKnownConversion(uint32_t c) {
        switch (c) {
        case 'd': case 'D': case 'u': case 'U': case 'x': case 'X': case 'o': case 'O': case 'i': case 'I':
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'c': case 'C': case 's': case 'S': case '[':
            return true;
        default:
            return false;
        }
    }

    // Accepts '*', width and length in that order only, and returns the index of the conversion
    // letter. Conversion is 0 when the format ends first.
    static size_t ReadSpec(const uint32_t* f, size_t i, ScanSpec& field) {
        if (f[i] == '*') {
            field.Suppress = true;
            ++i;
        }
        if (f[i] >= '0' && f[i] <= '9') {
            field.Width = 0;
            // The width stops growing once it passes 0x7FFFFFFF, so a long run of digits cannot
            // overflow it.
            for (; f[i] >= '0' && f[i] <= '9'; ++i) field.Width = field.Width > 0x7FFFFFFF ? field.Width : field.Width * 10 + (f[i] - '0');
        }
        if (f[i] == 'h' || f[i] == 'H') {
            field.Length = 'h';
            ++i;
        } else if (f[i] == 'l' || f[i] == 'L') {
            field.Length = 'l';
            ++i;
        } else if (f[i] == 'I' && f[i + 1] == '6' && f[i + 2] == '4') {
            // A lone 'I' is a conversion of its own, so it is a length only when "64" follows.
            field.Length = '6';
            i += 3;
        }
        field.Conversion = f[i];
        return i;
    }

    template <typename T>
    T* Target(const ScanSpec& field) {
        // A suppressed field takes no argument, which keeps later fields matched to their
        // pointers. Each other call moves the list on, so call this once per field.
        return field.Suppress ? nullptr : va_arg(args_, T*);
    }

    void Counted(const ScanSpec& field) {
        if (!field.Suppress) ++count_;
    }

    // Runs one conversion; false ends the scan.
    bool Convert(const ScanSpec& field, const uint32_t* set) {
        // Only a written width of 0 gets here as 0; a field without one has -1.
        if (field.Width == 0) return false;
        switch (field.Conversion) {
        case 'd': case 'D': case 'u': case 'U': return ScanInteger(field, 10);
        case 'x': case 'X': return ScanInteger(field, 16);
        case 'o': case 'O': return ScanInteger(field, 8);
        case 'i': case 'I': return ScanInteger(field, 0);
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': return ScanFloat(field);
        // The small letter writes in the caller's own character format, the capital in the other
        // one.
        case 'c': case 'C': return ScanChars(field, field.Conversion == 'c' ? ownFormat_ : otherFormat_);
        case 's': case 'S': return ScanString(field, field.Conversion == 's' ? ownFormat_ : otherFormat_);
        case '[': return ScanSet(field, set + 1);
        default:
            // Counted, then matched as ordinary text by the walk.
            Counted(field);
            return true;
        }
    }

    static int DigitValue(uint32_t c, int base) {
        // 99 is above every base used, so non-digits fail the same test as digits that are too
        // large, such as '8' in base 8.
        int d = 99;
        if (c >= '0' && c <= '9') d = int(c - '0');
        else if (c >= 'a' && c <= 'f') d = int(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = int(c - 'A' + 10);
        return d < base ? d : -1;
    }

    // Skips whitespace and reads a '-', which uses one unit of the width;
    // false when the number cannot start.
    bool StartNumber(long long& width, bool& negative) {
        SkipWhitespace();
        if (AtEnd()) return false;
        negative = in_[pos_] == '-';
        if (negative) {
            ++pos_;
            if (width > 0) --width;
            // "%1d" on "-5" fails here: the '-' used the only unit. A width of -1 is never reduced
            // and so stays unlimited.
            if (width == 0 || AtEnd()) return false;
        }
        return true;
    }

    // Base 0 takes the base from the prefix. "%4i" on "0x1F" spends two units on "0x" and two on
    // the digits, giving 31.
    bool ScanInteger(const ScanSpec& field, int base) {
        long long width = field.Width;
        bool negative = false;
        if (!StartNumber(width, negative)) return false;
        auto take = [&]() { if (width > 0) --width; };
        if (base == 0) {
            if (in_[pos_] == '0') {
                ++pos_;
                take();
                base = 8;
                if (width != 0 && (in_[pos_] == 'x' || in_[pos_] == 'X')) {
                    ++pos_;
                    take();
                    base = 16;
                }
            } else {
                base = 10;
            }
        }
        uint64_t value = 0;
        int digits = 0;
        while (width != 0 && digits < MAX_DIGITS) {
            const int d = DigitValue(in_[pos_], base);
            if (d < 0) break;
            // Unsigned arithmetic wraps modulo 2^64 when the digits exceed 64 bits.
            value = value * uint64_t(base) + uint64_t(d);
            ++pos_;
            ++digits;
            take();
        }
        if (digits == 0) return false;
        // Negating modulo 2^64 leaves the right low bits for every target size: "-5" ends in
        // 0xFFFB, which is -5 in 16 bits.
        if (negative) value = uint64_t(0) - value;
        if (field.Length == '6') {
            if (auto* p = Target<int64_t>(field)) *p = int64_t(value);
        } else if (field.Length == 'h') {
            // Only the low 16 bits are kept, so "70000" stores 4464.
            if (auto* p = Target<int16_t>(field)) *p = int16_t(value);
        } else {
            if (auto* p = Target<int32_t>(field)) *p = int32_t(uint32_t(value));
        }
        Counted(field);
        return true;
    }

    // Collects integer, fraction and exponent digits in one pass, as values 0 to 9 rather than
    // characters, and leaves all rounding to ComposeDecimal.
    bool ScanFloat(const ScanSpec& field) {
        long long width = field.Width;
        bool negative = false;
        if (!StartNumber(width, negative)) return false;
        auto take = [&]() { if (width > 0) --width; };
        char integer[MAX_DIGITS], fraction[MAX_DIGITS];
        int integerCount = 0, fractionCount = 0, exponentCount = 0;
        long long exponent = 0;
        bool dot = false, hasExponent = false, exponentNegative = false;
        while (width != 0) {
            const uint32_t c = in_[pos_];
            if (c >= '0' && c <= '9') {
                if (hasExponent) {
                    if (exponentCount == MAX_DIGITS) break;
                    // The exponent stops growing above 100000. With at most 255 digits on each
                    // side of the dot, the result is then already out of a double's range, or
                    // zero.
                    exponent = exponent > 100000 ? exponent : exponent * 10 + (c - '0');
                    ++exponentCount;
                } else if (dot) {
                    if (fractionCount == MAX_DIGITS) break;
                    fraction[fractionCount++] = char(c - '0');
                } else {
                    if (integerCount == MAX_DIGITS) break;
                    integer[integerCount++] = char(c - '0');
                }
            } else if (c == '.' && !dot && !hasExponent) {
                dot = true;
            } else if ((c == 'e' || c == 'E') && !hasExponent) {
                hasExponent = true;
            } else if ((c == '+' || c == '-') && hasExponent && exponentCount == 0 && (in_[pos_ - 1] == 'e' || in_[pos_ - 1] == 'E')) {
                // A sign counts only directly after the 'e'; in "1e+-5" the '-' ends the number.
                exponentNegative = c == '-';
            } else {
                break;
            }
            ++pos_;
            take();
        }
        // "5." and ".5" are numbers, but "." and "e5" have no digit outside the exponent and fail.
        if (integerCount == 0 && fractionCount == 0) return false;
        double value = ComposeDecimal(integer, integerCount, fraction, fractionCount, exponentNegative ? -exponent : exponent);
        if (negative) value = -value;
        if (field.Length == 'l') {
            if (auto* p = Target<double>(field)) *p = value;
        } else {
            if (auto* p = Target<float>(field)) *p = float(value);
        }
        Counted(field);
        return true;
    }

    // (integer part + fraction) x 10^exponent, correctly rounded.
    static double ComposeDecimal(const char* integer, int integerCount, const char* fraction, int fractionCount, long long exponent) {
        char digits[2 * MAX_DIGITS];
        int count = 0;
        for (int i = 0; i < integerCount; ++i)
            if (count > 0 || integer[i] != 0) digits[count++] = integer[i];
        const int wholeDigits = count;
        for (int i = 0; i < fractionCount; ++i) digits[count++] = fraction[i];
        // "12.50e3" gives digits 1250 and scale 3 - 2 = 1; dropping the trailing zero below makes
        // that 125 and scale 2, which is 12500.
        long long scale = exponent - (count - wholeDigits);
        // Leading zeros of a pure fraction only shift the scale.
        int first = 0;
        while (first < count && digits[first] == 0) ++first;
        while (count > first && digits[count - 1] == 0) {
            --count;
            ++scale;
        }
        // DecimalToDouble needs a non-zero first digit. Leaving here also makes "0e999" 0 instead
        // of HUGE_VAL.
        if (first == count) return 0.0;
        return DecimalToDouble(digits + first, count - first, scale);
    }
    // Unlike ScanString, this neither skips whitespace nor writes a terminator. The width counts
    // units of the target format and is 1 when absent.
    bool ScanChars(const ScanSpec& field, int toFormat) {
        const long long width = field.Width < 0 ? 1 : field.Width;
        auto* out = static_cast<uint8_t*>(Target<void>(field));
        const int unitBytes = CharCode_GetUnitSize(toFormat);
        long long units = 0;
        while (units < width && !AtEnd()) {
            uint32_t code = in_[pos_++];
            if (toFormat != format_) code = CharCode_Convert(code, format_, toFormat);
            // With a null destination only the byte count is wanted. A code that converts to 0 is
            // consumed but writes nothing.
            const int bytes = code != 0 ? CharCode_PutBounded(code, toFormat, nullptr, 8) : 0;
            if (out != nullptr && bytes > 0) out += CharCode_PutUnbounded(code, toFormat, out);
            // Without a usable unit size the whole width is added, which ends the loop after one
            // code.
            units += unitBytes > 0 ? (bytes > 0 ? bytes / unitBytes : 0) : width;
        }
        Counted(field);
        return true;
    }

    // Reads up to the next whitespace and converts each code when the target format differs from
    // the input's. The width counts target units and leaves out the terminator, so the destination
    // needs one unit more.
    bool ScanString(const ScanSpec& field, int toFormat) {
        SkipWhitespace();
        if (AtEnd()) return false;
        auto* out = static_cast<uint8_t*>(Target<void>(field));
        const int unitBytes = CharCode_GetUnitSize(toFormat);
        if (unitBytes < 0) return false;
        long long units = 0;
        while (!AtEnd() && !CharCode_IsWhitespace(in_[pos_])) {
            uint32_t code = in_[pos_];
            if (toFormat != format_) code = CharCode_Convert(code, format_, toFormat);
            const int bytes = code != 0 ? CharCode_PutBounded(code, toFormat, nullptr, 8) : 0;
            // Tested before the code is consumed, so a character that does not fit stays in the
            // input. With width 3 and characters of two units, the second would make 4 and is
            // left.
            if (field.Width >= 0 && units + bytes / unitBytes > field.Width) break;
            ++pos_;
            if (out != nullptr && bytes > 0) out += CharCode_PutUnbounded(code, toFormat, out);
            units += bytes / unitBytes;
            if (field.Width >= 0 && units >= field.Width) break;
        }
        if (out != nullptr) CharUnit_Store(out, unitBytes, 0, 0);
        Counted(field);
        return true;
    }

    // The set's members run from set (just after '[') to the closing ']'.
    static size_t SetEnd(const uint32_t* set) {
        // For a set that is never closed the result is the index of the format's final 0, which
        // ScanSet refuses.
        size_t i = 0;
        if (set[i] == '^') ++i;
        // A ']' in first place closes the set at once: "[]" has no members, and "[^]" accepts
        // every code.
        if (set[i] == ']') return i;
        while (set[i] != 0 && set[i] != ']') ++i;
        return i;
    }

    // 'a-b' adds the byte values between the two ends' low eight bits; a '-'
    // first, last or right after a range is an ordinary member.
    static bool IsMember(const uint32_t* set, size_t end, uint32_t code) {
        const bool complement = set[0] == '^';
        bool member = false;
        for (size_t i = complement ? 1 : 0; i < end && !member; ++i) {
            // The test against end makes the '-' in "a-" an ordinary member instead of pairing it
            // with the ']'.
            if (set[i + 1] == '-' && i + 2 < end) {
                uint32_t low = set[i] & 0xFF, high = set[i + 2] & 0xFF;
                // The ends may come in either order; "z-a" means the same as "a-z".
                if (low > high) {
                    const uint32_t t = low;
                    low = high;
                    high = t;
                }
                // The code is compared whole, so one above 0xFF is never inside a range, though it
                // can equal a single member.
                member = code >= low && code <= high;
                i += 2;
            } else {
                member = set[i] == code;
            }
        }
        return member != complement;
    }

    // Stores matching codes in the input's own format, without conversion or skipping whitespace.
    // The width counts codes here, not units. A length letter or an unclosed set ends the scan
    // before an argument is taken.
    bool ScanSet(const ScanSpec& field, const uint32_t* set) {
        const size_t end = SetEnd(set);
        if (field.Length != 0 || set[end] != ']') return false;
        auto* out = static_cast<uint8_t*>(Target<void>(field));
        long long taken = 0;
        while (!AtEnd() && (field.Width < 0 || taken < field.Width) && IsMember(set, end, in_[pos_])) {
            if (out != nullptr) out += CharCode_PutUnbounded(in_[pos_], format_, out);
            ++pos_;
            ++taken;
        }
        if (out != nullptr) CharUnit_Store(out, CharCode_GetUnitSize(format_), 0, 0);
        Counted(field);
        return true;
    }

    // The extra 1 steps over the ']', which is known to exist because ScanSet has already
    // succeeded.
    static size_t SkipSet(const uint32_t* f, size_t i) { return i + SetEnd(f + i) + 1; }

    const uint32_t* in_;
    size_t pos_ = 0;
    int format_, ownFormat_, otherFormat_;
    // A reference, so the list in String_ScanV must outlive the scanner and is moved on by each
    // Target call.
    va_list& args_;
    int count_ = 0;
};

}  // namespace

// Returns how many codes to skip and moves nothing; the caller adds the result to its position.
int String_SkipWhitespace(const uint32_t* codes) {
    int n = 0;
    while (CharCode_IsWhitespace(codes[n])) ++n;
    return n;
}

int String_ScanV(int format, int wideFlag, int charFormat, int wideFormat,
                 const void* input, const void* formatString, va_list arguments) {
    // An unknown format, a null text or a failed allocation gives 0, the same as a scan that
    // counts no field.
    if (CharCode_GetUnitSize(format) < 0 || input == nullptr || formatString == nullptr) return 0;
    CodeArray inputCodes(input, format);
    CodeArray formatCodes(formatString, format);
    if (inputCodes.Codes() == nullptr || formatCodes.Codes() == nullptr) return 0;
    va_list args;
    // Scanning moves the copy, so the caller's list is left alone. On platforms where va_list is
    // an array, the parameter is really a pointer and could not bind to the scanner's va_list
    // reference.
    va_copy(args, arguments);
    // wideFlag decides which format %s and %c write; %S and %C get the other one.
    Scanner scanner(inputCodes.Codes(), format, wideFlag ? wideFormat : charFormat, wideFlag ? charFormat : wideFormat, args);
    const int count = scanner.Run(formatCodes.Codes());
    va_end(args);
    return count;
}

int String_Scan(int format, int wideFlag, int charFormat, int wideFormat,
                const void* input, const void* formatString, ...) {
    va_list args;
    va_start(args, formatString);
    const int result = String_ScanV(format, wideFlag, charFormat, wideFormat, input, formatString, args);
    va_end(args);
    return result;
}

}  // namespace Tovix
