// Headless platform: POSIX threads, locks, events and clocks in place of the
// Windows entry points.
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "TvChar.h"
#include "TvPlatform.h"
#include "TvThread.h"
#include "TvTimer.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

std::atomic<bool> MultimediaTimerAvailable{true};

uint64_t MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// A test's own timeline (Headless_SetTimeline): the clocks read it, and the
// sleeps of the thread that set it move it on instead of sleeping.
struct HEADLESS_TIMELINE {
    // Null means no timeline is set: the clocks then read the monotonic clock and sleeps are real.
    // The counter belongs to the caller of Headless_SetTimeline and has to outlive its use here.
    std::atomic<uint64_t*> Nanoseconds{nullptr};
    pthread_t Owner{};
    int SleptMilliseconds = 0;
};
HEADLESS_TIMELINE Timeline;

uint64_t ClockNanoseconds() {
    const uint64_t* timeline = Timeline.Nanoseconds.load();
    return timeline != nullptr ? *timeline : MonotonicNanoseconds();
}

// Returns true when the timeline took the sleep; false sends ThreadPlatform_Sleep on to a real
// one, as for a thread other than the owner. A 16 ms sleep adds 16000000 to the counter and 16 to
// the total.
bool SleepOnTimeline(int milliseconds) {
    uint64_t* timeline = Timeline.Nanoseconds.load();
    if (timeline == nullptr || !pthread_equal(pthread_self(), Timeline.Owner)) return false;
    // A negative value would wrap to a huge step in the unsigned product, so zero and negative
    // sleeps count as done but move nothing.
    if (milliseconds > 0) {
        *timeline += uint64_t(milliseconds) * 1000000u;
        Timeline.SleptMilliseconds += milliseconds;
    }
    return true;
}

// A manual-reset event; its condition runs on the monotonic clock so that
// timed waits do not follow changes of the wall clock.
struct HeadlessEvent {
    pthread_mutex_t Mutex = PTHREAD_MUTEX_INITIALIZER;
    // Choosing the clock takes attributes, which a static initialiser cannot give;
    // EventPlatform_Create sets this up.
    pthread_cond_t Condition;
    bool Signalled = false;
};

// Thread state shared by the thread and its record; whichever of the two
// lets go last frees it.
struct HeadlessThread {
    pthread_t Thread;
    pthread_mutex_t Mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t Condition = PTHREAD_COND_INITIALIZER;
    int SuspendCount = 0;
    int Priority = THREAD_PRIORITY_LEVEL_NORMAL;
    // One reference is for the running thread, given back at the end of ThreadStartStub, and one
    // for the record, given back by ThreadPlatform_Close.
    std::atomic<int> References{2};
    THREAD_RECORD* Record;
    uint32_t ThreadId = 0;
};

thread_local HeadlessThread* CurrentThread = nullptr;
std::atomic<uint32_t> NextThreadId{1};
thread_local uint32_t CurrentThreadId = 0;

void ReleaseThread(HeadlessThread* thread) {
    // fetch_sub returns the count before the decrement, so the caller that reads 1 held the last
    // reference.
    if (thread->References.fetch_sub(1) == 1) delete thread;
}

void* ThreadStartStub(void* argument) {
    auto* thread = static_cast<HeadlessThread*>(argument);
    // Both thread locals are set before Thread_Run, so code running in it can suspend itself and
    // sees the same id as the record.
    CurrentThread = thread;
    CurrentThreadId = thread->ThreadId;
    Thread_Run(thread->Record);
    CurrentThread = nullptr;
    ReleaseThread(thread);
    return nullptr;
}

pthread_mutex_t* SectionOf(LOCK_RECORD* lock) {
    // The mutex lives inside the record's own storage; the build stops on a platform whose mutex
    // would not fit.
    static_assert(sizeof(pthread_mutex_t) <= sizeof(LOCK_RECORD::Section));
    return reinterpret_cast<pthread_mutex_t*>(lock->Section);
}

}  // namespace

void Headless_SetMultimediaTimerAvailable(bool available) { MultimediaTimerAvailable = available; }

void EntryPlatform_EnsureLoaded() {}
int CodePagePlatform_GetOem() { return 932; }

PLATFORM_EVENT EventPlatform_Create(int signalled) {
    auto* event = new (std::nothrow) HeadlessEvent;
    if (event == nullptr) return nullptr;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // EventPlatform_TimedWait builds its deadline from the monotonic clock; measured on the
    // default realtime clock, that deadline would usually lie far in the past and end the wait at
    // once.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&event->Condition, &attributes);
    pthread_condattr_destroy(&attributes);
    event->Signalled = signalled != 0;
    return event;
}

void EventPlatform_Set(PLATFORM_EVENT event) {
    auto* e = static_cast<HeadlessEvent*>(event);
    pthread_mutex_lock(&e->Mutex);
    // Set under the mutex, so a waiter between its check and its wait cannot miss it; the
    // broadcast then wakes all waiters.
    e->Signalled = true;
    pthread_cond_broadcast(&e->Condition);
    pthread_mutex_unlock(&e->Mutex);
}

void EventPlatform_Reset(PLATFORM_EVENT event) {
    auto* e = static_cast<HeadlessEvent*>(event);
    pthread_mutex_lock(&e->Mutex);
    e->Signalled = false;
    pthread_mutex_unlock(&e->Mutex);
}

void EventPlatform_Wait(PLATFORM_EVENT event) { EventPlatform_TimedWait(event, -1); }

// Gives 1 when signalled and 0 on a timeout. Zero milliseconds only polls and a negative value
// waits without limit; the test timeline plays no part.
int EventPlatform_TimedWait(PLATFORM_EVENT event, int milliseconds) {
    auto* e = static_cast<HeadlessEvent*>(event);
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    if (milliseconds > 0) {
        until.tv_sec += milliseconds / 1000;
        until.tv_nsec += long(milliseconds % 1000) * 1000000L;
        // pthread_cond_timedwait refuses nanoseconds of a full second or more. 1500 ms from 10 s
        // 700000000 ns gives 11 s 1200000000 ns, carried to 12 s 200000000 ns.
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
    }
    pthread_mutex_lock(&e->Mutex);
    // Checked in a loop because a wait can wake without a signal; the absolute deadline keeps such
    // wakes from lengthening the wait.
    while (!e->Signalled && milliseconds != 0) {
        if (milliseconds < 0) pthread_cond_wait(&e->Condition, &e->Mutex);
        else if (pthread_cond_timedwait(&e->Condition, &e->Mutex, &until) == ETIMEDOUT) break;
    }
    const int signalled = e->Signalled ? 1 : 0;
    pthread_mutex_unlock(&e->Mutex);
    return signalled;
}

void EventPlatform_Close(PLATFORM_EVENT event) {
    auto* e = static_cast<HeadlessEvent*>(event);
    pthread_cond_destroy(&e->Condition);
    pthread_mutex_destroy(&e->Mutex);
    delete e;
}

bool TimerPlatform_HasMultimediaTimer() { return MultimediaTimerAvailable; }
// Milliseconds cut to 32 bits wrap to 0 after about 49.7 days, so times are to be compared by
// unsigned difference.
uint32_t TimerPlatform_GetMultimediaTime() { return uint32_t(ClockNanoseconds() / 1000000u); }
uint32_t TimerPlatform_BeginPeriod() { return 1; }
void TimerPlatform_EndPeriod(uint32_t) {}
uint64_t TimerPlatform_QueryFrequency() { return 1000000000u; }
uint64_t TimerPlatform_QueryCounter() { return ClockNanoseconds(); }

namespace {

void FromTm(const tm& t, DATEDATA* date) {
    date->Year = t.tm_year + 1900;
    date->Mon = t.tm_mon + 1;
    date->Day = t.tm_mday;
    date->Hour = t.tm_hour;
    date->Min = t.tm_min;
    date->Sec = t.tm_sec;
}

}  // namespace

void DatePlatform_GetLocal(DATEDATA* date) {
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    FromTm(local, date);
}

// The part below a second is dropped and the result is in local time. 116444736000000000 gives 0
// seconds, the start of 1970 in UTC; earlier times go negative, hence the signed type.
void DatePlatform_FromFileTime(uint64_t fileTime, DATEDATA* date) {
    // 100 ns units since 1601-01-01; 11644473600 s separate 1601 from 1970.
    const int64_t seconds = int64_t(fileTime / 10000000u) - 11644473600LL;
    const time_t when = time_t(seconds);
    tm local;
    localtime_r(&when, &local);
    FromTm(local, date);
}


void LockPlatform_Initialize(LOCK_RECORD* lock) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(SectionOf(lock), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void LockPlatform_Enter(LOCK_RECORD* lock) { pthread_mutex_lock(SectionOf(lock)); }
void LockPlatform_Leave(LOCK_RECORD* lock) { pthread_mutex_unlock(SectionOf(lock)); }
void LockPlatform_Delete(LOCK_RECORD* lock) { pthread_mutex_destroy(SectionOf(lock)); }

int ThreadPlatform_Create(THREAD_RECORD* record) {
    auto* thread = new (std::nothrow) HeadlessThread;
    if (thread == nullptr) return -1;
    thread->Record = record;
    thread->ThreadId = NextThreadId.fetch_add(1) + 0x10000;
    // The record is filled before pthread_create, because the new thread may run and read it
    // before that call returns.
    record->Handle = thread;
    record->ThreadId = thread->ThreadId;
    if (pthread_create(&thread->Thread, nullptr, ThreadStartStub, thread) != 0) {
        // No thread took over its reference, so the state is deleted directly instead of through
        // ReleaseThread.
        record->Handle = nullptr;
        delete thread;
        return -1;
    }
    pthread_detach(thread->Thread);
    return 0;
}

// Returns 1 if a suspend was undone and 0 if the thread was not suspended. Such an early resume is
// not saved up: a later suspend still blocks.
int ThreadPlatform_Resume(THREAD_RECORD* record) {
    auto* thread = static_cast<HeadlessThread*>(record->Handle);
    if (thread == nullptr) return 1;  // the call fails: reported as nonzero
    pthread_mutex_lock(&thread->Mutex);
    const int previous = thread->SuspendCount;
    if (previous > 0) {
        thread->SuspendCount -= 1;
        pthread_cond_broadcast(&thread->Condition);
    }
    pthread_mutex_unlock(&thread->Mutex);
    return previous != 0 ? 1 : 0;
}

void ThreadPlatform_SuspendSelf() {
    HeadlessThread* thread = CurrentThread;
    if (thread == nullptr) return;  // only library threads can be resumed
    pthread_mutex_lock(&thread->Mutex);
    // Blocks until resumes bring the count back to 0; the condition wait gives up the mutex so
    // that ThreadPlatform_Resume can take it.
    thread->SuspendCount += 1;
    while (thread->SuspendCount > 0) pthread_cond_wait(&thread->Condition, &thread->Mutex);
    pthread_mutex_unlock(&thread->Mutex);
}

void ThreadPlatform_SetPriority(THREAD_RECORD* record, int level) {
    static_cast<HeadlessThread*>(record->Handle)->Priority = level;
}

int ThreadPlatform_GetPriority(THREAD_RECORD* record) { return static_cast<HeadlessThread*>(record->Handle)->Priority; }

void ThreadPlatform_Sleep(int milliseconds) {
    if (SleepOnTimeline(milliseconds)) return;
    if (milliseconds <= 0) {
        sched_yield();
        return;
    }
    timespec wait{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left into wait when a signal interrupts it, so the loop sleeps
    // only the rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void ThreadPlatform_Close(THREAD_RECORD* record) { ReleaseThread(static_cast<HeadlessThread*>(record->Handle)); }

uint32_t ThreadPlatform_GetCurrentId() {
    // A thread not started here, such as the main thread, gets its id on its first call; 0 marks
    // that none was given.
    if (CurrentThreadId == 0) CurrentThreadId = NextThreadId.fetch_add(1) + 0x10000;
    return CurrentThreadId;
}

std::string Headless_ToNativePath(const char16_t* path) {
    char converted[8192];
    String_Convert(path, -1, CHAR_CODE_UTF16LE, converted, sizeof converted, CHAR_CODE_UTF8);
    std::string result(converted);
    for (char& c : result) {
        // In UTF-8 the backslash byte does not occur inside a longer sequence, so replacing single
        // bytes cannot damage other characters.
        if (c == '\\') c = '/';
    }
    return result;
}

// The headless build loads no outside library: every load fails, as a
// missing file would.
void* SharedLibraryPlatform_Load(const char16_t*) { return nullptr; }
void* SharedLibraryPlatform_FindEntry(void*, const char*) { return nullptr; }
void SharedLibraryPlatform_Free(void*) {}

void Headless_SetTimeline(uint64_t* nanoseconds) {
    Timeline.Owner = pthread_self();
    Timeline.SleptMilliseconds = 0;
    // Stored last, so a thread that sees the new pointer also sees the owner written above it.
    Timeline.Nanoseconds.store(nanoseconds);
}

uint64_t* Headless_GetTimeline() { return Timeline.Nanoseconds.load(); }

int Headless_GetTimelineSleptMilliseconds() { return Timeline.SleptMilliseconds; }

}  // namespace Tovix
