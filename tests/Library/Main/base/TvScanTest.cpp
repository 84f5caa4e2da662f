/*
 * Checks String_Scan, the engine's counterpart to sscanf. Inputs on which both should agree are
 * run through sscanf or strtod for the expected values, and the rest are compared with fixed
 * results that show where the engine goes its own way. Scan wraps the call for UTF-8 text, while
 * the last test calls String_Scan directly for UTF-16 and Shift-JIS. Targets are preset in many
 * cases so that one left unwritten can be told from one that was stored.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TvChar.h"

using namespace Tovix;

namespace {

// The targets are pointers passed on as variable arguments, so their types must match the format.
template <typename... T>
int Scan(const char* input, const char* format, T... targets) {
    return String_Scan(CHAR_CODE_UTF8, 0, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, input, format, targets...);
}

TEST(Scan, IntegersAgreeWithTheCLibrary) {
    struct Case {
        const char* Input;
        const char* Format;
    };
    const Case cases[] = {
        {"  -12 34", "%d %d"}, {"12345", "%3d%d"}, {"7,8", "%d,%d"}, {"ff 17", "%x %o"}, {"FF10", "%2X%X"},
        {"017 9", "%i %i"},    {"-0x1f 2", "%i %i"}, {"123abc", "%d%x"}, {"x", "%d"}, {"", "%d"},
        {"4294967295 -1", "%u %d"}, {"1 2", "%*d %d"}, {"  9\t\n10", "%d%d"}, {"5-6", "%d-%d"},
    };
    for (const Case& c : cases) {
        // Both targets are passed even when the format has a single conversion. The unused one
        // must keep -7 on both sides.
        int ours[2] = {-7, -7}, theirs[2] = {-7, -7};
        const int n = Scan(c.Input, c.Format, &ours[0], &ours[1]);
        const int expected = std::sscanf(c.Input, c.Format, &theirs[0], &theirs[1]);
        SCOPED_TRACE(testing::Message() << c.Input << " with " << c.Format);
        // sscanf returns EOF, a negative value, when the input ends before the first conversion.
        // The engine returns 0 there.
        EXPECT_EQ(n, expected < 0 ? 0 : expected);
        EXPECT_EQ(ours[0], theirs[0]);
        EXPECT_EQ(ours[1], theirs[1]);
    }
}

TEST(Scan, FloatsStringsAndSetsAgreeWithTheCLibrary) {
    const char* floatInputs[] = {"1.5e2", "0.3", "-2.25", "1e-3", "123456.789", ".5", "7.", "3e+2x", "1.7976931348623157e308",
                                 "0.1", "2.2250738585072014e-308", "12345678901234567890", "1e400", "1e-400"};
    // The last two inputs lie outside the range of a double, and 3e+2x must stop before the x.
    for (const char* input : floatInputs) {
        double ours = -1, theirs = -1;
        EXPECT_EQ(Scan(input, "%lf", &ours), std::sscanf(input, "%lf", &theirs)) << input;
        // The comparison is exact on purpose: an error in the last bit counts as a failure.
        EXPECT_EQ(ours, theirs) << input;
        // %f is checked separately because the range of float is smaller: 1.7976931348623157e308
        // fits a double but not a float.
        float oursFloat = -1, theirsFloat = -1;
        Scan(input, "%f", &oursFloat);
        std::sscanf(input, "%f", &theirsFloat);
        EXPECT_EQ(oursFloat, theirsFloat) << input;
    }
    char a[16] = {}, b[16] = {}, ca[16] = {}, cb[16] = {};
    EXPECT_EQ(Scan("abc", "%2s%s", a, b), 2);
    std::sscanf("abc", "%2s%s", ca, cb);
    EXPECT_EQ(std::string(a), ca);
    EXPECT_EQ(std::string(b), cb);
    EXPECT_EQ(Scan("  hello world", "%s %s", a, b), 2);
    EXPECT_EQ(std::string(a) + "|" + b, "hello|world");
    EXPECT_EQ(Scan("hello world", "%[a-z]", a), 1);
    EXPECT_EQ(std::string(a), "hello");
    EXPECT_EQ(Scan("abc-def", "%[^-]-%3c", a, b), 2);
    EXPECT_EQ(std::string(a), "abc");
    // %3c writes no terminator, so b still holds the end of the earlier word after def and only
    // three characters are compared.
    EXPECT_EQ(std::string(b, 3), "def");
    // A minus at the start of a set stands for itself and does not form a range.
    EXPECT_EQ(Scan("a-b]c", "%[-ab]", a), 1);
    EXPECT_EQ(std::string(a), "a-b");
    int n = 0;
    EXPECT_EQ(Scan("zyx9", "%[x-z]%d", a, &n), 2);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(std::string(a), "zyx");
}

TEST(Scan, FloatsAreCorrectlyRounded) {
    // Random decimal texts of many lengths and exponents against strtod.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    // A xorshift generator with a fixed start gives the same texts on every run. The state must
    // not be zero, since it would then stay zero.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string text = std::to_string(next() % 10);
        // With 0 digits the text has a bare point, as in 7.e12, which must be accepted too.
        const int digits = int(next() % 40);
        text += ".";
        for (int j = 0; j < digits; ++j) text += char('0' + next() % 10);
        text += 'e';
        // Exponents run from -330 to 329, past both ends of the double range, so subnormal, zero
        // and infinite results can occur.
        text += std::to_string(int(next() % 660) - 330);
        double ours = -1;
        ASSERT_EQ(Scan(text.c_str(), "%lf", &ours), 1);
        EXPECT_EQ(ours, std::strtod(text.c_str(), nullptr)) << text;
    }
}

TEST(Scan, OwnRules) {
    int x = -7, y = -7;
    // A leading plus is not accepted, unlike in sscanf.
    EXPECT_EQ(Scan("+5", "%d", &x), 0);
    // %x knows no 0x prefix: it reads the 0 and stops at the x. %i below does take the prefix and
    // gives 31.
    EXPECT_EQ(Scan("0x1F", "%x", &x), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(Scan("0x1F", "%i", &x), 1);
    EXPECT_EQ(x, 31);
    EXPECT_EQ(Scan("017", "%i", &x), 1);
    EXPECT_EQ(x, 15);
    x = -7;
    // A single 0 followed by a space yields no value for %i, and the target stays untouched.
    EXPECT_EQ(Scan("0 ", "%i", &x), 0);
    EXPECT_EQ(x, -7);
    // A mismatch consumes the code and does not end the scan.
    EXPECT_EQ(Scan("ay5", "abc%d", &x), 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(Scan("xyz", "abc%d", &x), 0);
    // A width of 0 leaves no room for a digit, so nothing is stored.
    EXPECT_EQ(Scan("12", "%0d", &x), 0);
    EXPECT_EQ(Scan("-", "%d", &x), 0);
    // The sign uses up the width of 1, so no digit can follow.
    EXPECT_EQ(Scan("-5", "%1d", &x), 0);
    short s = 0;
    long long big = 0;
    // Values too large for the target wrap instead of stopping at its limit. 18446744073709551617
    // is 2 to the power 64 plus 1, so 1 remains.
    EXPECT_EQ(Scan("70000 18446744073709551617", "%hd %I64d", &s, &big), 2);
    EXPECT_EQ(s, short(70000 - 65536));
    EXPECT_EQ(big, 1);
    // Unknown conversions count without reading and are then matched as text.
    EXPECT_EQ(Scan("q5", "%q%d", &x), 2);
    // The count of 2 is made of the unknown %q and the %d, though only %d stored something.
    EXPECT_EQ(x, 5);
    // %% matches a percent sign but does not add to the count.
    EXPECT_EQ(Scan("50%", "%d%%", &x), 1);
    EXPECT_EQ(Scan("%7", "%%%d", &x), 1);
    EXPECT_EQ(x, 7);
    // Characters count even at the end of the input; sets with a length or
    // without a closing bracket end the scan.
    char c[4] = {'#', '#', '#', '#'};
    // The conversion counts although there is no character to store, so a count of 1 does not
    // prove that c was written.
    EXPECT_EQ(Scan("", "%c", c), 1);
    EXPECT_EQ(c[0], '#');
    EXPECT_EQ(Scan("ab", "%l[ab]", c), 0);
    EXPECT_EQ(Scan("ab", "%[ab", c), 0);
    // The bracket closes the set at once, whereas C would take it as a member. The empty set
    // matches nothing but still counts and stores an empty string.
    EXPECT_EQ(Scan("ab", "%[]", c), 1);
    EXPECT_EQ(c[0], 0);
    // A long exponent does not run without bound.
    double d = -1;
    EXPECT_EQ(Scan("1e99999999999999999999", "%lf", &d), 1);
    // Only a lower bound is tested, so infinity passes as well.
    EXPECT_GT(d, 1e308);
    EXPECT_EQ(Scan("1e-99999999999999999999", "%lf", &d), 1);
    EXPECT_EQ(d, 0.0);
    (void)y;
}

TEST(Scan, WideTextAndOtherFormats) {
    unsigned vendor = 0, product = 0;
    EXPECT_EQ(String_Scan(CHAR_CODE_UTF16LE, 1, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, u"VID_045E", u"VID_%4X", &vendor), 1);
    EXPECT_EQ(vendor, 0x45Eu);
    EXPECT_EQ(String_Scan(CHAR_CODE_UTF16LE, 1, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, u"\\\\?\\HID#VID_046D&PID_C52B", u"\\\\?\\HID#VID_%4X&PID_%4X",
                          &vendor, &product), 2);
    EXPECT_EQ(product, 0xC52Bu);
    // %s in the own format, %S in the other one; widths count result units.
    char16_t wide[8] = {};
    char narrow[8] = {};
    // The character takes three UTF-8 bytes, so it fits the width of 4 even though it is one unit
    // in the input.
    EXPECT_EQ(String_Scan(CHAR_CODE_UTF16LE, 1, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, u"\u3042\u3044 \u3046", u"%s %4S", wide, narrow), 2);
    EXPECT_EQ(std::u16string(wide), u"\u3042\u3044");
    EXPECT_EQ(std::string(narrow), "\xE3\x81\x86");
    // A width of exactly three bytes still takes the whole character.
    EXPECT_EQ(String_Scan(CHAR_CODE_UTF16LE, 1, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, u"\u3046", u"%3S", narrow), 1);
    EXPECT_EQ(std::string(narrow), "\xE3\x81\x86");
    char sjis[8] = {};
    EXPECT_EQ(String_Scan(CHAR_CODE_SHIFTJIS, 0, CHAR_CODE_SHIFTJIS, CHAR_CODE_UTF16LE, "\x82\xA0 12", "%s %d", sjis, &vendor), 2);
    EXPECT_EQ(std::string(sjis), "\x82\xA0");
    EXPECT_EQ(vendor, 12u);
    // The function works on decoded character codes that end with a zero. It returns how many
    // leading ones are white space, here the four before x.
    const uint32_t codes[] = {' ', '\t', '\r', '\n', 'x', 0};
    EXPECT_EQ(String_SkipWhitespace(codes), 4);
}

}  // namespace
