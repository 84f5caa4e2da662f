// The test-play debug log window beside the game window: the tail of the
// debug text, toggled with F3.
#pragma once
#include <cstdint>

// 1 while the window exists.
extern int32_t DebugLogWindowOpen;

// Creates and shows the window for the program's instance.
void CreateDebugLogWindow(void* instance);
// Clears the open flag and destroys the window.
void DestroyDebugLogWindow();
