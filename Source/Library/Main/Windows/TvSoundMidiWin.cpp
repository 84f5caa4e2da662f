// MIDI on Windows: the MCI sequencer (DirectMusic mode 0) and a DirectMusic
// performance with one segment per music handle (modes 1 and 2). The
// DirectMusic start is an attempt of the output selection; its objects live
// until the output ends. The MCI rules themselves are portable; this file
// hands them the system's calls.
#include <cstddef>

#include "TvLog.h"
#include "TvPlatform.h"
#include "TvSoundMidi.h"
#include "TvWindow.h"
#include "TvSoundWinInterfaces.h"

namespace Tovix {

// The portable command records are handed to the system as they are.
static_assert(sizeof(MIDI_MCI_PLAY_PARAMS) == sizeof(MCI_PLAY_PARMS), "play record size");
// Equal size alone does not prove equal order, so the offsets of the fields are checked as well.
// SendMciCommand passes these records on by address, and a mismatch would make the system read the
// wrong fields.
static_assert(offsetof(MIDI_MCI_PLAY_PARAMS, From) == offsetof(MCI_PLAY_PARMS, dwFrom), "play record layout");
static_assert(offsetof(MIDI_MCI_PLAY_PARAMS, To) == offsetof(MCI_PLAY_PARMS, dwTo), "play record layout");
static_assert(sizeof(MIDI_MCI_GENERIC_PARAMS) == sizeof(MCI_GENERIC_PARMS), "generic record size");
// The numbers reach mciSendCommand without translation, so they have to equal the system's own.
static_assert(MIDI_MCI_PLAY == MCI_PLAY && MIDI_MCI_CLOSE == MCI_CLOSE, "command numbers");
static_assert(MIDI_MCI_NOTIFY == MCI_NOTIFY && MIDI_MCI_FROM == MCI_FROM, "command flags");

namespace {

// DirectMusic hands out performance channels in groups of 16, so this makes four groups.
constexpr DWORD DIRECT_MUSIC_CHANNELS = 64;
constexpr DWORD DIRECT_MUSIC_RATE = 44100;
constexpr int DIRECT_MUSIC_LATE_MODE = 2;

// Both pointers own a reference. They are filled by the DirectMusic start and null otherwise, and
// the functions for a music handle test them before use.
struct DIRECT_MUSIC_STATE {
    D_IDirectMusicLoader8* Loader = nullptr;
    D_IDirectMusicPerformance8* Performance = nullptr;
};
DIRECT_MUSIC_STATE DirectMusic;

// Takes the address of the pointer so that the caller's own variable is cleared; a second call on
// it then does nothing.
template <typename T>
void ReleaseObject(T** object) {
    if (*object != nullptr) (*object)->Release();
    *object = nullptr;
}

// Returns 0 on success, as MCI does. With no entry loaded it answers with an MCI error code, so a
// caller sees a command that failed.
uint32_t SendMciCommand(uint32_t device, uint32_t message, uintptr_t flags, uintptr_t params) {
    if (WinAPI.mciSendCommandWFunc == nullptr) return MCIERR_UNRECOGNIZED_COMMAND;
    return uint32_t(WinAPI.mciSendCommandWFunc(MCIDEVICEID(device), UINT(message), DWORD_PTR(flags), DWORD_PTR(params)));
}

// The main window as a number, the form in which MCI takes the window that gets its notify
// message.
uintptr_t MciNotifyWindow() { return uintptr_t(Window_GetMainWindow()); }

// Turns the system's nonzero for success into the 0 and -1 used here.
int DeleteMidiFile(const char16_t* path) {
    return WinAPI_DeleteFile(reinterpret_cast<LPCWSTR>(path)) ? 0 : -1;
}

// The command entry is read at each call, so that a test may record it.
const MIDI_MCI_CALLS MciCalls = {SendMciCommand, MciNotifyWindow, System_PumpMessagesCore, DeleteMidiFile};

// Mode 0 is the MCI sequencer. Any other value outside 1 and 2 is false here as well, which is why
// MidiMusic_IsPlaying_Win tests 0 on its own.
bool DirectMusicMode() { return SoundOutputState.DirectMusicMode == 1 || SoundOutputState.DirectMusicMode == 2; }

// Through the outputs' creation entry, so that a test can hand in its own
// objects.
HRESULT CreateObject(const GUID& classId, const GUID& interfaceId, DWORD context, void** object) {
    *object = nullptr;
    // The arguments change places: the creation entry wants the context before the interface id,
    // like CoCreateInstance.
    return SoundFamilyEntries.CreateInstance(classId, nullptr, context, interfaceId, object);
}

// Performance first and loader second, the reverse of their creation.
void ReleaseDirectMusic() {
    ReleaseObject(&DirectMusic.Performance);
    ReleaseObject(&DirectMusic.Loader);
}

// A failure once the loader and the performance exist: everything made is
// released here and the start-up fails; the sound system's start then runs
// its end once.
int DirectMusicFatal(const char16_t* line) {
    Log_AddTextUTF16(line);
    ReleaseDirectMusic();
    return SOUND_OUTPUT_ATTEMPT_FATAL;
}

void ReportPorts(D_IDirectMusic8* music) {
    for (DWORD index = 0;; ++index) {
        D_DMUS_PORTCAPS caps{};
        caps.dwSize = sizeof caps;
        // Past the last port EnumPort returns S_FALSE, which is a success code. A test with FAILED
        // would not see it and the loop would not end.
        if (music->EnumPort(index, &caps) != S_OK) break;
        // Sets an end to the text, so that the log's %s can't run past the array.
        caps.wszDescription[D_DMUS_MAX_DESCRIPTION - 1] = 0;
        Log_AddFormatUTF16(u"%s  Device%d:%s ",
                           caps.dwClass == D_DMUS_PC_OUTPUTCLASS ? u"Output port" : u"Input port", int(index),
                           reinterpret_cast<const char16_t*>(caps.wszDescription));
    }
}

// Before the performance starts, a DirectMusic object made for the purpose
// lists the ports in the log and is released again.
int ReportDirectMusicPorts() {
    D_IDirectMusic* music = nullptr;
    if (FAILED(CreateObject(D_CLSID_DirectMusic, D_IID_IDirectMusic, CLSCTX_INPROC_SERVER,
                            reinterpret_cast<void**>(&music)))) {
        return DirectMusicFatal(u"DirectMusic オブジェクトの取得に失敗しました\n");
    }
    // The ports are listed through the version 8 interface. It is a second reference to the same
    // object, so both pointers are released at the end.
    D_IDirectMusic8* music8 = nullptr;
    if (FAILED(music->QueryInterface(D_IID_IDirectMusic8, reinterpret_cast<void**>(&music8)))) {
        // DirectMusicFatal knows only the loader and the performance, so the local object has to
        // be released first.
        music->Release();
        return DirectMusicFatal(u"DirectMusic8 オブジェクトの取得に失敗しました\n");
    }
    ReportPorts(music8);
    music8->Release();
    music->Release();
    return 0;
}

// Lets the performance make its own DirectMusic and DirectSound objects, as both pointers go in as
// null. Runs once the performance exists, and on failure everything is released before it returns.
int InitAudio() {
    D_DMUS_AUDIOPARAMS parameters{};
    parameters.dwSize = sizeof parameters;
    parameters.fInitNow = TRUE;
    // Only the fields named here are read from the record, so a further setting needs its flag
    // added too.
    parameters.dwValidData = D_DMUS_AUDIOPARAMS_FEATURES | D_DMUS_AUDIOPARAMS_SAMPLERATE;
    parameters.dwFeatures = D_DMUS_AUDIOF_ALL;
    parameters.dwSampleRate = DIRECT_MUSIC_RATE;
    // Mode 2 gets a dynamic stereo path without reverb; mode 1 gets the shared path with reverb.
    const DWORD path = SoundOutputState.DirectMusicMode == DIRECT_MUSIC_LATE_MODE
                           ? D_DMUS_APATH_DYNAMIC_STEREO
                           : D_DMUS_APATH_SHARED_STEREOPLUSREVERB;
    D_IDirectMusic* created = nullptr;
    D_IDirectSound* directSound = nullptr;
    const HRESULT result = DirectMusic.Performance->InitAudio(&created, &directSound, nullptr, path,
                                                              DIRECT_MUSIC_CHANNELS, D_DMUS_AUDIOF_ALL, &parameters);
    // The performance keeps a reference of its own, so this one is dropped whether the call
    // succeeded or not.
    ReleaseObject(&created);
    // Success without a DirectSound device counts as failure too, because the sound buffers are
    // made on that device.
    if (FAILED(result) || directSound == nullptr) {
        ReleaseObject(&directSound);
        return DirectMusicFatal(u"DirectMusicPerformanceオブジェクトの初期化に失敗しました\n");
    }
    // The reference is passed on, not released: SoundSystem_AdoptDirectMusicSound_Win takes the
    // device from here.
    SoundOutputState.OutputObject = directSound;
    return 0;
}

}  // namespace

// A loader or performance that can't be made gives SOUND_OUTPUT_ATTEMPT_FAILED, with nothing left
// behind. Once both exist, a failure goes through DirectMusicFatal and gives
// SOUND_OUTPUT_ATTEMPT_FATAL instead.
int SoundSystem_InitializeDirectMusic_Win() {
    Log_AddTextUTF16(u"DirectSound8 の初期化を行います\n");
    // Cleared before the first step, so it stays 0 even when this attempt fails.
    SoundOutputState.XAudio2Requested = 0;
    if (FAILED(CreateObject(D_CLSID_DirectMusicLoader, D_IID_IDirectMusicLoader8, CLSCTX_INPROC,
                            reinterpret_cast<void**>(&DirectMusic.Loader)))) {
        DirectMusic.Loader = nullptr;
        Log_AddTextUTF16(u"DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
        Log_AddTextUTF16(u"前バージョンでの初期化処理に移ります\n");
        return SOUND_OUTPUT_ATTEMPT_FAILED;
    }
    if (FAILED(CreateObject(D_CLSID_DirectMusicPerformance, D_IID_IDirectMusicPerformance8, CLSCTX_INPROC,
                            reinterpret_cast<void**>(&DirectMusic.Performance)))) {
        DirectMusic.Performance = nullptr;
        ReleaseObject(&DirectMusic.Loader);
        Log_AddTextUTF16(u"DirectMusicPerformance オブジェクトの作成に失敗しました\n");
        return SOUND_OUTPUT_ATTEMPT_FAILED;
    }
    // The failed call has already logged its line and released both objects.
    if (ReportDirectMusicPorts() != 0) return SOUND_OUTPUT_ATTEMPT_FATAL;
    return InitAudio();
}

// The performance is stopped and closed down while the loader is still there, and only then
// released: CloseDown lets go of what the performance holds, and DirectMusic requires it before
// the last release.
int SoundSystem_TerminateMidi_Win() {
    MidiMci_DeleteNamedTempFile(&MciCalls);
    if (DirectMusic.Performance != nullptr) {
        // Null for segment and state stops everything the performance plays.
        DirectMusic.Performance->Stop(nullptr, nullptr, 0, 0);
        DirectMusic.Performance->CloseDown();
    }
    ReleaseDirectMusic();
    return 0;
}

int MidiNotify_Process_Win() {
    // The table's calls go through entries of WinAPI, which have to be loaded before the MCI rules
    // use them.
    WinAPI_EnsureLoaded();
    return MidiMci_ProcessNotify(&MciCalls);
}

// In MCI mode the handle is not looked at. In DirectMusic mode the written temporary file is
// deleted even when there was no segment to stop.
int MidiMusic_Stop_Win(MUSIC_HANDLE* music) {
    if (!DirectMusicMode()) return MidiMci_Stop(&MciCalls);
    if (DirectMusic.Performance != nullptr && music->Segment != nullptr) {
        // Time 0 with no flags stops the segment at once.
        DirectMusic.Performance->StopEx(static_cast<D_IUnknown*>(music->Segment), 0, 0);
    }
    MidiMci_DeleteWrittenTempFile(&MciCalls);
    return 0;
}

// In mode 0 the answer is one shared state, the same for each handle. In modes 1 and 2 it is the
// handle's own flag, which MidiMusic_Update_Win keeps up to date through MidiMusic_FollowSegment.
// Any other mode gives -1.
int MidiMusic_IsPlaying_Win(MUSIC_HANDLE* music) {
    const int mode = SoundOutputState.DirectMusicMode;
    if (mode == 0) return MidiMciState.Playing;
    if (DirectMusicMode()) return music->Playing;
    return -1;
}

int MidiMusic_Update_Win(MUSIC_HANDLE* music) {
    if (!DirectMusicMode() || DirectMusic.Performance == nullptr || music->Segment == nullptr) return 0;
    const HRESULT result =
        DirectMusic.Performance->IsPlaying(static_cast<D_IDirectMusicSegment8*>(music->Segment), nullptr);
    // Only S_FALSE means the segment has ended; any other result is passed on as still playing.
    MidiMusic_FollowSegment(music, result != S_FALSE ? 1 : 0);
    return 0;
}

// The order counts: the segment's instruments are unloaded from the performance, then the loader
// drops its cached reference, then the handle's own goes. After the output has ended the first two
// are null and skipped, and the last release still happens.
int MidiMusic_Release_Win(MUSIC_HANDLE* music) {
    auto* segment = static_cast<D_IDirectMusicSegment8*>(music->Segment);
    if (segment == nullptr) return 0;
    if (DirectMusic.Performance != nullptr) segment->Unload(DirectMusic.Performance);
    if (DirectMusic.Loader != nullptr) DirectMusic.Loader->ReleaseObjectByUnknown(segment);
    segment->Release();
    music->Segment = nullptr;
    return 0;
}

namespace {

// The four functions share one signature, so a wrong order here would compile and call the wrong
// one.
const MIDI_OUTPUT_TABLE WindowsMidiOutput = {MidiMusic_Stop_Win, MidiMusic_IsPlaying_Win, MidiMusic_Update_Win,
                                             MidiMusic_Release_Win};

}  // namespace

// Points to a constant that lives as long as the program; the caller must not free it.
const MIDI_OUTPUT_TABLE* SoundPlatform_GetMidiOutput() { return &WindowsMidiOutput; }

}  // namespace Tovix
