// A movie frame's planes as two graphs: the luma plane (one 8-bit channel)
// and the interleaved chroma plane (two 8-bit channels, U then V); for a
// Theora movie both of the coded frame. With them the graphics card converts colour and
// the CPU conversion is skipped. Main thread only: the graphs are ordinary
// graph handles.
#include <cstdint>

#include "TvGraphics.h"
#include "TvMovieTheora.h"

namespace Tovix {

namespace {

constexpr int PLANE_GRAPH_BITS = 32;
constexpr int PLANE_CHANNEL_BITS = 8;
constexpr int LUMA_CHANNELS = 1, CHROMA_CHANNELS = 2;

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

// Describes one plane as an image of `channels` 8-bit channels and sends it
// whole into the graph.
bool SendPlane(int graph, const uint8_t* pixels, int channels, int width, int height, int pitch) {
    BASEIMAGE plane{};
    PixelFormat_Setup(&plane.Format, channels * PLANE_CHANNEL_BITS, 0, 0, 0, 0, channels, PLANE_CHANNEL_BITS, 0);
    plane.Width = width;
    plane.Height = height;
    plane.Pitch = pitch;
    plane.Pixels = const_cast<uint8_t*>(pixels);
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

int TheoraMovie_MarkSurfaceLost(THEORA_MOVIE* m) {
    m->YuvCurrent = 0;
    return 0;
}

bool MoviePlanes_SendToGraphs(int32_t* yGraph, int32_t* uvGraph, const THEORA_FRAME_STOCK* f) {
    if (!MakePlaneGraph(yGraph, LUMA_CHANNELS, f->LumaWidth, f->LumaHeight) ||
        !MakePlaneGraph(uvGraph, CHROMA_CHANNELS, f->ChromaWidth, f->ChromaHeight))
        return false;
    return SendPlane(*yGraph, f->Luma, LUMA_CHANNELS, f->LumaWidth, f->LumaHeight, f->LumaStride) &&
           SendPlane(*uvGraph, f->Chroma, CHROMA_CHANNELS, f->ChromaWidth, f->ChromaHeight, f->ChromaStride);
}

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
