// Arbitrary bytes as a sequence of event pages after a map-file header: the
// page, command and route readers must stay inside the buffer.
#include <cstddef>
#include <cstdint>

#include "FuzzHooks.h"
#include "data/DataFile.h"
#include "data/EventCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    Game_DataFileCursor cursor;
    cursor.Assign(data, size);
    if (!cursor.ReadHeader(DATA_FILE_MAP)) return 0;
    for (int i = 0; i < 8; ++i) {
        Game_EventPage page;
        if (!ReadEventPage(cursor, &page)) break;
        TestEventPageConditions(page, i);
    }
    return 0;
}
