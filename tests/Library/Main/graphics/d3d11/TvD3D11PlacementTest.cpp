// Where the Direct3D 11 graph and shape draws put their vertices on the
// stand-in: filled boxes and graphs cut to the draw area, mirrored
// stretches, unfilled quadrangles, four-point draws of a lone piece on the
// points given, the turned draws' sine sources and their edge snap, which a
// blend graph does not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvBase.h"
#include "TvMath.h"

using namespace Tovix;

namespace {

constexpr int UNTEXTURED_STRIDE = 20;
constexpr int BLEND_STRIDE = 40;
constexpr double QUARTER_TURN = 1.5707963267948966;

using Corner = std::pair<float, float>;

// The distinct positions of a draw's vertices, sorted.
std::vector<Corner> Positions(const FAKE11_DRAW& draw) {
    std::vector<Corner> seen;
    for (size_t at = 0; at + draw.Stride <= draw.Vertices.size(); at += draw.Stride) {
        float xy[2];
        std::memcpy(xy, draw.Vertices.data() + at, sizeof xy);
        seen.emplace_back(xy[0], xy[1]);
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    return seen;
}

class D3D11PlacementFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(640, 480); }
};

// A box is cut to the draw area on whole pixels before it goes out, so the
// device never clips its two triangles (which share a diagonal) itself;
// corners in either order give the same box, and a box outside sends
// nothing.
TEST_F(D3D11PlacementFakeTest, AFilledBoxIsCutToTheDrawAreaInEitherCornerOrder) {
    ASSERT_EQ(Graphics_SetClipArea(20, 30, 300, 200), 0);
    const struct {
        int X1, Y1, X2, Y2;
        std::vector<Corner> Expected;
    } cases[] = {
        {40, 50, 60, 70, {{40, 50}, {40, 70}, {60, 50}, {60, 70}}},
        {60, 70, 40, 50, {{40, 50}, {40, 70}, {60, 50}, {60, 70}}},
        {60, 50, 40, 70, {{40, 50}, {40, 70}, {60, 50}, {60, 70}}},
        {-100000000, 100, 50, 2000000000, {{20, 100}, {20, 200}, {50, 100}, {50, 200}}},
        {250, -7, 1000, 40, {{250, 30}, {250, 40}, {300, 30}, {300, 40}}},
        {300, 50, 400, 70, {}},
    };
    for (const auto& c : cases) {
        const auto draws = DrawsOf([&] { return Graphics_D3D11_Draw2D_FilledBox(c.X1, c.Y1, c.X2, c.Y2, 0xFFFFFF); });
        if (c.Expected.empty()) {
            EXPECT_TRUE(draws.empty()) << c.X1;
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << c.X1;
        ASSERT_EQ(draws[0].Stride, unsigned(UNTEXTURED_STRIDE));
        EXPECT_EQ(draws[0].Vertices.size(), 6u * UNTEXTURED_STRIDE) << c.X1;
        EXPECT_EQ(Positions(draws[0]), c.Expected) << c.X1 << "," << c.Y1 << " " << c.X2 << "," << c.Y2;
    }
}

// A graph of one piece on four points lands on the points as given: worked
// out again between them, a fractional corner would come back rounded.
TEST_F(D3D11PlacementFakeTest, AOnePieceGraphOnFourPointsLandsOnThePointsGiven) {
    const int graph = MakeFilledGraph(32, 16, 0xFFFFFFFFu);
    ASSERT_NE(graph, -1);
    // Clockwise from the top-left: a parallelogram, so one quad.
    const auto draws = DrawsOf(
        [&] { return Graphics_DrawImage_Quad(10.3f, 20.7f, 60.1f, 22.9f, 62.7f, 50.5f, 12.9f, 48.3f, graph, 1); });
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].Vertices.size(), 6u * sizeof(VERTEX_2D));
    const std::vector<Corner> expected = {{10.3f, 20.7f}, {12.9f, 48.3f}, {60.1f, 22.9f}, {62.7f, 50.5f}};
    EXPECT_EQ(Positions(draws[0]), expected);
}

// A graph across the draw area's left edge is cut there with its texture
// coordinates; one wholly left of it sends nothing; a stretch given right
// to left draws the graph mirrored.
TEST_F(D3D11PlacementFakeTest, AGraphIsCutAtTheDrawAreasEdgeAndAReversedStretchMirrorsIt) {
    const int graph = MakeFilledGraph(32, 32, 0xFFFFFFFFu);
    ASSERT_NE(graph, -1);
    const struct {
        const char* Name;
        int (*Draw)(int graph);
        float LeftX, LeftU, RightX, RightU;  // the top-left and top-right vertices
    } cases[] = {
        {"across the left edge", [](int g) { return Graphics_DrawImage_At(-8, 20, g, 1); }, 0, 0.25f, 24, 1},
        {"stretched right to left", [](int g) { return Graphics_DrawImage_Stretch(100, 100, 50, 150, g, 1); }, 100, 0,
         50, 1},
    };
    for (const auto& c : cases) {
        const auto draws = DrawsOf([&] { return c.Draw(graph); });
        ASSERT_EQ(draws.size(), 1u) << c.Name;
        VERTEX_2D left, right;
        std::memcpy(&left, draws[0].Vertices.data(), sizeof left);
        std::memcpy(&right, draws[0].Vertices.data() + sizeof left, sizeof right);
        EXPECT_EQ(left.X, c.LeftX) << c.Name;
        EXPECT_FLOAT_EQ(left.U, c.LeftU) << c.Name;
        EXPECT_EQ(right.X, c.RightX) << c.Name;
        EXPECT_FLOAT_EQ(right.U, c.RightU) << c.Name;
    }
    EXPECT_TRUE(DrawsOf([&] { return Graphics_DrawImage_At(-40, 20, graph, 1); }).empty());
}

// An unfilled quadrangle is four line segments round its points, and after
// a textured draw it clears the main texture first.
TEST_F(D3D11PlacementFakeTest, AnUnfilledQuadrangleIsFourSegmentsAndClearsTheTexture) {
    const int graph = MakeFilledGraph(8, 8, 0xFFFFFFFFu);
    ASSERT_NE(graph, -1);
    const auto draws = DrawsOf([&] {
        EXPECT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
        return Graphics_D3D11_DrawFilledQuad(10, 10, 30, 12, 28, 40, 8, 35, 0xFFFFFF, 0);
    });
    EXPECT_EQ(D3D11DrawSetting.MainTexture, nullptr);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].Topology, D3D11_TOPOLOGY_LINE_LIST);
    ASSERT_EQ(draws[1].Vertices.size(), 8u * UNTEXTURED_STRIDE);
    const float expected[8][2] = {{10, 10}, {30, 12}, {30, 12}, {28, 40}, {28, 40}, {8, 35}, {8, 35}, {10, 10}};
    for (int i = 0; i < 8; ++i) {
        float xy[2];
        std::memcpy(xy, draws[1].Vertices.data() + size_t(i) * UNTEXTURED_STRIDE, sizeof xy);
        EXPECT_EQ(xy[0], expected[i][0]) << i;
        EXPECT_EQ(xy[1], expected[i][1]) << i;
    }
}

// The textured-quad entry draws with its own piece's texture, whatever was
// the main texture before.
TEST_F(D3D11PlacementFakeTest, TheTexturedQuadEntryDrawsWithItsPiecesTexture) {
    const int first = MakeFilledGraph(8, 8, 0xFFFF0000u), second = MakeFilledGraph(8, 8, 0xFF00FF00u);
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    const GRAPH_DRAW_PIECE& piece = Graphics_GetGraphEntry(second, nullptr)->DrawPieces[0];
    const auto draws = DrawsOf([&] {
        EXPECT_EQ(Graphics_DrawImage_At(0, 0, first, 1), 0);
        return Graphics_D3D11_DrawTexturedQuad(10, 10, 18, 10, 10, 18, 18, 18, piece);
    });
    EXPECT_EQ(draws.size(), 2u) << "the first graph's quad goes before the texture changes";
    EXPECT_EQ(D3D11DrawSetting.MainView, D3D11_PieceTexture(piece.TexturePiece)->ShaderView);
}

// The fast form takes sine and cosine from the front end's table (as the
// front end's fast draws place their centres), the precise form from the
// library's sine of the angle as a float.
TEST_F(D3D11PlacementFakeTest, TheFastTurnUsesTheSineTableAndThePreciseTurnTheLibrarysSine) {
    Base_Initialize();  // the sine table, made at library start
    const int graph = MakeFilledGraph(64, 64, 0xFFFFFFFFu);
    ASSERT_NE(graph, -1);
    GraphicsState.Draw.DrawMode = 1;  // no whole-pixel placement: the corners as the turn puts them
    // Half a table step off a step: the table's sine is furthest from the
    // exact one there.
    const float angle = 3129.48f / 10430.378f;
    const struct {
        const char* Form;
        void (*SinCos)(float, float*, float*);
        int (*Draw)(int graph, float angle);
    } forms[] = {
        {"fast", Graphics_SinCosFromTable,
         [](int g, float a) { return Graphics_DrawImage_RotateFast(100.0f, 80.0f, 1.0f, a, g, 1, 0, 0); }},
        {"precise", Math_SinCosF,
         [](int g, float a) { return Graphics_DrawImage_Rotate(100.0f, 80.0f, 1.0, double(a), g, 1, 0, 0); }},
    };
    for (const auto& form : forms) {
        float sine = 0, cosine = 0;
        form.SinCos(angle, &sine, &cosine);
        const auto draws = DrawsOf([&] { return form.Draw(graph, angle); });
        ASSERT_EQ(draws.size(), 1u) << form.Form;
        VERTEX_2D topLeft;
        std::memcpy(&topLeft, draws[0].Vertices.data(), sizeof topLeft);
        EXPECT_NEAR(topLeft.X, 100.0f - 32.0f * cosine + 32.0f * sine, 1e-4) << form.Form;
        EXPECT_NEAR(topLeft.Y, 80.0f - 32.0f * cosine - 32.0f * sine, 1e-4) << form.Form;
    }
    GraphicsState.Draw.DrawMode = 0;
}

// Off a whole position under nearest sampling, a quarter turn of a 3 x 3
// graph puts its edges on whole coordinates, and they move half a pixel
// back; with a blend graph they stay, so the blend graph, placed from the
// positions on the screen, stays on the graph.
TEST_F(D3D11PlacementFakeTest, TheTurnsEdgeSnapIsLeftOutWithABlendGraph) {
    const int graph = MakeFilledGraph(3, 3, 0xFFFFFFFFu), blend = MakeFilledGraph(8, 8, 0x80FFFFFFu);
    ASSERT_NE(graph, -1);
    ASSERT_NE(blend, -1);
    const auto turn = [&] { return Graphics_DrawImage_Rotate(100.3f, 80.0f, 1.0, QUARTER_TURN, graph, 1, 0, 0); };
    const auto plain = DrawsOf(turn);
    ASSERT_EQ(plain.size(), 1u);
    const std::vector<Corner> snapped = {{98.5f, 78.5f}, {98.5f, 81.5f}, {101.5f, 78.5f}, {101.5f, 81.5f}};
    EXPECT_EQ(Positions(plain[0]), snapped);
    ASSERT_EQ(Graphics_SelectBlendGraphWithParams(blend, 0, 128), 0);
    const auto blended = DrawsOf(turn);
    ASSERT_EQ(blended.size(), 1u);
    ASSERT_EQ(blended[0].Stride, unsigned(BLEND_STRIDE));
    std::vector<Corner> seen = Positions(blended[0]);
    for (auto& corner : seen) corner = {std::round(corner.first * 1000) / 1000, std::round(corner.second * 1000) / 1000};
    const std::vector<Corner> unsnapped = {{99, 79}, {99, 82}, {102, 79}, {102, 82}};
    EXPECT_EQ(seen, unsnapped);
}

}  // namespace
