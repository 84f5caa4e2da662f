// The control-code table, the upgrade of older two-byte codes and the
// restore to escape text, over well-formed and damaged bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/TextControlCodes.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

TEST(TextControlCodes, CodesAreWrittenWithTheirLengthAndDigits) {
    struct Row {
        uint8_t Code;
        int32_t Value;
        std::string Want;
    };
    const std::vector<Row> rows = {
        {TEXTCODE_C, 12, Bytes({1, 6, 2, 0x0E, 0x0E, 0x1A, 1})},
        {TEXTCODE_C, 9999, Bytes({1, 6, 2, 0x10, 0x2A, 0x1D, 1})},
        {TEXTCODE_F, 2, Bytes({1, 5, 3, 0x0E, 0x10, 1})},
        {TEXTCODE_MINUS, 20, Bytes({1, 3, 7, 20})},
        {TEXTCODE_SPACE, 2000, Bytes({1, 4, 0x12, 0x2D, 0x1E})},
        // Offsets store up to 10,000 in two digits: the first digit is 156.
        {TEXTCODE_MX, 10000, Bytes({1, 5, 0x18, 156 + 14, 16 + 14, 1})},
        {TEXTCODE_I, 5, Bytes({1, 5, 0x16, 14, 14, 19})},
        {TEXTCODE_RIGHT, 0, Bytes({1, 2, 0x15})},
        {TEXTCODE_FONT, 17, Bytes({1, 4, 0x11, 17, 1})},
    };
    for (const Row& row : rows) EXPECT_EQ(MakeTextCode(row.Code, row.Value), row.Want) << int(row.Code);
    // No parameter byte is ever 0x00, 0x01, 0x0A or 0x0D.
    for (int32_t v = 0; v <= 15487; v += 7) {
        std::string two, three;
        AppendTwoDigits(two, v);
        AppendThreeDigits(three, v);
        EXPECT_EQ(ReadTwoDigits(two, 0), v);
        EXPECT_EQ(ReadThreeDigits(three, 0), v);
        for (char c : two + three) EXPECT_GE(uint8_t(c), 14);
    }
}

TEST(TextControlCodes, WalkersStepByTheLengthByteAndAlwaysMoveOn) {
    struct Row {
        std::string Text;
        size_t At, Bytes;
    };
    const std::vector<Row> rows = {
        {Bytes({1, 6, 2, 14, 14, 26, 1, 'x'}), 0, 7},
        {Bytes({1, 0, 'a'}), 0, 1},            // a length of 0
        {Bytes({1, 0x90, 'a'}), 0, 1},         // negative
        {Bytes({1, 9, 2, 14}), 0, 4},          // cut short by the end
        {Bytes({1}), 0, 1},                    // the start byte alone
        {Bytes({'a', 1, 2}), 1, 2},
    };
    for (const Row& row : rows) EXPECT_EQ(TextCodeBytes(row.Text, row.At), row.Bytes) << row.Text.size();
}

TEST(TextControlCodes, UpgradeGivesOlderCodesTheCurrentHeader) {
    struct Row {
        std::string Old, Want;
    };
    const std::vector<Row> rows = {
        {"plain text", "plain text"},
        {"", ""},
        // The older colour code keeps its four bytes after the new header.
        {Bytes({'a', 1, 2, 14, 14, 26, 1, 'b'}), Bytes({'a', 1, 6, 2, 14, 14, 26, 1, 'b'})},
        // Two older codes in a row are both converted.
        {Bytes({1, 0x14, 1, 0x05}), Bytes({1, 2, 0x14, 1, 2, 0x05})},
        // A backslash code: the walk resumes after it, so the next byte is
        // not read as a code number.
        {Bytes({1, 1, 1, 2, 14, 14, 14, 1}), Bytes({1, 2, 1, 1, 6, 2, 14, 14, 14, 1})},
        // The older icon-by-number code keeps its number and its digits.
        {Bytes({1, 0x1F, 14, 14, 19, 'x'}), Bytes({1, 5, 0x1F, 14, 14, 19, 'x'})},
        // Numbers the older form did not know stay as they are.
        {Bytes({1, 0x08, 'x', 1, 0x40}), Bytes({1, 0x08, 'x', 1, 0x40})},
        // A code cut off by the end.
        {Bytes({'x', 1}), Bytes({'x', 1})},
        {Bytes({1, 0x02}), Bytes({1, 6, 2})},
    };
    for (const Row& row : rows) EXPECT_EQ(UpgradeControlCodes(row.Old), row.Want) << row.Old.size();
}

TEST(TextControlCodes, RestoreGivesBackEscapesAndKeepsTheRest) {
    const std::string colour = MakeTextCode(TEXTCODE_C, 12);
    const std::string backslash = MakeTextCode(TEXTCODE_BACKSLASH);
    struct Row {
        std::string Text, Want;
    };
    const std::vector<Row> rows = {
        {"no codes", "no codes"},
        {"a" + MakeTextCode(TEXTCODE_LEFT) + "b", "a<L>b"},
        {MakeTextCode(TEXTCODE_RIGHT), "<R>"},
        {MakeTextCode(TEXTCODE_I, 3) + "x", "x"},
        {"c" + colour + "d", "c" + colour + "d"},
        {"C:" + backslash + "dir" + backslash + "f.png", "C:\\dir\\f.png"},
        {MakeTextCode(TEXTCODE_IMG) + "a.png]", "\\img[a.png]"},
        // Codes without a listed text stay, and the walk goes on past them.
        {MakeTextCode(TEXTCODE_CARET) + MakeTextCode(TEXTCODE_E), MakeTextCode(TEXTCODE_CARET) + "\\E"},
        {MakeTextCode(TEXTCODE_M, 5) + MakeTextCode(TEXTCODE_N), MakeTextCode(TEXTCODE_M, 5) + "\\N"},
        {MakeTextCode(TEXTCODE_ISIZE, 50) + "z", MakeTextCode(TEXTCODE_ISIZE, 50) + "z"},
        // Damaged codes finish too, kept byte for byte.
        {Bytes({1, 0, 1, 2}), Bytes({1, 0, 1, 2})},
        {Bytes({1, 2, 0x7F, 'a'}), Bytes({1, 2, 0x7F, 'a'})},
        {Bytes({'a', 1, 2}), Bytes({'a', 1, 2})},
    };
    for (const Row& row : rows) EXPECT_EQ(RestoreEscapeCodes(row.Text), row.Want) << row.Text.size();
}

}  // namespace
