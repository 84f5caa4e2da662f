// Part draws on the device back ends, through the front end onto the
// recording stand-ins of Direct3D 11 and Direct3D 9: under every blend mode
// a part of a strip of three frames (the message pause cursor's kind of
// image) reaches the device as that part only, mirrored or across the
// screen's edge too, and the next draw is whole again. The part draw narrows
// the draw area without a flush; a back end that left the cut to the
// device's viewport or scissor drew the whole strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvBaseImage.h"
#include "TvD3D11Pipeline.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

constexpr int PART_SCREEN_WIDTH = 640, PART_SCREEN_HEIGHT = 480;
constexpr int STRIP_WIDTH = 16, STRIP_FRAME = 16, STRIP_FRAMES = 3;
constexpr int PART_BLEND_MODES[] = {MEMIMG_BLEND_NONE, MEMIMG_BLEND_ALPHA, MEMIMG_BLEND_ADD,   MEMIMG_BLEND_SUB,
                                    MEMIMG_BLEND_MUL,  MEMIMG_BLEND_INVSRC, MEMIMG_BLEND_MULA};

// What reached the device: the box of every vertex, and the texture rows of
// the textured ones (a shape's vertices sample nothing and carry 0, 0).
struct PART_DRAWN {
    float Left = 1e9f, Top = 1e9f, Right = -1e9f, Bottom = -1e9f;
    float VTop = 1e9f, VBottom = -1e9f;
    int Vertices = 0;
};

void AddVertex(PART_DRAWN* drawn, const VERTEX_2D& v) {
    drawn->Left = std::min(drawn->Left, v.X);
    drawn->Right = std::max(drawn->Right, v.X);
    drawn->Top = std::min(drawn->Top, v.Y);
    drawn->Bottom = std::max(drawn->Bottom, v.Y);
    drawn->Vertices += 1;
    if (v.U == 0.0f && v.V == 0.0f) return;
    drawn->VTop = std::min(drawn->VTop, v.V);
    drawn->VBottom = std::max(drawn->VBottom, v.V);
}

int MakeStrip() {
    BASEIMAGE image = {};
    EXPECT_EQ(BaseImage_CreateArgb8(STRIP_WIDTH, STRIP_FRAME * STRIP_FRAMES, &image), 0);
    std::memset(image.Pixels, 0xFF, size_t(image.Pitch) * size_t(image.Height));
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    BaseImage_Release(&image);
    return graph;
}

// The texture row of a row of the strip.
float StripV(int graph, int row) {
    const GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
    const auto& c = record->DrawPieces[0].Corners;
    return c[0].V + (c[2].V - c[0].V) * float(row) / float(STRIP_FRAME * STRIP_FRAMES);
}

// One draw and what a device received of it, on either back end.
class PartDrawDevice {
public:
    virtual ~PartDrawDevice() = default;
    virtual void Forget() = 0;
    virtual PART_DRAWN Received() = 0;
    // Where a pixel edge lies in the device's positions.
    virtual float Edge(int pixel) const = 0;
};

// Every case's draws, each checked against the rectangle it may cover and
// the strip rows it may show; the whole strip is drawn last.
void CheckPartDraws(PartDrawDevice& device, const std::string& name) {
    const int strip = MakeStrip();
    ASSERT_NE(strip, -1);
    const float frameTop = StripV(strip, STRIP_FRAME), frameBottom = StripV(strip, 2 * STRIP_FRAME);
    struct {
        const char* Name;
        int X, Y, TurnX;
        int Right;  // where the draw's right edge lies on the screen
    } cases[] = {{"part", 100, 50, 0, 116}, {"turned part", 100, 50, 1, 116}, {"across the edge", 630, 50, 0, 640}};
    for (int mode : PART_BLEND_MODES) {
        Graphics_SetBlendMode(mode, 200);
        for (const auto& c : cases) {
            const std::string where = name + ", blend " + std::to_string(mode) + ", " + c.Name;
            device.Forget();
            ASSERT_EQ(Graphics_DrawImage_Part(c.X, c.Y, 0, STRIP_FRAME, STRIP_WIDTH, STRIP_FRAME, strip, 1, c.TurnX, 0), 0)
                << where;
            const PART_DRAWN drawn = device.Received();
            ASSERT_GT(drawn.Vertices, 0) << where;
            EXPECT_EQ(drawn.Left, device.Edge(c.X)) << where;
            EXPECT_EQ(drawn.Right, device.Edge(c.Right)) << where;
            EXPECT_EQ(drawn.Top, device.Edge(c.Y)) << where;
            EXPECT_EQ(drawn.Bottom, device.Edge(c.Y + STRIP_FRAME)) << where;
            EXPECT_FLOAT_EQ(drawn.VTop, frameTop) << where << ": the frame's top row";
            EXPECT_FLOAT_EQ(drawn.VBottom, frameBottom) << where << ": the frame's bottom row";
        }
    }
    // The draw area is whole again: a plain draw shows all three frames.
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    device.Forget();
    ASSERT_EQ(Graphics_DrawImage_At(200, 200, strip, 1), 0);
    const PART_DRAWN whole = device.Received();
    EXPECT_EQ(whole.Bottom, device.Edge(200 + STRIP_FRAME * STRIP_FRAMES)) << name;
    EXPECT_FLOAT_EQ(whole.VBottom, StripV(strip, STRIP_FRAME * STRIP_FRAMES)) << name;
}

class D3D11PartDevice : public PartDrawDevice {
public:
    void Forget() override {
        Graphics_FlushDrawBatch();
        Fake11.Draws.clear();
    }
    PART_DRAWN Received() override {
        Graphics_FlushDrawBatch();
        PART_DRAWN drawn;
        for (const FAKE11_DRAW& draw : Fake11.Draws) {
            if (draw.Stride != sizeof(VERTEX_2D)) continue;
            for (size_t at = 0; at + sizeof(VERTEX_2D) <= draw.Vertices.size(); at += sizeof(VERTEX_2D)) {
                VERTEX_2D v;
                std::memcpy(&v, draw.Vertices.data() + at, sizeof v);
                AddVertex(&drawn, v);
            }
        }
        return drawn;
    }
    float Edge(int pixel) const override { return float(pixel); }
};

class GraphicsPartDrawD3D11 : public ::testing::Test {
protected:
    Fake11Scope fake_;
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D11};

    void SetUp() override {
        backend_.Table = Graphics_D3D11_MakeBackendTable();
        GraphicsTest_StartHardware(PART_SCREEN_WIDTH, PART_SCREEN_HEIGHT, GRAPHICS_API_D3D11);
    }
    void TearDown() override { GraphicsTest_ShutDown(); }
};

TEST_F(GraphicsPartDrawD3D11, DrawsThePartUnderEveryBlend) {
    D3D11PartDevice device;
    CheckPartDraws(device, "Direct3D 11");
}

// Direct3D 9 puts pixel centres on whole coordinates: every position of the
// back end lies half a pixel before the library's.
class D3D9PartDevice : public PartDrawDevice {
public:
    explicit D3D9PartDevice(D3D9FakeDevice& fake) : fake_(fake) {}
    void Forget() override {
        Graphics_FlushDrawBatch();
        fake_.Drawn.clear();
    }
    PART_DRAWN Received() override {
        Graphics_FlushDrawBatch();
        PART_DRAWN drawn;
        for (const VERTEX_2D& v : fake_.Drawn) AddVertex(&drawn, v);
        return drawn;
    }
    float Edge(int pixel) const override { return float(pixel) - 0.5f; }

private:
    D3D9FakeDevice& fake_;
};

class GraphicsPartDrawD3D9 : public ::testing::Test {
protected:
    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{GRAPHICS_API_D3D11};

    void SetUp() override { D3D9FrontEnd_StartUp(backend_, noD3D11_, PART_SCREEN_WIDTH, PART_SCREEN_HEIGHT); }
    void TearDown() override { D3D9FrontEnd_ShutDown(); }
};

TEST_F(GraphicsPartDrawD3D9, DrawsThePartUnderEveryBlend) {
    D3D9PartDevice device(fake_);
    CheckPartDraws(device, "Direct3D 9");
}

}  // namespace
