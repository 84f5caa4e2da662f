// Tile sets: the images a map's cells are drawn from, and a tag and flags per
// tile, read from BasicData/TileSetData.dat in any of its four formats and
// upgraded to the numbering of the newest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Game_DataFileCursor;

constexpr int32_t TILESET_IMAGE_COUNT = 32;
constexpr int32_t TILESET_TEXT_BYTES = 1024;
constexpr int32_t TILESET_LATEST_FORMAT = 4;

enum : uint8_t {
    TILESET_VERSION_FORMAT1 = 0xCF,
    TILESET_VERSION_FORMAT4 = 0xD2,
    TILESET_END = 0xCF,
    TILESET_CHECK = 0xFF,
};

struct Game_Tileset {
    Game_Tileset();
    std::string Name;
    std::u16string NameWide;
    std::vector<std::string> Images;
    std::vector<std::u16string> ImagesWide;
    std::vector<uint8_t> Tags;
    std::vector<int32_t> Flags;
    bool operator==(const Game_Tileset&) const = default;
};

// The format of the file last read, 1 to 4.
extern int32_t TilesetFormatVersion;

// One record at the cursor in the current format; false when it is damaged.
bool ReadTileset(Game_DataFileCursor& cursor, Game_Tileset* tileset);

struct Game_TilesetList {
    std::vector<Game_Tileset> Tilesets{Game_Tileset()};
    // DataFolder + "BasicData/TileSetData.dat"; 1 read, 0 not read. A
    // damaged file leaves the list as it was.
    int32_t ReadTilesetFile();
    int32_t ReadTilesetBytes(const uint8_t* data, size_t bytes, const std::string& path);
};
