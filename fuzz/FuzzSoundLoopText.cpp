// Arbitrary bytes as the loop text beside a sound file (any encoding).
#include <cstdint>

#include "FuzzHooks.h"
#include "TvSound.h"

using namespace Tovix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    int64_t start = 0, end = 0;
    if (SoundFile_ParseLoopText(data, size, &start, &end) == 0 && !(0 <= start && start < end && end <= 0x7FFFFFFF)) {
        __builtin_trap();
    }
    return 0;
}
