// Our own stream base filters: the byte stream the Media Foundation sound
// converter hands to the source reader (the converter's own stream behind
// the system's byte-stream interface, with asynchronous reads served by a
// thread of its own), and the movie's video renderer filter (a renderer base
// with one input pin, and the renderer that keeps the latest frame).
// Windows builds only.
#pragma once
#include <cstdint>

#include "TvFile.h"
#include "TvThread.h"
#include "TvBaseImage.h"
#include "TvMovieWinLayout.h"
#include "TvSoundWinInterfaces.h"
#include "TvUseCDirectShowBase.h"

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

// ---- The movie renderer ------------------------------------------------------------

constexpr GUID D_CLSID_MovieRender = {0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
constexpr GUID D_IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
constexpr GUID D_IID_IMediaEventSink = {0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID D_FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID D_TIME_FORMAT_FRAME = {0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
constexpr GUID D_TIME_FORMAT_MEDIA_TIME = {
    0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

// The subtype a format code is connected with.
GUID MovieRender_SubtypeOf(int code);

// A renderer: one input pin that takes a type the renderer checks and sets,
// and hands each sample, at its presentation time on the graph's clock, to
// DoRenderSample on DirectShow's streaming thread. A paused graph gets its
// first sample shown at once (the picture after a seek), later ones wait.
// The end of the stream is reported to the graph; seeking passes through to
// the upstream pin.
class D_CBaseRenderer : public D_CFilterBase {
public:
    D_CBaseRenderer();
    // Its pin, seeking interface and wake event were made.
    bool Ready() const { return Input != nullptr && Seeking != nullptr && Wake != nullptr; }
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    // Stop and disconnect: the renderer's buffers can go.
    virtual void ReleaseResources() {}

    // For the input pin.
    HRESULT ReceiveSample(IMediaSample* sample);
    HRESULT NotifyEndOfStream();
    void SetFlushing(bool flushing);
    IPin* UpstreamPin();

protected:
    ~D_CBaseRenderer() override;
    IPin* PinAt(int index) override;
    void* OtherInterface(REFIID id) override;

private:
    bool WaitForPresentation(IMediaSample* sample);
    class RENDER_INPUT* Input;
    class SEEKING_PASS_THRU* Seeking;
    HANDLE Wake = nullptr;  // set on every change of state
    REFERENCE_TIME RunStart = 0;
    volatile LONG Flushing = 0;
    volatile LONG PrerollShown = 0;
};

// The movie renderer: keeps the latest frame as a top-down picture (XRGB for
// YUV input) and, where the graphics card converts colour, as a luma plane
// and an interleaved chroma plane. The buffers and the new-frame flag are
// guarded by `Lock`, which the back end takes to read them.
class D_CMovieRender final : public D_CBaseRenderer {
public:
    D_CMovieRender();
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    void ReleaseResources() override;
    void SetupFrameBuffers();
    void ReleaseBuffers();

    LOCK_RECORD Lock;
    int32_t MediaTypeSet = 0;
    int32_t PlanesWanted = 1;  // 0: the owner reads the picture alone
    int32_t NoPlanes = 0;
    int32_t PictureFilled = 0;
    int32_t AlwaysFillPicture = 0;
    int32_t Conversion = 0;
    BASEIMAGE* Converted = nullptr;
    int32_t FormatCode = 0;
    uint8_t Palette[256][4] = {};
    uint8_t* Picture = nullptr;
    uint8_t* Planes = nullptr;
    uint8_t* ChromaPlane = nullptr;
    uint8_t* Tight = nullptr;  // a padded three-plane sample repacked tight
    int32_t NewFrame = 0;
    int32_t BottomUp = 0;
    int32_t Width = 0, Height = 0, Pitch = 0;
    int64_t AverageFrameTime = 0;  // the connected type's, 100-ns units, 0 unknown
    MOVIE_RENDER_LAYOUT Layout{};

private:
    ~D_CMovieRender() override;
    BYTE* TightenSample(BYTE* data, int64_t* bytes);
};

// A new renderer with one reference (the caller's), or null without memory;
// `result` gets S_OK or E_OUTOFMEMORY.
D_CMovieRender* MovieRender_Create(IUnknown* owner, HRESULT* result);
IBaseFilter* MovieRender_Filter(D_CMovieRender* render);
// Gives up the caller's reference: the renderer goes when the graph has let
// go of it too.
void MovieRender_Release(D_CMovieRender* render);
int MovieRender_CheckMediaType(D_CMovieRender* render, const AM_MEDIA_TYPE* type);

}  // namespace Tovix
