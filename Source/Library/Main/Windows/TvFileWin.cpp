// Windows file back end: direct read-only access, directory searches, the
// current directory, write-only and temporary files.
#include "TvChar.h"
#include "TvFile.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvTimer.h"
#include "TvWinAPI.h"

namespace Tovix {

namespace {

// Both helpers only reinterpret the value: UTF-16 text is passed on as the 16-bit wide text of
// Windows, and the handle travels through the platform contract as an integer.
LPCWSTR Wide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }
HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// Two helpers of this file only, not part of the platform contract.
int FilePlatform_SetFilePointer64(HANDLE file, int64_t position) {
    // The call takes the position in two halves, the upper one going in and out through high.
    // Position 0x100000010 is sent as high 1 and low 0x10.
    LONG high = LONG(position >> 32);
    const DWORD low = WinAPI.SetFilePointerFunc(file, LONG(uint32_t(position)), &high, FILE_BEGIN);
    // 0xFFFFFFFF is also a valid low half of a large position, so the result alone proves no
    // failure; a non-zero last error must come with it.
    return low == INVALID_SET_FILE_POINTER && WinAPI.GetLastErrorFunc() != 0 ? -1 : 0;
}

void FilePlatform_ConvertFindData(const WIN32_FIND_DATAW* data, FIND_INFO* info) {
    WideString_CopySafe(info->Name, sizeof info->Name, reinterpret_cast<const char16_t*>(data->cFileName));
    info->IsDirectory = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
    // The upper half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0x40000000 give 5368709120 bytes.
    info->Size = int64_t(uint64_t(data->nFileSizeHigh) << 32 | data->nFileSizeLow);
    const auto fileTime = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    System_FileTimeToLocalDate(fileTime(data->ftCreationTime), &info->CreationTime);
    System_FileTimeToLocalDate(fileTime(data->ftLastWriteTime), &info->LastWriteTime);
}

}  // namespace

namespace {

// Seconds of a local date, for telling a recent change only.
int64_t LocalSeconds(const SYSTEMTIME& time) {
    // Years are counted from March, which puts the leap day at the end of the counted year. 29
    // February 2024 gives day 739251 and 1 March 2024 day 739252, so the difference stays right
    // across the month change.
    const int64_t year = time.wMonth <= 2 ? time.wYear - 1 : time.wYear;
    const int64_t era = year / 400, yearOfEra = year - era * 400;
    const int64_t month = time.wMonth > 2 ? time.wMonth - 3 : time.wMonth + 9;
    const int64_t days = era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + (153 * month + 2) / 5 + time.wDay;
    return days * 86400 + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
}

// A folder written within the last seconds: on file systems with coarse
// times a change in the same tick would leave its time as it is.
bool WrittenLately(const FILETIME& written) {
    constexpr int64_t SETTLED_SECONDS = 2;
    FILETIME local{};
    SYSTEMTIME writtenTime{}, now{};
    // A time that cannot be converted counts as recent, so the caller gives no stamp instead of
    // one it cannot vouch for.
    if (!WinAPI.FileTimeToLocalFileTimeFunc(&written, &local) || !WinAPI.FileTimeToSystemTimeFunc(&local, &writtenTime)) {
        return true;
    }
    WinAPI.GetLocalTimeFunc(&now);
    // Both sides are local time. A write time in the future also passes this test and counts as
    // recent.
    return LocalSeconds(writtenTime) >= LocalSeconds(now) - SETTLED_SECONDS;
}

}  // namespace

// The folder's own entry: its write time changes with every entry added,
// removed or renamed in it.
int FilePlatform_GetFolderStamp(const char16_t* folder, uint64_t* stamp) {
    WinAPI_EnsureLoaded();
    WIN32_FIND_DATAW data{};
    const HANDLE find = WinAPI_FindFirstFile(Wide(folder), &data);
    // Without wildcards in the path the search yields the entry of the folder itself, not its
    // contents, so one result is enough and the search is closed at once.
    if (find == INVALID_HANDLE_VALUE) return -1;
    WinAPI.FindCloseFunc(find);
    // The result -1 covers a path that is no folder and a folder changed too recently; *stamp is
    // left unwritten in both cases.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || WrittenLately(data.ftLastWriteTime)) return -1;
    const auto fileTime = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    *stamp = fileTime(data.ftLastWriteTime) ^ (fileTime(data.ftCreationTime) * 1099511628211ull);
    return 0;
}

// Others may open the file for reading while it is open here, but not for writing or deleting. The
// caller owns the result and ends it with FilePlatform_CloseRaw; -1 marks a failed open.
intptr_t FilePlatform_OpenRaw(const char16_t* path, int64_t* size) {
    WinAPI_EnsureLoaded();
    const HANDLE file = WinAPI_CreateFile(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD high = 0;
    const DWORD low = WinAPI.GetFileSizeFunc(file, &high);
    *size = int64_t(uint64_t(high) << 32 | low);
    return reinterpret_cast<intptr_t>(file);
}

// Returns the bytes actually read. A count below the request means the end of the file or a read
// error; the two are not told apart.
size_t FilePlatform_ReadRaw(intptr_t file, void* destination, size_t bytes) {
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(destination);
    while (done < bytes) {
        const size_t left = bytes - done;
        // ReadFile takes a 32-bit count, so large requests go in pieces of at most 1 GiB; a 2.5
        // GiB request takes three reads.
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : DWORD(left);
        DWORD read = 0;
        if (!WinAPI.ReadFileFunc(AsHandle(file), out + done, chunk, &read, nullptr) || read == 0) break;
        done += read;
    }
    return done;
}

int FilePlatform_SeekRaw(intptr_t file, int64_t position) { return FilePlatform_SetFilePointer64(AsHandle(file), position); }

int FilePlatform_CloseRaw(intptr_t file) { return WinAPI.CloseHandleFunc(AsHandle(file)) ? 0 : -1; }

// On success the record owns the search handle until FilePlatform_FindClose; on failure the record
// is left untouched. A null info only tests whether something matches.
int FilePlatform_FindFirst(FILE_FIND_RECORD* find, const char16_t* pattern, FIND_INFO* info) {
    WinAPI_EnsureLoaded();
    WIN32_FIND_DATAW data;
    const HANDLE handle = WinAPI_FindFirstFile(Wide(pattern), &data);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    find->Platform = handle;
    if (info != nullptr) FilePlatform_ConvertFindData(&data, info);
    return 0;
}

// The end of the list and an error both give -1; neither closes the search.
int FilePlatform_FindNext(FILE_FIND_RECORD* find, FIND_INFO* info) {
    WIN32_FIND_DATAW data;
    if (!WinAPI_FindNextFile(find->Platform, &data)) return -1;
    if (info != nullptr) FilePlatform_ConvertFindData(&data, info);
    return 0;
}

// Clearing the handle makes a second close return -1 instead of closing a stale handle.
int FilePlatform_FindClose(FILE_FIND_RECORD* find) {
    if (find->Platform == nullptr) return -1;
    const BOOL closed = WinAPI.FindCloseFunc(find->Platform);
    find->Platform = nullptr;
    return closed ? 0 : -1;
}

int FilePlatform_GetCurrentDirectory(char16_t* buffer, size_t bytes) {
    WinAPI_EnsureLoaded();
    const DWORD units = DWORD(bytes / sizeof(char16_t));
    if (units == 0) return -1;
    const DWORD length = WinAPI_GetCurrentDirectory(units, reinterpret_cast<LPWSTR>(buffer));
    // On success the length leaves out the terminator; with too small a buffer it is the size
    // needed, terminator included. So a length equal to or above units means nothing usable was
    // stored, and the buffer is made an empty string.
    if (length == 0 || length >= units) {
        buffer[0] = 0;
        return -1;
    }
    return 0;
}

int FilePlatform_SetCurrentDirectory(const char16_t* path) {
    WinAPI_EnsureLoaded();
    return WinAPI_SetCurrentDirectory(Wide(path)) ? 0 : -1;
}

// An old file is deleted first and CREATE_NEW then insists on a new one, so the open fails if the
// old file could not be removed. The share mode 0 keeps others out until the handle is closed.
void* FilePlatform_OpenWrite(const char16_t* path) {
    WinAPI_EnsureLoaded();
    WinAPI_DeleteFile(Wide(path));
    const HANDLE file =
        WinAPI_CreateFile(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

int FilePlatform_SeekWrite(void* file, int64_t offset, int origin) {
    const DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
    const DWORD result = WinAPI.SetFilePointerFunc(file, LONG(offset), nullptr, method);
    return result == INVALID_SET_FILE_POINTER ? -1 : 0;
}

// A partial write is a failure too, yet *written still tells how many bytes went out.
int FilePlatform_Write(void* file, const void* data, size_t bytes, size_t* written) {
    DWORD put = 0;
    const BOOL ok = WinAPI.WriteFileFunc(file, data, DWORD(bytes), &put, nullptr);
    if (written != nullptr) *written = put;
    return ok && put == bytes ? 0 : -1;
}

int FilePlatform_FlushWrite(void* file) { return WinAPI.FlushFileBuffersFunc(file) ? 0 : -1; }

// Windows offers no call that starts the write-back of a range and returns:
// the flush does it all.
int FilePlatform_StartWriteBack(void*, int64_t, int64_t) { return 0; }

int FilePlatform_CloseWrite(void* file) { return WinAPI.CloseHandleFunc(file) ? 0 : -1; }

int FilePlatform_DeleteFile(const char16_t* path) {
    WinAPI_EnsureLoaded();
    return WinAPI_DeleteFile(Wide(path)) ? 0 : -1;
}

int FilePlatform_ReplaceFile(const char16_t* from, const char16_t* to) {
    WinAPI_EnsureLoaded();
    // An existing target is replaced, and the call returns only after the move has reached the
    // disk. Copying is not allowed here, so a move to another volume fails.
    return WinAPI_MoveFileEx(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

// Returns an open write handle from FilePlatform_OpenWrite, which the caller closes, or null. The
// caller also has to delete the file, as nothing here does so.
void* FilePlatform_CreateTemporaryFile(char16_t* path, size_t pathBytes, const char16_t* extension) {
    WinAPI_EnsureLoaded();
    constexpr DWORD FOLDER_CHARS = 1536;
    // The two extra units hold the backslash and terminator that may be appended below.
    char16_t folder[FOLDER_CHARS + 2];
    const DWORD length = WinAPI_GetTempPath(FOLDER_CHARS, reinterpret_cast<LPWSTR>(folder));
    if (length == 0 || length >= FOLDER_CHARS) return nullptr;
    if (folder[length - 1] != u'\\') {
        folder[length] = u'\\';
        folder[length + 1] = 0;
    }
    char16_t name[FOLDER_CHARS + 64];
    // A unique number of 0 makes Windows pick an unused name and create an empty file under it.
    if (WinAPI_GetTempFileName(Wide(folder), L"tmp", 0, reinterpret_cast<LPWSTR>(name)) == 0) return nullptr;
    char16_t full[2048];
    if (File_BuildFullPath(name, full, sizeof full, nullptr) != 0) return nullptr;
    // The name request created the file; the one opened is the name with the extension.
    WinAPI_DeleteFile(Wide(name));
    // The extension is given without its dot and follows the whole name, so tmp1A2B.tmp with "dat"
    // becomes tmp1A2B.tmp.dat.
    if (extension != nullptr && extension[0] != 0) {
        WideString_ConcatSafe(full, sizeof full, u".");
        WideString_ConcatSafe(full, sizeof full, extension);
    }
    void* file = FilePlatform_OpenWrite(full);
    if (file != nullptr && path != nullptr) WideString_CopySafe(path, pathBytes, full);
    return file;
}

}  // namespace Tovix
