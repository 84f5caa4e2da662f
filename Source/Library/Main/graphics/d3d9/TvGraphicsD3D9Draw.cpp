// Direct3D 9 2D drawing: the batch of screen-space triangles, and the graph
// and shape draws that fill it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "TvBase.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9BlendGraph.h"
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsPieceClip.h"
#include "TvGraphicsQuadMesh.h"
#include "TvMath.h"
#include "TvMemImg.h"
#include "TvModelBackend.h"
#include "TvSystem.h"

namespace Tovix {

D3D9_VERTEX_BATCH D3D9Batch;

namespace {

// Pixel centres lie on whole coordinates on this device; the library's lie
// half a pixel further: every position is moved by half a pixel.
// The batch formats of the two vertex kinds and of the immediate lists.
constexpr int FORMAT_IMMEDIATE = 0, FORMAT_PLAIN = 2, FORMAT_BLEND = 3;

}  // namespace

// ---------------------------------------------------------------------------
// The batch.

namespace {

// What the batch holds goes to the device in one call.
void DrawPending() {
    const bool blend = D3D9Batch.Kind == D3D9_BATCH_BLEND;
    // The format's setters draw the batch before a change: it is held back
    // while they run, so that they find nothing to draw.
    const int32_t count = D3D9Batch.Count;
    D3D9Batch.Count = 0;
    Graphics_D3D9_SetBatchVertexFormat(blend ? FORMAT_BLEND : FORMAT_PLAIN);
    const void* vertices = blend ? static_cast<const void*>(D3D9Batch.BlendVertices) : D3D9Batch.Vertices;
    const uint32_t type = D3D9Batch.PrimitiveType;
    D3D9Api_Get()->DrawPrimitiveUP(D3D9_Device(), type, Graphics_D3D9_PrimitiveCount(type, count), vertices,
                                   blend ? sizeof(D3D9_BLEND_VERTEX) : sizeof(VERTEX_2D));
    GraphicsState.DrawCallCounter += 1;
}

}  // namespace

int Graphics_D3D9_FlushVertexBatch_Posted(ASYNC_MAIN_REQUEST*) { return Graphics_D3D9_FlushVertexBatch(0); }

int Graphics_D3D9_FlushVertexBatch(int fromOtherThread) {
    int posted = 0;
    if (Hardware_FlushOnMainThread(fromOtherThread, Graphics_D3D9_FlushVertexBatch_Posted, 0, &posted)) return posted;
    if (D3D9_Device() == nullptr) return -1;
    // A game that is ending draws no more: what waits is dropped.
    if (D3D9Batch.Count > 0 && !System_GetEndRequest()) {
        Graphics_D3D9_BeginScene();
        DrawPending();
    }
    D3D9Batch.Count = 0;
    return 0;
}

void Graphics_D3D9_SetBatchKind(int32_t kind) {
    if (D3D9Batch.Kind == kind) return;
    Graphics_D3D9_FlushVertexBatch(0);
    D3D9Batch.Kind = kind;
}

uint32_t Graphics_D3D9_PrimitiveCount(uint32_t primitiveType, int count) {
    switch (primitiveType) {
        case D9PT_POINTLIST: return uint32_t(count);
        case D9PT_LINELIST: return uint32_t(count / 2);
        case D9PT_LINESTRIP: return uint32_t(count > 1 ? count - 1 : 0);
        case D9PT_TRIANGLELIST: return uint32_t(count / 3);
        case D9PT_TRIANGLESTRIP:
        case D9PT_TRIANGLEFAN: return uint32_t(count > 2 ? count - 2 : 0);
        default: return 0;
    }
}

namespace {

// Two triangles, top-left, top-right, bottom-left and bottom-left,
// top-right, bottom-right: each vertex whole, colour included.
constexpr int QUAD_VERTICES = 6;
constexpr int QUAD_ORDER[QUAD_VERTICES] = {0, 1, 2, 2, 1, 3};

// Where `count` more vertices of a kind and primitive type go. Vertices of
// another type cannot share the one device call: what waits is drawn first.
// A full batch is drawn whatever else is asked: the draw that fills it has
// begun its scene.
template <typename VERTEX, int CAPACITY>
VERTEX* Reserve(int32_t kind, uint32_t primitiveType, VERTEX (&vertices)[CAPACITY], int count) {
    // A model waiting to be drawn was asked for before these vertices: it
    // goes first (its states are the 2D ones again afterwards), or it would
    // be drawn over them at its later flush.
    MDL_FlushPendingModelDraw();
    Graphics_D3D9_SetBatchKind(kind);
    if (D3D9Batch.PrimitiveType != primitiveType) {
        Graphics_D3D9_FlushVertexBatch(0);
        D3D9Batch.PrimitiveType = primitiveType;
    }
    if (D3D9Batch.Count + count >= CAPACITY) DrawPending();
    VERTEX* at = vertices + D3D9Batch.Count;
    D3D9Batch.Count += count;
    return at;
}

template <typename VERTEX, int CAPACITY>
int AppendQuad(int32_t kind, VERTEX (&vertices)[CAPACITY], const VERTEX corners[4]) {
    VERTEX* at = Reserve(kind, D9PT_TRIANGLELIST, vertices, QUAD_VERTICES);
    for (int i : QUAD_ORDER) *at++ = corners[i];
    return 0;
}

}  // namespace

int Graphics_D3D9_BatchQuad(const VERTEX_2D corners[4]) {
    return AppendQuad(D3D9_BATCH_PLAIN, D3D9Batch.Vertices, corners);
}

int Graphics_D3D9_BatchBlendQuad(const D3D9_BLEND_VERTEX corners[4]) {
    return AppendQuad(D3D9_BATCH_BLEND, D3D9Batch.BlendVertices, corners);
}

int Graphics_D3D9_BatchVertices(uint32_t primitiveType, const VERTEX_2D* vertices, int count) {
    VERTEX_2D* at = Reserve(D3D9_BATCH_PLAIN, primitiveType, D3D9Batch.Vertices, count);
    std::copy(vertices, vertices + count, at);
    return 0;
}

// Every blending mode weighs the draw by its parameter (multiply too: its
// alpha scales the target's alpha and decides the cut-out of see-through
// texels, as on the other devices); without blending the draw is opaque.
uint8_t Graphics_D3D9_VertexAlpha() {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    const int alpha = d.BlendMode != MEMIMG_BLEND_NONE ? d.BlendParam : 255;
    return uint8_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
}

namespace {

// The vertex colour of a draw: the brightness, and the vertex alpha.
VERTEX_2D BaseVertex() {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    VERTEX_2D v{};
    v.Rhw = 1.0f;
    v.Red = uint8_t((d.Brightness >> 16) & 255);
    v.Green = uint8_t((d.Brightness >> 8) & 255);
    v.Blue = uint8_t(d.Brightness & 255);
    v.Alpha = Graphics_D3D9_VertexAlpha();
    return v;
}

D3D9_BASE_TEXTURE* PieceTexture(const GRAPH_DRAW_PIECE& piece) {
    if (piece.TexturePiece == nullptr) return nullptr;
    return D3D9_AsBaseTexture(Graphics_D3D9_PieceObjects(piece.TexturePiece)->Texture);
}

// The flag word of a graph draw: textured, the transparency asked for, and
// what the graph's image carries of it.
uint32_t GraphFlags(const GRAPH_HANDLE* graph, int transparency) {
    const GRAPH_FORMAT_DESC& format = graph->Shared->Format;
    uint32_t flags = DRAWPREP_TEXTURED | (transparency ? uint32_t(DRAWPREP_TRANSPARENT) : 0u);
    if (format.AlphaChannel) flags |= DRAWPREP_TEXTURE_ALPHA;
    if (format.TransColorAlpha) flags |= DRAWPREP_TEXTURE_ALPHA_TEST;
    return flags;
}

// The draw settings of a graph draw: its first piece's texture, the blend
// graph's first piece when one mixes in, then the preparation when
// anything changed. The texture is bound per piece.
void PrepareGraphDraw(const GRAPH_HANDLE* graph, uint32_t flags, const GRAPH_HANDLE* mixedBlendGraph, int piece = 0) {
    Graphics_D3D9_BeginScene();
    const bool hasPiece = graph->DrawPieceCount > piece;
    Graphics_D3D9_DrawState_SetTexture(hasPiece ? PieceTexture(graph->DrawPieces[piece]) : nullptr);
    const GRAPH_DRAW_PIECE* blend = mixedBlendGraph != nullptr ? &mixedBlendGraph->DrawPieces[0] : nullptr;
    if (blend != nullptr && blend->TexturePiece != nullptr)
        Graphics_D3D9_DrawState_SetBlendTexture(PieceTexture(*blend), blend->TexturePiece->TextureWidth,
                                                blend->TexturePiece->TextureHeight);
    else
        Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
    Graphics_D3D9_PrepareIfNeeded(flags);
}

// Where a point of the graph (in graph pixels) lands on the screen.
struct GRAPH_MAPPING {
    float Ox, Oy;  // the graph's top-left
    float Ux, Uy;  // one graph pixel to the right
    float Vx, Vy;  // one graph pixel down
    // A four-corner draw maps bilinearly: the corners themselves.
    bool Bilinear;
    float Corners[4][2];
    float Width, Height;
    // With a blend graph it maps each piece corner through the triangle of
    // whole-pixel corners it lies in.
    bool Affine;
    int CornerX[4], CornerY[4];
    // An upright draw across the draw area's edge: each piece is cut to it.
    bool Cut;
    // A turned nearest-sampled draw: an edge standing straight on a whole
    // coordinate moves half a pixel (Snap). A four-corner parallelogram
    // samples a sixteenth of a texel inside its piece (Inset).
    bool Snap, Inset;
};

void MapPoint(const GRAPH_MAPPING& m, float gx, float gy, float* x, float* y) {
    if (!m.Bilinear) {
        *x = m.Ox + gx * m.Ux + gy * m.Vx;
        *y = m.Oy + gx * m.Uy + gy * m.Vy;
        return;
    }
    const float u = gx / m.Width, v = gy / m.Height;
    const float topX = m.Corners[0][0] + (m.Corners[1][0] - m.Corners[0][0]) * u;
    const float topY = m.Corners[0][1] + (m.Corners[1][1] - m.Corners[0][1]) * u;
    const float bottomX = m.Corners[2][0] + (m.Corners[3][0] - m.Corners[2][0]) * u;
    const float bottomY = m.Corners[2][1] + (m.Corners[3][1] - m.Corners[2][1]) * u;
    *x = topX + (bottomX - topX) * v;
    *y = topY + (bottomY - topY) * v;
}

// A blend graph mixes in when one is selected and the draw names it.
bool MixesBlendGraph(const GRAPH_HANDLE* blendGraph) {
    return D3D9BlendGraph.Active && blendGraph != nullptr && blendGraph->DrawPieceCount > 0;
}

// The mesh of a piece on a quadrangle that is no parallelogram; filled and
// drawn within one draw.
VERTEX_2D QuadMeshWork[QUAD_MESH_VERTICES];

// A four-corner piece whose corners are no parallelogram goes as a mesh
// (the corners carry the draw's depth and colour); true when it went so.
bool DrawnAsMesh(const GRAPH_DRAW_PIECE& piece, const VERTEX_2D* corners) {
    QUAD_MESH_POINT points[4];
    for (int c = 0; c < 4; ++c) points[c] = {corners[c].X, corners[c].Y};
    if (Graphics_QuadMesh_IsParallelogram(points)) return false;
    Graphics_QuadMesh_Fill(QuadMeshWork, points, piece, corners[0]);
    Graphics_D3D9_DrawGridMesh(QuadMeshWork, QUAD_MESH_SIDE, QUAD_MESH_SIDE);
    return true;
}

constexpr float EDGE_SLACK = 0.01f;
constexpr float WHOLE_SLACK = 0.001f;
constexpr float INSET_TEXELS = 0.0625f;  // 1/16 texel: no sample falls on the next texel's edge

bool Close(float a, float b) { return a == b || std::fabs(a - b) < EDGE_SLACK; }

bool OnWholePixel(float value) {
    const float fraction = std::fabs(value - std::trunc(value));
    return fraction < WHOLE_SLACK || fraction > 1.0f - WHOLE_SLACK;
}

// A turned piece whose left (top) edge stands straight on a whole
// coordinate would have nearest sampling pick texels on the edge between
// two: it moves half a pixel, where the upright draw's edges lie.
void SnapEdges(VERTEX_2D* c) {
    const bool moveX = (Close(c[0].X, c[2].X) || Close(c[0].X, c[1].X)) && OnWholePixel(c[0].X);
    const bool moveY = (Close(c[0].Y, c[2].Y) || Close(c[0].Y, c[1].Y)) && OnWholePixel(c[0].Y);
    for (int i = 0; i < 4; ++i) {
        if (moveX) c[i].X -= D3D9_PIXEL_CENTRE;
        if (moveY) c[i].Y -= D3D9_PIXEL_CENTRE;
    }
}

// The texture range of a four-corner piece moved a sixteenth of a texel
// inward on each side.
void InsetCoordinates(const GRAPH_DRAW_PIECE& piece, VERTEX_2D* c) {
    const float du = INSET_TEXELS / float(piece.TexturePiece->TextureWidth);
    const float dv = INSET_TEXELS / float(piece.TexturePiece->TextureHeight);
    const float left = piece.Corners[0].U + du, right = piece.Corners[1].U - du;
    const float top = piece.Corners[0].V + dv, bottom = piece.Corners[2].V - dv;
    const float us[4] = {left, right, left, right}, vs[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        c[i].U = us[i];
        c[i].V = vs[i];
    }
}

// A piece's corners on the screen (the blend corners before the pixel-centre
// shift, the vertices after it); false when a cut leaves nothing of it.
bool PlaceCorners(const GRAPH_MAPPING& m, const GRAPH_DRAW_PIECE& p, const VERTEX_2D& base, VERTEX_2D* corners,
                  D3D9_BLEND_CORNER* points) {
    GRAPH_PIECE_SPAN span{};
    if (m.Cut) {
        span = Graphics_PieceSpan(p, m.Ox, m.Oy, m.Ux, m.Vy);
        if (!Graphics_ClipPieceSpan(&span)) return false;
    }
    for (int c = 0; c < 4; ++c) {
        GRAPH_SPAN_CORNER placed = {0.0f, 0.0f, p.Corners[c].X, p.Corners[c].Y, p.Corners[c].U, p.Corners[c].V};
        if (m.Cut) {
            placed = Graphics_PieceSpanCorner(span, c);
        } else if (m.Affine) {
            const QUAD_MESH_POINT at = Graphics_QuadAffineCorner(m.CornerX, m.CornerY, placed.GraphX, placed.GraphY,
                                                                 p.CornerOnDiagonal[c] != 0, m.Width, m.Height);
            placed.X = at.X;
            placed.Y = at.Y;
        } else {
            MapPoint(m, placed.GraphX, placed.GraphY, &placed.X, &placed.Y);
        }
        points[c] = {placed.X, placed.Y, placed.GraphX, placed.GraphY};
        corners[c] = base;
        corners[c].X = placed.X - D3D9_PIXEL_CENTRE;
        corners[c].Y = placed.Y - D3D9_PIXEL_CENTRE;
        corners[c].Z = GraphicsState.Draw.DrawZ;
        corners[c].U = placed.U;
        corners[c].V = placed.V;
    }
    if (m.Snap) SnapEdges(corners);
    return true;
}

// wholePixels: the draw lands on whole pixels, so a cut-out keeps its edge.
int DrawGraphMapped(GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, const GRAPH_MAPPING& m,
                    bool wholePixels) {
    if (D3D9_Device() == nullptr || graph == nullptr || graph->Shared == nullptr) return -1;
    const bool mixed = MixesBlendGraph(blendGraph);
    const uint32_t flags = GraphFlags(graph, transparency) | (wholePixels ? uint32_t(DRAWPREP_ALPHA_TEST_OK) : 0u);
    PrepareGraphDraw(graph, flags, mixed ? blendGraph : nullptr);
    if (mixed && D3D9BlendGraph.SkipDraw) return 0;
    const VERTEX_2D base = BaseVertex();
    // A draw mixed with a blend graph places its pieces unsnapped.
    GRAPH_MAPPING unsnapped = m;
    unsnapped.Snap = false;
    for (int i = 0; i < graph->DrawPieceCount; ++i) {
        const GRAPH_DRAW_PIECE& p = graph->DrawPieces[i];
        D3D9_TEXTURE* texture = Graphics_D3D9_PieceObjects(p.TexturePiece)->Texture;
        if (texture == nullptr) continue;
        Graphics_D3D9_StateCache_SetTexture(mixed ? uint32_t(D3D9BlendGraph.MainStage) : 0u,
                                            D3D9_AsBaseTexture(texture));
        D3D9Batch.Texture = texture;
        VERTEX_2D corners[4];
        D3D9_BLEND_CORNER points[4];
        if (!PlaceCorners(mixed ? unsnapped : m, p, base, corners, points)) continue;
        if (mixed) {
            Graphics_D3D9_BatchBlendPiece(corners, points, graph, blendGraph, i);
        } else if (!m.Bilinear || !DrawnAsMesh(p, corners)) {
            if (m.Inset) InsetCoordinates(p, corners);
            Graphics_D3D9_BatchQuad(corners);
        }
    }
    return 0;
}

// An upright draw at (x, y), scaled; cut when it lies across the draw area.
GRAPH_MAPPING Straight(float x, float y, float scaleX, float scaleY, GRAPH_AREA_OVERLAP overlap) {
    GRAPH_MAPPING m{};
    m.Ox = x;
    m.Oy = y;
    m.Ux = scaleX;
    m.Vy = scaleY;
    m.Cut = overlap == GRAPH_AREA_ACROSS;
    return m;
}

}  // namespace

int Graphics_D3D9_DrawImage(int x, int y, float xf, float yf, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph,
                            int transparency, int integerFlag) {
    if (graph == nullptr) return -1;
    const GRAPH_AREA_OVERLAP overlap = Graphics_DrawAreaOverlap(x, y, x + graph->Width, y + graph->Height);
    if (overlap == GRAPH_AREA_OUTSIDE) return D3D9_Device() == nullptr ? -1 : 0;
    const float px = integerFlag ? float(x) : xf, py = integerFlag ? float(y) : yf;
    return DrawGraphMapped(graph, blendGraph, transparency, Straight(px, py, 1.0f, 1.0f, overlap), integerFlag == 1);
}

int Graphics_D3D9_DrawImageStretch(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                   GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency,
                                   int integerFlag) {
    // A stretch to no width or height covers nothing: not a vertex goes out.
    if (x1 == x2 || y1 == y2) return 0;
    if (graph == nullptr || graph->Width <= 0 || graph->Height <= 0) return -1;
    const GRAPH_AREA_OVERLAP overlap =
        Graphics_DrawAreaOverlap(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    if (overlap == GRAPH_AREA_OUTSIDE) return D3D9_Device() == nullptr ? -1 : 0;
    const float left = integerFlag ? float(x1) : x1f, top = integerFlag ? float(y1) : y1f;
    const float right = integerFlag ? float(x2) : x2f, bottom = integerFlag ? float(y2) : y2f;
    const bool wholePixels = integerFlag == 1 && GraphicsState.Draw.DrawMode != D3D9_SAMPLING_BILINEAR;
    return DrawGraphMapped(graph, blendGraph, transparency,
                           Straight(left, top, (right - left) / graph->WidthF, (bottom - top) / graph->HeightF, overlap),
                           wholePixels);
}

int Graphics_D3D9_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int flag) {
    if (graph == nullptr || graph->Width <= 0 || graph->Height <= 0) return -1;
    // With a blend graph the pieces go on whole pixels, so that the blend
    // graph stays on the graph.
    if (GraphicsState.Draw.BlendGraph > 0) {
        return Graphics_D3D9_DrawImageQuadInt(int(x1), int(y1), int(x2), int(y2), int(x3), int(y3), int(x4), int(y4),
                                              graph, blendGraph, transparency);
    }
    GRAPH_MAPPING m{};
    m.Bilinear = true;
    const float corners[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    std::memcpy(m.Corners, corners, sizeof corners);
    m.Width = graph->WidthF;
    m.Height = graph->HeightF;
    m.Inset = true;
    return DrawGraphMapped(graph, blendGraph, transparency, m, false);
}

// Four whole-pixel corners: an upright rectangle is a stretched draw; with a
// blend graph each piece corner goes through the triangle it lies in; else
// the corners are taken as they are.
int Graphics_D3D9_DrawImageQuadInt(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_HANDLE* graph,
                                   GRAPH_HANDLE* blendGraph, int transparency) {
    if (D3D9_Device() == nullptr || graph == nullptr || graph->Width <= 0 || graph->Height <= 0) return -1;
    if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) {
        return Graphics_D3D9_DrawImageStretch(x1, y1, x4, y4, float(x1), float(y1), float(x4), float(y4), graph,
                                              blendGraph, transparency, 1);
    }
    if (GraphicsState.Draw.BlendGraph <= 0) {
        return Graphics_D3D9_DrawImageQuad(float(x1), float(y1), float(x2), float(y2), float(x3), float(y3),
                                           float(x4), float(y4), graph, blendGraph, transparency, 0);
    }
    GRAPH_MAPPING m{};
    m.Affine = true;
    const int xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
    std::memcpy(m.CornerX, xs, sizeof xs);
    std::memcpy(m.CornerY, ys, sizeof ys);
    m.Width = graph->WidthF;
    m.Height = graph->HeightF;
    return DrawGraphMapped(graph, blendGraph, transparency, m, true);
}

namespace {

constexpr float OFF_WHOLE = 0.00001f;
constexpr int SAMPLING_NEAREST = 0;

// Where a turned draw puts the graph: the centre (the device's position
// plus the half pixel every vertex is moved back by), the half sizes, the
// scales with the turns, sine and cosine.
struct TURN {
    float Cx, Cy, HalfW, HalfH, Sx, Sy, Sin, Cos;
    bool Rotated;
};

TURN BaseTurn(float cx, float cy, const GRAPH_HANDLE* graph, float scale, int turnX, int turnY) {
    return {cx, cy, graph->WidthF / 2.0f, graph->HeightF / 2.0f, turnX == 1 ? -scale : scale,
            turnY == 1 ? -scale : scale, 0.0f, 1.0f, false};
}

// A graph pixel (gx, gy) lands at the centre plus its offset from the
// graph's middle, scaled and turned.
GRAPH_MAPPING TurnMapping(const TURN& t) {
    GRAPH_MAPPING m{};
    m.Ux = t.Cos * t.Sx;
    m.Uy = t.Sin * t.Sx;
    m.Vx = -t.Sin * t.Sy;
    m.Vy = t.Cos * t.Sy;
    m.Ox = t.Cx - t.HalfW * m.Ux - t.HalfH * m.Vx;
    m.Oy = t.Cy - t.HalfW * m.Uy - t.HalfH * m.Vy;
    return m;
}

// Nearest sampling keeps an unscaled graph at a whole position on whole
// texels: each side's edges lie between pixel centres, as the plain draw's
// (an even side centred between two pixels, an odd one on a pixel). Off a
// whole position the centre is the truncated one and turned edges snap.
// Returns whether the edges snap.
bool NearestTurn(int x, int y, float xf, float yf, float scale, const GRAPH_HANDLE* graph, TURN* t) {
    const int w = graph->Width, h = graph->Height;
    const bool whole = std::fabs(xf - float(x)) < OFF_WHOLE && std::fabs(yf - float(y)) < OFF_WHOLE;
    t->Cx = float(x);
    t->Cy = float(y);
    t->HalfW = float(w) / 2.0f;
    t->HalfH = float(h) / 2.0f;
    if (!whole) {
        t->Cx += D3D9_PIXEL_CENTRE;
        t->Cy += D3D9_PIXEL_CENTRE;
        return true;
    }
    if (scale != 1.0f) return false;
    const bool oddW = w % 2 != 0, oddH = h % 2 != 0;
    if (!oddW && !oddH) return true;
    // An odd side is centred on the pixel; an even side beside it keeps its
    // edges between pixel centres by half a pixel more on its near side. The
    // even side takes W/2 + 0.5 here, not W/2 - 0.5: with the centre moved
    // half a pixel, only the larger half lands its edges where the software
    // renderer puts the graph's pixels (the test of the turned draws guards
    // it); the smaller one would shift the even side by a whole pixel.
    t->Cx += D3D9_PIXEL_CENTRE;
    t->Cy += D3D9_PIXEL_CENTRE;
    if (!oddW) t->HalfW += D3D9_PIXEL_CENTRE;
    if (!oddH) t->HalfH += D3D9_PIXEL_CENTRE;
    return !(oddW && oddH);
}

}  // namespace

// The precise form: sine and cosine of the angle as a float; under nearest
// sampling the centre rules above and, turned, the edge snap.
int Graphics_D3D9_DrawImageRotate(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE* graph,
                                  GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag) {
    if (D3D9_Device() == nullptr || graph == nullptr || scale == 0.0) return -1;
    const float fx = flag ? float(x) : xf, fy = flag ? float(y) : yf;
    TURN t = BaseTurn(fx, fy, graph, float(scale), turnX, turnY);
    bool snap = false;
    if (GraphicsState.Draw.DrawMode == SAMPLING_NEAREST)
        snap = NearestTurn(int(fx), int(fy), fx, fy, float(scale), graph, &t) || graph->DrawPieceCount > 1;
    if (angle != 0.0) {
        Math_SinCosF(float(angle), &t.Sin, &t.Cos);
        t.Rotated = true;
    }
    GRAPH_MAPPING m = TurnMapping(t);
    m.Snap = snap && t.Rotated;
    return DrawGraphMapped(graph, blendGraph, transparency, m, false);
}

// The fast form: the front end's sine table, the float position's centre.
int Graphics_D3D9_DrawImageRotateFast(int, int, float xf, float yf, float scale, float angle, GRAPH_HANDLE* graph,
                                      GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int) {
    if (D3D9_Device() == nullptr || graph == nullptr || scale == 0.0f) return -1;
    TURN t = BaseTurn(xf, yf, graph, scale, turnX, turnY);
    if (angle != 0.0f) {
        Graphics_SinCosFromTable(angle, &t.Sin, &t.Cos);
        t.Rotated = true;
    }
    return DrawGraphMapped(graph, blendGraph, transparency, TurnMapping(t), false);
}

// A rectangle goes into the batch as two triangles, top-left, top-right,
// bottom-left and bottom-left, top-right, bottom-right. Its corners are
// ordered and it is clipped to the draw area first: what lies outside would
// only cost vertices the scissor throws away.
int Graphics_D3D9_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
    if (D3D9_Device() == nullptr) return -1;
    int32_t rect[4] = {x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
    Graphics_ClipRect(rect, GraphicsState.Draw.DrawArea);
    if (rect[2] <= rect[0] || rect[3] <= rect[1]) return 0;
    x1 = rect[0];
    y1 = rect[1];
    x2 = rect[2];
    y2 = rect[3];
    Graphics_D3D9_PrepareShapeDraw(DRAWPREP_VERTEX_COLOUR);
    VERTEX_2D base = BaseVertex();
    // The shape's colour times the brightness, as the software renderer
    // tints shapes.
    const uint32_t bright = GraphicsState.Draw.Brightness & D3D9_WHITE_RGB;
    base.Red = uint8_t(((color >> 16) & 255) * ((bright >> 16) & 255) / 255);
    base.Green = uint8_t(((color >> 8) & 255) * ((bright >> 8) & 255) / 255);
    base.Blue = uint8_t((color & 255) * (bright & 255) / 255);
    const float xs[4] = {float(x1), float(x2), float(x1), float(x2)};
    const float ys[4] = {float(y1), float(y1), float(y2), float(y2)};
    VERTEX_2D corners[4];
    for (int c = 0; c < 4; ++c) {
        corners[c] = base;
        corners[c].X = xs[c] - D3D9_PIXEL_CENTRE;
        corners[c].Y = ys[c] - D3D9_PIXEL_CENTRE;
        corners[c].Z = GraphicsState.Draw.DrawZ;
    }
    D3D9Batch.Texture = nullptr;
    return Graphics_D3D9_BatchQuad(corners);
}

// ---------------------------------------------------------------------------
// The front end's own vertex lists.

namespace {

constexpr int QUAD_CORNERS = 4;

D3D9_TEXTURE* PieceTextureOf(const GRAPH_HANDLE* graph, int piece) {
    if (graph == nullptr || graph->Shared == nullptr || piece < 0 || piece >= graph->DrawPieceCount) return nullptr;
    return Graphics_D3D9_PieceObjects(graph->DrawPieces[piece].TexturePiece)->Texture;
}

D3D9_TEXTURE* FirstPieceTexture(const GRAPH_HANDLE* graph) { return PieceTextureOf(graph, 0); }

bool KnownPrimitiveType(int type) { return type >= int(D9PT_POINTLIST) && type <= int(D9PT_TRIANGLEFAN); }

}  // namespace

// Screen-space vertices of any primitive type, drawn at once apart from the
// batch, with the asked piece of the graph or untextured; with threeD set
// the draw takes the front end's fog and 3D depth settings. The caller's
// positions are the library's, where a pixel's centre lies half a pixel
// in, as on Direct3D 11 and in software; this device puts it on the whole
// coordinate, so they move back by half a pixel. Left where they are, a
// texture under bilinear sampling would be read half a texel off: every
// pixel a blur of two texels.
int Graphics_D3D9_DrawPrimitive2D(const VERTEX_2D* vertices, int count, int primitiveType, GRAPH_HANDLE* graph,
                                  int transparency, int threeD, int, int, int piece) {
    if (D3D9_Device() == nullptr) return -1;
    if (!KnownPrimitiveType(primitiveType) || count < 0 || (vertices == nullptr && count > 0)) return -1;
    D3D9_TEXTURE* texture = PieceTextureOf(graph, piece);
    if (graph != nullptr && texture == nullptr) return -1;
    const uint32_t primitives = Graphics_D3D9_PrimitiveCount(uint32_t(primitiveType), count);
    // Too few vertices for one primitive: nothing to draw, which is no failure.
    if (primitives == 0) return 0;
    Graphics_D3D9_FlushVertexBatch(0);
    // Vertex colours and alpha, shaded smoothly; the front end's culling and
    // address modes.
    constexpr uint32_t LIST_FLAGS = DRAWPREP_SMOOTH_SHADE | DRAWPREP_VERTEX_COLOUR | DRAWPREP_VERTEX_ALPHA |
                                    DRAWPREP_SAMPLER_ADDRESS | DRAWPREP_CULLING;
    const uint32_t flags = LIST_FLAGS | (threeD ? uint32_t(DRAWPREP_FOG | DRAWPREP_DEPTH_SET2) : 0u);
    if (texture != nullptr) {
        PrepareGraphDraw(graph, flags | GraphFlags(graph, transparency), nullptr, piece);
    } else {
        Graphics_D3D9_PrepareShapeDraw(flags | (transparency ? uint32_t(DRAWPREP_TRANSPARENT) : 0u));
    }
    Graphics_D3D9_StateCache_SetTexture(0, D3D9_AsBaseTexture(texture));
    D3D9Batch.Texture = texture;
    // Drawing is the main thread's: one copy kept between lists, so a list
    // allocates only when it is the longest yet.
    static std::vector<VERTEX_2D> placed;
    placed.assign(vertices, vertices + count);
    for (VERTEX_2D& v : placed) {
        v.X -= D3D9_PIXEL_CENTRE;
        v.Y -= D3D9_PIXEL_CENTRE;
    }
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_SetBatchVertexFormat(FORMAT_IMMEDIATE);
    D3D9Api_Get()->DrawPrimitiveUP(D3D9_Device(), uint32_t(primitiveType), primitives, placed.data(), sizeof(VERTEX_2D));
    GraphicsState.DrawCallCounter += 1;
    return 0;
}

namespace {

struct GRID_MESH_DRAW {
    const VERTEX_2D* Vertices;
    uint32_t VertexCount;
};

int SendGridMeshStrip(const uint16_t* indices, int count, void* context) {
    const GRID_MESH_DRAW& grid = *static_cast<const GRID_MESH_DRAW*>(context);
    Graphics_D3D9_BeginScene();
    const int32_t result =
        D3D9Api3D_Get()->DrawIndexedPrimitiveUP(D3D9_Device(), D9PT_TRIANGLESTRIP, 0, grid.VertexCount, uint32_t(count - 2),
                                                indices, D9FMT_INDEX16, grid.Vertices, sizeof(VERTEX_2D));
    GraphicsState.DrawCallCounter += 1;
    return result < 0 ? -1 : 0;
}

}  // namespace

// Indexed strips straight from memory, in pieces of at most one index list,
// with the states the caller set; the batch goes first, as it was queued
// before.
int Graphics_D3D9_DrawGridMesh(const VERTEX_2D* vertices, int columns, int rows) {
    if (D3D9_Device() == nullptr) return 0;
    if (vertices == nullptr || !Graphics_GridStrips_Fit(columns, rows) || D3D9Api3D_Get() == nullptr) return -1;
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_SetBatchVertexFormat(FORMAT_PLAIN);
    GRID_MESH_DRAW grid = {vertices, uint32_t(columns * rows)};
    return Graphics_GridStrips_Send(columns, rows, SendGridMeshStrip, &grid);
}

// Quads of a graph of one texture piece: each its four vertices (top-left,
// top-right, bottom-left, bottom-right) with the caller's texture
// coordinates, moved back by half a pixel as the vertex lists above (the
// same coordinates draw the same pixels as on Direct3D 11). A blend graph
// relative to the graph follows the graph's own pixels where each vertex's
// coordinates point, as in the other graph draws: taking the graph's
// corners instead would give every quad the same blend coordinates, and a
// blend graph of the graph's size one blend texel for the whole quad.
int Graphics_D3D9_DrawImageQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph) {
    if (D3D9_Device() == nullptr || list == nullptr || graph == nullptr || graph->DrawPieceCount != 1) return -1;
    D3D9_TEXTURE* texture = FirstPieceTexture(graph);
    if (texture == nullptr) return -1;
    const bool mixed = MixesBlendGraph(blendGraph);
    PrepareGraphDraw(graph, GraphFlags(graph, list->Transparency), mixed ? blendGraph : nullptr);
    if (mixed && D3D9BlendGraph.SkipDraw) return 0;
    Graphics_D3D9_StateCache_SetTexture(mixed ? uint32_t(D3D9BlendGraph.MainStage) : 0u, D3D9_AsBaseTexture(texture));
    D3D9Batch.Texture = texture;
    const GRAPH_DRAW_PIECE& piece = graph->DrawPieces[0];
    const float textureWidth = float(piece.TexturePiece->TextureWidth);
    const float textureHeight = float(piece.TexturePiece->TextureHeight);
    const VERTEX_2D base = BaseVertex();
    for (int q = 0; q < list->QuadCount; ++q) {
        const VERTEX_XYUV* v = list->Vertices + size_t(q) * QUAD_CORNERS;
        VERTEX_2D corners[QUAD_CORNERS];
        D3D9_BLEND_CORNER points[QUAD_CORNERS];
        for (int c = 0; c < QUAD_CORNERS; ++c) {
            corners[c] = base;
            corners[c].X = v[c].X - D3D9_PIXEL_CENTRE;
            corners[c].Y = v[c].Y - D3D9_PIXEL_CENTRE;
            corners[c].Z = GraphicsState.Draw.DrawZ;
            corners[c].U = v[c].U;
            corners[c].V = v[c].V;
            points[c] = {v[c].X, v[c].Y, v[c].U * textureWidth - piece.TextureXF,
                         v[c].V * textureHeight - piece.TextureYF};
        }
        if (mixed)
            Graphics_D3D9_BatchBlendPiece(corners, points, graph, blendGraph, 0);
        else
            Graphics_D3D9_BatchQuad(corners);
    }
    return 0;
}

}  // namespace Tovix
