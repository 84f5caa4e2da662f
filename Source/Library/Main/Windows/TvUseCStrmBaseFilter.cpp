// The converter's stream as a Media Foundation byte stream. Media
// Foundation calls it from its own threads; an asynchronous read is taken
// under the lock and performed by the byte stream's read thread without it,
// which then invokes the caller's callback. One asynchronous read at a time.
#include "TvUseCStrmBaseFilter.h"

#include <cstring>
#include <new>

#include "TvGraphics.h"
#include "TvMemory.h"
#include "TvWinAPI.h"

#include <amvideo.h>
#include <evcode.h>

namespace Tovix {

namespace {

// Longest sleep of the read thread between two looks at StopRequest. Close signals no event, so an
// idle thread notices the stop only when this wait times out, up to about 16 ms later.
constexpr DWORD READ_THREAD_WAIT_MS = 16;
constexpr DWORD CLOSE_POLL_MS = 2;
constexpr HRESULT D_MF_E_INVALIDREQUEST = HRESULT(0xC00D36B2);

// Holds the byte stream's lock for a scope.
class STREAM_LOCK {
public:
    explicit STREAM_LOCK(LOCK_RECORD* lock) : Held(lock) { CriticalSection_Lock(Held, __FILE__, __LINE__); }
    ~STREAM_LOCK() { CriticalSection_Unlock(Held); }
    STREAM_LOCK(const STREAM_LOCK&) = delete;
    STREAM_LOCK& operator=(const STREAM_LOCK&) = delete;

private:
    LOCK_RECORD* Held;
};

}  // namespace

// Length is fixed here: GetLength and IsEndOfStream answer from it and never measure the stream.
D_SoundConvertMFByteStream::D_SoundConvertMFByteStream(const STREAM_DATA* stream, int64_t length)
    : Stream(*stream), Length(length) {
    CriticalSection_Initialize(&Lock);
}

// Close comes first because the read thread uses the lock and the pending result until it ends. A
// result is still held here when a BeginRead was never matched by its EndRead.
D_SoundConvertMFByteStream::~D_SoundConvertMFByteStream() {
    Close();
    if (Attributes != nullptr) Attributes->Release();
    if (PendingResult != nullptr) PendingResult->Release();
    CriticalSection_Delete(&Lock);
}

// Returns null on any failure. The read thread is not started here: StartReadThread has to succeed
// before a BeginRead can be served.
D_SoundConvertMFByteStream* SoundConvertMFByteStream_Create(const STREAM_DATA* stream, int64_t length) {
    WinAPI_EnsureLoaded();
    if (WinAPI.MFCreateAttributesFunc == nullptr) return nullptr;
    // Asynchronous reads complete through Media Foundation's work queue:
    // without a start-up the completion is never delivered and the read
    // stays pending for ever, its caller's callback held.
    if (WinAPI_StartMediaFoundation() != 0) return nullptr;
    auto* byteStream = new (std::nothrow) D_SoundConvertMFByteStream(stream, length);
    if (byteStream == nullptr) return nullptr;
    if (FAILED(WinAPI.MFCreateAttributesFunc(&byteStream->Attributes, 0))) {
        // Cleared so that the destructor, which Release runs, does not release a pointer left by
        // the failed call.
        byteStream->Attributes = nullptr;
        byteStream->Release();
        return nullptr;
    }
    return byteStream;
}

int64_t D_SoundConvertMFByteStream::Tell() { return Stream.Functions.Tell(Stream.Data); }

HRESULT D_SoundConvertMFByteStream::QueryInterface(REFIID id, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (IsEqualGUID(id, D_IID_IMFByteStream) || IsEqualGUID(id, D_IID_IUnknown)) {
        AddRef();
        *object = static_cast<D_IMFByteStream*>(this);
        return S_OK;
    }
    // The attribute store answers for itself: what the reader writes there
    // stays apart from the byte stream.
    if (IsEqualGUID(id, D_IID_IMFAttributes)) {
        // Create hands out no object without an attribute store, so the pointer is not tested
        // here.
        Attributes->AddRef();
        *object = Attributes;
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG D_SoundConvertMFByteStream::AddRef() { return ULONG(InterlockedIncrement(&RefCount)); }

ULONG D_SoundConvertMFByteStream::Release() {
    const LONG count = InterlockedDecrement(&RefCount);
    if (count != 0) return ULONG(count);
    // The destructor's calls may take and give back references of their own.
    RefCount = 1;
    // With the count back at 1, a paired AddRef and Release during destruction goes 1, 2, 1. From
    // 0 the pair would come back to 0 and delete the object a second time.
    delete this;
    return 0;
}

HRESULT D_SoundConvertMFByteStream::GetCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr) return E_INVALIDARG;
    *capabilities = D_MFBYTESTREAM_READABLE_SEEKABLE;
    return S_OK;
}

HRESULT D_SoundConvertMFByteStream::GetLength(QWORD* length) {
    if (length == nullptr) return E_INVALIDARG;
    *length = QWORD(Length);
    return S_OK;
}

HRESULT D_SoundConvertMFByteStream::SetLength(QWORD) { return E_NOTIMPL; }

HRESULT D_SoundConvertMFByteStream::GetCurrentPosition(QWORD* position) {
    if (position == nullptr) return E_INVALIDARG;
    STREAM_LOCK hold(&Lock);
    if (Detached) return E_FAIL;
    *position = QWORD(Tell());
    return S_OK;
}

// Goes through Seek, so it is refused in the same way while a read is pending or after Detach.
HRESULT D_SoundConvertMFByteStream::SetCurrentPosition(QWORD position) {
    return Seek(D_MSO_BEGIN, LONGLONG(position), 0, nullptr);
}

// A detached stream reports its end, so a reader stops asking for data. The test order matters:
// Tell is not called once Detached is set.
HRESULT D_SoundConvertMFByteStream::IsEndOfStream(BOOL* end) {
    if (end == nullptr) return E_INVALIDARG;
    STREAM_LOCK hold(&Lock);
    *end = Detached || Tell() >= Length ? TRUE : FALSE;
    return S_OK;
}

// Refused while an asynchronous read is pending, since both would move the one stream position.
// The read runs under the lock, so Detach cannot set its flag in the middle of it. A short read
// still gives S_OK: the caller learns of the end from the count.
HRESULT D_SoundConvertMFByteStream::Read(BYTE* buffer, ULONG count, ULONG* read) {
    STREAM_LOCK hold(&Lock);
    if (ReadPending || Detached) return E_FAIL;
    const size_t got = Stream.Functions.Read(buffer, 1, count, Stream.Data);
    if (read != nullptr) *read = ULONG(got);
    return S_OK;
}

// Records the request for ServeReads and returns without reading. ReadPending stays set until
// EndRead, not just until the bytes have arrived, so a second BeginRead before that fails. The
// buffer must stay valid until the callback. Detached is not tested here: such a read is accepted
// and completes with 0 bytes.
HRESULT D_SoundConvertMFByteStream::BeginRead(BYTE* buffer, ULONG count, IMFAsyncCallback* callback,
                                              IUnknown* state) {
    STREAM_LOCK hold(&Lock);
    if (ReadPending) return E_FAIL;
    IMFAsyncResult* result = nullptr;
    const HRESULT made = WinAPI.MFCreateAsyncResultFunc(nullptr, callback, state, &result);
    if (FAILED(made)) return made;
    PendingResult = result;
    PendingBuffer = buffer;
    PendingCount = count;
    ReadPending = 1;
    BytesRead = 0;
    // The event resets itself but stays signalled until a wait consumes it, so the wake is kept
    // even if the thread is not waiting at this moment. The thread then blocks on the lock until
    // this method returns.
    WinAPI.SetEventFunc(WakeEvent);
    return S_OK;
}

// Only the result made by the pending BeginRead is accepted. Its reference, held since BeginRead,
// is given back here, and clearing ReadPending lets the next read or seek in.
HRESULT D_SoundConvertMFByteStream::EndRead(IMFAsyncResult* result, ULONG* read) {
    STREAM_LOCK hold(&Lock);
    if (!ReadPending || result != PendingResult) return E_FAIL;
    if (read != nullptr) *read = ULONG(BytesRead);
    PendingResult->Release();
    PendingResult = nullptr;
    ReadPending = 0;
    return S_OK;
}

HRESULT D_SoundConvertMFByteStream::Write(const BYTE*, ULONG, ULONG*) { return E_NOTIMPL; }
HRESULT D_SoundConvertMFByteStream::BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) { return E_NOTIMPL; }
HRESULT D_SoundConvertMFByteStream::EndWrite(IMFAsyncResult*, ULONG*) { return E_NOTIMPL; }
HRESULT D_SoundConvertMFByteStream::Flush() { return E_NOTIMPL; }

// A seek while a read is pending would move the position under the read
// thread: it is refused, so the caller does not take the old position for
// the new one.
HRESULT D_SoundConvertMFByteStream::Seek(int origin, LONGLONG offset, DWORD, QWORD* position) {
    // Only seeks from the beginning or the current position are taken; the flags argument is
    // ignored.
    if (origin != D_MSO_BEGIN && origin != D_MSO_CURRENT) return E_INVALIDARG;
    STREAM_LOCK hold(&Lock);
    if (ReadPending) return D_MF_E_INVALIDREQUEST;
    if (Detached) return E_FAIL;
    Stream.Functions.Seek(Stream.Data, offset, origin);
    // The position is asked of the stream after the seek rather than computed from the offset, so
    // it tells where the stream really stands.
    if (position != nullptr) *position = QWORD(Tell());
    return S_OK;
}

// Stops the read thread and waits for it, including a read it is in the middle of. A second call
// finds ReadThread null and returns at once. It must not run on the read thread, which would wait
// for itself.
HRESULT D_SoundConvertMFByteStream::Close() {
    if (ReadThread == nullptr) return S_OK;
    {
        // The lock is held only for setting the flag. ServeReads takes the same lock before it can
        // leave its loop, so waiting with it held would never end.
        STREAM_LOCK hold(&Lock);
        StopRequest = 1;
    }
    while (!ThreadFinished) WinAPI.SleepFunc(CLOSE_POLL_MS);
    // The handles are closed only after ThreadFinished, because the thread waits on WakeEvent
    // until then.
    WinAPI.CloseHandleFunc(WakeEvent);
    WinAPI.CloseHandleFunc(ReadThread);
    WakeEvent = nullptr;
    ReadThread = nullptr;
    return S_OK;
}

// Cuts the byte stream off from the underlying stream. Setting Detached under the lock keeps later
// reads and seeks away from it; the loop then waits for a read already under way. When it returns,
// the read thread is no longer inside the stream's Read.
void D_SoundConvertMFByteStream::Detach() {
    CriticalSection_Lock(&Lock, __FILE__, __LINE__);
    Detached = 1;
    while (Serving) {
        // Released while sleeping, because ServeReads needs the lock to clear Serving.
        CriticalSection_Unlock(&Lock);
        WinAPI.SleepFunc(CLOSE_POLL_MS);
        CriticalSection_Lock(&Lock, __FILE__, __LINE__);
    }
    CriticalSection_Unlock(&Lock);
}

HRESULT D_SoundConvertMFByteStream::StartReadThread() {
    // Auto-reset and initially unsignalled: each signal from BeginRead lets one wait through.
    WakeEvent = WinAPI.CreateEventAFunc(nullptr, FALSE, FALSE, nullptr);
    if (WakeEvent == nullptr) return E_FAIL;
    // Both flags are reset before the thread exists, since it may look at StopRequest, or set
    // ThreadFinished, as soon as it runs.
    ThreadFinished = 0;
    StopRequest = 0;
    ReadThread = WinAPI.CreateThreadFunc(nullptr, 0, ReadThreadProc, this, 0, nullptr);
    if (ReadThread == nullptr) {
        WinAPI.CloseHandleFunc(WakeEvent);
        WakeEvent = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

// The thread takes no reference on the object. The destructor's Close waits for it instead, which
// keeps the object in place while the thread runs.
DWORD WINAPI D_SoundConvertMFByteStream::ReadThreadProc(void* self) {
    WinAPI_EnsureLoaded();
    static_cast<D_SoundConvertMFByteStream*>(self)->ServeReads();
    return 0;
}

// The read thread's loop: wait for a signal, take the request under the lock, read without it,
// then report through the callback. Both ways of stopping end in the break below the wait, which
// leaves with the lock held; the unlock after the loop belongs to it.
void D_SoundConvertMFByteStream::ServeReads() {
    for (;;) {
        DWORD waited = WAIT_TIMEOUT;
        while ((waited = WinAPI.WaitForSingleObjectFunc(WakeEvent, READ_THREAD_WAIT_MS)) == WAIT_TIMEOUT) {
            // Leaves only the inner wait. The value is still WAIT_TIMEOUT, so the test under the
            // lock then ends the outer loop.
            if (StopRequest) break;
        }
        CriticalSection_Lock(&Lock, __FILE__, __LINE__);
        if (waited != WAIT_OBJECT_0 || StopRequest || !ReadPending) break;
        // Copied under the lock, because EndRead sets the member to null.
        IMFAsyncResult* result = PendingResult;
        // A detached stream is not read: the read completes empty.
        Serving = !Detached;
        CriticalSection_Unlock(&Lock);
        // The lock is free here so that a slow read does not hold up other callers. ReadPending
        // keeps Read, Seek and another BeginRead out meanwhile, so the position and the pending
        // buffer and count do not change, and Serving makes Detach wait.
        BytesRead = Serving ? int64_t(Stream.Functions.Read(PendingBuffer, 1, PendingCount, Stream.Data)) : 0;
        CriticalSection_Lock(&Lock, __FILE__, __LINE__);
        Serving = 0;
        CriticalSection_Unlock(&Lock);
        // Called after BytesRead is stored and without the lock, because the callback's EndRead
        // takes the lock and reports that count.
        WinAPI.MFInvokeCallbackFunc(result);
    }
    CriticalSection_Unlock(&Lock);
    // Must be the last access to the object: once it is set, Close returns and the destructor may
    // delete the lock and the memory.
    ThreadFinished = 1;
}


// ---- The movie renderer ------------------------------------------------------------

namespace {

// Upper limit of one wait for a sample's time, after which the clock, state and flush flag are
// looked at again.
constexpr DWORD PRESENTATION_POLL_MS = 10;
// A REFERENCE_TIME counts units of 100 ns, so 400000 units are 40 ms.
constexpr REFERENCE_TIME HUNDRED_NS_PER_MS = 10000;
// Below this shader level the graphics card does not turn Y/UV planes into colour.
constexpr int MOVIE_PLANES_SHADER_LEVEL = 200;
// The video subtypes whose four-character code is the GUID's first part.
constexpr GUID FourCcSubtype(uint32_t fourCc) {
    return {fourCc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// These subtypes differ only in the first part of the GUID.
constexpr GUID RgbSubtype(uint32_t first) {
    return {first, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
}
// The first character lands in the lowest byte: Y, U, Y, 2 (0x59, 0x55, 0x59, 0x32) gives
// 0x32595559. The cast through uint8_t keeps a negative char from filling the upper bits.
constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// The subtypes in the order the renderer tests them, with their codes.
struct RENDER_SUBTYPE {
    GUID Subtype;
    int32_t Code;
};
// Read in both directions: CheckMediaType goes from subtype to code, MovieRender_SubtypeOf from
// code to subtype.
constexpr RENDER_SUBTYPE RENDER_SUBTYPES[] = {
    {RgbSubtype(0xE436EB7A), MOVIE_RENDER_RGB8},   {RgbSubtype(0xE436EB7C), MOVIE_RENDER_RGB555},
    {RgbSubtype(0xE436EB7B), MOVIE_RENDER_RGB565}, {FourCcSubtype(FourCc('N', 'V', '1', '1')), MOVIE_RENDER_NV11},
    {FourCcSubtype(FourCc('Y', 'V', 'Y', 'U')), MOVIE_RENDER_YVYU},
    {FourCcSubtype(FourCc('U', 'Y', 'V', 'Y')), MOVIE_RENDER_UYVY},
    {FourCcSubtype(FourCc('Y', 'U', 'Y', '2')), MOVIE_RENDER_YUY2},
    {FourCcSubtype(FourCc('N', 'V', '1', '2')), MOVIE_RENDER_NV12},
    {FourCcSubtype(FourCc('Y', 'V', '1', '2')), MOVIE_RENDER_YV12},
    {RgbSubtype(0xE436EB7E), MOVIE_RENDER_RGB32},  {RgbSubtype(0xE436EB7D), MOVIE_RENDER_RGB24},
};

}  // namespace

// The renderer's input: takes the type the renderer accepts, offers none of
// its own, and hands samples and stream events to the renderer.
class RENDER_INPUT final : public D_CInputPinBase {
public:
    explicit RENDER_INPUT(D_CBaseRenderer* filter) : D_CInputPinBase(filter), Owner(filter) {}
    // Whatever error the check gives becomes S_FALSE, the plain "no" of this method.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        return Owner->CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return Owner->NotifyEndOfStream(); }
    HRESULT STDMETHODCALLTYPE BeginFlush() override {
        Owner->SetFlushing(true);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndFlush() override {
        Owner->SetFlushing(false);
        return S_OK;
    }

    // The decoder may ask the renderer for an allocator: a standard one is
    // made on first request.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
        if (allocator == nullptr) return E_POINTER;
        if (Allocator == nullptr) {
            const HRESULT made = CoCreateInstance(D_CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                                  D_IID_IMemAllocator, reinterpret_cast<void**>(&Allocator));
            if (FAILED(made)) return made;
        }
        *allocator = Allocator;
        // The pin keeps the reference it got from CoCreateInstance, and the caller receives one of
        // its own to release.
        Allocator->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override { return Owner->ReceiveSample(sample); }
    // S_OK means that Receive may block, and it does: WaitForPresentation holds the streaming
    // thread until the sample is due.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

protected:
    HRESULT TakeType(const AM_MEDIA_TYPE* type) override { return Owner->SetMediaType(type); }
    void Disconnected() override { Owner->ReleaseResources(); }

private:
    // Not counted. The filter creates the pin and deletes it in its destructor; a reference back
    // would keep the filter alive for ever.
    D_CBaseRenderer* Owner;
};

// The graph seeks a stream through its renderers: every call goes to the
// upstream pin's seeking interface.
class SEEKING_PASS_THRU final : public IMediaSeeking {
public:
    explicit SEEKING_PASS_THRU(D_CBaseRenderer* owner) : Owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        // Identity and reference count are the filter's, so a client holding only the seeking
        // interface keeps the whole filter alive.
        return Owner->QueryInterface(id, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Owner->Release(); }

// Has to be the last statement of a method, as it returns on both paths. The reference from
// Upstream is given back after the call. An unconnected input, or an upstream pin without seeking,
// gives E_NOTIMPL.
#define TOVIX_PASS_THRU(call)                                                                  \
    IMediaSeeking* upstream = Upstream();                                                      \
    if (upstream == nullptr) return E_NOTIMPL;                                                 \
    const HRESULT result = upstream->call;                                                     \
    upstream->Release();                                                                       \
    return result
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* c) override { TOVIX_PASS_THRU(GetCapabilities(c)); }
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* c) override { TOVIX_PASS_THRU(CheckCapabilities(c)); }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* f) override { TOVIX_PASS_THRU(IsFormatSupported(f)); }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* f) override { TOVIX_PASS_THRU(QueryPreferredFormat(f)); }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* f) override { TOVIX_PASS_THRU(GetTimeFormat(f)); }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* f) override { TOVIX_PASS_THRU(IsUsingTimeFormat(f)); }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* f) override { TOVIX_PASS_THRU(SetTimeFormat(f)); }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* d) override { TOVIX_PASS_THRU(GetDuration(d)); }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* s) override { TOVIX_PASS_THRU(GetStopPosition(s)); }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* c) override { TOVIX_PASS_THRU(GetCurrentPosition(c)); }
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) override {
        TOVIX_PASS_THRU(ConvertTimeFormat(t, tf, s, sf));
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override {
        TOVIX_PASS_THRU(SetPositions(c, cf, s, sf));
    }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* c, LONGLONG* s) override { TOVIX_PASS_THRU(GetPositions(c, s)); }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* e, LONGLONG* l) override { TOVIX_PASS_THRU(GetAvailable(e, l)); }
    HRESULT STDMETHODCALLTYPE SetRate(double r) override { TOVIX_PASS_THRU(SetRate(r)); }
    HRESULT STDMETHODCALLTYPE GetRate(double* r) override { TOVIX_PASS_THRU(GetRate(r)); }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* p) override { TOVIX_PASS_THRU(GetPreroll(p)); }
#undef TOVIX_PASS_THRU

private:
    // Returns a counted interface that the caller must release, or null. The pin's own reference
    // is dropped either way.
    IMediaSeeking* Upstream() {
        IPin* pin = Owner->UpstreamPin();
        if (pin == nullptr) return nullptr;
        IMediaSeeking* seeking = nullptr;
        if (FAILED(pin->QueryInterface(D_IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)))) seeking = nullptr;
        pin->Release();
        return seeking;
    }
    D_CBaseRenderer* Owner;
};

D_CBaseRenderer::D_CBaseRenderer() {
    Input = new (std::nothrow) RENDER_INPUT(this);
    Seeking = new (std::nothrow) SEEKING_PASS_THRU(this);
    // Auto-reset, and shared by state changes and flushes to cut short the wait in
    // WaitForPresentation.
    Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

D_CBaseRenderer::~D_CBaseRenderer() {
    delete Input;
    delete Seeking;
    if (Wake != nullptr) CloseHandle(Wake);
}

IPin* D_CBaseRenderer::PinAt(int index) { return index == 0 ? static_cast<IPin*>(Input) : nullptr; }

void* D_CBaseRenderer::OtherInterface(REFIID id) {
    return IsEqualGUID(id, D_IID_IMediaSeeking) ? static_cast<IMediaSeeking*>(Seeking) : nullptr;
}

// The pin comes with a reference for the caller to release; null when the input is not connected.
IPin* D_CBaseRenderer::UpstreamPin() {
    IPin* peer = nullptr;
    return Input != nullptr && SUCCEEDED(Input->ConnectedTo(&peer)) ? peer : nullptr;
}

// The base class's call comes before the event, so a streaming thread woken from its wait tests
// State afterwards. The buffers go last.
HRESULT D_CBaseRenderer::Stop() {
    D_CFilterBase::Stop();
    SetEvent(Wake);
    ReleaseResources();
    return S_OK;
}

HRESULT D_CBaseRenderer::Pause() {
    // Looks at the old state, so it must precede the base call. Pausing from stop lets one sample
    // through as the still picture; pausing a running graph leaves the flag as it was.
    if (State != State_Running) InterlockedExchange(&PrerollShown, 0);
    D_CFilterBase::Pause();
    SetEvent(Wake);
    return S_OK;
}

HRESULT D_CBaseRenderer::Run(REFERENCE_TIME start) {
    // Stored before the base call, because a waiting streaming thread adds it to the sample's
    // start time as soon as it sees the running state.
    RunStart = start;
    D_CFilterBase::Run(start);
    SetEvent(Wake);
    return S_OK;
}

void D_CBaseRenderer::SetFlushing(bool flushing) {
    // The flag changes before the event is set, so a wait ended by the event finds the new value
    // and drops its sample.
    InterlockedExchange(&Flushing, flushing ? 1 : 0);
    // After a flush (a seek) a paused graph shows the new position's first sample.
    if (!flushing) InterlockedExchange(&PrerollShown, 0);
    SetEvent(Wake);
}

// Waits on the streaming thread until the sample is due: false when the
// wait ended by a stop or flush (the sample is dropped).
bool D_CBaseRenderer::WaitForPresentation(IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    for (;;) {
        if (Flushing || State == State_Stopped) return false;
        if (State == State_Paused) {
            // The exchange returns the old value: the first sample in pause gets 0 and is shown,
            // the next gets 1 and waits here until the graph runs, stops or flushes.
            if (InterlockedExchange(&PrerollShown, 1) == 0) return true;
        } else {
            IReferenceClock* clock = SyncClock();
            REFERENCE_TIME now = 0;
            // A sample without a time, or a graph without a usable clock, is shown at once, as is
            // one that is already late.
            if (!timed || clock == nullptr || FAILED(clock->GetTime(&now)) || now >= RunStart + start) return true;
            const REFERENCE_TIME left = (RunStart + start - now) / HUNDRED_NS_PER_MS;
            // Example: with RunStart 1000000 and start 400000 the sample is due at 1400000. At
            // 1250000, 15 ms are left and the wait is 10 ms; at 1350000, 5 ms are left and it is 6
            // ms. The added 1 makes up for the division rounding down and avoids waits of zero
            // length.
            WaitForSingleObject(Wake, left < PRESENTATION_POLL_MS ? DWORD(left) + 1 : PRESENTATION_POLL_MS);
            continue;
        }
        WaitForSingleObject(Wake, PRESENTATION_POLL_MS);
    }
}

HRESULT D_CBaseRenderer::ReceiveSample(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    if (State == State_Stopped) return VFW_E_WRONG_STATE;
    // S_FALSE tells the upstream filter that the sample was dropped by a stop or flush, without
    // reporting an error.
    if (!WaitForPresentation(sample)) return S_FALSE;
    // The result is not passed on, so a sample that cannot be drawn does not stop the stream.
    DoRenderSample(sample);
    return S_OK;
}

// The end of a stream that a flush (a seek) cuts off is not the end of the
// new position's stream: reported, the graph would take the movie for
// ended and give its end as the position from then on.
HRESULT D_CBaseRenderer::NotifyEndOfStream() {
    IFilterGraph* graph = JoinedGraph();
    if (graph == nullptr || State == State_Stopped || Flushing) return S_OK;
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(D_IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
        // The last parameter tells the graph which renderer has finished.
        sink->Notify(EC_COMPLETE, S_OK, LONG_PTR(static_cast<IBaseFilter*>(this)));
        sink->Release();
    }
    return S_OK;
}

// A code that is not in the table gives GUID_NULL.
GUID MovieRender_SubtypeOf(int code) {
    for (const RENDER_SUBTYPE& entry : RENDER_SUBTYPES)
        if (entry.Code == code) return entry.Subtype;
    return GUID_NULL;
}

D_CMovieRender::D_CMovieRender() {
    ClassId = D_CLSID_MovieRender;
    CriticalSection_Initialize(&Lock);
}

D_CMovieRender::~D_CMovieRender() {
    ReleaseBuffers();
    CriticalSection_Delete(&Lock);
}

// Accepts video with a VIDEOINFOHEADER format block and a subtype from the table. The size test
// matters to SetMediaType, which casts the block to that structure. A match also stores
// FormatCode, so the call has an effect beyond its answer.
HRESULT D_CMovieRender::CheckMediaType(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    if (!IsEqualGUID(type->formattype, D_FORMAT_VideoInfo) || type->pbFormat == nullptr ||
        type->cbFormat < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    if (!IsEqualGUID(type->majortype, D_MEDIATYPE_Video)) return E_FAIL;
    for (const RENDER_SUBTYPE& entry : RENDER_SUBTYPES) {
        if (!IsEqualGUID(type->subtype, entry.Subtype)) continue;
        FormatCode = entry.Code;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT D_CMovieRender::SetMediaType(const AM_MEDIA_TYPE* type) {
    // Besides validating, this sets the FormatCode used for the layout and the palette below.
    if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    STREAM_LOCK hold(&Lock);
    // The sign of the height gives the row order, not the size: -480 is a picture of 480 rows
    // stored top row first.
    const LONG height = info->bmiHeader.biHeight;
    if (MovieRender_LayoutOf(FormatCode, info->bmiHeader.biWidth, height < 0 ? -height : height, &Layout) != 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    Width = info->bmiHeader.biWidth;
    Height = height < 0 ? -height : height;
    // The condition covers both tests: RGB with height 480 gives 1, RGB with -480 gives 0, and a
    // YUV type gives 0 whatever the sign.
    BottomUp = height < 0 || Layout.Yuv ? 0 : 1;
    Conversion = Layout.Yuv;
    Pitch = Layout.Pitch;
    // Planes are made only when they are wanted and the shader level is at least 200; otherwise
    // YUV samples reach the screen through Picture alone.
    NoPlanes = !PlanesWanted || Graphics_GetShaderModelLevel() < MOVIE_PLANES_SHADER_LEVEL ? 1 : 0;
    AverageFrameTime = info->AvgTimePerFrame;
    if (FormatCode == MOVIE_RENDER_RGB8) {
        // The palette follows the header. CheckMediaType has made sure that cbFormat is not below
        // the header's size, so the subtraction cannot wrap; a shorter palette fills only the
        // first entries.
        const size_t available = type->cbFormat - sizeof(VIDEOINFOHEADER);
        const size_t bytes = available < sizeof Palette ? available : sizeof Palette;
        std::memcpy(Palette, type->pbFormat + sizeof(VIDEOINFOHEADER), bytes);
    }
    // The old buffers have the old type's sizes, and SetupFrameBuffers allocates only what is
    // null, so they must go first. MediaTypeSet must be set before that call, which otherwise does
    // nothing.
    ReleaseBuffers();
    MediaTypeSet = 1;
    SetupFrameBuffers();
    NewFrame = 0;
    return S_OK;
}

// Creates whatever buffers are missing; both callers hold the lock. It runs for each rendered
// sample, so buffers freed by a stop come back with the next one. A failed allocation leaves its
// pointer null, and DoRenderSample then skips that path.
void D_CMovieRender::SetupFrameBuffers() {
    if (!MediaTypeSet) return;
    if (Conversion && Converted == nullptr) {
        Converted = static_cast<BASEIMAGE*>(Memory_Alloc(sizeof(BASEIMAGE), __FILE__, __LINE__));
        if (Converted != nullptr && BaseImage_CreateXrgb8(Width, Height, Converted) != 0) {
            // The structure is freed when its pixels cannot be made, so a Converted that is not
            // null has an image behind it.
            Memory_Free(Converted);
            Converted = nullptr;
        }
    }
    if (Picture == nullptr)
        Picture = static_cast<uint8_t*>(Memory_Alloc(size_t(MovieRender_PictureBytes(&Layout, Height)), __FILE__, __LINE__));
    if (Planes == nullptr && !NoPlanes && Layout.Yuv) {
        Planes = static_cast<uint8_t*>(Memory_Alloc(size_t(MovieRender_PlaneBytes(&Layout)), __FILE__, __LINE__));
        // Chroma follows luma in the same block: with a luma pitch of 640 and 480 rows it starts
        // at byte 307200. It is never freed by itself.
        ChromaPlane = Planes != nullptr ? Planes + int64_t(Layout.LumaPitch) * Layout.LumaHeight : nullptr;
    }
}

// Takes no lock itself: SetMediaType and ReleaseResources call it with the lock held. Clearing
// PictureFilled makes the next sample fill the new Picture even when planes are in use.
void D_CMovieRender::ReleaseBuffers() {
    if (Picture != nullptr) Memory_Free(Picture);
    if (Planes != nullptr) Memory_Free(Planes);
    if (Tight != nullptr) Memory_Free(Tight);
    Tight = nullptr;
    if (Converted != nullptr) {
        BaseImage_Release(Converted);
        Memory_Free(Converted);
    }
    Picture = Planes = ChromaPlane = nullptr;
    Converted = nullptr;
    PictureFilled = 0;
}

void D_CMovieRender::ReleaseResources() {
    STREAM_LOCK hold(&Lock);
    ReleaseBuffers();
}

// The platform's decoders pad the planes of a YV12 sample as they pad Media
// Foundation's (strides aligned to 4): such a sample is repacked into the
// tight layout the conversions read. Anything else passes as it is.
BYTE* D_CMovieRender::TightenSample(BYTE* data, int64_t* bytes) {
    const int64_t tight = MovieWin_TightPlanarBytes(Width, Height);
    if (FormatCode != MOVIE_RENDER_YV12 || *bytes == tight) return data;
    // Kept for later samples. SetMediaType frees it through ReleaseBuffers, so its size always
    // matches the current Width and Height.
    if (Tight == nullptr) Tight = static_cast<uint8_t*>(Memory_Alloc(size_t(tight), __FILE__, __LINE__));
    // When repacking is not possible, the sample goes on with its own data and byte count
    // unchanged.
    if (Tight == nullptr || MovieWin_TightenPlanarFrame(data, *bytes, Width, Height, Tight) != 0) return data;
    *bytes = tight;
    return Tight;
}

// Turns one sample into Picture, the split planes or both, under the lock so that a type change or
// stop cannot free the buffers meanwhile. NewFrame is set only when one of them was really
// written.
HRESULT D_CMovieRender::DoRenderSample(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
    int64_t bytes = sample->GetActualDataLength();
    STREAM_LOCK hold(&Lock);
    SetupFrameBuffers();
    data = TightenSample(data, &bytes);
    // With planes in use, Picture is filled by the first sample after the buffers were made and
    // then left alone, unless AlwaysFillPicture asks for each one. Without planes every sample
    // goes here.
    if (Picture != nullptr && (Planes == nullptr || !PictureFilled || AlwaysFillPicture)) {
        // Stays -1 when the conversion fails or has no image to write to, so the old picture
        // remains and is not announced as new.
        int copied = -1;
        if (!Conversion) {
            copied = MovieRender_CopyPicture(data, bytes, Pitch, Height, BottomUp, Picture);
        } else if (Converted != nullptr &&
                   MovieRender_ConvertSample(FormatCode, data, bytes, Width, Height, Converted) == 0) {
            // The converted image is copied with its own pitch as source size and no row reversal,
            // since BottomUp is 0 for YUV types as well.
            copied = MovieRender_CopyPicture(static_cast<const uint8_t*>(Converted->Pixels),
                                             int64_t(Converted->Pitch) * Height, Pitch, Height, 0, Picture);
        }
        if (copied == 0) {
            PictureFilled = 1;
            NewFrame = 1;
        }
    }
    if (Planes != nullptr && MovieRender_SplitSample(FormatCode, data, bytes, Width, Height, &Layout, Planes) == 0)
        NewFrame = 1;
    return S_OK;
}

// The outer unknown is ignored. An object that is not Ready is released again, and either kind of
// failure is reported as E_OUTOFMEMORY.
D_CMovieRender* MovieRender_Create(IUnknown*, HRESULT* result) {
    auto* render = new (std::nothrow) D_CMovieRender();
    if (render != nullptr && !render->Ready()) {
        render->Release();
        render = nullptr;
    }
    if (result != nullptr) *result = render != nullptr ? S_OK : E_OUTOFMEMORY;
    return render;
}

// Adds no reference: the pointer is good only as long as the caller's hold on the renderer.
IBaseFilter* MovieRender_Filter(D_CMovieRender* render) { return render; }

void MovieRender_Release(D_CMovieRender* render) {
    if (render != nullptr) render->Release();
}

// The renderer must not be null. As with the method itself, an accepted type changes FormatCode.
int MovieRender_CheckMediaType(D_CMovieRender* render, const AM_MEDIA_TYPE* type) {
    return int(render->CheckMediaType(type));
}

}  // namespace Tovix
