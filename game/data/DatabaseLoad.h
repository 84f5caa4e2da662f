// Loading the three databases and the name index through which commands
// find types, data entries and fields by name.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int32_t DATABASE_INDEX_SLOTS = 3;  // changeable, system, user

using DatabaseNameMap = std::map<std::string, int32_t>;

extern DatabaseNameMap DatabaseTypeNameIndex[DATABASE_INDEX_SLOTS];
extern std::vector<DatabaseNameMap> DatabaseDataNameIndex[DATABASE_INDEX_SLOTS];
extern std::vector<DatabaseNameMap> DatabaseFieldNameIndex[DATABASE_INDEX_SLOTS];

// The changeable database's layout as loaded, one element per type.
extern std::vector<std::vector<int32_t>> ChangeableFieldKinds;
extern std::vector<std::vector<int32_t>> ChangeableFieldDefaults;
extern std::vector<int32_t> ChangeableDataCountsAtLoad;

// True when every file was read whole (a damaged one is reported by its
// message box and read as far as it goes).
bool LoadAllDatabases(bool systemAndUserOnly);
// Whether the six files LoadAllDatabases reads are there; for the first one
// missing, its message box (which speaks of no end) and false.
bool AllDatabaseFilesPresent();
// Gives each of the three databases its references to all three, through
// which a type borrows its data names from another database. A database
// replaced or read again has none until this runs.
void LinkDatabases();
// Links the databases and rebuilds the name index.
void BuildDatabaseNameIndex();
// After delta entries were inserted at `from` (delta > 0) or -delta entries
// removed from there (delta < 0; their names then map to -1).
void ShiftDatabaseNameIndex(int32_t slot, int32_t type, int32_t from, int32_t delta);
