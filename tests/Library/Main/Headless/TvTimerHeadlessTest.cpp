/*
 * Checks the clocks with the counter switched off: without the multimedia timer they give -1, all
 * bits set or 0, and with it milliseconds work again.
 */
#include <gtest/gtest.h>

#include "Headless/TvHeadless.h"
#include "TvTimer.h"

using namespace Tovix;

TEST(TimerHeadless, ClocksWithoutTheMultimediaTimer) {
    const TIMER_STATE saved = TimerState;
    TimerState.CounterUsed = 0;
    Headless_SetMultimediaTimerAvailable(false);
    EXPECT_EQ(Timer_GetMilliseconds(), -1);
    EXPECT_EQ(Timer_GetMicroseconds(), ~uint64_t(0));
    EXPECT_EQ(Timer_GetPerformanceCount(), 0u);
    Headless_SetMultimediaTimerAvailable(true);
    EXPECT_GE(Timer_GetMilliseconds(), 0);
    TimerState = saved;
}
