/*
 * Builds the current map from its entry in the system database and moves it on frame by frame.
 * CreateMapEvents reads the map file, takes the tile set and builds the events, so the tile set
 * list must be filled first. UpdateActiveMap then serves page requests, moves scroll, shake and
 * zoom, and runs the events. Each place here that clears Events also raises EventsGeneration, by
 * which the frame loop notices that its events are gone.
 */
#include "map/ActiveMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/CommonEvent.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseLoad.h"
#include "map/EventRowIndex.h"
#include "map/MapArithmetic.h"
#include "map/MapText.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"

Game_ActiveMap ActiveMap;

namespace {

// The system database's map type and its items.
constexpr int32_t MAP_TYPE = 0;
constexpr int32_t MAP_ITEM_FILE = 0;
constexpr int32_t MAP_ITEM_BGM = 1;
constexpr int32_t MAP_ITEM_BGS = 2;
constexpr int32_t MAP_ITEM_LOOP = 3;
constexpr int32_t MAP_ITEM_PANORAMA = 4;
constexpr int32_t MAP_ITEM_BGM_FILE = 5;
constexpr int32_t MAP_ITEM_BGS_FILE = 6;
constexpr int32_t MAP_ITEM_PANORAMA_TEXT = 7;
// As a map item's value, sends the reader on to the text item that belongs to it: 5 for BGM, 6 for
// BGS, 7 for the panorama.
constexpr int32_t FROM_TEXT = -3;
constexpr int32_t LOOP_HORIZONTAL = 1;
constexpr int32_t LOOP_VERTICAL = 2;
constexpr int32_t LOOP_BOTH = 3;
constexpr int32_t SOUND_OPERATION_COMPLETE = -10;
constexpr int32_t SCENE_QUIT = -1;
constexpr int32_t SCROLL_SPEED_BY_DISTANCE = 8;
constexpr int32_t SCROLL_DISTANCE_LIMIT = 2000000000;
constexpr int32_t MAP_SHAKE_ENDLESS = 100000;
constexpr int32_t MAP_SHAKE_DIVISOR = 2048;

int32_t MapFieldCount() { return GetDatabaseFieldCount(SystemDatabase, MAP_TYPE); }

// Items count from 0, so item 3 needs a map type with at least four fields.
bool MapItemExists(int32_t item) { return MapFieldCount() > item; }

// The map record's usable shape: at least one cell, within the reader's
// limits, and a tile set the game has.
bool MapIsUsable(const Game_ActiveMap& map, const Game_MapData& data) {
    const int32_t tileset = data.Header.TilesetNumber;
    return MapSizeIsPlayable(data.Header.Width, data.Header.Height) && tileset >= 0 &&
           tileset < int32_t(map.TilesetList.Tilesets.size());
}

// A map that cannot be read or used ends the game; the reader reports its
// own refusals, a map it read but the game cannot use is reported the same.
bool ReadMapOfEntry(const Game_ActiveMap& map, int32_t mapId, Game_MapData* data) {
    const std::string name = GetDatabaseString(SystemDatabase, MAP_TYPE, mapId, MAP_ITEM_FILE);
    const bool read = ReadMapFile(data, name);
    if (read && MapIsUsable(map, *data)) return true;
    if (read) ShowMapTransferError(name);
    MapHooks.SetSceneState(SCENE_QUIT);
    return false;
}

void TakeTileset(Game_ActiveMap& map, int32_t index) {
    if (index < 0 || index >= int32_t(map.TilesetList.Tilesets.size())) return;
    map.Tileset = map.TilesetList.Tilesets[size_t(index)];
    const std::vector<std::string>& images = map.Tileset.Images;
    map.TilesetImageName = images.empty() ? std::string() : images[0];
    map.AutotileImageNames.assign(MAP_AUTOTILE_IMAGE_COUNT, std::string());
    // Image 0 is the base image, so autotile i comes from image i + 1. A set with 4 images fills
    // autotiles 0 to 2 and leaves the other 28 names empty.
    for (int32_t i = 0; i < MAP_AUTOTILE_IMAGE_COUNT && size_t(i) + 1 < images.size(); ++i) {
        map.AutotileImageNames[size_t(i)] = images[size_t(i) + 1];
    }
    map.TileTags = map.Tileset.Tags;
    map.TileFlags = map.Tileset.Flags;
    map.TileFlagsOriginal = map.TileFlags;
}

void ApplyMapPanorama(int32_t mapId) {
    if (MapFieldCount() < 5) return;
    const int32_t number = GetDatabaseInt(SystemDatabase, MAP_TYPE, mapId, MAP_ITEM_PANORAMA);
    Game_MapPanorama panorama;
    // From -1 up the value is handed over as the panorama number, with no text read.
    if (number >= -1) {
        panorama.Number = number;
        return MapHooks.SetPanorama(panorama, true, false);
    }
    // Values such as -2 end here and leave the panorama that is already showing.
    if (number != FROM_TEXT || MapFieldCount() < 8) return;
    std::string text = GetDatabaseString(SystemDatabase, MAP_TYPE, mapId, MAP_ITEM_PANORAMA_TEXT);
    // With CRLF line ends a '\r' would otherwise stay at the end of the file name.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (!text.empty()) {
        // Lines a short text leaves out read 0.
        const std::vector<std::string> lines = SplitLines(text);
        panorama.FileText = lines[0];
        panorama.SpeedX = lines.size() > 1 ? LeadingNumber(lines[1]) : 0;
        panorama.SpeedY = lines.size() > 2 ? LeadingNumber(lines[2]) : 0;
        panorama.FollowDivisor = lines.size() > 3 ? LeadingNumber(lines[3]) : 0;
    }
    panorama.TextChanged = panorama.FileText.empty() ? 0 : 1;
    MapHooks.SetPanorama(panorama, panorama.FileText.empty(), true);
}

void ApplyMapLoop(Game_ActiveMap& map, int32_t mapId) {
    // 1 loops the X axis, 2 the Y axis and 3 both; a missing item or another value loops neither.
    const int32_t loop = MapItemExists(MAP_ITEM_LOOP) ? GetDatabaseInt(SystemDatabase, MAP_TYPE, mapId, MAP_ITEM_LOOP) : 0;
    map.LoopX = (loop == LOOP_HORIZONTAL || loop == LOOP_BOTH) ? 1 : 0;
    map.LoopY = (loop == LOOP_VERTICAL || loop == LOOP_BOTH) ? 1 : 0;
}

void ReleaseParallelCommonEvents(Game_ActiveMap& map) {
    for (Game_ParallelCommonEvent& entry : map.ParallelCommonEvents) entry.Runners.clear();
    map.ParallelCommonEvents.clear();
}

// Moves one axis by one frame's step, in quarter pixels. The remaining distance shrinks by the
// full step even where the map edge holds the scroll, so a scroll against the edge still ends.
void ScrollAxis(int32_t* scroll, int32_t* remain, int32_t stepSize, int32_t direction, int32_t backward, int32_t cells,
                bool loops, int32_t screenSize) {
    if (*remain <= 0) return;
    // At least 1, so that a scroll always ends, and at most the rest, so that it lands exactly: 10
    // left at step 4 goes 4, 4, 2.
    const int64_t step = std::min<int64_t>(std::max(stepSize, 1), *remain);
    const int64_t span = int64_t(cells) * TileSize * 4;
    int64_t next = direction == backward ? int64_t(*scroll) - step : int64_t(*scroll) + step;
    if (loops && span > 0) {
        // Going forward a looping scroll may grow past the map; only one
        // about to leave int32 is brought back by whole map widths.
        if (direction == backward || next > INT32_MAX) next = WrapInto(next, span);
    } else {
        const int64_t visible = screenSize / std::max(1, ScreenMagnification);
        // The far edge of the map stops at the far edge of the screen: 20 cells of 32 pixels with
        // 320 visible stop at (640 - 320) * 4 = 1280.
        if (direction != backward) next = std::min(next, (int64_t(cells) * TileSize - visible) * 4);
        // Must follow the upper limit: a map smaller than the screen makes that limit negative,
        // and this holds the scroll at 0.
        next = std::max<int64_t>(next, 0);
    }
    *scroll = Saturate32(next);
    *remain = Saturate32(std::max<int64_t>(0, *remain - step));
}

void ShakeAxis(int32_t* value, int32_t* frames, int32_t* direction, int32_t amplitude, int32_t speed) {
    if (*frames <= 0 && *value == 0) return;
    // In double and held within a bound any int32 value can take, so huge
    // settings saturate instead of overflowing.
    constexpr double DELTA_BOUND = 8589934592.0;
    // Speed 5, amplitude 4, direction 1 and a FrameStep of 1 give 5 * 4 * 64 / 10 = 128 a frame. A
    // direction of 0, as after a reset, gives no movement.
    const double rawDelta = double(speed) * double(amplitude) * double(*direction) * 64.0 / std::max(1, FrameStep) / 10.0;
    const int64_t delta = int64_t(std::clamp(std::trunc(rawDelta), -DELTA_BOUND, DELTA_BOUND));
    const int64_t current = *value;
    // On the last frame and after it the value swings on until it would reach or cross 0, then
    // rests there: 100 with a delta of -128 becomes 0, not -28.
    if (*frames > 1 || current * (current + delta) > 0) {
        *value = Saturate32(current + delta);
    } else {
        *value = 0;
    }
    // The turn comes only after the limit is passed: amplitude 4 has the limit 512, so steps of
    // 128 reach 640 before the direction changes.
    if (*value > 128 * int64_t(amplitude)) *direction = -1;
    if (*value < -128 * int64_t(amplitude)) *direction = 1;
    // A count of 100000 or more never runs down, so such a shake goes on until the count is set
    // again.
    if (*frames >= 1 && *frames < MAP_SHAKE_ENDLESS) --*frames;
}

// Counts back from the target, so the last frame lands on it without rounding error. From 100 to
// 200 over 10 frames, 4 left gives 200 - 4 * 100 / 10 = 160. The duration must not be 0.
int32_t ViewStep(int32_t target, int32_t start, int64_t framesLeft, int64_t duration) {
    return Saturate32(target - framesLeft * (int64_t(target) - start) / duration);
}

void UpdateViewZoom(Game_ActiveMap& map) {
    if (map.ViewFrames > 0) {
        --map.ViewFrames;
        if (map.ViewFrames == 0) map.ViewStartZoom = map.ViewTargetZoom;
    }
    // Also keeps a duration of 0 away from the division in ViewStep.
    if (map.ViewFrames <= 0 || map.ViewDuration <= 0) {
        map.ViewX = map.ViewTargetX;
        map.ViewY = map.ViewTargetY;
        map.ViewZoom = map.ViewTargetZoom;
        return;
    }
    map.ViewX = ViewStep(map.ViewTargetX, map.ViewStartX, map.ViewFrames, map.ViewDuration);
    map.ViewY = ViewStep(map.ViewTargetY, map.ViewStartY, map.ViewFrames, map.ViewDuration);
    map.ViewZoom = ViewStep(map.ViewTargetZoom, map.ViewStartZoom, map.ViewFrames, map.ViewDuration);
}

// Cells are stored by layer, then column, then row. A negative index turns into a huge size_t, so
// the one upper check catches it too and the cell reads as empty.
int32_t CellOf(const Game_MapLayers& layers, int32_t layer, int32_t x, int32_t y) {
    if (size_t(layer) >= layers.size() || size_t(x) >= layers[size_t(layer)].size()) return MAP_EMPTY_CELL;
    const std::vector<int32_t>& column = layers[size_t(layer)][size_t(x)];
    return size_t(y) < column.size() ? column[size_t(y)] : MAP_EMPTY_CELL;
}

}  // namespace

Game_ActiveMap::Game_ActiveMap() { ResetActiveMap(*this); }

void DropActiveMapEvents(Game_ActiveMap& map) {
    map.Events.clear();
    ++map.EventsGeneration;
    map.ParallelCommonEvents.clear();
}

// Cells, tile set, loop flags and the remaining scroll stay as they were until CreateMapEvents
// sets them. The emptied parallel list makes that call build it anew.
void ResetActiveMap(Game_ActiveMap& map) {
    map.MapId = MAP_NO_MAP;
    map.ScrollX = map.ScrollY = 0;
    map.ViewTargetX = map.ViewStartX = map.ViewTargetY = map.ViewStartY = 0;
    map.ViewTargetZoom = map.ViewStartZoom = 100;
    map.ViewDuration = map.ViewFrames = 0;
    map.ViewX = map.ViewY = 0;
    map.ViewZoom = 100;
    map.PageRefreshRequested = 0;
    map.FrameCounter = 0;
    map.MapShakeOffsetX = map.MapShakeOffsetY = 0;
    map.MapShakeAmplitudeX = map.MapShakeSpeedX = map.MapShakeAmplitudeY = map.MapShakeSpeedY = 0;
    map.MapShakeFramesX = map.MapShakeFramesY = 0;
    map.MapShakeValueX = map.MapShakeValueY = 0;
    map.MapShakeDirectionX = map.MapShakeDirectionY = 0;
    map.Events.clear();
    ++map.EventsGeneration;
    ReleaseParallelCommonEvents(map);
    map.ExtraList.clear();
}

void CreateMapEvents(Game_ActiveMap& map, int32_t mapId) {
    map.MapId = mapId;
    // Read into a local first, so that a refused map leaves the present cells, tile set and events
    // in place; only MapId has changed by then.
    Game_MapData data;
    if (!ReadMapOfEntry(map, mapId, &data)) return;
    map.MapData = std::move(data);
    TakeTileset(map, map.MapData.Header.TilesetNumber);
    map.ScrollX = map.ScrollY = 0;
    map.PageRefreshRequested = 0;
    map.Events.clear();
    ++map.EventsGeneration;
    map.Events.reserve(map.MapData.Events.size());
    for (const Game_MapEventData& record : map.MapData.Events) map.Events.emplace_back(mapId, record);
    // Built only when empty, so parallel common events and their runners live on through a change
    // of map. Whoever needs them built from new records must empty the list first, as
    // ReloadGameData does.
    if (map.ParallelCommonEvents.empty()) {
        for (const Game_CommonEventRecord& common : CommonEventList) {
            // Only the low four bits hold the trigger kind: 0x13 counts as 3 and gets an entry.
            const int32_t kind = common.Trigger & 0x0F;
            if (kind != 2 && kind != 3) continue;
            Game_ParallelCommonEvent entry;
            entry.CommonIndex = common.Id;
            MapHooks.CheckCommonEventStart(entry.Runners, entry.CommonIndex);
            map.ParallelCommonEvents.push_back(std::move(entry));
        }
    }
    // A scroll still under way on the previous map must not go on in this one.
    map.ScrollRemainX = map.ScrollRemainY = 0;
    map.ScrollStepX = map.ScrollStepY = 4;
    ApplyMapPanorama(mapId);
    ApplyMapLoop(map, mapId);
    map.EventNameIndex.clear();
    // When two events share a name, the later record's id stays in the index.
    for (const Game_MapEventData& record : map.MapData.Events) map.EventNameIndex[record.Name] = record.Id;
}

// Reads the whole map file but takes only its cells; header, events and tile set stay. The reload
// flag falls only after a successful read.
void ReloadMapLayers(Game_ActiveMap& map, int32_t mapId) {
    map.MapId = mapId;
    Game_MapData data;
    if (!ReadMapOfEntry(map, mapId, &data)) return;
    map.MapData.Layers = std::move(data.Layers);
    map.LayersNeedReload = 0;
}

void ChangeActiveMapTileset(Game_ActiveMap& map, int32_t tilesetIndex) { TakeTileset(map, tilesetIndex); }

int32_t GetMapWidth(const Game_ActiveMap& map) { return map.MapData.Header.Width; }
int32_t GetMapHeight(const Game_ActiveMap& map) { return map.MapData.Header.Height; }

int32_t GetMapCell(const Game_ActiveMap& map, int32_t x, int32_t y, int32_t layer) {
    const int32_t width = GetMapWidth(map);
    const int32_t height = GetMapHeight(map);
    if (width < 1 || height < 1) return 0;
    // Wraps in half cells before halving, since -1 / 2 would give 0: at width 20, x = -1 becomes
    // 39 and then column 19.
    const int32_t column = WrapInto(x, 2 * int64_t(width)) / 2;
    const int32_t row = WrapInto(y, 2 * int64_t(height)) / 2;
    const int32_t cell = CellOf(map.MapData.Layers, layer, column, row);
    // Index 0 is empty, 1 to 31 are the autotiles and base tiles start at 32. Base tile 5 gives
    // 37, the autotile value 300012 gives 3 - 1 = 2, and MAP_EMPTY_CELL gives 0.
    return cell < MAP_EMPTY_CELL ? cell + 32 : cell / MAP_EMPTY_CELL - 1;
}

int32_t GetMapCellValue(const Game_ActiveMap& map, int64_t column, int64_t row, int32_t layer) {
    const int32_t width = GetMapWidth(map);
    const int32_t height = GetMapHeight(map);
    // Empty is MAP_EMPTY_CELL here, because this returns stored values; GetMapCell returns tile
    // indices, where empty is 0.
    if (width < 1 || height < 1) return MAP_EMPTY_CELL;
    return CellOf(map.MapData.Layers, layer, WrapInto(column, width), WrapInto(row, height));
}

// The index holds only until Events is rebuilt.
int32_t FindActiveMapEventIndex(const Game_ActiveMap& map, int32_t eventId) {
    for (size_t i = 0; i < map.Events.size(); ++i) {
        if (map.Events[i].Id == eventId) return int32_t(i);
    }
    return -1;
}

void PlayMapSounds(Game_ActiveMap& map) {
    const Game_MapSystemValues values = MapHooks.SystemValues();
    for (int32_t kind = 0; kind < 2; ++kind) {
        const int32_t item = kind == 0 ? MAP_ITEM_BGM : MAP_ITEM_BGS;
        const int32_t fileItem = kind == 0 ? MAP_ITEM_BGM_FILE : MAP_ITEM_BGS_FILE;
        const int32_t value = MapItemExists(item) ? GetDatabaseInt(SystemDatabase, MAP_TYPE, map.MapId, item) : -2;
        bool fromOperation = false;
        if (value >= -1) {
            MapHooks.PlayOrStopSound(kind, value, 5, 0, -1);
        } else if (value == FROM_TEXT && MapItemExists(fileItem)) {
            const std::string file = GetDatabaseString(SystemDatabase, MAP_TYPE, map.MapId, fileItem);
            const int32_t number = MapHooks.RunSoundOperation(kind, 5, 0, 100, 100, 0, file);
            const bool complete = number == SOUND_OPERATION_COMPLETE;
            // A result of -10 needs no play call for BGM. For BGS it is left out only if the
            // current BGS, taken before the loop, was already -3.
            const bool skip = kind == 0 ? complete : complete && values.CurrentBgs == FROM_TEXT;
            if (!skip) MapHooks.PlayOrStopSound(kind, number, 5, 0, -1);
            fromOperation = true;
        }
        MapHooks.ApplyMapSoundVolume(kind, 100, fromOperation);
    }
}

void StartMapScroll(Game_ActiveMap& map, int32_t dx, int32_t dy, int32_t speed) {
    map.ScrollDirectionX = dx > 0 ? 6 : 4;
    map.ScrollDirectionY = dy > 0 ? 2 : 8;
    // Widened first, because the absolute value of INT32_MIN does not fit an int32.
    const int64_t distanceX = std::llabs(int64_t(dx));
    const int64_t distanceY = std::llabs(int64_t(dy));
    map.ScrollRemainX = Saturate32(distanceX);
    map.ScrollRemainY = Saturate32(distanceY);
    const double distance = std::sqrt(double(distanceX) * double(distanceX) + double(distanceY) * double(distanceY));
    // Nothing to scroll: both remaining distances are 0, and the share below would divide by 0.
    if (distance <= 0.0) return;
    const int64_t perTile = 2 * int64_t(TileSize);
    double speedX = 0.0;
    double speedY = 0.0;
    if (speed == SCROLL_SPEED_BY_DISTANCE) {
        // The step grows with the distance. 100 straight along X with 16-pixel tiles gives 100 *
        // 32 = 3200, which ScrollAxis cuts to 100, so the scroll ends in one frame. The limit
        // keeps the product within 2000000000.
        speedX = double(std::min<int64_t>(distanceX, SCROLL_DISTANCE_LIMIT / perTile) * perTile);
        speedY = double(std::min<int64_t>(distanceY, SCROLL_DISTANCE_LIMIT / perTile) * perTile);
    } else {
        // Speeds double from one to the next, and the row closes over the special 8: speed 0 is 2,
        // 7 is 256 and 9 is 512.
        const int64_t power = speed <= 7 ? int64_t(speed) + 1 : int64_t(speed);
        speedX = speedY = std::ldexp(1.0, int(std::clamp<int64_t>(power, -64, 64)));
    }
    // Each axis gets its share of the speed, so both arrive at about the same time: 30 by 40 at
    // speed 4 (32) gives 19 and 25. The minimum of 1 keeps a very short axis moving.
    const auto stepOf = [&](int64_t axisDistance, double axisSpeed) {
        const double step = std::floor(double(axisDistance) / distance * axisSpeed);
        return step < 1.0 ? 1 : (step >= double(INT32_MAX) ? INT32_MAX : int32_t(step));
    };
    map.ScrollStepX = stepOf(distanceX, speedX);
    map.ScrollStepY = stepOf(distanceY, speedY);
}

void UpdateMapShake(Game_ActiveMap& map) {
    ShakeAxis(&map.MapShakeValueX, &map.MapShakeFramesX, &map.MapShakeDirectionX, map.MapShakeAmplitudeX,
              map.MapShakeSpeedX);
    ShakeAxis(&map.MapShakeValueY, &map.MapShakeFramesY, &map.MapShakeDirectionY, map.MapShakeAmplitudeY,
              map.MapShakeSpeedY);
}

void RefreshMapEventPages(Game_ActiveMap& map) {
    // Without a map no page is set up, but the request is still cleared.
    if (map.MapId >= 0) {
        for (Game_Event& event : map.Events) event.SetUpPage();
        for (Game_ParallelCommonEvent& entry : map.ParallelCommonEvents) {
            MapHooks.CheckCommonEventStart(entry.Runners, entry.CommonIndex);
        }
    }
    map.PageRefreshRequested = 0;
}

void ReloadGameData(Game_ActiveMap& map) {
    // CreateMapEvents sets the scroll to 0, so it is kept here and put back at the end.
    const int32_t scrollX = map.ScrollX;
    const int32_t scrollY = map.ScrollY;
    MapHooks.ReloadCommonEvents();
    Game_MapPanorama none;
    MapHooks.SetPanorama(none, true, false);
    // The changeable database is the running game's state: only the system
    // and user databases are read again (the notice on the screen says so).
    LoadAllDatabases(true);
    BuildDatabaseNameIndex();
    MapHooks.PrecompileCommonEvents();
    // Must come before CreateMapEvents, which checks the map's tile set number against this list
    // and copies the set from it.
    map.TilesetList.ReadTilesetFile();
    MapHooks.ResizeSoundTables();
    // Without this CreateMapEvents would find the list filled and keep entries made from the old
    // common events.
    ReleaseParallelCommonEvents(map);
    MapHooks.RestartMainRunner();
    LinkDatabases();
    CreateMapEvents(map, map.MapId);
    PlayMapSounds(map);
    map.ScrollX = scrollX;
    map.ScrollY = scrollY;
}

void UpdateActiveMap(Game_ActiveMap& map) {
    // Lives until the function returns, by the early return in the event loop as well.
    const Game_EventRowScope rowIndex;
    MapHooks.ResetFrameStepCount();
    // Comes before the event loop, so that events run this frame with their new pages.
    if (map.PageRefreshRequested) RefreshMapEventPages(map);
    const int32_t width = GetMapWidth(map);
    const int32_t height = GetMapHeight(map);
    // 4 (left) and 8 (up) are the backward directions that StartMapScroll sets.
    ScrollAxis(&map.ScrollX, &map.ScrollRemainX, map.ScrollStepX, map.ScrollDirectionX, 4, width, map.LoopX != 0,
               ScreenWidth);
    ScrollAxis(&map.ScrollY, &map.ScrollRemainY, map.ScrollStepY, map.ScrollDirectionY, 8, height, map.LoopY != 0,
               ScreenHeight);
    UpdateMapShake(map);
    const int64_t multiplier = MapShakeMultiplier();
    // Multiplied in 64 bits before dividing: a value of 4096 at multiplier 1 shifts the view by 2.
    map.MapShakeOffsetX = Saturate32(multiplier * map.MapShakeValueX / MAP_SHAKE_DIVISOR);
    map.MapShakeOffsetY = Saturate32(multiplier * map.MapShakeValueY / MAP_SHAKE_DIVISOR);
    UpdateViewZoom(map);
    const uint32_t generation = map.EventsGeneration;
    for (size_t i = 0; i < map.Events.size(); ++i) {
        UpdateMapEvent(map.Events[i]);
        // Leaves the whole frame, so the frame counter stands still; the break below still lets it
        // count.
        if (EventStopFlag) return;
        // The events were rebuilt under a command: none of the old ones is
        // left to update.
        if (generation != map.EventsGeneration) break;
    }
    map.FrameCounter = (map.FrameCounter + 1) % MAP_FRAME_COUNTER_PERIOD;
}

