/*
 * Exercises the lock, thread, event and current-directory functions from the outside. The thread
 * tests share a ThreadProbe with their worker: ProbeFunction counts its entry, waits for Release
 * and then sets Done, so a test can follow each stage. A created thread does not enter its
 * function until it is resumed, so the tests repeat Thread_Resume through WaitFor until it reports
 * 1. Probe and record live on the test's stack, which is why Done is awaited before Thread_Delete.
 */
#include "TvThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvPlatform.h"

using namespace Tovix;

namespace {

// Polls about once a millisecond. The condition is tested ahead of the deadline, so one that
// already holds succeeds even with a limit of 0, and the steady clock keeps changes of the system
// time out of the limit.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(Lock, RecordsTheLastTakerWithTheFileCut) {
    LOCK_RECORD lock;
    CriticalSection_Initialize(&lock);
    EXPECT_STREQ(lock.File, "");
    // The recorded name keeps 511 characters, so the last 89 of these 600 are dropped.
    const std::string longPath(600, 'p');
    CriticalSection_Lock(&lock, longPath.c_str(), 77);
    EXPECT_EQ(std::string(lock.File), std::string(511, 'p'));
    EXPECT_EQ(lock.Line, 77);
    EXPECT_EQ(lock.ThreadId, Thread_GetCurrentId());
    CriticalSection_Unlock(&lock);
    // The holder stays recorded after the unlock.
    EXPECT_EQ(lock.Line, 77);
    CriticalSection_Delete(&lock);
}

TEST(Lock, IsReentrantAndExcludesOtherThreadsUntilTheLastUnlock) {
    LOCK_RECORD lock;
    CriticalSection_Initialize(&lock);
    CriticalSection_Lock(&lock, "outer", 1);
    // A lock that was not reentrant would hang the test here.
    CriticalSection_Lock(&lock, "inner", 2);
    std::atomic<bool> taken{false};
    std::thread other([&] {
        CriticalSection_Lock(&lock, "other", 3);
        taken = true;
        CriticalSection_Unlock(&lock);
    });
    // Gives the other thread time to reach the lock. If it starts late, taken is still false, so
    // slow scheduling cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken);
    // Undoes "inner" only: one of two holds is left, and the other thread must go on waiting.
    CriticalSection_Unlock(&lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken);
    CriticalSection_Unlock(&lock);
    // The lock may be deleted only after the other thread has left it.
    other.join();
    EXPECT_TRUE(taken);
    EXPECT_STREQ(lock.File, "other");
    CriticalSection_Delete(&lock);
}

// Atomic fields, because the test and the worker use them at the same time.
struct ThreadProbe {
    std::atomic<int> Runs{0};
    std::atomic<bool> Release{false};
    std::atomic<bool> Done{false};
};

void ProbeFunction(THREAD_RECORD*, void* parameter) {
    auto* probe = static_cast<ThreadProbe*>(parameter);
    probe->Runs += 1;
    while (!probe->Release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    probe->Done = true;
}

TEST(Thread, RunsItsFunctionOnlyAfterResume) {
    ThreadProbe probe;
    THREAD_RECORD record{};
    ASSERT_EQ(Thread_Create(&record, ProbeFunction, &probe), 0);
    EXPECT_EQ(Thread_IsValid(&record), 1);
    EXPECT_NE(record.ThreadId, 0u);
    // Long enough for a thread that started too early to show itself in Runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(probe.Runs, 0);
    // Resuming reports 0 until the thread has suspended itself, then 1.
    ASSERT_TRUE(WaitFor([&] { return Thread_Resume(&record) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return probe.Runs == 1; }));
    // A running thread was not suspended.
    EXPECT_EQ(Thread_Resume(&record), 0);
    probe.Release = true;
    ASSERT_TRUE(WaitFor([&] { return probe.Done.load(); }));
    Thread_Delete(&record);
    EXPECT_EQ(Thread_IsValid(&record), 0);
}

TEST(Thread, PriorityLevelsOutsideTheRangeAreIgnored) {
    ThreadProbe probe;
    THREAD_RECORD record{};
    ASSERT_EQ(Thread_Create(&record, ProbeFunction, &probe), 0);
    Thread_SetPriority(&record, THREAD_PRIORITY_LEVEL_BELOW_NORMAL);
    EXPECT_EQ(Thread_GetPriority(&record), THREAD_PRIORITY_LEVEL_BELOW_NORMAL);
    // A level other than a likely default was set first, so an ignored call can be told from a
    // reset.
    Thread_SetPriority(&record, 4);
    Thread_SetPriority(&record, -1);
    EXPECT_EQ(Thread_GetPriority(&record), THREAD_PRIORITY_LEVEL_BELOW_NORMAL);
    Thread_SetPriority(&record, THREAD_PRIORITY_LEVEL_LOWEST);
    EXPECT_EQ(Thread_GetPriority(&record), THREAD_PRIORITY_LEVEL_LOWEST);
    // Set before the resume, so the function passes its waiting loop at once.
    probe.Release = true;
    ASSERT_TRUE(WaitFor([&] { return Thread_Resume(&record) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return probe.Done.load(); }));
    Thread_Delete(&record);
}

TEST(Thread, CurrentIdsDifferBetweenThreads) {
    const uint32_t mine = Thread_GetCurrentId();
    EXPECT_EQ(Thread_GetCurrentId(), mine);
    uint32_t other = 0;
    // The join in the same statement makes the plain variable fit to read afterwards.
    std::thread([&] { other = Thread_GetCurrentId(); }).join();
    EXPECT_NE(other, mine);
    EXPECT_NE(other, 0u);
}

TEST(PlatformEvent, TimedWaitsEndWithTheSignalOrTheTime) {
    PLATFORM_EVENT event = EventPlatform_Create();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(EventPlatform_TimedWait(event, 0), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EventPlatform_TimedWait(event, 30), 0);
    // The 5 ms of slack allow for a timer that ends slightly early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EventPlatform_Set(event);
    });
    // The wait of -1 has to outlast the setter's 20 ms, so a 1 means the signal ended it.
    EXPECT_EQ(EventPlatform_TimedWait(event, -1), 1);
    setter.join();
    // Manual reset: it stays signalled until reset.
    EXPECT_EQ(EventPlatform_TimedWait(event, 0), 1);
    EventPlatform_Reset(event);
    EXPECT_EQ(EventPlatform_TimedWait(event, 1), 0);
    EventPlatform_Close(event);
    PLATFORM_EVENT signalled = EventPlatform_Create(1);
    EXPECT_EQ(EventPlatform_TimedWait(signalled, 0), 1);
    EventPlatform_Close(signalled);
}

TEST(CurrentDirectory, SetAndGetRoundTrip) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    // The current directory belongs to the whole process and is put back at the end for later
    // tests.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path directory = TestPlatform_MakeTempDirectory("cwd \u3042");
    ASSERT_EQ(Platform_SetCurrentDirectory(directory.u16string().c_str()), 0);
    char16_t buffer[1024];
    // Sizes are given in bytes, here 2,048 for 1,024 units.
    Platform_GetCurrentDirectory(buffer, sizeof buffer);
    // Compares the directories themselves, so another spelling of the same path still passes.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(std::u16string(buffer)), directory));
    // The plain-file streams read the same directory through the same path.
    char16_t plain[1024];
    ASSERT_EQ(PlainStream_GetDirectoryN(plain, sizeof plain), 0);
    EXPECT_EQ(std::u16string(plain), std::u16string(buffer));
    // A buffer too small for the directory is left empty, not cut.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(PlainStream_GetDirectoryN(small, sizeof small), -1);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(Platform_SetCurrentDirectory(u"no such directory here"), -1);
    std::filesystem::current_path(previous);
}

}  // namespace
