// Command lists made from a stream of choices (the bytes of a fuzz input, or
// bytes from a seeded generator), shaped as the editor writes them: every
// branch closed at its indent, cases in order, loops ended, the list ended.
// They use every command family whose effects stay in variables, strings and
// databases (variable, text and database operations, conditions, loops,
// breaks, label jumps, comments, calls of common events with arguments and
// return values, waits), over identifiers of every range, and they end: loops
// count or break on a counter no other command writes, and backward jumps
// run a bounded number of times.
//
// The main list is made twice from the same choices: as common event 0 and
// as the page of map event MAP_EVENT_ID. The two differ only where an
// identifier means "this common event" (its self variables, relative calls),
// which the page names absolutely as common event 0's; so both lists mean
// the same commands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/EventCommand.h"

namespace CommandLists {

// The map event whose page runs the main list (and the event the common
// event runs for, as when a map event calls it).
constexpr int32_t MAP_EVENT_ID = 3;
constexpr int32_t CALLEE_COUNT = 3;
// Normal variables the lists start with values in (0 to this - 1).
constexpr int32_t INITIAL_VARIABLE_COUNT = 20;
constexpr int32_t INITIAL_TEXT_COUNT = 4;

struct Program {
    int32_t DataVersion = 0;
    bool TestPlay = false;
    std::vector<int32_t> InitialVariables;   // normal variables 0 and on
    std::vector<std::string> InitialTexts;   // string variables 0 and on
    std::vector<Game_EventCommand> MainAsCommon;
    std::vector<Game_EventCommand> MainOnPage;
    // Common events 1 to CALLEE_COUNT (the same in both runs); common event
    // c may call only common events after it.
    std::vector<std::vector<Game_EventCommand>> Callees;
    // The self variable each callee returns (-1 none).
    std::vector<int32_t> CalleeReturnSlots;
};

// Reads the bytes as choices; past their end every choice is the first
// option, so lists end.
Program MakeProgram(const uint8_t* data, size_t bytes);

// One line a command: "indent: code arguments | text | text".
std::string ListText(const std::vector<Game_EventCommand>& list);
std::string ProgramText(const Program& program);

}  // namespace CommandLists
