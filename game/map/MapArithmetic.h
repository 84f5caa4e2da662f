// Integer helpers of map positions: wrapping into a looping map, quarter
// pixels, and values held within int32.
#pragma once
#include <climits>
#include <cstdint>

#include "common/GameGlobals.h"

inline int32_t Saturate32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// The value taken into 0 .. period - 1; a period below 1 leaves it.
inline int32_t WrapInto(int64_t value, int64_t period) {
    if (value >= 0 && value < period) return int32_t(value);
    if (period < 1) return Saturate32(value);
    const int64_t rest = value % period;
    return int32_t(rest < 0 ? rest + period : rest);
}

// Divided by 4, rounded up for values from 0 and toward zero below.
inline int64_t CeilQuarter(int64_t value) { return value >= 0 ? (value + 3) / 4 : value / 4; }

// The drawn position (quarter pixels) of a half-cell position.
inline int32_t HalfCellsToFine(int32_t halfCells) { return Saturate32(int64_t(halfCells) * TileSize * 2); }

// On a looping axis the difference among d, d + period and d - period with
// the smallest magnitude; otherwise d.
inline int64_t LoopShortest(int64_t d, int64_t period, bool loops) {
    if (!loops || period < 1) return d;
    int64_t best = d;
    for (int64_t candidate : {d + period, d - period}) {
        if ((candidate < 0 ? -candidate : candidate) < (best < 0 ? -best : best)) best = candidate;
    }
    return best;
}
