// The library's clocks: the multimedia millisecond timer and the performance
// counter, count conversions with 128-bit intermediates, the precise wait and
// the local date and time.
#pragma once
#include <cstdint>

namespace Tovix {

struct TIMER_STATE {
    int CounterUsed;     // 1 when the performance counter serves the count
    uint64_t Frequency;  // counts per second of the performance count
    uint32_t Period;     // multimedia timer period raised at set-up (0 = none)
};
extern TIMER_STATE TimerState;

struct DATEDATA {
    int Year, Mon, Day, Hour, Min, Sec;
};

// Set-up at library initialisation: frequency, timer period and the test of
// which clock updates more often. Timer_Terminate lowers the period again.
int Timer_Initialize();
int Timer_Terminate();

int Timer_GetMilliseconds();
uint64_t Timer_GetMicroseconds();
uint64_t Timer_GetPerformanceCount();
uint64_t Timer_MillisecondsToCount(uint64_t milliseconds);
uint64_t Timer_CountToMicroseconds(uint64_t count);
uint64_t Timer_CountToNanoseconds(uint64_t count);
int Timer_Wait(int milliseconds);

int System_GetLocalDateTime(DATEDATA* date);
int System_FileTimeToLocalDate(uint64_t fileTime, DATEDATA* date);

}  // namespace Tovix
