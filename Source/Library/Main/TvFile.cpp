/*
 * Passes the current-directory request straight through to the platform layer.
 */
#include "TvFile.h"

#include "TvThread.h"

namespace Tovix {

char16_t* Stream_GetCurrentDirectory(char16_t* buffer, size_t size) {
    return Platform_GetCurrentDirectory(buffer, size);
}

}  // namespace Tovix
