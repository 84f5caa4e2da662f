// Test helpers that differ between the headless platform and Windows.
#pragma once
#include <filesystem>
#include <string>

#include "TvFontInternal.h"

// Marks a quit as requested, as a quit message would; every message
// processing then reports it until TestPlatform_ClearQuit.
void TestPlatform_PostQuit();
void TestPlatform_ClearQuit();

// A fresh, empty directory for one test.
std::filesystem::path TestPlatform_MakeTempDirectory(const std::string& name);

// Reads a whole file as bytes.
std::string TestPlatform_ReadFile(const std::filesystem::path& path);

// Settings a program makes before the library starts and that outlive the
// library's end (image load flags, the hardware request, the default font),
// kept by a test that starts and ends the library as a game does and put
// back after it, so that a later test in the same process starts from the
// same settings.
struct TestPlatform_LibrarySettings {
    int32_t NoAlphaFile, NoPalette, ColorKeyOff, NoHardwareRequest;
    Tovix::FONT_DEFAULT_SETTINGS FontDefault;
};
TestPlatform_LibrarySettings TestPlatform_SaveLibrarySettings();
void TestPlatform_RestoreLibrarySettings(const TestPlatform_LibrarySettings& settings);
