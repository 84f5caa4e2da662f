// The operating-system calls the start-up and the hot keys make directly
// (the program's folder, the locale's language, the desktop depth, free
// memory, private fonts, the MIDI player library). One replaceable record:
// tests and the headless build set what a machine would report.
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
};

extern Game_SystemCalls SystemCalls;
extern const Game_SystemCalls DefaultSystemCalls;
