// What the database commands share: the database of a command's kind, the
// encoded identifier of a cell, and looking types, entries and fields up by
// name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/Database.h"
#include "data/EventCommand.h"

struct Game_EventRunner;

// Kinds of the option word (bits 8-11); also the slots of the name indexes.
enum : int32_t {
    DATABASE_COMMAND_CHANGEABLE = 0,
    DATABASE_COMMAND_SYSTEM = 1,
    DATABASE_COMMAND_USER = 2,
};

enum : int32_t {
    DATABASE_OPTION_TYPE_NAME = 0x10000,
    DATABASE_OPTION_DATA_NAME = 0x20000,
    DATABASE_OPTION_FIELD_NAME = 0x40000,
};

// No type holds more entries than this.
constexpr int32_t DATABASE_ENTRY_LIMIT = 10000;
// The identifier holds types and fields below 100 and entries below 10000.
constexpr int32_t DATABASE_CELL_TYPE_LIMIT = 100;
constexpr int32_t DATABASE_CELL_FIELD_LIMIT = 100;

// The arguments an ordinary read into a variable keeps its cells for: type,
// entry, field, option, target.
constexpr size_t KEPT_DATABASE_READ_ARGUMENTS = 5;

// x op y for an integer destination x, in 32-bit arithmetic with
// wrap-around (÷ and mod by 0 count as by 1); false for the operators 8-15,
// which write nothing. The command and its pre-compiled form share it.
bool CombineDatabaseValue(int32_t op, int32_t x, int32_t y, int32_t* result);
// Kind 0, 1 or 2 (the changeable database for any other).
Game_Database& DatabaseOfKind(int32_t kind);
// The identifier of a cell whose coordinates the identifier can hold.
int32_t DatabaseCellIdentifier(int32_t kind, int32_t type, int32_t data, int32_t field);
// False, after reporting a missing cell, when a coordinate is beyond what
// an identifier holds: such a cell would alias another.
bool CheckEncodableCell(const Game_Database& database, int32_t type, int32_t data, int32_t field);
void ShowNegativeData(int32_t data);
// Replaces the numbers whose name bits are set (with at least four texts)
// by the numbers the name indexes of the kind give; false after an error
// window when a name is missing.
bool LookUpDatabaseNames(const Game_EventRunner& runner, const Game_EventCommand& command, int32_t option, int32_t kind,
                         int32_t* type, int32_t* data, int32_t* field);

uint8_t RunDatabaseCommand(Game_EventRunner& runner);
uint8_t RunDatabaseDataCommand(Game_EventRunner& runner);
uint8_t RunDatabaseCsvCommand(Game_EventRunner& runner);
