// The helpers both Direct3D back ends share, without a device: the curve
// collector's clipping, row map and chunks; the blend-piece pairing and the
// blend graph's coordinates; the shader sets' size tables; the
// full-brightness volume.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

// Piece i goes with the blend graph's piece i when both have as many
// pieces, else with its first; a blend graph without pieces pairs nothing.
TEST(GraphicsHardwareBlendTest, BlendPiecesPairByIndexOnlyWhenTheCountsAgree) {
    auto graph = std::make_unique<GRAPH_HANDLE>();
    auto blend = std::make_unique<GRAPH_HANDLE>();
    const struct {
        int GraphPieces, BlendPieces, Piece, Paired;
    } cases[] = {{3, 3, 2, 2}, {3, 2, 2, 0}, {1, 4, 0, 0}, {2, 0, 1, -1}};
    for (const auto& c : cases) {
        graph->DrawPieceCount = c.GraphPieces;
        blend->DrawPieceCount = c.BlendPieces;
        const GRAPH_DRAW_PIECE* paired = Hardware_PairedBlendPiece(graph.get(), blend.get(), c.Piece);
        EXPECT_EQ(paired, c.Paired < 0 ? nullptr : &blend->DrawPieces[c.Paired])
            << c.GraphPieces << " pieces against " << c.BlendPieces;
    }
    EXPECT_EQ(Hardware_PairedBlendPiece(graph.get(), nullptr, 0), nullptr);
}

// Screen mode places the blend graph on the screen at its offset (the offset
// is subtracted); graph mode places it on the graph, moved by the offset.
TEST(GraphicsHardwareBlendTest, BlendCoordinatesFollowThePositionMode) {
    DRAW_SETTINGS& d = GraphicsState.Draw;
    const DRAW_SETTINGS saved = d;
    d.BlendGraphX = 4;
    d.BlendGraphY = 8;
    const HARDWARE_BLEND_PLACE place = {2.0f, 2.0f, 1.0f / 16.0f, 1.0f / 32.0f};
    float u = 0.0f, v = 0.0f;
    d.BlendGraphPositionMode = 1;
    Hardware_BlendCoordinates(place, 22.0f, 42.0f, 6.0f, 10.0f, &u, &v);
    EXPECT_FLOAT_EQ(u, 1.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    d.BlendGraphPositionMode = 0;
    Hardware_BlendCoordinates(place, 22.0f, 42.0f, 6.0f, 10.0f, &u, &v);
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    d = saved;
}

// A shader set's image is its size table (16-bit sizes) and the entries
// back to back, filling it exactly; an entry of size 0 has no code, which a
// set that needs every entry refuses.
TEST(GraphicsHardwareShaderTextTest, SizeTablesMustFillTheImageExactly) {
    const struct {
        std::vector<uint8_t> Image;
        bool Indexed, Full;
    } cases[] = {
        {{2, 0, 1, 0, 'a', 'b', 'c'}, true, true},
        {{2, 0, 0, 0, 'a', 'b'}, true, false},
        {{2, 0, 1, 0, 'a', 'b', 'c', 'd'}, false, false},  // a byte left over
        {{2, 0, 2, 0, 'a', 'b', 'c'}, false, false},  // the last entry runs past the end
        {{0, 1, 0, 0, 'a'}, false, false},  // a size of 256
        {{2, 0}, false, false},  // shorter than the table
    };
    for (const auto& c : cases) {
        const uint8_t* code[2] = {};
        uint32_t bytes[2] = {};
        EXPECT_EQ(Hardware_IndexShaderEntries(c.Image.data(), c.Image.size(), 2, code, bytes), c.Indexed)
            << c.Image.size() << " bytes";
        EXPECT_EQ(Hardware_IndexFullShaderEntries(c.Image.data(), c.Image.size(), 2, code, bytes), c.Full)
            << c.Image.size() << " bytes";
        if (c.Indexed) {
            EXPECT_EQ(code[0], c.Image.data() + 4);
            EXPECT_EQ(bytes[0], 2u);
            EXPECT_EQ(code[1], bytes[1] != 0 ? c.Image.data() + 6 : nullptr);
        }
    }
}

// Missing text is no set: nothing is unpacked or offered to the check.
TEST(GraphicsHardwareShaderTextTest, MissingTextUnpacksToNothing) {
    int offered = 0;
    const auto count = [](uint8_t*, size_t, void* context) {
        ++*static_cast<int*>(context);
        return true;
    };
    EXPECT_EQ(Hardware_UnpackShaderText(nullptr, count, &offered), nullptr);
    EXPECT_EQ(offered, 0);
}

// The full-brightness volume both devices upload.
TEST(HardwareFullBright, ChannelsScaleToFullBrightness) {
    struct CASE {
        int R, G, B;
        uint8_t WantR, WantG, WantB;
    };
    const CASE cases[] = {
        {100, 50, 0, 255, 127, 0}, {0, 0, 0, 255, 255, 255}, {40, 40, 40, 255, 255, 255},
        {300, 0, 0, 255, 0, 0},    {0, 0, 10, 0, 0, 255},    {200, 200, 100, 255, 255, 128},
    };
    for (const CASE& c : cases) {
        uint8_t r = 0, g = 0, b = 0;
        RGBToFullBrightRGB(c.R, c.G, c.B, &r, &g, &b);
        EXPECT_EQ(r, c.WantR);
        EXPECT_EQ(g, c.WantG);
        EXPECT_EQ(b, c.WantB);
    }
}

TEST(HardwareFullBright, VolumeHoldsBlueGreenRedAlphaPerTexel) {
    std::vector<uint8_t> volume(HW_FULL_BRIGHT_BYTES);
    Hardware_FillFullBrightVolume(volume.data());
    const auto texel = [&](int x, int y, int z) { return &volume[((size_t(z) * 128 + y) * 128 + x) * 4]; };
    const uint8_t* red254 = texel(127, 0, 0);
    EXPECT_EQ(red254[0], 0);
    EXPECT_EQ(red254[1], 0);
    EXPECT_EQ(red254[2], 255);
    EXPECT_EQ(red254[3], 255);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texel(7, 7, 7)[i], 255);  // the near-black corner is white
    const uint8_t* orange = texel(50, 25, 0);  // (100, 50, 0)
    EXPECT_EQ(orange[0], 0);
    EXPECT_EQ(orange[1], 127);
    EXPECT_EQ(orange[2], 255);
}

}  // namespace
