/*
 * Runs the system command by operation number and checks its effects: 14 restarts the program, 16
 * makes a folder, 17 saves the screen, 18 copies a file and 20 edits the tile image lists. In the
 * first fixture, Run packs an operation and its text into one event command and executes it
 * directly, with a temporary directory as the game folder. Results are then read from SystemState,
 * from the files in that directory and from the error windows caught by a hook. The last test
 * sends three of the operations through a whole running game instead.
 */
#include "message/MessageInbox.h"
#include "startup/SystemCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "data/GameFailureHooks.h"
#include "game/startup/StartupTestGame.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "lang/MessageLookup.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"
#include "startup/SystemCalls.h"

namespace {

namespace fs = std::filesystem;

// At namespace scope because the hook set in SetUp captures nothing and could not reach a fixture
// member.
std::vector<std::string> SystemCommandErrors;

class SystemCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = TestPlatform_MakeTempDirectory("system-command");
        // The closing slash matters where file names are appended to this string directly.
        ProgramFolder = folder_.generic_string() + "/";
        SystemCommandErrors.clear();
        // Joins the window's three texts with "|", so a test can match the first one exactly, up
        // to the bar, and leave the others open.
        FailureHooks.ShowErrorWindow = [](const char* a, const char* b, const char* c) {
            SystemCommandErrors.push_back(std::string(a) + "|" + b + "|" + c);
        };
        SystemState = Game_SystemState();
        // Starts at 0 so that a test can see an accepted tile image entry set it to 1.
        RuntimeState.TileByte = 0;
    }
    void TearDown() override {
        FailureHooks = DefaultFailureHooks;
        ProgramFolder.clear();
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        fs::remove_all(folder_);
    }
    // Builds the arguments as the command expects them: its code first, then the operation. The
    // runner gets a pointer to a fixture member, which stays valid after the call, and each Run
    // overwrites the command before it.
    uint8_t Run(int32_t operation, const std::string& text) {
        command_.Arguments = {SYSTEM_COMMAND_CODE, operation};
        command_.Texts = {text};
        runner_.CurrentCommand = &command_;
        return RunSystemCommand(runner_);
    }
    void Write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes as given on every platform, and the temporary stream closes
        // at the end of the statement, so the file is complete before a command reads it.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const { return TestPlatform_ReadFile(folder_ / name); }

    fs::path folder_;
    Game_EventRunner runner_;
    Game_EventCommand command_;
};

TEST_F(SystemCommandTest, TileImageEntriesAreReadFieldByField) {
    struct Case {
        const char* Text;
        bool Parsed;
        Game_TileImageEntry Entry;
    };
    // The form is name=>number,x,y/count,interval. Missing or unreadable fields become 0: in
    // "2,x,-7/,3" both the x offset and the count do. An empty name is accepted, a huge number
    // stops at 1000000000 instead of wrapping, and only a text without "=>" fails.
    const Case cases[] = {
        {"a.png=>1,16,32/4,10", true, {"a.png", 1, 16, 32, 4, 10}},
        {"a.png=>3,5", true, {"a.png", 3, 5, 0, 0, 0}},
        {"b.png=>2,x,-7/,3", true, {"b.png", 2, 0, -7, 0, 3}},
        {"=>5,1,1/1,1", true, {"", 5, 1, 1, 1, 1}},
        {"c=>99999999999", true, {"c", 1000000000, 0, 0, 0, 0}},
        {"reset", false, {}},
        {"=", false, {}},
        {"a.png->1,2,3/4,5", false, {}},
    };
    for (const Case& c : cases) {
        Game_TileImageEntry entry;
        ASSERT_EQ(ParseTileImageEntry(c.Text, &entry), c.Parsed) << c.Text;
        // After a failed parse nothing is promised about the entry, so it is not compared.
        if (!c.Parsed) continue;
        EXPECT_EQ(entry.Name, c.Entry.Name) << c.Text;
        EXPECT_EQ((std::vector<int32_t>{entry.Number, entry.OffsetX, entry.OffsetY, entry.FrameCount, entry.FrameInterval}),
                  (std::vector<int32_t>{c.Entry.Number, c.Entry.OffsetX, c.Entry.OffsetY, c.Entry.FrameCount,
                                        c.Entry.FrameInterval}))
            << c.Text;
    }
}

TEST_F(SystemCommandTest, TileImageListGrowsToTheEntryAndResets) {
    Run(20, "a.png=>1,16,32/4,10");
    const Game_SystemState& s = SystemState;
    // Entry N is stored at index N + 1: N = 1 fills index 2, so the lists grow to 3.
    ASSERT_EQ(s.TileImageFiles.size(), 3u);
    EXPECT_EQ(s.TileImageFiles[2], "a.png");
    EXPECT_EQ((std::vector<int32_t>{s.TileImageOffsetX[2], s.TileImageOffsetY[2], s.TileImageFrameCounts[2],
                                    s.TileImageFrameIntervals[2]}),
              (std::vector<int32_t>{16, 32, 4, 10}));
    EXPECT_EQ(RuntimeState.TileByte, 1);
    // Entry 4 with the counts at least 1; the lists keep one length.
    Run(20, "b.png=>3,5");
    ASSERT_EQ(s.TileImageFrameIntervals.size(), 5u);
    // The text gives no count or interval, which parse as 0; the command raises both to 1 before
    // storing them.
    EXPECT_EQ((std::vector<int32_t>{s.TileImageOffsetX[4], s.TileImageOffsetY[4], s.TileImageFrameCounts[4],
                                    s.TileImageFrameIntervals[4]}),
              (std::vector<int32_t>{5, 0, 1, 1}));
    // N below 1, and N past the last entry, change nothing: no list grows.
    RuntimeState.TileByte = 0;
    Run(20, "c.png=>0,1,1/1,1");
    // One past the limit: N = 100032 would need index 100033, while the last allowed N, 100031,
    // lands on TILE_IMAGE_LAST_ENTRY itself.
    Run(20, "c.png=>100032,1,1/1,1");
    Run(20, "c.png=>2147483647,1,1/1,1");
    EXPECT_EQ(s.TileImageFiles.size(), 5u);
    EXPECT_EQ(RuntimeState.TileByte, 0);
    Run(20, "c.png=>100031,1,1/1,1");
    EXPECT_EQ(s.TileImageFiles.size(), size_t(TILE_IMAGE_LAST_ENTRY) + 1);
    // "reset" in another case is an entry without "=>".
    Run(20, "reset");
    // Exactly one error also shows that the three refused entries above opened no window.
    ASSERT_EQ(SystemCommandErrors.size(), 1u);
    EXPECT_EQ(SystemCommandErrors[0].rfind("[MapSetting Error] Not found \"=>\"|", 0), 0u);
    Run(20, "RESET");
    EXPECT_TRUE(s.TileImageFiles.empty() && s.TileImageOffsetX.empty() && s.TileImageFrameIntervals.empty());
}

TEST_F(SystemCommandTest, CopiesReplaceTheTargetOnlyByAWholeCopy) {
    Write("a.txt", "new text");
    Write("b.txt", "old text");
    // The target already exists, so the copy has to replace its text.
    EXPECT_EQ(Run(18, "a.txt>>b.txt"), COMMAND_DONE);
    EXPECT_EQ(Read("b.txt"), "new text");
    // A missing source and a copy onto itself leave the target as it was.
    Write("b.txt", "kept");
    Run(18, "missing.txt>>b.txt");
    EXPECT_EQ(Read("b.txt"), "kept");
    Run(18, "b.txt>>b.txt");
    EXPECT_EQ(Read("b.txt"), "kept");
    // No temporary file may stay behind beside the target.
    EXPECT_FALSE(fs::exists(folder_ / "b.txt.tmp"));
    Run(18, "a.txt to b.txt");
    EXPECT_EQ(Read("b.txt"), "kept");
    // Only the text without ">>" is reported; the missing source and the copy onto itself pass
    // without a window.
    ASSERT_EQ(SystemCommandErrors.size(), 1u);
    EXPECT_EQ(SystemCommandErrors[0].rfind("[Copy Error] Not found \">>\"|", 0), 0u);
}

TEST_F(SystemCommandTest, PathsThatCouldLeaveTheGameFolderAreRefused) {
    Write("a.txt", "text");
    const std::string refusal = LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
    Run(16, "../outside");
    Run(16, "C:/outside");
    Run(17, "%TEMP%/shot.jpg");
    Run(17, "../shot.jpg");
    Run(18, "a.txt>>../b.txt");
    Run(18, "/etc/passwd>>b.txt");
    // One refusal for each call: parent folders, a drive, an environment variable and an absolute
    // path, on either side of a copy's ">>".
    ASSERT_EQ(SystemCommandErrors.size(), 6u);
    for (const std::string& error : SystemCommandErrors) EXPECT_EQ(error.rfind(refusal + "|", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "outside"));
    // Neither refused copy got as far as creating its target.
    EXPECT_FALSE(fs::exists(folder_ / "b.txt"));
    // A plain folder below the game folder is made; operations 15, 19 and
    // 21 do nothing.
    EXPECT_EQ(Run(16, "Save"), COMMAND_DONE);
    EXPECT_TRUE(fs::is_directory(folder_ / "Save"));
    for (int32_t operation : {15, 19, 21}) EXPECT_EQ(Run(operation, "x"), COMMAND_DONE);
    // Still the six from above, so neither the new folder nor the idle operations reported
    // anything.
    EXPECT_EQ(SystemCommandErrors.size(), 6u);
}

// The game itself: a screen saved as JPEG, then the restart, which ends the
// program and starts it again with its command line through the system
// calls (no process starts in a test).
class SystemCommandGame : public StartupTestGame {};

// Filled by the two hooks below in place of a real process start and end. No fixture clears them,
// so the test does it first.
std::vector<std::string> SystemCommandStarts;
std::vector<int> SystemCommandEnds;

TEST_F(SystemCommandGame, TheRestartEndsTheProgramAndStartsItAgain) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    // Each arguments line below holds the command code and an operation, as Run builds them. The
    // restart comes third because it ends the game: the picture and the folder have to be made
    // before it.
    const std::string parallel = "  trigger 3\n  variable 2000000\n  value 0\n  command 4\n";
    WriteCommonEvents("common 1\n  name restart\n" + parallel +
                      "    arguments 10001 17\n    indent 0\n    texts 1\n      - shot.jpg\n"
                      "    arguments 10001 16\n    indent 0\n    texts 1\n      - Made\n"
                      "    arguments 10001 14\n    indent 0\n"
                      "    arguments 0\n    indent 0\n");
    SystemCommandStarts.clear();
    SystemCommandEnds.clear();
    SystemCalls.StartProgramAgain = [](const std::string& commandLine) {
        SystemCommandStarts.push_back(commandLine);
        return true;
    };
    FailureHooks.EndProcess = [](int code) { SystemCommandEnds.push_back(code); };
    // Only a backstop: the restart should end the game long before ten frames.
    FrameDriver.FrameLimit = 10;
    EXPECT_EQ(RunGame("Test_Of_Main -f Data"), GAME_EXIT_NORMAL);
    // One start, with the command line exactly as the game received it, and one end with the
    // normal exit code.
    EXPECT_EQ(SystemCommandStarts, std::vector<std::string>{"Test_Of_Main -f Data"});
    EXPECT_EQ(SystemCommandEnds, std::vector<int>{GAME_EXIT_NORMAL});
    // The game ended before a single turn of the frame loop was counted.
    EXPECT_EQ(FrameLoopTurns, 0);
    const std::string jpeg = TestPlatform_ReadFile(Folder / "shot.jpg");
    ASSERT_GE(jpeg.size(), 2u);
    // FF D8 is the marker that opens every JPEG stream.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_TRUE(std::filesystem::is_directory(Folder / "Made"));
}

}  // namespace
