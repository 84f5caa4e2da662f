/*
 * Runs the command routes that move characters. RunMoveRoute and RunEventAutoMoveRoute share one
 * loop shape: copy the command at RouteIndex, bind its self-variable arguments to the character,
 * then hand it to RunMovement, RunFacing or RunOther. Settings are worked through in one call,
 * while a turn, a movement or a wait ends it, and the character's Route, RouteIndex and WaitFrames
 * carry the progress to the next call. StartForcedMoveRoute puts the current route aside, and
 * EndOfRoute brings it back.
 */
#include "map/MoveRoute.h"

#include <algorithm>

#include "data/DataVersions.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/CharacterMoves.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "map/Player.h"

namespace {

constexpr int32_t SELF_VARIABLE_FIRST = 1100000;
constexpr int32_t SELF_VARIABLE_LAST = 1199999;
constexpr int32_t SELF_INFORMATION_FIRST = 9190000;
constexpr int32_t SELF_INFORMATION_LAST = 9199999;
constexpr int32_t COMMON_SELF_FIRST = 1600000;
constexpr int32_t COMMON_SELF_LAST = 1699999;
constexpr uint32_t MAP_SELF_VARIABLE_BASE = 1000000;
constexpr uint32_t MAP_EVENT_INFORMATION_BASE = 9100000;
constexpr int32_t SYSTEM_DATABASE_CHARACTER_GRAPHICS = 8;
constexpr int32_t SOUND_KIND_SE = 2;

enum class RouteRunner { Forced, Page };

void ShowRouteRefusal(MessageKey message) {
    const std::string location = MapHooks.EventLocation();
    ShowErrorWindow(LookupMessageText(message), location.c_str(), "");
}

// This character's identifier for "this event" argument ranges; unsigned
// arithmetic so a huge id wraps instead of overflowing.
int32_t OwnIdentifier(uint32_t base, const Game_Character& c, int32_t argument) {
    // Only the last digit of the argument survives: for character 12, argument 1100003 becomes
    // 1000000 + 120 + 3 = 1000123.
    return int32_t(base + 10u * uint32_t(c.Id) + uint32_t(argument % 10));
}

bool UsesTargetInformation(uint8_t code) {
    return code == ROUTE_JUMP || code == ROUTE_STEP_TOWARD_CHARACTER || code == ROUTE_STEP_TOWARD_CELL;
}

void RemapArguments(Game_MoveCommand& command, const Game_Character& c, RouteRunner runner) {
    const bool playerSide = c.IsPlayer || c.IsPartyMember;
    // Changes the command in place, so callers pass a copy. Self variables become the character's
    // own, except for the player's side in a forced route; those, and common self variables in
    // either kind of route, are refused with an error window and replaced by 0.
    for (int32_t& argument : command.Arguments) {
        if (argument >= SELF_VARIABLE_FIRST && argument <= SELF_VARIABLE_LAST) {
            if (runner == RouteRunner::Forced && playerSide) {
                ShowRouteRefusal(u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
                argument = 0;
            } else {
                argument = OwnIdentifier(MAP_SELF_VARIABLE_BASE, c, argument);
            }
        } else if (argument >= SELF_INFORMATION_FIRST && argument <= SELF_INFORMATION_LAST) {
            // In a page route an information argument is bound only for the jump and the two
            // target steps; elsewhere it stays as written.
            if (runner == RouteRunner::Forced || UsesTargetInformation(command.Code)) {
                argument = OwnIdentifier(MAP_EVENT_INFORMATION_BASE, c, argument);
            }
        } else if (argument >= COMMON_SELF_FIRST && argument <= COMMON_SELF_LAST) {
            ShowRouteRefusal(u"[動作指定]ではコモンセルフ変数を利用できません。");
            argument = 0;
        }
    }
}

// Arguments a command leaves out read 0.
int32_t ArgumentAt(const Game_MoveCommand& command, size_t index) {
    return index < command.Arguments.size() ? command.Arguments[index] : 0;
}

// ArgumentAt hands back the stored number; this one passes it through MapHooks.ReadVariable, so
// the number may name a variable. Commands that need a variable to write to use ArgumentAt for it.
int32_t ValueAt(const Game_MoveCommand& command, size_t index) {
    return MapHooks.ReadVariable(ArgumentAt(command, index));
}

bool IsMovement(uint8_t code) {
    return code <= ROUTE_STEP_UP_RIGHT || (code >= ROUTE_STEP_RANDOM && code <= ROUTE_JUMP) ||
           code == ROUTE_STEP_TOWARD_CHARACTER || code == ROUTE_STEP_TOWARD_CELL;
}

bool IsFacing(uint8_t code) {
    return (code >= ROUTE_FACE_DOWN && code <= ROUTE_FACE_UP_RIGHT) ||
           (code >= ROUTE_TURN_CLOCKWISE && code <= ROUTE_FACE_AWAY_FROM_PLAYER);
}

// Indexed by step code, and by face code counted from ROUTE_FACE_DOWN. The four straight
// directions come first; RunMovement relies on that when it treats codes from 4 on as diagonal.
constexpr int32_t STEP_DIRECTIONS[8] = {2, 4, 6, 8, 1, 3, 7, 9};

void FaceRandomDirection(Game_Character& c) {
    // The straight directions come first, so a remainder by 4 never picks a diagonal.
    static constexpr int32_t DIRECTIONS[8] = {8, 6, 4, 2, 1, 3, 7, 9};
    const int32_t count = MoveDirectionCount();
    if (count != 8 && count != 4) return;
    FaceDirection(c, DIRECTIONS[MapHooks.Random() % count]);
}

void RunFacing(Game_Character& c, uint8_t code) {
    if (code >= ROUTE_FACE_DOWN && code <= ROUTE_FACE_UP_RIGHT) return FaceDirection(c, STEP_DIRECTIONS[code - ROUTE_FACE_DOWN]);
    switch (code) {
        case ROUTE_TURN_CLOCKWISE: TurnClockwise(c); break;
        case ROUTE_TURN_COUNTER_CLOCKWISE: TurnCounterClockwise(c); break;
        case ROUTE_TURN_RANDOM_WAY:
            if (MapHooks.Random() & 1) {
                TurnCounterClockwise(c);
            } else {
                TurnClockwise(c);
            }
            break;
        case ROUTE_FACE_RANDOM: FaceRandomDirection(c); break;
        case ROUTE_FACE_PLAYER: TurnTowardPlayer(c); break;
        case ROUTE_FACE_AWAY_FROM_PLAYER: TurnAwayFromPlayer(c); break;
        default: break;
    }
}

void SetStandPattern(Game_Character& c, int32_t pattern) {
    c.StandPattern = int16_t(pattern);
    // From this data version on the new pattern shows at once; with earlier data it is only
    // stored.
    if (DataVersion() >= DATA_VERSION_STAND_PATTERN_SHOWN) c.Pattern = int16_t(pattern);
}

void RunOther(Game_Character& c, const Game_MoveCommand& command) {
    switch (command.Code) {
        case ROUTE_VARIABLE_SET:
            MapHooks.WriteVariable(ArgumentAt(command, 0), ValueAt(command, 1));
            // The variable may decide which page an event uses, so the pages are marked for
            // refresh.
            ActiveMap.PageRefreshRequested = 1;
            break;
        case ROUTE_VARIABLE_ADD: {
            const int32_t target = ArgumentAt(command, 0);
            // Added unsigned so the sum wraps: 2147483647 plus 1 gives -2147483648, where signed
            // addition would be undefined.
            const uint32_t sum = uint32_t(MapHooks.ReadVariable(target)) + uint32_t(ValueAt(command, 1));
            MapHooks.WriteVariable(target, int32_t(sum));
            ActiveMap.PageRefreshRequested = 1;
            break;
        }
        case ROUTE_SET_SPEED: SetCharacterSpeed(c, ArgumentAt(command, 0)); break;
        // Held to the 16-bit range before narrowing, so 40000 becomes 32767 and not a negative
        // number.
        case ROUTE_SET_FREQUENCY: c.Frequency = int16_t(std::clamp(ArgumentAt(command, 0), int32_t(INT16_MIN), int32_t(INT16_MAX))); break;
        case ROUTE_SET_ANIMATION_SPEED: SetCharacterAnimationSpeed(c, ArgumentAt(command, 0)); break;
        case ROUTE_STEP_ANIMATION_ON: c.StepAnimation = 1; break;
        case ROUTE_STEP_ANIMATION_OFF: c.StepAnimation = 0; break;
        case ROUTE_WALK_ANIMATION_ON: c.WalkAnimation = 1; break;
        case ROUTE_WALK_ANIMATION_OFF: c.WalkAnimation = 0; break;
        case ROUTE_DIRECTION_FIX_ON: c.DirectionFixed = 1; break;
        case ROUTE_DIRECTION_FIX_OFF: c.DirectionFixed = 0; break;
        case ROUTE_PASS_THROUGH_ON: c.PassThrough = 1; break;
        case ROUTE_PASS_THROUGH_OFF: c.PassThrough = 0; break;
        case ROUTE_ON_TOP_ON: c.AlwaysOnTop = 1; break;
        case ROUTE_ON_TOP_OFF: c.AlwaysOnTop = 0; break;
        case ROUTE_GRAPHIC:
            SetCharacterGraphic(c, GetDatabaseString(SystemDatabase, SYSTEM_DATABASE_CHARACTER_GRAPHICS, ValueAt(command, 0), 0));
            break;
        case ROUTE_OPACITY: c.Opacity = int16_t(std::clamp(ValueAt(command, 0), 0, 255)); break;
        case ROUTE_SOUND_EFFECT: MapHooks.PlayOrStopSound(SOUND_KIND_SE, ValueAt(command, 0), 1, 0, -1); break;
        // 1 or more ends the route's loop after this command; 0 or less lets the next command run
        // in the same call.
        case ROUTE_WAIT: c.WaitFrames = ValueAt(command, 0); break;
        case ROUTE_HALF_CELL_STEPS: c.StepSize = 1; break;
        case ROUTE_WHOLE_CELL_STEPS: c.StepSize = 2; break;
        case ROUTE_STAND_PATTERN_0: SetStandPattern(c, 0); break;
        case ROUTE_STAND_PATTERN_1: SetStandPattern(c, 1); break;
        case ROUTE_STAND_PATTERN_2: SetStandPattern(c, 2); break;
        case ROUTE_STAND_PATTERN_3: SetStandPattern(c, 3); break;
        case ROUTE_STAND_PATTERN_4: SetStandPattern(c, 4); break;
        case ROUTE_HEIGHT: c.Height = ValueAt(command, 0); break;
        default: break;
    }
}

// The cast holds only for real events; this adapter is passed by RunEventAutoMoveRoute and
// StepTowardPlayer, which both start from a Game_Event.
void EventStepAsCharacter(Game_Character& c, int32_t direction, bool turnFirst) {
    EventStep(static_cast<Game_Event&>(c), direction, turnFirst);
}

// The movement commands; stepping is the plain step for forced routes and
// the event step (which may start the event by contact) for page routes.
void RunMovement(Game_Character& c, const Game_MoveCommand& command, CharacterStepFunction step, RouteRunner runner) {
    const uint8_t code = command.Code;
    if (code <= ROUTE_STEP_UP_RIGHT) {
        // A fixed direction suppresses the turn only for a straight step, codes 0-3, of a forced
        // route. Page routes and diagonals ask for the turn regardless.
        const bool turnFirst = runner == RouteRunner::Page || code >= 4 || !c.DirectionFixed;
        return step(c, STEP_DIRECTIONS[code], turnFirst);
    }
    switch (code) {
        case ROUTE_STEP_RANDOM: {
            const int32_t direction = RandomStepDirection();
            if (direction != 0) step(c, direction, false);
            break;
        }
        case ROUTE_STEP_TOWARD_PLAYER: StepTowardCell(c, Player.CellX, Player.CellY, step); break;
        case ROUTE_STEP_AWAY_FROM_PLAYER: RouteStepAwayFromPlayer(c); break;
        case ROUTE_STEP_FORWARD:
            if (c.Direction >= 1 && c.Direction <= 9 && c.Direction != 5) step(c, c.Direction, false);
            break;
        case ROUTE_STEP_BACKWARD: RouteStepBackward(c); break;
        case ROUTE_JUMP: {
            // Two statements fix the order of the reads, which C++ leaves open between the
            // arguments of one call.
            const int32_t dx = ValueAt(command, 0);
            const int32_t dy = ValueAt(command, 1);
            JumpCharacter(c, dx, dy);
            break;
        }
        case ROUTE_STEP_TOWARD_CHARACTER: RouteStepTowardTarget(c, true, ValueAt(command, 0), 0); break;
        case ROUTE_STEP_TOWARD_CELL: {
            const int32_t x = ValueAt(command, 0);
            const int32_t y = ValueAt(command, 1);
            RouteStepTowardTarget(c, false, x, y);
            break;
        }
        default: break;
    }
}

// The end of a route: a repeating route starts over; a forced route gives
// way to the page route it interrupted.
void EndOfRoute(Game_Character& c) {
    // Tested first, so a repeating forced route starts over without giving the page route back.
    if (c.Route.Options[ROUTE_OPTION_ROUTE_FLAGS] & ROUTE_FLAG_REPEAT) {
        c.RouteIndex = 0;
        return;
    }
    if (c.ForcedRouteActive) {
        c.ForcedRouteActive = 0;
        c.Route = c.SavedRoute;
        c.RouteIndex = c.SavedRouteIndex;
        // Emptying the saved commands marks the slot free, which StartForcedMoveRoute tests before
        // it saves.
        c.SavedRoute.Commands.clear();
    }
    c.IdleFrames = 0;
}

bool AtEndOfRoute(Game_Character& c) {
    if (c.RouteIndex < 0) c.RouteIndex = 0;
    return c.RouteIndex >= int32_t(c.Route.Commands.size());
}

void AdvanceAfterMovement(Game_Character& c) {
    // Without the skip flag the index moves only if the step or jump really began. A blocked step
    // therefore keeps its place and is tried again on the next run.
    if (c.Route.Options[ROUTE_OPTION_ROUTE_FLAGS] & ROUTE_FLAG_SKIP_BLOCKED) {
        ++c.RouteIndex;
    } else if (IsCharacterBetweenCells(c)) {
        ++c.RouteIndex;
    } else if (IsCharacterJumping(c)) {
        ++c.RouteIndex;
    }
}

}  // namespace

void RunMoveRoute(Game_Character& c) {
    if (IsCharacterJumping(c) || IsCharacterBetweenCells(c)) return;
    while (c.WaitFrames < 1) {
        // Ending the call here also stops a repeating route made only of settings from looping
        // forever: it gets one pass a call.
        if (AtEndOfRoute(c)) return EndOfRoute(c);
        // A copy, since RemapArguments rewrites the numbers. The stored route keeps its general
        // ranges and is bound afresh each time the command runs.
        Game_MoveCommand command = c.Route.Commands[size_t(c.RouteIndex)];
        RemapArguments(command, c, RouteRunner::Forced);
        if (IsMovement(command.Code)) {
            RunMovement(c, command, StepCharacter, RouteRunner::Forced);
            return AdvanceAfterMovement(c);
        }
        if (IsFacing(command.Code)) {
            RunFacing(c, command.Code);
            ++c.RouteIndex;
            return;
        }
        RunOther(c, command);
        ++c.RouteIndex;
    }
}

void RunEventAutoMoveRoute(Game_Event& e) {
    if (IsCharacterJumping(e) || IsCharacterBetweenCells(e)) return;
    if (e.RouteIndex < 0) e.RouteIndex = 0;
    // Equality is let in so that an index just past the last command reaches AtEndOfRoute; an
    // empty route ends this way too.
    while (e.RouteIndex <= int32_t(e.Route.Commands.size())) {
        if (e.WaitFrames > 0) return;
        if (AtEndOfRoute(e)) return EndOfRoute(e);
        Game_MoveCommand command = e.Route.Commands[size_t(e.RouteIndex)];
        RemapArguments(command, e, RouteRunner::Page);
        if (IsMovement(command.Code)) {
            RunMovement(e, command, EventStepAsCharacter, RouteRunner::Page);
            return AdvanceAfterMovement(e);
        }
        if (IsFacing(command.Code)) {
            RunFacing(e, command.Code);
            ++e.RouteIndex;
            return;
        }
        RunOther(e, command);
        ++e.RouteIndex;
    }
}

void StartForcedMoveRoute(Game_Character& c, const Game_MoveRoute& route) {
    // A page route already put aside stays there, so a second forced route over the first does not
    // take its place.
    if (c.SavedRoute.Commands.empty()) {
        c.SavedRoute = c.Route;
        c.SavedRouteIndex = c.RouteIndex;
    }
    c.Route = route;
    c.ForcedRouteActive = 1;
    c.RouteIndex = 0;
    // A wait left over from the old route would hold up the RunMoveRoute below.
    c.WaitFrames = 0;
    // 0 keeps RestoreActiveMapEventDirection from undoing the direction the route gives.
    c.DirectionBeforeRun = 0;
    RunMoveRoute(c);
}

void StepRandom(Game_Event& e) {
    const int32_t direction = RandomStepDirection();
    if (direction != 0) EventStep(e, direction, false);
}

void StepTowardPlayer(Game_Event& e) { StepTowardCell(e, Player.CellX, Player.CellY, EventStepAsCharacter); }

void StepForward(Game_Event& e) {
    // Only the eight number-pad directions step; 0 and 5 do nothing.
    if (e.Direction >= 1 && e.Direction <= 9 && e.Direction != 5) EventStep(e, e.Direction, false);
}
