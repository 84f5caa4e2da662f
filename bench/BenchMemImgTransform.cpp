// Rotated images and four-corner transforms on a 640x480 32-bit destination,
// against pixman's transformed composite of the same images (nearest filter,
// no repeat). Counter "s_per_px": time per destination pixel of the images'
// own area.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "TvMemImg.h"

using namespace Tovix;

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;

// B5: 20 rotated 128x128 images, angle 0.7, scale 1.5, mode 1 at 128.
constexpr int ROTATED_SIZE = 128, ROTATED_COUNT = 20;
constexpr float ROTATED_ANGLE = 0.7f, ROTATED_SCALE = 1.5f;
// B6: 10 textured 320x240 quads, mode 0.
constexpr int QUAD_W = 320, QUAD_H = 240, QUAD_COUNT = 10;

std::vector<uint32_t> RandomPixels(int count) {
    std::mt19937 rng(7);
    std::vector<uint32_t> out(static_cast<size_t>(count));
    for (auto& v : out) v = rng() | 0xFF000000u;
    return out;
}

std::vector<std::pair<int, int>> Centres(int count) {
    std::mt19937 rng(42);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < count; ++i) out.push_back({int(rng() % SCREEN_W), int(rng() % SCREEN_H)});
    return out;
}

// A quad turned by 0.3 and sheared a little about a centre: where the
// source's top-left, top-right, bottom-left and bottom-right corners land.
void QuadCorners(int cx, int cy, double corners[8]) {
    const double c = std::cos(0.3), s = std::sin(0.3), shear = 0.2;
    const double u[4] = {-QUAD_W / 2.0, QUAD_W / 2.0, -QUAD_W / 2.0, QUAD_W / 2.0};
    const double v[4] = {-QUAD_H / 2.0, -QUAD_H / 2.0, QUAD_H / 2.0, QUAD_H / 2.0};
    for (int i = 0; i < 4; ++i) {
        const double x = u[i] + shear * v[i], y = v[i];
        corners[2 * i] = std::round(cx + c * x - s * y);
        corners[2 * i + 1] = std::round(cy + s * x + c * y);
    }
}

void Report(benchmark::State& state, double pixels) {
    state.counters["s_per_px"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}

struct Screen {
    MEMIMG screen{}, source{};
    Screen(int width, int height) {
        MemImg_BuildBlendTables();
        MemImg_SetBrightColor(0xFFFFFF);
        MemImg_SetBlendImageRamp(128, 255);
        const int32_t clip[4] = {0, 0, SCREEN_W, SCREEN_H};
        MemImg_SetClipRect(clip);
        MemImg_SetupPlain(&screen, SCREEN_W, SCREEN_H, MEMIMG_KIND_XRGB8888);
        std::memset(screen.Pixels, 0x40, size_t(screen.Store->Pitch) * SCREEN_H);
        MemImg_Setup(&source, width, height, -1, 0, MEMIMG_KIND_XRGB8888, 0, 0, 0, nullptr);
        const std::vector<uint32_t> pixels = RandomPixels(width * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(source.Pixels + y * source.Store->Pitch, &pixels[size_t(y) * width], size_t(width) * 4);
    }
    ~Screen() {
        MemImg_Release(&source);
        MemImg_Release(&screen);
    }
};

void B5_Rotated(benchmark::State& state) {
    Screen scene(ROTATED_SIZE, ROTATED_SIZE);
    const auto centres = Centres(ROTATED_COUNT);
    MemImg_SetBlendMode(1, 128);
    for (auto _ : state) {
        for (auto [x, y] : centres)
            MemImg_DrawRotated(&scene.screen, &scene.source, x, y, ROTATED_ANGLE, ROTATED_SCALE, ROTATED_SCALE, 0, 0,
                               0, nullptr);
        benchmark::ClobberMemory();
    }
    Report(state, double(ROTATED_SIZE * ROTATED_SCALE) * ROTATED_SIZE * ROTATED_SCALE * ROTATED_COUNT);
}
BENCHMARK(B5_Rotated)->Unit(benchmark::kMicrosecond);

void B6_FourCorner(benchmark::State& state) {
    Screen scene(QUAD_W, QUAD_H);
    const auto centres = Centres(QUAD_COUNT);
    std::vector<std::vector<int32_t>> quads;
    for (auto [x, y] : centres) {
        double corners[8];
        QuadCorners(x, y, corners);
        quads.emplace_back(corners, corners + 8);
    }
    MemImg_SetBlendMode(0, 255);
    for (auto _ : state) {
        for (const auto& q : quads) MemImg_DrawFourCorner(&scene.screen, &scene.source, q.data(), 0, nullptr);
        benchmark::ClobberMemory();
    }
    Report(state, double(QUAD_W) * QUAD_H * QUAD_COUNT);
}
BENCHMARK(B6_FourCorner)->Unit(benchmark::kMicrosecond);

// ---- pixman ----

struct PixmanScreen {
    std::vector<uint32_t> screenBits, sourceBits;
    pixman_image_t *screen, *source, *mask = nullptr;
    int width, height;
    PixmanScreen(int w, int h, int maskAlpha) : width(w), height(h) {
        screenBits.assign(size_t(SCREEN_W) * SCREEN_H, 0x40404040u);
        screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, SCREEN_W, SCREEN_H, screenBits.data(), SCREEN_W * 4);
        sourceBits = RandomPixels(w * h);
        source = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, sourceBits.data(), w * 4);
        pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(source, PIXMAN_REPEAT_NONE);
        if (maskAlpha < 255) {
            const pixman_color_t colour{0, 0, 0, uint16_t(maskAlpha * 257)};
            mask = pixman_image_create_solid_fill(&colour);
        }
    }
    ~PixmanScreen() {
        if (mask) pixman_image_unref(mask);
        pixman_image_unref(source);
        pixman_image_unref(screen);
    }
    // Draws the source through the affine map destination -> source
    // (x, y) -> (a x + b y + c, d x + e y + f) over the destination box.
    void Draw(const double m[6], const double box[4]) {
        pixman_f_transform f;
        pixman_f_transform_init_identity(&f);
        f.m[0][0] = m[0], f.m[0][1] = m[1], f.m[0][2] = m[2];
        f.m[1][0] = m[3], f.m[1][1] = m[4], f.m[1][2] = m[5];
        pixman_transform t;
        pixman_transform_from_pixman_f_transform(&t, &f);
        pixman_image_set_transform(source, &t);
        const int x0 = std::max(0, int(box[0])), y0 = std::max(0, int(box[1]));
        const int x1 = std::min(SCREEN_W, int(box[2]) + 1), y1 = std::min(SCREEN_H, int(box[3]) + 1);
        if (x1 > x0 && y1 > y0)
            pixman_image_composite32(PIXMAN_OP_OVER, source, mask, screen, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
    }
};

void BoxOf(const double corners[8], double box[4]) {
    box[0] = box[2] = corners[0];
    box[1] = box[3] = corners[1];
    for (int i = 1; i < 4; ++i) {
        box[0] = std::min(box[0], corners[2 * i]);
        box[2] = std::max(box[2], corners[2 * i]);
        box[1] = std::min(box[1], corners[2 * i + 1]);
        box[3] = std::max(box[3], corners[2 * i + 1]);
    }
}

void Pixman_B5_Rotated(benchmark::State& state) {
    PixmanScreen scene(ROTATED_SIZE, ROTATED_SIZE, 128);
    const auto centres = Centres(ROTATED_COUNT);
    const double c = std::cos(ROTATED_ANGLE), s = std::sin(ROTATED_ANGLE), k = 1.0 / ROTATED_SCALE;
    const double half = ROTATED_SIZE / 2.0, reach = half * ROTATED_SCALE * (std::fabs(c) + std::fabs(s));
    for (auto _ : state) {
        for (auto [x, y] : centres) {
            const double m[6] = {c * k, s * k, half - k * (c * x + s * y), -s * k, c * k, half - k * (-s * x + c * y)};
            const double box[4] = {x - reach, y - reach, x + reach, y + reach};
            scene.Draw(m, box);
        }
        benchmark::ClobberMemory();
    }
    Report(state, double(ROTATED_SIZE * ROTATED_SCALE) * ROTATED_SIZE * ROTATED_SCALE * ROTATED_COUNT);
}
BENCHMARK(Pixman_B5_Rotated)->Unit(benchmark::kMicrosecond);

void Pixman_B6_FourCorner(benchmark::State& state) {
    PixmanScreen scene(QUAD_W, QUAD_H, 255);
    const auto centres = Centres(QUAD_COUNT);
    struct Quad {
        double m[6], box[4];
    };
    std::vector<Quad> quads;
    for (auto [x, y] : centres) {
        double corners[8];
        QuadCorners(x, y, corners);
        // Invert the map source -> destination given by three corners.
        const double ax = (corners[2] - corners[0]) / QUAD_W, bx = (corners[4] - corners[0]) / QUAD_H;
        const double ay = (corners[3] - corners[1]) / QUAD_W, by = (corners[5] - corners[1]) / QUAD_H;
        const double det = ax * by - bx * ay;
        Quad q;
        q.m[0] = by / det, q.m[1] = -bx / det, q.m[3] = -ay / det, q.m[4] = ax / det;
        q.m[2] = -(q.m[0] * corners[0] + q.m[1] * corners[1]);
        q.m[5] = -(q.m[3] * corners[0] + q.m[4] * corners[1]);
        BoxOf(corners, q.box);
        quads.push_back(q);
    }
    for (auto _ : state) {
        for (const Quad& q : quads) scene.Draw(q.m, q.box);
        benchmark::ClobberMemory();
    }
    Report(state, double(QUAD_W) * QUAD_H * QUAD_COUNT);
}
BENCHMARK(Pixman_B6_FourCorner)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
