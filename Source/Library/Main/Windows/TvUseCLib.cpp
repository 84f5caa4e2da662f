// Kind 4 of the sound converter: an MP3 decoded whole at set-up by a
// DirectShow graph. Our memory source offers the file to the graph, which
// builds the parser and decoder up to our sample grabber; the audio renderer
// it puts behind the grabber is swapped for the null renderer, and the graph
// runs unpaced while the grabber collects the PCM. The graph is built, run
// and released on a worker thread: a parser that never comes back (a damaged
// file can leave the system's parser waiting for ever) is given up after a
// bound, with the message of the step it was in, while the calling thread
// keeps the program's messages flowing.
#include <cstdint>
#include <cstring>
#include <new>

#include "TvLog.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "TvWindow.h"
#include "TvBoundedCallWin.h"
#include "TvSoundWinInterfaces.h"
#include "TvUseCDirectShow.h"

namespace Tovix {

namespace {

const char* const DirectShowSourcePath = "Source/Library/Main/Windows/TvUseCLib";
constexpr long GRAPH_WAIT_MS = 100;

// Everything the set-up makes, released together whatever step it reached.
struct DIRECTSHOW_GRAPH {
    uint8_t* FileCopy = nullptr;
    D_CMemStream* Stream = nullptr;
    IBaseFilter* Reader = nullptr;
    IBaseFilter* NullRenderer = nullptr;
    IGraphBuilder* Graph = nullptr;
    IBaseFilter* Grabber = nullptr;
    D_IGrabberSample* GrabberSample = nullptr;
    IMediaFilter* MediaFilter = nullptr;
    IMediaControl* Control = nullptr;
    IMediaEvent* Events = nullptr;
    AM_MEDIA_TYPE Connected{};
};

enum : LONG { JOB_GOES_ON, JOB_PROGRAM_ENDS, JOB_GIVEN_UP };

// The set-up's work on the worker: the graph; the converter record the
// grabber collects into, handed to the caller's converter when the decode
// succeeded; and what the two threads tell each other.
struct DIRECTSHOW_JOB {
    DIRECTSHOW_GRAPH Graph;
    SOUND_CONVERTER Decoded{};
    int64_t Length = 0;
    const char16_t* Failure = nullptr;
    volatile LONG Running = 0;  // the graph connected and was started
    volatile LONG Grabbed = 0;  // samples grabbed so far
    volatile LONG End = JOB_GOES_ON;
};

template <typename INTERFACE>
void ReleaseInterface(INTERFACE** object) {
    if (*object != nullptr) (*object)->Release();
    *object = nullptr;
}

void ReleaseGraph(DIRECTSHOW_GRAPH* graph) {
    if (graph->Control != nullptr) graph->Control->Stop();
    ReleaseInterface(&graph->Events);
    ReleaseInterface(&graph->Control);
    ReleaseInterface(&graph->MediaFilter);
    // The graph disconnects and lets go of its filters first.
    ReleaseInterface(&graph->Graph);
    ReleaseInterface(&graph->Grabber);
    ReleaseInterface(&graph->NullRenderer);
    ReleaseInterface(&graph->Reader);
    DirectShow_FreeMediaType(&graph->Connected);
    if (graph->Stream != nullptr) D_CMemStream_Delete(graph->Stream);
    if (graph->FileCopy != nullptr) Memory_Free(graph->FileCopy);
    *graph = DIRECTSHOW_GRAPH{};
}

HRESULT CreateNullRenderer(IBaseFilter** renderer) {
    HRESULT made = CoCreateInstance(D_CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, D_IID_IBaseFilter,
                                    reinterpret_cast<void**>(renderer));
    if (FAILED(made)) {
        // COM was not yet started on this thread.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        made = CoCreateInstance(D_CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, D_IID_IBaseFilter,
                                reinterpret_cast<void**>(renderer));
    }
    return made;
}

bool ConnectedPeer(IPin* pin, IPin** peer) {
    *peer = nullptr;
    return SUCCEEDED(pin->ConnectedTo(peer)) && *peer != nullptr;
}

// The audio renderer the graph put at the end: a filter with an input pin
// connected to some output and no output pin of its own.
bool FindRenderer(IGraphBuilder* graph, IPin** rendererInput, IPin** upstream) {
    IEnumFilters* filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters))) return false;
    IBaseFilter* filter = nullptr;
    bool found = false;
    while (!found && filters->Next(1, &filter, nullptr) == S_OK) {
        IPin* input = DirectShow_FindPin(filter, PINDIR_INPUT);
        IPin* output = DirectShow_FindPin(filter, PINDIR_OUTPUT);
        if (input != nullptr && output == nullptr && ConnectedPeer(input, upstream)) {
            *rendererInput = input;
            input = nullptr;
            found = true;
        }
        ReleaseInterface(&input);
        ReleaseInterface(&output);
        filter->Release();
    }
    filters->Release();
    return found;
}

bool SwapRenderer(DIRECTSHOW_GRAPH* graph) {
    IPin* rendererInput = nullptr;
    IPin* upstream = nullptr;
    if (!FindRenderer(graph->Graph, &rendererInput, &upstream)) return false;
    graph->Graph->Disconnect(rendererInput);
    graph->Graph->Disconnect(upstream);
    IPin* nullInput = DirectShow_FindPin(graph->NullRenderer, PINDIR_INPUT);
    const bool connected = nullInput != nullptr && SUCCEEDED(graph->Graph->Connect(upstream, nullInput));
    ReleaseInterface(&nullInput);
    rendererInput->Release();
    upstream->Release();
    return connected;
}

HRESULT ConnectThroughGrabber(DIRECTSHOW_GRAPH* graph, IPin* readerOutput) {
    IPin* grabberInput = DirectShow_FindPin(graph->Grabber, PINDIR_INPUT);
    IPin* grabberOutput = DirectShow_FindPin(graph->Grabber, PINDIR_OUTPUT);
    IPin* nullInput = DirectShow_FindPin(graph->NullRenderer, PINDIR_INPUT);
    HRESULT connected = E_FAIL;
    if (grabberInput != nullptr && grabberOutput != nullptr && nullInput != nullptr) {
        connected = graph->Graph->Connect(readerOutput, grabberInput);
        if (SUCCEEDED(connected)) connected = graph->Graph->Connect(grabberOutput, nullInput);
    }
    ReleaseInterface(&grabberInput);
    ReleaseInterface(&grabberOutput);
    ReleaseInterface(&nullInput);
    return connected;
}

HRESULT GrabCallback(IMediaSample* sample, void* user) {
    auto* job = static_cast<DIRECTSHOW_JOB*>(user);
    InterlockedIncrement(&job->Grabbed);
    return HRESULT(SoundConvert_DirectShowGrab(sample, &job->Decoded));
}

enum class GRAPH_END { COMPLETE, ABORTED, QUIT };

// Runs the graph to its end, or until the calling thread says the program
// ends or the set-up gave the graph up.
GRAPH_END RunGraph(DIRECTSHOW_JOB* job) {
    DIRECTSHOW_GRAPH* graph = &job->Graph;
    graph->Control->Run();
    InterlockedExchange(&job->Running, 1);
    while (job->End == JOB_GOES_ON) {
        long code = 0;
        if (graph->Events->WaitForCompletion(GRAPH_WAIT_MS, &code) != S_OK) continue;
        if (code == D_EC_ERRORABORT) return GRAPH_END::ABORTED;
        if (code == D_EC_COMPLETE) return GRAPH_END::COMPLETE;
    }
    return job->End == JOB_PROGRAM_ENDS ? GRAPH_END::QUIT : GRAPH_END::ABORTED;
}

// The graph's set-up once the file is in memory: the memory stream, reader,
// grabber and null renderer, the chain from the reader to a renderer, the
// renderer swapped for the null one, and the decoded format read from the
// grabber's connection. Each failure names itself.
const char16_t* BuildGraph(DIRECTSHOW_JOB* job) {
    SOUND_CONVERTER* converter = &job->Decoded;
    DIRECTSHOW_GRAPH* graph = &job->Graph;
    const int64_t length = job->Length;
    graph->Stream = D_CMemStream_Create(graph->FileCopy, length);
    if (graph->Stream == nullptr) return u"MP3変換用 D_CMemStream の作成に失敗しました";
    graph->Reader = D_CMemReader_Create(graph->Stream, D_MEDIATYPE_Stream, D_MEDIASUBTYPE_MPEG1Audio);
    if (graph->Reader == nullptr) return u"MP3変換用 D_CMemReader の作成に失敗しました";
    if (FAILED(CreateNullRenderer(&graph->NullRenderer))) return u"MP3変換用 NullRender の作成に失敗しました";
    if (FAILED(CoCreateInstance(D_CLSID_FilterGraph, nullptr, CLSCTX_INPROC, D_IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph->Graph)))) {
        return u"MP3変換用 IGraphBuilder の作成に失敗しました";
    }
    graph->Grabber = D_CSampleGrabber_Create(&graph->GrabberSample);
    if (graph->Grabber == nullptr) return u"MP3変換用 D_CSampleGrabber の作成に失敗しました";
    if (FAILED(graph->GrabberSample->SetAcceptedMediaType(D_MEDIATYPE_Audio, D_MEDIASUBTYPE_PCM))) {
        return u"サンプルグラバフィルタのメディアタイプの設定に失敗しました";
    }
    if (FAILED(graph->Graph->AddFilter(graph->Grabber, L"SampleGrabber"))) {
        return u"サンプルグラバフィルタのグラフへの追加に失敗しました";
    }
    if (FAILED(graph->Graph->AddFilter(graph->Reader, L"MemFile"))) {
        return u"メモリファイルフィルタのグラフへの追加に失敗しました";
    }
    IPin* readerOutput = DirectShow_FindPin(graph->Reader, PINDIR_OUTPUT);
    HRESULT rendered = readerOutput != nullptr ? DirectShowMp3Entries.RenderPin(graph->Graph, readerOutput) : E_FAIL;
    bool nullRendererAdded = false;
    if (FAILED(rendered) && readerOutput != nullptr) {
        // A machine without an audio device has no renderer to end the chain
        // with: the chain is built to the grabber and ended by the null
        // renderer instead.
        nullRendererAdded = SUCCEEDED(graph->Graph->AddFilter(graph->NullRenderer, L"File Renderer"));
        if (nullRendererAdded) rendered = ConnectThroughGrabber(graph, readerOutput);
    }
    ReleaseInterface(&readerOutput);
    if (FAILED(rendered)) return u"グラフの構築に失敗しました";
    if (!nullRendererAdded && FAILED(graph->Graph->AddFilter(graph->NullRenderer, L"File Renderer"))) {
        return u"ヌルレンダラーフィルタのグラフへの追加に失敗しました";
    }
    if (!SwapRenderer(graph)) return u"既存レンダラーをNullレンダラーと交換する処理が失敗しました";
    if (FAILED(graph->GrabberSample->GetConnectedMediaType(&graph->Connected))) {
        return u"音声が含まれていないか、オーディオフォーマットの取得に失敗しました。";
    }
    if (!IsEqualGUID(graph->Connected.formattype, D_FORMAT_WaveFormatEx) ||
        graph->Connected.cbFormat < sizeof(WAVEFORMAT) || graph->Connected.pbFormat == nullptr) {
        return u"サポート外のストリームフォーマットです。";
    }
    const auto* format = reinterpret_cast<const WAVEFORMAT*>(graph->Connected.pbFormat);
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 || format->nBlockAlign == 0) {
        return u"サポート外のオーディオフォーマットです。";
    }
    SOUND_WAVE_FORMAT& dest = converter->DestFormat;
    dest = SOUND_WAVE_FORMAT{};
    dest.FormatTag = format->wFormatTag;
    dest.Channels = format->nChannels;
    dest.SamplesPerSec = format->nSamplesPerSec;
    dest.BlockAlign = format->nBlockAlign;
    dest.AvgBytesPerSec = uint32_t(format->nBlockAlign) * format->nSamplesPerSec;
    dest.BitsPerSample = uint16_t(format->nBlockAlign * 8 / format->nChannels);
    dest.ExtraSize = 0;
    if (FAILED(graph->GrabberSample->SetCallback(GrabCallback, job))) return u"コールバック関数を設定できません";
    return nullptr;
}

// The decode on the built graph: the PCM block the grabber fills, the run
// without a clock (as fast as it decodes) and how it ended.
const char16_t* DecodeWithGraph(DIRECTSHOW_JOB* job) {
    SOUND_CONVERTER* converter = &job->Decoded;
    DIRECTSHOW_GRAPH* graph = &job->Graph;
    if (SoundConvert_StartPcmBlock(converter, job->Length) != 0) {
        return u"PCMデータを格納するメモリ領域の確保に失敗しました";
    }
    if (FAILED(graph->Graph->QueryInterface(D_IID_IMediaFilter, reinterpret_cast<void**>(&graph->MediaFilter)))) {
        return u"IMediaFilter の取得に失敗しました";
    }
    // Without a clock the graph decodes as fast as it can.
    graph->MediaFilter->SetSyncSource(nullptr);
    if (FAILED(graph->Graph->QueryInterface(D_IID_IMediaControl, reinterpret_cast<void**>(&graph->Control)))) {
        return u"IMediaControl の取得に失敗しました";
    }
    if (FAILED(DirectShowMp3Entries.QueryEvents(graph->Graph, &graph->Events)) || graph->Events == nullptr) {
        return u"IMediaEvent の取得に失敗しました";
    }
    switch (RunGraph(job)) {
        case GRAPH_END::ABORTED: return u"MP3変換の途中でエラーが発生しました";
        case GRAPH_END::QUIT: return u"MP3変換の途中でソフトが終了しました";
        case GRAPH_END::COMPLETE: break;
    }
    const auto* pcm = reinterpret_cast<const SOUND_CONVERT_PCM_BLOCK*>(converter->KindArea);
    if (pcm->Block == nullptr) return u"PCMデータを格納するメモリ領域の再確保に失敗しました";
    return nullptr;
}

HRESULT QueryGraphEvents(IGraphBuilder* graph, IMediaEvent** events) {
    *events = nullptr;
    return graph->QueryInterface(D_IID_IMediaEvent, reinterpret_cast<void**>(events));
}

HRESULT RenderGraphPin(IGraphBuilder* graph, IPin* pin) { return graph->Render(pin); }

const DIRECTSHOW_MP3_ENTRIES GraphEntries = {QueryGraphEvents, RenderGraphPin};

// ---- The worker's calls and the caller's wait -------------------------------------

int DecodeOnWorker(void* data) {
    auto* job = static_cast<DIRECTSHOW_JOB*>(data);
    job->Failure = BuildGraph(job);
    if (job->Failure == nullptr) job->Failure = DecodeWithGraph(job);
    return 0;
}

int ReleaseOnWorker(void* data) {
    ReleaseGraph(&static_cast<DIRECTSHOW_JOB*>(data)->Graph);
    return 0;
}

// Frees a job whatever it reached (the worker's release of a call given up).
void FreeJob(void* data) {
    auto* job = static_cast<DIRECTSHOW_JOB*>(data);
    ReleaseGraph(&job->Graph);
    SoundConvert_TerminateDirectShowMp3(&job->Decoded);
    delete job;
}

// The message of the step a graph that went quiet is in: not connected in
// time, or running without a sample for too long; null while it is not late.
const char16_t* LateGraph(const DIRECTSHOW_JOB* job, ULONGLONG now, ULONGLONG started, ULONGLONG lastSample) {
    if (!job->Running) {
        return now - started > MediaGraphBounds.ConnectMs ? u"グラフの構築に失敗しました" : nullptr;
    }
    return now - lastSample > MediaGraphBounds.StallMs ? u"MP3変換の途中でエラーが発生しました" : nullptr;
}

// Waits for the decode on the worker while the program's messages keep
// flowing (an end of the program is passed on to the graph). Null when it
// came back (the job's failure says how it went); otherwise the message of
// the step it was given up in, the job then being the worker's.
const char16_t* AwaitDecode(BOUNDED_CALL_WORKER* worker, DIRECTSHOW_JOB* job) {
    BoundedCall_Post(worker, DecodeOnWorker, job);
    const ULONGLONG started = GetTickCount64();
    ULONGLONG lastSample = started;
    LONG grabbed = 0, running = 0;
    int result = 0;
    while (!BoundedCall_Wait(worker, GRAPH_WAIT_MS, &result)) {
        if (System_PumpMessagesCore() != 0) InterlockedCompareExchange(&job->End, JOB_PROGRAM_ENDS, JOB_GOES_ON);
        const ULONGLONG now = GetTickCount64();
        if (job->Grabbed != grabbed || job->Running != running) lastSample = now;
        grabbed = job->Grabbed;
        running = job->Running;
        const char16_t* late = LateGraph(job, now, started, lastSample);
        if (late == nullptr) continue;
        InterlockedExchange(&job->End, JOB_GIVEN_UP);
        if (BoundedCall_GiveUp(worker, FreeJob, &result)) return late;
        break;  // it came back meanwhile
    }
    return nullptr;
}

// The decoded PCM and its format become the converter's.
void TakeDecoded(SOUND_CONVERTER* converter, DIRECTSHOW_JOB* job) {
    std::memcpy(converter->KindArea, job->Decoded.KindArea, sizeof(SOUND_CONVERT_PCM_BLOCK));
    *reinterpret_cast<SOUND_CONVERT_PCM_BLOCK*>(job->Decoded.KindArea) = SOUND_CONVERT_PCM_BLOCK{};
    converter->DestFormat = job->Decoded.DestFormat;
}

// Decodes the copied file on the worker and releases the graph there: the
// failure message, or null with the PCM handed to the converter. The job and
// the worker are gone afterwards, freed or left to a call given up.
const char16_t* DecodeOnGraphWorker(SOUND_CONVERTER* converter, BOUNDED_CALL_WORKER* worker, DIRECTSHOW_JOB* job) {
    const char16_t* failure = AwaitDecode(worker, job);
    if (failure != nullptr) return failure;
    failure = job->Failure;
    if (failure == nullptr) TakeDecoded(converter, job);
    // A release that does not come back leaves the job to the worker; the
    // decode stands.
    if (BoundedCall_Run(worker, ReleaseOnWorker, job, FreeJob, MediaGraphBounds.StallMs) == BOUNDED_CALL_GAVE_UP) {
        return failure;
    }
    BoundedCall_DestroyWorker(worker);
    FreeJob(job);
    return failure;
}

}  // namespace

DIRECTSHOW_MP3_ENTRIES DirectShowMp3Entries = GraphEntries;

void DirectShowMp3_ResetEntries() { DirectShowMp3Entries = GraphEntries; }

IPin* DirectShow_FindPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    IEnumPins* pins = nullptr;
    if (filter == nullptr || FAILED(filter->EnumPins(&pins))) return nullptr;
    IPin* pin = nullptr;
    IPin* found = nullptr;
    while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION pinDirection = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
            found = pin;
        } else {
            pin->Release();
        }
    }
    pins->Release();
    return found;
}

int SoundConvert_DirectShowGrab(IMediaSample* sample, SOUND_CONVERTER* converter) {
    BYTE* data = nullptr;
    if (sample == nullptr || FAILED(sample->GetPointer(&data))) return 0;
    return SoundConvert_GrabPcm(converter, data, sample->GetActualDataLength());
}

int SoundConvert_SetupDirectShowMp3(SOUND_CONVERTER* converter) {
    WinAPI_EnsureLoaded();
    auto* pcm = reinterpret_cast<SOUND_CONVERT_PCM_BLOCK*>(converter->KindArea);
    *pcm = SOUND_CONVERT_PCM_BLOCK{};
    const int64_t length = SoundConvert_StreamBytes(converter);
    converter->Stream.Functions.Seek(converter->Stream.Data, 0, SEEK_SET);
    if (length <= 0 || uint64_t(length) > SIZE_MAX / 2) return -1;
    auto* job = new (std::nothrow) DIRECTSHOW_JOB;
    if (job == nullptr) return -1;
    job->Length = length;
    job->Graph.FileCopy = static_cast<uint8_t*>(Memory_Alloc(size_t(length), DirectShowSourcePath, __LINE__));
    BOUNDED_CALL_WORKER* worker = job->Graph.FileCopy != nullptr ? BoundedCall_CreateWorker() : nullptr;
    if (worker == nullptr ||
        SoundConvert_ReadFully(converter->Stream, job->Graph.FileCopy, size_t(length)) != size_t(length)) {
        BoundedCall_DestroyWorker(worker);
        FreeJob(job);
        return -1;
    }
    const char16_t* failure = DecodeOnGraphWorker(converter, worker, job);
    if (failure != nullptr) {
        Log_AddTextUTF16(failure);
        Log_AddTextUTF16(u"\n");
        SoundConvert_TerminateDirectShowMp3(converter);
        return -1;
    }
    converter->Kind = SOUND_CONVERT_KIND_DSHOW_MP3;
    converter->BufferBytes = converter->DestFormat.AvgBytesPerSec;
    return 0;
}

}  // namespace Tovix
