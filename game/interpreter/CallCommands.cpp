// Calling another command list as a child of the running one, and giving a
// character a forced move route.
#include <algorithm>

#include "data/BasicInfo.h"
#include "data/CommonEvent.h"
#include "data/DataHooks.h"
#include "data/DataVersions.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "startup/GameGlobals.h"

namespace {

constexpr int32_t COMMON_CALL_BASE = 500000;
constexpr int32_t COMMON_RELATIVE_BASE = 600000;
constexpr int32_t COMMON_NUMBER_MODULO = 100000;
constexpr int32_t CALL_DEPTH_LIMIT = 500;
constexpr int32_t CALL_RETURN_BIT = 24;
constexpr int32_t CALL_TEXT_GIVEN_FIRST_BIT = 12;
constexpr int32_t ROUTE_WAIT_OPTION_BIT = 0x04;
constexpr uint8_t MOVE_DOUBLE_RESOLVE_A = 28;
constexpr uint8_t MOVE_DOUBLE_RESOLVE_B = 55;

const Game_EventCommand& Command(const Game_EventRunner& runner) { return RunningCommand(runner); }

void ReportMissingMapEvent(int32_t identifier) {
    ShowErrorWindow(FillMessage(LookupMessageText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                {MessageNumber(identifier)})
                        .c_str(),
                    DataHooks.EventLocation().c_str(), "");
}

Game_EventRunner& AddChild(Game_EventRunner& caller) {
    caller.Children.emplace_back();
    Game_EventRunner& child = caller.Children.back();
    child.Parent = &caller;
    child.Parallel = caller.Parallel;
    return child;
}

// The caller's return target as an absolute identifier; false when the
// caller has no map event for a this-event self variable.
bool MapReturnTarget(const Game_EventRunner& caller, int32_t target, int32_t* mapped) {
    if (target >= VARIABLE_ID_THIS_COMMON_SELF && target < VARIABLE_ID_THIS_COMMON_SELF_END) {
        *mapped = VARIABLE_ID_COMMON_SELF + caller.CommonId * COMMON_SELF_INTEGER_COUNT + target % 100;
    } else if (target >= VARIABLE_ID_THIS_EVENT_FIELD && target < VARIABLE_ID_THIS_EVENT_FIELD_END) {
        *mapped = VARIABLE_ID_EVENT_FIELD + caller.EventId * 10 + target % 10;
    } else if (target >= VARIABLE_ID_THIS_MAP_SELF && target < VARIABLE_ID_THIS_MAP_SELF_END) {
        if (caller.EventId == -1) {
            ReportMissingMapEvent(target);
            return false;
        }
        *mapped = VARIABLE_ID_MAP_SELF + caller.EventId * 10 + target % 10;
    } else {
        *mapped = target;
    }
    return true;
}

void PassArguments(Game_EventRunner& caller, const Game_EventCommand& command, int32_t commonNumber) {
    const uint32_t packed = uint32_t(CommandArgument(command, 2));
    const int32_t integers = int32_t(packed & 0xF);
    // A common event has five text self variables; a count above five would
    // write texts into the integer slots after them.
    const int32_t texts = std::min(int32_t((packed >> 4) & 0xF), COMMON_SELF_STRING_COUNT);
    const int32_t base = VARIABLE_ID_COMMON_SELF + commonNumber * COMMON_SELF_INTEGER_COUNT;
    for (int32_t i = 0; i < integers; ++i)
        WriteVariableInt(base + i, ResolveIntArgument(caller, CommandArgument(command, size_t(3 + i))));
    for (int32_t j = 0; j < texts; ++j) {
        const bool given = (packed >> (CALL_TEXT_GIVEN_FIRST_BIT + j)) & 1;
        const std::string text =
            given ? InterpreterMessages.ExpandEscapeCodes(CommandText(command, size_t(j) + 2), caller)
                  : ResolveStringArgument(caller, CommandArgument(command, size_t(3 + integers + j)));
        WriteVariableString(base + COMMON_SELF_STRING_FIRST + j, text);
    }
}

void CallCommonEvent(Game_EventRunner& caller, const Game_EventCommand& command, int32_t resolved) {
    const int32_t count = int32_t(CommonEventList.size());
    int32_t target = resolved;
    if (target >= COMMON_RELATIVE_BASE) {
        const int64_t relative = int64_t(caller.CommonId) + target - COMMON_RELATIVE_BASE;
        target = COMMON_CALL_BASE + int32_t(std::clamp<int64_t>(relative, 0, std::max(0, count - 1)));
    }
    const int32_t index = target % COMMON_CALL_BASE;
    if (index >= count) {
        if (TestPlayFlag)
            ShowErrorWindow(LookupMessageText(u"【テストプレイ専用エラー】"),
                            FillMessage(LookupMessageText(u"存在しないコモンEv%dを呼び出そうとしました"),
                                        {MessageNumber(resolved % COMMON_CALL_BASE)})
                                .c_str(),
                            "");
        return;
    }
    const int32_t number = target % COMMON_NUMBER_MODULO;
    if (caller.CallDepth > CALL_DEPTH_LIMIT) {
        const std::string name = number < count ? CommonEventList[size_t(number)].Name : std::string();
        ShowErrorWindow(
            LookupMessageText(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
            FillMessage(LookupMessageText(u"コモンイベント %d [%s]"), {MessageNumber(number), name}).c_str(),
            DataHooks.EventLocation().c_str());
        return;
    }
    PassArguments(caller, command, number);
    const uint32_t packed = uint32_t(CommandArgument(command, 2));
    // The record's return-value slot: the self variable that holds the
    // return value, -1 none.
    const int32_t returnSlot = CommonEventList[size_t(index)].ExtraIntB;
    Game_EventRunner& child = AddChild(caller);
    StartRunnerJob(child, Game_CommandListRef::Common(index), caller.EventId, index);
    child.CallDepth = caller.CallDepth + 1;
    child.RunnerFlag = caller.RunnerFlag;
    caller.ReturnTarget = 0;
    // A slot outside the hundred self variables names no return value.
    if (((packed >> CALL_RETURN_BIT) & 1) && returnSlot >= 0 && returnSlot < COMMON_SELF_INTEGER_COUNT) {
        const int32_t integers = int32_t(packed & 0xF);
        const int32_t texts = int32_t((packed >> 4) & 0xF);
        int32_t mapped = 0;
        if (MapReturnTarget(caller, CommandArgument(command, size_t(3 + integers + texts)), &mapped)) {
            caller.ReturnTarget = mapped;
            caller.ReturnSource = VARIABLE_ID_COMMON_SELF + index * COMMON_SELF_INTEGER_COUNT + returnSlot;
        }
    }
}

void CallMapEvent(Game_EventRunner& caller, const Game_EventCommand& command, int32_t resolved) {
    const int32_t eventId = resolved == -1 ? caller.EventId : resolved;
    const int32_t page = ResolveIntArgument(caller, CommandArgument(command, 2));
    Game_InterpreterMap& map = InterpreterMap;
    if (!map.MapEventExists(eventId) || page >= map.MapEventPageCount(eventId)) {
        if (TestPlayFlag)
            ShowErrorWindow(LookupMessageText(u"【テストプレイ専用エラー】"),
                            FillMessage(LookupMessageText(u"存在しないマップEv%d,ページ%dを呼び出そうとしました"),
                                        {MessageNumber(resolved), MessageNumber(page == INT32_MAX ? page : page + 1)})
                                .c_str(),
                            "");
        return;
    }
    const std::vector<Game_EventCommand>* commands =
        page < 0 ? map.MapEventCommands(eventId) : map.MapEventPageCommands(eventId, page);
    Game_EventRunner& child = AddChild(caller);
    if (commands && !commands->empty())
        child.OwnList = *commands;
    else
        child.OwnList.assign(1, EndListCommand());
    StartRunnerJob(child, Game_CommandListRef::Own(), eventId, -1);
}

Game_MoveRoute PrepareRoute(Game_EventRunner& runner, const Game_MoveRoute& route, int32_t target) {
    Game_MoveRoute prepared = route;
    const int32_t eventId = runner.EventId;
    runner.EventId = InterpreterMap.CharacterNumber(target);
    for (Game_MoveCommand& move : prepared.Commands) {
        const bool twice = move.Code == MOVE_DOUBLE_RESOLVE_A || move.Code == MOVE_DOUBLE_RESOLVE_B;
        for (size_t i = twice ? 1 : 0; i < move.Arguments.size(); ++i) {
            int32_t value = ResolveIntArgument(runner, move.Arguments[i]);
            if (twice) value = ResolveIntArgument(runner, value);
            move.Arguments[i] = value;
        }
    }
    runner.EventId = eventId;
    return prepared;
}

}  // namespace

uint8_t RunCallEventCommand(Game_EventRunner& runner) {
    const Game_EventCommand command = Command(runner);
    const int32_t resolved = ResolveIntArgument(runner, CommandArgument(command, 1));
    if (resolved >= COMMON_CALL_BASE)
        CallCommonEvent(runner, command, resolved);
    else
        CallMapEvent(runner, command, resolved);
    return COMMAND_DONE;
}

uint8_t RunMoveRouteCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = Command(runner);
    const int32_t stored = CommandArgument(command, 1);
    const int32_t target = FindCharacterById(runner, stored);
    if (target == CHARACTER_NONE || command.Route.empty()) return COMMAND_DONE;
    const Game_MoveRoute& route = command.Route.front();
    if (route.Options[5] & ROUTE_WAIT_OPTION_BIT) runner.WaitRouteTarget = stored;
    if (DataVersion() >= DATA_VERSION_ROUTES_RESOLVED)
        InterpreterMap.GiveForcedRoute(target, PrepareRoute(runner, route, target));
    else
        InterpreterMap.GiveForcedRoute(target, route);
    return COMMAND_DONE;
}
