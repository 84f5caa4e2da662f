// The sound manager's test world: the sound engine on its memory output, a
// fresh program folder with the game's data folder "Data/" holding sound
// files written by the test, a system database whose sound types hold
// fourteen entries each (entries 4-13 are the by-name pool), the recording
// MIDI library, and the error windows kept line by line. Everything goes
// back on tear-down.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "MidiRecorder.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvHandle.h"
#include "TvSound.h"
#include "TvThread.h"
#include "data/BasicInfo.h"
#include "data/DataHooks.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "game/message/sound/SoundDatabase.h"
#include "message/sound/MidiLibrary.h"
#include "message/sound/SoundManager.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "startup/GameIni.h"

class SoundWorld : public SoundTest::SoundSystemFixture {
protected:
    static constexpr int32_t ENTRIES = 14;
    static constexpr int32_t POOL = ENTRIES - SOUND_POOL_SLOTS;
    static constexpr int32_t DATA_VERSION = 230;
    static inline std::vector<std::vector<std::string>> Windows;

    void SetUp() override {
        fileLayerBefore_ = Tovix::HandleTables[Tovix::HANDLE_TYPE_FILE].Initialised != 0;
        SoundSystemFixture::SetUp();
        StartSound();
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        folderBefore_ = std::filesystem::current_path();
        folder_ = TestPlatform_MakeTempDirectory("sound_world");
        std::filesystem::create_directories(folder_ / "Data");
        std::filesystem::current_path(folder_);
        GameFolder = "Data/";
        DataFolder = folder_.generic_string() + "/Data/";
        MakeSoundDatabase(ENTRIES);
        BasicInfo = Game_BasicInfo();
        BasicInfo.Shorts.assign(size_t(BASIC_SHORT_DATA_VERSION) + 1, 0);
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = DATA_VERSION;
        SEandBGM = 3;
        FrameStep = 1;
        MidiAvailable = 1;
        FillRecordingMidiEntries(MidiEntries);
        MidiRecordedCalls().clear();
        Windows.clear();
        FailureHooks.ShowErrorWindow = [](const char* a, const char* b, const char* c) { Windows.push_back({a, b, c}); };
        DataHooks.EventLocation = [] { return std::string("@here"); };
        InitSoundManager(manager_);
        SizeSoundTables(manager_);
    }

    void TearDown() override {
        ResetSoundManager(manager_);
        ClearMidiEntries();
        FailureHooks = DefaultFailureHooks;
        DataHooks = IdleDataHooks;
        SystemDatabase = Game_Database();
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        BasicInfo = Game_BasicInfo();
        MidiAvailable = 0;
        SEandBGM = 3;
        FrameStep = 1;
        GameFolder = "Data/";
        DataFolder = "Data/";
        std::filesystem::current_path(folderBefore_);
        // The file layer started with the first sound file read (unless a
        // test before this one left it started).
        if (!fileLayerBefore_) Tovix::File_Terminate();
        SoundSystemFixture::TearDown();
    }

    // A sound file below the data folder.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = folder_ / "Data" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A mono 44.1 kHz tone of `frames` frames, with text (loop tags) in a
    // chunk before its samples when given.
    static std::vector<uint8_t> Wave(int64_t frames, const std::string& text = "") {
        std::vector<uint8_t> samples;
        for (int64_t f = 0; f < frames; ++f) SoundTest::Put16(samples, uint16_t(int16_t((f % 100) * 200 - 10000)));
        std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks = {{"fmt ", SoundTest::FormatBody(1, 1, 44100, 16)}};
        if (!text.empty()) chunks.push_back({"LIST", std::vector<uint8_t>(text.begin(), text.end())});
        chunks.push_back({"data", samples});
        return SoundTest::RiffWave(chunks);
    }
    // An entry of the system database: type category + 1.
    static void SetEntry(int32_t category, int32_t entry, const std::string& file, int32_t volume = 0, int32_t tempo = 0,
                         int32_t loop = 0) {
        Game_DatabaseData& data = SystemDatabase.tables[size_t(category + 1)].entries[size_t(entry)];
        data.texts = {file};
        data.ints = {volume, tempo, loop};
    }
    static int32_t Volume255(int32_t handle) {
        const Tovix::SOUND_HANDLE* sound = Tovix::SoundHandle_Check(handle, nullptr);
        return sound != nullptr ? sound->ChannelVolume255[0] : -1;
    }
    static bool Alive(int32_t handle) { return Tovix::SoundHandle_Check(handle, nullptr) != nullptr; }
    static bool Playing(int32_t handle) { return Tovix::SoundHandle_IsPlaying(handle) == 1; }
    // Mixes `frames` frames in blocks of 1/100 s, the library's pump (its
    // streaming) after each, as a running program would.
    static void Mix(int frames) {
        for (int left = frames; left > 0; left -= MIX_BLOCK) {
            Tovix::SoundMemoryOutput_Render(left < MIX_BLOCK ? left : MIX_BLOCK);
            Tovix::SoundSystem_PumpStep();
        }
    }
    static constexpr int MIX_BLOCK = 441;
    // The MIDI calls recorded since the last look, and forgotten.
    static std::vector<std::string> TakeMidiCalls() {
        std::vector<std::string> calls = MidiRecordedCalls();
        MidiRecordedCalls().clear();
        return calls;
    }
    void Update(int times = 1) {
        for (int i = 0; i < times; ++i) UpdateSounds(manager_);
    }

    Game_SoundManager manager_;
    std::filesystem::path folder_;
    std::filesystem::path folderBefore_;
    bool fileLayerBefore_ = false;
};
