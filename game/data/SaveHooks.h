// What the save manager asks of its neighbours: the steps of a load into the
// running game that belong to the sound, the graphics, the fonts, the map,
// the interpreter and the frame loop (SaveHooks, filled by the game's
// start-up in startup/DataLinks.cpp), and the machine's files and clock
// (SaveFileCalls, the library's by default; tests fail any step).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Game_SaveHooks {
    // A load into the running game, in this order (the parts are read
    // between ReleaseSavedSounds and ApplyLoadedState):
    // The live map's events and its running parallel common events go.
    void (*DropMapEvents)();
    // The location text of error messages names no interpreter (the
    // running ones are replaced).
    void (*ForgetRunningInterpreter)();
    // The BGM and the BGS stop.
    void (*StopMusic)();
    // Every loaded game graphic and library graph goes; the transition
    // screens are made again.
    void (*ReleaseGraphics)();
    // The next frame rebuilds the windows and sprites and resumes the
    // saved BGM and BGS.
    void (*RequestSceneRebuild)();
    // The game fonts are made again, the text drawer's caches cleared and
    // the icon list rebuilt.
    void (*ResetFonts)();
    // Test play: the common events are read again from the data folder,
    // their names indexed and pre-compiled.
    void (*ReloadCommonEvents)();
    // The sound entries of the BGM and BGS the (fresh) system state names
    // are released and the sound manager's lists emptied.
    void (*ReleaseSavedSounds)(int32_t bgm, int32_t bgs);
    // What the loaded system state holds takes effect: the player's byte,
    // the map's page check, the transition image, the font names; outside
    // test play the status overlay hides.
    void (*ApplyLoadedState)();
    // A replay start: the game restarts from the title.
    void (*RestartFromTitle)();
    // The running command's location line for error messages.
    std::string (*EventLocation)();
};

extern Game_SaveHooks SaveHooks;
extern const Game_SaveHooks IdleSaveHooks;

// Files and time as the save manager uses them. Paths are UTF-8.
struct Game_SaveFileCalls {
    // Free bytes for the caller on the disk of the folder; -1 when unknown.
    int64_t (*FreeBytes)(const std::string& folder);
    // A new file (an existing one is replaced); null on failure.
    void* (*OpenWrite)(const std::string& path);
    bool (*Write)(void* file, const void* data, size_t bytes);
    // The written bytes are on the disk.
    bool (*Flush)(void* file);
    bool (*Close)(void* file);
    // Renames `from` over `to`, replacing it.
    bool (*Replace)(const std::string& from, const std::string& to);
    void (*Remove)(const std::string& path);
    // The clock in seconds that seeds a save's scrambling.
    uint32_t (*Seconds)();
};

extern Game_SaveFileCalls SaveFileCalls;
extern const Game_SaveFileCalls LibrarySaveFileCalls;
