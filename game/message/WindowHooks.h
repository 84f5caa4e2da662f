// What the message and choice windows ask of the rest of the game: the
// frame's input and the event runner that waits on a window. The game's
// start-up fills the record (startup/MessageLinks.cpp); tests fill fakes.
// The idle record stands for a game with no input and no runners.
#pragma once
#include <cstdint>

#include "interpreter/RunnerRef.h"

// The input of this frame as the windows read it.
struct Game_WindowInput {
    // The decide or cancel key went down this frame (keyboard or pad).
    bool DecidePressed = false;
    bool CancelPressed = false;
    // The left or right direction went down this frame.
    bool LeftPressed = false;
    bool RightPressed = false;
    // 8 up, 2 down, 4 left, 6 right, 0 none: the direction that went down,
    // and again with the key repeat while it is held.
    int32_t RepeatDirection = 0;
    // The mouse buttons went down this frame; the mouse in game pixels.
    bool MouseLeftClicked = false;
    bool MouseRightClicked = false;
    int32_t MouseX = 0;
    int32_t MouseY = 0;
};

struct Game_WindowHooks {
    Game_WindowInput (*Input)();
    // The runner that waited on a window goes on: its message wait ends and,
    // for an indent of 0 or more within its branch states, the branch state
    // of that indent takes the value. A runner that is gone is left alone.
    void (*ReleaseRunner)(Game_RunnerRef runner, int32_t indent, int32_t branchValue);
};

extern Game_WindowHooks WindowHooks;
extern const Game_WindowHooks IdleWindowHooks;
