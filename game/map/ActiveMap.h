// The current map: its tile set and cells, the events built from it, the
// view scroll, shake and zoom, loop flags, tile flags and tags, and the
// parallel common events that run while it is active.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/MapFile.h"
#include "data/Tileset.h"
#include "map/MapEvent.h"

struct Game_SaveBuffer;
template <typename Record>
struct Game_SaveField;

constexpr int32_t MAP_AUTOTILE_IMAGE_COUNT = 31;
constexpr int32_t MAP_FRAME_COUNTER_PERIOD = 2400000;
constexpr int32_t MAP_NO_MAP = -1;
// Tile flags (one int32 per tile index).
constexpr int32_t TILE_BLOCK_DOWN = 0x1;   // whole-tile: lower edge; quarter: lower right
constexpr int32_t TILE_BLOCK_LEFT = 0x2;   // lower left
constexpr int32_t TILE_BLOCK_RIGHT = 0x4;  // upper right
constexpr int32_t TILE_BLOCK_UP = 0x8;     // upper left
constexpr int32_t TILE_BLOCK_ALL = 0xF;
constexpr int32_t TILE_BELOW_DECIDES_CELL = 0x10;
constexpr int32_t TILE_QUARTER_MODE = 0x20;
constexpr int32_t TILE_TALK_ACROSS = 0x80;
constexpr int32_t TILE_BELOW_DECIDES = 0x200;
// First save format with each part of the map's layout.
constexpr int32_t SAVE_FORMAT_MAP_CELLS = 105;
constexpr int32_t SAVE_FORMAT_VIEW_ZOOM = 114;
constexpr int32_t SAVE_FORMAT_15_AUTOTILES = 115;
constexpr int32_t SAVE_FORMAT_31_AUTOTILES = 138;
constexpr int32_t SAVE_FORMAT_INT32_TILE_FLAGS = 100;

// A parallel common event of the map: the common event's index and at most
// one runner.
struct Game_ParallelCommonEvent {
    int32_t CommonIndex = 0;
    std::vector<Game_EventRunner> Runners;
};

struct Game_ActiveMap {
    Game_ActiveMap();  // InitActiveMap

    Game_Tileset Tileset;
    Game_MapData MapData;
    int32_t MapId = MAP_NO_MAP;
    int32_t ScrollX = 0;
    int32_t ScrollY = 0;
    int32_t ScrollDirectionX = 6;
    int32_t ScrollDirectionY = 2;
    int32_t ScrollRemainX = 0;
    int32_t ScrollRemainY = 0;
    int32_t ScrollStepX = 4;
    int32_t ScrollStepY = 4;
    std::string TilesetImageName;
    std::vector<std::string> AutotileImageNames = std::vector<std::string>(MAP_AUTOTILE_IMAGE_COUNT);
    uint8_t PageRefreshRequested = 0;
    std::vector<uint8_t> TileTags;
    std::vector<int32_t> TileFlags;
    std::vector<int32_t> TileFlagsOriginal;
    std::vector<Game_Event> Events;
    std::vector<Game_ParallelCommonEvent> ParallelCommonEvents;
    int32_t FrameCounter = 0;
    uint8_t LoopX = 0;
    uint8_t LoopY = 0;
    int32_t MapShakeOffsetX = 0;
    int32_t MapShakeOffsetY = 0;
    int32_t MapShakeAmplitudeX = 0;
    int32_t MapShakeSpeedX = 0;
    int32_t MapShakeAmplitudeY = 0;
    int32_t MapShakeSpeedY = 0;
    int32_t MapShakeFramesX = 0;
    int32_t MapShakeFramesY = 0;
    int32_t MapShakeValueX = 0;
    int32_t MapShakeValueY = 0;
    int32_t MapShakeDirectionX = 0;
    int32_t MapShakeDirectionY = 0;
    std::vector<int32_t> ExtraList;
    Game_TilesetList TilesetList;
    int32_t ViewTargetX = 0;
    int32_t ViewStartX = 0;
    int32_t ViewTargetY = 0;
    int32_t ViewStartY = 0;
    int32_t ViewTargetZoom = 100;
    int32_t ViewStartZoom = 100;
    int32_t ViewDuration = 0;
    int32_t ViewFrames = 0;
    int32_t ViewX = 0;
    int32_t ViewY = 0;
    int32_t ViewZoom = 100;
    std::map<std::string, int32_t> EventNameIndex;
    // Set when a save held no cells: the frame loop reloads the layers.
    uint8_t LayersNeedReload = 0;
    // Grows whenever Events is rebuilt, so code that ran an event's
    // commands can tell that the event it held is gone.
    uint32_t EventsGeneration = 0;
};

// The map of the running game.
extern Game_ActiveMap ActiveMap;

void ResetActiveMap(Game_ActiveMap& map);
// A save loaded into the running game: the map's live events and parallel
// common events go (a new generation, so that nothing holds on to them).
void DropActiveMapEvents(Game_ActiveMap& map);
// Loads the map of the system database's map entry and builds its events.
// A map that cannot be read, has no size or names no known tile set ends
// the game (scene state -1).
void CreateMapEvents(Game_ActiveMap& map, int32_t mapId);
void ReloadMapLayers(Game_ActiveMap& map, int32_t mapId);
// Takes the tile set of the game's list: its images, tags and flags (an
// index outside the list changes nothing).
void ChangeActiveMapTileset(Game_ActiveMap& map, int32_t tilesetIndex);
int32_t GetMapWidth(const Game_ActiveMap& map);
int32_t GetMapHeight(const Game_ActiveMap& map);
// The tile index at a half-cell position (wrapped into the map); 0 is empty.
int32_t GetMapCell(const Game_ActiveMap& map, int32_t x, int32_t y, int32_t layer);
// The stored value of a layer's cell (wrapped into the map): a base tile
// below 100000, an autotile from there on.
int32_t GetMapCellValue(const Game_ActiveMap& map, int64_t column, int64_t row, int32_t layer);
// The flags of a tile index; an index outside the table gives none and
// sets *inTable false.
int32_t GetTileFlags(const Game_ActiveMap& map, int32_t tileIndex, bool* inTable);
void PlayMapSounds(Game_ActiveMap& map);
void StartMapScroll(Game_ActiveMap& map, int32_t dx, int32_t dy, int32_t speed);
void UpdateMapShake(Game_ActiveMap& map);
void RefreshMapEventPages(Game_ActiveMap& map);
void ReloadGameData(Game_ActiveMap& map);
void UpdateActiveMap(Game_ActiveMap& map);
// The saved fields in file order, with the formats that have them
// (ActiveMapSave.cpp).
extern const std::span<const Game_SaveField<Game_ActiveMap>> ActiveMapSaveFields;
bool WriteActiveMapToSave(Game_SaveBuffer& save, const Game_ActiveMap& map);
bool ReadActiveMapFromSave(Game_SaveBuffer& save, Game_ActiveMap& map, bool rebuild);
// The index of the event with the id in the map's list, or -1.
int32_t FindActiveMapEventIndex(const Game_ActiveMap& map, int32_t eventId);

// Passability on the active map (half-cell positions).
bool IsTileStepPassable(const Game_ActiveMap& map, int32_t x, int32_t y, int32_t direction, int32_t step);
bool IsCellPassable(const Game_ActiveMap& map, int32_t x, int32_t y);
bool CellHasFlag80(const Game_ActiveMap& map, int32_t x, int32_t y);
// The tag byte of a tile index; 0 outside the tag table.
uint8_t GetTileTag(const Game_ActiveMap& map, int32_t tile);
uint8_t GetCellTagValue(const Game_ActiveMap& map, int32_t x, int32_t y);
bool IsCellFreeOfEvents(const Game_ActiveMap& map, int32_t x, int32_t y);
