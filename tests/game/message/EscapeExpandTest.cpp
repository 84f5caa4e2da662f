// The escape expansion: value escapes with their passes and errors, the
// backslash and carriage-return rules, the header line and frame, and the
// layout and drawing escapes with their clamps and byte sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interpreter/VariableTestWorld.h"
#include "lang/MessageLookup.h"
#include "message/EscapeExpand.h"
#include "message/TextControlCodes.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// Turns raw byte values into a string, so that a row can state the exact bytes of a code. The
// other rows compare against MakeTextCode through Code and would not notice if the byte form
// itself changed. Values above 127, such as 0xDC, survive the cast to char as the same byte.
std::string CodeBytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

// Each test sets the stores it needs, expands a text through Full or ValuesOnly, and compares the
// result together with the error windows collected by Errors(). Those collect across calls within
// a test, so a test that looks at entry 0 more than once clears them in between.
class EscapeExpandTest : public VariableTestWorld {
protected:
    // The base set-up has to run first, because the user database entries below are indexed
    // without being resized here. The width of 640 is the cap the \m rows expect, and TestPlayFlag
    // at 0 keeps the range report of \- quiet until a test turns it on.
    void SetUp() override {
        VariableTestWorld::SetUp();
        savedWidth_ = ScreenWidth;
        savedTestPlay_ = TestPlayFlag;
        savedLanguage_ = InterfaceLanguage;
        // The messages are checked in their Japanese form.
        InterfaceLanguage = INTERFACE_LANGUAGE_JAPANESE;
        ScreenWidth = 640;
        TestPlayFlag = 0;
        VariableStore.StringVariables.assign(5, std::string());
        UserDatabase.types[0].name = "Heroes";
        UserDatabase.types[0].dataNames = {"Zero", "Ann", "Bo"};
        UserDatabase.tables[0].entries[1].ints = {42, -3};
        UserDatabase.tables[0].entries[1].texts = {"Sword"};
    }
    // These globals outlive the fixture, so they are put back here. MESSAGE_VALUE_SV0 is cleared
    // because the header line test writes to it.
    void TearDown() override {
        ScreenWidth = savedWidth_;
        TestPlayFlag = savedTestPlay_;
        InterfaceLanguage = savedLanguage_;
        SystemState.MessageValues[MESSAGE_VALUE_SV0] = 0;
        VariableTestWorld::TearDown();
    }
    // Writes straight into bank 0 with no range check, so n must be an index the bank already has.
    static void SetVariable(int32_t n, int32_t value) { VariableStore.VariableBanks[0][size_t(n)] = value; }
    // Full expansion: the fourth argument is 0, so layout escapes become codes as well. The last
    // flag is false, so a leading @ line is not taken as a header.
    static std::string Full(const std::string& text) {
        return ExpandEscapeCodes(0, 0, 0, 0, false, nullptr, nullptr, false, text);
    }
    // Differs from Full only in the fourth argument: with 1 the value escapes are replaced, while
    // layout escapes, backslashes and carriage returns stay as written.
    static std::string ValuesOnly(const std::string& text) {
        return ExpandEscapeCodes(0, 0, 0, 1, false, nullptr, nullptr, false, text);
    }
    static std::string Code(uint8_t code, int32_t value = 0) { return MakeTextCode(code, value); }

private:
    int32_t savedWidth_ = 0, savedTestPlay_ = 0, savedLanguage_ = 0;
};

TEST_F(EscapeExpandTest, ValueEscapesReadVariablesStringsAndDatabases) {
    SetVariable(5, -12);
    SetVariable(3, 5);
    SetVariable(7, 8);
    VariableStore.StringVariables[1] = "text";
    struct Row {
        std::string In, Want;
    };
    // Nested brackets resolve from the inside: \v[3] gives 5, and \v[5] then gives -12. In the
    // three-part database form the text cells are numbered after the number cells, so with two
    // numbers in the entry cell 2 is its first text, "Sword".
    const std::vector<Row> rows = {
        {"\\v[5]", "-12"},
        {"a\\v[\\v[3]]b", "a-12b"},
        {"\\s[1]!", "text!"},
        {"\\sys[0]", "0"},
        {"\\udb[0]", "Heroes"},
        {"\\udb[0:1]", "Ann"},
        {"\\udb[0:1:0]", "42"},
        {"\\udb[0:1:1]", "-3"},
        {"\\udb[0:1:2]", "Sword"},
        // A colon after the closing bracket does not change the form.
        {"\\udb[0]:1", "Heroes:1"},
    };
    for (const Row& row : rows) EXPECT_EQ(Full(row.In), row.Want) << row.In;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(EscapeExpandTest, InsertedTextIsScannedAgainOnlyOnASecondPass) {
    // Variable 1 shows whether the inserted text was scanned: "9" appears if it was, the raw
    // "\v[1]" if it was not.
    SetVariable(1, 9);
    VariableStore.StringVariables[1] = "\\v[1]";
    EXPECT_EQ(Full("\\s[1]"), "\\v[1]");
    // A data name asks for the second pass, which expands the whole text.
    EXPECT_EQ(Full("\\s[1] \\udb[0:1]"), "9 Ann");
    UserDatabase.types[0].dataNames[2] = "\\v[1]";
    EXPECT_EQ(Full("\\udb[0:2]"), "9");
    // A number cell asks for none.
    EXPECT_EQ(Full("\\s[1]\\udb[0:1:0]"), "\\v[1]42");
}

TEST_F(EscapeExpandTest, BackslashesAndCarriageReturnsByMode) {
    const std::string backslash = Code(TEXTCODE_BACKSLASH);
    struct Row {
        std::string In, WantFull, WantValues;
    };
    // An unknown name such as \x turns only its backslash into a code, but \sx begins like a known
    // escape and stays untouched. <R without its closing bracket is plain text.
    const std::vector<Row> rows = {
        {"\\\\v[1]", backslash + "v[1]", "\\\\v[1]"},
        {"\\x", backslash + "x", "\\x"},
        {"\\sx", "\\sx", "\\sx"},
        {"end\\", "end" + backslash, "end\\"},
        {"a\r\nb", "a\nb", "a\r\nb"},
        {"\\c[1]<C>\\pic[1]", Code(TEXTCODE_C, 1) + Code(TEXTCODE_CENTER) + "<<NotFound>>", "\\c[1]<C>\\pic[1]"},
        {"<R", "<R", "<R"},
        {"x<R>", "x" + Code(TEXTCODE_RIGHT), "x<R>"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Full(row.In), row.WantFull) << row.In;
        EXPECT_EQ(ValuesOnly(row.In), row.WantValues) << row.In;
    }
    VariableStore.StringVariables[1] = "s";
    EXPECT_EQ(ValuesOnly("\\c[1]\\s[1]"), "\\c[1]s");
}

TEST_F(EscapeExpandTest, HeaderLineAndFrame) {
    const std::string prefix = "<", suffix = ">";
    // The header line is taken out before the frame is put on, so neither the @12 nor its line
    // feed ends up between prefix and suffix.
    EXPECT_EQ(ExpandEscapeCodes(0, 0, 0, 0, true, &prefix, &suffix, true, "@12\nHello"), "<Hello>");
    EXPECT_EQ(SystemState.MessageValues[MESSAGE_VALUE_SV0], 12);
    EXPECT_EQ(ExpandEscapeCodes(0, 0, 0, 0, false, nullptr, nullptr, true, "@12"), "");
    EXPECT_TRUE(Errors().empty());
    // Ten digits are too many for the header number: the line is still removed, but 0 is stored in
    // place of the earlier 12 and one error is shown.
    EXPECT_EQ(ExpandEscapeCodes(0, 0, 0, 0, false, nullptr, nullptr, true, "@1234567890\nHi"), "Hi");
    EXPECT_EQ(SystemState.MessageValues[MESSAGE_VALUE_SV0], 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Line1, "＠後に数字だけでなく、文字が入っている可能性があります");
    EXPECT_EQ(Errors()[0].Line2, "");
}

TEST_F(EscapeExpandTest, MissingBracketsAreReportedAndTheRestStays) {
    SetVariable(3, 77);
    struct Row {
        std::string In, Want, Error;
    };
    // The number is read even without its bracket, so \v[3 still gives 77, but only the escape's
    // short name is consumed and the rest stays as text. That is why \iS[2 leaves "S[2" and is
    // reported as \i. The database form is left whole.
    const std::vector<Row> rows = {
        {"\\v[3", "77[3", "エラー：\\v[の「]」が見つかりません"},
        {"\\v2[3", "02[3", "エラー：\\v?の「]」が見つかりません"},
        {"\\udb[0:1", "\\udb[0:1", "エラー：\\?dbの「]」が見つかりません"},
        {"\\c[3", Code(TEXTCODE_C, 3) + "[3", "エラー：\\cの「]」が見つかりません"},
        {"\\iS[2", Code(TEXTCODE_IS, 2) + "S[2", "エラー：\\iの「]」が見つかりません"},
        {"\\f+[4", Code(TEXTCODE_F_PLUS, 5004) + "+[4", "エラー：\\f+[の「]」が見つかりません"},
    };
    for (const Row& row : rows) {
        Errors().clear();
        EXPECT_EQ(Full(row.In), row.Want) << row.In;
        ASSERT_EQ(Errors().size(), 1u) << row.In;
        EXPECT_EQ(Errors()[0].Line1, row.Error);
        EXPECT_EQ(Errors()[0].Line2, "LOCATION");
    }
}

TEST_F(EscapeExpandTest, DatabaseCellsThatWouldAliasAnotherAreRefused) {
    for (const std::string text : {"\\udb[0:10000:0]", "\\udb[0:1:100]", "\\udb[100:0:0]", "\\cdb[0:-1:0]",
                                   "\\sdb[3000000:0:0]"}) {
        Errors().clear();
        EXPECT_EQ(Full(text), "<<ERROR>>") << text;
        ASSERT_EQ(Errors().size(), 1u) << text;
        // rfind from position 0 matches only at the start, so this checks the fixed beginning and
        // leaves out the identifier, which differs from text to text.
        EXPECT_EQ(Errors()[0].Line1.rfind("「変数」呼び出し時の呼び出しIDが不適切です => ID ", 0), 0u);
    }
    Errors().clear();
    // Computed wide: the identifier is shown whole, not wrapped.
    Full("\\sdb[3000000:0:0]");
    // 3001300000000 is far above 2147483647, the largest 32-bit value, so it appears only if the
    // sum is done in a wider type.
    EXPECT_NE(Errors()[0].Line1.find("3001300000000"), std::string::npos);
}

TEST_F(EscapeExpandTest, LayoutEscapesBecomeCodesWithTheirClamps) {
    struct Row {
        std::string In, Want;
    };
    // In the spelled-out codes the second byte counts the bytes after the first. Signed values are
    // shifted to be non-negative: \mx by 5000, so -6000 is held at -5000 and stored as 0, \space
    // by 1000, and \- by 120, so -100 becomes 0x14 and 150, held at 100, becomes 0xDC.
    const std::vector<Row> rows = {
        {"\\c[12]", CodeBytes({1, 6, 2, 0x0E, 0x0E, 0x1A, 1})},
        {"\\c[-5]", Code(TEXTCODE_C, 0)},
        {"\\f[1]", CodeBytes({1, 5, 3, 0x0E, 0x10, 1})},
        {"\\f[5000]", Code(TEXTCODE_F, 999)},
        {"\\m[0]", Code(TEXTCODE_M, 1)},
        {"\\m[99999]", Code(TEXTCODE_M, 640)},
        {"\\-[-100]", CodeBytes({1, 3, 7, 0x14})},
        {"\\-[150]", CodeBytes({1, 3, 7, 0xDC})},
        {"\\sp[0]", Code(TEXTCODE_SP, 65535)},
        {"\\sp[60001]", Code(TEXTCODE_SP, 60000)},
        {"\\space[-1000]", Code(TEXTCODE_SPACE, 0)},
        {"\\space[1000]", CodeBytes({1, 4, 0x12, 0x2D, 0x1E})},
        {"\\cE[-1]", Code(TEXTCODE_CE, 0)},
        {"\\cE[-7]", Code(TEXTCODE_CE, 0)},
        {"\\cS[4]", Code(TEXTCODE_CS, 5)},
        {"\\mx[-6000]", Code(TEXTCODE_MX, 0)},
        {"\\mx[6000]", Code(TEXTCODE_MX, 10000)},
        {"\\ay[-20]", Code(TEXTCODE_AY, 4980)},
        {"\\wE[9]", Code(TEXTCODE_WE, 5)},
        {"\\isize[1500]", Code(TEXTCODE_ISIZE, 999)},
        {"\\i[12345]", Code(TEXTCODE_I, 9999)},
        {"\\img[pic.png]", Code(TEXTCODE_IMG) + "pic.png]"},
        {"\\imgS[a]", Code(TEXTCODE_IMGS) + "a]"},
        {"\\r[base,read]", Code(TEXTCODE_R) + "base,read]"},
        {"\\E\\N\\>\\<\\.\\!\\^", Code(TEXTCODE_E) + Code(TEXTCODE_N) + Code(TEXTCODE_GREATER) + Code(TEXTCODE_LESS) +
                                      Code(TEXTCODE_DOT) + Code(TEXTCODE_BANG) + Code(TEXTCODE_CARET)},
        {"\\A+\\A-\\sh+\\sh-<L>", Code(TEXTCODE_A_PLUS) + Code(TEXTCODE_A_MINUS) + Code(TEXTCODE_SH_PLUS) +
                                      Code(TEXTCODE_SH_MINUS) + Code(TEXTCODE_LEFT)},
        {"\\font[2]", CodeBytes({1, 4, 0x11, 16, 1})},
    };
    for (const Row& row : rows) EXPECT_EQ(Full(row.In), row.Want) << row.In;
    // Many rows are out of range, yet with TestPlayFlag at 0 they are clamped without a report.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(EscapeExpandTest, RangeErrorsOfColourFontAndLetterAdjust) {
    // The value bytes 16, 42 and 29 less 14 each are 2, 28 and 15, and 2 x 4096 + 28 x 64 + 15 is
    // 9999: the colour is held at the limit, while the report shows the 10000 asked for.
    EXPECT_EQ(Full("\\c[10000]"), CodeBytes({1, 6, 2, 0x10, 0x2A, 0x1D, 1}));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Line1, "エラー：\\cの[]内は9999以下までしか受け付けません");
    EXPECT_EQ(Errors()[0].Line2, "指定色 > 10000");
    EXPECT_EQ(Errors()[0].Line3, "LOCATION");
    // The font slot is clamped: its byte is never one of the bytes a text
    // walker or a line reader treats specially.
    Errors().clear();
    // A slot is stored as n + 14. Unclamped, -4 would give 10, a line feed, -13 would give 1, the
    // byte that opens a code, and 242 would wrap to 0. Errors are not cleared inside the loop, so
    // the count of six below covers every value.
    for (int32_t n : {7, 242, -13, -14, -4, 300}) {
        const std::string code = Full("\\font[" + std::to_string(n) + "]");
        ASSERT_EQ(code.size(), 5u);
        EXPECT_EQ(uint8_t(code[3]), n < 0 ? 14 : 17) << n;
    }
    EXPECT_EQ(Errors().size(), 6u);
    EXPECT_EQ(Errors()[0].Line1, "エラー：\\fontの[ ]内の値が0～3の範囲を超えています");
    Errors().clear();
    Full("\\-[150]");
    EXPECT_TRUE(Errors().empty());
    TestPlayFlag = 1;
    Full("\\-[150]");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Line1, "エラー：\\-の数値が-100～100の範囲を超えています");
    EXPECT_EQ(Errors()[0].Line2, "150");
}

TEST_F(EscapeExpandTest, ScanStepsOverCodesAndRecordsInOrder) {
    std::vector<int32_t> kinds, positions;
    const int32_t full = 0;
    // A code whose digits look like a backslash and an escape name is
    // stepped over whole.
    const std::string text = "\\v[1]" + CodeBytes({1, 5, 0x16, '\\', 'v', '['}) + "<C>\r\\x";
    TokenizeMessageText(text, kinds, positions, &full);
    EXPECT_EQ(kinds, (std::vector<int32_t>{10, 124, 100, 2}));
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 11, 14, 15}));
    kinds.clear();
    positions.clear();
    // Damaged codes still move the scan on.
    TokenizeMessageText(CodeBytes({1, 0, '\\', 'E', 1}), kinds, positions, &full);
    EXPECT_EQ(kinds, (std::vector<int32_t>{105}));
}

}  // namespace
