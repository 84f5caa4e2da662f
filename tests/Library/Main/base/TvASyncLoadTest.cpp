/*
 * Drives the asynchronous loader through its record table, worker threads, run-now path and
 * main-thread requests, while load callbacks write a shared journal that the tests read. Each load
 * carries packed parameters, which RunTestLoad unpacks on whichever thread runs it. The test
 * thread plays the main thread and has to keep serving requests while it waits, because a load
 * that asks for main-thread work blocks until it is answered. The fixture initialises the loader
 * but starts no threads: a test that wants them calls ASyncLoad_SetupThreads itself, and loads
 * queued before that stay in the table untouched.
 */
#include "TvASyncLoad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestLog.h"
#include "TvHandle.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

// Load numbers index Journal::Runs without a check, so a test must keep its numbers below this.
constexpr int MAX_LOADS = 1000;

// What the loads of one test saw.
struct Journal {
    // Counts rather than flags, so a load that ran twice shows as 2 and fails ExpectEachRanOnce.
    std::atomic<int> Runs[MAX_LOADS];
    std::atomic<int> OnMainThread{0};
    std::atomic<int> Finished{0};
    std::atomic<int> RequestsServedOnMain{0};
    std::atomic<int> WrongResults{0};
    std::mutex OrderLock;
    std::vector<int> Order;
    // In milliseconds: zero means no sleep, a positive value is the same sleep for each load, and
    // a negative one spreads them, so -5 makes load 7 sleep 7 % 5 = 2 ms. Set it before queueing.
    std::atomic<int> DelayMs{0};
    std::atomic<bool> Started{false};
    // The record's index in the loader's table, not the load's number.
    std::atomic<int> StartedIndex{-1};
};
// The callbacks reach the journal through this global, so it has to stay set until the loader
// threads are closed.
Journal* Current = nullptr;
uint32_t MainId = 0;

// Header must stay the first member: the handler is given a pointer to it and casts that back to
// the whole request.
struct EchoRequest {
    ASYNC_MAIN_REQUEST Header;
    int Value;
};

// Doubling the value lets the asking load tell that the answer is its own: load 7 expects 14.
int EchoOnMain(ASYNC_MAIN_REQUEST* request) {
    if (Thread_GetCurrentId() == MainId) Current->RequestsServedOnMain += 1;
    return reinterpret_cast<EchoRequest*>(request)->Value * 2;
}

// Parameters: the load's number, whether to make a main-thread request, and
// the handle to report to (or -1).
void RunTestLoad(ASYNC_LOAD_DATA* data) {
    int offset = 0;
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    // Must be read in the order MakeLoad packs them, as each call moves the offset on to the next
    // value.
    const int number = ASyncLoad_UnpackInt(buffer, &offset);
    const int request = ASyncLoad_UnpackInt(buffer, &offset);
    const HANDLE_ID handle = ASyncLoad_UnpackInt(buffer, &offset);
    // Stored before Started is raised, so a test that sees Started can rely on the index.
    Current->StartedIndex = data->Index;
    Current->Started = true;
    Current->Runs[number] += 1;
    if (Thread_GetCurrentId() == MainId) Current->OnMainThread += 1;
    {
        // The block ends before the sleep and the request, so loads do not hold each other up on
        // this lock.
        std::lock_guard<std::mutex> lock(Current->OrderLock);
        Current->Order.push_back(number);
    }
    if (Current->DelayMs > 0) Thread_Sleep(Current->DelayMs);
    // Loads of uneven lengths (a negative delay): they end, and ask, at scattered times.
    if (Current->DelayMs < 0) Thread_Sleep(number % -Current->DelayMs);
    if (request) {
        // The request may live on this stack because the call returns only with the main thread's
        // answer.
        EchoRequest echo{{EchoOnMain, 0, 0}, number};
        if (ASyncLoad_RequestMainThread(&echo.Header) != number * 2) Current->WrongResults += 1;
    }
    // Lowered before Finished is raised: a test released by the handle may check Runs, but not yet
    // Finished.
    if (handle != HANDLE_NONE) Handle_DecASyncLoadCount(handle);
    // Raised last, so once it reaches the expected total the other journal entries are complete.
    // The record itself may still be in the table at that moment.
    Current->Finished += 1;
}

// Packs twice: with a null buffer the calls only add up the size, then the same sequence fills the
// allocated record. Both sequences must match. The record belongs to the caller until
// ASyncLoad_AddData accepts it.
ASYNC_LOAD_DATA* MakeLoad(int number, int request, HANDLE_ID handle = HANDLE_NONE) {
    int size = 0;
    ASyncLoad_PackInt(nullptr, &size, number);
    ASyncLoad_PackInt(nullptr, &size, request);
    ASyncLoad_PackInt(nullptr, &size, handle);
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(size);
    int offset = 0;
    ASyncLoad_PackInt(ASyncLoad_GetDataBuffer(data), &offset, number);
    ASyncLoad_PackInt(ASyncLoad_GetDataBuffer(data), &offset, request);
    ASyncLoad_PackInt(ASyncLoad_GetDataBuffer(data), &offset, handle);
    data->Callback = RunTestLoad;
    return data;
}

// Queues a load; its index is returned only while no thread can take it
// (a running loader may free the record at once).
int Queue(int number, int request = 0) {
    ASYNC_LOAD_DATA* data = MakeLoad(number, request);
    // Sampled before adding, because afterwards the record may already be gone. The first thread
    // stands for the whole pool.
    const bool idle = !Thread_IsValid(&ASyncLoadState.Threads[0].Thread);
    EXPECT_EQ(ASyncLoad_AddData(data), 0);
    return idle ? data->Index : -1;
}

// Serves the loader threads as the main thread does until the condition
// holds (false after ten seconds).
bool ServeUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Without this, loads waiting for an answer would never finish and the condition would run
        // into the deadline.
        ASyncLoad_ProcessMainThreadRequests();
        Thread_Sleep(1);
    }
    return true;
}

class ASyncLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Current = &journal_;
        for (auto& runs : journal_.Runs) runs = 0;
        MainId = Thread_GetCurrentId();
        // A count set before initialisation is kept, so one left by an earlier test has to be
        // cleared here.
        ASyncLoad_SetThreadCount(0);
        ASSERT_EQ(ASyncLoad_Initialize(MainId), 0);
        // Compared again in TearDown after termination, so whatever a test allocates, records and
        // handle types included, must be released by then.
        count_ = Memory_GetAllocCount();
    }
    void TearDown() override {
        // Threads go first, since closing still runs queued loads, and these need the journal.
        // Current is cleared only at the end for the same reason.
        ASyncLoad_CloseThreads();
        EXPECT_EQ(ASyncLoad_GetDataCount(), 0);
        ASyncLoad_Terminate();
        for (const ASYNC_LOAD_THREAD& thread : ASyncLoadState.Threads) EXPECT_FALSE(Thread_IsValid(&thread.Thread));
        EXPECT_EQ(Memory_GetAllocCount(), count_);
        Current = nullptr;
    }
    void ExpectEachRanOnce(int count) {
        for (int i = 0; i < count; ++i) EXPECT_EQ(journal_.Runs[i].load(), 1) << i;
    }
    Journal journal_;
    int count_ = 0;
};

// Set to zero before setup, the count follows the processors, leaving one out but keeping at least
// one worker: 4 processors give 3, 1 gives 1. On a running pool the setting is held between 1 and
// 32, so 50 becomes 32 and 0 becomes 1.
TEST_F(ASyncLoadTest, ActiveWorkersFollowTheProcessorsOrTheSetting) {
    EXPECT_EQ(ASyncLoad_Initialize(MainId), -1);  // only once
    ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
    EXPECT_EQ(ASyncLoadState.ActiveWorkerCount, 3);
    EXPECT_EQ(ASyncLoadState.WorkerCount, 32);
    EXPECT_EQ(Thread_GetPriority(&ASyncLoadState.Threads[0].Thread), THREAD_PRIORITY_LEVEL_BELOW_NORMAL);
    EXPECT_EQ(Thread_GetPriority(&ASyncLoadState.Threads[ASYNC_LOAD_RUN_NOW_THREAD].Thread), THREAD_PRIORITY_LEVEL_NORMAL);
    ASyncLoad_SetThreadCount(50);
    EXPECT_EQ(ASyncLoadState.ActiveWorkerCount, 32);
    ASyncLoad_SetThreadCount(0);
    EXPECT_EQ(ASyncLoadState.ActiveWorkerCount, 1);
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
    ASyncLoad_SetThreadCount(40);  // before initialisation: kept as given
    ASSERT_EQ(ASyncLoad_Initialize(MainId), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(1), 0);
    EXPECT_EQ(ASyncLoadState.ActiveWorkerCount, 40);
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
    // Drops the 40 so that the processor count decides again. The loader is left initialised for
    // TearDown to close.
    ASyncLoad_SetThreadCount(0);
    ASSERT_EQ(ASyncLoad_Initialize(MainId), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(1), 0);
    EXPECT_EQ(ASyncLoadState.ActiveWorkerCount, 1);
}

TEST_F(ASyncLoadTest, LoadsRunOnceEachOnLoaderThreads) {
    ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
    constexpr int COUNT = 300;
    for (int i = 0; i < COUNT; ++i) Queue(i);
    // Finished rises inside the callback, before the record leaves the table, so both conditions
    // are awaited.
    ASSERT_TRUE(ServeUntil([&] { return journal_.Finished == COUNT && ASyncLoad_GetDataCount() == 0; }));
    ExpectEachRanOnce(COUNT);
    EXPECT_EQ(journal_.OnMainThread, 0);
}

TEST_F(ASyncLoadTest, MainThreadRequestsRunOnTheMainThread) {
    ASSERT_EQ(ASyncLoad_SetupThreads(8), 0);
    constexpr int COUNT = 200;
    for (int i = 0; i < COUNT; ++i) Queue(i, 1);
    ASSERT_TRUE(ServeUntil([&] { return journal_.Finished == COUNT; }));
    ExpectEachRanOnce(COUNT);
    EXPECT_EQ(journal_.RequestsServedOnMain, COUNT);
    EXPECT_EQ(journal_.WrongResults, 0);
}

TEST_F(ASyncLoadTest, RequestsFromOtherThreadsAreRefused) {
    TestLog log("asyncrequest");
    EchoRequest echo{{EchoOnMain, 0, 0}, 1};
    // Refused on the main thread too, as it is not a loader thread. If the handler had run, the
    // result would be 2.
    EXPECT_EQ(ASyncLoad_RequestMainThread(&echo.Header), -1);
    int foreign = 0;
    std::thread other([&] { foreign = ASyncLoad_RequestMainThread(&echo.Header); });
    other.join();
    EXPECT_EQ(foreign, -1);
    EXPECT_EQ(ASyncLoadState.RequestCount, 0);
    EXPECT_NE(log.Text().find("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました"), std::string::npos);
    EXPECT_EQ(ASyncLoad_ProcessMainThreadRequests(), 0);
    int offMain = 0;
    std::thread serving([&] { offMain = ASyncLoad_ProcessMainThreadRequests(); });
    serving.join();
    EXPECT_EQ(offMain, -1);
}

TEST_F(ASyncLoadTest, ShutdownRunsEveryQueuedLoadExactlyOnce) {
    ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
    constexpr int COUNT = 400;
    // Every third load, 134 of the 400, asks for main-thread work. Nothing calls ServeUntil here,
    // so closing must answer these requests itself or it would wait forever.
    for (int i = 0; i < COUNT; ++i) Queue(i, i % 3 == 0);
    ASyncLoad_CloseThreads();
    EXPECT_EQ(journal_.Finished, COUNT);
    ExpectEachRanOnce(COUNT);
    EXPECT_EQ(ASyncLoad_GetDataCount(), 0);
}

// While the pool closes, the workers still running loads keep asking the
// main thread for work, and each request scans every thread's record: the
// records of the workers already closed must change under the same lock (the
// thread sanitizer's program sees the scan racing an unlocked delete).
TEST_F(ASyncLoadTest, ClosingWorkersWhileOthersAskTheMainThread) {
    ASSERT_EQ(ASyncLoad_SetupThreads(ASYNC_LOAD_THREAD_COUNT), 0);
    // Sleeps of 0 to 4 ms by load number, so workers run out of loads at different moments.
    journal_.DelayMs = -5;
    constexpr int COUNT = 10 * ASYNC_LOAD_WORKER_COUNT;
    for (int i = 0; i < COUNT; ++i) Queue(i, 1);
    ASyncLoad_CloseThreads();
    EXPECT_EQ(journal_.Finished, COUNT);
    ExpectEachRanOnce(COUNT);
    EXPECT_EQ(journal_.WrongResults, 0);
}

TEST_F(ASyncLoadTest, LaterIndexWinsATieOfAddTimes) {
    // Queued before the threads exist, so that nothing takes them yet.
    const int first = Queue(0);
    const int second = Queue(1);
    // Equal times leave only the table index to decide, and the second load has the higher one.
    ASyncLoadState.Table[first]->AddTime = ASyncLoadState.Table[second]->AddTime = 5;
    // With a single active worker the loads run one after the other, so Order shows which was
    // picked first.
    ASyncLoad_SetThreadCount(1);
    ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
    ASSERT_TRUE(ServeUntil([&] { return journal_.Finished == 2; }));
    ASSERT_EQ(journal_.Order.size(), 2u);
    EXPECT_EQ(journal_.Order[0], 1);
}

TEST_F(ASyncLoadTest, DeletingRecordsMovesTheUsedEnd) {
    TestLog log("asynctable");
    int index[3];
    for (int i = 0; i < 3; ++i) index[i] = Queue(i);
    // UsedEnd is one past the highest occupied slot. Deleting slot 1 leaves it at 3; deleting slot
    // 2 then skips the empty slot 1 as well and brings it to 1.
    EXPECT_EQ(ASyncLoadState.UsedEnd, 3);
    // A record marked as running is refused with -2 and stays in the table.
    ASyncLoadState.Table[index[0]]->Running = 1;
    EXPECT_EQ(ASyncLoad_DeleteData(index[0], 1), -2);
    EXPECT_NE(ASyncLoadState.Table[index[0]], nullptr);
    ASyncLoadState.Table[index[0]]->Running = 0;
    EXPECT_EQ(ASyncLoad_DeleteData(index[1], 1), 0);
    EXPECT_EQ(ASyncLoadState.UsedEnd, 3);
    EXPECT_EQ(ASyncLoad_DeleteData(index[2], 0), 0);
    EXPECT_EQ(ASyncLoadState.UsedEnd, 1);
    EXPECT_EQ(ASyncLoad_DeleteData(index[2], 0), -1);
    int done = 0;
    // Deletion writes 1 through this pointer, so its target has to outlive the record.
    ASyncLoadState.Table[index[0]]->DonePointer = &done;
    EXPECT_EQ(ASyncLoad_DeleteData(index[0], 0), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ASyncLoadState.UsedEnd, 0);
    EXPECT_EQ(ASyncLoad_GetDataCount(), 0);
}

TEST_F(ASyncLoadTest, AFullTableRefusesWithItsMessage) {
    TestLog log("asyncfull");
    for (int i = 0; i < ASYNC_LOAD_TABLE_SIZE; ++i) {
        ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(0);
        ASSERT_EQ(ASyncLoad_AddData(data), 0);
    }
    ASYNC_LOAD_DATA* extra = ASyncLoad_AllocData(0);
    EXPECT_EQ(ASyncLoad_AddData(extra), -1);
    // A refused record was not taken over by the table, so the caller frees it.
    Memory_Free(extra);
    EXPECT_NE(log.Text().find("非同期読み込みデータの数が許容量を越えました終了します"), std::string::npos);
    // A freed slot below the end is found again.
    ASyncLoad_DeleteData(100, 0);
    ASYNC_LOAD_DATA* again = ASyncLoad_AllocData(0);
    ASSERT_EQ(ASyncLoad_AddData(again), 0);
    // Slot 100 is the only free one, so the search must look below the used end.
    EXPECT_EQ(again->Index, 100);
    for (int i = 0; i < ASYNC_LOAD_TABLE_SIZE; ++i) ASyncLoad_DeleteData(i, 0);
}

TEST_F(ASyncLoadTest, RunNowUsesItsOwnThread) {
    // Queued before the threads exist, because only then does Queue return the index.
    const int index = Queue(0, 1);
    ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
    // The load asks for main-thread work while this thread is waiting for it, so the call has to
    // serve requests as it waits.
    EXPECT_EQ(ASyncLoad_ProcessDataNow(index), 0);
    EXPECT_EQ(journal_.Finished, 1);
    EXPECT_EQ(journal_.OnMainThread, 0);
    EXPECT_EQ(journal_.RequestsServedOnMain, 1);
    EXPECT_EQ(ASyncLoad_GetDataCount(), 0);
    EXPECT_EQ(ASyncLoad_ProcessDataNow(index), -1);  // gone
    ExpectEachRanOnce(1);
}

TEST_F(ASyncLoadTest, RunNowWaitsForAWorkerAlreadyRunningTheLoad) {
    ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
    // Keeps the load running long enough to be found in progress. Queue returns -1 with threads
    // alive, so the index comes from the journal.
    journal_.DelayMs = 50;
    Queue(0);
    ASSERT_TRUE(ServeUntil([&] { return journal_.Started.load(); }));
    EXPECT_EQ(ASyncLoad_ProcessDataNow(journal_.StartedIndex), 0);
    EXPECT_EQ(journal_.Finished, 1);
    ExpectEachRanOnce(1);
}

TEST_F(ASyncLoadTest, RunNowWithoutThreadsRunsInPlace) {
    const int index = Queue(0);
    EXPECT_EQ(ASyncLoad_ProcessDataNow(index), 0);
    EXPECT_EQ(journal_.OnMainThread, 1);
    int offMain = 0;
    const int other = Queue(1);
    // Only the main thread may run a load in place. The refused load stays queued and is deleted
    // below.
    std::thread thread([&] { offMain = ASyncLoad_ProcessDataNow(other); });
    thread.join();
    EXPECT_EQ(offMain, -1);
    ASyncLoad_DeleteData(other, 0);
}

struct LoadRecord {
    HANDLE_HEADER Header;
};

TEST_F(ASyncLoadTest, HandlesWaitForTheirLoadsOrWithdrawThem) {
    ASSERT_EQ(Handle_InitializeType(HANDLE_TYPE_SOUND, sizeof(LoadRecord), 16, nullptr, nullptr, nullptr, u"Sound"), 0);
    // Withdrawn: queued while no thread can take it.
    const HANDLE_ID queued = Handle_Add(HANDLE_TYPE_SOUND, 1, HANDLE_NONE);
    ASYNC_LOAD_DATA* data = MakeLoad(0, 0, queued);
    ASSERT_EQ(ASyncLoad_AddData(data), 0);
    // The handle starts with a pending count of one. This raises it to two, and the next line
    // takes it back to one, held by the queued load.
    Handle_IncASyncLoadCount(queued, data->Index);
    Handle_DecASyncLoadCount(queued);  // the pending flag's count: the load's own remains
    EXPECT_EQ(Handle_IsASyncLoading(queued), 1);
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_SOUND), 1);
    EXPECT_EQ(Handle_Delete(queued), 0);
    EXPECT_EQ(ASyncLoad_GetDataCount(), 0);
    EXPECT_EQ(journal_.Finished, 0);
    // The withdrawn load, never lowered by a loader, leaves with its record.
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_SOUND), 0);

    // Waited for: the load runs on a worker.
    ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
    journal_.DelayMs = 20;
    // No extra count is added this time: the load itself lowers the one the handle starts with. It
    // also asks for main-thread work, so the wait below must serve requests.
    const HANDLE_ID loading = Handle_Add(HANDLE_TYPE_SOUND, 1, HANDLE_NONE);
    ASYNC_LOAD_DATA* load = MakeLoad(1, 1, loading);
    ASSERT_EQ(ASyncLoad_AddData(load), 0);
    EXPECT_EQ(Handle_WaitASyncLoad(loading), 0);
    EXPECT_EQ(Handle_IsASyncLoading(loading), 0);
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_SOUND), 0);
    EXPECT_EQ(journal_.Runs[1], 1);
    Handle_TerminateType(HANDLE_TYPE_SOUND);
}

TEST(ASyncLoadPacking, ValuesComeBackInOrder) {
    const char16_t text[] = u"データ.png";
    const uint8_t block[5] = {1, 2, 3, 4, 5};
    // Run once with null to measure and once to write; both passes must return the same offset.
    auto pack = [&](void* buffer) {
        int offset = 0;
        ASyncLoad_PackInt(buffer, &offset, -7);
        ASyncLoad_PackInt64(buffer, &offset, 0x123456789ABCDEF0LL);
        ASyncLoad_PackString(buffer, &offset, text);
        ASyncLoad_PackString(buffer, &offset, nullptr);
        ASyncLoad_PackString(buffer, &offset, u"");
        ASyncLoad_PackStruct(buffer, &offset, block, 5);
        return offset;
    };
    const int size = pack(nullptr);
    // Strings and blocks carry a two-byte length. The text is 8 units with its terminator, 16
    // bytes, so the sum is 4 + 8 + 18 + 2 + 4 + 7 = 43. A null string is the length alone, while
    // an empty one keeps its terminator, which is how unpacking tells them apart.
    EXPECT_EQ(size, 4 + 8 + (2 + int(sizeof text)) + 2 + 4 + 7);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    EXPECT_EQ(pack(buffer.data()), size);
    int offset = 0;
    const uint8_t* in = buffer.data();
    EXPECT_EQ(ASyncLoad_UnpackInt(in, &offset), -7);
    EXPECT_EQ(ASyncLoad_UnpackInt64(in, &offset), 0x123456789ABCDEF0LL);
    const char16_t* unpacked = ASyncLoad_UnpackString(in, &offset);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(std::memcmp(unpacked, text, sizeof text), 0);
    EXPECT_EQ(ASyncLoad_UnpackString(in, &offset), nullptr);
    const char16_t* empty = ASyncLoad_UnpackString(in, &offset);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    int blockSize = 0;
    const auto* bytes = static_cast<const uint8_t*>(ASyncLoad_UnpackStruct(in, &offset, &blockSize));
    EXPECT_EQ(blockSize, 5);
    EXPECT_EQ(std::memcmp(bytes, block, 5), 0);
    EXPECT_EQ(offset, size);
    // 40000 units make 80000 bytes, more than a two-byte length can hold, so even the measuring
    // pass refuses.
    std::vector<char16_t> tooLong(40000, u'a');
    tooLong.back() = 0;
    int measured = 0;
    EXPECT_EQ(ASyncLoad_PackString(nullptr, &measured, tooLong.data()), -1);
}

}  // namespace
