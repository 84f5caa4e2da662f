// The Direct3D 11 back end's list draws: a caller's vertex list (any
// topology, with or without a graph), drawn at once through the shared
// buffer, and a graph's list of quads, appended to the batch.
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

using D3D11Shared::TEXTURED_TYPE;
constexpr int QUAD_CORNERS = 4;
// The caller's corners q0..q3 as triangles (q0, q1, q2) and (q3, q2, q1).
constexpr int QUAD_LIST_ORDER[6] = {0, 1, 2, 3, 2, 1};

using D3D11Shared::NoContext;

// Point, line and triangle lists and strips share their numbers with the
// device's topologies; anything else (a fan) has no topology here.
bool KnownTopology(int topology) { return topology >= 1 && topology <= int(D3D11_TOPOLOGY_TRIANGLE_STRIP); }

const D3D11_GRAPH_TEXTURE* FirstPieceObjects(GRAPH_HANDLE* graph) {
    if (graph == nullptr || graph->Shared == nullptr || graph->DrawPieceCount <= 0) return nullptr;
    GRAPH_TEXTURE_PIECE* piece = graph->DrawPieces[0].TexturePiece;
    const D3D11_GRAPH_TEXTURE* objects = piece != nullptr ? D3D11_PieceTexture(piece) : nullptr;
    return objects != nullptr && objects->ShaderView != nullptr ? objects : nullptr;
}

}  // namespace

// The front end has already folded brightness and the blend parameter into
// the vertex colours.
int Graphics_D3D11_Draw2D_VertexList(const VERTEX_2D* vertices, int count, int topology, GRAPH_HANDLE* graph,
                                     int transparency, int, int, int, int) {
    if (NoContext()) return -1;
    if (vertices == nullptr || count <= 0 || !KnownTopology(topology)) return -1;
    Graphics_Hw_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
    uint32_t flags = DRAWPREP_CULLING | DRAWPREP_SAMPLER_ADDRESS | (transparency ? uint32_t(DRAWPREP_TRANSPARENT) : 0u);
    if (graph != nullptr) {
        const D3D11_GRAPH_TEXTURE* objects = FirstPieceObjects(graph);
        if (objects == nullptr) return -1;
        flags |= Graphics_D3D11_GraphDrawFlags(graph, transparency);
        Graphics_D3D11_DrawSetting_SetMainTexture(objects->Texture, objects->ShaderView);
    } else {
        Graphics_D3D11_DrawSetting_SetMainTexture(nullptr, nullptr);
    }
    Graphics_D3D11_PrepareIfChanged(flags);
    if (D3D11DrawSetting.ShaderChoicePending || D3D11DrawSetting.TextureChanged) Graphics_D3D11_SelectPixelShader2D();
    return Graphics_D3D11_SharedBuffer_Draw(TEXTURED_TYPE, uint32_t(topology), vertices, count, 1);
}

// A graph of one texture piece only: the quads' coordinates are the
// caller's, in that texture.
int Graphics_D3D11_Draw2D_QuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph) {
    if (NoContext() || list == nullptr || graph == nullptr || graph->DrawPieceCount != 1) return -1;
    if (FirstPieceObjects(graph) == nullptr) return -1;
    if (!Graphics_D3D11_StartPieceDraw(graph, blendGraph, Graphics_D3D11_GraphDrawFlags(graph, list->Transparency),
                                       0)) {
        return -1;
    }
    // A blend graph follows the graph's own pixels: a corner's place in the
    // graph is where its texture coordinates point.
    const GRAPH_DRAW_PIECE& piece = graph->DrawPieces[0];
    const float textureWidth = float(piece.TexturePiece->TextureWidth);
    const float textureHeight = float(piece.TexturePiece->TextureHeight);
    for (int q = 0; q < list->QuadCount; ++q) {
        const VERTEX_XYUV* v = list->Vertices + size_t(q) * QUAD_CORNERS;
        D3D11_QUAD_CORNER corners[QUAD_CORNERS];
        for (int k = 0; k < QUAD_CORNERS; ++k) {
            corners[k] = {v[k].X, v[k].Y, v[k].U, v[k].V, v[k].U * textureWidth - piece.TextureXF,
                          v[k].V * textureHeight - piece.TextureYF};
        }
        Graphics_D3D11_AppendGraphQuad(corners, QUAD_LIST_ORDER);
    }
    return 0;
}

}  // namespace Tovix
