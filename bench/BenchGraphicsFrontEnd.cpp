// The graphics front end over the software renderer: what one draw call
// costs beyond the renderer's own (1 x 1 draws through the front end and
// directly), and a 640 x 480 32-bit frame of 10,000 32 x 32 sprites with
// per-pixel alpha and 2,000 filled rectangles blended at 128.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr int SPRITE_SIZE = 32, SPRITE_COUNT = 10000, RECT_COUNT = 2000, RECT_MAX = 64;

// Graphics started in software at 640 x 480, 32 bits, for one benchmark.
struct FrontEnd {
    FrontEnd() {
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(SCREEN_W, SCREEN_H, 32, 0);
        MemImg_SetDefaultKind(1);
        Graphics_StartUp();
        SystemState.Initialised = 1;
        Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
    }
    ~FrontEnd() {
        Graphics_ShutDown();
        SystemState.Initialised = 0;
    }

    // A graph of the given size; with alpha, edges clear and some pixels
    // half transparent.
    static int MakeGraph(int size, bool alpha) {
        BASEIMAGE image{};
        if (alpha)
            BaseImage_CreateArgb8(size, size, &image);
        else
            BaseImage_CreateXrgb8(size, size, &image);
        std::mt19937 rng(7);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                uint32_t v = rng() & 0xFFFFFFu;
                const bool edge = x < 3 || y < 3 || x >= size - 3 || y >= size - 3;
                v |= uint32_t(edge ? 0 : (x + y) % 5 == 0 ? 128 : 255) << 24;
                std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch + x * 4, &v, 4);
            }
        const int graph = Graphics_Image_GraphFromBaseImage(&image, nullptr, 1, 0);
        BaseImage_Release(&image);
        return graph;
    }
};

void FrontEnd_DrawImageAt1x1(benchmark::State& state) {
    FrontEnd frontEnd;
    const int graph = FrontEnd::MakeGraph(1, false);
    int x = 0;
    for (auto _ : state) {
        Graphics_DrawImage_At(x, 100, graph, 0);
        x = (x + 1) & 511;
    }
}

void Direct_MemImgDrawImage1x1(benchmark::State& state) {
    FrontEnd frontEnd;
    const int graph = FrontEnd::MakeGraph(1, false);
    const MEMIMG* source = &Graphics_GetGraphEntry(graph, nullptr)->View;
    MEMIMG* screen = GraphicsState.Screen.DrawDestination;
    int x = 0;
    for (auto _ : state) {
        MemImg_DrawImage(screen, source, x, 100, 0, nullptr);
        x = (x + 1) & 511;
    }
}

void FrontEnd_FilledRect1x1(benchmark::State& state) {
    FrontEnd frontEnd;
    const uint32_t color = ColorCode_FromRgb(200, 100, 50);
    int x = 0;
    for (auto _ : state) {
        Graphics_DrawShape_FilledRect(x, 100, x + 1, 101, color);
        x = (x + 1) & 511;
    }
}

void Direct_MemImgFilledBox1x1(benchmark::State& state) {
    FrontEnd frontEnd;
    const uint32_t color = ColorCode_FromRgb(200, 100, 50);
    MEMIMG* screen = GraphicsState.Screen.DrawDestination;
    int x = 0;
    for (auto _ : state) {
        const int32_t rect[4] = {x, 100, x + 1, 101};
        MemImg_DrawFilledBox(screen, rect, color);
        x = (x + 1) & 511;
    }
}

void FrontEnd_Frame(benchmark::State& state) {
    FrontEnd frontEnd;
    const int sprite = FrontEnd::MakeGraph(SPRITE_SIZE, true);
    std::mt19937 rng(42);
    std::vector<std::pair<int, int>> sprites;
    for (int i = 0; i < SPRITE_COUNT; ++i)
        sprites.push_back({int(rng() % (SCREEN_W - SPRITE_SIZE + 1)), int(rng() % (SCREEN_H - SPRITE_SIZE + 1))});
    struct Box {
        int x1, y1, x2, y2;
        uint32_t color;
    };
    std::vector<Box> boxes;
    for (int i = 0; i < RECT_COUNT; ++i) {
        const int x = int(rng() % SCREEN_W), y = int(rng() % SCREEN_H);
        boxes.push_back({x, y, x + 1 + int(rng() % RECT_MAX), y + 1 + int(rng() % RECT_MAX),
                         ColorCode_FromRgb(int(rng() & 255), int(rng() & 255), int(rng() & 255))});
    }
    for (auto _ : state) {
        Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
        for (auto [x, y] : sprites) Graphics_DrawImage_At(x, y, sprite, 1);
        Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
        for (const Box& b : boxes) Graphics_DrawShape_FilledRect(b.x1, b.y1, b.x2, b.y2, b.color);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(FrontEnd_DrawImageAt1x1);
BENCHMARK(Direct_MemImgDrawImage1x1);
BENCHMARK(FrontEnd_FilledRect1x1);
BENCHMARK(Direct_MemImgFilledBox1x1);
BENCHMARK(FrontEnd_Frame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
