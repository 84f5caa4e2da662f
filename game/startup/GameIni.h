// Game.ini beside the program: the player's own settings (software drawing,
// window mode, sound, frame skip, the download proxy, the screenshot, reset
// and clipboard keys) and the start-failure marker with which start-up
// notices a crash inside the library's start. Read once at start-up and
// rewritten whole from the current values.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The settings the reader keeps for the rest of the player; the software
// flag and the window mode are in GameGlobals.h, the rest goes through the
// reader's out values.
extern int32_t SEandBGM;  // 0 none, 1 sound effects only, 2 BGM only, 3 both
extern std::string Proxy;
extern std::string ProxyPort;
// System strings 20 (which 0: the proxy) and 21 (1: its port). The download
// worker reads these very values, so a proxy a game sets is the one its next
// download uses (and the one Game.ini keeps at the end).
std::string ProxySetting(int32_t which);
void SetProxySetting(int32_t which, const std::string& text);
extern int32_t ScreenShotFlag;
extern int32_t F12_Reset;
extern int32_t Display_Number;
extern int32_t Old_DirectX_Use;
extern int32_t ClipBoard_Use;
extern int32_t MainText_to_ClipBoard;
extern int32_t SelectedText_to_ClipBoard_F2;
// Set once ReadGameIni has run; the write at program end needs it, so that
// a run that never got as far as reading the settings cannot replace them
// with defaults.
extern bool GameIniWasRead;

// All fourteen values of the file, in the file's order.
struct Game_IniValues {
    int32_t Start = 0;
    int32_t SoftModeFlag = 0;
    int32_t WindowModeFlag = 1;
    int32_t SEandBGM = 3;
    int32_t FrameSkip = 0;
    std::string Proxy;
    std::string ProxyPort;
    int32_t ScreenShotFlag = 1;
    int32_t F12_Reset = 1;
    int32_t Display_Number = 0;
    int32_t Old_DirectX_Use = 0;
    int32_t ClipBoard_Use = 1;
    int32_t MainText_to_ClipBoard = 0;
    int32_t SelectedText_to_ClipBoard_F2 = 0;
};

// The most of the file that is read; the rest of a longer file is ignored.
constexpr size_t GAME_INI_READ_BYTES = 4999;

// The values a file's text gives: every space removed, each key found
// anywhere in the text (also inside a longer word), a missing key leaving
// the default, a found key with no number giving 0.
Game_IniValues ParseGameIniText(std::string_view text);
// The file's text for the values: the fixed template in the interface
// language, lines ending in CR LF.
std::string FormatGameIniText(const Game_IniValues& values);

// Reads ProgramFolder + "Game.ini" (a missing or empty file gives the
// defaults): the five out values, the other nine into their globals.
// Returns 1.
int ReadGameIni(int32_t* startMarker, int32_t* softMode, int32_t* windowMode, int32_t* soundSetting,
                int32_t* frameSkip);
// Writes ProgramFolder + "Game.ini" from the current values, replacing the
// old file only once the new one is complete. 1 when written; 0 after the
// "write error" box when it cannot be.
int WriteGameIni(int32_t startMarker, int32_t frameSkip);
