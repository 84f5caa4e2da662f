// The two pre-compiled loop ends, shared by their table handlers and the
// dispatcher, which runs them in place after a loop's body (see
// DispatchEventCommand).
#pragma once
#include <cstdint>

#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"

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
