// Whole draws through the graphics front end into the software renderer,
// each compared with the same draw made directly with the renderer on a copy
// of the screen: the front end must pass every draw on unchanged, clipped to
// the draw area, and touch nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TvASyncLoad.h"
#include "TvBaseImage.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvHandle.h"
#include "TvMask.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "TvThread.h"

using namespace Tovix;

// Runs a test on a screen of distinct pixels and keeps a second picture, reference, with the same
// content. A test draws on the screen through the front end, repeats the draw on reference with
// the renderer's own calls, and expects Differences() to be 0. Both draws read the one
// MemImgDrawState, so clip, blend and brightness set through the front end also apply to the
// direct draw.
class GraphicsDrawTest : public ::testing::TestWithParam<int> {
protected:
    // Several tests write these bounds out as 95, 63, 96 or 64, so a new size has to be carried
    // over there as well.
    static constexpr int W = 96, H = 64;

    void SetUp() override {
        bits = GetParam();
        GraphicsTest_StartSoftware(W, H, bits);
        // A fatal failure inside the helper only leaves the helper. Without this return the lines
        // below would go on to use a screen that was not set up.
        if (HasFatalFailure()) return;
        Poison(Screen());
        // The kind has to follow the screen's depth, because Differences() compares raw pixel
        // values and these only match between equal formats.
        MemImg_SetupPlain(&reference, W, H, bits == 32 ? MEMIMG_KIND_XRGB8888 : MEMIMG_KIND_RGB565);
        SyncReference();
    }

    // Runs after a failed assertion too. The graphs go first, while the library that owns their
    // handles is still running.
    void TearDown() override {
        for (int graph : graphs) Graphics_DeleteGraphHandle(graph);
        MemImg_Release(&reference);
        GraphicsTest_ShutDown();
    }

    // This is the main screen even while a graph is the draw target or a mask is on; the current
    // target is Screen.DrawDestination.
    static MEMIMG* Screen() { return &GraphicsState.Screen.MainScreen; }

    // Returns the raw value in the image's own format, with the upper bytes 0 for 16-bit pixels.
    // Pixels is the view's own first pixel while the pitch comes from the store behind it. There
    // is no bounds check, so the caller keeps x and y inside.
    static uint32_t Pixel(const MEMIMG* image, int x, int y) {
        uint32_t v = 0;
        const int bytes = image->Store->ColorFormat->BytesPerPixel;
        std::memcpy(&v, image->Pixels + ptrdiff_t(y) * image->Store->Pitch + ptrdiff_t(x) * bytes, size_t(bytes));
        return v;
    }

    // The same raw read for a BASEIMAGE, which carries its format and pitch in the record itself.
    static uint32_t ImagePixel(const BASEIMAGE& image, int x, int y) {
        uint32_t v = 0;
        const int bytes = image.Format.BytesPerPixel;
        std::memcpy(&v, static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch + ptrdiff_t(x) * bytes,
                    size_t(bytes));
        return v;
    }

    static void SetPixel(MEMIMG* image, int x, int y, uint32_t v) {
        const int bytes = image->Store->ColorFormat->BytesPerPixel;
        std::memcpy(image->Pixels + ptrdiff_t(y) * image->Store->Pitch + ptrdiff_t(x) * bytes, &v, size_t(bytes));
    }

    // Every pixel different, so that a draw in the wrong place shows.
    static uint32_t PoisonValue(int x, int y) {
        // The products wrap in unsigned arithmetic. The 16-bit case is cut to what Pixel() can
        // return: (1, 0) gives 0x9E3779B1, of which 0x79B1 remains, so a stored pixel still
        // compares equal to this value.
        const uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
        return GetParam() == 16 ? v & 0xFFFFu : v;
    }
    // Writes straight to memory, so the clip area, blend mode, brightness and mask in force have
    // no influence. Tests can therefore refill the screen after setting up their draw state.
    static void Poison(MEMIMG* image) {
        for (int y = 0; y < image->Height; ++y)
            for (int x = 0; x < image->Width; ++x) SetPixel(image, x, y, PoisonValue(x, y));
    }

    // Has to follow Poison when a test draws again; otherwise reference still holds the previous
    // case's direct draw.
    void SyncReference() { MemImg_CopyRect(&reference, Screen(), nullptr, 0, 0); }

    // The number of pixels where the screen and the reference differ.
    int Differences() const {
        int count = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) count += Pixel(Screen(), x, y) != Pixel(&reference, x, y) ? 1 : 0;
        return count;
    }

    // A graph made from an image of distinct pixels.
    int MakeGraph(int width, int height) {
        // Two source pixels share a value only when they are a multiple of 91 columns and of 37
        // rows apart, which the sizes used here do not reach. The graph is drawn after the image
        // is released, so it has to hold pixels of its own.
        BASEIMAGE image{};
        // EXPECT is used because ASSERT needs a function that returns void, and this one returns
        // the handle.
        EXPECT_EQ(BaseImage_CreateXrgb8(width, height, &image), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t v = uint32_t(x * 37 + y * 91) * 0x01030507u;
                std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch + x * 4, &v, 4);
            }
        const int graph = Graphics_Image_GraphFromBaseImage(&image, nullptr, 1, 0);
        BaseImage_Release(&image);
        EXPECT_GE(graph, 0);
        graphs.push_back(graph);
        return graph;
    }

    // Points at the handle's live record, not at a copy, which lets tests compare addresses such
    // as &Record(target)->View with the current draw destination.
    static GRAPH_HANDLE* Record(int graph) { return reinterpret_cast<GRAPH_HANDLE*>(Handle_GetInfo(graph)); }

    // The code is in the screen's pixel format, so it compares directly with what Pixel() reads.
    uint32_t Color(int r, int g, int b) const { return ColorCode_FromRgb(r, g, b); }

    int bits = 32;
    MEMIMG reference{};
    std::vector<int> graphs;
};

INSTANTIATE_TEST_SUITE_P(Bits, GraphicsDrawTest, ::testing::Values(16, 32));

// ---------------------------------------------------------------------------
// Shapes.

TEST_P(GraphicsDrawTest, ShapesMatchTheRendererUnderBlendTintAndClip) {
    // This state is set once and stays in force for all the cases. The draw area covers x from 5
    // to 79 and y from 4 to 49, and several shapes reach beyond it on purpose.
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Graphics_SetBrightness(255, 128, 64);
    Graphics_SetClipArea(5, 4, 80, 50);
    const uint32_t c = Color(200, 100, 50);
    struct Case {
        const char* name;
        std::function<int()> front;
        std::function<void(MEMIMG*)> direct;
    };
    const Case cases[] = {
        {"filled rect", [&] { return Graphics_DrawShape_Rect(-3, 10, 40, 70, c, 1); },
         [&](MEMIMG* m) {
             const int32_t r[4] = {-3, 10, 40, 70};
             MemImg_DrawFilledBox(m, r, c);
         }},
        {"line", [&] { return Graphics_DrawShape_Line(0, 0, 95, 63, c, 1); },
         [&](MEMIMG* m) { MemImg_DrawLine(m, 0, 0, 95, 63, c); }},
        {"circle", [&] { return Graphics_DrawShape_Circle(40, 30, 20, c, 1, 1); },
         [&](MEMIMG* m) { MemImg_DrawCircle(m, 40, 30, 20, c, 1, 0, 0); }},
        {"circle outline", [&] { return Graphics_DrawShape_Circle(40, 30, 33, c, 0, 1); },
         [&](MEMIMG* m) { MemImg_DrawCircle(m, 40, 30, 33, c, 0, 0, 0); }},
        {"oval", [&] { return Graphics_DrawShape_Oval(50, 20, 30, 12, c, 1, 1); },
         [&](MEMIMG* m) { MemImg_DrawOval(m, 50, 20, 30, 12, c, 1, 0, 0); }},
        {"filled triangle", [&] { return Graphics_DrawShape_Triangle(10, 5, 90, 30, 20, 60, c, 1); },
         [&](MEMIMG* m) {
             // Without an image the triangle is filled with the plain colour, so the two texture
             // coordinates of each vertex stay 0.
             const MEMIMG_VERTEX v[3] = {{10, 5, 0, 0}, {90, 30, 0, 0}, {20, 60, 0, 0}};
             MemImg_DrawTriangle(m, nullptr, v, 0, nullptr, c);
         }},
    };
    for (const Case& k : cases) {
        // Alpha blending mixes with the pixels underneath, so both pictures must restart from the
        // same content before each shape.
        Poison(Screen());
        SyncReference();
        EXPECT_EQ(k.front(), 0) << k.name;
        k.direct(&reference);
        EXPECT_EQ(Differences(), 0) << k.name;
        // The draw did something, and nothing outside the draw area.
        int inside = 0, outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Equal pictures alone would also result if neither side drew or both spilled over
                // the clip. Counting against the poison values rules out both.
                const bool changed = Pixel(Screen(), x, y) != PoisonValue(x, y);
                if (x >= 5 && x < 80 && y >= 4 && y < 50)
                    inside += changed ? 1 : 0;
                else
                    outside += changed ? 1 : 0;
            }
        EXPECT_GT(inside, 0) << k.name;
        EXPECT_EQ(outside, 0) << k.name;
    }
}

TEST_P(GraphicsDrawTest, OutlineLinesAndThickLines) {
    const uint32_t c = Color(255, 255, 255);
    // The outline of (0, 0, 10, 10) runs through x = 9 and y = 9.
    EXPECT_EQ(Graphics_DrawShape_Rect(0, 0, 10, 10, c, 0), 0);
    // The right and bottom edges are exclusive, so the frame's last column and row are 9. The
    // pixels at (10, 5) just outside and (5, 5) in the middle must keep their old values.
    EXPECT_EQ(Pixel(Screen(), 9, 5), c);
    EXPECT_EQ(Pixel(Screen(), 5, 9), c);
    EXPECT_EQ(Pixel(Screen(), 0, 0), c);
    EXPECT_NE(Pixel(Screen(), 10, 5), c);
    EXPECT_NE(Pixel(Screen(), 5, 5), c);

    // Thickness 3 on a vertical line is the filled rectangle (9, 10, 12, 50).
    Poison(Screen());
    SyncReference();
    EXPECT_EQ(Graphics_DrawShape_Line(10, 10, 10, 50, c, 3), 0);
    // Three columns around x = 10, which are 9, 10 and 11, with 12 exclusive. The rows run from 10
    // to 49, so the row of the line's end point is not covered.
    const int32_t expected[4] = {9, 10, 12, 50};
    MemImg_DrawFilledBox(&reference, expected, c);
    EXPECT_EQ(Differences(), 0);

    // Thickness 4: two pixels to each side of the line.
    Poison(Screen());
    EXPECT_EQ(Graphics_DrawShape_Line(10, 10, 60, 40, c, 4), 0);
    // (35, 25) is the middle of the line. (34, 26) lies about 1.4 pixels from it, measured at
    // right angles, and is covered; (35, 29) lies about 3.4 away, beyond the two pixels of a side.
    EXPECT_EQ(Pixel(Screen(), 35, 25), c);
    EXPECT_EQ(Pixel(Screen(), 34, 26), c);
    EXPECT_NE(Pixel(Screen(), 35, 29), c);

    // Both ends on one point: nothing.
    Poison(Screen());
    SyncReference();
    EXPECT_EQ(Graphics_DrawShape_Line(30, 30, 30, 30, c, 4), 0);
    EXPECT_EQ(Differences(), 0);
}

TEST_P(GraphicsDrawTest, RingsCoverTheirThickness) {
    const uint32_t c = Color(255, 255, 255);
    EXPECT_EQ(Graphics_DrawShape_Circle(40, 30, 8, c, 0, 3), 0);
    // Along the centre row: radii 7, 8 and 9 on both sides, not 6 or 10.
    for (int d = 7; d <= 9; ++d) {
        // Thickness 3 around radius 8 reaches one pixel inwards and one outwards.
        EXPECT_EQ(Pixel(Screen(), 40 + d, 30), c) << d;
        EXPECT_EQ(Pixel(Screen(), 40 - d, 30), c) << d;
    }
    EXPECT_NE(Pixel(Screen(), 46, 30), c);
    EXPECT_NE(Pixel(Screen(), 50, 30), c);
    EXPECT_NE(Pixel(Screen(), 40, 30), c);

    // A radius below 0 draws nothing; an ellipse ring with no hole refuses.
    Poison(Screen());
    SyncReference();
    EXPECT_EQ(Graphics_DrawShape_Circle(40, 30, -1, c, 1, 1), 0);
    // A horizontal radius of 2 leaves no opening at thickness 5, and this counts as an error. The
    // circle with a negative radius above is a successful draw of nothing.
    EXPECT_EQ(Graphics_DrawShape_Oval(40, 30, 2, 10, c, 0, 5), -1);
    EXPECT_EQ(Differences(), 0);

    // Rows outside the draw area stay untouched.
    Graphics_SetClipArea(0, 28, W, 32);
    // The ring reaches roughly from y = 18 to y = 42, so without clipping it would paint above row
    // 28 and below row 31. The last check makes sure that its sides do appear within the four rows
    // left open.
    EXPECT_EQ(Graphics_DrawShape_Oval(40, 30, 20, 10, c, 0, 4), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (y < 28 || y >= 32) {
                EXPECT_EQ(Pixel(Screen(), x, y), Pixel(&reference, x, y)) << x << "," << y;
            }
    EXPECT_GT(Differences(), 0);
}

TEST_P(GraphicsDrawTest, EmptyDrawAreaDrawsNothing) {
    // Left and right are equal, so the area has no width, and the bottom of 100 is cut to the
    // screen's height of 64. The draws that follow must still report success.
    Graphics_SetClipArea(5, 5, 5, 100);
    EXPECT_EQ(GraphicsState.Draw.DrawAreaEmpty, 1);
    // The renderer's clip is still the request as clipped.
    EXPECT_EQ(MemImgDrawState.ClipRect[0], 5);
    EXPECT_EQ(MemImgDrawState.ClipRect[2], 5);
    EXPECT_EQ(MemImgDrawState.ClipRect[3], 64);
    const int graph = MakeGraph(8, 8);
    const uint32_t c = Color(255, 0, 0);
    EXPECT_EQ(Graphics_DrawShape_FilledRect(0, 0, W, H, c), 0);
    EXPECT_EQ(Graphics_DrawShape_Circle(10, 10, 5, c, 1, 3), 0);
    EXPECT_EQ(Graphics_DrawImage_At(0, 0, graph, 0), 0);
    EXPECT_EQ(Graphics_DrawImage_Stretch(0, 0, W, H, graph, 0), 0);
    EXPECT_EQ(Differences(), 0);
}

TEST_P(GraphicsDrawTest, PrimitiveListsDrawNothingInSoftware) {
    const VERTEX_2D vertices[3] = {};
    // The fourth argument is checked even though nothing is drawn: -5 is accepted with 0, while
    // 12345 is refused with -1.
    EXPECT_EQ(Graphics_DrawShape_PrimitiveList(vertices, 3, 4, -5, 0), 0);
    EXPECT_EQ(Graphics_DrawShape_PrimitiveList(vertices, 3, 4, 12345, 0), -1);
    EXPECT_EQ(Differences(), 0);
}

// ---------------------------------------------------------------------------
// Graphs.

TEST_P(GraphicsDrawTest, GraphDrawsMatchTheRenderer) {
    const int graph = MakeGraph(20, 12);
    // The direct draws take the view inside the graph's record as their source, so both sides read
    // the same pixels.
    const MEMIMG* view = &Record(graph)->View;
    Graphics_SetClipArea(3, 2, 90, 60);
    Graphics_SetBlendMode(MEMIMG_BLEND_ADD, 200);
    struct Case {
        const char* name;
        std::function<int()> front;
        std::function<void(MEMIMG*)> direct;
    };
    // Float positions are truncated on the way to the renderer: 10.75 and 7.5 arrive as 10 and 7,
    // and 40.5 as 40. The rotated draws also change their argument order, since the front end
    // takes scale before angle and the renderer takes the angle first, then a scale for each axis.
    const Case cases[] = {
        {"at", [&] { return Graphics_DrawImage_At(-4, 50, graph, 0); },
         [&](MEMIMG* m) { MemImg_DrawImage(m, view, -4, 50, 0, nullptr); }},
        {"at float", [&] { return Graphics_DrawImage_AtF(10.75f, 7.5f, graph, 1); },
         [&](MEMIMG* m) { MemImg_DrawImage(m, view, 10, 7, 1, nullptr); }},
        {"stretch reversed", [&] { return Graphics_DrawImage_Stretch(70, 50, 10, 5, graph, 0); },
         [&](MEMIMG* m) {
             // The edges are handed on in the given order, right before left and bottom before
             // top. Sorting them would lose the mirroring.
             const int32_t r[4] = {70, 50, 10, 5};
             MemImg_DrawStretch(m, view, r, 0, nullptr);
         }},
        {"turned both ways is a half turn", [&] { return Graphics_DrawImage_Turned(30, 20, graph, 0, 1, 1); },
         [&](MEMIMG* m) {
             // The 20 x 12 graph at (30, 20) ends at (50, 32). Giving that corner first mirrors
             // both axes, which equals a half turn.
             const int32_t r[4] = {50, 32, 30, 20};
             MemImg_DrawStretch(m, view, r, 0, nullptr);
         }},
        {"rotated", [&] { return Graphics_DrawImage_Rotate(40.5f, 30.0f, 1.5, 0.7, graph, 0, 1, 0); },
         [&](MEMIMG* m) { MemImg_DrawRotated(m, view, 40, 30, 0.7f, 1.5f, 1.5f, 0, 1, 0, nullptr); }},
        {"rotated fast", [&] { return Graphics_DrawImage_RotateFast(40.0f, 30.0f, 2.0f, -2.5f, graph, 0, 0, 1); },
         [&](MEMIMG* m) { MemImg_DrawRotated(m, view, 40, 30, -2.5f, 2.0f, 2.0f, 0, 0, 1, nullptr); }},
        {"quad", [&] { return Graphics_DrawImage_Quad(10, 10, 60, 5, 70, 50, 5, 40, graph, 0); },
         [&](MEMIMG* m) {
             // The quad is cut along the line from its second to its fourth corner, with texture
             // coordinates in pixels of the 20 x 12 graph. The cut and the vertex order must match
             // the front end's, because another diagonal would map the pixels inside differently.
             const MEMIMG_VERTEX a[3] = {{10, 10, 0, 0}, {60, 5, 20, 0}, {5, 40, 0, 12}};
             const MEMIMG_VERTEX b[3] = {{60, 5, 20, 0}, {5, 40, 0, 12}, {70, 50, 20, 12}};
             MemImg_DrawTriangle(m, view, a, 0, nullptr, 0);
             MemImg_DrawTriangle(m, view, b, 0, nullptr, 0);
         }},
    };
    for (const Case& k : cases) {
        Poison(Screen());
        SyncReference();
        EXPECT_EQ(k.front(), 0) << k.name;
        k.direct(&reference);
        EXPECT_EQ(Differences(), 0) << k.name;
    }
}

TEST_P(GraphicsDrawTest, RotationAboutAPointWithoutTurnOrScaleIsATurnedDraw) {
    const int graph = MakeGraph(16, 10);
    // The graph's point (4, 3) is placed on (30, 20), which puts its top left corner at (30 - 4,
    // 20 - 3) = (26, 17), the position of the turned draw below.
    Graphics_DrawImage_RotateAboutPoint(30.0f, 20.0f, 4.0f, 3.0f, 1.0, 1.0, 0.0, graph, 0, 1, 0);
    const MEMIMG* screenAfter = Screen();
    // screenAfter points at the live screen, so the first result has to be copied away before the
    // screen is reset. reference still holds the poison and serves to restore it.
    MEMIMG expected{};
    MemImg_SetupPlain(&expected, W, H, MemImgDrawState.DefaultKind);
    MemImg_CopyRect(&expected, screenAfter, nullptr, 0, 0);
    MemImg_CopyRect(Screen(), &reference, nullptr, 0, 0);
    EXPECT_EQ(Graphics_DrawImage_Turned(26, 17, graph, 0, 1, 0), 0);
    // The saved first draw takes the place of reference, so that Differences() compares the two
    // ways of drawing.
    MemImg_CopyRect(&reference, &expected, nullptr, 0, 0);
    MemImg_Release(&expected);
    EXPECT_EQ(Differences(), 0);
}

TEST_P(GraphicsDrawTest, PartDrawsOnlyTheirRectangle) {
    const int graph = MakeGraph(20, 12);
    const MEMIMG* view = &Record(graph)->View;
    EXPECT_EQ(Graphics_DrawImage_Part(30, 20, 4, 3, 10, 6, graph, 0, 0, 0), 0);
    // The part is the graph drawn at (x - source x, y - source y) within
    // the part's rectangle; the draw area is put back afterwards.
    const int32_t part[4] = {30, 20, 40, 26};
    // MemImg_DrawImage takes no source rectangle, so the clip does the cutting: the whole graph is
    // placed at (30 - 4, 20 - 3) = (26, 17) and only the 10 x 6 part shows.
    MemImg_SetClipRect(part);
    MemImg_DrawImage(&reference, view, 26, 17, 0, nullptr);
    const int32_t whole[4] = {0, 0, W, H};
    // The clip belongs to the renderer's shared state and would otherwise also cut the front end's
    // later draws.
    MemImg_SetClipRect(whole);
    EXPECT_EQ(Differences(), 0);
    EXPECT_EQ(MemImgDrawState.ClipRect[2], W);
    EXPECT_EQ(GraphicsState.Draw.DrawArea[2], W);

    // Turned parts show the same source rectangle mirrored.
    Poison(Screen());
    SyncReference();
    EXPECT_EQ(Graphics_DrawImage_Part(30, 20, 4, 3, 10, 6, graph, 0, 1, 0), 0);
    // Mirroring stays within the part: the first column shows source column 4 + 9 = 13 and the
    // last shows 4. The columns 29 and 40 beside it must remain untouched.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(Screen(), 30 + x, 20 + y), Pixel(view, 4 + 9 - x, 3 + y));
    EXPECT_EQ(Pixel(Screen(), 29, 20), Pixel(&reference, 29, 20));
    EXPECT_EQ(Pixel(Screen(), 40, 20), Pixel(&reference, 40, 20));

    // A source rectangle with no width or no height is an error, unlike a draw that is merely
    // clipped away.
    EXPECT_EQ(Graphics_DrawImage_Part(0, 0, 0, 0, 0, 5, graph, 0, 0, 0), -1);
    EXPECT_EQ(Graphics_DrawImage_PartStretchF(0, 0, 5, 5, 0, 0, 5, 0, graph, 0), -1);
}

TEST_P(GraphicsDrawTest, TiledDrawCoversItsRectangleOnly) {
    const int graph = MakeGraph(8, 8);
    const MEMIMG* view = &Record(graph)->View;
    // A target with no width is a successful draw of nothing. The same goes for a scale of 0 or
    // below in the next two draws.
    EXPECT_EQ(Graphics_DrawImage_RotateTiled(10, 10, 10, 40, 0, 0, 1.0, 0.0, graph, 0), 0);
    EXPECT_EQ(Differences(), 0);
    EXPECT_EQ(Graphics_DrawImage_RotateTiled(10, 10, 40, 40, 0, 0, 0.0, 0.0, graph, 0), 0);
    EXPECT_EQ(Graphics_DrawImage_RotateTiled(10, 10, 40, 40, 0, 0, -1.0, 0.0, graph, 0), 0);
    EXPECT_EQ(Differences(), 0);

    // Unturned at scale 1 with no offset, the grid of n = 7 tiles (45.25 /
    // 8 + 2, odd) is centred on the rectangle: the middle tile's centre sits
    // at the rectangle's centre (26, 26), so tiles start at x = -2 + 8 k.
    EXPECT_EQ(Graphics_DrawImage_RotateTiled(10, 10, 42, 42, 0, 0, 1.0, 0.0, graph, 0), 0);
    // With tiles starting at -2 + 8 k, x = 10 shows the graph's column (10 + 2) % 8 = 4, and the
    // next tile starts at x = 14 with column 0.
    for (int y = 10; y < 42; ++y)
        for (int x = 10; x < 42; ++x) EXPECT_EQ(Pixel(Screen(), x, y), Pixel(view, (x + 2) % 8, (y + 2) % 8));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x < 10 || x >= 42 || y < 10 || y >= 42) {
                EXPECT_EQ(Pixel(Screen(), x, y), Pixel(&reference, x, y));
            }
    // The caller's draw area is back.
    EXPECT_EQ(GraphicsState.Draw.DrawArea[2], W);

    // A scale far below a pixel per tile neither hangs nor overruns.
    EXPECT_EQ(Graphics_DrawImage_RotateTiled(0, 0, W, H, 3, 5, 1e-6, 0.3, graph, 0), 0);
}

TEST_P(GraphicsDrawTest, BlendGraphSmallerThanTheGraphIsRefused) {
    const int graph = MakeGraph(20, 12);
    const int small = MakeGraph(10, 10);
    const int large = MakeGraph(32, 32);
    // Selecting the small graph succeeds, because the size is compared only when a graph is drawn:
    // 10 x 10 cannot cover 20 x 12, so the draw is refused and leaves the screen alone.
    EXPECT_EQ(Graphics_SelectBlendGraph(small, 64, 32), 0);
    EXPECT_EQ(Graphics_DrawImage_At(0, 0, graph, 0), -1);
    EXPECT_EQ(Differences(), 0);
    EXPECT_EQ(Graphics_SelectBlendGraph(large, 300, -4), 0);
    // The border parameter 300 is clamped to 255 and the range -4 to 0. The renderer is given the
    // address of the graph's own image, not a copy.
    EXPECT_EQ(GraphicsState.Draw.BlendGraphBorderParam, 255);
    EXPECT_EQ(GraphicsState.Draw.BlendGraphBorderRange, 0);
    EXPECT_EQ(GraphicsState.Screen.BlendImage, &Record(large)->Shared->Image);
    // With a usable blend graph the draw blends through its image.
    Graphics_SelectBlendGraph(large, 100, 40);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 255);
    EXPECT_EQ(Graphics_DrawImage_At(7, 9, graph, 0), 0);
    // The front end takes the blend image from its state, while the direct call has to be handed
    // the same image as its last argument.
    MemImg_DrawImage(&reference, &Record(graph)->View, 7, 9, 0, &Record(large)->Shared->Image);
    EXPECT_EQ(Differences(), 0);
    // The parameter 3 is refused with -1. The next call passes 0 as its graph and succeeds, and it
    // clears the earlier selection, leaving -1 as the graph and no image.
    EXPECT_EQ(Graphics_SelectBlendGraphWithParams(large, 3), -1);
    EXPECT_EQ(Graphics_SelectBlendGraphWithParams(0, 2), 0);
    EXPECT_EQ(GraphicsState.Draw.BlendGraph, -1);
    EXPECT_EQ(GraphicsState.Screen.BlendImage, nullptr);

    // A draw with its own blend image leaves the earlier settings in force.
    Graphics_SelectBlendGraph(large, 40, 50);
    // The border values 10 and 20 apply to this draw alone, so the 40 chosen before has to be back
    // afterwards.
    Graphics_DrawImage_WithBlendImage(0, 0, graph, 0, large, 10, 20);
    EXPECT_EQ(GraphicsState.Draw.BlendGraph, large);
    EXPECT_EQ(GraphicsState.Draw.BlendGraphBorderParam, 40);
    Graphics_SelectBlendGraph(-1, 0, 0);
    // Planted directly in the state, so that the restore is also checked while no blend graph is
    // selected. Neither 7 nor 8 is a value that the draw itself passes.
    GraphicsState.Draw.BlendGraphBorderParam = 7;
    GraphicsState.Draw.BlendGraphBorderRange = 8;
    Graphics_DrawImage_WithBlendImage(0, 0, graph, 0, large, 10, 20);
    EXPECT_EQ(GraphicsState.Draw.BlendGraph, -1);
    EXPECT_EQ(GraphicsState.Draw.BlendGraphBorderParam, 7);
    EXPECT_EQ(GraphicsState.Draw.BlendGraphBorderRange, 8);
}

TEST_P(GraphicsDrawTest, DeadGraphsAreRefused) {
    const int graph = MakeGraph(4, 4);
    Handle_Delete(graph);
    // The handle is already gone, so TearDown must not delete it a second time.
    graphs.clear();
    EXPECT_EQ(Graphics_DrawImage_At(0, 0, graph, 0), -1);
    EXPECT_EQ(Graphics_DrawImage_Turned(0, 0, graph, 0, 1, 0), -1);
    EXPECT_EQ(Graphics_DrawImage_PartF(0, 0, 0, 0, 2, 2, graph, 0, 0, 0), -1);
    // With this flag at 0 even a live graph is refused. The checks up to the reset are EXPECTs, so
    // a failure still reaches the line that sets the flag back to 1 before TearDown.
    LibraryState.Initialised = 0;
    const int live = MakeGraph(4, 4);
    EXPECT_EQ(Graphics_DrawImage_At(0, 0, live, 0), -1);
    LibraryState.Initialised = 1;
}

// ---------------------------------------------------------------------------
// Draw state and draw screens.

TEST_P(GraphicsDrawTest, DrawAreaSwapsClampsAndRefusesScreensWithoutSize) {
    // Both pairs are given in reverse: 100 and 10 swap to 10 and 100, then 100 is clamped to the
    // width of 96; 50 and 20 swap to 20 and 50.
    EXPECT_EQ(Graphics_SetClipArea(100, 50, 10, 20), 0);
    int32_t area[4];
    Graphics_QueryDrawArea(area);
    EXPECT_EQ(area[0], 10);
    EXPECT_EQ(area[1], 20);
    EXPECT_EQ(area[2], 96);  // clamped to the screen
    EXPECT_EQ(area[3], 50);
    EXPECT_EQ(Graphics_SetClipArea(-10, -10, 5000, 5000), 0);
    Graphics_QueryDrawArea(area);
    EXPECT_EQ(area[0], 0);
    EXPECT_EQ(area[3], H);
    // The area is kept a second time as floats, which must follow the integer version.
    EXPECT_EQ(GraphicsState.Draw.DrawAreaF[2], float(W));

    // Planted directly to stand for a target without a size. The call fails but still records the
    // request, while the area in force stays at the whole screen. The target is put back by hand
    // at the end.
    GraphicsState.Draw.RenderTargets[0] = GRAPHICS_SCREEN_OTHER;
    EXPECT_EQ(Graphics_SetClipArea(1, 2, 3, 4), -1);
    EXPECT_EQ(GraphicsState.Draw.RequestedArea[3], 4);
    Graphics_QueryDrawArea(area);
    EXPECT_EQ(area[2], W);
    GraphicsState.Draw.RenderTargets[0] = GRAPHICS_SCREEN_BACK;
}

TEST_P(GraphicsDrawTest, SettersClampAndStore) {
    // Out-of-range parameters are clamped, 300 to 255 and -5 to 0, and the clamped value has to
    // reach the renderer's state as well.
    Graphics_SetBlendMode(1, 300);
    EXPECT_EQ(GraphicsState.Draw.BlendParam, 255);
    Graphics_SetBlendMode(1, -5);
    EXPECT_EQ(GraphicsState.Draw.BlendParam, 0);
    EXPECT_EQ(MemImgDrawState.BlendParam, 0);
    Graphics_SetBlendMode(40, 10);  // stored as given
    int mode = 0, param = 0;
    Graphics_GetBlendMode(&mode, &param);
    EXPECT_EQ(mode, 40);
    EXPECT_EQ(param, 10);

    Graphics_SetBrightness(300, -1, 128);
    // Red sits in the high byte: 300 clamps to FF, -1 to 00, and 128 is 80. The renderer gets the
    // same packed value.
    EXPECT_EQ(GraphicsState.Draw.Brightness, 0x00FF0080u);
    EXPECT_EQ(MemImgDrawState.BrightColor, 0x00FF0080u);

    Graphics_SetAlphaTest(5, 999);
    EXPECT_EQ(GraphicsState.Draw.AlphaTestRef, 255);
    Graphics_SetAddColor(255, 0, 51);
    int r = 0, g = 0, b = 0;
    Graphics_QueryAddColor(&r, &g, &b);
    EXPECT_EQ(b, 51);
    // The comparison is exact, so the division must be done in double and only then narrowed to
    // float, as it is here.
    EXPECT_EQ(GraphicsState.Draw.AddColorF[2], float(51 / 255.0));

    // Cleared first because the setters above may have raised it. Stage 16 is ignored with a
    // result of 0 and no state change, while stage -1 applies the pair to all the stages.
    GraphicsState.StateChanged = 0;
    EXPECT_EQ(Graphics_SetUVAddressing(1, 2, 16), 0);
    EXPECT_EQ(GraphicsState.StateChanged, 0);
    EXPECT_EQ(Graphics_SetUVAddressing(1, 2, -1), 0);
    for (int stage = 0; stage < GRAPHICS_SAMPLER_STAGES; ++stage) {
        EXPECT_EQ(GraphicsState.Draw.AddressU[stage], 1);
        EXPECT_EQ(GraphicsState.Draw.AddressV[stage], 2);
    }
    EXPECT_EQ(GraphicsState.StateChanged, 1);

    // Channels are masked to their low 8 bits here and not clamped: 0x112 becomes 0x12, where the
    // brightness setter would have stored 0xFF.
    Graphics_SetTransparentColor(0x112, 0x34, 0x56);
    EXPECT_EQ(GraphicsState.Screen.TransparentColor, 0x123456u);
    Graphics_GetTransparentColour(&r, &g, &b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(b, 0x56);
}

TEST_P(GraphicsDrawTest, FrontScreenFlipsOnceWhenLeft) {
    // A planted count shows when the flip happens. Entering the front screen leaves the counters
    // alone; leaving it moves 77 to the last frame's count and starts again from 0.
    GraphicsState.DrawCallCounter = 77;
    GraphicsState.DrawCallsLastFrame = 0;
    EXPECT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_FRONT), 0);
    EXPECT_EQ(GraphicsState.DrawCallsLastFrame, 0);
    EXPECT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(GraphicsState.DrawCallsLastFrame, 77);
    EXPECT_EQ(GraphicsState.DrawCallCounter, 0);

    // A refused screen leaves the current one selected. The target index after it is one past the
    // last valid index, so that call fails too.
    EXPECT_EQ(Graphics_SelectDrawScreen(12345), -1);
    EXPECT_EQ(Graphics_QueryDrawScreen(), GRAPHICS_SCREEN_BACK);
    EXPECT_EQ(Graphics_SetRenderTarget(GraphicsState.RenderTargetCount, -2, 0, 0), -1);
}

TEST_P(GraphicsDrawTest, DrawableGraphsBecomeTheDrawScreen) {
    // The software renderer cannot draw into an image with alpha.
    BASEIMAGE withAlpha{};
    ASSERT_EQ(BaseImage_CreateArgb8(16, 16, &withAlpha), 0);
    const int alphaGraph = Graphics_Image_GraphFromBaseImage(&withAlpha, nullptr, 1, 0);
    BaseImage_Release(&withAlpha);
    ASSERT_GE(alphaGraph, 0);
    graphs.push_back(alphaGraph);
    ASSERT_TRUE(Record(alphaGraph)->View.Store->AlphaFlag);
    EXPECT_EQ(Graphics_SelectDrawScreen(alphaGraph), -1);
    EXPECT_EQ(Graphics_QueryDrawScreen(), GRAPHICS_SCREEN_BACK);
    const int target = Graphics_Image_CreateDrawableScreen(24, 20, 0);
    ASSERT_GE(target, 0);
    graphs.push_back(target);
    ASSERT_EQ(Graphics_SelectDrawScreen(target), 0);
    // Selecting a graph replaces the draw size and opens the draw area to the whole graph, 24 x
    // 20.
    EXPECT_EQ(GraphicsState.Draw.DrawWidth, 24);
    EXPECT_EQ(GraphicsState.Draw.DrawArea[3], 20);
    EXPECT_EQ(GraphicsState.Screen.DrawDestination, &Record(target)->View);
    const uint32_t c = Color(0, 255, 0);
    Graphics_DrawShape_FilledRect(0, 0, 100, 100, c);
    // The fill of 100 x 100 is clipped to the graph, whose last pixel is (23, 19). The main screen
    // must not change meanwhile.
    EXPECT_EQ(Pixel(&Record(target)->View, 23, 19), c);
    EXPECT_EQ(Differences(), 0);
    EXPECT_EQ(Graphics_GetPixelColor(23, 19), c);
    // Reading follows the selected target: x = 24 would be valid on the 96-pixel screen but lies
    // outside the graph.
    EXPECT_EQ(Graphics_GetPixelColor(24, 0), uint32_t(-1));

    // The clear fills the graph with the background colour.
    Graphics_SetBackgroundColor(255, 0, 0);
    Graphics_ClearDrawScreenArea(nullptr);
    EXPECT_EQ(Pixel(&Record(target)->View, 5, 5), Color(255, 0, 0));
    // The main screen is selected again before TearDown deletes the graph that was being drawn
    // into.
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(GraphicsState.Draw.DrawWidth, W);
}

TEST_P(GraphicsDrawTest, ClearsIgnoreAreaBlendAndBrightness) {
    Graphics_SetBackgroundColor(0, 0, 255);
    Graphics_SetBlendMode(MEMIMG_BLEND_ADD, 10);
    Graphics_SetBrightness(0, 0, 0);
    // A clear that obeyed this state would leave the two corners untouched, and a brightness of 0
    // would turn the blue into black.
    Graphics_SetClipArea(10, 10, 20, 20);
    const int32_t rect[4] = {-1, 5, 8, 8};  // a negative left clears everything
    Graphics_ClearDrawScreenArea(rect);
    EXPECT_EQ(Pixel(Screen(), 0, 0), Color(0, 0, 255));
    EXPECT_EQ(Pixel(Screen(), W - 1, H - 1), Color(0, 0, 255));
}

TEST_P(GraphicsDrawTest, SnapshotRoundTrip) {
    // The saved values differ from the ones set between saving and restoring, so a restore that
    // skips a setting shows up in the checks below.
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 99);
    Graphics_SetSamplingMode(1);
    Graphics_SetClipArea(4, 5, 60, 40);
    Graphics_SetUVAddressing(2, 4, 3);
    Matrix4D world;
    Math_IdentityMatrixD(&world);
    world.m[3][0] = 12.0;
    Graphics_SetWorldMatrixD(&world);
    DRAW_STATE_SNAPSHOT saved{};
    Graphics_SaveDrawState(&saved);
    // A full copy of the settings taken at the moment of the snapshot. It is what the restored
    // state is compared with.
    const DRAW_SETTINGS before = GraphicsState.Draw;

    Graphics_SetBlendMode(0, 255);
    Graphics_SetSamplingMode(0);
    Graphics_SetClipArea(0, 0, 1, 1);
    // Stage -1 overwrites all the stages, so the restore has to bring back the whole array and not
    // just stage 3, the one set above.
    Graphics_SetUVAddressing(3, 3, -1);
    Math_IdentityMatrixD(&world);
    Graphics_SetWorldMatrixD(&world);
    Graphics_RestoreDrawState(&saved);

    const DRAW_SETTINGS& after = GraphicsState.Draw;
    EXPECT_EQ(after.BlendMode, before.BlendMode);
    EXPECT_EQ(after.BlendParam, 99);
    EXPECT_EQ(after.DrawMode, 1);
    EXPECT_EQ(std::memcmp(after.DrawArea, before.DrawArea, sizeof(before.DrawArea)), 0);
    EXPECT_EQ(std::memcmp(after.AddressU, before.AddressU, sizeof(before.AddressU)), 0);
    EXPECT_EQ(std::memcmp(after.AddressV, before.AddressV, sizeof(before.AddressV)), 0);
    EXPECT_EQ(after.Transform.World.m[3][0], 12.0);
    // These three matrices are not set directly in this test. They must come through the restore
    // bit for bit, next to the world matrix that was changed.
    EXPECT_EQ(std::memcmp(&after.Transform.View, &before.Transform.View, sizeof(Matrix4D)), 0);
    EXPECT_EQ(std::memcmp(&after.Transform.Projection, &before.Transform.Projection, sizeof(Matrix4D)), 0);
    EXPECT_EQ(std::memcmp(&after.Transform.Viewport, &before.Transform.Viewport, sizeof(Matrix4D)), 0);
}

// ---------------------------------------------------------------------------
// Masks.

namespace {
// Builds a mask handle without a file: the allocation fills in the data pointer and pitch, and the
// size is entered by hand. Rows are Pitch bytes apart, and only the first width bytes of each are
// set.
int GraphicsDrawTestMask(int width, int height, uint8_t value) {
    const int mask = Handle_Add(HANDLE_TYPE_MASK, 0, -1);
    auto* record = reinterpret_cast<MASK_HANDLE*>(Handle_GetInfo(mask));
    Mask_AllocData(&record->Data, &record->Pitch, width, height, &record->DataSet);
    record->Width = width;
    record->Height = height;
    for (int y = 0; y < height; ++y) std::memset(record->Data + y * record->Pitch, value, size_t(width));
    return mask;
}
}  // namespace

TEST_P(GraphicsDrawTest, MaskHidesAndShowsDraws) {
    ASSERT_EQ(Mask_CreateScreen(), 0);
    EXPECT_EQ(GraphicsState.Mask.On, 1);
    const uint32_t c = Color(255, 255, 0);
    // Nonzero mask bytes hide draws and zero bytes let them through, so after this fill a
    // rectangle over the whole screen changes nothing.
    EXPECT_EQ(Mask_FillScreen(1), 0);
    Poison(Screen());
    SyncReference();
    EXPECT_EQ(Graphics_DrawShape_FilledRect(0, 0, W, H, c), 0);
    EXPECT_EQ(Differences(), 0);

    // A copied mask of 0 bytes opens a window: draws reach only that.
    const int window = GraphicsDrawTestMask(10, 8, 0);
    EXPECT_EQ(Mask_DrawMaskData(20, 10, window, MASK_COMBINE_COPY), 0);
    EXPECT_EQ(Graphics_DrawShape_FilledRect(0, 0, W, H, c), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The 10 x 8 mask placed at (20, 10) opens columns 20 to 29 and rows 10 to 17.
            const bool inside = x >= 20 && x < 30 && y >= 10 && y < 18;
            EXPECT_EQ(Pixel(Screen(), x, y), inside ? c : Pixel(&reference, x, y)) << x << "," << y;
        }

    // Graph draws too.
    const int graph = MakeGraph(40, 30);
    Poison(Screen());
    SyncReference();
    EXPECT_EQ(Graphics_DrawImage_At(15, 5, graph, 0), 0);
    // The graph lies at (15, 5), so screen pixel (25, 12) shows its pixel (10, 7). (16, 6) is
    // covered by the graph but lies outside the window.
    EXPECT_EQ(Pixel(Screen(), 25, 12), Pixel(&Record(graph)->View, 10, 7));
    EXPECT_EQ(Pixel(Screen(), 16, 6), Pixel(&reference, 16, 6));

    EXPECT_EQ(Mask_FillScreen(0), 0);
    EXPECT_EQ(Graphics_DrawShape_FilledRect(0, 0, W, H, c), 0);
    EXPECT_EQ(Pixel(Screen(), 0, 0), c);

    EXPECT_EQ(Mask_DeleteScreen(), 0);
    EXPECT_EQ(GraphicsState.Mask.On, 0);
    // Draws go directly to the main screen again once the mask screen is deleted.
    EXPECT_EQ(GraphicsState.Screen.DrawDestination, Screen());
}

TEST_P(GraphicsDrawTest, MaskDataCombines) {
    ASSERT_EQ(Mask_CreateScreen(), 0);
    const MASK_STATE& state = GraphicsState.Mask;
    // Reads the buffer and pitch through the live state on each call, so it remains valid after
    // the buffer is enlarged below.
    auto screenByte = [&](int x, int y) { return state.Buffer[y * state.Pitch + x]; };
    std::memset(state.Buffer, 0x0F, size_t(state.Pitch) * size_t(state.Height));
    // Width 5: the fifth byte of each row after the four-byte step.
    const int ones = GraphicsDrawTestMask(5, 2, 0xF0);
    // 0x0F | 0xF0 = 0xFF in columns 3 to 7. Column 8, the first beyond the mask, keeps 0x0F.
    EXPECT_EQ(Mask_DrawMaskData(3, 3, ones, MASK_COMBINE_OR), 0);
    EXPECT_EQ(screenByte(7, 4), 0xFF);
    EXPECT_EQ(screenByte(8, 4), 0x0F);
    // The bytes are now 0xFF, and 0xFF & 0xF0 = 0xF0. Column 2, just before the mask, shows that
    // nothing is written to its left.
    EXPECT_EQ(Mask_DrawMaskData(3, 3, ones, MASK_COMBINE_AND), 0);
    EXPECT_EQ(screenByte(7, 3), 0xF0);
    EXPECT_EQ(screenByte(2, 3), 0x0F);
    const int zeros = GraphicsDrawTestMask(5, 2, 0x00);
    EXPECT_EQ(Mask_DrawMaskData(3, 3, zeros, 7), 0);  // no such combine: nothing
    EXPECT_EQ(screenByte(7, 3), 0xF0);
    EXPECT_EQ(Mask_DrawMaskData(3, 3, zeros, MASK_COMBINE_COPY), 0);
    EXPECT_EQ(screenByte(7, 4), 0x00);
    // Wholly outside the draw area: nothing, 0; an invalid handle: -1.
    EXPECT_EQ(Mask_DrawMaskData(-50, -50, ones, MASK_COMBINE_COPY), 0);
    EXPECT_EQ(Mask_DrawMaskData(0, 0, 12345, MASK_COMBINE_COPY), -1);
    int width = 0, height = 0;
    EXPECT_EQ(Mask_QuerySize(&width, &height, ones), 0);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 2);

    // Creating again at a smaller size keeps the buffer and its bytes.
    const uint8_t* buffer = state.Buffer;
    EXPECT_EQ(Mask_CreateScreenBuffers(1, 10, 10), 0);
    EXPECT_EQ(state.Buffer, buffer);
    EXPECT_EQ(state.Width, W);
    EXPECT_EQ(screenByte(7, 3), 0x00);
    // Growing keeps the old bytes.
    EXPECT_EQ(Mask_CreateScreenBuffers(1, W + 8, H), 0);
    EXPECT_EQ(state.Width, W + 8);
    EXPECT_EQ(screenByte(8, 4), 0x0F);
}

TEST_P(GraphicsDrawTest, NestedMaskedDrawsWorkOnlyAtTheOuterPair) {
    ASSERT_EQ(Mask_CreateScreen(), 0);
    Mask_FillScreen(0);
    const uint32_t c = Color(0, 0, 255);
    // While this outer pair is open, what is drawn does not show on the screen yet. The matching
    // end call brings it there, with the mask of 0 letting everything through.
    Mask_BeginMaskedDraw(0, 0, W, H);
    Graphics_DrawShape_FilledRect(0, 0, 10, 10, c);  // an inner pair: only counts
    EXPECT_EQ(GraphicsState.Mask.Depth, 1);
    EXPECT_EQ(Pixel(Screen(), 5, 5), Pixel(&reference, 5, 5));
    Mask_EndMaskedDraw(0, 0, W, H);
    EXPECT_EQ(GraphicsState.Mask.Depth, 0);
    EXPECT_EQ(Pixel(Screen(), 5, 5), c);
}

// ---------------------------------------------------------------------------
// Reading back and saving.

TEST_P(GraphicsDrawTest, PixelsReadBack) {
    EXPECT_EQ(Graphics_GetPixelColor(0, 0), Pixel(Screen(), 0, 0));
    EXPECT_EQ(Graphics_GetPixelColor(W, 0), uint32_t(-1));
    EXPECT_EQ(Graphics_GetPixelColor(0, -1), uint32_t(-1));

    BASEIMAGE image{};
    // Created in the screen's own format, so that the raw pixel values can be compared without
    // conversion.
    ASSERT_EQ(BaseImage_CreateWithFormat(20, 20, Screen()->Store->ColorFormat, &image), 0);
    EXPECT_EQ(Graphics_CopyDrawScreenRectToBaseImage(10, 10, 20, 20, &image, 5, 5), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(ImagePixel(image, 5 + x, 5 + y), Pixel(Screen(), 10 + x, 10 + y));
    // Three refusals: a rectangle without width, a negative target position, and 20 columns placed
    // at x = 1, which would need a width of 21.
    EXPECT_EQ(Graphics_CopyDrawScreenRectToBaseImage(10, 10, 10, 20, &image, 0, 0), -1);
    EXPECT_EQ(Graphics_CopyDrawScreenRectToBaseImage(10, 10, 20, 20, &image, -1, 0), -1);
    EXPECT_EQ(Graphics_CopyDrawScreenRectToBaseImage(0, 0, 20, 20, &image, 1, 0), -1);
    BaseImage_Release(&image);

    // Copies into graphs need the exact size.
    const int graph = MakeGraph(8, 6);
    // From 4 to 13 is 9 columns for a graph of 8, so the copy is refused. From 4 to 12 fits, and
    // the graph's last pixel (7, 5) then comes from (4 + 7, 4 + 5) = (11, 9).
    EXPECT_EQ(Graphics_CopyDrawScreenRectToGraph(4, 4, 13, 10, graph), -1);
    EXPECT_EQ(Graphics_CopyDrawScreenRectToGraph(4, 4, 12, 10, graph), 0);
    EXPECT_EQ(Pixel(&Record(graph)->View, 7, 5), Pixel(Screen(), 11, 9));

    // Unlocking without a lock does nothing.
    EXPECT_EQ(Graphics_UnlockScreenImage(), 0);
    // Left equals right, so the lock is refused, and the state must not be left marked as locked.
    const int32_t bad[4] = {5, 5, 5, 9};
    BASEIMAGE locked{};
    EXPECT_EQ(Graphics_LockScreenImage(bad, &locked, -1, -1, -1, 1, 0), -1);
    EXPECT_EQ(GraphicsState.Screen.ScreenLocked, 0);
    // A graph that does not resolve is refused, not read as the draw screen.
    const int32_t small[4] = {0, 0, 4, 4};
    const int gone = MakeGraph(8, 8);
    Graphics_DeleteGraphHandle(gone);
    EXPECT_EQ(Graphics_LockScreenImage(small, &locked, gone, 0, 0, 1, 0), -1);
    EXPECT_EQ(Graphics_CopyScreenRectToGraphCore(gone, 0, 0, 0, 0, 4, 4, 0, 0, graph), -1);
    // A live one is read in place.
    ASSERT_EQ(Graphics_LockScreenImage(small, &locked, graph, 0, 0, 1, 0), 0);
    // The rectangle starts at the graph's first pixel, so reading in place means the two addresses
    // are equal. The lock is released again before TearDown deletes the graph.
    EXPECT_EQ(locked.Pixels, Record(graph)->View.Pixels);
    EXPECT_EQ(locked.Width, 4);
    Graphics_UnlockScreenImage();
}

TEST_P(GraphicsDrawTest, SavedScreensReloadExactly) {
    // The depth is part of the name, so the 16-bit and 32-bit runs do not write the same files.
    const std::string base = ::testing::TempDir() + "gfxdraw_save_" + std::to_string(bits);
    struct Case {
        int type;
        const char* extension;
    };
    for (const Case k : {Case{0, ".bmp"}, Case{2, ".png"}, Case{3, ".dds"}}) {
        const std::string name = base + k.extension;
        // An old file of this name is removed first; otherwise it could be loaded in place of one
        // that was never written.
        std::remove(name.c_str());
        ASSERT_EQ(Graphics_SaveScreenRectNarrow(8, 6, 40, 30, name.c_str(), k.type, 80, 0, 6), 0) << k.extension;
        // Widens each char to one UTF-16 unit, which gives the right name only for ASCII paths.
        const std::u16string wide(name.begin(), name.end());
        BASEIMAGE loaded{};
        ASSERT_GE(BaseImage_Load(wide.c_str(), nullptr, 0, 0, 0, 0, 0, &loaded, nullptr, nullptr), 0) << k.extension;
        ASSERT_EQ(loaded.Width, 32);
        ASSERT_EQ(loaded.Height, 24);
        // Back in the screen's own format the pixels are the screen's.
        BASEIMAGE back{};
        // The loaded image may have another pixel format, so it is converted back before
        // comparing. The rectangle from (8, 6) to (40, 30) gives the size 32 x 24.
        ASSERT_EQ(BaseImage_CreateWithFormat(32, 24, Screen()->Store->ColorFormat, &back), 0);
        ASSERT_EQ(BaseImage_BlitWhole(0, 0, &loaded, &back), 0);
        // The unused byte of 32-bit pixels is not saved.
        const PIXEL_FORMAT* format = Screen()->Store->ColorFormat;
        const uint32_t colour = format->RedMask | format->GreenMask | format->BlueMask;
        int mismatches = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                mismatches += ((ImagePixel(back, x, y) ^ Pixel(Screen(), 8 + x, 6 + y)) & colour) != 0 ? 1 : 0;
        EXPECT_EQ(mismatches, 0) << k.extension;
        BaseImage_Release(&back);
        BaseImage_Release(&loaded);
        std::remove(name.c_str());
    }
    // File type 4 writes nothing and succeeds; bad rectangles are refused.
    const std::string none = base + ".none";
    std::remove(none.c_str());
    EXPECT_EQ(Graphics_SaveScreenRectNarrow(0, 0, 8, 8, none.c_str(), 4, 80, 0, 6), 0);
    // A null result from opening the file for reading shows that none was created, although the
    // save reported success.
    EXPECT_EQ(std::fopen(none.c_str(), "rb"), nullptr);
    EXPECT_EQ(Graphics_SaveScreenRectNarrow(0, 0, W + 1, 8, none.c_str(), 2, 80, 0, 6), -1);
    EXPECT_EQ(Graphics_SaveScreenRectNarrow(4, 0, 4, 8, none.c_str(), 2, 80, 0, 6), -1);
    // A writer that fails reports it.
    const std::string missingFolder = ::testing::TempDir() + "gfxdraw_no_such_folder/shot.png";
    EXPECT_EQ(Graphics_SaveScreenRectNarrow(0, 0, 8, 8, missingFolder.c_str(), 2, 80, 0, 6), -1);

    // A graph's rectangle saves the same way.
    const int graph = MakeGraph(12, 10);
    const std::string graphFile = base + "_graph.bmp";
    EXPECT_EQ(Graphics_SaveGraphRectNarrow(graph, 2, 2, 12, 10, graphFile.c_str(), 0, 80, 0, 6), 0);
    // The right edge of 13 lies beyond the graph's width of 12, so the rectangle is refused rather
    // than cut.
    EXPECT_EQ(Graphics_SaveGraphRectNarrow(graph, 2, 2, 13, 10, graphFile.c_str(), 0, 80, 0, 6), -1);
    std::remove(graphFile.c_str());
}

TEST_P(GraphicsDrawTest, MaskFilesGiveTheirBlueChannel) {
    // Each pixel becomes one byte: the blue channel of its 24-bit form.
    const std::string name = ::testing::TempDir() + "gfxdraw_mask_" + std::to_string(bits) + ".bmp";
    const std::u16string wide(name.begin(), name.end());
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXrgb8(7, 3, &image), 0);
    // Blue runs up to 6 * 30 + 2 = 182 and differs for each pixel. It never equals 10 or 20, so a
    // byte taken from red or green would show.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) BaseImage_SetPixelRgba(&image, x, y, 10, 20, x * 30 + y, 255);
    ASSERT_EQ(BaseImage_SaveBmp(wide.c_str(), &image), 0);
    BaseImage_Release(&image);

    const int mask = Mask_LoadFromFile(name.c_str());
    ASSERT_GE(mask, 0);
    int width = 0, height = 0;
    EXPECT_EQ(Mask_QuerySize(&width, &height, mask), 0);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 3);
    const auto* record = reinterpret_cast<const MASK_HANDLE*>(Handle_GetInfo(mask));
    // The row of 7 bytes is padded to 8, so the data has to be addressed through Pitch and not
    // through Width.
    EXPECT_EQ(record->Pitch, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(record->Data[y * record->Pitch + x], x * 30 + y) << x << "," << y;
    EXPECT_EQ(DeleteHandleThunk(mask), 0);
    EXPECT_EQ(Mask_LoadFromFile((name + ".missing").c_str()), -1);

    // On a loader thread: the size is there once the load is finished.
    ASyncLoad_SetThreadCount(0);
    ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(1), 0);
    // The flag is on only while the two loads are queued. Even the missing file gives a valid
    // handle at this point, because the failure comes later on the loader thread.
    System_SetUseASyncLoadFlag(1);
    const int queued = Mask_LoadFromFile(name.c_str());
    const int failing = Mask_LoadFromFile((name + ".missing").c_str());
    System_SetUseASyncLoadFlag(0);
    ASSERT_GE(queued, 0);
    // No explicit wait is needed before this call: the size is asked for right after queueing and
    // must already be the loaded one.
    EXPECT_EQ(Mask_QuerySize(&width, &height, queued), 0);
    EXPECT_EQ(width, 7);
    // A queued load that fails takes its handle with it.
    ASSERT_GE(failing, 0);
    EXPECT_EQ(Mask_QuerySize(&width, &height, failing), -1);
    // The handle goes before the loader threads are closed and the loader is terminated, and the
    // file is removed last, when nothing can still be reading it.
    Handle_Delete(queued);
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
    std::remove(name.c_str());
}

TEST_P(GraphicsDrawTest, FloatPartsAndImagesDrawThroughTemporaryGraphs) {
    const int graph = MakeGraph(20, 12);
    // Counted after the test's own graph exists, so a temporary graph left behind by a draw would
    // raise the number.
    const int handles = Graphics_GetGraphHandleCount();
    // A float part is the integer part at the truncated position.
    EXPECT_EQ(Graphics_DrawImage_PartF(30.7f, 20.2f, 4, 3, 10, 6, graph, 0, 0, 1), 0);
    // A pointer to the live screen and not a copy, so the pixels are stored in floatPart before
    // the screen is put back for the second draw.
    const MEMIMG* screenAfter = Screen();
    std::vector<uint32_t> floatPart;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) floatPart.push_back(Pixel(screenAfter, x, y));
    MemImg_CopyRect(Screen(), &reference, nullptr, 0, 0);
    EXPECT_EQ(Graphics_DrawImage_Part(30, 20, 4, 3, 10, 6, graph, 0, 0, 1), 0);
    int mismatches = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) mismatches += floatPart[size_t(y * W + x)] != Pixel(Screen(), x, y) ? 1 : 0;
    EXPECT_EQ(mismatches, 0);
    // Two draws that both did nothing would also match, so the screen must differ from the
    // untouched reference.
    EXPECT_GT(Differences(), 0);

    // A stretched part fills its rectangle with the source rectangle.
    Poison(Screen());
    EXPECT_EQ(Graphics_DrawImage_PartStretchF(10, 10, 30, 22, 4, 3, 10, 6, graph, 0), 0);
    EXPECT_EQ(Pixel(Screen(), 10, 10), Pixel(&Record(graph)->View, 4, 3));
    // The 10 x 6 source is doubled to 20 x 12. The last target pixel is offset by (19, 11), which
    // halves to (9, 5) and so shows source pixel (4 + 9, 3 + 5) = (13, 8).
    EXPECT_EQ(Pixel(Screen(), 29, 21), Pixel(&Record(graph)->View, 13, 8));
    EXPECT_EQ(Graphics_GetGraphHandleCount(), handles);

    // An image is drawn through a graph of its own, gone afterwards.
    Poison(Screen());
    SyncReference();
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXrgb8(6, 5, &image), 0);
    BaseImage_Fill(&image, 10, 200, 30, 255);
    EXPECT_EQ(Graphics_DrawImage_BaseImage(40, 30, &image), 0);
    BaseImage_Release(&image);
    // The 6 x 5 image at (40, 30) ends with pixel (45, 34), and the column after it keeps the old
    // content.
    EXPECT_EQ(Pixel(Screen(), 45, 34), Color(10, 200, 30));
    EXPECT_EQ(Pixel(Screen(), 46, 34), Pixel(&reference, 46, 34));
    EXPECT_EQ(Graphics_GetGraphHandleCount(), handles);
}
