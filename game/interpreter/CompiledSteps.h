// The pre-compiled forms a loop's body is made of most (variable operations
// on kept cells, the loop ends), shared by their table handlers and the
// dispatcher, which runs them in place (see DispatchEventCommand); and the
// runs of such steps, ordinary commands on their kept cells among them,
// that the dispatcher goes through without its full step (RunOnInPlace).
#pragma once
#include <cstdint>

#include "interpreter/CommandTable.h"
#include "interpreter/DatabaseCommandShared.h"
#include "interpreter/EventRunner.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableCommands.h"
#include "picture/RuntimeState.h"

constexpr int32_t COMPILED_ENDLESS_LOOP_END = 498000;
constexpr int32_t COMPILED_COUNTED_LOOP_END = 498001;

// Slot 0 of both holds the loop's start line; the dispatcher steps past it.
inline void StepCompiledEndlessLoopEnd(Game_EventRunner& runner, const Game_EventCommand& command) {
    SetRunnerLine(runner, CommandJumpSlot(command, 0));
}

inline void StepCompiledCountedLoopEnd(Game_EventRunner& runner, const Game_EventCommand& command) {
    if (runner.LoopStack.empty()) return;
    Game_LoopEntry& top = runner.LoopStack.back();
    if (top.Remaining > 0) {
        top.Remaining -= 1;
        SetRunnerLine(runner, CommandJumpSlot(command, 0));
    } else {
        runner.LoopStack.pop_back();
    }
}

// Codes 210000 + 10 x assignment + calculation: assignments 0-3 with
// calculations 0-2, and assignment 4 with calculations 0 and 1.
constexpr int32_t COMPILED_VARIABLE_OPERATION = 210000;
constexpr int32_t COMPILED_VARIABLE_OPERATION_LAST_FORM = 41;

constexpr bool IsCompiledVariableOperation(int32_t code) {
    const int32_t form = code - COMPILED_VARIABLE_OPERATION;
    return form >= 0 && form <= COMPILED_VARIABLE_OPERATION_LAST_FORM && form % 10 <= 2;
}

// Finds the operation's three cells again, for the storage generation now;
// false when one of them is gone.
bool KeepCompiledOperationCells(const Game_EventCommand& command);

// The operation's cells, kept with the command for the generation they
// were found in; false when one of them is gone.
inline bool CompiledOperationCells(const Game_EventCommand& command) {
    const Game_CommandRunCache& cache = command.Run;
    if (cache.OperandGeneration == StorageShapeGeneration() && cache.OperandForm == OPERAND_FORM_COMPILED) [[likely]]
        return cache.Target != nullptr;
    return KeepCompiledOperationCells(command);
}

// The operation of a compiled variable operation's code on its cells;
// false, with nothing done, when a cell is gone (the command's own handler
// then runs it).
inline bool StepCompiledVariableOperation(const Game_EventCommand& command, int32_t code) {
    if (!CompiledOperationCells(command)) return false;
    const Game_CommandRunCache& cells = command.Run;
    const int32_t form = code - COMPILED_VARIABLE_OPERATION;
    int32_t value = 0;
    if (ComputeVariableOperation(form / 10, form % 10, *cells.Target, *cells.Left, *cells.Right, &value))
        *cells.Target = value;
    return true;
}

// ---------------------------------------------------------------------------
// Runs of in-place steps

constexpr int32_t COMPILED_DATABASE_INTO_DATABASE = 250100;
constexpr int32_t COMPILED_DATABASE_INTO_VARIABLE = 250101;
constexpr int32_t LOOP_END_CODE = 498;
constexpr int32_t VARIABLE_OPERATION_CODE = 121;
constexpr int32_t DATABASE_OPERATION_CODE = 250;

// An ordinary variable operation (121) on the cells it kept, as its handler
// runs it; false, with nothing done, when they are to be found again or the
// command is not plain (its handler then runs it).
inline bool StepKeptVariableCommand(const Game_EventCommand& command, uint32_t generation) {
    const Game_CommandRunCache& cache = command.Run;
    if (!cache.Target || !KeptPlainCellsFor(command, cache, generation)) return false;
    OperateOnKeptCells(cache);
    return true;
}

// The kept database cell read into the kept target, as the ordinary
// database read does it (the target logged when watched, the map number
// the runner set taken).
inline void ReadIntoKeptTarget(const Game_CommandRunCache& cache, const int32_t* cell) {
    int32_t value = 0;
    if (CombineDatabaseValue((cache.OperandArguments[3] >> 4) & 15, *cache.Target, *cell, &value))
        WriteKeptTarget(cache.Target, cache.OperandArguments[4], value);
    VariableStore.MapNumberOverride = -1;
}

// An ordinary database read (250) into a plain variable on the cells it
// kept, the cell of its entry found already, as its handler runs it; false,
// with nothing done, otherwise (its handler then runs it).
inline bool StepKeptDatabaseRead(const Game_EventCommand& command, uint32_t generation) {
    const Game_CommandRunCache& cache = command.Run;
    if (cache.OperandGeneration != generation || cache.OperandForm != OPERAND_FORM_ORDINARY || !cache.Target ||
        !cache.Cell || cache.CellEntry != *cache.Left ||
        !KeptArgumentsMatch(command, cache.OperandArguments, KEPT_DATABASE_READ_ARGUMENTS))
        return false;
    ReadIntoKeptTarget(cache, cache.Cell);
    return true;
}

namespace CompiledStepsDetail {

inline bool KeptFor(const Game_CommandRunCache& cache, uint32_t generation) {
    return cache.OperandGeneration == generation && cache.OperandForm == OPERAND_FORM_COMPILED;
}

template <uint32_t Form>
inline void OperateOnCompiledCells(const Game_CommandRunCache& cache) {
    int32_t value = 0;
    if (ComputeVariableOperation(Form / 10, Form % 10, *cache.Target, *cache.Left, *cache.Right, &value))
        *cache.Target = value;
}

// Each form's operation worked out for it, rather than decoded every step.
[[gnu::always_inline]] inline bool StepKeptVariableOperation(const Game_CommandRunCache& cache, uint32_t form,
                                                             uint32_t generation) {
    if (form % 10 > 2 || !KeptFor(cache, generation) || !cache.Target) return false;
    switch (form) {
    case 0: OperateOnCompiledCells<0>(cache); break;
    case 1: OperateOnCompiledCells<1>(cache); break;
    case 2: OperateOnCompiledCells<2>(cache); break;
    case 10: OperateOnCompiledCells<10>(cache); break;
    case 11: OperateOnCompiledCells<11>(cache); break;
    case 12: OperateOnCompiledCells<12>(cache); break;
    case 20: OperateOnCompiledCells<20>(cache); break;
    case 21: OperateOnCompiledCells<21>(cache); break;
    case 22: OperateOnCompiledCells<22>(cache); break;
    case 30: OperateOnCompiledCells<30>(cache); break;
    case 31: OperateOnCompiledCells<31>(cache); break;
    case 32: OperateOnCompiledCells<32>(cache); break;
    case 40: OperateOnCompiledCells<40>(cache); break;
    case 41: OperateOnCompiledCells<41>(cache); break;
    default: return false;
    }
    return true;
}

// The cell kept for the entry its operand names now, as the command's
// handler would find it (see RunCompiledDatabaseOperation).
inline bool StepKeptDatabaseOperation(const Game_EventCommand& command, uint32_t generation) {
    const Game_CommandRunCache& cache = command.Run;
    if (!KeptFor(cache, generation) || !cache.Left || (!cache.Right && !cache.Target) || !cache.Cell ||
        cache.OperandArguments[0] != *cache.Left)
        return false;
    const int32_t op = CommandJumpSlot(command, 2);
    int32_t result = 0;
    if (cache.Right) {
        if (CombineDatabaseValue(op, *cache.Cell, *cache.Right, &result)) *cache.Cell = result;
    } else if (CombineDatabaseValue(op, *cache.Target, *cache.Cell, &result)) {
        *cache.Target = result;
    }
    return true;
}

// An ordinary loop end whose walk back is kept for the line it runs on.
inline bool StepKeptLoopEnd(Game_EventRunner& runner, const Game_EventCommand& command, int64_t& line) {
    if (runner.LoopStack.empty() || runner.LoopStack.back().Remaining <= 0) {
        if (!runner.LoopStack.empty()) runner.LoopStack.pop_back();
        return true;
    }
    if (command.Run.LoopFromLine != line) return false;
    runner.LoopStack.back().Remaining -= 1;
    line = command.Run.LoopStartLine;
    return true;
}

// The command at `line` run in place with what it keeps (its cells for
// `generation`, its loop start), `line` moved where it leaves the runner
// (not kept within the runner's range: see RunOnInPlace); false, with
// nothing done, for a command that needs more (the dispatcher's own step
// runs it).
[[gnu::always_inline]] inline bool StepKeptInPlace(Game_EventRunner& runner, const Game_EventCommand& command,
                                                   int64_t& line, uint32_t generation) {
    const int32_t code = CommandCode(command);
    const uint32_t form = uint32_t(code - COMPILED_VARIABLE_OPERATION);
    if (form <= uint32_t(COMPILED_VARIABLE_OPERATION_LAST_FORM))
        return StepKeptVariableOperation(command.Run, form, generation);
    switch (code) {
    case COMPILED_COUNTED_LOOP_END:
        if (runner.LoopStack.empty()) return true;
        if (runner.LoopStack.back().Remaining > 0) {
            runner.LoopStack.back().Remaining -= 1;
            line = CommandJumpSlot(command, 0);
        } else {
            runner.LoopStack.pop_back();
        }
        return true;
    case COMPILED_ENDLESS_LOOP_END:
        line = CommandJumpSlot(command, 0);
        return true;
    case LOOP_END_CODE:
        return StepKeptLoopEnd(runner, command, line);
    case VARIABLE_OPERATION_CODE:
        return StepKeptVariableCommand(command, generation);
    case DATABASE_OPERATION_CODE:
        return StepKeptDatabaseRead(command, generation);
    case COMPILED_DATABASE_INTO_DATABASE:
    case COMPILED_DATABASE_INTO_VARIABLE:
        return StepKeptDatabaseOperation(command, generation);
    default:
        return false;
    }
}

}  // namespace CompiledStepsDetail

// Goes on from a command the dispatcher has just run in place (not yet
// counted) through the commands after it that run in place with what they
// keep. None of them reads the runner's line, the current line or command,
// the step count or the storage generation, nor moves a cell, so these stay
// in locals and are written back once, as the dispatcher's own steps would
// have left them. Each command still counts its step; false when the
// frame's step limit was reached (the dispatcher returns), true when the
// next command needs the dispatcher's own step (or ends the list).
inline bool RunOnInPlace(Game_EventRunner& runner, const Game_EventCommand* commands, int64_t size) {
    int64_t line = runner.Line;
    int32_t lastLine = CurrentLine;
    const Game_EventCommand* last = runner.CurrentCommand;
    int32_t steps = RuntimeState.FrameStepCount + 1;
    const int32_t limit = FrameStepLimit;
    const uint32_t generation = StorageShapeGeneration();
    for (; steps < limit; ++steps) {
        // A line the runner would hold outside its range (a jump's target
        // below it or at its top) leads off the list either way: the line
        // is kept within the range only when written back.
        const int64_t next = line + 1;
        if (uint64_t(next) >= uint64_t(size)) break;
        const Game_EventCommand& command = commands[next];
        int64_t after = next;
        if (!CompiledStepsDetail::StepKeptInPlace(runner, command, after, generation)) break;
        line = after;
        lastLine = int32_t(next);
        last = &command;
    }
    runner.Line = ClampedRunnerLine(line);
    CurrentLine = lastLine;
    runner.CurrentCommand = last;
    RuntimeState.FrameStepCount = steps;
    return steps < limit;
}
