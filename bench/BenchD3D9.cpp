// The Direct3D 9 back end's processor time on the recording stand-in device
// (tests/Library/Main/D3D9FakeDevice): 1,000 sprites of one graph appended
// to the batch and drawn, per iteration, on the shader path and on the stage
// path. The bound is 50 us per 1,000 sprites. Counters: "draws" the
// device draw calls per 1,000 sprites.
#include <benchmark/benchmark.h>

#include "Library/Main/D3D9FakeDevice.h"
#include "TvD3D9.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

constexpr int SPRITES = 1000;
constexpr int SPRITE_SIZE = 32;
constexpr int SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;

void BenchD3D9_Start() {
    D3D9Fake_SetScreen(SCREEN_WIDTH, SCREEN_HEIGHT);
    Graphics_D3D9_InitBackEnd();
    Graphics_D3D9_InitDeviceState();
}

void BenchD3D9_Sprites(benchmark::State& state, int shaders) {
    D3D9FakeDevice fake;
    BenchD3D9_Start();
    D3D9FakeGraph g(fake, SPRITE_SIZE, SPRITE_SIZE, true);
    GraphicsState.ShadersUsable = shaders;
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_ALPHA;
    GraphicsState.Draw.BlendParam = 200;
    const int drawsBefore = fake.Draws;
    for (auto _ : state) {
        for (int i = 0; i < SPRITES; ++i)
            Graphics_D3D9_DrawImage(i % 600, (i * 7) % 440, 0.0f, 0.0f, &g.Graph, nullptr, 1, 1);
        Graphics_D3D9_FlushVertexBatch(0);
        fake.Calls.clear();
    }
    state.counters["draws"] =
        benchmark::Counter(double(fake.Draws - drawsBefore) / double(state.iterations()), benchmark::Counter::kDefaults);
    Graphics_D3D9_EndGraphics();
}

void BM_D3D9_1000Sprites_ShaderPath(benchmark::State& state) { BenchD3D9_Sprites(state, 1); }
void BM_D3D9_1000Sprites_StagePath(benchmark::State& state) { BenchD3D9_Sprites(state, 0); }

}  // namespace

BENCHMARK(BM_D3D9_1000Sprites_ShaderPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D3D9_1000Sprites_StagePath)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
