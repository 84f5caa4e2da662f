/*
 * Writes a file under a second name and swaps it in at the end: Open builds both paths and opens
 * the temporary one, Write latches the first failure, and Commit closes the handle and then
 * renames. Failed opens, failed commits and the destructor share Abandon, which leaves the three
 * pointers null, so a second run closes and deletes nothing.
 */
#include "TvBaseImageSave.h"

#include <cstring>

#include "TvFile.h"
#include "TvMemory.h"
#include "TvPlatform.h"

namespace Tovix {

namespace {

constexpr char16_t TemporarySuffix[] = u".saving";

char16_t* CopyPath(const char16_t* path, const char16_t* suffix) {
    size_t length = 0, suffixLength = 0;
    while (path[length] != 0) ++length;
    while (suffix[suffixLength] != 0) ++suffixLength;
    auto* copy = static_cast<char16_t*>(
        Memory_Alloc((length + suffixLength + 1) * sizeof(char16_t), __FILE__, __LINE__));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, path, length * sizeof(char16_t));
    // The extra unit copied is the suffix's own terminating zero, which ends the joined path.
    std::memcpy(copy + length, suffix, (suffixLength + 1) * sizeof(char16_t));
    return copy;
}

}  // namespace

SaveFile::~SaveFile() { Abandon(); }

bool SaveFile::Open(const char16_t* path) {
    if (path == nullptr) return false;
    target_ = CopyPath(path, u"");
    temporary_ = CopyPath(path, TemporarySuffix);
    if (target_ == nullptr || temporary_ == nullptr) return Abandon(), false;
    file_ = File_OpenWrite(temporary_);
    if (file_ == nullptr) return Abandon(), false;
    return true;
}

void SaveFile::Write(const void* data, size_t bytes) {
    if (failed_ || file_ == nullptr || bytes == 0) return;
    size_t written = 0;
    if (File_Write(file_, data, bytes, &written) != 0 || written != bytes) failed_ = true;
}

bool SaveFile::Commit() {
    if (file_ == nullptr) return false;
    const bool closed = File_CloseWrite(file_) == 0;
    // Cleared before Abandon can run below, which would otherwise close the same handle twice.
    file_ = nullptr;
    if (failed_ || !closed || ImagePlatform_ReplaceFile(temporary_, target_) != 0) {
        Abandon();
        return false;
    }
    Memory_Free(temporary_);
    Memory_Free(target_);
    temporary_ = target_ = nullptr;
    return true;
}

void SaveFile::Abandon() {
    // The handle is closed before the file under it is deleted.
    if (file_ != nullptr) File_CloseWrite(file_);
    file_ = nullptr;
    if (temporary_ != nullptr) File_Delete(temporary_);
    Memory_Free(temporary_);
    Memory_Free(target_);
    temporary_ = target_ = nullptr;
}

}  // namespace Tovix
