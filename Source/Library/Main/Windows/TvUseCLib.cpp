// Kind 4 of the sound converter: an MP3 decoded whole at set-up by a
// DirectShow graph. Our memory source offers the file to the graph, which
// builds the parser and decoder up to our sample grabber; the audio renderer
// it puts behind the grabber is swapped for the null renderer, and the graph
// runs unpaced while the grabber collects the PCM.
#include <cstdint>
#include <cstring>

#include "../TvLog.h"
#include "../TvMemory.h"
#include "../TvSound.h"
#include "../TvWindow.h"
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
    return HRESULT(SoundConvert_DirectShowGrab(sample, static_cast<SOUND_CONVERTER*>(user)));
}

enum class GRAPH_END { COMPLETE, ABORTED, QUIT };

// Runs the graph to its end while the program's messages keep flowing.
GRAPH_END RunGraph(DIRECTSHOW_GRAPH* graph) {
    graph->Control->Run();
    while (System_PumpMessagesCore() == 0) {
        long code = 0;
        if (graph->Events->WaitForCompletion(GRAPH_WAIT_MS, &code) != S_OK) continue;
        if (code == D_EC_ERRORABORT) return GRAPH_END::ABORTED;
        if (code == D_EC_COMPLETE) return GRAPH_END::COMPLETE;
    }
    return GRAPH_END::QUIT;
}

// Steps 3 to 16 of the set-up: the graph up to the renderer swap and the
// decoded format. Each failure names itself.
const char16_t* BuildGraph(SOUND_CONVERTER* converter, DIRECTSHOW_GRAPH* graph, int64_t length) {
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
    HRESULT rendered = readerOutput != nullptr ? graph->Graph->Render(readerOutput) : E_FAIL;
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
    if (FAILED(graph->GrabberSample->SetCallback(GrabCallback, converter))) return u"コールバック関数を設定できません";
    return nullptr;
}

// Steps 17 to 19: the PCM block, the unpaced run and its end.
const char16_t* DecodeWithGraph(SOUND_CONVERTER* converter, DIRECTSHOW_GRAPH* graph, int64_t length) {
    if (SoundConvert_StartPcmBlock(converter, length) != 0) {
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
    switch (RunGraph(graph)) {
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

}  // namespace

DIRECTSHOW_MP3_ENTRIES DirectShowMp3Entries = {QueryGraphEvents};

void DirectShowMp3_ResetEntries() { DirectShowMp3Entries = {QueryGraphEvents}; }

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
    DIRECTSHOW_GRAPH graph;
    graph.FileCopy = static_cast<uint8_t*>(Memory_Alloc(size_t(length), DirectShowSourcePath, __LINE__));
    if (graph.FileCopy == nullptr) return -1;
    if (SoundConvert_ReadFully(converter->Stream, graph.FileCopy, size_t(length)) != size_t(length)) {
        ReleaseGraph(&graph);
        return -1;
    }
    const char16_t* failure = BuildGraph(converter, &graph, length);
    if (failure == nullptr) failure = DecodeWithGraph(converter, &graph, length);
    ReleaseGraph(&graph);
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
