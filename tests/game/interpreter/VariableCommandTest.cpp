/*
 * Runs the variable operation command, code 121, on a runner built in memory and compares the
 * variables, the reported errors and the page refreshes with fixed expectations. Run calls the
 * handler directly, so the command table plays no part until the last test looks the handler up.
 * The number cases in the table are replayed in one loop that rebuilds the variable store for each
 * row, while random draws, texts and refusals have tests of their own.
 */
#include "interpreter/VariableCommands.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "game/interpreter/VariableTestWorld.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "common/GameRandom.h"

namespace {

// Flags of argument 4.
constexpr int32_t VC_CLAMP = 0x1, VC_REAL = 0x2, VC_A_LIT = 0x4, VC_B_LIT = 0x8, VC_IND_T = 0x10, VC_IND_A = 0x20,
                  VC_IND_B = 0x40, VC_RANGE = 0x10000;
// Bits 8 to 11 say how the result meets the target: 0 stores, 1 adds, 3 multiplies, 4 divides, 5
// takes the remainder. VcAssign(4) is 0x400; 16 or more would spill into the calculation bits.
constexpr int32_t VcAssign(int32_t o) { return o << 8; }
// Bits 12 to 15 join a and b and are numbered one lower than the assignments: 0 adds, 2
// multiplies, 3 divides. VcCalc(3) | VcAssign(3) divides a by b, then multiplies the target by the
// quotient. VcCalc(16) would equal VC_RANGE.
constexpr int32_t VcCalc(int32_t k) { return k << 12; }

class VariableCommandTest : public VariableTestWorld {
protected:
    void SetUp() override {
        VariableTestWorld::SetUp();
        // The runner's numbers decide what the relative identifiers name: event 3 turns 1100004
        // into 1000034 (3 * 10 + 4), and common event 2 turns 1600012 into 15000212 (2 * 100 +
        // 12).
        runner_.EventId = 3;
        runner_.CommonId = 2;
        runner_.JobMapId = 5;
        Messages().Expand = [](const std::string& text) {
            return text == "\\self" ? std::string("expanded") : text;
        };
    }
    uint8_t Run(std::vector<int32_t> arguments) {
        command_.Arguments = std::move(arguments);
        // The code takes index 0, so the values given to Run count from 1 and the flags, passed
        // fourth, land at index 4.
        command_.Arguments.insert(command_.Arguments.begin(), 121);
        runner_.CurrentCommand = &command_;
        return RunVariableOperationCommand(runner_);
    }
    Game_EventRunner runner_;
    Game_EventCommand command_;
};

struct VariableCommandRow {
    const char* Name;
    std::vector<std::pair<int32_t, int32_t>> Start;  // identifier, value
    std::vector<int32_t> Arguments;                  // 1 ... (the code is added)
    // May also name variables that must stay untouched, which catches a range running one too far.
    std::vector<std::pair<int32_t, int32_t>> Expected;
    int32_t Errors;
};

const VariableCommandRow VARIABLE_COMMAND_ROWS[] = {
    {"saturated sum", {}, {2000000, 2000000001, 1, VC_A_LIT | VC_B_LIT}, {{2000000, 2000000000}}, 0},
    {"clamped", {}, {2000000, 2000000001, 1, VC_A_LIT | VC_B_LIT | VC_CLAMP}, {{2000000, 999999}}, 0},
    {"negative clamp", {}, {2000000, -5000000, 0, VC_A_LIT | VC_B_LIT | VC_CLAMP}, {{2000000, -999999}}, 0},
    {"variables read", {{2000001, 30}, {2000002, 12}}, {2000000, 2000001, 2000002, VcCalc(1)}, {{2000000, 18}}, 0},
    {"literal below a million", {}, {2000000, 40, 2, VcCalc(2)}, {{2000000, 80}}, 0},
    {"divide by zero gives a", {}, {2000000, 7, 0, VcCalc(3)}, {{2000000, 7}}, 0},
    {"truncating divide", {}, {2000000, -7, 2, VcCalc(3)}, {{2000000, -3}}, 0},
    {"modulo keeps sign of a", {}, {2000000, -7, 3, VcCalc(4)}, {{2000000, -1}}, 0},
    {"modulo by zero", {}, {2000000, 7, 0, VcCalc(4)}, {{2000000, 0}}, 0},
    {"and", {}, {2000000, 12, 10, VcCalc(5)}, {{2000000, 8}}, 0},
    {"divide-assign by zero", {{2000000, 9}}, {2000000, 0, 0, VcAssign(4)}, {{2000000, 9}}, 0},
    {"modulo-assign by zero", {{2000000, 9}}, {2000000, 0, 0, VcAssign(5)}, {{2000000, 0}}, 0},
    {"add-assign saturates", {{2000000, 1999999999}}, {2000000, 5, 0, VcAssign(1)}, {{2000000, 2000000000}}, 0},
    {"multiply-assign saturates", {{2000000, -100000}}, {2000000, 100000, 0, VcAssign(3)}, {{2000000, -2000000000}}, 0},
    {"divide INT_MIN by -1", {{2000001, INT_MIN}}, {2000000, 2000001, -1, VcCalc(3)}, {{2000000, 2000000000}}, 0},
    {"max", {{2000000, 4}}, {2000000, 9, 0, VcAssign(6)}, {{2000000, 9}}, 0},
    {"min", {{2000000, 4}}, {2000000, 9, 0, VcAssign(7)}, {{2000000, 4}}, 0},
    {"abs", {}, {2000000, -9, 0, VcAssign(8)}, {{2000000, 9}}, 0},
    {"angle up", {}, {2000000, 0, 1, VcAssign(9)}, {{2000000, 900}}, 0},
    {"angle left", {}, {2000000, -1, 0, VcAssign(9)}, {{2000000, 1800}}, 0},
    {"angle right", {}, {2000000, 1, 0, VcAssign(9)}, {{2000000, 0}}, 0},
    {"angle not clamped", {}, {2000000, -1, -1, VcAssign(9) | VC_CLAMP | VcCalc(2)}, {{2000000, 2250}}, 0},
    {"sine", {}, {2000000, 900, 0, VcAssign(10)}, {{2000000, 1000}}, 0},
    {"cosine", {}, {2000000, 900, 0, VcAssign(11)}, {{2000000, 0}}, 0},
    {"unknown assignment writes nothing", {{2000000, 4}}, {2000000, 9, 0, VcAssign(12)}, {{2000000, 4}}, 0},
    {"real multiply of a quotient", {{2000000, 10}}, {2000000, 3, 2, VC_A_LIT | VC_B_LIT | VC_REAL | VcCalc(3) | VcAssign(3)}, {{2000000, 15}}, 0},
    {"integer multiply of a quotient", {{2000000, 10}}, {2000000, 3, 2, VC_A_LIT | VC_B_LIT | VcCalc(3) | VcAssign(3)}, {{2000000, 10}}, 0},
    {"real divide-assign", {{2000000, 7}}, {2000000, 2, 0, VC_REAL | VcAssign(4)}, {{2000000, 3}}, 0},
    {"real product saturates", {}, {2000000, 100000, 100000, VC_REAL | VcCalc(2)}, {{2000000, 2000000000}}, 0},
    {"real multiply-assign saturates", {{2000000, 100000}}, {2000000, 100000, 0, VC_REAL | VcAssign(3)}, {{2000000, 2000000000}}, 0},
    {"range", {}, {2000010, 5, 0, VC_RANGE, 3}, {{2000009, 0}, {2000010, 5}, {2000013, 5}, {2000014, 0}}, 0},
    {"negative range count", {}, {2000010, 5, 0, VC_RANGE, -3}, {{2000010, 5}, {2000011, 0}}, 0},
    {"range stops at the first missing variable", {}, {2000098, 5, 0, VC_RANGE, 50}, {{2000098, 5}, {2000099, 5}}, 1},
    {"range skips text targets", {}, {15000204, 6, 0, VC_RANGE, 7}, {{15000204, 6}, {15000210, 6}, {15000211, 6}, {15000212, 0}}, 0},
    {"indirect target", {{2000000, 2000005}}, {2000000, 8, 0, VC_IND_T}, {{2000005, 8}, {2000000, 2000005}}, 0},
    {"indirect target below a million", {{2000000, 500}}, {2000000, 8, 0, VC_IND_T}, {{2000000, 500}}, 1},
    {"indirect a", {{2000001, 2000002}, {2000002, 44}}, {2000000, 2000001, 0, VC_IND_A}, {{2000000, 44}}, 0},
    {"indirect a below a million", {{2000001, 12}}, {2000000, 2000001, 0, VC_IND_A}, {{2000000, 0}}, 1},
    {"indirect b below a million", {}, {2000000, 1, 2, VC_IND_B}, {{2000000, 0}}, 1},
    {"this common self variable", {}, {1600012, 9, 0, 0}, {{15000212, 9}}, 0},
    {"this event self variable", {}, {1100004, 9, 0, 0}, {{1000034, 9}}, 0},
    {"changeable cell from arguments 5-7", {{2000003, 1}}, {1100000000, 6, 0, 0, 2, 2000003, 0}, {{1102000100, 6}}, 0},
    {"a text operand read as a number", {}, {2000000, 3000000, 1, VcCalc(0)}, {{2000000, 43}}, 0},
};

TEST_F(VariableCommandTest, Rows) {
    for (const VariableCommandRow& row : VARIABLE_COMMAND_ROWS) {
        SCOPED_TRACE(row.Name);
        // Rebuilt for each row, so a value left by one row cannot satisfy the next.
        InitVariableStore();
        RegisterVariableCommandHandlers();
        // Read as a number this text gives 42, which is why the last row, adding 1, expects 43.
        VariableStore.StringVariables = {"  42abc"};
        for (const auto& [id, value] : row.Start) WriteVariableInt(id, value);
        // Cleared after the start values are written, so that only errors raised by the command
        // are counted.
        Errors().clear();
        EXPECT_EQ(Run(row.Arguments), COMMAND_DONE);
        EXPECT_EQ(int32_t(Errors().size()), row.Errors);
        for (const auto& [id, value] : row.Expected) {
            // Equals the runner's JobMapId, so reading 1000034 looks at the same map number the
            // command ran with.
            VariableStore.MapNumberOverride = 5;
            EXPECT_EQ(ReadVariableInt(id), value) << id;
        }
    }
}

TEST_F(VariableCommandTest, RandomStaysBetweenOperands) {
    for (int i = 0; i < 100; ++i) {
        // The larger operand comes first on purpose: the draw must accept its bounds in either
        // order.
        Run({2000000, 10, 5, VcCalc(6)});
        const int32_t value = ReadVariableInt(2000000);
        EXPECT_GE(value, 5);
        EXPECT_LE(value, 10);
    }
    // The widest span does not overflow.
    Run({2000000, INT_MIN + 1, INT_MAX, VcCalc(6) | VC_A_LIT | VC_B_LIT});
    // Only the absence of errors is checked here. The span from INT_MIN + 1 to INT_MAX is
    // 4294967294, too wide for a signed 32-bit difference.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VariableCommandTest, NumericTargetsAskForAPageRefresh) {
    Run({2000000, 1, 0, 0});
    EXPECT_EQ(Map().Refreshes, 1);
    Run({2000000, 500, 0, VC_IND_A});  // refused before the write
    EXPECT_EQ(Map().Refreshes, 1);
}

TEST_F(VariableCommandTest, TextTargetsConcatenate) {
    VariableStore.StringVariables = {"A", "B", "C"};
    Run({3000000, 3000001, 0, VcAssign(1)});
    EXPECT_EQ(VariableStore.StringVariables[0], "AB");
    // Both operands are appended to the old text: "AB" + "B" + "C".
    Run({3000000, 3000001, 3000002, VcAssign(1)});
    EXPECT_EQ(VariableStore.StringVariables[0], "ABBC");
    Run({3000000, 3000002, 3000001, 0});
    EXPECT_EQ(VariableStore.StringVariables[0], "CB");
    // b joins only for the sum; "<<ERROR>>" texts are left out.
    Run({3000000, 3000002, 3000001, VcCalc(1)});
    EXPECT_EQ(VariableStore.StringVariables[0], "C");
    Run({3000000, 2000000, 0, 0});  // a number into a text
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Line3, "LOCATION");
    // The refused number leaves the earlier text in place instead of emptying it.
    EXPECT_EQ(VariableStore.StringVariables[0], "C");
    Run({3000000, 3000005, 0, VC_A_LIT});
    EXPECT_EQ(Errors().size(), 2u);
    Run({3000000, 0, 9100000, 0});  // no a; b's "<<ERROR>>" dropped
    EXPECT_EQ(VariableStore.StringVariables[0], "");
    // The right side's escape codes are expanded for the runner.
    VariableStore.StringVariables[1] = "\\self";
    Run({1600005, 3000001, 0, 0});
    EXPECT_EQ(ReadVariableString(15000205), "expanded");
    // Indirect a names the text to read.
    WriteVariableInt(2000004, 3000002);
    Run({3000000, 2000004, 0, VC_IND_A});
    EXPECT_EQ(VariableStore.StringVariables[0], "C");
}

TEST_F(VariableCommandTest, ThisEventSelfVariableWithoutAnEventIsRefused) {
    // Without an event number 1100004 has no owner, so the write must be reported and must not
    // create a self variable entry.
    runner_.EventId = -1;
    Run({1100004, 9, 0, 0});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].Line1.find("1100004"), std::string::npos);
    EXPECT_TRUE(VariableStore.MapSelfVariables.empty());
    // Reading it names nothing rather than a literal.
    EXPECT_EQ(ResolveIntArgument(runner_, 1100004), 0);
}

TEST_F(VariableCommandTest, TextToIntFollowsDecimalRules) {
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // no digit. A blank after the sign leaves no digits, so "- 3" is 0; numbers too large for 32
    // bits stop at the nearest limit.
    const std::pair<const char*, int32_t> rows[] = {
        {"", 0}, {"abc", 0}, {"  12x", 12}, {"\t-7", -7}, {"+3", 3}, {"- 3", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : rows) EXPECT_EQ(TextToInt(text), value) << text;
}

TEST_F(VariableCommandTest, RegisteredInTheCommandTable) {
    RegisterVariableCommandHandlers();
    // Compares function addresses: code 121 has to lead to the very handler that Run calls
    // directly.
    EXPECT_EQ(FindCommandRow(121)->Handler, &RunVariableOperationCommand);
}

}  // namespace
