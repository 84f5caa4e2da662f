// The game settings (Game.dat) that characters and the map read.
#pragma once
#include <cstdint>

#include "data/BasicInfo.h"
#include "data/DataVersions.h"

enum : int32_t {
    BASIC_BYTE_GRAPHIC_DIRECTIONS = 1,
    BASIC_BYTE_MOVE_DIRECTIONS = 2,
    BASIC_BYTE_SHADOWS = 5,
    BASIC_BYTE_PATTERN_COUNT = 7,
    BASIC_BYTE_FULL_CELL_STEPS = 8,
    BASIC_BYTE_PLAYER_TWO_ROWS = 9,
    BASIC_BYTE_ANIMATION_LOOP = 34,
    BASIC_SHORT_FIRST_PLAYER_SPEED = 1,
    BASIC_SHORT_FIRST_EVENT_SPEED = 2,
};

inline int32_t PatternCount() { return BasicByte(BASIC_BYTE_PATTERN_COUNT); }
inline int32_t MoveDirectionCount() { return BasicByte(BASIC_BYTE_MOVE_DIRECTIONS); }
inline bool FullCellSteps() { return BasicByte(BASIC_BYTE_FULL_CELL_STEPS) == 1; }
inline bool AnimationLoops() { return BasicByte(BASIC_BYTE_ANIMATION_LOOP) != 0; }
// Quarter pixels a frame for speed 0-6: the player-and-party table or the
// events' table.
inline int32_t SpeedTableEntry(bool playerOrParty, int32_t speed) {
    const int32_t first = playerOrParty ? BASIC_SHORT_FIRST_PLAYER_SPEED : BASIC_SHORT_FIRST_EVENT_SPEED;
    return BasicShort(first + 2 * speed);
}
// The map shake's pixel multiplier.
inline int32_t MapShakeMultiplier() { return BasicByte(BASIC_BYTE_TILE_SIZE); }
