// The library's own heap: a two-level segregated-fit allocator over regions
// obtained from a page provider. Every block carries a tag (magic, caller's
// file and line, ID, time, sizes, links) and 16 guard bytes on each side, so
// that a bad pointer, an overrun or a double free is caught at the next
// operation on the block and reported before the program stops.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvThread.h"

namespace Tovix {

constexpr int HEAP_PROVIDER_INFO_SIZE = 32;
constexpr int HEAP_TLSF_LEVELS = 32;
constexpr uint32_t HEAP_GUARD_SIZE = 16;
constexpr uint8_t HEAP_GUARD_BYTE = 0xAA;
constexpr uint32_t HEAP_MAGIC_ID = 0x4D454D54;  // "TMEM" stored little-endian
constexpr int HEAP_TAG_FILE_SIZE = 18;

enum : int { HEAP_ALLOC_TYPE_TLSF = 1 };

// Tag flag bits; bits 0-1 hold bits 16-17 of the line.
enum : uint8_t {
    MEMTAG_FLAG_LINE_HIGH = 0x03,
    MEMTAG_FLAG_USED = 0x04,
    MEMTAG_FLAG_NEXT_ADJACENT = 0x08,
    MEMTAG_FLAG_PREV_ADJACENT = 0x10,
    MEMTAG_FLAG_NO_DUMP = 0x20,
    // A free tag whose memory after its tag and front guard is still as the
    // provider handed it (zeros): the untouched end of a region.
    MEMTAG_FLAG_UNTOUCHED = 0x40,
    // A freed small block kept whole in a quick list for the next request of
    // its size: free to its callers, still a used block to the heap's lists
    // and counts (and left out of dumps).
    MEMTAG_FLAG_QUICK = 0x80,
};

// Quick lists: one per aligned user size of 16, 32, ... up to the limit.
constexpr uint32_t HEAP_QUICK_LIMIT = 2048;
constexpr int HEAP_QUICK_CLASSES = int(HEAP_QUICK_LIMIT / 16);
// The most block bytes the quick lists of one heap hold back.
constexpr uint32_t HEAP_QUICK_BYTES_MAX = 1024 * 1024;

// Where the heap's memory comes from. The info is a 32-byte record owned by
// the provider.
struct HEAP_PROVIDER {
    int (*Obtain)(void* userData, void* info, uint32_t size);  // 0 or -1
    void* (*Address)(void* userData, void* info);
    uint32_t (*Size)(void* userData, void* info);
    void (*Release)(void* userData, void* info);
};

struct HEAP_RECORD;
struct HeapMemInfo;

// The tag in front of every block (free or used).
struct MemTag {
    uint32_t MagicID;
    char File[HEAP_TAG_FILE_SIZE];
    uint8_t Flags;
    uint8_t FLI;
    uint8_t SLI;
    uint8_t IdHigh;
    uint16_t IdLow;
    uint16_t Time;
    uint16_t LineLow;
    uint32_t Size;  // the whole block, tag to the end of the back guard
    void* AllocAddress;
    uint8_t* UserAddress;
    uint32_t UserSize;
    MemTag* Prev;
    MemTag* Next;
    MemTag* ListPrev;
    MemTag* ListNext;
    HEAP_RECORD* Heap;
    HeapMemInfo* UseHeapMem;
};

// One region of heap memory; the record lies at the start of the region.
struct HeapMemInfo {
    void* Address;
    uint32_t Size;
    uint8_t* AlignedAddress;
    uint32_t AlignedSize;
    uint8_t* UseAddress;
    uint32_t UseSize;
    int UseMemTagCount;
    MemTag* FirstTag;
    HeapMemInfo* Prev;
    HeapMemInfo* Next;
    uint32_t Flags;  // bit 0: obtained from the provider
    uint8_t ProviderInfo[HEAP_PROVIDER_INFO_SIZE];
    // Used tags of the region waiting in the heap's quick lists.
    int QuickTagCount;
};

struct HEAP_RECORD {
    int AutoGrow;
    uint32_t GrowUnit;
    void* ProviderUserData;
    HEAP_PROVIDER Provider;
    int AllocType;
    uint32_t Aligned;
    uint32_t NextTagId;
    uint32_t TagTime;
    int UseSeparateInfo;
    HeapMemInfo* FirstHeapMem;
    int FreeTagNum;
    uint32_t TotalFreeSize;
    MemTag* FirstTag;
    MemTag* LastTag;
    int UseTagNum;
    uint32_t TotalUseSize;
    MemTag* FirstUseTag;
    MemTag* LastUseTag;
    LOCK_RECORD Lock;
    uint32_t FirstLevelBitmap;
    uint32_t SecondLevelBitmap[HEAP_TLSF_LEVELS];
    MemTag* FreeHead[HEAP_TLSF_LEVELS][HEAP_TLSF_LEVELS];
    MemTag* FreeTail[HEAP_TLSF_LEVELS][HEAP_TLSF_LEVELS];
    // The provider's regions arrive filled with zeros, so a zero-filled block
    // carved from a region's untouched end needs no filling.
    int ProviderPagesZeroed;
    // The owner serialises every call to this heap under its own lock, so
    // the heap does not take its lock a second time.
    int OwnerLocked;
    // Quick lists of freed small blocks, linked through the tags'
    // AllocAddress (unused by this layout); on only when the owner asks.
    int QuickEnabled;
    uint32_t QuickBytes;
    MemTag* QuickHead[HEAP_QUICK_CLASSES];
    // One region of the provider holding no caller's block stays in the
    // heap while keeping is on (KeptRegion, or null), instead of going back
    // to the provider at once.
    int KeepEmptyRegion;
    HeapMemInfo* KeptRegion;
    // The last caller path written into a tag and the field it gave: callers
    // pass constant paths, so the same pointer gives the same field.
    const char* StampedFile;
    char StampedName[HEAP_TAG_FILE_SIZE];
};

static_assert(sizeof(void*) != 4 || (sizeof(MemTag) == 72 && sizeof(HeapMemInfo) == 80),
              "the 32-bit layout of tags and region records");

// Bytes from a tag to the first byte after its front guard and offset word.
constexpr uint32_t HEAP_USER_OFFSET_MIN = uint32_t(sizeof(MemTag)) + HEAP_GUARD_SIZE + 4;
// The smallest free block split off; also the search's room for tag and guards.
constexpr uint32_t HEAP_SPLIT_MIN = 144;
static_assert(sizeof(MemTag) + 2 * HEAP_GUARD_SIZE <= HEAP_SPLIT_MIN, "a split-off free block holds its tag");
// The largest size the heap accepts, so that its 32-bit arithmetic cannot wrap.
constexpr uint32_t HEAP_MAX_REQUEST = 0x7F000000u;

int InitializeHeap(HEAP_RECORD* heap, int allocType, uint32_t alignment, int autoGrow, uint32_t growUnit,
                   void* providerUserData, const HEAP_PROVIDER* provider, void* initialAddress,
                   uint32_t initialSize);
void* AllocMemory(HEAP_RECORD* heap, size_t size, uint32_t alignment, const char* file, int line);
// As AllocMemory, with the first `size` bytes zero.
void* AllocMemoryZeroed(HEAP_RECORD* heap, size_t size, uint32_t alignment, const char* file, int line);
// Tells the heap that its provider's regions arrive filled with zeros.
void SetHeapProviderPagesZeroed(HEAP_RECORD* heap, int zeroed);
// Tells the heap that its owner holds a lock of its own around every call.
void SetHeapOwnerLocked(HEAP_RECORD* heap, int ownerLocked);
// Turns the quick lists on or off (off gives every waiting block back).
void SetHeapQuickLists(HEAP_RECORD* heap, int enabled);
// Turns keeping one emptied region on or off (off gives a kept one back).
void SetHeapKeepEmptyRegion(HEAP_RECORD* heap, int keep);
int FreeMemory(void* userAddress);
void* ReallocMemory(void* userAddress, size_t newSize, uint32_t alignment, const char* file, int line);
uint32_t GetAllocSize(void* userAddress);
// As GetAllocSize, but -1 (after the stop message) for a bad block.
int GetAllocSizeChecked(void* userAddress, uint32_t* size);
// GetAllocSize and FreeMemory in one: each check once, reported as the two
// calls in a row would (a bad tag or a freed block as the size lookup, damaged
// guards as the free). `size` gets the user size once the block is known to
// be held, even when its guards then stop the free.
int FreeMemoryTakingSize(void* userAddress, uint32_t* size);
// GetAllocSize and ReallocMemory in one, in the same way: `oldSize` gets the
// user size once the block is known to be held; the result's user size is
// `newSize`.
void* ReallocMemoryTakingSize(void* userAddress, size_t newSize, uint32_t alignment, const char* file, int line,
                              uint32_t* oldSize);
int HeapErrorCheck(HEAP_RECORD* heap);
int DumpHeapTags(HEAP_RECORD* heap);
int PrintMemoryTagInfo(void* userAddress);
int PrintMemoryTag(const MemTag* tag);
void SetHeapTagTime(HEAP_RECORD* heap, int time);
int AddHeapMemory(HEAP_RECORD* heap, void* address, uint32_t size);
int SubHeapMemory(HEAP_RECORD* heap, void* regionAddress);
int TerminateHeap(HEAP_RECORD* heap);

// The tag of a user block, through the offset word in front of it.
MemTag* Heap_TagOf(void* userAddress);

// A corrupted heap stops the program: the message goes to the log and the
// process ends with status 1. Tests install a hook instead; when the hook
// returns, the failing operation gives up (null or -1) without touching the
// heap again.
using HEAP_ERROR_EXIT_HOOK = void (*)(const char16_t* message);
HEAP_ERROR_EXIT_HOOK Heap_SetErrorExitHook(HEAP_ERROR_EXIT_HOOK hook);

}  // namespace Tovix
