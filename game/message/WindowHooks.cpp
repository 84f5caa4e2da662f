/*
 * Gives the windows callable do-nothing hooks until others are assigned.
 */
#include "message/WindowHooks.h"

#include "data/IdleAnswers.h"

namespace {

Game_WindowInput NothingPressed() { return Game_WindowInput(); }

}  // namespace

const Game_WindowHooks IdleWindowHooks = {
    .Input = NothingPressed,
    .ReleaseRunner = IdleNothing<Game_RunnerRef, int32_t, int32_t>,
};

// A copy, so replacing hooks here leaves the idle record unchanged.
Game_WindowHooks WindowHooks = IdleWindowHooks;
