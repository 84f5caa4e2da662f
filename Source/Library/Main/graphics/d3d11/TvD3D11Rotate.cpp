// The Direct3D 11 back end's turned and four-corner graph draws: the same
// piece walk as the plain draws, only the corners are placed otherwise.
// An unscaled, unrotated, nearest-filtered graph keeps its corners on whole
// pixels, so that it draws as the plain draw would.
#include <cmath>
#include <cstring>

#include "TvBase.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvGraphicsQuadMesh.h"
#include "TvMath.h"

namespace Tovix {

namespace {

using D3D11Shared::QUAD_VERTICES;
constexpr float OFF_CENTRE = 0.00001f;
constexpr float EDGE_SLACK = 0.01f;
constexpr float WHOLE_SLACK = 0.001f;
constexpr float INSET_TEXELS = 0.0625f;  // 1/16 texel: no sample falls on the next texel's edge

using POINT2 = QUAD_MESH_POINT;

using D3D11Shared::NoContext;

// Corners top-left, top-right, bottom-left, bottom-right with their texture
// coordinates, in the given vertex order; the piece's own corners place the
// blend graph.
void AppendQuad(const GRAPH_DRAW_PIECE& piece, const POINT2* corners, const float* us, const float* vs,
                const int* order) {
    const auto& c = piece.Corners;
    const float graphX[4] = {c[0].X, c[1].X, c[0].X, c[1].X}, graphY[4] = {c[0].Y, c[0].Y, c[2].Y, c[2].Y};
    D3D11_QUAD_CORNER quad[4];
    for (int k = 0; k < 4; ++k) quad[k] = {corners[k].X, corners[k].Y, us[k], vs[k], graphX[k], graphY[k]};
    Graphics_D3D11_AppendGraphQuad(quad, order);
}

using D3D11Shared::PIECE_ORDER;
constexpr int MIRRORED_ORDER[QUAD_VERTICES] = {0, 2, 1, 3, 1, 2};

void PieceCoordinates(const GRAPH_DRAW_PIECE& piece, float* us, float* vs) {
    const auto& c = piece.Corners;
    const float u[4] = {c[0].U, c[1].U, c[0].U, c[1].U}, v[4] = {c[0].V, c[0].V, c[2].V, c[2].V};
    std::memcpy(us, u, sizeof u);
    std::memcpy(vs, v, sizeof v);
}

struct PLACEMENT {
    float Cx, Cy, HalfW, HalfH, Sx, Sy, Sin, Cos;
    bool Rotated, Snap;
    // A lone piece covers the graph symmetrically about the centre: its
    // bottom corners mirror the top ones and need no turning of their own.
    bool Shortcut;
};

// A corner's offset from the centre, scaled, mirrored and turned.
POINT2 Offset(const PLACEMENT& p, float x, float y) {
    const float ox = (x - p.HalfW) * p.Sx, oy = (y - p.HalfH) * p.Sy;
    if (!p.Rotated) return {ox, oy};
    return {ox * p.Cos - oy * p.Sin, oy * p.Cos + ox * p.Sin};
}

POINT2 Place(const PLACEMENT& p, float x, float y) {
    const POINT2 o = Offset(p, x, y);
    return {p.Cx + o.X, p.Cy + o.Y};
}

bool NearWhole(float value) {
    const float fraction = value - std::floor(value);
    return fraction < WHOLE_SLACK || fraction > 1.0f - WHOLE_SLACK;
}

// An edge that stands straight on a whole coordinate after turning moves
// half a pixel, as the unturned draw's edges lie between pixel centres.
void SnapEdges(POINT2* c) {
    // Decided once from the top-left corner as placed: it moves first, and
    // tested again it would no longer be whole, leaving the others behind.
    const bool verticalEdge = std::fabs(c[0].X - c[2].X) <= EDGE_SLACK || std::fabs(c[0].X - c[1].X) <= EDGE_SLACK;
    const bool horizontalEdge = std::fabs(c[0].Y - c[2].Y) <= EDGE_SLACK || std::fabs(c[0].Y - c[1].Y) <= EDGE_SLACK;
    const bool moveX = verticalEdge && NearWhole(c[0].X), moveY = horizontalEdge && NearWhole(c[0].Y);
    for (int i = 0; i < 4; ++i) {
        if (moveX) c[i].X -= 0.5f;
        if (moveY) c[i].Y -= 0.5f;
    }
}

// The placed corners of a lone piece: the top two turned, the bottom two
// their mirror images through the centre.
void PlaceSymmetric(const PLACEMENT& p, const GRAPH_DRAW_PIECE& piece, POINT2* corners) {
    const auto& c = piece.Corners;
    const POINT2 topLeft = Offset(p, c[0].X, c[0].Y), topRight = Offset(p, c[1].X, c[0].Y);
    corners[0] = {p.Cx + topLeft.X, p.Cy + topLeft.Y};
    corners[1] = {p.Cx + topRight.X, p.Cy + topRight.Y};
    corners[2] = {p.Cx - topRight.X, p.Cy - topRight.Y};
    corners[3] = {p.Cx - topLeft.X, p.Cy - topLeft.Y};
}

void WalkPlaced(GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, uint32_t flags, const PLACEMENT& p) {
    const bool symmetric = p.Shortcut && graph->DrawPieceCount == 1;
    for (int i = 0; i < graph->DrawPieceCount; ++i) {
        if (!Graphics_D3D11_StartPieceDraw(graph, blendGraph, flags, i)) continue;
        const GRAPH_DRAW_PIECE& piece = graph->DrawPieces[i];
        const auto& c = piece.Corners;
        POINT2 corners[4];
        if (symmetric) {
            PlaceSymmetric(p, piece, corners);
        } else {
            corners[0] = Place(p, c[0].X, c[0].Y);
            corners[1] = Place(p, c[1].X, c[0].Y);
            corners[2] = Place(p, c[0].X, c[2].Y);
            corners[3] = Place(p, c[1].X, c[2].Y);
        }
        // With a blend graph the edges stay where the turn puts them: the
        // blend coordinates follow the positions, so a shift would move the
        // blend graph against the graph.
        if (p.Snap && p.Rotated && D3D11DeviceState.Batch.Kind == 1) SnapEdges(corners);
        float us[4], vs[4];
        PieceCoordinates(piece, us, vs);
        AppendQuad(piece, corners, us, vs, PIECE_ORDER);
    }
}

// Sine and cosine are the caller's (the two forms take them from different
// sources); an angle of 0 places the corners unturned.
PLACEMENT BasePlacement(float cx, float cy, float halfW, float halfH, float scale, bool rotated, float sine,
                        float cosine, int turnX, int turnY) {
    return {cx, cy, halfW, halfH, scale * (turnX == 1 ? -1.0f : 1.0f), scale * (turnY == 1 ? -1.0f : 1.0f),
            rotated ? sine : 0.0f, rotated ? cosine : 1.0f, rotated, false, true};
}

// The precise form's centre and half sizes keep an unscaled, nearest-filtered
// graph on whole pixels.
PLACEMENT PrecisePlacement(int x, int y, float xf, float yf, float scale, double angle, const GRAPH_HANDLE* graph,
                           int turnX, int turnY) {
    const int w = graph->Width, h = graph->Height;
    float sine = 0.0f, cosine = 1.0f;
    if (angle != 0.0) Math_SinCosF(float(angle), &sine, &cosine);
    PLACEMENT p = BasePlacement(xf, yf, graph->WidthF * 0.5f, graph->HeightF * 0.5f, scale, angle != 0.0, sine, cosine,
                                turnX, turnY);
    if (GraphicsState.Draw.DrawMode != 0) return p;
    // Below, the half sizes may not mirror the piece about the centre (an
    // odd side against an even one) or edges may be snapped per corner:
    // each corner is placed on its own, except for the odd-by-odd graph.
    p.Shortcut = false;
    p.Cx = float(x);
    p.Cy = float(y);
    p.HalfW = float(w) * 0.5f;
    p.HalfH = float(h) * 0.5f;
    if (std::fabs(xf - float(x)) >= OFF_CENTRE || std::fabs(yf - float(y)) >= OFF_CENTRE) {
        p.Cx += 0.5f;
        p.Cy += 0.5f;
        p.Snap = true;
    } else if (scale != 1.0f) {
        p.Shortcut = true;
    } else {
        const bool oddW = w % 2 != 0, oddH = h % 2 != 0;
        if (oddW && oddH) {
            p.Cx -= 0.5f;
            p.Cy -= 0.5f;
            p.Shortcut = true;
        } else {
            if (oddW) p.HalfW -= 0.5f;
            if (oddH) p.HalfH -= 0.5f;
        }
    }
    return p;
}

}  // namespace

int Graphics_D3D11_DrawRotatedGraph(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE* graph,
                                    GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int) {
    if (NoContext() || scale == 0.0 || graph == nullptr || graph->Shared == nullptr) return -1;
    const PLACEMENT p = PrecisePlacement(x, y, xf, yf, float(scale), angle, graph, turnX, turnY);
    WalkPlaced(graph, blendGraph, Graphics_D3D11_GraphDrawFlags(graph, transparency), p);
    return 0;
}

int Graphics_D3D11_DrawRotatedGraphFast(int, int, float xf, float yf, float scale, float angle, GRAPH_HANDLE* graph,
                                        GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int) {
    if (NoContext() || scale == 0.0f || graph == nullptr || graph->Shared == nullptr) return -1;
    // The table's sine and cosine, as the front end's fast draws take them.
    float sine = 0.0f, cosine = 1.0f;
    if (angle != 0.0f) Graphics_SinCosFromTable(angle, &sine, &cosine);
    const PLACEMENT p = BasePlacement(xf, yf, graph->WidthF * 0.5f, graph->HeightF * 0.5f, scale, angle != 0.0f, sine,
                                      cosine, turnX, turnY);
    WalkPlaced(graph, blendGraph, Graphics_D3D11_GraphDrawFlags(graph, transparency), p);
    return 0;
}

// ---------------------------------------------------------------------------
// Four corners.

namespace {

// One piece onto four points, its coordinates pulled in by 1/16 texel.
void AppendTexturedQuad(const GRAPH_DRAW_PIECE& piece, const POINT2* p) {
    const GRAPH_TEXTURE_PIECE* texture = piece.TexturePiece;
    const float du = INSET_TEXELS / float(texture->TextureWidth), dv = INSET_TEXELS / float(texture->TextureHeight);
    const auto& c = piece.Corners;
    const float left = c[0].U + du, right = c[1].U - du, top = c[0].V + dv, bottom = c[2].V - dv;
    const float us[4] = {left, right, left, right}, vs[4] = {top, top, bottom, bottom};
    const bool clockwise = (p[2].Y - p[0].Y) * (p[1].X - p[0].X) - (p[1].Y - p[0].Y) * (p[2].X - p[0].X) > 0 ||
                           (p[2].X - p[3].X) * (p[1].Y - p[3].Y) - (p[1].X - p[3].X) * (p[2].Y - p[3].Y) > 0;
    AppendQuad(piece, p, us, vs, clockwise ? PIECE_ORDER : MIRRORED_ORDER);
}

// The mesh of a piece on a quadrangle that is no parallelogram; filled and
// drawn within one draw.
VERTEX_2D QuadMeshWork[QUAD_MESH_VERTICES];

void DrawPieceMesh(const GRAPH_DRAW_PIECE& piece, const POINT2* p) {
    VERTEX_2D base{};
    base.Z = GraphicsState.Draw.DrawZ;
    base.Rhw = 1.0f;
    const uint32_t colour = D3D11DeviceState.Batch.Colour;
    std::memcpy(&base.Blue, &colour, sizeof colour);
    Graphics_QuadMesh_Fill(QuadMeshWork, p, piece, base);
    Graphics_D3D11_DrawTexturedGrid(QuadMeshWork, QUAD_MESH_SIDE, QUAD_MESH_SIDE);
}

// Where a point of the graph lands: bilinearly between the four points.
POINT2 Bilinear(const POINT2* p, float gx, float gy, float width, float height) {
    const float t = gy / height, s = gx / width;
    const POINT2 l = {p[0].X + t * (p[2].X - p[0].X), p[0].Y + t * (p[2].Y - p[0].Y)};
    const POINT2 r = {p[1].X + t * (p[3].X - p[1].X), p[1].Y + t * (p[3].Y - p[1].Y)};
    return {l.X + (r.X - l.X) * s, l.Y + (r.Y - l.Y) * s};
}

}  // namespace

// A parallelogram is one quad; any other quadrangle a mesh, which only the
// plain textured vertices carry. The piece's texture becomes the main one
// (a no-op within a piece walk, which chose it already).
int Graphics_D3D11_DrawTexturedQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                    const GRAPH_DRAW_PIECE& piece) {
    if (NoContext()) return -1;
    const D3D11_GRAPH_TEXTURE* objects = piece.TexturePiece != nullptr ? D3D11_PieceTexture(piece.TexturePiece) : nullptr;
    if (objects == nullptr || objects->ShaderView == nullptr) return -1;
    Graphics_D3D11_DrawSetting_SetMainTexture(objects->Texture, objects->ShaderView);
    if (D3D11DrawSetting.ShaderChoicePending || D3D11DrawSetting.TextureChanged) Graphics_D3D11_SelectPixelShader2D();
    const POINT2 p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    if (D3D11DeviceState.Batch.Kind == 1 && !Graphics_QuadMesh_IsParallelogram(p)) {
        DrawPieceMesh(piece, p);
        return 0;
    }
    AppendTexturedQuad(piece, p);
    return 0;
}

int Graphics_D3D11_DrawFourPointGraphF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                       GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int) {
    if (NoContext() || graph == nullptr || graph->Shared == nullptr) return -1;
    // With a blend graph the pieces go on whole pixels, each corner by the
    // triangle it lies in, so that the blend graph stays on the graph.
    if (GraphicsState.Draw.BlendGraph > 0) {
        return Graphics_D3D11_DrawFourPointGraph(int(x1), int(y1), int(x2), int(y2), int(x3), int(y3), int(x4),
                                                 int(y4), graph, blendGraph, transparency);
    }
    const POINT2 points[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    const uint32_t flags = Graphics_D3D11_GraphDrawFlags(graph, transparency);
    for (int i = 0; i < graph->DrawPieceCount; ++i) {
        if (!Graphics_D3D11_StartPieceDraw(graph, blendGraph, flags, i)) continue;
        const GRAPH_DRAW_PIECE& piece = graph->DrawPieces[i];
        const auto& c = piece.Corners;
        // A lone piece is the whole graph: its corners are the points as
        // given, not points worked out again (and rounded) between them.
        POINT2 placed[4] = {points[0], points[1], points[2], points[3]};
        if (graph->DrawPieceCount != 1) {
            for (int k = 0; k < 4; ++k) placed[k] = Bilinear(points, c[k].X, c[k].Y, graph->WidthF, graph->HeightF);
        }
        Graphics_D3D11_DrawTexturedQuad(placed[0].X, placed[0].Y, placed[1].X, placed[1].Y, placed[2].X, placed[2].Y,
                                        placed[3].X, placed[3].Y, piece);
    }
    return 0;
}

namespace {

void AppendAffinePiece(const GRAPH_DRAW_PIECE& piece, const int* x, const int* y, float width, float height) {
    const auto& c = piece.Corners;
    POINT2 placed[4];
    float us[4], vs[4];
    for (int k = 0; k < 4; ++k) {
        placed[k] =
            Graphics_QuadAffineCorner(x, y, c[k].X, c[k].Y, piece.CornerOnDiagonal[k] != 0, width, height);
        us[k] = c[k].U;
        vs[k] = c[k].V;
    }
    const POINT2 &a = placed[0], &b = placed[1], &d = placed[2];
    const bool clockwise = (b.X - a.X) * (d.Y - a.Y) - (d.X - a.X) * (b.Y - a.Y) > 0;
    AppendQuad(piece, placed, us, vs, clockwise ? PIECE_ORDER : MIRRORED_ORDER);
}

}  // namespace

int Graphics_D3D11_DrawFourPointGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                      GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency) {
    if (NoContext() || graph == nullptr || graph->Shared == nullptr) return -1;
    if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) {
        return Graphics_D3D11_DrawStretchedGraph(x1, y1, x4, y4, float(x1), float(y1), float(x4), float(y4), graph,
                                                 blendGraph, transparency, 1);
    }
    if (GraphicsState.Draw.BlendGraph <= 0) {
        return Graphics_D3D11_DrawFourPointGraphF(float(x1), float(y1), float(x2), float(y2), float(x3), float(y3),
                                                  float(x4), float(y4), graph, blendGraph, transparency, 0);
    }
    const int xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
    const uint32_t flags = Graphics_D3D11_GraphDrawFlags(graph, transparency) | DRAWPREP_ALPHA_TEST_OK;
    for (int i = 0; i < graph->DrawPieceCount; ++i) {
        if (Graphics_D3D11_StartPieceDraw(graph, blendGraph, flags, i))
            AppendAffinePiece(graph->DrawPieces[i], xs, ys, graph->WidthF, graph->HeightF);
    }
    return 0;
}

}  // namespace Tovix
