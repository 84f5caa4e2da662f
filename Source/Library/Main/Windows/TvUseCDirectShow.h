// Our own DirectShow filters for decoding an MP3 held in memory: a source
// that offers the bytes to the graph's parser (D_CMemReader over a
// D_CMemStream) and a pass-through sample grabber that hands every decoded
// sample to a callback (D_CSampleGrabber). Only what the sound converter's
// graph calls is there. Windows builds only.
#pragma once
#include <cstdint>

#include "TvSound.h"
#include "TvWinAPI.h"

#include <strmif.h>
#include <control.h>
#include <vfwmsgs.h>

namespace Tovix {

constexpr GUID D_CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_CLSID_NullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr GUID D_CLSID_MemoryAllocator = {0x1E651CC0, 0xB199, 0x11D0, {0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45}};
constexpr GUID D_MEDIATYPE_Stream = {0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_MEDIASUBTYPE_MPEG1Audio = {0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID D_MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID D_FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID D_IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID D_IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IEnumMediaTypes = {0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID D_IID_IMemInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IAsyncReader = {0x56A868AA, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IMemAllocator = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID D_IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// The file image the source offers: its bytes and length, read at any
// position (no rate limit).
struct D_CMemStream {
    const uint8_t* Bytes;
    int64_t Length;
    // Copies up to `bytes` from `position`; the count copied.
    int64_t ReadAt(int64_t position, uint8_t* out, int64_t bytes) const;
};
D_CMemStream* D_CMemStream_Create(const uint8_t* bytes, int64_t length);
void D_CMemStream_Delete(D_CMemStream* stream);

// The source filter: one output pin offering the stream as `major`/`sub`
// through the pull reader interface. Reference count 1; null without memory.
IBaseFilter* D_CMemReader_Create(D_CMemStream* stream, const GUID& major, const GUID& sub);

// The grabber's own interface: the media type its input accepts (major and
// sub type), the type its input was connected with, and the callback every
// sample passes through on its way downstream.
using D_GRAB_CALLBACK = HRESULT (*)(IMediaSample* sample, void* user);
struct D_IGrabberSample {
    virtual HRESULT SetAcceptedMediaType(const GUID& major, const GUID& sub) = 0;
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetCallback(D_GRAB_CALLBACK callback, void* user) = 0;
};
// The grabber filter (reference count 1) and its grabber interface (no
// reference of its own: valid while the filter lives).
IBaseFilter* D_CSampleGrabber_Create(D_IGrabberSample** grabber);

// Releases a media type's format block and object (the type itself stays).
void DirectShow_FreeMediaType(AM_MEDIA_TYPE* type);
// The filter's first pin of that direction, with a reference; null when none.
IPin* DirectShow_FindPin(IBaseFilter* filter, PIN_DIRECTION direction);

// The MP3 graph's set-up (kind 4: 0, or -1 with the failed step logged) and
// the grabber's callback that collects the decoded PCM (0).
int SoundConvert_SetupDirectShowMp3(SOUND_CONVERTER* converter);
int SoundConvert_DirectShowGrab(IMediaSample* sample, SOUND_CONVERTER* converter);

// The two ends of a graph run the set-up tells apart.
constexpr long D_EC_COMPLETE = 1;
constexpr long D_EC_ERRORABORT = 3;

// How the set-up reaches the graph: the render of the source's pin (where the
// graph connects the file to its parser) and the built graph's event
// interface, through which the run reports its end. A table, so that a test
// can answer for the graph.
struct DIRECTSHOW_MP3_ENTRIES {
    HRESULT (*QueryEvents)(IGraphBuilder* graph, IMediaEvent** events);
    HRESULT (*RenderPin)(IGraphBuilder* graph, IPin* pin);
};
extern DIRECTSHOW_MP3_ENTRIES DirectShowMp3Entries;
// Puts back the graph's own entry.
void DirectShowMp3_ResetEntries();

}  // namespace Tovix
