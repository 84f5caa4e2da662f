#include "map/EventRowIndex.h"

#include <algorithm>

#include "map/ActiveMap.h"
#include "map/MapArithmetic.h"
#include "map/MapEvent.h"

namespace {

struct Game_EventRowIndex {
    int32_t Depth = 0;
    // What the index was built for: another events list, another
    // generation of it or another map height build it again.
    const Game_Event* Events = nullptr;
    size_t Count = 0;
    uint32_t Generation = 0;
    int32_t Rows = 0;
    std::vector<std::vector<int32_t>> Buckets;  // by row
    std::vector<int32_t> FiledRow;              // by event

    bool Current(const Game_ActiveMap& map, int32_t rows) const {
        return Events == map.Events.data() && Count == map.Events.size() && Generation == map.EventsGeneration &&
               Rows == rows;
    }

    void Build(const Game_ActiveMap& map, int32_t rows) {
        Events = map.Events.data();
        Count = map.Events.size();
        Generation = map.EventsGeneration;
        Rows = rows;
        for (std::vector<int32_t>& bucket : Buckets) bucket.clear();
        Buckets.resize(size_t(rows));
        FiledRow.resize(Count);
        for (size_t i = 0; i < Count; ++i) {
            const int32_t row = WrapInto(map.Events[i].CellY, rows);
            FiledRow[i] = row;
            Buckets[size_t(row)].push_back(int32_t(i));
        }
    }

    void Refile(size_t event, int32_t row) {
        std::vector<int32_t>& old = Buckets[size_t(FiledRow[event])];
        const auto at = std::find(old.begin(), old.end(), int32_t(event));
        if (at != old.end()) {
            *at = old.back();
            old.pop_back();
        }
        FiledRow[event] = row;
        Buckets[size_t(row)].push_back(int32_t(event));
    }
};

Game_EventRowIndex Index;

int32_t MapRows() { return 2 * GetMapHeight(ActiveMap); }

}  // namespace

Game_EventRowScope::Game_EventRowScope() {
    // Built at the first use in the scope: the map may be replaced before.
    if (Index.Depth++ == 0) Index.Events = nullptr;
}

Game_EventRowScope::~Game_EventRowScope() { --Index.Depth; }

void NoteCharacterRowChanged(const Game_Character& character) {
    if (Index.Depth == 0 || !Index.Current(ActiveMap, MapRows()) || Index.Count == 0) return;
    // The events are records of one type side by side: the character is one
    // of them exactly when it lies a whole number of records from the first.
    const uintptr_t first = reinterpret_cast<uintptr_t>(static_cast<const Game_Character*>(&ActiveMap.Events.front()));
    const uintptr_t at = reinterpret_cast<uintptr_t>(&character);
    if (at < first || (at - first) % sizeof(Game_Event) != 0) return;
    const size_t event = size_t((at - first) / sizeof(Game_Event));
    if (event >= Index.Count) return;
    const int32_t row = WrapInto(character.CellY, Index.Rows);
    if (row != Index.FiledRow[event]) Index.Refile(event, row);
}

const std::vector<int32_t>* EventsOnRow(int32_t row) {
    if (Index.Depth == 0) return nullptr;
    const int32_t rows = MapRows();
    if (rows < 1 || row < 0 || row >= rows) return nullptr;
    if (!Index.Current(ActiveMap, rows)) Index.Build(ActiveMap, rows);
    return &Index.Buckets[size_t(row)];
}
