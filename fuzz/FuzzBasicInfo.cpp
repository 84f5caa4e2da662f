// Arbitrary bytes as Game.dat, plain and scrambled alike: the reader must
// stay inside the buffer and leave a usable record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzHooks.h"
#include "data/BasicInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    BasicInfo = Game_BasicInfo();
    ReadBasicInfoBytes(data, size, "Game.dat", true);
    if (BasicInfo.Bytes.size() < 35 || BasicInfo.Shorts.size() < 22 || BasicInfo.Texts.size() < 13) std::abort();
    return 0;
}
