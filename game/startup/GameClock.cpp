/*
 * Wraps the library's timer calls in plain functions and fills two records with them: the
 * replaceable clock and the constant one to restore it from.
 */
#include "startup/GameClock.h"

#include "TvTimer.h"

namespace {
int32_t LibraryMilliseconds() { return Tovix::Timer_GetMilliseconds(); }
uint64_t LibraryMicroseconds() { return Tovix::Timer_GetMicroseconds(); }
void LibraryWait(int32_t milliseconds) { Tovix::Timer_Wait(milliseconds); }
}  // namespace

const Game_Clock LibraryClock = {LibraryMilliseconds, LibraryMicroseconds, LibraryWait};
Game_Clock GameClock = LibraryClock;
