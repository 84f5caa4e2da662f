// Our own declarations of the system's audio endpoint interfaces the sound
// outputs call (WASAPI and the endpoint notifications), in the system's slot
// order, with the identifiers they are asked for by. Windows builds only.
#pragma once
#include "TvSound.h"
#include "TvWinAPI.h"

namespace Tovix {

// The fixed int type makes these the 4-byte arguments the system's methods take; the values are
// part of that interface.
enum D_EDataFlow : int { D_eRender = 0, D_eCapture = 1, D_eAll = 2 };
enum D_ERole : int { D_eConsole = 0, D_eMultimedia = 1, D_eCommunications = 2 };
// Exclusive mode gives one stream the whole device and takes only formats the device supports
// itself; shared mode goes through the system's mixer.
enum D_AUDCLNT_SHAREMODE : int { D_AUDCLNT_SHAREMODE_SHARED = 0, D_AUDCLNT_SHAREMODE_EXCLUSIVE = 1 };
// With this flag the device signals an event whenever it wants data. The event must be given
// through SetEventHandle before Start, or Start fails.
constexpr DWORD D_AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x00040000;
// Answer of an exclusive Initialize whose duration is no aligned buffer length. GetBufferSize then
// tells the next aligned length, and a newly activated client is initialised with it: 480 frames
// at 48000 Hz are 100000 units of 100 ns. The cast is needed because the value does not fit a
// positive HRESULT.
constexpr HRESULT D_AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED = HRESULT(0x88890019);
constexpr DWORD D_STGM_READ = 0;

// The three slots every COM interface starts with, so a derived interface's first own method is
// slot 3. A virtual destructor or any other added virtual would shift the slots and make each call
// land on a different system function.
struct D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

// Only the order and the signatures matter for the calls. GetValue fills a PROPVARIANT that may
// own memory, such as a string; the caller frees it with PropVariantClear.
struct D_IPropertyStore : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const PROPERTYKEY& key, const PROPVARIANT& value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};

struct D_IMMDevice : D_IUnknown {
    // Makes the interface asked for by id, for example the audio client. The object comes back
    // with a reference the caller must release.
    virtual HRESULT STDMETHODCALLTYPE Activate(REFIID id, DWORD context, PROPVARIANT* parameters, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, D_IPropertyStore** store) = 0;
    // The string is allocated by the system and must be freed with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD* state) = 0;
};

// Implemented by the program and called by the system on a thread of its own. The handlers must
// not block, nor register or unregister a client, so a device change is best only noted here and
// acted on elsewhere.
struct D_IMMNotificationClient : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR device, DWORD state) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR device) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR device) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(D_EDataFlow flow, D_ERole role, LPCWSTR device) = 0;
    // The key is passed by value, not by reference as in the property store. Changing that would
    // alter the argument layout the system calls with.
    virtual HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR device, const PROPERTYKEY key) = 0;
};

struct D_IMMDeviceEnumerator : D_IUnknown {
    // The collection is typed void because no interface for it is declared here; the slot still
    // keeps its place.
    virtual HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(D_EDataFlow flow, DWORD mask, void** devices) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(D_EDataFlow flow, D_ERole role, D_IMMDevice** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, D_IMMDevice** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(D_IMMNotificationClient* client) = 0;
    // Needs the same pointer that was registered. The client must stay alive until this returns,
    // since the registration does not hold a reference to it.
    virtual HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(D_IMMNotificationClient* client) = 0;
};

// Calls have a fixed order: Initialize comes before the buffer size, the event, the services and
// Start. A client can be initialised successfully once; another format or length needs a new
// client from Activate.
struct D_IAudioClient : D_IUnknown {
    // Duration and periodicity are in units of 100 ns, so 10 ms is 100000. In exclusive mode with
    // the event flag both must be equal; in shared mode the periodicity is 0.
    virtual HRESULT STDMETHODCALLTYPE Initialize(D_AUDCLNT_SHAREMODE mode, DWORD flags, LONGLONG duration,
                                                 LONGLONG periodicity, const WAVEFORMATEX* format,
                                                 const GUID* session) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamLatency(LONGLONG* latency) = 0;
    // In shared mode, the frames queued and not yet played; the buffer size less this value is
    // what may be written. With 960 frames and a padding of 480, 480 are free.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* frames) = 0;
    // In shared mode a near match is answered with S_FALSE and a format in closest, which the
    // caller frees with CoTaskMemFree. S_FALSE passes a SUCCEEDED test, so the answer has to be
    // compared with S_OK.
    virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(D_AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format,
                                                        WAVEFORMATEX** closest) = 0;
    // The returned format is the caller's to free with CoTaskMemFree. It is often the 40-byte
    // extensible record, so copying only a WAVEFORMATEX loses its end.
    virtual HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevicePeriod(LONGLONG* defaultPeriod, LONGLONG* minimumPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // Works only on a stopped stream; it drops the waiting data and sets the stream position back
    // to 0.
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetService(REFIID id, void** service) = 0;
};

// GetBuffer and ReleaseBuffer are called in pairs on one thread. Releasing fewer frames than were
// asked for is allowed, and releasing 0 gives the buffer back unwritten.
struct D_IAudioRenderClient : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames, DWORD flags) = 0;
};

// Position divided by frequency is the stream's time in seconds. The unit of the position is the
// device's choice, so neither value means anything without the other.
struct D_IAudioClock : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetFrequency(UINT64* frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(UINT64* position, UINT64* counter) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* characteristics) = 0;
};

// Class and interface identifiers. They must match the system's digit for digit: a wrong class id
// makes the creation fail, a wrong interface id makes QueryInterface or Activate answer
// E_NOINTERFACE.
constexpr GUID D_CLSID_MMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID D_IID_IMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID D_IID_IMMNotificationClient = {0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
constexpr GUID D_IID_IAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
constexpr GUID D_IID_IAudioRenderClient = {0xF294ACFC, 0x3146, 0x4483, {0xA7, 0xBF, 0xAD, 0xDC, 0xA7, 0xC2, 0x60, 0xE2}};
constexpr GUID D_IID_IAudioClock = {0xCD63314F, 0x3FBA, 0x4A1B, {0x81, 0x2C, 0xEF, 0x96, 0x35, 0x87, 0x28, 0xE7}};
// An implemented callback's QueryInterface must answer this id as well as its own interface's.
constexpr GUID D_IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The two sample formats differ only in the first field, which is the plain format tag: 1 for PCM,
// 3 for float. The rest is common to all formats derived from a tag.
constexpr GUID D_KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID D_KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// A property key is a GUID and a number within that set, here 14. The value read with it is a wide
// string inside a PROPVARIANT.
constexpr PROPERTYKEY D_PKEY_Device_FriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

// The Media Foundation byte stream, in the system's slot order: the sound
// converter hands its own stream to the source reader through it.
struct D_IMFByteStream : D_IUnknown {
    // The program implements this interface and the system calls it, so every slot needs a body,
    // even those that only answer E_NOTIMPL. It has no C++ relation to the system's own
    // IMFByteStream: handing it over takes a pointer cast, and only the equal slot order makes
    // that work.
    virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLength(QWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLength(QWORD length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD position) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEndOfStream(BOOL* end) = 0;
    // Reaching the end is no error: the call succeeds with fewer bytes, or 0, in read.
    virtual HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, ULONG count, ULONG* read) = 0;
    // Starts a read that is completed through the callback, after which the caller collects the
    // byte count with EndRead. The three belong together, and callback and state must be kept
    // referenced until then.
    virtual HRESULT STDMETHODCALLTYPE BeginRead(BYTE* buffer, ULONG count, IMFAsyncCallback* callback,
                                                IUnknown* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult* result, ULONG* read) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const BYTE* buffer, ULONG count, ULONG* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE* buffer, ULONG count, IMFAsyncCallback* callback,
                                                 IUnknown* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult* result, ULONG* written) = 0;
    // The offset is counted from the start or from the current position, as origin says; there is
    // no origin for the end.
    virtual HRESULT STDMETHODCALLTYPE Seek(int origin, LONGLONG offset, DWORD flags, QWORD* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};
constexpr GUID D_IID_IMFByteStream = {0xAD4C1B00, 0x4BF7, 0x422F, {0x91, 0x75, 0x75, 0x66, 0x93, 0xD9, 0x13, 0x0D}};
constexpr GUID D_IID_IMFAttributes = {0x2CD2D921, 0xC447, 0x44A7, {0xA1, 0x3C, 0x4A, 0xDA, 0xBF, 0xC2, 0x47, 0xE3}};
// Readable is 1 and seekable is 4, together 5. Bit 2, writable, is left out, so the stream
// presents itself as read-only.
constexpr DWORD D_MFBYTESTREAM_READABLE_SEEKABLE = 5;
// The two origins Seek can be called with.
constexpr int D_MSO_BEGIN = 0;
constexpr int D_MSO_CURRENT = 1;

// The Media Foundation converter (kind 5): set-up 0 or -1, a decode step
// (0, or -1: no more data), seek, decoded size, release.
int SoundConvert_SetupMediaFoundation(SOUND_CONVERTER* converter);
int SoundConvert_RunMediaFoundation(SOUND_CONVERTER* converter);
int SoundConvert_SeekMediaFoundation(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_GetDestSizeMediaFoundation(SOUND_CONVERTER* converter);
int SoundConvert_TerminateMediaFoundation(SOUND_CONVERTER* converter);

// How long the DirectShow and Media Foundation converters wait for the
// system's media graph before they give it up: for it to connect a file (its
// parser reading the file's start), and for a running graph's next sample or
// any other call. A whole MP3 connects in well under a second.
struct MEDIA_GRAPH_BOUNDS {
    // Both limits are in milliseconds.
    DWORD ConnectMs;
    DWORD StallMs;
};
// A writable global, not a constant: a changed value stays in force for every later conversion
// until MediaGraph_ResetBounds is called.
extern MEDIA_GRAPH_BOUNDS MediaGraphBounds;
// Puts back the bounds above (tests shorten them).
void MediaGraph_ResetBounds();

// ---- DirectMusic (MIDI through a performance) ---------------------------------
// Only the slots the MIDI output calls have their full parameter types; the
// others keep their place in the table.

constexpr int D_DMUS_MAX_DESCRIPTION = 128;
// Class of a port that plays, as against one that takes input; compared with dwClass of the port
// record.
constexpr DWORD D_DMUS_PC_OUTPUTCLASS = 1;
// The two path values are numbers of standard audio paths, not bits, so they must not be combined.
// InitAudio takes one as its default path.
constexpr DWORD D_DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
constexpr DWORD D_DMUS_APATH_DYNAMIC_STEREO = 8;
// Six feature bits, 0x01 to 0x20, all set.
constexpr DWORD D_DMUS_AUDIOF_ALL = 0x3F;
// These bits go into dwValidData and say which fields of the parameter record count. Features and
// sample rate together are 5; a field whose bit is missing is ignored even if it is filled.
constexpr DWORD D_DMUS_AUDIOPARAMS_FEATURES = 0x00000001;
constexpr DWORD D_DMUS_AUDIOPARAMS_SAMPLERATE = 0x00000004;
// Leaves the start boundary to the one the segment itself carries.
constexpr DWORD D_DMUS_SEGF_DEFAULT = 0x00004000;

// dwSize must hold the record's size before EnumPort is called. The fixed fields take 52 bytes and
// the 128 wide characters 256, together 308.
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

// dwSize must be set before the call. InitAudio may write back what the synthesizer really
// granted, so the values can differ afterwards.
struct D_DMUS_AUDIOPARAMS {
    DWORD dwSize;
    BOOL fInitNow;
    DWORD dwValidData;
    DWORD dwFeatures;
    DWORD dwVoices;
    DWORD dwSampleRate;
    CLSID clsidDefaultSynth;
};
// Six 4-byte fields and a 16-byte class id: 24 + 16 = 40. The system reads the record by this
// layout.
static_assert(sizeof(D_DMUS_AUDIOPARAMS) == 40, "the audio parameter record is 40 bytes");

struct D_IDirectMusic : D_IUnknown {
    // Called with index 0, 1, 2 and so on until it answers S_FALSE. That passes a SUCCEEDED test,
    // so a loop has to compare with S_OK to end.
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

// Adds its one method behind the nine of the base, at slot 12. The base must therefore keep its
// full list, even where a slot is not called.
struct D_IDirectMusic8 : D_IDirectMusic {
    virtual HRESULT STDMETHODCALLTYPE SetExternalMasterClock(void* clock) = 0;
};

// A loaded piece of music. Positions and lengths are in music time, 768 ticks a quarter note, and
// so depend on the tempo: at 120 beats a minute one second is 1536 ticks.
struct D_IDirectMusicSegment8 : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetLength(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLength(LONG length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRepeats(DWORD* repeats) = 0;
    // Counts the repeats after the first pass: 0 plays once, 2 plays three times.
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
    // Loop points take effect only if the repeats are above 0. An end of 0 stands for the
    // segment's end.
    virtual HRESULT STDMETHODCALLTYPE SetLoopPoints(LONG start, LONG end) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLoopPoints(LONG* start, LONG* end) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPChannelsUsed(DWORD count, DWORD* channels) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTrackConfig(REFGUID track, DWORD group, DWORD index, DWORD on,
                                                     DWORD off) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAudioPathConfig(void** config) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compose(LONG time, void* from, void* to, void** composed) = 0;
    // Brings the segment's instruments into the synthesizer; without them its notes may stay
    // silent. Each Download is matched by an Unload with the same audio path before that path is
    // released.
    virtual HRESULT STDMETHODCALLTYPE Download(D_IUnknown* audioPath) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unload(D_IUnknown* audioPath) = 0;
};

// Declared ahead because InitAudio gives this type back; the interface itself is defined with the
// DirectSound records below.
struct D_IDirectSound;

// The player of the segments. Its first 41 own methods are those of the older performance
// interface and the last ones extend it, so InitAudio sits at slot 44 and moves if anything above
// it is added or dropped.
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
    // Answers S_OK while playing and S_FALSE otherwise. Both pass a SUCCEEDED test, so the two
    // must be compared directly.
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
    // Must be called before the last Release of a performance that was initialised, so that it
    // lets go of its ports and threads.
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
    // Used in place of Init for playing through audio paths. The DirectMusic and DirectSound
    // objects it makes are handed back through the double pointers, and the DirectSound reference
    // is what the DirectMusic start passes on to the DirectSound output.
    virtual HRESULT STDMETHODCALLTYPE InitAudio(D_IDirectMusic** directMusic, D_IDirectSound** directSound, HWND window,
                                                DWORD defaultPath, DWORD channelCount, DWORD flags,
                                                D_DMUS_AUDIOPARAMS* parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE PlaySegmentEx(D_IUnknown* source, WCHAR* name, D_IUnknown* transition,
                                                    DWORD flags, LONGLONG start, void** state, D_IUnknown* from,
                                                    D_IUnknown* audioPath) = 0;
    // Unlike Stop, takes the segment, segment state or audio path as one object. A stop time of 0
    // means as soon as possible.
    virtual HRESULT STDMETHODCALLTYPE StopEx(D_IUnknown* object, LONGLONG stopTime, DWORD flags) = 0;
};

// Reads segments and the instrument collections they refer to. It keeps loaded objects in a cache,
// so releasing a segment alone need not free it.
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
    // The one slot here without a result. Its return type has to stay void to match the system's
    // table.
    virtual void STDMETHODCALLTYPE CollectGarbage() = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseObjectByUnknown(D_IUnknown* object) = 0;
    // The class id chooses the kind of object and the interface id the pointer given back; the
    // path is a wide string and is not declared const.
    virtual HRESULT STDMETHODCALLTYPE LoadObjectFromFile(REFGUID classId, REFIID id, WCHAR* path, void** object) = 0;
};

// The class ids are for creating the objects, the interface ids for the version 8 tables declared
// above. Using an older interface's id with these tables would allow calls to slots behind the end
// of the object's table.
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
    // wFormatTag holds 0xFFFE here and cbSize the 22 bytes that follow; the actual sample type is
    // in SubFormat.
    WAVEFORMATEX Format;
    // May be lower than the container size in wBitsPerSample: 24-bit samples in 32-bit containers
    // have 24 here and 32 there.
    WORD ValidBitsPerSample;
    DWORD ChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
// 18 bytes of WAVEFORMATEX, then 2 + 4 + 16. Natural alignment of the outer record must not add
// padding, which is why the packing is set.
static_assert(sizeof(D_WAVEFORMATEXTENSIBLE) == 40, "the extensible format record is 40 bytes");
constexpr WORD D_WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
// The bytes behind the WAVEFORMATEX: 2 for the valid bits, 4 for the channel mask and 16 for the
// sub-format.
constexpr WORD D_WAVE_FORMAT_EXTENSIBLE_EXTRA = 22;
// Front left is bit 1 and front right bit 2, so the mask has as many bits as a stereo format has
// channels.
constexpr DWORD D_SPEAKER_FRONT_LEFT_RIGHT = 3;

// ---- XAudio2 (versions 2.8 and 2.7) -----------------------------------------
// The engine's records are byte-packed. The voice interfaces have the same
// slots in both versions; the engine and the mastering voice differ.
#pragma pack(push, 1)
struct D_XAUDIO2_BUFFER {
    // The packing matters most in 64-bit builds: this record is 44 bytes there, and default
    // alignment would make it 48. The engine copies the record on submission but not the samples,
    // so pAudioData must stay valid until the buffer has ended.
    UINT32 Flags;
    UINT32 AudioBytes;
    const BYTE* pAudioData;
    // The play and loop ranges are in sample frames, not bytes. A play length of 0 means up to the
    // end of the data.
    UINT32 PlayBegin;
    UINT32 PlayLength;
    UINT32 LoopBegin;
    UINT32 LoopLength;
    // 0 plays without a loop, up to 254 repeats that often, and 255 repeats until ExitLoop or a
    // stop.
    UINT32 LoopCount;
    // Handed unchanged to the voice callback's buffer and loop events, so a handler can tell which
    // buffer is meant.
    void* pContext;
};
struct D_XAUDIO2_BUFFER_WMA {
    // One running byte total for each packet; needed only for xWMA data. Other formats pass a null
    // pointer instead of this record.
    const UINT32* pDecodedPacketCumulativeBytes;
    UINT32 PacketCount;
};
// Declared ahead because a send names its target voice before the voice interface is defined.
struct D_IXAudio2Voice;
struct D_XAUDIO2_SEND_DESCRIPTOR {
    // With 4 + 8 bytes this record is 12 bytes long in a 64-bit build instead of the aligned 16,
    // which an array of sends would show from its second entry on.
    UINT32 Flags;
    D_IXAudio2Voice* pOutputVoice;
};
struct D_XAUDIO2_VOICE_SENDS {
    // A count of 0 sends the voice nowhere, while a null pointer in place of the whole record
    // sends it to the mastering voice.
    UINT32 SendCount;
    D_XAUDIO2_SEND_DESCRIPTOR* pSends;
};
struct D_XAUDIO2_EFFECT_DESCRIPTOR {
    // The engine takes a reference of its own when the chain is set, so the creator can release
    // its pointer afterwards.
    IUnknown* pEffect;
    BOOL InitialState;
    UINT32 OutputChannels;
};
struct D_XAUDIO2_EFFECT_CHAIN {
    UINT32 EffectCount;
    D_XAUDIO2_EFFECT_DESCRIPTOR* pEffectDescriptors;
};
struct D_XAUDIO2_FILTER_PARAMETERS {
    int Type;
    // Not in hertz: the value is 2 * sin(pi * cutoff / sample rate). A cutoff of 6000 Hz at 48000
    // Hz gives about 0.765, and the largest value is 1.0, reached at a sixth of the rate.
    float Frequency;
    float OneOverQ;
};
struct D_XAUDIO2_VOICE_DETAILS {
    UINT32 CreationFlags;
    // Belongs to the 2.8 layout. The 2.7 record lacks this field, so its channel count comes
    // directly after the creation flags.
    UINT32 ActiveFlags;
    UINT32 InputChannels;
    UINT32 InputSampleRate;
};
// Packed to 20 bytes in a 64-bit build, where default alignment would move SamplesPlayed from
// offset 12 to 16.
struct D_XAUDIO2_VOICE_STATE {
    void* pCurrentBufferContext;
    UINT32 BuffersQueued;
    // Counts sample frames since the voice started or its last stream end, over all buffers, not
    // just the current one.
    UINT64 SamplesPlayed;
};
struct D_XAUDIO2_DEVICE_DETAILS {
    // Both names are fixed arrays of 512 bytes. With the role and the 40-byte format the record is
    // 1068 bytes.
    WCHAR DeviceID[256];
    WCHAR DisplayName[256];
    int Role;
    D_WAVEFORMATEXTENSIBLE OutputFormat;
};
#pragma pack(pop)
// Lets the engine choose the processors it works on; given to the create function in 2.8 and to
// Initialize in 2.7.
constexpr UINT32 D_XAUDIO2_ANY_PROCESSOR = 0xFFFFFFFF;
// A send needs this flag when it is made, or setting output filter parameters for it has no
// effect.
constexpr UINT32 D_XAUDIO2_SEND_USEFILTER = 0x80;
// As the operation set, applies a change at once. Any other number holds the change back until
// CommitChanges is called with that number.
constexpr UINT32 D_XAUDIO2_COMMIT_NOW = 0;
constexpr int D_LowPassFilter = 0;
// Stream category for the mastering voice of 2.8; the 2.7 call has no such argument.
constexpr int D_AudioCategory_GameEffects = 6;

// Implemented by the program and called on the engine's processing thread. A handler that blocks
// or takes long makes the sound break up. There are no IUnknown slots: the first event is slot 0.
struct D_IXAudio2VoiceCallback {
    virtual void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32 bytesRequired) = 0;
    virtual void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() = 0;
    virtual void STDMETHODCALLTYPE OnStreamEnd() = 0;
    virtual void STDMETHODCALLTYPE OnBufferStart(void* context) = 0;
    virtual void STDMETHODCALLTYPE OnBufferEnd(void* context) = 0;
    virtual void STDMETHODCALLTYPE OnLoopEnd(void* context) = 0;
    virtual void STDMETHODCALLTYPE OnVoiceError(void* context, HRESULT error) = 0;
};

// Voices are not COM objects. They have no reference count and end through DestroyVoice, so the
// table begins with GetVoiceDetails at slot 0.
struct D_IXAudio2Voice {
    virtual void STDMETHODCALLTYPE GetVoiceDetails(D_XAUDIO2_VOICE_DETAILS* details) = 0;
    // Resets the output matrices of the voice, so volumes set with SetOutputMatrix have to be set
    // again after it.
    virtual HRESULT STDMETHODCALLTYPE SetOutputVoices(const D_XAUDIO2_VOICE_SENDS* sends) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEffectChain(const D_XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableEffect(UINT32 index, UINT32 operationSet) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisableEffect(UINT32 index, UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetEffectState(UINT32 index, BOOL* enabled) = 0;
    // The effect reads the bytes by its own record; a size that does not match that record is
    // refused.
    virtual HRESULT STDMETHODCALLTYPE SetEffectParameters(UINT32 index, const void* parameters, UINT32 bytes,
                                                          UINT32 operationSet) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEffectParameters(UINT32 index, void* parameters, UINT32 bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFilterParameters(const D_XAUDIO2_FILTER_PARAMETERS* parameters,
                                                          UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetFilterParameters(D_XAUDIO2_FILTER_PARAMETERS* parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputFilterParameters(D_IXAudio2Voice* destination,
                                                                const D_XAUDIO2_FILTER_PARAMETERS* parameters,
                                                                UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetOutputFilterParameters(D_IXAudio2Voice* destination,
                                                             D_XAUDIO2_FILTER_PARAMETERS* parameters) = 0;
    // A linear factor, not decibels: 1.0 leaves the level unchanged, 0.5 lowers it by about 6 dB,
    // and a negative value inverts the phase.
    virtual HRESULT STDMETHODCALLTYPE SetVolume(float volume, UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetVolume(float* volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetChannelVolumes(UINT32 channels, const float* volumes,
                                                        UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetChannelVolumes(UINT32 channels, float* volumes) = 0;
    // The level from source S to destination D is at index sourceChannels * D + S. With 2 source
    // channels, the right source into destination 3 is entry 7.
    virtual HRESULT STDMETHODCALLTYPE SetOutputMatrix(D_IXAudio2Voice* destination, UINT32 sourceChannels,
                                                      UINT32 destinationChannels, const float* matrix,
                                                      UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetOutputMatrix(D_IXAudio2Voice* destination, UINT32 sourceChannels,
                                                   UINT32 destinationChannels, float* matrix) = 0;
    // Waits until the engine no longer uses the voice and must not be called from a voice
    // callback. It fails silently while another voice still sends to this one, so voices are
    // destroyed before their targets.
    virtual void STDMETHODCALLTYPE DestroyVoice() = 0;
};

struct D_IXAudio2SourceVoice : D_IXAudio2Voice {
    virtual HRESULT STDMETHODCALLTYPE Start(UINT32 flags, UINT32 operationSet) = 0;
    // Pauses: the queue and the position are kept, and Start goes on from there. Emptying the
    // queue takes FlushSourceBuffers after it.
    virtual HRESULT STDMETHODCALLTYPE Stop(UINT32 flags, UINT32 operationSet) = 0;
    virtual HRESULT STDMETHODCALLTYPE SubmitSourceBuffer(const D_XAUDIO2_BUFFER* buffer,
                                                         const D_XAUDIO2_BUFFER_WMA* wma) = 0;
    // On a running voice the buffer being played stays; only those waiting behind it are dropped.
    // Each dropped buffer is still reported through OnBufferEnd.
    virtual HRESULT STDMETHODCALLTYPE FlushSourceBuffers() = 0;
    virtual HRESULT STDMETHODCALLTYPE Discontinuity() = 0;
    virtual HRESULT STDMETHODCALLTYPE ExitLoop(UINT32 operationSet) = 0;
    // Version 2.8 takes a flags argument after the state; 2.7 has none (the
    // slot is never called here).
    virtual void STDMETHODCALLTYPE GetState(D_XAUDIO2_VOICE_STATE* state, UINT32 flags) = 0;
    // Changes speed and pitch together: 2.0 is an octave up. Values are clamped to the maximum
    // given at CreateSourceVoice.
    virtual HRESULT STDMETHODCALLTYPE SetFrequencyRatio(float ratio, UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetFrequencyRatio(float* ratio) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSourceSampleRate(UINT32 rate) = 0;
};

// Adds no slots; the separate type only keeps submix pointers apart from source and mastering
// voices.
struct D_IXAudio2SubmixVoice : D_IXAudio2Voice {};

struct D_IXAudio2MasteringVoice : D_IXAudio2Voice {
    // Version 2.8 only.
    virtual HRESULT STDMETHODCALLTYPE GetChannelMask(DWORD* mask) = 0;
};

// The engine, version 2.8.
struct D_IXAudio2 : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterForCallbacks(void* callback) = 0;
    virtual void STDMETHODCALLTYPE UnregisterForCallbacks(void* callback) = 0;
    // Slot 5 in this version but slot 8 in 2.7. An engine pointer of one version must not be used
    // through the other's type.
    virtual HRESULT STDMETHODCALLTYPE CreateSourceVoice(D_IXAudio2SourceVoice** voice, const WAVEFORMATEX* format,
                                                        UINT32 flags, float maxFrequencyRatio,
                                                        D_IXAudio2VoiceCallback* callback,
                                                        const D_XAUDIO2_VOICE_SENDS* sends,
                                                        const D_XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSubmixVoice(D_IXAudio2SubmixVoice** voice, UINT32 channels, UINT32 rate,
                                                        UINT32 flags, UINT32 stage, const D_XAUDIO2_VOICE_SENDS* sends,
                                                        const D_XAUDIO2_EFFECT_CHAIN* chain) = 0;
    // Here a null device id means the default device, and a rate or channel count of 0 takes the
    // device's own. The device is chosen by a string in 2.8 and by an index in 2.7.
    virtual HRESULT STDMETHODCALLTYPE CreateMasteringVoice(D_IXAudio2MasteringVoice** voice, UINT32 channels,
                                                           UINT32 rate, UINT32 flags, LPCWSTR deviceId,
                                                           const D_XAUDIO2_EFFECT_CHAIN* chain, int category) = 0;
    // Also starts an engine that StopEngine halted. A new engine already runs.
    virtual HRESULT STDMETHODCALLTYPE StartEngine() = 0;
    virtual void STDMETHODCALLTYPE StopEngine() = 0;
    virtual HRESULT STDMETHODCALLTYPE CommitChanges(UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetPerformanceData(void* data) = 0;
    virtual void STDMETHODCALLTYPE SetDebugConfiguration(const void* configuration, void* reserved) = 0;
};

// The engine, version 2.7 (device queries and an initialisation of its own).
struct D_IXAudio2_7 : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCount(UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceDetails(UINT32 index, D_XAUDIO2_DEVICE_DETAILS* details) = 0;
    // Must succeed before voices are created. The 2.7 engine comes from COM creation and is not
    // set up yet, while the create function of 2.8 does this step itself.
    virtual HRESULT STDMETHODCALLTYPE Initialize(UINT32 flags, UINT32 processor) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterForCallbacks(void* callback) = 0;
    virtual void STDMETHODCALLTYPE UnregisterForCallbacks(void* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSourceVoice(D_IXAudio2SourceVoice** voice, const WAVEFORMATEX* format,
                                                        UINT32 flags, float maxFrequencyRatio,
                                                        D_IXAudio2VoiceCallback* callback,
                                                        const D_XAUDIO2_VOICE_SENDS* sends,
                                                        const D_XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSubmixVoice(D_IXAudio2SubmixVoice** voice, UINT32 channels, UINT32 rate,
                                                        UINT32 flags, UINT32 stage, const D_XAUDIO2_VOICE_SENDS* sends,
                                                        const D_XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateMasteringVoice(D_IXAudio2MasteringVoice** voice, UINT32 channels,
                                                           UINT32 rate, UINT32 flags, UINT32 deviceIndex,
                                                           const D_XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT STDMETHODCALLTYPE StartEngine() = 0;
    virtual void STDMETHODCALLTYPE StopEngine() = 0;
    virtual HRESULT STDMETHODCALLTYPE CommitChanges(UINT32 operationSet) = 0;
    virtual void STDMETHODCALLTYPE GetPerformanceData(void* data) = 0;
    virtual void STDMETHODCALLTYPE SetDebugConfiguration(const void* configuration, void* reserved) = 0;
};

// For COM creation of the 2.7 engine and its reverb. The 2.8 engine and reverb come from exported
// functions instead, whose pointer types are declared below.
constexpr GUID D_CLSID_XAudio2_7 = {0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
constexpr GUID D_IID_IXAudio2_7 = {0x8bcf1f58, 0x9fe7, 0x4583, {0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb}};
constexpr GUID D_CLSID_AudioReverb_7 = {0x6a93130e, 0x1d53, 0x41d1, {0xa9, 0xcf, 0xe7, 0x58, 0x80, 0x0b, 0xb1, 0x79}};

// X3DAudio's records (byte-packed as well).
#pragma pack(push, 1)
struct D_X3DAUDIO_VECTOR {
    float x, y, z;
};
// Angles are in radians from 0 to 2 pi, the inner one not larger than the outer. Between them the
// volume, filter and reverb values are blended from the inner to the outer figure.
struct D_X3DAUDIO_CONE {
    float InnerAngle, OuterAngle, InnerVolume, OuterVolume, InnerLPF, OuterLPF, InnerReverb, OuterReverb;
};
struct D_X3DAUDIO_DISTANCE_CURVE_POINT {
    // Normalised from 0.0 to 1.0 and multiplied by the emitter's CurveDistanceScaler: with a
    // scaler of 50, the point at 0.5 applies at distance 25.
    float Distance;
    float DSPSetting;
};
// At least two points in rising order, the first at 0.0 and the last at 1.0. Packed, the record is
// 12 bytes in a 64-bit build instead of 16.
struct D_X3DAUDIO_DISTANCE_CURVE {
    D_X3DAUDIO_DISTANCE_CURVE_POINT* pPoints;
    UINT32 PointCount;
};
struct D_X3DAUDIO_LISTENER {
    // Front and top must be of length 1 and at right angles to each other. The velocity is used
    // for the Doppler factor only and does not move the position.
    D_X3DAUDIO_VECTOR OrientFront, OrientTop, Position, Velocity;
    D_X3DAUDIO_CONE* pCone;
};
struct D_X3DAUDIO_EMITTER {
    // A null cone makes the emitter sound equally in all directions. The record stores just the
    // pointer, so the cone must outlive each calculation.
    D_X3DAUDIO_CONE* pCone;
    D_X3DAUDIO_VECTOR OrientFront, OrientTop, Position, Velocity;
    float InnerRadius;
    float InnerRadiusAngle;
    // Must match SrcChannelCount of the result record. With more than one channel, the azimuth
    // array needs an entry for each.
    UINT32 ChannelCount;
    float ChannelRadius;
    float* pChannelAzimuths;
    // A null curve selects the library's default for that value; for the volume this is the
    // inverse distance law.
    D_X3DAUDIO_DISTANCE_CURVE* pVolumeCurve;
    D_X3DAUDIO_DISTANCE_CURVE* pLFECurve;
    D_X3DAUDIO_DISTANCE_CURVE* pLPFDirectCurve;
    D_X3DAUDIO_DISTANCE_CURVE* pLPFReverbCurve;
    D_X3DAUDIO_DISTANCE_CURVE* pReverbCurve;
    float CurveDistanceScaler;
    // Exaggerates or weakens the Doppler effect: 1.0 is the natural strength and 0 switches it
    // off.
    float DopplerScaler;
};
struct D_X3DAUDIO_DSP_SETTINGS {
    // Memory of the caller, with room for SrcChannelCount * DstChannelCount floats: a stereo
    // source on a 5.1 output needs 12. Both counts are inputs and must be set before the
    // calculation.
    float* pMatrixCoefficients;
    float* pDelayTimes;
    UINT32 SrcChannelCount;
    UINT32 DstChannelCount;
    // The fields from here to DopplerFactor are written only if the matching calculate flag was
    // given.
    float LPFDirectCoefficient;
    float LPFReverbCoefficient;
    float ReverbLevel;
    // A ratio for the source voice's frequency; it has to be multiplied with the pitch the sound
    // already has.
    float DopplerFactor;
    float EmitterToListenerAngle;
    float EmitterToListenerDistance;
    float EmitterVelocityComponent;
    float ListenerVelocityComponent;
};
#pragma pack(pop)
// Size of the opaque instance that the initialise call fills and each calculation reads. The
// buffer handed over must be at least this long.
constexpr int D_X3DAUDIO_HANDLE_BYTES = 20;
// Flags that choose which results a calculation produces; they can be combined with OR.
constexpr UINT32 D_X3DAUDIO_CALCULATE_MATRIX = 0x1;
constexpr UINT32 D_X3DAUDIO_CALCULATE_LPF_DIRECT = 0x8;
constexpr UINT32 D_X3DAUDIO_CALCULATE_LPF_REVERB = 0x10;
constexpr UINT32 D_X3DAUDIO_CALCULATE_REVERB = 0x20;
constexpr UINT32 D_X3DAUDIO_CALCULATE_DOPPLER = 0x40;
// Also mixes the source into the low-frequency channel, so it fits only when the output has one.
// D_SPEAKER_LOW_FREQUENCY tests the channel mask for that: a 5.1 mask of 0x3F contains the 0x8, a
// stereo mask of 3 does not.
constexpr UINT32 D_X3DAUDIO_CALCULATE_REDIRECT_TO_LFE = 0x20000;
constexpr DWORD D_SPEAKER_LOW_FREQUENCY = 0x8;
// In world units a second. It assumes that one unit is one metre; another scale needs this figure
// converted, or the Doppler factor comes out wrong.
constexpr float D_X3DAUDIO_SPEED_OF_SOUND = 343.5f;

using D_XAudio2CreateProc = HRESULT(WINAPI*)(D_IXAudio2** engine, UINT32 flags, UINT32 processor);
using D_CreateAudioReverbProc = HRESULT(WINAPI*)(IUnknown** effect);
using D_X3DAudioInitializeProc = HRESULT(__cdecl*)(UINT32 channelMask, float speedOfSound, BYTE* instance);
using D_X3DAudioCalculateProc = void(__cdecl*)(const BYTE* instance, const D_X3DAUDIO_LISTENER* listener,
                                                const D_X3DAUDIO_EMITTER* emitter, UINT32 flags,
                                                D_X3DAUDIO_DSP_SETTINGS* settings);

// ---- DirectSound ----------------------------------------------------------
struct D_DSBUFFERDESC {
    // Must hold the record's size: 36 bytes in 32-bit builds and 40 in 64-bit ones, where the
    // pointer takes 8 bytes. The call is refused if it is wrong.
    DWORD dwSize;
    DWORD dwFlags;
    // For the primary buffer this must be 0 and lpwfxFormat null; its format is set afterwards
    // with SetFormat.
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    // Counts only for buffers with 3D control and stays all zero for others.
    GUID guid3DAlgorithm;
};
struct D_DSCAPS {
    // Set to 96 before GetCaps; the system fills the other fields.
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
// 24 fields of 4 bytes each.
static_assert(sizeof(D_DSCAPS) == 96, "the device capability record is 96 bytes");
// Bits of dwFlags in the capability record. Primary and secondary buffers report their formats
// separately, the secondary ones from 0x100 up.
constexpr DWORD D_DSCAPS_PRIMARYMONO = 0x1;
constexpr DWORD D_DSCAPS_PRIMARYSTEREO = 0x2;
constexpr DWORD D_DSCAPS_PRIMARY8BIT = 0x4;
constexpr DWORD D_DSCAPS_PRIMARY16BIT = 0x8;
constexpr DWORD D_DSCAPS_SECONDARYMONO = 0x100;
constexpr DWORD D_DSCAPS_SECONDARYSTEREO = 0x200;
constexpr DWORD D_DSCAPS_SECONDARY8BIT = 0x400;
constexpr DWORD D_DSCAPS_SECONDARY16BIT = 0x800;
constexpr DWORD D_DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD D_DSBCAPS_STATIC = 0x2;
// Frequency, pan and volume can be changed only on a buffer created with the matching flag;
// otherwise the setter answers that the control is not available.
constexpr DWORD D_DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD D_DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD D_DSBCAPS_CTRLVOLUME = 0x80;
// Keeps the buffer audible while a window of another program has the focus.
constexpr DWORD D_DSBCAPS_GLOBALFOCUS = 0x8000;
// Asks for the more exact play cursor, which matters when a ring is refilled behind it.
constexpr DWORD D_DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
// This level is needed to set the primary buffer's format.
constexpr DWORD D_DSSCL_PRIORITY = 2;
constexpr DWORD D_DSBPLAY_LOOPING = 1;
constexpr DWORD D_DSBSTATUS_PLAYING = 1;

struct D_IDirectSoundBuffer : D_IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCaps(void* caps) = 0;
    // The play cursor is what is heard now. The bytes between it and the write cursor are already
    // on their way to the device and must not be changed.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, DWORD bytes, DWORD* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVolume(LONG* volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPan(LONG* pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(DWORD* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(void* sound, const D_DSBUFFERDESC* description) = 0;
    // The buffer is a ring, so a range past the end comes back in two parts: 200 bytes from offset
    // 900 of a 1000-byte buffer give 100 at the end and 100 at the start. Without a wrap, part2 is
    // null.
    virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** part1, DWORD* part1Bytes, void** part2,
                                           DWORD* part2Bytes, DWORD flags) = 0;
    // The first two arguments are 0 for ordinary software buffers. Without the looping flag, play
    // ends at the end of the buffer.
    virtual HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) = 0;
    // In hundredths of a decibel, from 0 for full volume to -10000 for silence; amplification is
    // not possible.
    virtual HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) = 0;
    // From -10000, only left, to 10000, only right. One side is lowered and the other stays as it
    // is.
    virtual HRESULT STDMETHODCALLTYPE SetPan(LONG pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // Takes the two pointers exactly as Lock gave them, with the byte counts really written.
    // Unlocking soon after the copy keeps the locked part from being played before it is ready.
    virtual HRESULT STDMETHODCALLTYPE Unlock(void* part1, DWORD part1Bytes, void* part2, DWORD part2Bytes) = 0;
    // Gets back the memory of a lost buffer but not its contents; the samples must be written
    // again.
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
};

struct D_IDirectSound : D_IUnknown {
    // The outer pointer belongs to COM aggregation and is null in ordinary use.
    virtual HRESULT STDMETHODCALLTYPE CreateSoundBuffer(const D_DSBUFFERDESC* description,
                                                        D_IDirectSoundBuffer** buffer, IUnknown* outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(D_DSCAPS* caps) = 0;
    // The duplicate shares the sample memory with the original but has its own position, volume
    // and play state. Writing to one changes what both play.
    virtual HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(D_IDirectSoundBuffer* original,
                                                           D_IDirectSoundBuffer** duplicate) = 0;
    // Has to be called with a window before any buffer is played.
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compact() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSpeakerConfig(DWORD* config) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD config) = 0;
    // An object made through COM creation must be initialised before its other methods work; a
    // null device means the default one. An object from a DirectMusic performance is already
    // initialised.
    virtual HRESULT STDMETHODCALLTYPE Initialize(const GUID* device) = 0;
};

constexpr GUID D_CLSID_DirectSound = {0x47d4d946, 0x62e8, 0x11cf, {0x93, 0xbc, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID D_IID_IDirectSound = {0x279afa83, 0x4981, 0x11ce, {0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b, 0xe5, 0x60}};
using D_DSEnumCallbackW = BOOL(CALLBACK*)(GUID* device, LPCWSTR description, LPCWSTR module, void* context);
using D_DirectSoundEnumerateWProc = HRESULT(WINAPI*)(D_DSEnumCallbackW callback, void* context);

// ---- The XAudio2 and DirectSound outputs (TvSoundXAudio2Win.cpp) ------------
inline WAVEFORMATEX SoundWin_ToWaveFormat(const SOUND_WAVE_FORMAT& format) {
    // Zeroing also sets cbSize to 0, so the result describes a plain format without extra bytes.
    // The tag is copied as it is, which requires the library's tags to have the system's numbers.
    WAVEFORMATEX out{};
    out.wFormatTag = format.FormatTag;
    out.nChannels = format.Channels;
    out.nSamplesPerSec = format.SamplesPerSec;
    out.nAvgBytesPerSec = format.AvgBytesPerSec;
    out.nBlockAlign = format.BlockAlign;
    out.wBitsPerSample = format.BitsPerSample;
    return out;
}

// What the outputs load and create, in one table so that tests can refuse
// any step: module loads and entry lookups, and COM creation.
struct SOUND_FAMILY_ENTRIES {
    // The calling conventions are part of these types. A replacement function needs the same
    // WINAPI convention, or 32-bit builds do not accept it.
    HMODULE(WINAPI* LoadDll)(LPCWSTR name);
    BOOL(WINAPI* FreeDll)(HMODULE module);
    FARPROC(WINAPI* GetEntry)(HMODULE module, LPCSTR name);
    // Has the parameters of CoCreateInstance, in the same order, so the system's function fits
    // without a wrapper.
    HRESULT(WINAPI* CreateInstance)(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                    void** object);
};
// Shared by all users of the table, so an entry replaced by one test stays replaced until
// SoundFamily_ResetEntries runs.
extern SOUND_FAMILY_ENTRIES SoundFamilyEntries;
// Puts back the system's entries.
void SoundFamily_ResetEntries();
// The two attempts of the output choice (0 or a failed attempt's answer),
// the step after either opened (device report, 3D set-up) and the release.
int SoundSystem_InitializeXAudio2_Win();
int SoundSystem_AfterXAudio2Start_Win();
int SoundSystem_TerminateXAudio2_Win();
int SoundSystem_InitializeDirectSound_Win();
int SoundSystem_AfterDirectSoundStart_Win();
// After a DirectMusic start: the DirectSound object its performance made (in
// the output object) is taken as the device of the DirectSound output, which
// then owns that reference and releases it at the end. Answers 0.
int SoundSystem_AdoptDirectMusicSound_Win();
int SoundSystem_TerminateDirectSound_Win();
// The buffer half of the XAudio2 output (tests drive it with a fake voice).
const SOUND_BUFFER_PLATFORM_TABLE* SoundXAudio2_BufferTable();
// -1 when the output is not XAudio2 or the preset is outside 0..29; 0 after
// copying the older (52-byte) form of the converted preset (nothing copied
// for a null destination).
int Reverb_GetPreset_Win(void* destination, int preset);

// The XAudio2 voice callback of one buffer.
class SOUNDBUFFER_CALLBACK : public D_IXAudio2VoiceCallback {
public:
    // Only stores the pointer. The default destructor does not free the buffer, so the buffer has
    // to outlive the voice that calls back here.
    explicit SOUNDBUFFER_CALLBACK(SOUND_BUFFER* buffer) : Buffer(buffer) {}
    // New in this class, so it takes a slot behind the seven event slots and leaves those in place
    // for the engine. The interface has no virtual destructor: delete the object through this
    // type, not through the interface pointer.
    virtual ~SOUNDBUFFER_CALLBACK() = default;
    void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32 bytesRequired) override;
    void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
    void STDMETHODCALLTYPE OnStreamEnd() override {}
    void STDMETHODCALLTYPE OnBufferStart(void*) override {}
    // Gets the pContext of the submitted buffer and runs on the engine's thread, so whatever it
    // shares with other threads needs protection.
    void STDMETHODCALLTYPE OnBufferEnd(void* context) override;
    void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
    void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}
    SOUND_BUFFER* Buffer;
    // The 3D emitter of the buffer (3D buffers only).
    D_X3DAUDIO_EMITTER Emitter{};
    // The emitter record refers to its cone and azimuths by pointer. Kept here, they live as long
    // as the emitter, but a copy of the object would still hold the pointers of the first one.
    D_X3DAUDIO_CONE EmitterCone{};
    // Room for eight source channels, so ChannelCount of an emitter using this array must not
    // exceed 8.
    float ChannelAzimuths[8]{};
};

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
// The driver works with two halves and names the one to fill by index, 0 or 1. The call comes from
// the driver, so the half must be filled before its next switch.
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
