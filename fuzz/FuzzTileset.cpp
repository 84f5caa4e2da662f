// Arbitrary bytes as TileSetData.dat in any of its formats.
#include <cstddef>
#include <cstdint>

#include "FuzzHooks.h"
#include "data/Tileset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    Game_TilesetList list;
    list.ReadTilesetBytes(data, size, "Data/BasicData/TileSetData.dat");
    return 0;
}
