// Drawing graphs onto the draw screen: at a point, stretched, a part, turned,
// rotated about the centre or any point, onto four corners, as a quad list
// and tiled across a turned grid. Each draw with its own prologue checks the
// graph and the draw area, then goes to the hardware dispatcher when the
// graph has device textures and to the software renderer otherwise, wrapped
// in the subtract emulation and the mask bracket when they apply.
#include <cmath>
#include <cstring>

#include "TvBase.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsShared.h"
#include "TvMovie.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// Bounding-box starts of the quad draws: minima start high, maxima at 0.
constexpr int32_t QUAD_BOX_MIN_START = 0x0FFFFFFF;
// Widens the box on each side. The box is built from the position cut to whole pixels while the
// device draws at the fractional one, so the two can differ by just under a pixel.
constexpr int ROTATED_BOX_MARGIN = 5;
constexpr float TABLE_ANGLE_LIMIT = 10.0f;  // the sine table's range, as Graphics_SinCosFromTable
// Stands in for the scale when the tiles are counted and the float scale is not above zero. A tiny
// double such as 1e-60 passes the caller's test but becomes 0.0f, and the tile span would then be
// a zero divisor.
constexpr float TILED_MIN_COUNT_SCALE = 0.0001f;

using GraphicsShared::Draw;

// The choice of renderer is made per graph. The graph must already be resolved and have its shared
// part, which is read without a test.
bool HasDeviceTextures(const GRAPH_HANDLE* graph) { return graph->Shared->Format.HardwareTexture != 0; }

// The prologue's checks and preparations. 1: draw; 0: nothing to draw, the
// caller returns 0; -1: refused.
struct GRAPH_DRAW_CONTEXT {
    // Set by BeginGraphDraw and not null whenever that returns 1.
    GRAPH_HANDLE* Graph = nullptr;
    // Stays null when no blend graph is set, so the draws can pass it on without a test.
    GRAPH_HANDLE* BlendGraph = nullptr;
};

// Bits that choose the optional steps of BeginGraphDraw. Waiting for the window, resolving the
// graph and updating its movie happen whatever the mask, so a mask of 0 still yields a usable
// context.
enum : int {
    PROLOGUE_LIBRARY = 1,     // refused before library initialisation
    PROLOGUE_AREA = 2,        // an empty draw area draws nothing
    PROLOGUE_BLEND = 4,       // the blend graph is checked
    PROLOGUE_2D = 8,          // the device switches to 2D
    PROLOGUE_ALL = PROLOGUE_LIBRARY | PROLOGUE_AREA | PROLOGUE_BLEND | PROLOGUE_2D,
    PROLOGUE_WITHOUT_LIBRARY = PROLOGUE_AREA | PROLOGUE_BLEND | PROLOGUE_2D,
};

// Callers return any result of 0 or less unchanged, so a draw skipped for an empty area reports 0
// like one that succeeded. The context may be used only after a 1.
int BeginGraphDraw(int graph, int steps, GRAPH_DRAW_CONTEXT* context) {
    if ((steps & PROLOGUE_LIBRARY) && !LibraryState.Initialised) return -1;
    // Comes before the handle is resolved: with an empty draw area even a bad handle gives 0, not
    // -1.
    if ((steps & PROLOGUE_AREA) && Draw().DrawAreaEmpty) return 0;
    // The handle is resolved after this wait, so no graph pointer is held across it.
    Window_WaitWhileInactive();
    context->Graph = Graphics_ResolveGraph(graph);
    if (context->Graph == nullptr) return -1;
    // Handles below 1 mean that no blend graph is set. The record is fetched even without
    // PROLOGUE_BLEND, because the tiled draw skips the check but still hands the blend graph to
    // the device.
    if (Draw().BlendGraph >= 1) {
        context->BlendGraph = Graphics_ResolveGraph(Draw().BlendGraph);
        if ((steps & PROLOGUE_BLEND) && Graphics_CheckBlendGraphForDraw(context->Graph) != 0) return -1;
    }
    // A graph fed by a movie shows the frame due now.
    if (context->Graph->Shared != nullptr && context->Graph->Shared->Movie > 0)
        Movie_UpdateFrame(context->Graph->Shared->Movie, 0);
    // Skipped when the 2D state is already applied, so a run of 2D draws does not set it up again
    // each time.
    if ((steps & PROLOGUE_2D) && GraphicsState.HardwareInUse && !Draw().Transform.Applied2D)
        Graphics_BeginHardware2DDraw();
    return 1;
}

// After the prologue (BeginGraphDraw): the draw is the entry of the device's
// table where the graph has device textures, else of the software table,
// wrapped in the subtract emulation and the mask bracket when needed.
template <typename Rect, typename Entry, typename... Args>
int RunGraphDraw(const GRAPH_HANDLE* graph, Rect rectOf, Entry GRAPHICS_BACKEND::*entry, Args... args) {
    // The entry is a pointer to a member of the table, so one argument list has to suit both
    // renderers. That is why the software functions below accept parameters they leave unnamed.
    return Graphics_RunBracketedDraw(HasDeviceTextures(graph), false, rectOf, entry, args...);
}

using GraphicsShared::SetRect;

// Callers may give the corners in reverse to mirror a graph, but a box needs its minimum first: x1
// = 74 and x2 = 10 become 10 to 74 before clipping.
void OrderedClippedRect(int32_t* rect, int x1, int y1, int x2, int y2) {
    SetRect(rect, x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
    Graphics_ClipToDrawArea(rect);
}

// The bounding box of a rotated draw: the graph's corners about the centre,
// turned, scaled and moved, widened by a margin and clipped.
void RotatedRect(int32_t* rect, int x, int y, int width, int height, float scale, float sine, float cosine) {
    // The second half is the size minus the first half, so odd sizes lose no pixel: a width of 5
    // runs from -2 to 3.
    const float left = float(-(width / 2)), right = float(width - width / 2);
    const float top = float(-(height / 2)), bottom = float(height - height / 2);
    const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        // Turned about the graph's centre and scaled first, moved last. Adding the position
        // earlier would turn and scale it too.
        const float px = (xs[i] * cosine - ys[i] * sine) * scale + float(x);
        const float py = (xs[i] * sine + ys[i] * cosine) * scale + float(y);
        // The first corner seeds all four limits, so the zeros they start with never enter the
        // box.
        if (i == 0 || px < minX) minX = px;
        if (i == 0 || px > maxX) maxX = px;
        if (i == 0 || py < minY) minY = py;
        if (i == 0 || py > maxY) maxY = py;
    }
    // The conversion to int cuts toward zero, but the margin is added before it: a right edge of
    // 10.7 becomes 15.7 and then 15, still outside the corner.
    SetRect(rect, int(minX - ROTATED_BOX_MARGIN), int(minY - ROTATED_BOX_MARGIN), int(maxX + ROTATED_BOX_MARGIN),
            int(maxY + ROTATED_BOX_MARGIN));
    Graphics_ClipToDrawArea(rect);
}

// Corner order does not matter here. Coordinates are cut to whole pixels, and unlike the boxes
// above the result is not clipped to the draw area.
void QuadRect(int32_t* rect, const float* xs, const float* ys, int count) {
    int32_t minX = QUAD_BOX_MIN_START, minY = QUAD_BOX_MIN_START, maxX = 0, maxY = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t x = int32_t(xs[i]), y = int32_t(ys[i]);
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    }
    SetRect(rect, minX, minY, maxX, maxY);
}

// Sine and cosine for the fast draws: the table within +-10 radians.
void FastSinCos(float angle, float* sine, float* cosine) {
    // An angle of exactly 10 still uses the table, while 12 is computed by Math_SinCosF.
    if (angle > TABLE_ANGLE_LIMIT || angle < -TABLE_ANGLE_LIMIT)
        Math_SinCosF(angle, sine, cosine);
    else
        Graphics_SinCosFromTable(angle, sine, cosine);
}

// The draw area narrowed for one draw and put back after it.
struct KEPT_DRAW_AREA {
    // Whole-number and float forms of the same area. They are kept and restored together, because
    // the draw state holds both.
    int32_t Area[4];
    float AreaF[4];
};

void KeepDrawArea(KEPT_DRAW_AREA* kept) {
    std::memcpy(kept->Area, Draw().DrawArea, sizeof(kept->Area));
    std::memcpy(kept->AreaF, Draw().DrawAreaF, sizeof(kept->AreaF));
}

// Writes the area straight into the draw state without going through Graphics_SetClipArea. Both
// arrays must hold four values and describe the same rectangle.
void SetDrawAreaDirect(const int32_t* area, const float* areaF) {
    std::memcpy(Draw().DrawArea, area, sizeof(Draw().DrawArea));
    std::memcpy(Draw().DrawAreaF, areaF, sizeof(Draw().DrawAreaF));
    // Without the hardware the software renderer has to be given the new rectangle as well, since
    // writing the draw state alone does not pass it on.
    if (!GraphicsState.HardwareInUse) MemImg_SetClipRect(Draw().DrawArea);
}

// Software draws take their blend image from the screen state and not from the blend graph in the
// argument list.
const MEMIMG* SoftwareBlendImage() { return GraphicsState.Screen.BlendImage; }

// The corners of the rotation-about-a-point draws, computed as the caller's
// precision says, drawn as a quad.
template <typename Real>
int RotateAboutPointQuad(float x, float y, float cx, float cy, Real sx, Real sy, float sine, float cosine,
                         int graph, int trans, int turnX, int turnY, int offset, int width, int height) {
    // Corners are measured from the rotation centre and already scaled, so the centre itself lies
    // at 0 and lands exactly on (x, y). With a width of 64, a centre of 32 and a scale of 2 the
    // edges are -64 and 64.
    const Real left = -Real(cx) * sx, right = (Real(width) - Real(cx)) * sx;
    const Real top = -Real(cy) * sy, bottom = (Real(height) - Real(cy)) * sy;
    // Top-left, top-right, bottom-right, bottom-left of the image.
    Real xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    // Mirroring exchanges corner positions while the graph's own corners keep their order. Done
    // before the rotation, it flips along the image's own axes and leaves the covered area
    // unchanged.
    if (turnX) {
        std::swap(xs[0], xs[1]);
        std::swap(xs[2], xs[3]);
    }
    // The vertical partners are 0 with 3 and 1 with 2, because the corners run clockwise and not
    // row by row.
    if (turnY) {
        std::swap(ys[0], ys[3]);
        std::swap(ys[1], ys[2]);
    }
    float px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        // With y growing downward a positive angle turns clockwise: at sine 1 and cosine 0 the
        // corner (64, 0) goes to (x, y + 64).
        px[i] = float(xs[i] * Real(cosine) - ys[i] * Real(sine) + Real(x));
        py[i] = float(xs[i] * Real(sine) + ys[i] * Real(cosine) + Real(y));
        // The half-pixel shift follows the rotation, so it stays in screen axes whatever the
        // angle. It needs both the caller's flag and a device without integer pixel centres.
        if (offset && !GraphicsState.IntegerPixelCentres) {
            px[i] -= 0.5f;
            py[i] -= 0.5f;
        }
    }
    // QuadCore runs the prologue, so none is run here. It expects the clockwise order in which the
    // corners were built.
    return Graphics_DrawImage_QuadCore(px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3], graph, trans, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks.

int Graphics_CheckBlendGraphForDraw(const GRAPH_HANDLE* graph) {
    // The limits below bind only the software renderer, so on the device every blend graph passes
    // here.
    if (GraphicsState.HardwareInUse) return 0;
    if (Draw().BlendGraphPositionMode != 0) return -1;
    // In software a blend handle that no longer resolves refuses the draw. On the device the check
    // has already passed, and the draw goes on with a null blend graph.
    const GRAPH_HANDLE* blend = Graphics_ResolveGraph(Draw().BlendGraph);
    if (blend == nullptr) return -1;
    // The blend graph must cover the drawn graph in both directions: a 64 x 64 graph with a 32 x
    // 64 blend graph is refused.
    if (blend->Width < graph->Width || blend->Height < graph->Height) return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Software paths.

// The software table's draws take the table's arguments; the device's
// sub-pixel positions, blend graph and integer flag are not the processor's.
int Graphics_Sw_DrawImage(int x, int y, float, float, GRAPH_HANDLE* graph, GRAPH_HANDLE*, int transparency, int) {
    // Uses the whole-number position, which the float callers have already cut toward zero.
    MemImg_DrawImage(GraphicsState.Screen.DrawDestination, &graph->View, x, y, transparency, SoftwareBlendImage());
    return 0;
}

int Graphics_Sw_DrawImageStretch(int x1, int y1, int x2, int y2, float, float, float, float, GRAPH_HANDLE* graph,
                                 GRAPH_HANDLE*, int transparency, int) {
    // The corners are handed on in the order given. Sorting them here would lose the mirroring
    // that Graphics_DrawImage_Turned expresses by reversing them.
    const int32_t rect[4] = {x1, y1, x2, y2};
    MemImg_DrawStretch(GraphicsState.Screen.DrawDestination, &graph->View, rect, transparency, SoftwareBlendImage());
    return 0;
}

int Graphics_Sw_DrawImageRotate(int, int, float x, float y, double scale, double angle, GRAPH_HANDLE* graph,
                                GRAPH_HANDLE*, int transparency, int turnX, int turnY, int) {
    // The whole-number pair is ignored and the float position cut here, which gives the same
    // pixel. One scale serves both directions, and scale and angle drop to float precision.
    MemImg_DrawRotated(GraphicsState.Screen.DrawDestination, &graph->View, int(x), int(y), float(angle),
                       float(scale), float(scale), transparency, turnX, turnY, SoftwareBlendImage());
    return 0;
}

int Graphics_Sw_DrawImageRotateFast(int, int, float x, float y, float scale, float angle, GRAPH_HANDLE* graph,
                                    GRAPH_HANDLE*, int transparency, int turnX, int turnY, int) {
    // Calls the same routine as the normal rotation, so in software the two differ only in the
    // type of their scale and angle.
    MemImg_DrawRotated(GraphicsState.Screen.DrawDestination, &graph->View, int(x), int(y), angle, scale, scale,
                       transparency, turnX, turnY, SoftwareBlendImage());
    return 0;
}

// Takes eight values, the x and y of top-left, top-right, bottom-left and bottom-right, and splits
// the quad along the diagonal from top-right to bottom-left.
int Graphics_Sw_DrawImageTriangle(const int32_t* corners, GRAPH_HANDLE* graph, int transparency) {
    const int32_t w = graph->Width, h = graph->Height;
    const MEMIMG_VERTEX first[3] = {
        {corners[0], corners[1], 0, 0}, {corners[2], corners[3], w, 0}, {corners[4], corners[5], 0, h}};
    // Repeats two corners of the first triangle with the same source positions, so that the image
    // continues across the shared diagonal.
    const MEMIMG_VERTEX second[3] = {
        {corners[2], corners[3], w, 0}, {corners[4], corners[5], 0, h}, {corners[6], corners[7], w, h}};
    MEMIMG* destination = GraphicsState.Screen.DrawDestination;
    MemImg_DrawTriangle(destination, &graph->View, first, transparency, SoftwareBlendImage(), 0);
    MemImg_DrawTriangle(destination, &graph->View, second, transparency, SoftwareBlendImage(), 0);
    return 0;
}

// The corners top-left, top-right, bottom-left, bottom-right.
int Graphics_Sw_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              GRAPH_HANDLE* graph, GRAPH_HANDLE*, int transparency, int) {
    // Cuts toward zero, so 10.9 is drawn at 10 and -0.5 at 0.
    const int32_t truncated[8] = {int32_t(x1), int32_t(y1), int32_t(x2), int32_t(y2),
                                  int32_t(x3), int32_t(y3), int32_t(x4), int32_t(y4)};
    return Graphics_Sw_DrawImageTriangle(truncated, graph, transparency);
}

// ---------------------------------------------------------------------------
// Draws with their own prologue.

int Graphics_DrawImage_At(int x, int y, int graph, int transparency) {
    // Also refuses to run before the library is initialised, a test the float version leaves out.
    GRAPH_DRAW_CONTEXT c;
    const int begun = BeginGraphDraw(graph, PROLOGUE_ALL, &c);
    if (begun <= 0) return begun;
    return RunGraphDraw(
        c.Graph,
        [&](int32_t* rect) {
            // Right and bottom are one past the last pixel: a graph 64 wide at x = 10 gives 10 to
            // 74.
            SetRect(rect, x, y, x + c.Graph->Width, y + c.Graph->Height);
            Graphics_ClipToDrawArea(rect);
        },
        &GRAPHICS_BACKEND::DrawImage, x, y, float(x), float(y), c.Graph, c.BlendGraph, transparency, 1);
}

int Graphics_DrawImage_AtF(float x, float y, int graph, int transparency) {
    GRAPH_DRAW_CONTEXT c;
    const int begun = BeginGraphDraw(graph, PROLOGUE_WITHOUT_LIBRARY, &c);
    if (begun <= 0) return begun;
    // The box and the software renderer use the cut position while the device gets the fraction
    // too: 10.75 is drawn from 10 in software. The last argument of the draw, 0 here and 1 in
    // Graphics_DrawImage_At, marks whether the position was whole.
    const int ix = int(x), iy = int(y);
    return RunGraphDraw(
        c.Graph,
        [&](int32_t* rect) {
            SetRect(rect, ix, iy, ix + c.Graph->Width, iy + c.Graph->Height);
            Graphics_ClipToDrawArea(rect);
        },
        &GRAPHICS_BACKEND::DrawImage, ix, iy, x, y, c.Graph, c.BlendGraph, transparency, 0);
}

// The corners may come in any order. Only the box is sorted, and the draw receives them as given,
// so reversed corners can mirror the graph.
int Graphics_DrawImage_Stretch(int x1, int y1, int x2, int y2, int graph, int transparency) {
    GRAPH_DRAW_CONTEXT c;
    const int begun = BeginGraphDraw(graph, PROLOGUE_WITHOUT_LIBRARY, &c);
    if (begun <= 0) return begun;
    return RunGraphDraw(
        c.Graph, [&](int32_t* rect) { OrderedClippedRect(rect, x1, y1, x2, y2); },
        &GRAPHICS_BACKEND::DrawImageStretch, x1, y1, x2, y2, float(x1), float(y1), float(x2), float(y2), c.Graph,
        c.BlendGraph, transparency, 1);
}

int Graphics_DrawImage_StretchF(float x1, float y1, float x2, float y2, int graph, int transparency) {
    GRAPH_DRAW_CONTEXT c;
    const int begun = BeginGraphDraw(graph, PROLOGUE_WITHOUT_LIBRARY, &c);
    if (begun <= 0) return begun;
    // Used for the box and the software renderer, while the uncut corners travel beside them for
    // the device.
    const int ix1 = int(x1), iy1 = int(y1), ix2 = int(x2), iy2 = int(y2);
    return RunGraphDraw(
        c.Graph, [&](int32_t* rect) { OrderedClippedRect(rect, ix1, iy1, ix2, iy2); },
        &GRAPHICS_BACKEND::DrawImageStretch, ix1, iy1, ix2, iy2, x1, y1, x2, y2, c.Graph, c.BlendGraph,
        transparency, 0);
}

int Graphics_DrawImage_Rotate(float x, float y, double scale, double angle, int graph, int transparency, int turnX,
                              int turnY) {
    GRAPH_DRAW_CONTEXT c;
    const int begun = BeginGraphDraw(graph, PROLOGUE_WITHOUT_LIBRARY, &c);
    if (begun <= 0) return begun;
    const int ix = int(x), iy = int(y);
    return RunGraphDraw(
        c.Graph,
        [&](int32_t* rect) {
            // Needed for the box alone, since the draw entry takes the angle itself.
            float sine = 0, cosine = 0;
            Math_SinCosF(float(angle), &sine, &cosine);
            RotatedRect(rect, ix, iy, c.Graph->Width, c.Graph->Height, float(scale), sine, cosine);
        },
        &GRAPHICS_BACKEND::DrawImageRotate, ix, iy, x, y, scale, angle, c.Graph, c.BlendGraph, transparency, turnX,
        turnY, 0);
}

int Graphics_DrawImage_RotateFast(float x, float y, float scale, float angle, int graph, int transparency,
                                  int turnX, int turnY) {
    GRAPH_DRAW_CONTEXT c;
    const int begun = BeginGraphDraw(graph, PROLOGUE_WITHOUT_LIBRARY, &c);
    if (begun <= 0) return begun;
    const int ix = int(x), iy = int(y);
    return RunGraphDraw(
        c.Graph,
        [&](int32_t* rect) {
            float sine = 0, cosine = 0;
            // Only the box needs these values. FastSinCos leaves the table for angles beyond its
            // range, so large angles still get a proper box.
            FastSinCos(angle, &sine, &cosine);
            RotatedRect(rect, ix, iy, c.Graph->Width, c.Graph->Height, scale, sine, cosine);
        },
        &GRAPHICS_BACKEND::DrawImageRotateFast, ix, iy, x, y, scale, angle, c.Graph, c.BlendGraph, transparency,
        turnX, turnY, 0);
}

int Graphics_DrawImage_QuadCore(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                int graph, int transparency, int finalFlag) {
    GRAPH_DRAW_CONTEXT c;
    const int begun = BeginGraphDraw(graph, PROLOGUE_WITHOUT_LIBRARY, &c);
    if (begun <= 0) return begun;
    // Clockwise from the top-left in; top-left, top-right, bottom-left,
    // bottom-right out.
    return RunGraphDraw(
        c.Graph,
        [&](int32_t* rect) {
            // A box does not depend on corner order, so the clockwise corners are used here
            // without the exchange of the third and fourth made for the draw entry.
            const float xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
            QuadRect(rect, xs, ys, 4);
        },
        &GRAPHICS_BACKEND::DrawImageQuad, x1, y1, x2, y2, x4, y4, x3, y3, c.Graph, c.BlendGraph, transparency,
        finalFlag);
}

// Differs from the quads built by the rotation about a point only in the final flag, which is 0
// here and 1 there.
int Graphics_DrawImage_Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            int graph, int transparency) {
    return Graphics_DrawImage_QuadCore(x1, y1, x2, y2, x3, y3, x4, y4, graph, transparency, 0);
}

int Graphics_DrawImage_Polygon(const GRAPH_QUAD_LIST* list) {
    GRAPH_DRAW_CONTEXT c;
    const int begun = BeginGraphDraw(list->Graph, PROLOGUE_ALL, &c);
    if (begun <= 0) return begun;
    // The software renderer draws no quad lists.
    if (!HasDeviceTextures(c.Graph)) return 0;
    return RunGraphDraw(
        c.Graph,
        [&](int32_t* rect) {
            int32_t minX = QUAD_BOX_MIN_START, minY = QUAD_BOX_MIN_START, maxX = 0, maxY = 0;
            // Each quad owns four vertices in a row, so a list of 3 quads covers 12. One box
            // encloses the whole list, because it is sent as a single draw.
            for (int i = 0; i < list->QuadCount * 4; ++i) {
                const int32_t x = int32_t(list->Vertices[i].X), y = int32_t(list->Vertices[i].Y);
                if (x < minX) minX = x;
                if (x > maxX) maxX = x;
                if (y < minY) minY = y;
                if (y > maxY) maxY = y;
            }
            // One extra pixel on each side makes up for the cut fractions: a corner at 20.9 counts
            // as 20, and the added 1 covers it.
            SetRect(rect, minX - 1, minY - 1, maxX + 1, maxY + 1);
        },
        &GRAPHICS_BACKEND::DrawImageQuadList, list, c.Graph, c.BlendGraph);
}

// ---------------------------------------------------------------------------
// Draws built on the others.

int Graphics_DrawImage_Turned(int x, int y, int graph, int transparency, int turnX, int turnY) {
    // Resolved here only for the size. The draw that follows takes the handle and runs its own
    // prologue.
    const GRAPH_HANDLE* record = Graphics_ResolveGraph(graph);
    if (record == nullptr) return -1;
    const int w = record->Width, h = record->Height;
    if (!turnX && !turnY) return Graphics_DrawImage_At(x, y, graph, transparency);
    // Mirrors by giving the stretch its corners bottom first: a 64 x 32 graph at (10, 20) is
    // stretched from (10, 52) to (74, 20).
    if (!turnX) return Graphics_DrawImage_Stretch(x, y + h, x + w, y, graph, transparency);
    // The right edge goes first, which mirrors horizontally: the same graph runs from (74, 20) to
    // (10, 52). With turnY the two y values change places as well.
    return Graphics_DrawImage_Stretch(x + w, turnY ? y + h : y, x, turnY ? y : y + h, graph, transparency);
}

int Graphics_DrawImage_TurnedF(float x, float y, int graph, int transparency, int turnX, int turnY) {
    const GRAPH_HANDLE* record = Graphics_ResolveGraph(graph);
    if (record == nullptr) return -1;
    // The float sizes of the record are used, so a size that is not whole keeps its fraction in
    // the mirrored corners.
    const float w = record->WidthF, h = record->HeightF;
    if (!turnX && !turnY) return Graphics_DrawImage_AtF(x, y, graph, transparency);
    if (!turnX) return Graphics_DrawImage_StretchF(x, y + h, x + w, y, graph, transparency);
    return Graphics_DrawImage_StretchF(x + w, turnY ? y + h : y, x, turnY ? y : y + h, graph, transparency);
}

// Narrows the draw area to the target rectangle and draws the whole graph, shifted so that the
// wanted part falls inside. The area has to be put back whatever the draw returns, so nothing may
// return between narrowing and restoring it.
int Graphics_DrawImage_Part(int x, int y, int sourceX, int sourceY, int width, int height, int graph,
                            int transparency, int turnX, int turnY) {
    if (width <= 0 || height <= 0) return -1;
    // Only mirrored draws need the graph's size, so an unturned draw leaves the handle to be
    // checked by the draw itself.
    const GRAPH_HANDLE* record = nullptr;
    if (turnX || turnY) {
        record = Graphics_ResolveGraph(graph);
        if (record == nullptr) return -1;
    }
    KEPT_DRAW_AREA kept;
    KeepDrawArea(&kept);
    // The back ends clip each quad against the draw area as they build it:
    // narrowing the area needs no flush.
    int32_t part[4] = {x, y, int32_t(int64_t(x) + width), int32_t(int64_t(y) + height)};
    // Clipped against the area in force, so a part never draws outside what the caller had set.
    Graphics_ClipRect(part, kept.Area);
    const float partF[4] = {float(part[0]), float(part[1]), float(part[2]), float(part[3])};
    SetDrawAreaDirect(part, partF);

    int result = 0;
    if (!turnX && !turnY) {
        // For the part at (32, 16) drawn to (100, 100) the whole graph is placed at (68, 84),
        // which brings that source pixel to the target.
        result = Graphics_DrawImage_At(x - sourceX, y - sourceY, graph, transparency);
    } else if (turnX) {
        // In a mirrored graph the part lies as far from the right edge as it did from the left.
        // For a graph 64 wide and a part of 16 from column 0, the graph starts at x - 48, and its
        // mirrored first columns fall on x to x + 16.
        result = Graphics_DrawImage_Turned(x + sourceX + width - record->Width,
                                           turnY ? y + sourceY + height - record->Height : y - sourceY, graph,
                                           transparency, turnX, turnY);
    } else {
        // Only the vertical position needs the mirrored form here, the horizontal one is the same
        // as in the unturned draw.
        result = Graphics_DrawImage_Turned(x - sourceX, y + sourceY + height - record->Height, graph, transparency,
                                           0, turnY);
    }
    // With the mask on the area goes back through Graphics_SetClipArea, which takes the
    // whole-number copy. Otherwise both kept copies are written back directly.
    if (GraphicsState.Mask.On)
        Graphics_SetClipArea(kept.Area[0], kept.Area[1], kept.Area[2], kept.Area[3]);
    else
        SetDrawAreaDirect(kept.Area, kept.AreaF);
    return result;
}

int Graphics_DrawImage_PartF(float x, float y, int sourceX, int sourceY, int width, int height, int graph,
                             int transparency, int turnX, int turnY) {
    const GRAPH_HANDLE* record = Graphics_ResolveGraph(graph);
    if (record == nullptr) return -1;
    // One textured quad is enough only when the graph is a single piece on the device. Software
    // graphs and graphs of several pieces take the derived graph below.
    if (HasDeviceTextures(record) && record->DrawPieceCount == 1) {
        const GRAPH_DRAW_PIECE& piece = record->DrawPieces[0];
        const float textureWidth = float(piece.TexturePiece->TextureWidth);
        const float textureHeight = float(piece.TexturePiece->TextureHeight);
        float left = x, right = x + float(width), top = y, bottom = y + float(height);
        // Only the screen edges change places and the texture edges stay, which mirrors the part
        // inside the same rectangle.
        if (turnX) std::swap(left, right);
        if (turnY) std::swap(top, bottom);
        // The piece can start inside a larger texture, so its own offset is added before dividing
        // by the texture's size. Column 32 of a piece at 1 in a texture 128 wide gives 33 / 128,
        // and a part 16 wide ends at 49 / 128.
        const float uLeft = float(sourceX + piece.TextureX) / textureWidth;
        const float uRight = float(sourceX + piece.TextureX + width) / textureWidth;
        const float vTop = float(sourceY + piece.TextureY) / textureHeight;
        const float vBottom = float(sourceY + piece.TextureY + height) / textureHeight;
        VERTEX_XYUV vertices[4] = {{left, top, uLeft, vTop},
                                   {right, top, uRight, vTop},
                                   {left, bottom, uLeft, vBottom},
                                   {right, bottom, uRight, vBottom}};
        // The list carries the handle and not the record, because the polygon draw resolves it
        // again in its own prologue. The vertices are local, so the list is valid only during this
        // call.
        const GRAPH_QUAD_LIST list = {1, vertices, graph, transparency};
        Graphics_DrawImage_Polygon(&list);
        return 0;
    }
    // A temporary graph stands for the source rectangle. It must be deleted after the draw, and
    // the draw's result is not passed on.
    const int derived = Graphics_DeriveGraph(sourceX, sourceY, width, height, graph);
    if (derived < 0) return 0;
    if (turnX || turnY)
        Graphics_DrawImage_TurnedF(x, y, derived, transparency, turnX, turnY);
    else
        Graphics_DrawImage_AtF(x, y, derived, transparency);
    Handle_Delete(derived);
    return 0;
}

int Graphics_DrawImage_PartStretchF(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width,
                                    int height, int graph, int transparency) {
    if (width <= 0 || height <= 0) return -1;
    // Derived, drawn and deleted as in the part draw above. A graph that cannot be derived ends
    // with 0 and draws nothing.
    const int derived = Graphics_DeriveGraph(sourceX, sourceY, width, height, graph);
    if (derived < 0) return 0;
    Graphics_DrawImage_StretchF(x1, y1, x2, y2, derived, transparency);
    Handle_Delete(derived);
    return 0;
}

// Picks the simplest draw that gives the result: a quad for angle and scale together, a plain
// rotation, a stretch, or a draw at a point. The tests against 0.0 and 1.0 are exact, so a scale
// of 1.0001 already counts as scaled.
int Graphics_DrawImage_RotateAboutPointCore(float x, float y, float centerX, float centerY, double scaleX,
                                            double scaleY, double angle, int graph, int transparency, int turnX,
                                            int turnY, int offsetFlag) {
    int width = 0, height = 0;
    // The result is not tested, since the draw this ends in resolves the handle itself.
    Graphics_QueryGraphSize(graph, &width, &height);
    if (angle != 0.0 && (scaleX != 1.0 || scaleY != 1.0)) {
        float sine = 0, cosine = 0;
        Math_SinCosF(float(angle), &sine, &cosine);
        // Built as a quad because Graphics_DrawImage_Rotate has one scale for both directions and
        // turns only about the graph's own centre.
        return RotateAboutPointQuad<double>(x, y, centerX, centerY, scaleX, scaleY, sine, cosine, graph,
                                            transparency, turnX, turnY, offsetFlag, width, height);
    }
    if (angle != 0.0) {
        float sine = 0, cosine = 0;
        Math_SinCosF(float(angle), &sine, &cosine);
        // The plain rotation turns about the middle of the graph, so the middle is carried round
        // the given point first. For a 64 x 64 graph turned a quarter about its corner (0, 0), the
        // middle offset (32, 32) becomes (-32, 32) from (x, y).
        const double dx = width * 0.5 - centerX, dy = height * 0.5 - centerY;
        return Graphics_DrawImage_Rotate(float(dx * cosine - dy * sine + x), float(dy * cosine + dx * sine + y), 1.0,
                                         angle, graph, transparency, turnX, turnY);
    }
    if (scaleX != 1.0 || scaleY != 1.0) {
        // The centre stays on (x, y) while the edges move away from it: x = 100, centre 32, width
        // 64 and scale 2 give 36 to 164. Mirroring exchanges the two edges.
        const double x1 = x - centerX * scaleX, y1 = y - centerY * scaleY;
        const double x2 = x1 + width * scaleX, y2 = y1 + height * scaleY;
        return Graphics_DrawImage_StretchF(float(turnX ? x2 : x1), float(turnY ? y2 : y1), float(turnX ? x1 : x2),
                                           float(turnY ? y1 : y2), graph, transparency);
    }
    return Graphics_DrawImage_TurnedF(x - centerX, y - centerY, graph, transparency, turnX, turnY);
}

// Splits into the same four cases as the double version but computes the corners in float.
int Graphics_DrawImage_RotateAboutPointFastCore(float x, float y, float centerX, float centerY, float scaleX,
                                                float scaleY, float angle, int graph, int transparency, int turnX,
                                                int turnY, int offsetFlag) {
    int width = 0, height = 0;
    Graphics_QueryGraphSize(graph, &width, &height);
    if (angle != 0.0f && (scaleX != 1.0f || scaleY != 1.0f)) {
        float sine = 0, cosine = 0;
        FastSinCos(angle, &sine, &cosine);
        return RotateAboutPointQuad<float>(x, y, centerX, centerY, scaleX, scaleY, sine, cosine, graph,
                                           transparency, turnX, turnY, offsetFlag, width, height);
    }
    if (angle != 0.0f) {
        float sine = 0, cosine = 0;
        Graphics_SinCosFromTable(angle, &sine, &cosine);
        const float dx = float(width) * 0.5f - centerX, dy = float(height) * 0.5f - centerY;
        return Graphics_DrawImage_RotateFast(dx * cosine - dy * sine + x, dy * cosine + dx * sine + y, 1.0f, angle,
                                             graph, transparency, turnX, turnY);
    }
    if (scaleX != 1.0f || scaleY != 1.0f) {
        // The edges are found from the fixed centre as in the double version, and a turned axis
        // has its two ends exchanged.
        const float x1 = x - centerX * scaleX, y1 = y - centerY * scaleY;
        const float x2 = x1 + float(width) * scaleX, y2 = y1 + float(height) * scaleY;
        return Graphics_DrawImage_StretchF(turnX ? x2 : x1, turnY ? y2 : y1, turnX ? x1 : x2, turnY ? y1 : y2, graph,
                                           transparency);
    }
    return Graphics_DrawImage_TurnedF(x - centerX, y - centerY, graph, transparency, turnX, turnY);
}

void Graphics_DrawImage_RotateAboutPoint(float x, float y, float centerX, float centerY, double scaleX,
                                         double scaleY, double angle, int graph, int transparency, int turnX,
                                         int turnY) {
    // With nothing to turn or scale the position is cut to whole pixels and drawn by the integer
    // path: x = 100.5 with centre 32 is drawn at 68. Calling the core directly would keep the
    // fraction.
    if (angle == 0.0 && scaleX == 1.0 && scaleY == 1.0) {
        Graphics_DrawImage_Turned(int(x - centerX), int(y - centerY), graph, transparency, turnX, turnY);
        return;
    }
    // The final 1 asks for the half-pixel shift, which takes effect only when angle and scale are
    // both in play.
    Graphics_DrawImage_RotateAboutPointCore(x, y, centerX, centerY, scaleX, scaleY, angle, graph, transparency,
                                            turnX, turnY, 1);
}

void Graphics_DrawImage_RotateAboutPointFast(float x, float y, float centerX, float centerY, float scaleX,
                                             float scaleY, float angle, int graph, int transparency, int turnX,
                                             int turnY) {
    // Same whole-pixel shortcut as in the double version, so an unturned and unscaled draw gives
    // the same position from both.
    if (angle == 0.0f && scaleX == 1.0f && scaleY == 1.0f) {
        Graphics_DrawImage_Turned(int(x - centerX), int(y - centerY), graph, transparency, turnX, turnY);
        return;
    }
    Graphics_DrawImage_RotateAboutPointFastCore(x, y, centerX, centerY, scaleX, scaleY, angle, graph, transparency,
                                                turnX, turnY, 1);
}

// Makes a graph for this one draw and deletes it afterwards, while the image stays with the
// caller. Transparency is on only if the image's format has alpha bits, and the result is 0 even
// when no graph could be made.
int Graphics_DrawImage_BaseImage(int x, int y, BASEIMAGE* image) {
    const int graph = Graphics_Image_GraphFromBaseImageEx(image, nullptr, 1, nullptr);
    if (graph < 0) return 0;
    Graphics_DrawImage_At(x, y, graph, image->Format.AlphaWidth != 0 ? 1 : 0);
    Graphics_DeleteGraphHandle(graph);
    return 0;
}

// ---------------------------------------------------------------------------
// The tiled draw.

namespace {

// The grid of the tiled draw: n x n tiles of W x H pixels times the scale,
// turned by the angle, centred on the rectangle and shifted by the texture
// offset. Calls draw(P, r, c) for each tile's top-left corner P, row step r
// and column step c.
struct TILE_GRID {
    // Tiles along each side of the grid. It is odd, so one tile sits in the middle.
    int Count;
    // Screen position of the first tile's top-left corner, already turned.
    float StartX, StartY;
    float RowX, RowY;  // one tile along a row
    float ColumnX, ColumnY;  // one tile down a column
};

// Expects a rectangle with its minimum first and a graph whose sides are not zero, since the
// offset is taken modulo the width and height.
bool MakeTileGrid(const int32_t* rect, int width, int height, float offsetX, float offsetY, double scale,
                  double angle, TILE_GRID* grid) {
    const float s = float(scale);
    // The replacement affects only the count. Positions and steps below use the scale itself.
    const float countScale = s > 0.0f ? s : TILED_MIN_COUNT_SCALE;
    float sine = 0, cosine = 0;
    Math_SinCosF(float(angle), &sine, &cosine);
    const float dx = float(rect[2] - rect[0]), dy = float(rect[3] - rect[1]);
    // A grid as wide as the diagonal covers the rectangle at any angle: 640 x 480 needs 800.
    const float diagonal = Math_SqrtF(dx * dx + dy * dy);
    // Counting by the shorter side gives enough tiles in both directions, at the price of some
    // extra along the longer one.
    const int smaller = width < height ? width : height;
    const double tileSpan = double(smaller) * double(countScale);
    // Tiles narrower than a pixel would need a count beyond any screen: no
    // more tiles than pixels along the diagonal are laid.
    double count = diagonal / tileSpan + 2.0;
    if (count > double(diagonal) + 3.0) count = double(diagonal) + 3.0;
    int n = int(count);
    if (n % 2 == 0) n += 1;
    grid->Count = n;
    // The pattern repeats after one tile, so the offset is reduced to less than a tile. With a
    // width of 64, 27 tiles and an offset of 70 the start is -864 - 6 = -870 before scaling, and a
    // positive offset moves the tiles left.
    const float bx = float(-((width * n) / 2) - (int(offsetX) % width)) * s;
    const float by = float(-((height * n) / 2) - (int(offsetY) % height)) * s;
    // The start is turned about the grid's middle and then moved to the middle of the rectangle,
    // so the angle turns the pattern about that point.
    grid->StartX = bx * cosine - by * sine + dx * 0.5f + float(rect[0]);
    grid->StartY = bx * sine + by * cosine + dy * 0.5f + float(rect[1]);
    // The step along a row is the tile's width turned by the angle, and the step down a column is
    // its height turned likewise, at right angles to it. At angle 0 they are (width * s, 0) and
    // (0, height * s).
    grid->RowX = float(width) * cosine * s;
    grid->RowY = float(width) * sine * s;
    grid->ColumnX = -float(height) * sine * s;
    grid->ColumnY = float(height) * cosine * s;
    return true;
}

template <typename DrawTile>
void WalkTileGrid(const TILE_GRID& grid, DrawTile drawTile) {
    // The start of the row is kept apart from the running position, so each row begins one column
    // step below the last and not where the previous row ended.
    float rowX = grid.StartX, rowY = grid.StartY;
    for (int row = 0; row < grid.Count; ++row) {
        float px = rowX, py = rowY;
        for (int column = 0; column < grid.Count; ++column) {
            drawTile(px, py);
            px += grid.RowX;
            py += grid.RowY;
        }
        rowX += grid.ColumnX;
        rowY += grid.ColumnY;
    }
}

// Leaves out the clipping of OrderedClippedRect on purpose: the grid is centred on this rectangle,
// and a clipped one would shift the pattern.
void OrderRect(int32_t* rect, int x1, int y1, int x2, int y2) {
    SetRect(rect, x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
}

}  // namespace

int Graphics_DrawImage_RotateTiledHw(int x1, int y1, int x2, int y2, float offsetX, float offsetY, double scale,
                                     double angle, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph,
                                     int transparency) {
    int32_t rect[4];
    OrderRect(rect, x1, y1, x2, y2);
    TILE_GRID grid;
    MakeTileGrid(rect, graph->Width, graph->Height, offsetX, offsetY, scale, angle, &grid);
    int32_t kept[4];
    // Kept by value because the next call changes the draw area that the walk runs under.
    std::memcpy(kept, Draw().DrawArea, sizeof(kept));
    // Tiles overhang the rectangle on every side, and this clip cuts them to it.
    Graphics_SetClipArea(rect[0], rect[1], rect[2], rect[3]);
    // The 2D state is set up after the clip change and again after the area is restored. The
    // prologue of the tiled draw leaves this step out.
    Graphics_BeginHardware2DDraw();
    WalkTileGrid(grid, [&](float px, float py) {
        // Corners go in the order top-left, top-right, bottom-left, bottom-right. The right edge
        // is the same sum with which the walk reaches the next tile, so neighbours in a row meet.
        Graphics_Hw_DrawImageQuad(px, py, px + grid.RowX, py + grid.RowY, px + grid.ColumnX, py + grid.ColumnY,
                                  px + grid.RowX + grid.ColumnX, py + grid.RowY + grid.ColumnY, graph, blendGraph,
                                  transparency, 1);
    });
    Graphics_SetClipArea(kept[0], kept[1], kept[2], kept[3]);
    Graphics_BeginHardware2DDraw();
    return 0;
}

int Graphics_Sw_DrawImageRotateTiled(int x1, int y1, int x2, int y2, float offsetX, float offsetY, double scale,
                                     double angle, GRAPH_HANDLE* graph, int transparency) {
    int32_t rect[4];
    OrderRect(rect, x1, y1, x2, y2);
    TILE_GRID grid;
    MakeTileGrid(rect, graph->Width, graph->Height, offsetX, offsetY, scale, angle, &grid);
    int32_t kept[4];
    std::memcpy(kept, Draw().DrawArea, sizeof(kept));
    Graphics_SetClipArea(rect[0], rect[1], rect[2], rect[3]);
    const float s = float(scale);
    // Size of an unturned tile on the screen, used only when the angle is zero.
    const float tileWidth = float(graph->Width) * s, tileHeight = float(graph->Height) * s;
    WalkTileGrid(grid, [&](float px, float py) {
        // Turned tiles need the two-triangle draw, while upright ones are plain rectangles and can
        // be stretched.
        if (angle != 0.0) {
            const int32_t corners[8] = {int32_t(px),
                                        int32_t(py),
                                        int32_t(px + grid.RowX),
                                        int32_t(py + grid.RowY),
                                        int32_t(px + grid.ColumnX),
                                        int32_t(py + grid.ColumnY),
                                        int32_t(px + grid.RowX + grid.ColumnX),
                                        int32_t(py + grid.RowY + grid.ColumnY)};
            Graphics_Sw_DrawImageTriangle(corners, graph, transparency);
        } else {
            // Both edges are cut from the running float position, so a tile's width can vary by a
            // pixel but leaves no gap. At 35.2 pixels per tile from 0 the first covers 0 to 35 and
            // the second 35 to 70.
            const int32_t target[4] = {int32_t(px), int32_t(py), int32_t(px + tileWidth), int32_t(py + tileHeight)};
            MemImg_DrawStretch(GraphicsState.Screen.DrawDestination, &graph->View, target, transparency,
                               SoftwareBlendImage());
        }
    });
    // Restores the caller's area after the last tile, since the clip set above would otherwise
    // limit later draws.
    Graphics_SetClipArea(kept[0], kept[1], kept[2], kept[3]);
    return 0;
}

int Graphics_DrawImage_RotateTiled(int x1, int y1, int x2, int y2, float offsetX, float offsetY, double scale,
                                   double angle, int graph, int transparency) {
    GRAPH_DRAW_CONTEXT c;
    // Runs with no optional step: the empty-area case is met by the clipped rectangle below, and
    // the device draw sets up 2D itself.
    const int begun = BeginGraphDraw(graph, 0, &c);
    if (begun <= 0) return begun;
    int32_t rect[4] = {x1, y1, x2, y2};
    // The clipped copy serves only the emptiness test and the bracket's box. The draws receive the
    // original corners, so the pattern stays in place when part of the rectangle lies outside the
    // area.
    Graphics_ClipToDrawArea(rect);
    if (rect[0] == rect[2] || rect[1] == rect[3]) return 0;
    // A scale of no size, or none at all, lays no tiles.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(angle)) return 0;
    // The bracket tells the callback which renderer to use, so the graph is not tested again
    // inside. Only the device version takes the blend graph, because the software one reads the
    // blend image from the screen state.
    return Graphics_RunBracketed(
        HasDeviceTextures(c.Graph), false, [&](int32_t* out) { std::memcpy(out, rect, sizeof(rect)); },
        [&](bool onDevice) {
            return onDevice ? Graphics_DrawImage_RotateTiledHw(x1, y1, x2, y2, offsetX, offsetY, scale, angle,
                                                               c.Graph, c.BlendGraph, transparency)
                            : Graphics_Sw_DrawImageRotateTiled(x1, y1, x2, y2, offsetX, offsetY, scale, angle,
                                                               c.Graph, transparency);
        });
}

}  // namespace Tovix
