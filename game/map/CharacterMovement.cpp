// Steps, turns, jumps, pixel moves and the per-frame glide and animation of
// map characters.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "data/DataVersions.h"
#include "map/ActiveMap.h"
#include "map/Character.h"
#include "map/CharacterMoves.h"
#include "map/EventRowIndex.h"
#include "map/MapArithmetic.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "map/MoveRoute.h"
#include "map/Player.h"

namespace {

// Moves characters over a grid of half-tile cells, with directions numbered like a keypad: 2 down,
// 4 left, 6 right, 8 up, and 10 minus a direction its opposite. A step, jump or pixel move first
// tests map edges, tiles, events and the player, then changes the logical cell at once and calls
// NoteCharacterMoved. A step or jump leaves the drawn position (FineX, FineY, in quarter pixels)
// behind, and UpdateCharacterMovement brings it to the new cell over the following frames,
// together with animation, shake, waits and the move route. A pixel move shifts cell, offset and
// drawn position together and makes the view follow the player.
constexpr int32_t DEFAULT_THRESHOLDS[CHARACTER_SPEED_COUNT] = {0, 6, 10, 16, 24, 60, 84};
// The working copy that AdjustThresholdsOnce scales in place; ResetAnimationThresholds restores it
// from the defaults.
int32_t Thresholds[CHARACTER_SPEED_COUNT] = {0, 6, 10, 16, 24, 60, 84};
bool ThresholdsAdjusted = false;

// A game of five patterns animates faster; adjusted once per run.
void AdjustThresholdsOnce() {
    // This runs at every character update, so without the flag the scaling would be applied again
    // and again and the thresholds would shrink toward zero.
    if (ThresholdsAdjusted || PatternCount() != 5) return;
    ThresholdsAdjusted = true;
    for (int32_t i = 1; i <= 4; ++i) Thresholds[i] /= 2;
    // With the default values the table becomes 0, 3, 5, 8, 12, 40, 63.
    Thresholds[5] = Thresholds[5] * 2 / 3;
    Thresholds[6] = Thresholds[6] * 3 / 4;
}

// Two columns per tile, since CellX and CellY count half tiles.
int32_t ColumnCount() { return 2 * GetMapWidth(ActiveMap); }
int32_t RowCount() { return 2 * GetMapHeight(ActiveMap); }

// Directions without a horizontal part give 0. That includes direction 0, which JumpCharacter
// passes to test a landing cell without moving off it.
int32_t DeltaX(int32_t direction, int32_t step) {
    if (direction == 3 || direction == 6 || direction == 9) return step;
    if (direction == 1 || direction == 4 || direction == 7) return -step;
    return 0;
}

int32_t DeltaY(int32_t direction, int32_t step) {
    if (direction == 1 || direction == 2 || direction == 3) return step;
    if (direction == 7 || direction == 8 || direction == 9) return -step;
    return 0;
}

// The place a mover arrives at, wrapped once: the columns either side of
// nx and the row ny (and the row below for a two-row body).
struct ArrivalCells {
    // A body is two half columns wide, so two characters overlap when their columns differ by one
    // or less. At column 0 of a looping map 40 columns wide these are 39, 0 and 1.
    int32_t Columns[3];
    int32_t Row, RowBelow, ColumnCount, RowCount;

    // The neighbours are computed in 64 bits so that a position at the end of the int32 range does
    // not overflow before it is wrapped. The sizes must be at least 1, which CanStepWith checks
    // beforehand.
    ArrivalCells(int32_t nx, int32_t ny, int32_t columns, int32_t rows)
        : Columns{WrapInto(int64_t(nx) - 1, columns), WrapInto(nx, columns), WrapInto(int64_t(nx) + 1, columns)},
          Row(WrapInto(ny, rows)), RowBelow(WrapInto(int64_t(ny) + 1, rows)), ColumnCount(columns), RowCount(rows) {}

    // Whether a character stands there. Checked for every event at every
    // step test, so the row goes first (most events fail it) and nothing
    // else of the event is read before it: the events are large records,
    // and each further field read is another cache line per event.
    bool HoldsCharacter(const Game_Character& other) const {
        const int32_t row = WrapInto(other.CellY, RowCount);
        // Rows grow downward, so a two-row body standing one row lower still reaches up into the
        // arrival row.
        if (row != Row && (row != RowBelow || !other.TwoRowBody)) return false;
        return HoldsColumn(WrapInto(other.CellX, ColumnCount));
    }

    bool HoldsColumn(int32_t column) const {
        return column == Columns[0] || column == Columns[1] || column == Columns[2];
    }
};

// The mover's own id is excluded because a half-cell step arrives within the columns the mover
// itself still occupies, and it would otherwise block itself.
bool EventBlocks(const Game_Character& c, const Game_Event& event, const ArrivalCells& arrival) {
    if (!arrival.HoldsCharacter(event) || event.PassThrough || event.Id == c.Id) return false;
    // Events are blocked even by events that show nothing; the player and party members walk
    // through those.
    return !(c.IsPlayer || c.IsPartyMember) || CharacterShowsSomething(event);
}

bool AnyEventBlocks(const Game_Character& c, const ArrivalCells& arrival) {
    for (const Game_Event& event : ActiveMap.Events)
        if (EventBlocks(c, event, arrival)) return true;
    return false;
}

// Only the events filed on the arrival's rows, in the columns it reaches,
// can stand there; their records are read only then.
bool AnyFiledEventBlocks(const Game_Character& c, const ArrivalCells& arrival, const std::vector<Game_RowEntry>* row) {
    // A null list stands for a row with nothing to check, as when the caller passes no row below.
    if (!row) return false;
    const std::vector<Game_Event>& events = ActiveMap.Events;
    for (const Game_RowEntry& entry : *row) {
        if (!arrival.HoldsColumn(entry.Column)) continue;
        // The entry holds an index into ActiveMap.Events, not an event id. EventBlocks then
        // repeats the position test on the record itself and adds the conditions the index does
        // not hold.
        if (EventBlocks(c, events[size_t(entry.Event)], arrival)) return true;
    }
    return false;
}

bool AnyIndexedEventBlocks(const Game_Character& c, const ArrivalCells& arrival, const std::vector<Game_RowEntry>& row,
                           const std::vector<Game_RowEntry>* rowBelow) {
    return AnyFiledEventBlocks(c, arrival, &row) || AnyFiledEventBlocks(c, arrival, rowBelow);
}

bool EventBlocksArrival(const Game_Character& c, const ArrivalCells& arrival) {
    const std::vector<Game_RowEntry>* row = EventsOnRow(arrival.Row);
    // Without an index list for the row, the walk over the whole event list gives the answer
    // instead.
    if (!row) return AnyEventBlocks(c, arrival);
    const std::vector<Game_RowEntry>* rowBelow =
        arrival.RowBelow != arrival.Row ? EventsOnRow(arrival.RowBelow) : nullptr;
    const bool blocked = AnyIndexedEventBlocks(c, arrival, *row, rowBelow);
    // Builds with checks prove the index against the walk over all events.
    assert(blocked == AnyEventBlocks(c, arrival));
    return blocked;
}

// The start cell is passed in rather than read from the character, so that diagonal steps, jumps
// and pixel moves can test cells the character has not reached. The order of tests matters: map
// edges bind even a character that passes through things, and wrapping has to come before the
// arrival tile is looked up.
bool CanStepWith(const Game_Character& c, int32_t x, int32_t y, int32_t direction, int32_t step, bool upperHalf) {
    const Game_ActiveMap& map = ActiveMap;
    int32_t nx = Saturate32(int64_t(x) + DeltaX(direction, step));
    int32_t ny = Saturate32(int64_t(y) + DeltaY(direction, step));
    // With half steps a two-row body shifts the allowed rows up by one: on 30 rows, -1 to 28
    // instead of 0 to 29. For bodies that collide, the later test of the upper row rules out -1
    // again.
    const int32_t extraRow = (step == 1 && c.TwoRowBody) ? 1 : 0;
    const int32_t columns = ColumnCount();
    const int32_t rows = RowCount();
    if (columns < 1 || rows < 1) return false;
    // The body also covers the column to its right, so the last column cannot be stood on: of 40
    // columns, 0 to 38 are allowed.
    if (!map.LoopX && (nx < 0 || nx >= columns - 1)) return false;
    if (!map.LoopY && (int64_t(ny) + extraRow < 0 || int64_t(ny) + extraRow >= rows)) return false;
    if (map.LoopX) nx = WrapInto(nx, columns);
    if (map.LoopY) ny = WrapInto(ny, rows);
    if (c.PassThrough) return true;
    if (!IsTileStepPassable(map, x, y, direction, step)) return false;
    // Both tiles have to agree: the one left must let the character out, and the one reached must
    // let it in from the opposite side.
    if (!IsTileStepPassable(map, nx, ny, 10 - direction, step)) return false;
    const ArrivalCells arrival(nx, ny, columns, rows);
    if (EventBlocksArrival(c, arrival)) return false;
    // The player is not in the event list and is tested separately. As with events blocking the
    // player, a character that shows nothing does not collide.
    if (!c.IsPlayer && !Player.PassThrough && arrival.HoldsCharacter(Player) && CharacterShowsSomething(c)) return false;
    // The same step is tested once more for the row above, the upper part of the body. The flag
    // stops the recursion after that one extra test.
    if (!upperHalf && step == 1 && c.TwoRowBody) return CanStepWith(c, x, Saturate32(int64_t(y) - 1), direction, 1, true);
    return true;
}

bool CanStepFromHere(const Game_Character& c, int32_t direction) {
    return CanCharacterStep(c, c.CellX, c.CellY, direction);
}

void MoveCells(Game_Character& c, int32_t direction) {
    c.CellX = Saturate32(int64_t(c.CellX) + DeltaX(direction, c.StepSize));
    c.CellY = Saturate32(int64_t(c.CellY) + DeltaY(direction, c.StepSize));
    // The note comes after both coordinates are set, so it sees the final cell rather than a
    // half-changed one.
    NoteCharacterMoved(c);
}

void RecordStep(Game_Character& c, int32_t direction) {
    // Just the player's steps go into the trail, and the flag spares other characters the dynamic
    // cast.
    if (!c.IsPlayer) return;
    if (Game_Player* player = dynamic_cast<Game_Player*>(&c)) PushCharacterTrail(*player, direction);
}

void ClearOffsetXIfRightBlocked(Game_Character& c) {
    // Offsets are positive, so a character with one reaches part of the way into the next cell to
    // the right or below. After a step that neighbour may be blocked, and the offset then has to
    // go or the character would stand inside the obstacle.
    if (c.PixelOffsetX > 0 && !CanStepFromHere(c, 6)) c.PixelOffsetX = 0;
}

void ClearOffsetYIfDownBlocked(Game_Character& c) {
    if (c.PixelOffsetY > 0 && !CanStepFromHere(c, 2)) c.PixelOffsetY = 0;
}

int32_t VerticalPart(int32_t diagonal) { return diagonal <= 3 ? 2 : 8; }
int32_t HorizontalPart(int32_t diagonal) { return (diagonal == 1 || diagonal == 7) ? 4 : 6; }
int32_t Opposite(int32_t direction) { return 10 - direction; }
bool IsDiagonal(int32_t direction) { return direction == 1 || direction == 3 || direction == 7 || direction == 9; }

// The facing a diagonal gives: itself with eight-direction graphics,
// otherwise the horizontal part when facing its opposite, else the
// vertical part.
int32_t DiagonalFacing(const Game_Character& c, int32_t diagonal) {
    // For example, diagonal 9 without eight-direction graphics: a character facing 4 turns to 6,
    // the opposite of its facing, while one facing 2 turns to 8.
    if (c.EightDirections) return diagonal;
    const int32_t horizontal = HorizontalPart(diagonal);
    return c.Direction == Opposite(horizontal) ? horizontal : VerticalPart(diagonal);
}

void Face(Game_Character& c, int32_t direction) {
    // A fixed direction keeps the idle count as well as the facing, so a refused turn does not
    // count as activity.
    if (c.DirectionFixed) return;
    c.Direction = int16_t(direction);
    c.IdleFrames = 0;
}

void TakeFallback(Game_Character& c, int32_t diagonal, int32_t direction) {
    // The facing follows the diagonal that was asked for, although the move itself is straight.
    if (!c.DirectionFixed) c.Direction = int16_t(DiagonalFacing(c, diagonal));
    MoveCells(c, direction);
    c.IdleFrames = 0;
    RecordStep(c, direction);
    // The straight direction is stored, not the diagonal. StepDiagonal reads it next time to
    // decide which axis to try first.
    c.LastStepDirection = direction;
}

void AfterDiagonal(Game_Character& c, int32_t diagonal) {
    // The checks follow the side moved toward: down for 1, right and down for 3, right for 9.
    // Diagonal 7 moves away from both sides an offset can reach into and needs none.
    if (diagonal == 1) ClearOffsetYIfDownBlocked(c);
    if (diagonal == 3) {
        ClearOffsetXIfRightBlocked(c);
        ClearOffsetYIfDownBlocked(c);
    }
    if (diagonal == 9) ClearOffsetXIfRightBlocked(c);
}

void AfterHorizontalFallback(Game_Character& c, int32_t diagonal) {
    if (diagonal == 1 || diagonal == 7 || diagonal == 9) c.PixelOffsetY = 0;
    if (diagonal == 3 || diagonal == 9) ClearOffsetXIfRightBlocked(c);
}

void AfterVerticalFallback(Game_Character& c, int32_t diagonal) {
    if (diagonal == 1 || diagonal == 7 || diagonal == 9) c.PixelOffsetX = 0;
    if (diagonal == 1 || diagonal == 3) ClearOffsetYIfDownBlocked(c);
}

void StepDiagonal(Game_Character& c, int32_t diagonal, bool turnFirst) {
    const int32_t vertical = VerticalPart(diagonal);
    const int32_t horizontal = HorizontalPart(diagonal);
    // This happens before the tests, so a blocked character still turns toward where it wanted to
    // go.
    if (turnFirst) Face(c, DiagonalFacing(c, diagonal));
    const int32_t x = c.CellX;
    const int32_t y = c.CellY;
    const int32_t k = c.StepSize;
    // Both ways round the corner have to be open, so a diagonal cannot cut past an obstacle. From
    // (10,10) with step size 2 and diagonal 3 the tests are down from (10,10), right from (10,12),
    // right from (10,10) and down from (12,10).
    const bool possible = CanCharacterStep(c, x, y, vertical) &&
                          CanCharacterStep(c, x, Saturate32(int64_t(y) + DeltaY(vertical, k)), horizontal) &&
                          CanCharacterStep(c, x, y, horizontal) &&
                          CanCharacterStep(c, Saturate32(int64_t(x) + DeltaX(horizontal, k)), y, vertical);
    if (possible) {
        c.LastStepDirection = diagonal;
        if (!c.DirectionFixed) c.Direction = int16_t(DiagonalFacing(c, diagonal));
        c.IdleFrames = 0;
        MoveCells(c, diagonal);
        RecordStep(c, diagonal);
        AfterDiagonal(c, diagonal);
        return;
    }
    // Without one of the slide flags, a blocked diagonal ends here with the character in place.
    if (!c.SlideOnDiagonal && !c.SlideTowardTarget) return;
    const bool verticalFree = CanCharacterStep(c, x, y, vertical);
    // After a vertical step the horizontal one is tried first, so a character sliding along a
    // diagonal obstacle alternates between the axes where both are free, instead of running off
    // along one.
    if (c.LastStepDirection == vertical || !verticalFree) {
        if (CanCharacterStep(c, x, y, horizontal)) {
            TakeFallback(c, diagonal, horizontal);
            AfterHorizontalFallback(c, diagonal);
        } else if (verticalFree) {
            TakeFallback(c, diagonal, vertical);
            AfterVerticalFallback(c, diagonal);
        }
        return;
    }
    TakeFallback(c, diagonal, vertical);
    AfterVerticalFallback(c, diagonal);
}

void StepStraight(Game_Character& c, int32_t direction, bool turnFirst) {
    if (turnFirst) Face(c, direction);
    if (!CanStepFromHere(c, direction)) {
        // A positive offset is what is left to cover toward the cell's own left or upper edge. A
        // step left or up that is blocked uses it up, which sets the character flush against the
        // obstacle.
        if (direction == 4) c.PixelOffsetX = 0;
        if (direction == 8) c.PixelOffsetY = 0;
        return;
    }
    if (!c.DirectionFixed) c.Direction = int16_t(direction);
    MoveCells(c, direction);
    c.IdleFrames = 0;
    RecordStep(c, direction);
    c.LastStepDirection = direction;
    if (direction == 2) ClearOffsetYIfDownBlocked(c);
    if (direction == 6) ClearOffsetXIfRightBlocked(c);
}

// The loop-shortest differences from a target position.
void DifferencesTo(const Game_Character& c, int64_t targetX, int64_t targetY, int64_t* dx, int64_t* dy) {
    *dx = LoopShortest(int64_t(c.CellX) - targetX, ColumnCount(), ActiveMap.LoopX != 0);
    *dy = LoopShortest(int64_t(c.CellY) - targetY, RowCount(), ActiveMap.LoopY != 0);
}

// Where the player (or a target character) counts as standing: a pixel
// offset of a quarter tile or more counts as the next half cell.
void CharacterSpot(const Game_Character& target, int64_t* x, int64_t* y) {
    *x = int64_t(target.CellX) + (target.PixelOffsetX >= TileSize / 4 ? 1 : 0);
    *y = int64_t(target.CellY) + (target.PixelOffsetY >= TileSize / 4 ? 1 : 0);
}

// The differences are own position minus target, so a positive one means the target lies left or
// above. A zero falls into the second choice, so callers must check for it before using that axis.
int32_t Toward(int64_t difference, int32_t negative, int32_t positive) { return difference > 0 ? negative : positive; }

int32_t DiagonalOf(int32_t horizontal, int32_t vertical) {
    if (vertical == 2) return horizontal == 4 ? 1 : 3;
    return horizontal == 4 ? 7 : 9;
}

// True when neither part dominates, so that a diagonal describes the direction well: 2 and 6 pass,
// 2 and 7 do not, and a zero on either side fails.
bool WithinThreeTimes(int64_t a, int64_t b) { return a != 0 && b != 0 && std::llabs(a) <= 3 * std::llabs(b) && std::llabs(b) <= 3 * std::llabs(a); }

// A random tie-break: one of the two magnitudes grows by one.
void BreakTie(int64_t* absX, int64_t* absY) {
    // The callers pass copies of the magnitudes, so the random growth settles which axis goes
    // first without altering the real differences or their signs.
    if (*absX != *absY) return;
    if (MapHooks.Random() & 1) {
        ++*absY;
    } else {
        ++*absX;
    }
}

void PlainStep(Game_Character& c, int32_t direction, bool turnFirst) { StepCharacter(c, direction, turnFirst); }

}  // namespace

int32_t AnimationThreshold(int32_t index) { return Thresholds[std::clamp(index, 0, CHARACTER_SPEED_COUNT - 1)]; }

void ResetAnimationThresholds() {
    // The flag has to be cleared together with the copy; otherwise a game of five patterns would
    // keep the slower defaults after a reset.
    std::copy(std::begin(DEFAULT_THRESHOLDS), std::end(DEFAULT_THRESHOLDS), Thresholds);
    ThresholdsAdjusted = false;
}

bool CanCharacterStep(const Game_Character& character, int32_t x, int32_t y, int32_t direction) {
    return CanStepWith(character, x, y, direction, character.StepSize, false);
}

// Other values, such as 0 or 5, do nothing.
void StepCharacter(Game_Character& character, int32_t direction, bool turnFirst) {
    if (IsDiagonal(direction)) {
        StepDiagonal(character, direction, turnFirst);
    } else if (direction == 2 || direction == 4 || direction == 6 || direction == 8) {
        StepStraight(character, direction, turnFirst);
    }
}

void StepDown(Game_Character& c, bool turnFirst) { StepStraight(c, 2, turnFirst); }
void StepLeft(Game_Character& c, bool turnFirst) { StepStraight(c, 4, turnFirst); }
void StepRight(Game_Character& c, bool turnFirst) { StepStraight(c, 6, turnFirst); }
void StepUp(Game_Character& c, bool turnFirst) { StepStraight(c, 8, turnFirst); }
void StepDownLeft(Game_Character& c, bool turnFirst) { StepDiagonal(c, 1, turnFirst); }
void StepDownRight(Game_Character& c, bool turnFirst) { StepDiagonal(c, 3, turnFirst); }
void StepUpLeft(Game_Character& c, bool turnFirst) { StepDiagonal(c, 7, turnFirst); }
void StepUpRight(Game_Character& c, bool turnFirst) { StepDiagonal(c, 9, turnFirst); }

int32_t RandomStepDirection() {
    // The straight directions come first so that a count of 4 draws from those alone.
    static constexpr int32_t EIGHT[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    const int32_t count = MoveDirectionCount();
    // For other counts the 0 means no step, and the random source is left untouched.
    if (count != 8 && count != 4) return 0;
    return EIGHT[MapHooks.Random() % count];
}

void RouteStepRandom(Game_Character& c) {
    const int32_t direction = RandomStepDirection();
    if (direction != 0) StepCharacter(c, direction, false);
}

// The target is in half cells. The step itself is a parameter, so a caller can put its own
// function in place of the plain step while the choice of direction stays the same.
void StepTowardCell(Game_Character& c, int64_t targetX, int64_t targetY, CharacterStepFunction step) {
    int64_t dx = 0;
    int64_t dy = 0;
    DifferencesTo(c, targetX, targetY, &dx, &dy);
    if (dx == 0 && dy == 0) return;
    const int32_t horizontal = Toward(dx, 4, 6);
    const int32_t vertical = Toward(dy, 8, 2);
    const int32_t count = MoveDirectionCount();
    if (count == 8) {
        // Lets StepDiagonal slide along an obstacle instead of giving up, even for a character
        // without SlideOnDiagonal.
        c.SlideTowardTarget = 1;
        if (dx != 0 && dy != 0) {
            step(c, DiagonalOf(horizontal, vertical), true);
        } else {
            step(c, dx != 0 ? horizontal : vertical, true);
        }
        return;
    }
    if (count != 4) return;
    int64_t absX = std::llabs(dx);
    int64_t absY = std::llabs(dy);
    BreakTie(&absX, &absY);
    if (absX <= absY) {
        step(c, vertical, true);
        // A step that succeeded leaves the character between cells, so the second axis is tried
        // when the first was blocked, and at most one step is taken per call.
        if (!IsCharacterBetweenCells(c) && dx != 0) step(c, horizontal, true);
    } else {
        step(c, horizontal, true);
        if (!IsCharacterBetweenCells(c) && dy != 0) step(c, vertical, true);
    }
}

void RouteStepTowardPlayer(Game_Character& c) {
    StepTowardCell(c, Player.CellX, Player.CellY, PlainStep);
}

void RouteStepAwayFromPlayer(Game_Character& c) {
    int64_t dx = 0;
    int64_t dy = 0;
    DifferencesTo(c, Player.CellX, Player.CellY, &dx, &dy);
    if (dx == 0 && dy == 0) return;
    // The choices are swapped compared with StepTowardCell, so both axes lead away from the
    // player.
    const int32_t horizontal = Toward(dx, 6, 4);
    const int32_t vertical = Toward(dy, 2, 8);
    const int32_t count = MoveDirectionCount();
    // Data of an earlier version with eight directions goes on to the four-way logic below and
    // flees in straight steps.
    if (count == 8 && DataVersion() >= DATA_VERSION_DIAGONAL_TOWARD_PLAYER) {
        c.SlideTowardTarget = 1;
        // A diagonal is used when the player lies roughly diagonal: differences of 4 and 3 give
        // one, while 8 and 2 give a straight step along the longer axis.
        if (WithinThreeTimes(dx, dy)) {
            StepCharacter(c, DiagonalOf(horizontal, vertical), true);
        } else {
            StepCharacter(c, std::llabs(dy) >= std::llabs(dx) ? vertical : horizontal, true);
        }
        return;
    }
    if (count != 4 && count != 8) return;
    int64_t absX = std::llabs(dx);
    int64_t absY = std::llabs(dy);
    BreakTie(&absX, &absY);
    const bool verticalFirst = absY >= absX;
    StepCharacter(c, verticalFirst ? vertical : horizontal, true);
    // The remaining axis serves as a second try if the first was blocked, provided there is a
    // distance on it to increase.
    const int64_t other = verticalFirst ? dx : dy;
    if (!IsCharacterBetweenCells(c) && other != 0) StepCharacter(c, verticalFirst ? horizontal : vertical, true);
}

void RouteStepTowardTarget(Game_Character& c, bool byCharacter, int32_t a, int32_t b) {
    // Given as a position, a and b count tiles and are doubled into half cells: tile 5 is column
    // 10. Given as a character, a is its id and b is not used.
    int64_t targetX = 2 * int64_t(a);
    int64_t targetY = 2 * int64_t(b);
    if (byCharacter) {
        if (ActiveMap.Events.empty()) return;
        const Game_Character* target = FindMapCharacter(a);
        if (target == nullptr) return;
        // A target character is followed with its pixel offset taken into account, whereas
        // RouteStepTowardPlayer goes by the player's bare cell.
        CharacterSpot(*target, &targetX, &targetY);
    }
    StepTowardCell(c, targetX, targetY, PlainStep);
}

void RouteStepBackward(Game_Character& c) {
    const uint8_t wasFixed = c.DirectionFixed;
    // The steps below set the facing to the direction moved unless it is fixed. Fixing it for the
    // duration keeps the character looking forward while it backs away, and the previous setting
    // is put back afterwards.
    c.DirectionFixed = 1;
    switch (c.Direction) {
        case 1: StepDiagonal(c, 9, false); break;
        case 3: StepDiagonal(c, 7, false); break;
        case 7: StepDiagonal(c, 3, false); break;
        case 9: StepDiagonal(c, 1, false); break;
        case 2: StepStraight(c, 8, false); break;
        case 8: StepStraight(c, 2, false); break;
        case 4: StepStraight(c, 6, false); break;
        case 6: StepStraight(c, 4, false); break;
        default: break;
    }
    c.DirectionFixed = wasFixed;
}

void JumpCharacter(Game_Character& c, int32_t dx, int32_t dy) {
    // The distance is given in steps: 2 with a step size of 2 crosses four half cells.
    const int64_t moveX = int64_t(dx) * c.StepSize;
    const int64_t moveY = int64_t(dy) * c.StepSize;
    const int32_t targetX = Saturate32(c.CellX + moveX);
    const int32_t targetY = Saturate32(c.CellY + moveY);
    if (moveX != 0 || moveY != 0) {
        // The turn comes before the landing test, so a jump that is refused still changes the
        // facing. Equal distances on both axes count as vertical.
        if (!c.DirectionFixed) {
            c.IdleFrames = 0;
            if (std::llabs(moveY) >= std::llabs(moveX)) {
                c.Direction = moveY < 0 ? 8 : 2;
            } else {
                c.Direction = moveX < 0 ? 4 : 6;
            }
        }
        // Direction 0 tests the landing cell itself. The cells jumped over are not tested, and a
        // jump on the spot skips the test.
        if (!CanCharacterStep(c, targetX, targetY, 0)) return;
    }
    if (c.WalkAnimation || c.StepAnimation) c.Pattern = c.StandPattern;
    c.AnimationTimer = 0.0;
    c.DirectionBeforeRun = 0;
    // The character counts as standing at the landing cell from the start of the jump;
    // UpdateCharacterMovement brings the drawn position after it over JumpFrames.
    c.CellX = targetX;
    c.CellY = targetY;
    NoteCharacterMoved(c);
    c.IdleFrames = 0;
    const double distance = std::floor(std::sqrt(double(moveX) * double(moveX) + double(moveY) * double(moveY)));
    // Longer jumps take more frames and faster characters fewer. A jump of 6 and 8 half cells has
    // distance 10; at speed 4 the half is (10 - 4 + 15) / 2 = 10, giving 20 frames.
    const int64_t half = (int64_t(std::min(distance, double(INT32_MAX))) - c.Speed + 15) / 2;
    // The cap leaves room for the doubling on the next line to fit in 32 bits.
    c.JumpHalf = Saturate32(std::min<int64_t>(half, INT32_MAX / 2));
    c.JumpFrames = 2 * c.JumpHalf;
}

void TurnClockwise(Game_Character& c) {
    if (c.DirectionFixed) return;
    static constexpr int32_t EIGHT[8] = {8, 9, 6, 3, 2, 1, 4, 7};
    static constexpr int32_t FOUR[4] = {8, 6, 2, 4};
    // The ring lists the directions in turning order, and the next entry is the new facing,
    // wrapping at the end. A facing missing from the ring, such as a diagonal one without
    // eight-direction graphics, stays unchanged.
    const int32_t* ring = c.EightDirections ? EIGHT : FOUR;
    const int32_t size = c.EightDirections ? 8 : 4;
    for (int32_t i = 0; i < size; ++i) {
        if (ring[i] == c.Direction) return Face(c, ring[(i + 1) % size]);
    }
}

void TurnCounterClockwise(Game_Character& c) {
    if (c.DirectionFixed) return;
    static constexpr int32_t EIGHT[8] = {8, 7, 4, 1, 2, 3, 6, 9};
    static constexpr int32_t FOUR[4] = {8, 4, 2, 6};
    const int32_t* ring = c.EightDirections ? EIGHT : FOUR;
    const int32_t size = c.EightDirections ? 8 : 4;
    for (int32_t i = 0; i < size; ++i) {
        if (ring[i] == c.Direction) return Face(c, ring[(i + 1) % size]);
    }
}

void TurnTowardPlayer(Game_Character& c) {
    if (c.DirectionFixed) return;
    int64_t spotX = 0;
    int64_t spotY = 0;
    CharacterSpot(Player, &spotX, &spotY);
    int64_t dx = 0;
    int64_t dy = 0;
    DifferencesTo(c, spotX, spotY, &dx, &dy);
    if (dx == 0 && dy == 0) return;
    const int32_t horizontal = Toward(dx, 4, 6);
    const int32_t vertical = Toward(dy, 8, 2);
    // With the player 4 columns to the right and 3 rows down this is diagonal 3. DiagonalFacing
    // reduces it to 6 or 2 for a character without eight-direction graphics.
    if (WithinThreeTimes(dx, dy)) return Face(c, DiagonalFacing(c, DiagonalOf(horizontal, vertical)));
    Face(c, std::llabs(dx) > std::llabs(dy) ? horizontal : vertical);
}

void TurnAwayFromPlayer(Game_Character& c) {
    if (c.DirectionFixed) return;
    int64_t spotX = 0;
    int64_t spotY = 0;
    CharacterSpot(Player, &spotX, &spotY);
    int64_t dx = 0;
    int64_t dy = 0;
    DifferencesTo(c, spotX, spotY, &dx, &dy);
    if (dx == 0 && dy == 0) return;
    const int32_t horizontal = Toward(dx, 6, 4);
    const int32_t vertical = Toward(dy, 2, 8);
    // Unlike turning toward the player, turning away gives a diagonal just with eight move
    // directions and recent enough data.
    if (MoveDirectionCount() == 8 && DataVersion() >= DATA_VERSION_DIAGONAL_TOWARD_PLAYER &&
        WithinThreeTimes(dx, dy)) {
        return Face(c, DiagonalFacing(c, DiagonalOf(horizontal, vertical)));
    }
    Face(c, std::llabs(dy) >= std::llabs(dx) ? vertical : horizontal);
}

void FaceTowardVector(Game_Character& c, int32_t dx, int32_t dy) {
    // No vector, no direction: a zero move leaves the facing alone.
    if (!c.EightDirections || c.DirectionFixed || (dx == 0 && dy == 0)) return;
    static constexpr int32_t SECTORS[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
    const double pi = std::acos(-1.0);
    // The angle is measured clockwise from up in tenths of a degree; dy is negated because rows
    // grow downward. A vector to the right gives 900, one to the left -900.
    const int32_t tenths = int32_t(std::atan2(double(dx), -double(dy)) * 1800.0 / pi);
    // Brings the angle into 0 to 3599 and rounds it to the nearest of eight directions. Left is
    // -900, then 2700, and (2700 + 225) / 450 = 6, which selects 4. Angles just short of a full
    // turn round to 8, hence the ninth entry, which is up again.
    const int32_t sector = ((tenths + 3600) % 3600 + 225) / 450;
    Face(c, SECTORS[sector]);
}

void FaceDirection(Game_Character& c, int32_t direction) {
    if (IsDiagonal(direction)) direction = DiagonalFacing(c, direction);
    Face(c, direction);
}

namespace {

// Steps along one axis by pixels: +1 or -1 is the axis' positive direction.
struct PixelAxis {
    // The pointers lead into the character being moved, so an axis is valid no longer than that
    // character's record stays in place.
    int32_t* Cell;
    int32_t* Offset;
    int32_t* Fine;
    int32_t Forward;       // 6 or 2
    int32_t Backward;      // 4 or 8
    int32_t SideStep;      // the other axis' positive step, 2 or 6
    const int32_t* SideOffset;
    bool Horizontal;
};

bool PixelStepBlocked(const Game_Character& c, const PixelAxis& axis, int32_t sign) {
    const int32_t direction = sign > 0 ? axis.Forward : axis.Backward;
    if (!CanStepFromHere(c, direction)) return true;
    // With an offset on the other axis the body also covers part of the next cell there. For a
    // horizontal move with a vertical offset, the step down from the new column must therefore be
    // free too.
    if (*axis.SideOffset < 1) return false;
    const int32_t x = axis.Horizontal ? Saturate32(int64_t(c.CellX) + sign) : c.CellX;
    const int32_t y = axis.Horizontal ? c.CellY : Saturate32(int64_t(c.CellY) + sign);
    return !CanCharacterStep(c, x, y, axis.SideStep);
}

// Moves along the axis half a cell at a time; the direction of the request
// decides the body, and a remainder of the other sign finishes inside the
// half cell reached.
void MovePixelsAlong(Game_Character& c, const PixelAxis& axis, int64_t amount) {
    // At least 1, because a half cell of 0 would leave the amount unchanged and the loop below
    // would not end.
    const int32_t half = std::max(1, TileSize / 2);
    const int32_t sign = amount > 0 ? 1 : -1;
    while (amount != 0) {
        if (sign > 0) {
            // The neighbour is tested even for a move that would stay inside the current half
            // cell, since a positive offset already reaches into it. If it is blocked, the offset
            // is dropped and the drawn position goes back with it.
            if (PixelStepBlocked(c, axis, 1)) {
                *axis.Fine = Saturate32(*axis.Fine - 4 * int64_t(*axis.Offset));
                *axis.Offset = 0;
                return;
            }
            // With a half cell of 16, offset 10 and amount 10, the sum 20 crosses: the cell grows
            // by one and the amount becomes -6. The next round stops here, and the offset ends at
            // 10 - 6 = 4.
            if (*axis.Offset + amount < half) break;
            *axis.Cell = Saturate32(int64_t(*axis.Cell) + 1);
            *axis.Fine = Saturate32(*axis.Fine + 4 * int64_t(half));
            amount -= half;
        } else {
            if (PixelStepBlocked(c, axis, -1)) {
                // A blocked backward move may still use up the offset, down to the edge of the
                // current cell: offset 10 and amount -30 move by -10.
                amount = std::max<int64_t>(amount, -int64_t(*axis.Offset));
                break;
            }
            // With a half cell of 16, offset 4 and amount -10, the sum is negative: the cell drops
            // by one, the amount becomes 6, and the offset ends at 10 in the new cell.
            if (*axis.Offset + amount >= 0) break;
            *axis.Cell = Saturate32(int64_t(*axis.Cell) - 1);
            *axis.Fine = Saturate32(*axis.Fine - 4 * int64_t(half));
            amount += half;
        }
        c.PixelCellCrossed = 1;
    }
    *axis.Offset = Saturate32(*axis.Offset + amount);
    *axis.Fine = Saturate32(*axis.Fine + 4 * amount);
}

// A move larger than the map and a little more crosses nothing new; the
// bound keeps an absurd request from looping for ever.
int64_t BoundPixelMove(int64_t amount, int32_t cells) {
    // A map of 20 tiles allows a move of up to 44 tiles' worth of pixels either way.
    const int64_t bound = (int64_t(std::max(cells, 1)) + 2) * TileSize * 2;
    return std::clamp(amount, -bound, bound);
}

}  // namespace

void MoveCharacterByPixels(Game_Character& c, int32_t dx, int32_t dy) {
    // The requests add up what was asked for, and PixelMovedX and PixelMovedY below what was
    // achieved; the two differ when an obstacle stops the character.
    c.PixelRequestX = Saturate32(int64_t(c.PixelRequestX) + dx);
    c.PixelRequestY = Saturate32(int64_t(c.PixelRequestY) + dy);
    const int32_t savedStep = c.StepSize;
    // CanCharacterStep reads the step size from the character, so it has to be 1 while half cells
    // are tested. It is restored below before the function ends.
    c.StepSize = 1;
    const int32_t oldFineX = c.FineX;
    const int32_t oldFineY = c.FineY;
    const PixelAxis horizontal{&c.CellX, &c.PixelOffsetX, &c.FineX, 6, 4, 2, &c.PixelOffsetY, true};
    const PixelAxis vertical{&c.CellY, &c.PixelOffsetY, &c.FineY, 2, 8, 6, &c.PixelOffsetX, false};
    if (dx != 0) {
        c.PixelMoving = 1;
        MovePixelsAlong(c, horizontal, BoundPixelMove(dx, GetMapWidth(ActiveMap)));
    }
    // The vertical part starts from the column the horizontal part has reached, so its tests apply
    // to that column and its offset.
    if (dy != 0) {
        c.PixelMoving = 1;
        MovePixelsAlong(c, vertical, BoundPixelMove(dy, GetMapHeight(ActiveMap)));
    }
    c.StepSize = savedStep;
    NoteCharacterMoved(c);
    const int64_t movedX = (int64_t(c.FineX) - oldFineX) / 4;
    const int64_t movedY = (int64_t(c.FineY) - oldFineY) / 4;
    c.PixelMovedX = Saturate32(c.PixelMovedX + movedX);
    c.PixelMovedY = Saturate32(c.PixelMovedY + movedY);
    // The view is given the change in quarter pixels actually made, so it stays still when the
    // player was blocked.
    if (c.IsPlayer) FollowPlayerWithView(c, int64_t(c.FineX) - oldFineX, int64_t(c.FineY) - oldFineY);
}

namespace {

// One axis of the view following the player: moved is the change of the
// drawn position in quarter pixels.
void FollowAxis(int32_t* scroll, int64_t fine, int64_t moved, int32_t cells, bool loops, int32_t screenSize,
                int32_t cameraOffset) {
    if (moved == 0) return;
    const int64_t visible = screenSize / std::max(1, ScreenMagnification);
    const int64_t span = int64_t(cells) * TileSize;
    // The player's place on the screen in whole pixels, as both drawn position and scroll are kept
    // in quarter pixels.
    int64_t position = fine / 4 - *scroll / 4;
    // On a looping map the player can be drawn before the scroll position. Whole map lengths are
    // added until the place is not negative: -10 on a map of 640 pixels becomes 630.
    if (loops && span > 0 && position < 0) position += ((-position + span - 1) / span) * span;
    // In quarter pixels, the place at which a tile-sized character is centred, shifted by the
    // camera offset. With 640 visible pixels, a tile of 32 and no offset it is 1216, or pixel 304.
    const int64_t centre = (2 * int64_t(cameraOffset) + visible - TileSize) * 2;
    // The view follows a player moving away from the centre. One walking back toward it moves
    // across the screen first, and the view waits.
    const bool follows = moved > 0 ? position * 4 > centre : position * 4 < centre;
    if (!follows) return;
    if (!loops) {
        int64_t next = *scroll + moved;
        // Stops the view at the far edge of the map. The lower bound is applied last, so a map
        // smaller than the screen stays at 0 rather than at a negative scroll.
        next = std::min(next, (span - visible) * 4);
        *scroll = Saturate32(std::max<int64_t>(next, 0));
        return;
    }
    // Backward scrolling past the start comes round to the far end: from 0 by -8 on a map of 640
    // pixels gives 2552 of 2560 quarter pixels.
    if (moved > 0) {
        *scroll = Saturate32(*scroll + moved);
    } else if (span > 0) {
        *scroll = WrapInto(span * 4 + *scroll + moved, span * 4);
    }
}

}  // namespace

void FollowPlayerWithView(Game_Character& player, int64_t movedX, int64_t movedY) {
    const Game_MapSystemValues values = MapHooks.SystemValues();
    // With the lock set, the player can move on while the view stays put.
    if (values.ScrollLock) return;
    Game_ActiveMap& map = ActiveMap;
    FollowAxis(&map.ScrollX, player.FineX, movedX, GetMapWidth(map), map.LoopX != 0, ScreenWidth, values.CameraOffsetX);
    FollowAxis(&map.ScrollY, player.FineY, movedY, GetMapHeight(map), map.LoopY != 0, ScreenHeight, values.CameraOffsetY);
}

namespace {

int32_t GlideToward(int32_t fine, int32_t target, int64_t amount) {
    // Both branches stop at the target, so a large amount cannot overshoot and make the character
    // swing back and forth.
    if (fine < target) return Saturate32(std::min<int64_t>(int64_t(fine) + amount, target));
    return Saturate32(std::max<int64_t>(int64_t(fine) - amount, target));
}

void AdvanceAnimationTimer(Game_Character& c, int32_t frameStep) {
    // Walk animation takes precedence when both are set; step animation alone runs at three
    // quarters of the pace.
    if (c.WalkAnimation) {
        c.AnimationTimer += frameStep;
    } else if (c.StepAnimation) {
        c.AnimationTimer += 0.75 * frameStep;
    }
}

int32_t SaturatingAdd(int32_t value, int32_t amount) { return Saturate32(int64_t(value) + amount); }

void UpdateShake(Game_Character& c) {
    if (c.ShakeCount < 1) {
        c.ShakeOffsetX = 0;
        c.ShakeOffsetY = 0;
        return;
    }
    // At least 1, since the swing below divides by it.
    const int64_t period = std::max(1, c.ShakeHalfPeriod);
    const int64_t phase = c.ShakePhase;
    // The parity of the count picks the side, so successive swings go to opposite sides.
    const int64_t sign = (c.ShakeCount & 1) ? 1 : -1;
    auto scaled = [&](int64_t amplitude) {
        // The phase runs down from twice the period, and the offset rises to the full amplitude at
        // one period and falls again. With period 4 and amplitude 8, phases 8, 6, 4, 2 and 0 give
        // 0, 4, 8, 4 and 0.
        return phase < period ? phase * amplitude / period : amplitude - (phase - period) * amplitude / period;
    };
    c.ShakeOffsetX = Saturate32(sign * scaled(c.ShakeAmplitudeX));
    c.ShakeOffsetY = Saturate32(sign * scaled(c.ShakeAmplitudeY));
    c.ShakePhase = Saturate32(phase - 1);
    if (c.ShakePhase >= 1) return;
    if (c.ShakeCount >= CHARACTER_ENDLESS_SHAKE) {
        // An endless count moves to its neighbour of the other parity, so the side still
        // alternates without the count running down.
        c.ShakeCount += (c.ShakeCount & 1) ? -1 : 1;
    } else {
        c.ShakeCount -= 1;
    }
    c.ShakePhase = Saturate32(2 * period);
}

void AdvanceAnimation(Game_Character& c, int32_t frameStep) {
    if (c.AnimationTimer <= AnimationThreshold(c.AnimationSpeed)) return;
    // A step resets the idle count, and the frame that reaches the cell adds one frame step.
    // Requiring more than that keeps the walk cycle going between consecutive steps and returns to
    // the standing pattern after a real stop.
    if (!c.StepAnimation && c.IdleFrames > frameStep && c.KeepAnimating == 0) {
        c.Pattern = c.StandPattern;
        c.AnimationStep = 0;
    } else {
        const int32_t count = PatternCount();
        const int32_t centre = c.PatternCentre;
        int32_t step = c.AnimationStep;
        if (count >= 1 && AnimationLoops()) {
            step = (step + 1) % count;
            c.Pattern = int16_t(WrapInto(int64_t(centre) + step, count));
        } else if (count == 3) {
            // Three patterns swing back and forth around the centre: with centre 1, steps 1, 2, 3
            // and 0 show patterns 2, 1, 0 and 1.
            step = WrapInto(int64_t(step) + 1, 4);
            c.Pattern = int16_t(step < 2 ? centre + step : centre - step + 2);
        } else if (count == 5) {
            // Five patterns do the same over eight steps: with centre 2, steps 1 to 7 and then 0
            // show 3, 4, 3, 2, 1, 0, 1 and 2.
            step = WrapInto(int64_t(step) + 1, 8);
            c.Pattern = int16_t(step < 5 ? centre + 2 - std::abs(2 - step) : centre - 2 + std::abs(6 - step));
        }
        c.AnimationStep = int16_t(step);
    }
    c.AnimationTimer = 0.0;
}

}  // namespace

void AdvanceCharacterStep(Game_Character& c) {
    const int32_t frameStep = FrameStep;
    const Game_MapSystemValues values = MapHooks.SystemValues();
    const int64_t speed = int64_t(SpeedTableEntry(c.IsPlayer || c.IsPartyMember, std::clamp<int32_t>(c.Speed, 0, 6))) * frameStep;
    const int32_t targetX = CharacterTargetFineX(c);
    const int32_t targetY = CharacterTargetFineY(c);
    // The minimum of 1 keeps a character gliding even where a small percentage would round its
    // speed down to 0, which would leave it stuck between cells.
    const int64_t diagonalX = std::max<int64_t>(1, speed * values.DiagonalSpeedPercentX / 100);
    const int64_t diagonalY = std::max<int64_t>(1, speed * values.DiagonalSpeedPercentY / 100);
    // An axis uses its diagonal speed while the other still has distance to cover, and full speed
    // once that one has arrived. Each line sees the result of the ones before it, so changing
    // their order changes the speed in the frame in which an axis arrives.
    if (c.FineY < targetY) c.FineY = GlideToward(c.FineY, targetY, c.FineX == targetX ? speed : diagonalY);
    if (c.FineX > targetX) c.FineX = GlideToward(c.FineX, targetX, c.FineY == targetY ? speed : diagonalX);
    if (c.FineX < targetX) c.FineX = GlideToward(c.FineX, targetX, c.FineY == targetY ? speed : diagonalX);
    if (c.FineY > targetY) c.FineY = GlideToward(c.FineY, targetY, c.FineX == targetX ? speed : diagonalY);
    if (c.FineX > targetX && c.FineY == targetY) c.SlideTowardTarget = 0;
    // Counting begins in the frame that completes the glide, not in the one after it.
    if (c.FineX == targetX && c.FineY == targetY) c.IdleFrames = SaturatingAdd(c.IdleFrames, frameStep);
    AdvanceAnimationTimer(c, frameStep);
}

void UpdateCharacterMovement(Game_Character& c) {
    AdjustThresholdsOnce();
    const int32_t frameStep = FrameStep;
    if (c.JumpFrames >= 1) {
        c.JumpFrames = std::max(0, c.JumpFrames - frameStep);
        const int64_t remaining = c.JumpFrames;
        // The closer the jump is to its end, the more the target weighs, which gives even
        // movement. From 0 to 128 with 4 frames left and a frame step of 1 the position becomes
        // 32, 64, 96 and 128, and with nothing remaining it is exactly the target.
        c.FineX = Saturate32((int64_t(c.FineX) * remaining + CharacterTargetFineX(c)) / (remaining + 1));
        c.FineY = Saturate32((int64_t(c.FineY) * remaining + CharacterTargetFineY(c)) / (remaining + 1));
    } else if (IsCharacterBetweenCells(c) || c.PixelMoving) {
        AdvanceCharacterStep(c);
    } else {
        if (c.KeepAnimating == 1 && c.WalkAnimation) {
            c.AnimationTimer += frameStep;
        } else if (c.StepAnimation) {
            c.AnimationTimer += 0.75 * frameStep;
        } else if (c.Pattern != c.StandPattern) {
            // A character stopped in mid-stride keeps its timer running so that AdvanceAnimation
            // gets the chance to put it back on the standing pattern.
            c.AnimationTimer += frameStep;
        }
        c.IdleFrames = SaturatingAdd(c.IdleFrames, frameStep);
    }
    // Flash, cycle and fade count one per update, while waits, jumps and idle time count by the
    // frame step.
    if (c.FlashFrames > 0) --c.FlashFrames;
    if (c.CyclePeriod > 0) {
        // Mode 0 runs through two periods before it starts again, mode 1 through one: with a
        // period of 10, phases 0 to 19 and 0 to 9.
        if (c.CycleMode == 0) c.CyclePhase = WrapInto(int64_t(c.CyclePhase) + 1, 2 * int64_t(c.CyclePeriod));
        if (c.CycleMode == 1) c.CyclePhase = WrapInto(int64_t(c.CyclePhase) + 1, c.CyclePeriod);
    }
    UpdateShake(c);
    if (c.FadeFrames > 0) --c.FadeFrames;
    // This comes after the movement above, so it judges the timer and idle count already advanced
    // for this frame.
    AdvanceAnimation(c, frameStep);
    if (c.WaitFrames > 0) {
        // The update that uses up the wait does not run the route yet; the route goes on with the
        // next one.
        c.WaitFrames -= frameStep;
    } else if (!c.IsPlayer && c.ForcedRouteActive) {
        RunMoveRoute(c);
    }
    // The older value is moved first; in the other order both would hold the current state and the
    // history would be lost. The pixel totals below follow the same rule.
    c.MovingTwoFramesAgo = c.MovingLastFrame;
    c.MovingLastFrame = c.Moving;
    c.PixelMovedXPrev2 = c.PixelMovedXPrev;
    c.PixelMovedXPrev = c.PixelMovedX;
    c.PixelMovedYPrev2 = c.PixelMovedYPrev;
    c.PixelMovedYPrev = c.PixelMovedY;
}
