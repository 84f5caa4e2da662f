// Streams, file handles and paths.
#pragma once
#include <cstddef>

namespace Tovix {

// Fills the buffer (size in bytes) with the current directory in the wide
// format and returns the buffer.
char16_t* Stream_GetCurrentDirectory(char16_t* buffer, size_t size);

}  // namespace Tovix
