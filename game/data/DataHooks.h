// What the game data asks of the event interpreter: the location line of its
// error reports and the variable reads of page conditions. The game's
// start-up fills every entry (startup/DataLinks.cpp); the idle record stands
// for a game with no interpreter running.
#pragma once
#include <cstdint>
#include <string>

struct Game_DataHooks {
    // The running command's location line for error reports (idle: empty).
    std::string (*EventLocation)();
    // The variable store's integer read of an encoded variable identifier
    // (idle: every identifier below 1000000 is the literal itself, anything
    // else 0).
    int32_t (*ReadVariableInt)(int32_t identifier);
};

extern Game_DataHooks DataHooks;
extern const Game_DataHooks IdleDataHooks;
