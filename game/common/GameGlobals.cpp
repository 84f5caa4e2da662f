/*
 * Defines the shared start-up values with their initial settings, and derives the frame step from
 * a frame rate.
 */
#include "common/GameGlobals.h"

int32_t TestPlayFlag = 0;
int32_t TestPlayLevel = 0;
int32_t PosErrorStopFlag = 0;

int32_t ScreenWidth = 640;
int32_t ScreenHeight = 480;
int32_t ScreenMagnification = 1;
int32_t TileSize = 32;
int32_t FrameStep = 1;

int32_t MidiAvailable = 0;
int32_t SoftModeFlag = 0;
int32_t WindowModeFlag = 1;
int32_t SkipModeSetting = 0;
int32_t NormalSamplingMode = 1;

std::string DataFolderPrefix = "Data/";
std::string CommandLineText;
std::string ArchiveExtension = ".zelk";

// Whole division: 30 gives 2, 45 gives 1, and 0 counts as 1 and gives 60.
int32_t FrameStepForRate(int32_t frameRate) {
    // A rate above 60 would give 0, and wait counters would never fall.
    const int32_t step = 60 / (frameRate < 1 ? 1 : frameRate);
    return step < 1 ? 1 : step;
}

bool InTestPlay() { return TestPlayFlag != 0; }
