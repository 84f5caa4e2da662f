// The command-code table of the dispatcher: one row per command code, each
// with what the dispatcher does after the command and the handler slot that
// carries it out. Subsystems fill the slots of their codes at start-up with
// SetEventCommandHandler; a code whose slot is empty runs as an unknown
// code (skipped, the list goes on).
//
// A handler reads runner.CurrentCommand (its arguments, the first being the
// code, its indent, its texts, its route, its jump slots and operand
// references) through the bounded accessors below, and returns 1 when the
// command is done or 0 when it is not (the runner's frame ends and the same
// command runs again next frame).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/EventCommand.h"

struct Game_EventRunner;

using EventCommandHandler = uint8_t (*)(Game_EventRunner& runner);

enum : uint8_t {
    COMMAND_NOT_DONE = 0,
    COMMAND_DONE = 1,
};

// What the dispatcher does once the command has run.
enum class Game_CommandFlow : uint8_t {
    Continue,   // count the step and go on with the next command
    Return,     // leave the dispatcher with the handler's result
    ReturnDone, // leave the dispatcher with 1 whatever the handler gave
};

struct Game_CommandRow {
    int32_t Code;
    Game_CommandFlow Flow;
    EventCommandHandler Handler;  // null: run as an unknown code
};

// The row of a code, or null for a code outside the table.
const Game_CommandRow* FindCommandRow(int32_t code);
// Fills a slot; false (and nothing changed) for a code outside the table.
bool SetEventCommandHandler(int32_t code, EventCommandHandler handler);
// Every row, in code order.
const Game_CommandRow* CommandTableRows(size_t* count);

// Bounded access to a command's parts: a missing integer reads 0, a missing
// text empty. Arguments are counted with the code as argument 0; texts are
// counted from 1 ("text 1" is the first text), as the commands name them.
inline int32_t CommandArgument(const Game_EventCommand& command, size_t index) {
    return index < command.Arguments.size() ? command.Arguments[index] : 0;
}
inline size_t CommandArgumentCount(const Game_EventCommand& command) { return command.Arguments.size(); }
inline int32_t CommandCode(const Game_EventCommand& command) { return CommandArgument(command, 0); }
const std::string& CommandText(const Game_EventCommand& command, size_t number);
inline size_t CommandTextCount(const Game_EventCommand& command) { return command.Texts.size(); }
inline int32_t CommandJumpSlot(const Game_EventCommand& command, size_t index) {
    return index < command.JumpTargets.size() ? command.JumpTargets[index] : 0;
}
// The running command of a runner (an empty command when none).
const Game_EventCommand& RunningCommand(const Game_EventRunner& runner);
