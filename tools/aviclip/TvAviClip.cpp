// Writes the Motion-JPEG AVI clip the Windows movie back end's tests play
// (made at build time, never kept in the source tree; the Theora path
// refuses it, so it reaches the platform's frameworks):
//   mjpeg.avi  100 x 60 pixels, 24 frames a second, 12 frames, every frame a
//              JPEG with 2 x 2 chroma subsampling of the movie tests' pattern
//              (tools/theoraclip/TheoraClipPattern.h), stored as YCbCr as is
// Usage: TvAviClip <folder>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../theoraclip/TheoraClipPattern.h"

// The library's header wants size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

constexpr int WIDTH = 100, HEIGHT = 60, RATE = 24, FRAMES = 12, QUALITY = 95;
constexpr uint32_t AVI_HAS_INDEX = 0x10, INDEX_KEYFRAME = 0x10;

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void PutCode(std::vector<uint8_t>& out, const char* code) { out.insert(out.end(), code, code + 4); }
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Opens a chunk (or a list with its type): the offset of its size field.
size_t Open(std::vector<uint8_t>& out, const char* code, const char* listType = nullptr) {
    PutCode(out, code);
    const size_t size = out.size();
    Put32(out, 0);
    if (listType != nullptr) PutCode(out, listType);
    return size;
}
void Close(std::vector<uint8_t>& out, size_t size) {
    Patch32(out, size, uint32_t(out.size() - size - 4));
    if (out.size() % 2 != 0) out.push_back(0);
}

// One frame of the pattern as a JPEG whose components are the pattern's Y,
// U and V bytes (no colour conversion on the way in).
std::vector<uint8_t> EncodeFrame(int frame) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&c, &bytes, &length);
    c.image_width = WIDTH;
    c.image_height = HEIGHT;
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_YCbCr);
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 2;
    c.comp_info[1].h_samp_factor = c.comp_info[1].v_samp_factor = 1;
    c.comp_info[2].h_samp_factor = c.comp_info[2].v_samp_factor = 1;
    jpeg_set_quality(&c, QUALITY, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(WIDTH) * 3);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < WIDTH; ++x) {
            row[size_t(x) * 3] = TheoraClip::PatternY(x, y, frame);
            row[size_t(x) * 3 + 1] = TheoraClip::PatternU(x / 2, y / 2, frame);
            row[size_t(x) * 3 + 2] = TheoraClip::PatternV(x / 2, y / 2, frame);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> jpeg(bytes, bytes + length);
    jpeg_destroy_compress(&c);
    free(bytes);
    return jpeg;
}

void PutHeaders(std::vector<uint8_t>& out, uint32_t largest) {
    const size_t hdrl = Open(out, "LIST", "hdrl");
    const size_t avih = Open(out, "avih");
    for (uint32_t value : {uint32_t(1000000 / RATE), largest * RATE, 0u, AVI_HAS_INDEX, uint32_t(FRAMES), 0u, 1u,
                           largest, uint32_t(WIDTH), uint32_t(HEIGHT), 0u, 0u, 0u, 0u})
        Put32(out, value);
    Close(out, avih);
    const size_t strl = Open(out, "LIST", "strl");
    const size_t strh = Open(out, "strh");
    PutCode(out, "vids");
    PutCode(out, "MJPG");
    for (uint32_t value : {0u, 0u, 0u, 1u, uint32_t(RATE), 0u, uint32_t(FRAMES), largest, 0xFFFFFFFFu, 0u})
        Put32(out, value);
    for (uint16_t value : {uint16_t(0), uint16_t(0), uint16_t(WIDTH), uint16_t(HEIGHT)}) Put16(out, value);
    Close(out, strh);
    const size_t strf = Open(out, "strf");
    for (uint32_t value : {40u, uint32_t(WIDTH), uint32_t(HEIGHT)}) Put32(out, value);
    Put16(out, 1);
    Put16(out, 24);
    PutCode(out, "MJPG");
    for (uint32_t value : {uint32_t(WIDTH * HEIGHT * 3), 0u, 0u, 0u, 0u}) Put32(out, value);
    Close(out, strf);
    Close(out, strl);
    Close(out, hdrl);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: TvAviClip <folder>\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> frames;
    uint32_t largest = 0;
    for (int f = 0; f < FRAMES; ++f) {
        frames.push_back(EncodeFrame(f));
        if (frames.back().size() > largest) largest = uint32_t(frames.back().size());
    }
    std::vector<uint8_t> out;
    const size_t riff = Open(out, "RIFF", "AVI ");
    PutHeaders(out, largest);
    const size_t movi = Open(out, "LIST", "movi");
    std::vector<uint32_t> offsets;
    for (const std::vector<uint8_t>& jpeg : frames) {
        offsets.push_back(uint32_t(out.size() - (movi + 4)));
        const size_t chunk = Open(out, "00dc");
        out.insert(out.end(), jpeg.begin(), jpeg.end());
        Close(out, chunk);
    }
    Close(out, movi);
    const size_t idx1 = Open(out, "idx1");
    for (size_t f = 0; f < frames.size(); ++f) {
        PutCode(out, "00dc");
        Put32(out, INDEX_KEYFRAME);
        Put32(out, offsets[f]);
        Put32(out, uint32_t(frames[f].size()));
    }
    Close(out, idx1);
    Close(out, riff);
    const std::string path = std::string(argv[1]) + "/mjpeg.avi";
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (file != nullptr) std::fclose(file);
    if (!written) {
        std::fprintf(stderr, "TvAviClip: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
