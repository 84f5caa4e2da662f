// Code 121, the variable operation: target (assignment) a (calculation) b.
#include "interpreter/VariableCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/CommandTable.h"
#include "interpreter/DatabaseCommandShared.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "common/GameRandom.h"

namespace {

// Runs event command 121, which combines operands a and b and then combines that right side with
// the target's current value. A command on plain bank variables and literals runs from cell
// pointers cached with the command, refreshed when the storage generation or its arguments change.
// Other forms decode their arguments on each run and handle one target at a time, where a false
// result ends the command. Both paths share the same whole-number arithmetic, so a change there
// affects cached and uncached commands alike. Texts, real arithmetic, indirection, ranges and
// clamping stay on the decoding path.
constexpr int64_t SATURATION_BOUND = VARIABLE_SATURATION_BOUND;
constexpr double PI_APPROXIMATION = 3.1415926535;
// Angles count in tenths of a degree, so a quarter turn is 900.
constexpr int32_t TENTHS_OF_A_TURN = 3600;

// Bits of argument 4. Bits 8 to 11 hold the assignment and bits 12 to 15 the calculation, which is
// why the flags jump from 0x40 to 0x10000.
enum : int32_t {
    FLAG_CLAMP = 0x1,
    FLAG_REAL = 0x2,
    FLAG_A_LITERAL = 0x4,
    FLAG_B_LITERAL = 0x8,
    FLAG_INDIRECT_TARGET = 0x10,
    FLAG_INDIRECT_A = 0x20,
    FLAG_INDIRECT_B = 0x40,
    FLAG_RANGE = 0x10000,
};

// The positions are the numbers stored in the command, so the order must stay. The in-place forms
// in the header also rely on add, subtract and multiply being 0 to 2.
enum : int32_t {
    CALC_ADD, CALC_SUBTRACT, CALC_MULTIPLY, CALC_DIVIDE, CALC_MODULO, CALC_AND, CALC_RANDOM,
};

// Stored numbers as well: 0 to 3 must remain set, add, subtract and multiply for the in-place
// forms. The values 12 to 15 fit the four bits but write nothing.
enum : int32_t {
    ASSIGN_SET, ASSIGN_ADD, ASSIGN_SUBTRACT, ASSIGN_MULTIPLY, ASSIGN_DIVIDE, ASSIGN_MODULO,
    ASSIGN_MAX, ASSIGN_MIN, ASSIGN_ABS, ASSIGN_ANGLE, ASSIGN_SIN, ASSIGN_COS,
};

// Drops the fraction toward zero, so -2.7 gives -2. NaN is handled first because clamping would
// let it through to the integer conversion, and clamping comes before the conversion so that
// infinities and huge values fit.
int64_t SaturateReal(double value) {
    if (std::isnan(value)) return 0;
    return int64_t(std::clamp(std::trunc(value), double(-SATURATION_BOUND), double(SATURATION_BOUND)));
}
int64_t NonZero(int64_t value) { return value == 0 ? 1 : value; }

// Holds int32 inputs widened to 64 bits, so a sum or product is exact before it is saturated.
struct Operands {
    int64_t A = 0, B = 0, Current = 0;
    int32_t Calculation = 0, Assignment = 0;
};

// Both ends are included and their order does not matter: 5 and 2 give 4 choices, counted up from
// 2, so the result lies in 2 to 5. Equal ends still take a draw from the generator.
int64_t RandomBetween(int64_t a, int64_t b) {
    const uint64_t choices = uint64_t(std::llabs(a - b)) + 1;
    return std::min(a, b) + int64_t(uint64_t(uint32_t(GameRandom(GAME_RANDOM_NEXT))) % choices);
}

// The right side in whole numbers: +, - and x saturate.
int64_t IntegerRightSide(const Operands& o) {
    switch (o.Calculation) {
        case CALC_ADD: return SaturateVariableValue(o.A + o.B);
        case CALC_SUBTRACT: return SaturateVariableValue(o.A - o.B);
        case CALC_MULTIPLY: return SaturateVariableValue(o.A * o.B);
        case CALC_DIVIDE: return SaturateVariableValue(o.A / NonZero(o.B));
        // The remainder keeps the sign of a, so -7 mod 3 is -1; b = 0 counts as 1 and gives 0.
        case CALC_MODULO: return o.A % NonZero(o.B);
        case CALC_AND: return o.A & o.B;
        case CALC_RANDOM: return RandomBetween(o.A, o.B);
        default: return 0;
    }
}

// Sums and differences are not saturated here, unlike in whole numbers. With a, b and the target
// all 2000000000, target -= a + b gives 0 in whole numbers but -2000000000 here, because
// 4000000000 is subtracted.
double RealRightSide(const Operands& o) {
    switch (o.Calculation) {
        case CALC_ADD: return double(o.A) + double(o.B);
        case CALC_SUBTRACT: return double(o.A) - double(o.B);
        case CALC_MULTIPLY: {
            const int64_t product = o.A * o.B;
            if (product >= SATURATION_BOUND || product <= -SATURATION_BOUND) return double(SaturateVariableValue(product));
            return double(o.A) * double(o.B);
        }
        // The quotient keeps its fraction for the assignment: 7 / 2 is 3.5, so a target of 10
        // multiplied by it becomes 35, against 30 in whole numbers.
        case CALC_DIVIDE: return double(o.A) / double(NonZero(o.B));
        default: return double(IntegerRightSide(o));
    }
}

// Takes a as the horizontal and b as the vertical part. For a = 0 and b = -1 atan2 leads to -900;
// adding a full turn before the remainder makes that 2700 and keeps results in 0 to 3599.
int64_t Angle(int64_t a, int64_t b) {
    const int64_t tenths = int64_t(std::trunc(std::atan2(double(b), double(a)) * 1800.0 / PI_APPROXIMATION));
    return (TENTHS_OF_A_TURN + tenths) % TENTHS_OF_A_TURN;
}
// Takes tenths of a degree and returns thousandths: 900 gives 1000.
int64_t Sine(double x) { return int64_t(std::trunc(std::sin(x * PI_APPROXIMATION / 1800.0) * 1000.0)); }
int64_t Cosine(double x) { return int64_t(std::trunc(std::cos(x * PI_APPROXIMATION / 1800.0) * 1000.0)); }

// False for an assignment operator that writes nothing.
bool IntegerAssign(const Operands& o, int64_t x, int64_t* value) {
    const int64_t c = o.Current;
    switch (o.Assignment) {
        case ASSIGN_SET: *value = x; break;
        case ASSIGN_ADD: *value = SaturateVariableValue(c + x); break;
        case ASSIGN_SUBTRACT: *value = SaturateVariableValue(c - x); break;
        case ASSIGN_MULTIPLY: *value = SaturateVariableValue(c * x); break;
        case ASSIGN_DIVIDE: *value = c / NonZero(x); break;
        case ASSIGN_MODULO: *value = c % NonZero(x); break;
        case ASSIGN_MAX: *value = std::max(c, x); break;
        case ASSIGN_MIN: *value = std::min(c, x); break;
        // This and the next three cases replace the target without using its current value.
        case ASSIGN_ABS: *value = x < 0 ? -x : x; break;
        // The angle uses a and b themselves, not the calculated right side. The caller has already
        // computed that side, so a random calculation still takes its draw.
        case ASSIGN_ANGLE: *value = Angle(o.A, o.B); break;
        case ASSIGN_SIN: *value = Sine(double(x)); break;
        case ASSIGN_COS: *value = Cosine(double(x)); break;
        default: return false;
    }
    // Division of -2000000000 - ... and the like stay inside int32 this way.
    *value = SaturateVariableValue(*value);
    return true;
}

bool RealAssign(const Operands& o, double x, int64_t* value) {
    const double c = double(o.Current);
    const int64_t wholeX = SaturateReal(x);
    switch (o.Assignment) {
        case ASSIGN_SET: *value = SaturateReal(x); return true;
        case ASSIGN_ADD: *value = SaturateReal(c + x); return true;
        case ASSIGN_SUBTRACT: *value = SaturateReal(c - x); return true;
        case ASSIGN_MULTIPLY: {
            // The size test uses the whole part of x in exact 64-bit arithmetic: 100000 times
            // 30000.5 tests as 3000000000 and saturates to 2000000000. Smaller products are
            // multiplied again with the fraction included.
            const int64_t whole = o.Current * wholeX;
            *value = whole >= SATURATION_BOUND || whole <= -SATURATION_BOUND ? SaturateVariableValue(whole) : SaturateReal(c * x);
            return true;
        }
        // Just an exact zero counts as 1, so dividing 10 by 0.5 gives 20.
        case ASSIGN_DIVIDE: *value = SaturateReal(c / (x == 0.0 ? 1.0 : x)); return true;
        // The remainder works on whole numbers; an x of 0.5 truncates to 0, counts as 1 and leaves
        // 0.
        case ASSIGN_MODULO: *value = o.Current % NonZero(wholeX); return true;
        case ASSIGN_MAX: *value = SaturateReal(std::max(c, x)); return true;
        case ASSIGN_MIN: *value = SaturateReal(std::min(c, x)); return true;
        case ASSIGN_ABS: *value = SaturateReal(std::fabs(x)); return true;
        case ASSIGN_ANGLE: *value = Angle(o.A, o.B); return true;
        case ASSIGN_SIN: *value = SaturateVariableValue(Sine(x)); return true;
        case ASSIGN_COS: *value = SaturateVariableValue(Cosine(x)); return true;
        default: return false;
    }
}

// A number operand: read as a number, or a text read as its decimal value.
int32_t ReadNumber(const Game_EventRunner& runner, int32_t identifier) {
    if (IsNumericVariableId(identifier)) return ResolveIntArgument(runner, identifier);
    return TextToInt(ResolveStringArgument(runner, identifier));
}

void ShowBelowMillion(const char* message, int32_t value) {
    const std::string line = FillMessage(message, {MessageNumber(value)});
    ShowErrorWindow(line.c_str(), DataHooks.EventLocation().c_str(), "");
}

// The identifier of target i; false when it leaves int32 (the range stops).
bool TargetIdentifier(const Game_EventRunner& runner, const Game_EventCommand& command, int32_t i, int32_t* target) {
    const int32_t first = CommandArgument(command, 1);
    // Added in 64 bits so that an identifier near the int32 limit cannot wrap before the check
    // below.
    int64_t identifier = int64_t(first) + i;
    // The bare base value means that the place is given by arguments 5 to 7: 2, 3 and 4 lead to
    // the base plus 2000304.
    if (first == VARIABLE_ID_CHANGEABLE_DATABASE) {
        identifier = int64_t(VARIABLE_ID_CHANGEABLE_DATABASE) + int64_t(ResolveIntArgument(runner, CommandArgument(command, 5))) * 1000000 +
                     int64_t(ResolveIntArgument(runner, CommandArgument(command, 6))) * 100 +
                     ResolveIntArgument(runner, CommandArgument(command, 7));
    }
    if (identifier < INT32_MIN || identifier > INT32_MAX) return false;
    *target = int32_t(identifier);
    return true;
}

// Whether a write to the identifier reaches a value that exists; a range
// stops after the first target that does not.
bool TargetExists(int32_t identifier) {
    if (identifier >= VARIABLE_ID_BANK && identifier < VARIABLE_ID_BANK_END) {
        // Each bank spans 100000 identifiers, so an offset of 300012 falls in bank 3.
        const size_t bank = size_t((identifier - VARIABLE_ID_BANK) / 100000);
        return bank < VariableStore.VariableBanks.size() && size_t(identifier % 100000) < VariableStore.VariableBanks[bank].size();
    }
    if (identifier >= VARIABLE_ID_COMMON_SELF && identifier < VARIABLE_ID_COMMON_SELF_END) {
        // Every hundred identifiers share one entry: a remainder of 500312 belongs to entry 5003,
        // and the last two digits are not tested.
        return size_t(identifier % 1000000 / 100) < VariableStore.CommonSelfIntegers.size();
    }
    if (identifier >= VARIABLE_ID_USER_DATABASE) {
        // The comparisons run in ascending order, each relying on the one before. Identifiers
        // between the changeable and system databases, or past the system one, match none and
        // count as not existing.
        Game_Database* database = identifier < VARIABLE_ID_CHANGEABLE_DATABASE ? &UserDatabase
                                  : identifier < VARIABLE_ID_UNUSED_DATABASE    ? &ChangeableDatabase
                                  : identifier >= VARIABLE_ID_SYSTEM_DATABASE && identifier < VARIABLE_ID_SYSTEM_DATABASE_END
                                      ? &SystemDatabase
                                      : nullptr;
        if (database == nullptr) return false;
        // The table is taken from the digits above the millions and the field from the last two:
        // 12000304 means table 12, field 4. The digits between them are not tested.
        const size_t type = size_t(identifier % 1000000000 % 100000000 / 1000000);
        return type < database->tables.size() && size_t(identifier % 100) < database->tables[type].fieldCodes.size();
    }
    return (identifier >= VARIABLE_ID_MAP_SELF && identifier < VARIABLE_ID_MAP_SELF_END) ||
           (identifier >= VARIABLE_ID_SYSTEM && identifier < VARIABLE_ID_MEMBER_FIELD_END);
}

// Builds the new text from a, plus b when the calculation is add; other calculations ignore b. An
// add assignment appends to the target's present text, and every other assignment replaces it.
void RunTextTarget(Game_EventRunner& runner, const Game_EventCommand& command, int32_t target, int32_t flags,
                   const Operands& o) {
    std::string accumulator = o.Assignment == ASSIGN_ADD ? ResolveStringArgument(runner, target) : std::string();
    int32_t a = CommandArgument(command, 2);
    int32_t b = CommandArgument(command, 3);
    if (flags & FLAG_INDIRECT_A) a = ResolveIntArgument(runner, a);
    if (flags & FLAG_INDIRECT_B) b = ResolveIntArgument(runner, b);
    std::string right;
    // An a of 0 means no left text, so the result can be b alone or empty.
    if (a != 0) {
        // A number on the left shows an error and leaves the target unchanged.
        if (IsNumericVariableId(a) || (flags & FLAG_A_LITERAL)) {
            ShowErrorWindow(LookupMessageText(u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                            LookupMessageText(u"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"),
                            DataHooks.EventLocation().c_str());
            return;
        }
        right = ResolveStringArgument(runner, a);
        if (right == VARIABLE_ERROR_TEXT) right.clear();
    }
    if (o.Calculation == CALC_ADD && b != 0) {
        const std::string more = ResolveStringArgument(runner, b);
        if (more != VARIABLE_ERROR_TEXT) right += more;
    }
    // Just the new part is expanded; the text already in the target is joined afterwards, so it is
    // not expanded again.
    right = InterpreterMessages.ExpandEscapeCodes(right, runner);
    WriteVariableStringWatched(runner, target, accumulator + right);
}

// One target of the command; false when the command ends here.
bool RunOneTarget(Game_EventRunner& runner, const Game_EventCommand& command, int32_t i, bool isRange) {
    const int32_t flags = CommandArgument(command, 4);
    Operands o;
    // For example, flags 0x1210 mean an indirect target, assignment 2 (subtract) and calculation 1
    // (subtract).
    o.Assignment = (flags >> 8) & 15;
    o.Calculation = (flags >> 12) & 15;
    int32_t target = 0;
    if (!TargetIdentifier(runner, command, i, &target)) return false;
    // Keeps the variable named by the command, since with indirection target becomes the
    // identifier stored in it.
    const int32_t named = target;
    if (flags & FLAG_INDIRECT_TARGET) target = ResolveIntArgument(runner, target);
    if (!IsNumericVariableId(target)) {
        // A range passes over text targets and goes on; a single text target is the whole command.
        if (isRange) return true;
        RunTextTarget(runner, command, target, flags, o);
        return false;
    }
    // With an indirect target this is the identifier to write to, not yet the value to combine; it
    // is replaced below.
    int32_t current = ResolveIntArgument(runner, named);
    const int32_t a = CommandArgument(command, 2);
    const int32_t b = CommandArgument(command, 3);
    int32_t valueA = (flags & FLAG_A_LITERAL) ? a : ReadNumber(runner, a);
    int32_t valueB = (flags & FLAG_B_LITERAL) ? b : ReadNumber(runner, b);
    // The value read so far serves as an identifier and is read once more. One in the literal
    // range names no variable, so the command ends with an error, leaving out the rest of a range.
    if (flags & FLAG_INDIRECT_A) {
        if (valueA < VARIABLE_ID_LITERAL_END) {
            ShowBelowMillion(LookupMessageText(u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d"), valueA);
            return false;
        }
        valueA = ReadNumber(runner, valueA);
    }
    if (flags & FLAG_INDIRECT_B) {
        if (valueB < VARIABLE_ID_LITERAL_END) {
            ShowBelowMillion(LookupMessageText(u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d"), valueB);
            return false;
        }
        valueB = ReadNumber(runner, valueB);
    }
    int32_t writeTo = named;
    if (flags & FLAG_INDIRECT_TARGET) {
        if (current < VARIABLE_ID_LITERAL_END) {
            ShowBelowMillion(LookupMessageText(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d"), current);
            return false;
        }
        writeTo = current;
        current = ResolveIntArgument(runner, current);
    }
    InterpreterMap.SetPageRefreshRequested(true);
    o.A = valueA;
    o.B = valueB;
    o.Current = current;
    int64_t value = 0;
    const bool writes = (flags & FLAG_REAL) ? RealAssign(o, RealRightSide(o), &value)
                                            : IntegerAssign(o, IntegerRightSide(o), &value);
    // An assignment that writes nothing does not stop a range.
    if (!writes) return true;
    if ((flags & FLAG_CLAMP) && o.Assignment != ASSIGN_ANGLE) value = std::clamp<int64_t>(value, -VARIABLE_CLAMP_BOUND, VARIABLE_CLAMP_BOUND);
    WriteVariableIntWatched(runner, writeTo, int32_t(value));
    // The check follows the write, so the first target that does not exist is still handed to the
    // writer before the range stops.
    return !isRange || TargetExists(MapRunnerIdentifier(runner, writeTo, false));
}

}  // namespace

int32_t TextToInt(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    // Takes one sign at most: "+-5" stops at the second sign and gives 0, while "-12abc" gives
    // -12.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Capping at each digit keeps long texts from overflowing. The cap is one above INT32_MAX
        // so that -2147483648 can still be reached; a positive 2147483648 is brought down by the
        // final clamp.
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    }
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// With current 10, a 3, b 4, assignment 1 and calculation 2, the result is 10 + 12 = 22. When it
// returns false, value is left untouched.
bool IntegerVariableOperation(int32_t assignment, int32_t calculation, int32_t current, int32_t a, int32_t b,
                              int32_t* value) {
    Operands o;
    o.A = a;
    o.B = b;
    o.Current = current;
    o.Calculation = calculation;
    o.Assignment = assignment;
    int64_t result = 0;
    if (!IntegerAssign(o, IntegerRightSide(o), &result)) return false;
    *value = int32_t(result);
    return true;
}

void LogKeptTargetWrite(int32_t identifier, int32_t value) {
    if (IsVariableWatchLogged(identifier)) AppendVariableWatchLog(identifier, MessageNumber(value));
}

int32_t* PlainVariableCell(int32_t identifier) {
    if (identifier < VARIABLE_ID_BANK || identifier >= VARIABLE_ID_BANK_END) return nullptr;
    return GetVariableIntAddress(identifier, -1);
}

// The returned pointer may be literalValue itself, so that storage must stay in place as long as
// the pointer is used. An argument below the literal limit counts as a literal even without the
// flag.
const int32_t* PlainOperandCell(int32_t argument, bool literal, int32_t* literalValue) {
    if (!literal && argument >= VARIABLE_ID_LITERAL_END) return PlainVariableCell(argument);
    *literalValue = argument;
    return literalValue;
}

namespace {

// ---------------------------------------------------------------------------
// Commands on plain variables. A command whose target and operands are
// integer variables of the banks (whose reads and writes are their cells')
// or literals keeps their cells with it, found again when the storage
// generation moves on or the command's arguments change; it then runs
// without decoding its arguments again, as the ordinary path would.

constexpr int32_t FLAGS_OFF_PLAIN_PATH =
    FLAG_CLAMP | FLAG_REAL | FLAG_INDIRECT_TARGET | FLAG_INDIRECT_A | FLAG_INDIRECT_B | FLAG_RANGE;

// Finds the cells; Target stays null when the command is not plain.
[[gnu::noinline]] void KeepPlainCells(const Game_EventCommand& command, Game_CommandRunCache& cache) {
    // Kept for commands that are not plain too, so their negative answer is also remembered. Entry
    // 0 is the target identifier and entry 3 the flags, as the kept-cell run reads them.
    for (size_t i = 0; i < std::size(cache.OperandArguments); ++i)
        cache.OperandArguments[i] = CommandArgument(command, i + 1);
    cache.OperandGeneration = StorageShapeGeneration();
    cache.OperandForm = OPERAND_FORM_ORDINARY;
    // Cleared before the early return, so a pointer from an earlier shape or argument list cannot
    // survive.
    cache.Target = nullptr;
    const int32_t flags = CommandArgument(command, 4);
    if (flags & FLAGS_OFF_PLAIN_PATH) return;
    cache.Left = PlainOperandCell(CommandArgument(command, 2), flags & FLAG_A_LITERAL, &cache.LeftLiteral);
    cache.Right = PlainOperandCell(CommandArgument(command, 3), flags & FLAG_B_LITERAL, &cache.RightLiteral);
    // Set last and only with both operands found, so a target that is not null means all three
    // pointers can be used.
    if (cache.Left && cache.Right) cache.Target = PlainVariableCell(CommandArgument(command, 1));
}

bool KeptCellsCurrent(const Game_EventCommand& command, const Game_CommandRunCache& cache) {
    return KeptPlainCellsFor(command, cache, StorageShapeGeneration());
}

// False when the command is not plain (the ordinary path runs it).
bool RunOnKeptCells(const Game_EventCommand& command) {
    Game_CommandRunCache& cache = command.Run;
    // Must come before the target is tested, since the cells may have moved since the last run.
    if (!KeptCellsCurrent(command, cache)) KeepPlainCells(command, cache);
    if (!cache.Target) return false;
    OperateOnKeptCells(cache);
    NoteStorageShapeKept();
    return true;
}

// Every other operation, out of line: the kept cells' path stays small.
[[gnu::noinline]] uint8_t RunVariableOperationAsWritten(Game_EventRunner& runner, const Game_EventCommand& command) {
    const int32_t flags = CommandArgument(command, 4);
    const bool isRange = (flags & FLAG_RANGE) != 0;
    // Argument 5 counts the targets after the first: 4 handles five of them, and a negative count
    // handles one.
    const int32_t count = isRange ? std::max(CommandArgument(command, 5), 0) : 0;
    // The 64-bit counter can pass a count of INT32_MAX without overflow. Operands are read again
    // for each target, so one that lies inside the range is seen with its new value by later
    // targets.
    for (int64_t i = 0; i <= count; ++i) {
        // A range with a count of 0 is treated as a single target, so it may also be a text.
        if (!RunOneTarget(runner, command, int32_t(i), count > 0)) break;
    }
    return COMMAND_DONE;
}

}  // namespace

uint8_t RunVariableOperationCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    // Tried first; it changes no variable when it declines, so the ordinary path can start from
    // the beginning.
    if (RunOnKeptCells(command)) return COMMAND_DONE;
    return RunVariableOperationAsWritten(runner, command);
}

void RegisterVariableCommandHandlers() {
    SetEventCommandHandler(121, RunVariableOperationCommand);
    SetEventCommandHandler(122, RunStringOperationCommand);
    SetEventCommandHandler(124, RunVariableOperationPlusCommand);
    SetEventCommandHandler(250, RunDatabaseCommand);
    SetEventCommandHandler(251, RunDatabaseCsvCommand);
    SetEventCommandHandler(252, RunDatabaseDataCommand);
}
