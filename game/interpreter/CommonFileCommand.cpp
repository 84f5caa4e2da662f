// Code 300: a common event called by its name, or by the name of an exported
// ".common" file, which is read once, appended to the common events and then
// called. The call itself is the call command's: arguments into the callee's
// self variables, a child runner, a return value.
//
// The common-event list may grow here while other runners are in the middle
// of its lists: runners name a common event's list by its number, never by
// its address, so a growth moves nothing they hold.
#include <string>

#include "data/CommonEvent.h"
#include "data/DataHooks.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/CommandTable.h"
#include "interpreter/CommonCall.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "common/FileHelpers.h"
#include "common/GameGlobals.h"

namespace {

constexpr uint32_t EXPAND_NAME_BIT = 0x100;
constexpr const char FILE_MARK[] = ".common";
constexpr size_t FILE_NAME_MIN_BYTES = 7;
// A common event has five numeric and five text arguments' worth of self
// variables before its other slots.
constexpr int32_t ARGUMENT_LIMIT = 5;

bool NamesCommonFile(const std::string& name) {
    return name.size() >= FILE_NAME_MIN_BYTES && name.find(FILE_MARK) != std::string::npos;
}

bool IsCommon(int32_t number) { return number >= 0 && size_t(number) < CommonEventList.size(); }

// The number a name index gives, when it still names a common event.
bool FindIn(const std::map<std::string, int32_t>& index, const std::string& name, int32_t* common) {
    const auto found = index.find(name);
    if (found == index.end() || !IsCommon(found->second)) return false;
    *common = found->second;
    return true;
}

// Appends the file's common events; false when nothing was appended.
bool AppendCommonFile(const std::string& name, int32_t* common) {
    const int32_t first = int32_t(CommonEventList.size());
    const int32_t read = ReadCommonEventExportFile(StringCommandHooks.ProgramFolder() + name, first);
    if (read <= 0) return false;
    const int32_t end = first + read;
    if (end > COMMON_SELF_EVENT_LIMIT) {
        // Their self variables could not be named, and no save could hold
        // them: the file is left out whole.
        ResizeCommonEventList(first);
        ShowErrorTexts(LookupMessageText(u"コモン挿入：コモンイベントが10000個を超えるため、以下のファイルは読み込めませんでした"), name,
             DataHooks.EventLocation());
        return false;
    }
    AddCommonSelfVariables(first, end);
    InsertedCommonFileTable[name] = first;
    IndexCommonEventNames(first);
    PrecompileCommonEvents();
    NoteStorageShapeChanged();
    *common = first;
    return true;
}

bool DepthAllowsCall(const Game_EventRunner& runner) {
    if (runner.CallDepth <= COMMON_CALL_DEPTH_LIMIT) return true;
    ShowErrorTexts(LookupMessageText(u"コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"), DataHooks.EventLocation(),
         "");
    return false;
}

// The first common event of the file, read now unless it was read before;
// false after the refusals' windows, or silently for a missing file or one
// of another kind.
bool FindCommonFile(const Game_EventRunner& runner, const std::string& name, int32_t* common) {
    if (runner.RunnerFlag == 0) {
        ShowErrorTexts(LookupMessageText(u"【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
             DataHooks.EventLocation(), "");
        return false;
    }
    if (TestPlayFlag)
        ShowErrorTexts(LookupMessageText(u"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
             LookupMessageText(u"正常動作は保証できませんのでご了承ください"), DataHooks.EventLocation());
    if (!IsSafeRelativePath(SAFE_PATH_LEVEL, name)) {
        ShowErrorTexts(LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), name,
             DataHooks.EventLocation());
        return false;
    }
    if (!DepthAllowsCall(runner)) return false;
    return FindIn(InsertedCommonFileTable, name, common) || AppendCommonFile(name, common);
}

// A sixth argument of a kind would be written past the callee's five self
// variables of that kind, into slots that are not arguments.
bool ArgumentCountsFit(uint32_t option, const std::string& name) {
    if (CommonCallIntegerCount(option) <= ARGUMENT_LIMIT && CommonCallTextCount(option) <= ARGUMENT_LIMIT) return true;
    ShowErrorTexts(LookupMessageText(u"コモン挿入：引数は数値・文字列それぞれ5個までです"), name, DataHooks.EventLocation());
    return false;
}

void CallCommon(Game_EventRunner& runner, const Game_EventCommand& command, int32_t common) {
    const uint32_t option = uint32_t(CommandArgument(command, 2));
    PassCommonCallArguments(runner, command, common, CommonCallTextCount(option));
    StartCommonCallChild(runner, common);
    if (!CommonCallReturns(command, common)) {
        runner.ReturnTarget = 0;
        return;
    }
    // A target that cannot be had leaves the runner's return fields as
    // they were.
    int32_t target = 0;
    if (!CommonCallReturnTarget(runner, command, &target)) return;
    runner.ReturnTarget = target;
    runner.ReturnSource = CommonCallReturnSource(common);
}

}  // namespace

uint8_t RunCommonFileCommand(Game_EventRunner& runner) {
    // A copy: the list that holds the command may move as common events
    // are appended.
    const Game_EventCommand command = RunningCommand(runner);
    const uint32_t option = uint32_t(CommandArgument(command, 2));
    std::string name = CommandText(command, 1);
    if (option & EXPAND_NAME_BIT) name = InterpreterMessages.ExpandFileName(name, runner, InterpreterMap.CurrentMapId());
    if (!ArgumentCountsFit(option, name)) return COMMAND_DONE;
    int32_t common = -1;
    if (NamesCommonFile(name)) {
        if (!FindCommonFile(runner, name, &common)) return COMMAND_DONE;
    } else if (!FindIn(CommonEventNameIndex, name, &common) || !DepthAllowsCall(runner)) {
        return COMMAND_DONE;
    }
    CallCommon(runner, command, common);
    return COMMAND_DONE;
}
