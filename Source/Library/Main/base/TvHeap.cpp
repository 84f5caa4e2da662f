#include "TvHeap.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "TvBase.h"
#include "TvChar.h"
#include "TvHeapInternal.h"
#include "TvLog.h"

namespace Tovix {

using namespace HeapInternal;

namespace {

constexpr uint32_t MEGABYTE = 0x100000;
constexpr uint32_t HEAP_REGION_FROM_PROVIDER = 1;
constexpr uint32_t ID_MASK = 0xFFFFFF;
constexpr uint32_t LINE_MASK = 0x3FFFF;

HEAP_ERROR_EXIT_HOOK ErrorExitHook = nullptr;

uintptr_t AlignUp(uintptr_t value, uintptr_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
uintptr_t AlignDown(uintptr_t value, uintptr_t alignment) { return value & ~(alignment - 1); }

void StepToNextClass(int* fli, int* sli) {
    if (*sli == HEAP_TLSF_LEVELS - 1) {
        *fli += 1;
        *sli = 0;
    } else {
        *sli += 1;
    }
}

// Alignment of a request: the heap's default for 0, else a power of two of
// at least 16.
uint32_t RequestAlignment(const HEAP_RECORD* heap, uint32_t alignment) {
    if (alignment == 0) return heap->Aligned;
    uint32_t result = 16;
    while (result < alignment && result < 0x40000000u) result <<= 1;
    return result;
}

uint32_t NextTagId(HEAP_RECORD* heap) {
    const uint32_t id = heap->NextTagId;
    heap->NextTagId = id + 1 > ID_MASK ? 0 : id + 1;
    return id;
}


// Keeps the last 17 characters of the path. Plain loops: the names are
// short.
void WriteTagFile(char* field, const char* file) {
    if (file == nullptr) file = "NoName";
    int length = 0;
    while (file[length] != 0) ++length;
    const char* kept = length > HEAP_TAG_FILE_SIZE - 1 ? file + length - (HEAP_TAG_FILE_SIZE - 1) : file;
    int n = 0;
    for (; kept[n] != 0; ++n) field[n] = kept[n];
    for (; n < HEAP_TAG_FILE_SIZE; ++n) field[n] = 0;
}

const char FreeTagFile[] = "Free";

// Runs on every allocation: the field of the last path seen is copied whole.
void WriteStampedFile(HEAP_RECORD* heap, MemTag* tag, const char* file) {
    if (file == FreeTagFile) {
        static const char field[HEAP_TAG_FILE_SIZE] = "Free";
        std::memcpy(tag->File, field, HEAP_TAG_FILE_SIZE);
        return;
    }
    if (file == nullptr || file != heap->StampedFile) {
        WriteTagFile(heap->StampedName, file);
        heap->StampedFile = file;
    }
    std::memcpy(tag->File, heap->StampedName, HEAP_TAG_FILE_SIZE);
}

// Magic, file, owner, line, a fresh ID and the time.
void StampTag(HEAP_RECORD* heap, MemTag* tag, const char* file, int line) {
    const uint32_t storedLine = line < 0 ? 0 : uint32_t(line) & LINE_MASK;
    const uint32_t id = NextTagId(heap);
    tag->MagicID = HEAP_MAGIC_ID;
    WriteStampedFile(heap, tag, file);
    tag->Heap = heap;
    tag->Flags = uint8_t((tag->Flags & ~MEMTAG_FLAG_LINE_HIGH) | (storedLine >> 16));
    tag->LineLow = uint16_t(storedLine);
    tag->IdHigh = uint8_t(id >> 16);
    tag->IdLow = uint16_t(id);
    tag->Time = uint16_t(heap->TagTime);
}

void WriteBackGuard(MemTag* tag) { BackGuard(tag)[0] = BackGuard(tag)[1] = GUARD_WORD; }

void WriteGuards(MemTag* tag) {
    FrontGuard(tag)[0] = FrontGuard(tag)[1] = GUARD_WORD;
    WriteBackGuard(tag);
}

// Used and not waiting in a quick list: what a caller may free or resize.
bool IsHeld(const MemTag* tag) { return (tag->Flags & (MEMTAG_FLAG_USED | MEMTAG_FLAG_QUICK)) == MEMTAG_FLAG_USED; }

// ---- Free lists

void InsertFree(HEAP_RECORD* heap, MemTag* tag) {
    int fli, sli;
    Classify(tag->Size, &fli, &sli);
    tag->FLI = uint8_t(fli);
    tag->SLI = uint8_t(sli);
    heap->FirstLevelBitmap |= 1u << fli;
    heap->SecondLevelBitmap[fli] |= 1u << sli;
    MemTag*& head = heap->FreeHead[fli][sli];
    tag->ListPrev = nullptr;
    tag->ListNext = head;
    if (head != nullptr) head->ListPrev = tag;
    else heap->FreeTail[fli][sli] = tag;
    head = tag;
}

void RemoveFree(HEAP_RECORD* heap, MemTag* tag) {
    const int fli = tag->FLI, sli = tag->SLI;
    if (tag->ListPrev != nullptr) tag->ListPrev->ListNext = tag->ListNext;
    else heap->FreeHead[fli][sli] = tag->ListNext;
    if (tag->ListNext != nullptr) tag->ListNext->ListPrev = tag->ListPrev;
    else heap->FreeTail[fli][sli] = tag->ListPrev;
    tag->ListPrev = tag->ListNext = nullptr;
    if (heap->FreeHead[fli][sli] == nullptr) {
        heap->SecondLevelBitmap[fli] &= ~(1u << sli);
        if (heap->SecondLevelBitmap[fli] == 0) heap->FirstLevelBitmap &= ~(1u << fli);
    }
}

// The head of the first non-empty list at or above the class, or null.
MemTag* FindFree(HEAP_RECORD* heap, int fli, int sli) {
    uint32_t row = heap->SecondLevelBitmap[fli] & (~0u << sli);
    if (row == 0) {
        if (fli + 1 >= HEAP_TLSF_LEVELS) return nullptr;
        const uint32_t rows = heap->FirstLevelBitmap & (~0u << (fli + 1));
        if (rows == 0) return nullptr;
        fli = LowestBit(rows);
        row = heap->SecondLevelBitmap[fli];
        if (row == 0) return nullptr;
    }
    return heap->FreeHead[fli][LowestBit(row)];
}

// ---- Tag and used lists

void UnlinkTag(HEAP_RECORD* heap, MemTag* tag) {
    if (tag->Prev != nullptr) tag->Prev->Next = tag->Next;
    else heap->FirstTag = tag->Next;
    if (tag->Next != nullptr) tag->Next->Prev = tag->Prev;
    else heap->LastTag = tag->Prev;
}

void LinkTagAfter(HEAP_RECORD* heap, MemTag* before, MemTag* tag) {
    tag->Prev = before;
    tag->Next = before->Next;
    if (before->Next != nullptr) before->Next->Prev = tag;
    else heap->LastTag = tag;
    before->Next = tag;
}

// The used list follows the tag list: the block goes after the nearest used
// tag before it.
void InsertUsed(HEAP_RECORD* heap, MemTag* tag) {
    MemTag* before = tag->Prev;
    while (before != nullptr && !IsUsed(before)) before = before->Prev;
    tag->ListPrev = before;
    tag->ListNext = before != nullptr ? before->ListNext : heap->FirstUseTag;
    if (tag->ListNext != nullptr) tag->ListNext->ListPrev = tag;
    else heap->LastUseTag = tag;
    if (before != nullptr) before->ListNext = tag;
    else heap->FirstUseTag = tag;
}

void RemoveUsed(HEAP_RECORD* heap, MemTag* tag) {
    if (tag->ListPrev != nullptr) tag->ListPrev->ListNext = tag->ListNext;
    else heap->FirstUseTag = tag->ListNext;
    if (tag->ListNext != nullptr) tag->ListNext->ListPrev = tag->ListPrev;
    else heap->LastUseTag = tag->ListPrev;
    tag->ListPrev = tag->ListNext = nullptr;
}

// A free tag covering [tag, tag + size) with both guards.
void WriteFreeTag(HEAP_RECORD* heap, MemTag* tag, uint32_t size, HeapMemInfo* region) {
    *tag = MemTag{};
    StampTag(heap, tag, FreeTagFile, 0);
    tag->Size = size;
    tag->UseHeapMem = region;
    WriteGuards(tag);
}

// ---- The kept region

// A program that lets go of everything and allocates again (a file read
// whole and released, a picture decoded and drawn) would otherwise take a
// region from the system and give it back every time. A region above two
// grow units goes back all the same: a heap does not sit on the memory of a
// rare huge block.
bool MayKeepRegion(const HEAP_RECORD* heap, const HeapMemInfo* region) {
    if (heap->KeepEmptyRegion == 0 || (region->Flags & HEAP_REGION_FROM_PROVIDER) == 0) return false;
    if (uint64_t(region->Size) > 2 * uint64_t(heap->GrowUnit)) return false;
    return heap->KeptRegion == nullptr || heap->KeptRegion == region;
}

// A block of the region goes to a caller: it is no longer the kept one.
void RegionInUse(HEAP_RECORD* heap, const HeapMemInfo* region) {
    if (heap->KeptRegion == region) heap->KeptRegion = nullptr;
}

// ---- Carving, releasing and merging

// Returns whether the user block lies in memory untouched since the provider
// handed it; the split-off rest stays untouched then.
bool Carve(HEAP_RECORD* heap, MemTag* tag, uint8_t* user, uint32_t alignedSize, uint32_t userSize,
           const char* file, int line) {
    const bool untouched = (tag->Flags & MEMTAG_FLAG_UNTOUCHED) != 0;
    heap->UseTagNum += 1;
    tag->UseHeapMem->UseMemTagCount += 1;
    RegionInUse(heap, tag->UseHeapMem);
    tag->UserSize = userSize;
    tag->UserAddress = user;
    // The word in front of 16-aligned user memory is 4-aligned.
    *reinterpret_cast<uint32_t*>(user - 4) = uint32_t(user - Bytes(tag));
    RemoveFree(heap, tag);
    tag->Flags = uint8_t((tag->Flags | MEMTAG_FLAG_USED) & ~(MEMTAG_FLAG_NO_DUMP | MEMTAG_FLAG_UNTOUCHED));
    StampTag(heap, tag, file, line);
    InsertUsed(heap, tag);

    uint8_t* rest = reinterpret_cast<uint8_t*>(AlignDown(Address(user) + alignedSize + 31, 16));
    uint8_t* end = TagEnd(tag);
    if (uint32_t(end - rest) >= HEAP_SPLIT_MIN) {
        auto* remainder = reinterpret_cast<MemTag*>(rest);
        WriteFreeTag(heap, remainder, uint32_t(end - rest), tag->UseHeapMem);
        LinkTagAfter(heap, tag, remainder);
        remainder->Flags |= MEMTAG_FLAG_PREV_ADJACENT | (tag->Flags & MEMTAG_FLAG_NEXT_ADJACENT);
        if (untouched) remainder->Flags |= MEMTAG_FLAG_UNTOUCHED;
        tag->Flags |= MEMTAG_FLAG_NEXT_ADJACENT;
        tag->Size = uint32_t(rest - Bytes(tag));
        WriteBackGuard(tag);  // the front guard is untouched
        InsertFree(heap, remainder);
    } else {
        heap->FreeTagNum -= 1;
    }
    heap->TotalFreeSize -= tag->Size;
    heap->TotalUseSize += tag->Size;
    return untouched;
}

void ReleaseUsed(HEAP_RECORD* heap, MemTag* tag) {
    heap->UseTagNum -= 1;
    tag->UseHeapMem->UseMemTagCount -= 1;
    heap->FreeTagNum += 1;
    heap->TotalUseSize -= tag->Size;
    heap->TotalFreeSize += tag->Size;
    tag->Flags &= uint8_t(~MEMTAG_FLAG_USED);
    RemoveUsed(heap, tag);
}

// The tag directly after `first` joins it; neither is in a free list. The
// joined block holds the second tag's header (and maybe written memory), so
// it is no longer untouched.
void Absorb(HEAP_RECORD* heap, MemTag* first, MemTag* second) {
    first->Flags &= uint8_t(~MEMTAG_FLAG_UNTOUCHED);
    first->Size += second->Size;
    UnlinkTag(heap, second);
    first->Flags = uint8_t((first->Flags & ~MEMTAG_FLAG_NEXT_ADJACENT) | (second->Flags & MEMTAG_FLAG_NEXT_ADJACENT));
    heap->FreeTagNum -= 1;
}

void MergeWithNext(HEAP_RECORD* heap, MemTag* tag) {
    if (!NextIsAdjacentFree(tag)) return;
    RemoveFree(heap, tag->Next);
    Absorb(heap, tag, tag->Next);
}

// ---- Regions

int SubRegion(HEAP_RECORD* heap, HeapMemInfo* region);

int AddRegion(HEAP_RECORD* heap, void* address, uint32_t size) {
    alignas(8) uint8_t info[HEAP_PROVIDER_INFO_SIZE] = {};
    uint32_t flags = 0;
    if (address == nullptr) {
        if (!heap->AutoGrow || heap->Provider.Obtain == nullptr) return -1;
        const uint32_t ask = size < MEGABYTE ? MEGABYTE + 16 : (size + 31) & ~15u;
        if (heap->Provider.Obtain(heap->ProviderUserData, info, ask) != 0) {
            Log_AddTextUTF16(u"ヒープ用メモリの確保に失敗しました\n");
            return -1;
        }
        address = heap->Provider.Address(heap->ProviderUserData, info);
        size = heap->Provider.Size(heap->ProviderUserData, info);
        flags = HEAP_REGION_FROM_PROVIDER;
    }
    const uintptr_t start = Address(address), end = start + size;
    const uintptr_t aligned = AlignUp(start, 16);
    const uintptr_t usable = AlignUp(aligned + sizeof(HeapMemInfo), 16);
    if (end < usable + HEAP_SPLIT_MIN) {
        if (flags != 0) heap->Provider.Release(heap->ProviderUserData, info);
        return -1;
    }
    auto* region = reinterpret_cast<HeapMemInfo*>(aligned);
    Base_MemFill(region, 0, sizeof(HeapMemInfo));
    region->Address = address;
    region->Size = size;
    region->AlignedAddress = reinterpret_cast<uint8_t*>(aligned);
    region->AlignedSize = uint32_t(AlignDown(end - aligned, 16));
    region->UseAddress = reinterpret_cast<uint8_t*>(usable);
    region->UseSize = uint32_t(AlignDown(end - usable, 16));
    region->Flags = flags;
    Base_MemCopy(region->ProviderInfo, info, sizeof info);
    region->Next = heap->FirstHeapMem;
    if (region->Next != nullptr) region->Next->Prev = region;
    heap->FirstHeapMem = region;

    auto* tag = reinterpret_cast<MemTag*>(usable);
    WriteFreeTag(heap, tag, region->UseSize, region);
    tag->Next = heap->FirstTag;
    if (heap->FirstTag != nullptr) heap->FirstTag->Prev = tag;
    else heap->LastTag = tag;
    heap->FirstTag = tag;
    if (flags != 0 && heap->ProviderPagesZeroed) tag->Flags |= MEMTAG_FLAG_UNTOUCHED;
    InsertFree(heap, tag);
    region->FirstTag = tag;
    heap->FreeTagNum += 1;
    heap->TotalFreeSize += tag->Size;
    return 0;
}

// Adds a region big enough that a block of the search class fits; the grow
// unit is halved down to 1 MB when the provider cannot supply it.
int Grow(HEAP_RECORD* heap, int targetFli, int targetSli, uint32_t alignedSize) {
    if (!heap->AutoGrow) return -1;
    uint64_t wanted = alignedSize;
    for (;;) {
        wanted += wanted / 100 > MEGABYTE ? wanted / 100 : MEGABYTE;
        if (wanted > 0xFFFFFFFFu) return -1;
        int fli, sli;
        Classify(uint32_t(wanted), &fli, &sli);
        if (fli > targetFli || (fli == targetFli && sli >= targetSli)) break;
    }
    for (uint32_t unit = heap->GrowUnit; unit >= MEGABYTE; unit /= 2) {
        if (wanted + unit > 0xFFFFFFF0u) continue;
        if (AddRegion(heap, nullptr, uint32_t(wanted + unit)) == 0) return 0;
    }
    return -1;
}

// ---- Quick lists

// Where a block carved for the default alignment starts its user memory.
constexpr uint32_t QUICK_USER_OFFSET = (HEAP_USER_OFFSET_MIN + 15) & ~15u;

MemTag*& QuickLink(MemTag* tag) { return reinterpret_cast<MemTag*&>(tag->AllocAddress); }

// The quick list a freed block may wait in, or -1. Only blocks split off to
// exactly their aligned user size at the default place qualify, so that
// handing one out again leaves the heap as carving it afresh would.
int QuickClass(const HEAP_RECORD* heap, MemTag* tag) {
    if (!heap->QuickEnabled) return -1;
    const uint32_t aligned = uint32_t(AlignUp(tag->UserSize, 16));
    if (aligned > HEAP_QUICK_LIMIT || tag->UserAddress != Bytes(tag) + QUICK_USER_OFFSET) return -1;
    if (tag->Size != QUICK_USER_OFFSET + aligned + HEAP_GUARD_SIZE) return -1;
    return int(aligned / 16) - 1;
}

// Puts a freed block (already checked) in its quick list. False when it
// must go back to the free lists: it does not qualify, the lists hold their
// most, or no other block of its region is held by a caller (the region
// goes back to the provider then).
bool KeepQuick(HEAP_RECORD* heap, MemTag* tag) {
    const int index = QuickClass(heap, tag);
    if (index < 0 || heap->QuickBytes + tag->Size > HEAP_QUICK_BYTES_MAX) return false;
    HeapMemInfo* region = tag->UseHeapMem;
    if (region->UseMemTagCount - region->QuickTagCount <= 1) {
        if (!MayKeepRegion(heap, region)) return false;
        heap->KeptRegion = region;
    }
    tag->Flags |= MEMTAG_FLAG_QUICK;
    QuickLink(tag) = heap->QuickHead[index];
    heap->QuickHead[index] = tag;
    heap->QuickBytes += tag->Size;
    region->QuickTagCount += 1;
    return true;
}

MemTag* TakeQuick(HEAP_RECORD* heap, MemTag** link) {
    MemTag* tag = *link;
    *link = QuickLink(tag);
    QuickLink(tag) = nullptr;
    tag->Flags = uint8_t(tag->Flags & ~(MEMTAG_FLAG_QUICK | MEMTAG_FLAG_NO_DUMP));
    heap->QuickBytes -= tag->Size;
    tag->UseHeapMem->QuickTagCount -= 1;
    return tag;
}

// A waiting block goes to a caller again.
MemTag* HandOutQuick(HEAP_RECORD* heap, MemTag** link) {
    MemTag* tag = TakeQuick(heap, link);
    RegionInUse(heap, tag->UseHeapMem);
    return tag;
}

int ReleaseBlock(HEAP_RECORD* heap, MemTag* tag);

// Gives the waiting blocks of one region (or of all, for null) back to the
// free lists; returns whether there were any. The last one of a region may
// give the region back, so `region` is only compared, never read.
bool DrainQuick(HEAP_RECORD* heap, const HeapMemInfo* region) {
    bool any = false;
    for (MemTag*& head : heap->QuickHead) {
        MemTag** link = &head;
        while (*link != nullptr) {
            if (region != nullptr && (*link)->UseHeapMem != region) {
                link = &QuickLink(*link);
                continue;
            }
            ReleaseBlock(heap, TakeQuick(heap, link));
            any = true;
        }
    }
    return any;
}

// A block waiting in the quick list of the request's size, stamped, or null.
// Only 16-byte alignment uses the lists (empty in a heap of any other).
void* AllocQuick(HEAP_RECORD* heap, size_t size, uint32_t alignment, const char* file, int line) {
    if (size == 0 || size > HEAP_QUICK_LIMIT || alignment > 16) return nullptr;
    MemTag** link = &heap->QuickHead[(size + 15) / 16 - 1];
    if (*link == nullptr) return nullptr;
    MemTag* tag = HandOutQuick(heap, link);
    tag->UserSize = uint32_t(size);
    StampTag(heap, tag, file, line);
    return tag->UserAddress;
}

// `untouched` (may be null) tells whether the block is still zero from the
// provider.
void* AllocLocked(HEAP_RECORD* heap, size_t size, uint32_t alignment, const char* file, int line,
                  bool* untouched = nullptr) {
    if (size == 0 || size > HEAP_MAX_REQUEST) return nullptr;
    if (void* block = AllocQuick(heap, size, alignment, file, line)) {
        if (untouched != nullptr) *untouched = false;
        return block;
    }
    const uint32_t a = RequestAlignment(heap, alignment);
    const uint32_t aligned = uint32_t(AlignUp(size, a));
    const uint32_t search = uint32_t(AlignDown(uint64_t(aligned) + HEAP_SPLIT_MIN + 2 * uint64_t(a) - 1, a));
    int fli, sli;
    Classify(search, &fli, &sli);
    StepToNextClass(&fli, &sli);
    if (fli >= HEAP_TLSF_LEVELS) return nullptr;
    MemTag* tag = FindFree(heap, fli, sli);
    if (tag == nullptr && DrainQuick(heap, nullptr)) tag = FindFree(heap, fli, sli);
    if (tag == nullptr) {
        if (Grow(heap, fli, sli, aligned) != 0) return nullptr;
        tag = FindFree(heap, fli, sli);
        if (tag == nullptr) return nullptr;
    }
    auto* user = reinterpret_cast<uint8_t*>(AlignUp(Address(tag) + HEAP_USER_OFFSET_MIN, a));
    if (TagEnd(tag) - user < int64_t(aligned) + int64_t(HEAP_GUARD_SIZE)) {
        HeapStop(nullptr, u"TLSF カテゴリ構造エラー 2  MemTag->Size %d", int(tag->Size));
        return nullptr;
    }
    const bool fresh = Carve(heap, tag, user, aligned, uint32_t(size), file, line);
    if (untouched != nullptr) *untouched = fresh;
    return user;
}

// A held block whose checks passed: into a quick list or the free lists.
int ReleaseHeld(HEAP_RECORD* heap, MemTag* tag) {
    if (KeepQuick(heap, tag)) return 0;
    HeapMemInfo* region = tag->UseHeapMem;
    // The region's other held blocks wait in quick lists: they go back too,
    // and the last of them gives the region back.
    const bool lastHeld = region->QuickTagCount != 0 && region->UseMemTagCount - 1 == region->QuickTagCount;
    const int result = ReleaseBlock(heap, tag);
    if (lastHeld) DrainQuick(heap, region);
    return result;
}

bool GuardsIntactForFree(MemTag* tag) {
    if (GuardsIntact(tag)) return true;
    HeapStop(tag, u"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    return false;
}

bool HeldForSizeLookup(MemTag* tag) {
    if (IsHeld(tag)) return true;
    HeapStop(tag, u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
    return false;
}

int FreeLocked(HEAP_RECORD* heap, MemTag* tag) {
    if (!GuardsIntactForFree(tag)) return -1;
    if (!IsHeld(tag)) {
        HeapStop(tag, u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました");
        return -1;
    }
    return ReleaseHeld(heap, tag);
}

// Freeing after the checks: release, merge with free neighbours, back into
// the free lists, and the region back to the provider once it holds nothing
// (unless the heap keeps it).
int ReleaseBlock(HEAP_RECORD* heap, MemTag* tag) {
    ReleaseUsed(heap, tag);
    if (PrevIsAdjacentFree(tag)) {
        MemTag* previous = tag->Prev;
        RemoveFree(heap, previous);
        Absorb(heap, previous, tag);
        tag = previous;
    }
    MergeWithNext(heap, tag);
    InsertFree(heap, tag);
    HeapMemInfo* region = tag->UseHeapMem;
    if (region->UseMemTagCount != 0 || (region->Flags & HEAP_REGION_FROM_PROVIDER) == 0) return 0;
    if (MayKeepRegion(heap, region)) {
        heap->KeptRegion = region;
        return 0;
    }
    return SubRegion(heap, region);
}

int SubRegion(HEAP_RECORD* heap, HeapMemInfo* region) {
    if (region->UseMemTagCount != 0) {
        HeapStop(nullptr,
                 u"SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました  HeapMemInfo->UseMemTagCount:%d",
                 region->UseMemTagCount);
        return -1;
    }
    MemTag* tag = region->FirstTag;
    if (IsUsed(tag)) {
        HeapStop(nullptr, u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした");
        return -1;
    }
    if (tag->UseHeapMem != region) {
        HeapStop(nullptr,
                 u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません MemTag->UseHeapMem:0x%016llx  HeapMemInfo:0x%016llx",
                 (unsigned long long)Address(tag->UseHeapMem), (unsigned long long)Address(region));
        return -1;
    }
    if ((tag->Flags & MEMTAG_FLAG_NEXT_ADJACENT) != 0) {
        HeapStop(nullptr, u"SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります");
        return -1;
    }
    RegionInUse(heap, region);
    UnlinkTag(heap, tag);
    RemoveFree(heap, tag);
    heap->TotalFreeSize -= tag->Size;
    heap->FreeTagNum -= 1;
    if (region->Prev != nullptr) region->Prev->Next = region->Next;
    else heap->FirstHeapMem = region->Next;
    if (region->Next != nullptr) region->Next->Prev = region->Prev;
    alignas(8) uint8_t info[HEAP_PROVIDER_INFO_SIZE];
    Base_MemCopy(info, region->ProviderInfo, sizeof info);
    if ((region->Flags & HEAP_REGION_FROM_PROVIDER) != 0) heap->Provider.Release(heap->ProviderUserData, info);
    return 0;
}

// Finds the tag of a user block and checks its magic; `operation` names the
// caller in the message.
MemTag* CheckedTag(void* userAddress, const char16_t* operation) {
    MemTag* tag = Heap_TagOf(userAddress);
    if (tag->MagicID != HEAP_MAGIC_ID) {
        HeapStop(nullptr,
                 u"%s Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
                 operation);
        return nullptr;
    }
    return tag;
}

}  // namespace

void HeapInternal::HeapStop(const MemTag* tag, const char16_t* format, ...) {
    if (DefaultCharFormat == 0) CharCode_SetDefaultFormats();
    char16_t message[1024];
    va_list args;
    va_start(args, format);
    String_FormatV(CHAR_CODE_UTF16LE, 1, DefaultCharFormat, CHAR_CODE_UTF16LE, message, 1024, format, args);
    va_end(args);
    Log_AddFormatUTF16(u"%s", message);
    if (tag != nullptr) PrintMemoryTag(tag);
    if (ErrorExitHook != nullptr) {
        ErrorExitHook(message);
        return;
    }
    std::_Exit(1);
}

HEAP_ERROR_EXIT_HOOK Heap_SetErrorExitHook(HEAP_ERROR_EXIT_HOOK hook) {
    const HEAP_ERROR_EXIT_HOOK previous = ErrorExitHook;
    ErrorExitHook = hook;
    return previous;
}

MemTag* Heap_TagOf(void* userAddress) {
    const uint32_t offset = *reinterpret_cast<const uint32_t*>(Bytes(userAddress) - 4);
    return reinterpret_cast<MemTag*>(Bytes(userAddress) - offset);
}

int InitializeHeap(HEAP_RECORD* heap, int allocType, uint32_t alignment, int autoGrow, uint32_t growUnit,
                   void* providerUserData, const HEAP_PROVIDER* provider, void* initialAddress,
                   uint32_t initialSize) {
    Base_MemFill(heap, 0, sizeof(HEAP_RECORD));
    CriticalSection_Initialize(&heap->Lock);
    heap->AutoGrow = autoGrow;
    heap->GrowUnit = growUnit;
    heap->ProviderUserData = providerUserData;
    if (provider != nullptr) heap->Provider = *provider;
    heap->AllocType = allocType;
    heap->Aligned = RequestAlignment(heap, alignment == 0 ? 16 : alignment);
    if (initialAddress != nullptr && initialSize != 0) return AddHeapMemory(heap, initialAddress, initialSize);
    return 0;
}

void* AllocMemory(HEAP_RECORD* heap, size_t size, uint32_t alignment, const char* file, int line) {
    HeapLock lock(heap, __LINE__);
    // The commonest request first, without the general search's set-up.
    void* block = AllocQuick(heap, size, alignment, file, line);
    return block != nullptr ? block : AllocLocked(heap, size, alignment, file, line);
}

void* AllocMemoryZeroed(HEAP_RECORD* heap, size_t size, uint32_t alignment, const char* file, int line) {
    HeapLock lock(heap, __LINE__);
    bool untouched = false;
    void* block = AllocLocked(heap, size, alignment, file, line, &untouched);
    if (block != nullptr && !untouched) Base_MemFill(block, 0, size);
    return block;
}

void SetHeapProviderPagesZeroed(HEAP_RECORD* heap, int zeroed) { heap->ProviderPagesZeroed = zeroed != 0 ? 1 : 0; }

void SetHeapOwnerLocked(HEAP_RECORD* heap, int ownerLocked) { heap->OwnerLocked = ownerLocked != 0 ? 1 : 0; }

void SetHeapQuickLists(HEAP_RECORD* heap, int enabled) {
    HeapLock lock(heap, __LINE__);
    if (enabled == 0) DrainQuick(heap, nullptr);
    // The lists rely on the default alignment's block layout.
    heap->QuickEnabled = enabled != 0 && heap->Aligned == 16 ? 1 : 0;
}

void SetHeapKeepEmptyRegion(HEAP_RECORD* heap, int keep) {
    HeapLock lock(heap, __LINE__);
    heap->KeepEmptyRegion = keep != 0 ? 1 : 0;
    HeapMemInfo* kept = heap->KeptRegion;
    if (keep != 0 || kept == nullptr) return;
    heap->KeptRegion = nullptr;
    // Its waiting blocks go back first; the last of them gives it back.
    if (kept->QuickTagCount != 0) DrainQuick(heap, kept);
    else SubRegion(heap, kept);
}

int FreeMemory(void* userAddress) {
    if (userAddress == nullptr) return 0;
    MemTag* tag = CheckedTag(userAddress, u"FreeMemory");
    if (tag == nullptr) return -1;
    HEAP_RECORD* heap = tag->Heap;
    HeapLock lock(heap, __LINE__);
    return FreeLocked(heap, tag);
}

namespace {

void* ReallocLocked(HEAP_RECORD* heap, MemTag* tag, size_t newSize, uint32_t alignment, const char* file, int line);

}  // namespace

void* ReallocMemory(void* userAddress, size_t newSize, uint32_t alignment, const char* file, int line) {
    if (userAddress == nullptr) return nullptr;
    MemTag* tag = CheckedTag(userAddress, u"ReallocMemory");
    if (tag == nullptr) return nullptr;
    HEAP_RECORD* heap = tag->Heap;
    HeapLock lock(heap, __LINE__);
    return ReallocLocked(heap, tag, newSize, alignment, file, line);
}

void* ReallocMemoryTakingSize(void* userAddress, size_t newSize, uint32_t alignment, const char* file, int line,
                              uint32_t* oldSize) {
    MemTag* tag = CheckedTag(userAddress, u"GetAllocSize");
    if (tag == nullptr) return nullptr;
    HEAP_RECORD* heap = tag->Heap;
    HeapLock lock(heap, __LINE__);
    if (!HeldForSizeLookup(tag)) return nullptr;
    *oldSize = tag->UserSize;
    return ReallocLocked(heap, tag, newSize, alignment, file, line);
}

namespace {

void* ReallocLocked(HEAP_RECORD* heap, MemTag* tag, size_t newSize, uint32_t alignment, const char* file, int line) {
    if (newSize == 0 || newSize > HEAP_MAX_REQUEST) return nullptr;
    // A damaged or freed block is reported before anything else, so that a
    // same-size call cannot bring a freed block back to life.
    if (!GuardsIntact(tag)) {
        HeapStop(tag, u"ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
        return nullptr;
    }
    if (!IsHeld(tag)) {
        HeapStop(tag, u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました");
        return nullptr;
    }
    const uint32_t a = RequestAlignment(heap, alignment);
    uint8_t* user = tag->UserAddress;
    if (newSize == tag->UserSize) {
        tag->Flags = uint8_t(tag->Flags & ~MEMTAG_FLAG_NO_DUMP);
        StampTag(heap, tag, file, line);
        return user;
    }
    const uint64_t room = uint64_t(TagEnd(tag) - HEAP_GUARD_SIZE - user);
    const uint64_t needed = AlignUp(newSize, a);
    const bool aligned = Address(user) % a == 0;
    const bool fits = AlignDown(room, a) >= needed ||
                      (NextIsAdjacentFree(tag) && AlignDown(room + tag->Next->Size, a) >= needed);
    if (aligned && fits) {
        ReleaseUsed(heap, tag);
        MergeWithNext(heap, tag);
        InsertFree(heap, tag);
        Carve(heap, tag, user, uint32_t(needed), uint32_t(newSize), file, line);
        return user;
    }
    void* moved = AllocLocked(heap, newSize, alignment, file, line);
    if (moved == nullptr) return nullptr;
    Base_MemCopy(moved, user, tag->UserSize < newSize ? tag->UserSize : newSize);
    ReleaseHeld(heap, tag);  // checked on entry
    return moved;
}

}  // namespace

int GetAllocSizeChecked(void* userAddress, uint32_t* size) {
    MemTag* tag = CheckedTag(userAddress, u"GetAllocSize");
    if (tag == nullptr || !HeldForSizeLookup(tag)) return -1;
    *size = tag->UserSize;
    return 0;
}

int FreeMemoryTakingSize(void* userAddress, uint32_t* size) {
    MemTag* tag = CheckedTag(userAddress, u"GetAllocSize");
    if (tag == nullptr) return -1;
    HEAP_RECORD* heap = tag->Heap;
    HeapLock lock(heap, __LINE__);
    if (!HeldForSizeLookup(tag)) return -1;
    *size = tag->UserSize;
    if (!GuardsIntactForFree(tag)) return -1;
    return ReleaseHeld(heap, tag);
}

uint32_t GetAllocSize(void* userAddress) {
    uint32_t size = 0;
    GetAllocSizeChecked(userAddress, &size);
    return size;
}

void SetHeapTagTime(HEAP_RECORD* heap, int time) { heap->TagTime = uint32_t(time) & 0xFFFF; }

int AddHeapMemory(HEAP_RECORD* heap, void* address, uint32_t size) {
    HeapLock lock(heap, __LINE__);
    return AddRegion(heap, address, size);
}

int SubHeapMemory(HEAP_RECORD* heap, void* regionAddress) {
    HeapLock lock(heap, __LINE__);
    return SubRegion(heap, reinterpret_cast<HeapMemInfo*>(AlignUp(Address(regionAddress), 16)));
}

int TerminateHeap(HEAP_RECORD* heap) {
    CriticalSection_Lock(&heap->Lock, HeapSourcePath, __LINE__);
    HeapMemInfo* region = heap->FirstHeapMem;
    while (region != nullptr) {
        HeapMemInfo* next = region->Next;
        if ((region->Flags & HEAP_REGION_FROM_PROVIDER) != 0) {
            alignas(8) uint8_t info[HEAP_PROVIDER_INFO_SIZE];
            Base_MemCopy(info, region->ProviderInfo, sizeof info);
            heap->Provider.Release(heap->ProviderUserData, info);
        }
        region = next;
    }
    CriticalSection_Unlock(&heap->Lock);
    CriticalSection_Delete(&heap->Lock);
    Base_MemFill(heap, 0, sizeof(HEAP_RECORD));
    return 0;
}

}  // namespace Tovix
