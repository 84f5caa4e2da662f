/*
 * Fills the global system, user and changeable databases from their files and keeps, for each,
 * maps from type, data and field names to numbers. Loading replaces the database objects, so
 * BuildDatabaseNameIndex has to run afterwards: it links the databases again and then rebuilds
 * every map from the tables. While the changeable database is still as its files gave it, its
 * layout is copied into separate lists. When entries are later inserted or removed,
 * ShiftDatabaseNameIndex adjusts the numbers in place without a rebuild.
 */
#include "data/DatabaseLoad.h"

#include "data/DatabaseAccess.h"
#include "data/DatabaseEntries.h"
#include "data/DatabaseFile.h"

DatabaseNameMap DatabaseTypeNameIndex[DATABASE_INDEX_SLOTS];
std::vector<DatabaseNameMap> DatabaseDataNameIndex[DATABASE_INDEX_SLOTS];
std::vector<DatabaseNameMap> DatabaseFieldNameIndex[DATABASE_INDEX_SLOTS];
std::vector<std::vector<int32_t>> ChangeableFieldKinds;
std::vector<std::vector<int32_t>> ChangeableFieldDefaults;
// -1 stands for a type that had no entries, so 0 is never stored.
std::vector<int32_t> ChangeableDataCountsAtLoad;

namespace {

// System types 1 to 3 (the sound lists) get this many reserved entries.
constexpr int32_t RESERVED_SOUND_ENTRIES = 10;
constexpr const char* SYSTEM_STEM = "BasicData/SysDataBase";
constexpr const char* USER_STEM = "BasicData/DataBase";
constexpr const char* CHANGEABLE_STEM = "BasicData/CDataBase";

// Has to run before anything alters the changeable tables, since it copies whatever they hold at
// that moment.
void RecordChangeableLayout() {
    const Game_Database& database = ChangeableDatabase;
    ChangeableFieldKinds.assign(database.tables.size(), {});
    ChangeableFieldDefaults.assign(database.tables.size(), {});
    ChangeableDataCountsAtLoad.clear();
    for (size_t i = 0; i < database.tables.size(); ++i) {
        const Game_DatabaseTable& table = database.tables[i];
        ChangeableDataCountsAtLoad.push_back(table.entries.empty() ? -1 : int32_t(table.entries.size()));
        const std::vector<int32_t>* defaults = i < database.types.size() ? &database.types[i].fieldDefaults : nullptr;
        for (size_t k = 0; k < table.fieldCodes.size(); ++k) {
            // The thousands of a field code are its kind: 2003 gives 2, the slot number 3 is
            // dropped.
            ChangeableFieldKinds[i].push_back(table.fieldCodes[k] / 1000);
            // A description with fewer defaults than fields gives 0.
            ChangeableFieldDefaults[i].push_back(defaults != nullptr && k < defaults->size() ? (*defaults)[k] : 0);
        }
    }
}

// The order here fixes what each index slot means. The slot is not checked, so callers must pass 0
// to 2.
Game_Database* SlotDatabase(int32_t slot) {
    Game_Database* databases[DATABASE_INDEX_SLOTS] = {&ChangeableDatabase, &SystemDatabase, &UserDatabase};
    return databases[slot];
}

}  // namespace

bool LoadAllDatabases(bool systemAndUserOnly) {
    SystemDatabase = Game_Database();
    UserDatabase = Game_Database();
    UserDatabase.kind = DATABASE_KIND_USER;
    SystemDatabase.kind = DATABASE_KIND_SYSTEM;
    bool read = LoadDatabaseFiles(&SystemDatabase, SYSTEM_STEM) == 1;
    // The call stands left of `&& read` so that the user files are read even when the system files
    // failed.
    read = LoadDatabaseFiles(&UserDatabase, USER_STEM) == 1 && read;
    for (int32_t type = 1; type <= 3; ++type) {
        int32_t count = -1;
        if (SystemDatabase.tables.size() > size_t(type) && !SystemDatabase.tables[size_t(type)].entries.empty()) {
            count = int32_t(SystemDatabase.tables[size_t(type)].entries.size());
        }
        // With 5 entries the count passed is 15; a missing or empty table starts from -1 and
        // passes 9.
        CheckDatabaseType(SystemDatabase, type, count + RESERVED_SOUND_ENTRIES);
    }
    // Leaves here with the changeable database and its recorded layout untouched.
    if (systemAndUserOnly) return read;
    ChangeableDatabase = Game_Database();
    ChangeableDatabase.kind = DATABASE_KIND_CHANGEABLE;
    read = LoadDatabaseFiles(&ChangeableDatabase, CHANGEABLE_STEM) == 1 && read;
    RecordChangeableLayout();
    return read;
}

bool AllDatabaseFilesPresent() {
    for (const char* stem : {SYSTEM_STEM, USER_STEM, CHANGEABLE_STEM}) {
        if (!DatabaseFilesPresent(stem)) return false;
    }
    return true;
}

void LinkDatabases() {
    for (Game_Database* database : {&SystemDatabase, &UserDatabase, &ChangeableDatabase}) {
        database->systemDatabase = &SystemDatabase;
        database->userDatabase = &UserDatabase;
        database->changeableDatabase = &ChangeableDatabase;
    }
}

void BuildDatabaseNameIndex() {
    // Links come first because the data names read below may be borrowed from another database.
    LinkDatabases();
    for (int32_t slot = 0; slot < DATABASE_INDEX_SLOTS; ++slot) {
        const Game_Database& database = *SlotDatabase(slot);
        const size_t typeCount = database.tables.size();
        DatabaseTypeNameIndex[slot].clear();
        DatabaseDataNameIndex[slot].assign(typeCount, {});
        DatabaseFieldNameIndex[slot].assign(typeCount, {});
        // From the highest number down, so a shared name keeps the lowest.
        for (int32_t type = int32_t(typeCount) - 1; type >= 0; --type) {
            DatabaseTypeNameIndex[slot][GetDatabaseTypeName(database, type)] = type;
            const Game_DatabaseTable& table = database.tables[size_t(type)];
            for (int32_t data = int32_t(table.entries.size()) - 1; data >= 0; --data) {
                DatabaseDataNameIndex[slot][size_t(type)][GetDatabaseDataName(database, type, data, 0)] = data;
            }
            for (int32_t field = int32_t(table.fieldCodes.size()) - 1; field >= 0; --field) {
                DatabaseFieldNameIndex[slot][size_t(type)][GetDatabaseFieldName(database, type, field)] = field;
            }
        }
    }
}

// Only numbers change: names of inserted entries are not added. With from 3 and delta -2,
// removedEnd is 5, so 3 and 4 become -1 and 5 becomes 3; with delta 2, 3 becomes 5.
void ShiftDatabaseNameIndex(int32_t slot, int32_t type, int32_t from, int32_t delta) {
    if (slot < 0 || slot >= DATABASE_INDEX_SLOTS || type < 0 || size_t(type) >= DatabaseDataNameIndex[slot].size() || delta == 0) return;
    // A removal (delta < 0) of entries from .. from - delta - 1: their names
    // name no entry any more, the names of later entries move down.
    const int64_t removedEnd = int64_t(from) - int64_t(delta);
    for (auto& [name, data] : DatabaseDataNameIndex[slot][size_t(type)]) {
        // For a `from` of 0 or more this also passes over names already at -1, which therefore
        // stay unmapped.
        if (data < from) continue;
        if (delta < 0 && data < removedEnd) data = -1;
        else data += delta;
    }
}
