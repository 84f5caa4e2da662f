// Our own declarations of the system's audio endpoint interfaces the sound
// outputs call (WASAPI and the endpoint notifications), in the system's slot
// order, with the identifiers they are asked for by. Windows builds only.
#pragma once
#include "../TvSound.h"
#include "TvWinAPI.h"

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

// ---- DirectMusic (MIDI through a performance) ---------------------------------
// Only the slots the MIDI output calls have their full parameter types; the
// others keep their place in the table.

constexpr int D_DMUS_MAX_DESCRIPTION = 128;
constexpr DWORD D_DMUS_PC_OUTPUTCLASS = 1;
constexpr DWORD D_DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
constexpr DWORD D_DMUS_APATH_DYNAMIC_STEREO = 8;
constexpr DWORD D_DMUS_AUDIOF_ALL = 0x3F;
constexpr DWORD D_DMUS_AUDIOPARAMS_FEATURES = 0x00000001;
constexpr DWORD D_DMUS_AUDIOPARAMS_SAMPLERATE = 0x00000004;
constexpr DWORD D_DMUS_SEGF_DEFAULT = 0x00004000;

struct D_DMUS_PORTCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidPort;
    DWORD dwClass;
    DWORD dwType;
    DWORD dwMemorySize;
    DWORD dwMaxChannelGroups;
    DWORD dwMaxVoices;
    DWORD dwMaxAudioChannels;
    DWORD dwEffectFlags;
    WCHAR wszDescription[D_DMUS_MAX_DESCRIPTION];
};

struct D_DMUS_AUDIOPARAMS {
    DWORD dwSize;
    BOOL fInitNow;
    DWORD dwValidData;
    DWORD dwFeatures;
    DWORD dwVoices;
    DWORD dwSampleRate;
    CLSID clsidDefaultSynth;
};
static_assert(sizeof(D_DMUS_AUDIOPARAMS) == 40, "the audio parameter record is 40 bytes");

struct D_IDirectMusic : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumPort(DWORD index, D_DMUS_PORTCAPS* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateMusicBuffer(void* description, void** buffer, void* outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePort(REFCLSID port, void* parameters, void** created, void* outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMasterClock(DWORD index, void* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMasterClock(GUID* clock, void** referenceClock) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMasterClock(REFGUID clock) = 0;
    virtual HRESULT STDMETHODCALLTYPE Activate(BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDefaultPort(GUID* port) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDirectSound(void* directSound, HWND window) = 0;
};

struct D_IDirectMusic8 : D_IDirectMusic {
    virtual HRESULT STDMETHODCALLTYPE SetExternalMasterClock(void* clock) = 0;
};

struct D_IDirectMusicSegment8 : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetLength(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLength(LONG length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRepeats(DWORD* repeats) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRepeats(DWORD repeats) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDefaultResolution(DWORD* resolution) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultResolution(DWORD resolution) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrack(REFGUID type, DWORD group, DWORD index, void** track) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrackGroup(void* track, DWORD* group) = 0;
    virtual HRESULT STDMETHODCALLTYPE InsertTrack(void* track, DWORD group) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveTrack(void* track) = 0;
    virtual HRESULT STDMETHODCALLTYPE InitPlay(void** state, void* performance, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGraph(void** graph) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGraph(void* graph) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddNotificationType(REFGUID type) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveNotificationType(REFGUID type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParam(REFGUID type, DWORD group, DWORD index, LONG time, LONG* next,
                                               void* parameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParam(REFGUID type, DWORD group, DWORD index, LONG time, void* parameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(LONG start, LONG end, void** segment) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStartPoint(LONG start) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStartPoint(LONG* start) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLoopPoints(LONG start, LONG end) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLoopPoints(LONG* start, LONG* end) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPChannelsUsed(DWORD count, DWORD* channels) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTrackConfig(REFGUID track, DWORD group, DWORD index, DWORD on,
                                                     DWORD off) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAudioPathConfig(void** config) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compose(LONG time, void* from, void* to, void** composed) = 0;
    virtual HRESULT STDMETHODCALLTYPE Download(D_IUnknown* audioPath) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unload(D_IUnknown* audioPath) = 0;
};

struct D_IDirectMusicPerformance8 : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Init(void** directMusic, void* directSound, HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE PlaySegment(void* segment, DWORD flags, LONGLONG start, void** state) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop(void* segment, void* state, LONG time, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSegmentState(void** state, LONG time) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrepareTime(DWORD ms) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrepareTime(DWORD* ms) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBumperLength(DWORD ms) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBumperLength(DWORD* ms) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendPMsg(void* message) = 0;
    virtual HRESULT STDMETHODCALLTYPE MusicToReferenceTime(LONG music, LONGLONG* reference) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReferenceToMusicTime(LONGLONG reference, LONG* music) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPlaying(D_IDirectMusicSegment8* segment, void* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTime(LONGLONG* reference, LONG* music) = 0;
    virtual HRESULT STDMETHODCALLTYPE AllocPMsg(ULONG bytes, void** message) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreePMsg(void* message) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGraph(void** graph) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGraph(void* graph) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNotificationHandle(HANDLE event, LONGLONG cache) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNotificationPMsg(void** message) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddNotificationType(REFGUID type) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveNotificationType(REFGUID type) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddPort(void* port) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemovePort(void* port) = 0;
    virtual HRESULT STDMETHODCALLTYPE AssignPChannelBlock(DWORD block, void* port, DWORD group) = 0;
    virtual HRESULT STDMETHODCALLTYPE AssignPChannel(DWORD channel, void* port, DWORD group, DWORD midiChannel) = 0;
    virtual HRESULT STDMETHODCALLTYPE PChannelInfo(DWORD channel, void** port, DWORD* group, DWORD* midiChannel) = 0;
    virtual HRESULT STDMETHODCALLTYPE DownloadInstrument(void* instrument, DWORD channel, void** downloaded,
                                                         void* noteRanges, DWORD rangeCount, void** port,
                                                         DWORD* group, DWORD* midiChannel) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invalidate(LONG time, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParam(REFGUID type, DWORD group, DWORD index, LONG time, LONG* next,
                                               void* parameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParam(REFGUID type, DWORD group, DWORD index, LONG time, void* parameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGlobalParam(REFGUID type, void* parameter, DWORD bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGlobalParam(REFGUID type, void* parameter, DWORD bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLatencyTime(LONGLONG* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetQueueTime(LONGLONG* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE AdjustTime(LONGLONG amount) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseDown() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResolvedTime(LONGLONG time, LONGLONG* resolved, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE MIDIToMusic(BYTE value, void* chord, BYTE mode, WORD subChord,
                                                  WORD* music) = 0;
    virtual HRESULT STDMETHODCALLTYPE MusicToMIDI(WORD music, void* chord, BYTE mode, WORD subChord,
                                                  BYTE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE TimeToRhythm(LONG time, void* signature, WORD* measure, BYTE* beat,
                                                   BYTE* grid, short* offset) = 0;
    virtual HRESULT STDMETHODCALLTYPE RhythmToTime(WORD measure, BYTE beat, BYTE grid, short offset,
                                                   void* signature, LONG* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE InitAudio(D_IDirectMusic** directMusic, D_IUnknown** directSound, HWND window,
                                                DWORD defaultPath, DWORD channelCount, DWORD flags,
                                                D_DMUS_AUDIOPARAMS* parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE PlaySegmentEx(D_IUnknown* source, WCHAR* name, D_IUnknown* transition,
                                                    DWORD flags, LONGLONG start, void** state, D_IUnknown* from,
                                                    D_IUnknown* audioPath) = 0;
    virtual HRESULT STDMETHODCALLTYPE StopEx(D_IUnknown* object, LONGLONG stopTime, DWORD flags) = 0;
};

struct D_IDirectMusicLoader8 : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetLoaderObject(void* description, REFIID id, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetObject(void* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSearchDirectory(REFGUID kind, WCHAR* path, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE ScanDirectory(REFGUID kind, WCHAR* extension, WCHAR* cacheFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE CacheObject(D_IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseObject(D_IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearCache(REFGUID kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableCache(REFGUID kind, BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumObject(REFGUID kind, DWORD index, void* description) = 0;
    virtual void STDMETHODCALLTYPE CollectGarbage() = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseObjectByUnknown(D_IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadObjectFromFile(REFGUID classId, REFIID id, WCHAR* path, void** object) = 0;
};

constexpr GUID D_CLSID_DirectMusic = {0x636B9F10, 0x0C7D, 0x11D1, {0x95, 0xB2, 0x00, 0x20, 0xAF, 0xDC, 0x74, 0x21}};
constexpr GUID D_CLSID_DirectMusicLoader = {0xD2AC2892, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr GUID D_CLSID_DirectMusicPerformance = {0xD2AC2881, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr GUID D_IID_IDirectMusic = {0x6536115A, 0x7B2D, 0x11D2, {0xBA, 0x18, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
constexpr GUID D_IID_IDirectMusic8 = {0x2D3629F7, 0x813D, 0x4939, {0x85, 0x08, 0xF0, 0x5C, 0x6B, 0x75, 0xFD, 0x97}};
constexpr GUID D_IID_IDirectMusicLoader8 = {0x19E7C08C, 0x0A44, 0x4E6A, {0xA1, 0x16, 0x59, 0x5A, 0x7C, 0xD5, 0xDE, 0x8C}};
constexpr GUID D_IID_IDirectMusicPerformance8 = {0x679C4137, 0xC62E, 0x4147, {0xB2, 0xB4, 0x9D, 0x56, 0x9A, 0xCB, 0x25, 0x4C}};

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

// The ASIO output (TvSoundAsioWin.cpp): start 0 or SOUND_OUTPUT_ATTEMPT_FAILED,
// release, and the driver's callbacks.
int SoundSystem_InitializeAsio_Win();
int SoundSystem_TerminateAsio_Win();
void Asio_BufferSwitch_Win(long index, long directProcess);
void Asio_SampleRateChanged_Win(double rate);

// MIDI (TvSoundMidiWin.cpp): the DirectMusic start (0, FAILED: go on without
// it, FATAL: the start-up fails), the MIDI part of the output's end, and the
// main window's MCI notification.
int SoundSystem_InitializeDirectMusic_Win();
int SoundSystem_TerminateMidi_Win();
int MidiNotify_Process_Win();
int MidiMusic_Stop_Win(MUSIC_HANDLE* music);
int MidiMusic_IsPlaying_Win(MUSIC_HANDLE* music);
int MidiMusic_Update_Win(MUSIC_HANDLE* music);
int MidiMusic_Release_Win(MUSIC_HANDLE* music);
// As the notification object does when the default device changes.
void SoundSystem_SetWasapiDeviceChangedForTest();

}  // namespace Tovix
