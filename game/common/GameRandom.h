// The game's one random source: a Lehmer generator (multiplier 16807, modulus
// 2^31 - 1) over a process-wide seed. Every random draw of the game runtime
// goes through it, so a replay that restores the seed replays the game.
#pragma once
#include <cstdint>

enum : int32_t {
    GAME_RANDOM_NEXT = 0,      // advance; the new seed, 1 to 2,000,000,000
    GAME_RANDOM_CURRENT = 1,   // the current seed (any mode but 0 and 2)
    GAME_RANDOM_SET_SEED = 2,  // the seed becomes the value
};

// Whatever the mode, a result of 0 first re-seeds from the tick count of the
// game clock (GameClock.h) and returns that instead. The seed is made from the
// tick count at the first call.
int32_t GameRandom(int32_t mode, int32_t value = 0);
