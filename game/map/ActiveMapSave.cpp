// The active map in save files: one field table in file order, walked by
// the generic writer and reader. The cells, the autotile names, the tile
// flags and the events have layouts of their own that change with the save
// format; the events are characters in their own table.
#include "data/GameFailureHooks.h"
#include "data/SaveFields.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/MapHooks.h"

namespace {

constexpr int32_t LAYERS_NOT_STORED = -1;
// Formats before the 31 autotiles keep a tile-flag table without the 16
// entries that follow the 16th.
constexpr int32_t OLD_FLAG_TABLE_SPLIT = 16;
// Autotile names of the formats before 15 and before 31 autotiles.
constexpr int32_t SAVE_FORMAT_7_AUTOTILES = 7;
constexpr int32_t SAVE_FORMAT_15_AUTOTILE_COUNT = 15;
// The smallest stored character: every fixed field of the oldest layout
// with an empty name and two empty routes.
constexpr int32_t CHARACTER_SAVE_MIN_BYTES = 72;

// A live load builds the saved map's events at once; the save's events are
// then read into them. A save without a map (made from values alone) builds
// none: the next frame's transfer takes the game to a map.
void BuildSavedMapEvents(Game_ActiveMap& map, bool rebuild) {
    if (rebuild && map.MapId != MAP_NO_MAP) CreateMapEvents(map, map.MapId);
}

// A map object without a map (a save made from values alone) stores the
// size 0 x 0 and no cells.
bool HoldsNoMap(int32_t width, int32_t height) { return width == 0 && height == 0; }

bool ReadLayers(Game_SaveBuffer& save, Game_ActiveMap& map, int32_t width, int32_t height) {
    if (!MapSizeIsPlayable(width, height) && !HoldsNoMap(width, height)) {
        save.Overrun = true;
        return false;
    }
    map.MapData.Header.Width = width;
    map.MapData.Header.Height = height;
    const int32_t first = save.ReadInt32();
    if (save.Overrun) return false;
    if (first == LAYERS_NOT_STORED) {
        ResizeMapLayers(&map.MapData);
        map.LayersNeedReload = 1;
        return true;
    }
    save.Position -= 4;
    // The cells must be there before room is made for them.
    if (!save.CanHold(int64_t(MAP_LAYER_COUNT) * width * height, 4)) return false;
    // A column keeps its storage; it is cut or grown to the stored cells,
    // never emptied first (every cell is written at once).
    map.MapData.Layers.resize(MAP_LAYER_COUNT);
    for (std::vector<std::vector<int32_t>>& layer : map.MapData.Layers) {
        layer.resize(size_t(width));
        for (std::vector<int32_t>& column : layer) {
            if (column.size() > size_t(height)) column.resize(size_t(height));
            if (!save.ReadInt32Over(&column, height)) return false;
        }
    }
    map.LayersNeedReload = 0;
    return true;
}

// The size, then the three layers column by column, or a marker when the
// game leaves cells out of saves (the map file is read again on loading).
bool ReadCells(Game_SaveBuffer& save, Game_ActiveMap& map, bool) {
    const int32_t width = save.ReadInt32();
    const int32_t height = save.ReadInt32();
    return !save.Overrun && ReadLayers(save, map, width, height);
}

// A column the layers hold whole goes in one step; any other cell by cell
// (a missing cell is written empty).
void WriteColumn(Game_SaveBuffer& save, const Game_ActiveMap& map, int32_t layer, int32_t x, int32_t height) {
    const Game_MapLayers& layers = map.MapData.Layers;
    if (size_t(layer) < layers.size() && size_t(x) < layers[size_t(layer)].size() &&
        layers[size_t(layer)][size_t(x)].size() == size_t(height)) {
        save.WriteInt32Run(layers[size_t(layer)][size_t(x)].data(), height);
        return;
    }
    for (int32_t y = 0; y < height; ++y) save.WriteInt32(GetMapCellValue(map, x, y, layer));
}

void WriteCells(Game_SaveBuffer& save, const Game_ActiveMap& map) {
    const int32_t width = GetMapWidth(map);
    const int32_t height = GetMapHeight(map);
    save.WriteInt32(width);
    save.WriteInt32(height);
    if (MapHooks.SystemValues().LeaveCellsOutOfSaves) {
        save.WriteInt32(LAYERS_NOT_STORED);
        return;
    }
    for (int32_t layer = 0; layer < MAP_LAYER_COUNT; ++layer) {
        for (int32_t x = 0; x < width; ++x) WriteColumn(save, map, layer, x, height);
    }
}

bool ReadAutotileNames(Game_SaveBuffer& save, Game_ActiveMap& map, bool) {
    const int32_t format = save.FormatNumber;
    const int32_t names = format < SAVE_FORMAT_15_AUTOTILES   ? SAVE_FORMAT_7_AUTOTILES
                          : format < SAVE_FORMAT_31_AUTOTILES ? SAVE_FORMAT_15_AUTOTILE_COUNT
                                                              : MAP_AUTOTILE_IMAGE_COUNT;
    map.AutotileImageNames.resize(MAP_AUTOTILE_IMAGE_COUNT);
    for (int32_t i = 0; i < names; ++i) {
        if (!save.ReadLongText(&map.AutotileImageNames[size_t(i)])) return false;
    }
    return true;
}

void WriteAutotileNames(Game_SaveBuffer& save, const Game_ActiveMap& map) {
    const std::vector<std::string>& names = map.AutotileImageNames;
    for (size_t i = 0; i < size_t(MAP_AUTOTILE_IMAGE_COUNT); ++i) {
        save.WriteLongText(i < names.size() ? names[i] : std::string());
    }
}

bool ReadTileFlags(Game_SaveBuffer& save, Game_ActiveMap& map, bool) {
    const int32_t count = save.ReadInt32();
    const bool bytes = save.FormatNumber < SAVE_FORMAT_INT32_TILE_FLAGS;
    if (!save.CanHold(count, bytes ? 1 : 4)) return false;
    map.TileFlags.resize(size_t(count));
    for (int32_t& flags : map.TileFlags) flags = bytes ? save.ReadByte() : save.ReadInt32();
    if (save.FormatNumber < SAVE_FORMAT_31_AUTOTILES && count > OLD_FLAG_TABLE_SPLIT) {
        map.TileFlags.insert(map.TileFlags.begin() + OLD_FLAG_TABLE_SPLIT, OLD_FLAG_TABLE_SPLIT, 0);
    }
    return !save.Overrun;
}

void WriteTileFlags(Game_SaveBuffer& save, const Game_ActiveMap& map) { save.WriteInt32List(map.TileFlags); }

// The cells as the writer stores them: the size, then the three layers
// column by column (none for a map object without a map).
void DescribeCells(Game_SaveTextIo& io, Game_ActiveMap& map) {
    Game_MapHeader& header = map.MapData.Header;
    DescribeSaveNumber(io, "Width", header.Width);
    DescribeSaveNumber(io, "Height", header.Height);
    io.Require(MapSizeIsPlayable(header.Width, header.Height) || HoldsNoMap(header.Width, header.Height),
               "a map's sides run from 1 to the largest map the player takes (or both are 0: no map)");
    DescribeSaveList(io, "Layers", map.MapData.Layers, MAP_LAYER_COUNT, [&](std::vector<std::vector<int32_t>>& layer) {
        DescribeSaveList(io, "Columns", layer, MAP_MAX_SIDE,
                         [&](std::vector<int32_t>& column) { DescribeSaveNumbers(io, "Cells", column, MAP_MAX_SIDE); });
    });
}

void DescribeAutotileNames(Game_SaveTextIo& io, Game_ActiveMap& map) {
    DescribeSaveTexts(io, "AutotileImageNames", map.AutotileImageNames, MAP_AUTOTILE_IMAGE_COUNT);
}

void DescribeTileFlags(Game_SaveTextIo& io, Game_ActiveMap& map) { DescribeSaveNumbers(io, "TileFlags", map.TileFlags); }

void WarnFewerEvents() {
    ShowErrorWindow(
        LookupMessageText(u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
        LookupMessageText(u"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
        LookupMessageText(u"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
}

// An event the list gains from the save. A saved game's map (not rebuilt)
// only holds what the file stores: its new events carry no pages.
Game_Event& AddSavedEvent(Game_ActiveMap& map, bool rebuild) {
    return rebuild ? map.Events.emplace_back() : map.Events.emplace_back(Game_Event::SavedOnly{});
}

// A save with more events than the map now has grows the list (and warns
// on a live load); events past the saved count keep their fresh state. Each
// new event is made just before it is read, while it is still in the cache
// (room for all is made first, so none moves while read); a read that fails
// still leaves the list at the saved count.
bool ReadEvents(Game_SaveBuffer& save, Game_ActiveMap& map, bool rebuild) {
    const int32_t count = save.ReadInt32();
    if (!save.CanHold(count, CHARACTER_SAVE_MIN_BYTES)) return false;
    const size_t held = map.Events.size();
    if (held < size_t(count)) {
        map.Events.reserve(size_t(count));
        ++map.EventsGeneration;
        if (rebuild) WarnFewerEvents();
    }
    for (size_t i = 0; i < size_t(count); ++i) {
        Game_Event& event = i < held ? map.Events[i] : AddSavedEvent(map, rebuild);
        if (ReadCharacterFromSave(save, event)) continue;
        while (map.Events.size() < size_t(count)) AddSavedEvent(map, rebuild);
        return false;
    }
    return true;
}

void WriteEvents(Game_SaveBuffer& save, const Game_ActiveMap& map) {
    save.WriteInt32(int32_t(map.Events.size()));
    for (const Game_Event& event : map.Events) WriteCharacterToSave(save, event);
}

void DescribeEvents(Game_SaveTextIo& io, Game_ActiveMap& map) {
    DescribeSaveList(io, "Events", map.Events, size_t(INT32_MAX), [&](Game_Event& event) {
        DescribeSaveRecord<Game_Character>(io, "Event", CharacterSaveFields, event);
    });
}

// Saves before the 15 autotiles hold no tile set of their own: the map's
// one is taken from the game's list again, with its flags.
void TakeOldSaveTileset(Game_ActiveMap& map, bool) {
    const int32_t index = map.MapData.Header.TilesetNumber;
    if (index < 0 || index >= int32_t(map.TilesetList.Tilesets.size())) return;
    map.Tileset = map.TilesetList.Tilesets[size_t(index)];
    map.TileFlags = map.Tileset.Flags;
}

using M = Game_ActiveMap;

constexpr Game_SaveField<M> ACTIVE_MAP_FIELDS[] = {
    SaveField<&M::MapId>("MapId"),
    SaveStep<M>("BuildEvents", BuildSavedMapEvents),
    SaveField<&M::ScrollX>("ScrollX"),
    SaveField<&M::ScrollY>("ScrollY"),
    SaveCustom<M>("Cells", ReadCells, WriteCells, DescribeCells, SAVE_FORMAT_MAP_CELLS),
    SaveLongText<&M::TilesetImageName>("TilesetImageName"),
    SaveCustom<M>("AutotileImageNames", ReadAutotileNames, WriteAutotileNames, DescribeAutotileNames),
    SaveCustom<M>("TileFlags", ReadTileFlags, WriteTileFlags, DescribeTileFlags),
    SaveCustom<M>("Events", ReadEvents, WriteEvents, DescribeEvents),
    SaveField<&M::ViewTargetX>("ViewTargetX", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewStartX>("ViewStartX", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewTargetY>("ViewTargetY", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewStartY>("ViewStartY", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewTargetZoom>("ViewTargetZoom", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewStartZoom>("ViewStartZoom", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewDuration>("ViewDuration", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewFrames>("ViewFrames", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewX>("ViewX", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewY>("ViewY", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ViewZoom>("ViewZoom", SAVE_FORMAT_VIEW_ZOOM),
    SaveField<&M::ExtraList>("ExtraList", SAVE_FORMAT_FIRST, SAVE_FIELD_EXACT_COUNT),
    SaveStep<M>("OldSaveTileset", TakeOldSaveTileset, SAVE_FORMAT_FIRST, SAVE_FORMAT_15_AUTOTILES - 1),
};

}  // namespace

const Game_SaveFieldTable<Game_ActiveMap> ActiveMapSaveFields = ACTIVE_MAP_FIELDS;

bool WriteActiveMapToSave(Game_SaveBuffer& save, const Game_ActiveMap& map) {
    WriteSaveFields<Game_ActiveMap>(save, ActiveMapSaveFields, map);
    return !save.Overrun;
}

bool ReadActiveMapFromSave(Game_SaveBuffer& save, Game_ActiveMap& map, bool rebuild) {
    return ReadSaveFields<Game_ActiveMap>(save, ActiveMapSaveFields, map, rebuild);
}
