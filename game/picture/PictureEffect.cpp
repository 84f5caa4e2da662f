#include "picture/PictureList.h"

void ApplyPictureEffect(Game_PictureSlot&, int32_t, int32_t, int32_t, int32_t, int32_t) {}
