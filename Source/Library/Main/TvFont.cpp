// Least bodies until the font system lands: there are no fonts to keep.
#include "TvFont.h"

namespace Tovix {

int FontSystem_RegisterType() { return 0; }
int FontSystem_Terminate() { return 0; }
int Font_RecreateAll() { return 0; }
int Font_SetDefaultNameChar(const char*) { return 0; }
int Font_SetDefaultSize(int) { return 0; }
int Font_SetDefaultType(int) { return 0; }
int Font_SetDefaultThickness(int) { return 0; }
int Font_DrawFormattedString(int, int, uint32_t, const char*, ...) { return 0; }
int Font_GetStringWidth(const char*, int) { return 0; }

}  // namespace Tovix
