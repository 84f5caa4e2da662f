/*
 * Runs the extended variable operation, code 124, which fetches a value from characters, map
 * positions, pictures, input or the running event and combines it with a variable. The fixture
 * replaces those sources with small functions whose results are computed from their arguments, so
 * an expected number shows which arguments reached which source. Globals changed for a test are
 * saved in SetUp and put back in TearDown. The last test instead installs the game's own links and
 * reads a prepared active map and player.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "data/BasicInfo.h"
#include "game/interpreter/VariableTestWorld.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableCommands.h"
#include "map/ActiveMap.h"
#include "map/MapEvent.h"
#include "map/Player.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "startup/GameLinks.h"

namespace {

constexpr int32_t VP_CLAMP = 0x1, VP_INDIRECT = 0x10, VP_HALF = 0x20;
// The assignment numbers are those of command 121: 4 divides and 5 takes the remainder, for
// example.
constexpr int32_t VpAssign(int32_t o) { return o << 8; }
// The category picks the source: 1 a character, 2 a map position, 3 other values, 4 a picture.
// Category 5 is used below as an unknown one.
constexpr int32_t VpCategory(int32_t k) { return k << 12; }
// The map query starts at bit 16, above the category, so VpCategory(2) | VpQuery(3) is 0x32000.
constexpr int32_t VpQuery(int32_t q) { return q << 16; }

struct VariablePlusInput {
    Game_InputReading Input;
};

class VariablePlusCommandTest : public VariableTestWorld {
protected:
    void SetUp() override {
        VariableTestWorld::SetUp();
        runner_.EventId = 3;
        runner_.CommonId = 2;
        runner_.JobMapId = 5;
        // The input is static and outlives each test object, so it is reset here or one test's
        // mouse state would reach the next.
        input_ = VariablePlusInput();
        Map().Characters = {4, -2};
        InterpreterInput.Reading = []() -> const Game_InputReading& { return input_.Input; };
        // Encodes the request in the answer: character 4, field 6 gives 406, and the player, -2,
        // field 3 gives -197. Returning false stands for a missing character, for which the
        // command stores -1.
        InterpreterMap.CharacterValue = [](const Game_EventRunner&, int32_t target, int32_t field, int32_t* value) {
            if (target != 4 && target != -2) return false;
            *value = target * 100 + field;
            return true;
        };
        InterpreterMap.MapSize = [](int32_t* width, int32_t* height) {
            *width = 20;
            *height = 15;
            return true;
        };
        // The digits show what was asked: query 3 at (2, 5) gives 3025, and 503025 when the
        // half-cell flag arrives.
        InterpreterMap.MapQuery = [](int32_t query, int32_t x, int32_t y, bool half) {
            if (query == 5) return x;  // the tile number is the X given
            return query * 1000 + x * 10 + y + (half ? 500000 : 0);
        };
        // Only picture 7 exists. For a missing picture the command stores 0 for property 9 and -1
        // for property 0.
        VariablePlusSources.PictureProperty = [](int32_t picture, int32_t property, int32_t* value) {
            if (picture != 7) return false;
            *value = property + 70;
            return true;
        };
        savedVersion_ = BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION];
        savedLanguage_ = BasicInfo.Bytes[BASIC_BYTE_LANGUAGE];
        savedTestPlay_ = TestPlayFlag;
        // Above 229, so the old tile numbering stays off unless a test lowers the version.
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 250;
        PositionWarningPending = true;
        TestPlayFlag = 0;
    }
    void TearDown() override {
        VariablePlusSources = IdleVariablePlusSources;
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = savedVersion_;
        BasicInfo.Bytes[BASIC_BYTE_LANGUAGE] = savedLanguage_;
        TestPlayFlag = savedTestPlay_;
        PositionWarningPending = true;
        // One test gives the main runner a list and a child; clearing it makes item 18 report an
        // idle runner again.
        SystemState.MainRunner = Game_EventRunner();
        VariableTestWorld::TearDown();
    }
    void Run(std::vector<int32_t> arguments) {
        command_.Arguments = std::move(arguments);
        command_.Arguments.insert(command_.Arguments.begin(), 124);
        runner_.CurrentCommand = &command_;
        // The status is checked on each run, so even unknown items and categories must finish at
        // once.
        EXPECT_EQ(RunVariableOperationPlusCommand(runner_), COMMAND_DONE);
    }
    Game_EventRunner runner_;
    Game_EventCommand command_;
    // Static because the input function is a lambda without captures and cannot reach a member of
    // the test object.
    static inline VariablePlusInput input_;
    int16_t savedVersion_ = 0;
    int8_t savedLanguage_ = 0;
    int32_t savedTestPlay_ = 0;
};

struct VariablePlusRow {
    const char* Name;
    std::vector<int32_t> Start;      // value of 2000000 before
    std::vector<int32_t> Arguments;  // 1-4
    int32_t Expected;                // 2000000 afterwards
};

// Rows by variable read 2000001, which holds 4, so the position row gives 0 * 1000 + 4 * 10 + 4 =
// 44. An unknown item still stores 0, while an unknown category leaves the target alone. The zero
// divisor comes from picture 8, property 9: dividing keeps 9, the remainder becomes 0. In the abs
// row the missing character's -1 becomes 1.
const VariablePlusRow VARIABLE_PLUS_ROWS[] = {
    {"character field", {9}, {2000000, VpCategory(1), 4, 6}, 406},
    {"the player", {9}, {2000000, VpCategory(1), -2, 3}, -197},
    {"no character", {9}, {2000000, VpCategory(1), 5, 0}, -1},
    {"character by variable", {9}, {2000000, VpCategory(1), 2000001, 1}, 401},
    {"map position cells", {0}, {2000000, VpCategory(2) | VpQuery(3), 2, 5}, 3025},
    {"map position half cells", {0}, {2000000, VpCategory(2) | VpQuery(3) | VP_HALF, 2, 5}, 503025},
    {"map position variables", {0}, {2000000, VpCategory(2), 2000001, 2000001}, 44},
    {"picture property", {0}, {2000000, VpCategory(4), 7, 2}, 72},
    {"missing picture shown flag", {5}, {2000000, VpCategory(4), 8, 9}, 0},
    {"missing picture property", {5}, {2000000, VpCategory(4), 8, 0}, -1},
    {"event id", {0}, {2000000, VpCategory(3), 14, 0}, 3},
    {"common id", {0}, {2000000, VpCategory(3), 17, 0}, 2},
    {"map width", {0}, {2000000, VpCategory(3), 15, 0}, 20},
    {"map height", {0}, {2000000, VpCategory(3), 16, 0}, 15},
    {"idle main runner", {0}, {2000000, VpCategory(3), 18, 0}, -1},
    {"unknown item", {4}, {2000000, VpCategory(3), 99, 0}, 0},
    {"unknown category", {4}, {2000000, VpCategory(5), 14, 0}, 4},
    {"add saturates", {1500000000}, {2000000, VpCategory(3) | VpAssign(1), 14, 0}, 1500000003},
    {"divide by zero", {9}, {2000000, VpCategory(4) | VpAssign(4), 8, 9}, 9},
    {"modulo by zero", {9}, {2000000, VpCategory(4) | VpAssign(5), 8, 9}, 0},
    {"abs", {9}, {2000000, VpCategory(1) | VpAssign(8), 5, 0}, 1},
    {"max", {9}, {2000000, VpCategory(3) | VpAssign(6), 14, 0}, 9},
    {"min", {9}, {2000000, VpCategory(3) | VpAssign(7), 14, 0}, 3},
    {"operator 9 writes nothing", {9}, {2000000, VpCategory(3) | VpAssign(9), 14, 0}, 9},
    {"clamp", {1999999}, {2000000, VpCategory(3) | VpAssign(1) | VP_CLAMP, 14, 0}, 999999},
};

TEST_F(VariablePlusCommandTest, Rows) {
    for (const VariablePlusRow& row : VARIABLE_PLUS_ROWS) {
        SCOPED_TRACE(row.Name);
        // The store is not rebuilt between rows, so both variables are written afresh before each
        // run.
        WriteVariableInt(2000000, row.Start[0]);
        WriteVariableInt(2000001, 4);
        Run(row.Arguments);
        EXPECT_EQ(ReadVariableInt(2000000), row.Expected);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VariablePlusCommandTest, SaturationAndIndirectTargets) {
    WriteVariableInt(2000000, 1500000000);
    // Item 5 is answered by this source. The true sum, 3000000000, does not fit in 32 bits, so the
    // stored 2000000000 shows the limit is applied before narrowing.
    VariablePlusSources.OtherValue = [](int32_t) { return 1500000000; };
    Run({2000000, VpCategory(3) | VpAssign(1), 5, 0});
    EXPECT_EQ(ReadVariableInt(2000000), 2000000000);
    // An indirect target below a million counts as a normal variable number, so 5 leads to
    // 2000005. Command 121 refuses such a value.
    WriteVariableInt(2000001, 5);
    Run({2000001, VpCategory(3) | VP_INDIRECT, 14, 0});
    EXPECT_EQ(ReadVariableInt(2000005), 3);
    // From a million on, the held value is itself the identifier to write.
    WriteVariableInt(2000001, 1000005);
    Run({2000001, VpCategory(3) | VP_INDIRECT, 14, 0});
    EXPECT_EQ(ReadVariableInt(1000005), 3);
    EXPECT_GE(Map().Refreshes, 2);
}

TEST_F(VariablePlusCommandTest, OldTileRule) {
    // Below version 230 tile 5 is kept, 20 becomes -1 and 40 becomes 24, which is 16 less. From
    // 230 on the numbers pass unchanged.
    for (const auto& [version, tile, expected] : std::vector<std::tuple<int16_t, int32_t, int32_t>>{
             {229, 20, -1}, {229, 40, 24}, {229, 5, 5}, {230, 20, 20}, {230, 40, 40}}) {
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = version;
        Run({2000000, VpCategory(2) | VpQuery(5), tile, 0});
        EXPECT_EQ(ReadVariableInt(2000000), expected) << version << " " << tile;
    }
}

TEST_F(VariablePlusCommandTest, PositionWarningOncePerRun) {
    TestPlayFlag = 1;
    Run({2000000, VpCategory(2) | VpQuery(3), -1, 0});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].Line2.find("20"), std::string::npos);
    // The warning does not stop the query: X -1 still reaches the source and gives 3000 - 10.
    EXPECT_EQ(ReadVariableInt(2000000), 3000 - 10);
    // X 40 is outside too, but the first warning has used up the pending flag.
    Run({2000000, VpCategory(2), 40, 0});
    EXPECT_EQ(Errors().size(), 1u);
    // Within the map in half cells: no warning even with a new run.
    PositionWarningPending = true;
    // A map of 20 x 15 cells has 40 x 30 half cells, so (39, 29) is the last one inside.
    Run({2000000, VpCategory(2) | VP_HALF, 39, 29});
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(VariablePlusCommandTest, InputMainRunnerAndLanguage) {
    input_.Input.MouseHeld[0] = true;
    input_.Input.MousePressed[1] = true;
    input_.Input.MouseWheel = -3;
    input_.Input.MouseX = 17;
    const std::pair<int32_t, int32_t> items[] = {{7, 1}, {8, 2}, {9, 0}, {10, -3}, {20, 17}};
    for (const auto& [item, value] : items) {
        Run({2000000, VpCategory(3), item, 0});
        EXPECT_EQ(ReadVariableInt(2000000), value) << item;
    }
    // Owning a list is what makes the main runner count as running; without one item 18 gives -1.
    SystemState.MainRunner.List = Game_CommandListRef::Own();
    SystemState.MainRunner.EventId = 6;
    SystemState.MainRunner.Line = 4;
    Run({2000000, VpCategory(3), 18, 0});
    EXPECT_EQ(ReadVariableInt(2000000), 6);
    Game_EventRunner child;
    child.CommonId = 12;
    child.Line = 9;
    // The child is copied in, so its fields are set first. Items 18 and 19 now describe the child:
    // 500000 + 12 marks a common event, and the line is 9 instead of 4.
    SystemState.MainRunner.Children.push_back(child);
    Run({2000000, VpCategory(3), 18, 0});
    EXPECT_EQ(ReadVariableInt(2000000), 500012);
    Run({2000000, VpCategory(3), 19, 0});
    EXPECT_EQ(ReadVariableInt(2000000), 9);
    // Setting 102 gives the same code as 2, and the unlisted settings 9 and 50 give 0.
    for (const auto& [setting, code] : std::vector<std::pair<int8_t, int32_t>>{{2, 6}, {102, 6}, {0, 1}, {5, 2}, {9, 0}, {50, 0}}) {
        BasicInfo.Bytes[BASIC_BYTE_LANGUAGE] = setting;
        Run({2000000, VpCategory(3), 24, 0});
        EXPECT_EQ(ReadVariableInt(2000000), code) << int(setting);
    }
}

TEST_F(VariablePlusCommandTest, RunningMapSources) {
    // The game's map record, answered from the active map and the player.
    InstallInterpreterLinks();
    // Both globals are saved whole, because the test changes several of their fields and adds an
    // event.
    const Game_ActiveMap savedMap = ::ActiveMap;
    const Game_Player savedPlayer = Player;
    ::ActiveMap.MapId = 1;
    ::ActiveMap.MapData.Header.Width = 20;
    ::ActiveMap.MapData.Header.Height = 15;
    ::ActiveMap.MapData.Header.TilesetNumber = 3;
    Game_Event event;
    event.Id = 7;
    // Positions are stored in half cells: (4, 6) is found by the query at cell (2, 3), and half
    // cell (5, 6) is empty.
    event.CellX = 4;
    event.CellY = 6;
    ::ActiveMap.Events.push_back(event);
    Player.CellX = 5;
    // One half cell above the map; on 30 half-cell rows it wraps to 29.
    Player.CellY = -1;
    const std::tuple<std::vector<int32_t>, int32_t> rows[] = {
        {{2000000, VpCategory(1), -2, 0}, 2},  // half-cell X 5 on 20 cells: cell 2
        {{2000000, VpCategory(1), -2, 2}, 5},
        {{2000000, VpCategory(1), -2, 3}, 29},  // wrapped into the map
        {{2000000, VpCategory(1), 7, 10}, 7},
        {{2000000, VpCategory(1), 7, 12}, 0},  // no page
        {{2000000, VpCategory(1), 7, 13}, -1},
        {{2000000, VpCategory(1), -2, 12}, 0},
        {{2000000, VpCategory(1), 8, 0}, -1},  // no such event
        {{2000000, VpCategory(2) | VpQuery(1), 2, 3}, 7},
        {{2000000, VpCategory(2) | VpQuery(1) | VP_HALF, 4, 6}, 7},
        {{2000000, VpCategory(2) | VpQuery(1) | VP_HALF, 5, 6}, -1},
        {{2000000, VpCategory(2) | VpQuery(12), 0, 0}, -1},
        {{2000000, VpCategory(3), 15, 0}, 20},
        {{2000000, VpCategory(3), 16, 0}, 15},
        {{2000000, VpCategory(3), 25, 0}, 3},
        {{2000000, VpCategory(3), 26, 0}, 1},
        {{2000000, VpCategory(3), 0, 0}, 1},
    };
    for (const auto& [arguments, expected] : rows) {
        Run(arguments);
        EXPECT_EQ(ReadVariableInt(2000000), expected) << arguments[1] << " " << arguments[2] << " " << arguments[3];
    }
    ::ActiveMap = savedMap;
    Player = savedPlayer;
}

}  // namespace
