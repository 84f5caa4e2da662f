// The headless stand-in platform: what tests can feed into it, and helpers
// shared by its back-end files.
#pragma once
#include <string>

namespace Tovix {

// Makes the next message processing report a quit.
void Headless_PostQuit();
// Makes the multimedia timer look missing (as when its library cannot load).
void Headless_SetMultimediaTimerAvailable(bool available);

// A library path (wide, Windows separators allowed) as a POSIX path in UTF-8.
std::string Headless_ToNativePath(const char16_t* path);

}  // namespace Tovix
