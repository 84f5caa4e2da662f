// The library's allocation front end: every allocation carries the caller's
// source path and line.
#pragma once
#include <cstddef>

namespace Tovix {

void* Memory_Alloc(size_t size, const char* file, int line);
void* Memory_AllocZeroed(size_t size, const char* file, int line);
void* Memory_Realloc(void* block, size_t size, const char* file, int line);
int Memory_Free(void* block);
int Memory_GetAllocCount();
unsigned int Memory_GetTotalSize();

}  // namespace Tovix
