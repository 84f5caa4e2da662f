// Writes the small Ogg Theora clips the movie tests and the fuzz target start
// from (made at build time, never kept in the source tree):
//   odd.ogv   100 x 60 picture at (5, 3) in a 112 x 64 coded frame, 4:2:0,
//             24 frames a second, 12 frames, a keyframe every 4; another
//             stream's first page comes before the video's, and one of its
//             data pages sits among the video pages
//   full.ogv  60 x 40 picture at (1, 3) in a 64 x 48 coded frame, 4:4:4,
//             12 frames a second, 6 frames, a keyframe every 3
//   sound.ogv 60 x 40 picture at (2, 4) in a 64 x 48 coded frame, 4:2:0,
//             12 frames a second, 6 frames (500 ms), with an Ogg Vorbis track
//             of a 1 s tone (the sound outlasts the picture)
// With --movie it writes the sample game's clip instead: 120 x 90 picture at
// (4, 2) in a 128 x 96 coded frame, 4:2:0, 12 frames a second, 24 frames
// (2 s), with a 2 s Vorbis tone that falls in pitch.
// Usage: TvTheoraClip <folder>
//        TvTheoraClip --movie <file>
#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TheoraClipPattern.h"

namespace {

struct ClipShape {
    const char* name;
    int frameWidth, frameHeight, pictureWidth, pictureHeight, pictureX, pictureY;
    th_pixel_fmt format;
    int rate, frames, keyframeEvery;
    bool otherStreamFirst;
    int soundMilliseconds;  // 0: no sound track
};

constexpr int SOUND_RATE = 22050;
constexpr float SOUND_QUALITY = 0.1f;
constexpr int VIDEO_SERIAL = 1, OTHER_SERIAL = 2, SOUND_SERIAL = 3;

bool WritePage(FILE* out, const ogg_page& page) {
    return std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len) &&
           std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
}

// Puts one packet into the other stream and writes it out as a page of its own.
bool WriteOtherPacket(FILE* out, ogg_stream_state* other, const char* text, int bos, int64_t packetNumber) {
    ogg_packet op{};
    op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(text));
    op.bytes = long(std::strlen(text));
    op.b_o_s = bos;
    op.granulepos = packetNumber;
    op.packetno = packetNumber;
    ogg_stream_packetin(other, &op);
    ogg_page page;
    while (ogg_stream_flush(other, &page) > 0)
        if (!WritePage(out, page)) return false;
    return true;
}

bool FlushVideo(FILE* out, ogg_stream_state* video) {
    ogg_page page;
    while (ogg_stream_flush(video, &page) > 0)
        if (!WritePage(out, page)) return false;
    return true;
}

// The Vorbis track: a mono tone whose pitch falls over its length, encoded in
// one piece a video frame so its pages lie among the video pages.
struct SoundTrack {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    int64_t samplesWritten = 0, samplesTotal = 0;
};

bool StartSound(SoundTrack* t, int milliseconds) {
    vorbis_info_init(&t->info);
    if (vorbis_encode_init_vbr(&t->info, 1, SOUND_RATE, SOUND_QUALITY) != 0) return false;
    vorbis_comment_init(&t->comment);
    vorbis_analysis_init(&t->dsp, &t->info);
    vorbis_block_init(&t->dsp, &t->block);
    ogg_stream_init(&t->stream, SOUND_SERIAL);
    t->samplesTotal = int64_t(SOUND_RATE) * milliseconds / 1000;
    return true;
}

void EndSound(SoundTrack* t) {
    ogg_stream_clear(&t->stream);
    vorbis_block_clear(&t->block);
    vorbis_dsp_clear(&t->dsp);
    vorbis_comment_clear(&t->comment);
    vorbis_info_clear(&t->info);
}

bool FlushSound(FILE* out, SoundTrack* t) {
    ogg_page page;
    while (ogg_stream_flush(&t->stream, &page) > 0)
        if (!WritePage(out, page)) return false;
    return true;
}

// The first header on its own beginning-of-stream page; the other two are
// put in the stream to be flushed after every beginning-of-stream page.
bool WriteSoundHeaders(FILE* out, SoundTrack* t) {
    ogg_packet id, comment, code;
    vorbis_analysis_headerout(&t->dsp, &t->comment, &id, &comment, &code);
    ogg_stream_packetin(&t->stream, &id);
    const bool ok = FlushSound(out, t);
    ogg_stream_packetin(&t->stream, &comment);
    ogg_stream_packetin(&t->stream, &code);
    return ok;
}

void TakeSoundPackets(SoundTrack* t) {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&t->dsp, &t->block) == 1) {
        vorbis_analysis(&t->block, nullptr);
        vorbis_bitrate_addblock(&t->block);
        while (vorbis_bitrate_flushpacket(&t->dsp, &packet) == 1) ogg_stream_packetin(&t->stream, &packet);
    }
}

// Encodes the samples up to `until` (the end of the track at most); at the
// end of the track tells the encoder so.
void EncodeSoundUntil(SoundTrack* t, int64_t until) {
    if (until > t->samplesTotal) until = t->samplesTotal;
    const int count = int(until - t->samplesWritten);
    if (count > 0) {
        float** buffer = vorbis_analysis_buffer(&t->dsp, count);
        for (int i = 0; i < count; ++i) {
            const double time = double(t->samplesWritten + i) / SOUND_RATE;
            const double pitch = 660.0 - 220.0 * double(t->samplesWritten + i) / double(t->samplesTotal);
            buffer[0][i] = float(0.3 * std::sin(2.0 * 3.14159265358979 * pitch * time));
        }
        vorbis_analysis_wrote(&t->dsp, count);
        t->samplesWritten += count;
    }
    if (t->samplesWritten >= t->samplesTotal) vorbis_analysis_wrote(&t->dsp, 0);
    TakeSoundPackets(t);
}

struct Planes {
    std::vector<unsigned char> y, u, v;
    th_ycbcr_buffer buffer;
};

void FillFrame(const ClipShape& c, int frame, Planes* p) {
    const int cw = c.format == TH_PF_444 ? c.frameWidth : c.frameWidth / 2;
    const int ch = c.format == TH_PF_444 ? c.frameHeight : c.frameHeight / 2;
    p->y.assign(size_t(c.frameWidth) * c.frameHeight, TheoraClip::MarginY);
    p->u.resize(size_t(cw) * ch);
    p->v.resize(size_t(cw) * ch);
    for (int y = 0; y < c.pictureHeight; ++y)
        for (int x = 0; x < c.pictureWidth; ++x)
            p->y[size_t(c.pictureY + y) * c.frameWidth + c.pictureX + x] = TheoraClip::PatternY(x, y, frame);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            p->u[size_t(y) * cw + x] = TheoraClip::PatternU(x, y, frame);
            p->v[size_t(y) * cw + x] = TheoraClip::PatternV(x, y, frame);
        }
    p->buffer[0] = {c.frameWidth, c.frameHeight, c.frameWidth, p->y.data()};
    p->buffer[1] = {cw, ch, cw, p->u.data()};
    p->buffer[2] = {cw, ch, cw, p->v.data()};
}

th_enc_ctx* MakeEncoder(const ClipShape& c) {
    th_info info;
    th_info_init(&info);
    info.frame_width = uint32_t(c.frameWidth);
    info.frame_height = uint32_t(c.frameHeight);
    info.pic_width = uint32_t(c.pictureWidth);
    info.pic_height = uint32_t(c.pictureHeight);
    info.pic_x = uint32_t(c.pictureX);
    info.pic_y = uint32_t(c.pictureY);
    info.colorspace = TH_CS_ITU_REC_470BG;
    info.pixel_fmt = c.format;
    info.fps_numerator = uint32_t(c.rate);
    info.fps_denominator = 1;
    info.quality = 63;
    info.keyframe_granule_shift = 4;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (encoder == nullptr) return nullptr;
    int every = c.keyframeEvery;
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &every, sizeof every);
    return encoder;
}

bool WriteHeaders(FILE* out, th_enc_ctx* encoder, ogg_stream_state* video, ogg_stream_state* other, bool otherFirst,
                  SoundTrack* sound) {
    if (otherFirst && !WriteOtherPacket(out, other, "\x01other-stream", 1, 0)) return false;
    // An audio-first file: the sound's beginning-of-stream page comes first.
    if (sound != nullptr && !WriteSoundHeaders(out, sound)) return false;
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet op;
    bool first = true, ok = true;
    while (ok && th_encode_flushheader(encoder, &comment, &op) > 0) {
        ogg_stream_packetin(video, &op);
        // The first header alone on the beginning-of-stream page.
        if (first) ok = FlushVideo(out, video);
        first = false;
    }
    th_comment_clear(&comment);
    return ok && FlushVideo(out, video) && (sound == nullptr || FlushSound(out, sound));
}

bool WriteClip(const std::string& path, const ClipShape& c) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    th_enc_ctx* encoder = MakeEncoder(c);
    ogg_stream_state video, other;
    ogg_stream_init(&video, VIDEO_SERIAL);
    ogg_stream_init(&other, OTHER_SERIAL);
    SoundTrack track;
    SoundTrack* sound = c.soundMilliseconds > 0 ? &track : nullptr;
    bool ok = sound == nullptr || StartSound(sound, c.soundMilliseconds);
    ok = ok && encoder != nullptr && WriteHeaders(out, encoder, &video, &other, c.otherStreamFirst, sound);
    Planes planes;
    for (int frame = 0; ok && frame < c.frames; ++frame) {
        FillFrame(c, frame, &planes);
        ok = th_encode_ycbcr_in(encoder, planes.buffer) == 0;
        ogg_packet op;
        while (ok && th_encode_packetout(encoder, frame == c.frames - 1, &op) > 0) ogg_stream_packetin(&video, &op);
        // Two frames a page, so the clip has many pages.
        if (ok && frame % 2 == 1) ok = FlushVideo(out, &video);
        if (ok && c.otherStreamFirst && frame == 4) ok = WriteOtherPacket(out, &other, "other-data", 0, 1);
        if (ok && sound != nullptr && frame % 2 == 1) {
            EncodeSoundUntil(sound, int64_t(frame + 1) * SOUND_RATE / c.rate);
            ok = FlushSound(out, sound);
        }
    }
    ok = ok && FlushVideo(out, &video);
    if (sound != nullptr) {
        EncodeSoundUntil(sound, sound->samplesTotal);
        ok = ok && FlushSound(out, sound);
        EndSound(sound);
    }
    ogg_stream_clear(&video);
    ogg_stream_clear(&other);
    if (encoder != nullptr) th_encode_free(encoder);
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--movie") {
        const ClipShape movie{"movie", 128, 96, 120, 90, 4, 2, TH_PF_420, 12, 24, 6, false, 2000};
        if (WriteClip(argv[2], movie)) return 0;
        std::fprintf(stderr, "TvTheoraClip: writing %s failed\n", argv[2]);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: TvTheoraClip <folder> | TvTheoraClip --movie <file>\n");
        return 2;
    }
    const ClipShape clips[] = {
        {"odd.ogv", 112, 64, 100, 60, 5, 3, TH_PF_420, 24, 12, 4, true, 0},
        {"full.ogv", 64, 48, 60, 40, 1, 3, TH_PF_444, 12, 6, 3, false, 0},
        {"sound.ogv", 64, 48, 60, 40, 2, 4, TH_PF_420, 12, 6, 3, false, 1000},
    };
    for (const ClipShape& c : clips)
        if (!WriteClip(std::string(argv[1]) + "/" + c.name, c)) {
            std::fprintf(stderr, "TvTheoraClip: writing %s failed\n", c.name);
            return 1;
        }
    return 0;
}
