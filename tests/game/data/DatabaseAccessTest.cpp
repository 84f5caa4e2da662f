/*
 * Checks that database cells and names are read, written and refused as expected, on small
 * databases that MakeDatabase builds in memory. The cell values carry their type and entry
 * numbers, so a wrong index shows up as a wrong value. Failures are observed in two places that
 * outlive a call: the global DatabaseErrorFlag, which SetUp clears, and the error list kept by
 * FailureRecorder. Code that counts errors per case therefore clears that list first.
 */
#include "data/DatabaseAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/FailureRecorder.h"
#include "lang/MessageLookup.h"

namespace {

// One type of two entries with fields [text 0, int 0, int 1, no cell].
Game_Database MakeDatabase(int32_t kind, int32_t types = 1) {
    Game_Database database;
    database.kind = kind;
    for (int32_t t = 0; t < types; ++t) {
        Game_DatabaseTable table;
        // The code, not the field number, picks the slot: field 1 (1000) is ints[0] and field 2
        // (1001) is ints[1]. Type 1, entry 1 thus holds 101 in field 1 and -1 in field 2.
        table.fieldCodes = {2000, 1000, 1001, 3000};
        table.entries.assign(2, Game_DatabaseData());
        for (int32_t d = 0; d < 2; ++d) {
            table.entries[size_t(d)].ints = {t * 100 + d, -d};
            table.entries[size_t(d)].texts = {"text" + std::to_string(t) + "/" + std::to_string(d)};
        }
        database.tables.push_back(table);
        Game_DatabaseType type;
        type.name = "type" + std::to_string(t);
        type.fieldNames = {"name", "a", "b", "none"};
        type.dataNames = {"first" + std::to_string(t), "second" + std::to_string(t)};
        // No cell built here holds 77 or 88, so a read returning one of them must have taken the
        // field's default.
        type.fieldDefaults = {0, 77, 88, 0};
        database.types.push_back(type);
    }
    return database;
}

class DatabaseAccessTest : public ::testing::Test {
protected:
    void SetUp() override { DatabaseErrorFlag = 0; }
    FailureRecorder recorder_;
};

TEST_F(DatabaseAccessTest, ValidCellsReadAndWrite) {
    Game_Database database = MakeDatabase(DATABASE_KIND_USER);
    EXPECT_EQ(GetDatabaseInt(database, 0, 1, 1), 1);
    EXPECT_EQ(GetDatabaseInt(database, 0, 1, 2), -1);
    std::string copy;
    EXPECT_EQ(GetDatabaseString(database, 0, 1, 0, &copy), "text0/1");
    EXPECT_EQ(copy, "text0/1");
    EXPECT_TRUE(SetDatabaseInt(database, 0, 0, 2, 42));
    EXPECT_EQ(*GetDatabaseIntCellAddress(database, 0, 0, 2), 42);
    EXPECT_TRUE(SetDatabaseString(database, 0, 0, 0, "new"));
    EXPECT_EQ(GetDatabaseString(database, 0, 0, 0), "new");
    // The other kind, or no cell: silent.
    EXPECT_EQ(GetDatabaseInt(database, 0, 0, 0), 0);
    // A refused text read gives "<<ERROR>>" whether or not it is reported; only the error list and
    // the flag tell the two apart.
    EXPECT_EQ(GetDatabaseString(database, 0, 0, 1), "<<ERROR>>");
    EXPECT_EQ(GetDatabaseInt(database, 0, 0, 3), 0);
    EXPECT_FALSE(SetDatabaseInt(database, 0, 0, 0, 1));
    EXPECT_FALSE(SetDatabaseString(database, 0, 0, 3, "x"));
    EXPECT_TRUE(FailureRecorder::Errors().empty());
    EXPECT_EQ(DatabaseErrorFlag, 0);
    EXPECT_EQ(GetDatabaseDataCount(database, 0), 2);
    EXPECT_EQ(GetDatabaseDataCount(database, 1), -1);
    EXPECT_EQ(GetDatabaseFieldCount(database, 0), 4);
}

TEST_F(DatabaseAccessTest, BadReadsAreReportedAndWritesRefused) {
    Game_Database database = MakeDatabase(DATABASE_KIND_USER);
    const std::string label = LookupMessageText(u"ユーザDB");
    // Int is the result expected from the integer read: the field's default if only the entry is
    // out of range (entry 2, field 1 gives 77), and 0 if the type or the field does not exist.
    struct Case {
        int32_t Type, Data, Field, Int;
    } cases[] = {{-1, 0, 1, 0}, {1, 0, 1, 0}, {0, 2, 1, 77}, {0, -1, 2, 88}, {0, 2, 9, 0}, {0, 0, 4, 0}, {0, 0, -1, 0}};
    for (const Case& c : cases) {
        FailureRecorder::Errors().clear();
        DatabaseErrorFlag = 0;
        EXPECT_EQ(GetDatabaseInt(database, c.Type, c.Data, c.Field), c.Int);
        EXPECT_EQ(DatabaseErrorFlag, 1);
        // Counted straight after the integer read, before the calls below can add errors of their
        // own.
        ASSERT_EQ(FailureRecorder::Errors().size(), 1u);
        EXPECT_EQ(GetDatabaseString(database, c.Type, c.Data, c.Field), "<<ERROR>>");
        EXPECT_FALSE(SetDatabaseInt(database, c.Type, c.Data, c.Field, 5));
        EXPECT_FALSE(SetDatabaseString(database, c.Type, c.Data, c.Field, "x"));
        EXPECT_EQ(GetDatabaseIntCellAddress(database, c.Type, c.Data, c.Field), nullptr);
    }
    FailureRecorder::Errors().clear();
    GetDatabaseInt(database, 0, 2, 1);
    EXPECT_NE(FailureRecorder::Errors()[0].find(label), std::string::npos);
    Game_Database odd = MakeDatabase(7);
    FailureRecorder::Errors().clear();
    GetDatabaseInt(odd, 5, 0, 0);
    EXPECT_NE(FailureRecorder::Errors()[0].find("Error DB"), std::string::npos);
}

TEST_F(DatabaseAccessTest, MissingChangeableDatabase) {
    Game_Database empty;
    EXPECT_EQ(GetDatabaseInt(empty, 0, 0, 0), 0);
    // Here a write that finds no type returns true, unlike the user database above, yet the three
    // calls still leave three errors. True is no proof that a value was stored.
    EXPECT_TRUE(SetDatabaseInt(empty, 0, 0, 0, 1));
    EXPECT_TRUE(SetDatabaseString(empty, 0, 0, 0, "x"));
    EXPECT_EQ(FailureRecorder::Errors().size(), 3u);
    EXPECT_EQ(DatabaseErrorFlag, 1);
}

TEST_F(DatabaseAccessTest, NamesFollowTheNameModes) {
    Game_Database user = MakeDatabase(DATABASE_KIND_USER, 5);
    Game_Database system = MakeDatabase(DATABASE_KIND_SYSTEM, 2);
    user.systemDatabase = &system;
    user.userDatabase = &user;
    user.tables[1].nameMode = 1;
    // In mode 1 an entry's name is its first text. An emptied text stays the name, with no
    // fallback to dataNames.
    user.tables[1].entries[1].texts[0] = "";
    user.tables[2].nameMode = 2;
    user.tables[3].nameMode = 2;
    user.tables[4].nameMode = 2;
    EXPECT_EQ(GetDatabaseDataName(user, 0, 1, 0), "second0");
    EXPECT_EQ(GetDatabaseDataName(user, 1, 0, 0), "text1/0");
    EXPECT_EQ(GetDatabaseDataName(user, 1, 1, 0), "");
    // Mode 2 after two mode-2 types: three places back, whose mode is 1.
    EXPECT_EQ(GetDatabaseDataName(user, 4, 0, 0), "text1/0");
    const std::string noData = LookupMessageText(u"×NoData");
    EXPECT_EQ(GetDatabaseDataName(user, 0, 2, 0), noData);
    EXPECT_EQ(GetDatabaseDataName(user, -1, 0, 0), noData);
    user.tables[0].nameMode = 10001;
    // 10001 means type 1 of the system database. User type 1 would give its emptied text, so
    // "second1" proves that the other database was used.
    EXPECT_EQ(GetDatabaseDataName(user, 0, 1, 0), "second1");
    user.tables[0].nameMode = 20000;  // itself
    EXPECT_EQ(GetDatabaseDataName(user, 0, 1, 0), noData);
    user.tables[0].nameMode = 20001;
    user.tables[1].nameMode = 20000;  // each other
    // 20001 sends type 0 to type 1, and 20000 sends type 1 back to type 0.
    EXPECT_EQ(GetDatabaseDataName(user, 0, 1, 0), LookupMessageText(u"×LoopError"));
    user.tables[0].nameMode = 30000;  // no changeable database linked
    EXPECT_EQ(GetDatabaseDataName(user, 0, 1, 0), "");
    EXPECT_EQ(GetDatabaseTypeName(user, 3), "type3");
    EXPECT_EQ(GetDatabaseTypeName(user, 5), noData);
    EXPECT_EQ(GetDatabaseFieldName(user, 0, 2), "b");
    EXPECT_EQ(GetDatabaseFieldName(user, 0, 4), noData);
    EXPECT_TRUE(FailureRecorder::Errors().empty());
}

}  // namespace
