// The test program draws in software unless a test asks for a device.
// Under Wine the whole program is one process, and most suites start the
// library (or a whole game, which asks for hardware itself) expecting the
// software renderer's pixels and state. Before the first test each hardware
// selector's slot gets a copy of the platform's table without its start, so
// that start-up falls through to software as on a machine without the
// device; GraphicsTest_Device (GraphicsTestSupport.h) puts the platform's own
// table back for the test that wants it. The headless platform offers no
// device, so nothing changes there.
#include <gtest/gtest.h>

#include "Support/TestPlatform.h"
#include "TvD3D11.h"
#include "TvGraphicsBackend.h"
#include "TvD3D9.h"
#include "TvPlatform.h"

namespace {

Tovix::GRAPHICS_BACKEND SoftwareByDefaultTables[Tovix::GRAPHICS_API_D3D11 + 1];

class SoftwareByDefault : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        for (int api : {Tovix::GRAPHICS_API_D3D9, Tovix::GRAPHICS_API_D3D11}) {
            const Tovix::GRAPHICS_BACKEND* platform = Tovix::GraphicsPlatform_GetBackend(api);
            if (platform == nullptr) continue;
            SoftwareByDefaultTables[api] = *platform;
            SoftwareByDefaultTables[api].Startup = nullptr;
            Tovix::Graphics_SetBackendTable(api, &SoftwareByDefaultTables[api]);
        }
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        for (int api : {Tovix::GRAPHICS_API_D3D9, Tovix::GRAPHICS_API_D3D11}) {
            Tovix::Graphics_SetBackendTable(api, Tovix::GraphicsPlatform_GetBackend(api));
        }
    }
};

const bool SoftwareByDefaultInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SoftwareByDefault);
    return true;
}();

}  // namespace

bool TestPlatform_DeviceOffered(int api) {
    const Tovix::GRAPHICS_BACKEND* slot = Tovix::Graphics_GetBackendTable(api);
    return slot != nullptr && slot->Startup != nullptr &&
           (slot->Startup == Tovix::Graphics_D3D11_Startup || slot->Startup == Tovix::Graphics_D3D9_Start);
}
