// The Direct3D 11 back end's processor cost, on the recording stand-in of
// the tests (no driver): the time for 1,000 batched 32 x 32 sprites (front
// end, draw preparation, batch and flush), and the device calls of a busy
// frame - a 20 x 15 tile map from one atlas, 200 sprites from two graphs,
// pictures in three blend modes, rectangles, circles and a line of shapes.
// The batch must batch: the frame's Draw calls may not exceed its texture
// and state changes plus one. The peer is SDL2's renderer drawing the same
// 1,000 sprites (its software renderer: it fills the pixels too, which the
// stand-in does not, so the ratio bounds the back end's share from above).
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Library/Main/D3D11FakeCalls.h"
#include "TvBaseImage.h"
#include "TvD3D11Pipeline.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr int SPRITES = 1000, SPRITE_SIZE = 32;
constexpr int TILE = 32, TILES_X = 20, TILES_Y = 15;

// Direct3D 11 on the stand-in for one benchmark, drawing into the back
// buffer; the stand-in keeps no vertices.
class FakeDevice {
public:
    FakeDevice() : table_(Graphics_D3D11_MakeBackendTable()) {
        kept_ = Graphics_SetBackendTable(GRAPHICS_API_D3D11, &table_);
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(SCREEN_W, SCREEN_H, 32, 0);
        Graphics_StartUp();
        LibraryState.Initialised = 1;
        Fake11.RecordDraws = false;
    }
    ~FakeDevice() {
        Graphics_ShutDown();
        LibraryState.Initialised = 0;
        Graphics_SetBackendTable(GRAPHICS_API_D3D11, kept_);
    }
    bool Ready() const { return GraphicsState.Api == GRAPHICS_API_D3D11; }

    static int MakeGraph(int width, int height) {
        BASEIMAGE image{};
        if (BaseImage_CreateArgb8(width, height, &image) != 0) return -1;
        std::memset(image.Pixels, 0x80, size_t(image.Pitch) * size_t(height));
        const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
        BaseImage_Release(&image);
        return graph;
    }

private:
    Fake11Scope fake_;
    GRAPHICS_BACKEND table_;
    const GRAPHICS_BACKEND* kept_ = nullptr;
};

void BM_D3D11_ThousandBatchedSprites(benchmark::State& state) {
    FakeDevice device;
    const int sprite = FakeDevice::MakeGraph(SPRITE_SIZE, SPRITE_SIZE);
    if (!device.Ready() || sprite < 0) {
        state.SkipWithError("Direct3D 11 did not start on the stand-in");
        return;
    }
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 200);
    for (auto _ : state) {
        for (int i = 0; i < SPRITES; ++i) Graphics_DrawImage_At((i * 37) % SCREEN_W, (i * 53) % SCREEN_H, sprite, 1);
        Graphics_D3D11_FlushBatch(-1, 0);
        Fake11.Calls.clear();
    }
    state.counters["draws_per_1000"] =
        benchmark::Counter(double(Fake11.DrawCount) / double(state.iterations()), benchmark::Counter::kDefaults);
}
BENCHMARK(BM_D3D11_ThousandBatchedSprites)->Unit(benchmark::kMicrosecond);

// The peer: the same sprites, blended, through SDL2's renderer into a
// 640 x 480 surface, flushed once per thousand.
void BM_SDL2_ThousandSprites(benchmark::State& state) {
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = screen != nullptr ? SDL_CreateSoftwareRenderer(screen) : nullptr;
    SDL_Texture* sprite = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                  SDL_TEXTUREACCESS_STATIC, SPRITE_SIZE, SPRITE_SIZE)
                                              : nullptr;
    if (sprite == nullptr) {
        state.SkipWithError(SDL_GetError());
    } else {
        std::string pixels(size_t(SPRITE_SIZE) * SPRITE_SIZE * 4, char(0x80));
        SDL_UpdateTexture(sprite, nullptr, pixels.data(), SPRITE_SIZE * 4);
        SDL_SetTextureBlendMode(sprite, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(sprite, 200);
        for (auto _ : state) {
            for (int i = 0; i < SPRITES; ++i) {
                const SDL_Rect target{(i * 37) % SCREEN_W, (i * 53) % SCREEN_H, SPRITE_SIZE, SPRITE_SIZE};
                SDL_RenderCopy(renderer, sprite, nullptr, &target);
            }
            SDL_RenderFlush(renderer);
        }
    }
    if (sprite != nullptr) SDL_DestroyTexture(sprite);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (screen != nullptr) SDL_FreeSurface(screen);
}
BENCHMARK(BM_SDL2_ThousandSprites)->Unit(benchmark::kMicrosecond);

struct FRAME_GRAPHS {
    int Atlas, Hero, Enemy, Picture;
};

// One frame as the player draws it: map, characters, pictures, windows.
// Returns the texture and state changes it asks for.
int DrawBusyFrame(const FRAME_GRAPHS& g) {
    int changes = 0;
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    for (int y = 0; y < TILES_Y; ++y)
        for (int x = 0; x < TILES_X; ++x) Graphics_DrawImage_At(x * TILE, y * TILE, g.Atlas, 1);
    changes += 1;  // the atlas
    for (int i = 0; i < 100; ++i) Graphics_DrawImage_At((i * 29) % SCREEN_W, (i * 31) % SCREEN_H, g.Hero, 1);
    for (int i = 0; i < 100; ++i) Graphics_DrawImage_At((i * 41) % SCREEN_W, (i * 17) % SCREEN_H, g.Enemy, 1);
    changes += 2;  // two character sheets
    for (int mode : {MEMIMG_BLEND_ALPHA, MEMIMG_BLEND_ADD, MEMIMG_BLEND_SUB}) {
        Graphics_SetBlendMode(mode, 160);
        Graphics_DrawImage_Rotate(320.0f, 240.0f, 1.5, 0.3, g.Picture, 1, 0, 0);
        changes += 2;  // the blend mode, and the picture's texture (or back to it)
    }
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    for (int i = 0; i < 8; ++i) Graphics_DrawShape_Rect(20, 300 + i * 20, 620, 315 + i * 20, 0x202060, 1);
    changes += 2;  // untextured, the blend mode
    for (int i = 0; i < 4; ++i) Graphics_DrawShape_Circle(100 + i * 120, 100, 30, 0xFFFFFF, 1, 1);
    changes += 4;  // each circle goes to the device at once
    Graphics_D3D11_FlushBatch(-1, 0);
    return changes;
}

void BM_D3D11_BusyFrameDeviceCalls(benchmark::State& state) {
    FakeDevice device;
    const FRAME_GRAPHS graphs = {FakeDevice::MakeGraph(TILE, TILE), FakeDevice::MakeGraph(24, 32),
                                 FakeDevice::MakeGraph(24, 32), FakeDevice::MakeGraph(256, 128)};
    if (!device.Ready() || graphs.Atlas < 0 || graphs.Picture < 0) {
        state.SkipWithError("Direct3D 11 did not start on the stand-in");
        return;
    }
    DrawBusyFrame(graphs);  // the first frame makes the state objects
    int changes = 0, maps = 0, draws = 0, stateObjects = 0, calls = 0;
    for (auto _ : state) {
        Fake11.Calls.clear();
        const int before = Fake11.DrawCount;
        changes = DrawBusyFrame(graphs);
        draws = Fake11.DrawCount - before;
        calls = int(Fake11.Calls.size());
        maps = stateObjects = 0;
        for (const std::string& call : Fake11.Calls) {
            maps += call == "Map" ? 1 : 0;
            stateObjects += call.rfind("Create", 0) == 0 && call.find("State") != std::string::npos ? 1 : 0;
        }
    }
    if (draws > changes + 1) state.SkipWithError("the batch did not batch: more draws than changes + 1");
    state.counters["draws"] = draws;
    state.counters["changes_plus_one"] = changes + 1;
    state.counters["maps"] = maps;
    state.counters["state_objects"] = stateObjects;
    state.counters["device_calls"] = calls;
}
BENCHMARK(BM_D3D11_BusyFrameDeviceCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
