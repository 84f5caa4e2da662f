// Test helpers that differ between the headless platform and Windows.
#pragma once
#include <filesystem>
#include <string>

// Makes the next message processing on this thread see a quit.
void TestPlatform_PostQuit();

// A fresh, empty directory for one test.
std::filesystem::path TestPlatform_MakeTempDirectory(const std::string& name);

// Reads a whole file as bytes.
std::string TestPlatform_ReadFile(const std::filesystem::path& path);
