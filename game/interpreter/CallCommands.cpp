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
#include "interpreter/CommonCall.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "common/GameGlobals.h"

namespace {

constexpr int32_t COMMON_NUMBER_MODULO = 100000;
// Bit positions in a call's option word (argument 2). Bits 0-3 hold the count of numbers and bits
// 4-7 the count of texts.
constexpr int32_t CALL_RETURN_BIT = 24;
constexpr int32_t CALL_TEXT_GIVEN_FIRST_BIT = 12;
constexpr int32_t ROUTE_WAIT_OPTION_BIT = 0x04;
constexpr uint8_t MOVE_DOUBLE_RESOLVE_A = 28;
constexpr uint8_t MOVE_DOUBLE_RESOLVE_B = 55;

// Turns the resolved value into a list index, passes the arguments, starts the child and then
// notes on the caller where the return value comes from and goes to.
void CallCommonEvent(Game_EventRunner& caller, const Game_EventCommand& command, int32_t resolved) {
    const int32_t count = int32_t(CommonEventList.size());
    int32_t target = resolved;
    if (target >= COMMON_RELATIVE_BASE) {
        // Counts from the caller's own number: offset 2 in common event 7 means event 9, held
        // within the list, so with 8 events it gives 7. The sum is made in 64 bits because a large
        // offset could overflow 32.
        const int64_t relative = int64_t(caller.CommonId) + target - COMMON_RELATIVE_BASE;
        target = COMMON_CALL_BASE + int32_t(std::clamp<int64_t>(relative, 0, std::max(0, count - 1)));
    }
    const int32_t index = target % COMMON_CALL_BASE;
    if (index >= count) {
        // Outside test play the call is dropped silently; either way the command counts as done
        // and the caller's list goes on.
        if (TestPlayFlag)
            ShowErrorWindow(LookupMessageText(u"【テストプレイ専用エラー】"),
                            FillMessage(LookupMessageText(u"存在しないコモンEv%dを呼び出そうとしました"),
                                        {MessageNumber(resolved % COMMON_CALL_BASE)})
                                .c_str(),
                            "");
        return;
    }
    const int32_t number = target % COMMON_NUMBER_MODULO;
    // Tested before any argument is passed, so a refused call leaves the self variables of the
    // called event untouched.
    if (caller.CallDepth > COMMON_CALL_DEPTH_LIMIT) {
        const std::string name = number < count ? CommonEventList[size_t(number)].Name : std::string();
        ShowErrorWindow(
            LookupMessageText(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
            FillMessage(LookupMessageText(u"コモンイベント %d [%s]"), {MessageNumber(number), name}).c_str(),
            DataHooks.EventLocation().c_str());
        return;
    }
    // A common event has five text self variables; texts past the fifth
    // would be written into the integer slots after them.
    const uint32_t option = uint32_t(CommandArgument(command, 2));
    PassCommonCallArguments(caller, command, number, std::min(CommonCallTextCount(option), COMMON_SELF_STRING_COUNT));
    StartCommonCallChild(caller, index);
    // Cleared first, so a call without a return value does not keep the target of an earlier one.
    caller.ReturnTarget = 0;
    int32_t returnTarget = 0;
    if (CommonCallReturns(command, index) && CommonCallReturnTarget(caller, command, &returnTarget)) {
        caller.ReturnTarget = returnTarget;
        caller.ReturnSource = CommonCallReturnSource(index);
    }
}

// Runs a map event's commands as a child. A resolved value of -1 means the caller's own event.
// Pages count from 0, and a negative page passes the check and takes the list the map gives for
// the event without a page.
void CallMapEvent(Game_EventRunner& caller, const Game_EventCommand& command, int32_t resolved) {
    const int32_t eventId = resolved == -1 ? caller.EventId : resolved;
    const int32_t page = ResolveIntArgument(caller, CommandArgument(command, 2));
    Game_InterpreterMap& map = InterpreterMap;
    if (!map.MapEventExists(eventId) || page >= map.MapEventPageCount(eventId)) {
        // The message counts pages from 1, so page 0 is shown as 1; INT32_MAX is shown unchanged
        // because adding 1 would overflow.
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
    Game_EventRunner& child = AddCallChild(caller);
    // The child runs its own copy of the list. An absent or empty list is replaced by a single end
    // command, so the child has a command to run.
    if (commands && !commands->empty())
        child.OwnList = *commands;
    else
        child.OwnList.assign(1, EndListCommand());
    StartRunnerJob(child, Game_CommandListRef::Own(), eventId, -1);
}

void ReportMissingMapEvent(int32_t identifier) {
    ShowErrorWindow(FillMessage(LookupMessageText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                {MessageNumber(identifier)})
                        .c_str(),
                    DataHooks.EventLocation().c_str(), "");
}

// Resolves the route's arguments into a copy, because the command's own route must keep its
// variable references for the next time it runs.
Game_MoveRoute PrepareRoute(Game_EventRunner& runner, const Game_MoveRoute& route, int32_t target) {
    Game_MoveRoute prepared = route;
    const int32_t eventId = runner.EventId;
    // While the arguments are resolved the runner stands in for the moved character, so references
    // to "this event" mean that character. The runner's own id has to be put back before
    // returning.
    runner.EventId = InterpreterMap.CharacterNumber(target);
    for (Game_MoveCommand& move : prepared.Commands) {
        const bool twice = move.Code == MOVE_DOUBLE_RESOLVE_A || move.Code == MOVE_DOUBLE_RESOLVE_B;
        for (size_t i = twice ? 1 : 0; i < move.Arguments.size(); ++i) {
            int32_t value = ResolveIntArgument(runner, move.Arguments[i]);
            // For these two codes the first result may itself be a variable identifier, so it is
            // resolved again; their argument 0 is left as stored.
            if (twice) value = ResolveIntArgument(runner, value);
            move.Arguments[i] = value;
        }
    }
    runner.EventId = eventId;
    return prepared;
}

}  // namespace

uint8_t RunCallEventCommand(Game_EventRunner& runner) {
    // Held by value, so the arguments and texts stay the same while the call writes variables and
    // adds a child.
    const Game_EventCommand command = RunningCommand(runner);
    const int32_t resolved = ResolveIntArgument(runner, CommandArgument(command, 1));
    // Values from COMMON_CALL_BASE up name common events; everything below, -1 included, goes to
    // the map event call.
    if (resolved >= COMMON_CALL_BASE)
        CallCommonEvent(runner, command, resolved);
    else
        CallMapEvent(runner, command, resolved);
    return COMMAND_DONE;
}

uint8_t RunMoveRouteCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t stored = CommandArgument(command, 1);
    const int32_t target = FindCharacterById(runner, stored);
    if (target == CHARACTER_NONE || command.Route.empty()) return COMMAND_DONE;
    const Game_MoveRoute& route = command.Route.front();
    // Keeps the identifier as stored in the command, not the character found for it.
    if (route.Options[5] & ROUTE_WAIT_OPTION_BIT) runner.WaitRouteTarget = stored;
    // Data of an earlier version gets its route as stored, with no argument resolved here.
    if (DataVersion() >= DATA_VERSION_ROUTES_RESOLVED)
        InterpreterMap.GiveForcedRoute(target, PrepareRoute(runner, route, target));
    else
        InterpreterMap.GiveForcedRoute(target, route);
    return COMMAND_DONE;
}

// ---------------------------------------------------------------------------
// Common-event calls

int32_t CommonCallIntegerCount(uint32_t option) { return int32_t(option & 0xF); }
// An option of 0x21 means one number and two texts.
int32_t CommonCallTextCount(uint32_t option) { return int32_t((option >> 4) & 0xF); }

// Arguments from 3 on hold the numbers, then one place per text, which is there even when the text
// is written in the command. With option 0x1012 the numbers are arguments 3 and 4 and the text is
// the command's text 2; with bit 12 clear the text is resolved from argument 5. The caller of this
// function limits `texts`.
void PassCommonCallArguments(Game_EventRunner& caller, const Game_EventCommand& command, int32_t common, int32_t texts) {
    const uint32_t option = uint32_t(CommandArgument(command, 2));
    const int32_t integers = CommonCallIntegerCount(option);
    const int32_t base = VARIABLE_ID_COMMON_SELF + common * COMMON_SELF_INTEGER_COUNT;
    // Each value is resolved and written in turn, so a later argument that reads a slot already
    // written gets the new value.
    for (int32_t i = 0; i < integers; ++i)
        WriteVariableInt(base + i, ResolveIntArgument(caller, CommandArgument(command, size_t(3 + i))));
    for (int32_t j = 0; j < texts; ++j) {
        const bool given = (option >> (CALL_TEXT_GIVEN_FIRST_BIT + j)) & 1;
        const std::string text =
            given ? InterpreterMessages.ExpandEscapeCodes(CommandText(command, size_t(j) + 2), caller)
                  : ResolveStringArgument(caller, CommandArgument(command, size_t(3 + integers + j)));
        WriteVariableString(base + COMMON_SELF_STRING_FIRST + j, text);
    }
}

// Sets only what both kinds of call share; call depth and RunnerFlag are added for common events
// alone.
Game_EventRunner& AddCallChild(Game_EventRunner& caller) {
    caller.Children.emplace_back();
    Game_EventRunner& child = caller.Children.back();
    child.Parent = &caller;
    child.Parallel = caller.Parallel;
    return child;
}

// The child keeps the caller's event id, so a common event called from a map event still runs on
// behalf of that event.
void StartCommonCallChild(Game_EventRunner& caller, int32_t common) {
    Game_EventRunner& child = AddCallChild(caller);
    StartRunnerJob(child, Game_CommandListRef::Common(common), caller.EventId, common);
    child.CallDepth = caller.CallDepth + 1;
    child.RunnerFlag = caller.RunnerFlag;
}

// Must be true before CommonCallReturnSource is used, which indexes the list without a check of
// its own.
bool CommonCallReturns(const Game_EventCommand& command, int32_t common) {
    const uint32_t option = uint32_t(CommandArgument(command, 2));
    if (((option >> CALL_RETURN_BIT) & 1) == 0 || common < 0 || size_t(common) >= CommonEventList.size()) return false;
    // The record's return-value slot: the self variable that holds the
    // return value, -1 none; a slot outside the hundred names none either.
    const int32_t slot = CommonEventList[size_t(common)].ExtraIntB;
    return slot >= 0 && slot < COMMON_SELF_INTEGER_COUNT;
}

// Identifiers relative to the running event are made absolute with the caller's ids. For a caller
// with common id 7, self variable 23 becomes VARIABLE_ID_COMMON_SELF + 723.
bool CommonCallReturnTarget(const Game_EventRunner& caller, const Game_EventCommand& command, int32_t* target) {
    const uint32_t option = uint32_t(CommandArgument(command, 2));
    // Uses the full text count of the option, not the limited one used for passing: with two
    // numbers and one text the target is argument 6.
    const size_t place = size_t(3 + CommonCallIntegerCount(option) + CommonCallTextCount(option));
    const int32_t wanted = CommandArgument(command, place);
    if (wanted >= VARIABLE_ID_THIS_COMMON_SELF && wanted < VARIABLE_ID_THIS_COMMON_SELF_END) {
        *target = VARIABLE_ID_COMMON_SELF + caller.CommonId * COMMON_SELF_INTEGER_COUNT + wanted % 100;
    } else if (wanted >= VARIABLE_ID_THIS_EVENT_FIELD && wanted < VARIABLE_ID_THIS_EVENT_FIELD_END) {
        *target = VARIABLE_ID_EVENT_FIELD + caller.EventId * 10 + wanted % 10;
    } else if (wanted >= VARIABLE_ID_THIS_MAP_SELF && wanted < VARIABLE_ID_THIS_MAP_SELF_END) {
        // Without a map event there is no cell to name. The child has already been started and
        // still runs; only its return value is dropped.
        if (caller.EventId == -1) {
            ReportMissingMapEvent(wanted);
            return false;
        }
        *target = VARIABLE_ID_MAP_SELF + caller.EventId * 10 + wanted % 10;
    } else {
        *target = wanted;
    }
    return true;
}

// Common event 12 with return slot 5 gives VARIABLE_ID_COMMON_SELF + 1205.
int32_t CommonCallReturnSource(int32_t common) {
    return VARIABLE_ID_COMMON_SELF + common * COMMON_SELF_INTEGER_COUNT + CommonEventList[size_t(common)].ExtraIntB;
}
