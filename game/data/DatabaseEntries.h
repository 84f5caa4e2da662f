// Changing the number of data entries of a type and returning entries to
// their initial values (the type's field defaults, empty texts and names).
#pragma once
#include <cstdint>

#include "data/Database.h"

constexpr int32_t DATABASE_MAX_ADDED_ENTRIES = 10000;

// Sets the entry count of type t to n (growing with initial values or
// cutting) and makes every entry hold exactly the table's integers and texts.
void CheckDatabaseType(Game_Database& database, int32_t type, int32_t count);
// Returns entry d of type t of ChangeableDatabase to its initial values.
void ResetDatabaseData(int32_t type, int32_t data);
// Inserts n initial entries at `at` into type t of ChangeableDatabase; false
// for negative arguments or a total above 10000.
bool AddDatabaseData(int32_t type, int32_t at, int32_t count);
