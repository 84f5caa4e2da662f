// The sound system: its start and end, the handle types and lists, the
// lookup tables, the streaming and bookkeeping steps, and the pause of every
// sound while the window is inactive.
#include "TvSound.h"

#include <cmath>

#include "TvBase.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvTimer.h"

namespace Tovix {

// Starts and stops the sound engine, then keeps it running through periodic steps that refill
// streams, step the beep buffers and take finished sounds off their lists. SoundSystem_Initialize
// registers the handle types, prepares lists, locks and tables, opens one output and then starts
// its stream thread; SoundSystem_Terminate undoes this and also serves as the clean-up of a failed
// start. SoundSystem_PumpStep is the regular driver and leaves the streaming and list steps out
// while a stream thread runs. The playing, 3D and delete-after-play lists are pruned by one shared
// helper that differs only in its test and its unlink step.
SOUND_SYSTEM_STATE SoundSystemState;
SOUND_OUTPUT_STATE SoundOutputState;

namespace {

const char* const SoundSourcePath = "TvSound.cpp";
constexpr int SOUND_HANDLE_MAX = 32768;
constexpr int SOFT_SOUND_HANDLE_MAX = 8192;
constexpr int MUSIC_HANDLE_MAX = 256;

// Null means the platform's default output. A change while the system runs takes effect at the
// next start, because closing goes through OpenOutput.
const SOUND_OUTPUT_TABLE* SelectedOutput = nullptr;
// The output the running system opened (it is closed through the same one).
const SOUND_OUTPUT_TABLE* OpenOutput = nullptr;

void FillTables() {
    for (int i = 0; i < SOUND_SINE_TABLE_SIZE; ++i) {
        // One full turn is 65536 steps whatever the table's size, so index 16384 would be a
        // quarter turn. The result is scaled by 16384 and cut toward zero.
        const float angle = float(i) * 3.1415927f * 2.0f / 65536.0f;
        SoundSystemState.SineTable[i] = int16_t(std::trunc(16384.0f * std::sin(angle)));
    }
    // Spreads unsigned 8-bit samples over the whole signed 16-bit range: 0 gives -32768, 128 gives
    // 128 and 255 gives 65535 - 32768 = 32767.
    for (int i = 0; i < 256; ++i) SoundSystemState.Expand8[i] = int16_t(i * 257 - 32768);
}

void ResetListener() {
    SOUND_LISTENER& listener = SoundSystemState.Listener;
    // Clears what an earlier run left behind; the lines below set only the fields that differ from
    // the default value.
    listener = SOUND_LISTENER{};
    listener.Front[2] = 1.0f;
    listener.InnerAngle = 2.6179941f;
    listener.OuterAngle = 5.7595868f;
    listener.InnerVolume = 1.0f;
    listener.OuterVolume = 0.75f;
    listener.Right[0] = 1.0f;
}

void ResetLoadDefaults() {
    SOUND_LOAD_PARAMS& defaults = SoundSystemState.LoadDefaults;
    defaults = SOUND_LOAD_PARAMS{};
    defaults.PitchRate = 1.0f;
    defaults.SpeedRate = 1.0f;
    defaults.OggSampleWidth = 2;
}

void InitializeLists() {
    SOUND_SYSTEM_STATE& s = SoundSystemState;
    HandleList_Initialize(&s.ThreeDHead, &s.ThreeDTail);
    HandleList_Initialize(&s.PlayingHead, &s.PlayingTail);
    HandleList_Initialize(&s.Playing3DHead, &s.Playing3DTail);
    HandleList_Initialize(&s.StreamHead, &s.StreamTail);
    HandleList_Initialize(&s.DeleteAfterPlayHead, &s.DeleteAfterPlayTail);
    HandleList_Initialize(&s.SoftPlayerHead, &s.SoftPlayerTail);
    // The locks are made once and guarded by their flag. A start that fails before Initialised is
    // set leaves them in place, and the next start then reuses them instead of initialising them
    // twice.
    if (!s.LocksReady) {
        CriticalSection_Initialize(&s.ThreeDLock);
        CriticalSection_Initialize(&s.Playing3DLock);
        CriticalSection_Initialize(&s.PlayingLock);
        CriticalSection_Initialize(&s.StreamLock);
        s.LocksReady = 1;
    }
    if (!SelfMixState.LockReady) {
        CriticalSection_Initialize(&SelfMixState.Lock);
        SelfMixState.LockReady = 1;
    }
    PointerList_Initialize(&SelfMixState.ListHead, &SelfMixState.ListTail);
}

void DeleteLocks() {
    SOUND_SYSTEM_STATE& s = SoundSystemState;
    if (!s.LocksReady) return;
    CriticalSection_Delete(&s.ThreeDLock);
    CriticalSection_Delete(&s.Playing3DLock);
    CriticalSection_Delete(&s.PlayingLock);
    CriticalSection_Delete(&s.StreamLock);
    s.LocksReady = 0;
}

// Stops at the first type that fails and undoes nothing itself: SoundSystem_Initialize answers -1
// by calling SoundSystem_Terminate, which ends all three types.
int RegisterHandleTypes() {
    if (Handle_InitializeType(HANDLE_TYPE_SOUND, sizeof(SOUND_HANDLE), SOUND_HANDLE_MAX, SoundHandle_InitEntry,
                              SoundHandle_Release, SoundHandle_DumpInfo, u"Sound") != 0) {
        return -1;
    }
    if (Handle_InitializeType(HANDLE_TYPE_SOFTSOUND, sizeof(SOFT_SOUND), SOFT_SOUND_HANDLE_MAX, nullptr,
                              SoftSound_Release, nullptr, u"SoftSound") != 0) {
        return -1;
    }
    return Handle_InitializeType(HANDLE_TYPE_MUSIC, sizeof(MUSIC_HANDLE), MUSIC_HANDLE_MAX, MusicHandle_InitEntry,
                                 MusicHandle_Release, nullptr, u"Music");
}

// Sounds without the keep flag, then plain soft sounds, then players, each
// while the engine is still initialised.
void DeleteSoundsAndSoftSounds() {
    if (SoundSystemState.Initialised) Handle_DeleteAllOfType(HANDLE_TYPE_SOUND, SoundHandle_DeleteAllFilter);
    if (SoundSystemState.Initialised) Handle_DeleteAllOfType(HANDLE_TYPE_SOFTSOUND, SoftSound_IsPlayerFilter);
    if (SoundSystemState.Initialised) Handle_DeleteAllOfType(HANDLE_TYPE_SOFTSOUND, SoftSound_IsPlainFilter);
}

const SOUND_OUTPUT_TABLE* ChosenOutput() {
    return SelectedOutput != nullptr ? SelectedOutput : SoundPlatform_GetDefaultOutput();
}

// A sound that no buffer keeps playing any more.
bool HasStopped(SOUND_HANDLE* sound) {
    if (sound->StreamFlag) {
        SOUND_BUFFER* buffer = nullptr;
        // A stream whose output buffer cannot be resolved counts as stopped, so its entry does not
        // stay on the list for ever.
        if (StreamSound_ResolveOutputBuffer(sound->Header.Handle, sound, &buffer, 0) != 0) return true;
        return SoundBuffer_QueryPlaying(buffer) != 1;
    }
    for (int i = 0; i < sound->BufferCount; ++i) {
        SOUND_BUFFER* buffer = &sound->Buffers[i];
        // A paused buffer is judged by what it did before the pause. One that was playing keeps
        // the sound listed, so deactivating the window does not get it pruned or auto-deleted.
        if (sound->PauseFlags[i]) {
            if (sound->WasPlayingFlags[i]) return false;
            continue;
        }
        if (!buffer->Valid) return false;
        if (SoundBuffer_QueryPlaying(buffer) == 1) return false;
    }
    return true;
}

// Walks a list from its head, unlinking the first entry the test says is
// done, until none is left.
template <typename DONE, typename UNLINK>
void PruneList(HANDLE_LIST* head, DONE done, UNLINK unlink) {
    bool again = true;
    while (again) {
        again = false;
        // The tail is a sentinel without a sound: it is recognised by its null Next and its Data
        // is never read.
        for (HANDLE_LIST* node = head->Next; node != nullptr && node->Next != nullptr; node = node->Next) {
            auto* sound = static_cast<SOUND_HANDLE*>(node->Data);
            // An entry whose handle no longer resolves is passed over, not unlinked.
            if (Handle_GetInfo(node->Handle) == nullptr) continue;
            if (done(sound)) {
                unlink(sound);
                again = true;
                break;
            }
        }
    }
}

bool HasReverbWork(SOUND_HANDLE* sound) {
    const SOUND_BUFFER_PLATFORM_TABLE* platform = SoundBuffer_PlatformTable();
    // Without a platform table there is no work to wait for, so Sound3D_ProcessPlayingList drops
    // every entry whose handle resolves.
    if (platform == nullptr) return false;
    bool work = false;
    // Every buffer takes its step: each keeps its own timer.
    for (int i = 0; i < sound->BufferCount; ++i) {
        SOUND_BUFFER* buffer = &sound->Buffers[i];
        if (buffer->Valid && platform->CycleStep(buffer) == 0) work = true;
    }
    return work;
}

// Pausing records per buffer whether it was playing, and resuming restarts just those. A buffer
// that had already stopped before the pause stays silent.
void PauseOrResume(SOUND_HANDLE* sound, int pause) {
    for (int i = 0; i < SOUND_BUFFER_MAX; ++i) {
        SOUND_BUFFER* buffer = &sound->Buffers[i];
        if (!buffer->Valid || !(SoundOutputState.SelfMixInUse || SoundBuffer_HasPlatformObject(buffer))) continue;
        if (pause) {
            // A second pause must not query the buffer again: it is halted by now, and the record
            // that it was playing would be overwritten.
            if (sound->PauseFlags[i]) continue;
            const int playing = SoundBuffer_QueryPlaying(buffer);
            // A failed query leaves the pause flag clear, so the later resume does not start this
            // buffer.
            if (playing < 0) continue;
            sound->PauseFlags[i] = 1;
            sound->WasPlayingFlags[i] = playing;
            if (playing == 1) SoundBuffer_Halt(buffer, 1);
        } else {
            if (sound->PauseFlags[i] && sound->WasPlayingFlags[i]) SoundBuffer_Start(buffer, buffer->LoopFlag);
            sound->PauseFlags[i] = 0;
        }
    }
}

}  // namespace

void SoundSystem_LockSoundType(const char* file, int line) {
    CriticalSection_Lock(&HandleTables[HANDLE_TYPE_SOUND].Lock, file, line);
}
void SoundSystem_UnlockSoundType() { CriticalSection_Unlock(&HandleTables[HANDLE_TYPE_SOUND].Lock); }

int SoundSystem_HasOutput() { return SoundOutputState.OutputObject != nullptr ? 1 : 0; }

// Passing null returns to the platform's default.
void SoundSystem_SelectOutput(const SOUND_OUTPUT_TABLE* table) { SelectedOutput = table; }
const SOUND_OUTPUT_TABLE* SoundSystem_GetSelectedOutput() { return ChosenOutput(); }

int SoundSystem_SetOldVolumeCurve(int flag) {
    SoundSystemState.OldVolumeCurve = flag;
    return 0;
}

// Returns -1 without touching anything if the system already runs. Every later failure goes
// through SoundSystem_Terminate, so the caller has nothing to clean up.
int SoundSystem_Initialize() {
    SOUND_SYSTEM_STATE& s = SoundSystemState;
    if (s.Initialised) return -1;
    // A rate set before the start is kept; only zero is replaced by the default.
    if (s.OutputRate == 0) s.OutputRate = SOUND_DEFAULT_OUTPUT_RATE;
    if (RegisterHandleTypes() != 0) {
        SoundSystem_Terminate();
        return -1;
    }
    InitializeLists();
    FillTables();
    SelfMixState.MixedFrames = 0;
    SelfMixState.LimiterActive = 0;
    SelfMixState.LimiterGain = 1.0f;
    SelfMixState.LimiterCounter = 0;
    // Remembered before Open is tried, so that SoundSystem_Terminate can reach the same table even
    // when a later step fails.
    OpenOutput = ChosenOutput();
    if (OpenOutput == nullptr || OpenOutput->Open() != 0) {
        SoundSystem_Terminate();
        return -1;
    }
    ResetListener();
    ResetLoadDefaults();
    // Set before the next call, which deletes nothing while the flag is clear, and before the beep
    // buffers, so that a failure from here on also deletes the locks.
    s.Initialised = 1;
    DeleteSoundsAndSoftSounds();
    // Half a second's worth of frames: at 48000 samples per second the value is 24000. It needs
    // the mix format, so it comes after the output is open.
    if (SoundOutputState.SelfMixInUse) SelfMixState.LimiterRelease = SelfMixState.Output.Format.SamplesPerSec >> 1;
    if (BeepBuffer_CreateAll() != 0) {
        SoundSystem_Terminate();
        return -1;
    }
    // The stream thread steps the beep buffers and the limiter: it starts
    // only once they are made, never beside their set-up.
    if (OpenOutput->StartStreamThread != nullptr && OpenOutput->StartStreamThread() != 0) {
        SoundSystem_Terminate();
        return -1;
    }
    return 0;
}

int SoundSystem_Terminate() {
    SOUND_SYSTEM_STATE& s = SoundSystemState;
    Log_AddTextUTF16(u"サウンド関連の終了処理... ");
    // The thread has to end first, because it steps the beep buffers that are released next.
    if (OpenOutput != nullptr && OpenOutput->StopStreamThread != nullptr) OpenOutput->StopStreamThread();
    BeepBuffer_ReleaseAll();
    SoundCapture_Finish();
    DeleteSoundsAndSoftSounds();
    Handle_DeleteAllOfType(HANDLE_TYPE_MUSIC, nullptr);
    Handle_TerminateType(HANDLE_TYPE_SOUND);
    Handle_TerminateType(HANDLE_TYPE_SOFTSOUND);
    Handle_TerminateType(HANDLE_TYPE_MUSIC);
    // Comes after the handles are deleted and their types ended, so that the locks still exist
    // while sounds are being released.
    if (s.Initialised) DeleteLocks();
    // The flag is cleared even when the output does not close, so that a
    // later start is not refused for good.
    const bool closed = OpenOutput == nullptr || SoundOutputState.OutputObject == nullptr || OpenOutput->Close() == 0;
    s.Initialised = 0;
    // OpenOutput stays set and the work buffer is kept when closing fails, so calling this again
    // tries the same output once more.
    if (!closed) return -1;
    OpenOutput = nullptr;
    SelfMix_FreeWorkBuffer();
    Log_AddTextUTF16(u"完了\n");
    return 0;
}

int SoundHandle_DeleteAll() {
    if (!SoundSystemState.Initialised) return -1;
    Handle_DeleteAllOfType(HANDLE_TYPE_SOUND, SoundHandle_DeleteAllFilter);
    return 0;
}

int StreamSound_ProcessAll() {
    if (!SoundSystem_HasOutput()) return -1;
    // Lock order is the sound type first, then the stream list. The type lock is held on through
    // the beep steps, while the list lock is released before them.
    SoundSystem_LockSoundType(SoundSourcePath, __LINE__);
    CriticalSection_Lock(&SoundSystemState.StreamLock, SoundSourcePath, __LINE__);
    for (HANDLE_LIST* node = SoundSystemState.StreamHead.Next; node != nullptr && node->Next != nullptr;
         node = node->Next) {
        auto* sound = static_cast<SOUND_HANDLE*>(node->Data);
        if (sound->ActiveFlag) StreamSound_Refill(node->Handle, nullptr);
    }
    CriticalSection_Unlock(&SoundSystemState.StreamLock);
    // Read once, so that all beep buffers step against the same time.
    const uint32_t now = uint32_t(Timer_GetMilliseconds());
    for (int beep = 0; beep < BEEP_BUFFER_COUNT; ++beep) BeepBuffer_Step(beep, now);
    SoundSystem_UnlockSoundType();
    return 0;
}

int Sound3D_ProcessPlayingList() {
    if (!SoundSystem_HasOutput()) return -1;
    // A sound stays while one of its buffers still has reverb work after it
    // stopped (a platform's cycle step); no buffer mixed here has any.
    CriticalSection_Lock(&SoundSystemState.Playing3DLock, SoundSourcePath, __LINE__);
    PruneList(
        &SoundSystemState.Playing3DHead, [](SOUND_HANDLE* sound) { return !HasReverbWork(sound); },
        [](SOUND_HANDLE* sound) {
            // The flag and the node change together under Playing3DLock, so the flag keeps telling
            // whether the sound is on the list.
            sound->OnPlaying3DList = 0;
            HandleList_Remove(&sound->Playing3DNode);
        });
    CriticalSection_Unlock(&SoundSystemState.Playing3DLock);
    return 0;
}

int SoundHandle_ProcessPlayingList() {
    if (!SoundSystem_HasOutput()) return -1;
    CriticalSection_Lock(&SoundSystemState.PlayingLock, SoundSourcePath, __LINE__);
    PruneList(&SoundSystemState.PlayingHead, HasStopped, [](SOUND_HANDLE* sound) {
        sound->OnPlayingList = 0;
        HandleList_Remove(&sound->PlayingNode);
    });
    CriticalSection_Unlock(&SoundSystemState.PlayingLock);
    return 0;
}

int SoundHandle_ProcessAutoDelete() {
    if (!SoundSystem_HasOutput()) return -1;
    PruneList(&SoundSystemState.DeleteAfterPlayHead, HasStopped,
              [](SOUND_HANDLE* sound) { Handle_Delete(sound->Header.Handle); });
    return 0;
}

int SoundSystem_RestartWasapiIfDeviceChanged() {
    // Returns 0 when the output has no pump step or nothing is open, so an output without one is
    // no error.
    if (OpenOutput == nullptr || OpenOutput->PumpStep == nullptr || !SoundSystem_HasOutput()) return 0;
    return OpenOutput->PumpStep();
}

// Nonzero halts every sound on the playing list and the beep, zero resumes them. The type lock
// keeps StreamSound_ProcessAll from refilling streams halfway through.
int SoundHandle_PauseAllForDeactivate(int pause) {
    if (!SoundSystemState.Initialised || !SoundSystem_HasOutput()) return -1;
    SoundSystem_LockSoundType(SoundSourcePath, __LINE__);
    for (HANDLE_LIST* node = SoundSystemState.PlayingHead.Next; node != nullptr && node->Next != nullptr;
         node = node->Next) {
        PauseOrResume(static_cast<SOUND_HANDLE*>(node->Data), pause);
    }
    // Sounding is left set during the pause; it is what tells the resume to start the beep again,
    // looping.
    if (BeepState.Sounding) {
        SOUND_BUFFER* beep = &BeepState.Buffers[BeepState.Index].Buffer;
        if (pause) {
            SoundBuffer_Halt(beep, 1);
        } else {
            SoundBuffer_Start(beep, 1);
        }
    }
    SoundSystem_UnlockSoundType();
    return 0;
}

void SoundSystem_PumpStep() {
    if (!SoundSystemState.Initialised) return;
    // With a stream thread running these steps are left out here, so that they are not driven from
    // two threads. Auto-delete and the steps after it run on the calling thread either way.
    if (!SoundSystemState.StreamThreadRunning) {
        StreamSound_ProcessAll();
        SoftSoundPlayer_ProcessAll();
        Sound3D_ProcessPlayingList();
        SoundHandle_ProcessPlayingList();
    }
    SoundHandle_ProcessAutoDelete();
    MidiMusic_UpdateAll();
    SoundSystem_RestartWasapiIfDeviceChanged();
    SoundMemoryOutput_PumpStep();
}

}  // namespace Tovix
