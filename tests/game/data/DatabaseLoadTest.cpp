/*
 * Writes small system, user and changeable databases into a temporary game folder, loads them
 * through the real loader and checks the globals it fills. One test covers the loaded entries and
 * the recorded changeable layout, then a partial reload. The other builds the name index from
 * loaded databases and shifts it as entries are inserted and removed. Files and GameFolder must be
 * in place before a load, and the index is built only after one.
 */
#include "data/DatabaseLoad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameDataWriter.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "data/Database.h"
#include "game/data/FailureRecorder.h"
#include "common/GameFolders.h"

using namespace GameDataWriter;

namespace {

// Types whose entry counts are given; fields [int, text]; data names by
// the list given for type 0, "e<n>" elsewhere.
Game_Database Make(const std::vector<int32_t>& counts, const std::vector<std::string>& firstNames = {}) {
    Game_Database database;
    for (size_t t = 0; t < counts.size(); ++t) {
        Game_DatabaseTable table;
        table.fieldCodes = {1000, 2000};
        table.entries.assign(size_t(counts[t]), Game_DatabaseData());
        // Differs from each type's default (40 and up), so entries read from the file can be told
        // from entries the load adds.
        for (Game_DatabaseData& entry : table.entries) entry.ints = {3};
        Game_DatabaseType type;
        type.name = "type" + std::to_string(t % 2);  // names shared by two types
        type.fieldNames = {"value", "value"};
        type.fieldTexts = {"", ""};
        type.fieldTextLists = {{}, {}};
        type.fieldNumberLists = {{}, {}};
        type.fieldDefaults = {int32_t(t) + 40};  // one short of the fields
        type.dataNames.clear();
        for (int32_t d = 0; d < counts[t]; ++d) {
            type.dataNames.push_back(t == 0 && size_t(d) < firstNames.size() ? firstNames[size_t(d)] : "e" + std::to_string(d));
        }
        database.tables.push_back(table);
        database.types.push_back(type);
    }
    return database;
}

// The loader works on globals, so each test starts from freshly written files and leaves the three
// databases empty and GameFolder reset.
class DatabaseLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        // The closing slash matters: paths are made by plain concatenation.
        folder_ = TestPlatform_MakeTempDirectory("dbload").string() + "/";
        std::filesystem::create_directories(folder_ + "BasicData");
        GameFolder = folder_;
        Write("SysDataBase", Make({1, 0, 5, 0}));
        Write("DataBase", Make({8, 2}, {"a", "b", "c", "same", "d", "e", "f", "same"}));
        Write("CDataBase", Make({0, 3}));
    }
    void TearDown() override {
        GameFolder = "Data/";
        SystemDatabase = Game_Database();
        UserDatabase = Game_Database();
        ChangeableDatabase = Game_Database();
    }
    void Write(const std::string& stem, const Game_Database& database) {
        ASSERT_TRUE(WriteFile(folder_ + "BasicData/" + stem + ".dat", WriteDatabaseDat(database, FileOptions())));
        ASSERT_TRUE(WriteFile(folder_ + "BasicData/" + stem + ".project", WriteDatabaseProject(database, FileOptions())));
    }
    std::string folder_;
    FailureRecorder recorder_;
};

TEST_F(DatabaseLoadTest, LoadsReservesSoundEntriesAndRecordsTheChangeableLayout) {
    LoadAllDatabases(false);
    EXPECT_EQ(UserDatabase.kind, 0);
    EXPECT_EQ(SystemDatabase.kind, 2);
    EXPECT_EQ(ChangeableDatabase.kind, 1);
    EXPECT_EQ(SystemDatabase.tables[1].entries.size(), 9u);
    EXPECT_EQ(SystemDatabase.tables[2].entries.size(), 15u);
    // Type 2 was written with five entries; the last of the added ones holds the type's default,
    // 40 + 2.
    EXPECT_EQ(SystemDatabase.tables[2].entries[14].ints, std::vector<int32_t>{42});
    EXPECT_EQ(SystemDatabase.types[2].dataNames.size(), 15u);
    // Type 0 has no entries and is recorded as -1, not 0.
    EXPECT_EQ(ChangeableDataCountsAtLoad, (std::vector<int32_t>{-1, 3}));
    EXPECT_EQ(ChangeableFieldKinds, (std::vector<std::vector<int32_t>>{{1, 2}, {1, 2}}));
    // Each type was written with one default for two fields; the missing second one is filled with
    // 0.
    EXPECT_EQ(ChangeableFieldDefaults, (std::vector<std::vector<int32_t>>{{40, 0}, {41, 0}}));
    EXPECT_TRUE(FailureRecorder::Boxes().empty());

    // Reloading only the system and user databases keeps the changeable one.
    ChangeableDatabase.tables[1].entries[0].ints[0] = 99;
    // Neither 7 nor the 99 above is in the files, so a reload of this database would show.
    ChangeableDataCountsAtLoad = {7};
    LoadAllDatabases(true);
    EXPECT_EQ(ChangeableDatabase.tables[1].entries[0].ints[0], 99);
    EXPECT_EQ(ChangeableDataCountsAtLoad, std::vector<int32_t>{7});
}

TEST_F(DatabaseLoadTest, NameIndexKeepsTheLowestNumberAndShifts) {
    LoadAllDatabases(false);
    BuildDatabaseNameIndex();
    EXPECT_EQ(UserDatabase.systemDatabase, &SystemDatabase);
    EXPECT_EQ(ChangeableDatabase.userDatabase, &UserDatabase);
    // Position in the name index, not the database's kind, which is 0 for the user database.
    const int32_t user = 2;
    EXPECT_EQ(DatabaseTypeNameIndex[user].at("type0"), 0);
    EXPECT_EQ(DatabaseTypeNameIndex[user].at("type1"), 1);
    EXPECT_EQ(DatabaseTypeNameIndex[1].at("type1"), 1);  // system types 1 and 3
    // Entries 3 and 7 share this name.
    EXPECT_EQ(DatabaseDataNameIndex[user][0].at("same"), 3);
    EXPECT_EQ(DatabaseFieldNameIndex[user][0].at("value"), 0);
    // Two entries inserted at 4: numbers from 4 up rise by 2, so "d" goes from 4 to 6 while 3
    // stays.
    ShiftDatabaseNameIndex(user, 0, 4, 2);
    EXPECT_EQ(DatabaseDataNameIndex[user][0].at("same"), 3);
    EXPECT_EQ(DatabaseDataNameIndex[user][0].at("d"), 6);
    // Removing entries 3 and 4: the name of 3 names nothing, 6 moves to 4.
    ShiftDatabaseNameIndex(user, 0, 3, -2);
    // The name stays in the index with -1, and the later entry also called "same" does not take it
    // over.
    EXPECT_EQ(DatabaseDataNameIndex[user][0].at("same"), -1);
    EXPECT_EQ(DatabaseDataNameIndex[user][0].at("d"), 4);
    ShiftDatabaseNameIndex(user, 9, 0, 1);  // no such type: nothing
    ShiftDatabaseNameIndex(7, 0, 0, 1);
}

}  // namespace
