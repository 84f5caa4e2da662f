#include "data/CommonEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameDataWriter.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "game/data/FailureRecorder.h"
#include "common/GameFolders.h"

using namespace GameDataWriter;

namespace {

class CommonEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        CommonEventList.assign(1, Game_CommonEventRecord());
    }
    void TearDown() override { CommonEventList.assign(1, Game_CommonEventRecord()); }
    TestPlatform_FileLayerScope fileLayer_;

    // A record as a reader leaves it: its last command ends the script.
    static Game_CommonEventRecord Sample(int32_t id) {
        Game_CommonEventRecord record;
        record.Id = id;
        record.Name = "共通" + std::to_string(id);
        record.Trigger = 0x21;
        record.ConditionVariable = 1600001;
        record.ConditionValue = -5;
        record.OptionA = 1;
        record.OptionB = 2;
        Game_EventCommand text;
        text.Arguments = {101, 3};
        text.Texts = {"メッセージ"};
        Game_EventCommand end;
        end.Arguments = {-1};
        record.Commands = {text, end};
        record.ExtraBytes = {4, 5};
        record.Note = "メモ";
        record.TextList1 = {"a", "b"};
        record.TextList1.resize(11);
        record.ByteList2 = {1, 2, 3};
        record.TextLists3[2] = {"x", "y"};
        record.ValueLists4[9] = {7, -7};
        record.IntList5 = {1, 2, 3, 4, 5, 6};
        record.ExtraIntA = 44;
        record.Texts[99] = "最後";
        record.ExtraTextA = "A";
        record.ExtraTextB = "B";
        record.ExtraIntB = 12;
        return record;
    }
    FailureRecorder recorder_;
};

TEST_F(CommonEventTest, RoundTripsAndRenumbers) {
    std::vector<Game_CommonEventRecord> records = {Sample(10), Sample(20), Sample(30)};
    for (bool plain : {true, false}) {
        for (bool utf8 : {true, false}) {
            FileOptions options;
            options.Plain = plain;
            options.Utf8 = utf8;
            const std::vector<uint8_t> file = WriteCommonEventFile(records, options);
            ASSERT_EQ(ReadCommonEventBytes(file.data(), file.size(), "Data/BasicData/CommonEvent.dat"), 1);
            ASSERT_EQ(CommonEventList.size(), 3u);
            for (int32_t i = 0; i < 3; ++i) {
                Game_CommonEventRecord expected = records[size_t(i)];
                expected.Id = i;
                EXPECT_EQ(CommonEventList[size_t(i)], expected);
            }
        }
    }
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

// A file read over a list already filled (records and commands reused in
// place) leaves the same records as one read into a new list.
TEST_F(CommonEventTest, ReadingOverAFilledListEqualsAFreshRead) {
    Game_CommonEventRecord many = Sample(1);
    Game_EventCommand move;
    move.Arguments = {201, 0};
    move.Route.resize(1);
    move.Route[0].Commands = {{1, {2}, "x"}};
    many.Commands.insert(many.Commands.begin(), {move, move, move});
    many.Texts[5] = "five";
    const std::vector<uint8_t> first = WriteCommonEventFile({many, many, many}, FileOptions());
    const std::vector<uint8_t> second = WriteCommonEventFile({Sample(2), Sample(3)}, FileOptions());
    ASSERT_EQ(ReadCommonEventBytes(second.data(), second.size(), "CommonEvent.dat"), 1);
    const std::vector<Game_CommonEventRecord> fresh = CommonEventList;
    CommonEventList.assign(1, Game_CommonEventRecord());
    ASSERT_EQ(ReadCommonEventBytes(first.data(), first.size(), "CommonEvent.dat"), 1);
    ASSERT_EQ(ReadCommonEventBytes(second.data(), second.size(), "CommonEvent.dat"), 1);
    ASSERT_EQ(CommonEventList.size(), 2u);
    EXPECT_EQ(CommonEventList[0].Commands, fresh[0].Commands);
    EXPECT_EQ(CommonEventList[1].Name, fresh[1].Name);
    EXPECT_EQ(CommonEventList[0].Texts, fresh[0].Texts);
}

// Nearly every record stores lists 1 to 5 as a new record has them: those
// bytes are passed whole, and the lists are left as the record's reset left
// them. Lists that differ in one place only, or that are cut short, are read
// one entry at a time, to the same values or the same failure.
TEST_F(CommonEventTest, NewListsAreReadAsAnyOthers) {
    Game_CommonEventRecord plain = Sample(4);
    ResetCommonEventLists(&plain);
    std::vector<Game_CommonEventRecord> nearlyNew(5, plain);
    nearlyNew[0].TextList1[10] = "t";
    nearlyNew[1].ByteList2[9] = 1;
    nearlyNew[2].TextLists3[9] = {""};
    nearlyNew[3].ValueLists4[0] = {0};
    nearlyNew[4].IntList5[4] = 1;
    const std::vector<uint8_t> filled = WriteCommonEventFile({Sample(1), Sample(2)}, FileOptions());
    for (const Game_CommonEventRecord& second : nearlyNew) {
        const std::vector<uint8_t> file = WriteCommonEventFile({plain, second}, FileOptions());
        ASSERT_EQ(ReadCommonEventBytes(filled.data(), filled.size(), "CommonEvent.dat"), 1);
        ASSERT_EQ(ReadCommonEventBytes(file.data(), file.size(), "CommonEvent.dat"), 1);
        ASSERT_EQ(CommonEventList.size(), 2u);
        Game_CommonEventRecord expected = plain;
        expected.Id = 0;
        EXPECT_EQ(CommonEventList[0], expected);
        expected = second;
        expected.Id = 1;
        EXPECT_EQ(CommonEventList[1], expected);
    }
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
    // Cut within the lists (a record ending after them: its last two bytes
    // are its closing tag and the file's end byte): the file fails as a whole.
    const std::vector<uint8_t> file = WriteCommonEventFile({plain}, FileOptions(), 0x90, 0x8F);
    for (long cut : {1, 60, 184}) {
        FailureRecorder::Boxes().clear();
        const std::vector<uint8_t> shorter(file.begin(), file.end() - 2 - cut);
        EXPECT_EQ(ReadCommonEventBytes(shorter.data(), shorter.size(), "CommonEvent.dat"), 0) << cut;
        EXPECT_EQ(FailureRecorder::Boxes().size(), 1u) << cut;
    }
    // Whole, the same file reads.
    ASSERT_EQ(ReadCommonEventBytes(file.data(), file.size(), "CommonEvent.dat"), 1);
    EXPECT_EQ(CommonEventList[0].TextList1, plain.TextList1);
}

// Nearly every common event stores its 100 texts empty: the reader makes no
// storage for them then, and empties the texts a previous read made. Empty
// texts stored in another form are read one by one, to the same values.
TEST_F(CommonEventTest, FixedTextsAreMadeOnlyWhenATextIsStored) {
    FileOptions plain;
    plain.Plain = true;
    const Game_CommonEventRecord withText = Sample(0);
    Game_CommonEventRecord emptyTexts = Sample(1);
    emptyTexts.Texts.Clear();
    const std::vector<uint8_t> mixed = WriteCommonEventFile({withText, emptyTexts, withText}, plain);
    ASSERT_EQ(ReadCommonEventBytes(mixed.data(), mixed.size(), "CommonEvent.dat"), 1);
    const std::vector<Game_CommonEventRecord>& read = CommonEventList;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].Texts.IsMade(), i != 1) << i;
        EXPECT_EQ(read[i].Texts[99], i != 1 ? "最後" : "") << i;
        EXPECT_EQ(read[i].ExtraTextB, "B") << i;
    }

    std::vector<uint8_t> allEmpty = WriteCommonEventFile({emptyTexts, emptyTexts, emptyTexts}, plain);
    ASSERT_EQ(ReadCommonEventBytes(allEmpty.data(), allEmpty.size(), "CommonEvent.dat"), 1);
    for (const Game_CommonEventRecord& record : read) EXPECT_FALSE(record.Texts.IsMade());
    Game_CommonEventRecord expected = emptyTexts;
    expected.Id = 0;
    EXPECT_EQ(CommonEventList[0], expected);

    // The first record's first text stored as a count of 0, one byte short
    // of the usual form.
    std::vector<uint8_t> usual;
    for (int i = 0; i < COMMON_EVENT_TEXT_COUNT; ++i) usual.insert(usual.end(), {1, 0, 0, 0, 0});
    const auto texts = std::search(allEmpty.begin(), allEmpty.end(), usual.begin(), usual.end());
    ASSERT_NE(texts, allEmpty.end());
    allEmpty.erase(texts);
    ASSERT_EQ(ReadCommonEventBytes(allEmpty.data(), allEmpty.size(), "CommonEvent.dat"), 1);
    EXPECT_FALSE(read[0].Texts.IsMade());
    EXPECT_EQ(read[0].Texts[0], "");
    EXPECT_EQ(read[0].ExtraTextA, "A");
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

TEST_F(CommonEventTest, EachEndingTagKeepsOnlyItsFields) {
    const Game_CommonEventRecord full = Sample(0);
    for (uint8_t last : {0x8E, 0x8F, 0x90, 0x91, 0x92}) {
        Game_CommonEventRecord record = full;
        record.ExtraBytes.clear();  // no note text stored
        const std::vector<uint8_t> file = WriteCommonEventFile({record}, FileOptions(), 0x90, last);
        ASSERT_EQ(ReadCommonEventBytes(file.data(), file.size(), "CommonEvent.dat"), 1) << int(last);
        const Game_CommonEventRecord& read = CommonEventList[0];
        EXPECT_EQ(read.ExtraBytes, std::vector<uint8_t>{0});
        EXPECT_EQ(read.Note, "");
        EXPECT_EQ(read.TextList1[0], last >= 0x8F ? "a" : "");
        EXPECT_EQ(read.IntList5.size(), last >= 0x8F ? 6u : 5u);
        EXPECT_EQ(read.Texts[99], last >= 0x90 ? "最後" : "");
        EXPECT_EQ(read.ExtraTextA, last >= 0x91 ? "A" : "");
        EXPECT_EQ(read.ExtraIntB, last >= 0x92 ? 12 : -1);
    }
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

TEST_F(CommonEventTest, UnexpectedTagWarnsAndReadsOn) {
    FileOptions plain;
    plain.Plain = true;
    ByteWriter writer(plain);
    Game_CommonEventRecord record = Sample(0);
    WriteCommonEvent(writer, record);
    // Section tag 1 sits right after the note text.
    const std::string note = "メモ";
    size_t tagAt = 0;
    for (size_t i = 0; i + note.size() < writer.Bytes.size(); ++i) {
        if (std::string(writer.Bytes.begin() + long(i), writer.Bytes.begin() + long(i + note.size())) == note) tagAt = i + note.size() + 1;
    }
    ASSERT_EQ(writer.Bytes[tagAt], 0x8F);
    writer.Bytes[tagAt] = 0x93;
    std::vector<uint8_t> file = MakeHeader(DATA_FILE_COMMON_EVENT, plain);
    file.push_back(0x90);
    for (uint8_t b : {1, 0, 0, 0}) file.push_back(b);
    file.insert(file.end(), writer.Bytes.begin(), writer.Bytes.end());
    file.push_back(0x90);
    ASSERT_EQ(ReadCommonEventBytes(file.data(), file.size(), "CommonEvent.dat"), 1);
    EXPECT_EQ(FailureRecorder::Boxes().size(), 1u);
    EXPECT_EQ(CommonEventList[0].ExtraTextB, "B");
}

// Lists 1 to 5 stored as a new record has them leave a new record's lists
// unmade; stored otherwise, they are made and read.
TEST_F(CommonEventTest, NewListsStayUnmade) {
    Game_CommonEventRecord plain = Sample(4);
    ResetCommonEventLists(&plain);
    const std::vector<uint8_t> file = WriteCommonEventFile({plain, Sample(5)}, FileOptions());
    ASSERT_EQ(ReadCommonEventBytes(file.data(), file.size(), "CommonEvent.dat"), 1);
    const Game_CommonEventRecord& unmade = CommonEventList[0];
    EXPECT_FALSE(unmade.TextList1.IsMade() || unmade.ByteList2.IsMade() || unmade.TextLists3.IsMade() ||
                 unmade.ValueLists4.IsMade() || unmade.IntList5.IsMade());
    EXPECT_EQ(unmade.TextList1.size(), 11u);
    const Game_CommonEventRecord& made = CommonEventList[1];
    EXPECT_TRUE(made.TextList1.IsMade() && made.ByteList2.IsMade() && made.TextLists3.IsMade() &&
                made.ValueLists4.IsMade() && made.IntList5.IsMade());
    Game_CommonEventRecord expected = Sample(5);
    expected.Id = 1;
    EXPECT_EQ(made, expected);
}

// New records are made as the read reaches them. A read that stops leaves
// the list as if all its records had been made first: those read, the
// damaged one as far as it was read (its stored id kept), and new ones (or
// those already there) after it, every id but the damaged one's its index.
TEST_F(CommonEventTest, AStoppedReadLeavesTheRecordsItDidNotReach) {
    FileOptions plain;
    plain.Plain = true;
    std::vector<Game_CommonEventRecord> records = {Sample(10), Sample(11), Sample(12), Sample(13)};
    const std::string name = "damaged";
    records[1].Name = name;
    std::vector<uint8_t> file = WriteCommonEventFile(records, plain);
    const auto nameAt = std::search(file.begin(), file.end(), name.begin(), name.end());
    ASSERT_NE(nameAt, file.end());
    // The command count after the name (and its final zero byte) becomes 0.
    std::fill_n(nameAt + long(name.size()) + 1, 4, uint8_t(0));
    std::vector<Game_CommonEventRecord> filled(6, Sample(99));
    for (const size_t start : {size_t(1), filled.size()}) {
        CommonEventList.assign(filled.begin(), filled.begin() + long(start));
        FailureRecorder::Boxes().clear();
        EXPECT_EQ(ReadCommonEventBytes(file.data(), file.size(), "CommonEvent.dat"), 0) << start;
        EXPECT_EQ(FailureRecorder::Boxes().size(), 1u) << start;
        ASSERT_EQ(CommonEventList.size(), 4u) << start;
        Game_CommonEventRecord first = Sample(10);
        first.Id = 0;
        EXPECT_EQ(CommonEventList[0], first) << start;
        EXPECT_EQ(CommonEventList[1].Id, 11) << start;
        EXPECT_EQ(CommonEventList[1].Name, name) << start;
        for (size_t i = 2; i < 4; ++i) {
            Game_CommonEventRecord left = start == 1 ? Game_CommonEventRecord() : Sample(99);
            left.Id = int32_t(i);
            EXPECT_EQ(CommonEventList[i], left) << start << " " << i;
        }
    }
}

TEST_F(CommonEventTest, DamagedFilesFail) {
    FileOptions plain;
    plain.Plain = true;
    const std::vector<uint8_t> good = WriteCommonEventFile({Sample(0), Sample(1)}, plain);
    auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = good;
        for (size_t i = 0; i < bytes.size(); ++i) copy[offset + i] = bytes[i];
        return copy;
    };
    const size_t nameAt = 10 + 1 + 4 + 1 + 4 + 1 + 4 + 4 + 2;
    // Each ends the game, so each names the damaged file, cut short or not.
    const std::vector<std::vector<uint8_t>> files = {
        patched(10, {0x91}),                                  // unknown version
        patched(good.size() - 1, {0x91}),                     // unknown end byte
        {},                                                   // empty
        std::vector<uint8_t>(good.begin(), good.begin() + 10),  // the header alone
        std::vector<uint8_t>(good.begin(), good.end() - 1),     // short of its end byte
        std::vector<uint8_t>(good.begin(), good.end() - 30),
        patched(15, {0}),                                     // zero start byte
        patched(11, {0xFF, 0xFF, 0xFF, 0xFF}),                // negative count
        patched(11, {0xB1, 0xC7, 0x0C, 0x00}),                // 837553 records
        patched(11, {0x00, 0x00, 0x01, 0x00}),                // more than the file holds
        patched(nameAt, {0x01, 0x02, 0, 0}),                  // name beyond 512 bytes
        patched(nameAt + 4 + 9, {0, 0, 0, 0}),                // command count 0
    };
    for (size_t i = 0; i < files.size(); ++i) {
        FailureRecorder::Boxes().clear();
        EXPECT_EQ(ReadCommonEventBytes(files[i].data(), files[i].size(), "Data/BasicData/CommonEvent.dat"), 0) << i;
        ASSERT_EQ(FailureRecorder::Boxes().size(), 1u) << i;
        EXPECT_EQ(FailureRecorder::Boxes()[0].rfind("Error|", 0), 0u) << i;
        EXPECT_NE(FailureRecorder::Boxes()[0].find("Data/BasicData/CommonEvent.dat"), std::string::npos) << i;
    }
}

TEST_F(CommonEventTest, MissingFileShowsItsMessage) {
    GameFolder = TestPlatform_MakeTempDirectory("common").string() + "/";
    EXPECT_EQ(ReadCommonEventFile("BasicData/CommonEvent.dat"), 0);
    EXPECT_EQ(FailureRecorder::Boxes().size(), 1u);
    GameFolder = "Data/";
}

TEST_F(CommonEventTest, ExportedFilesInsertOrChangeNothing) {
    ResizeCommonEventList(35);
    FileOptions utf8;
    const std::vector<uint8_t> file = WriteCommonEventExport({Sample(7), Sample(8)}, utf8);
    EXPECT_EQ(ReadCommonEventExportBytes(file.data(), file.size(), 40), 2);
    ASSERT_EQ(CommonEventList.size(), 42u);
    EXPECT_EQ(CommonEventList[37].Name, "");
    EXPECT_EQ(CommonEventList[37].Id, 37);
    EXPECT_EQ(CommonEventList[41].Name, "共通8");
    EXPECT_EQ(CommonEventList[41].Id, 41);
    FileOptions codePage;
    codePage.Utf8 = false;
    const std::vector<uint8_t> old = WriteCommonEventExport({Sample(3)}, codePage);
    EXPECT_EQ(ReadCommonEventExportBytes(old.data(), old.size(), 0), 1);
    EXPECT_EQ(CommonEventList[0].Name, "共通3");

    const std::vector<Game_CommonEventRecord> before = CommonEventList;
    std::vector<uint8_t> wrongMagic = file;
    wrongMagic[0] = 0x6E;
    EXPECT_EQ(ReadCommonEventExportBytes(wrongMagic.data(), wrongMagic.size(), 0), -1);
    // The second record is cut short: nothing is inserted at all.
    const std::vector<uint8_t> cut(file.begin(), file.end() - 10);
    EXPECT_EQ(ReadCommonEventExportBytes(cut.data(), cut.size(), 0), -1);
    EXPECT_EQ(ReadCommonEventExportBytes(file.data(), file.size(), -1), -1);
    EXPECT_TRUE(CommonEventList == before);
    EXPECT_EQ(ReadCommonEventExportFile("no/such/file.common", 0), -1);
}

}  // namespace
