/*
 * Runs event commands 250 (one database cell), 251 (CSV export and import) and 252 (insert, remove
 * and copy entries) against small databases built in memory. A fixture fills the databases, and
 * its Run method turns a code, arguments and texts into a command, points the runner at it and
 * calls the matching handler. The tests then look at variables, database tables, the name index
 * and the collected error list, which live outside the command and carry over from one run to the
 * next. The CSV fixture adds a temporary program folder, and the last test ties the three codes to
 * their handlers in the command table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "data/DatabaseLoad.h"
#include "game/interpreter/VariableTestWorld.h"
#include "interpreter/CommandTable.h"
#include "interpreter/DatabaseCommandShared.h"
#include "interpreter/EventRunner.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableCommands.h"
#include "lang/MessageLookup.h"

namespace {

// Bit positions in the command's option word: the source mode starts at bit 0, the operator at bit
// 4, the database kind at bit 8 and the direction at bit 12. The by-name flags that some rows add
// on top start at bit 16.
constexpr int32_t DBC_OP_SHIFT = 4, DBC_KIND_SHIFT = 8, DBC_DIRECTION_SHIFT = 12;
// Packs without masking, so a part of 16 or more spills into the bits above it. DbcOption(0, 1,
// DBC_CDB, DBC_OUT) gives 1 << 4 | 1 << 12 = 4112, which adds a cell to a variable. No brackets
// are needed because << binds tighter than |.
constexpr int32_t DbcOption(int32_t source, int32_t op, int32_t kind, int32_t direction) {
    return source | op << DBC_OP_SHIFT | kind << DBC_KIND_SHIFT | direction << DBC_DIRECTION_SHIFT;
}
// The kind picks the database that is read. A write lands in the changeable database even with
// DBC_SDB, as the row for the system direction shows.
constexpr int32_t DBC_INTO_DB = 0, DBC_OUT = 1, DBC_CDB = 0, DBC_SDB = 1, DBC_UDB = 2;

// Command and runner are members so that the command outlives the call: the runner keeps a plain
// pointer to it.
class DatabaseCommandTest : public VariableTestWorld {
protected:
    void SetUp() override {
        VariableTestWorld::SetUp();
        runner_.EventId = 3;
        runner_.CommonId = 2;
        runner_.JobMapId = 5;
        // Changeable type 0 "hero": 3 entries, fields hp (int), mp (int),
        // name (text); entry names a, b, c. System type 2: 15 entries.
        auto& hero = ChangeableDatabase.types[0];
        hero.name = "hero";
        hero.dataNames = {"a", "b", "c"};
        hero.fieldNames = {"hp", "Attack\\d[1]", "name"};
        // Entry d holds hp 10 * (d + 1) and mp d, so entry 1 reads 20 and entry 2 reads 30. The
        // expected numbers of the rows below start from these values.
        for (int32_t d = 0; d < 3; ++d) {
            ChangeableDatabase.tables[0].entries[size_t(d)].ints = {10 * (d + 1), d};
            ChangeableDatabase.tables[0].entries[size_t(d)].texts = {"n" + std::to_string(d)};
        }
        // Ten blank names with one marker at 7, which lets the insert and remove test follow an
        // entry by name while its number shifts.
        ChangeableDatabase.types[2].dataNames.assign(10, "");
        ChangeableDatabase.types[2].dataNames[7] = "seven";
        // Types 2 and 4 both get 15 entries, so the different counts expected of them (5 and 15)
        // can only come from the type number.
        SystemDatabase.tables[2] = MakeTable(15, 1, 1);
        SystemDatabase.tables[4] = MakeTable(15, 1, 1);
        SystemDatabase.types[2].dataNames.assign(15, "");
        SystemDatabase.types[4].dataNames.assign(15, "");
        // Lookups by name go through this index, so it has to be built after the names are set.
        BuildDatabaseNameIndex();
        // Indexed by type number. Resetting a whole type cuts it back to the count given here, so
        // type 0 returns to 3 entries.
        ChangeableDataCountsAtLoad = {3, 2, 10};
        // Changes exactly one text, so an "X!" in a cell proves that the command's own text went
        // through expansion.
        Messages().Expand = [](const std::string& text) {
            return text == "\\x" ? std::string("X!") : text;
        };
    }
    // The index is rebuilt last so that it matches the databases as the base class leaves them,
    // not the names set in SetUp.
    void TearDown() override {
        StringCommandHooks = IdleStringCommandHooks;
        ChangeableDataCountsAtLoad.clear();
        VariableTestWorld::TearDown();
        BuildDatabaseNameIndex();
    }
    // The code goes in front, so it becomes argument 0 and a row's five values become arguments 1
    // to 5. A code other than 250 and 251 ends in the data command, which the tests call with 252.
    uint8_t Run(int32_t code, std::vector<int32_t> arguments, std::vector<std::string> texts = {}) {
        command_.Arguments = std::move(arguments);
        command_.Arguments.insert(command_.Arguments.begin(), code);
        command_.Texts = std::move(texts);
        runner_.CurrentCommand = &command_;
        switch (code) {
            case 250: return RunDatabaseCommand(runner_);
            case 251: return RunDatabaseCsvCommand(runner_);
            default: return RunDatabaseDataCommand(runner_);
        }
    }
    Game_EventRunner runner_;
    Game_EventCommand command_;
};

// One run of command 250. Start is written as pairs of identifier and value beforehand, Expected
// is read back afterwards, and Errors is an exact number, so 0 demands that nothing is reported.
struct DatabaseCommandRow {
    const char* Name;
    std::vector<int32_t> Arguments;  // 1-5
    std::vector<std::string> Texts;
    std::vector<std::pair<int32_t, int32_t>> Start;
    std::vector<std::pair<int32_t, int32_t>> Expected;  // integers afterwards
    int32_t Errors;
};

// For type 0 a cell's identifier is 1100000000 + data * 100 + field. Data 0 field 100 would
// therefore land on 1100000100, which is data 1 field 0, and its row checks that this cell still
// holds 20. Negative numbers are selectors when reading: data -1 asks for the entry count, field
// -1 for the field count, and -3 for a name or the number behind it. Sums wrap: 30 + INT32_MAX
// becomes INT32_MIN + 29.
const DatabaseCommandRow DATABASE_COMMAND_ROWS[] = {
    {"literal into a cell", {0, 1, 0, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 77}, {}, {}, {{1100000100, 77}}, 0},
    {"variable added into a cell", {0, 1, 0, DbcOption(0, 1, DBC_CDB, DBC_INTO_DB), 2000000}, {}, {{2000000, 5}}, {{1100000100, 25}}, 0},
    {"indirect source", {0, 1, 0, DbcOption(1, 2, DBC_CDB, DBC_INTO_DB), 2000001}, {}, {{2000001, 2000000}, {2000000, 5}}, {{1100000100, 15}}, 0},
    {"divide by zero leaves the cell", {0, 2, 0, DbcOption(0, 4, DBC_CDB, DBC_INTO_DB), 0}, {}, {}, {{1100000200, 30}}, 0},
    {"modulo by zero gives 0", {0, 2, 0, DbcOption(0, 5, DBC_CDB, DBC_INTO_DB), 0}, {}, {}, {{1100000200, 0}}, 0},
    {"max", {0, 2, 0, DbcOption(0, 6, DBC_CDB, DBC_INTO_DB), 99}, {}, {}, {{1100000200, 99}}, 0},
    {"min", {0, 2, 0, DbcOption(0, 7, DBC_CDB, DBC_INTO_DB), 99}, {}, {}, {{1100000200, 30}}, 0},
    {"unknown operator", {0, 2, 0, DbcOption(0, 8, DBC_CDB, DBC_INTO_DB), 99}, {}, {}, {{1100000200, 30}}, 0},
    {"wrap-around", {0, 2, 0, DbcOption(0, 1, DBC_CDB, DBC_INTO_DB), 2000000}, {}, {{2000000, INT32_MAX}}, {{1100000200, INT32_MIN + 29}}, 0},
    {"variables name the cell", {2000000, 2000001, 2000002, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 4}, {},
     {{2000000, 0}, {2000001, 1}, {2000002, 1}}, {{1100000101, 4}}, 0},
    {"beyond the type lengthens it", {0, 6, 0, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 8}, {}, {}, {{1100000600, 8}}, 0},
    {"text into an int cell", {0, 1, 0, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 3000000}, {}, {}, {{1100000100, 20}}, 1},
    {"text source into an int cell", {0, 1, 0, DbcOption(2, 0, DBC_CDB, DBC_INTO_DB), 0}, {"x"}, {}, {{1100000100, 20}}, 1},
    {"indirect text into an int cell", {0, 1, 0, DbcOption(1, 0, DBC_CDB, DBC_INTO_DB), 2000000}, {}, {{2000000, 3000000}}, {{1100000100, 20}}, 1},
    {"negative type", {-1, 1, 0, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 5}, {}, {}, {}, 1},
    {"negative type and data", {-1, -5, 0, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 5}, {}, {}, {}, 2},
    {"negative field", {0, 1, -4, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 5}, {}, {}, {{1100000100, 20}}, 1},
    {"data past the identifier's reach", {0, 10000, 0, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 5}, {}, {}, {{1100010000, 0}}, 1},
    {"field past the identifier's reach", {0, 0, 100, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 5}, {}, {}, {{1100000100, 20}}, 1},
    {"system direction writes the changeable database", {0, 1, 0, DbcOption(0, 0, DBC_SDB, DBC_INTO_DB), 6}, {}, {}, {{1100000100, 6}}, 0},
    {"kind 3 ignored", {0, 1, 0, DbcOption(0, 0, 3, DBC_INTO_DB), 6}, {}, {}, {{1100000100, 20}}, 0},
    {"cell into a variable", {0, 2, 0, DbcOption(0, 0, DBC_CDB, DBC_OUT), 2000000}, {}, {}, {{2000000, 30}}, 0},
    {"cell subtracted from a variable", {0, 2, 0, DbcOption(0, 2, DBC_CDB, DBC_OUT), 2000000}, {}, {{2000000, 100}}, {{2000000, 70}}, 0},
    {"cell into an indirect variable", {0, 2, 0, DbcOption(1, 0, DBC_CDB, DBC_OUT), 2000001}, {}, {{2000001, 2000004}}, {{2000004, 30}}, 0},
    {"int cell into a text", {0, 2, 0, DbcOption(0, 0, DBC_CDB, DBC_OUT), 3000000}, {}, {}, {}, 1},
    {"text cell into a number", {0, 2, 2, DbcOption(0, 0, DBC_CDB, DBC_OUT), 2000000}, {}, {}, {{2000000, 0}}, 1},
    {"data count", {0, -1, 0, DbcOption(0, 0, DBC_CDB, DBC_OUT), 2000000}, {}, {}, {{2000000, 3}}, 0},
    {"field count wins", {0, -1, -1, DbcOption(0, 0, DBC_CDB, DBC_OUT), 2000000}, {}, {}, {{2000000, 3}}, 0},
    {"system type 2 count leaves ten out", {2, -1, 0, DbcOption(0, 0, DBC_SDB, DBC_OUT), 2000000}, {}, {}, {{2000000, 5}}, 0},
    {"system type 4 count", {4, -1, 0, DbcOption(0, 0, DBC_SDB, DBC_OUT), 2000000}, {}, {}, {{2000000, 15}}, 0},
    {"count of a missing type", {9, -1, 0, DbcOption(0, 0, DBC_CDB, DBC_OUT), 2000000}, {}, {{2000000, 4}}, {{2000000, 4}}, 1},
    {"field count of a missing type", {9, 0, -1, DbcOption(0, 0, DBC_UDB, DBC_OUT), 2000000}, {}, {}, {}, 1},
    {"type number by name", {0, -3, -3, DbcOption(0, 0, DBC_CDB, DBC_OUT) | DATABASE_OPTION_TYPE_NAME, 2000000},
     {"", "hero", "", ""}, {{2000000, 9}}, {{2000000, 0}}, 0},
    {"missing type name", {0, -3, -3, DbcOption(0, 0, DBC_CDB, DBC_OUT) | DATABASE_OPTION_TYPE_NAME, 2000000},
     {"", "villain", "", ""}, {{2000000, 9}}, {{2000000, 9}}, 1},
    {"data number by name", {0, 0, -3, DbcOption(0, 1, DBC_CDB, DBC_OUT) | DATABASE_OPTION_DATA_NAME, 2000000},
     {"", "", "c", ""}, {{2000000, 1}}, {{2000000, 3}}, 0},
    {"cell by names", {0, 0, 0, DbcOption(0, 0, DBC_CDB, DBC_OUT) | 0x70000, 2000000}, {"", "hero", "b", "hp"}, {}, {{2000000, 20}}, 0},
    {"names need four texts", {0, 0, 0, DbcOption(0, 0, DBC_CDB, DBC_OUT) | 0x70000, 2000000}, {"", "hero", "b"}, {}, {{2000000, 10}}, 0},
    {"missing field name", {0, 0, 0, DbcOption(0, 0, DBC_CDB, DBC_OUT) | 0x40000, 2000000}, {"", "", "", "zz"}, {}, {{2000000, 0}}, 1},
    {"user cell", {0, 1, 0, DbcOption(0, 0, DBC_UDB, DBC_OUT), 2000000}, {}, {}, {{2000000, 0}}, 0},
    {"user cell past its end", {0, 5, 0, DbcOption(0, 0, DBC_UDB, DBC_OUT), 2000000}, {}, {}, {{2000000, 0}}, 1},
};

TEST_F(DatabaseCommandTest, CellRows) {
    for (const DatabaseCommandRow& row : DATABASE_COMMAND_ROWS) {
        SCOPED_TRACE(row.Name);
        for (const auto& [id, value] : row.Start) WriteVariableInt(id, value);
        // Drops whatever the starting writes reported, so that only the command's own errors are
        // counted.
        Errors().clear();
        EXPECT_EQ(Run(250, row.Arguments, row.Texts), COMMAND_DONE);
        // Counted before the expected values are read, so nothing those reads might report gets
        // in. One row reads 1100010000, which is entry 100 of a type with three.
        EXPECT_EQ(int32_t(Errors().size()), row.Errors);
        for (const auto& [id, value] : row.Expected) EXPECT_EQ(ReadVariableInt(id), value) << id;
        // Rebuilds the world by hand so that no row sees cells or added entries of the row before.
        // TearDown comes first because the framework calls it once more after the loop and needs a
        // SetUp to match.
        TearDown();
        SetUp();
    }
}

// A read of an existing integer cell into a plain variable moves no cell,
// so the cells other commands keep stay theirs; a read that lengthens the
// type moves them.
TEST_F(DatabaseCommandTest, ReadsOfExistingCellsLeaveOtherCommandsCells) {
    // The result is dropped: it covers the fixture's own changes to the storage, while the checks
    // below concern the commands alone.
    TakeStorageShapeKept();
    for (int32_t pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(Run(250, {0, 2, 0, DbcOption(0, 1, DBC_CDB, DBC_OUT), 2000000}), COMMAND_DONE);
        EXPECT_TRUE(TakeStorageShapeKept());
    }
    // Operator 1 adds the cell's 30 in both passes: 0 + 30 + 30.
    EXPECT_EQ(ReadVariableInt(2000000), 60);
    // Reading entry 5 of a type with three entries lengthens it to 6, although the command writes
    // only to a variable.
    Run(250, {0, 5, 0, DbcOption(0, 0, DBC_CDB, DBC_OUT), 2000000});
    EXPECT_FALSE(TakeStorageShapeKept());
    EXPECT_EQ(ChangeableDatabase.tables[0].entries.size(), 6u);
    EXPECT_TRUE(Errors().empty());
}

// For texts operator 0 replaces and 1 appends, and mixing text with a number reports an error and
// keeps the old value. Among the name selectors, data and field both -3 give the type's name,
// field -3 alone gives the entry's name, and data -3 alone gives the field's name.
TEST_F(DatabaseCommandTest, TextCellsAndNames) {
    VariableStore.StringVariables = {"s0", "s1"};
    Run(250, {0, 1, 2, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 3000001});
    EXPECT_EQ(ReadVariableString(1100000102), "s1");
    Run(250, {0, 1, 2, DbcOption(0, 1, DBC_CDB, DBC_INTO_DB), 3000000});
    EXPECT_EQ(ReadVariableString(1100000102), "s1s0");
    // Source mode 2 takes the text from the command itself and expands it first.
    Run(250, {0, 1, 2, DbcOption(2, 0, DBC_CDB, DBC_INTO_DB), 0}, {"\\x"});
    EXPECT_EQ(ReadVariableString(1100000102), "X!");
    Run(250, {0, 1, 2, DbcOption(2, 2, DBC_CDB, DBC_INTO_DB), 0}, {"gone"});  // no text operator
    EXPECT_EQ(ReadVariableString(1100000102), "X!");
    EXPECT_TRUE(Errors().empty());
    Run(250, {0, 1, 2, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 2000000});  // a number into a text
    EXPECT_EQ(Errors().size(), 1u);
    // The refused number above left "X!" in the cell, which is now appended to the variable's
    // "s0".
    Run(250, {0, 1, 2, DbcOption(0, 1, DBC_CDB, DBC_OUT), 3000000});
    EXPECT_EQ(ReadVariableString(3000000), "s0X!");
    Run(250, {0, -3, -3, DbcOption(0, 0, DBC_CDB, DBC_OUT), 3000000});
    EXPECT_EQ(ReadVariableString(3000000), "hero");
    Run(250, {0, 2, -3, DbcOption(0, 0, DBC_CDB, DBC_OUT), 3000000});
    EXPECT_EQ(ReadVariableString(3000000), "c");
    Run(250, {0, -3, 1, DbcOption(0, 0, DBC_CDB, DBC_OUT), 3000000});
    // Field 1 is named Attack\d[1]: its number plus 1.
    EXPECT_EQ(ReadVariableString(3000000), "Attack2");
    // The first \d[4] turns into 4 + 1 = 5. The second has neither a number nor a closing bracket,
    // so only \d is dropped and "[x" stays.
    ChangeableDatabase.types[0].fieldNames[1] = "A\\d[4]B\\d[x";
    Run(250, {0, -3, 1, DbcOption(0, 0, DBC_CDB, DBC_OUT), 3000000});
    EXPECT_EQ(ReadVariableString(3000000), "A5B[x");
    Errors().clear();
    Run(250, {0, -3, -3, DbcOption(0, 0, DBC_CDB, DBC_OUT), 2000000});  // a name into a number
    EXPECT_EQ(Errors().size(), 1u);
}

// When writing, field -2 clears one entry, while data -2 clears the whole type and cuts it back to
// its count at load.
TEST_F(DatabaseCommandTest, Resets) {
    // Three entries more than the count at load, so that the type reset has something to cut.
    ChangeableDatabase.tables[0].entries.resize(6);
    WriteVariableInt(1100000100, 5);
    Run(250, {0, 1, -2, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 0});
    EXPECT_EQ(ReadVariableInt(1100000100), 0);
    // Entry 2 keeps its 30, which shows that field -2 reached entry 1 alone.
    EXPECT_EQ(ReadVariableInt(1100000200), 30);
    Run(250, {0, -2, 0, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 0});
    EXPECT_EQ(ChangeableDatabase.tables[0].entries.size(), 3u);
    EXPECT_EQ(ReadVariableInt(1100000200), 0);
    // A type that had no entries when loaded is cut to none.
    ChangeableDataCountsAtLoad[1] = -1;
    Run(250, {1, -2, 0, DbcOption(0, 0, DBC_CDB, DBC_INTO_DB), 0});
    EXPECT_TRUE(ChangeableDatabase.tables[1].entries.empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DatabaseCommandTest, InsertRemoveCopy) {
    // Command 252 reads its operation from the bits that hold the direction in command 250. For
    // insert and remove the last argument is a count; for copy it is the source entry, and the
    // second argument is the destination.
    constexpr int32_t insert = 0 << 12, remove = 1 << 12, copy = 2 << 12;
    // Five new entries at 2 push the marker from 7 to 7 + 5 = 12.
    Run(252, {2, 2, 0, insert, 5});
    EXPECT_EQ(ChangeableDatabase.tables[2].entries.size(), 15u);
    EXPECT_EQ(DatabaseDataNameIndex[0][2].at("seven"), 12);
    // Entries 8, 9 and 10 go, which lie before the marker: 12 - 3 = 9.
    Run(252, {2, 8, 0, remove, 3});
    EXPECT_EQ(ChangeableDatabase.tables[2].entries.size(), 12u);
    EXPECT_EQ(DatabaseDataNameIndex[0][2].at("seven"), 9);
    // The count is cut to what exists: from 9 on, 12 entries leave 3 to remove. The marker is
    // among them, and its name stays in the index with -1.
    Run(252, {2, 9, 0, remove, 100});
    EXPECT_EQ(ChangeableDatabase.tables[2].entries.size(), 9u);
    EXPECT_EQ(DatabaseDataNameIndex[0][2].at("seven"), -1);
    // A count of 0 and a start past the end change nothing and report nothing.
    Run(252, {2, 0, 0, remove, 0});
    Run(252, {2, 20, 0, remove, 1});
    EXPECT_EQ(ChangeableDatabase.tables[2].entries.size(), 9u);
    ChangeableDatabase.tables[0].entries[1].ints = {111, 222};
    // The destination 20 lies past a type of three entries, so the type grows to 21 to hold the
    // copy.
    Run(252, {0, 20, 0, copy, 1});
    ASSERT_EQ(ChangeableDatabase.tables[0].entries.size(), 21u);
    EXPECT_EQ(ChangeableDatabase.tables[0].entries[20].ints, (std::vector<int32_t>{111, 222}));
    EXPECT_TRUE(Errors().empty());
    // A destination at the entry limit, a source past the end and a missing type are refused with
    // the same message.
    Run(252, {0, 10000, 0, copy, 1});
    Run(252, {0, 1, 0, copy, 30});
    Run(252, {7, 1, 0, copy, 0});
    ASSERT_EQ(Errors().size(), 3u);
    for (const auto& error : Errors())
        EXPECT_EQ(error.Line1, LookupMessageText(u"DB操作：データのコピー　コピー元かコピー先のデータ番号が範囲外です"));
    Run(252, {0, 1, 0, insert | (1 << 8), 1});  // not the changeable database
    EXPECT_EQ(Errors().size(), 4u);
    EXPECT_EQ(ChangeableDatabase.tables[0].entries.size(), 21u);
    // Insertion stops at the entry limit.
    Run(252, {0, 0, 0, insert, 20000});
    EXPECT_EQ(ChangeableDatabase.tables[0].entries.size(), 10000u);
    Run(252, {0, 0, 0, insert, 1});
    EXPECT_EQ(ChangeableDatabase.tables[0].entries.size(), 10000u);
    // 0x20000 is the by-name flag for the data number, taken from the third text. Two entries go
    // from "b" on: 10000 - 2 = 9998.
    Run(252, {0, 0, 0, remove | 0x20000, 2}, {"", "", "b", ""});
    EXPECT_EQ(ChangeableDatabase.tables[0].entries.size(), 9998u);
}

// Gives each test its own folder and fills type 2 with values that reveal their origin: entry d
// holds d * 7, so a 35 found elsewhere came from entry 5.
class DatabaseCsvCommandTest : public DatabaseCommandTest {
protected:
    void SetUp() override {
        DatabaseCommandTest::SetUp();
        folder_ = TestPlatform_MakeTempDirectory("dbcsv-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        folderText_ = folder_.generic_string() + "/";
        // The lambda captures nothing and so has no fixture object to read from, which is why
        // folderText_ is static.
        StringCommandHooks.ProgramFolder = [] { return folderText_; };
        for (int32_t d = 0; d < 10; ++d) ChangeableDatabase.tables[2].entries[size_t(d)].ints = {d * 7};
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        DatabaseCommandTest::TearDown();
    }
    // Counts CRLF line ends less one, so 0 means a file with just its header and -1 a file that is
    // empty or could not be opened. Binary mode keeps the CRLF pairs from being translated.
    int32_t Rows(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int32_t lines = 0;
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
        return lines - 1;  // the header
    }
    std::filesystem::path folder_;
    static inline std::string folderText_;
    TestPlatform_FileLayerScope fileLayer_;
};

TEST_F(DatabaseCsvCommandTest, ExportsAndImportsRuns) {
    constexpr int32_t write = 1 << 12, read = 0;
    // Only entries 5 to 9 exist, so asking for 100 gives 5 rows. The "out" folder is not made
    // beforehand.
    Run(251, {2, 5, 0, write, 100}, {"out/a.csv"});
    EXPECT_EQ(Rows("out/a.csv"), 5);
    // A start past the end still produces a file, with the header alone.
    Run(251, {2, 12, 0, write, 3}, {"b.csv"});
    EXPECT_EQ(Rows("b.csv"), 0);
    EXPECT_TRUE(Errors().empty());
    // Eight rows into entries 10 onward of a type of 10: lengthened to 18.
    Run(251, {2, 0, 0, write, 8}, {"eight.csv"});
    Run(251, {2, 10, 0, read, 50}, {"eight.csv"});
    ASSERT_EQ(ChangeableDatabase.tables[2].entries.size(), 18u);
    // The file's last row came from entry 7 and lands in 10 + 7 = 17, hence 7 * 7 = 49.
    EXPECT_EQ(ChangeableDatabase.tables[2].entries[17].ints[0], 49);
    // Within the type: read once, length kept.
    Run(251, {2, 0, 0, read, 3}, {"out/a.csv"});
    EXPECT_EQ(ChangeableDatabase.tables[2].entries.size(), 18u);
    // The first row of out/a.csv came from entry 5, hence 5 * 7 = 35.
    EXPECT_EQ(ChangeableDatabase.tables[2].entries[0].ints[0], 35);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DatabaseCsvCommandTest, HugeCountsStopAtTheTypesReach) {
    constexpr int32_t write = 1 << 12, read = 0;
    constexpr int32_t huge = 2000000;  // a variable holding the count
    WriteVariableInt(huge, INT32_MAX);
    Run(251, {2, 0, 0, write, 8}, {"eight.csv"});
    // 5 + INT32_MAX does not fit in 32 bits, so the end of the run cannot be a plain int32_t sum.
    // Five rows show that the count was cut to 10 - 5.
    Run(251, {2, 5, 0, write, huge}, {"five.csv"});
    EXPECT_EQ(Rows("five.csv"), 5);
    // Eight rows from entry 9995 on: the type grows to its entry limit and
    // takes the five rows that fit.
    Run(251, {2, 9995, 0, read, huge}, {"eight.csv"});
    ASSERT_EQ(ChangeableDatabase.tables[2].entries.size(), size_t(DATABASE_ENTRY_LIMIT));
    // Entries 9995 to 9999 take rows 0 to 4, so the last one holds 4 * 7 = 28.
    EXPECT_EQ(ChangeableDatabase.tables[2].entries[9999].ints[0], 28);
    EXPECT_TRUE(Errors().empty());
}

// Exports refuse a path that climbs with "..", names a drive, contains a "." folder or starts with
// a slash. Each gives one error with the path in its second line.
TEST_F(DatabaseCsvCommandTest, Refusals) {
    constexpr int32_t write = 1 << 12;
    for (const char* path : {"../save.csv", "C:/x.csv", "a/./b.csv", "/x.csv"}) {
        Errors().clear();
        Run(251, {2, 0, 0, write, 3}, {path});
        EXPECT_EQ(Errors().size(), 1u) << path;
        EXPECT_EQ(Errors()[0].Line2, path);
    }
    Errors().clear();
    Run(251, {2, 0, 0, write, 0}, {"../n0.csv"});  // n 0 ends before the path
    Run(251, {2, 0, 0, write | (3 << 8), 3}, {"k3.csv"});
    EXPECT_EQ(Errors().size(), 1u);
    // This type and the missing type 9 below add one error between them, not two.
    Run(251, {-1, 0, 0, write, 3}, {"neg.csv"});
    Run(251, {9, 0, 0, write, 3}, {"missing.csv"});
    EXPECT_EQ(Errors().size(), 2u);
    // None of the exports above may leave a file or folder behind, whether it reported an error or
    // not.
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
    Run(251, {2, 0, 0, 0, 3}, {"none.csv"});  // an import of a missing file
    EXPECT_EQ(Errors().size(), 3u);
}

// The other tests call the handlers directly and would still pass with two codes swapped in the
// table; comparing the function addresses here catches that.
TEST_F(DatabaseCommandTest, Registered) {
    RegisterVariableCommandHandlers();
    EXPECT_EQ(FindCommandRow(250)->Handler, &RunDatabaseCommand);
    EXPECT_EQ(FindCommandRow(251)->Handler, &RunDatabaseCsvCommand);
    EXPECT_EQ(FindCommandRow(252)->Handler, &RunDatabaseDataCommand);
}

}  // namespace
