/*
 * Moves the player one frame at a time and starts map events by where the player stands, steps or
 * looks. UpdatePlayer first turns input into a step; AdvancePlayer then moves the body, lets the
 * party repeat recorded steps, scrolls the view along, wraps looping axes, runs routes and checks
 * for events underfoot; the action key comes last. Steps and pixel moves reach the followers
 * through lists on the player, newest entry first. Starting an event here means setting its
 * Started flag, and the start functions do nothing while the main runner has a job. Cell positions
 * count half cells.
 */
#include "map/Player.h"

#include <algorithm>

#include "map/ActiveMap.h"
#include "map/CharacterMoves.h"
#include "map/MapArithmetic.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "map/MoveRoute.h"

Game_Player Player;

namespace {

// SyncPartyPositions fills the trail with this many zeros. UpdatePartyFollowers reads index order
// * gap, so the fifth member stays inside the list up to a gap of 19 (index 95); at 20 it would
// read past the end and stand still.
constexpr int32_t PARTY_TRAIL_LENGTH = 100;
constexpr Game_TriggerTable ACTION_KEY_TRIGGERS{{1, 0, 0, 0, 0}};
// Trigger 3 starts on arrival at a cell only, while trigger 4 is in the standing table too and is
// tried again on frames where the player just stands there.
constexpr Game_TriggerTable STEP_TRIGGERS{{0, 0, 0, 1, 1}};
constexpr Game_TriggerTable STANDING_TRIGGERS{{0, 0, 0, 0, 1}};

bool Within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// A trigger outside 0-4 counts as not allowed, which also keeps the table index in range.
bool TriggerAllowed(const Game_TriggerTable& table, int32_t trigger) {
    return trigger >= 0 && trigger < 5 && table.Allowed[trigger] != 0;
}

// Sets a flag and runs nothing itself. Callers count the event as found even when it has no
// commands or is still fading out and so stays unstarted.
void StartIfReady(Game_Event& event) {
    if (EventHasCommands(event) && !EventEraseFadeRuns(event)) event.Started = 1;
}

// The player may act on input this frame.
bool PlayerMayAct(Game_Player& player) {
    // A step in progress, a running main event, a forced route or a screen holding the player each
    // block input. UpdatePlayer asks twice in a frame, because the step taken in between can
    // change the answer.
    return !IsCharacterBetweenCells(player) && !MapHooks.MainRunnerHasJob() && !player.ForcedRouteActive &&
           !MapHooks.PlayerHeldByScreen();
}

// The input locks, indexed by direction: 2 down, 4 left, 6 right, 8 up.
bool DirectionEnabled(const Game_MapInput& input, int32_t direction) {
    switch (direction) {
        case 2: return input.KeyEnabled[0] != 0;
        case 4: return input.KeyEnabled[1] != 0;
        case 6: return input.KeyEnabled[2] != 0;
        case 8: return input.KeyEnabled[3] != 0;
        default: return false;
    }
}

// The direction the input allows: a diagonal with one key locked becomes
// the other key's straight direction.
int32_t AllowedDirection(const Game_MapInput& input, int32_t direction) {
    if (direction == 2 || direction == 4 || direction == 6 || direction == 8) {
        return DirectionEnabled(input, direction) ? direction : 0;
    }
    if (direction != 1 && direction != 3 && direction != 7 && direction != 9) return 0;
    // With up locked, direction 9 splits into 8 and 6 and comes out as 6; with both keys locked it
    // comes out as 0, which means no step.
    const int32_t vertical = direction <= 3 ? 2 : 8;
    const int32_t horizontal = (direction == 1 || direction == 7) ? 4 : 6;
    const bool verticalOn = DirectionEnabled(input, vertical);
    const bool horizontalOn = DirectionEnabled(input, horizontal);
    if (verticalOn && horizontalOn) return direction;
    if (verticalOn) return vertical;
    return horizontalOn ? horizontal : 0;
}

void StepByInput(Game_Player& player, const Game_MapInput& input) {
    const int32_t count = MoveDirectionCount();
    // A direction count other than 4 or 8 yields 0, so input then causes no step.
    const int32_t wanted = count == 8 ? input.Direction8 : count == 4 ? input.Direction4 : 0;
    const int32_t direction = AllowedDirection(input, wanted);
    if (direction == 0) return;
    const int32_t k = player.StepSize;
    int64_t x = player.CellX;
    int64_t y = player.CellY;
    if (direction == 3 || direction == 6 || direction == 9) x += k;
    if (direction == 1 || direction == 4 || direction == 7) x -= k;
    if (direction == 1 || direction == 2 || direction == 3) y += k;
    if (direction == 7 || direction == 8 || direction == 9) y -= k;
    // Touch events are tested at the target cell before the step is tried, so their start does not
    // depend on whether the step succeeds. Direction 0 switches off the extra reach for pixel
    // offsets.
    StartTouchedEvents(player, Saturate32(x), Saturate32(y), 0);
    StepCharacter(player, direction, !player.DirectionFixed);
}

void LogPixelMove(Game_Player& player) {
    // Frames without pixel movement are not logged, so followers using the log halt with the
    // player instead of walking on through old entries.
    if (player.PixelMovedX == 0 && player.PixelMovedY == 0) {
        player.PixelStepLogged = 0;
        return;
    }
    player.StepLogA.insert(player.StepLogA.begin(), player.PixelMovedX);
    player.StepLogB.insert(player.StepLogB.begin(), player.PixelMovedY);
    player.PixelStepLogged = 1;
}

// Brings the player's cell back into a looping axis once it stands, moving
// the view by the same whole map widths so the picture does not jump.
void WrapPlayerAxis(int32_t* cell, int32_t* fine, int32_t* scroll, int32_t cells, bool scrollLocked) {
    const int64_t span = 2 * int64_t(cells);
    // The span test also keeps a map without cells away from WrapInto.
    if (span < 1 || (*cell >= 0 && *cell < span)) return;
    // With the view locked there is no scroll to keep in step, so the cell wraps at once, even in
    // the middle of a step.
    if (scrollLocked) {
        *cell = WrapInto(*cell, span);
        *fine = HalfCellsToFine(*cell);
        return;
    }
    // Waits until the glide to the cell is finished; wrapping earlier would cut the step short.
    if (*fine != HalfCellsToFine(*cell)) return;
    const int32_t wrapped = WrapInto(*cell, span);
    // One half cell is TileSize * 2 fine units. On a looping map 20 cells wide with 32-pixel
    // tiles, cell 41 wraps to 1 and the shift is -40 * 64 = -2560, exactly one map width, for both
    // body and view.
    const int64_t shift = (int64_t(wrapped) - *cell) * TileSize * 2;
    *cell = wrapped;
    *fine = Saturate32(*fine + shift);
    *scroll = Saturate32(*scroll + shift);
}

// Handles movement asked for in pixels: finds the cell the request leads into, starts touch events
// there and turns the player. It must run before AdvancePlayer clears the request.
void StartTowardPixelRequest(Game_Player& player) {
    if (player.PixelRequestX == 0 && player.PixelRequestY == 0) return;
    int64_t x = player.CellX;
    int64_t y = player.CellY;
    int32_t horizontal = 0;
    int32_t vertical = 0;
    if (player.PixelRequestX > 0) {
        x += 1;
        horizontal = 6;
    } else if (player.PixelRequestX < 0) {
        // A positive offset means the body already sits to the right of its cell, so moving left
        // leads back into that same cell. From cell 10, offset 3 tests cell 10 and offset 0 tests
        // cell 9.
        x -= player.PixelOffsetX > 0 ? 0 : 1;
        horizontal = 4;
    }
    if (player.PixelRequestY > 0) {
        y += 1;
        vertical = 2;
    } else if (player.PixelRequestY < 0) {
        y -= player.PixelOffsetY > 0 ? 0 : 1;
        vertical = 8;
    }
    int32_t direction = horizontal != 0 ? horizontal : vertical;
    if (horizontal != 0 && vertical != 0) {
        // Combines the two axes into a keypad direction: down with left is 1, up with right is 9.
        direction = vertical == 2 ? (horizontal == 4 ? 1 : 3) : (horizontal == 4 ? 7 : 9);
    }
    StartTouchedEvents(player, Saturate32(x), Saturate32(y), direction);
    FaceTowardVector(player, player.PixelRequestX, player.PixelRequestY);
}

void AdvancePlayer(Game_Player& player, bool wasMoving, int32_t startX, int32_t startY) {
    const Game_MapSystemValues values = MapHooks.SystemValues();
    if (player.AppliedShadow != values.PlayerShadow) player.RangeBytes[0] = uint8_t(values.PlayerShadow);
    // The start position was taken before input, so a step begun this frame shows here. The flag
    // outlives the frame: it stays set until the player has arrived and the step events have been
    // tried.
    if (player.CellX != startX || player.CellY != startY) player.MovedThisFrame = 1;
    // Kept from before the movement so that the view can follow by exactly the distance travelled
    // this frame.
    const int32_t fineX = player.FineX;
    const int32_t fineY = player.FineY;
    UpdateCharacterMovement(player);
    // Must come before UpdatePartyFollowers, which reads the log and clears PixelStepLogged.
    LogPixelMove(player);
    UpdatePartyFollowers(player);
    FollowPlayerWithView(player, int64_t(player.FineX) - fineX, int64_t(player.FineY) - fineY);
    Game_ActiveMap& map = ActiveMap;
    const bool locked = values.ScrollLock != 0;
    // Wrapping comes after the view has followed. Done earlier, the jump by a map width would be
    // taken for movement and scroll the view across the map.
    if (map.LoopX) WrapPlayerAxis(&player.CellX, &player.FineX, &map.ScrollX, GetMapWidth(map), locked);
    if (map.LoopY) WrapPlayerAxis(&player.CellY, &player.FineY, &map.ScrollY, GetMapHeight(map), locked);
    // The wait grows with the square of the frequency: at 3 the custom route starts once the
    // player has been idle for more than 180 frames.
    const int64_t patience = int64_t(player.Frequency) * player.Frequency * 20;
    if ((values.LockOverride || !MapHooks.MainRunnerHasJob()) && player.MoveType == MOVE_TYPE_CUSTOM &&
        player.IdleFrames > patience) {
        RunMoveRoute(player);
    }
    // A forced route needs neither the idle wait nor a free main runner.
    if (player.ForcedRouteActive) RunMoveRoute(player);
    StartTowardPixelRequest(player);
    if (!IsCharacterBetweenCells(player) || player.PixelCellCrossed) {
        // wasMoving dates from the start of the frame, so the frame in which a step ends still
        // counts as an arrival and uses the step table.
        if (wasMoving || player.MovedThisFrame || player.PixelCellCrossed) {
            player.MovedThisFrame = 0;
            StartEventsAtPlayer(player, STEP_TRIGGERS);
        } else {
            StartEventsAtPlayer(player, STANDING_TRIGGERS);
        }
    }
    // These values last one frame. They are cleared at the end because the log, the touch check
    // and the event start above read them.
    player.PixelMoving = 0;
    player.PixelCellCrossed = 0;
    player.PixelRequestX = 0;
    player.PixelRequestY = 0;
    player.PixelMovedX = 0;
    player.PixelMovedY = 0;
}

// The event's rows reach from `low` to `high` around the spot, one row more
// below for a two-row body.
bool RowsReach(const Game_Event& event, int64_t spotY, int64_t above, int64_t below) {
    // A two-row event occupies its own row and the one above. With the spot in row 10 and no other
    // reach, such an event in row 11 is found by its upper half.
    const int64_t extra = event.TwoRowBody ? 1 : 0;
    return Within(event.CellY, spotY - above, spotY + below + extra);
}

// The first solid event at the spot that the table lets start, or null.
Game_Event* FindEventAt(const Game_TriggerTable& table, int64_t x, int64_t y, int64_t above, int64_t below,
                        int64_t right) {
    for (Game_Event& event : ActiveMap.Events) {
        if (!TriggerAllowed(table, event.Trigger)) continue;
        const int64_t width = EventRangeWidth(event);
        const int64_t depth = EventRangeDepth(event);
        if (!RowsReach(event, y, depth + above, depth + below)) continue;
        // Bodies are two half cells wide, so a neighbour one column off still overlaps: for x = 10
        // and width 0, columns 9 to 11 match. `right` adds a column for a player standing between
        // two.
        if (!Within(event.CellX, x - width - 1, x + width + 1 + right)) continue;
        if (IsCharacterJumping(event) || IsEventWalkable(event)) continue;
        return &event;
    }
    return nullptr;
}

}  // namespace

Game_Player::Game_Player() {
    GraphicName.clear();
    IsPlayer = 1;
    SlideOnDiagonal = 1;
    RangeBytes[0] = uint8_t(Game_MapSystemValues().PlayerShadow);
    AppliedShadow = -1;
    TrailUpdated = 0;
    Trail.clear();
    Route.Commands.clear();
    for (int32_t i = 0; i < CHARACTER_PARTY_SIZE; ++i) {
        Game_Character member;
        // Followers pass through obstacles, so a repeated step is not stopped by something that
        // has since moved into the way. Their ids count down from CHARACTER_ID_FIRST_PARTY, as
        // FindMapCharacter expects.
        member.PassThrough = 1;
        member.IsPartyMember = 1;
        member.Id = CHARACTER_ID_FIRST_PARTY - i;
        Party.push_back(member);
    }
}

void UpdatePlayer(Game_Player& player, bool acceptInput, bool advance) {
    const bool wasMoving = IsCharacterBetweenCells(player);
    const int32_t startX = player.CellX;
    const int32_t startY = player.CellY;
    const bool mayAct = acceptInput && PlayerMayAct(player);
    // When the player may not act, default input is used and the hook is not asked.
    const Game_MapInput input = mayAct ? MapHooks.Input() : Game_MapInput();
    if (mayAct) StepByInput(player, input);
    if (advance) AdvancePlayer(player, wasMoving, startX, startY);
    // The action key needs the same conditions after the step and advance.
    if (mayAct && input.KeyEnabled[4] && input.DecidePressed && PlayerMayAct(player)) {
        // Both searches run whatever the first one returns, so one key press can mark an event
        // underfoot as well as one in front.
        StartEventsAtPlayer(player, ACTION_KEY_TRIGGERS);
        StartEventInFront(player, ACTION_KEY_TRIGGERS);
    }
}

bool StartEventsAtPlayer(Game_Player& player, const Game_TriggerTable& table) {
    if (MapHooks.MainRunnerHasJob()) return false;
    const int64_t playerRows = player.TwoRowBody ? 1 : 0;
    bool found = false;
    for (Game_Event& event : ActiveMap.Events) {
        const int32_t trigger = event.Trigger;
        if (!TriggerAllowed(table, trigger)) continue;
        const int64_t width = EventRangeWidth(event);
        const int64_t depth = EventRangeDepth(event);
        // A two-row player also covers the row above its cell, hence the larger reach upwards.
        if (!RowsReach(event, player.CellY, depth + playerRows, depth)) continue;
        // Event-touch events are caught one column further out on both sides than the other
        // triggers.
        const int64_t reach = trigger == EVENT_TRIGGER_EVENT_TOUCH ? width + 1 : width;
        if (!Within(event.CellX, int64_t(player.CellX) - reach, int64_t(player.CellX) + reach)) continue;
        if (IsCharacterJumping(event)) continue;
        found = true;
        StartIfReady(event);
    }
    return found;
}

// Looks at the spot one step ahead in the facing direction and starts the first match there. True
// means an event was found, even if StartIfReady left it unstarted.
bool StartEventInFront(Game_Player& player, const Game_TriggerTable& table) {
    if (MapHooks.MainRunnerHasJob()) return false;
    const Game_ActiveMap& map = ActiveMap;
    const int32_t d = player.Direction;
    const int32_t k = player.StepSize;
    int64_t x = player.CellX;
    int64_t y = player.CellY;
    if (d == 3 || d == 6 || d == 9) x += k;
    if (d == 1 || d == 4 || d == 7) x -= k;
    if (d >= 1 && d <= 3) y += k;
    // A two-row player at row 10 also fills row 9, so the spot ahead is row 8 whatever the step
    // size.
    if (d >= 7 && d <= 9) y -= player.TwoRowBody ? 2 : k;
    // With a pixel offset the body lies right of or below its cell; looking left or up, the spot
    // is therefore one half cell nearer to that cell.
    if ((d == 1 || d == 4 || d == 7) && player.PixelOffsetX >= 1) x += 1;
    if (d >= 7 && player.PixelOffsetY >= 1) y += 1;
    const int64_t columns = 2 * int64_t(GetMapWidth(map));
    const int64_t rows = 2 * int64_t(GetMapHeight(map));
    if (map.LoopX) x = x >= columns - 1 ? x + 1 - columns : (x < 0 ? x + columns : x);
    if (map.LoopY) y = y >= rows - 1 ? y + 1 - rows : (y < 0 ? y + rows : y);
    // Looking sideways, a two-row body also meets events level with its upper row. The next two
    // values widen the search where the body hangs between two rows or columns.
    const int64_t sideRows = (d == 4 || d == 5 || d == 6) && player.TwoRowBody ? 1 : 0;
    const int64_t lower = (d == 4 || d == 6) && player.PixelOffsetY >= 1 ? 1 : 0;
    const int64_t right = (d == 2 || d == 8) && player.PixelOffsetX >= 1 ? 1 : 0;
    Game_Event* event = FindEventAt(table, x, y, sideRows, lower, right);
    if (event == nullptr) {
        // A cell with this flag lets the player reach across it: the search is repeated one whole
        // cell (two half cells) further on, without the widened reach.
        if (!CellHasFlag80(map, Saturate32(x), Saturate32(y))) return false;
        if (d == 3 || d == 6 || d == 9) x += 2;
        if (d == 1 || d == 4 || d == 7) x -= 2;
        if (d >= 1 && d <= 3) y += 2;
        if (d >= 7 && d <= 9) y -= 2;
        event = FindEventAt(table, x, y, 0, 0, 0);
        if (event == nullptr) return false;
    }
    StartIfReady(*event);
    return true;
}

// Tests the given target cell, not the player's own, and starts every matching event there,
// whereas StartEventInFront stops at the first.
bool StartTouchedEvents(Game_Player& player, int32_t x, int32_t y, int32_t direction) {
    if (MapHooks.MainRunnerHasJob()) return false;
    const int64_t playerRows = player.TwoRowBody ? 1 : 0;
    const int64_t lower = (direction == 4 || direction == 6) && player.PixelOffsetY > 0 ? 1 : 0;
    const int64_t right = (direction == 2 || direction == 8) && player.PixelOffsetX > 0 ? 1 : 0;
    bool found = false;
    for (Game_Event& event : ActiveMap.Events) {
        if (event.Trigger != EVENT_TRIGGER_PLAYER_TOUCH && event.Trigger != EVENT_TRIGGER_EVENT_TOUCH) continue;
        const int64_t width = EventRangeWidth(event);
        const int64_t depth = EventRangeDepth(event);
        if (!RowsReach(event, y, depth + playerRows, depth + lower)) continue;
        if (!Within(event.CellX, int64_t(x) - width - 1, int64_t(x) + width + 1 + right)) continue;
        if (IsCharacterJumping(event) || IsEventWalkable(event)) continue;
        StartIfReady(event);
        found = true;
    }
    return found;
}

void PushCharacterTrail(Game_Player& player, int32_t direction) {
    if (player.TrailPaused) {
        // While paused, the step stays out of the trail and is handed to the whole party at once,
        // so the followers move together with the player.
        player.PausedStepDirection = direction;
    } else {
        player.Trail.insert(player.Trail.begin(), direction);
    }
    player.TrailUpdated = 1;
}

// Puts the party on the player's spot and forgets old steps. Without the reset, followers would
// replay a path that belongs to the former place. Zeros are no direction, so each member waits
// until a new step reaches its index.
void SyncPartyPositions(Game_Player& player) {
    for (Game_Character& member : player.Party) {
        member.CellX = player.CellX;
        member.CellY = player.CellY;
        member.FineX = player.FineX;
        member.FineY = player.FineY;
        member.PixelOffsetX = player.PixelOffsetX;
        member.PixelOffsetY = player.PixelOffsetY;
    }
    player.Trail.assign(PARTY_TRAIL_LENGTH, 0);
    player.StepLogA.clear();
    player.StepLogB.clear();
}

namespace {

void FollowWithPixels(Game_Player& player, Game_Character& member, int32_t order, int32_t spacing) {
    // Pixel moves are finer than steps, so each place in line is 3 * spacing entries behind: at
    // spacing 2, member 1 reads entry 6 and member 5 entry 30.
    const size_t index = size_t(order) * size_t(std::max(1, 3 * spacing));
    int32_t dx = 0;
    int32_t dy = 0;
    if (index < player.StepLogA.size() && index < player.StepLogB.size()) {
        dx = player.StepLogA[index];
        dy = player.StepLogB[index];
    } else if (player.TrailPaused && player.StepLogA.size() >= 2 && player.StepLogB.size() >= 2) {
        dx = player.StepLogA[0];
        dy = player.StepLogB[0];
    }
    MoveCharacterByPixels(member, dx, dy);
    FaceTowardVector(member, dx, dy);
}

void KeepMemberInLoop(Game_Character& member) {
    const Game_ActiveMap& map = ActiveMap;
    const int64_t columns = 2 * int64_t(GetMapWidth(map));
    const int64_t rows = 2 * int64_t(GetMapHeight(map));
    if (map.LoopX && columns > 0 && (member.CellX < 0 || member.CellX >= columns) &&
        member.FineX == CharacterTargetFineX(member)) {
        member.CellX = WrapInto(member.CellX, columns);
        member.FineX = CharacterTargetFineX(member);
    }
    if (map.LoopY && rows > 0 && (member.CellY < 0 || member.CellY >= rows) &&
        member.FineY == CharacterTargetFineY(member)) {
        member.CellY = WrapInto(member.CellY, rows);
        member.FineY = CharacterTargetFineY(member);
    }
}

}  // namespace

void UpdatePartyFollowers(Game_Player& player) {
    const Game_MapSystemValues values = MapHooks.SystemValues();
    const int32_t spacing = values.FollowerSpacing;
    // At least 1, since with a gap of 0 every member would read the newest step and walk in place
    // with the player.
    const int32_t gap = std::max(1, spacing);
    for (size_t i = 0; i < player.Party.size(); ++i) {
        Game_Character& member = player.Party[i];
        const int32_t order = int32_t(i) + 1;
        if (values.FollowFlag) member.Speed = player.Speed;
        const int32_t shadow = i < 5 ? values.PartyShadows[i] : -1;
        if (shadow == -1) {
            member.RangeBytes[0] = uint8_t(values.PlayerShadow);
        } else {
            // -1 takes over the player's value, anything lower becomes 255, and the rest is stored
            // as a byte.
            member.RangeBytes[0] = shadow < -1 ? 255 : uint8_t(shadow);
        }
        if (values.FollowFlag && player.TrailUpdated) {
            int32_t direction = player.PausedStepDirection;
            if (!player.TrailPaused) {
                // Index 0 is the newest step. At gap 2 the third member takes Trail[6], the step
                // made six steps before it.
                const size_t index = size_t(order) * size_t(gap);
                direction = index < player.Trail.size() ? player.Trail[index] : 0;
            }
            if (direction >= 1 && direction <= 9 && direction != 5) StepCharacter(member, direction, true);
        }
        if (values.FollowFlag && player.PixelStepLogged) FollowWithPixels(player, member, order, spacing);
        // Runs even with the follow flag off, so that a step already begun is finished.
        UpdateCharacterMovement(member);
        KeepMemberInLoop(member);
    }
    // One entry goes out for the one PushCharacterTrail put in, which holds the length steady.
    if (player.TrailUpdated && !player.TrailPaused && !player.Trail.empty()) player.Trail.pop_back();
    // The log keeps about 18 * spacing entries. At spacing 2 that is 36, enough for the fifth
    // member's index 30.
    if (player.PixelStepLogged && !player.TrailPaused && int64_t(player.StepLogA.size()) > 18 * int64_t(spacing)) {
        if (!player.StepLogA.empty()) player.StepLogA.pop_back();
        if (!player.StepLogB.empty()) player.StepLogB.pop_back();
    }
    // Cleared so that one recorded step moves the followers once.
    player.TrailUpdated = 0;
    player.PixelStepLogged = 0;
}

Game_Character* FindMapCharacter(int32_t id) {
    if (id == CHARACTER_ID_PLAYER) return &Player;
    // Party ids run downwards: the first id is member 0, the next lower one member 1. The result
    // points into the Party or Events list, so do not hold it across a change to that list.
    if (id <= CHARACTER_ID_FIRST_PARTY && id > CHARACTER_ID_FIRST_PARTY - CHARACTER_PARTY_SIZE) {
        const size_t member = size_t(CHARACTER_ID_FIRST_PARTY - id);
        return member < Player.Party.size() ? &Player.Party[member] : nullptr;
    }
    if (id < 0) return nullptr;
    const int32_t index = FindActiveMapEventIndex(ActiveMap, id);
    return index >= 0 ? &ActiveMap.Events[size_t(index)] : nullptr;
}

// Least body until the transfer reset lands: the place is taken as it is.
void ResetPlayerForTransfer(Game_Player&) {}
