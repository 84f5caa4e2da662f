// The Windows sound outputs as one output table: the selection loop over the
// platform's outputs, the stream thread, and the outputs built so far. MME
// waveOut is fed by the self mixer in two alternating blocks of 1/30 s; a
// feeder thread of the library refills and re-queues each block the device
// hands back; WASAPI, ASIO, XAudio2, DirectSound and the DirectMusic start
// have files of their own.
#include <atomic>

#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSound.h"
#include "TvThread.h"
#include "TvSoundWinInterfaces.h"

namespace Tovix {

// The device's callback: hands a returned block to the feeder thread.
void CALLBACK WaveOutCallback_Win(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR);

// Serves every caller that has a block length to report or none. The delay is blockFrames / rate
// in milliseconds: 1470 frames at 44100 Hz give 33.333 ms. The cast to double comes first, because
// an integer division would give 0.
void SoundWin_LogDeviceFormat(int channels, int bits, int validBits, int rate, int floatFlag, int blockFrames) {
    Log_AddFormatUTF16(u"チャンネル数  　   : %d ch", channels);
    Log_AddFormatUTF16(u"量子化ビット深度   : %d bit", bits);
    Log_AddFormatUTF16(u"有効ビット深度　   : %d bit", validBits);
    Log_AddFormatUTF16(u"サンプリングレート : %d Hz", rate);
    // Lines without their own line end are format lines of the log.
    Log_AddFormatUTF16(floatFlag ? u"データ形式         : 浮動小数点型" : u"データ形式         : 整数型");
    if (blockFrames > 0) Log_AddFormatUTF16(u"遅延時間           : %.3f ms", double(blockFrames) / rate * 1000.0);
}

namespace {

const char* const SoundWinSourcePath = "Source/Library/Main/Windows/TvSoundWin";
constexpr int WAVEOUT_RATE = 44100;
constexpr int WAVEOUT_CHANNELS = 2;
constexpr int WAVEOUT_BITS = 16;
// 44100 / 30 is exactly 1470 frames. A rate that 30 does not divide would be cut down to whole
// frames by the integer division in StartWaveOut.
constexpr int WAVEOUT_BLOCKS_PER_SECOND = 30;
// The device callback tells the headers apart as "first" or "not the first", so a count above 2
// needs a change there as well.
constexpr int WAVEOUT_HEADER_COUNT = 2;
constexpr int WAVEOUT_RETRY_MS = 5;
// Upper limit of one feeder sleep; the feeder looks at its flags again after this time even if no
// event came.
constexpr int WAVEOUT_FEEDER_WAIT_MS = 100;

enum class OPEN_OUTPUT { NONE, WAVE_OUT, WASAPI, ASIO, DIRECT_MUSIC, XAUDIO2, DIRECT_SOUND };
// Set only after a start has succeeded, and read by the release, the after-start step and the pump
// to pick the matching functions.
OPEN_OUTPUT OpenedOutput = OPEN_OUTPUT::NONE;

// Shared by the starting thread, the feeder thread and the device's callback. The atomics carry
// the signals between them; the plain fields are set up before the feeder starts and cleared after
// it has ended.
struct WAVE_OUT_STATE {
    HWAVEOUT Device = nullptr;
    WAVEHDR Headers[WAVEOUT_HEADER_COUNT]{};
    // One allocation for both headers; each header's lpData points into its own half.
    uint8_t* Blocks = nullptr;
    int BlockFrames = 0;
    int BlockAlign = 0;
    // 1 from the start of the shut-down: returned blocks are not re-queued.
    std::atomic<int> Closing{0};
    // One bit a header the device has handed back and the feeder refills.
    std::atomic<unsigned> Returned{0};
    // Ends the feeder's loop and its retry loop; StartFeeder clears it for the next start.
    std::atomic<int> StopFeeder{0};
    PLATFORM_EVENT Wake = nullptr;
    PLATFORM_EVENT FeederDone = nullptr;
    THREAD_RECORD Feeder{};
};
WAVE_OUT_STATE WaveOut;

// Describes the device's sample layout to the self mixer. For 2 channels of 16 bits at 44100 Hz
// the frame is 2 * 16 / 8 = 4 bytes and the byte rate 176400.
void SetSelfMixFormat(int rate, int channels, int bits, int validBits, int floatFlag) {
    SELFMIX_OUTPUT_FORMAT output{};
    output.Format.FormatTag = floatFlag ? SOUND_FORMAT_TAG_FLOAT : SOUND_FORMAT_TAG_PCM;
    output.Format.Channels = uint16_t(channels);
    output.Format.SamplesPerSec = uint32_t(rate);
    output.Format.BitsPerSample = uint16_t(bits);
    output.Format.BlockAlign = uint16_t(channels * bits / 8);
    output.Format.AvgBytesPerSec = uint32_t(output.Format.BlockAlign) * uint32_t(rate);
    output.ValidBits = validBits;
    output.FloatFlag = floatFlag;
    output.BigEndian = 0;
    output.RightJustified = 0;
    SelfMixState.Output = output;
}

// Renders one block into a header's data: left at the start, right one
// sample later.
void RenderBlock(WAVEHDR* header) {
    // Left starts at byte 0 and right at byte 2, both with a stride of 4. Over 1470 frames the
    // last right sample fills bytes 5878 and 5879 of the 5880.
    auto* data = reinterpret_cast<uint8_t*>(header->lpData);
    SelfMix_Render(data, data + WAVEOUT_BITS / 8, WaveOut.BlockAlign, WaveOut.BlockFrames);
}

// Re-queues a refilled header; a refused write is logged and tried again, so
// both headers stay in rotation.
void QueueHeader(WAVEHDR* header) {
    // Both flags are tested before each try, so a device that keeps refusing cannot hold the
    // feeder past a shut-down: StopFeeder waits for this thread without a time limit.
    while (!WaveOut.Closing.load() && !WaveOut.StopFeeder.load()) {
        if (WinAPI.waveOutWriteFunc(WaveOut.Device, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) return;
        Log_AddTextUTF16(u"waveOutWrite が失敗しました\n");
        Thread_Sleep(WAVEOUT_RETRY_MS);
    }
}

// Sleeps until the callback reports a block, then renders and re-queues it here, outside the
// callback.
void WaveOutFeeder(THREAD_RECORD*, void*) {
    while (!WaveOut.StopFeeder.load()) {
        EventPlatform_TimedWait(WaveOut.Wake, WAVEOUT_FEEDER_WAIT_MS);
        // Reads and clears in one step. A bit the callback sets after this stays for the next
        // round, where a separate load and store could lose it.
        const unsigned returned = WaveOut.Returned.exchange(0);
        for (int i = 0; i < WAVEOUT_HEADER_COUNT; ++i) {
            if (!(returned & (1u << i)) || WaveOut.Closing.load()) continue;
            RenderBlock(&WaveOut.Headers[i]);
            QueueHeader(&WaveOut.Headers[i]);
        }
    }
    // The last act of the thread: StopFeeder closes both events once this one is set.
    EventPlatform_Set(WaveOut.FeederDone);
}

// On failure the events already made stay in WaveOut; the caller's ReleaseWaveOut closes them.
bool StartFeeder() {
    WaveOut.StopFeeder = 0;
    WaveOut.Returned = 0;
    WaveOut.Wake = EventPlatform_Create(0);
    WaveOut.FeederDone = EventPlatform_Create(0);
    if (WaveOut.Wake == nullptr || WaveOut.FeederDone == nullptr ||
        Thread_Create(&WaveOut.Feeder, WaveOutFeeder, nullptr) != 0) {
        return false;
    }
    Thread_SetPriority(&WaveOut.Feeder, THREAD_PRIORITY_LEVEL_HIGHEST);
    while (Thread_Resume(&WaveOut.Feeder) != 1) Thread_Sleep(0);
    return true;
}

// Can be called after a partial start: the thread part is skipped when no thread exists, and null
// events are not closed. The flag is set before the wake-up so that the woken feeder sees it.
void StopFeeder() {
    if (Thread_IsValid(&WaveOut.Feeder)) {
        WaveOut.StopFeeder = 1;
        EventPlatform_Set(WaveOut.Wake);
        EventPlatform_Wait(WaveOut.FeederDone);
        Thread_Delete(&WaveOut.Feeder);
    }
    if (WaveOut.Wake != nullptr) EventPlatform_Close(WaveOut.Wake);
    if (WaveOut.FeederDone != nullptr) EventPlatform_Close(WaveOut.FeederDone);
    WaveOut.Wake = nullptr;
    WaveOut.FeederDone = nullptr;
}

// Releases whatever a start got done; preparedHeaders says how many headers, from the first, were
// prepared. Closing is set first, so the callback no longer touches the Wake event that StopFeeder
// closes.
void ReleaseWaveOut(int preparedHeaders) {
    WaveOut.Closing = 1;
    StopFeeder();
    if (WaveOut.Device != nullptr) {
        // The reset hands back all queued blocks. Without it, unpreparing a header still in the
        // queue would be refused, and the blocks could not be freed.
        WinAPI.waveOutResetFunc(WaveOut.Device);
        for (int i = 0; i < preparedHeaders; ++i) {
            WinAPI.waveOutUnprepareHeaderFunc(WaveOut.Device, &WaveOut.Headers[i], sizeof(WAVEHDR));
        }
        WinAPI.waveOutCloseFunc(WaveOut.Device);
    }
    WaveOut.Device = nullptr;
    if (WaveOut.Blocks != nullptr) Memory_Free(WaveOut.Blocks);
    WaveOut.Blocks = nullptr;
}

// The common way out of a failed start: leaves the indent StartWaveOut opened, logs the reason,
// undoes the partial start and gives the answer for a failed attempt.
int WaveOutFail(const char16_t* line, int preparedHeaders) {
    Log_IndentOut();
    Log_AddTextUTF16(line);
    ReleaseWaveOut(preparedHeaders);
    return SOUND_OUTPUT_ATTEMPT_FAILED;
}

bool WaveOutEntriesPresent() {
    return WinAPI.waveOutOpenFunc != nullptr && WinAPI.waveOutCloseFunc != nullptr &&
           WinAPI.waveOutPrepareHeaderFunc != nullptr && WinAPI.waveOutUnprepareHeaderFunc != nullptr &&
           WinAPI.waveOutWriteFunc != nullptr && WinAPI.waveOutResetFunc != nullptr;
}

// Opens the default device, builds and prepares both blocks, starts the feeder and then queues the
// first sound. Each failure passes WaveOutFail the number of headers prepared so far.
int StartWaveOut() {
    SoundOutputState.SelfMixInUse = 1;
    Log_AddTextUTF16(u"MME waveOut の初期化を行います\n");
    Log_IndentIn();
    // An earlier release leaves this at 1, which would make the callback ignore returned blocks.
    WaveOut.Closing = 0;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WAVEOUT_CHANNELS;
    format.nSamplesPerSec = WAVEOUT_RATE;
    format.wBitsPerSample = WAVEOUT_BITS;
    format.nBlockAlign = WAVEOUT_CHANNELS * WAVEOUT_BITS / 8;
    format.nAvgBytesPerSec = format.nBlockAlign * WAVEOUT_RATE;
    WaveOut.BlockFrames = WAVEOUT_RATE / WAVEOUT_BLOCKS_PER_SECOND;
    WaveOut.BlockAlign = format.nBlockAlign;
    SetSelfMixFormat(WAVEOUT_RATE, WAVEOUT_CHANNELS, WAVEOUT_BITS, WAVEOUT_BITS, 0);
    SoundWin_LogDeviceFormat(WAVEOUT_CHANNELS, WAVEOUT_BITS, WAVEOUT_BITS, WAVEOUT_RATE, 0, WaveOut.BlockFrames);
    if (SelfMix_AllocWorkBuffer(0, WaveOut.BlockFrames) != 0) {
        return WaveOutFail(u"自前ミキシング作業用バッファの確保に失敗しました\n", 0);
    }
    // The entry check stands first, so the open function is not called through a null pointer.
    if (!WaveOutEntriesPresent() ||
        WinAPI.waveOutOpenFunc(&WaveOut.Device, WAVE_MAPPER, &format, DWORD_PTR(WaveOutCallback_Win), 0,
                               CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        // A null device makes ReleaseWaveOut skip the reset and close calls.
        WaveOut.Device = nullptr;
        return WaveOutFail(u"waveOutOpen が失敗しました\n", 0);
    }
    // 4 bytes * 1470 frames = 5880 bytes a block, 11760 for both.
    const uint32_t blockBytes = uint32_t(WaveOut.BlockAlign) * uint32_t(WaveOut.BlockFrames);
    WaveOut.Blocks = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(blockBytes) * WAVEOUT_HEADER_COUNT,
                                                              SoundWinSourcePath, __LINE__));
    if (WaveOut.Blocks == nullptr) return WaveOutFail(u"waveOutWrite 用のバッファの確保に失敗しました\n", 0);
    for (int i = 0; i < WAVEOUT_HEADER_COUNT; ++i) {
        WAVEHDR& header = WaveOut.Headers[i];
        header = WAVEHDR{};
        header.lpData = reinterpret_cast<LPSTR>(WaveOut.Blocks + size_t(blockBytes) * i);
        header.dwBufferLength = blockBytes;
        header.dwLoops = 1;
        if (WinAPI.waveOutPrepareHeaderFunc(WaveOut.Device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            // Header i itself is not prepared, so i is the count to undo: a failure at i = 1
            // unprepares header 0 only.
            return WaveOutFail(u"waveOutPrepareHeader が失敗しました\n", i);
        }
    }
    // The feeder must run before the first write, since a written block can come back at any time
    // after it.
    if (!StartFeeder()) return WaveOutFail(u"waveOutWrite が失敗しました\n", WAVEOUT_HEADER_COUNT);
    // Both blocks are queued at the start, about 67 ms of sound, so one plays while the other is
    // refilled.
    for (WAVEHDR& header : WaveOut.Headers) {
        RenderBlock(&header);
        if (WinAPI.waveOutWriteFunc(WaveOut.Device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            return WaveOutFail(u"waveOutWrite が失敗しました\n", WAVEOUT_HEADER_COUNT);
        }
    }
    Log_IndentOut();
    Log_AddTextUTF16(u"MME waveOut の初期化は正常に終了しました\n");
    SoundOutputState.OutputObject = SoundOutput_SelfMixMarker();
    OpenedOutput = OPEN_OUTPUT::WAVE_OUT;
    return 0;
}

int StartWasapi() {
    const int result = SoundSystem_InitializeWasapi_Win();
    if (result == 0) OpenedOutput = OPEN_OUTPUT::WASAPI;
    return result;
}

int StartAsio() {
    const int result = SoundSystem_InitializeAsio_Win();
    if (result == 0) OpenedOutput = OPEN_OUTPUT::ASIO;
    return result;
}

// The DirectSound object the DirectMusic performance made becomes the
// DirectSound output's device: sounds make their buffers on it.
int StartDirectMusic() {
    // Failed and fatal answers both go back unchanged. The DirectSound release later serves this
    // output too, because the adopted object becomes that output's device.
    const int result = SoundSystem_InitializeDirectMusic_Win();
    if (result != 0) return result;
    OpenedOutput = OPEN_OUTPUT::DIRECT_MUSIC;
    return SoundSystem_AdoptDirectMusicSound_Win();
}

int StartXAudio2() {
    const int result = SoundSystem_InitializeXAudio2_Win();
    if (result == 0) OpenedOutput = OPEN_OUTPUT::XAUDIO2;
    return result;
}

int StartDirectSound() {
    const int result = SoundSystem_InitializeDirectSound_Win();
    if (result == 0) OpenedOutput = OPEN_OUTPUT::DIRECT_SOUND;
    return result;
}

int AfterFamilyStart() {
    if (OpenedOutput == OPEN_OUTPUT::XAUDIO2) return SoundSystem_AfterXAudio2Start_Win();
    if (OpenedOutput == OPEN_OUTPUT::DIRECT_SOUND || OpenedOutput == OPEN_OUTPUT::DIRECT_MUSIC) {
        return SoundSystem_AfterDirectSoundStart_Win();
    }
    return 0;
}

// Filled by position, and the entries share one signature: swapping two of them would still
// compile.
const SOUND_OUTPUT_ATTEMPTS WindowsAttempts = {StartDirectMusic, StartAsio,        StartWaveOut,    StartWasapi,
                                               StartXAudio2,     StartDirectSound, AfterFamilyStart};

}  // namespace

// Runs in the driver's context, where waveOut functions must not be called, as that can deadlock.
// It therefore only sets the header's bit and then wakes the feeder; the bit comes first so the
// woken feeder finds it.
void CALLBACK WaveOutCallback_Win(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR header, DWORD_PTR) {
    if (WaveOut.Closing.load() || message != WOM_DONE) return;
    const int index = reinterpret_cast<WAVEHDR*>(header) == &WaveOut.Headers[0] ? 0 : 1;
    WaveOut.Returned.fetch_or(1u << index);
    EventPlatform_Set(WaveOut.Wake);
}

int SoundSystem_InitializeOutput_Win() {
    WinAPI_EnsureLoaded();
    return SoundOutput_Select(&WindowsAttempts);
}

int SoundSystem_StartStreamThread_Win() {
    StreamThread_Start();
    SoundOutput_WriteFamilySuccessLine();
    return 0;
}

int StreamThread_Stop_Win() { return StreamThread_Stop(); }

// Releases the MIDI part first, then the one output that opened. OpenedOutput goes back to NONE,
// so a second call does not release the output again.
int SoundSystem_TerminateOutput_Win() {
    SoundSystem_TerminateMidi_Win();
    if (OpenedOutput == OPEN_OUTPUT::WAVE_OUT) ReleaseWaveOut(WAVEOUT_HEADER_COUNT);
    if (OpenedOutput == OPEN_OUTPUT::WASAPI) SoundSystem_TerminateWasapi_Win();
    if (OpenedOutput == OPEN_OUTPUT::XAUDIO2) SoundSystem_TerminateXAudio2_Win();
    if (OpenedOutput == OPEN_OUTPUT::DIRECT_SOUND || OpenedOutput == OPEN_OUTPUT::DIRECT_MUSIC) {
        SoundSystem_TerminateDirectSound_Win();
    }
    if (OpenedOutput == OPEN_OUTPUT::ASIO) SoundSystem_TerminateAsio_Win();
    OpenedOutput = OPEN_OUTPUT::NONE;
    SoundOutputState.OutputObject = nullptr;
    SoundOutputState.SelfMixInUse = 0;
    SoundOutputState.BufferPlatform = nullptr;
    return 0;
}

namespace {

// Only WASAPI has work here; the other outputs answer 0.
int OutputPumpStep() {
    return OpenedOutput == OPEN_OUTPUT::WASAPI ? SoundSystem_RestartWasapiIfDeviceChanged_Win() : 0;
}

const SOUND_OUTPUT_TABLE WindowsOutputTable = {u"Windows", SoundSystem_InitializeOutput_Win,
                                               SoundSystem_StartStreamThread_Win, StreamThread_Stop_Win,
                                               SoundSystem_TerminateOutput_Win, OutputPumpStep};

}  // namespace

const SOUND_OUTPUT_TABLE* SoundPlatform_GetDefaultOutput() { return &WindowsOutputTable; }


}  // namespace Tovix
