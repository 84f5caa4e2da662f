// Arbitrary bytes as a CSV file imported into a small type, counting and
// storing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHooks.h"
#include "data/DatabaseCsv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    Game_Database database;
    Game_DatabaseTable table;
    table.fieldCodes = {2000, 1000, 1001, 0};
    table.entries.assign(64, Game_DatabaseData());
    for (Game_DatabaseData& entry : table.entries) entry.ints = {0, 0};
    database.tables = {table};
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseDatabaseCsvText(database, text.c_str(), text.size(), 0, 0, 64, false);
    ParseDatabaseCsvText(database, text.c_str(), text.size(), 0, 0, 64, true);
    return 0;
}
