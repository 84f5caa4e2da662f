// Message text: a four-line message with a colour change, an icon, a ruby
// group and a size change, in IPA Gothic at 24 pixels anti-aliased, on a
// 640 x 480 32-bit software screen. The drawer's layout pass (the text set
// anew each time, so the reset runs too) and its per-frame draw pass with
// the glyph caches warm; in the same run SDL2_ttf renders the same four
// lines as plain text with TTF_RenderUTF8_Blended and blits them.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "TvBase.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "message/EscapeExpand.h"
#include "message/GameFonts.h"
#include "message/TextDrawer.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr int FONT_PX = 24, RUBY_PX = 12, ICON_PX = 24, LINE_STEP = 30;
const char* const IPA_GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

const char* const MESSAGE =
    "\\c[2]Hello\\c[0], traveller! \\i[1] Welcome to the village.\n"
    "\\r[漢字,かんじ]を読めますか？ \\f[28]Big\\f[24] news today.\n"
    "The keeper's gate opens at dawn; bring \\c[3]three\\c[0] keys.\n"
    "ゆっくり休んでください。 Good night!";
const char* const PLAIN[] = {
    "Hello, traveller! Welcome to the village.",
    "漢字を読めますか？ Big news today.",
    "The keeper's gate opens at dawn; bring three keys.",
    "ゆっくり休んでください。 Good night!",
};

// Software graphics with IPA Gothic as the only face, the game's message
// fonts in it, and an icon.
struct MessageBench {
    MessageBench() {
        Tovix::Base_Initialize();
        Tovix::Headless_SetFontFaces({{u"IPAGothic", IPA_GOTHIC, true}});
        Tovix::Graphics_SetHardwareRenderingFlag(0);
        Tovix::Graphics_SetScreenMode(SCREEN_W, SCREEN_H, 32, 0);
        Tovix::MemImg_SetDefaultKind(1);
        Tovix::Graphics_StartUp();
        Tovix::LibraryState.Initialised = 1;
        Tovix::Graphics_SelectDrawScreen(Tovix::GRAPHICS_SCREEN_BACK);
        SoftModeFlag = 1;
        SystemState.FontSize = FONT_PX;
        SystemState.LineSpacing = RUBY_PX;
        SetUpFonts(TextResources);
        TextResources.fontNames.assign(MESSAGE_FONT_SLOTS, "IPAGothic");
        icon = Tovix::Graphics_Image_CreateEmptyGraph(ICON_PX, ICON_PX, 1);
        TextResources.iconHandles = {0, icon};
        TextResources.iconWidths.assign(ICON_NUMBER_LIMIT, 0);
        TextResources.iconHeights.assign(ICON_NUMBER_LIMIT, 0);
        TextResources.iconWidths[1] = TextResources.iconHeights[1] = ICON_PX;
        InitTextDrawer(drawer);
        drawer.sourceText = ExpandEscapeCodes(0, 0, 0, 0, false, nullptr, nullptr, false, MESSAGE);
        drawer.showAll = true;
        drawer.originX = 16.0f;
        drawer.originY = 304.0f;
        DrawMessageText(drawer, false, 0.0, 1.0, 1.0);
        DrawMessageText(drawer, true, 0.0, 1.0, 1.0);  // makes the fonts and warms their caches
    }
    ~MessageBench() {
        DestroyTextDrawer(drawer);
        ClearFontCaches(TextResources);
        Tovix::Graphics_DeleteGraphHandle(icon);
        TextResources = Game_TextResources();
        Tovix::Graphics_ShutDown();
        Tovix::LibraryState.Initialised = 0;
        Tovix::Headless_SetFontFaces({});
    }
    Game_TextDrawer drawer;
    Tovix::HANDLE_ID icon = -1;
};

void BM_Message_LayoutPass(benchmark::State& state) {
    MessageBench bench;
    for (auto _ : state) {
        bench.drawer.laidOutText.clear();
        DrawMessageText(bench.drawer, false, 0.0, 1.0, 1.0);
        benchmark::DoNotOptimize(bench.drawer.maxLineWidth);
    }
    state.counters["lines"] = double(bench.drawer.lineWidths.size());
}
BENCHMARK(BM_Message_LayoutPass)->Unit(benchmark::kMicrosecond);

void BM_Message_DrawPass(benchmark::State& state) {
    MessageBench bench;
    for (auto _ : state) {
        DrawMessageText(bench.drawer, true, 0.0, 1.0, 1.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Message_DrawPass)->Unit(benchmark::kMicrosecond);

void BM_SdlTtf_RenderBlendedAndBlitMessage(benchmark::State& state) {
    SDL_SetMainReady();
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(IPA_GOTHIC, FONT_PX);
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_XRGB8888);
    if (font == nullptr || screen == nullptr) {
        state.SkipWithError("SDL2_ttf could not open IPA Gothic");
        return;
    }
    const SDL_Color white = {255, 255, 255, 255};
    auto message = [&] {
        for (int l = 0; l < 4; ++l) {
            SDL_Surface* text = TTF_RenderUTF8_Blended(font, PLAIN[l], white);
            SDL_Rect at = {16, 304 + l * LINE_STEP, 0, 0};
            SDL_BlitSurface(text, nullptr, screen, &at);
            SDL_FreeSurface(text);
        }
    };
    message();  // warms SDL2_ttf's glyph cache
    for (auto _ : state) {
        message();
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(screen);
    TTF_CloseFont(font);
    TTF_Quit();
}
BENCHMARK(BM_SdlTtf_RenderBlendedAndBlitMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
