/*
 * Measures the frame rate over two alternating half seconds and adds elapsed whole seconds to the
 * play time. CountFrames does both from the same clock reading and publishes the results in
 * SystemState.
 */
#include "startup/FrameCounter.h"

#include <cstdint>

#include "picture/SystemState.h"
#include "startup/GameClock.h"

Game_FrameCounter FrameCounter;
int32_t PlaySecondStartMs = 0;

namespace {
constexpr int32_t HALF_SECOND_MS = 500;
constexpr int32_t SECOND_MS = 1000;
}  // namespace

int32_t CountFrames(uint8_t countThisFrame) {
    Game_FrameCounter& c = FrameCounter;
    int32_t now = ClockMilliseconds();
    if (!c.Started) {
        c.Started = true;
        c.HalfSecondStartMs = now;
        c.PlaySecondStartMs = now;
    }
    // A call with 0 leaves the frame rate's counts alone, while the play time below still
    // advances.
    if (countThisFrame) {
        ++c.HalfSecondFrames;
        if (Elapsed(now, c.HalfSecondStartMs) >= HALF_SECOND_MS) {
            c.HalfSecondCounts[c.HalfSecondIndex] = c.HalfSecondFrames;
            c.HalfSecondIndex = (c.HalfSecondIndex + 1) % 2;
            c.HalfSecondFrames = 0;
            c.HalfSecondStartMs = ClockMilliseconds();
        }
    }
    const int32_t sincePlaySecond = Elapsed(now, c.PlaySecondStartMs);
    if (sincePlaySecond >= SECOND_MS) {
        const int32_t seconds = sincePlaySecond / SECOND_MS;
        // Play time saturates rather than wrapping after 68 years of play.
        const int64_t total = int64_t(SystemState.PlayTime) + seconds;
        SystemState.PlayTime = total > INT32_MAX ? INT32_MAX : int32_t(total);
        // Moves on by whole seconds rather than to now, so the rest is kept: after 2350 ms, 2
        // seconds are added and 350 ms remain. Unsigned arithmetic lets the clock value wrap.
        c.PlaySecondStartMs = int32_t(uint32_t(c.PlaySecondStartMs) + uint32_t(seconds) * SECOND_MS);
    }
    PlaySecondStartMs = c.PlaySecondStartMs;
    SystemState.PlayTimeRemainder = Elapsed(now, c.PlaySecondStartMs);
    // Two finished halves of 30 frames give 60; the half in progress is not included.
    SystemState.FrameRate = c.HalfSecondCounts[0] + c.HalfSecondCounts[1];
    return SystemState.FrameRate;
}
