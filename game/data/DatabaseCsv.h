// Writing the data entries of one database type to a CSV file and reading
// such a file back into a type.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/Database.h"

// Appends the file's bytes: the UTF-8 mark, a header row of quoted field
// names, then one row per entry; every row ends with a comma and CR LF.
// Every text is written so that an import reads back exactly its bytes:
// quotes are doubled, and lone line ends, zero bytes and stray 0x01 bytes
// are escaped as 0x01 followed by the UTF-8 form of U+0080 + the byte.
void BuildDatabaseCsvText(const Game_Database& database, std::string* out, int32_t type, int32_t first, int32_t count);
// False when the type does not exist or the file cannot be created.
bool ExportDatabaseCsv(const Game_Database& database, const std::string& path, int32_t type, int32_t first, int32_t count);
// The number of data rows; with `store` the cells go into entries first,
// first + 1, ... of the type.
int32_t ParseDatabaseCsvText(Game_Database& database, const char* text, size_t bytes, int32_t type, int32_t first,
                             int32_t lineLimit, bool store);
// Reads the file through the file layer and parses it; 0 (after an error
// window) when it is missing.
int32_t ImportDatabaseCsv(Game_Database& database, const std::string& path, int32_t type, int32_t first, int32_t lineLimit,
                          bool store);
