// The two files of a database: the stem's ".dat" (the tables' values,
// scrambled like every data file) and ".project" (the type descriptions).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Database.h"

class Game_DataFileCursor;

enum : uint8_t {
    DATABASE_VERSION_OLD = 0xC0,
    DATABASE_VERSION = 0xC1,
    DATABASE_VERSION_NEW = 0xC2,
};

// The version byte of the last ".dat" read; the type reader consults it.
extern int32_t DatabaseFileVersion;

// The ".dat" version bytes the reader knows; any other is refused.
bool IsKnownDatabaseVersion(int32_t version);

// A table without fields stores its entries in no bytes at all; this many
// is the most such a table may claim.
constexpr int32_t DATABASE_MAX_EMPTY_ENTRIES = 65536;
// And this many is the most all the tables of one file may claim, or a few
// bytes per table would claim gigabytes: 100 types of 10,000 entries, all
// that the event identifiers can address.
constexpr int64_t DATABASE_MAX_EMPTY_ENTRIES_IN_FILE = 1000000;
// The entries a table holds in no bytes of its file: all of them when its
// codes give it no cells, else none.
int64_t EmptyEntriesOf(const Game_DatabaseTable& table);

// Reads GameFolder + stem + ".dat" and ".project". 1 when both were read;
// 0 for an unknown version byte (no message) or a damaged file (a message
// box naming the stem). A missing file shows its message box and ends the
// process.
int32_t LoadDatabaseFiles(Game_Database* database, const std::string& stem);
// Reads only the type descriptions of GameFolder + stem + ".project", its
// texts UTF-8 when `utf8Flag` is 1. 1 when read; 0 for a damaged file (a
// message box); a missing file shows its message box and ends the process.
int32_t LoadDatabaseProject(Game_Database* database, const std::string& stem, int32_t utf8Flag);
// The same for a running game that goes on: a missing file shows its message
// box and gives -1.
int32_t ReadDatabaseProject(Game_Database* database, const std::string& stem, int32_t utf8Flag);
// Whether GameFolder + stem + ".project" can be read; when not, its message
// box is shown (the process goes on). With `bytes`, the file's bytes are
// kept there when read.
bool DatabaseProjectPresent(const std::string& stem, std::vector<uint8_t>* bytes = nullptr);
// The same for the stem's ".dat" and ".project" both.
bool DatabaseFilesPresent(const std::string& stem);
// ReadDatabaseProject over the file's bytes held in memory: 1 when read; 0
// for damaged bytes (a message box).
int32_t ReadDatabaseProjectBytes(Game_Database* database, const std::string& stem, const std::vector<uint8_t>& project,
                                 int32_t utf8Flag);
// The same as LoadDatabaseFiles over two files held in memory.
int32_t LoadDatabaseBytes(Game_Database* database, const std::string& stem, const uint8_t* dat, size_t datBytes,
                          const uint8_t* project, size_t projectBytes);

// Record readers at the cursor; false when the record runs past the end or
// holds a count that cannot be right.
bool ReadDatabaseTable(Game_DataFileCursor& cursor, Game_DatabaseTable* table);
bool ReadDatabaseDataList(Game_DataFileCursor& cursor, Game_DatabaseData* entry, int32_t intCount, int32_t textCount);
bool ReadDatabaseTypeInfo(Game_DataFileCursor& cursor, Game_DatabaseType* type);
