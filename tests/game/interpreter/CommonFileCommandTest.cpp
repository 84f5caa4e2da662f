// The common file command: calls by common-event name and by exported
// ".common" file (read once, appended, indexed, its self variables added),
// its arguments and return value, and its refusals.
#include <filesystem>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "GameDataWriter.h"
#include "TvFile.h"
#include "TvHandle.h"
#include "game/interpreter/InterpreterTestGame.h"
#include "interpreter/VariableCommands.h"

namespace {

constexpr int32_t CF_TEXT_COUNT_SHIFT = 4;
constexpr int32_t CF_EXPAND_NAME = 0x100;
constexpr int32_t CF_RETURN = 0x1000000;

std::string CfAdd(int32_t variable, int32_t amount) {
    return "0: 121 " + std::to_string(2000000 + variable) + " " + std::to_string(amount) + " 0 256";
}

// "0: 300 0 option arguments... | name | texts..."
std::string CfCall(const std::string& name, int32_t option = 0, const std::string& arguments = "") {
    return "0: 300 0 " + std::to_string(option) + (arguments.empty() ? "" : " " + arguments) + " | " + name;
}

class CommonFileTest : public InterpreterTestGame {
protected:
    void SetUp() override {
        InterpreterTestGame::SetUp();
        RegisterVariableCommandHandlers();
        folder_ = TestPlatform_MakeTempDirectory("commonfile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        folderText_ = folder_.generic_string() + "/";
        StringCommandHooks.ProgramFolder = [] { return folderText_; };
        CommonEventNameIndex.clear();
        InsertedCommonFileTable.clear();
        fileLayerRan_ = Tovix::HandleTables[Tovix::HANDLE_TYPE_FILE].Initialised;
    }
    void TearDown() override {
        CommonEventNameIndex.clear();
        InsertedCommonFileTable.clear();
        std::filesystem::remove_all(folder_);
        // The files read started the library's file layer.
        if (!fileLayerRan_) Tovix::File_Terminate();
        InterpreterTestGame::TearDown();
    }
    // The game's common events, their names indexed as the reload does.
    static void LoadNamed(const std::vector<InterpCommon>& commons) {
        CommonEventNameIndex.clear();
        InsertedCommonFileTable.clear();
        LoadGame(commons);
        IndexCommonEventNames(0);
    }
    void WriteCommonFile(const std::string& name, const std::vector<InterpCommon>& commons) {
        GameDataWriter::FileOptions options;
        ASSERT_TRUE(GameDataWriter::WriteFile((folder_ / name).string(),
                                              GameDataWriter::WriteCommonEventExport(CommonRecords(commons), options)));
    }
    // Runs common `index` for a frame in a runner of the main runner's kind
    // (flag 1) or of a parallel event's (flag 0).
    void RunCommon(int32_t index, uint8_t flag = 1) {
        Game_EventRunner runner;
        StartOnCommon(runner, index);
        runner.RunnerFlag = flag;
        runner.Parallel = flag == 0 ? 1 : 0;
        RunFrames(runner, 1);
    }
    static int32_t Self(int32_t common, int32_t slot) { return ReadVariableInt(15000000 + common * 100 + slot); }
    static InterpCommon Named(const std::string& name, std::vector<std::string> lines) {
        InterpCommon common(std::move(lines));
        common.Name = name;
        return common;
    }
    std::filesystem::path folder_;
    static inline std::string folderText_;
    bool fileLayerRan_ = false;
};

TEST_F(CommonFileTest, ByNamePassesArgumentsAndReturnsAValue) {
    InterpCommon adder = Named("Adder", {"0: 121 1600002 1600000 1600001 0", "0: -1"});
    adder.ReturnSlot = 2;
    // Two numbers and one text taken from a variable: the text's variable
    // is argument 5, the return target argument 6.
    const int32_t option = 2 | 1 << CF_TEXT_COUNT_SHIFT | CF_RETURN;
    LoadNamed({{{CfCall("Adder", option, "20 22 3000000 2000003"), "0: 121 2000004 2000003 0 0", "0: -1"}}, adder});
    WriteVariableString(3000000, "hi");
    RunCommon(0);
    EXPECT_EQ(Self(1, 0), 20);
    EXPECT_EQ(Self(1, 1), 22);
    EXPECT_EQ(ReadVariableString(15000105), "hi");
    EXPECT_EQ(Var(3), 42);
    EXPECT_EQ(Var(4), 42);  // returned before the caller's next command
    EXPECT_TRUE(Errors().empty());
}

// The variable is set once the game is loaded: its store is made by the
// load (set before it, the write found no store when no test ran before).
TEST_F(CommonFileTest, NamesThatAreNotFilesAreLookedUp) {
    LoadNamed({{{CfCall("x.COMMON"), CfCall("\\v[0]", CF_EXPAND_NAME), CfCall("missing"), CfCall("gone.common"), "0: -1"}},
               Named("x.COMMON", {CfAdd(1, 1), "0: -1"}),
               Named("7", {CfAdd(2, 1), "0: -1"})});
    SetVar(0, 7);
    RunCommon(0);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(2), 1);
    // A name nobody has and a file that is not there end quietly.
    EXPECT_EQ(CommonEventList.size(), 3u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CommonFileTest, FileIsReadOnceAppendedIndexedAndItsFirstEventCalled) {
    WriteCommonFile("pack.common", {Named("FileA", {CfAdd(0, 1), "0: 121 1600003 5 0 0", "0: -1"}),
                                    Named("FileB", {CfAdd(1, 1), "0: -1"}), Named("FileC", {"0: -1"})});
    LoadNamed({{{CfCall("pack.common"), CfCall("pack.common"), CfCall("FileB"), "0: -1"}}, {{"0: -1"}}});
    RunCommon(0);
    ASSERT_EQ(CommonEventList.size(), 5u);
    EXPECT_EQ(Var(0), 2);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(CommonEventNameIndex.at("FileC"), 4);
    EXPECT_EQ(InsertedCommonFileTable.at("pack.common"), 2);
    // The appended events have self variables of their own.
    EXPECT_EQ(Self(2, 3), 5);
    EXPECT_EQ(VariableStore.CommonSelfStrings.size(), 5u);
    EXPECT_TRUE(Errors().empty());
    // After a reload of the game's data the file is read and appended again.
    LoadNamed({{{CfCall("pack.common"), "0: -1"}}, {{"0: -1"}}});
    RunCommon(0);
    EXPECT_EQ(CommonEventList.size(), 5u);
    EXPECT_EQ(Var(0), 1);
}

TEST_F(CommonFileTest, RefusalsReadNothingAndCallNothing) {
    WriteCommonFile("pack.common", {Named("FileA", {CfAdd(0, 1), "0: -1"})});
    std::filesystem::create_directories(folder_ / "sub");
    WriteCommonFile("sub/pack.common", {Named("FileA", {CfAdd(0, 1), "0: -1"})});
    const std::vector<std::string> refused = {
        CfCall("sub/../pack.common"), CfCall("/pack.common"), CfCall("C:pack.common"),
        CfCall("Adder", 6),                       // six numbers
        CfCall("Adder", 6 << CF_TEXT_COUNT_SHIFT)  // six texts
    };
    for (const std::string& line : refused) {
        SCOPED_TRACE(line);
        Errors().clear();
        LoadNamed({{{line, "0: -1"}}, Named("Adder", {CfAdd(0, 1), "0: -1"})});
        RunCommon(0);
        EXPECT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Var(0), 0);
        EXPECT_EQ(CommonEventList.size(), 2u);
    }
    // In a parallel event a file is refused and a name is called.
    Errors().clear();
    LoadNamed({{{CfCall("pack.common"), CfCall("Adder"), "0: -1"}}, Named("Adder", {CfAdd(1, 1), "0: -1"})});
    RunCommon(0, 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].Line1.find(".common"), std::string::npos);
    EXPECT_EQ(Var(0), 0);
    EXPECT_EQ(Var(1), 1);
}

TEST_F(CommonFileTest, CallsDeeperThanTheLimitAreRefused) {
    LoadNamed({Named("Self", {CfAdd(0, 1), CfCall("Self"), "0: -1"})});
    RunCommon(0);
    // Runners at depths 0 to 501 each add once; the call from 501 is refused.
    EXPECT_EQ(Var(0), 502);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(CommonFileTest, ParallelRunnerGoesOnThroughTheListGrowing) {
    std::vector<InterpCommon> many(200, InterpCommon({"0: -1"}));
    many[0].Lines = {CfAdd(1, 1), "0: -1"};
    WriteCommonFile("many.common", many);
    LoadNamed({{{CfCall("many.common"), "0: -1"}}, {{CfAdd(0, 1), "0: 180 1", CfAdd(0, 1), "0: -1"}}});
    PrecompileCommonEvents();
    Game_EventRunner parallel;
    StartOnCommon(parallel, 1);
    parallel.Parallel = 1;
    RunFrames(parallel, 1);
    EXPECT_EQ(Var(0), 1);
    RunCommon(0);
    ASSERT_EQ(CommonEventList.size(), 202u);
    EXPECT_EQ(Var(1), 1);
    RunFrames(parallel, 2);
    EXPECT_EQ(Var(0), 2);
    EXPECT_FALSE(parallel.List.IsSet());
}

TEST_F(CommonFileTest, FileBeyondTheSelfVariableRangeIsLeftOut) {
    WriteCommonFile("pack.common", {Named("FileA", {CfAdd(0, 1), "0: -1"}), Named("FileB", {"0: -1"})});
    LoadNamed({{{CfCall("pack.common"), "0: -1"}}});
    ResizeCommonEventList(COMMON_SELF_EVENT_LIMIT - 1);
    ResizeVariableStore();
    RunCommon(0);
    EXPECT_EQ(CommonEventList.size(), size_t(COMMON_SELF_EVENT_LIMIT - 1));
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Var(0), 0);
    EXPECT_TRUE(InsertedCommonFileTable.empty());
}

}  // namespace
