// The screen pictures: (P1) one frame of 1,000 moving pictures made of 16
// alpha images of 32-62 px (a quarter each scaled, turned, at alpha 128 and
// added), updated and drawn in bands 0 and 1 by the software renderer at
// 640 x 480, next to SDL2's software renderer drawing the same rectangles,
// angles, alpha and blends with SDL_RenderCopyEx; (P2) the cost per picture
// of the update alone and of the update with the placement (drawing off);
// (P3) the copy effect of one picture into 10,000 IDs over a list that
// already holds every other ID of the range and 1,000 pictures above it.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "data/BasicInfo.h"
#include "picture/PictureList.h"
#include "common/GameGlobals.h"

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr int IMAGE_COUNT = 16, PICTURE_COUNT = 1000;
// Long enough that no move ends while a benchmark runs.
constexpr int32_t MOVE_FRAMES = 1000000000;

int ImageSize(int image) { return 32 + 2 * image; }

void FillPixels(uint8_t* pixels, int pitch, int size, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint32_t v = rng() & 0xFFFFFFu;
            const bool edge = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
            v |= uint32_t(edge ? 0 : (x * y) % 7 == 0 ? 128 : 255) << 24;
            std::memcpy(pixels + ptrdiff_t(y) * pitch + x * 4, &v, 4);
        }
    }
}

// What each picture is: image, start, destination, zoom, angle, opacity and
// blend, the same for both renderers.
struct PictureSpec {
    int image;
    int x, y, toX, toY;
    int zoom, angle, opacity, blend;
};

std::vector<PictureSpec> Specs() {
    std::mt19937 rng(11);
    std::vector<PictureSpec> specs;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        PictureSpec s{i % IMAGE_COUNT, int(rng() % SCREEN_W), int(rng() % SCREEN_H), int(rng() % SCREEN_W),
                      int(rng() % SCREEN_H), 100, 0, 255, 0};
        switch (i % 4) {
        case 0: s.zoom = 50 + int(rng() % 100); break;
        case 1: s.angle = int(rng() % 3600); break;
        case 2: s.opacity = 128; break;
        default: s.blend = 1; break;
        }
        specs.push_back(s);
    }
    return specs;
}

// The software renderer at 640 x 480, 32 bits, with the 16 images as graphs.
struct PictureScene {
    std::vector<int> Graphs;
    PictureScene(bool graphics) {
        BasicInfo = Game_BasicInfo();
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 300;
        ScreenWidth = SCREEN_W, ScreenHeight = SCREEN_H, ScreenMagnification = 1, FrameStep = 1;
        if (graphics) {
            Tovix::Graphics_SetHardwareRenderingFlag(0);
            Tovix::Graphics_SetScreenMode(SCREEN_W, SCREEN_H, 32, 0);
            Tovix::MemImg_SetDefaultKind(1);
            Tovix::Graphics_StartUp();
            Tovix::LibraryState.Initialised = 1;
            Tovix::Graphics_SelectDrawScreen(Tovix::GRAPHICS_SCREEN_BACK);
        }
        for (int image = 0; image < IMAGE_COUNT; ++image) {
            Tovix::BASEIMAGE pixels{};
            Tovix::BaseImage_CreateArgb8(ImageSize(image), ImageSize(image), &pixels);
            FillPixels(static_cast<uint8_t*>(pixels.Pixels), pixels.Pitch, ImageSize(image), uint32_t(image));
            Graphs.push_back(graphics ? Tovix::Graphics_Image_GraphFromBaseImage(&pixels, nullptr, 1, 0) : image + 1);
            Tovix::BaseImage_Release(&pixels);
        }
        int32_t id = 0;
        for (const PictureSpec& s : Specs()) {
            Game_PictureSlot slot;
            InitPictureSlot(slot);
            slot.pictureId = id++;
            slot.imageHandle = Graphs[size_t(s.image)];
            slot.pieceHandles = {slot.imageHandle};
            slot.imageWidth = slot.imageHeight = slot.pieceWidth = slot.pieceHeight = ImageSize(s.image);
            slot.previousPieceWidth = slot.previousPieceHeight = slot.pieceWidth;
            slot.isHidden = 0;
            slot.x = slot.xFrom = s.x, slot.y = slot.yFrom = s.y;
            slot.zoomX = slot.zoomXFrom = slot.zoomY = slot.zoomYFrom = s.zoom;
            slot.angle = slot.angleFrom = s.angle;
            slot.opacity = slot.opacityFrom = s.opacity;
            slot.blendMode = s.blend;
            slot.anchor = slot.anchorFrom = 1;
            Game_PictureMoveArgs move;
            move.x = s.toX, move.y = s.toY, move.frames = MOVE_FRAMES;
            MovePicture(slot, move);
            PictureList.slots.push_back(std::move(slot));
        }
        RebuildPictureSamples();
    }
    ~PictureScene() {
        ClearPictureList(false);
        if (Tovix::LibraryState.Initialised != 0) {
            Tovix::Graphics_ShutDown();
            Tovix::LibraryState.Initialised = 0;
        }
    }
};

void Pictures_UpdateAndDrawFrame(benchmark::State& state) {
    PictureScene scene(true);
    for (auto _ : state) {
        UpdateAllPictures();
        DrawPictureBand(0);
        DrawPictureBand(1);
        benchmark::ClobberMemory();
    }
}

// The same frame by SDL2: the pictures move the same way (start to
// destination over the same length), drawn centred with their zoom, angle,
// alpha and blend.
void Sdl2Software_PictureFrame(benchmark::State& state) {
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = screen != nullptr ? SDL_CreateSoftwareRenderer(screen) : nullptr;
    std::vector<SDL_Texture*> textures;
    for (int image = 0; image < IMAGE_COUNT && renderer != nullptr; ++image) {
        const int size = ImageSize(image);
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
        FillPixels(static_cast<uint8_t*>(surface->pixels), surface->pitch, size, uint32_t(image));
        textures.push_back(SDL_CreateTextureFromSurface(renderer, surface));
        SDL_FreeSurface(surface);
    }
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const std::vector<PictureSpec> specs = Specs();
    int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        const double left = double(MOVE_FRAMES - frame) / MOVE_FRAMES;
        for (const PictureSpec& s : specs) {
            SDL_Texture* texture = textures[size_t(s.image)];
            const double x = s.toX + (s.x - s.toX) * left, y = s.toY + (s.y - s.toY) * left;
            const int size = ImageSize(s.image) * s.zoom / 100;
            const SDL_Rect target{int(x) - size / 2, int(y) - size / 2, size, size};
            SDL_SetTextureAlphaMod(texture, Uint8(s.opacity));
            SDL_SetTextureBlendMode(texture, s.blend == 1 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            SDL_RenderCopyEx(renderer, texture, nullptr, &target, s.angle / 10.0, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderFlush(renderer);
        benchmark::ClobberMemory();
    }
    for (SDL_Texture* texture : textures) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(screen);
}

// (P2) The update of every picture, per picture.
void Pictures_UpdatePerPicture(benchmark::State& state) {
    PictureScene scene(false);
    for (auto _ : state) {
        UpdateAllPictures();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PICTURE_COUNT);
}

// (P2) The update and the placement with drawing off, per picture.
void Pictures_UpdateAndPlacePerPicture(benchmark::State& state) {
    PictureScene scene(false);
    for (auto _ : state) {
        UpdateAllPictures();
        for (Game_PictureSlot& slot : PictureList.slots) DrawPicture(slot, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PICTURE_COUNT);
}

constexpr int32_t COPY_RANGE_IDS = 10000, COPY_ABOVE = 1000;

Game_PictureSlot CopyRangeSlot(int32_t id) {
    Game_PictureSlot slot;
    InitPictureSlot(slot);
    slot.pictureId = id;
    slot.imageHandle = 1;
    slot.isHidden = 0;
    return slot;
}

// The source (-1), the even IDs of the range and the pictures above it.
void FillCopyRangeList() {
    ClearPictureList(false);
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    slots.push_back(CopyRangeSlot(-1));
    for (int32_t id = 0; id < COPY_RANGE_IDS; id += 2) slots.push_back(CopyRangeSlot(id));
    for (int32_t id = 0; id < COPY_ABOVE; ++id) slots.push_back(CopyRangeSlot(COPY_RANGE_IDS + id));
    RebuildPictureSamples();
}

// (P3) One copy of picture -1 into IDs 0-9999.
void Pictures_CopyIntoTenThousandIds(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FillCopyRangeList();
        state.ResumeTiming();
        CopyPictureToRange(0, COPY_RANGE_IDS - 1, -1, false);
        benchmark::ClobberMemory();
    }
    if (PictureList.slots.size() != size_t(1 + COPY_RANGE_IDS + COPY_ABOVE)) state.SkipWithError("the copy lost IDs");
    ClearPictureList(false);
    state.SetItemsProcessed(state.iterations() * COPY_RANGE_IDS);
}

}  // namespace

BENCHMARK(Pictures_UpdateAndDrawFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(Sdl2Software_PictureFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(Pictures_UpdatePerPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pictures_UpdateAndPlacePerPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pictures_CopyIntoTenThousandIds)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
