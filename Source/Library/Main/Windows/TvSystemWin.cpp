// Windows platform back end: the entry points, events, clocks, dates,
// critical sections and threads, all through the loaded entry-point table.
#include "TvPlatform.h"
#include "TvThread.h"
#include "TvTimer.h"
#include "TvWinAPI.h"

namespace Tovix {

// Carries the portable layer's calls to Windows through WinAPI, one shared table of entry points
// filled at run time. The lock and thread functions, the code page query and event creation make
// sure the table is loaded before they use it. The other event calls, the clocks and the dates
// read it directly, so they count on an earlier load. Outside libraries are the exception: they go
// straight to the system loader. Results are turned into plain numbers, handles and records, so
// callers need no Windows types.
void EntryPlatform_EnsureLoaded() { WinAPI_EnsureLoaded(); }

int CodePagePlatform_GetOem() {
    WinAPI_EnsureLoaded();
    return WinAPI.GetOEMCPFunc ? int(WinAPI.GetOEMCPFunc()) : 0;
}

PLATFORM_EVENT EventPlatform_Create(int signalled) {
    WinAPI_EnsureLoaded();
    // The second argument makes this a manual-reset event: once set it stays signalled and lets
    // every waiter through until EventPlatform_Reset.
    return WinAPI.CreateEventAFunc(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
}
void EventPlatform_Set(PLATFORM_EVENT event) { WinAPI.SetEventFunc(event); }
void EventPlatform_Reset(PLATFORM_EVENT event) { WinAPI.ResetEventFunc(event); }
void EventPlatform_Wait(PLATFORM_EVENT event) { WinAPI.WaitForSingleObjectFunc(event, INFINITE); }
int EventPlatform_TimedWait(PLATFORM_EVENT event, int milliseconds) {
    // A negative time waits without limit, while 0 only tests the event and returns at once.
    const DWORD wait = milliseconds < 0 ? INFINITE : DWORD(milliseconds);
    // A timeout and a failed wait both give 0.
    return WinAPI.WaitForSingleObjectFunc(event, wait) == WAIT_OBJECT_0 ? 1 : 0;
}
void EventPlatform_Close(PLATFORM_EVENT event) { WinAPI.CloseHandleFunc(event); }

bool TimerPlatform_HasMultimediaTimer() {
    // One more try at loading the libraries that are still missing.
    if (WinAPI.WinmmModule == nullptr) {
        WinAPI.Loaded = 0;
        WinAPI_Load();
    }
    return WinAPI.WinmmModule != nullptr && WinAPI.timeGetTimeFunc != nullptr;
}

// The count is in milliseconds and wraps to 0 after about 49.7 days (2^32 ms), so intervals need
// unsigned subtraction.
uint32_t TimerPlatform_GetMultimediaTime() { return WinAPI.timeGetTimeFunc ? WinAPI.timeGetTimeFunc() : 0; }

// Asks for the finest resolution the device offers. The value returned has to go back to
// TimerPlatform_EndPeriod, since Windows pairs the two calls by period; 0 means nothing was begun.
uint32_t TimerPlatform_BeginPeriod() {
    TIMECAPS caps{};
    if (!WinAPI.timeGetDevCapsFunc || WinAPI.timeGetDevCapsFunc(&caps, sizeof caps) != TIMERR_NOERROR) return 0;
    WinAPI.timeBeginPeriodFunc(caps.wPeriodMin);
    return caps.wPeriodMin;
}

void TimerPlatform_EndPeriod(uint32_t period) {
    if (WinAPI.timeEndPeriodFunc) WinAPI.timeEndPeriodFunc(period);
}

uint64_t TimerPlatform_QueryFrequency() {
    LARGE_INTEGER frequency{};
    // 0 tells the caller that there is no usable counter, so it must be checked before dividing by
    // it.
    if (!WinAPI.QueryPerformanceFrequencyFunc || !WinAPI.QueryPerformanceFrequencyFunc(&frequency)) return 0;
    return uint64_t(frequency.QuadPart);
}

// Ticks become time only through the frequency: 30,000,000 ticks at 10,000,000 a second are 3
// seconds.
uint64_t TimerPlatform_QueryCounter() {
    LARGE_INTEGER count{};
    WinAPI.QueryPerformanceCounterFunc(&count);
    return uint64_t(count.QuadPart);
}

namespace {

// Months run from 1 to 12 and the year is whole, as Windows gives them; weekday and milliseconds
// are dropped.
void FromSystemTime(const SYSTEMTIME& time, DATEDATA* date) {
    date->Year = time.wYear;
    date->Mon = time.wMonth;
    date->Day = time.wDay;
    date->Hour = time.wHour;
    date->Min = time.wMinute;
    date->Sec = time.wSecond;
}

}  // namespace

void DatePlatform_GetLocal(DATEDATA* date) {
    SYSTEMTIME time{};
    WinAPI.GetLocalTimeFunc(&time);
    FromSystemTime(time, date);
}

void DatePlatform_FromFileTime(uint64_t fileTime, DATEDATA* date) {
    // FILETIME takes the low half first: 0x0000000100000002 becomes low 2, high 1.
    FILETIME utc{DWORD(fileTime), DWORD(fileTime >> 32)};
    FILETIME local{};
    SYSTEMTIME time{};
    WinAPI.FileTimeToLocalFileTimeFunc(&utc, &local);
    WinAPI.FileTimeToSystemTimeFunc(&local, &time);
    FromSystemTime(time, date);
}

// ---------------------------------------------------------------------------
// Locks and threads.

namespace {

CRITICAL_SECTION* SectionOf(LOCK_RECORD* lock) {
    // The section lives in the record's raw bytes; the build stops if they are too few for it.
    static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LOCK_RECORD::Section));
    return reinterpret_cast<CRITICAL_SECTION*>(lock->Section);
}

// The start routine of every library thread.
DWORD WINAPI Thread_StartStub(LPVOID parameter) {
    WinAPI_EnsureLoaded();
    // The record is the thread's only parameter, so it must stay alive while the thread uses it.
    Thread_Run(static_cast<THREAD_RECORD*>(parameter));
    return 0;
}

// Indexed by the portable level, 0 to 3, without a range check in ThreadPlatform_SetPriority. A
// Windows priority outside this table, such as THREAD_PRIORITY_ABOVE_NORMAL, reads back as -1.
const int PriorityOfLevel[4] = {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                THREAD_PRIORITY_HIGHEST};

}  // namespace

void LockPlatform_Initialize(LOCK_RECORD* lock) {
    WinAPI_EnsureLoaded();
    WinAPI.InitializeCriticalSectionFunc(SectionOf(lock));
}

// A critical section may be entered again by the thread that holds it; each entry needs its own
// LockPlatform_Leave.
void LockPlatform_Enter(LOCK_RECORD* lock) {
    WinAPI_EnsureLoaded();
    WinAPI.EnterCriticalSectionFunc(SectionOf(lock));
}

void LockPlatform_Leave(LOCK_RECORD* lock) {
    WinAPI_EnsureLoaded();
    WinAPI.LeaveCriticalSectionFunc(SectionOf(lock));
}

void LockPlatform_Delete(LOCK_RECORD* lock) {
    WinAPI_EnsureLoaded();
    WinAPI.DeleteCriticalSectionFunc(SectionOf(lock));
}

int ThreadPlatform_Create(THREAD_RECORD* record) {
    WinAPI_EnsureLoaded();
    DWORD threadId = 0;
    record->Handle = WinAPI.CreateThreadFunc(nullptr, 0, Thread_StartStub, record, 0, &threadId);
    record->ThreadId = threadId;
    return record->Handle != nullptr ? 0 : -1;
}

int ThreadPlatform_Resume(THREAD_RECORD* record) {
    WinAPI_EnsureLoaded();
    // ResumeThread gives the suspend count from before the call: 0 means the thread was not
    // suspended. From a count of 2 the result is 1, yet the thread stays suspended.
    return WinAPI.ResumeThreadFunc(record->Handle) != 0 ? 1 : 0;
}

void ThreadPlatform_SuspendSelf() {
    WinAPI_EnsureLoaded();
    // The call returns only after another thread resumes this one. The current-thread handle is a
    // pseudo handle and needs no closing.
    WinAPI.SuspendThreadFunc(WinAPI.GetCurrentThreadFunc());
}

void ThreadPlatform_SetPriority(THREAD_RECORD* record, int level) {
    WinAPI_EnsureLoaded();
    WinAPI.SetThreadPriorityFunc(record->Handle, PriorityOfLevel[level]);
}

int ThreadPlatform_GetPriority(THREAD_RECORD* record) {
    WinAPI_EnsureLoaded();
    const int priority = WinAPI.GetThreadPriorityFunc(record->Handle);
    for (int level = 0; level < 4; ++level) {
        if (PriorityOfLevel[level] == priority) return level;
    }
    return -1;
}

void ThreadPlatform_Sleep(int milliseconds) {
    WinAPI_EnsureLoaded();
    WinAPI.SleepFunc(DWORD(milliseconds));
}

void ThreadPlatform_Close(THREAD_RECORD* record) {
    WinAPI_EnsureLoaded();
    // Closing the handle does not end the thread; it only gives up this reference to it.
    WinAPI.CloseHandleFunc(record->Handle);
}

uint32_t ThreadPlatform_GetCurrentId() {
    WinAPI_EnsureLoaded();
    return WinAPI.GetCurrentThreadIdFunc();
}

// Outside libraries: loaded by their full path, so that only the file named
// is taken (never one of the same name found along the search path).
void* SharedLibraryPlatform_Load(const char16_t* path) {
    // The flag also makes the library's own dependencies be looked for in its folder first.
    return LoadLibraryExW(reinterpret_cast<LPCWSTR>(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* SharedLibraryPlatform_FindEntry(void* module, const char* name) {
    // A null module gives null, so the result of a failed load can be passed straight in.
    return module != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}

void SharedLibraryPlatform_Free(void* module) {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace Tovix
