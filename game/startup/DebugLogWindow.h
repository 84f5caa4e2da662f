// The test-play debug log window beside the game window: the tail of the
// debug text, toggled with F3. The debug text itself is kept here too: the
// error window, the debug-text command and the watches append to it.
#pragma once
#include <cstdint>
#include <string>

// 1 while the window exists.
extern int32_t DebugLogWindowOpen;
// The debug text: lines ended by CR LF, in the game's code page. It has no
// size limit; opening the window empties it.
extern std::string PendingDebugLogText;
// 1 when the text changed since the window last took it.
extern int32_t PendingDebugLogChanged;

// Creates and shows the window for the program's instance; it starts with
// an empty text.
void CreateDebugLogWindow(void* instance);
// Clears the open flag and destroys the window.
void DestroyDebugLogWindow();

// Appends UTF-8 text to the debug text, converted to the game's code page.
void AddDebugLogText(const std::string& text);
// Empties the debug text (the window shows the empty text).
void ClearDebugLogText();
