// The changeable database in save files: tables written in the current
// layout with their entries padded to the codes, read back as written, and
// a save of an older game brought up to the game's current layout from the
// ".project" descriptions and the layout the game loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GameDataWriter.h"
#include "Support/TestPlatform.h"
#include "data/DatabaseFile.h"
#include "data/DatabaseLoad.h"
#include "data/DatabaseSave.h"
#include "data/SaveBuffer.h"
#include "game/data/FailureRecorder.h"
#include "game/data/SaveBytes.h"
#include "common/GameFolders.h"

namespace {

Game_DatabaseTable Table(std::vector<int32_t> codes, std::vector<Game_DatabaseData> entries, int32_t nameMode = 0) {
    Game_DatabaseTable table;
    table.fieldCodes = std::move(codes);
    table.entries = std::move(entries);
    table.nameMode = nameMode;
    return table;
}

std::vector<uint8_t> WriteSection(const Game_Database& database) {
    return SavePartBytes([&](Game_SaveBuffer& save) { WriteChangeableDatabaseToSave(save, database); });
}

class DatabaseSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = TestPlatform_MakeTempDirectory("database-save");
        GameFolder = folder_.generic_string() + "/";
    }
    void TearDown() override {
        GameFolder = "Data/";
        ChangeableFieldKinds.clear();
        ChangeableFieldDefaults.clear();
        std::filesystem::remove_all(folder_);
    }
    // The game's current changeable layout: its descriptions in the
    // ".project" and its field kinds and initial values as loaded.
    void GameLayout(const std::vector<std::vector<int32_t>>& kinds, const std::vector<std::vector<int32_t>>& defaults) {
        Game_Database described;
        described.types.resize(kinds.size());
        for (size_t t = 0; t < kinds.size(); ++t) {
            described.types[t].name = "type" + std::to_string(t);
            described.types[t].fieldNames.assign(kinds[t].size(), "field");
            described.types[t].fieldDefaults = defaults[t];
        }
        std::filesystem::create_directories(folder_ / "BasicData");
        GameDataWriter::FileOptions options;
        ASSERT_TRUE(GameDataWriter::WriteFile((folder_ / "BasicData/CDataBase.project").string(),
                                              GameDataWriter::WriteDatabaseProject(described, options, 0xC1)));
        ChangeableFieldKinds = kinds;
        ChangeableFieldDefaults = defaults;
    }
    static bool Read(std::vector<uint8_t>& bytes, Game_Database& database, bool descriptions, int16_t format = 139,
                     Game_SaveBuffer* out = nullptr) {
        Game_SaveBuffer save;
        save.FormatNumber = format;
        save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
        const bool read = ReadChangeableDatabase(save, database, descriptions);
        if (out != nullptr) *out = save;
        return read;
    }
    std::filesystem::path folder_;
};

TEST_F(DatabaseSaveTest, EntriesArePaddedToTheirCodesAndReadBackAsWritten) {
    Game_Database database;
    database.tables = {Table({1000, 2000, 1001}, {{{7}, {}}, {{1, 2, 3}, {"x", "y"}}}, 1)};
    std::vector<uint8_t> bytes = WriteSection(database);
    // Marker, one table: -2, name mode 1, three codes, two entries of two
    // integers and one text each.
    EXPECT_EQ(bytes[0], SAVE_DATABASE_SECTION_MARKER);
    EXPECT_EQ(bytes.size(), 1u + 4 + 4 + 4 + 4 + 12 + 4 + 2 * (8 + 5) + 1);
    Game_Database read;
    ASSERT_TRUE(Read(bytes, read, false));
    ASSERT_EQ(read.tables.size(), 1u);
    EXPECT_EQ(read.tables[0].nameMode, 1);
    EXPECT_EQ(read.tables[0].marker, -2);
    EXPECT_EQ(read.tables[0].fieldCodes, (std::vector<int32_t>{1000, 2000, 1001}));
    EXPECT_EQ(read.tables[0].entries[0], (Game_DatabaseData{{7, 0}, {""}}));
    EXPECT_EQ(read.tables[0].entries[1], (Game_DatabaseData{{1, 2}, {"x"}}));
}

TEST_F(DatabaseSaveTest, AnOlderGamesSaveGetsTheCurrentLayout) {
    // The game has five types now: type 2 gained an integer (initial 100)
    // and a text, types 3 and 4 are new and begin with a text field.
    GameLayout({{1}, {1, 2}, {1, 2, 1, 2, 1, 2}, {2, 1}, {2}}, {{0}, {0, 0}, {0, 0, 0, 0, 100, 0}, {0, 9}, {0}});
    Game_Database saved;
    saved.tables = {Table({1000}, {{{1}, {}}}), Table({1000, 2000}, {{{2}, {"b"}}}),
                    Table({1000, 2000, 1001, 2001}, {{{3, 4}, {"c", "d"}}, {{5, 6}, {"e", "f"}}})};
    std::vector<uint8_t> bytes = WriteSection(saved);
    FailureRecorder recorder;
    Game_Database read;
    ASSERT_TRUE(Read(bytes, read, true));
    ASSERT_EQ(read.tables.size(), 5u);
    ASSERT_EQ(read.types.size(), 5u);
    const Game_DatabaseTable& grown = read.tables[2];
    EXPECT_EQ(grown.fieldCodes, (std::vector<int32_t>{1000, 2000, 1001, 2001, 1002, 2002}));
    EXPECT_EQ(grown.entries[0], (Game_DatabaseData{{3, 4, 100}, {"c", "d", ""}}));
    EXPECT_EQ(grown.entries[1], (Game_DatabaseData{{5, 6, 100}, {"e", "f", ""}}));
    // The new types: one entry each, in the game's layout, initial values.
    EXPECT_EQ(read.tables[3].fieldCodes, (std::vector<int32_t>{2000, 1000}));
    ASSERT_EQ(read.tables[3].entries.size(), 1u);
    EXPECT_EQ(read.tables[3].entries[0], (Game_DatabaseData{{9}, {""}}));
    EXPECT_EQ(read.tables[4].entries, (std::vector<Game_DatabaseData>{{{}, {""}}}));
    // Types the save holds whole keep their values.
    EXPECT_EQ(read.tables[1].entries[0], (Game_DatabaseData{{2}, {"b"}}));
    EXPECT_TRUE(recorder.Errors().empty());
}

TEST_F(DatabaseSaveTest, AFieldThatChangedItsKindTakesItsInitialValue) {
    Game_Database database;
    database.tables = {Table({1000, 2000}, {{{5}, {"t"}}})};
    database.types.resize(1);
    // The game's layout: the first field became a text, the second an
    // integer with initial value 8, and a third integer was added.
    SetupDatabaseTableFields(database, 0, {2, 1, 1}, {0, 8, 3});
    EXPECT_EQ(database.tables[0].fieldCodes, (std::vector<int32_t>{2000, 1000, 1001}));
    EXPECT_EQ(database.tables[0].entries[0], (Game_DatabaseData{{8, 3}, {""}}));
    EXPECT_EQ(database.types[0].fieldNames.size(), 3u);
    EXPECT_EQ(database.types[0].fieldDefaults.size(), 3u);
}

TEST_F(DatabaseSaveTest, ASaveWithoutTablesStaysWithoutTables) {
    GameLayout({{1}}, {{0}});
    Game_Database empty;
    std::vector<uint8_t> bytes = WriteSection(empty);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{SAVE_DATABASE_SECTION_MARKER, 0, 0, 0, 0}));
    Game_Database read;
    ASSERT_TRUE(Read(bytes, read, true));
    EXPECT_TRUE(read.tables.empty());
    EXPECT_EQ(read.types.size(), 1u);
}

// A load holds the descriptions it checked and its reads take them from the
// held bytes, even when the file has gone since; once released, reads go to
// the file again, and a missing file is a message box that leaves the
// descriptions as they are.
TEST_F(DatabaseSaveTest, HeldDescriptionsAreReadFromTheirBytesUntilReleased) {
    GameLayout({{1}, {2}}, {{5}, {0}});
    Game_Database saved;
    saved.tables = {Table({1000}, {{{1}, {}}})};
    std::vector<uint8_t> bytes = WriteSection(saved);
    FailureRecorder recorder;
    ASSERT_TRUE(HoldSavedDatabaseDescriptions());
    std::filesystem::remove(folder_ / "BasicData/CDataBase.project");
    for (int32_t read = 0; read < 2; ++read) {
        Game_Database database;
        ASSERT_TRUE(Read(bytes, database, true));
        ASSERT_EQ(database.types.size(), 2u) << read;
        EXPECT_EQ(database.types[1].name, "type1") << read;
        ASSERT_EQ(database.tables.size(), 2u) << read;
        EXPECT_EQ(database.tables[1].entries, (std::vector<Game_DatabaseData>{{{}, {""}}})) << read;
    }
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
    ReleaseSavedDatabaseDescriptions();
    Game_Database database;
    ASSERT_TRUE(Read(bytes, database, true));
    EXPECT_TRUE(database.types.empty());
    EXPECT_EQ(database.tables.size(), 1u);
    EXPECT_EQ(FailureRecorder::Boxes().size(), 1u);
    EXPECT_FALSE(HoldSavedDatabaseDescriptions());
    EXPECT_EQ(FailureRecorder::Boxes().size(), 2u);
    EXPECT_TRUE(FailureRecorder::ExitCodes().empty());
}

TEST_F(DatabaseSaveTest, ACutTextIsDamage) {
    Game_Database database;
    database.tables = {Table({2000}, {{{}, {"a long text"}}})};
    const std::vector<uint8_t> bytes = WriteSection(database);
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        Game_Database read;
        Game_SaveBuffer save;
        Read(cut, read, false, 139, &save);
        EXPECT_TRUE(save.Overrun) << size;
    }
}

// The entries a table gains share one block for their texts: read whole,
// they equal the saved ones and outlive the table they were read into; cut
// anywhere, the entries read stay, the one cut holds what it read over a
// new entry's values, and those past it are new entries (one empty text).
TEST_F(DatabaseSaveTest, EntriesReadOrCutMatchTheSavedOnesAndNewOnes) {
    Game_Database database;
    database.tables = {Table({1000, 2000, 2001}, {{{1}, {"a text longer than fifteen", "b"}},
                                                  {{2}, {"second", "another text over fifteen bytes"}},
                                                  {{3}, {"", "c"}}}),
                       Table({1000}, {{{4}, {}}, {{5}, {}}})};
    const std::vector<uint8_t> bytes = WriteSection(database);
    for (size_t size = 0; size <= bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        Game_Database read;
        Read(cut, read, false);
        for (size_t t = 0; t < read.tables.size(); ++t) {
            const std::vector<Game_DatabaseData>& saved = database.tables[t].entries;
            const std::vector<Game_DatabaseData>& entries = read.tables[t].entries;
            size_t whole = 0;
            while (whole < entries.size() && whole < saved.size() && entries[whole] == saved[whole]) ++whole;
            for (size_t i = whole + 1; i < entries.size(); ++i) EXPECT_EQ(entries[i], Game_DatabaseData()) << size;
            if (whole == entries.size() || entries.size() != saved.size()) continue;
            // The entry cut: its integers in one step (zeros when cut), then
            // its texts over a new entry's one.
            const Game_DatabaseData& part = entries[whole];
            ASSERT_EQ(part.ints.size(), saved[whole].ints.size()) << size;
            const bool intsRead = part.ints == saved[whole].ints;
            EXPECT_EQ(part.texts.size(), intsRead ? saved[whole].texts.size() : 1u) << size;
            if (!intsRead) EXPECT_EQ(part, (Game_DatabaseData{{0}, {""}})) << size;
        }
        if (size == bytes.size()) {
            EXPECT_EQ(read.tables, database.tables);
            // An entry taken out holds its texts' block after the table goes.
            const Game_DatabaseData kept = std::move(read.tables[0].entries[1]);
            read = Game_Database();
            EXPECT_EQ(kept, database.tables[0].entries[1]);
        }
    }
}

// A table's new entries share rooms of a few thousand texts: many entries of
// one text, and a few of thousands, run over from one room into the next.
// Read whole they are as saved; cut in the last text, the entries before it
// stay and the last holds what it read.
TEST_F(DatabaseSaveTest, EntriesOverManyRoomsReadAsSaved) {
    for (const auto& [texts, entries] : {std::pair<size_t, size_t>{1, 4099}, {3000, 3}}) {
        Game_Database database;
        database.tables = {Table(std::vector<int32_t>(texts, 2000), {})};
        for (size_t i = 0; i < entries; ++i) {
            Game_DatabaseData& entry = database.tables[0].entries.emplace_back(Game_DatabaseData{{}, {}});
            for (size_t k = 0; k < texts; ++k) {
                entry.texts.push_back("text of entry " + std::to_string(i) + "/" + std::to_string(k));
            }
        }
        std::vector<uint8_t> bytes = WriteSection(database);
        Game_Database read;
        EXPECT_TRUE(Read(bytes, read, false));
        EXPECT_EQ(read.tables, database.tables) << texts;
        std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
        Game_Database part;
        Read(cut, part, false);
        ASSERT_EQ(part.tables.size(), 1u);
        const std::vector<Game_DatabaseData>& saved = database.tables[0].entries;
        const std::vector<Game_DatabaseData>& got = part.tables[0].entries;
        ASSERT_EQ(got.size(), entries);
        EXPECT_TRUE(std::equal(saved.begin(), saved.end() - 1, got.begin())) << texts;
        std::vector<std::string> last(saved.back().texts.begin(), saved.back().texts.end() - 1);
        last.push_back("");
        EXPECT_EQ(got.back().texts, last) << texts;
    }
}

// Entries of tables without fields take no bytes: the tables of one save
// claim a million of them at most in all.
TEST_F(DatabaseSaveTest, TablesWithoutFieldsClaimAMillionEntriesAtMostInAll) {
    const std::vector<Game_DatabaseData> entries(DATABASE_MAX_EMPTY_ENTRIES, Game_DatabaseData{{}, {}});
    for (const size_t tables : {size_t(1), size_t(DATABASE_MAX_EMPTY_ENTRIES_IN_FILE / DATABASE_MAX_EMPTY_ENTRIES + 1)}) {
        Game_Database database;
        database.tables.assign(tables, Table({}, entries));
        std::vector<uint8_t> bytes = WriteSection(database);
        Game_Database read;
        Game_SaveBuffer save;
        Read(bytes, read, false, 139, &save);
        EXPECT_EQ(save.Overrun, tables > 1) << tables;
    }
}

}  // namespace
