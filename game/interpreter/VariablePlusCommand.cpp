// Code 124, the variable operation plus: a property of a character, a map
// position, the program or a picture combined into an integer variable.
#include <algorithm>

#include "data/BasicInfo.h"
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
#include "map/ActiveMap.h"
#include "map/Character.h"
#include "map/MapEvent.h"
#include "map/Player.h"
#include "picture/SystemState.h"
#include "startup/GameGlobals.h"

bool PositionWarningPending = true;

namespace {

constexpr int64_t SATURATION_BOUND = 2000000000;
constexpr int32_t CLAMP_BOUND = 999999;
constexpr int32_t COMMON_JOB_BASE = 500000;
constexpr int32_t LANGUAGE_CODES[10] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0};

enum : int32_t {
    FLAG_CLAMP = 0x1,
    FLAG_INDIRECT_TARGET = 0x10,
    FLAG_HALF_CELLS = 0x20,
    CATEGORY_CHARACTER = 1,
    CATEGORY_MAP_POSITION = 2,
    CATEGORY_OTHER = 3,
    CATEGORY_PICTURE = 4,
    ASSIGN_LAST = 8,
    PICTURE_PROPERTY_SHOWN = 9,
};

// ---- The running game's map: the sources that need no sprite, renderer or
// sound (those read as a game without them).

bool ActiveMapSize(int32_t* width, int32_t* height) {
    if (ActiveMap.MapId == MAP_NO_MAP) return false;
    *width = GetMapWidth(ActiveMap);
    *height = GetMapHeight(ActiveMap);
    return true;
}

// x mod m with the result in 0..m-1; 0 for a map without cells.
int32_t Wrap(int64_t x, int64_t m) { return m > 0 ? int32_t(((x % m) + m) % m) : 0; }

int32_t EventField(const Game_Event& event, int32_t field) {
    const bool hasPage = event.ActivePage >= 0;
    switch (field) {
        case 12: return hasPage ? event.ActivePage + 1 : 0;
        case 13: return hasPage || DataVersion() < DATA_VERSION_PAGELESS_TRIGGER ? event.Trigger : -1;
        case 14: case 15: {
            if (!hasPage || size_t(event.ActivePage) >= event.EventData.Pages.size()) return 0;
            const std::vector<uint8_t>& bytes = event.EventData.Pages[size_t(event.ActivePage)].ExtraBytes;
            return bytes.size() < 3 ? 0 : bytes[size_t(field - 13)];
        }
        default: return 0;
    }
}

bool MapCharacterField(const Game_EventRunner&, int32_t target, int32_t field, int32_t* value) {
    Game_Character* c = FindMapCharacter(target);
    if (c == nullptr) return false;
    int32_t width = 0, height = 0;
    ActiveMapSize(&width, &height);
    const bool partyMember = c->IsPlayer || c->IsPartyMember;
    switch (field) {
        case 0: *value = Wrap(c->CellX / 2, width); break;
        case 1: *value = Wrap(c->CellY / 2, height); break;
        case 2: *value = Wrap(c->CellX, int64_t(width) * 2); break;
        case 3: *value = Wrap(c->CellY, int64_t(height) * 2); break;
        case 4: *value = c->Height; break;
        case 5: *value = c->Direction; break;
        case 6: *value = GetCharacterScreenX(*c, ActiveMap.LoopX != 0); break;
        case 7: *value = GetCharacterScreenY(*c, ActiveMap.LoopY != 0); break;
        case 8: *value = c->RangeBytes.empty() ? -1 : c->RangeBytes[0]; break;
        case 9: *value = GetCellTagValue(ActiveMap, c->CellX, c->CellY); break;
        case 10: *value = c->Id; break;
        case 12: case 13: case 14: case 15:
            *value = partyMember ? 0 : EventField(static_cast<const Game_Event&>(*c), field);
            break;
        default: *value = 0; break;
    }
    return true;
}

int32_t EventAtPosition(int32_t x, int32_t y, bool halfCells) {
    for (const Game_Event& event : ActiveMap.Events) {
        if (event.EraseFadeDuration != -1) continue;
        const bool here = halfCells ? event.CellX == x && event.CellY == y : event.CellX / 2 == x && event.CellY / 2 == y;
        if (here) return event.Id;
    }
    return -1;
}

int32_t TopTile(int32_t x, int32_t y) {
    for (int32_t layer = 2; layer > 0; --layer) {
        const int32_t tile = GetMapCell(ActiveMap, x, y, layer);
        if (tile != 0) return tile;
    }
    return GetMapCell(ActiveMap, x, y, 0);
}

int32_t TileFlagsRepacked(int32_t tile) {
    bool inTable = false;
    if (tile < 0) return -1;
    const int32_t flags = GetTileFlags(ActiveMap, tile, &inTable);
    if (!inTable) return -1;
    return ((flags & 0x10) ? 1 : 0) + ((flags & 0x100) ? 2 : 0) + ((flags & 0x200) ? 4 : 0) + ((flags & 0x40) ? 8 : 0) +
           ((flags & 0x80) ? 16 : 0);
}

int32_t ActiveMapQuery(int32_t query, int32_t x, int32_t y, bool halfCells) {
    if (ActiveMap.MapId == MAP_NO_MAP) return query == 1 || query >= 11 ? -1 : 0;
    const int32_t hx = halfCells ? x : int32_t(int64_t(x) * 2), hy = halfCells ? y : int32_t(int64_t(y) * 2);
    switch (query) {
        case 1: return EventAtPosition(x, y, halfCells);
        case 4: return TopTile(hx, hy);
        case 5: case 6: case 7: return GetMapCell(ActiveMap, hx, hy, query - 5);
        case 17: case 18: case 19: return TileFlagsRepacked(GetMapCell(ActiveMap, hx, hy, query - 17));
        // The autotile pieces need the tile renderer, not built yet.
        case 11: case 12: case 13: case 14: case 15: case 16: return -1;
        default: return 0;
    }
}

int32_t ActiveMapOtherValue(int32_t item) {
    switch (item) {
        case 0: return ActiveMap.MapId;
        case 1: case 2: case 13: return -1;
        case 25: return ActiveMap.MapData.Header.TilesetNumber;
        case 26: return int32_t(ActiveMap.Events.size());
        default: return 0;
    }
}
bool NoPicture(int32_t, int32_t, int32_t*) { return false; }

int32_t OldTileRule(int32_t tile) {
    if (DataVersion() >= DATA_VERSION_TILE_NUMBERS_WITHOUT_GAP || tile < OLD_TILE_NUMBER_GAP) return tile;
    return tile < 2 * OLD_TILE_NUMBER_GAP ? -1 : tile - OLD_TILE_NUMBER_GAP;
}

int64_t Saturate(int64_t value) { return std::clamp(value, -SATURATION_BOUND, SATURATION_BOUND); }

int32_t CharacterSource(const Game_EventRunner& runner, const Game_EventCommand& command) {
    const int32_t target = FindCharacterById(runner, ResolveIntArgument(runner, CommandArgument(command, 3)));
    int32_t value = -1;
    if (target == CHARACTER_NONE || !VariablePlusSources.CharacterField(runner, target, CommandArgument(command, 4), &value)) return -1;
    return value;
}

void WarnOutsideMap(int32_t x, int32_t y, int32_t unit) {
    int32_t width = 0, height = 0;
    if (!TestPlayFlag || !PositionWarningPending || (PosErrorStopFlag & 1) || !VariablePlusSources.MapSize(&width, &height)) return;
    const int64_t limitX = int64_t(unit) * width, limitY = int64_t(unit) * height;
    if (x >= 0 && x < limitX && y >= 0 && y < limitY) return;
    if (DataVersion() >= DATA_VERSION_POSITION_WARNING) {
        const std::string where = FillMessage(LookupMessageText(u"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"),
                                              {MessageNumber(x), MessageNumber(y), std::to_string(limitX), std::to_string(limitY)});
        ShowErrorWindow(LookupMessageText(u"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
                        where.c_str(), FormatEventLocationHook().c_str());
    }
    PositionWarningPending = false;
}

int32_t MapPositionSource(const Game_EventRunner& runner, const Game_EventCommand& command, int32_t flags) {
    const int32_t x = ResolveIntArgument(runner, CommandArgument(command, 3));
    const int32_t y = ResolveIntArgument(runner, CommandArgument(command, 4));
    const bool halfCells = (flags & FLAG_HALF_CELLS) != 0;
    WarnOutsideMap(x, y, halfCells ? 2 : 1);
    const int32_t query = (flags >> 16) & 0xFF;
    const int32_t value = VariablePlusSources.MapQuery(query, x, y, halfCells);
    const bool tileNumber = (query >= 4 && query <= 7) || query == 16;
    return tileNumber ? OldTileRule(value) : value;
}

int32_t MouseButton(int32_t button) {
    const Game_InputReading& input = InterpreterInput->Reading();
    return input.MousePressed[button] ? 2 : input.MouseHeld[button] ? 1 : 0;
}

const Game_EventRunner& DeepestMainRunner() {
    const Game_EventRunner* runner = &SystemState.MainRunner;
    while (!runner->Children.empty()) runner = &runner->Children.front();
    return *runner;
}

int32_t OtherSource(const Game_EventRunner& runner, int32_t item) {
    int32_t width = 0, height = 0;
    switch (item) {
        case 7: case 8: case 9: return MouseButton(item - 7);
        case 10: return InterpreterInput->Reading().MouseWheel;
        case 14: return runner.EventId;
        case 15: return VariablePlusSources.MapSize(&width, &height) ? width : 0;
        case 16: return VariablePlusSources.MapSize(&width, &height) ? height : 0;
        case 17: return runner.CommonId;
        case 18: case 19: {
            if (!SystemState.MainRunner.List.IsSet()) return -1;
            const Game_EventRunner& deepest = DeepestMainRunner();
            if (item == 18) return deepest.CommonId != -1 ? deepest.CommonId + COMMON_JOB_BASE : deepest.EventId;
            return deepest.EventId == -1 && deepest.CommonId == -1 ? -1 : deepest.Line;
        }
        case 20: return InterpreterInput->Reading().MouseX;
        case 21: return InterpreterInput->Reading().MouseY;
        case 24: {
            const int32_t setting = BasicInfo.Bytes.size() > size_t(BASIC_BYTE_LANGUAGE) ? BasicInfo.Bytes[BASIC_BYTE_LANGUAGE] : 1;
            // Settings outside the table (negative, or 10-99 after the
            // remainder) name no language: 0.
            const int32_t index = setting >= 0 ? setting % 100 : -1;
            return index >= 0 && index < 10 ? LANGUAGE_CODES[index] : 0;
        }
        default: return VariablePlusSources.OtherValue(item);
    }
}

int32_t PictureSource(const Game_EventRunner& runner, const Game_EventCommand& command) {
    const int32_t property = CommandArgument(command, 4);
    int32_t value = 0;
    if (VariablePlusSources.PictureProperty(ResolveIntArgument(runner, CommandArgument(command, 3)), property, &value)) return value;
    return property == PICTURE_PROPERTY_SHOWN ? 0 : -1;
}

int64_t Assign(int32_t op, int64_t c, int64_t s) {
    switch (op) {
        case 0: return s;
        case 1: return Saturate(c + s);
        case 2: return Saturate(c - s);
        case 3: return Saturate(c * s);
        case 4: return Saturate(c / (s == 0 ? 1 : s));
        case 5: return c % (s == 0 ? 1 : s);
        case 6: return std::max(c, s);
        case 7: return std::min(c, s);
        default: return s < 0 ? -s : s;
    }
}

}  // namespace

const Game_VariablePlusSources DefaultVariablePlusSources = {MapCharacterField, ActiveMapSize, ActiveMapQuery, ActiveMapOtherValue,
                                                              NoPicture};
Game_VariablePlusSources VariablePlusSources = DefaultVariablePlusSources;

uint8_t RunVariableOperationPlusCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t flags = CommandArgument(command, 2);
    const int32_t first = ResolveIntArgument(runner, CommandArgument(command, 1));
    int32_t target = CommandArgument(command, 1);
    int64_t current = first;
    if (flags & FLAG_INDIRECT_TARGET) {
        // A plain number names a normal variable.
        target = first < VARIABLE_ID_LITERAL_END ? int32_t(std::min<int64_t>(int64_t(first) + VARIABLE_ID_BANK, INT32_MAX)) : first;
        current = ResolveIntArgument(runner, target);
    }
    int32_t source = 0;
    switch ((flags >> 12) & 15) {
        case CATEGORY_CHARACTER: source = CharacterSource(runner, command); break;
        case CATEGORY_MAP_POSITION: source = MapPositionSource(runner, command, flags); break;
        case CATEGORY_OTHER: source = OtherSource(runner, CommandArgument(command, 3)); break;
        case CATEGORY_PICTURE: source = PictureSource(runner, command); break;
        default: return COMMAND_DONE;
    }
    InterpreterMap->SetPageRefreshRequested(true);
    const int32_t op = (flags >> 8) & 15;
    if (op > ASSIGN_LAST) return COMMAND_DONE;
    int64_t value = Saturate(Assign(op, current, source));
    if (flags & FLAG_CLAMP) value = std::clamp<int64_t>(value, -CLAMP_BOUND, CLAMP_BOUND);
    WriteVariableIntWatched(runner, target, int32_t(value));
    return COMMAND_DONE;
}
