// The MIDI player library loaded as the game loads it: a DLL by its path,
// its entry points looked up by name. TvMidiTestLibrary.dll (beside the test
// program) exports the entry points the game calls, undecorated, and writes
// every call to the file TOVIX_MIDI_TEST_LOG names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Support/TestPlatform.h"
#include "message/sound/MidiLibrary.h"

namespace {

std::string MidiTestLibraryPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return (std::filesystem::path(path).parent_path() / L"TvMidiTestLibrary.dll").generic_string();
}

class MidiLibraryWin : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = TestPlatform_MakeTempDirectory("midi_library");
        log_ = folder_ / "calls.txt";
        _putenv_s("TOVIX_MIDI_TEST_LOG", log_.string().c_str());
    }
    void TearDown() override {
        ClearMidiEntries();
        _putenv_s("TOVIX_MIDI_TEST_LOG", "");
    }
    std::string Calls() const {
        std::ifstream in(log_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path folder_, log_;
};

TEST_F(MidiLibraryWin, TheLibraryIsLoadedByPathAndEachEntryFoundIsCalled) {
    EXPECT_FALSE(LoadMidiPlayerLibrary((folder_ / "GuruGuruSMF4.dll").generic_string()));
    EXPECT_EQ(MidiEntries.Play, nullptr);
    ASSERT_TRUE(LoadMidiPlayerLibrary(MidiTestLibraryPath()));
    ASSERT_NE(MidiEntries.Play, nullptr);
    ASSERT_NE(MidiEntries.GetSmfInformation, nullptr);
    const uint8_t smf[] = {'M', 'T', 'h', 'd'};
    MidiOpenDevice(MIDI_DEVICE_LIBRARY);
    MidiAddListFromMemory(smf, 4, 3);
    MidiSetMasterTempo(1.2f);
    MidiSetMasterVolume(MIDI_VOLUME_SILENT);
    MidiPlay(3, 1500, -24);
    MidiPause();
    MidiRestart();
    EXPECT_EQ(MidiPlayPositionMs(), 1234);
    EXPECT_EQ(MidiLengthMs(3), 56789);
    MidiStop();
    MidiDeleteListItem(3);
    MidiClearList();
    EXPECT_EQ(Calls(), "OpenDevice -1100 0\nAddListFromMemory 4 1 3 044aa5c0\nSetMasterTempo 1.20\n"
                       "SetMasterVolume -127\nPlay 1 3 1500 0 -24\nPause\nRestart\nGetPlayerStatus 20\n"
                       "GetSmfInformation 36 3\nStop 0\nDeleteListItem 3\nClearList\n");
}

}  // namespace
