// Circles, ellipses and rings on the Direct3D 11 stand-in: the exact points
// and runs the device gets, their chunking, and the pixels they cover held
// against the software renderer's picture of the same shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvGraphicsShapeWalk.h"

using namespace Tovix;

namespace {

constexpr int CurveScreenWidth = 1024, CurveScreenHeight = 768;
constexpr uint32_t CurveWhite = 0xFFFFFF;

// Just the position, the first 8 bytes of a 20-byte vertex; the colour sits further in, at byte
// 16.
struct CurveVertex {
    float X, Y;
};

using CurvePixels = std::set<std::pair<int, int>>;
using CurveDraw = std::function<int()>;

// Steps through the raw bytes 20 at a time and copies out the leading X and Y, so 80 bytes give
// four positions. The stride is fixed here: a change in the vertex layout would garble the
// positions without failing by itself.
std::vector<CurveVertex> CurveVertices(const FAKE11_DRAW& draw) {
    std::vector<CurveVertex> vertices(draw.Vertices.size() / 20);
    for (size_t i = 0; i < vertices.size(); ++i) std::memcpy(&vertices[i], draw.Vertices.data() + i * 20, 8);
    return vertices;
}

// The pixels the device would light: a point its pixel, a one-row segment
// the pixels from its start up to (not including) its end.
CurvePixels CurveCoverage(const std::vector<FAKE11_DRAW>& draws) {
    // Nothing is clipped to the screen here. A point or run sent beyond an edge stays in the set
    // and makes it differ from the software picture, which is read from on-screen pixels only.
    CurvePixels pixels;
    for (const FAKE11_DRAW& draw : draws) {
        const auto v = CurveVertices(draw);
        if (draw.Topology == D3D11_TOPOLOGY_POINT_LIST) {
            for (const CurveVertex& p : v) pixels.insert({int(std::floor(p.X)), int(std::floor(p.Y))});
            continue;
        }
        // A line list takes its vertices in pairs, hence the step of two. A run from 7.1 to 8.1
        // floors to 7 and 8 and lights pixel 7 alone.
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            EXPECT_EQ(v[i].Y, v[i + 1].Y) << "runs are one row";
            for (int x = int(std::floor(v[i].X)); x < int(std::floor(v[i + 1].X)); ++x)
                pixels.insert({x, int(std::floor(v[i].Y))});
        }
    }
    return pixels;
}

// The software renderer's pixels of a white shape on the black screen.
CurvePixels CurveSoftwarePixels(const CurveDraw& draw) {
    CurvePixels pixels;
    GraphicsTest_StartSoftware(CurveScreenWidth, CurveScreenHeight, 32);
    EXPECT_EQ(draw(), 0);
    for (int y = 0; y < CurveScreenHeight; ++y)
        for (int x = 0; x < CurveScreenWidth; ++x)
            if ((Graphics_GetPixelColor(x, y) & 0xFFFFFF) != 0) pixels.insert({x, y});
    GraphicsTest_ShutDown();
    return pixels;
}

// Starting is left to the test body instead of SetUp, so that a test can run the software renderer
// first.
class D3D11CurveFakeTest : public D3D11FakeGraphicsTest {
protected:
    void Start() { StartD3D11(CurveScreenWidth, CurveScreenHeight); }
};

TEST_F(D3D11CurveFakeTest, EachCurveCoversTheSoftwareRenderersPixels) {
    const struct {
        const char* Name;
        CurveDraw Draw;
    } shapes[] = {
        {"circle r0", [] { return Graphics_DrawShape_Circle(50, 40, 0, CurveWhite, 0, 1); }},
        {"circle r1", [] { return Graphics_DrawShape_Circle(50, 40, 1, CurveWhite, 0, 1); }},
        {"circle r37", [] { return Graphics_DrawShape_Circle(200, 150, 37, CurveWhite, 0, 1); }},
        {"disc r0", [] { return Graphics_DrawShape_Circle(50, 40, 0, CurveWhite, 1, 1); }},
        {"disc r5", [] { return Graphics_DrawShape_Circle(50, 40, 5, CurveWhite, 1, 1); }},
        {"disc r37", [] { return Graphics_DrawShape_Circle(200, 150, 37, CurveWhite, 1, 1); }},
        {"disc across the top left", [] { return Graphics_DrawShape_Circle(10, -10, 40, CurveWhite, 1, 1); }},
        {"wide oval", [] { return Graphics_DrawShape_Oval(15, 12, 8, 5, CurveWhite, 0, 1); }},
        {"tall oval", [] { return Graphics_DrawShape_Oval(60, 50, 5, 20, CurveWhite, 0, 1); }},
        {"flat oval", [] { return Graphics_DrawShape_Oval(100, 60, 30, 3, CurveWhite, 0, 1); }},
        {"wide filled oval", [] { return Graphics_DrawShape_Oval(15, 12, 8, 5, CurveWhite, 1, 1); }},
        {"tall filled oval", [] { return Graphics_DrawShape_Oval(60, 50, 5, 20, CurveWhite, 1, 1); }},
        {"round filled oval", [] { return Graphics_DrawShape_Oval(300, 200, 33, 33, CurveWhite, 1, 1); }},
        {"ring", [] { return Graphics_DrawShape_Circle(80, 80, 30, CurveWhite, 0, 5); }},
        {"thin ring", [] { return Graphics_DrawShape_Circle(80, 80, 30, CurveWhite, 0, 2); }},
        {"oval ring", [] { return Graphics_DrawShape_Oval(90, 70, 40, 20, CurveWhite, 0, 4); }},
        {"ring past the right edge", [] { return Graphics_DrawShape_Circle(1020, 300, 25, CurveWhite, 0, 6); }},
    };
    // The software pictures are all gathered before Start, since the two renderers cannot take
    // turns shape by shape. Results are matched by index, so both loops must go through the shapes
    // in the same order.
    std::vector<CurvePixels> software;
    for (const auto& shape : shapes) software.push_back(CurveSoftwarePixels(shape.Draw));
    Start();
    for (size_t i = 0; i < std::size(shapes); ++i) {
        const CurvePixels device = CurveCoverage(DrawsOf(shapes[i].Draw));
        // Two empty sets would compare equal, so a shape that draws nothing on either side has to
        // be caught separately.
        EXPECT_FALSE(device.empty()) << shapes[i].Name;
        EXPECT_EQ(device, software[i]) << shapes[i].Name;
    }
}

TEST_F(D3D11CurveFakeTest, ARadiusOfNoneIsItsCentrePixel) {
    Start();
    const auto outline = DrawsOf([] { return Graphics_DrawShape_Circle(7, 9, 0, CurveWhite, 0, 1); });
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].Topology, D3D11_TOPOLOGY_POINT_LIST);
    const auto points = CurveVertices(outline[0]);
    // The four axis points are still sent at radius 0, where they fall on the same pixel. The 0.1
    // added to each coordinate keeps it clear of the pixel's edge, so 7.1 and 9.1 floor to (7, 9).
    ASSERT_EQ(points.size(), 4u);
    for (const CurveVertex& p : points) {
        EXPECT_FLOAT_EQ(p.X, 7.1f);
        EXPECT_FLOAT_EQ(p.Y, 9.1f);
    }
    const auto filled = DrawsOf([] { return Graphics_DrawShape_Circle(7, 9, 0, CurveWhite, 1, 1); });
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].Topology, D3D11_TOPOLOGY_LINE_LIST);
    const auto run = CurveVertices(filled[0]);
    // The fill is a single run one pixel long: X goes from 7.1 to 8.1 with the end left out. Its Y
    // offset is 0.2, where the outline's points use 0.1.
    ASSERT_EQ(run.size(), 2u);
    EXPECT_FLOAT_EQ(run[0].X, 7.1f);
    EXPECT_FLOAT_EQ(run[0].Y, 9.2f);
    EXPECT_FLOAT_EQ(run[1].X, 8.1f);
    EXPECT_FLOAT_EQ(run[1].Y, 9.2f);
}

TEST_F(D3D11CurveFakeTest, AFilledCircleSendsEachVisibleRowOnce) {
    Start();
    const auto draws = DrawsOf([] { return Graphics_DrawShape_Circle(100, 10, 40, CurveWhite, 1, 1); });
    ASSERT_EQ(draws.size(), 1u);
    const auto v = CurveVertices(draws[0]);
    // A multiset keeps repeats, so a row sent twice shows up as a count of 2; the pixel sets used
    // above would hide it. The centre is at row 10 with radius 40, so the disc spans rows -30 to
    // 50, and 51 of them are on the screen.
    std::multiset<float> rows;
    for (size_t i = 0; i < v.size(); i += 2) rows.insert(v[i].Y);
    // Rows 0 to 50: the ones above the screen are left out.
    EXPECT_EQ(v.size(), 2u * 51u);
    for (float row : rows) {
        EXPECT_EQ(rows.count(row), 1u) << row;
        EXPECT_GE(row, 0.0f);
    }
}

TEST_F(D3D11CurveFakeTest, AnOvalOutlineReachesItsRadiiAndLongCurvesGoInChunks) {
    Start();
    const auto oval = DrawsOf([] { return Graphics_DrawShape_Oval(15, 12, 8, 5, CurveWhite, 0, 1); });
    ASSERT_EQ(oval.size(), 1u);
    const auto p = CurveVertices(oval[0]);
    // The extremes are the centre plus or minus each radius, with the 0.1 offset: 15 - 8 and 15 +
    // 8 give 7.1 and 23.1 across, 12 - 5 and 12 + 5 give 7.1 and 17.1 down.
    const auto [minX, maxX] = std::minmax_element(p.begin(), p.end(), [](auto a, auto b) { return a.X < b.X; });
    const auto [minY, maxY] = std::minmax_element(p.begin(), p.end(), [](auto a, auto b) { return a.Y < b.Y; });
    EXPECT_FLOAT_EQ(minX->X, 7.1f);
    EXPECT_FLOAT_EQ(maxX->X, 23.1f);
    EXPECT_FLOAT_EQ(minY->Y, 7.1f);
    EXPECT_FLOAT_EQ(maxY->Y, 17.1f);
    // About 2,150 points: a full chunk of 2,000, then the rest.
    const auto big = DrawsOf([] { return Graphics_DrawShape_Circle(512, 384, 380, CurveWhite, 0, 1); });
    // The circle spans 132 to 892 across and 4 to 764 down, so it lies wholly on the 1024 by 768
    // screen and no points are lost to clipping. Eight arcs of about 380 / 1.414 = 269 points make
    // up the total.
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].Vertices.size(), 2000u * 20u);
    EXPECT_GT(big[1].Vertices.size(), 0u);
}

TEST_F(D3D11CurveFakeTest, RefusalsAndAFailedBufferDrawNothing) {
    Start();
    // The back end is called directly here, so the refusals are its own: a ring of thickness 1, an
    // oval with a radius of 0, and a ring of thickness 4 on an oval whose second radius is 1.
    EXPECT_EQ(Graphics_D3D11_Draw2D_ThickCircle(50, 50, 10, CurveWhite, 1), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2D_Oval(50, 50, 0, 10, CurveWhite, 1, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2D_ThickOval(50, 50, 10, 1, CurveWhite, 4), -1);
    // Draws are batched, so the flush is needed before looking: a shape wrongly accepted could
    // otherwise still be waiting and go unseen.
    Graphics_D3D11_FlushBatch(-1, 0);
    EXPECT_TRUE(Fake11.Draws.empty());
    // The shared buffer cannot be made: the curve is dropped, not written
    // through a missing buffer.
    D3D11DeviceState.SharedVertexBytes = 0;
    // The existing buffer is released and its size set to 0, so the next curve has to create one
    // and runs into the forced failure. The failure is cleared afterwards so that the red disc
    // below can draw.
    D3D11Api_ReleaseBuffer(D3D11DeviceState.SharedVertexBuffer);
    D3D11DeviceState.SharedVertexBuffer = nullptr;
    Fake11.Failing.insert("CreateBuffer");
    EXPECT_EQ(Graphics_D3D11_Draw2D_Circle(50, 50, 10, CurveWhite, 1, 0, 0), -1);
    Fake11.Failing.clear();
    EXPECT_TRUE(Fake11.Draws.empty());
    // A shape's colour is multiplied into a copy: the batch's own colour
    // (the brightness) stays for the next draw.
    Graphics_SetBrightness(255, 128, 255);
    // The batch colour is read before the draw and compared after it. Pure red has no green for
    // the brightness of 128 to reduce, so the vertex colour stays 0xFFFF0000.
    const uint32_t batch = Graphics_D3D11_GetDiffuseColor();
    const auto red = DrawsOf([] { return Graphics_DrawShape_Circle(20, 20, 3, 0xFF0000, 1, 1); });
    ASSERT_EQ(red.size(), 1u);
    uint32_t colour = 0;
    std::memcpy(&colour, red[0].Vertices.data() + 16, sizeof colour);
    EXPECT_EQ(colour, 0xFFFF0000u);
    EXPECT_EQ(D3D11DeviceState.Batch.Colour, batch);
}

// The walk a back end is handed: the order the points of a circle's first
// steps come in, and no run that runs backwards.
class CurveWalkRecorder final : public ShapeWalkSink {
public:
    std::vector<std::pair<int, int>> Points;
    std::vector<std::vector<int>> Runs;
    void Point(int x, int y) override { Points.push_back({x, y}); }
    void Run(int row, int left, int right) override { Runs.push_back({row, left, right}); }
};

// Needs no renderer, as the walk only calls the sink it is given.
TEST(ShapeWalk, CirclesStartOnTheirAxesAndRunsNeverRunBackwards) {
    CurveWalkRecorder circle;
    ShapeWalk_CircleOutline(10, 20, 3, circle);
    ASSERT_GE(circle.Points.size(), 4u);
    using CurvePointList = std::vector<std::pair<int, int>>;
    // The order is left, right, below, above: for centre (10, 20) and radius 3 that is X 7 and 13,
    // then Y 23 and 17. Only these first four points have a fixed order here.
    const CurvePointList axes = {{7, 20}, {13, 20}, {10, 23}, {10, 17}};
    const CurvePointList first(circle.Points.begin(), circle.Points.begin() + 4);
    EXPECT_EQ(first, axes);
    CurveWalkRecorder negative;
    ShapeWalk_CircleFill(0, 0, -2, negative);
    ShapeWalk_CircleOutline(0, 0, -2, negative);
    EXPECT_TRUE(negative.Points.empty() && negative.Runs.empty());
    // A negative radius makes a circle walk nothing, but an oval with radius -8 still returns 0
    // and gives runs, which must also go from left to right. Left equal to right is allowed.
    for (const auto& radii : {std::pair<int, int>{8, 5}, {5, 20}, {100, 7}, {1, 1}, {-8, 5}}) {
        CurveWalkRecorder oval;
        ASSERT_EQ(ShapeWalk_OvalFill(0, 0, radii.first, radii.second, oval), 0);
        ASSERT_FALSE(oval.Runs.empty());
        for (const auto& run : oval.Runs) EXPECT_LE(run[1], run[2]) << radii.first << "x" << radii.second;
    }
    CurveWalkRecorder none;
    // A zero radius is refused before any point reaches the sink.
    EXPECT_EQ(ShapeWalk_OvalOutline(0, 0, 0, 4, none), -1);
    EXPECT_TRUE(none.Points.empty());
}

}  // namespace
