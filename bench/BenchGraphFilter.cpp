// Graph filters in software on a 640 x 480 graph, in place, as the player
// runs them on its screen: hue-saturation-brightness, level and the Gaussian
// blur at pixel widths 8, 16 and 32, and the write-back into the graph that
// ends each of them; beside a memcpy of the same bytes and
// pixman's separable-convolution Gaussian of the same footprint (13, 29 and
// 61 taps). Counter "ns/pixel".
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <pixman.h>

#include "TvBaseImage.h"
#include "TvGraphFilter.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

// The pixel count is a double because the counter below scales it by 1e-9; 640 x 480 gives
// 307,200.
constexpr int WIDTH = 640, HEIGHT = 480;
constexpr double PIXELS = double(WIDTH) * HEIGHT;

// The rate flag turns the value into billions of pixels per second over all iterations, and
// kInvert flips that into nanoseconds per pixel. At 1 ms an iteration, 307200e-9 / 0.001 is
// 0.3072, and its inverse is about 3.26 ns/pixel.
void SetNsPerPixel(benchmark::State& state) {
    state.counters["ns/pixel"] =
        benchmark::Counter(PIXELS * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The fixed seed gives each caller the same picture. Green is a vertical ramp and blue a diagonal
// one that wraps every 256 pixels.
std::vector<uint32_t> PhotoLikePixels() {
    std::mt19937 random(3);
    std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            // The ramp ends at 639 * 255 / 640 = 254, and the noise flips only its low four bits,
            // so red stays within 255 and cannot spill into the alpha byte.
            const uint32_t r = uint32_t((x * 255) / WIDTH) ^ (random() & 15), g = uint32_t((y * 255) / HEIGHT),
                           b = uint32_t((x + y) & 255);
            pixels[size_t(y) * WIDTH + size_t(x)] = 0xff000000u | r << 16 | g << 8 | b;
        }
    return pixels;
}

// A started software graphics system with one 640 x 480 graph.
struct FilterBench {
    int Graph = -1;
    // Rendering flag, screen mode and image kind are set before Graphics_StartUp, and the graph is
    // made after it. There is no destructor, so the graph lasts as long as the process.
    FilterBench() {
        BaseImageSystem_Initialize();
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(WIDTH, HEIGHT, 32, 0);
        MemImg_SetDefaultKind(1);
        Graphics_StartUp();
        LibraryState.Initialised = 1;
        const std::vector<uint32_t> pixels = PhotoLikePixels();
        BASEIMAGE image{};
        BaseImage_CreateArgb8(WIDTH, HEIGHT, &image);
        // Rows are copied one by one because the image's Pitch may differ from WIDTH * 4.
        for (int y = 0; y < HEIGHT; ++y)
            std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch, &pixels[size_t(y) * WIDTH],
                        size_t(WIDTH) * 4);
        Graph = Graphics_Image_GraphFromBaseImage(&image, nullptr, 1, 0);
        BaseImage_Release(&image);
    }
};

// The first call starts graphics, and later calls return the same graph. The filter benchmarks
// share it and work in place, so each pass starts from the output of the one before.
FilterBench& Bench() {
    static FilterBench bench;
    return bench;
}

void BM_FilterHsb(benchmark::State& state) {
    // Fetched ahead of the loop so that the first call's start-up is not timed.
    const int graph = Bench().Graph;
    for (auto _ : state) {
        if (Filter_ApplyHsb(graph, 0, 30, 40, -20) != 0) state.SkipWithError("filter failed");
    }
    SetNsPerPixel(state);
}
BENCHMARK(BM_FilterHsb)->Unit(benchmark::kMillisecond);

// The write-back every software filter ends with: a whole 640 x 480 ARGB
// image into a graph's software image with alpha, which also rebuilds its
// premultiplied copy and its run table.
void BM_FilterWriteBack(benchmark::State& state) {
    MEMIMG image{};
    if (MemImg_Setup(&image, WIDTH, HEIGHT, -1, 0, 1, 0, 1, 1, nullptr) != 0) state.SkipWithError("no image");
    std::vector<uint32_t> pixels = PhotoLikePixels();
    BASEIMAGE base{};
    // Taking the format from the target's own store keeps both sides in the same pixel layout.
    base.Format = *image.Store->ColorFormat;
    base.Width = WIDTH;
    base.Height = HEIGHT;
    base.Pitch = WIDTH * 4;
    // The base image only borrows the vector's memory, so it is not passed to BaseImage_Release.
    base.Pixels = pixels.data();
    for (auto _ : state) {
        // Only a negative result counts as failure here, while the filter calls treat anything but
        // zero as one.
        if (MemImg_CopyFromBaseImage(&base, nullptr, &image, 0, 0, WIDTH, HEIGHT, 0, 0, 0) < 0)
            state.SkipWithError("write-back failed");
    }
    MemImg_Release(&image);
    SetNsPerPixel(state);
}
BENCHMARK(BM_FilterWriteBack)->Unit(benchmark::kMillisecond);

void BM_FilterLevel(benchmark::State& state) {
    const int graph = Bench().Graph;
    for (auto _ : state) {
        if (Filter_Apply(graph, FILTER_LEVEL, 10, 240, 120, 5, 250) != 0) state.SkipWithError("filter failed");
    }
    SetNsPerPixel(state);
}
BENCHMARK(BM_FilterLevel)->Unit(benchmark::kMillisecond);

void BM_FilterGauss(benchmark::State& state) {
    const int graph = Bench().Graph;
    // The blur's pixel width comes from the Arg values at registration, one run for each.
    const int width = int(state.range(0));
    for (auto _ : state) {
        if (Filter_ApplyGauss(graph, width, 400) != 0) state.SkipWithError("filter failed");
    }
    SetNsPerPixel(state);
}
BENCHMARK(BM_FilterGauss)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Memcpy640x480(benchmark::State& state) {
    std::vector<uint32_t> from = PhotoLikePixels(), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        // These two calls make the compiler treat the copied bytes as read; otherwise it could
        // drop the memcpy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetNsPerPixel(state);
}
BENCHMARK(BM_Memcpy640x480)->Unit(benchmark::kMillisecond);

// pixman's Gaussian with a kernel `taps` wide: the smallest sample scale
// that reaches that width.
pixman_fixed_t* PixmanGaussFilter(int taps, int* count) {
    // The kernel widens with the scale, so stepping up by 0.01 stops at the first one at least
    // `taps` wide, or gives null if none is found below 40. The caller frees the result.
    for (double scale = 0.5; scale < 40.0; scale += 0.01) {
        int n = 0;
        // Impulse reconstruction leaves the shape to the Gaussian alone, and zero subsample bits
        // give a single phase, enough for a copy without fractional offsets.
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale), PIXMAN_KERNEL_IMPULSE,
            PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_GAUSSIAN, PIXMAN_KERNEL_GAUSSIAN, 0, 0);
        // The first parameter is the kernel's width in 16.16 fixed point.
        if (params != nullptr && pixman_fixed_to_int(params[0]) >= taps) {
            *count = n;
            return params;
        }
        free(params);
    }
    return nullptr;
}

void BM_PixmanGauss(benchmark::State& state) {
    const int taps = int(state.range(0));
    std::vector<uint32_t> from = PhotoLikePixels(), to(from.size());
    // Both pixman images use the vectors' memory directly, with the row stride given in bytes.
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, WIDTH, HEIGHT, from.data(), WIDTH * 4);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, WIDTH, HEIGHT, to.data(), WIDTH * 4);
    int count = 0;
    pixman_fixed_t* params = PixmanGaussFilter(taps, &count);
    if (params == nullptr) {
        state.SkipWithError("no pixman filter of that width");
        return;
    }
    pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    // Samples beyond the border repeat the edge pixels; pixman's default would read them as
    // transparent and darken the rim.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    // Reports the width really used, since the search may land above the one asked for.
    state.counters["taps"] = double(pixman_fixed_to_int(params[0]));
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dest, 0, 0, 0, 0, 0, 0, WIDTH, HEIGHT);
        benchmark::DoNotOptimize(to.data());
    }
    SetNsPerPixel(state);
    free(params);
    pixman_image_unref(source);
    pixman_image_unref(dest);
}
BENCHMARK(BM_PixmanGauss)->Arg(13)->Arg(29)->Arg(61)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
