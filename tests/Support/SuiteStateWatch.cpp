// Fails a test suite that leaves the shared library state different from how
// it found it. Suites share one process under Wine (and when the test program
// runs whole), so a suite that leaves a graph, an end request, another current
// folder, an open handle, a restore step of its own or a filled seam record
// behind breaks a later, unrelated one; the failure names the suite that did
// it rather than the one that falls over.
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
#include "TvInput.h"
#include "TvLog.h"
#include "TvSystem.h"
#include "TvWindow.h"
#include "common/GameGlobals.h"
#include "data/CommonEvent.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "lang/MessageLookup.h"
#include "picture/PictureList.h"
#include "startup/GameLinks.h"
#ifndef _WIN32
#include "Headless/TvHeadless.h"
#endif

namespace {

// The screen size the next start asks for, as it reads (none set reads as
// the default size).
std::string RequestedScreenSize() {
    int width = 0, height = 0;
    Tovix::Graphics_GetRequestedScreenSize(&width, &height);
    return std::to_string(width) + "x" + std::to_string(height);
}

// The game's own records: a later suite that runs events, draws a map or
// reads a save would find them.
void DescribeGameRecords(std::ostream& out) {
    out << " gameScreen=" << ::ScreenWidth << "x" << ::ScreenHeight << " language=" << ::InterfaceLanguage.load()
        << " testPlay=" << ::TestPlayFlag << " soft=" << ::SoftModeFlag << " pictures=" << ::PictureList.slots.size()
        << " commonEvents=" << ::CommonEventList.size() << " variables=" << ::VariableStore.VariableBanks.size() << "/"
        << ::VariableStore.StringVariables.size() << " map=" << ::ActiveMap.MapId << "/" << ::ActiveMap.Events.size();
}

std::string SuiteStateWatch_Describe() {
    using namespace Tovix;
    std::ostringstream out;
    std::error_code error;
    out << "folder=" << std::filesystem::current_path(error).string() << " initialised=" << LibraryState.Initialised
        << " endRequested=" << LibraryState.EndRequested << " quit=" << WindowState.QuitRequested << " transparent=" << std::hex
        << GraphicsState.Screen.TransparentColor << " background=" << GraphicsState.Screen.BackgroundColorSet << ":"
        << (GraphicsState.Screen.BackgroundRed << 16 | GraphicsState.Screen.BackgroundGreen << 8 |
            GraphicsState.Screen.BackgroundBlue)
        << std::dec << " requestedScreen=" << RequestedScreenSize() << " imageFlags=" << GraphicsState.Screen.NoAlphaFile
        << GraphicsState.Screen.NoPalette << GraphicsState.Screen.ColorKeyOff << " noHardware=" << GraphicsState.NoHardwareRequest
        << " noD3D11=" << GraphicsState.D3D11Forbidden << " alwaysRun=" << WindowState.Kept.AlwaysRun
        << " fontType=" << FontSystem.Default.Type << " fontSlots=" << FontSystem.CreateSettings.SlotCount
        // A blend graph left selected mixes a later suite's draws with it
        // (the graphics start clears it; a back end started on its own does not).
        << " blendGraph=" << (GraphicsState.Draw.BlendGraph > 0 ? "selected" : "none")
        // A test that finds input started sees another test's keys and pads.
        << " input=" << InputSystem.Initialized << " logOff=" << LogState.LogOutputDisabled << " restore="
        << (GraphicsState.RestoreFunction == nullptr || GraphicsState.RestoreFunction == Graphics_ReloadAllGraphs
                ? "library"
                : "own");
    DescribeGameRecords(out);
    // Handles in use, by type. A table started and left empty is no leak:
    // the file layer starts itself at its first open and the library's end
    // ends it, whoever started it.
    for (int type = 0; type < HANDLE_TYPE_COUNT; ++type) {
        if (HandleTables[type].Count != 0) out << " handles" << type << "=" << HandleTables[type].Count;
    }
    for (int api : {GRAPHICS_API_D3D9, GRAPHICS_API_D3D11}) {
        if (TestPlatform_DeviceOffered(api)) out << " deviceOffered" << api;
    }
#ifndef _WIN32
    // The stand-in desktop: a full-screen placement, a mode change or a DPI
    // read of a later suite would see a test's monitors or display mode.
    const DISPLAY_MODE mode = Headless_GetDisplayMode();
    out << " monitorsReplaced=" << Headless_MonitorsReplaced() << " displayMode=" << mode.Width << "x" << mode.Height
        << "x" << mode.ColorBits;
#endif
    for (const Game_LinkRecord& link : GameLinkRecords()) {
        if (std::memcmp(link.Record, link.Idle, link.Bytes) != 0) out << " linked:" << link.Name;
    }
    return out.str();
}

class SuiteStateWatch : public ::testing::EmptyTestEventListener {
    std::string Before;
    std::string Leaked;
    void OnTestSuiteStart(const ::testing::TestSuite&) override { Before = SuiteStateWatch_Describe(); }
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
        const std::string after = SuiteStateWatch_Describe();
        if (after == Before) return;
        // The suite is still the current one here, so the failure is the
        // suite's own and the program's result turns red.
        ADD_FAILURE() << "[ LEAK ] " << suite.name() << " left the shared state changed\n  before: " << Before
                      << "\n  after:  " << after;
        Leaked += std::string(" ") + suite.name();
    }
    // The summary counts tests only; the suites that leaked are named here.
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (!Leaked.empty()) std::printf("[  LEAKED  ] suites that left the shared state changed:%s\n", Leaked.c_str());
    }
};

const bool SuiteStateWatchInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteStateWatch);
    return true;
}();

}  // namespace
