// Locks that record their taker, and library threads that start suspended by
// their own hand, over the lock and thread sections of the platform contract
// (TvPlatform.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace Tovix {

constexpr int LOCK_RECORD_FILE_SIZE = 512;

struct LOCK_RECORD {
    // The platform's re-entrant critical section lives here.
    alignas(8) unsigned char Section[64];
    // The last taker: its source file (cut to 511 characters), line and thread.
    char File[LOCK_RECORD_FILE_SIZE];
    int Line;
    uint32_t ThreadId;
    // The text last copied into File: takers pass constant source paths, so
    // the same pointer again means the same text and the copy is skipped.
    const char* FileSource;
};

struct THREAD_RECORD;
using THREAD_FUNCTION = void (*)(THREAD_RECORD* record, void* parameter);

struct THREAD_RECORD {
    THREAD_FUNCTION Function;
    void* Parameter;
    void* Handle;  // null when there is no thread
    uint32_t ThreadId;
};

enum : int {
    THREAD_PRIORITY_LEVEL_LOWEST = 0,
    THREAD_PRIORITY_LEVEL_BELOW_NORMAL = 1,
    THREAD_PRIORITY_LEVEL_NORMAL = 2,
    THREAD_PRIORITY_LEVEL_HIGHEST = 3,
};

int CriticalSection_Initialize(LOCK_RECORD* lock);
int CriticalSection_Lock(LOCK_RECORD* lock, const char* file, int line);
int CriticalSection_Unlock(LOCK_RECORD* lock);
int CriticalSection_Delete(LOCK_RECORD* lock);

int Thread_Create(THREAD_RECORD* record, THREAD_FUNCTION function, void* parameter);
int Thread_Resume(THREAD_RECORD* record);
void Thread_SuspendSelf();
void Thread_SetPriority(THREAD_RECORD* record, int level);
// The record's thread priority as one of the levels above (-1 when unknown).
int Thread_GetPriority(THREAD_RECORD* record);
void Thread_Sleep(int milliseconds);
void Thread_Delete(THREAD_RECORD* record);
int Thread_IsValid(const THREAD_RECORD* record);
uint32_t Thread_GetCurrentId();
// The body of every library thread, run by the back end on the new thread:
// it waits, suspended, until its creator resumes it, then runs the function.
void Thread_Run(THREAD_RECORD* record);

// The process's current directory, the path in the library's wide format.
int Platform_SetCurrentDirectory(const char16_t* path);
char16_t* Platform_GetCurrentDirectory(char16_t* buffer, size_t bufferSize);

// Stores the caller's file, line and thread in the lock after it was entered.
void CriticalSection_RecordHolder(LOCK_RECORD* lock, const char* file, int line, uint32_t threadId);

}  // namespace Tovix
