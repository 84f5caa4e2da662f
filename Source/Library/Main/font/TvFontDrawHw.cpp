// String drawing on a graphics device: each glyph is a rectangle of the
// font's cache texture drawn through the graphics front end, coloured by the
// bright colour, so the same code serves every hardware back end. Plain
// strings draw cell rectangles at whole pixels; scaled, vertical and rotated
// strings draw each glyph into its quadrangle.
#include <cmath>
#include <cstring>

#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"

namespace Tovix {

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;
constexpr int GLYPH_TRANSPARENCY = 1;

int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }

uint32_t TimesBright(uint32_t color, uint32_t bright) {
    if ((bright & WHITE) == WHITE) return color & WHITE;
    return uint32_t(Red(color) * Red(bright) / 255) << 16 | uint32_t(Green(color) * Green(bright) / 255) << 8 |
           uint32_t(Blue(color) * Blue(bright) / 255);
}

void UseBright(uint32_t color) { Graphics_SetBrightness(Red(color), Green(color), Blue(color)); }

// A glyph's corners, top-left, top-right, bottom-right, bottom-left of the
// glyph as it stands in its cell.
struct GLYPH_QUAD {
    float X[4], Y[4];
};

// The corners in the string's own unscaled space, measured from its
// top-left corner. `grow` is 1 for a cache glyph, whose rectangle takes the
// clear margin around it (a filtered edge then fades out inside the quad).
void LayoutCorners(const FONT_HW_DRAW& d, const FONT_GLYPH* glyph, double pen, double lineOffset, int grow,
                   double* u, double* v) {
    const FONT_DRAW_REQUEST& rq = *d.Request;
    const double w = glyph->Width + 2.0 * grow, h = glyph->Height + 2.0 * grow;
    if (!rq.Vertical) {
        const double left = pen / rq.ScaleX + glyph->OffsetX - grow;
        const double top = lineOffset / rq.ScaleY + glyph->OffsetY - grow - d.Half;
        const double us[4] = {left, left + w, left + w, left};
        const double vs[4] = {top, top, top + h, top + h};
        std::memcpy(u, us, sizeof us);
        std::memcpy(v, vs, sizeof vs);
        return;
    }
    // Turned a quarter clockwise: the glyph's x runs down, its y runs left.
    const double x0 = -lineOffset / rq.ScaleX + d.Font->Metrics.Height - (glyph->OffsetY - grow) -
                      d.Half * rq.ScaleY / rq.ScaleX;
    const double y0 = pen / rq.ScaleY + glyph->OffsetX - grow;
    const double us[4] = {x0, x0, x0 - h, x0 - h};
    const double vs[4] = {y0, y0 + w, y0 + w, y0};
    std::memcpy(u, us, sizeof us);
    std::memcpy(v, vs, sizeof vs);
}

// Scaled and moved to the start position, or turned about the centre.
GLYPH_QUAD PlaceCorners(const FONT_HW_DRAW& d, const double* u, const double* v) {
    const FONT_DRAW_REQUEST& rq = *d.Request;
    const double x = rq.IntegerPosition ? rq.X : rq.XF, y = rq.IntegerPosition ? rq.Y : rq.YF;
    GLYPH_QUAD quad;
    for (int i = 0; i < 4; ++i) {
        if (rq.Rotated) {
            const double px = (u[i] - rq.CenterX) * rq.ScaleX, py = (v[i] - rq.CenterY) * rq.ScaleY;
            quad.X[i] = float(x + px * d.Cos - py * d.Sin);
            quad.Y[i] = float(y + px * d.Sin + py * d.Cos);
        } else if (rq.Scaled) {
            // Scaled glyphs land on whole pixels, as the scaled string does.
            quad.X[i] = float(int(x + u[i] * rq.ScaleX));
            quad.Y[i] = float(int(y + v[i] * rq.ScaleY));
        } else {
            quad.X[i] = float(x + u[i]);
            quad.Y[i] = float(y + v[i]);
        }
    }
    return quad;
}

// A rectangle of a graph drawn into a quadrangle: a graph of the rectangle
// alone, so every back end maps it with its own texture coordinates.
void DrawRectIntoQuad(int graph, int x, int y, int width, int height, const GLYPH_QUAD& q) {
    const int part = Graphics_DeriveGraph(x, y, width, height, graph);
    if (part < 0) return;
    Graphics_DrawImage_Quad(q.X[0], q.Y[0], q.X[1], q.Y[1], q.X[2], q.Y[2], q.X[3], q.Y[3], part,
                            GLYPH_TRANSPARENCY);
    Graphics_DeleteGraphHandle(part);
}

bool Straight(const FONT_DRAW_REQUEST& rq) { return !rq.Vertical && !rq.Rotated && !rq.Scaled; }

void DrawCacheLayer(const FONT_HW_DRAW& d, const FONT_GLYPH* glyph, double pen, double lineOffset, int graph) {
    const FONT_DRAW_REQUEST& rq = *d.Request;
    const int cell = d.Font->Metrics.CellSize;
    const int cellX = glyph->CellX * cell, cellY = glyph->CellY * cell;
    if (Straight(rq) && rq.IntegerPosition) {
        const int x = int(rq.X + pen) + glyph->OffsetX;
        const int y = int(rq.Y - d.Half + lineOffset) + glyph->OffsetY;
        // A graph of the glyph's rectangle alone: a back end may batch draws
        // under one draw area, so narrowing the area to the glyph is not safe.
        const int part = Graphics_DeriveGraph(cellX + 1, cellY + 1, glyph->Width, glyph->Height, graph);
        if (part < 0) return;
        Graphics_DrawImage_At(x, y, part, GLYPH_TRANSPARENCY);
        Graphics_DeleteGraphHandle(part);
        return;
    }
    double u[4], v[4];
    LayoutCorners(d, glyph, pen, lineOffset, 1, u, v);
    DrawRectIntoQuad(graph, cellX, cellY, glyph->Width + 2, glyph->Height + 2, PlaceCorners(d, u, v));
}

void DrawImageGlyph(const FONT_HW_DRAW& d, const FONT_GLYPH* glyph, double pen, double lineOffset) {
    const FONT_DRAW_REQUEST& rq = *d.Request;
    UseBright(d.Text);
    if (Straight(rq) && rq.IntegerPosition) {
        Graphics_DrawImage_At(int(rq.X + pen) + glyph->OffsetX, int(rq.Y - d.Half + lineOffset) + glyph->OffsetY,
                              glyph->SlotIndex, GLYPH_TRANSPARENCY);
        return;
    }
    double u[4], v[4];
    LayoutCorners(d, glyph, pen, lineOffset, 0, u, v);
    const GLYPH_QUAD q = PlaceCorners(d, u, v);
    Graphics_DrawImage_Quad(q.X[0], q.Y[0], q.X[1], q.Y[1], q.X[2], q.Y[2], q.X[3], q.Y[3], glyph->SlotIndex,
                            GLYPH_TRANSPARENCY);
}

}  // namespace

namespace {
int DrawingString = 0;
}  // namespace

int Font_IsDrawingString() { return DrawingString; }

void FontHw_BeginString(FONT_HW_DRAW* d, const FONT_DRAW_REQUEST* rq) {
    DrawingString = 1;
    d->Request = rq;
    d->Font = rq->Font;
    d->Half = rq->Font->Metrics.TopAdjust / 2;
    d->KeptBright = GraphicsState.Draw.Brightness & WHITE;
    d->Text = TimesBright(rq->Color, d->KeptBright);
    d->Edge = TimesBright(rq->EdgeColor, d->KeptBright);
    d->Sin = std::sin(rq->Angle);
    d->Cos = std::cos(rq->Angle);
    // Glyphs are drawn without the blend graph, which is the game's for its
    // pictures; it comes back when the string is done.
    d->KeptBlendGraph = GraphicsState.Draw.BlendGraph;
    GraphicsState.Draw.BlendGraph = -1;
    if (!Font_IsEdged(d->Font->Type)) UseBright(d->Text);
}

void FontHw_DrawGlyph(const FONT_HW_DRAW& d, const FONT_GLYPH* glyph, double pen, double lineOffset) {
    const FONT_DRAW_REQUEST& rq = *d.Request;
    if (rq.ScaleX == 0.0 || rq.ScaleY == 0.0) return;
    if (glyph->ImageGlyph) {
        DrawImageGlyph(d, glyph, pen, lineOffset);
        return;
    }
    if (Font_IsEdged(d.Font->Type)) {
        UseBright(d.Edge);
        DrawCacheLayer(d, glyph, pen, lineOffset, d.Font->EdgeGraph);
    }
    UseBright(d.Text);
    DrawCacheLayer(d, glyph, pen, lineOffset, d.Font->CacheGraph);
}

void FontHw_EndString(const FONT_HW_DRAW& d) {
    DrawingString = 0;
    GraphicsState.Draw.BlendGraph = d.KeptBlendGraph;
    UseBright(d.KeptBright);
}

// ---- The hardware halves of the drawing forms ---------------------------------

namespace {

FONT_DRAW_REQUEST HwRequest(FONT_HANDLE* font, const char16_t* string, int length, unsigned color, unsigned edgeColor,
                            int vertical) {
    FONT_DRAW_REQUEST rq{};
    rq.Draw = 1;
    rq.String = string;
    rq.Length = length;
    rq.Color = color;
    rq.EdgeColor = edgeColor;
    rq.Font = font;
    rq.Vertical = vertical;
    rq.ScaleX = rq.ScaleY = 1.0;
    rq.Transparency = 1;
    Graphics_QueryDrawArea(rq.Clip);
    return rq;
}

int RunCore(const FONT_DRAW_REQUEST& rq) { return Font_DrawStringCore(&rq) < 0 ? -1 : 0; }

}  // namespace

int Font_DrawString_HW(int x, int y, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                       unsigned edgeColor, int vertical) {
    if (font->TextureLost && FontCache_RefreshTexture(font, nullptr) != 0) return -1;
    FONT_DRAW_REQUEST rq = HwRequest(font, string, length, color, edgeColor, vertical);
    rq.X = x;
    rq.Y = y;
    rq.XF = float(x);
    rq.YF = float(y);
    rq.IntegerPosition = 1;
    return RunCore(rq);
}

int Font_DrawStringScaled_HW(float x, float y, int integerPosition, double scaleX, double scaleY,
                             const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                             unsigned edgeColor, int vertical) {
    if (FontCache_RefreshTexture(font, nullptr) != 0) return -1;
    FONT_DRAW_REQUEST rq = HwRequest(font, string, length, color, edgeColor, vertical);
    rq.X = int(x);
    rq.Y = int(y);
    rq.XF = x;
    rq.YF = y;
    rq.IntegerPosition = integerPosition;
    rq.Scaled = 1;
    rq.ScaleX = scaleX;
    rq.ScaleY = scaleY;
    return RunCore(rq);
}

int Font_DrawStringRotated_HW(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                              double angle, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                              unsigned edgeColor, int vertical) {
    if (FontCache_RefreshTexture(font, nullptr) != 0) return -1;
    FONT_DRAW_REQUEST rq = HwRequest(font, string, length, color, edgeColor, vertical);
    rq.X = x;
    rq.Y = y;
    rq.XF = float(x);
    rq.YF = float(y);
    rq.IntegerPosition = 1;
    rq.Scaled = 1;
    rq.ScaleX = scaleX;
    rq.ScaleY = scaleY;
    rq.Rotated = 1;
    rq.CenterX = centerX;
    rq.CenterY = centerY;
    rq.Angle = angle;
    return RunCore(rq);
}

}  // namespace Tovix
