// Image decoding: the library's own PNG decoder against the same files
// through libpng (the codec loader) and through libspng to RGBA8, on
// 1024 x 1024 photo-like and flat RGBA images and a palette image; DXT1 and
// DXT5 block decoding. Counters:
// "MB/s" of decoded pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include <spng.h>

#include "BenchHeapHeld.h"
#include "ImageWriter.h"
#include "TvBaseImage.h"
#include "TvFile.h"

using namespace Tovix;
using ImageWriter::Bytes;

namespace {

// A multiple of 4, so the DXT benchmarks cover the image with 256 x 256 whole blocks.
constexpr int SIDE = 1024;

// Smooth waves with a little seeded noise, so that rows neither repeat nor compress away.
Bytes PhotoLikePng() {
    std::mt19937 random(7);
    std::vector<Bytes> rows;
    for (int y = 0; y < SIDE; ++y) {
        Bytes row(SIDE * 4);
        for (int x = 0; x < SIDE; ++x) {
            // The wave spans 68 to 188; with up to 40 of channel offset and 8 of noise the sum
            // peaks at 236, so the cast to a byte never wraps.
            const double v = 128 + 60 * std::sin(x * 0.01) * std::cos(y * 0.013);
            for (int c = 0; c < 3; ++c) row[4 * x + c] = uint8_t(v + c * 20 + int(random() % 9));
            row[4 * x + 3] = 255;
        }
        rows.push_back(row);
    }
    return ImageWriter::PngSimple(SIDE, SIDE, 8, 6, rows, {4, 1, 2});
}

// One opaque colour throughout, the highly compressible opposite of the photo-like image.
Bytes FlatPng() {
    std::vector<Bytes> rows(SIDE, Bytes(SIDE * 4, 0));
    for (Bytes& row : rows)
        for (int x = 0; x < SIDE; ++x) row[4 * x] = 40, row[4 * x + 1] = 90, row[4 * x + 2] = 200, row[4 * x + 3] = 255;
    return ImageWriter::PngSimple(SIDE, SIDE, 8, 6, rows, {1});
}

Bytes PalettePng() {
    std::mt19937 random(9);
    std::vector<Bytes> rows;
    for (int y = 0; y < SIDE; ++y) {
        Bytes row(SIDE);
        // Tiles of 16 x 16 pixels step the index, and the noise adds 0 to 2. The largest is 63 +
        // 63 + 2 = 128, well inside the 256 palette entries.
        for (int x = 0; x < SIDE; ++x) row[x] = uint8_t((x / 16 + y / 16 + random() % 3) & 255);
        rows.push_back(row);
    }
    Bytes palette(768);
    // 256 entries of three bytes; the values wrap at 256, so byte 111, the red of entry 37, is 777
    // mod 256 = 9.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
    return ImageWriter::PngSimple(SIDE, SIDE, 8, 3, rows, {2}, {{"PLTE", palette}});
}

// Runs one loader over a file held in memory, so no disk access is timed. Opening the stream and
// releasing the image are part of each iteration.
void DecodePng(benchmark::State& state, IMAGE_LOADER loader, const Bytes& file) {
    for (auto _ : state) {
        // A new stream each time lets the loader start at the first byte again.
        MEM_STREAM* memory = MemStream_Open(file.data(), uint32_t(file.size()));
        STREAM_DATA stream{*File_GetMemStreamOps(), memory};
        BASEIMAGE image{};
        if (loader(&stream, &image, 0) != 0) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(image.Pixels);
        BaseImage_Release(&image);
        MemStream_Close(memory);
    }
    // Counts 4 MiB of output per iteration whatever the file's own pixel size, so palette images
    // compare directly with RGBA ones. At 10 ms an iteration this shows 400Mi/s.
    state.counters["MB/s"] = benchmark::Counter(double(SIDE) * SIDE * 4, benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1024);
}

// A spng context decodes one image only, so each iteration makes and frees its own.
void DecodePngSpng(benchmark::State& state, const Bytes& file) {
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        spng_ctx* context = spng_ctx_new(0);
        size_t bytes = 0;
        // The size asked for is that of the RGBA8 output, 4,194,304 bytes here, even when the file
        // holds palette indices.
        if (spng_set_png_buffer(context, file.data(), file.size()) != 0 ||
            spng_decoded_image_size(context, SPNG_FMT_RGBA8, &bytes) != 0) {
            state.SkipWithError("not decoded");
            // Leaving the loop here skips the free at its end, so the context is freed first.
            spng_ctx_free(context);
            break;
        }
        // Only the first iteration allocates; after that the size is unchanged and the buffer is
        // reused.
        pixels.resize(bytes);
        if (spng_decode_image(context, pixels.data(), bytes, SPNG_FMT_RGBA8, 0) != 0) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(pixels.data());
        spng_ctx_free(context);
    }
    state.counters["MB/s"] = benchmark::Counter(double(SIDE) * SIDE * 4, benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1024);
}

// The static file is encoded on the first call, before the timed loop, and kept when the benchmark
// is called again. The other photo benchmarks build their own copies, identical because the seed
// is fixed.
void BM_PngPhotoOwn(benchmark::State& s) { static const Bytes f = PhotoLikePng(); DecodePng(s, BaseImage_LoadPngDirect, f); }
void BM_PngPhotoLibpng(benchmark::State& s) { static const Bytes f = PhotoLikePng(); DecodePng(s, BaseImage_LoadPngLib, f); }
void BM_PngFlatOwn(benchmark::State& s) { static const Bytes f = FlatPng(); DecodePng(s, BaseImage_LoadPngDirect, f); }
void BM_PngFlatLibpng(benchmark::State& s) { static const Bytes f = FlatPng(); DecodePng(s, BaseImage_LoadPngLib, f); }
void BM_PngPaletteOwn(benchmark::State& s) { static const Bytes f = PalettePng(); DecodePng(s, BaseImage_LoadPngDirect, f); }
void BM_PngPaletteLibpng(benchmark::State& s) { static const Bytes f = PalettePng(); DecodePng(s, BaseImage_LoadPngLib, f); }
void BM_PngPhotoSpng(benchmark::State& s) { static const Bytes f = PhotoLikePng(); DecodePngSpng(s, f); }
void BM_PngFlatSpng(benchmark::State& s) { static const Bytes f = FlatPng(); DecodePngSpng(s, f); }
void BM_PngPaletteSpng(benchmark::State& s) { static const Bytes f = PalettePng(); DecodePngSpng(s, f); }
// Ours again with a block held in each heap, as in a running game.
void BM_PngPhotoOwnHeld(benchmark::State& s) { HeldHeapBlocks held; BM_PngPhotoOwn(s); }
// The blocks are taken before the inner benchmark starts and given back after it returns.
void BM_PngFlatOwnHeld(benchmark::State& s) { HeldHeapBlocks held; BM_PngFlatOwn(s); }
void BM_PngPaletteOwnHeld(benchmark::State& s) { HeldHeapBlocks held; BM_PngPaletteOwn(s); }
BENCHMARK(BM_PngPhotoOwn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPhotoLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPhotoSpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPhotoOwnHeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngFlatOwn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngFlatLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngFlatSpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngFlatOwnHeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPaletteOwn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPaletteLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPaletteSpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPaletteOwnHeld)->Unit(benchmark::kMillisecond);

// A DXT1 block packs 4 x 4 pixels into 8 bytes and a DXT5 block into 16, so the input is 524,288
// or 1,048,576 bytes.
void DecodeBlocks(benchmark::State& state, int kind) {
    const int blockBytes = kind == 1 ? 8 : 16;
    std::mt19937 random(3);
    Bytes data(size_t(SIDE / 4) * (SIDE / 4) * blockBytes);
    // Random bytes will do, since every bit pattern is a decodable block.
    for (uint8_t& b : data) b = uint8_t(random());
    for (auto _ : state) {
        // The decoder gets the image itself and leaves its result there, so the description is
        // built anew from the same blocks each time.
        BASEIMAGE image{};
        PixelFormat_SetArgb8(&image.Format);
        // Set after PixelFormat_SetArgb8, so that the block kind stands on top of the ARGB8
        // description.
        image.Format.Kind = uint8_t(kind);
        image.Width = image.Height = SIDE;
        image.Pixels = data.data();
        BaseImage_DecodeToPlain(&image, 0);
        benchmark::DoNotOptimize(image.Pixels);
        BaseImage_Release(&image);
    }
    state.counters["MB/s"] = benchmark::Counter(double(SIDE) * SIDE * 4, benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1024);
}
void BM_DecodeDxt1(benchmark::State& s) { DecodeBlocks(s, 1); }
void BM_DecodeDxt5(benchmark::State& s) { DecodeBlocks(s, 5); }
BENCHMARK(BM_DecodeDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
