/*
 * Reads and writes single database cells by type, data and field number, and resolves the names
 * shown for them. A cell read first passes CheckCell, which reports a wrong number in an error
 * window and raises DatabaseErrorFlag; CellSlot then turns the field's code into a slot of the
 * entry's integer or text list. Writes go to CellSlot directly, so a wrong number there gives
 * false without a window. Nothing here sets the flag back to 0.
 */
#include "data/DatabaseAccess.h"

#include "data/DataHooks.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"

int32_t DatabaseErrorFlag = 0;

namespace {

// Bounds the hops from type to type in GetDatabaseDataName, as types that take their names from
// each other would otherwise recurse without end.
constexpr int32_t MAX_NAME_DEPTH = 50;
constexpr const char* ERROR_TEXT = "<<ERROR>>";

const char* DatabaseLabel(const Game_Database& database) {
    switch (database.kind) {
        case DATABASE_KIND_USER: return LookupMessageText(u"ユーザDB");
        case DATABASE_KIND_CHANGEABLE: return LookupMessageText(u"可変DB");
        case DATABASE_KIND_SYSTEM: return LookupMessageText(u"システムDB");
        default: return "Error DB";
    }
}

void Report(const std::string& line1, const std::string& line2, const std::string& line3) {
    ShowErrorWindow(line1.c_str(), line2.c_str(), line3.c_str());
    DatabaseErrorFlag = 1;
}

// Only the changeable kind is tested: another database without tables goes on to the type check
// and is reported there as a wrong type number.
bool ReportMissingChangeable(const Game_Database& database) {
    if (database.kind != DATABASE_KIND_CHANGEABLE || !database.tables.empty()) return false;
    Report(LookupMessageText(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
           LookupMessageText(u"※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
           DataHooks.EventLocation());
    return true;
}

bool InRange(int32_t index, size_t size) { return index >= 0 && size_t(index) < size; }

enum class CellCheck { Missing, Type, Data, Field, Valid };

// The checks of a read, in their order; reports all but a valid cell.
CellCheck CheckCell(const Game_Database& database, int32_t type, int32_t data, int32_t field) {
    // Comes first, since with no tables every type number would fail the next check and give the
    // wrong message.
    if (ReportMissingChangeable(database)) return CellCheck::Missing;
    // Looked up only for a report: every read of a cell passes here.
    const auto label = [&database] { return std::string(DatabaseLabel(database)); };
    if (!InRange(type, database.tables.size())) {
        Report(FillMessage(LookupMessageText(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), {label(), MessageNumber(type)}),
               DataHooks.EventLocation(), "");
        return CellCheck::Type;
    }
    const Game_DatabaseTable& table = database.tables[size_t(type)];
    // Data is checked before field, so a read with both wrong counts as Data, and GetDatabaseInt
    // then answers with a default.
    if (!InRange(data, table.entries.size())) {
        Report(FillMessage(LookupMessageText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                           {label(), MessageNumber(type), MessageNumber(data)}),
               DataHooks.EventLocation(), "");
        return CellCheck::Data;
    }
    if (!InRange(field, table.fieldCodes.size())) {
        Report(LookupMessageText(u"エラー：存在しない内容番号を読みに行っています"),
               FillMessage(LookupMessageText(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"),
                           {label(), MessageNumber(type), MessageNumber(data), MessageNumber(field),
                            MessageNumber(int32_t(table.fieldCodes.size()))}),
               DataHooks.EventLocation());
        return CellCheck::Field;
    }
    return CellCheck::Valid;
}

// The slot of an existing cell of the kind (1 integer, 2 text), or -1.
int32_t CellSlot(const Game_Database& database, int32_t type, int32_t data, int32_t field, int32_t kind) {
    if (!InRange(type, database.tables.size())) return -1;
    const Game_DatabaseTable& table = database.tables[size_t(type)];
    if (!InRange(data, table.entries.size()) || !InRange(field, table.fieldCodes.size())) return -1;
    const int32_t code = table.fieldCodes[size_t(field)];
    // A field of the other kind gives -1 without a report, even when CheckCell found the cell
    // valid.
    if (DatabaseCodeKind(code) != kind) return -1;
    // Code 2003 is text slot 3: 2003 % 1000 = 3.
    const int32_t slot = code % 1000;
    const Game_DatabaseData& entry = table.entries[size_t(data)];
    // Each entry holds its own lists, which may be shorter than the field codes imply, so the slot
    // is tested against this entry.
    return InRange(slot, kind == 1 ? entry.ints.size() : entry.texts.size()) ? slot : -1;
}

// The ten-thousands of the mode choose the database. Null comes back for a mode outside these
// ranges and also for a link that was not set.
const Game_Database* ReferencedDatabase(const Game_Database& database, int32_t mode) {
    if (mode >= 10000 && mode <= 19999) return database.systemDatabase;
    if (mode >= 20000 && mode <= 29999) return database.userDatabase;
    if (mode >= 30000 && mode <= 39999) return database.changeableDatabase;
    return nullptr;
}

}  // namespace

int32_t GetDatabaseInt(const Game_Database& database, int32_t type, int32_t data, int32_t field) {
    const CellCheck check = CheckCell(database, type, data, field);
    if (check == CellCheck::Data) {
        // The field's initial value, where the description has one.
        if (!InRange(type, database.types.size())) return 0;
        // CheckCell stopped at the data number, so the field is still untested and is checked here
        // against the defaults list.
        const std::vector<int32_t>& defaults = database.types[size_t(type)].fieldDefaults;
        return InRange(field, defaults.size()) ? defaults[size_t(field)] : 0;
    }
    if (check != CellCheck::Valid) return 0;
    // Reading a text field as an integer ends here with 0 and no report.
    const int32_t slot = CellSlot(database, type, data, field, 1);
    return slot < 0 ? 0 : database.tables[size_t(type)].entries[size_t(data)].ints[size_t(slot)];
}

std::string GetDatabaseString(const Game_Database& database, int32_t type, int32_t data, int32_t field, std::string* copyTo) {
    // On either error return copyTo keeps its old content.
    if (CheckCell(database, type, data, field) != CellCheck::Valid) return ERROR_TEXT;
    const int32_t slot = CellSlot(database, type, data, field, 2);
    if (slot < 0) return ERROR_TEXT;
    const std::string& text = database.tables[size_t(type)].entries[size_t(data)].texts[size_t(slot)];
    // The target may be the cell itself, which then needs no copy.
    if (copyTo != nullptr && copyTo != &text) *copyTo = text;
    return text;
}

bool SetDatabaseInt(Game_Database& database, int32_t type, int32_t data, int32_t field, int32_t value) {
    // True here means the failure was already reported, not that a value was stored; false is left
    // for a cell that does not exist or has the other kind.
    if (ReportMissingChangeable(database)) return true;
    int32_t* cell = GetDatabaseIntCellAddress(database, type, data, field);
    if (cell == nullptr) return false;
    *cell = value;
    return true;
}

bool SetDatabaseString(Game_Database& database, int32_t type, int32_t data, int32_t field, const std::string& text) {
    if (ReportMissingChangeable(database)) return true;
    const int32_t slot = CellSlot(database, type, data, field, 2);
    if (slot < 0) return false;
    database.tables[size_t(type)].entries[size_t(data)].texts[size_t(slot)] = text;
    return true;
}

// The pointer leads into the entry's own storage, so it must not be kept across a change to the
// number of tables or entries.
int32_t* GetDatabaseIntCellAddress(Game_Database& database, int32_t type, int32_t data, int32_t field) {
    const int32_t slot = CellSlot(database, type, data, field, 1);
    return slot < 0 ? nullptr : &database.tables[size_t(type)].entries[size_t(data)].ints[size_t(slot)];
}

// An unknown type and a type without entries both give -1, so 0 is never returned.
int32_t GetDatabaseDataCount(const Game_Database& database, int32_t type) {
    if (!InRange(type, database.tables.size()) || database.tables[size_t(type)].entries.empty()) return -1;
    return int32_t(database.tables[size_t(type)].entries.size());
}

int32_t GetDatabaseFieldCount(const Game_Database& database, int32_t type) {
    return InRange(type, database.tables.size()) ? int32_t(database.tables[size_t(type)].fieldCodes.size()) : 0;
}

std::string GetDatabaseTypeName(const Game_Database& database, int32_t type) {
    if (!InRange(type, database.types.size())) return LookupMessageText(u"×NoData");
    return database.types[size_t(type)].name;
}

std::string GetDatabaseFieldName(const Game_Database& database, int32_t type, int32_t field) {
    if (!InRange(type, database.types.size())) return LookupMessageText(u"×NoData");
    const std::vector<std::string>& names = database.types[size_t(type)].fieldNames;
    return InRange(field, names.size()) ? names[size_t(field)] : std::string(LookupMessageText(u"×NoData"));
}

// The type's nameMode picks the source: 0 the description's own list, 1 the entry's first text, 2
// an earlier type, 10000 to 39999 a type of a linked database. Each hop adds 1 to depth.
std::string GetDatabaseDataName(const Game_Database& database, int32_t type, int32_t data, int32_t depth) {
    if (depth > MAX_NAME_DEPTH) return LookupMessageText(u"×LoopError");
    const char* noData = LookupMessageText(u"×NoData");
    // Descriptions and tables are separate lists that may differ in length, so the type must exist
    // in both.
    if (!InRange(type, database.types.size()) || !InRange(data, database.types[size_t(type)].dataNames.size()) ||
        !InRange(type, database.tables.size())) {
        return noData;
    }
    const int32_t mode = database.tables[size_t(type)].nameMode;
    if (mode == 0) return database.types[size_t(type)].dataNames[size_t(data)];
    if (mode == 1) {
        const std::vector<Game_DatabaseData>& entries = database.tables[size_t(type)].entries;
        if (!InRange(data, entries.size()) || entries[size_t(data)].texts.empty()) return {};
        return entries[size_t(data)].texts[0];
    }
    if (mode == 2) {
        // Walks back to the nearest type that does not itself use mode 2: if types 4 and 5 do and
        // type 3 does not, type 5 takes its names from type 3. The target lies below a type
        // already checked, so only the data number needs a new test.
        int32_t target = type - 1;
        while (target >= 0 && database.tables[size_t(target)].nameMode == 2) --target;
        if (target < 0 || !InRange(data, database.types[size_t(target)].dataNames.size())) return noData;
        return GetDatabaseDataName(database, target, data, depth + 1);
    }
    const Game_Database* referenced = ReferencedDatabase(database, mode);
    if (referenced == nullptr) return {};
    // Mode 30012 means type 12 of the changeable database.
    const int32_t target = mode % 10000;
    // The last test stops a type that refers straight to itself, such as user type 3 with mode
    // 20003. Longer circles pass it and end at the depth limit.
    if (InRange(target, referenced->types.size()) && InRange(data, referenced->types[size_t(target)].dataNames.size()) &&
        InRange(target, referenced->tables.size()) && referenced->tables[size_t(target)].nameMode != mode) {
        return GetDatabaseDataName(*referenced, target, data, depth + 1);
    }
    return noData;
}
