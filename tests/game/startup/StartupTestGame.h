// A small game folder for the start-up and frame-loop tests, written at run
// time with the game-data writer: Game.dat, the three databases (the start
// on map 0 of a 20 x 15 map), one common event list, the tile sets and one
// map. The test runs the player on it with a fake clock and a bounded number
// of frames; every replaced seam goes back on tear-down.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "ArchiveWriter.h"
#include "GameDataText.h"
#include "GameDataWriter.h"
#include "Support/TestPlatform.h"
#include "message/MessageInbox.h"
#include "data/CommonEvent.h"
#include "data/Database.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "message/sound/MidiLibrary.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/DebugLogWindow.h"
#include "startup/FrameLoop.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"
#include "startup/GameClock.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "startup/GameLinks.h"
#include "startup/GameMain.h"
#include "startup/SystemCalls.h"
#include "TvSystem.h"

// A clock that moves only when it is read or waited on: every read advances
// it by a fixed step, every wait by the wait.
struct StartupFakeClock {
    static inline uint64_t NowUs = 0;
    static inline uint64_t StepUs = 100;
    static int32_t Milliseconds() {
        NowUs += StepUs;
        return int32_t(NowUs / 1000);
    }
    static uint64_t Microseconds() {
        NowUs += StepUs;
        return NowUs;
    }
    static void Wait(int32_t milliseconds) { NowUs += uint64_t(milliseconds > 0 ? milliseconds : 0) * 1000; }
    static void Install() {
        NowUs = 1000000;
        GameClock = {Milliseconds, Microseconds, Wait};
    }
};

// Where the player starts on map 0 (cells) and how the map loops (the
// map entry's loop item: 1 across, 2 down, 3 both).
struct StartupStartPlace {
    int32_t X = 3, Y = 4, Loop = 0;
};

class StartupTestGame : public ::testing::Test {
protected:
    std::filesystem::path Folder;
    std::vector<std::string> Boxes;
    std::filesystem::path FolderBefore;
    TestPlatform_LibrarySettings SettingsBefore{};
    TestPlatform_FileLayerScope FileLayer;
    static inline StartupTestGame* Current = nullptr;

    void SetUp() override {
        Current = this;
        // The game makes its program folder current and quits the library;
        // both outlive the test in a shared process unless put back.
        FolderBefore = std::filesystem::current_path();
        SettingsBefore = TestPlatform_SaveLibrarySettings();
        // The game starts from a fresh process's run state: an earlier suite
        // that ran events left the scene at play, and errors the start-up
        // reads would then be shown and logged where a real start drops them.
        RuntimeState = Game_RuntimeState();
        Folder = TestPlatform_MakeTempDirectory("startup-game");
        StartupFakeClock::Install();
        SystemCalls.ExeFolder = [] { return Current->Folder.generic_string() + "/"; };
        FailureHooks.ShowMessageBox = [](const char* text, const char* caption) {
            Current->Boxes.push_back(std::string(caption) + ": " + text);
        };
        FrameDriver = {nullptr, nullptr, nullptr, nullptr, 10};
        FrameLoopTurns = 0;
        // Confirm (Z) is held throughout, so an error window closes after
        // its held-confirm polls instead of waiting for a player.
        std::fill(std::begin(HeldKeys), std::end(HeldKeys), 0);
        HeldKeys[44] = 1;
        InputDevices.WindowActive = [] { return 1; };
        InputDevices.CopyKeys = [](uint8_t* table) {
            std::copy(std::begin(HeldKeys), std::end(HeldKeys), table);
            return 0;
        };
    }
    static inline uint8_t HeldKeys[256] = {};
    int8_t MidiByte = 0;
    int8_t LanguageByte = 0;  // Game.dat's interface language: 0 Japanese, 1 English
    void TearDown() override {
        GameClock = LibraryClock;
        SystemCalls = DefaultSystemCalls;
        FailureHooks = DefaultFailureHooks;
        FrameDriver = {nullptr, nullptr, nullptr, nullptr, -1};
        InstallIdleLinks();
        ClearMidiEntries();
        // The game's records keep handles of the library the run ended (the
        // screenshot sources, the transition screens): a later suite's
        // graphics know none of them.
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        // The pictures the game showed, and the images they drew from: a
        // later suite that starts from no pictures would find them listed.
        PictureList = Game_PictureList();
        PictureImageCache = Game_PictureImageCache();
        // The played game's databases: a later suite's message drawer read
        // its colours from them and failed on the missing fields.
        SystemDatabase = Game_Database();
        UserDatabase = Game_Database();
        ChangeableDatabase = Game_Database();
        // Its common events too, as a fresh process has them: a later save
        // read covers as many common events as the running game has.
        CommonEventList.assign(1, Game_CommonEventRecord());
        // The variables, the map and the flags the game's start set: a later
        // suite that runs events or draws a map would find them.
        VariableStore = Game_VariableStore();
        ActiveMap = Game_ActiveMap();
        SoftModeFlag = 0;
        TestPlayFlag = 0;
        ResetMessageInbox();
        ClearDebugLogText();
        PendingDebugLogChanged = 0;
        InputDevices = LibraryInputDevices;
        GameInput = Game_InputState();
        ResetInputPoll();
        ReplayMode = ReplayStopRequest = 0;
        InterfaceLanguage = 1;
        GameFolder = "Data/";
        DataFolder = "Data/";
        ArchiveExtension = ".zelk";  // a key file names another
        ProgramFolder.clear();
        TestPlatform_ClearQuit();
        std::filesystem::current_path(FolderBefore);
        TestPlatform_RestoreLibrarySettings(SettingsBefore);
        Current = nullptr;
    }

    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = Folder / relative;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(GameDataWriter::WriteFile(path.string(), bytes)) << relative;
    }

    static Game_Database DatabaseOf(const std::string& text, int32_t* version) {
        Game_Database parsed;
        std::string error;
        EXPECT_TRUE(GameDataWriter::DatabaseFromText(text, &parsed, version, &error)) << error << "\n" << text;
        return parsed;
    }

    void WriteDatabase(const std::string& stem, const std::string& text) {
        int32_t version = 0;
        const Game_Database database = DatabaseOf(text, &version);
        GameDataWriter::FileOptions options;
        Write("Data/BasicData/" + stem + ".dat", GameDataWriter::WriteDatabaseDat(database, options, uint8_t(version)));
        Write("Data/BasicData/" + stem + ".project",
              GameDataWriter::WriteDatabaseProject(database, options, uint8_t(version)));
    }

    StartupStartPlace Start;

    // System database: type 0 names the map file of map 0 (and its loop when
    // it has one); type 7 starts the player at the start place on map 0;
    // types 1-3 (sounds) have `soundRecords`; the types of `given` have their
    // text form there instead.
    static std::string SystemDatabaseText(int32_t soundRecords, const std::string& mapFile,
                                          const StartupStartPlace& start,
                                          const std::map<int32_t, std::string>& given = {}) {
        std::ostringstream text;
        text << "version 194\ntable 24\n";
        for (int32_t t = 0; t < 24; ++t) {
            if (given.count(t) != 0) {
                text << given.at(t);
            } else if (t == 0 && start.Loop != 0) {
                // Items: the file, BGM and BGS (-2, none), the loop.
                text << "  fields 2000 1000 1001 1002\n  entry 1\n    ints -2 -2 " << start.Loop
                     << "\n    texts 1\n      - " << mapFile << "\n";
            } else if (t == 0) {
                text << "  fields 2000\n  entry 1\n    texts 1\n      - " << mapFile << "\n";
            } else if (t == 7) {
                text << "  fields 1000 1001 1002\n  entry 1\n    ints 0 " << start.X << " " << start.Y
                     << "\n    texts 0\n";
            } else if (t >= 1 && t <= 3) {
                // Sound entries name their file (none here), as a game's do.
                text << "  fields 2000\n  entry " << soundRecords << "\n";
                for (int32_t e = 0; e < soundRecords; ++e) text << "    texts 1\n      - \n";
            } else {
                text << "  fields\n  entry 1\n    texts 0\n";
            }
        }
        text << "type 24\n";
        for (int32_t t = 0; t < 24; ++t) text << "  name Sys" << t << "\n";
        return text.str();
    }

    void WriteIni(const std::string& text) {
        Write("Game.ini", std::vector<uint8_t>(text.begin(), text.end()));
    }

    void WriteGame(int32_t frameRate = 60, int32_t soundRecords = 3, const char* mapFile = "MapData/Map000.mps") {
        GameDataWriter::FileOptions options;
        GameDataWriter::BasicInfoDescription info = GameDataWriter::DefaultBasicInfo();
        info.Bytes[4] = int8_t(frameRate);
        info.Bytes[3] = MidiByte;  // 1: the MIDI player library is wanted
        info.Bytes[20] = LanguageByte;
        Write("Data/BasicData/Game.dat", GameDataWriter::WriteBasicInfo(info, options));
        Game_CommonEventRecord common;
        common.Name = "first";
        Write("Data/BasicData/CommonEvent.dat", GameDataWriter::WriteCommonEventFile({common}, options));
        Game_Tileset tileset;
        tileset.Name = "tiles";
        Write("Data/BasicData/TileSetData.dat", GameDataWriter::WriteTilesetFile({tileset}, options));
        WriteDatabase("SysDataBase", SystemDatabaseText(soundRecords, mapFile, Start));
        WriteDatabase("DataBase", "version 194\ntable 1\n  fields\n  entry 1\n    texts 0\ntype 1\n  name U\n");
        WriteDatabase("CDataBase", "version 194\ntable 1\n  fields\n  entry 1\n    texts 0\ntype 1\n  name C\n");
        Game_MapData map;
        Write("Data/MapData/Map000.mps", GameDataWriter::WriteMap(map, options));
    }

    // Packs the game's Data folder into an archive's bytes (not scrambled:
    // any kind's built-in key reads it) and removes the folder.
    std::string PackDataFolder() {
        std::vector<TovixTools::ArchiveWriterEntry> entries;
        EXPECT_TRUE(TovixTools::ArchiveWriter_ReadDirectory((Folder / "Data").string(), &entries));
        TovixTools::ArchiveWriterOptions options;
        options.Scramble = false;
        std::filesystem::remove_all(Folder / "Data");
        return TovixTools::ArchiveWriter_Build(entries, options);
    }

    // Replaces the game's common events by those of the text form.
    void WriteCommonEvents(const std::string& text) {
        std::vector<Game_CommonEventRecord> records;
        std::string error;
        ASSERT_TRUE(GameDataWriter::CommonEventsFromText(text, &records, &error)) << error << "\n" << text;
        Write("Data/BasicData/CommonEvent.dat",
              GameDataWriter::WriteCommonEventFile(records, GameDataWriter::FileOptions()));
    }
};
