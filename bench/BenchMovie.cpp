// Theora movies: decoding and converting a 640 x 480 clip to XRGB, per frame,
// ours (the decode thread's stock and the fetch's conversion) against plain
// libtheora decoding followed by a plain I420-to-ARGB conversion in the same
// run; the conversion alone; and a seek back, restarting at the keyframe
// page before the frame against restarting at the file start (the fallback
// when the index knows no such page). The clip is encoded here with libtheoraenc.
// The conversion peer is libyuv's I420-to-ARGB (BT.601 studio range, the
// same matrix ours uses), with whatever vector code it picks on this machine.
#include <benchmark/benchmark.h>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvMovieTheora.h"

using namespace Tovix;

namespace {

// 48 frames with a keyframe at least every 24 give the clip a second keyframe to seek to. Both
// sides are multiples of 16, as Theora demands of the coded frame, so frame and picture size can
// be equal.
constexpr int CLIP_WIDTH = 640, CLIP_HEIGHT = 480, CLIP_FRAMES = 48, CLIP_RATE = 30, KEYFRAME_EVERY = 24;

// The page only points into the stream's own buffers, so its bytes are copied out before the next
// libogg call on that stream reuses them.
void AppendPage(std::vector<uint8_t>* file, const ogg_page& page) {
    file->insert(file->end(), page.header, page.header + page.header_len);
    file->insert(file->end(), page.body, page.body + page.body_len);
}

// Flushing forces out a page even when it is not full, until no packet data is left waiting.
// Clip() relies on this to decide where pages end.
void Flush(std::vector<uint8_t>* file, ogg_stream_state* stream) {
    ogg_page page;
    while (ogg_stream_flush(stream, &page) > 0) AppendPage(file, page);
}

// Moving gradients with some texture, so the codec has real work.
void FillPicture(int frame, std::vector<uint8_t>* y, std::vector<uint8_t>* u, std::vector<uint8_t>* v) {
    // Luma stays between 48 and 214 (128 - 80 up to 128 + 80 + 6), so the cast to a byte cannot
    // wrap.
    for (int row = 0; row < CLIP_HEIGHT; ++row)
        for (int x = 0; x < CLIP_WIDTH; ++x)
            (*y)[size_t(row) * CLIP_WIDTH + x] =
                uint8_t(128 + 80 * std::sin((x + frame * 4) * 0.03) * std::cos((row - frame * 2) * 0.02) + (x * row) % 7);
    for (int row = 0; row < CLIP_HEIGHT / 2; ++row)
        for (int x = 0; x < CLIP_WIDTH / 2; ++x) {
            (*u)[size_t(row) * (CLIP_WIDTH / 2) + x] = uint8_t(128 + 60 * std::sin((x + frame) * 0.05));
            (*v)[size_t(row) * (CLIP_WIDTH / 2) + x] = uint8_t(128 + 60 * std::cos((row + frame) * 0.04));
        }
}

// Builds the clip on the first call and returns the same bytes afterwards, so both decoders read
// identical data and encoding is paid for once. The memory streams are opened over this storage,
// which lives until the program ends.
const std::vector<uint8_t>& Clip() {
    static std::vector<uint8_t> file;
    if (!file.empty()) return file;
    th_info info;
    th_info_init(&info);
    info.frame_width = info.pic_width = CLIP_WIDTH;
    info.frame_height = info.pic_height = CLIP_HEIGHT;
    info.pixel_fmt = TH_PF_420;
    info.fps_numerator = CLIP_RATE;
    info.fps_denominator = 1;
    info.quality = 40;
    // Six bits of the granule position count the frames since the last keyframe, so the spacing
    // must fit in 64; 24 does.
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    int every = KEYFRAME_EVERY;
    // This caps the distance between keyframes, and has to be set before the first frame is
    // encoded.
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &every, sizeof every);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    // The header packets must all be drained before the encoder takes a picture; the call returns
    // 0 once none is left.
    for (bool first = true; th_encode_flushheader(encoder, &comment, &packet) > 0; first = false) {
        ogg_stream_packetin(&stream, &packet);
        // The identification header has to sit alone on the first page of a Theora stream.
        if (first) Flush(&file, &stream);
    }
    // Ends the page holding the remaining headers, so the first frame starts on a page of its own.
    Flush(&file, &stream);
    std::vector<uint8_t> y(CLIP_WIDTH * CLIP_HEIGHT), u(y.size() / 4), v(y.size() / 4);
    for (int frame = 0; frame < CLIP_FRAMES; ++frame) {
        FillPicture(frame, &y, &u, &v);
        th_ycbcr_buffer planes = {{CLIP_WIDTH, CLIP_HEIGHT, CLIP_WIDTH, y.data()},
                                  {CLIP_WIDTH / 2, CLIP_HEIGHT / 2, CLIP_WIDTH / 2, u.data()},
                                  {CLIP_WIDTH / 2, CLIP_HEIGHT / 2, CLIP_WIDTH / 2, v.data()}};
        // Each picture's packets are drained before the next goes in. The flag passed with the
        // last frame (47) marks the end of the stream.
        th_encode_ycbcr_in(encoder, planes);
        while (th_encode_packetout(encoder, frame == CLIP_FRAMES - 1, &packet) > 0) ogg_stream_packetin(&stream, &packet);
        // Flushing after every frame makes each one start a new page, so reading can restart right
        // at the keyframe's page.
        Flush(&file, &stream);
    }
    th_comment_clear(&comment);
    ogg_stream_clear(&stream);
    th_encode_free(encoder);
    return file;
}

// ---- the peer: plain libtheora and libyuv ------------------------------------------

// libyuv names the byte order B, G, R, A in memory "ARGB", as XRGB is here.
void PeerI420ToArgb(const th_ycbcr_buffer planes, uint8_t* out, int pitch) {
    libyuv::I420ToARGB(planes[0].data, planes[0].stride, planes[1].data, planes[1].stride, planes[2].data,
                       planes[2].stride, out, pitch, CLIP_WIDTH, CLIP_HEIGHT);
}

// The constructor splits the clip and consumes its headers, after which packets[i] and bodies[i]
// belong to frame i. Decode must then be given the frames in order, since those between keyframes
// build on the ones before.
struct PeerDecoder {
    ogg_sync_state sync;
    ogg_stream_state stream;
    th_info info;
    th_comment comment;
    // Kept after the decoder is allocated, because the benchmark allocates a new decoder from it
    // each time the clip starts over.
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    std::vector<ogg_packet> packets;
    std::vector<std::vector<uint8_t>> bodies;

    // Splits the clip into packets once; decoding then feeds them.
    PeerDecoder() {
        ogg_sync_init(&sync);
        const std::vector<uint8_t>& file = Clip();
        // The whole file goes in at once, so the page loop ends when the data runs out and never
        // has to ask for more.
        char* buffer = ogg_sync_buffer(&sync, long(file.size()));
        std::memcpy(buffer, file.data(), file.size());
        ogg_sync_wrote(&sync, long(file.size()));
        ogg_page page;
        bool started = false;
        while (ogg_sync_pageout(&sync, &page) == 1) {
            // The stream must carry the serial number of the pages, known only once the first page
            // is read; pages with another number are rejected.
            if (!started) ogg_stream_init(&stream, ogg_page_serialno(&page)), started = true;
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            while (ogg_stream_packetout(&stream, &packet) == 1) {
                // The packet's data belongs to the stream and is overwritten as later pages come
                // in, hence the copy. The stored packet's pointer goes stale and is set again
                // before use.
                bodies.emplace_back(packet.packet, packet.packet + packet.bytes);
                packets.push_back(packet);
            }
        }
        th_info_init(&info);
        th_comment_init(&comment);
        size_t next = 0;
        while (next < packets.size()) {
            packets[next].packet = bodies[next].data();
            // Returns a positive value for a header and 0 at the first frame's packet, which stays
            // unconsumed: after three headers next is 3.
            if (th_decode_headerin(&info, &comment, &setup, &packets[next]) <= 0) break;
            ++next;
        }
        // Both lists lose the same entries, or packets and bodies would no longer match by index.
        packets.erase(packets.begin(), packets.begin() + ptrdiff_t(next));
        bodies.erase(bodies.begin(), bodies.begin() + ptrdiff_t(next));
        decoder = th_decode_alloc(&info, setup);
    }
    ~PeerDecoder() {
        th_decode_free(decoder);
        th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
        ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    // The planes returned point into the decoder's own buffers: they hold until the next packet is
    // decoded or the decoder is freed.
    void Decode(size_t index, th_ycbcr_buffer planes) {
        ogg_packet packet = packets[index];
        packet.packet = bodies[index].data();
        th_decode_packetin(decoder, &packet, nullptr);
        th_decode_ycbcr_out(decoder, planes);
    }
};

void BM_Movie_DecodeAndConvert_Peer(benchmark::State& state) {
    PeerDecoder peer;
    std::vector<uint8_t> out(size_t(CLIP_WIDTH) * CLIP_HEIGHT * 4);
    size_t frame = 0;
    for (auto _ : state) {
        // After frame 47 the clip starts over with a fresh decoder, and the timer is paused so
        // that its allocation is not counted.
        if (frame == peer.packets.size()) {
            state.PauseTiming();
            th_decode_free(peer.decoder);
            peer.decoder = th_decode_alloc(&peer.info, peer.setup);
            frame = 0;
            state.ResumeTiming();
        }
        th_ycbcr_buffer planes;
        peer.Decode(frame++, planes);
        PeerI420ToArgb(planes, out.data(), CLIP_WIDTH * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- ours ----------------------------------------------------------------------------

void BM_Movie_DecodeAndConvert_Ours(benchmark::State& state) {
    BaseImageSystem_Initialize();
    const std::vector<uint8_t>& file = Clip();
    MEM_STREAM* stream = MemStream_Open(file.data(), uint32_t(file.size()));
    THEORA_MOVIE* movie = TheoraMovie_Open(File_GetMemStreamOps(), stream);
    if (movie == nullptr) {
        state.SkipWithError("the clip did not open");
        MemStream_Close(stream);
        return;
    }
    for (auto _ : state) {
        TheoraMovie_AdvanceFrames(movie, 1);
        benchmark::DoNotOptimize(TheoraMovie_FetchFrame(movie));
    }
    state.SetItemsProcessed(state.iterations());
    TheoraMovie_Close(movie);
    MemStream_Close(stream);
}

// A seek one frame on, then back: the way back restarts reading. Frame 30
// follows the keyframe at 24; without keyframe flags (the fallback) reading
// restarts at the file start and decodes from frame 0.
constexpr int SEEK_BACK_FRAME = 30;

// One iteration, counted as one item, covers both seeks. For frame 30 the way back decodes 24 to
// 30, 7 frames, from the keyframe page, but 0 to 30, 31 frames, from the file start.
void SeekBack(benchmark::State& state, bool fromFileStart) {
    BaseImageSystem_Initialize();
    const std::vector<uint8_t>& file = Clip();
    MEM_STREAM* stream = MemStream_Open(file.data(), uint32_t(file.size()));
    // One stock entry: the seeks decode on this thread, as the fetch asks.
    THEORA_MOVIE* movie = TheoraMovie_Open(File_GetMemStreamOps(), stream, 1);
    if (movie == nullptr) {
        state.SkipWithError("the clip did not open");
        MemStream_Close(stream);
        return;
    }
    // Entry 0 keeps its flag, so the only restart point left is the start of the clip.
    if (fromFileStart) std::fill(movie->KeyframeFlags + 1, movie->KeyframeFlags + movie->PacketCount, 0);
    for (auto _ : state) {
        // Moving past the target first makes the next seek go backwards in every iteration. The
        // image is fetched after each seek because the fetch is what makes the frame decode.
        TheoraMovie_SeekFrame(movie, SEEK_BACK_FRAME + 1);
        benchmark::DoNotOptimize(TheoraMovie_GetFrameImage(movie));
        TheoraMovie_SeekFrame(movie, SEEK_BACK_FRAME);
        benchmark::DoNotOptimize(TheoraMovie_GetFrameImage(movie));
    }
    state.SetItemsProcessed(state.iterations());
    TheoraMovie_Close(movie);
    MemStream_Close(stream);
}

void BM_Movie_SeekBack_KeyframePage(benchmark::State& state) { SeekBack(state, false); }
void BM_Movie_SeekBack_FileStart(benchmark::State& state) { SeekBack(state, true); }

// The conversion alone, on one decoded frame.
void BM_Movie_Convert_Peer(benchmark::State& state) {
    PeerDecoder peer;
    th_ycbcr_buffer planes;
    // Frame 0 is a keyframe and decodes alone. The planes stay valid through the loop because the
    // peer decodes nothing more.
    peer.Decode(0, planes);
    std::vector<uint8_t> out(size_t(CLIP_WIDTH) * CLIP_HEIGHT * 4);
    for (auto _ : state) {
        PeerI420ToArgb(planes, out.data(), CLIP_WIDTH * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Repacks the peer's decoded frame into the layout our converter reads, full luma rows and
// interleaved chroma, before timing starts, so both conversions work on the same picture.
void BM_Movie_Convert_Ours(benchmark::State& state) {
    BaseImageSystem_Initialize();
    PeerDecoder peer;
    th_ycbcr_buffer planes;
    peer.Decode(0, planes);
    std::vector<uint8_t> luma(size_t(CLIP_WIDTH) * CLIP_HEIGHT), chroma(luma.size() / 2);
    // Copied row by row, as the decoder's stride can differ from the picture width.
    for (int row = 0; row < CLIP_HEIGHT; ++row)
        std::memcpy(&luma[size_t(row) * CLIP_WIDTH], planes[0].data + ptrdiff_t(row) * planes[0].stride, CLIP_WIDTH);
    for (int row = 0; row < CLIP_HEIGHT / 2; ++row)
        for (int x = 0; x < CLIP_WIDTH / 2; ++x) {
            // U goes to the even bytes and V to the odd ones: row 1, x 2 lands at 644 and 645. A
            // chroma row of 320 pairs thus takes 640 bytes.
            chroma[size_t(row) * CLIP_WIDTH + 2 * x] = planes[1].data[ptrdiff_t(row) * planes[1].stride + x];
            chroma[size_t(row) * CLIP_WIDTH + 2 * x + 1] = planes[2].data[ptrdiff_t(row) * planes[2].stride + x];
        }
    // The frame only points at luma and chroma, which must outlive the loop.
    const THEORA_FRAME_STOCK frame{1, 0, luma.data(), chroma.data(), CLIP_WIDTH, CLIP_HEIGHT, CLIP_WIDTH,
                                   CLIP_WIDTH / 2, CLIP_HEIGHT / 2, CLIP_WIDTH, 0};
    BASEIMAGE image{};
    BaseImage_CreateXrgb8(CLIP_WIDTH, CLIP_HEIGHT, &image);
    for (auto _ : state) {
        TheoraMovie_ConvertToXrgb(&frame, 0, 0, &image);
        benchmark::DoNotOptimize(image.Pixels);
    }
    state.SetItemsProcessed(state.iterations());
    BaseImage_Release(&image);
}

}  // namespace

BENCHMARK(BM_Movie_DecodeAndConvert_Peer)->Unit(benchmark::kMillisecond);
// Measured in wall-clock time, because the decode thread's work does not show in the CPU time of
// the benchmark's thread.
BENCHMARK(BM_Movie_DecodeAndConvert_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Movie_Convert_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Movie_Convert_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Movie_SeekBack_KeyframePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Movie_SeekBack_FileStart)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
