// Windows platform back end: events, clocks, dates, message processing,
// critical sections, threads and the current directory, all through the
// loaded entry-point table.
#include "../TvChar.h"
#include "../TvPlatform.h"
#include "../TvThread.h"
#include "../TvTimer.h"
#include "TvWinAPI.h"

namespace Tovix {

void Platform_EnsureLoaded() { WinAPI_EnsureLoaded(); }

int Platform_GetOemCodePage() {
    WinAPI_EnsureLoaded();
    return WinAPI.GetOEMCPFunc ? int(WinAPI.GetOEMCPFunc()) : 0;
}

PLATFORM_EVENT PlatformEvent_Create(int signalled) {
    WinAPI_EnsureLoaded();
    return WinAPI.CreateEventAFunc(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
}
void PlatformEvent_Set(PLATFORM_EVENT event) { WinAPI.SetEventFunc(event); }
void PlatformEvent_Reset(PLATFORM_EVENT event) { WinAPI.ResetEventFunc(event); }
void PlatformEvent_Wait(PLATFORM_EVENT event) { WinAPI.WaitForSingleObjectFunc(event, INFINITE); }
int PlatformEvent_TimedWait(PLATFORM_EVENT event, int milliseconds) {
    const DWORD wait = milliseconds < 0 ? INFINITE : DWORD(milliseconds);
    return WinAPI.WaitForSingleObjectFunc(event, wait) == WAIT_OBJECT_0 ? 1 : 0;
}
void PlatformEvent_Close(PLATFORM_EVENT event) { WinAPI.CloseHandleFunc(event); }

bool TimerPlatform_HasMultimediaTimer() {
    // One more try at loading the libraries that are still missing.
    if (WinAPI.WinmmModule == nullptr) {
        WinAPI.Loaded = 0;
        WinAPI_Load();
    }
    return WinAPI.WinmmModule != nullptr && WinAPI.timeGetTimeFunc != nullptr;
}

uint32_t TimerPlatform_GetMultimediaTime() { return WinAPI.timeGetTimeFunc ? WinAPI.timeGetTimeFunc() : 0; }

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
    if (!WinAPI.QueryPerformanceFrequencyFunc || !WinAPI.QueryPerformanceFrequencyFunc(&frequency)) return 0;
    return uint64_t(frequency.QuadPart);
}

uint64_t TimerPlatform_QueryCounter() {
    LARGE_INTEGER count{};
    WinAPI.QueryPerformanceCounterFunc(&count);
    return uint64_t(count.QuadPart);
}

namespace {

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
    static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LOCK_RECORD::Section));
    return reinterpret_cast<CRITICAL_SECTION*>(lock->Section);
}

// The start routine of every library thread: it suspends itself and runs its
// function only once its creator resumes it.
DWORD WINAPI Thread_StartStub(LPVOID parameter) {
    auto* record = static_cast<THREAD_RECORD*>(parameter);
    WinAPI_EnsureLoaded();
    WinAPI.SuspendThreadFunc(WinAPI.GetCurrentThreadFunc());
    record->Function(record, record->Parameter);
    return 0;
}

const int PriorityOfLevel[4] = {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                THREAD_PRIORITY_HIGHEST};

}  // namespace

int CriticalSection_Initialize(LOCK_RECORD* lock) {
    WinAPI_EnsureLoaded();
    WinAPI.InitializeCriticalSectionFunc(SectionOf(lock));
    lock->File[0] = 0;
    lock->FileSource = nullptr;
    return 0;
}

int CriticalSection_Lock(LOCK_RECORD* lock, const char* file, int line) {
    WinAPI_EnsureLoaded();
    const uint32_t self = WinAPI.GetCurrentThreadIdFunc();
    WinAPI.EnterCriticalSectionFunc(SectionOf(lock));
    CriticalSection_RecordHolder(lock, file, line, self);
    return 0;
}

int CriticalSection_Unlock(LOCK_RECORD* lock) {
    WinAPI_EnsureLoaded();
    WinAPI.LeaveCriticalSectionFunc(SectionOf(lock));
    return 0;
}

int CriticalSection_Delete(LOCK_RECORD* lock) {
    WinAPI_EnsureLoaded();
    WinAPI.DeleteCriticalSectionFunc(SectionOf(lock));
    return 0;
}

int Thread_Create(THREAD_RECORD* record, THREAD_FUNCTION function, void* parameter) {
    WinAPI_EnsureLoaded();
    record->Function = function;
    record->Parameter = parameter;
    DWORD threadId = 0;
    record->Handle = WinAPI.CreateThreadFunc(nullptr, 0, Thread_StartStub, record, 0, &threadId);
    record->ThreadId = threadId;
    return record->Handle != nullptr ? 0 : -1;
}

int Thread_Resume(THREAD_RECORD* record) {
    WinAPI_EnsureLoaded();
    return WinAPI.ResumeThreadFunc(record->Handle) != 0 ? 1 : 0;
}

void Thread_SuspendSelf() {
    WinAPI_EnsureLoaded();
    WinAPI.SuspendThreadFunc(WinAPI.GetCurrentThreadFunc());
}

void Thread_SetPriority(THREAD_RECORD* record, int level) {
    WinAPI_EnsureLoaded();
    if (level < THREAD_PRIORITY_LEVEL_LOWEST || level > THREAD_PRIORITY_LEVEL_HIGHEST) return;
    WinAPI.SetThreadPriorityFunc(record->Handle, PriorityOfLevel[level]);
}

int Thread_GetPriority(THREAD_RECORD* record) {
    WinAPI_EnsureLoaded();
    const int priority = WinAPI.GetThreadPriorityFunc(record->Handle);
    for (int level = 0; level < 4; ++level) {
        if (PriorityOfLevel[level] == priority) return level;
    }
    return -1;
}

void Thread_Sleep(int milliseconds) {
    WinAPI_EnsureLoaded();
    WinAPI.SleepFunc(DWORD(milliseconds < 0 ? 0 : milliseconds));
}

void Thread_Delete(THREAD_RECORD* record) {
    WinAPI_EnsureLoaded();
    if (record->Handle != nullptr) WinAPI.CloseHandleFunc(record->Handle);
    record->Handle = nullptr;
}

int Thread_IsValid(const THREAD_RECORD* record) { return record->Handle != nullptr ? 1 : 0; }

uint32_t Thread_GetCurrentId() {
    WinAPI_EnsureLoaded();
    return WinAPI.GetCurrentThreadIdFunc();
}

int Platform_SetCurrentDirectory(const char16_t* path) {
    WinAPI_EnsureLoaded();
    WCHAR utf16[1024];
    String_Convert(path, -1, DefaultWideFormat != 0 ? DefaultWideFormat : CHAR_CODE_UTF16LE, utf16, sizeof utf16,
                   CHAR_CODE_UTF16LE);
    return WinAPI_SetCurrentDirectory(utf16) ? 0 : -1;
}

char16_t* Platform_GetCurrentDirectory(char16_t* buffer, size_t bufferSize) {
    WinAPI_EnsureLoaded();
    WCHAR utf16[1025];
    utf16[0] = 0;
    const DWORD length = WinAPI_GetCurrentDirectory(1024, utf16);
    if (length == 0 || length >= 1024) utf16[0] = 0;
    String_Convert(utf16, -1, CHAR_CODE_UTF16LE, buffer, bufferSize,
                   DefaultWideFormat != 0 ? DefaultWideFormat : CHAR_CODE_UTF16LE);
    return buffer;
}

}  // namespace Tovix
