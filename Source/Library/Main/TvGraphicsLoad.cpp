// Loading images into graphs.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_ReloadAllGraphs() { return 0; }

// Least body until loading lands: no graph is made.
int Graphics_Image_GraphFromBaseImageEx(BASEIMAGE*, BASEIMAGE*, int, void*) { return -1; }

}  // namespace Tovix
