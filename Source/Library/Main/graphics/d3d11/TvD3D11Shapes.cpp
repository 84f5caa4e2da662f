// The Direct3D 11 back end's untextured shapes that go through the 2D batch:
// filled boxes and quads, box outlines, lines and triangles. They share one
// pipeline (untextured vertices, the shape flag word), so a run of shapes of
// one topology is one draw.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

using D3D11Shared::D;
using D3D11Shared::QUAD_VERTICES;
using D3D11Shared::UNTEXTURED_STRIDE;
constexpr int OUTLINE_BARS = 4;
constexpr int TRIANGLE_EDGE_VERTICES = 6;
constexpr int TRIANGLE_VERTICES = 3;
// Lines go through pixel centres; axis-parallel ones are pulled a tenth of a
// pixel towards their start, so the end pixel (which the line rule leaves
// out) is never reached by rounding.
constexpr float PIXEL_CENTRE = 0.5f;
constexpr float LINE_END_PULL = 0.1f;

using D3D11Shared::NoContext;

uint32_t ShapeColour(uint32_t colour) { return Graphics_D3D11_ShapeColour(colour); }

void StartShapeDraw() { Graphics_D3D11_StartShapeDraw(); }

void AppendPoints(uint32_t topology, const float* xs, const float* ys, int count, uint32_t colour) {
    uint8_t* at = Graphics_D3D11_BatchReserve(topology, count);
    if (at == nullptr) return;
    for (int i = 0; i < count; ++i, at += UNTEXTURED_STRIDE) Graphics_D3D11_WritePlainVertex(at, xs[i], ys[i], colour);
}

// A rectangle as two triangles: top-left, top-right, bottom-left and
// bottom-right, bottom-left, top-right.
void AppendBar(float l, float t, float r, float b, uint32_t colour) {
    const float xs[QUAD_VERTICES] = {l, r, l, r, l, r}, ys[QUAD_VERTICES] = {t, t, b, b, b, t};
    AppendPoints(D3D11_TOPOLOGY_TRIANGLE_LIST, xs, ys, QUAD_VERTICES, colour);
}

}  // namespace

// The batch colour times the shape's colour, in a copy; the alpha stays.
uint32_t Graphics_D3D11_ShapeColour(uint32_t colour) {
    int red = 0, green = 0, blue = 0;
    ColorCode_ToRgb(colour, &red, &green, &blue);
    const uint32_t base = D3D11DeviceState.Batch.Colour;
    const uint32_t r = ((base >> 16) & 255) * uint32_t(red) / 255, g = ((base >> 8) & 255) * uint32_t(green) / 255,
                   b = (base & 255) * uint32_t(blue) / 255;
    return (base & 0xFF000000u) | r << 16 | g << 8 | b;
}

void Graphics_D3D11_WritePlainVertex(uint8_t* at, float x, float y, uint32_t colour) {
    const float position[4] = {x, y, GraphicsState.Draw.DrawZ, 1.0f};
    std::memcpy(at, position, sizeof position);
    std::memcpy(at + sizeof position, &colour, sizeof colour);
}

// Leaving textured drawing, what was drawn with the texture and a model
// waiting for its pack draw go to the device first, so the shape lands on
// top of them as it was asked for after them.
void Graphics_D3D11_StartShapeDraw() {
    if (D.MainTexture != nullptr) {
        if (!D.Force) {
            Graphics_Hw_FlushVertexBatch(0);
            MDL_FlushPendingModelDraw();
        }
        Graphics_D3D11_DrawSetting_SetMainTexture(nullptr, nullptr);
    }
    D3D11DeviceState.Batch.Colour = Graphics_D3D11_GetDiffuseColor();
    Graphics_D3D11_PrepareIfChanged(DRAWPREP_VERTEX_COLOUR);
    if (D.ShaderChoicePending || D.TextureChanged) Graphics_D3D11_SelectPixelShader2D();
}

int Graphics_D3D11_DrawFilledQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  uint32_t colour, int fill) {
    if (NoContext()) return -1;
    StartShapeDraw();
    const uint32_t c = ShapeColour(colour);
    if (fill) {
        const float xs[QUAD_VERTICES] = {x1, x2, x4, x3, x4, x2}, ys[QUAD_VERTICES] = {y1, y2, y4, y3, y4, y2};
        AppendPoints(D3D11_TOPOLOGY_TRIANGLE_LIST, xs, ys, QUAD_VERTICES, c);
        return 0;
    }
    const float xs[8] = {x1, x2, x2, x3, x3, x4, x4, x1}, ys[8] = {y1, y2, y2, y3, y3, y4, y4, y1};
    for (int i = 0; i < 8; i += 2) AppendPoints(D3D11_TOPOLOGY_LINE_LIST, xs + i, ys + i, 2, c);
    return 0;
}

// Cut to the draw area on whole pixels before it goes out: the device then
// never clips the box's two triangles itself, which for a box reaching far
// past the screen would cut each along their shared diagonal on its own.
int Graphics_D3D11_Draw2D_FilledBox(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (NoContext()) return -1;
    int32_t rect[4] = {x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
    Graphics_ClipRect(rect, GraphicsState.Draw.DrawArea);
    if (rect[0] >= rect[2] || rect[1] >= rect[3]) return 0;
    const float l = float(rect[0]), t = float(rect[1]), r = float(rect[2]), b = float(rect[3]);
    // Points around the outline: top-left, top-right, bottom-right, bottom-left.
    return Graphics_D3D11_DrawFilledQuad(l, t, r, t, r, b, l, b, colour, 1);
}

// Four bars that meet without overlap, so a translucent outline has no
// darker corners. A bar that comes out empty (boxes under 2 x 2 pixels) is
// left out instead of sent reversed, where it would cover a pixel twice.
int Graphics_D3D11_Draw2D_BoxOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (NoContext()) return -1;
    StartShapeDraw();
    const uint32_t c = ShapeColour(colour);
    const int l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1;
    const int t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    const int bars[OUTLINE_BARS][4] = {
        {l, t, r, t + 1}, {r - 1, t + 1, r, b}, {l, t + 1, l + 1, b}, {l + 1, b - 1, r - 1, b}};
    for (const auto& bar : bars) {
        if (bar[2] <= bar[0] || bar[3] <= bar[1]) continue;
        AppendBar(float(bar[0]), float(bar[1]), float(bar[2]), float(bar[3]), c);
    }
    return 0;
}

int Graphics_D3D11_Draw2D_Line(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (NoContext()) return -1;
    if (x1 == x2 && y1 == y2) return 0;
    StartShapeDraw();
    float xs[2] = {x1 + PIXEL_CENTRE, x2 + PIXEL_CENTRE}, ys[2] = {y1 + PIXEL_CENTRE, y2 + PIXEL_CENTRE};
    if (x1 == x2) {
        const float pull = y1 < y2 ? -LINE_END_PULL : LINE_END_PULL;
        ys[0] += pull;
        ys[1] += pull;
    } else if (y1 == y2) {
        const float pull = x1 < x2 ? -LINE_END_PULL : LINE_END_PULL;
        xs[0] += pull;
        xs[1] += pull;
    }
    AppendPoints(D3D11_TOPOLOGY_LINE_LIST, xs, ys, 2, ShapeColour(colour));
    return 0;
}

int Graphics_D3D11_Draw2D_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill) {
    if (NoContext()) return -1;
    StartShapeDraw();
    const uint32_t c = ShapeColour(colour);
    if (!fill) {
        const float xs[TRIANGLE_EDGE_VERTICES] = {float(x1), float(x2), float(x2), float(x3), float(x3), float(x1)};
        const float ys[TRIANGLE_EDGE_VERTICES] = {float(y1), float(y2), float(y2), float(y3), float(y3), float(y1)};
        AppendPoints(D3D11_TOPOLOGY_LINE_LIST, xs, ys, TRIANGLE_EDGE_VERTICES, c);
        return 0;
    }
    const bool swap = Hardware_TriangleSwapsLastTwo(x1, y1, x2, y2, x3, y3);
    const float xs[TRIANGLE_VERTICES] = {float(x1), float(swap ? x3 : x2), float(swap ? x2 : x3)};
    const float ys[TRIANGLE_VERTICES] = {float(y1), float(swap ? y3 : y2), float(swap ? y2 : y3)};
    AppendPoints(D3D11_TOPOLOGY_TRIANGLE_LIST, xs, ys, TRIANGLE_VERTICES, c);
    return 0;
}

}  // namespace Tovix
