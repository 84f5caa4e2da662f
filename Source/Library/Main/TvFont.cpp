// Least bodies until the font system lands: there are no fonts to keep.
#include "TvFont.h"

namespace Tovix {

int FontSystem_RegisterType() { return 0; }
int FontSystem_Terminate() { return 0; }
int Font_RecreateAll() { return 0; }
int Font_SetDefaultName(const char16_t*, int) { return 0; }
int Font_SetDefaultNameChar(const char*, int) { return 0; }
int Font_SetDefaultType(int) { return 0; }
int Font_SetDefaultSize(int) { return 0; }
int Font_SetDefaultThickness(int) { return 0; }
int Font_SetDefaultSpacing(int) { return 0; }
int Font_SetDefaultState(const char16_t*, int, int, int, int, int, int) { return 0; }
int Font_DrawFormattedString(int, int, unsigned, const char*, ...) { return 0; }
int Font_DrawString(int, int, const char*, unsigned, int, unsigned, int) { return 0; }
int Font_DrawStringWide(int, int, const char16_t*, int, unsigned, int, unsigned, int) { return 0; }
int Font_GetStringWidth(const char*, int, int, int) { return 0; }
int Font_GetDefaultHandle() { return -1; }
void Font_SetPlatformFontsDisabled(int) {}

}  // namespace Tovix
