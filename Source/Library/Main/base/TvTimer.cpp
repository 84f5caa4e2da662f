/*
 * Serves time from one of two clocks, the performance counter or the multimedia millisecond timer.
 * Timer_Initialize picks the clock and stores the choice and its frequency in TimerState, which
 * the count, conversion and wait functions then read. Counts and conversions therefore agree only
 * while that state stays unchanged. Before set-up the state is zero, so counts are milliseconds at
 * 1000 per second.
 */
#include "TvTimer.h"

#include "TvBase.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvThread.h"
#include "TvWindow.h"

namespace Tovix {

TIMER_STATE TimerState;

namespace {

// Counts how often each clock changes within at most one second; the one that
// changes more often is the finer.
void TestTimerPrecision() {
    Log_AddTextUTF16(u"タイマーの精度を検査します\n");
    uint32_t lastMilliseconds = TimerPlatform_GetMultimediaTime();
    uint64_t lastCount = TimerPlatform_QueryCounter();
    const uint32_t start = TimerPlatform_GetMultimediaTime();
    int counterChanges = 0, millisecondChanges = 0;
    // Ends as soon as either clock has changed 60 times, or after 1000 ms if both are slow. The
    // unsigned subtraction stays right when the millisecond clock wraps to 0 during the test.
    while (counterChanges < 60 && millisecondChanges < 60 &&
           TimerPlatform_GetMultimediaTime() - start < 1000) {
        const uint64_t count = TimerPlatform_QueryCounter();
        if (count != lastCount) {
            ++counterChanges;
            lastCount = count;
        }
        const uint32_t milliseconds = TimerPlatform_GetMultimediaTime();
        if (milliseconds != lastMilliseconds) {
            ++millisecondChanges;
            lastMilliseconds = milliseconds;
        }
    }
    Log_AddFormatUTF16(u"精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d",
                       millisecondChanges, counterChanges);
    // A tie keeps the performance counter; the millisecond clock must change strictly more often
    // to win.
    if (millisecondChanges > counterChanges) {
        Log_AddFormatUTF16(u"Multi Media Timer を使用します Timer 精度 : %d.00 ms ", int(TimerState.Period));
        Log_AddTextUTF16(u" ");
        TimerState.CounterUsed = 0;
    } else {
        Log_AddFormatUTF16(u"パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                           double(TimerState.Frequency) / 1000.0);
        Log_AddTextUTF16(u" \n");
    }
}

// Before set-up no frequency is known; the count is then the millisecond clock.
uint64_t Frequency() { return TimerState.Frequency != 0 ? TimerState.Frequency : 1000; }

}  // namespace

int Timer_Initialize() {
    EntryPlatform_EnsureLoaded();
    TimerState.Frequency = TimerPlatform_QueryFrequency();
    TimerState.CounterUsed = TimerState.Frequency != 0 ? 1 : 0;
    // The period is raised before the test, so the millisecond clock is measured at the resolution
    // it will have in use, and the test can log the period.
    TimerState.Period = TimerPlatform_BeginPeriod();
    if (TimerState.CounterUsed) TestTimerPrecision();
    // This comes after the test because the test may drop the counter. Counts are then
    // milliseconds, so the frequency must become 1000.
    if (!TimerState.CounterUsed) TimerState.Frequency = 1000;
    return 0;
}

int Timer_Terminate() {
    if (TimerState.Period != 0) TimerPlatform_EndPeriod(TimerState.Period);
    TimerState.Period = 0;
    return 0;
}

int Timer_GetMilliseconds() {
    EntryPlatform_EnsureLoaded();
    if (!TimerPlatform_HasMultimediaTimer()) return -1;
    // Dropping the top bit keeps the result non-negative, so -1 stays free to mean that there is
    // no timer. The value returns to 0 after 2^31 ms, about 24.8 days.
    return int(TimerPlatform_GetMultimediaTime() & 0x7FFFFFFF);
}

uint64_t Timer_GetMicroseconds() {
    EntryPlatform_EnsureLoaded();
    if (TimerState.CounterUsed) return Math_MulDiv128(TimerPlatform_QueryCounter(), 1000000, Frequency());
    if (!TimerPlatform_HasMultimediaTimer()) return ~uint64_t(0);
    return uint64_t(TimerPlatform_GetMultimediaTime()) * 1000;
}

uint64_t Timer_GetPerformanceCount() {
    EntryPlatform_EnsureLoaded();
    if (TimerState.CounterUsed) return TimerPlatform_QueryCounter();
    if (!TimerPlatform_HasMultimediaTimer()) return 0;
    return TimerPlatform_GetMultimediaTime();
}

uint64_t Timer_MillisecondsToCount(uint64_t milliseconds) {
    UINT128 product;
    Math_Mul128(Frequency(), milliseconds, &product);
    // With the two upper words zero the product fits in 64 bits and a plain division is enough. At
    // 10,000,000 counts per second, 16 ms gives 160,000,000 / 1000 = 160,000 counts.
    if (product.Word[2] == 0 && product.Word[3] == 0) {
        return (uint64_t(product.Word[1]) << 32 | product.Word[0]) / 1000;
    }
    uint64_t quotient = 0;
    Math_Div128(&product, 1000, &quotient);
    return quotient;
}

uint64_t Timer_CountToMicroseconds(uint64_t count) {
    // Below 2^40 counts the product with 1,000,000 stays near 1.1e18 at most and fits in 64 bits;
    // larger counts need the 128-bit path.
    if ((count >> 32) < 256) return count * 1000000 / Frequency();
    return Math_MulDiv128(count, 1000000, Frequency());
}

uint64_t Timer_CountToNanoseconds(uint64_t count) {
    // The factor is 1000 times larger than for microseconds, so the 64-bit path ends at 2^32
    // counts, where the product is about 4.3e18.
    if ((count >> 32) == 0) return count * 1000000000 / Frequency();
    return Math_MulDiv128(count, 1000000000, Frequency());
}

int Timer_Wait(int milliseconds) {
    const uint64_t start = Timer_GetPerformanceCount();
    // Sleep until 4 ms before the end, then spin: the scheduler's granularity
    // would otherwise make the wait end late.
    if (milliseconds > 4) {
        const uint64_t early = start + Timer_MillisecondsToCount(uint64_t(milliseconds - 4));
        while (Timer_GetPerformanceCount() < early) {
            // A nonzero result from the message pump ends the wait early, still with return value
            // 0. Waits of 4 ms or less never pump messages.
            if (System_PumpMessagesCore() != 0) return 0;
            Thread_Sleep(1);
        }
    }
    // The end is measured from the original start, so oversleeping in the loop above does not
    // lengthen the wait. A negative time counts as 0.
    const uint64_t end = start + Timer_MillisecondsToCount(uint64_t(milliseconds < 0 ? 0 : milliseconds));
    while (Timer_GetPerformanceCount() < end) {
    }
    return 0;
}

int System_GetLocalDateTime(DATEDATA* date) {
    EntryPlatform_EnsureLoaded();
    DatePlatform_GetLocal(date);
    return 0;
}

int System_FileTimeToLocalDate(uint64_t fileTime, DATEDATA* date) {
    EntryPlatform_EnsureLoaded();
    DatePlatform_FromFileTime(fileTime, date);
    return 0;
}

}  // namespace Tovix
