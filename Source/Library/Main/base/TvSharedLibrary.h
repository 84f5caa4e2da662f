// Outside libraries the program may load at run time (an optional player
// library beside the program): loaded by file name, their entry points
// looked up by name. A library that is not there, or an entry it lacks,
// gives null; the caller decides what that means.
#pragma once

namespace Tovix {

// UTF-16 path of the library file; its module, or null.
void* SharedLibrary_Load(const char16_t* path);
// The entry the module exports under that name, or null (also for a null
// module).
void* SharedLibrary_FindEntry(void* module, const char* name);
void SharedLibrary_Free(void* module);

}  // namespace Tovix
