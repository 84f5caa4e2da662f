// The clocks the player paces and counts by. They go through one replaceable
// record, so tests drive the frame loop, the frame counter and the replay on
// a clock of their own; the defaults are the library's timers.
#pragma once
#include <cstdint>

struct Game_Clock {
    int32_t (*Milliseconds)();
    uint64_t (*Microseconds)();
    // Sleeps about this many milliseconds.
    void (*Wait)(int32_t milliseconds);
};

extern Game_Clock GameClock;
// The library's timers, to put back after a test.
extern const Game_Clock LibraryClock;

inline int32_t ClockMilliseconds() { return GameClock.Milliseconds(); }
inline uint64_t ClockMicroseconds() { return GameClock.Microseconds(); }
inline void ClockWait(int32_t milliseconds) { GameClock.Wait(milliseconds); }
// Milliseconds from one clock stamp to a later one, right across the
// counter's wrap-around.
inline int32_t Elapsed(int32_t now, int32_t since) { return int32_t(uint32_t(now) - uint32_t(since)); }
