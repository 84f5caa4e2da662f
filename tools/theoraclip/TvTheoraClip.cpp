// Writes the small Ogg Theora clips the movie tests and the fuzz target start
// from (made at build time, never kept in the source tree):
//   odd.ogv   100 x 60 picture at (5, 3) in a 112 x 64 coded frame, 4:2:0,
//             24 frames a second, 12 frames, a keyframe every 4; another
//             stream's first page comes before the video's, and one of its
//             data pages sits among the video pages
//   full.ogv  60 x 40 picture at (1, 3) in a 64 x 48 coded frame, 4:4:4,
//             12 frames a second, 6 frames, a keyframe every 3
// Usage: TvTheoraClip <folder>
#include <ogg/ogg.h>
#include <theora/theoraenc.h>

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
};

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

bool WriteHeaders(FILE* out, th_enc_ctx* encoder, ogg_stream_state* video, ogg_stream_state* other, bool otherFirst) {
    if (otherFirst && !WriteOtherPacket(out, other, "\x01other-stream", 1, 0)) return false;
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
    return ok && FlushVideo(out, video);
}

bool WriteClip(const std::string& folder, const ClipShape& c) {
    FILE* out = std::fopen((folder + "/" + c.name).c_str(), "wb");
    if (out == nullptr) return false;
    th_enc_ctx* encoder = MakeEncoder(c);
    ogg_stream_state video, other;
    ogg_stream_init(&video, 1);
    ogg_stream_init(&other, 2);
    bool ok = encoder != nullptr && WriteHeaders(out, encoder, &video, &other, c.otherStreamFirst);
    Planes planes;
    for (int frame = 0; ok && frame < c.frames; ++frame) {
        FillFrame(c, frame, &planes);
        ok = th_encode_ycbcr_in(encoder, planes.buffer) == 0;
        ogg_packet op;
        while (ok && th_encode_packetout(encoder, frame == c.frames - 1, &op) > 0) ogg_stream_packetin(&video, &op);
        // Two frames a page, so the clip has many pages.
        if (ok && frame % 2 == 1) ok = FlushVideo(out, &video);
        if (ok && c.otherStreamFirst && frame == 4) ok = WriteOtherPacket(out, &other, "other-data", 0, 1);
    }
    ok = ok && FlushVideo(out, &video);
    ogg_stream_clear(&video);
    ogg_stream_clear(&other);
    if (encoder != nullptr) th_encode_free(encoder);
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: TvTheoraClip <folder>\n");
        return 2;
    }
    const ClipShape clips[] = {
        {"odd.ogv", 112, 64, 100, 60, 5, 3, TH_PF_420, 24, 12, 4, true},
        {"full.ogv", 64, 48, 60, 40, 1, 3, TH_PF_444, 12, 6, 3, false},
    };
    for (const ClipShape& c : clips)
        if (!WriteClip(argv[1], c)) {
            std::fprintf(stderr, "TvTheoraClip: writing %s failed\n", c.name);
            return 1;
        }
    return 0;
}
