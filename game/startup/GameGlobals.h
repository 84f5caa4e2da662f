// The screen and timing values fixed at start-up that the game runtime reads.
#pragma once
#include <cstdint>

// The tile size T in pixels (16, 32, 40 or 48).
extern int32_t TileSize;
// The game screen's size in pixels.
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;
// 1, or 2 when a 320 x 240 game is shown doubled.
extern int32_t ScreenMagnification;
// 60 divided by the game's frame rate: 1 at 60 frames a second, 2 at 30.
extern int32_t FrameStep;
