// Frames per second and play time. The frame loop counts every frame, drawn
// or not; the status overlay only brings the play time up to date. The
// results are in the system state, so the play time is saved with the game.
#pragma once
#include <cstdint>

// The counter's own clock stamps and half-second counts.
struct Game_FrameCounter {
    bool Started = false;
    int32_t HalfSecondStartMs = 0;
    int32_t PlaySecondStartMs = 0;
    int32_t HalfSecondFrames = 0;
    int32_t HalfSecondCounts[2] = {};
    int32_t HalfSecondIndex = 0;
};
extern Game_FrameCounter FrameCounter;
// The current play second's start stamp, for the system-variable reader.
extern int32_t PlaySecondStartMs;

// Counts one frame when asked, carries whole play seconds into the system
// state and returns the frames of the last two completed half seconds.
int32_t CountFrames(uint8_t countThisFrame);
