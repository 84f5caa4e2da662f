// Headless pages for the library heaps: anonymous private mappings.
#include <sys/mman.h>
#include <unistd.h>

#include "TvPlatform.h"

namespace Tovix {

int PagePlatform_Obtain(size_t size, void** address, size_t* regionSize) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t rounded = (size + page - 1) / page * page;
    void* pages = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return -1;
    // Regions are megabytes long and filled front to back: large pages take
    // one fault where small ones take hundreds (a hint; the system may refuse).
    madvise(pages, rounded, MADV_HUGEPAGE);
    *address = pages;
    *regionSize = rounded;
    return 0;
}

void PagePlatform_Release(void* address, size_t regionSize) { munmap(address, regionSize); }

}  // namespace Tovix
