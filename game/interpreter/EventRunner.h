// The interpreter state of one running command list (a map-event page, a
// common event, or a list copied for a call), the choice of the main runner's
// next job, the start test of parallel common events and the character
// lookup by target number.
#pragma once
#include <cstdint>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "data/CommonEvent.h"
#include "data/EventCommand.h"
#include "interpreter/RunnerRef.h"

constexpr int32_t BRANCH_STATE_COUNT = 500;
// Trigger kinds: the low nibble of a common event's trigger byte, and the
// map-event page trigger that keeps an event started.
constexpr int32_t COMMON_TRIGGER_AUTO_START = 1;
constexpr int32_t COMMON_TRIGGER_PARALLEL = 2;
constexpr int32_t COMMON_TRIGGER_PARALLEL_ALWAYS = 3;
constexpr int32_t MAP_TRIGGER_AUTORUN = 1;
// Entries below this are cleared whenever the branch states are cleared; the
// rest keep what they held (a command's indent is 0-255, so they are rarely
// reached).
constexpr int32_t BRANCH_STATE_CLEARED_COUNT = 50;
constexpr int32_t BRANCH_DONE = -100;
constexpr int32_t WAIT_ROUTE_NONE = -1000;

// Where a runner's command list lives. A list is named rather than pointed
// at wherever its owner may move it: a common event's list survives the
// common-event list growing, a map event's list the map's event list
// changing. External lists (tests, tools) must outlive the runner unmoved.
enum class Game_CommandListKind : uint8_t {
    None,       // idle
    Own,        // the runner's OwnList
    Common,     // CommonEventList[Index].Commands
    MapEvent,   // the current commands of map event Index on the current map
    External,   // *External
};

struct Game_CommandListRef {
    Game_CommandListKind Kind = Game_CommandListKind::None;
    int32_t Index = -1;
    const std::vector<Game_EventCommand>* External = nullptr;

    bool IsSet() const { return Kind != Game_CommandListKind::None; }
    void Clear() { *this = Game_CommandListRef(); }
    static Game_CommandListRef Own() { return {Game_CommandListKind::Own, -1, nullptr}; }
    static Game_CommandListRef Common(int32_t index) { return {Game_CommandListKind::Common, index, nullptr}; }
    static Game_CommandListRef MapEvent(int32_t eventId) { return {Game_CommandListKind::MapEvent, eventId, nullptr}; }
    static Game_CommandListRef Of(const std::vector<Game_EventCommand>* list) {
        return {Game_CommandListKind::External, -1, list};
    }
    bool operator==(const Game_CommandListRef&) const = default;
};

struct Game_LoopEntry {
    int32_t Indent = 0;
    int32_t Remaining = 0;
    bool operator==(const Game_LoopEntry&) const = default;
};

struct Game_EventRunner;

// The runner's plain fields: copied and moved member by member.
struct Game_EventRunnerState {
    uint8_t RunnerFlag = 0;
    int32_t CallDepth = 0;
    int32_t Line = 0;
    uint8_t WaitMessage = 0;
    uint8_t WaitAllMoves = 0;
    uint8_t WaitKey = 0;
    int32_t JobMapId = 0;
    int32_t EventId = -1;
    int32_t CommonId = -1;
    int32_t WaitCounter = 0;
    Game_EventRunner* Parent = nullptr;
    int32_t BranchStates[BRANCH_STATE_COUNT] = {};
    Game_CommandListRef List;
    std::vector<Game_EventCommand> OwnList;
    std::vector<Game_CommonEventRecord> AutoStartCommons;
    std::vector<Game_LoopEntry> LoopStack;
    int32_t KeyInputLastKey = 0;
    int32_t KeyInputLastPad = 0;
    int32_t TextInputHandle = 0;
    int32_t TextInputTarget = 0;
    std::string TextInputText;
    int32_t TextInputKeepsOnEnd = 0;
    int32_t KeyInputOption = 0;
    int32_t WaitDownload = 0;
    int32_t WaitRouteTarget = WAIT_ROUTE_NONE;
    int32_t Parallel = 0;
    int32_t ReturnTarget = 0;
    int32_t ReturnSource = 0;
    uint8_t WaitScroll = 0;
};

struct Game_EventRunner : Game_EventRunnerState {
    Game_EventRunner();
    // Copies are deep; a copy's children name the copy as their parent, so a
    // runner may move inside a growing list of runners.
    Game_EventRunner(const Game_EventRunner& other);
    Game_EventRunner(Game_EventRunner&& other) noexcept;
    Game_EventRunner& operator=(const Game_EventRunner& other);
    Game_EventRunner& operator=(Game_EventRunner&& other) noexcept;
    ~Game_EventRunner();

    // Only the first child runs; it runs before its parent.
    std::vector<Game_EventRunner> Children;
    // The command being dispatched; valid only while it is dispatched.
    const Game_EventCommand* CurrentCommand = nullptr;

    // The serial number by which a Game_RunnerRef finds this runner; it goes
    // with the runner's job when the runner moves.
    uint64_t Serial() const { return serial_; }

private:
    // The pointers a copy of `other` fixes: its current command and its
    // children's parent.
    void FixUpCopy(const Game_EventRunner& other);
    // A move also takes over `other`'s current command, text input, list
    // and place as the dispatching runner.
    void TakeOver(Game_EventRunner& other);
    void AdoptChildren();
    // Takes a new serial number (the old one names no runner any more).
    void Renumber();

    uint64_t serial_ = 0;
};

// The reference to a runner, and the runner it names while that runner
// lives (null once it ended or another job took its place).
Game_RunnerRef RunnerRefOf(const Game_EventRunner& runner);
Game_EventRunner* FindRunner(Game_RunnerRef ref);
// A window closed: the runner waiting on it (when it still runs) goes on,
// with the branch value stored at the indent when the indent is one of its
// branch states.
void ReleaseRunnerWaitingOnWindow(Game_RunnerRef ref, int32_t indent, int32_t branchValue);

// Location of the command being run, published for messages and the
// variable-watch log.
extern int32_t CurrentEventId;
extern int32_t CurrentCommonId;
extern int32_t CurrentLine;
// Set when a saved game replaces the state: every runner stops until the
// frame loop clears it.
extern bool EventStopFlag;

// The running command of a runner (an empty command when none).
inline const Game_EventCommand& RunningCommand(const Game_EventRunner& runner) {
    static const Game_EventCommand none;
    return runner.CurrentCommand ? *runner.CurrentCommand : none;
}

// The range a runner's line is kept in, so that its steps cannot overflow.
constexpr int32_t RUNNER_LINE_MIN = -2;
constexpr int32_t RUNNER_LINE_MAX = INT32_MAX - 2;

// Sets the runner's line, the one the dispatcher steps past next. Any value
// is taken: it is kept within a range whose steps cannot overflow, and a
// line outside the list ends the list when it is reached.
inline int32_t ClampedRunnerLine(int64_t line) {
    return int32_t(line < RUNNER_LINE_MIN ? RUNNER_LINE_MIN : line > RUNNER_LINE_MAX ? RUNNER_LINE_MAX : line);
}
inline void SetRunnerLine(Game_EventRunner& runner, int64_t line) { runner.Line = ClampedRunnerLine(line); }

// A list of one end command stands in for an empty list.
inline Game_EventCommand EndListCommand() {
    Game_EventCommand command;
    command.Arguments = {EVENT_SCRIPT_END_CODE};
    return command;
}

// Life cycle.
void InitEventRunner(Game_EventRunner& runner);
// Ends a running text input (storing its text), then releases the lists.
void DestroyEventRunner(Game_EventRunner& runner);
void StartEventRunner(Game_EventRunner& runner, uint8_t runnerFlag);
void ResetEventRunner(Game_EventRunner& runner);
// Entries 0-49 to 0; the rest stay.
void ClearBranchStates(Game_EventRunner& runner);
void EndEventRunnerList(Game_EventRunner& runner);
// Ends a running text input without completing it: the field is deleted
// and the text kept so far is stored into its target.
void EndTextInput(Game_EventRunner& runner);
void PickNextRunnerJob(Game_EventRunner& runner);
// Starts a job on a list (reset first): the parallel holders restart an
// idle runner with these.
void StartRunnerJob(Game_EventRunner& runner, Game_CommandListRef list, int32_t eventId, int32_t commonId);

// The list the runner runs, or null when idle or when its owner no longer
// has it.
const std::vector<Game_EventCommand>* FindRunnerList(const Game_EventRunner& runner);
inline const std::vector<Game_EventCommand>* GetRunnerList(const Game_EventRunner& runner) {
    // Asked on every step: the lists the runner holds itself are at hand.
    if (runner.List.Kind == Game_CommandListKind::External) return runner.List.External;
    if (runner.List.Kind == Game_CommandListKind::Own) return &runner.OwnList;
    if (runner.List.Kind == Game_CommandListKind::Common && size_t(runner.List.Index) < CommonEventList.size())
        return &CommonEventList[size_t(runner.List.Index)].Commands;
    return FindRunnerList(runner);
}

// Whether the common event's start condition holds (this-common identifiers
// map to the record's own index).
bool TestCommonEventCondition(const Game_CommonEventRecord& record);

// Character targets: -2 the player, -3 - n party member n, 0 and above a map
// event. CHARACTER_NONE when the target names no character.
constexpr int32_t CHARACTER_PLAYER = -2;
constexpr int32_t CHARACTER_FIRST_MEMBER = -3;
constexpr int32_t CHARACTER_NONE = INT32_MIN;
int32_t FindCharacterById(const Game_EventRunner& runner, int32_t argument);

// Starts or stops the runner of a parallel common event: `runners` is the
// entry's list of at most one runner.
void CheckCommonEventStart(std::vector<Game_EventRunner>& runners, int32_t commonIndex);

// One frame of the runner (run loop and dispatcher).
void RunEventRunnerFrame(Game_EventRunner& runner);
uint8_t DispatchEventCommand(Game_EventRunner& runner);

// The variable-watch set ("ValWatch:") and the picture-watch set
// ("PictureWatch:"), changed by the debug-text command.
extern std::set<int32_t> VariableWatchSet;
extern std::set<int32_t> PictureWatchSet;
// The watched writes' log: when the debug log window is open and the
// identifier is watched, one entry with the value's text and the location
// of the running command.
void AppendVariableWatchLog(int32_t identifier, const std::string& valueText);
// True when a write of the variable would reach the watch log (test play's
// debug log open and the variable in the watch set).
bool IsVariableWatchLogged(int32_t identifier);
// Appends a line (and its line break) to the debug log's pending text.
void AppendDebugLine(const std::string& text);
// " -->[MapEv%d/ｺﾓﾝ%d/%d行]" for the published location.
std::string CurrentLocationSuffix();

// The location of the command being run, for error and report messages:
// "処理地点:【" with the map event, the common event and the line of the
// dispatching runner (the published location when none dispatches), and
// the call chain of a called runner.
std::string FormatEventLocation();
// Common-event names to their numbers (a later event of a name wins), and
// the exported common-event files inserted so far; both are emptied before
// the common events are read again.
extern std::map<std::string, int32_t> CommonEventNameIndex;
extern std::map<std::string, int32_t> InsertedCommonFileTable;
// Makes the name index anew from the common events: every event with a name
// maps it to its number.
void RebuildCommonEventNameIndex();
// The number the name index gives a common-event name; -1 when it has none
// (an empty name never has one).
int32_t CommonEventNumberByName(const std::string& name);
// A loaded save's common events: the inserted files forgotten, the game's
// file read again and its names indexed anew (compiling them is the
// caller's next step).
void ReloadCommonEventsForLoadedSave();
// Indexes the names of the common events from `first` on (an unnamed one
// is not indexed; a name already indexed is taken over).
void IndexCommonEventNames(int32_t first);
// The chain of running interpreters, one entry per runner: with `upward`
// from the runner out through its callers (" <- \r\n" between), else from
// the outermost caller in through the first children (" -> \r\n").
std::string GetEventCallStackText(const Game_EventRunner* runner, bool upward);
