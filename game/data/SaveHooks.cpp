/*
 * Fills the save manager's two function tables with defaults: hooks that do nothing, and file and
 * clock calls over the library, whose 0 for success becomes true.
 */
#include "data/SaveHooks.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "TvFile.h"
#include "common/GameText.h"

using namespace Tovix;

namespace {

void Nothing() {}
void NoSounds(int32_t, int32_t) {}
std::string NoLocation() { return std::string(); }

// The u8string makes the path decode as UTF-8 whatever the system's narrow encoding is.
std::filesystem::path NativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A failed query and the all-ones value for unknown both give -1, which RoomFor lets pass.
int64_t DiskFreeBytes(const std::string& folder) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(NativePath(folder), error);
    return error || space.available == static_cast<std::uintmax_t>(-1) ? -1 : int64_t(space.available);
}

void* OpenNewFile(const std::string& path) { return File_OpenWrite(Utf8ToWide(path.c_str())); }

// A short write fails: 60 of 100 bytes gives false even if the call returned 0.
bool WriteBytes(void* file, const void* data, size_t bytes) {
    size_t written = 0;
    return bytes == 0 || (File_Write(file, data, bytes, &written) == 0 && written == bytes);
}

bool FlushFile(void* file) { return File_FlushWrite(file) == 0; }
bool CloseFile(void* file) { return File_CloseWrite(file) == 0; }

bool ReplaceFile(const std::string& from, const std::string& to) {
    return File_Replace(Utf8ToWide(from.c_str()), Utf8ToWide(to.c_str())) == 0;
}

void RemoveFile(const std::string& path) { File_Delete(Utf8ToWide(path.c_str())); }

uint32_t ClockSeconds() { return uint32_t(std::time(nullptr)); }

}  // namespace

// Filled by position: entries must keep the field order of Game_SaveHooks, as a swap of same-typed
// ones still compiles.
const Game_SaveHooks IdleSaveHooks = {
    Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, NoSounds, Nothing, Nothing, NoLocation,
};
Game_SaveHooks SaveHooks = IdleSaveHooks;

const Game_SaveFileCalls LibrarySaveFileCalls = {
    DiskFreeBytes, OpenNewFile, WriteBytes, FlushFile, CloseFile, ReplaceFile, RemoveFile, ClockSeconds,
};
Game_SaveFileCalls SaveFileCalls = LibrarySaveFileCalls;
