// The message windows' record as the game fills it: the frame's input
// record, and the runners waiting on a window, found through their
// references so that a runner that ended (a parallel map event when its map
// changed) is never written.
#include "interpreter/EventRunner.h"
#include "message/WindowHooks.h"
#include "startup/GameLinks.h"
#include "startup/InputState.h"

namespace {

Game_WindowInput WindowInputOfRecord() {
    const Game_InputState& in = GameInput;
    Game_WindowInput input;
    input.DecidePressed = in.ButtonPressed[BUTTON_CONFIRM] != 0;
    input.CancelPressed = in.ButtonPressed[BUTTON_CANCEL] != 0;
    input.LeftPressed = in.LeftPressed != 0;
    input.RightPressed = in.RightPressed != 0;
    input.RepeatDirection = in.Direction4Repeat;
    input.MouseLeftClicked = in.MousePressed[0] != 0;
    input.MouseRightClicked = in.MousePressed[1] != 0;
    input.MouseX = in.MouseX;
    input.MouseY = in.MouseY;
    return input;
}

// The indent comes from the choice command's data: one outside the runner's
// branch states answers nothing, but the runner still goes on.
void ReleaseWaitingRunner(Game_RunnerRef ref, int32_t indent, int32_t branchValue) {
    Game_EventRunner* runner = FindRunner(ref);
    if (runner == nullptr) return;
    if (indent >= 0 && indent < BRANCH_STATE_COUNT) runner->BranchStates[indent] = branchValue;
    runner->WaitMessage = 0;
}

}  // namespace

void InstallMessageLinks() {
    WindowHooks = {
        .Input = WindowInputOfRecord,
        .ReleaseRunner = ReleaseWaitingRunner,
    };
}
