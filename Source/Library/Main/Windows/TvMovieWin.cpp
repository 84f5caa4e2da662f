// Movie clips through the platform's media frameworks, for the files the
// library's own Theora decoder refuses. Media Foundation is tried first: a
// source reader decodes planar YUV frames on demand, by the frame number the
// movie layer's clock asks for, and the audio is left to the movie layer's
// sound. DirectShow is tried second: a filter graph plays the clip in real
// time, audio included, into our own renderer filter, whose newest picture
// is fetched. Both can only open a real file: an archived one is copied to a
// temporary file the clip owns.
#include <cstring>
#include <new>

#include "TvFile.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvMovieTheora.h"
#include "TvMovieWinLayout.h"
#include "TvPlatform.h"
#include "TvMovieWin.h"
#include "TvUseCStrmBaseFilter.h"
#include "TvWinAPI.h"

#include <control.h>

namespace Tovix {

struct MOVIE_PLATFORM_CLIP {
    int32_t Kind;
    // Media Foundation.
    IMFSourceReader* Reader;
    uint32_t Width, Height;
    uint32_t RateNumerator, RateDenominator;
    uint32_t AspectNumerator, AspectDenominator;
    int64_t Duration;
    int32_t FrameCount;
    int64_t FrameTime;
    int64_t LastSampleTime;    // -1 after open and seeks
    int32_t LastDecodedFrame;  // -1 after open and seeks
    int32_t FetchedFrame;      // the frame the last fetch wrote, -1 none
    int32_t PlanesFrame;       // the frame the planes hold, -1 none
    uint8_t* Luma;
    uint8_t* Chroma;
    int32_t LumaPitch, ChromaPitch;
    // DirectShow.
    IGraphBuilder* Graph;
    IMediaControl* Control;
    IMediaSeeking* Seeking;
    IBasicAudio* Audio;
    D_CMovieRender* Render;
    int64_t EndPosition;
    int32_t Running;
    // The file the framework reads: the path, or the temporary copy.
    int32_t TemporaryFile;
    char16_t Path[MOVIE_PLATFORM_PATH_UNITS];
};

namespace {

constexpr DWORD MF_FIRST_VIDEO = DWORD(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr DWORD MF_FIRST_AUDIO = DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
constexpr DWORD MF_ALL_STREAMS = DWORD(MF_SOURCE_READER_ALL_STREAMS);
constexpr DWORD MF_MEDIA_SOURCE = DWORD(MF_SOURCE_READER_MEDIASOURCE);
constexpr DWORD MF_READ_END_OF_STREAM = 2;
constexpr DWORD MF_READ_TYPE_CHANGED = 0x20;
constexpr int64_t COPY_PIECE_BYTES = 1048576;
constexpr int PLANE_ALIGN = 16;
constexpr int FULL_VOLUME = 10000;
constexpr DWORD STATE_WAIT_MS = 1000;

int MediaFoundationDisabled = 0;
int DirectShowDisabled = 0;

// A loading thread has no COM apartment of its own, and both frameworks need
// one on the thread that calls them. The thread joins the multithreaded
// apartment once and stays in it for its life: the reader and the graph made
// here are called from it again while its load finishes, and leaving the
// apartment could end it under objects still in use.
void EnterComOnLoadingThread() {
    thread_local bool entered = false;
    if (entered || WinAPI.CoInitializeExFunc == nullptr) return;
    const HRESULT result = WinAPI.CoInitializeExFunc(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE: the thread already has an apartment, which serves.
    entered = SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

template <typename INTERFACE>
void ReleaseCom(INTERFACE** object) {
    if (*object != nullptr) (*object)->Release();
    *object = nullptr;
}

void FreeBuffer(uint8_t** buffer) {
    if (*buffer != nullptr) Memory_Free(*buffer);
    *buffer = nullptr;
}

uint32_t High32(UINT64 value) { return uint32_t(value >> 32); }
uint32_t Low32(UINT64 value) { return uint32_t(value & 0xFFFFFFFFu); }
UINT64 Pack32(uint32_t high, uint32_t low) { return UINT64(high) << 32 | low; }

// The path with every "/" turned into "\", cut to the buffer.
void CopyPath(char16_t* to, const char16_t* from) {
    size_t i = 0;
    for (; from[i] != 0 && i + 1 < MOVIE_PLATFORM_PATH_UNITS; ++i) to[i] = from[i] == u'/' ? u'\\' : from[i];
    to[i] = 0;
}

const char16_t* ExtensionOf(const char16_t* path) {
    const char16_t* dot = nullptr;
    for (const char16_t* at = path; *at != 0; ++at) {
        if (*at == u'.') dot = at;
        if (*at == u'/' || *at == u'\\') dot = nullptr;
    }
    return dot != nullptr && dot[1] != 0 ? dot + 1 : nullptr;
}

void DeleteTemporaryFile(MOVIE_PLATFORM_CLIP* clip) {
    if (!clip->TemporaryFile) return;
    FilePlatform_DeleteFile(clip->Path);
    clip->TemporaryFile = 0;
}

// Copies the stream's remaining bytes into the file in 1 MB pieces: false
// when a read or a write comes back short.
bool CopyStream(FILE_STREAM stream, void* file, int64_t bytes) {
    auto* buffer = static_cast<uint8_t*>(Memory_Alloc(size_t(COPY_PIECE_BYTES), __FILE__, __LINE__));
    if (buffer == nullptr) return false;
    bool whole = true;
    while (whole && bytes > 0) {
        const size_t piece = size_t(bytes < COPY_PIECE_BYTES ? bytes : COPY_PIECE_BYTES);
        size_t written = 0;
        whole = Stream_Read(buffer, 1, piece, stream) == piece &&
                FilePlatform_Write(file, buffer, piece, &written) == 0 && written == piece;
        bytes -= int64_t(piece);
    }
    Memory_Free(buffer);
    return whole;
}

// The library file (plain or archived) copied to a new temporary file whose
// path goes to the clip's path buffer, keeping `extension` when one is given.
// Only one copy a clip; a short copy is deleted and fails.
bool CopyToTemporaryFile(MOVIE_PLATFORM_CLIP* clip, const char16_t* path, const char16_t* extension) {
    if (clip->TemporaryFile) return false;
    const FILE_STREAM stream = Stream_Open(path, 0, 1, 0);
    if (stream == 0) return false;
    Stream_Seek(stream, 0, SEEK_END);
    const int64_t bytes = Stream_Tell(stream);
    Stream_Seek(stream, 0, SEEK_SET);
    void* file = FilePlatform_CreateTemporaryFile(clip->Path, sizeof clip->Path, extension);
    const bool copied = file != nullptr && bytes >= 0 && CopyStream(stream, file, bytes);
    if (file != nullptr) FilePlatform_CloseWrite(file);
    Stream_Close(stream);
    if (file != nullptr && !copied) FilePlatform_DeleteFile(clip->Path);
    clip->TemporaryFile = copied ? 1 : 0;
    return copied;
}

// ---- Media Foundation ---------------------------------------------------------------

bool MediaFoundationEntriesPresent() {
    WinAPI_EnsureLoaded();
    return WinAPI.MFStartupFunc != nullptr && WinAPI.MFCreateSourceReaderFromURLFunc != nullptr &&
           WinAPI.MFCreateMediaTypeFunc != nullptr;
}

void CloseMediaFoundation(MOVIE_PLATFORM_CLIP* clip) {
    ReleaseCom(&clip->Reader);
    FreeBuffer(&clip->Luma);
    FreeBuffer(&clip->Chroma);
}

bool CreateReader(MOVIE_PLATFORM_CLIP* clip, const char16_t* path) {
    CopyPath(clip->Path, path);
    auto url = reinterpret_cast<LPCWSTR>(clip->Path);
    if (SUCCEEDED(WinAPI.MFCreateSourceReaderFromURLFunc(url, nullptr, &clip->Reader))) return true;
    clip->Reader = nullptr;
    if (!CopyToTemporaryFile(clip, path, nullptr)) return false;
    if (SUCCEEDED(WinAPI.MFCreateSourceReaderFromURLFunc(url, nullptr, &clip->Reader))) return true;
    clip->Reader = nullptr;
    DeleteTemporaryFile(clip);
    return false;
}

// Size, rate, aspect and duration of the first video stream.
bool ReadStreamFormat(MOVIE_PLATFORM_CLIP* clip) {
    IMFMediaType* type = nullptr;
    if (FAILED(clip->Reader->GetCurrentMediaType(MF_FIRST_VIDEO, &type))) return false;
    UINT64 size = 0, rate = 0, aspect = Pack32(1, 1);
    const bool sized = SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &size));
    type->GetUINT64(MF_MT_FRAME_RATE, &rate);
    type->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &aspect);
    type->Release();
    clip->Width = High32(size);
    clip->Height = Low32(size);
    // A rate with a zero denominator is no rate: the unknown-rate frame time.
    clip->RateNumerator = Low32(rate) != 0 ? High32(rate) : 0;
    clip->RateDenominator = Low32(rate) != 0 ? Low32(rate) : 1;
    clip->AspectNumerator = High32(aspect);
    clip->AspectDenominator = Low32(aspect);
    PROPVARIANT duration;
    PropVariantInit(&duration);
    if (SUCCEEDED(clip->Reader->GetPresentationAttribute(MF_MEDIA_SOURCE, MF_PD_DURATION, &duration)))
        clip->Duration = int64_t(duration.uhVal.QuadPart);
    PropVariantClear(&duration);
    clip->FrameCount = MovieWin_FrameCountOf(clip->Duration, clip->RateNumerator, clip->RateDenominator);
    clip->FrameTime = MovieWin_FrameTime(clip->RateNumerator, clip->RateDenominator);
    return sized && clip->Width >= 2 && clip->Height >= 2;
}

// Asks the reader for planar IYUV of the stream's own size; a reader that
// refuses the whole description (the platform's GStreamer one refuses the
// stride and sample attributes) is asked for the subtype alone. Only the
// video stream is read: an unread audio stream would pile up its samples.
bool SetPlanarType(MOVIE_PLATFORM_CLIP* clip, bool whole) {
    IMFMediaType* type = nullptr;
    if (FAILED(WinAPI.MFCreateMediaTypeFunc(&type))) return false;
    const UINT64 rate = Pack32(clip->RateNumerator, clip->RateDenominator);
    const UINT64 aspect = Pack32(clip->AspectNumerator, clip->AspectDenominator);
    bool set = SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) &&
               SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV));
    if (whole) {
        set = set && SUCCEEDED(type->SetUINT32(MF_MT_DEFAULT_STRIDE, clip->Width)) &&
              (clip->RateNumerator == 0 || SUCCEEDED(type->SetUINT64(MF_MT_FRAME_RATE, rate))) &&
              SUCCEEDED(type->SetUINT64(MF_MT_FRAME_SIZE, Pack32(clip->Width, clip->Height))) &&
              SUCCEEDED(type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1)) &&
              SUCCEEDED(type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, aspect));
    }
    set = set && SUCCEEDED(clip->Reader->SetCurrentMediaType(MF_FIRST_VIDEO, nullptr, type));
    type->Release();
    return set;
}

bool RequestPlanarOutput(MOVIE_PLATFORM_CLIP* clip) {
    return (SetPlanarType(clip, true) || SetPlanarType(clip, false)) &&
           SUCCEEDED(clip->Reader->SetStreamSelection(MF_ALL_STREAMS, FALSE)) &&
           SUCCEEDED(clip->Reader->SetStreamSelection(MF_FIRST_VIDEO, TRUE));
}

bool HasAudioStream(IMFSourceReader* reader) {
    IMFMediaType* type = nullptr;
    if (FAILED(reader->GetCurrentMediaType(MF_FIRST_AUDIO, &type))) return false;
    type->Release();
    return true;
}

bool AllocatePlanes(MOVIE_PLATFORM_CLIP* clip) {
    clip->LumaPitch = int32_t((clip->Width + PLANE_ALIGN - 1) & ~uint32_t(PLANE_ALIGN - 1));
    clip->ChromaPitch = clip->LumaPitch;
    clip->Luma = static_cast<uint8_t*>(Memory_Alloc(size_t(clip->LumaPitch) * clip->Height, __FILE__, __LINE__));
    const size_t chromaBytes = size_t(clip->ChromaPitch) * (clip->Height / 2);
    clip->Chroma = static_cast<uint8_t*>(Memory_Alloc(chromaBytes, __FILE__, __LINE__));
    return clip->Luma != nullptr && clip->Chroma != nullptr;
}

// The decoded sample's planes into the clip's luma and chroma planes.
bool CopySample(MOVIE_PLATFORM_CLIP* clip, IMFSample* sample) {
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(sample->GetBufferByIndex(0, &buffer))) return false;
    BYTE* data = nullptr;
    DWORD length = 0;
    bool copied = false;
    if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
        MOVIE_PLANAR_LAYOUT layout{};
        const int width = int(clip->Width), height = int(clip->Height);
        copied = MovieWin_GuessPlanarLayout(width, height, length, &layout) == 0 &&
                 MovieWin_CopyPlanarFrame(data, length, &layout, width, height, clip->Luma, clip->LumaPitch,
                                          clip->Chroma, clip->ChromaPitch) == 0;
        buffer->Unlock();
    }
    buffer->Release();
    return copied;
}

enum class MF_READ { FRAME, END, FAILED };

// Reads samples until one shows `frame` or a later one, and copies it.
MF_READ ReadUpTo(MOVIE_PLATFORM_CLIP* clip, int32_t frame) {
    for (;;) {
        DWORD stream = 0, flags = 0;
        LONGLONG stamp = 0;
        IMFSample* sample = nullptr;
        if (FAILED(clip->Reader->ReadSample(MF_FIRST_VIDEO, 0, &stream, &flags, &stamp, &sample)))
            return MF_READ::FAILED;
        if ((flags & MF_READ_END_OF_STREAM) != 0 || sample == nullptr) {
            ReleaseCom(&sample);
            return MF_READ::END;
        }
        if ((flags & MF_READ_TYPE_CHANGED) != 0) {
            sample->Release();
            continue;
        }
        clip->LastSampleTime = stamp;
        clip->LastDecodedFrame = MovieWin_FrameOfSample(stamp, clip->RateNumerator, clip->RateDenominator);
        const bool last = clip->LastDecodedFrame >= frame;
        const bool copied = !last || CopySample(clip, sample);
        sample->Release();
        if (!copied) return MF_READ::FAILED;
        if (last) {
            clip->PlanesFrame = clip->LastDecodedFrame;
            return MF_READ::FRAME;
        }
    }
}

bool SeekReader(MOVIE_PLATFORM_CLIP* clip, int64_t time) {
    PROPVARIANT position;
    PropVariantInit(&position);
    position.vt = VT_I8;
    position.hVal.QuadPart = time;
    const bool moved = SUCCEEDED(clip->Reader->SetCurrentPosition(GUID_NULL, position));
    PropVariantClear(&position);
    if (moved) clip->LastSampleTime = clip->LastDecodedFrame = clip->PlanesFrame = -1;
    return moved;
}

// Seeks go to the middle of a frame: a seek to its very start (rounded down
// to 100 ns) lands a hair before it, and the platform's reader then hands out
// the frame before stamped with the seek's time.
int64_t MidFrameTime(const MOVIE_PLATFORM_CLIP* clip, int32_t frame) {
    return MovieWin_TimeOfFrame(frame, clip->RateNumerator, clip->RateDenominator) + clip->FrameTime / 2;
}

// The planes of `frame` decoded: reading on from the last frame decoded, or
// from a seek when the frame lies behind it.
MF_READ DecodeFrame(MOVIE_PLATFORM_CLIP* clip, int32_t frame) {
    if (clip->PlanesFrame == frame) return MF_READ::FRAME;
    if (clip->LastDecodedFrame >= frame && !SeekReader(clip, MidFrameTime(clip, frame))) return MF_READ::FAILED;
    return ReadUpTo(clip, frame);
}

void ConvertPlanes(const MOVIE_PLATFORM_CLIP* clip, void* pixels, int pitch) {
    THEORA_FRAME_STOCK planes{};
    planes.Luma = clip->Luma;
    planes.Chroma = clip->Chroma;
    planes.LumaWidth = int32_t(clip->Width);
    planes.LumaHeight = int32_t(clip->Height);
    planes.LumaStride = clip->LumaPitch;
    planes.ChromaWidth = int32_t(clip->Width / 2);
    planes.ChromaHeight = int32_t(clip->Height / 2);
    planes.ChromaStride = clip->ChromaPitch;
    BASEIMAGE picture{};
    PixelFormat_SetXrgb8(&picture.Format);
    picture.Width = planes.LumaWidth;
    picture.Height = planes.LumaHeight;
    picture.Pitch = pitch;
    picture.Pixels = pixels;
    TheoraMovie_ConvertToXrgb(&planes, 0, 0, &picture);
}

bool OpenMediaFoundation(MOVIE_PLATFORM_CLIP* clip, const char16_t* path, MOVIE_PLATFORM_INFO* info) {
    if (MediaFoundationDisabled || !MediaFoundationEntriesPresent() || WinAPI_StartMediaFoundation() != 0)
        return false;
    clip->LastSampleTime = clip->LastDecodedFrame = clip->PlanesFrame = clip->FetchedFrame = -1;
    if (!CreateReader(clip, path) || !ReadStreamFormat(clip) || !RequestPlanarOutput(clip) || !AllocatePlanes(clip) ||
        ReadUpTo(clip, 0) != MF_READ::FRAME) {
        CloseMediaFoundation(clip);
        DeleteTemporaryFile(clip);
        return false;
    }
    clip->Kind = MOVIE_PLATFORM_FRAMES;
    info->Kind = MOVIE_PLATFORM_FRAMES;
    info->Width = int32_t(clip->Width);
    info->Height = int32_t(clip->Height);
    info->RateNumerator = clip->RateNumerator;
    info->RateDenominator = clip->RateDenominator;
    info->Duration = clip->Duration;
    info->FrameCount = clip->FrameCount;
    info->FrameTime = clip->FrameTime;
    if (HasAudioStream(clip->Reader)) std::memcpy(info->AudioPath, clip->Path, sizeof clip->Path);
    return true;
}

// ---- DirectShow ------------------------------------------------------------------------

void LogDirectShow(const char16_t* text) { Log_AddTextWide(text); }

void LogOpenError(const MOVIE_PLATFORM_CLIP* clip) {
    char16_t line[MOVIE_PLATFORM_PATH_UNITS + 32] = u"Movie File Open Error : ";
    size_t at = 0;
    while (line[at] != 0) ++at;
    for (size_t i = 0; clip->Path[i] != 0; ++i) line[at++] = clip->Path[i];
    line[at++] = u'\n';
    line[at] = 0;
    LogDirectShow(line);
}

void CloseDirectShow(MOVIE_PLATFORM_CLIP* clip) {
    if (clip->Control != nullptr) clip->Control->Stop();
    ReleaseCom(&clip->Audio);
    ReleaseCom(&clip->Seeking);
    ReleaseCom(&clip->Control);
    ReleaseCom(&clip->Graph);
    // The graph let go of the renderer; ours is the last reference.
    MovieRender_Release(clip->Render);
    clip->Render = nullptr;
}

// The graph, our renderer in it, and its control interfaces: null, or the
// message of the step that failed.
const char16_t* BuildGraph(MOVIE_PLATFORM_CLIP* clip, int loadingThread) {
    if (FAILED(WinAPI_CoCreateInstanceASync(D_CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, D_IID_IGraphBuilder,
                                            reinterpret_cast<void**>(&clip->Graph), loadingThread))) {
        clip->Graph = nullptr;
        return u"CoCreateInstance Error : CLSID_FilterGraph\n";
    }
    HRESULT made = E_FAIL;
    clip->Render = MovieRender_Create(nullptr, &made);
    if (clip->Render == nullptr || FAILED(clip->Graph->AddFilter(MovieRender_Filter(clip->Render), L"MovieRenderer")))
        return u"Could not add renderer filter to graph!\n";
    if (FAILED(clip->Graph->QueryInterface(D_IID_IBasicAudio, reinterpret_cast<void**>(&clip->Audio))))
        return u"QueryInterface Error : IID_IBasicAudio\n";
    if (FAILED(clip->Graph->QueryInterface(D_IID_IMediaControl, reinterpret_cast<void**>(&clip->Control))))
        return u"QueryInterface Error : IID_IMediaControl\n";
    if (FAILED(clip->Graph->QueryInterface(D_IID_IMediaSeeking, reinterpret_cast<void**>(&clip->Seeking))))
        return u"QueryInterface Error : IID_IMediaSeeking\n";
    return nullptr;
}

// Renders the file, from a temporary copy that keeps the extension when the
// file lies in an archive.
bool RenderClipFile(MOVIE_PLATFORM_CLIP* clip, const char16_t* path) {
    CopyPath(clip->Path, path);
    const FILE_STREAM stream = Stream_Open(path, 0, 1, 0);
    if (stream == 0) return false;
    const bool archived = Stream_IsArchiveFile(stream) != 0;
    Stream_Close(stream);
    if (archived && !CopyToTemporaryFile(clip, path, ExtensionOf(path))) return false;
    // A partial render (an audio track without a sound device) still plays the picture.
    if (SUCCEEDED(clip->Graph->RenderFile(reinterpret_cast<LPCWSTR>(clip->Path), nullptr)) &&
        clip->Render->MediaTypeSet)
        return true;
    DeleteTemporaryFile(clip);
    return false;
}

// End position, frame count and frame time. Where the stream counts no
// frames, the count comes from the connected type's frame time (or the
// unknown-rate time): no division by a zero count.
void ReadGraphTiming(MOVIE_PLATFORM_CLIP* clip) {
    LONGLONG end = 0, frames = 0;
    clip->Seeking->GetStopPosition(&end);
    clip->EndPosition = end;
    if (SUCCEEDED(clip->Seeking->SetTimeFormat(&D_TIME_FORMAT_FRAME)) &&
        FAILED(clip->Seeking->GetStopPosition(&frames)))
        frames = 0;
    clip->Seeking->SetTimeFormat(&D_TIME_FORMAT_MEDIA_TIME);
    const int64_t typeFrameTime = clip->Render->AverageFrameTime;
    if (frames > 0 && end > 0) {
        clip->FrameTime = end / frames;
    } else {
        clip->FrameTime = typeFrameTime > 0 ? typeFrameTime : MOVIE_UNKNOWN_FRAME_TIME;
        frames = (end + clip->FrameTime / 2) / clip->FrameTime;
    }
    clip->FrameCount = int32_t(frames);
}

bool OpenDirectShow(MOVIE_PLATFORM_CLIP* clip, const char16_t* path, int loadingThread, MOVIE_PLATFORM_INFO* info) {
    const char16_t* failure = BuildGraph(clip, loadingThread);
    if (failure == nullptr) {
        clip->Render->PlanesWanted = 0;
        if (!RenderClipFile(clip, path)) failure = u"";
    }
    if (failure != nullptr) {
        if (failure[0] != 0) LogDirectShow(failure);
        else LogOpenError(clip);
        CloseDirectShow(clip);
        return false;
    }
    ReadGraphTiming(clip);
    clip->Kind = MOVIE_PLATFORM_REALTIME;
    info->Kind = MOVIE_PLATFORM_REALTIME;
    info->Width = clip->Render->Width;
    info->Height = clip->Render->Height;
    info->Duration = clip->EndPosition;
    info->FrameCount = clip->FrameCount;
    info->FrameTime = clip->FrameTime;
    // The rate as a fraction of whole seconds over the frame time: exact.
    info->RateNumerator = uint32_t(WINAPI_HUNDRED_NS_PER_SECOND);
    info->RateDenominator = uint32_t(clip->FrameTime);
    clip->Control->Pause();
    return true;
}

// The renderer's newest picture as XRGB: 1 when there was a new one.
int FetchRendered(MOVIE_PLATFORM_CLIP* clip, void* pixels, int pitch) {
    D_CMovieRender* render = clip->Render;
    CriticalSection_Lock(&render->Lock, __FILE__, __LINE__);
    int fetched = 0;
    if (render->NewFrame && render->Picture != nullptr) {
        BASEIMAGE source{};
        MovieRender_PictureFormat(render->FormatCode, 0, render->Palette, &source.Format);
        source.Width = render->Width;
        source.Height = render->Height;
        source.Pitch = render->Pitch;
        source.Pixels = render->Picture;
        BASEIMAGE dest{};
        PixelFormat_SetXrgb8(&dest.Format);
        dest.Width = render->Width;
        dest.Height = render->Height;
        dest.Pitch = pitch;
        dest.Pixels = pixels;
        fetched = BaseImage_BlitWhole(0, 0, &source, &dest) == 0 ? 1 : -1;
        render->NewFrame = 0;
    }
    CriticalSection_Unlock(&render->Lock);
    return fetched;
}

}  // namespace

int MovieWin_SetMediaFoundationDisabled(int disabled) {
    MediaFoundationDisabled = disabled != 0 ? 1 : 0;
    return 0;
}

int MovieWin_GetMediaFoundationDisabled() { return MediaFoundationDisabled; }

int MovieWin_SetDirectShowDisabled(int disabled) {
    DirectShowDisabled = disabled != 0 ? 1 : 0;
    return 0;
}

const char16_t* MovieWin_GetClipFile(const MOVIE_PLATFORM_CLIP* clip) { return clip->Path; }
int MovieWin_ClipFileIsTemporary(const MOVIE_PLATFORM_CLIP* clip) { return clip->TemporaryFile; }

MOVIE_PLATFORM_CLIP* MoviePlatform_Open(const char16_t* path, int loadingThread, MOVIE_PLATFORM_INFO* info) {
    if (path == nullptr || info == nullptr) return nullptr;
    if (loadingThread) EnterComOnLoadingThread();
    auto* clip = static_cast<MOVIE_PLATFORM_CLIP*>(Memory_Alloc(sizeof(MOVIE_PLATFORM_CLIP), __FILE__, __LINE__));
    if (clip == nullptr) return nullptr;
    std::memset(clip, 0, sizeof *clip);
    std::memset(info, 0, sizeof *info);
    if (OpenMediaFoundation(clip, path, info) || (!DirectShowDisabled && OpenDirectShow(clip, path, loadingThread, info)))
        return clip;
    Memory_Free(clip);
    return nullptr;
}

void MoviePlatform_Close(MOVIE_PLATFORM_CLIP* clip) {
    if (clip == nullptr) return;
    CloseMediaFoundation(clip);
    CloseDirectShow(clip);
    DeleteTemporaryFile(clip);
    Memory_Free(clip);
}

int MoviePlatform_Play(MOVIE_PLATFORM_CLIP* clip) {
    if (clip->Kind != MOVIE_PLATFORM_REALTIME) return 0;
    if (FAILED(clip->Control->Run())) return -1;
    clip->Running = 1;
    return 0;
}

int MoviePlatform_Pause(MOVIE_PLATFORM_CLIP* clip) {
    if (clip->Kind != MOVIE_PLATFORM_REALTIME) return 0;
    if (FAILED(clip->Control->Pause())) return -1;
    clip->Running = 0;
    return 0;
}

int MoviePlatform_Seek(MOVIE_PLATFORM_CLIP* clip, int64_t time) {
    if (time < 0) return -1;
    if (clip->Kind == MOVIE_PLATFORM_FRAMES) {
        if (clip->Duration > 0 && time >= clip->Duration) return -1;
        const int32_t frame = MovieWin_FrameOfSample(time, clip->RateNumerator, clip->RateDenominator);
        return SeekReader(clip, MidFrameTime(clip, frame)) ? 0 : -1;
    }
    LONGLONG position = time;
    return SUCCEEDED(clip->Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning))
               ? 0
               : -1;
}

int64_t MoviePlatform_Tell(MOVIE_PLATFORM_CLIP* clip) {
    LONGLONG position = 0;
    if (clip->Kind != MOVIE_PLATFORM_REALTIME || FAILED(clip->Seeking->GetCurrentPosition(&position))) return -1;
    return position;
}

int MoviePlatform_IsRunning(MOVIE_PLATFORM_CLIP* clip) {
    if (clip->Kind != MOVIE_PLATFORM_REALTIME) return -1;
    OAFilterState state = State_Stopped;
    if (FAILED(clip->Control->GetState(STATE_WAIT_MS, &state))) return -1;
    LONGLONG position = 0;
    // The graph's clock runs on past the last frame: the end is where the stream stops.
    if (clip->EndPosition > 0 && SUCCEEDED(clip->Seeking->GetCurrentPosition(&position)) &&
        position >= clip->EndPosition)
        return 0;
    return state == State_Running ? 1 : 0;
}

int MoviePlatform_SetVolume(MOVIE_PLATFORM_CLIP* clip, int volume) {
    if (clip->Kind != MOVIE_PLATFORM_REALTIME || clip->Audio == nullptr) return -1;
    volume = volume < 0 ? 0 : volume > FULL_VOLUME ? FULL_VOLUME : volume;
    return SUCCEEDED(clip->Audio->put_Volume(long(volume - FULL_VOLUME))) ? 0 : -1;
}

int MoviePlatform_SetRate(MOVIE_PLATFORM_CLIP* clip, double rate) {
    if (clip->Kind != MOVIE_PLATFORM_REALTIME || !(rate > 0)) return -1;
    return SUCCEEDED(clip->Seeking->SetRate(rate)) ? 0 : -1;
}

int MoviePlatform_FetchFrame(MOVIE_PLATFORM_CLIP* clip, int frame, void* pixels, int pitch) {
    if (pixels == nullptr) return -1;
    if (clip->Kind == MOVIE_PLATFORM_REALTIME) return FetchRendered(clip, pixels, pitch);
    if (frame < 0 || (clip->FrameCount > 0 && frame >= clip->FrameCount)) return -1;
    if (frame == clip->FetchedFrame) return 0;
    const MF_READ read = DecodeFrame(clip, frame);
    if (read != MF_READ::FRAME) return read == MF_READ::END ? 0 : -1;
    ConvertPlanes(clip, pixels, pitch);
    clip->FetchedFrame = frame;
    return 1;
}

int MoviePlatform_FetchPlanes(MOVIE_PLATFORM_CLIP* clip, int frame, MOVIE_PLATFORM_PLANES* planes) {
    if (planes == nullptr || clip->Kind != MOVIE_PLATFORM_FRAMES) return -1;
    if (frame < 0 || (clip->FrameCount > 0 && frame >= clip->FrameCount)) return -1;
    if (DecodeFrame(clip, frame) != MF_READ::FRAME) return -1;
    *planes = {clip->Luma,
               clip->Chroma,
               int32_t(clip->Width),
               int32_t(clip->Height),
               clip->LumaPitch,
               int32_t(clip->Width / 2),
               int32_t(clip->Height / 2),
               clip->ChromaPitch};
    return 0;
}

// Media Foundation is shared with the sound decoders, whose sounds end after
// the movies: releasing the system entries stops it, once every user is gone.
void MoviePlatform_Terminate() {}

}  // namespace Tovix
