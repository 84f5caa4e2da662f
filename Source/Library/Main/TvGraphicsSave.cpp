// Least bodies of reading back the screen until their own code lands.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_CopyDrawScreenToBaseImage(int, int, int, int, BASEIMAGE*) { return -1; }

}  // namespace Tovix
