// Every way the processor has of unscrambling must lay the same bytes and
// take the same sum as the plain one, whatever the seeds, seed count, start
// and length: the first bytes choose them, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/DataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t CHOICE_BYTES = 5;  // three seeds, the seed count, the start
    if (size < CHOICE_BYTES || size - CHOICE_BYTES > size_t(INT32_MAX / 2)) return 0;
    const uint8_t* seeds = data;
    const int32_t seedCount = 1 + data[3] % 3;
    const std::vector<uint8_t> body(data + CHOICE_BYTES, data + size);
    const int32_t start = int32_t(data[4] % (body.size() + 1));
    const int32_t end = int32_t(body.size());
    std::vector<uint8_t> plain = body, plainSummed = body;
    ScramblePathLimit = Game_ScramblePath::Plain;
    UnscrambleDataFile(plain.data(), start, end, seedCount, seeds, 0, nullptr, "");
    const uint32_t plainSum = UnscrambleDataFileSummed(plainSummed.data(), start, end, seeds);
    for (Game_ScramblePath path : {Game_ScramblePath::Wide256, Game_ScramblePath::Wide512}) {
        if (path > WidestScramblePath()) break;
        ScramblePathLimit = path;
        std::vector<uint8_t> wide = body, wideSummed = body;
        UnscrambleDataFile(wide.data(), start, end, seedCount, seeds, 0, nullptr, "");
        const uint32_t wideSum = UnscrambleDataFileSummed(wideSummed.data(), start, end, seeds);
        if (wide != plain || wideSummed != plainSummed || wideSum != plainSum) std::abort();
        if (DataFileByteSum32(wideSummed.data(), start, end) != plainSum) std::abort();
    }
    ScramblePathLimit = Game_ScramblePath::Wide512;
    return 0;
}
