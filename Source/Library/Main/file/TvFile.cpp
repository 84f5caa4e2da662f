/*
 * Gives the library one way to reach files: the Stream_ functions forward to InstalledTable, which
 * holds the archive-aware functions, the plain-file ones or a caller's own. File handles sit on
 * top: an open or read runs at once or is queued for a loader thread, which stores the result in
 * the handle's record and then lowers its pending count. Memory streams offer the same six
 * operations over a block of bytes, so a loader can work with either source. Writing bypasses the
 * table and goes to the platform layer, with ReplacingFile swapping in a finished file only at
 * Commit. The path functions at the end turn relative paths into full ones and split names, and
 * the queued open depends on them.
 */
#include "TvFile.h"

#include "TvASyncLoad.h"
#include "TvArchive.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvThread.h"

#include <cstring>

namespace Tovix {

namespace {

constexpr const char* FileSourcePath = "Source/Library/Main/TvFile.cpp";
constexpr size_t NARROW_PATH_BYTES = 1536;
constexpr size_t WIDE_PATTERN_BYTES = 3072;
// As a wide buffer declared with half this number of units it holds 1024 units, terminator
// included. That is the limit for the path of a queued open, and longer ones are refused there.
constexpr size_t FULL_PATH_BYTES = 2048;

// Archives are in use at start.
int UseArchive = 1;
FILE_STREAM_TABLE InstalledTable = ArchiveDirStreamTable;

// The answer depends on UseArchive at the moment of the call, so code that changes the flag and
// also needs the old default has to ask first.
const FILE_STREAM_TABLE& DefaultTable() { return UseArchive ? ArchiveDirStreamTable : PlainStreamTable; }

// ---- Adapters for a caller's table with narrow paths -----------------------

FILE_STREAM_TABLE_CHAR CharTable;

// The buffer's size is not passed, so it must have NARROW_PATH_BYTES bytes, as the local arrays of
// the adapters below do.
void ToNarrow(const char16_t* path, char* buffer) {
    String_Convert(path, -1, File_WideFormat(), buffer, NARROW_PATH_BYTES, File_CharFormat());
}

// The adapters take the wide-path signatures of FILE_STREAM_TABLE and call the narrow functions
// kept in CharTable. They have no context argument, so that one global copy is how they find the
// caller's functions, and only one narrow table can be in force at a time.
FILE_STREAM CharOpen(const char16_t* path, int cacheFlag, int blockReadFlag, int asyncFlag) {
    char narrow[NARROW_PATH_BYTES];
    ToNarrow(path, narrow);
    return CharTable.Open(narrow, cacheFlag, blockReadFlag, asyncFlag);
}
int CharChangeDirectory(const char16_t* path) {
    char narrow[NARROW_PATH_BYTES];
    ToNarrow(path, narrow);
    return CharTable.ChangeDirectory(narrow);
}
// This slot carries no buffer size, so the conversion assumes 1536 * 2 = 3072 bytes. A caller must
// supply at least that much, as the path functions below do with their 1536-unit arrays.
int CharGetDirectory(char16_t* buffer) {
    char narrow[NARROW_PATH_BYTES];
    const int result = CharTable.GetDirectory(narrow);
    String_Convert(narrow, -1, File_CharFormat(), buffer, NARROW_PATH_BYTES * 2, File_WideFormat());
    return result;
}
int CharGetDirectoryN(char16_t* buffer, size_t bytes) {
    char narrow[NARROW_PATH_BYTES];
    const int result = CharTable.GetDirectoryN(narrow, sizeof narrow);
    String_Convert(narrow, -1, File_CharFormat(), buffer, bytes, File_WideFormat());
    return result;
}
FIND_HANDLE CharFindFirst(const char16_t* pattern, FIND_INFO* info) {
    char narrow[NARROW_PATH_BYTES];
    ToNarrow(pattern, narrow);
    FIND_INFO_CHAR found;
    // The result is taken into a local record of the narrow type first, because the two record
    // types differ in the unit of their names. It is converted only when a match was found and the
    // caller asked for the details.
    const FIND_HANDLE find = CharTable.FindFirst(narrow, &found);
    if (find != -1 && info != nullptr) File_ConvertFindInfoToWide(&found, info);
    return find;
}
int CharFindNext(FIND_HANDLE find, FIND_INFO* info) {
    FIND_INFO_CHAR found;
    // Here 0 means another match was found, unlike FindFirst, where -1 marks failure and other
    // values are handles.
    const int result = CharTable.FindNext(find, &found);
    if (result == 0 && info != nullptr) File_ConvertFindInfoToWide(&found, info);
    return result;
}

// ---- The file and memory sets of loader streams -----------------------------

FILE_STREAM AsStream(void* data) { return reinterpret_cast<FILE_STREAM>(data); }
// These wrappers give stream calls the void* signatures of STREAM_FUNCTIONS. They go through
// Stream_ functions and so reach the table installed at the time of the call, not the one that
// opened the stream. The table must therefore stay the same while a stream is open, or its handle
// ends up with functions that did not create it.
int64_t FileOpsTell(void* data) { return Stream_Tell(AsStream(data)); }
int FileOpsSeek(void* data, int64_t offset, int origin) { return Stream_Seek(AsStream(data), offset, origin); }
size_t FileOpsRead(void* buffer, size_t itemBytes, size_t count, void* data) {
    return Stream_Read(buffer, itemBytes, count, AsStream(data));
}
int FileOpsEof(void* data) { return Stream_Eof(AsStream(data)); }
int FileOpsIdleCheck(void* data) { return Stream_IdleCheck(AsStream(data)); }
int FileOpsClose(void* data) { return Stream_Close(AsStream(data)); }

const STREAM_FUNCTIONS FileStreamOps = {FileOpsTell, FileOpsSeek, FileOpsRead, FileOpsEof, FileOpsIdleCheck, FileOpsClose};

MEM_STREAM* AsMem(void* data) { return static_cast<MEM_STREAM*>(data); }
int64_t MemOpsTell(void* data) { return MemStream_Tell(AsMem(data)); }
int MemOpsSeek(void* data, int64_t offset, int origin) { return MemStream_Seek(AsMem(data), offset, origin); }
size_t MemOpsRead(void* buffer, size_t itemBytes, size_t count, void* data) {
    return MemStream_Read(buffer, itemBytes, count, AsMem(data));
}
int MemOpsEof(void* data) { return MemStream_Eof(AsMem(data)); }
// The data is already in memory and no read can be under way, so the answer is constant.
int MemOpsIdleCheck(void*) { return 1; }
int MemOpsClose(void* data) { return MemStream_Close(AsMem(data)); }

// The order of the six entries matches FileStreamOps. Code that holds a STREAM_FUNCTIONS and a
// data pointer can use either set without knowing which, provided the pointer belongs to that set:
// a stream handle for the file set, a MEM_STREAM for this one.
const STREAM_FUNCTIONS MemStreamOps = {MemOpsTell, MemOpsSeek, MemOpsRead, MemOpsEof, MemOpsIdleCheck, MemOpsClose};

}  // namespace

// ---- Stream table ----------------------------------------------------------

int File_WideFormat() { return DefaultWideFormat != 0 ? DefaultWideFormat : CHAR_CODE_UTF16LE; }
// A default of 0 counts as not set and falls back to UTF-8, as the wide one falls back to
// UTF-16LE. The setting is read at each call, so a change affects later path conversions at once.
int File_CharFormat() { return DefaultCharFormat != 0 ? DefaultCharFormat : CHAR_CODE_UTF8; }

// The table is copied, so the caller's structure need not outlive the call. Null restores the
// default that suits the present UseArchive flag.
int Stream_SetFunctions(const FILE_STREAM_TABLE* table) {
    InstalledTable = table != nullptr ? *table : DefaultTable();
    return 0;
}

int Stream_SetCharFunctions(const FILE_STREAM_TABLE_CHAR* table) {
    if (table == nullptr) return Stream_SetFunctions(nullptr);
    // The copy must be kept because the adapters call through CharTable later, when the caller's
    // structure may be gone.
    CharTable = *table;
    // Slots the caller left empty stay empty.
    auto adapt = [](auto callerSlot, auto adapter) { return callerSlot != nullptr ? adapter : nullptr; };
    // Only the slots that take or return text need an adapter. The others have the same signature
    // in both tables and are entered directly, which saves a call on each read or seek.
    InstalledTable = FILE_STREAM_TABLE{adapt(table->Open, CharOpen),
                                       table->Close,
                                       table->Tell,
                                       table->Seek,
                                       table->Read,
                                       table->Eof,
                                       table->IdleCheck,
                                       table->IsArchive,
                                       adapt(table->ChangeDirectory, CharChangeDirectory),
                                       adapt(table->GetDirectory, CharGetDirectory),
                                       adapt(table->GetDirectoryN, CharGetDirectoryN),
                                       adapt(table->FindFirst, CharFindFirst),
                                       adapt(table->FindNext, CharFindNext),
                                       table->FindClose};
    return 0;
}

// Compares function pointers rather than remembering how the table was set, so a caller that
// installs the default functions by hand is also seen as using the default. The comparison is with
// the default for the current UseArchive flag.
int Stream_IsDefaultTable() {
    const FILE_STREAM_TABLE& d = DefaultTable();
    const FILE_STREAM_TABLE& t = InstalledTable;
    return t.Open == d.Open && t.Close == d.Close && t.Tell == d.Tell && t.Seek == d.Seek && t.Read == d.Read &&
                   t.Eof == d.Eof && t.ChangeDirectory == d.ChangeDirectory && t.GetDirectory == d.GetDirectory &&
                   t.GetDirectoryN == d.GetDirectoryN && t.FindFirst == d.FindFirst && t.FindNext == d.FindNext &&
                   t.FindClose == d.FindClose
               ? 1
               : 0;
}

// Points at the live table, so its contents change with the next Stream_SetFunctions,
// Stream_SetCharFunctions or File_SetUseArchive call that installs another one.
const FILE_STREAM_TABLE* Stream_GetTable() { return &InstalledTable; }

int File_SetUseArchive(int flag) {
    const int use = flag != 0 ? 1 : 0;
    if (use == UseArchive) return 0;
    // Must be asked before UseArchive changes. Going from 1 to 0 with the archive table installed,
    // the test matches now, but after the assignment it would compare against the plain table,
    // fail, and leave the archive functions in place.
    const bool wasDefault = Stream_IsDefaultTable() != 0;
    UseArchive = use;
    // A caller's own table is left alone. The new flag then takes effect when
    // Stream_SetFunctions(nullptr) next asks for the default.
    if (wasDefault) InstalledTable = DefaultTable();
    return 0;
}

// The forwarding functions call their slot without testing it for null. A table with an empty slot
// is therefore usable only as long as the matching operation is not called; GetDirectoryN is the
// one slot with a fallback.
FILE_STREAM Stream_Open(const char16_t* path, int cacheFlag, int blockReadFlag, int asyncFlag) {
    return InstalledTable.Open(path, cacheFlag, blockReadFlag, asyncFlag);
}
int Stream_Close(FILE_STREAM stream) { return InstalledTable.Close(stream); }
int64_t Stream_Tell(FILE_STREAM stream) { return InstalledTable.Tell(stream); }
int Stream_Seek(FILE_STREAM stream, int64_t offset, int origin) { return InstalledTable.Seek(stream, offset, origin); }
size_t Stream_Read(void* buffer, size_t itemBytes, size_t count, FILE_STREAM stream) {
    return InstalledTable.Read(buffer, itemBytes, count, stream);
}
int Stream_Eof(FILE_STREAM stream) { return InstalledTable.Eof(stream); }
int Stream_IdleCheck(FILE_STREAM stream) { return InstalledTable.IdleCheck(stream); }
int Stream_IsArchiveFile(FILE_STREAM stream) { return InstalledTable.IsArchive(stream); }
int Stream_ChangeDirectory(const char16_t* path) { return InstalledTable.ChangeDirectory(path); }

char16_t* Stream_GetCurrentDirectory(char16_t* buffer, size_t bytes) {
    // The form with a size is preferred. With only GetDirectory present the size cannot be passed
    // on, and the buffer must be as large as that function expects.
    if (InstalledTable.GetDirectoryN != nullptr) InstalledTable.GetDirectoryN(buffer, bytes);
    else InstalledTable.GetDirectory(buffer);
    return buffer;
}

FIND_HANDLE Stream_FindFirst(const char16_t* pattern, FIND_INFO* info) { return InstalledTable.FindFirst(pattern, info); }
int Stream_FindNext(FIND_HANDLE find, FIND_INFO* info) { return InstalledTable.FindNext(find, info); }
int Stream_FindClose(FIND_HANDLE find) { return InstalledTable.FindClose(find); }

FIND_HANDLE Stream_FindFirstChar(const char* pattern, FIND_INFO_CHAR* info) {
    char16_t wide[WIDE_PATTERN_BYTES / 2];
    String_Convert(pattern, -1, File_CharFormat(), wide, sizeof wide, File_WideFormat());
    FIND_INFO found;
    // The match arrives in a wide record and is converted afterwards, the mirror image of
    // CharFindFirst. With a narrow table installed, both conversions take place in turn.
    const FIND_HANDLE find = InstalledTable.FindFirst(wide, &found);
    if (find != -1 && info != nullptr) File_ConvertFindInfoToChar(&found, info);
    return find;
}

namespace {

template <typename From, typename To>
void ConvertFindInfo(const FIND_INFO_T<From>* source, int sourceFormat, FIND_INFO_T<To>* destination, int destinationFormat) {
    // Only the name depends on the unit type. The remaining fields are copied one by one because
    // the two records are distinct types of different size, so a whole-structure copy is not
    // possible.
    String_Convert(source->Name, -1, sourceFormat, destination->Name, sizeof destination->Name, destinationFormat);
    destination->IsDirectory = source->IsDirectory;
    destination->Size = source->Size;
    destination->CreationTime = source->CreationTime;
    destination->LastWriteTime = source->LastWriteTime;
}

}  // namespace

void File_ConvertFindInfoToWide(const FIND_INFO_CHAR* source, FIND_INFO* destination) {
    ConvertFindInfo(source, File_CharFormat(), destination, File_WideFormat());
}

void File_ConvertFindInfoToChar(const FIND_INFO* source, FIND_INFO_CHAR* destination) {
    ConvertFindInfo(source, File_WideFormat(), destination, File_CharFormat());
}

int File_SetArchiveExtension(const char* extension) {
    char16_t wide[FULL_PATH_BYTES / 2];
    // Null goes through as null and is not converted, so the archive layer can tell it from an
    // extension that was given.
    if (extension == nullptr) return ArchiveDir_SetArchiveExtension(nullptr);
    String_Convert(extension, -1, File_CharFormat(), wide, sizeof wide, File_WideFormat());
    return ArchiveDir_SetArchiveExtension(wide);
}

int File_SetArchiveKeyString(const char* keyText) {
    ArchiveDir_SetKeyString(keyText);
    return 0;
}

int File_SetPlainFileFirst(int flag) {
    ArchiveDir_SetPlainFileFirst(flag);
    return 0;
}

// ---- Memory streams --------------------------------------------------------

MEM_STREAM* MemStream_Open(const void* data, uint32_t bytes) {
    // The zeroed block is what puts the new stream at position 0 with its end flag clear; only the
    // data pointer and the size are filled in.
    auto* stream = static_cast<MEM_STREAM*>(Memory_AllocZeroed(sizeof(MEM_STREAM), FileSourcePath, __LINE__));
    if (stream == nullptr) return nullptr;
    // The bytes are not copied. The caller keeps ownership of the block and must hold it until the
    // stream is closed, and MemStream_Close frees the record alone.
    stream->Data = static_cast<const uint8_t*>(data);
    stream->Size = bytes;
    return stream;
}

int64_t MemStream_Tell(MEM_STREAM* stream) { return stream->Position; }

// Accepts origin 0 for the start, 1 for the current position and 2 for the end. The target is held
// within 0 and Size, so seeking by -5 from position 3 lands on 0, and the final cast to 32 bits
// cannot lose anything.
int MemStream_Seek(MEM_STREAM* stream, int64_t offset, int origin) {
    int64_t base = 0;
    // An unknown origin leaves the base at 0 and has its offset cleared, so it rewinds the stream
    // instead of failing. PlainStream_Seek answers -1 in that case.
    if (origin == 1) base = stream->Position;
    else if (origin == 2) base = stream->Size;
    else if (origin != 0) offset = 0;
    int64_t target = base + offset;
    if (target < 0) target = 0;
    if (target > int64_t(stream->Size)) target = stream->Size;
    stream->Position = uint32_t(target);
    stream->EndFlag = 0;
    return 0;
}

size_t MemStream_Read(void* buffer, size_t itemBytes, size_t count, MEM_STREAM* stream) {
    // The end flag is raised by a read that begins at the end, not by the one that takes the last
    // byte. A loop that tests MemStream_Eof therefore sees it after one further read, which
    // returns 0.
    if (stream->Position >= stream->Size) {
        stream->EndFlag = 1;
        return 0;
    }
    if (itemBytes == 0 || count == 0) return 0;
    const size_t left = stream->Size - stream->Position;
    size_t bytes;
    // Dividing what is left avoids computing itemBytes * count, which could overflow. With 10
    // bytes left and 3 elements of 4 bytes wanted, 10 / 4 gives 2, so 8 bytes are copied and 2 is
    // returned.
    if (count > left / itemBytes) {
        count = left / itemBytes;
        // Less than one whole element: the rest counts as one.
        if (count == 0) {
            // With 3 bytes left and elements of 4 bytes, the 3 bytes are copied and 1 is returned.
            // The last byte of the caller's element stays as it was, so a return of 1 does not
            // prove that a whole element arrived.
            bytes = left;
            count = 1;
        } else {
            bytes = count * itemBytes;
        }
    } else {
        bytes = count * itemBytes;
    }
    Base_MemCopy(buffer, stream->Data + stream->Position, bytes);
    stream->Position += uint32_t(bytes);
    stream->EndFlag = 0;
    return count;
}

int MemStream_Eof(MEM_STREAM* stream) { return int(stream->EndFlag); }

int MemStream_Close(MEM_STREAM* stream) { return Memory_Free(stream); }

const STREAM_FUNCTIONS* File_GetStreamOps() { return &FileStreamOps; }
const STREAM_FUNCTIONS* File_GetMemStreamOps() { return &MemStreamOps; }

// ---- Plain-file streams ----------------------------------------------------

namespace {

// A plain stream's handle is simply the address of its record, which is why 0 can stand for
// failure.
PLAIN_STREAM* AsPlain(FILE_STREAM stream) { return reinterpret_cast<PLAIN_STREAM*>(stream); }

}  // namespace

FILE_STREAM PlainStream_Open(const char16_t* path, int cacheFlag, int blockReadFlag, int asyncFlag) {
    // The record is opened on the stack and kept only when the file opened:
    // most opens are probes for files that are not there, and a block taken
    // and given back for each would make the heap obtain and release a whole
    // region each time while it holds nothing else.
    PLAIN_STREAM opened{};
    // Set before the platform open so that the platform layer finds the flag in the record it is
    // given.
    opened.ASyncFlag = asyncFlag;
    if (FilePlatform_OpenRead(&opened, path, cacheFlag) != 0) return 0;
    auto* stream = static_cast<PLAIN_STREAM*>(Memory_AllocZeroed(sizeof(PLAIN_STREAM), FileSourcePath, __LINE__));
    if (stream == nullptr) {
        // The file is already open at this point and its record is about to go out of scope, so it
        // must be closed here or nothing could close it later.
        FilePlatform_CloseRead(&opened);
        return 0;
    }
    *stream = opened;
    return reinterpret_cast<FILE_STREAM>(stream);
}

int PlainStream_Close(FILE_STREAM stream) {
    // The platform close needs the record, so the record is freed after it. The close result is
    // kept, but the memory goes back even when the close failed, and the handle must not be used
    // again.
    const int result = FilePlatform_CloseRead(AsPlain(stream));
    Memory_Free(AsPlain(stream));
    return result;
}

int64_t PlainStream_Tell(FILE_STREAM stream) { return AsPlain(stream)->Position; }

int PlainStream_Seek(FILE_STREAM stream, int64_t offset, int origin) {
    PLAIN_STREAM* s = AsPlain(stream);
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = s->Position; break;
    case 2: base = s->Size; break;
    default: return -1;
    }
    // Adding a large positive offset to the base could overflow, so the sum is replaced by
    // INT64_MAX in that case, and the limit to Size below then brings it to the end of the file.
    int64_t target = (offset > 0 && base > INT64_MAX - offset) ? INT64_MAX : base + offset;
    if (target < 0) target = 0;
    if (target > s->Size) target = s->Size;
    // The platform seek comes first, and the record's position changes only when it succeeds, so
    // after a failure Tell still reports the old position.
    if (FilePlatform_Seek(s, target) != 0) return -1;
    s->Position = target;
    s->EndFlag = 0;
    return 0;
}

size_t PlainStream_Read(void* buffer, size_t itemBytes, size_t count, FILE_STREAM stream) {
    PLAIN_STREAM* s = AsPlain(stream);
    if (itemBytes == 0) return 0;
    // Position past Size counts as nothing left. The subtraction is made only when it is positive,
    // since a negative result would turn into a huge unsigned number.
    const uint64_t left = s->Position < s->Size ? uint64_t(s->Size - s->Position) : 0;
    // Whole elements only: with 10 bytes left and elements of 4 bytes, at most 2 are read. With 3
    // bytes left the count becomes 0, the end flag is set and the 3 bytes stay unread, whereas
    // MemStream_Read would deliver them as one element.
    if (count > left / itemBytes) count = size_t(left / itemBytes);
    if (left == 0 || count == 0) {
        s->EndFlag = 1;
        return 0;
    }
    const size_t bytes = FilePlatform_Read(buffer, itemBytes, count, s);
    // The position advances by the bytes the platform reports, not by the bytes asked for, so it
    // stays right after a short read. The return value then counts complete elements only.
    s->Position += int64_t(bytes);
    return bytes / itemBytes;
}

// The flag becomes -1, not 1, so callers should test for nonzero.
int PlainStream_Eof(FILE_STREAM stream) { return AsPlain(stream)->EndFlag ? -1 : 0; }
int PlainStream_IdleCheck(FILE_STREAM stream) { return FilePlatform_IdleCheck(AsPlain(stream)); }
int PlainStream_IsArchive(FILE_STREAM) { return 0; }

int PlainStream_ChangeDirectory(const char16_t* path) { return FilePlatform_SetCurrentDirectory(path); }
int PlainStream_GetDirectory(char16_t* buffer) { return FilePlatform_GetCurrentDirectory(buffer, FULL_PATH_BYTES); }
int PlainStream_GetDirectoryN(char16_t* buffer, size_t bytes) { return FilePlatform_GetCurrentDirectory(buffer, bytes); }

FIND_HANDLE PlainStream_FindFirst(const char16_t* pattern, FIND_INFO* info) {
    // The search record lives on the heap because it has to survive between FindNext calls. Its
    // address serves as the handle, and PlainStream_FindClose must be called once to release it.
    // When nothing matches it is freed here, so a result of -1 needs no close.
    auto* find = static_cast<FILE_FIND_RECORD*>(Memory_AllocZeroed(sizeof(FILE_FIND_RECORD), FileSourcePath, __LINE__));
    if (find == nullptr) return -1;
    if (FilePlatform_FindFirst(find, pattern, info) != 0) {
        Memory_Free(find);
        return -1;
    }
    return reinterpret_cast<FIND_HANDLE>(find);
}

int PlainStream_FindNext(FIND_HANDLE find, FIND_INFO* info) {
    return FilePlatform_FindNext(reinterpret_cast<FILE_FIND_RECORD*>(find), info);
}

int PlainStream_FindClose(FIND_HANDLE find) {
    auto* record = reinterpret_cast<FILE_FIND_RECORD*>(find);
    FilePlatform_FindClose(record);
    Memory_Free(record);
    return 0;
}

// The order must follow the fields of FILE_STREAM_TABLE, as the entries are matched by position.
// PlainStream_FindFirst and the functions after it share one record type, so replacing one of them
// means replacing all three.
const FILE_STREAM_TABLE PlainStreamTable = {
    PlainStream_Open,        PlainStream_Close,          PlainStream_Tell,          PlainStream_Seek,
    PlainStream_Read,        PlainStream_Eof,            PlainStream_IdleCheck,     PlainStream_IsArchive,
    PlainStream_ChangeDirectory, PlainStream_GetDirectory, PlainStream_GetDirectoryN, PlainStream_FindFirst,
    PlainStream_FindNext,    PlainStream_FindClose,
};

// ---- File handles ----------------------------------------------------------

namespace {

// The record of a File handle.
struct FILE_HANDLE {
    // Must stay the first member: the handle layer hands out HANDLE_HEADER pointers, and this code
    // casts them straight to FILE_HANDLE.
    HANDLE_HEADER Header;  // its spare int holds the last asynchronous result
    int Kind;              // 0: a stream
    STREAM_DATA Stream;
};

int FileLayerInitialised = 0;

// Rules out 0 and negative values before asking for the type, so the failure values of the open
// functions are refused here.
bool IsFileHandle(HANDLE_ID handle) { return handle > 0 && Handle_GetType(handle) == HANDLE_TYPE_FILE; }

// The record behind a live File handle; null for any other handle.
FILE_HANDLE* FileRecordOf(HANDLE_ID handle) {
    return IsFileHandle(handle) ? reinterpret_cast<FILE_HANDLE*>(Handle_GetInfo(handle)) : nullptr;
}

// Registered with the handle type in File_Initialize as its delete function. Data is null when the
// open failed or has not taken place, and then there is no stream to close.
int DeleteFileHandle(HANDLE_HEADER* header) {
    auto* record = reinterpret_cast<FILE_HANDLE*>(header);
    if (record->Stream.Data != nullptr) Stream_Close(AsStream(record->Stream.Data));
    record->Stream.Data = nullptr;
    return 0;
}

// Makes a load still pending on the handle finish; on the main thread only,
// since a loader thread must not wait for its own pool. The count and index
// are read under the handle's lock: the loader thread lowers them there, and
// taking that lock is also what makes its writes to the record (the stream,
// the result) visible here. An index that has gone stale meanwhile names no
// record or another queued load, which is then merely run early.
// Opens the handle's stream through slot 0 of the installed table.
int OpenStream(HANDLE_ID handle, const char16_t* path, int asyncReadFlag) {
    // The record is looked up here and not passed in, because this code also runs on the loader
    // thread, where only the handle number was packed.
    FILE_HANDLE* record = FileRecordOf(handle);
    if (record == nullptr || record->Kind != 0) return -1;
    const FILE_STREAM stream = Stream_Open(path, 0, 1, asyncReadFlag);
    if (stream == 0) return -1;
    // A stream counts as open once Data is not null, so a failed open returns before touching
    // either field and the record still reads as having no stream.
    record->Stream.Functions = FileStreamOps;
    record->Stream.Data = reinterpret_cast<void*>(stream);
    return 0;
}

// The immediate path waits for a load still pending on the handle before opening.
// OpenOnLoaderThread calls OpenStream directly, because its own load is the pending one and
// waiting for it would never end.
int File_OpenReadCore(HANDLE_ID handle, const char16_t* path, int asyncReadFlag) {
    Handle_FinishASyncLoad(handle);
    return OpenStream(handle, path, asyncReadFlag);
}

// Loader-thread side of an open: (handle, full path, asynchronous-read flag).
void OpenOnLoaderThread(ASYNC_LOAD_DATA* data) {
    // The values must be unpacked in the order and with the types QueueOpen packed them, since the
    // block carries nothing but the running offset to tell them apart.
    const uint8_t* parameters = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    const HANDLE_ID handle = ASyncLoad_UnpackInt(parameters, &offset);
    const char16_t* path = ASyncLoad_UnpackString(parameters, &offset);
    const int asyncReadFlag = ASyncLoad_UnpackInt(parameters, &offset);
    // The load itself is still pending on the handle: no wait for it here.
    const int result = OpenStream(handle, path, asyncReadFlag);
    if (FILE_HANDLE* record = FileRecordOf(handle)) {
        record->Header.OwnerValue = result;
        // A failed open's handle goes in the same step, under the handle's
        // lock, that takes its count to 0: whoever sees the load finished
        // sees the handle gone, never a handle about to be freed.
        if (result < 0) record->Header.DeleteRequest = 1;
    }
    Handle_DecASyncLoadCount(handle);
}

// Loader-thread side of a read: (handle, buffer, bytes).
void ReadOnLoaderThread(ASYNC_LOAD_DATA* data) {
    // Same order as in QueueRead: handle, buffer address, byte count. The address travels as a
    // 64-bit integer, so the caller's buffer must stay valid until the load has finished.
    const uint8_t* parameters = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    const HANDLE_ID handle = ASyncLoad_UnpackInt(parameters, &offset);
    void* buffer = reinterpret_cast<void*>(intptr_t(ASyncLoad_UnpackInt64(parameters, &offset)));
    const int64_t bytes = ASyncLoad_UnpackInt64(parameters, &offset);
    FILE_HANDLE* record = FileRecordOf(handle);
    if (record != nullptr && record->Stream.Data != nullptr) {
        // The byte count is left in the handle's record, because File_Read has long since returned
        // 0 to its caller.
        record->Header.OwnerValue = int(record->Stream.Functions.Read(buffer, 1, size_t(bytes), record->Stream.Data));
    }
    // Reached with or without a stream. If the count stayed up when the open had failed, the
    // handle would look busy for ever and a wait on it would not end.
    Handle_DecASyncLoadCount(handle);
}

int QueueOpen(HANDLE_ID handle, const char16_t* path, int asyncReadFlag) {
    char16_t full[FULL_PATH_BYTES / 2];
    // The path is made full on the calling thread. A relative one would otherwise be resolved
    // against whatever directory is current when the loader thread gets to it.
    if (File_BuildFullPath(path, full, sizeof full, nullptr) != 0) return -1;
    int paramBytes = 0;
    // First pass: with a null buffer the pack functions only add up the size. The second pass
    // repeats the same calls in the same order on the real block, so a parameter added to one pass
    // must be added to the other, or the block comes out too small.
    ASyncLoad_PackInt(nullptr, &paramBytes, handle);
    if (ASyncLoad_PackString(nullptr, &paramBytes, full) != 0) return -1;
    ASyncLoad_PackInt(nullptr, &paramBytes, asyncReadFlag);
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(paramBytes);
    if (data == nullptr) return -1;
    uint8_t* parameters = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    ASyncLoad_PackInt(parameters, &offset, handle);
    ASyncLoad_PackString(parameters, &offset, full);
    ASyncLoad_PackInt(parameters, &offset, asyncReadFlag);
    data->Callback = OpenOnLoaderThread;
    return Handle_QueueASyncLoad(handle, data);
}

int QueueRead(HANDLE_ID handle, void* buffer, int64_t bytes) {
    int paramBytes = 0;
    ASyncLoad_PackInt(nullptr, &paramBytes, handle);
    // Only the width matters while measuring, so 0 stands in for the buffer address.
    ASyncLoad_PackInt64(nullptr, &paramBytes, 0);
    ASyncLoad_PackInt64(nullptr, &paramBytes, bytes);
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(paramBytes);
    if (data == nullptr) return -1;
    uint8_t* parameters = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    ASyncLoad_PackInt(parameters, &offset, handle);
    ASyncLoad_PackInt64(parameters, &offset, int64_t(reinterpret_cast<intptr_t>(buffer)));
    ASyncLoad_PackInt64(parameters, &offset, bytes);
    data->Callback = ReadOnLoaderThread;
    return Handle_QueueASyncLoad(handle, data);
}

}  // namespace

void File_DumpHandle(HANDLE_HEADER* header) {
    auto* record = reinterpret_cast<FILE_HANDLE*>(header);
    const STREAM_FUNCTIONS& ops = record->Stream.Functions;
    void* data = record->Stream.Data;
    int64_t position = 0;
    int64_t fileSize = 0;
    if (data != nullptr) {
        position = ops.Tell(data);
        // The size is found by moving to the end and asking for the position. The old position is
        // restored afterwards, so a dump leaves an open stream where it was.
        ops.Seek(data, 0, 2);
        fileSize = ops.Tell(data);
        ops.Seek(data, position, 0);
    }
    Log_AddFormatUTF16(u"Handle:0x%08x Type:Normal    FileSize:%lld CurrentPos:%lld", unsigned(header->Handle),
                       (long long)fileSize, (long long)position);
    Log_AddTextUTF16(u"\n");
}

int File_Initialize() {
    if (FileLayerInitialised) return -1;
    Log_AddTextUTF16(u"ファイルアクセス処理の初期化...");
    const HANDLE_TYPE_INFO* info = Handle_GetTypeInfo(HANDLE_TYPE_FILE);
    // The type's own maximum count and name are read first and handed back unchanged; what this
    // call adds is the record size and the delete and dump functions.
    if (Handle_InitializeType(HANDLE_TYPE_FILE, int(sizeof(FILE_HANDLE)), info->MaxCount, nullptr, DeleteFileHandle,
                              File_DumpHandle, info->Name) != 0) {
        Log_AddTextUTF16(u"失敗\n");
        return -1;
    }
    // Set only after success, so a failed attempt can be repeated, for example by the next
    // File_OpenReadSetup.
    FileLayerInitialised = 1;
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

int File_Terminate() {
    if (!FileLayerInitialised) return -1;
    Handle_TerminateType(HANDLE_TYPE_FILE);
    FileLayerInitialised = 0;
    return 0;
}

HANDLE_ID File_OpenReadSetup(const char16_t* path, int asyncReadFlag, int useASyncLoadFlag) {
    // The layer starts itself on first use, so opening a file does not require a prior
    // File_Initialize call.
    if (!FileLayerInitialised && File_Initialize() != 0) return 0;
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_FILE, 0, HANDLE_NONE);
    if (handle == HANDLE_NONE) return 0;
    FileRecordOf(handle)->Kind = 0;
    // In the queued case a valid handle only says that the load was accepted, not that the file
    // exists. If the open fails later, the loader marks the handle for deletion and File_Read on
    // it then gives -1.
    const int result = useASyncLoadFlag ? QueueOpen(handle, path, asyncReadFlag)
                                        : File_OpenReadCore(handle, path, asyncReadFlag);
    if (result != 0) {
        Handle_Delete(handle);
        return 0;
    }
    return handle;
}

HANDLE_ID File_OpenRead(const char* path, int asyncReadFlag) {
    // A first call without a buffer measures the converted path. Up to 512 bytes fit the stack
    // array; a path needing 600 gets a heap block of 600 * 2 + 32 = 1232 bytes.
    const int wideBytesNeeded = String_Convert(path, -1, File_CharFormat(), nullptr, 0, File_WideFormat());
    char16_t stackPath[256];
    char16_t* wide = stackPath;
    size_t wideBytes = sizeof stackPath;
    if (size_t(wideBytesNeeded) > sizeof stackPath) {
        wideBytes = size_t(wideBytesNeeded) * 2 + 32;
        wide = static_cast<char16_t*>(Memory_Alloc(wideBytes, FileSourcePath, __LINE__));
        if (wide == nullptr) return -1;
    }
    String_Convert(path, -1, File_CharFormat(), wide, wideBytes, File_WideFormat());
    const HANDLE_ID handle = File_OpenReadSetup(wide, asyncReadFlag, System_GetUseASyncLoadFlag());
    // Freeing at once is possible even when the open was queued, because QueueOpen packs the full
    // path it built from this text and not the pointer.
    if (wide != stackPath) Memory_Free(wide);
    return handle;
}

int64_t File_Read(void* buffer, int64_t bytes, HANDLE_ID handle) {
    if (!IsFileHandle(handle) || bytes < 0) return -1;
    // One load at a time per handle: a read queued beside a pending open or
    // read could run first, or share the stream's position with it. The
    // record is looked up only after that, as a failed open deletes it.
    Handle_FinishASyncLoad(handle);
    FILE_HANDLE* record = FileRecordOf(handle);
    if (record == nullptr || record->Stream.Data == nullptr) return -1;
    // Returns 0 once the read is queued, and the number of bytes read when it runs at once. A
    // caller that needs the count of a queued read finds it in the handle's record after the load
    // has finished.
    if (System_GetUseASyncLoadFlag()) return QueueRead(handle, buffer, bytes) == 0 ? 0 : -1;
    return int64_t(record->Stream.Functions.Read(buffer, 1, size_t(bytes), record->Stream.Data));
}

int File_Close(HANDLE_ID handle) { return IsFileHandle(handle) ? Handle_Delete(handle) : -1; }

// Points into the handle's record, so it is good only as long as the handle exists. There is no
// wait for a pending open here, and Data may still be null, which callers must test.
const STREAM_DATA* File_GetHandleStream(HANDLE_ID handle) {
    FILE_HANDLE* record = FileRecordOf(handle);
    return record != nullptr ? &record->Stream : nullptr;
}

int64_t File_GetSize(const char* path) {
    char16_t wide[FULL_PATH_BYTES];
    String_Convert(path, -1, File_CharFormat(), wide, sizeof wide, File_WideFormat());
    const FILE_STREAM stream = Stream_Open(wide, 0, 1, 0);
    if (stream == 0) return -1;
    Stream_Seek(stream, 0, 2);
    const int64_t bytes = Stream_Tell(stream);
    Stream_Close(stream);
    return bytes;
}

int64_t File_GetOpenSize(HANDLE_ID handle, const char* path) {
    const STREAM_DATA* stream = File_GetHandleStream(handle);
    // Falls back to the path when the handle is dead or has no stream yet, so the path should name
    // the same file.
    if (stream == nullptr || stream->Data == nullptr) return File_GetSize(path);
    stream->Functions.Seek(stream->Data, 0, 2);
    const int64_t bytes = stream->Functions.Tell(stream->Data);
    // Leaves the stream at its beginning, not where it was before, so ask for the size before
    // reading or seek again afterwards.
    stream->Functions.Seek(stream->Data, 0, 0);
    return bytes;
}

// The write functions pass straight to the platform layer, so neither an installed table nor the
// archive setting affects where data is written. The void* is the platform's file object and
// belongs only with the other write functions.
void* File_OpenWrite(const char16_t* path) { return FilePlatform_OpenWrite(path); }
int File_SeekWrite(void* file, int64_t offset, int origin) { return FilePlatform_SeekWrite(file, offset, origin); }
int File_Write(void* file, const void* data, size_t bytes, size_t* written) {
    return FilePlatform_Write(file, data, bytes, written);
}
int File_FlushWrite(void* file) { return FilePlatform_FlushWrite(file); }
int File_StartWriteBack(void* file, int64_t offset, int64_t bytes) {
    return FilePlatform_StartWriteBack(file, offset, bytes);
}
int File_CloseWrite(void* file) { return FilePlatform_CloseWrite(file); }
int File_Delete(const char16_t* path) { return FilePlatform_DeleteFile(path); }
int File_Replace(const char16_t* from, const char16_t* to) { return FilePlatform_ReplaceFile(from, to); }

namespace {

// The temporary file lies beside its target and differs only in this ending, so two writers
// replacing the same path at once would share one temporary file.
constexpr char16_t TEMPORARY_SUFFIX[] = u".tmp";

// The path with the suffix appended, in library memory; null when none is left.
char16_t* CopyPathWithSuffix(const char16_t* path, const char16_t* suffix) {
    size_t length = 0, suffixLength = 0;
    while (path[length] != 0) ++length;
    while (suffix[suffixLength] != 0) ++suffixLength;
    auto* copy = static_cast<char16_t*>(
        Memory_Alloc((length + suffixLength + 1) * sizeof(char16_t), FileSourcePath, __LINE__));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, path, length * sizeof(char16_t));
    // One unit more than the suffix length brings the terminator along. For a path of 5 units and
    // a suffix of 4, the block has 5 + 4 + 1 = 10 units.
    std::memcpy(copy + length, suffix, (suffixLength + 1) * sizeof(char16_t));
    return copy;
}

}  // namespace

// Leaving scope without a successful Commit discards the temporary file. After a Commit the
// pointers are null and there is nothing left to discard.
ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open(const char16_t* path) {
    if (path == nullptr) return false;
    // An empty suffix makes a plain copy, so the caller's path need not outlive this call although
    // Commit uses it later. Both pointers are overwritten here, so the object must not have a file
    // open already.
    target_ = CopyPathWithSuffix(path, u"");
    temporary_ = CopyPathWithSuffix(path, TEMPORARY_SUFFIX);
    if (target_ == nullptr || temporary_ == nullptr) return Abandon(), false;
    file_ = FilePlatform_OpenWrite(temporary_);
    if (file_ == nullptr) return Abandon(), false;
    return true;
}

void ReplacingFile::Write(const void* data, size_t bytes) {
    if (failed_ || file_ == nullptr || bytes == 0) return;
    size_t written = 0;
    // A failure is remembered, later writes become no-ops and Commit reports it, so a caller can
    // make many writes and check just once. A short write counts as a failure too.
    if (FilePlatform_Write(file_, data, bytes, &written) != 0 || written != bytes) failed_ = true;
}

bool ReplacingFile::Commit() {
    if (file_ == nullptr) return false;
    // On the disk before the rename, so a crash leaves the old file or the
    // whole new one.
    if (!failed_ && FilePlatform_FlushWrite(file_) != 0) failed_ = true;
    // The file is closed even after a failed write, and before the replacement, which cannot be
    // relied on while a handle is open. Clearing file_ straight afterwards keeps Abandon from
    // closing it a second time.
    const bool closed = FilePlatform_CloseWrite(file_) == 0;
    file_ = nullptr;
    // The tests run left to right, so the target is touched only when writing, flushing and
    // closing have all succeeded.
    if (failed_ || !closed || FilePlatform_ReplaceFile(temporary_, target_) != 0) {
        Abandon();
        return false;
    }
    Memory_Free(temporary_);
    Memory_Free(target_);
    // With both pointers null the destructor's Abandon finds no temporary path, so it deletes
    // nothing after a successful replacement.
    temporary_ = target_ = nullptr;
    return true;
}

// Closes before deleting, as an open file may refuse deletion. All three members end up null, so
// it can run again, as it does when a failed Commit is followed by the destructor.
void ReplacingFile::Abandon() {
    if (file_ != nullptr) FilePlatform_CloseWrite(file_);
    file_ = nullptr;
    if (temporary_ != nullptr) FilePlatform_DeleteFile(temporary_);
    Memory_Free(temporary_);
    Memory_Free(target_);
    temporary_ = target_ = nullptr;
}

int File_WriteWholeReplacing(const char16_t* path, const void* data, size_t bytes) {
    ReplacingFile file;
    if (!file.Open(path)) return -1;
    // Zero bytes are accepted: the write does nothing and Commit puts an empty file in the
    // target's place.
    file.Write(data, bytes);
    return file.Commit() ? 0 : -1;
}

// ---- Paths -----------------------------------------------------------------

namespace {

// Longest single component that is taken. One that is longer is cut, which marks the whole path as
// refused.
constexpr size_t COMPONENT_UNITS = 1535;
constexpr size_t WORK_UNITS = 4096;

// Narrow text may arrive here as a negative char widened to a large number. It matches neither
// separator, so bytes from 0x80 up are never mistaken for one.
bool IsSlashCode(uint32_t c) { return c == '\\' || c == '/'; }

// Units of the character at p: narrow text treats 0x81-0x9F and 0xE0-0xFC as
// the first byte of two.
size_t CharUnits(const char* p) {
    // In Shift_JIS the second byte can equal a backslash: 0x83 0x5C is one character, and stepping
    // byte by byte would split the path inside it. The test of p[1] keeps a lone lead byte at the
    // end from carrying the walk over the terminator.
    const auto b = uint8_t(*p);
    return ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && p[1] != 0 ? 2 : 1;
}
// One unit at a time is enough for UTF-16, since neither half of a surrogate pair can equal a
// separator, a colon or a dot.
size_t CharUnits(const char16_t* p) { return 1; }

template <typename Unit>
size_t UnitLength(const Unit* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Output being built, cut at WORK_UNITS; a cut is remembered, as the cut
// path could name another file.
template <typename Unit>
struct PathBuilder {
    Unit Text[WORK_UNITS];
    size_t Units = 0;
    bool Cut = false;
    void Append(const Unit* from, size_t units) {
        // Units never exceeds WORK_UNITS - 1, so this subtraction cannot wrap. Testing Units +
        // units against the limit instead could overflow.
        if (units > WORK_UNITS - 1 - Units) Cut = true;
        for (size_t i = 0; i < units && Units < WORK_UNITS - 1; ++i) Text[Units++] = from[i];
    }
    // Walks forward so that the second byte of a two-byte character is never
    // taken for a separator.
    bool EndsInSeparator() const {
        bool separator = false;
        for (size_t i = 0; i < Units; i += CharUnits(Text + i)) separator = IsSlashCode(uint32_t(Text[i]));
        return separator;
    }
    void AppendComponent(const Unit* from, size_t units) {
        // A separator is added only when text is present and does not already end in one, so a
        // root such as "\" or "\\" gets its first component without a doubled separator.
        if (Units > 0 && !EndsInSeparator()) {
            const Unit separator = Unit('\\');
            Append(&separator, 1);
        }
        if (units > COMPONENT_UNITS) Cut = true;
        Append(from, units < COMPONENT_UNITS ? units : COMPONENT_UNITS);
    }
    // Removes the last component: back to the previous separator or colon,
    // found by walking forward character by character.
    void RemoveLast() {
        size_t cut = 0;
        bool colon = false;
        bool found = false;
        for (size_t i = 0; i < Units;) {
            const uint32_t c = uint32_t(Text[i]);
            const size_t units = CharUnits(Text + i);
            if (IsSlashCode(c) || c == ':') {
                cut = i;
                colon = c == ':';
                found = true;
            }
            i += units;
        }
        if (!found) return;
        if (colon) Units = cut + 1;          // ".." at a drive root stays there
        else Units = cut == 0 ? 1 : cut;     // a root separator stays
    }
};

template <typename Unit>
size_t DriveLength(const Unit* path) {
    // Returns the length of a drive prefix with its colon: 2 for "C:\x", 0 for "data\x", where the
    // separator ends the scan, and 0 for ":x", which has nothing before the colon. Names of
    // several letters or digits are accepted as well.
    size_t i = 0;
    while (path[i] != 0) {
        const auto c = uint32_t(path[i]);
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        const bool surrogate = sizeof(Unit) == 2 && c >= 0xD800 && c <= 0xDFFF;
        if (c == ':') return i > 0 ? i + 1 : 0;
        if (!letterOrDigit && !surrogate) return 0;
        ++i;
    }
    return 0;
}

template <typename Unit>
int BuildFullPath(const Unit* path, Unit* output, size_t outputBytes, const Unit* base) {
    const size_t outputUnits = outputBytes / sizeof(Unit);
    if (output == nullptr || outputUnits == 0) return -1;
    // The work area is over 4096 units, so it comes from the heap and not from the stack of
    // whichever thread is asking.
    auto* builder = static_cast<PathBuilder<Unit>*>(Memory_Alloc(sizeof(PathBuilder<Unit>), FileSourcePath, __LINE__));
    if (builder == nullptr) return -1;
    // The block is raw memory with no constructor run, so the member initialisers have not taken
    // effect and both fields must be set by hand.
    builder->Units = 0;
    builder->Cut = false;
    const size_t baseUnits = UnitLength(base);
    size_t at = 0;
    // Without a path the result is the base directory as it stands.
    if (path == nullptr) {
        builder->Append(base, baseUnits);
    } else {
        const size_t drive = DriveLength(path);
        const Unit separator = Unit('\\');
        // Two equal separators begin a network path. They are written as backslashes, and neither
        // the base nor its drive is used.
        if (IsSlashCode(uint32_t(path[0])) && path[1] == path[0]) {
            const Unit root[2] = {Unit('\\'), Unit('\\')};
            builder->Append(root, 2);
            at = 2;
        } else if (drive > 0) {
            builder->Append(path, drive);
            at = drive;
            // The separator after the drive is skipped because AppendComponent puts one in itself.
            // "C:x" and "C:\x" therefore give the same result, and no current directory per drive
            // is consulted.
            if (IsSlashCode(uint32_t(path[at]))) ++at;
        } else if (IsSlashCode(uint32_t(path[0]))) {
            // The drive of the base directory; a base without one (the
            // headless platform) starts at the root.
            if (baseUnits >= 2 && base[1] == Unit(':')) builder->Append(base, 2);
            else builder->Append(&separator, 1);
            at = 1;
        } else {
            builder->Append(base, baseUnits);
            // A separator at the end of the base is dropped, so ".." removes a directory name and
            // not just that separator. A base that is a single separator is kept, since it is the
            // root.
            if (builder->Units > 1 && builder->EndsInSeparator()) builder->Units -= 1;
        }
        // Example: base "C:\game" and path "..\data\a.txt". The ".." reduces the text to "C:",
        // "data" makes it "C:\data", and the last component gives "C:\data\a.txt". The loop also
        // stops once something was cut, since the path is refused anyway.
        while (path[at] != 0 && !builder->Cut) {
            size_t end = at;
            while (path[end] != 0 && !IsSlashCode(uint32_t(path[end]))) end += CharUnits(path + end);
            const size_t units = end - at;
            const bool last = path[end] == 0;
            const bool dot = units == 1 && path[at] == Unit('.');
            const bool dotDot = units == 2 && path[at] == Unit('.') && path[at + 1] == Unit('.');
            // The last component is tested first and appended as written, so the dot rules apply
            // only to components with a separator after them. Empty ones from doubled separators
            // are skipped.
            if (last) builder->AppendComponent(path + at, units);
            else if (dotDot) builder->RemoveLast();
            else if (!dot && units > 0) builder->AppendComponent(path + at, units);
            at = last ? end : end + 1;
        }
    }
    // What does not fit is cut and terminated, and the path refused: a cut
    // path may name another file, and a name of any length costs no more
    // than the work area.
    const bool fits = !builder->Cut && builder->Units < outputUnits;
    size_t keptUnits = builder->Units < outputUnits - 1 ? builder->Units : outputUnits - 1;
    for (size_t i = 0; i < keptUnits; ++i) output[i] = builder->Text[i];
    output[keptUnits] = 0;
    Memory_Free(builder);
    return fits ? 0 : -1;
}

template <typename Unit>
void CopyBounded(Unit* destination, size_t destinationBytes, const Unit* source, size_t units) {
    // A null or too small destination is skipped, which lets callers of the split functions pass
    // null for a part they do not want.
    if (destination == nullptr || destinationBytes < sizeof(Unit)) return;
    // Room is counted in units with one held back for the terminator, so 8 bytes of char16_t take
    // 3 units. Longer text is cut without notice.
    const size_t room = destinationBytes / sizeof(Unit) - 1;
    if (units > room) units = room;
    for (size_t i = 0; i < units; ++i) destination[i] = source[i];
    destination[units] = 0;
}

}  // namespace

int File_BuildFullPath(const char16_t* path, char16_t* output, size_t outputBytes, const char16_t* baseDirectory) {
    char16_t current[3072 / 2];
    if (baseDirectory == nullptr) {
        // Emptied first, so that a directory function that fails without writing leaves an empty
        // base and not stack contents.
        current[0] = 0;
        Stream_GetCurrentDirectory(current, sizeof current);
        baseDirectory = current;
    }
    return BuildFullPath(path, output, outputBytes, baseDirectory);
}

int File_BuildFullPathChar(const char* path, char* output, size_t outputBytes, const char* baseDirectory) {
    char current[3072];
    if (baseDirectory == nullptr) {
        // The installed table reports directories in wide text only, so the narrow form asks for
        // that and converts it before building the path in bytes.
        char16_t wide[3072 / 2];
        wide[0] = 0;
        Stream_GetCurrentDirectory(wide, sizeof wide);
        String_Convert(wide, -1, File_WideFormat(), current, sizeof current, File_CharFormat());
        baseDirectory = current;
    }
    return BuildFullPath(path, output, outputBytes, baseDirectory);
}

int File_SplitPath(const char16_t* path, char16_t* fileName, size_t fileNameBytes, char16_t* directory,
                   size_t directoryBytes) {
    const size_t pathUnits = UnitLength(path);
    // A split equal to the length means that no separator was found, an index the loop itself
    // cannot produce. The whole path is then the file name and the directory is empty.
    size_t split = pathUnits;  // index of the last separator or colon
    for (size_t i = 0; i < pathUnits; ++i) {
        if (IsSlashCode(path[i]) || path[i] == u':') split = i;
    }
    if (split == pathUnits) {
        CopyBounded(directory, directoryBytes, path, 0);
        CopyBounded(fileName, fileNameBytes, path, pathUnits);
    } else {
        // The separator goes to neither part: "a\b.txt" gives "a" and "b.txt", and "a\b\" gives
        // "a\b" and an empty name.
        CopyBounded(directory, directoryBytes, path, split);
        CopyBounded(fileName, fileNameBytes, path + split + 1, pathUnits - split - 1);
    }
    return 0;
}

int File_SplitExtension(const char16_t* path, char16_t* name, size_t nameBytes, char16_t* extension,
                        size_t extensionBytes) {
    constexpr size_t PART_UNITS = 127;
    char16_t fileName[FULL_PATH_BYTES / 2];
    // The directory is removed first, so a dot in a directory name cannot be taken for the start
    // of an extension.
    File_SplitPath(path, fileName, sizeof fileName, nullptr, 0);
    const size_t nameUnits = UnitLength(fileName);
    size_t dot = nameUnits;
    for (size_t i = 0; i < nameUnits; ++i) {
        // The last dot wins: "a.tar.gz" gives "a.tar" and "gz", and ".cfg" gives an empty name and
        // "cfg". Without a dot the index stays at the length, and the extension comes out empty.
        if (fileName[i] == u'.') dot = i;
    }
    // Each part is limited to 127 units even when the caller's buffer has room for more.
    auto capped = [&](size_t units) { return units < PART_UNITS ? units : PART_UNITS; };
    CopyBounded(name, nameBytes, fileName, capped(dot));
    if (dot == nameUnits) CopyBounded(extension, extensionBytes, fileName, 0);
    else CopyBounded(extension, extensionBytes, fileName + dot + 1, capped(nameUnits - dot - 1));
    return 0;
}

}  // namespace Tovix
