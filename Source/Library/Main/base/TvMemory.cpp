#include "TvMemory.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "TvBase.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvTimer.h"

namespace Tovix {

HEAP_RECORD SmallHeap;
HEAP_RECORD BigHeap;

namespace {

// The allocator's own lock, taken by every allocation and free (the
// platform's re-entrant lock and its holder record were two fifths of the
// instructions of a small block's allocation and free). Taking it is one
// compare-and-swap of the owner's thread id, giving it back one store; the
// thread that holds it may take it again (a failing allocation dumps and
// checks the heaps). A thread that finds it held spins briefly, then yields
// its time slice, then sleeps, so a holder that was preempted gets the
// processor back. Constant initialised: any thread may take it first,
// before any constructor ran.
class AllocatorLockRecord {
public:
    void Lock() {
        const uint32_t self = ThreadPlatform_GetCurrentId();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        for (unsigned attempt = 0; !TryTake(self); ++attempt) Wait(attempt);
        depth_ = 1;
    }
    void Unlock() {
        if (--depth_ == 0) owner_.store(NO_OWNER, std::memory_order_release);
    }

private:
    static constexpr uint32_t NO_OWNER = 0;
    static constexpr unsigned SPINS = 64;
    static constexpr unsigned YIELDS = 64;

    bool TryTake(uint32_t self) {
        uint32_t expected = NO_OWNER;
        return owner_.load(std::memory_order_relaxed) == NO_OWNER &&
               owner_.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed);
    }
    static void Wait(unsigned attempt) {
        if (attempt < SPINS) return;
        if (attempt < SPINS + YIELDS) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    std::atomic<uint32_t> owner_{NO_OWNER};
    // Read and written by the holder only.
    uint32_t depth_ = 0;
};

constinit AllocatorLockRecord AllocatorLock;

class AllocatorGuard {
public:
    AllocatorGuard() { AllocatorLock.Lock(); }
    ~AllocatorGuard() { AllocatorLock.Unlock(); }
    AllocatorGuard(const AllocatorGuard&) = delete;
    AllocatorGuard& operator=(const AllocatorGuard&) = delete;
};

int Initialised = 0;
// Read without the lock by the statistics getters.
std::atomic<unsigned int> TotalSize{0};
std::atomic<int> AllocCount{0};

struct PAGES_INFO {
    void* Address;
    size_t Size;
};
static_assert(sizeof(PAGES_INFO) <= HEAP_PROVIDER_INFO_SIZE);

const HEAP_PROVIDER PageProvider = {Memory_ObtainPages, Memory_PagesAddress, Memory_PagesSize, Memory_ReleasePages};

// Only holders of the allocator lock write the totals, so a plain load and
// store is enough; the atomics serve the readers without the lock.
void AddToTotals(uint32_t size, int count) {
    TotalSize.store(TotalSize.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
    AllocCount.store(AllocCount.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
}

void SubtractFromTotals(uint32_t size, int count) {
    TotalSize.store(TotalSize.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
    AllocCount.store(AllocCount.load(std::memory_order_relaxed) - count, std::memory_order_relaxed);
}

}  // namespace

int Memory_ObtainPages(void* userData, void* info, uint32_t size) {
    auto* pages = static_cast<PAGES_INFO*>(info);
    return PagePlatform_Obtain(size, &pages->Address, &pages->Size);
}

void* Memory_PagesAddress(void* userData, void* info) { return static_cast<PAGES_INFO*>(info)->Address; }

uint32_t Memory_PagesSize(void* userData, void* info) {
    const size_t size = static_cast<PAGES_INFO*>(info)->Size;
    return size > 0xFFFFFFF0u ? 0xFFFFFFF0u : uint32_t(size);
}

void Memory_ReleasePages(void* userData, void* info) {
    auto* pages = static_cast<PAGES_INFO*>(info);
    PagePlatform_Release(pages->Address, pages->Size);
}

int Memory_Initialize() {
    AllocatorGuard guard;
    if (Initialised) return 0;
    Initialised = 1;
    InitializeHeap(&SmallHeap, HEAP_ALLOC_TYPE_TLSF, 16, 1, MEMORY_SMALL_HEAP_GROW_UNIT, nullptr, &PageProvider, nullptr, 0);
    InitializeHeap(&BigHeap, HEAP_ALLOC_TYPE_TLSF, 16, 1, MEMORY_BIG_HEAP_GROW_UNIT, nullptr, &PageProvider, nullptr, 0);
    SetHeapProviderPagesZeroed(&SmallHeap, 1);
    SetHeapProviderPagesZeroed(&BigHeap, 1);
    // Every call reaches the heaps under the allocator lock: one lock a call.
    SetHeapOwnerLocked(&SmallHeap, 1);
    SetHeapOwnerLocked(&BigHeap, 1);
    SetHeapQuickLists(&SmallHeap, 1);
    SetHeapKeepEmptyRegion(&SmallHeap, 1);
    SetHeapKeepEmptyRegion(&BigHeap, 1);
    return 0;
}

void* Memory_Alloc(size_t size, const char* file, int line) { return Memory_AllocCore(size, 0, file, line); }

namespace {

void* AllocFromHeaps(size_t size, uint32_t alignment, bool zeroed, const char* file, int line) {
    AllocatorGuard guard;
    if (!Initialised) Memory_Initialize();
    if (size == 0) size = 1;
    HEAP_RECORD* heap = size <= MEMORY_SMALL_HEAP_LIMIT ? &SmallHeap : &BigHeap;
    void* block = zeroed ? AllocMemoryZeroed(heap, size, alignment, file, line) : AllocMemory(heap, size, alignment, file, line);
    if (block == nullptr) {
        Memory_DumpAll();
        Memory_CheckHeaps();
        return nullptr;
    }
    AddToTotals(uint32_t(size), 1);
    return block;
}

}  // namespace

void* Memory_AllocCore(size_t size, uint32_t alignment, const char* file, int line) {
    return AllocFromHeaps(size, alignment, false, file, line);
}

// Blocks carved from pages the heap has not handed out before are zero
// already; filling them again would only touch every page of a large table.
void* Memory_AllocZeroed(size_t size, const char* file, int line) { return AllocFromHeaps(size, 0, true, file, line); }

void* Memory_Realloc(void* block, size_t size, const char* file, int line) {
    if (block == nullptr) return Memory_AllocCore(size, 0, file, line);
    AllocatorGuard guard;
    // The block is checked once: its size for the totals comes with the
    // resize.
    uint32_t oldSize = 0;
    void* result = ReallocMemoryTakingSize(block, size, 0, file, line, &oldSize);
    if (result == nullptr) {
        // A block that failed its size lookup was reported there; the dump
        // is for a resize that failed.
        if (oldSize != 0) Memory_DumpAll();
        return nullptr;
    }
    SubtractFromTotals(oldSize, 0);
    AddToTotals(uint32_t(size), 0);
    return result;
}

int Memory_Free(void* block) {
    if (block == nullptr) return 0;
    AllocatorGuard guard;
    uint32_t size = 0;
    const int result = FreeMemoryTakingSize(block, &size);
    if (size != 0) SubtractFromTotals(size, 1);
    return result;
}

int Memory_DumpAll() {
    AllocatorGuard guard;
    Log_AddTextUTF16(u"\n");
    Log_AddTextUTF16(u"Alloc memory dump\n");
    if (Initialised) {
        DumpHeapTags(&SmallHeap);
        DumpHeapTags(&BigHeap);
    }
    Memory_LogTotals();
    Log_AddTextUTF16(u"\n");
    return 0;
}

int Memory_LogTotals() {
    const unsigned int total = TotalSize.load(std::memory_order_relaxed);
    Log_AddFormatUTF16(u"\tTotal size:%d(%.3fkb)  Alloc num:%d", int(total), double(float(total) / 1024.0f),
                       AllocCount.load(std::memory_order_relaxed));
    return 0;
}

int Memory_CheckHeaps() {
    AllocatorGuard guard;
    if (!Initialised) return 0;
    HeapErrorCheck(&SmallHeap);
    HeapErrorCheck(&BigHeap);
    return 0;
}

int Memory_GetAllocCount() { return AllocCount.load(std::memory_order_relaxed); }
unsigned int Memory_GetTotalSize() { return TotalSize.load(std::memory_order_relaxed); }

int Memory_Process() {
    AllocatorGuard guard;
    if (!Initialised) return 0;
    const int seconds = Timer_GetMilliseconds() / 1000;
    SetHeapTagTime(&SmallHeap, seconds);
    SetHeapTagTime(&BigHeap, seconds);
    return 0;
}

int Memory_Terminate() {
    AllocatorGuard guard;
    if (!Initialised) return 0;
    Initialised = 0;
    TerminateHeap(&SmallHeap);
    TerminateHeap(&BigHeap);
    return 0;
}

}  // namespace Tovix
