// The sound command (code 140): plays, loads, releases or stops the game's
// sounds (BGM, BGS, SE), chosen by a system-database sound number or by a
// file name, through the game's sound manager, which the interpreter
// reaches through InterpreterSound. The game's start-up fills every entry
// (startup/InterpreterLinks.cpp); the idle record stands for a game without
// sound.
#pragma once
#include <cstdint>
#include <string>

struct Game_EventRunner;

struct Game_InterpreterSound {
    // Number -1 stops the kind's sound; for a sound effect the fade is the
    // frames it waits and the key chooses its copy.
    void (*PlayOrStopSound)(int32_t kind, int32_t number, int32_t fade, int32_t startMs, int32_t key);
    bool (*LoadDatabaseSound)(int32_t kind, int32_t number);
    bool (*ReleaseSoundEntry)(int32_t kind, int32_t number);
    // Releases the cached sounds that are idle.
    void (*StopIdleSounds)();
    // A sound named by file: the entry number to play, or -10 when nothing
    // more is to be done.
    int32_t (*RunSoundOperation)(int32_t kind, int32_t fade, int32_t loop, int32_t volume, int32_t tempo,
                                 int32_t startMs, const std::string& name);
};
extern Game_InterpreterSound InterpreterSound;
extern const Game_InterpreterSound IdleInterpreterSound;

// Always 1: the command never waits.
uint8_t RunSoundCommand(Game_EventRunner& runner);
// Puts it into the dispatcher's command table.
void RegisterSoundCommandHandler();
