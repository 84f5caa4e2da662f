// The player's program: start-up, the game loading and its reload loop, the
// scene loop and the end. WinMain runs RunGame; a test driver runs it too,
// with the fake clock and the frame driver of FrameLoop.h (see README).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Exit codes of the process.
enum : int32_t {
    GAME_EXIT_NORMAL = 0,
    GAME_EXIT_FAILURE = 1,
};

// GameMain's results.
enum : int32_t {
    GAME_MAIN_ENDED = 0,
    GAME_MAIN_STARTUP_FAILED = -1,
    GAME_MAIN_DATA_FAILED = 1,  // CommonEvent.dat could not be read
};

// Start-up and the loops; GAME_MAIN_*.
int32_t GameMain(const char* commandLine);
// Undoes what start-up did (only what it did) and gives the exit code for
// GameMain's result.
int32_t ShutdownGame(int32_t gameMainResult);
// GameMain then ShutdownGame: the process exit code.
int32_t RunGame(const char* commandLine);
// The end a damaged file brings: the game ends as by the end-game command
// (start-up undone), then the process exits with `code`. The player's own
// process end while RunGame runs; a driver that keeps the process end ends
// through it too, so that what the end leaves behind is the player's.
void EndProcessAfterTheGame(int code);
// The end-game command: the program ends at once, with what leaving the
// scene loop does (pending saves written, start-up undone), and the process
// exits normally. It returns only when the process end does (a test
// driver's): no runner runs again, the scene loop ends as after a quit and
// RunGame's own end finds nothing left to undo.
void EndGameByCommand();
// The system command's restart: the program ends as by the end-game
// command, starts its own executable again with the command line it was
// given, and the process exits normally. Returns only as EndGameByCommand
// does.
void RestartGame();

// The first 40 of at most 50 words of at most 255 bytes, up to the first
// empty one.
std::vector<std::string> SplitCommandLine(const char* commandLine);
// The screen for a game size: the scale and the window's size, snapped to
// the nearest standard size when `snap` is set.
void ChooseScreenSize(int32_t width, int32_t height, bool snap, int32_t* screenWidth, int32_t* screenHeight,
                      int32_t* scale);
// The first reserved sound index for a sound type of `records` data records
// (-1 when the type is missing or empty): the last ten are reserved.
int32_t FirstReservedSoundIndex(int32_t records);
// The archive key a probe code selects: built-in keys for codes 10, 11 and
// 12, else the located key.
std::string ArchiveKeyForProbe(int32_t probe, const std::string& locatedKey);
// The frame step for a frame-rate byte: at least 1.
int32_t FrameStepOfRateByte(int32_t rate);
