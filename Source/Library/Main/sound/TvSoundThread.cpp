// The stream thread: every 10 ms it refills the stream sounds, runs the 3D
// and playing-list steps under the Sound type's lock and then feeds the
// soft-sound players under their own, never holding both. It exists only on
// a machine with more than one logical processor; otherwise the message pump
// does the same steps.
#include <atomic>

#include "TvSound.h"
#include "TvThread.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

const char* const StreamThreadSourcePath = "TvSoundThread.cpp";
constexpr int STREAM_THREAD_PERIOD_MS = 10;
constexpr int STREAM_THREAD_STOP_POLL_MS = 2;

enum : int { STOP_WORD_RUNNING = 0, STOP_WORD_REQUESTED = 1, STOP_WORD_STOPPED = 2 };

struct STREAM_THREAD {
    THREAD_RECORD Thread{};
    // Written by both sides: the stopper asks, the thread answers just
    // before it leaves.
    std::atomic<int> StopWord{STOP_WORD_RUNNING};
    int ProcessorCountForTest = 0;
};
STREAM_THREAD StreamThread;

void StreamThread_Main_Win(THREAD_RECORD*, void*) {
    while (StreamThread.StopWord.load() != STOP_WORD_REQUESTED && SoundSystemState.Initialised) {
        SoundSystem_LockSoundType(StreamThreadSourcePath, __LINE__);
        StreamSound_ProcessAll();
        Sound3D_ProcessPlayingList();
        SoundHandle_ProcessPlayingList();
        SoundSystem_UnlockSoundType();
        SoftSoundPlayer_ProcessAll();
        Thread_Sleep(STREAM_THREAD_PERIOD_MS);
    }
    StreamThread.StopWord.store(STOP_WORD_STOPPED);
}

int ProcessorCount() {
    if (StreamThread.ProcessorCountForTest > 0) return StreamThread.ProcessorCountForTest;
    return WindowState.Kept.ProcessorCount;
}

}  // namespace

int StreamThread_Start() {
    if (Thread_IsValid(&StreamThread.Thread) || ProcessorCount() <= 1) return 0;
    StreamThread.StopWord.store(STOP_WORD_RUNNING);
    if (Thread_Create(&StreamThread.Thread, StreamThread_Main_Win, nullptr) != 0) return 0;
    Thread_SetPriority(&StreamThread.Thread, THREAD_PRIORITY_LEVEL_HIGHEST);
    SoundSystemState.StreamThreadRunning = 1;
    // The new thread suspends itself first; it runs once a resume finds it so.
    while (Thread_Resume(&StreamThread.Thread) != 1) Thread_Sleep(0);
    return 0;
}

int StreamThread_Stop() {
    if (!Thread_IsValid(&StreamThread.Thread)) return 0;
    StreamThread.StopWord.store(STOP_WORD_REQUESTED);
    // The thread may be inside a step that waits for the main thread's
    // messages, so the pump keeps running; the wait goes on until the thread
    // has left even when the program is ending, since the sound system is
    // taken down right after.
    while (StreamThread.StopWord.load() != STOP_WORD_STOPPED) {
        System_PumpMessagesCore();
        if (StreamThread.StopWord.load() == STOP_WORD_STOPPED) break;
        Thread_Sleep(STREAM_THREAD_STOP_POLL_MS);
    }
    Thread_Delete(&StreamThread.Thread);
    SoundSystemState.StreamThreadRunning = 0;
    return 0;
}

int StreamThread_IsRunning() { return Thread_IsValid(&StreamThread.Thread); }

int StreamThread_GetStopWord() { return StreamThread.StopWord.load(); }

void StreamThread_SetProcessorCountForTest(int count) { StreamThread.ProcessorCountForTest = count; }

}  // namespace Tovix
