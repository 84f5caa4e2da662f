// Fonts: a block of 2,000 characters, half of them Japanese, in IPA Gothic
// at 16 pixels anti-aliased, 40 lines of 50, drawn with a warm glyph cache
// onto a 1280 x 720 32-bit software screen; in the same run SDL2_ttf renders
// the same lines with TTF_RenderUTF8_Blended and blits them onto a surface of
// the same size (and, apart, blits lines it rendered once). Then the cost of
// one glyph: a code-table hit, a listed glyph (above U+FFFF), measuring with
// Font_GetStringWidth, and making a glyph from nothing (cold cache).
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FontImageWriter.h"
#include "Headless/TvHeadless.h"
#include "TvChar.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

constexpr int SCREEN_W = 1280, SCREEN_H = 720;
// LINES * LINE_CHARS is the 2,000 characters each block benchmark reports as items per iteration.
// LINE_CHARS has to stay even, since BlockLines adds characters in pairs.
constexpr int LINES = 40, LINE_CHARS = 50, FONT_PX = 16;
const char* const IPA_GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The block's lines: each alternates a Japanese and an ASCII character.
std::vector<std::u16string> BlockLines() {
    const std::u16string japanese =
        u"日本語の文章を表示するためのテキストです漢字とひらがなカタカナを混ぜた行が四十行続きます速さを測る";
    const std::u16string ascii = u"The quick brown fox jumps over the lazy dog 0123456789";
    std::vector<std::u16string> lines;
    for (int l = 0; l < LINES; ++l) {
        std::u16string line;
        for (int i = 0; i < LINE_CHARS / 2; ++i) {
            // Each line starts 7 Japanese and 3 ASCII characters further on than the line above,
            // so the lines differ, and the modulo wraps at the end of each sample. In the last
            // line, l = 39, the ASCII start is 117 % 54 = 9.
            line += japanese[size_t(l * 7 + i) % japanese.size()];
            line += ascii[size_t(l * 3 + i) % ascii.size()];
        }
        lines.push_back(line);
    }
    return lines;
}

// Encodes each UTF-16 unit by itself, which is enough for the block's text because it has no
// character above U+FFFF. A surrogate pair would come out as two three-byte sequences, which is
// not valid UTF-8.
std::string Utf8Of(const std::u16string& text) {
    std::string out;
    for (const char16_t unit : text) {
        const unsigned c = unit;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 63));
        } else {
            // Three bytes carry 4, 6 and 6 bits. For U+65E5 that gives 0xE0 | 6, 0x80 | 0x17 and
            // 0x80 | 0x25, the bytes E6 97 A5.
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 63));
            out += char(0x80 | (c & 63));
        }
    }
    return out;
}

// Graphics in software at 1280 x 720, 32 bits, with IPA Gothic as the only
// face of the FreeType glyph source.
struct FontBench {
    FontBench() {
        // The face is registered first because Font_Create below asks for it by the same name,
        // u"IPAGothic".
        Headless_SetFontFaces({{u"IPAGothic", IPA_GOTHIC, true}});
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(SCREEN_W, SCREEN_H, 32, 0);
        MemImg_SetDefaultKind(1);
        Graphics_StartUp();
        // The flag is set by hand, as this set-up starts the graphics part directly; the
        // destructor clears it again so that the next benchmark begins from the same state.
        LibraryState.Initialised = 1;
        Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
        FONT_CREATE_SETTINGS settings;
        FontCreateParams_InitFromDefaults(&settings);
        Font = Font_Create(&settings, u"IPAGothic", FONT_PX, -1, TV_FONTTYPE_ANTIALIASING, 1, -1, 0, -1, 0);
    }
    ~FontBench() {
        // The font goes while graphics is still up, and the face list is emptied last, the reverse
        // of the constructor's order. This also runs when Font is -1.
        Font_DeleteHandle(Font);
        Graphics_ShutDown();
        LibraryState.Initialised = 0;
        Headless_SetFontFaces({});
    }
    // -1 means that no font was made.
    int Font = -1;
};

// Needs at least LINES entries in `lines`. Rows are 17 pixels apart, one more than the font size,
// so the last starts at 8 + 39 * 17 = 671 and stays within the 720-pixel screen.
void DrawBlock(int font, const std::vector<std::u16string>& lines) {
    for (int l = 0; l < LINES; ++l)
        Font_DrawStringWide(8, 8 + l * 17, lines[size_t(l)].c_str(), int(lines[size_t(l)].size()), 0xFFFFFF, font, 0,
                            0);
}

void BM_Tovix_Block2000(benchmark::State& state) {
    FontBench bench;
    if (bench.Font == -1) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    const std::vector<std::u16string> lines = BlockLines();
    DrawBlock(bench.Font, lines);  // warms the cache
    for (auto _ : state) {
        DrawBlock(bench.Font, lines);
        // Makes the compiler treat the drawn pixels as read, so the drawing cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LINES * LINE_CHARS);
}
BENCHMARK(BM_Tovix_Block2000)->Unit(benchmark::kMicrosecond);

struct SdlTtf {
    SdlTtf() {
        // SDL requires this call when the program keeps its own main, as SDL_MAIN_HANDLED says.
        // SDL_Init is not called, since only surfaces in memory are used.
        SDL_SetMainReady();
        TTF_Init();
        Font = TTF_OpenFont(IPA_GOTHIC, FONT_PX);
        Screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_XRGB8888);
    }
    ~SdlTtf() {
        SDL_FreeSurface(Screen);
        // TTF_CloseFont has to come before TTF_Quit, and is skipped when the font did not open;
        // SDL_FreeSurface accepts a null surface.
        if (Font != nullptr) TTF_CloseFont(Font);
        TTF_Quit();
    }
    TTF_Font* Font;
    SDL_Surface* Screen;
};

void BM_SdlTtf_RenderBlendedAndBlit2000(benchmark::State& state) {
    SdlTtf ttf;
    if (ttf.Font == nullptr || ttf.Screen == nullptr) {
        state.SkipWithError("SDL2_ttf could not open IPA Gothic");
        return;
    }
    std::vector<std::string> lines;
    // The conversion to UTF-8 is done here, so its cost stays out of the timing.
    for (const std::u16string& line : BlockLines()) lines.push_back(Utf8Of(line));
    const SDL_Color white = {255, 255, 255, 255};
    auto block = [&] {
        for (int l = 0; l < LINES; ++l) {
            // Each line gets a new surface that is freed after its blit, so the allocation is part
            // of the measured cost.
            SDL_Surface* text = TTF_RenderUTF8_Blended(ttf.Font, lines[size_t(l)].c_str(), white);
            // A blit takes only x and y from this rectangle and writes the clipped area back into
            // it, so it is made anew for each line.
            SDL_Rect at = {8, 8 + l * 17, 0, 0};
            SDL_BlitSurface(text, nullptr, ttf.Screen, &at);
            SDL_FreeSurface(text);
        }
    };
    block();  // warms SDL2_ttf's glyph cache
    for (auto _ : state) {
        block();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LINES * LINE_CHARS);
}
BENCHMARK(BM_SdlTtf_RenderBlendedAndBlit2000)->Unit(benchmark::kMicrosecond);

void BM_SdlTtf_BlitPrerendered2000(benchmark::State& state) {
    SdlTtf ttf;
    if (ttf.Font == nullptr || ttf.Screen == nullptr) {
        state.SkipWithError("SDL2_ttf could not open IPA Gothic");
        return;
    }
    const SDL_Color white = {255, 255, 255, 255};
    // Owns the rendered lines until they are freed after the loop; the timed part only blits them.
    std::vector<SDL_Surface*> surfaces;
    for (const std::u16string& line : BlockLines())
        surfaces.push_back(TTF_RenderUTF8_Blended(ttf.Font, Utf8Of(line).c_str(), white));
    for (auto _ : state) {
        for (int l = 0; l < LINES; ++l) {
            SDL_Rect at = {8, 8 + l * 17, 0, 0};
            SDL_BlitSurface(surfaces[size_t(l)], nullptr, ttf.Screen, &at);
        }
        benchmark::ClobberMemory();
    }
    for (SDL_Surface* surface : surfaces) SDL_FreeSurface(surface);
    state.SetItemsProcessed(state.iterations() * LINES * LINE_CHARS);
}
BENCHMARK(BM_SdlTtf_BlitPrerendered2000)->Unit(benchmark::kMicrosecond);

// ---- One glyph ----------------------------------------------------------------

void BM_Glyph_TableHit(benchmark::State& state) {
    FontBench bench;
    FONT_HANDLE* font = Font_GetRecord(bench.Font);
    if (font == nullptr) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    const std::u16string line = BlockLines()[0];
    // Goes over the line before the timing, so that the loop looks up characters already met.
    Font_GetStringWidthWide(line.c_str(), 0, -1, bench.Font, 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FontCache_FindOrAdd(font, line[i], 0, nullptr, nullptr, nullptr, 1, 0));
        i = (i + 1) % line.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Glyph_TableHit);

// A data-image font with 64 glyphs above U+FFFF, all listed.
void BM_Glyph_Listed(benchmark::State& state) {
    FontBench bench;
    TovixTools::FontImage image;
    image.Name = u"Listed";
    for (uint32_t k = 0; k < 64; ++k) {
        TovixTools::FontImageGlyph glyph;
        glyph.Code = 0x20000 + k;
        glyph.Width = glyph.Height = 8;
        glyph.Advance = 9;
        // One byte per pixel, 8 x 8 = 64, so the count must follow Width and Height. Odd k gives a
        // filled glyph, even k an empty one.
        glyph.Pixels.assign(64, uint8_t(k & 1));
        image.Glyphs.push_back(glyph);
    }
    const std::string bytes = TovixTools::FontImage_Build(image);
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    const int handle = Font_CreateFromDataImage(&settings, bytes.data(), bytes.size(), 0, -1, 0);
    FONT_HANDLE* font = Font_GetRecord(handle);
    // The first lookup of each code happens here, untimed, so the loop below asks only for codes
    // already added.
    for (uint32_t k = 0; k < 64; ++k) FontCache_FindOrAdd(font, 0x20000 + k, 0, nullptr, nullptr, nullptr, 1, 0);
    uint32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FontCache_FindOrAdd(font, 0x20000 + k, 0, nullptr, nullptr, nullptr, 1, 0));
        // The mask wraps 63 + 1 = 64 to 0; it works because the glyph count is a power of two.
        k = (k + 1) & 63;
    }
    // Deleted by hand because `bench` deletes only its own font, and before its destructor shuts
    // graphics down.
    Font_DeleteHandle(handle);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Glyph_Listed);

void BM_Glyph_GetStringWidth(benchmark::State& state) {
    FontBench bench;
    // The line is passed as UTF-8 bytes, so the font must be told to read them that way.
    Font_SetCharCodeFormat(CHAR_CODE_UTF8, bench.Font);
    const std::string line = Utf8Of(BlockLines()[0]);
    Font_GetStringWidth(line.c_str(), -1, bench.Font, 0);
    for (auto _ : state) benchmark::DoNotOptimize(Font_GetStringWidth(line.c_str(), -1, bench.Font, 0));
    // Counts characters, not bytes: the line's 50 characters take 25 * 3 + 25 = 100 bytes.
    state.SetItemsProcessed(state.iterations() * LINE_CHARS);
}
BENCHMARK(BM_Glyph_GetStringWidth);

// Every glyph of the block made again from the glyph source: the cache is
// forgotten between runs (outside the timing).
void BM_Glyph_ColdFill(benchmark::State& state) {
    FontBench bench;
    FONT_HANDLE* font = Font_GetRecord(bench.Font);
    if (font == nullptr) {
        state.SkipWithError("IPA Gothic could not be made");
        return;
    }
    std::u16string block;
    for (const std::u16string& line : BlockLines()) block += line;
    // One entry per UTF-16 unit is enough room, since a string never has more code points than
    // units.
    std::vector<uint32_t> codes(block.size()), variations(block.size());
    int count = 0, made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FontCache_Reset(font, nullptr);
        state.ResumeTiming();
        FontCache_PrepareString(font, block.c_str(), int(block.size()), codes.data(), variations.data(), &count);
        state.PauseTiming();
        // Read after the fill, since the reset at the top of the next round starts the cache over.
        // Characters that recur in the block share a glyph, so this is below 2,000.
        made = font->NextSlot;
        state.ResumeTiming();
    }
    state.counters["glyphs"] = made;
    // The rate is per glyph made, not per character of the block.
    state.SetItemsProcessed(state.iterations() * made);
}
BENCHMARK(BM_Glyph_ColdFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
