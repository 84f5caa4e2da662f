// Least bodies of the shapes until their own code lands.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_DrawShape_FilledRect(int, int, int, int, uint32_t) { return 0; }

}  // namespace Tovix
