// The WASAPI output: the default render endpoint in shared mode (timer
// driven) or, when asked for, exclusive mode (event driven), fed by the self
// mixer from a play thread of its own. A change of the default device is
// noted by the notification object and acted on by the next pump pass, which
// opens the output again on the new device.
#include <atomic>
#include <cstring>
#include <new>

#include "TvLog.h"
#include "TvPlatform.h"
#include "TvSound.h"
#include "TvThread.h"
#include "TvSoundWinInterfaces.h"

namespace Tovix {

// The notification object: only the default render device of the console
// role matters.
class D_CMMNotificationClient final : public D_IMMNotificationClient {
public:
    // By COM's rules the reference is counted before the pointer goes out, and an unknown id sets
    // the pointer to null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualGUID(id, D_IID_IUnknown) || IsEqualGUID(id, D_IID_IMMNotificationClient)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is atomic because the system may hold and drop references from threads of its own.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++References); }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the object, and its counter with it, may be gone after the
        // delete.
        const long left = --References;
        if (left == 0) delete this;
        return ULONG(left);
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(D_EDataFlow flow, D_ERole role, LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

private:
    // Starts at 1 for the creator; ReleaseWasapi gives that reference back.
    std::atomic<long> References{1};
};

namespace {

// Limits how long the play thread sleeps when no event comes. It then looks at Run again, so the
// end of the output is held up by about 2 seconds at most in that wait.
constexpr int WASAPI_EVENT_WAIT_MS = 2000;
// WASAPI counts time in units of 100 ns, so a period of 100000 is 10 ms.
constexpr LONGLONG HUNDRED_NS_PER_MS = 10000;
// The order is the preference: the searches take the first match, and the first rate with the
// first format is also the opening proposal in exclusive mode.
constexpr int WASAPI_EXCLUSIVE_RATES[] = {44100, 48000, 88200, 96000, 176400, 192000};
struct WASAPI_SEARCH_FORMAT {
    int Bits, ValidBits, Float;
};
// Container bits, bits used and the float flag: {32, 24, 0} is 24 bit sound in a 32 bit container.
constexpr WASAPI_SEARCH_FORMAT WASAPI_EXCLUSIVE_FORMATS[] = {
    {16, 16, 0}, {24, 24, 0}, {32, 24, 0}, {32, 32, 0}, {32, 32, 1}};

// Shared by three sides: the calling thread, the play thread and the system's notification calls.
// Only Run and DeviceChanged change while the others run, so those two are atomic. What the play
// thread reads besides is set before it starts and released after it has ended.
struct WASAPI_STATE {
    D_IMMDeviceEnumerator* Enumerator = nullptr;
    D_CMMNotificationClient* Notification = nullptr;
    bool Registered = false;
    D_IMMDevice* Device = nullptr;
    D_IAudioClient* Client = nullptr;
    D_IAudioClock* Clock = nullptr;
    D_IAudioRenderClient* Render = nullptr;
    WAVEFORMATEX* MixFormat = nullptr;
    HANDLE Event = nullptr;
    THREAD_RECORD Thread{};
    PLATFORM_EVENT ThreadDone = nullptr;
    std::atomic<int> Run{0};
    std::atomic<int> DeviceChanged{0};
    // All three are in units of 100 ns.
    LONGLONG Period = 0, DefaultPeriod = 0, MinimumPeriod = 0;
    UINT32 BufferFrames = 0;
    int Exclusive = 0;
    D_WAVEFORMATEXTENSIBLE Format{};
};
WASAPI_STATE Wasapi;

template <typename T>
void ReleaseInterface(T** object) {
    if (*object != nullptr) (*object)->Release();
    *object = nullptr;
}

// Float comes in two spellings: the plain float tag, or the extensible tag with the float subtype.
bool IsFloatFormat(const D_WAVEFORMATEXTENSIBLE& format) {
    if (format.Format.wFormatTag == SOUND_FORMAT_TAG_FLOAT) return true;
    return format.Format.wFormatTag == D_WAVE_FORMAT_EXTENSIBLE &&
           IsEqualGUID(format.SubFormat, D_KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
}

// The device format as the self mixer writes it: left and right at the start
// of each frame, further channels left silent, narrow samples in the high
// bits of their container.
void FollowDeviceFormat() {
    const WAVEFORMATEX& f = Wasapi.Format.Format;
    SELFMIX_OUTPUT_FORMAT output{};
    const int floatFlag = IsFloatFormat(Wasapi.Format) ? 1 : 0;
    output.Format.FormatTag = floatFlag ? SOUND_FORMAT_TAG_FLOAT : SOUND_FORMAT_TAG_PCM;
    output.Format.Channels = f.nChannels;
    output.Format.SamplesPerSec = f.nSamplesPerSec;
    output.Format.BitsPerSample = f.wBitsPerSample;
    output.Format.BlockAlign = f.nBlockAlign;
    output.Format.AvgBytesPerSec = f.nAvgBytesPerSec;
    // A plain format reports no valid bits; then the whole container counts.
    output.ValidBits = Wasapi.Format.ValidBitsPerSample != 0 ? Wasapi.Format.ValidBitsPerSample : f.wBitsPerSample;
    output.FloatFlag = floatFlag;
    output.RightJustified = 0;
    // The mixer writes in this format, so it has to follow each change of Wasapi.Format.
    // SetSearchFormat and TakeMixFormat therefore both end with this function.
    SelfMixState.Output = output;
}

// Describes stereo only. 44100 Hz with {24, 24, 0} gives a frame of 6 bytes and 264600 bytes a
// second.
void SetSearchFormat(int rate, const WASAPI_SEARCH_FORMAT& kind) {
    D_WAVEFORMATEXTENSIBLE& f = Wasapi.Format;
    f = D_WAVEFORMATEXTENSIBLE{};
    f.Format.wFormatTag = D_WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = DWORD(rate);
    f.Format.wBitsPerSample = WORD(kind.Bits);
    f.Format.nBlockAlign = WORD(2 * kind.Bits / 8);
    f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * DWORD(rate);
    f.Format.cbSize = D_WAVE_FORMAT_EXTENSIBLE_EXTRA;
    f.ValidBitsPerSample = WORD(kind.ValidBits);
    f.ChannelMask = D_SPEAKER_FRONT_LEFT_RIGHT;
    f.SubFormat = kind.Float ? D_KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : D_KSDATAFORMAT_SUBTYPE_PCM;
    FollowDeviceFormat();
}

void TakeMixFormat(const WAVEFORMATEX* mix) {
    D_WAVEFORMATEXTENSIBLE& f = Wasapi.Format;
    f = D_WAVEFORMATEXTENSIBLE{};
    // The longer record is copied only when tag and size both say it is there; otherwise the copy
    // would read past the end of what the device returned.
    const size_t bytes = mix->wFormatTag == D_WAVE_FORMAT_EXTENSIBLE && mix->cbSize >= D_WAVE_FORMAT_EXTENSIBLE_EXTRA
                             ? sizeof f
                             : sizeof(WAVEFORMATEX);
    std::memcpy(&f, mix, bytes);
    // The short record has no such field, so the container size is filled in for it.
    if (bytes == sizeof(WAVEFORMATEX)) f.ValidBitsPerSample = mix->wBitsPerSample;
    FollowDeviceFormat();
}

void LogFormat() {
    const WAVEFORMATEX& f = Wasapi.Format.Format;
    // The valid bits come from the mixer's copy, so FollowDeviceFormat must have run for the
    // current format.
    SoundWin_LogDeviceFormat(f.nChannels, f.wBitsPerSample, SelfMixState.Output.ValidBits, int(f.nSamplesPerSec),
                             IsFloatFormat(Wasapi.Format) ? 1 : 0, 0);
}

// Renders frames into the device's buffer: silence first, for the channels
// beyond two.
void RenderInto(BYTE* data, UINT32 frames) {
    const WORD blockAlign = Wasapi.Format.Format.nBlockAlign;
    std::memset(data, 0, size_t(frames) * blockAlign);
    // The right channel starts one sample after the left, and both advance by whole frames. With
    // six channels of 32 bit float that is right at byte 4 and frames 24 bytes apart; the other
    // four channels keep the zeros.
    SelfMix_Render(data, data + Wasapi.Format.Format.wBitsPerSample / 8, blockAlign, int(frames));
}

// Feeds the device until Run becomes 0. A failed call only skips the turn, and each skip comes
// back to the test of Run, so the thread can still be ended while the device is failing.
void WasapiPlayThread_Win(THREAD_RECORD*, void*) {
    const bool exclusive = Wasapi.Exclusive != 0;
    // Half a period, so the buffer is refilled before it runs dry: 100000 gives 5 ms. Periods
    // under 2 ms would divide to 0 and are raised to 1 below.
    LONGLONG sleepMs = Wasapi.Period / (2 * HUNDRED_NS_PER_MS);
    if (sleepMs < 1) sleepMs = 1;
    while (Wasapi.Run.load()) {
        UINT32 frames = 0;
        if (exclusive) {
            if (WinAPI.WaitForSingleObjectFunc(Wasapi.Event, WASAPI_EVENT_WAIT_MS) != WAIT_OBJECT_0) continue;
            // In event driven exclusive mode each event asks for one whole buffer, so there is no
            // padding to subtract.
            if (FAILED(Wasapi.Client->GetBufferSize(&frames))) continue;
        } else {
            Thread_Sleep(int(sleepMs));
            UINT32 queued = 0;
            // The padding is what the device has not played yet, and only the rest may be written:
            // with 1056 frames in all and 480 queued, 576 are rendered. A full buffer means
            // another sleep.
            if (FAILED(Wasapi.Client->GetCurrentPadding(&queued)) || queued >= Wasapi.BufferFrames) continue;
            frames = Wasapi.BufferFrames - queued;
        }
        BYTE* data = nullptr;
        if (FAILED(Wasapi.Render->GetBuffer(frames, &data))) continue;
        RenderInto(data, frames);
        // Hands back as many frames as GetBuffer was asked for; each successful GetBuffer needs
        // this before the next one.
        Wasapi.Render->ReleaseBuffer(frames, 0);
    }
    // The last act of the thread: it uses no WASAPI object after this, and ReleaseWasapi waits for
    // it before releasing them.
    EventPlatform_Set(Wasapi.ThreadDone);
}

// Takes down whatever exists, so it also serves a start that broke off halfway. Each field is
// cleared after its release, which makes a second call do nothing.
void ReleaseWasapi() {
    // The thread goes first, because it uses the client, the renderer and the event released
    // below. The wait needs a thread that has really started, or nobody would set ThreadDone.
    if (Thread_IsValid(&Wasapi.Thread)) {
        Wasapi.Run = 0;
        EventPlatform_Wait(Wasapi.ThreadDone);
        Thread_Delete(&Wasapi.Thread);
    }
    if (Wasapi.ThreadDone != nullptr) EventPlatform_Close(Wasapi.ThreadDone);
    Wasapi.ThreadDone = nullptr;
    if (Wasapi.Client != nullptr) Wasapi.Client->Stop();
    ReleaseInterface(&Wasapi.Render);
    if (Wasapi.Event != nullptr) WinAPI.CloseHandleFunc(Wasapi.Event);
    Wasapi.Event = nullptr;
    ReleaseInterface(&Wasapi.Clock);
    ReleaseInterface(&Wasapi.Client);
    ReleaseInterface(&Wasapi.Device);
    // Must come while the enumerator still exists and before the notification object is released,
    // or the system could call an object that is gone.
    if (Wasapi.Registered) Wasapi.Enumerator->UnregisterEndpointNotificationCallback(Wasapi.Notification);
    Wasapi.Registered = false;
    ReleaseInterface(&Wasapi.Enumerator);
    ReleaseInterface(&Wasapi.Notification);
    // GetMixFormat allocates with the COM allocator, so the record goes back the same way. After a
    // complete start it has already been freed.
    if (Wasapi.MixFormat != nullptr) WinAPI.CoTaskMemFreeFunc(Wasapi.MixFormat);
    Wasapi.MixFormat = nullptr;
}

// A failure: everything made so far released, one level out, the line.
int WasapiFail(const char16_t* line, bool exclusiveRetry = false, const char16_t* retryLine = nullptr) {
    ReleaseWasapi();
    SelfMix_FreeWorkBuffer();
    Log_IndentOut();
    // ReleaseWasapi leaves Exclusive alone, so it can still be read here.
    if (exclusiveRetry && Wasapi.Exclusive) {
        Log_AddTextUTF16(retryLine != nullptr ? retryLine
                                               : u"排他モードでの初期化に失敗したので共有モードでの初期化を試行します\n");
        return SOUND_OUTPUT_ATTEMPT_RETRY_SHARED;
    }
    Log_AddTextUTF16(line);
    return SOUND_OUTPUT_ATTEMPT_FAILED;
}

// For the log only: a device without a readable name does not stop the start.
void LogFriendlyName() {
    D_IPropertyStore* store = nullptr;
    if (FAILED(Wasapi.Device->OpenPropertyStore(D_STGM_READ, &store))) return;
    PROPVARIANT name;
    // Makes the value empty first, so the clear below is valid even when GetValue fails. The type
    // is checked before the text pointer is read.
    PropVariantInit(&name);
    if (SUCCEEDED(store->GetValue(D_PKEY_Device_FriendlyName, &name)) && name.vt == VT_LPWSTR) {
        Log_AddFormatUTF16(u"デバイス名 : %s", reinterpret_cast<const char16_t*>(name.pwszVal));
    }
    if (WinAPI.PropVariantClearFunc != nullptr) WinAPI.PropVariantClearFunc(&name);
    store->Release();
}

// A client that failed in Initialize is not used again; the old one is released and the same
// device gives a fresh one.
bool ActivateClient() {
    ReleaseInterface(&Wasapi.Client);
    return SUCCEEDED(Wasapi.Device->Activate(D_IID_IAudioClient, CLSCTX_ALL, nullptr,
                                             reinterpret_cast<void**>(&Wasapi.Client)));
}

HRESULT InitializeClient() {
    const bool exclusive = Wasapi.Exclusive != 0;
    // Exclusive mode driven by events needs buffer length and period to be equal. Shared mode
    // accepts only 0 as the period, and no event flag is set since the thread sleeps instead.
    return Wasapi.Client->Initialize(exclusive ? D_AUDCLNT_SHAREMODE_EXCLUSIVE : D_AUDCLNT_SHAREMODE_SHARED,
                                     exclusive ? D_AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0, Wasapi.Period,
                                     exclusive ? Wasapi.Period : 0, &Wasapi.Format.Format, nullptr);
}

// Exclusive mode: the first rate and format of the search the device takes.
bool FindExclusiveFormat() {
    for (int rate : WASAPI_EXCLUSIVE_RATES) {
        for (const WASAPI_SEARCH_FORMAT& kind : WASAPI_EXCLUSIVE_FORMATS) {
            SetSearchFormat(rate, kind);
            // Compared with S_OK, because S_FALSE is a success code that still means the format
            // was not accepted as given.
            if (Wasapi.Client->IsFormatSupported(D_AUDCLNT_SHAREMODE_EXCLUSIVE, &Wasapi.Format.Format, nullptr) == S_OK) {
                return true;
            }
        }
    }
    return false;
}

// Exclusive mode after another refusal: each rate and format in turn on a
// fresh client.
bool InitializeWithSearch() {
    for (int rate : WASAPI_EXCLUSIVE_RATES) {
        for (const WASAPI_SEARCH_FORMAT& kind : WASAPI_EXCLUSIVE_FORMATS) {
            if (!ActivateClient()) return false;
            SetSearchFormat(rate, kind);
            // Tries the real Initialize where FindExclusiveFormat only asks. On success the client
            // is ready for use, with the format that was just set.
            if (SUCCEEDED(InitializeClient())) {
                Log_AddFormatUTF16(u"フォーマットに変更があったためフォーマット情報を再出力");
                LogFormat();
                return true;
            }
        }
    }
    return false;
}

// Initialize, with the period fitted to the buffer when the device asks.
int InitializeWithRetries() {
    HRESULT result = InitializeClient();
    if (result == D_AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) {
        Log_AddFormatUTF16(u"オーディオクライアントの初期化が AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED エラーで失敗しました、遅延時間を調整します");
        UINT32 frames = 0;
        // After this error the same client reports the next buffer size that would fit, so it has
        // to be asked before ActivateClient replaces it.
        Wasapi.Client->GetBufferSize(&frames);
        Log_AddFormatUTF16(u"オーディオクライアントのバッファサンプル数 : %d sample", int(frames));
        // The fitted frame count as a time: 480 frames at 48000 Hz give 100000, which is 10 ms.
        // InitializeClient and the play thread both use the new value.
        Wasapi.Period = LONGLONG(MulDivTruncate(WINAPI_HUNDRED_NS_PER_SECOND, frames, Wasapi.Format.Format.nSamplesPerSec));
        Log_AddFormatUTF16(u"調整後の遅延時間   : %.1f μs ( %.3f ms )", double(Wasapi.Period) / 10.0,
                           double(Wasapi.Period) / HUNDRED_NS_PER_MS);
        if (!ActivateClient()) return WasapiFail(u"オーディオクライアントの再取得に失敗しました\n");
        result = InitializeClient();
    } else if (FAILED(result) && Wasapi.Exclusive) {
        // On success the client is already initialised in the new format, so the start goes on as
        // usual.
        if (InitializeWithSearch()) return 0;
        return WasapiFail(u"", true);
    }
    if (FAILED(result)) {
        if (Wasapi.Exclusive) return WasapiFail(u"", true);
        // The same steps as in WasapiFail, written out because this log line carries the error
        // code.
        ReleaseWasapi();
        SelfMix_FreeWorkBuffer();
        Log_IndentOut();
        Log_AddFormatUTF16(u"オーディオクライアントの初期化に失敗しました　エラーコード：%08x", unsigned(result));
        return SOUND_OUTPUT_ATTEMPT_FAILED;
    }
    return 0;
}

bool StartPlayThread() {
    // Set before the thread exists; otherwise its loop could find 0 and end at once.
    Wasapi.Run = 1;
    Wasapi.ThreadDone = EventPlatform_Create(0);
    if (Wasapi.ThreadDone == nullptr || Thread_Create(&Wasapi.Thread, WasapiPlayThread_Win, nullptr) != 0) return false;
    // The priority is set before the thread first runs. The loop below repeats the resume until it
    // answers 1 and gives up its time slice between tries.
    Thread_SetPriority(&Wasapi.Thread, THREAD_PRIORITY_LEVEL_HIGHEST);
    while (Thread_Resume(&Wasapi.Thread) != 1) Thread_Sleep(0);
    return true;
}

}  // namespace

HRESULT D_CMMNotificationClient::OnDefaultDeviceChanged(D_EDataFlow flow, D_ERole role, LPCWSTR) {
    // Called on a thread of the system, where the callback must not unregister itself or block. It
    // only leaves a mark for SoundSystem_RestartWasapiIfDeviceChanged_Win.
    if (flow == D_eRender && role == D_eConsole) Wasapi.DeviceChanged = 1;
    return S_OK;
}

int SoundSystem_InitializeWasapi_Win() {
    SoundOutputState.SelfMixInUse = 1;
    // The rest of the output reads this copy, so a change of the setting takes effect at the next
    // start.
    Wasapi.Exclusive = SoundOutputState.WasapiExclusive;
    Log_AddTextUTF16(u"WASAPI の初期化を行います\n");
    Log_IndentIn();
    if (WinAPI.CoCreateInstanceFunc == nullptr ||
        FAILED(WinAPI.CoCreateInstanceFunc(D_CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, D_IID_IMMDeviceEnumerator,
                                           reinterpret_cast<void**>(&Wasapi.Enumerator)))) {
        Wasapi.Enumerator = nullptr;
        return WasapiFail(u"IMMDeviceEnumerator の取得に失敗しました\n");
    }
    // Optional: if the object or its registration fails, the output still starts but does not hear
    // of a new default device.
    Wasapi.Notification = new (std::nothrow) D_CMMNotificationClient;
    if (Wasapi.Notification != nullptr) {
        Wasapi.Registered = SUCCEEDED(Wasapi.Enumerator->RegisterEndpointNotificationCallback(Wasapi.Notification));
    }
    if (FAILED(Wasapi.Enumerator->GetDefaultAudioEndpoint(D_eRender, D_eConsole, &Wasapi.Device))) {
        Wasapi.Device = nullptr;
        return WasapiFail(u"IMMDevice の取得に失敗しました\n");
    }
    LogFriendlyName();
    if (!ActivateClient()) return WasapiFail(u"オーディオクライアントの取得に失敗しました\n");
    Wasapi.Client->GetDevicePeriod(&Wasapi.DefaultPeriod, &Wasapi.MinimumPeriod);
    Log_AddFormatUTF16(u"デフォルト遅延時間 : %.3f ms", double(Wasapi.DefaultPeriod) / HUNDRED_NS_PER_MS);
    Log_AddFormatUTF16(u"最小遅延時間       : %.3f ms", double(Wasapi.MinimumPeriod) / HUNDRED_NS_PER_MS);
    // Starts from the device's default period; InitializeWithRetries may change it to fit the
    // buffer.
    Wasapi.Period = Wasapi.DefaultPeriod;
    Log_AddFormatUTF16(u"遅延時間           : %.3f ms", double(Wasapi.Period) / HUNDRED_NS_PER_MS);
    if (!Wasapi.Exclusive) {
        if (FAILED(Wasapi.Client->GetMixFormat(&Wasapi.MixFormat)) || Wasapi.MixFormat == nullptr) {
            Wasapi.MixFormat = nullptr;
            return WasapiFail(u"WASAPI の共有モードのサウンドフォーマットの取得に失敗しました\n");
        }
        // In shared mode the system's mixer sets the format and the self mixer follows it. In
        // exclusive mode the format is proposed from this side.
        TakeMixFormat(Wasapi.MixFormat);
    } else {
        SetSearchFormat(WASAPI_EXCLUSIVE_RATES[0], WASAPI_EXCLUSIVE_FORMATS[0]);
        if (Wasapi.Client->IsFormatSupported(D_AUDCLNT_SHAREMODE_EXCLUSIVE, &Wasapi.Format.Format, nullptr) != S_OK) {
            Log_AddFormatUTF16(u"デバイスが指定のフォーマットに非対応だったため他のフォーマットでの初期化を試みます");
            if (!FindExclusiveFormat()) {
                return WasapiFail(u"WASAPI の排他モードがサポートするフォーマットが見つかりませんでした\n", true,
                                  u"排他モードの初期化に失敗したので共有モードの初期化を試行します\n");
            }
        }
    }
    LogFormat();
    // Services, buffer size and event handle can be had only from an initialised client, so the
    // steps below have to stay after this one.
    if (const int result = InitializeWithRetries(); result != 0) return result;
    if (FAILED(Wasapi.Client->GetService(D_IID_IAudioClock, reinterpret_cast<void**>(&Wasapi.Clock)))) {
        Wasapi.Clock = nullptr;
        return WasapiFail(u"オーディオクロックの取得に失敗しました\n");
    }
    if (Wasapi.Exclusive) {
        // An event that resets itself: each signal lets the play thread through once. WASAPI will
        // not start an event driven stream before it has the handle.
        Wasapi.Event = WinAPI.CreateEventAFunc(nullptr, FALSE, FALSE, nullptr);
        if (Wasapi.Event == nullptr) return WasapiFail(u"イベントオブジェクトの作成に失敗しました\n", true);
        if (FAILED(Wasapi.Client->SetEventHandle(Wasapi.Event))) {
            return WasapiFail(u"イベントオブジェクトの設定に失敗しました\n", true);
        }
    }
    if (FAILED(Wasapi.Client->GetService(D_IID_IAudioRenderClient, reinterpret_cast<void**>(&Wasapi.Render)))) {
        Wasapi.Render = nullptr;
        return WasapiFail(u"オーディオレンダラーの取得に失敗しました\n", true);
    }
    Wasapi.Client->GetBufferSize(&Wasapi.BufferFrames);
    BYTE* data = nullptr;
    // Fills the buffer with silence before Start, so the first sound heard is not whatever the
    // buffer held.
    if (SUCCEEDED(Wasapi.Render->GetBuffer(Wasapi.BufferFrames, &data))) {
        std::memset(data, 0, size_t(Wasapi.BufferFrames) * Wasapi.Format.Format.nBlockAlign);
        Wasapi.Render->ReleaseBuffer(Wasapi.BufferFrames, 0);
    }
    // Sized for a whole device buffer, the most the play thread renders in a turn. It has to wait
    // until the format is final, because the float flag is taken from it.
    if (SelfMix_AllocWorkBuffer(SelfMixState.Output.FloatFlag, int(Wasapi.BufferFrames)) != 0) {
        return WasapiFail(u"自前ミキシング作業用バッファの確保に失敗しました\n");
    }
    if (!StartPlayThread()) return WasapiFail(u"オーディオ再生用スレッドの作成に失敗しました\n");
    if (Wasapi.MixFormat != nullptr) WinAPI.CoTaskMemFreeFunc(Wasapi.MixFormat);
    Wasapi.MixFormat = nullptr;
    // Comes after the silence, the work buffer and the thread, so rendering is ready when the
    // device begins to take data.
    Wasapi.Client->Start();
    Log_AddFormatUTF16(Wasapi.Exclusive ? u"動作モード         : 排他モード" : u"動作モード         : 共有モード");
    Log_IndentOut();
    Log_AddTextUTF16(u"WASAPI の初期化は正常に終了しました\n");
    return 0;
}

int SoundSystem_TerminateWasapi_Win() {
    ReleaseWasapi();
    return 0;
}

int SoundSystem_RestartWasapiIfDeviceChanged_Win() {
    // Reads and clears the mark in one step. A change that arrives during the restart sets it
    // again and is picked up by the next call.
    if (!Wasapi.DeviceChanged.exchange(0)) return 0;
    SoundSystem_TerminateWasapi_Win();
    // Any result but 0 ends here, a request to retry in shared mode included: the output is marked
    // as gone and the program goes on without sound.
    if (SoundSystem_InitializeWasapi_Win() != 0) {
        SoundOutputState.OutputObject = nullptr;
        SoundOutputState.SelfMixInUse = 0;
    }
    return 0;
}

// Position divided by frequency gives seconds: 96000 at a frequency of 48000 is 2 seconds. The
// unit is the device's own, so the position means nothing alone. Without a running output it
// returns -1 and leaves both values untouched.
int SoundSystem_GetTotalPlayedSamples_Win(uint64_t* position, uint64_t* frequency) {
    if (Wasapi.Clock == nullptr) return -1;
    UINT64 value = 0;
    Wasapi.Clock->GetFrequency(&value);
    *frequency = value;
    Wasapi.Clock->GetPosition(&value, nullptr);
    *position = value;
    return 0;
}

// Sets the same mark as a real change of device, so the next restart check closes the output and
// opens it again.
void SoundSystem_SetWasapiDeviceChangedForTest() { Wasapi.DeviceChanged = 1; }

}  // namespace Tovix
