/*
 * Puts locks, threads and the current directory on top of the platform calls. A lock is entered
 * first and its taker recorded afterwards, so the record changes under the lock it describes. A
 * new thread parks itself in Thread_Run and calls its stored function once the creator resumes it.
 * A null Handle marks a record without a thread, and the priority, delete and validity calls test
 * for it.
 */
#include "TvThread.h"

#include "TvChar.h"
#include "TvFile.h"
#include "TvPlatform.h"

namespace Tovix {

namespace {

// The current directory travels through the platform as UTF-16 of at most
// 1,024 characters.
constexpr size_t DIRECTORY_UTF16_UNITS = 1024;

}  // namespace

int CriticalSection_Initialize(LOCK_RECORD* lock) {
    LockPlatform_Initialize(lock);
    lock->File[0] = 0;
    // No named file equals null, so the first taker that gives one has its path copied.
    lock->FileSource = nullptr;
    return 0;
}

int CriticalSection_Lock(LOCK_RECORD* lock, const char* file, int line) {
    const uint32_t self = ThreadPlatform_GetCurrentId();
    LockPlatform_Enter(lock);
    CriticalSection_RecordHolder(lock, file, line, self);
    return 0;
}

int CriticalSection_Unlock(LOCK_RECORD* lock) {
    LockPlatform_Leave(lock);
    return 0;
}

int CriticalSection_Delete(LOCK_RECORD* lock) {
    LockPlatform_Delete(lock);
    return 0;
}

void CriticalSection_RecordHolder(LOCK_RECORD* lock, const char* file, int line, uint32_t threadId) {
    // Pointers are compared, not texts: a buffer reused for another path would leave the old text
    // in File. A null file also comes this way and leaves File empty.
    if (file == nullptr || file != lock->FileSource) {
        int n = 0;
        if (file != nullptr) {
            for (; n < LOCK_RECORD_FILE_SIZE - 1 && file[n] != 0; ++n) lock->File[n] = file[n];
        }
        lock->File[n] = 0;
        lock->FileSource = file;
    }
    lock->Line = line;
    lock->ThreadId = threadId;
}

int Thread_Create(THREAD_RECORD* record, THREAD_FUNCTION function, void* parameter) {
    // Both fields must be set before the platform call, because the new thread reads them in
    // Thread_Run.
    record->Function = function;
    record->Parameter = parameter;
    return ThreadPlatform_Create(record);
}

void Thread_Run(THREAD_RECORD* record) {
    Thread_SuspendSelf();
    record->Function(record, record->Parameter);
}

int Thread_Resume(THREAD_RECORD* record) { return ThreadPlatform_Resume(record); }

void Thread_SuspendSelf() { ThreadPlatform_SuspendSelf(); }

void Thread_SetPriority(THREAD_RECORD* record, int level) {
    if (level < THREAD_PRIORITY_LEVEL_LOWEST || level > THREAD_PRIORITY_LEVEL_HIGHEST) return;
    if (record->Handle == nullptr) return;
    ThreadPlatform_SetPriority(record, level);
}

int Thread_GetPriority(THREAD_RECORD* record) {
    return record->Handle != nullptr ? ThreadPlatform_GetPriority(record) : -1;
}

void Thread_Sleep(int milliseconds) { ThreadPlatform_Sleep(milliseconds < 0 ? 0 : milliseconds); }

void Thread_Delete(THREAD_RECORD* record) {
    if (record->Handle != nullptr) ThreadPlatform_Close(record);
    // Clearing the handle makes a second delete do nothing and Thread_IsValid return 0.
    record->Handle = nullptr;
}

int Thread_IsValid(const THREAD_RECORD* record) { return record->Handle != nullptr ? 1 : 0; }

uint32_t Thread_GetCurrentId() { return ThreadPlatform_GetCurrentId(); }

int Platform_SetCurrentDirectory(const char16_t* path) {
    char16_t utf16[DIRECTORY_UTF16_UNITS];
    // Callers use the library's wide format and the platform UTF-16LE, so the path is converted on
    // the way in and, in the getter, on the way out.
    String_Convert(path, -1, File_WideFormat(), utf16, sizeof utf16, CHAR_CODE_UTF16LE);
    return FilePlatform_SetCurrentDirectory(utf16);
}

char16_t* Platform_GetCurrentDirectory(char16_t* buffer, size_t bufferSize) {
    char16_t utf16[DIRECTORY_UTF16_UNITS + 1];
    FilePlatform_GetCurrentDirectory(utf16, sizeof utf16);
    String_Convert(utf16, -1, CHAR_CODE_UTF16LE, buffer, bufferSize, File_WideFormat());
    return buffer;
}

}  // namespace Tovix
