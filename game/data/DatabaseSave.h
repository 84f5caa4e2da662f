// The changeable database in save files: its tables (the values), written
// and read by one field table each for a table and its data entries. The
// descriptions are not saved: reading a save takes them from the game's
// ".project" file again, and a save from an older game is brought up to the
// game's current layout (types and fields it lacks are added with their
// initial values).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "data/Database.h"

struct Game_SaveBuffer;
template <typename Record>
struct Game_SaveField;

// The byte that opens the section (written; stepped over unchecked).
constexpr uint8_t SAVE_DATABASE_SECTION_MARKER = 0x6F;

extern const std::span<const Game_SaveField<Game_DatabaseTable>> DatabaseTableSaveFields;

// The section: the marker, the table count and every table, type 0 first.
void WriteChangeableDatabaseToSave(Game_SaveBuffer& save, const Game_Database& database);
// One table record: -2, the name mode, the field codes, the entries (each
// padded or cut to the integers and texts its codes ask for).
void WriteDatabaseTableToSave(Game_SaveBuffer& save, const Game_DatabaseTable& table);

// Reads the section into the database (a snapshot's or the running game's)
// and, with `descriptions`, reads the game's descriptions and completes the
// layout. False when the bytes end before the table count; a damaged table
// leaves the buffer's overrun flag set. A section without tables leaves the
// database without tables.
bool ReadChangeableDatabase(Game_SaveBuffer& save, Game_Database& database, bool descriptions);
// Reads the game's descriptions of the changeable database, which every
// read of a save takes again, and holds their bytes: the reads up to the
// release take the descriptions from them, so a load reads the file once
// and reads the file it checked. False, nothing held, when the file cannot
// be read: the missing-file message box is shown, and a load stops before
// it changes anything.
bool HoldSavedDatabaseDescriptions();
// Drops the held bytes: later reads take the descriptions from the file.
void ReleaseSavedDatabaseDescriptions();

// Gives type t exactly `kinds.size()` fields of the listed kinds (1 integer,
// 2 text), numbered in field order, and reshapes every entry to them:
// fields that keep their kind keep their values, the others take the
// initial values (`defaults`, 0 where it has none) or empty texts.
void SetupDatabaseTableFields(Game_Database& database, int32_t type, const std::vector<int32_t>& kinds,
                              const std::vector<int32_t>& defaults);
