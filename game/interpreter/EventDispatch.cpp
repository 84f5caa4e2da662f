#include <algorithm>
#include <iterator>

#include "data/BasicInfo.h"
#include "data/DataHooks.h"
#include "data/DataVersions.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/CommandTable.h"
#include "interpreter/CommonCall.h"
#include "interpreter/CompiledSteps.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

using Flow = Game_CommandFlow;

constexpr int32_t ENDLESS_LOOP_PASSES = 2000000000;
constexpr int32_t STEP_GUARD_WAIT_TICKS = 3;
constexpr int32_t SLOW_FRAME_TICK_MS = 17;
constexpr int32_t FRAME_TICK_MS = 16;
constexpr int32_t TILE_FLAGS_RESTORE = -1000000;
constexpr int32_t RELOAD_REASON_TITLE = 2;

int32_t Argument(const Game_EventRunner& runner, size_t index) { return CommandArgument(RunningCommand(runner), index); }

int32_t Indent(const Game_EventRunner& runner) { return RunningCommand(runner).Indent; }

// ---------------------------------------------------------------------------
// Branches and loops

bool IsLoopEndCode(int32_t code) { return code == 498 || (code >= 498000 && code <= 498999); }

// The nearest earlier line whose command has the indent, or -1.
int32_t FindEarlierAtIndent(const std::vector<Game_EventCommand>& list, int32_t from, int32_t indent) {
    for (int32_t line = std::min<int64_t>(from, int64_t(list.size())) - 1; line >= 0; --line)
        if (list[size_t(line)].Indent == indent) return line;
    return -1;
}

uint8_t RunCase(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    int32_t& state = runner.BranchStates[command.Indent];
    if (CommandJumpSlot(command, 0) == 2) {
        SetRunnerLine(runner, int64_t(CommandJumpSlot(command, 1)) - 1);
    } else if (state == CommandArgument(command, 1)) {
        state = BRANCH_DONE;
    } else if (CommandJumpSlot(command, 0) == 1 && command.JumpTargets.size() >= 2) {
        SetRunnerLine(runner, int64_t(command.JumpTargets[1]) - 1);
    } else {
        SkipToBranchEnd(runner);
    }
    return COMMAND_DONE;
}

uint8_t RunPlainCase(Game_EventRunner& runner) {
    int32_t& state = runner.BranchStates[Indent(runner)];
    if (state == Argument(runner, 1))
        state = BRANCH_DONE;
    else
        SkipToBranchEnd(runner);
    return COMMAND_DONE;
}

uint8_t RunBranchEnd(Game_EventRunner& runner) {
    runner.BranchStates[Indent(runner)] = BRANCH_DONE;
    return COMMAND_DONE;
}

uint8_t RunEndlessLoopStart(Game_EventRunner& runner) {
    runner.LoopStack.push_back({Indent(runner), ENDLESS_LOOP_PASSES});
    return COMMAND_DONE;
}

uint8_t RunCountedLoopStart(Game_EventRunner& runner) {
    const int32_t count = ResolveIntArgument(runner, Argument(runner, 1));
    runner.LoopStack.push_back({Indent(runner), count == INT32_MIN ? INT32_MIN : count - 1});
    if (count <= 0) BreakLoop(runner);
    return COMMAND_DONE;
}

// Walks back to the loop start at the indent; a loop end without a start
// runs off the start of the list, which ends it.
void WalkBackToLoopStart(Game_EventRunner& runner, int32_t indent) {
    const std::vector<Game_EventCommand>* list = GetRunnerList(runner);
    const int32_t start = list ? FindEarlierAtIndent(*list, runner.Line, indent) : -1;
    SetRunnerLine(runner, start >= 0 ? start : RUNNER_LINE_MIN);
}

// `command` is the running one (the dispatcher runs it in place).
inline void StepLoopEnd(Game_EventRunner& runner, const Game_EventCommand& command) {
    if (runner.LoopStack.empty() || runner.LoopStack.back().Remaining <= 0) {
        if (!runner.LoopStack.empty()) runner.LoopStack.pop_back();
        return;
    }
    runner.LoopStack.back().Remaining -= 1;
    // The walk back is the same every turn: the first one is kept with the
    // command, for the line it was walked from.
    Game_CommandRunCache& cache = command.Run;
    const int32_t from = runner.Line;
    if (from >= 0 && cache.LoopFromLine == from) {
        SetRunnerLine(runner, cache.LoopStartLine);
        return;
    }
    WalkBackToLoopStart(runner, command.Indent);
    cache.LoopFromLine = from;
    cache.LoopStartLine = runner.Line;
}

uint8_t RunLoopEnd(Game_EventRunner& runner) {
    StepLoopEnd(runner, RunningCommand(runner));
    return COMMAND_DONE;
}

uint8_t RunLoopBack(Game_EventRunner& runner) {
    if (runner.LoopStack.empty()) return COMMAND_DONE;
    Game_LoopEntry& top = runner.LoopStack.back();
    if (top.Remaining <= 0) return BreakLoop(runner);
    top.Remaining -= 1;
    WalkBackToLoopStart(runner, top.Indent);
    return COMMAND_DONE;
}

// ---------------------------------------------------------------------------
// Commands carried out here

uint8_t RunNothing(Game_EventRunner&) { return COMMAND_DONE; }

uint8_t RunChoiceClosesByItself(Game_EventRunner&) {
    InterpreterMessages.SetChoiceClosesByItself(true);
    return COMMAND_DONE;
}

uint8_t RunMessageClosesByItself(Game_EventRunner&) {
    InterpreterMessages.SetMessageClosesByItself(true);
    return COMMAND_DONE;
}

uint8_t RunClearDebugLog(Game_EventRunner&) {
    if (InterpreterHost.DebugLogOpen()) InterpreterHost.ClearDebugText();
    return COMMAND_DONE;
}

uint8_t RunSpeechCommand(Game_EventRunner&) {
    ShowErrorWindow(LookupMessageText(u"【合成音声】＜エラー＞ ZelkVer2.00より、合成音声機能は使用できなくなりました。"),
                    LookupMessageText(u"この処理は実行されません。"), DataHooks.EventLocation().c_str());
    return COMMAND_DONE;
}

uint8_t RunTransitionImageCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t image = CommandArgument(command, 1);
    const int32_t packed = CommandArgument(command, 2);
    const int32_t ticks =
        CommandArgumentCount(command) >= 4 ? ResolveIntArgument(runner, CommandArgument(command, 3)) : packed & 0xFFFF;
    const uint8_t option = uint8_t((uint32_t(packed) >> 16) & 1);
    SystemState.TransitionImageNumber = image;
    SystemState.TransitionOptionValue = ticks;
    SystemState.TransitionFlag = option;
    SetTransitionImage(RuntimeState, image, ticks, option);
    return COMMAND_DONE;
}

uint8_t RunTransitionCaptureCommand(Game_EventRunner&) {
    if (RuntimeState.BusyFlag || RuntimeState.TransitionRunning()) return COMMAND_NOT_DONE;
    RuntimeState.CaptureHeld = 1;
    InterpreterHost.CaptureScreenForTransition();
    return COMMAND_DONE;
}

uint8_t RunReturnToTitleCommand(Game_EventRunner& runner) {
    RuntimeState.SceneState = SCENE_STATE_RELOAD;
    InterpreterHost.SetReloadReason(RELOAD_REASON_TITLE);
    EndEventRunnerList(runner);
    return COMMAND_DONE;
}

uint8_t RunFreezeScreenCommand(Game_EventRunner&) {
    SystemState.FrameDrawFlag = 0;
    InterpreterHost.CaptureScreenForFreeze();
    return COMMAND_DONE;
}

uint8_t RunUnfreezeScreenCommand(Game_EventRunner&) {
    SystemState.FrameDrawFlag = 1;
    return COMMAND_DONE;
}

uint8_t RunWaitCommand(Game_EventRunner& runner) {
    runner.WaitCounter = std::max(0, ResolveIntArgument(runner, Argument(runner, 1)));
    return COMMAND_DONE;
}

uint8_t RunWaitAllMovesCommand(Game_EventRunner& runner) {
    runner.WaitAllMoves = 1;
    return COMMAND_DONE;
}

void ReserveMapEvent(Game_EventRunner& runner, int32_t eventId) {
    Game_InterpreterMap& map = InterpreterMap;
    if (!map.MapEventExists(eventId)) return;
    const int32_t page = ResolveIntArgument(runner, Argument(runner, 2));
    const std::vector<Game_EventCommand>* commands = map.MapEventCommands(eventId);
    if (page >= map.MapEventPageCount(eventId) || !commands || commands->empty() || map.MapEventErasing(eventId))
        return;
    map.SetMapEventStarted(eventId, true);
}

uint8_t RunReserveEventCommand(Game_EventRunner& runner) {
    int32_t target = ResolveIntArgument(runner, Argument(runner, 1));
    if (target < COMMON_CALL_BASE) {
        ReserveMapEvent(runner, target);
        return COMMAND_DONE;
    }
    const int32_t count = int32_t(CommonEventList.size());
    if (target >= COMMON_RELATIVE_BASE) {
        const int64_t relative = int64_t(runner.CommonId) + target - COMMON_RELATIVE_BASE;
        target = COMMON_CALL_BASE + int32_t(std::clamp<int64_t>(relative, 0, std::max(0, count - 1)));
    }
    const int32_t index = target % COMMON_CALL_BASE;
    if (index < count) RuntimeState.ReservedCommonEvent = index;
    return COMMAND_DONE;
}

uint8_t RunEventsMoveCommand(Game_EventRunner&) {
    SystemState.LockOverride = 1;
    return COMMAND_DONE;
}

uint8_t RunEventsStopCommand(Game_EventRunner&) {
    SystemState.LockOverride = 0;
    return COMMAND_DONE;
}

uint8_t RunTileFlagCommand(Game_EventRunner& runner) {
    Game_InterpreterMap& map = InterpreterMap;
    const int32_t argument = Argument(runner, 1);
    if (argument == TILE_FLAGS_RESTORE) {
        map.RestoreTileFlags();
    } else {
        int64_t tile = TileIndexArgument(runner, argument);
        if (SystemState.TileMode == 1) tile += 1;
        if (tile >= 0 && tile < map.TileFlagCount()) map.SetTileFlag(int32_t(tile), Argument(runner, 2));
    }
    map.MarkTileFlagsChanged();
    return COMMAND_DONE;
}

uint8_t RunTilesetCommand(Game_EventRunner& runner) {
    const int32_t tileset = ResolveIntArgument(runner, Argument(runner, 1));
    if (tileset >= 0 && tileset < InterpreterMap.TilesetCount()) InterpreterMap.ChangeTileset(tileset);
    return COMMAND_DONE;
}

uint8_t RunMapShakeCommand(Game_EventRunner& runner) {
    const uint32_t packed = uint32_t(Argument(runner, 1));
    const int32_t kind = int32_t((packed >> 8) & 0xF);
    if (kind == 2) {
        InterpreterMap.StopMapShake();
    } else if (kind == 0 || kind == 1) {
        const int32_t amplitude = 1 << (packed & 0xF);
        const int32_t speed = 1 << ((packed >> 4) & 0xF);
        const int32_t frames = ResolveIntArgument(runner, Argument(runner, 2));
        InterpreterMap.StartMapShake(kind, amplitude, speed, frames == INT32_MAX ? frames : frames + 1);
    }
    return COMMAND_DONE;
}

// ---------------------------------------------------------------------------
// The table: every code the dispatcher knows, in code order. Slots left null
// are filled by the subsystem that carries the command out.

Game_CommandRow CommandRows[] = {
    {-1, Flow::ReturnDone, RunEndCommand},
    {101, Flow::Return, RunMessageCommand},
    {102, Flow::Return, RunChoiceCommand},
    {103, Flow::Continue, RunNothing},  // comment
    {104, Flow::ReturnDone, RunChoiceClosesByItself},
    {105, Flow::ReturnDone, RunMessageClosesByItself},
    {106, Flow::Continue, RunDebugTextCommand},
    {107, Flow::Continue, RunClearDebugLog},
    {111, Flow::Continue, RunNumericConditionCommand},
    {112, Flow::Continue, RunStringConditionCommand},
    {121, Flow::Continue, nullptr},  // variable operation
    {122, Flow::Return, nullptr},    // text operation
    {123, Flow::Return, RunKeyInputCommand},
    {124, Flow::Continue, nullptr},  // variable operation plus
    {125, Flow::Continue, RunForcedKeyInputCommand},
    {126, Flow::Continue, RunKeyInputLockCommand},
    {130, Flow::Return, nullptr},    // transfer
    {140, Flow::Continue, nullptr},  // sound
    {141, Flow::Continue, RunSpeechCommand},
    {150, Flow::Continue, nullptr},  // picture
    {151, Flow::Return, nullptr},    // screen colour
    {160, Flow::ReturnDone, RunTransitionImageCommand},
    {161, Flow::Return, RunTransitionCaptureCommand},
    {162, Flow::Return, nullptr},    // transition
    {170, Flow::Continue, RunEndlessLoopStart},
    {171, Flow::Continue, BreakLoop},
    {172, Flow::ReturnDone, RunEndCommand},
    {173, Flow::Return, RunEraseEventCommand},
    {174, Flow::ReturnDone, RunReturnToTitleCommand},
    {175, Flow::Return, RunEndGameCommand},
    {176, Flow::Continue, RunLoopBack},
    {177, Flow::ReturnDone, RunFreezeScreenCommand},
    {178, Flow::ReturnDone, RunUnfreezeScreenCommand},
    {179, Flow::Continue, RunCountedLoopStart},
    {180, Flow::ReturnDone, RunWaitCommand},
    {201, Flow::Return, RunMoveRouteCommand},
    {202, Flow::ReturnDone, RunWaitAllMovesCommand},
    {210, Flow::Return, RunCallEventCommand},
    {211, Flow::ReturnDone, RunReserveEventCommand},
    {212, Flow::Continue, RunNothing},  // label
    {213, Flow::Continue, RunJumpToLabelCommand},
    {220, Flow::Return, RunSaveLoadCommand},  // save or load
    {221, Flow::Return, RunSaveDataReadCommand},  // read save data
    {222, Flow::Return, RunSaveDataWriteCommand},  // write save data
    {230, Flow::ReturnDone, RunEventsMoveCommand},
    {231, Flow::ReturnDone, RunEventsStopCommand},
    {240, Flow::ReturnDone, RunTileFlagCommand},
    {241, Flow::ReturnDone, RunTilesetCommand},
    {242, Flow::Return, RunChangeTilesCommand},  // change tiles
    {250, Flow::Continue, nullptr},  // database operation
    {251, Flow::Continue, nullptr},  // database CSV
    {252, Flow::Continue, nullptr},  // database data operation
    {260, Flow::Return, nullptr},    // download
    {270, Flow::Return, nullptr},    // party
    {280, Flow::ReturnDone, RunMapShakeCommand},
    {281, Flow::Return, nullptr},    // scroll the screen
    {290, Flow::Return, nullptr},    // effect
    {300, Flow::Return, RunCommonFileCommand},  // insert a common-event file
    {401, Flow::Continue, RunCase},
    {402, Flow::Continue, RunPlainCase},
    {420, Flow::Continue, RunCase},
    {421, Flow::Continue, RunPlainCase},
    {498, Flow::Continue, RunLoopEnd},
    {499, Flow::Continue, RunBranchEnd},
    {1000, Flow::Continue, RunNothing},
    {1001, Flow::Continue, RunNothing},
    {1002, Flow::ReturnDone, RunNothing},  // yield to the run loop
    {10001, Flow::Return, nullptr},  // system command
    // Pre-compiled forms.
    {103000, Flow::Continue, RunFoldedComments},
    {111000, Flow::Continue, RunCompiledCondition},
    {111001, Flow::Continue, RunCompiledCondition},
    {111002, Flow::Continue, RunCompiledCondition},
    {111003, Flow::Continue, RunCompiledCondition},
    {111004, Flow::Continue, RunCompiledCondition},
    {111005, Flow::Continue, RunCompiledCondition},
    {111006, Flow::Continue, RunCompiledCondition},
    {171000, Flow::Continue, RunCompiledBreak},
    {176000, Flow::Continue, RunCompiledLoopBack},
    {179000, Flow::Continue, RunCompiledEmptyLoop},
    {210000, Flow::Continue, RunCompiledVariableOperation},
    {210001, Flow::Continue, RunCompiledVariableOperation},
    {210002, Flow::Continue, RunCompiledVariableOperation},
    {210010, Flow::Continue, RunCompiledVariableOperation},
    {210011, Flow::Continue, RunCompiledVariableOperation},
    {210012, Flow::Continue, RunCompiledVariableOperation},
    {210020, Flow::Continue, RunCompiledVariableOperation},
    {210021, Flow::Continue, RunCompiledVariableOperation},
    {210022, Flow::Continue, RunCompiledVariableOperation},
    {210030, Flow::Continue, RunCompiledVariableOperation},
    {210031, Flow::Continue, RunCompiledVariableOperation},
    {210032, Flow::Continue, RunCompiledVariableOperation},
    {210040, Flow::Continue, RunCompiledVariableOperation},
    {210041, Flow::Continue, RunCompiledVariableOperation},
    {250100, Flow::Continue, RunCompiledDatabaseOperation},
    {250101, Flow::Continue, RunCompiledDatabaseOperation},
    {420000, Flow::Continue, RunCompiledElseCase},
    {498000, Flow::Continue, RunCompiledEndlessLoopEnd},
    {498001, Flow::Continue, RunCompiledCountedLoopEnd},
};

// Handlers that only steer the runner: they read and write no variable or
// database (a read past a type's end may grow it), so the operand cells of
// pre-compiled forms stay where they were.
bool KeepsStorageShape(EventCommandHandler handler) {
    return handler == RunNothing || handler == RunCase || handler == RunPlainCase || handler == RunBranchEnd ||
           handler == RunEndlessLoopStart || handler == RunLoopEnd || handler == RunLoopBack || handler == BreakLoop ||
           handler == RunEndCommand;
}

// ---------------------------------------------------------------------------
// The run loop

void PublishLocation(const Game_EventRunner& runner) {
    CurrentEventId = runner.EventId;
    CurrentCommonId = runner.CommonId;
    CurrentLine = runner.Line;
}

void ShowStepLimitWindow() {
    const int64_t elapsedMs = InterpreterHost.FrameElapsedMicroseconds() / 1000;
    std::string timeText;
    if (elapsedMs >= int64_t(SLOW_FRAME_TICK_MS) * FrameStep)
        timeText = FillMessage(
            LookupMessageText(u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
            {std::to_string(elapsedMs), MessageNumber(FRAME_TICK_MS * FrameStep)});
    ShowErrorWindow(LookupMessageText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"),
                    timeText.c_str(), DataHooks.EventLocation().c_str());
}

// Copies the return value of the first child, which has ended.
void CopyReturnValue(Game_EventRunner& runner) {
    if (runner.ReturnTarget == 0) return;
    const int32_t slot = runner.ReturnSource % 100;
    if (slot >= COMMON_SELF_STRING_FIRST && slot < COMMON_SELF_STRING_FIRST + COMMON_SELF_STRING_COUNT)
        WriteVariableStringWatched(runner, runner.ReturnTarget, ResolveStringArgument(runner, runner.ReturnSource));
    else
        WriteVariableIntWatched(runner, runner.ReturnTarget, ResolveIntArgument(runner, runner.ReturnSource));
    runner.ReturnTarget = 0;
    runner.ReturnSource = 0;
}

// The typed text in its stored form: no byte 01, a backslash as 01 02 01
// (the internal form of a literal backslash).
std::string StoredInputText(const std::string& typed) {
    std::string text;
    text.reserve(typed.size());
    for (char c : typed) {
        if (c == '\x01') continue;
        if (c == '\\')
            text += "\x01\x02\x01";
        else
            text += c;
    }
    return text;
}

// False while the player is still typing.
bool FinishTextInput(Game_EventRunner& runner) {
    const Game_InputReading& input = InterpreterInput.Reading();
    const bool endRequest = input.TextInputEndRequest &&
                            (DataVersion() <= DATA_VERSION_LAST_TEXT_INPUT_ENDS_ON_REQUEST || runner.TextInputKeepsOnEnd == 0);
    int32_t state = 0;
    if (!endRequest && !input.TextInputFinished) {
        state = InterpreterInput.KeyInputState(runner.TextInputHandle);
        if (state == 0) return false;
    }
    RuntimeState.TextInputValue = 0;
    if (endRequest || state == 2) {
        EndTextInput(runner);
        runner.TextInputKeepsOnEnd = 0;
        return true;
    }
    SystemState.TextInputState = 0;
    const int32_t handle = runner.TextInputHandle;
    const std::string typed = InterpreterInput.KeyInputText(handle);
    InterpreterInput.DeleteKeyInput(handle);
    runner.TextInputHandle = 0;
    runner.TextInputText += StoredInputText(typed);
    WriteVariableStringWatched(runner, runner.TextInputTarget, runner.TextInputText);
    return true;
}

// True when a wait ends the runner's frame.
bool Waits(Game_EventRunner& runner) {
    if (runner.WaitDownload != 0 || runner.WaitMessage) return true;
    if (RuntimeState.TransitionRunning() && (RuntimeState.TransitionOption || RuntimeState.CaptureRequest)) return true;
    if (runner.WaitRouteTarget != WAIT_ROUTE_NONE) {
        const int32_t target = FindCharacterById(runner, runner.WaitRouteTarget);
        if (target != CHARACTER_NONE && InterpreterMap.CharacterRouteActive(target)) return true;
        runner.WaitRouteTarget = WAIT_ROUTE_NONE;
    }
    if (runner.WaitAllMoves) {
        if (InterpreterMap.AnyForcedRouteActive()) return true;
        runner.WaitAllMoves = 0;
    }
    if (runner.WaitScroll) {
        if (InterpreterMap.ScrollRunning()) return true;
        runner.WaitScroll = 0;
    }
    if (runner.WaitKey) {
        ReadInputForKeyCommand(runner);
        return true;
    }
    if (runner.WaitCounter > 0) {
        runner.WaitCounter -= FrameStep;
        return true;
    }
    return RuntimeState.SceneState == SCENE_STATE_RELOAD;
}

// Runs the first child; false when the parent's frame ends here.
bool RunChildren(Game_EventRunner& runner) {
    if (runner.Children.empty()) return true;
    RunEventRunnerFrame(runner.Children.front());
    if (EventStopFlag || RuntimeState.SceneState <= 0) return false;
    if (!runner.Children.front().List.IsSet()) {
        CopyReturnValue(runner);
        DestroyEventRunner(runner.Children.front());
        runner.Children.erase(runner.Children.begin());
    }
    return runner.Children.empty();
}

void ReportDatabaseRangeError(const Game_EventRunner& runner) {
    ShowErrorWindow(FillMessage(LookupMessageText(u"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"),
                                {MessageNumber(runner.EventId), MessageNumber(runner.CommonId), MessageNumber(runner.Line)})
                        .c_str(),
                    "", "");
    DatabaseErrorFlag = 0;
}

}  // namespace

int32_t FrameStepLimit = FRAME_STEP_LIMIT;

// ---------------------------------------------------------------------------

namespace {

// Every command of every frame looks its row up, so the rows are found
// through an open-addressed index instead of a search of the table: a
// multiplicative hash of the code, then the next slots in turn. The table's
// rows never move, only their handler slots change, so the index is built
// once from the codes.
constexpr size_t ROW_INDEX_SLOTS = 512;
constexpr uint16_t ROW_INDEX_EMPTY = 0xFFFF;
static_assert(std::size(CommandRows) < ROW_INDEX_SLOTS / 2, "the row index must stay at most half full");

size_t RowIndexSlot(int32_t code) { return (uint32_t(code) * 2654435761u) >> 23; }

struct Game_CommandRowIndex {
    uint16_t Rows[ROW_INDEX_SLOTS];

    Game_CommandRowIndex() {
        std::fill(std::begin(Rows), std::end(Rows), ROW_INDEX_EMPTY);
        for (size_t row = 0; row < std::size(CommandRows); ++row) {
            size_t slot = RowIndexSlot(CommandRows[row].Code);
            while (Rows[slot] != ROW_INDEX_EMPTY) slot = (slot + 1) % ROW_INDEX_SLOTS;
            Rows[slot] = uint16_t(row);
        }
    }

    const Game_CommandRow* Find(int32_t code) const {
        for (size_t slot = RowIndexSlot(code);; slot = (slot + 1) % ROW_INDEX_SLOTS) {
            const uint16_t row = Rows[slot];
            if (row == ROW_INDEX_EMPTY) return nullptr;
            if (CommandRows[row].Code == code) return &CommandRows[row];
        }
    }
};

// Pre-compiled forms note a moved cell themselves when they fall back to
// the command's own handler; the steering handlers move none.
bool HandlerMovesCells(const Game_CommandRow& row) {
    return row.Code < PRECOMPILED_CODE_MIN && !KeepsStorageShape(row.Handler);
}

// Built on first use: a handler may be set from another file's start-up.
inline const Game_CommandRow* LookUpCommandRow(int32_t code) {
    static const Game_CommandRowIndex index = [] {
        for (Game_CommandRow& row : CommandRows) row.MovesCells = HandlerMovesCells(row);
        return Game_CommandRowIndex();
    }();
    return index.Find(code);
}

// The row of a code outside the table: it runs as an unknown code.
const Game_CommandRow UnknownCodeRow{0, Flow::Continue, nullptr, false};

// The running command's row, found once and kept with the command (found
// again only when its code has been changed).
inline const Game_CommandRow& RowOf(const Game_EventCommand& command, int32_t code) {
    Game_CommandRunCache& cache = command.Run;
    if (cache.Row && cache.RowCode == code) [[likely]]
        return *cache.Row;
    const Game_CommandRow* row = LookUpCommandRow(code);
    cache.Row = row ? row : &UnknownCodeRow;
    cache.RowCode = code;
    return *cache.Row;
}

}  // namespace

const Game_CommandRow* FindCommandRow(int32_t code) { return LookUpCommandRow(code); }

bool SetEventCommandHandler(int32_t code, EventCommandHandler handler) {
    Game_CommandRow* row = const_cast<Game_CommandRow*>(FindCommandRow(code));
    if (!row) return false;
    row->Handler = handler;
    row->MovesCells = HandlerMovesCells(*row);
    return true;
}

const Game_CommandRow* CommandTableRows(size_t* count) {
    *count = std::size(CommandRows);
    return CommandRows;
}

const std::string& CommandText(const Game_EventCommand& command, size_t number) {
    static const std::string empty;
    return number >= 1 && number <= command.Texts.size() ? command.Texts[number - 1] : empty;
}


int64_t TileIndexArgument(const Game_EventRunner& runner, int32_t argument) {
    const int64_t tile = ResolveIntArgument(runner, argument);
    if (argument < VARIABLE_ID_LITERAL_END) return InterpreterMap.ConvertChipNumber(int32_t(tile));
    if (DataVersion() < DATA_VERSION_TILE_NUMBERS_WITHOUT_GAP && tile >= OLD_TILE_NUMBER_GAP) return tile + OLD_TILE_NUMBER_GAP;
    return tile;
}

void SkipToBranchEnd(Game_EventRunner& runner) {
    const std::vector<Game_EventCommand>* list = GetRunnerList(runner);
    if (!list) return;
    const int32_t indent = Indent(runner);
    const int64_t size = int64_t(list->size());
    int64_t line = int64_t(runner.Line) + 1;
    while (line >= 0 && line < size && (*list)[size_t(line)].Indent != indent) ++line;
    // No command at the indent: the list runs off its end, which ends it.
    SetRunnerLine(runner, std::max<int64_t>(line, 0) - 1);
}

uint8_t RunEndCommand(Game_EventRunner& runner) {
    EndEventRunnerList(runner);
    return COMMAND_DONE;
}

uint8_t BreakLoop(Game_EventRunner& runner) {
    if (runner.LoopStack.empty()) return COMMAND_DONE;
    const std::vector<Game_EventCommand>* list = GetRunnerList(runner);
    if (!list) return COMMAND_DONE;
    const int32_t indent = runner.LoopStack.back().Indent;
    const int64_t last = int64_t(list->size()) - 1;
    for (int64_t line = std::max<int64_t>(int64_t(runner.Line) + 1, 0); line < last; ++line) {
        const Game_EventCommand& command = (*list)[size_t(line)];
        if (command.Indent == indent && IsLoopEndCode(CommandCode(command))) {
            runner.LoopStack.pop_back();
            SetRunnerLine(runner, line);
            return COMMAND_DONE;
        }
    }
    return COMMAND_DONE;
}

namespace {

// The list a dispatch walks. Whatever may move a cell moves the storage
// generation on; a command that leaves it as it was (one that only steers
// the runner, a pre-compiled form that did not fall back to its command's
// handler, an operation on cells its command kept, an unknown code) leaves
// the runner on its list too, so the list is taken again only when the
// generation moved.
struct Game_DispatchList {
    const Game_EventCommand* Commands = nullptr;
    int64_t Size = -1;  // -1: the runner has no list

    explicit Game_DispatchList(const Game_EventRunner& runner) {
        if (const std::vector<Game_EventCommand>* list = GetRunnerList(runner)) {
            Commands = list->data();
            Size = int64_t(list->size());
        }
    }
};

inline bool StepTraced() { return InterpreterHost.StepTrace != IdleInterpreterHost.StepTrace; }

// What a loop's body is made of most runs in place: without the table's row
// and handler call, the body and the end of a loop cost little more than
// their work. Each still counts its step and sees the load and step limits
// as any command does. False for any other command, and for an operation
// whose cells are gone (its handler runs it).
inline bool RunInPlace(Game_EventRunner& runner, const Game_EventCommand& command, int32_t code) {
    if (IsCompiledVariableOperation(code)) return StepCompiledVariableOperation(command, code);
    if (code == COMPILED_COUNTED_LOOP_END) {
        StepCompiledCountedLoopEnd(runner, command);
        return true;
    }
    if (code == COMPILED_ENDLESS_LOOP_END) {
        StepCompiledEndlessLoopEnd(runner, command);
        return true;
    }
    if (code == LOOP_END_CODE) {
        StepLoopEnd(runner, command);
        return true;
    }
    if (code == VARIABLE_OPERATION_CODE) return StepKeptVariableCommand(command, StorageShapeGeneration());
    if (code == DATABASE_OPERATION_CODE) return StepKeptDatabaseRead(command, StorageShapeGeneration());
    return false;
}

// Runs the command through its row; false when the dispatcher returns
// `result`.
inline bool RunThroughRow(Game_EventRunner& runner, const Game_EventCommand& command, int32_t code, uint8_t* result) {
    const Game_CommandRow& row = RowOf(command, code);
    const EventCommandHandler handler = row.Handler;
    if (!handler) return true;
    *result = handler(runner);
    if (!TakeStorageShapeKept() && row.MovesCells) NoteStorageShapeChanged();
    if (row.Flow == Flow::ReturnDone) *result = COMMAND_DONE;
    return row.Flow == Flow::Continue;
}

}  // namespace

uint8_t DispatchEventCommand(Game_EventRunner& runner) {
    SetRunnerLine(runner, int64_t(runner.Line) - 1);
    if (RuntimeState.FrameStepCount >= FrameStepLimit) return COMMAND_DONE;
    Game_DispatchList list(runner);
    for (;;) {
        if (RuntimeState.LoadPending) return COMMAND_DONE;
        SetRunnerLine(runner, int64_t(runner.Line) + 1);
        const int32_t line = runner.Line;
        CurrentLine = line;
        if (line < 0 || line >= list.Size) {
            // Running off either end of a list ends it.
            runner.CurrentCommand = nullptr;
            EndEventRunnerList(runner);
            return COMMAND_DONE;
        }
        const Game_EventCommand& command = list.Commands[line];
        runner.CurrentCommand = &command;
        const int32_t code = CommandCode(command);
        // Without a tracer (the running game) the step makes no call and
        // the forms of loops run in place; a tracer sees every step as its
        // handler runs it.
        const bool traced = StepTraced();
        if (traced) InterpreterHost.StepTrace(runner, line, code);
        if (traced || !RunInPlace(runner, command, code)) {
            const uint32_t generation = StorageShapeGeneration();
            uint8_t result = COMMAND_DONE;
            if (!RunThroughRow(runner, command, code, &result)) return result;
            if (generation != StorageShapeGeneration()) list = Game_DispatchList(runner);
        } else {
            if (!RunOnInPlace(runner, list.Commands, list.Size)) return COMMAND_DONE;
            continue;
        }
        if (++RuntimeState.FrameStepCount >= FrameStepLimit) return COMMAND_DONE;
    }
}

void RunEventRunnerFrame(Game_EventRunner& runner) {
    if (EventStopFlag) return;
    PublishLocation(runner);
    // Whatever ran since this runner's last frame may have moved variable
    // and database cells.
    NoteStorageShapeChanged();
    for (;;) {
        if (++RuntimeState.FrameStepCount > FrameStepLimit) {
            ShowStepLimitWindow();
            runner.WaitCounter = STEP_GUARD_WAIT_TICKS;
            RuntimeState.FrameStepCount = 0;
        }
        if (!RunChildren(runner)) return;
        if (runner.TextInputHandle != 0 && !FinishTextInput(runner)) return;
        if (Waits(runner)) return;
        if (!runner.List.IsSet() && runner.RunnerFlag == 1 && runner.CallDepth == 0) PickNextRunnerJob(runner);
        if (!runner.List.IsSet()) return;
        PublishLocation(runner);
        InterpreterMap.SetPageRefreshRequested(true);
        RuntimeState.CurrentRunner = &runner;
        const uint8_t result = DispatchEventCommand(runner);
        if (result == COMMAND_NOT_DONE || RuntimeState.SceneState <= 0) return;
        if (DatabaseErrorFlag) ReportDatabaseRangeError(runner);
        if (EventStopFlag) return;
        SetRunnerLine(runner, int64_t(runner.Line) + 1);
    }
}
