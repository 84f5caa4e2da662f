// The pre-compiler: the forms and slots it gives a list, that compiling
// again changes nothing, and that prepared operands follow cells that move
// or vanish after compiling.
#include "data/DatabaseEntries.h"
#include "game/interpreter/InterpreterTestGame.h"
#include "interpreter/VariableCommands.h"

namespace {

// Loads small lists written as "indent: code arguments | texts", compiles them in place in
// CommonEventList, and then checks either the rewritten commands or what a runner does with them.
class PrecompileTest : public InterpreterTestGame {
protected:
    void SetUp() override {
        InterpreterTestGame::SetUp();
        RegisterVariableCommandHandlers();
    }

    // Returns copies, so a snapshot keeps its state when a later compile rewrites the lists in
    // place.
    static std::vector<std::vector<Game_EventCommand>> AllLists() {
        std::vector<std::vector<Game_EventCommand>> lists;
        for (const Game_CommonEventRecord& record : CommonEventList) lists.push_back(record.Commands);
        return lists;
    }
};

// Slots is compared whole with the command's JumpTargets, so an empty list demands that the
// command received none.
struct PrecompileSlotRow {
    int32_t Line;
    int32_t Code;
    std::vector<int32_t> Slots;
};

TEST_F(PrecompileTest, GivesEachCommandItsFormAndSlots) {
    LoadGame({{{
        "0: 103 | a",                       // 0
        "0: 103 | b",                       // 1
        "0: 179 3",                         // 2
        "1: 121 2000000 1 0 256",           // 3
        "1: 171",                           // 4
        "1: 176",                           // 5
        "0: 498",                           // 6
        "0: 179 0",                         // 7
        "0: 498",                           // 8
        "0: 170",                           // 9
        "0: 498",                           // 10
        "0: 111 1 2000000 5 16",            // 11
        "0: 401 1",                         // 12
        "0: 420 0",                         // 13
        "0: 499",                           // 14
        "0: 213 | L",                       // 15
        "0: 212 | L",                       // 16
        "0: 103 | single",                  // 17
        "0: -1",                            // 18
    }}});
    PrecompileCommonEvents();
    const std::vector<PrecompileSlotRow> expected = {
        {0, 103000, {1}},
        {1, 103, {}},
        {2, 179, {}},
        {3, 210010, {2, 1, 0, 0, 0, 0, 0, 0}},
        {4, 171000, {6}},
        {5, 176000, {2, 6}},
        {6, 498001, {2}},
        {7, 179000, {8}},
        {8, 498001, {7}},
        {9, 170, {}},
        {10, 498000, {9}},
        {11, 111000, {1, 1, 0, 0, 0, 0, 12, 0, 0, 0, 13, 0}},
        {12, 401, {2, 14}},
        {13, 420000, {1, 14}},
        {14, 499, {}},
        {15, 213, {1, 16, 0}},
        {16, 212, {}},
        {17, 103, {}},
        {18, -1, {}},
    };
    const std::vector<Game_EventCommand>& list = CommonEventList[0].Commands;
    ASSERT_EQ(list.size(), expected.size());
    for (const PrecompileSlotRow& row : expected) {
        const Game_EventCommand& command = list[size_t(row.Line)];
        EXPECT_EQ(CommandCode(command), row.Code) << "line " << row.Line;
        EXPECT_EQ(command.JumpTargets, row.Slots) << "line " << row.Line;
    }
    // Operands name their cells: the target and the literal operands.
    EXPECT_EQ(list[3].OperandReferences.size(), 3u);
    EXPECT_EQ(list[11].OperandReferences.size(), 2u);
    // Both start with values other than the first expected ones, so a call that returned true
    // without filling them in would be noticed.
    int32_t identifier = 0;
    bool literal = true;
    ASSERT_TRUE(OperandIdentifier(list[3].OperandReferences[0], &identifier, &literal));
    EXPECT_EQ(identifier, 2000000);
    EXPECT_FALSE(literal);
    ASSERT_TRUE(OperandIdentifier(list[11].OperandReferences[1], &identifier, &literal));
    EXPECT_EQ(identifier, 5);
    EXPECT_TRUE(literal);
}

// The second pass meets codes that the first has already rewritten, such as 210001, and has to
// leave them and their slots alone.
TEST_F(PrecompileTest, CompilingTwiceEqualsCompilingOnce) {
    LoadGame({{{"0: 103 | a", "0: 103 | b", "0: 179 3", "1: 121 2000000 2000001 3 4096", "1: 176", "1: 171", "0: 498",
                "0: 111 2 2000000 5 16 1600003 2000001 2", "0: 401 1", "0: 401 2", "0: 420 0", "0: 499",
                "0: 250 0 1 0 4608 2000004", "0: 212 | here", "0: 213 | here", "0: -1"}},
              {{"0: 179 0", "0: 498", "0: 121 1600012 1600013 7 0", "0: 111 1 1600012 5 16", "0: 401 1", "0: 499",
                "0: -1"}}});
    PrecompileCommonEvents();
    const auto once = AllLists();
    PrecompileCommonEvents();
    EXPECT_EQ(AllLists(), once);
    // And they were compiled at all.
    EXPECT_EQ(CommandCode(once[0][3]), 210001);
    EXPECT_EQ(CommandCode(once[0][7]), 111);  // two comparisons keep the code, with slots
    EXPECT_EQ(once[0][7].JumpTargets.size(), 12u);
    // 4608 is 0x1200, user database and database to variable; a command reading from a database
    // gets 250101, one writing to it 250100.
    EXPECT_EQ(CommandCode(once[0][12]), 250101);
    EXPECT_EQ(CommandCode(once[1][2]), 210000);
    EXPECT_EQ(CommandCode(once[1][3]), 111000);
}

// The first condition has five comparisons. The second has a single one, but five numbered cases
// and an else. Both keep code 111 and get no slots.
TEST_F(PrecompileTest, ConditionsOverFiveCasesOrFourComparisonsStayOrdinary) {
    LoadGame({{{"0: 111 5 2000000 1 18 2000000 2 18 2000000 3 18 2000000 4 18 2000000 5 18", "0: 401 1", "0: 401 2",
                "0: 401 3", "0: 401 4", "0: 401 5", "0: 499", "0: 111 1 2000000 1 18", "0: 401 1", "0: 401 2", "0: 401 3",
                "0: 401 4", "0: 401 5", "0: 420 0", "0: 499", "0: -1"}}});
    PrecompileCommonEvents();
    const std::vector<Game_EventCommand>& list = CommonEventList[0].Commands;
    EXPECT_EQ(CommandCode(list[0]), 111);
    EXPECT_TRUE(list[0].JumpTargets.empty());
    EXPECT_EQ(CommandCode(list[7]), 111);
    EXPECT_TRUE(list[7].JumpTargets.empty());
    EXPECT_EQ(list[8].JumpTargets, (std::vector<int32_t>{1, 9}));
}

// Outside test play a 106 text is treated as a comment and joins the 103 lines around it, unless
// it is a MessageBox text, which ends the run.
TEST_F(PrecompileTest, DebugTextsFoldOutsideTestPlayButMessageBoxesStay) {
    const std::vector<std::string> lines = {"0: 103 | a", "0: 106 | MessageBox:hi", "0: 103 | b", "0: 106 | note",
                                            "0: 107", "0: 121 2000000 1 0 256", "0: -1"};
    LoadGame({{lines}});
    PrecompileCommonEvents();
    const std::vector<Game_EventCommand>& list = CommonEventList[0].Commands;
    EXPECT_EQ(CommandCode(list[0]), 103);  // a run of one
    EXPECT_EQ(CommandCode(list[1]), 106);
    EXPECT_EQ(CommandCode(list[2]), 103000);
    EXPECT_EQ(list[2].JumpTargets, std::vector<int32_t>{4});
    EXPECT_EQ(CommandCode(list[3]), 103);  // a debug text outside test play
    TestPlayFlag = 1;
    LoadGame({{lines}});
    PrecompileCommonEvents();
    EXPECT_EQ(CommandCode(CommonEventList[0].Commands[2]), 103);
    EXPECT_EQ(CommandCode(CommonEventList[0].Commands[3]), 106);
}

// A ValWatch text in the second list keeps both lists from being compiled. The loop in the first
// list would otherwise get new codes and slots.
TEST_F(PrecompileTest, ValWatchInTestPlayLeavesEveryListAsRead) {
    TestPlayFlag = 1;
    LoadGame({{{"0: 179 3", "1: 121 2000000 1 0 256", "0: 498", "0: -1"}},
              {{"0: 103 | a", "0: 103 | b", "0: 106 | ValWatch:ON=2000000", "0: -1"}}});
    const auto read = AllLists();
    PrecompileCommonEvents();
    EXPECT_EQ(AllLists(), read);
    ASSERT_EQ(Host.Titles.size(), 1u);
}

// In hexadecimal the options are 0x71200 (all three numbers by name), 0x51200 (type and field by
// name), 0x1200 (no names) and 0x210 (operator 1, user kind, into the database).
TEST_F(PrecompileTest, DatabaseOperationLooksUpNamesAndReadsThroughItsCell) {
    // User database (bits 8-11 = 2), database to variable (bits 12-15 = 1),
    // type, data and field by name (bits 16-18).
    LoadGame({{{"0: 250 99 99 99 463360 2000003 | x | Items | Sword | Price",
                "0: 250 99 2 99 332288 2000004 | x | Items | Shield",  // names need all four texts
                "0: 250 0 9 0 4608 2000005",                          // past the entries: the field's default
                "0: 250 0 1 1 528 2000006",  // variable to (always the changeable) database, += (operator 1)
                "0: -1"}}});
    SetVar(6, 5);
    PrecompileCommonEvents();
    const std::vector<Game_EventCommand>& list = CommonEventList[0].Commands;
    EXPECT_EQ(CommandCode(list[0]), 250101);
    // The names have become type 0, data 1 and field 0, and the name bits are cleared from the
    // option, so running the command needs no lookup by name.
    EXPECT_EQ(list[0].Arguments, (std::vector<int32_t>{250101, 0, 1, 0, 4608, 2000003}));
    EXPECT_EQ(list[0].JumpTargets, (std::vector<int32_t>{1, 0, 0, 1, 1}));
    // With three texts the name bits have no effect, and the arguments stay as written, the 99s
    // included.
    EXPECT_EQ(list[1].Arguments, (std::vector<int32_t>{250, 99, 2, 99, 0x51200, 2000004}));
    // The last slot is 0 because entry 9 lies past the type's end; the first command, whose cell
    // exists, has 1 there.
    EXPECT_EQ(list[2].JumpTargets, (std::vector<int32_t>{1, 0, 0, 1, 0}));
    EXPECT_EQ(CommandCode(list[3]), 250100);
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    EXPECT_EQ(Var(3), 200);
    EXPECT_EQ(Var(5), 7);
    // Variable 6 adds its 5 to the 4 in the changeable cell. The user cell with the same numbers
    // keeps its 8.
    EXPECT_EQ(GetDatabaseInt(ChangeableDatabase, 0, 1, 1), 9);
    EXPECT_EQ(GetDatabaseInt(UserDatabase, 0, 1, 1), 8);
}

// 999999 * 2148 is 2147997852, above INT32_MAX, and the result is held at 2000000000. V2 is
// likewise held at -2000000000, V3 copies it, and only then does V2 / -1 give 2000000000. Cells
// written by command 250 wrap around instead.
TEST_F(PrecompileTest, ArithmeticSaturatesAsTheCommandDoes) {
    // V1 = 999999 x 2148 and V2 = INT_MIN + 0 saturate; V2 / -1 then fits.
    LoadGame({{{"0: 121 2000000 999999 0 0", "0: 121 2000001 2000000 2148 8192", "0: 121 2000002 -2147483648 0 0",
                "0: 121 2000003 2000002 0 0", "0: 121 2000002 -1 0 1024", "0: -1"}}});
    PrecompileCommonEvents();
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    // The option 8192 >> 12 = 2 gives the units digit; for the division below, 1024 >> 8 = 4 gives
    // the tens digit.
    EXPECT_EQ(CommandCode(CommonEventList[0].Commands[1]), 210002);
    EXPECT_EQ(CommandCode(CommonEventList[0].Commands[4]), 210040);
    EXPECT_EQ(Var(1), 2000000000);
    EXPECT_EQ(Var(3), -2000000000);
    EXPECT_EQ(Var(2), 2000000000);
}

// The database cell is read by the condition, and each pass that meets it adds 1 to the self
// variable. The list runs once as loaded and once compiled, and the two outcomes are compared with
// each other, not with a fixed number.
TEST_F(PrecompileTest, OperandsFollowCellsThatMoveOrVanishAfterCompiling) {
    // A counted loop adding a user-database cell (type 0, data 1, field 0)
    // to a common self variable; between the frames the store is rebuilt,
    // the type grows (its entries move) and shrinks (the cell vanishes).
    const std::vector<std::string> lines = {"0: 179 3",
                                            "1: 111 1 1000000100 100 16",
                                            "1: 401 1",
                                            "2: 121 1600010 1 0 256",
                                            "1: 499",
                                            "1: 180 1",
                                            "0: 498",
                                            "0: -1"};
    // Change is applied between two frames while the runner is still inside the loop. The lambdas
    // below capture nothing and therefore convert to this plain function pointer.
    struct Step {
        const char* Name;
        void (*Change)();
    };
    const Step steps[] = {
        {"store rebuilt", [] { ResizeVariableStore(); }},
        {"type grown", [] { CheckDatabaseType(UserDatabase, 0, 4000); }},
        {"type cut", [] { CheckDatabaseType(UserDatabase, 0, 1); }},
    };
    for (const Step& step : steps) {
        std::vector<int32_t> results[2];
        size_t errors[2] = {};
        for (bool precompiled : {false, true}) {
            SCOPED_TRACE(std::string(step.Name) + (precompiled ? " (pre-compiled)" : ""));
            // Each run loads the game afresh, so neither the compiled codes nor the changed
            // database of the run before carries over.
            LoadGame({{lines}});
            Errors().clear();
            if (precompiled) PrecompileCommonEvents();
            Game_EventRunner runner;
            StartOnCommon(runner, 0);
            RunFrames(runner, 1);
            step.Change();
            RunFrames(runner, 5);
            // The loop has to be finished by now, or the comparison below would be between runs
            // stopped halfway.
            EXPECT_FALSE(runner.List.IsSet());
            // 15000010 is self variable 10 of common event 0, which the list itself addresses as
            // 1600010.
            results[precompiled] = {ReadVariableInt(15000010)};
            errors[precompiled] = Errors().size();
        }
        EXPECT_EQ(results[0], results[1]) << step.Name;
        // A cell that vanished must be reported equally often by both forms, so matching sums
        // alone are not enough.
        EXPECT_EQ(errors[0], errors[1]) << step.Name;
    }
}

TEST_F(PrecompileTest, DatabaseFormGrowsTheTypeAndLaterOperandsFollow) {
    // The compiled database write past the type's entries grows it in the
    // middle of the list (into the changeable database, though the command
    // names the user database's kind); a compiled condition on a cell of the
    // same type then reads the moved cell.
    LoadGame({{{"0: 250 0 30 0 512 2000000", "0: 111 1 2000002 1100000100 2", "0: 401 1", "1: 121 2000001 1 0 0",
                "0: 499", "0: -1"}}});
    // V0 is the value to be written, and V2 is the left side of the condition that follows.
    SetVar(0, 77);
    SetVar(2, 3);
    PrecompileCommonEvents();
    ASSERT_EQ(CommandCode(CommonEventList[0].Commands[0]), 250100);
    ASSERT_EQ(CommandCode(CommonEventList[0].Commands[1]), 111002);
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    // Entry 30 needs 31 entries. The user database keeps its 3, although 512 is 0x200, the user
    // kind.
    EXPECT_EQ(GetDatabaseDataCount(ChangeableDatabase, 0), 31);
    EXPECT_EQ(GetDatabaseInt(ChangeableDatabase, 0, 30, 0), 77);
    EXPECT_EQ(GetDatabaseDataCount(UserDatabase, 0), 3);
    // V1 is set only inside the branch, so a 1 means the condition held when it read the cell
    // after the move.
    EXPECT_EQ(Var(1), 1);
}

// The data number comes from variable 1, so its sign is known only when the command runs; the
// compiled form 250101 has to make the check itself.
TEST_F(PrecompileTest, NegativeDataNumberShowsTheErrorAndDoesNothing) {
    LoadGame({{{"0: 250 0 2000001 0 4608 2000000", "0: -1"}}});
    SetVar(0, 4);
    SetVar(1, -3);
    PrecompileCommonEvents();
    ASSERT_EQ(CommandCode(CommonEventList[0].Commands[0]), 250101);
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    // The target keeps its 4: neither a default nor a neighbouring cell is stored in place of the
    // refused read.
    EXPECT_EQ(Var(0), 4);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].Line1.find("-3"), std::string::npos);
}

}  // namespace
