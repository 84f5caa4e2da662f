// A command list pre-compiled as a common event does what the same list does
// run by the handlers as a map event's page: random lists of every command
// family, and the lists of the faults such runs found.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "CompiledAgreement.h"
#include "data/BasicInfo.h"
#include "data/CommonEvent.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableStore.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "startup/GameLinks.h"
#include "common/GameRandom.h"

namespace {

using CommandLists::Program;

class CompiledAgreementTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallIdleLinks();
        InstallDataLinks();
        randomSeed_ = GameRandom(GAME_RANDOM_CURRENT);
    }
    void TearDown() override {
        InstallIdleLinks();
        GameRandom(GAME_RANDOM_SET_SEED, randomSeed_);
        TestPlayFlag = 0;
        RuntimeState.CurrentRunner = nullptr;
        CommonEventList.assign(1, Game_CommonEventRecord());
        SystemDatabase = Game_Database();
        UserDatabase = Game_Database();
        ChangeableDatabase = Game_Database();
        BasicInfo = Game_BasicInfo();
        SystemState = Game_SystemState();
        VariableStore = Game_VariableStore();
        NoteStorageShapeChanged();
    }

private:
    int32_t randomSeed_ = 0;
};

// Lines "indent: code arguments | text | text" as one list.
std::vector<Game_EventCommand> AgreementList(const std::vector<std::string>& lines) {
    std::vector<Game_EventCommand> list;
    for (const std::string& line : lines) {
        Game_EventCommand command;
        const size_t bar = line.find(" |");
        const std::string head = line.substr(0, bar);
        const size_t colon = head.find(':');
        command.Indent = uint8_t(std::stoi(head.substr(0, colon)));
        std::istringstream numbers(head.substr(colon + 1));
        command.Arguments.clear();
        for (int64_t value = 0; numbers >> value;) command.Arguments.push_back(int32_t(value));
        for (size_t at = bar; at != std::string::npos;) {
            const size_t next = line.find(" |", at + 2);
            std::string text = line.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            if (!text.empty() && text.front() == ' ') text.erase(0, 1);
            command.Texts.push_back(text);
            at = next;
        }
        list.push_back(command);
    }
    return list;
}

// One main list (naming no self variable of "this common event") and
// callees that only end.
Program AgreementProgram(const std::vector<std::string>& lines) {
    Program program;
    program.DataVersion = 10000;
    program.InitialVariables.assign(CommandLists::INITIAL_VARIABLE_COUNT, 0);
    program.InitialTexts.assign(CommandLists::INITIAL_TEXT_COUNT, "");
    program.MainAsCommon = program.MainOnPage = AgreementList(lines);
    program.Callees.assign(CommandLists::CALLEE_COUNT, AgreementList({"0: -1"}));
    program.CalleeReturnSlots.assign(CommandLists::CALLEE_COUNT, -1);
    return program;
}

int32_t NormalVariable(int32_t index) { return VariableStore.VariableBanks[0][size_t(index)]; }

TEST_F(CompiledAgreementTest, RandomListsOfEveryCommandFamilyRunAlike) {
    std::mt19937 random(20240531);
    for (int32_t n = 0; n < 300; ++n) {
        std::vector<uint8_t> bytes(64 + random() % 960);
        for (uint8_t& byte : bytes) byte = uint8_t(random());
        const Program program = CommandLists::MakeProgram(bytes.data(), bytes.size());
        ASSERT_EQ(CommandLists::CompareRuns(program), "") << "program " << n << ":\n" << CommandLists::ProgramText(program);
    }
}

// Each list once gave the pre-compiled form another result than the
// command's handler; the check is what the handler does. The databases of
// the runs hold, at type 0 entry d field 0, 100 + 10 d (changeable), 200 +
// 10 d (user) and 300 + 10 d (system); type 0 has four entries, its Price
// field (0) the default 7.
TEST_F(CompiledAgreementTest, ListsWhoseCompiledFormOnceDifferedRunAlike) {
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        std::function<bool()> HandlerResult;
    };
    const Case cases[] = {
        {"a comparison that never holds takes the else case",
         {"0: 111 1 2000000 5 23", "0: 401 1", "1: 121 2000001 1 0 0", "0: 420 0", "1: 121 2000001 2 0 0", "0: 499", "0: -1"},
         [] { return NormalVariable(1) == 2; }},
        {"a type name that is not found reads nothing",
         {"0: 250 0 1 0 70144 2000002 | | Nothing | Herb | Price", "0: -1"},
         [] { return NormalVariable(2) == 0; }},
        {"a write named for the user database goes into the changeable one",
         {"0: 250 0 1 0 512 77", "0: -1"},
         [] { return GetDatabaseInt(ChangeableDatabase, 0, 1, 0) == 77 && GetDatabaseInt(UserDatabase, 0, 1, 0) == 210; }},
        {"a sum beyond the range saturates",
         {"0: 121 2000004 2000000000 0 12", "0: 121 2000003 2000004 2000004 0", "0: 121 2000005 999999 0 0",
          "0: 121 2000005 2000005 2148 8192", "0: -1"},
         [] { return NormalVariable(3) == 2000000000 && NormalVariable(5) == 2000000000; }},
        {"a database remainder by 0 is 0",
         {"0: 250 0 1 0 80 0", "0: -1"},
         [] { return GetDatabaseInt(ChangeableDatabase, 0, 1, 0) == 0; }},
        {"a read past the changeable entries grows the type",
         {"0: 250 0 6 0 4096 2000006", "0: -1"},
         [] { return GetDatabaseDataCount(ChangeableDatabase, 0) == 7 && NormalVariable(6) == 7; }},
        {"a read past the user entries reads the default (and reports)",
         {"0: 250 0 9 0 4608 2000008", "0: -1"},
         [] { return NormalVariable(8) == 7; }},
        {"names need all four texts",
         {"0: 250 1 1 0 70144 2000007 | | Items", "0: -1"},
         [] { return NormalVariable(7) == 0; }},
        {"a type named by name still reads its variable first",
         {"0: 250 1103000900 1 0 70144 2000009 | | Items | Herb | Price", "0: -1"},
         [] { return GetDatabaseDataCount(ChangeableDatabase, 3) == 10 && NormalVariable(9) == 210; }},
    };
    for (const Case& c : cases) {
        const Program program = AgreementProgram(c.Lines);
        EXPECT_EQ(CommandLists::CompareRuns(program), "") << c.Name;
        EXPECT_TRUE(c.HandlerResult()) << c.Name;
    }
}

// A text doubled forty times would outgrow memory: both runs stop soon after
// it passes 64 KB, at the same command.
TEST_F(CompiledAgreementTest, AListThatDoublesATextStopsAlikeInBothRuns) {
    const Program program = AgreementProgram({"0: 122 3000000 0 0 | abc", "0: 179 40", "1: 122 3000000 257 3000000",
                                              "0: 498", "0: -1"});
    EXPECT_EQ(CommandLists::CompareRuns(program), "");
    const size_t bytes = VariableStore.StringVariables[0].size();
    EXPECT_GT(bytes, 65536u);
    EXPECT_LE(bytes, 4 * 65536u);
}

}  // namespace
