/*
 * Rewrites the command lists of the common events in place so that jumps, operands and database
 * cells are resolved once, and runs the rewritten forms. PrecompileCommonEvents sends each list
 * through four ordered passes, which leave a new code in argument 0, line numbers in JumpTargets
 * and indexes into a shared operand table in OperandReferences. The RunCompiled functions read
 * those slots back, so the layout of a slot list must change on both sides together. Cell
 * addresses are kept only for one storage generation, and NoteStorageShapeChanged must follow
 * whatever may move variables or database entries. A form that cannot be prepared keeps its
 * ordinary code, and an operation whose cells are gone at run time goes to the ordinary handler.
 */
#include <algorithm>
#include <map>
#include <tuple>

#include "data/CommonEvent.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseLoad.h"
#include "interpreter/CommandTable.h"
#include "interpreter/CompiledSteps.h"
#include "interpreter/DatabaseCommandShared.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"

// ---------------------------------------------------------------------------
// Operand table

namespace {

// Either a literal, whose value sits in Identifier, or a variable with the address last found for
// it. Cell may be used only while Generation equals StorageShapeGenerationCount, which OperandCell
// checks.
struct OperandEntry {
    int32_t Identifier = 0;  // or the literal value
    int32_t CommonIndex = -1;
    bool Literal = false;
    int32_t* Cell = nullptr;
    uint32_t Generation = 0;
};

// A reference is a position in this table. Entries are appended and not removed, so a reference
// stays good, but a pointer to an entry does not survive the next AddOperand.
std::vector<OperandEntry> OperandTable;
std::map<std::tuple<bool, int32_t, int32_t>, int32_t> OperandIndex;

// Equal operands share one entry. A literal drops its common index, so the literal 5 used in
// commons 3 and 4 gets one reference, while one variable identifier used in both gets two.
int32_t AddOperand(bool literal, int32_t identifier, int32_t commonIndex) {
    const auto key = std::make_tuple(literal, identifier, literal ? -1 : commonIndex);
    const auto found = OperandIndex.find(key);
    if (found != OperandIndex.end()) return found->second;
    OperandEntry entry;
    entry.Identifier = identifier;
    entry.CommonIndex = literal ? -1 : commonIndex;
    entry.Literal = literal;
    OperandTable.push_back(entry);
    const int32_t reference = int32_t(OperandTable.size()) - 1;
    OperandIndex.emplace(key, reference);
    return reference;
}

// Null for a reference outside the table, including the -1 that stands for a missing operand.
OperandEntry* FindOperand(int32_t reference) {
    if (reference < 0 || reference >= int32_t(OperandTable.size())) return nullptr;
    return &OperandTable[size_t(reference)];
}

// Looks the address up at most once per generation. A null result is kept too, so a missing cell
// is not searched for again until the storage shape changes.
int32_t* OperandCell(OperandEntry& entry) {
    if (entry.Generation != StorageShapeGenerationCount) {
        entry.Cell = GetVariableIntAddress(entry.Identifier, entry.CommonIndex);
        entry.Generation = StorageShapeGenerationCount;
    }
    return entry.Cell;
}

}  // namespace

bool StorageShapeKeptNote = false;
uint32_t StorageShapeGenerationCount = 1;

// Makes the kept cell addresses stale in one step: the operand table and the commands' run caches
// compare their generation with this counter before they use a pointer.
void NoteStorageShapeChanged() {
    // Generation 0 is never current, so a new entry is always looked up.
    if (++StorageShapeGenerationCount == 0) StorageShapeGenerationCount = 1;
}


int32_t AddVariableOperand(int32_t identifier, int32_t commonIndex) { return AddOperand(false, identifier, commonIndex); }

int32_t AddLiteralOperand(int32_t value) { return AddOperand(true, value, -1); }

// Returns false, with the output untouched, for an unknown reference or a variable without a cell.
// A literal needs no cell and cannot fail.
bool ReadOperand(int32_t reference, int32_t* value) {
    OperandEntry* entry = FindOperand(reference);
    if (!entry) return false;
    if (entry->Literal) {
        *value = entry->Identifier;
        return true;
    }
    const int32_t* cell = OperandCell(*entry);
    if (!cell) return false;
    *value = *cell;
    return true;
}

// Literals give null, so an operation cannot write over a constant that other commands share. The
// pointer is good only until the next change of generation.
int32_t* WritableOperand(int32_t reference) {
    OperandEntry* entry = FindOperand(reference);
    if (!entry || entry->Literal) return nullptr;
    return OperandCell(*entry);
}

// Does not touch the cell, so it still answers when the variable's storage has gone;
// ReadCompiledOperand relies on this for its fallback.
bool OperandIdentifier(int32_t reference, int32_t* identifier, bool* literal) {
    const OperandEntry* entry = FindOperand(reference);
    if (!entry) return false;
    *identifier = entry->Identifier;
    *literal = entry->Literal;
    return true;
}

int32_t OperandCount() { return int32_t(OperandTable.size()); }

// ---------------------------------------------------------------------------
// Label jumps

namespace {

// The rewritten code 179000 counts too, because label jumps are compiled after the loop passes
// have changed the codes. The same holds for 498000 and 498001 below.
bool IsLoopStartCode(int32_t code) { return code == 170 || code == 179 || code == 179000; }
bool IsLoopEndForm(int32_t code) { return code == 498 || code == 498000 || code == 498001; }

// Packs the indent and the kind of loop into one number: a 170 at indent 3 gives 31, a 179 there
// gives 30. CompileLabelJump takes them apart again with / 10 and % 10.
int32_t OpenLoopEntry(const Game_EventCommand& command) {
    return command.Indent * 10 + (CommandCode(command) == 170 ? 1 : 0);
}

// Before: neither the jump nor a matching label has been met. Back: the label came first, and the
// walk goes from it to the jump. After: the jump came first, and the label is still being looked
// for.
enum class WalkState { Before, Back, After };

}  // namespace

// Finds the first matching label in one walk from the top, so a label above the jump wins over one
// below it. On the way it collects the loop stack changes the jump skips: a pop for a loop it
// leaves, an entry for a loop it enters. Returns false and leaves the jump untouched when no label
// matches.
bool FindLabelJump(const std::vector<Game_EventCommand>& list, int32_t currentLine, const std::string& wanted,
                   const std::function<std::string(const std::string&)>& labelText, Game_LabelJump* jump) {
    std::vector<int32_t> open;
    std::vector<int32_t> repairs;  // built at both ends; applied from the front
    std::vector<int32_t> front;    // entries put at the front, in reverse order
    WalkState state = WalkState::Before;
    int32_t target = -1;
    for (int32_t line = 0; line < int32_t(list.size()); ++line) {
        const Game_EventCommand& command = list[size_t(line)];
        const int32_t code = CommandCode(command);
        if (state == WalkState::Before) {
            if (line == currentLine) {
                state = WalkState::After;
                continue;
            }
            if (IsLoopStartCode(code)) {
                open.push_back(OpenLoopEntry(command));
            } else if (IsLoopEndForm(code)) {
                // An end without an open start is ignored, so an unbalanced list cannot pop an
                // empty stack.
                if (!open.empty()) open.pop_back();
            } else if (code == 212 && labelText(CommandText(command, 1)) == wanted) {
                target = line;
                state = WalkState::Back;
            }
        } else if (state == WalkState::Back) {
            if (line == currentLine) break;
            if (IsLoopStartCode(code)) {
                open.push_back(OpenLoopEntry(command));
                // Going back over a loop's start means leaving that loop, so its entry has to come
                // off the stack.
                front.push_back(LABEL_REPAIR_POP);
            } else if (IsLoopEndForm(code) && !open.empty()) {
                // The label lies inside a loop that has ended before the jump, so jumping back
                // must put that loop's entry on the stack again.
                front.push_back(open.back());
                open.pop_back();
            }
        } else {
            if (IsLoopStartCode(code)) {
                open.push_back(OpenLoopEntry(command));
                repairs.push_back(open.back());
            } else if (IsLoopEndForm(code)) {
                if (!open.empty()) open.pop_back();
                repairs.push_back(LABEL_REPAIR_POP);
            } else if (code == 212 && labelText(CommandText(command, 1)) == wanted) {
                target = line;
                break;
            }
        }
    }
    if (target < 0) return false;
    jump->Target = target;
    // Going back undoes the latest change first, hence the reverse order. With the label in loop A
    // and the jump in a later loop B, the walk notes "push A, pop B" and the repairs become "pop
    // B, push A". At most one of the two lists has entries, as the walk is either in Back or in
    // After.
    jump->Repairs.assign(front.rbegin(), front.rend());
    jump->Repairs.insert(jump->Repairs.end(), repairs.begin(), repairs.end());
    return true;
}

// ---------------------------------------------------------------------------
// Running the pre-compiled forms

namespace {

// A pre-compiled form that cannot use its cells runs the command's handler,
// which may move cells as the dispatcher expects of any handler.
uint8_t RunOrdinaryHandler(Game_EventRunner& runner, int32_t code) {
    const Game_CommandRow* row = FindCommandRow(code);
    // A code without a row, or a row without a handler, counts as done.
    const uint8_t result = row && row->Handler ? row->Handler(runner) : uint8_t(COMMAND_DONE);
    NoteStorageShapeChanged();
    return result;
}

// The dispatcher sets the running command before it calls a handler.
const Game_EventCommand& Running(const Game_EventRunner& runner) {
    return runner.CurrentCommand ? *runner.CurrentCommand : RunningCommand(runner);
}

// A command that was not given the operand yields -1, which the table lookups treat as unknown
// instead of reading past the list.
int32_t OperandReference(const Game_EventCommand& command, size_t index) {
    return index < command.OperandReferences.size() ? command.OperandReferences[index] : -1;
}

}  // namespace

// The value of a compiled operand; a cell that has gone is read through its
// identifier as the ordinary handlers read it.
int32_t ReadCompiledOperand(const Game_EventCommand& command, size_t index) {
    const int32_t reference = OperandReference(command, index);
    int32_t value = 0;
    if (ReadOperand(reference, &value)) return value;
    int32_t identifier = 0;
    bool literal = false;
    // An unknown reference reads as 0.
    if (!OperandIdentifier(reference, &identifier, &literal)) return 0;
    return literal ? identifier : ReadVariableInt(identifier);
}

// References are stored in left and right pairs, as CompileCondition pushed them: comparison 0
// uses operands 0 and 1, comparison 1 uses 2 and 3.
bool CompiledConditionHolds(const Game_EventCommand& command, int32_t comparison, int32_t op) {
    const int32_t left = ReadCompiledOperand(command, size_t(comparison) * 2);
    const int32_t right = ReadCompiledOperand(command, size_t(comparison) * 2 + 1);
    return CompareValues(Game_ComparisonForm::Branch, op, left, right);
}

// ---------------------------------------------------------------------------
// Pre-compiled forms at run time

uint8_t RunFoldedComments(Game_EventRunner& runner) {
    // Slot 0 holds the last line of the comment run, not the line after it.
    SetRunnerLine(runner, CommandJumpSlot(Running(runner), 0));
    return COMMAND_DONE;
}

uint8_t RunCompiledCondition(Game_EventRunner& runner) {
    const Game_EventCommand& command = Running(runner);
    // The jump below picks the case by itself, so the state at this indent is marked done before
    // the jump.
    runner.BranchStates[command.Indent] = BRANCH_DONE;
    // The operator is part of the code: 111003 compares with operator 3.
    const int32_t op = CommandCode(command) - 111000;
    SetRunnerLine(runner, CommandJumpSlot(command, CompiledConditionHolds(command, 0, op) ? 6 : 10));
    return COMMAND_DONE;
}

// Goes to the line of the loop's end, which MatchLoopEnds stored, and takes the loop's entry off
// so that the enclosing loop's entry is on top again. With an empty stack only the jump is made.
uint8_t RunCompiledBreak(Game_EventRunner& runner) {
    SetRunnerLine(runner, CommandJumpSlot(Running(runner), 0));
    if (!runner.LoopStack.empty()) runner.LoopStack.pop_back();
    return COMMAND_DONE;
}

// Slot 0 is the loop's start and slot 1 its end. With Remaining at 2 it drops to 1 and the line
// goes to the start; with 0 the line goes to the end and the entry is removed. Outside a loop
// nothing happens.
uint8_t RunCompiledLoopBack(Game_EventRunner& runner) {
    if (runner.LoopStack.empty()) return COMMAND_DONE;
    const Game_EventCommand& command = Running(runner);
    Game_LoopEntry& top = runner.LoopStack.back();
    if (top.Remaining <= 0) {
        SetRunnerLine(runner, CommandJumpSlot(command, 1));
        runner.LoopStack.pop_back();
    } else {
        top.Remaining -= 1;
        SetRunnerLine(runner, CommandJumpSlot(command, 0));
    }
    return COMMAND_DONE;
}

// For a 179 whose argument 1 is plainly 0: the line goes to the loop's end and no loop entry is
// pushed.
uint8_t RunCompiledEmptyLoop(Game_EventRunner& runner) {
    SetRunnerLine(runner, CommandJumpSlot(Running(runner), 0));
    return COMMAND_DONE;
}

namespace {

// An operand's cell for reading: the variable's, or `literal` holding the
// literal's value; null when the reference is unknown or the cell gone.
const int32_t* ReadableOperand(int32_t reference, int32_t* literal) {
    OperandEntry* entry = FindOperand(reference);
    if (!entry) return nullptr;
    if (!entry->Literal) return OperandCell(*entry);
    *literal = entry->Identifier;
    // The pointer leads into the caller's storage, so that storage must live as long as the
    // pointer is kept.
    return literal;
}

}  // namespace

// Fills the command's run cache from references 0 (target), 1 (left) and 2 (right). The generation
// is stored even when a cell is missing, so the cache then says "not usable" for this generation.
bool KeepCompiledOperationCells(const Game_EventCommand& command) {
    Game_CommandRunCache& cache = command.Run;
    cache.OperandGeneration = StorageShapeGenerationCount;
    cache.OperandForm = OPERAND_FORM_COMPILED;
    cache.Target = WritableOperand(OperandReference(command, 0));
    cache.Left = ReadableOperand(OperandReference(command, 1), &cache.LeftLiteral);
    cache.Right = ReadableOperand(OperandReference(command, 2), &cache.RightLiteral);
    // Target doubles as the sign that all three cells were found, so a missing side clears it.
    if (!cache.Left || !cache.Right) cache.Target = nullptr;
    return cache.Target != nullptr;
}

// Handler 121 can take over because compiling changed only argument 0; the operands and flags are
// still in the arguments after it.
uint8_t RunCompiledVariableOperation(Game_EventRunner& runner) {
    const Game_EventCommand& command = Running(runner);
    if (!StepCompiledVariableOperation(command, CommandCode(command))) return RunOrdinaryHandler(runner, 121);
    return COMMAND_DONE;
}

uint8_t RunCompiledElseCase(Game_EventRunner& runner) {
    const Game_EventCommand& command = Running(runner);
    int32_t& state = runner.BranchStates[command.Indent];
    if (state == CommandArgument(command, 1))
        state = BRANCH_DONE;
    else
        SetRunnerLine(runner, int64_t(CommandJumpSlot(command, 1)) - 1);
    return COMMAND_DONE;
}

uint8_t RunCompiledEndlessLoopEnd(Game_EventRunner& runner) {
    StepCompiledEndlessLoopEnd(runner, Running(runner));
    return COMMAND_DONE;
}

uint8_t RunCompiledCountedLoopEnd(Game_EventRunner& runner) {
    StepCompiledCountedLoopEnd(runner, Running(runner));
    return COMMAND_DONE;
}

// ---------------------------------------------------------------------------
// Database operations on integer fields

namespace {

// Set in argument 4 when the type, entry or field is given by a name in texts 2 to 4.
// LookUpDatabaseNames clears a bit once the number has replaced the name.
constexpr int32_t DATABASE_FLAG_TYPE_NAME = 1 << 16;
constexpr int32_t DATABASE_FLAG_DATA_NAME = 1 << 17;
constexpr int32_t DATABASE_FLAG_FIELD_NAME = 1 << 18;
constexpr int32_t DATABASE_NAME_FLAGS = DATABASE_FLAG_TYPE_NAME | DATABASE_FLAG_DATA_NAME | DATABASE_FLAG_FIELD_NAME;
constexpr int32_t DATABASE_COUNT_MARK = -1;
constexpr int32_t DATABASE_RESET_MARK = -2;
constexpr int32_t DATABASE_BY_NAME_MARK = -3;
// The two directions are added to 250100 to form the compiled codes, so 250100 writes into the
// database and 250101 into a variable. Changing these values changes the codes.
constexpr int32_t DATABASE_INTO_DATABASE = 0;
constexpr int32_t DATABASE_INTO_VARIABLE = 1;
// The command looks names up only when it has texts 1 to 4.
constexpr size_t DATABASE_NAMED_TEXT_COUNT = 4;

// Argument 4 packs several fields. 0x41210 has operation 1 (bits 4 to 7), kind 2 (bits 8 to 11),
// direction 1 (bits 12 to 15) and the bit for a field name.
int32_t DatabaseKind(const Game_EventCommand& command) { return (CommandArgument(command, 4) >> 8) & 0xF; }
int32_t DatabaseDirection(const Game_EventCommand& command) { return (CommandArgument(command, 4) >> 12) & 0xF; }

// The database the command's cell lies in: a write always goes into the
// changeable database, whatever the kind names; a read comes from the kind's.
Game_Database* CellDatabase(const Game_EventCommand& command) {
    const int32_t kind = DatabaseKind(command);
    // CompileDatabaseOperation has turned such kinds away before it calls this, so it uses the
    // result without a null test.
    if (kind > DATABASE_COMMAND_USER) return nullptr;
    return DatabaseDirection(command) == DATABASE_INTO_DATABASE ? &ChangeableDatabase : &DatabaseOfKind(kind);
}

}  // namespace

namespace {

// The operation's operand cells, kept with the command for the generation
// they were found in: the entry's (Left), and the value's (Right, read into
// the database) or the variable's (Target, written from it).
void KeepDatabaseOperands(const Game_EventCommand& command, Game_CommandRunCache& cache) {
    cache.OperandGeneration = StorageShapeGenerationCount;
    cache.OperandForm = OPERAND_FORM_COMPILED;
    // The database cell was found under the older generation, so it must be looked up again
    // together with the operands.
    cache.Cell = nullptr;
    cache.Left = ReadableOperand(OperandReference(command, 0), &cache.LeftLiteral);
    // One of Right and Target stays null by design; RunCompiledDatabaseOperation tells the
    // direction by whether Right is set.
    const bool intoDatabase = CommandCode(command) == 250100;
    cache.Right = intoDatabase ? ReadableOperand(OperandReference(command, 1), &cache.RightLiteral) : nullptr;
    cache.Target = intoDatabase ? nullptr : WritableOperand(OperandReference(command, 1));
}

// The database cell of the entry the operand names now (kept for the
// entry it was found for); null when there is none.
int32_t* DatabaseOperationCell(const Game_EventCommand& command, Game_CommandRunCache& cache, int32_t data) {
    // The entry can come from a variable, so the kept cell counts only for the number it was found
    // with: after entry 4, a run with entry 5 looks up again. A null cell is not treated as kept
    // and is looked up on each run.
    if (cache.Cell && cache.OperandArguments[0] == data) return cache.Cell;
    Game_Database* database = CellDatabase(command);
    cache.Cell = database ? GetDatabaseIntCellAddress(*database, CommandArgument(command, 1), data,
                                                      CommandArgument(command, 3))
                          : nullptr;
    cache.OperandArguments[0] = data;
    return cache.Cell;
}

}  // namespace

// The cell is combined with the value directly; anything else (a negative
// or missing entry, an operand that is gone) is the command's own path,
// which reports, grows the type or reads the field's default as it does.
uint8_t RunCompiledDatabaseOperation(Game_EventRunner& runner) {
    const Game_EventCommand& command = Running(runner);
    Game_CommandRunCache& cache = command.Run;
    if (cache.OperandGeneration != StorageShapeGenerationCount || cache.OperandForm != OPERAND_FORM_COMPILED)
        KeepDatabaseOperands(command, cache);
    // Handler 250 works from the arguments, which still describe the whole operation, with names
    // already replaced by numbers where that was possible.
    if (!cache.Left || (!cache.Right && !cache.Target)) return RunOrdinaryHandler(runner, 250);
    // The entry number is read on each run, so a variable's present value chooses the cell.
    int32_t* cell = DatabaseOperationCell(command, cache, *cache.Left);
    if (!cell) return RunOrdinaryHandler(runner, 250);
    const int32_t op = CommandJumpSlot(command, 2);
    int32_t result = 0;
    if (cache.Right) {
        // The destination is the first operand in both directions: the cell here, the variable
        // below. When the combination returns false, the destination keeps its old value.
        if (CombineDatabaseValue(op, *cell, *cache.Right, &result)) *cell = result;
    } else if (CombineDatabaseValue(op, *cache.Target, *cell, &result)) {
        *cache.Target = result;
    }
    return COMMAND_DONE;
}

// ---------------------------------------------------------------------------
// The passes

namespace {

using CommandList = std::vector<Game_EventCommand>;

constexpr int32_t PUMP_EVERY_COMMONS = 40;
constexpr int32_t VALWATCH_PAUSE_MS = 400;
// An else counts as a case here, so four cases and an else still fit.
constexpr int32_t CONDITION_MAX_COMPILED_CASES = 5;
constexpr int32_t CONDITION_SLOT_COUNT = 12;
constexpr int32_t CONDITION_LAST_COMPILED_OPERATOR = 6;
constexpr int32_t CONDITION_LEFT_LIMIT = 1100000000;
constexpr int32_t VARIABLE_OPERATION_SLOT_COUNT = 8;
constexpr int32_t VARIABLE_OPERATION_NO_TARGET = 1100000000;
constexpr int32_t OPERAND_LIMIT = 1000000000;
// Where an argument may be either, numbers below this are values and the rest name variables:
// 999999 is a value, 1000000 an identifier.
constexpr int32_t LITERAL_END = 1000000;

// The code is argument 0. An empty argument list gets one place first, and the other arguments
// stay, which lets ordinary handlers still run a rewritten command.
void SetCode(Game_EventCommand& command, int32_t code) {
    if (command.Arguments.empty()) command.Arguments.resize(1);
    command.Arguments[0] = code;
}

bool IsMessageBoxText(const Game_EventCommand& command) { return StartsWith(CommandText(command, 1), "MessageBox:"); }

bool IsCommentLike(const Game_EventCommand& command) {
    const int32_t code = CommandCode(command);
    if (code == 103 || code == 103000) return true;
    if (TestPlayFlag) return false;
    // Debug commands do nothing outside test play.
    return (code == 106 && !IsMessageBoxText(command)) || code == 107;
}

void FoldCommentRuns(CommandList& list) {
    const int32_t size = int32_t(list.size());
    for (int32_t line = 0; line < size;) {
        if (!IsCommentLike(list[size_t(line)])) {
            ++line;
            continue;
        }
        int32_t last = line;
        while (last + 1 < size && IsCommentLike(list[size_t(last) + 1])) ++last;
        // A single comment has nothing to skip, and a run that reaches the list's end is left as
        // it is.
        if (last > line && last + 1 < size) {
            SetCode(list[size_t(line)], 103000);
            list[size_t(line)].JumpTargets = {last};
        }
        line = last + 1;
    }
}

// Pass 2. Walks forward with a stack of open loop starts and gives each 176 inside a loop the
// start of the innermost one.
void MatchLoopBacks(CommandList& list) {
    // The -1 at the bottom stays there, so back() is valid at any time and means "in no loop".
    std::vector<int32_t> starts{-1};
    for (int32_t line = 0; line < int32_t(list.size()); ++line) {
        Game_EventCommand& command = list[size_t(line)];
        const int32_t code = CommandCode(command);
        if (code == 170 || code == 179 || code == 179000) {
            starts.push_back(line);
        } else if (code == 498 || code == 498000 || code == 498001) {
            if (starts.size() > 1) starts.pop_back();
        } else if (code == 176 && starts.back() != -1) {
            // Slot 1 (the loop's end) is filled walking backward.
            command.JumpTargets = {starts.back(), -1};
            SetCode(command, 176000);
        }
    }
}

void MatchLoopEnds(CommandList& list) {
    std::vector<int32_t> ends{-1};
    auto popEnd = [&ends]() {
        // The bottom -1 is returned but not removed, so a start without an end leaves the stack
        // usable.
        const int32_t end = ends.back();
        if (ends.size() > 1) ends.pop_back();
        return end;
    };
    for (int32_t line = int32_t(list.size()) - 1; line >= 0; --line) {
        Game_EventCommand& command = list[size_t(line)];
        const int32_t code = CommandCode(command);
        if (code == 498 || code == 498000 || code == 498001) {
            ends.push_back(line);
        } else if (code == 171 && ends.back() != -1) {
            command.JumpTargets = {ends.back()};
            SetCode(command, 171000);
        } else if (code == 170) {
            const int32_t end = popEnd();
            if (end != -1) {
                list[size_t(end)].JumpTargets = {line};
                SetCode(list[size_t(end)], 498000);
            }
        } else if (code == 179 || code == 179000) {
            // Only a plain 0 can be decided now; another number, or a variable, keeps 179. The end
            // is read here before popEnd takes it off the stack.
            if (CommandArgument(command, 1) == 0) {
                command.JumpTargets = {ends.back()};
                SetCode(command, 179000);
            }
            const int32_t end = popEnd();
            if (end != -1) {
                list[size_t(end)].JumpTargets = {line};
                // The end of a 179 loop gets a code of its own, apart from the 498000 of a 170
                // loop, because the two ends run different steps.
                SetCode(list[size_t(end)], 498001);
            }
        } else if (code == 176000) {
            // The forward pass found a start but there is no end below, so the command goes back
            // to its ordinary form.
            if (ends.back() == -1 || command.JumpTargets.size() < 2) {
                SetCode(command, 176);
                command.JumpTargets.clear();
            } else {
                command.JumpTargets[1] = ends.back();
            }
        }
    }
}

// The first line after `line` whose command has the indent; the list's size
// when there is none.
int32_t NextAtIndent(const CommandList& list, int32_t line, int32_t indent) {
    for (int32_t next = line + 1; next < int32_t(list.size()); ++next)
        if (list[size_t(next)].Indent == indent) return next;
    return int32_t(list.size());
}

// Stores the jump as {1, target, number of repairs} and then two slots for each repair. Target 10
// with the repairs "pop" and 31 gives {1, 10, 2, -1, -1, 3, 2000000000}. The code stays 213 either
// way; slot 0 marks the prepared form.
void CompileLabelJump(CommandList& list, int32_t line) {
    Game_EventCommand& command = list[size_t(line)];
    command.JumpTargets = {0, -1, 0};
    const std::string& name = CommandText(command, 1);
    Game_LabelJump jump;
    // A name with a backslash is left for run time. Other names are compared with the label texts
    // as written, hence the function that returns its text unchanged.
    const bool found = name.find('\\') == std::string::npos &&
                       FindLabelJump(list, line, name, [](const std::string& text) { return text; }, &jump);
    if (!found) {
        // Without slots the command counts as unprepared.
        command.JumpTargets.clear();
        return;
    }
    std::vector<int32_t> slots{1, jump.Target, int32_t(jump.Repairs.size())};
    for (int32_t repair : jump.Repairs) {
        if (repair == LABEL_REPAIR_POP) {
            slots.push_back(-1);
            slots.push_back(-1);
        } else {
            // The tens give the indent and the last digit the kind of loop, as OpenLoopEntry
            // packed them.
            slots.push_back(repair / 10);
            slots.push_back(repair % 10 == 1 ? 2000000000 : 0);
        }
    }
    list[size_t(line)].JumpTargets = std::move(slots);
}

// An operand's reference: a literal keeps its value, a variable is named;
// -1 when the variable's cell cannot be had now.
int32_t OperandFor(int32_t argument, bool literal, int32_t commonIndex) {
    if (literal) return AddLiteralOperand(argument);
    if (!GetVariableIntAddress(argument, commonIndex)) return -1;
    return AddVariableOperand(argument, commonIndex);
}

// Whether a name may replace the argument now: the command resolves its
// arguments before it looks names up, which for a variable reads it (and may
// report, draw a random number or grow a database), and it takes -1, -2 and
// -3 as they stand for its special operations. A plain number is neither.
bool NameMayReplace(int32_t argument) {
    return argument < LITERAL_END && argument != DATABASE_COUNT_MARK && argument != DATABASE_RESET_MARK &&
           argument != DATABASE_BY_NAME_MARK;
}

// The number a name gives in the index, or -1 when it is not there.
int32_t NumberOfName(const DatabaseNameMap& index, const std::string& name) {
    const auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
}

// Names of types, entries and fields looked up now, as the command would
// (only with texts 1 to 4), in the indexes of the command's kind. A name
// that is not found, or whose argument the command would read first, keeps
// its bit: the command then looks it up (and reports it) itself.
void LookUpDatabaseNames(Game_EventCommand& command, int32_t kind) {
    if (CommandTextCount(command) < DATABASE_NAMED_TEXT_COUNT) return;
    // The caller has checked that there are at least five arguments, so 1 to 4 can be used
    // directly.
    std::vector<int32_t>& arguments = command.Arguments;
    int32_t flags = CommandArgument(command, 4);
    // With the by-name mark in the entry or field argument, the number is still filled in, but the
    // type's name bit stays for the command to see.
    const bool typeLevel = CommandArgument(command, 2) == DATABASE_BY_NAME_MARK || CommandArgument(command, 3) == DATABASE_BY_NAME_MARK;
    // The type the names below belong to: the number, or the name's.
    bool typeKnown = (flags & DATABASE_FLAG_TYPE_NAME) == 0;
    if (!typeKnown && NameMayReplace(arguments[1])) {
        const int32_t number = NumberOfName(DatabaseTypeNameIndex[kind], CommandText(command, 2));
        typeKnown = number >= 0;
        if (typeKnown) arguments[1] = number;
        if (typeKnown && !typeLevel) flags &= ~DATABASE_FLAG_TYPE_NAME;
    }
    // Read again, because a name may just have replaced it. The entry and field names are searched
    // in the index of this type, so a type name that gives 3 leads to the names of type 3.
    const int32_t type = CommandArgument(command, 1);
    typeKnown = typeKnown && type >= 0 && type < LITERAL_END && size_t(type) < DatabaseOfKind(kind).tables.size();
    // Entry names of the changeable database change as entries come and go.
    if (typeKnown && (flags & DATABASE_FLAG_DATA_NAME) && kind != DATABASE_COMMAND_CHANGEABLE &&
        NameMayReplace(arguments[2]) && size_t(type) < DatabaseDataNameIndex[kind].size()) {
        const int32_t number = NumberOfName(DatabaseDataNameIndex[kind][size_t(type)], CommandText(command, 3));
        if (number >= 0) {
            arguments[2] = number;
            // The bit also stays while the field argument holds the by-name mark; the field name
            // below follows the same rule with the entry argument.
            if (CommandArgument(command, 3) != DATABASE_BY_NAME_MARK) flags &= ~DATABASE_FLAG_DATA_NAME;
        }
    }
    if (typeKnown && (flags & DATABASE_FLAG_FIELD_NAME) && NameMayReplace(arguments[3]) &&
        size_t(type) < DatabaseFieldNameIndex[kind].size()) {
        const int32_t number = NumberOfName(DatabaseFieldNameIndex[kind][size_t(type)], CommandText(command, 4));
        if (number >= 0) {
            arguments[3] = number;
            if (CommandArgument(command, 2) != DATABASE_BY_NAME_MARK) flags &= ~DATABASE_FLAG_FIELD_NAME;
        }
    }
    // Written back so that the caller, which reads the flags afresh, sees which names are settled.
    arguments[4] = flags;
}

// Turns a plain integer operation on one cell into 250100 or 250101. An early return leaves code
// 250, though names may already have become numbers. The checks on range and field kind must come
// before the slots are written, because the compiled form does not repeat them.
void CompileDatabaseOperation(Game_EventCommand& command, int32_t commonIndex) {
    if (command.Arguments.size() < 5) return;
    const int32_t kind = DatabaseKind(command);
    if (kind > DATABASE_COMMAND_USER) return;
    // Names come first: the checks below need the final type, entry and field numbers.
    LookUpDatabaseNames(command, kind);
    const Game_Database* database = CellDatabase(command);
    const int32_t flags = CommandArgument(command, 4);
    const int32_t type = CommandArgument(command, 1);
    const int32_t data = CommandArgument(command, 2);
    const int32_t field = CommandArgument(command, 3);
    const int32_t value = CommandArgument(command, 5);
    const int32_t direction = DatabaseDirection(command);
    if (direction != DATABASE_INTO_DATABASE && direction != DATABASE_INTO_VARIABLE) return;
    // The value is argument 5, so six arguments are needed from here on; five were enough for the
    // names.
    if (command.Arguments.size() < 6 || !IsNumericVariableId(value) || value >= OPERAND_LIMIT) return;
    // Cells an identifier cannot name are the command's to report.
    if (type < 0 || type >= DATABASE_CELL_TYPE_LIMIT || field < 0 || field >= DATABASE_CELL_FIELD_LIMIT || data < 0) return;
    // A name bit that is still set means the command has to look the name up at run time.
    if ((flags & 0xF) != 0 || (flags & DATABASE_NAME_FLAGS) != 0) return;
    if (size_t(type) >= database->tables.size()) return;
    const std::vector<int32_t>& codes = database->tables[size_t(type)].fieldCodes;
    if (size_t(field) >= codes.size() || DatabaseCodeKind(codes[size_t(field)]) != 1) return;
    const int32_t dataReference = OperandFor(data, data < LITERAL_END, commonIndex);
    const int32_t valueReference = OperandFor(value, value < LITERAL_END, commonIndex);
    if (dataReference < 0 || valueReference < 0) return;
    // True for a plain entry number that exists now in a database other than the changeable one,
    // whose entries come and go.
    const bool known = data < LITERAL_END && size_t(data) < database->tables[size_t(type)].entries.size() &&
                       database != &ChangeableDatabase;
    // The slots are: prepared, field code modulo 1000 (2005 gives 5), operation, direction, known
    // entry. RunCompiledDatabaseOperation reads the operation from slot 2.
    command.JumpTargets = {1, codes[size_t(field)] % 1000, (flags >> 4) & 0xF, direction, known ? 1 : 0};
    command.OperandReferences = {dataReference, valueReference};
    SetCode(command, 250100 + direction);
}

bool IsCaseEnd(int32_t code) { return code == 420 || code == 420000 || code == 499; }

void CompileCondition(CommandList& list, int32_t line, int32_t commonIndex) {
    Game_EventCommand& command = list[size_t(line)];
    command.JumpTargets.clear();
    command.OperandReferences.clear();
    const int32_t count = CommandArgument(command, 1) & 0xF;
    if (count > CONDITION_MAX_COMPILED_COMPARISONS) return;
    std::vector<int32_t> slots(CONDITION_SLOT_COUNT, 0);
    std::vector<int32_t> operands;
    slots[1] = count;
    for (int32_t k = 0; k < count; ++k) {
        // Each comparison takes three arguments from 2 on: comparison 1 uses 5 (left), 6 (right)
        // and 7 (flags).
        const int32_t left = CommandArgument(command, size_t(2 + 3 * k));
        const int32_t right = CommandArgument(command, size_t(3 + 3 * k));
        const int32_t flags = CommandArgument(command, size_t(4 + 3 * k));
        if (left >= CONDITION_LEFT_LIMIT) return;
        const int32_t leftReference = OperandFor(left, false, commonIndex);
        // Flag 0x10 makes the right side a value whatever its size: 1500000 is then compared as a
        // number, not read as a variable.
        const int32_t rightReference = OperandFor(right, (flags & 0x10) || right < LITERAL_END, commonIndex);
        if (leftReference < 0 || rightReference < 0) return;
        operands.push_back(leftReference);
        operands.push_back(rightReference);
        slots[size_t(2 + k)] = flags & 0xF;
    }
    // The cases at the condition's indent, up to its 499.
    const int32_t indent = command.Indent;
    std::vector<int32_t> cases;
    int32_t caseCount = 0;
    int32_t end = -1;
    int32_t elseOrEnd = -1;
    for (int32_t next = line + 1; next < int32_t(list.size()); ++next) {
        const Game_EventCommand& other = list[size_t(next)];
        // Deeper commands belong to case bodies or nested conditions and must not be counted.
        if (other.Indent != indent) continue;
        const int32_t code = CommandCode(other);
        // Keeps the first else or end, the place to go when no case matches; without an else that
        // is the 499 itself.
        if (elseOrEnd < 0 && IsCaseEnd(code)) elseOrEnd = next;
        if (code == 499) {
            end = next;
            break;
        }
        if (code == 401) {
            cases.push_back(next);
            ++caseCount;
        } else if (code == 420 || code == 420000) {
            ++caseCount;
        }
    }
    // Without a 499 the cases have no common end, so nothing is stored.
    if (end < 0 || caseCount > CONDITION_MAX_COMPILED_CASES) return;
    for (size_t i = 0; i < cases.size(); ++i) {
        // This must happen before CompileRest reaches the cases: it gives its own {1, next} slots
        // only to cases that have none yet.
        list[size_t(cases[i])].JumpTargets = {2, end};
        if (CONDITION_FIRST_CASE_SLOT + i < CONDITION_ELSE_SLOT) slots[CONDITION_FIRST_CASE_SLOT + i] = cases[i];
    }
    slots[CONDITION_ELSE_SLOT] = elseOrEnd;
    slots[0] = 1;
    Game_EventCommand& condition = list[size_t(line)];
    condition.JumpTargets = std::move(slots);
    condition.OperandReferences = std::move(operands);
    // A single comparison takes a code of its own; an operator without one
    // (7 and above never hold) keeps the prepared slots under 111.
    const int32_t op = condition.JumpTargets[2];
    if (count == 1 && op <= CONDITION_LAST_COMPILED_OPERATOR) SetCode(condition, 111000 + op);
}

// Resolves target, left and right, and picks a short code from the flags. Flags of 0x1200 mean
// assignment 2 and calculation 1, which gives 210021.
void CompileVariableOperation(Game_EventCommand& command, int32_t commonIndex) {
    command.JumpTargets.clear();
    command.OperandReferences.clear();
    const int32_t target = CommandArgument(command, 1);
    const int32_t left = CommandArgument(command, 2);
    const int32_t right = CommandArgument(command, 3);
    const int32_t flags = CommandArgument(command, 4);
    if (target == VARIABLE_OPERATION_NO_TARGET || (flags & 0x100FF) != 0) return;
    if (!IsNumericVariableId(left) || left >= OPERAND_LIMIT || !IsNumericVariableId(right) || right >= OPERAND_LIMIT)
        return;
    // The slots are set up before the operands are checked, so a missing cell leaves them all 0,
    // with slot 0 telling that the command is not prepared.
    command.JumpTargets.assign(VARIABLE_OPERATION_SLOT_COUNT, 0);
    const int32_t targetReference = OperandFor(target, false, commonIndex);
    const int32_t leftReference = OperandFor(left, left < LITERAL_END, commonIndex);
    const int32_t rightReference = OperandFor(right, right < LITERAL_END, commonIndex);
    if (targetReference < 0 || leftReference < 0 || rightReference < 0) return;
    command.OperandReferences = {targetReference, leftReference, rightReference};
    const int32_t assignment = (flags >> 8) & 0xF;
    const int32_t calculation = (flags >> 12) & 0xF;
    // Slot 0 is 2 when the calculation is 0 or 1 and the right side is a plain 0, and 1 for the
    // other prepared operations.
    command.JumpTargets[0] = (calculation == 0 || calculation == 1) && right == 0 ? 2 : 1;
    command.JumpTargets[1] = assignment;
    command.JumpTargets[2] = calculation;
    const bool literals = left < LITERAL_END && right < LITERAL_END;
    if (assignment < 4 && calculation < 3) {
        // Assignments 0 to 3 and calculations 0 to 2 have codes from 210000 to 210032; the rest
        // keep 121 with prepared slots, apart from the case below.
        SetCode(command, 210000 + 10 * assignment + calculation);
    } else if (assignment == 4 && literals &&
               ((calculation == 0 && int64_t(left) + right != 0) || (calculation == 1 && left != right))) {
        SetCode(command, 210040 + calculation);
    }
}

// Pass 4. False when a "ValWatch:" debug text in test play switches
// pre-compilation off.
bool CompileRest(CommandList& list, int32_t commonIndex) {
    for (int32_t line = 0; line < int32_t(list.size()); ++line) {
        Game_EventCommand& command = list[size_t(line)];
        const int32_t code = CommandCode(command);
        if (code == 106) {
            if (!TestPlayFlag) {
                // Becomes a comment after the folding pass, so it is not joined into a run here.
                if (!IsMessageBoxText(command)) SetCode(command, 103);
            } else if (StartsWith(CommandText(command, 1), "ValWatch:")) {
                // Leaves this list half rewritten; the caller must put the originals back.
                return false;
            }
        } else if (code == 213) {
            CompileLabelJump(list, line);
        } else if (code == 250) {
            CompileDatabaseOperation(command, commonIndex);
        } else if ((code == 401 || code == 420) && command.JumpTargets.empty()) {
            command.JumpTargets = {1, NextAtIndent(list, line, command.Indent)};
            if (code == 420) SetCode(command, 420000);
        } else if (code == 111 || (code >= 111000 && code <= 111006)) {
            // The ordinary code is put back first, so a command that then fails to compile does
            // not keep a short code without valid operands. The 121 branch below does the same.
            SetCode(command, 111);
            CompileCondition(list, line, commonIndex);
        } else if (code == 121 || (code >= 210000 && code <= 210043)) {
            SetCode(command, 121);
            CompileVariableOperation(command, commonIndex);
        }
    }
    return true;
}

// Puts back the lists of all common events, including those already compiled, by moving them out
// of the copies, which are spent afterwards. Then it shows the notice in the window title and
// waits 400 ms.
void SwitchPrecompilationOff(std::vector<CommandList>& originals) {
    for (size_t index = 0; index < originals.size() && index < CommonEventList.size(); ++index)
        CommonEventList[index].Commands = std::move(originals[index]);
    InterpreterHost.SetWindowTitle(
        LookupMessageText(u"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
    InterpreterHost.PumpMessages();
    InterpreterHost.Wait(VALWATCH_PAUSE_MS);
}

}  // namespace

// Copies all lists before changing the first, because a "ValWatch:" text may turn up in a late
// common event after earlier ones were rewritten.
void PrecompileCommonEvents() {
    std::vector<CommandList> originals;
    originals.reserve(CommonEventList.size());
    for (const Game_CommonEventRecord& record : CommonEventList) originals.push_back(record.Commands);
    for (size_t index = 0; index < CommonEventList.size(); ++index) {
        // Window messages are handled before commons 0, 40, 80 and so on, so that a long list does
        // not block them.
        if (index % PUMP_EVERY_COMMONS == 0) InterpreterHost.PumpMessages();
        CommandList& list = CommonEventList[index].Commands;
        FoldCommentRuns(list);
        // Must run before MatchLoopEnds, which completes only the 176000 commands made here.
        MatchLoopBacks(list);
        MatchLoopEnds(list);
        if (!CompileRest(list, int32_t(index))) {
            SwitchPrecompilationOff(originals);
            break;
        }
    }
    // Runs on both ways out of the loop, so addresses found while compiling are looked up again at
    // first use.
    NoteStorageShapeChanged();
}
