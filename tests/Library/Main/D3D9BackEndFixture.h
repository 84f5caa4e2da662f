// The fixture of the Direct3D 9 back end's tests on the recording device: a
// fresh back end at 640 x 480 in 32 bits, drawing white and unfaded over the
// whole screen, started when a test asks; the device, the state cache and
// the front end's record are put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/D3D9FakeDevice.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvD3D9.h"
#include "TvGraphFilterHwPass.h"

class D3D9BackEndFixture : public ::testing::Test {
protected:
    static constexpr int Width = 640, Height = 480;

    void SetUp() override {
        // A suite that unpacked the base shader archive and ended without the
        // back end's end leaves it unpacked: a test's own archive would then
        // never be read.
        Tovix::Graphics_D3D9_ShaderCode_Free();
        ResetRecords();
        D3D9Fake_SetScreen(Width, Height);
        Tovix::GraphicsState.Screen.CurrentFullScreenKind = 0;
    }
    void TearDown() override {
        if (Tovix::D3D9Objects.Device != nullptr) Tovix::Graphics_D3D9_EndGraphics();
        // A test that ends without a device still has the base shader archive
        // unpacked: after a later suite's library end and start the heap no
        // longer knows its blocks, and the next back end's end, freeing
        // them, stops the heap.
        Tovix::Graphics_D3D9_ShaderCode_Free();
        ResetRecords();
        // A device restore starts input again; the library's end, which a
        // test does not run, would end it.
        Tovix::InputSystem_Terminate();
    }
    static void ResetRecords() {
        using namespace Tovix;
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        std::memset(&D3D9State, 0, sizeof D3D9State);
        D3D9Batch.Count = 0;
    }
    // The device and its state as the back end's start-up leaves them.
    int Start() {
        const int result = Tovix::Graphics_D3D9_InitBackEnd();
        if (result == 0) Tovix::Graphics_D3D9_InitDeviceState();
        return result;
    }
    // The four floats of a register the device received.
    std::vector<float> DeviceFloats(int kind, int reg) const {
        std::vector<float> values(4);
        std::memcpy(values.data(), fake_.Constants[kind].data() + reg * 16, 16);
        return values;
    }

    TestPlatform_KeptGraphics kept_;
    D3D9FakeDevice fake_;
};

// The whole graphics system through the front end on the recording device:
// the back end's table in the Direct3D 9 slot, none for Direct3D 11, started
// at width x height in 32 bits. D3D9FrontEnd_ShutDown puts it all back.
inline void D3D9FrontEnd_StartUp(GraphicsTest_BackendTable& backend, GraphicsTest_BackendTable& noD3D11, int width,
                                 int height) {
    using namespace Tovix;
    backend.Table = D3D9Fake_BackendTable();
    noD3D11.Table = GRAPHICS_BACKEND{};
    GraphicsTest_StartHardware(width, height, GRAPHICS_API_D3D9);
}

inline void D3D9FrontEnd_ShutDown() {
    using namespace Tovix;
    GraphicsTest_ShutDown();
    D3D9Objects = D3D9_DEVICE_OBJECTS{};
    std::memset(&D3D9State, 0, sizeof D3D9State);
}

// The front end on the recording device with the back end's uploads in its
// table (the recording table leaves them out).
class D3D9UploadFrontEnd : public ::testing::Test {
protected:
    void StartUploads() {
        using namespace Tovix;
        D3D9FrontEnd_StartUp(backend_, noD3D11_, 320, 240);
        backend_.Table.BltImageToGraph = Graphics_D3D9_IsDxtConversionNeeded;
        backend_.Table.BltImageToTexturePieces = Graphics_D3D9_BltImageToTexturePieces;
    }
    void TearDown() override { D3D9FrontEnd_ShutDown(); }
    // The stand-in's texture (or cube) of the graph's first piece.
    static D3D9FakeObject* TextureOf(int graph) {
        using namespace Tovix;
        GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
        if (record == nullptr || record->Shared == nullptr) return nullptr;
        return D3D9FakeOf(Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])->Texture);
    }

    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{Tovix::GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{Tovix::GRAPHICS_API_D3D11};
};

// The front end on the recording device with shaders, and the filters'
// shader programs from the build's archive.
class D3D9FilterFrontEnd : public ::testing::Test {
protected:
    void StartFilters() {
        using namespace Tovix;
        D3D9FrontEnd_StartUp(backend_, noD3D11_, 320, 240);
        ASSERT_EQ(GraphicsState.ShadersUsable, 1);
        keptSource_ = Filter_SetShaderCodeSource(Fake11FilterShaderCode);
    }
    void TearDown() override {
        Tovix::GraphicsState.ShadersUsable = 0;
        D3D9FrontEnd_ShutDown();
        Tovix::Filter_SetShaderCodeSource(keptSource_);
    }

    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{Tovix::GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{Tovix::GRAPHICS_API_D3D11};
    Tovix::FILTER_SHADER_CODE_SOURCE keptSource_ = nullptr;
};
