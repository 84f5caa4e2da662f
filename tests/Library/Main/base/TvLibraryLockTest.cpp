/*
 * Exercises a re-entrant lock that hands itself to waiting threads in order of arrival, through
 * its enter and leave calls and the fields of the one global LibraryLock. The main thread takes
 * the lock first, starts other threads, and polls the queue count until they are waiting, so the
 * releases that follow happen in a known state. The tests share that global, so each one has to
 * end with the lock free and the queue empty.
 */
#include "TvLibraryLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Tovix;

namespace {

// Reads the count under the lock's own Guard, because other threads may be changing the queue at
// that moment.
int QueuedWaiters() {
    CriticalSection_Lock(&LibraryLock.Guard, "test", __LINE__);
    const int count = LibraryLock.Count;
    CriticalSection_Unlock(&LibraryLock.Guard);
    return count;
}

// Polls once a millisecond and gives up after five seconds, so a thread that fails to queue makes
// the test fail and not hang.
bool WaitForQueue(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (QueuedWaiters() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(LibraryLock, NestedEntriesHoldTheLockUntilTheLastLeave) {
    LibraryLock_Enter();
    LibraryLock_Enter();
    LibraryLock_Enter();
    EXPECT_EQ(LibraryLock.Depth, 3);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        LibraryLock_Enter();
        entered = true;
        LibraryLock_Leave();
    });
    ASSERT_TRUE(WaitForQueue(1));
    LibraryLock_Leave();
    LibraryLock_Leave();
    // Two of three leaves are done, so Depth should be 1; the pause gives a wrongly woken thread
    // time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    LibraryLock_Leave();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(LibraryLock.Held, 0);
    EXPECT_EQ(LibraryLock.Owner, 0xFFFFFFFFu);
    EXPECT_EQ(LibraryLock.Depth, 0);
}

TEST(LibraryLock, WaitersAreServedInArrivalOrderEvenAgainstTheFormerOwner) {
    std::mutex orderMutex;
    std::string order;
    auto record = [&](char name) {
        std::lock_guard<std::mutex> guard(orderMutex);
        order += name;
    };
    LibraryLock_Enter();
    std::vector<std::thread> threads;
    for (char name : std::string("ABC")) {
        threads.emplace_back([&, name] {
            LibraryLock_Enter();
            record(name);
            LibraryLock_Leave();
        });
        // Waiting for the queue to grow before starting the next thread fixes the arrival order as
        // A, B, C.
        ASSERT_TRUE(WaitForQueue(int(threads.size())));
    }
    LibraryLock_Leave();
    // The releasing owner comes back at once and must line up behind C.
    LibraryLock_Enter();
    record('M');
    LibraryLock_Leave();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(order, "ABCM");
    EXPECT_EQ(LibraryLock.Count, 0);
}

TEST(LibraryLock, WorksAgainAfterItsResourcesWereReleased) {
    LibraryLock_Enter();
    LibraryLock_Leave();
    LibraryLock_Release();
    EXPECT_EQ(LibraryLock.Initialised, 0);
    EXPECT_EQ(LibraryLock.Waiters[0].Event, nullptr);
    LibraryLock_Enter();
    EXPECT_EQ(LibraryLock.Initialised, 1);
    EXPECT_NE(LibraryLock.Waiters[LIBRARY_LOCK_MAX_WAITERS - 1].Event, nullptr);
    std::thread other([] {
        LibraryLock_Enter();
        LibraryLock_Leave();
    });
    EXPECT_TRUE(WaitForQueue(1));
    LibraryLock_Leave();
    other.join();
    EXPECT_EQ(LibraryLock.Count, 0);
}

}  // namespace
