// The graphics front end over the software renderer: what one draw call
// costs beyond the renderer's own (1 x 1 draws through the front end and
// directly), and a 640 x 480 32-bit frame of 10,000 32 x 32 sprites with
// per-pixel alpha and 2,000 filled rectangles blended at 128, drawn once
// through the front end and once through SDL2's software renderer (no window)
// for comparison.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr int SPRITE_SIZE = 32, SPRITE_COUNT = 10000, RECT_COUNT = 2000, RECT_MAX = 64;

// Sprite pixels, the same for both renderers: random colours, edges clear
// and some pixels half transparent (ignored by graphs without alpha).
void FillSpritePixels(uint8_t* pixels, int pitch, int size) {
    std::mt19937 rng(7);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint32_t v = rng() & 0xFFFFFFu;
            const bool edge = x < 3 || y < 3 || x >= size - 3 || y >= size - 3;
            v |= uint32_t(edge ? 0 : (x + y) % 5 == 0 ? 128 : 255) << 24;
            std::memcpy(pixels + ptrdiff_t(y) * pitch + x * 4, &v, 4);
        }
}

// Graphics started in software at 640 x 480, 32 bits, for one benchmark.
struct FrontEnd {
    FrontEnd() {
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(SCREEN_W, SCREEN_H, 32, 0);
        MemImg_SetDefaultKind(1);
        Graphics_StartUp();
        LibraryState.Initialised = 1;
        Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
    }
    ~FrontEnd() {
        Graphics_ShutDown();
        LibraryState.Initialised = 0;
    }

    // A graph of the given size; with alpha, edges clear and some pixels
    // half transparent.
    static int MakeGraph(int size, bool alpha) {
        BASEIMAGE image{};
        if (alpha)
            BaseImage_CreateArgb8(size, size, &image);
        else
            BaseImage_CreateXrgb8(size, size, &image);
        FillSpritePixels(static_cast<uint8_t*>(image.Pixels), image.Pitch, size);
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

// One frame's draws, the same for both renderers: sprite positions, then
// rectangles (end corner exclusive) with their colours.
struct FrameBox {
    int x1, y1, x2, y2;
    int r, g, b;
};
struct FrameScene {
    std::vector<std::pair<int, int>> Sprites;
    std::vector<FrameBox> Boxes;

    FrameScene() {
        std::mt19937 rng(42);
        for (int i = 0; i < SPRITE_COUNT; ++i)
            Sprites.push_back({int(rng() % (SCREEN_W - SPRITE_SIZE + 1)), int(rng() % (SCREEN_H - SPRITE_SIZE + 1))});
        for (int i = 0; i < RECT_COUNT; ++i) {
            const int x = int(rng() % SCREEN_W), y = int(rng() % SCREEN_H);
            const int x2 = x + 1 + int(rng() % RECT_MAX), y2 = y + 1 + int(rng() % RECT_MAX);
            const int r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
            Boxes.push_back({x, y, x2, y2, r, g, b});
        }
    }
};

void FrontEnd_Frame(benchmark::State& state) {
    FrontEnd frontEnd;
    const int sprite = FrontEnd::MakeGraph(SPRITE_SIZE, true);
    const FrameScene scene;
    std::vector<uint32_t> colors;
    for (const FrameBox& b : scene.Boxes) colors.push_back(ColorCode_FromRgb(b.r, b.g, b.b));
    for (auto _ : state) {
        Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
        for (auto [x, y] : scene.Sprites) Graphics_DrawImage_At(x, y, sprite, 1);
        Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
        for (size_t i = 0; i < scene.Boxes.size(); ++i) {
            const FrameBox& b = scene.Boxes[i];
            Graphics_DrawShape_FilledRect(b.x1, b.y1, b.x2, b.y2, colors[i]);
        }
        benchmark::ClobberMemory();
    }
}

// The sprite as an ARGB8888 surface.
SDL_Surface* SdlSpriteSurface(int size) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr) FillSpritePixels(static_cast<uint8_t*>(surface->pixels), surface->pitch, size);
    return surface;
}

// The same frame through SDL2's software renderer on a 640 x 480 ARGB8888
// surface: blended texture copies, then rectangles blended at alpha 128.
void Sdl2Software_Frame(benchmark::State& state) {
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = screen != nullptr ? SDL_CreateSoftwareRenderer(screen) : nullptr;
    SDL_Surface* spriteSurface = SdlSpriteSurface(SPRITE_SIZE);
    SDL_Texture* sprite =
        renderer != nullptr && spriteSurface != nullptr ? SDL_CreateTextureFromSurface(renderer, spriteSurface) : nullptr;
    if (sprite == nullptr) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_SetTextureBlendMode(sprite, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        const FrameScene scene;
        for (auto _ : state) {
            for (auto [x, y] : scene.Sprites) {
                const SDL_Rect target{x, y, SPRITE_SIZE, SPRITE_SIZE};
                SDL_RenderCopy(renderer, sprite, nullptr, &target);
            }
            for (const FrameBox& b : scene.Boxes) {
                const SDL_Rect box{b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1};
                SDL_SetRenderDrawColor(renderer, Uint8(b.r), Uint8(b.g), Uint8(b.b), 128);
                SDL_RenderFillRect(renderer, &box);
            }
            // The renderer queues draws; the frame is done once they reach the surface.
            SDL_RenderFlush(renderer);
            benchmark::DoNotOptimize(screen->pixels);
            benchmark::ClobberMemory();
        }
    }
    if (sprite != nullptr) SDL_DestroyTexture(sprite);
    if (spriteSurface != nullptr) SDL_FreeSurface(spriteSurface);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (screen != nullptr) SDL_FreeSurface(screen);
}

}  // namespace

BENCHMARK(FrontEnd_DrawImageAt1x1);
BENCHMARK(Direct_MemImgDrawImage1x1);
BENCHMARK(FrontEnd_FilledRect1x1);
BENCHMARK(Direct_MemImgFilledBox1x1);
BENCHMARK(FrontEnd_Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(Sdl2Software_Frame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
