// The typed line of a running text input, drawn once a frame with the
// game's colours, font type and position.
#pragma once

struct Game_EventRunner;

// Draws the key-input field of the deepest runner of the runner's call
// chain (the one that waits for the text), if it has one.
void DrawEventTextInput(const Game_EventRunner& runner);
