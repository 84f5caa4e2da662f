// The vertical-blank pacing of the software present and of a minimised
// Direct3D 9 window: the period between two blanks measured once per device
// set-up, and a wait that sleeps until shortly before the expected blank so
// that the platform's blocking wait spins for a few milliseconds at most.
// The platform only offers the blocking wait itself.
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvThread.h"
#include "TvTimer.h"

namespace Tovix {

namespace {

struct VSYNC_PACE {
    int64_t Period = -1;  // performance-counter ticks; -1 = not measured
    uint64_t LastBlank = 0;  // the counter at the last blank waited for
    // The measurement found a wait that returns at once (Wine's): there is
    // no blank to sleep towards, and a sleep would only slow the frame.
    bool WaitReturnsAtOnce = false;
};
VSYNC_PACE Pace;

constexpr int STEADY_INTERVALS = 10;
constexpr int MEASURE_ROUNDS = 60;
constexpr int MEASURE_PAUSE_MS = 5;
constexpr int DDRAW_OBJECT_ERROR = 0x1020001;
constexpr int DDRAW_INITIALISE_ERROR = 0x1020002;

bool HasVSyncObject() { return GraphicsPlatform_GetVSyncObject() != nullptr; }

int64_t OneMillisecond() { return int64_t(Timer_MillisecondsToCount(1)); }

void WaitForBlank() {
    GraphicsPlatform_WaitForVerticalBlank();
    Pace.LastBlank = Timer_GetPerformanceCount();
}

// The intervals between the blanks of up to 60 rounds, until ten in a row
// agree. A wait that returns at once (Wine's does) shows no blank at all:
// its first interval is shorter than a millisecond, where a display's is a
// whole period, and the 60 rounds would only cost their pauses.
int64_t MeasurePeriod(int64_t oneMillisecond) {
    int64_t intervals[MEASURE_ROUNDS];
    WaitForBlank();
    for (int round = 0; round < MEASURE_ROUNDS; ++round) {
        const uint64_t previous = Pace.LastBlank;
        WaitForBlank();
        intervals[round] = int64_t(Pace.LastBlank - previous);
        if (round == 0 && intervals[0] < oneMillisecond) {
            Pace.WaitReturnsAtOnce = true;
            return -1;
        }
        const int64_t period = Graphics_DDraw_PeriodFromIntervals(intervals, round + 1, oneMillisecond);
        if (period >= 0) return period;
        Thread_Sleep(MEASURE_PAUSE_MS);
    }
    return -1;
}

}  // namespace

int64_t Graphics_DDraw_PeriodFromIntervals(const int64_t* intervals, int count, int64_t oneMillisecond) {
    int64_t previous = 0, sum = 0;
    int counted = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t difference = intervals[i] - previous;
        previous = intervals[i];
        if (difference >= oneMillisecond || difference <= -oneMillisecond) {
            sum = 0;
            counted = 0;
            continue;
        }
        sum += intervals[i];
        if (++counted == STEADY_INTERVALS) return int64_t(uint64_t(sum) / STEADY_INTERVALS);
    }
    return -1;
}

int64_t Graphics_DDraw_WaitThreshold(int64_t period, int64_t oneMillisecond) {
    return period < 0 ? 4 * oneMillisecond : period - 3 * oneMillisecond;
}

// The platform obtains the object and initialises it; each step that fails
// says so with its own line (the object obtained but not initialised is
// released by the platform).
int Graphics_DDraw_CreateForVSync() {
    GraphicsPlatform_ReleaseVSync();
    Log_AddTextUTF16(u"DirectDraw オブジェクトの取得を行います....  ");
    const int made = GraphicsPlatform_CreateVSync();
    if (made == VSYNC_NOT_OBTAINED) {
        Log_AddTextWithErrorCode(DDRAW_OBJECT_ERROR, u"オブジェクトの取得に失敗しました\n");
        return -1;
    }
    Log_AddTextUTF16(u"成功\n");
    Log_AddTextUTF16(u"引き続き初期化処理... ");
    if (made != VSYNC_MADE) {
        Log_AddTextWithErrorCode(DDRAW_INITIALISE_ERROR, u"DirectDrawオブジェクトの初期化に失敗しました\n");
        return -1;
    }
    Log_AddTextUTF16(u"初期化に成功しました\n");
    return 0;
}

void Graphics_DDraw_MeasureVSyncPeriod() {
    Pace.Period = -1;
    Pace.WaitReturnsAtOnce = false;
    if (HasVSyncObject()) Pace.Period = MeasurePeriod(OneMillisecond());
    Graphics_DDraw_WaitVSync();
}

// Sleeps in 1 ms steps until the threshold after the last blank, then waits
// for the blank itself; a frame that took longer waits at once, and so does
// every frame where the wait returns at once.
void Graphics_DDraw_WaitVSync() {
    if (!HasVSyncObject()) return;
    if (Pace.WaitReturnsAtOnce) {
        WaitForBlank();
        return;
    }
    const int64_t threshold = Graphics_DDraw_WaitThreshold(Pace.Period, OneMillisecond());
    auto sinceLastBlank = [] { return int64_t(Timer_GetPerformanceCount() - Pace.LastBlank); };
    if (sinceLastBlank() >= threshold) {
        WaitForBlank();
        Thread_Sleep(0);
        return;
    }
    Thread_Sleep(0);
    while (sinceLastBlank() < threshold) Thread_Sleep(1);
    WaitForBlank();
}

int64_t Graphics_DDraw_GetVSyncPeriod() { return Pace.Period; }

}  // namespace Tovix
