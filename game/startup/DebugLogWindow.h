// The test-play debug log window beside the game window: the tail of the
// debug text, toggled with F3, with a button that saves the whole text to
// "DebugLog.txt" and opens it. The debug text itself is kept here too: the
// error window, the debug-text command and the watches append to it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// 1 while the window exists.
extern int32_t DebugLogWindowOpen;
// The debug text: lines ended by CR LF, in the game's code page. It has no
// size limit; opening the window empties it.
extern std::string PendingDebugLogText;
// 1 when the text changed since the window last took it.
extern int32_t PendingDebugLogChanged;
// The dialog while it exists (null otherwise), and the main window it was
// placed beside.
extern void* DebugLogDialog;
extern void* DebugLogMainWindow;

// The window shows at most this much of the end of the debug text.
constexpr size_t DEBUG_LOG_SHOWN_BYTES = 2000;
constexpr const char* DEBUG_LOG_FILE_NAME = "DebugLog.txt";

// Creates and shows the window for the program's instance beside the main
// window; it starts with an empty text.
void CreateDebugLogWindow(void* instance);
// Clears the open flag and destroys the window.
void DestroyDebugLogWindow();
// The dialog's procedure: a close request destroys the window, the save
// button saves the text. Answers 0 for every message.
intptr_t DebugLogDialogProc(void* window, uint32_t message, uintptr_t first, intptr_t second);
// Shows the tail of the debug text in the window (while it is open) and
// clears the changed flag.
void AppendDebugLogText();
// Writes the whole debug text to "DebugLog.txt" in the current folder,
// opens it with the shell and confirms the save in the error window.
void SaveDebugLogText();
// Every internal backslash code (0x01 0x02 0x01) of the text as "\".
std::string EscapeBackslashes(const std::string& text);
// Where the shown tail of a text in `codePage` starts: at most `bytes` from
// its end, never inside a character.
size_t DebugLogTailStart(const std::string& text, size_t bytes, int codePage);
// Where the window goes beside the main window's rectangle: right of it by
// 2 pixels, but no further than 200 pixels left of the game monitor's right
// edge; level with its top. A game monitor that was never found (an empty
// rectangle, as with a display chosen in Game.ini) counts as the primary
// monitor.
void PlaceDebugLogWindow(int32_t mainRight, int32_t mainTop, int32_t* x, int32_t* y);

// Appends UTF-8 text to the debug text, converted to the game's code page.
void AddDebugLogText(const std::string& text);
// Empties the debug text (the window shows the empty text).
void ClearDebugLogText();
