// The archive reader: opening from a file or memory, directory walking, path
// search, wildcard listing and member streams. Every offset taken from the
// archive is checked against the decoded information block or the archive's
// size before it is used.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "TvArchive.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvThread.h"

namespace Tovix {

namespace {

// Passed together with __LINE__ to the allocations below, so that a block can be traced to the
// statement that asked for it.
constexpr const char* ReaderSourcePath = "Source/Library/Main/TvArchiveReader.cpp";
// Size of the local path and name buffers. Archive_FindNext fills at most PATH_BYTES - 4 = 1532
// bytes and zeroes the four after them, which is room for a terminator up to four bytes wide.
constexpr int PATH_BYTES = 1536;
// Bounds the climb in Archive_BuildFileKeyString. Parent links come from the archive, so a damaged
// one could otherwise lead round in a circle.
constexpr int MAX_DIRECTORY_DEPTH = 256;
// Copies one record of a table of the information block; false when it
// does not lie wholly inside the block.
template <typename Record>
bool ReadRecord(const ARCHIVE* archive, uint64_t tableStart, uint64_t offset, Record* out) {
    // Checked in two steps, first where the record starts and then where it ends, both against
    // InfoSize. A record that begins inside the block but runs past its end is refused too.
    uint64_t at, end;
    if (!Archive_AddWithin(tableStart, offset, archive->Header.InfoSize, &at)) return false;
    if (!Archive_AddWithin(at, sizeof(Record), archive->Header.InfoSize, &end)) return false;
    // Copied instead of cast to a pointer, because nothing guarantees that the offset is aligned
    // for the record type.
    std::memcpy(out, archive->Info + at, sizeof(Record));
    return true;
}

// tableOffset is in bytes from the start of the file table, not an index; callers with an index
// multiply it by ARCHIVE_FILE_RECORD_BYTES first.
bool ReadFileRecord(const ARCHIVE* archive, uint64_t tableOffset, ARCHIVE_FILE_RECORD* out) {
    return ReadRecord(archive, archive->Header.FileTableOffset, tableOffset, out);
}

// Likewise a byte offset, counted from the directory table. Offset 0 is the root, which is why
// CurrentDir = 0 means the top of the archive.
bool ReadDirRecord(const ARCHIVE* archive, uint64_t tableOffset, ARCHIVE_DIR_RECORD* out) {
    return ReadRecord(archive, archive->Header.DirTableOffset, tableOffset, out);
}

// A name entry: its length word, and pointers to the upper-cased and the
// written name (each length x 4 bytes); null when it lies outside the block.
const uint8_t* NameEntry(const ARCHIVE* archive, uint64_t nameOffset, uint16_t* length) {
    uint64_t end;
    // The fixed four bytes, length word and parity word, must be inside the block before the
    // length can be read from them.
    if (!Archive_AddWithin(nameOffset, 4, archive->Header.InfoSize, &end)) return nullptr;
    const uint8_t* entry = archive->Info + nameOffset;
    std::memcpy(length, entry, 2);
    // The length counts units of four bytes and the text is stored twice, hence times 8. A length
    // of 3 needs 4 + 24 = 28 bytes from nameOffset.
    if (!Archive_AddWithin(end, uint64_t(*length) * 8, archive->Header.InfoSize, &end)) return nullptr;
    return entry;
}

// Compares the length and the parity word before the text, so most different names are told apart
// without a memcmp. The text compared is the upper-cased form at entry + 4, so the search name
// must be upper-cased and padded in the same way.
bool NameMatches(const ARCHIVE* archive, uint64_t nameOffset, const ARCHIVE_SEARCH_NAME* name) {
    uint16_t length;
    const uint8_t* entry = NameEntry(archive, nameOffset, &length);
    if (entry == nullptr || length != name->Length) return false;
    uint16_t parity;
    std::memcpy(&parity, entry + 2, 2);
    return parity == name->Parity && std::memcmp(entry + 4, name->Text, size_t(length) * 4) == 0;
}

// The attribute also decides how DataOffset is read: for a directory it is an offset into the
// directory table, for a member a position counted from the header's DataStart.
bool IsDirectory(const ARCHIVE_FILE_RECORD& file) { return (file.Attributes & ARCHIVE_ATTRIBUTE_DIRECTORY) != 0; }

// Runs descrambling that an open has put off. Archive_CheckIdle does the whole work in its first
// call and returns 1, so the loop ends without sleeping. Functions that look at the image or the
// tree call this first.
void FinishPending(ARCHIVE* archive) {
    while (archive->Pending && Archive_CheckIdle(archive) == 0) Thread_Sleep(0);
}

// Reads bytes of the archive from its image or its file.
bool ReadArchiveBytes(ARCHIVE* archive, uint64_t offset, void* buffer, uint64_t bytes) {
    uint64_t end;
    // The range is checked against ArchiveSize, which therefore has to be set before the first
    // read, also when the archive is in memory.
    if (!Archive_AddWithin(offset, bytes, archive->ArchiveSize, &end)) return false;
    if (archive->Image != nullptr) {
        Base_MemCopy(buffer, archive->Image + offset, size_t(bytes));
        return true;
    }
    // Seeks before each read, so callers need not care where the file position was left. A read
    // that comes up short counts as a failure.
    if (PlainStream_Seek(archive->FileStream, int64_t(offset), 0) != 0) return false;
    return PlainStream_Read(buffer, 1, size_t(bytes), archive->FileStream) == bytes;
}

// Sets both the key text and the key made from it. This has to happen before LoadHeaderAndInfo,
// which needs the key to descramble the information block.
void SetKey(ARCHIVE* archive, const char* keyText) {
    if (keyText == nullptr) keyText = ARCHIVE_DEFAULT_KEY_TEXT;
    int length = CharString_Length(keyText);
    // A longer text is cut, not refused, so two texts that agree in their first
    // ARCHIVE_KEY_TEXT_MAX bytes give the same key.
    if (length > ARCHIVE_KEY_TEXT_MAX) length = ARCHIVE_KEY_TEXT_MAX;
    // The text is kept beside the finished key because Archive_BuildFileKeyString starts a
    // member's key string with it.
    Base_MemCopy(archive->KeyText, keyText, size_t(length));
    archive->KeyText[length] = 0;
    archive->KeyTextLength = length;
    Archive_MakeKey(archive->KeyText, size_t(length), archive->Key);
}

// Needs four readable bytes: two letters, then the version as a 16-bit word in the machine's byte
// order. Any version other than ARCHIVE_VERSION is refused.
bool CheckMagic(const uint8_t* bytes) {
    uint16_t version;
    std::memcpy(&version, bytes + 2, 2);
    return bytes[0] == 'T' && bytes[1] == 'V' && version == ARCHIVE_VERSION;
}

// The information block stored as is. Its size is checked against the
// archive before anything is allocated: a damaged size never reaches the
// allocator.
bool LoadPlainInfo(ARCHIVE* archive) {
    const ARCHIVE_HEADER& header = archive->Header;
    // Written as a subtraction so that a huge InfoSize cannot overflow a sum. It relies on
    // InfoFileOffset being no larger than ArchiveSize, otherwise the unsigned difference would
    // wrap.
    if (header.InfoSize > archive->ArchiveSize - header.InfoFileOffset) return false;
    // Owned by the record from here on. When a later step fails it is not freed here; the opening
    // function does that through ReleaseSources.
    archive->Info = static_cast<uint8_t*>(Memory_Alloc(header.InfoSize, ReaderSourcePath, __LINE__));
    if (archive->Info == nullptr) return false;
    if (!ReadArchiveBytes(archive, header.InfoFileOffset, archive->Info, header.InfoSize)) return false;
    // The information block uses the archive's own key from position 0, unlike members, which have
    // a key each and start at their DataSize.
    if (!archive->NotScrambled) Archive_KeyXor(archive->Info, header.InfoSize, 0, archive->Key);
    return true;
}

// The information block stored Huffman-coded LZ data up to the archive's end.
// The block itself is allocated only once the LZ stream's header agrees
// with the archive header on its size.
bool LoadCodedInfo(ARCHIVE* archive) {
    // Undoes two layers, Huffman outside and LZ inside. Each decoder is first called without an
    // output buffer to learn its size, then again with a buffer of just that size.
    const ARCHIVE_HEADER& header = archive->Header;
    const uint64_t storedSize = archive->ArchiveSize - header.InfoFileOffset;
    // A Huffman code is at least one bit long, so a stored byte yields at most 8 LZ bytes. With
    // 100 stored bytes, InfoSize may be at most 800 * ARCHIVE_LZ_MAX_EXPANSION; more than that is
    // refused before any allocation.
    if (uint64_t(header.InfoSize) > storedSize * 8 * ARCHIVE_LZ_MAX_EXPANSION) return false;
    auto* stored = static_cast<uint8_t*>(Memory_Alloc(size_t(storedSize) + 1, ReaderSourcePath, __LINE__));
    if (stored == nullptr) return false;
    bool ok = ReadArchiveBytes(archive, header.InfoFileOffset, stored, storedSize);
    // Scrambling was applied over the coded bytes, so it has to come off before the Huffman
    // decoder sees them.
    if (ok && !archive->NotScrambled) Archive_KeyXor(stored, storedSize, 0, archive->Key);
    const int64_t lzSize = ok ? Archive_HuffmanDecode(stored, size_t(storedSize), nullptr, 0) : -1;
    // The lower bound is tested on the signed value first: a failed decode gives a negative size,
    // which the casts to unsigned after it would turn into a huge one.
    ok = lzSize >= 9 && uint64_t(lzSize) <= storedSize * 8 && uint64_t(header.InfoSize) <= uint64_t(lzSize) * ARCHIVE_LZ_MAX_EXPANSION;
    uint8_t* lz = ok ? static_cast<uint8_t*>(Memory_Alloc(size_t(lzSize), ReaderSourcePath, __LINE__)) : nullptr;
    ok = lz != nullptr && Archive_HuffmanDecode(stored, size_t(storedSize), lz, size_t(lzSize)) == lzSize &&
         Archive_LZDecode(lz, size_t(lzSize), nullptr, 0) == int64_t(header.InfoSize);
    if (ok) archive->Info = static_cast<uint8_t*>(Memory_Alloc(header.InfoSize, ReaderSourcePath, __LINE__));
    ok = ok && archive->Info != nullptr &&
         Archive_LZDecode(lz, size_t(lzSize), archive->Info, header.InfoSize) == int64_t(header.InfoSize);
    // The two work buffers are released on success and failure alike. Info is left alone, since
    // the record owns it and ReleaseSources frees it.
    if (lz != nullptr) Memory_Free(lz);
    Memory_Free(stored);
    return ok;
}

// Reads the header (after its magic was checked) and the information block,
// and checks the archive as a whole; damage is named in the record and the
// log.
bool LoadHeaderAndInfo(ARCHIVE* archive) {
    // The steps run in a fixed order, and a later one runs only while Damage is still
    // ARCHIVE_DAMAGE_NONE, so the value reported is the first problem met.
    archive->Damage = ARCHIVE_DAMAGE_NONE;
    if (!ReadArchiveBytes(archive, 0, &archive->Header, sizeof archive->Header)) {
        archive->Damage = ARCHIVE_DAMAGE_CUT_SHORT;
    } else if (!CheckMagic(reinterpret_cast<const uint8_t*>(&archive->Header))) {
        // Damage stays ARCHIVE_DAMAGE_NONE and nothing is logged, which lets a caller tell a
        // foreign file from a broken archive.
        return false;  // not an archive at all
    } else {
        const ARCHIVE_HEADER& header = archive->Header;
        // Set before the information block is loaded, because both loaders look at it to decide
        // whether to apply the key.
        archive->NotScrambled = (header.Flags & ARCHIVE_FLAG_NOT_SCRAMBLED) != 0;
        archive->CodePage = Archive_EffectiveCodePage(header.CodePage);
        archive->CurrentDir = 0;
        // Has to come before the loaders, which subtract InfoFileOffset from ArchiveSize and take
        // InfoSize as an allocation size.
        archive->Damage = Archive_CheckHeader(&header, archive->ArchiveSize);
        if (archive->Damage == ARCHIVE_DAMAGE_NONE &&
            !((header.Flags & ARCHIVE_FLAG_INFO_PLAIN) ? LoadPlainInfo(archive) : LoadCodedInfo(archive))) {
            archive->Damage = ARCHIVE_DAMAGE_INFO_BLOCK;
        }
        // Runs last because it needs the decoded information block in archive->Info.
        if (archive->Damage == ARCHIVE_DAMAGE_NONE) archive->Damage = Archive_CheckStructure(archive);
    }
    if (archive->Damage == ARCHIVE_DAMAGE_NONE) return true;
    Log_AddTextUTF16(Archive_DamageLogText(archive->Damage));
    return false;
}

// Frees the information block and closes the file, and resets both fields so that a second call
// does nothing. Image is left to the caller, since it may belong to whoever opened the archive
// from memory.
void ReleaseSources(ARCHIVE* archive) {
    if (archive->Info != nullptr) Memory_Free(archive->Info);
    archive->Info = nullptr;
    if (archive->FileStream != 0) PlainStream_Close(archive->FileStream);
    archive->FileStream = 0;
}

// The open functions refuse a record that already has a source, as they would overwrite pointers
// it still owns. This reads the record's fields, so a new record must go through
// Archive_ClearRecord first.
bool HasSource(const ARCHIVE* archive) { return archive->FileStream != 0 || archive->Image != nullptr; }

// The path is kept because ArchiveStream_Initialize opens the file again by it for a member
// stream. An archive opened from memory may pass null, which leaves an empty path.
void CopyPath(ARCHIVE* archive, const char16_t* path) {
    if (path == nullptr) archive->Path[0] = 0;
    else WideString_CopySafe(archive->Path, sizeof archive->Path, path);
}

// Returns 0 when the file cannot be opened or does not start with the magic. On success
// ArchiveSize is set and the position is just past the magic, so callers must seek before they
// read.
FILE_STREAM OpenArchiveFile(ARCHIVE* archive, const char16_t* path) {
    const FILE_STREAM stream = PlainStream_Open(path, 0, 1, 0);
    if (stream == 0) return 0;
    // The size is found by going to the end of the file and asking for the position.
    PlainStream_Seek(stream, 0, 2);
    archive->ArchiveSize = uint64_t(PlainStream_Tell(stream));
    PlainStream_Seek(stream, 0, 0);
    uint8_t magic[4];
    if (PlainStream_Read(magic, 1, 4, stream) != 4 || !CheckMagic(magic)) {
        PlainStream_Close(stream);
        return 0;
    }
    return stream;
}

// Walks the characters of a text in a code page.
uint32_t CodeAt(const char* p, int codePage, int* bytes) {
    // Guarantees *bytes of at least 1. The loops in this file advance by that count and would
    // never end on a character reported as having no length; such a byte is taken as a character
    // of its own value.
    uint32_t code = CharCode_GetCode(p, codePage, bytes);
    if (*bytes <= 0) {
        *bytes = 1;
        code = uint8_t(*p);
    }
    return code;
}

bool IsSeparator(uint32_t code) { return code == '\\' || code == '/'; }

// Length of a text in bytes without its terminator. With a unit size of 2, a String_Length of 5
// gives 10 bytes. A code page without a usable unit size counts as one byte per unit.
size_t TextBytes(const char* text, int codePage) {
    const int unit = CharCode_GetUnitSize(codePage) > 0 ? CharCode_GetUnitSize(codePage) : 1;
    return size_t(String_Length(codePage, text)) * size_t(unit);
}

// component points into the middle of a longer path and has no terminator of its own, so its
// length is passed along. True means that CurrentDir has moved.
bool EnterDirectory(ARCHIVE* archive, const char* component, size_t bytes) {
    ARCHIVE_SEARCH_NAME name;
    Archive_MakeSearchName(archive->CodePage, component, bytes, &name);
    return Archive_EnterSubDirectory(archive, &name) == 0;
}

// Walks a path; on failure hands out the failing component's search name and
// whether it was the path's last component.
int ChangeDirectoryCore(ARCHIVE* archive, const char* path, int restore, ARCHIVE_SEARCH_NAME* failed, bool* failedLast) {
    // CurrentDir serves as the cursor of the walk. For "A\B" it moves into A and then B; for "\A"
    // the empty first component resets it to the root before A is looked up.
    const int cp = archive->CodePage;
    const uint64_t saved = archive->CurrentDir;
    const size_t length = TextBytes(path, cp);
    if (failedLast) *failedLast = false;
    // The first two characters decide the whole-path cases ".", "\\" and "..".
    int firstBytes = 0, secondBytes = 0;
    const uint32_t first = length > 0 ? CodeAt(path, cp, &firstBytes) : 0;
    // For an empty path firstBytes is 0 and so is length, so nothing is read here and none of the
    // whole-path cases below applies.
    const uint32_t second = size_t(firstBytes) < length ? CodeAt(path + firstBytes, cp, &secondBytes) : 0;
    const bool oneChar = length > 0 && size_t(firstBytes) == length;
    const bool twoChars = length > 0 && size_t(firstBytes + secondBytes) == length && second != 0;
    // "." and ".." are special only as the whole path. Inside a longer path such as "A\..", the
    // dots are looked up as an ordinary directory name.
    if (oneChar && first == '.') return 0;
    if (oneChar && IsSeparator(first)) {
        archive->CurrentDir = 0;
        return 0;
    }
    if (twoChars && first == '.' && second == '.') {
        ARCHIVE_DIR_RECORD dir;
        // The root has no parent, so ".." fails there. failed is not filled in on this way out and
        // failedLast stays false.
        if (!ReadDirRecord(archive, archive->CurrentDir, &dir) || dir.ParentOffset == ARCHIVE_NONE) return -1;
        archive->CurrentDir = dir.ParentOffset;
        return 0;
    }
    size_t start = 0;
    bool atStart = true;
    while (true) {
        size_t end = start;
        int bytes = 0;
        while (end < length && !IsSeparator(CodeAt(path + end, cp, &bytes))) end += size_t(bytes);
        // After a trailing separator the last component is empty, and it is looked up like any
        // other name.
        const bool last = end >= length;
        if (atStart && end == start && !last) {
            archive->CurrentDir = 0;  // a leading separator starts at the root
        } else if (!EnterDirectory(archive, path + start, end - start)) {
            if (failed) Archive_MakeSearchName(cp, path + start, end - start, failed);
            if (failedLast) *failedLast = last;
            // Without restore, CurrentDir stays at the last directory that could be entered.
            // Archive_FindFileRecord depends on this: when only the last component fails, the
            // cursor is at the directory that should hold the member.
            if (restore) archive->CurrentDir = saved;
            return -1;
        }
        if (last) return 0;
        CodeAt(path + end, cp, &bytes);
        start = end + size_t(bytes);
        atStart = false;
    }
}

void ToLocalDate(uint64_t fileTime, DATEDATA* date) {
    // A file time of zero stands for no date and gives a zeroed date instead of being converted.
    if (fileTime == 0) *date = DATEDATA{};
    else System_FileTimeToLocalDate(fileTime, date);
}

// Upper-cases ASCII letters of a text in its code page, in place.
void UpperCase(char* text, int codePage) {
    // Steps by whole characters, so the second byte of a double-byte character is not taken for a
    // letter. The text keeps its length, as a letter is written back into the bytes it came from.
    const size_t length = TextBytes(text, codePage);
    for (size_t i = 0; i < length;) {
        int bytes;
        const uint32_t code = CodeAt(text + i, codePage, &bytes);
        if (code >= 'a' && code <= 'z') CharCode_PutBounded(code - 'a' + 'A', codePage, text + i, size_t(bytes));
        i += size_t(bytes);
    }
}

// Whether an entry of the directory at dirOffset may be listed or walked
// into: both forms of its name are addressable and, for a directory, its
// record names the listing directory as its parent. A damaged link back to
// the root or an ancestor fails that test, so no walk down the tree can
// loop. A damaged entry is logged and skipped; the rest of the archive
// stays readable.
bool EntryIsSound(const ARCHIVE* archive, uint64_t dirOffset, const ARCHIVE_FILE_RECORD& file) {
    uint16_t units;
    const uint8_t* entry = NameEntry(archive, file.NameOffset, &units);
    bool sound = entry != nullptr;
    if (sound) {
        // The written form starts this many bytes after the upper-cased one; the listing shows the
        // one and matches the other, so both are tested.
        const size_t bytes = size_t(units) * 4;
        sound = !Archive_IsUnaddressableName(entry + 4, bytes, archive->CodePage) &&
                !Archive_IsUnaddressableName(entry + 4 + bytes, bytes, archive->CodePage);
    }
    ARCHIVE_DIR_RECORD target;
    if (sound && IsDirectory(file)) {
        // For an entry that points at the root, the record read has ARCHIVE_NONE as its parent,
        // which no listed directory's offset equals.
        sound = ReadDirRecord(archive, file.DataOffset, &target) && target.ParentOffset == dirOffset;
    }
    if (!sound) Log_AddTextUTF16(u"アーカイブのディレクトリ情報が壊れています。壊れた項目を読み飛ばします\n");
    return sound;
}

}  // namespace

// Joins the archive's key text, the member's upper-cased name and the names of its directories
// from the innermost outwards, with nothing between them. With key text K, member C.PNG in A\B
// gives "KC.PNGBA". The result is the byte length without the terminator; buffer must hold
// ARCHIVE_FILE_KEY_TEXT_BYTES.
int Archive_BuildFileKeyString(const ARCHIVE* archive, uint64_t dirOffset, const ARCHIVE_FILE_RECORD* file,
                               char* buffer) {
    constexpr size_t limit = ARCHIVE_FILE_KEY_TEXT_BYTES - 8;
    size_t length = 0;
    auto append = [&](const void* text, size_t bytes) {
        // Text beyond the limit is dropped silently. length never exceeds limit, so the
        // subtraction cannot wrap, and once the buffer is full further names add nothing.
        if (bytes > limit - length) bytes = limit - length;
        Base_MemCopy(buffer + length, text, bytes);
        length += bytes;
    };
    auto appendName = [&](uint64_t nameOffset) {
        uint16_t units;
        const uint8_t* entry = NameEntry(archive, nameOffset, &units);
        if (entry != nullptr) append(entry + 4, Archive_StoredNameBytes(entry + 4, size_t(units) * 4, archive->CodePage));
    };
    append(archive->KeyText, size_t(archive->KeyTextLength));
    appendName(file->NameOffset);
    ARCHIVE_DIR_RECORD dir;
    for (int depth = 0; depth < MAX_DIRECTORY_DEPTH && ReadDirRecord(archive, dirOffset, &dir); ++depth) {
        if (dir.ParentOffset == ARCHIVE_NONE) break;  // the root has no name
        ARCHIVE_FILE_RECORD own;
        // A directory record has no name of its own; it points back to the file record that lists
        // it in its parent. If that cannot be read, the name is left out and the climb goes on.
        if (ReadFileRecord(archive, dir.FileRecordOffset, &own)) appendName(own.NameOffset);
        dirOffset = dir.ParentOffset;
    }
    // The bytes held back by limit leave room for this zero even when the text was cut.
    buffer[length] = 0;
    return int(length);
}

// Only zeroes the record and releases nothing. It is meant for a new record; an open one goes
// through Archive_Close, or its information block and file would be lost.
void Archive_ClearRecord(ARCHIVE* archive) { Base_MemFill(archive, 0, sizeof *archive); }

int Archive_OpenFromFile(ARCHIVE* archive, const char16_t* path, const char* keyText) {
    if (HasSource(archive)) return -1;
    SetKey(archive, keyText);
    archive->FileStream = OpenArchiveFile(archive, path);
    if (archive->FileStream == 0) return -1;
    CopyPath(archive, path);
    if (!LoadHeaderAndInfo(archive)) {
        // The record can be used for another open afterwards, and Damage stays in it for the
        // caller to look at.
        ReleaseSources(archive);
        return -1;
    }
    return 0;
}

// Reads the whole file into Image and closes it again. FileStream in the record stays 0, so
// ReadArchiveBytes and the member streams work from the image.
int Archive_OpenFromFileKeptInMemory(ARCHIVE* archive, const char16_t* path, const char* keyText, int asyncFlag) {
    if (HasSource(archive)) return -1;
    SetKey(archive, keyText);
    const FILE_STREAM stream = OpenArchiveFile(archive, path);
    if (stream == 0) return -1;
    CopyPath(archive, path);
    archive->ImageSize = archive->ArchiveSize;
    archive->Image = static_cast<uint8_t*>(Memory_Alloc(size_t(archive->ImageSize) + 1, ReaderSourcePath, __LINE__));
    bool ok = archive->Image != nullptr && PlainStream_Seek(stream, 0, 0) == 0 &&
              PlainStream_Read(archive->Image, 1, size_t(archive->ImageSize), stream) == archive->ImageSize;
    PlainStream_Close(stream);
    ok = ok && LoadHeaderAndInfo(archive);
    if (!ok) {
        ReleaseSources(archive);
        // Here Image was allocated by this function, so it is freed here; resetting it lets
        // HasSource accept the record again.
        if (archive->Image != nullptr) Memory_Free(archive->Image);
        archive->Image = nullptr;
        return -1;
    }
    archive->InMemory = 1;
    // The members are descrambled in place once the whole file is in.
    archive->Pending = 1;
    // With asyncFlag set the work is put off, not handed to another thread: the next call that
    // goes through FinishPending or Archive_CheckIdle does it and takes the time.
    if (!asyncFlag) FinishPending(archive);
    return 0;
}

// Without copyFlag the caller's memory itself becomes the image: it must stay valid until
// Archive_Close and is changed in place unless keepScrambledFlag is set or the archive is not
// scrambled.
int Archive_OpenFromMemory(ARCHIVE* archive, void* image, uint64_t imageBytes, int copyFlag, int keepScrambledFlag,
                           const char* keyText, const char16_t* path) {
    if (HasSource(archive) || image == nullptr) return -1;
    SetKey(archive, keyText);
    CopyPath(archive, path);
    archive->ArchiveSize = imageBytes;
    archive->ImageSize = imageBytes;
    archive->CallerImage = image;
    if (copyFlag) {
        archive->Image = static_cast<uint8_t*>(Memory_Alloc(size_t(imageBytes) + 1, ReaderSourcePath, __LINE__));
        if (archive->Image == nullptr) return -1;
        Base_MemCopy(archive->Image, image, size_t(imageBytes));
        archive->Copied = 1;
    } else {
        archive->Image = static_cast<uint8_t*>(image);
    }
    if (imageBytes < sizeof(ARCHIVE_HEADER) || !LoadHeaderAndInfo(archive)) {
        // Archive_ClearRecord wipes the whole record, so the damage code is carried over it by
        // hand.
        const int damage = archive->Damage;
        ReleaseSources(archive);
        // Only a copy is freed; memory passed in by the caller stays the caller's.
        if (archive->Copied) Memory_Free(archive->Image);
        Archive_ClearRecord(archive);
        archive->Damage = damage;
        return -1;
    }
    // Set before the descrambling below, because Archive_BuildFileKeyString measures names in
    // CodePage. It must not change afterwards either, or the second pass in Archive_Close would
    // make different keys.
    archive->CodePage = 932;
    archive->Header.CodePage = 0;
    archive->InMemory = 1;
    archive->FromMemory = 1;
    // The flag matters only for the caller's own memory. A copy can be changed freely, so it is
    // descrambled at once and reads need no key.
    archive->KeepScrambled = copyFlag ? 0 : keepScrambledFlag;
    if (!archive->NotScrambled && !archive->KeepScrambled) Archive_DescrambleTree(archive, 0);
    return 0;
}

// The order matters: put-off work first, then the caller's image is scrambled again while Info is
// still there to walk, then the sources are released. The record is cleared last, since its flags
// decide who owns Image.
int Archive_Close(ARCHIVE* archive) {
    FinishPending(archive);
    // An image of the caller that was descrambled in place goes back as given.
    if (archive->FromMemory && !archive->Copied && !archive->NotScrambled && !archive->KeepScrambled &&
        archive->Image != nullptr && archive->Info != nullptr) {
        // Applying the same XOR keys a second time undoes the first pass, so the function that
        // descrambles also scrambles.
        Archive_DescrambleTree(archive, 0);
    }
    ReleaseSources(archive);
    // Image is freed when it was allocated here, that is, read from a file or copied from the
    // caller's memory.
    if (archive->Image != nullptr && (!archive->FromMemory || archive->Copied)) Memory_Free(archive->Image);
    Archive_ClearRecord(archive);
    return 0;
}

int Archive_CloseAndClear(ARCHIVE* archive) { return Archive_Close(archive); }

// Carries out the put-off descrambling itself instead of merely asking about it, so it returns 1
// in either case.
int Archive_CheckIdle(ARCHIVE* archive) {
    if (!archive->Pending) return 1;
    // Cleared so that the pass runs just once; a second XOR over the image would scramble it
    // again.
    archive->Pending = 0;
    if (!archive->NotScrambled) Archive_DescrambleTree(archive, 0);
    return 1;
}

// Returns null for an archive read from its file. The pointer is still the archive's image, not a
// copy, so it must not be freed by the caller.
void* Archive_GetMemoryImage(ARCHIVE* archive) {
    FinishPending(archive);
    return archive->InMemory ? archive->Image : nullptr;
}

// XORs the stored bytes of the members below dirOffset in place, with a stack of directory offsets
// instead of recursion, so deep trees cost no call stack. Running it twice gives back the bytes it
// started from.
void Archive_DescrambleTree(ARCHIVE* archive, uint64_t dirOffset) {
    if (archive->Image == nullptr || archive->Info == nullptr) return;
    // Each directory record is visited once, whatever the links say.
    const uint64_t dirCount = (archive->Header.InfoSize - std::min<uint64_t>(archive->Header.DirTableOffset,
                                                                            archive->Header.InfoSize)) /
                              ARCHIVE_DIR_RECORD_BYTES;
    // One bit for each directory record that could fit after the table's start. For dirCount 20
    // this is 20 / 8 + 1 = 3 bytes.
    auto* visited = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(dirCount / 8 + 1), ReaderSourcePath, __LINE__));
    auto* pending = static_cast<uint64_t*>(Memory_Alloc(size_t(dirCount + 1) * 8, ReaderSourcePath, __LINE__));
    if (visited == nullptr || pending == nullptr) {
        if (visited) Memory_Free(visited);
        if (pending) Memory_Free(pending);
        return;
    }
    size_t top = 0;
    pending[top++] = dirOffset;
    char keyText[ARCHIVE_FILE_KEY_TEXT_BYTES];
    while (top > 0) {
        const uint64_t current = pending[--top];
        ARCHIVE_DIR_RECORD dir;
        // An offset between two records would share its bit with the record before it, so only
        // whole multiples are followed.
        if (current % ARCHIVE_DIR_RECORD_BYTES != 0 || !ReadDirRecord(archive, current, &dir)) continue;
        const uint64_t index = current / ARCHIVE_DIR_RECORD_BYTES;
        // A second visit must be skipped not just to end the walk: it would XOR the same members
        // again and leave them scrambled.
        if (visited[index / 8] & (1u << (index % 8))) continue;
        visited[index / 8] |= uint8_t(1u << (index % 8));
        ARCHIVE_FILE_RECORD file;
        for (uint64_t i = 0; i < dir.EntryCount &&
                             ReadFileRecord(archive, dir.FirstFileOffset + i * ARCHIVE_FILE_RECORD_BYTES, &file);
             ++i) {
            if (IsDirectory(file)) {
                // The stack has dirCount + 1 slots, so a push is allowed while top is at most
                // dirCount.
                if (top <= dirCount) pending[top++] = file.DataOffset;
                continue;
            }
            ARCHIVE_STORED_LAYOUT layout;
            if (!Archive_GetStoredLayout(archive, file, &layout)) continue;
            uint8_t key[ARCHIVE_KEY_BYTES];
            // The key depends on the member's name and its directories, so it is made anew for
            // each member, from the directory being walked.
            Archive_MakeKey(keyText, size_t(Archive_BuildFileKeyString(archive, current, &file, keyText)), key);
            // The key position starts at DataSize, not 0. ReadStoredBytes and ArchiveStream_Read
            // count the same way, and the three have to agree.
            Archive_KeyXor(archive->Image + layout.Start, layout.Length, file.DataSize, key);
        }
    }
    Memory_Free(visited);
    Memory_Free(pending);
}

// Moves CurrentDir only on success. Members with the same name are passed over, since only
// directories can be entered.
int Archive_EnterSubDirectory(ARCHIVE* archive, const ARCHIVE_SEARCH_NAME* name) {
    ARCHIVE_DIR_RECORD dir;
    if (!ReadDirRecord(archive, archive->CurrentDir, &dir)) return -1;
    ARCHIVE_FILE_RECORD file;
    for (uint64_t i = 0;
         i < dir.EntryCount && ReadFileRecord(archive, dir.FirstFileOffset + i * ARCHIVE_FILE_RECORD_BYTES, &file); ++i) {
        if (!IsDirectory(file) || !NameMatches(archive, file.NameOffset, name)) continue;
        // Tested after the name, so damage is logged only for an entry that was asked for. The
        // search goes on behind it, as a sound entry of the same name may follow.
        if (!EntryIsSound(archive, archive->CurrentDir, file)) continue;
        archive->CurrentDir = file.DataOffset;
        return 0;
    }
    return -1;
}

// When a component cannot be entered, its search name goes to failed, which may be null.
// restoreOnFailure chooses whether CurrentDir returns to where it was or stays as far as the walk
// got.
int Archive_ChangeDirectory(ARCHIVE* archive, const char* path, int restoreOnFailure, ARCHIVE_SEARCH_NAME* failed) {
    FinishPending(archive);
    return ChangeDirectoryCore(archive, path, restoreOnFailure, failed, nullptr);
}

int Archive_FindFileRecord(ARCHIVE* archive, const char* path, uint64_t* dirOut, ARCHIVE_FILE_RECORD* fileOut) {
    FinishPending(archive);
    // CurrentDir is borrowed for the walk and put back on each way out, so a lookup does not
    // change the caller's current directory.
    const uint64_t saved = archive->CurrentDir;
    ARCHIVE_SEARCH_NAME name;
    const size_t length = TextBytes(path, archive->CodePage);
    bool hasSeparator = false;
    for (size_t i = 0; i < length;) {
        int bytes;
        // Looks at whole characters because in Shift_JIS the second byte of a character can have
        // the value of a backslash.
        if (IsSeparator(CodeAt(path + i, archive->CodePage, &bytes))) hasSeparator = true;
        i += size_t(bytes);
    }
    int result = -1;
    if (hasSeparator) {
        // For "A\B.TXT" the walk enters A and fails on B.TXT as the last component. name then
        // holds B.TXT and CurrentDir is at A, which is what the search below needs.
        bool failedLast = false;
        // A path that can be entered whole names a directory; only a failing
        // last component can be a member.
        if (ChangeDirectoryCore(archive, path, 0, &name, &failedLast) == 0 || !failedLast) {
            archive->CurrentDir = saved;
            return -1;
        }
    } else {
        Archive_MakeSearchName(archive->CodePage, path, length, &name);
    }
    ARCHIVE_DIR_RECORD dir;
    if (ReadDirRecord(archive, archive->CurrentDir, &dir)) {
        ARCHIVE_FILE_RECORD file;
        for (uint64_t i = 0; i < dir.EntryCount &&
                             ReadFileRecord(archive, dir.FirstFileOffset + i * ARCHIVE_FILE_RECORD_BYTES, &file);
             ++i) {
            if (IsDirectory(file) || !NameMatches(archive, file.NameOffset, &name)) continue;
            if (!EntryIsSound(archive, archive->CurrentDir, file)) continue;
            // The directory is handed out with the record because a member's key cannot be made
            // without it.
            if (dirOut) *dirOut = archive->CurrentDir;
            if (fileOut) *fileOut = file;
            result = 0;
            break;
        }
    }
    archive->CurrentDir = saved;
    return result;
}

// position is where the stored bytes start in the archive, while bytes is the unpacked size; for a
// packed member the two do not describe the same range. Either pointer may be null, and on failure
// neither is written.
int Archive_GetFileInfo(ARCHIVE* archive, int codePage, const void* path, int64_t* position, int64_t* bytes) {
    char converted[PATH_BYTES];
    String_Convert(path, -1, codePage, converted, sizeof converted, archive->CodePage);
    ARCHIVE_FILE_RECORD file;
    ARCHIVE_STORED_LAYOUT layout;
    if (Archive_FindFileRecord(archive, converted, nullptr, &file) != 0 || !Archive_GetStoredLayout(archive, file, &layout)) {
        return -1;
    }
    if (position) *position = int64_t(layout.Start);
    if (bytes) *bytes = int64_t(file.DataSize);
    return 0;
}

// With one-byte units, "DATA\*.PNG" splits after byte 5 into "DATA" and "*.PNG", and "\*.PNG" into
// "\" and "*.PNG". Without a separator or colon the directory is empty and the whole pattern is
// the name.
void Archive_SplitFindPath(const char* pattern, int codePage, char* directory, size_t directoryBufferBytes, char* name,
                           size_t nameBufferBytes) {
    const size_t patternBytes = TextBytes(pattern, codePage);
    size_t split = 0;  // just after the last separator or colon
    bool found = false;
    for (size_t i = 0; i < patternBytes;) {
        int bytes;
        const uint32_t code = CodeAt(pattern + i, codePage, &bytes);
        i += size_t(bytes);
        if (IsSeparator(code) || code == ':') {
            split = i;
            found = true;
        }
    }
    const int unitBytes = CharCode_GetUnitSize(codePage) > 0 ? CharCode_GetUnitSize(codePage) : 1;
    auto copy = [&](char* out, size_t outBytes, const char* from, size_t bytes) {
        if (outBytes < size_t(unitBytes)) return;
        // A part that is too long is cut to whole units with room for the terminator. A buffer too
        // small even for the terminator is left untouched.
        if (bytes > outBytes - size_t(unitBytes)) bytes = outBytes - size_t(unitBytes);
        bytes -= bytes % size_t(unitBytes);
        Base_MemCopy(out, from, bytes);
        Base_MemFill(out + bytes, 0, size_t(unitBytes));
    };
    // The directory part keeps its separator when it is the root alone.
    size_t directoryBytes = 0;
    if (found) {
        directoryBytes = split;
        int bytes;
        // Drops the separator unless it is the whole directory part; without this exception the
        // root would turn into an empty path, which Archive_FindFirst takes as the current
        // directory.
        if (split > size_t(unitBytes) || !IsSeparator(CodeAt(pattern, codePage, &bytes))) directoryBytes -= size_t(unitBytes);
    }
    copy(directory, directoryBufferBytes, pattern, directoryBytes);
    copy(name, nameBufferBytes, pattern + split, patternBytes - split);
}

// Returns 0 for a match and -1 otherwise. '?' stands for one character, '*' for any run, even an
// empty one. Letters must agree exactly, so callers pass both texts upper-cased.
int Archive_MatchWildcard(const char* name, const char* pattern, int codePage) {
    int nb, pb;
    while (true) {
        uint32_t pc = CodeAt(pattern, codePage, &pb);
        if (pc == '*') {
            while (pc == '*') {
                pattern += pb;
                pc = CodeAt(pattern, codePage, &pb);
            }
            // A '*' at the end of the pattern accepts whatever is left of the name.
            if (pc == 0) return 0;
            // Up to the first following occurrence only.
            uint32_t nc;
            // For "A.B.TXT" against "*.TXT" this stops at the first '.', and the comparison then
            // fails on B against T; no later '.' is tried.
            while ((nc = CodeAt(name, codePage, &nb)) != pc) {
                if (nc == 0) return -1;
                name += nb;
            }
            continue;
        }
        const uint32_t nc = CodeAt(name, codePage, &nb);
        // The name has to end together with the pattern, so "AB" does not match "A".
        if (pc == 0) return nc == 0 ? 0 : -1;
        if (nc == 0 || (pc != '?' && pc != nc)) return -1;
        pattern += pb;
        name += nb;
    }
}

// Returns null both for a directory that cannot be entered and for a listing without a match.
// Otherwise info already holds the first entry, and the result must be given to Archive_FindClose.
ARCHIVE_FIND* Archive_FindFirst(ARCHIVE* archive, const char* pattern, FIND_INFO* info) {
    FinishPending(archive);
    auto* find = static_cast<ARCHIVE_FIND*>(Memory_AllocZeroed(sizeof(ARCHIVE_FIND), ReaderSourcePath, __LINE__));
    if (find == nullptr) return nullptr;
    char directory[PATH_BYTES];
    Archive_SplitFindPath(pattern, archive->CodePage, directory, sizeof directory, find->Pattern, sizeof find->Pattern);
    UpperCase(directory, archive->CodePage);
    // Archive_FindNext compares with the upper-cased names, so a pattern left in lower case would
    // find nothing.
    UpperCase(find->Pattern, archive->CodePage);
    const uint64_t saved = archive->CurrentDir;
    // An empty directory part means the current directory. It must not reach ChangeDirectoryCore,
    // which would look up an empty name and fail.
    if (TextBytes(directory, archive->CodePage) > 0 &&
        ChangeDirectoryCore(archive, directory, 0, nullptr, nullptr) != 0) {
        archive->CurrentDir = saved;
        Memory_Free(find);
        return nullptr;
    }
    find->Archive = archive;
    // The listing keeps its own directory offset, so the caller may change the current directory
    // between calls without disturbing it.
    find->Directory = archive->CurrentDir;
    archive->CurrentDir = saved;
    if (Archive_FindNext(find, info) != 0) {
        Memory_Free(find);
        return nullptr;
    }
    return find;
}

// NextIndex is the whole state of the listing: first the entries of the table, then "." and "..".
// Returns -1 when nothing more matches, and info is left as it was.
int Archive_FindNext(ARCHIVE_FIND* find, FIND_INFO* info) {
    ARCHIVE* archive = find->Archive;
    FinishPending(archive);
    ARCHIVE_DIR_RECORD dir;
    if (!ReadDirRecord(archive, find->Directory, &dir)) return -1;
    const bool isRoot = dir.ParentOffset == ARCHIVE_NONE;
    // No more entries than the block can hold: a damaged count near 2^64
    // would make the index wrap round and the listing start over.
    const uint64_t entries = std::min<uint64_t>(dir.EntryCount, archive->Header.InfoSize / ARCHIVE_FILE_RECORD_BYTES);
    // The root has no parent and so lists no "..". A subdirectory with 5 entries has total 7:
    // index 5 is "." and index 6 is "..".
    const uint64_t total = entries + (isRoot ? 1 : 2);
    const int cp = archive->CodePage;
    for (; find->NextIndex < total; ++find->NextIndex) {
        const uint64_t index = find->NextIndex;
        if (index >= entries) {
            const char* dots = index == entries ? "." : "..";
            char converted[16];
            // The pattern is in the archive's code page, so the dots are converted to it before
            // they are compared.
            String_Convert(dots, -1, CHAR_CODE_ASCII, converted, sizeof converted, cp);
            if (Archive_MatchWildcard(converted, find->Pattern, cp) != 0) continue;
            Base_MemFill(info, 0, sizeof *info);
            String_Convert(dots, -1, CHAR_CODE_ASCII, info->Name, sizeof info->Name, DefaultWideFormat);
            info->IsDirectory = 1;
            // Returning skips the loop's own increment; without this one the next call would
            // report the same entry again.
            ++find->NextIndex;
            return 0;
        }
        ARCHIVE_FILE_RECORD file;
        if (!ReadFileRecord(archive, dir.FirstFileOffset + index * ARCHIVE_FILE_RECORD_BYTES, &file)) {
            find->NextIndex = entries;  // a damaged table ends the listing
            continue;
        }
        uint16_t units;
        const uint8_t* entry = NameEntry(archive, file.NameOffset, &units);
        if (entry == nullptr) continue;
        char upper[PATH_BYTES];
        char written[PATH_BYTES];
        const size_t limit = PATH_BYTES - 4;
        size_t bytes = Archive_StoredNameBytes(entry + 4, size_t(units) * 4, cp);
        if (bytes > limit) bytes = limit;
        Base_MemCopy(upper, entry + 4, bytes);
        Base_MemFill(upper + bytes, 0, 4);
        if (Archive_MatchWildcard(upper, find->Pattern, cp) != 0) continue;
        // Comes after the pattern test, so a damaged entry is logged only by listings that would
        // have shown it.
        if (!EntryIsSound(archive, find->Directory, file)) continue;
        // The match used the upper-cased form; the name reported is the written one, which follows
        // it directly.
        const uint8_t* asWritten = entry + 4 + size_t(units) * 4;
        bytes = Archive_StoredNameBytes(asWritten, size_t(units) * 4, cp);
        if (bytes > limit) bytes = limit;
        Base_MemCopy(written, asWritten, bytes);
        Base_MemFill(written + bytes, 0, 4);
        Base_MemFill(info, 0, sizeof *info);
        String_Convert(written, -1, cp, info->Name, sizeof info->Name, DefaultWideFormat);
        info->IsDirectory = IsDirectory(file) ? 1 : 0;
        info->Size = info->IsDirectory ? 0 : int64_t(file.DataSize);
        ToLocalDate(file.CreationTime, &info->CreationTime);
        ToLocalDate(file.LastWriteTime, &info->LastWriteTime);
        ++find->NextIndex;
        return 0;
    }
    return -1;
}

// Frees the listing only; the archive stays open. Null is accepted.
int Archive_FindClose(ARCHIVE_FIND* find) {
    if (find != nullptr) Memory_Free(find);
    return 0;
}

// ---- Member streams --------------------------------------------------------

namespace {

// Reads a member's stored bytes into an allocated buffer, descrambled.
uint8_t* ReadStoredBytes(ARCHIVE_STREAM* stream, const ARCHIVE_STORED_LAYOUT& layout) {
    // Returns null on failure; otherwise the caller frees the buffer. The bytes are still packed,
    // just no longer scrambled.
    ARCHIVE* archive = stream->Archive;
    auto* stored = static_cast<uint8_t*>(Memory_Alloc(size_t(layout.Length) + 1, ReaderSourcePath, __LINE__));
    if (stored == nullptr) return nullptr;
    bool ok;
    if (archive->Image != nullptr) {
        Base_MemCopy(stored, archive->Image + layout.Start, size_t(layout.Length));
        ok = true;
    } else {
        ok = PlainStream_Seek(stream->FileStream, int64_t(layout.Start), 0) == 0 &&
             PlainStream_Read(stored, 1, size_t(layout.Length), stream->FileStream) == layout.Length;
        // Recorded so that ArchiveStream_Read can tell whether the file is already at the place it
        // wants.
        stream->FileStreamPosition = layout.Start + layout.Length;
    }
    // An image has been descrambled in place unless KeepScrambled is set, and applying the key
    // again would undo that. Bytes from the file are still scrambled as stored.
    const bool scrambled = !stream->NotScrambled && (archive->Image == nullptr || archive->KeepScrambled);
    if (ok && scrambled) Archive_KeyXor(stored, layout.Length, stream->File.DataSize, stream->Key);
    if (!ok) {
        Memory_Free(stored);
        return nullptr;
    }
    return stored;
}

// Huffman-decodes the stored bytes into T bytes at `out`.
bool DecodeHuffman(const uint8_t* stored, const ARCHIVE_STORED_LAYOUT& layout, uint64_t huffmanSize, uint8_t* out) {
    // Without a split, the Huffman data must decode to exactly Covered bytes; any other length
    // counts as damage.
    if (!layout.Split) return Archive_HuffmanDecode(stored, size_t(huffmanSize), out, size_t(layout.Covered)) == int64_t(layout.Covered);
    // In a split member only the first and last span bytes are coded, and the middle follows the
    // coded part as is. With Covered 1000 and span 100, 200 bytes are decoded: 100 go to the
    // start, 100 to offset 900, and 800 are copied to offset 100. Covered must be at least 2 *
    // span.
    const uint64_t span = layout.SpanBytes;
    auto* ends = static_cast<uint8_t*>(Memory_Alloc(size_t(2 * span) + 1, ReaderSourcePath, __LINE__));
    if (ends == nullptr) return false;
    const bool ok = Archive_HuffmanDecode(stored, size_t(huffmanSize), ends, size_t(2 * span)) == int64_t(2 * span);
    if (ok) {
        Base_MemCopy(out, ends, size_t(span));
        Base_MemCopy(out + layout.Covered - span, ends + span, size_t(span));
        Base_MemCopy(out + span, stored + huffmanSize, size_t(layout.Covered - 2 * span));
    }
    Memory_Free(ends);
    return ok;
}

// Undoes Huffman first and LZ second; a member may have either or both. On failure Decoded may
// stay allocated, and ArchiveStream_Terminate releases it.
bool DecodeMember(ARCHIVE_STREAM* stream, const ARCHIVE_STORED_LAYOUT& layout) {
    const ARCHIVE_FILE_RECORD& file = stream->File;
    uint8_t* stored = ReadStoredBytes(stream, layout);
    if (stored == nullptr) return false;
    stream->Decoded = static_cast<uint8_t*>(Memory_Alloc(size_t(file.DataSize) + 1, ReaderSourcePath, __LINE__));
    bool ok = stream->Decoded != nullptr;
    uint8_t* lzInput = stored;
    uint8_t* huffmanOut = nullptr;
    if (ok && layout.Huffman) {
        // With LZ still to come the Huffman output needs a buffer of its own; otherwise it is
        // already the member's data and goes straight to Decoded.
        huffmanOut = layout.LZ ? static_cast<uint8_t*>(Memory_Alloc(size_t(layout.Covered) + 1, ReaderSourcePath, __LINE__))
                               : stream->Decoded;
        ok = huffmanOut != nullptr && DecodeHuffman(stored, layout, file.HuffmanSize, huffmanOut);
        lzInput = huffmanOut;
    }
    if (ok && layout.LZ) {
        ok = Archive_LZDecode(lzInput, size_t(file.PackedSize), stream->Decoded, size_t(file.DataSize)) ==
             int64_t(file.DataSize);
    }
    // huffmanOut may be Decoded itself, which the stream keeps, so it is freed only when it is a
    // separate buffer.
    if (huffmanOut != nullptr && huffmanOut != stream->Decoded) Memory_Free(huffmanOut);
    Memory_Free(stored);
    return ok;
}

}  // namespace

// The stream keeps a pointer to the archive and uses its header and image on later reads, so it
// must be terminated before the archive is closed.
int ArchiveStream_Initialize(ARCHIVE_STREAM* stream, ARCHIVE* archive, const char* path, int asyncFlag) {
    Base_MemFill(stream, 0, sizeof *stream);
    FinishPending(archive);
    uint64_t dirOffset;
    ARCHIVE_STORED_LAYOUT layout;
    if (Archive_FindFileRecord(archive, path, &dirOffset, &stream->File) != 0 ||
        !Archive_GetStoredLayout(archive, stream->File, &layout)) {
        return -1;
    }
    stream->Archive = archive;
    stream->ASyncFlag = asyncFlag;
    stream->NotScrambled = archive->NotScrambled;
    if (archive->Image == nullptr) {
        // Each stream opens the file for itself, so that several members can be read in turn
        // without moving each other's position.
        stream->FileStream = PlainStream_Open(archive->Path, 0, 1, 0);
        if (stream->FileStream == 0) return -1;
    }
    if (!stream->NotScrambled) {
        char keyText[ARCHIVE_FILE_KEY_TEXT_BYTES];
        // Needs the directory found above, since the member's key covers the names of its
        // directories.
        const int length = Archive_BuildFileKeyString(archive, dirOffset, &stream->File, keyText);
        Archive_MakeKey(keyText, size_t(length), stream->Key);
    }
    // A packed member is decoded whole right here, so reads and seeks become plain copies. A
    // member that is not packed is fetched piece by piece in ArchiveStream_Read.
    if ((layout.LZ || layout.Huffman) && !DecodeMember(stream, layout)) {
        ArchiveStream_Terminate(stream);
        return -1;
    }
    return 0;
}

// EndFlag is set by the call that finds nothing left, not by the one that takes the last byte.
// With size 100 and position 90, a request for 20 returns 10; the next returns 0 and sets the
// flag.
size_t ArchiveStream_Read(ARCHIVE_STREAM* stream, void* buffer, size_t bytes) {
    if (stream->EndFlag) return 0;
    const uint64_t size = stream->File.DataSize;
    if (stream->Position >= size) {
        stream->EndFlag = 1;
        return 0;
    }
    if (bytes > size - stream->Position) bytes = size_t(size - stream->Position);
    ARCHIVE* archive = stream->Archive;
    const uint64_t start = archive->Header.DataStart + stream->File.DataOffset + stream->Position;
    if (stream->Decoded != nullptr) {
        Base_MemCopy(buffer, stream->Decoded + stream->Position, bytes);
    } else if (archive->Image != nullptr) {
        Base_MemCopy(buffer, archive->Image + start, bytes);
        // The key position is DataSize plus the position in the member, so a read can start
        // anywhere: with size 100 and position 10 it is 110.
        if (archive->KeepScrambled && !stream->NotScrambled) Archive_KeyXor(buffer, bytes, size + stream->Position, stream->Key);
    } else {
        // Reading on from where the last read ended needs no seek.
        if (stream->FileStreamPosition != start) {
            if (PlainStream_Seek(stream->FileStream, int64_t(start), 0) != 0) return 0;
        }
        bytes = PlainStream_Read(buffer, 1, bytes, stream->FileStream);
        // Counted by what was really read, so after a short read both positions still agree with
        // the file.
        stream->FileStreamPosition = start + bytes;
        if (!stream->NotScrambled) Archive_KeyXor(buffer, bytes, size + stream->Position, stream->Key);
    }
    stream->EndFlag = 0;
    stream->Position += bytes;
    return bytes;
}

// Origin 1 counts from the current position, 2 from the end, and any other value from the start.
// The target is clamped to 0 and size instead of failing, so the result is always 0.
int ArchiveStream_Seek(ARCHIVE_STREAM* stream, int64_t offset, int origin) {
    const auto size = int64_t(stream->File.DataSize);
    int64_t base = 0;
    if (origin == 1) base = int64_t(stream->Position);
    else if (origin == 2) base = size;
    // base is never negative, so the sum can overflow only upwards; such an offset ends at the
    // member's end through the clamp below.
    int64_t target = offset > INT64_MAX - base ? INT64_MAX : base + offset;
    if (target < 0) target = 0;
    if (target > size) target = size;
    stream->Position = uint64_t(target);
    // Cleared even when the target is the end; the next read then finds nothing left and sets it
    // again.
    stream->EndFlag = 0;
    return 0;
}

int64_t ArchiveStream_Tell(ARCHIVE_STREAM* stream) { return int64_t(stream->Position); }

// Reads finish before they return, whatever ASyncFlag says, so a stream is always idle.
int ArchiveStream_IdleCheck(ARCHIVE_STREAM* stream) { return 1; }

// Also cleans up after a failed decode. The stream is left zeroed, so a second call does nothing
// and a later read returns 0, as DataSize is 0, before the archive pointer is used.
int ArchiveStream_Terminate(ARCHIVE_STREAM* stream) {
    if (stream->Decoded != nullptr) Memory_Free(stream->Decoded);
    if (stream->FileStream != 0) PlainStream_Close(stream->FileStream);
    Base_MemFill(stream, 0, sizeof *stream);
    return 0;
}

}  // namespace Tovix
