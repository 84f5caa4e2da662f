// Font handles: the font system's start and end with the graphics system.
#pragma once
#include <cstdint>

namespace Tovix {

int FontSystem_RegisterType();
int FontSystem_Terminate();
// Makes every font again in place after the graphics device was rebuilt.
int Font_RecreateAll();

// The default font that the formatted drawing uses: face name (UTF-8), size
// in pixels, type and thickness.
int Font_SetDefaultNameChar(const char* name);
int Font_SetDefaultSize(int size);
int Font_SetDefaultType(int type);
int Font_SetDefaultThickness(int thickness);
// Draws a printf-style UTF-8 text with the default font.
int Font_DrawFormattedString(int x, int y, uint32_t color, const char* format, ...);
// The drawn width in pixels of `bytes` bytes of UTF-8 text in the default font.
int Font_GetStringWidth(const char* text, int bytes);

}  // namespace Tovix
