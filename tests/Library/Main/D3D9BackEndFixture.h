// The fixture of the Direct3D 9 back end's tests on the recording device: a
// fresh back end at 640 x 480 in 32 bits, drawing white and unfaded over the
// whole screen, started when a test asks; the device, the state cache and
// the front end's record are put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/D3D9FakeDevice.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvD3D9.h"

class D3D9BackEndFixture : public ::testing::Test {
protected:
    static constexpr int Width = 640, Height = 480;

    void SetUp() override {
        ResetRecords();
        D3D9Fake_SetScreen(Width, Height);
        Tovix::GraphicsState.Screen.CurrentFullScreenKind = 0;
    }
    void TearDown() override {
        if (Tovix::D3D9Objects.Device != nullptr) Tovix::Graphics_D3D9_EndGraphics();
        ResetRecords();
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
