// Our own declarations of the system's audio endpoint interfaces the sound
// outputs call (WASAPI and the endpoint notifications), in the system's slot
// order, with the identifiers they are asked for by. Windows builds only.
#pragma once
#include "TvWinAPI.h"
#include "../TvSound.h"

namespace Tovix {

enum D_EDataFlow : int { D_eRender = 0, D_eCapture = 1, D_eAll = 2 };
enum D_ERole : int { D_eConsole = 0, D_eMultimedia = 1, D_eCommunications = 2 };
enum D_AUDCLNT_SHAREMODE : int { D_AUDCLNT_SHAREMODE_SHARED = 0, D_AUDCLNT_SHAREMODE_EXCLUSIVE = 1 };
constexpr DWORD D_AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x00040000;
constexpr HRESULT D_AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED = HRESULT(0x88890019);
constexpr DWORD D_STGM_READ = 0;

struct D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct D_IPropertyStore : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const PROPERTYKEY& key, const PROPVARIANT& value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};

struct D_IMMDevice : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(REFIID id, DWORD context, PROPVARIANT* parameters, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, D_IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD* state) = 0;
};

struct D_IMMNotificationClient : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR device, DWORD state) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR device) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR device) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(D_EDataFlow flow, D_ERole role, LPCWSTR device) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR device, const PROPERTYKEY key) = 0;
};

struct D_IMMDeviceEnumerator : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(D_EDataFlow flow, DWORD mask, void** devices) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(D_EDataFlow flow, D_ERole role, D_IMMDevice** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, D_IMMDevice** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(D_IMMNotificationClient* client) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(D_IMMNotificationClient* client) = 0;
};

struct D_IAudioClient : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize(D_AUDCLNT_SHAREMODE mode, DWORD flags, LONGLONG duration,
                                                 LONGLONG periodicity, const WAVEFORMATEX* format,
                                                 const GUID* session) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamLatency(LONGLONG* latency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(D_AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format,
                                                        WAVEFORMATEX** closest) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevicePeriod(LONGLONG* defaultPeriod, LONGLONG* minimumPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetService(REFIID id, void** service) = 0;
};

struct D_IAudioRenderClient : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames, DWORD flags) = 0;
};

struct D_IAudioClock : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetFrequency(UINT64* frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(UINT64* position, UINT64* counter) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* characteristics) = 0;
};

constexpr GUID D_CLSID_MMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID D_IID_IMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID D_IID_IMMNotificationClient = {0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
constexpr GUID D_IID_IAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
constexpr GUID D_IID_IAudioRenderClient = {0xF294ACFC, 0x3146, 0x4483, {0xA7, 0xBF, 0xAD, 0xDC, 0xA7, 0xC2, 0x60, 0xE2}};
constexpr GUID D_IID_IAudioClock = {0xCD63314F, 0x3FBA, 0x4A1B, {0x81, 0x2C, 0xEF, 0x96, 0x35, 0x87, 0x28, 0xE7}};
constexpr GUID D_IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID D_KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID D_KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr PROPERTYKEY D_PKEY_Device_FriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

// The Media Foundation byte stream, in the system's slot order: the sound
// converter hands its own stream to the source reader through it.
struct D_IMFByteStream : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLength(QWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLength(QWORD length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD position) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEndOfStream(BOOL* end) = 0;
    virtual HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginRead(BYTE* buffer, ULONG count, IMFAsyncCallback* callback,
                                                IUnknown* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult* result, ULONG* read) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const BYTE* buffer, ULONG count, ULONG* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE* buffer, ULONG count, IMFAsyncCallback* callback,
                                                 IUnknown* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult* result, ULONG* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(int origin, LONGLONG offset, DWORD flags, QWORD* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};
constexpr GUID D_IID_IMFByteStream = {0xAD4C1B00, 0x4BF7, 0x422F, {0x91, 0x75, 0x75, 0x66, 0x93, 0xD9, 0x13, 0x0D}};
constexpr GUID D_IID_IMFAttributes = {0x2CD2D921, 0xC447, 0x44A7, {0xA1, 0x3C, 0x4A, 0xDA, 0xBF, 0xC2, 0x47, 0xE3}};
constexpr DWORD D_MFBYTESTREAM_READABLE_SEEKABLE = 5;
constexpr int D_MSO_BEGIN = 0;
constexpr int D_MSO_CURRENT = 1;

// The Media Foundation converter (kind 5): set-up 0 or -1, a decode step
// (0, or -1: no more data), seek, decoded size, release.
int SoundConvert_SetupMediaFoundation(SOUND_CONVERTER* converter);
int SoundConvert_RunMediaFoundation(SOUND_CONVERTER* converter);
int SoundConvert_SeekMediaFoundation(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_GetDestSizeMediaFoundation(SOUND_CONVERTER* converter);
int SoundConvert_TerminateMediaFoundation(SOUND_CONVERTER* converter);

// The WAVEFORMATEXTENSIBLE record of the device formats.
#pragma pack(push, 1)
struct D_WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    WORD ValidBitsPerSample;
    DWORD ChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(D_WAVEFORMATEXTENSIBLE) == 40, "the extensible format record is 40 bytes");
constexpr WORD D_WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr WORD D_WAVE_FORMAT_EXTENSIBLE_EXTRA = 22;
constexpr DWORD D_SPEAKER_FRONT_LEFT_RIGHT = 3;

// The device format lines of the self-mixed outputs' start-up log (the delay
// line only for a block length above 0).
void SoundWin_LogDeviceFormat(int channels, int bits, int validBits, int rate, int floatFlag, int blockFrames);

// The WASAPI output (TvSoundWasapiWin.cpp): start 0 or a failed attempt's
// answer (SOUND_OUTPUT_ATTEMPT_*), release, and the pump's restart after a
// change of the default device.
int SoundSystem_InitializeWasapi_Win();
int SoundSystem_TerminateWasapi_Win();
int SoundSystem_RestartWasapiIfDeviceChanged_Win();
int SoundSystem_GetTotalPlayedSamples_Win(uint64_t* position, uint64_t* frequency);
// As the notification object does when the default device changes.
void SoundSystem_SetWasapiDeviceChangedForTest();

}  // namespace Tovix
