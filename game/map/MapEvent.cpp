/*
 * Runs the map events: it picks the page whose conditions hold, copies that page's settings into
 * the event, moves the event, and decides when its commands start. The constructor places the
 * event and SetUpPage fills in the page; UpdateMapEvent then does one frame in a fixed order:
 * erase fade, movement, loop wrapping, start tests, parallel commands. Touch and autorun pages
 * only raise Started here, while a parallel page runs its own runner. Those commands may rebuild
 * the whole event list, so an event must not be touched once RunParallelPage has returned false.
 */
#include "map/MapEvent.h"

#include <algorithm>

#include "map/ActiveMap.h"
#include "map/MapArithmetic.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "map/MoveRoute.h"
#include "map/Player.h"

// While true, SetUpPage skips ApplyPageSettings, so graphic, opacity, speeds and move type survive
// a page change; the route, flags, trigger and commands still come from the new page.
bool KeepCharacterSettings = false;

namespace {

const Game_EventPage* PageAt(const Game_MapEventData& data, int32_t index) {
    // An event may have no pages at all, so even index 0 can give null and callers must test for
    // it.
    if (index < 0 || index >= int32_t(data.Pages.size())) return nullptr;
    return &data.Pages[size_t(index)];
}

// The highest page whose start conditions hold, or -1.
int32_t ChooseEventPage(const Game_MapEventData& data, int32_t eventId) {
    // Searched from the last page down, so when pages 0 and 2 both hold, page 2 wins.
    for (int32_t index = int32_t(data.Pages.size()) - 1; index >= 0; --index) {
        if (TestEventPageConditions(data.Pages[size_t(index)], eventId)) return index;
    }
    return -1;
}

// Both ends count as inside. Callers widen to 64 bits before adding ranges, so a cell near the
// int32 limit cannot overflow.
bool Within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

int32_t PlayerTwoRows() { return Player.TwoRowBody ? 1 : 0; }

// An event that is fading out to be erased may not start any more, even though it still has its
// commands.
bool MayStart(const Game_Event& event) { return EventHasCommands(event) && !EventEraseFadeRuns(event); }

// The event-touch contact area around the event's own position.
bool PlayerTouchesEvent(const Game_Event& event) {
    const int64_t width = EventRangeWidth(event);
    const int64_t depth = EventRangeDepth(event);
    const int32_t playerRows = PlayerTwoRows();
    const int64_t below = event.TwoRowBody ? 0 : playerRows;
    // Distances are in half cells. With the event at (10, 10), width 2, depth 1, a two-row player
    // and a one-row event, the player touches it at CellX 7 to 13 and CellY 8 to 12; a two-row
    // event lowers the last row to 11.
    return Within(Player.CellY, int64_t(event.CellY) - depth - playerRows, int64_t(event.CellY) + depth + below) &&
           Within(Player.CellX, int64_t(event.CellX) - width - 1, int64_t(event.CellX) + width + 1);
}

void ApplyPageSettings(Game_Event& event, const Game_EventPage& page) {
    const uint8_t* options = page.Route.Options;
    const uint8_t flags = options[ROUTE_OPTION_FLAGS];
    SetCharacterGraphic(event, page.GraphicFile);
    event.WalkAnimation = (flags & PAGE_OPTION_WALK_ANIMATION) ? 1 : 0;
    event.StepAnimation = (flags & PAGE_OPTION_STEP_ANIMATION) ? 1 : 0;
    event.Opacity = page.Opacity;
    event.BlendMode = page.Drawing;
    event.MoveType = options[ROUTE_OPTION_MOVE_TYPE];
    SetCharacterSpeed(event, options[ROUTE_OPTION_SPEED]);
    event.Frequency = options[ROUTE_OPTION_FREQUENCY];
    SetCharacterAnimationSpeed(event, options[ROUTE_OPTION_ANIMATION_SPEED]);
}

void ClearPage(Game_Event& event) {
    // ActivePage -1 also makes the range functions return 0, so the old RangeBytes can stay.
    event.ActivePage = -1;
    event.Started = 0;
    event.TileGraphic = -1;
    SetCharacterGraphic(event, std::string());
    SetCharacterOverlayGraphic(event, std::string(), 1);
    event.PassThrough = 1;
    event.MoveType = MOVE_TYPE_NONE;
    event.Trigger = EVENT_TRIGGER_ACTION;
    // An empty list instead of null.
    event.Commands = std::make_shared<const Game_EventCommandList>();
    event.Runners.clear();
}

Game_EventRunner NewParallelRunner() {
    Game_EventRunner runner;
    runner.RunnerFlag = 0;
    runner.CallDepth = 0;
    runner.TextInputHandle = 0;
    // The hook resets the runner before Parallel is set, so the mark is in place whatever the
    // reset does to it.
    MapHooks.ResetRunner(runner);
    runner.Parallel = 1;
    return runner;
}

// Moves the event back into the map after its cell left a looping axis.
void WrapIntoLoop(int32_t* cell, int32_t* fine, int32_t target, int32_t cells) {
    const int64_t span = 2 * int64_t(cells);
    if (span < 1) return;
    // The cell can leave the map while the drawn position is still gliding after it; the wrap is
    // made only while that position is at its target or still on the side it came from.
    const bool before = *cell < 0 && *fine >= target;
    const bool after = *cell >= span && *fine <= target;
    if (!before && !after) return;
    const int32_t wrapped = WrapInto(*cell, span);
    // Cell and drawn position move by the same distance, so a glide under way goes on unbroken. On
    // a map 20 cells wide the span is 40: cell -1 becomes 39, and the drawn position shifts by 40
    // half cells.
    const int64_t shift = int64_t(wrapped) - *cell;
    *cell = wrapped;
    *fine = Saturate32(*fine + shift * TileSize * 2);
}

void AutonomousMove(Game_Event& event) {
    switch (event.MoveType) {
        case MOVE_TYPE_CUSTOM: RunEventAutoMoveRoute(event); break;
        case MOVE_TYPE_RANDOM: {
            // Four rolls in six step at random, one steps forward, and one only restarts the idle
            // count, which makes the event wait again.
            const int32_t roll = MapHooks.Random() % 6;
            if (roll <= 3) StepRandom(event);
            if (roll == 4) StepForward(event);
            if (roll == 5) event.IdleFrames = 0;
            break;
        }
        case MOVE_TYPE_APPROACH: {
            const Game_ActiveMap& map = ActiveMap;
            // The shorter way round a looping map counts: with a span of 40, an event at 38 and
            // the player at 2 differ by 36, which becomes -4.
            const int64_t dx = LoopShortest(int64_t(event.CellX) - Player.CellX, 2 * int64_t(GetMapWidth(map)), map.LoopX);
            const int64_t dy = LoopShortest(int64_t(event.CellY) - Player.CellY, 2 * int64_t(GetMapHeight(map)), map.LoopY);
            // From 20 half cells (ten tiles, both axes added) the event does not seek the player
            // and wanders instead.
            if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) >= 20) {
                StepRandom(event);
                break;
            }
            const int32_t roll = MapHooks.Random() % 6;
            if (roll <= 3) StepTowardPlayer(event);
            if (roll == 4) StepRandom(event);
            if (roll == 5) StepForward(event);
            break;
        }
        default: break;
    }
}

void StartOnDiagonalPixelMove(Game_Event& event) {
    // Only a move requested on both axes is handled here.
    if (event.PixelRequestX == 0 || event.PixelRequestY == 0) return;
    // With a positive pixel offset the event reaches past its cell's origin, so the neighbour up
    // or left is its own cell: at CellX 10 a move left tests 10 instead of 9.
    const int32_t up = event.PixelOffsetY >= 1 ? 1 : 0;
    const int32_t left = event.PixelOffsetX >= 1 ? 1 : 0;
    const int64_t x = event.PixelRequestX > 0 ? int64_t(event.CellX) + 1 : int64_t(event.CellX) - 1 + left;
    const int64_t y = event.PixelRequestY > 0 ? int64_t(event.CellY) + 1 : int64_t(event.CellY) - 1 + up;
    StartEventOnContact(event, Saturate32(x), Saturate32(y));
}

// Runs the parallel page's runner for this frame. False when the event may
// no longer be touched (the events were rebuilt or a load stopped them).
bool RunParallelPage(Game_Event& event) {
    if (event.Runners.empty() || EventEraseFadeRuns(event)) return true;
    Game_ActiveMap& map = ActiveMap;
    // The job is started again whenever the runner has no list, so a parallel page repeats for as
    // long as it is active.
    if (!event.Runners[0].List.IsSet()) {
        MapHooks.StartMapEventJob(event.Runners[0], event.EventData.Id);
        event.Runners[0].JobMapId = map.MapId;
    }
    // Held here for the frame: the runner and the list it runs outlive a
    // page change or an events rebuild made by its own commands.
    Game_EventRunner runner = std::move(event.Runners[0]);
    const std::shared_ptr<const Game_EventCommandList> commands = event.Commands;
    const int32_t page = event.ActivePage;
    const uint32_t generation = map.EventsGeneration;
    MapHooks.RunRunnerFrame(runner);
    // This test comes before any further read of the event, because a rebuilt list may have freed
    // the record the reference names.
    if (EventStopFlag || generation != map.EventsGeneration) return false;
    // The runner goes back only if the page is still the same. SetUpPage makes a new list each
    // time, so comparing the pointers also notices a page that was left and entered again; its new
    // runner must not be overwritten.
    if (event.ActivePage == page && event.Commands == commands && !event.Runners.empty()) {
        event.Runners[0] = std::move(runner);
    }
    return true;
}

}  // namespace

Game_Event::Game_Event() { PassThrough = 1; }

namespace {

const std::shared_ptr<const Game_EventCommandList>& NoCommands() {
    // One empty list is shared by all events made this way, so only the first use allocates.
    static const std::shared_ptr<const Game_EventCommandList> commands = std::make_shared<const Game_EventCommandList>();
    return commands;
}

}  // namespace

// The page copy and the map record are made with empty lists in place (every
// other member as a new one's), neither allocating nor copying a record.
Game_Event::Game_Event(SavedOnly)
    : PageCopy{.GraphicFile = {}, .GraphicFileWide = {}, .Route = {}, .Commands = {}, .ExtraBytes = {}},
      EventData{.Name = {}, .NameWide = {}, .PageCount = 0, .ExtraBytes = {}, .Pages = {}},
      Commands(NoCommands()) {
    PassThrough = 1;
}

Game_Event::Game_Event(int32_t mapId, const Game_MapEventData& eventData) {
    MapId = mapId;
    EventData = eventData;
    Id = eventData.Id;
    Erased = 0;
    Started = 0;
    PassThrough = 1;
    // With no page chosen, SetUpPage finds -1 already active and returns without ClearPage, so the
    // values set here are the ones such an event keeps.
    ActivePage = -1;
    Trigger = EVENT_TRIGGER_ACTION;
    EraseFadeFrames = EraseFadeDuration = -1;
    SetCharacterPosition(*this, eventData.X, eventData.Y, false);
    // When no page holds, the first page still decides the half-cell shift.
    const Game_EventPage* start = PageAt(EventData, std::max(0, ChooseEventPage(EventData, Id)));
    if (start != nullptr) {
        const uint8_t flags = start->Route.Options[ROUTE_OPTION_FLAGS];
        if (flags & PAGE_OPTION_HALF_CELL_UP) {
            // The shift is made before SetUpPage, whose touch test reads the cell; the drawn
            // position follows so that the event does not glide there.
            CellY -= 1;
            FineY = HalfCellsToFine(CellY);
        }
        if (flags & PAGE_OPTION_HALF_CELL_LEFT) {
            CellX -= 1;
            FineX = HalfCellsToFine(CellX);
        }
    }
    SetUpPage();
}

void Game_Event::SetUpPage() {
    const int32_t page = Erased ? -1 : ChooseEventPage(EventData, Id);
    // The same page again changes nothing, so testing the conditions repeatedly does not restart
    // the route or the commands.
    if (page == ActivePage) return;
    if (page == -1) return ClearPage(*this);
    const Game_EventPage& chosen = EventData.Pages[size_t(page)];
    PageCopy = chosen;
    ActivePage = page;
    Started = 0;
    TileGraphic = chosen.TileGraphic;
    if (!KeepCharacterSettings) ApplyPageSettings(*this, chosen);
    // Compared with the direction the last page asked for, not the one faced now: if both pages
    // say 2 and the event has since turned to 4, it stays at 4. The pattern below follows the same
    // rule.
    if (chosen.Direction != PageDirection) {
        Direction = PageDirection = chosen.Direction;
        DirectionBeforeRun = 0;
    }
    if (chosen.Pattern != StandPattern) Pattern = StandPattern = chosen.Pattern;
    // A forced route is not interrupted; the page's route is put in the saved place and starts
    // from its beginning.
    if (ForcedRouteActive) {
        SavedRoute = chosen.Route;
        SavedRouteIndex = 0;
    } else {
        Route = chosen.Route;
        RouteIndex = 0;
    }
    EraseFadeFrames = EraseFadeDuration = -1;
    const uint8_t flags = chosen.Route.Options[ROUTE_OPTION_FLAGS];
    TwoRowBody = (flags & PAGE_OPTION_TWO_ROW_BODY) ? 1 : 0;
    DirectionFixed = (flags & PAGE_OPTION_DIRECTION_FIXED) ? 1 : 0;
    PassThrough = (flags & PAGE_OPTION_PASS_THROUGH) ? 1 : 0;
    AlwaysOnTop = (flags & PAGE_OPTION_ALWAYS_ON_TOP) ? 1 : 0;
    Trigger = chosen.Trigger;
    // A new list is made instead of changing the old one, which a running parallel runner may
    // still be using.
    Commands = std::make_shared<const Game_EventCommandList>(chosen.Commands);
    RangeBytes = chosen.ExtraBytes.empty() ? Game_RangeBytes() : Game_RangeBytes(chosen.ExtraBytes);
    StepSize = FullCellSteps() ? 2 : 1;
    Runners.clear();
    if (Trigger == EVENT_TRIGGER_PARALLEL) Runners.push_back(NewParallelRunner());
    // The start tests stand last because they read the flags, range and commands set above. The
    // erase fade needs no test, having just been reset.
    if (Trigger == EVENT_TRIGGER_EVENT_TOUCH && !MapHooks.MainRunnerHasJob() && PlayerTouchesEvent(*this) &&
        IsEventWalkable(*this) && !IsCharacterJumping(*this) && EventHasCommands(*this)) {
        Started = 1;
    }
    if (Trigger == EVENT_TRIGGER_AUTORUN && EventHasCommands(*this)) Started = 1;
}

void Game_Event::Destroy() {
    Commands = std::make_shared<const Game_EventCommandList>();
    EventData = Game_MapEventData();
    PageCopy = Game_EventPage();
    Runners.clear();
}

bool EventHasCommands(const Game_Event& event) { return event.Commands && !event.Commands->empty(); }

bool EventEraseFadeRuns(const Game_Event& event) { return event.EraseFadeDuration != -1; }

int32_t EventRangeWidth(const Game_Event& event) {
    // Fewer than three bytes, or no active page, means no extra range; byte 1 widens the contact
    // area to both sides and byte 2 lengthens it up and down.
    return event.ActivePage >= 0 && event.RangeBytes.size() >= 3 ? event.RangeBytes[1] : 0;
}

int32_t EventRangeDepth(const Game_Event& event) {
    return event.ActivePage >= 0 && event.RangeBytes.size() >= 3 ? event.RangeBytes[2] : 0;
}

bool IsEventWalkable(const Game_Event& event) {
    // An event with a visible graphic blocks unless it is pass-through; without one, the tile
    // under it decides.
    if (CharacterShowsSomething(event) && !event.PassThrough) return false;
    return IsTileStepPassable(ActiveMap, event.CellX, event.CellY, 0, FullCellSteps() ? 2 : 1);
}

namespace {

// Whether the map has an event of this one's number: at once when the
// event is one of the map's own, else by a search.
bool MapHasEventNumbered(const Game_Event& event) {
    const std::vector<Game_Event>& events = ActiveMap.Events;
    // The addresses are compared as integers, since ordering pointers to unrelated objects is not
    // defined; an event held outside the list falls through to the search by number.
    const uintptr_t at = reinterpret_cast<uintptr_t>(&event);
    if (!events.empty() && at >= reinterpret_cast<uintptr_t>(&events.front()) &&
        at <= reinterpret_cast<uintptr_t>(&events.back()))
        return true;
    return FindActiveMapEventIndex(ActiveMap, event.Id) >= 0;
}

}  // namespace

// Starts an event-touch event that meets the player around (x, y), the cell it is heading for,
// which need not be its own.
void StartEventOnContact(Game_Event& event, int32_t x, int32_t y) {
    if (MapHooks.MainRunnerHasJob() || !MapHasEventNumbered(event)) return;
    const int64_t width = EventRangeWidth(event);
    const int64_t depth = EventRangeDepth(event);
    const int32_t playerRows = PlayerTwoRows();
    if (!Within(Player.CellY, int64_t(y) - depth - playerRows, int64_t(y) + depth + playerRows)) return;
    if (event.Trigger != EVENT_TRIGGER_EVENT_TOUCH) return;
    if (!Within(Player.CellX, int64_t(x) - width - 1, int64_t(x) + width + 1)) return;
    // Only events that cannot be walked on start here; walkable ones are left to
    // CheckEventAutoStart, which uses the opposite test.
    if (IsCharacterJumping(event) || IsEventWalkable(event) || !MayStart(event)) return;
    event.Started = 1;
}

void CheckEventAutoStart(Game_Event& event) {
    if (event.Trigger == EVENT_TRIGGER_EVENT_TOUCH && !MapHooks.MainRunnerHasJob() && PlayerTouchesEvent(event) &&
        !IsCharacterJumping(event) && IsEventWalkable(event) && MayStart(event)) {
        event.Started = 1;
    }
    // Autorun does not wait for the main runner to be free: Started is raised even while another
    // job runs.
    if (event.Trigger == EVENT_TRIGGER_AUTORUN && MayStart(event)) event.Started = 1;
}

void EventStep(Game_Event& event, int32_t direction, bool turnFirst) {
    // An event with a range can reach the player without being blocked, so it is tested even when
    // the step is free.
    const bool extended = EventRangeWidth(event) != 0 || EventRangeDepth(event) != 0;
    if (extended || !CanCharacterStep(event, event.CellX, event.CellY, direction)) {
        int32_t x = event.CellX;
        int32_t y = event.CellY;
        // Directions follow the number pad: with StepSize 2, direction 9 from (10, 10) tests (12,
        // 8).
        const int32_t k = event.StepSize;
        if (direction == 3 || direction == 6 || direction == 9) x = Saturate32(int64_t(x) + k);
        if (direction == 1 || direction == 4 || direction == 7) x = Saturate32(int64_t(x) - k);
        if (direction == 1 || direction == 2 || direction == 3) y = Saturate32(int64_t(y) + k);
        if (direction == 7 || direction == 8 || direction == 9) y = Saturate32(int64_t(y) - k);
        StartEventOnContact(event, x, y);
    }
    // The contact test above has to come first, as the step may change the cell it starts from.
    StepCharacter(event, direction, turnFirst);
}

void EventStepDown(Game_Event& e, bool turnFirst) { EventStep(e, 2, turnFirst); }
void EventStepLeft(Game_Event& e, bool turnFirst) { EventStep(e, 4, turnFirst); }
void EventStepRight(Game_Event& e, bool turnFirst) { EventStep(e, 6, turnFirst); }
void EventStepUp(Game_Event& e, bool turnFirst) { EventStep(e, 8, turnFirst); }
void EventStepDownLeft(Game_Event& e, bool turnFirst) { EventStep(e, 1, turnFirst); }
void EventStepDownRight(Game_Event& e, bool turnFirst) { EventStep(e, 3, turnFirst); }
void EventStepUpLeft(Game_Event& e, bool turnFirst) { EventStep(e, 7, turnFirst); }
void EventStepUpRight(Game_Event& e, bool turnFirst) { EventStep(e, 9, turnFirst); }

void UpdateMapEvent(Game_Event& event) {
    const int32_t frameStep = FrameStep;
    if (EventEraseFadeRuns(event) && !event.Erased) {
        // The count is tested before it is lowered, so the event is erased on the frame after it
        // reached 0, once it has been shown fully transparent.
        if (event.EraseFadeFrames < 1) {
            event.Erased = 1;
            event.SetUpPage();
        }
        event.EraseFadeFrames = Saturate32(int64_t(event.EraseFadeFrames) - frameStep);
        // With a start opacity of 255 and a duration of 30, 15 frames left give 255 * 15 / 30 =
        // 127. The clamp keeps a count below 0 at opacity 0.
        const int64_t opacity = int64_t(event.EraseFadeOpacity) * event.EraseFadeFrames /
                                std::max(1, event.EraseFadeDuration);
        event.Opacity = int16_t(std::clamp<int64_t>(opacity, 0, 255));
    }
    UpdateCharacterMovement(event);
    const Game_MapSystemValues values = MapHooks.SystemValues();
    // The wait grows with the square: Frequency 3 needs an idle count above 180, Frequency 1 above
    // 20.
    const int64_t patience = int64_t(event.Frequency) * event.Frequency * 20;
    // A job of the main runner holds autonomous movement back unless LockOverride is set.
    if ((values.LockOverride || !MapHooks.MainRunnerHasJob()) && event.IdleFrames > patience) AutonomousMove(event);
    StartOnDiagonalPixelMove(event);
    const Game_ActiveMap& map = ActiveMap;
    // Wrapped after all movement and before the start test, so that the event's cell is compared
    // with the player's inside the map.
    if (map.LoopX) WrapIntoLoop(&event.CellX, &event.FineX, CharacterTargetFineX(event), GetMapWidth(map));
    if (map.LoopY) WrapIntoLoop(&event.CellY, &event.FineY, CharacterTargetFineY(event), GetMapHeight(map));
    CheckEventAutoStart(event);
    if (!RunParallelPage(event)) return;
    // The pixel-move values last one frame: StartOnDiagonalPixelMove has read the requests by now,
    // and leftovers would start the event again next frame.
    event.PixelMoving = 0;
    event.PixelCellCrossed = 0;
    event.PixelRequestX = 0;
    event.PixelRequestY = 0;
    event.PixelMovedX = 0;
    event.PixelMovedY = 0;
}
