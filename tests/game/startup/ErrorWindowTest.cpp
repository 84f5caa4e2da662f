/*
 * Checks how error lines are shortened, halved and appended to the log, and when
 * ShowGameErrorWindow writes nothing. The log lands in the current directory, so the fixture moves
 * the process into a temporary folder and back again, and the tests look for the file there.
 */
#include "startup/ErrorWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Support/TestPlatform.h"
#include "TvThread.h"
#include "picture/RuntimeState.h"
#include "startup/FrameLoop.h"
#include "common/GameFolders.h"
#include "common/GameText.h"

namespace {

class ErrorWindowLog : public ::testing::Test {
protected:
    std::filesystem::path Folder;
    char16_t Before[1024] = {};
    void SetUp() override {
        Folder = TestPlatform_MakeTempDirectory("error-window");
        // The old directory has to be read before the change, or TearDown could not return to it.
        Tovix::Platform_GetCurrentDirectory(Before, sizeof Before);
        Tovix::Platform_SetCurrentDirectory(Utf8ToWide(Folder.string().c_str()));
    }
    void TearDown() override {
        Tovix::Platform_SetCurrentDirectory(Before);
        ProgramFolder.clear();
        RuntimeState.SceneState = SCENE_STATE_RELOAD;
        ReloadedFlag = 0;
    }
};

TEST_F(ErrorWindowLog, ProgramFolderIsStrippedAsShown) {
    ProgramFolder = "C:/Games/X/";
    // With true the text before the folder goes as well; with false the folder is dropped only
    // where the line begins with it.
    EXPECT_EQ(ShortenErrorLine("Missing: C:/Games/X/Data/a.png", true), "Data/a.png");
    EXPECT_EQ(ShortenErrorLine("Missing: C:/Games/X/Data/a.png", false), "Missing: C:/Games/X/Data/a.png");
    EXPECT_EQ(ShortenErrorLine("C:/Games/X/Data/b.png", false), "Data/b.png");
    EXPECT_EQ(ShortenErrorLine("no folder here", true), "no folder here");
}

TEST_F(ErrorWindowLog, HalfLinesEndOnACharacterStart) {
    EXPECT_EQ(ErrorLineHalf("abcd"), 2u);
    const std::string text = "aあい";  // 1 + 3 + 3 bytes: the middle byte is inside "あ"
    // 7 / 2 = 3 would cut a character in two, so the split moves back to that character's first
    // byte, 1.
    EXPECT_EQ(ErrorLineHalf(text), 1u);
}

TEST_F(ErrorWindowLog, LinesEndInCarriageReturnLineFeed) {
    EXPECT_EQ(AppendErrorLog("first"), 1);
    EXPECT_EQ(AppendErrorLog("second"), 1);
    EXPECT_EQ(TestPlatform_ReadFile(Folder / ERROR_LOG_FILE_NAME), "first\r\nsecond\r\n");
}

TEST_F(ErrorWindowLog, ErrorsWhileReloadingOrQuittingAreDropped) {
    // Each condition is tried alone: first the flag with a playing scene, then the scene state
    // with the flag down.
    ReloadedFlag = 1;
    RuntimeState.SceneState = SCENE_STATE_PLAY;
    ShowGameErrorWindow("a", "b", "c");
    ReloadedFlag = 0;
    RuntimeState.SceneState = SCENE_STATE_RELOAD;
    ShowGameErrorWindow("a", "b", "c");
    EXPECT_FALSE(std::filesystem::exists(Folder / ERROR_LOG_FILE_NAME));
}

}  // namespace
