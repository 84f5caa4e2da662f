// Test helpers that differ between the headless platform and Windows.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TvFontInternal.h"

namespace Tovix {
struct GRAPHICS_STATE;
}

// Marks a quit as requested, as a quit message would; every message
// processing then reports it until TestPlatform_ClearQuit.
void TestPlatform_PostQuit();
void TestPlatform_ClearQuit();

// A fresh, empty directory for one test.
std::filesystem::path TestPlatform_MakeTempDirectory(const std::string& name);

// Reads a whole file as bytes.
std::string TestPlatform_ReadFile(const std::filesystem::path& path);

// Settings a program makes before the library starts and that outlive the
// library's end (image load flags, the hardware request and the ban on
// Direct3D 11 that a software game sets, the default font),
// kept by a test that starts and ends the library as a game does and put
// back after it, so that a later test in the same process starts from the
// same settings.
struct TestPlatform_LibrarySettings {
    int32_t NoAlphaFile, NoPalette, ColorKeyOff, NoHardwareRequest, D3D11Forbidden;
    int32_t AlwaysRun;  // a game's settings keep running while the window is inactive
    int32_t DisplayChosen, ChosenDisplayIndex;  // a game's start picks the monitor it opens on
    Tovix::FONT_DEFAULT_SETTINGS FontDefault;
    Tovix::FONT_CREATE_SETTINGS FontCreate;  // a game's message fonts set the glyph cache size
    int32_t LogOutputDisabled;  // a game's start turns the log off outside test play
    // A game's start requests XAudio2 and DirectInput.
    int32_t XAudio2Requested, DirectSoundFamilyRequested, AsioRequested, WaveOutRequested;
    int32_t UseDirectInput, DirectInputDisabled;
};
TestPlatform_LibrarySettings TestPlatform_SaveLibrarySettings();
void TestPlatform_RestoreLibrarySettings(const TestPlatform_LibrarySettings& settings);

// The graphics record, kept for a test that starts and ends the graphics
// system itself and put back after it (without the display table the end
// gave back). The record is the library's own: game tests keep it this way.
class TestPlatform_KeptGraphics {
public:
    TestPlatform_KeptGraphics();
    ~TestPlatform_KeptGraphics();
    TestPlatform_KeptGraphics(const TestPlatform_KeptGraphics&) = delete;
    TestPlatform_KeptGraphics& operator=(const TestPlatform_KeptGraphics&) = delete;

private:
    std::unique_ptr<Tovix::GRAPHICS_STATE> kept_;
};

// The library's File layer, which the first file a test opens starts when
// the library itself is not running: ended again at the end of the scope
// when it was not up at its start, so the next suite finds it as this one
// did (they share one process under Wine).
class TestPlatform_FileLayerScope {
public:
    TestPlatform_FileLayerScope();
    ~TestPlatform_FileLayerScope();
    TestPlatform_FileLayerScope(const TestPlatform_FileLayerScope&) = delete;
    TestPlatform_FileLayerScope& operator=(const TestPlatform_FileLayerScope&) = delete;

private:
    bool wasUp_;
};

// Whether a hardware selector's slot holds the platform's own table, which
// starts the device: the test program offers none unless a test asks
// (SoftwareByDefault.cpp).
bool TestPlatform_DeviceOffered(int api);

// Forgets the screen size, colour bits and background colour set before
// start-up, as a fresh process has none.
void TestPlatform_ForgetScreenMode();

// The 32-bit pixels of the back screen's top-left width x height, row by row,
// read through the library's screen lock; empty when the lock refuses.
std::vector<uint32_t> TestPlatform_ReadBackScreen(int width, int height);
