// What the game's picture scene needs of the Direct3D 9 back end, on the
// recording device with the graphics system started on it: the screen
// copied into a graph that is no render target (a fade's captured screen)
// arrives there, read back and uploaded.
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Main/D3D9FakeDevice.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphicsD3D9Target.h"

using namespace Tovix;

namespace {

constexpr int D9PIC_WIDTH = 160, D9PIC_HEIGHT = 120;

int D9PicLockScreen(const int32_t* rect, BASEIMAGE* image, int screen, GRAPH_HANDLE* graph, int surface, int mip,
                    int first, int second) {
    return Graphics_D3D9_LockDrawScreen(rect, image, screen, graph, surface, first, mip, second);
}

// The back end's entries that the copy and the upload reach.
GRAPHICS_BACKEND D9PicTable() {
    GRAPHICS_BACKEND table{};
    table.Startup = Graphics_D3D9_Start;
    table.ShutdownDevice = Graphics_D3D9_EndGraphics;
    table.InitDeviceState = Graphics_D3D9_InitDeviceState;
    table.CreateGraphTexture = Graphics_D3D9_CreateGraphTextures;
    table.ReleaseGraphTexture = Graphics_D3D9_ReleaseGraphTextures;
    table.ClearDrawScreen = Graphics_D3D9_ClearDrawScreen;
    table.FlushVertexBatch = Graphics_D3D9_FlushVertexBatch;
    table.SetDrawArea = Graphics_D3D9_SetDrawArea;
    table.AfterSetDrawScreen = Graphics_D3D9_AfterSetDrawScreen;
    table.CopyScreenRectToGraph = Graphics_D3D9_CopyScreenRectToGraph;
    table.LockScreen = D9PicLockScreen;
    table.UnlockScreen = Graphics_D3D9_UnlockDrawScreen;
    table.BltImageToTexturePieces = Graphics_D3D9_BltImageToTexturePieces;
    Graphics_D3D9_FillTargetEntries(&table);
    return table;
}

class D3D9PictureTest : public ::testing::Test {
protected:
    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{GRAPHICS_API_D3D11};

    void SetUp() override {
        backend_.Table = D9PicTable();
        noD3D11_.Table = GRAPHICS_BACKEND{};
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(D9PIC_WIDTH, D9PIC_HEIGHT, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        SystemState.Initialised = 1;
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    }
    void TearDown() override {
        GraphicsTest_ShutDown();
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        std::memset(&D3D9State, 0, sizeof D3D9State);
    }
    static D3D9FakeObject* Level0Of(int graph) {
        GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
        auto* texture = static_cast<D3D9FakeObject*>(
            Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])[D3D9_PIECE_TEXTURE]);
        return texture != nullptr ? texture->Level0 : nullptr;
    }
    static uint32_t PixelAt(const D3D9FakeObject* o, int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, &o->Pixels[size_t(y) * size_t(o->Pitch) + size_t(x) * 4], 4);
        return v;
    }
    static void PutPixel(D3D9FakeObject* o, int x, int y, uint32_t v) {
        std::memcpy(&o->Pixels[size_t(y) * size_t(o->Pitch) + size_t(x) * 4], &v, 4);
    }
};

// The device copies only between render targets: a plain graph used to be
// refused, so a fade started from a black graph and a movie frame the YUV
// filter drew never left its work texture.
TEST_F(D3D9PictureTest, TheScreenCopiedIntoAPlainGraphArrivesThroughAReadBack) {
    const int graph = Graphics_Image_CreateEmptyGraph(D9PIC_WIDTH, D9PIC_HEIGHT, 1);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_GetGraphEntry(graph, nullptr)->Shared->Format.Drawable, 0);
    auto* screen = static_cast<D3D9FakeObject*>(Graphics_D3D9_OwnDrawScreenSurface());
    ASSERT_NE(screen, nullptr);
    PutPixel(screen, 12, 7, 0xFF5A3C1Eu);
    PutPixel(screen, D9PIC_WIDTH - 1, D9PIC_HEIGHT - 1, 0xFF102030u);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_CopyDrawScreenRectToGraph(0, 0, D9PIC_WIDTH, D9PIC_HEIGHT, graph), 0);
    EXPECT_TRUE(fake_.Called("GetRenderTargetData"));
    const D3D9FakeObject* texels = Level0Of(graph);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(PixelAt(texels, 12, 7) & 0xFFFFFFu, 0x5A3C1Eu);
    EXPECT_EQ(PixelAt(texels, D9PIC_WIDTH - 1, D9PIC_HEIGHT - 1) & 0xFFFFFFu, 0x102030u);
    for (const D3D9_SYSMEM_ENTRY& e : D3D9SurfacePool.Entries) EXPECT_EQ(e.InUse, 0) << "the staging goes back";
    Graphics_DeleteGraphHandle(graph);
}

}  // namespace
