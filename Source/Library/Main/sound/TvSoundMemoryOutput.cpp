// The memory output: a sound output of our own that the self mixer feeds.
// It renders block by block into memory on request (or one block per
// message-pump pass), so a program can keep what it played and tests can
// read it back sample by sample. Its play cursors are the mix positions.
#include <atomic>
#include <cstdint>

#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSound.h"
#include "TvThread.h"

namespace Tovix {

namespace {

const char* const MemoryOutputSourcePath = "TvSoundMemoryOutput.cpp";
constexpr int MEMORY_OUTPUT_BLOCKS_PER_SECOND = 100;

SOUND_MEMORY_OUTPUT_FORMAT DefaultFormat() {
    // A default block is one hundredth of a second of 16-bit stereo; at a rate of 44100 that would
    // be 441 frames.
    return {SOUND_DEFAULT_OUTPUT_RATE, 2, 16, 16, 0, 0, SOUND_DEFAULT_OUTPUT_RATE / MEMORY_OUTPUT_BLOCKS_PER_SECOND};
}

struct MEMORY_OUTPUT {
    SOUND_MEMORY_OUTPUT_FORMAT Format = DefaultFormat();
    int RenderPerPump = 0;
    int UseStreamThread = 0;
    int Open = 0;
    uint8_t* Data = nullptr;
    // Bytes is both the size of the recording and the offset at which the next render writes, so
    // it must change together with Data.
    size_t Bytes = 0;
    // Guards the rendered data against the render thread.
    LOCK_RECORD Lock;
    int LockReady = 0;
    THREAD_RECORD Thread{};
    PLATFORM_EVENT ThreadDone = nullptr;
    std::atomic<int> StopThread{0};
};
MEMORY_OUTPUT MemoryOutput;

// Holds the lock for a scope, so early returns release it too. The lock must have been initialised
// by EnsureLock; code that can run before the first opening tests LockReady first.
struct OUTPUT_LOCK {
    OUTPUT_LOCK() { CriticalSection_Lock(&MemoryOutput.Lock, MemoryOutputSourcePath, __LINE__); }
    ~OUTPUT_LOCK() { CriticalSection_Unlock(&MemoryOutput.Lock); }
    OUTPUT_LOCK(const OUTPUT_LOCK&) = delete;
    OUTPUT_LOCK& operator=(const OUTPUT_LOCK&) = delete;
};

void EnsureLock() {
    if (MemoryOutput.LockReady) return;
    CriticalSection_Initialize(&MemoryOutput.Lock);
    MemoryOutput.LockReady = 1;
}

// The real-time road: one block, then a wait of one block's length.
void RenderLoop(THREAD_RECORD*, void*) {
    // 441 frames at 44100 give 10 ms. Blocks shorter than a millisecond divide down to 0, and the
    // loop then sleeps 1 ms so that it doesn't spin.
    const int blockMs = MemoryOutput.Format.BlockFrames * 1000 / MemoryOutput.Format.Rate;
    while (!MemoryOutput.StopThread) {
        SoundMemoryOutput_RenderBlock();
        Thread_Sleep(blockMs > 0 ? blockMs : 1);
    }
    // Set after the last render, this tells the stopping thread that the output's data is no
    // longer in use here.
    EventPlatform_Set(MemoryOutput.ThreadDone);
}

SELFMIX_OUTPUT_FORMAT ToSelfMixFormat(const SOUND_MEMORY_OUTPUT_FORMAT& format) {
    SELFMIX_OUTPUT_FORMAT output{};
    output.Format.FormatTag = format.FloatFlag ? SOUND_FORMAT_TAG_FLOAT : SOUND_FORMAT_TAG_PCM;
    output.Format.Channels = uint16_t(format.Channels);
    output.Format.SamplesPerSec = uint32_t(format.Rate);
    // Float samples take 32 bits whatever container was asked for. The sizes below follow from it:
    // 16-bit stereo gives 4 bytes a frame, float stereo gives 8.
    output.Format.BitsPerSample = uint16_t(format.FloatFlag ? 32 : format.ContainerBits);
    output.Format.BlockAlign = uint16_t(format.Channels * output.Format.BitsPerSample / 8);
    output.Format.AvgBytesPerSec = output.Format.BlockAlign * uint32_t(format.Rate);
    output.ValidBits = format.FloatFlag ? 32 : format.ValidBits;
    output.FloatFlag = format.FloatFlag ? 1 : 0;
    output.RightJustified = format.RightJustified;
    return output;
}

void FreeData() {
    if (MemoryOutput.Data != nullptr) Memory_Free(MemoryOutput.Data);
    MemoryOutput.Data = nullptr;
    MemoryOutput.Bytes = 0;
}

// Refuses to open while another output is in place. The mix format is fixed at this point from the
// stored settings, and a recording kept from before is dropped only once the work buffer has been
// obtained.
int OpenMemoryOutput() {
    if (SoundOutputState.OutputObject != nullptr) return -1;
    EnsureLock();
    SelfMixState.Output = ToSelfMixFormat(MemoryOutput.Format);
    if (SelfMix_AllocWorkBuffer(MemoryOutput.Format.FloatFlag, MemoryOutput.Format.BlockFrames) != 0) return -1;
    FreeData();
    SoundOutputState.OutputObject = SoundOutput_SelfMixMarker();
    SoundOutputState.SelfMixInUse = 1;
    MemoryOutput.Open = 1;
    return 0;
}

int CloseMemoryOutput() {
    // The render thread has to be gone before the data is freed, since the freeing below doesn't
    // take the lock. With no thread running the call just returns -1, which is ignored.
    SoundMemoryOutput_StopThread();
    SoundOutputState.OutputObject = nullptr;
    SoundOutputState.SelfMixInUse = 0;
    MemoryOutput.Open = 0;
    FreeData();
    return 0;
}

int StartMemoryStreamThread() { return MemoryOutput.UseStreamThread ? StreamThread_Start() : 0; }

}  // namespace

const SOUND_OUTPUT_TABLE SoundMemoryOutputTable = {u"Memory", OpenMemoryOutput, StartMemoryStreamThread,
                                                   StreamThread_Stop, CloseMemoryOutput, nullptr};

void SoundMemoryOutput_SetStreamThread(int flag) { MemoryOutput.UseStreamThread = flag; }

// Null or a rate of 0 or less restores the defaults, and a missing block length becomes a
// hundredth of the rate. Set it before opening: the mixer's format is copied at opening, while the
// block length is read again at each block.
void SoundMemoryOutput_SetFormat(const SOUND_MEMORY_OUTPUT_FORMAT* format) {
    MemoryOutput.Format = format != nullptr && format->Rate > 0 ? *format : DefaultFormat();
    if (MemoryOutput.Format.BlockFrames <= 0) {
        MemoryOutput.Format.BlockFrames = MemoryOutput.Format.Rate / MEMORY_OUTPUT_BLOCKS_PER_SECOND;
    }
}

void SoundMemoryOutput_SetRenderPerPump(int flag) { MemoryOutput.RenderPerPump = flag; }

// Appends the given number of frames to the recording and returns the mixer's result. The lock
// covers growing, mixing and capturing, so renders from the thread and from the program can't
// interleave.
int SoundMemoryOutput_Render(int frames) {
    if (!MemoryOutput.Open || frames <= 0) return -1;
    OUTPUT_LOCK lock;
    const SOUND_WAVE_FORMAT& format = SelfMixState.Output.Format;
    const size_t bytes = size_t(frames) * format.BlockAlign;
    auto* grown =
        static_cast<uint8_t*>(Memory_Realloc(MemoryOutput.Data, MemoryOutput.Bytes + bytes, MemoryOutputSourcePath,
                                             __LINE__));
    // If growing fails, Data and Bytes are still unchanged and the recording so far is kept.
    if (grown == nullptr) return -1;
    MemoryOutput.Data = grown;
    uint8_t* left = grown + MemoryOutput.Bytes;
    // Samples are interleaved: in 16-bit stereo the right channel starts 2 bytes after the left
    // and both advance by 4. Mono passes the same address for both channels.
    uint8_t* right = left + format.BitsPerSample / 8;
    MemoryOutput.Bytes += bytes;
    const int result = SelfMix_Render(left, format.Channels == 1 ? left : right, format.BlockAlign, frames);
    // The capture keeps 44,100 Hz 16-bit stereo only.
    if (SoundCaptureState.Capturing && format.FormatTag == SOUND_FORMAT_TAG_PCM && format.Channels == 2 &&
        format.BitsPerSample == 16 && format.SamplesPerSec == 44100) {
        SoundCapture_AddFrames(left, uint32_t(frames));
    }
    return result;
}

int SoundMemoryOutput_RenderBlock() { return SoundMemoryOutput_Render(MemoryOutput.Format.BlockFrames); }

// The pointer refers to the live recording. A later render may move the block, and clearing,
// closing or reopening frees it, so fetch it again after any of these.
const uint8_t* SoundMemoryOutput_GetData(size_t* bytes) {
    if (bytes != nullptr) *bytes = MemoryOutput.Bytes;
    return MemoryOutput.Data;
}

size_t SoundMemoryOutput_GetBytes() {
    if (!MemoryOutput.LockReady) return 0;
    OUTPUT_LOCK lock;
    return MemoryOutput.Bytes;
}

void SoundMemoryOutput_Clear() {
    // Before the first opening there is no lock to take.
    if (!MemoryOutput.LockReady) return FreeData();
    OUTPUT_LOCK lock;
    FreeData();
}

int SoundMemoryOutput_StartThread() {
    // One thread at most, and only while the output is open. The stop flag is cleared and the
    // event created before the thread exists, because its loop uses both.
    if (!MemoryOutput.Open || Thread_IsValid(&MemoryOutput.Thread)) return -1;
    MemoryOutput.StopThread = 0;
    MemoryOutput.ThreadDone = EventPlatform_Create(0);
    if (Thread_Create(&MemoryOutput.Thread, RenderLoop, nullptr) != 0) {
        EventPlatform_Close(MemoryOutput.ThreadDone);
        MemoryOutput.ThreadDone = nullptr;
        return -1;
    }
    Thread_SetPriority(&MemoryOutput.Thread, THREAD_PRIORITY_LEVEL_HIGHEST);
    // The new thread suspends itself first; it runs once a resume finds it so.
    while (Thread_Resume(&MemoryOutput.Thread) != 1) Thread_Sleep(0);
    return 0;
}

int SoundMemoryOutput_StopThread() {
    if (!Thread_IsValid(&MemoryOutput.Thread)) return -1;
    MemoryOutput.StopThread = 1;
    // The order matters: raise the flag, wait until the loop has reported its end, and only then
    // close the event it signals and delete the thread. The wait can last about one block.
    EventPlatform_Wait(MemoryOutput.ThreadDone);
    EventPlatform_Close(MemoryOutput.ThreadDone);
    MemoryOutput.ThreadDone = nullptr;
    Thread_Delete(&MemoryOutput.Thread);
    return 0;
}

// Does nothing unless the output is open and rendering per pump was switched on; then each call
// adds one block, so the length of the recording follows the number of passes, not the clock.
void SoundMemoryOutput_PumpStep() {
    if (MemoryOutput.Open && MemoryOutput.RenderPerPump) SoundMemoryOutput_RenderBlock();
}

}  // namespace Tovix
