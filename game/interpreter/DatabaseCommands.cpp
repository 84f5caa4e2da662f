// Codes 250 and 252: one value between a database cell and a variable, the
// names and counts of types, entries and fields, resets, and inserting,
// removing and copying whole entries of the changeable database.
#include <algorithm>
#include <string>
#include <utility>

#include "data/DataHooks.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseEntries.h"
#include "data/DatabaseLoad.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/CommandTable.h"
#include "interpreter/CompiledSteps.h"
#include "interpreter/DatabaseCommandShared.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"

namespace {

// These three stand in arguments 2 and 3 where an entry or field number would otherwise be. Which
// argument holds one decides what it asks for: -2 as the entry resets a whole type, -2 as the
// field a single entry.
constexpr int32_t SPECIAL_COUNT = -1;
constexpr int32_t SPECIAL_RESET = -2;
constexpr int32_t SPECIAL_NAME = -3;
// System-database types 1-3 hold ten reserved entries the count leaves out.
constexpr int32_t SYSTEM_RESERVED_ENTRIES = 10;

// Three sets of values share this enum. The source is bits 0-3 of the option word; the direction
// (code 250) and the entry operation (code 252) both sit in bits 12-15, so the same number means
// different things to the two commands.
enum : int32_t {
    SOURCE_VALUE = 0,
    SOURCE_INDIRECT = 1,
    SOURCE_TEXT = 2,
    DIRECTION_INTO_DATABASE = 0,
    DIRECTION_INTO_VARIABLE = 1,
    DATA_INSERT = 0,
    DATA_REMOVE = 1,
    DATA_COPY = 2,
};

std::string Location() { return DataHooks.EventLocation(); }

// Text knows two operators, set (0) and append (1). For any other the result is left alone and
// false tells the caller to write nothing.
bool CombineText(int32_t op, const std::string& current, const std::string& text, std::string* result) {
    if (op == 0) *result = text;
    else if (op == 1) *result = current + text;
    else return false;
    return true;
}

// The target's present value is the left operand: a target holding 7 with operator 1 and y 5 is
// written as 12. Operators 8-15 leave the target unwritten.
void WriteCombinedInt(Game_EventRunner& runner, int32_t op, int32_t target, int32_t y) {
    int32_t value = 0;
    if (CombineDatabaseValue(op, ResolveIntArgument(runner, target), y, &value)) WriteVariableIntWatched(runner, target, value);
}

void WriteCombinedText(Game_EventRunner& runner, int32_t op, int32_t target, const std::string& text) {
    std::string value;
    if (CombineText(op, ResolveStringArgument(runner, target), text, &value)) WriteVariableStringWatched(runner, target, value);
}

// Field names may hold "\d[n]": the field's number plus n.
std::string FillFieldNumbers(std::string name, int32_t field) {
    // The search restarts from the front after every change. That is sound because each pass uses
    // up one mark or shortens the text, so the loop ends. With field 3, "HP\d[1]" becomes "HP4".
    for (size_t at = name.find("\\d["); at != std::string::npos; at = name.find("\\d[")) {
        const size_t close = name.find(']', at);
        // Without a closing bracket the two characters "\d" are dropped and the "[" stays. Leaving
        // the mark whole would make the loop find it again forever.
        if (close == std::string::npos) {
            name.erase(at, 2);
            continue;
        }
        int64_t base = 0;
        // Digits are read up to the first other character, so "\d[]" gives 0 and the result is the
        // field's own number. The bound on base stops a long run of digits before it can overflow
        // 64 bits.
        for (size_t i = at + 3; i < close && name[i] >= '0' && name[i] <= '9' && base < INT32_MAX; ++i) base = base * 10 + (name[i] - '0');
        name.replace(at, close - at + 1, std::to_string(int64_t(field) + base));
    }
    return name;
}

const char* TypeLabelFormat(int32_t kind) {
    switch (kind) {
        case DATABASE_COMMAND_CHANGEABLE: return LookupMessageText(u"可変DB タイプ%d");
        case DATABASE_COMMAND_SYSTEM: return LookupMessageText(u"ｼｽﾃﾑDB タイプ%d");
        default: return LookupMessageText(u"ユーザDB タイプ%d");
    }
}

// One command's decoded state, built by RunDatabaseCommandAsWritten and passed down by reference;
// Runner and Command are borrowed for that run. An option word of 0x1210 reads, from the low digit
// up, as source 0, operator 1 (add), kind 2 (user database) and direction 1 (into a variable). The
// name bits lie above these.
struct DatabaseCommandArguments {
    Game_EventRunner& Runner;
    const Game_EventCommand& Command;
    int32_t Option;
    int32_t Kind;
    int32_t Type, Data, Field;
    int32_t Operator() const { return (Option >> 4) & 15; }
    int32_t Source() const { return Option & 15; }
};

// The entry argument is tested first, so a command with -2 in both places resets the whole type.
void ResetEntries(Game_EventRunner& runner, const DatabaseCommandArguments& a) {
    if (ResolveIntArgument(runner, CommandArgument(a.Command, 2)) == SPECIAL_RESET) {
        // A type that had no entries when loaded is cut back to none.
        const int32_t initial = a.Type >= 0 && size_t(a.Type) < ChangeableDataCountsAtLoad.size()
                                    ? ChangeableDataCountsAtLoad[size_t(a.Type)] : 0;
        // The type is brought to its size at load before anything is reset, and the count is read
        // after that, so the loop runs over the entries that remain.
        CheckDatabaseType(ChangeableDatabase, a.Type, std::max(initial, 0));
        const int32_t count = GetDatabaseDataCount(ChangeableDatabase, a.Type);
        for (int32_t i = 0; i < count; ++i) ResetDatabaseData(a.Type, i);
    } else if (ResolveIntArgument(runner, CommandArgument(a.Command, 3)) == SPECIAL_RESET) {
        ResetDatabaseData(a.Type, a.Data);
    }
}

// The destination is a cell of the changeable database whatever kind the option word names; the
// kind matters here just for the name lookup done before.
void WriteIntoDatabase(DatabaseCommandArguments& a) {
    Game_EventRunner& runner = a.Runner;
    // This must come before the checks for negative numbers, which would otherwise report the -2
    // that asks for a reset.
    if (CommandArgument(a.Command, 2) == SPECIAL_RESET || CommandArgument(a.Command, 3) == SPECIAL_RESET) {
        ResetEntries(runner, a);
        return;
    }
    if (a.Type < 0) ShowErrorTexts(LookupMessageText(u"DB操作：タイプ番号がマイナスです！"), MessageNumber(a.Type), Location());
    if (a.Data < 0) ShowNegativeData(a.Data);
    if (a.Field < 0) {
        ShowErrorTexts(LookupMessageText(u"DB操作：内容番号がマイナスです！"), MessageNumber(a.Field), Location());
        return;
    }
    // A negative type and a negative entry each get their window above before the command gives up
    // here, so one command can show both.
    if (a.Type < 0 || a.Data < 0) return;
    // The identifier may be built only after this: an entry of 10000 in type 0 would give the same
    // number as entry 0 of type 1.
    if (!CheckEncodableCell(ChangeableDatabase, a.Type, a.Data, a.Field)) return;
    const int32_t cell = DatabaseCellIdentifier(DATABASE_COMMAND_CHANGEABLE, a.Type, a.Data, a.Field);
    // The cell's identifier tells whether it holds a number or a text. Source and cell must agree
    // on that; the mismatches below show a window and leave the cell as it was.
    const bool numeric = IsNumericVariableId(cell);
    const int32_t argument = CommandArgument(a.Command, 5);
    const int32_t op = a.Operator();
    switch (a.Source()) {
        case SOURCE_VALUE:
        case SOURCE_INDIRECT: {
            const bool indirect = a.Source() == SOURCE_INDIRECT;
            // Indirect means the argument's value is itself the identifier to read from, so the
            // value is reached by resolving twice: once here for the identifier and once more
            // where it is written.
            const int32_t source = indirect ? ResolveIntArgument(runner, argument) : argument;
            if (numeric && !IsNumericVariableId(source)) {
                if (indirect) ShowErrorTexts(LookupMessageText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                                   FillMessage(LookupMessageText(u"代入先 %d"), {MessageNumber(cell)}), Location());
                else ShowErrorTexts(LookupMessageText(u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"), Location(), "");
            } else if (!numeric && IsNumericVariableId(source)) {
                if (indirect) ShowErrorTexts(LookupMessageText(u"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"), Location(), "");
                else ShowErrorTexts(LookupMessageText(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"), Location(), MessageNumber(cell));
            } else if (numeric) {
                WriteCombinedInt(runner, op, cell, ResolveIntArgument(runner, source));
            } else {
                // The variable's text goes in as it stands, unlike a literal text below or a text
                // read from a cell, which are expanded for the runner first.
                WriteCombinedText(runner, op, cell, ResolveStringArgument(runner, source));
            }
            break;
        }
        case SOURCE_TEXT:
            if (numeric) ShowErrorTexts(LookupMessageText(u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"), Location(), "");
            else WriteCombinedText(runner, op, cell, ExpandForRunner(runner, CommandText(a.Command, 1)));
            break;
        default: break;
    }
}

// A name, or with its bit the number, read into the target.
void ReadNameOrNumber(DatabaseCommandArguments& a, int32_t target, int32_t nameBit, const char* refusal, const std::string& name,
                      int32_t number) {
    // The name bit does double duty. LookUpDatabaseNames has used it to turn a given name into a
    // number, and here it makes that number the result, so a command can ask which number a name
    // has. Without the bit the name itself is read, and the target must then be a text.
    Game_EventRunner& runner = a.Runner;
    if (a.Option & nameBit) {
        if (!IsNumericVariableId(target)) ShowErrorTexts(LookupMessageText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"), Location(), "");
        else WriteCombinedInt(runner, a.Operator(), target, number);
        return;
    }
    if (IsNumericVariableId(target)) ShowErrorTexts(FillMessage(refusal, {MessageNumber(target)}), Location(), "");
    else WriteCombinedText(runner, a.Operator(), target, ExpandForRunner(runner, name));
}

// Gives the number of entries of a type, or its number of fields when the field argument is -1. A
// value of -1 stands for a type that does not exist and ends in the error window.
void ReadCount(DatabaseCommandArguments& a, int32_t target) {
    const Game_Database& database = DatabaseOfKind(a.Kind);
    const bool typeExists = a.Type >= 0 && size_t(a.Type) < database.tables.size();
    int32_t value = GetDatabaseDataCount(database, a.Type);
    // A system type 2 with 35 entries reads as 25. The test for value >= 0 keeps the -1 of a
    // missing type from becoming -11, which would slip past the check below and be written as a
    // count.
    if (a.Kind == DATABASE_COMMAND_SYSTEM && value >= 0 && a.Type >= 1 && a.Type <= 3) value -= SYSTEM_RESERVED_ENTRIES;
    // The field count replaces the entry count, reserved entries and all. The missing type is
    // turned into -1 here so that both counts are refused in the same place.
    if (CommandArgument(a.Command, 3) == SPECIAL_COUNT) value = typeExists ? GetDatabaseFieldCount(database, a.Type) : -1;
    if (value == -1) {
        ShowErrorTexts(LookupMessageText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
             FillMessage(TypeLabelFormat(a.Kind), {MessageNumber(a.Type)}), Location());
        return;
    }
    WriteCombinedInt(a.Runner, a.Operator(), target, value);
}

// The counterpart of WriteIntoDatabase, with the same order of refusals, but the cell may be in
// any of the three databases and the target is a variable.
void ReadCell(DatabaseCommandArguments& a, int32_t target) {
    Game_EventRunner& runner = a.Runner;
    if (a.Type < 0) ShowErrorTexts(LookupMessageText(u"DB操作：タイプ番号がマイナスです！"), Location(), "");
    if (a.Data < 0) ShowNegativeData(a.Data);
    if (a.Field < 0) {
        ShowErrorTexts(LookupMessageText(u"DB操作：内容番号がマイナスです！"), Location(), "");
        return;
    }
    if (a.Type < 0 || a.Data < 0) return;
    if (!CheckEncodableCell(DatabaseOfKind(a.Kind), a.Type, a.Data, a.Field)) return;
    const int32_t cell = DatabaseCellIdentifier(a.Kind, a.Type, a.Data, a.Field);
    if (IsNumericVariableId(cell)) {
        if (!IsNumericVariableId(target)) {
            ShowErrorTexts(LookupMessageText(u"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
                 FillMessage(LookupMessageText(u"代入先 %d 代入元 %d"), {MessageNumber(target), MessageNumber(cell)}), Location());
        } else {
            WriteCombinedInt(runner, a.Operator(), target, ResolveIntArgument(runner, cell));
        }
    } else if (IsNumericVariableId(target)) {
        ShowErrorTexts(FillMessage(LookupMessageText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"),
                         {MessageNumber(cell), MessageNumber(target)}),
             Location(), "");
    } else {
        // The text is expanded when it is read, so codes stored in a cell take the values they
        // have for this runner now.
        WriteCombinedText(runner, a.Operator(), target, ExpandForRunner(runner, ResolveStringArgument(runner, cell)));
    }
}

void ReadIntoVariable(DatabaseCommandArguments& a) {
    const int32_t argument = CommandArgument(a.Command, 5);
    // With an indirect source the argument's value names the variable to write to.
    const int32_t target = a.Source() == SOURCE_INDIRECT ? ResolveIntArgument(a.Runner, argument) : argument;
    // The special numbers are looked for in the arguments as written, not in their resolved
    // values. A variable that happens to hold -3 therefore ends in ReadCell and is reported as a
    // negative number.
    const int32_t literalData = CommandArgument(a.Command, 2);
    const int32_t literalField = CommandArgument(a.Command, 3);
    const Game_Database& database = DatabaseOfKind(a.Kind);
    // Both being -3 asks for the type's name and has to be tested first, since either branch below
    // would also match it. A -3 in the field place alone asks for the entry's name, and in the
    // entry place alone for the field's name.
    if (literalData == SPECIAL_NAME && literalField == SPECIAL_NAME) {
        ReadNameOrNumber(a, target, DATABASE_OPTION_TYPE_NAME,
                         LookupMessageText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)"),
                         GetDatabaseTypeName(database, a.Type), a.Type);
    } else if (literalField == SPECIAL_NAME) {
        ReadNameOrNumber(a, target, DATABASE_OPTION_DATA_NAME,
                         LookupMessageText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)"),
                         GetDatabaseDataName(database, a.Type, a.Data, 0), a.Data);
    } else if (literalData == SPECIAL_NAME) {
        ReadNameOrNumber(a, target, DATABASE_OPTION_FIELD_NAME,
                         LookupMessageText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)"),
                         FillFieldNumbers(GetDatabaseFieldName(database, a.Type, a.Field), a.Field), a.Field);
    } else if (literalData == SPECIAL_COUNT || literalField == SPECIAL_COUNT) {
        ReadCount(a, target);
    } else {
        ReadCell(a, target);
    }
}

void RemoveEntries(int32_t type, int32_t data, int32_t n) {
    const int32_t count = GetDatabaseDataCount(ChangeableDatabase, type);
    // Asking for more than is left removes up to the end: with 10 entries, data 7 and n 5, n
    // becomes 3. The names and the index below use this shortened n too, so all three stay in
    // step.
    if (n >= count - data) n = count - data;
    // A type without entries or one that does not exist stops here, which is what allows the table
    // to be indexed without a further check.
    if (type < 0 || data < 0 || n < 0 || count <= 0 || data >= count) return;
    // Every later entry moves down by n places, in order; the last n go.
    auto& entries = ChangeableDatabase.tables[size_t(type)].entries;
    // With 10 entries, data 2 and n 3, entries 5-9 move to 2-6 and the list is cut to 7. The walk
    // has to go upwards: each place is read as a source before it is written over as a
    // destination.
    for (size_t to = size_t(data); to + size_t(n) < entries.size(); ++to) entries[to].MoveAssign(std::move(entries[to + size_t(n)]));
    entries.resize(entries.size() - size_t(n));
    if (size_t(type) < ChangeableDatabase.types.size()) {
        auto& names = ChangeableDatabase.types[size_t(type)].dataNames;
        // The list of names may be shorter than the list of entries, so both ends of the erased
        // range are held to its size. With 4 names, data 2 and n 3, just names 2 and 3 go.
        const size_t first = std::min(names.size(), size_t(data));
        names.erase(names.begin() + long(first), names.begin() + long(std::min(names.size(), size_t(data) + size_t(n))));
    }
    ShiftDatabaseNameIndex(DATABASE_COMMAND_CHANGEABLE, type, data, -n);
}

void CopyEntry(int32_t type, int32_t data, int32_t from) {
    // A negative source counts as entry 0.
    from = std::max(from, 0);
    const int32_t count = GetDatabaseDataCount(ChangeableDatabase, type);
    const bool typeExists = type >= 0 && size_t(type) < ChangeableDatabase.tables.size();
    // The destination may lie beyond the present end, up to entry 9999, but the source must exist.
    // As from is at least 0 here, an empty type is refused too.
    if (!typeExists || data < 0 || data >= DATABASE_ENTRY_LIMIT || from >= count) {
        ShowErrorTexts(LookupMessageText(u"DB操作：データのコピー　コピー元かコピー先のデータ番号が範囲外です"),
             FillMessage(LookupMessageText(u"タイプ%d データ%d → データ%d"), {MessageNumber(type), MessageNumber(from), MessageNumber(data)}),
             Location());
        return;
    }
    // Taken before the type may grow: growing moves its entries.
    const Game_DatabaseData copy = ChangeableDatabase.tables[size_t(type)].entries[size_t(from)];
    // With 5 entries and data 8, the type is made 9 entries long so that the destination exists.
    if (data >= count) CheckDatabaseType(ChangeableDatabase, type, data + 1);
    ChangeableDatabase.tables[size_t(type)].entries[size_t(data)].CopyAssign(copy);
}

// ---------------------------------------------------------------------------
// A read of an integer cell into a plain variable keeps the cells with the
// command, as the pre-compiled form does: its entry's (a literal or a plain
// variable), the database cell found for that entry and the target's. They
// are found again when the storage generation moves on (whatever may move a
// cell moves it on), when the command's arguments change, or when the entry
// names another cell; the read then runs as the ordinary path would. Any
// other read, or a cell that does not exist now (which the ordinary path
// reports, or lengthens the type for), takes the ordinary path.

constexpr int32_t KEPT_READ_OPTION_BITS = 0xF | DATABASE_OPTION_TYPE_NAME | DATABASE_OPTION_DATA_NAME |
                                          DATABASE_OPTION_FIELD_NAME;
// KeepReadCells copies this many arguments into the array without a bounds check of its own.
static_assert(std::size(Game_CommandRunCache().OperandArguments) >= KEPT_DATABASE_READ_ARGUMENTS);

// Type and field must be literal numbers, because the kept path takes them straight from the
// stored arguments and does not resolve them at each run. Only the entry may come from a variable.
bool IsKeptReadCoordinate(int32_t argument, int32_t limit) {
    return argument >= 0 && argument < limit && argument < VARIABLE_ID_LITERAL_END;
}

// Works out whether the command can use kept cells and, if so, finds the entry's and the target's.
// Arguments 1-5 land in OperandArguments 0-4, so [0] is the type, [2] the field, [3] the option
// word and [4] the target; the other users of the cache rely on these places.
[[gnu::noinline]] void KeepReadCells(const Game_EventCommand& command, Game_CommandRunCache& cache) {
    for (size_t i = 0; i < KEPT_DATABASE_READ_ARGUMENTS; ++i) cache.OperandArguments[i] = CommandArgument(command, i + 1);
    // Generation and form are recorded before the command is judged. A command that does not fit
    // thus also counts as current, with a null Target, and is turned away next time without being
    // examined again.
    cache.OperandGeneration = StorageShapeGeneration();
    cache.OperandForm = OPERAND_FORM_ORDINARY;
    cache.Target = nullptr;
    cache.Cell = nullptr;
    const int32_t option = CommandArgument(command, 4);
    const int32_t kind = (option >> 8) & 15;
    // Served are reads with source 0, without name bits, from kinds 0-2.
    if (((option >> 12) & 15) != DIRECTION_INTO_VARIABLE || (option & KEPT_READ_OPTION_BITS) != SOURCE_VALUE ||
        kind > DATABASE_COMMAND_USER)
        return;
    if (!IsKeptReadCoordinate(CommandArgument(command, 1), DATABASE_CELL_TYPE_LIMIT) ||
        !IsKeptReadCoordinate(CommandArgument(command, 3), DATABASE_CELL_FIELD_LIMIT))
        return;
    const int32_t entry = CommandArgument(command, 2);
    // Left points at where the entry number is held, so a variable entry is followed to its value
    // at each run.
    cache.Left = PlainOperandCell(entry, entry < VARIABLE_ID_LITERAL_END, &cache.LeftLiteral);
    // Target is set last and only with a Left. A non-null Target is therefore proof that Left may
    // be read, which ReadOnKeptCells and StepKeptDatabaseRead both depend on.
    if (cache.Left) cache.Target = PlainVariableCell(CommandArgument(command, 5));
}

bool KeptReadCurrent(const Game_EventCommand& command, const Game_CommandRunCache& cache) {
    // The form is compared as well because the pre-compiled commands keep their own cells in the
    // same fields.
    if (cache.OperandGeneration != StorageShapeGeneration() || cache.OperandForm != OPERAND_FORM_ORDINARY) return false;
    return KeptArgumentsMatch(command, cache.OperandArguments, KEPT_DATABASE_READ_ARGUMENTS);
}

// The database cell of the entry, kept for the entry it was found for.
int32_t* KeptReadCell(Game_CommandRunCache& cache, int32_t entry) {
    // A loop over entries changes the number each time and searches again; a repeated entry reuses
    // the pointer, which holds as long as the generation checked by the caller does.
    if (cache.Cell && cache.CellEntry == entry) return cache.Cell;
    cache.Cell = nullptr;
    // Out of range, the entry is left to the ordinary path, which reports it. Cell is already
    // cleared, so no pointer of an earlier entry remains.
    if (entry < 0 || entry >= DATABASE_ENTRY_LIMIT) return nullptr;
    const int32_t kind = (cache.OperandArguments[3] >> 8) & 15;
    cache.Cell = GetDatabaseIntCellAddress(DatabaseOfKind(kind), cache.OperandArguments[0], entry, cache.OperandArguments[2]);
    cache.CellEntry = entry;
    return cache.Cell;
}

// False when the read is not one the kept cells serve (the ordinary path
// runs it).
bool ReadOnKeptCells(const Game_EventCommand& command) {
    // The cache is refreshed before anything in it is followed, as pointers from an older
    // generation may no longer be valid. Every return of false comes before the target is written,
    // so the ordinary path can still run the command from its start.
    Game_CommandRunCache& cache = command.Run;
    if (!KeptReadCurrent(command, cache)) KeepReadCells(command, cache);
    if (!cache.Target) return false;
    const int32_t* cell = KeptReadCell(cache, *cache.Left);
    if (!cell) return false;
    ReadIntoKeptTarget(cache, cell);
    NoteStorageShapeKept();
    return true;
}

// Every other use of the command, out of line: the kept cells' path stays
// small.
[[gnu::noinline]] uint8_t RunDatabaseCommandAsWritten(Game_EventRunner& runner, const Game_EventCommand& command) {
    // Arguments 1-3 are resolved once here, in the runner's context, and the handlers use these
    // numbers; they go back to the raw arguments to recognise the special values.
    DatabaseCommandArguments a{runner, command, CommandArgument(command, 4), 0,
                               ResolveIntArgument(runner, CommandArgument(command, 1)),
                               ResolveIntArgument(runner, CommandArgument(command, 2)),
                               ResolveIntArgument(runner, CommandArgument(command, 3))};
    a.Kind = (a.Option >> 8) & 15;
    // Kinds 3-15 end the command without a window. The test is needed because DatabaseOfKind would
    // take them for the changeable database.
    if (a.Kind > DATABASE_COMMAND_USER) return COMMAND_DONE;
    if (!LookUpDatabaseNames(runner, command, a.Option, a.Kind, &a.Type, &a.Data, &a.Field)) return COMMAND_DONE;
    const int32_t direction = (a.Option >> 12) & 15;
    if (direction == DIRECTION_INTO_DATABASE) WriteIntoDatabase(a);
    else if (direction == DIRECTION_INTO_VARIABLE) ReadIntoVariable(a);
    return COMMAND_DONE;
}

}  // namespace

uint8_t RunDatabaseCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    if (ReadOnKeptCells(command)) return COMMAND_DONE;
    return RunDatabaseCommandAsWritten(runner, command);
}

// Inserts, removes or copies entries of the changeable database. Argument 5 is the number of
// entries for an insertion or removal, but the number of the source entry for a copy.
uint8_t RunDatabaseDataCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t option = CommandArgument(command, 4);
    int32_t type = ResolveIntArgument(runner, CommandArgument(command, 1));
    int32_t data = ResolveIntArgument(runner, CommandArgument(command, 2));
    if (((option >> 8) & 15) != DATABASE_COMMAND_CHANGEABLE) {
        ShowErrorTexts(LookupMessageText(u"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"), Location(), "");
        return COMMAND_DONE;
    }
    int32_t unusedField = 0;
    // The field name bit is masked out, as these operations work on whole entries and have no
    // field to look up.
    if (!LookUpDatabaseNames(runner, command, option & (DATABASE_OPTION_TYPE_NAME | DATABASE_OPTION_DATA_NAME),
                             DATABASE_COMMAND_CHANGEABLE, &type, &data, &unusedField)) {
        return COMMAND_DONE;
    }
    // These windows do not end the command; RemoveEntries and CopyEntry refuse negative numbers
    // themselves.
    if (type < 0) ShowErrorTexts(LookupMessageText(u"DB操作：タイプ番号がマイナスです！"), Location(), "");
    if (data < 0) ShowNegativeData(data);
    int32_t n = ResolveIntArgument(runner, CommandArgument(command, 5));
    switch ((option >> 12) & 15) {
        case DATA_INSERT: {
            if (n <= 0) break;
            const int32_t count = GetDatabaseDataCount(ChangeableDatabase, type);
            // The insertion is cut to what the type can still take: with 9990 entries, a request
            // for 50 adds 10.
            if (n >= DATABASE_ENTRY_LIMIT - count) n = DATABASE_ENTRY_LIMIT - count;
            // The name index moves only when the insertion succeeded, or its numbers would no
            // longer match the entries. RemoveEntries makes the opposite shift.
            if (AddDatabaseData(type, data, n)) ShiftDatabaseNameIndex(DATABASE_COMMAND_CHANGEABLE, type, data, n);
            break;
        }
        case DATA_REMOVE:
            if (n > 0) RemoveEntries(type, data, n);
            break;
        // Here n is an entry number, so 0 is valid and is not held back as it is for the other
        // two.
        case DATA_COPY: CopyEntry(type, data, n); break;
        default: break;
    }
    return COMMAND_DONE;
}

bool CombineDatabaseValue(int32_t op, int32_t x, int32_t y, int32_t* result) {
    // Sums, differences and products go through unsigned numbers, since signed overflow is
    // undefined in C++. INT32_MAX + 1 thus gives INT32_MIN.
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    switch (op) {
        case 0: *result = y; return true;
        case 1: *result = int32_t(ux + uy); return true;
        case 2: *result = int32_t(ux - uy); return true;
        case 3: *result = int32_t(ux * uy); return true;
        // The low 32 bits of a product are the same for signed and unsigned factors, so negative
        // values come out right.
        case 4: *result = y == -1 ? int32_t(0u - ux) : x / (y == 0 ? 1 : y); return true;
        // Division by -1 is a negation done unsigned, because INT32_MIN / -1 does not fit in 32
        // bits; it wraps to INT32_MIN. Other quotients are cut towards zero: -7 / 2 is -3.
        case 5: *result = (y == 0 || y == -1) ? 0 : x % y; return true;
        // A remainder by 0 or -1 is 0 without dividing, as either could trap. The sign follows x:
        // -7 mod 2 is -1.
        case 6: *result = std::max(x, y); return true;
        case 7: *result = std::min(x, y); return true;
        default: return false;
    }
}

Game_Database& DatabaseOfKind(int32_t kind) {
    switch (kind) {
        case DATABASE_COMMAND_SYSTEM: return SystemDatabase;
        case DATABASE_COMMAND_USER: return UserDatabase;
        default: return ChangeableDatabase;
    }
}

int32_t DatabaseCellIdentifier(int32_t kind, int32_t type, int32_t data, int32_t field) {
    const int32_t base = kind == DATABASE_COMMAND_SYSTEM ? VARIABLE_ID_SYSTEM_DATABASE
                         : kind == DATABASE_COMMAND_USER ? VARIABLE_ID_USER_DATABASE
                                                         : VARIABLE_ID_CHANGEABLE_DATABASE;
    // Type 3, entry 12, field 5 give base + (3 * 10000 + 12) * 100 + 5 = base + 3001205. The
    // largest offset is 99999999, so each database takes up a span of 100 million identifiers.
    return base + (type * DATABASE_ENTRY_LIMIT + data) * DATABASE_CELL_FIELD_LIMIT + field;
}

bool CheckEncodableCell(const Game_Database& database, int32_t type, int32_t data, int32_t field) {
    // Only the upper limits are tested; WriteIntoDatabase and ReadCell have turned away negative
    // numbers before they call this.
    if (type < DATABASE_CELL_TYPE_LIMIT && data < DATABASE_ENTRY_LIMIT && field < DATABASE_CELL_FIELD_LIMIT) return true;
    // The database layer's own report of a missing cell; no such cell is
    // read, as none can exist at these coordinates through an identifier.
    if (type >= DATABASE_CELL_TYPE_LIMIT) GetDatabaseInt(database, type, 0, 0);
    else if (data >= DATABASE_ENTRY_LIMIT) GetDatabaseInt(database, type, data, 0);
    else GetDatabaseInt(database, type, 0, field);
    DatabaseErrorFlag = 1;
    return false;
}

void ShowNegativeData(int32_t data) {
    ShowErrorTexts(FillMessage(LookupMessageText(u"DB操作：データ番号がマイナスです！ => データ %d"), {MessageNumber(data)}), Location(), "");
}

bool LookUpDatabaseNames(const Game_EventRunner& runner, const Game_EventCommand& command, int32_t option, int32_t kind,
                         int32_t* type, int32_t* data, int32_t* field) {
    constexpr size_t NAMED_TEXT_COUNT = 4;
    if ((option & (DATABASE_OPTION_TYPE_NAME | DATABASE_OPTION_DATA_NAME | DATABASE_OPTION_FIELD_NAME)) == 0) return true;
    // With fewer than four texts the name bits are ignored and the numbers stay as they were
    // given, which counts as success.
    if (CommandTextCount(command) < NAMED_TEXT_COUNT || kind < 0 || kind >= DATABASE_INDEX_SLOTS) return true;
    // The type is looked up first because entry and field names are kept per type: the later
    // searches go through the index of the type found here.
    if (option & DATABASE_OPTION_TYPE_NAME) {
        const auto& index = DatabaseTypeNameIndex[kind];
        const auto found = index.find(CommandText(command, 2));
        if (found == index.end()) {
            ShowErrorTexts(LookupMessageText(u"【DB操作】 以下のタイプ名は存在しません"), CommandText(command, 2), Location());
            return false;
        }
        *type = found->second;
    }
    const auto findIn = [&](const std::vector<DatabaseNameMap>& indexes, const std::string& name, int32_t* number) {
        // The type is read at the time of the call, so it may be one found by name just before or
        // a number from the arguments. One outside the index counts as a name not found.
        if (*type < 0 || size_t(*type) >= indexes.size()) return false;
        const auto found = indexes[size_t(*type)].find(name);
        if (found == indexes[size_t(*type)].end()) return false;
        *number = found->second;
        return true;
    };
    if ((option & DATABASE_OPTION_DATA_NAME) && !findIn(DatabaseDataNameIndex[kind], CommandText(command, 3), data)) {
        ShowErrorTexts(FillMessage(LookupMessageText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません"), {MessageNumber(*type)}),
             CommandText(command, 3), Location());
        // The type may already have been replaced by now. The callers end the command on false, so
        // the partly changed numbers go unused.
        return false;
    }
    if ((option & DATABASE_OPTION_FIELD_NAME) && !findIn(DatabaseFieldNameIndex[kind], CommandText(command, 4), field)) {
        ShowErrorTexts(FillMessage(LookupMessageText(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"),
                         {MessageNumber(*type), MessageNumber(*data)}),
             CommandText(command, 4), Location());
        return false;
    }
    return true;
}
