// The active map's events by the row they stand on, so that a step test
// looks only at the events of the rows a step arrives on instead of at
// every event (an event is a large record: walking them all touches a
// cache line or more each).
//
// Each entry keeps the event's column too (wrapped as the rows are), so that the test reads an
// event's record only when the event stands in a column the step reaches.
// The index lives while a frame's map update runs: it is built when the
// outermost Game_EventRowScope opens, every write of an event's cell in the
// update tells it (NoteCharacterMoved), and it is dropped when the scope
// closes. Outside a scope the step test walks all events as before,
// so a position written anywhere else needs no telling.
#pragma once
#include <cstdint>
#include <vector>

class Game_Character;

class Game_EventRowScope {
public:
    Game_EventRowScope();
    ~Game_EventRowScope();
    Game_EventRowScope(const Game_EventRowScope&) = delete;
    Game_EventRowScope& operator=(const Game_EventRowScope&) = delete;
};

// The character's cell may have changed: an event of the active map is
// filed again (anything else is ignored).
void NoteCharacterMoved(const Game_Character& character);

struct Game_RowEntry {
    int32_t Event;  // index into ActiveMap.Events
    int32_t Column;  // the event's column as last written, wrapped into the map's
};

// The events on the row (as wrapped into the map's rows); null when no
// index is kept now.
const std::vector<Game_RowEntry>* EventsOnRow(int32_t row);
