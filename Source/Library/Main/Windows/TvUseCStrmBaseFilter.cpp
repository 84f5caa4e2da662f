// The converter's stream as a Media Foundation byte stream. Media
// Foundation calls it from its own threads; an asynchronous read is taken
// under the lock and performed by the byte stream's read thread without it,
// which then invokes the caller's callback. One asynchronous read at a time.
#include "TvUseCStrmBaseFilter.h"

#include <new>

#include "TvWinAPI.h"

namespace Tovix {

namespace {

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

D_SoundConvertMFByteStream::D_SoundConvertMFByteStream(const STREAM_DATA* stream, int64_t length)
    : Stream(*stream), Length(length) {
    CriticalSection_Initialize(&Lock);
}

D_SoundConvertMFByteStream::~D_SoundConvertMFByteStream() {
    Close();
    if (Attributes != nullptr) Attributes->Release();
    if (PendingResult != nullptr) PendingResult->Release();
    CriticalSection_Delete(&Lock);
}

D_SoundConvertMFByteStream* SoundConvertMFByteStream_Create(const STREAM_DATA* stream, int64_t length) {
    WinAPI_EnsureLoaded();
    if (WinAPI.MFCreateAttributesFunc == nullptr) return nullptr;
    auto* byteStream = new (std::nothrow) D_SoundConvertMFByteStream(stream, length);
    if (byteStream == nullptr) return nullptr;
    if (FAILED(WinAPI.MFCreateAttributesFunc(&byteStream->Attributes, 0))) {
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

HRESULT D_SoundConvertMFByteStream::SetCurrentPosition(QWORD position) {
    return Seek(D_MSO_BEGIN, LONGLONG(position), 0, nullptr);
}

HRESULT D_SoundConvertMFByteStream::IsEndOfStream(BOOL* end) {
    if (end == nullptr) return E_INVALIDARG;
    STREAM_LOCK hold(&Lock);
    *end = Detached || Tell() >= Length ? TRUE : FALSE;
    return S_OK;
}

HRESULT D_SoundConvertMFByteStream::Read(BYTE* buffer, ULONG count, ULONG* read) {
    STREAM_LOCK hold(&Lock);
    if (ReadPending || Detached) return E_FAIL;
    const size_t got = Stream.Functions.Read(buffer, 1, count, Stream.Data);
    if (read != nullptr) *read = ULONG(got);
    return S_OK;
}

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
    WinAPI.SetEventFunc(WakeEvent);
    return S_OK;
}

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
    if (origin != D_MSO_BEGIN && origin != D_MSO_CURRENT) return E_INVALIDARG;
    STREAM_LOCK hold(&Lock);
    if (ReadPending) return D_MF_E_INVALIDREQUEST;
    if (Detached) return E_FAIL;
    Stream.Functions.Seek(Stream.Data, offset, origin);
    if (position != nullptr) *position = QWORD(Tell());
    return S_OK;
}

HRESULT D_SoundConvertMFByteStream::Close() {
    if (ReadThread == nullptr) return S_OK;
    {
        STREAM_LOCK hold(&Lock);
        StopRequest = 1;
    }
    while (!ThreadFinished) WinAPI.SleepFunc(CLOSE_POLL_MS);
    WinAPI.CloseHandleFunc(WakeEvent);
    WinAPI.CloseHandleFunc(ReadThread);
    WakeEvent = nullptr;
    ReadThread = nullptr;
    return S_OK;
}

void D_SoundConvertMFByteStream::Detach() {
    CriticalSection_Lock(&Lock, __FILE__, __LINE__);
    Detached = 1;
    while (Serving) {
        CriticalSection_Unlock(&Lock);
        WinAPI.SleepFunc(CLOSE_POLL_MS);
        CriticalSection_Lock(&Lock, __FILE__, __LINE__);
    }
    CriticalSection_Unlock(&Lock);
}

HRESULT D_SoundConvertMFByteStream::StartReadThread() {
    WakeEvent = WinAPI.CreateEventAFunc(nullptr, FALSE, FALSE, nullptr);
    if (WakeEvent == nullptr) return E_FAIL;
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

DWORD WINAPI D_SoundConvertMFByteStream::ReadThreadProc(void* self) {
    WinAPI_EnsureLoaded();
    static_cast<D_SoundConvertMFByteStream*>(self)->ServeReads();
    return 0;
}

void D_SoundConvertMFByteStream::ServeReads() {
    for (;;) {
        DWORD waited = WAIT_TIMEOUT;
        while ((waited = WinAPI.WaitForSingleObjectFunc(WakeEvent, READ_THREAD_WAIT_MS)) == WAIT_TIMEOUT) {
            if (StopRequest) break;
        }
        CriticalSection_Lock(&Lock, __FILE__, __LINE__);
        if (waited != WAIT_OBJECT_0 || StopRequest || !ReadPending) break;
        IMFAsyncResult* result = PendingResult;
        // A detached stream is not read: the read completes empty.
        Serving = !Detached;
        CriticalSection_Unlock(&Lock);
        BytesRead = Serving ? int64_t(Stream.Functions.Read(PendingBuffer, 1, PendingCount, Stream.Data)) : 0;
        CriticalSection_Lock(&Lock, __FILE__, __LINE__);
        Serving = 0;
        CriticalSection_Unlock(&Lock);
        WinAPI.MFInvokeCallbackFunc(result);
    }
    CriticalSection_Unlock(&Lock);
    ThreadFinished = 1;
}

}  // namespace Tovix
