// The Direct3D 11 draw path on the recording stand-in: what the batch hands
// the device (exact vertices), how often it draws, and that steady drawing
// makes no state objects; and the standard 3D set made on demand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "ShaderArchiveBuild.h"
#include "Support/TestLog.h"
#include "TvBase.h"
#include "TvBaseImage.h"
#include "TvD3D11Pipeline.h"
#include "TvHandle.h"
#include "TvMemImg.h"
#include "TvShaderArchive3D.h"
#include "TvShaderCodeBuiltIn.inc"
#include "TvSystem.h"

using namespace Tovix;

namespace {

class D3D11DrawFakeTest : public ::testing::Test {
protected:
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};

    // The backend table, hardware flag and screen mode have to be in place before Graphics_StartUp
    // reads them. The Api check then stops a test whose start-up came up on some other back end,
    // where the recorded calls would mean nothing.
    void SetUp() override {
        backend.Table = Graphics_D3D11_MakeBackendTable();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    }
    void TearDown() override {
        GraphicsTest_ShutDown();
        // A device object still alive after shutdown fails the test that made it, so a leak shows
        // up even where the test body looks at something else.
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }

    // Makes an opaque white graph. Filling with 0xFF sets alpha along with the colours, and the
    // size comes from Pitch because a row may be longer than its pixels. The base image is
    // released here, so callers own only the graph handle; a failed creation comes back as it is,
    // and callers that care compare it with -1.
    static int MakeGraph(int width, int height) {
        BASEIMAGE image = {};
        EXPECT_EQ(BaseImage_CreateArgb8(width, height, &image), 0);
        std::memset(image.Pixels, 0xFF, size_t(image.Pitch) * size_t(height));
        const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
        BaseImage_Release(&image);
        return graph;
    }
    // Pushes the batched vertices to the device. The ASSERT only leaves this helper, so the test
    // carries on after a failed flush.
    static void Flush() { ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0); }
    // Reads one vertex of a textured draw out of the recorded bytes. The memcpy avoids any
    // alignment demand on the byte buffer. The index is not checked: the draw must hold at least
    // index + 1 vertices of this layout.
    static VERTEX_2D Vertex(const FAKE11_DRAW& draw, int index) {
        VERTEX_2D v;
        std::memcpy(&v, draw.Vertices.data() + size_t(index) * sizeof v, sizeof v);
        return v;
    }
};

// Filters and user shaders run on the device once its standard shaders
// exist, and on CPU images again once the device has gone.
TEST_F(D3D11DrawFakeTest, TheStandardShadersMakeShadersUsableUntilTheDeviceGoes) {
    EXPECT_EQ(GraphicsState.ShadersUsable, 1);
    // TearDown shuts down once more after this, so GraphicsTest_ShutDown has to stand being called
    // twice.
    GraphicsTest_ShutDown();
    EXPECT_EQ(GraphicsState.ShadersUsable, 0);
}

TEST_F(D3D11DrawFakeTest, PlainGraphBecomesTwoTrianglesAtItsPixels) {
    const int graph = MakeGraph(32, 32);
    ASSERT_NE(graph, -1);
    Fake11.Draws.clear();
    ASSERT_EQ(Graphics_DrawImage_At(10, 20, graph, 1), 0);
    Flush();
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    const FAKE11_DRAW& draw = Fake11.Draws[0];
    EXPECT_EQ(draw.Topology, D3D11_TOPOLOGY_TRIANGLE_LIST);
    ASSERT_EQ(draw.Stride, sizeof(VERTEX_2D));
    ASSERT_EQ(draw.Vertices.size(), 6 * sizeof(VERTEX_2D));
    // Top-left, top-right, bottom-left; bottom-right, bottom-left, top-right.
    const float xs[6] = {10, 42, 10, 42, 10, 42}, ys[6] = {20, 20, 52, 52, 52, 20};
    // The far edges are exclusive: 10 + 32 = 42 and 20 + 32 = 52, not the last pixels 41 and 51.
    for (int i = 0; i < 6; ++i) {
        const VERTEX_2D v = Vertex(draw, i);
        EXPECT_EQ(v.X, xs[i]) << i;
        EXPECT_EQ(v.Y, ys[i]) << i;
        EXPECT_EQ(v.Rhw, 1.0f);
        EXPECT_EQ(v.Alpha, 255);
    }
    // The viewport is the draw area: the projection maps it to clip space.
    EXPECT_EQ(Fake11.Viewport.Width, 640.0f);
    EXPECT_EQ(Fake11.Viewport.Height, 480.0f);
}

TEST_F(D3D11DrawFakeTest, TheBatchBatchesAndSteadyDrawingMakesNoStateObjects) {
    const int graph = MakeGraph(16, 16);
    ASSERT_NE(graph, -1);
    // The first frame makes what it needs.
    for (int mode : {MEMIMG_BLEND_ALPHA, MEMIMG_BLEND_ADD}) {
        // Each mode is used with both a textured graph and an untextured shape, so the state
        // objects of all four combinations exist before the counts are taken.
        Graphics_SetBlendMode(mode, 128);
        ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
        ASSERT_EQ(Graphics_DrawShape_Rect(0, 0, 5, 5, 0xFFFFFF, 1), 0);
    }
    Flush();
    // Counted after the flush, so that nothing still waiting in the batch can add creations later
    // and be mistaken for a new object of steady drawing.
    const int blends = Fake11CallCount("CreateBlendState"), samplers = Fake11CallCount("CreateSamplerState");
    Fake11.Draws.clear();
    // A hundred sprites of one state are one draw.
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    // The sprites differ only in position, which lives in the vertices, so nothing forces the
    // batch out between them.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Graphics_DrawImage_At(i, i, graph, 1), 0);
    Flush();
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    // 100 sprites of two triangles each: 100 * 6 = 600 vertices.
    EXPECT_EQ(Fake11.Draws[0].Vertices.size(), 600 * sizeof(VERTEX_2D));
    // The blend parameter 128 travels as vertex alpha.
    EXPECT_EQ(Vertex(Fake11.Draws[0], 0).Alpha, 128);
    // Switching between the two blend modes again reuses their objects.
    for (int mode : {MEMIMG_BLEND_ADD, MEMIMG_BLEND_ALPHA, MEMIMG_BLEND_ADD}) {
        // The sprites above left alpha blending set, so the sequence add, alpha, add makes each
        // step a real change of mode.
        Graphics_SetBlendMode(mode, 128);
        ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
        ASSERT_EQ(Graphics_DrawShape_Rect(0, 0, 5, 5, 0xFFFFFF, 1), 0);
    }
    Flush();
    EXPECT_EQ(Fake11CallCount("CreateBlendState"), blends);
    EXPECT_EQ(Fake11CallCount("CreateSamplerState"), samplers);
}

// At zoom 1 and angle 0 the centre (10, 10) puts an odd size on half pixels: a 3 x 3 graph would
// start at 8.5. The corners must be whole and the size kept, as in 11 - 8 = 3. The table also pins
// the side the half goes to: the 3 x 3 graph has its top at 8, the 4 x 3 one at 9.
TEST_F(D3D11DrawFakeTest, UnscaledTurnedGraphsKeepTheirCornersOnWholePixels) {
    const struct {
        int Width, Height;
        float Left, Top, Right, Bottom;
    } cases[] = {{3, 3, 8, 8, 11, 11}, {4, 3, 8, 9, 12, 12}, {4, 4, 8, 8, 12, 12}};
    for (const auto& c : cases) {
        const int graph = MakeGraph(c.Width, c.Height);
        Fake11.Draws.clear();
        ASSERT_EQ(Graphics_DrawImage_Rotate(10.0f, 10.0f, 1.0, 0.0, graph, 1, 0, 0), 0);
        Flush();
        ASSERT_EQ(Fake11.Draws.size(), 1u);
        // With the vertex order top-left, top-right, bottom-left, bottom-right, bottom-left,
        // top-right, indices 0 and 3 are opposite corners and give the whole rectangle.
        const VERTEX_2D topLeft = Vertex(Fake11.Draws[0], 0), bottomRight = Vertex(Fake11.Draws[0], 3);
        EXPECT_EQ(topLeft.X, c.Left) << c.Width << "x" << c.Height;
        EXPECT_EQ(topLeft.Y, c.Top) << c.Width << "x" << c.Height;
        EXPECT_EQ(bottomRight.X, c.Right) << c.Width << "x" << c.Height;
        EXPECT_EQ(bottomRight.Y, c.Bottom) << c.Width << "x" << c.Height;
    }
    const int graph = MakeGraph(4, 4);
    // A zoom of zero is refused with -1 instead of drawing an empty quad.
    EXPECT_EQ(Graphics_DrawImage_Rotate(10.0f, 10.0f, 0.0, 1.0, graph, 1, 0, 0), -1);
}

// This device samples pixel centres at +0.5: a graph turned and zoomed
// about a point lands with its corners exactly where the turn puts them,
// with no half-pixel shift (which would move every edge a column left).
TEST_F(D3D11DrawFakeTest, TurnedAndZoomedGraphsLandOnTheirCornersWithoutAHalfPixelShift) {
    EXPECT_EQ(Graphics_GetDeviceCapsFlag(), 1);
    Base_Initialize();  // the fast form's sine table, made at library start
    const int graph = MakeGraph(32, 16);
    ASSERT_NE(graph, -1);
    constexpr double quarter = 1.5707963267948966;
    // 32 x 16 about its centre, doubled and turned a quarter clockwise at
    // (100, 80): 32 wide and 64 high, from (84, 48) to (116, 112).
    const std::vector<std::pair<float, float>> corners = {{84, 48}, {84, 112}, {116, 48}, {116, 112}};
    // Both forms get the same placement and must agree on the corners. Their return values are
    // dropped; a call that failed would show as a missing draw below.
    const struct {
        const char* Form;
        void (*Draw)(int graph);
    } forms[] = {
        {"precise", [](int g) { Graphics_DrawImage_RotateAboutPoint(100, 80, 16, 8, 2.0, 2.0, quarter, g, 1, 0, 0); }},
        {"fast", [](int g) { Graphics_DrawImage_RotateAboutPointFast(100, 80, 16, 8, 2, 2, float(quarter), g, 1, 0, 0); }},
    };
    for (const auto& form : forms) {
        Fake11.Draws.clear();
        form.Draw(graph);
        Flush();
        ASSERT_EQ(Fake11.Draws.size(), 1u) << form.Form;
        ASSERT_EQ(Fake11.Draws[0].Vertices.size(), 6 * sizeof(VERTEX_2D)) << form.Form;
        std::vector<std::pair<float, float>> seen;
        for (int i = 0; i < 6; ++i) {
            const VERTEX_2D v = Vertex(Fake11.Draws[0], i);
            // Rounded to a thousandth because the sine and cosine of a quarter turn leave tiny
            // remainders, while the corners are compared exactly. A half-pixel shift is far too
            // large to be hidden by this.
            seen.emplace_back(std::round(v.X * 1000) / 1000, std::round(v.Y * 1000) / 1000);
        }
        // Two corners appear in both triangles. Sorting brings the equal points together for
        // unique to drop, leaving four in the ascending order the expected list is written in.
        // Which vertex holds which corner is therefore not tested here.
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ(seen, corners) << form.Form;
    }
}

TEST_F(D3D11DrawFakeTest, FilledRectIsUntexturedAndOutsideDrawsNothing) {
    Fake11.Draws.clear();
    // Lies wholly off the screen: it still succeeds, but must add no vertices, which the count of
    // six below confirms.
    ASSERT_EQ(Graphics_DrawShape_Rect(-50, -50, -10, -10, 0xFF0000, 1), 0);
    ASSERT_EQ(Graphics_DrawShape_Rect(5, 6, 25, 16, 0x00FF00, 1), 0);
    Flush();
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    const FAKE11_DRAW& draw = Fake11.Draws[0];
    // An untextured vertex is four position floats, 16 bytes, followed by a 4-byte colour at
    // offset 16.
    ASSERT_EQ(draw.Stride, 20u);
    ASSERT_EQ(draw.Vertices.size(), 6 * 20u);
    float position[4];
    uint32_t colour = 0;
    std::memcpy(position, draw.Vertices.data(), sizeof position);
    std::memcpy(&colour, draw.Vertices.data() + 16, sizeof colour);
    EXPECT_EQ(position[0], 5.0f);
    EXPECT_EQ(position[1], 6.0f);
    // The colour was passed as 0x00FF00 without alpha; the vertex carries it with alpha 0xFF.
    EXPECT_EQ(colour, 0xFF00FF00u);
}

TEST_F(D3D11DrawFakeTest, AStretchedCopyPutsTheCachedPipelineBack) {
    const int graph = MakeGraph(16, 16);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    Flush();
    // A full copy by value, taken after the flush so that it describes a settled pipeline.
    const D3D11_DEVICE_STATE before = D3D11DeviceState;
    D3D11_MAIN_SCREEN& main = D3D11State.Main;
    ASSERT_NE(main.SubTexture, nullptr);
    D3D11_STRETCH_COPY copy = {};
    copy.Source = main.SubTexture;
    copy.SourceView = main.SubShaderView;
    copy.Destination = main.SubTexture;
    copy.DestinationView = main.SubRenderView;
    // The copy structure holds only a pointer to this rectangle, so the array must live until the
    // call returns.
    const int32_t half[4] = {0, 0, 320, 240};
    copy.DestinationRect = half;
    Fake11.Draws.clear();
    ASSERT_EQ(Graphics_D3D11_StretchCopy(copy), 0);
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    EXPECT_EQ(Fake11.Draws[0].Topology, D3D11_TOPOLOGY_TRIANGLE_STRIP);
    // Four strip corners of six floats, 24 bytes each; the last one therefore starts at byte 3 *
    // 24 = 72.
    ASSERT_EQ(Fake11.Draws[0].Vertices.size(), 4 * 24u);
    float first[6], last[6];
    std::memcpy(first, Fake11.Draws[0].Vertices.data(), sizeof first);
    std::memcpy(last, Fake11.Draws[0].Vertices.data() + 72, sizeof last);
    // Clip space: the top-left corner and the middle of the target.
    EXPECT_EQ(first[0], -1.0f);
    EXPECT_EQ(first[1], 1.0f);
    // The pixel (320, 240) of a 640 x 480 target maps to x = 320 / 640 * 2 - 1 = 0 and y = 1 - 240
    // / 480 * 2 = 0.
    EXPECT_EQ(last[0], 0.0f);
    EXPECT_EQ(last[1], 0.0f);
    EXPECT_EQ(last[2], 1.0f);
    // The cache's own record is untouched (past the batch and the shared
    // buffer the copy grew), and the context is back to it.
    const size_t from = offsetof(D3D11_DEVICE_STATE, FilterMode);
    // Compares raw bytes from FilterMode to the end of the structure. The check depends on the
    // declaration order: a field moved in front of FilterMode is no longer covered.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&before) + from,
                          reinterpret_cast<const char*>(&D3D11DeviceState) + from, sizeof before - from),
              0);
    // The fake holds what was really bound last. The copy drew a strip, so matching the old
    // topology shows the context was restored and not merely the cache.
    EXPECT_EQ(Fake11.Topology, before.Topology);
    EXPECT_EQ(Fake11.VertexBuffer, before.VertexBuffer);
    EXPECT_EQ(Fake11.Viewport.Width, before.Viewport.Width);
}

// Just the first 8 bytes of a 20-byte shape vertex; ShapePoints copies straight into it, so X and
// Y must stay first and adjacent.
struct D3D11ShapePoint {
    float X, Y;
};

// Steps through the draw 20 bytes at a time, so it is valid only for untextured shape draws; a
// textured draw has another stride and would be misread.
std::vector<D3D11ShapePoint> D3D11ShapePoints(const FAKE11_DRAW& draw) {
    std::vector<D3D11ShapePoint> points(draw.Vertices.size() / 20);
    for (size_t i = 0; i < points.size(); ++i) std::memcpy(&points[i], draw.Vertices.data() + i * 20, 8);
    return points;
}

TEST_F(D3D11DrawFakeTest, LinesGoThroughPixelCentresAndAxisLinesArePulledBack) {
    // Both ends move by 0.5 to the pixel centre, and axis-parallel lines then shift 0.1 against
    // their direction. From y 5 to 10 gives 5.4 and 10.4, while 10 to 5 gives 10.6 and 5.6. The
    // slanted line keeps the plain 0.5.
    const struct {
        int X1, Y1, X2, Y2;
        float Ex1, Ey1, Ex2, Ey2;
    } cases[] = {
        {5, 5, 5, 10, 5.5f, 5.4f, 5.5f, 10.4f},  {5, 10, 5, 5, 5.5f, 10.6f, 5.5f, 5.6f},
        {3, 7, 9, 7, 3.4f, 7.5f, 9.4f, 7.5f},    {9, 7, 3, 7, 9.6f, 7.5f, 3.6f, 7.5f},
        {1, 2, 11, 22, 1.5f, 2.5f, 11.5f, 22.5f},
    };
    for (const auto& c : cases) {
        Fake11.Draws.clear();
        ASSERT_EQ(Graphics_DrawShape_Line(c.X1, c.Y1, c.X2, c.Y2, 0xFFFFFF, 1), 0);
        Flush();
        ASSERT_EQ(Fake11.Draws.size(), 1u);
        EXPECT_EQ(Fake11.Draws[0].Topology, D3D11_TOPOLOGY_LINE_LIST);
        const auto p = D3D11ShapePoints(Fake11.Draws[0]);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_FLOAT_EQ(p[0].X, c.Ex1) << c.X1 << "," << c.Y1;
        EXPECT_FLOAT_EQ(p[0].Y, c.Ey1) << c.X1 << "," << c.Y1;
        EXPECT_FLOAT_EQ(p[1].X, c.Ex2) << c.X1 << "," << c.Y1;
        EXPECT_FLOAT_EQ(p[1].Y, c.Ey2) << c.X1 << "," << c.Y1;
    }
    // A line of no length appends nothing.
    Fake11.Draws.clear();
    // Still reports success, and the flush that follows has nothing to draw.
    ASSERT_EQ(Graphics_DrawShape_Line(4, 4, 4, 4, 0xFFFFFF, 1), 0);
    Flush();
    EXPECT_TRUE(Fake11.Draws.empty());
}

TEST_F(D3D11DrawFakeTest, BoxOutlineIsFourBarsWhateverTheCornerOrderAndTinyBoxesCoverNoPixelTwice) {
    Fake11.Draws.clear();
    ASSERT_EQ(Graphics_DrawShape_Rect(10, 20, 30, 40, 0xFFFFFF, 0), 0);
    Flush();
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    const auto expected = D3D11ShapePoints(Fake11.Draws[0]);
    // Four bars of two triangles: 4 * 6 = 24 points.
    ASSERT_EQ(expected.size(), 24u);
    // Top bar (10,20)-(30,21), right (29,21)-(30,40), left (10,21)-(11,40),
    // bottom (11,39)-(29,40); each as TL, TR, BL, BR, BL, TR.
    const float corners[4][4] = {{10, 20, 30, 21}, {29, 21, 30, 40}, {10, 21, 11, 40}, {11, 39, 29, 40}};
    // Points 0 and 3 are a bar's top-left and bottom-right. The side bars start below the top bar
    // and the bottom bar stays between them, so no pixel is blended twice at the corners.
    for (int bar = 0; bar < 4; ++bar) {
        EXPECT_EQ(expected[size_t(bar) * 6].X, corners[bar][0]) << bar;
        EXPECT_EQ(expected[size_t(bar) * 6].Y, corners[bar][1]) << bar;
        EXPECT_EQ(expected[size_t(bar) * 6 + 3].X, corners[bar][2]) << bar;
        EXPECT_EQ(expected[size_t(bar) * 6 + 3].Y, corners[bar][3]) << bar;
    }
    Fake11.Draws.clear();
    // The same box with its x values exchanged must give identical vertices in identical order,
    // which means the corners are sorted before the bars are built.
    ASSERT_EQ(Graphics_DrawShape_Rect(30, 20, 10, 40, 0xFFFFFF, 0), 0);
    Flush();
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    const auto swapped = D3D11ShapePoints(Fake11.Draws[0]);
    ASSERT_EQ(swapped.size(), expected.size());
    for (size_t i = 0; i < swapped.size(); ++i) {
        EXPECT_EQ(swapped[i].X, expected[i].X) << i;
        EXPECT_EQ(swapped[i].Y, expected[i].Y) << i;
    }
    // A one-pixel-wide box: the bottom bar would come out reversed over the
    // left bar's pixel; it is left out.
    Fake11.Draws.clear();
    ASSERT_EQ(Graphics_DrawShape_Rect(5, 5, 6, 9, 0xFFFFFF, 0), 0);
    Flush();
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    // The bottom bar would run from x 5 + 1 = 6 to 6 - 1 = 5. Without it, three bars of six points
    // remain, 18.
    EXPECT_EQ(D3D11ShapePoints(Fake11.Draws[0]).size(), 18u);
}

TEST_F(D3D11DrawFakeTest, TrianglesFollowTheCullingModeAndOutlinesAreThreeEdges) {
    // Only mode 2 exchanges the second and third points; 0, 1 and the out-of-range 7 keep the
    // order given.
    const struct {
        int Cull;
        float SecondX;  // P2 (10, 0) or P3 (0, 10) second
    } cases[] = {{0, 10}, {1, 10}, {2, 0}, {7, 10}};
    for (const auto& c : cases) {
        GraphicsState.Draw.CullMode = c.Cull;
        Fake11.Draws.clear();
        ASSERT_EQ(Graphics_DrawShape_Triangle(0, 0, 10, 0, 0, 10, 0xFFFFFF, 1), 0);
        Flush();
        ASSERT_EQ(Fake11.Draws.size(), 1u) << c.Cull;
        EXPECT_EQ(Fake11.Draws[0].Topology, D3D11_TOPOLOGY_TRIANGLE_LIST);
        const auto p = D3D11ShapePoints(Fake11.Draws[0]);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0].X, 0.0f);
        // The second point's x alone tells the winding: 10 means (10, 0) came next, 0 means (0,
        // 10).
        EXPECT_EQ(p[1].X, c.SecondX) << c.Cull;
    }
    // The loop ended on mode 7, written straight into the settings, so it is put back before the
    // outline is drawn.
    GraphicsState.Draw.CullMode = 0;
    Fake11.Draws.clear();
    ASSERT_EQ(Graphics_DrawShape_Triangle(0, 0, 10, 0, 0, 10, 0xFFFFFF, 0), 0);
    Flush();
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    EXPECT_EQ(Fake11.Draws[0].Topology, D3D11_TOPOLOGY_LINE_LIST);
    const auto edges = D3D11ShapePoints(Fake11.Draws[0]);
    // Three edges of two points each; the last point is (0, 0) again, which closes the outline.
    ASSERT_EQ(edges.size(), 6u);
    EXPECT_EQ(edges[5].X, 0.0f);
    EXPECT_EQ(edges[5].Y, 0.0f);
}

// A draw has one topology, so the three triangle-list shapes come first and the two line-list ones
// after. Colours differ freely because they are stored per vertex.
TEST_F(D3D11DrawFakeTest, ShapesOfOneTopologyShareOneDraw) {
    Fake11.Draws.clear();
    ASSERT_EQ(Graphics_DrawShape_Rect(0, 0, 5, 5, 0xFF0000, 1), 0);
    ASSERT_EQ(Graphics_DrawShape_Rect(10, 10, 20, 20, 0x00FF00, 0), 0);
    ASSERT_EQ(Graphics_DrawShape_Triangle(0, 0, 10, 0, 0, 10, 0x0000FF, 1), 0);
    ASSERT_EQ(Graphics_DrawShape_Line(1, 1, 8, 3, 0xFFFFFF, 1), 0);
    ASSERT_EQ(Graphics_DrawShape_Triangle(0, 0, 10, 0, 0, 10, 0x0000FF, 0), 0);
    Flush();
    ASSERT_EQ(Fake11.Draws.size(), 2u);
    // Filled box 6, outline box 24 and filled triangle 3; the second draw holds the line's 2
    // points and the triangle outline's 6.
    EXPECT_EQ(Fake11.Draws[0].Vertices.size(), (6 + 24 + 3) * 20u);
    EXPECT_EQ(Fake11.Draws[1].Vertices.size(), (2 + 6) * 20u);
}

}  // namespace

namespace {

// One more point light beside the front end's default directional one.
void D3dAddPointLight() {
    constexpr int pointLight = 1;
    const int light = Graphics_Light_Allocate();
    ASSERT_NE(light, -1);
    // The type is written directly into the light's slot, so the lights have to be applied again
    // before the device side reflects it.
    GraphicsState.Lights.Slots[Handle_GetIndex(light)]->Desc.Type = pointLight;
    ASSERT_EQ(Graphics_Light_ApplyToDevice(), 0);
}

// Unpacks the built-in archive on the first call and keeps the result for the whole run. The
// entries are indexed by the same shader numbers as the SHADER_3D_FIRST constants, so a test can
// look up the code it expects.
const std::vector<std::string>& D3dNormal3DEntries() {
    static const std::vector<std::string> entries = TovixTools::ShaderArchive_Entries(
        TovixTools::ShaderArchive_UnpackText(ShaderCodeD3D11Normal3D), SHADER_3D_ENTRY_COUNT, 2 * SHADER_3D_ENTRY_COUNT);
    return entries;
}

// Counts both kinds together, so one newly made pair raises it by 2.
int D3dShadersCreated() { return Fake11CallCount("CreateVertexShader") + Fake11CallCount("CreatePixelShader"); }

// The standard 3D set: unpacked and created only when a 3D draw first asks,
// the per-vertex pair for up to three lights and the per-pixel pair above,
// and a failed creation reported.
TEST_F(D3D11DrawFakeTest, TheSetMadeOnDemandServesVertexAndPixelLighting) {
    const SHADER_LIGHT_COMBO_TABLES& tables = Shader3D_LightComboTables();
    D3dAddPointLight();
    Graphics_SetLightingEnable(1);
    const int before = D3dShadersCreated();
    // A directional and a point light: the per-vertex pair, made now.
    ASSERT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
    EXPECT_EQ(D3dShadersCreated(), before + 2);
    // The light key has one base-3 digit per light, directional 2 and point 1, with 0 for an empty
    // place: 2 * 9 + 1 * 3 + 0 = 21.
    const int pixel = SHADER_3D_FIRST_PVL_PIXEL + Shader3D_PvlPixel(tables.ClassByKey[2 * 9 + 1 * 3], 0, 0, 0);
    // The pixel shader is the last of the pair to be created, so the last code seen identifies
    // which one was chosen.
    EXPECT_EQ(Fake11.LastShaderCode, D3dNormal3DEntries()[size_t(pixel)]);
    // Asking again makes nothing new.
    ASSERT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
    EXPECT_EQ(D3dShadersCreated(), before + 2);
    // Five lights: the per-pixel pair.
    for (int i = 0; i < 3; ++i) D3dAddPointLight();
    ASSERT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
    EXPECT_EQ(D3dShadersCreated(), before + 4);
    // This key has six base-4 digits, directional 3 and point 1: 3072 + 256 + 64 + 16 + 4 = 3412,
    // with the sixth place empty.
    const int perPixel = SHADER_3D_FIRST_PPL_PIXEL +
                         Shader3D_PplPixel(tables.SixByKey[3 * 1024 + 1 * 256 + 1 * 64 + 1 * 16 + 1 * 4], 0, 0, 0);
    EXPECT_EQ(Fake11.LastShaderCode, D3dNormal3DEntries()[size_t(perPixel)]);
}

TEST_F(D3D11DrawFakeTest, AFailedCreationIsReportedAndNothingIsBound) {
    TestLog log("D3D11Shaders3D");
    Graphics_SetLightingEnable(0);
    // Makes the fake refuse this one call by name, leaving vertex shader creation working.
    Fake11.Failing.insert("CreatePixelShader");
    EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 0);
    EXPECT_NE(log.Text().find("Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました"),
              std::string::npos);
    Fake11.Failing.clear();
    // A failure is not remembered: once creation works again, the same request succeeds.
    EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
}

}  // namespace
