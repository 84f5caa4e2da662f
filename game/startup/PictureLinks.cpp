// The pictures' record as the game fills it: the mouse-over property tests
// the mouse position of the frame's input poll, in game pixels.
#include "picture/PictureHooks.h"
#include "startup/GameLinks.h"
#include "startup/InputState.h"

namespace {

bool PolledMousePosition(int32_t* x, int32_t* y) {
    *x = GameInput.MouseX;
    *y = GameInput.MouseY;
    return true;
}

}  // namespace

void InstallPictureLinks() {
    PictureHooks = {
        .MousePosition = PolledMousePosition,
    };
}
