// Ogg Theora movies: open and index, decoding with libtheora's decode
// interface, and the colour conversion of a decoded frame.
#include "TvMovieTheora.h"

#include <theora/theoradec.h>

#include <cassert>
#include <cstdio>
#include <cstring>

#include "TvLog.h"
#include "TvMemory.h"
#include "TvMovieYuvFixed.h"

namespace Tovix {

namespace {

constexpr size_t READ_BYTES = 4096;
constexpr int32_t TABLE_GROWTH = 1000;
// A granule position may put a packet's frame at most this far past the
// packets counted so far; a larger jump is a broken position, and the packet
// then shows the frame after the previous one (so a forged position cannot
// make the frame table huge).
constexpr int64_t MAX_FRAME_JUMP = 1 << 16;
// The largest coded frame played: 4096 x 4096 pixels (a 4K movie fits). The
// header may declare up to 1,048,560 pixels a side, and the decoder would
// try to allocate its reference frames for that before reading a picture.
constexpr uint64_t MAX_FRAME_PIXELS = 4096 * 4096;

// ---- Reading -----------------------------------------------------------------

// Reads up to READ_BYTES more bytes into the sync state; the bytes read.
size_t ReadMore(THEORA_MOVIE* m) {
    char* buffer = ogg_sync_buffer(&m->Sync, long(READ_BYTES));
    if (buffer == nullptr) return 0;
    const size_t got = m->StreamOps.Read(buffer, 1, READ_BYTES, m->Stream);
    ogg_sync_wrote(&m->Sync, long(got));
    return got;
}

bool IsOgg(const STREAM_FUNCTIONS* ops, void* stream) {
    char magic[4] = {};
    const bool ogg = ops->Read(magic, 1, 4, stream) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    ops->Seek(stream, 0, SEEK_SET);
    return ogg;
}

// The next page of the file into m->Page: 1, or 0 when the file ended.
int NextPage(THEORA_MOVIE* m) {
    while (ogg_sync_pageout(&m->Sync, &m->Page) != 1)
        if (ReadMore(m) == 0) return 0;
    return 1;
}

bool IsVideoData(ogg_packet* packet) { return theora_packet_iskeyframe(packet) >= 0; }

// The next video data packet of the Theora stream into m->Packet: 1, or 0
// when the file ended. Header packets met again after a restart are dropped.
int NextVideoPacket(THEORA_MOVIE* m) {
    for (;;) {
        const int got = ogg_stream_packetout(&m->Video, &m->Packet);
        if (got == 1 && IsVideoData(&m->Packet)) return 1;
        if (got != 0) continue;
        if (NextPage(m) == 0) return 0;
        ogg_stream_pagein(&m->Video, &m->Page);
    }
}

void RestartAt(THEORA_MOVIE* m, int64_t offset, int32_t packet) {
    ogg_sync_reset(&m->Sync);
    ogg_stream_reset(&m->Video);
    m->StreamOps.Seek(m->Stream, offset, SEEK_SET);
    m->DecoderPosition = packet;
}

void RestartAtFileStart(THEORA_MOVIE* m) { RestartAt(m, 0, 0); }

// The first packet reading gives when it restarts at the page: a packet that
// began on the page before is lost with the restart.
int32_t RestartPacket(const THEORA_PAGE_ENTRY& page) { return page.FirstPacket + page.Continued; }

// Restarts reading at the last page from which the keyframe at or before the
// packet is read whole, so the decode needs no packet before that keyframe;
// at the file start when the index knows no such page.
void RestartBefore(THEORA_MOVIE* m, int32_t packet) {
    int32_t keyframe = packet;
    while (keyframe > 0 && !m->KeyframeFlags[keyframe]) --keyframe;
    int32_t chosen = -1;
    for (int32_t i = 0; i < m->PageCount && RestartPacket(m->Pages[i]) <= keyframe; ++i) chosen = i;
    if (chosen <= 0) RestartAtFileStart(m);
    else RestartAt(m, m->Pages[chosen].Offset, RestartPacket(m->Pages[chosen]));
}

// ---- Headers -------------------------------------------------------------------

// Tries a beginning-of-stream page as the Theora stream's first: true when its
// first packet is a Theora header (the stream state is then the movie's).
bool TakeTheoraStart(THEORA_MOVIE* m) {
    ogg_stream_state trial;
    ogg_stream_init(&trial, ogg_page_serialno(&m->Page));
    ogg_packet packet;
    if (ogg_stream_pagein(&trial, &m->Page) == 0 && ogg_stream_packetout(&trial, &packet) == 1 &&
        theora_decode_header(&m->Info, &m->Comment, &packet) >= 0) {
        m->Video = trial;
        m->VideoReady = 1;
        m->Serial = ogg_page_serialno(&m->Page);
        m->HeadersRead = 1;
        return true;
    }
    ogg_stream_clear(&trial);
    return false;
}

// Looks among the beginning-of-stream pages for the Theora stream; the first
// other page ends the search (and goes to the Theora stream when found).
void FindTheoraStream(THEORA_MOVIE* m) {
    while (NextPage(m) == 1) {
        if (!ogg_page_bos(&m->Page)) {
            if (m->VideoReady) ogg_stream_pagein(&m->Video, &m->Page);
            return;
        }
        if (!m->VideoReady && TakeTheoraStart(m)) return;
    }
}

// ---- Index -----------------------------------------------------------------------

template <typename T>
bool Grow(T** table, int64_t used, int64_t* capacity, const char16_t* failure) {
    if (used < *capacity) return true;
    const int64_t wanted = *capacity + TABLE_GROWTH;
    if (uint64_t(wanted) * sizeof(T) > UINT32_MAX / 2) {
        Log_AddTextUTF16(failure);
        return false;
    }
    void* grown = Memory_Realloc(*table, size_t(wanted) * sizeof(T), __FILE__, __LINE__);
    if (grown == nullptr) {
        Log_AddTextUTF16(failure);
        return false;
    }
    *table = static_cast<T*>(grown);
    *capacity = wanted;
    return true;
}

const char16_t PAGE_MEMORY_FAILED[] = u"Theora ページ情報格納用メモリの確保に失敗しました\n";
const char16_t KEYFRAME_MEMORY_FAILED[] = u"Theora キーフレーム情報格納用メモリの確保に失敗しました\n";
const char16_t FRAME_MEMORY_FAILED[] =
    u"Theora タイムフレームとデータフレーム対応情報格納用メモリの確保に失敗しました\n";

struct IndexCursor {
    int64_t nextPageOffset = 0, lastPageOffset = 0;
    bool newPage = false, lastPageContinued = false;
    int64_t previousFrame = -1;
};

bool AddPageEntry(THEORA_MOVIE* m, const IndexCursor& c) {
    int64_t capacity = m->PageCapacity;
    if (!Grow(&m->Pages, m->PageCount, &capacity, PAGE_MEMORY_FAILED)) return false;
    m->PageCapacity = int32_t(capacity);
    m->Pages[m->PageCount++] = {c.lastPageOffset, int32_t(m->PacketCount), c.lastPageContinued ? 1 : 0, 0};
    return true;
}

// The frame a video packet shows: its granule position's frame when it has a
// sound one, else the frame after the previous packet's.
int64_t FrameOfPacket(THEORA_MOVIE* m, const IndexCursor& c) {
    const int64_t next = c.previousFrame + 1;
    if (m->Packet.granulepos < 0) return next;
    const int64_t frame = theora_granule_frame(&m->Decoder, m->Packet.granulepos);
    return frame < 0 || frame > m->PacketCount + MAX_FRAME_JUMP ? next : frame;
}

// Frames from the frame count up to `frame` show this packet (frames with no
// packet of their own show the next packet).
bool MapFrames(THEORA_MOVIE* m, int64_t frame) {
    while (m->FrameCount <= frame) {
        int64_t capacity = m->FrameCapacity;
        if (!Grow(&m->FrameTable, m->FrameCount, &capacity, FRAME_MEMORY_FAILED)) return false;
        m->FrameCapacity = int32_t(capacity);
        m->FrameTable[m->FrameCount++] = int32_t(m->PacketCount);
    }
    return true;
}

bool IndexPacket(THEORA_MOVIE* m, IndexCursor* c) {
    if (m->PacketCount >= INT32_MAX - 1) return true;
    const int64_t frame = FrameOfPacket(m, *c);
    if (c->newPage && !AddPageEntry(m, *c)) return false;
    c->newPage = false;
    if (!Grow(&m->KeyframeFlags, m->PacketCount, &m->KeyframeCapacity, KEYFRAME_MEMORY_FAILED)) return false;
    m->KeyframeFlags[m->PacketCount] = theora_packet_iskeyframe(&m->Packet) == 1 ? 1 : 0;
    if (!MapFrames(m, frame)) return false;
    c->previousFrame = frame > c->previousFrame ? frame : c->previousFrame;
    m->PacketCount += 1;
    if (m->PageCount > 0) m->Pages[m->PageCount - 1].PacketCount += 1;
    return true;
}

// Takes the next page while indexing, keeping the file offsets exact (bytes
// skipped while looking for a page are counted too): 1, or 0 at the end.
int IndexNextPage(THEORA_MOVIE* m, IndexCursor* c) {
    for (;;) {
        const long got = ogg_sync_pageseek(&m->Sync, &m->Page);
        if (got > 0) {
            c->lastPageOffset = c->nextPageOffset;
            c->lastPageContinued = ogg_page_continued(&m->Page) != 0;
            c->nextPageOffset += got;
            c->newPage = true;
            ogg_stream_pagein(&m->Video, &m->Page);
            return 1;
        }
        if (got < 0) c->nextPageOffset -= got;
        else if (ReadMore(m) == 0) return 0;
    }
}

bool IndexFile(THEORA_MOVIE* m) {
    IndexCursor cursor;
    for (;;) {
        const int got = ogg_stream_packetout(&m->Video, &m->Packet);
        if (got == 0 && IndexNextPage(m, &cursor) == 0) break;
        if (got != 1 || !IsVideoData(&m->Packet)) continue;
        if (!IndexPacket(m, &cursor)) return false;
    }
    // Reading from the file start reaches the first packet whole.
    if (m->PageCount > 0) m->Pages[0].Offset = 0, m->Pages[0].Continued = 0;
    RestartAtFileStart(m);
    return true;
}

// ---- Opening -----------------------------------------------------------------------

bool RateIsUsable(const theora_info& info) { return info.fps_numerator != 0 && info.fps_denominator != 0; }

bool FrameIsPlayable(const theora_info& info) {
    return uint64_t(info.width) * info.height <= MAX_FRAME_PIXELS && info.frame_width >= 1 && info.frame_height >= 1 &&
           uint64_t(info.offset_x) + info.frame_width <= info.width &&
           uint64_t(info.offset_y) + info.frame_height <= info.height;
}

void StartMovie(THEORA_MOVIE* m, const STREAM_FUNCTIONS* ops, void* stream, int noYuvGraphs) {
    CriticalSection_Initialize(&m->Lock);
    m->NoYuvGraphs = noYuvGraphs != 0 ? 1 : 0;
    m->YGraph = m->UVGraph = -1;
    m->StreamOps = *ops;
    m->Stream = stream;
    m->CurrentFrame = -1;
    m->WantedPacket = -1;
    ogg_sync_init(&m->Sync);
    theora_info_init(&m->Info);
    theora_comment_init(&m->Comment);
}

bool PrepareDecoding(THEORA_MOVIE* m) {
    if (TheoraMovie_ReadHeaders(m) != 1 || !RateIsUsable(m->Info) || !FrameIsPlayable(m->Info)) return false;
    if (theora_decode_init(&m->Decoder, &m->Info) != 0) return false;
    m->DecoderReady = 1;
    RestartAtFileStart(m);
    return true;
}

bool MakeStock(THEORA_MOVIE* m, int count) {
    m->StockCount = count < 1 ? 1 : count;
    m->Stock = static_cast<THEORA_FRAME_STOCK*>(
        Memory_AllocZeroed(sizeof(THEORA_FRAME_STOCK) * size_t(m->StockCount), __FILE__, __LINE__));
    if (m->Stock != nullptr) return true;
    Log_AddTextUTF16(u"Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
    return false;
}

bool MakePicture(THEORA_MOVIE* m) {
    if (BaseImage_CreateXrgb8(int(m->Info.frame_width), int(m->Info.frame_height), &m->Image) == 0) return true;
    Log_AddTextUTF16(u"Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
    return false;
}

// ---- Decoding --------------------------------------------------------------------

bool EnsurePlane(uint8_t** plane, int64_t* bytesHeld, int64_t bytes) {
    if (*plane != nullptr && *bytesHeld == bytes) return true;
    Memory_Free(*plane);
    *plane = static_cast<uint8_t*>(Memory_Alloc(size_t(bytes), __FILE__, __LINE__));
    *bytesHeld = *plane != nullptr ? bytes : 0;
    return *plane != nullptr;
}

int64_t PlaneBytes(const THEORA_FRAME_STOCK& f, bool chroma) {
    return chroma ? int64_t(f.ChromaStride) * f.ChromaHeight : int64_t(f.LumaStride) * f.LumaHeight;
}

// Copies the decoder's planes into the frame entry: the luma rows as they are,
// U and V interleaved. The decoder's strides may be negative (bottom-up
// storage), so rows are copied one by one.
bool CopyPlanes(const yuv_buffer& yuv, THEORA_FRAME_STOCK* f) {
    const int64_t lumaHeld = PlaneBytes(*f, false), chromaHeld = PlaneBytes(*f, true);
    f->LumaWidth = yuv.y_width, f->LumaHeight = yuv.y_height, f->LumaStride = yuv.y_width;
    f->ChromaWidth = yuv.uv_width, f->ChromaHeight = yuv.uv_height, f->ChromaStride = 2 * yuv.uv_width;
    int64_t held = lumaHeld;
    if (!EnsurePlane(&f->Luma, &held, PlaneBytes(*f, false))) return false;
    held = chromaHeld;
    if (!EnsurePlane(&f->Chroma, &held, PlaneBytes(*f, true))) return false;
    for (int y = 0; y < yuv.y_height; ++y)
        std::memcpy(f->Luma + int64_t(y) * f->LumaStride, yuv.y + int64_t(y) * yuv.y_stride, size_t(yuv.y_width));
    for (int y = 0; y < yuv.uv_height; ++y) {
        const uint8_t* u = yuv.u + int64_t(y) * yuv.uv_stride;
        const uint8_t* v = yuv.v + int64_t(y) * yuv.uv_stride;
        uint8_t* out = f->Chroma + int64_t(y) * f->ChromaStride;
        for (int x = 0; x < yuv.uv_width; ++x) out[2 * x] = u[x], out[2 * x + 1] = v[x];
    }
    return true;
}

// Only planes of the coded frame's size are taken.
bool PlanesAreWhole(const yuv_buffer& yuv, const theora_info& info) {
    return yuv.y != nullptr && yuv.u != nullptr && yuv.v != nullptr && yuv.y_width == int(info.width) &&
           yuv.y_height == int(info.height) && yuv.uv_width >= 1 && yuv.uv_height >= 1 &&
           yuv.uv_width <= yuv.y_width && yuv.uv_height <= yuv.y_height;
}

// Frees the planes only: the valid flag and the packet number belong to the
// stock's lock.
void DropPlanes(THEORA_FRAME_STOCK* f) {
    Memory_Free(f->Luma);
    Memory_Free(f->Chroma);
    f->Luma = f->Chroma = nullptr;
    f->LumaWidth = f->LumaHeight = f->LumaStride = 0;
    f->ChromaWidth = f->ChromaHeight = f->ChromaStride = 0;
}

void FreePlanes(THEORA_FRAME_STOCK* f) {
    Memory_Free(f->Luma);
    Memory_Free(f->Chroma);
    std::memset(f, 0, sizeof *f);
}

// ---- Colour ------------------------------------------------------------------------

struct PlanePoint {
    const THEORA_FRAME_STOCK* f;
    int fx, fy;  // luma position in the coded frame
    int Y() const { return f->Luma[int64_t(fy) * f->LumaStride + fx]; }
    const uint8_t* UV() const {
        const int cx = int(int64_t(fx) * f->ChromaWidth / f->LumaWidth);
        const int cy = int(int64_t(fy) * f->ChromaHeight / f->LumaHeight);
        return f->Chroma + int64_t(cy) * f->ChromaStride + 2 * cx;
    }
};

uint8_t ClampFloat(float value) {
    const int v = int(value);  // toward zero
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void PutFloatPixel(uint8_t* out, const PlanePoint& p) {
    const float y = 1.164f * float(p.Y() - 16);
    const uint8_t* uv = p.UV();
    const float u = float(uv[0] - 128), v = float(uv[1] - 128);
    out[0] = ClampFloat(y + 2.018f * u);
    out[1] = ClampFloat(y - 0.391f * u - 0.813f * v);
    out[2] = ClampFloat(y + 1.596f * v);
    out[3] = 255;
}

// 4:2:0 planes: the rows go in pairs that share one chroma row, so each
// chroma pair's colour terms serve a 2 x 2 block. A picture starting on an
// odd row, or ending after an even one, has a row alone there; it goes
// through the same step as its own partner (written twice, same bytes).
void ConvertSharedChroma(const THEORA_FRAME_STOCK* f, int pictureX, int pictureY, BASEIMAGE* dest) {
    for (int y = 0; y < dest->Height;) {
        const int fy = pictureY + y;
        const int rows = (fy & 1) == 0 && y + 1 < dest->Height ? 2 : 1;
        uint8_t* out = static_cast<uint8_t*>(dest->Pixels) + int64_t(y) * dest->Pitch;
        const uint8_t* luma = f->Luma + int64_t(fy) * f->LumaStride;
        const MovieYuv::ROW_PAIR pair{luma, luma + (rows - 1) * int64_t(f->LumaStride), out,
                                      out + (rows - 1) * int64_t(dest->Pitch)};
        MovieYuv::ConvertRowPair(pair, f->Chroma + int64_t(fy >> 1) * f->ChromaStride, pictureX, dest->Width);
        y += rows;
    }
}

bool PlanesHold(const THEORA_FRAME_STOCK* f, int x, int y, const BASEIMAGE* dest) {
    return f != nullptr && f->Luma != nullptr && f->Chroma != nullptr && dest != nullptr && dest->Pixels != nullptr &&
           f->LumaWidth >= 1 && f->LumaHeight >= 1 && f->ChromaWidth >= 1 && f->ChromaHeight >= 1 &&
           f->ChromaWidth <= f->LumaWidth && f->ChromaHeight <= f->LumaHeight && x >= 0 && y >= 0 &&
           dest->Width >= 1 && dest->Height >= 1 && int64_t(x) + dest->Width <= f->LumaWidth &&
           int64_t(y) + dest->Height <= f->LumaHeight && int64_t(dest->Pitch) >= int64_t(dest->Width) * 4;
}

}  // namespace

// ---- Operations ------------------------------------------------------------------------

THEORA_MOVIE* TheoraMovie_Open(const STREAM_FUNCTIONS* ops, void* stream, int stockCount, int noYuvGraphs) {
    if (!IsOgg(ops, stream)) return nullptr;
    auto* m = static_cast<THEORA_MOVIE*>(Memory_AllocZeroed(sizeof(THEORA_MOVIE), __FILE__, __LINE__));
    if (m == nullptr) {
        Log_AddTextUTF16(u"Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
        return nullptr;
    }
    StartMovie(m, ops, stream, noYuvGraphs);
    // A movie without a frame has nothing to show: it is refused like a bad file.
    if (!PrepareDecoding(m) || !IndexFile(m) || m->FrameCount < 1 || !MakePicture(m) || !MakeStock(m, stockCount) ||
        TheoraMovie_StartDecodeThread(m) != 0) {
        TheoraMovie_Close(m);
        return nullptr;
    }
    // The thread waits, paused, until the movie stands on its first frame.
    TheoraMovie_SeekFrame(m, 0);
    CriticalSection_Lock(&m->Lock, __FILE__, __LINE__);
    m->PauseRequest = 0;
    CriticalSection_Unlock(&m->Lock);
    TheoraMovie_FetchFrame(m, THEORA_FETCH_PICTURE | THEORA_FETCH_YUV_GRAPHS);
    return m;
}

int TheoraMovie_Close(THEORA_MOVIE* m) {
    if (m == nullptr) return 0;
    TheoraMovie_EndDecodeThread(m);
    for (int i = 0; m->Stock != nullptr && i < m->StockCount; ++i) FreePlanes(&m->Stock[i]);
    Memory_Free(m->Stock);
    Memory_Free(m->Pages);
    Memory_Free(m->KeyframeFlags);
    Memory_Free(m->FrameTable);
    BaseImage_Release(&m->Image);
    TheoraMovie_DeleteYuvGraphs(m);
    if (m->VideoReady) ogg_stream_clear(&m->Video);
    if (m->DecoderReady) theora_clear(&m->Decoder);
    theora_comment_clear(&m->Comment);
    theora_info_clear(&m->Info);
    ogg_sync_clear(&m->Sync);
    CriticalSection_Delete(&m->Lock);
    Memory_Free(m);
    return 0;
}

int TheoraMovie_QueryInfo(const THEORA_MOVIE* m, THEORA_MOVIE_INFO* info) {
    info->FrameRate = double(uint32_t(m->Info.fps_numerator)) / double(uint32_t(m->Info.fps_denominator));
    info->FrameCount = m->FrameCount;
    info->Width = int32_t(m->Info.frame_width);
    info->Height = int32_t(m->Info.frame_height);
    info->PictureX = int32_t(m->Info.offset_x);
    info->PictureY = int32_t(m->Info.offset_y);
    return 0;
}

int TheoraMovie_GetCurrentFrame(const THEORA_MOVIE* m) { return m->CurrentFrame; }

int TheoraMovie_AdvanceFrames(THEORA_MOVIE* m, int n) {
    assert(n <= m->FrameCount && "a movie advances by at most its frame count");
    if (n <= 0) return 0;
    CriticalSection_Lock(&m->Lock, __FILE__, __LINE__);
    // The remainder keeps the frame inside the table even past the contract.
    m->CurrentFrame = int32_t((int64_t(m->CurrentFrame) + n) % m->FrameCount);
    m->WantedPacket = m->FrameTable[m->CurrentFrame];
    m->PictureCurrent = m->YuvCurrent = 0;
    CriticalSection_Unlock(&m->Lock);
    return 0;
}

int TheoraMovie_SeekFrame(THEORA_MOVIE* m, int frame) {
    frame = frame < 0 ? 0 : frame >= m->FrameCount ? m->FrameCount - 1 : frame;
    const int32_t packet = m->FrameTable[frame];
    if (packet == m->WantedPacket) return 0;
    CriticalSection_Lock(&m->Lock, __FILE__, __LINE__);
    m->PictureCurrent = m->YuvCurrent = 0;
    m->WantedPacket = packet;
    m->CurrentFrame = frame;
    m->EndOfData = 0;
    CriticalSection_Unlock(&m->Lock);
    return 0;
}

BASEIMAGE* TheoraMovie_GetFrameImage(THEORA_MOVIE* m) {
    TheoraMovie_FetchFrame(m);
    return &m->Image;
}

int TheoraMovie_ReadHeaders(THEORA_MOVIE* m) {
    FindTheoraStream(m);
    if (!m->VideoReady) return -1;
    while (m->HeadersRead < 3) {
        ogg_packet packet;
        const int got = ogg_stream_packetout(&m->Video, &packet);
        if (got < 0) return -1;
        if (got == 1) {
            if (theora_decode_header(&m->Info, &m->Comment, &packet) < 0) return -1;
            m->HeadersRead += 1;
            continue;
        }
        if (NextPage(m) == 0) return -1;
        ogg_stream_pagein(&m->Video, &m->Page);
    }
    return 1;
}

int TheoraMovie_SkipToFrame(THEORA_MOVIE* m, int n) {
    // Only the packets from the last keyframe among the n on need decoding.
    int64_t lastKeyframe = -1;
    for (int64_t p = m->DecoderPosition; p < int64_t(m->DecoderPosition) + n && p < m->PacketCount; ++p)
        if (m->KeyframeFlags[p]) lastKeyframe = p;
    int keyframe = 0;
    for (int i = 0; i < n; ++i) {
        if (NextVideoPacket(m) == 0) return -1;
        if (lastKeyframe < 0 || m->DecoderPosition >= lastKeyframe) {
            const int decoded = theora_decode_packetin(&m->Decoder, &m->Packet);
            if (decoded == 0 && theora_packet_iskeyframe(&m->Packet) == 1) m->KeyframeDecoded = 1;
            if (m->Packet.granulepos >= 0)
                theora_control(&m->Decoder, TH_DECCTL_SET_GRANPOS, &m->Packet.granulepos, sizeof m->Packet.granulepos);
        }
        keyframe = theora_packet_iskeyframe(&m->Packet) == 1 ? 1 : 0;
        m->DecoderPosition += 1;
    }
    return keyframe;
}

int TheoraMovie_DecodeInto(THEORA_MOVIE* m, int32_t packet, THEORA_FRAME_STOCK* entry) {
    entry->Failed = 1;
    // A packet behind the decoder's picture means reading restarts from the
    // keyframe before it.
    if (m->DecoderPosition - 1 > packet) RestartBefore(m, packet);
    if (m->DecoderPosition - 1 < packet && TheoraMovie_SkipToFrame(m, packet - m->DecoderPosition + 1) < 0) return -1;
    // Before its first keyframe the decoder's planes are not made yet.
    yuv_buffer yuv{};
    if (!m->KeyframeDecoded || theora_decode_YUVout(&m->Decoder, &yuv) != 0 || !PlanesAreWhole(yuv, m->Info)) return 0;
    // A failed allocation loses this frame only.
    if (!CopyPlanes(yuv, entry)) {
        DropPlanes(entry);
        return 0;
    }
    entry->Failed = 0;
    return 1;
}

int TheoraMovie_ConvertToXrgb(const THEORA_FRAME_STOCK* f, int pictureX, int pictureY, BASEIMAGE* dest) {
    if (!PlanesHold(f, pictureX, pictureY, dest)) return -1;
    const bool sharedChroma = f->ChromaWidth * 2 == f->LumaWidth && f->ChromaHeight * 2 == f->LumaHeight;
    if (sharedChroma) {
        ConvertSharedChroma(f, pictureX, pictureY, dest);
        return 0;
    }
    for (int y = 0; y < dest->Height; ++y) {
        uint8_t* out = static_cast<uint8_t*>(dest->Pixels) + int64_t(y) * dest->Pitch;
        for (int x = 0; x < dest->Width; ++x, out += 4) PutFloatPixel(out, PlanePoint{f, pictureX + x, pictureY + y});
    }
    return 0;
}

}  // namespace Tovix
