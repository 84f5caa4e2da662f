/*
 * Drives CountFrames with a hand-set clock and checks the play time and frame rate it leaves in
 * SystemState. A call with 0 still advances the play time but leaves the rate as it was.
 */
#include "startup/FrameCounter.h"

#include <gtest/gtest.h>

#include "picture/SystemState.h"
#include "startup/GameClock.h"

namespace {

int32_t FrameCounterNowMs = 0;
int32_t FrameCounterClockMs() { return FrameCounterNowMs; }
// Derived from the same millisecond value so that both clocks agree; the step through uint32_t
// keeps a negative value from being sign-extended.
uint64_t FrameCounterClockUs() { return uint64_t(uint32_t(FrameCounterNowMs)) * 1000; }
void FrameCounterClockWait(int32_t milliseconds) { FrameCounterNowMs += milliseconds; }

class FrameCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameClock = {FrameCounterClockMs, FrameCounterClockUs, FrameCounterClockWait};
        FrameCounter = Game_FrameCounter();
        SystemState.PlayTime = 0;
        SystemState.PlayTimeRemainder = 0;
        SystemState.FrameRate = 0;
        FrameCounterNowMs = 1000000;
    }
    void TearDown() override { GameClock = LibraryClock; }
};

TEST_F(FrameCounterTest, AStallCarriesWholeSecondsAndKeepsTheRest) {
    CountFrames(1);
    // 3,700 ms hold 3 whole seconds, so the start of the current second moves from 1,000,000 to
    // 1,003,000 and 700 ms remain; 300 more complete the fourth.
    FrameCounterNowMs += 3700;
    CountFrames(0);
    EXPECT_EQ(SystemState.PlayTime, 3);
    EXPECT_EQ(SystemState.PlayTimeRemainder, 700);
    EXPECT_EQ(PlaySecondStartMs, 1003000);
    FrameCounterNowMs += 300;
    CountFrames(0);
    EXPECT_EQ(SystemState.PlayTime, 4);
    EXPECT_EQ(SystemState.PlayTimeRemainder, 0);
}

TEST_F(FrameCounterTest, SixtyFramesASecondReadSixtyUpdatedEachHalfSecond) {
    // Frames every 16 or 17 ms: 60 in 1,000 ms.
    int32_t rates[3] = {};
    for (int second = 0; second < 3; ++second) {
        for (int frame = 0; frame < 60; ++frame) {
            // 17 + 17 + 16 = 50 ms, and twenty such rounds make up the second.
            FrameCounterNowMs += (frame % 3 == 2) ? 16 : 17;
            if (frame == 59) FrameCounterNowMs = 1000000 + (second + 1) * 1000;
            CountFrames(1);
        }
        rates[second] = SystemState.FrameRate;
    }
    EXPECT_EQ(rates[2], 60);
    // Uncounted calls leave the rate alone, whatever the time.
    FrameCounterNowMs += 5000;
    EXPECT_EQ(CountFrames(0), 60);
    // The first count started the clock 17 ms in: 7,983 ms are 7 whole seconds.
    EXPECT_EQ(SystemState.PlayTime, 7);
}

}  // namespace
