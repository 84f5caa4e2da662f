// The pictures' record as the game fills it: the mouse-over property tests
// the mouse position of the frame's input poll, in game pixels, and a text
// picture waiting for a key reads that poll's decide key.
#include "picture/PictureHooks.h"
#include "startup/GameLinks.h"
#include "startup/InputRecord.h"

void InstallPictureLinks() {
    PictureHooks = {
        .MousePosition = PolledMousePosition,
        .DecidePressed = PolledDecidePressed,
    };
}
