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
    // Whether the handler may move variable or database cells (kept with
    // the handler by SetEventCommandHandler).
    bool MovesCells = true;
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
// RunningCommand and SetRunnerLine: in interpreter/EventRunner.h.

// Steps one frame may take, by all runners together.
constexpr int32_t FRAME_STEP_LIMIT = 5000000;
// The limit in force: FRAME_STEP_LIMIT, lowered only by test harnesses.
extern int32_t FrameStepLimit;

// The handlers of the interpreter core, in the table from the start.
uint8_t RunEndCommand(Game_EventRunner& runner);             // -1, 172
uint8_t RunMessageCommand(Game_EventRunner& runner);         // 101
uint8_t RunChoiceCommand(Game_EventRunner& runner);          // 102
uint8_t RunDebugTextCommand(Game_EventRunner& runner);       // 106
uint8_t RunNumericConditionCommand(Game_EventRunner& runner);  // 111
uint8_t RunStringConditionCommand(Game_EventRunner& runner);   // 112
uint8_t RunKeyInputCommand(Game_EventRunner& runner);        // 123
uint8_t RunForcedKeyInputCommand(Game_EventRunner& runner);  // 125
uint8_t RunKeyInputLockCommand(Game_EventRunner& runner);    // 126
uint8_t BreakLoop(Game_EventRunner& runner);                 // 171
uint8_t RunEraseEventCommand(Game_EventRunner& runner);      // 173
uint8_t RunEndGameCommand(Game_EventRunner& runner);         // 175
uint8_t RunMoveRouteCommand(Game_EventRunner& runner);       // 201
uint8_t RunCallEventCommand(Game_EventRunner& runner);       // 210
uint8_t RunJumpToLabelCommand(Game_EventRunner& runner);     // 213
uint8_t RunSaveLoadCommand(Game_EventRunner& runner);        // 220
uint8_t RunSaveDataReadCommand(Game_EventRunner& runner);    // 221
uint8_t RunSaveDataWriteCommand(Game_EventRunner& runner);   // 222
uint8_t RunChangeTilesCommand(Game_EventRunner& runner);     // 242
uint8_t RunCommonFileCommand(Game_EventRunner& runner);      // 300
// Pre-compiled forms.
uint8_t RunFoldedComments(Game_EventRunner& runner);         // 103000
uint8_t RunCompiledCondition(Game_EventRunner& runner);      // 111000-111006
uint8_t RunCompiledBreak(Game_EventRunner& runner);          // 171000
uint8_t RunCompiledLoopBack(Game_EventRunner& runner);       // 176000
uint8_t RunCompiledEmptyLoop(Game_EventRunner& runner);      // 179000
uint8_t RunCompiledVariableOperation(Game_EventRunner& runner);  // 210000-210041
uint8_t RunCompiledDatabaseOperation(Game_EventRunner& runner);  // 250100, 250101
uint8_t RunCompiledElseCase(Game_EventRunner& runner);       // 420000
uint8_t RunCompiledEndlessLoopEnd(Game_EventRunner& runner); // 498000
uint8_t RunCompiledCountedLoopEnd(Game_EventRunner& runner); // 498001

// Reads the input for the key-input command of the runner and stores it.
void ReadInputForKeyCommand(Game_EventRunner& runner);
// The tile index a tile command's argument names: a number written in the
// command is a chip number, a variable's value is the index itself (moved
// past the 16 autotile slots older data did not have).
int64_t TileIndexArgument(const Game_EventRunner& runner, int32_t argument);
// Moves the runner so that the first later command at the running command's
// indent runs next (off the end when there is none).
void SkipToBranchEnd(Game_EventRunner& runner);
