// Code 251: a run of entries of one database type to or from a CSV file below
// the program's folder.
#include <algorithm>
#include <string>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseCsv.h"
#include "data/DatabaseEntries.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/CommandTable.h"
#include "interpreter/DatabaseCommandShared.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "common/FileHelpers.h"

namespace {

enum : int32_t {
    CSV_READ = 0,
    CSV_WRITE = 1,
};


// Clips the run by subtracting, so a huge n cannot overflow a sum: with 10 entries, first 8 and n
// 5, 5 >= 2 leaves n at 2.
void WriteCsv(Game_Database& database, const std::string& path, int32_t type, int32_t first, int32_t n) {
    const int32_t count = GetDatabaseDataCount(database, type);
    if (n >= count - first) n = count - first;
    CreateFolderPath(path, StringCommandHooks.ProgramFolder());
    // A run that starts at or past the type's end still writes the header.
    ExportDatabaseCsv(database, StringCommandHooks.ProgramFolder() + path, type, first, std::max(n, 0));
}

// A run that reaches the type's end takes two passes: the result of the pass with false sizes the
// type, and the pass with true follows once there is room. With 10 entries, first 8 and 5
// supplied, needed is 13, so the type is checked for 13 before the second pass.
void ReadCsv(Game_Database& database, const std::string& path, int32_t type, int32_t first, int32_t n) {
    const std::string full = StringCommandHooks.ProgramFolder() + path;
    if (int64_t(first) + n >= GetDatabaseDataCount(database, type)) {
        const int32_t supplied = ImportDatabaseCsv(database, full, type, first, n, false);
        // No type is lengthened to or past its entry limit.
        const int64_t needed = std::min<int64_t>(int64_t(first) + supplied, DATABASE_ENTRY_LIMIT);
        if (needed >= GetDatabaseDataCount(database, type)) CheckDatabaseType(database, type, int32_t(needed));
    }
    // The caller lets through only a first below the limit and a positive n, so the capped count
    // is at least 1.
    ImportDatabaseCsv(database, full, type, first, std::min<int64_t>(n, DATABASE_ENTRY_LIMIT - int64_t(first)), true);
}

}  // namespace

// The dispatcher's row for this handler counts as one that may move storage cells, which matters
// because a read can lengthen a type.
uint8_t RunDatabaseCsvCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t option = CommandArgument(command, 4);
    // Bits 8 to 11 pick the database and bits 12 to 15 the direction: 0x1200 gives kind 2 here and
    // direction 1, a write, further down.
    const int32_t kind = (option >> 8) & 15;
    int32_t type = ResolveIntArgument(runner, CommandArgument(command, 1));
    int32_t first = ResolveIntArgument(runner, CommandArgument(command, 2));
    const std::string location = DataHooks.EventLocation();
    if (kind > DATABASE_COMMAND_USER) {
        ShowErrorTexts(LookupMessageText(u"DB操作：CSV読み書き　データベース指定がおかしいです"), location, "");
        return COMMAND_DONE;
    }
    int32_t unusedField = 0;
    if (!LookUpDatabaseNames(runner, command, option & (DATABASE_OPTION_TYPE_NAME | DATABASE_OPTION_DATA_NAME), kind, &type,
                             &first, &unusedField)) {
        return COMMAND_DONE;
    }
    // These two checks only report. The command goes on, and the range check ahead of the transfer
    // is what stops it.
    if (type < 0) ShowErrorTexts(LookupMessageText(u"DB操作：タイプ番号がマイナスです！"), location, "");
    if (first < 0) ShowNegativeData(first);
    const int32_t n = ResolveIntArgument(runner, CommandArgument(command, 5));
    if (n <= 0) return COMMAND_DONE;
    const std::string path =
        StringCommandHooks.RestoreEscapeCodes(ExpandForRunner(runner, CommandText(command, 1)));
    // Checked after expansion, because variable values can change the path, and before either
    // direction touches a file or folder.
    if (!IsSafeRelativePath(1, path)) {
        ShowErrorTexts(LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), path, location);
        return COMMAND_DONE;
    }
    Game_Database& database = DatabaseOfKind(kind);
    // Nothing moves for a type that is not there or entries below 0 or at
    // the entry limit.
    if (type < 0 || size_t(type) >= database.tables.size() || first < 0 || first >= DATABASE_ENTRY_LIMIT) return COMMAND_DONE;
    // A direction other than read or write does nothing.
    const int32_t direction = (option >> 12) & 15;
    if (direction == CSV_WRITE) WriteCsv(database, path, type, first, n);
    else if (direction == CSV_READ) ReadCsv(database, path, type, first, n);
    return COMMAND_DONE;
}
