/*
 * Carries out two event commands: one changes the party's graphics and following, the other
 * scrolls the map view. Each handler unpacks a word of bit fields from argument 1, resolves
 * further arguments through the runner and then changes the shared player, map or system state.
 * Party line-up is handled purely as graphic names: inserting, removing and compacting move names
 * between slots, while the character objects stay where they are. The handlers enter the command
 * table through RegisterPartyScrollCommandHandlers.
 */
#include "map/PartyScrollCommands.h"

#include <algorithm>

#include "data/GameFailureHooks.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"

namespace {

// The party command's word: operation, sub-operation of operation 4, and
// the string-variable name source.
constexpr int32_t OPERATION_MASK = 0xF;
// Example: word 0x34 has operation 4 (whole party) and sub-operation 3, which pauses the trail.
constexpr int32_t SUB_OPERATION_SHIFT = 4;
constexpr int32_t NAME_FROM_STRING_VARIABLE = 1 << 8;
enum : int32_t {
    PARTY_EMPTY_SLOT = 0,
    PARTY_INSERT = 1,
    PARTY_REPLACE = 2,
    PARTY_REMOVE_NAME = 3,
    PARTY_WHOLE = 4,
};
enum : int32_t {
    WHOLE_COMPACT = 0,
    WHOLE_EMPTY = 1,
    WHOLE_SYNC = 2,
    WHOLE_PAUSE_TRAIL = 3,
    WHOLE_RESUME_TRAIL = 4,
    WHOLE_HIDE = 5,
    WHOLE_SHOW = 6,
    WHOLE_SAVE_NAMES = 7,
    WHOLE_RESTORE_NAMES = 8,
    WHOLE_FOLLOW = 9,
    WHOLE_STOP_FOLLOWING = 10,
};
// The scroll command's word: operation, speed, wait and pixel units.
constexpr int32_t SPEED_SHIFT = 4;
// Example: word 0x151 is operation 1 at speed 5 with this bit set, so the view goes back to the
// player and the event waits.
constexpr int32_t WAIT_FOR_SCROLL = 1 << 8;
constexpr int32_t DISTANCE_IN_PIXELS = 1 << 9;
enum : int32_t {
    SCROLL_BY_DISTANCE = 0,
    SCROLL_TO_PLAYER = 1,
    SCROLL_LOCK = 2,
    SCROLL_UNLOCK = 3,
};
// "Back to the player" keeps the view inside the map as if it were this
// many cells, whatever the screen's size.
constexpr int32_t VIEW_CELLS_ACROSS = 20, VIEW_CELLS_DOWN = 15;
constexpr int32_t QUARTER_PIXELS = 4;
constexpr int32_t HIDDEN = 0, SHOWN = 255;
constexpr const char* BACKSLASH_CODE = "\x01\x02\x01";

int32_t Resolve(const Game_EventRunner& runner, size_t index) {
    return ResolveIntArgument(runner, CommandArgument(RunningCommand(runner), index));
}

// Slot 1 is the player, slots 2-6 the followers; null for any other.
Game_Character* PartySlot(int32_t slot) {
    if (slot == 1) return &Player;
    // For slots below 2 this wraps to a huge value, which is why the slot itself is tested too.
    // The pointer leads into the party vector and holds only until that vector is resized.
    const size_t member = size_t(slot - 2);
    return slot >= 2 && member < Player.Party.size() ? &Player.Party[member] : nullptr;
}

void ForEachSlot(void (*change)(Game_Character&)) {
    for (int32_t slot = 1; slot <= PARTY_SLOT_COUNT; ++slot) {
        if (Game_Character* character = PartySlot(slot)) change(*character);
    }
}

// A slot without a character reads as an empty name, and SetSlotName ignores it, so the name
// operations can run over all slots with a shorter party.
std::string SlotName(int32_t slot) {
    const Game_Character* character = PartySlot(slot);
    return character != nullptr ? character->GraphicName : std::string();
}

void SetSlotName(int32_t slot, const std::string& name) {
    if (Game_Character* character = PartySlot(slot)) SetCharacterGraphic(*character, name);
}

// Every follower loads its shadow again, from the player's shadow number.
void RefreshMemberShadows() {
    for (Game_Character& member : Player.Party) {
        member.AppliedShadow = -1;
        // Byte 0 carries the shadow number, so the array needs at least one element before the
        // write. Only the low 8 bits are kept: 300 would become 44.
        if (member.RangeBytes.empty()) member.RangeBytes.resize(1);
        member.RangeBytes[0] = uint8_t(SystemState.PlayerShadow & 0xFF);
    }
}

// False (after the error window) for a slot outside 1-6.
bool CheckSlot(int32_t slot) {
    if (slot >= 1 && slot < PARTY_SLOT_COUNT + 1) return true;
    if (slot < 1) {
        ShowErrorWindow(LookupMessageText(u"キャラ操作エラー：「0」人目以下の値が指定されました"),
                        LookupMessageText(u"この指定は「1」人目以上でなければなりません"), FormatEventLocation().c_str());
    } else {
        ShowErrorWindow(LookupMessageText(u"キャラ操作エラー：「7」人目以上の値が指定されました"),
                        LookupMessageText(u"この指定は「6」人目以下でなければなりません"), FormatEventLocation().c_str());
    }
    return false;
}

std::string GraphicNameArgument(const Game_EventRunner& runner, int32_t word) {
    const Game_EventCommand& command = RunningCommand(runner);
    // The command's own text is the default; the flag bit replaces it with a string named by
    // argument 3.
    std::string name = CommandText(command, 1);
    if (word & NAME_FROM_STRING_VARIABLE) {
        const int32_t argument = CommandArgument(command, 3);
        name = ResolveStringArgument(runner, argument);
        // Not a string variable itself: the number it holds names one.
        if (name == VARIABLE_ERROR_TEXT) name = ResolveStringArgument(runner, ResolveIntArgument(runner, argument));
    }
    // The inner replacement must come first, so that backslashes made from the code are also
    // collapsed when doubled: two codes in a row end as one backslash.
    return ReplaceAll(ReplaceAll(name, BACKSLASH_CODE, "\\"), "\\\\", "\\");
}

void InsertName(int32_t slot, const std::string& name) {
    // Runs from the back so that each name is copied before it is overwritten. Inserting X at slot
    // 2 of A, B, C gives A, X, B, C; a name in the last slot drops out.
    for (int32_t j = PARTY_SLOT_COUNT; j > slot; --j) SetSlotName(j, SlotName(j - 1));
    SetSlotName(slot, name);
}

// Clears every slot with this name, not just the first, and leaves the gaps open; closing them
// takes the compact operation.
void RemoveName(const std::string& name) {
    for (int32_t slot = 1; slot <= PARTY_SLOT_COUNT; ++slot) {
        if (SlotName(slot) == name) SetSlotName(slot, "");
    }
}

void CompactNames() {
    // Names are collected before any slot is written, so the writes cannot disturb the reading.
    // Empty, A, empty, B becomes A, B, and the resize pads the rest with empty names that clear
    // the slots behind.
    std::vector<std::string> names;
    for (int32_t slot = 1; slot <= PARTY_SLOT_COUNT; ++slot) {
        if (!SlotName(slot).empty()) names.push_back(SlotName(slot));
    }
    if (names.empty()) return;
    names.resize(PARTY_SLOT_COUNT);
    for (int32_t slot = 1; slot <= PARTY_SLOT_COUNT; ++slot) SetSlotName(slot, names[size_t(slot - 1)]);
}

void SaveNames() {
    std::vector<std::string>& saved = SystemState.SavedPartyNames;
    saved.assign(PARTY_SLOT_COUNT, "");
    for (int32_t slot = 1; slot <= PARTY_SLOT_COUNT; ++slot) saved[size_t(slot - 1)] = SlotName(slot);
}

// Slots with no saved entry get an empty name, so restoring before anything was saved empties the
// whole party.
void RestoreNames() {
    const std::vector<std::string>& saved = SystemState.SavedPartyNames;
    for (int32_t slot = 1; slot <= PARTY_SLOT_COUNT; ++slot) {
        SetSlotName(slot, size_t(slot - 1) < saved.size() ? saved[size_t(slot - 1)] : std::string());
    }
}

void PauseTrail(uint8_t paused) {
    Player.TrailPaused = paused;
    // Cleared on pausing and on resuming alike, so no direction from an earlier pause carries
    // over.
    Player.PausedStepDirection = 0;
}

void RunWholePartyOperation(int32_t sub) {
    switch (sub) {
    case WHOLE_COMPACT: CompactNames(); break;
    case WHOLE_EMPTY: ForEachSlot([](Game_Character& c) { SetCharacterGraphic(c, ""); }); break;
    case WHOLE_SYNC: SyncPartyPositions(Player); break;
    case WHOLE_PAUSE_TRAIL: PauseTrail(1); break;
    case WHOLE_RESUME_TRAIL: PauseTrail(0); break;
    // Hiding touches only the opacity; the graphic names stay, so showing needs no reload. Showing
    // sets full opacity, not the value from before.
    case WHOLE_HIDE: ForEachSlot([](Game_Character& c) { c.Opacity = HIDDEN; }); break;
    case WHOLE_SHOW: ForEachSlot([](Game_Character& c) { c.Opacity = SHOWN; }); break;
    case WHOLE_SAVE_NAMES: SaveNames(); break;
    case WHOLE_RESTORE_NAMES: RestoreNames(); break;
    case WHOLE_FOLLOW: SystemState.FollowFlag = 1; break;
    case WHOLE_STOP_FOLLOWING: SystemState.FollowFlag = 0; break;
    default: break;
    }
}

// The scroll back to the player, in quarter pixels from the view.
void DistanceToPlayer(int32_t* dx, int32_t* dy) {
    // Screen size is divided by the magnification to get the view in map pixels; the lower limit
    // of 1 avoids a division by zero.
    const int32_t scale = std::max(ScreenMagnification, 1);
    const int32_t x = PlayerScrollTarget(Player.CellX, ScreenWidth / scale, SystemState.ScrollOffset[0],
                                         GetMapWidth(ActiveMap), VIEW_CELLS_ACROSS, ActiveMap.LoopX != 0);
    const int32_t y = PlayerScrollTarget(Player.CellY, ScreenHeight / scale, SystemState.ScrollOffset[1],
                                         GetMapHeight(ActiveMap), VIEW_CELLS_DOWN, ActiveMap.LoopY != 0);
    *dx = x - ActiveMap.ScrollX;
    *dy = y - ActiveMap.ScrollY;
}

}  // namespace

int32_t PlayerScrollTarget(int32_t halfCell, int32_t viewPixels, int32_t offset, int32_t mapCells, int32_t viewCells,
                           bool loops) {
    // TileSize * (halfCell + 1) is twice the pixel at the centre of the player's cell, so doubling
    // the whole gives quarter pixels. With tile size 32, half cell 40, a 640-pixel view and offset
    // 0: 2 * (32 * 41 - 640) = 1344, or 336 pixels.
    const int64_t target = 2 * (int64_t(TileSize) * (int64_t(halfCell) + 1) - viewPixels - 2 * int64_t(offset));
    // A looping map has no edge to stop at, so only the integer range limits the target.
    if (loops) return int32_t(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
    const int64_t limit = (int64_t(mapCells) - viewCells) * TileSize * QUARTER_PIXELS;
    // The lower bound wins when the map is smaller than the view.
    return int32_t(std::max<int64_t>(0, std::min(target, limit)));
}

uint8_t RunPartyCommand(Game_EventRunner& runner) {
    const int32_t word = CommandArgument(RunningCommand(runner), 1);
    const int32_t operation = word & OPERATION_MASK;
    // Runs before the operation is looked at, so even an unknown operation refreshes the
    // followers' shadows.
    RefreshMemberShadows();
    if (operation > PARTY_WHOLE) return COMMAND_DONE;
    if (operation == PARTY_WHOLE) {
        RunWholePartyOperation((word >> SUB_OPERATION_SHIFT) & OPERATION_MASK);
        return COMMAND_DONE;
    }
    const int32_t slot = Resolve(runner, 2);
    // Removal goes by name and ignores the slot, so a slot out of range must not stop it.
    if (operation != PARTY_REMOVE_NAME && !CheckSlot(slot)) return COMMAND_DONE;
    if (operation == PARTY_EMPTY_SLOT) {
        SetSlotName(slot, "");
        return COMMAND_DONE;
    }
    const std::string name = GraphicNameArgument(runner, word);
    if (operation == PARTY_INSERT) InsertName(slot, name);
    if (operation == PARTY_REPLACE) SetSlotName(slot, name);
    if (operation == PARTY_REMOVE_NAME) RemoveName(name);
    return COMMAND_DONE;
}

uint8_t RunScrollScreenCommand(Game_EventRunner& runner) {
    const int32_t word = CommandArgument(RunningCommand(runner), 1);
    const int32_t operation = word & OPERATION_MASK;
    if (operation == SCROLL_LOCK || operation == SCROLL_UNLOCK) {
        SystemState.ScrollLock = operation == SCROLL_LOCK ? 1 : 0;
        return COMMAND_DONE;
    }
    if (operation != SCROLL_BY_DISTANCE && operation != SCROLL_TO_PLAYER) return COMMAND_DONE;
    int32_t dx = 0, dy = 0;
    if (operation == SCROLL_BY_DISTANCE) {
        // Distances end up in quarter pixels: with tile size 32, 3 cells give 384 and 3 pixels
        // give 12. The 64-bit unit keeps the product from overflowing before the clamp.
        const int64_t unit = (word & DISTANCE_IN_PIXELS) ? QUARTER_PIXELS : int64_t(TileSize) * QUARTER_PIXELS;
        dx = int32_t(std::clamp<int64_t>(Resolve(runner, 2) * unit, INT32_MIN, INT32_MAX));
        dy = int32_t(std::clamp<int64_t>(Resolve(runner, 3) * unit, INT32_MIN, INT32_MAX));
    } else {
        DistanceToPlayer(&dx, &dy);
    }
    StartMapScroll(ActiveMap, dx, dy, (word >> SPEED_SHIFT) & OPERATION_MASK);
    // Nothing to scroll (the view already stands there): nothing waits.
    runner.WaitScroll = (word & WAIT_FOR_SCROLL) && (dx != 0 || dy != 0) ? 1 : 0;
    // The command counts as done even when a wait was asked for; the wait lives in the runner's
    // WaitScroll, which is written either way and so also drops an earlier one.
    return COMMAND_DONE;
}

void RegisterPartyScrollCommandHandlers() {
    SetEventCommandHandler(PARTY_CODE, RunPartyCommand);
    SetEventCommandHandler(SCROLL_SCREEN_CODE, RunScrollScreenCommand);
}
