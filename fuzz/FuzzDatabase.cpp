// Arbitrary bytes as a database: the first part as the ".dat" file, the rest
// (after a split chosen by the first byte) as the ".project" file.
#include <cstddef>
#include <cstdint>

#include "FuzzHooks.h"
#include "data/DatabaseFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size < 1) return 0;
    const size_t split = size_t(data[0]) * (size - 1) / 255;
    Game_Database database;
    LoadDatabaseBytes(&database, "BasicData/DataBase", data + 1, split, data + 1 + split, size - 1 - split);
    return 0;
}
