// Running image loaders over bytes made at test time, and comparing images
// pixel by pixel as 32-bit ARGB.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <png.h>

#include "ImageWriter.h"
#include "TvBaseImage.h"
#include "TvFile.h"

namespace BaseImageTest {

using ImageWriter::Bytes;

// An image that releases its pixels.
struct LoadedImage {
    Tovix::BASEIMAGE image{};
    int result = -1;
    LoadedImage() = default;
    LoadedImage(const LoadedImage&) = delete;
    ~LoadedImage() { Tovix::BaseImage_Release(&image); }
    const uint8_t* Row(int y) const { return static_cast<const uint8_t*>(image.Pixels) + int64_t(y) * image.Pitch; }
};

// One loader over a memory stream of the bytes.
inline void RunLoader(Tovix::IMAGE_LOADER loader, const Bytes& bytes, LoadedImage* out, int formatOnly = 0) {
    Tovix::MEM_STREAM* memory = Tovix::MemStream_Open(bytes.data(), uint32_t(bytes.size()));
    Tovix::STREAM_DATA stream{*Tovix::File_GetMemStreamOps(), memory};
    std::memset(&out->image, 0, sizeof out->image);
    out->result = loader(&stream, &out->image, formatOnly);
    Tovix::MemStream_Close(memory);
    if (out->result != 0) {
        EXPECT_EQ(out->image.Pixels, nullptr) << "a refusing loader keeps no buffer";
    }
}

// The whole load entry over the bytes.
inline void LoadBytes(const Bytes& bytes, LoadedImage* out, int mirror = 0) {
    out->result = Tovix::BaseImage_Load(nullptr, bytes.data(), bytes.size(), 1, 0, mirror, 0, &out->image, nullptr,
                                        nullptr);
}

// The image as 32-bit ARGB values, row by row.
inline std::vector<uint32_t> AsArgb(Tovix::BASEIMAGE* image) {
    Tovix::BASEIMAGE argb{};
    std::vector<uint32_t> out;
    if (Tovix::BaseImage_CreateArgb8(image->Width, image->Height, &argb) != 0) return out;
    Tovix::BaseImage_BlitWhole(0, 0, image, &argb);
    for (int y = 0; y < argb.Height; ++y) {
        const auto* row = static_cast<const uint8_t*>(argb.Pixels) + int64_t(y) * argb.Pitch;
        for (int x = 0; x < argb.Width; ++x) {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            out.push_back(v);
        }
    }
    Tovix::BaseImage_Release(&argb);
    return out;
}

// libpng's writer makes the Adam7-interlaced file of the same rows (sample
// bytes as a PNG stores them), with the palette and transparency given.
inline Bytes PngWriteInterlaced(uint32_t width, uint32_t height, int depth, int colorType,
                                const std::vector<Bytes>& rows, const Bytes& palette = {}, const Bytes& trns = {}) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes file;
    png_set_write_fn(png, &file, [](png_structp p, png_bytep d, size_t n) {
        auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
        out->insert(out->end(), d, d + n);
    }, nullptr);
    png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_ADAM7, 0, 0);
    std::vector<png_color> entries;
    for (size_t i = 0; i + 2 < palette.size(); i += 3) entries.push_back({palette[i], palette[i + 1], palette[i + 2]});
    if (!entries.empty()) png_set_PLTE(png, info, entries.data(), int(entries.size()));
    if (!trns.empty() && colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    } else if (!trns.empty()) {
        png_color_16 key{};
        key.gray = uint16_t(trns[0] << 8 | trns[1]);
        if (trns.size() >= 6) {
            key.red = key.gray;
            key.green = uint16_t(trns[2] << 8 | trns[3]);
            key.blue = uint16_t(trns[4] << 8 | trns[5]);
        }
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    std::vector<png_bytep> pointers;
    for (const Bytes& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

inline Bytes RandomImageBytes(std::mt19937& random, size_t count) {
    Bytes out(count);
    for (uint8_t& b : out) b = uint8_t(random());
    return out;
}

// Every prefix of the file, and the file with each header byte changed: a
// loader must refuse or stay inside its buffers (the sanitizers watch).
template <typename Load>
void ForEachDamagedCopy(const Bytes& file, size_t headerBytes, Load load) {
    for (size_t cut = 0; cut < file.size(); ++cut) load(Bytes(file.begin(), file.begin() + cut));
    for (size_t at = 0; at < headerBytes && at < file.size(); ++at)
        for (uint8_t value : {uint8_t(0), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
            Bytes damaged = file;
            damaged[at] = value;
            load(damaged);
        }
}

}  // namespace BaseImageTest
