// The ASIO output: a driver found in the registry, loaded in process through
// its class id, two output channels in double buffers the driver owns and
// fills from the self mixer on each buffer switch (called on the driver's
// thread). The registry rules of the search are portable; this file hands
// them the system's registry.
#include <cstring>

#include "TvLog.h"
#include "TvSoundAsio.h"
#include "TvWindow.h"
#include "TvSoundAsioWinInterfaces.h"
#include "TvSoundWinInterfaces.h"

namespace Tovix {

namespace {

// Only a request: initialization goes on when the driver refuses it, and the mix format takes the
// rate the driver then reports.
constexpr double ASIO_REQUESTED_RATE = 44100.0;
// Asio_BufferSwitch_Win names channels 0 and 1 directly, so a change here needs a change there
// too.
constexpr int ASIO_OUTPUT_CHANNELS = 2;

// The one driver in use and what was negotiated with it. Infos, SampleBytes and UsedSize are read
// on the driver's thread, so they must be final before start().
struct ASIO_WIN_STATE {
    ASIO_DRIVER_LIST List{};
    int Selected = 0;
    D_IASIO* Driver = nullptr;
    long MinSize = 0, MaxSize = 0, PreferredSize = 0, Granularity = 0, UsedSize = 0;
    D_ASIOBufferInfo Infos[ASIO_OUTPUT_CHANNELS]{};
    // Kept here and not on the stack, because the driver is handed its address and calls back long
    // after MakeBuffersAndStart has returned.
    D_ASIOCallbacks Callbacks{};
    int SampleBytes = 0;
    // True only from a successful createBuffers until the driver is released; termination disposes
    // buffers only then.
    bool BuffersMade = false;
};
ASIO_WIN_STATE Asio;

// ---- The system's registry for the driver search ------------------------------

int OpenRegistryKey(HKEY parent, const char16_t* name, void** key) {
    HKEY opened = nullptr;
    if (WinAPI.RegOpenKeyWFunc(parent, reinterpret_cast<LPCWSTR>(name), &opened) != ERROR_SUCCESS) return -1;
    *key = opened;
    return 0;
}

int OpenDriverRoot(void** key) { return OpenRegistryKey(HKEY_LOCAL_MACHINE, u"software\\asio", key); }
int OpenClassRoot(void** key) { return OpenRegistryKey(HKEY_CLASSES_ROOT, u"clsid", key); }

// Running past the last subkey also gives -1, so a caller counting index upwards stops there.
// nameChars counts characters, not bytes.
int EnumRegistryKey(void* key, int index, char16_t* name, int nameChars) {
    return WinAPI.RegEnumKeyWFunc(static_cast<HKEY>(key), DWORD(index), reinterpret_cast<LPWSTR>(name),
                                  DWORD(nameChars)) == ERROR_SUCCESS
               ? 0
               : -1;
}

int OpenRegistrySubKey(void* key, const char16_t* name, void** subKey) {
    HKEY opened = nullptr;
    if (WinAPI.RegOpenKeyExWFunc(static_cast<HKEY>(key), reinterpret_cast<LPCWSTR>(name), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS) {
        return -1;
    }
    *subKey = opened;
    return 0;
}

// Returns the bytes stored, not characters: a text of five UTF-16 units plus its terminator gives
// 12. A value larger than the given room fails with -1.
int QueryRegistryValue(void* key, const char16_t* valueName, void* data, int bytes) {
    DWORD type = 0;
    DWORD size = DWORD(bytes);
    // An empty name asks for the key's default value, which the system call takes as null.
    const LPCWSTR name = valueName[0] != 0 ? reinterpret_cast<LPCWSTR>(valueName) : nullptr;
    if (WinAPI.RegQueryValueExWFunc(static_cast<HKEY>(key), name, nullptr, &type, static_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS) {
        return -1;
    }
    return int(size);
}

void CloseRegistryKey(void* key) {
    // This entry is not among those AsioEntriesPresent demands, hence its own check; without it
    // the key just stays open.
    if (WinAPI.RegCloseKeyFunc != nullptr) WinAPI.RegCloseKeyFunc(static_cast<HKEY>(key));
}

void LowerCase(char16_t* text, int chars) {
    if (chars > 0) WinAPI.CharLowerBuffWFunc(reinterpret_cast<LPWSTR>(text), DWORD(chars));
}

int DriverFileExists(const char16_t* path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = WinAPI.FindFirstFileWFunc(reinterpret_cast<LPCWSTR>(path), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    WinAPI.FindCloseFunc(search);
    // The path must name a file: a directory of that name counts as not found.
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
}

int ClassIdFromText(const char16_t* text, uint8_t classId[ASIO_CLASS_ID_BYTES]) {
    CLSID converted{};
    if (FAILED(WinAPI.CLSIDFromStringFunc(reinterpret_cast<LPCOLESTR>(text), &converted))) return -1;
    // The bytes keep the memory layout of a CLSID, so LoadDriver can copy them straight back into
    // one.
    std::memcpy(classId, &converted, ASIO_CLASS_ID_BYTES);
    return 0;
}

// Filled by position, so the order must follow the fields of ASIO_REGISTRY_CALLS.
const ASIO_REGISTRY_CALLS SystemRegistry = {OpenDriverRoot,  OpenClassRoot,   EnumRegistryKey,
                                            OpenRegistrySubKey, QueryRegistryValue, CloseRegistryKey,
                                            LowerCase,       DriverFileExists, ClassIdFromText};

// Must hold before the search or the driver load, since the functions above call through these
// pointers unchecked.
bool AsioEntriesPresent() {
    return WinAPI.CharLowerBuffWFunc != nullptr && WinAPI.RegOpenKeyWFunc != nullptr &&
           WinAPI.RegEnumKeyWFunc != nullptr && WinAPI.RegOpenKeyExWFunc != nullptr &&
           WinAPI.RegQueryValueExWFunc != nullptr && WinAPI.FindFirstFileWFunc != nullptr &&
           WinAPI.FindCloseFunc != nullptr && WinAPI.CLSIDFromStringFunc != nullptr &&
           WinAPI.CoCreateInstanceFunc != nullptr;
}

// ---- Start-up -----------------------------------------------------------------

void ReleaseDriver() {
    if (Asio.Driver != nullptr) Asio.Driver->Release();
    Asio.Driver = nullptr;
    // The list entry holds a second copy of the pointer without a reference of its own, so it is
    // cleared along with the first. With an empty list, Count 0 keeps this from touching an entry.
    if (Asio.Selected < Asio.List.Count) Asio.List.Drivers[Asio.Selected].Driver = nullptr;
    Asio.BuffersMade = false;
}

// A failure once a driver was chosen: the driver goes, one level out, the line.
int AsioFail(const char16_t* line) {
    ReleaseDriver();
    Log_IndentOut();
    Log_AddTextUTF16(line);
    return SOUND_OUTPUT_ATTEMPT_FAILED;
}

int DisposeAndFail(const char16_t* line) {
    // Must come before AsioFail, which releases the driver and clears the pointer.
    Asio.Driver->disposeBuffers();
    return AsioFail(line);
}

int LoadDriver() {
    // Clamps the configured index into the list: with three drivers, 5 becomes 2 and -1 becomes 0.
    // The list must not be empty, which the caller has checked.
    Asio.Selected = Asio.Selected < 0 ? 0 : Asio.Selected >= Asio.List.Count ? Asio.List.Count - 1 : Asio.Selected;
    ASIO_DRIVER_ENTRY& entry = Asio.List.Drivers[Asio.Selected];
    CLSID classId{};
    std::memcpy(&classId, entry.ClassId, sizeof classId);
    Log_AddFormatUTF16(u"ASIOドライバをロードします");
    void* driver = nullptr;
    // ASIO drivers use their class id as the interface id too, so the same value is passed for
    // both.
    if (FAILED(WinAPI.CoCreateInstanceFunc(classId, nullptr, CLSCTX_INPROC_SERVER, classId, &driver)) ||
        driver == nullptr) {
        return AsioFail(u"ASIOドライバのロードに失敗しました\n");
    }
    Asio.Driver = static_cast<D_IASIO*>(driver);
    entry.Driver = driver;
    Log_AddFormatUTF16(u"ASIOドライバをロードに成功しました");
    Log_AddFormatUTF16(u"ASIOを初期化します");
    // Here 0 means failure, the reverse of the driver methods that return D_ASE_OK.
    if (Asio.Driver->init(Window_GetMainWindow()) == 0) return AsioFail(u"ASIOの初期化に失敗しました\n");
    Log_AddFormatUTF16(u"ASIOを初期化に成功しました");
    return 0;
}

int ReadBufferSize() {
    Log_AddFormatUTF16(u"ASIOのバッファサイズを取得します");
    if (Asio.Driver->getBufferSize(&Asio.MinSize, &Asio.MaxSize, &Asio.PreferredSize, &Asio.Granularity) !=
        D_ASE_OK) {
        return AsioFail(u"ASIOの作成可能なバッファサイズの取得に失敗しました\n");
    }
    // The preferred size is used as it is; the other three values are only logged.
    Asio.UsedSize = Asio.PreferredSize;
    Log_AddFormatUTF16(u"ASIOのバッファサイズの取得に成功しました");
    Log_AddFormatUTF16(u"\t最小バッファサイズ   : %d", int(Asio.MinSize));
    Log_AddFormatUTF16(u"\t最大バッファサイズ   : %d", int(Asio.MaxSize));
    Log_AddFormatUTF16(u"\t優先バッファサイズ   : %d", int(Asio.PreferredSize));
    Log_AddFormatUTF16(u"\tバッファサイズの粒度 : %d", int(Asio.Granularity));
    Log_AddFormatUTF16(u"\t使用するバッファサイズ : %d", int(Asio.UsedSize));
    return 0;
}

// The sample type of output channel 0; null (after the failure) when the
// mixer cannot write it.
const ASIO_SAMPLE_TYPE_INFO* ReadSampleType() {
    // Only direction and channel number are filled in; createBuffers later writes the two buffer
    // pointers of each channel.
    for (int channel = 0; channel < ASIO_OUTPUT_CHANNELS; ++channel) {
        Asio.Infos[channel] = D_ASIOBufferInfo{};
        Asio.Infos[channel].isInput = 0;
        Asio.Infos[channel].channelNum = channel;
    }
    Log_AddFormatUTF16(u"ASIOのチャンネル情報を取得します");
    D_ASIOChannelInfo info{};
    // Only channel 0 is asked, and its sample type is then used for both channels.
    info.channel = 0;
    info.isInput = 0;
    if (Asio.Driver->getChannelInfo(&info) != D_ASE_OK) {
        AsioFail(u"ASIOのチャンネル情報の取得に失敗しました\n");
        return nullptr;
    }
    Log_AddFormatUTF16(u"ASIOのチャンネル情報の取得に成功しました");
    const ASIO_SAMPLE_TYPE_INFO* type = AsioSampleType_Find(info.type);
    if (type != nullptr) Log_AddFormatUTF16(u"\tフォーマットタイプ : %s", type->Name);
    if (!AsioSampleType_IsPlayable(type)) {
        Log_AddFormatUTF16(u"\tフォーマットタイプ番号 : %d", int(info.type));
        AsioFail(u"ASIOのフォーマットタイプに対応していません\n");
        return nullptr;
    }
    return type;
}

int ReadSampleRate(double* rate) {
    Log_AddFormatUTF16(u"ASIOのサンプルレートを %dHz に設定します", int(ASIO_REQUESTED_RATE));
    // A refusal is only logged. If the driver stays at 48000, the query below returns 48000 and
    // the mixer is set up for that.
    Log_AddFormatUTF16(Asio.Driver->setSampleRate(ASIO_REQUESTED_RATE) == D_ASE_OK
                           ? u"ASIOのサンプルレートの設定に成功しました"
                           : u"ASIOのサンプルレートの設定に失敗しました");
    Log_AddFormatUTF16(u"ASIOのサンプルレートを取得します");
    if (Asio.Driver->getSampleRate(rate) != D_ASE_OK) return AsioFail(u"ASIOのサンプルレートの取得に失敗しました\n");
    Log_AddFormatUTF16(u"ASIOのサンプルレートの取得に成功しました");
    Log_AddFormatUTF16(u"\tサンプルレート : %.3f", *rate);
    return 0;
}

// Answering 0 to every selector tells the driver that no optional host feature is supported,
// including the time-info switch, whose callback is left null.
long AnswerNoMessage(long, long, void*, double*) { return 0; }

int MakeBuffersAndStart(const ASIO_SAMPLE_TYPE_INFO* type) {
    Log_AddFormatUTF16(u"ASIOのバッファを作成します");
    Asio.Callbacks = D_ASIOCallbacks{Asio_BufferSwitch_Win, Asio_SampleRateChanged_Win, AnswerNoMessage, nullptr};
    if (Asio.Driver->createBuffers(Asio.Infos, ASIO_OUTPUT_CHANNELS, Asio.UsedSize, &Asio.Callbacks) != D_ASE_OK) {
        return AsioFail(u"ASIOのバッファー作成に失敗しました\n");
    }
    Asio.BuffersMade = true;
    Log_AddFormatUTF16(u"ASIOのバッファの作成に成功しました");
    if (SelfMix_AllocWorkBuffer(type->FloatFlag, int(Asio.UsedSize)) != 0) {
        return DisposeAndFail(u"自前ミキシング作業用バッファの確保に失敗しました\n");
    }
    // Set ahead of start() so that it is in place when the first buffer switch arrives, and taken
    // back if starting fails.
    SoundOutputState.OutputObject = SoundOutput_SelfMixMarker();
    Log_AddFormatUTF16(u"ASIOのサウンドの再生を開始します");
    if (Asio.Driver->start() != D_ASE_OK) {
        SoundOutputState.OutputObject = nullptr;
        return DisposeAndFail(u"ASIOのサウンドの再生の開始に失敗しました\n");
    }
    return 0;
}

}  // namespace

int SoundSystem_InitializeAsio_Win() {
    SoundOutputState.SelfMixInUse = 1;
    Log_AddTextUTF16(u"ASIO の初期化を行います\n");
    if (!AsioEntriesPresent()) {
        Log_AddTextUTF16(u"ASIO の使用に必要な API が使用できませんでした\n");
        return SOUND_OUTPUT_ATTEMPT_FAILED;
    }
    if (AsioDrivers_Enumerate(&SystemRegistry, &Asio.List) == 0) {
        Log_IndentOut();
        Log_AddTextUTF16(u"ASIOドライバがみつかりませんでした\n");
        return SOUND_OUTPUT_ATTEMPT_FAILED;
    }
    Asio.Selected = SoundOutputState.AsioDriverIndex;
    // Each step that fails has already released the driver and logged the reason, so the failure
    // is just passed on.
    if (LoadDriver() != 0 || ReadBufferSize() != 0) return SOUND_OUTPUT_ATTEMPT_FAILED;
    const ASIO_SAMPLE_TYPE_INFO* type = ReadSampleType();
    double rate = 0;
    if (type == nullptr || ReadSampleRate(&rate) != 0) return SOUND_OUTPUT_ATTEMPT_FAILED;
    // The mix format and the sample size must be set before MakeBuffersAndStart, because rendering
    // can begin as soon as the driver starts.
    SelfMixState.Output = AsioSampleType_MixFormat(type, int(rate));
    // Bytes per sample in the driver's buffers: 24 bits give 3, 32 bits give 4.
    Asio.SampleBytes = type->Bits / 8;
    if (MakeBuffersAndStart(type) != 0) return SOUND_OUTPUT_ATTEMPT_FAILED;
    Log_IndentOut();
    Log_AddTextUTF16(u"ASIO の初期化に成功しました\n");
    return 0;
}

int SoundSystem_TerminateAsio_Win() {
    if (Asio.Driver != nullptr) {
        // Stopping comes first so that no buffer switch is asked for while the buffers are being
        // disposed; the driver is released last.
        Asio.Driver->stop();
        if (Asio.BuffersMade) Asio.Driver->disposeBuffers();
    }
    ReleaseDriver();
    return 0;
}

// Fills the half the driver names, 0 or 1, with one separate buffer for each channel and UsedSize
// samples in each.
void Asio_BufferSwitch_Win(long index, long) {
    const long half = index != 0 ? 1 : 0;
    SelfMix_Render(Asio.Infos[0].buffers[half], Asio.Infos[1].buffers[half], Asio.SampleBytes, int(Asio.UsedSize));
    // Tells the driver the half is filled. The result is ignored, as drivers may not support this
    // call.
    if (Asio.Driver != nullptr) Asio.Driver->outputReady();
}

void Asio_SampleRateChanged_Win(double rate) { AsioMixFormat_SetRate(&SelfMixState.Output, rate); }

}  // namespace Tovix
