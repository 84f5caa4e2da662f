// The vertical-blank pacing on a test timeline: the period measured from the
// display's blanks (unknown for a jittering display and for a wait that
// returns at once, which costs no pauses), the wait that sleeps in 1 ms steps
// until shortly before the expected blank, and its use by the software
// present and the Direct3D 9 start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "Headless/TvHeadless.h"
#include "Library/Main/D3D9BackEndFixture.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvPlatform.h"
#include "TvTimer.h"

using namespace Tovix;

namespace {

constexpr int64_t VS_MS = 1000000;  // ticks of the headless counter (nanoseconds)
constexpr int64_t VS_PERIOD = 16666667;

// A timeline from 0 and a blank object; the timer counts nanoseconds.
class VSyncTimeline {
public:
    VSyncTimeline(int64_t period, int64_t jitter) : keptTimer_(TimerState) {
        TimerState.CounterUsed = 1;
        TimerState.Frequency = 1000000000u;
        Headless_SetVerticalBlanks(period, jitter);
        Headless_SetTimeline(&now_);
    }
    ~VSyncTimeline() {
        Headless_SetTimeline(nullptr);
        Headless_SetVerticalBlanks(0, 0);
        TimerState = keptTimer_;
    }
    VSyncTimeline(const VSyncTimeline&) = delete;
    VSyncTimeline& operator=(const VSyncTimeline&) = delete;
    int64_t Now() const { return int64_t(now_); }
    void MoveTo(int64_t at) { now_ = uint64_t(at); }

private:
    TIMER_STATE keptTimer_;
    uint64_t now_ = 0;
};

class GraphicsVSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        Headless_ResetGraphics();
        ASSERT_EQ(GraphicsPlatform_CreateVSync(), 1);
    }
    void TearDown() override {
        GraphicsPlatform_ReleaseVSync();
        Headless_ResetGraphics();
    }
};

TEST_F(GraphicsVSyncTest, ThePeriodIsTheDisplaysAndStaysUnknownWhereTheBlanksShowNone) {
    const struct {
        const char* Display;
        int64_t Period, Jitter, Measured;
        int Waits;  // the blank waits the measurement took, the last wait's included
        int SleptMs;
    } cases[] = {
        // The first interval restarts the count; ten steady ones follow,
        // each after a 5 ms pause, then the closing wait (which sleeps to
        // 3 ms before the next blank; past 4 ms after the last one already).
        {"steady", VS_PERIOD, 0, VS_PERIOD, 1 + 11 + 1, 10 * 5 + 14},
        {"jittering by 1.2 ms", VS_PERIOD, 600000, -1, 1 + 60 + 1, 60 * 5},
        {"a wait that returns at once", 0, 0, -1, 1 + 1 + 1, 0},
    };
    for (const auto& c : cases) {
        VSyncTimeline timeline(c.Period, c.Jitter);
        const int waits = Headless_GetVSyncWaits();
        Graphics_DDraw_MeasureVSyncPeriod();
        EXPECT_EQ(Graphics_DDraw_GetVSyncPeriod(), c.Measured) << c.Display;
        EXPECT_EQ(Headless_GetVSyncWaits() - waits, c.Waits) << c.Display;
        EXPECT_EQ(Headless_GetTimelineSleptMilliseconds(), c.SleptMs) << c.Display;
    }
}

// After a frame of 2 ms the wait sleeps to 3 ms before the measured blank
// (4 ms after the last one when the period is unknown) and then blocks; a
// frame that ran past that point waits for the blank at once, and a wait
// that returns at once is never slept towards.
TEST_F(GraphicsVSyncTest, AWaitSleepsInMillisecondStepsUntilShortlyBeforeTheBlank) {
    {
        VSyncTimeline timeline(VS_PERIOD, 0);
        Graphics_DDraw_MeasureVSyncPeriod();
        const int64_t blank = timeline.Now();
        timeline.MoveTo(blank + 2 * VS_MS);
        const int slept = Headless_GetTimelineSleptMilliseconds();
        Graphics_DDraw_WaitVSync();
        EXPECT_EQ(Headless_GetTimelineSleptMilliseconds() - slept, 12) << "from 2 ms to 14 ms, past 13.67 ms";
        EXPECT_EQ(timeline.Now(), blank + VS_PERIOD) << "then the blank itself";
        timeline.MoveTo(timeline.Now() + 15 * VS_MS);
        const int late = Headless_GetTimelineSleptMilliseconds();
        Graphics_DDraw_WaitVSync();
        EXPECT_EQ(Headless_GetTimelineSleptMilliseconds(), late);
        EXPECT_EQ(timeline.Now(), blank + 2 * VS_PERIOD);
    }
    {
        VSyncTimeline unknown(VS_PERIOD, 600000);
        Graphics_DDraw_MeasureVSyncPeriod();
        ASSERT_EQ(Graphics_DDraw_GetVSyncPeriod(), -1);
        const int64_t blank = unknown.Now();
        unknown.MoveTo(blank + VS_MS);
        const int slept = Headless_GetTimelineSleptMilliseconds();
        Graphics_DDraw_WaitVSync();
        EXPECT_EQ(Headless_GetTimelineSleptMilliseconds() - slept, 3) << "from 1 ms to 4 ms";
    }
    VSyncTimeline atOnce(0, 0);
    Graphics_DDraw_MeasureVSyncPeriod();
    atOnce.MoveTo(atOnce.Now() + VS_MS);
    Graphics_DDraw_WaitVSync();
    EXPECT_EQ(Headless_GetTimelineSleptMilliseconds(), 0);
}

TEST_F(GraphicsVSyncTest, WithoutTheObjectNothingWaitsOrSleeps) {
    GraphicsPlatform_ReleaseVSync();
    VSyncTimeline timeline(VS_PERIOD, 0);
    Graphics_DDraw_MeasureVSyncPeriod();
    Graphics_DDraw_WaitVSync();
    EXPECT_EQ(Graphics_DDraw_GetVSyncPeriod(), -1);
    EXPECT_EQ(timeline.Now(), 0);
    EXPECT_EQ(Headless_GetVSyncWaits(), 0);
}

// The software present paces its frames with the wait; the Direct3D 9
// start-up measures the period with its own device.
class GraphicsVSyncUseTest : public D3D9BackEndFixture {};

TEST_F(GraphicsVSyncUseTest, TheSoftwarePresentAndTheDirect3D9StartUpUseThePacing) {
    Headless_ResetGraphics();
    {
        VSyncTimeline timeline(VS_PERIOD, 0);
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(Graphics_DDraw_GetVSyncPeriod(), VS_PERIOD);
        Graphics_D3D9_EndGraphics();
    }
    GraphicsTest_StartSoftware(64, 48, 32);
    {
        VSyncTimeline timeline(VS_PERIOD, 0);
        Graphics_DDraw_MeasureVSyncPeriod();
        const int slept = Headless_GetTimelineSleptMilliseconds();
        timeline.MoveTo(timeline.Now() + 2 * VS_MS);
        ASSERT_EQ(Graphics_Sw_PresentFrame(), 0);
        EXPECT_EQ(Headless_GetTimelineSleptMilliseconds() - slept, 12);
    }
    GraphicsTest_ShutDown();
}

}  // namespace
