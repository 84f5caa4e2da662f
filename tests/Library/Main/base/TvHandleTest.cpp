/*
 * Checks the handle tables, through which typed records are created, looked up, resized, tracked
 * while they load and deleted. A handle packs a type, a check value and a slot index into one
 * integer, and a lookup must match them, so an old handle to a reused slot is refused. Most tests
 * first register a type with a small record of their own, whose callbacks act through global
 * variables. The fixture resets these before each test; afterwards it terminates the graph and
 * font types and compares the number of allocations with the one at the start.
 */
#include "TvHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "Support/TestLog.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

struct TestRecord {
    // The header has to stay the first member: the casts between HANDLE_HEADER* and TestRecord*
    // rely on both having the same address.
    HANDLE_HEADER Header;
    int Value;
};

int InitCalls = 0;
int InitRecord(HANDLE_HEADER* record) {
    InitCalls += 1;
    // A marker that lets a test see that the callback ran on the record it was given.
    reinterpret_cast<TestRecord*>(record)->Value = 77;
    return 0;
}

int KeepValue = -1;  // records with this value are kept by their owner
// A result of 1 makes the handle code keep the record, and 0 lets it be freed.
int DeleteRecord(HANDLE_HEADER* record) { return reinterpret_cast<TestRecord*>(record)->Value == KeepValue ? 1 : 0; }

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitCalls = 0;
        KeepValue = -1;
        // Taken before a test registers anything, so that TearDown can require the same number of
        // allocations again.
        count_ = Memory_GetAllocCount();
    }
    void TearDown() override {
        // A type that the test did not register just gives -1 here, so both can be terminated
        // without knowing which was used. This must come before the allocation count is compared,
        // as it frees the remaining records.
        Handle_TerminateType(HANDLE_TYPE_GRAPH);
        Handle_TerminateType(HANDLE_TYPE_FONT);
        EXPECT_EQ(Memory_GetAllocCount(), count_);
    }
    static void Register(int type, int maxCount, const char16_t* name = u"Graph") {
        // A failed ASSERT leaves just this function, not the test that called it.
        ASSERT_EQ(Handle_InitializeType(type, sizeof(TestRecord), maxCount, InitRecord, DeleteRecord, nullptr, name), 0);
    }
    int count_ = 0;
};

TEST_F(HandleTest, LayoutOfAHandle) {
    // The index fills the low 18 bits, as 262143 is 0x3FFFF. The check value starts at bit 18,
    // where 1 adds 0x00040000, and takes eight bits. The type starts at bit 26, which gives the
    // 0x04000000 here.
    EXPECT_EQ(Handle_Compose(HANDLE_TYPE_GRAPH, 1, 0), 0x04040000);
    const HANDLE_ID handle = Handle_Compose(HANDLE_TYPE_LIVE2D_MODEL, 254, 262143);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(Handle_GetType(handle), 20);
    EXPECT_EQ(Handle_GetCheckValue(handle), 254);
    EXPECT_EQ(Handle_GetIndex(handle), 262143);
}

TEST_F(HandleTest, TypeTableNamesAllManagedTypes) {
    EXPECT_EQ(HandleTypeInfoCount, 17);
    ASSERT_NE(Handle_GetTypeInfo(HANDLE_TYPE_GRAPH), nullptr);
    EXPECT_EQ(Handle_GetTypeInfo(HANDLE_TYPE_GRAPH)->MaxCount, 262144);
    EXPECT_EQ(std::u16string(Handle_GetTypeInfo(HANDLE_TYPE_SHADER_CONSTANT_BUFFER)->Name), u"ShaderConstantBuffer");
    EXPECT_EQ(Handle_GetTypeInfo(HANDLE_TYPE_MOVIE)->MaxCount, 100);
    // These types have no entry in the table, so the lookup returns null.
    for (int ownTable : {HANDLE_TYPE_KEYINPUT, HANDLE_TYPE_NETWORK, HANDLE_TYPE_LIGHT}) EXPECT_EQ(Handle_GetTypeInfo(ownTable), nullptr);
}

TEST_F(HandleTest, FirstHandleOfAFreshTypeHasCheckOneAndSlotZero) {
    Register(HANDLE_TYPE_GRAPH, 16);
    // The counter outlives a registration, so its value depends on the tests that ran before. The
    // expected check value is derived from it instead of being fixed at 1.
    const int counter = HandleTables[HANDLE_TYPE_GRAPH].CheckCounter;
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    EXPECT_EQ(handle, Handle_Compose(HANDLE_TYPE_GRAPH, (counter + 1) % 255, 0));
    auto* record = reinterpret_cast<TestRecord*>(Handle_GetInfo(handle));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Value, 77);
    EXPECT_EQ(InitCalls, 1);
    EXPECT_EQ(record->Header.Handle, handle);
    EXPECT_EQ(record->Header.LoadDataIndex, -1);
}

TEST_F(HandleTest, CheckValuesRunThrough255ValuesAndSurviveReRegistration) {
    // Starts the sequence at a known point, so that the first handle gets check value 1.
    HandleTables[HANDLE_TYPE_FONT].CheckCounter = 0;
    Register(HANDLE_TYPE_FONT, 4, u"Font");
    std::set<int> seen;
    for (int i = 1; i <= 256; ++i) {
        const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_FONT, 0, HANDLE_NONE);
        ASSERT_NE(handle, HANDLE_NONE);
        const int check = Handle_GetCheckValue(handle);
        // The values run from 0 to 254: the 254th handle has 254, the 255th wraps to 0 and the
        // 256th has 1 again. 255 never occurs.
        const int expected = i == 255 ? 0 : i == 256 ? 1 : i;
        EXPECT_EQ(check, expected) << i;
        seen.insert(check);
        // Freeing each handle at once keeps the type below its maximum of 4.
        Handle_Delete(handle);
    }
    EXPECT_EQ(seen.size(), 255u);
    EXPECT_EQ(seen.count(255), 0u);
    Handle_TerminateType(HANDLE_TYPE_FONT);
    Register(HANDLE_TYPE_FONT, 4, u"Font");
    // The last handle before the type was terminated had check value 1, and the counter goes on
    // from there.
    EXPECT_EQ(Handle_GetCheckValue(Handle_Add(HANDLE_TYPE_FONT, 0, HANDLE_NONE)), 2);
}

TEST_F(HandleTest, StaleAndForeignHandlesAreRefused) {
    Register(HANDLE_TYPE_GRAPH, 8);
    const HANDLE_ID first = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    ASSERT_EQ(Handle_Delete(first), 0);
    const HANDLE_ID reused = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    ASSERT_EQ(Handle_GetIndex(reused), Handle_GetIndex(first));  // the only handle takes slot 0 again
    // Slot and type are the same as before, so the check value alone tells the old handle from the
    // new one.
    EXPECT_NE(reused, first);
    const HANDLE_ID refused[] = {
        first,                                                               // deleted, slot reused
        HANDLE_NONE, -5, INT32_MIN,                                          // negative
        Handle_Compose(HANDLE_TYPE_SOUND, Handle_GetCheckValue(reused), 0),  // another (unregistered) type
        Handle_Compose(HANDLE_TYPE_GRAPH, Handle_GetCheckValue(reused), 1),  // empty slot
        Handle_Compose(HANDLE_TYPE_GRAPH, Handle_GetCheckValue(reused), 8),  // beyond the maximum
    };
    for (HANDLE_ID handle : refused) {
        EXPECT_EQ(Handle_GetInfo(handle), nullptr) << handle;
        EXPECT_EQ(Handle_Delete(handle), -1) << handle;
        EXPECT_EQ(Handle_SetLostFlagPointer(handle, nullptr), -1);
        EXPECT_EQ(Handle_ResizeInfo(handle, 100), -1);
        EXPECT_EQ(Handle_IsASyncLoading(handle), -1);
    }
    EXPECT_NE(Handle_GetInfo(reused), nullptr);
}

TEST_F(HandleTest, SlotsFollowTheHighestThenTheLowestThenTheFirstFree) {
    Register(HANDLE_TYPE_GRAPH, 4);
    HANDLE_ID h[4];
    for (int i = 0; i < 4; ++i) h[i] = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Handle_GetIndex(h[i]), i);
    // With four slots in use, nothing is free above the highest one. Removing slot 0 raises
    // LowestIndex to 1, and the next handle goes into the slot below it.
    Handle_Delete(h[0]);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_GRAPH].LowestIndex, 1);
    EXPECT_EQ(Handle_GetIndex(Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE)), 0);  // before the lowest
    // Now slots 0 and 3 are both taken, so neither end has room and the search for a free slot
    // finds 2.
    Handle_Delete(h[2]);
    EXPECT_EQ(Handle_GetIndex(Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE)), 2);  // first free
    Handle_Delete(h[3]);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_GRAPH].HighestIndex, 2);
}

TEST_F(HandleTest, AFullTypeRefusesWithItsMessage) {
    TestLog log("handlelimit");
    Register(HANDLE_TYPE_GRAPH, 3);
    for (int i = 0; i < 3; ++i) ASSERT_NE(Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE), HANDLE_NONE);
    EXPECT_EQ(Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE), HANDLE_NONE);
    // The message carries the name and the maximum that were given at registration, Graph and 3.
    EXPECT_NE(log.Text().find("Graphハンドルの数が限界数( 3 )に達していて新たなハンドルを作成できません"), std::string::npos) << log.Text();
    EXPECT_EQ(Handle_Add(HANDLE_TYPE_SOUND, 0, HANDLE_NONE), HANDLE_NONE);  // not registered
}

TEST_F(HandleTest, ARequestedHandleComesBackUnchanged) {
    Register(HANDLE_TYPE_GRAPH, 16);
    const HANDLE_ID wanted = Handle_Compose(HANDLE_TYPE_GRAPH, 200, 9);
    EXPECT_EQ(Handle_Add(HANDLE_TYPE_GRAPH, 0, wanted), wanted);
    // Its slot taken, another slot is used with the same check value.
    const HANDLE_ID again = Handle_Add(HANDLE_TYPE_GRAPH, 0, wanted);
    // The type and the check value stay as requested, so the difference must lie in the slot
    // index.
    EXPECT_NE(again, wanted);
    EXPECT_EQ(Handle_GetCheckValue(again), 200);
}

TEST_F(HandleTest, DeletionWritesTheLostFlagAndOwnersMayKeepRecords) {
    Register(HANDLE_TYPE_GRAPH, 16);
    const HANDLE_ID gone = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    int lost = 0;
    // The handle code writes -1 through this pointer when the handle is deleted, so the variable
    // must live at least that long.
    Handle_SetLostFlagPointer(gone, &lost);
    Handle_Delete(gone);
    EXPECT_EQ(lost, -1);

    const HANDLE_ID kept = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    reinterpret_cast<TestRecord*>(Handle_GetInfo(kept))->Value = 5;
    const HANDLE_ID other = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    KeepValue = 5;
    // The call reports success even though the delete callback kept the record, so the return
    // value does not tell whether the handle is gone.
    EXPECT_EQ(Handle_Delete(kept), 0);
    EXPECT_NE(Handle_GetInfo(kept), nullptr);
    EXPECT_EQ(Handle_DeleteAllOfType(HANDLE_TYPE_GRAPH, nullptr), 0);  // ends although one is kept
    EXPECT_EQ(Handle_GetInfo(other), nullptr);
    EXPECT_NE(Handle_GetInfo(kept), nullptr);
    // Terminating the type frees what its owner kept.
}

// As a filter, a non-zero result keeps the record: the values 1, 3 and 5 stay, while 0, 2 and 4
// are deleted.
int KeepOdd(HANDLE_HEADER* record) { return reinterpret_cast<TestRecord*>(record)->Value % 2; }

TEST_F(HandleTest, DeleteAllHonoursTheFilter) {
    Register(HANDLE_TYPE_GRAPH, 16);
    HANDLE_ID h[6];
    for (int i = 0; i < 6; ++i) {
        h[i] = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
        reinterpret_cast<TestRecord*>(Handle_GetInfo(h[i]))->Value = i;
    }
    Handle_DeleteAllOfType(HANDLE_TYPE_GRAPH, KeepOdd);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Handle_GetInfo(h[i]) != nullptr, i % 2 == 1) << i;
    EXPECT_EQ(HandleTables[HANDLE_TYPE_GRAPH].Count, 3);
}

TEST_F(HandleTest, ResizingMovesTheRecordAndKeepsItsLinks) {
    Register(HANDLE_TYPE_GRAPH, 16);
    const HANDLE_ID a = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    const HANDLE_ID b = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    const HANDLE_ID c = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    reinterpret_cast<TestRecord*>(Handle_GetInfo(b))->Value = 1234;
    ASSERT_EQ(Handle_ResizeInfo(b, 100000), 0);
    // The record is looked up again because a resize may move it, which leaves older pointers
    // invalid. The handle itself stays the same.
    auto* record = reinterpret_cast<TestRecord*>(Handle_GetInfo(b));
    EXPECT_EQ(record->Value, 1234);
    EXPECT_EQ(record->Header.RecordBytes, 100000);
    // The list runs newest first: c, b, a.
    const HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_GRAPH];
    EXPECT_EQ(table.ListHead.Next->Handle, c);
    // The list entry of b must point to the record in its new place, between the unchanged
    // neighbours c and a.
    EXPECT_EQ(table.ListHead.Next->Next->Data, record);
    EXPECT_EQ(table.ListHead.Next->Next->Next->Handle, a);
    EXPECT_EQ(table.ListTail.Prev->Handle, a);
}

void CountFinished(HANDLE_ID, void* userData) { *static_cast<int*>(userData) += 1; }

TEST_F(HandleTest, PendingLoadsFinishWithTheCallbackOrTheRequestedDeletion) {
    Register(HANDLE_TYPE_GRAPH, 16);
    // The second argument is the number of loads already pending, so this record starts out as
    // loading.
    const HANDLE_ID loading = Handle_Add(HANDLE_TYPE_GRAPH, 1, HANDLE_NONE);
    EXPECT_EQ(Handle_IsASyncLoading(loading), 1);
    int finished = 0;
    HANDLE_HEADER* header = Handle_GetInfo(loading);
    header->LoadFinished = CountFinished;
    header->LoadFinishedData = &finished;
    // Raises the count to 2, so the first decrement below must not run the callback and the second
    // must. The -1 passes no load index.
    Handle_IncASyncLoadCount(loading, -1);
    Handle_DecASyncLoadCount(loading);
    EXPECT_EQ(finished, 0);
    Handle_DecASyncLoadCount(loading);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Handle_IsASyncLoading(loading), 0);

    const HANDLE_ID doomed = Handle_Add(HANDLE_TYPE_GRAPH, 1, HANDLE_NONE);
    // The request alone deletes nothing; the decrement that brings the count to 0 carries it out.
    Handle_GetInfo(doomed)->DeleteRequest = 1;
    Handle_DecASyncLoadCount(doomed);
    EXPECT_EQ(Handle_GetInfo(doomed), nullptr);
}

// The index a loader queued is what a waiting owner hands to the loader to
// run the load at once; it names nothing once the last load has finished.
TEST_F(HandleTest, PendingLoadIndexLastsUntilTheLoadsHaveFinished) {
    Register(HANDLE_TYPE_GRAPH, 16);
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_GRAPH, 1, HANDLE_NONE);
    EXPECT_EQ(Handle_GetASyncLoadDataIndex(handle), -1);  // not queued yet
    // The count is now 2 and the index 7. The first decrement leaves one load pending, so 7 stays
    // valid, and the second resets it to -1.
    Handle_IncASyncLoadCount(handle, 7);
    Handle_DecASyncLoadCount(handle);
    EXPECT_EQ(Handle_GetASyncLoadDataIndex(handle), 7);
    Handle_DecASyncLoadCount(handle);
    EXPECT_EQ(Handle_GetASyncLoadDataIndex(handle), -1);
    Handle_Delete(handle);
    EXPECT_EQ(Handle_GetASyncLoadDataIndex(handle), -1);
    EXPECT_EQ(Handle_GetASyncLoadDataIndex(HANDLE_NONE), -1);
    EXPECT_EQ(Handle_GetASyncLoadDataIndex(Handle_Compose(HANDLE_TYPE_SOUND, 1, 0)), -1);  // type not registered
}

// Draws ask the type, without its lock, whether anything of it loads; the
// answer must follow every record's count and turn idle only after the
// finished-load callback has run.
int TypeBusyInCallback = -1;
// Records the type's state from inside the callback, so the tests can check which of the two
// changes first.
void NoteTypeBusy(HANDLE_ID, void*) { TypeBusyInCallback = Handle_TypeHasPendingLoads(HANDLE_TYPE_GRAPH); }

TEST_F(HandleTest, TheTypeReadsAsLoadingWhileAnyRecordLoads) {
    Register(HANDLE_TYPE_GRAPH, 16);
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_GRAPH), 0);
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_SOUND), 0);  // not registered
    const HANDLE_ID idle = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_GRAPH), 0);
    const HANDLE_ID a = Handle_Add(HANDLE_TYPE_GRAPH, 1, HANDLE_NONE);
    const HANDLE_ID b = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
    // Record b gets two loads and a has one, so the type stays busy until the third decrement.
    Handle_IncASyncLoadCount(b, -1);
    Handle_IncASyncLoadCount(b, -1);
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_GRAPH), 1);
    Handle_GetInfo(a)->LoadFinished = NoteTypeBusy;
    Handle_DecASyncLoadCount(a);
    EXPECT_EQ(TypeBusyInCallback, 1);  // b still loads
    Handle_DecASyncLoadCount(b);
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_GRAPH), 1);
    Handle_GetInfo(b)->LoadFinished = NoteTypeBusy;
    // Clears the result of the earlier callback, so that a 1 below can come just from the last
    // one.
    TypeBusyInCallback = -1;
    Handle_DecASyncLoadCount(b);
    EXPECT_EQ(TypeBusyInCallback, 1);  // the callback runs before the type turns idle
    EXPECT_EQ(Handle_TypeHasPendingLoads(HANDLE_TYPE_GRAPH), 0);
    EXPECT_EQ(Handle_IsASyncLoading(idle), 0);
}

// A loader thread's writes are seen by the main thread once it reads the
// type as idle without the lock (the order ThreadSanitizer checks).
TEST_F(HandleTest, AnIdleTypeShowsTheFinishedLoadsWrites) {
    Register(HANDLE_TYPE_GRAPH, 16);
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_GRAPH, 1, HANDLE_NONE);
    auto* record = reinterpret_cast<TestRecord*>(Handle_GetInfo(handle));
    std::thread loader([&] {
        record->Value = 4321;
        // The write to the record comes before the decrement, which is what announces it to the
        // waiting thread.
        Handle_DecASyncLoadCount(handle);
    });
    while (Handle_TypeHasPendingLoads(HANDLE_TYPE_GRAPH) != 0) std::this_thread::yield();
    // Read before the join on purpose: joining the thread would order the writes by itself and
    // hide a missing order in the pending-load count.
    EXPECT_EQ(record->Value, 4321);
    loader.join();
}

TEST_F(HandleTest, DeletionWaitsForARunningLoad) {
    Register(HANDLE_TYPE_GRAPH, 16);
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_GRAPH, 1, HANDLE_NONE);
    std::atomic<bool> finished{false};
    std::thread loader([&] {
        // The delay makes it likely that Handle_Delete starts while the load is still pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Set before the decrement, so if Handle_Delete returns with the flag unset, it has not
        // waited for the load.
        finished = true;
        Handle_DecASyncLoadCount(handle);
    });
    EXPECT_EQ(Handle_Delete(handle), 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(Handle_GetInfo(handle), nullptr);
    loader.join();
}

TEST_F(HandleTest, RegistrationRefusesBadSettings) {
    // Type numbers 0 and 32 lie outside the accepted range.
    EXPECT_EQ(Handle_InitializeType(0, sizeof(TestRecord), 4, nullptr, nullptr, nullptr, u"x"), -1);
    EXPECT_EQ(Handle_InitializeType(32, sizeof(TestRecord), 4, nullptr, nullptr, nullptr, u"x"), -1);
    // A record of 4 bytes cannot hold the header that each record begins with.
    EXPECT_EQ(Handle_InitializeType(HANDLE_TYPE_GRAPH, 4, 4, nullptr, nullptr, nullptr, u"x"), -1);
    // One more than 262144, the number of slots that an 18-bit index can address.
    EXPECT_EQ(Handle_InitializeType(HANDLE_TYPE_GRAPH, sizeof(TestRecord), 262145, nullptr, nullptr, nullptr, u"x"), -1);
    Register(HANDLE_TYPE_GRAPH, 4);
    // The settings are valid here, but the type is already registered by the line above.
    EXPECT_EQ(Handle_InitializeType(HANDLE_TYPE_GRAPH, sizeof(TestRecord), 4, nullptr, nullptr, nullptr, u"x"), -1);
    EXPECT_EQ(Handle_TerminateType(HANDLE_TYPE_SOUND), -1);
    EXPECT_EQ(Handle_DeleteAllOfType(HANDLE_TYPE_SOUND, nullptr), -1);
}

TEST(PointerList, AddsAtTheGivenPlaceAndRemoves) {
    POINTER_LIST head, tail, a, b;
    PointerList_Initialize(&head, &tail);
    int x = 1, y = 2;
    PointerList_AddTail(&head, &a, &x);
    // The node goes directly behind the one passed in, not to the end of the list. With head given
    // both times, b lands before a.
    PointerList_AddTail(&head, &b, &y);
    EXPECT_EQ(head.Next, &b);
    EXPECT_EQ(b.Next, &a);
    EXPECT_EQ(a.Next, &tail);
    PointerList_Remove(&b);
    EXPECT_EQ(head.Next, &a);
    EXPECT_EQ(a.Prev, &head);
}

}  // namespace
