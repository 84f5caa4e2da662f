#include "startup/SystemCalls.h"

#include "TvPlatform.h"
#include "TvToolWindow.h"
#include "TvWindow.h"
#include "message/sound/MidiLibrary.h"
#include "common/FileHelpers.h"
#include "common/GameText.h"

using namespace Tovix;

namespace {

// What a machine without a memory query is taken to have free.
constexpr uint64_t ASSUMED_FREE_MEMORY = 1ull << 31;

std::string EnglishLanguage() { return "English"; }
int32_t DesktopBits() { return WindowPlatform_DesktopColorBits(); }
uint64_t FreeMemory() { return ASSUMED_FREE_MEMORY; }
bool KeepFont(const std::string&) { return true; }
void ForgetFont(const std::string&) {}

bool OpenWithShell(const std::string& path) {
    return Shell_OpenFile(Utf8ToWide(path.c_str()), Window_GetMainWindow()) == 0;
}

bool StartAgain(const std::string& commandLine) {
    char16_t program[PROGRAM_PATH_UNITS] = {};
    if (System_GetProgramPath(program, sizeof program) != 0) return false;
    return Shell_StartProgram(program, Utf8ToWide(commandLine.c_str())) == 0;
}

}  // namespace

const Game_SystemCalls DefaultSystemCalls = {GetExeFolderUtf8, EnglishLanguage,       DesktopBits,   FreeMemory, KeepFont,
                                             ForgetFont,       LoadMidiPlayerLibrary, OpenWithShell, StartAgain};
Game_SystemCalls SystemCalls = DefaultSystemCalls;
