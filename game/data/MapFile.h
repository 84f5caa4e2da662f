// A map file: the map's name, tile set, size, three layers of tile cells and
// its events with their pages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/EventCommand.h"

constexpr int32_t MAP_LAYER_COUNT = 3;
constexpr int32_t MAP_EMPTY_CELL = 100000;
constexpr int32_t MAP_TEXT_BYTES = 512;
constexpr int32_t MAP_RESERVED_BLOCK_BYTES = 5120;
// The kind byte after the header's reserved value: a map file holds one of
// these two.
constexpr uint8_t MAP_KIND_E = 'e';
constexpr uint8_t MAP_KIND_F = 'f';
// What the writer stores around the records. The reader steps over them
// without looking, as the player always has, so a file with other values
// there still reads.
constexpr int32_t MAP_RESERVED_VALUE = 0;  // before the kind byte and after each event's start marker
constexpr uint8_t MAP_EVENT_START_MARKER = 0x6F;
constexpr uint8_t MAP_EVENT_END_MARKER = 0x70;
constexpr uint8_t MAP_END_MARKER = 0x66;
// Limits on a stored size: a map larger than this cannot be a real one and
// would only exhaust memory (the layers need not be stored in the file).
constexpr int32_t MAP_MAX_SIDE = 10000;
constexpr int64_t MAP_MAX_CELLS = 4194304;

struct Game_MapHeader {
    Game_MapHeader();
    std::string Name;
    std::u16string NameWide;
    int32_t TilesetNumber = 0;
    int32_t Width = 20;
    int32_t Height = 15;
    int32_t EventCount = 0;
    bool operator==(const Game_MapHeader&) const = default;
};

struct Game_MapEventData {
    int32_t Id = -1;
    std::string Name;
    std::u16string NameWide;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t PageCount = 1;
    std::vector<uint8_t> ExtraBytes;
    // One default page, made in place (a braced list would copy it).
    std::vector<Game_EventPage> Pages = std::vector<Game_EventPage>(1);
    bool operator==(const Game_MapEventData&) const = default;
};

// layers[layer][x][y]
using Game_MapLayers = std::vector<std::vector<std::vector<int32_t>>>;

struct Game_MapData {
    Game_MapData();
    std::vector<uint8_t> ReservedBlock;
    Game_MapHeader Header;
    Game_MapLayers Layers;
    std::vector<Game_MapEventData> Events;  // ascending id, equal ids in file order
};

// Reads DataFolder + name. False when it cannot be opened (a message box),
// is no map file or is damaged (a message box naming the file as passed;
// the record then holds a new map's defaults).
bool ReadMapFile(Game_MapData* map, const std::string& name);
// The same over bytes in memory; `path` names them as the opened path would.
bool ReadMapBytes(Game_MapData* map, const std::string& name, const uint8_t* data, size_t bytes, const std::string& path);
// Whether a stored width and height are within the limits above; the
// reader refuses a map of any other size.
bool MapSizeIsUsable(int32_t width, int32_t height);
// Whether the player can move onto a map of that size: the reader's
// limits, and at least one cell each way.
bool MapSizeIsPlayable(int32_t width, int32_t height);
// The message box of a map that cannot be moved to (damaged, no map file,
// or nothing the player can use), naming the file as the map entry gives it.
void ShowMapTransferError(const std::string& name);
// Three layers of the header's width x height, every cell empty. Sizes
// outside the limits give empty layers.
void ResizeMapLayers(Game_MapData* map);
// The index of the first event with the id, or -1.
int32_t FindMapEventIndex(const Game_MapData& map, int32_t eventId);
