// The variable, string and database commands and what they need from the
// subsystems around them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/EventCommand.h"

#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableStore.h"

struct Game_EventRunner;

// The text with its escape codes expanded for the runner's event, common
// event and map.
inline std::string ExpandForRunner(const Game_EventRunner& runner, const std::string& text) {
    return InterpreterMessages.ExpandEscapeCodes(text, runner);
}

// Seams of the string command to the text input, the running program and
// the game's state. The game's start-up fills every entry
// (startup/InterpreterLinks.cpp); the idle record answers "nothing there".
struct Game_StringCommandHooks {
    // True while any runner's text input is running (the run-time state's
    // flag, which the command sets and the run loop clears).
    bool (*TextInputRunning)();
    // Opens the field of a text input: sets the input font, switches the
    // input method on, creates the key-input field, makes it active and
    // puts the initial text in (when not null). The field's handle.
    int32_t (*BeginTextInput)(int32_t maxLength, bool cancelAllowed, const std::string* initialText);
    // The text with its internal codes turned back into escape codes.
    std::string (*RestoreEscapeCodes)(std::string text);
    bool (*IsTestPlay)();
    // The program's folder with "/" separators and a final "/"; file paths of
    // scripts are below it ("" = the current directory).
    std::string (*ProgramFolder)();
    // Queries; -1 or false when there is no answer.
    int32_t (*SoundLengthMs)(const std::string& path);
    int32_t (*MapEventIdFromName)(const std::string& name);
    bool (*MapEventNameFromId)(int32_t eventId, std::string* name);
    int32_t (*CommonEventIdFromName)(const std::string& name);
    bool (*PictureText)(int32_t pictureId, std::string* text);
    bool (*TileFileName)(int32_t index, std::string* name);
    // The map event at that position of the active map's list: its tile
    // (-1 none), graphic name and overlay names joined by line feeds.
    bool (*MapEventGraphic)(int32_t position, int32_t* tile, std::string* names);
};
extern Game_StringCommandHooks StringCommandHooks;
extern const Game_StringCommandHooks IdleStringCommandHooks;

// Where the variable operation plus reads what lies outside the interpreter
// and its map record: sound, memory and pictures. The game's start-up fills
// every entry (startup/InterpreterLinks.cpp); the idle record stands for a
// game with none of them.
struct Game_VariablePlusSources {
    // Items 1-6 of the other values (the sound manager's).
    int32_t (*OtherValue)(int32_t item);
    // Memory in bytes as the system reports it now: the game's own working
    // set (item 22) and the free physical memory (item 23); 0, or -1 when
    // the system does not tell.
    int (*ProcessMemory)(uint64_t* bytes);
    int (*AvailableMemory)(uint64_t* bytes);
    // A property of the picture with that number; false when none is shown.
    bool (*PictureProperty)(int32_t picture, int32_t property, int32_t* value);
};
extern Game_VariablePlusSources VariablePlusSources;
extern const Game_VariablePlusSources IdleVariablePlusSources;

// Code 124: one value from outside the variables combined into a variable.
uint8_t RunVariableOperationPlusCommand(Game_EventRunner& runner);
// Cleared by the first out-of-map position in test play: the warning shows
// once a run.
extern bool PositionWarningPending;

// Fills the dispatcher's slots of the commands built here.
void RegisterVariableCommandHandlers();

// Code 121: target (op)= a (calc) b over numbers, ranges, indirection and
// real arithmetic, or text concatenation for a text target. Always done.
uint8_t RunVariableOperationCommand(Game_EventRunner& runner);
// One target's value in whole-number arithmetic, as code 121 computes it:
// current (assignment) (a (calculation) b), each step saturated to
// ±2000000000, ÷ and mod by 0 counting as by 1. False for an assignment
// that writes nothing. Its pre-compiled forms compute with it too.
bool IntegerVariableOperation(int32_t assignment, int32_t calculation, int32_t current, int32_t a, int32_t b,
                              int32_t* value);
// The same for the forms scripts use most, worked out in place: assignment
// =, +=, -= or *= (0 to 3) and calculation +, - or x (0 to 2).
constexpr int64_t VARIABLE_SATURATION_BOUND = 2000000000;
inline int64_t SaturateVariableValue(int64_t value) {
    return std::clamp(value, -VARIABLE_SATURATION_BOUND, VARIABLE_SATURATION_BOUND);
}
// A variable command with its clamp bit set keeps its result within this of 0.
inline constexpr int32_t VARIABLE_CLAMP_BOUND = 999999;
inline bool IsPlainVariableOperation(int32_t assignment, int32_t calculation) {
    return uint32_t(assignment) < 4 && uint32_t(calculation) < 3;
}
inline int32_t PlainVariableOperation(int32_t assignment, int32_t calculation, int32_t current, int32_t a, int32_t b) {
    auto saturate = [](int64_t v) {
        return v < -VARIABLE_SATURATION_BOUND ? -VARIABLE_SATURATION_BOUND
               : v > VARIABLE_SATURATION_BOUND ? VARIABLE_SATURATION_BOUND
                                                : v;
    };
    const int64_t x = saturate(calculation == 0 ? int64_t(a) + b : calculation == 1 ? int64_t(a) - b : int64_t(a) * b);
    const int64_t c = current;
    return int32_t(saturate(assignment == 0 ? x : assignment == 1 ? c + x : assignment == 2 ? c - x : c * x));
}
// The cell of an integer variable of the banks, whose reads and writes are
// its cell's and nothing more; null for any other identifier. Commands keep
// such cells with them (Game_CommandRunCache).
int32_t* PlainVariableCell(int32_t identifier);
// An operand's cell: the plain variable's, or `literalValue` holding the
// argument when it is a literal; null for any other variable.
const int32_t* PlainOperandCell(int32_t argument, bool literal, int32_t* literalValue);
// Logs a kept target's new value when the variable is watched.
void LogKeptTargetWrite(int32_t identifier, int32_t value);
// The value written into a kept target cell, logged first when the
// variable is watched (no call while nothing is).
inline void WriteKeptTarget(int32_t* cell, int32_t identifier, int32_t value) {
    if (!VariableWatchSet.empty()) [[unlikely]]
        LogKeptTargetWrite(identifier, value);
    *cell = value;
}
// Whether arguments 1 to `count` of the command are the `kept` ones (a
// missing argument reads 0), without a bound test for each.
inline bool KeptArgumentsMatch(const Game_EventCommand& command, const int32_t* kept, size_t count) {
    const std::vector<int32_t>& arguments = command.Arguments;
    const size_t present = arguments.empty() ? 0 : std::min(arguments.size() - 1, count);
    for (size_t i = 0; i < present; ++i)
        if (kept[i] != arguments[i + 1]) return false;
    for (size_t i = present; i < count; ++i)
        if (kept[i] != 0) return false;
    return true;
}

// IntegerVariableOperation, the plain forms worked out in place.
inline bool ComputeVariableOperation(int32_t assignment, int32_t calculation, int32_t current, int32_t a, int32_t b,
                                     int32_t* value) {
    if (!IsPlainVariableOperation(assignment, calculation))
        return IntegerVariableOperation(assignment, calculation, current, a, b, value);
    *value = PlainVariableOperation(assignment, calculation, current, a, b);
    return true;
}

// Whether the cells an ordinary command kept are its cells for the storage
// generation and its arguments now.
inline bool KeptPlainCellsFor(const Game_EventCommand& command, const Game_CommandRunCache& cache,
                              uint32_t generation) {
    if (cache.OperandGeneration != generation || cache.OperandForm != OPERAND_FORM_ORDINARY) return false;
    return KeptArgumentsMatch(command, cache.OperandArguments, std::size(cache.OperandArguments));
}

// The ordinary variable operation (code 121) of a plain command on the
// cells it kept (its arguments kept with them), as its ordinary path does
// it: the map's pages asked to be looked at again, the target logged when
// watched, the map number the runner set taken.
inline void OperateOnKeptCells(const Game_CommandRunCache& cache) {
    InterpreterMap.SetPageRefreshRequested(true);
    const int32_t flags = cache.OperandArguments[3];
    int32_t value = 0;
    if (ComputeVariableOperation((flags >> 8) & 15, (flags >> 12) & 15, *cache.Target, *cache.Left, *cache.Right,
                                 &value))
        WriteKeptTarget(cache.Target, cache.OperandArguments[0], value);
    VariableStore.MapNumberOverride = -1;
}

// Code 122: an operation on texts stored into a string variable (or, as its
// decimal value, into a number). 0 only while waiting for another runner's
// text input to end.
uint8_t RunStringOperationCommand(Game_EventRunner& runner);

// The decimal value of a text as the C library reads it: leading white
// space, an optional sign, digits; 0 without digits; saturated to int32.
int32_t TextToInt(const std::string& text);
