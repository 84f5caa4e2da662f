/*
 * Tests the string functions of TvChar.h on several character codes. One group works on code units
 * and never looks at whole characters, another decodes characters for case changes and searches,
 * and a third converts between text and integers. The last test covers the CharString_ and
 * WideString_ wrappers, which take their code from the default set by Base_SetCharCodeFormat or
 * from the unit type. Sizes given to the Safe functions are in bytes, even for wide text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TvChar.h"

using namespace Tovix;

namespace {

TEST(String, UnitWiseMembers) {
    EXPECT_EQ(String_Length(CHAR_CODE_UTF8, "\xE3\x81\x82\xE3\x81\x84"), 6);
    EXPECT_EQ(String_Length(CHAR_CODE_UTF32LE, U"ab"), 2);
    // An unknown character code gives a length of 0.
    EXPECT_EQ(String_Length(12345, "ab"), 0);

    char narrow[8];
    // The size includes the terminator, so 4 leaves room for three letters.
    String_CopySafe(CHAR_CODE_UTF8, narrow, 4, "abcdef");
    EXPECT_STREQ(narrow, "abc");
    char16_t wide[8] = {u'x', u'x', u'x'};
    // Four bytes are two UTF-16 units, one letter and the terminator. WideString_FormatN differs,
    // as its size counts units.
    String_CopySafe(CHAR_CODE_UTF16LE, wide, 4, u"abcdef");
    EXPECT_EQ(std::u16string(wide), u"a");
    narrow[0] = 'q';
    String_CopySafe(CHAR_CODE_UTF8, narrow, 0, "abc");
    EXPECT_EQ(narrow[0], 'q');

    char n4[6] = "#####";
    // Like strncpy, a short source is filled up with zeros to the count of 4, and the # behind it
    // stays.
    String_CopyN(CHAR_CODE_UTF8, n4, "ab", 4);
    EXPECT_EQ(std::string(n4, 5), std::string("ab\0\0#", 5));
    // A source longer than the count leaves no terminator, so the result is not a finished string
    // by itself.
    String_CopyN(CHAR_CODE_UTF8, n4, "abcdef", 4);
    EXPECT_EQ(std::string(n4, 5), "abcd#");
    // The smaller limit wins: the size of 2 stops the copy after xy, without a terminator,
    // although the count allows 4.
    String_CopyNSafe(CHAR_CODE_UTF8, n4, 2, "xyz", 4);
    EXPECT_EQ(std::string(n4, 5), "xycd#");

    char text[8] = "ab";
    String_Concat(CHAR_CODE_UTF8, text, "cd");
    EXPECT_STREQ(text, "abcd");
    // The limit of 6 covers the whole result with the text already there, so only e still fits.
    String_ConcatSafe(CHAR_CODE_UTF8, text, 6, "efgh");
    EXPECT_STREQ(text, "abcde");
    String_ConcatSafe(CHAR_CODE_UTF8, text, 6, "z");
    EXPECT_STREQ(text, "abcde");
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    String_ConcatSafe(CHAR_CODE_UTF8, unterminated, 4, "z");  // full: nothing changes, nothing read past
    EXPECT_EQ(std::string(unterminated, 4), "abcd");

    EXPECT_EQ(String_Compare(CHAR_CODE_UTF8, "abc", "abd"), -1);
    EXPECT_EQ(String_Compare(CHAR_CODE_UTF8, "ab", "a"), 1);
    EXPECT_EQ(String_Compare(CHAR_CODE_UTF8, "\xE3", "a"), 1);  // units compare unsigned
    EXPECT_EQ(String_CompareN(CHAR_CODE_UTF16LE, u"abX", u"abY", 2), 0);
    EXPECT_EQ(String_CompareAscii(CHAR_CODE_UTF16LE, u"abc", "abc"), 0);
    EXPECT_EQ(String_CompareAscii(CHAR_CODE_UTF32LE, U"abc", "abd"), -1);

    // A match may start on the trail byte of a Shift-JIS character.
    const char* sjis = "\x83\x5C" "x";
    // The bytes 83 5C form one Shift-JIS character, yet the search works on units and finds 5C at
    // offset 1.
    EXPECT_EQ(String_FindString(CHAR_CODE_SHIFTJIS, sjis, "\x5Cx"), sjis + 1);
    EXPECT_EQ(String_FindString(CHAR_CODE_UTF8, "", "a"), nullptr);
    // An empty text gives null even for an empty pattern, while an empty pattern in a text with
    // content matches at its start.
    EXPECT_EQ(String_FindString(CHAR_CODE_UTF8, "", ""), nullptr);
    const char* ab = "ab";
    EXPECT_EQ(String_FindString(CHAR_CODE_UTF8, ab, ""), ab);
    const char32_t* abab = U"abab";
    EXPECT_EQ(String_FindString(CHAR_CODE_UTF32LE, abab, U"ba"), abab + 1);
}

TEST(String, CharacterWiseMembers) {
    EXPECT_EQ(String_CompareNoCase(CHAR_CODE_UTF8, "abc", "ABC"), 0);
    EXPECT_EQ(String_CompareNoCase(CHAR_CODE_UTF8, "a", "B"), -1);
    EXPECT_EQ(String_CompareNoCase(CHAR_CODE_UTF8, "\xE3\x81\x82", "z"), 1);  // longer character is larger
    EXPECT_EQ(WideString_CompareNoCase(u"Hello", u"hELLO"), 0);

    // The character search decodes: it does not find the Shift-JIS trail byte.
    const char* sjis = "\x83\x5C" "\\";
    // The trail byte at offset 1 has the same value as a backslash but is skipped as part of its
    // character, so the real one at offset 2 is found.
    EXPECT_EQ(String_FindChar(CHAR_CODE_SHIFTJIS, sjis, '\\'), sjis + 2);
    const char* broken = "a\x80" "b";
    // A stray continuation byte must not swallow the letter after it.
    EXPECT_EQ(String_FindChar(CHAR_CODE_UTF8, broken, 'b'), broken + 2);
    const char16_t* wide = u"a\U0001F600b";
    // The character is given as a code point and found at the first unit of its surrogate pair.
    // The pair takes two units, so b stands at index 3.
    EXPECT_EQ(String_FindChar(CHAR_CODE_UTF16LE, wide, 0x1F600), wide + 1);
    EXPECT_EQ(WideString_FindChar(wide, u'b'), wide + 3);

    char text[] = "abC\xE3\x81\x82xyz";
    // The text is changed in place. The three-byte character between the letters must come through
    // unchanged.
    String_ToUpper(CHAR_CODE_UTF8, text);
    EXPECT_STREQ(text, "ABC\xE3\x81\x82XYZ");
    String_ToLower(CHAR_CODE_UTF8, text);
    EXPECT_STREQ(text, "abc\xE3\x81\x82xyz");
    char32_t utf32[] = U"mIx";
    String_ToUpper(CHAR_CODE_UTF32BE, utf32);  // big-endian units: no letter decodes as one
    EXPECT_EQ(std::u32string(utf32), U"mIx");
}

TEST(String, NumberConversions) {
    struct Case {
        const char* Text;
        int Value;
    };
    // Values beyond the int range stop at its limits. Leading zeros don't count towards overflow,
    // and a space after the sign ends the number with 0.
    const Case cases[] = {
        {"  -12x", -12}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {"+", 0}, {"x1", 0},
        {"0000000000005", 5}, {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"\t\n+42", 42}, {"- 1", 0}, {"00000000000000000000000000000000001", 1}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String_ToInt(CHAR_CODE_UTF8, c.Text), c.Value) << c.Text;
        // Widening byte by byte is enough because the texts are plain ASCII.
        std::u16string wide(c.Text, c.Text + std::strlen(c.Text));
        EXPECT_EQ(String_ToInt(CHAR_CODE_UTF16LE, wide.c_str()), c.Value) << c.Text;
    }
    EXPECT_EQ(String_ToInt(CHAR_CODE_UTF8, nullptr), 0);
    EXPECT_EQ(String_ToInt(CHAR_CODE_UTF8, std::string(300, '1').c_str()), 2147483647);
    // The 64-bit conversion wraps where the int one stops at the limit: 2 to the power 64 plus 1
    // gives 1.
    EXPECT_EQ(String_ToInt64(CHAR_CODE_UTF8, "18446744073709551617"), 1);
    EXPECT_EQ(String_ToInt64(CHAR_CODE_UTF8, "-9223372036854775808"), INT64_MIN);
    // 256 digits give -1 instead of a converted value, while 255 are still read. A caller can't
    // tell this -1 from the text -1.
    EXPECT_EQ(String_ToInt64(CHAR_CODE_UTF8, std::string(256, '1').c_str()), -1);
    EXPECT_EQ(String_ToInt64(CHAR_CODE_UTF8, std::string(255, '0').c_str()), 0);

    char out[40];
    // A negative number is written as a minus and its magnitude in any base, not as two's
    // complement digits. The cast is needed because the function returns an untyped pointer.
    EXPECT_STREQ(static_cast<char*>(String_FromInt(CHAR_CODE_UTF8, -255, out, 16)), "-ff");
    EXPECT_STREQ(static_cast<char*>(String_FromInt(CHAR_CODE_UTF8, 0, out, 10)), "0");
    // The magnitude 2147483648 does not fit an int, so negating the value as an int would
    // overflow.
    EXPECT_STREQ(static_cast<char*>(String_FromInt(CHAR_CODE_UTF8, -2147483647 - 1, out, 10)), "-2147483648");
    EXPECT_STREQ(static_cast<char*>(String_FromInt(CHAR_CODE_UTF8, 35, out, 36)), "z");
    // A base of 1 is not usable and leaves an empty string.
    EXPECT_STREQ(static_cast<char*>(String_FromInt(CHAR_CODE_UTF8, 5, out, 1)), "");
    char16_t wide[40];
    EXPECT_EQ(std::u16string(WideString_FromInt(-10, wide, 2)), u"-1010");
}

TEST(String, DefaultFormatWrappers) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    char narrow[8];
    CharString_Copy(narrow, "ab");
    CharString_ConcatSafe(narrow, sizeof narrow, "cdefghij");
    EXPECT_STREQ(narrow, "abcdefg");
    EXPECT_EQ(CharString_Length(narrow), 7);
    EXPECT_EQ(CharString_Compare(narrow, "abcdefg"), 0);
    CharString_CopySafe(narrow, 3, "xyz");
    EXPECT_STREQ(narrow, "xy");

    char16_t wide[8];
    WideString_Copy(wide, u"ab");
    WideString_Concat(wide, u"c");
    // sizeof gives 16 bytes, which is 8 units: seven letters and the terminator.
    WideString_ConcatSafe(wide, sizeof wide, u"defghij");
    EXPECT_EQ(std::u16string(wide), u"abcdefg");
    EXPECT_EQ(WideString_Compare(wide, u"abcdefh"), -1);
    // Four bytes are two units, so only x and y are replaced and the old c stays.
    WideString_CopyNSafe(wide, 4, u"xyz", 3);
    EXPECT_EQ(std::u16string(wide, 3), u"xyc");
    const char16_t* hello = u"hello";
    EXPECT_EQ(WideString_FindString(hello, u"ll"), hello + 2);
    char16_t upper[] = u"MiXed";
    EXPECT_EQ(std::u16string(WideString_ToUpper(upper)), u"MIXED");
}

}  // namespace
