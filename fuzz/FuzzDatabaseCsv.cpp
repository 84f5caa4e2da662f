// Arbitrary bytes as a CSV file imported into a small type, counting and
// storing; and the same bytes split into texts, which an export and import
// must give back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzHooks.h"
#include "data/DatabaseCsv.h"

namespace {

constexpr size_t ENTRIES = 64;

Game_Database MakeDatabase() {
    Game_Database database;
    Game_DatabaseTable table;
    table.fieldCodes = {2000, 1000, 2001, 0};
    table.entries.assign(ENTRIES, Game_DatabaseData());
    for (Game_DatabaseData& entry : table.entries) {
        entry.ints = {0};
        entry.texts = {"", ""};
    }
    database.tables = {table};
    return database;
}

// Entry e gets text cells e*2 and e*2+1 of the input split at 0xFF bytes.
void CheckRoundTrip(const std::string& input) {
    Game_Database database = MakeDatabase();
    size_t cell = 0, start = 0;
    for (size_t at = 0; at <= input.size() && cell < ENTRIES * 2; ++at) {
        if (at < input.size() && input[at] != '\xFF') continue;
        database.tables[0].entries[cell / 2].texts[cell % 2] = input.substr(start, at - start);
        database.tables[0].entries[cell / 2].ints[0] = int32_t(cell * 7919) - 1000;
        ++cell, start = at + 1;
    }
    const int32_t rows = int32_t((cell + 1) / 2);
    std::string csv;
    BuildDatabaseCsvText(database, &csv, 0, 0, rows);
    Game_Database back = MakeDatabase();
    if (ParseDatabaseCsvText(back, csv.data(), csv.size(), 0, 0, 1000, true) != rows) std::abort();
    if (!(back.tables == database.tables)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    Game_Database database = MakeDatabase();
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseDatabaseCsvText(database, text.c_str(), text.size(), 0, 0, 64, false);
    ParseDatabaseCsvText(database, text.c_str(), text.size(), 0, 0, 64, true);
    CheckRoundTrip(text);
    return 0;
}
