#include "map/EventRowIndex.h"

#include <algorithm>

#include "map/ActiveMap.h"
#include "map/MapArithmetic.h"
#include "map/MapEvent.h"

namespace {

struct Game_EventRowIndex {
    int32_t Depth = 0;
    // What the index was built for: another events list, another
    // generation of it or another map size build it again.
    const Game_Event* Events = nullptr;
    size_t Count = 0;
    uint32_t Generation = 0;
    int32_t Rows = 0;
    int32_t Columns = 0;
    std::vector<std::vector<Game_RowEntry>> Buckets;  // by row
    std::vector<int32_t> FiledRow;              // by event

    bool Current(const Game_ActiveMap& map, int32_t rows, int32_t columns) const {
        return Events == map.Events.data() && Count == map.Events.size() && Generation == map.EventsGeneration &&
               Rows == rows && Columns == columns;
    }

    void Build(const Game_ActiveMap& map, int32_t rows, int32_t columns) {
        Events = map.Events.data();
        Count = map.Events.size();
        Generation = map.EventsGeneration;
        Rows = rows;
        Columns = columns;
        for (std::vector<Game_RowEntry>& bucket : Buckets) bucket.clear();
        Buckets.resize(size_t(rows));
        FiledRow.resize(Count);
        for (size_t i = 0; i < Count; ++i) {
            const int32_t row = WrapInto(map.Events[i].CellY, rows);
            FiledRow[i] = row;
            Buckets[size_t(row)].push_back({int32_t(i), WrapInto(map.Events[i].CellX, columns)});
        }
    }

    void Refile(size_t event, int32_t row, int32_t column) {
        std::vector<Game_RowEntry>& old = Buckets[size_t(FiledRow[event])];
        const auto at = std::find_if(old.begin(), old.end(),
                                     [event](const Game_RowEntry& entry) { return entry.Event == int32_t(event); });
        if (row == FiledRow[event] && at != old.end()) {
            at->Column = column;
            return;
        }
        if (at != old.end()) {
            *at = old.back();
            old.pop_back();
        }
        FiledRow[event] = row;
        Buckets[size_t(row)].push_back({int32_t(event), column});
    }
};

Game_EventRowIndex Index;

int32_t MapRows() { return 2 * GetMapHeight(ActiveMap); }
int32_t MapColumns() { return 2 * GetMapWidth(ActiveMap); }

}  // namespace

Game_EventRowScope::Game_EventRowScope() {
    // Built at the first use in the scope: the map may be replaced before.
    if (Index.Depth++ == 0) Index.Events = nullptr;
}

Game_EventRowScope::~Game_EventRowScope() { --Index.Depth; }

void NoteCharacterMoved(const Game_Character& character) {
    if (Index.Depth == 0 || !Index.Current(ActiveMap, MapRows(), MapColumns()) || Index.Count == 0) return;
    // The events are records of one type side by side: the character is one
    // of them exactly when it lies a whole number of records from the first.
    const uintptr_t first = reinterpret_cast<uintptr_t>(static_cast<const Game_Character*>(&ActiveMap.Events.front()));
    const uintptr_t at = reinterpret_cast<uintptr_t>(&character);
    if (at < first || (at - first) % sizeof(Game_Event) != 0) return;
    const size_t event = size_t((at - first) / sizeof(Game_Event));
    if (event >= Index.Count) return;
    Index.Refile(event, WrapInto(character.CellY, Index.Rows), WrapInto(character.CellX, Index.Columns));
}

const std::vector<Game_RowEntry>* EventsOnRow(int32_t row) {
    if (Index.Depth == 0) return nullptr;
    const int32_t rows = MapRows();
    const int32_t columns = MapColumns();
    if (rows < 1 || columns < 1 || row < 0 || row >= rows) return nullptr;
    if (!Index.Current(ActiveMap, rows, columns)) Index.Build(ActiveMap, rows, columns);
    return &Index.Buckets[size_t(row)];
}
