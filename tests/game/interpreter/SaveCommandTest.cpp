// The save and load command and the save-value commands: the file each
// chooses (slot or name, the name cleaned), the path check, the parallel
// refusal of loads, and what a load leaves the runners. The save manager is
// a recording fake.
#include <string>
#include <vector>

#include <filesystem>

#include "Support/TestPlatform.h"
#include "TvFile.h"
#include "TvHandle.h"
#include "data/SaveManager.h"
#include "game/interpreter/InterpreterTestGame.h"
#include "interpreter/VariableCommands.h"
#include "common/GameFolders.h"

namespace {

struct SaveCall {
    std::string What;
    int32_t Slot;
    std::string Name;
    bool operator==(const SaveCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SaveCall& call) {
    return out << call.What << " " << call.Slot << " " << call.Name;
}

// Records every call; a load answers LoadResult and, when it succeeds into
// the running game, replaces the main runner as a real load does.
struct FakeSaves {
    static inline std::vector<SaveCall> Calls;
    static inline bool LoadResult = true;
    static inline int32_t Transitions = 0;

    static void Note(const std::string& what, int32_t slot, const std::string& name) { Calls.push_back({what, slot, name}); }
    static Game_InterpreterSaves Record() {
        Game_InterpreterSaves saves = IdleInterpreterSaves;
        saves.FlushPendingSaves = [] {
            Note("flush", 0, "");
            return true;
        };
        saves.SaveGame = [](int32_t slot, const std::string& name) {
            Note("save", slot, name);
            return true;
        };
        saves.LoadSaveFile = [](int32_t slot, bool live, bool replay, const std::string& name) {
            Note(live ? "load" : replay ? "replay" : "cache", slot, name);
            if (LoadResult && live) {
                SystemState.MainRunner = Game_EventRunner();
                StartRunnerJob(SystemState.MainRunner, Game_CommandListRef::Common(1), -1, 1);
            }
            return LoadResult;
        };
        saves.ReadNumber = [](int32_t slot, int32_t identifier, const std::string& name) {
            Note("read " + std::to_string(identifier), slot, name);
            return 77;
        };
        saves.ReadString = [](int32_t slot, int32_t identifier, const std::string& name) {
            Note("read " + std::to_string(identifier), slot, name);
            return std::string("saved text");
        };
        saves.WriteNumber = [](int32_t slot, int32_t identifier, int32_t value, const std::string& name) {
            Note("write " + std::to_string(identifier) + "=" + std::to_string(value), slot, name);
        };
        saves.WriteString = [](int32_t slot, int32_t identifier, const std::string& value, const std::string& name) {
            Note("write " + std::to_string(identifier) + "=" + value, slot, name);
        };
        return saves;
    }
};

class SaveCommandTest : public InterpreterTestGame {
protected:
    void SetUp() override {
        InterpreterTestGame::SetUp();
        RegisterVariableCommandHandlers();
        FakeSaves::Calls.clear();
        FakeSaves::LoadResult = true;
        FakeSaves::Transitions = 0;
        InterpreterSaves = FakeSaves::Record();
        transition_ = FindCommandRow(162)->Handler;
        SetEventCommandHandler(162, [](Game_EventRunner&) -> uint8_t {
            ++FakeSaves::Transitions;
            return COMMAND_DONE;
        });
    }
    void TearDown() override {
        SetEventCommandHandler(162, transition_);
        DestroyEventRunner(SystemState.MainRunner);
        SystemState.MainRunner = Game_EventRunner();
        InterpreterTestGame::TearDown();
    }
    // Runs `lines` as common event 0 for a frame (common 1 is what a load
    // leaves the main runner on), with file names in string variables 0-2,
    // 6 and 7, 7 in V0 and an identifier in V5.
    void RunLines(const std::vector<std::string>& lines, bool parallel = false) {
        LoadGame({{lines}, {{"0: -1"}}});
        WriteVariableString(3000000, "a/b");
        WriteVariableString(3000001, std::string("x\x01\x02\x01\x01\x02\x01y\\\\z"));
        WriteVariableString(3000002, "../up.sav");
        WriteVariableString(3000006, "/root.sav");
        WriteVariableString(3000007, "C:x.sav");
        SetVar(0, 7);
        SetVar(5, 2000042);
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        runner.Parallel = parallel ? 1 : 0;
        RunFrames(runner, 1);
    }
    static std::vector<SaveCall> Without(const std::string& what) {
        std::vector<SaveCall> calls;
        for (const SaveCall& call : FakeSaves::Calls)
            if (call.What != what) calls.push_back(call);
        return calls;
    }
    EventCommandHandler transition_ = nullptr;
};

TEST_F(SaveCommandTest, SaveChoosesASlotOrANameAndFlushesFirst) {
    RunLines({"0: 220 0 5", "0: 220 0 2000000", "0: 220 0 3000000", "0: 220 0 3000001", "0: -1"});
    const std::vector<SaveCall> expected = {
        {"flush", 0, ""}, {"save", 5, "Save/SaveData"}, {"flush", 0, ""}, {"save", 7, "Save/SaveData"},
        {"flush", 0, ""}, {"save", 0, "a/b"},           {"flush", 0, ""}, {"save", 0, "x\\y\\z"},
    };
    EXPECT_EQ(FakeSaves::Calls, expected);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SaveCommandTest, NamesOutsideTheProgramFolderAreRefusedForEveryCommand) {
    for (const char* line : {"0: 220 0 3000002", "0: 220 1 3000002", "0: 221 2000000 3000002 5", "0: 222 9 3000002 5"}) {
        SCOPED_TRACE(line);
        Errors().clear();
        FakeSaves::Calls.clear();
        RunLines({line, "0: -1"});
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0].Line2, "../up.sav");
        EXPECT_TRUE(Without("flush").empty());
    }
    Errors().clear();
    RunLines({"0: 220 0 3000006", "0: 220 0 3000007", "0: -1"});
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_TRUE(Without("flush").empty());
}

TEST_F(SaveCommandTest, LoadStopsTheFrameRunsTheTransitionAndLeavesTheMainRunnerIdle) {
    RunLines({"0: 220 1 3", "0: 121 2000001 1 0 0", "0: -1"});
    EXPECT_EQ(Without("flush"), (std::vector<SaveCall>{{"load", 3, "Save/SaveData"}}));
    EXPECT_TRUE(EventStopFlag);
    EXPECT_EQ(FakeSaves::Transitions, 1);
    EXPECT_FALSE(SystemState.MainRunner.List.IsSet());
    EXPECT_EQ(Var(1), 0);  // nothing more ran in the frame
    // A failed load changes nothing further.
    EventStopFlag = false;
    FakeSaves::LoadResult = false;
    RunLines({"0: 220 1 3", "0: 121 2000001 1 0 0", "0: -1"});
    EXPECT_FALSE(EventStopFlag);
    EXPECT_EQ(FakeSaves::Transitions, 1);
    EXPECT_EQ(Var(1), 1);
}

TEST_F(SaveCommandTest, LoadFromACalledCommonOfTheMainRunnerTouchesNoReplacedRunner) {
    // The caller is the main runner itself: the load replaces it, and the
    // called runner that asked for the load with it.
    LoadGame({{{"0: 210 500002", "0: 121 2000001 1 0 0", "0: -1"}}, {{"0: -1"}}, {{"0: 220 1 4", "0: -1"}}});
    StartRunnerJob(SystemState.MainRunner, Game_CommandListRef::Common(0), -1, 0);
    RunFrames(SystemState.MainRunner, 1);
    EXPECT_TRUE(EventStopFlag);
    EXPECT_FALSE(SystemState.MainRunner.List.IsSet());
    EXPECT_TRUE(SystemState.MainRunner.Children.empty());
    EXPECT_EQ(Var(1), 0);
}

TEST_F(SaveCommandTest, TheLoadIsRefusedInParallelRunnersTheReplayLoadIsNot) {
    RunLines({"0: 220 1 3", "0: -1"}, true);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Without("flush").empty());
    EXPECT_FALSE(EventStopFlag);
    // Saving is allowed there; the replay load (the save read aside, the
    // game restarted from the title) stops the frame without a transition,
    // in a parallel runner as in the main one.
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel);
        Errors().clear();
        FakeSaves::Calls.clear();
        EventStopFlag = false;
        RunLines({"0: 220 0 3", "0: 220 2 3", "0: 121 2000001 1 0 0", "0: -1"}, parallel);
        EXPECT_EQ(Without("flush"), (std::vector<SaveCall>{{"save", 3, "Save/SaveData"}, {"replay", 3, "Save/SaveData"}}));
        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(EventStopFlag);
        EXPECT_EQ(Var(1), 0);  // nothing more ran in the frame
        EXPECT_EQ(FakeSaves::Transitions, 0);
    }
}

TEST_F(SaveCommandTest, ValuesAreReadAndWrittenByIdentifier) {
    RunLines({"0: 221 2000000 3 2000010", "0: 221 3000003 3000000 3000004",
              // bit 0 of argument 4: the identifier is variable 5's value
              "0: 221 2000001 1 2000005 1", "0: 221 2000002 1 2000005 0",
              "0: 222 123 2 2000010", "0: 222 3000001 3000000 3000005", "0: -1"});
    const std::vector<SaveCall> expected = {
        {"read 2000010", 3, "Save/SaveData"}, {"read 3000004", 0, "a/b"},
        {"read 2000042", 1, "Save/SaveData"}, {"read 2000005", 1, "Save/SaveData"},
        {"write 2000010=123", 2, "Save/SaveData"}, {"write 3000005=x\x01\x02\x01\x01\x02\x01y\\\\z", 0, "a/b"},
    };
    EXPECT_EQ(FakeSaves::Calls, expected);
    EXPECT_EQ(Var(0), 77);
    EXPECT_EQ(ReadVariableString(3000003), "saved text");
    EXPECT_EQ(Var(1), 77);
    EXPECT_TRUE(Errors().empty());
}

// The commands on the save manager itself, in a program folder of their
// own.
class SaveCommandFileTest : public SaveCommandTest {
protected:
    void SetUp() override {
        SaveCommandTest::SetUp();
        folder_ = TestPlatform_MakeTempDirectory("savecommands");
        savedFolder_ = ProgramFolder;
        ProgramFolder = folder_.generic_string() + "/";
        SaveManager = Game_SaveManager();
        fileLayerRan_ = Tovix::HandleTables[Tovix::HANDLE_TYPE_FILE].Initialised;
        InterpreterSaves = {FlushPendingSaves,   SaveGame,           LoadSaveFile,       ReadSaveFileNumber,
                            ReadSaveFileString, WriteSaveFileNumber, WriteSaveFileString};
    }
    void TearDown() override {
        SaveManager = Game_SaveManager();
        ProgramFolder = savedFolder_;
        std::filesystem::remove_all(folder_);
        if (!fileLayerRan_) Tovix::File_Terminate();
        SaveCommandTest::TearDown();
    }
    std::filesystem::path folder_;
    std::string savedFolder_;
    bool fileLayerRan_ = false;
};

TEST_F(SaveCommandFileTest, ValuesWrittenAndSavesMadeAreReadBack) {
    RunLines({"0: 121 2000010 55 0 0", "0: 222 123 2 2000010", "0: 220 0 3", "0: 222 3000001 3000000 3000001", "0: -1"});
    // The value written last is waiting for the end of the frame.
    FlushPendingSaves();
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Save" / "SaveData02.sav"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Save" / "SaveData03.sav"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "a" / "b"));
    // Read back through the manager's cache of what it wrote.
    RunLines({"0: 221 2000000 2 2000010", "0: 221 2000001 3 2000010", "0: 221 3000005 3000000 3000001", "0: -1"});
    EXPECT_EQ(Var(0), 123);
    EXPECT_EQ(Var(1), 55);
    EXPECT_EQ(ReadVariableString(3000005), ReadVariableString(3000001));
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
