// Reading and writing single cells of a database and naming its types, data
// entries and fields. The readers check everything and report a bad access
// in the error window; the writers refuse what does not exist.
#pragma once
#include <cstdint>
#include <string>

#include "data/Database.h"

// Set whenever a cell access shows an error; the interpreter clears it.
extern int32_t DatabaseErrorFlag;

int32_t GetDatabaseInt(const Game_Database& database, int32_t type, int32_t data, int32_t field);
// copyTo, when given, also receives a valid cell's text.
std::string GetDatabaseString(const Game_Database& database, int32_t type, int32_t data, int32_t field,
                              std::string* copyTo = nullptr);
// False for a cell that does not exist or is of the other kind.
bool SetDatabaseInt(Game_Database& database, int32_t type, int32_t data, int32_t field, int32_t value);
bool SetDatabaseString(Game_Database& database, int32_t type, int32_t data, int32_t field, const std::string& text);
// The integer cell, or null; no message.
int32_t* GetDatabaseIntCellAddress(Game_Database& database, int32_t type, int32_t data, int32_t field);
// Entry count, or -1 for a missing type or one without entries.
int32_t GetDatabaseDataCount(const Game_Database& database, int32_t type);
// Field-code count; 0 for a missing type.
int32_t GetDatabaseFieldCount(const Game_Database& database, int32_t type);
std::string GetDatabaseTypeName(const Game_Database& database, int32_t type);
std::string GetDatabaseDataName(const Game_Database& database, int32_t type, int32_t data, int32_t depth);
std::string GetDatabaseFieldName(const Game_Database& database, int32_t type, int32_t field);
