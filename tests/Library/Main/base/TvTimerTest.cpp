/*
 * Checks tick conversions, clock start-up, waiting and dates against known numbers. The
 * conversions read the shared TimerState, so their tests go through TimerFrequency, which puts a
 * frequency in and copies the whole state back when its scope ends. Tests on the real clock run
 * between Timer_Initialize and Timer_Terminate.
 */
#include "TvTimer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Support/TestPlatform.h"

using namespace Tovix;

namespace {

// Runs a test body with a chosen counter frequency, restoring the real state.
class TimerFrequency {
public:
    // The initialiser list runs before the body, so the state is saved before its frequency is
    // overwritten.
    explicit TimerFrequency(uint64_t frequency) : saved_(TimerState) { TimerState.Frequency = frequency; }
    ~TimerFrequency() { TimerState = saved_; }

private:
    TIMER_STATE saved_;
};

TEST(Timer, ConversionsAt10MHz) {
    TimerFrequency frequency(10000000);
    // At 10 MHz a millisecond is 10,000 counts and one count is 100 ns.
    EXPECT_EQ(Timer_MillisecondsToCount(16), 160000u);
    EXPECT_EQ(Timer_CountToMicroseconds(160000), 16000u);
    EXPECT_EQ(Timer_CountToNanoseconds(160000), 16000000u);
}

TEST(Timer, ConversionsTakeThe128BitPathWithoutLosingDigits) {
    struct Case {
        uint64_t Frequency, Count, Microseconds, Nanoseconds;
    };
    const Case cases[] = {
        // Counts of 2^40 and more overflow 64 bits when multiplied by 10^6.
        {10000000, (uint64_t(1) << 40) + 123, 109951162789ull, 109951162789900ull},
        {3579545, 0x0123456789ABCDEFull, 22903896784783232ull, 4457152711073680610ull},  // quotient's low 64 bits
        {10000000, 0xFFFFFFFFull, 429496729ull, 429496729500ull},                         // 64-bit path
    };
    for (const Case& c : cases) {
        TimerFrequency frequency(c.Frequency);
        // Fractions are dropped: 2^40 + 123 counts at 10 MHz are 109,951,162,789.9 microseconds,
        // and the .9 is lost.
        EXPECT_EQ(Timer_CountToMicroseconds(c.Count), c.Microseconds) << c.Count;
        EXPECT_EQ(Timer_CountToNanoseconds(c.Count), c.Nanoseconds) << c.Count;
    }
    TimerFrequency frequency(1000000000);
    // The result fits 64 bits, but milliseconds times frequency, about 1.1 * 10^21, does not.
    EXPECT_EQ(Timer_MillisecondsToCount(uint64_t(1) << 40), (uint64_t(1) << 40) * 1000000);
}

TEST(Timer, InitialisationChoosesAClockAndItsFrequency) {
    ASSERT_EQ(Timer_Initialize(), 0);
    if (TimerState.CounterUsed) {
        EXPECT_GT(TimerState.Frequency, 1000u);
    } else {
        EXPECT_EQ(TimerState.Frequency, 1000u);
    }
    EXPECT_GE(Timer_GetMilliseconds(), 0);
    const uint64_t first = Timer_GetMicroseconds();
    const uint64_t second = Timer_GetMicroseconds();
    // Equal readings are fine, as both calls may fall within one tick.
    EXPECT_LE(first, second);
    Timer_Terminate();
}

TEST(Timer, WaitLastsAtLeastItsTime) {
    Timer_Initialize();
    for (int milliseconds : {0, 3, 12}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Timer_Wait(milliseconds), 0);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(milliseconds) - std::chrono::microseconds(500)) << milliseconds;
    }
    Timer_Terminate();
}

TEST(Timer, WaitReturnsEarlyOnQuit) {
    Timer_Initialize();
    // Posted before the wait begins, so the quit is already pending when Timer_Wait starts.
    TestPlatform_PostQuit();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Timer_Wait(2000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // A quit left pending would cut short the waits of later tests.
    TestPlatform_ClearQuit();
    Timer_Terminate();
}

// The file time counts 100 ns units from 1601: Unix seconds plus the 11,644,473,600 seconds
// between 1601 and 1970, times 10^7.
TEST(Timer, LocalDateAndFileTime) {
    DATEDATA now{};
    EXPECT_EQ(System_GetLocalDateTime(&now), 0);
    EXPECT_GE(now.Year, 2024);
    EXPECT_GE(now.Mon, 1);
    EXPECT_LE(now.Mon, 12);
    // 2021-06-15 12:00:30 UTC is on the same day in every time zone within
    // eleven hours of UTC; seconds are the same in every zone.
    const uint64_t fileTime = (1623758430ull + 11644473600ull) * 10000000ull;
    DATEDATA date{};
    EXPECT_EQ(System_FileTimeToLocalDate(fileTime, &date), 0);
    EXPECT_EQ(date.Year, 2021);
    EXPECT_EQ(date.Mon, 6);
    EXPECT_EQ(date.Day, 15);
    EXPECT_EQ(date.Sec, 30);
}

}  // namespace
