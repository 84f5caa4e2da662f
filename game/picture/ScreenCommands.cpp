/*
 * Turns two event commands into shared state that the frame code then plays out. The colour
 * command writes a tone change or a flash into SystemState, where UpdateScreenTone counts it down.
 * The transition command reports not done while a transition runs, otherwise copies the draw
 * screen into transition screen A and starts the selected transition. CaptureHeld links these two
 * steps and is cleared at the start.
 */
#include "picture/ScreenCommands.h"

#include <algorithm>

#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "picture/GraphicsCalls.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

constexpr int32_t SCREEN_COLOR_CODE = 151;
constexpr int32_t TRANSITION_CODE = 162;
constexpr int32_t FLASH_BIT = 1 << 24;
// Code, packed colour and length; the variable form adds three channels.
constexpr size_t PACKED_FORM_ARGUMENTS = 3;

// A per-cent channel (100 neutral) as a tone or flash step: (p - 100) x 255
// / 100, truncated, kept within the 16-bit fields.
int16_t ChannelStep(int64_t percent) {
    // The 255 held back at the top leaves room for the flash branch, which adds 255 within 16
    // bits. 50 per cent gives -50 x 255 / 100 = -127, 200 gives 255.
    return int16_t(std::clamp<int64_t>((percent - 100) * 255 / 100, INT16_MIN + 255, INT16_MAX - 255));
}

}  // namespace

uint8_t RunScreenColorCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t packed = CommandArgument(command, 1);
    // The 16-bit counters hold at most 32,767 ticks; a length below 0 takes
    // the target (or shows no flash) at once.
    const int16_t length =
        int16_t(std::clamp<int64_t>(int64_t(ResolveIntArgument(runner, CommandArgument(command, 2))) + 1, 0, INT16_MAX));
    int64_t percent[3] = {packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF};
    if (CommandArgumentCount(command) > PACKED_FORM_ARGUMENTS) {
        for (size_t channel = 0; channel < 3; ++channel) {
            percent[channel] = ResolveIntArgument(runner, CommandArgument(command, 3 + channel));
        }
    }
    Game_SystemState& state = SystemState;
    if (packed & FLASH_BIT) {
        state.FlashFramesLeft = state.FlashFrames = length;
        for (size_t channel = 0; channel < 3; ++channel) {
            state.FlashColor[channel] = int16_t(ChannelStep(percent[channel]) + 255);
        }
    } else {
        state.ToneFramesLeft = state.ToneFrames = length;
        for (size_t channel = 0; channel < 3; ++channel) {
            // Starting from the tone now shown lets a command given during another change carry on
            // without a jump.
            state.ToneStart[channel] = state.ToneCurrent[channel];
            state.ToneTarget[channel] = ChannelStep(percent[channel]);
        }
    }
    return COMMAND_DONE;
}

uint8_t RunTransitionCommand(Game_EventRunner&) {
    Game_RuntimeState& state = RuntimeState;
    // The running test comes before the copy so that a transition in progress keeps its screen A.
    // With a capture already held, or the busy flag set, the copy is skipped and just the later
    // test applies.
    if (state.CaptureHeld == 0 && state.BusyFlag == 0) {
        if (state.TransitionRunning()) return COMMAND_NOT_DONE;
        state.CaptureHeld = 1;
        GraphicsCalls.CopyDrawScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, state.TransitionScreenA);
    }
    if (state.TransitionRunning()) return COMMAND_NOT_DONE;
    StartSelectedTransition();
    return COMMAND_DONE;
}

void StartSelectedTransition() {
    Game_RuntimeState& state = RuntimeState;
    state.CaptureHeld = 0;
    state.SetTransitionRunning(true);
    state.TransitionPhase = state.TransitionTicks;
    // The previous blend image is deleted before its handle is overwritten below, but not when the
    // new transition uses the same image.
    if (state.TransitionBlendImageRunning != state.TransitionImage && state.TransitionBlendImageRunning >= 1) {
        GraphicsCalls.DeleteGraph(state.TransitionBlendImageRunning);
    }
    state.TransitionKindRunning = state.TransitionKind;
    state.TransitionBlendImageRunning = state.TransitionImage;
    state.TransitionTicksLeft = state.TransitionTicksTotal = state.TransitionTicks;
}

void RegisterScreenCommandHandlers() {
    SetEventCommandHandler(SCREEN_COLOR_CODE, RunScreenColorCommand);
    SetEventCommandHandler(TRANSITION_CODE, RunTransitionCommand);
}
