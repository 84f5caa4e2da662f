// The Direct3D 9 untextured shapes on a recording device: the filled
// quadrangle's strip covers it once with one winding, the outline runs
// round; filled rectangles are ordered and clipped, filled triangles keep the
// winding the cull mode leaves, thick outlines are lines of whole pixels;
// filled and thick curves whose row buffer cannot be had fail; every
// blending mode gives its parameter as the vertices' alpha.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Support/TestLog.h"
#include "TvD3D9.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

class D3D9ShapeBackEnd : public D3D9BackEndFixture {};

struct POINT_F {
    float X, Y;
};

float Cross(POINT_F o, POINT_F a, POINT_F b) { return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X); }

bool Inside(POINT_F a, POINT_F b, POINT_F c, POINT_F p) {
    const float ab = Cross(a, b, p), bc = Cross(b, c, p), ca = Cross(c, a, p);
    return (ab > 0 && bc > 0 && ca > 0) || (ab < 0 && bc < 0 && ca < 0);
}

// A convex quadrangle whose corners run round it (either way); its edges
// may hold a straight corner.
bool InsideQuad(const POINT_F q[4], POINT_F p) {
    bool positive = false, negative = false;
    for (int i = 0; i < 4; ++i) {
        const float c = Cross(q[i], q[(i + 1) % 4], p);
        positive |= c > 0;
        negative |= c < 0;
        if (c == 0) return false;
    }
    return positive != negative;
}

// Corners given in order round the quadrangle, as the front end's thick line
// gives them: every point inside lies in exactly one of the strip's two
// triangles, and both triangles face one way (the second of a strip is
// turned by the device), whichever way the corners run.
TEST_F(D3D9ShapeBackEnd, AFilledQuadrangleIsCoveredOnceWithOneWinding) {
    ASSERT_EQ(Start(), 0);
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_NONE;
    GraphicsState.Draw.Brightness = 0xFFFFFF;
    const struct {
        const char* name;
        POINT_F corners[4];
    } cases[] = {
        {"square, clockwise on screen", {{0, 0}, {8, 0}, {8, 8}, {0, 8}}},
        {"square, the other way", {{0, 0}, {0, 8}, {8, 8}, {8, 0}}},
        {"a thick line's slanted corners", {{2, 1}, {12, 6}, {10, 10}, {0, 5}}},
        {"p1 on the line p4-p2, p3 below", {{4, 0}, {8, 0}, {4, 8}, {0, 0}}},
        {"p1 on the line p4-p2, p3 above", {{4, 0}, {8, 0}, {4, -8}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const POINT_F* q = c.corners;
        fake_.Calls.clear();
        ASSERT_EQ(Graphics_D3D9_DrawFilledQuad(q[0].X, q[0].Y, q[1].X, q[1].Y, q[2].X, q[2].Y, q[3].X, q[3].Y,
                                               0xFF102030, 1),
                  0);
        ASSERT_EQ(fake_.Count("DrawPrimitiveUP 5 2 "), 1) << "one strip of two triangles";
        ASSERT_EQ(fake_.LastDraw.size(), 4u);
        POINT_F v[4];
        for (int i = 0; i < 4; ++i) {
            // The corners as given: no half-pixel shift.
            v[i] = {fake_.LastDraw[i].X, fake_.LastDraw[i].Y};
            EXPECT_EQ(fake_.LastDraw[i].Blue, 0x30);
        }
        EXPECT_EQ(v[0].X, q[0].X);
        EXPECT_EQ(v[3].Y, q[2].Y) << "the strip starts at p1 and ends at p3";
        EXPECT_GE(Cross(v[0], v[1], v[2]), 0.0f);
        EXPECT_GE(Cross(v[2], v[1], v[3]), 0.0f);
        int wrong = 0;
        for (float y = -9.7f; y < 12.0f; y += 0.5f) {
            for (float x = -0.85f; x < 13.0f; x += 0.5f) {
                const POINT_F p = {x, y};
                const int covered = int(Inside(v[0], v[1], v[2], p)) + int(Inside(v[1], v[2], v[3], p));
                wrong += covered != (InsideQuad(q, p) ? 1 : 0);
            }
        }
        EXPECT_EQ(wrong, 0) << "points covered twice, left out or drawn outside";
    }
}

// Without the fill flag the quadrangle is its outline: one strip of four
// lines through p1, p2, p3, p4 and back to p1, on the corners themselves.
TEST_F(D3D9ShapeBackEnd, AnUnfilledQuadrangleIsALineStripRoundItsCorners) {
    ASSERT_EQ(Start(), 0);
    const float xs[4] = {2, 12, 10, 0}, ys[4] = {1, 6, 10, 5};
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawFilledQuad(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3], 0xFFFFFFFF, 0), 0);
    ASSERT_EQ(fake_.Count("DrawPrimitiveUP 3 4 "), 1);
    ASSERT_EQ(fake_.LastDraw.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fake_.LastDraw[size_t(i)].X, xs[i % 4]) << i;
        EXPECT_EQ(fake_.LastDraw[size_t(i)].Y, ys[i % 4]) << i;
    }
    D3D9_DEVICE* const device = D3D9Objects.Device;
    D3D9Objects.Device = nullptr;
    EXPECT_EQ(Graphics_D3D9_DrawFilledQuad(0, 0, 1, 0, 1, 1, 0, 1, 0, 1), -1) << "no device";
    D3D9Objects.Device = device;
}

// A draw area too tall for its row buffer (beyond what one allocation may
// ask, or beyond 32 bits at ten bytes a row): the filled circle logs its
// message and fails, as do the filled ellipse and the thick outlines; an
// outline of points needs no rows and still draws. The area back, the
// same circle draws.
TEST_F(D3D9ShapeBackEnd, CurvesWhoseRowBufferCannotBeHadFailAndTheCircleSaysSo) {
    ASSERT_EQ(Start(), 0);
    const int32_t bottom = GraphicsState.Draw.DrawArea[3];
    for (const int32_t tall : {int32_t(0x7F000001), int32_t(INT_MAX)}) {
        SCOPED_TRACE(tall);
        GraphicsState.Draw.DrawArea[3] = tall;
        TestLog log("d3d9rows");
        fake_.Draws = 0;
        EXPECT_EQ(Graphics_D3D9_DrawCircle(20, 20, 5, 0xFFFFFFFF, 1, 0, 0), -1);
        EXPECT_EQ(log.Count("メモリの確保に失敗しました in G_D3D_DrawCircle"), 1u);
        EXPECT_EQ(Graphics_D3D9_DrawOval(20, 20, 5, 3, 0xFFFFFFFF, 1, 0, 0), -1);
        EXPECT_EQ(Graphics_D3D9_DrawShape_CircleThick(20, 20, 5, 0xFFFFFFFF, 3), -1);
        EXPECT_EQ(Graphics_D3D9_DrawShape_OvalThick(20, 20, 5, 3, 0xFFFFFFFF, 3), -1);
        EXPECT_EQ(fake_.Draws, 0);
        EXPECT_EQ(Graphics_D3D9_DrawCircle(20, 20, 5, 0xFFFFFFFF, 0, 0, 0), 0);
        EXPECT_EQ(fake_.Draws, 1) << "the outline's points";
    }
    GraphicsState.Draw.DrawArea[3] = bottom;
    fake_.Draws = 0;
    EXPECT_EQ(Graphics_D3D9_DrawCircle(20, 20, 5, 0xFFFFFFFF, 1, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D9_DrawShape_CircleThick(20, 20, 5, 0xFFFFFFFF, 3), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.Draws, 2);
}

// The vertex alpha is the blend parameter in every blending mode, multiply
// included (it scales the target's alpha as the other modes' alpha does),
// and 255 without blending: for a graph, a rectangle of the batch and a
// shape drawn at once alike.
TEST_F(D3D9ShapeBackEnd, EveryBlendingModeGivesItsParameterAsTheVertexAlpha) {
    ASSERT_EQ(Start(), 0);
    D3D9FakeGraph graph(fake_, 16, 16, false);
    const struct {
        int mode, param, alpha;
    } cases[] = {
        {MEMIMG_BLEND_NONE, 100, 255}, {MEMIMG_BLEND_ALPHA, 100, 100}, {MEMIMG_BLEND_ADD, 100, 100},
        {MEMIMG_BLEND_MUL, 100, 100},  {MEMIMG_BLEND_MUL, 300, 255},   {MEMIMG_BLEND_MULA, 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", parameter " << c.param);
        GraphicsState.Draw.BlendMode = c.mode;
        GraphicsState.Draw.BlendParam = c.param;
        ASSERT_EQ(Graphics_D3D9_DrawImage(4, 4, 4.0f, 4.0f, &graph.Graph, nullptr, 0, 1), 0);
        Graphics_D3D9_FlushVertexBatch(0);
        ASSERT_FALSE(fake_.LastDraw.empty());
        EXPECT_EQ(fake_.LastDraw[0].Alpha, c.alpha) << "graph";
        ASSERT_EQ(Graphics_D3D9_DrawFilledRect(0, 0, 4, 4, 0xFFFFFFFF), 0);
        Graphics_D3D9_FlushVertexBatch(0);
        ASSERT_FALSE(fake_.LastDraw.empty());
        EXPECT_EQ(fake_.LastDraw[0].Alpha, c.alpha) << "rectangle";
        ASSERT_EQ(Graphics_D3D9_DrawTriangle(0, 0, 4, 0, 0, 4, 0xFFFFFFFF, 1), 0);
        Graphics_D3D9_FlushVertexBatch(0);
        ASSERT_EQ(fake_.LastDraw.size(), 3u);
        EXPECT_EQ(fake_.LastDraw[0].Alpha, c.alpha) << "triangle";
    }
}

// The batched rectangle's six corners, drawn at once.
std::vector<POINT_F> DrawnRect(D3D9FakeDevice& fake, int x1, int y1, int x2, int y2) {
    fake.LastDraw.clear();
    EXPECT_EQ(Graphics_D3D9_DrawFilledRect(x1, y1, x2, y2, 0xFFFFFFFF), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    std::vector<POINT_F> corners;
    for (const VERTEX_2D& v : fake.LastDraw) corners.push_back({v.X, v.Y});
    return corners;
}

bool SamePoints(const std::vector<POINT_F>& a, const std::vector<POINT_F>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].X != b[i].X || a[i].Y != b[i].Y) return false;
    return true;
}

// Corners given the other way round draw the same rectangle; a rectangle is
// cut to the draw area, and one with nothing inside it (or no width) sends no
// vertices at all.
TEST_F(D3D9ShapeBackEnd, AFilledRectangleIsOrderedAndClippedToTheDrawArea) {
    ASSERT_EQ(Start(), 0);
    const std::vector<POINT_F> plain = DrawnRect(fake_, 10, 10, 20, 20);
    ASSERT_EQ(plain.size(), 6u);
    EXPECT_TRUE(SamePoints(DrawnRect(fake_, 20, 20, 10, 10), plain));
    EXPECT_TRUE(SamePoints(DrawnRect(fake_, 10, 20, 20, 10), plain));
    const int32_t area[4] = {5, 5, 15, 15};
    std::memcpy(GraphicsState.Draw.DrawArea, area, sizeof area);
    EXPECT_TRUE(SamePoints(DrawnRect(fake_, 0, 0, 10, 10), DrawnRect(fake_, 5, 5, 10, 10)));
    fake_.Draws = 0;
    for (const auto& r : {std::vector<int>{20, 20, 30, 30}, std::vector<int>{10, 10, 10, 14}}) {
        ASSERT_EQ(Graphics_D3D9_DrawFilledRect(r[0], r[1], r[2], r[3], 0xFFFFFFFF), 0);
        Graphics_D3D9_FlushVertexBatch(0);
    }
    EXPECT_EQ(fake_.Draws, 0) << "nothing inside the area";
}

// The signed area of the drawn triangle: its winding as the device sees it.
float DrawnWinding(const std::vector<VERTEX_2D>& v) {
    return (v[1].X - v[0].X) * (v[2].Y - v[0].Y) - (v[2].X - v[0].X) * (v[1].Y - v[0].Y);
}

// Cull mode 1 keeps the positive winding, mode 2 the negative one, whichever
// way round the corners came; mode 0 draws them as given. The corners lie
// where they were given, on the device's pixel centres.
TEST_F(D3D9ShapeBackEnd, AFilledTriangleKeepsTheWindingTheCullModeLeaves) {
    ASSERT_EQ(Start(), 0);
    const int turns[2][6] = {{0, 0, 10, 0, 0, 10}, {0, 0, 0, 10, 10, 0}};
    for (int mode = 0; mode <= 2; ++mode) {
        GraphicsState.Draw.CullMode = mode;
        for (const auto& t : turns) {
            SCOPED_TRACE(::testing::Message() << "cull mode " << mode << ", corners " << t[2] << "," << t[3]);
            ASSERT_EQ(Graphics_D3D9_DrawTriangle(t[0], t[1], t[2], t[3], t[4], t[5], 0xFFFFFFFF, 1), 0);
            Graphics_D3D9_FlushVertexBatch(0);
            ASSERT_EQ(fake_.LastDraw.size(), 3u);
            EXPECT_EQ(fake_.LastDraw[0].X, float(t[0]));
            EXPECT_EQ(fake_.LastDraw[0].Y, float(t[1]));
            EXPECT_TRUE(fake_.LastDraw[1].X == float(t[2]) || fake_.LastDraw[1].X == float(t[4]));
            const float given = float((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1]));
            const float drawn = DrawnWinding(fake_.LastDraw);
            if (mode == 0) { EXPECT_EQ(drawn, given); }
            if (mode == 1) { EXPECT_GT(drawn, 0.0f); }
            if (mode == 2) { EXPECT_LT(drawn, 0.0f); }
        }
    }
    GraphicsState.Draw.CullMode = 0;
}

// A thick circle's rows go out as one list of lines from each run's start
// to one past its end, on whole coordinates (the filled circle's calibrated
// offsets are not theirs).
TEST_F(D3D9ShapeBackEnd, ThickOutlinesSendTheirRowsAsLinesOfWholePixels) {
    ASSERT_EQ(Start(), 0);
    D3D9Objects.CircleOffsetX = -0.5f;
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawShape_CircleThick(8, 20, 6, 0xFFFFFFFF, 2), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 2 "), 1) << "one line list";
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 4 "), 0) << "no rectangles";
    ASSERT_FALSE(fake_.LastDraw.empty());
    ASSERT_EQ(fake_.LastDraw.size() % 2, 0u);
    int rowsThroughTheCentre = 0;
    for (size_t i = 0; i < fake_.LastDraw.size(); i += 2) {
        const VERTEX_2D& a = fake_.LastDraw[i];
        const VERTEX_2D& b = fake_.LastDraw[i + 1];
        EXPECT_EQ(a.Y, b.Y);
        EXPECT_EQ(a.X, float(int(a.X))) << "whole coordinates";
        EXPECT_GT(b.X, a.X);
        if (a.Y == 20.0f) ++rowsThroughTheCentre;
    }
    EXPECT_EQ(rowsThroughTheCentre, 2) << "the row through the hole is two runs";
}

// Lines wait in the batch: a run of them goes to the device as one line
// list when the batch is drawn, each line's ends as they were given (an
// axis-parallel line's end pulled a tenth of a pixel back), in the shape's
// colour.
TEST_F(D3D9ShapeBackEnd, ARunOfLinesIsOneLineListOnTheirOwnEnds) {
    ASSERT_EQ(Start(), 0);
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_NONE;
    GraphicsState.Draw.Brightness = 0xFFFFFF;
    const struct {
        int x1, y1, x2, y2;
        float endX, endY;
    } lines[] = {
        {0, 5, 10, 5, 9.9f, 5.0f}, {10, 5, 0, 5, 0.1f, 5.0f},   {3, 0, 3, 8, 3.0f, 7.9f},
        {3, 8, 3, 0, 3.0f, 0.1f},  {1, 2, 30, 17, 30.0f, 17.0f}, {30, 2, 1, 17, 1.0f, 17.0f},
    };
    constexpr int RUNS = 20;
    fake_.Calls.clear();
    fake_.Draws = 0;
    for (int run = 0; run < RUNS; ++run)
        for (const auto& l : lines) ASSERT_EQ(Graphics_D3D9_DrawLine(l.x1, l.y1, l.x2, l.y2, 0xFF102030), 0);
    EXPECT_EQ(fake_.Draws, 0) << "nothing drawn while the lines wait";
    Graphics_D3D9_FlushVertexBatch(0);
    const int count = RUNS * int(std::size(lines));
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 2 " + std::to_string(count) + " 28"), 1) << "one line list";
    EXPECT_EQ(fake_.Draws, 1);
    ASSERT_EQ(fake_.LastDraw.size(), size_t(2 * count));
    for (size_t i = 0; i < fake_.LastDraw.size(); i += 2) {
        const auto& l = lines[(i / 2) % std::size(lines)];
        const VERTEX_2D& start = fake_.LastDraw[i];
        const VERTEX_2D& end = fake_.LastDraw[i + 1];
        EXPECT_EQ(start.X, float(l.x1));
        EXPECT_EQ(start.Y, float(l.y1));
        EXPECT_FLOAT_EQ(end.X, l.endX);
        EXPECT_FLOAT_EQ(end.Y, l.endY);
        EXPECT_EQ(end.Red, 0x10);
        EXPECT_EQ(end.Blue, 0x30);
        EXPECT_EQ(start.Alpha, 255);
    }
}

// Lines and triangle outlines share a line list, filled triangles and
// rectangles a triangle list: a draw of the other type sends what waits
// first, so the draws land in the order they were asked for.
TEST_F(D3D9ShapeBackEnd, ADrawOfTheOtherPrimitiveTypeSendsWhatWaitsFirst) {
    ASSERT_EQ(Start(), 0);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawLine(0, 0, 10, 10, 0xFFFFFFFF), 0);
    ASSERT_EQ(Graphics_D3D9_DrawTriangle(0, 0, 10, 0, 0, 10, 0xFFFFFFFF, 0), 0);
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP"));
    ASSERT_EQ(Graphics_D3D9_DrawTriangle(0, 0, 10, 0, 0, 10, 0xFFFFFFFF, 1), 0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 2 4 28"), 1) << "the line and the outline's three";
    ASSERT_EQ(Graphics_D3D9_DrawFilledRect(20, 20, 30, 30, 0xFFFFFFFF), 0);
    ASSERT_EQ(Graphics_D3D9_DrawLine(0, 0, 10, 10, 0xFFFFFFFF), 0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 4 3 28"), 1) << "the triangle and the rectangle's two";
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 2 1 28"), 1);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP"), 3);
}

// A run of lines is drawn before it would reach the array's capacity: the
// line that would bring the count to it sends the 1,169 before it.
TEST_F(D3D9ShapeBackEnd, ARunOfLinesIsDrawnBeforeItReachesTheArraysCapacity) {
    ASSERT_EQ(Start(), 0);
    constexpr int LINES = (D3D9_BATCH_VERTICES - 1) / 2;
    fake_.Draws = fake_.DrawnPrimitives = 0;
    for (int i = 0; i < LINES; ++i) ASSERT_EQ(Graphics_D3D9_DrawLine(i % 50, 0, i % 50 + 3, 9, 0xFFFFFFFF), 0);
    EXPECT_EQ(fake_.Draws, 0);
    ASSERT_EQ(Graphics_D3D9_DrawLine(0, 0, 3, 9, 0xFFFFFFFF), 0);
    ASSERT_EQ(fake_.Draws, 1);
    EXPECT_EQ(fake_.DrawnPrimitives, 1169);
    EXPECT_EQ(D3D9Batch.Count, 2);
}

}  // namespace
