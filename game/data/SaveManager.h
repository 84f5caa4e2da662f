// Saves requested by commands and written at the end of the frame (or
// before an error window, so that what was asked is on disk). One global
// instance, replaced by a new one at every reload of the game.
#pragma once
#include <vector>

struct Game_SaveManager {
    std::vector<int> Pending;
};

extern Game_SaveManager SaveManager;

// Writes every pending save.
void FlushPendingSaves();
