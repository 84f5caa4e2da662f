// The byte stream the Media Foundation sound converter hands to the source
// reader: the converter's own stream behind the system's byte-stream
// interface, with asynchronous reads served by a thread of its own.
// Windows builds only.
#pragma once
#include <cstdint>

#include "../TvFile.h"
#include "../TvThread.h"
#include "TvSoundWinInterfaces.h"

namespace Tovix {

class D_SoundConvertMFByteStream : public D_IMFByteStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE GetLength(QWORD* length) override;
    HRESULT STDMETHODCALLTYPE SetLength(QWORD length) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* position) override;
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD position) override;
    HRESULT STDMETHODCALLTYPE IsEndOfStream(BOOL* end) override;
    HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, ULONG count, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE BeginRead(BYTE* buffer, ULONG count, IMFAsyncCallback* callback, IUnknown* state) override;
    HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult* result, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const BYTE* buffer, ULONG count, ULONG* written) override;
    HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE* buffer, ULONG count, IMFAsyncCallback* callback,
                                         IUnknown* state) override;
    HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult* result, ULONG* written) override;
    HRESULT STDMETHODCALLTYPE Seek(int origin, LONGLONG offset, DWORD flags, QWORD* position) override;
    HRESULT STDMETHODCALLTYPE Flush() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    virtual ~D_SoundConvertMFByteStream();

    HRESULT StartReadThread();
    // Lets go of the converter's stream for good (the converter gave up a
    // reader that may still hold this byte stream): an asynchronous read in
    // progress is waited for, and every later read or seek fails.
    void Detach();

private:
    friend D_SoundConvertMFByteStream* SoundConvertMFByteStream_Create(const STREAM_DATA* stream, int64_t length);
    D_SoundConvertMFByteStream(const STREAM_DATA* stream, int64_t length);
    static DWORD WINAPI ReadThreadProc(void* self);
    void ServeReads();
    int64_t Tell();

    volatile LONG RefCount = 1;
    int ReadPending = 0;
    IMFAsyncResult* PendingResult = nullptr;
    BYTE* PendingBuffer = nullptr;
    ULONG PendingCount = 0;
    int64_t BytesRead = 0;
    STREAM_DATA Stream;
    int64_t Length;
    IMFAttributes* Attributes = nullptr;
    LOCK_RECORD Lock;
    HANDLE ReadThread = nullptr;
    HANDLE WakeEvent = nullptr;
    volatile LONG StopRequest = 0;
    volatile LONG ThreadFinished = 0;
    int Detached = 0;
    int Serving = 0;  // the read thread reads the stream without the lock
};

// A byte stream over the stream (its operations and data copied), with that
// length and a reference count of 1; null when memory or the attribute store
// could not be had.
D_SoundConvertMFByteStream* SoundConvertMFByteStream_Create(const STREAM_DATA* stream, int64_t length);

}  // namespace Tovix
