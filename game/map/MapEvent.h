// A map event on the active map: a character built from the map file's
// event record that takes its graphic, movement and commands from the last
// page whose start conditions hold.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "data/EventCommand.h"
#include "data/MapFile.h"
#include "interpreter/EventRunner.h"
#include "map/Character.h"

enum : int32_t {
    EVENT_TRIGGER_ACTION = 0,
    EVENT_TRIGGER_AUTORUN = 1,
    EVENT_TRIGGER_PARALLEL = 2,
    EVENT_TRIGGER_PLAYER_TOUCH = 3,
    EVENT_TRIGGER_EVENT_TOUCH = 4,
};

// Option bits of a page's route (option byte 4).
enum : uint8_t {
    PAGE_OPTION_STEP_ANIMATION = 0x01,
    PAGE_OPTION_WALK_ANIMATION = 0x02,
    PAGE_OPTION_DIRECTION_FIXED = 0x04,
    PAGE_OPTION_PASS_THROUGH = 0x08,
    PAGE_OPTION_ALWAYS_ON_TOP = 0x10,
    PAGE_OPTION_TWO_ROW_BODY = 0x20,
    PAGE_OPTION_HALF_CELL_UP = 0x40,
    PAGE_OPTION_HALF_CELL_LEFT = 0x80,
};

using Game_EventCommandList = std::vector<Game_EventCommand>;

class Game_Event : public Game_Character {
public:
    // A page-less event that passes through (events a save holds beyond
    // the map's own).
    Game_Event();
    // An event that holds only a save file's character part: a saved
    // game's map is never set up, run or drawn, and its file stores no
    // pages, so the event has none (no map record, no page copy, the one
    // shared empty command list) and costs no allocations beyond the
    // character's own.
    struct SavedOnly {};
    explicit Game_Event(SavedOnly);
    // InitEvent: builds the event for the map from its record.
    Game_Event(int32_t mapId, const Game_MapEventData& eventData);
    void Refresh() override { SetUpPage(); }
    void SetUpPage();
    void Destroy();

    int32_t MapId = -1;
    // At most one runner, while the active page is parallel. During its
    // frame the runner is held outside the event, so a page change or an
    // events rebuild made by one of its commands cannot free it.
    std::vector<Game_EventRunner> Runners;
    int32_t ActivePage = -1;
    Game_EventPage PageCopy;
    int32_t Trigger = EVENT_TRIGGER_ACTION;
    uint8_t Started = 0;
    Game_MapEventData EventData;
    // The active page's commands; replaced, never changed in place, so a
    // runner's frame keeps the list it started with alive.
    std::shared_ptr<const Game_EventCommandList> Commands = std::make_shared<const Game_EventCommandList>();
    int32_t EraseFadeFrames = -1;
    int32_t EraseFadeDuration = -1;
    int32_t EraseFadeOpacity = 255;
};

// The event's commands (an empty list when it has none).
inline const Game_EventCommandList& EventCommands(const Game_Event& event) { return *event.Commands; }
bool EventHasCommands(const Game_Event& event);
bool EventEraseFadeRuns(const Game_Event& event);
// Extra half cells sideways (R1) and half rows (R2) of the contact area.
int32_t EventRangeWidth(const Game_Event& event);
int32_t EventRangeDepth(const Game_Event& event);

bool IsEventWalkable(const Game_Event& event);
void StartEventOnContact(Game_Event& event, int32_t x, int32_t y);
void CheckEventAutoStart(Game_Event& event);
void UpdateMapEvent(Game_Event& event);
void EventStep(Game_Event& event, int32_t direction, bool turnFirst);
void EventStepDown(Game_Event& event, bool turnFirst);
void EventStepLeft(Game_Event& event, bool turnFirst);
void EventStepRight(Game_Event& event, bool turnFirst);
void EventStepUp(Game_Event& event, bool turnFirst);
void EventStepDownLeft(Game_Event& event, bool turnFirst);
void EventStepDownRight(Game_Event& event, bool turnFirst);
void EventStepUpLeft(Game_Event& event, bool turnFirst);
void EventStepUpRight(Game_Event& event, bool turnFirst);

// Set by the frame loop around the one map update after a loaded save's
// map was rebuilt: page set-up then keeps the restored settings.
extern bool KeepCharacterSettings;
