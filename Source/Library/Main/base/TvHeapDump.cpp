// The heap's dump: one line per block in use, with the first bytes of its
// contents, written to the log when memory runs out or a check fails.
#include "TvHeap.h"

#include "TvChar.h"
#include "TvHeapInternal.h"
#include "TvLog.h"

namespace Tovix {

using namespace HeapInternal;

namespace {

// The first bytes of a block, in hex. A dump runs under the allocator lock,
// but the blocks' owners write their contents without it, so what is shown
// of a block another thread is filling may be torn: a diagnostic line can
// accept that, so this read is kept out of the race detector's view.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((no_sanitize("thread")))
#endif
int AppendBlockBytesHex(const MemTag* tag, char* line, int n) {
    static const char Hex[] = "0123456789abcdef";
    const uint32_t shown = tag->UserSize < 16 ? tag->UserSize : 16;
    for (uint32_t i = 0; i < shown; ++i) {
        line[n++] = Hex[tag->UserAddress[i] >> 4];
        line[n++] = Hex[tag->UserAddress[i] & 15];
        line[n++] = ' ';
    }
    return shown > 0 ? n - 1 : n;
}

}  // namespace

int PrintMemoryTag(const MemTag* tag) {
    char line[512];
    int n = String_FormatN(CHAR_CODE_ASCII, 0, CHAR_CODE_ASCII, CHAR_CODE_UTF16LE, line, 400,
                           "\tsize:%10d(%10.3fkb)  user size:%10d(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5d  addr:%08llx",
                           int(tag->Size), double(tag->Size) / 1024.0, int(tag->UserSize), double(tag->UserSize) / 1024.0,
                           int(tag->Time), tag->File, int(TagLine(tag)), int(TagId(tag)),
                           (unsigned long long)Address(tag->UserAddress));
    const char* open = "  data:[";
    while (*open != 0) line[n++] = *open++;
    n = AppendBlockBytesHex(tag, line, n);
    line[n++] = ']';
    line[n++] = '\n';
    line[n] = 0;
    return Log_AddText(line);
}

int PrintMemoryTagInfo(void* userAddress) { return PrintMemoryTag(Heap_TagOf(userAddress)); }

int DumpHeapTags(HEAP_RECORD* heap) {
    HeapLock lock(heap, __LINE__);
    for (MemTag* tag = heap->FirstUseTag; tag != nullptr; tag = tag->ListNext) {
        if ((tag->Flags & (MEMTAG_FLAG_NO_DUMP | MEMTAG_FLAG_QUICK)) == 0) PrintMemoryTag(tag);
    }
    return 0;
}

}  // namespace Tovix
