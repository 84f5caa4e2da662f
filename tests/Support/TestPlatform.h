// Test helpers that differ between the headless platform and Windows.
#pragma once
#include <filesystem>
#include <string>

// Marks a quit as requested, as a quit message would; every message
// processing then reports it until TestPlatform_ClearQuit.
void TestPlatform_PostQuit();
void TestPlatform_ClearQuit();

// A fresh, empty directory for one test.
std::filesystem::path TestPlatform_MakeTempDirectory(const std::string& name);

// Reads a whole file as bytes.
std::string TestPlatform_ReadFile(const std::filesystem::path& path);
