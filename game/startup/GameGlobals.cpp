/*
 * Holds the starting values: 32-pixel tiles on an undoubled 640 x 480 screen.
 */
#include "startup/GameGlobals.h"

int32_t TileSize = 32;
int32_t ScreenWidth = 640;
int32_t ScreenHeight = 480;
int32_t ScreenMagnification = 1;
int32_t FrameStep = 1;
