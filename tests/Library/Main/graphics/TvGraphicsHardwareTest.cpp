// The helpers both Direct3D back ends share, without a device: the curve
// collector's clipping, row map and chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "TvGraphicsBackend.h"
#include "TvGraphicsHardware.h"

using namespace Tovix;

namespace {

// Keeps every chunk it is handed; fails the draws it is told to.
class RecordingCollector final : public HardwareCurveCollector {
public:
    RecordingCollector(const HARDWARE_CURVE_PLACEMENT& placement, uint8_t* rowMap)
        : HardwareCurveCollector(placement, rowMap), chunk_(size_t(CHUNK_VERTICES)) {}
    std::vector<std::vector<std::pair<float, float>>> Chunks;
    bool FailDraws = false;

private:
    void Put(int index, float x, float y) override { chunk_[size_t(index)] = {x, y}; }
    int Draw(int count) override {
        Chunks.emplace_back(chunk_.begin(), chunk_.begin() + count);
        return FailDraws ? -1 : 0;
    }
    std::vector<std::pair<float, float>> chunk_;
};

class GraphicsHardwareCurveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(saved_, GraphicsState.Draw.DrawArea, sizeof saved_);
        const int32_t area[4] = {10, 20, 50, 60};
        std::memcpy(GraphicsState.Draw.DrawArea, area, sizeof area);
    }
    void TearDown() override { std::memcpy(GraphicsState.Draw.DrawArea, saved_, sizeof saved_); }

    static constexpr HARDWARE_CURVE_PLACEMENT PLACEMENT = {0.1f, 0.2f, 0.25f, 0.5f, 0.75f};

private:
    int32_t saved_[4];
};

// Points outside the area (right and bottom exclusive) are dropped; runs are
// clamped to it, dropped when wholly outside, and placed by the placement.
TEST_F(GraphicsHardwareCurveTest, PointsAndRunsAreClippedToTheDrawArea) {
    RecordingCollector c(PLACEMENT, nullptr);
    c.Point(9, 30);
    c.Point(50, 30);
    c.Point(20, 19);
    c.Point(20, 60);
    c.Point(10, 59);
    c.Run(30, 0, 100);
    c.Run(31, 0, 9);
    c.Run(32, 50, 70);
    c.Run(60, 20, 30);
    ASSERT_EQ(c.Finish(), 0);
    ASSERT_EQ(c.Chunks.size(), 1u);
    const std::vector<std::pair<float, float>> expected = {
        {10.1f, 59.2f}, {10.25f, 30.75f}, {50.5f, 30.75f}};
    EXPECT_EQ(c.Chunks[0], expected);
}

// With a row map a row takes its first run only; rows are counted from 0,
// so a negative row is never looked up even where the area starts above 0.
TEST_F(GraphicsHardwareCurveTest, ARowMapKeepsTheFirstRunOfEachRow) {
    GraphicsState.Draw.DrawArea[1] = -5;
    std::vector<uint8_t> rows(60, 0);
    RecordingCollector c(PLACEMENT, rows.data());
    c.Run(40, 15, 45);
    c.Run(40, 20, 30);
    c.Run(-1, 15, 45);
    c.Run(41, 20, 30);
    ASSERT_EQ(c.Finish(), 0);
    ASSERT_EQ(c.Chunks.size(), 1u);
    EXPECT_EQ(c.Chunks[0].size(), 4u);
    EXPECT_EQ(rows[40], 1);
    EXPECT_EQ(rows[41], 1);
}

// Chunks go out full, the rest at the end, a run's ends always together; a
// failed chunk makes the whole draw fail.
TEST_F(GraphicsHardwareCurveTest, ChunksCarryWholeRunsAndReportAFailedDraw) {
    RecordingCollector c(PLACEMENT, nullptr);
    c.FailDraws = true;
    const int runs = HardwareCurveCollector::CHUNK_VERTICES / 2 + 3;
    for (int i = 0; i < runs; ++i) c.Run(30, 15, 25);
    EXPECT_EQ(c.Finish(), -1);
    ASSERT_EQ(c.Chunks.size(), 2u);
    EXPECT_EQ(c.Chunks[0].size(), size_t(HardwareCurveCollector::CHUNK_VERTICES));
    EXPECT_EQ(c.Chunks[1].size(), 6u);
    EXPECT_EQ(c.Finish(), -1) << "nothing left to send; the failure stays";
    EXPECT_EQ(c.Chunks.size(), 2u);
}

}  // namespace
