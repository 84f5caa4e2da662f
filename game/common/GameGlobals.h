// The process-wide values the start-up fixes and the rest of the player
// reads: screen and tile sizes, the frame step, test play and the renderer
// choice. Each starts with the value it has until start-up decides; the
// folders (the program folder among them) live in GameFolders.h, the interface language in the message
// lookup.
#pragma once
#include <cstdint>
#include <string>

// 1 when the program runs as test play ("Test_Of_Main"), else 0.
extern int32_t TestPlayFlag;
// Whether the program runs as test play (TestPlayFlag).
bool InTestPlay();
// 1 or more in test play; delayed picture commands keep their watch text
// only then.
extern int32_t TestPlayLevel;
// Bit 0: test play stops at a position error ("Game_PosErrorStop.txt"
// found beside the program).
extern int32_t PosErrorStopFlag;

// The screen in device pixels: the game's own size times the magnification.
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;
// 1, or 2 when a 320 x 240 game is shown doubled. Game coordinates are
// multiplied by it when drawn.
extern int32_t ScreenMagnification;
// The map cell size in pixels: 16, 32, 40 or 48.
extern int32_t TileSize;
// 60-Hz ticks per game frame: 60 divided by the game's frame rate (1 at 60
// frames a second, 2 at 30). Wait counters fall by it once per frame.
extern int32_t FrameStep;

// 1 while the MIDI player library may be used.
extern int32_t MidiAvailable;

// 1 when Game.ini selects the software renderer.
extern int32_t SoftModeFlag;
// Not 0: the game runs in a window.
extern int32_t WindowModeFlag;
// The start-up frame-skip setting (0 none, 1, 2); kept clamped by the
// system state's defaults.
extern int32_t SkipModeSetting;
// The texture sampling restored after pixel-exact drawing.
extern int32_t NormalSamplingMode;

// The game folder with forward slashes and the data folder's name; every game
// file name is appended to it before it is opened.
extern std::string DataFolderPrefix;
// The whole command line the program was started with.
extern std::string CommandLineText;
// The extension of data archives with its dot.
extern std::string ArchiveExtension;

// Frame step for a frame-rate setting: 60 divided by it, a setting below 1
// counting as 1.
int32_t FrameStepForRate(int32_t frameRate);
