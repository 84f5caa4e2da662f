// Arbitrary bytes as a CSV file imported into a small type, counting and
// storing; and the same bytes split into texts, which an export and import
// must give back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzHooks.h"
#include "data/DatabaseCsv.h"

namespace {

constexpr size_t ENTRIES = 64;

Game_Database MakeDatabase(size_t entries) {
    Game_Database database;
    Game_DatabaseTable table;
    table.fieldCodes = {2000, 1000, 2001, 0};
    table.entries.assign(entries, Game_DatabaseData());
    for (Game_DatabaseData& entry : table.entries) {
        entry.ints = {0};
        entry.texts = {"", ""};
    }
    database.tables = {table};
    return database;
}

// The input split at 0xFF bytes gives the texts, two to an entry.
void CheckRoundTrip(const std::string& input) {
    std::vector<std::string> texts(1);
    for (const char c : input) {
        if (c != '\xFF') texts.back().push_back(c);
        else if (texts.size() < ENTRIES * 2) texts.emplace_back();
    }
    const size_t rows = (texts.size() + 1) / 2;
    Game_Database database = MakeDatabase(rows);
    for (size_t cell = 0; cell < texts.size(); ++cell) {
        database.tables[0].entries[cell / 2].texts[cell % 2] = texts[cell];
        database.tables[0].entries[cell / 2].ints[0] = int32_t(cell * 7919) - 1000;
    }
    std::string csv;
    BuildDatabaseCsvText(database, &csv, 0, 0, int32_t(rows));
    Game_Database back = MakeDatabase(rows);
    if (ParseDatabaseCsvText(back, csv.data(), csv.size(), 0, 0, 1000, true) != int32_t(rows)) std::abort();
    if (!(back.tables == database.tables)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    Game_Database database = MakeDatabase(ENTRIES);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseDatabaseCsvText(database, text.c_str(), text.size(), 0, 0, 64, false);
    ParseDatabaseCsvText(database, text.c_str(), text.size(), 0, 0, 64, true);
    CheckRoundTrip(text);
    return 0;
}
