/*
 * Turns the play scene one frame at a time: RunFrameLoop paces, presents the picture drawn on the
 * previous turn, polls input, then updates and draws. PaceFrame picks one of two pacing methods by
 * the measured rate; both judge the time since the last pacing ended and leave their verdict in
 * scene.DrawThisFrame, which UpdateAndDrawFrame reads later in the turn. Lateness and the skip
 * count are kept in Pacing between turns, so StartFrameTiming must run before the first PaceFrame
 * of a loop.
 */
#include "startup/FrameLoop.h"

#include <algorithm>

#include "TvGraphics.h"
#include "TvWindow.h"
#include "TvInput.h"
#include "message/MessageWindow.h"
#include "message/sound/MidiLibrary.h"
#include "message/sound/SoundManager.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/FrameCounter.h"
#include "startup/GameClock.h"
#include "common/GameGlobals.h"
#include "startup/GameScene.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"
#include "startup/SystemKeys.h"

using namespace Tovix;

uint8_t ReloadedFlag = 0;
uint8_t StateLoadedFlag = 0;
int32_t ResetRequested = 0;
int32_t FrameDebtMs = 0;
uint64_t FrameStampHistory[4] = {};
uint64_t FrameDrawTimeUs = 0;
Game_FrameDriver FrameDriver = {nullptr, nullptr, nullptr, nullptr, -1};
int32_t FrameLoopTurns = 0;

namespace {

constexpr double FRAME_MS = 16.6;
// The sleep aims just under the 16.65 ms period, and the polling loop in PaceExact covers the
// remainder.
constexpr int32_t EXACT_PATH_COARSE_MS = 16;
constexpr int32_t REPLAY_FAST_MS = 5;
constexpr int32_t REPLAY_FASTEST_MS = 1;
// Not more than one frame in two is left undrawn.
constexpr int32_t MAX_SKIPPED_IN_A_ROW = 1;

// The skip counter and the behind-schedule amount live for one loop.
struct PacingLocals {
    int32_t Skipped = 0;
    int32_t BehindMs = 0;
};
PacingLocals Pacing;

// Newest first; the older entries move before the new one is stored, or a duration would be copied
// twice.
void PushDuration(Game_Scene& scene, int32_t duration) {
    scene.RecentFrameDurations[2] = scene.RecentFrameDurations[1];
    scene.RecentFrameDurations[1] = scene.RecentFrameDurations[0];
    scene.RecentFrameDurations[0] = duration;
}

bool PaceSlow(Game_Scene& scene) {
    const int32_t now = ClockMilliseconds();
    const int32_t behind = Elapsed(now, scene.LastFrameStartMs) - scene.FrameTimeMs;
    // Lateness adds up over drawn frames, while an undrawn frame replaces the sum with its own
    // result. With a 17 ms frame, a drawn turn of 25 ms leaves 8 and the next frame is skipped; if
    // that one takes 5 ms, the value becomes -12 and drawing resumes with that credit.
    if (scene.DrawThisFrame == 1) {
        Pacing.BehindMs += std::max(behind, 0);
    } else {
        Pacing.BehindMs = behind;
    }
    PushDuration(scene, Elapsed(now, scene.LastFrameStartMs));
    if (Pacing.BehindMs > 0) {
        ++Pacing.Skipped;
        scene.DrawThisFrame = 0;
        // A second late turn in a row is drawn anyway and the lateness is forgotten. After the
        // skip above, an undrawn turn of 20 ms is still 3 ms late, so Skipped reaches 2 and both
        // counters return to 0.
        if (Pacing.Skipped > MAX_SKIPPED_IN_A_ROW) {
            scene.DrawThisFrame = 1;
            Pacing.Skipped = 0;
            Pacing.BehindMs = 0;
        }
        return true;
    }
    if (scene.DrawThisFrame == 1) {
        // Waiting against the sum of three frames evens out single long or short ones: 10 + 17 +
        // 17 ms against 50 gives a wait of 6.
        const int32_t spent = scene.RecentFrameDurations[0] + scene.RecentFrameDurations[1] +
                              scene.RecentFrameDurations[2];
        const int32_t wait = std::max(scene.ThreeFrameTimeMs - spent, 0);
        if (wait > 0) ClockWait(wait);
        // The wait belongs to this frame's length, because LastFrameStartMs is stamped after it
        // and the next measurement would miss it.
        scene.RecentFrameDurations[0] += wait;
        FrameDebtMs -= wait;
    }
    scene.DrawThisFrame = 1;
    Pacing.Skipped = 0;
    return true;
}

bool PaceExact(Game_Scene& scene) {
    const int32_t now = ClockMilliseconds();
    PushDuration(scene, Elapsed(now, scene.LastFrameStartMs));
    // The debt is zero or negative here, so it shortens the sleep: a debt of -6 and a frame of 5
    // ms sleep for 5 ms.
    const int32_t wait = std::max(FrameDebtMs - scene.RecentFrameDurations[0] + EXACT_PATH_COARSE_MS, 0);
    if (wait > 0) ClockWait(wait);
    bool quit = false;
    // Messages are pumped while the last fraction runs out, so a quit is noticed during the wait
    // as well.
    while (ClockMicroseconds() - scene.LastFrameStampUs <= EXACT_FRAME_PERIOD_US) {
        if (System_PumpMessages() != 0) {
            quit = true;
            break;
        }
    }
    FrameDebtMs = 0;
    Pacing.BehindMs = 0;
    // The frame-skip level thins out drawing: a frame is drawn when the sum
    // with its own step reaches a whole frame (levels 0, 1, 2 draw every
    // first, second, fourth frame).
    scene.DrawThisFrame = scene.DrawWeightSum + SystemState.DrawShare >= 1.0f ? 1 : 0;
    return !quit;
}

void CloseMessageAndChoiceWindows() {
    if (ActiveMessageWindow) CloseMessageWindow(*ActiveMessageWindow);
    if (ActiveChoiceWindow) CloseChoiceWindow(*ActiveChoiceWindow);
}

// Leaving play: the windows close and every sound stops.
void StopPlay() {
    CloseMessageAndChoiceWindows();
    EnsureMidiMarker();
    MidiStop();
    StopSoundEffects(SoundManager, 0);
    StopAllSounds(SoundManager, true);
}

// PaceSlow compares each turn with this length, so a shorter one makes frames count as late, and
// late frames return before the wait. Replay speeds up that way while confirm is held. A stop
// request is acted on in the next turn, after its input poll.
void ChooseNextFrameLength(Game_Scene& scene) {
    const Game_InputState& in = GameInput;
    if (ReplayMode && in.DeviceHeld[BUTTON_CONFIRM]) {
        scene.FrameTimeMs = in.DeviceHeld[BUTTON_SUB] ? REPLAY_FASTEST_MS : REPLAY_FAST_MS;
    } else {
        scene.FrameTimeMs = scene.BaseFrameTimeMs;
    }
    if (ReplayMode && in.DeviceHeld[BUTTON_CANCEL]) ReplayStopRequest = 1;
}

// Moves from the oldest entry down, so no entry is overwritten before it is copied.
void ShiftStampHistory(uint64_t now) {
    for (int i = 3; i > 0; --i) FrameStampHistory[i] = FrameStampHistory[i - 1];
    FrameStampHistory[0] = now;
}

// AfterFrame runs once the turn is counted, so it gets a number one higher than the other hooks of
// the same turn.
void Drive(void (*hook)(void*, int32_t)) {
    if (hook) hook(FrameDriver.Context, FrameLoopTurns);
}

}  // namespace

int32_t BaseFrameMilliseconds(int32_t frameStep) { return int32_t(std::max(frameStep, 1) * FRAME_MS + 0.5); }

int32_t ThreeFrameMilliseconds(int32_t frameStep) {
    return int32_t(std::max(frameStep, 1) * FRAME_MS * 3 + 0.5);
}

int64_t FrameElapsedMicroseconds() { return int64_t(ClockMicroseconds() - FrameStampHistory[0]); }

void StartFrameTiming(Game_Scene& scene) {
    scene.DrawWeightSum = 0.0f;
    scene.LastFrameStartMs = ClockMilliseconds();
    scene.FrameTimeMs = scene.BaseFrameTimeMs = BaseFrameMilliseconds(FrameStep);
    scene.ThreeFrameTimeMs = ThreeFrameMilliseconds(FrameStep);
    // Filled with the nominal length so that the first waits are normal. Zeros would make a first
    // frame of 5 ms wait 45 ms instead of 11.
    for (int32_t& duration : scene.RecentFrameDurations) duration = scene.FrameTimeMs;
    Pacing = PacingLocals();
}

bool PaceFrame(Game_Scene& scene, int32_t measuredRate) {
    const bool going = measuredRate < EXACT_PATH_MIN_RATE ? PaceSlow(scene) : PaceExact(scene);
    // Grows on undrawn frames too and returns to 0 in DrawFrame, which is what spaces out the
    // drawn frames on the exact path.
    scene.DrawWeightSum += SystemState.DrawShare;
    scene.LastFrameStartMs = ClockMilliseconds();
    scene.LastFrameStampUs = ClockMicroseconds();
    return going;
}

void RunFrameLoop(Game_Scene& scene) {
    StartFrameTiming(scene);
    RebuildMapSprites(scene);
    System_PumpMessages();
    GameInput.HatUsable = 1;
    System_PumpMessages();
    // The state starts zeroed, so the hat also counts as unusable if the call leaves it unfilled;
    // a reading of -1 keeps it usable.
    JOYPAD_RAW_STATE raw{};
    InputDevices.PadRawState(1, &raw);
    if (raw.Pov[0] != -1) GameInput.HatUsable = 0;
    while (System_PumpMessages() == 0) {
        // FrameLoopTurns is not reset when a loop starts, so the limit covers all loops of the
        // process together. A limit of 0 ends before the first turn.
        if (FrameDriver.FrameLimit >= 0 && FrameLoopTurns >= FrameDriver.FrameLimit) {
            RuntimeState.SceneState = SCENE_STATE_QUIT;
            return;
        }
        Drive(FrameDriver.BeforePoll);
        if (RuntimeState.SceneState == SCENE_STATE_QUIT) return;
        if (!PaceFrame(scene, SystemState.FrameRate)) return;
        // Presenting right after the pacing keeps the pictures evenly spaced, however long the
        // update and drawing took.
        if (scene.FlipPending == 1) {
            Graphics_FlipScreen();
            Drive(FrameDriver.Presented);
        }
        PollInput();
        // Both flags are cleared before leaving, so the next loop does not stop again. The sounds
        // are not stopped on this way out.
        if (ReplayMode && ReplayStopRequest) {
            ReplayMode = ReplayStopRequest = 0;
            RuntimeState.SceneState = SCENE_STATE_RELOAD;
            CloseMessageAndChoiceWindows();
            return;
        }
        // Must come right before the update, as FrameElapsedMicroseconds measures from entry 0.
        ShiftStampHistory(ClockMicroseconds());
        UpdateAndDrawFrame(scene);
        if (RuntimeState.SceneState == SCENE_STATE_QUIT) return;
        HandleSystemKeys();
        CountFrames(1);
        ++FrameLoopTurns;
        Drive(FrameDriver.AfterFrame);
        if (RuntimeState.SceneState != SCENE_STATE_PLAY) {
            StopPlay();
            return;
        }
        ChooseNextFrameLength(scene);
    }
}
