// Streams, file handles and paths: the installed table of stream operations
// (archive-aware or plain), read streams for loaders, memory streams, File
// handles, directory searches, full paths and write-only files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvHandle.h"
#include "TvTimer.h"

namespace Tovix {

// A stream of the installed table; 0 is none.
using FILE_STREAM = uintptr_t;
// A find handle of the installed table; -1 is failure.
using FIND_HANDLE = intptr_t;

constexpr int FIND_NAME_CHARS = 260;

// One search result; the wide form has its name in the wide format, the
// narrow form in the narrow one.
template <typename Char>
struct FIND_INFO_T {
    Char Name[FIND_NAME_CHARS];
    int IsDirectory;
    int64_t Size;
    DATEDATA CreationTime;
    DATEDATA LastWriteTime;
};
using FIND_INFO = FIND_INFO_T<char16_t>;
using FIND_INFO_CHAR = FIND_INFO_T<char>;

void File_ConvertFindInfoToWide(const FIND_INFO_CHAR* source, FIND_INFO* destination);
void File_ConvertFindInfoToChar(const FIND_INFO* source, FIND_INFO_CHAR* destination);

// The fourteen stream operations. The installed table takes wide paths; a
// caller may install one that takes narrow paths.
template <typename Char>
struct FILE_STREAM_TABLE_T {
    FILE_STREAM (*Open)(const Char* path, int cacheFlag, int blockReadFlag, int asyncFlag);
    int (*Close)(FILE_STREAM stream);
    int64_t (*Tell)(FILE_STREAM stream);
    int (*Seek)(FILE_STREAM stream, int64_t offset, int origin);
    size_t (*Read)(void* buffer, size_t itemBytes, size_t count, FILE_STREAM stream);
    int (*Eof)(FILE_STREAM stream);
    int (*IdleCheck)(FILE_STREAM stream);
    int (*IsArchive)(FILE_STREAM stream);
    int (*ChangeDirectory)(const Char* path);
    int (*GetDirectory)(Char* buffer);
    int (*GetDirectoryN)(Char* buffer, size_t bytes);
    FIND_HANDLE (*FindFirst)(const Char* pattern, FIND_INFO_T<Char>* info);
    int (*FindNext)(FIND_HANDLE find, FIND_INFO_T<Char>* info);
    int (*FindClose)(FIND_HANDLE find);
};
using FILE_STREAM_TABLE = FILE_STREAM_TABLE_T<char16_t>;
using FILE_STREAM_TABLE_CHAR = FILE_STREAM_TABLE_T<char>;

// A read stream as loaders see it.
struct STREAM_FUNCTIONS {
    int64_t (*Tell)(void* data);
    int (*Seek)(void* data, int64_t offset, int origin);
    size_t (*Read)(void* buffer, size_t itemBytes, size_t count, void* data);
    int (*Eof)(void* data);
    int (*IdleCheck)(void* data);
    int (*Close)(void* data);
};
struct STREAM_DATA {
    STREAM_FUNCTIONS Functions;
    void* Data;
};

int Stream_SetFunctions(const FILE_STREAM_TABLE* table);
int Stream_SetCharFunctions(const FILE_STREAM_TABLE_CHAR* table);
int Stream_IsDefaultTable();
const FILE_STREAM_TABLE* Stream_GetTable();
int File_SetUseArchive(int flag);

FILE_STREAM Stream_Open(const char16_t* path, int cacheFlag, int blockReadFlag, int asyncFlag);
int Stream_Close(FILE_STREAM stream);
int64_t Stream_Tell(FILE_STREAM stream);
int Stream_Seek(FILE_STREAM stream, int64_t offset, int origin);
size_t Stream_Read(void* buffer, size_t itemBytes, size_t count, FILE_STREAM stream);
int Stream_Eof(FILE_STREAM stream);
int Stream_IdleCheck(FILE_STREAM stream);
int Stream_IsArchiveFile(FILE_STREAM stream);
int Stream_ChangeDirectory(const char16_t* path);
// Fills the buffer of `bytes` bytes with the current directory in the wide
// format and returns the buffer.
char16_t* Stream_GetCurrentDirectory(char16_t* buffer, size_t bytes);
FIND_HANDLE Stream_FindFirst(const char16_t* pattern, FIND_INFO* info);
int Stream_FindNext(FIND_HANDLE find, FIND_INFO* info);
int Stream_FindClose(FIND_HANDLE find);
FIND_HANDLE Stream_FindFirstChar(const char* pattern, FIND_INFO_CHAR* info);

// Archive settings of the archive-aware layer.
int File_SetArchiveExtension(const char* extension);
int File_SetArchiveKeyString(const char* keyText);
int File_SetPlainFileFirst(int flag);

// Memory streams: a view of caller-owned bytes.
struct MEM_STREAM {
    const uint8_t* Data;
    uint32_t Size;
    uint32_t Position;
    uint32_t EndFlag;
};
MEM_STREAM* MemStream_Open(const void* data, uint32_t bytes);
int64_t MemStream_Tell(MEM_STREAM* stream);
int MemStream_Seek(MEM_STREAM* stream, int64_t offset, int origin);
size_t MemStream_Read(void* buffer, size_t itemBytes, size_t count, MEM_STREAM* stream);
int MemStream_Eof(MEM_STREAM* stream);
int MemStream_Close(MEM_STREAM* stream);

const STREAM_FUNCTIONS* File_GetStreamOps();
const STREAM_FUNCTIONS* File_GetMemStreamOps();

// The platform part of a plain-file stream.
struct FILE_ACCESS_THREAD;
struct FILE_PLATFORM_DATA {
    intptr_t File;  // direct access: the platform's file handle or descriptor
    int ThreadMode;
    int CacheFlag;
    FILE_ACCESS_THREAD* Thread;  // thread mode
};

struct PLAIN_STREAM {
    int EndFlag;
    int64_t Position;
    int64_t Size;
    int ASyncFlag;
    FILE_PLATFORM_DATA Platform;
};

FILE_STREAM PlainStream_Open(const char16_t* path, int cacheFlag, int blockReadFlag, int asyncFlag);
int PlainStream_Close(FILE_STREAM stream);
int64_t PlainStream_Tell(FILE_STREAM stream);
int PlainStream_Seek(FILE_STREAM stream, int64_t offset, int origin);
size_t PlainStream_Read(void* buffer, size_t itemBytes, size_t count, FILE_STREAM stream);
int PlainStream_Eof(FILE_STREAM stream);
int PlainStream_IdleCheck(FILE_STREAM stream);
int PlainStream_ChangeDirectory(const char16_t* path);
int PlainStream_GetDirectory(char16_t* buffer);
int PlainStream_GetDirectoryN(char16_t* buffer, size_t bytes);
FIND_HANDLE PlainStream_FindFirst(const char16_t* pattern, FIND_INFO* info);
int PlainStream_FindNext(FIND_HANDLE find, FIND_INFO* info);
int PlainStream_FindClose(FIND_HANDLE find);

extern const FILE_STREAM_TABLE PlainStreamTable;

// File handles (type 17 "File"). The layer starts with the first open or
// File_Initialize and ends with File_Terminate, which deletes every handle.
int File_Initialize();
int File_Terminate();
// With the library's asynchronous-loading switch on, the open and every read
// run on a loader thread: the open returns the handle at once (deleted later
// when the file cannot be opened) and a read returns 0; the result of the last
// such operation is kept in the handle header's spare int.
HANDLE_ID File_OpenRead(const char* path, int asyncReadFlag);
HANDLE_ID File_OpenReadSetup(const char16_t* path, int asyncReadFlag, int useASyncLoadFlag);
int64_t File_Read(void* buffer, int64_t bytes, HANDLE_ID handle);
int64_t File_GetSize(const char* path);
// The size of a file open under `handle`, from its own stream, left at the
// start: asking by path would open the file (and look for archives) again.
// By path only while an asynchronous open is still pending.
int64_t File_GetOpenSize(HANDLE_ID handle, const char* path);
// Closes a File handle (deletes it); -1 for any other handle.
int File_Close(HANDLE_ID handle);
// The stream of a File handle; null for a bad handle.
const STREAM_DATA* File_GetHandleStream(HANDLE_ID handle);
// The handle type's dump callback: one line per handle into the log.
void File_DumpHandle(HANDLE_HEADER* record);

// Write-only files, passed straight to the platform.
void* File_OpenWrite(const char16_t* path);
int File_SeekWrite(void* file, int64_t offset, int origin);
int File_Write(void* file, const void* data, size_t bytes, size_t* written);
// Puts what was written on the disk before the file is closed: 0 or -1.
int File_FlushWrite(void* file);
// Starts writing a range already written to the file out to the disk without
// waiting for it, so that a later flush waits for less; where the platform
// has no such call it does nothing. 0 or -1 (a hint: the flush reports what
// failed).
int File_StartWriteBack(void* file, int64_t offset, int64_t bytes);
int File_CloseWrite(void* file);
int File_Delete(const char16_t* path);
// Renames a file over another (which it replaces): 0 or -1.
int File_Replace(const char16_t* from, const char16_t* to);
// A file written so that a failure never leaves a partial one: the bytes go
// to path + ".tmp" beside the target, every write is checked, and only a file
// written whole and flushed to the disk replaces the target. On any failure the old file (if any) is
// unchanged and no temporary stays.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // An unfinished file is removed.
    ~ReplacingFile();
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
// The same for bytes in memory: 0, or -1.
int File_WriteWholeReplacing(const char16_t* path, const void* data, size_t bytes);

// Paths.
int File_BuildFullPath(const char16_t* path, char16_t* output, size_t outputBytes, const char16_t* baseDirectory);
int File_BuildFullPathChar(const char* path, char* output, size_t outputBytes, const char* baseDirectory);
int File_SplitPath(const char16_t* path, char16_t* fileName, size_t fileNameBytes, char16_t* directory,
                   size_t directoryBytes);
int File_SplitExtension(const char16_t* path, char16_t* name, size_t nameBytes, char16_t* extension,
                        size_t extensionBytes);

// The text formats of file paths: the library's defaults, or UTF-16 and
// UTF-8 before they are set.
int File_WideFormat();
int File_CharFormat();

// ---- Read access of plain-file streams ------------------------------------

// Direct, or through a private access thread per file that can read ahead
// into a 128 KB cache (thread mode: with the cache flag or the stream's
// asynchronous-read flag). Portable, built on the raw files and the events of
// the platform contract (TvPlatform.h), which also holds the directory
// searches, the current directory and the write-only files.
constexpr size_t FILE_ACCESS_CACHE_BYTES = 0x20000;
int FilePlatform_OpenRead(PLAIN_STREAM* stream, const char16_t* path, int cacheFlag);
size_t FilePlatform_Read(void* destination, size_t size, size_t count, PLAIN_STREAM* stream);
int FilePlatform_Seek(PLAIN_STREAM* stream, int64_t position);
int FilePlatform_IdleCheck(PLAIN_STREAM* stream);
int FilePlatform_CloseRead(PLAIN_STREAM* stream);

// A find record holds the platform's search.
struct FILE_FIND_RECORD {
    void* Platform;
};

}  // namespace Tovix
