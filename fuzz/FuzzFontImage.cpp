// Arbitrary bytes as a font data image ("FNTF"): the font is made, strings of
// its own codes (and of codes taken from the input) are measured and drawn
// plain, edged, scaled, rotated and vertically into the software screen.
// Nothing may be read or written outside the image, the font or the screen.
// The first byte chooses the edge size; the rest is the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "TvFont.h"
#include "TvGraphics.h"
#include "TvLog.h"

using namespace Tovix;

namespace {

void StartGraphicsOnce() {
    static const bool started = [] {
        Log_SetOutputEnabled(0);
        Font_SetPlatformFontsDisabled(1);
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(96, 64, 32, 0);
        return Graphics_StartUp() == 0;
    }();
    (void)started;
}

// The codes of the image's entries as far as the header says, plus a few
// fixed ones: a string that reaches the glyphs the image claims to have.
std::u16string CodesOf(int font, const uint8_t* data, size_t size) {
    std::u16string text = u"A\nB";
    const FONT_HANDLE* record = Font_GetRecord(font);
    if (record != nullptr && record->ImageEntries != nullptr) {
        for (uint32_t i = 0; i < record->ImageEntryCount && i < 64; ++i) {
            const uint32_t code = record->ImageEntries[i].Code;
            if (code < 0x10000) {
                text.push_back(char16_t(code));
            } else if (code <= 0x10FFFF) {
                text.push_back(char16_t(0xD800 | (code - 0x10000) >> 10));
                text.push_back(char16_t(0xDC00 | (code & 0x3FF)));
            }
        }
    }
    for (size_t i = 0; i + 1 < size && i < 16; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartGraphicsOnce();
    if (size < 1 || size > (1u << 20)) return 0;
    const int edge = data[0] % 7;
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    settings.SlotCount = 1 + data[0] / 7 % 24;  // small caches, so that slots are reused
    const int font = Font_CreateFromDataImage(&settings, data + 1, size - 1, edge, -1, 0);
    if (font == -1) return 0;
    const std::u16string text = CodesOf(font, data + 1, size - 1);
    Font_GetStringWidthWide(text.c_str(), 0, -1, font, 0);
    Font_DrawStringWide(-3, 2, text.c_str(), -1, 0xFFFFFF, font, 0x102030, 0);
    Font_DrawStringWide(40, -5, text.c_str(), -1, 0xFFFFFF, font, 0x102030, 1);
    Font_DrawStringScaledCore(5.0f, 5.0f, 1.5, 2.0, text.c_str(), -1, 0xFFFFFF, font, 0, 0);
    Font_DrawStringRotatedCore(48, 32, 1.0, 1.0, 4.0, 4.0, 0.5, 0xFFFFFF, font, 0, 0, text.c_str(), -1);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Font_DrawStringWide(0, 30, text.c_str(), -1, 0x00FF00, font, 0xFF0000, 0);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Font_DeleteHandle(font);
    return 0;
}
