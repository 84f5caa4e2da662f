// Least bodies until the font system lands: there are no fonts to keep.
#include "TvFont.h"

namespace Tovix {

int FontSystem_RegisterType() { return 0; }
int FontSystem_Terminate() { return 0; }
int Font_RecreateAll() { return 0; }

}  // namespace Tovix
