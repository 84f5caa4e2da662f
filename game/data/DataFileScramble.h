// The data files' XOR passes and byte sum, for the data-file code alone: the
// public forms (UnscrambleDataFile and its kin) are declared in DataFile.h.
#pragma once
#include <cstdint>

// The passes of the first `passes` seeds (1 to 3) over the bytes from start
// to end. With `sumAfter`, also the wrapping sum of those bytes once
// unscrambled, taken in the same walk.
void ScramblePasses(uint8_t* buffer, int32_t start, int32_t end, int32_t passes, const uint8_t* seeds,
                    uint32_t* sumAfter = nullptr);
