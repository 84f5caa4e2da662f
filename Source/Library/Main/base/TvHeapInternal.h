// What the heap's allocation and check files share: the tag geometry, the
// guard test, the size classes, the heap lock and the stop.
#pragma once
#include <cstdint>

#include "TvHeap.h"

namespace Tovix::HeapInternal {

inline constexpr char HeapSourcePath[] = "TvHeap";

// Taken unless the owner already serialises every call under its own lock.
struct HeapLock {
    explicit HeapLock(HEAP_RECORD* heap, int line) : heap_(heap->OwnerLocked ? nullptr : heap) {
        if (heap_ != nullptr) CriticalSection_Lock(&heap->Lock, HeapSourcePath, line);
    }
    ~HeapLock() {
        if (heap_ != nullptr) CriticalSection_Unlock(&heap_->Lock);
    }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    HEAP_RECORD* heap_;
};

inline uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline uint32_t TagId(const MemTag* tag) { return uint32_t(tag->IdHigh) << 16 | tag->IdLow; }
inline uint32_t TagLine(const MemTag* tag) { return uint32_t(tag->Flags & MEMTAG_FLAG_LINE_HIGH) << 16 | tag->LineLow; }
inline uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
inline uint8_t* TagEnd(MemTag* tag) { return Bytes(tag) + tag->Size; }

inline int HighestBit(uint32_t value) { return 31 - __builtin_clz(value); }
inline int LowestBit(uint32_t value) { return __builtin_ctz(value); }

// The size class of a size: the highest set bit and the five bits below it.
inline void Classify(uint32_t size, int* fli, int* sli) {
    const int high = HighestBit(size);
    const uint32_t rest = size & ~(1u << high);
    *fli = high;
    *sli = int(high >= 5 ? rest >> (high - 5) : rest << (5 - high));
}

// Guards are 8-aligned (tags are 16-aligned and a tag's size is a multiple
// of 8), so they are written and checked as two 64-bit words.
constexpr uint64_t GUARD_WORD = 0xAAAAAAAAAAAAAAAAull;
static_assert(HEAP_GUARD_SIZE == 16 && HEAP_GUARD_BYTE == 0xAA && sizeof(MemTag) % 8 == 0);

inline uint64_t* FrontGuard(MemTag* tag) { return reinterpret_cast<uint64_t*>(Bytes(tag) + sizeof(MemTag)); }
inline uint64_t* BackGuard(MemTag* tag) { return reinterpret_cast<uint64_t*>(TagEnd(tag) - HEAP_GUARD_SIZE); }

inline bool GuardsIntact(MemTag* tag) {
    const uint64_t* front = FrontGuard(tag);
    const uint64_t* back = BackGuard(tag);
    return (front[0] & front[1] & back[0] & back[1]) == GUARD_WORD &&
           (front[0] | front[1] | back[0] | back[1]) == GUARD_WORD;
}

inline bool IsUsed(const MemTag* tag) { return (tag->Flags & MEMTAG_FLAG_USED) != 0; }
inline bool NextIsAdjacentFree(const MemTag* tag) {
    return (tag->Flags & MEMTAG_FLAG_NEXT_ADJACENT) != 0 && tag->Next != nullptr && !IsUsed(tag->Next);
}
inline bool PrevIsAdjacentFree(const MemTag* tag) {
    return (tag->Flags & MEMTAG_FLAG_PREV_ADJACENT) != 0 && tag->Prev != nullptr && !IsUsed(tag->Prev);
}

// Logs the message (and the tag's line), then ends the process; returns only
// to a test's hook.
void HeapStop(const MemTag* tag, const char16_t* format, ...);

}  // namespace Tovix::HeapInternal
