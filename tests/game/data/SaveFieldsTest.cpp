// The generic writer and reader of field tables: what the rows of each kind
// write and read, format gates on both sides, lists that grow or take the
// stored count, reads that stop at damage and leave the later fields alone,
// and the tables of the saved records kept well formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "data/SaveFields.h"
#include "game/data/SaveBytes.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"

namespace {

struct FieldsInner {
    int32_t Value = 0;
};

struct FieldsRecord {
    uint8_t Flag = 0;
    int16_t Small = 0;
    int32_t Numbers[3] = {};
    float Share = 1.0f;
    double Whole = 0.0;
    std::string Name;
    std::string Note;
    std::vector<std::string> Texts;
    std::vector<int32_t> Grown;
    std::vector<int32_t> Exact;
    FieldsInner Inner;
    int32_t Stored = 0;
    int32_t Late = 0;
    // What the steps saw: the live flag, and how often they ran.
    int32_t Steps = 0;
    int32_t OldSteps = 0;
    bool Live = false;
};

constexpr int16_t FIELDS_LATE_FORMAT = 120;
constexpr int16_t FIELDS_GAP_UNTIL = 99;

// Stored as the value plus 1000; a stored value below 1000 is refused.
bool ReadStored(Game_SaveBuffer& save, FieldsRecord& record, bool) {
    const int32_t stored = save.ReadInt32();
    if (save.Overrun || stored < 1000) return false;
    record.Stored = stored - 1000;
    return true;
}

void WriteStored(Game_SaveBuffer& save, const FieldsRecord& record) { save.WriteInt32(record.Stored + 1000); }

void DescribeStored(Game_SaveTextIo& io, FieldsRecord& record) { DescribeSaveNumber(io, "Stored", record.Stored); }

void CountStep(FieldsRecord& record, bool live) {
    ++record.Steps;
    record.Live = live;
}

void CountOldStep(FieldsRecord& record, bool) { ++record.OldSteps; }

using R = FieldsRecord;

constexpr Game_SaveField<R> FIELDS_TABLE[] = {
    SaveField<&R::Flag>("Flag"),
    SaveField<&R::Small>("Small"),
    SaveField<&R::Numbers>("Numbers"),
    SaveField<&R::Share>("Share", SAVE_FORMAT_FIRST, SAVE_FIELD_NOT_READ),
    SaveGap<R>("Gap", 3, FIELDS_GAP_UNTIL),
    SaveField<&R::Whole>("Whole"),
    SaveShortText<&R::Name>("Name"),
    SaveLongText<&R::Note>("Note", SAVE_FORMAT_FIRST, SAVE_FIELD_UPGRADE_CODES),
    SaveField<&R::Texts>("Texts"),
    SaveField<&R::Grown>("Grown"),
    SaveField<&R::Exact>("Exact", SAVE_FORMAT_FIRST, SAVE_FIELD_EXACT_COUNT),
    SaveElement<1, &R::Numbers>("Numbers[1]"),
    SaveField<&R::Inner, &FieldsInner::Value>("Inner.Value"),
    SaveCustom<R>("Stored", ReadStored, WriteStored, DescribeStored),
    SaveStep<R>("Count", CountStep),
    SaveStep<R>("CountOld", CountOldStep, SAVE_FORMAT_FIRST, FIELDS_GAP_UNTIL),
    SaveField<&R::Late>("Late", FIELDS_LATE_FORMAT),
};

FieldsRecord FieldsSample() {
    FieldsRecord record;
    record.Flag = 200;
    record.Small = -2;
    record.Numbers[0] = 1;
    record.Numbers[1] = 0x01020304;
    record.Numbers[2] = -3;
    record.Share = 0.5f;
    record.Whole = 2.75;
    record.Name = "name";
    record.Note = "note";
    record.Texts = {"a", "b"};
    record.Grown = {4, 5};
    record.Exact = {6, 7};
    record.Inner.Value = 8;
    record.Stored = 9;
    record.Late = 10;
    return record;
}

std::vector<uint8_t> WriteFields(const FieldsRecord& record) {
    return SavePartBytes([&](Game_SaveBuffer& save) { WriteSaveFields<R>(save, FIELDS_TABLE, record); });
}

bool ReadFields(std::vector<uint8_t>& bytes, int16_t format, FieldsRecord& record, bool live = false) {
    Game_SaveBuffer save;
    save.FormatNumber = format;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    const bool read = ReadSaveFields<R>(save, FIELDS_TABLE, record, live);
    // A whole read takes every byte of its format.
    if (read) {
        EXPECT_EQ(save.Position, int32_t(bytes.size())) << format;
    }
    return read;
}

TEST(SaveFieldsTest, RowsWriteTheirEncodingsAndReadBack) {
    const FieldsRecord sample = FieldsSample();
    std::vector<uint8_t> bytes = WriteFields(sample);
    // The layout of the newest format: no gap, the element and the path
    // rows after the lists, the custom row's own value.
    const std::vector<uint8_t> start = {
        200,                    // Flag
        0xFE, 0xFF,             // Small
        1, 0, 0, 0,             // Numbers
        4, 3, 2, 1,             //
        0xFD, 0xFF, 0xFF, 0xFF,  //
        0, 0, 0, 0x3F,          // Share 0.5
        2, 0, 0, 0,             // Whole, cut to 2
        5, 0, 'n', 'a', 'm', 'e', 0,
    };
    ASSERT_GT(bytes.size(), start.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(start.size())), start);
    const size_t tail = 4 + 4 + 4 + 4;  // Numbers[1], Inner.Value, Stored, Late
    const std::vector<uint8_t> end = {4, 3, 2, 1, 8, 0, 0, 0, 0xF1, 3, 0, 0, 10, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - std::ptrdiff_t(tail), bytes.end()), end);

    FieldsRecord read;
    read.Share = 0.25f;  // kept: the row is written, not read
    read.Grown = {0, 0, 0, 11};
    read.Exact = {0, 0, 0, 12};
    ASSERT_TRUE(ReadFields(bytes, SAVE_FORMAT_LATEST, read, true));
    EXPECT_EQ(read.Flag, 200);
    EXPECT_EQ(read.Small, -2);
    EXPECT_EQ(read.Numbers[1], 0x01020304);
    EXPECT_EQ(read.Numbers[2], -3);
    EXPECT_EQ(read.Share, 0.25f);
    EXPECT_EQ(read.Whole, 2.0);
    EXPECT_EQ(read.Name, "name");
    EXPECT_EQ(read.Note, "note");
    EXPECT_EQ(read.Texts, sample.Texts);
    EXPECT_EQ(read.Grown, (std::vector<int32_t>{4, 5, 0, 11}));  // grows, never shrinks
    EXPECT_EQ(read.Exact, sample.Exact);                          // the stored count
    EXPECT_EQ(read.Inner.Value, 8);
    EXPECT_EQ(read.Stored, 9);
    EXPECT_EQ(read.Late, 10);
    EXPECT_EQ(read.Steps, 1);
    EXPECT_TRUE(read.Live);
    EXPECT_EQ(read.OldSteps, 0);
}

TEST(SaveFieldsTest, FormatGatesHoldOnBothSides) {
    // A save of format 99: the gap's three bytes stand after the share, and
    // the late field is not there.
    const FieldsRecord sample = FieldsSample();
    const std::vector<uint8_t> newest = WriteFields(sample);
    const size_t shareEnd = 1 + 2 + 12 + 4;
    std::vector<uint8_t> old(newest.begin(), newest.begin() + std::ptrdiff_t(shareEnd));
    old.insert(old.end(), {0xAA, 0xBB, 0xCC});
    old.insert(old.end(), newest.begin() + std::ptrdiff_t(shareEnd), newest.end() - 4);
    FieldsRecord read;
    read.Late = -1;
    ASSERT_TRUE(ReadFields(old, FIELDS_GAP_UNTIL, read));
    EXPECT_EQ(read.Stored, 9);
    EXPECT_EQ(read.Late, -1);
    EXPECT_EQ(read.OldSteps, 1);
    // Between the gap and the late field neither is read.
    std::vector<uint8_t> middle(newest.begin(), newest.end() - 4);
    FieldsRecord between;
    between.Late = -1;
    ASSERT_TRUE(ReadFields(middle, FIELDS_LATE_FORMAT - 1, between));
    EXPECT_EQ(between.Late, -1);
    EXPECT_EQ(between.OldSteps, 0);
}

TEST(SaveFieldsTest, DamageStopsTheReadAndLeavesTheLaterFields) {
    const std::vector<uint8_t> bytes = WriteFields(FieldsSample());
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        FieldsRecord read;
        read.Late = -1;
        read.Stored = -1;
        EXPECT_FALSE(ReadFields(cut, SAVE_FORMAT_LATEST, read)) << size;
        EXPECT_EQ(read.Late, -1) << size;
        // The step runs once every row before it was read.
        EXPECT_EQ(read.Steps, size < bytes.size() - 4 ? 0 : 1) << size;
        if (size < bytes.size() - 4) {
            EXPECT_EQ(read.Stored, -1) << size;
        }
    }
    // A custom row that refuses its bytes ends the read there too.
    std::vector<uint8_t> refused = bytes;
    refused[bytes.size() - 8 + 1] = 0;  // Stored as 0xF1: below 1000
    FieldsRecord read;
    read.Late = -1;
    Game_SaveBuffer save;
    save.StartReading(refused.data(), int32_t(refused.size()), 0);
    EXPECT_FALSE(ReadSaveFields<R>(save, FIELDS_TABLE, read, false));
    EXPECT_FALSE(save.Overrun);
    EXPECT_EQ(read.Inner.Value, 8);
    EXPECT_EQ(read.Late, -1);
    EXPECT_EQ(read.Steps, 0);
}

// Plain numbers in a row are read as one run in the newest format, copied
// into members that lie in another order in the record; a save cut anywhere
// stores each value read whole before the cut, and only those.
struct RunRecord {
    int32_t A = -1;
    uint8_t B = 0xEE;
    int16_t C = -1;
    int32_t Pair[2] = {-1, -1};
    int32_t D = -1;
};

constexpr Game_SaveField<RunRecord> RUN_TABLE[] = {
    SaveField<&RunRecord::D>("D"),
    SaveField<&RunRecord::A>("A"),
    SaveField<&RunRecord::C>("C"),
    SaveField<&RunRecord::B>("B"),
    SaveField<&RunRecord::Pair>("Pair"),
    SaveElement<1, &RunRecord::Pair>("Pair[1]"),
};

TEST(SaveFieldsTest, RunsOfNumbersStoreWhatWasReadWhole) {
    const std::vector<uint8_t> bytes = {
        4, 0, 0, 0,    // D
        1, 0, 0, 0,    // A
        3, 0,          // C
        2,             // B
        5, 0, 0, 0,    // Pair[0]
        6, 0, 0, 0,    //
        7, 0, 0, 0,    // Pair[1] again
    };
    for (size_t size = 0; size <= bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        RunRecord read;
        Game_SaveBuffer save;
        save.StartReading(cut.data(), int32_t(cut.size()), 0);
        EXPECT_EQ(ReadSaveFields<RunRecord>(save, RUN_TABLE, read, false), size == bytes.size()) << size;
        EXPECT_EQ(read.D, size >= 4 ? 4 : -1) << size;
        EXPECT_EQ(read.A, size >= 8 ? 1 : -1) << size;
        EXPECT_EQ(read.C, size >= 10 ? 3 : -1) << size;
        EXPECT_EQ(read.B, size >= 11 ? 2 : 0xEE) << size;
        EXPECT_EQ(read.Pair[0], size >= 15 ? 5 : -1) << size;
        EXPECT_EQ(read.Pair[1], size >= 23 ? 7 : size >= 19 ? 6 : -1) << size;
        if (size == bytes.size()) {
            EXPECT_EQ(save.Position, int32_t(bytes.size()));
            EXPECT_EQ(save.LastWidth, 4);
        }
    }
}

// Doubles (stored as whole int32 numbers, an array of them too) and floats
// read in one step: a save cut anywhere stores each value read whole before
// the cut, and only those, leaving the position after the last whole value.
struct RealRecord {
    double Corners[3] = {-1, -1, -1};
    float Share = -1.0f;
};

constexpr Game_SaveField<RealRecord> REAL_TABLE[] = {
    SaveField<&RealRecord::Corners>("Corners"),
    SaveField<&RealRecord::Share>("Share"),
};

TEST(SaveFieldsTest, WholeNumbersAndFloatsStoreWhatWasReadWhole) {
    const float share = 0.25f;
    std::vector<uint8_t> bytes = {5, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 12, &share, 4);
    for (size_t size = 0; size <= bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        RealRecord read;
        Game_SaveBuffer save;
        save.StartReading(cut.data(), int32_t(cut.size()), 0);
        EXPECT_EQ(ReadSaveFields<RealRecord>(save, REAL_TABLE, read, false), size == bytes.size()) << size;
        EXPECT_EQ(read.Corners[0], size >= 4 ? 5.0 : -1.0) << size;
        EXPECT_EQ(read.Corners[1], size >= 8 ? -6.0 : -1.0) << size;
        EXPECT_EQ(read.Corners[2], size >= 12 ? 7.0 : -1.0) << size;
        EXPECT_EQ(read.Share, size >= 16 ? share : -1.0f) << size;
        EXPECT_EQ(save.Position, int32_t(size - size % 4)) << size;
        EXPECT_EQ(save.LastWidth, size >= 4 ? 4 : 0) << size;
    }
}

// A run's stretches of every length up to past the short-copy sizes land
// each at its own place, bytes around them untouched.
TEST(SaveFieldsTest, RunStretchesOfEveryLengthCopyExactly) {
    constexpr uint32_t LONGEST = 70;
    std::vector<uint8_t> stored(2 * LONGEST + 3);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i + 1);
    for (uint32_t bytes = 1; bytes <= LONGEST; ++bytes) {
        // Two stretches: the second starts one byte past the first one's
        // end, at another offset into the record than into the run.
        const Game_SaveRunCopy copies[] = {{3, bytes}, {bytes + 4, bytes}};
        std::vector<uint8_t> record(2 * LONGEST + 8, 0xEE);
        CopySaveRun(record.data(), stored.data(), std::begin(copies), std::end(copies));
        std::vector<uint8_t> expected(record.size(), 0xEE);
        std::copy(stored.begin(), stored.begin() + bytes, expected.begin() + 3);
        std::copy(stored.begin() + bytes, stored.begin() + 2 * bytes, expected.begin() + bytes + 4);
        EXPECT_EQ(record, expected) << bytes;
    }
}

// Every saved record's table: names a dump can key by, and each row with
// what its kind needs.
template <typename Record>
void ExpectWellFormed(std::span<const Game_SaveField<Record>> fields, const char* table) {
    std::set<std::string> names;
    for (const Game_SaveField<Record>& field : fields) {
        EXPECT_TRUE(names.insert(field.Name).second) << table << " " << field.Name;
        EXPECT_LE(field.From, field.Until) << table << " " << field.Name;
        switch (field.Encoding) {
            case Game_SaveEncoding::Custom:
                EXPECT_TRUE(field.Read && field.Write && field.Describe) << table << " " << field.Name;
                break;
            case Game_SaveEncoding::Step: EXPECT_TRUE(field.Apply) << table << " " << field.Name; break;
            case Game_SaveEncoding::Gap: EXPECT_GT(field.Count, 0) << table << " " << field.Name; break;
            default: EXPECT_TRUE(field.Member) << table << " " << field.Name;
        }
    }
}

// Texts and lists written but not read: each is stepped over by its stored
// length, so the number after them reads right and the running values stay.
constexpr Game_SaveField<R> NOT_READ_TABLE[] = {
    SaveShortText<&R::Name>("Name", SAVE_FORMAT_FIRST, SAVE_FIELD_NOT_READ),
    SaveLongText<&R::Note>("Note", SAVE_FORMAT_FIRST, SAVE_FIELD_NOT_READ),
    SaveField<&R::Texts>("Texts", SAVE_FORMAT_FIRST, SAVE_FIELD_NOT_READ),
    SaveField<&R::Grown>("Grown", SAVE_FORMAT_FIRST, SAVE_FIELD_NOT_READ),
    SaveField<&R::Late>("Late"),
};

TEST(SaveFieldsTest, TextsAndListsNotReadAreSteppedOverByTheirLength) {
    std::vector<uint8_t> bytes =
        SavePartBytes([](Game_SaveBuffer& save) { WriteSaveFields<R>(save, NOT_READ_TABLE, FieldsSample()); });
    FieldsRecord read;
    read.Name = "kept";
    Game_SaveBuffer save;
    save.FormatNumber = SAVE_FORMAT_LATEST;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    ASSERT_TRUE(ReadSaveFields<R>(save, NOT_READ_TABLE, read, false));
    EXPECT_EQ(save.Position, int32_t(bytes.size()));
    EXPECT_EQ(read.Late, 10);
    EXPECT_EQ(read.Name, "kept");
    EXPECT_EQ(read.Note, "");
    EXPECT_TRUE(read.Texts.empty());
    EXPECT_TRUE(read.Grown.empty());
}

TEST(SaveFieldsTest, TheSavedRecordsTablesAreWellFormed) {
    ExpectWellFormed(ActiveMapSaveFields, "map");
    ExpectWellFormed(CharacterSaveFields, "character");
    ExpectWellFormed(PlayerSaveFields, "player");
    ExpectWellFormed(SystemStateSaveFields, "system state");
    ExpectWellFormed(PictureSaveFields, "picture");
    ExpectWellFormed<R>(FIELDS_TABLE, "test");
    ExpectWellFormed<R>(NOT_READ_TABLE, "not read");
}

}  // namespace
