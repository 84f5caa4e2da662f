// Ogg Theora movies: the file index made at open (pages, packets, keyframes,
// which packet shows which frame), decoding the wanted frame with libtheora,
// and its conversion to a 32-bit XRGB picture. The decode thread with its
// stock of frames, the Y/UV graphs and the Direct3D 9 surface build on this.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstdint>

#include "TvBaseImage.h"
#include "TvFile.h"

namespace Tovix {

// One Ogg page as the index records it.
struct THEORA_PAGE_ENTRY {
    int64_t Offset;        // file offset of the page
    int32_t FirstPacket;   // number of the first video packet taken after it
    int32_t KeyframePage;  // written 0: reading restarts at the file start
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
};

struct THEORA_MOVIE_INFO {
    double FrameRate;
    int32_t FrameCount;
    int32_t Width, Height;  // the picture's size
};

struct THEORA_MOVIE {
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
    int32_t EndOfData;       // a skip ran off the end of the stream

    THEORA_FRAME_STOCK Frame;
    BASEIMAGE Image;  // XRGB, of the picture size
    int32_t PictureCurrent;
};

// A new movie read through `ops` from `stream` (which stays the caller's), or
// null: not an Ogg file, no Theora stream, bad or cut headers, a frame rate
// with a zero numerator or denominator, a coded frame above 4096 x 4096
// pixels, no frame, or no memory (logged).
THEORA_MOVIE* TheoraMovie_Open(const STREAM_FUNCTIONS* ops, void* stream);
int TheoraMovie_Close(THEORA_MOVIE* movie);
int TheoraMovie_QueryInfo(const THEORA_MOVIE* movie, THEORA_MOVIE_INFO* info);
int TheoraMovie_GetCurrentFrame(const THEORA_MOVIE* movie);
// Moves the current frame n on, wrapping at the end; n must be 0 .. frame count.
int TheoraMovie_AdvanceFrames(THEORA_MOVIE* movie, int n);
int TheoraMovie_SeekFrame(THEORA_MOVIE* movie, int frame);
// Decodes the current frame into the picture when it is not there yet: 1 when
// it delivered, 0 when nothing was needed or no frame can come.
int TheoraMovie_FetchFrame(THEORA_MOVIE* movie);
// The picture of the current frame (fetched first when not current).
BASEIMAGE* TheoraMovie_GetFrameImage(THEORA_MOVIE* movie);

int TheoraMovie_ReadHeaders(THEORA_MOVIE* movie);
// Feeds the next n video packets: 1 when the last is a keyframe, 0 when not,
// -1 when the stream ended first.
int TheoraMovie_SkipToFrame(THEORA_MOVIE* movie, int n);

// BT.601 conversion of the picture at (pictureX, pictureY) of the planes into
// `dest` (its width and height are the picture's): the fixed-point tables when
// the chroma plane is exactly half the luma plane both ways, else single
// precision per pixel. 0, or -1 when the picture does not fit the planes.
int TheoraMovie_ConvertToXrgb(const THEORA_FRAME_STOCK* frame, int pictureX, int pictureY, BASEIMAGE* dest);

}  // namespace Tovix
