// The hardware routes of the draws: a recording Direct3D 9 table stands in
// for the device, so that what the front end hands a back end (arguments,
// order, the 2D projection switch, the subtract emulation) can be read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvHandle.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

// The table entries are plain functions with no context argument, so they all append to this one
// list. It outlives each fixture, which is why SetUp empties it and why a test empties it again
// before checking a second stage.
std::vector<std::string> HwDrawCalls;

// Reads the blend mode and parameter at the moment of the call, so a mode the front end sets only
// for one step and then puts back still shows in the record.
std::string HwDrawState() {
    return " [" + std::to_string(GraphicsState.Draw.BlendMode) + "/" + std::to_string(GraphicsState.Draw.BlendParam) +
           "]";
}

// %g drops trailing zeros, so 5.0f reads "5" and 2.25f reads "2.25", which lets the expected
// strings be compared whole.
std::string HwDrawNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// Keeps both the integer and the float position, and only whether a blend graph was passed. In the
// tests the last number is 1 for the integer draw and 0 for the float draw.
int HwRecordImage(int x, int y, float xf, float yf, GRAPH_HANDLE*, GRAPH_HANDLE* blend, int trans, int flag) {
    HwDrawCalls.push_back("image " + std::to_string(x) + " " + std::to_string(y) + " " + HwDrawNumber(xf) + " " +
                          HwDrawNumber(yf) + " blend " + (blend ? "yes" : "no") + " " + std::to_string(trans) + " " +
                          std::to_string(flag) + HwDrawState());
    return 0;
}

// Corners are written in the order received, since that order is what the quad test checks; the
// blend graph and transparency argument are left out.
int HwRecordQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, GRAPH_HANDLE*,
                 GRAPH_HANDLE*, int, int flag) {
    HwDrawCalls.push_back("quad " + HwDrawNumber(x1) + "," + HwDrawNumber(y1) + " " + HwDrawNumber(x2) + "," +
                          HwDrawNumber(y2) + " " + HwDrawNumber(x3) + "," + HwDrawNumber(y3) + " " + HwDrawNumber(x4) +
                          "," + HwDrawNumber(y4) + " " + std::to_string(flag));
    return 0;
}

// The colour is left out; the closing number is the fill argument.
int HwRecordFilledQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, uint32_t,
                       int fill) {
    HwDrawCalls.push_back("filled quad " + HwDrawNumber(x1) + "," + HwDrawNumber(y1) + " " + HwDrawNumber(x2) + "," +
                          HwDrawNumber(y2) + " " + HwDrawNumber(x3) + "," + HwDrawNumber(y3) + " " + HwDrawNumber(x4) +
                          "," + HwDrawNumber(y4) + " " + std::to_string(fill));
    return 0;
}

// Right and bottom are exclusive: a rectangle clipped to a 400 by 300 screen ends at 400 300. The
// blend state is appended because the subtract emulation changes it between steps.
int HwRecordFilledRect(int x1, int y1, int x2, int y2, uint32_t) {
    HwDrawCalls.push_back("rect " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                          std::to_string(y2) + HwDrawState());
    return 0;
}

// A quad takes four consecutive vertices, so the loop reads 4 * QuadCount of them. The whole list
// becomes one entry, each vertex as position then texture coordinates.
int HwRecordQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE*, GRAPH_HANDLE*) {
    std::string text = "quad list " + std::to_string(list->QuadCount);
    for (int i = 0; i < 4 * list->QuadCount; ++i) {
        const VERTEX_XYUV& v = list->Vertices[i];
        text += " (" + HwDrawNumber(v.X) + "," + HwDrawNumber(v.Y) + " " + HwDrawNumber(v.U) + "," +
                HwDrawNumber(v.V) + ")";
    }
    HwDrawCalls.push_back(text);
    return 0;
}

// Records only that a projection was sent, not its matrix, which is enough to count the switches.
int HwRecordProjection(const Matrix4F*) {
    HwDrawCalls.push_back("projection");
    return 0;
}

int HwRecordCircleThick(int x, int y, int radius, uint32_t, int thickness) {
    HwDrawCalls.push_back("ring " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(radius) + " " +
                          std::to_string(thickness));
    return 0;
}

}  // namespace

// Starts graphics in software, then points the state at a Direct3D 9 table whose draw entries are
// the recorders above, so the front end takes its hardware routes with no device present.
class GraphicsHwDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Graphics_SetHardwareRenderingFlag(0);
        // The 400 by 300 size sets the initial draw area, which the clipped rectangles and the
        // final draw-area check below depend on.
        Graphics_SetScreenMode(400, 300, 32, 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
        GRAPHICS_BACKEND* table = &d3d9.Table;
        table->DrawImage = HwRecordImage;
        table->DrawImageQuad = HwRecordQuad;
        table->DrawFilledQuad = HwRecordFilledQuad;
        table->DrawFilledRect = HwRecordFilledRect;
        table->DrawImageQuadList = HwRecordQuadList;
        table->SetProjectionMatrix = HwRecordProjection;
        table->DrawCircleThick = HwRecordCircleThick;
        // Switched only after start-up and screen selection, which therefore run with the software
        // setting.
        GraphicsState.Api = GRAPHICS_API_D3D9;
        GraphicsState.HardwareInUse = 1;
        // Starts as a device that cannot subtract; the subtraction test sets this to 1 for its
        // second half.
        GraphicsState.SubtractBlend = 0;
        HwDrawCalls.clear();
    }

    void TearDown() override {
        // Back to software first, so that deleting the handles and shutting down do not go through
        // the recording table.
        GraphicsState.Api = GRAPHICS_API_SOFTWARE;
        GraphicsState.HardwareInUse = 0;
        // The records share this test's image: detached before they go.
        for (int graph : graphs) {
            reinterpret_cast<GRAPH_HANDLE*>(Handle_GetInfo(graph))->Shared = nullptr;
            Handle_Delete(graph);
        }
        GraphicsTest_ShutDown();
    }

    // A graph held in one device texture piece.
    int MakeDeviceGraph(int width, int height) {
        const int graph = Handle_Add(HANDLE_TYPE_GRAPH, 0, -1);
        auto* record = reinterpret_cast<GRAPH_HANDLE*>(Handle_GetInfo(graph));
        shared.Format.HardwareTexture = 1;
        shared.Movie = -1;
        // The fixture keeps a reference of its own: deleting the graphs never
        // frees its record.
        shared.ReferenceCount = shared.ReferenceCount == 0 ? 2 : shared.ReferenceCount + 1;
        // Sizes that are powers of two keep the texture coordinates exact, for example 12 / 64 =
        // 0.1875.
        piece.TextureWidth = 64;
        piece.TextureHeight = 32;
        record->Shared = &shared;
        record->Width = width;
        record->Height = height;
        record->WidthF = float(width);
        record->HeightF = float(height);
        record->DrawPieceCount = 1;
        // The piece starts away from the texture's corner, so a draw that forgot to add this
        // offset would give different coordinates.
        record->DrawPieces[0].TextureX = 8;
        record->DrawPieces[0].TextureY = 4;
        record->DrawPieces[0].TexturePiece = &piece;
        graphs.push_back(graph);
        return graph;
    }

    GraphicsTest_BackendTable d3d9{GRAPHICS_API_D3D9};
    // Every graph of a test points at this one record and the one piece below, so both must
    // outlive the handles; TearDown deletes those before the members are destroyed.
    GRAPH_SHARED_IMAGE shared{};
    GRAPH_TEXTURE_PIECE piece{};
    std::vector<int> graphs;
};

TEST_F(GraphicsHwDrawTest, DrawsReachTheBackEndWithTheirArgumentsAndOneProjectionSwitch) {
    const int graph = MakeDeviceGraph(32, 16);
    EXPECT_EQ(Graphics_DrawImage_At(5, 6, graph, 1), 0);
    EXPECT_EQ(Graphics_DrawImage_AtF(1.5f, 2.25f, graph, 0), 0);
    // The second draw finds the projection still current and sends none. Its integer position is 1
    // 2, the float one without its fraction.
    const std::vector<std::string> expected = {"projection", "image 5 6 5 6 blend no 1 1 [0/0]",
                                               "image 1 2 1.5 2.25 blend no 0 0 [0/0]"};
    EXPECT_EQ(HwDrawCalls, expected);

    // A draw-area change makes the next draw send its projection again.
    HwDrawCalls.clear();
    Graphics_SetClipArea(0, 0, 100, 100);
    Graphics_DrawImage_At(0, 0, graph, 0);
    ASSERT_EQ(HwDrawCalls.size(), 2u);
    EXPECT_EQ(HwDrawCalls[0], "projection");
}

TEST_F(GraphicsHwDrawTest, SubtractionIsEmulatedOnDevicesThatCannotSubtract) {
    const int graph = MakeDeviceGraph(32, 16);
    Graphics_SetBlendMode(MEMIMG_BLEND_SUB, 200);
    // The 32 by 16 graph would end at 412, 306, so it is clipped to 400, 300. For a destination of
    // 100 and an added 30: inverted 155, plus 30 is 185, inverted again 70. With 20 and 30 the sum
    // stops at 255, which inverts to 0.
    Graphics_DrawImage_At(380, 290, graph, 0);
    // The destination is inverted over the clipped rectangle, the graph is
    // added, and the rectangle inverted again.
    const std::vector<std::string> expected = {"projection", "rect 380 290 400 300 [3/255]",
                                               "image 380 290 380 290 blend no 0 1 [5/200]",
                                               "rect 380 290 400 300 [3/255]"};
    EXPECT_EQ(HwDrawCalls, expected);
    // The caller's mode and parameter must be back after the steps that used 3/255 and 5/200.
    EXPECT_EQ(GraphicsState.Draw.BlendMode, MEMIMG_BLEND_SUB);
    EXPECT_EQ(GraphicsState.Draw.BlendParam, 200);

    // A device that subtracts draws directly.
    HwDrawCalls.clear();
    GraphicsState.SubtractBlend = 1;
    Graphics_DrawImage_At(0, 0, graph, 0);
    // One call means no inverting rectangles, and no projection either, since the first draw
    // already sent it.
    ASSERT_EQ(HwDrawCalls.size(), 1u);
}

TEST_F(GraphicsHwDrawTest, QuadsAndThickLinesGiveTheirCorners) {
    const int graph = MakeDeviceGraph(32, 16);
    // Clockwise from the top-left in; top-left, top-right, bottom-left,
    // bottom-right out.
    Graphics_DrawImage_Quad(0, 0, 10, 1, 11, 12, 2, 13, graph, 0);
    // A vertical line of thickness 4 is a quad two pixels to each side.
    Graphics_DrawShape_Line(10, 10, 10, 50, 0xFFFFFFFF, 4);
    // The third and fourth corners change places: 11,12 goes in third and comes out last. The line
    // at x 10 spans 8 to 12.
    const std::vector<std::string> expected = {"projection", "quad 0,0 10,1 2,13 11,12 0",
                                               "filled quad 12,10 12,50 8,50 8,10 1"};
    EXPECT_EQ(HwDrawCalls, expected);

    HwDrawCalls.clear();
    Graphics_DrawShape_Circle(40, 30, 8, 0xFFFFFFFF, 0, 3);
    EXPECT_EQ(HwDrawCalls, std::vector<std::string>{"ring 40 30 8 3"});
}

TEST_F(GraphicsHwDrawTest, FloatPartsOfOnePieceGraphsAreOneTexturedQuad) {
    const int graph = MakeDeviceGraph(32, 16);
    // The source part is 8 by 6 from 4, 2, so u runs from 12 / 64 to 20 / 64 and v from 6 / 32 to
    // 12 / 32. Turning swaps the x positions and leaves u alone: the smallest u sits at the right
    // edge, 10.5 + 8 = 18.5.
    EXPECT_EQ(Graphics_DrawImage_PartF(10.5f, 20.0f, 4, 2, 8, 6, graph, 0, 1, 0), 0);
    // u = (source x + piece x) / texture width, turned in x.
    const std::vector<std::string> expected = {
        "projection",
        "quad list 1 (18.5,20 0.1875,0.1875) (10.5,20 0.3125,0.1875) (18.5,26 0.1875,0.375) (10.5,26 0.3125,0.375)"};
    EXPECT_EQ(HwDrawCalls, expected);
}

TEST_F(GraphicsHwDrawTest, TiledDrawLaysAnOddSquareGrid) {
    const int graph = MakeDeviceGraph(32, 32);
    // Diagonal 141.42 / 32 + 2 = 6.42: 6, raised to 7, so 49 tiles.
    EXPECT_EQ(Graphics_DrawImage_RotateTiled(0, 0, 100, 100, 0, 0, 1.0, 0.5, graph, 0), 0);
    int quads = 0;
    // Matches only at the start of an entry, so "projection" and "filled quad" are not counted.
    for (const std::string& call : HwDrawCalls) quads += call.rfind("quad ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(quads, 49);
    // The right edge is the full screen width again, although the tiles were drawn for a rectangle
    // 100 wide.
    EXPECT_EQ(GraphicsState.Draw.DrawArea[2], 400);
}
