// Whether an archive is whole, as far as its own structure can tell: the
// header's offsets and sizes against the file and each other, and the
// information block walked once from the root. The format carries no
// checksum, so the bytes of a member stored plain, the times and attributes
// of an entry and the letter case of a written name cannot be checked; what
// can be is checked before anything is read, so a damaged archive is refused
// as a whole instead of showing fewer members.
#include <algorithm>
#include <cstring>

#include "TvArchive.h"
#include "TvChar.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

constexpr const char* CheckSourcePath = "Source/Library/Main/TvArchiveCheck.cpp";
// The name table is padded to a multiple of 8 bytes before the file table.
constexpr uint64_t NAME_TABLE_ALIGNMENT = 8;

struct DAMAGE_ROW {
    int Damage;
    const char* Text;
    const char16_t* LogText;
};

// One row per damage, in the order of ARCHIVE_DAMAGE.
constexpr DAMAGE_ROW DamageRows[] = {
    {ARCHIVE_DAMAGE_NONE, "no damage found", u"アーカイブに破損は見つかりません\n"},
    {ARCHIVE_DAMAGE_CUT_SHORT, "the archive is cut short", u"アーカイブが途中で切れています\n"},
    {ARCHIVE_DAMAGE_HEADER, "the header's offsets and sizes disagree", u"アーカイブのヘッダーが壊れています\n"},
    {ARCHIVE_DAMAGE_INFO_BLOCK, "the information block does not decode: it is damaged, or the key is another",
     u"アーカイブの情報ブロックを復号できません（破損しているか、鍵が違います）\n"},
    {ARCHIVE_DAMAGE_DIRECTORY, "the directory and file records disagree", u"アーカイブのディレクトリ情報が壊れています\n"},
    {ARCHIVE_DAMAGE_NAME, "a name entry is damaged", u"アーカイブのファイル名情報が壊れています\n"},
    {ARCHIVE_DAMAGE_DATA_AREA, "the members' stored bytes do not fill the data area one after another",
     u"アーカイブのファイルデータの位置やサイズが壊れています\n"},
};

const DAMAGE_ROW& RowOf(int damage) {
    for (const DAMAGE_ROW& row : DamageRows) {
        if (row.Damage == damage) return row;
    }
    return DamageRows[0];
}

// Bit set over the records of one table.
class RecordMarks {
public:
    explicit RecordMarks(uint64_t count)
        : bits_(static_cast<uint8_t*>(Memory_AllocZeroed(size_t(count / 8 + 1), CheckSourcePath, __LINE__))) {}
    ~RecordMarks() { Memory_Free(bits_); }
    RecordMarks(const RecordMarks&) = delete;
    RecordMarks& operator=(const RecordMarks&) = delete;
    bool Valid() const { return bits_ != nullptr; }
    // False when it was marked before.
    bool Mark(uint64_t index) {
        const uint8_t bit = uint8_t(1u << (index % 8));
        if (bits_[index / 8] & bit) return false;
        bits_[index / 8] |= bit;
        return true;
    }

private:
    uint8_t* bits_;
};

struct STORED_SPAN {
    uint64_t Start, Length;
};

class StructureWalk {
public:
    explicit StructureWalk(const ARCHIVE* archive)
        : archive_(archive),
          header_(archive->Header),
          files_((header_.DirTableOffset - header_.FileTableOffset) / ARCHIVE_FILE_RECORD_BYTES),
          dirs_((uint64_t(header_.InfoSize) - header_.DirTableOffset) / ARCHIVE_DIR_RECORD_BYTES),
          fileMarks_(files_),
          dirMarks_(dirs_),
          pending_(static_cast<uint64_t*>(Memory_Alloc(size_t(dirs_ + 1) * 8, CheckSourcePath, __LINE__))),
          spans_(NewSpans(files_)),
          names_(NewSpans(files_)) {}
    ~StructureWalk() {
        Memory_Free(pending_);
        Memory_Free(spans_);
        Memory_Free(names_);
    }
    StructureWalk(const StructureWalk&) = delete;
    StructureWalk& operator=(const StructureWalk&) = delete;

    int Run() {
        if (!fileMarks_.Valid() || !dirMarks_.Valid() || pending_ == nullptr || spans_ == nullptr || names_ == nullptr) {
            return ARCHIVE_DAMAGE_DIRECTORY;  // more records than memory: no real archive
        }
        const ARCHIVE_DIR_RECORD root = Dir(0);
        if (root.ParentOffset != ARCHIVE_NONE) return ARCHIVE_DAMAGE_INFO_BLOCK;  // a wrong key shows here first
        dirMarks_.Mark(0);
        pending_[pendingCount_++] = 0;
        while (pendingCount_ > 0) {
            const uint64_t offset = pending_[--pendingCount_];
            const int damage = WalkDirectory(offset);
            if (damage != ARCHIVE_DAMAGE_NONE) return damage;
        }
        // Records no directory reaches are damage as well: a count was cut.
        if (filesSeen_ != files_ || dirsSeen_ != dirs_) return ARCHIVE_DAMAGE_DIRECTORY;
        if (!FollowEachOther(names_, files_, 0, header_.FileTableOffset, NAME_TABLE_ALIGNMENT)) return ARCHIVE_DAMAGE_NAME;
        return FollowEachOther(spans_, spanCount_, header_.DataStart, header_.InfoFileOffset, 1) ? ARCHIVE_DAMAGE_NONE
                                                                                              : ARCHIVE_DAMAGE_DATA_AREA;
    }

private:
    ARCHIVE_DIR_RECORD Dir(uint64_t offset) const {
        ARCHIVE_DIR_RECORD dir;
        std::memcpy(&dir, archive_->Info + header_.DirTableOffset + offset, sizeof dir);
        return dir;
    }

    int WalkDirectory(uint64_t offset) {
        ++dirsSeen_;
        const ARCHIVE_DIR_RECORD dir = Dir(offset);
        if (dir.EntryCount == 0) return ARCHIVE_DAMAGE_NONE;
        if (dir.FirstFileOffset % ARCHIVE_FILE_RECORD_BYTES != 0 || dir.EntryCount > files_ ||
            dir.FirstFileOffset / ARCHIVE_FILE_RECORD_BYTES > files_ - dir.EntryCount) {
            return ARCHIVE_DAMAGE_DIRECTORY;
        }
        for (uint64_t i = 0; i < dir.EntryCount; ++i) {
            const uint64_t index = dir.FirstFileOffset / ARCHIVE_FILE_RECORD_BYTES + i;
            if (!fileMarks_.Mark(index)) return ARCHIVE_DAMAGE_DIRECTORY;
            ++filesSeen_;
            ARCHIVE_FILE_RECORD file;
            std::memcpy(&file, archive_->Info + header_.FileTableOffset + index * ARCHIVE_FILE_RECORD_BYTES, sizeof file);
            if (!NameIsWhole(file.NameOffset)) return ARCHIVE_DAMAGE_NAME;
            names_[index] = STORED_SPAN{file.NameOffset, NameEntryBytes(file.NameOffset)};
            const int damage = (file.Attributes & ARCHIVE_ATTRIBUTE_DIRECTORY) != 0
                                   ? EnterLink(offset, index * ARCHIVE_FILE_RECORD_BYTES, file)
                                   : AddMember(file);
            if (damage != ARCHIVE_DAMAGE_NONE) return damage;
        }
        return ARCHIVE_DAMAGE_NONE;
    }

    // A subdirectory: its record names this directory as parent and the
    // entry as its own, and no other entry leads to it.
    int EnterLink(uint64_t parent, uint64_t fileOffset, const ARCHIVE_FILE_RECORD& file) {
        const uint64_t target = file.DataOffset;
        if (target % ARCHIVE_DIR_RECORD_BYTES != 0 || target / ARCHIVE_DIR_RECORD_BYTES >= dirs_ ||
            !dirMarks_.Mark(target / ARCHIVE_DIR_RECORD_BYTES)) {
            return ARCHIVE_DAMAGE_DIRECTORY;
        }
        const ARCHIVE_DIR_RECORD dir = Dir(target);
        if (dir.ParentOffset != parent || dir.FileRecordOffset != fileOffset) return ARCHIVE_DAMAGE_DIRECTORY;
        pending_[pendingCount_++] = target;
        return ARCHIVE_DAMAGE_NONE;
    }

    int AddMember(const ARCHIVE_FILE_RECORD& file) {
        ARCHIVE_STORED_LAYOUT layout;
        if (!Archive_GetStoredLayout(archive_, file, &layout)) return ARCHIVE_DAMAGE_DATA_AREA;
        spans_[spanCount_++] = STORED_SPAN{layout.Start, layout.Length};
        return ARCHIVE_DAMAGE_NONE;
    }

    // A name entry inside the name table whose search form (length, parity,
    // upper-cased text) is what its written form gives, and that a path can
    // address (not empty, "." or "..").
    bool NameIsWhole(uint64_t nameOffset) const {
        const uint64_t table = header_.FileTableOffset;
        uint64_t end;
        if (!Archive_AddWithin(nameOffset, 4, table, &end)) return false;
        const uint8_t* entry = archive_->Info + nameOffset;
        uint16_t units, parity;
        std::memcpy(&units, entry, 2);
        std::memcpy(&parity, entry + 2, 2);
        if (units == 0 || !Archive_AddWithin(end, uint64_t(units) * 8, table, &end)) return false;
        const size_t bytes = size_t(units) * 4;
        if (bytes > ARCHIVE_SEARCH_NAME_BYTES) return false;  // longer than any name a path holds
        const uint8_t* written = entry + 4 + bytes;
        const int cp = archive_->CodePage;
        if (Archive_IsUnaddressableName(written, bytes, cp)) return false;
        ARCHIVE_SEARCH_NAME search;
        Archive_MakeSearchName(cp, written, Archive_StoredNameBytes(written, bytes, cp), &search);
        return search.Length == units && search.Parity == parity && std::memcmp(search.Text, entry + 4, bytes) == 0;
    }

    uint64_t NameEntryBytes(uint64_t nameOffset) const {
        uint16_t units;
        std::memcpy(&units, archive_->Info + nameOffset, 2);
        return 4 + uint64_t(units) * 8;
    }

    static STORED_SPAN* NewSpans(uint64_t count) {
        return static_cast<STORED_SPAN*>(Memory_Alloc(size_t(count + 1) * sizeof(STORED_SPAN), CheckSourcePath, __LINE__));
    }

    // Spans that follow each other from `start` with no gap and no overlap,
    // ending at `end` or at most `alignment` - 1 bytes (padding) before it:
    // a size or an offset that changed shows as one or the other. Name
    // entries fill the name table this way and members' stored bytes the
    // data area.
    static bool FollowEachOther(STORED_SPAN* spans, uint64_t count, uint64_t start, uint64_t end, uint64_t alignment) {
        std::sort(spans, spans + count, [](const STORED_SPAN& a, const STORED_SPAN& b) {
            return a.Start != b.Start ? a.Start < b.Start : a.Length < b.Length;
        });
        uint64_t next = start;
        for (uint64_t i = 0; i < count; ++i) {
            if (spans[i].Start != next) return false;
            next += spans[i].Length;
        }
        return next <= end && end - next < alignment;
    }

    const ARCHIVE* archive_;
    const ARCHIVE_HEADER& header_;
    uint64_t files_, dirs_;
    RecordMarks fileMarks_, dirMarks_;
    uint64_t* pending_;
    STORED_SPAN* spans_;
    STORED_SPAN* names_;  // by file record
    uint64_t pendingCount_ = 0, spanCount_ = 0, filesSeen_ = 0, dirsSeen_ = 0;
};

}  // namespace

size_t Archive_StoredNameBytes(const uint8_t* name, size_t bytes, int codePage) {
    const int unit = CharCode_GetUnitSize(codePage) > 0 ? CharCode_GetUnitSize(codePage) : 1;
    size_t i = 0;
    for (; i + size_t(unit) <= bytes; i += size_t(unit)) {
        if (std::all_of(name + i, name + i + unit, [](uint8_t b) { return b == 0; })) break;
    }
    return i;
}

bool Archive_IsUnaddressableName(const uint8_t* name, size_t bytes, int codePage) {
    bytes = Archive_StoredNameBytes(name, bytes, codePage);
    if (bytes == 0) return true;
    char dot[16];
    String_Convert(".", -1, CHAR_CODE_ASCII, dot, sizeof dot, codePage);
    const size_t dotBytes =
        size_t(String_Length(codePage, dot)) * size_t(std::max(CharCode_GetUnitSize(codePage), 1));
    if (dotBytes == 0 || (bytes != dotBytes && bytes != 2 * dotBytes)) return false;
    for (size_t at = 0; at < bytes; at += dotBytes) {
        if (std::memcmp(name + at, dot, dotBytes) != 0) return false;
    }
    return true;
}

const char* Archive_DamageText(int damage) { return RowOf(damage).Text; }

const char16_t* Archive_DamageLogText(int damage) { return RowOf(damage).LogText; }

int Archive_CheckHeader(const ARCHIVE_HEADER* header, uint64_t archiveBytes) {
    if (header->InfoFileOffset > archiveBytes) return ARCHIVE_DAMAGE_CUT_SHORT;
    uint64_t infoEnd;
    if ((header->Flags & ARCHIVE_FLAG_INFO_PLAIN) != 0 &&
        !Archive_AddWithin(header->InfoFileOffset, header->InfoSize, archiveBytes, &infoEnd)) {
        return ARCHIVE_DAMAGE_CUT_SHORT;
    }
    // The data lies between the header and the information block; the name
    // table, the file table and the directory table fill the block in this
    // order, each table a whole number of records.
    const uint64_t info = header->InfoSize;
    const bool ordered = header->DataStart >= sizeof(ARCHIVE_HEADER) && header->DataStart <= header->InfoFileOffset &&
                         info >= ARCHIVE_DIR_RECORD_BYTES && header->FileTableOffset <= header->DirTableOffset &&
                         header->DirTableOffset <= info - ARCHIVE_DIR_RECORD_BYTES;
    if (!ordered || (header->DirTableOffset - header->FileTableOffset) % ARCHIVE_FILE_RECORD_BYTES != 0 ||
        (info - header->DirTableOffset) % ARCHIVE_DIR_RECORD_BYTES != 0) {
        return ARCHIVE_DAMAGE_HEADER;
    }
    return ARCHIVE_DAMAGE_NONE;
}

int Archive_CheckStructure(const ARCHIVE* archive) {
    if (archive->Info == nullptr) return ARCHIVE_DAMAGE_INFO_BLOCK;
    const int header = Archive_CheckHeader(&archive->Header, archive->ArchiveSize);
    if (header != ARCHIVE_DAMAGE_NONE) return header;
    StructureWalk walk(archive);
    return walk.Run();
}

bool Archive_GetStoredLayout(const ARCHIVE* archive, const ARCHIVE_FILE_RECORD& file, ARCHIVE_STORED_LAYOUT* layout) {
    layout->LZ = file.PackedSize != ARCHIVE_NONE;
    layout->Huffman = file.HuffmanSize != ARCHIVE_NONE;
    layout->Covered = layout->LZ ? file.PackedSize : file.DataSize;
    const uint8_t span = archive->Header.HuffmanSpan;
    layout->SpanBytes = uint64_t(span) * 1024;
    layout->Split = layout->Huffman && span != ARCHIVE_HUFFMAN_WHOLE && layout->Covered > 2 * layout->SpanBytes;
    if (!layout->Huffman) {
        layout->Length = layout->Covered;
    } else {
        layout->Length = file.HuffmanSize;
        if (layout->Split && !Archive_AddWithin(layout->Length, layout->Covered - 2 * layout->SpanBytes,
                                                archive->ArchiveSize, &layout->Length)) {
            return false;
        }
    }
    uint64_t end;
    if (!Archive_AddWithin(archive->Header.DataStart, file.DataOffset, archive->ArchiveSize, &layout->Start)) return false;
    if (!Archive_AddWithin(layout->Start, layout->Length, archive->ArchiveSize, &end)) return false;
    // Decoded sizes a valid stream of this length can reach, and that fit
    // in memory.
    if ((layout->LZ || layout->Huffman) && file.DataSize > SIZE_MAX / 2) return false;
    if (layout->LZ && file.DataSize > file.PackedSize * ARCHIVE_LZ_MAX_EXPANSION + 16) return false;
    if (layout->Huffman && !layout->Split && layout->Covered > file.HuffmanSize * 8) return false;
    if (layout->Split && 2 * layout->SpanBytes > file.HuffmanSize * 8) return false;
    return true;
}

}  // namespace Tovix
