#include "picture/PictureList.h"

std::string LogPictureWatch(const Game_PictureSlot&, int32_t) { return std::string(); }
