// The library's allocation front end: every allocation carries the caller's
// source path and line and goes to the small heap (up to 64 KB) or the big
// heap, with running totals, the live-block dump and the leak report.
#pragma once
#include <cstddef>

#include "TvHeap.h"

namespace Tovix {

// Requests up to this size go to the small heap.
constexpr size_t MEMORY_SMALL_HEAP_LIMIT = 65536;
constexpr uint32_t MEMORY_SMALL_HEAP_GROW_UNIT = 4 * 1024 * 1024;
constexpr uint32_t MEMORY_BIG_HEAP_GROW_UNIT = 32 * 1024 * 1024;

extern HEAP_RECORD SmallHeap;
extern HEAP_RECORD BigHeap;

void* Memory_Alloc(size_t size, const char* file, int line);
void* Memory_AllocCore(size_t size, uint32_t alignment, const char* file, int line);
void* Memory_AllocZeroed(size_t size, const char* file, int line);
void* Memory_Realloc(void* block, size_t size, const char* file, int line);
int Memory_Free(void* block);
int Memory_DumpAll();
int Memory_LogTotals();
int Memory_CheckHeaps();
int Memory_GetAllocCount();
unsigned int Memory_GetTotalSize();

// Library start and end: the heaps are made at the first allocation (or
// here) and given back by Memory_Terminate, after the caller's leak dump.
int Memory_Initialize();
int Memory_Process();
int Memory_Terminate();

// The page provider of the library heaps: read-write pages from the system.
int Memory_ObtainPages(void* userData, void* info, uint32_t size);
void* Memory_PagesAddress(void* userData, void* info);
uint32_t Memory_PagesSize(void* userData, void* info);
void Memory_ReleasePages(void* userData, void* info);

}  // namespace Tovix
