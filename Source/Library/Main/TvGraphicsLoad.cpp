// Loading images into graphs.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_ReloadAllGraphs() { return 0; }

}  // namespace Tovix
