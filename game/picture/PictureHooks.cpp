/*
 * Starts the picture hooks on idle answers of false, until others are assigned.
 */
#include "picture/PictureHooks.h"

#include "data/IdleAnswers.h"

const Game_PictureHooks IdlePictureHooks = {
    .MousePosition = IdleAnswer<false, int32_t*, int32_t*>,
    .DecidePressed = IdleAnswer<false>,
};

Game_PictureHooks PictureHooks = IdlePictureHooks;
