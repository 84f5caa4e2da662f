// Arbitrary bytes as an image file in memory made into graphs: a plain load,
// a mirrored one, a divided load over a grid chosen by the first bytes, and a
// draw of each graph into the software screen. Nothing may be read or written
// outside the image, the graphs or the screen.
#include <cstddef>
#include <cstdint>

#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

void StartGraphicsOnce() {
    static const bool started = [] {
        Log_SetOutputEnabled(0);
        Graphics_SetScreenMode(96, 64, 32, 0);
        return Graphics_StartUp() == 0;
    }();
    (void)started;
}

// Draws the graph into the screen at a place taken from the input.
void DrawGraph(int handle, int x, int y) {
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr) return;
    MemImg_DrawImage(&GraphicsState.Screen.MainScreen, &graph->View, x, y, 1, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartGraphicsOnce();
    if (size < 4 || size > (1u << 20)) return 0;
    const int columns = 1 + data[0] % 4, rows = 1 + data[1] % 4;
    const int cellWidth = 1 + data[2] % 32, cellHeight = 1 + data[3] % 32;
    const uint8_t* image = data + 4;
    const int bytes = int(size - 4);
    for (int reverse = 0; reverse < 2; ++reverse) {
        const int graph = Graphics_Image_GraphFromMemory(image, bytes, nullptr, 0, 1, reverse);
        if (graph == -1) return 0;
        DrawGraph(graph, int(data[0]) - 64, int(data[1]) - 32);
        Graphics_DeleteGraphHandle(graph);
    }
    int handles[16];
    const int count = columns * rows;
    if (Graphics_Image_CreateDivGraphsFromMemory(image, bytes, count, columns, rows, cellWidth, cellHeight, handles, 1,
                                                 data[2] & 1, nullptr, 0) == 0) {
        for (int i = 0; i < count; ++i) {
            DrawGraph(handles[i], i * 3, i * 2);
            Graphics_DeleteGraphHandle(handles[i]);
        }
    }
    return 0;
}
