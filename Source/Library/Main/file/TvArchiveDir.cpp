// Archive-aware file access: a path such as Data/BasicData/Game.dat is found
// on disk or inside the archive Data.<extension> that stands in for one of
// its directories. Open archives are shared, reference-counted and kept open
// (cached) until the table is full, a pre-load is released or the layer ends.
#include "TvArchive.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvThread.h"

namespace Tovix {

namespace {

constexpr const char* DirSourcePath = "Source/Library/Main/TvArchiveDir.cpp";
// This counts UTF-16 units with the terminator, so the longest path a slot holds whole is 519
// units.
constexpr int ARCHIVE_SLOT_PATH_CHARS = 520;
constexpr int EXTENSION_CHARS = 63;
// This is a size in bytes: the path buffers are declared with half as many char16_t, that is 1536
// units.
constexpr size_t ARCHIVE_FULL_PATH_BYTES = 3072;
constexpr size_t INNER_PATH_BYTES = 1536;

// One open archive, shared by everything that reads from it. Member streams and finds are given
// the address of Archive, so a slot must stay where it was allocated while they live. A count of 0
// does not close it: the slot stays as a cache entry until ArchiveDir_CloseUnused. Path holds the
// full upper-cased form when the slot was opened by a path walk or a pre-load, and is empty for an
// image opened without a path.
struct OPEN_ARCHIVE_SLOT {
    int ReferenceCount;
    ARCHIVE Archive;
    char16_t Path[ARCHIVE_SLOT_PATH_CHARS];
};

// InArchive decides which fields count: ArchiveIndex and Member when it is 1, PlainStream when it
// is 0. A file in an archive owns one reference on the slot ArchiveIndex, given back in
// ArchiveDir_Close.
struct ARCHIVE_DIR_FILE {
    int InArchive;
    FILE_STREAM PlainStream;
    int ArchiveIndex;
    ARCHIVE_STREAM Member;
};

// A find handle of this layer.
struct ARCHIVE_DIR_FIND {
    int InArchive;
    int ArchiveIndex;
    // An ARCHIVE_FIND pointer when InArchive is set, otherwise the handle of
    // PlainStream_FindFirst, where -1 means failure.
    intptr_t Inner;
};

// An archive candidate found absent, with the stamp its folder had then.
struct ABSENT_ARCHIVE {
    uint64_t FolderStamp;
    char16_t Path[ARCHIVE_SLOT_PATH_CHARS];
};
constexpr int ABSENT_ARCHIVE_ENTRIES = 32;

// State shared by the whole layer. ArchiveCount and FileCount must equal the number of non-null
// pointers in their tables: the searches for a free slot have no bound of their own and end only
// because the count was checked first.
struct ARCHIVE_DIR_STATE {
    int Initialised;
    LOCK_RECORD Lock;
    OPEN_ARCHIVE_SLOT* Archives[ARCHIVE_DIR_MAX_ARCHIVES];
    int ArchiveCount;
    ARCHIVE_DIR_FILE* Files[ARCHIVE_DIR_MAX_FILES];
    int FileCount;
    char16_t Extension[EXTENSION_CHARS + 1];
    char KeyText[ARCHIVE_KEY_TEXT_MAX + 1];
    int KeySet;
    int PlainFirst;
    // The archive that answered the last walk. LastDirectoryLength is the length of its path
    // without dot and extension: for C:\GAME\DATA.TVA it is 12, the length of C:\GAME\DATA. The
    // values count only while LastIndex is not negative.
    char16_t LastArchivePath[ARCHIVE_SLOT_PATH_CHARS];
    size_t LastDirectoryLength;
    int LastIndex;
    ABSENT_ARCHIVE Absent[ABSENT_ARCHIVE_ENTRIES];
    // The entry to overwrite next; the table is used as a ring, so the oldest candidate is dropped
    // first.
    int AbsentNext;
};
ARCHIVE_DIR_STATE State;

bool IsSlash(char16_t c) { return c == u'\\' || c == u'/'; }

// Only a to z are folded. Other letters keep their case, so two paths that differ in the case of
// an accented letter count as different.
void UpperCase(char16_t* text) {
    for (; *text != 0; ++text) {
        if (*text >= u'a' && *text <= u'z') *text = char16_t(*text - u'a' + u'A');
    }
}

// An exact comparison, so both sides must have gone through the same folding before. The loop ends
// at the first difference or at the end of a, and the last test is true only when both strings end
// there: "AB" against "ABC" compares 0 with C and fails.
bool SamePath(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// -1 for a path whose full form does not fit: it is no path of an archive.
int FullUpperPath(const char16_t* path, char16_t* out, size_t outBytes) {
    const int built = File_BuildFullPath(path, out, outBytes, nullptr);
    UpperCase(out);
    return built;
}

// Drops one reference (never below 0).
void Release(int index) {
    // Reaching 0 closes nothing here; the archive stays cached for the next open.
    if (index < 0 || index >= ARCHIVE_DIR_MAX_ARCHIVES || State.Archives[index] == nullptr) return;
    if (State.Archives[index]->ReferenceCount > 0) State.Archives[index]->ReferenceCount -= 1;
}

// Closes the archive whatever its count is, so the caller decides whether it may go. The index
// must name an occupied slot.
void CloseSlot(int index) {
    OPEN_ARCHIVE_SLOT* slot = State.Archives[index];
    Archive_Close(&slot->Archive);
    Memory_Free(slot);
    State.Archives[index] = nullptr;
    State.ArchiveCount -= 1;
    // The freed index may soon hold another archive, so the remembered answer has to go with the
    // slot.
    if (State.LastIndex == index) {
        State.LastIndex = -1;
        State.LastArchivePath[0] = 0;
    }
}

// A handle is the table index combined with the tag bits. A value without all tag bits, an index
// beyond the table and an empty slot all give null, which the callers turn into their own failure
// value.
ARCHIVE_DIR_FILE* FileOf(FILE_STREAM stream) {
    if ((stream & ARCHIVE_DIR_STREAM_TAG) != ARCHIVE_DIR_STREAM_TAG) return nullptr;
    const uintptr_t index = stream & ~ARCHIVE_DIR_STREAM_TAG;
    return index < ARCHIVE_DIR_MAX_FILES ? State.Files[index] : nullptr;
}

// ---- Candidates known absent
//
// Every path walk tries a candidate archive in each folder above the file,
// and each failing open costs several system calls. A candidate found absent
// is skipped while its folder's stamp is the one it had then: adding,
// removing or renaming an entry changes the stamp, so a new archive is seen
// at the next walk.

// The stamp of the folder holding the candidate whose last component starts
// at `at` in `candidate`; false when there is none to hold on to.
bool CandidateFolderStamp(const char16_t* candidate, size_t at, uint64_t* stamp) {
    // With at 0 there is no separator before the component and so no folder to cut out. Otherwise
    // the character before at is the separator: for C:\GAME\DATA.TVA at is 8, and the first 7
    // characters give C:\GAME.
    if (at == 0 || at >= ARCHIVE_SLOT_PATH_CHARS) return false;
    char16_t folder[ARCHIVE_SLOT_PATH_CHARS];
    const size_t length = at == 1 ? 1 : at - 1;  // the root keeps its separator
    // A drive alone ("C:") names the drive's current folder, not its root.
    if (candidate[length - 1] == u':') return false;
    for (size_t i = 0; i < length; ++i) folder[i] = candidate[i];
    folder[length] = 0;
    return FilePlatform_GetFolderStamp(folder, stamp) == 0;
}

ABSENT_ARCHIVE* FindAbsent(const char16_t* candidate) {
    // An empty path marks an entry not in use yet.
    for (ABSENT_ARCHIVE& entry : State.Absent) {
        if (entry.Path[0] != 0 && SamePath(entry.Path, candidate)) return &entry;
    }
    return nullptr;
}

// An archive open under the candidate's path (a pre-loaded one has no file)
// is never skipped.
bool KnownAbsent(const char16_t* candidate, uint64_t stamp) {
    const ABSENT_ARCHIVE* entry = FindAbsent(candidate);
    // An entry with an older stamp is left in place; if the candidate is still absent,
    // RememberIfAbsent gives that entry the new stamp.
    return entry != nullptr && entry->FolderStamp == stamp && ArchiveDir_FindOpenArchive(candidate, nullptr) < 0;
}

// Only a candidate that cannot be opened at all is remembered: a file that
// is there but no archive may be rewritten without its folder changing.
void RememberIfAbsent(const char16_t* candidate, uint64_t stamp) {
    // A longer path would not fit whole in the entry and could not be matched again.
    if (size_t(WideString_Length(candidate)) >= ARCHIVE_SLOT_PATH_CHARS) return;
    int64_t size = 0;
    const intptr_t file = FilePlatform_OpenRaw(candidate, &size);
    if (file != -1) {
        FilePlatform_CloseRaw(file);
        return;
    }
    // An entry for this candidate is reused, so a path stands in the table only once. Otherwise
    // the ring moves on, from 31 back to 0.
    ABSENT_ARCHIVE* entry = FindAbsent(candidate);
    if (entry == nullptr) {
        entry = &State.Absent[State.AbsentNext];
        State.AbsentNext = (State.AbsentNext + 1) % ABSENT_ARCHIVE_ENTRIES;
        WideString_CopySafe(entry->Path, sizeof entry->Path, candidate);
    }
    entry->FolderStamp = stamp;
}

// ArchiveDir_ResolvePath returns with a reference held. It goes back at once if the member cannot
// be opened; on success it passes to the file.
bool OpenFromArchive(ARCHIVE_DIR_FILE* file, const char16_t* path, int asyncFlag) {
    int index;
    char inner[INNER_PATH_BYTES];
    if (ArchiveDir_ResolvePath(path, &index, inner, sizeof inner) != 0) return false;
    if (ArchiveStream_Initialize(&file->Member, &State.Archives[index]->Archive, inner, asyncFlag) != 0) {
        Release(index);
        return false;
    }
    file->InArchive = 1;
    file->ArchiveIndex = index;
    return true;
}

bool OpenFromDisk(ARCHIVE_DIR_FILE* file, const char16_t* path, int cacheFlag, int asyncFlag) {
    file->PlainStream = PlainStream_Open(path, cacheFlag, 1, asyncFlag);
    file->InArchive = 0;
    // A stream of 0 is a failure, on which ArchiveDir_Open tries the archive or gives up,
    // depending on the order in force.
    return file->PlainStream != 0;
}

}  // namespace

int ArchiveDir_Initialize() {
    if (State.Initialised) return -1;
    CriticalSection_Initialize(&State.Lock);
    // State starts zero-filled, and a LastIndex of 0 would name the first slot.
    State.LastIndex = -1;
    State.Initialised = 1;
    return 0;
}

// The order matters: ArchiveDir_Close needs both the lock and the Initialised flag, so these go
// last. The extension, the key and the search order are kept for a later initialisation.
int ArchiveDir_Terminate() {
    if (!State.Initialised) return -1;
    // Files still open would read from archives closed below: close them first.
    for (int i = 0; i < ARCHIVE_DIR_MAX_FILES; ++i) {
        if (State.Files[i] != nullptr) ArchiveDir_Close(FILE_STREAM(i) | ARCHIVE_DIR_STREAM_TAG);
    }
    // With the flag set, archives still referenced by a pre-load or an open find are closed too.
    ArchiveDir_CloseUnused(1);
    Base_MemFill(State.Absent, 0, sizeof State.Absent);
    State.AbsentNext = 0;
    CriticalSection_Delete(&State.Lock);
    State.Initialised = 0;
    return 0;
}

// A null, empty or overlong extension (more than 63 units) selects the default, and the result is
// 0 in each case. The dot is added by the path walk and does not belong in the text.
int ArchiveDir_SetArchiveExtension(const char16_t* extension) {
    if (extension != nullptr && extension[0] != 0 && WideString_Length(extension) <= EXTENSION_CHARS) {
        WideString_CopySafe(State.Extension, sizeof State.Extension, extension);
    } else {
        State.Extension[0] = 0;  // the default "TVA"
    }
    return 0;
}

// The key is read when an archive is opened, so archives already open are not affected. Null means
// that no key is passed; a longer text is cut to ARCHIVE_KEY_TEXT_MAX bytes.
void ArchiveDir_SetKeyString(const char* keyText) {
    if (keyText == nullptr) {
        State.KeySet = 0;
        return;
    }
    int length = CharString_Length(keyText);
    if (length > ARCHIVE_KEY_TEXT_MAX) length = ARCHIVE_KEY_TEXT_MAX;
    Base_MemCopy(State.KeyText, keyText, size_t(length));
    State.KeyText[length] = 0;
    State.KeySet = 1;
}

void ArchiveDir_SetPlainFileFirst(int flag) { State.PlainFirst = flag != 0 ? 1 : 0; }

// Returns a slot index with one reference added for the caller, or -1. The hint is tried first,
// then the open archives by path, and only then is something opened. Paths are compared exactly,
// so callers should pass the full upper-cased form. Without a path nothing is looked up, and the
// same image opened twice takes two slots.
int ArchiveDir_OpenArchive(const char16_t* path, void* image, uint64_t imageBytes, int copyFlag, int keepScrambledFlag,
                           int hintIndex, int keptInMemoryFlag, int asyncFlag) {
    if (!State.Initialised) ArchiveDir_Initialize();
    // The path is compared as well, so a hint whose slot now holds another archive just falls
    // through to the search.
    if (hintIndex >= 0 && hintIndex < ARCHIVE_DIR_MAX_ARCHIVES && State.Archives[hintIndex] != nullptr &&
        path != nullptr && SamePath(State.Archives[hintIndex]->Path, path)) {
        State.Archives[hintIndex]->ReferenceCount += 1;
        return hintIndex;
    }
    // A path already open is shared as it is: the image and the in-memory flag have no effect
    // then.
    const int open = path != nullptr ? ArchiveDir_FindOpenArchive(path, nullptr) : -1;
    if (open >= 0) {
        State.Archives[open]->ReferenceCount += 1;
        return open;
    }
    // Cached archives are given up only when the table is full, and then all unreferenced ones at
    // once. If each slot is still referenced, the open fails.
    if (State.ArchiveCount >= ARCHIVE_DIR_MAX_ARCHIVES) ArchiveDir_CloseUnused(0);
    if (State.ArchiveCount >= ARCHIVE_DIR_MAX_ARCHIVES) return -1;

    auto* slot = static_cast<OPEN_ARCHIVE_SLOT*>(Memory_AllocZeroed(sizeof(OPEN_ARCHIVE_SLOT), DirSourcePath, __LINE__));
    if (slot == nullptr) return -1;
    const char* key = State.KeySet ? State.KeyText : nullptr;
    int result;
    // An image takes precedence over the file; path then only names the slot for later lookups.
    if (image != nullptr) result = Archive_OpenFromMemory(&slot->Archive, image, imageBytes, copyFlag, keepScrambledFlag, key, path);
    else if (keptInMemoryFlag) result = Archive_OpenFromFileKeptInMemory(&slot->Archive, path, key, asyncFlag);
    else result = Archive_OpenFromFile(&slot->Archive, path, key);
    if (result != 0) {
        Memory_Free(slot);
        return -1;
    }
    // The count check above guarantees a free slot, which ends this search.
    int index = 0;
    while (State.Archives[index] != nullptr) ++index;
    slot->ReferenceCount = 1;
    if (path != nullptr) WideString_CopySafe(slot->Path, sizeof slot->Path, path);
    State.Archives[index] = slot;
    State.ArchiveCount += 1;
    return index;
}

// On success the slot in indexOut carries a reference that the caller must release; on -1 there is
// none. Success means only that an archive was found, not that it has the member. Candidates are
// tried from the root down: C:\GAME\DATA\MAP\A.DAT tries C:.TVA, C:\GAME.TVA, C:\GAME\DATA.TVA and
// C:\GAME\DATA\MAP.TVA. If the third one opens, the inner path is MAP\A.DAT.
int ArchiveDir_ResolvePath(const char16_t* path, int* indexOut, char* innerPath, size_t innerPathBytes) {
    char16_t full[ARCHIVE_FULL_PATH_BYTES / 2];
    if (FullUpperPath(path, full, sizeof full) != 0) return -1;
    const char16_t* inner = nullptr;
    int index = -1;

    // The archive that answered last time is tried first.
    const size_t lastLength = State.LastDirectoryLength;
    // The separator test keeps a longer name from matching: with C:\GAME\DATA remembered,
    // C:\GAME\DATA2\A.DAT has a 2 at index 12 and goes to the full walk.
    if (State.LastIndex >= 0 && lastLength > 0 && size_t(WideString_Length(full)) > lastLength &&
        IsSlash(full[lastLength])) {
        bool prefix = true;
        for (size_t i = 0; i < lastLength && prefix; ++i) prefix = full[i] == State.LastArchivePath[i];
        if (prefix) {
            // This takes a new reference on the remembered slot; the hint spares the search
            // through the table.
            index = ArchiveDir_OpenArchive(State.LastArchivePath, nullptr, 0, 0, 0, State.LastIndex, 0, 0);
            if (index >= 0) inner = full + lastLength + 1;
        }
    }
    if (index < 0) {
        const char16_t* extension = State.Extension[0] != 0 ? State.Extension : u"TVA";
        char16_t candidate[ARCHIVE_FULL_PATH_BYTES / 2];
        // Two leading separators start a network path, so the first component begins after both.
        size_t at = (IsSlash(full[0]) && IsSlash(full[1])) ? 2 : 0;
        while (true) {
            size_t end = at;
            while (full[end] != 0 && !IsSlash(full[end])) ++end;
            // The last component is the file's own name, never an archive.
            if (full[end] == 0) return -1;
            if (end == at) {
                // A root separator is part of the path, not a component.
                if (at == 0) {
                    at = 1;
                    continue;
                }
                // An empty component further on ends the walk, and the path counts as outside any
                // archive.
                return -1;
            }
            size_t length = 0;
            for (size_t i = 0; i < end && length + 1 < sizeof candidate / 2; ++i) candidate[length++] = full[i];
            candidate[length] = 0;
            WideString_ConcatSafe(candidate, sizeof candidate, u".");
            WideString_ConcatSafe(candidate, sizeof candidate, extension);
            // The path is upper-cased already, but the extension was kept as it was set. Without
            // this, lookups of the same archive by its folded path would miss.
            UpperCase(candidate);
            uint64_t stamp = 0;
            // The stamp is taken before the open is tried. An archive added in between changes the
            // folder's stamp, so the older one remembered below no longer matches and the
            // candidate is tried again.
            const bool stamped = CandidateFolderStamp(candidate, at, &stamp);
            if (stamped && KnownAbsent(candidate, stamp)) {
                at = end + 1;
                continue;
            }
            index = ArchiveDir_OpenArchive(candidate, nullptr, 0, 0, 0, -1, 0, 0);
            if (index >= 0) {
                // Only a path that fits whole is remembered.
                const bool fits = size_t(WideString_Length(candidate)) < ARCHIVE_SLOT_PATH_CHARS;
                // For a candidate too long to keep, all three values are cleared, so the next call
                // does the full walk.
                WideString_CopySafe(State.LastArchivePath, sizeof State.LastArchivePath, fits ? candidate : u"");
                State.LastDirectoryLength = fits ? end : 0;
                State.LastIndex = fits ? index : -1;
                inner = full + end + 1;
                break;
            }
            if (stamped) RememberIfAbsent(candidate, stamp);
            at = end + 1;
        }
    }
    // The inner path is converted to the archive's own code page, the one its member names are
    // stored in.
    String_Convert(inner, -1, File_WideFormat(), innerPath, innerPathBytes, State.Archives[index]->Archive.CodePage);
    *indexOut = index;
    return 0;
}

// Every file open asks this for each folder above the file: the walk stops
// once it has seen every open archive rather than visiting all the slots.
int ArchiveDir_FindOpenArchive(const char16_t* path, const void* image) {
    int seen = 0;
    for (int i = 0; i < ARCHIVE_DIR_MAX_ARCHIVES && seen < State.ArchiveCount; ++i) {
        const OPEN_ARCHIVE_SLOT* slot = State.Archives[i];
        if (slot == nullptr) continue;
        ++seen;
        if (path != nullptr ? SamePath(slot->Path, path) : (slot->Archive.FromMemory && slot->Archive.CallerImage == image)) {
            return i;
        }
    }
    return -1;
}

// The result is the number of slots that were occupied, not of those closed: with three open and
// one unreferenced it closes one and returns 3.
int ArchiveDir_CloseUnused(int allFlag) {
    int visited = 0;
    for (int i = 0; i < ARCHIVE_DIR_MAX_ARCHIVES; ++i) {
        if (State.Archives[i] == nullptr) continue;
        ++visited;
        if (allFlag || State.Archives[i]->ReferenceCount <= 0) CloseSlot(i);
    }
    return visited;
}

// Returns 0 on failure. The lock is held from the choice of the table slot until it is filled, so
// two threads opening at once cannot take the same one.
FILE_STREAM ArchiveDir_Open(const char16_t* path, int cacheFlag, int blockReadFlag, int asyncFlag) {
    if (!State.Initialised) ArchiveDir_Initialize();
    CriticalSection_Lock(&State.Lock, DirSourcePath, __LINE__);
    if (State.FileCount >= ARCHIVE_DIR_MAX_FILES) {
        Log_AddTextUTF16(u"同時に開けるファイルの数が限界を超えました\n");
        CriticalSection_Unlock(&State.Lock);
        return 0;
    }
    // FileCount below the maximum guarantees an empty entry for this search.
    int index = 0;
    while (State.Files[index] != nullptr) ++index;
    auto* file = static_cast<ARCHIVE_DIR_FILE*>(Memory_AllocZeroed(sizeof(ARCHIVE_DIR_FILE), DirSourcePath, __LINE__));
    if (file == nullptr) {
        Log_AddTextUTF16(u"ファイルの情報を格納するメモリの確保に失敗しました\n");
        CriticalSection_Unlock(&State.Lock);
        return 0;
    }
    // Members are decoded without waiting (flag 0); disk files take the flags as given.
    const bool opened = State.PlainFirst
                            ? OpenFromDisk(file, path, cacheFlag, asyncFlag) || OpenFromArchive(file, path, 0)
                            : OpenFromArchive(file, path, 0) || OpenFromDisk(file, path, cacheFlag, asyncFlag);
    // The second source is tried only when the first fails, and a failed attempt leaves no archive
    // reference behind, so only the record itself has to be freed.
    if (!opened) {
        Memory_Free(file);
        CriticalSection_Unlock(&State.Lock);
        return 0;
    }
    State.Files[index] = file;
    State.FileCount += 1;
    CriticalSection_Unlock(&State.Lock);
    return FILE_STREAM(index) | ARCHIVE_DIR_STREAM_TAG;
}

int ArchiveDir_Close(FILE_STREAM stream) {
    if (!State.Initialised) return -1;
    CriticalSection_Lock(&State.Lock, DirSourcePath, __LINE__);
    ARCHIVE_DIR_FILE* file = FileOf(stream);
    if (file == nullptr) {
        CriticalSection_Unlock(&State.Lock);
        return -1;
    }
    if (file->InArchive) {
        // This only lowers the count and closes nothing, so the archive is still there while the
        // member stream is ended.
        Release(file->ArchiveIndex);
        ArchiveStream_Terminate(&file->Member);
    } else {
        PlainStream_Close(file->PlainStream);
    }
    // FileOf accepted the handle, so stripping the tag gives an index inside the table. Clearing
    // the entry makes later calls with this handle fail until the slot is used again.
    State.Files[stream & ~ARCHIVE_DIR_STREAM_TAG] = nullptr;
    Memory_Free(file);
    State.FileCount -= 1;
    CriticalSection_Unlock(&State.Lock);
    return 0;
}

int64_t ArchiveDir_Tell(FILE_STREAM stream) {
    ARCHIVE_DIR_FILE* file = FileOf(stream);
    if (file == nullptr) return -1;
    return file->InArchive ? ArchiveStream_Tell(&file->Member) : PlainStream_Tell(file->PlainStream);
}

int ArchiveDir_Seek(FILE_STREAM stream, int64_t offset, int origin) {
    ARCHIVE_DIR_FILE* file = FileOf(stream);
    if (file == nullptr) return -1;
    return file->InArchive ? ArchiveStream_Seek(&file->Member, offset, origin)
                           : PlainStream_Seek(file->PlainStream, offset, origin);
}

// Returns whole items, not bytes: 10 bytes read with an item size of 4 count as 2, though the
// stream was asked for all of them. An item size of 0 returns early, as it would be a divisor
// below.
size_t ArchiveDir_Read(void* buffer, size_t itemBytes, size_t count, FILE_STREAM stream) {
    ARCHIVE_DIR_FILE* file = FileOf(stream);
    if (file == nullptr || itemBytes == 0) return 0;
    if (!file->InArchive) return PlainStream_Read(buffer, itemBytes, count, file->PlainStream);
    // When the product would overflow, the request becomes the largest multiple of the item size
    // that size_t can hold.
    const size_t bytes = count > SIZE_MAX / itemBytes ? SIZE_MAX / itemBytes * itemBytes : itemBytes * count;
    return ArchiveStream_Read(&file->Member, buffer, bytes) / itemBytes;
}

// Both the end of a member and an unknown handle give -1, so a loop that reads until the result is
// not zero ends in either case.
int ArchiveDir_Eof(FILE_STREAM stream) {
    ARCHIVE_DIR_FILE* file = FileOf(stream);
    if (file == nullptr) return -1;
    if (file->InArchive) return file->Member.EndFlag ? -1 : 0;
    return PlainStream_Eof(file->PlainStream);
}

int ArchiveDir_IdleCheck(FILE_STREAM stream) {
    ARCHIVE_DIR_FILE* file = FileOf(stream);
    if (file == nullptr) return -1;
    return file->InArchive ? ArchiveStream_IdleCheck(&file->Member) : PlainStream_IdleCheck(file->PlainStream);
}

// 1 for an archive member, 0 for a disk file and -1 for an unknown handle; a plain truth test
// would take the last for a member.
int ArchiveDir_IsInArchive(FILE_STREAM stream) {
    ARCHIVE_DIR_FILE* file = FileOf(stream);
    if (file == nullptr) return -1;
    return file->InArchive;
}

int ArchiveDir_ChangeDirectory(const char16_t* path) {
    Platform_SetCurrentDirectory(path);
    return 0;
}

// The buffer must hold ARCHIVE_FULL_PATH_BYTES bytes, since no size is passed in;
// ArchiveDir_GetDirectoryN takes the size from the caller.
int ArchiveDir_GetDirectory(char16_t* buffer) {
    Platform_GetCurrentDirectory(buffer, ARCHIVE_FULL_PATH_BYTES);
    return 0;
}

int ArchiveDir_GetDirectoryN(char16_t* buffer, size_t bytes) {
    Platform_GetCurrentDirectory(buffer, bytes);
    return 0;
}

// The disk is searched only when no archive stands in for the path. Once one does, a pattern
// without a match there fails, and the setting for disk files first is not consulted. The handle
// is the address of the record and must be closed with ArchiveDir_FindClose.
FIND_HANDLE ArchiveDir_FindFirst(const char16_t* pattern, FIND_INFO* info) {
    auto* find = static_cast<ARCHIVE_DIR_FIND*>(Memory_AllocZeroed(sizeof(ARCHIVE_DIR_FIND), DirSourcePath, __LINE__));
    if (find == nullptr) return -1;
    int index;
    char inner[INNER_PATH_BYTES];
    if (ArchiveDir_ResolvePath(pattern, &index, inner, sizeof inner) != 0) {
        find->Inner = PlainStream_FindFirst(pattern, info);
        if (find->Inner == -1) {
            Memory_Free(find);
            return -1;
        }
        return reinterpret_cast<FIND_HANDLE>(find);
    }
    ARCHIVE_FIND* inside = Archive_FindFirst(&State.Archives[index]->Archive, inner, info);
    if (inside == nullptr) {
        Release(index);
        Memory_Free(find);
        return -1;
    }
    // The reference from ArchiveDir_ResolvePath now belongs to the find, which keeps the archive
    // from being closed as unused between two steps.
    find->InArchive = 1;
    find->ArchiveIndex = index;
    find->Inner = reinterpret_cast<intptr_t>(inside);
    return reinterpret_cast<FIND_HANDLE>(find);
}

int ArchiveDir_FindNext(FIND_HANDLE handle, FIND_INFO* info) {
    auto* find = reinterpret_cast<ARCHIVE_DIR_FIND*>(handle);
    if (find == nullptr || handle == -1) return -1;
    return find->InArchive ? Archive_FindNext(reinterpret_cast<ARCHIVE_FIND*>(find->Inner), info)
                           : PlainStream_FindNext(find->Inner, info);
}

int ArchiveDir_FindClose(FIND_HANDLE handle) {
    auto* find = reinterpret_cast<ARCHIVE_DIR_FIND*>(handle);
    if (find == nullptr || handle == -1) return -1;
    if (find->InArchive) {
        // The inner find works on the archive, so it is ended before the reference is given up.
        Archive_FindClose(reinterpret_cast<ARCHIVE_FIND*>(find->Inner));
        Release(find->ArchiveIndex);
    } else {
        PlainStream_FindClose(find->Inner);
    }
    Memory_Free(find);
    return 0;
}

// Nothing but ArchiveDir_ReleasePreLoad gives back the reference taken here, so the archive stays
// open with no file using it. Each further call for the same path adds another reference and needs
// its own release. An archive already open from disk is shared and not loaded again.
int ArchiveDir_PreLoad(const char* path, int asyncFlag) {
    char16_t wide[ARCHIVE_FULL_PATH_BYTES / 2];
    char16_t full[ARCHIVE_FULL_PATH_BYTES / 2];
    String_Convert(path, -1, File_CharFormat(), wide, sizeof wide, File_WideFormat());
    if (FullUpperPath(wide, full, sizeof full) != 0) return -1;
    return ArchiveDir_OpenArchive(full, nullptr, 0, 0, 0, -1, 1, asyncFlag) >= 0 ? 0 : -1;
}

int ArchiveDir_ReleasePreLoad(const char* path) {
    char16_t wide[ARCHIVE_FULL_PATH_BYTES / 2];
    char16_t full[ARCHIVE_FULL_PATH_BYTES / 2];
    String_Convert(path, -1, File_CharFormat(), wide, sizeof wide, File_WideFormat());
    const int index = FullUpperPath(wide, full, sizeof full) == 0 ? ArchiveDir_FindOpenArchive(full, nullptr) : -1;
    if (index >= 0) {
        Release(index);
        // This closes all archives without references, not only the one named. If files or finds
        // still use the named one, it stays open as a cached archive until a later clean-up. An
        // unknown path changes nothing and also returns 0.
        ArchiveDir_CloseUnused(0);
    }
    return 0;
}

// 0 is an archive kept open only as a cache entry; -1 means an index out of range or an empty
// slot.
int ArchiveDir_GetReferenceCount(int index) {
    if (index < 0 || index >= ARCHIVE_DIR_MAX_ARCHIVES || State.Archives[index] == nullptr) return -1;
    return State.Archives[index]->ReferenceCount;
}

// The entries are matched by position, so their order must follow the members of
// FILE_STREAM_TABLE.
const FILE_STREAM_TABLE ArchiveDirStreamTable = {
    ArchiveDir_Open,           ArchiveDir_Close,         ArchiveDir_Tell,        ArchiveDir_Seek,
    ArchiveDir_Read,           ArchiveDir_Eof,           ArchiveDir_IdleCheck,   ArchiveDir_IsInArchive,
    ArchiveDir_ChangeDirectory, ArchiveDir_GetDirectory, ArchiveDir_GetDirectoryN, ArchiveDir_FindFirst,
    ArchiveDir_FindNext,       ArchiveDir_FindClose,
};

}  // namespace Tovix
