// Ogg Theora movies: the file index made at open (pages, packets, keyframes,
// which packet shows which frame), a decode thread per movie that keeps a
// stock of decoded frames from the wanted one on, and the conversion of the
// wanted frame to a 32-bit XRGB picture.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstdint>

#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvThread.h"

namespace Tovix {

// One Ogg page as the index records it.
struct THEORA_PAGE_ENTRY {
    int64_t Offset;        // file offset of the page
    int32_t FirstPacket;   // number of the first video packet taken after it
    int32_t Continued;     // 1 when the page's first packet began on an earlier page
    int32_t PacketCount;   // video packets counted against the page
};

// A decoded picture: the luma plane and the chroma plane with U and V bytes
// interleaved (U first). Widths and heights are the coded frame's.
struct THEORA_FRAME_STOCK {
    int32_t Valid;
    int32_t Packet;  // the packet whose picture the planes hold
    uint8_t* Luma;
    uint8_t* Chroma;
    int32_t LumaWidth, LumaHeight, LumaStride;
    int32_t ChromaWidth, ChromaHeight, ChromaStride;  // ChromaWidth in U/V pairs, ChromaStride in bytes
    int32_t Failed;  // valid, but the packet gave no picture (cut file, no memory): the frame is skipped
};

// The frames a movie's decode thread keeps decoded ahead of the display.
constexpr int THEORA_STOCK_FRAMES = 20;

// What the decode thread is doing.
enum THEORA_THREAD_STATE : int32_t {
    THEORA_THREAD_IDLE = 0,      // the stock is full and holds the wanted frame
    THEORA_THREAD_DECODING = 1,
    THEORA_THREAD_ENDED = 3,     // its function returned after the end request
    THEORA_THREAD_PAUSED = 4,    // created paused: waits for the open to place the movie
};

struct THEORA_MOVIE_INFO {
    double FrameRate;
    int32_t FrameCount;
    int32_t Width, Height;  // the picture's size
    int32_t PictureX, PictureY;  // where the picture lies in the coded frame (and the Y graph)
};

struct THEORA_MOVIE {
    // Guards what both threads touch: the state, the requests, the wanted
    // packet and current frame, end of data and the stock's valid flags and
    // packet numbers. Neither thread reads, decodes or converts under it.
    LOCK_RECORD Lock;
    int32_t ThreadState;  // THEORA_THREAD_STATE
    int32_t PauseRequest, EndRequest;
    THREAD_RECORD Thread;
    int32_t ThreadMade;

    STREAM_FUNCTIONS StreamOps;
    void* Stream;

    ogg_sync_state Sync;
    ogg_page Page;
    ogg_stream_state Video;
    ogg_packet Packet;
    theora_info Info;
    theora_comment Comment;
    theora_state Decoder;
    int32_t Serial;
    int32_t VideoReady, DecoderReady;  // which of the states above need clearing
    int32_t KeyframeDecoded;  // the decoder has a picture to hand out
    int32_t HeadersRead;

    THEORA_PAGE_ENTRY* Pages;
    int32_t PageCount, PageCapacity;
    int32_t* FrameTable;  // one entry a frame: the packet that shows it
    int32_t FrameCapacity;
    uint8_t* KeyframeFlags;  // one byte a packet
    int64_t KeyframeCapacity;
    int64_t PacketCount;
    int32_t FrameCount;

    int32_t CurrentFrame;    // -1 before the first seek
    int32_t WantedPacket;    // frame table entry of the current frame, -1 before the first seek
    int32_t DecoderPosition; // video packets fed to the decoder since reading (re)started
    int32_t EndOfData;       // a skip ran off the end of the stream (the wanted frame cannot come)

    // Decode thread only: the packets fed since reading (re)started; the
    // decoder holds the picture of packet DecoderPosition - 1.
    THEORA_FRAME_STOCK* Stock;
    int32_t StockCount;
    BASEIMAGE Image;  // XRGB, of the picture size
    int32_t PictureCurrent;

    // Main thread only: the wanted frame's planes as two graphs, the luma and
    // the interleaved chroma of the coded frame, which a graph filter turns
    // into colour on the graphics card (made when the shader level is at
    // least THEORA_YUV_GRAPH_SHADER_LEVEL, -1 until then or when deleted).
    int32_t NoYuvGraphs;
    int32_t YGraph, UVGraph;
    int32_t YuvCurrent;
};

// The shader level from which the graphics card converts the planes itself.
constexpr int THEORA_YUV_GRAPH_SHADER_LEVEL = 200;

// What a fetch is asked to deliver.
enum THEORA_FETCH : int32_t {
    THEORA_FETCH_PICTURE = 1,
    THEORA_FETCH_YUV_GRAPHS = 2,
    // The decoder's device surface: nothing to do while it makes none.
    THEORA_FETCH_SURFACE = 4,
};

// A new movie read through `ops` from `stream` (which stays the caller's), or
// null: not an Ogg file, no Theora stream, bad or cut headers, a frame rate
// with a zero numerator or denominator, a coded frame above 4096 x 4096
// pixels, no frame, no memory or no decode thread (logged). `stockCount`
// frames (at least 1) are kept decoded ahead; `noYuvGraphs` 1 keeps the
// planes off graphs (the picture is then the only output).
THEORA_MOVIE* TheoraMovie_Open(const STREAM_FUNCTIONS* ops, void* stream, int stockCount = THEORA_STOCK_FRAMES,
                               int noYuvGraphs = 0);
int TheoraMovie_Close(THEORA_MOVIE* movie);
int TheoraMovie_QueryInfo(const THEORA_MOVIE* movie, THEORA_MOVIE_INFO* info);
int TheoraMovie_GetCurrentFrame(const THEORA_MOVIE* movie);
// Moves the current frame n on, wrapping at the end; n must be 0 .. frame count.
int TheoraMovie_AdvanceFrames(THEORA_MOVIE* movie, int n);
int TheoraMovie_SeekFrame(THEORA_MOVIE* movie, int frame);
// Brings the current frame into what `wanted` (THEORA_FETCH bits) asks for
// and does not hold it yet: the picture, and the Y/UV graphs when they can be
// used; waits for the decode thread to have the frame. 1 when it delivered,
// 0 when nothing was needed or no frame can come.
int TheoraMovie_FetchFrame(THEORA_MOVIE* movie, int wanted = THEORA_FETCH_PICTURE);
// Whether the movie's planes go to Y/UV graphs: allowed by its setting and
// the graphics card converts colour (shader level).
bool TheoraMovie_UsesYuvGraphs(const THEORA_MOVIE* movie);
int TheoraMovie_GetYGraph(const THEORA_MOVIE* movie);
int TheoraMovie_GetUVGraph(const THEORA_MOVIE* movie);
// The device went: graph contents are lost with it, so the next fetch sends
// the planes again.
int TheoraMovie_MarkSurfaceLost(THEORA_MOVIE* movie);
// The decoder's own device surface holding the frame, which a back end may
// stretch into a drawable graph. This decoder makes none: its frames reach
// the device through the Y/UV graphs or the picture, so this is null.
void* TheoraMovie_GetSurface(const THEORA_MOVIE* movie);
// Makes the Y/UV graphs when missing and sends the entry's planes: true when
// both hold the frame. Deleting them sets both handles to -1.
bool TheoraMovie_SendYuvGraphs(THEORA_MOVIE* movie, const THEORA_FRAME_STOCK* frame);
void TheoraMovie_DeleteYuvGraphs(THEORA_MOVIE* movie);
// The same for any decoder's planes (a platform clip's too): makes the graphs
// in *yGraph and *uvGraph when they are -1 (each becomes -1 again when its
// graph is deleted) and sends the planes; true when both hold them; and the
// graphs deleted.
bool MoviePlanes_SendToGraphs(int32_t* yGraph, int32_t* uvGraph, const THEORA_FRAME_STOCK* planes);
void MoviePlanes_DeleteGraphs(int32_t* yGraph, int32_t* uvGraph);
// The byte a plane's video level (luma 16-235, chroma 16-240 about 128, as
// the processor conversions read them) becomes in the Y or UV graph, whose
// YUV filter reads full-range bytes.
uint8_t MoviePlanes_FullRangeLuma(uint8_t level);
uint8_t MoviePlanes_FullRangeChroma(uint8_t level);
// The picture of the current frame (fetched first when not current).
BASEIMAGE* TheoraMovie_GetFrameImage(THEORA_MOVIE* movie);

int TheoraMovie_ReadHeaders(THEORA_MOVIE* movie);
// The decode thread: started paused (its start waits until the thread runs),
// one step of its loop (2 when it must end), and its end.
int TheoraMovie_StartDecodeThread(THEORA_MOVIE* movie);
int TheoraMovie_DecodeStep(THEORA_MOVIE* movie);
void TheoraMovie_EndDecodeThread(THEORA_MOVIE* movie);
// Decode thread: brings the decoder to the packet and copies its picture
// into the entry: 1, 0 when the packet gives no picture, -1 when the stream
// ended first (Failed is set on both).
int TheoraMovie_DecodeInto(THEORA_MOVIE* movie, int32_t packet, THEORA_FRAME_STOCK* entry);
// Feeds the next n video packets: 1 when the last is a keyframe, 0 when not,
// -1 when the stream ended first.
int TheoraMovie_SkipToFrame(THEORA_MOVIE* movie, int n);

// BT.601 conversion of the picture at (pictureX, pictureY) of the planes into
// `dest` (its width and height are the picture's): 16-bit fixed point, two
// rows at a time (32 pixels a step where the processor has AVX2, 16 where it
// has SSE2; the same pixels either way) when the chroma plane is
// exactly half the luma plane both ways, else single precision per pixel. 0, or -1 when the picture does not fit the planes.
int TheoraMovie_ConvertToXrgb(const THEORA_FRAME_STOCK* frame, int pictureX, int pictureY, BASEIMAGE* dest);

}  // namespace Tovix
