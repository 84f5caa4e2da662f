/*
 * Runs calls on a worker thread under a time limit and checks who owns the call's data and the
 * worker afterwards. Each test hands the worker a gate on its own stack; the call blocks on the
 * gate's event, so the test decides when it returns. Calls and Releases are raised with
 * interlocked increments because the worker's thread may write them while the test polls.
 */
#include <gtest/gtest.h>

#include "Windows/TvBoundedCallWin.h"

using namespace Tovix;

namespace {

// A call that waits for the test's go-ahead (or returns at once without
// one), and counts the releases of its data.
struct BoundedCallGate {
    // Manual reset: one SetEvent lets the current call and all later ones through, which the
    // repeated runs rely on.
    HANDLE Go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    volatile LONG Calls = 0;
    volatile LONG Releases = 0;
    ~BoundedCallGate() { CloseHandle(Go); }
};

int BoundedCallWaitForGo(void* data) {
    auto* gate = static_cast<BoundedCallGate*>(data);
    InterlockedIncrement(&gate->Calls);
    WaitForSingleObject(gate->Go, INFINITE);
    return 7;
}

void BoundedCallCountRelease(void* data) { InterlockedIncrement(&static_cast<BoundedCallGate*>(data)->Releases); }

bool BoundedCallWaitFor(volatile LONG* value, LONG wanted) {
    // Polls up to 5000 times, sleeping at least 1 ms each, so a missing increment fails the test
    // instead of hanging it.
    for (int i = 0; i < 5000 && *value != wanted; ++i) Sleep(1);
    return *value == wanted;
}

TEST(BoundedCall, CallsInTimeComeBackAndTheWorkerServesTheNext) {
    BoundedCallGate gate;
    SetEvent(gate.Go);
    BOUNDED_CALL_WORKER* worker = BoundedCall_CreateWorker();
    ASSERT_NE(worker, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(BoundedCall_Run(worker, BoundedCallWaitForGo, &gate, BoundedCallCountRelease, 5000), 7);
    }
    BoundedCall_DestroyWorker(worker);
    EXPECT_EQ(gate.Calls, 3);
    EXPECT_EQ(gate.Releases, 0) << "a call that came back leaves its data to the caller";
}

TEST(BoundedCall, ACallGivenUpIsReleasedByItsWorkerWhenItComesBack) {
    BoundedCallGate gate;
    BOUNDED_CALL_WORKER* worker = BoundedCall_CreateWorker();
    ASSERT_NE(worker, nullptr);
    // Taken beforehand, so give-ups from earlier tests don't count.
    const int givenUp = BoundedCall_GivenUpCount();
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(BoundedCall_Run(worker, BoundedCallWaitForGo, &gate, BoundedCallCountRelease, 200), BOUNDED_CALL_GAVE_UP);
    // 10 ms of slack, as the tick count advances in coarse steps.
    EXPECT_GE(GetTickCount64() - started, 190u);
    EXPECT_EQ(BoundedCall_GivenUpCount(), givenUp + 1);
    EXPECT_EQ(gate.Releases, 0) << "the call still runs";
    SetEvent(gate.Go);
    // This wait also keeps the gate alive until the worker has used it.
    EXPECT_TRUE(BoundedCallWaitFor(&gate.Releases, 1)) << "released once the call came back";
    // The worker freed itself; the caller only ever held it.
}

TEST(BoundedCall, WaitingInSlicesThenGivingUpAfterTheCallCameBackKeepsItsResult) {
    BoundedCallGate gate;
    BOUNDED_CALL_WORKER* worker = BoundedCall_CreateWorker();
    ASSERT_NE(worker, nullptr);
    BoundedCall_Post(worker, BoundedCallWaitForGo, &gate);
    int result = 0;
    EXPECT_EQ(BoundedCall_Wait(worker, 20, &result), 0);
    SetEvent(gate.Go);
    ASSERT_TRUE(BoundedCallWaitFor(&gate.Calls, 1));
    // Calls rises before the call waits on Go, so it proves only the start; the pause lets the
    // call return.
    Sleep(50);
    // Too late to give it up: it is back, and the worker stays the caller's.
    EXPECT_EQ(BoundedCall_GiveUp(worker, BoundedCallCountRelease, &result), 0);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(BoundedCall_Run(worker, BoundedCallWaitForGo, &gate, BoundedCallCountRelease, 5000), 7);
    BoundedCall_DestroyWorker(worker);
    EXPECT_EQ(gate.Releases, 0);
}

}  // namespace
