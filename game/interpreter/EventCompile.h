// The command pre-compiler and the pieces it shares with the handlers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/EventCommand.h"

// Prepares every common event's list for fast running (folded comments,
// matched loops, breaks and cases, label jumps, variable and database
// operations on named operands). Running it again over prepared lists gives
// the same lists.
void PrecompileCommonEvents();

// A label jump: the target line and the loop-stack repairs to apply in order
// (-1 pops; indent x 10 + 1 enters an endless loop, indent x 10 a counted
// one).
struct Game_LabelJump {
    int32_t Target = -1;
    std::vector<int32_t> Repairs;
};
constexpr int32_t LABEL_REPAIR_POP = -1;

// A compiled condition: at most this many comparisons, the jump slots of
// its cases from the first case slot on, and the slot of its else branch.
inline constexpr int32_t CONDITION_MAX_COMPILED_COMPARISONS = 4;
inline constexpr int32_t CONDITION_FIRST_CASE_SLOT = 6;
inline constexpr int32_t CONDITION_ELSE_SLOT = 10;

// Walks the list for the first label (code 212) whose text, passed through
// `labelText`, equals `wanted`, from the point of view of the command at
// `currentLine`. False when no label matches.
bool FindLabelJump(const std::vector<Game_EventCommand>& list, int32_t currentLine, const std::string& wanted,
                   const std::function<std::string(const std::string&)>& labelText, Game_LabelJump* jump);
