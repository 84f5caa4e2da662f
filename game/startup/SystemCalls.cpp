#include "startup/SystemCalls.h"

#include "TvPlatform.h"
#include "TvThread.h"
#include "message/MidiLibrary.h"
#include "startup/GameText.h"

using namespace Tovix;

namespace {

constexpr size_t FOLDER_UNITS = 1024;
// What a machine without a memory query is taken to have free.
constexpr uint64_t ASSUMED_FREE_MEMORY = 1ull << 31;

std::string CurrentFolder() {
    char16_t buffer[FOLDER_UNITS] = {};
    Platform_GetCurrentDirectory(buffer, sizeof buffer);
    std::string folder = WideToUtf8(buffer);
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

std::string EnglishLanguage() { return "English"; }
int32_t DesktopBits() { return WindowPlatform_DesktopColorBits(); }
uint64_t FreeMemory() { return ASSUMED_FREE_MEMORY; }
bool KeepFont(const std::string&) { return true; }
void ForgetFont(const std::string&) {}

}  // namespace

const Game_SystemCalls DefaultSystemCalls = {CurrentFolder, EnglishLanguage, DesktopBits, FreeMemory,
                                             KeepFont,      ForgetFont,      LoadMidiPlayerLibrary};
Game_SystemCalls SystemCalls = DefaultSystemCalls;
