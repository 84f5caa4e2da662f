/*
 * Checks text conversion between twelve character formats: whole strings through String_Convert,
 * single codes through CharCode_Convert, the per-character helpers and the choice of the default
 * formats. Expected results are either literal bytes or come from small reference converters here,
 * which walk the text one character at a time through a code page's Forward and Reverse tables.
 * Many inputs are then converted at a range of destination sizes, with filler bytes behind the
 * destination to reveal a write past its end. Returned lengths are in bytes and include the
 * terminator, one unit of the target format. The default-format test changes global variables and
 * puts them back.
 */
#include "TvChar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace Tovix;

namespace {

using Bytes = std::vector<uint8_t>;

const int AllFormats[] = {CHAR_CODE_SHIFTJIS, CHAR_CODE_GBK, CHAR_CODE_UHC, CHAR_CODE_BIG5,
                          CHAR_CODE_WINDOWS_1252, CHAR_CODE_ISO_IEC_8859_15, CHAR_CODE_ASCII, CHAR_CODE_UTF8,
                          CHAR_CODE_UTF16LE, CHAR_CODE_UTF16BE, CHAR_CODE_UTF32LE, CHAR_CODE_UTF32BE};

// Whether the format can hold the character, so that it comes back as the
// same character.
bool Holds(int format, uint32_t c) {
    // This format is treated as a plain byte, so codes up to 0xFF count as held, not just those up
    // to 0x7F.
    if (format == CHAR_CODE_ASCII) return c <= 0xFF;
    if (const CodePageTable* table = CodePage_GetTable(format)) {
        // The range check has to come first because c indexes Reverse. A zero entry means the page
        // has no code, and the way back through Forward rejects characters mapped in one direction
        // only. In 8859-15, for example, U+00A4 gives 0xA4, but 0xA4 gives U+20AC, so U+00A4 is
        // not held.
        return c <= 0xFFFF && table->Reverse[c] != 0 && table->Forward[table->Reverse[c]] == c;
    }
    // The Unicode formats hold everything up to 0x10FFFF, the highest code that UTF-16 surrogate
    // pairs can express.
    return c <= 0x10FFFF;
}

// The characters the format holds, encoded and terminated.
Bytes Encode(const std::u32string& text, int format) {
    Bytes out;
    for (uint32_t c : text) {
        if (!Holds(format, c)) continue;
        const CodePageTable* table = CodePage_GetTable(format);
        uint8_t unit[8];
        // CharCode_PutBounded takes a code of the target format, so a code page gets its Reverse
        // entry and the other formats get the character itself. Holds has limited c to 0x10FFFF,
        // so four of the eight bytes are the most that are used.
        const int n = CharCode_PutBounded(table ? table->Reverse[c] : c, format, unit, sizeof unit);
        out.insert(out.end(), unit, unit + n);
    }
    // The terminator is one zero unit of the format: 1, 2 or 4 bytes. An empty text therefore
    // still encodes to one unit.
    out.resize(out.size() + size_t(CharCode_GetUnitSize(format)), 0);
    return out;
}

// Filters the text down to what survives a conversion from a to b. The source cannot contain what
// a lacks, and the target has to drop what b lacks, so Encode(Keep(text, a, b), b) is the expected
// output for the pair.
std::u32string Keep(const std::u32string& text, int a, int b) {
    std::u32string kept;
    for (uint32_t c : text)
        if (Holds(a, c) && Holds(b, c)) kept += char32_t(c);
    return kept;
}

// Pairs of a code page and 32765 pass bytes through rather than characters;
// they are checked on their own below.
bool PassesBytes(int a, int b) {
    // The test works in both directions, so the order of the two formats does not matter to the
    // callers.
    return (a == CHAR_CODE_ASCII && CodePage_GetTable(b)) || (b == CHAR_CODE_ASCII && CodePage_GetTable(a));
}

// ASCII runs longer than a block of 16 units, broken by other characters.
const std::u32string LongMixedText =
    U"The quick brown fox jumps over the lazy dog 0123456\u65E5\u672C 37 characters of ASCII come here:)"
    U"\u00E9\\C[2]twenty ASCII chars\\C[0]\u00E0";

// Builds the expected bytes without String_Convert, from the tables and CharCode_PutBounded. A
// character that the target lacks must be dropped without ending the text. Each pair is run with
// ample room, then with a null destination, then at each size that is too small.
TEST(CharConvert, EveryPairOfFormatsForATableOfTexts) {
    const std::u32string texts[] = {
        U"Hello, world 123",
        U"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3042",  // Japanese
        U"\uD55C\uAD6D\uC5B4 \uAC00",                              // Korean
        U"\u4E2D\u6587\u4E00 abc",                                 // Chinese
        U"smile \U0001F600 and \U00020000",                        // beyond U+FFFF
        U"\u20AC\u0160\u0161\u017D\u017E\u0152\u0153\u0178",       // the replaced positions of 32764
        U"caf\u00E9 \u00E0 \u00FF",
        LongMixedText,
    };
    for (const auto& text : texts) {
        for (int from : AllFormats) {
            for (int to : AllFormats) {
                if (PassesBytes(from, to)) continue;
                const Bytes source = Encode(text, from);
                const Bytes expected = Encode(Keep(text, from, to), to);
                // The 16 spare bytes let an overlong result show as a wrong count instead of being
                // cut to the right one. The filler is not zero, so a terminator that was never
                // written is noticed in the comparison.
                Bytes out(expected.size() + 16, 0xCC);
                const int written = String_Convert(source.data(), -1, from, out.data(), out.size(), to);
                SCOPED_TRACE(testing::Message() << from << " -> " << to);
                ASSERT_EQ(written, int(expected.size()));
                EXPECT_EQ(Bytes(out.begin(), out.begin() + written), expected);
                // A null destination only measures: the return value is the full length in bytes,
                // terminator included, the same as for the real conversion.
                EXPECT_EQ(String_Convert(source.data(), -1, from, nullptr, 0x7FFFFFFF, to), written);
                // Every smaller destination: terminated, and never a write past its end.
                for (size_t size = 0; size < expected.size(); ++size) {
                    // Eight filler bytes lie behind the size that is passed on, and they must
                    // still be 0xCC after the call.
                    Bytes small(size + 8, 0xCC);
                    const int n = String_Convert(source.data(), -1, from, small.data(), size, to);
                    for (size_t i = size; i < small.size(); ++i) ASSERT_EQ(small[i], 0xCC) << "size " << size;
                    const int unit = CharCode_GetUnitSize(to);
                    // A destination that cannot take even one terminator unit yields 0, as 3 bytes
                    // do for UTF-32. From one unit upwards the result ends in a zero unit, and the
                    // returned length includes it, so the terminator starts at n - unit.
                    if (size < size_t(unit)) {
                        EXPECT_EQ(n, 0);
                    } else {
                        ASSERT_GE(n, unit);
                        ASSERT_LE(size_t(n), size);
                        for (int i = 0; i < unit; ++i) EXPECT_EQ(small[size_t(n - unit + i)], 0);
                    }
                }
            }
        }
    }
}

// Long ASCII runs go 16 units at a time: a source cut at any unit, and any
// destination too small for the leading run, give what one character at a
// time gives.
TEST(CharConvert, LongAsciiRunsKeepEveryBound) {
    for (int from : AllFormats) {
        for (int to : AllFormats) {
            if (PassesBytes(from, to) || from == to) continue;
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            const Bytes source = Encode(LongMixedText, from);
            const size_t unit = size_t(CharCode_GetUnitSize(from)), toUnit = size_t(CharCode_GetUnitSize(to));
            // Four output bytes for each source byte cover the widest growth, one ASCII byte into
            // a UTF-32 unit, so the conversions into buffers of this size are not cut by the
            // destination.
            Bytes whole(source.size() * 4 + 16);
            // The source size includes the terminator unit, so units runs from 0, an empty text,
            // up to the whole text without its terminator.
            for (size_t units = 0; units < source.size() / unit; ++units) {
                // The same units followed by a terminator. Ending a text by its length and ending
                // it by a terminator must give the same result, also where the cut falls inside a
                // character of several units.
                Bytes prefix(source.begin(), source.begin() + ptrdiff_t(units * unit));
                prefix.resize(prefix.size() + unit, 0);
                Bytes cut(whole.size()), terminated(whole.size());
                const int n = String_Convert(source.data(), int(units), from, cut.data(), cut.size(), to);
                ASSERT_EQ(n, String_Convert(prefix.data(), -1, from, terminated.data(), terminated.size(), to)) << units;
                // Both buffers start zeroed and are compared in full, so a stray byte behind the
                // terminator of one of them shows up as well.
                ASSERT_EQ(cut, terminated) << units;
            }
            // The text starts with 50 ASCII characters: a destination of k
            // characters and the terminator holds exactly the first k.
            const int full = String_Convert(source.data(), -1, from, whole.data(), whole.size(), to);
            // Makes sure that whole contains the leading 50 characters before the loop below
            // compares against them.
            ASSERT_GT(full, int(50 * toUnit));
            for (size_t k = 0; k <= 50; ++k) {
                // The extra toUnit - 1 bytes are too few for another unit and must stay unused.
                // For UTF-16 and k = 3 the buffer has 4 * 2 + 1 = 9 bytes, and 8 of them are
                // returned.
                Bytes small((k + 1) * toUnit + toUnit - 1, 0xCC);
                const int n = String_Convert(source.data(), -1, from, small.data(), small.size(), to);
                ASSERT_EQ(size_t(n), (k + 1) * toUnit) << k;
                EXPECT_TRUE(std::equal(small.begin(), small.begin() + ptrdiff_t(k * toUnit), whole.begin())) << k;
            }
        }
    }
}

#if !defined(_WIN32)
// A terminated text that ends at the last byte before an unreadable page is
// converted without touching that page.
TEST(CharConvert, ATextEndingAtAPageBoundary) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Maps two neighbouring pages, so that the second can be closed to reading. A read one byte
    // too far then faults at once instead of passing unnoticed.
    auto* pages = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    // Lengths 1 to 39 lie below, on and above one and two blocks of 16 units, so a block read
    // starts at many different distances from the closed page.
    for (size_t length = 1; length < 40; ++length) {
        for (int unit : {1, 2}) {
            // Places the text so that its terminator unit fills the last bytes of the readable
            // page. With length 1 and 2-byte units the text starts 4 bytes before the boundary.
            uint8_t* text = pages + page - (length + 1) * size_t(unit);
            std::memset(text, 0, (length + 1) * size_t(unit));
            for (size_t i = 0; i < length; ++i) text[i * size_t(unit)] = uint8_t('a' + i % 26);
            const int from = unit == 1 ? CHAR_CODE_UTF8 : CHAR_CODE_UTF16LE;
            char16_t wide[64];
            char narrow[64];
            const int n = unit == 1 ? String_Convert(text, -1, from, wide, sizeof wide, CHAR_CODE_UTF16LE)
                                    : String_Convert(text, -1, from, narrow, sizeof narrow, CHAR_CODE_SHIFTJIS);
            // ASCII letters take one unit on either side: length 3 gives 8 bytes in UTF-16 and 4
            // bytes in Shift-JIS, terminator included.
            EXPECT_EQ(size_t(n), (length + 1) * (unit == 1 ? 2u : 1u));
        }
    }
    munmap(pages, 2 * page);
}
#endif

TEST(CharConvert, CodePagesAndSingleBytesPassCodesThrough) {
    // The literals below are split after a hex escape because a following letter such as a or b
    // would be read as one more hex digit.
    char out[8];
    // From a code page the byte value itself, not its character.
    EXPECT_EQ(String_Convert("\x80" "a", -1, CHAR_CODE_WINDOWS_1252, out, sizeof out, CHAR_CODE_ASCII), 3);
    EXPECT_EQ(std::string(out), "\x80" "a");
    // From 32765 the byte value as a code of the target.
    EXPECT_EQ(String_Convert("\xE9", -1, CHAR_CODE_ASCII, out, sizeof out, CHAR_CODE_UTF8), 3);
    EXPECT_EQ(std::string(out), "\xC3\xA9");
    // Shift-JIS towards 32765 goes through Unicode: U+3042 has no byte.
    EXPECT_EQ(String_Convert("\x82\xA0" "b", -1, CHAR_CODE_SHIFTJIS, out, sizeof out, CHAR_CODE_ASCII), 2);
    EXPECT_EQ(std::string(out), "b");
}

TEST(CharConvert, CharactersThatDoNotFit) {
    char16_t out[4] = {0x7777, 0x7777, 0x7777, 0x7777};
    // The destination size counts bytes, not char16_t units: 4 bytes hold the letter and its
    // terminator exactly.
    EXPECT_EQ(String_Convert("A", -1, CHAR_CODE_UTF8, out, 4, CHAR_CODE_UTF16LE), 4);
    EXPECT_EQ(out[0], u'A');
    EXPECT_EQ(out[1], 0);
    // With 3 bytes the letter would leave no room for the terminator, so just the terminator is
    // stored and 2 is returned. With 1 byte not even that fits, and the result is 0.
    EXPECT_EQ(String_Convert("A", -1, CHAR_CODE_UTF8, out, 3, CHAR_CODE_UTF16LE), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(String_Convert("A", -1, CHAR_CODE_UTF8, out, 1, CHAR_CODE_UTF16LE), 0);
    // The direct pairs skip a character that does not fit and go on ...
    char utf8[4];
    // U+4E2D needs 3 bytes in UTF-8 and a fourth for the terminator, so it is skipped. The letter
    // after it needs 2 bytes in total and is still written.
    EXPECT_EQ(String_Convert(u"\u4E2Da", -1, CHAR_CODE_UTF16LE, utf8, 3, CHAR_CODE_UTF8), 2);
    EXPECT_EQ(std::string(utf8), "a");
    EXPECT_EQ(String_Convert("\x93\xFA\x96\x7B" "a", -1, CHAR_CODE_SHIFTJIS, utf8, 3, CHAR_CODE_UTF8), 2);
    EXPECT_EQ(std::string(utf8), "a");
    char16_t wide[3];
    // Here the first character fits: 2 bytes for it and 2 for the terminator use up the 4 bytes,
    // and the rest of the text is left out.
    EXPECT_EQ(String_Convert("\xE6\x97\xA5\xE6\x9C\xAC" "a", -1, CHAR_CODE_UTF8, wide, 4, CHAR_CODE_UTF16LE), 4);
    EXPECT_EQ(wide[0], u'\u65E5');
    // ... the general path stops there.
    EXPECT_EQ(String_Convert("\xD6\xD0" "a", -1, CHAR_CODE_GBK, utf8, 3, CHAR_CODE_UTF8), 1);
    EXPECT_EQ(std::string(utf8), "");
    // One byte more takes the 3-byte character and the terminator, which leaves nothing for the
    // letter a.
    EXPECT_EQ(String_Convert("\xD6\xD0" "a", -1, CHAR_CODE_GBK, utf8, 4, CHAR_CODE_UTF8), 4);
    EXPECT_EQ(std::string(utf8), "\xE4\xB8\xAD");
}

TEST(CharConvert, UnicodeFormatsAmongThemselves) {
    char utf8[16];
    EXPECT_EQ(String_Convert(u"\U0001F600", -1, CHAR_CODE_UTF16LE, utf8, sizeof utf8, CHAR_CODE_UTF8), 5);
    EXPECT_EQ(std::string(utf8), "\xF0\x9F\x98\x80");
    char sjis[8];
    // The character has no Shift-JIS code and is dropped, so the returned 1 is the terminator
    // alone.
    EXPECT_EQ(String_Convert(u"\U0001F600", -1, CHAR_CODE_UTF16LE, sjis, sizeof sjis, CHAR_CODE_SHIFTJIS), 1);

    uint8_t utf32be[12];
    // The input is the UTF-8 text that the first conversion of this test left in utf8, so this
    // call has to stay before utf8 is written again.
    EXPECT_EQ(String_Convert(utf8, -1, CHAR_CODE_UTF8, utf32be, sizeof utf32be, CHAR_CODE_UTF32BE), 8);
    EXPECT_EQ(Bytes(utf32be, utf32be + 8), (Bytes{0x00, 0x01, 0xF6, 0x00, 0, 0, 0, 0}));
    // UTF-32 values beyond UTF-16 are dropped; UTF-8 takes up to 31 bits.
    const uint32_t big[] = {0x110000, 'x', 0x7FFFFFFF, 0};
    char16_t wide[8];
    // Both out-of-range values disappear, which leaves x and the terminator, 4 bytes. The array
    // holds native integers passed as UTF-32LE, so the test relies on a little-endian machine.
    EXPECT_EQ(String_Convert(big, -1, CHAR_CODE_UTF32LE, wide, sizeof wide, CHAR_CODE_UTF16LE), 4);
    EXPECT_EQ(std::u16string(wide), u"x");
    // In UTF-8 the three values take 4, 1 and 6 bytes, which makes 12 with the terminator.
    EXPECT_EQ(String_Convert(big, -1, CHAR_CODE_UTF32LE, utf8, sizeof utf8, CHAR_CODE_UTF8), 12);
    EXPECT_EQ(std::string(utf8), "\xF4\x90\x80\x80x\xFD\xBF\xBF\xBF\xBF\xBF");
}

TEST(CharConvert, BrokenInput) {
    char16_t out[8];
    // An invalid UTF-8 first byte ends the string.
    EXPECT_EQ(String_Convert("ab\x80" "cd", -1, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF16LE), 6);
    EXPECT_EQ(std::u16string(out), u"ab");
    // A character cut by the terminator ends the string; nothing is read past it.
    for (const char* cut : {"a\xE3", "a\xE3\x81", "a\xF0\x9F\x98"}) {
        const size_t length = std::strlen(cut);
        // A heap copy that ends right at the terminator: a read past it leaves the allocation,
        // where a tool such as AddressSanitizer can report it.
        std::vector<char> exact(cut, cut + length + 1);
        EXPECT_EQ(String_Convert(exact.data(), -1, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF16LE), 4);
        EXPECT_EQ(std::u16string(out), u"a");
    }
    // 0x82 is a lead byte that needs a second byte, but the terminator follows. The text ends
    // after a, which gives 2 units or 4 bytes.
    std::vector<char> lead = {'a', '\x82', 0};
    EXPECT_EQ(String_Convert(lead.data(), -1, CHAR_CODE_SHIFTJIS, out, sizeof out, CHAR_CODE_UTF16LE), 4);
    // 0xD83D is a high surrogate followed by the terminator instead of its second half, so just
    // the b is converted.
    const std::vector<char16_t> cutPair = {u'b', 0xD83D, 0};
    char utf8[16];
    EXPECT_EQ(String_Convert(cutPair.data(), -1, CHAR_CODE_UTF16LE, utf8, sizeof utf8, CHAR_CODE_UTF8), 2);
    EXPECT_EQ(std::string(utf8), "b");
    // A given length that cuts a character: the character is not read.
    EXPECT_EQ(String_Convert("\xE3\x81\x82", 2, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF16LE), 2);
    // The length counts source units. Two units cover a and the high surrogate, and that
    // incomplete pair is left out.
    EXPECT_EQ(String_Convert(u"a\U0001F600", 2, CHAR_CODE_UTF16LE, utf8, sizeof utf8, CHAR_CODE_UTF8), 2);
    // Lone surrogates pass as they decode; a high surrogate takes the next unit.
    const char16_t lone[] = {0xDC00, 0xD800, u'A', 0};
    // 0xDC00 alone becomes 3 bytes. 0xD800 pairs with A as if it were a low surrogate: 0x10000
    // plus the low ten bits 0x41 gives 0x10041, 4 bytes in UTF-8. With the terminator that makes
    // 8.
    EXPECT_EQ(String_Convert(lone, -1, CHAR_CODE_UTF16LE, utf8, sizeof utf8, CHAR_CODE_UTF8), 8);
    EXPECT_EQ(std::string(utf8), "\xED\xB0\x80\xF0\x90\x81\x81");
}

TEST(CharConvert, UndefinedShiftJisPairIsDroppedNotATerminator) {
    // Pins the precondition of the test: the page has no character for 0x8540. Its Forward entry
    // of 0 must not be mistaken for the end of the text.
    ASSERT_EQ(CodePage_GetTable(CHAR_CODE_SHIFTJIS)->Forward[0x8540], 0);
    for (int to : {CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, CHAR_CODE_UTF32BE, CHAR_CODE_ASCII}) {
        uint8_t out[32];
        const int n = String_Convert("a\x85\x40" "b", -1, CHAR_CODE_SHIFTJIS, out, sizeof out, to);
        const int unit = CharCode_GetUnitSize(to);
        // The letters a and b and the terminator remain, whatever the target's unit size is. A
        // result of 2 units would mean that the text ended at the undefined pair.
        EXPECT_EQ(n, 3 * unit) << to;
        EXPECT_EQ(CharCode_CountChars(out, to), 2) << to;
    }
}

// The gap between the two ranges, 0xA0 to 0xDF, holds single bytes, among them the half-width
// katakana. Bytes from 0xFD upwards are read as single bytes too.
bool IsShiftJisLead(uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Shift-JIS into UTF-8 one character at a time through the page's table:
// a pair cut by the terminator or the length ends the text, a code the page
// does not define is dropped, and a character that does not fit before the
// terminator is skipped.
std::string ShiftJisToUtf8ByCharacter(const std::string& text, int units, size_t outBytes) {
    const CodePageTable* page = CodePage_GetTable(CHAR_CODE_SHIFTJIS);
    // A negative length means the whole string. A zero byte inside it still ends the loop below,
    // as it does in a terminated text.
    const size_t end = units < 0 ? text.size() : std::min(text.size(), size_t(units));
    std::string out;
    for (size_t at = 0; at < end && text[at] != 0;) {
        uint32_t code = uint8_t(text[at]);
        size_t bytes = 1;
        if (IsShiftJisLead(code)) {
            if (at + 1 >= end || text[at + 1] == 0) break;
            // The lead byte goes into the high half, so 0x82 and 0xA0 form 0x82A0, the index into
            // Forward.
            code = code << 8 | uint8_t(text[at + 1]);
            bytes = 2;
        }
        // The position moves on before a character can be dropped or skipped; otherwise the
        // continue below would visit the same bytes forever.
        at += bytes;
        uint8_t encoded[8];
        const int count = page->Forward[code] == 0 ? 0 : CharCode_PutBounded(page->Forward[code], CHAR_CODE_UTF8, encoded, 8);
        // The extra 1 reserves room for the terminator, which is not part of the returned string.
        // Callers therefore expect a written length of size() + 1. Passing SIZE_MAX as outBytes
        // keeps this check from skipping anything.
        if (count == 0 || out.size() + size_t(count) + 1 > outBytes) continue;
        out.append(reinterpret_cast<const char*>(encoded), size_t(count));
    }
    return out;
}

TEST(CharConvert, EveryShiftJisPairIntoUtf8AsThePageDefinesIt) {
    const CodePageTable* page = CodePage_GetTable(CHAR_CODE_SHIFTJIS);
    for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsShiftJisLead(lead)) continue;
        // Trail bytes start at 1 because a zero would be the terminator and cut the pair.
        for (uint32_t trail = 1; trail <= 0xFF; ++trail) {
            // The z behind the pair shows that the conversion goes on after it and takes the
            // second byte as part of the pair, also when the page does not define the code.
            const char text[] = {char(lead), char(trail), 'z', 0};
            char out[8];
            const int written = String_Convert(text, -1, CHAR_CODE_SHIFTJIS, out, sizeof out, CHAR_CODE_UTF8);
            uint8_t expected[8] = {};
            const uint32_t code = page->Forward[lead << 8 | trail];
            const int count = code == 0 ? 0 : CharCode_PutBounded(code, CHAR_CODE_UTF8, expected, sizeof expected);
            // The 2 stands for z and the terminator. For 0x82A0, a 3-byte character in UTF-8,
            // written is 5; for an undefined pair it is 2.
            ASSERT_EQ(written, count + 2) << std::hex << (lead << 8 | trail);
            ASSERT_EQ(std::string(out), std::string(reinterpret_cast<const char*>(expected), size_t(count)) + "z");
            // The pair cut by the length: nothing is read.
            ASSERT_EQ(String_Convert(text, 1, CHAR_CODE_SHIFTJIS, out, sizeof out, CHAR_CODE_UTF8), 1);
        }
    }
}

// Edge cases of Shift-JIS into UTF-8 at every destination size, against the
// character-by-character reading.
TEST(CharConvert, ShiftJisIntoUtf8EdgeCasesAtEveryDestinationSize) {
    struct Case {
        const char* Name;
        std::string Text;
        // Number of source bytes to convert, or -1 to read up to the terminator.
        int Units;
    };
    const Case cases[] = {
        {"empty", "", -1},
        {"ASCII and pairs", "a\x82\xA0" "b\x93\xFA\x96\x7B", -1},
        {"the first pair of the page", "\x81\x40", -1},
        {"the last pair of the page", "\xFC\x4B", -1},
        {"the last lead with the last trail", "\xFC\xFC", -1},
        {"pairs of two-byte characters", "\x81\x7E\x81\x80" "c", -1},
        {"undefined pairs", "\x85\x40\x81\x20\x81\x7F" "d", -1},
        {"single bytes around and between the lead ranges", "\x80\xA0\xA1\xDF\xFD\xFE\xFF" "e", -1},
        {"half-width katakana between pairs", "\x82\xA0\xB1\x82\xA2", -1},
        {"a lead cut by the terminator", "a\x82\xA0\x82", -1},
        {"a lead cut by the length", "a\x82\xA0\x82\xA2", 4},
        {"leads read as pairs, the last cut", "\x82\x82\x82", -1},
        {"a long run of pairs", std::string(80, '\0'), -1},
        {"ASCII runs of 15, 16 and 17 between pairs",
         "\x82\xA0" + std::string(15, 'a') + "\x82\xA2" + std::string(16, 'b') + "\x81\x80" + std::string(17, 'c') + "\x82\xA4",
         -1},
        {"ASCII, undefined and two-byte pairs and katakana mixed", "\x82\xA0x\x85\x40y\x81\x7E" "z\xB1w\x82\xA2", -1},
        {"ASCII after pairs cut by the length", "\x82\xA0\x82\xA2" "abcdefghijklmnopqrstu\x82\xA4", 12},
    };
    for (const Case& c : cases) {
        std::string text = c.Text;
        // Fills the 80 zero bytes of this case with 40 pairs. The third of each three is 0x8180, 2
        // bytes in UTF-8, and the others are 0x82A0, 3 bytes, so the output positions do not
        // advance evenly.
        if (std::string(c.Name) == "a long run of pairs")
            for (size_t i = 0; i < text.size(); i += 2) text.replace(i, 2, i % 6 == 4 ? "\x81\x80" : "\x82\xA0");
        const std::string full = ShiftJisToUtf8ByCharacter(text, c.Units, SIZE_MAX);
        // An exact fit is full.size() + 1, so the sizes run from room for the terminator alone to
        // three bytes more than needed.
        for (size_t size = 1; size <= full.size() + 4; ++size) {
            SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(size) + " bytes");
            const std::string expected = ShiftJisToUtf8ByCharacter(text, c.Units, size);
            std::vector<char> source(text.begin(), text.end());
            source.push_back(0);
            // One byte more than the size passed on, so that a write just past the destination is
            // seen. With size 5 and 3 expected characters, 6 - 4 = 2 filler bytes must remain,
            // which is size - expected.size().
            std::vector<char> out(size + 1, '\x77');
            const int written = String_Convert(source.data(), c.Units, CHAR_CODE_SHIFTJIS, out.data(), size, CHAR_CODE_UTF8);
            ASSERT_EQ(written, int(expected.size()) + 1);
            EXPECT_EQ(std::string(out.data()), expected);
            // Nothing is written after the terminator.
            EXPECT_EQ(std::string(out.begin() + std::ptrdiff_t(expected.size()) + 1, out.end()),
                      std::string(size - expected.size(), '\x77'));
        }
        // The measuring call must agree with the reference converter when no destination limit
        // applies.
        EXPECT_EQ(String_Convert(text.c_str(), c.Units, CHAR_CODE_SHIFTJIS, nullptr, 0x7FFFFFFF, CHAR_CODE_UTF8),
                  int(full.size()) + 1)
            << c.Name;
    }
}

// UTF-16 into Shift-JIS one character at a time through the page's table:
// the terminator ends the text, a surrogate pair takes its second unit
// whatever it is (and has no Shift-JIS code), a unit the page has no code
// for is dropped, and a character that does not fit before the terminator
// is skipped.
std::string Utf16ToShiftJisByCharacter(const std::u16string& text, int units, size_t outBytes) {
    const CodePageTable* page = CodePage_GetTable(CHAR_CODE_SHIFTJIS);
    const size_t end = units < 0 ? text.size() : std::min(text.size(), size_t(units));
    std::string out;
    for (size_t at = 0; at < end && text[at] != 0; ++at) {
        const uint32_t unit = text[at];
        // Both units of the pair are consumed, one here and one by the loop's own increment. In あ,
        // 0xD800, z, い the z is therefore lost along with the surrogate. A low surrogate on its
        // own does not come here and is looked up like any other unit.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (at + 1 >= end || text[at + 1] == 0) break;
            ++at;
            continue;
        }
        const uint32_t code = page->Reverse[unit];
        // The size of the code gives its length: values from 256 up are a lead and a trail byte,
        // smaller ones a single byte, and 0 means the page has none.
        const size_t count = code == 0 ? 0 : code >= 256 ? 2 : 1;
        if (count == 0 || out.size() + count + 1 > outBytes) continue;
        // The lead byte goes out first: 0x82A0 becomes 0x82, 0xA0. The cast in the next line keeps
        // just the low byte.
        if (count == 2) out += char(code >> 8);
        out += char(code);
    }
    return out;
}

std::string Utf16ToShiftJis(const std::u16string& text, int units, size_t outBytes) {
    // Runs the real conversion with one filler byte beyond the size passed on. outBytes must be at
    // least 1, because the strlen below relies on a terminator having been written.
    std::vector<char> out(outBytes + 1, '\x77');
    const int written = String_Convert(text.c_str(), units, CHAR_CODE_UTF16LE, out.data(), outBytes, CHAR_CODE_SHIFTJIS);
    EXPECT_EQ(written, int(std::strlen(out.data())) + 1);
    // Nothing is written past the terminator.
    EXPECT_EQ(std::count(out.begin() + std::min(written, int(outBytes)), out.end(), '\x77'),
              std::ptrdiff_t(outBytes + 1) - std::min(written, int(outBytes)));
    return out.data();
}

TEST(CharConvert, EveryUtf16UnitIntoShiftJisAsThePageDefinesIt) {
    for (uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
        // Surrogates are left out here because they combine with the unit after them; the edge
        // cases in the next test include them.
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        // Places the unit once before an ASCII letter and once before a character with a two-byte
        // code, so it is converted next to both kinds. At most 8 of the 16 bytes are needed.
        const std::u16string text = {char16_t(unit), u'z', char16_t(unit), u'\u3042'};
        ASSERT_EQ(Utf16ToShiftJis(text, -1, 16), Utf16ToShiftJisByCharacter(text, -1, 16)) << std::hex << unit;
    }
}

// Mixed text, long runs, surrogates and the terminator at every destination
// size, against the character-by-character reading.
TEST(CharConvert, Utf16IntoShiftJisEdgeCasesAtEveryDestinationSize) {
    std::u16string prose;
    // One line has 44 units, so twelve make 528, and the length of 333 used below cuts the eighth
    // line.
    for (int i = 0; i < 12; ++i) prose += u"勇者は扉を開けた。 HP 120/150 \\C[2]アイテム\\C[0]を手に入れた！\r\n";
    // Runs of 100 and 40 letters behind single characters. The length of 70 used below ends inside
    // the first run.
    const std::u16string longAscii = u"\u3042" + std::u16string(100, u'a') + u"\u3044" + std::u16string(40, u'b');
    struct Case {
        const char* Name;
        std::u16string Text;
        // Counts UTF-16 units, not characters, so a length of 3 can end between the two halves of
        // a surrogate pair.
        int Units;
    };
    const Case cases[] = {
        {"empty", u"", -1},
        {"game text", prose, -1},
        {"game text cut by the length", prose, 333},
        {"long ASCII between characters", longAscii, -1},
        {"long ASCII cut by the length", longAscii, 70},
        {"a surrogate pair inside a run", u"あい\U0001F600うえabc", -1},
        {"a high surrogate before ASCII and before a character", u"あ\xD800zい\xDBFFうえ", -1},
        {"low surrogates alone", u"あ\xDC00い\xDFFFz", -1},
        {"a high surrogate cut by the terminator", u"あい\xD83D", -1},
        {"a high surrogate cut by the length", u"あい\xD83D\xDE00", 3},
        {"units with no code between characters", u"あ\u0100い\uFFFF\u00A2う", -1},
        {"units with no code at the end", u"あa\u0100\uFFFF", -1},
        {"half-width katakana and the yen sign", u"ｱｲｳ\u00A5\\~あ", -1},
    };
    for (const Case& c : cases) {
        const std::string full = Utf16ToShiftJisByCharacter(c.Text, c.Units, SIZE_MAX);
        // Starts at 1 because Utf16ToShiftJis needs room for the terminator, and goes past the
        // exact fit of full.size() + 1.
        for (size_t size = 1; size <= full.size() + 4; ++size) {
            SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(size) + " bytes");
            ASSERT_EQ(Utf16ToShiftJis(c.Text, c.Units, size), Utf16ToShiftJisByCharacter(c.Text, c.Units, size));
        }
        EXPECT_EQ(String_Convert(c.Text.c_str(), c.Units, CHAR_CODE_UTF16LE, nullptr, 0x7FFFFFFF, CHAR_CODE_SHIFTJIS),
                  int(full.size()) + 1)
            << c.Name;
    }
}

TEST(CharConvert, SameFormatCopyCutsAndTerminates) {
    char out[4];
    // The 4 bytes take three letters and the terminator; the fourth letter is cut.
    EXPECT_EQ(String_Convert("abcd", -1, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF8), 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(String_Convert("abcd", 2, CHAR_CODE_UTF8, out, sizeof out, CHAR_CODE_UTF8), 3);
    EXPECT_STREQ(out, "ab");
    // With a null destination the size of 0 does not limit the result: the full length of 5 comes
    // back.
    EXPECT_EQ(String_Convert("abcd", -1, CHAR_CODE_UTF8, nullptr, 0, CHAR_CODE_UTF8), 5);
}

TEST(CharConvert, UnknownFormats) {
    char out[4] = "xyz";
    // An unknown source format acts like an empty text: the terminator is written and counted.
    EXPECT_EQ(String_Convert("abc", -1, 12345, out, sizeof out, CHAR_CODE_UTF8), 1);
    EXPECT_EQ(out[0], 0);
    // Sets the first byte again so that the next check can tell an untouched destination from a
    // terminated one. For an unknown target nothing is written and 0 is returned.
    out[0] = 'x';
    EXPECT_EQ(String_Convert("abc", -1, CHAR_CODE_UTF8, out, sizeof out, 12345), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(CharCode_ConvertCore('a', 12345, CHAR_CODE_UTF8), 0u);
}

TEST(CharCode, ConvertOneCode) {
    EXPECT_EQ(CharCode_Convert(0xA4, CHAR_CODE_ISO_IEC_8859_15, CHAR_CODE_UTF16LE), 0x20ACu);
    EXPECT_EQ(CharCode_Convert(0x20AC, CHAR_CODE_UTF8, CHAR_CODE_ISO_IEC_8859_15), 0xA4u);
    EXPECT_EQ(CharCode_Convert(0x00A4, CHAR_CODE_UTF8, CHAR_CODE_ISO_IEC_8859_15), 0xA4u);
    EXPECT_EQ(CharCode_Convert(0x82A0, CHAR_CODE_SHIFTJIS, CHAR_CODE_UHC), 0xAAA2u);  // hiragana a in 949
    // A result of 0 means that the target has no code for the character, as here, where the
    // hiragana does not fit into a byte.
    EXPECT_EQ(CharCode_Convert(0x82A0, CHAR_CODE_SHIFTJIS, CHAR_CODE_ASCII), 0u);
    EXPECT_EQ(CharCode_Convert(0xE9, CHAR_CODE_UTF16LE, CHAR_CODE_ASCII), 0xE9u);
    EXPECT_EQ(CharCode_Convert(0x100, CHAR_CODE_UTF16LE, CHAR_CODE_ASCII), 0u);
    EXPECT_EQ(CharCode_Convert(0x1F600, CHAR_CODE_UTF16LE, CHAR_CODE_SHIFTJIS), 0u);
}

TEST(CharCode, ShiftJisRoundTripsThroughUtf16) {
    const CodePageTable* table = CodePage_GetTable(CHAR_CODE_SHIFTJIS);
    int checked = 0;
    for (uint32_t code = 0x8140; code <= 0xFCFC; ++code) {
        const uint16_t u = table->Forward[code];
        // Codes that the page does not define have no way back and are left out of the count.
        if (u == 0) continue;
        const uint32_t back = CharCode_Convert(CharCode_Convert(code, CHAR_CODE_SHIFTJIS, CHAR_CODE_UTF16LE), CHAR_CODE_UTF16LE, CHAR_CODE_SHIFTJIS);
        // Several codes of one character all come back as the highest of them.
        if (back != code) {
            EXPECT_GT(back, code);
            EXPECT_EQ(table->Forward[back], u);
        }
        ++checked;
    }
    // Guards against a loop that skips nearly everything: with an empty table the round trip would
    // otherwise pass without a single comparison.
    EXPECT_GT(checked, 7000);
    char out[8];
    for (int page : {CHAR_CODE_GBK, CHAR_CODE_UHC, CHAR_CODE_BIG5}) {
        EXPECT_EQ(String_Convert(u"Az", -1, CHAR_CODE_UTF16LE, out, sizeof out, page), 3) << page;
        EXPECT_STREQ(out, "Az");
    }
}

TEST(CharCode, PerCharacterHelpers) {
    EXPECT_EQ(CharCode_GetUnitSize(CHAR_CODE_SHIFTJIS), 1);
    EXPECT_EQ(CharCode_GetUnitSize(CHAR_CODE_UTF16BE), 2);
    EXPECT_EQ(CharCode_GetUnitSize(CHAR_CODE_UTF32LE), 4);
    EXPECT_EQ(CharCode_GetUnitSize(12345), -1);
    EXPECT_EQ(CharCode_GetCharBytes("\x82\xA0", CHAR_CODE_SHIFTJIS), 2);
    EXPECT_EQ(CharCode_GetCharBytes("\xA0", CHAR_CODE_SHIFTJIS), 1);
    // Whether a byte leads a pair depends on the page: 0x80 starts a two-byte character in Big5,
    // while 0xA0 stands alone in Shift-JIS. The length follows from the first byte, without a look
    // at the next one.
    EXPECT_EQ(CharCode_GetCharBytes("\x80", CHAR_CODE_BIG5), 2);
    // This function takes the format before the text, the reverse of CharCode_GetCharBytes.
    EXPECT_EQ(Base_GetCharBytes(CHAR_CODE_UTF8, "\xFC"), 6);
    EXPECT_EQ(CharCode_GetCharBytes("\xFE", CHAR_CODE_UTF8), -1);
    EXPECT_EQ(CharCode_GetCharBytes("a", 12345), -1);

    int bytes = -1;
    uint32_t units = 0;
    EXPECT_EQ(CharCode_GetCodeCore(u"\U0001F600", CHAR_CODE_UTF16LE, &bytes, &units), 0x1F600u);
    EXPECT_EQ(bytes, 4);
    EXPECT_EQ(units, 2u);
    // The terminator decodes to code 0 with its own size of 2 bytes. An invalid byte also gives
    // code 0 but a size of 0, so callers need the byte count to tell the two apart.
    EXPECT_EQ(CharCode_GetCodeCore(u"", CHAR_CODE_UTF16LE, &bytes, &units), 0u);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(CharCode_GetCode("\x80", CHAR_CODE_UTF8, &bytes), 0u);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(CharCode_GetCode("\xC1\x81", CHAR_CODE_UTF8, &bytes), 0x41u);  // over-long forms decode
    // The result is the code in the page, 0x82A0, not the Unicode character. The byte count is
    // optional and may be null.
    EXPECT_EQ(CharCode_GetCode("\x82\xA0", CHAR_CODE_SHIFTJIS, nullptr), 0x82A0u);

    uint8_t out[8] = {};
    // The character needs 3 bytes, so with 2 nothing fits and 0 comes back. With a null
    // destination the same call just measures.
    EXPECT_EQ(CharCode_PutBounded(0x3042, CHAR_CODE_UTF8, out, 2), 0);
    EXPECT_EQ(CharCode_PutBounded(0x3042, CHAR_CODE_UTF8, nullptr, 3), 3);
    EXPECT_EQ(CharCode_PutBounded(0x10FFFF, CHAR_CODE_UTF16BE, out, 8), 4);
    // 0x10FFFF less 0x10000 is 0xFFFFF, ten set bits for each surrogate: 0xDBFF and 0xDFFF, high
    // byte first.
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xDB, 0xFF, 0xDF, 0xFF}));
    EXPECT_EQ(CharCode_PutBounded(0x110000, CHAR_CODE_UTF16LE, out, 8), 0);
    EXPECT_EQ(CharCode_PutBounded(0x80000000u, CHAR_CODE_UTF8, out, 8), 0);
    EXPECT_EQ(CharCode_PutUnbounded(0x82A0, CHAR_CODE_SHIFTJIS, out), 2);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x82, 0xA0}));

    // The characters start at offsets 0, 1 and 4, and the terminator is at 5. Index 3 may still
    // address the terminator, while index 4 lies past the end and gives null.
    const char* text = "a\xE3\x81\x82z";
    EXPECT_EQ(CharCode_CountChars(text, CHAR_CODE_UTF8), 3);
    EXPECT_EQ(CharCode_GetCharPointer(text, CHAR_CODE_UTF8, 2), text + 4);
    EXPECT_EQ(CharCode_GetCharPointer(text, CHAR_CODE_UTF8, 3), text + 5);
    EXPECT_EQ(CharCode_GetCharPointer(text, CHAR_CODE_UTF8, 4), nullptr);
    EXPECT_EQ(CharCode_GetCharPointer("a\x80", CHAR_CODE_UTF8, 1), nullptr);
    uint32_t codes[4];
    // Three characters and the terminator make four 32-bit codes, 16 bytes, which is exactly the
    // size of the codes array.
    EXPECT_EQ(CharCode_ToCodeArray(text, CHAR_CODE_UTF8, nullptr), 16);
    CharCode_ToCodeArray(text, CHAR_CODE_UTF8, codes);
    EXPECT_EQ(codes[1], 0x3042u);
    EXPECT_EQ(codes[3], 0u);
}

TEST(CharFormat, DefaultsFromTheSystemAndFromTheGame) {
    const int charFormat = DefaultCharFormat, wideFormat = DefaultWideFormat, index = CharSetIndex;
    // Zero stands for not chosen yet; without this reset CharCode_SetDefaultFormats would keep
    // what earlier code had set.
    DefaultCharFormat = DefaultWideFormat = CharSetIndex = 0;
    CharCode_SetDefaultFormats();
    // The OEM code page here (and 437 under Wine) is none of the listed ones.
    EXPECT_EQ(DefaultCharFormat, CHAR_CODE_SHIFTJIS);
    EXPECT_EQ(CharSetIndex, 1);
    EXPECT_EQ(DefaultWideFormat, CHAR_CODE_UTF16LE);
    CharCode_SetDefaultFormats();  // chosen once
    EXPECT_EQ(Base_SetCharCodeFormat(CHAR_CODE_UTF8), 0);
    EXPECT_EQ(DefaultCharFormat, CHAR_CODE_UTF8);
    EXPECT_EQ(CharSetIndex, 7);
    // Choosing this format leaves CharSetIndex at the 7 that UTF-8 set.
    CharCode_SetCharFormat(CHAR_CODE_ASCII);
    EXPECT_EQ(CharSetIndex, 7);
    // A failed EXPECT does not leave the test, so these lines still run and later tests see the
    // former defaults.
    DefaultCharFormat = charFormat;
    DefaultWideFormat = wideFormat;
    CharSetIndex = index;
}

}  // namespace
