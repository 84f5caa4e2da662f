// The image writers' file: bytes go to a temporary file beside the target,
// every write is checked, and only a file written whole replaces the
// target, so a failed save leaves the old file as it was.
#pragma once
#include <cstddef>

namespace Tovix {

class SaveFile {
public:
    SaveFile() = default;
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;
    // An unfinished file is removed.
    ~SaveFile();
    // False when the temporary file cannot be made.
    bool Open(const char16_t* path);
    // Remembers a failure; later writes are skipped.
    void Write(const void* data, size_t bytes);
    bool Failed() const { return failed_; }
    // Closes the file and renames it over the target: false (and the target
    // untouched) when any write failed or the rename does.
    bool Commit();

private:
    void Abandon();
    void* file_ = nullptr;
    bool failed_ = false;
    char16_t* target_ = nullptr;
    char16_t* temporary_ = nullptr;
};

}  // namespace Tovix
