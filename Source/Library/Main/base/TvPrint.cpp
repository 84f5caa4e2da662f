// The library's formatted print, in any character code format. Floating
// point is printed from the exact decimal expansion of the double, rounded
// once at the last digit shown; an exact half rounds down.
#include <cstring>

#include "TvBase.h"
#include "TvChar.h"
#include "TvCharUnit.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// ---------------------------------------------------------------------------
// Output.

class PrintOutput {
public:
    // The capacity must hold at least one unit. String_FormatV returns before this for zero units,
    // and the subtractions in HasRoom and Put rely on it not to wrap below zero.
    PrintOutput(int format, uint8_t* destination, size_t capacityBytes)
        : format_(format), unitBytes_(CharCode_GetUnitSize(format)), destination_(destination), capacityBytes_(capacityBytes) {}

    int Format() const { return format_; }
    int UnitBytes() const { return unitBytes_; }
    size_t Used() const { return used_; }
    // True while more than the terminator's room is left.
    bool HasRoom() const { return capacityBytes_ - used_ > size_t(unitBytes_); }

    // Writes one character when it fits while leaving room for the
    // terminator; a character the format cannot encode is passed over.
    bool Put(uint32_t code) {
        // A null destination measures the code in the output format. 0 means it cannot be encoded,
        // and answering true keeps the rest of the text going.
        if (CharCode_PutBounded(code, format_, nullptr, 8) == 0) return true;
        // The limit leaves out one unit, so used_ plus a unit stays within the capacity and
        // Terminate finds its place. 0 written here means the code did not fit.
        const int written = CharCode_PutBounded(code, format_, destination_ + used_, capacityBytes_ - used_ - size_t(unitBytes_));
        used_ += size_t(written);
        return written != 0;
    }

    // For text already in the output format: the unit is stored as it is, without the check for
    // encodable codes that Put makes.
    bool PutUnit(uint32_t unit) {
        if (!HasRoom()) return false;
        CharUnit_Store(destination_ + used_, unitBytes_, 0, unit);
        used_ += size_t(unitBytes_);
        return true;
    }

    void Terminate() { Base_MemFill(destination_ + used_, 0, size_t(unitBytes_)); }

private:
    int format_;
    int unitBytes_;
    uint8_t* destination_;
    size_t capacityBytes_;  // terminator included
    size_t used_ = 0;
};

// ---------------------------------------------------------------------------
// Exact decimal digits of a double.

// The digits of a positive value as 0.D0 D1 D2 ... x 10^Point, without
// leading or trailing zeros; no digits for zero.
struct DecimalDigits {
    // The longest expansion comes from values near the smallest normal double: below 2^53 x
    // 5^1074, which is 767 digits. The rest is spare room, of which a rounding carry needs one
    // place.
    char Digits[800];
    int Count = 0;
    // 123.5 is the digits 1235 with Point 3; 0.03125 is 3125 with Point -1.
    int Point = 0;

    // Indexes outside the stored digits read as '0'. The layouts use this for the zeros between
    // the point and the first digit (negative indexes) and for those after the last digit.
    char At(long long i) const { return i >= 0 && i < Count ? Digits[i] : '0'; }

    void StripTrailingZeros() {
        while (Count > 0 && Digits[Count - 1] == '0') --Count;
    }

    // Keeps the first `keep` digits (may be 0 or negative): the rest rounds
    // up when it is more than half a unit of the last digit kept.
    void RoundTo(long long keep) {
        // With no digit to drop the value is already exact, and the missing places print as zeros
        // through At.
        if (keep >= Count) return;
        // The first digit lies at least one place below the rounding position, so the value is
        // under a tenth of a unit there and becomes zero.
        if (keep < 0) {
            Count = 0;
            return;
        }
        const int k = int(keep);
        // No trailing zeros are stored, so any digit after a '5' makes the rest more than half.
        // 0.125 kept to two digits ends in a lone 5 and gives 0.12; 0.75 kept to none gives 1.
        const bool up = Digits[k] > '5' || (Digits[k] == '5' && Count > k + 1);
        Count = k;
        if (up) {
            // The carry runs left through the nines. 9.96875 with one decimal keeps "99" and
            // rounds up to "00".
            int i = k - 1;
            while (i >= 0 && Digits[i] == '9') Digits[i--] = '0';
            if (i >= 0) {
                ++Digits[i];
            } else {
                // Every kept digit was a nine, or none was kept: a 1 goes in front and the point
                // moves right. In the 9.96875 case "00" becomes "100" with Point 2, printed as
                // 10.0.
                std::memmove(Digits + 1, Digits, size_t(Count));
                Digits[0] = '1';
                ++Count;
                ++Point;
            }
        }
        // A carry can leave zeros at the end; %g reads its number of significant digits from
        // Count, so they must go.
        StripTrailingZeros();
    }
};

// A big number in base 10^9, least significant limb first.
struct BigDecimal {
    // 96 limbs hold 864 digits, more than the 767 the longest expansion needs.
    uint32_t Limbs[96];
    int Count = 1;

    // Limbs stay below 10^9 and the factor below 2^32, so product plus carry fits 64 bits. The
    // last carry can reach 10^9 itself, hence a loop that may add more than one limb.
    void MultiplyBy(uint32_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < Count; ++i) {
            const uint64_t value = uint64_t(Limbs[i]) * factor + carry;
            Limbs[i] = uint32_t(value % 1000000000u);
            carry = value / 1000000000u;
        }
        while (carry != 0) {
            Limbs[Count++] = uint32_t(carry % 1000000000u);
            carry /= 1000000000u;
        }
    }
};

// Expects a finite value and ignores the sign bit; PrintFloat takes off the sign and sorts out
// infinities and NaNs first. The mantissa is multiplied up as a whole number, so nothing is lost
// before RoundTo.
void ExactDecimal(double x, DecimalDigits& out) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = int(bits >> 52 & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    // Normal numbers have a leading 1 bit that is not stored. Subnormals have none and share the
    // exponent of biased value 1.
    if (biased != 0) mantissa |= uint64_t(1) << 52;
    out.Count = 0;
    out.Point = 0;
    if (mantissa == 0) return;
    // 1075 is the exponent bias 1023 plus the 52 fraction bits. For 1.0 the mantissa is 2^52 and
    // the exponent -52.
    int exponent = (biased != 0 ? biased : 1) - 1075;  // x = mantissa x 2^exponent
    BigDecimal big;
    big.Limbs[0] = uint32_t(mantissa % 1000000000u);
    big.Count = 1;
    for (uint64_t rest = mantissa / 1000000000u; rest != 0; rest /= 1000000000u) big.Limbs[big.Count++] = uint32_t(rest % 1000000000u);
    int fractionDigits = 0;
    if (exponent >= 0) {
        // Powers of two go in by steps that fit a 32-bit factor; what is left for the last step is
        // below 29.
        for (; exponent >= 29; exponent -= 29) big.MultiplyBy(uint32_t(1) << 29);
        big.MultiplyBy(uint32_t(1) << exponent);
    } else {
        // m / 2^k = m x 5^k / 10^k.
        fractionDigits = -exponent;
        // 0.75 is 3 x 2^51 / 2^53, so 53 fives turn it into 75 followed by 51 zeros. That is 53
        // digits less 53 decimal places: Point 0, digits 75 once stripped.
        int k = fractionDigits;
        // 1220703125 is 5^13, the largest power of five a 32-bit factor can hold.
        for (; k >= 13; k -= 13) big.MultiplyBy(1220703125u);
        uint32_t power = 1;
        while (k-- > 0) power *= 5;
        big.MultiplyBy(power);
    }
    char* p = out.Digits;
    // The top limb is written without leading zeros, as At(0) must be the first significant digit.
    uint32_t top = big.Limbs[big.Count - 1];
    char topDigits[10];
    int n = 0;
    do {
        topDigits[n++] = char('0' + top % 10);
        top /= 10;
    } while (top != 0);
    while (n > 0) *p++ = topDigits[--n];
    // The lower limbs are written with all nine digits, since their leading zeros belong to the
    // number.
    for (int i = big.Count - 2; i >= 0; --i) {
        uint32_t limb = big.Limbs[i];
        for (int j = 8; j >= 0; --j, limb /= 10) p[j] = char('0' + limb % 10);
        p += 9;
    }
    out.Count = int(p - out.Digits);
    out.Point = out.Count - fractionDigits;
    out.StripTrailingZeros();
}

// ---------------------------------------------------------------------------
// A conversion's body as a few runs, so that long runs of digits or zeros
// need no buffer.

struct BodyRun {
    enum Kind { TEXT, DIGITS, REPEAT } Type;
    // Kept as a pointer, not copied: the text has to live until the body is written.
    const char* Text;
    long long From, To;  // TEXT: length in To; DIGITS: digit indexes [From, To); REPEAT: count in To
    uint32_t Code;
};

// Runs are written in the order they were added. Length gives the size in characters beforehand,
// so that WriteField can work out the padding before anything is printed.
class Body {
public:
    void Text(const char* text) { Add({BodyRun::TEXT, text, 0, (long long)std::strlen(text), 0}); }
    void Char(uint32_t code) { Add({BodyRun::REPEAT, nullptr, 0, 1, code}); }
    void Repeat(uint32_t code, long long count) {
        if (count > 0) Add({BodyRun::REPEAT, nullptr, 0, count, code});
    }
    // All digit runs of a body share one DecimalDigits, which must outlive it. The range may start
    // below 0 or run past Count; At fills in zeros there.
    void Digits(const DecimalDigits* digits, long long from, long long to) {
        digits_ = digits;
        if (to > from) Add({BodyRun::DIGITS, nullptr, from, to, 0});
    }
    long long Length() const {
        long long length = 0;
        // Text and repeat runs start at 0 and keep their length in To.
        for (int i = 0; i < count_; ++i) length += runs_[i].Type == BodyRun::DIGITS ? runs_[i].To - runs_[i].From : runs_[i].To;
        return length;
    }
    // Writes the body; false when a character did not fit.
    bool Write(PrintOutput& out) const {
        for (int i = 0; i < count_; ++i) {
            const BodyRun& run = runs_[i];
            if (run.Type == BodyRun::TEXT) {
                for (long long j = 0; j < run.To; ++j)
                    if (!out.Put(uint8_t(run.Text[j]))) return false;
            } else if (run.Type == BodyRun::DIGITS) {
                for (long long j = run.From; j < run.To; ++j)
                    if (!out.Put(uint8_t(digits_->At(j)))) return false;
            } else {
                for (long long j = 0; j < run.To; ++j)
                    if (!out.Put(run.Code)) return false;
            }
        }
        return true;
    }

private:
    void Add(const BodyRun& run) {
        // A run beyond the sixteenth would be dropped; the bodies built here take at most four.
        if (count_ < 16) runs_[count_++] = run;
    }
    BodyRun runs_[16];
    int count_ = 0;
    const DecimalDigits* digits_ = nullptr;
};

struct FieldSpec {
    // Left wins over Zero: the padding then follows the body and consists of spaces.
    bool Left = false, Plus = false, Space = false, Alternate = false, Zero = false;
    int Width = 0;
    // -1 means not given, and each conversion then takes its own default. 0 is a real precision.
    int Precision = -1;
    int Bits = 32;  // integer argument size: 16, 32 or 64
};

// Lays out sign, prefix and body in the field width.
void WriteField(PrintOutput& out, const FieldSpec& field, const char* sign, const char* prefix, const Body& body, bool zeroPad) {
    // Negative when the text is wider than the field; Repeat then adds nothing, so a width does
    // not cut anything off.
    const long long padding = field.Width - (long long)std::strlen(sign) - (long long)std::strlen(prefix) - body.Length();
    Body head, pad;
    head.Text(sign);
    head.Text(prefix);
    // Zeros go between the sign or prefix and the digits, spaces outside them: -42 in width 6 is
    // "-00042" with the zero flag and "   -42" without.
    pad.Repeat(field.Left || !zeroPad ? ' ' : '0', padding);
    if (field.Left) {
        (void)(head.Write(out) && body.Write(out) && pad.Write(out));
    } else if (zeroPad) {
        (void)(head.Write(out) && pad.Write(out) && body.Write(out));
    } else {
        (void)(pad.Write(out) && head.Write(out) && body.Write(out));
    }
}

// ---------------------------------------------------------------------------
// Integers.

void PrintInteger(PrintOutput& out, const FieldSpec& field, uint32_t conversion, va_list& args) {
    const bool isSigned = conversion == 'd' || conversion == 'i';
    uint64_t magnitude = 0;
    bool negative = false;
    if (conversion == 'p') {
        magnitude = uint64_t(reinterpret_cast<uintptr_t>(va_arg(args, void*)));
    } else if (isSigned) {
        // The argument has to be taken in the size it was passed, or the following ones are read
        // from the wrong place. A short arrives as an int and is cut down afterwards: 70000 under
        // %hd prints 4464.
        int64_t value = field.Bits == 64 ? int64_t(va_arg(args, long long)) : int64_t(va_arg(args, int));
        if (field.Bits == 16) value = int16_t(value);
        negative = value < 0;
        // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart.
        magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    } else {
        magnitude = field.Bits == 64 ? uint64_t(va_arg(args, unsigned long long)) : uint64_t(va_arg(args, unsigned int));
        if (field.Bits == 16) magnitude = uint16_t(magnitude);
    }
    const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16 : 10;
    const char* digitSet = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // 64 bits in octal take 22 digits, plus the terminator.
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are turned round below. Zero yields none: its "0" comes
    // from the default precision of 1, so %.0d of 0 prints an empty number.
    for (uint64_t v = magnitude; v != 0; v /= base) digits[n++] = digitSet[v % base];
    for (int i = 0; i < n / 2; ++i) {
        const char t = digits[i];
        digits[i] = digits[n - 1 - i];
        digits[n - 1 - i] = t;
    }
    digits[n] = 0;
    // A pointer shows all of its hexadecimal digits.
    const long long precision = conversion == 'p' ? static_cast<long long>(sizeof(void*) * 2) : field.Precision < 0 ? 1 : field.Precision;
    Body body;
    // The precision is the least number of digits: 42 under %.5d is "00042".
    body.Repeat('0', precision - n);
    body.Text(digits);
    const char* sign = !isSigned ? "" : negative ? "-" : field.Plus ? "+" : field.Space ? " " : "";
    const char* prefix = "";
    // The prefix does not depend on the value: 0 under %#x prints "0x0".
    if (field.Alternate) prefix = conversion == 'o' ? "0" : conversion == 'x' ? "0x" : conversion == 'X' || conversion == 'p' ? "0X" : "";
    // A given precision switches off the zero flag, so %08.3d of 5 is "005" behind five spaces.
    WriteField(out, field, sign, prefix, body, field.Zero && field.Precision < 0 && conversion != 'p');
}

// ---------------------------------------------------------------------------
// Floating point.

void AppendExponent(Body& body, char* text, char letter, long long exponent, bool threeDigits) {
    // The text is built in the caller's buffer, since the body keeps a pointer to it. Three digits
    // are the least for decimal exponents (e+005), one for hexadecimal ones (p+0).
    int n = 0;
    text[n++] = letter;
    text[n++] = exponent < 0 ? '-' : '+';
    const long long magnitude = exponent < 0 ? -exponent : exponent;
    char digits[24];
    int d = 0;
    for (long long v = magnitude; v != 0 || d == 0; v /= 10) digits[d++] = char('0' + v % 10);
    if (threeDigits)
        while (d < 3) digits[d++] = '0';
    while (d > 0) text[n++] = digits[--d];
    text[n] = 0;
    body.Text(text);
}

// The body of an infinity or a NaN in the "1.#INF" forms.
void NonFiniteBody(Body& body, bool isNaN, uint32_t conversion, int precision, bool alternate) {
    const bool general = conversion == 'g' || conversion == 'G';
    // c counts the characters after the point. The general forms count the leading 1 as a digit
    // too, so they have one fewer.
    int c = precision < 0 ? 6 : precision;
    if (general && c > 0) --c;
    // Shortened texts are rounded like digits: the last character shown moves up by one, so "#IN"
    // cut to two becomes "#J" and "#QNAN" cut to four "#QNB".
    static const char* const nanTexts[] = {"1.$", "1.#R", "1.#QO", "1.#QNB", "1.#QNAN"};
    static const char* const infinityTexts[] = {"1.$", "1.#J", "1.#IO", "1.#INF"};
    if (c == 0) {
        body.Text(alternate ? "1." : "1");
    } else {
        // Length includes the "1.", so the shortest text (3) is entry 0. Infinity under %.2f has
        // length 4 and prints "1.#J"; under %f it has length 6 and two zeros follow: "1.#INF00".
        const int length = (isNaN ? (c < 5 ? c : 5) : (c < 4 ? c : 4)) + 2;
        body.Text(isNaN ? nanTexts[length - 3] : infinityTexts[length - 3]);
        if (!general) body.Repeat('0', (long long)c + 2 - length);
    }
    if (conversion == 'e' || conversion == 'E') {
        body.Text(conversion == 'e' ? "e+000" : "E+000");
    } else if (conversion == 'a' || conversion == 'A') {
        body.Text(conversion == 'a' ? "p+0" : "P+0");
    }
}

// Expects digits already rounded to the precision. For 0.03125 with five decimals Point is -1: "0"
// and the point are followed by indexes -1 to 3, the first of which reads as '0'.
void FixedBody(Body& body, const DecimalDigits& digits, long long precision, bool alternate) {
    if (digits.Count == 0 || digits.Point <= 0) body.Text("0");
    else body.Digits(&digits, 0, digits.Point);
    if (precision > 0 || alternate) body.Text(".");
    body.Digits(&digits, digits.Point, digits.Point + precision);
}

// One digit stands before the point, so the exponent is Point - 1: 123.5 has Point 3 and prints as
// 1.235e+002. Zero has no digits; At gives its '0' and the exponent is set to 0.
void ExponentBody(Body& body, const DecimalDigits& digits, long long fraction, bool dot, char letter, char* text) {
    body.Digits(&digits, 0, 1);
    if (dot) body.Text(".");
    body.Digits(&digits, 1, 1 + fraction);
    AppendExponent(body, text, letter, digits.Count == 0 ? 0 : digits.Point - 1, true);
}

// Works on the bits directly, as four fraction bits are one hexadecimal digit. Expects a finite
// value without its sign.
void HexBody(Body& body, double x, int precision, bool alternate, bool upper, char* text) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int biased = int(bits >> 52 & 0x7FF);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    long long exponent = 0;
    int lead = 0;
    if (biased != 0 || fraction != 0) {
        lead = 1;
        if (biased == 0) {
            // Normalise a subnormal value.
            biased = 1;
            // The fraction moves up until its top bit reaches the place of the implied 1, the
            // exponent falling with it. The smallest subnormal takes 52 steps and ends at exponent
            // -1074.
            while ((fraction & (uint64_t(1) << 52)) == 0) {
                fraction <<= 1;
                --biased;
            }
            fraction &= (uint64_t(1) << 52) - 1;
        }
        exponent = biased - 1023;
    }
    const int p = precision < 0 ? 6 : precision;
    if (p < 13) {
        // 13 digits show all 52 bits; with fewer, the low bits are cut off and decide the
        // rounding.
        const int dropped = 52 - 4 * p;
        const uint64_t rest = fraction & ((uint64_t(1) << dropped) - 1);
        fraction >>= dropped;
        // An exact half rounds down here as well: 1.5 under %.0a stays 0x1p+0.
        if (rest > uint64_t(1) << (dropped - 1)) {
            ++fraction;
            // The carry ran out of the fraction, so the value reached 2.0 and is shown as 1.0 with
            // the next exponent: 1.75 under %.0a becomes 0x1p+1.
            if (fraction >> (4 * p) != 0) {
                fraction = 0;
                ++exponent;
            }
        }
    }
    const int shown = p < 13 ? p : 13;
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    text[n++] = '0';
    text[n++] = 'x';
    text[n++] = char('0' + lead);
    if (p > 0 || alternate) text[n++] = '.';
    for (int i = shown - 1; i >= 0; --i) text[n++] = digitSet[(fraction >> (4 * i)) & 0xF];
    text[n] = 0;
    body.Text(text);
    body.Repeat('0', (long long)p - shown);
    // The exponent gets the second half of the buffer, because the body still points at the
    // mantissa text in the first. That text takes at most 18 characters with its terminator.
    AppendExponent(body, text + 32, upper ? 'P' : 'p', exponent, false);
}

void PrintFloat(PrintOutput& out, const FieldSpec& field, uint32_t conversion, va_list& args) {
    const double value = va_arg(args, double);
    // A NaN is the one value that differs from itself.
    const bool isNaN = value != value;
    // Decided before rounding, so -0.001 under %.1f prints "-0.0". Negative zero is not below 0
    // and prints without a minus.
    const bool negative = !isNaN && value < 0;
    const double x = negative ? -value : value;
    const bool infinite = !isNaN && x > 1.7976931348623157e308;
    const char* sign = negative ? "-" : field.Plus ? "+" : field.Space ? " " : "";
    Body body;
    // The body points into this buffer and into the digits below, so both have to live until
    // WriteField at the end.
    char text[64];
    DecimalDigits digits;
    const bool upper = conversion == 'E' || conversion == 'G' || conversion == 'A';
    const long long precision = field.Precision < 0 ? 6 : field.Precision;
    if (isNaN || infinite) {
        if (conversion == 'a' || conversion == 'A') body.Text("0x");
        NonFiniteBody(body, isNaN, conversion, field.Precision, field.Alternate);
    } else if (conversion == 'a' || conversion == 'A') {
        HexBody(body, x, field.Precision, field.Alternate, upper, text);
    } else if (conversion == 'f') {
        ExactDecimal(x, digits);
        // Point digits stand before the decimal point: 123.456 with two decimals keeps five.
        digits.RoundTo(digits.Point + precision);
        FixedBody(body, digits, precision, field.Alternate);
    } else if (conversion == 'e' || conversion == 'E') {
        ExactDecimal(x, digits);
        digits.RoundTo(precision + 1);
        ExponentBody(body, digits, precision, precision > 0 || field.Alternate, upper ? 'E' : 'e', text);
    } else {
        // Here the precision counts significant digits, of which there is at least one.
        const long long p = field.Precision < 0 ? 6 : field.Precision == 0 ? 1 : field.Precision;
        ExactDecimal(x, digits);
        digits.RoundTo(p);
        // Taken after rounding, which can raise it: 999999.75 with six digits becomes 1000000 and
        // so moves to the exponent form, 1e+006.
        const long long exponent = digits.Count == 0 ? 0 : digits.Point - 1;
        const long long last = digits.Count - 2;  // the last fraction digit that is not 0, or -1
        if (exponent >= 0 && exponent < p) {
            // Without '#' the decimals end at the last digit that is not 0: 1234.5 has last 3 and
            // exponent 3, so one decimal. For 100 this gives -2, raised to 0 below.
            long long q = field.Alternate ? p - 1 - exponent : last - exponent + 1;
            FixedBody(body, digits, q < 0 ? 0 : q, field.Alternate);
        } else if (exponent >= -4 && exponent < 0) {
            long long q = p - 1 - exponent;
            // 0.03125 has exponent -2 and last 2: seven places would be allowed and five are
            // enough.
            if (!field.Alternate && last - exponent + 1 < q) q = last - exponent + 1;
            FixedBody(body, digits, q, field.Alternate);
        } else {
            ExponentBody(body, digits, field.Alternate ? p - 1 : last + 1, last >= 0 || field.Alternate, upper ? 'E' : 'e', text);
        }
    }
    WriteField(out, field, sign, "", body, field.Zero);
}

// ---------------------------------------------------------------------------
// Characters and strings.

void PrintChar(PrintOutput& out, const FieldSpec& field, int fromFormat, va_list& args) {
    uint32_t code = uint32_t(va_arg(args, int));
    const int unitBytes = CharCode_GetUnitSize(fromFormat);
    // A char arrives widened to int and may be sign-extended, so only the bits of its own unit
    // count.
    if (unitBytes == 1) code &= 0xFF;
    else if (unitBytes == 2) code &= 0xFFFF;
    if (fromFormat != out.Format()) code = CharCode_Convert(code, fromFormat, out.Format());
    Body body;
    // A zero code would end the text early; the field then consists of its padding alone.
    if (code != 0) body.Char(code);
    WriteField(out, field, "", "", body, field.Zero);
}

// A string body: code units copied as they are.
class UnitBody {
public:
    // Unlike Body it holds units already in the output format, so a character made of several
    // units passes through without being decoded.
    UnitBody(const void* string, int unitBytes, long long units) : string_(string), unitBytes_(unitBytes), units_(units) {}
    long long Length() const { return units_; }
    bool Write(PrintOutput& out) const {
        for (long long i = 0; i < units_; ++i)
            if (!out.PutUnit(CharUnit_Load(string_, unitBytes_, size_t(i)))) return false;
        return true;
    }

private:
    const void* string_;
    int unitBytes_;
    long long units_;
};

void PrintString(PrintOutput& out, const FieldSpec& field, int fromFormat, va_list& args) {
    const void* string = va_arg(args, const void*);
    // The argument has been taken by now, so the following conversions still find theirs. A null
    // string prints nothing, not even its padding.
    if (string == nullptr || CharCode_GetUnitSize(fromFormat) < 0) return;
    const int unitBytes = out.UnitBytes();
    uint8_t stack[512];
    uint8_t* converted = nullptr;
    const void* text = string;
    if (fromFormat != out.Format()) {
        // Leaves room for eight output units per source unit, terminator included. With 2-byte
        // output, strings of up to 31 units fit the stack buffer.
        const size_t bytes = (size_t(String_Length(fromFormat, string)) + 1) * size_t(unitBytes) * 8;
        converted = bytes <= sizeof stack ? stack : static_cast<uint8_t*>(Memory_Alloc(bytes, CharSourcePath, __LINE__));
        if (converted == nullptr) return;
        String_Convert(string, -1, fromFormat, converted, bytes, out.Format());
        text = converted;
    }
    long long units = String_Length(out.Format(), text);
    // The precision limits the units after conversion, counted in the output format rather than
    // the argument's.
    if (field.Precision >= 0 && field.Precision < units) units = field.Precision;
    const UnitBody body(text, unitBytes, units);
    const long long padding = field.Width - units;
    Body pad;
    pad.Repeat(field.Zero && !field.Left ? '0' : ' ', padding);
    if (field.Left) (void)(body.Write(out) && pad.Write(out));
    else (void)(pad.Write(out) && body.Write(out));
    // The text may also be the argument itself or the stack buffer; just the heap copy is given
    // back.
    if (converted != nullptr && converted != stack) Memory_Free(converted);
}

// ---------------------------------------------------------------------------
// The format walk.

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Reads one conversion at codes[i] (just after '%') and prints it;
// returns the index of the next code to read. An abandoned conversion
// prints nothing and its last character is read again as ordinary text.
size_t PrintOne(PrintOutput& out, const uint32_t* codes, size_t i, int wideFlag, int charFormat, int wideFormat, va_list& args) {
    FieldSpec field;
    // Flags may come in any order and repeat. A '0' here is a flag, which is why a width starts at
    // the first other digit.
    for (;; ++i) {
        const uint32_t c = codes[i];
        if (c == '-') field.Left = true;
        else if (c == '+') field.Plus = true;
        else if (c == ' ') field.Space = true;
        else if (c == '#') field.Alternate = true;
        else if (c == '0') field.Zero = true;
        else break;
    }
    if (codes[i] == '*') {
        field.Width = va_arg(args, int);
        // A negative width from the arguments counts as none; it does not turn on left alignment.
        if (field.Width < 0) field.Width = 0;
        ++i;
    } else {
        // Digits past a value of 100000000 are read but not added, which keeps the number within
        // an int.
        for (; IsDigit(codes[i]); ++i) field.Width = field.Width > 100000000 ? field.Width : field.Width * 10 + int(codes[i] - '0');
    }
    if (codes[i] == '.') {
        ++i;
        // A point without digits means precision 0, not the default.
        field.Precision = 0;
        if (codes[i] == '*') {
            field.Precision = va_arg(args, int);
            if (field.Precision < 0) field.Precision = -1;
            ++i;
        } else {
            for (; IsDigit(codes[i]); ++i) field.Precision = field.Precision > 100000000 ? field.Precision : field.Precision * 10 + int(codes[i] - '0');
        }
    }
    if (codes[i] == 'h') {
        field.Bits = 16;
        ++i;
    } else if (codes[i] == 'l' && codes[i + 1] == 'l') {
        field.Bits = 64;
        i += 2;
    } else if (codes[i] == 'I' && codes[i + 1] == '6' && codes[i + 2] == '4') {
        field.Bits = 64;
        i += 3;
    } else if (codes[i] == 'I' && codes[i + 1] == '3' && codes[i + 2] == '2') {
        i += 3;
    } else if (codes[i] == 'l' || codes[i] == 'w' || codes[i] == 'I') {
        // Read past without effect: %ls prints like %s and %ld takes an int.
        ++i;
    }
    // The lower-case forms take the caller's own kind of text, the upper-case ones the other: in
    // the wide functions %s is a wide string and %S a char string.
    const int ownFormat = wideFlag ? wideFormat : charFormat;
    const int otherFormat = wideFlag ? charFormat : wideFormat;
    switch (codes[i]) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'p':
        PrintInteger(out, field, codes[i], args);
        return i + 1;
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A':
        PrintFloat(out, field, codes[i], args);
        return i + 1;
    case 'c': case 'C':
        PrintChar(out, field, codes[i] == 'c' ? ownFormat : otherFormat, args);
        return i + 1;
    case 's': case 'S':
        PrintString(out, field, codes[i] == 's' ? ownFormat : otherFormat, args);
        return i + 1;
    case 'n': case 'Z':
        // Prints nothing and takes no argument.
        return i + 1;
    default:
        // This may be the closing 0 of a format that ends inside a conversion; handing back its
        // index ends the walk.
        return i;
    }
}

}  // namespace

// `units` includes the terminator. Returns the units written without it, 0 for an unknown format
// or a null pointer, or -1 when the code array cannot be allocated; the destination is untouched
// in these failure cases.
int String_FormatV(int format, int wideFlag, int charFormat, int wideFormat,
                   void* destination, size_t units, const void* formatString, va_list arguments) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0 || destination == nullptr || formatString == nullptr) return 0;
    // The call without a destination gives the size of the code array in bytes, which is compared
    // with the stack buffer and allocated as it is.
    const int needed = CharCode_ToCodeArray(formatString, format, nullptr);
    uint32_t stackCodes[1024];
    uint32_t* codes = stackCodes;
    if (needed > int(sizeof stackCodes)) {
        codes = static_cast<uint32_t*>(Memory_Alloc(size_t(needed), CharSourcePath, __LINE__));
        if (codes == nullptr) return -1;
    }
    CharCode_ToCodeArray(formatString, format, codes);
    // There is no room even for a terminator, so nothing may be written.
    if (units == 0) {
        if (codes != stackCodes) Memory_Free(codes);
        return 0;
    }
    // Held at the largest size when the product would overflow, as the unbounded calls can cause
    // with wide units and a 32-bit size_t.
    const size_t capacityBytes = units > SIZE_MAX / size_t(unitBytes) ? SIZE_MAX : units * size_t(unitBytes);
    PrintOutput out(format, static_cast<uint8_t*>(destination), capacityBytes);
    va_list args;
    // The print functions advance the list by reference. Where va_list is an array type the
    // parameter is really a pointer and could not be passed that way, so a local copy is used.
    va_copy(args, arguments);
    for (size_t i = 0; codes[i] != 0 && out.HasRoom();) {
        // "%%" goes out as one percent sign and moves on by two codes.
        if (codes[i] != '%' || codes[i + 1] == '%') {
            if (!out.Put(codes[i])) break;
            i += codes[i] == '%' ? 2 : 1;
        } else if (codes[i + 1] == 0) {
            // A single '%' at the end of the format is dropped.
            break;
        } else {
            i = PrintOne(out, codes, i + 1, wideFlag, charFormat, wideFormat, args);
        }
    }
    va_end(args);
    out.Terminate();
    if (codes != stackCodes) Memory_Free(codes);
    return int(out.Used() / size_t(unitBytes));
}

int String_FormatN(int format, int wideFlag, int charFormat, int wideFormat,
                   void* destination, size_t units, const void* formatString, ...) {
    va_list args;
    va_start(args, formatString);
    const int result = String_FormatV(format, wideFlag, charFormat, wideFormat, destination, units, formatString, args);
    va_end(args);
    return result;
}

// The limit is merely a large number and protects nothing: the caller has to provide enough room
// for the whole text and its terminator.
int String_FormatUnbounded(int format, int wideFlag, int charFormat, int wideFormat,
                           void* destination, const void* formatString, va_list arguments) {
    return String_FormatV(format, wideFlag, charFormat, wideFormat, destination, 0x7FFFFFFF, formatString, arguments);
}

int String_Format(int format, int wideFlag, int charFormat, int wideFormat,
                  void* destination, const void* formatString, ...) {
    va_list args;
    va_start(args, formatString);
    const int result = String_FormatUnbounded(format, wideFlag, charFormat, wideFormat, destination, formatString, args);
    va_end(args);
    return result;
}

int CharString_FormatN(char* destination, size_t units, const char* formatString, ...) {
    // Must come before the default formats are read for the call below.
    CharCode_EnsureDefaults();
    va_list args;
    va_start(args, formatString);
    const int result = String_FormatV(DefaultCharFormat, 0, DefaultCharFormat, DefaultWideFormat, destination, units, formatString, args);
    va_end(args);
    return result;
}

// Wide flag 1 makes %s and %c take wide text. The list is copied inside String_FormatV, so the
// caller still ends its own.
int WideString_FormatNV(char16_t* destination, size_t units, const char16_t* formatString, va_list arguments) {
    CharCode_EnsureDefaults();
    return String_FormatV(DefaultWideFormat, 1, DefaultCharFormat, DefaultWideFormat, destination, units, formatString, arguments);
}

int WideString_FormatN(char16_t* destination, size_t units, const char16_t* formatString, ...) {
    va_list args;
    va_start(args, formatString);
    const int result = WideString_FormatNV(destination, units, formatString, args);
    va_end(args);
    return result;
}

// Without a size the destination must be large enough for whatever the arguments produce.
int WideString_Format(char16_t* destination, const char16_t* formatString, ...) {
    va_list args;
    va_start(args, formatString);
    const int result = WideString_FormatNV(destination, 0x7FFFFFFF, formatString, args);
    va_end(args);
    return result;
}

}  // namespace Tovix
