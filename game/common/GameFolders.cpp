/*
 * Holds the folder paths as plain globals; CurrentProgramFolder returns a copy.
 */
#include "common/GameFolders.h"

std::string ProgramFolder;
std::string DataFolder = "Data/";
std::string GameFolder = "Data/";

std::string CurrentProgramFolder() { return ProgramFolder; }
