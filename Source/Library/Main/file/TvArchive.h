// Read-only archives: the format and its codecs (key derivation, scrambling,
// LZ and Huffman decoding), the archive reader with its member streams, and
// the archive-aware file layer that lets a directory be replaced by an
// archive file beside it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvFile.h"

namespace Tovix {

// ---- Format ----------------------------------------------------------------

constexpr uint16_t ARCHIVE_VERSION = 8;
constexpr uint64_t ARCHIVE_NONE = ~uint64_t(0);
constexpr int ARCHIVE_KEY_BYTES = 7;
constexpr int ARCHIVE_KEY_TEXT_MAX = 63;
constexpr const char* ARCHIVE_DEFAULT_KEY_TEXT = "KVOPZQHN";
constexpr uint32_t ARCHIVE_FLAG_NOT_SCRAMBLED = 1;
constexpr uint32_t ARCHIVE_FLAG_INFO_PLAIN = 2;
constexpr uint8_t ARCHIVE_HUFFMAN_WHOLE = 255;
constexpr uint64_t ARCHIVE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr int ARCHIVE_FILE_RECORD_BYTES = 72;
constexpr int ARCHIVE_DIR_RECORD_BYTES = 32;
constexpr int ARCHIVE_FILE_KEY_TEXT_BYTES = 2048;

struct ARCHIVE_HEADER {
    char Magic[2];  // "TV"
    uint16_t Version;
    uint32_t InfoSize;  // decoded information block
    uint64_t DataStart;
    uint64_t InfoFileOffset;
    uint64_t FileTableOffset;
    uint64_t DirTableOffset;
    uint32_t CodePage;
    uint32_t Flags;
    uint8_t HuffmanSpan;  // in KB, or ARCHIVE_HUFFMAN_WHOLE
    uint8_t Reserved[15];
};
static_assert(sizeof(ARCHIVE_HEADER) == 64, "the header is 64 bytes on disk");

struct ARCHIVE_FILE_RECORD {
    uint64_t NameOffset;
    uint64_t Attributes;
    uint64_t CreationTime;
    uint64_t LastAccessTime;
    uint64_t LastWriteTime;
    uint64_t DataOffset;  // directories: their directory record
    uint64_t DataSize;
    uint64_t PackedSize;   // ARCHIVE_NONE when not LZ-packed
    uint64_t HuffmanSize;  // ARCHIVE_NONE when not Huffman-coded
};
static_assert(sizeof(ARCHIVE_FILE_RECORD) == ARCHIVE_FILE_RECORD_BYTES);

struct ARCHIVE_DIR_RECORD {
    uint64_t FileRecordOffset;
    uint64_t ParentOffset;  // ARCHIVE_NONE for the root
    uint64_t EntryCount;
    uint64_t FirstFileOffset;
};
static_assert(sizeof(ARCHIVE_DIR_RECORD) == ARCHIVE_DIR_RECORD_BYTES);

// The comparable form of one name: its length in 4-byte units, its parity and
// the zero-padded upper-cased bytes.
constexpr int ARCHIVE_SEARCH_NAME_BYTES = 1024;
struct ARCHIVE_SEARCH_NAME {
    uint16_t Length;
    uint16_t Parity;
    uint8_t Text[ARCHIVE_SEARCH_NAME_BYTES];
};

// Largest output of one LZ code byte: escape, command and length bytes give
// at most 8,195 bytes from three stored bytes.
constexpr uint64_t ARCHIVE_LZ_MAX_EXPANSION = 2732;

// a + b into *sum when neither passes the limit.
inline bool Archive_AddWithin(uint64_t a, uint64_t b, uint64_t limit, uint64_t* sum) {
    if (a > limit || b > limit - a) return false;
    *sum = a + b;
    return true;
}

// Whether the header's code page is taken as stored (else 932).
int Archive_EffectiveCodePage(uint32_t stored);

uint32_t Archive_CRC32(const void* data, size_t bytes);
void Archive_MakeKey(const char* keyText, size_t keyTextBytes, uint8_t key[ARCHIVE_KEY_BYTES]);
void Archive_KeyXor(void* buffer, uint64_t bytes, uint64_t keyPosition, const uint8_t key[ARCHIVE_KEY_BYTES]);

// The decoders check every read and write against the sizes given: a corrupt
// stream gives -1. With a null output only the header is read and the decoded
// size returned.
int64_t Archive_LZDecode(const void* packed, size_t packedBytes, void* output, size_t outputBytes);
int64_t Archive_HuffmanDecode(const void* coded, size_t codedBytes, void* output, size_t outputBytes);

// Bit reader of the Huffman header: most significant bit first.
struct ARCHIVE_BIT_READER {
    const uint8_t* Data;
    size_t Size;
    uint64_t BitPosition;
    int Overrun;  // set when a read went past the data
};
uint64_t Archive_HuffmanReadBits(ARCHIVE_BIT_READER* reader, int count);

// The code tree shared by the decoder and the archive builder: nodes 0-255
// are the symbols, 256-510 the inner nodes in order of creation, 510 the root.
constexpr int ARCHIVE_HUFFMAN_NODES = 511;
struct ARCHIVE_HUFFMAN_NODE {
    uint32_t Weight;
    int Parent;       // -1 while free
    int Children[2];  // -1 for leaves
};
void Archive_HuffmanBuildTree(const uint16_t weights[256], ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODES]);

struct ARCHIVE;
void Archive_MakeSearchName(int codePage, const void* text, size_t textBytes, ARCHIVE_SEARCH_NAME* out);
int Archive_BuildFileKeyString(const ARCHIVE* archive, uint64_t dirOffset, const ARCHIVE_FILE_RECORD* file,
                               char* buffer);

// ---- Reader ----------------------------------------------------------------

constexpr int ARCHIVE_PATH_CHARS = 1024;

// Damage that an archive's own structure reveals, found when it is opened:
// the open fails and ARCHIVE::Damage names it (ARCHIVE_DAMAGE_NONE when the
// open failed for another reason: no file, not an archive, no memory).
enum ARCHIVE_DAMAGE : int {
    ARCHIVE_DAMAGE_NONE = 0,
    ARCHIVE_DAMAGE_CUT_SHORT,   // the header or the information block passes the file's end
    ARCHIVE_DAMAGE_HEADER,      // the header's offsets and sizes disagree
    ARCHIVE_DAMAGE_INFO_BLOCK,  // the information block does not decode (or another key)
    ARCHIVE_DAMAGE_DIRECTORY,   // directory and file records disagree
    ARCHIVE_DAMAGE_NAME,        // a name entry is damaged
    ARCHIVE_DAMAGE_DATA_AREA,   // the members' stored bytes do not fill the data area
};
// The damage in English (tools) and as the log's line.
const char* Archive_DamageText(int damage);
const char16_t* Archive_DamageLogText(int damage);
// The header against the archive's size: the damage or ARCHIVE_DAMAGE_NONE.
int Archive_CheckHeader(const ARCHIVE_HEADER* header, uint64_t archiveBytes);
// The decoded information block as a whole: every directory and file record
// reached once from the root, names that match their search form, members
// stored one after another through the data area.
int Archive_CheckStructure(const ARCHIVE* archive);

// Bytes of one form of a stored name before its first zero unit, and whether
// it is empty, "." or "..": a name no path can address, or that leads back
// up the tree.
size_t Archive_StoredNameBytes(const uint8_t* name, size_t bytes, int codePage);
bool Archive_IsUnaddressableName(const uint8_t* name, size_t bytes, int codePage);

// The stored bytes of a member: plain, LZ-packed, Huffman-coded (whole or by
// its ends with the raw middle after the coded stream).
struct ARCHIVE_STORED_LAYOUT {
    uint64_t Start;    // in the archive
    uint64_t Length;   // stored bytes
    uint64_t Covered;  // bytes the Huffman coding covers (T)
    bool LZ, Huffman, Split;
    uint64_t SpanBytes;  // N KB when split
};
// False when the stored bytes pass the archive's end or the sizes are
// impossible for the codings.
bool Archive_GetStoredLayout(const ARCHIVE* archive, const ARCHIVE_FILE_RECORD& file, ARCHIVE_STORED_LAYOUT* layout);

struct ARCHIVE {
    ARCHIVE_HEADER Header;
    int CodePage;
    FILE_STREAM FileStream;  // file source
    uint8_t* Image;          // memory source
    uint8_t* Info;           // decoded information block (Header.InfoSize bytes)
    uint64_t CurrentDir;     // directory-table offset of the current directory
    char16_t Path[ARCHIVE_PATH_CHARS];
    int NotScrambled;
    uint8_t Key[ARCHIVE_KEY_BYTES];
    char KeyText[ARCHIVE_KEY_TEXT_MAX + 1];
    int KeyTextLength;
    int InMemory;
    int FromMemory;
    uint64_t ImageSize;
    int Copied;
    void* CallerImage;
    int KeepScrambled;
    int Pending;
    uint64_t ArchiveSize;  // bytes of the whole archive, for bounds checks
    int Damage;            // ARCHIVE_DAMAGE of a failed open
};

struct ARCHIVE_STREAM {
    ARCHIVE* Archive;
    ARCHIVE_FILE_RECORD File;
    uint8_t* Decoded;  // packed members, decoded at open
    FILE_STREAM FileStream;
    int NotScrambled;
    uint8_t Key[ARCHIVE_KEY_BYTES];
    int EndFlag;
    uint64_t Position;
    uint64_t FileStreamPosition;  // where FileStream stands
    int ASyncFlag;
};

struct ARCHIVE_FIND {
    ARCHIVE* Archive;
    char Pattern[1536];
    uint64_t Directory;
    uint64_t NextIndex;
};

void Archive_ClearRecord(ARCHIVE* archive);
int Archive_OpenFromFile(ARCHIVE* archive, const char16_t* path, const char* keyText);
int Archive_OpenFromFileKeptInMemory(ARCHIVE* archive, const char16_t* path, const char* keyText, int asyncFlag);
int Archive_OpenFromMemory(ARCHIVE* archive, void* image, uint64_t imageBytes, int copyFlag, int keepScrambledFlag,
                           const char* keyText, const char16_t* path);
int Archive_Close(ARCHIVE* archive);
int Archive_CloseAndClear(ARCHIVE* archive);
int Archive_CheckIdle(ARCHIVE* archive);
void* Archive_GetMemoryImage(ARCHIVE* archive);
// Paths are in the given code page (of the caller's text).
int Archive_GetFileInfo(ARCHIVE* archive, int codePage, const void* path, int64_t* position, int64_t* bytes);
int Archive_ChangeDirectory(ARCHIVE* archive, const char* path, int restoreOnFailure, ARCHIVE_SEARCH_NAME* failed);
int Archive_EnterSubDirectory(ARCHIVE* archive, const ARCHIVE_SEARCH_NAME* name);
int Archive_FindFileRecord(ARCHIVE* archive, const char* path, uint64_t* dirOut, ARCHIVE_FILE_RECORD* fileOut);
ARCHIVE_FIND* Archive_FindFirst(ARCHIVE* archive, const char* pattern, FIND_INFO* info);
int Archive_FindNext(ARCHIVE_FIND* find, FIND_INFO* info);
int Archive_FindClose(ARCHIVE_FIND* find);
void Archive_SplitFindPath(const char* pattern, int codePage, char* directory, size_t directoryBufferBytes, char* name,
                           size_t nameBufferBytes);
int Archive_MatchWildcard(const char* name, const char* pattern, int codePage);
void Archive_DescrambleTree(ARCHIVE* archive, uint64_t dirOffset);

// Member paths are in the archive's code page.
int ArchiveStream_Initialize(ARCHIVE_STREAM* stream, ARCHIVE* archive, const char* path, int asyncFlag);
size_t ArchiveStream_Read(ARCHIVE_STREAM* stream, void* buffer, size_t bytes);
int ArchiveStream_Seek(ARCHIVE_STREAM* stream, int64_t offset, int origin);
int64_t ArchiveStream_Tell(ARCHIVE_STREAM* stream);
int ArchiveStream_IdleCheck(ARCHIVE_STREAM* stream);
int ArchiveStream_Terminate(ARCHIVE_STREAM* stream);

// Built-in blobs: Base64 text with a length header, decoded in place.
int64_t Archive_TextToBinary(const char* text, void* output);
// A built-in blob carried as text over LZ-packed bytes, unpacked into a new
// block (Memory_Alloc) whose size goes to *bytes; null when the text is
// damaged. The text itself stays as it is.
uint8_t* Archive_UnpackBuiltInText(const char* text, size_t* bytes);

// ---- Archive-aware file layer ----------------------------------------------

constexpr int ARCHIVE_DIR_MAX_ARCHIVES = 4096;
constexpr int ARCHIVE_DIR_MAX_FILES = 32768;
constexpr uintptr_t ARCHIVE_DIR_STREAM_TAG = 0xF0000000u;

int ArchiveDir_Initialize();
int ArchiveDir_Terminate();
int ArchiveDir_SetArchiveExtension(const char16_t* extension);
void ArchiveDir_SetKeyString(const char* keyText);
void ArchiveDir_SetPlainFileFirst(int flag);

FILE_STREAM ArchiveDir_Open(const char16_t* path, int cacheFlag, int blockReadFlag, int asyncFlag);
int ArchiveDir_Close(FILE_STREAM stream);
int64_t ArchiveDir_Tell(FILE_STREAM stream);
int ArchiveDir_Seek(FILE_STREAM stream, int64_t offset, int origin);
size_t ArchiveDir_Read(void* buffer, size_t itemBytes, size_t count, FILE_STREAM stream);
int ArchiveDir_Eof(FILE_STREAM stream);
int ArchiveDir_IdleCheck(FILE_STREAM stream);
int ArchiveDir_IsInArchive(FILE_STREAM stream);
int ArchiveDir_ChangeDirectory(const char16_t* path);
int ArchiveDir_GetDirectory(char16_t* buffer);
int ArchiveDir_GetDirectoryN(char16_t* buffer, size_t bytes);
FIND_HANDLE ArchiveDir_FindFirst(const char16_t* pattern, FIND_INFO* info);
int ArchiveDir_FindNext(FIND_HANDLE find, FIND_INFO* info);
int ArchiveDir_FindClose(FIND_HANDLE find);

int ArchiveDir_OpenArchive(const char16_t* path, void* image, uint64_t imageBytes, int copyFlag, int keepScrambledFlag,
                           int hintIndex, int keptInMemoryFlag, int asyncFlag);
int ArchiveDir_ResolvePath(const char16_t* path, int* indexOut, char* innerPath, size_t innerPathBytes);
int ArchiveDir_FindOpenArchive(const char16_t* path, const void* image);
int ArchiveDir_CloseUnused(int allFlag);
int ArchiveDir_PreLoad(const char* path, int asyncFlag);
int ArchiveDir_ReleasePreLoad(const char* path);
// Reference count of an open archive (-1 when the slot is free); for tests.
int ArchiveDir_GetReferenceCount(int index);

extern const FILE_STREAM_TABLE ArchiveDirStreamTable;

}  // namespace Tovix
