// Reports, after each test suite, the shared library state the suite left
// different from how it found it. Suites share one process under Wine (and
// when the test program runs whole), so a suite that leaves a graph, an end
// request, another current folder or a filled seam record behind breaks a
// later, unrelated one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "Support/TestPlatform.h"
#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvHandle.h"
#include "TvSystem.h"
#include "TvWindow.h"
#include "common/GameGlobals.h"
#include "startup/GameLinks.h"

namespace {

std::string SuiteStateWatch_Describe() {
    using namespace Tovix;
    std::ostringstream out;
    std::error_code error;
    out << "folder=" << std::filesystem::current_path(error).string() << " initialised=" << LibraryState.Initialised
        << " endRequested=" << LibraryState.EndRequested << " quit=" << WindowState.QuitRequested << " transparent=" << std::hex
        << GraphicsState.Screen.TransparentColor << " background=" << GraphicsState.Screen.BackgroundColorSet << ":"
        << (GraphicsState.Screen.BackgroundRed << 16 | GraphicsState.Screen.BackgroundGreen << 8 |
            GraphicsState.Screen.BackgroundBlue)
        << std::dec << " gameScreen=" << ::ScreenWidth << "x" << ::ScreenHeight << " imageFlags=" << GraphicsState.Screen.NoAlphaFile
        << GraphicsState.Screen.NoPalette << GraphicsState.Screen.ColorKeyOff << " noHardware=" << GraphicsState.NoHardwareRequest
        << " noD3D11=" << GraphicsState.D3D11Forbidden << " fontType=" << FontSystem.Default.Type
        << " fontSlots=" << FontSystem.CreateSettings.SlotCount;
    for (int type = 0; type < HANDLE_TYPE_COUNT; ++type) {
        const HANDLE_TYPE_TABLE& table = HandleTables[type];
        if (table.Initialised || table.Count != 0) out << " handles" << type << "=" << table.Initialised << "/" << table.Count;
    }
    for (int api : {GRAPHICS_API_D3D9, GRAPHICS_API_D3D11}) {
        if (TestPlatform_DeviceOffered(api)) out << " deviceOffered" << api;
    }
    for (const Game_LinkRecord& link : GameLinkRecords()) {
        if (std::memcmp(link.Record, link.Idle, link.Bytes) != 0) out << " linked:" << link.Name;
    }
    return out.str();
}

class SuiteStateWatch : public ::testing::EmptyTestEventListener {
    std::string Before;
    void OnTestSuiteStart(const ::testing::TestSuite&) override { Before = SuiteStateWatch_Describe(); }
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
        const std::string after = SuiteStateWatch_Describe();
        if (after != Before) std::printf("[ LEAK     ] %s\n  before: %s\n  after:  %s\n", suite.name(), Before.c_str(), after.c_str());
    }
};

const bool SuiteStateWatchInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteStateWatch);
    return true;
}();

}  // namespace
