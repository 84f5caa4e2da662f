#include "data/DataFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "GameDataWriter.h"
#include "Support/ProcessorWidths.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "data/DatabaseTexts.h"
#include "game/data/FailureRecorder.h"
#include "common/GameText.h"

using namespace GameDataWriter;

namespace {

std::vector<uint8_t> Body(size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t(3));
    return bytes;
}

TEST(DataFileScramble, ScramblingIsItsOwnInverseAndZeroSeedsChangeNothing) {
    const std::vector<uint8_t> original = Body(300);
    std::vector<uint8_t> bytes = original;
    const uint8_t seeds[3] = {7, 0, 200};
    EXPECT_TRUE(UnscrambleDataFile(bytes.data(), 0, 300, 3, seeds, 0, nullptr, ""));
    EXPECT_NE(bytes, original);
    EXPECT_TRUE(UnscrambleDataFile(bytes.data(), 0, 300, 3, seeds, 0, nullptr, ""));
    EXPECT_EQ(bytes, original);
    const uint8_t zeros[3] = {0, 0, 0};
    EXPECT_TRUE(UnscrambleDataFile(bytes.data(), 0, 300, 3, zeros, 0, nullptr, ""));
    EXPECT_EQ(bytes, original);
}

TEST(DataFileScramble, TwoSeedsXorEveryOtherByteTwice) {
    std::vector<uint8_t> bytes(40, 0);
    const uint8_t seeds[2] = {1, 2};
    UnscrambleDataFile(bytes.data(), 0, 40, 2, seeds, 0, nullptr, "");
    Game_ScrambleGenerator first, second;
    first.Seed(1);
    second.Seed(2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t expected = first.NextXor();
        if (i % 2 == 0) expected ^= second.NextXor();
        EXPECT_EQ(bytes[i], expected) << i;
    }
}

// The passes draw their XOR values many at a time; every start and length
// (short, lane, block, round and chunk edges, long) must give the serial
// sequence, whichever way the processor takes; each way it has is checked.
TEST(DataFileScramble, EveryStartAndLengthMatchesTheSerialGenerator) {
    const uint8_t seeds[3] = {7, 131, 255};
    const int32_t steps[3] = {1, 2, 5};
    // The bytes from start to end after the first `passes` passes of the serial generator.
    auto serial = [&](std::vector<uint8_t> bytes, int32_t start, int32_t end, int32_t passes) {
        for (int32_t pass = 0; pass < passes; ++pass) {
            Game_ScrambleGenerator generator;
            generator.Seed(seeds[pass]);
            for (int32_t at = start; at < end; at += steps[pass]) bytes[size_t(at)] ^= generator.NextXor();
        }
        return bytes;
    };
    for (Game_ScramblePath path : {Game_ScramblePath::Plain, Game_ScramblePath::Wide256, Game_ScramblePath::Wide512}) {
        if (path > WidestScramblePath()) continue;
        ScramblePathLimit = path;
        for (int32_t start : {0, 1, 3, 20}) {
            for (int32_t length : {0, 1, 2, 5, 7, 8, 9, 31, 32, 33, 63, 64, 65, 79, 80, 81, 319, 320, 321, 511, 512, 513, 639,
                                   640, 641, 1024, 2561, 5000, 5120, 5121, 12345}) {
                const std::string where =
                    "path " + std::to_string(int(path)) + " start " + std::to_string(start) + " length " + std::to_string(length);
                const std::vector<uint8_t> original = Body(size_t(start + length + 3));
                for (int32_t passes = 1; passes <= 3; ++passes) {
                    std::vector<uint8_t> bytes = original;
                    UnscrambleDataFile(bytes.data(), start, start + length, passes, seeds, 0, nullptr, "");
                    EXPECT_EQ(bytes, serial(original, start, start + length, passes)) << where << " passes " << passes;
                }
                // The summed form: the same bytes and the wrapping sum of them as they are then.
                const std::vector<uint8_t> expected = serial(original, start, start + length, 3);
                uint32_t sum = 0;
                for (int32_t at = start; at < start + length; ++at) sum += expected[size_t(at)];
                std::vector<uint8_t> summed = original;
                EXPECT_EQ(UnscrambleDataFileSummed(summed.data(), start, start + length, seeds), sum) << where;
                EXPECT_EQ(summed, expected) << where;
                EXPECT_EQ(DataFileByteSum32(expected.data(), start, start + length), sum) << where;
            }
        }
    }
    ScramblePathLimit = Game_ScramblePath::Wide512;
}

// The way taken is the widest the processor and its system offer.
TEST(DataFileScramble, TheWidestWayIsTheProcessorsWidest) {
    const TestSupport::ProcessorWidths widths = TestSupport::ReadProcessorWidths();
    const Game_ScramblePath expected = widths.BytePermutes ? Game_ScramblePath::Wide512
                                       : widths.Wide256    ? Game_ScramblePath::Wide256
                                                           : Game_ScramblePath::Plain;
    EXPECT_EQ(int(WidestScramblePath()), int(expected));
    RecordProperty("WidestScramblePath", int(WidestScramblePath()));
}

TEST(DataFileScramble, GeneratorFollowsTheRuntimeFormula) {
    Game_ScrambleGenerator generator;
    generator.Seed(1);
    // The well-known first draws of that generator seeded with 1.
    EXPECT_EQ(generator.Draw(), 41u);
    EXPECT_EQ(generator.Draw(), 18467u);
    EXPECT_EQ(generator.Draw(), 6334u);
}

TEST(DataFileScramble, NegativeModeStoresTheSumBeforeScrambling) {
    std::vector<uint8_t> bytes = Body(64);
    const uint8_t expected = DataFileByteSum(bytes.data(), 0, 64);
    const uint8_t seeds[3] = {9, 8, 7};
    uint8_t checksum = 0;
    UnscrambleDataFile(bytes.data(), 0, 64, 3, seeds, -1, &checksum, "");
    EXPECT_EQ(checksum, expected);
    FailureRecorder recorder;
    EXPECT_TRUE(UnscrambleDataFile(bytes.data(), 0, 64, 3, seeds, 1, &checksum, "x.dat"));
    EXPECT_TRUE(FailureRecorder::ExitCodes().empty());
}

enum TextWay { TEXT_RETURNED, TEXT_INTO_STRING, TEXT_APPENDED_TO_VECTOR, TEXT_APPENDED_TO_ENTRY };

class DataFileCursorTest : public ::testing::Test {
protected:
    void SetUp() override { Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8); }
    void TearDown() override { DataFileCursor.Release(); }
    // A text read one of the cursor's ways: returned, read over a string
    // that held another, or appended to a list of them.
    std::string ReadTextBy(TextWay way) {
        constexpr int32_t MAX_BYTES = 256;
        if (way == TEXT_RETURNED) return cursor_.ReadText(MAX_BYTES);
        if (way == TEXT_INTO_STRING) {
            std::string text = "a text held before";
            cursor_.ReadTextInto(&text, MAX_BYTES);
            return text;
        }
        if (way == TEXT_APPENDED_TO_VECTOR) {
            std::vector<std::string> texts{"held"};
            cursor_.AppendText(&texts, MAX_BYTES);
            return texts.size() == 2 ? texts[1] : "(none appended)";
        }
        Game_DatabaseTexts texts{"held"};
        cursor_.AppendText(&texts, MAX_BYTES);
        return texts.size() == 2 ? texts[1] : "(none appended)";
    }
    Game_DataFileCursor cursor_;
};

TEST_F(DataFileCursorTest, HeaderDecidesPlainAndUtf8) {
    struct Case {
        Game_DataFileKind Kind;
        bool Plain;
        bool Utf8;
    } cases[] = {
        {DATA_FILE_GAME, true, true},         {DATA_FILE_GAME, false, false}, {DATA_FILE_COMMON_EVENT, true, false},
        {DATA_FILE_DATABASE, false, true},    {DATA_FILE_MAP, true, true},    {DATA_FILE_MAP, false, false},
        {DATA_FILE_TILESET, false, true},
    };
    for (const Case& c : cases) {
        FileOptions options;
        options.Plain = c.Plain;
        options.Utf8 = c.Utf8;
        ByteWriter writer(options);
        writer.Bytes = MakeHeader(c.Kind, options);
        writer.Int32(-123456);
        writer.Text("abc");
        const std::vector<uint8_t> file = FinishDataFile(c.Kind, options, writer.Bytes);
        cursor_.Assign(file.data(), file.size());
        ASSERT_TRUE(cursor_.ReadHeader(c.Kind));
        EXPECT_EQ(cursor_.Utf8Flag, c.Utf8 ? 1 : 0);
        EXPECT_EQ(cursor_.ReadInt32(), -123456);
        EXPECT_EQ(cursor_.ReadText(16), "abc");
        EXPECT_FALSE(cursor_.Failed);
        EXPECT_TRUE(cursor_.VerifyChecksum("file"));
    }
}

// The checksum covers the body up to where the reader stopped: bytes after
// it (here a long tail, past several unscrambling blocks) are not counted,
// and a changed byte within what was read is still found.
TEST_F(DataFileCursorTest, ChecksumCoversOnlyWhatWasRead) {
    FileOptions options;
    ByteWriter writer(options);
    writer.Bytes = MakeHeader(DATA_FILE_DATABASE, options);
    for (int32_t i = 0; i < 3000; ++i) writer.Int32(i * 7919);
    std::vector<uint8_t> file = FinishDataFile(DATA_FILE_DATABASE, options, writer.Bytes);
    for (int32_t i = 0; i < 20000; ++i) file.push_back(uint8_t(i * 31));
    std::vector<int32_t> values(3000);
    cursor_.Assign(file.data(), file.size());
    ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_DATABASE));
    ASSERT_TRUE(cursor_.ReadInt32Run(values.data(), 3000));
    EXPECT_EQ(values[2999], 2999 * 7919);
    EXPECT_TRUE(cursor_.VerifyChecksum("file"));

    FailureRecorder recorder;
    file[5000] ^= 0x10;
    cursor_.Assign(file.data(), file.size());
    ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_DATABASE));
    ASSERT_TRUE(cursor_.ReadInt32Run(values.data(), 3000));
    EXPECT_FALSE(cursor_.VerifyChecksum("file"));
    EXPECT_EQ(FailureRecorder::ExitCodes(), std::vector<int>{1});
}

TEST_F(DataFileCursorTest, LowercaseUtf8MarkAndWrongKindLetter) {
    FileOptions options;
    options.Plain = true;
    std::vector<uint8_t> file = MakeHeader(DATA_FILE_GAME, options);
    file[9] = 'u';
    cursor_.Assign(file.data(), file.size());
    ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_GAME));
    EXPECT_EQ(cursor_.Utf8Flag, 0);
    // Letters with "X" as kind: scrambled with the header's seed bytes.
    file = MakeHeader(DATA_FILE_DATABASE, options);
    file[8] = 'X';
    file[0] = 5;
    file.push_back(0);
    cursor_.Assign(file.data(), file.size());
    ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_DATABASE));
    Game_ScrambleGenerator generator;
    generator.Seed(5);
    EXPECT_EQ(cursor_.ReadByte(), generator.NextXor());
}

// A stored text ends at its first zero byte or its stored count, whichever
// comes first, whether it lies at the buffer's end or has more bytes after
// it; long and short texts alike.
TEST_F(DataFileCursorTest, ATextEndsAtItsFirstZeroOrItsCount) {
    struct Case {
        std::string Stored;
        std::string Text;
    };
    const Case cases[] = {
        {std::string("", 0), ""},
        {std::string("\0", 1), ""},
        {std::string("Potion\0", 7), "Potion"},
        {std::string("ab\0cd\0", 6), "ab"},
        {"abc", "abc"},  // no zero byte within the count
        {std::string("Restores 50 HP.\0", 16), "Restores 50 HP."},
        {"sixteen bytes!!!", "sixteen bytes!!!"},
        {std::string("seventeen bytes!\0", 17), "seventeen bytes!"},
        {std::string("a longer text, cut\0here\0", 24), "a longer text, cut"},
        // Longer texts are scanned a block of 16 bytes at a time: the zero in
        // a later block, on a block's first byte, or none up to the count.
        {std::string(33, 'm') + '\0' + "tail", std::string(33, 'm')},
        {std::string(32, 'b') + '\0', std::string(32, 'b')},
        {std::string(48, 'n'), std::string(48, 'n')},
        {std::string(99, 'p') + '\0', std::string(99, 'p')},
        {std::string(128, 'q'), std::string(128, 'q')},
        {std::string(129, 'r'), std::string(129, 'r')},
        {std::string(140, 's') + '\0', std::string(140, 's')},
    };
    // Every way of reading a text, in a UTF-8 file and not: a short text
    // of a UTF-8 file with a block of bytes after its count is read without
    // a call, any other by the general read.
    for (const Case& c : cases) {
        for (size_t after : {size_t(0), size_t(3), size_t(32)}) {
            std::vector<uint8_t> bytes;
            const uint32_t count = uint32_t(c.Stored.size());
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(count >> (8 * i)));
            bytes.insert(bytes.end(), c.Stored.begin(), c.Stored.end());
            bytes.insert(bytes.end(), after, 'x');  // bytes past the count are not the text's
            for (int32_t utf8 : {0, 1}) {
                for (TextWay way : {TEXT_RETURNED, TEXT_INTO_STRING, TEXT_APPENDED_TO_VECTOR, TEXT_APPENDED_TO_ENTRY}) {
                    cursor_.Assign(bytes.data(), bytes.size());
                    cursor_.Utf8Flag = utf8;
                    EXPECT_EQ(ReadTextBy(way), c.Text) << c.Text << " with " << after << " bytes after it, way " << way;
                    EXPECT_EQ(cursor_.Position, int32_t(4 + count));
                    EXPECT_FALSE(cursor_.Failed);
                }
            }
        }
    }
}

// A short text of a UTF-8 file keeps the general read's limits: a count
// above the limit or below zero fails, the position stays before it, a
// string read into is emptied and a list gains an empty text.
TEST_F(DataFileCursorTest, AShortTextOverItsLimitFailsEveryWay) {
    struct Case {
        int32_t Count;
        int32_t MaxBytes;
    } cases[] = {{7, 6}, {1, 0}, {-1, 16}, {-16, INT32_MAX}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(c.Count) >> (8 * i)));
        bytes.insert(bytes.end(), 40, 'y');
        bytes[4 + 3] = 0;
        cursor_.Assign(bytes.data(), bytes.size());
        cursor_.Utf8Flag = 1;
        std::string text = "kept before";
        cursor_.ReadTextInto(&text, c.MaxBytes);
        EXPECT_EQ(text, "") << c.Count << " of at most " << c.MaxBytes;
        EXPECT_TRUE(cursor_.Failed);
        EXPECT_EQ(cursor_.Position, 0);
        cursor_.Assign(bytes.data(), bytes.size());
        cursor_.Utf8Flag = 1;
        Game_DatabaseTexts texts{"first"};
        cursor_.AppendText(&texts, c.MaxBytes);
        EXPECT_EQ(texts, (std::vector<std::string>{"first", ""}));
        EXPECT_TRUE(cursor_.Failed);
        EXPECT_EQ(cursor_.Position, 0);
    }
}

TEST_F(DataFileCursorTest, ReadsPastTheEndFailWithoutMoving) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    cursor_.Assign(bytes, sizeof bytes);
    EXPECT_EQ(cursor_.ReadInt32(), 0x04030201);
    EXPECT_EQ(cursor_.ReadInt16(), 0x0605);
    // A text of 2^31-1 bytes in a 12-byte file.
    EXPECT_EQ(cursor_.ReadText(1 << 30), "");
    EXPECT_TRUE(cursor_.Failed);
    EXPECT_EQ(cursor_.Position, 6);
    EXPECT_EQ(cursor_.ReadByte(), 0);  // failed stays failed
    const uint8_t text[] = {3, 0, 0, 0, 'a', 'b', 0, 5, 0, 0, 0, 'x'};
    cursor_.Assign(text, sizeof text);
    EXPECT_EQ(cursor_.ReadText(3), "ab");
    EXPECT_EQ(cursor_.ReadText(100), "");  // runs past the end
    EXPECT_TRUE(cursor_.Failed);
    cursor_.Assign(text, sizeof text);
    EXPECT_EQ(cursor_.ReadText(2), "");  // longer than its work area
    EXPECT_TRUE(cursor_.Failed);
    cursor_.Assign(text, 4);
    EXPECT_FALSE(cursor_.ReadHeader(DATA_FILE_GAME));
    cursor_.Assign(text, sizeof text);
    EXPECT_FALSE(cursor_.CanHold(-1, 4));
    cursor_.Assign(text, sizeof text);
    EXPECT_TRUE(cursor_.CanHold(3, 4));
    EXPECT_FALSE(cursor_.CanHold(0x40000000, 4));
}

TEST_F(DataFileCursorTest, CodePageTextsAreConverted) {
    FileOptions options;
    options.Utf8 = false;
    ByteWriter writer(options);
    writer.Bytes = MakeHeader(DATA_FILE_DATABASE, options);
    writer.Text("日本語");
    writer.RawText("\x82\xa0");  // あ in Shift_JIS
    const std::vector<uint8_t> file = FinishDataFile(DATA_FILE_DATABASE, options, writer.Bytes);
    GameCodePageIndex = 1;
    cursor_.Assign(file.data(), file.size());
    ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_DATABASE));
    EXPECT_EQ(cursor_.ReadText(64), "日本語");
    EXPECT_EQ(cursor_.ReadText(64), "あ");
}

class DataFileChecksumTest : public DataFileCursorTest {
protected:
    // A verified file whose stored sum is off by one.
    std::filesystem::path WriteDamaged() {
        FileOptions options;
        ByteWriter writer(options);
        writer.Bytes = MakeHeader(DATA_FILE_TILESET, options);
        writer.Int32(77);
        std::vector<uint8_t> file = FinishDataFile(DATA_FILE_TILESET, options, writer.Bytes);
        file[2] = uint8_t(file[2] + 1);
        const std::filesystem::path path = folder_ / "TileSetData.dat";
        GameDataWriter::WriteFile(path.string(), file);
        return path;
    }
    std::filesystem::path folder_ = TestPlatform_MakeTempDirectory("checksum");
};

TEST_F(DataFileChecksumTest, MismatchRenamesAndEnds) {
    FailureRecorder recorder;
    FailureHooks.RenameFile = DefaultFailureHooks.RenameFile;
    const std::filesystem::path path = WriteDamaged();
    std::ofstream(folder_ / "TileSetData.dat.broken") << "earlier";
    ASSERT_TRUE(cursor_.Load(path.string().c_str()));
    ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_TILESET));
    EXPECT_EQ(cursor_.ReadInt32(), 77);
    EXPECT_FALSE(cursor_.VerifyChecksum(path.string().c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "TileSetData.dat.brokenx"));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(FailureRecorder::ExitCodes(), std::vector<int>{1});
    ASSERT_EQ(FailureRecorder::Errors().size(), 1u);
    EXPECT_NE(FailureRecorder::Errors()[0].find(path.string()), std::string::npos);
    // Both sentences: the damage and the rename.
    EXPECT_NE(FailureRecorder::Errors()[0].find('\n'), std::string::npos);
}

TEST_F(DataFileChecksumTest, RenameThatNeverWorksIsBounded) {
    FailureRecorder recorder;
    FailureRecorder::RenameSucceeds() = false;
    const std::filesystem::path path = WriteDamaged();
    ASSERT_TRUE(cursor_.Load(path.string().c_str()));
    ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_TILESET));
    cursor_.ReadInt32();
    EXPECT_FALSE(cursor_.VerifyChecksum("TileSetData.dat"));
    EXPECT_EQ(FailureRecorder::Renames().size(), size_t(MOVE_ASIDE_ATTEMPTS));
    EXPECT_EQ(FailureRecorder::Renames().back(), "TileSetData.dat.broken" + std::string(MOVE_ASIDE_ATTEMPTS - 1, 'x'));
    ASSERT_EQ(FailureRecorder::Errors().size(), 1u);
    // Only the damage is reported, not a rename that did not happen.
    EXPECT_NE(FailureRecorder::Errors()[0].find("TileSetData.dat"), std::string::npos);
    EXPECT_EQ(FailureRecorder::Errors()[0].find('\n'), std::string::npos);
    EXPECT_EQ(FailureRecorder::ExitCodes(), std::vector<int>{1});
}

TEST_F(DataFileChecksumTest, SumCoversOnlyTheFieldsRead) {
    FileOptions options;
    ByteWriter writer(options);
    writer.Bytes = MakeHeader(DATA_FILE_COMMON_EVENT, options);
    writer.Int32(5);
    std::vector<uint8_t> file = FinishDataFile(DATA_FILE_COMMON_EVENT, options, writer.Bytes);
    file.push_back(0x99);  // appended after the last field
    FailureRecorder recorder;
    cursor_.Assign(file.data(), file.size());
    ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_COMMON_EVENT));
    EXPECT_EQ(cursor_.ReadInt32(), 5);
    EXPECT_TRUE(cursor_.VerifyChecksum("CommonEvent.dat"));
    EXPECT_TRUE(FailureRecorder::ExitCodes().empty());
}

}  // namespace
