// The pre-compiled forms a loop's body is made of most (variable operations
// on kept cells, the loop ends), shared by their table handlers and the
// dispatcher, which runs them in place (see DispatchEventCommand).
#pragma once
#include <cstdint>

#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableCommands.h"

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
