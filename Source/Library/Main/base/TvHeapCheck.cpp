// The heap's consistency check: every tag, link, list and count against
// the others; the first finding stops the program.
#include "TvHeap.h"

#include "TvHeapInternal.h"

namespace Tovix {

using namespace HeapInternal;

namespace {

// Compares addresses only and never reads through the region pointer, so a damaged UseHeapMem
// taken from a tag can be tested here.
bool RegionOfHeap(const HEAP_RECORD* heap, const HeapMemInfo* region) {
    for (const HeapMemInfo* r = heap->FirstHeapMem; r != nullptr; r = r->Next) {
        if (r == region) return true;
    }
    return false;
}

// The region must be found in the heap's own list before its UseAddress is read. A tag may end
// exactly at the region's end: with a start of 0x1000 and a UseSize of 0x100, a tag at 0x10C0 of
// size 0x40 ends at 0x1100 and passes, while size 0x48 does not.
bool InsideRegion(const HEAP_RECORD* heap, const MemTag* tag) {
    const HeapMemInfo* region = tag->UseHeapMem;
    if (!RegionOfHeap(heap, region)) return false;
    const uintptr_t start = Address(region->UseAddress);
    return Address(tag) >= start && Address(tag) + tag->Size <= start + region->UseSize;
}

// Tests each tag in an order where one result makes the next read possible: the magic first, then
// the region, then the guards, whose back half is located through the tag's Size. Each HeapStop is
// followed by a return of -1, because a test's hook lets it come back.
int CheckTags(HEAP_RECORD* heap) {
    uint64_t total = 0;
    for (MemTag* tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
        if (tag->MagicID != HEAP_MAGIC_ID) {
            // No tag is passed here, so nothing more is read from one whose magic is wrong.
            HeapStop(nullptr, u"HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
            return -1;
        }
        if (!InsideRegion(heap, tag)) {
            HeapStop(tag, u"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE");
            return -1;
        }
        if (!GuardsIntact(tag)) {
            HeapStop(tag, u"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
            return -1;
        }
    }
    for (MemTag* tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
        if (Address(tag) % 16 != 0) {
            HeapStop(tag, u"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = FALSE");
            return -1;
        }
        total += tag->Size;
    }
    // The cast makes the addition 64-bit, so two large 32-bit sizes cannot wrap.
    const uint64_t counted = uint64_t(heap->TotalUseSize) + heap->TotalFreeSize;
    if (total != counted) {
        HeapStop(nullptr, u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld",
                 (long long)total, (long long)counted);
        return -1;
    }
    // Tags must fill their regions without gaps. A Size counts the tag's header and guards too, so
    // a region of 65536 bytes split into a tag of 1024 needs the rest to add up to 64512.
    uint64_t regions = 0;
    for (HeapMemInfo* r = heap->FirstHeapMem; r != nullptr; r = r->Next) regions += r->UseSize;
    if (total != regions) {
        HeapStop(nullptr, u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   TotalSize2:%lld",
                 (long long)total, (long long)regions);
        return -1;
    }
    return 0;
}

// Checks the adjacency flags against the real addresses. A tag at 0x1000 of size 0x40 that claims
// an adjacent next tag must have that tag at 0x1040. Neighbours without the flag are not compared,
// since tags from different regions can follow each other in the list.
int CheckLinks(HEAP_RECORD* heap) {
    for (MemTag* tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
        if ((tag->Flags & MEMTAG_FLAG_PREV_ADJACENT) != 0 && (tag->Prev == nullptr || TagEnd(tag->Prev) != Bytes(tag))) {
            HeapStop(tag, u"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev + MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx",
                     (unsigned long long)(tag->Prev != nullptr ? Address(TagEnd(tag->Prev)) : 0), (unsigned long long)Address(tag));
            return -1;
        }
        if ((tag->Flags & MEMTAG_FLAG_NEXT_ADJACENT) != 0 && (tag->Next == nullptr || TagEnd(tag) != Bytes(tag->Next))) {
            HeapStop(tag, u"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size ):0x%016llx",
                     (unsigned long long)Address(tag->Next), (unsigned long long)Address(TagEnd(tag)));
            return -1;
        }
    }
    // A second pass, because the helpers below rely on the flags that the first pass has just
    // proven. Two free tags that touch must already have been merged into one.
    for (MemTag* tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
        if (IsUsed(tag)) continue;
        if (PrevIsAdjacentFree(tag)) {
            HeapStop(tag, u"HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています");
            return -1;
        }
        if (NextIsAdjacentFree(tag)) {
            HeapStop(tag, u"HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています");
            return -1;
        }
    }
    return 0;
}

// Compares what a walk found with the heap's own count and size.
int CheckTotals(int count, int recordedCount, uint64_t size, uint64_t recordedSize, const char16_t* countFormat,
                const char16_t* sizeFormat) {
    // The count is compared before the size, so a missing or surplus tag is reported as such and
    // not as a wrong total.
    if (count != recordedCount) {
        HeapStop(nullptr, countFormat, count, recordedCount);
        return -1;
    }
    if (size != recordedSize) {
        HeapStop(nullptr, sizeFormat, (long long)size, (long long)recordedSize);
        return -1;
    }
    return 0;
}

// Walks ListNext, the chain of blocks in use, and not the address chain in Next. A used tag that
// dropped out of the chain shows up in the totals: four tags found against a UseTagNum of five.
int CheckUsedList(HEAP_RECORD* heap) {
    int count = 0;
    uint64_t size = 0;
    for (MemTag* tag = heap->FirstUseTag; tag != nullptr; tag = tag->ListNext) {
        if (!IsUsed(tag)) {
            HeapStop(tag, u"HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました");
            return -1;
        }
        count += 1;
        size += tag->Size;
    }
    return CheckTotals(count, heap->UseTagNum, size, heap->TotalUseSize,
                       u"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:%d  Heap->UseTagNum:%d",
                       u"HeapErrorCheck Error : 使用メモリのサイズが一致しません  TotalUseSize:%lld  Heap->TotalUseSize:%lld");
}

// Follows the two bitmaps down to the list heads. A clear bit skips its lists, so a free tag left
// behind one is not visited, but it is then absent from the count and size compared with the
// heap's totals.
int CheckFreeLists(HEAP_RECORD* heap) {
    int count = 0;
    uint64_t size = 0;
    for (int i = 0; i < HEAP_TLSF_LEVELS; ++i) {
        if ((heap->FirstLevelBitmap & (1u << i)) == 0) continue;
        if (heap->SecondLevelBitmap[i] == 0) {
            HeapStop(nullptr, u"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー");
            return -1;
        }
        for (int j = 0; j < HEAP_TLSF_LEVELS; ++j) {
            if ((heap->SecondLevelBitmap[i] & (1u << j)) == 0) continue;
            if (heap->FreeHead[i][j] == nullptr) {
                HeapStop(nullptr, u"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー");
                return -1;
            }
            for (MemTag* tag = heap->FreeHead[i][j]; tag != nullptr; tag = tag->ListNext) {
                int fli, sli;
                // The class is worked out again from the size and must name the list being walked.
                // For 1088 the highest bit is 10 and the rest is 64, which shifted right by 5
                // gives 2, so the tag belongs in FreeHead[10][2], together with sizes up to 1119.
                Classify(tag->Size, &fli, &sli);
                if (fli != i || sli != j) {
                    HeapStop(nullptr, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー  MSB:%d  i:%d  SLI:%d  j:%d", fli, i, sli, j);
                    return -1;
                }
                // The class stored in the tag is a separate copy and must agree as well.
                if (tag->FLI != fli || tag->SLI != sli) {
                    HeapStop(nullptr, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:%d  MSB:%d  MemTag->SLI:%d  SLI:%d",
                             int(tag->FLI), fli, int(tag->SLI), sli);
                    return -1;
                }
                // Used and free lists both link through ListNext, so a used tag here could lead
                // the walk into the other list.
                if (IsUsed(tag)) {
                    HeapStop(tag, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました");
                    return -1;
                }
                count += 1;
                size += tag->Size;
            }
        }
    }
    return CheckTotals(count, heap->FreeTagNum, size, heap->TotalFreeSize,
                       u"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:%d  Heap->FreeTagNum:%d",
                       u"HeapErrorCheck Error : 空きメモリのサイズが一致しません  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld");
}

// Free tags are skipped, as only a block in use has a user address to check.
int CheckUserBlocks(HEAP_RECORD* heap) {
    for (MemTag* tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
        if (!IsUsed(tag)) continue;
        if (Address(tag->UserAddress) % heap->Aligned != 0) {
            HeapStop(tag, u"HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります  MemTag->UserAddress:0x%016llx  Heap->Aligned:0x%08x",
                     (unsigned long long)Address(tag->UserAddress), heap->Aligned);
            return -1;
        }
        // The way back from the user's pointer must end at the same tag.
        if (Heap_TagOf(tag->UserAddress) != tag) {
            HeapStop(tag, u"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE");
            return -1;
        }
    }
    return 0;
}

}  // namespace

// Holds the heap lock over the whole check, so that lists and totals belong to one moment. The
// order matters: the later walks read sizes and neighbours that CheckTags has verified, and a
// finding ends the chain. Findings are reported through HeapStop, not through the return value.
int HeapErrorCheck(HEAP_RECORD* heap) {
    HeapLock lock(heap, __LINE__);
    if (CheckTags(heap) == 0 && CheckLinks(heap) == 0 && CheckUsedList(heap) == 0 && CheckFreeLists(heap) == 0) {
        CheckUserBlocks(heap);
    }
    return 0;
}

}  // namespace Tovix
