// Graph handles and their textures.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_KeepGraphOnDeleteAll(HANDLE_HEADER* record) {
    const auto* graph = reinterpret_cast<const GRAPH_HANDLE*>(record);
    // A graph marked Keep survives a delete-all, but not the shutdown, when kept graphs must be
    // released as well.
    return graph->Keep && !GraphicsState.ShuttingDown ? 1 : 0;
}

int Graphics_Image_OnDeleteGraph(HANDLE_HEADER*) { return 0; }

void Graphics_Image_DumpGraph(HANDLE_HEADER*) {}

}  // namespace Tovix
