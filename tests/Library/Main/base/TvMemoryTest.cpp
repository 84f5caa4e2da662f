/*
 * Tests the tracked allocator: which heap a block comes from, what its tag records, the running
 * totals, the dumps written to the log, and the stops raised for bad blocks. A hook collects the
 * stop messages, so a detected fault comes back to the test as a return value and a text. The
 * fixture notes the totals before each test and demands the same ones afterwards, so every test
 * must free what it allocates. The last part runs several threads at once to check the allocator
 * lock, its nested use, and its order relative to the log lock.
 */
#include "TvMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestLog.h"
#include "TvLog.h"

using namespace Tovix;

namespace {

std::vector<std::u16string> StopMessages;
// Returning from this hook lets the faulty call carry on to its -1 result, which the tests then
// check.
void RecordStop(const char16_t* message) { StopMessages.emplace_back(message); }

HEAP_RECORD* HeapOf(void* block) { return Heap_TagOf(block)->Heap; }

class MemoryTest : public ::testing::Test {
protected:
    // The totals cover the whole process and need not start at zero, so they are noted after
    // initialisation and used as a base for comparison. The previous hook is kept for TearDown.
    void SetUp() override {
        StopMessages.clear();
        previousHook_ = Heap_SetErrorExitHook(RecordStop);
        Memory_Initialize();
        count_ = Memory_GetAllocCount();
        total_ = Memory_GetTotalSize();
    }
    // A block left allocated by the test shows up here as a difference in count and size. The hook
    // goes back last.
    void TearDown() override {
        EXPECT_EQ(Memory_GetAllocCount(), count_);
        EXPECT_EQ(Memory_GetTotalSize(), total_);
        Heap_SetErrorExitHook(previousHook_);
    }
    int count_ = 0;
    unsigned int total_ = 0;
    HEAP_ERROR_EXIT_HOOK previousHook_ = nullptr;
};

TEST_F(MemoryTest, ZeroBytesGiveAOneByteBlock) {
    void* block = Memory_Alloc(0, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    // A request for nothing is raised to one byte, so the caller still gets a real block that must
    // be freed.
    EXPECT_EQ(GetAllocSize(block), 1u);
    EXPECT_EQ(Memory_GetAllocCount(), count_ + 1);
    EXPECT_EQ(Memory_GetTotalSize(), total_ + 1);
    EXPECT_EQ(Memory_Free(block), 0);
}

TEST_F(MemoryTest, SizeChoosesTheHeap) {
    struct Case {
        size_t Size;
        HEAP_RECORD* Heap;
    };
    // 65536 bytes is the largest request served by the small heap; one byte more goes to the big
    // heap.
    for (const Case c : {Case{1, &SmallHeap}, Case{65536, &SmallHeap}, Case{65537, &BigHeap}, Case{3 << 20, &BigHeap}}) {
        void* block = Memory_Alloc(c.Size, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(HeapOf(block), c.Heap) << c.Size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        Memory_Free(block);
    }
}

TEST_F(MemoryTest, ABlockKeepsItsHeapWhenResized) {
    void* block = Memory_Alloc(100, __FILE__, __LINE__);
    void* grown = Memory_Realloc(block, 200000, __FILE__, __LINE__);
    ASSERT_NE(grown, nullptr);
    // 200000 bytes would go to the big heap as a new request, but a resize stays in the heap named
    // by the block's tag.
    EXPECT_EQ(HeapOf(grown), &SmallHeap);
    // The new size replaces the old 100 bytes in the total and is not added to them.
    EXPECT_EQ(Memory_GetTotalSize(), total_ + 200000);
    Memory_Free(grown);
}

TEST_F(MemoryTest, ZeroedAllocationAndReallocKeepContents) {
    auto* block = static_cast<uint8_t*>(Memory_AllocZeroed(1000, __FILE__, __LINE__));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0);
    std::memset(block, 7, 1000);
    auto* grown = static_cast<uint8_t*>(Memory_Realloc(block, 70000, __FILE__, __LINE__));
    // The first 1000 bytes must survive the growth; what lies beyond them is not checked, as a
    // resize promises nothing about it.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(grown[i], 7);
    auto* fresh = static_cast<uint8_t*>(Memory_Realloc(nullptr, 10, __FILE__, __LINE__));
    ASSERT_NE(fresh, nullptr);
    Memory_Free(fresh);
    Memory_Free(grown);
}

TEST_F(MemoryTest, FreeOfNullDoesNothing) { EXPECT_EQ(Memory_Free(nullptr), 0); }

TEST_F(MemoryTest, ReallocToZeroFailsWithTheDumpAndKeepsTheBlock) {
    TestLog log("memzero");
    void* block = Memory_Alloc(24, "Source/Library/Main/SomeModule.cpp", 321);
    // A null result here does not mean that the block was freed: the caller still owns it at its
    // old size and has to free it.
    EXPECT_EQ(Memory_Realloc(block, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(GetAllocSize(block), 24u);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Alloc memory dump"), std::string::npos);
    // A long path is logged by its last 17 characters, which cuts "Main/" down to "in/"; shorter
    // paths appear whole.
    EXPECT_NE(text.find("file:in/SomeModule.cpp "), std::string::npos) << text;
    EXPECT_NE(text.find("line:321"), std::string::npos);
    Memory_Free(block);
}

TEST_F(MemoryTest, TheLeakDumpListsEveryLiveBlockWithFileAndLine) {
    TestLog log("memleak");
    void* small = Memory_Alloc(10, "leak/Small.cpp", 11);
    void* big = Memory_Alloc(100000, "leak/Big.cpp", 22);
    Memory_DumpAll();
    // Both blocks go back before the ASSERT lines, since a failing ASSERT leaves the test at once
    // and would leak them.
    Memory_Free(small);
    Memory_Free(big);
    const std::string text = log.Text();
    const size_t smallLine = text.find("file:leak/Small.cpp");
    const size_t bigLine = text.find("file:leak/Big.cpp");
    ASSERT_NE(smallLine, std::string::npos) << text;
    ASSERT_NE(bigLine, std::string::npos);
    EXPECT_LT(smallLine, bigLine);  // the small heap comes first
    // The blank after the number keeps a line such as 110 from matching.
    EXPECT_NE(text.find("line:11 "), std::string::npos);
    EXPECT_NE(text.find("line:22 "), std::string::npos);
    EXPECT_NE(text.find("\tTotal size:"), std::string::npos);
}

TEST_F(MemoryTest, TotalsLineAfterEverythingIsFreed) {
    TestLog log("memtotals");
    // With no block of this test live the line shows the process's totals;
    // the format is what matters here.
    Memory_LogTotals();
    const std::string expected = "\tTotal size:" + std::to_string(total_) + "(";
    EXPECT_NE(log.Text().find(expected), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("kb)  Alloc num:" + std::to_string(count_)), std::string::npos);
}

TEST_F(MemoryTest, DoubleFreeStopsAtTheSizeLookup) {
    void* keep = Memory_Alloc(40, __FILE__, __LINE__);
    void* block = Memory_Alloc(40, __FILE__, __LINE__);
    ASSERT_EQ(Memory_Free(block), 0);
    EXPECT_EQ(Memory_Free(block), -1);
    ASSERT_EQ(StopMessages.size(), 1u);
    EXPECT_EQ(StopMessages[0], u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
    Memory_Free(keep);
}

// The free looks at the block once: each fault still stops exactly once,
// with the message of the check that finds it.
TEST_F(MemoryTest, AFreeOfABadBlockStopsOnceWithTheMessageOfItsCheck) {
    // Clears the list before the free, so the count of one covers this call alone, and returns the
    // message for comparison.
    const auto stopOf = [](void* block) {
        StopMessages.clear();
        EXPECT_EQ(Memory_Free(block), -1);
        EXPECT_EQ(StopMessages.size(), 1u);
        return StopMessages.empty() ? std::u16string() : StopMessages[0];
    };
    void* keep = Memory_Alloc(40, __FILE__, __LINE__);

    // Builds something that is laid out like a block but is not one. The four bytes before the
    // pointer hold the distance back to the tag, here 144, so the tag is looked for at the start
    // of the array, where the zero bytes give a wrong MagicID.
    alignas(16) uint8_t notABlock[256] = {};
    const uint32_t offset = 144;
    std::memcpy(notABlock + offset - 4, &offset, 4);
    EXPECT_EQ(stopOf(notABlock + offset),
              u"GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");

    void* freed = Memory_Alloc(40, __FILE__, __LINE__);
    ASSERT_EQ(Memory_Free(freed), 0);
    EXPECT_EQ(stopOf(freed), u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");

    // The back guard closes the block, which may be larger than asked for
    // (a reused free block): found from the tag, whose distance the four
    // bytes before the block hold.
    auto* overrun = static_cast<uint8_t*>(Memory_Alloc(40, __FILE__, __LINE__));
    uint32_t fromTag = 0;
    std::memcpy(&fromTag, overrun - 4, 4);
    const auto* tag = reinterpret_cast<const MemTag*>(overrun - fromTag);
    // Size runs from the start of the tag to the end of the back guard, so stepping back by the
    // guard's length lands on its first byte. Adding 40 to the block pointer could miss it when a
    // larger free block was reused.
    uint8_t* backGuard = overrun - fromTag + tag->Size - HEAP_GUARD_SIZE;
    backGuard[0] = 0;
    EXPECT_EQ(stopOf(overrun),
              u"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    // The stopped free took the block off the totals; mended, it goes back
    // to its heap alone.
    backGuard[0] = HEAP_GUARD_BYTE;
    // Memory_Free would take the block off the totals a second time, and TearDown would then find
    // them too low.
    EXPECT_EQ(FreeMemory(overrun), 0);
    Memory_Free(keep);
}

TEST_F(MemoryTest, CheckOfHealthyHeapsReportsNothing) {
    void* block = Memory_Alloc(500, __FILE__, __LINE__);
    EXPECT_EQ(Memory_CheckHeaps(), 0);
    EXPECT_TRUE(StopMessages.empty());
    Memory_Free(block);
}

TEST_F(MemoryTest, ThreadsAllocateAndFreeTogether) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<uint8_t*> blocks;
            for (int i = 0; i < 2000; ++i) {
                // Gives sizes from 1 to 3000 that differ between threads. At size 1 the two writes
                // below hit the same byte.
                const size_t size = 1 + size_t((i * 37 + t * 101) % 3000);
                auto* block = static_cast<uint8_t*>(Memory_Alloc(size, __FILE__, __LINE__));
                block[0] = uint8_t(t);
                block[size - 1] = uint8_t(t);
                blocks.push_back(block);
                // Releasing the oldest block on every third round mixes frees with allocations.
                // After 2000 rounds 667 blocks are gone and 1333 are left for the loop below.
                if (i % 3 == 0) {
                    Memory_Free(blocks.front());
                    blocks.erase(blocks.begin());
                }
            }
            for (uint8_t* block : blocks) {
                // Another value here would mean that a block of a different thread overlapped this
                // one.
                EXPECT_EQ(block[0], uint8_t(t));
                Memory_Free(block);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Memory_CheckHeaps(), 0);
    EXPECT_TRUE(StopMessages.empty());
}

// A failing allocation dumps the heaps and then checks them, and a failing
// resize dumps them, while they hold the allocator lock, taking it again
// inside: the inner release must leave it held (the other threads keep out
// of the check that follows) and the outer one free it.
TEST_F(MemoryTest, ANestedTakeOfTheLockKeepsOtherThreadsOutUntilTheOuterRelease) {
    TestLog log("memnested");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Threads 0 and 2 keep provoking failures, whose dumps nest the lock, while 1 and 3
            // allocate and free normally. If the inner release let go of the lock, those two could
            // change the heaps during a check.
            if (t % 2 == 0) {
                auto* block = static_cast<uint8_t*>(Memory_Alloc(40, __FILE__, __LINE__));
                block[39] = uint8_t(t);
                for (int i = 0; i < 20; ++i) {
                    // No heap can supply the largest size_t value, so this call takes the failure
                    // path each time.
                    EXPECT_EQ(Memory_Alloc(std::numeric_limits<size_t>::max(), __FILE__, __LINE__), nullptr);
                    EXPECT_EQ(Memory_Realloc(block, 0, __FILE__, __LINE__), nullptr);
                }
                EXPECT_EQ(GetAllocSize(block), 40u);
                EXPECT_EQ(block[39], uint8_t(t));
                Memory_Free(block);
                return;
            }
            for (int i = 0; i < 3000; ++i) {
                // Sizes run from 16 to 255 bytes, and the whole block is filled, so an overlap
                // with a neighbour would damage its guards or tag.
                const size_t size = 16 + size_t((i * 29 + t) % 240);
                auto* block = static_cast<uint8_t*>(Memory_Alloc(size, __FILE__, __LINE__));
                std::memset(block, t, size);
                EXPECT_EQ(Memory_Free(block), 0);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Memory_CheckHeaps(), 0);
    EXPECT_TRUE(StopMessages.empty());
}

// A failing allocation logs its dump holding the allocator lock, and a
// long log line took its buffer from the heap holding the log lock: the two
// threads below stopped each other for good within a few rounds. A hang
// ends the program, as the stopped threads can never be joined.
TEST_F(MemoryTest, AFailedAllocationAndALongLogLineOnAnotherThreadBothFinish) {
    TestLog log("memlogorder");
    constexpr int Rounds = 200;
    constexpr auto Deadline = std::chrono::seconds(60);
    // A thread's join cannot be given a time limit, so the threads count themselves off here and
    // the main thread polls the number.
    std::atomic<int> finished{0};
    std::thread failing([&finished] {
        for (int i = 0; i < Rounds; ++i) {
            EXPECT_EQ(Memory_Alloc(std::numeric_limits<size_t>::max(), __FILE__, __LINE__), nullptr);
        }
        ++finished;
    });
    std::thread logging([&finished] {
        const std::u16string line(2000, u'x');
        // Twenty long lines for each failing allocation, 4000 in all, to make the two threads meet
        // often.
        for (int i = 0; i < Rounds * 20; ++i) Log_AddTextUTF16((line + u"\n").c_str());
        ++finished;
    });
    const auto start = std::chrono::steady_clock::now();
    while (finished.load() < 2) {
        if (std::chrono::steady_clock::now() - start > Deadline) {
            std::fprintf(stderr, "the allocating and the logging thread stopped each other\n");
            // _Exit runs no destructors or exit handlers, so nothing on the way out can wait for a
            // lock that the stuck threads hold.
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    failing.join();
    logging.join();
    // Each failed allocation writes one dump, so 200 must be found and none may be lost among the
    // long lines.
    EXPECT_EQ(log.Count("Alloc memory dump"), size_t(Rounds));
}

TEST_F(MemoryTest, TagTimeFollowsTheClock) {
    Memory_Process();
    void* block = Memory_Alloc(8, __FILE__, __LINE__);
    // The tag keeps just the low 16 bits of the heap's time, hence the cast: a time of 65537 would
    // be stored as 1.
    EXPECT_EQ(Heap_TagOf(block)->Time, uint16_t(SmallHeap.TagTime));
    Memory_Free(block);
}

}  // namespace
