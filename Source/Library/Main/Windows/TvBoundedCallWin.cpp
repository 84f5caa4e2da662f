// The worker of a call that may never come back. Its state says who owns the
// call's data: the caller while the call runs or is back, the worker once the
// caller gave it up. One exchange decides between a call coming back and the
// caller giving it up, so exactly one side goes on with the data.
#include "TvBoundedCallWin.h"

#include <new>

namespace Tovix {

enum : LONG { WORKER_IDLE, WORKER_RUNNING, WORKER_BACK, WORKER_GIVEN_UP };

struct BOUNDED_CALL_WORKER {
    HANDLE Thread = nullptr;
    HANDLE Wake = nullptr;  // auto-reset: a call was posted, or the worker is to end
    HANDLE Back = nullptr;  // auto-reset: the posted call came back
    volatile LONG State = WORKER_IDLE;
    volatile LONG EndRequest = 0;
    BOUNDED_CALL_FUNCTION Call = nullptr;
    void* Data = nullptr;
    BOUNDED_CALL_RELEASE Release = nullptr;
    int Result = 0;
};

namespace {

volatile LONG GivenUpCalls = 0;

void FreeWorker(BOUNDED_CALL_WORKER* worker) {
    if (worker->Wake != nullptr) CloseHandle(worker->Wake);
    if (worker->Back != nullptr) CloseHandle(worker->Back);
    if (worker->Thread != nullptr) CloseHandle(worker->Thread);
    delete worker;
}

// Runs posted calls until asked to end, or until a call it comes back from
// was given up: then the data and the worker are its own to release.
DWORD WINAPI WorkerMain(void* parameter) {
    auto* worker = static_cast<BOUNDED_CALL_WORKER*>(parameter);
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    bool givenUp = false;
    while (!givenUp) {
        WaitForSingleObject(worker->Wake, INFINITE);
        if (worker->EndRequest) break;
        worker->Result = worker->Call(worker->Data);
        givenUp = InterlockedCompareExchange(&worker->State, WORKER_BACK, WORKER_RUNNING) == WORKER_GIVEN_UP;
        if (!givenUp) SetEvent(worker->Back);
    }
    if (givenUp && worker->Release != nullptr) worker->Release(worker->Data);
    if (com) CoUninitialize();
    if (givenUp) FreeWorker(worker);
    return 0;
}

}  // namespace

BOUNDED_CALL_WORKER* BoundedCall_CreateWorker() {
    auto* worker = new (std::nothrow) BOUNDED_CALL_WORKER;
    if (worker == nullptr) return nullptr;
    worker->Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    worker->Back = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (worker->Wake != nullptr && worker->Back != nullptr) {
        worker->Thread = CreateThread(nullptr, 0, WorkerMain, worker, 0, nullptr);
    }
    if (worker->Thread == nullptr) {
        FreeWorker(worker);
        return nullptr;
    }
    return worker;
}

void BoundedCall_DestroyWorker(BOUNDED_CALL_WORKER* worker) {
    if (worker == nullptr) return;
    worker->EndRequest = 1;
    SetEvent(worker->Wake);
    WaitForSingleObject(worker->Thread, INFINITE);
    FreeWorker(worker);
}

void BoundedCall_Post(BOUNDED_CALL_WORKER* worker, BOUNDED_CALL_FUNCTION call, void* data) {
    worker->Call = call;
    worker->Data = data;
    worker->State = WORKER_RUNNING;
    SetEvent(worker->Wake);
}

int BoundedCall_Wait(BOUNDED_CALL_WORKER* worker, DWORD milliseconds, int* result) {
    if (WaitForSingleObject(worker->Back, milliseconds) != WAIT_OBJECT_0) return 0;
    worker->State = WORKER_IDLE;
    *result = worker->Result;
    return 1;
}

int BoundedCall_GiveUp(BOUNDED_CALL_WORKER* worker, BOUNDED_CALL_RELEASE release, int* result) {
    // The release is in place before the exchange the worker reads it after.
    worker->Release = release;
    if (InterlockedCompareExchange(&worker->State, WORKER_GIVEN_UP, WORKER_RUNNING) == WORKER_RUNNING) {
        InterlockedIncrement(&GivenUpCalls);
        return 1;
    }
    // Back in the meantime: its event is set, or about to be.
    WaitForSingleObject(worker->Back, INFINITE);
    worker->State = WORKER_IDLE;
    *result = worker->Result;
    return 0;
}

int BoundedCall_Run(BOUNDED_CALL_WORKER* worker, BOUNDED_CALL_FUNCTION call, void* data, BOUNDED_CALL_RELEASE release,
                    DWORD milliseconds) {
    int result = 0;
    BoundedCall_Post(worker, call, data);
    if (BoundedCall_Wait(worker, milliseconds, &result) || !BoundedCall_GiveUp(worker, release, &result)) return result;
    return BOUNDED_CALL_GAVE_UP;
}

int BoundedCall_GivenUpCount() { return int(GivenUpCalls); }

}  // namespace Tovix
