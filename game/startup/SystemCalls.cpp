#include "startup/SystemCalls.h"

#include "TvPlatform.h"
#include "TvToolWindow.h"
#include "TvWindow.h"
#include "message/sound/MidiLibrary.h"
#include "common/FileHelpers.h"
#include "common/GameText.h"

using namespace Tovix;

namespace {

constexpr size_t LANGUAGE_NAME_UNITS = 128;

std::string LocaleLanguage() {
    char16_t name[LANGUAGE_NAME_UNITS] = {};
    WindowPlatform_GetLocaleLanguageName(name, sizeof name);
    return WideToUtf8(name);
}

int32_t DesktopBits() { return WindowPlatform_DesktopColorBits(); }

// A system that does not tell its free memory is taken to have none to
// spare: the pre-load only saves reads, and holding archives in memory the
// machine may lack would cost more.
uint64_t FreeMemory() {
    uint64_t available = 0;
    return Window_GetAvailableMemory(&available) == 0 ? available : 0;
}

bool AddFont(const std::string& path) { return FontPlatform_AddPrivateFile(Utf8ToWide(path.c_str())) == 0; }
void RemoveFont(const std::string& path) { FontPlatform_RemovePrivateFile(Utf8ToWide(path.c_str())); }

bool OpenWithShell(const std::string& path) {
    return Shell_OpenFile(Utf8ToWide(path.c_str()), Window_GetMainWindow()) == 0;
}

bool StartAgain(const std::string& commandLine) {
    char16_t program[PROGRAM_PATH_UNITS] = {};
    if (System_GetProgramPath(program, sizeof program) != 0) return false;
    return Shell_StartProgram(program, Utf8ToWide(commandLine.c_str())) == 0;
}

}  // namespace

const Game_SystemCalls DefaultSystemCalls = {GetExeFolderUtf8, LocaleLanguage,        DesktopBits,   FreeMemory, AddFont,
                                             RemoveFont,       LoadMidiPlayerLibrary, OpenWithShell, StartAgain};
Game_SystemCalls SystemCalls = DefaultSystemCalls;
