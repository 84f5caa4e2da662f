// The play scene's frame loop and the frame's update and drawing. The loop
// runs at a fixed logical rate of FrameStep x 16.6 ms: it waits until the
// frame is due, shows the previous frame's picture, polls input, updates and
// draws, handles the system keys and counts the frame. When the machine
// cannot keep up, drawing is skipped at most every other frame.
#pragma once
#include <cstdint>

struct Game_Scene;

// A return to the title or a data reload is pending for the next frame.
extern uint8_t ReloadedFlag;
// A save was loaded into the live game (or a replay started) this frame.
extern uint8_t StateLoadedFlag;
// The F12 reset was asked for.
extern int32_t ResetRequested;
// Time the slow-path catch-up wait spent beyond the schedule (never above 0).
extern int32_t FrameDebtMs;
// Microsecond stamps of the last four frame starts, newest first; after the
// update the newest holds the update's duration.
extern uint64_t FrameStampHistory[4];
// The last drawing's duration in microseconds.
extern uint64_t FrameDrawTimeUs;
// Microseconds since the current frame started, while its update runs (the
// interpreter's step guard reads it).
int64_t FrameElapsedMicroseconds();

// Frame lengths for a frame step, rounded: 17/50, 33/100, 50/149.
int32_t BaseFrameMilliseconds(int32_t frameStep);
int32_t ThreeFrameMilliseconds(int32_t frameStep);
// The exact-path period and the measured rate from which it is taken.
constexpr uint64_t EXACT_FRAME_PERIOD_US = 16650;
constexpr int32_t EXACT_PATH_MIN_RATE = 54;

// Sets the timing fields for the start of a loop.
void StartFrameTiming(Game_Scene& scene);
// One turn's pacing: waits until the frame is due and decides whether it
// is drawn. `measuredRate` is the frames counted in the last second. False
// when the message pump asked to quit during the wait.
bool PaceFrame(Game_Scene& scene, int32_t measuredRate);

// The play scene (scene state 1).
void RunFrameLoop(Game_Scene& scene);
// One frame's update and, when it is drawn, its drawing.
void UpdateAndDrawFrame(Game_Scene& scene);
// Moves the player to the transfer target, loading the map when it differs.
void PerformMapTransfer(Game_Scene& scene);

// What a test driver (never a player option) sees of the loop. Every hook
// may be null.
struct Game_FrameDriver {
    // Called at the start of every turn, before the poll: the driver may
    // feed input or end the run (set the scene state to -1).
    void (*BeforePoll)(void* context, int32_t frame);
    // Called after a picture was presented (Headless_GetFrame holds it).
    void (*Presented)(void* context, int32_t frame);
    // Called at the end of every turn, after the system keys and the count.
    void (*AfterFrame)(void* context, int32_t frame);
    void* Context;
    // After this many turns the loop ends the game as a quit would; below 0
    // no limit.
    int32_t FrameLimit;
};
extern Game_FrameDriver FrameDriver;
// Turns run by the frame loop since the process started.
extern int32_t FrameLoopTurns;
