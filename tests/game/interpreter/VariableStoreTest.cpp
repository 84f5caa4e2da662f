/*
 * Checks how a numeric identifier is resolved to a cell, a literal or a refusal, using the small
 * game that VariableTestWorld builds anew before each test. Cases write and read through the
 * identifier functions, then look at the store, the databases and the recorded error windows to
 * see what was touched. Two tables cover the edges of the ranges, one for reads and writes and one
 * for direct addresses. Recorded errors pile up within a test, so a count is a running total
 * unless the list was cleared before it.
 */
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "data/DataHooks.h"
#include "game/interpreter/VariableTestWorld.h"
#include "startup/GameLinks.h"
#include "common/GameRandom.h"

namespace {

class VariableStoreTest : public VariableTestWorld {};

TEST_F(VariableStoreTest, SizedFromCommonEventsAndSystemTypes) {
    ASSERT_EQ(VariableStore.CommonSelfIntegers.size(), 5u);
    for (const auto& list : VariableStore.CommonSelfIntegers) EXPECT_EQ(list, std::vector<int32_t>(100, 0));
    for (const auto& list : VariableStore.CommonSelfStrings) EXPECT_EQ(list, std::vector<std::string>(5));
    ASSERT_EQ(VariableStore.VariableBanks.size(), 10u);
    // Bank b takes its length from system type 14 + b. The fixture gives type 14 100 entries and
    // the later ones 10 * b, then clears type 17, hence the 0 for bank 3.
    const size_t expected[10] = {100, 10, 20, 0, 40, 50, 60, 70, 80, 90};
    for (size_t bank = 0; bank < 10; ++bank) EXPECT_EQ(VariableStore.VariableBanks[bank].size(), expected[bank]) << bank;
    EXPECT_TRUE(VariableStore.MapSelfVariables.empty());
    EXPECT_TRUE(VariableStore.StringVariables.empty());
    EXPECT_EQ(VariableStore.MapNumberOverride, -1);
}

TEST_F(VariableStoreTest, MissingOrTooFewSystemTypesGiveEmptyBanks) {
    // A type among 14-23 that does not exist counts -1 entries: an empty bank.
    SystemDatabase.tables.resize(20);
    // Types 0-19 remain, so bank 5 (type 19) keeps its 50 entries and bank 6 (type 20) is the
    // first without a type.
    ResizeVariableStore();
    EXPECT_EQ(VariableStore.VariableBanks[5].size(), 50u);
    EXPECT_TRUE(VariableStore.VariableBanks[6].empty());
    EXPECT_TRUE(VariableStore.VariableBanks[9].empty());
    SystemDatabase.tables.resize(15);
    ResizeVariableStore();
    // Type 14 still exists here with its 100 entries, yet bank 0 is empty too: a list this short
    // empties all ten banks, not just those whose type is gone.
    for (const auto& bank : VariableStore.VariableBanks) EXPECT_TRUE(bank.empty());
}

TEST_F(VariableStoreTest, PageConditionsReadTheStoreOnceTheGameIsLinked) {
    WriteVariableInt(2000003, 44);
    // SetUp has already installed the links, so the idle hooks are put back first. Through them
    // the read gives 0 although the store holds 44.
    DataHooks = IdleDataHooks;
    EXPECT_EQ(DataHooks.ReadVariableInt(2000003), 0);
    InstallDataLinks();
    EXPECT_EQ(DataHooks.ReadVariableInt(2000003), 44);
    // Numbers below 1000000 are literals and read as themselves.
    EXPECT_EQ(DataHooks.ReadVariableInt(12), 12);
}

// First and last identifier of every range: what the four operations do.
struct VariableStoreRangeRow {
    int32_t Id;
    int32_t IntRead;           // before any write
    const char* TextRead;      // before any write
    int32_t ReadErrors;        // error windows of the two reads together
    int32_t IntAfterWrite;     // read back after writing 7
    int32_t IntWriteErrors;
    const char* TextAfterWrite;  // read back after writing "w"
    int32_t TextWriteErrors;
};

// The neighbours show the rules. Bank 0 has 100 cells, so 2000099 takes the 7 while 2000100 reads
// 0 silently and refuses the write with one error. In a common event's hundred, 5-9 are texts and
// the rest integers: 15000409 takes "w", 15000499 takes 7. An integer read of a string variable
// gives -1 and an error, but writing an integer to it is ignored without one.
const VariableStoreRangeRow VARIABLE_STORE_RANGE_ROWS[] = {
    {INT_MIN, INT_MIN, "<<ERROR>>", 0, INT_MIN, 0, "<<ERROR>>", 1},
    {-5, -5, "<<ERROR>>", 0, -5, 0, "<<ERROR>>", 1},
    {999999, 999999, "<<ERROR>>", 0, 999999, 0, "<<ERROR>>", 1},
    {1000000, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {1499999, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {1500000, 0, "<<ERROR>>", 2, 0, 0, "<<ERROR>>", 1},
    {1599999, 0, "<<ERROR>>", 2, 0, 0, "<<ERROR>>", 1},
    {1600000, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {1699999, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {1700000, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {1999999, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {2000000, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {2000099, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {2000100, 0, "<<ERROR>>", 0, 0, 1, "<<ERROR>>", 1},
    {2100009, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {2999999, 0, "<<ERROR>>", 0, 0, 1, "<<ERROR>>", 1},
    {3000000, -1, "", 1, -1, 0, "w", 0},
    {3000010, -1, "", 1, -1, 0, "w", 0},
    {4000000, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {7999999, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {8000000, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {9200000, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {9899999, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {10000000, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {14999999, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {15000000, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {15000005, 0, "", 0, 0, 1, "w", 0},
    {15000409, 0, "", 0, 0, 1, "w", 0},
    {15000499, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {15999999, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {16000000, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {999999999, 0, "<<ERROR>>", 0, 0, 0, "<<ERROR>>", 1},
    {1000000000, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {1000000002, 0, "", 0, 0, 1, "w", 0},
    {1100000102, 0, "", 0, 0, 1, "w", 0},
    {1300000001, 0, "<<ERROR>>", 0, 7, 0, "<<ERROR>>", 1},
    {1200000000, 0, "<<ERROR>>", 0, 0, 1, "<<ERROR>>", 1},
    {1299999999, 0, "<<ERROR>>", 0, 0, 1, "<<ERROR>>", 1},
    {1400000000, 0, "<<ERROR>>", 0, 0, 1, "<<ERROR>>", 1},
    {INT_MAX, 0, "<<ERROR>>", 0, 0, 1, "<<ERROR>>", 1},
};

TEST_F(VariableStoreTest, RangeTable) {
    for (const VariableStoreRangeRow& row : VARIABLE_STORE_RANGE_ROWS) {
        SCOPED_TRACE(row.Id);
        // The store is made anew for each row, but the databases are not. Rows that write database
        // cells must therefore name different cells, or the "before any write" columns would see
        // an earlier row's value.
        InitVariableStore();
        RegisterVariableCommandHandlers();
        Errors().clear();
        EXPECT_EQ(ReadVariableInt(row.Id), row.IntRead);
        EXPECT_EQ(ReadVariableString(row.Id), row.TextRead);
        EXPECT_EQ(int32_t(Errors().size()), row.ReadErrors);
        Errors().clear();
        WriteVariableInt(row.Id, 7);
        EXPECT_EQ(int32_t(Errors().size()), row.IntWriteErrors);
        Errors().clear();
        EXPECT_EQ(ReadVariableInt(row.Id), row.IntAfterWrite);
        // Reading back can itself report an error, as the integer read of 3000000 does, and that
        // must not count towards TextWriteErrors.
        Errors().clear();
        WriteVariableString(row.Id, "w");
        EXPECT_EQ(int32_t(Errors().size()), row.TextWriteErrors);
        Errors().clear();
        EXPECT_EQ(ReadVariableString(row.Id), row.TextAfterWrite);
        // Just the errors of the last text read are left here, and each must carry some text in
        // its first two lines.
        for (const auto& error : Errors()) EXPECT_NE(error.Line1 + error.Line2, "");
    }
}

TEST_F(VariableStoreTest, MapSelfVariablesGrowOnWriteAndFollowTheOverride) {
    WriteVariableInt(1000123, 7);
    // 1000123 is event 12, variable 3, on the active map 5. Each level grows just far enough to
    // hold its index: 6 maps, 13 events, 4 values, with zeros in the gaps.
    ASSERT_EQ(VariableStore.MapSelfVariables.size(), 6u);
    ASSERT_EQ(VariableStore.MapSelfVariables[5].size(), 13u);
    EXPECT_EQ(VariableStore.MapSelfVariables[5][12], (std::vector<int32_t>{0, 0, 0, 7}));
    EXPECT_EQ(ReadVariableInt(1000120), 0);
    // 1200123 designates the same cell when it reaches the store unrewritten.
    EXPECT_EQ(ReadVariableInt(1200123), 7);
    // The override names another map for one access, then falls back.
    VariableStore.MapNumberOverride = 2;
    // Map 2 exists by now, as an empty list made when map 5 was written, so the read gives 0. The
    // access also sets the override back to -1.
    EXPECT_EQ(ReadVariableInt(1000123), 0);
    EXPECT_EQ(VariableStore.MapNumberOverride, -1);
    EXPECT_EQ(ReadVariableInt(1000123), 7);
    // A text read leaves the override for the next access.
    VariableStore.MapNumberOverride = 2;
    ReadVariableString(3000000);
    EXPECT_EQ(VariableStore.MapNumberOverride, 2);
    // Unlike the text read, a text write uses up the override, even for a string variable that has
    // no map.
    WriteVariableString(3000000, "x");
    EXPECT_EQ(VariableStore.MapNumberOverride, -1);
}

TEST_F(VariableStoreTest, NoActiveMapReadsZeroAndWritesNothing) {
    ActiveMap() = -1;
    WriteVariableInt(1000011, 9);
    EXPECT_TRUE(VariableStore.MapSelfVariables.empty());
    EXPECT_EQ(ReadVariableInt(1000011), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VariableStoreTest, BankRefusalNamesTheSizeToAskFor) {
    WriteVariableInt(2000150, 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Line1, "LOCATION");
    // Index 150 needs 151 entries, so the message gives the size and not the index. For 2300005
    // below it names bank 3 and size 6.
    EXPECT_NE(Errors()[0].Line2.find("151"), std::string::npos);
    EXPECT_EQ(Errors()[0].Line3, "2000150");
    WriteVariableInt(2300005, 1);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_NE(Errors()[1].Line2.find("3"), std::string::npos);
    EXPECT_NE(Errors()[1].Line2.find("6"), std::string::npos);
}

TEST_F(VariableStoreTest, StringAndCommonSelfTextsGrow) {
    WriteVariableString(3000002, "c");
    WriteVariableString(3000010, "abc");
    // Writing index 10 makes 11 strings, and the skipped ones are empty.
    ASSERT_EQ(VariableStore.StringVariables.size(), 11u);
    EXPECT_EQ(VariableStore.StringVariables[5], "");
    EXPECT_EQ(ReadVariableString(3000010), "abc");
    // Common event 7 lies beyond the game's five: its texts still come to be.
    WriteVariableString(15000705, "x");
    EXPECT_EQ(VariableStore.CommonSelfStrings.size(), 8u);
    EXPECT_EQ(ReadVariableString(15000705), "x");
    EXPECT_EQ(ReadVariableInt(15000702), 0);
    // Slot 10 of common event 3 is an integer, so the text is refused. The count of 1 also shows
    // that the earlier writes past the end reported nothing.
    WriteVariableString(15000310, "y");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].Line3.find("15000310"), std::string::npos);
    Errors().clear();
    EXPECT_EQ(ReadVariableInt(3000004), -1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].Line1.find("3000004"), std::string::npos);
}

TEST_F(VariableStoreTest, RandomNumbersStayInTheirRange) {
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(ReadVariableInt(8000000), 0);
        // The digits after 8000000 are the highest number that can come up, inclusive: 9 gives 0
        // to 9, and 0 can give nothing but 0. The seed is not fixed, so just the limits are
        // checked.
        const int32_t value = ReadVariableInt(8000009);
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 9);
    }
    const int32_t widest = ReadVariableInt(8999999);
    EXPECT_GE(widest, 0);
    EXPECT_LE(widest, 999999);
}

TEST_F(VariableStoreTest, CharacterFieldsReachEventsAndParty) {
    Events()[5].Fields[6] = 4;
    Events()[5].GraphicName = "ev.png";
    Party().resize(3);
    Party()[2].Fields[0] = 11;
    Party()[0].GraphicName = "hero.png";
    // The last digit is the field and the digits before it the event: 9100056 is event 5, field 6.
    // Field 9 is the graphic name, a text, so its integer read gives 0.
    EXPECT_EQ(ReadVariableInt(9100056), 4);
    EXPECT_EQ(ReadVariableInt(9100059), 0);
    EXPECT_EQ(ReadVariableString(9100059), "ev.png");
    EXPECT_EQ(ReadVariableString(9100058), "<<ERROR>>");
    EXPECT_EQ(ReadVariableString(9100069), "<<ERROR>>");  // event 6 is missing
    EXPECT_EQ(ReadVariableInt(9100066), 0);
    // From 9180000 on the same scheme counts party members, with 0 the player: 9180020 is member
    // 2, field 0. A missing member reads -1, whereas the missing event above reads 0.
    EXPECT_EQ(ReadVariableInt(9180020), 11);
    EXPECT_EQ(ReadVariableInt(9180030), -1);  // beyond the party
    EXPECT_EQ(ReadVariableString(9180009), "hero.png");
    WriteVariableInt(9100053, 8);
    WriteVariableInt(9180027, 3);
    WriteVariableInt(9180037, 3);  // beyond the party: nothing
    ASSERT_EQ(FieldWrites().size(), 2u);
    EXPECT_TRUE(FieldWrites()[0].IsMapEvent);
    EXPECT_EQ(FieldWrites()[0].Number, 5);
    EXPECT_EQ(FieldWrites()[0].Field, 3);
    EXPECT_FALSE(FieldWrites()[1].IsMapEvent);
    EXPECT_EQ(FieldWrites()[1].Number, 2);
    WriteVariableString(9180019, "a.png");
    EXPECT_EQ(Party()[1].GraphicName, "a.png");
    WriteVariableString(9180018, "b.png");  // not the graphic field: nothing
    EXPECT_EQ(Party()[1].GraphicName, "a.png");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VariableStoreTest, ChangeableCellsLengthenOnReadOthersOnlyOnWrite) {
    // The identifier splits into 11 for the changeable database, two digits of type, four of data
    // and two of field: 11 02 0050 00. Type 2 starts with 10 entries and data 50 needs 51.
    EXPECT_EQ(ReadVariableInt(1102005000), 0);  // type 2, data 50
    EXPECT_EQ(ChangeableDatabase.tables[2].entries.size(), 51u);
    EXPECT_TRUE(Errors().empty());
    ReadVariableInt(1000005000);  // user type 0, data 50: reported, not lengthened
    EXPECT_EQ(UserDatabase.tables[0].entries.size(), 3u);
    EXPECT_EQ(Errors().size(), 1u);
    WriteVariableInt(1000005001, 12);
    EXPECT_EQ(UserDatabase.tables[0].entries.size(), 51u);
    EXPECT_EQ(ReadVariableInt(1000005001), 12);
    // A database given by the caller replaces the changeable one only.
    Game_Database saved = ChangeableDatabase;
    // The copy takes the 5 and the global changeable database keeps its 0, as the last read shows.
    WriteVariableInt(1100000001, 5, &saved);
    EXPECT_EQ(ReadVariableInt(1100000001, &saved), 5);
    EXPECT_EQ(ReadVariableInt(1100000001), 0);
}

TEST_F(VariableStoreTest, DatabaseWriteToMissingTypeWritesNoCell) {
    Errors().clear();
    // Lengthening applies to data, not to types: the missing type is reported and the database
    // keeps its three tables.
    WriteVariableInt(1109000000, 3);  // changeable type 9 does not exist
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(ChangeableDatabase.tables.size(), 3u);
    WriteVariableInt(1100000002, 3);  // a text field
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[1].Line2, "LOCATION");
    WriteVariableString(1100000001, "t");  // an integer field
    EXPECT_EQ(Errors().size(), 3u);
}

struct VariableStoreAddressRow {
    int32_t Id;
    // The common event that 1600000-1699999 refer to, or -1 for none. It matters for 15000312 as
    // well, which has no address when this is -1.
    int32_t CommonIndex;
    bool HasAddress;
    bool Numeric;
};

// Numeric and addressable are separate answers. 2000100 and 8000005 are numeric without a cell to
// point at, and 1600099 loses its address with index 5 because the game has common events 0-4. A
// missing database field (1000000003) or type (1009000000) is not numeric either.
const VariableStoreAddressRow VARIABLE_STORE_ADDRESS_ROWS[] = {
    {-5, 0, false, true},
    {999999, 0, false, true},
    {1000123, 0, false, true},
    {1600000, 4, true, true},
    {1600012, 4, true, true},
    {1600012, -1, false, true},
    {1600005, 4, false, false},
    {1600009, 4, false, false},
    {1600099, 4, true, true},
    {1600099, 5, false, true},
    {2000000, -1, true, true},
    {2000099, -1, true, true},
    {2000100, -1, false, true},
    {2100005, -1, true, true},
    {2300000, -1, false, true},
    {3000000, 0, false, false},
    {3999999, 0, false, false},
    {8000005, 0, false, true},
    {9000000, 0, false, true},
    {9100058, 0, false, true},
    {9100059, 0, false, false},
    {9199999, 0, false, false},
    {9900000, 0, false, false},
    {15000307, 0, false, false},
    {15000312, 0, true, true},
    {15000312, -1, false, true},
    {15000512, 0, false, true},
    {16000000, 0, false, true},
    {1000000000, -1, true, true},
    {1000000002, -1, false, false},
    {1000000003, -1, false, false},
    {1009000000, -1, false, false},
    {1100000201, -1, true, true},
    {1300000000, -1, true, true},
    {1200000000, -1, false, true},
    {INT_MAX, -1, false, true},
};

TEST_F(VariableStoreTest, AddressAndNumericTable) {
    for (const VariableStoreAddressRow& row : VARIABLE_STORE_ADDRESS_ROWS) {
        SCOPED_TRACE(std::to_string(row.Id) + " / " + std::to_string(row.CommonIndex));
        int32_t* address = GetVariableIntAddress(row.Id, row.CommonIndex);
        EXPECT_EQ(address != nullptr, row.HasAddress);
        EXPECT_EQ(IsNumericVariableId(row.Id), row.Numeric);
        if (address == nullptr) continue;
        // The address is the cell the identifier reads.
        *address = 4242;
        // 1600000-1699999 read 0 outside a running common event, so the cell is read through its
        // absolute identifier: 1600012 with index 4 becomes 15000412. Nothing is reset between
        // rows, so rows with an address must name different cells, or an earlier 4242 would
        // satisfy the check.
        const int32_t readable = row.Id >= 1600000 && row.Id < 1700000 ? 15000000 + row.CommonIndex * 100 + row.Id % 100 : row.Id;
        EXPECT_EQ(ReadVariableInt(readable), 4242);
    }
}

}  // namespace
