/*
 * Filters arguments ahead of the platform loader: null or empty paths, null modules and null names
 * stop here, so the platform calls never receive them.
 */
#include "TvSharedLibrary.h"

#include "TvPlatform.h"

namespace Tovix {

void* SharedLibrary_Load(const char16_t* path) {
    return path != nullptr && path[0] != 0 ? SharedLibraryPlatform_Load(path) : nullptr;
}

void* SharedLibrary_FindEntry(void* module, const char* name) {
    return module != nullptr && name != nullptr ? SharedLibraryPlatform_FindEntry(module, name) : nullptr;
}

void SharedLibrary_Free(void* module) {
    if (module != nullptr) SharedLibraryPlatform_Free(module);
}

}  // namespace Tovix
