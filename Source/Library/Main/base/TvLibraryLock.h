// The library-wide re-entrant lock that serialises initialisation, end and
// message processing. Waiting threads are served strictly in arrival order.
#pragma once
#include <cstdint>

#include "TvPlatform.h"
#include "TvThread.h"

namespace Tovix {

constexpr int LIBRARY_LOCK_MAX_WAITERS = 4096;

struct LIBRARY_LOCK_WAITER {
    uint32_t ThreadId;
    PLATFORM_EVENT Event;
};

struct LIBRARY_LOCK {
    int Depth;
    int Held;
    uint32_t Owner;  // holder's thread; 0xFFFFFFFF after the last release
    LIBRARY_LOCK_WAITER Waiters[LIBRARY_LOCK_MAX_WAITERS];
    int Initialised;
    int Count;
    LOCK_RECORD Guard;
};
extern LIBRARY_LOCK LibraryLock;

void LibraryLock_Enter();
void LibraryLock_Leave();
// Closes the events and the guard; the next Enter creates them anew.
void LibraryLock_Release();

}  // namespace Tovix
