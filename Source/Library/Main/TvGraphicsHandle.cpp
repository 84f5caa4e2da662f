// Graph handles and their textures.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_KeepGraphOnDeleteAll(HANDLE_HEADER* record) {
    const auto* graph = reinterpret_cast<const GRAPH_HANDLE*>(record);
    return graph->Keep && !GraphicsState.ShuttingDown ? 1 : 0;
}

int Graphics_Image_OnDeleteGraph(HANDLE_HEADER*) { return 0; }

void Graphics_Image_DumpGraph(HANDLE_HEADER*) {}

// Least bodies until graph handles land: a graph is looked up by its handle
// alone, derived graphs are not made.
GRAPH_HANDLE* Graphics_GetGraphEntry(int handle, void*) {
    if (handle < 0 || Handle_GetType(handle) != HANDLE_TYPE_GRAPH) return nullptr;
    return reinterpret_cast<GRAPH_HANDLE*>(Handle_GetInfo(handle));
}

int Graphics_QueryGraphSize(int handle, int* width, int* height) {
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr) return -1;
    if (width != nullptr) *width = graph->Width;
    if (height != nullptr) *height = graph->Height;
    return 0;
}

int Graphics_DeleteGraphHandle(int handle) { return Handle_Delete(handle); }

int Graphics_DeriveGraph(int, int, int, int, int) { return -1; }

int Graphics_Image_ComputeMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight) {
    for (int i = 0; i < level; ++i) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    if (outWidth != nullptr) *outWidth = width;
    if (outHeight != nullptr) *outHeight = height;
    return 0;
}

}  // namespace Tovix
