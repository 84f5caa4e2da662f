// Arbitrary bytes as each kind of data file: the header, then a walk of
// mixed reads driven by the bytes themselves, then the checksum; no read
// may leave the buffer.
#include <cstddef>
#include <cstdint>

#include "FuzzHooks.h"
#include "data/DataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size < 1) return 0;
    const Game_DataFileKind kind = Game_DataFileKind(data[0] % DATA_FILE_KIND_COUNT);
    Game_DataFileCursor cursor;
    cursor.Assign(data + 1, size - 1);
    if (!cursor.ReadHeader(kind)) return 0;
    for (int step = 0; step < 64 && !cursor.Failed; ++step) {
        switch (cursor.ReadByte() % 5) {
            case 0: cursor.ReadInt32(); break;
            case 1: cursor.ReadInt16(); break;
            case 2: cursor.ReadText(1024, false); break;
            case 3: cursor.ReadText(1024, true); break;
            default: cursor.CanHold(cursor.ReadInt32(), 4); break;
        }
    }
    cursor.VerifyChecksum("fuzz.dat");
    return 0;
}
