// Code 124, the variable operation plus: a property of a character, a map
// position, the program or a picture combined into an integer variable.
#include <algorithm>

#include "data/BasicInfo.h"
#include "data/DataHooks.h"
#include "data/DataVersions.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

// Stays true until the first out-of-map position in test play, which WarnOutsideMap then uses up,
// so one bad position in a loop cannot open a window on every pass.
bool PositionWarningPending = true;

namespace {

// Keeps common events apart from map events in one number: common event 12 reads 500012, map event
// 12 reads 12.
constexpr int32_t COMMON_JOB_BASE = 500000;
constexpr int32_t LANGUAGE_CODES[10] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0};

// Masks and values of the packed argument 2: low bits are switches, bits 8-11 the assignment,
// 12-15 the category, 16-23 the map query. For example 0x2110 means map position, assignment 1
// (plus) and an indirect target.
enum : int32_t {
    PLUS_FLAG_CLAMP = 0x1,
    PLUS_FLAG_INDIRECT_TARGET = 0x10,
    PLUS_FLAG_HALF_CELLS = 0x20,
    CATEGORY_CHARACTER = 1,
    CATEGORY_MAP_POSITION = 2,
    CATEGORY_OTHER = 3,
    CATEGORY_PICTURE = 4,
    ASSIGN_LAST = 8,
    PICTURE_PROPERTY_SHOWN = 9,
};

constexpr int MEBIBYTE_SHIFT = 20;

// No sound manager: no BGM or BGS number; its other items read 0.
int32_t NoOtherValue(int32_t item) { return item == 1 || item == 2 ? -1 : 0; }
// Returning false leaves the out value alone and lets PictureSource choose its own fallback.
bool NoPicture(int32_t, int32_t, int32_t*) { return false; }
int NoMemoryFigure(uint64_t*) { return -1; }

// Whole MiB, the low 32 bits; 0 when the system does not tell.
int32_t MemoryMebibytes(int (*query)(uint64_t*)) {
    uint64_t bytes = 0;
    return query(&bytes) == 0 ? int32_t(uint32_t(bytes >> MEBIBYTE_SHIFT)) : 0;
}

// A transfer requested and not yet carried out already names the map the
// game is going to.
int32_t MapNumberAfterTransfer() {
    if (RuntimeState.TransferRequested) return RuntimeState.TransferValues[TRANSFER_VALUE_MAP];
    return InterpreterMap.CurrentMapId();
}

// With gap G, older data keeps tiles below G, reads G to 2G - 1 as -1 and moves later ones down,
// so 2G + 5 becomes G + 5. Negative results pass through unchanged.
int32_t OldTileRule(int32_t tile) {
    if (DataVersion() >= DATA_VERSION_TILE_NUMBERS_WITHOUT_GAP || tile < OLD_TILE_NUMBER_GAP) return tile;
    return tile < 2 * OLD_TILE_NUMBER_GAP ? -1 : tile - OLD_TILE_NUMBER_GAP;
}


// Argument 3 is resolved and may name a variable holding the character number, while argument 4 is
// used as the literal property. A missing character and a property that cannot be read both give
// -1.
int32_t CharacterSource(const Game_EventRunner& runner, const Game_EventCommand& command) {
    const int32_t target = FindCharacterById(runner, ResolveIntArgument(runner, CommandArgument(command, 3)));
    int32_t value = -1;
    if (target == CHARACTER_NONE || !InterpreterMap.CharacterValue(runner, target, CommandArgument(command, 4), &value)) return -1;
    return value;
}

// Only reports; the caller runs the query whatever happens here. In half cells the unit is 2, so
// on a map 20 cells wide x 39 is inside and x 40 is outside.
void WarnOutsideMap(int32_t x, int32_t y, int32_t unit) {
    int32_t width = 0, height = 0;
    if (!TestPlayFlag || !PositionWarningPending || (PosErrorStopFlag & 1) || !InterpreterMap.MapSize(&width, &height)) return;
    // Widened before multiplying so that doubling a large map size cannot overflow.
    const int64_t limitX = int64_t(unit) * width, limitY = int64_t(unit) * height;
    if (x >= 0 && x < limitX && y >= 0 && y < limitY) return;
    if (DataVersion() >= DATA_VERSION_POSITION_WARNING) {
        const std::string where = FillMessage(LookupMessageText(u"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"),
                                              {MessageNumber(x), MessageNumber(y), std::to_string(limitX), std::to_string(limitY)});
        ShowErrorWindow(LookupMessageText(u"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
                        where.c_str(), DataHooks.EventLocation().c_str());
    }
    // Used up even when the data version is too old for the window to be shown.
    PositionWarningPending = false;
}

int32_t MapPositionSource(const Game_EventRunner& runner, const Game_EventCommand& command, int32_t flags) {
    const int32_t x = ResolveIntArgument(runner, CommandArgument(command, 3));
    const int32_t y = ResolveIntArgument(runner, CommandArgument(command, 4));
    const bool halfCells = (flags & PLUS_FLAG_HALF_CELLS) != 0;
    WarnOutsideMap(x, y, halfCells ? 2 : 1);
    const int32_t query = (flags >> 16) & 0xFF;
    const int32_t value = InterpreterMap.MapQuery(query, x, y, halfCells);
    // These queries give tile numbers, which need the old numbering applied; the other results
    // must not go through it, since a large value would be shifted.
    const bool tileNumber = (query >= 4 && query <= 7) || query == 16;
    return tileNumber ? OldTileRule(value) : value;
}

int32_t MouseButton(int32_t button) {
    const Game_InputReading& input = InterpreterInput.Reading();
    // Pressed is tested first, so a button that is both pressed and held reads 2.
    return input.MousePressed[button] ? 2 : input.MouseHeld[button] ? 1 : 0;
}

// Follows the first child at each level down to the runner without children. The reference points
// into the live runner tree, so use it before anything changes that tree.
const Game_EventRunner& DeepestMainRunner() {
    const Game_EventRunner* runner = &SystemState.MainRunner;
    while (!runner->Children.empty()) runner = &runner->Children.front();
    return *runner;
}

int32_t OtherSource(const Game_EventRunner& runner, int32_t item) {
    int32_t width = 0, height = 0;
    switch (item) {
        case 0: return MapNumberAfterTransfer();
        case 7: case 8: case 9: return MouseButton(item - 7);
        case 10: return InterpreterInput.Reading().MouseWheel;
        case 11: return InterpreterInput.Reading().MouseMoveX;
        case 12: return InterpreterInput.Reading().MouseMoveY;
        case 13: {
            const Game_InputReading& input = InterpreterInput.Reading();
            return InterpreterMap.EventAtScreenPoint(input.MouseX, input.MouseY);
        }
        case 14: return runner.EventId;
        case 15: return InterpreterMap.MapSize(&width, &height) ? width : 0;
        case 16: return InterpreterMap.MapSize(&width, &height) ? height : 0;
        case 17: return runner.CommonId;
        case 18: case 19: {
            // Without a list the main runner has nothing to report, so both items read -1 before
            // the tree is walked.
            if (!SystemState.MainRunner.List.IsSet()) return -1;
            const Game_EventRunner& deepest = DeepestMainRunner();
            if (item == 18) return deepest.CommonId != -1 ? deepest.CommonId + COMMON_JOB_BASE : deepest.EventId;
            // A line number means nothing without an event or common event to own it, hence -1
            // when both ids are unset.
            return deepest.EventId == -1 && deepest.CommonId == -1 ? -1 : deepest.Line;
        }
        case 20: return InterpreterInput.Reading().MouseX;
        case 21: return InterpreterInput.Reading().MouseY;
        case 22: return MemoryMebibytes(VariablePlusSources.ProcessMemory);
        case 23: return MemoryMebibytes(VariablePlusSources.AvailableMemory);
        case 24: {
            // Basic data too short to hold the byte counts as setting 1. A setting of 103 leaves
            // remainder 3 and so gives code 5.
            const int32_t setting = BasicInfo.Bytes.size() > size_t(BASIC_BYTE_LANGUAGE) ? BasicInfo.Bytes[BASIC_BYTE_LANGUAGE] : 1;
            // Settings outside the table (negative, or 10-99 after the
            // remainder) name no language: 0.
            const int32_t index = setting >= 0 ? setting % 100 : -1;
            return index >= 0 && index < 10 ? LANGUAGE_CODES[index] : 0;
        }
        case 25: return InterpreterMap.CurrentTileset();
        case 26: return InterpreterMap.MapEventCount();
        default: return VariablePlusSources.OtherValue(item);
    }
}

int32_t PictureSource(const Game_EventRunner& runner, const Game_EventCommand& command) {
    const int32_t property = CommandArgument(command, 4);
    int32_t value = 0;
    if (VariablePlusSources.PictureProperty(ResolveIntArgument(runner, CommandArgument(command, 3)), property, &value)) return value;
    // For a picture that cannot be read, "is it shown" has a true answer, 0; the other properties
    // report -1.
    return property == PICTURE_PROPERTY_SHOWN ? 0 : -1;
}

// Combines the current value c with the source s in 64 bits, where even the product of two int32
// values fits. A zero divisor acts as 1, so 7 / 0 gives 7 and 7 % 0 gives 0. The remainder takes
// the sign of c: -7 % 3 is -1. The default case, the absolute value of the source, serves
// assignment 8, as the caller turns away higher ones.
int64_t Assign(int32_t op, int64_t c, int64_t s) {
    switch (op) {
        case 0: return s;
        case 1: return SaturateVariableValue(c + s);
        case 2: return SaturateVariableValue(c - s);
        case 3: return SaturateVariableValue(c * s);
        case 4: return SaturateVariableValue(c / (s == 0 ? 1 : s));
        case 5: return c % (s == 0 ? 1 : s);
        case 6: return std::max(c, s);
        case 7: return std::min(c, s);
        default: return s < 0 ? -s : s;
    }
}

}  // namespace

// Must stay above VariablePlusSources, which copies it when it is initialised.
const Game_VariablePlusSources IdleVariablePlusSources = {
    .OtherValue = NoOtherValue,
    .ProcessMemory = NoMemoryFigure,
    .AvailableMemory = NoMemoryFigure,
    .PictureProperty = NoPicture,
};
Game_VariablePlusSources VariablePlusSources = IdleVariablePlusSources;

// Works out the target and its current value, then the source, and only then combines and writes.
// Each path ends in COMMAND_DONE, so an unknown category or assignment is skipped without stopping
// the event.
uint8_t RunVariableOperationPlusCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t flags = CommandArgument(command, 2);
    const int32_t first = ResolveIntArgument(runner, CommandArgument(command, 1));
    int32_t target = CommandArgument(command, 1);
    int64_t current = first;
    // The value read from argument 1 is now itself the target: 25 becomes 2000025, normal variable
    // 25, while a value from 1000000 up is taken as a full identifier.
    if (flags & PLUS_FLAG_INDIRECT_TARGET) {
        // A plain number names a normal variable.
        target = first < VARIABLE_ID_LITERAL_END ? int32_t(std::min<int64_t>(int64_t(first) + VARIABLE_ID_BANK, INT32_MAX)) : first;
        // Read again because the first read gave the identifier, not the value to be combined.
        current = ResolveIntArgument(runner, target);
    }
    int32_t source = 0;
    switch ((flags >> 12) & 15) {
        case CATEGORY_CHARACTER: source = CharacterSource(runner, command); break;
        case CATEGORY_MAP_POSITION: source = MapPositionSource(runner, command, flags); break;
        case CATEGORY_OTHER: source = OtherSource(runner, CommandArgument(command, 3)); break;
        case CATEGORY_PICTURE: source = PictureSource(runner, command); break;
        // Leaves before the page refresh is requested and before anything is written.
        default: return COMMAND_DONE;
    }
    // Requested ahead of the assignment check, so assignments 9-15 still cause a refresh although
    // they write nothing.
    InterpreterMap.SetPageRefreshRequested(true);
    const int32_t op = (flags >> 8) & 15;
    if (op > ASSIGN_LAST) return COMMAND_DONE;
    // Not every case in Assign saturates: the absolute value of INT32_MIN is 2147483648, one past
    // int32. This pass has to come before the narrowing cast at the write.
    int64_t value = SaturateVariableValue(Assign(op, current, source));
    if (flags & PLUS_FLAG_CLAMP) value = std::clamp<int64_t>(value, -VARIABLE_CLAMP_BOUND, VARIABLE_CLAMP_BOUND);
    WriteVariableIntWatched(runner, target, int32_t(value));
    return COMMAND_DONE;
}
