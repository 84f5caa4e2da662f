// The system command (10001): program-level operations a script may ask for
// (restart the program, make a folder, save the screen as a JPEG file, copy
// a file) and the tile-image list of the tile renderer's tile-image mode.
// Paths are below the program's folder: a path that could leave it is
// refused with the file commands' message.
#pragma once
#include <cstdint>
#include <string>

struct Game_EventRunner;

constexpr int32_t SYSTEM_COMMAND_CODE = 10001;
constexpr int32_t SCREEN_JPEG_QUALITY = 95;
// The tile-image list holds entries 0 to this (entry v + 33 draws base tile
// v, whose numbers stay below 100,000): a larger N is ignored.
constexpr int32_t TILE_IMAGE_LAST_ENTRY = 100032;

uint8_t RunSystemCommand(Game_EventRunner& runner);
void RegisterSystemCommandHandler();

// One entry of the tile-image list as "NAME=>N,X,Y/C,D" gives it.
struct Game_TileImageEntry {
    std::string Name;
    int32_t Number = 0, OffsetX = 0, OffsetY = 0, FrameCount = 0, FrameInterval = 0;
};
// False when the text is shorter than two bytes or holds no "=>". Missing
// fields and ones that are not numbers read 0.
bool ParseTileImageEntry(const std::string& text, Game_TileImageEntry* entry);
// Puts the entry into the system state's tile-image list (entry N + 1,
// growing the lists); N below 1 or past the last entry changes nothing.
void SetTileImageEntry(const Game_TileImageEntry& entry);
// Copies file A to file B (program-folder paths) through a temporary file
// beside B: B is replaced only by a whole copy, and stays as it was when A
// cannot be read. True when B was written.
bool CopyGameFile(const std::string& from, const std::string& to);
