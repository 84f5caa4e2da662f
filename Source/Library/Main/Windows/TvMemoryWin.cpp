// Windows pages for the library heaps: committed read-write pages, measured
// back with VirtualQuery.
#include "TvPlatform.h"
#include "TvWinAPI.h"

namespace Tovix {

int PagePlatform_Obtain(size_t size, void** address, size_t* regionSize) {
    WinAPI_EnsureLoaded();
    void* pages = WinAPI.VirtualAllocFunc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) return -1;
    MEMORY_BASIC_INFORMATION information;
    if (WinAPI.VirtualQueryFunc(pages, &information, sizeof information) == 0) {
        WinAPI.VirtualFreeFunc(pages, 0, MEM_RELEASE);
        return -1;
    }
    *address = pages;
    *regionSize = information.RegionSize;
    return 0;
}

void PagePlatform_Release(void* address, size_t regionSize) {
    WinAPI_EnsureLoaded();
    WinAPI.VirtualFreeFunc(address, 0, MEM_RELEASE);
}

}  // namespace Tovix
