// The player's start-up and frame loop on the sample game (software
// drawing, headless window), through RunGame as the program runs it.
// S1: from RunGame's call to the first picture presented. The waits the
// start-up and the pacing make go through the game clock; they are counted,
// not slept, and reported apart (counted_wait_ms), so the time is the work.
// S2: the loop's own cost per frame: the real time of a whole turn less the
// update and draw durations the loop records itself, every wait counted and
// none slept, no input held.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <time.h>

#include "picture/RuntimeState.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"
#include "startup/GameIni.h"
#include "startup/GameMain.h"
#include "startup/InputState.h"
#include "startup/SystemCalls.h"

namespace {

namespace fs = std::filesystem;
using RealClock = std::chrono::steady_clock;

// The game's clock reads the real time plus every wait the game asked for.
// A wait counts two milliseconds more than asked, as a coarse sleep
// overshoots; the pacing's wait is then never short of the exact period (it
// is taken in whole milliseconds), so the spin after it ends at its first
// read and no real time is spent waiting.
constexpr int32_t WAIT_OVERSHOOT_MS = 2;
struct StartupBenchClock {
    static inline RealClock::time_point Origin;
    static inline uint64_t WaitedUs = 0;
    static inline uint64_t Reads = 0;
    static uint64_t Microseconds() {
        ++Reads;
        const auto real = std::chrono::duration_cast<std::chrono::microseconds>(RealClock::now() - Origin);
        return uint64_t(real.count()) + WaitedUs;
    }
    static int32_t Milliseconds() { return int32_t(Microseconds() / 1000); }
    static void Wait(int32_t milliseconds) { WaitedUs += uint64_t(std::max(milliseconds, 0) + WAIT_OVERSHOOT_MS) * 1000; }
    static void Install() {
        Origin = RealClock::now();
        WaitedUs = 0;
        Reads = 0;
        GameClock = {Milliseconds, Microseconds, Wait};
    }
};

int NoKeys(uint8_t* table) {
    std::fill(table, table + 256, uint8_t(0));
    return 0;
}
int NoPadBits(int) { return 0; }
int ActiveWindow() { return 1; }

// The sample game copied once into a folder of its own beside the build's
// sample game, with the software Game.ini; the runs play it as their program
// folder. Not in the shared temporary folder: the headless file layer
// matches letter case by listing a folder, and the archive probes of every
// folder above the game would list a crowded one on each start.
std::string SampleGameFolder() {
    static std::string folder;
    if (!folder.empty()) return folder;
    const fs::path copy = fs::path(TOVIX_SAMPLEGAME_DIR).parent_path() / "bench-startup";
    std::error_code error;
    fs::remove_all(copy, error);
    fs::create_directories(copy, error);
    fs::copy(fs::path(TOVIX_SAMPLEGAME_DIR) / "Data", copy / "Data", fs::copy_options::recursive, error);
    if (error) return {};
    Game_IniValues ini;
    ini.SoftModeFlag = 1;
    std::ofstream(copy / "Game.ini", std::ios::binary) << FormatGameIniText(ini);
    folder = copy.generic_string() + "/";
    return folder;
}

bool PrepareRun(benchmark::State& state) {
    if (SampleGameFolder().empty()) {
        state.SkipWithError("the sample game was not built");
        return false;
    }
    SystemCalls.ExeFolder = [] { return SampleGameFolder(); };
    InputDevices.CopyKeys = NoKeys;
    InputDevices.PadButtonBits = NoPadBits;
    InputDevices.WindowActive = ActiveWindow;
    FrameLoopTurns = 0;
    return true;
}

void RestoreSeams() {
    GameClock = LibraryClock;
    SystemCalls = DefaultSystemCalls;
    InputDevices = LibraryInputDevices;
    FrameDriver = {nullptr, nullptr, nullptr, nullptr, -1};
}

// ---- S1: start-up to the first flip ----

// This thread's processor time in ms: on a loaded machine the real time also
// holds the time the thread waited for a processor.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct FirstFlipRun {
    RealClock::time_point Start;
    RealClock::time_point FirstFlip;
    double StartCpuMs = 0, FirstFlipCpuMs = 0;
    uint64_t WaitedBeforeFlipUs = 0;
    bool Flipped = false;
};

void StopAfterFirstFlip(void* context, int32_t) {
    if (static_cast<FirstFlipRun*>(context)->Flipped) RuntimeState.SceneState = SCENE_STATE_QUIT;
}

void NoteFirstFlip(void* context, int32_t) {
    auto* run = static_cast<FirstFlipRun*>(context);
    if (run->Flipped) return;
    run->FirstFlip = RealClock::now();
    run->FirstFlipCpuMs = ThreadCpuMs();
    run->WaitedBeforeFlipUs = StartupBenchClock::WaitedUs;
    run->Flipped = true;
}

void Startup_ToFirstFlip(benchmark::State& state) {
    double waitedMs = 0, cpuMs = 0;
    for (auto _ : state) {
        if (!PrepareRun(state)) break;
        FirstFlipRun run;
        FrameDriver = {StopAfterFirstFlip, NoteFirstFlip, nullptr, &run, 10};
        StartupBenchClock::Install();
        run.Start = RealClock::now();
        run.StartCpuMs = ThreadCpuMs();
        const int32_t exitCode = RunGame("");
        RestoreSeams();
        if (exitCode != GAME_EXIT_NORMAL || !run.Flipped) {
            state.SkipWithError("the sample game did not reach its first flip");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(run.FirstFlip - run.Start).count());
        waitedMs = double(run.WaitedBeforeFlipUs) / 1000.0;
        cpuMs += run.FirstFlipCpuMs - run.StartCpuMs;
    }
    state.counters["counted_wait_ms"] = waitedMs;
    if (state.iterations() > 0) state.counters["thread_cpu_ms"] = cpuMs / double(state.iterations());
}

// ---- S2: the loop's own cost per frame ----

constexpr int32_t LOOP_FRAMES = 400;
// Not counted: the first turns load the map and fill the caches, and the
// first second runs the slow pacing (no rate measured yet), whose catch-up
// waits leave a debt that the first exact-period frame pays back by
// spinning a whole period on the real clock.
constexpr int32_t LOOP_WARM_FRAMES = 100;

struct LoopRun {
    RealClock::time_point LastTurnEnd;
    bool Started = false;
    int32_t Counted = 0;
    double TurnUs = 0, UpdateUs = 0, DrawUs = 0, WorstOverheadUs = 0;
    uint64_t LastReads = 0, ClockReads = 0;
};

void NoteTurn(void* context, int32_t frame) {
    auto* run = static_cast<LoopRun*>(context);
    const RealClock::time_point now = RealClock::now();
    if (run->Started && frame >= LOOP_WARM_FRAMES) {
        const double turn = std::chrono::duration<double, std::micro>(now - run->LastTurnEnd).count();
        const double update = double(FrameStampHistory[0]);
        const double draw = double(FrameDrawTimeUs);
        run->TurnUs += turn;
        run->UpdateUs += update;
        run->DrawUs += draw;
        run->WorstOverheadUs = std::max(run->WorstOverheadUs, turn - update - draw);
        run->ClockReads += StartupBenchClock::Reads - run->LastReads;
        ++run->Counted;
    }
    run->LastReads = StartupBenchClock::Reads;
    run->Started = true;
    run->LastTurnEnd = RealClock::now();
}

void FrameLoop_Overhead(benchmark::State& state) {
    LoopRun total;
    for (auto _ : state) {
        if (!PrepareRun(state)) break;
        LoopRun run;
        FrameDriver = {nullptr, nullptr, NoteTurn, &run, LOOP_FRAMES};
        StartupBenchClock::Install();
        RunGame("");
        RestoreSeams();
        if (run.Counted == 0) {
            state.SkipWithError("the sample game played no frame");
            break;
        }
        state.SetIterationTime((run.TurnUs - run.UpdateUs - run.DrawUs) / run.Counted / 1e6);
        total.TurnUs += run.TurnUs;
        total.UpdateUs += run.UpdateUs;
        total.DrawUs += run.DrawUs;
        total.Counted += run.Counted;
        total.ClockReads += run.ClockReads;
        total.WorstOverheadUs = std::max(total.WorstOverheadUs, run.WorstOverheadUs);
    }
    if (total.Counted == 0) return;
    state.counters["turn_us"] = total.TurnUs / total.Counted;
    state.counters["update_us"] = total.UpdateUs / total.Counted;
    state.counters["draw_us"] = total.DrawUs / total.Counted;
    state.counters["worst_overhead_us"] = total.WorstOverheadUs;
    state.counters["clock_reads"] = double(total.ClockReads) / total.Counted;
}

}  // namespace

BENCHMARK(Startup_ToFirstFlip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(FrameLoop_Overhead)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK_MAIN();
