// The DirectSound output: the device object, its primary buffer, a looping
// silent buffer that keeps the device awake, the device report of the log,
// and the buffer half: one static secondary buffer a sound buffer, with the
// library's own 3D calculation in place of a 3D engine.
#include <cstring>
#include <initializer_list>

#include "TvLog.h"
#include "TvSound.h"
#include "TvSoundWinInterfaces.h"

namespace Tovix {

namespace {

// DirectSound grants a control only if its flag was given at creation, so BufferSetFrequency,
// BufferApplyVolume and the pan depend on these bits. Global focus keeps a buffer audible while
// another program's window is in front.
constexpr DWORD SECONDARY_FLAGS = D_DSBCAPS_STATIC | D_DSBCAPS_CTRLFREQUENCY | D_DSBCAPS_CTRLPAN |
                                  D_DSBCAPS_CTRLVOLUME | D_DSBCAPS_GLOBALFOCUS | D_DSBCAPS_GETCURRENTPOSITION2;
// Without the frequency flag DirectSound refuses SetFrequency, so BufferSetFrequency returns -1 on
// a buffer made this way; volume and pan still work.
constexpr DWORD SECONDARY_FALLBACK_FLAGS = D_DSBCAPS_STATIC | D_DSBCAPS_CTRLPAN | D_DSBCAPS_CTRLVOLUME;
constexpr DWORD PRIMARY_RATE = 44100;
constexpr DWORD SILENT_RATE = 22050;
constexpr DWORD SILENT_BYTES = 18000;
constexpr float HEARING_RADIUS_DEFAULT = 14.0f;

// Device holds one reference, which SoundOutputState.OutputObject names as well without a
// reference of its own. Primary stays null when the device was adopted from DirectMusic, and
// Silent stays null when the silent buffer could not be made.
struct DIRECT_SOUND_STATE {
    D_IDirectSound* Device = nullptr;
    D_IDirectSoundBuffer* Primary = nullptr;
    D_IDirectSoundBuffer* Silent = nullptr;
};
DIRECT_SOUND_STATE DirectSound;

// The cast holds because BufferCreate stores nothing but a D_IDirectSoundBuffer here. The result
// is null after a failed create or a release, so the buffer functions test it first.
D_IDirectSoundBuffer* Secondary(SOUND_BUFFER* buffer) { return static_cast<D_IDirectSoundBuffer*>(buffer->PlatformObject); }

// The sizes follow from the arguments: 2 channels of 16 bits at 44100 Hz give a block of 4 bytes
// and 176400 bytes a second. The bits must be a multiple of 8, as the division drops any rest.
WAVEFORMATEX PcmFormat(int channels, int bits, DWORD rate) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = WORD(bits);
    format.nBlockAlign = WORD(bits / 8 * channels);
    format.nAvgBytesPerSec = DWORD(format.nBlockAlign) * rate;
    return format;
}

// A static secondary buffer with every control; a device that refuses them
// gets one with pan and volume only.
D_IDirectSoundBuffer* CreateSecondary(DWORD bytes, WAVEFORMATEX* format) {
    D_DSBUFFERDESC description{};
    // DirectSound tells the version of the record by its size and refuses one where it is not set.
    description.dwSize = sizeof description;
    description.dwFlags = SECONDARY_FLAGS;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = format;
    D_IDirectSoundBuffer* buffer = nullptr;
    if (SUCCEEDED(DirectSound.Device->CreateSoundBuffer(&description, &buffer, nullptr)) && buffer != nullptr) {
        return buffer;
    }
    // Size and format stay as they were; only the flags change for the second try.
    description.dwFlags = SECONDARY_FALLBACK_FLAGS;
    buffer = nullptr;
    if (SUCCEEDED(DirectSound.Device->CreateSoundBuffer(&description, &buffer, nullptr)) && buffer != nullptr) {
        return buffer;
    }
    return nullptr;
}

// The common way out of a start that has not yet published its device. Pass null when the caller
// has written its own log lines. Primary is not released here, so a caller must not leave one
// behind.
int FailStart(const char16_t* line) {
    if (line != nullptr) Log_AddTextUTF16(line);
    if (DirectSound.Device != nullptr) DirectSound.Device->Release();
    DirectSound.Device = nullptr;
    SoundOutputState.OutputObject = nullptr;
    return SOUND_OUTPUT_ATTEMPT_FAILED;
}

// Takes the best format the device reports for its primary buffer. A refusal is only logged, and
// the start goes on with the format the buffer already has.
void SetPrimaryFormat() {
    // The record starts at zero, so if GetCaps fills nothing in, the choice below falls to mono, 8
    // bit, 44100 Hz.
    D_DSCAPS caps{};
    caps.dwSize = sizeof caps;
    DirectSound.Device->GetCaps(&caps);
    const int channels = (caps.dwFlags & D_DSCAPS_PRIMARYSTEREO) ? 2 : 1;
    const int bits = (caps.dwFlags & D_DSCAPS_PRIMARY16BIT) ? 16 : 8;
    // A reported maximum below 44100 is taken as it is, for example 22050; a maximum of 96000, or
    // 0 for not reported, gives 44100.
    const DWORD rate =
        caps.dwMaxSecondarySampleRate != 0 && caps.dwMaxSecondarySampleRate < PRIMARY_RATE ? caps.dwMaxSecondarySampleRate
                                                                                            : PRIMARY_RATE;
    const WAVEFORMATEX format = PcmFormat(channels, bits, rate);
    if (FAILED(DirectSound.Primary->SetFormat(&format))) {
        Log_AddTextUTF16(u"DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
    }
}

// Silence played in a loop until the end.
void StartSilentBuffer() {
    // Sixteen bit samples are signed, so bytes of zero are silence. In 8 bit PCM silence is 128,
    // and the memset below would have to change with the format.
    WAVEFORMATEX format = PcmFormat(1, 16, SILENT_RATE);
    DirectSound.Silent = CreateSecondary(SILENT_BYTES, &format);
    if (DirectSound.Silent == nullptr) {
        Log_AddTextUTF16(u"無音バッファの作成に失敗しました");
        return;
    }
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    // The lock covers the whole buffer from its start. The interface may still answer in two
    // parts, so both are cleared when present.
    if (FAILED(DirectSound.Silent->Lock(0, SILENT_BYTES, &part1, &bytes1, &part2, &bytes2, 0))) {
        Log_AddTextUTF16(u"無音バッファのロックに失敗しました");
        // Released and set back to null, so that SoundSystem_TerminateDirectSound_Win passes over
        // it.
        DirectSound.Silent->Release();
        DirectSound.Silent = nullptr;
        return;
    }
    if (part1 != nullptr) std::memset(part1, 0, bytes1);
    if (part2 != nullptr) std::memset(part2, 0, bytes2);
    // Unlock must get the same pointers and sizes that Lock handed out, and comes before Play so
    // that the device sees the cleared data.
    DirectSound.Silent->Unlock(part1, bytes1, part2, bytes2);
    DirectSound.Silent->Play(0, 0, D_DSBPLAY_LOOPING);
}

// Called by DirectSound once for each device. TRUE asks for the next one; FALSE would end the list
// early. The casts hold because wchar_t has 16 bits on Windows.
BOOL CALLBACK LogDevice(GUID*, LPCWSTR description, LPCWSTR module, void*) {
    Log_AddFormatUTF16(u"Module Name : %15s   Description : %s ", reinterpret_cast<const char16_t*>(module),
                       reinterpret_cast<const char16_t*>(description));
    return TRUE;
}

const char16_t* Capable(DWORD flags, DWORD flag) { return (flags & flag) ? u"OK" : u"NO"; }

// Writes to the log only; a failure here ends the report and not the start. Two indent levels are
// opened, and each way out has to close both, or later log lines stay shifted.
void WriteDeviceReport() {
    Log_IndentIn();
    D_DSCAPS caps{};
    caps.dwSize = sizeof caps;
    DirectSound.Device->GetCaps(&caps);
    Log_AddTextUTF16(u"DirectSound デバイスを列挙します\n");
    Log_IndentIn();
    // Taken by name at run time. Once this succeeds, both remaining ways out call FreeDll, which
    // keeps the load count even.
    HMODULE module = SoundFamilyEntries.LoadDll(L"DSound.DLL");
    if (module == nullptr) {
        Log_AddTextUTF16(u"DSOUND.DLL のロードに失敗しました\n");
        Log_IndentOut();
        Log_IndentOut();
        return;
    }
    auto enumerate = reinterpret_cast<D_DirectSoundEnumerateWProc>(
        reinterpret_cast<void*>(SoundFamilyEntries.GetEntry(module, "DirectSoundEnumerateW")));
    if (enumerate == nullptr) {
        Log_AddTextUTF16(u"DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        Log_IndentOut();
        Log_IndentOut();
        SoundFamilyEntries.FreeDll(module);
        return;
    }
    // The enumeration calls LogDevice before it returns, so the DLL can be let go at the end of
    // this function.
    enumerate(LogDevice, nullptr);
    Log_IndentOut();
    // Rates are divided by 1000 and memory by 1024: 44100 shows as 44.10KHz and 1048576 bytes as
    // 1024.00KB.
    Log_AddFormatUTF16(u"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                       double(caps.dwMaxSecondarySampleRate) / 1000.0, double(caps.dwMinSecondarySampleRate) / 1000.0);
    Log_AddFormatUTF16(u"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n",
                       double(caps.dwTotalHwMemBytes) / 1024.0, double(caps.dwFreeHwMemBytes) / 1024.0);
    Log_AddTextUTF16(u"利用可能サンプリング精度\n");
    const DWORD f = caps.dwFlags;
    Log_AddFormatUTF16(u"  Primary    16bit = %s  8bit = %s ", Capable(f, D_DSCAPS_PRIMARY16BIT),
                       Capable(f, D_DSCAPS_PRIMARY8BIT));
    Log_AddFormatUTF16(u"  Secondary  16bit = %s  8bit = %s \n", Capable(f, D_DSCAPS_SECONDARY16BIT),
                       Capable(f, D_DSCAPS_SECONDARY8BIT));
    Log_AddTextUTF16(u"利用可能チャンネル\n");
    Log_AddFormatUTF16(u"  Primary    MONO = %s   STEREO = %s ", Capable(f, D_DSCAPS_PRIMARYMONO),
                       Capable(f, D_DSCAPS_PRIMARYSTEREO));
    Log_AddFormatUTF16(u"  Secondary  MONO = %s   STEREO = %s \n", Capable(f, D_DSCAPS_SECONDARYMONO),
                       Capable(f, D_DSCAPS_SECONDARYSTEREO));
    Log_IndentOut();
    SoundFamilyEntries.FreeDll(module);
}

// ---- The buffer half ----------------------------------------------------------

int BufferCreate(SOUND_BUFFER* buffer, uint32_t bytes, const SOUND_WAVE_FORMAT* format, SOUND_BUFFER* source, int) {
    // Cleared before anything can fail, so a failed create leaves null for the others to find.
    // Nothing is released here, so a buffer that still holds an object has to go through
    // BufferRelease first.
    buffer->PlatformObject = buffer->EffectVoice = buffer->ReverbEffect = buffer->VoiceCallback = nullptr;
    const SOUND_WAVE_FORMAT data = source != nullptr ? source->Format : *format;
    if (source != nullptr) bytes = uint32_t(data.BlockAlign) * source->FrameCount;
    WAVEFORMATEX wave = SoundWin_ToWaveFormat(data);
    buffer->PlatformChannelCount = data.Channels;
    buffer->PlatformObject = CreateSecondary(bytes, &wave);
    return buffer->PlatformObject != nullptr ? 0 : -1;
}

// The pointer is cleared after the release, so a second call does nothing and the other functions
// answer -1 from then on.
int BufferRelease(SOUND_BUFFER* buffer) {
    if (Secondary(buffer) != nullptr) Secondary(buffer)->Release();
    buffer->PlatformObject = nullptr;
    return 0;
}

// Offset and sizes are in bytes. A range that runs past the end of the buffer comes back as two
// parts, the second from the buffer's start; otherwise part2 is null with 0 bytes.
int BufferLock(SOUND_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* part1Bytes,
               void** part2, uint32_t* part2Bytes) {
    if (Secondary(buffer) == nullptr) return -1;
    // DWORD and uint32_t are different types of the same width, so the sizes go through locals
    // instead of a cast of the pointers. On failure the caller's sizes are left untouched.
    DWORD size1 = 0;
    DWORD size2 = 0;
    if (FAILED(Secondary(buffer)->Lock(offset, bytes, part1, &size1, part2, &size2, 0))) return -1;
    *part1Bytes = size1;
    *part2Bytes = size2;
    return 0;
}

// Expects the pointers from BufferLock and the bytes really written to each part.
int BufferUnlock(SOUND_BUFFER* buffer, void* part1, uint32_t part1Bytes, void* part2, uint32_t part2Bytes) {
    if (Secondary(buffer) == nullptr) return -1;
    return FAILED(Secondary(buffer)->Unlock(part1, part1Bytes, part2, part2Bytes)) ? -1 : 0;
}

// Starts at the current play position and does not rewind; for a start from the beginning
// BufferSetPosition has to be called first. On a buffer already playing, Play only takes over the
// new loop flag.
int BufferPlay(SOUND_BUFFER* buffer, int loop) {
    if (Secondary(buffer) == nullptr) return -1;
    return FAILED(Secondary(buffer)->Play(0, 0, loop ? D_DSBPLAY_LOOPING : 0)) ? -1 : 0;
}

// Stop leaves the play position where it is, so a later BufferPlay goes on from there. The second
// argument has no effect here.
int BufferStop(SOUND_BUFFER* buffer, int) {
    if (Secondary(buffer) == nullptr) return -1;
    return FAILED(Secondary(buffer)->Stop()) ? -1 : 0;
}

// Answers 1 for playing, 0 for stopped and -1 when there is no buffer or the status can't be read,
// so a plain test for nonzero would take an error for playing.
int BufferQueryPlaying(SOUND_BUFFER* buffer) {
    DWORD status = 0;
    if (Secondary(buffer) == nullptr || FAILED(Secondary(buffer)->GetStatus(&status))) return -1;
    return (status & D_DSBSTATUS_PLAYING) ? 1 : 0;
}

// Both positions are byte offsets from the start of the buffer. The bytes from play to write are
// already committed to the device and must not be rewritten.
int BufferGetPosition(SOUND_BUFFER* buffer, uint32_t* play, uint32_t* write) {
    if (Secondary(buffer) == nullptr) return -1;
    DWORD playCursor = 0;
    DWORD writeCursor = 0;
    Secondary(buffer)->GetCurrentPosition(&playCursor, &writeCursor);
    *play = playCursor;
    *write = writeCursor;
    return 0;
}

// Takes bytes, not frames: frame 1000 of a 16 bit stereo sound is byte 4000.
int BufferSetPosition(SOUND_BUFFER* buffer, uint32_t bytePosition) {
    if (Secondary(buffer) == nullptr) return -1;
    return FAILED(Secondary(buffer)->SetCurrentPosition(bytePosition)) ? -1 : 0;
}

int BufferGetFrequency(SOUND_BUFFER* buffer, uint32_t* hz) {
    DWORD frequency = 0;
    if (Secondary(buffer) == nullptr || FAILED(Secondary(buffer)->GetFrequency(&frequency))) return -1;
    *hz = frequency;
    return 0;
}

// DirectSound reads 0 as the rate of the buffer's own format. A buffer made with the fallback
// flags has no frequency control and gives -1.
int BufferSetFrequency(SOUND_BUFFER* buffer, uint32_t hz) {
    if (Secondary(buffer) == nullptr) return -1;
    return FAILED(Secondary(buffer)->SetFrequency(hz)) ? -1 : 0;
}

int BufferApplyVolume(SOUND_BUFFER* buffer) {
    D_IDirectSoundBuffer* secondary = Secondary(buffer);
    if (secondary == nullptr) return -1;
    int volume = 0;
    int pan = 0;
    // The two values go to DirectSound as they are, so they have to be in its units, hundredths of
    // a decibel: volume from -10000 to 0, pan from -10000 to 10000.
    SoundBuffer_PlatformVolumePan(buffer, &volume, &pan);
    // The two branches differ only in the order of the same two calls; a change to one belongs in
    // the other too.
    if (buffer->Format.Channels > 2) {
        secondary->SetVolume(volume);
        secondary->SetPan(pan);
    } else {
        secondary->SetPan(pan);
        secondary->SetVolume(volume);
    }
    return 0;
}

// Only a 3D buffer made from nothing gets the default radius. One made from a source keeps the
// radius it already has, since overwriting it would lose a value set on the source.
int BufferSetup3D(SOUND_BUFFER* buffer, SOUND_BUFFER* source, int threeD) {
    if (threeD && source == nullptr) buffer->HearingRadius = HEARING_RADIUS_DEFAULT;
    return 0;
}

// There is no 3D engine to pass vectors to; BufferApply3D works out the effect in software. The
// table uses this function for two of its entries.
int BufferSet3DVector(SOUND_BUFFER*, const float*) { return 0; }
int BufferSet3DRadius(SOUND_BUFFER*, float) { return 0; }

// The factors are stored in the buffer first because SoundBuffer_ApplyVolumePan is given nothing
// but the buffer. They are a snapshot: after the listener or the buffer moves, this has to run
// again.
int BufferApply3D(SOUND_BUFFER* buffer) {
    float volume = 0.0f;
    float pan = 0.0f;
    Sound3D_ComputeFactors(&SoundSystemState.Listener, buffer, &volume, &pan);
    buffer->ThreeDVolume = volume;
    buffer->ThreeDPan = pan;
    return SoundBuffer_ApplyVolumePan(buffer);
}

// No reverb here: nothing is left to do once a buffer stopped.
int BufferCycleStep(SOUND_BUFFER*) { return -1; }

// Filled by position, so the order must match the fields of the table type. Many entries share the
// signature int(SOUND_BUFFER*), and two of those swapped would still compile.
const SOUND_BUFFER_PLATFORM_TABLE DirectSoundBufferTable = {
    BufferCreate,      BufferRelease,      BufferLock,         BufferUnlock,       BufferPlay,
    BufferStop,        BufferQueryPlaying, BufferGetPosition,  BufferSetPosition,  BufferGetFrequency,
    BufferSetFrequency, BufferApplyVolume, BufferSetup3D,      BufferSet3DVector,  BufferSet3DVector,
    BufferSet3DRadius, BufferApply3D,      BufferCycleStep};

}  // namespace

// The device and the buffer table are published only after each required step has succeeded; until
// then a failure goes through FailStart. The silent buffer and the report follow later, in
// SoundSystem_AfterDirectSoundStart_Win.
int SoundSystem_InitializeDirectSound_Win() {
    Log_AddTextUTF16(u"DirectSound の初期化を行います\n");
    Log_AddTextUTF16(u"DirectSound インターフェースの取得を行います....  ");
    if (FAILED(SoundFamilyEntries.CreateInstance(D_CLSID_DirectSound, nullptr, CLSCTX_ALL, D_IID_IDirectSound,
                                                 reinterpret_cast<void**>(&DirectSound.Device))) ||
        DirectSound.Device == nullptr) {
        // Null here keeps FailStart from releasing a device that was never handed over.
        DirectSound.Device = nullptr;
        return FailStart(u"DirectSoundインターフェースの取得に失敗しました\n");
    }
    Log_AddTextUTF16(u"成功\n");
    Log_AddTextUTF16(u"引き続きインターフェースの初期化処理...  ");
    // An object made through COM must be initialised before its other methods work. Null selects
    // the default playback device.
    const HRESULT result = DirectSound.Device->Initialize(nullptr);
    if (FAILED(result)) {
        Log_AddTextUTF16(u"初期化に失敗しました\n");
        Log_AddFormatUTF16(u"エラーコード %x", unsigned(result));
        return FailStart(nullptr);
    }
    Log_AddTextUTF16(u"成功\n");
    // The desktop window: the device keeps playing whichever window is active.
    if (WinAPI.GetDesktopWindowFunc == nullptr ||
        FAILED(DirectSound.Device->SetCooperativeLevel(WinAPI.GetDesktopWindowFunc(), D_DSSCL_PRIORITY))) {
        return FailStart(u"DirectSoundの協調レベルの設定に失敗しました\n");
    }
    // A primary buffer is described without size or format, as DirectSound refuses both here; its
    // format is set afterwards through SetFormat.
    D_DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = D_DSBCAPS_PRIMARYBUFFER;
    if (FAILED(DirectSound.Device->CreateSoundBuffer(&description, &DirectSound.Primary, nullptr)) ||
        DirectSound.Primary == nullptr) {
        DirectSound.Primary = nullptr;
        return FailStart(u"DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    }
    // Needs the priority level set above, since DirectSound refuses a new primary format at the
    // normal level.
    SetPrimaryFormat();
    SoundOutputState.OutputObject = DirectSound.Device;
    SoundOutputState.BufferPlatform = &DirectSoundBufferTable;
    return 0;
}

// The performance set its device up itself (cooperative level and primary
// buffer are its own), so only the buffer table changes hands here.
int SoundSystem_AdoptDirectMusicSound_Win() {
    // OutputObject must already hold the device that InitAudio stored there. Its reference passes
    // to this side, and the end releases it like a device made here.
    DirectSound.Device = static_cast<D_IDirectSound*>(SoundOutputState.OutputObject);
    DirectSound.Primary = nullptr;
    DirectSound.Silent = nullptr;
    SoundOutputState.BufferPlatform = &DirectSoundBufferTable;
    return 0;
}

// Runs after either way of getting a device, own or adopted, since both fill DirectSound.Device. A
// missing silent buffer or report is not treated as a failed start.
int SoundSystem_AfterDirectSoundStart_Win() {
    StartSilentBuffer();
    if (DirectSound.Device != nullptr) WriteDeviceReport();
    return 0;
}

int SoundSystem_TerminateDirectSound_Win() {
    // The buffers go before the device that made them. Null entries are normal: an adopted device
    // has no Primary here.
    for (D_IDirectSoundBuffer** buffer : {&DirectSound.Primary, &DirectSound.Silent}) {
        if (*buffer == nullptr) continue;
        (*buffer)->Stop();
        (*buffer)->Release();
        *buffer = nullptr;
    }
    // Device and OutputObject name the same single reference, so it is released once and both are
    // cleared. When OutputObject holds the self mixer's marker instead, the release is left out.
    if (DirectSound.Device != nullptr && SoundOutputState.OutputObject != SoundOutput_SelfMixMarker()) {
        DirectSound.Device->Release();
    }
    DirectSound.Device = nullptr;
    SoundOutputState.OutputObject = nullptr;
    SoundOutputState.BufferPlatform = nullptr;
    Log_AddTextUTF16(u"DirectSound の終了処理は正常に終了しました\n");
    return 0;
}

}  // namespace Tovix
