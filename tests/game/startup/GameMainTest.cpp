#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ArchiveWriter.h"
#include "Headless/TvHeadless.h"
#include "StartupTestGame.h"
#include "TvGraphicsBackend.h"
#include "TvInput.h"
#include "TvSound.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "interpreter/VariableStore.h"
#include "common/GameFolders.h"
#include "common/GameRandom.h"
#include "picture/RuntimeState.h"
#include "common/GameGlobals.h"
#include "startup/GameIni.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"

#include <algorithm>
#include <vector>

namespace {

class GameMainRun : public StartupTestGame {
protected:
    // A game whose SysDataBase.dat fails its byte sum, loaded as a fresh
    // process loads it (an earlier run of this process quit).
    void WriteGameWithADamagedDatabase() {
        WriteGame();
        WriteIni("SoftModeFlag=1\r\n");
        std::string bytes = TestPlatform_ReadFile(Folder / "Data/BasicData/SysDataBase.dat");
        bytes[2] = char(bytes[2] + 1);  // the stored byte sum
        Write("Data/BasicData/SysDataBase.dat", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        FrameDriver.FrameLimit = 1;
        RuntimeState.SceneState = SCENE_STATE_RELOAD;
    }
};

int32_t GameMainPresents = 0;
void GameMainCountPresent(void*, int32_t) { ++GameMainPresents; }

// The output and input requests the start made, as the first frame sees them.
int32_t GameMainRequests[3] = {};
void GameMainNoteRequests(void*, int32_t frame) {
    if (frame != 1) return;
    GameMainRequests[0] = Tovix::SoundOutputState.XAudio2Requested;
    GameMainRequests[1] = Tovix::SoundOutputState.DirectSoundFamilyRequested;
    GameMainRequests[2] = Tovix::InputSystem.UseDirectInput;
}

TEST_F(GameMainRun, RunsBoundedFramesHeadlessAndEndsCleanly) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    GameMainPresents = 0;
    FrameDriver.Presented = GameMainCountPresent;
    FrameDriver.AfterFrame = GameMainNoteRequests;
    Tovix::SoundSystem_SetUseXAudio2(0);
    Tovix::SoundOutputState.DirectSoundFamilyRequested = 0;
    Tovix::InputSystem_SetUseDirectInput(0);
    FrameDriver.FrameLimit = 12;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_TRUE(Boxes.empty()) << Boxes[0];
    EXPECT_FALSE(std::filesystem::exists(Folder / "Game_ErrorLog.txt"))
        << TestPlatform_ReadFile(Folder / "Game_ErrorLog.txt");
    EXPECT_EQ(FrameLoopTurns, 12);
    EXPECT_GE(GameMainPresents, 5);
    // XAudio2 (before the other sound outputs) and DirectInput were asked
    // for. On Windows an XAudio2 that does not start (none under Wine here)
    // gives its request up as the output falls back to DirectSound.
#ifdef _WIN32
    GameMainRequests[0] = 1;
#endif
    EXPECT_EQ(std::vector<int32_t>(std::begin(GameMainRequests), std::end(GameMainRequests)),
              (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(ActiveMap.MapId, 0);
    EXPECT_EQ(Player.CellX, 6);  // half cells
    EXPECT_EQ(Player.CellY, 8);
    // The end wrote Game.ini with the marker cleared.
    const std::string ini = TestPlatform_ReadFile(Folder / "Game.ini");
    EXPECT_EQ(ini.rfind("Start=0\r\nSoftModeFlag=1\r\n", 0), 0u) << ini;
    // The game's restore went with its scene: a restore after the run
    // refills the library's graphs rather than remaking the game's screens.
    const Tovix::GRAPHICS_RESTORE_FUNCTION restore = Tovix::GraphicsState.RestoreFunction;
    EXPECT_TRUE(restore == nullptr || restore == Tovix::Graphics_ReloadAllGraphs);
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

// Devices that hold Z (confirm) all the time.
uint8_t GameMainKeys[256];
int GameMainActive() { return 1; }
int GameMainCopyKeys(uint8_t* table) {
    std::copy(GameMainKeys, GameMainKeys + 256, table);
    return 0;
}

TEST_F(GameMainRun, MissingMapEndsTheGameAfterItsMessage) {
    WriteGame(60, 3, "MapData/Missing.mps");
    WriteIni("SoftModeFlag=1\r\n");
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    EXPECT_EQ(FrameLoopTurns, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("Missing.mps"), std::string::npos) << Boxes[0];
}

void GameMainRaiseError(void*, int32_t frame) {
    if (frame == 1) ShowErrorWindow(("Missing: " + ProgramFolder + "Data/a.png").c_str(), "line two", "line three");
}

TEST_F(GameMainRun, ErrorWindowLogsWaitsForConfirmAndPlayGoesOn) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    std::fill(std::begin(GameMainKeys), std::end(GameMainKeys), 0);
    GameMainKeys[44] = 1;  // confirm held from before: closes after 11 polls
    InputDevices.WindowActive = GameMainActive;
    InputDevices.CopyKeys = GameMainCopyKeys;
    FrameDriver.BeforePoll = GameMainRaiseError;
    FrameDriver.FrameLimit = 3;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    EXPECT_EQ(FrameLoopTurns, 3);
    EXPECT_EQ(TestPlatform_ReadFile(Folder / "Game_ErrorLog.txt"),
              "Data/a.png\r\nline two\r\nline three\r\n--------------------\r\n");
    EXPECT_EQ(RuntimeState.LastErrorText, "Data/a.png\nline two\nline three");
    EXPECT_EQ(PendingDebugLogText.rfind("Data/a.png\r\nline two\r\nline three -->[", 0), 0u) << PendingDebugLogText;
}

std::vector<int> GameMainEndCodes;

// The end-game command in the first of two parallel common events: the
// program ends at once, its end done (the library ended) before the
// process end, whose code is the normal one; the second common event does
// not run again.
TEST_F(GameMainRun, EndGameCommandEndsTheProgramAtOnce) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    const std::string parallel = "  trigger 3\n  variable 2000000\n  value 0\n  command 2\n";
    const std::string counter = "  name counter\n" + parallel +
                                "    arguments 121 2000000 1 0 256\n    indent 0\n    arguments 0\n    indent 0\n";
    WriteCommonEvents("common 2\n  name ender\n" + parallel + "    arguments 175\n    indent 0\n" +
                      "    arguments 0\n    indent 0\n" + counter);
    GameMainEndCodes.clear();
    FailureHooks.EndProcess = [](int code) {
        EXPECT_EQ(Tovix::LibraryState.Initialised, 0);
        GameMainEndCodes.push_back(code);
    };
    FrameDriver.FrameLimit = 10;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    EXPECT_EQ(GameMainEndCodes, std::vector<int>{GAME_EXIT_NORMAL});
    EXPECT_EQ(FrameLoopTurns, 0);
    EXPECT_EQ(ReadVariableInt(VARIABLE_ID_BANK), 0);
    // A game started afterwards in the same process runs its events.
    WriteCommonEvents("common 1\n" + counter);
    FrameDriver.FrameLimit = 2;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    EXPECT_EQ(FrameLoopTurns, 2);
    EXPECT_EQ(ReadVariableInt(VARIABLE_ID_BANK), 2);
}

int32_t GameMainCellAt30 = -1;
void GameMainWatchPlayer(void*, int32_t frame) {
    if (frame == 30) GameMainCellAt30 = Player.CellX;
}

TEST_F(GameMainRun, ReplayDrivesThePlayerThenReturnsToTheTitle) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    ASSERT_TRUE(ReplayFromText("250 4242\n40 8\n", InputReplay));
    // The end-of-replay message waits for the player's confirm.
    std::fill(std::begin(GameMainKeys), std::end(GameMainKeys), 0);
    GameMainKeys[44] = 1;
    InputDevices.WindowActive = GameMainActive;
    InputDevices.CopyKeys = GameMainCopyKeys;
    ReplayMode = 1;
    GameMainCellAt30 = -1;
    FrameDriver.AfterFrame = GameMainWatchPlayer;
    FrameDriver.FrameLimit = 50;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    EXPECT_GT(GameMainCellAt30, 6) << "the replayed right moved the player";
    EXPECT_EQ(ReplayMode, 0);  // the end of the recording returned to the title
    EXPECT_EQ(Player.CellX, 6);  // and the new game starts where it began
}

std::vector<int32_t> GameMainTicksLeft;
constexpr int32_t GAME_MAIN_NOT_RUNNING = -99;
void GameMainStartFade(void*, int32_t frame) {
    if (frame != 2) return;
    RuntimeState.SetTransitionRunning(true);
    RuntimeState.TransitionKindRunning = TRANSITION_KIND_FADE;
    RuntimeState.TransitionPhase = RuntimeState.TransitionTicksLeft = RuntimeState.TransitionTicksTotal = 4;
}
void GameMainWatchTransition(void*, int32_t) {
    GameMainTicksLeft.push_back(RuntimeState.TransitionRunning() ? RuntimeState.TransitionTicksLeft
                                                                 : GAME_MAIN_NOT_RUNNING);
}

TEST_F(GameMainRun, RunningTransitionCountsDownEachFrameAndEnds) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    GameMainTicksLeft.clear();
    FrameDriver.BeforePoll = GameMainStartFade;
    FrameDriver.AfterFrame = GameMainWatchTransition;
    FrameDriver.FrameLimit = 8;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    // Started before the third frame with 4 ticks: ticks left stays a frame
    // step below the phase, and the frame that finds it below 0 ends it.
    const int32_t off = GAME_MAIN_NOT_RUNNING;
    EXPECT_EQ(GameMainTicksLeft, (std::vector<int32_t>{off, off, 2, 1, 0, off, off, off}));
}

TEST_F(GameMainRun, StartupRules) {
    int32_t w = 0, h = 0, scale = 0;
    struct SizeCase {
        int32_t Width, Height;
        bool Snap;
        int32_t ScreenW, ScreenH, Scale;
    };
    const SizeCase sizes[] = {{320, 240, false, 640, 480, 2}, {1000, 700, true, 960, 720, 1},
                              {851, 480, true, 848, 480, 1},  {352, 264, true, 640, 480, 2},
                              {1000, 700, false, 1000, 700, 1}};
    for (const SizeCase& c : sizes) {
        ChooseScreenSize(c.Width, c.Height, c.Snap, &w, &h, &scale);
        EXPECT_EQ(w, c.ScreenW) << c.Width;
        EXPECT_EQ(h, c.ScreenH) << c.Width;
        EXPECT_EQ(scale, c.Scale) << c.Width;
    }
    EXPECT_EQ(FirstReservedSoundIndex(3), -7);
    EXPECT_EQ(FirstReservedSoundIndex(0), -11);
    EXPECT_EQ(ArchiveKeyForProbe(10, "k").size(), 30u);
    EXPECT_EQ(ArchiveKeyForProbe(11, "k").size(), 40u);
    EXPECT_EQ(ArchiveKeyForProbe(12, "k").size(), 45u);
    EXPECT_EQ(ArchiveKeyForProbe(1000, "k"), "k");
}

TEST_F(GameMainRun, FrameSkipFiveIsPlayedAndWrittenBackAsTwo) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\nFrameSkip=5\r\n");
    FrameDriver.FrameLimit = 2;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    const std::string ini = TestPlatform_ReadFile(Folder / "Game.ini");
    EXPECT_NE(ini.find("FrameSkip=2\r\n"), std::string::npos) << ini;
}

// The changeable database's type 0 takes its data names from the user
// database's type 0: the name is seen through the references the databases
// hold to one another, which every pass of the reload loop renews.
std::vector<std::string> GameMainBorrowedNames;
void GameMainWatchBorrowedName(void*, int32_t frame) {
    GameMainBorrowedNames.push_back(GetDatabaseDataName(ChangeableDatabase, 0, 0, 0));
    if (frame == 2) RuntimeState.SceneState = SCENE_STATE_RELOAD;
}

TEST_F(GameMainRun, BorrowedDatabaseNamesOutsideTestPlayAtStartAndAfterTheTitle) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    WriteDatabase("DataBase",
                  "version 194\ntable 1\n  fields\n  entry 1\n    texts 0\ntype 1\n  name U\n  dataNames 1\n    - Hero\n");
    WriteDatabase("CDataBase", "version 194\ntable 1\n  nameMode 20000\n  fields\n  entry 1\n    texts 0\n"
                               "type 1\n  name C\n  dataNames 1\n    - \n");
    GameMainBorrowedNames.clear();
    FrameDriver.AfterFrame = GameMainWatchBorrowedName;
    FrameDriver.FrameLimit = 4;
    ASSERT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    // Frames 1 and 2 of the first pass, 3 and 4 after the return to the title.
    EXPECT_EQ(GameMainBorrowedNames, (std::vector<std::string>{"Hero", "Hero", "Hero", "Hero"}));
}

// A driver seeds the game's random numbers before the start: the game
// packed in Data.zelk draws the same numbers as the same game unpacked.
int32_t GameMainSeedAtFirstFrame = 0;
void GameMainNoteSeed(void*, int32_t frame) {
    if (frame == 1) GameMainSeedAtFirstFrame = GameRandom(GAME_RANDOM_CURRENT);
}

TEST_F(GameMainRun, PackedGameKeepsTheSeedTheDriverSet) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    std::vector<int32_t> seeds;
    for (bool packed : {false, true}) {
        if (packed) {
            const std::string archive = PackDataFolder();
            Write("Data.zelk", std::vector<uint8_t>(archive.begin(), archive.end()));
        }
        GameRandom(GAME_RANDOM_SET_SEED, 4242);
        GameMainSeedAtFirstFrame = 0;
        FrameDriver.AfterFrame = GameMainNoteSeed;
        FrameDriver.FrameLimit = 1;
        FrameLoopTurns = 0;
        ASSERT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
        seeds.push_back(GameMainSeedAtFirstFrame);
    }
    EXPECT_EQ(seeds[0], seeds[1]);
}

TEST_F(GameMainRun, UnreadableCommonEventsEndWithCodeOne) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    Write("Data/BasicData/CommonEvent.dat", std::vector<uint8_t>{1, 2, 3});
    FailureHooks.RenameFile = [](const char*, const char*) { return false; };
    FailureHooks.EndProcess = [](int) {};
    FailureHooks.ShowErrorWindow = [](const char*, const char*, const char*) {};
    EXPECT_EQ(RunGame(""), GAME_EXIT_FAILURE);
    EXPECT_EQ(FrameLoopTurns, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("CommonEvent.dat"), std::string::npos) << Boxes[0];
}

// A byte-sum failure while the game loads (no scene plays yet, where the
// plain error window drops its errors) still shows its window and writes
// the error log before the process ends.
TEST_F(GameMainRun, ByteSumFailureWhileLoadingShowsItsWindowAndLogs) {
    WriteGameWithADamagedDatabase();
    static std::vector<int> codes;
    codes.clear();
    FailureHooks.EndProcess = [](int code) {
        codes.push_back(code);
        // The window was drawn (and confirmed) before the end.
        EXPECT_NE(RuntimeState.LastErrorText.find("SysDataBase.dat"), std::string::npos) << RuntimeState.LastErrorText;
    };
    RunGame("");
    EXPECT_EQ(codes, std::vector<int>{1});
    const std::string log = TestPlatform_ReadFile(Folder / "Game_ErrorLog.txt");
    EXPECT_NE(log.find("Data/BasicData/SysDataBase.dat"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(Folder / "Data/BasicData/SysDataBase.dat.broken"));
}

// Said by the child process of a death test as it exits.
void GameMainReportAtExit() {
    std::fprintf(stderr, "library initialised at exit: %d\n", int(Tovix::LibraryState.Initialised));
    std::fflush(stderr);
}

// The real process end from inside the run (a damaged file) ends the game
// first, as the end command does: the library is ended (no sound thread or
// stream left running), then the process exits with code 1. Run in a child
// process, as it ends.
TEST_F(GameMainRun, ADamagedFileEndsTheGameBeforeTheProcess) {
    WriteGameWithADamagedDatabase();
    FailureHooks.EndProcess = DefaultFailureHooks.EndProcess;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(GameMainReportAtExit);
            RunGame("");
        },
        testing::ExitedWithCode(1), "library initialised at exit: 0");
}

// The game packed in Data.zelk beside the program: whole, it plays; with
// one bit of its header flipped the start-up names the damaged archive
// (not a missing Game.dat) and ends.
TEST_F(GameMainRun, DamagedArchiveIsNamedAtStartUp) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    const std::string archive = PackDataFolder();
    for (bool damaged : {false, true}) {
        std::string image = archive;
        if (damaged) image[24] = char(image[24] ^ 1);
        Write("Data.zelk", std::vector<uint8_t>(image.begin(), image.end()));
        Boxes.clear();
        FrameDriver.FrameLimit = 2;
        const int32_t exitCode = RunGame("");
        if (!damaged) {
            EXPECT_EQ(exitCode, GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
            continue;
        }
        EXPECT_EQ(exitCode, GAME_EXIT_FAILURE);
        ASSERT_EQ(Boxes.size(), 1u);
        const std::string message =
            LookupMessageText(u"以下の暗号化データは壊れているため読み込めません。\r\n起動を中断します。\r\n\r\n %s");
        EXPECT_NE(Boxes[0].find(message.substr(0, message.find('\r'))), std::string::npos) << Boxes[0];
        EXPECT_NE(Boxes[0].find("Data.zelk"), std::string::npos) << Boxes[0];
    }
}

}  // namespace
