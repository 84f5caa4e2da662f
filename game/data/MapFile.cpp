#include "data/MapFile.h"

#include <algorithm>
#include <utility>

#include "data/DataFile.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "common/GameFolders.h"

namespace {

constexpr int32_t NO_LAYERS_STORED = -1;

// The markers and the reserved value are stepped over unread (see MapFile.h).
void SkipMarker(Game_DataFileCursor& cursor) { cursor.Skip(sizeof(uint8_t)); }
void SkipReservedValue(Game_DataFileCursor& cursor) { cursor.Skip(sizeof(int32_t)); }

// The layers at the header's size, every cell read from the file, or empty
// when the file stores none. The columns are sized without being filled
// first: a stored layer overwrites every cell.
bool ReadLayers(Game_DataFileCursor& cursor, Game_MapData* map) {
    if (cursor.Remaining() >= 4) {
        const int32_t saved = cursor.Position;
        if (cursor.ReadInt32() == NO_LAYERS_STORED) {
            ResizeMapLayers(map);
            return true;
        }
        cursor.Position = saved;
    }
    const int64_t cells = int64_t(MAP_LAYER_COUNT) * map->Header.Width * map->Header.Height;
    if (!cursor.CanHold(cells, 4)) return false;
    // A column's cells are stored one after another: each column is sized
    // and copied in one walk over the layers (every cell was checked above).
    // Maps of one size follow each other, so nearly every column is as high
    // as this map's already and skips its resize (a call).
    const size_t height = size_t(map->Header.Height);
    map->Layers.resize(MAP_LAYER_COUNT);
    for (auto& layer : map->Layers) {
        layer.resize(size_t(map->Header.Width));
        for (auto& column : layer) {
            if (column.size() != height) column.resize(height);
            if (!cursor.ReadInt32Run(column.data(), int32_t(column.size()))) return false;
        }
    }
    return true;
}

// The events of the map read before are read over in place by the events
// of the map being read: an event, its pages, their routes and commands
// keep their storage (every field is read, or set to a new record's value
// where the reader sets none), so a map read over another allocates and
// frees far less than one read into new records. In place, the list keeps
// its storage too and no record is moved out of it and back.
const Game_MapEventData& NewEvent() {
    static const Game_MapEventData event;
    return event;
}

// A new record's value in the fields of a page the reader does not read;
// the route and the commands are read over whole. Set in place: a copy of a
// new page's fields took the copy's checks for every page read.
void ClearUnreadPageFields(Game_EventPage& page) {
    page.GraphicFileWide.clear();
    page.ExtraBytes.assign(EVENT_PAGE_NEW_EXTRA_BYTES, 0);
}

// Event `index`, the next to be read: the one the list held there with
// the fields the reader does not read set as a new record has them, or a
// new one.
Game_MapEventData& NextEvent(std::vector<Game_MapEventData>& events, size_t index) {
    if (index == events.size()) return events.emplace_back();
    Game_MapEventData& event = events[index];
    // A new event's wide name and extra bytes are empty.
    event.NameWide.clear();
    event.ExtraBytes.clear();
    return event;
}

// The pages as a new record has them before its pages are read: `count`
// pages (one new page when the event stores none), each ready to be read
// over.
void PreparePages(Game_MapEventData* event, int32_t count) {
    std::vector<Game_EventPage>& pages = event->Pages;
    const size_t kept = std::min(pages.size(), size_t(std::max(count, 1)));
    pages.resize(size_t(std::max(count, 1)));
    for (size_t p = 0; p < kept; ++p) ClearUnreadPageFields(pages[p]);
    if (count < 1) pages[0] = NewEvent().Pages[0];
}

bool ReadEvent(Game_DataFileCursor& cursor, Game_MapEventData* event) {
    SkipMarker(cursor);  // MAP_EVENT_START_MARKER
    SkipReservedValue(cursor);
    event->Id = cursor.ReadInt32();
    cursor.ReadTextInto(&event->Name, MAP_TEXT_BYTES);
    event->X = cursor.ReadInt32();
    event->Y = cursor.ReadInt32();
    event->PageCount = cursor.ReadInt32();
    const int32_t extraCount = cursor.ReadInt32();
    if (!cursor.CanHold(extraCount, 1)) return false;
    Game_GrowTo(event->ExtraBytes, extraCount);
    cursor.ReadBytes(event->ExtraBytes.data(), extraCount);
    // A page takes far more than 64 bytes; the count is checked before the
    // list grows.
    if (!cursor.CanHold(event->PageCount, 64)) return false;
    PreparePages(event, event->PageCount);
    for (int32_t p = 0; p < event->PageCount; ++p) {
        if (!ReadEventPage(cursor, &event->Pages[size_t(p)])) return false;
    }
    SkipMarker(cursor);  // MAP_EVENT_END_MARKER
    return !cursor.Failed;
}

// The body after the kind byte; false when it is damaged.
bool ReadMapBody(Game_DataFileCursor& cursor, Game_MapData* map) {
    Game_MapHeader& header = map->Header;
    header.Name = cursor.ReadText(MAP_TEXT_BYTES);
    header.TilesetNumber = cursor.ReadInt32();
    header.Width = cursor.ReadInt32();
    header.Height = cursor.ReadInt32();
    header.EventCount = cursor.ReadInt32();
    if (cursor.Failed || !MapSizeIsUsable(header.Width, header.Height)) return false;
    if (!ReadLayers(cursor, map)) return false;
    // An event takes at least 30 bytes.
    if (!cursor.CanHold(header.EventCount, 30)) return false;
    std::vector<Game_MapEventData>& events = map->Events;
    events.reserve(size_t(header.EventCount));
    for (size_t i = 0; i < size_t(header.EventCount); ++i) {
        if (!ReadEvent(cursor, &NextEvent(events, i))) return false;
        for (size_t at = i; at > 0 && events[at].Id < events[at - 1].Id; --at) std::swap(events[at], events[at - 1]);
    }
    // The last map's events past this map's count.
    events.erase(events.begin() + header.EventCount, events.end());
    SkipMarker(cursor);  // MAP_END_MARKER
    return !cursor.Failed;
}

bool ReadLoadedMap(Game_DataFileCursor& cursor, Game_MapData* map, const std::string& name, const std::string& path) {
    // A new map's values, but the last map's columns are kept: the layers
    // are sized again in place below, not made anew for every map read.
    map->ReservedBlock.assign(MAP_RESERVED_BLOCK_BYTES, 0);
    map->Header = Game_MapHeader();
    bool ok = cursor.ReadHeader(DATA_FILE_MAP);
    SkipReservedValue(cursor);
    const uint8_t kind = cursor.ReadByte();
    ok = ok && !cursor.Failed && (kind == MAP_KIND_E || kind == MAP_KIND_F);
    ok = ok && ReadMapBody(cursor, map);
    ok = ok && cursor.VerifyChecksum(path.c_str());
    cursor.Release();
    if (!ok) {
        *map = Game_MapData();
        ShowMapTransferError(name);
    }
    return ok;
}

}  // namespace

Game_MapHeader::Game_MapHeader() : Name(LookupMessageText(u"なし")) {}

Game_MapData::Game_MapData() : ReservedBlock(MAP_RESERVED_BLOCK_BYTES, 0) { ResizeMapLayers(this); }

void ShowMapTransferError(const std::string& name) {
    const std::string text = FillMessage(LookupMessageText(u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"), {name});
    ShowGameMessageBox(text.c_str(), LookupMessageText(u"マップ移動エラー"));
}

bool MapSizeIsUsable(int32_t width, int32_t height) {
    return width >= 0 && height >= 0 && width <= MAP_MAX_SIDE && height <= MAP_MAX_SIDE &&
           int64_t(width) * height <= MAP_MAX_CELLS;
}

bool MapSizeIsPlayable(int32_t width, int32_t height) {
    return MapSizeIsUsable(width, height) && width >= 1 && height >= 1;
}

void ResizeMapLayers(Game_MapData* map) {
    const bool usable = MapSizeIsUsable(map->Header.Width, map->Header.Height);
    const size_t width = usable ? size_t(map->Header.Width) : 0;
    const size_t height = usable ? size_t(map->Header.Height) : 0;
    // In place: a column that had room keeps its storage.
    map->Layers.resize(MAP_LAYER_COUNT);
    for (auto& layer : map->Layers) {
        layer.resize(width);
        for (auto& column : layer) column.assign(height, MAP_EMPTY_CELL);
    }
}

int32_t FindMapEventIndex(const Game_MapData& map, int32_t eventId) {
    for (size_t i = 0; i < map.Events.size(); ++i) {
        if (map.Events[i].Id == eventId) return int32_t(i);
    }
    return -1;
}

bool ReadMapFile(Game_MapData* map, const std::string& name) {
    const std::string path = DataFolder + name;
    if (!DataFileCursor.Load(path.c_str())) {
        const std::string text = name.empty() ? std::string(LookupMessageText(u"マップファイル名が設定されていないマップに移動しようとしました。"))
                                              : FillMessage(LookupMessageText(u"マップファイル %s がありません"), {path});
        ShowGameMessageBox(text.c_str(), LookupMessageText(u"読み込みエラー"));
        return false;
    }
    return ReadLoadedMap(DataFileCursor, map, name, path);
}

bool ReadMapBytes(Game_MapData* map, const std::string& name, const uint8_t* data, size_t bytes, const std::string& path) {
    DataFileCursor.Assign(data, bytes);
    return ReadLoadedMap(DataFileCursor, map, name, path);
}
