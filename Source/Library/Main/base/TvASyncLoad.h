// Asynchronous loading: queued load records run on a pool of loader threads
// (32 workers and one run-now thread that the main thread uses to have one
// load finish at once). Work that must run on the main thread is sent back as
// a request, which the main thread serves in short slices while the asking
// loader thread sleeps. Idle threads suspend themselves and are resumed by
// whoever gives them work.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvThread.h"

namespace Tovix {

constexpr int ASYNC_LOAD_WORKER_COUNT = 32;
constexpr int ASYNC_LOAD_THREAD_COUNT = ASYNC_LOAD_WORKER_COUNT + 1;
constexpr int ASYNC_LOAD_RUN_NOW_THREAD = ASYNC_LOAD_WORKER_COUNT;
constexpr int ASYNC_LOAD_TABLE_SIZE = 32768;
// The main thread serves requests for about this long per call.
constexpr int ASYNC_LOAD_REQUEST_SLICE_MS = 2;

struct ASYNC_LOAD_DATA;
using ASYNC_LOAD_CALLBACK = void (*)(ASYNC_LOAD_DATA* data);

// One queued load; its packed parameters follow the record.
struct ASYNC_LOAD_DATA {
    int Index;
    int Running;
    int* DonePointer;
    int AddTime;
    ASYNC_LOAD_CALLBACK Callback;
};

// The packed parameters of a load.
inline uint8_t* ASyncLoad_GetDataBuffer(ASYNC_LOAD_DATA* data) { return reinterpret_cast<uint8_t*>(data + 1); }

struct ASYNC_LOAD_THREAD {
    THREAD_RECORD Thread;
    int Exited;
    int Busy;
    int RequestPending;
    int WaitingForRequest;
    int Suspended;
    int SleepTime;
    ASYNC_LOAD_DATA* Load;
};

struct ASYNC_MAIN_REQUEST;
using ASYNC_MAIN_REQUEST_CALLBACK = int (*)(ASYNC_MAIN_REQUEST* request);

// A main-thread request; callers put their own parameters after it.
struct ASYNC_MAIN_REQUEST {
    ASYNC_MAIN_REQUEST_CALLBACK Callback;
    int ThreadIndex;
    int Result;
};

struct ASYNC_LOAD_STATE {
    ASYNC_LOAD_THREAD Threads[ASYNC_LOAD_THREAD_COUNT];
    int WorkerCount;
    int ActiveWorkerCount;
    int RequestedThreadCount;  // 0 when none was set
    int AwakeCount;
    int CloseFlag;
    uint32_t MainThreadId;
    ASYNC_LOAD_DATA* Table[ASYNC_LOAD_TABLE_SIZE];
    int DataCount;
    int UsedEnd;
    ASYNC_MAIN_REQUEST* Requests[ASYNC_LOAD_THREAD_COUNT];
    int RequestCount;
    int WaitingCount;
    int RunNowIndex;
    int RunNowRequest;
    int Initialised;
    LOCK_RECORD Lock;
};
extern ASYNC_LOAD_STATE ASyncLoadState;

int ASyncLoad_Initialize(uint32_t mainThreadId);
int ASyncLoad_SetupThreads(int logicalProcessorCount);
int ASyncLoad_SetThreadCount(int count);
ASYNC_LOAD_DATA* ASyncLoad_AllocData(int paramBytes);

// Packing: with a null buffer only the offset moves (to measure). Texts and
// blocks carry a 16-bit length prefix; one too long for it is refused (-1).
int ASyncLoad_PackInt(void* buffer, int* offset, int value);
int ASyncLoad_PackInt64(void* buffer, int* offset, int64_t value);
int ASyncLoad_PackString(void* buffer, int* offset, const char16_t* text);
int ASyncLoad_PackStruct(void* buffer, int* offset, const void* data, int bytes);
int ASyncLoad_UnpackInt(const void* buffer, int* offset);
int64_t ASyncLoad_UnpackInt64(const void* buffer, int* offset);
const char16_t* ASyncLoad_UnpackString(const void* buffer, int* offset);
const void* ASyncLoad_UnpackStruct(const void* buffer, int* offset, int* bytes);

int ASyncLoad_AddData(ASYNC_LOAD_DATA* data);
// 0, -1 when there is no record, -2 when onlyIfIdle and it is running.
int ASyncLoad_DeleteData(int index, int onlyIfIdle);
int ASyncLoad_GetDataCount();
int ASyncLoad_ProcessDataNow(int index);
int ASyncLoad_RequestMainThread(ASYNC_MAIN_REQUEST* request);
int ASyncLoad_ProcessMainThreadRequests();
int ASyncLoad_WakeThreads(int extra);
int ASyncLoad_IsMainThread();
int ASyncLoad_CloseThreads();
int ASyncLoad_Terminate();

}  // namespace Tovix
