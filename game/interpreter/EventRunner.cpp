/*
 * Keeps the interpreter's runners: which are alive, what job each one runs and which job comes
 * next. Each runner registers under a serial number, so a reference held across frames is looked
 * up again rather than kept as a pointer. StartEventRunner readies a runner, PickNextRunnerJob
 * fills its own command list and hands it to StartRunnerJob, and EndEventRunnerList closes the
 * job. The later functions serve condition tests, the common event name index and the debug log,
 * using the shared CommonEventList, RuntimeState and InterpreterMap.
 */
#include "interpreter/EventRunner.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "data/CommonEvent.h"
#include "data/MessageFormat.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

// Where execution stands, as read by CurrentLocationSuffix for the debug log; an id of -1 means no
// such event and leaves its part out of the text.
int32_t CurrentEventId = -1;
int32_t CurrentCommonId = -1;
int32_t CurrentLine = 0;
bool EventStopFlag = false;

namespace {

// The live runners by serial number. Never destroyed, so a runner that
// outlives the static objects of its own file still finds it at exit.
std::unordered_map<uint64_t, Game_EventRunner*>& LiveRunners() {
    static auto* runners = new std::unordered_map<uint64_t, Game_EventRunner*>();
    return *runners;
}

// Incremented before use, so the first runner gets 1 and 0 stays free to mean "no serial number".
uint64_t LastRunnerSerial = 0;

}  // namespace

Game_RunnerRef RunnerRefOf(const Game_EventRunner& runner) { return Game_RunnerRef{runner.Serial()}; }

// Gives null for an unset reference and for a number whose runner is gone or was renumbered, so
// callers must test the result. The pointer is good only until the runner is moved or destroyed;
// keep the reference for anything longer.
Game_EventRunner* FindRunner(Game_RunnerRef ref) {
    if (!ref.IsSet()) return nullptr;
    const auto found = LiveRunners().find(ref.Serial);
    return found != LiveRunners().end() ? found->second : nullptr;
}

// Drops the old number before taking a new one, which makes every earlier reference to this runner
// resolve to null. Numbers only count up, so a stale reference cannot land on a newer runner.
void Game_EventRunner::Renumber() {
    if (serial_ != 0) LiveRunners().erase(serial_);
    serial_ = ++LastRunnerSerial;
    LiveRunners()[serial_] = this;
}

Game_EventRunner::Game_EventRunner() { Renumber(); }

// A copy is another runner: the job it took over is this runner's own now,
// and references to the job this runner ran before name nothing.
Game_EventRunner::Game_EventRunner(const Game_EventRunner& other)
    : Game_EventRunnerState(other), Children(other.Children) {
    Renumber();
    FixUpCopy(other);
}

Game_EventRunner::Game_EventRunner(Game_EventRunner&& other) noexcept
    : Game_EventRunnerState(std::move(other)), Children(std::move(other.Children)) {
    TakeOver(other);
}

Game_EventRunner& Game_EventRunner::operator=(const Game_EventRunner& other) {
    if (this == &other) return *this;
    Renumber();
    Game_EventRunnerState::operator=(other);
    // Each copied child goes through the same copy code and gets its own serial number; its Parent
    // is set right afterwards by FixUpCopy.
    Children = other.Children;
    FixUpCopy(other);
    return *this;
}

Game_EventRunner& Game_EventRunner::operator=(Game_EventRunner&& other) noexcept {
    if (this == &other) return *this;
    Game_EventRunnerState::operator=(std::move(other));
    Children = std::move(other.Children);
    TakeOver(other);
    return *this;
}

void Game_EventRunner::FixUpCopy(const Game_EventRunner& other) {
    // A command of the source's own list is the same line of the copy's.
    CurrentCommand = other.CurrentCommand;
    const Game_EventCommand* own = other.OwnList.data();
    // std::less gives a total order even for pointers into different arrays, which a plain < does
    // not promise; the current command may well lie outside OwnList.
    const std::less<const Game_EventCommand*> before;
    // If the source stands at own + 3, the copy ends at its own OwnList.data() + 3. A command
    // outside the source's list, for example in a common event, keeps the same pointer.
    if (CurrentCommand && !before(CurrentCommand, own) && before(CurrentCommand, own + other.OwnList.size())) {
        CurrentCommand = OwnList.data() + (CurrentCommand - own);
    }
    AdoptChildren();
}

// A moved runner keeps its serial number at its new place, so references
// follow it; the job this runner ran before ends, and the emptied source
// becomes another runner.
void Game_EventRunner::TakeOver(Game_EventRunner& other) {
    if (serial_ != 0) LiveRunners().erase(serial_);
    // The source's number must be set to 0 here: its Renumber below erases any nonzero number, and
    // would otherwise remove the entry just made for this runner.
    serial_ = std::exchange(other.serial_, 0);
    LiveRunners()[serial_] = this;
    other.Renumber();
    // Moving a vector keeps its elements in place, so the current command
    // stays valid.
    CurrentCommand = std::exchange(other.CurrentCommand, nullptr);
    // The open text input now belongs to this runner. Were the handle left in the source, ending
    // the source would delete the input and write the text as well.
    other.TextInputHandle = 0;
    other.List.Clear();
    if (RuntimeState.CurrentRunner == &other) RuntimeState.CurrentRunner = this;
    AdoptChildren();
}

Game_EventRunner::~Game_EventRunner() {
    LiveRunners().erase(serial_);
    // The dispatching runner is published; a runner that goes away takes
    // itself out of that slot so no reader meets a dangling runner.
    if (RuntimeState.CurrentRunner == this) RuntimeState.CurrentRunner = Parent;
}

// Parent is a plain pointer, so it has to be set again whenever the runner that holds the children
// changes its address.
void Game_EventRunner::AdoptChildren() {
    for (Game_EventRunner& child : Children) child.Parent = this;
}

// ---------------------------------------------------------------------------
// Life cycle

namespace {

bool IsThisCommonSelf(int32_t identifier) {
    return identifier >= VARIABLE_ID_THIS_COMMON_SELF && identifier < VARIABLE_ID_THIS_COMMON_SELF_END;
}

int32_t CommonEventCount() { return int32_t(CommonEventList.size()); }

void DestroyChildren(Game_EventRunner& runner) {
    for (Game_EventRunner& child : runner.Children) DestroyEventRunner(child);
    runner.Children.clear();
}

// Never returns an empty list: a null or empty source becomes a single end command, so the job has
// something to run and finish on.
std::vector<Game_EventCommand> CopyOrEndList(const std::vector<Game_EventCommand>* commands) {
    if (commands && !commands->empty()) return *commands;
    return std::vector<Game_EventCommand>(1, EndListCommand());
}

}  // namespace

// The runner takes over the temporary's serial number, so references made before this call no
// longer find it.
void InitEventRunner(Game_EventRunner& runner) { runner = Game_EventRunner(); }

// Does nothing without an open input. Otherwise it closes the input and stores the text typed so
// far in the target variable; the zeroed handle makes a second call harmless.
void EndTextInput(Game_EventRunner& runner) {
    if (runner.TextInputHandle == 0) return;
    RuntimeState.TextInputValue = 0;
    InterpreterInput.DeleteKeyInput(runner.TextInputHandle);
    SystemState.TextInputState = -1;
    runner.TextInputHandle = 0;
    WriteVariableStringWatched(runner, runner.TextInputTarget, runner.TextInputText);
}

// Ends the work of the runner and, recursively, of its children, but the object stays registered
// under its number. The destructor does not close a text input, so this has to be called before a
// runner is dropped.
void DestroyEventRunner(Game_EventRunner& runner) {
    EndTextInput(runner);
    DestroyChildren(runner);
    runner.List.Clear();
    runner.CurrentCommand = nullptr;
    runner.OwnList.clear();
    runner.AutoStartCommons.clear();
    runner.LoopStack.clear();
}

// With a nonzero flag the runner also gathers copies of the auto-start common events, in list
// order, for TakeAutoStartCommon. With 0 that list is left as it was.
void StartEventRunner(Game_EventRunner& runner, uint8_t runnerFlag) {
    runner.TextInputHandle = 0;
    runner.CallDepth = 0;
    runner.RunnerFlag = runnerFlag;
    if (runnerFlag != 0) {
        runner.AutoStartCommons.clear();
        // The low four bits of Trigger are the start kind and the bits above them the comparison:
        // 0x21 means kind 1 with comparison 2.
        for (const Game_CommonEventRecord& record : CommonEventList)
            if ((record.Trigger & 0x0F) == COMMON_TRIGGER_AUTO_START) runner.AutoStartCommons.push_back(record);
    }
    ResetEventRunner(runner);
}

void ClearBranchStates(Game_EventRunner& runner) {
    std::fill(runner.BranchStates, runner.BranchStates + BRANCH_STATE_CLEARED_COUNT, 0);
}

// Leaves OwnList, AutoStartCommons, CallDepth and RunnerFlag alone. The job pickers depend on
// this, since they fill OwnList before StartRunnerJob resets the runner.
void ResetEventRunner(Game_EventRunner& runner) {
    runner.JobMapId = 0;
    runner.EventId = -1;
    runner.CommonId = -1;
    runner.WaitMessage = 0;
    runner.WaitAllMoves = 0;
    runner.WaitKey = 0;
    runner.WaitCounter = 0;
    runner.List.Clear();
    runner.CurrentCommand = nullptr;
    DestroyChildren(runner);
    ClearBranchStates(runner);
    runner.LoopStack.clear();
    runner.KeyInputLastKey = 0;
    runner.KeyInputLastPad = 0;
    runner.ReturnTarget = 0;
    runner.ReturnSource = 0;
}

// For an Own list the caller must have filled OwnList already. The reset has to come first,
// because it clears the list reference and both ids that are set after it.
void StartRunnerJob(Game_EventRunner& runner, Game_CommandListRef list, int32_t eventId, int32_t commonId) {
    ResetEventRunner(runner);
    runner.JobMapId = InterpreterMap.CurrentMapId();
    runner.List = list;
    runner.EventId = eventId;
    runner.CommonId = commonId;
    runner.Line = 0;
    ClearBranchStates(runner);
}

// While a load is pending it stops before touching the map. The direction is restored only for a
// runner with flag 1, at call depth 0, whose event still exists; EventId then becomes -1, so a
// second call does not restore it again.
void EndEventRunnerList(Game_EventRunner& runner) {
    runner.List.Clear();
    runner.Line = -1;
    runner.LoopStack.clear();
    if (RuntimeState.LoadPending) return;
    if (runner.RunnerFlag != 1 || runner.CallDepth != 0 || runner.EventId == -1) return;
    if (!InterpreterMap.MapEventExists(runner.EventId)) return;
    InterpreterMap.RestoreMapEventDirection(runner.EventId);
    runner.EventId = -1;
}

// Returns a borrowed pointer, or null when there is no list. It points into the runner,
// CommonEventList or the map's data, so look it up again after any of these change.
const std::vector<Game_EventCommand>* FindRunnerList(const Game_EventRunner& runner) {
    switch (runner.List.Kind) {
        case Game_CommandListKind::None: return nullptr;
        case Game_CommandListKind::Own: return &runner.OwnList;
        case Game_CommandListKind::Common:
            // With 5 common events the valid indexes are 0 to 4; the list may have shrunk since
            // the reference was made.
            if (runner.List.Index < 0 || runner.List.Index >= CommonEventCount()) return nullptr;
            return &CommonEventList[size_t(runner.List.Index)].Commands;
        case Game_CommandListKind::MapEvent: return InterpreterMap.MapEventCommands(runner.List.Index);
        case Game_CommandListKind::External: return runner.List.External;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Jobs

namespace {

bool TakeReservedCommonEvent(Game_EventRunner& runner) {
    const int32_t reserved = RuntimeState.ReservedCommonEvent;
    if (reserved < 0) return false;
    // The reservation is used up even if its index turns out too large; the search then goes on to
    // map events instead of meeting the same bad index each time.
    RuntimeState.ReservedCommonEvent = -1;
    if (reserved >= CommonEventCount()) return false;
    const int32_t eventId = runner.EventId;
    // Running from a copy keeps the job's commands intact if CommonEventList is reloaded
    // meanwhile.
    runner.OwnList = CommonEventList[size_t(reserved)].Commands;
    StartRunnerJob(runner, Game_CommandListRef::Own(), eventId, reserved);
    return true;
}

// The first started event in map order wins, and the others keep their started flag for a later
// pick.
bool TakeStartedMapEvent(Game_EventRunner& runner) {
    Game_InterpreterMap& map = InterpreterMap;
    const int32_t count = map.MapEventCount();
    for (int32_t index = 0; index < count; ++index) {
        const int32_t eventId = map.MapEventIdAt(index);
        if (!map.MapEventStarted(eventId) || map.MapEventErasing(eventId)) continue;
        // An autorun event stays started, so it can be picked again after its job ends; any other
        // trigger is cleared here and runs once per start.
        if (map.MapEventTrigger(eventId) != MAP_TRIGGER_AUTORUN) {
            map.SetMapEventStarted(eventId, false);
            map.TurnMapEventForRun(eventId);
        }
        runner.OwnList = CopyOrEndList(map.MapEventCommands(eventId));
        StartRunnerJob(runner, Game_CommandListRef::Own(), eventId, -1);
        return true;
    }
    return false;
}

// Conditions are tested anew at each pick, and the first record that passes wins, so earlier
// records come before later ones.
bool TakeAutoStartCommon(Game_EventRunner& runner) {
    for (const Game_CommonEventRecord& record : runner.AutoStartCommons) {
        if (!TestCommonEventCondition(record)) continue;
        // The copy is taken out first: the job's reset keeps the list.
        std::vector<Game_EventCommand> commands = record.Commands;
        const int32_t commonId = record.Id;
        runner.OwnList = std::move(commands);
        StartRunnerJob(runner, Game_CommandListRef::Own(), -1, commonId);
        return true;
    }
    return false;
}

}  // namespace

// Pages are refreshed first so that the choice sees the current ones. A reserved common event goes
// before a started map event, and that before an auto-start one; if none is ready, the runner is
// left without a new job.
void PickNextRunnerJob(Game_EventRunner& runner) {
    if (InterpreterMap.PageRefreshRequested()) InterpreterMap.RefreshMapEventPages();
    if (TakeReservedCommonEvent(runner)) return;
    if (TakeStartedMapEvent(runner)) return;
    TakeAutoStartCommon(runner);
}

bool TestCommonEventCondition(const Game_CommonEventRecord& record) {
    int32_t identifier = record.ConditionVariable;
    // A "this common" id is turned into the record's own variable. For record 3 and an id ending
    // in 07, the result is VARIABLE_ID_COMMON_SELF + 3 * COMMON_SELF_INTEGER_COUNT + 7.
    if (IsThisCommonSelf(identifier))
        identifier = VARIABLE_ID_COMMON_SELF + record.Id * COMMON_SELF_INTEGER_COUNT + identifier % 100;
    const int32_t constant = record.ConditionValue;
    return CompareValues(Game_ComparisonForm::PageCondition, record.Trigger >> 4, ReadVariableInt(identifier), constant,
                         constant);
}

// Keeps the vector at no runner or one. A runner already there goes on undisturbed while the
// condition holds; once it fails, or the index is out of range, the runner is ended even in the
// middle of its job.
void CheckCommonEventStart(std::vector<Game_EventRunner>& runners, int32_t commonIndex) {
    bool runs = false;
    if (commonIndex >= 0 && commonIndex < CommonEventCount()) {
        const Game_CommonEventRecord& record = CommonEventList[size_t(commonIndex)];
        const int32_t kind = record.Trigger & 0x0F;
        runs = kind == COMMON_TRIGGER_PARALLEL_ALWAYS ||
               (kind == COMMON_TRIGGER_PARALLEL && TestCommonEventCondition(record));
    }
    if (!runs) {
        for (Game_EventRunner& runner : runners) DestroyEventRunner(runner);
        runners.clear();
        return;
    }
    if (!runners.empty()) return;
    runners.emplace_back();
    // Flag 0 keeps a parallel runner from gathering auto-start common events.
    StartEventRunner(runners.back(), 0);
    runners.back().Parallel = 1;
}

// An argument that resolves to -1 means the runner's own event: with EventId 12 it gives 12, and
// with no event CHARACTER_NONE. The existence test covers both ways.
int32_t FindCharacterById(const Game_EventRunner& runner, int32_t argument) {
    const int32_t value = ResolveIntArgument(runner, argument);
    int32_t target = value;
    if (value == -1) {
        if (runner.EventId == -1) return CHARACTER_NONE;
        target = runner.EventId;
    }
    return InterpreterMap.CharacterExists(target) ? target : CHARACTER_NONE;
}

// ---------------------------------------------------------------------------
// Watch sets and the debug log

std::set<int32_t> VariableWatchSet;
std::set<int32_t> PictureWatchSet;

void AppendDebugLine(const std::string& text) {
    InterpreterHost.AppendDebugText(text + "\r\n");
}

std::map<std::string, int32_t> CommonEventNameIndex;
std::map<std::string, int32_t> InsertedCommonFileTable;

void RebuildCommonEventNameIndex() {
    CommonEventNameIndex.clear();
    IndexCommonEventNames(0);
}

// Uses find rather than [], which would add unknown names to the index with the number 0.
int32_t CommonEventNumberByName(const std::string& name) {
    const auto found = CommonEventNameIndex.find(name);
    return found != CommonEventNameIndex.end() ? found->second : -1;
}

// The index comes last because it is built from CommonEventList as the reload leaves it.
void ReloadCommonEventsForLoadedSave() {
    InsertedCommonFileTable.clear();
    ReloadCommonEventFile();
    RebuildCommonEventNameIndex();
}

// Adds to the index without clearing it, so appended events can be indexed from their first
// position. Empty names are skipped and a later duplicate wins: "A", "B", "A" gives 2 for "A".
void IndexCommonEventNames(int32_t first) {
    for (size_t i = size_t(std::max(first, 0)); i < CommonEventList.size(); ++i) {
        if (!CommonEventList[i].Name.empty()) CommonEventNameIndex[CommonEventList[i].Name] = int32_t(i);
    }
}

std::string CurrentLocationSuffix() {
    std::string text = " -->[";
    if (CurrentEventId != -1) text += "MapEv" + std::to_string(CurrentEventId) + "/";
    if (CurrentCommonId != -1) text += FillMessage(LookupMessageText(u"ｺﾓﾝ%d/"), {MessageNumber(CurrentCommonId)});
    text += FillMessage(LookupMessageText(u"%d行]"), {MessageNumber(CurrentLine)});
    return text;
}

bool IsVariableWatchLogged(int32_t identifier) {
    return !VariableWatchSet.empty() && InterpreterHost.DebugLogOpen() && VariableWatchSet.count(identifier) != 0;
}

void AppendVariableWatchLog(int32_t identifier, const std::string& valueText) {
    if (!IsVariableWatchLogged(identifier)) return;
    std::string entry = FillMessage(LookupMessageText(u"# ValWatch=>  %d = %s"), {MessageNumber(identifier), valueText});
    entry += "\r\n    ";
    entry += CurrentLocationSuffix();
    AppendDebugLine(entry);
}

// The indent comes from the choice command's data: one outside the runner's
// branch states answers nothing, but the runner still goes on.
void ReleaseRunnerWaitingOnWindow(Game_RunnerRef ref, int32_t indent, int32_t branchValue) {
    // The runner may have ended or taken another job's number while the window was open; the
    // answer is then dropped.
    Game_EventRunner* runner = FindRunner(ref);
    if (runner == nullptr) return;
    if (indent >= 0 && indent < BRANCH_STATE_COUNT) runner->BranchStates[indent] = branchValue;
    runner->WaitMessage = 0;
}
