/*
 * Starts both folder paths as the same relative folder, trailing slash included.
 */
#include "startup/GameFolders.h"

std::string DataFolder = "Data/";
std::string GameFolder = "Data/";
