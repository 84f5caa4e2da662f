// The folders start-up decides: where the game's data lives. Set once at
// start-up; the data readers build their paths from it.
#pragma once
#include <string>

// The program's folder with its final "/": Game.ini, the error log and the
// screenshots are beside the program (empty until start-up sets it).
extern std::string ProgramFolder;
// ProgramFolder as it is now.
std::string CurrentProgramFolder();
// The data folder with its final separator ("Data/" until start-up sets it).
extern std::string DataFolder;
// The game folder relative to the program's folder, with its final "/".
extern std::string GameFolder;
