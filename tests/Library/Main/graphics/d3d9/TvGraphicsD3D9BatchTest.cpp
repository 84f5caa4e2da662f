// The Direct3D 9 batch and scene bracket on the recording device: a flush a
// loader thread asks for is drawn by the main thread, a pending end request
// drops the batch, the end of a scene answers what happened, the start
// leaves a scene open on prepared states, and the front end's vertex list
// takes its piece, its 3D settings and an empty list as the list says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "Library/Main/D3D9BackEndFixture.h"
#include "TvASyncLoad.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9BlendGraph.h"
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvSystem.h"
#include "TvThread.h"

using namespace Tovix;

namespace {

class D3D9BatchTest : public D3D9BackEndFixture {
protected:
    void TearDown() override {
        System_ClearEndRequest();
        D3D9BackEndFixture::TearDown();
    }
};

// The device is made for one thread: a loader's flush waits for the main
// thread, which draws the pending rectangle.
TEST_F(D3D9BatchTest, AFlushAskedForOnALoaderThreadIsDrawnByTheMainThread) {
    ASSERT_EQ(Start(), 0);
    ASyncLoad_SetThreadCount(0);
    ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(1), 0);
    ASSERT_EQ(Graphics_D3D9_DrawFilledRect(1, 1, 9, 9, 0xFF0000), 0);
    ASSERT_GT(D3D9Batch.Count, 0);
    fake_.DrawingThreads.clear();
    const int draws = fake_.Draws;
    static std::atomic<int> result;  // written by the loader thread, polled here
    result = 1;
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(0);
    ASSERT_NE(data, nullptr);
    data->Callback = [](ASYNC_LOAD_DATA*) { result.store(Graphics_D3D9_FlushVertexBatch(1)); };
    ASSERT_EQ(ASyncLoad_AddData(data), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result == 1 && std::chrono::steady_clock::now() < deadline) {
        ASyncLoad_ProcessMainThreadRequests();
        Thread_Sleep(1);
    }
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fake_.Draws, draws + 1) << "the pending rectangle";
    EXPECT_EQ(fake_.DrawingThreads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(D3D9Batch.Count, 0);
}

// A game that is ending draws nothing more, but the batch is emptied all
// the same; without a device the flush fails.
TEST_F(D3D9BatchTest, AFlushDuringAnEndRequestDropsTheBatchAndWithoutADeviceFails) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Graphics_D3D9_DrawFilledRect(1, 1, 9, 9, 0xFF0000), 0);
    System_RequestEnd();
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP"));
    EXPECT_EQ(D3D9Batch.Count, 0);
    System_ClearEndRequest();
    EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP")) << "the dropped rectangle does not come back";
    Graphics_D3D9_EndGraphics();
    EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), -1);
}

// The end of a scene tells the device's answer apart from nothing to end.
TEST_F(D3D9BatchTest, TheEndOfASceneAnswersTheDevicesResultOrWhyNoneWasAsked) {
    EXPECT_EQ(Graphics_D3D9_EndScene(), 0) << "no device";
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(D3D9State.SceneOpen, 1) << "the start opened one";
    fake_.EndSceneResult = int32_t(0x8876086Cu);
    EXPECT_EQ(Graphics_D3D9_EndScene(), int32_t(0x8876086Cu));
    EXPECT_EQ(D3D9State.SceneOpen, 0);
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_EndScene(), 1) << "no scene open";
    EXPECT_FALSE(fake_.Called("EndScene"));
}

// The start ends in an open scene on states prepared from the front end's
// settings: its changed flag is taken, shading is flat as for a draw that
// asks for nothing, and no vertex waits.
TEST_F(D3D9BatchTest, TheStartLeavesASceneOpenOnPreparedStates) {
    GraphicsState.StateChanged = 1;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(D3D9State.SceneOpen, 1);
    EXPECT_EQ(fake_.Count("BeginScene"), 1);
    EXPECT_EQ(GraphicsState.StateChanged, 0);
    EXPECT_EQ(D3D9DrawSetting.LastFlags, 0u);
    EXPECT_EQ(D3D9State.RenderStates[D9RS_SHADEMODE], 1u);
    EXPECT_EQ(D3D9Batch.Count, 0);
}

// The vertex list draws the piece it names; with the 3D flag it takes the
// front end's 3D depth test and fog; too few vertices draw nothing and are
// no failure; a piece the graph lacks is refused.
TEST_F(D3D9BatchTest, TheVertexListTakesItsPieceIts3DSettingsAndMayBeEmpty) {
    ASSERT_EQ(Start(), 0);
    D3D9FakeGraph first(fake_, 16, 16, false), second(fake_, 16, 16, false);
    first.Graph.DrawPieces[1] = second.Graph.DrawPieces[0];
    first.Graph.DrawPieceCount = 2;
    VERTEX_2D strip[4]{};
    for (int i = 0; i < 4; ++i) {
        strip[i].X = float(10 + 5 * (i & 1));
        strip[i].Y = float(20 + 5 * (i >> 1));
        strip[i].Rhw = 1.0f;
    }
    GraphicsState.Draw.Depth.Test = 0;
    GraphicsState.Draw.AltDepth.Test = 1;
    GraphicsState.Draw.AltDepth.Write = 1;
    GraphicsState.Draw.FogEnable = 1;
    ASSERT_EQ(Graphics_D3D9_DrawPrimitive2D(strip, 4, int(D9PT_TRIANGLESTRIP), &first.Graph, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(D3D9DrawSetting.MainTexture, D3D9_AsBaseTexture(second.Objects.Texture));
    EXPECT_EQ(D3D9State.RenderStates[D9RS_ZENABLE], 0u) << "2D depth settings";
    EXPECT_EQ(D3D9State.RenderStates[D9RS_FOGENABLE], 0u);
    ASSERT_EQ(Graphics_D3D9_DrawPrimitive2D(strip, 4, int(D9PT_TRIANGLESTRIP), &first.Graph, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(D3D9DrawSetting.MainTexture, D3D9_AsBaseTexture(first.Objects.Texture));
    EXPECT_EQ(D3D9State.RenderStates[D9RS_ZENABLE], 1u) << "3D depth settings";
    EXPECT_EQ(D3D9State.RenderStates[D9RS_FOGENABLE], 1u);

    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(strip, 2, int(D9PT_TRIANGLESTRIP), nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(strip, 0, int(D9PT_TRIANGLELIST), nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(strip, 0, int(D9PT_LINESTRIP), nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(strip, 1, int(D9PT_LINESTRIP), nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP"));
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(strip, 4, int(D9PT_TRIANGLESTRIP), &first.Graph, 0, 0, 0, 0, 2), -1);
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(strip, -1, int(D9PT_TRIANGLELIST), nullptr, 0, 0, 0, 0, 0), -1);
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP"));
}

// A stretch to no width or no height queues nothing; a thin one still draws.
TEST_F(D3D9BatchTest, AStretchToNoWidthOrHeightQueuesNothing) {
    ASSERT_EQ(Start(), 0);
    D3D9FakeGraph graph(fake_, 16, 16, false);
    EXPECT_EQ(Graphics_D3D9_DrawImageStretch(10, 10, 10, 40, 10, 10, 10, 40, &graph.Graph, nullptr, 0, 1), 0);
    EXPECT_EQ(Graphics_D3D9_DrawImageStretch(10, 10, 40, 10, 10, 10, 40, 10, &graph.Graph, nullptr, 0, 1), 0);
    EXPECT_EQ(D3D9Batch.Count, 0);
    EXPECT_EQ(Graphics_D3D9_DrawImageStretch(10, 10, 11, 40, 10, 10, 11, 40, &graph.Graph, nullptr, 0, 1), 0);
    EXPECT_EQ(D3D9Batch.Count, 6);
}

// With a blend graph a four-corner draw goes on whole pixels, and each
// piece corner is placed through the triangle of the four corners it lies
// in: the middle of a graph of four pieces, on the diagonal, follows the
// top-left triangle, not the average of the four corners.
TEST_F(D3D9BatchTest, AFourCornerDrawWithABlendGraphPlacesPieceCornersThroughTheirTriangle) {
    ASSERT_EQ(Start(), 0);
    constexpr int HALF = 8;
    D3D9FakeGraph pieces[4] = {{fake_, HALF, HALF, false}, {fake_, HALF, HALF, false}, {fake_, HALF, HALF, false},
                               {fake_, HALF, HALF, false}};
    D3D9FakeGraph graph(fake_, 2 * HALF, 2 * HALF, false), blend(fake_, 2 * HALF, 2 * HALF, false);
    graph.Graph.DrawPieceCount = 4;
    for (int i = 0; i < 4; ++i) {
        GRAPH_DRAW_PIECE& p = graph.Graph.DrawPieces[i];
        p = pieces[i].Graph.DrawPieces[0];
        for (int c = 0; c < 4; ++c) {
            p.Corners[c].X += float(HALF * (i & 1));
            p.Corners[c].Y += float(HALF * (i >> 1));
            // On or above the diagonal from top-right to bottom-left.
            p.CornerOnDiagonal[c] = p.Corners[c].Y <= 2.0f * HALF - p.Corners[c].X ? 1 : 0;
        }
    }
    const int params[2] = {128, 100};
    ASSERT_EQ(Graphics_D3D9_SetBlendGraph(&blend.Graph, HW_BLEND_MIX_BORDER, params), 0);
    GraphicsState.Draw.BlendGraph = 1;
    ASSERT_EQ(Graphics_D3D9_DrawImageQuad(10.7f, 10.2f, 50.9f, 10.0f, 10.0f, 40.0f, 70.0f, 60.0f, &graph.Graph,
                                          &blend.Graph, 0, 0),
              0);
    Graphics_D3D9_FlushVertexBatch(0);
    GraphicsState.Draw.BlendGraph = 0;
    Graphics_D3D9_SetBlendGraph(nullptr, 0, params);
    // The last piece, bottom-right: its top-left corner is the graph's middle.
    ASSERT_EQ(fake_.LastBlendDraw.size(), 6u);
    EXPECT_FLOAT_EQ(fake_.LastBlendDraw[0].X, 30.0f - 0.5f);
    EXPECT_FLOAT_EQ(fake_.LastBlendDraw[0].Y, 25.0f - 0.5f);
    // Its bottom-right corner is the fourth corner, truncated to its pixel.
    EXPECT_FLOAT_EQ(fake_.LastBlendDraw[5].X, 70.0f - 0.5f);
    EXPECT_FLOAT_EQ(fake_.LastBlendDraw[5].Y, 60.0f - 0.5f);
}

}  // namespace
