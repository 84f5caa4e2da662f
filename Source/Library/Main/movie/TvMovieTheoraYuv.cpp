// A movie frame's planes as two graphs: the luma plane (one 8-bit channel)
// and the interleaved chroma plane (two 8-bit channels, U then V); for a
// Theora movie both of the coded frame. With them the graphics card converts colour and
// the CPU conversion is skipped. Main thread only: the graphs are ordinary
// graph handles.
#include <cmath>
#include <cstdint>
#include <vector>

#include "TvGraphics.h"
#include "TvMovieTheora.h"

namespace Tovix {

namespace {

constexpr int PLANE_GRAPH_BITS = 32;
constexpr int PLANE_CHANNEL_BITS = 8;
constexpr int LUMA_CHANNELS = 1, CHROMA_CHANNELS = 2;
// Video levels: luma black at 16 over 219 steps, chroma 128 +- 112.
constexpr int VIDEO_LUMA_BLACK = 16, VIDEO_LUMA_STEPS = 219, VIDEO_CHROMA_ZERO = 128, VIDEO_CHROMA_STEPS = 224;
constexpr int BYTE_STEPS = 255, BYTE_VALUES = 256;

struct PLANE_LEVELS {
    uint8_t Luma[BYTE_VALUES], Chroma[BYTE_VALUES];
};

uint8_t ClampedByte(long value) { return uint8_t(value < 0 ? 0 : value > BYTE_STEPS ? BYTE_STEPS : value); }

PLANE_LEVELS MakePlaneLevels() {
    PLANE_LEVELS t{};
    for (int v = 0; v < BYTE_VALUES; ++v) {
        t.Luma[v] = ClampedByte(std::lround(double(v - VIDEO_LUMA_BLACK) * BYTE_STEPS / VIDEO_LUMA_STEPS));
        t.Chroma[v] = ClampedByte(VIDEO_CHROMA_ZERO +
                                  std::lround(double(v - VIDEO_CHROMA_ZERO) * BYTE_STEPS / VIDEO_CHROMA_STEPS));
    }
    return t;
}

const PLANE_LEVELS& PlaneLevels() {
    static const PLANE_LEVELS levels = MakePlaneLevels();
    return levels;
}

// A blank graph of `channels` 8-bit channels; its handle variable becomes -1
// when the graph is deleted by anyone (graphics end, delete-all), so the
// movie never uses a stale handle.
bool MakePlaneGraph(int32_t* slot, int channels, int width, int height) {
    if (*slot >= 0) return true;
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitGraphCreateParams(&params);
    Graphics_Image_InitGraphSetupParams(&params, PLANE_GRAPH_BITS, 0, 0);
    params.ChannelCount = channels;
    params.ChannelBits = PLANE_CHANNEL_BITS;
    const int graph = Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, 0, nullptr);
    if (graph < 0) return false;
    *slot = graph;
    Handle_SetLostFlagPointer(graph, slot);
    return true;
}

// Describes one plane as an image of `channels` 8-bit channels, its bytes
// through `levels`, and sends it whole into the graph.
bool SendPlane(int graph, const uint8_t* pixels, int channels, int width, int height, int pitch,
               const uint8_t* levels) {
    const int rowBytes = width * channels;
    std::vector<uint8_t> full(size_t(rowBytes) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = pixels + ptrdiff_t(y) * pitch;
        uint8_t* to = full.data() + ptrdiff_t(y) * rowBytes;
        for (int i = 0; i < rowBytes; ++i) to[i] = levels[from[i]];
    }
    BASEIMAGE plane{};
    PixelFormat_Setup(&plane.Format, channels * PLANE_CHANNEL_BITS, 0, 0, 0, 0, channels, PLANE_CHANNEL_BITS, 0);
    plane.Width = width;
    plane.Height = height;
    plane.Pitch = rowBytes;
    plane.Pixels = full.data();
    const int32_t whole[4] = {0, 0, width, height};
    return Graphics_Image_TransferToGraph(whole, 0, 0, graph, &plane, nullptr, 0, 0, 0, nullptr) == 0;
}

void DeletePlaneGraph(int32_t* slot) {
    if (*slot < 0) return;
    Handle_SetLostFlagPointer(*slot, nullptr);
    Graphics_DeleteGraphHandle(*slot);
    *slot = -1;
}

}  // namespace

bool TheoraMovie_UsesYuvGraphs(const THEORA_MOVIE* m) {
    return m->NoYuvGraphs == 0 && Graphics_GetShaderModelLevel() >= THEORA_YUV_GRAPH_SHADER_LEVEL;
}

int TheoraMovie_GetYGraph(const THEORA_MOVIE* m) { return m->YGraph; }

int TheoraMovie_GetUVGraph(const THEORA_MOVIE* m) { return m->UVGraph; }

void* TheoraMovie_GetSurface(const THEORA_MOVIE*) { return nullptr; }

int TheoraMovie_MarkSurfaceLost(THEORA_MOVIE* m) {
    m->YuvCurrent = 0;
    return 0;
}

bool MoviePlanes_SendToGraphs(int32_t* yGraph, int32_t* uvGraph, const THEORA_FRAME_STOCK* f) {
    if (!MakePlaneGraph(yGraph, LUMA_CHANNELS, f->LumaWidth, f->LumaHeight) ||
        !MakePlaneGraph(uvGraph, CHROMA_CHANNELS, f->ChromaWidth, f->ChromaHeight))
        return false;
    // The processor conversions read video levels, the YUV filter full
    // range: sent as they are, a movie on the card would show greyer and
    // paler than the same movie in software.
    return SendPlane(*yGraph, f->Luma, LUMA_CHANNELS, f->LumaWidth, f->LumaHeight, f->LumaStride,
                     PlaneLevels().Luma) &&
           SendPlane(*uvGraph, f->Chroma, CHROMA_CHANNELS, f->ChromaWidth, f->ChromaHeight, f->ChromaStride,
                     PlaneLevels().Chroma);
}

uint8_t MoviePlanes_FullRangeLuma(uint8_t level) { return PlaneLevels().Luma[level]; }

uint8_t MoviePlanes_FullRangeChroma(uint8_t level) { return PlaneLevels().Chroma[level]; }

void MoviePlanes_DeleteGraphs(int32_t* yGraph, int32_t* uvGraph) {
    DeletePlaneGraph(yGraph);
    DeletePlaneGraph(uvGraph);
}

// Makes the graphs when missing and sends the entry's planes: true when both
// hold the frame.
bool TheoraMovie_SendYuvGraphs(THEORA_MOVIE* m, const THEORA_FRAME_STOCK* f) {
    return MoviePlanes_SendToGraphs(&m->YGraph, &m->UVGraph, f);
}

void TheoraMovie_DeleteYuvGraphs(THEORA_MOVIE* m) { MoviePlanes_DeleteGraphs(&m->YGraph, &m->UVGraph); }

}  // namespace Tovix
