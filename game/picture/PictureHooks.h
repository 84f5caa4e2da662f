// What the pictures ask of the game around them: the mouse position that the
// mouse-over property tests, and the decide key that ends a text picture's
// wait for a key. The game's start-up fills every entry
// (startup/PictureLinks.cpp); the idle record stands for a game without a
// mouse.
#pragma once
#include <cstdint>

struct Game_PictureHooks {
    // The mouse position in game pixels; false while there is no mouse.
    bool (*MousePosition)(int32_t* x, int32_t* y);
    // The decide key was pressed in this frame.
    bool (*DecidePressed)();
};

extern Game_PictureHooks PictureHooks;
extern const Game_PictureHooks IdlePictureHooks;
