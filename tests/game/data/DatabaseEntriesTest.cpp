/*
 * Checks how the entries of a database type are cut, grown, reset and inserted, together with
 * their names. CheckDatabaseType works on the database it is given, while ResetDatabaseData and
 * AddDatabaseData act on the global ChangeableDatabase, which TearDown empties so that nothing
 * carries over. Fill gives the entries letters as texts, and Letters joins them with a dot for an
 * empty one, so "AB...CD" shows order and new entries at a glance.
 */
#include "data/DatabaseEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/FailureRecorder.h"

namespace {

// One type [int 0, text 0, int 1] with defaults 5 and 6 and entries named
// A, B, C, ... whose first integer is their index.
void Fill(Game_Database& database, int32_t entries) {
    database = Game_Database();
    Game_DatabaseTable table;
    table.fieldCodes = {1000, 2000, 1001};
    table.entries.assign(size_t(entries), Game_DatabaseData());
    Game_DatabaseType type;
    type.fieldDefaults = {5, 0, 6};
    // A new type already has one data name; left in place, it would shift the names by one against
    // the entries.
    type.dataNames.clear();
    for (int32_t i = 0; i < entries; ++i) {
        table.entries[size_t(i)].ints = {i, 100 + i};
        table.entries[size_t(i)].texts = {std::string(1, char('A' + i))};
        type.dataNames.push_back(std::string(1, char('A' + i)));
    }
    database.tables = {table};
    database.types = {type};
}

std::string Letters(const Game_Database& database) {
    std::string letters;
    for (const Game_DatabaseData& entry : database.tables[0].entries) letters += entry.texts[0].empty() ? "." : entry.texts[0];
    return letters;
}

class DatabaseEntriesTest : public ::testing::Test {
protected:
    void TearDown() override { ChangeableDatabase = Game_Database(); }
    FailureRecorder recorder_;
};

TEST_F(DatabaseEntriesTest, CheckTypeCutsGrowsAndShapes) {
    Game_Database database;
    Fill(database, 5);
    CheckDatabaseType(database, 0, 3);
    EXPECT_EQ(Letters(database), "ABC");
    EXPECT_EQ(database.types[0].dataNames, (std::vector<std::string>{"A", "B", "C"}));
    CheckDatabaseType(database, 0, 5);
    // The cut entries D and E do not come back: growing appends new entries holding the field
    // defaults 5 and 6.
    EXPECT_EQ(Letters(database), "ABC..");
    EXPECT_EQ(database.tables[0].entries[4].ints, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(database.types[0].dataNames.size(), 5u);
    // Same count: values kept, every entry reshaped.
    database.tables[0].entries[1].ints = {9};
    database.tables[0].entries[1].texts.clear();
    CheckDatabaseType(database, 0, 5);
    // A missing slot in an existing entry is filled with 0, not with the default 6 that a new
    // entry gets.
    EXPECT_EQ(database.tables[0].entries[1].ints, (std::vector<int32_t>{9, 0}));
    EXPECT_EQ(database.tables[0].entries[1].texts, std::vector<std::string>{""});
    CheckDatabaseType(database, 1, 3);
    CheckDatabaseType(database, -1, 3);
    EXPECT_EQ(FailureRecorder::Errors().size(), 2u);
}

TEST_F(DatabaseEntriesTest, ResetReturnsTheInitialValues) {
    Fill(ChangeableDatabase, 5);
    ResetDatabaseData(0, 2);
    EXPECT_EQ(ChangeableDatabase.tables[0].entries[2].ints, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(ChangeableDatabase.tables[0].entries[2].texts, std::vector<std::string>{""});
    // An entry past the end is ignored silently, while a negative one is reported.
    ResetDatabaseData(0, 9);
    EXPECT_TRUE(FailureRecorder::Errors().empty());
    ResetDatabaseData(0, -1);
    EXPECT_EQ(FailureRecorder::Errors().size(), 1u);
    ResetDatabaseData(4, -1);
    // Type and entry are both bad in this call, and it adds two errors.
    EXPECT_EQ(FailureRecorder::Errors().size(), 3u);
}

TEST_F(DatabaseEntriesTest, AddInsertsOrGrowsFirst) {
    Fill(ChangeableDatabase, 4);
    EXPECT_TRUE(AddDatabaseData(0, 2, 3));
    EXPECT_EQ(Letters(ChangeableDatabase), "AB...CD");
    EXPECT_EQ(ChangeableDatabase.tables[0].entries[3].ints, (std::vector<int32_t>{5, 6}));
    // C moved from index 2 to 5, and its name moved with it.
    EXPECT_EQ(ChangeableDatabase.types[0].dataNames[5], "C");
    Fill(ChangeableDatabase, 4);
    EXPECT_TRUE(AddDatabaseData(0, 6, 1));
    // Position 6 lies past the four entries: the table first grows to 6, then the new entry makes
    // 7.
    EXPECT_EQ(ChangeableDatabase.tables[0].entries.size(), 7u);
    Fill(ChangeableDatabase, 9998);
    EXPECT_FALSE(AddDatabaseData(0, 0, 3));
    // A refused insert changes nothing; it does not add as many entries as would still fit.
    EXPECT_EQ(ChangeableDatabase.tables[0].entries.size(), 9998u);
    EXPECT_FALSE(AddDatabaseData(0, -1, 1));
    // Position plus count would overflow int32_t here.
    EXPECT_FALSE(AddDatabaseData(0, 0x7FFFFFFF, 1));
    EXPECT_FALSE(AddDatabaseData(3, 0, 1));
}

}  // namespace
