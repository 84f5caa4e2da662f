/*
 * Reads the tile set file through the shared data file cursor and lifts older records to the
 * newest layout. The file's version byte sets a global format number, which each record is then
 * read and upgraded by, so it has to be set before the first record. Records are gathered in a
 * separate list, and a file whose records cannot all be read leaves the list in use alone.
 */
#include "data/Tileset.h"

#include <algorithm>
#include <utility>

#include "data/DataFile.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "common/GameFolders.h"

int32_t TilesetFormatVersion = TILESET_LATEST_FORMAT;

namespace {

// Name, eight images, check, tag count, separator and flag count.
constexpr int64_t MIN_RECORD_BYTES = 9 * 4 + 1 + 4 + 1 + 4;
constexpr int32_t FLAG_SHARED_A = 0x10;
constexpr int32_t FLAG_SHARED_B = 0x100;
constexpr int32_t FLAG_UPGRADED = 0x200;

// Inserts zeros before an index; a shorter list gets them at its end.
template <typename T>
void InsertZeros(std::vector<T>& list, size_t index, size_t count) {
    list.insert(list.begin() + long(std::min(index, list.size())), count, T(0));
}

// The steps build on each other: an entry at index 8 of a format 1 or 2 file moves to 16 and then
// to 32, and a format 3 entry at 16 moves to 32. Entries 0 to 7 keep their index.
void UpgradeToLatest(Game_Tileset* tileset) {
    if (TilesetFormatVersion <= 2) {
        InsertZeros(tileset->Tags, 8, 8);
        InsertZeros(tileset->Flags, 8, 8);
        for (int32_t& flag : tileset->Flags) {
            // A flag of 0x10 becomes 0x210 here; the zeros just inserted stay 0.
            if ((flag & (FLAG_SHARED_A | FLAG_SHARED_B)) != 0) flag |= FLAG_UPGRADED;
        }
    }
    if (TilesetFormatVersion <= 3) {
        InsertZeros(tileset->Tags, 16, 16);
        InsertZeros(tileset->Flags, 16, 16);
    }
}

void ShowTilesetFileError() {
    ShowGameMessageBox(LookupMessageText(u"タイルセットデータの読み込みに失敗しました"), LookupMessageText(u"ファイル読み込みエラー"));
}

}  // namespace

Game_Tileset::Game_Tileset() : Images(TILESET_IMAGE_COUNT), ImagesWide(TILESET_IMAGE_COUNT), Tags(32), Flags(32, 0) {
    for (size_t i = 0; i < Tags.size(); ++i) Tags[i] = uint8_t(i);
}

bool ReadTileset(Game_DataFileCursor& cursor, Game_Tileset* tileset) {
    tileset->Name = cursor.ReadText(TILESET_TEXT_BYTES);
    // Image names past the stored count take no bytes from the file and are set empty.
    const int32_t stored = TilesetFormatVersion >= 4 ? 32 : TilesetFormatVersion >= 3 ? 16 : 8;
    for (int32_t i = 0; i < TILESET_IMAGE_COUNT; ++i) {
        tileset->Images[size_t(i)] = i < stored ? cursor.ReadText(TILESET_TEXT_BYTES) : std::string();
    }
    if (cursor.ReadByte() != TILESET_CHECK && !cursor.Failed) {
        ShowGameMessageBox(LookupMessageText(u"タイルセットのロードに失敗しました、ファイル破損の可能性があります"), "");
    }
    const int32_t tagCount = cursor.ReadInt32();
    if (!cursor.CanHold(tagCount, 1)) return false;
    tileset->Tags.resize(size_t(tagCount));
    for (uint8_t& tag : tileset->Tags) tag = cursor.ReadByte();
    cursor.Skip(1);
    const int32_t flagCount = cursor.ReadInt32();
    // Format 1 flags are single bytes, so they can carry 0x10 but not 0x100.
    const int32_t flagBytes = TilesetFormatVersion == 1 ? 1 : 4;
    if (!cursor.CanHold(flagCount, flagBytes)) return false;
    tileset->Flags.resize(size_t(flagCount));
    for (int32_t& flag : tileset->Flags) flag = flagBytes == 1 ? cursor.ReadByte() : cursor.ReadInt32();
    UpgradeToLatest(tileset);
    return !cursor.Failed;
}

int32_t Game_TilesetList::ReadTilesetFile() {
    const std::string path = DataFolder + "BasicData/TileSetData.dat";
    if (!DataFileCursor.Load(path.c_str())) return 0;
    return ReadTilesetBytes(nullptr, 0, path);
}

int32_t Game_TilesetList::ReadTilesetBytes(const uint8_t* data, size_t bytes, const std::string& path) {
    Game_DataFileCursor& cursor = DataFileCursor;
    // With null data the cursor keeps the bytes it already holds, which is how ReadTilesetFile
    // hands over the loaded file.
    if (data != nullptr) cursor.Assign(data, bytes);
    const bool headerRead = cursor.ReadHeader(DATA_FILE_TILESET);
    const uint8_t version = cursor.ReadByte();
    if (!headerRead || cursor.Failed || version < TILESET_VERSION_FORMAT1 || version > TILESET_VERSION_FORMAT4) {
        cursor.Release();
        return 0;
    }
    // Version 0xCF gives format 1 and 0xD2 gives format 4.
    TilesetFormatVersion = version - TILESET_VERSION_FORMAT1 + 1;
    const int32_t count = cursor.ReadInt32();
    // A refused count leaves the list empty and skips the record loop, so it ends in the
    // damaged-file branch below.
    bool readAll = cursor.CanHold(count, MIN_RECORD_BYTES);
    std::vector<Game_Tileset> read(readAll ? size_t(count) : 0);
    for (size_t i = 0; readAll && i < read.size(); ++i) readAll = ReadTileset(cursor, &read[i]);
    const uint8_t end = cursor.ReadByte();
    if (!readAll || cursor.Failed) {
        // A damaged file: the tile sets in use stay.
        cursor.Release();
        ShowTilesetFileError();
        return 0;
    }
    Tilesets = std::move(read);
    if (end != TILESET_END) {
        cursor.Release();
        ShowTilesetFileError();
        return 0;
    }
    const bool verified = cursor.VerifyChecksum(path.c_str());
    cursor.Release();
    return verified ? 1 : 0;
}
