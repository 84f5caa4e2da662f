/*
 * Checks how String_Convert carries text between character formats, then the format defaults, the
 * unit sizes and the wide formatter. In the conversions the destination size and the result are in
 * bytes, terminator included, even for 16-bit buffers, and a length of -1 reads up to the source's
 * terminator. The formatter instead counts characters and leaves the terminator out of its result.
 */
#include "TvChar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tovix;

namespace {

// Takes an explicit size so that zero bytes take part in the comparison.
std::string Bytes(const void* data, int size) { return std::string(static_cast<const char*>(data), size_t(size)); }

TEST(CharConvert, CharactersThatDoNotFitAreSkipped) {
    char16_t out[4] = {0x7777, 0x7777, 0x7777, 0x7777};
    EXPECT_EQ(String_Convert("A", -1, CHAR_CODE_UTF8, out, 4, CHAR_CODE_UTF16LE), 4);
    EXPECT_EQ(out[0], u'A');
    EXPECT_EQ(out[1], 0);
    // The letter and its terminator need four bytes. With three, the letter is dropped and only
    // the two-byte terminator is written; with one, not even that fits.
    EXPECT_EQ(String_Convert("A", -1, CHAR_CODE_UTF8, out, 3, CHAR_CODE_UTF16LE), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(String_Convert("A", -1, CHAR_CODE_UTF8, out, 1, CHAR_CODE_UTF16LE), 0);
}

TEST(CharConvert, UnicodeFormatsAmongThemselves) {
    char utf8[16];
    const char16_t smile[] = u"\U0001F600";
    // The surrogate pair is joined into one character: four UTF-8 bytes and the terminator.
    EXPECT_EQ(String_Convert(smile, -1, CHAR_CODE_UTF16LE, utf8, sizeof utf8, CHAR_CODE_UTF8), 5);
    EXPECT_EQ(Bytes(utf8, 4), "\xF0\x9F\x98\x80");

    uint8_t utf32be[12];
    EXPECT_EQ(String_Convert(utf8, -1, CHAR_CODE_UTF8, utf32be, sizeof utf32be, CHAR_CODE_UTF32BE), 8);
    // The length is given because the expected text holds zero bytes, the first of which would
    // otherwise end it.
    EXPECT_EQ(Bytes(utf32be, 8), std::string("\x00\x01\xF6\x00\x00\x00\x00\x00", 8));

    uint8_t utf16be[8];
    EXPECT_EQ(String_Convert(u"\u3042", -1, CHAR_CODE_UTF16LE, utf16be, sizeof utf16be, CHAR_CODE_UTF16BE), 4);
    EXPECT_EQ(Bytes(utf16be, 4), std::string("\x30\x42\x00\x00", 4));
}

TEST(CharConvert, InvalidUtf8FirstByteEndsTheString) {
    char16_t out[8];
    // 0x80 can only continue a character, so reading stops there and "cd" is lost. The literal is
    // split to keep c and d out of the hex escape.
    EXPECT_EQ(String_Convert("ab\x80" "cd", -1, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF16LE), 6);
    EXPECT_EQ(std::u16string(out), u"ab");
}

TEST(CharConvert, SingleByteTargetKeepsLatin1AndDropsTheRest) {
    char out[8];
    // U+0100 does not fit in one byte and is left out with no substitute, leaving E9, x and the
    // terminator.
    EXPECT_EQ(String_Convert(u"\u00E9\u0100x", -1, CHAR_CODE_UTF16LE, out, sizeof out, CHAR_CODE_ASCII), 3);
    EXPECT_EQ(Bytes(out, 3), std::string("\xE9x\0", 3));
}

TEST(CharConvert, SameFormatCopyCutsAndTerminates) {
    char out[4];
    EXPECT_EQ(String_Convert("abcd", -1, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF8), 4);
    EXPECT_STREQ(out, "abc");
    // An explicit length of 2 still gets a terminator, hence 3.
    EXPECT_EQ(String_Convert("abcd", 2, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF8), 3);
    EXPECT_STREQ(out, "ab");
}

TEST(CharConvert, MeasuringWithoutDestinationCountsEverything) {
    // Without a destination the size argument sets no limit: two characters of three bytes and a
    // terminator make 7.
    EXPECT_EQ(String_Convert(u"\u3042\u3044", -1, CHAR_CODE_UTF16LE, nullptr, 1, CHAR_CODE_UTF8), 7);
    EXPECT_EQ(String_Convert(u"abc", 2, CHAR_CODE_UTF16LE, nullptr, 0, CHAR_CODE_UTF8), 3);
}

TEST(CharConvert, CutCharactersNeverReadPastTheTerminator) {
    const char cutUtf8[] = "a\xE3";  // a three-byte lead directly before the terminator
    char16_t out[8];
    // Only a lower bound, for the letter and the terminator; what the cut character turns into is
    // left open.
    EXPECT_GE(String_Convert(cutUtf8, -1, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF16LE), 4);
    EXPECT_EQ(out[0], u'a');
    const char16_t cutPair[] = {u'b', 0xD83D, 0};
    char utf8[16];
    EXPECT_GE(String_Convert(cutPair, -1, CHAR_CODE_UTF16LE, utf8, sizeof utf8, CHAR_CODE_UTF8), 2);
    EXPECT_EQ(utf8[0], 'b');
}

TEST(CharFormat, DefaultsAndUnitSizes) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    EXPECT_EQ(DefaultCharFormat, CHAR_CODE_UTF8);
    EXPECT_EQ(DefaultWideFormat, CHAR_CODE_UTF16LE);
    EXPECT_EQ(CharSetIndex, 7);
    EXPECT_EQ(CharCode_GetUnitSize(CHAR_CODE_SHIFTJIS), 1);
    EXPECT_EQ(CharCode_GetUnitSize(CHAR_CODE_UTF16BE), 2);
    EXPECT_EQ(CharCode_GetUnitSize(CHAR_CODE_UTF32LE), 4);
    EXPECT_EQ(CharCode_GetUnitSize(12345), -1);
    EXPECT_EQ(CharCode_GetCharBytes("\x82\xA0", CHAR_CODE_SHIFTJIS), 2);
    // 0xA0 is no lead byte in Shift_JIS and counts as one byte, while 0x82 above takes the next
    // byte with it.
    EXPECT_EQ(CharCode_GetCharBytes("\xA0", CHAR_CODE_SHIFTJIS), 1);
    EXPECT_EQ(CharCode_GetCharBytes("\xFE", CHAR_CODE_UTF8), -1);
}

TEST(CharFormat, FormatEngine) {
    struct Case {
        const char16_t* Expected;
        int Written;
    };
    char16_t out[64];
    // The formatter runs while the arguments are evaluated, so out is already filled when the body
    // reads it.
    auto check = [&](const char16_t* expected, int written) {
        EXPECT_EQ(std::u16string(out), std::u16string(expected));
        EXPECT_EQ(written, int(std::u16string(expected).size()));
    };
    check(u"12:", WideString_FormatN(out, 64, u"%d:", 12));
    // The width counts the sign, and zero padding goes after it.
    check(u"[  -42][-42  ][-0042]", WideString_FormatN(out, 64, u"[%5d][%-5d][%05d]", -42, -42, -42));
    check(u"ff FF 0x1f 17 +5", WideString_FormatN(out, 64, u"%x %X %#x %o %+d", 255, 255, 31, 15, 5));
    // An unknown conversion prints its letter alone, without the width.
    check(u"100% q", WideString_FormatN(out, 64, u"100%% %5q"));
    check(u"\u3042bc|a", WideString_FormatN(out, 64, u"%s|%S", u"\u3042bc", "a"));
    // %hu keeps the low 16 bits, so 0xFFFFF prints as 65535.
    check(u"-9223372036854775807 65535", WideString_FormatN(out, 64, u"%lld %hu", -9223372036854775807LL, 0xFFFFF));
    check(u"abc", WideString_FormatN(out, 4, u"abcdef"));  // bounded, terminated
}

}  // namespace
