// The Direct3D 9 blend graph: its selection, the texture stages that mix it
// into a draw, and the two-texture vertices that place it.
#include "TvGraphicsD3D9BlendGraph.h"

#include <cstring>

#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsHardware.h"
#include "TvMemImg.h"

namespace Tovix {

D3D9_BLEND_GRAPH_STATE D3D9BlendGraph;

namespace {

// Stage arguments and operations (device values) beyond the shared ones.
constexpr int16_t ARG_SPECULAR = 4;  // the vertices' specular is opaque white: its alpha reads as 1
constexpr uint32_t D9CMP_GREATEREQUAL = 7;
constexpr int32_t HIDDEN_THRESHOLD = 255;  // a border here shows nothing
// Texture-coordinate sets of the two-texture vertex.
constexpr int32_t BLEND_COORDINATES = 0, GRAPH_COORDINATES = 1;

D3D9_BLEND_STAGE Stage(int32_t coordinates, int16_t alpha1, int16_t alpha2, int16_t alphaOp, int16_t colour1,
                       int16_t colour2, int16_t colourOp) {
    return {nullptr, coordinates, 0, alpha1, alpha2, alphaOp, colour1, colour2, colourOp};
}

// The last stage: the vertex colour and alpha weigh the mix, as they weigh
// any textured draw.
D3D9_BLEND_STAGE ByVertexColour(int32_t coordinates) {
    return Stage(coordinates, D9TA_DIFFUSE, D9TA_CURRENT, D9TOP_MODULATE, D9TA_CURRENT, D9TA_DIFFUSE,
                 D9TOP_MODULATE);
}

void CutOutTransparent(D3D9_BLEND_INFO* b) {
    b->AlphaTestEnable = 1;
    b->AlphaRef = 0;
    b->AlphaFunc = D9CMP_GREATER;
}

// A draw that leaves the texture's alpha out (drawn opaque, or a graph
// without transparency) takes its alpha from the vertex alone, as a plain
// textured draw does: a rule image's grey read as alpha would otherwise make
// an opaque graph see-through.
bool TextureAlphaCounts(const D3D9_BLEND_REQUEST& r) { return r.AlphaChannel || r.ColourKey; }

// The blend graph over the graph by the ratio (the texture factor's alpha):
// blend × ratio + graph × (1 − ratio), the alphas too when they count.
void RatioStages(const D3D9_BLEND_REQUEST& r, D3D9_BLEND_INFO* b) {
    const int ratio = D3D9BlendGraph.Params[0] < 0 ? 0 : D3D9BlendGraph.Params[0] > 255 ? 255 : D3D9BlendGraph.Params[0];
    b->TextureFactor = (uint32_t(ratio) << 24) | D3D9_WHITE_RGB;
    b->Stages[0] = Stage(BLEND_COORDINATES, D9TA_TEXTURE, D3D9_STAGE_LEAVE, D9TOP_SELECTARG1, D9TA_TEXTURE, D3D9_STAGE_LEAVE,
                         D9TOP_SELECTARG1);
    b->Stages[1] = Stage(GRAPH_COORDINATES, D9TA_CURRENT, D9TA_TEXTURE, D9TOP_BLENDFACTORALPHA, D9TA_CURRENT,
                         D9TA_TEXTURE, D9TOP_BLENDFACTORALPHA);
    b->Stages[2] = ByVertexColour(BLEND_COORDINATES);
    b->StageCount = 3;
    if (!TextureAlphaCounts(r)) b->Stages[2].AlphaOp = D9TOP_SELECTARG1;  // the vertex's alpha
    if (r.IgnoreColour) {
        b->Stages[0].ColorArg1 = D9TA_DIFFUSE;
        b->Stages[1].ColorOp = b->Stages[2].ColorOp = D9TOP_SELECTARG1;
    }
    if (r.ColourKey || b->AlphaBlendEnable || r.AlphaChannel) CutOutTransparent(b);
    D3D9BlendGraph.BlendStage = 0;
    D3D9BlendGraph.MainStage = 1;
}

// The graph's alpha (when it counts) times the blend graph's.
void AlphaStages(const D3D9_BLEND_REQUEST& r, D3D9_BLEND_INFO* b) {
    const int16_t graphAlpha = TextureAlphaCounts(r) ? int16_t(D9TA_TEXTURE) : ARG_SPECULAR;
    b->Stages[0] = Stage(GRAPH_COORDINATES, graphAlpha, D3D9_STAGE_LEAVE, D9TOP_SELECTARG1,
                         int16_t(r.IgnoreColour ? D9TA_DIFFUSE : D9TA_TEXTURE), D3D9_STAGE_LEAVE, D9TOP_SELECTARG1);
    b->Stages[1] = Stage(BLEND_COORDINATES, D9TA_CURRENT, D9TA_TEXTURE, D9TOP_MODULATE, D9TA_CURRENT, D3D9_STAGE_LEAVE,
                         D9TOP_SELECTARG1);
    b->Stages[2] = ByVertexColour(BLEND_COORDINATES);
    b->StageCount = 3;
    if (b->AlphaBlendEnable) CutOutTransparent(b);
    D3D9BlendGraph.MainStage = 0;
    D3D9BlendGraph.BlendStage = 1;
}

// The wipe: the blend graph's alpha against the threshold decides what
// shows. A hard edge (range 1 or less) is an alpha test with blending off;
// a soft one blends by (blend alpha ± factor) scaled by the range's step.
void BorderStages(const D3D9_BLEND_REQUEST& r, D3D9_BLEND_INFO* b) {
    const int threshold = D3D9BlendGraph.Params[0], range = D3D9BlendGraph.Params[1];
    D3D9BlendGraph.SkipDraw = threshold >= HIDDEN_THRESHOLD ? 1 : 0;
    int16_t rampOp = D9TOP_ADD, scaleOp = D9TOP_MODULATE;
    if (range <= 1) {
        b->AlphaTestEnable = 1;
        b->AlphaRef = threshold == 0 && (r.AlphaChannel || r.ColourKey) ? 1 : threshold;
        b->AlphaFunc = D9CMP_GREATEREQUAL;
        b->AlphaBlendEnable = 0;
        b->TextureFactor = D3D9_WHITE_RGB;
    } else {
        const D3D9_BORDER_RAMP ramp = Graphics_D3D9_BorderRamp(threshold, range);
        b->AlphaTestEnable = 0;
        b->AlphaBlendEnable = 1;
        b->TextureFactor = (ramp.FactorAlpha << 24) | D3D9_WHITE_RGB;
        rampOp = ramp.Subtract ? int16_t(D9TOP_SUBTRACT) : int16_t(D9TOP_ADD);
        scaleOp = ramp.Scale == 4   ? D3D9_STAGE_OP_MODULATE4X
                  : ramp.Scale == 2 ? int16_t(D9TOP_MODULATE2X)
                                    : int16_t(D9TOP_MODULATE);
    }
    const int16_t graphColourOp = r.IgnoreColour ? int16_t(D9TOP_SELECTARG2) : int16_t(D9TOP_MODULATE);
    b->Stages[0] = Stage(BLEND_COORDINATES, D9TA_TEXTURE, D9TA_TFACTOR, rampOp, D3D9_STAGE_LEAVE, D9TA_DIFFUSE,
                         D9TOP_SELECTARG2);
    D3D9BlendGraph.BlendStage = 0;
    if (r.AlphaChannel) {
        // The graph's own alpha weighs in after the ramp: scaling the product
        // would saturate a half-transparent texel.
        b->Stages[1] = Stage(GRAPH_COORDINATES, ARG_SPECULAR, D9TA_CURRENT, scaleOp, D9TA_CURRENT, D3D9_STAGE_LEAVE,
                             D9TOP_SELECTARG1);
        b->Stages[2] = Stage(GRAPH_COORDINATES, D9TA_TEXTURE, D9TA_CURRENT, D9TOP_MODULATE, D9TA_TEXTURE,
                             D9TA_DIFFUSE, graphColourOp);
        b->Stages[3] = Stage(BLEND_COORDINATES, D9TA_DIFFUSE, D9TA_CURRENT, D9TOP_MODULATE, D9TA_CURRENT, D3D9_STAGE_LEAVE,
                             D9TOP_SELECTARG1);
        b->StageCount = 4;
        D3D9BlendGraph.MainStage = 2;
        return;
    }
    // A colour key's alpha is 0 or 1, so it can scale with the ramp in the
    // graph's own stage: a keyed-out texel stays cut, the others as the ramp.
    const int16_t graphAlpha = r.ColourKey ? int16_t(D9TA_TEXTURE) : ARG_SPECULAR;
    b->Stages[1] = Stage(GRAPH_COORDINATES, graphAlpha, D9TA_CURRENT, scaleOp, D9TA_TEXTURE, D9TA_DIFFUSE,
                         graphColourOp);
    b->Stages[2] = Stage(BLEND_COORDINATES, D9TA_DIFFUSE, D9TA_CURRENT, D9TOP_MODULATE, D9TA_CURRENT, D3D9_STAGE_LEAVE,
                         D9TOP_SELECTARG1);
    b->StageCount = 3;
    D3D9BlendGraph.MainStage = 1;
}

// One row per band of border ranges: the band's top range, its steps, its
// knee and its rise, and how many times the next stage scales the sum.
struct D3D9_BORDER_BAND {
    int TopRange, Steps, Knee, Rise, Scale;
};
constexpr D3D9_BORDER_BAND BORDER_BANDS[] = {{64, 1280, 1024, 64, 4}, {128, 768, 512, 128, 2}, {255, 512, 256, 255, 1}};

// Where the paired blend piece lies: its first corner and texture size.
HARDWARE_BLEND_PLACE PlaceOf(const GRAPH_DRAW_PIECE& blend) {
    const GRAPH_TEXTURE_PIECE* texture = blend.TexturePiece;
    return {blend.Corners[0].X, blend.Corners[0].Y, 1.0f / float(texture->TextureWidth),
            1.0f / float(texture->TextureHeight)};
}

}  // namespace

D3D9_BORDER_RAMP Graphics_D3D9_BorderRamp(int threshold, int range) {
    const D3D9_BORDER_BAND* band = &BORDER_BANDS[2];
    for (const D3D9_BORDER_BAND& b : BORDER_BANDS) {
        if (range <= b.TopRange) {
            band = &b;
            break;
        }
    }
    const int c = band->Steps - threshold * band->Steps / 255;
    if (c < band->Knee) return {uint32_t(255 - c * 255 / band->Knee), 1, band->Scale};
    return {uint32_t((c - band->Knee) * band->Rise / 256), 0, band->Scale};
}

int Graphics_D3D9_SetBlendGraph(GRAPH_HANDLE* graph, int type, const int* params) {
    if (D3D9_Device() == nullptr) return -1;
    D3D9_BLEND_GRAPH_STATE next = D3D9BlendGraph;
    const bool usable = graph != nullptr && graph->Shared != nullptr && graph->Shared->Format.HardwareTexture &&
                        graph->DrawPieceCount > 0;
    next.Active = usable ? 1 : 0;
    next.Kind = type >= HW_BLEND_MIX_RATIO && type <= HW_BLEND_MIX_ALPHA ? type : int(HW_BLEND_MIX_RATIO);
    next.Params[0] = params != nullptr ? params[0] : 0;
    next.Params[1] = params != nullptr ? params[1] : 0;
    if (!usable) GraphicsState.Draw.BlendGraph = -1;
    // The draw settings carry the mix's kind and values (their setter marks
    // the blend changed); the blend texture goes with the graph.
    if (usable)
        Graphics_D3D9_DrawState_SetBlendTextureParams(next.Kind, next.Params);
    else
        Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
    if (std::memcmp(&next, &D3D9BlendGraph, sizeof next) == 0) return 0;
    // The batch holds draws mixed the old way.
    Graphics_D3D9_FlushVertexBatch(0);
    D3D9BlendGraph = next;
    D3D9State.Changed = 1;
    return 0;
}

void Graphics_D3D9_BlendGraphStages(const D3D9_BLEND_REQUEST& r, D3D9_BLEND_INFO* b) {
    D3D9BlendGraph.SkipDraw = 0;
    switch (D3D9BlendGraph.Kind) {
        case HW_BLEND_MIX_BORDER: BorderStages(r, b); break;
        case HW_BLEND_MIX_ALPHA: AlphaStages(r, b); break;
        default: RatioStages(r, b); break;
    }
}

D3D9_TEXTURE* Graphics_D3D9_BatchBlendPiece(const VERTEX_2D corners[4], const D3D9_BLEND_CORNER points[4],
                                            const GRAPH_HANDLE* graph, const GRAPH_HANDLE* blendGraph, int piece) {
    const GRAPH_DRAW_PIECE* blend = Hardware_PairedBlendPiece(graph, blendGraph, piece);
    if (blend == nullptr || blend->TexturePiece == nullptr) return nullptr;
    D3D9_TEXTURE* texture = Graphics_D3D9_PieceObjects(blend->TexturePiece)->Texture;
    if (texture == nullptr) return nullptr;
    Graphics_D3D9_StateCache_SetTexture(uint32_t(D3D9BlendGraph.BlendStage), D3D9_AsBaseTexture(texture));
    const HARDWARE_BLEND_PLACE place = PlaceOf(*blend);
    D3D9_BLEND_VERTEX vertices[4];
    for (int c = 0; c < 4; ++c) {
        const VERTEX_2D& from = corners[c];
        uint32_t diffuse;
        std::memcpy(&diffuse, &from.Blue, sizeof diffuse);
        vertices[c] = {from.X, from.Y, from.Z, from.Rhw, diffuse, D3D9_OPAQUE_WHITE, 0.0f, 0.0f, from.U, from.V};
        const D3D9_BLEND_CORNER& p = points[c];
        Hardware_BlendCoordinates(place, p.ScreenX, p.ScreenY, p.GraphX, p.GraphY, &vertices[c].BlendU,
                                  &vertices[c].BlendV);
    }
    Graphics_D3D9_BatchBlendQuad(vertices);
    return texture;
}

}  // namespace Tovix
