// The quads of every graph draw on Direct3D 11 (a 2D sprite's among them)
// as batch vertices, and the blend graph they may carry: a second texture
// mixed into every textured draw (by a ratio, as a wipe, or by its alpha).
// Its texture is a draw setting like the main one; graph quads then carry a
// second pair of coordinates that place the blend graph on the screen or on
// the graph.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

using D3D11Shared::D;
using D3D11Shared::QUAD_VERTICES;
constexpr int BLEND_VERTEX_STRIDE = 40;

using D3D11Shared::NoContext;
using D3D11Shared::FlushFirst;

// Where the blend coordinates of the piece being drawn come from.
struct BLEND_PAIR {
    float FirstX, FirstY;  // the paired blend piece's first corner
};
BLEND_PAIR Pair = {};

// A two-texture vertex: position, colour, a word left 0, then the blend
// graph's coordinates before the graph's own.
struct BLEND_VERTEX {
    float X, Y, Z, Rhw;
    uint32_t Colour;
    uint32_t Unused;
    float BlendU, BlendV, U, V;
};
static_assert(sizeof(BLEND_VERTEX) == BLEND_VERTEX_STRIDE, "the layout of vertex type 2");

void WriteBlendVertex(uint8_t* at, const D3D11_QUAD_CORNER& c) {
    BLEND_VERTEX vertex = {c.X, c.Y, GraphicsState.Draw.DrawZ, 1.0f, D3D11DeviceState.Batch.Colour, 0, 0, 0,
                           c.U, c.V};
    const HARDWARE_BLEND_PLACE place = {Pair.FirstX, Pair.FirstY, D.BlendReciprocalWidth, D.BlendReciprocalHeight};
    Hardware_BlendCoordinates(place, c.X, c.Y, c.GraphX, c.GraphY, &vertex.BlendU, &vertex.BlendV);
    std::memcpy(at, &vertex, sizeof vertex);
}

// Drops the blend texture; the batch holds draws made with it, so it goes
// first unless a whole re-send runs.
void ClearBlendSource() {
    if (D.BlendTexture == nullptr && !D.Force) return;
    if (!D.Force) {
        Graphics_Hw_FlushVertexBatch(0);
        MDL_FlushPendingModelDraw();
    }
    Graphics_D3D11_DrawSetting_SetBlendSource(nullptr, nullptr, 0, 0);
}

}  // namespace

int Graphics_D3D11_DrawSetting_SetBlendSource(D3D11_TEXTURE2D* texture, D3D11_SRV* view, int width, int height) {
    if (NoContext()) return -1;
    const bool sameSize = texture == nullptr || (D.BlendWidth == float(width) && D.BlendHeight == float(height));
    if (D.BlendTexture == texture && D.BlendView == view && sameSize && !D.Force) return 0;
    FlushFirst();
    if ((D.BlendTexture == nullptr) != (texture == nullptr)) D.ShaderChoicePending = 1;
    D.BlendTexture = texture;
    D.BlendView = view;
    if (texture != nullptr && width > 0 && height > 0) {
        D.BlendWidth = float(width);
        D.BlendHeight = float(height);
        D.BlendReciprocalWidth = 1.0f / D.BlendWidth;
        D.BlendReciprocalHeight = 1.0f / D.BlendHeight;
    }
    D.TextureChanged = 1;
    D.Changed = 1;
    return 0;
}

int Graphics_D3D11_DrawSetting_SetBlendMix(int mode, const int* values) {
    if (NoContext()) return -1;
    const int first = values != nullptr ? values[0] : 0, second = values != nullptr ? values[1] : 0;
    const bool same = D.BlendMixMode == mode &&
                      (mode == HW_BLEND_MIX_ALPHA || (mode == HW_BLEND_MIX_RATIO && D.MixRatio == first) ||
                       (mode == HW_BLEND_MIX_BORDER && D.BorderParam == first && D.BorderRange == second));
    if (same && !D.Force) return 0;
    FlushFirst();
    D.BlendMixMode = mode;
    if (mode == HW_BLEND_MIX_RATIO) D.MixRatio = first;
    if (mode == HW_BLEND_MIX_BORDER) {
        D.BorderParam = first;
        D.BorderRange = second;
    }
    D.ShaderChoicePending = 1;
    D.Changed = 1;
    return 0;
}

// A graph that lives in a texture becomes the blend source with its first
// piece; anything else clears the blend graph.
int Graphics_D3D11_SetBlendGraph(GRAPH_HANDLE* graph, int mixMode, const int* values) {
    if (NoContext()) return -1;
    const GRAPH_TEXTURE_PIECE* piece =
        graph != nullptr && graph->Shared != nullptr && graph->Shared->Format.HardwareTexture &&
                graph->DrawPieceCount > 0
            ? graph->DrawPieces[0].TexturePiece
            : nullptr;
    const D3D11_GRAPH_TEXTURE* objects =
        piece != nullptr ? static_cast<const D3D11_GRAPH_TEXTURE*>(piece->BackendTexture) : nullptr;
    if (objects != nullptr && objects->ShaderView != nullptr) {
        Graphics_D3D11_DrawSetting_SetBlendSource(objects->Texture, objects->ShaderView, piece->TextureWidth,
                                                  piece->TextureHeight);
        Graphics_D3D11_DrawSetting_SetBlendMix(mixMode, values);
        return 0;
    }
    GraphicsState.Draw.BlendGraph = -1;
    ClearBlendSource();
    return 0;
}

void Graphics_D3D11_PairBlendPiece(GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int piece) {
    const GRAPH_DRAW_PIECE* blend = Hardware_PairedBlendPiece(graph, blendGraph, piece);
    if (blend == nullptr) return;
    const GRAPH_TEXTURE_PIECE* texture = blend->TexturePiece;
    const D3D11_GRAPH_TEXTURE* objects =
        texture != nullptr ? static_cast<const D3D11_GRAPH_TEXTURE*>(texture->BackendTexture) : nullptr;
    if (objects == nullptr || objects->ShaderView == nullptr) return;
    Graphics_D3D11_DrawSetting_SetBlendSource(objects->Texture, objects->ShaderView, texture->TextureWidth,
                                              texture->TextureHeight);
    Pair = BLEND_PAIR{blend->Corners[0].X, blend->Corners[0].Y};
}

void Graphics_D3D11_AppendGraphQuad(const D3D11_QUAD_CORNER* corners, const int* order) {
    const int kind = D3D11DeviceState.Batch.Kind;
    if (kind == 0) return;  // a graph draw without its texture: nothing to sample
    uint8_t* at = Graphics_D3D11_BatchReserve(D3D11_TOPOLOGY_TRIANGLE_LIST, QUAD_VERTICES);
    if (at == nullptr) return;
    if (kind == 2) {
        for (int i = 0; i < QUAD_VERTICES; ++i, at += BLEND_VERTEX_STRIDE) WriteBlendVertex(at, corners[order[i]]);
        return;
    }
    const float z = GraphicsState.Draw.DrawZ;
    const uint32_t colour = D3D11DeviceState.Batch.Colour;
    for (int i = 0; i < QUAD_VERTICES; ++i, at += sizeof(VERTEX_2D)) {
        const D3D11_QUAD_CORNER& c = corners[order[i]];
        Graphics_D3D11_WriteTexturedVertex(at, c.X, c.Y, c.U, c.V, z, colour);
    }
}

}  // namespace Tovix
