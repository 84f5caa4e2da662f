// The Direct3D 9 back end's blend graph: a second texture mixed into every
// textured draw by a ratio, as a wipe against a border, or by its alpha.
// Such draws always take the texture stages (no base shader mixes two
// textures) and the two-texture vertices.
#pragma once
#include <cstdint>

#include "TvD3D9.h"

namespace Tovix {

struct D3D9_BLEND_GRAPH_STATE {
    int32_t Active;  // a blend graph is selected
    int32_t Kind;  // HW_BLEND_MIX_RATIO, _BORDER or _ALPHA
    int32_t Params[2];  // the ratio; or the border's threshold and range
    // Where the last derivation put the graph's texture and the blend
    // graph's, and whether the draw shows at all (a border at 255 does not).
    int32_t MainStage, BlendStage, SkipDraw;
};
extern D3D9_BLEND_GRAPH_STATE D3D9BlendGraph;

int Graphics_D3D9_SetBlendGraph(GRAPH_HANDLE* graph, int type, const int* params);
// The blend stages, alpha test and texture factor of a textured draw mixed
// with the blend graph; the row's factors are already in the record.
void Graphics_D3D9_BlendGraphStages(const D3D9_BLEND_REQUEST& request, D3D9_BLEND_INFO* info);
// The texture factor of a soft border: its alpha, and whether the stage
// subtracts it from the blend graph's alpha (else adds it). The border's
// range picks how steeply the next stage scales the sum (1, 2 or 4 times).
struct D3D9_BORDER_RAMP {
    uint32_t FactorAlpha;
    int32_t Subtract;
    int32_t Scale;
};
D3D9_BORDER_RAMP Graphics_D3D9_BorderRamp(int threshold, int range);
// Appends one piece of a graph draw as blend-graph vertices: the corners'
// screen positions (pixel-centre shift done) with their points in the graph.
// The blend piece is the paired one (Hardware_PairedBlendPiece); returns the
// blend texture bound (null: not drawn).
struct D3D9_BLEND_CORNER {
    // Before the pixel-centre shift, as the main texture's coordinates are
    // taken: from the shifted position a pixel would sample the blend
    // texture on the edge between two texels, half a texel off the main one.
    float ScreenX, ScreenY;
    float GraphX, GraphY;
};
D3D9_TEXTURE* Graphics_D3D9_BatchBlendPiece(const VERTEX_2D corners[4], const D3D9_BLEND_CORNER points[4],
                                            const GRAPH_HANDLE* graph, const GRAPH_HANDLE* blendGraph, int piece);

}  // namespace Tovix
