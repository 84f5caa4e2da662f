// Front end over the C allocator with the live-block and byte totals; the
// tagged heaps take its place behind the same functions.
#include "TvMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Tovix {

namespace {

// Each block is preceded by a header holding its user size, kept 16-byte
// aligned so the user block is too.
struct alignas(16) BlockHeader {
    size_t Size;
};

std::atomic<int> AllocCount{0};
std::atomic<unsigned int> TotalSize{0};

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

}  // namespace

void* Memory_Alloc(size_t size, const char* file, int line) {
    if (size == 0) size = 1;
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) return nullptr;
    header->Size = size;
    AllocCount += 1;
    TotalSize += unsigned(size);
    return header + 1;
}

void* Memory_AllocZeroed(size_t size, const char* file, int line) {
    void* block = Memory_Alloc(size, file, line);
    if (block) std::memset(block, 0, size);
    return block;
}

void* Memory_Realloc(void* block, size_t size, const char* file, int line) {
    if (block == nullptr) return Memory_Alloc(size, file, line);
    if (size == 0) size = 1;
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    BlockHeader* old = HeaderOf(block);
    const size_t oldSize = old->Size;
    auto* header = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
    if (header == nullptr) return nullptr;
    header->Size = size;
    TotalSize += unsigned(size) - unsigned(oldSize);
    return header + 1;
}

int Memory_Free(void* block) {
    if (block == nullptr) return 0;
    BlockHeader* header = HeaderOf(block);
    AllocCount -= 1;
    TotalSize -= unsigned(header->Size);
    std::free(header);
    return 0;
}

int Memory_GetAllocCount() { return AllocCount.load(); }
unsigned int Memory_GetTotalSize() { return TotalSize.load(); }

}  // namespace Tovix
