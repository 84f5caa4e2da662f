/*
 * Drives the sound system through a DirectMusic start, one played sound and the shutdown against
 * substitute COM objects, then checks reference counts, buffer requests and log text. DmWinCreate
 * stands in as the sound system's creation entry and reaches the fixture's objects through the
 * global DmWinCurrent. The performance's InitAudio hands out a DmWinSound, which notes buffer
 * requests and passes them to the device beneath: the system's DirectSound, or DmWinFakeDevice
 * where none can be created. SetUp has to connect these objects before a start, and TearDown ends
 * the sound system before it takes the connections away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "Support/TestLog.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "TvThread.h"
#include "Windows/TvSoundWinInterfaces.h"

using namespace Tovix;

namespace {

// A DirectMusic start as a machine with working DirectMusic gives it: the
// loader, the DirectMusic object and the performance are our own, and the
// performance's InitAudio hands back a real DirectSound object (Wine has
// DirectSound, while its InitAudio fails). The device is wrapped, so that the
// test sees which object the sound buffers are made on and who lets go of it.

// The test owns these objects: the count only shows who took and who let go.
template <typename INTERFACE>
struct DmWinCounted : INTERFACE {
    // Starts at 0, where a real COM object starts at 1, because the owner's hold is not counted.
    // After a test 0 means that all references came back, and being signed it shows one Release
    // too many as -1.
    LONG Refs = 0;
    // Nulls the out pointer before it refuses, as COM asks of a failed query. DmWinMusic overrides
    // this to grant one interface.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++Refs); }
    // Deletes nothing at 0: the objects are members of the fixture or held by a unique_ptr, so the
    // test can still read Refs after the last release.
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--Refs); }
};

// The loader has to exist for the start but does no work: its methods fail or do nothing, and the
// test looks at its count alone.
struct DmWinLoader final : DmWinCounted<D_IDirectMusicLoader8> {
    HRESULT STDMETHODCALLTYPE GetLoaderObject(void*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetObject(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSearchDirectory(REFGUID, WCHAR*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ScanDirectory(REFGUID, WCHAR*, WCHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CacheObject(D_IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReleaseObject(D_IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClearCache(REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableCache(REFGUID, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumObject(REFGUID, DWORD, void*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE CollectGarbage() override { }
    HRESULT STDMETHODCALLTYPE ReleaseObjectByUnknown(D_IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadObjectFromFile(REFGUID, REFIID, WCHAR*, void**) override { return E_NOTIMPL; }
};

// One output port.
struct DmWinMusic final : DmWinCounted<D_IDirectMusic8> {
    // The granted interface shares the object's one count. When DmWinCreate hands the object out
    // the count is 1, this query makes it 2, and it takes two releases to bring it back to 0.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        *object = nullptr;
        if (!IsEqualGUID(id, D_IID_IDirectMusic8)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<D_IDirectMusic8*>(this);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPort(DWORD index, D_DMUS_PORTCAPS* caps) override {
        // Index 0 is the one port and index 1 ends the list. S_FALSE is a success code, so a
        // caller must compare with S_OK; a FAILED check would not stop.
        if (index > 0) return S_FALSE;
        caps->dwClass = D_DMUS_PC_OUTPUTCLASS;
        const wchar_t name[] = L"DmWin Synth";
        // The size is in bytes and includes the terminator: 11 characters and the zero make 12
        // wchar_t, 24 bytes on Windows.
        std::memcpy(caps->wszDescription, name, sizeof name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateMusicBuffer(void*, void**, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreatePort(REFCLSID, void*, void**, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMasterClock(DWORD, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterClock(GUID*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMasterClock(REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Activate(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDefaultPort(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDirectSound(void*, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetExternalMasterClock(void*) override { return E_NOTIMPL; }
};

// Keeps copies of the two values, since the description belongs to the caller and need not outlive
// the call.
struct DmWinBufferMade {
    DWORD Flags;
    DWORD Bytes;
};

// The real device behind a recording front.
struct DmWinSound final : DmWinCounted<D_IDirectSound> {
    // Borrowed: the fixture sets it and gives up its reference in TearDown. Counting on the
    // wrapper does not reach this device.
    D_IDirectSound* Real = nullptr;
    // In the order of the calls, so the front is the first request and the back the latest.
    std::vector<DmWinBufferMade> Made;
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(const D_DSBUFFERDESC* description, D_IDirectSoundBuffer** buffer,
                                                IUnknown* outer) override {
        // Noted before the call goes on, so a request that the device refuses is in the list as
        // well.
        Made.push_back({description->dwFlags, description->dwBufferBytes});
        return Real->CreateSoundBuffer(description, buffer, outer);
    }
    HRESULT STDMETHODCALLTYPE GetCaps(D_DSCAPS* caps) override { return Real->GetCaps(caps); }
    // Passed on without an entry in Made, which therefore grows by newly created buffers and not
    // by duplicates.
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(D_IDirectSoundBuffer* original,
                                                   D_IDirectSoundBuffer** duplicate) override {
        return Real->DuplicateSoundBuffer(original, duplicate);
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override {
        return Real->SetCooperativeLevel(window, level);
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return Real->Compact(); }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(DWORD* config) override { return Real->GetSpeakerConfig(config); }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD config) override { return Real->SetSpeakerConfig(config); }
    HRESULT STDMETHODCALLTYPE Initialize(const GUID* device) override { return Real->Initialize(device); }
};

// Where the machine has no sound device (a test run under Wine without one),
// a device of our own stands in for the system's: its buffers hold their
// bytes and play until stopped.
struct DmWinFakeBuffer final : DmWinCounted<D_IDirectSoundBuffer> {
    // Sized once, when the device creates the buffer, and not resized later, so the pointers that
    // Lock gives out stay valid.
    std::vector<uint8_t> Bytes;
    DWORD Frequency = 0;
    bool Playing = false;
    // Stays at the start even while Playing is set, so waiting for the position to move would not
    // end. Either pointer may be null.
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (play != nullptr) *play = 0;
        if (write != nullptr) *write = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrequency(DWORD* hz) override {
        *hz = Frequency;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(DWORD* status) override {
        *status = Playing ? D_DSBSTATUS_PLAYING : 0;
        return S_OK;
    }
    // Gives one part and cuts it at the end of the buffer instead of wrapping round to its start.
    // With 4410 bytes, offset 4000 and a request of 1000, part 1 has 410 bytes and part 2 is null
    // with size 0.
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** part1, DWORD* size1, void** part2, DWORD* size2,
                                   DWORD) override {
        // Keeps the unsigned subtraction below from wrapping. An offset equal to the size passes
        // and yields a part of 0 bytes.
        if (offset > Bytes.size()) return E_INVALIDARG;
        *part1 = Bytes.data() + offset;
        *size1 = DWORD(std::min<size_t>(bytes, Bytes.size() - offset));
        if (part2 != nullptr) *part2 = nullptr;
        if (size2 != nullptr) *size2 = 0;
        return S_OK;
    }
    // The flags are ignored, so looping and single playback look the same: Playing stays set until
    // Stop.
    HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD) override {
        Playing = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        Playing = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD hz) override {
        Frequency = hz;
        return S_OK;
    }
    // This and the next three calls report success without storing anything, so their effect
    // cannot be checked on the fake.
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetVolume(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPan(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Unlock(void*, DWORD, void*, DWORD) override { return S_OK; }
    // From here on the fake refuses, so code that comes to need one of these gets an error and not
    // an invented answer.
    HRESULT STDMETHODCALLTYPE GetCaps(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolume(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPan(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(void*, const D_DSBUFFERDESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Restore() override { return E_NOTIMPL; }
};

// Owns its buffers until the fixture goes, also after their count is back at 0, which lets
// TearDown look at each one.
struct DmWinFakeDevice final : DmWinCounted<D_IDirectSound> {
    // Held by pointer, so that a buffer keeps its address when the vector grows; callers keep raw
    // pointers to them.
    std::vector<std::unique_ptr<DmWinFakeBuffer>> Buffers;
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(const D_DSBUFFERDESC* description, D_IDirectSoundBuffer** buffer,
                                                IUnknown*) override {
        auto made = std::make_unique<DmWinFakeBuffer>();
        made->Bytes.resize(description->dwBufferBytes);
        // A description without a format, as for a primary buffer, leaves the frequency at 0.
        if (description->lpwfxFormat != nullptr) made->Frequency = description->lpwfxFormat->nSamplesPerSec;
        // The caller's reference: the count goes from 0 to 1, and the caller's Release takes it
        // back to 0.
        made->AddRef();
        *buffer = made.get();
        // Comes after the raw pointer is handed out, since the move empties the local one; the
        // buffer itself stays where it is.
        Buffers.push_back(std::move(made));
        return S_OK;
    }
    // Claims 16-bit stereo and a rate range that holds the test sound's 22050 Hz. The other fields
    // stay as the caller set them.
    HRESULT STDMETHODCALLTYPE GetCaps(D_DSCAPS* caps) override {
        caps->dwFlags = D_DSCAPS_PRIMARYSTEREO | D_DSCAPS_PRIMARY16BIT | D_DSCAPS_SECONDARYSTEREO |
                        D_DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = 100;
        caps->dwMaxSecondarySampleRate = 200000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(D_IDirectSoundBuffer*, D_IDirectSoundBuffer**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(const GUID*) override { return E_NOTIMPL; }
};

// Like the platform's performance, InitAudio makes a DirectMusic object for
// the caller, hands out the device and keeps a reference of its own until it
// closes down; the device's cooperative level is the performance's business.
struct DmWinPerformance final : DmWinCounted<D_IDirectMusicPerformance8> {
    // Both pointers are borrowed from the fixture and are set in SetUp. InitAudio needs them, so
    // they must be in place before the sound system starts.
    DmWinMusic* Created = nullptr;
    DmWinSound* Device = nullptr;
    // The performance's own counted reference, held from InitAudio to CloseDown and null outside
    // that time.
    D_IDirectSound* Held = nullptr;
    // The arguments of the latest InitAudio call, kept for the test to compare. Rate is 0 if the
    // call came without parameters.
    DWORD Path = 0;
    DWORD Channels = 0;
    DWORD Rate = 0;
    // Counted rather than flagged, so that a second stop or close-down shows as 2.
    int Stops = 0;
    int CloseDowns = 0;
    HRESULT STDMETHODCALLTYPE InitAudio(D_IDirectMusic** music, D_IDirectSound** sound, HWND, DWORD path,
                                        DWORD channels, DWORD, D_DMUS_AUDIOPARAMS* parameters) override {
        Path = path;
        Channels = channels;
        Rate = parameters != nullptr ? parameters->dwSampleRate : 0;
        // Done before any reference is taken, so a failure here leaves the counts as they were.
        // The window passed in is not used.
        if (Device->SetCooperativeLevel(GetDesktopWindow(), D_DSSCL_PRIORITY) != S_OK) return E_FAIL;
        // An object is handed out if the caller gives a pointer that holds null. One that already
        // holds an object is left as it is, and nothing is counted for it. The device below
        // follows the same rule.
        if (music != nullptr && *music == nullptr) {
            Created->AddRef();
            *music = Created;
        }
        // Taken whether or not the caller asks for the device, so closing down and the caller's
        // own release each have one reference to give back.
        Device->AddRef();
        Held = Device;
        if (sound != nullptr && *sound == nullptr) {
            Device->AddRef();
            *sound = Device;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop(void*, void*, LONG, DWORD) override {
        ++Stops;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CloseDown() override {
        ++CloseDowns;
        // Held is nulled afterwards, so a second call, or one without InitAudio, releases nothing
        // and still shows in CloseDowns.
        if (Held != nullptr) Held->Release();
        Held = nullptr;
        return S_OK;
    }
    // The methods from here to the end fail and leave their out parameters untouched, so a caller
    // has to look at the result before it reads them.
    HRESULT STDMETHODCALLTYPE Init(void**, void*, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PlaySegment(void*, DWORD, LONGLONG, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSegmentState(void**, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrepareTime(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrepareTime(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBumperLength(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBumperLength(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendPMsg(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MusicToReferenceTime(LONG, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReferenceToMusicTime(LONGLONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsPlaying(D_IDirectMusicSegment8*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTime(LONGLONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AllocPMsg(ULONG, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreePMsg(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGraph(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGraph(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetNotificationHandle(HANDLE, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNotificationPMsg(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddNotificationType(REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveNotificationType(REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddPort(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemovePort(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AssignPChannelBlock(DWORD, void*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AssignPChannel(DWORD, void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PChannelInfo(DWORD, void**, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DownloadInstrument(void*, DWORD, void**, void*, DWORD, void**, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invalidate(LONG, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParam(REFGUID, DWORD, DWORD, LONG, LONG*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetParam(REFGUID, DWORD, DWORD, LONG, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGlobalParam(REFGUID, void*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGlobalParam(REFGUID, void*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLatencyTime(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetQueueTime(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdjustTime(LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetResolvedTime(LONGLONG, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MIDIToMusic(BYTE, void*, BYTE, WORD, WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MusicToMIDI(WORD, void*, BYTE, WORD, BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TimeToRhythm(LONG, void*, WORD*, BYTE*, BYTE*, short*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RhythmToTime(WORD, BYTE, BYTE, short, void*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PlaySegmentEx(D_IUnknown*, WCHAR*, D_IUnknown*, DWORD, LONGLONG, void**, D_IUnknown*, D_IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StopEx(D_IUnknown*, LONGLONG, DWORD) override { return E_NOTIMPL; }
};

struct DmWinObjects {
    DmWinLoader Loader;
    // Two music objects keep the references apart: Ports answers the creation of the DirectMusic
    // class, Created is what InitAudio gives out. With a single object the test could not tell
    // whose reference was left over.
    DmWinMusic Ports;
    DmWinMusic Created;
    DmWinPerformance Performance;
    DmWinSound Device;
};
// The creation entry is a plain function with no argument for context, so it finds the fixture's
// objects here. Null outside a test, which is why the entry must not outlast it.
DmWinObjects* DmWinCurrent = nullptr;

// Answers three class ids with the fixture's objects and leaves the rest to the system. For those
// three the interface id is not looked at.
HRESULT WINAPI DmWinCreate(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID id, void** object) {
    D_IUnknown* made = nullptr;
    if (IsEqualGUID(classId, D_CLSID_DirectMusicLoader)) made = &DmWinCurrent->Loader;
    if (IsEqualGUID(classId, D_CLSID_DirectMusicPerformance)) made = &DmWinCurrent->Performance;
    if (IsEqualGUID(classId, D_CLSID_DirectMusic)) made = &DmWinCurrent->Ports;
    // Goes to the entry in WinAPI and not through SoundFamilyEntries, which holds this very
    // function during the test.
    if (made == nullptr) return WinAPI.CoCreateInstanceFunc(classId, outer, context, id, object);
    // The caller reads the stored pointer as the interface it asked for. That relies on the
    // unknown base and the interface sharing one address, as they do with single inheritance.
    made->AddRef();
    *object = made;
    return S_OK;
}

using DmWinDirectSoundCreateProc = HRESULT(WINAPI*)(const GUID* device, D_IDirectSound** sound, IUnknown* outer);

// The system's DirectSound on the default device, or null where it has none.
D_IDirectSound* DmWinSystemDevice(HMODULE* module) {
    *module = LoadLibraryW(L"dsound.dll");
    // The module is left loaded also where no device comes back. Freeing it is the caller's part,
    // and only after the device is released, since the device's code lives in it.
    if (*module == nullptr) return nullptr;
    auto create = reinterpret_cast<DmWinDirectSoundCreateProc>(
        reinterpret_cast<void*>(GetProcAddress(*module, "DirectSoundCreate")));
    D_IDirectSound* device = nullptr;
    // The entry is tested before it is called. The first null asks for the default device; a
    // machine without one gives a failure, which ends in null here.
    if (create == nullptr || FAILED(create(nullptr, &device, nullptr))) return nullptr;
    return device;
}

size_t DmWinCount(std::string text, const std::string& part) {
    // The searched texts end in a bare line feed and would not match lines that end in carriage
    // return and line feed. The text is taken by value so that it can be changed here.
    std::erase(text, '\r');
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// GoogleTest builds a new fixture for each test, so counts and lists start afresh for both modes.
class SoundDirectMusicWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills the WinAPI entries, so it has to come before the call through one of them on the
        // next line.
        WinAPI_EnsureLoaded();
        WinAPI.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED);
        // Copied before the test changes the output settings; TearDown puts the whole record back.
        saved_ = SoundOutputState;
        allocations_ = Memory_GetAllocCount();
        device_ = DmWinSystemDevice(&module_);
        systemDevice_ = device_ != nullptr;
        if (!systemDevice_) {
            // Matches the one reference that DirectSoundCreate gives with a real device, so the
            // release in TearDown ends at 0 in both cases.
            fake_.Refs = 1;
            device_ = &fake_;
        }
        ::testing::Test::RecordProperty("directmusic_system_device", systemDevice_ ? 1 : 0);
        objects_.Performance.Created = &objects_.Created;
        objects_.Performance.Device = &objects_.Device;
        objects_.Device.Real = device_;
        objects_.Device.Refs = 1;  // the test's own
        // Set before the creation entry is replaced, since DmWinCreate reads it on its first call.
        DmWinCurrent = &objects_;
        SoundFamilyEntries.CreateInstance = DmWinCreate;
        SoundSystem_SelectOutput(nullptr);
    }
    void TearDown() override {
        // A failed ASSERT leaves StartPlayAndEnd early with the sound system still running. It is
        // ended here, while the objects it holds are still connected.
        if (SoundSystemState.Initialised) SoundSystem_Terminate();
        // Takes DmWinCreate out of use before the pointer it reads is cleared.
        SoundFamily_ResetEntries();
        DmWinCurrent = nullptr;
        SoundOutputState = saved_;
        EXPECT_EQ(device_->Release(), 0u) << "every buffer made on the device is gone";
        // The fake's buffers hold no reference to their device, so the check above would miss one
        // left over and they are looked at one by one. With the system's device the list is empty.
        for (const auto& buffer : fake_.Buffers) EXPECT_EQ(buffer->Refs, 0) << "a buffer left behind";
        // Comes after the device's release, which runs code inside this module.
        if (module_ != nullptr) FreeLibrary(module_);
        EXPECT_EQ(Memory_GetAllocCount(), allocations_);
    }

    // Starts in DirectMusic mode over the player's XAudio2 request, plays a
    // tenth of a second and ends.
    void StartPlayAndEnd(int mode, DWORD path) {
        // Asked for first, so that the check for 0 after the start has something to show: the
        // DirectMusic mode must win over an earlier request.
        ASSERT_EQ(SoundSystem_SetUseXAudio2(1), 0);
        ASSERT_EQ(SoundSystem_SetDirectMusicMode(mode), 0);
        TestLog log("SoundDirectMusicWin" + std::to_string(mode));

        ASSERT_EQ(SoundSystem_Initialize(), 0);
        // Compared with the wrapper and not with device_, which shows that the output came from
        // InitAudio. The inner cast picks the interface's address before the type is dropped.
        EXPECT_EQ(SoundOutputState.OutputObject, static_cast<void*>(static_cast<D_IDirectSound*>(&objects_.Device)));
        EXPECT_EQ(SoundOutputState.XAudio2Requested, 0);
        EXPECT_EQ(SoundOutputState.DirectMusicMode, mode);
        EXPECT_EQ(objects_.Performance.Path, path);
        EXPECT_EQ(objects_.Performance.Channels, 64u);
        EXPECT_EQ(objects_.Performance.Rate, 44100u);
        EXPECT_EQ(objects_.Created.Refs, 0) << "the DirectMusic object InitAudio made is not kept";
        EXPECT_EQ(objects_.Ports.Refs, 0) << "the port report lets go of both interfaces";
        // The device is the performance's as it set it up: no primary buffer
        // of ours; the looping silent buffer comes first.
        const std::vector<DmWinBufferMade>& made = objects_.Device.Made;
        // Must stop the test when it fails, since the next line reads the first entry.
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made[0].Bytes, 18000u);
        for (const DmWinBufferMade& buffer : made) EXPECT_EQ(buffer.Flags & D_DSBCAPS_PRIMARYBUFFER, 0u);
        // The list is a reference to the live one and grows with later requests, so its present
        // size is kept for the comparison after Play.
        const size_t madeAtStart = made.size();

        // One channel of 2205 samples at 22050 Hz lasts a tenth of a second; at two bytes a sample
        // that is the 4410 bytes expected of the buffer below.
        const std::vector<uint8_t> wave = SoundTest::PcmWave16(1, 22050, SoundTest::RampSamples(1, 2205));
        const HANDLE_ID sound = SoundHandle_LoadFromMemory(wave.data(), wave.size(), 1, -1);
        ASSERT_GE(sound, 0);
        ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
        // Checked after both loading and playing, so it does not matter which of the two makes the
        // buffer.
        ASSERT_GT(made.size(), madeAtStart) << "the sound's buffer is made on the performance's device";
        EXPECT_EQ(made.back().Bytes, 2205u * 2);
        EXPECT_EQ(SoundHandle_IsPlaying(sound), 1);
        if (systemDevice_) {
            // Waits in steps of 10 ms and gives up after about 3 seconds. Left out for the fake,
            // whose buffers do not end by themselves.
            for (int waited = 0; waited < 3000 && SoundHandle_IsPlaying(sound) == 1; waited += 10) Thread_Sleep(10);
            EXPECT_EQ(SoundHandle_IsPlaying(sound), 0) << "a tenth of a second ends by itself";
        }

        // The sound is not deleted first, and on the fake it is still playing, so the shutdown
        // itself has to let go of its buffers.
        EXPECT_EQ(SoundSystem_Terminate(), 0);
        EXPECT_EQ(objects_.Performance.Stops, 1);
        EXPECT_EQ(objects_.Performance.CloseDowns, 1);
        EXPECT_EQ(objects_.Performance.Refs, 0);
        EXPECT_EQ(objects_.Loader.Refs, 0);
        // The test's 1 became 3 in InitAudio, with one reference for the performance and one for
        // the caller. CloseDown takes it to 2 and the output's own release to 1.
        EXPECT_EQ(objects_.Device.Refs, 1) << "released once, by the output's end";
        EXPECT_EQ(SoundOutputState.OutputObject, nullptr);
        EXPECT_EQ(SoundOutputState.BufferPlatform, nullptr);

        // Read after the shutdown, so that the text holds the lines of the start and of the end.
        const std::string text = log.Text();
        EXPECT_EQ(DmWinCount(text, "DirectSound8 の初期化を行います\n"), 1u) << text;
        EXPECT_EQ(DmWinCount(text, "Output port  Device0:DmWin Synth "), 1u) << text;
        EXPECT_EQ(DmWinCount(text, "DirectSound デバイスを列挙します\n"), 1u) << text;
        EXPECT_EQ(DmWinCount(text, "DirectSound の初期化は正常に終了しました\n"), 1u) << text;
        EXPECT_EQ(DmWinCount(text, "DirectSound の終了処理は正常に終了しました\n"), 1u) << text;
        EXPECT_EQ(DmWinCount(text, "サウンド関連の終了処理"), 1u) << text;
        // The 8 in the DirectSound8 line keeps it from matching this text, so a count of 0 is
        // possible although that line was written.
        EXPECT_EQ(DmWinCount(text, "DirectSound の初期化を行います"), 0u) << "no DirectSound start of its own";
        EXPECT_EQ(DmWinCount(text, "XAudio2"), 0u) << text;
        // The counts above prove that these lines are present; the comparisons add their order.
        EXPECT_LT(text.find("DirectSound8 の初期化"), text.find("DirectSound デバイスを列挙します"));
        EXPECT_LT(text.find("DirectSound デバイスを列挙します"), text.find("DirectSound の初期化は正常に終了しました"));
    }

    DmWinObjects objects_;
    DmWinFakeDevice fake_;
    // Points to the system's device or to fake_, and stands for one reference that TearDown gives
    // back.
    D_IDirectSound* device_ = nullptr;
    HMODULE module_ = nullptr;
    bool systemDevice_ = false;
    SOUND_OUTPUT_STATE saved_{};
    int allocations_ = 0;
};

TEST_F(SoundDirectMusicWinTest, SharedPathSoundsPlayOnThePerformancesDeviceReleasedOnce) {
    StartPlayAndEnd(1, D_DMUS_APATH_SHARED_STEREOPLUSREVERB);
}

TEST_F(SoundDirectMusicWinTest, DynamicPathSoundsPlayOnThePerformancesDeviceReleasedOnce) {
    StartPlayAndEnd(2, D_DMUS_APATH_DYNAMIC_STEREO);
}

}  // namespace
