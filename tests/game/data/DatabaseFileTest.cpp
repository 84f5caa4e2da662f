/*
 * Checks loading a database from the bytes of its two files: the ".dat" with tables and entries,
 * and the ".project" with type names, field names and settings. GameDataWriter turns a sample
 * database into those bytes; the tests load them back and compare, or first patch or cut them to
 * see how damage is handled. Success is 1 and failure 0, and FailureRecorder collects the message
 * boxes and exit codes a failure causes. Patching by offset relies on the plain stored form, and
 * on the exact contents of Sample.
 */
#include "data/DatabaseFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameDataWriter.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "game/data/FailureRecorder.h"
#include "common/GameFolders.h"

using namespace GameDataWriter;

namespace {

class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override { Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8); }

    // Two types: one with mixed fields in a scrambled slot order, one empty.
    static Game_Database Sample() {
        Game_Database database;
        Game_DatabaseTable items;
        // Texts sit in fields 0 and 4, integers in 1 and 2, and field 3 has no cell. An entry thus
        // has two integers and two texts for five fields.
        items.fieldCodes = {2000, 1000, 1001, 0, 2001};
        items.nameMode = 1;
        items.entries.assign(3, Game_DatabaseData());
        for (int32_t i = 0; i < 3; ++i) {
            items.entries[size_t(i)].ints = {i, -i * 1000};
            // The second text contains control bytes, which must pass unchanged through both text
            // encodings.
            items.entries[size_t(i)].texts = {"薬草" + std::to_string(i), "説明\x01\x02\x01"};
        }
        Game_DatabaseTable empty;
        empty.fieldCodes.clear();
        empty.entries.assign(2, Game_DatabaseData());
        // A new entry starts with one empty text. A loaded entry of a table without fields has
        // none, so the comparison would fail if it stayed.
        for (Game_DatabaseData& entry : empty.entries) entry.texts.clear();
        empty.marker = -1;
        database.tables = {items, empty};
        Game_DatabaseType itemType;
        itemType.name = "アイテム";
        itemType.memo = "memo";
        // The lists per field need one element for each of the five fields, even where a field has
        // nothing to say, because loading sizes them by the field count.
        itemType.fieldNames = {"名前", "価格", "効果", "", "説明"};
        itemType.dataNames = {"a", "b", "c"};
        itemType.fieldSettingBytes[4] = 7;
        itemType.fieldTexts = {"t0", "", "", "", "t4"};
        itemType.fieldTextLists = {{"x"}, {}, {"y", "z"}, {}, {}};
        itemType.fieldNumberLists = {{1, 2}, {}, {}, {3}, {}};
        itemType.fieldDefaults = {0, 100, 0, 0, 0};
        Game_DatabaseType emptyType;
        emptyType.name = "空";
        emptyType.fieldNames.clear();
        emptyType.fieldTexts.clear();
        emptyType.fieldTextLists.clear();
        emptyType.fieldNumberLists.clear();
        emptyType.fieldDefaults.clear();
        // Data names go by entries, not fields: this type has no fields but two entries, so two
        // names.
        emptyType.dataNames = {"", ""};
        database.types = {itemType, emptyType};
        return database;
    }
    static FileOptions PlainFiles() {
        FileOptions options;
        options.Plain = true;
        return options;
    }
    int32_t Load(Game_Database* database, const std::vector<uint8_t>& dat, const std::vector<uint8_t>& project) {
        // The bytes come from memory; the stem serves as the name shown in the message about a
        // damaged file.
        return LoadDatabaseBytes(database, "BasicData/DataBase", dat.data(), dat.size(), project.data(), project.size());
    }
    FailureRecorder recorder_;
};

TEST_F(DatabaseFileTest, NewRecordsHaveTheirDefaults) {
    // Zeroed first because building a Game_Database sets this global to 0xC1, which the next check
    // observes.
    DatabaseFileVersion = 0;
    const Game_Database database;
    EXPECT_EQ(DatabaseFileVersion, 0xC1);
    EXPECT_TRUE(database.keepDescriptionsInStep);
    EXPECT_EQ(database.kind, 1);
    const Game_DatabaseTable table;
    EXPECT_EQ(table.fieldCodes, std::vector<int32_t>{2000});
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].texts, std::vector<std::string>{""});
    const Game_DatabaseType type;
    EXPECT_EQ(type.fieldDefaults, std::vector<int32_t>{0});
    EXPECT_EQ(type.dataNames.size(), 1u);
    for (uint8_t value : type.fieldSettingBytes) EXPECT_EQ(value, 0);
    // Codes from 1000 to 1999 are integers (kind 1) and from 2000 to 2999 texts (kind 2); anything
    // outside has no cell (kind 0). The values tried lie at the edges of those ranges.
    EXPECT_EQ(DatabaseCodeKind(0), 0);
    EXPECT_EQ(DatabaseCodeKind(3000), 0);
    EXPECT_EQ(DatabaseCodeKind(1999), 1);
    EXPECT_EQ(DatabaseCodeKind(2999), 2);
}

TEST_F(DatabaseFileTest, RoundTripsInEveryStoredForm) {
    const Game_Database sample = Sample();
    for (uint8_t version : {0xC1, 0xC2}) {
        for (bool plain : {true, false}) {
            for (bool utf8 : {true, false}) {
                FileOptions options;
                options.Plain = plain;
                options.Utf8 = utf8;
                Game_Database read;
                ASSERT_EQ(Load(&read, WriteDatabaseDat(sample, options, version), WriteDatabaseProject(sample, options, version)), 1);
                // Building `read` has just set the version to 0xC1, so seeing 0xC2 here proves
                // that it was taken from the file.
                EXPECT_EQ(DatabaseFileVersion, version);
                EXPECT_EQ(read.tables, sample.tables);
                EXPECT_EQ(read.types, sample.types);
            }
        }
    }
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

// Tables read over loaded ones, with more or fewer entries and fields,
// equal tables read into a new database.
TEST_F(DatabaseFileTest, ReadingOverALoadedDatabaseEqualsAFreshRead) {
    const Game_Database small = Sample();
    Game_Database large = Sample();
    large.tables[0].entries.resize(7, large.tables[0].entries[1]);
    large.tables[1].fieldCodes = {1000, 2000, 2001};
    // One integer and two texts, to match the codes 1000, 2000 and 2001 set on the line before.
    large.tables[1].entries.assign(4, Game_DatabaseData{{5}, {"p", "q"}});
    // Large then small makes the second load drop entries and fields; small then large makes it
    // add them.
    const Game_Database* const orders[2][2] = {{&large, &small}, {&small, &large}};
    for (const auto& order : orders) {
        Game_Database read;
        for (const Game_Database* database : order) {
            ASSERT_EQ(Load(&read, WriteDatabaseDat(*database, FileOptions()), WriteDatabaseProject(*database, FileOptions())), 1);
        }
        // Only the tables are compared. The types of `large` are still those of Sample and do not
        // follow its changed tables, which the load accepts.
        EXPECT_EQ(read.tables, order[1]->tables);
    }
}

TEST_F(DatabaseFileTest, FirstWordVariants) {
    Game_Database sample = Sample();
    sample.tables[0].marker = 0;  // the oldest layout: the field count alone
    Game_Database read;
    ASSERT_EQ(Load(&read, WriteDatabaseDat(sample, FileOptions()), WriteDatabaseProject(sample, FileOptions())), 1);
    // The oldest layout has no room for a marker or name mode. The loaded table gets -2 and 0,
    // although the sample had 0 and 1, so only the entries can be compared as a whole.
    EXPECT_EQ(read.tables[0].marker, -2);
    EXPECT_EQ(read.tables[0].nameMode, 0);
    EXPECT_EQ(read.tables[0].entries, sample.tables[0].entries);
    EXPECT_EQ(read.tables[1].marker, -1);
    EXPECT_EQ(read.tables[1].nameMode, 0);
}

TEST_F(DatabaseFileTest, OldVersionStopsTypesAfterTheMemo) {
    const Game_Database sample = Sample();
    Game_Database read;
    ASSERT_EQ(Load(&read, WriteDatabaseDat(sample, FileOptions(), 0xC0), WriteDatabaseProject(sample, FileOptions(), 0xC0)), 1);
    EXPECT_EQ(read.types[0].fieldNames, sample.types[0].fieldNames);
    EXPECT_EQ(read.types[0].memo, "memo");
    // At version 0xC0 the defaults are not stored: the sample's 100 is lost, but the list still
    // has one element for each of the five fields.
    EXPECT_EQ(read.types[0].fieldDefaults, std::vector<int32_t>(5, 0));
    EXPECT_EQ(read.types[0].fieldTexts, std::vector<std::string>(5));
}

TEST_F(DatabaseFileTest, UnknownVersionLeavesTheDatabaseEmptyWithoutMessage) {
    FileOptions plain;
    plain.Plain = true;
    std::vector<uint8_t> dat = WriteDatabaseDat(Sample(), plain);
    // In the plain form byte 10 holds the version, directly before the type count. 0xBF is one
    // below 0xC0, the lowest version loaded in these tests.
    dat[10] = 0xBF;
    Game_Database read;
    // The ".project" is intact, yet no types are loaded: an unknown version in the ".dat" ends the
    // load quietly, unlike the damage tested below, which shows a box.
    EXPECT_EQ(Load(&read, dat, WriteDatabaseProject(Sample(), plain)), 0);
    EXPECT_TRUE(read.tables.empty());
    EXPECT_TRUE(read.types.empty());
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

TEST_F(DatabaseFileTest, DamagedFilesShowTheStem) {
    const FileOptions plain = PlainFiles();
    const Game_Database sample = Sample();
    const std::vector<uint8_t> dat = WriteDatabaseDat(sample, plain);
    const std::vector<uint8_t> project = WriteDatabaseProject(sample, plain);
    // Takes the bytes by value, so a case patches its own copy and the originals stay usable for
    // the others.
    auto patched = [](std::vector<uint8_t> bytes, size_t offset, std::vector<uint8_t> values) {
        for (size_t i = 0; i < values.size(); ++i) bytes[offset + i] = values[i];
        return bytes;
    };
    // The version at byte 10 and the four-byte type count at 11 come before the first table.
    // Within the table, the marker and name mode take 8 bytes, the field count is at 8, the five
    // codes fill 12 to 31 and the entry count is at 32.
    const size_t firstTable = 15;
    // Numbers are stored lowest byte first, so FF FF FF 0F is 0x0FFFFFFF. In the ".project", the
    // type count takes 4 bytes, the name's length 4 and the name 13 (four characters of three
    // UTF-8 bytes and a closing zero), which puts the first field count at 21.
    struct Case {
        std::vector<uint8_t> Dat, Project;
    } cases[] = {
        {patched(dat, dat.size() - 1, {0xC3}), project},                      // wrong trailer
        {std::vector<uint8_t>(dat.begin(), dat.end() - 8), project},          // cut in the entries
        {patched(dat, 11, {0xFF, 0xFF, 0xFF, 0x7F}), project},               // absurd type count
        {patched(dat, firstTable + 8, {0xFF, 0xFF, 0xFF, 0x0F}), project},   // absurd field count
        {patched(dat, firstTable + 12 + 20, {0xFF, 0xFF, 0xFF, 0x0F}), project},  // absurd entry count
        {dat, std::vector<uint8_t>(project.begin(), project.end() - 3)},
        {dat, patched(project, 0, {0x00, 0x00, 0x00, 0x40})},
        {dat, patched(project, 4 + 4 + 13, {0xFF, 0xFF, 0xFF, 0xFF})},     // negative field count
        {std::vector<uint8_t>(dat.begin(), dat.begin() + 6), project},      // shorter than its header
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        FailureRecorder::Boxes().clear();
        Game_Database read;
        EXPECT_EQ(Load(&read, cases[i].Dat, cases[i].Project), 0) << i;
        // Exactly one box per load, however the damage shows itself; a second message for the same
        // file would fail here.
        ASSERT_EQ(FailureRecorder::Boxes().size(), 1u) << i;
        // A reverse search limited to position 0 matches only at the start, so this tests how the
        // record begins.
        EXPECT_EQ(FailureRecorder::Boxes()[0].rfind("MsgBox|", 0), 0u) << i;
        EXPECT_NE(FailureRecorder::Boxes()[0].find("BasicData/DataBase"), std::string::npos) << i;
    }
    // More settings than the type holds, or defaults beyond its fields.
    Game_Database wide = sample;
    // Six defaults for five fields. The ".dat" stays intact, so the refusal comes from the
    // ".project" alone.
    wide.types[0].fieldDefaults.push_back(5);
    Game_Database read;
    EXPECT_EQ(Load(&read, dat, WriteDatabaseProject(wide, plain)), 0);
}

// A ".dat" cut at every length inside the first table's entries (past the
// bytes its entry count needs at least, which are checked first): the table
// still holds its stored count of entries, each of the stored shape: the
// entries read whole, then the one the cut fell in (its values read so far,
// zeros and empty texts after them), then new entries. Read into a new
// database and over one holding more entries than the file.
TEST_F(DatabaseFileTest, AFileCutInTheEntriesLeavesTheStoredCountOfEntries) {
    const FileOptions plain = PlainFiles();
    const Game_Database sample = Sample();
    const std::vector<uint8_t> dat = WriteDatabaseDat(sample, plain);
    const std::vector<uint8_t> project = WriteDatabaseProject(sample, plain);
    Game_Database larger = sample;
    // The earlier load leaves five entries with values in them, so stale entries or a wrong count
    // would show after the cut file is read over it.
    larger.tables[0].entries.resize(5, sample.tables[0].entries[2]);
    // Three entries of four cells, at 4 bytes or more per cell: an integer takes 4, and a text at
    // least its 4-byte length. That makes 48.
    const size_t leastEntryBytes = 3 * 4 * 4;
    // 15 bytes up to the first table, 12 up to its codes, 20 for the five codes and 4 for the
    // entry count: the first entry starts at 51, and the shortest cut tried is 99 bytes long.
    const size_t firstEntry = 15 + 12 + 20 + 4;
    const Game_DatabaseData zero{{0, 0}, {"", ""}};
    for (bool over : {false, true}) {
        // The longest cut tried is two bytes short of the file, so it loses more than the trailer
        // byte.
        for (size_t length = firstEntry + leastEntryBytes; length < dat.size() - 1; ++length) {
            Game_Database read;
            if (over) {
                ASSERT_EQ(Load(&read, WriteDatabaseDat(larger, plain), WriteDatabaseProject(larger, plain)), 1);
            }
            const std::vector<uint8_t> cut(dat.begin(), dat.begin() + ptrdiff_t(length));
            EXPECT_EQ(Load(&read, cut, project), 0) << length;
            const std::vector<Game_DatabaseData>& entries = read.tables[0].entries;
            ASSERT_EQ(entries.size(), 3u) << over << " " << length;
            // Counts the entries at the start that equal the stored ones. The entry at this index
            // is then taken as the one the cut fell in, and those after it as never reached.
            size_t whole = 0;
            while (whole < 3 && entries[whole] == sample.tables[0].entries[whole]) ++whole;
            for (size_t e = whole; e < 3; ++e) {
                const Game_DatabaseData& stored = sample.tables[0].entries[e];
                ASSERT_EQ(entries[e].ints.size(), 2u) << length;
                ASSERT_EQ(entries[e].texts.size(), 2u) << length;
                if (e > whole) {
                    // Entries after the cut must be blank when the database was new. Over a loaded
                    // database only their shape is checked, by the two size checks above.
                    if (!over) {
                        EXPECT_EQ(entries[e], zero) << length << " entry " << e;
                    }
                    continue;
                }
                // The integers must be both stored or both zero: for entry 1, {1, -1000} or {0, 0}
                // pass, but a mix such as {1, 0} fails. Likewise a text must be whole or empty,
                // not cut short.
                EXPECT_TRUE(entries[e].ints == stored.ints || entries[e].ints == zero.ints) << length;
                for (size_t t = 0; t < 2; ++t) EXPECT_TRUE(entries[e].texts[t].empty() || entries[e].texts[t] == stored.texts[t]) << length;
            }
        }
    }
}

// Entries of tables without fields take no bytes: one file's tables claim a
// million of them at most in all, and one more makes the file damaged (a few
// bytes per table once claimed gigabytes).
TEST_F(DatabaseFileTest, TablesWithoutFieldsClaimAMillionEntriesAtMostInAll) {
    const FileOptions plain = PlainFiles();
    const Game_DatabaseData empty{{}, {}};
    // The full tables and the remainder add up to exactly the limit for one file, so `extra` alone
    // decides whether the file stays within it.
    const int64_t fullTables = DATABASE_MAX_EMPTY_ENTRIES_IN_FILE / DATABASE_MAX_EMPTY_ENTRIES;
    const int64_t rest = DATABASE_MAX_EMPTY_ENTRIES_IN_FILE % DATABASE_MAX_EMPTY_ENTRIES;
    for (const int64_t extra : {0, 1}) {
        Game_Database fieldless;
        fieldless.tables.assign(size_t(fullTables + 1), Game_DatabaseTable());
        for (Game_DatabaseTable& table : fieldless.tables) {
            table.fieldCodes.clear();
            table.entries.assign(DATABASE_MAX_EMPTY_ENTRIES, empty);
        }
        // The remainder is smaller than the limit for one table, so even with one more entry the
        // last table stays within that limit. Only the total for the file can be exceeded.
        fieldless.tables.back().entries.resize(size_t(rest + extra));
        FailureRecorder::Boxes().clear();
        Game_Database read;
        EXPECT_EQ(Load(&read, WriteDatabaseDat(fieldless, plain), WriteDatabaseProject(fieldless, plain)), extra == 0 ? 1 : 0);
        // No box at the limit, and one box for a single entry more.
        EXPECT_EQ(FailureRecorder::Boxes().size(), size_t(extra)) << extra;
        if (extra == 0) {
            EXPECT_EQ(read.tables, fieldless.tables);
        }
    }
}

TEST_F(DatabaseFileTest, MissingFilesEndTheGame) {
    const std::string folder = TestPlatform_MakeTempDirectory("database").string() + "/";
    GameFolder = folder;
    Game_Database read;
    EXPECT_EQ(LoadDatabaseFiles(&read, "BasicData/DataBase"), 0);
    // Both files are missing, yet there is one box, and it names the ".dat": the load stops there
    // without going on to the ".project".
    ASSERT_EQ(FailureRecorder::Boxes().size(), 1u);
    EXPECT_NE(FailureRecorder::Boxes()[0].find(folder + "BasicData/DataBase.dat"), std::string::npos);
    // The exit request is recorded instead of ending the process, which lets the test carry on
    // with the next step.
    EXPECT_EQ(FailureRecorder::ExitCodes(), std::vector<int>{1});
    std::filesystem::create_directories(folder + "BasicData");
    ASSERT_TRUE(WriteFile(folder + "BasicData/DataBase.dat", WriteDatabaseDat(Sample(), FileOptions())));
    EXPECT_EQ(LoadDatabaseFiles(&read, "BasicData/DataBase"), 0);
    // With the ".dat" in place the load gets one step further, and the second box names the
    // ".project".
    EXPECT_NE(FailureRecorder::Boxes()[1].find(folder + "BasicData/DataBase.project"), std::string::npos);
    ASSERT_TRUE(WriteFile(folder + "BasicData/DataBase.project", WriteDatabaseProject(Sample(), FileOptions())));
    Game_Database whole;
    EXPECT_EQ(LoadDatabaseFiles(&whole, "BasicData/DataBase"), 1);
    EXPECT_EQ(whole.types, Sample().types);
    // GameFolder is global and still points to the temporary folder, so it is set back for
    // whatever runs next.
    GameFolder = "Data/";
}

}  // namespace
