// The binding of the game's subsystems to one another. A subsystem asks its
// neighbours only through records of functions it declares itself (the
// map's MapHooks, the interpreter's InterpreterMap, the data's DataHooks,
// ...). Each record has an idle form, in place until the game starts, and
// one installer that fills every entry for the running game:
// Install<Subsystem>Links, in startup/<Subsystem>Links.cpp, fills every
// record of that subsystem.
#pragma once
#include <cstddef>
#include <span>

void InstallDataLinks();
void InstallInterpreterLinks();
void InstallMapLinks();
void InstallMessageLinks();
void InstallPictureLinks();

// Every installer above.
void InstallGameLinks();
// Every record back to its idle form, as before the game started.
void InstallIdleLinks();

// One record the installers fill: the record in use, its idle form and its
// size in bytes (a whole number of function pointers).
struct Game_LinkRecord {
    const char* Name;
    void* Record;
    const void* Idle;
    size_t Bytes;
};
std::span<const Game_LinkRecord> GameLinkRecords();
