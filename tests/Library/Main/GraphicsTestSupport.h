// Starting the graphics system for a test in software mode, putting every
// setting the start-up changed back as a fresh process has it, and back-end
// tables that record what reaches them.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvD3D11.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvInput.h"
#include "TvD3D9.h"
#include "TvMath.h"
#include "TvMemImg.h"
#include "TvPlatform.h"
#include "TvSystem.h"

inline void GraphicsTest_StartSoftware(int width, int height, int bits) {
    using namespace Tovix;
    Graphics_SetHardwareRenderingFlag(0);
    Graphics_SetScreenMode(width, height, bits, 0);
    MemImg_SetDefaultKind(bits == 32 ? 1 : 0);
    MemImg_SetBlendMode(MEMIMG_BLEND_NONE, 0);
    ASSERT_EQ(Graphics_StartUp(), 0);
    LibraryState.Initialised = 1;
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
}

// The graphics system started on the hardware selector whose table the
// test put in place (a recording device's), at the screen size given.
inline void GraphicsTest_StartHardware(int width, int height, int api) {
    using namespace Tovix;
    Graphics_SetHardwareRenderingFlag(1);
    Graphics_SetScreenMode(width, height, 32, 0);
    ASSERT_EQ(Graphics_StartUp(), 0);
    LibraryState.Initialised = 1;
    ASSERT_EQ(GraphicsState.Api, api);
}

inline void GraphicsTest_ShutDown() {
    using namespace Tovix;
    Graphics_ShutDown();
    // A blend graph a test selected names a graph the end released. The
    // graphics start clears the selection, but a back end a later suite
    // starts on its own would mix its draws with it.
    GraphicsState.Draw.BlendGraph = -1;
    // A device restore or a frame's key query started input; the library's
    // end, which a test does not run, would end it.
    InputSystem_Terminate();
    LibraryState.Initialised = 0;
    TestPlatform_ForgetScreenMode();
    GraphicsState.Screen.TransparentColor = 0;
    Math_SetProjectionScreenSize(0, 0);
    MemImg_SetDefaultKind(0);
    Graphics_SetHardwareRenderingFlag(1);
}

// A copy of the table a selector picks, put into the selector's slot for the
// object's life and the slot's own table back after it: a test fills entries
// of the copy to record what reaches the back end.
class GraphicsTest_BackendTable {
public:
    explicit GraphicsTest_BackendTable(int api)
        : Table(*Tovix::Graphics_GetBackendTable(api)), api_(api), kept_(Tovix::Graphics_SetBackendTable(api, &Table)) {}
    ~GraphicsTest_BackendTable() { Tovix::Graphics_SetBackendTable(api_, kept_); }
    GraphicsTest_BackendTable(const GraphicsTest_BackendTable&) = delete;
    GraphicsTest_BackendTable& operator=(const GraphicsTest_BackendTable&) = delete;
    int Api() const { return api_; }

    Tovix::GRAPHICS_BACKEND Table;

private:
    int api_;
    const Tovix::GRAPHICS_BACKEND* kept_;
};

// The platform's table with the device's own start in a hardware selector's
// slot for the object's life. The test program otherwise draws in software
// however a test or a game asks (SoftwareByDefault.cpp).
class GraphicsTest_Device {
public:
    explicit GraphicsTest_Device(int api) : api_(api) {
        const Tovix::GRAPHICS_BACKEND* platform = Tovix::GraphicsPlatform_GetBackend(api);
        if (platform != nullptr) {
            table_ = *platform;
            table_.Startup = DeviceStart(api);
        }
        kept_ = Tovix::Graphics_SetBackendTable(api, platform != nullptr ? &table_ : nullptr);
    }
    ~GraphicsTest_Device() { Tovix::Graphics_SetBackendTable(api_, kept_); }
    GraphicsTest_Device(const GraphicsTest_Device&) = delete;
    GraphicsTest_Device& operator=(const GraphicsTest_Device&) = delete;
    const Tovix::GRAPHICS_BACKEND* Table() const { return &table_; }

    static int (*DeviceStart(int api))() {
        return api == Tovix::GRAPHICS_API_D3D11 ? Tovix::Graphics_D3D11_Startup : Tovix::Graphics_D3D9_Start;
    }

private:
    int api_;
    Tovix::GRAPHICS_BACKEND table_{};
    const Tovix::GRAPHICS_BACKEND* kept_;
};

// The back screen's pixels (0x00RRGGBB), row after row; empty when the
// screen cannot be locked.
inline std::vector<uint32_t> GraphicsTest_ReadBackScreen(int width, int height) {
    using namespace Tovix;
    const int32_t rect[4] = {0, 0, width, height};
    BASEIMAGE image{};
    if (Graphics_LockScreenImage(rect, &image, GRAPHICS_SCREEN_BACK, 0, 0, 1, 0) != 0) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(image.Pixels) +
                                                            ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < width; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
    Graphics_UnlockScreenImage();
    return pixels;
}
