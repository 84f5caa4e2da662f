/*
 * Tests the MIDI notification and stop rules with a recording function in place of the MCI command
 * entry, and the DirectMusic start-up against what the system itself answers. The first test fills
 * the shared MidiMciState by hand and looks at the commands that the notification and the stop
 * send. The second lets MidiWinProbe create the DirectMusic objects first, and the row it returns
 * decides which result, log line and final mode the sound system must show. Both change global
 * sound state and put a saved copy back at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/TestLog.h"
#include "TvSound.h"
#include "TvSoundMidi.h"
#include "TvWindow.h"
#include "Windows/TvSoundWinInterfaces.h"

using namespace Tovix;

namespace {

// ---- MCI through the system's command entry --------------------------------------

struct MidiWinCommand {
    MCIDEVICEID Device;
    UINT Message;
    DWORD_PTR Flags;
    DWORD_PTR Callback;
    DWORD From;
};
// The MCI entry has no argument for context, so the recorder finds its list here. It points to a
// local of the test and is valid for that test alone.
std::vector<MidiWinCommand>* MidiWinCommands = nullptr;

// Reads the parameters as the system's own records, so a layout that differs
// from the system's shows.
MCIERROR WINAPI MidiWinRecordCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params) {
    // The start value of From cannot be mistaken for a real start at 0, so a recorded 0 was read
    // from the play parameters.
    MidiWinCommand command{device, message, flags, 0, 0xFFFFFFFF};
    // Other messages carry other records or none, so the parameters are read for this one alone.
    if (message == MCI_PLAY) {
        const auto* play = reinterpret_cast<const MCI_PLAY_PARMS*>(params);
        command.Callback = play->dwCallback;
        command.From = play->dwFrom;
    }
    MidiWinCommands->push_back(command);
    // Zero is success for MCI, so the caller goes on as if the device had obeyed.
    return 0;
}

TEST(SoundMidiWinTest, TheNotificationReplaysWhileLoopingAndStopCloses) {
    WinAPI_EnsureLoaded();
    std::vector<MidiWinCommand> commands;
    MidiWinCommands = &commands;
    const auto savedEntry = WinAPI.mciSendCommandWFunc;
    const MIDI_MCI_STATE savedState = MidiMciState;
    const int savedMode = SoundOutputState.DirectMusicMode;
    // With DirectMusic off, the calls below work through MCI and reach the recorder.
    SoundOutputState.DirectMusicMode = 0;
    WinAPI.mciSendCommandWFunc = MidiWinRecordCommand;
    MidiMciState = MIDI_MCI_STATE{};
    // An arbitrary id, set so that the recorded command can be seen to carry it.
    MidiMciState.DeviceId = 9;
    MidiMciState.LoopPlay = 1;

    EXPECT_EQ(MidiNotify_Process_Win(), 0);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Device, 9u);
    EXPECT_EQ(commands[0].Message, UINT(MCI_PLAY));
    EXPECT_EQ(commands[0].Flags, DWORD_PTR(MCI_NOTIFY | MCI_FROM));
    EXPECT_EQ(commands[0].Callback, DWORD_PTR(Window_GetMainWindow()));
    // Together with MCI_FROM this makes the replay begin at the start of the piece.
    EXPECT_EQ(commands[0].From, 0u);
    EXPECT_EQ(MidiMciState.Playing, 1);

    // Stopping clears the loop first, so the same rules close the device.
    MidiMciState.LoopPlay = 0;
    MUSIC_HANDLE music{};
    EXPECT_EQ(MidiMusic_Stop_Win(&music), 0);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].Message, UINT(MCI_CLOSE));
    EXPECT_EQ(MidiMciState.Playing, 0);
    EXPECT_EQ(MidiMusic_IsPlaying_Win(&music), 0);

    // Nothing playing and no loop: nothing is sent.
    EXPECT_EQ(MidiNotify_Process_Win(), 0);
    EXPECT_EQ(commands.size(), 2u);

    // The system's entry comes back before the recorder's list pointer is cleared, so the recorder
    // is out of use by then.
    WinAPI.mciSendCommandWFunc = savedEntry;
    MidiMciState = savedState;
    SoundOutputState.DirectMusicMode = savedMode;
    MidiWinCommands = nullptr;
}

// ---- DirectMusic start-up against what this system answers ------------------------

// The row of the start-up that the system's answers select, found by asking
// the system the same questions first.
enum class MidiWinRow { NO_LOADER, NO_PERFORMANCE, NO_DIRECT_MUSIC, NO_DIRECT_MUSIC8, NO_AUDIO, STARTED };

template <typename T>
void MidiWinRelease(T*& object) {
    // Accepts null and nulls the caller's pointer, so the probe can end with the same releases
    // whichever step failed.
    if (object != nullptr) object->Release();
    object = nullptr;
}

// The first question that fails names the row, so their order matters: without a loader the
// performance is not even tried. The mode changes nothing but the audio path asked for.
MidiWinRow MidiWinProbe(int mode) {
    D_IDirectMusicLoader8* loader = nullptr;
    if (FAILED(CoCreateInstance(D_CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, D_IID_IDirectMusicLoader8,
                                reinterpret_cast<void**>(&loader)))) {
        return MidiWinRow::NO_LOADER;
    }
    // Only its creation was in question. Released at once, it leaves nothing to clean up if the
    // performance fails and the function returns early.
    MidiWinRelease(loader);
    D_IDirectMusicPerformance8* performance = nullptr;
    if (FAILED(CoCreateInstance(D_CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC,
                                D_IID_IDirectMusicPerformance8, reinterpret_cast<void**>(&performance)))) {
        return MidiWinRow::NO_PERFORMANCE;
    }
    MidiWinRow row = MidiWinRow::STARTED;
    D_IDirectMusic* music = nullptr;
    D_IDirectMusic8* music8 = nullptr;
    if (FAILED(CoCreateInstance(D_CLSID_DirectMusic, nullptr, CLSCTX_INPROC_SERVER, D_IID_IDirectMusic,
                                reinterpret_cast<void**>(&music)))) {
        row = MidiWinRow::NO_DIRECT_MUSIC;
    } else if (FAILED(music->QueryInterface(D_IID_IDirectMusic8, reinterpret_cast<void**>(&music8)))) {
        row = MidiWinRow::NO_DIRECT_MUSIC8;
    } else {
        D_DMUS_AUDIOPARAMS parameters{};
        parameters.dwSize = sizeof parameters;
        parameters.fInitNow = TRUE;
        parameters.dwValidData = D_DMUS_AUDIOPARAMS_FEATURES | D_DMUS_AUDIOPARAMS_SAMPLERATE;
        parameters.dwFeatures = D_DMUS_AUDIOF_ALL;
        parameters.dwSampleRate = 44100;
        D_IDirectMusic* created = nullptr;
        D_IDirectSound* sound = nullptr;
        const DWORD path = mode == 2 ? D_DMUS_APATH_DYNAMIC_STEREO : D_DMUS_APATH_SHARED_STEREOPLUSREVERB;
        // A success that brings no sound object counts as a failure too.
        if (FAILED(performance->InitAudio(&created, &sound, nullptr, path, 64, D_DMUS_AUDIOF_ALL, &parameters)) ||
            sound == nullptr) {
            row = MidiWinRow::NO_AUDIO;
        } else {
            // Closes the performance before the references to its objects are released.
            performance->CloseDown();
        }
        MidiWinRelease(created);
        MidiWinRelease(sound);
    }
    MidiWinRelease(music8);
    MidiWinRelease(music);
    MidiWinRelease(performance);
    return row;
}

size_t MidiWinCount(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(SoundMidiWinTest, DirectMusicStartFollowsTheSystemsAnswers) {
    WinAPI_EnsureLoaded();
    // The probe creates COM objects on this thread, so COM has to be started first.
    WinAPI.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED);
    const SOUND_OUTPUT_STATE saved = SoundOutputState;
    for (int mode : {1, 2}) {
        // Asked before the log opens and the sound system starts; the probe has released its
        // objects by then.
        const MidiWinRow row = MidiWinProbe(mode);
        // Puts back the first state on each pass, so mode 2 does not begin with what mode 1 left
        // behind.
        SoundOutputState = saved;
        SoundSystem_SelectOutput(nullptr);
        // After DirectMusic only outputs this build does not make.
        SoundSystem_SetUseXAudio2(1);
        ASSERT_EQ(SoundSystem_SetDirectMusicMode(mode), 0);
        TestLog log("SoundMidiWinDirectMusic");
        const int result = SoundSystem_Initialize();
        const bool started = result == 0;
        // Copied before the shutdown changes the state. It is compared below and not used as an
        // object, since it may be gone by then.
        const void* output = SoundOutputState.OutputObject;
        if (started) SoundSystem_Terminate();
        const std::string text = log.Text();
        EXPECT_NE(text.find("DirectSound8 の初期化を行います"), std::string::npos) << mode;
        // Stays null for a completed start alone, and that branch does not read it.
        const char* line = nullptr;
        switch (row) {
        case MidiWinRow::NO_LOADER: line = "DirectMusicLoader8 オブジェクトの作成に失敗しました"; break;
        case MidiWinRow::NO_PERFORMANCE: line = "DirectMusicPerformance オブジェクトの作成に失敗しました"; break;
        case MidiWinRow::NO_DIRECT_MUSIC: line = "DirectMusic オブジェクトの取得に失敗しました"; break;
        case MidiWinRow::NO_DIRECT_MUSIC8: line = "DirectMusic8 オブジェクトの取得に失敗しました"; break;
        case MidiWinRow::NO_AUDIO: line = "DirectMusicPerformanceオブジェクトの初期化に失敗しました"; break;
        case MidiWinRow::STARTED: break;
        }
        if (row == MidiWinRow::STARTED) {
            EXPECT_TRUE(started) << mode;
            EXPECT_NE(output, nullptr);
            EXPECT_NE(output, SoundOutput_SelfMixMarker());
            EXPECT_NE(text.find("DirectSound の終了処理は正常に終了しました"), std::string::npos) << mode;
        } else {
            // Without the loader or the performance the choice goes on (to
            // outputs not built here); later failures end the start. Either
            // way the sound system's end runs once.
            EXPECT_FALSE(started) << mode;
            EXPECT_NE(text.find(line), std::string::npos) << line;
            // With mode 2 and no loader the mode ends as 0; if InitAudio is what fails, it stays
            // 2.
            EXPECT_EQ(SoundOutputState.DirectMusicMode,
                      row == MidiWinRow::NO_LOADER || row == MidiWinRow::NO_PERFORMANCE ? 0 : mode);
        }
        EXPECT_EQ(MidiWinCount(text, "サウンド関連の終了処理"), 1u) << mode;
        ::testing::Test::RecordProperty("directmusic_row_mode" + std::to_string(mode), int(row));
    }
    SoundOutputState = saved;
    SoundSystem_SelectOutput(nullptr);
}

}  // namespace
