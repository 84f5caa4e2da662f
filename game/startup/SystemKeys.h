// The keys that belong to the player rather than to the game: copy text,
// window size, frame skip, the status overlay, full screen, the test-play
// data reload, reset to the title, and screenshots. Run once a frame after
// the update, and from the error window. Beside them, the same window
// changes as the system variables ask for them.
#pragma once
#include <cstdint>
#include <string>

#include "TvTimer.h"

// The Windows key was pressed in full screen: go back to full screen when
// the program is active again.
extern int32_t FullScreenReturnPending;

// Always -1.
int32_t HandleSystemKeys();

// What F4 does in window mode.
enum Game_WindowStep : int32_t {
    WINDOW_STEP_RESTORE_SAME,  // maximised: back to the plain size
    WINDOW_STEP_NEXT_SIZE,     // the next whole multiple fits the desktop
    WINDOW_STEP_MAXIMISE,
};
// The step for the desktop's client area, the current extend rate and the
// maximised state; *nextRate receives the rate of the next size.
Game_WindowStep ChooseWindowStep(int32_t desktopWidth, int32_t desktopHeight, double extendRate, bool maximised,
                                 int32_t* nextRate);
// F8: -10 becomes -1, then 0, 1, 0, ...
int32_t NextOverlayState(int32_t state);
// "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png" for the local time.
std::string ScreenshotFileName(const Tovix::DATEDATA& date);
// Takes a screenshot of the drawn frame into the current folder; the file
// name, or empty when it could not be written.
std::string SaveScreenshot(const Tovix::DATEDATA& date);

// System variable 74: the cursor setting applied at once (shown while the
// window is inactive).
void ApplyCursorSetting(bool visible);
// System variable 137: the window's scale in per cent, and a new scale, at
// least 25 and at most what the desktop holds.
int32_t WindowScalePercent();
void SetWindowScalePercent(int32_t percent);
// System variable 138: 2 full screen, 1 maximised window, 0 normal window;
// a change to another of the three (other values change nothing).
int32_t WindowModeNumber();
void ChangeWindowMode(int32_t mode);
