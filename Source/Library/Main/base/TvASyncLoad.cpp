/*
 * Runs queued load callbacks on a pool of suspended and resumed threads, and lets those threads
 * hand work back to the main thread. A record from ASyncLoad_AllocData enters the table through
 * ASyncLoad_AddData, which wakes a worker; the worker takes the oldest waiting record, runs its
 * callback unlocked, then deletes it. A callback that needs the main thread calls
 * ASyncLoad_RequestMainThread and sleeps until ASyncLoad_ProcessMainThreadRequests has answered,
 * so the main thread must keep calling that. Table, requests and thread records share one state
 * guarded by its Lock. The order is initialise, set up threads, add loads, close threads,
 * terminate.
 */
#include "TvASyncLoad.h"

#include "TvBase.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvTimer.h"
#include "TvWindow.h"

namespace Tovix {

ASYNC_LOAD_STATE ASyncLoadState;

namespace {

const char ASyncSourcePath[] = "TvASyncLoad";
constexpr int RESUME_ATTEMPTS = 3;

ASYNC_LOAD_STATE& S = ASyncLoadState;

// Holds the state lock for a scope. Functions here take it again while already holding it, as when
// ASyncLoad_AddData calls ASyncLoad_WakeThreads, so the lock has to be re-entrant for its owner.
class StateLock {
public:
    explicit StateLock(int line) { CriticalSection_Lock(&S.Lock, ASyncSourcePath, line); }
    ~StateLock() { CriticalSection_Unlock(&S.Lock); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
};

bool HasThread(const ASYNC_LOAD_THREAD& thread) { return Thread_IsValid(&thread.Thread) != 0; }

// Reads an int of the module state under its lock.
int LockedRead(const int* value) {
    StateLock lock(__LINE__);
    return *value;
}

// Call with the lock held and before the real suspend. Suspended therefore means asleep or about
// to be, which is why a resume can still fail on a thread marked this way.
void MarkAsleep(ASYNC_LOAD_THREAD& thread) {
    thread.Suspended = 1;
    thread.SleepTime = Timer_GetMilliseconds();
    S.AwakeCount -= 1;
}

// Call with the lock held, once per wake. AwakeCount has to balance with MarkAsleep, because
// ASyncLoad_WakeThreads compares it with the worker limit.
void MarkAwake(ASYNC_LOAD_THREAD& thread) {
    thread.Suspended = 0;
    S.AwakeCount += 1;
}

// Resumes a thread whose main-thread request has been run; true when one was.
bool ResumeServedThread() {
    for (ASYNC_LOAD_THREAD& thread : S.Threads) {
        if (!HasThread(thread) || thread.Exited || !thread.Suspended || !thread.Busy || !thread.WaitingForRequest ||
            thread.RequestPending) {
            continue;
        }
        // A result of 1 means the thread really was suspended and now runs. With another result
        // the flags stay as they are, so a later call tries this thread again.
        if (Thread_Resume(&thread.Thread) == 1) {
            thread.WaitingForRequest = 0;
            S.WaitingCount -= 1;
            MarkAwake(thread);
            return true;
        }
    }
    return false;
}

// A sleeping worker to wake: the busy one with the oldest load, else the one
// that went to sleep first.
ASYNC_LOAD_THREAD* ChooseWorker() {
    ASYNC_LOAD_THREAD* busy = nullptr;
    ASYNC_LOAD_THREAD* idle = nullptr;
    for (int i = 0; i < ASYNC_LOAD_WORKER_COUNT; ++i) {
        ASYNC_LOAD_THREAD& thread = S.Threads[i];
        // A thread waiting for a main-thread request is left to ResumeServedThread; waking it here
        // would let it read its Result before the request has run.
        if (!HasThread(thread) || thread.Exited || !thread.Suspended || thread.WaitingForRequest) continue;
        if (thread.Busy) {
            if (busy == nullptr || (thread.Load != nullptr && busy->Load != nullptr && thread.Load->AddTime < busy->Load->AddTime)) busy = &thread;
        } else if (idle == nullptr || thread.SleepTime < idle->SleepTime) {
            idle = &thread;
        }
    }
    return busy != nullptr ? busy : idle;
}

// The oldest record no thread has taken (the later index wins a tie).
ASYNC_LOAD_DATA* OldestWaitingRecord() {
    ASYNC_LOAD_DATA* oldest = nullptr;
    for (int i = 0; i < S.UsedEnd; ++i) {
        ASYNC_LOAD_DATA* data = S.Table[i];
        if (data != nullptr && !data->Running && (oldest == nullptr || data->AddTime <= oldest->AddTime)) oldest = data;
    }
    return oldest;
}

// Enter with the lock held; it is held again on return. Running is set before the lock is
// released, so no other worker can pick the same record while the callback runs.
void RunLoad(ASYNC_LOAD_THREAD& self, ASYNC_LOAD_DATA* data, bool runNow) {
    data->Running = 1;
    self.Busy = 1;
    self.Load = data;
    CriticalSection_Unlock(&S.Lock);
    // The lock is free during the callback, so other loads go on and the callback can itself add
    // loads or make main-thread requests.
    data->Callback(data);
    CriticalSection_Lock(&S.Lock, ASyncSourcePath, __LINE__);
    // The 0 forces the delete: Running is still set, and an idle-only delete would be refused with
    // -2. The record is freed here, so data must not be used afterwards.
    ASyncLoad_DeleteData(data->Index, 0);
    self.Busy = 0;
    self.Load = nullptr;
    // Cleared only after the record is gone, since ASyncLoad_ProcessDataNow takes this as the sign
    // that its load has finished.
    if (runNow) S.RunNowRequest = 0;
}

// The loop of every loader thread. A worker leaves only when the close flag
// is set and nothing is left for it to take, so no queued load is lost.
void LoaderThread(THREAD_RECORD* record, void* parameter) {
    const int index = int(reinterpret_cast<intptr_t>(parameter));
    const bool runNow = index == ASYNC_LOAD_RUN_NOW_THREAD;
    // The index passed as the thread parameter picks the record this thread owns for its whole
    // life; the run-now index also switches it to serving RunNowIndex instead of the queue.
    ASYNC_LOAD_THREAD& self = S.Threads[index];
    for (;;) {
        CriticalSection_Lock(&S.Lock, ASyncSourcePath, __LINE__);
        ASYNC_LOAD_DATA* data = nullptr;
        if (runNow) {
            if (S.RunNowRequest) data = S.Table[S.RunNowIndex];
        } else if (S.DataCount > 0) {
            data = OldestWaitingRecord();
        }
        if (data != nullptr) {
            RunLoad(self, data, runNow);
            CriticalSection_Unlock(&S.Lock);
            continue;
        }
        // DataCount includes records that are being run, so it can be above zero with nothing left
        // to take. Before going to sleep the worker offers its place to another; the extra 1 makes
        // up for itself still being counted as awake.
        if (!runNow && S.DataCount > 0 && !S.CloseFlag) {
            CriticalSection_Unlock(&S.Lock);
            ASyncLoad_WakeThreads(1);
            CriticalSection_Lock(&S.Lock, ASyncSourcePath, __LINE__);
        }
        if (S.CloseFlag) {
            // Set under the lock as the last use of the state. CloseThread waits for this flag
            // before it deletes the thread.
            self.Exited = 1;
            S.AwakeCount -= 1;
            CriticalSection_Unlock(&S.Lock);
            return;
        }
        // Marking and unlocking come before the suspend, because a thread suspended while holding
        // the lock would block all the others. A resume that arrives in between is detected by its
        // result and tried again by the waker.
        MarkAsleep(self);
        CriticalSection_Unlock(&S.Lock);
        Thread_SuspendSelf();
    }
}

// Writes a 16-bit length that counts itself, then the bytes: 5 bytes give prefix 7 and move the
// offset by 7. The largest payload is 65533 bytes; a larger or negative size returns -1 and leaves
// the offset alone. With a null buffer only the offset moves, so a first pass can measure the size
// for ASyncLoad_AllocData.
int PackPrefixed(void* buffer, int* offset, const void* data, int bytes) {
    if (bytes < 0 || bytes > 0xFFFF - 2) return -1;
    const uint16_t prefix = uint16_t(bytes + 2);
    if (buffer != nullptr) {
        uint8_t* out = static_cast<uint8_t*>(buffer) + *offset;
        Base_MemCopy(out, &prefix, 2);
        if (bytes > 0) Base_MemCopy(out + 2, data, size_t(bytes));
    }
    *offset += bytes + 2;
    return 0;
}

// Waits on the main thread, serving its requests, until *flag (read under the
// lock) equals `until`.
void ServeUntil(const int* flag, int until, int sleepMilliseconds, bool pumpMessages) {
    while (LockedRead(flag) != until) {
        // A non-zero result from the message pump ends the wait early, with the flag possibly
        // unchanged.
        if (pumpMessages && System_PumpMessagesCore() != 0) return;
        // The load being waited for may itself be asleep on a main-thread request; without serving
        // it here, both sides would wait for ever.
        ASyncLoad_ProcessMainThreadRequests();
        Thread_Sleep(sleepMilliseconds);
    }
}

// Ends one loader thread: wakes it until it has seen the close flag.
void CloseThread(ASYNC_LOAD_THREAD& thread, bool runNow) {
    if (!HasThread(thread)) return;
    while (!LockedRead(&thread.Exited)) {
        ASyncLoad_ProcessMainThreadRequests();
        if (runNow) {
            StateLock lock(__LINE__);
            // The run-now thread is resumed directly, as it is not woken through the worker limit.
            // If it has not quite suspended yet, the next round tries again.
            if (thread.Suspended && Thread_Resume(&thread.Thread) == 1) MarkAwake(thread);
        } else if (LockedRead(&S.AwakeCount) == 0) {
            ASyncLoad_WakeThreads(0);
        }
        Thread_Sleep(1);
    }
    // Loader threads still running scan every thread's record under the lock
    // (a main-thread request looks for its own): the record changes under it
    // too. The thread has left for good and the delete waits for nothing that
    // takes the lock, so holding it cannot deadlock.
    StateLock lock(__LINE__);
    Thread_Delete(&thread.Thread);
}

int RefuseRequest() {
    Log_AddTextUTF16(u"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました\n");
    return -1;
}

}  // namespace

int ASyncLoad_Initialize(uint32_t mainThreadId) {
    if (S.Initialised) return -1;
    Log_AddTextUTF16(u"非同期読み込み処理の初期化...");
    const int requested = S.RequestedThreadCount;
    // Wipes the whole state, the lock included, so the lock is initialised only afterwards. The
    // requested thread count is carried across because ASyncLoad_SetThreadCount may be called
    // before this.
    Base_MemFill(&S, 0, sizeof S);
    S.RequestedThreadCount = requested;
    S.MainThreadId = mainThreadId;
    CriticalSection_Initialize(&S.Lock);
    Log_AddTextUTF16(u"成功\n");
    S.Initialised = 1;
    return 0;
}

// Needs ASyncLoad_Initialize first and refuses a second pool while the first worker exists.
// Without a requested count, one processor is left free: 8 processors give 7 active workers, and 1
// still gives 1.
int ASyncLoad_SetupThreads(int logicalProcessorCount) {
    if (!S.Initialised || HasThread(S.Threads[0])) return -1;
    {
        StateLock lock(__LINE__);
        S.WorkerCount = ASYNC_LOAD_WORKER_COUNT;
        if (S.RequestedThreadCount > 0) S.ActiveWorkerCount = S.RequestedThreadCount;
        else S.ActiveWorkerCount = logicalProcessorCount - 1 < 1 ? 1 : logicalProcessorCount - 1;
        for (int i = 0; i < ASYNC_LOAD_THREAD_COUNT; ++i) {
            ASYNC_LOAD_THREAD& thread = S.Threads[i];
            Base_MemFill(&thread, 0, sizeof thread);
            if (Thread_Create(&thread.Thread, LoaderThread, reinterpret_cast<void*>(intptr_t(i))) != 0) return -1;
            Thread_SetPriority(&thread.Thread, i == ASYNC_LOAD_RUN_NOW_THREAD ? THREAD_PRIORITY_LEVEL_NORMAL
                                                                            : THREAD_PRIORITY_LEVEL_BELOW_NORMAL);
            // The record starts out asleep and AwakeCount is not raised, so the first wake goes
            // through the same path as later ones. The lock held around the loop keeps others from
            // seeing a half-filled record.
            thread.Suspended = 1;
            thread.SleepTime = Timer_GetMilliseconds();
        }
    }
    Thread_Sleep(16);
    return 0;
}

// Before initialisation the count is only remembered for ASyncLoad_SetupThreads. Afterwards it is
// clamped, so 0 becomes 1. Lowering it stops no running worker; it only limits later wakes.
int ASyncLoad_SetThreadCount(int count) {
    if (!S.Initialised) {
        S.RequestedThreadCount = count;
        return 0;
    }
    StateLock lock(__LINE__);
    S.ActiveWorkerCount = count < 1 ? 1 : count > ASYNC_LOAD_WORKER_COUNT ? ASYNC_LOAD_WORKER_COUNT : count;
    return 0;
}

// Returns a zeroed record with paramBytes of extra room behind it, a negative size counting as 0,
// or null when memory runs out. Once added, the record belongs to the table and is freed by
// ASyncLoad_DeleteData.
ASYNC_LOAD_DATA* ASyncLoad_AllocData(int paramBytes) {
    const size_t recordBytes = sizeof(ASYNC_LOAD_DATA) + size_t(paramBytes < 0 ? 0 : paramBytes);
    auto* data = static_cast<ASYNC_LOAD_DATA*>(Memory_AllocZeroed(recordBytes, ASyncSourcePath, __LINE__));
    if (data == nullptr) {
        Log_AddFormatUTF16(u"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました", int(recordBytes));
        return nullptr;
    }
    return data;
}

// With a null buffer only the offset advances, as in the other pack functions. Values must be
// unpacked in the order they were packed, since no type or name is stored.
int ASyncLoad_PackInt(void* buffer, int* offset, int value) {
    if (buffer != nullptr) Base_MemCopy(static_cast<uint8_t*>(buffer) + *offset, &value, 4);
    *offset += 4;
    return 0;
}

int ASyncLoad_PackInt64(void* buffer, int* offset, int64_t value) {
    if (buffer != nullptr) Base_MemCopy(static_cast<uint8_t*>(buffer) + *offset, &value, 8);
    *offset += 8;
    return 0;
}

// The terminator is stored too: a two-unit string takes (2 + 1) * 2 = 6 bytes and gets prefix 8. A
// null string is stored as prefix 2 alone, so it comes back as null, while an empty one has prefix
// 4 and comes back as a valid pointer.
int ASyncLoad_PackString(void* buffer, int* offset, const char16_t* text) {
    if (text == nullptr) return PackPrefixed(buffer, offset, nullptr, 0);
    int units = 0;
    while (text[units] != 0) ++units;
    return PackPrefixed(buffer, offset, text, (units + 1) * 2);
}

int ASyncLoad_PackStruct(void* buffer, int* offset, const void* data, int bytes) {
    return PackPrefixed(buffer, offset, data, bytes);
}

int ASyncLoad_UnpackInt(const void* buffer, int* offset) {
    int value;
    Base_MemCopy(&value, static_cast<const uint8_t*>(buffer) + *offset, 4);
    *offset += 4;
    return value;
}

int64_t ASyncLoad_UnpackInt64(const void* buffer, int* offset) {
    int64_t value;
    Base_MemCopy(&value, static_cast<const uint8_t*>(buffer) + *offset, 8);
    *offset += 8;
    return value;
}

// Returns a pointer into the buffer, not a copy, so it lasts only as long as the buffer does. An
// empty block (prefix 2) gives null and a size of 0.
const void* ASyncLoad_UnpackStruct(const void* buffer, int* offset, int* bytes) {
    const uint8_t* in = static_cast<const uint8_t*>(buffer) + *offset;
    uint16_t prefix;
    Base_MemCopy(&prefix, in, 2);
    *offset += prefix;
    if (bytes != nullptr) *bytes = prefix - 2;
    return prefix > 2 ? in + 2 : nullptr;
}

const char16_t* ASyncLoad_UnpackString(const void* buffer, int* offset) {
    return static_cast<const char16_t*>(ASyncLoad_UnpackStruct(buffer, offset, nullptr));
}

int ASyncLoad_AddData(ASYNC_LOAD_DATA* data) {
    if (!S.Initialised) return -1;
    StateLock lock(__LINE__);
    // A refused record is not stored, so it stays with the caller.
    if (S.DataCount >= ASYNC_LOAD_TABLE_SIZE) {
        Log_AddTextUTF16(u"非同期読み込みデータの数が許容量を越えました終了します\n");
        return -1;
    }
    int slot = S.UsedEnd;
    // New records go at the end until the table's last slot has been used; then the first hole is
    // taken. The DataCount check above guarantees there is one, which is what lets the search run
    // without a bound.
    if (slot == ASYNC_LOAD_TABLE_SIZE) {
        for (slot = 0; S.Table[slot] != nullptr; ++slot) {
        }
    }
    data->Index = slot;
    data->Running = 0;
    data->DonePointer = nullptr;
    data->AddTime = Timer_GetMilliseconds();
    S.Table[slot] = data;
    if (slot == S.UsedEnd) S.UsedEnd += 1;
    S.DataCount += 1;
    // The lock is still held, so the woken worker cannot look at the table until this function
    // returns.
    ASyncLoad_WakeThreads(0);
    return 0;
}

// With onlyIfIdle set, a record whose callback is running is left alone and -2 is returned; -1
// means the index is out of range or its slot is empty.
int ASyncLoad_DeleteData(int index, int onlyIfIdle) {
    if (!S.Initialised) return -1;
    StateLock lock(__LINE__);
    if (index < 0 || index >= ASYNC_LOAD_TABLE_SIZE || S.Table[index] == nullptr) return -1;
    ASYNC_LOAD_DATA* data = S.Table[index];
    if (onlyIfIdle && data->Running) return -2;
    // Tells a main thread waiting in ASyncLoad_ProcessDataNow that this load is over. It must be
    // written before the record holding the pointer is freed.
    if (data->DonePointer != nullptr) *data->DonePointer = 1;
    S.DataCount -= 1;
    S.Table[index] = nullptr;
    // Keeps UsedEnd just past the last used slot. With UsedEnd 5 and slot 3 already empty,
    // deleting index 4 brings it down to 3 if slot 2 is in use.
    if (index == S.UsedEnd - 1) {
        while (S.UsedEnd > 0 && S.Table[S.UsedEnd - 1] == nullptr) S.UsedEnd -= 1;
    }
    Memory_Free(data);
    return 0;
}

int ASyncLoad_GetDataCount() { return S.Initialised ? LockedRead(&S.DataCount) : 0; }

// Wakes at most one thread. One whose request has been answered goes first, whatever the limit,
// because it has a load half done. Otherwise a worker is woken only while AwakeCount is below
// ActiveWorkerCount + extra; callers about to sleep pass 1 for themselves.
int ASyncLoad_WakeThreads(int extra) {
    if (!S.Initialised) return -1;
    StateLock lock(__LINE__);
    if (ResumeServedThread()) return 0;
    if (S.AwakeCount >= S.ActiveWorkerCount + extra) return 0;
    ASYNC_LOAD_THREAD* last = nullptr;
    int failures = 0;
    // Retrying with the lock held can succeed, since a thread marked asleep needs no lock to reach
    // its suspend. After RESUME_ATTEMPTS failures in a row on the same thread it gives up, and a
    // later call has to do the wake.
    while (ASYNC_LOAD_THREAD* thread = ChooseWorker()) {
        if (Thread_Resume(&thread->Thread) == 1) {
            MarkAwake(*thread);
            return 0;
        }
        // Not yet suspended: a resume now would be lost, so try again.
        failures = thread == last ? failures + 1 : 1;
        last = thread;
        if (failures >= RESUME_ATTEMPTS) break;
    }
    return 0;
}

int ASyncLoad_IsMainThread() { return Thread_GetCurrentId() == S.MainThreadId ? 1 : 0; }

// Finishes one load before returning, for the main thread only. A load already under way is waited
// for, a waiting one goes to the run-now thread, and without that thread the callback runs right
// here.
int ASyncLoad_ProcessDataNow(int index) {
    if (!S.Initialised || !ASyncLoad_IsMainThread()) return -1;
    ASYNC_LOAD_THREAD& runner = S.Threads[ASYNC_LOAD_RUN_NOW_THREAD];
    CriticalSection_Lock(&S.Lock, ASyncSourcePath, __LINE__);
    ASYNC_LOAD_DATA* data = index >= 0 && index < ASYNC_LOAD_TABLE_SIZE ? S.Table[index] : nullptr;
    if (data == nullptr) {
        CriticalSection_Unlock(&S.Lock);
        return -1;
    }
    if (data->Running) {
        int done = 0;
        // The record keeps the address of a local variable, so this wait must not end early; that
        // is why message pumping, which can cut it short, is off.
        data->DonePointer = &done;
        CriticalSection_Unlock(&S.Lock);
        ServeUntil(&done, 1, 0, false);
        return 0;
    }
    if (!HasThread(runner)) {
        // No loader threads: the load runs here.
        data->Running = 1;
        CriticalSection_Unlock(&S.Lock);
        data->Callback(data);
        ASyncLoad_DeleteData(index, 0);
        return 0;
    }
    // Claims the record so that no worker takes it once the lock is released. The request fields
    // are filled in before the resume, as the runner reads them as soon as it gets the lock.
    data->Running = 1;
    S.RunNowIndex = index;
    S.RunNowRequest = 1;
    MarkAwake(runner);
    CriticalSection_Unlock(&S.Lock);
    while (Thread_Resume(&runner.Thread) != 1) Thread_Sleep(0);
    ServeUntil(&S.RunNowRequest, 0, 1, true);
    // Also waits for the runner to mark itself asleep, so that the next call finds it ready to be
    // resumed.
    ServeUntil(&runner.Suspended, 1, 1, true);
    return 0;
}

// Called from inside a load callback; blocks that loader thread until the main thread has run the
// request, then returns its result. The request is kept by pointer and must stay valid until then.
// Other threads are refused with -1.
int ASyncLoad_RequestMainThread(ASYNC_MAIN_REQUEST* request) {
    if (!S.Initialised) return RefuseRequest();
    CriticalSection_Lock(&S.Lock, ASyncSourcePath, __LINE__);
    const uint32_t self = Thread_GetCurrentId();
    int index = -1;
    for (int i = 0; i < ASYNC_LOAD_THREAD_COUNT; ++i) {
        if (HasThread(S.Threads[i]) && S.Threads[i].Thread.ThreadId == self) index = i;
    }
    if (index < 0) {
        CriticalSection_Unlock(&S.Lock);
        return RefuseRequest();
    }
    ASYNC_LOAD_THREAD& thread = S.Threads[index];
    S.Requests[S.RequestCount++] = request;
    request->Result = 0;
    request->ThreadIndex = index;
    thread.RequestPending = 1;
    // Another worker may take over this thread's place while it sleeps. The extra 1 is needed
    // because this thread is counted as awake until MarkAsleep just below.
    ASyncLoad_WakeThreads(1);
    MarkAsleep(thread);
    thread.WaitingForRequest = 1;
    S.WaitingCount += 1;
    CriticalSection_Unlock(&S.Lock);
    Thread_SuspendSelf();
    return LockedRead(&request->Result);
}

int ASyncLoad_ProcessMainThreadRequests() {
    if (!S.Initialised || !ASyncLoad_IsMainThread()) return -1;
    StateLock lock(__LINE__);
    if (S.RequestCount > 0) {
        const int start = Timer_GetMilliseconds();
        int served = 0;
        while (served < S.RequestCount) {
            // The first request is run whatever it costs; after that the time slice is checked
            // before each further one, so a long queue is spread over several calls.
            if (served > 0 && Timer_GetMilliseconds() - start > ASYNC_LOAD_REQUEST_SLICE_MS) break;
            ASYNC_MAIN_REQUEST* request = S.Requests[served++];
            // Runs with the state lock held, so loader threads that need the lock wait until the
            // callback returns.
            request->Result = request->Callback(request);
            S.Threads[request->ThreadIndex].RequestPending = 0;
            ASyncLoad_WakeThreads(0);
        }
        // Requests not reached move to the front in their old order: with 5 queued and 2 served,
        // entries 2 to 4 become 0 to 2.
        for (int i = served; i < S.RequestCount; ++i) S.Requests[i - served] = S.Requests[i];
        S.RequestCount -= served;
    }
    if (S.DataCount > 0) {
        const int active = S.ActiveWorkerCount;
        const int limit = active <= 1 ? 1 : active - 1;
        const int wanted = S.DataCount < limit ? S.DataCount : limit;
        // Tops up the awake workers in case earlier wakes failed. With 5 records and 4 active
        // workers the limit is 3, so if 1 is awake, two wakes are tried.
        for (int missing = wanted - S.AwakeCount; missing > 0; --missing) ASyncLoad_WakeThreads(0);
    }
    return 0;
}

// Blocks until the queued loads are done and the threads have ended. Call it on the main thread,
// because only there are the requests of the remaining loads answered during the wait.
int ASyncLoad_CloseThreads() {
    if (!S.Initialised) return -1;
    {
        StateLock lock(__LINE__);
        S.CloseFlag = 1;
    }
    for (int i = 0; i < ASYNC_LOAD_WORKER_COUNT; ++i) CloseThread(S.Threads[i], false);
    // The run-now thread ends too, so that nothing of the pool outlives it.
    CloseThread(S.Threads[ASYNC_LOAD_RUN_NOW_THREAD], true);
    StateLock lock(__LINE__);
    // Reset so that threads set up later do not exit as soon as they find no work.
    S.CloseFlag = 0;
    return 0;
}

// Call after ASyncLoad_CloseThreads: loader threads take this lock on each round, so none may be
// left when it is deleted.
int ASyncLoad_Terminate() {
    if (!S.Initialised) return -1;
    CriticalSection_Delete(&S.Lock);
    S.Initialised = 0;
    return 0;
}

}  // namespace Tovix
