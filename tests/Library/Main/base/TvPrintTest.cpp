/*
 * Compares the formatting engine of TvChar.h with snprintf where the two must agree, and with
 * fixed texts where the engine follows rules of its own, such as ties that round down and
 * exponents of three digits. Print sends a format through the engine in UTF-8, and CPrint sends
 * one value through the C library for the expected text. The last two tests also call the
 * CharString_ and WideString_ functions, which take no character code, so these tests set the
 * default with Base_SetCharCodeFormat first. Returned lengths count code units without the
 * terminator.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "TvChar.h"

using namespace Tovix;

namespace {

// The engine in UTF-8, with UTF-16 as the other format.
std::string Print(const char* format, ...) {
    char out[2048];
    va_list args;
    va_start(args, format);
    // The 0 goes with an engine format that stands first in the pair of codes after it. The UTF-32
    // call further down passes 1, and its own format stands second. %s reads the engine's own
    // format and %S the other one.
    const int n = String_FormatV(CHAR_CODE_UTF8, 0, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, out, sizeof out, format, args);
    va_end(args);
    // The returned count must equal the length up to the first zero, so a format that prints a
    // zero character would fail here.
    EXPECT_EQ(n, int(std::string(out).size()));
    return out;
}

// Passes exactly one argument, so a format with two conversions can't go through it.
template <typename T>
std::string CPrint(const char* format, T value) {
    char out[2048];
    std::snprintf(out, sizeof out, format, value);
    return out;
}

TEST(Print, AgreesWithTheCLibrary) {
    const char* intFormats[] = {"%d", "%5d|%-5d", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%-+8.3d", "%x", "%#X",
                                "%#o", "%o", "%u", "%.0d", "%#.5x", "%i", "%010u"};
    for (const char* f : intFormats) {
        // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
        // before the minus is applied.
        for (int v : {0, 1, -1, 42, -42, 7, 255, 65535, 2147483647, -2147483647 - 1}) {
            // This format reads two ints, so it needs its own snprintf call with the value given
            // twice.
            if (std::string(f) == "%5d|%-5d") {
                char expected[64];
                std::snprintf(expected, sizeof expected, f, v, v);
                EXPECT_EQ(Print(f, v, v), expected) << f << " " << v;
            } else if (!(std::string(f) == "%#.5x" && v == 0) && !(std::string(f) == "%#o" && v == 0) &&
                       !(std::string(f) == "%#X" && v == 0)) {
                // Zero is left out for the # formats because the engine still writes the prefix:
                // %#x gives 0x0 and %#o gives 00, where C gives 0 for both.
                EXPECT_EQ(Print(f, v), CPrint(f, v)) << f << " " << v;
            }
        }
    }
    for (long long v : {0LL, 1099511627776LL, -9223372036854775807LL - 1, 9223372036854775807LL}) {
        EXPECT_EQ(Print("%lld", v), CPrint("%lld", v));
        // The C side uses %lld because %I64d is not a standard length prefix.
        EXPECT_EQ(Print("%I64d", v), CPrint("%lld", v));
        EXPECT_EQ(Print("%llx", v), CPrint("%llx", v));
        EXPECT_EQ(Print("%20llu", v), CPrint("%20llu", v));
    }
    // Up to 60 decimals are asked for, far more than the 17 significant digits that identify a
    // double, so the engine has to produce the exact binary value in decimal.
    const char* floatFormats[] = {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%10.4f", "%-12.2f|", "%+f", "% .3f",
                                  "%012.3f", "%#.0f", "%.17f", "%.25f", "%.60f"};
    // A tie may stand here only if rounding down and rounding to even agree. 0.5 with %.0f gives 0
    // both ways, but 3.5 would give 3 here and 4 in a library that rounds to even.
    const double values[] = {0.0, 1.0, 0.1, 0.12, 0.5, 1.2, 1.005, 2.675, 0.45, 12.0, 99.995, 999999.9999996,
                             123456789.125e3, 1e22, 1e23, 5e-324, 2.2250738585072014e-308, 0.3, 1.0 / 3, 2.0 / 3,
                             -0.7, -123.456, 4.35, 1e-7, 9.5e-5, 1e300, DBL_MAX};
    for (const char* f : floatFormats) {
        for (double v : values) EXPECT_EQ(Print(f, v), CPrint(f, v)) << f << " " << v;
    }
    const char* stringFormats[] = {"%s", "%10s", "%-10s|", "%.2s", "%10.3s", "%.0s"};
    for (const char* f : stringFormats) {
        for (const char* s : {"", "a", "hello", "longer text"}) EXPECT_EQ(Print(f, s), CPrint(f, s)) << f << " " << s;
    }
    EXPECT_EQ(Print("%c%5c%-3c|", 'a', 'b', 'c'), "a    bc  |");
}

TEST(Print, FloatingPointDigitsAreCorrectlyRounded) {
    EXPECT_EQ(Print("%f", 0.12), "0.120000");
    EXPECT_EQ(Print("%.1f", 1.2), "1.2");
    EXPECT_EQ(Print("%g", 12.0), "12");
    EXPECT_EQ(Print("%g", 0.1), "0.1");
    EXPECT_EQ(Print("%.15g", 0.3), "0.3");
    // The double nearest to 0.3 lies slightly below it, which 17 digits reveal and 15 digits hide.
    EXPECT_EQ(Print("%.17g", 0.3), "0.29999999999999999");
    EXPECT_EQ(Print("%e", 123.456), "1.234560e+002");
    // Four digits of 9.9996 round up to 10.00, so the carry must also raise the exponent from 0 to
    // 1.
    EXPECT_EQ(Print("%.3e", 9.9996), "1.000e+001");
    // The smallest double is about 4.94e-324, which rounds to 5 at one digit. Three exponent
    // digits are a minimum that this value already fills.
    EXPECT_EQ(Print("%.0e", 5e-324), "5e-324");
    EXPECT_EQ(Print("%G", 1e-10), "1E-010");
    // Rounding up at the largest double ends.
    EXPECT_EQ(Print("%.0e", DBL_MAX), "2e+308");
    // 1.797e+308 becomes 1.80 at three digits, and %g then drops the trailing zero.
    EXPECT_EQ(Print("%.3g", DBL_MAX), "1.8e+308");
    // The mantissa is just below 2, so rounding carries to 2 to the power 1024. No double holds
    // that, so the carry has to happen in the digits.
    EXPECT_EQ(Print("%.0a", DBL_MAX), "0x1p+1024");
    EXPECT_EQ(Print("%.0f", DBL_MAX), CPrint("%.0f", DBL_MAX));
}

TEST(Print, OwnFloatingPointForms) {
    // Exact halves round down.
    EXPECT_EQ(Print("%.2f", 0.125), "0.12");
    EXPECT_EQ(Print("%.2f", 0.126), "0.13");
    EXPECT_EQ(Print("%.0f", 2.5), "2");
    // This case tells the rule apart from rounding to even, which would give 4. The 2.5 above
    // gives 2 under both rules.
    EXPECT_EQ(Print("%.0f", 3.5), "3");
    EXPECT_EQ(Print("%.2f", 0.375), "0.37");
    EXPECT_EQ(Print("%.1e", 2.25), "2.2e+000");
    // Three exponent digits.
    EXPECT_EQ(Print("%e", 0.0), "0.000000e+000");
    EXPECT_EQ(Print("%e", 1.0), "1.000000e+000");
    EXPECT_EQ(Print("%g", 100000.0), "100000");
    // %g has a precision of 6 here, so an exponent of 6 switches to the exponent form while 100000
    // with exponent 5 stays plain. At the small end, -4 stays plain and -5 switches.
    EXPECT_EQ(Print("%g", 1000000.0), "1e+006");
    EXPECT_EQ(Print("%g", 1234567.0), "1.23457e+006");
    EXPECT_EQ(Print("%g", 0.0001), "0.0001");
    EXPECT_EQ(Print("%g", 0.00001), "1e-005");
    EXPECT_EQ(Print("%#g", 1.0), "1.00000");
    // The # flag keeps trailing zeros, so three significant digits of 0.0001 need six decimals.
    EXPECT_EQ(Print("%#.3g", 0.0001), "0.000100");
    EXPECT_EQ(Print("%g", 0.0), "0");
    // A precision of 0 counts as 1 for %g, and 25 is then a tie between 2e+001 and 3e+001 that
    // goes down.
    EXPECT_EQ(Print("%.0g", 25.0), "2e+001");
    // Negative zero has no sign.
    EXPECT_EQ(Print("%f", -0.0), "0.000000");
    EXPECT_EQ(Print("%+.1f", 0.25), "+0.2");
    // Hexadecimal.
    EXPECT_EQ(Print("%a", 1.0), "0x1.000000p+0");
    // 255.5 is 1.99609375 times 128, and the fraction is 255/256, or FF in hexadecimal. Without a
    // precision %a writes six digits.
    EXPECT_EQ(Print("%A", 255.5), "0x1.FF0000P+7");
    EXPECT_EQ(Print("%.13a", 0.1), "0x1.999999999999ap-4");
    EXPECT_EQ(Print("%.1a", 1.03125), "0x1.0p+0");   // exactly half of the last digit: down
    EXPECT_EQ(Print("%.1a", 1.03126), "0x1.1p+0");
    // 1.75 rounds up to 2, which is written as 1 with the exponent raised by one.
    EXPECT_EQ(Print("%.0a", 1.75), "0x1p+1");
    EXPECT_EQ(Print("%a", 0.0), "0x0.000000p+0");
    // A subnormal value is shifted until its leading digit is 1, so the exponent goes below -1022.
    EXPECT_EQ(Print("%.2a", 5e-324), "0x1.00p-1074");
    EXPECT_EQ(Print("%.15a", 1.0), "0x1.000000000000000p+0");
    // Infinities and NaNs.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The letters take the place of decimals: #INF fills four of the six and zeros fill the rest.
    EXPECT_EQ(Print("%f", inf), "1.#INF00");
    EXPECT_EQ(Print("%f", nan), "1.#QNAN0");
    // The sign of a NaN is dropped, while negative infinity below keeps its minus.
    EXPECT_EQ(Print("%f", -nan), "1.#QNAN0");
    EXPECT_EQ(Print("%e", inf), "1.#INF00e+000");
    EXPECT_EQ(Print("%g", nan), "1.#QNAN");
    EXPECT_EQ(Print("%.2f", inf), "1.#J");
    EXPECT_EQ(Print("%.1f", nan), "1.$");
    EXPECT_EQ(Print("%.3f", nan), "1.#QO");
    // The first character dropped is #, whose code is below that of 5, so the 1 stays.
    EXPECT_EQ(Print("%.0f", inf), "1");
    EXPECT_EQ(Print("%#.0f", inf), "1.");
    EXPECT_EQ(Print("%a", -inf), "-0x1.#INF00p+0");
    EXPECT_EQ(Print("%010f", -inf), "-01.#INF00");
    EXPECT_EQ(Print("%10.2f|%-6.1f|", inf, nan), "      1.#J|1.$   |");
}

TEST(Print, IntegersAndFields) {
    EXPECT_EQ(Print("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
    EXPECT_EQ(Print("%+.3d", 7), "+007");
    EXPECT_EQ(Print("%#x", 0), "0x0");
    EXPECT_EQ(Print("%#o", 8), "010");
    // The prefix is added even when the only digit is already 0.
    EXPECT_EQ(Print("%#o", 0), "00");
    EXPECT_EQ(Print("%.0d|", 0), "|");
    // The plus and space flags have no effect on unsigned conversions.
    EXPECT_EQ(Print("%+u % x", 5u, 5u), "5 5");
    EXPECT_EQ(Print("%05.3d", 7), "  007");  // no zero padding with a precision
    EXPECT_EQ(Print("%lld", 1LL << 40), "1099511627776");
    EXPECT_EQ(Print("%hd", 65535), "-1");
    // Only the low 16 bits are used: 0x12345 becomes 0x2345, which is 9029.
    EXPECT_EQ(Print("%hu", 0x12345), "9029");
    EXPECT_EQ(Print("%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 3), "   1|2  |003");
    // A negative width from an argument gives no padding, unlike C, where it means left alignment.
    // A negative precision counts as not given.
    EXPECT_EQ(Print("%*d|%.*d", -4, 1, -1, 2), "1|2");
    // A pointer shows all of its digits, upper case.
    const int digits = int(sizeof(void*) * 2);
    EXPECT_EQ(Print("%p", reinterpret_cast<void*>(0x12AB)), std::string(size_t(digits - 4), '0') + "12AB");
    // With bit 31 set, a pointer widened with its sign would show F digits in the upper half on a
    // 64-bit build.
    EXPECT_EQ(Print("%p", reinterpret_cast<void*>(uintptr_t(1) << 31)), std::string(size_t(digits - 8), '0') + "80000000");
    EXPECT_EQ(Print("%#p", reinterpret_cast<void*>(0xAB)), "0X" + std::string(size_t(digits - 2), '0') + "AB");
}

TEST(Print, MalformedAndSpecialConversions) {
    // An unknown conversion prints its own letter, ignores the width and reads no argument.
    EXPECT_EQ(Print("100%% %5q"), "100% q");
    EXPECT_EQ(Print("a%"), "a");
    EXPECT_EQ(Print("%n%Z|"), "|");
    // A flag after the width is not a flag any more: the minus becomes an unknown conversion and
    // prints itself, and the d that follows is plain text.
    EXPECT_EQ(Print("%5-d|", 3), "-d|");
    EXPECT_EQ(Print("%.5.2d", 3), ".2d");
    EXPECT_EQ(Print("%hh", 3), "h");
    EXPECT_EQ(Print("%s|%s", nullptr, "x"), "|x");
}

TEST(Print, TextsInOtherFormats) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    char16_t wide[64];
    EXPECT_EQ(WideString_FormatN(wide, 64, u"%s|%S|%c|%C", u"\u3042bc", "\xE3\x81\x84", u'\u3046', 'z'), 9);
    EXPECT_EQ(std::u16string(wide), u"\u3042bc|\u3044|\u3046|z");
    // The precision counts units of the result, so %.2s cuts the three-byte character after two
    // bytes.
    EXPECT_EQ(Print("%S|%C|%.2s|%5S|", u"\u3042", u'\u3044', "\xE3\x81\x82", u"ab"), "\xE3\x81\x82|\xE3\x81\x84|\xE3\x81|   ab|");
    // The 0 flag pads strings with zeros too, unless the minus flag is set.
    EXPECT_EQ(Print("%05s|%-05s|", "ab", "ab"), "000ab|ab   |");

    // A Shift-JIS engine with UTF-8 and UTF-32 arguments.
    char sjis[32];
    // The length is five bytes because the converted character takes two in Shift-JIS.
    EXPECT_EQ(String_FormatN(CHAR_CODE_SHIFTJIS, 0, CHAR_CODE_SHIFTJIS, CHAR_CODE_UTF32LE, sjis, 32, "[%S]%d", U"\u3042", 5), 5);
    EXPECT_EQ(std::string(sjis), "[\x82\xA0]5");
    // A UTF-32 engine.
    char32_t utf32[32];
    EXPECT_EQ(String_FormatN(CHAR_CODE_UTF32LE, 1, CHAR_CODE_UTF8, CHAR_CODE_UTF32LE, utf32, 32, U"%s%S %.2f", U"\U0001F600", "\xC3\xA9", 1.5), 7);
    EXPECT_EQ(std::u32string(utf32), U"\U0001F600\u00E9 1.50");
    // A long string goes through an allocated working buffer.
    const std::string longText(3000, 'x');
    static char16_t big[4096];
    EXPECT_EQ(WideString_FormatN(big, 4096, u"%S", longText.c_str()), 3000);
}

TEST(Print, BoundedOutput) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    char out[16];
    EXPECT_EQ(CharString_FormatN(out, 4, "abcdef"), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(CharString_FormatN(out, 1, "abc"), 0);
    EXPECT_STREQ(out, "");
    // The marker shows that a size of 0 writes nothing, not even a terminator.
    out[0] = 'x';
    EXPECT_EQ(CharString_FormatN(out, 0, "abc"), 0);
    EXPECT_EQ(out[0], 'x');
    // A conversion cut short ends only its own output.
    EXPECT_EQ(CharString_FormatN(out, 8, "%10d", 5), 7);
    EXPECT_STREQ(out, "       ");
    // A character that does not fit whole is not cut.
    EXPECT_EQ(CharString_FormatN(out, 3, "a\xE3\x81\x82"), 1);
    EXPECT_STREQ(out, "a");
    char16_t wide[3];
    // The letter, the surrogate pair and the terminator need four units and only three exist, so
    // the pair is dropped whole.
    EXPECT_EQ(WideString_FormatN(wide, 3, u"a\U0001F600"), 1);
    // A huge width or precision stops at the end of the destination.
    EXPECT_EQ(CharString_FormatN(out, 16, "%2000000000d", 1), 15);
    EXPECT_EQ(CharString_FormatN(out, 16, "%.2000000000f", 1.0), 15);
    EXPECT_STREQ(out, "1.0000000000000");
}

}  // namespace
