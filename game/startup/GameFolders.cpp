#include "startup/GameFolders.h"

std::string DataFolder = "Data/";
