/*
 * Exercises the heap allocator through its public calls and by reading its record and block tags
 * directly. The fixture gives each test a growing heap whose pages come from a malloc-backed
 * provider, which notes the sizes asked for and the regions still live. Error messages go through
 * a hook into one shared list, so a test provokes a failure and then reads the last message. Tests
 * that damage a tag, guard or counter put the old value back before the block is freed, since the
 * heap refuses damaged blocks and the fixture expects no region to be left over.
 */
#include "TvHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Support/TestLog.h"
#include "TvChar.h"

using namespace Tovix;

namespace {

// Pages from the C allocator, so that the address sanitizer sees any access
// of the heap outside its regions; requests above a limit fail.
struct TestPages {
    // The limit itself still passes and larger sizes fail, so UINT32_MAX refuses nothing and 0
    // refuses any real request.
    uint32_t FailAbove = UINT32_MAX;
    int FillByte = -1;  // what fresh pages hold; -1 leaves the C allocator's bytes
    // Holds refused sizes too, in the order they were asked, so a test can follow the heap's
    // retries.
    std::vector<uint32_t> Asked;
    // Regions obtained minus regions released; 0 means the heap has given back everything it took.
    int Live = 0;
};

// Written into storage that the heap supplies as the info pointer, and read back from it by the
// other callbacks, so the provider needs no list of its own.
struct TestPagesInfo {
    void* Address;
    uint32_t Size;
};

int ObtainTestPages(void* userData, void* info, uint32_t size) {
    auto* pages = static_cast<TestPages*>(userData);
    // Noted before the limit is tested, otherwise the failed attempts of a shrinking grow unit
    // would not show up.
    pages->Asked.push_back(size);
    if (size > pages->FailAbove) return -1;
    void* memory = std::malloc(size);
    if (memory == nullptr) return -1;
    if (pages->FillByte >= 0) std::memset(memory, pages->FillByte, size);
    *static_cast<TestPagesInfo*>(info) = {memory, size};
    // Counted after both failure exits, so that a refused request needs no matching release.
    pages->Live += 1;
    return 0;
}
void* TestPagesAddress(void*, void* info) { return static_cast<TestPagesInfo*>(info)->Address; }
uint32_t TestPagesSize(void*, void* info) { return static_cast<TestPagesInfo*>(info)->Size; }
void ReleaseTestPages(void* userData, void* info) {
    static_cast<TestPages*>(userData)->Live -= 1;
    std::free(static_cast<TestPagesInfo*>(info)->Address);
}
const HEAP_PROVIDER TestProvider = {ObtainTestPages, TestPagesAddress, TestPagesSize, ReleaseTestPages};

// Global because the hook receives a message and no user pointer; SetUp empties it so that one
// test's messages don't reach the next.
std::vector<std::u16string> StopMessages;
void RecordStop(const char16_t* message) { StopMessages.emplace_back(message); }

constexpr uint32_t MB = 0x100000;
// Bytes from a tag to user memory aligned to 16.
constexpr uint32_t USER_OFFSET = (HEAP_USER_OFFSET_MIN + 15) & ~15u;

// Fixture with a TLSF heap that grows in units of 4 MB from TestPages. Tests may set
// pages_.FailAbove or pages_.FillByte after SetUp, because the heap asks for no pages before its
// first allocation.
class HeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        StopMessages.clear();
        // Installed before the heap exists, so that even a message from InitializeHeap is
        // recorded; the former hook is kept for TearDown.
        previousHook_ = Heap_SetErrorExitHook(RecordStop);
        // The null memory and size 0 give the heap no initial region, which is why FirstHeapMem is
        // null until something is allocated.
        ASSERT_EQ(InitializeHeap(&heap_, HEAP_ALLOC_TYPE_TLSF, 16, 1, 4 * MB, &pages_, &TestProvider, nullptr, 0), 0);
    }
    void TearDown() override {
        // Must come before the Live check: a test may end with a kept empty region, and
        // terminating the heap is what hands that back. The hook is restored last, so messages
        // raised while terminating are still recorded.
        TerminateHeap(&heap_);
        EXPECT_EQ(pages_.Live, 0);
        Heap_SetErrorExitHook(previousHook_);
    }

    void* Alloc(size_t size) { return AllocMemory(&heap_, size, 0, "Source/Game/SomeLongFileName.cpp", 42); }

    // The consistency check finds nothing.
    void ExpectConsistent() {
        // Comparing counts instead of expecting an empty list lets a test call this after it has
        // provoked errors on purpose.
        const size_t before = StopMessages.size();
        HeapErrorCheck(&heap_);
        EXPECT_EQ(StopMessages.size(), before) << (StopMessages.empty() ? "" : std::string(StopMessages.back().begin(), StopMessages.back().end()));
    }

    // Returns void because the ASSERT macros leave the function with a plain return. Two tests
    // share it, one with quick lists and one without.
    void RunRandomChurn();

    // Gives an empty string when nothing was recorded, so a missing message fails the comparison
    // instead of reading the back of an empty vector.
    static std::u16string LastStop() { return StopMessages.empty() ? u"" : StopMessages.back(); }

    HEAP_RECORD heap_;
    TestPages pages_;
    HEAP_ERROR_EXIT_HOOK previousHook_ = nullptr;
};

TEST_F(HeapTest, StartsEmptyAndGrowsByTheUnitOnFirstUse) {
    EXPECT_EQ(heap_.FirstHeapMem, nullptr);
    EXPECT_TRUE(pages_.Asked.empty());
    void* block = Alloc(100);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(pages_.Asked.size(), 1u);
    // At least 5 MB is asked for: the grow unit of 4 MB and 1 MB or more on top.
    EXPECT_GE(pages_.Asked[0], 4 * MB + MB);
    EXPECT_EQ(GetAllocSize(block), 100u);
    ExpectConsistent();
    FreeMemory(block);
}

TEST_F(HeapTest, SmallestBlockTakesTagGuardsAndSixteenBytes) {
    void* keep = Alloc(1000);
    void* block = Alloc(1);
    ASSERT_NE(block, nullptr);
    MemTag* tag = Heap_TagOf(block);
    EXPECT_EQ(static_cast<uint8_t*>(block) - reinterpret_cast<uint8_t*>(tag), int(USER_OFFSET));
    // Size covers the whole block: the offset to user memory, the one byte rounded up to 16, and
    // the back guard. UserSize keeps the 1 that was asked for.
    EXPECT_EQ(tag->Size, USER_OFFSET + 16 + HEAP_GUARD_SIZE);
    EXPECT_EQ(tag->UserSize, 1u);
    // The tag keeps the tail of the path. Dropping the first letter of the literal leaves
    // "eLongFileName.cpp", the last 17 characters.
    EXPECT_EQ(std::string(tag->File), std::string("meLongFileName.cpp").substr(1));
    EXPECT_EQ(tag->LineLow, 42);
    EXPECT_EQ(tag->MagicID, HEAP_MAGIC_ID);
    // Compares the bytes as they lie in memory, so it pins the byte order of the id as well as its
    // value.
    EXPECT_EQ(std::memcmp(&tag->MagicID, "TMEM", 4), 0);
    FreeMemory(block);
    FreeMemory(keep);
}

TEST_F(HeapTest, EveryBlockIsAlignedToTheRequest) {
    std::vector<void*> blocks;
    for (uint32_t alignment : {0u, 16u, 32u, 64u, 256u, 4096u}) {
        for (size_t size : {1, 15, 16, 17, 100, 1000, 5000}) {
            void* block = AllocMemory(&heap_, size, alignment, "a", 1);
            ASSERT_NE(block, nullptr);
            const uint32_t wanted = alignment == 0 ? 16 : alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % wanted, 0u) << alignment << " " << size;
            // The tag stays on a 16-byte boundary even when the user memory is aligned to 4096.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(Heap_TagOf(block)) % 16, 0u);
            // Fills the block to its last requested byte; if the heap had given too little room,
            // the check below would find a broken guard or tag.
            std::memset(block, 0x5A, size);
            blocks.push_back(block);
        }
    }
    ExpectConsistent();
    for (void* block : blocks) EXPECT_EQ(FreeMemory(block), 0);
    EXPECT_TRUE(StopMessages.empty());
}

TEST_F(HeapTest, ARemainderBelowTheSplitMinimumStaysWithTheBlock) {
    // One region whose free block is exactly 64 KB, the lowest size of its class.
    constexpr size_t RECORD = (sizeof(HeapMemInfo) + 15) & ~size_t(15);
    // The region record sits at the front of the memory, so its size rounded up to 16 is added to
    // leave exactly 65536 bytes for blocks. The alignment keeps the heap from losing bytes at the
    // start.
    alignas(16) static uint8_t memory[RECORD + 65536];
    struct Case {
        uint32_t Remainder;
        int FreeTagsAfter;
    };
    // Sizes move in steps of 16, so the first case is the largest remainder below the minimum and
    // the second is the minimum itself.
    for (const Case c : {Case{HEAP_SPLIT_MIN - 16, 0}, Case{HEAP_SPLIT_MIN, 1}}) {
        HEAP_RECORD fixed;
        ASSERT_EQ(InitializeHeap(&fixed, HEAP_ALLOC_TYPE_TLSF, 16, 0, 0, nullptr, nullptr, memory, sizeof memory), 0);
        ASSERT_EQ(fixed.FirstTag->Size, 65536u);
        // Adding the offset and the guard back gives a block of 65536 minus the remainder, so the
        // remainder is exactly what a split would cut off.
        void* block = AllocMemory(&fixed, 65536 - USER_OFFSET - HEAP_GUARD_SIZE - c.Remainder, 0, "s", 1);
        ASSERT_NE(block, nullptr);
        // Without a split the block takes the full 65536 bytes and no free tag is left; with one
        // it is shorter by the remainder, which becomes the single free tag.
        EXPECT_EQ(Heap_TagOf(block)->Size, c.FreeTagsAfter == 0 ? 65536u : 65536u - c.Remainder);
        EXPECT_EQ(fixed.FreeTagNum, c.FreeTagsAfter);
        EXPECT_EQ(fixed.TotalUseSize + fixed.TotalFreeSize, 65536u);
        FreeMemory(block);
        // The cut-off remainder has merged with the freed block again. The region stays because it
        // is the heap's initial memory.
        EXPECT_EQ(fixed.FreeTagNum, 1);
        TerminateHeap(&fixed);
    }
}

TEST_F(HeapTest, AdjacentFreeBlocksMergeAndAnEmptyRegionGoesBack) {
    void* a = Alloc(200);
    void* b = Alloc(200);
    void* c = Alloc(200);
    // Taken as a baseline: the free rest of the region behind c is already counted here.
    const int freeTags = heap_.FreeTagNum;
    FreeMemory(a);
    // Block a has no free neighbour, as b is still in use, so it becomes a free block of its own.
    EXPECT_EQ(heap_.FreeTagNum, freeTags + 1);
    FreeMemory(b);
    EXPECT_EQ(heap_.FreeTagNum, freeTags + 1);  // b joined a
    ExpectConsistent();
    // Read while c still holds the region; once c is freed, the region and its record are gone.
    const uint32_t usable = heap_.FirstHeapMem->UseSize;
    EXPECT_EQ(heap_.TotalFreeSize + heap_.TotalUseSize, usable);
    // Block c has free memory on both sides. Joining them leaves the region without a used block,
    // and it goes back to the provider.
    FreeMemory(c);
    EXPECT_EQ(heap_.FirstHeapMem, nullptr);
    EXPECT_EQ(heap_.TotalFreeSize, 0u);
    EXPECT_EQ(heap_.FreeTagNum, 0);
    EXPECT_EQ(pages_.Live, 0);
}

TEST_F(HeapTest, ReallocToTheSameSizeKeepsTheAddressWithANewId) {
    void* block = Alloc(300);
    MemTag* tag = Heap_TagOf(block);
    // The id is split into two 16-bit halves in the tag; both are joined so that a carry into the
    // high half also counts as a change.
    const uint32_t id = uint32_t(tag->IdHigh) << 16 | tag->IdLow;
    EXPECT_EQ(ReallocMemory(block, 300, 0, "b", 7), block);
    EXPECT_NE(uint32_t(tag->IdHigh) << 16 | tag->IdLow, id);
    EXPECT_EQ(tag->LineLow, 7);
    FreeMemory(block);
}

TEST_F(HeapTest, ReallocGrowsInPlaceIntoAFollowingFreeBlock) {
    auto* block = static_cast<uint8_t*>(Alloc(100));
    for (int i = 0; i < 100; ++i) block[i] = uint8_t(i);
    // Nothing has been allocated behind the block, so the region's free rest follows it directly
    // and can supply the extra bytes.
    void* grown = ReallocMemory(block, 5000, 0, "c", 1);
    EXPECT_EQ(grown, block);
    EXPECT_EQ(GetAllocSize(grown), 5000u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], uint8_t(i));
    ExpectConsistent();
    // Shrinking stays in place and gives the rest back.
    EXPECT_EQ(ReallocMemory(grown, 50, 0, "c", 2), block);
    ExpectConsistent();
    FreeMemory(block);
}

// A zero-filled block taken from memory the heap handed out before is filled;
// one from a region's untouched end is left as the provider's pages came. The
// pages here hold 0x5A, so a block that skipped the fill shows it.
TEST_F(HeapTest, ZeroedBlocksAreFilledUnlessCarvedFromUntouchedPages) {
    constexpr uint8_t PAGE_BYTE = 0x5A;
    // Has to be set before the first allocation, since the pages are filled at the moment the
    // provider hands them out.
    pages_.FillByte = PAGE_BYTE;
    // The heap takes this statement at its word and does not look at the pages, which is what lets
    // the 0x5A bytes show through.
    SetHeapProviderPagesZeroed(&heap_, 1);
    const auto zeroed = [this](size_t size) {
        return static_cast<uint8_t*>(AllocMemoryZeroed(&heap_, size, 0, "zeroed", 1));
    };
    const auto allAre = [](const uint8_t* block, size_t size, uint8_t value) {
        return std::all_of(block, block + size, [value](uint8_t b) { return b == value; });
    };
    void* anchor = Alloc(64);  // keeps the region when the rest is freed
    uint8_t* first = zeroed(1000);
    EXPECT_TRUE(allAre(first, 1000, PAGE_BYTE));
    std::memset(first, 0xCD, 1000);
    uint8_t* second = zeroed(1000);
    EXPECT_TRUE(allAre(second, 1000, PAGE_BYTE));
    std::memset(second, 0xCD, 1000);
    // The first block lies between the anchor and the second, both in use, so its place becomes a
    // separate hole and does not join the untouched end.
    FreeMemory(first);
    uint8_t* reused = zeroed(500);  // in the first block's place
    EXPECT_EQ(reused, first);
    EXPECT_TRUE(allAre(reused, 500, 0));
    // The second block merges with the untouched end: the joined block is
    // written memory and is filled.
    FreeMemory(second);
    uint8_t* across = zeroed(3000);
    // Starting before the end of the old second block proves that the new one covers written
    // memory, so the zeros below must come from a fill.
    EXPECT_LT(across, second + 1000);
    EXPECT_TRUE(allAre(across, 3000, 0));
    // Shrinking in place gives written memory back to the end.
    std::memset(across, 0xCD, 3000);
    ASSERT_EQ(ReallocMemory(across, 100, 0, "c", 2), across);
    // Shrinking from 3000 to 100 bytes returns almost 2900 bytes of 0xCD, enough for these 2000 to
    // start in written memory.
    uint8_t* behind = zeroed(2000);
    EXPECT_TRUE(allAre(behind, 2000, 0));
    ExpectConsistent();
    // The anchor goes too, which empties the region and sends it back; the next allocation then
    // gets new pages filled with 0x5A.
    for (void* block : {anchor, static_cast<void*>(reused), static_cast<void*>(across), static_cast<void*>(behind)}) {
        FreeMemory(block);
    }
    // Without the provider's word the heap fills even fresh pages.
    SetHeapProviderPagesZeroed(&heap_, 0);
    uint8_t* plain = zeroed(1000);
    EXPECT_TRUE(allAre(plain, 1000, 0));
    FreeMemory(plain);
}

TEST_F(HeapTest, ReallocMovesWhenTheNextBlockIsUsed) {
    auto* block = static_cast<uint8_t*>(Alloc(100));
    // Lies directly behind the block and so rules out growing in place.
    void* neighbour = Alloc(100);
    for (int i = 0; i < 100; ++i) block[i] = uint8_t(255 - i);
    auto* moved = static_cast<uint8_t*>(ReallocMemory(block, 3000, 0, "d", 1));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i], uint8_t(255 - i));
    // The moved block and the neighbour; a count of 3 would mean the old place was not freed after
    // the copy.
    EXPECT_EQ(heap_.UseTagNum, 2);
    ExpectConsistent();
    FreeMemory(moved);
    FreeMemory(neighbour);
}

TEST_F(HeapTest, ReallocOfNullOrToZeroGivesNull) {
    // Unlike the C realloc, a null pointer is not taken as a request for a new block.
    EXPECT_EQ(ReallocMemory(nullptr, 10, 0, "e", 1), nullptr);
    void* block = Alloc(10);
    // A size of 0 does not free anything: the block keeps its 10 bytes, and the caller must still
    // free it.
    EXPECT_EQ(ReallocMemory(block, 0, 0, "e", 1), nullptr);
    EXPECT_EQ(GetAllocSize(block), 10u);
    FreeMemory(block);
    EXPECT_EQ(FreeMemory(nullptr), 0);
}

TEST_F(HeapTest, GrowsAcrossManyRegionsAndGivesThemAllBack) {
    std::vector<void*> blocks;
    // 200 blocks of 60000 bytes are 12,000,000 bytes, more than two regions of about 5 MB can
    // hold.
    for (int i = 0; i < 200; ++i) {
        void* block = Alloc(60000);
        ASSERT_NE(block, nullptr);
        std::memset(block, i, 60000);
        blocks.push_back(block);
    }
    EXPECT_GT(pages_.Live, 2);
    ExpectConsistent();
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(static_cast<uint8_t*>(blocks[i])[59999], uint8_t(i));
        FreeMemory(blocks[i]);
    }
    EXPECT_EQ(pages_.Live, 0);
}

TEST_F(HeapTest, LargeRequestsGetARegionOfTheirOwn) {
    for (uint32_t size : {5 * MB, 40 * MB, 100 * MB + 12345}) {
        void* block = Alloc(size);
        ASSERT_NE(block, nullptr) << size;
        // Touching the last byte makes the address sanitizer report a region that is smaller than
        // the block.
        static_cast<uint8_t*>(block)[size - 1] = 1;
        ExpectConsistent();
        FreeMemory(block);
    }
    EXPECT_EQ(pages_.Live, 0);
}

TEST_F(HeapTest, GrowUnitIsHalvedDownToOneMegabyte) {
    // Taking the request as its unit plus about 1 MB, the attempts are roughly 5, 3 and 2 MB, and
    // the last is the first to fit under 2 MB and 64 KB.
    pages_.FailAbove = 2 * MB + 0x10000;
    void* block = Alloc(1000);
    ASSERT_NE(block, nullptr);
    // 4 MB fails, 2 MB fails (the request rides on top), 1 MB works.
    ASSERT_EQ(pages_.Asked.size(), 3u);
    EXPECT_GT(pages_.Asked[0], pages_.Asked[1]);
    EXPECT_GT(pages_.Asked[1], pages_.Asked[2]);
    FreeMemory(block);
    // The block freed above was the last one, so the heap holds no region and must ask the
    // provider, which now refuses every size.
    pages_.FailAbove = 0;
    TestLog log("heapgrow");
    EXPECT_EQ(Alloc(1000), nullptr);
    EXPECT_NE(log.Text().find("ヒープ用メモリの確保に失敗しました"), std::string::npos);
    // Running out of memory is written to the log and answered with null; it does not reach the
    // error hook as damage does.
    EXPECT_TRUE(StopMessages.empty());
}

TEST_F(HeapTest, AHeapWithoutGrowthUsesOnlyItsInitialMemory) {
    HEAP_RECORD fixed;
    alignas(16) static uint8_t memory[64 * 1024];
    ASSERT_EQ(InitializeHeap(&fixed, HEAP_ALLOC_TYPE_TLSF, 0, 0, 0, nullptr, nullptr, memory, sizeof memory), 0);
    std::vector<void*> blocks;
    while (void* block = AllocMemory(&fixed, 1000, 0, "f", 1)) blocks.push_back(block);
    // 41 blocks in 65536 bytes leave at most about 1598 bytes for each, which bounds the overhead
    // on top of the 1000 requested.
    EXPECT_GT(blocks.size(), 40u);
    for (void* block : blocks) {
        EXPECT_GE(static_cast<uint8_t*>(block), memory);
        EXPECT_LT(static_cast<uint8_t*>(block), memory + sizeof memory);
    }
    for (void* block : blocks) FreeMemory(block);
    EXPECT_EQ(fixed.UseTagNum, 0);
    EXPECT_NE(fixed.FirstHeapMem, nullptr);  // initial memory is kept
    TerminateHeap(&fixed);
}

// Allocations, frees and resizes at random, with the check now and then;
// at the end every block is freed and every region has gone back.
void HeapTest::RunRandomChurn() {
    // The fixed seed repeats the same draws on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    std::vector<std::pair<uint8_t*, size_t>> blocks;
    for (int step = 0; step < 20000; ++step) {
        const int action = int(random() % 10);
        // Of ten actions five allocate, three free and two resize, so the number of blocks tends
        // to grow by about one in five steps. An empty list forces an allocation, as the other
        // branch takes the remainder by its size.
        if (action < 5 || blocks.empty()) {
            const size_t size = 1 + random() % (random() % 8 == 0 ? 70000 : 300);
            auto* block = static_cast<uint8_t*>(Alloc(size));
            ASSERT_NE(block, nullptr);
            // The fill byte is the low byte of the size, so the stored size is enough to check the
            // contents later: 300 is 0x12C and fills with 0x2C.
            std::memset(block, int(size & 0xFF), size);
            blocks.emplace_back(block, size);
        } else {
            const size_t i = random() % blocks.size();
            auto [block, size] = blocks[i];
            ASSERT_EQ(block[size - 1], uint8_t(size & 0xFF));
            if (action < 8) {
                FreeMemory(block);
                // The last entry takes the freed one's place; order doesn't matter here, and this
                // avoids moving the rest of the list.
                blocks[i] = blocks.back();
                blocks.pop_back();
            } else {
                const size_t newSize = 1 + random() % 2000;
                auto* moved = static_cast<uint8_t*>(ReallocMemory(block, newSize, 0, "r", 1));
                ASSERT_NE(moved, nullptr);
                // Still the old size's byte, up to the smaller of both sizes, since bytes beyond
                // the old end have no defined value. The block is then refilled for its new size.
                for (size_t k = 0; k < std::min(size, newSize); ++k) ASSERT_EQ(moved[k], uint8_t(size & 0xFF));
                std::memset(moved, int(newSize & 0xFF), newSize);
                blocks[i] = {moved, newSize};
            }
        }
        if (step % 2000 == 0) ExpectConsistent();
    }
    ExpectConsistent();
    for (auto [block, size] : blocks) FreeMemory(block);
    EXPECT_EQ(heap_.UseTagNum, 0);
    EXPECT_EQ(pages_.Live, 0);
    EXPECT_TRUE(StopMessages.empty());
}

TEST_F(HeapTest, RandomChurnKeepsTheHeapConsistent) { RunRandomChurn(); }

TEST_F(HeapTest, RandomChurnWithQuickListsKeepsTheHeapConsistent) {
    SetHeapQuickLists(&heap_, 1);
    RunRandomChurn();
    // Waiting blocks went back together with their regions, so none are left in the lists.
    EXPECT_EQ(heap_.QuickBytes, 0u);
}

// ---- Quick lists: a freed small block waits whole for the next request of
// its size.

TEST_F(HeapTest, AQuickBlockComesBackRestampedAndStaysRefusedWhileWaiting) {
    SetHeapQuickLists(&heap_, 1);
    // Keeps the region in use; without it the region would hold nothing but the waiting block and
    // would go back to the provider.
    void* keep = Alloc(40);
    void* block = Alloc(100);
    const uint32_t id = Heap_TagOf(block)->IdLow;
    const int used = heap_.UseTagNum;
    ASSERT_EQ(FreeMemory(block), 0);
    EXPECT_EQ(heap_.UseTagNum, used);  // still a used block to the heap
    ExpectConsistent();
    // The heap still counts the waiting block as used, yet a second free must be told apart from
    // the first and refused.
    EXPECT_EQ(FreeMemory(block), -1);
    EXPECT_EQ(LastStop(), u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました");
    uint32_t size = 0;
    EXPECT_EQ(GetAllocSizeChecked(block, &size), -1);
    EXPECT_EQ(ReallocMemory(block, 50, 0, "q", 1), nullptr);
    EXPECT_EQ(LastStop(), u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました");
    {
        TestLog log("heapquick");
        DumpHeapTags(&heap_);
        // A waiting block is left out of the dump although it has a used tag, since no caller owns
        // it.
        EXPECT_EQ(log.Text().find("user size:       100"), std::string::npos) << log.Text();
    }
    void* again = AllocMemory(&heap_, 97, 0, "other/Caller.cpp", 7);  // the same size rounded up to 16
    ASSERT_EQ(again, block);
    const MemTag* tag = Heap_TagOf(again);
    EXPECT_EQ(tag->UserSize, 97u);
    EXPECT_STREQ(tag->File, "other/Caller.cpp");
    EXPECT_EQ(tag->LineLow, 7);
    EXPECT_NE(tag->IdLow, id);
    // 97 and 100 both round up to 112, so the block is reused whole and its size in the tag
    // doesn't change.
    EXPECT_EQ(tag->Size, USER_OFFSET + 112 + HEAP_GUARD_SIZE);
    StopMessages.clear();
    ExpectConsistent();
    auto* zeroed = static_cast<uint8_t*>(AllocMemoryZeroed(&heap_, 64, 0, "z", 1));
    std::memset(zeroed, 9, 64);
    FreeMemory(zeroed);
    // 60 rounds up to 64, the size of the block just filled with 9 and freed, so the zeros must be
    // written again on the way out of the quick list.
    zeroed = static_cast<uint8_t*>(AllocMemoryZeroed(&heap_, 60, 0, "z", 2));
    for (int i = 0; i < 60; ++i) ASSERT_EQ(zeroed[i], 0);
    FreeMemory(zeroed);
    FreeMemory(again);
    FreeMemory(keep);
}

TEST_F(HeapTest, ARegionHoldingOnlyQuickBlocksGoesBack) {
    SetHeapQuickLists(&heap_, 1);
    std::vector<void*> blocks;
    // Sizes run from 16 to 320 in steps of 16, ten blocks of each, so that many lists hold waiting
    // blocks at once.
    for (int i = 0; i < 200; ++i) blocks.push_back(Alloc(16 + size_t(i % 20) * 16));
    for (void* block : blocks) FreeMemory(block);
    EXPECT_EQ(heap_.FirstHeapMem, nullptr);
    EXPECT_EQ(heap_.QuickBytes, 0u);
    EXPECT_EQ(heap_.TotalFreeSize, 0u);
    EXPECT_EQ(pages_.Live, 0);
}

TEST_F(HeapTest, TurningQuickListsOffGivesTheWaitingBlocksBack) {
    SetHeapQuickLists(&heap_, 1);
    // Holds the region, so the waiting blocks are returned by turning the lists off and not by the
    // region going back.
    void* keep = Alloc(40);
    void* a = Alloc(32);
    void* b = Alloc(32);
    FreeMemory(a);
    FreeMemory(b);
    EXPECT_GT(heap_.QuickBytes, 0u);
    SetHeapQuickLists(&heap_, 0);
    EXPECT_EQ(heap_.QuickBytes, 0u);
    EXPECT_EQ(heap_.UseTagNum, 1);
    EXPECT_EQ(heap_.FreeTagNum, 1);  // the freed blocks merged with the rest
    ExpectConsistent();
    FreeMemory(keep);
}

// ---- Keeping one emptied region

TEST_F(HeapTest, AKeptRegionServesTheNextAllocationWithoutTheProvider) {
    SetHeapKeepEmptyRegion(&heap_, 1);
    for (int round = 0; round < 3; ++round) {
        void* block = Alloc(5000);
        ASSERT_NE(block, nullptr);
        FreeMemory(block);
        ExpectConsistent();
    }
    // Three rounds with one request: the later rounds were served from the region kept after the
    // first.
    EXPECT_EQ(pages_.Asked.size(), 1u);
    EXPECT_EQ(pages_.Live, 1);
    ASSERT_NE(heap_.FirstHeapMem, nullptr);
    EXPECT_EQ(heap_.KeptRegion, heap_.FirstHeapMem);
    EXPECT_EQ(heap_.UseTagNum, 0);
    EXPECT_EQ(heap_.FreeTagNum, 1);
    // Turning the setting off gives the kept region back at once, without waiting for another
    // free.
    SetHeapKeepEmptyRegion(&heap_, 0);
    EXPECT_EQ(heap_.FirstHeapMem, nullptr);
    EXPECT_EQ(heap_.TotalFreeSize, 0u);
    EXPECT_EQ(pages_.Live, 0);
}

TEST_F(HeapTest, OnlyOneEmptiedRegionIsKeptAndAHugeOneGoesBack) {
    SetHeapKeepEmptyRegion(&heap_, 1);
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(Alloc(2 * MB));  // three fit in one region
    ASSERT_EQ(pages_.Live, 2);
    for (void* block : blocks) FreeMemory(block);
    // Both regions have become empty, but one place is all there is for a kept region, so the
    // other goes back.
    EXPECT_EQ(pages_.Live, 1);
    ExpectConsistent();
    void* huge = Alloc(9 * MB);  // its region is above two grow units
    ASSERT_NE(huge, nullptr);
    // The kept region is too small for 9 MB, so the huge block's region is added to it.
    EXPECT_EQ(pages_.Live, 2);
    FreeMemory(huge);
    EXPECT_EQ(pages_.Live, 1);
    ExpectConsistent();
}

// The kept region's pages are no longer fresh: a zeroed block carved from it
// again must be cleared, not taken as the provider's zeros.
TEST_F(HeapTest, AZeroedBlockFromAKeptRegionIsCleared) {
    // Here the provider's pages really are zero, so a byte other than 0 can only be left over from
    // the first block.
    pages_.FillByte = 0;
    SetHeapProviderPagesZeroed(&heap_, 1);
    SetHeapKeepEmptyRegion(&heap_, 1);
    auto* dirty = static_cast<uint8_t*>(Alloc(3000));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, 3000);
    FreeMemory(dirty);
    ASSERT_EQ(pages_.Live, 1);
    auto* zeroed = static_cast<uint8_t*>(AllocMemoryZeroed(&heap_, 3000, 0, "zeroed", 1));
    ASSERT_NE(zeroed, nullptr);
    // No second request was made, which proves that the block came out of the kept region and not
    // from fresh pages.
    EXPECT_EQ(pages_.Asked.size(), 1u);
    EXPECT_TRUE(std::all_of(zeroed, zeroed + 3000, [](uint8_t b) { return b == 0; }));
    FreeMemory(zeroed);
    ExpectConsistent();
    SetHeapKeepEmptyRegion(&heap_, 0);
    EXPECT_EQ(pages_.Live, 0);
}

TEST_F(HeapTest, ARegionHoldingOnlyQuickBlocksIsKeptWithThem) {
    SetHeapQuickLists(&heap_, 1);
    SetHeapKeepEmptyRegion(&heap_, 1);
    void* a = Alloc(32);
    void* b = Alloc(48);
    FreeMemory(a);
    FreeMemory(b);
    EXPECT_EQ(pages_.Live, 1);
    EXPECT_EQ(heap_.KeptRegion, heap_.FirstHeapMem);
    EXPECT_GT(heap_.QuickBytes, 0u);
    void* again = Alloc(32);  // from the quick list: the region is in use again
    EXPECT_EQ(again, a);
    EXPECT_EQ(heap_.KeptRegion, nullptr);
    // The region holds just waiting blocks again, and turning the setting off below must return it
    // and empty the lists that point into it.
    FreeMemory(again);
    ExpectConsistent();
    SetHeapKeepEmptyRegion(&heap_, 0);
    EXPECT_EQ(heap_.QuickBytes, 0u);
    EXPECT_EQ(heap_.FirstHeapMem, nullptr);
    EXPECT_EQ(pages_.Live, 0);
}

// ---- Corruption: every finding is reported with its message and the
// operation gives up.

TEST_F(HeapTest, OverrunIntoTheBackGuardIsFoundAtFree) {
    TestLog log("heapguard");
    void* keep = Alloc(40);
    auto* block = static_cast<uint8_t*>(Alloc(40));
    block[48] = 0;  // the back guard starts at the size rounded up to 16
    EXPECT_EQ(FreeMemory(block), -1);
    EXPECT_EQ(LastStop(), u"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    const std::string text = log.Text();
    EXPECT_NE(text.find("file:"), std::string::npos);
    EXPECT_NE(text.find("line:42"), std::string::npos);
    EXPECT_NE(text.find("user size:        40"), std::string::npos);
    // The refused free left the block untouched, so mending the one guard byte is enough for the
    // next free to succeed.
    block[48] = HEAP_GUARD_BYTE;
    EXPECT_EQ(FreeMemory(block), 0);
    FreeMemory(keep);
}

TEST_F(HeapTest, GuardDamageIsFoundByReallocAndByTheCheck) {
    void* keep = Alloc(40);
    auto* block = static_cast<uint8_t*>(Alloc(32));
    // The front guard starts right behind the tag and fills the gap up to the user memory.
    uint8_t* frontGuard = reinterpret_cast<uint8_t*>(Heap_TagOf(block)) + sizeof(MemTag);
    // Flips a single bit; the same operation further down restores the byte, whatever value the
    // guard has.
    frontGuard[3] ^= 1;
    EXPECT_EQ(ReallocMemory(block, 64, 0, "g", 1), nullptr);
    EXPECT_EQ(LastStop(), u"ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    HeapErrorCheck(&heap_);
    EXPECT_EQ(LastStop(), u"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    frontGuard[3] ^= 1;
    ExpectConsistent();
    FreeMemory(block);
    FreeMemory(keep);
}

TEST_F(HeapTest, DoubleFreeAndFreedBlocksAreRefused) {
    // This block and the one after it stay in use, so the freed block between them merges with
    // nothing and its tag stays where the later calls look for it.
    void* keep = Alloc(40);
    void* block = Alloc(40);
    void* after = Alloc(40);
    ASSERT_EQ(FreeMemory(block), 0);
    EXPECT_EQ(FreeMemory(block), -1);
    EXPECT_EQ(LastStop(), u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました");
    uint32_t size = 0;
    EXPECT_EQ(GetAllocSizeChecked(block, &size), -1);
    EXPECT_EQ(LastStop(), u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
    EXPECT_EQ(ReallocMemory(block, 40, 0, "h", 1), nullptr);
    EXPECT_EQ(LastStop(), u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました");
    const int used = heap_.UseTagNum;
    StopMessages.clear();
    ExpectConsistent();
    EXPECT_EQ(heap_.UseTagNum, used);
    FreeMemory(after);
    FreeMemory(keep);
}

TEST_F(HeapTest, ABadPointerIsRefusedByItsMagic) {
    void* block = Alloc(200);
    MemTag* tag = Heap_TagOf(block);
    tag->MagicID ^= 0xFF;
    EXPECT_EQ(FreeMemory(block), -1);
    EXPECT_EQ(LastStop(), u"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    EXPECT_EQ(ReallocMemory(block, 10, 0, "i", 1), nullptr);
    EXPECT_EQ(LastStop(), u"ReallocMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    // This variant has no error code, so 0 stands for a refused pointer; GetAllocSizeChecked
    // returns -1 instead.
    EXPECT_EQ(GetAllocSize(block), 0u);
    EXPECT_EQ(LastStop(), u"GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    HeapErrorCheck(&heap_);
    EXPECT_EQ(LastStop(), u"HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    // Restored before the free, which would otherwise be refused and leave the region behind.
    tag->MagicID ^= 0xFF;
    FreeMemory(block);
}

TEST_F(HeapTest, TheCheckFindsBrokenCounters) {
    void* block = Alloc(200);
    struct Case {
        int* Field;
        int Delta;
        const char16_t* Prefix;
    };
    // One block gives the heap one used and one free tag. Raising a counter by 1 makes it 2 while
    // the walk over the tags still finds 1, and the message shows both numbers.
    const Case cases[] = {
        {&heap_.UseTagNum, 1, u"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:1  Heap->UseTagNum:2"},
        {&heap_.FreeTagNum, 1, u"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:1  Heap->FreeTagNum:2"},
    };
    for (const Case& c : cases) {
        *c.Field += c.Delta;
        HeapErrorCheck(&heap_);
        EXPECT_EQ(LastStop(), c.Prefix);
        *c.Field -= c.Delta;
    }
    heap_.TotalUseSize += 16;
    HeapErrorCheck(&heap_);
    // The first 40 characters end inside the word TotalSize, before the figures, which depend on
    // the size of the region.
    EXPECT_EQ(LastStop().substr(0, 40), std::u16string(u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:").substr(0, 40));
    heap_.TotalUseSize -= 16;
    StopMessages.clear();
    ExpectConsistent();
    FreeMemory(block);
}

TEST_F(HeapTest, ClassStructureDamageIsReportedAtAllocation) {
    void* keep = Alloc(100);
    // With one block allocated, the tag behind it is the region's free rest.
    MemTag* free = Heap_TagOf(keep)->Next;
    ASSERT_FALSE(free->Flags & MEMTAG_FLAG_USED);
    const uint32_t size = free->Size;
    free->Size = 200;  // the free list claims a larger block than there is
    // The free block is still filed under its real size class, so the search picks it for 1000
    // bytes and then finds a tag that says 200.
    EXPECT_EQ(Alloc(1000), nullptr);
    EXPECT_EQ(LastStop(), u"TLSF カテゴリ構造エラー 2  MemTag->Size 200");
    // Put back before keep is freed, because that free merges the two blocks and relies on this
    // size.
    free->Size = size;
    FreeMemory(keep);
}

TEST_F(HeapTest, DumpLineShowsSizesFileLineAndData) {
    TestLog log("heapdump");
    auto* block = static_cast<uint8_t*>(AllocMemory(&heap_, 3, 0, "x/y/Module.cpp", 262143 + 5));
    block[0] = 0xAB;
    block[1] = 0x01;
    block[2] = 0xFF;
    PrintMemoryTagInfo(block);
    const std::string text = log.Text();
    EXPECT_NE(text.find("user size:         3(     0.003kb)"), std::string::npos) << text;
    EXPECT_NE(text.find("file:x/y/Module.cpp              line:4       ID:"), std::string::npos) << text;
    // Three bytes are listed, the size asked for and not the 16 it rounds up to, as lowercase hex
    // with a leading zero for 0x01.
    EXPECT_NE(text.find("data:[ab 01 ff]\r\n"), std::string::npos) << text;
    FreeMemory(block);
}

}  // namespace
