// The pictures' record as the game fills it. The input poll does not hand
// its mouse to the pictures yet: the mouse-over property reads no mouse, as
// the idle record does, until it does.
#include "picture/PictureHooks.h"
#include "startup/GameLinks.h"

void InstallPictureLinks() { PictureHooks = IdlePictureHooks; }
