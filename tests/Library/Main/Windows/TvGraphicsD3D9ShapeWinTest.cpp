// Thick lines and thick circles and ellipses on the real Direct3D 9 device
// (wined3d under Wine) against the software renderer: the device fills each
// line's quadrangle whole, so the two differ only along the edges; the rings'
// rows, lines of whole pixels, land on the software renderer's pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "DeviceSceneWin.h"
#include "TvGraphics.h"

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
    EXPECT_LT(differing, lit / 10);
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

}  // namespace
