/*
 * Gives tests their file and screen access and keeps the library's process-wide state from leaking
 * between them. Settings and the graphics record are copied out before a test starts the library
 * and written back afterwards, while the file layer is ended only if the scope found it down. Each
 * restore relies on its save having run first. Reading the screen locks the back screen, converts
 * its pixels to one fixed layout and unlocks it again.
 */
#include "Support/TestPlatform.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvHandle.h"
#include "TvInput.h"
#include "TvLog.h"
#include "TvSound.h"
#include "TvSystem.h"
#include "TvWindow.h"

#ifdef _WIN32
#include <process.h>
#define TEST_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define TEST_PROCESS_ID getpid()
#endif

std::filesystem::path TestPlatform_MakeTempDirectory(const std::string& name) {
    // The process id keeps test programs running at the same time apart; the name keeps apart the
    // tests within one.
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / ("tovix-test-" + std::to_string(TEST_PROCESS_ID) + "-" + name);
    std::error_code ignored;
    // Leftovers from a run with the same id and name go first. A failed removal is ignored, but a
    // failed create_directories throws.
    std::filesystem::remove_all(directory, ignored);
    std::filesystem::create_directories(directory);
    return directory;
}

std::string TestPlatform_ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that can't be opened yields an empty string, so callers can't tell it from an empty
    // file.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void TestPlatform_PostQuit() {
    // Two marks are set here, and TestPlatform_ClearQuit has to undo both.
    Tovix::WindowState.QuitRequested = 1;
    Tovix::System_RequestEnd();
}

void TestPlatform_ClearQuit() {
    Tovix::WindowState.QuitRequested = 0;
    Tovix::System_ClearEndRequest();
}

TestPlatform_LibrarySettings TestPlatform_SaveLibrarySettings() {
    const Tovix::SCREEN_SETTINGS& screen = Tovix::GraphicsState.Screen;
    // Filled by position: the order must match the members of TestPlatform_LibrarySettings, as two
    // swapped int32_t values would compile unnoticed.
    return {screen.NoAlphaFile, screen.NoPalette, screen.ColorKeyOff, Tovix::GraphicsState.NoHardwareRequest,
            Tovix::GraphicsState.D3D11Forbidden, Tovix::WindowState.Kept.AlwaysRun, screen.DisplayChosen,
            screen.ChosenDisplayIndex, Tovix::FontSystem.Default, Tovix::FontSystem.CreateSettings,
            Tovix::LogState.LogOutputDisabled, Tovix::SoundOutputState.XAudio2Requested,
            Tovix::SoundOutputState.DirectSoundFamilyRequested, Tovix::SoundOutputState.AsioRequested,
            Tovix::SoundOutputState.WaveOutRequested, Tovix::InputSystem.UseDirectInput,
            Tovix::InputSystem.DirectInputDisabled};
}

void TestPlatform_RestoreLibrarySettings(const TestPlatform_LibrarySettings& settings) {
    Tovix::SCREEN_SETTINGS& screen = Tovix::GraphicsState.Screen;
    screen.NoAlphaFile = settings.NoAlphaFile;
    screen.NoPalette = settings.NoPalette;
    screen.ColorKeyOff = settings.ColorKeyOff;
    Tovix::GraphicsState.NoHardwareRequest = settings.NoHardwareRequest;
    Tovix::GraphicsState.D3D11Forbidden = settings.D3D11Forbidden;
    Tovix::WindowState.Kept.AlwaysRun = settings.AlwaysRun;
    screen.DisplayChosen = settings.DisplayChosen;
    screen.ChosenDisplayIndex = settings.ChosenDisplayIndex;
    Tovix::FontSystem.Default = settings.FontDefault;
    Tovix::FontSystem.CreateSettings = settings.FontCreate;
    Tovix::LogState.LogOutputDisabled = settings.LogOutputDisabled;
    Tovix::SoundOutputState.XAudio2Requested = settings.XAudio2Requested;
    Tovix::SoundOutputState.DirectSoundFamilyRequested = settings.DirectSoundFamilyRequested;
    Tovix::SoundOutputState.AsioRequested = settings.AsioRequested;
    Tovix::SoundOutputState.WaveOutRequested = settings.WaveOutRequested;
    Tovix::InputSystem.UseDirectInput = settings.UseDirectInput;
    Tovix::InputSystem.DirectInputDisabled = settings.DirectInputDisabled;
}

TestPlatform_KeptGraphics::TestPlatform_KeptGraphics() : kept_(new Tovix::GRAPHICS_STATE(Tovix::GraphicsState)) {}

TestPlatform_KeptGraphics::~TestPlatform_KeptGraphics() {
    Tovix::GraphicsState = *kept_;
    // The assignment also brings back the old table pointer, so it is dropped together with its
    // count.
    Tovix::GraphicsState.Screen.DisplayTable = nullptr;
    Tovix::GraphicsState.Screen.DisplayCount = 0;
}

TestPlatform_FileLayerScope::TestPlatform_FileLayerScope()
    : wasUp_(Tovix::HandleTables[Tovix::HANDLE_TYPE_FILE].Initialised != 0) {}

TestPlatform_FileLayerScope::~TestPlatform_FileLayerScope() {
    // An inner scope that finds the layer already up leaves it running for the outer one.
    if (!wasUp_) Tovix::File_Terminate();
}

void TestPlatform_ForgetScreenMode() {
    Tovix::SCREEN_SETTINGS& screen = Tovix::GraphicsState.Screen;
    screen.Width = screen.Height = screen.RequestedWidth = screen.RequestedHeight = 0;
    screen.ColorBits = 0;
    screen.BackgroundColorSet = 0;
    screen.BackgroundRed = screen.BackgroundGreen = screen.BackgroundBlue = 0;
}

std::vector<uint32_t> TestPlatform_ReadBackScreen(int width, int height) {
    const int32_t rect[4] = {0, 0, width, height};
    Tovix::BASEIMAGE image{};
    // Nothing was locked on this path, so it returns without unlocking.
    if (Tovix::Graphics_LockScreenImage(rect, &image, Tovix::GRAPHICS_SCREEN_BACK, 0, 0, 0, 0) != 0) return {};
    // Through the screen's own pixel format: a Direct3D 11 back buffer keeps
    // red first, a Direct3D 9 one blue first.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    const auto* rows = static_cast<const uint8_t*>(image.Pixels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t value = 0;
            // Rows are Pitch bytes apart, which may exceed the visible width: with a pitch of 2560
            // and 4 bytes a pixel, x 3 in row 2 lies at 2 * 2560 + 3 * 4 = 5132. A shorter pixel
            // leaves the rest of value zero.
            std::memcpy(&value, rows + ptrdiff_t(y) * image.Pitch + x * image.Format.BytesPerPixel,
                        size_t(image.Format.BytesPerPixel));
            int r = 0, g = 0, b = 0, alpha = 0;
            Tovix::ColorCode_ToRgba(&image.Format, value, &r, &g, &b, &alpha);
            // The top byte as the screen holds it (unused on most back buffers).
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                (value & 0xFF000000u) | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
    }
    Tovix::Graphics_UnlockScreenImage();
    return pixels;
}
