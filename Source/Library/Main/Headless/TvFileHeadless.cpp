// Headless file back end: POSIX files and directories. Game paths are
// written for Windows, whose file names ignore letter case; when a path does
// not exist as written, each component is matched without regard to ASCII
// letter case, as Windows would find it.
#include <dirent.h>
#include <time.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "TvChar.h"
#include "TvFile.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

std::string AsciiLower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return text;
}

// The name of `component` in `parent` as listed there, letter case aside;
// false when no entry matches.
bool ScanListedName(const std::string& parent, std::string* component) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, component->c_str()) == 0) {
            *component = entry->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// A folder modified within the last seconds: a change in the same clock
// tick would leave its times as they are.
bool FolderChangedLately(const struct stat& info) {
    constexpr time_t SETTLED_SECONDS = 2;
    return info.st_mtim.tv_sec >= time(nullptr) - SETTLED_SECONDS;
}

// Folder listings for the letter-case match, by the names' small-letter
// forms (the first listed of a spelling wins, as the scan finds it). The
// archive probes ask for many names that are not there in the same few
// folders, each of which would list the folder again. A listing is used
// while its folder is unchanged: the same folder (device and node) with the
// same change times. A folder modified within the last seconds is not kept,
// as a change in the same clock tick would leave its times as they were.
class FolderListingCache {
public:
    // The listed spelling of `component`; false when there is none.
    // `known` tells whether the folder's listing was at hand: when it was
    // not (the folder cannot be kept now), the caller scans the folder.
    bool Find(const std::string& folder, std::string* component, bool* known) {
        struct stat info;
        *known = false;
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || Recent(info)) return false;
        std::lock_guard<std::mutex> guard(lock_);
        if (folders_.size() >= MAX_FOLDERS && folders_.find(folder) == folders_.end()) folders_.clear();
        Listing& listing = folders_[folder];
        if (!listing.Matches(info) && !Fill(folder, info, &listing)) {
            folders_.erase(folder);
            return false;
        }
        *known = true;
        const auto name = listing.Names.find(AsciiLower(*component));
        if (name == listing.Names.end()) return false;
        *component = name->second;
        return true;
    }

private:
    struct Listing {
        dev_t Device = 0;
        ino_t Node = 0;
        timespec Modified{};
        timespec Changed{};
        std::unordered_map<std::string, std::string> Names;

        bool Matches(const struct stat& info) const {
            return Device == info.st_dev && Node == info.st_ino && Same(Modified, info.st_mtim) &&
                   Same(Changed, info.st_ctim);
        }
    };

    static constexpr size_t MAX_FOLDERS = 64;

    static bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

    static bool Recent(const struct stat& info) { return FolderChangedLately(info); }

    static bool Fill(const std::string& folder, const struct stat& info, Listing* listing) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) return false;
        listing->Names.clear();
        while (dirent* entry = readdir(dir)) listing->Names.emplace(AsciiLower(entry->d_name), entry->d_name);
        closedir(dir);
        listing->Device = info.st_dev;
        listing->Node = info.st_ino;
        listing->Modified = info.st_mtim;
        listing->Changed = info.st_ctim;
        return true;
    }

    std::mutex lock_;
    std::unordered_map<std::string, Listing> folders_;
};

FolderListingCache& FolderListings() {
    static FolderListingCache cache;
    return cache;
}

bool FindListedName(const std::string& parent, std::string* component) {
    bool known = false;
    if (FolderListings().Find(parent, component, &known)) return true;
    return !known && ScanListedName(parent, component);
}

// The spellings a game path most often has on disk when it differs from the
// path only in letter case: all small letters, or a capital and small letters
// ("DATA" as "data" or "Data"). Checking these first saves listing a folder
// for every component of a path that was upper-cased, as the archive probes
// are; a folder is listed only when none of them exists.
bool FindCaseVariant(const std::string& prefix, std::string* component) {
    std::string lower = AsciiLower(*component);
    std::string capital = lower;
    if (!capital.empty() && capital[0] >= 'a' && capital[0] <= 'z') capital[0] = char(capital[0] - 'a' + 'A');
    struct stat info;
    for (const std::string* variant : {&lower, &capital}) {
        if (*variant != *component && lstat((prefix + *variant).c_str(), &info) == 0) {
            *component = *variant;
            return true;
        }
    }
    return false;
}

// One component below the resolved `prefix` (empty, or ending in '/'), as
// found on disk; false (the component unchanged) when it is not there. The
// spelling guesses serve folders only: a file's name that is not there as
// written is most often not there at all (a probe), and the listing that
// proves it also finds any other spelling.
bool ResolveComponent(const std::string& prefix, std::string* component, bool folder) {
    struct stat info;
    if (lstat((prefix + *component).c_str(), &info) == 0 || *component == "." || *component == "..") return true;
    if (folder && FindCaseVariant(prefix, component)) return true;
    return FindListedName(prefix.empty() ? "." : prefix, component);
}

// Folders resolved before, as given and as found. The archive probes ask for
// many names in the same few folders; an entry is used only while the found
// folder still exists, so a folder removed or renamed is resolved again.
class ResolvedFolderCache {
public:
    bool Find(const std::string& given, std::string* found) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto entry = folders_.find(given);
        if (entry == folders_.end()) return false;
        struct stat info;
        if (lstat(entry->second.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            folders_.erase(entry);
            return false;
        }
        *found = entry->second;
        return true;
    }
    // The found spelling without checking that it is still there: for a
    // caller that looks at the folder itself next and forgets it if not.
    bool Peek(const std::string& given, std::string* found) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto entry = folders_.find(given);
        if (entry == folders_.end()) return false;
        *found = entry->second;
        return true;
    }
    void Forget(const std::string& given) {
        std::lock_guard<std::mutex> guard(lock_);
        folders_.erase(given);
    }
    void Keep(const std::string& given, const std::string& found) {
        std::lock_guard<std::mutex> guard(lock_);
        if (folders_.size() >= MAX_FOLDERS) folders_.clear();
        folders_[given] = found;
    }

private:
    static constexpr size_t MAX_FOLDERS = 256;
    std::mutex lock_;
    std::unordered_map<std::string, std::string> folders_;
};

ResolvedFolderCache& ResolvedFolders() {
    static ResolvedFolderCache cache;
    return cache;
}

// The path as found on disk, letter case aside; the path as given when some
// component cannot be found. `givenMissing`: the caller already found that
// the path as given is not there.
std::string ResolveCase(const std::string& path, bool givenMissing = false) {
    struct stat info;
    if (path.empty() || (!givenMissing && lstat(path.c_str(), &info) == 0)) return path;
    const size_t lastSlash = path.rfind('/');
    const std::string folder = lastSlash == std::string::npos || lastSlash == 0 ? "" : path.substr(0, lastSlash);
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t at = path[0] == '/' ? 1 : 0;
    const bool known = !folder.empty() && ResolvedFolders().Find(folder, &resolved);
    if (known) at = lastSlash + 1;
    bool allFound = true;
    while (at <= path.size()) {
        if (at == lastSlash + 1 && !known && !folder.empty() && allFound) ResolvedFolders().Keep(folder, resolved);
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(at, end - at);
        if (!component.empty()) {
            const std::string prefix = resolved.empty() || resolved.back() == '/' ? resolved : resolved + "/";
            allFound = ResolveComponent(prefix, &component, end < path.size()) && allFound;
            resolved = prefix + component;
        }
        at = end + 1;
    }
    return resolved;
}

std::string NativePath(const char16_t* path) { return ResolveCase(Headless_ToNativePath(path)); }

uint64_t ToFileTime(const timespec& t) {
    return (uint64_t(t.tv_sec) + 11644473600ULL) * 10000000ULL + uint64_t(t.tv_nsec) / 100;
}

// The bytes of the UTF-8 character at `text` (1 for a stray byte), so that
// "?" takes a character as it takes one on Windows.
size_t CharacterBytes(const char* text) {
    const auto lead = uint8_t(*text);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (size_t at = 1; at < length; ++at) {
        if ((uint8_t(text[at]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// Windows-style wildcard match, ignoring ASCII letter case. "?" takes one
// character, but at the name's end or at a "." a run of "?" takes nothing
// (the file search's rule: "icon???.png" finds icon5.png too).
bool MatchName(const char* name, const char* pattern) {
    if (*pattern == 0) return *name == 0;
    if (*pattern == '*') {
        while (*pattern == '*') ++pattern;
        if (*pattern == 0) return true;
        for (; *name != 0; ++name) {
            if (MatchName(name, pattern)) return true;
        }
        return MatchName(name, pattern);
    }
    if (*pattern == '?') {
        if (*name != 0 && *name != '.') return MatchName(name + CharacterBytes(name), pattern + 1);
        while (*pattern == '?') ++pattern;
        return MatchName(name, pattern);
    }
    if (*name == 0) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(*pattern) != lower(*name)) return false;
    return MatchName(name + 1, pattern + 1);
}

struct HeadlessFind {
    std::string Directory;
    std::vector<std::string> Names;
    size_t Next = 0;
};

int FillFindInfo(const HeadlessFind& find, const std::string& name, FIND_INFO* info) {
    struct stat st;
    const std::string full = find.Directory + "/" + name;
    if (stat(full.c_str(), &st) != 0) return -1;
    String_Convert(name.c_str(), -1, CHAR_CODE_UTF8, info->Name, sizeof info->Name, File_WideFormat());
    info->IsDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    info->Size = info->IsDirectory ? 0 : int64_t(st.st_size);
    System_FileTimeToLocalDate(ToFileTime(st.st_ctim), &info->CreationTime);
    System_FileTimeToLocalDate(ToFileTime(st.st_mtim), &info->LastWriteTime);
    return 0;
}

}  // namespace

intptr_t FilePlatform_OpenRaw(const char16_t* path, int64_t* size) {
    // Most paths are spelled as on disk: the letter case is looked up only
    // when the path as given does not open.
    const std::string given = Headless_ToNativePath(path);
    int fd = open(given.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        const std::string found = ResolveCase(given, true);
        if (found != given) fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -1;
    }
    *size = int64_t(info.st_size);
    return fd;
}

size_t FilePlatform_ReadRaw(intptr_t file, void* destination, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = read(int(file), static_cast<char*>(destination) + done, bytes - done);
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

int FilePlatform_SeekRaw(intptr_t file, int64_t position) { return lseek(int(file), off_t(position), SEEK_SET) < 0 ? -1 : 0; }

int FilePlatform_CloseRaw(intptr_t file) { return close(int(file)) == 0 ? 0 : -1; }

int FilePlatform_FindFirst(FILE_FIND_RECORD* find, const char16_t* pattern, FIND_INFO* info) {
    const std::string native = Headless_ToNativePath(pattern);
    const size_t slash = native.rfind('/');
    auto* search = new HeadlessFind;
    search->Directory = ResolveCase(slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash)));
    const std::string namePattern = slash == std::string::npos ? native : native.substr(slash + 1);
    if (DIR* dir = opendir(search->Directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (MatchName(entry->d_name, namePattern.c_str())) search->Names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    // Windows lists "." and ".." first and the rest in name order.
    std::sort(search->Names.begin(), search->Names.end());
    find->Platform = search;
    if (FilePlatform_FindNext(find, info) != 0) {
        delete search;
        find->Platform = nullptr;
        return -1;
    }
    return 0;
}

int FilePlatform_FindNext(FILE_FIND_RECORD* find, FIND_INFO* info) {
    auto* search = static_cast<HeadlessFind*>(find->Platform);
    while (search != nullptr && search->Next < search->Names.size()) {
        FIND_INFO found{};
        if (FillFindInfo(*search, search->Names[search->Next++], &found) == 0) {
            if (info != nullptr) *info = found;
            return 0;
        }
    }
    return -1;
}

int FilePlatform_FindClose(FILE_FIND_RECORD* find) {
    delete static_cast<HeadlessFind*>(find->Platform);
    find->Platform = nullptr;
    return 0;
}

// Through the resolved-folder memory: a game path's folder is most often
// given in capitals (the archive probes), which the disk does not know.
// Every open asks this of each folder above its file: a folder resolved
// before is looked at once, and resolved again only when it is gone.
int FilePlatform_GetFolderStamp(const char16_t* folder, uint64_t* stamp) {
    const std::string given = Headless_ToNativePath(folder);
    std::string found;
    struct stat info;
    const bool known = ResolvedFolders().Peek(given, &found);
    const bool there = known && stat(found.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (known && !there) ResolvedFolders().Forget(given);
    if (!there) {
        found = ResolveCase(given);
        if (stat(found.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
        ResolvedFolders().Keep(given, found);
    }
    if (FolderChangedLately(info)) return -1;
    uint64_t mixed = 14695981039346656037ull;
    for (const uint64_t part : {uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_mtim.tv_sec),
                                uint64_t(info.st_mtim.tv_nsec), uint64_t(info.st_ctim.tv_sec), uint64_t(info.st_ctim.tv_nsec)}) {
        mixed = (mixed ^ part) * 1099511628211ull;
    }
    *stamp = mixed;
    return 0;
}

int FilePlatform_GetCurrentDirectory(char16_t* buffer, size_t bytes) {
    if (bytes < sizeof(char16_t)) return -1;
    buffer[0] = 0;
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr) return -1;
    // A directory that does not fit is not given cut.
    const int needed = String_Convert(path, -1, CHAR_CODE_UTF8, nullptr, 0, CHAR_CODE_UTF16LE);
    if (needed <= 0 || size_t(needed) > bytes) return -1;
    String_Convert(path, -1, CHAR_CODE_UTF8, buffer, bytes, CHAR_CODE_UTF16LE);
    return 0;
}

int FilePlatform_SetCurrentDirectory(const char16_t* path) {
    return chdir(NativePath(path).c_str()) == 0 ? 0 : -1;
}

void* FilePlatform_OpenWrite(const char16_t* path) {
    const std::string native = NativePath(path);
    unlink(native.c_str());
    const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(fd) + 1);
}

namespace {
int WriteDescriptor(void* file) { return int(reinterpret_cast<intptr_t>(file) - 1); }
}  // namespace

int FilePlatform_SeekWrite(void* file, int64_t offset, int origin) {
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return lseek(WriteDescriptor(file), off_t(int32_t(offset)), whence) < 0 ? -1 : 0;
}

int FilePlatform_Write(void* file, const void* data, size_t bytes, size_t* written) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t put = write(WriteDescriptor(file), static_cast<const char*>(data) + done, bytes - done);
        if (put <= 0) break;
        done += size_t(put);
    }
    if (written != nullptr) *written = done;
    return done == bytes ? 0 : -1;
}

int FilePlatform_FlushWrite(void* file) { return fsync(WriteDescriptor(file)) == 0 ? 0 : -1; }

int FilePlatform_StartWriteBack(void* file, int64_t offset, int64_t bytes) {
#ifdef __linux__
    return sync_file_range(WriteDescriptor(file), off_t(offset), off_t(bytes), SYNC_FILE_RANGE_WRITE) == 0 ? 0 : -1;
#else
    (void)file, (void)offset, (void)bytes;
    return 0;
#endif
}

int FilePlatform_CloseWrite(void* file) { return close(WriteDescriptor(file)) == 0 ? 0 : -1; }

int FilePlatform_DeleteFile(const char16_t* path) { return unlink(NativePath(path).c_str()) == 0 ? 0 : -1; }

int FilePlatform_ReplaceFile(const char16_t* from, const char16_t* to) {
    return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0 : -1;
}

void* FilePlatform_CreateTemporaryFile(char16_t* path, size_t pathBytes, const char16_t* extension) {
    const char* folder = getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && folder[0] != 0 ? folder : "/tmp") + "/tmpXXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    const int fd = mkstemp(buffer.data());
    if (fd < 0) return nullptr;
    close(fd);
    name = buffer.data();
    if (extension != nullptr && extension[0] != 0) {
        unlink(name.c_str());
        name += ".";
        name += Headless_ToNativePath(extension);
    }
    char16_t wide[2048];
    String_Convert(name.c_str(), -1, CHAR_CODE_UTF8, wide, sizeof wide, File_WideFormat());
    void* file = FilePlatform_OpenWrite(wide);
    if (file != nullptr && path != nullptr) WideString_CopySafe(path, pathBytes, wide);
    return file;
}

}  // namespace Tovix
