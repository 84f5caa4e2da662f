#include "TvLibraryLock.h"

namespace Tovix {

LIBRARY_LOCK LibraryLock;

namespace {

const char GuardSourcePath[] = "Source/Library/Main/Windows/TvWindow";

void InitializeLock() {
    LibraryLock.Initialised = 1;
    // The set of events never changes while the lock lives: entries only
    // trade them as the queue moves.
    for (LIBRARY_LOCK_WAITER& waiter : LibraryLock.Waiters) waiter.Event = EventPlatform_Create();
    CriticalSection_Initialize(&LibraryLock.Guard);
}

// Removes the woken head of the queue, recycling its event to the free end.
void PopHead() {
    LIBRARY_LOCK& lock = LibraryLock;
    if (lock.Count > 1) {
        const PLATFORM_EVENT kept = lock.Waiters[0].Event;
        for (int i = 1; i < lock.Count; ++i) lock.Waiters[i - 1] = lock.Waiters[i];
        lock.Waiters[lock.Count - 1].Event = kept;
        lock.Waiters[lock.Count - 1].ThreadId = 0;
    }
    lock.Count -= 1;
}

}  // namespace

void LibraryLock_Enter() {
    EntryPlatform_EnsureLoaded();
    LIBRARY_LOCK& lock = LibraryLock;
    if (!lock.Initialised) InitializeLock();
    const uint32_t self = Thread_GetCurrentId();
    for (;;) {
        CriticalSection_Lock(&lock.Guard, GuardSourcePath, __LINE__);
        bool acquire = false;
        if (lock.Held) {
            acquire = lock.Owner == self;
        } else if (lock.Count == 0) {
            acquire = true;
        } else if (lock.Waiters[0].ThreadId == self) {
            PopHead();
            acquire = true;
        }
        if (acquire) {
            lock.Depth += 1;
            lock.Held = 1;
            lock.Owner = self;
            CriticalSection_Unlock(&lock.Guard);
            return;
        }
        // Line up behind the waiters already queued.
        if (lock.Count == LIBRARY_LOCK_MAX_WAITERS) {
            CriticalSection_Unlock(&lock.Guard);
            Thread_Sleep(1);
            continue;
        }
        LIBRARY_LOCK_WAITER& entry = lock.Waiters[lock.Count];
        entry.ThreadId = self;
        const PLATFORM_EVENT event = entry.Event;
        lock.Count += 1;
        CriticalSection_Unlock(&lock.Guard);
        EventPlatform_Wait(event);
        EventPlatform_Reset(event);
    }
}

void LibraryLock_Leave() {
    EntryPlatform_EnsureLoaded();
    LIBRARY_LOCK& lock = LibraryLock;
    CriticalSection_Lock(&lock.Guard, GuardSourcePath, __LINE__);
    bool handOver = false;
    if (lock.Depth == 1) {
        lock.Held = 0;
        lock.Owner = 0xFFFFFFFFu;
        handOver = lock.Count > 0;
    }
    lock.Depth -= 1;
    // The head's event is read under the guard: the queue may move as soon
    // as it is released.
    const PLATFORM_EVENT headEvent = handOver ? lock.Waiters[0].Event : nullptr;
    CriticalSection_Unlock(&lock.Guard);
    if (handOver) {
        EventPlatform_Set(headEvent);
        Thread_Sleep(0);
    }
}

void LibraryLock_Release() {
    LIBRARY_LOCK& lock = LibraryLock;
    if (!lock.Initialised) return;
    lock.Initialised = 0;
    for (LIBRARY_LOCK_WAITER& waiter : lock.Waiters) {
        if (waiter.Event != nullptr) EventPlatform_Close(waiter.Event);
        waiter.Event = nullptr;
    }
    CriticalSection_Delete(&lock.Guard);
}

}  // namespace Tovix
