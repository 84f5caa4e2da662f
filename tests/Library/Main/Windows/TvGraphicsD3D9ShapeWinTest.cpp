// Lines, triangles, quadrangles, thick lines and thick circles and ellipses
// on the real Direct3D 9 device (wined3d under Wine) against the software
// renderer: the device fills each thick line's quadrangle whole, so the two
// differ only along the edges; the rings' rows, lines of whole pixels, land
// on the software renderer's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "DeviceSceneWin.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"

using namespace Tovix;

namespace {

// Slanted and upright lines of even and odd widths, well apart.
std::vector<uint32_t> DrawThickLines() {
    const uint32_t white = ColorCode_FromRgb(255, 255, 255);
    const struct {
        int x1, y1, x2, y2, thickness;
    } lines[] = {
        {20, 20, 140, 70, 12}, {180, 30, 230, 150, 9}, {40, 200, 150, 130, 16}, {260, 40, 260, 200, 10},
        {200, 210, 300, 210, 6},
    };
    for (const auto& l : lines) Graphics_DrawShape_Line(l.x1, l.y1, l.x2, l.y2, white, l.thickness);
    return DeviceScene_ReadBack();
}

class D3D9ShapeWin : public DeviceSceneTest {
protected:
    // The scene drawn in software and on the device: how many pixels the
    // software lit, and how many are lit on one side only.
    void Compare(std::vector<uint32_t> (*draw)(), int* lit, int* differing) {
        StartLibrary(0);
        const std::vector<uint32_t> software = draw();
        StopLibrary();
        StartLibrary(2);
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
        const std::vector<uint32_t> device = draw();
        StopLibrary();
        ASSERT_EQ(device.size(), software.size());
        *lit = *differing = 0;
        for (size_t i = 0; i < software.size(); ++i) {
            *lit += software[i] != 0 ? 1 : 0;
            *differing += (software[i] != 0) != (device[i] != 0) ? 1 : 0;
        }
    }
};

TEST_F(D3D9ShapeWin, ThickLinesCoverTheirWholeQuadrangleAsInSoftware) {
    int lit = 0, differing = 0;
    Compare(DrawThickLines, &lit, &differing);
    std::printf("thick lines on d3d9 against software: %d of %d lit pixels differ\n", differing, lit);
    ASSERT_GT(lit, 5000);
    // The edges may part by a pixel; a triangle left out (or drawn twice
    // where the other belongs) loses about half of each slanted line.
    // Measured: 639 (the software cuts a thick line's corners down to whole
    // pixels before it fills; the device takes them as they are). With the
    // quadrangle's corners half a pixel up and left, 485.
    EXPECT_LT(differing, lit * 10 / 100);
}

// Rings of even and odd thickness, one cut by the screen's left edge.
std::vector<uint32_t> DrawRings() {
    const uint32_t white = ColorCode_FromRgb(255, 255, 255);
    Graphics_DrawShape_Circle(80, 80, 50, white, 0, 7);
    Graphics_DrawShape_Circle(5, 200, 40, white, 0, 4);
    Graphics_DrawShape_Oval(220, 120, 70, 35, white, 0, 9);
    Graphics_DrawShape_Oval(220, 200, 20, 30, white, 0, 2);
    return DeviceScene_ReadBack();
}

TEST_F(D3D9ShapeWin, ThickCirclesAndEllipsesLandOnTheSoftwareRenderersPixels) {
    int lit = 0, differing = 0;
    Compare(DrawRings, &lit, &differing);
    std::printf("thick rings on d3d9 against software: %d of %d lit pixels differ\n", differing, lit);
    ASSERT_GT(lit, 3000);
    EXPECT_EQ(differing, 0);
}

// One-pixel lines of every direction and slope, outlined and filled
// triangles of both windings (slivers and a pair sharing an edge), and
// quadrangles: a thick line's (slanted, and upright of even width) and ones
// on whole corners straight through the table, as the thick line sends them.

std::vector<uint32_t> DrawPlainShapes() {
    const uint32_t colour = ColorCode_FromRgb(250, 220, 90);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    const int lines[][4] = {
        {10, 10, 90, 10},   {90, 14, 10, 14},  {10, 20, 10, 80},   {14, 80, 14, 20},  {20, 20, 70, 70},
        {70, 20, 20, 70},   {75, 75, 25, 25},  {25, 75, 75, 25},   {100, 20, 190, 37}, {190, 45, 100, 28},
        {110, 50, 127, 140}, {140, 140, 123, 50}, {150, 60, 151, 140}, {160, 60, 196, 61}, {30, 100, 31, 101},
    };
    for (const auto& l : lines) Graphics_DrawShape_Line(l[0], l[1], l[2], l[3], colour, 1);
    // A fan about one point reaches every octant.
    for (int i = 0; i < 16; ++i) {
        const double a = i * 3.14159265358979 / 8.0 + 0.1;
        Graphics_DrawShape_Line(60, 120, 60 + int(28 * std::cos(a)), 120 + int(28 * std::sin(a)), colour, 1);
    }
    const int triangles[][6] = {
        {10, 10, 80, 20, 30, 70},      {90, 10, 60, 60, 100, 50},     {110, 10, 190, 12, 150, 40},
        {120, 50, 125, 140, 130, 52},  {140, 60, 190, 140, 140, 140}, {140, 60, 190, 60, 190, 140},
        {20, 80, 90, 130, 10, 145},    {60, 90, 61, 91, 100, 95},
    };
    for (const auto& t : triangles)
        Graphics_DrawShape_Triangle(t[0] + 200, t[1], t[2] + 200, t[3], t[4] + 200, t[5], colour, 0);
    for (const auto& t : triangles)
        Graphics_DrawShape_Triangle(t[0], t[1] + 150, t[2], t[3] + 150, t[4], t[5] + 150, colour, 1);
    Graphics_DrawShape_Line(210, 160, 300, 200, colour, 8);
    Graphics_DrawShape_Line(320, 160, 380, 240, colour, 5);
    Graphics_DrawShape_Line(220, 220, 220, 290, colour, 6);
    Graphics_DrawShape_Line(240, 280, 300, 280, colour, 4);
    const GRAPHICS_BACKEND* table = Graphics_GetBackend();
    const float quads[][8] = {{310, 250, 360, 245, 390, 290, 320, 295}, {250, 215, 290, 225, 270, 262, 240, 240}};
    for (const auto& q : quads) table->DrawFilledQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], colour, 1);
    return DeviceScene_ReadBack();
}

// The device's rules part from the software renderer's only along edges:
// a line leaves out its last pixel and rounds a point halfway between two
// pixels its own way; a triangle's edge takes the pixels whose centres lie
// inside, where the software steps whole rows from the corner's pixel and
// takes the last column of each row too.
// Measured on both Direct3D 9 devices: lines 6 of 1,280 lit pixels apart,
// triangle outlines 60 of 1,275, filled triangles 416 of 11,385,
// quadrangles 334 of 6,336. With the triangles' corners half a pixel up and
// left 604 were apart; with the lines so, 1,528 and 1,438; with the
// quadrangles' so, 390.
struct SHAPE_GROUP {
    const char* Name;
    DEVICE_SCENE_BOX Box;
    int AllowedPerMille;  // differing pixels allowed per thousand lit
};
constexpr SHAPE_GROUP SHAPE_GROUPS[] = {
    {"lines", {0, 0, 200, 150}, 10},
    {"triangle outlines", {200, 0, 400, 150}, 60},
    {"filled triangles", {0, 150, 200, 300}, 40},
    {"quadrangles", {200, 150, 400, 300}, 70},
};

TEST_F(D3D9ShapeWin, LinesTrianglesAndQuadranglesLandOnTheSoftwareRenderersPixels) {
    StartLibrary(0);
    const std::vector<uint32_t> software = DrawPlainShapes();
    StopLibrary();
    DeviceScene_KeepFrame(software, "shapes-software.bmp");
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "device kind " << kind);
        StartLibrary(kind);
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
        const std::vector<uint32_t> device = DrawPlainShapes();
        StopLibrary();
        ASSERT_EQ(device.size(), software.size());
        DeviceScene_KeepFrame(device, kind == 1 ? "shapes-d3d9.bmp" : "shapes-d3d9ex.bmp");
        for (const SHAPE_GROUP& g : SHAPE_GROUPS) {
            int lit = 0, differing = 0;
            for (int y = g.Box.Top; y < g.Box.Bottom; ++y)
                for (int x = g.Box.Left; x < g.Box.Right; ++x) {
                    const size_t i = size_t(y * DEVICE_SCENE_WIDTH + x);
                    lit += software[i] != 0 ? 1 : 0;
                    differing += software[i] != device[i] ? 1 : 0;
                }
            std::printf("%s on device kind %d against software: %d of %d lit pixels differ\n", g.Name, kind,
                        differing, lit);
            ASSERT_GT(lit, 1000) << g.Name;
            EXPECT_LE(differing, lit * g.AllowedPerMille / 1000) << g.Name;
        }
    }
}

}  // namespace
