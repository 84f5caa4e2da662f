// The blocking error window of a running game: up to three lines written to
// "Game_ErrorLog.txt" and to the debug text, drawn in a dark band over the
// screen and presented; the game waits until the player confirms, then the
// failed operation is skipped by its caller.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* ERROR_LOG_FILE_NAME = "Game_ErrorLog.txt";

// The failure hooks' error window of a running game.
void ShowGameErrorWindow(const char* line1, const char* line2, const char* line3);
// The window of an error that ends the process: shown even while the game
// loads or returns to the title, where the plain window drops its errors.
void ShowGameFatalErrorWindow(const char* line1, const char* line2, const char* line3);
// The failure hooks' message box of the player: logged as by the default
// hook, then shown in the system's box, which waits for the player.
void ShowSystemMessageBox(const char* text, const char* caption);
// Appends one line and a CR LF; 1 when the file took it at once, 0 when it
// had to be created first (or could not be written at all).
int32_t AppendErrorLog(const char* text);
// The line as shown: in line 1 everything up to and including the program
// folder goes, in lines 2 and 3 only a leading program folder.
std::string ShortenErrorLine(const std::string& line, bool firstLine);
// Half a line for drawing: the bytes before the middle, moved back to the
// start of a UTF-8 character.
size_t ErrorLineHalf(const std::string& line);
