// The operating-system calls the start-up and the hot keys make directly
// (the program's folder, the locale's language, the desktop depth, free
// memory, private fonts, the MIDI player library, the shell's opening of a
// file and the program's restart). One replaceable record: tests and the
// headless build set what a machine would report.
#pragma once
#include <cstdint>
#include <string>

struct Game_SystemCalls {
    // The program's folder, UTF-8, with its final separator.
    std::string (*ExeFolder)();
    // The English name of the system default locale's language.
    std::string (*LocaleLanguageName)();
    int32_t (*DesktopColorBits)();
    uint64_t (*AvailablePhysicalMemory)();
    // A font file (UTF-8 path) for this process only; true when registered.
    bool (*AddPrivateFont)(const std::string& path);
    void (*RemovePrivateFont)(const std::string& path);
    // Loads the MIDI player library from the path; false when it does not load.
    bool (*LoadMidiLibrary)(const std::string& path);
    // Opens a file (UTF-8 path) with the program the system associates with
    // it, owned by the main window; true when the shell took it.
    bool (*OpenFileWithShell)(const std::string& path);
    // Starts the program's own executable again with the command line (UTF-8)
    // in the normal show state; true when it started. The caller then ends
    // this process.
    bool (*StartProgramAgain)(const std::string& commandLine);
};

extern Game_SystemCalls SystemCalls;
extern const Game_SystemCalls DefaultSystemCalls;
