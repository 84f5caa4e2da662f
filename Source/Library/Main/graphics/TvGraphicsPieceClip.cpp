#include "TvGraphicsPieceClip.h"

#include <algorithm>

#include "TvGraphicsBackend.h"

namespace Tovix {

GRAPH_AREA_OVERLAP Graphics_DrawAreaOverlap(int left, int top, int right, int bottom) {
    const int32_t* a = GraphicsState.Draw.DrawArea;
    if (right <= a[0] || bottom <= a[1] || top >= a[3] || left >= a[2]) return GRAPH_AREA_OUTSIDE;
    if (left >= a[0] && top >= a[1] && right <= a[2] && bottom <= a[3]) return GRAPH_AREA_INSIDE;
    return GRAPH_AREA_ACROSS;
}

GRAPH_PIECE_SPAN Graphics_PieceSpan(const GRAPH_DRAW_PIECE& piece, float x, float y, float scaleX, float scaleY) {
    const auto& c = piece.Corners;
    return {x + c[0].X * scaleX, y + c[0].Y * scaleY, x + c[1].X * scaleX, y + c[2].Y * scaleY,
            c[0].X,              c[0].Y,              c[1].X,              c[2].Y,
            c[0].U,              c[0].V,              c[1].U,              c[2].V};
}

namespace {

// One axis of a span: an end's place on screen, in the graph and in the
// texture.
struct SPAN_END {
    float Screen, Graph, Texture;
};

// Moves both ends of one axis into [low, high]; what lies between them is
// linear in the screen position, so a moved end takes the graph and texture
// values of its new place. False when the axis is empty or outside.
bool ClipAxis(SPAN_END* first, SPAN_END* second, float low, float high) {
    const SPAN_END a = *first, b = *second;
    if (a.Screen == b.Screen || std::max(a.Screen, b.Screen) <= low || std::min(a.Screen, b.Screen) >= high)
        return false;
    for (SPAN_END* end : {first, second}) {
        const float screen = std::clamp(end->Screen, low, high);
        if (screen == end->Screen) continue;
        const float t = (screen - a.Screen) / (b.Screen - a.Screen);
        *end = {screen, a.Graph + (b.Graph - a.Graph) * t, a.Texture + (b.Texture - a.Texture) * t};
    }
    return true;
}

}  // namespace

bool Graphics_ClipPieceSpan(GRAPH_PIECE_SPAN* span) {
    const float* area = GraphicsState.Draw.DrawAreaF;
    SPAN_END left{span->Left, span->GraphLeft, span->ULeft}, right{span->Right, span->GraphRight, span->URight};
    SPAN_END top{span->Top, span->GraphTop, span->VTop}, bottom{span->Bottom, span->GraphBottom, span->VBottom};
    if (!ClipAxis(&left, &right, area[0], area[2]) || !ClipAxis(&top, &bottom, area[1], area[3])) return false;
    *span = {left.Screen,  top.Screen,  right.Screen,  bottom.Screen, left.Graph, top.Graph,
             right.Graph,  bottom.Graph, left.Texture, top.Texture,   right.Texture, bottom.Texture};
    return true;
}

GRAPH_SPAN_CORNER Graphics_PieceSpanCorner(const GRAPH_PIECE_SPAN& span, int c) {
    const bool right = (c & 1) != 0, bottom = (c & 2) != 0;
    return {right ? span.Right : span.Left,         bottom ? span.Bottom : span.Top,
            right ? span.GraphRight : span.GraphLeft, bottom ? span.GraphBottom : span.GraphTop,
            right ? span.URight : span.ULeft,       bottom ? span.VBottom : span.VTop};
}

}  // namespace Tovix
