// Software renderer scenes on a 640x480 destination, 32-bit and 16-bit,
// against pixman compositing the same rectangles (OVER / SRC / ADD) and a
// memcpy of the same bytes. Counter "s_per_px": time per destination pixel.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "TvMemImg.h"

using namespace Tovix;

namespace {

// Times the software renderer's image and oval drawing, then pixman and memcpy on matching
// rectangles. A Sprite gives size and number of draws, Positions turns it into a repeatable list
// of places, and Scene or PixmanScene supplies the target and source pixels. Both scene types use
// the same generator seed, so keyed and alpha sources skip the same pixels. The renderer's blend
// tables, brightness, clip rectangle and blend mode are global: a Scene sets the first three, and
// the benchmark must choose the mode itself before drawing.
constexpr int SCREEN_W = 640, SCREEN_H = 480;

// One kind of rectangle and how many of them make up an iteration.
struct Sprite {
    int width, height, count;
};

// The scenes: B1 tiles, B2 alpha sprites, B3 pictures, B4 glyphs.
constexpr Sprite TILES{16, 16, 3 * 1200};
// 48 x 48 x 100 is 230,400 pixels, three quarters of the screen's 307,200.
constexpr Sprite SPRITES{48, 48, 100};
// Each picture covers the whole screen, so an iteration fills it four times.
constexpr Sprite PICTURES{SCREEN_W, SCREEN_H, 4};
constexpr Sprite GLYPHS{24, 24, 400};

// The places are the same on each call because the seed is fixed, so the renderer, pixman and
// memcpy work on the same rectangles. All of them lie fully inside the screen, and MemcpyScene
// depends on that, as it does no clipping.
std::vector<std::pair<int, int>> Positions(const Sprite& s) {
    std::mt19937 rng(42);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < s.count; ++i) {
        // Width 16 is what selects the tile grid. 1200 cells are 40 x 30 tiles, one full screen; i
        // = 1241 is cell 41 of the second layer, at (16, 16).
        if (s.width == 16) {  // a map: the screen tiled, layer after layer
            const int cell = i % 1200;
            out.push_back({(cell % 40) * 16, (cell / 40) * 16});
        } else {
            // The + 1 lets a rectangle touch the right or lower edge: for width 48, x runs from 0
            // to 592. For a full-screen picture both ranges shrink to the single value 0.
            out.push_back({int(rng() % uint32_t(SCREEN_W - s.width + 1)), int(rng() % uint32_t(SCREEN_H - s.height + 1))});
        }
    }
    return out;
}

// KEYED sources have a border of value 0 as the colour key, ALPHA sources carry an alpha value in
// each pixel, OPAQUE sources have nothing to skip.
enum SourceKind { KEYED, ALPHA, OPAQUE };

// Whole-image uploads, as the game's sprites come, leave a run table of the
// transparent, opaque and partial runs, which keyed draws then walk.
bool BuildRunTable(MEMIMG& image) {
    // Saved so that the upload cannot change how the image is drawn afterwards.
    const int keep = image.Store->UseTransparency;
    // The pixels are copied out because the upload writes into the same image; the copy also
    // serves for the comparison at the end.
    std::vector<uint8_t> copy(image.Store->Pixels, image.Store->Pixels + size_t(image.Store->Pitch) * image.Height);
    BASEIMAGE upload{};
    upload.Width = image.Width;
    upload.Height = image.Height;
    upload.Pitch = image.Store->Pitch;
    upload.Pixels = copy.data();
    // Using the image's own format and pitch means the upload should not have to convert anything.
    upload.Format = *image.Store->ColorFormat;
    upload.MipLevels = 1;
    const bool built = MemImg_CopyFromBaseImage(&upload, nullptr, &image, 0, 0, image.Width, image.Height, 0, 0, 0) >= 0;
    image.Store->UseTransparency = keep;
    // Besides a valid table, the pixels must be unchanged, otherwise the run-table benchmark would
    // draw a different picture from the plain one.
    return built && image.Store->RunTableValid == 1 &&
           std::memcmp(copy.data(), image.Store->Pixels, copy.size()) == 0;
}

// A filled screen and one source image. Constructing it also sets the renderer's global drawing
// state, so construct it before setting the blend mode.
struct Scene {
    MEMIMG screen{}, source{};
    bool runTableBuilt = false;
    // kind is the benchmark's argument: 1 for 32 bits, 0 for 16 bits.
    Scene(int kind, const Sprite& s, SourceKind sourceKind, bool withRunTable = false) {
        MemImg_BuildBlendTables();
        MemImg_SetBrightColor(0xFFFFFF);
        MemImg_SetBlendImageRamp(128, 255);
        const int32_t clip[4] = {0, 0, SCREEN_W, SCREEN_H};
        MemImg_SetClipRect(clip);
        MemImg_SetupPlain(&screen, SCREEN_W, SCREEN_H, kind);
        // PixmanScene fills its screen with the same byte, so both blend over the same starting
        // background.
        std::memset(screen.Pixels, 0x40, size_t(screen.Store->Pitch) * SCREEN_H);
        MemImg_Setup(&source, s.width, s.height, -1, 0, kind, 0, sourceKind == ALPHA, withRunTable ? 1 : 0, nullptr);
        // The seed and the order of the draws, one per pixel along the rows, must stay equal to
        // those in PixmanScene::FillLikeScene.
        std::mt19937 rng(7);
        const int bytes = source.Store->ColorFormat->BytesPerPixel;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // Setting a bit in each byte keeps an inner pixel from being 0, the key value, in
                // 16 bits as well as in 32.
                uint32_t v = rng() | 0x01010101u;
                // The border is three pixels wide. In a 16 x 16 tile that leaves 10 x 10 pixels to
                // draw, 100 of 256.
                const bool edge = x < 3 || y < 3 || x >= s.width - 3 || y >= s.height - 3;
                if (sourceKind == KEYED && edge) v = 0;
                if (sourceKind == ALPHA) {
                    // Transparent border, every fifth diagonal half transparent, the rest opaque.
                    const uint32_t a = edge ? 0 : (x + y) % 5 == 0 ? 128 : 255;
                    // Alpha goes directly above the colour: bits 24 to 31 for 32-bit colour, bits
                    // 16 to 23 for 16-bit colour.
                    v = kind == 1 ? (v & 0xFFFFFF) | a << 24 : (v & 0xFFFF) | a << 16;
                }
                // Copies the low bytes of v, as many as the source's own format has, which assumes
                // a little-endian machine.
                std::memcpy(source.Pixels + y * source.Store->Pitch + x * bytes, &v, size_t(bytes));
            }
        // Has to follow the filling, because the table describes the pixels as they are at the
        // upload.
        if (withRunTable) runTableBuilt = BuildRunTable(source);
    }
    ~Scene() {
        MemImg_Release(&source);
        MemImg_Release(&screen);
    }
};

// Counts the whole rectangles, including pixels that are skipped. TILES gives 16 x 16 x 3600 =
// 921,600 pixels an iteration, three full screens.
void Report(benchmark::State& state, const Sprite& s) {
    const double pixels = double(s.width) * s.height * s.count;
    // Seconds per pixel; shown with an "n" prefix for nanoseconds.
    state.counters["s_per_px"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}

// Builds the scene and the places untimed, then times the draws alone. The screen is not cleared
// between iterations, so each one draws over the result of the last.
void DrawScene(benchmark::State& state, const Sprite& s, SourceKind kind, int mode, int param,
               bool withRunTable = false) {
    Scene scene(int(state.range(0)), s, kind, withRunTable);
    // Without this check the plain path could be timed under the run table's name.
    if (withRunTable && !scene.runTableBuilt) return state.SkipWithError("the upload built no run table");
    const auto positions = Positions(s);
    MemImg_SetBlendMode(mode, param);
    for (auto _ : state) {
        // Opaque sources are drawn with the transparency argument 0, the other two kinds with 1.
        for (auto [x, y] : positions) MemImg_DrawImage(&scene.screen, &scene.source, x, y, kind == OPAQUE ? 0 : 1, nullptr);
        benchmark::ClobberMemory();
    }
    Report(state, s);
}

// The pixman benchmarks further down pair up by mode: mode 0 with OVER and no mask, mode 1 at 128
// with OVER and a mask of 128, mode 2 with ADD.
void B1_Tiles(benchmark::State& state) { DrawScene(state, TILES, KEYED, 0, 255); }
void B2_SpritesCopy(benchmark::State& state) { DrawScene(state, SPRITES, ALPHA, 0, 255); }
// The same sprites with the run table of an upload, the way the game's
// sprites are drawn.
void B2_SpritesCopyRunTable(benchmark::State& state) { DrawScene(state, SPRITES, ALPHA, 0, 255, true); }
void B2_SpritesAlpha128(benchmark::State& state) { DrawScene(state, SPRITES, ALPHA, 1, 128); }
void B3_PicturesAlpha128(benchmark::State& state) { DrawScene(state, PICTURES, OPAQUE, 1, 128); }
void B3_PicturesAdd255(benchmark::State& state) { DrawScene(state, PICTURES, OPAQUE, 2, 255); }
void B4_Glyphs(benchmark::State& state) { DrawScene(state, GLYPHS, KEYED, 0, 255); }

// The argument is the scene's kind, 32 bits first and then 16.
BENCHMARK(B1_Tiles)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(B2_SpritesCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(B2_SpritesCopyRunTable)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(B2_SpritesAlpha128)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(B3_PicturesAlpha128)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(B3_PicturesAdd255)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(B4_Glyphs)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// B1-B4 as one frame: the budget the renderer aims at.
void B1to4_Frame(benchmark::State& state) {
    const int kind = int(state.range(0));
    // Each scene has its own screen, but all draws go to that of tiles; the others supply their
    // sources.
    Scene tiles(kind, TILES, KEYED), sprites(kind, SPRITES, ALPHA), pictures(kind, PICTURES, OPAQUE),
        glyphs(kind, GLYPHS, KEYED);
    // Computed before the loop so that the generator's time is not measured.
    const auto tileAt = Positions(TILES), spriteAt = Positions(SPRITES), pictureAt = Positions(PICTURES),
               glyphAt = Positions(GLYPHS);
    for (auto _ : state) {
        // Set inside the loop because the frame changes the mode as it goes. The order is tiles,
        // sprites, the sprites and pictures at 128, the pictures added, and glyphs on top:
        // 4,070,400 pixels in all, or 13.25 screens.
        MemImg_SetBlendMode(0, 255);
        for (auto [x, y] : tileAt) MemImg_DrawImage(&tiles.screen, &tiles.source, x, y, 1, nullptr);
        for (auto [x, y] : spriteAt) MemImg_DrawImage(&tiles.screen, &sprites.source, x, y, 1, nullptr);
        MemImg_SetBlendMode(1, 128);
        for (auto [x, y] : spriteAt) MemImg_DrawImage(&tiles.screen, &sprites.source, x, y, 1, nullptr);
        for (auto [x, y] : pictureAt) MemImg_DrawImage(&tiles.screen, &pictures.source, x, y, 0, nullptr);
        MemImg_SetBlendMode(2, 255);
        for (auto [x, y] : pictureAt) MemImg_DrawImage(&tiles.screen, &pictures.source, x, y, 0, nullptr);
        MemImg_SetBlendMode(0, 255);
        for (auto [x, y] : glyphAt) MemImg_DrawImage(&tiles.screen, &glyphs.source, x, y, 1, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(B1to4_Frame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// B7: 50 filled ovals in mode 1, and one oval 2000 x 1.
void B7_Ovals(benchmark::State& state) {
    // Needed for its screen and the global drawing state; the source image is not drawn.
    Scene scene(int(state.range(0)), SPRITES, OPAQUE);
    MemImg_SetBlendMode(1, 128);
    std::mt19937 rng(3);
    std::vector<std::pair<int, int>> centres;
    // Centres may lie anywhere on the screen, so ovals near an edge are partly clipped.
    for (int i = 0; i < 50; ++i) centres.push_back({int(rng() % SCREEN_W), int(rng() % SCREEN_H)});
    for (auto _ : state) {
        for (auto [x, y] : centres) MemImg_DrawOval(&scene.screen, x, y, 50, 30, 0x123456, 1, 0, 0);
        benchmark::ClobberMemory();
    }
    // Radii 50 and 30 give a box of 101 x 61 pixels. The counter divides by whole boxes, including
    // corners and clipped parts, so it is lower than the time per painted pixel.
    Report(state, Sprite{101, 61, 50});
}
void B7_ThinOval(benchmark::State& state) {
    Scene scene(int(state.range(0)), SPRITES, OPAQUE);
    MemImg_SetBlendMode(1, 128);
    for (auto _ : state) {
        // With a horizontal radius of 1000 around x = 320, the oval runs from -680 to 1320, far
        // past both sides of the screen, so clipping long rows is part of what is timed.
        MemImg_DrawOval(&scene.screen, 320, 240, 1000, 1, 0x123456, 1, 0, 0);
        MemImg_DrawOval(&scene.screen, 320, 240, 1000, 1, 0x123456, 0, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(B7_Ovals)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(B7_ThinOval)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// ---- peers ----

struct PixmanScene {
    // The pixman images work directly on this memory, so the vectors must not be resized once the
    // images exist, and must outlive them.
    std::vector<uint32_t> screenBits, sourceBits;
    pixman_image_t *screen = nullptr, *source = nullptr, *mask = nullptr;
    PixmanScene(int kind, const Sprite& s, SourceKind sourceKind, int maskAlpha) {
        const pixman_format_code_t screenFormat = kind == 1 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5;
        // Keyed and alpha sources are 32-bit with alpha even for a 16-bit screen, so there pixman
        // also converts the colours.
        const pixman_format_code_t sourceFormat =
            sourceKind == OPAQUE ? (kind == 1 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5) : PIXMAN_a8r8g8b8;
        const int screenStride = kind == 1 ? SCREEN_W * 4 : SCREEN_W * 2;
        screenBits.assign(size_t(screenStride / 4) * SCREEN_H, 0x40404040u);
        screen = pixman_image_create_bits(screenFormat, SCREEN_W, SCREEN_H, screenBits.data(), screenStride);
        // pixman wants row lengths in multiples of four bytes, so they are rounded up: five 16-bit
        // pixels take 10 bytes and get 12.
        const int sourceStride = (PIXMAN_FORMAT_BPP(sourceFormat) / 8 * s.width + 3) / 4 * 4;
        sourceBits.assign(size_t(sourceStride / 4) * s.height, 0);
        if (sourceKind == OPAQUE) {
            std::mt19937 rng(7);
            // Random values of its own rather than the Scene's: with nothing to skip, the exact
            // colours are not matched here.
            for (auto& v : sourceBits) v = rng() | 0xFF000000u;
        } else {
            FillLikeScene(kind, s, sourceKind);
        }
        source = pixman_image_create_bits(sourceFormat, s.width, s.height, sourceBits.data(), sourceStride);
        if (maskAlpha < 255) {
            // Widens 8 bits to 16: 128 * 257 = 32896 (0x8080), and 255 would become 65535. At 255
            // no mask is made, so pixman is spared a multiplication by one.
            const pixman_color_t colour{0, 0, 0, uint16_t(maskAlpha * 257)};
            mask = pixman_image_create_solid_fill(&colour);
        }
    }
    // The pixels of the renderer's own scene (the same draws of the same
    // generator), premultiplied as pixman takes them: the colour-key and
    // transparent borders become alpha 0, so both skip the same pixels.
    void FillLikeScene(int kind, const Sprite& s, SourceKind sourceKind) {
        std::mt19937 rng(7);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // Drawn for border pixels too, although their value is dropped, so that the
                // sequence stays in step with Scene.
                const uint32_t v = rng() | 0x01010101u;
                const bool edge = x < 3 || y < 3 || x >= s.width - 3 || y >= s.height - 3;
                // Keyed sources are fully opaque inside the border; alpha sources have 128 on each
                // fifth diagonal, as in Scene.
                const uint32_t alpha = edge ? 0 : sourceKind == KEYED || (x + y) % 5 != 0 ? 255 : 128;
                const uint32_t colour = kind == 1 ? v & 0xFFFFFF : Expand565(v & 0xFFFF);
                // Indexing by width is right because these sources have four bytes a pixel and
                // hence no padding.
                sourceBits[size_t(y) * s.width + x] = Premultiplied(colour, alpha);
            }
    }
    // Repeats the top bits in the low ones so that the full range is reached: red 31 becomes 255,
    // red 16 becomes 128 + 4 = 132.
    static uint32_t Expand565(uint32_t v) {
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    // Scales each colour byte by alpha and rounds down: 200 at alpha 128 becomes 100. At alpha 0
    // the whole pixel is 0.
    static uint32_t Premultiplied(uint32_t colour, uint32_t alpha) {
        uint32_t out = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8) out |= (((colour >> shift) & 255) * alpha / 255) << shift;
        return out;
    }
    ~PixmanScene() {
        // mask is null when the scene was built with alpha 255.
        if (mask) pixman_image_unref(mask);
        pixman_image_unref(source);
        pixman_image_unref(screen);
    }
};

// The pixman counterpart of DrawScene: same places, same count, same counter.
void PixmanScene_(benchmark::State& state, const Sprite& s, SourceKind kind, pixman_op_t op, int maskAlpha) {
    PixmanScene scene(int(state.range(0)), s, kind, maskAlpha);
    const auto positions = Positions(s);
    for (auto _ : state) {
        for (auto [x, y] : positions)
            pixman_image_composite32(op, scene.source, scene.mask, scene.screen, 0, 0, 0, 0, x, y, s.width, s.height);
        benchmark::ClobberMemory();
    }
    Report(state, s);
}

void Pixman_B1_TilesOver(benchmark::State& state) { PixmanScene_(state, TILES, KEYED, PIXMAN_OP_OVER, 255); }
void Pixman_B2_SpritesOver(benchmark::State& state) { PixmanScene_(state, SPRITES, ALPHA, PIXMAN_OP_OVER, 255); }
void Pixman_B2_SpritesOver128(benchmark::State& state) { PixmanScene_(state, SPRITES, ALPHA, PIXMAN_OP_OVER, 128); }
void Pixman_B3_PicturesOver128(benchmark::State& state) { PixmanScene_(state, PICTURES, OPAQUE, PIXMAN_OP_OVER, 128); }
void Pixman_B3_PicturesAdd(benchmark::State& state) { PixmanScene_(state, PICTURES, OPAQUE, PIXMAN_OP_ADD, 255); }
// A plain copy by pixman, as a reference for the two blended picture runs.
void Pixman_B3_PicturesSrc(benchmark::State& state) { PixmanScene_(state, PICTURES, OPAQUE, PIXMAN_OP_SRC, 255); }
void Pixman_B4_GlyphsOver(benchmark::State& state) { PixmanScene_(state, GLYPHS, KEYED, PIXMAN_OP_OVER, 255); }

BENCHMARK(Pixman_B1_TilesOver)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_B2_SpritesOver)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_B2_SpritesOver128)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_B3_PicturesOver128)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_B3_PicturesAdd)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_B3_PicturesSrc)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_B4_GlyphsOver)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// memcpy of the same rows.
void MemcpyScene(benchmark::State& state, const Sprite& s) {
    // Same meaning of the argument as in the scenes: 1 is 32 bits, 0 is 16.
    const int bytes = state.range(0) == 1 ? 4 : 2;
    std::vector<uint8_t> screen(size_t(SCREEN_W) * SCREEN_H * bytes, 0x40), source(size_t(s.width) * s.height * bytes, 0x11);
    const auto positions = Positions(s);
    for (auto _ : state) {
        // Copies whole rectangles row by row, ignoring key and alpha, so it shows the cost of
        // moving the bytes alone. A tile's row is 64 bytes at 32 bits and 32 at 16.
        for (auto [x, y] : positions)
            for (int row = 0; row < s.height; ++row)
                std::memcpy(&screen[(size_t(y + row) * SCREEN_W + x) * bytes], &source[size_t(row) * s.width * bytes],
                            size_t(s.width) * bytes);
        benchmark::ClobberMemory();
    }
    Report(state, s);
}
void Memcpy_B1(benchmark::State& state) { MemcpyScene(state, TILES); }
void Memcpy_B2(benchmark::State& state) { MemcpyScene(state, SPRITES); }
void Memcpy_B3(benchmark::State& state) { MemcpyScene(state, PICTURES); }
void Memcpy_B4(benchmark::State& state) { MemcpyScene(state, GLYPHS); }
BENCHMARK(Memcpy_B1)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy_B2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy_B3)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy_B4)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
