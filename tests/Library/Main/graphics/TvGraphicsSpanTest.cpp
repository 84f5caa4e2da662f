#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TvGraphics.h"
#include "TvGraphicsBackend.h"

using namespace Tovix;

// Span lists over a draw area of the given rows, read back per row.
class GraphicsRingSpanTest : public ::testing::Test {
protected:
    void SetUp() override { SetArea(0, 0, 200, 200); }

    void SetArea(int left, int top, int right, int bottom) {
        const int32_t area[4] = {left, top, right, bottom};
        std::memcpy(GraphicsState.Draw.DrawArea, area, sizeof(area));
        spans.assign(size_t(bottom), RING_SPAN{});
    }

    std::vector<RING_SPAN> spans;
};

TEST_F(GraphicsRingSpanTest, CircleRingBoundariesFollowTheThickness) {
    // Radius 8, thickness 3: outer boundary 9, the hole's boundary 7.
    ASSERT_EQ(Graphics_Draw_CircleThicknessSpans(100, 100, 8, 3, spans.data()), 0);
    const RING_SPAN& middle = spans[100];
    EXPECT_EQ(middle.OuterLeft, 91);
    EXPECT_EQ(middle.OuterRight, 109);
    EXPECT_EQ(middle.InnerLeft, 93);
    EXPECT_EQ(middle.InnerRight, 107);
    EXPECT_EQ(middle.Flags, RING_SPAN_OUTER_LEFT | RING_SPAN_OUTER_RIGHT | RING_SPAN_INNER_LEFT | RING_SPAN_INNER_RIGHT);
    // Rows beyond the hole have the outer boundary only.
    EXPECT_EQ(spans[91].Flags, RING_SPAN_OUTER_LEFT | RING_SPAN_OUTER_RIGHT);
    EXPECT_EQ(spans[91].OuterLeft, 98);
    EXPECT_EQ(spans[91].OuterRight, 102);
    EXPECT_EQ(spans[90].Flags, 0);
    EXPECT_EQ(spans[110].Flags, 0);

    // Thickness 2: boundaries 9 and 8.
    SetArea(0, 0, 200, 200);
    ASSERT_EQ(Graphics_Draw_CircleThicknessSpans(100, 100, 8, 2, spans.data()), 0);
    EXPECT_EQ(spans[100].OuterLeft, 91);
    EXPECT_EQ(spans[100].InnerLeft, 92);
    EXPECT_EQ(spans[100].InnerRight, 108);

    // A hole of no radius leaves a disc.
    SetArea(0, 0, 200, 200);
    ASSERT_EQ(Graphics_Draw_CircleThicknessSpans(100, 100, 2, 6, spans.data()), 0);
    EXPECT_EQ(spans[100].Flags, RING_SPAN_OUTER_LEFT | RING_SPAN_OUTER_RIGHT);
}

TEST_F(GraphicsRingSpanTest, RowsOutsideTheDrawAreaAreNeverWritten) {
    SetArea(0, 95, 200, 103);
    ASSERT_EQ(Graphics_Draw_CircleThicknessSpans(100, 100, 8, 3, spans.data()), 0);
    for (int row = 0; row < 95; ++row) EXPECT_EQ(spans[size_t(row)].Flags, 0) << row;
    for (int row = 95; row < 103; ++row) EXPECT_NE(spans[size_t(row)].Flags, 0) << row;
}

TEST_F(GraphicsRingSpanTest, HugeRadiiAndFarCentresNeitherWrapNorHang) {
    SetArea(0, 0, 200, 200);
    // The outer boundary crosses the area from far outside: the values are
    // held just outside the area, not wrapped into it.
    ASSERT_EQ(Graphics_Draw_CircleThicknessSpans(30000, 100, 29950, 3, spans.data()), 0);
    EXPECT_EQ(spans[100].OuterLeft, 49);
    EXPECT_EQ(spans[100].OuterRight, 200);
    ASSERT_EQ(Graphics_Draw_CircleThicknessSpans(2000000000, 100, 5, 3, spans.data()), 0);
    EXPECT_EQ(Graphics_Draw_CircleThicknessSpans(100, 100, 2000000000, 3, spans.data()), 0);
    EXPECT_EQ(Graphics_Draw_OvalThicknessSpans(100, 100, 2000000000, 5, 3, spans.data()), 0);
}

TEST_F(GraphicsRingSpanTest, EllipseRings) {
    // The hole of radii 2 and 10 at thickness 5 would have a radius of 0.
    EXPECT_EQ(Graphics_Draw_OvalThicknessSpans(100, 100, 2, 10, 5, spans.data()), -1);
    // A circle-shaped ellipse agrees with the circle at its widest rows.
    ASSERT_EQ(Graphics_Draw_OvalThicknessSpans(100, 100, 20, 10, 3, spans.data()), 0);
    EXPECT_EQ(spans[100].OuterLeft, 79);
    EXPECT_EQ(spans[100].OuterRight, 121);
    EXPECT_EQ(spans[100].InnerLeft, 81);
    EXPECT_EQ(spans[100].InnerRight, 119);
    EXPECT_EQ(spans[89].Flags & RING_SPAN_OUTER_LEFT, RING_SPAN_OUTER_LEFT);
    EXPECT_EQ(spans[88].Flags, 0);
    // Tall ellipses trace along rows.
    std::vector<RING_SPAN> tall(200);
    spans.swap(tall);
    ASSERT_EQ(Graphics_Draw_OvalThicknessSpans(100, 100, 10, 20, 3, spans.data()), 0);
    EXPECT_EQ(spans[100].OuterLeft, 89);
    EXPECT_EQ(spans[100].OuterRight, 111);
    EXPECT_NE(spans[79].Flags, 0);
    EXPECT_EQ(spans[78].Flags, 0);
}
