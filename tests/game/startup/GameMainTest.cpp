#include <gtest/gtest.h>

#include "Headless/TvHeadless.h"
#include "StartupTestGame.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "picture/RuntimeState.h"
#include "startup/GameGlobals.h"
#include "startup/GameIni.h"

namespace {

using GameMainRun = StartupTestGame;

int32_t GameMainPresents = 0;
void GameMainCountPresent(void*, int32_t) { ++GameMainPresents; }

TEST_F(GameMainRun, RunsBoundedFramesHeadlessAndEndsCleanly) {
    WriteGame();
    ASSERT_TRUE(GameDataWriter::WriteFile((Folder / "Game.ini").string(),
                                          std::vector<uint8_t>{'S', 'o', 'f', 't', 'M', 'o', 'd', 'e', 'F', 'l',
                                                               'a', 'g', '=', '1', '\r', '\n'}));
    GameMainPresents = 0;
    FrameDriver.Presented = GameMainCountPresent;
    FrameDriver.FrameLimit = 12;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_TRUE(Boxes.empty()) << Boxes[0];
    EXPECT_EQ(FrameLoopTurns, 12);
    EXPECT_GE(GameMainPresents, 5);
    EXPECT_EQ(ActiveMap.MapId, 0);
    EXPECT_EQ(Player.CellX, 6);  // half cells
    EXPECT_EQ(Player.CellY, 8);
    // The end wrote Game.ini with the marker cleared.
    const std::string ini = TestPlatform_ReadFile(Folder / "Game.ini");
    EXPECT_EQ(ini.rfind("Start=0\r\nSoftModeFlag=1\r\n", 0), 0u) << ini;
}

TEST_F(GameMainRun, MissingDataFolderEndsWithCodeOneAndTheMessage) {
    EXPECT_EQ(RunGame(""), GAME_EXIT_FAILURE);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("Error!"), std::string::npos);
    // Nothing was started, so the end writes no Game.ini.
    EXPECT_FALSE(std::filesystem::exists(Folder / "Game.ini"));
}

TEST_F(GameMainRun, CommandLineNamesTheGameFolder) {
    const std::vector<std::string> words = SplitCommandLine("Test_Of_Main -f Games/One extra");
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[2], "Games/One");
    std::string many;
    for (int i = 0; i < 45; ++i) many += (i == 40 ? "Test_Of_Main " : "w ");
    EXPECT_EQ(SplitCommandLine(many.c_str()).size(), 40u);
    EXPECT_EQ(SplitCommandLine(std::string(300, 'a').c_str())[0].size(), 255u);
}

}  // namespace
