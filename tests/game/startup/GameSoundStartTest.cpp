// The game's start and end around sound: the MIDI player library loaded
// from the program's folder and its device opened, stopped when play ends
// and its list cleared at the end.
#include <gtest/gtest.h>

#include "MidiRecorder.h"
#include "StartupTestGame.h"
#include "picture/RuntimeState.h"
#include "common/GameGlobals.h"

namespace {

class GameSoundStart : public StartupTestGame {
protected:
    static inline std::string LoadedPath;
    static bool LoadRecordingLibrary(const std::string& path) {
        LoadedPath = path;
        FillRecordingMidiEntries(MidiEntries);
        return true;
    }
    void SetUp() override {
        StartupTestGame::SetUp();
        LoadedPath.clear();
        MidiRecordedCalls().clear();
        SystemCalls.LoadMidiLibrary = LoadRecordingLibrary;
    }
};

TEST_F(GameSoundStart, TheMidiLibraryIsLoadedBesideTheProgramAndItsDeviceOpened) {
    MidiByte = 1;
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    // The game quits after its third frame: play ends as it does for a
    // quit from within the game.
    FrameDriver.AfterFrame = [](void*, int32_t frame) {
        if (frame >= 3) RuntimeState.SceneState = SCENE_STATE_QUIT;
    };
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    EXPECT_EQ(LoadedPath, Folder.generic_string() + "/GuruGuruSMF4.dll");
    EXPECT_TRUE(Boxes.empty());
    const std::vector<std::string>& calls = MidiRecordedCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "OpenDevice -1 0");
    // Leaving play stops the MIDI BGM; the end clears the list.
    EXPECT_EQ(calls[calls.size() - 2], "Stop 0");
    EXPECT_EQ(calls.back(), "ClearList");
    EXPECT_TRUE(MidiMarkerMade());
}

TEST_F(GameSoundStart, AGameWithoutMidiLoadsNoLibrary) {
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    FrameDriver.FrameLimit = 2;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    EXPECT_TRUE(LoadedPath.empty());
    EXPECT_TRUE(MidiRecordedCalls().empty());
}

}  // namespace
