// Arbitrary bytes as CommonEvent.dat and as an exported ".common" file.
#include <cstddef>
#include <cstdint>

#include "FuzzHooks.h"
#include "data/CommonEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    CommonEventList.assign(1, Game_CommonEventRecord());
    ReadCommonEventBytes(data, size, "Data/BasicData/CommonEvent.dat");
    CommonEventList.assign(3, Game_CommonEventRecord());
    ReadCommonEventExportBytes(data, size, 2);
    return 0;
}
