// The graphics system started on the Direct3D 11 stand-in, for tests of the
// draw path: a screen of a chosen size, plain white graphs, and the draws
// that one step of drawing hands the device.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvBaseImage.h"
#include "TvD3D11Pipeline.h"
#include "TvHandle.h"

// Where the device puts a world point, in draw-screen pixels: the front
// end's world and view, then the projection the vertex shaders read
// (transform floats 16-31, one column of the row-vector matrix in each
// register) and the viewport in force. z is the depth.
inline Tovix::Vector3D D3D11Fake_DevicePixelOf(const Tovix::Vector3D& world) {
    using namespace Tovix;
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    const auto times = [](const double* row, const Matrix4F& m, double* out) {
        for (int c = 0; c < 4; ++c) out[c] = row[0] * m.m[0][c] + row[1] * m.m[1][c] + row[2] * m.m[2][c] + row[3] * m.m[3][c];
    };
    const double point[4] = {world.x, world.y, world.z, 1.0};
    double placed[4], viewed[4], clip[4];
    times(point, t.WorldF, placed);
    times(placed, t.ViewF, viewed);
    const float* columns = D3D11Shaders.Common[D3D11_CB_TRANSFORM]->Data + 16;
    for (int c = 0; c < 4; ++c) {
        clip[c] = 0.0;
        for (int r = 0; r < 4; ++r) clip[c] += viewed[r] * columns[c * 4 + r];
    }
    const D3D11_VIEWPORT_& v = D3D11DeviceState.Viewport;
    return Vector3D{v.X + (clip[0] / clip[3] + 1.0) * 0.5 * v.Width, v.Y + (1.0 - clip[1] / clip[3]) * 0.5 * v.Height,
                    clip[2] / clip[3]};
}

class D3D11FakeGraphicsTest : public ::testing::Test {
protected:
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{Tovix::GRAPHICS_API_D3D11};

    // Starts Direct3D 11 on the stand-in (tests that first need the software
    // renderer start it later).
    void StartD3D11(int width, int height) {
        using namespace Tovix;
        backend.Table = Graphics_D3D11_MakeBackendTable();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(width, height, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
        started_ = true;
        Fake11.Draws.clear();
    }
    void TearDown() override {
        if (!started_) return;
        GraphicsTest_ShutDown();
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
    // A graph of one colour (0xAARRGGBB).
    static int MakeFilledGraph(int width, int height, uint32_t argb) {
        using namespace Tovix;
        BASEIMAGE image = {};
        EXPECT_EQ(BaseImage_CreateArgb8(width, height, &image), 0);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + size_t(y) * image.Pitch);
            for (int x = 0; x < width; ++x) row[x] = argb;
        }
        const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
        BaseImage_Release(&image);
        return graph;
    }
    // A shadow map as a game would have one, made on the device (nothing in
    // the system creates them: the record is made here); -1 when the device
    // cannot make it.
    static int MakeShadowMap(int width, int height, int bits) {
        using namespace Tovix;
        const int handle = Handle_Add(HANDLE_TYPE_SHADOWMAP, 0, -1);
        SHADOWMAP_HANDLE* record = Graphics_GetShadowMapEntry(handle, nullptr);
        if (record == nullptr) return -1;
        record->Width = width;
        record->Height = height;
        record->BitDepth = bits;
        return Graphics_D3D11_ShadowMap_Create_PF(record, nullptr) == 0 ? handle : -1;
    }
    // The draws one step makes, the batch flushed after it.
    static std::vector<FAKE11_DRAW> DrawsOf(const std::function<int()>& step) {
        Fake11.Draws.clear();
        EXPECT_EQ(step(), 0);
        EXPECT_EQ(Tovix::Graphics_D3D11_FlushBatch(-1, 0), 0);
        return Fake11.Draws;
    }

private:
    bool started_ = false;
};
