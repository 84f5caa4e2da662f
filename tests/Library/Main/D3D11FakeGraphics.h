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
        SystemState.Initialised = 1;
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
