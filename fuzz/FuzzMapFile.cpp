// Arbitrary bytes as a map file: sizes, counts and texts come from the
// bytes; nothing may be read outside them nor allocated beyond the limits.
#include <cstddef>
#include <cstdint>

#include "FuzzHooks.h"
#include "data/MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    Game_MapData map;
    if (ReadMapBytes(&map, "Map.mps", data, size, "Data/Map.mps")) FindMapEventIndex(map, 0);
    return 0;
}
