/*
 * These tests run the sound command, number 140, against a recording sound manager and compare the
 * calls that reached it as lines of text. The fixture installs the recorder, a visible file name
 * expansion and a fresh variable store, and Run feeds one argument list through RunSoundCommand
 * and hands back the lines it caused. The recorder and the result it returns for sounds given by
 * name are static, so SetUp sets both anew for each test. TearDown puts the idle hooks and empty
 * globals back so that nothing leaks into other tests.
 */
#include "interpreter/SoundCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Database.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"

namespace {

// What reached the sound manager, one line a call.
struct SoundCommandCalls {
    static inline std::vector<std::string> Lines;
    static inline int32_t OperationResult = 4;
    // Each value gets a leading space, so "play" joined with {0, 3} reads "play 0 3" without
    // further separators.
    static std::string Numbers(std::initializer_list<int32_t> values) {
        std::string text;
        for (const int32_t value : values) text += " " + std::to_string(value);
        return text;
    }
    static Game_InterpreterSound Record() {
        return {
            .PlayOrStopSound = [](int32_t kind, int32_t number, int32_t fade, int32_t start, int32_t key) {
                Lines.push_back("play" + Numbers({kind, number, fade, start, key}));
            },
            .LoadDatabaseSound = [](int32_t kind, int32_t number) {
                Lines.push_back("load" + Numbers({kind, number}));
                return true;
            },
            .ReleaseSoundEntry = [](int32_t kind, int32_t number) {
                Lines.push_back("release" + Numbers({kind, number}));
                return true;
            },
            .StopIdleSounds = [] { Lines.push_back("stop idle"); },
            .RunSoundOperation = [](int32_t kind, int32_t fade, int32_t loop, int32_t volume, int32_t tempo,
                                    int32_t start, const std::string& name) {
                Lines.push_back("by name" + Numbers({kind, fade, loop, volume, tempo, start}) + " " + name);
                return OperationResult;
            },
        };
    }
};

class SoundCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundCommandCalls::Lines.clear();
        SoundCommandCalls::OperationResult = 4;
        InterpreterSound = SoundCommandCalls::Record();
        // The real expansion is tried with the game's links
        // (InterpreterLinksTest.cpp).
        InterpreterMessages.ExpandFileName = [](const std::string& text, const Game_EventRunner&, int32_t) {
            return "<" + text + ">";
        };
        // Type 14 gets four empty entries; the tables and types are sized alike so that index 14
        // exists in both.
        SystemDatabase.tables.assign(16, Game_DatabaseTable());
        SystemDatabase.tables[14].entries.assign(4, Game_DatabaseData());
        SystemDatabase.types.assign(16, Game_DatabaseType());
        InitVariableStore();
        RegisterVariableCommandHandlers();
    }
    void TearDown() override {
        InterpreterSound = IdleInterpreterSound;
        InterpreterMessages = IdleInterpreterMessages;
        SystemDatabase = Game_Database();
        VariableStore = Game_VariableStore();
    }
    // Gives back only the lines of this one run, because the record is copied and then cleared; a
    // test can thus chain runs without earlier calls showing up. The return value 1 is checked on
    // each run, also where the command calls nothing.
    std::vector<std::string> Run(std::vector<int32_t> arguments, const std::string& text = "") {
        command_.Arguments = std::move(arguments);
        command_.Texts = {text};
        runner_.CurrentCommand = &command_;
        EXPECT_EQ(RunSoundCommand(runner_), 1);
        std::vector<std::string> lines = SoundCommandCalls::Lines;
        SoundCommandCalls::Lines.clear();
        return lines;
    }
    // Packs the second integer: operation in the low four bits, kind from bit 4, number from bit 8
    // and source from bit 24. Option(1, 2, 0, 1) is 0x1000021. A number above 0xFFFF would run
    // into the source bits.
    static int32_t Option(int32_t operation, int32_t kind, int32_t number, int32_t source) {
        return operation | kind << 4 | number << 8 | source << 24;
    }
    Game_EventRunner runner_;
    Game_EventCommand command_;
};

using Calls = std::vector<std::string>;

TEST_F(SoundCommandTest, OperationsOnANumberGivenOrReadFromAVariable) {
    WriteVariableInt(VARIABLE_ID_BANK + 0, 6);
    WriteVariableInt(VARIABLE_ID_BANK + 1, -1);
    // The third integer is the fade and the fifth the start; integers left off the end count as 0.
    EXPECT_EQ(Run({140, Option(0, 0, 3, 0), 20}), Calls{"play 0 3 20 0 0"});
    EXPECT_EQ(Run({140, Option(0, 1, 0xFFFF, 0), 5, 0, 1500}), Calls{"play 1 65535 5 1500 0"});
    // A sound effect's key is read from commands of eight integers.
    EXPECT_EQ(Run({140, Option(0, 2, 4, 0), 7, 0, 0, 0, 0}), Calls{"play 2 4 7 0 0"});
    EXPECT_EQ(Run({140, Option(0, 2, 4, 0), 7, 0, 0, 0, 0, 9}), Calls{"play 2 4 7 0 9"});
    // With source 1 the fourth integer is the id of the variable holding the number, here 6, and
    // the number bits are not used.
    EXPECT_EQ(Run({140, Option(1, 2, 0, 1), 0, VARIABLE_ID_BANK + 0}), Calls{"load 2 6"});
    EXPECT_EQ(Run({140, Option(2, 0, 0, 1), 0, VARIABLE_ID_BANK + 0}), Calls{"release 0 6"});
    // Releasing the number -1 from a variable does nothing.
    EXPECT_EQ(Run({140, Option(2, 0, 0, 1), 0, VARIABLE_ID_BANK + 1}), Calls{});
    EXPECT_EQ(Run({140, Option(3, 0, 0, 0)}), Calls{"stop idle"});
    // Source 3 and above pass the number -1.
    EXPECT_EQ(Run({140, Option(0, 0, 5, 3), 0}), Calls{"play 0 -1 0 0 0"});
    // A kind of 7 is handed on unchanged, so the command itself does not filter kinds.
    EXPECT_EQ(Run({140, Option(0, 7, 5, 0), 0}), Calls{"play 7 5 0 0 0"});
}

TEST_F(SoundCommandTest, SoundsNamedByFile) {
    // Volume and tempo of 0 stand for 100; the loop value counts for BGM and
    // BGS only; the text is expanded.
    EXPECT_EQ(Run({140, Option(0, 0, 0, 2), 30, 0, 0, 0, 120, 2500}, "BGM/a.ogg"),
              (Calls{"by name 0 30 2500 100 120 0 <BGM/a.ogg>", "play 0 4 30 0 0"}));
    // For kind 2 the eighth integer, 2500, arrives as the key of the play call while the loop
    // value stays 0. The 4 played is the result of the call by name.
    EXPECT_EQ(Run({140, Option(0, 2, 0, 2), 0, 0, 800, 50, 0, 2500}, "SE/b.wav"),
              (Calls{"by name 2 0 0 50 100 800 <SE/b.wav>", "play 2 4 0 800 2500"}));
    // A result of -10 ends the command: no play call follows the call by name.
    SoundCommandCalls::OperationResult = -10;
    EXPECT_EQ(Run({140, Option(0, 1, 0, 2), 0, 0, 0, 0, 0, 0}, "INITIALIZE"),
              Calls{"by name 1 0 0 100 100 0 <INITIALIZE>"});
    SoundCommandCalls::OperationResult = -2;
    EXPECT_EQ(Run({140, Option(1, 0, 0, 2)}, "x"), Calls{"by name 0 0 0 100 100 0 <x>"});
    // Unlike -10 and -2, a result of -1 is still played, as number -1.
    SoundCommandCalls::OperationResult = -1;
    EXPECT_EQ(Run({140, Option(0, 0, 0, 2)}, "x"), (Calls{"by name 0 0 0 100 100 0 <x>", "play 0 -1 0 0 0"}));
}

}  // namespace
