#include "common/GameText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TvChar.h"

namespace {

TEST(GameText, LocaleTableNamesCodePages) {
    EXPECT_EQ(CodePageOfLocale(GameLocaleTable[1]), 932);
    EXPECT_EQ(CodePageOfLocale(GameLocaleTable[2]), 949);
    EXPECT_EQ(CodePageOfLocale(GameLocaleTable[5]), 1252);
    EXPECT_EQ(CodePageOfLocale(""), 0);
    EXPECT_EQ(CodePageOfLocale("936"), 936);
    EXPECT_EQ(CodePageOfLocale("x.12a"), 12);
}

TEST(GameText, RingKeepsTenResults) {
    const char16_t* results[11];
    for (int i = 0; i < 11; ++i) results[i] = Utf8ToWide(std::to_string(i).c_str());
    std::set<const char16_t*> distinct(results, results + 10);
    EXPECT_EQ(distinct.size(), 10u);
    EXPECT_EQ(results[0], results[10]);
    EXPECT_EQ(std::u16string(results[9]), u"9");
}

TEST(GameText, CodePageRoundTrips) {
    const std::string japanese = "漢字かなカナ";
    const std::string stored = Utf8ToCodePage(japanese.c_str(), GameLocaleTable[1]);
    EXPECT_EQ(stored.size(), 12u);
    int length = -1;
    EXPECT_EQ(CodePageToUtf8(stored.c_str(), &length, GameLocaleTable[1]), japanese);
    EXPECT_EQ(length, int(japanese.size()));
    EXPECT_EQ(CodePageToUtf8("", &length, GameLocaleTable[1]), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(CodePageToUtf8("\xe9", nullptr, GameLocaleTable[5]), "é");
    EXPECT_EQ(std::string(WideToUtf8(u"\u00e9")), "é");
    EXPECT_EQ(std::string(WideToCodePage(u"\ufeffA", GameLocaleTable[5])), "A");
}

// What cannot be converted leaves a mark, as the system's conversion does:
// the code page's default character for a character it lacks, U+FFFD for
// bytes the source does not define. Nothing is dropped.
TEST(GameText, UnconvertibleCharactersLeaveAMark) {
    const std::string& japanese = GameLocaleTable[1];
    EXPECT_EQ(std::string(Utf8ToCodePage("a\u00e9b", japanese)), "a?b");
    EXPECT_EQ(std::string(WideToCodePage(u"\ufeff", japanese)), "?");
    // 0x85 0x40 is no character of code page 932; a lead byte at the end
    // has no second byte.
    EXPECT_EQ(CodePageToUtf8("a\x85\x40" "b", nullptr, japanese), "a\ufffd" "b");
    EXPECT_EQ(CodePageToUtf8("a\x82", nullptr, japanese), "a\ufffd");
    EXPECT_EQ(std::u16string(Utf8ToWide("a\x80" "b")), u"a\ufffd" "b");
    EXPECT_EQ(std::u16string(Utf8ToWide("\xc3\x41")), u"\ufffd" "A");
    // Whole texts are as before.
    EXPECT_EQ(std::string(Utf8ToCodePage("abc", japanese)), "abc");
    EXPECT_EQ(std::u16string(Utf8ToWide("\xf0\x9f\x98\x80")), u"\U0001F600");
}

TEST(GameText, KeepCodesPassesControlCodesThrough) {
    EXPECT_EQ(CodePageToUtf8KeepCodes("A\x01\x02\x01" "B", GameLocaleTable[1]), "A\x01\x02\x01" "B");
    // The code's argument bytes are copied even where they look like a lead byte.
    EXPECT_EQ(CodePageToUtf8KeepCodes("\x82\xa0\x01\x03\x05\x82\x82\xa2", GameLocaleTable[1]),
              std::string("あ\x01\x03\x05\x82") + "い");
    // A code cut off by the end of the text stays within it.
    EXPECT_EQ(CodePageToUtf8KeepCodes("A\x01\x09", GameLocaleTable[1]), "A\x01\x09");
}

TEST(GameText, Utf8Validity) {
    EXPECT_TRUE(IsValidUtf8("\xe3\x81\x82"));
    EXPECT_FALSE(IsValidUtf8("\xc3\x41"));
    EXPECT_FALSE(IsValidUtf8("\x80"));
    EXPECT_FALSE(IsValidUtf8("\xe3\x81"));
    EXPECT_FALSE(IsValidUtf8(nullptr));
}

}  // namespace
